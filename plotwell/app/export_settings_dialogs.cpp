// Export settings and colour chooser dialogs.
#include "plotwell/app/export_settings_dialogs.h"

#include "plotwell/app/picture_export.h"
#include "plotwell/app/plot_app.h"
#include "plotwell/app/plot_frame.h"
#include "plotwell/app/window_app.h"
#include "platform/win/WinPrint.h"
#include "plotwell/core/shared_routines.h"
#include "platform/rtl/CheckedNumbers.h"
#include "platform/rtl/TypedNumbers.h"

#include <climits>
#include <optional>
#include <cstdlib>

namespace plotwell {

namespace {
// Portrait and Landscape must keep neighbouring numbers: OnInitDialog passes them to
// CheckRadioButton as the first and last of a range. Square and Free lie outside that range.
enum : int { IDC_PORTRAIT = 1021, IDC_LANDSCAPE = 1022, IDC_GREY = 1023, IDC_SQUARE = 1029, IDC_RESOLUTION = 1031,
             IDC_TRANSPARENT = 1039, IDC_PIXELS_X = 1040, IDC_PIXELS_Y = 1041, IDC_FREE = 1051, IDC_BITS8 = 1052,
             IDC_BITS16 = 1053, IDC_BITS24 = 1054 };

const DLGTEMPLATE orient_meta = {
    "ORIENTMETA", "Settings outputfile", 260, 180,
    {
        {0, DlgKind::Group, "Orientation", 7, 7, 100, 75},
        {IDC_PORTRAIT, DlgKind::Radio, "Portrait", 14, 20, 80, 12},
        {IDC_LANDSCAPE, DlgKind::Radio, "Landscape", 14, 34, 80, 12},
        {IDC_SQUARE, DlgKind::Radio, "Square", 14, 48, 80, 12},
        {IDC_FREE, DlgKind::Radio, "Free", 14, 62, 80, 12},
        {0, DlgKind::Group, "Color", 115, 7, 138, 90},
        {IDC_GREY, DlgKind::CheckBox, "Grey scale", 122, 20, 120, 12},
        {IDC_BITS8, DlgKind::Radio, "8 Bit colors", 122, 34, 120, 12},
        {IDC_BITS16, DlgKind::Radio, "16 Bit colors", 122, 48, 120, 12},
        {IDC_BITS24, DlgKind::Radio, "24 Bit colors", 122, 62, 120, 12},
        {IDC_TRANSPARENT, DlgKind::CheckBox, "Transparent background", 122, 76, 125, 12},
        {0, DlgKind::Group, "Size", 7, 100, 246, 50},
        {0, DlgKind::Static, "Resolution (dots/inch)", 14, 113, 90, 10},
        {IDC_RESOLUTION, DlgKind::Edit, "", 14, 126, 60, 14},
        {0, DlgKind::Static, "Pixels X", 110, 113, 60, 10},
        {IDC_PIXELS_X, DlgKind::Edit, "", 110, 126, 60, 14},
        {0, DlgKind::Static, "Pixels Y", 180, 113, 60, 10},
        {IDC_PIXELS_Y, DlgKind::Edit, "", 180, 126, 60, 14},
        {IDOK, DlgKind::DefButton, "OK", 140, 158, 50, 14},
        {IDCANCEL, DlgKind::Button, "Cancel", 200, 158, 50, 14},
    }};

// The template holds only the buttons. OnPaint draws the 256 colours, and index_at turns a click
// back into a colour number.
const DLGTEMPLATE color_box = {"GET_COLOR_BOX", "Choose a Color", 210, 260,
                               {{IDOK, DlgKind::DefButton, "OK", 40, 240, 50, 14},
                                {IDCANCEL, DlgKind::Button, "Cancel", 110, 240, 50, 14}}};

// A whole number of a field read whole as a typed number, from 0 to 100000 (an empty field is
// 0: its value follows from the others); false with the message that names the text and why.
bool field_number(const std::string& text, const char* name, long& value, std::string& refusal)
{
    // Set before anything can fail, so the caller holds 0 after an empty or a refused field.
    value = 0;
    const std::string trimmed = Trim(text);
    if (trimmed.empty()) return true;
    double read = 0;
    String why;
    // A text that reads as a number can still be refused: "2.5" fails the whole-number test and
    // "200000" the range test. Both come before the cast, so the value fits a long.
    if (ReadTypedNumber(trimmed, read, &why) == NumberRead::Ok) {
        if (read != std::trunc(read)) why = "the field takes whole numbers only";
        else if (read < 0 || read > 100000) why = "it lies outside the field's range, 0 to 100000";
        else {
            value = static_cast<long>(read);
            return true;
        }
    }
    // Reached by each kind of refusal, with the reason in why. On success refusal is left as it
    // was.
    refusal = std::string(name) + ": " + TypedNumberRefusal(trimmed, why);
    return false;
}
} // namespace

// One number shared by the whole process and handed out by reference, so the colour box's OK can
// write through it. It starts at 1.
int& current_colour_number()
{
    static int n = 1;
    return n;
}

void complete_pixel_size(long& width, long& height)
{
    // A 0 means that side was not given. Two given sides are kept, whatever their proportion.
    if (width != 0 && height != 0) return;
    // Multiplying before dividing keeps the whole-number result close: a width of 1000 gives a
    // height of 666, and a height of 600 gives a width of 900.
    if (width != 0) height = width * 2 / 3;
    else if (height != 0) width = height * 3 / 2;
    else {
        // With neither side given the picture is 4:3, not the 3:2 used when one side is known.
        width = 1600;
        height = 1200;
    }
}

// The three fixed shapes share a handler that works the pixels out anew. Free only switches the
// fields, so the last pixels worked out stay as a starting point for typing.
BEGIN_MESSAGE_MAP(COrientMetaDlg, CDialog)
    ON_BN_CLICKED(IDC_PORTRAIT, OnOrientation)
    ON_BN_CLICKED(IDC_LANDSCAPE, OnOrientation)
    ON_BN_CLICKED(IDC_SQUARE, OnOrientation)
    ON_BN_CLICKED(IDC_FREE, OnFree)
    ON_EN_CHANGE(IDC_RESOLUTION, OnResolution)
END_MESSAGE_MAP()

COrientMetaDlg::COrientMetaDlg(CWnd* parent) : CDialog(orient_meta, parent) {}

// The pointers are kept, not the values, so they must stay valid until DoModal returns. The
// handlers test them for null before use. Of the values behind them, only orientation and depth
// are read to set up the dialog.
INT_PTR COrientMetaDlg::AskSettings(int* orientation, int* resolution, int* transparent, int* depth, long* width, long* height,
                                    int file_type)
{
    m_orientation = orientation;
    m_resolution = resolution;
    m_transparent = transparent;
    m_depth = depth;
    m_width = width;
    m_height = height;
    m_type = file_type;
    // Runs after the members are set, because OnInitDialog reads the type, orientation and depth
    // from them.
    return DoModal();
}

void COrientMetaDlg::FillPixels()
{
    if (IsDlgButtonChecked(IDC_FREE)) return; // (the pixels are the person's own)
    long r = 0;
    std::string refusal;
    if (!field_number(GetDlgItemText(IDC_RESOLUTION), "Resolution", r, refusal)) {
        // no pixels follow from a resolution that is refused (said at OK): none are shown ("1,200"
        // showed those of the "1" typed before its comma)
        SetDlgItemText(IDC_PIXELS_X, "");
        SetDlgItemText(IDC_PIXELS_Y, "");
        return;
    }
    // Width and height in inches, portrait unless another shape is checked. At 300 dots per inch
    // portrait gives 1875 by 2895 pixels, landscape 2895 by 1875 and square 1875 by 1875.
    // Fractions of a pixel are cut off. The highest resolution accepted, 100000, gives at most
    // 965000, which fits an int.
    double a = 6.25, b = 9.65;
    if (IsDlgButtonChecked(IDC_LANDSCAPE)) a = 9.65, b = 6.25;
    else if (IsDlgButtonChecked(IDC_SQUARE)) b = 6.25;
    SetDlgItemText(IDC_PIXELS_X, format_text("%d", static_cast<int>(r * a)));
    SetDlgItemText(IDC_PIXELS_Y, format_text("%d", static_cast<int>(r * b)));
}

BOOL COrientMetaDlg::OnInitDialog()
{
    EnableWindow(TRUE);
    // Only an orientation of 1 starts as Portrait; a null pointer or another value starts as
    // Landscape. This must precede FillPixels, which reads the shape from these buttons.
    CheckRadioButton(IDC_PORTRAIT, IDC_LANDSCAPE, m_orientation && *m_orientation == 1 ? IDC_PORTRAIT : IDC_LANDSCAPE);
    // The starting depth for the types whose case below does not check another one.
    CheckDlgButton(IDC_BITS8, 1);
    SetDlgItemText(IDC_RESOLUTION, m_type == TYPE_EMF ? "600" : "300");
    GetDlgItem(IDC_PIXELS_X)->EnableWindow(FALSE);
    GetDlgItem(IDC_PIXELS_Y)->EnableWindow(FALSE);
    FillPixels();
    auto enable = [&](int id, bool on) { GetDlgItem(id)->EnableWindow(on); };
    switch (m_type) {
    case TYPE_BMP: case TYPE_PCX: case TYPE_TIFF: case TYPE_PSD:
        enable(IDC_BITS8, true), enable(IDC_BITS16, true), enable(IDC_BITS24, true);
        CheckDlgButton(IDC_TRANSPARENT, 0), enable(IDC_TRANSPARENT, false);
        break;
    // JPEG is fixed at 24 bits: the depth buttons are set and then disabled, so OnOK reads 24.
    case TYPE_JPEG:
        CheckDlgButton(IDC_BITS8, 0), CheckDlgButton(IDC_BITS16, 0), CheckDlgButton(IDC_BITS24, 1);
        enable(IDC_BITS8, false), enable(IDC_BITS16, false), enable(IDC_BITS24, false);
        CheckDlgButton(IDC_TRANSPARENT, 0), enable(IDC_TRANSPARENT, false);
        break;
    case TYPE_PNG:
    case TYPE_TGA:
        enable(IDC_BITS8, true), enable(IDC_BITS16, false), enable(IDC_BITS24, true);
        if (m_type == TYPE_PNG) CheckDlgButton(IDC_TRANSPARENT, 0), enable(IDC_TRANSPARENT, true);
        break;
    // The metafile's depth is shown but cannot be changed here: the buttons mirror the caller's
    // value, or 24 without one, and OnOK does not write it back.
    case TYPE_EMF: {
        const int d = m_depth ? *m_depth : 24;
        CheckDlgButton(IDC_BITS8, d == 8), CheckDlgButton(IDC_BITS16, d == 16), CheckDlgButton(IDC_BITS24, d == 24);
        enable(IDC_BITS8, false), enable(IDC_BITS16, false), enable(IDC_BITS24, false);
        CheckDlgButton(IDC_TRANSPARENT, 1), enable(IDC_TRANSPARENT, true);
        break;
    }
    default: break;
    }
    return TRUE;
}

// OnFree also serves the fixed shapes, since it goes by the state of the Free button. Leaving Free
// replaces typed pixels with those of the resolution.
void COrientMetaDlg::OnOrientation() { FillPixels(); OnFree(); }

void COrientMetaDlg::OnFree()
{
    const bool free = IsDlgButtonChecked(IDC_FREE) != 0;
    GetDlgItem(IDC_RESOLUTION)->EnableWindow(!free);
    GetDlgItem(IDC_PIXELS_X)->EnableWindow(free);
    GetDlgItem(IDC_PIXELS_Y)->EnableWindow(free);
}

// Runs while the number is being typed: on the way to 150 in portrait the pixels go from 6 by 9
// through 93 by 144 to 937 by 1447.
void COrientMetaDlg::OnResolution()
{
    FillPixels();
}

void COrientMetaDlg::OnOK()
{
    if (m_orientation)
        *m_orientation = IsDlgButtonChecked(IDC_PORTRAIT) ? 1 : IsDlgButtonChecked(IDC_LANDSCAPE) ? 2 : IsDlgButtonChecked(IDC_SQUARE) ? 3 : 4;
    // a field that holds no whole number is said and the dialog stays (only its leading number
    // was taken: "1,200" dpi was 1, and the picture had no room for its graph)
    long resolution = 0, w = 0, h = 0;
    std::string refusal;
    // The tests stop at the first refused field, so the message names just that one, and the
    // sizes, depth and colour choices are not yet written.
    if (!field_number(GetDlgItemText(IDC_RESOLUTION), "Resolution", resolution, refusal) ||
        !field_number(GetDlgItemText(IDC_PIXELS_X), "Pixels X", w, refusal) ||
        !field_number(GetDlgItemText(IDC_PIXELS_Y), "Pixels Y", h, refusal)) {
        MessageBox(refusal.c_str(), "Export", MB_OK | MB_ICONWARNING);
        return;
    }
    if (m_resolution) *m_resolution = static_cast<int>(resolution);
    // Pixels X of 900 with an empty Pixels Y becomes 900 by 600. An empty resolution shows 0 by 0
    // pixels for a fixed shape, which becomes 1600 by 1200 here.
    complete_pixel_size(w, h);
    if (m_width) *m_width = w;
    if (m_height) *m_height = h;
    // Kept in the dialog object, not written through a pointer; ask_settings reads it after OK.
    colour_export = !IsDlgButtonChecked(IDC_GREY);
    if (m_transparent) *m_transparent = IsDlgButtonChecked(IDC_TRANSPARENT) ? 1 : 0;
    if (m_type != TYPE_EMF && m_depth)
        *m_depth = IsDlgButtonChecked(IDC_BITS8) ? 8 : IsDlgButtonChecked(IDC_BITS16) ? 16 : 24;
    EndDialog(IDOK);
}

// ---------------------------------------------------------------- colour box

CColorBoxDlg::CColorBoxDlg(CWnd* parent, int mode) : CDialog(color_box, parent), m_mode(mode) {}

// The inverse of cell_rect: cells repeat every 18 pixels from (10, 40), sixteen to a row. A click
// at (50, 80) gives row 2, column 2, so colour 34. The gap after a cell counts as part of it.
int CColorBoxDlg::index_at(int x, int y)
{
    int i = (y - 40) / 18 * 16 + (x - 10) / 18;
    // Keeps clicks outside the grid within the 256 colours of the table.
    if (i > 255) i = 255;
    if (i <= 0) i = 0;
    return i;
}

BOOL CColorBoxDlg::OnInitDialog()
{
    // Mode 1 prints the palette and picks no colour, so only the other mode starts from the
    // current number.
    if (m_mode == 1) {
        SetDlgItemText(IDOK, "Print");
    } else {
        m_old = m_new = current_colour_number();
        SetDlgItemText(IDOK, "OK");
    }
    return TRUE;
}

// Each cell is 15 pixels square with a gap of 3 to the next. Index 34 gives left 46, top 76, right
// 61, bottom 91. A change here needs the same change in index_at.
RECT CColorBoxDlg::cell_rect(int index)
{
    const int column = index % 16, row = index / 16;
    return RECT{18 * column + 10, 18 * row + 40, 18 * column + 25, 18 * row + 55};
}

void CColorBoxDlg::OnPaint()
{
    CPaintDC dc(this);
    if (!dc.GetSafeHdc()) return;
    const auto& table = plot_app().layer.colours();
    for (int i = 0; i < 256; ++i) {
        const auto& c = table[static_cast<std::size_t>(i)];
        RECT r = cell_rect(i);
        // The frame is filled first and the cell painted over its middle, leaving a border of 2
        // pixels. That fits in the gap of 3, so neighbouring cells are not touched.
        if (m_mode == 0 && i == m_new) {
            RECT frame = r;
            InflateRect(&frame, 2, 2);
            HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
            FillRect(dc, &frame, black);
            DeleteObject(black);
        }
        // The mask keeps the low eight bits of each colour part, the range RGB takes.
        HBRUSH brush = CreateSolidBrush(RGB(c[0] & 255, c[1] & 255, c[2] & 255));
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    }
}

void CColorBoxDlg::OnLButtonUp(UINT, CPoint point)
{
    if (m_mode == 1) return;
    // The choice stays in the dialog until OK, so Cancel leaves the current colour number alone.
    // The repaint moves the frame.
    m_new = index_at(point.x, point.y);
    m_old = m_new;
    Invalidate();
}

void CColorBoxDlg::OnOK()
{
    if (m_mode == 0) {
        current_colour_number() = m_new;
        EndDialog(IDOK);
        return;
    }
    // The box closes afterwards even if the print dialog was cancelled or the printer refused as
    // monochrome.
    print_palette();
    EndDialog(IDOK);
}

void CColorBoxDlg::print_palette()
{
    const PRINTDLG_RESULT chosen = PrintDlg(GetSafeHwnd(), nullptr);
    if (!chosen.ok) return;
    if (chosen.mode.dmColor == DMCOLOR_MONOCHROME) {
        MessageBox("Not usefull to print palette to a monochrome printer", "Message", MB_OK | MB_ICONWARNING);
        return;
    }
    // From here on each path must reach DeletePrinterDC at the end, including the one where
    // StartDoc fails.
    HDC dc = CreatePrinterDC(chosen.device, &chosen.mode);
    if (!dc) return;
    const int width = GetPrinterDeviceCaps(dc, HORZRES), height = GetPrinterDeviceCaps(dc, VERTRES);
    // margins of a tenth of the printable area, sixteen cells of 4/80 of it in each direction
    const int left = width / 10, top = height / 10;
    // With a width of 4800 the left margin is 480 and a cell 240; sixteen cells end at 4320,
    // leaving 480 on the right.
    const int cell_w = width * 4 / 80, cell_h = height * 4 / 80;
    DOCINFO info;
    info.lpszDocName = "Printing color palette...";
    if (StartDoc(dc, &info) > 0) {
        StartPage(dc);
        const auto& table = plot_app().layer.colours();
        LOGFONT lf;
        // A negative height asks for the size of the characters themselves, without the font's
        // internal leading; 8 units is the smallest used.
        lf.lfHeight = -std::max(cell_h / 3, 8);
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Arial");
        HFONT font = CreateFontIndirect(&lf);
        HGDIOBJ old_font = SelectObject(dc, font);
        SetTextColor(dc, RGB(table[1][0] & 255, table[1][1] & 255, table[1][2] & 255));
        SetBkMode(dc, TRANSPARENT);
        SetTextAlign(dc, TA_CENTER | TA_BASELINE);
        for (int column = 0; column < 16; ++column) {
            // Columns are labelled from 1 and rows by their first index, so a colour's number is
            // the row label plus the column label less 1: row 32, column 3 is colour 34.
            const std::string number = std::to_string(column + 1);
            TextOut(dc, left + column * cell_w + cell_w / 2, top * 9 / 10, number.c_str(), static_cast<int>(number.size()));
        }
        SetTextAlign(dc, TA_RIGHT | TA_BASELINE);
        for (int row = 0; row < 16; ++row) {
            const std::string number = std::to_string(row * 16);
            TextOut(dc, left * 9 / 10, top + row * cell_h + cell_h * 2 / 3, number.c_str(), static_cast<int>(number.size()));
        }
        for (int i = 0; i < 256; ++i) {
            const auto& c = table[static_cast<std::size_t>(i)];
            // Neighbouring cells share their edges. FillRect leaves out the right and bottom edge,
            // so they meet without gap or overlap.
            const RECT r{left + i % 16 * cell_w, top + i / 16 * cell_h, left + (i % 16 + 1) * cell_w, top + (i / 16 + 1) * cell_h};
            HBRUSH brush = CreateSolidBrush(RGB(c[0] & 255, c[1] & 255, c[2] & 255));
            FillRect(dc, &r, brush);
            DeleteObject(brush);
        }
        // The font must be out of the device context before it is deleted.
        SelectObject(dc, old_font);
        DeleteObject(font);
        EndPage(dc);
        EndDoc(dc);
    }
    DeletePrinterDC(dc);
}

namespace {
// An export's questions asked with the file dialog and the settings dialog over the window.
class export_dialogs : public export_questions {
public:
    explicit export_dialogs(CWnd* window) : window_(window) {}
    HWND window() const override { return window_ ? window_->GetSafeHwnd() : nullptr; }
    bool ask_file(bool gif_offered, std::string& file_name) override
    {
        std::string filter = "Enhanced Metafiles (*.EMF)|*.EMF|PNG Files (*.PNG)|*.PNG|Windows BMP Files (*.BMP)|*.BMP|"
                             "JPEG Files (*.JPG)|*.JPG|";
        // The filter is pairs of label and pattern, closed by a double bar. GIF has to be added
        // before the last part, which carries that end.
        if (gif_offered) filter += "GIF Files (*.GIF)|*.GIF|";
        filter += "ZSoft PCX Files (*.PCX)|*.PCX|Adobe Photoshop Files (*.PSD)|*.PSD|Targa TGA Files (*.TGA)|*.TGA|"
                  "TIFF Files (*.TIF)|*.TIF|All files (*.*)|*.*||";
        CFileDialog dialog(FALSE, "*.Emf", "*.Emf", filter.c_str(), window_, "Save current image to this file");
        if (dialog.DoModal() != IDOK) return false;
        file_name = dialog.GetPathName();
        return true;
    }
    bool ask_settings(int type, long& width, long& height, int& resolution, int& transparent, int& depth,
                      bool& colour) override
    {
        // Set before the dialog opens, because a metafile export shows this depth and keeps it.
        depth = 24;
        // A page scale other than 1 opens the dialog on Landscape. The chosen orientation is not
        // passed on; it acts through the pixel sizes.
        int orientation = plot_app().settings->page_scale_y != 1.0f ? 2 : 1;
        resolution = 300;
        COrientMetaDlg dialog(window_);
        if (dialog.AskSettings(&orientation, &resolution, &transparent, &depth, &width, &height, type) != IDOK)
            return false;
        colour = dialog.colour_export;
        return true;
    }
    // (the hourglass until the export ends, however it ends)
    void drawing_starts() override { busy_.emplace(plot_app()); }

private:
    // Not owned, and may be null: window() then gives a null handle.
    CWnd* window_;
    // Empty until drawing starts, then held until this object is destroyed.
    std::optional<busy_cursor> busy_;
};
} // namespace

void export_chart(CWnd* window, int main_window)
{
    // A local object, so the hourglass ends when this function returns or is left by an exception.
    export_dialogs questions(window);
    write_chart_picture(&questions, main_window);
}

void CPlotFrame::OnOutputFile() { export_chart(this, 1); }

} // namespace plotwell
