/*
 * Lets the user pick a colour in a drop-down that hosts one of four selectors: a list, theme
 * colour boxes, a hexagon cube or a spectrum picture. The picker creates the selector of its style
 * when first needed, puts its own colour or index in, and shows it in the drop-down form. A pick
 * sets the selector's state, raises its select event and so reaches the picker, which stores
 * colour and index, raises its own OnSelect and closes. The selectors live on the form, so the
 * form must exist before they are made, and their pointers are cleared when it goes.
 */
#include "components/dropdown/PlusColorPickerDropDown.h"

#include "platform/framework/Forms.h"
#include "platform/win/WinGdi.h"
#include "platform/win/WinWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Red sits in the low byte: RGBColor(255, 128, 0) gives 0x0080FF.
constexpr TColor RGBColor(int r, int g, int b) { return TColor(r | (g << 8) | (b << 16)); }

// These three undo RGBColor. They only cut out bytes, so a system colour constant has to go
// through ColorToRGB first, as ColorValueTextOf does.
int PickerRedOf(TColor c) { return int(c & 0xFF); }
int PickerGreenOf(TColor c) { return int((c >> 8) & 0xFF); }
int PickerBlueOf(TColor c) { return int((c >> 16) & 0xFF); }

// The cube's colours row by row ($BBGGRR).
const TColor kCubeColors[127] = {
    0x663300, 0x996633, 0xCC6633, 0x993300, 0x990000, 0xCC0000, 0x660000,
    0x666600, 0x996600, 0xCC9900, 0xCC6600, 0xCC3300, 0xFF0000, 0xFF3333, 0x993333,
    0x808000, 0x999900, 0xCCCC33, 0xFFCC00, 0xFF9900, 0xFF6600, 0xFF6633, 0xCC3333, 0x996666,
    0x669933, 0x99CC00, 0xCCFF00, 0xFFFF00, 0xFFCC33, 0xFF9933, 0xFF9966, 0xFF6666, 0xFF0066, 0xCC0066,
    0x339933, 0x66CC00, 0x99FF00, 0xCCFF66, 0xFFFF66, 0xFFCC66, 0xFFCC99, 0xFF9999, 0xFF6699, 0xFF3399, 0xFF0099,
    0x006600, 0x00CC00, 0x00FF00, 0x99FF66, 0xCCFF99, 0xFFFFCC, 0xFFECCC, 0xFFCCCC, 0xFF99CC, 0xFF66CC, 0xFF00CC,
    0xCC0099,
    0x003300, 0x008000, 0x33CC33, 0x66FF66, 0x99FF99, 0xCCFFCC, 0xFFFFFF, 0xFFCCFF, 0xFF99FF, 0xFF66FF, 0xFF00FF,
    0xCC00CC, 0x660066,
    0x006633, 0x009900, 0x33FF66, 0x66FF99, 0x99FFCC, 0xCCFFFF, 0xCCCCFF, 0xCC99FF, 0xCC66FF, 0xCC33FF, 0x9900CC,
    0x800080,
    0x003333, 0x009966, 0x33FF99, 0x66FFCC, 0x99FFFF, 0x99CCFF, 0x9999FF, 0x9966FF, 0x9933FF, 0x9933CC, 0x990099,
    0x336666, 0x00CC99, 0x33FFCC, 0x66FFFF, 0x66CCFF, 0x6699FF, 0x807CFF, 0x6600FF, 0x9300D6, 0x663399,
    0x008080, 0x00CCCC, 0x00FFFF, 0x00CCFF, 0x3399FF, 0x0066FF, 0x5050FF, 0x6600CC, 0x330066,
    0x336699, 0x0099CC, 0x0099FF, 0x0066CC, 0x0033FF, 0x0000FF, 0x0000CC, 0x330099,
    0x003366, 0x006699, 0x0033CC, 0x003399, 0x000099, 0x000080, 0x2100A5,
};

// The theme colours, six rows of ten (red, green, blue).
const unsigned char kThemeColors[60][3] = {
    {255, 255, 255}, {0, 0, 0}, {238, 236, 225}, {31, 73, 125}, {79, 129, 189},
    {192, 80, 77}, {155, 187, 89}, {128, 100, 162}, {75, 172, 198}, {247, 150, 70},
    {242, 242, 242}, {127, 127, 127}, {221, 217, 195}, {194, 206, 218}, {219, 229, 241},
    {242, 220, 219}, {235, 241, 221}, {229, 224, 236}, {219, 238, 243}, {253, 234, 218},
    {216, 216, 216}, {89, 89, 89}, {196, 189, 151}, {141, 179, 226}, {184, 204, 228},
    {229, 185, 183}, {215, 227, 188}, {204, 193, 217}, {183, 221, 232}, {251, 213, 181},
    {191, 191, 191}, {63, 63, 63}, {147, 137, 83}, {84, 141, 212}, {149, 179, 215},
    {217, 150, 148}, {195, 214, 155}, {178, 162, 199}, {146, 205, 220}, {250, 192, 143},
    {165, 165, 165}, {38, 38, 38}, {73, 68, 41}, {23, 54, 93}, {54, 96, 146},
    {149, 55, 52}, {118, 146, 60}, {95, 73, 122}, {49, 133, 155}, {227, 108, 9},
    {127, 127, 127}, {12, 12, 12}, {29, 27, 16}, {15, 36, 62}, {36, 64, 97},
    {99, 36, 35}, {79, 97, 40}, {63, 49, 81}, {32, 88, 103}, {151, 72, 6},
};

// The values have blue in the high byte, which is why Red is 0x0000FF and Navy 0x800000. The
// captions become the item captions in AddStandardColors.
const struct {
    const char* caption;
    TColor color;
} kStandardColors[16] = {
    {"Black", 0x000000}, {"Maroon", 0x000080}, {"Green", 0x008000},   {"Olive", 0x008080},
    {"Navy", 0x800000},  {"Purple", 0x800080}, {"Teal", 0x808000},    {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0x0000FF},   {"Lime", 0x00FF00},    {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},  {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00},   {"White", 0xFFFFFF},
};

// Pads with zeros to at least the given digits but never cuts: Hex(5, 2) is "05", while 0x1000000
// at 6 digits comes out with 7.
String Hex(unsigned value, int digits)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*X", digits, value);
    return buf;
}

} // namespace

// For 0x0080FF, cvtRGB gives "Red:255,Green:128,Blue:0" and cvtHTML gives "#FF8000", both from the
// resolved colour. cvtHex prints the value as stored, blue byte first: "0080FF".
String ColorValueTextOf(TColor Color, TColorValueText Notation)
{
    const TColor rgb = ColorToRGB(Color);
    switch (Notation) {
    case cvtNone: return String();
    case cvtHex: return Hex(unsigned(Color), 6);
    case cvtWebName: return "#" + Hex(unsigned(Color), 6);
    case cvtRGB:
        return "Red:" + std::to_string(PickerRedOf(rgb)) + ",Green:" + std::to_string(PickerGreenOf(rgb)) +
               ",Blue:" + std::to_string(PickerBlueOf(rgb));
    case cvtHTML: return "#" + Hex(unsigned(PickerRedOf(rgb)), 2) + Hex(unsigned(PickerGreenOf(rgb)), 2) + Hex(unsigned(PickerBlueOf(rgb)), 2);
    }
    // Reached only by a notation that is none of the cases.
    return String();
}

