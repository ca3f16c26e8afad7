// Shows the string grid: its header look, bands, merged cells, cell graphics (check boxes,
// progress bars, ratings, shapes), hidden rows, grouping by a column, and a CSV file.
//   grid_demo [file.csv] [--screenshot file.png] [--grouped] [--summary] [--order file]
// A CSV file given on the command line is shown instead of the sample data (first line as
// the header row; read by the grid's importer: the delimiter found in the file, quoted fields
// with delimiters and line breaks, UTF-8 or the code page), ready for the everyday paths: cells
// edit in place (typing, F2; Tab moves on), Ctrl+Z/Y undo and redo, Ctrl+C/X/V, Ctrl+Insert,
// Shift+Insert and Shift+Delete use the system clipboard, a click on a header sorts by its
// column, the button at a header's right end filters the column by one of its values, and
// Ctrl+F or the Search button shows the search footer (Return finds the next hit, Highlight
// marks them all). Under the buttons a person picks the editor of the current column (every
// editor kind of the grid), filters the current column by its value list, a "contains" text or a
// pattern, and shows the edit frame around the cell being edited.
// With --screenshot the window is drawn into the file and the program ends. With --summary the
// program ends once its window has shown, after printing the number of rows shown and the first
// and last rows (their cells joined by commas, UTF-8). With --order each sort by a header click
// writes into the file the number of rows and a 64-bit FNV-1a hash of the shown rows' cells in
// their order (UTF-8, each cell ended by a zero byte, each row by a line break; carriage returns
// left out, so that a line break in a cell counts alike however it is kept).
#include "components/grid/CellText.h"
#include "components/grid/PlusGrid.h"
#include "components/grid/PlusGridSearchPanel.h"
#include "components/grid/PlusGridUndoRedo.h"
#include "platform/win/WinGdi.h"
#include "platform/win/WinLook.h"

#include "platform/framework/ExtCtrls.h"
#include "platform/framework/Forms.h"
#include "platform/framework/StdCtrls.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>

// The row of editor and filter controls (grid_demo_editors.cpp).
void AddEditorAndFilterControls(TForm* form, TPlusStringGrid* grid, int top);

