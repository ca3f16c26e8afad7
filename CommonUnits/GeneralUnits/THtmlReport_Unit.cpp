/*
 * Collects an HTML page as a list of lines in memory: the constructor adds the head and the
 * opening body tag, the Add methods append to it, and Save closes the page and writes it in one
 * go. Show hands the written file to the desktop, so it needs an earlier Save. Titles, text lines
 * and grid cells pass through HtmlEscape on their way into the list, while the markup pieces are
 * added as they are.
 */
#include "CommonUnits/GeneralUnits/THtmlReport_Unit.h"

#include "CommonUnits/GeneralUnits/DxUtil.h"

#include "platform/framework/Dialogs.h"
#include "platform/framework/Grids.h"
#include "platform/rtl/FileUtils.h"
#include "platform/win/WinShell.h"

namespace {

// The pieces of the page's markup; blanks are part of them.
const char* const T1 = "<P class=\"FontTitle1\">";
const char* const T2 = "</P>";
const char* const NB = "&nbsp;";
const char* const BR = "<BR>";
const char* const TB = "<TABLE WIDTH=";
const char* const BO = " BORDER=";
const char* const CS = " CELLSPACING=0>";
const char* const RS = "<TR>";
const char* const RH = "<TR CLASS=\"TableHeaderRow\">";
const char* const RE = "</TR>";
const char* const HR5 = "<TD COLSPAN=\"1\"><HR SIZE=\"5\" NOSHADE></TD>";
const char* const HR1 = "<TD COLSPAN=\"1\"><HR SIZE=\"1\" NOSHADE></TD>";
const char* const TH = "<TH WIDTH=";
const char* const THE = "</TH>";
const char* const THN = "&nbsp</TH>";
const char* const AL = " Align=\"Left\" VAlign=\"Top\"";
const char* const AR = " Align=\"Right\" VAlign=\"Top\"";
const char* const TD = "<TD WIDTH=";
const char* const TDE = "</TD>";
const char* const TDN = "&nbsp</TD>";
const char* const CF = " CLASS=\"TableFirstCell\" Align=\"Left\" VAlign=\"Top\"";
// ten blanks after the class name, so that CF and CT end in the same column
const char* const CT = " CLASS=\"Table\"          Align=\"Right\" VAlign=\"Top\"";
const char* const GT = ">";
const char* const TE = "</TABLE>";

// The style lines pad the class names to one column; "font-size:  8pt" has two blanks.
const char* const kHeadAfterTitle[] = {
    "<META http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">",
    "<STYLE type=\"text/css\">",
    "<!--",
    ".FontStandard   {font-family: \"Courier New\", Courier, mono; font-size:  8pt}",
    ".FontTitle1     {font-family: Arial, Helvetica, sans-serif; font-size: 14pt}",
    ".FontTitle2     {font-family: Arial, Helvetica, sans-serif; font-size: 12pt}",
    ".FontTitle3     {font-family: Arial, Helvetica, sans-serif; font-size: 10pt}",
    (".TableHeaderRow {font-family: Arial, Helvetica, sans-serif; font-size: 10pt; font-weight: bold; background-color: "
     "#B2B7CA}"), // one line, written in two
    ".TableFirstCell {font-family: Arial, Helvetica, sans-serif; font-size: 10pt; background-color: #F0F0F0}",
    ".Table          {font-family: Arial, Helvetica, sans-serif; font-size: 10pt}",
    "-->",
    "</STYLE>",
    "</HEAD>",
    "<BODY CLASS=\"FontStandard\" bgcolor=\"#FFFFFF\" text=\"#000000\">",
};

// Gives grid indexes, left to right: widths 60, 0 and 80 yield 0 and 2. Header, rules and data
// rows all use this one list, which keeps their cells aligned.
std::vector<int> VisibleColumns(const TStringGrid& grid)
{
    std::vector<int> columns;
    for (int c = 0; c < grid.ColCount(); ++c)
        if (grid.ColWidths(c) > 0)
            columns.push_back(c);
    return columns;
}

} // namespace

// Handles each input byte once, so the ampersands it writes are not escaped again. A second pass
// over the result would escape them, so call it once per text.
String HtmlEscape(const String& text)
{
    String out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Plain char may be signed; 0x80 would then compare as -128 and miss the range tested
        // below.
        const auto byte = static_cast<unsigned char>(ch);
        switch (ch) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default:
            if (byte >= 0x80 && byte <= 0x9F) {
                // characters of the code page that ISO 8859-1 has not: by their Unicode number
                const WideString wide = StringToWide(String(1, ch));
                // On code page 1252 the euro sign, byte 0x80, is written as number 8364. A byte
                // that converts to nothing becomes 63, the question mark.
                out += "&#" + IntToStr(wide.empty() ? int('?') : int(wide[0])) + ";";
            } else {
                out += ch;
            }
        }
    }
    return out;
}