// ============================================================================================
// the colour cube
// ============================================================================================

void DrawHexagon(TCanvas* Canvas, int cx, int cy, int w, int q)
{
    // The hexagon stands on a corner, 2w wide and 4q high. With w = 6 and q = 3 it is 12 by 12,
    // and its slanted edges span the outer q pixels at top and bottom, which lets neighbouring
    // rows reach into one another.
    Canvas->Polygon({{cx - w, cy - q}, {cx, cy - 2 * q}, {cx + w, cy - q}, {cx + w, cy + q}, {cx, cy + 2 * q},
                     {cx - w, cy + q}});
}

TPlusColorCubePanel::TPlusColorCubePanel(TComponent* AOwner) : TPlusCustomColorSelectorPanel(AOwner)
{
    InitCube();
    SetShowRGBHint(true);
    // The size leaves an even margin: the middle row's cells span x 13 to 169 of 182, and the rows
    // span y 14 to 146 of 160. Keep it equal to the size in ResetCubeHot.
    SetBounds(0, 0, 182, 160);
}

// The cell's colour text is put in the hint by MouseMove, so the control's ShowHint has to follow
// the flag or the text would never appear.
void TPlusColorCubePanel::SetShowRGBHint(bool v)
{
    showRGBHint_ = v;
    ShowHint = v;
}

// Builds 13 rows of 7, 8 and so on up to 13 cells and back to 7, 127 in all. Cells are numbered
// from 1, so slot 0 of cells_ stays unused and -1 or 0 can mean no cell.
void TPlusColorCubePanel::InitCube()
{
    CellHalfWidth = 6;
    CellQuarterHeight = 3;
    int n = 1;
    for (int r = 1; r <= 13; ++r) {
        const int count = r <= 7 ? r + 6 : 20 - r;
        const int y = 20 + 10 * (r - 1);
        // A row is one cell shorter per step away from the middle and starts half a cell later.
        // Row 1 has 7 cells from x = 55, row 7 has 13 from x = 19, row 13 again 7 from x = 55. The
        // 6 has to equal CellHalfWidth for the rows to interlock.
        const int x0 = 19 + 6 * std::abs(7 - r);
        // n runs on across the rows, so the order of kCubeColors alone decides which colour lands
        // where.
        for (int k = 0; k < count; ++k, ++n)
            cells_[size_t(n)] = TCubeCell{x0 + 2 * CellHalfWidth * k, y, kCubeColors[n - 1]};
    }
}

// Besides dropping the highlight, this gives the cube its own size back after alClient alignment
// has stretched it to the form; AdaptDropDownSize measures the form from that size.
void TPlusColorCubePanel::ResetCubeHot()
{
    hotIndex_ = -1;
    SetHeight(160);
    SetWidth(182);
}

// Tests a circle of radius CellHalfWidth around the centre, not the hexagon. An offset of (4, 4)
// gives 32, within 36, and hits; the hexagon corner at (6, 3) gives 45 and misses. Where two
// circles meet, the lower index wins. Returns -1 between cells.
int TPlusColorCubePanel::CellAtPos(int X, int Y) const
{
    const int r2 = CellHalfWidth * CellHalfWidth;
    for (int i = 1; i <= 127; ++i) {
        const int dx = cells_[size_t(i)].X - X, dy = cells_[size_t(i)].Y - Y;
        if (dx * dx + dy * dy <= r2)
            return i;
    }
    return -1;
}

// A valid Index is taken as it is, without a search. Any other Index makes the colour be looked
// up, first match winning; a colour the cube lacks is still kept in selectedColor_, with
// selectedIndex_ at -1.
void TPlusColorCubePanel::SelectCubeColor(TColor Color, int Index)
{
    selectedColor_ = Color;
    if (Index >= 1 && Index <= 127) {
        selectedIndex_ = Index;
        return;
    }
    selectedIndex_ = -1;
    for (int i = 1; i <= 127; ++i)
        if (cells_[size_t(i)].Color == Color) {
            selectedIndex_ = i;
            break;
        }
}

// Draws the filled cell first and the outlines over it, so a highlight is removed by resetting its
// index and drawing the cell again.
void TPlusColorCubePanel::DrawCubeCell(int i)
{
    if (i < 1 || i > 127)
        return;
    TCanvas* c = Canvas();
    const TCubeCell& cell = cells_[size_t(i)];
    const int w = CellHalfWidth, q = CellQuarterHeight;
    // The outline below leaves the brush at bsClear; without this line the cell drawn after an
    // outlined one would stay unfilled.
    c->Brush->Style = bsSolid;
    c->Pen->Color = cell.Color;
    c->Brush->Color = cell.Color;
    DrawHexagon(c, cell.X, cell.Y, w, q);
    // Both outlines stay inside the cell (half widths w - 1 and w - 2), so the next fill of the
    // same cell covers them and no neighbour needs repainting.
    auto outline = [&](TColor outer) {
        c->Brush->Style = bsClear;
        c->Pen->Color = outer;
        DrawHexagon(c, cell.X, cell.Y, w - 1, q);
        c->Pen->Color = 0xFFFFFF;
        DrawHexagon(c, cell.X, cell.Y, w - 2, q - 1);
    };
    if (i == hotIndex_)
        outline(0x0000FF);
    // Comes after the hot outline on purpose: a cell that is both hot and selected shows the black
    // one.
    if (i == selectedIndex_)
        outline(0x000000);
}

void TPlusColorCubePanel::Paint()
{
    for (int i = 1; i <= 127; ++i)
        DrawCubeCell(i);
}

void TPlusColorCubePanel::MouseMove(TShiftState s, int x, int y)
{
    TPlusCustomColorSelectorPanel::MouseMove(s, x, y);
    const int i = CellAtPos(x, y);
    // Acts only on entering another cell; moves within the hot cell redraw nothing and leave the
    // hint alone.
    if (i > 0 && i != hotIndex_) {
        const int old = hotIndex_;
        if (old > 0) {
            // hotIndex_ must be cleared before the old cell is drawn, since DrawCubeCell reads it
            // to decide on the outline.
            hotIndex_ = -1;
            DrawCubeCell(old);
        }
        hotIndex_ = i;
        DrawCubeCell(i);
        if (showRGBHint_) {
            const TColor c = cells_[size_t(i)].Color;
            char buf[64];
            std::snprintf(buf, sizeof buf, "Red: %d,  Green: %d,  Blue: %d", PickerRedOf(c), PickerGreenOf(c), PickerBlueOf(c));
            SetHint(buf);
            // Closes a hint window that still shows the previous cell's text.
            Application->CancelHint();
        }
    } else if (i <= 0 && showRGBHint_) {
        SetHint(String());
        Application->CancelHint();
    }
}

