// The dialogs' logic, driven through their controls without showing them.
#include "plotwell/app/export_settings_dialogs.h"
#include "plotwell/app/window_app.h"
#include "plotwell/app/plotwell_dialogs.h"

#include "platform/win/WinMessageBox.h"
#include "platform/win/WinPrint.h"
#include "platform/rtl/TypedNumbers.h"
#include "plotwell/core/colour_table.h"
#include "platform/testing/quelm_test_support.h"

#include <QColor>
#include <QImage>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

using namespace plotwell;

namespace {
// Runs the body on the dialog once its controls are set up, then ends it with `result`.
struct scripted_dialog {
    // The body is copied into the hook, but what it captures by reference is not, so those
    // variables must live until the modal call returns. No result is passed in: the body is what
    // closes the dialog, through EndDialog, OnOK or a command.
    explicit scripted_dialog(std::function<void(CDialog&)> body)
    {
        // The hook is one static shared by all dialogs. Two scripts must not overlap, because the
        // later one replaces the earlier one's body.
        CDialog::TestHook = [body](CDialog& d) { body(d); };
    }
    // Clears the hook so that a later dialog does not run a body whose captured locals are gone.
    // It does not put back a hook that was there before.
    ~scripted_dialog() { CDialog::TestHook = nullptr; }
};
} // namespace

// Opens the export dialog once for each file type and compares its first state with a table, then
// cancels. Nothing is typed, so what is checked is purely how the type presets and locks the
// controls.
TEST(OrientMetaDialog, DepthButtonsByFileType)
{
    // The d flags say which depth button is checked at the start, the e flags which can be
    // clicked. The two are independent: JPEG has 24 checked while all three buttons are disabled,
    // so its depth is fixed.
    struct row { int type; bool d8, d16, d24; bool e8, e16, e24; bool transparent_enabled; };
    const row rows[] = {
        {TYPE_BMP, true, false, false, true, true, true, false},
        {TYPE_JPEG, false, false, true, false, false, false, false},
        {TYPE_PNG, true, false, false, true, false, true, true},
        {TYPE_EMF, false, false, true, false, false, false, true},
    };
    for (const row& r : rows) {
        // Depth goes in as 24, yet the BMP and PNG rows expect the 8 button checked, so the preset
        // must come from the file type and not from the caller's value.
        int orientation = 1, resolution = 0, transparent = 0, depth = 24;
        long width = 0, height = 0;
        scripted_dialog script([&](CDialog& d) {
            // Comparing with 0 first turns the control's integer state into a bool, so that any
            // nonzero state equals true in the table.
            EXPECT_EQ(d.IsDlgButtonChecked(1052) != 0, r.d8) << r.type;
            EXPECT_EQ(d.IsDlgButtonChecked(1053) != 0, r.d16) << r.type;
            EXPECT_EQ(d.IsDlgButtonChecked(1054) != 0, r.d24) << r.type;
            EXPECT_EQ(d.GetDlgItem(1052)->IsWindowEnabled() != 0, r.e8) << r.type;
            EXPECT_EQ(d.GetDlgItem(1053)->IsWindowEnabled() != 0, r.e16) << r.type;
            EXPECT_EQ(d.GetDlgItem(1054)->IsWindowEnabled() != 0, r.e24) << r.type;
            EXPECT_EQ(d.GetDlgItem(1039)->IsWindowEnabled() != 0, r.transparent_enabled) << r.type;
            EXPECT_EQ(d.GetDlgItemText(1031), r.type == TYPE_EMF ? "600" : "300");
            d.EndDialog(IDCANCEL);
        });
        COrientMetaDlg dialog(nullptr);
        EXPECT_EQ(dialog.AskSettings(&orientation, &resolution, &transparent, &depth, &width, &height, r.type), IDCANCEL);
    }
}