// The report name becomes the file name with only the extension added, so it must be valid as one;
// two reports of the same name share one file.
THtmlReport::THtmlReport(const String& reportName, const String& pageTitle)
    : folder_(GetPrivateTempDir()), fileName_(reportName + ".htm")
{
    lines_.Add("<HTML>");
    lines_.Add("<HEAD>");
    lines_.Add("<TITLE>" + HtmlEscape(pageTitle) + "</TITLE>");
    for (const char* line : kHeadAfterTitle)
        lines_.Add(line);
}

THtmlReport::~THtmlReport() = default;

void THtmlReport::AddTitle(const String& text)
{
    lines_.Add(T1 + HtmlEscape(text) + T2);
}

void THtmlReport::AddLine(const String& text)
{
    String line;
    // Escaping comes before the blanks are replaced: the entities contain no blanks and pass
    // through whole, while the reverse order would escape the ampersand of each non-breaking
    // space.
    for (const char ch : HtmlEscape(text))
        line += ch == ' ' ? String(NB) : String(1, ch);
    lines_.Add(line + BR);
}

void THtmlReport::AddGridTable(const TStringGrid& grid, bool withHeaderRow, bool separateLastRow, int borderWidth)
{
    const std::vector<int> columns = VisibleColumns(grid);
    int width = 0;
    for (int c : columns)
        width += grid.ColWidths(c);
    // Each rule cell spans a single column, so a rule across the whole table takes one cell per
    // visible column.
    auto ruleRow = [&](const char* rule) {
        String line = RS;
        for (size_t i = 0; i < columns.size(); ++i)
            line += rule;
        lines_.Add(line + RE);
    };

    lines_.Add(TB + IntToStr(width) + BO + IntToStr(borderWidth) + CS);
    ruleRow(HR5);
    int firstDataRow = 0;
    if (withHeaderRow) {
        String line = RH;
        for (int c : columns) {
            const String text = grid.Cells(c, 0);
            // The index c is the grid's own, so the left-aligned style belongs to grid column 0,
            // and other columns are right-aligned.
            line += TH + IntToStr(grid.ColWidths(c)) + (c == 0 ? AL : AR) + GT;
            line += text.empty() ? String(THN) : HtmlEscape(text) + THE;
        }
        lines_.Add(line + RE);
        ruleRow(HR1);
        firstDataRow = 1;
    }
    // In a grid of 4 rows with both options on, row 0 is the header, rows 1 and 2 follow, and a
    // thin rule precedes row 3. With the header row alone, the loop does not run.
    const int lastRow = grid.RowCount() - 1;
    for (int row = firstDataRow; row <= lastRow; ++row) {
        if (separateLastRow && row == lastRow)
            ruleRow(HR1);
        String line = RS;
        for (int c : columns) {
            const String text = grid.Cells(c, row);
            line += TD + IntToStr(grid.ColWidths(c)) + (c == 0 ? CF : CT) + GT;
            line += text.empty() ? String(TDN) : HtmlEscape(text) + TDE;
        }
        lines_.Add(line + RE);
    }
    ruleRow(HR5);
    lines_.Add(TE);
}

// The closing tags go into the list itself, so call this once, after the last Add call.
void THtmlReport::Save()
{
    lines_.Add("</BODY>");
    lines_.Add("</HTML>");
    String page;
    for (int i = 0; i < lines_.Count(); ++i)
        page += lines_[i] + "\r\n";
    // put in place only when whole: a full disk leaves the page of an earlier report or none
    try {
        WriteStringToFile(FilePath(), page);
    } catch (const EInOutError& e) {
        // Callers need to handle only the one exception type that the header names.
        throw EFCreateError(e.Message()); // names the file and the reason
    }
}

void THtmlReport::Show()
{
    if (!ExecuteFileInItsFolder(fileName_, "", folder_)) {
        // The opener's own last failure is asked for only when this gives no reason; with neither,
        // the message leaves the reason line out.
        String why = WhyNothingOpens(FilePath());
        if (why.empty())
            why = LastOpenerFailure(); // the opener failed at once
        // the page stays where it was written, for the person to open it another way
        MessageDlg("Could not start " + fileName_ + (why.empty() ? String() : "\r" + why) +
                       "\rThe page was written to the folder \"" + ExcludeTrailingPathDelimiter(folder_) + "\".",
                   mtError, {mbOK}, 0);
    }
}