void TPlusColorCubePanel::MouseDown(TMouseButton b, TShiftState s, int x, int y)
{
    TPlusCustomColorSelectorPanel::MouseDown(b, s, x, y);
    const int i = CellAtPos(x, y);
    if (i < 1)
        return;
    const int old = selectedIndex_;
    if (old > 0) {
        // Cleared before drawing so that the old cell loses its black outline.
        selectedIndex_ = -1;
        DrawCubeCell(old);
    }
    SelectCubeColor(cells_[size_t(i)].Color, i);
    DrawCubeCell(i);
    // Raised last: the picker's handler reads SelectedColor() and then closes the drop-down, so
    // colour, index and drawing have to be finished by now.
    if (OnSelect)
        OnSelect(this);
}

// ============================================================================================
// the spectrum
// ============================================================================================

TBitmap* SpectrumBitmap()
{
    // The picture is built once, on the first call, and then shared by all spectrum panels for the
    // rest of the program. Callers must neither free nor change it.
    static TBitmap* picture = [] {
        auto* b = new TBitmap;
        b->SetSize(128, 128);
        for (int x = 0; x < 128; ++x) {
            // hue around the circle: red, yellow, green, cyan, blue, magenta, red
            const double h = x * 6.0 / 128;
            // h runs from 0 to 5.95, so sector is 0 to 5 and f is the way through it. At x = 32, h
            // is 1.5: sector 1, f = 0.5, red 0.5 and green 1, halfway from yellow to green.
            const int sector = int(h);
            const double f = h - sector;
            double r = 0, g = 0, bl = 0;
            switch (sector % 6) {
            case 0: r = 1, g = f; break;
            case 1: r = 1 - f, g = 1; break;
            case 2: g = 1, bl = f; break;
            case 3: g = 1 - f, bl = 1; break;
            case 4: bl = 1, r = f; break;
            default: bl = 1 - f, r = 1; break;
            }
            for (int y = 0; y < 128; ++y) {
                // near white at the top, the full colour in the middle, near black at the bottom
                double rr, gg, bb;
                if (y < 64) {
                    // t rises from 1/64 at y = 0 to 1 at y = 63, mixing the hue into white. Pure
                    // red at the top row comes out as 255, 251, 251.
                    const double t = (y + 1) / 64.0;
                    rr = 1 - t * (1 - r), gg = 1 - t * (1 - g), bb = 1 - t * (1 - bl);
                } else {
                    // Here the hue fades to black: t is 63/64 at y = 64 and reaches 0 at y = 127.
                    const double t = (127 - y) / 64.0;
                    rr = t * r, gg = t * g, bb = t * bl;
                }
                b->Canvas()->SetPixel(x, y, RGBColor(int(std::lround(rr * 255)), int(std::lround(gg * 255)),
                                                      int(std::lround(bb * 255))));
            }
        }
        return b;
    }();
    return picture;
}

TPlusColorSpectrumPanel::TPlusColorSpectrumPanel(TComponent* AOwner) : TPlusCustomColorSelectorPanel(AOwner)
{
    // The panel owns the image and is also its parent, so mouse events over the picture arrive in
    // the image's handlers below, in picture coordinates.
    image_ = new TImage(this);
    image_->SetParent(this);
    image_->SetBounds(0, 0, 128, 128);
    image_->Picture()->Assign(SpectrumBitmap());
    image_->SetCursor(crCross);
    image_->OnMouseMove = [this](TObject*, TShiftState, int x, int y) {
        // the colour shown at that point of the picture
        hotColor_ = x >= 0 && y >= 0 && x < 128 && y < 128 ? SpectrumBitmap()->Canvas()->Pixels(x, y) : clNone;
        DrawSwatch(HotSwatch, hotColor_);
    };
    // The press takes the colour which the last move left in hotColor_ and does not look at its
    // own coordinates.
    image_->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) {
        SetSelectedColor(hotColor_);
        DrawSwatch(SelectedSwatch, selectedColor_);
        if (OnSelect)
            OnSelect(this);
    };
    LayoutSpectrum();
}

// With a width of 150 the picture sits at x = 11 to 139 and y = 10 to 138. The swatches then
// become (10, 146, 73, 166) and (77, 146, 140, 166), both 63 wide. The size is set first because
// the centring reads Width(). The hot colour is reset as well.
void TPlusColorSpectrumPanel::LayoutSpectrum()
{
    SetHeight(174);
    SetWidth(150);
    image_->SetLeft((Width() - image_->Width()) / 2);
    image_->SetTop(10);
    const int L = image_->Left(), T = image_->Top(), W = image_->Width(), B = T + image_->Height();
    SelectedSwatch = TRect(L - 1, B + 8, L + W / 2 - 2, B + 28);
    HotSwatch = TRect(SelectedSwatch.Right + 4, SelectedSwatch.Top, L + W + 1, SelectedSwatch.Bottom);
    hotColor_ = clNone;
    Invalidate();
}

// Draws a grey frame one pixel outside S, then S itself with a white edge. clNone leaves the
// inside unfilled. Both the mouse handlers and Paint draw through here.
void TPlusColorSpectrumPanel::DrawSwatch(const TRect& S, TColor C)
{
    TCanvas* c = Canvas();
    c->Pen->Color = 0x808080;
    c->Brush->Style = bsClear;
    c->Rectangle(S.Left - 1, S.Top - 1, S.Right + 1, S.Bottom + 1);
    c->Pen->Color = 0xFFFFFF;
    if (C == clNone) {
        c->Brush->Style = bsClear;
    } else {
        c->Brush->Style = bsSolid;
        c->Brush->Color = C;
    }
    c->Rectangle(S);
}

void TPlusColorSpectrumPanel::Paint()
{
    TCanvas* c = Canvas();
    const int L = image_->Left(), T = image_->Top(), W = image_->Width(), B = T + image_->Height();
    // The clear brush keeps the two frames from filling the picture's area; the white one lies
    // directly around the picture, the grey one a pixel further out.
    c->Brush->Style = bsClear;
    c->Pen->Color = 0xFFFFFF;
    c->Rectangle(L - 1, T - 1, L + W + 1, B + 1);
    c->Pen->Color = 0x808080;
    c->Rectangle(L - 2, T - 2, L + W + 2, B + 2);
    DrawSwatch(SelectedSwatch, selectedColor_);
    DrawSwatch(HotSwatch, hotColor_);
}

// ============================================================================================
// the colour box selector
// ============================================================================================

void TColorBoxItem::Assign(TPersistent* Source)
{
    if (auto* s = dynamic_cast<TColorBoxItem*>(Source)) {
        // BoxRect is not copied, as UpdateLayout works it out for the collection the item is in.
        // The setter is used so that a changed colour is reported to the collection.
        SetColor(s->color_);
        ColorBoxPos = s->ColorBoxPos;
        Enabled = s->Enabled;
        return;
    }
    TCollectionItem::Assign(Source);
}

void TColorBoxItem::SetColor(TColor v)
{
    if (v != color_) {
        color_ = v;
        Changed(false);
    }
}