// Follows one export from the preset resolution to a free size. The pixel fields start out
// computed from the resolution; after free size is chosen they are typed by hand, and an empty one
// is filled in on OK.
TEST(OrientMetaDialog, ResolutionFillsThePixelsAndFreeSizesComplete)
{
    int orientation = 2, resolution = 0, transparent = 0, depth = 8;
    long width = 0, height = 0;
    scripted_dialog script([&](CDialog& d) {
        EXPECT_EQ(d.GetDlgItemText(1040), "2895"); // landscape at 300 dots per inch: 9.65 x 300
        // The height at the same resolution: 6.25 x 300 = 1875.
        EXPECT_EQ(d.GetDlgItemText(1041), "1875");
        d.CheckDlgButton(1051, 1);
        // Checking the button only sets its state here; the click is delivered separately so that
        // the dialog's handler runs and swaps which fields are enabled.
        d.OnCommand(1051, BN_CLICKED);
        EXPECT_TRUE(d.GetDlgItem(1040)->IsWindowEnabled());
        EXPECT_FALSE(d.GetDlgItem(1031)->IsWindowEnabled());
        d.SetDlgItemText(1040, "900");
        // The height is left empty on purpose. OK must still be accepted and return 600 beside the
        // width 900, not the 583 that the preset proportion 1875 to 2895 would give.
        d.SetDlgItemText(1041, "");
        d.CheckDlgButton(1054, 1);
        d.CheckDlgButton(1023, 1);
        d.OnCommand(IDOK, BN_CLICKED);
    });
    COrientMetaDlg dialog(nullptr);
    EXPECT_EQ(dialog.AskSettings(&orientation, &resolution, &transparent, &depth, &width, &height, TYPE_PNG), IDOK);
    // Orientation went in as 2, so the 4 shows that the choice made in the dialog is written back
    // through the pointer.
    EXPECT_EQ(orientation, 4);
    EXPECT_EQ(width, 900);
    EXPECT_EQ(height, 600);
    EXPECT_EQ(depth, 24);
    EXPECT_FALSE(dialog.colour_export) << "grey scale ticked";
}

// Walks the class list through both uses of button 101: with a row selected it writes the fields
// back to that row, otherwise it appends a new class. The order of the steps matters, since the
// dialog carries its mode from one click to the next.
TEST(ChartDataDialog, SelectChangeAddAndTheColourAfterTheCurrent)
{
    CPlotWindowApp app;
    app.settings = std::make_unique<plot_settings>(app.layer);
    CChartObject chart;
    // Each class is its left boundary, right boundary, title and colour number. The second starts
    // at 254, one below the highest colour expected here, to test the upper limit.
    chart.classes = {{"0", "10", "low", 3}, {"10", "20", "high", 254}};
    scripted_dialog script([&](CDialog& base) {
        // The cast is valid because the dialog opened under this script is a CChartDataDlg; it is
        // needed to reach change_mode() and colours().
        auto& d = static_cast<CChartDataDlg&>(base);
        // A failed ASSERT inside the lambda returns from the lambda only, not from the test.
        ASSERT_EQ(d.ListGetCount(106), 2);
        EXPECT_EQ(d.ListGetText(106, 0), "0<10;low");
        d.ListSetCurSel(106, 0);
        // The selection is set first and its notification sent by hand, since it is the handler
        // that copies the row into the fields and enters change mode.
        d.OnCommand(106, LBN_SELCHANGE);
        EXPECT_EQ(d.GetDlgItemText(103), "0");
        EXPECT_EQ(d.GetDlgItemText(104), "10");
        EXPECT_EQ(d.GetDlgItemText(107), "low");
        EXPECT_EQ(d.GetDlgItemText(101), "Change");
        EXPECT_TRUE(d.change_mode());
        d.SetDlgItemText(107, "lowest");
        d.OnCommand(101, BN_CLICKED);
        EXPECT_EQ(d.ListGetText(106, 0), "0<10;lowest");
        // a new class after the current colour 254 gets 255, and after 255 also 255
        d.ListSetCurSel(106, 1);
        d.OnCommand(106, LBN_SELCHANGE);
        d.OnCommand(101, BN_CLICKED); // leaves change mode
        // The colour number is shared state outside the dialog, returned by reference. Setting it
        // before an add decides the new class's colour: 254 gives 254 + 1 = 255, while 255 stays
        // 255 instead of running past the end.
        current_colour_number() = 254;
        d.SetDlgItemText(103, "20");
        d.SetDlgItemText(104, "30");
        d.OnCommand(101, BN_CLICKED);
        current_colour_number() = 255;
        d.SetDlgItemText(103, "30");
        d.SetDlgItemText(104, "40");
        d.OnCommand(101, BN_CLICKED);
        EXPECT_EQ(d.colours().back(), 255);
        // Index 2 is the first class added and back() the second, since the two given classes hold
        // indexes 0 and 1.
        EXPECT_EQ(d.colours()[2], 255);
        d.OnCommand(IDOK, BN_CLICKED);
    });
    CChartDataDlg dialog(nullptr);
    EXPECT_EQ(dialog.AskChartData(chart), IDOK);
    // Two given classes and two added ones reach the caller's chart only if neither add was
    // refused and OK accepted the list.
    ASSERT_EQ(chart.classes.size(), 4u);
    EXPECT_EQ(chart.classes[0].title, "lowest");
    EXPECT_EQ(chart.classes[3].left, "30");
}