namespace {

// The file through the grid's importer: the first line is the header row, the delimiter is
// found in the first lines, quoted fields keep their delimiters and line breaks, and a UTF-8 file
// (with or without a byte order mark) reads as well as one in the code page. Column 0 numbers
// the rows. A file cut short by another program while it is read shows the records read before
// the cut, the message on the standard error.
bool LoadCsv(TPlusStringGrid* grid, const String& fileName, String& error)
{
    grid->SetColCount(2);
    grid->SetRowCount(2);
    grid->SetFixedRows(0);
    grid->SetFixedCols(1);
    grid->SaveFixedCells = false;
    try {
        grid->LoadCsvFile(fileName);
    } catch (const EPlusGridFileCut& e) {
        // (the records read before the cut are shown, the message said)
        WriteStandardError(e.Message());
    } catch (const Exception& e) {
        error = "Cannot read " + fileName + ": " + e.Message();
        return false;
    }
    grid->BeginUpdate();
    if (grid->RowCount() < 2)
        grid->SetRowCount(2);
    grid->SetFixedRows(1);
    // the numbers counted up as decimal text and written a stretch of rows at a time, without a
    // repaint per cell (the whole grid is repainted once)
    constexpr int kStretch = 4096;
    std::vector<char> texts(size_t(kStretch) * 11);
    std::vector<std::string_view> numbers;
    char number[16] = "0";
    int digits = 1;
    {
        // (the column's room taken for all its numbers at once: reckoned from the short first
        // ones, it would grow by a copy and leave the first room behind)
        size_t bytes = 0;
        const size_t last = size_t(grid->RowCount()) - 1;
        for (size_t from = 1, width = 1; from <= last; from *= 10, ++width)
            bytes += (std::min(last, from * 10 - 1) - from + 1) * width;
        grid->ExpectColumnBytes(0, bytes);
    }
    for (int first = 1, rows = grid->RowCount(); first < rows; first += kStretch) {
        numbers.clear();
        char* at = texts.data();
        for (int r = first; r < std::min(rows, first + kStretch); ++r) {
            int i = digits - 1;
            while (i >= 0 && number[i] == '9')
                number[i--] = '0';
            if (i >= 0) {
                ++number[i];
            } else {
                std::memmove(number + 1, number, size_t(digits));
                number[0] = '1';
                ++digits;
            }
            std::memcpy(at, number, size_t(digits));
            numbers.emplace_back(at, size_t(digits));
            at += digits;
        }
        grid->StoreColumnTexts(0, first, numbers);
    }
    // the columns' blocks keep pages made ready ahead of their texts while they fill (some tens of
    // kilobytes a column): the table is whole now
    grid->GiveBackStoreRoom();
    grid->Invalidate();
    grid->EndUpdate();
    return true;
}

// Columns as wide as the header (with its sort mark and filter button) and the texts of a sample
// of rows: the first ones and others spread over the file, so that a file of any size opens at
// once with dates and names whole. Only the first columns are sized (more than a window shows):
// the others of a very wide file keep the default width. A text that comes again in a column is
// measured once.
void SizeColumnsFromSample(TPlusStringGrid* grid)
{
    constexpr int kFirstRows = 200, kSpreadRows = 300, kButtons = 34, kMaxWidth = 400, kSizedCols = 256;
    constexpr size_t kRememberedText = 4096;
    const int rows = grid->RowCount();
    std::vector<int> sample;
    for (int r = 1; r < rows && r <= kFirstRows; ++r)
        sample.push_back(r);
    if (rows > kFirstRows + 1)
        for (int i = 0; i < kSpreadRows; ++i)
            sample.push_back(kFirstRows + 1 + int((long long)(rows - kFirstRows - 1) * i / kSpreadRows));
    const int margins = grid->HorizontalTextMargins() + 4;
    std::unordered_map<std::string, int> measured;
    for (int c = 0; c < std::min(grid->ColCount(), kSizedCols); ++c) {
        int widest = grid->CellTextExtent(c, 0).X + (c > 0 ? kButtons : 0);
        measured.clear();
        // (a column as wide as the widest a column opens measures no more texts)
        // (a long text is measured as it comes, without a copy: a field may hold 100 MB)
        for (size_t i = 0; i < sample.size() && widest + margins < kMaxWidth; ++i) {
            const std::string_view text = grid->CellView(c, sample[i]);
            if (text.size() > kRememberedText) {
                widest = std::max(widest, grid->CellTextExtent(c, sample[i]).X);
                continue;
            }
            const auto [at, fresh] = measured.try_emplace(std::string(text), 0);
            if (fresh)
                at->second = grid->CellTextExtent(c, sample[i]).X;
            widest = std::max(widest, at->second);
        }
        // the row numbers get room for the last one, the others at least the default width
        const int least = c == 0 ? 16 + 8 * int(std::to_string(rows).size()) : grid->DefaultColWidth();
        grid->SetColWidths(c, std::min(kMaxWidth, std::max(least, widest + margins)));
    }
}

void FillSample(TPlusStringGrid* grid)
{
    static const char* const regions[] = {"North", "South", "East", "West"};
    static const char* const crops[] = {"Wheat", "Barley", "Maize", "Rye", "Oats", "Beans"};
    grid->SetColCount(8);
    grid->SetRowCount(25);
    const char* headers[] = {"", "Region", "Crop", "Yield t/ha", "Done", "Progress", "Rating", "Notes"};
    for (int c = 0; c < 8; ++c)
        grid->SetCells(c, 0, headers[c]);
    grid->SetColWidths(0, 36);
    grid->SetColWidths(1, 70);
    grid->SetColWidths(2, 90);
    grid->SetColWidths(3, 92);
    grid->SetColWidths(4, 50);
    grid->SetColWidths(5, 110);
    grid->SetColWidths(6, 100);
    grid->SetColWidths(7, 178);
    for (int r = 1; r < grid->RowCount(); ++r) {
        grid->SetCells(0, r, std::to_string(r));
        grid->SetCells(1, r, regions[(r * 7) % 4]);
        grid->SetCells(2, r, crops[r % 6]);
        grid->SetCellFloat(3, r, 2.5 + (r * 37 % 60) / 10.0);
        grid->AddCheckBox(4, r, r % 3 != 0);
        grid->SetCells(5, r, std::to_string(r * 17 % 101));
        grid->AddProgress(5, r, TColor(0x50B050), clWhite);
        grid->SetCells(6, r, std::to_string(r % 5 + 1));
        grid->AddRating(6, r, 5, TColor(0x00C0FF), clWhite);
    }
    grid->SetCells(7, 2, "<b>late</b> sowing, <font color=\"clred\">frost</font>");
    grid->SetCells(7, 4, "see <a href=\"notes:4\">field notes</a>");
    grid->SetCells(7, 6, "merged: two rows of notes about this field");
    grid->MergeCellRange(7, 6, 1, 2);
    grid->SetColors(7, 6, TColor(0xE6F0D0));
    grid->SetCells(7, 9, "shape");
    grid->AddShape(7, 9, 0, clRed, clMaroon);
    grid->SetCells(7, 10, "flagged");
    grid->AddComment(7, 10, "checked twice");
    grid->SetColors(3, 8, TColor(0xC0C0FF));
    grid->SetRowHeights(6, 22);
    grid->HideRows(12, 14); // three rows hidden; they come back with "Show all rows"
}

// What the command line asks for.
struct DemoOptions {
    const char* screenshot = nullptr;
    String csv; // code-page text, as every name inside
    bool grouped = false;
    bool summary = false;
    const char* order = nullptr;
};

DemoOptions ParseArguments(int argc, char** argv)
{
    DemoOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc)
            options.screenshot = argv[++i];
        else if (std::strcmp(argv[i], "--grouped") == 0)
            options.grouped = true;
        else if (std::strcmp(argv[i], "--summary") == 0)
            options.summary = true;
        else if (std::strcmp(argv[i], "--decimal-comma") == 0) {
            // numbers as a German user writes them ("1.234,50")
            FormatSettings().DecimalSeparator = ',';
            FormatSettings().ThousandSeparator = '.';
        }
        else if (std::strcmp(argv[i], "--order") == 0 && i + 1 < argc)
            options.order = argv[++i];
        else
            options.csv = FileNameFromOs(argv[i]);
    }
    return options;
}