void TColorBoxAppearance::Assign(TPersistent* Source)
{
    if (auto* s = dynamic_cast<TColorBoxAppearance*>(Source)) {
        // Plain copies without any notification: whoever assigns an appearance has to repaint the
        // control.
        BorderColor = s->BorderColor;
        OuterBorderColorHot = s->OuterBorderColorHot;
        InnerBorderColorHot = s->InnerBorderColorHot;
        OuterBorderColorSelected = s->OuterBorderColorSelected;
        InnerBorderColorSelected = s->InnerBorderColorSelected;
        return;
    }
    TPersistent::Assign(Source);
}

TCustomColorSelector::TCustomColorSelector(TComponent* AOwner)
    : TPlusCustomColorSelectorPanel(AOwner), items_(std::make_unique<TColorBoxItems>(this)),
      appearance_(std::make_unique<TColorBoxAppearance>())
{
    SetItemColorStyle(1);
    ParentColor = true;
    // There are no items yet, so this only sets the empty size of 100 by 50. After filling the
    // items the owner must call UpdateLayout again.
    UpdateLayout();
}

// An index outside the list counts as not disabled. SelectBox(-1) and SetHotBox(-1) depend on this
// to clear the selection and the highlight.
bool TCustomColorSelector::Disabled(int Index) const
{
    return Index >= 0 && Index < items_->Count() && !items_->Items(Index)->Enabled;
}

// The row position follows from i / 10: box 25 is in row 2 and gets ipMiddle. This matches the
// layout only with ten Columns. The boxes have no rectangles until UpdateLayout runs.
void TCustomColorSelector::FillThemeColors()
{
    items_->Clear();
    static const TItemPos rows[6] = {ipStandAlone, ipTop, ipMiddle, ipMiddle, ipMiddle, ipBottom};
    for (int i = 0; i < 60; ++i) {
        TColorBoxItem* b = items_->Add();
        b->SetColor(RGBColor(kThemeColors[i][0], kThemeColors[i][1], kThemeColors[i][2]));
        b->ColorBoxPos = rows[i / 10];
    }
}

void TCustomColorSelector::GetBoxSize(TSize& Size) const { Size = TSize{ColorBoxWidth, ColorBoxHeight}; }

void TCustomColorSelector::GetBoxesRect(TRect& R) const
{
    const TRect c = ClientRect();
    R = TRect(c.Left + OffsetX, c.Top + OffsetY, c.Right - OffsetX, c.Bottom - OffsetY);
}

// Places the boxes row by row and then sizes the control around them. Only the left and top of the
// boxes' area are used, so the result does not depend on the control's present width or height.
void TCustomColorSelector::UpdateLayout()
{
    if (items_->Count() == 0) {
        SetHeight(50);
        SetWidth(100);
        return;
    }
    // The boxes may move away from under the mouse, so the old highlight no longer applies.
    itemHot_ = -1;
    TSize size;
    GetBoxSize(size);
    TRect a;
    GetBoxesRect(a);
    int x = a.Left, y = a.Top, column = 0, widest = 0;
    bool gapRow = false;
    const int n = items_->Count();
    for (int j = 0; j < n; ++j) {
        TColorBoxItem* b = items_->Items(j);
        b->BoxRect = TRect(x, y, x + size.cx, y + size.cy);
        ++column;
        // Leaving here keeps x and y at the last box; the size calculation after the loop needs
        // them there, even when the last row is exactly full.
        if (j == n - 1)
            break;
        // A row holding a stand-alone box is followed by a gap of ColumnGap; other rows touch, so
        // that their boxes join into strips.
        if (b->ColorBoxPos == ipStandAlone)
            gapRow = true;
        if (column < Columns) {
            x += size.cx + ColumnGap;
        } else {
            widest = std::max(widest, x);
            x = a.Left;
            y += size.cy + (gapRow ? ColumnGap : 0);
            column = 0;
            gapRow = false;
        }
    }
    // x is the left edge of the last box placed, so a final row that is the widest is counted too.
    widest = std::max(widest, x);
    SetHeight(y + size.cy + a.Top);
    // widest is a left edge and already contains the left margin. With boxes 13 wide, a gap of 4,
    // ten columns and a margin of 5 it is 5 + 9 * 17 = 158, and the width becomes 158 + 13 + 5 + 1
    // = 177. DrawColorBox draws the right border at x = Right, one pixel past the box.
    SetWidth(widest + size.cx + a.Left + 1);
}

void TCustomColorSelector::DrawColorBox(int Index, TCanvas* c)
{
    if (Index < 0 || Index >= items_->Count() || !c)
        return;
    const TColorBoxItem* b = items_->Items(Index);
    TRect r = b->BoxRect;
    if (r.Left < 0 && r.Right < 0)
        return;
    TColor outer = appearance_->BorderColor, inner = clNone;
    bool highlighted = false;
    if (Index == itemHot_)
        outer = appearance_->OuterBorderColorHot, inner = appearance_->InnerBorderColorHot, highlighted = true;
    // Tested after the hot state, so the selected colours win when a box is both.
    if (Index == itemIndex_)
        outer = appearance_->OuterBorderColorSelected, inner = appearance_->InnerBorderColorSelected, highlighted = true;
    if (b->Color() != clNone) {
        c->Brush->Style = bsSolid;
        c->Pen->Color = b->Color();
        c->Brush->Color = b->Color();
        c->Rectangle(r);
    }
    // A highlighted box gets closed frames, the inner one a pixel further in, and skips the joined
    // borders below. With clNone as the outer colour the inner frame moves out to the box's edge.
    if (highlighted) {
        c->Brush->Style = bsClear;
        if (outer != clNone) {
            c->Pen->Color = outer;
            c->Rectangle(r);
            r = TRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
        }
        if (inner != clNone) {
            c->Pen->Color = inner;
            c->Rectangle(r);
        }
        return;
    }
    c->Pen->Color = outer;
    const int L = r.Left, T = r.Top, R = r.Right, B = r.Bottom;
    // Sides that touch another box of the strip are left open: a top box has no bottom line, a
    // middle one only its sides, a bottom one no top line.
    switch (b->ColorBoxPos) {
    case ipStandAlone:
        c->MoveTo(L, B), c->LineTo(L, T), c->LineTo(R, T), c->LineTo(R, B), c->LineTo(L, B);
        break;
    case ipTop:
        c->MoveTo(L, B), c->LineTo(L, T), c->LineTo(R, T), c->LineTo(R, B);
        break;
    case ipMiddle:
        c->MoveTo(L, T), c->LineTo(L, B);
        c->MoveTo(R, T), c->LineTo(R, B);
        break;
    case ipBottom:
        c->MoveTo(L, T), c->LineTo(L, B), c->LineTo(R, B);
        // LineTo leaves out its end point, so the extra pixel fills the lower right corner.
        c->MoveTo(R, T), c->LineTo(R, B + 1);
        break;
    }
}

void TCustomColorSelector::Paint()
{
    for (int i = 0; i < items_->Count(); ++i)
        DrawColorBox(i, Canvas());
}

// Only queues an erase and repaint, which drops a highlight once the index has changed; new
// highlights are painted at once with DrawColorBox.
void TCustomColorSelector::InvalidateBox(int Index)
{
    if (Index < 0 || Index >= items_->Count())
        return;
    RECT r = items_->Items(Index)->BoxRect;
    InvalidateRect(Handle(), &r, TRUE);
}