// Goes through the refusals in one session of the dialog. Each later step works only because the
// refusal before it left the dialog open, so the steps also test that.
TEST(ChartDataDialog, RefusedClassesAndAnEmptyListKeepTheDialogOpen)
{
    CPlotWindowApp app;
    app.settings = std::make_unique<plot_settings>(app.layer);
    // Declared before the script because the script reads it by reference: it collects the message
    // boxes, and Last() gives the newest.
    TMessageBoxInterceptor boxes;
    CChartObject chart;
    chart.grid = false;
    int result = -1;
    scripted_dialog script([&](CDialog& d) {
        d.OnCommand(101, BN_CLICKED);
        EXPECT_EQ(boxes.Last().Text, "No class values have been entered.");
        d.SetDlgItemText(103, "abc");
        d.OnCommand(101, BN_CLICKED);
        // Searching backwards from position 0 can match only at the start, so this tests the
        // beginning of the message and leaves its ending free.
        EXPECT_EQ(boxes.Last().Text.rfind("Illegal class values have been entered: \"abc\" is no number here: ", 0), 0u)
            << boxes.Last().Text;
        EXPECT_EQ(d.GetDlgItemText(103), "") << "fields cleared";
        d.OnCommand(IDOK, BN_CLICKED);
        EXPECT_EQ(boxes.Last().Text, "Warning: no values in chart.");
        EXPECT_EQ(boxes.Last().Caption, "Chart");
        d.CheckDlgButton(1001, 1);
        d.OnCommand(1001, BN_CLICKED);
        // The switch changes the caller's chart while the dialog is still open. Cancel therefore
        // has to put the old value back; merely not saving would leave the grid on.
        EXPECT_TRUE(chart.grid);
        d.OnCommand(IDCANCEL, BN_CLICKED);
    });
    CChartDataDlg dialog(nullptr);
    result = static_cast<int>(dialog.AskChartData(chart));
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(chart.grid) << "Cancel restores the grid switch";
}

TEST(PostScriptDialog, OpensPortraitInColour)
{
    scripted_dialog script([&](CDialog& d) {
        EXPECT_TRUE(d.IsDlgButtonChecked(1014));
        EXPECT_FALSE(d.IsDlgButtonChecked(1015));
        EXPECT_TRUE(d.IsDlgButtonChecked(1016));
        // No click is sent here: checking one button of the group has to clear the other by
        // itself.
        d.CheckDlgButton(1015, 1);
        EXPECT_FALSE(d.IsDlgButtonChecked(1014)) << "one radio group";
        d.EndDialog(IDCANCEL);
    });
    CPostScriptFileDlg dialog(nullptr);
    dialog.DoModal();
}