// The grid under the row of buttons, with range selection, column sizing and bands. It takes its
// size once it is filled (PlaceGrid).
TPlusStringGrid* CreateGrid(TForm* form)
{
    auto* grid = new TPlusStringGrid(form);
    grid->SetName("Grid");
    grid->SetParent(form);
    grid->SetBounds(8, 78, 0, 0);
    grid->SetOptions(grid->Options() + TGridOptions{goRangeSelect, goColSizing, goRowSelect});
    grid->Bands()->SetActive(true);
    grid->Bands()->SetPrimaryColor(TColor(0xF7EFE6));
    grid->Bands()->SetSecondaryColor(clWhite);
    return grid;
}

// The user's own data, ready to edit, copy and paste, sort, filter and search; Tab moves from
// cell to cell (an open editor keeps its value), Ctrl+Z and Ctrl+Y take back and redo edits and
// pastes, Ctrl+F shows the search footer.
void SetUpCsvGrid(TPlusStringGrid* grid)
{
    grid->SetOptions(grid->Options() - TGridOptions{goRowSelect} + TGridOptions{goEditing, goTabs});
    grid->Navigation()->AllowClipboardShortCuts = true;
    grid->SetUndoRedo(new TPlusGridUndoRedo(grid->Owner()));
    grid->SortSettings()->Show = true;
    grid->SetFilterDropDownAuto(true);
    SizeColumnsFromSample(grid);
    TSearchFooter* footer = grid->SearchFooter();
    footer->SetFindNextCaption("Find &next");
    footer->SetFindPrevCaption("Find &previous");
    footer->SetHighLightCaption("Highlight");
    footer->SetMatchCaseCaption("Match case");
    footer->SetHintClose("Close");
    grid->OnKeyDown = [grid](TObject*, WORD& key, TShiftState shift) {
        if (key == 'F' && shift.Contains(ssCtrl)) {
            grid->SearchFooter()->SetVisible(true);
            if (TSearchPanel* panel = grid->SearchPanel())
                panel->Edit->SetFocus();
            key = 0;
        }
    };
}

