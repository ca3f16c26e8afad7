// The reading of typed numbers takes nothing from the heap where no message is asked for: a sort,
// a filter or the sums read every cell of a column so, and a refused word there (a date, a name,
// a number with the other separators) is read for its fault alone, never composed into words for
// no one. The program counts the heap blocks taken on this thread (its own operator new, which
// every allocation of the standard library goes through) while a column is read.
#include "platform/rtl/TypedNumbers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

thread_local long heapBlocksTaken = 0;

void* TakeBlock(std::size_t bytes)
{
    ++heapBlocksTaken;
    if (void* block = std::malloc(bytes ? bytes : 1))
        return block;
    throw std::bad_alloc();
}

void* TakeAlignedBlock(std::size_t bytes, std::align_val_t alignment)
{
    ++heapBlocksTaken;
    const std::size_t a = static_cast<std::size_t>(alignment);
    if (void* block = std::aligned_alloc(a, (bytes + a - 1) / a * a + (bytes ? 0 : a)))
        return block;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t bytes) { return TakeBlock(bytes); }
void* operator new[](std::size_t bytes) { return TakeBlock(bytes); }
void* operator new(std::size_t bytes, std::align_val_t alignment) { return TakeAlignedBlock(bytes, alignment); }
void* operator new[](std::size_t bytes, std::align_val_t alignment) { return TakeAlignedBlock(bytes, alignment); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }

namespace {

struct ColumnWord {
    const char* text;
    bool number;
};

// A column as a grid holds it: numbers with the program's separators, and words the reader refuses
// for each of its faults (German numbers, dates, names, a sign alone, blanks, too large or small).
const ColumnWord kColumn[] = {
    {"1,500.25", true},      {"-38,622", true},   {" 7 ", true},           {"+3", true},       {"1e5", true},
    {"\x96" "12.5", true},   {"0.125", true},     {"12,345,678.5", true},  {"8438,622", false}, {"1.234,5", false},
    {"2,5", false},          {"0,125", false},    {"17/03/2024", false},   {"2024-03-17", false}, {"12:30", false},
    {"Zoë Müller", false},   {"Station A", false}, {"-", false},           {"   ", false},     {"", false},
    {"1e", false},           {"1e5.5", false},    {"1.5.5", false},        {"1.5,000", false}, {"1 000", false},
    {"12 kg", false},        {"0x10", false},     {"1e400", false},        {"1e-400", false},  {"x1", false},
};

long HeapBlocksTakenWhile(auto&& read)
{
    const long before = heapBlocksTaken;
    read();
    return heapBlocksTaken - before;
}

} // namespace

TEST(TypedNumberAllocations, AColumnIsReadWithoutTakingFromTheHeapWhereNoMessageIsAsked)
{
    const TNumberSeparators separators{'.', ','};
    for (int round = 0; round < 3; ++round) {
        int numbers = 0, refused = 0;
        const long taken = HeapBlocksTakenWhile([&] {
            for (const ColumnWord& word : kColumn) {
                double value = 0;
                TNumberRefusal refusal;
                const NumberRead read = ReadTypedNumber(word.text, value, refusal, separators);
                numbers += read == NumberRead::Ok;
                refused += refusal.Refused();
            }
        });
        EXPECT_EQ(taken, 0);
        EXPECT_EQ(numbers, 8);
        EXPECT_EQ(refused, int(std::size(kColumn)) - 8);
    }
    // the same through the reading of a caller that passes no why (ReadCellNumber's), with the
    // separators of the format settings and with those of a person of the decimal comma
    ProgramNumberSeparators(); // (the format settings made once, before the count)
    for (const bool commaPerson : {false, true}) {
        SetPersonDecimalSeparator(commaPerson ? ',' : '.');
        const long taken = HeapBlocksTakenWhile([&] {
            for (const ColumnWord& word : kColumn) {
                double value = 0;
                ReadTypedNumber(word.text, value, nullptr, ProgramNumberSeparators());
                ReadTypedNumber(word.text, value);
            }
        });
        EXPECT_EQ(taken, 0) << (commaPerson ? "a person of the decimal comma" : "a person of the full stop");
    }
    SetPersonDecimalSeparator(0);
}

// The count sees what the reader takes: the words of a refusal, asked for, take blocks.
TEST(TypedNumberAllocations, TheWordsOfARefusalAreComposedWhenAsked)
{
    double value = 0;
    TNumberRefusal refusal;
    ASSERT_EQ(ReadTypedNumber("8438,622", value, refusal, TNumberSeparators{'.', ','}), NumberRead::NotANumber);
    String why;
    EXPECT_GT(HeapBlocksTakenWhile([&] { why = refusal.Why(); }), 0);
    EXPECT_EQ(why, "\".\" is the decimal separator, and \",\" groups thousands by threes");
    String said;
    EXPECT_GT(HeapBlocksTakenWhile([&] { ReadTypedNumber("8438,622", value, &said, TNumberSeparators{'.', ','}); }), 0);
    EXPECT_EQ(said, why);
}

// A text past the room on the stack is read whole all the same (its plain form from the heap).
TEST(TypedNumberAllocations, ALongNumberIsReadWhole)
{
    const std::string digits(300, '7');
    double value = 0;
    EXPECT_EQ(ReadTypedNumber("0." + digits, value, nullptr, TNumberSeparators{'.', ','}), NumberRead::Ok);
    EXPECT_DOUBLE_EQ(value, 0.7777777777777778);
    EXPECT_EQ(ReadTypedNumber(digits + "e-100", value, nullptr, TNumberSeparators{'.', ','}), NumberRead::Ok);
    EXPECT_DOUBLE_EQ(value, 7.777777777777778e199);
    EXPECT_EQ(ReadTypedNumber(digits + "x", value, nullptr, TNumberSeparators{'.', ','}), NumberRead::NotANumber);
}
