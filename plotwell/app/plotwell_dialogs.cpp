// plotwell's dialogs.
#include "plotwell/app/plotwell_dialogs.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "plotwell/app/plot_app.h"
#include "plotwell/core/shared_routines.h"
#include "platform/rtl/CheckedNumbers.h"
#include "platform/rtl/TypedNumbers.h"
#include "plotwell/core/xy_call.h"

#include <cstdlib>

namespace plotwell {

namespace {
// Builds plotwell's dialogs from static templates and moves values between their controls and the
// objects that callers hand over. Class boundaries travel through one text form:
// parse_class_values makes the list entries when the Chart Data dialog opens or a class is added,
// and split_class_entry takes them apart again on selection and on OK. The class list and
// m_colours run in parallel by index, so an entry added to or removed from one must be matched in
// the other. The printer dialogs write into a DEVMODE and a print_job_state owned by the caller,
// so both must outlive the modal run.
enum : int { IDC_ADD = 101, IDC_REMOVE = 102, IDC_LEFT = 103, IDC_RIGHT = 104, IDC_MAIN_TITLE = 105, IDC_CLASSES = 106,
             IDC_CLASS_TITLE = 107, IDC_SUB_TITLE = 1002, IDC_DRAW_GRID = 1001, IDC_GRID_DISTANCE = 1003,
             IDC_GRID_LABEL = 1004, IDC_LEGEND_TITLE = 1005, IDC_CHANGE_COLOR = 1006, IDC_CURRENT_COLOR = 1012,
             // CheckRadioButton treats a range of ids as one group, so the portrait and landscape
             // ids must stay adjacent: 1014 and 1015 here, 1021 and 1022 below. A button whose id
             // fell between them would be unchecked with the group.
             IDC_SAVE = 1013, IDC_PS_PORTRAIT = 1014, IDC_PS_LANDSCAPE = 1015, IDC_PS_COLOR = 1016,
             IDC_PRINT_PORTRAIT = 1021, IDC_PRINT_LANDSCAPE = 1022, IDC_PRINT_GREY = 1023, IDC_PAGE_SETUP = 1026,
             IDC_CHOOSE_PRINTER = 1036, IDC_DEVICE = 1038, IDC_PROGRESS = 1032, IDC_PROGRESS_LEFT = 1033,
             IDC_PROGRESS_RIGHT = 1034 };

// Id 0 marks controls that no code addresses. __DATE__ is the day this source was compiled, so
// rebuilding other sources alone leaves the shown date as it was.
const DLGTEMPLATE about_box = {"ABOUTBOX", "About plotwell", 200, 70,
                               {{0, DlgKind::Static, "plotwell", 40, 10, 150, 10},
                                {0, DlgKind::Static, "Version 4.0", 40, 22, 150, 10},
                                {0, DlgKind::Static, "Built " __DATE__, 40, 34, 150, 10},
                                {IDOK, DlgKind::DefButton, "OK", 140, 50, 50, 14}}};

enum : int { IDC_HELP_TEXT = 1090 };
// The text control starts empty and is filled by CHelpViewerDlg::OnInitDialog. Close carries IDOK,
// so the dialog needs no handler of its own to end.
const DLGTEMPLATE help_viewer = {"HELPVIEWER", "plotwell Help", 440, 300,
                                 {{IDC_HELP_TEXT, DlgKind::Text, "", 7, 7, 426, 264},
                                  {IDOK, DlgKind::DefButton, "Close", 383, 278, 50, 14}}};

// Add, not OK, is the default button, so Enter stores the class being typed instead of closing the
// dialog. The color and grid controls come and go at run time: OnSelChange and ClearClassFields
// switch the first, OnDrawGrid the second.
const DLGTEMPLATE chart_data = {
    "XYSETDLG", "Chart Data", 380, 250,
    {
        {0, DlgKind::Static, "Main Title:", 7, 9, 60, 10},
        {IDC_MAIN_TITLE, DlgKind::Edit, "", 70, 7, 300, 13},
        {0, DlgKind::Static, "Sub Title:", 7, 26, 60, 10},
        {IDC_SUB_TITLE, DlgKind::Edit, "", 70, 24, 300, 13},
        {0, DlgKind::Group, "Classification", 7, 42, 366, 160},
        {0, DlgKind::Static, "&Legend Title:", 14, 56, 60, 10},
        {IDC_LEGEND_TITLE, DlgKind::Edit, "", 80, 54, 200, 13},
        {0, DlgKind::Static, "Left Class\nBoundary:", 14, 74, 60, 18},
        {IDC_LEFT, DlgKind::Edit, "", 14, 94, 60, 13},
        {0, DlgKind::Static, "Right Class\nBoundary:", 80, 74, 60, 18},
        {IDC_RIGHT, DlgKind::Edit, "", 80, 94, 60, 13},
        {0, DlgKind::Static, "&Class Title", 146, 82, 60, 10},
        {IDC_CLASS_TITLE, DlgKind::Edit, "", 146, 94, 130, 13},
        {IDC_ADD, DlgKind::DefButton, "&Add", 14, 112, 50, 14},
        {IDC_REMOVE, DlgKind::Button, "&Remove", 70, 112, 50, 14, false, true},
        {IDC_CLASSES, DlgKind::ListBox, "", 14, 130, 262, 66},
        {IDC_CURRENT_COLOR, DlgKind::Static, "Current\nColor", 290, 82, 40, 18, true},
        {IDC_CHANGE_COLOR, DlgKind::Button, "C&hange Color", 290, 160, 70, 14, true, true},
        {IDC_DRAW_GRID, DlgKind::CheckBox, "Draw a Grid", 7, 208, 70, 12},
        {IDC_GRID_LABEL, DlgKind::Static, "Grid Distance:", 80, 209, 60, 10, true},
        {IDC_GRID_DISTANCE, DlgKind::Edit, "", 140, 207, 60, 13, true},
        {IDC_SAVE, DlgKind::Button, "&Save", 210, 228, 50, 14, false, true},
        {IDOK, DlgKind::Button, "&OK", 266, 228, 50, 14},
        {IDCANCEL, DlgKind::Button, "&Cancel", 322, 228, 50, 14},
    }};

const DLGTEMPLATE ps_file = {"PSFILEDLG", "Create Postscript File", 180, 80,
                             {{IDC_PS_PORTRAIT, DlgKind::Radio, "&Portrait", 10, 10, 80, 12},
                              {IDC_PS_LANDSCAPE, DlgKind::Radio, "&Landscape", 10, 26, 80, 12},
                              {IDC_PS_COLOR, DlgKind::CheckBox, "Print in &Color", 10, 44, 90, 12},
                              {IDOK, DlgKind::DefButton, "&OK", 120, 10, 50, 14},
                              {IDCANCEL, DlgKind::Button, "C&ancel", 120, 28, 50, 14}}};

// The device line is blank here because AskSettings supplies the printer's name for each run.
const DLGTEMPLATE print_set = {"PRINTSET", "Printer settings", 220, 110,
                               {{IDC_DEVICE, DlgKind::Static, "", 10, 8, 200, 10},
                                {IDC_PRINT_PORTRAIT, DlgKind::Radio, "Portrait", 10, 24, 80, 12},
                                {IDC_PRINT_LANDSCAPE, DlgKind::Radio, "Landscape", 10, 38, 80, 12},
                                {IDC_PRINT_GREY, DlgKind::CheckBox, "Grey scale", 10, 56, 80, 12},
                                {IDC_PAGE_SETUP, DlgKind::CheckBox, "Open Page Setup", 10, 70, 90, 12},
                                {IDC_CHOOSE_PRINTER, DlgKind::Button, "Choose Printer", 110, 24, 90, 14},
                                {IDOK, DlgKind::DefButton, "OK", 100, 90, 50, 14},
                                {IDCANCEL, DlgKind::Button, "Cancel", 160, 90, 50, 14}}};

enum : int { IDC_MARGIN_LEFT = 1101, IDC_MARGIN_TOP = 1102, IDC_MARGIN_RIGHT = 1103, IDC_MARGIN_BOTTOM = 1104,
             IDC_PAPER = 1105 };
// The edits hold millimeters while page_margins holds hundredths of them; OnInitDialog divides by
// 100 and OnOK multiplies by 100.
const DLGTEMPLATE page_setup = {"PAGESETUP", "Page Setup", 230, 120,
                                {{IDC_PAPER, DlgKind::Static, "", 10, 8, 210, 10},
                                 {0, DlgKind::Group, "Margins (millimeters)", 7, 22, 216, 66},
                                 {0, DlgKind::Static, "Left:", 15, 38, 40, 10},
                                 {IDC_MARGIN_LEFT, DlgKind::Edit, "", 55, 36, 45, 13},
                                 {0, DlgKind::Static, "Right:", 120, 38, 40, 10},
                                 {IDC_MARGIN_RIGHT, DlgKind::Edit, "", 160, 36, 45, 13},
                                 {0, DlgKind::Static, "Top:", 15, 62, 40, 10},
                                 {IDC_MARGIN_TOP, DlgKind::Edit, "", 55, 60, 45, 13},
                                 {0, DlgKind::Static, "Bottom:", 120, 62, 40, 10},
                                 {IDC_MARGIN_BOTTOM, DlgKind::Edit, "", 160, 60, 45, 13},
                                 {IDOK, DlgKind::DefButton, "OK", 110, 98, 50, 14},
                                 {IDCANCEL, DlgKind::Button, "Cancel", 170, 98, 50, 14}}};

const DLGTEMPLATE print_box = {"PRINTDLGBOX", "Chart", 140, 60,
                               {{0, DlgKind::Static, "Printing chart...", 10, 10, 120, 10},
                                {IDCANCEL, DlgKind::Button, "Cancel", 45, 35, 50, 14}}};

// There is no button here, and CFreqDistDlg::OnCancel does nothing, so the code that opened the
// window decides when it goes.
const DLGTEMPLATE freq_dist = {"FREQDISTDLG", "", 200, 50,
                               {{IDC_PROGRESS, DlgKind::Progress, "", 10, 10, 180, 12},
                                {IDC_PROGRESS_LEFT, DlgKind::Static, "", 10, 28, 90, 10},
                                {IDC_PROGRESS_RIGHT, DlgKind::Static, "0", 110, 28, 80, 10}}};

// Reads as unlocked while no settings are loaded; the null check has to come first.
bool flag_E() { return plot_app().settings && plot_app().settings->lock_chart_edit; }
} // namespace

// The boundaries come by value because they are rewritten in place before formatting. For
// "=1,000", "2000" and title "High" the list form is "=1000<2000;High" and the settings form is
// "=1000 <  2000 `High`", with a blank where a "=" for the right boundary would stand.
bool parse_class_values(std::string left, std::string right, const std::string& title, std::string& output, bool settings_form)
{
    if (left.empty() && right.empty()) {
        plot_app().show_message("No class values have been entered.");
        return false;
    }
    // A single boundary stands for both, so "5" alone becomes the pair 5 and 5. This must follow
    // the test for two empty texts, since the loop below reads the first character of each side.
    if (left.empty()) left = right;
    if (right.empty()) right = left;
    // each boundary is "-" (open) or a number read whole, with "=" before it where the boundary
    // belongs to the class; a number is kept in its plain form ("1,000" as 1000), which the
    // settings language reads as the same number ("1,5" was 1, and "1,000" no number there)
    const bool numeric = left != "-" && right != "-";
    double low = 0, high = 0;
    // Handles both sides alike, writing the plain text back through the pointer. An open side is
    // skipped and its value stays 0, which is harmless because the values are compared only when
    // numeric is true.
    for (auto [side, value] : {std::pair{&left, &low}, std::pair{&right, &high}}) {
        if (*side == "-") continue;
        const bool inclusive = (*side)[0] == '=';
        const std::string text = inclusive ? side->substr(1) : *side;
        String why;
        if (ReadTypedNumber(text, *value, &why) != NumberRead::Ok) {
            plot_app().show_message("Illegal class values have been entered: " + TypedNumberRefusal(text, why));
            return false;
        }
        *side = (inclusive ? "=" : "") + PlainTypedNumber(text);
    }
    // The settings form puts the right boundary's "=" behind the relation, so it is cut off the
    // number here: "5" and "=10" give "5 <= 10".
    const std::string r = right[0] == '=' ? right.substr(1) : right;
    // Boundaries typed in falling order keep that order and turn the sign instead: 10 and 5 give
    // "10>5". With an open side there is nothing to compare, and the sign is "<".
    const char relation = numeric && high < low ? '>' : '<';
    if (!settings_form) {
        output = left + relation + right + ";" + title;
        return true;
    }
    // Two equal numbers without "=" name a single value, so 5 and 5 become "5 ! ! `title`". If
    // either side has "=", the ordinary relation form below is used.
    if (numeric && low == high && left[0] != '=' && right[0] != '=') {
        output = format_text("%s ! ! %c%s%c", left.c_str(), '`', title.c_str(), '`');
        return true;
    }
    output = format_text("%s %c%c %s", left.c_str(), relation, right[0] == '=' ? '=' : ' ', r.c_str());
    if (!title.empty()) output += " `" + title + "`";
    return true;
}

// Reverses the list form: "=5<10;Low" gives "=5", "10" and "Low". The "=" stays with its boundary,
// so the pieces can go through parse_class_values again unchanged.
void split_class_entry(const std::string& entry, std::string& left, std::string& right, std::string& title)
{
    std::size_t mark = entry.find('<');
    if (mark == std::string::npos) mark = entry.find('>');
    const std::size_t semi = entry.find(';');
    const std::size_t m = mark == std::string::npos ? 0 : mark;
    const std::size_t s = semi == std::string::npos ? entry.size() : semi;
    left = entry.substr(0, m);
    // The length test covers an entry with nothing between the sign and the semicolon: in "5<;x"
    // the sign is at 1 and the semicolon at 2, so right is empty.
    right = s > m + 1 ? entry.substr(m + 1, s - m - 1) : std::string();
    // The split is at the first semicolon, so further ones remain part of the title.
    title = semi == std::string::npos ? std::string() : entry.substr(semi + 1);
}

CAboutDlg::CAboutDlg(CWnd* parent) : CDialog(about_box, parent) {}

// ---------------------------------------------------------------- page set-up

void page_setup_viewport(const page_margins& m, double& x1, double& x2, double& y1, double& y2)
{
    // The printable area is the paper less the printer's own margins, and it is the 100 percent of
    // the results; neither extent may be zero. Paper 21000 wide with 500 unprintable on each side
    // gives 20000, so a left margin of 2500 puts x1 at (2500 - 500) / 20000 * 100 = 10.
    const double across = m.width - m.min_left - m.min_right, down = m.height - m.min_top - m.min_bottom;
    x1 = (m.left - m.min_left) / across * 100;
    // The width left between the margins is turned into percent and added to x1. With the same
    // paper and a right margin of 1500 it is 17000 / 20000 * 100 + 10 = 95.
    x2 = (m.width - m.right - m.left) / across * 100 + x1;
    // y counts upward, so it starts from the bottom margin and the top margin limits y2.
    y1 = (m.bottom - m.min_bottom) / down * 100;
    y2 = (m.height - m.top - m.bottom) / down * 100 + y1;
}

// Keeps a reference to the caller's margins, which must outlive the dialog. They change only when
// OnOK accepts all four values.
CPageSetupDlg::CPageSetupDlg(CWnd* parent, page_margins& margins) : CDialog(page_setup, parent), m_margins(margins) {}

// Shows the stored hundredths as millimeters; %g drops trailing zeros, so 1500 appears as "15" and
// 1525 as "15.25".
BOOL CPageSetupDlg::OnInitDialog()
{
    const page_margins& m = m_margins;
    SetDlgItemText(IDC_PAPER, format_text("Paper: %.1f x %.1f mm", m.width / 100.0, m.height / 100.0));
    SetDlgItemText(IDC_MARGIN_LEFT, format_text("%g", m.left / 100.0));
    SetDlgItemText(IDC_MARGIN_TOP, format_text("%g", m.top / 100.0));
    SetDlgItemText(IDC_MARGIN_RIGHT, format_text("%g", m.right / 100.0));
    SetDlgItemText(IDC_MARGIN_BOTTOM, format_text("%g", m.bottom / 100.0));
    return TRUE;
}

void CPageSetupDlg::OnOK()
{
    // each margin is its text read whole, in hundredths of a millimeter as the page keeps it, and
    // at least the printer's own (the page cannot print nearer its edge): any other is refused by
    // name, the dialog staying open with the margins as they were
    page_margins m = m_margins;
    // The four arrays are read with one index, so ids, names, fields and minimum must keep the
    // same order; otherwise a value would be checked against another edge's limit.
    const int ids[] = {IDC_MARGIN_LEFT, IDC_MARGIN_TOP, IDC_MARGIN_RIGHT, IDC_MARGIN_BOTTOM};
    const char* names[] = {"left", "top", "right", "bottom"};
    long* fields[] = {&m.left, &m.top, &m.right, &m.bottom};
    const long minimum[] = {m.min_left, m.min_top, m.min_right, m.min_bottom};
    for (int i = 0; i < 4; ++i) {
        const std::string text = GetDlgItemText(ids[i]);
        double mm = 0;
        String why;
        std::string message;
        // The tests run from form to meaning, and the first that fails decides the message. The
        // range and decimals are checked before rounding, so lround gets a bounded value that two
        // decimals can hold: 15.25 becomes 1525.
        if (ReadTypedNumber(text, mm, &why) != NumberRead::Ok)
            message = "The margins must be numbers of millimeters: " + TypedNumberRefusal(text, why);
        else if (mm < 0 || mm > 10000)
            why = "a margin lies between 0 and 10000 millimeters";
        else if (!HeldAtDecimals(mm, 2))
            why = "a margin is kept in hundredths of a millimeter, with two decimals at most";
        else if (std::lround(mm * 100) < minimum[i])
            why = "the printer prints no nearer the paper's " + std::string(names[i]) + " edge than " +
                  format_double("%g", minimum[i] / 100.0) + " millimeters";
        // Text that is no number has its full message already, so only the other refusals, which
        // set just why, are wrapped with the margin's name and the typed text.
        if (message.empty() && !why.empty())
            message = "The " + std::string(names[i]) + " margin \"" + Trim(text) + "\" is refused: " + why + ".";
        // Stops at the first refused field and puts the focus there; the margins read before it
        // live only in the local copy and are dropped.
        if (!message.empty()) {
            MessageBox(message.c_str(), "Page Setup", MB_OK | MB_ICONWARNING);
            GetDlgItem(ids[i])->SetFocus();
            return;
        }
        *fields[i] = std::lround(mm * 100);
    }
    // Each margin may be valid alone and still leave nothing to draw on: 105 mm left and right on
    // paper 210 mm wide is 21000 >= 21000 and is refused. This also keeps the viewport's width and
    // height above zero.
    if (m.left + m.right >= m.width || m.top + m.bottom >= m.height) {
        MessageBox("The margins leave no room on the paper.", "Page Setup", MB_OK | MB_ICONWARNING);
        return;
    }
    m_margins = m;
    EndDialog(IDOK);
}

// ---------------------------------------------------------------- help viewer

CHelpViewerDlg::CHelpViewerDlg(CWnd* parent, std::string text) : CDialog(help_viewer, parent), m_text(std::move(text)) {}

BOOL CHelpViewerDlg::OnInitDialog()
{
    SetDlgItemText(IDC_HELP_TEXT, m_text);
    return TRUE;
}

// ---------------------------------------------------------------- Chart Data

BEGIN_MESSAGE_MAP(CChartDataDlg, CDialog)
    ON_LBN_SELCHANGE(IDC_CLASSES, OnSelChange)
    ON_BN_CLICKED(IDC_ADD, OnAdd)
    ON_BN_CLICKED(IDC_REMOVE, OnRemove)
    ON_BN_CLICKED(IDC_DRAW_GRID, OnDrawGrid)
    ON_BN_CLICKED(IDC_CHANGE_COLOR, OnChangeColor)
END_MESSAGE_MAP()

CChartDataDlg::CChartDataDlg(CWnd* parent) : CDialog(chart_data, parent) {}

// Borrows the chart for the modal run, and the handlers write to it directly. The grid switch is
// saved first because OnDrawGrid changes it at once and OnCancel has to put it back.
INT_PTR CChartDataDlg::AskChartData(CChartObject& chart)
{
    m_chart = &chart;
    chart.saved_grid = chart.grid;
    return DoModal();
}

// Resets the state as well as the controls, so one dialog object can be asked repeatedly. The list
// and m_colours are emptied and refilled together, which gives them the same indexes.
BOOL CChartDataDlg::OnInitDialog()
{
    m_change = false;
    m_selected = -1;
    m_locked = flag_E();
    SetDlgItemText(IDC_ADD, "&Add");
    GetDlgItem(IDC_REMOVE)->EnableWindow(FALSE);
    // With chart editing locked, Save is hidden here, and the handlers below test m_locked before
    // enabling it.
    if (m_locked) GetDlgItem(IDC_SAVE)->ShowWindow(SW_HIDE);
    CChartObject& c = *m_chart;
    SetDlgItemText(IDC_MAIN_TITLE, c.main_title);
    SetDlgItemText(IDC_SUB_TITLE, c.sub_title);
    SetDlgItemText(IDC_LEGEND_TITLE, c.legend_title);
    SetDlgItemText(IDC_GRID_DISTANCE, c.grid_distance);
    CheckDlgButton(IDC_DRAW_GRID, c.grid);
    GetDlgItem(IDC_GRID_DISTANCE)->ShowWindow(c.grid ? SW_SHOW : SW_HIDE);
    GetDlgItem(IDC_GRID_LABEL)->ShowWindow(c.grid ? SW_SHOW : SW_HIDE);
    ListResetContent(IDC_CLASSES);
    m_colours.clear();
    for (const CChartData& d : c.classes) {
        std::string text;
        // Stored classes are expected to pass the same check as typed ones; one that is refused
        // cannot be listed, and skipping it quietly would lose it on the next OK.
        if (!parse_class_values(d.left, d.right, d.title, text, false)) fatal_error("Fatal error!");
        ListAddString(IDC_CLASSES, text);
        m_colours.push_back(d.colour);
    }
    current_colour_number() = 1;
    return TRUE;
}

// Empties the class fields and takes the color controls away, since they refer to a selected
// class. It leaves m_selected and m_change alone; callers that end change mode reset those
// themselves.
void CChartDataDlg::ClearClassFields()
{
    SetDlgItemText(IDC_RIGHT, "");
    SetDlgItemText(IDC_CLASS_TITLE, "");
    SetDlgItemText(IDC_LEFT, "");
    GetDlgItem(IDC_CURRENT_COLOR)->ShowWindow(SW_HIDE);
    GetDlgItem(IDC_CHANGE_COLOR)->ShowWindow(SW_HIDE);
    GetDlgItem(IDC_CHANGE_COLOR)->EnableWindow(FALSE);
}

// Loads the selected class into the fields and enters change mode, in which the Add button reads
// "Change" and replaces the entry, and Remove is available.
void CChartDataDlg::OnSelChange()
{
    m_selected = ListGetCurSel(IDC_CLASSES);
    // A negative index means no selection; it must be caught before it is used as an index into
    // m_colours.
    if (m_selected < 0) return;
    GetDlgItem(IDC_CURRENT_COLOR)->ShowWindow(SW_SHOW);
    GetDlgItem(IDC_CHANGE_COLOR)->ShowWindow(SW_SHOW);
    GetDlgItem(IDC_CHANGE_COLOR)->EnableWindow(TRUE);
    // The current color is shared with the color box, so it is set to this class's color before
    // Change Color can open the box.
    current_colour_number() = m_colours[static_cast<std::size_t>(m_selected)];
    std::string left, right, title;
    split_class_entry(ListGetText(IDC_CLASSES, m_selected), left, right, title);
    SetDlgItemText(IDC_LEFT, left);
    SetDlgItemText(IDC_RIGHT, right);
    SetDlgItemText(IDC_CLASS_TITLE, title);
    m_change = true;
    SetDlgItemText(IDC_ADD, "Change");
    GetDlgItem(IDC_REMOVE)->EnableWindow(TRUE);
}

// Adds a class or, in change mode, replaces the selected one. A refused entry has already been
// reported by parse_class_values; the fields are cleared and the list stays as it was.
void CChartDataDlg::OnAdd()
{
    std::string text;
    if (!parse_class_values(GetDlgItemText(IDC_LEFT), GetDlgItemText(IDC_RIGHT), GetDlgItemText(IDC_CLASS_TITLE), text, false)) {
        ClearClassFields();
        return;
    }
    CChartObject& c = *m_chart;
    c.main_title = GetDlgItemText(IDC_MAIN_TITLE);
    c.sub_title = GetDlgItemText(IDC_SUB_TITLE);
    c.legend_title = GetDlgItemText(IDC_LEGEND_TITLE);
    c.grid_distance = GetDlgItemText(IDC_GRID_DISTANCE);
    if (m_change && m_selected >= 0) {
        // The replacement goes in at the index just deleted, so order is kept and m_colours needs
        // no change.
        ListDeleteString(IDC_CLASSES, m_selected);
        ListInsertString(IDC_CLASSES, m_selected, text);
        m_change = false;
        SetDlgItemText(IDC_ADD, "&Add");
        GetDlgItem(IDC_REMOVE)->EnableWindow(FALSE);
        ClearClassFields();
    } else {
        ListAddString(IDC_CLASSES, text);
        // A new class takes the number after the current color, with 255 as the ceiling: 1 gives
        // 2, and 255 stays 255. The push matches the entry just appended to the list.
        m_colours.push_back(std::min(current_colour_number() + 1, 255));
    }
    if (!m_locked) GetDlgItem(IDC_SAVE)->EnableWindow(TRUE);
}

// Works only in change mode, when m_selected names a listed class. The entry and its color go
// together; otherwise later classes would take their neighbor's color.
void CChartDataDlg::OnRemove()
{
    if (!m_change || m_selected < 0) return;
    ListDeleteString(IDC_CLASSES, m_selected);
    m_colours.erase(m_colours.begin() + m_selected);
    m_selected = -1;
    m_change = false;
    SetDlgItemText(IDC_ADD, "&Add");
    GetDlgItem(IDC_REMOVE)->EnableWindow(FALSE);
    if (!m_locked) GetDlgItem(IDC_SAVE)->EnableWindow(TRUE);
    ClearClassFields();
}

// Writes the switch straight into the chart and shows the distance controls only while the grid is
// on.
void CChartDataDlg::OnDrawGrid()
{
    m_chart->grid = IsDlgButtonChecked(IDC_DRAW_GRID) != 0;
    GetDlgItem(IDC_GRID_DISTANCE)->ShowWindow(m_chart->grid ? SW_SHOW : SW_HIDE);
    GetDlgItem(IDC_GRID_LABEL)->ShowWindow(m_chart->grid ? SW_SHOW : SW_HIDE);
    if (!m_locked) GetDlgItem(IDC_SAVE)->EnableWindow(TRUE);
}

void CChartDataDlg::OnChangeColor()
{
    CColorBoxDlg box(this, 0);
    // The box reports its choice through current_colour_number, so that value is stored only after
    // the box was not cancelled and while a class is selected.
    if (box.DoModal() == IDCANCEL || m_selected < 0) return;
    m_colours[static_cast<std::size_t>(m_selected)] = current_colour_number();
    if (!m_locked) GetDlgItem(IDC_SAVE)->EnableWindow(TRUE);
}

// Copies the dialog back into the chart. The grid distance is checked before the chart is touched,
// so a refused distance leaves the chart's fields as they were; false keeps the dialog open.
bool CChartDataDlg::CollectChartData()
{
    CChartObject& c = *m_chart;
    // The substr calls here and below keep at most 199 characters of each text.
    std::string distance_text = GetDlgItemText(IDC_GRID_DISTANCE).substr(0, 199);
    // the grid's distance is read whole and kept plain ("1,5" made the settings line
    // "DRAW_GRID 1,5,1,5", which stopped the drawing)
    if (IsDlgButtonChecked(IDC_DRAW_GRID) && !Trim(distance_text).empty()) {
        double distance = 0;
        String why;
        if (ReadTypedNumber(distance_text, distance, &why) != NumberRead::Ok) {
            const std::string message = "Grid Distance: " + TypedNumberRefusal(distance_text, why);
            MessageBox(message.c_str(), "Chart", MB_OK | MB_ICONWARNING);
            GetDlgItem(IDC_GRID_DISTANCE)->SetFocus();
            return false;
        }
        distance_text = PlainTypedNumber(distance_text);
    }
    c.classes.clear();
    c.main_title = GetDlgItemText(IDC_MAIN_TITLE).substr(0, 199);
    c.sub_title = GetDlgItemText(IDC_SUB_TITLE).substr(0, 199);
    c.legend_title = GetDlgItemText(IDC_LEGEND_TITLE).substr(0, 199);
    c.grid_distance = distance_text;
    const int n = ListGetCount(IDC_CLASSES);
    if (n == 0) {
        MessageBox("Warning: no values in chart.", "Chart", MB_OK | MB_ICONWARNING);
        return false;
    }
    for (int i = 0; i < n; ++i) {
        CChartData d;
        split_class_entry(ListGetText(IDC_CLASSES, i), d.left, d.right, d.title);
        // The class list and m_colours share indexes, so entry i takes color i.
        d.colour = m_colours[static_cast<std::size_t>(i)];
        c.classes.push_back(d);
    }
    return true;
}

void CChartDataDlg::OnOK()
{
    if (CollectChartData()) EndDialog(IDOK);
}

// Takes back what OnDrawGrid wrote, using the value AskChartData saved.
void CChartDataDlg::OnCancel()
{
    m_chart->grid = m_chart->saved_grid;
    EndDialog(IDCANCEL);
}

// ---------------------------------------------------------------- PostScript file

CPostScriptFileDlg::CPostScriptFileDlg(CWnd* parent) : CDialog(ps_file, parent) {}

BOOL CPostScriptFileDlg::OnInitDialog()
{
    CheckRadioButton(IDC_PS_PORTRAIT, IDC_PS_LANDSCAPE, IDC_PS_PORTRAIT);
    CheckDlgButton(IDC_PS_COLOR, 1);
    return TRUE;
}

// For "my chart.ps", portrait and color, this gives ` -S "my chart.ps" -p -C`. The quotes keep a
// name with spaces as one argument, and the leading blank separates the text from whatever it
// follows.
std::string CPostScriptFileDlg::extra_arguments(const std::string& file, bool portrait, bool colour)
{
    return format_text(" -S \"%s\" -%c %s", file.c_str(), portrait ? 'p' : 'l', colour ? "-C" : "");
}

void CPostScriptFileDlg::OnOK()
{
    // Disabled before the file dialog opens, so OK cannot be pressed again while the drawing runs.
    EnableWindow(FALSE);
    CFileDialog files(FALSE, "ps", "*.ps", "Postscript Files (*.ps)|*.ps||", this);
    if (files.DoModal() == IDOK) {
        CPlotApp& app = plot_app();
        application_state& st = app.settings->app;
        // render takes no arguments, so the request is passed through the shared application
        // state; all of it must be set before the call.
        st.extra_arguments = extra_arguments(files.GetPathName(), IsDlgButtonChecked(IDC_PS_PORTRAIT) != 0,
                                             IsDlgButtonChecked(IDC_PS_COLOR) != 0);
        st.from_postscript_dialog = true;
        st.view_kind = app.layer.target_window;
        app.render();
        // The state outlives this dialog, so the PostScript settings are taken back at once;
        // otherwise the next drawing would still carry this file's arguments.
        st.view_kind = 1;
        st.from_postscript_dialog = false;
        st.extra_arguments.clear();
    }
    // Reached also when the file dialog is cancelled, so that closes this dialog too without
    // drawing.
    EndDialog(IDOK);
}

// ---------------------------------------------------------------- printer dialogs

BEGIN_MESSAGE_MAP(CPrintSetDlg, CDialog)
    ON_BN_CLICKED(IDC_CHOOSE_PRINTER, OnChoosePrinter)
END_MESSAGE_MAP()

CPrintSetDlg::CPrintSetDlg(CWnd* parent) : CDialog(print_set, parent) {}

// Keeps pointers to mode and state for the handlers, so it must run before they do; the dialog's
// choices are found in those two objects afterwards.
INT_PTR CPrintSetDlg::AskSettings(DEVMODE& mode, const std::string& device, print_job_state& state)
{
    m_mode = &mode;
    m_device = device;
    m_state = &state;
    return DoModal();
}

BOOL CPrintSetDlg::OnInitDialog()
{
    SetDlgItemText(IDC_DEVICE, m_device);
    CheckDlgButton(IDC_PRINT_GREY, m_mode->dmColor == DMCOLOR_MONOCHROME);
    CheckRadioButton(IDC_PRINT_PORTRAIT, IDC_PRINT_LANDSCAPE,
                     m_mode->dmOrientation == DMORIENT_LANDSCAPE ? IDC_PRINT_LANDSCAPE : IDC_PRINT_PORTRAIT);
    CheckDlgButton(IDC_PAGE_SETUP, 0);
    return TRUE;
}

// Moves the choices into the caller's objects. The color choice is stored twice, in the DEVMODE
// for the printer and in state for the drawing, and the two must agree.
void CPrintSetDlg::OnOK()
{
    m_mode->dmOrientation = IsDlgButtonChecked(IDC_PRINT_PORTRAIT) ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
    const bool grey = IsDlgButtonChecked(IDC_PRINT_GREY) != 0;
    m_mode->dmColor = grey ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
    m_state->colour = !grey;
    m_mode->dmYResolution = m_mode->dmPrintQuality;
    m_state->open_page_setup = IsDlgButtonChecked(IDC_PAGE_SETUP) != 0;
    EndDialog(IDOK);
}

// Lets the system dialog pick a printer, starting from the saved mode if one can be read.
// Cancelling it returns to this dialog with nothing changed.
void CPrintSetDlg::OnChoosePrinter()
{
    print_settings saved;
    const bool have = read_print_settings(plot_app().printer_settings_path, saved);
    const PRINTDLG_RESULT r = PrintDlg(GetSafeHwnd(), have ? &saved.mode : nullptr);
    if (!r.ok) return;
    print_settings chosen;
    chosen.mode = r.mode;
    chosen.device = r.device;
    chosen.driver = "winspool";
    chosen.port = "plotwell:";
    // Copies one character less than the field holds, so a longer name is cut in the DEVMODE while
    // chosen.device keeps it whole.
    std::strncpy(chosen.mode.dmDeviceName, chosen.device.c_str(), sizeof chosen.mode.dmDeviceName - 1);
    // the new printer serves this print even when it cannot be saved for the next
    const std::string error = save_print_settings(plot_app().printer_settings_path, chosen);
    if (!error.empty()) plot_app().show_message(error);
    // Hands the printer to setup_printer_dc, which takes it from state instead of reading the
    // settings file again.
    m_state->chosen = chosen;
    m_state->chosen_now = true;
    // OnOK stores the choices but ends with IDOK, so the second EndDialog must follow it: 9876
    // tells setup_printer_dc to start over with the new printer.
    OnOK();
    EndDialog(9876);
}

CPrintDlgBox::CPrintDlgBox(CWnd* parent, print_job_state& state) : CDialog(print_box, parent), m_state(state) {}

// Only raises the flag that print_chart reads after drawing. The box is created modeless, so it is
// closed with DestroyWindow and not EndDialog.
void CPrintDlgBox::OnCancel()
{
    m_state.abort = true;
    DestroyWindow();
}

CFreqDistDlg::CFreqDistDlg(CWnd* parent, const std::string& left, const std::string& right)
    : CDialog(freq_dist, parent), m_left(left), m_right(right)
{
}

BOOL CFreqDistDlg::OnInitDialog()
{
    ProgressSetPos(IDC_PROGRESS, 0);
    SetDlgItemText(IDC_PROGRESS_LEFT, m_left);
    SetDlgItemText(IDC_PROGRESS_RIGHT, m_right);
    return TRUE;
}

// Replaces both texts and the bar position in one call; percent is passed on as given.
void CFreqDistDlg::Progress(const std::string& left, const std::string& right, int percent)
{
    SetDlgItemText(IDC_PROGRESS_LEFT, left);
    SetDlgItemText(IDC_PROGRESS_RIGHT, right);
    ProgressSetPos(IDC_PROGRESS, percent);
}

// Left empty on purpose to replace the default, which would end the dialog: Escape does not close
// the window while the work runs.
void CFreqDistDlg::OnCancel() {}

} // namespace plotwell