// The sample data sorted on the yield, with group headers and summaries coloured.
void SetUpSampleGrid(TPlusStringGrid* grid)
{
    FillSample(grid);
    grid->SortSettings()->Show = true;
    grid->SortSettings()->Column = 3;
    grid->Grouping()->Summary = true;
    grid->Grouping()->HeaderColor = TColor(0xF0D8C0);
    grid->Grouping()->SummaryColor = TColor(0xE8E8E8);
    grid->Grouping()->HeaderUnderline = true;
}

// The grid at its size under the buttons. Each change of its scroll bars while the file filled it
// and its columns took their widths made a fresh surface of the grid's size and painted the last
// one into it; at no size, they are a pixel each, and the one surface is made when it shows.
void PlaceGrid(TPlusStringGrid* grid)
{
    grid->SetBounds(8, 78, 784, 418);
}

void AddButton(TForm* form, int left, int width, const char* caption, std::function<void()> action)
{
    auto* b = new TButton(form);
    b->SetParent(form);
    b->SetBounds(left, 8, width, 28);
    b->SetCaption(caption);
    b->OnClick = [action](TObject*) { action(); };
}

// Over a CSV file: the Search and Clear filter buttons and a status line with what the user has
// in front of them (the rows shown and the current cell's text).
void AddCsvControls(TForm* form, TPlusStringGrid* grid)
{
    auto* status = new TLabel(form);
    status->SetName("Status");
    status->SetParent(form);
    status->SetShowAccelChar(false);
    status->SetBounds(254, 14, 538, 20);
    auto* poll = new TTimer(form);
    poll->SetInterval(150);
    poll->SetOnTimer([grid, status](TObject*) {
        // the cell's text as the grid shows it (a wide cell keeps every character), as far as a
        // line can show: a cell may hold 100 MB, which was copied and converted at every poll
        constexpr size_t kShown = 200;
        String cell(grid->CellView(grid->Col(), grid->Row()).substr(0, 2 + 2 * kShown));
        if (!IsWideCellText(cell) && cell.size() > kShown)
            cell.resize(kShown);
        const int shown = grid->RowCount() - grid->FixedRows();
        const QString text = QString::fromStdString("Rows shown: " + std::to_string(shown) + " of " +
                                                    std::to_string(grid->GetAllRowCount() - grid->FixedRows()) +
                                                    "; cell " + std::to_string(grid->Col()) + "," +
                                                    std::to_string(grid->Row()) + ": ") +
                             QString::fromStdString(CellTextToUtf8(cell));
        if (status->Widget()->text() != text)
            status->Widget()->setText(text);
    });
    AddButton(form, 8, 100, "Search", [grid] {
        grid->SearchFooter()->SetVisible(!grid->SearchFooter()->Visible());
        if (TSearchPanel* panel = grid->SearchPanel(); panel && panel->Visible())
            panel->Edit->SetFocus();
    });
    AddButton(form, 116, 120, "Clear filter", [grid] {
        grid->SetFilterActive(false);
        grid->Filter()->Clear();
        grid->Invalidate();
    });
}

// Over the sample: buttons that group, hide and show rows and open and close the groups.
void AddSampleButtons(TForm* form, TPlusStringGrid* grid)
{
    AddButton(form, 8, 140, "Group by region", [grid] { grid->GroupRowsByColumn(1); });
    AddButton(form, 156, 90, "Ungroup", [grid] { grid->Ungroup(); });
    AddButton(form, 254, 130, "Hide rows 3-5", [grid] { grid->HideRows(3, 5); });
    AddButton(form, 392, 120, "Show all rows", [grid] { grid->UnhideAllRows(); });
    AddButton(form, 520, 140, "Contract groups", [grid] { grid->ContractAllNodes(); });
    AddButton(form, 668, 124, "Expand groups", [grid] { grid->ExpandAllNodes(); });
}