int TCustomColorSelector::BoxAtPos(int X, int Y) const
{
    for (int i = 0; i < items_->Count(); ++i) {
        const TRect& r = items_->Items(i)->BoxRect;
        // Right and bottom edges are excluded, so a point on the border of two touching boxes
        // belongs to just one of them.
        if (X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom)
            return i;
    }
    return -1;
}

// A disabled box leaves the present selection untouched. Choosing the box that is already selected
// runs through to OnSelect again, so a click on it still closes the drop-down.
void TCustomColorSelector::SelectBox(int Index)
{
    if (Disabled(Index))
        return;
    if (itemIndex_ >= 0 && Index != itemIndex_) {
        const int old = itemIndex_;
        itemIndex_ = -1;
        InvalidateBox(old);
    }
    itemIndex_ = Index;
    // An index such as -1 ends here: the selection is gone, but selectedColor_ stays and OnSelect
    // is not raised.
    if (Index < 0 || Index >= items_->Count())
        return;
    selectedColor_ = items_->Items(Index)->Color();
    DrawColorBox(Index, Canvas());
    if (OnSelect)
        OnSelect(this);
}

// Moves the highlight alone; selectedColor_ changes only through SelectBox. An index of -1 clears
// it, and a disabled box is ignored.
void TCustomColorSelector::SetHotBox(int Index)
{
    if (Index == itemHot_ || Disabled(Index))
        return;
    const int old = itemHot_;
    itemHot_ = -1;
    if (old >= 0)
        InvalidateBox(old);
    itemHot_ = Index;
    if (Index >= 0)
        DrawColorBox(Index, Canvas());
}

void TCustomColorSelector::SelectFirstBox()
{
    if (items_->Count() > 0)
        SelectBox(0);
}

void TCustomColorSelector::SelectLastBox()
{
    if (items_->Count() > 0)
        SelectBox(items_->Count() - 1);
}

void TCustomColorSelector::SelectNextBox()
{
    // With nothing selected the first box is taken, and an empty list clears the selection. At the
    // last box nothing happens; there is no wrapping round.
    if (itemIndex_ < 0)
        SelectBox(items_->Count() > 0 ? 0 : -1);
    else if (itemIndex_ + 1 < items_->Count())
        SelectBox(itemIndex_ + 1);
}

void TCustomColorSelector::SelectPreviousBox()
{
    // Does nothing at the first box or without a selection, where the index would be -1 or -2.
    if (itemIndex_ - 1 >= 0)
        SelectBox(itemIndex_ - 1);
}

// Used while dropped down: the arrow steps only highlight, and the picker's Dispatch turns the
// highlight into a selection on Enter.
void TCustomColorSelector::HotNextBox()
{
    if (itemHot_ < 0) {
        if (items_->Count() > 0)
            SetHotBox(0);
    } else if (itemHot_ + 1 < items_->Count())
        SetHotBox(itemHot_ + 1);
}

void TCustomColorSelector::HotPreviousBox()
{
    if (itemHot_ - 1 >= 0)
        SetHotBox(itemHot_ - 1);
}

void TCustomColorSelector::MouseDown(TMouseButton b, TShiftState s, int x, int y)
{
    TPlusCustomColorSelectorPanel::MouseDown(b, s, x, y);
    const int i = BoxAtPos(x, y);
    if (i >= 0 && items_->Items(i)->Enabled)
        SelectBox(i);
}

void TCustomColorSelector::MouseMove(TShiftState s, int x, int y)
{
    TPlusCustomColorSelectorPanel::MouseMove(s, x, y);
    const int i = BoxAtPos(x, y);
    if (i >= 0 && i != itemHot_)
        SetHotBox(items_->Items(i)->Enabled ? i : -1);
    else if (i < 0 && itemHot_ >= 0)
        SetHotBox(-1);
}

void TCustomColorSelector::Dispatch(TMessage& m)
{
    TPlusCustomColorSelectorPanel::Dispatch(m);
    // No mouse move arrives once the pointer is outside, so the highlight has to be cleared here.
    if (m.Msg == CM_MOUSELEAVE && itemHot_ >= 0)
        SetHotBox(-1);
}

void TCustomColorSelector::HandleSelectorKey(WORD Key, bool EditorEnabled, bool DroppedDown)
{
    // 33 to 40 are the virtual key codes from VK_PRIOR to VK_DOWN, which covers the cases below.
    if (!Enabled() || Key < 33 || Key > 40)
        return;
    switch (Key) {
    case VK_PRIOR:
    case VK_HOME: SelectFirstBox(); break;
    case VK_NEXT:
    case VK_END: SelectLastBox(); break;
    case VK_LEFT:
        // In an editable field that is not dropped down, left and right belong to the text caret.
        if (!EditorEnabled || DroppedDown)
            SelectPreviousBox();
        break;
    case VK_RIGHT:
        if (!EditorEnabled || DroppedDown)
            SelectNextBox();
        break;
    case VK_UP:
    case VK_DOWN:
        if (DroppedDown) {
            // Dropped down, the vertical arrows move by a row. With ten Columns, down from box 13
            // goes to 23 and up to 3; up from 3 would be -7 and is refused. Without a selection
            // the first box is taken.
            const int step = Key == VK_UP ? -Columns : Columns;
            const int v = itemIndex_ < 0 ? 0 : itemIndex_ + step;
            if (v >= 0 && v < items_->Count())
                SelectBox(v);
        } else if (Key == VK_UP) {
            SelectPreviousBox();
        } else {
            SelectNextBox();
        }
        break;
    default: break;
    }
}

// Looks the colour up, and the first match wins: the grey 127, 127, 127 is in theme boxes 11 and
// 50, and 11 is chosen. A match raises OnSelect through SelectBox; a colour without a box is kept,
// with no box selected.
void TCustomColorSelector::SetSelectedColor(TColor Value)
{
    if (Value == selectedColor_)
        return;
    selectedColor_ = Value;
    if (Value == clNone)
        SelectBox(-1);
    for (int i = 0; i < items_->Count(); ++i)
        if (items_->Items(i)->Color() == Value) {
            SelectBox(i);
            return;
        }
    SelectBox(-1);
}

void TCustomColorSelector::SetItemColorStyle(uint8_t Style)
{
    if (Style == itemColorStyle_)
        return;
    itemColorStyle_ = Style;
    // Styles 1 to 3 put the default border colours back, replacing custom ones; other styles leave
    // the appearance as it is.
    if (Style >= 1 && Style <= 3)
        appearance_->Assign(std::make_unique<TColorBoxAppearance>().get());
}

// ============================================================================================
// the colour picker
// ============================================================================================

void TColorItem::Assign(TPersistent* Source)
{
    if (auto* s = dynamic_cast<TColorItem*>(Source)) {
        // The setters are used for caption and colour, while Hint is a plain copy.
        SetCaption(s->caption_);
        SetColor(s->color_);
        Hint = s->Hint;
        return;
    }
    TCollectionItem::Assign(Source);
}

