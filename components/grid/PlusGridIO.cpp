// TPlusStringGrid: loading cells from a spreadsheet workbook.
#include "components/grid/PlusGrid.h"
#include "platform/rtl/System.h"

#include "components/grid/GridFiles.h"

#include "platform/win/SpreadsheetAutomation.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------- workbook import

namespace {

// Letters of any length ("A" = 1, "AB" = 28); -1 when there are none.
int ColumnNumber(const String& letters)
{
    if (letters.empty())
        return -1;
    int n = 0;
    for (char ch : letters) {
        // Letters are digits 1 to 26 with no zero, so IV gives 9 * 26 + 22 = 256; lower case
        // counts the same.
        n = n * 26 + (std::toupper(static_cast<unsigned char>(ch)) - 64);
        // Checked after each letter, so a long name stops well before int overflows.
        if (n > 1 << 20)
            return -1;
    }
    return n;
}

int RowNumber(const String& digits)
{
    int v = 0;
    // Up to seven digits are taken, which keeps the value inside int; empty, zero, negative or
    // non-numeric text gives -1.
    return !digits.empty() && digits.size() < 8 && TryStrToInt(digits, v) && v > 0 ? v : -1;
}

String ColumnName(int n)
{
    String s;
    // Undoes ColumnNumber from the last letter back. For 28, 27 % 26 is 1, so B, then 27 / 26 is
    // 1, so A in front: AB. The minus one is there because no letter stands for zero.
    while (n > 0) {
        s.insert(s.begin(), char('A' + (n - 1) % 26));
        n = (n - 1) / 26;
    }
    return s;
}

// "$B$2" -> column 2, row 2 (each -1 when missing).
void SplitAbsolute(String half, int& col, int& row)
{
    if (!half.empty() && half[0] == '$')
        half.erase(0, 1);
    const size_t dollar = half.find('$');
    // After the leading dollar a second one parts column from row; without it the text is taken as
    // a row alone.
    if (dollar == String::npos) {
        col = -1;
        row = RowNumber(half);
        return;
    }
    col = ColumnNumber(half.substr(0, dollar));
    row = RowNumber(half.substr(dollar + 1));
}

} // namespace