// After each sort by a header click, the shown rows' order written into the file as --order says.
void WriteOrderOnSort(TPlusStringGrid* grid, const char* file)
{
    grid->OnClickSort = [grid, file](TObject*, int) {
        uint64_t hash = 0xcbf29ce484222325ull;
        const auto add = [&hash](std::string_view bytes) {
            for (const char c : bytes)
                if (c != '\r')
                    hash = (hash ^ uint8_t(c)) * 0x100000001b3ull;
        };
        for (int r = grid->FixedRows(); r < grid->RowCount(); ++r) {
            for (int c = grid->FixedCols(); c < grid->ColCount(); ++c) {
                add(CellTextToUtf8(grid->Cells(c, r)));
                add(std::string_view("", 1));
            }
            add("\n");
        }
        if (std::FILE* f = std::fopen(file, "w")) {
            std::fprintf(f, "rows %d hash %016llx\n", grid->RowCount() - grid->FixedRows(),
                         static_cast<unsigned long long>(hash));
            std::fclose(f);
        }
    };
}

// Draws the shown window into the file once it has painted, and ends.
int SaveScreenshot(TForm* form, const char* file)
{
    form->Show();
    QTimer::singleShot(300, [form, file] {
        form->Host()->grab().save(file);
        Application->Terminate();
    });
    QApplication::exec();
    return 0;
}

// The window drawn once it shows, then the rows shown and the first and last rows printed; ends.
int PrintSummary(TForm* form, TPlusStringGrid* grid)
{
    form->Show();
    QTimer::singleShot(0, [form, grid] {
        form->Host()->grab();
        auto row = [grid](int r) {
            std::string s;
            for (int c = 0; c < grid->ColCount(); ++c)
                s += (c ? "," : "") + CellTextToUtf8(grid->Cells(c, r));
            return s;
        };
        const int first = grid->FixedRows(), last = grid->RowCount() - 1;
        std::printf("rows %d\nfirst %s\nlast %s\n", grid->RowCount() - first, row(first).c_str(), row(last).c_str());
        std::fflush(stdout);
        Application->Terminate();
    });
    QApplication::exec();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    TQApplication app(argc, argv);
    ApplyStandardLook();
    const DemoOptions options = ParseArguments(argc, argv);

    Application->SetTitle("String grid demo");
    TForm* form = nullptr;
    Application->CreateForm(form);
    form->SetCaption("String grid: looks, merged cells, hidden rows, groups, cell graphics");
    form->SetClientWidth(800);
    form->SetClientHeight(504);
    form->Position = poScreenCenter;

    TPlusStringGrid* grid = CreateGrid(form);
    AddEditorAndFilterControls(form, grid, 44);
    if (!options.csv.empty()) {
        String error;
        if (!LoadCsv(grid, options.csv, error)) {
            WriteStandardError(error);
            return 1;
        }
        form->SetCaption(String("String grid: ") + options.csv);
        SetUpCsvGrid(grid);
        AddCsvControls(form, grid);
        if (options.order)
            WriteOrderOnSort(grid, options.order);
        grid->SetSelection(TGridRect{1, 1, 1, 1});
    } else {
        SetUpSampleGrid(grid);
        AddSampleButtons(form, grid);
        if (options.grouped) {
            grid->GroupRowsByColumn(1);
            grid->ContractNode(grid->FixedRows() + 5);
        }
        grid->SetSelection(TGridRect{1, 3, 7, 3});
    }

    PlaceGrid(grid);
    if (options.screenshot)
        return SaveScreenshot(form, options.screenshot);
    if (options.summary)
        return PrintSummary(form, grid);
    Application->Run();
    return 0;
}