TPlusColorPickerDropDown::TPlusColorPickerDropDown(TComponent* AOwner)
    : TPlusCustomDropDown(AOwner), colors_(std::make_unique<TColorItems>(this)),
      itemAppearance_(std::make_unique<TItemAppearance>(this))
{
    itemAppearance_->SetColorStyle(1);
    SetEditorEnabled(false);
    DropDownEnabled = true;
    SetDropDownHeight(200);
    DropDownHeader()->SetVisible(false);
    DropDownFooter()->SetVisible(false);
    SetCursor(crArrow);
    // Called last, because the override also creates the selector for style_ and gives it
    // DropDownColor, so the fields have to be set up by then.
    CreateDropDownForm();
}

TPlusColorPickerDropDown::~TPlusColorPickerDropDown()
{
    // DropDownFormDestroyed reads this and leaves the selector pointers alone once destruction has
    // begun.
    destroying_ = true;
}

// Appends to the list without clearing it, so a second call adds the sixteen colours again.
void TPlusColorPickerDropDown::AddStandardColors()
{
    for (const auto& c : kStandardColors) {
        TColorItem* item = colors_->Add();
        item->SetCaption(c.caption);
        item->SetColor(c.color);
    }
}

// ---------------------------------------------------------------- hosted controls

void TPlusColorPickerDropDown::HostControl(TControl* c)
{
    c->SetLeft(0);
    c->SetTop(0);
    c->SetColor(DropDownColor);
    // Makes the control the one that DropDownControl() returns, on which SizeForPanel and
    // AdaptDropDownSize then work.
    SetDropDownControl(c);
}

// Creates the selector on first use, with the picker as owner and the form as parent, and hosts it
// again on later calls. Without a form it does nothing, so callers must test the pointer
// afterwards. The other Ensure methods follow the same pattern.
void TPlusColorPickerDropDown::EnsureItemSelector()
{
    if (!form_)
        return;
    if (!itemSelector_) {
        itemSelector_ = new TPlusCustomItemSelector(this);
        itemSelector_->SetParent(form_);
    }
    HostControl(itemSelector_);
    itemSelector_->SetSelectorType(stColor);
    itemSelector_->SetHeight(150);
    itemSelector_->UpdateLayout();
}

void TPlusColorPickerDropDown::EnsureCubePanel()
{
    if (!form_)
        return;
    if (!cube_) {
        cube_ = new TPlusColorCubePanel(this);
        cube_->SetParent(form_);
    }
    HostControl(cube_);
}

void TPlusColorPickerDropDown::EnsureSpectrumPanel()
{
    if (!form_)
        return;
    if (!spectrum_) {
        spectrum_ = new TPlusColorSpectrumPanel(this);
        spectrum_->SetParent(form_);
    }
    HostControl(spectrum_);
}

void TPlusColorPickerDropDown::EnsureColorSelector()
{
    if (!form_)
        return;
    if (!colorSelector_) {
        colorSelector_ = new TCustomColorSelector(this);
        colorSelector_->SetParent(form_);
        // Done only on creation, so changes made to the boxes last until the form is destroyed.
        colorSelector_->FillThemeColors();
    }
    HostControl(colorSelector_);
    colorSelector_->UpdateLayout();
}

void TPlusColorPickerDropDown::CreateDropDownForm()
{
    // The base call has to come first: the Ensure methods return at once while form_ is null.
    TPlusCustomDropDown::CreateDropDownForm();
    switch (style_) {
    case csList: EnsureItemSelector(); break;
    case csDiscrete: EnsureColorSelector(); break;
    case csColorCube: EnsureCubePanel(); break;
    case csSpectrum: EnsureSpectrumPanel(); break;
    }
}

// The selectors created so far share one form, so the ones not in use must be hidden or they would
// cover the current one. Null pointers are those not created yet.
void TPlusColorPickerDropDown::HideOthers(TControl* keep)
{
    for (TControl* c : {static_cast<TControl*>(itemSelector_), static_cast<TControl*>(cube_),
                        static_cast<TControl*>(spectrum_), static_cast<TControl*>(colorSelector_)})
        if (c && c != keep)
            c->SetVisible(false);
}

void TPlusColorPickerDropDown::LoadSelector()
{
    TPlusCustomItemSelector* s = itemSelector_;
    if (!s)
        return;
    // Detached while loading, so that setting the index below cannot be taken for a user's pick,
    // which would close the drop-down.
    s->OnItemSelect = nullptr;
    s->SetColumns(Columns);
    s->SetImages(Images());
    s->ItemLayout = Layout;
    s->SetColor(DropDownColor);
    // Rebuilt from colors_ each time, in the same order; SelectorItemSelected relies on an index
    // meaning the same colour in both lists.
    s->Items()->Clear();
    for (int i = 0; i < colors_->Count(); ++i) {
        TSelectorItem* it = s->Items()->Add();
        it->SetCaption(colors_->Items(i)->Caption());
        it->SetColor(colors_->Items(i)->Color());
        it->Hint = colors_->Items(i)->Hint;
    }
    s->SetColorBoxHeight(ColorBoxHeight);
    s->SetColorBoxWidth(ColorBoxWidth);
    s->ItemAppearance()->Assign(itemAppearance_.get());
    s->UpdateLayout();
    s->SetItemIndex(itemIndex_);
    s->OnItemSelect = [this](TObject*) { SelectorItemSelected(); };
    s->ShowHint = ShowHint;
}

// Needs itemSelector_ to exist; both callers check it first.
void TPlusColorPickerDropDown::PrepareList()
{
    HideOthers(itemSelector_);
    LoadSelector();
    if (OnDrawColor)
        itemSelector_->OnDrawItem = [this](TObject*, TCanvas* c, TRect r, int i) { OnDrawColor(this, c, r, i); };
    else
        itemSelector_->OnDrawItem = nullptr;
    // Kept for HideDropDown, which returns to this index on a cancel.
    oldItemIndex_ = itemIndex_;
}

void TPlusColorPickerDropDown::BeforeDropDown()
{
    TPlusCustomDropDown::BeforeDropDown();
    PrepareStyle();
    // The colour to go back to when the drop-down is cancelled.
    oldSelectedColor_ = selectedColor_;
}

// Gets the current style's selector ready: create or host it, hide the others, pass in the
// picker's colour, restore its natural size, connect the pick handler and show it. The form is
// measured from the selector afterwards, so the size must be right by then.
void TPlusColorPickerDropDown::PrepareStyle()
{
    switch (style_) {
    case csList:
        EnsureItemSelector();
        if (itemSelector_) {
            PrepareList();
            itemSelector_->SetVisible(true);
        }
        break;
    case csDiscrete:
        EnsureColorSelector();
        if (colorSelector_) {
            HideOthers(colorSelector_);
            colorSelector_->SetSelectedColor(selectedColor_);
            colorSelector_->UpdateLayout();
            colorSelector_->OnSelect = [this](TObject*) { BoxColorSelected(); };
            colorSelector_->SetItemColorStyle(SelectionColorStyle());
            colorSelector_->SetVisible(true);
        }
        break;
    case csColorCube:
        EnsureCubePanel();
        if (cube_) {
            HideOthers(cube_);
            cube_->SetSelectedColor(selectedColor_);
            cube_->InitCube();
            cube_->ResetCubeHot();
            cube_->OnSelect = [this](TObject*) { PanelColorSelected(cube_->SelectedColor()); };
            cube_->SetVisible(true);
        }
        break;
    case csSpectrum:
        EnsureSpectrumPanel();
        if (spectrum_) {
            HideOthers(spectrum_);
            spectrum_->SetSelectedColor(selectedColor_);
            spectrum_->LayoutSpectrum();
            spectrum_->OnSelect = [this](TObject*) { PanelColorSelected(spectrum_->SelectedColor()); };
            spectrum_->SetVisible(true);
        }
        break;
    }
}