void TPlusStringGrid::ImportExcelWorkbook(const String& fileName, const String& sheetName)
{
    const TCursor savedCursor = Screen->Cursor();
    Screen->SetCursor(crHourGlass);
    std::unique_ptr<TSpreadsheetApplication> app = CreateSpreadsheetApplication("excel.application");
    if (!app) {
        // finalPart does not exist yet, so the cursor is put back by hand.
        Screen->SetCursor(savedCursor);
        throw EPlusGridError("Excel OLE server not found");
    }
    // Shared by the normal end and the catch block: the application quits, the cursor returns and
    // the grid is told that its cells changed.
    auto finalPart = [&] {
        app->Quit();
        Screen->SetCursor(savedCursor);
        CellsChanged(TRect(0, 0, ColCount(), RowCount()));
    };
    try {
        // a workbook is either a binary one (a compound file) or a zip archive of XML parts;
        // anything else (a text file named .xls, say) is told so, and what is no regular file (a
        // FIFO, a device, a folder) is not read at all
        {
            struct stat info {};
            const int fd = GridOpenRegularFile(fileName, info);
            char head[8] = {};
            ssize_t got = 0;
            do
                got = ::pread(fd, head, sizeof head, 0);
            while (got < 0 && errno == EINTR);
            ::close(fd);
            const std::string bytes(head, size_t(std::max<ssize_t>(got, 0)));
            // A zip starts with PK 3 4, or PK 5 6 when it holds no entries. The size test comes
            // first because bytes 2 and 3 are indexed.
            const bool zip = bytes.size() >= 4 && bytes.compare(0, 2, "PK") == 0 &&
                             ((bytes[2] == 3 && bytes[3] == 4) || (bytes[2] == 5 && bytes[3] == 6));
            if (!zip && !IsCompoundFile(bytes))
                throw EOleException("Workbook cannot be read: " + fileName +
                                    " is not a workbook (neither a binary .xls nor an .xlsx file)");
        }
        TSpreadsheetWorkbook* book = app->OpenWorkbook(fileName);
        TSpreadsheetSheet* sheet = nullptr;
        if (!sheetName.empty()) {
            // Sheets are numbered from 1 and the name must match exactly, case included.
            for (int i = 1; i <= book->SheetCount(); ++i)
                if (book->Sheets(i)->Name() == sheetName)
                    sheet = book->Sheets(i);
            if (!sheet)
                throw EPlusGridError("Excel worksheet " + sheetName + " not found");
        } else {
            sheet = book->ActiveSheet();
        }
        const String address = sheet->UsedRange().Address();
        int fc = -1, fr = -1, lc = -1, lr = -1;
        const size_t colon = address.find(':');
        if (colon == String::npos) {
            if (address.find('$') == String::npos)
                fc = fr = lc = lr = 1;
            else {
                SplitAbsolute(address, fc, fr);
                lc = fc;
                lr = fr;
            }
        } else {
            String left = address.substr(0, colon), right = address.substr(colon + 1);
            if (!left.empty() && left[0] == '$')
                left.erase(0, 1);
            if (!right.empty() && right[0] == '$')
                right.erase(0, 1);
            if (left.find('$') == String::npos) { // whole rows, such as $1:$5
                fr = RowNumber(left);
                lr = RowNumber(right);
                fc = 1;
                lc = 256;
            } else {
                // For $B$2:$D$9 the halves are now B$2 and D$9, giving columns 2 to 4 and rows 2
                // to 9.
                SplitAbsolute(left, fc, fr);
                SplitAbsolute(right, lc, lr);
            }
        }
        // Also refuses whole columns: $A:$C has no inner dollar, so A is read as a row number and
        // yields -1.
        if (fc < 1 || fr < 1 || lc < fc || lr < fr)
            throw EPlusGridError("Incorrect XLS file");
        // every value is read before the grid changes, so a workbook that cannot be read
        // leaves the grid as it was
        std::vector<std::vector<String>> values;
        if (colon == String::npos) {
            values.assign(1, std::vector<String>(1, sheet->Rows().Cells(fr, fc).AsString()));
        } else {
            const String readAddress =
                ColumnName(fc) + std::to_string(fr) + ":" + ColumnName(lc) + std::to_string(lr);
            for (const auto& row : sheet->Range(readAddress).Value()) {
                values.emplace_back();
                // Cells in error become empty and are then skipped by the writing loop.
                for (const TSpreadsheetValue& v : row)
                    values.back().push_back(v.Kind == TSpreadsheetValue::vkError ? String() : v.AsString());
            }
        }
        ForgetRowKeys(); // the workbook's rows are other records than those read over
        // Both bounds are inclusive, hence the plus one: columns 2 to 4 make 3.
        SetColCount(lc - fc + 1);
        SetRowCount(lr - fr + 1);
        int col0 = 0, row0 = 0;
        // The fixed cells stay outside the data: with one fixed column and row, a range of 3
        // columns by 8 rows gives a 4 by 9 grid and starts at cell 1, 1. With SaveFixedCells the
        // range starts at 0, 0 and covers them.
        if (!SaveFixedCells) {
            col0 = TBaseGrid::FixedCols();
            row0 = TBaseGrid::FixedRows();
            SetColCount(ColCount() + col0);
            SetRowCount(RowCount() + row0);
            if (col0 < ColCount())
                SetFixedCols(col0);
            if (row0 < RowCount())
                SetFixedRows(row0);
        }
        for (size_t r = 0; r < values.size(); ++r)
            for (size_t c = 0; c < values[r].size(); ++c)
                if (!values[r][c].empty())
                    LoadCellText(int(c) + col0, int(r) + row0, values[r][c]);
        book->Close(false);
    } catch (...) {
        // Catches everything so the application is shut down whatever was thrown, then passes the
        // same exception on.
        finalPart();
        throw;
    }
    finalPart();
}
