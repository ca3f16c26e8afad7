// The one-walk making of a UTF-8 field's cell text, held against the general reading
// (OutsideTextToCellText, which decodes the whole field and then asks the code page).
#include "components/grid/CellText.h"
#include "components/grid/Utf8CellKernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The walk's cell text of `field` (read from a copy of exactly its bytes, so that a read past them
// is caught under the sanitizers), checked against its size-only walk and against the room:
// nothing written past Utf8CellRoom.
TUtf8Cell Walk(const std::string& field, std::string& cell)
{
    const std::unique_ptr<char[]> bytes(new char[field.size() + 1]);
    std::memcpy(bytes.get(), field.data(), field.size());
    const size_t room = Utf8CellRoom(field.size());
    std::vector<char> out(room + 16, '\x5A');
    const TUtf8Cell made = Utf8FieldToCellAt(bytes.get(), field.size(), out.data());
    const TUtf8Cell sized = Utf8FieldCellSize(bytes.get(), field.size());
    EXPECT_EQ(int(made.kind), int(sized.kind)) << field;
    for (size_t k = room; k < out.size(); ++k)
        EXPECT_EQ(out[k], '\x5A') << field << " written past its room at " << k;
    if (made.kind != TUtf8CellKind::other) {
        EXPECT_EQ(made.size, sized.size) << field;
        cell.assign(out.data() + made.at, made.size);
    }
    return made;
}

void ExpectAsGeneralReading(const std::string& field)
{
    std::string cell;
    const TUtf8Cell made = Walk(field, cell);
    ASSERT_NE(int(made.kind), int(TUtf8CellKind::other)) << field;
    const String judged = OutsideTextToCellText(field, TOutsideEncoding::Utf8);
    EXPECT_EQ(cell, judged) << field;
    EXPECT_EQ(made.kind == TUtf8CellKind::wide, IsWideCellText(judged)) << field;
}

// Every field of valid UTF-8 is made as the general reading makes it: narrow where each letter is
// the code page's (two and three bytes: "é", "Š", "€"), wide from the first one it lacks ("ř",
// "Ł", "中", a letter of four bytes) on, at every place around the word steps of the walk.
TEST(Utf8CellKernels, FieldsAsTheGeneralReadingMakesThem)
{
    const std::string fits[] = {"\xC3\xA9", "\xC5\xA0", "\xE2\x82\xAC", "\xC2\xA0", "\xC3\xBF"};
    const std::string lacks[] = {"\xC5\x99", "\xC5\x81", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xC2\x80"};
    std::vector<std::string> fields = {
        "",
        "Bj\xC3\xB6rk \xC5\xA0\xC3\xA1rka 67",
        "Dvo\xC5\x99\xC3\xA1k Dvo\xC5\x99\xC3\xA1k 60",
        "\xC5\x81ukasz \xC3\x87""elik 94",
        "Zo\xC3\xAB \xC5\x92""dipe 97",
        "\xC3\xA9",
        "\xC5\x99",
    };
    // each letter alone at every place of fields of 1 to 40 bytes, before and after one it lacks
    for (size_t before = 0; before < 34; ++before)
        for (size_t after : {size_t(0), size_t(1), size_t(5), size_t(7), size_t(8), size_t(9), size_t(17)}) {
            for (const std::string& letter : fits) {
                fields.push_back(std::string(before, 'a') + letter + std::string(after, 'z'));
                fields.push_back(std::string(before, 'a') + letter + std::string(after, 'z') + lacks[0]);
                fields.push_back(lacks[1] + std::string(before, 'a') + letter + std::string(after, 'z'));
            }
            for (const std::string& letter : lacks)
                fields.push_back(std::string(before, 'a') + fits[0] + letter + std::string(after, 'z') + fits[1]);
        }
    // fields of letters drawn at random from all of them
    std::mt19937 random(35);
    const std::string pieces[] = {"a", "Z", " ", "7", "\xC3\xA9", "\xC5\xA0", "\xE2\x82\xAC", "\xC3\xBF", "\xC5\x99",
                                  "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xC2\xA0", "\xC5\x92"};
    for (int k = 0; k < 3000; ++k) {
        std::string field;
        const size_t letters = random() % 30;
        // (most fields from the code page's letters alone, as a file's names)
        const size_t drawFrom = k % 3 == 0 ? std::size(pieces) : 8;
        for (size_t l = 0; l < letters; ++l)
            field += pieces[random() % drawFrom];
        fields.push_back(field);
    }
    for (const std::string& field : fields)
        ExpectAsGeneralReading(field);
}

// Bytes that are no UTF-8 are left to the general reading, wherever they stand: the walk answers
// other for them, having read nothing past the field.
TEST(Utf8CellKernels, BytesThatAreNoUtf8LeftToTheGeneralReading)
{
    const std::string bad[] = {
        "\x80",             // a continuation alone
        "\xC3",             // a lead that ends the field
        "\xC3\x41",         // a lead without its continuation
        "\xC0\x80",         // an overlong form
        "\xC1\xBF",         // an overlong form
        "\xE0\x80\x80",     // an overlong form of three bytes
        "\xED\xA0\x80",     // a surrogate
        "\xF4\x90\x80\x80", // past U+10FFFF
        "\xF5\x80\x80\x80", // no lead at all
        "\xE2\x82",         // three bytes cut short
        "\xFF",
    };
    for (const std::string& b : bad)
        for (size_t before : {size_t(0), size_t(3), size_t(7), size_t(8), size_t(15)})
            for (size_t after : {size_t(0), size_t(1), size_t(9)})
                for (const std::string& lead : {std::string(), std::string("\xC3\xA9"), std::string("\xC5\x99")}) {
                    const std::string field = lead + std::string(before, 'b') + b + std::string(after, 'c');
                    std::string cell;
                    EXPECT_EQ(int(Walk(field, cell).kind), int(TUtf8CellKind::other)) << field;
                }
}

} // namespace