void TPlusColorPickerDropDown::SizeForPanel()
{
    TControl* c = DropDownControl();
    if (!c)
        return;
    // With alClient the control would take its size from the form that is being measured from it.
    // It therefore keeps its own size while the form is fitted and fills the form only afterwards.
    c->Align = alNone;
    AdaptDropDownSize();
    c->Align = alClient;
}

void TPlusColorPickerDropDown::SetColorSelectionStyle(TColorSelectionStyle Value)
{
    if (Value == style_)
        return;
    style_ = Value;
    // In the designer only the style is stored; no selector is made.
    if (HasState(csDesigning))
        return;
    if (Value == csList) {
        EnsureItemSelector();
        if (itemSelector_) {
            itemSelector_->SetVisible(true);
            PrepareList();
            itemSelector_->Align = alNone;
            AdaptDropDownSize();
            itemSelector_->Align = alClient;
        }
    } else {
        if (Value == csDiscrete)
            EnsureColorSelector();
        else if (Value == csColorCube)
            EnsureCubePanel();
        else
            EnsureSpectrumPanel();
        // Released from the form first, so that the sizes set in PrepareStyle, such as 182 by 160
        // for the cube, are not overruled by the alignment.
        if (TControl* c = DropDownControl())
            c->Align = alNone;
        PrepareStyle();
    }
    // A cancel after the switch goes back to the colour of this moment, not to one saved under the
    // former style.
    oldSelectedColor_ = selectedColor_;
    if (Value != csList)
        SizeForPanel();
    if (form_)
        form_->Invalidate();
}

void TPlusColorPickerDropDown::AdaptDropDownSize()
{
    if (!form_)
        return;
    if (style_ == csList) {
        if (!itemSelector_) {
            TPlusCustomDropDown::AdaptDropDownSize();
            return;
        }
        itemSelector_->Align = alNone;
        const TSize size = itemSelector_->GetPanelSize();
        if (DropDownWidth() < 1) // the list as wide as its colours need, and at least as the edit
            itemSelector_->SetWidth(std::max(size.cx, Width()));
        // A drop-down width or height below 1 means automatic: the selector takes the size its
        // items need.
        if (DropDownHeight() < 1)
            itemSelector_->SetHeight(size.cy);
        TPlusCustomDropDown::AdaptDropDownSize();
        // The form is widened by the scroll bar so that the bar does not take its space from the
        // colours. This must follow the base call, which sets the form's width and decides whether
        // a bar is needed.
        if (itemSelector_->VertScrollBarVisible())
            form_->SetWidth(form_->Width() + GetSystemMetrics(SM_CXVSCROLL));
        return;
    }
    TControl* c = DropDownControl();
    const bool shown = c && c->Visible();
    const int bw = DropDownBorderWidth;
    // The form wraps the panel: a cube of 182 by 160 with a border of 1 and no header or footer
    // gives 184 by 162. Without a visible panel the edit's width is used, and the height has only
    // borders, header and footer.
    const int w = shown ? c->Width() + 2 * bw : Width();
    int h = 2 * bw;
    if (DropDownHeader()->Visible())
        h += DropDownHeader()->Height;
    if (DropDownFooter()->Visible())
        h += DropDownFooter()->Height;
    if (shown)
        h += c->Height();
    form_->SetBounds(form_->Left(), form_->Top(), w, h);
}

void TPlusColorPickerDropDown::PlaceDropDownControl()
{
    TPlusCustomDropDown::PlaceDropDownControl();
    // The panels other than the list have a fixed size, so dragging the form larger would show
    // nothing more.
    if (form_ && style_ != csList)
        form_->GripSizing = false;
}

void TPlusColorPickerDropDown::DropDownFormDestroyed()
{
    TPlusCustomDropDown::DropDownFormDestroyed();
    // The selectors are children of the form and go with it. Clearing the pointers lets the Ensure
    // methods create new ones on the next form.
    if (!destroying_)
        itemSelector_ = nullptr, cube_ = nullptr, spectrum_ = nullptr, colorSelector_ = nullptr;
}

void TPlusColorPickerDropDown::HideDropDown(bool Cancel)
{
    TPlusCustomDropDown::HideDropDown(Cancel);
    if (!Cancel)
        return;
    // The list and the boxes can change the value by keyboard while open, so a cancel restores it.
    // The list goes back by index, which also restores the colour when the index is not -1; the
    // boxes go back by colour, which returns to the picker through the selector's OnSelect. Picks
    // in the cube and the spectrum close at once and leave nothing to undo.
    if (style_ == csList && itemSelector_)
        SetItemIndex(oldItemIndex_);
    else if (style_ == csDiscrete && colorSelector_)
        colorSelector_->SetSelectedColor(oldSelectedColor_);
}

// ---------------------------------------------------------------- picks

void TPlusColorPickerDropDown::SelectorItemSelected()
{
    SetItemIndex(itemSelector_->ItemIndex());
    // While internalSelect_ is set, as for steps made by keyboard, the new value is taken but the
    // drop-down stays open.
    if (!internalSelect_)
        HideDropDown(false);
}

void TPlusColorPickerDropDown::BoxColorSelected()
{
    SetSelectedColor(colorSelector_->SelectedColor());
    // Has to follow SetSelectedColor, which may have found the colour in the list and set an
    // index. -1 keeps the colour and raises OnSelect, so the pick is reported even when the list
    // does not contain it.
    SetItemIndex(-1);
    if (!internalSelect_)
        HideDropDown(false);
}

void TPlusColorPickerDropDown::PanelColorSelected(TColor c)
{
    SetSelectedColor(c);
    SetItemIndex(-1);
    // Closes without asking internalSelect_, since these panels are picked from with the mouse
    // only.
    HideDropDown(false);
}

// An index past the end is ignored. A negative one clears the index but keeps selectedColor_.
// OnSelect is raised even when the index stays the same.
void TPlusColorPickerDropDown::SetItemIndex(int Value)
{
    if (Value >= colors_->Count())
        return;
    itemIndex_ = Value;
    if (Value >= 0)
        selectedColor_ = colors_->Items(Value)->Color();
    Invalidate();
    if (OnSelect)
        OnSelect(this);
}

// Setting the present colour again does nothing. A colour found in the list goes through
// SetItemIndex and raises OnSelect; one that is not found raises nothing and leaves itemIndex_ to
// the caller, as the pick handlers do.
void TPlusColorPickerDropDown::SetSelectedColor(TColor Value)
{
    if (Value == selectedColor_)
        return;
    selectedColor_ = Value;
    for (int i = 0; i < colors_->Count(); ++i)
        if (colors_->Items(i)->Color() == Value) {
            SetItemIndex(i);
            break;
        }
    Invalidate();
}

