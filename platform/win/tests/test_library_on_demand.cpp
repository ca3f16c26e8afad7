// Libraries that few runs call are loaded when first needed: a missing one or a missing function
// of it is named, and the TIFF decoder and the reader of binary workbooks are loaded by the first
// read (not at start) and then read what the test's own bytes and file hold.
#include "platform/testing/quelm_test_locations.h"
#include "platform/win/LibraryOnDemand.h"
#include "platform/win/SpreadsheetAutomation.h"
#include "platform/win/WinOle.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

TEST(LibraryOnDemand, MissingLibrariesAndFunctionsAreNamed)
{
    TLibraryOnDemand absent{"libquelm-absent.so.9", "libquelm-absent.so"};
    EXPECT_EQ(absent.Error().rfind("libquelm-absent.so.9 or libquelm-absent.so cannot be loaded (", 0), 0u) << absent.Error();
    const char* (*version)() = nullptr;
    EXPECT_FALSE(absent.Resolve("zlibVersion", version));

    // the first file that loads is the one used
    TLibraryOnDemand zlib{"libquelm-absent.so.9", "libz.so.1"};
    ASSERT_TRUE(zlib.Resolve("zlibVersion", version)) << zlib.Error();
    EXPECT_STREQ(version(), zlibVersion());
    EXPECT_EQ(zlib.Error(), "");
    int (*none)() = nullptr;
    EXPECT_FALSE(zlib.Resolve("quelm_no_such_function", none));
    EXPECT_EQ(zlib.Error(), "libz.so.1 has no function quelm_no_such_function");
}

namespace {

// A 2 x 2 uncompressed grey TIFF (little-endian, one strip), pixels 0, 255 / 128, 64.
std::vector<uint8_t> GreyTiff()
{
    std::vector<uint8_t> b{'I', 'I', 42, 0, 8, 0, 0, 0};
    const auto put = [&b](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    const uint32_t pixels = 8 + 2 + 9 * 12 + 4;
    const uint32_t entries[9][4] = {{256, 3, 1, 2},      {257, 3, 1, 2}, {258, 3, 1, 8}, {259, 3, 1, 1}, {262, 3, 1, 1},
                                    {273, 4, 1, pixels}, {277, 3, 1, 1}, {278, 3, 1, 2}, {279, 4, 1, 4}};
    put(9, 2);
    for (const auto& e : entries) {
        put(e[0], 2);
        put(e[1], 2);
        put(e[2], 4);
        put(e[3], 4);
    }
    put(0, 4);
    for (const uint8_t grey : {0, 255, 128, 64})
        b.push_back(grey);
    return b;
}

bool IsLoaded(const char* file)
{
    void* handle = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

// In a fresh process: what differs from a library loaded by its first read, and the read right.
std::string FirstReadsLoadTheirLibraries()
{
    std::string problems;
    const auto check = [&problems](bool ok, const char* what) {
        if (!ok)
            problems += std::string(what) + "; ";
    };
    check(!IsLoaded("libtiff.so.6") && !IsLoaded("libfreexl.so.1"), "a library was loaded at start");
    const std::vector<uint8_t> tiff = GreyTiff();
    const QImage image = DecodePictureBytes(tiff.data(), tiff.size());
    check(image.size() == QSize(2, 2), "the TIFF was not decoded");
    if (image.size() == QSize(2, 2))
        check(image.pixel(0, 0) == qRgb(0, 0, 0) && image.pixel(1, 0) == qRgb(255, 255, 255) &&
                  image.pixel(0, 1) == qRgb(128, 128, 128) && image.pixel(1, 1) == qRgb(64, 64, 64),
              "the TIFF's pixels differ");
    check(IsLoaded("libtiff.so.6"), "the TIFF decoder is not loaded after a TIFF");
    check(!IsLoaded("libfreexl.so.1"), "the workbook reader was loaded by a TIFF");
    try {
        // workbook.xls: "Summary" holding "sum" in A1, then "Data" with "name" in B2 and 1.5 in B3
        TSpreadsheetApplication excel;
        TSpreadsheetWorkbook* book = excel.OpenWorkbook(FileNameFromOs(QUELM_BINARY_WORKBOOK));
        check(book->SheetCount() == 2 && book->Sheets(1)->CellValue(1, 1).Text == "sum" &&
                  book->Sheets(2)->Name() == "Data" && book->Sheets(2)->CellValue(2, 2).Text == "name" &&
                  book->Sheets(2)->CellValue(3, 2).Number == 1.5,
              "the workbook's cells differ");
    } catch (const std::exception& e) {
        problems += std::string("the workbook was not read: ") + e.what() + "; ";
    }
    check(IsLoaded("libfreexl.so.1"), "the workbook reader is not loaded after a workbook");
    return problems;
}

} // namespace

TEST(LibraryOnDemand, FirstTiffAndBinaryWorkbookLoadTheirLibraries)
{
    // a fresh process: no earlier test of this one has read either
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string problems = FirstReadsLoadTheirLibraries();
            std::fprintf(stderr, "%s\n", problems.c_str());
            std::_Exit(problems.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