// Prints the palette twice through a replaced print dialog, first to a monochrome printer, which
// must be refused, then to a colour one. The result is a PDF that is rendered and sampled, so the
// check covers what lands on the page and not just that a file appears.
TEST(ColourBox, PrintModePrintsTheTableAndRefusesMonochromePrinters)
{
    quelmtest::TempDir dir;
    CPlotWindowApp app;
    app.layer.gr_set_colour_table(builtin_colour_table()); // as the first drawing leaves it
    const std::string pdf = dir.file("palette.pdf");
    // Monochrome comes first so that the missing file proves the refusal; after the colour pass
    // the file would exist anyway.
    for (const bool colour : {false, true}) {
        // Stands in for the system print dialog. The hook holds references to the loop's variable
        // and to the path, so it must not be called after they are gone.
        SetPrintDlgHook([&](const DEVMODE*) {
            PRINTDLG_RESULT r;
            r.ok = true;
            // The PDF: prefix followed by a path sends the print to that file, so no real printer
            // is needed.
            r.device = "PDF:" + pdf;
            r.mode.dmColor = colour ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
            return r;
        });
        TMessageBoxInterceptor boxes;
        scripted_dialog script([&](CDialog& d) {
            EXPECT_EQ(d.GetDlgItemText(IDOK), "Print");
            d.OnOK();
        });
        CColorBoxDlg dialog(nullptr, 1);
        dialog.DoModal();
        if (!colour) {
            ASSERT_EQ(boxes.Count(), 1);
            EXPECT_EQ(boxes.Last().Text, "Not usefull to print palette to a monochrome printer");
            EXPECT_FALSE(std::filesystem::exists(pdf));
        } else {
            EXPECT_EQ(boxes.Count(), 0);
        }
    }
    // Takes the hook away before later tests print, since it is shared and refers to locals of
    // this test.
    SetPrintDlgHook(nullptr);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    // A size floor tells a page with content from an empty file, and still holds when pdftoppm is
    // missing and the rest is skipped.
    EXPECT_GT(std::filesystem::file_size(pdf), 500u);
    // rendered, the page shows the table: colour 0 white, 1 black, 16 dark grey, 31 white (the greys end at 255)
    if (std::system(("pdftoppm -r 40 -png -singlefile '" + pdf + "' '" + dir.file("palette") + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "pdftoppm is not installed";
    QImage page(QString::fromStdString(dir.file("palette.png")));
    ASSERT_FALSE(page.isNull());
    page.save(QString::fromStdString(quelmtest::PicturePath("plotwell_palette_print.png")));
    // Finds the middle of a colour's cell: a margin of a tenth of the page, then 16 cells a row,
    // each 4/80 of the page wide and high, plus half a cell. Colour 31 is column 15 of row 1, so x
    // is 0.1 + 0.75 + 0.025 = 0.875 of the width and y is 0.1 + 0.05 + 0.025 = 0.175 of the
    // height.
    auto cell = [&](int i) {
        const int x = page.width() / 10 + (i % 16) * page.width() * 4 / 80 + page.width() * 2 / 80;
        const int y = page.height() / 10 + (i / 16) * page.height() * 4 / 80 + page.height() * 2 / 80;
        return QColor(page.pixel(x, y));
    };
    EXPECT_LT(cell(1).value(), 40);
    EXPECT_GT(cell(31).value(), 220);
    EXPECT_NEAR(cell(16).value(), 15, 25);
}

namespace {

// What a number field of a dialog takes, judged by the rule: the text's value when the text is a
// number as a whole (grouped by threes, a first group not beginning with 0), else refused with a
// message that names the text, the dialog staying open with its values as they were. A comma is
// no separator at all for a person whose own decimal separator is the comma.
struct dialog_number_row {
    const char* text;
    double value;     // kDialogRefused: refused
    double asComma;   // the same for a person whose decimal separator is the comma
};
// Marks a refusal inside a column of numbers, so no row may have -1 as its real value. The row
// worth -3 is a number, and each test decides for itself whether a negative one is allowed.
constexpr double kDialogRefused = -1;
// the dialogs' fields
constexpr int kMarginLeft = 1101, kResolution = 1031, kPixelsX = 1040, kPixelsY = 1041, kFreeSize = 1051;

// Shared by the margin, export and class tests. "0,125" is refused even with a decimal point
// person because its first group begins with 0; 1e-400 and 1e400 lie outside what a double can
// hold. The en dash row is written as two literals because "\x963" would be read as one
// hexadecimal escape that swallows the 3.
const dialog_number_row kDialogNumbers[] = {
    {"15", 15, 15},
    {" 7 ", 7, 7},
    {"1,200", 1200, kDialogRefused},
    {"1,5", kDialogRefused, kDialogRefused}, // was 1
    {"0,125", kDialogRefused, kDialogRefused},
    {"2.5", 2.5, 2.5},
    {"12 mm", kDialogRefused, kDialogRefused},
    {"\x96" "3", -3, -3},                   // the en dash of the code page is a minus
    {"1e-400", kDialogRefused, kDialogRefused},
    {"1e400", kDialogRefused, kDialogRefused},
};

} // namespace

// Types each table text into the left margin for both kinds of person. Three outcomes are
// possible: accepted, refused as a text, or read correctly but too wide for the paper, which has a
// message of its own.
TEST(DialogNumbers, PageMarginsAreTheirTextOrRefusedByName)
{
    for (const char person : {'.', ','}) {
        // A setting that outlives the test, so it is set back to 0 after the loops; otherwise
        // later tests would read commas by this person's rule.
        SetPersonDecimalSeparator(person);
        for (const dialog_number_row& row : kDialogNumbers) {
            SCOPED_TRACE(std::string(row.text) + " from a person of \"" + person + "\"");
            const double expected = person == ',' ? row.asComma : row.value;
            // Made anew for each row, so that a count of 1 means a single message for this text.
            TMessageBoxInterceptor boxes;
            page_margins margins;
            scripted_dialog script([&](CDialog& d) {
                d.SetDlgItemText(kMarginLeft, row.text);
                d.OnOK();
                // A message means the dialog refused the text and stayed open, so the script has
                // to end it or the modal call would not return.
                if (boxes.Count() > 0)
                    d.EndDialog(IDCANCEL);
            });
            CPageSetupDlg dialog(nullptr, margins);
            const auto result = dialog.DoModal();
            // Only "1,200" read with a decimal point gets here, as 1200 millimeters.
            if (expected > 100) {
                // a number, but wider than the paper: said, and the margin as it was
                EXPECT_EQ(result, IDCANCEL);
                ASSERT_EQ(boxes.Count(), 1);
                EXPECT_EQ(boxes.Last().Text, "The margins leave no room on the paper.");
                EXPECT_EQ(margins.left, 1500);
            } else if (expected < 0) {
                // Covers the refused texts and also the en dash row: -3 is a number, but no margin
                // can be negative, and the message must still name it.
                EXPECT_EQ(result, IDCANCEL);
                ASSERT_EQ(boxes.Count(), 1);
                EXPECT_NE(boxes.Last().Text.find("\"" + std::string(row.text) + "\""), std::string::npos)
                    << boxes.Last().Text;
                EXPECT_EQ(margins.left, 1500) << "the margin as it was";
            } else {
                EXPECT_EQ(result, IDOK);
                EXPECT_EQ(boxes.Count(), 0);
                // Margins are kept in hundredths of a millimeter, so a typed 2.5 becomes 250.
                EXPECT_EQ(margins.left, std::lround(expected * 100));
            }
        }
    }
    SetPersonDecimalSeparator(0);
}

// Runs the same table through the resolution and the pixel width. Both take whole numbers only, so
// some texts that are fine as margins are refused here.
TEST(DialogNumbers, ExportSizesAreTheirTextOrRefusedByName)
{
    for (const char person : {'.', ','}) {
        SetPersonDecimalSeparator(person);
        for (const dialog_number_row& row : kDialogNumbers) {
            for (const int field : {kResolution, kPixelsX}) {
                SCOPED_TRACE(std::string(row.text) + " in field " + std::to_string(field) + " from a person of \"" +
                             person + "\"");
                double expected = person == ',' ? row.asComma : row.value;
                // The table's value is narrowed for these fields: 2.5 differs from its truncated 2
                // and -3 is below zero, so both now count as refused.
                if (expected != std::trunc(expected) || expected < 0)
                    expected = kDialogRefused; // whole numbers of pixels and dots only
                // Resolution and width start at 0, a value no accepted row gives, so that a
                // refusal can be seen to have written nothing back.
                int orientation = 2, resolution = 0, transparent = 0, depth = 8;
                long width = 0, height = 0;
                TMessageBoxInterceptor boxes;
                scripted_dialog script([&](CDialog& d) {
                    // The pixel fields take typing only after free size is chosen. The height gets
                    // a good value so that a message can only be about the width.
                    if (field == kPixelsX) {
                        d.CheckDlgButton(kFreeSize, 1);
                        d.OnCommand(kFreeSize, BN_CLICKED);
                        d.SetDlgItemText(kPixelsY, "600");
                    }
                    d.SetDlgItemText(field, row.text);
                    d.OnOK();
                    if (boxes.Count() > 0)
                        d.EndDialog(IDCANCEL);
                });
                COrientMetaDlg dialog(nullptr);
                const auto result =
                    dialog.AskSettings(&orientation, &resolution, &transparent, &depth, &width, &height, TYPE_PNG);
                if (expected == kDialogRefused) {
                    EXPECT_EQ(result, IDCANCEL);
                    ASSERT_EQ(boxes.Count(), 1);
                    EXPECT_NE(boxes.Last().Text.find("\"" + std::string(row.text) + "\""), std::string::npos)
                        << boxes.Last().Text;
                    EXPECT_EQ(resolution, 0);
                    EXPECT_EQ(width, 0);
                } else {
                    EXPECT_EQ(result, IDOK);
                    // The result comes back through a different pointer for each field: a typed
                    // resolution in `resolution`, a typed pixel count in `width`.
                    EXPECT_EQ(field == kResolution ? resolution : width, long(expected));
                }
            }
        }
    }
    SetPersonDecimalSeparator(0);
}

// The pixels shown while the resolution is typed are those of the resolution's text read whole,
// none while it is refused: typed key by key, "1,200" from a person of the comma showed 6 by 9 (of
// the "1" before the comma), and "2.5" the pixels of its 2.
TEST(DialogNumbers, ThePixelsShownFollowTheResolutionReadWholeOrNone)
{
    SetPersonDecimalSeparator(',');
    struct typed_row {
        const char* text;
        const char* x; // shown, landscape
        const char* y;
    } const rows[] = {{"1,200", "", ""}, {"2.5", "", ""}, {"1e400", "", ""}, {"1200", "11580", "7500"}};
    // The first keys of a refused text can be a number by themselves: "1" is one before "1,200" is
    // complete. The pixels shown for it have to be cleared again, which is why the whole typing is
    // replayed.
    for (const typed_row& row : rows) {
        SCOPED_TRACE(row.text);
        int orientation = 2, resolution = 0, transparent = 0, depth = 8;
        long width = 0, height = 0;
        std::vector<std::pair<std::string, std::string>> shown;
        scripted_dialog script([&](CDialog& d) {
            const std::string text = row.text;
            for (size_t typed = 1; typed <= text.size(); ++typed) {
                d.SetDlgItemText(kResolution, text.substr(0, typed));
                // Sent after each key, so that the handler recomputes the pixels for every prefix
                // and not only for the finished text.
                d.OnCommand(kResolution, EN_CHANGE);
            }
            shown.emplace_back(d.GetDlgItemText(kPixelsX), d.GetDlgItemText(kPixelsY));
            d.EndDialog(IDCANCEL);
        });
        COrientMetaDlg dialog(nullptr);
        dialog.AskSettings(&orientation, &resolution, &transparent, &depth, &width, &height, TYPE_PNG);
        // One entry proves that the script ran, and ran once, before its result is looked at. The
        // last row expects 9.65 x 1200 = 11580 and 6.25 x 1200 = 7500.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].first, row.x);
        EXPECT_EQ(shown[0].second, row.y);
    }
    SetPersonDecimalSeparator(0);
}

// A class boundary is "-", or a number read whole with "=" before it where the class holds it:
// the list keeps its plain form, which reads back as the text's value, and another text is
// refused with the message naming it (plotwell's own check, which looks at the first
// character, had refused some with no word and passed "1,5" as 1).
TEST(DialogNumbers, ClassBoundariesAreTheirTextOrRefusedByName)
{
    CPlotWindowApp app;
    app.settings = std::make_unique<plot_settings>(app.layer);
    for (const char person : {'.', ','}) {
        SetPersonDecimalSeparator(person);
        for (const dialog_number_row& row : kDialogNumbers) {
            // Both prefixes must give the same verdict: the "=" belongs to the boundary, not to
            // the number, and must neither rescue a bad text nor spoil a good one.
            for (const char* prefix : {"", "="}) {
                const std::string typed = prefix + std::string(row.text);
                SCOPED_TRACE(typed + " from a person of \"" + person + "\"");
                const double expected = person == ',' ? row.asComma : row.value;
                // Compares with the marker itself and not with "below zero", because a class
                // boundary may be negative: the -3 row is accepted here.
                const bool refused = expected == kDialogRefused;
                TMessageBoxInterceptor boxes;
                CChartObject chart;
                std::string entry;
                scripted_dialog script([&](CDialog& d) {
                    d.SetDlgItemText(103, typed);
                    // The right boundary lies above every accepted left value, the largest being
                    // 1200, so a refusal can only come from the left text.
                    d.SetDlgItemText(104, "=20000");
                    d.SetDlgItemText(107, "t");
                    d.OnCommand(101, BN_CLICKED);
                    if (d.ListGetCount(106) > 0)
                        entry = d.ListGetText(106, 0);
                    // Cancel ends the dialog after an accepted or a refused class alike; the entry
                    // has to be read before this, while the list still exists.
                    d.OnCommand(IDCANCEL, BN_CLICKED);
                });
                CChartDataDlg dialog(nullptr);
                dialog.AskChartData(chart);
                if (refused) {
                    EXPECT_EQ(entry, "");
                    ASSERT_EQ(boxes.Count(), 1);
                    // The quotation mark stands directly before the number, so the message has to
                    // name the text without the "=" typed in front of it.
                    EXPECT_NE(boxes.Last().Text.find("\"" + Trim(std::string(row.text)) + "\""), std::string::npos)
                        << boxes.Last().Text;
                } else {
                    EXPECT_EQ(boxes.Count(), 0);
                    ASSERT_EQ(entry.substr(0, std::string(prefix).size()), prefix) << entry;
                    // Cuts the number out between the prefix and the first "<". For
                    // "=1200<=20000;t" the prefix is 1 long and "<" is at 5, which leaves 4
                    // characters, "1200".
                    const std::string left = entry.substr(std::string(prefix).size(), entry.find('<') - std::string(prefix).size());
                    char* end = nullptr;
                    EXPECT_EQ(std::strtod(left.c_str(), &end), expected) << entry;
                    // Parsing has to reach the end of the text. A grouping comma left in, as in
                    // "1,200", would stop it after the 1.
                    EXPECT_EQ(*end, '\0') << "the boundary kept plain: " << entry;
                    // The first "<" parts the boundaries, and the "=" after it is the one typed
                    // with the right boundary.
                    EXPECT_EQ(entry.substr(entry.find('<')), "<=20000;t");
                }
            }
        }
    }
    SetPersonDecimalSeparator(0);
}

// The grid's distance is read whole when the grid is drawn: "1,5" is refused by name (its
// settings line "DRAW_GRID 1,5,1,5" stopped the drawing), a number is kept plain.
TEST(DialogNumbers, TheGridDistanceIsItsTextOrRefusedByName)
{
    CPlotWindowApp app;
    app.settings = std::make_unique<plot_settings>(app.layer);
    struct grid_row {
        const char* text;
        const char* kept; // nullptr: refused
    } const rows[] = {{"1,5", nullptr}, {"2 cm", nullptr}, {"1,000", "1000"}, {" 2.5 ", "2.5"}, {"1e400", nullptr}};
    for (const grid_row& row : rows) {
        SCOPED_TRACE(row.text);
        TMessageBoxInterceptor boxes;
        CChartObject chart;
        // One class is needed, because OK on an empty list stops with a warning of its own before
        // the distance could be accepted.
        chart.classes.push_back({"0", "10", "low", 2});
        chart.grid = true;
        chart.grid_distance = "5";
        int result = -1;
        // After a refusal the script cancels, so those rows also check that the chart keeps its
        // old distance "5" and its one class.
        scripted_dialog script([&](CDialog& d) {
            d.SetDlgItemText(1003, row.text);
            d.OnOK();
            if (boxes.Count() > 0)
                d.OnCommand(IDCANCEL, BN_CLICKED);
        });
        CChartDataDlg dialog(nullptr);
        result = static_cast<int>(dialog.AskChartData(chart));
        if (!row.kept) {
            EXPECT_EQ(result, IDCANCEL);
            ASSERT_EQ(boxes.Count(), 1);
            EXPECT_NE(boxes.Last().Text.find(std::string("\"") + row.text + "\""), std::string::npos) << boxes.Last().Text;
            EXPECT_EQ(chart.grid_distance, "5");
            EXPECT_EQ(chart.classes.size(), 1u) << "the classes as they were";
        } else {
            EXPECT_EQ(result, IDOK);
            EXPECT_EQ(boxes.Count(), 0);
            // The kept text is the plain form and not what was typed: "1,000" loses its comma and
            // " 2.5 " its spaces.
            EXPECT_EQ(chart.grid_distance, row.kept);
        }
    }
}

// A margin nearer the paper's edge than the printer prints is refused naming the printer's
// margin (it was raised to it without a word), as is one of more decimals than the page keeps
// (hundredths of a millimeter: 1.234 was 1.23); the dialog stays open with the margins as they were.
TEST(DialogNumbers, AMarginBelowThePrintersOwnIsRefusedNamingIt)
{
    struct margin_row {
        const char* text;
        long kept;          // hundredths of a millimeter; -1: refused
        const char* named;  // in the message of a refusal
    } const rows[] = {
        {"3", -1, "than 4.2 millimeters"},
        {"0", -1, "than 4.2 millimeters"},
        {"4.19", -1, "than 4.2 millimeters"},
        {"4.2", 420, nullptr},
        {"4.21", 421, nullptr},
        {"1.234", -1, "two decimals at most"},
        {"20", 2000, nullptr},
    };
    for (const margin_row& row : rows) {
        SCOPED_TRACE(row.text);
        TMessageBoxInterceptor boxes;
        page_margins margins;
        // The limit is in hundredths of a millimeter like the margin, so 420 is the 4.2 that the
        // message names.
        margins.min_left = 420;
        // Differs from the kept value of every row, so an unchanged margin cannot be mistaken for
        // an accepted one.
        margins.left = 2250;
        scripted_dialog script([&](CDialog& d) {
            d.SetDlgItemText(kMarginLeft, row.text);
            d.OnOK();
            if (boxes.Count() > 0)
                d.EndDialog(IDCANCEL);
        });
        CPageSetupDlg dialog(nullptr, margins);
        const auto result = dialog.DoModal();
        if (row.kept < 0) {
            EXPECT_EQ(result, IDCANCEL);
            ASSERT_EQ(boxes.Count(), 1);
            EXPECT_NE(boxes.Last().Text.find(std::string("The left margin \"") + row.text + "\" is refused: "), std::string::npos)
                << boxes.Last().Text;
            // `named` is null in the accepted rows, which never reach this branch; a new refused
            // row must fill it in, since a null text cannot be searched for.
            EXPECT_NE(boxes.Last().Text.find(row.named), std::string::npos) << boxes.Last().Text;
            EXPECT_EQ(margins.left, 2250) << "the margin as it was";
        } else {
            EXPECT_EQ(result, IDOK);
            EXPECT_EQ(boxes.Count(), 0);
            EXPECT_EQ(margins.left, row.kept);
        }
    }
}