void TPlusColorPickerDropDown::SetShowText(bool v)
{
    if (v != showText_) {
        showText_ = v;
        Invalidate();
    }
}

void TPlusColorPickerDropDown::GetColorText(String& Text)
{
    // Only the list style shows captions; the other styles, or a list without an index, show the
    // colour's value in the chosen notation.
    if (style_ == csList && itemIndex_ >= 0 && itemIndex_ < colors_->Count()) {
        Text = colors_->Items(itemIndex_)->Caption();
        return;
    }
    Text = ColorValueTextOf(selectedColor_, ColorValueText);
}

// ---------------------------------------------------------------- keys and wheel

void TPlusColorPickerDropDown::SelectInList(int v)
{
    // Out-of-range steps are dropped here, so callers can pass index plus or minus a page without
    // checking.
    if (!itemSelector_ || v < 0 || v >= itemSelector_->Items()->Count())
        return;
    Internal([&] {
        itemSelector_->SetItemIndex(v);
        itemSelector_->ScrollIntoView(itemSelector_->ItemIndex());
    });
}

// While dropped down only the highlight moves, and Enter takes it; when closed, the value itself
// changes. The cube and the spectrum have no order to step through and get just the base
// behaviour.
void TPlusColorPickerDropDown::SelectNext()
{
    TPlusCustomDropDown::SelectNext();
    if (!Enabled() || ReadOnly())
        return;
    if (style_ == csList && itemSelector_) {
        if (IsDroppedDown())
            itemSelector_->HotNext();
        else
            Internal([&] { itemSelector_->SelectNext(); });
    } else if (style_ == csDiscrete && colorSelector_) {
        if (IsDroppedDown())
            colorSelector_->HotNextBox();
        else
            Internal([&] { colorSelector_->SelectNextBox(); });
    }
}

void TPlusColorPickerDropDown::SelectPrevious()
{
    TPlusCustomDropDown::SelectPrevious();
    if (!Enabled() || ReadOnly())
        return;
    if (style_ == csList && itemSelector_) {
        if (IsDroppedDown())
            itemSelector_->HotPrevious();
        else
            Internal([&] { itemSelector_->SelectPrevious(); });
    } else if (style_ == csDiscrete && colorSelector_) {
        if (IsDroppedDown())
            colorSelector_->HotPreviousBox();
        else
            Internal([&] { colorSelector_->SelectPreviousBox(); });
    }
}

void TPlusColorPickerDropDown::Dispatch(TMessage& m)
{
    if (m.Msg != WM_KEYDOWN) {
        TPlusCustomDropDown::Dispatch(m);
        return;
    }
    const WORD key = WORD(m.WParam);
    bool picked = false;
    // Enter takes the highlighted entry before EditKeyDown gets the key, as the highlight may be
    // gone once the drop-down has closed.
    if (key == VK_RETURN && Enabled() && IsDroppedDown()) {
        if (style_ == csList && itemSelector_ && itemSelector_->GetItemHot() >= 0) {
            itemSelector_->SetItemIndex(itemSelector_->GetItemHot());
            picked = true;
        } else if (style_ == csDiscrete && colorSelector_ && colorSelector_->ItemHot() >= 0) {
            colorSelector_->SelectBox(colorSelector_->ItemHot());
            picked = true;
        }
    }
    // Handlers run by EditKeyDown may destroy this control. The token is taken beforehand and
    // tested first afterwards, before any member is read.
    const auto life = Life();
    EditKeyDown(m);
    // With Alt held the arrow keys are not selection steps, so they stop here.
    if (!*life || !Enabled() || GetKeyState(VK_MENU) < 0)
        return;
    if (style_ == csList && itemSelector_) {
        HandleListedPickerKey(*this, key, picked, colors_->Count());
    } else if (style_ == csDiscrete && colorSelector_) {
        Internal([&] { colorSelector_->HandleSelectorKey(key, EditorEnabled(), IsDroppedDown()); });
        // Enter without a highlighted box still reports the present colour; picked prevents a
        // second report after SelectBox has raised the event.
        if (key == VK_RETURN && !picked && OnSelect)
            OnSelect(this);
    }
}

// ---------------------------------------------------------------- looks

void TPlusColorPickerDropDown::PaintWindow(HDC dc)
{
    TPlusCustomDropDown::PaintWindow(dc);
    // Painted after the base class, or its background would cover the colour box.
    DrawSelectedColor(dc);
}

void TPlusColorPickerDropDown::DrawSelectedColor(HDC dc)
{
    TCanvas c;
    c.SetHandle(dc);
    const TRect v(1, 1, Width() - DropDownButtonWidth() - 2, Height() - 2);
    // A handler replaces both box and text. v leaves out the drop-down button and the border.
    if (OnDrawSelectedColor) {
        OnDrawSelectedColor(this, &c, v);
    } else if (selectedColor_ != clNone) {
        // Centres the box: a height of 21 and a box of 13 give a top of 1 + 8 / 2 = 5.
        const int top = v.Top + (Height() - ColorBoxHeight) / 2;
        const TRect box(v.Left + 4, top, v.Left + 4 + ColorBoxWidth, top + ColorBoxHeight);
        c.Pen->Color = clBlack;
        c.Brush->Style = bsSolid;
        c.Brush->Color = selectedColor_;
        c.Rectangle(box);
        if (showText_) {
            c.Font->Assign(Font());
            const bool focusLook = Focused();
            if (!EditorEnabled() && focusLook)
                c.Font->Color = clHighlightText;
            String text;
            GetColorText(text);
            RECT r{box.Right + 4, v.Top, v.Right, v.Bottom};
            c.Brush->Color = focusLook ? TColor(clHighlight) : Color();
            // Selects the canvas's font and brush into the dc, because the text is drawn with the
            // plain API. The background colour and mode are set afterwards so that they hold for
            // DrawText.
            c.RequiredState();
            SetBkColor(dc, ColorToColorRef(c.Brush->Color));
            SetBkMode(dc, OPAQUE);
            DrawText(dc, text.c_str(), -1, &r, DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER);
        }
    }
    // The dc belongs to the caller; it is detached before the canvas is destroyed.
    c.SetHandle(nullptr);
}

void TPlusColorPickerDropDown::SetSelectionColorStyle(uint8_t Style)
{
    TPlusCustomDropDown::SetSelectionColorStyle(Style);
    // Reaches a list that already exists; the box selector receives its style in PrepareStyle.
    if (itemSelector_)
        itemSelector_->ItemAppearance()->SetColorStyle(Style);
}

void TPlusColorPickerDropDown::ApplyColorStyle(uint8_t Style)
{
    TPlusCustomDropDown::ApplyColorStyle(Style);
    // Changes the picker's own appearance object, which LoadSelector copies into the list when it
    // is next prepared.
    ApplyItemAppearanceStyle(itemAppearance_.get(), Style);
}
