// The item selector: the items, their looks and the control that lays them out in a grid of
// cells and draws them, as the drop-down's pop-up and as a control of its own.
#include "components/dropdown/PlusDropDown.h"
#include "components/grid/HtmlUtils.h"
#include "platform/win/WinGdi.h"

#include <algorithm>
#include <memory>

// The setters report a change only when a value differs, while the picture, Enabled and Hint are
// copied without a report from here. ItemRect is not copied, since UpdateLayout works it out for
// the list the item is in.
void TSelectorItem::Assign(TPersistent* Source)
{
    auto* s = dynamic_cast<TSelectorItem*>(Source);
    if (!s) {
        TCollectionItem::Assign(Source);
        return;
    }
    SetCaption(s->caption_);
    SetColor(s->color_);
    SetImageIndex(s->imageIndex_);
    image_->Assign(s->image_.get());
    Enabled = s->Enabled;
    Hint = s->Hint;
}

// A real change goes through Changed to TSelectorItems::Update and from there to a new layout of
// the whole grid, so an equal value is dropped first to spare that work.
void TSelectorItem::SetCaption(const String& v)
{
    if (v != caption_) {
        caption_ = v;
        Changed(false);
    }
}

void TSelectorItem::SetColor(TColor v)
{
    if (v != color_) {
        color_ = v;
        Changed(false);
    }
}

void TSelectorItem::SetImageIndex(int v)
{
    if (v != imageIndex_) {
        imageIndex_ = v;
        Changed(false);
    }
}

// A null item stands for a change to the collection as a whole and is not passed on; a change to
// one item reaches OnChange, which the selector control ties to its UpdateLayout.
void TSelectorItems::Update(TCollectionItem* item)
{
    // adding, deleting and clearing fire nothing: whoever fills the items lays them out
    if (item && OnChange)
        OnChange(this);
}

TItemAppearance::TItemAppearance(TPersistent*)
{
    font_->Name = "Tahoma";
    SetColorStyle(1);
    ColorSelectedText = ColorHotText = 0;
    // With clNone here, DrawItemBackground keeps BorderColor and its top, bottom and edge colours;
    // any other value replaces them with one plain border.
    BorderColorHot = BorderColorSelected = clNone;
}

void TItemAppearance::SetColorStyle(uint8_t Style)
{
    // Asking for the style already held does nothing, so colours set by hand since then survive.
    if (Style == style_)
        return;
    style_ = Style;
    struct Preset {
        TColor hot, hotTo, mirrorHot, mirrorHotTo, top, bottom, border, edge, sel, selTo, mirrorSel, mirrorSelTo;
    };
    // One row for each of the styles 1 to 3, in the order of Preset's fields, hence the index
    // Style - 1 below.
    static const Preset presets[3] = {
        {0xD7FFFD, 0x58D4FC, 0x58D4FC, 0xB3F1FC, 0xF4FEFF, 0xCAF8FF, 0x8DD7D3, 0xC3D9DF, 0xA6FFFB, 0x04B9F4,
         0x15C1FB, 0x68E3F9},
        {0xFDF8F1, 0xFCEFD5, clNone, clNone, 0xFDFBF6, 0xFDF5E7, 0xFDDE99, 0xFCEDCB, 0xFAEEDE, 0xFAE3B4, clNone,
         clNone},
        {0xFCEBDC, 0xFCDBC1, clNone, clNone, 0xFDF4EB, 0xFDEADB, 0xCEA27D, 0xE0C5AE, 0xF9D8B9, 0xFBCAA2, clNone,
         clNone},
    };
    // A number outside 1 to 3 has already been stored in style_ but leaves the colours alone;
    // going back to 1 to 3 afterwards loads that preset, because the stored number differs.
    if (Style < 1 || Style > 3)
        return;
    const Preset& p = presets[Style - 1];
    ColorHot = p.hot, ColorHotTo = p.hotTo, ColorMirrorHot = p.mirrorHot, ColorMirrorHotTo = p.mirrorHotTo;
    BorderColorTop = p.top, BorderColorBottom = p.bottom, BorderColor = p.border, EdgeColor = p.edge;
    ColorSelected = p.sel, ColorSelectedTo = p.selTo, ColorMirrorSelected = p.mirrorSel,
    ColorMirrorSelectedTo = p.mirrorSelTo;
}

void TItemAppearance::Assign(TPersistent* Source)
{
    auto* s = dynamic_cast<TItemAppearance*>(Source);
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    ColorHot = s->ColorHot, ColorHotTo = s->ColorHotTo, ColorMirrorHot = s->ColorMirrorHot,
    ColorMirrorHotTo = s->ColorMirrorHotTo;
    BorderColorTop = s->BorderColorTop, BorderColorBottom = s->BorderColorBottom, BorderColor = s->BorderColor,
    EdgeColor = s->EdgeColor;
    ColorSelected = s->ColorSelected, ColorSelectedTo = s->ColorSelectedTo,
    ColorMirrorSelected = s->ColorMirrorSelected, ColorMirrorSelectedTo = s->ColorMirrorSelectedTo;
    font_->Assign(s->font_.get());
    SetColorStyle(s->style_);
    ColorSelectedText = s->ColorSelectedText;
    ColorHotText = s->ColorHotText;
    BorderColorHot = s->BorderColorHot;
    BorderColorSelected = s->BorderColorSelected;
}

// Writes the colours straight into the appearance and leaves its style_ as it was, so a later
// SetColorStyle with the number it still holds does not undo them. Style 8 and numbers above 15
// change nothing.
void ApplyItemAppearanceStyle(TItemAppearance* a, uint8_t Style)
{
    if (!a || Style == 8 || Style > 15)
        return;
    // These are reset first because the cases below set them only where they differ: without this,
    // going from style 6 to 0 would keep the highlight text colour.
    a->BorderColorHot = a->BorderColorSelected = clNone;
    a->ColorSelectedText = a->ColorHotText = 0;
    switch (Style) {
    case 0: case 1: case 2: case 4: case 5: case 7: case 9:
        a->ColorHot = 0xEBFDFF, a->ColorHotTo = 0xACECFF, a->ColorMirrorHot = 0x59DAFF, a->ColorMirrorHotTo = 0xA4E9FF;
        a->ColorSelected = 0xAAD9FF, a->ColorSelectedTo = 0x6EBBFF, a->ColorMirrorSelected = 0x42AEFE,
        a->ColorMirrorSelectedTo = 0x7AE1FE;
        a->BorderColor = 0x42AEFE;
        // BorderColorTop also decides how a cell is drawn: with clNone, DrawItemBackground paints
        // a plain gradient box, which does not use the mirror colours; otherwise it paints the
        // button frame, which does.
        if (Style == 4 || Style == 5 || Style == 9)
            a->BorderColorTop = 0xF4FEFF, a->BorderColorBottom = 0xCAF8FF, a->EdgeColor = 0xC3D9DF;
        else
            a->BorderColorTop = a->BorderColorBottom = a->EdgeColor = clNone;
        break;
    case 6: case 12:
        a->ColorHot = a->ColorHotTo = clBtnFace, a->ColorMirrorHot = a->ColorMirrorHotTo = clNone;
        a->ColorSelected = a->ColorSelectedTo = clHighlight, a->ColorMirrorSelected = a->ColorMirrorSelectedTo = clNone;
        a->BorderColor = clHighlight, a->BorderColorTop = a->BorderColorBottom = a->EdgeColor = clNone;
        a->ColorSelectedText = clHighlightText;
        break;
    default: // 3, 10, 11, 13 to 15: a plain blue selection
        a->ColorHot = 0xFCF0E4, a->ColorHotTo = 0xF8DEC4, a->ColorMirrorHot = a->ColorMirrorHotTo = clNone;
        a->ColorSelected = 0xF5DBC4, a->ColorSelectedTo = 0xEFC8A5,
        a->ColorMirrorSelected = a->ColorMirrorSelectedTo = clNone;
        a->BorderColor = 0xC7915A, a->BorderColorTop = a->BorderColorBottom = a->EdgeColor = clNone;
        break;
    }
}

TCustomItemSelector::TCustomItemSelector(TComponent* AOwner)
    : TCustomControl(AOwner), host_(dynamic_cast<TPlusCustomItemSelector*>(AOwner))
{
    // The panel reads its items, colours and layout settings from the host, so it cannot exist
    // without one. The cast already works while the host's own constructor body is running, which
    // is when the panel is made.
    if (!host_)
        throw Exception("Invalid parent");
    ParentColor = true;
}

int TCustomItemSelector::Count() const { return host_->Items()->Count(); }

// Refuses only an existing item that is disabled. An index outside the list passes, so that -1 can
// be used to clear the selection or the hot item.
bool TCustomItemSelector::Usable(int Index) const
{
    return !(Index >= 0 && Index < Count() && !host_->Items()->Items(Index)->Enabled);
}

// Selects an item, or clears the selection with -1. Selecting the item that is already selected
// still fires OnSelect, which lets a click on the current item close a drop-down; clearing fires
// nothing.
void TCustomItemSelector::SelectItem(int Index)
{
    if (!Usable(Index))
        return;
    // The old cell is marked for repainting after itemIndex_ has let go of it, so it is drawn
    // without the selected look.
    if (itemIndex_ >= 0 && Index != itemIndex_) {
        const int old = itemIndex_;
        itemIndex_ = -1;
        InvalidateItem(old);
    }
    itemIndex_ = Index;
    if (Index >= 0) {
        InvalidateItem(Index);
        if (OnSelect)
            OnSelect(this);
    }
}

void TCustomItemSelector::SetHotItem(int Index)
{
    if (Index == itemHot_ || !Usable(Index))
        return;
    const int old = itemHot_;
    itemHot_ = -1;
    // With nothing hot before, old is -1 and InvalidateItem ignores it. Unlike a selection, a hot
    // change fires no event.
    InvalidateItem(old);
    itemHot_ = Index;
    if (Index >= 0)
        InvalidateItem(Index);
}

void TCustomItemSelector::SelectFirst()
{
    if (Count() > 0)
        SelectItem(0);
}

void TCustomItemSelector::SelectLast()
{
    if (Count() > 0)
        SelectItem(Count() - 1);
}

// Starts at item 0 when nothing is selected and stops at the last item without wrapping round. A
// disabled neighbour is refused by SelectItem, and the selection then stays where it is.
void TCustomItemSelector::SelectNext()
{
    if (Count() == 0)
        return;
    if (itemIndex_ < 0)
        SelectItem(0);
    else if (itemIndex_ < Count() - 1)
        SelectItem(itemIndex_ + 1);
}

void TCustomItemSelector::SelectPrevious()
{
    if (Count() == 0)
        return;
    // With nothing selected, going back also starts at the first item, not at the last.
    if (itemIndex_ < 0)
        SelectItem(0);
    else if (itemIndex_ > 0)
        SelectItem(itemIndex_ - 1);
}

void TCustomItemSelector::HotNext()
{
    if (Count() == 0)
        return;
    if (itemHot_ < 0)
        SetHotItem(0);
    else if (itemHot_ < Count() - 1)
        SetHotItem(itemHot_ + 1);
}

void TCustomItemSelector::HotPrevious()
{
    if (Count() == 0)
        return;
    if (itemHot_ < 0)
        SetHotItem(0);
    else if (itemHot_ > 0)
        SetHotItem(itemHot_ - 1);
}

// Prefix must already be in upper case, because only the captions are converted here: "RE" finds a
// caption " Red", "re" does not. An empty prefix matches the first item. The result tells that a
// caption matched, even if that item is disabled and so was not selected.
bool TCustomItemSelector::SelectByText(const String& Prefix)
{
    for (int i = 0; i < Count(); ++i) {
        const String text = UpperCase(Trim(HtmlToPlainText(host_->Items()->Items(i)->Caption())));
        if (text.compare(0, Prefix.size(), Prefix) == 0) {
            SelectItem(i);
            return true;
        }
    }
    return false;
}

int TCustomItemSelector::ItemAtPos(int X, int Y) const
{
    for (int i = 0; i < Count(); ++i) {
        const TRect& r = host_->Items()->Items(i)->ItemRect;
        // The right and bottom edges are left out because neighbouring cells share them: if one
        // cell ends at x = 52, the next starts there and owns that point.
        if (X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom)
            return i;
    }
    return -1;
}

// An index outside the list gives a rectangle of -1 values, the kind with negative left and right
// sides that DrawItem skips.
TRect TCustomItemSelector::GetItemRect(int Index) const
{
    if (Index < 0 || Index >= Count())
        return TRect(-1, -1, -1, -1);
    return host_->Items()->Items(Index)->ItemRect;
}

void TCustomItemSelector::GetItemsRect(TRect& R) const
{
    const TRect c = ClientRect();
    R = TRect(c.Left + OffsetX, c.Top + OffsetY, c.Right - OffsetX, c.Bottom - OffsetY);
}

void TCustomItemSelector::InvalidateItem(int Index)
{
    if (Index < 0 || Index >= Count())
        return;
    const TRect r = host_->Items()->Items(Index)->ItemRect;
    RECT rr = r;
    InvalidateRect(Handle(), &rr, TRUE);
}

// Finds the one size that all cells share, from the largest image and the largest caption taken
// separately, which may belong to different items. An OnItemSize handler replaces the calculation
// entirely.
void TCustomItemSelector::CalcItemSize(TSize& Size)
{
    if (host_->OnItemSize) {
        host_->OnItemSize(this, Size);
        return;
    }
    const bool color = host_->SelectorType() == stColor;
    int iw = color ? host_->ColorBoxWidth() : 0, ih = color ? host_->ColorBoxHeight() : 0, tw = 0, th = 0;
    TCanvas c;
    // Measuring text needs a device context, and a layout can be asked for outside painting, so a
    // memory one is made just for this.
    HDC dc = CreateCompatibleDC(nullptr);
    c.SetHandle(dc);
    c.Font->Assign(host_->ItemAppearance()->Font());
    for (int i = 0; i < Count(); ++i) {
        TSelectorItem* item = host_->Items()->Items(i);
        if (!color) {
            if (item->Image()->Graphic() && !item->Image()->Graphic()->Empty())
                iw = std::max(iw, item->Image()->Width()), ih = std::max(ih, item->Image()->Height());
            else if (host_->Images() && item->ImageIndex() >= 0)
                iw = std::max(iw, host_->Images()->Width()), ih = std::max(ih, host_->Images()->Height());
        }
        TSize s;
        // The false argument asks only for the size; DrawItem passes true when the caption is to
        // appear.
        DrawHtmlCaption(&c, item->Caption(), TRect(0, 0, 1000, 500), s, false, host_->Images());
        tw = std::max<int>(tw, s.cx), th = std::max<int>(th, s.cy);
    }
    // The canvas lives until the method ends, so it lets go of the context before that is deleted.
    c.SetHandle(nullptr);
    DeleteDC(dc);
    if (tw > 0)
        tw += 4;
    const TItemLayout layout = host_->ItemLayout;
    if (layout == ilCaptionLeft || layout == ilCaptionRight) {
        // The gap counts only when there is both an image and a caption. An image 16 wide with
        // text 40 wide, 44 after the spare 4, gives 16 + CaptionGap + 44 plus both offsets;
        // without captions it is 16 plus the offsets.
        Size.cx = 2 * ItemOffsetX + iw + (tw > 0 ? (iw > 0 ? CaptionGap : 0) + tw : 0);
        Size.cy = std::max(th, ih) + 2 * ItemOffsetY;
    } else {
        Size.cx = std::max(tw, iw) + 2 * ItemOffsetX;
        Size.cy = 2 * ItemOffsetY + ih + (th > 0 ? (ih > 0 ? CaptionGap : 0) + th : 0);
    }
}

// Places the cells row by row and sizes the panel around them. With 3 items of 50 by 20 in 2
// columns, the third starts a second row, and the panel becomes 100 by 40 plus OffsetX and OffsetY
// on both sides.
void TCustomItemSelector::UpdateLayout()
{
    if (Count() == 0) {
        SetBounds(Left(), Top(), 100, 50);
        return;
    }
    // The cells may move under the mouse, so the hot item is dropped; the selected index is kept.
    itemHot_ = -1;
    TSize size{0, 0};
    CalcItemSize(size);
    const int W = size.cx, H = size.cy;
    const TRect a(OffsetX, OffsetY, 0, 0);
    int x = a.Left, y = a.Top, column = 0, widest = 0;
    const int columns = host_->Columns();
    for (int i = 0; i < Count(); ++i) {
        host_->Items()->Items(i)->ItemRect = TRect(x, y, x + W, y + H);
        ++column;
        // Leaving before the position advances keeps y on the last row used; otherwise a full last
        // row would add an empty one to the height.
        if (i == Count() - 1)
            break;
        if (column < columns)
            x += W;
        else {
            // widest holds the left edge of the rightmost cell, which is why W is added to it for
            // the panel's width.
            widest = std::max(widest, x);
            x = a.Left, y += H, column = 0;
        }
    }
    widest = std::max(widest, x);
    SetBounds(Left(), Top(), widest + W + a.Left, y + H + a.Top);
    Invalidate();
}

// an item's background: plain, or the hot or selected item's gradient or button frame
void TCustomItemSelector::DrawItemBackground(int Index, TCanvas* c, const TRect& r)
{
    TItemAppearance* a = host_->ItemAppearance();
    TColor border = a->BorderColor, top = a->BorderColorTop, bottom = a->BorderColorBottom, edge = a->EdgeColor;
    TColor from = clNone, to = clNone, mirror = clNone, mirrorTo = clNone;
    bool active = false;
    if (Index == itemHot_) {
        from = a->ColorHot, to = a->ColorHotTo, mirror = a->ColorMirrorHot, mirrorTo = a->ColorMirrorHotTo;
        if (a->BorderColorHot != clNone)
            border = a->BorderColorHot, top = bottom = edge = clNone;
        active = true;
    }
    if (Index == itemIndex_) {
        // The selected look wins over the hot one, and the border colours are read afresh because
        // the hot branch may have replaced them.
        border = a->BorderColor, top = a->BorderColorTop, bottom = a->BorderColorBottom, edge = a->EdgeColor;
        from = a->ColorSelected, to = a->ColorSelectedTo, mirror = a->ColorMirrorSelected,
        mirrorTo = a->ColorMirrorSelectedTo;
        if (a->BorderColorSelected != clNone)
            border = a->BorderColorSelected, top = bottom = edge = clNone;
        active = true;
    }
    if (!active) {
        c->Brush->Style = bsSolid;
        c->Brush->Color = host_->Color();
        c->Pen->Color = host_->Color();
        c->FillRect(r);
    } else if (top == clNone) {
        DrawGradientBox(c, r, from, true, 1, border, to);
    } else {
        DrawOfficeButtonFrame(c, from, to, mirror, mirrorTo, top, bottom, border, edge, host_->Color(), r, 0);
    }
}

void TCustomItemSelector::DrawItem(int Index, TCanvas* c)
{
    if (Index < 0 || Index >= Count() || !c)
        return;
    TSelectorItem* item = host_->Items()->Items(Index);
    TRect r = item->ItemRect;
    if (r.Left < 0 && r.Right < 0)
        return;
    DrawItemBackground(Index, c, r);
    // A handler draws on top of the finished background and takes the place of both image and
    // caption.
    if (host_->OnDrawItem) {
        host_->OnDrawItem(this, c, r, Index);
        return;
    }
    TItemAppearance* a = host_->ItemAppearance();
    int iw = 0, ih = 0;
    const bool color = host_->SelectorType() == stColor;
    // An item's own picture goes before its image from the list, and a colour selector uses
    // neither. CalcItemSize follows the same order, so the two must change together.
    const bool picture = !color && item->Image()->Graphic() && !item->Image()->Graphic()->Empty();
    const bool listImage = !color && !picture && host_->Images() && item->ImageIndex() >= 0;
    if (color)
        iw = host_->ColorBoxWidth(), ih = host_->ColorBoxHeight();
    else if (picture)
        iw = item->Image()->Width(), ih = item->Image()->Height();
    else if (listImage)
        iw = host_->Images()->Width(), ih = host_->Images()->Height();
    TRect t(r.Left + ItemOffsetX, r.Top + ItemOffsetY, r.Right - ItemOffsetX, r.Bottom - ItemOffsetY);
    TRect img = t;
    c->Font->Assign(a->Font());
    // The selected colour is set second, so it wins for an item that is both hot and selected.
    if (Index == itemHot_)
        c->Font->Color = a->ColorHotText;
    if (Index == itemIndex_)
        c->Font->Color = a->ColorSelectedText;
    auto drawImage = [&](int x, int y) {
        if (color) {
            c->Pen->Color = clBlack;
            c->Brush->Style = bsSolid;
            // An item without a colour still gets its box, filled with white.
            c->Brush->Color = item->Color() == clNone ? TColor(clWhite) : item->Color();
            c->Rectangle(x, y, x + iw, y + ih);
        } else if (picture) {
            c->Draw(x, y, item->Image()->Graphic());
        } else if (listImage) {
            host_->Images()->Draw(c, x, y, item->ImageIndex(), item->Enabled);
        }
    };
    // Text is written with a clear brush so that the gradient behind it stays visible.
    c->Brush->Style = bsClear;
    TSize s;
    const String caption = item->Caption();
    switch (host_->ItemLayout) {
    case ilCaptionLeft:
        if (!caption.empty()) {
            // Room for the image is kept free on the right. The caption is then measured, centred
            // vertically and only then drawn, and the image follows CaptionGap after the measured
            // text.
            t.Right -= iw;
            DrawHtmlCaption(c, caption, t, s, false, host_->Images());
            if (s.cy < t.Height())
                t.Top += (t.Height() - s.cy) / 2;
            c->Brush->Style = bsClear;
            DrawHtmlCaption(c, caption, t, s, true, host_->Images());
            img.Left = t.Left + s.cx + CaptionGap;
        }
        drawImage(img.Left, color ? img.Top : img.Top + (img.Height() - ih) / 2);
        break;
    case ilCaptionRight:
        if (iw > 0) {
            drawImage(img.Left, color ? img.Top : img.Top + (img.Height() - ih) / 2);
            t.Left = img.Left + iw + CaptionGap;
        }
        if (!caption.empty()) {
            DrawHtmlCaption(c, caption, t, s, false, host_->Images());
            if (s.cy < t.Height())
                t.Top += (t.Height() - s.cy) / 2;
            c->Brush->Style = bsClear;
            DrawHtmlCaption(c, caption, t, s, true, host_->Images());
        }
        break;
    case ilCaptionTop:
        if (!caption.empty()) {
            // The image's height is taken off the bottom first, so the caption cannot use the
            // space the image needs; the size returned by drawing then tells where the image
            // starts.
            t.Bottom -= ih;
            DrawHtmlCaption(c, caption, t, s, true, host_->Images());
            img.Top = t.Top + s.cy + CaptionGap;
        } else
            img.Top += (img.Height() - ih) / 2;
        img.Left += (img.Width() - iw) / 2;
        drawImage(img.Left, img.Top);
        break;
    case ilCaptionBottom:
        // With a caption the image stays at the top and the text goes below it; alone, it is
        // centred in the cell.
        if (caption.empty())
            img.Top += (img.Height() - ih) / 2;
        img.Left += (img.Width() - iw) / 2;
        drawImage(img.Left, img.Top);
        if (iw > 0)
            t.Top = img.Top + ih + CaptionGap;
        if (!caption.empty()) {
            c->Brush->Style = bsClear;
            DrawHtmlCaption(c, caption, t, s, true, host_->Images());
        }
        break;
    }
}

void TCustomItemSelector::Paint()
{
    Canvas()->Brush->Style = bsSolid;
    Canvas()->Brush->Color = host_->Color();
    Canvas()->FillRect(ClientRect());
    for (int i = 0; i < Count(); ++i)
        DrawItem(i, Canvas());
}

void TCustomItemSelector::MouseDown(TMouseButton b, TShiftState s, int x, int y)
{
    TCustomControl::MouseDown(b, s, x, y);
    const int i = ItemAtPos(x, y);
    // Selecting comes last because its OnSelect can close the drop-down this panel sits in.
    if (i >= 0 && host_->Items()->Items(i)->Enabled)
        SelectItem(i);
}

void TCustomItemSelector::MouseMove(TShiftState s, int x, int y)
{
    TCustomControl::MouseMove(s, x, y);
    const int i = ItemAtPos(x, y);
    if (i >= 0 && i != itemHot_) {
        TSelectorItem* item = host_->Items()->Items(i);
        // Over a disabled item nothing is hot, though its hint is still set.
        SetHotItem(item->Enabled ? i : -1);
        SetHint(item->Hint);
        // All cells belong to one control, so the hint of the cell just left has to be taken down
        // for the new one to show.
        Application->CancelHint();
    } else if (i < 0 && itemHot_ >= 0)
        SetHotItem(-1);
}

void TCustomItemSelector::Dispatch(TMessage& m)
{
    TCustomControl::Dispatch(m);
    if (m.Msg == CM_MOUSELEAVE && itemHot_ >= 0)
        SetHotItem(-1);
}

TPlusCustomItemSelector::TPlusCustomItemSelector(TComponent* AOwner)
    : TCustomControl(AOwner), items_(std::make_unique<TSelectorItems>(this)),
      appearance_(std::make_unique<TItemAppearance>(this))
{
    SetColor(clWindow);
    // This is connected before the panel exists; UpdateLayout returns early while panel_ is null.
    items_->OnChange = [this](TObject*) { UpdateLayout(); };
    panel_ = new TCustomItemSelector(this);
    panel_->SetParent(this);
    panel_->OnSelect = [this](TObject*) {
        if (OnItemSelect)
            OnItemSelect(this);
    };
    UpdateLayout();
}

void TPlusCustomItemSelector::SetColumns(int v)
{
    // Zero and negative values are ignored and the former number of columns stays.
    if (v > 0 && v != columns_) {
        columns_ = v;
        UpdateLayout();
    }
}

// Selecting from code fires OnItemSelect just as a click does, so a caller that only wants to show
// a selection has to disconnect the event first, as LoadSelector does.
void TPlusCustomItemSelector::SetItemIndex(int v)
{
    if (!panel_)
        return;
    panel_->SelectItem(v);
    ScrollIntoView(v);
}

void TPlusCustomItemSelector::SetSelectorType(TSelectorType v)
{
    if (v != selectorType_) {
        selectorType_ = v;
        UpdateLayout();
    }
}

void TPlusCustomItemSelector::SetImages(TCustomImageList* v)
{
    // Only another list causes a layout; if images of the same list change, UpdateLayout has to be
    // called.
    if (v != images_) {
        images_ = v;
        UpdateLayout();
    }
}

void TPlusCustomItemSelector::SetColorBoxWidth(int v)
{
    if (v != boxWidth_) {
        boxWidth_ = v;
        UpdateLayout();
    }
}

void TPlusCustomItemSelector::SetColorBoxHeight(int v)
{
    if (v != boxHeight_) {
        boxHeight_ = v;
        UpdateLayout();
    }
}

void TPlusCustomItemSelector::UpdateLayout()
{
    if (!panel_)
        return;
    panel_->UpdateLayout();
    PlacePanel();
}

// Brings the scroll bar, the scroll position and the panel's place into line. Code that changes
// scroll_ may overshoot freely as long as it calls this afterwards.
void TPlusCustomItemSelector::PlacePanel()
{
    if (placing_)
        return; // showing or hiding the bar resizes the client area, which places again
    placing_ = true;
    const bool bar = panel_->Height() > Height();
    if (bar != vertBar_) {
        vertBar_ = bar;
        ShowScrollBar(Handle(), SB_VERT, bar);
    }
    // A panel 400 high in a client area of 150 can scroll by 250 at most, so 300 becomes 250 and
    // -10 becomes 0.
    const int maxScroll = std::max(0, panel_->Height() - ClientHeight());
    scroll_ = std::clamp(scroll_, 0, maxScroll);
    if (vertBar_) {
        SCROLLINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.nMin = 0;
        // Windows lets the thumb go to nMax - nPage + 1, here 399 - 150 + 1 = 250, which equals
        // maxScroll.
        info.nMax = panel_->Height() - 1;
        info.nPage = UINT(std::max(1, ClientHeight()));
        info.nPos = scroll_;
        SetScrollInfo(Handle(), SB_VERT, &info, TRUE);
    }
    panel_->SetBounds(0, -scroll_, panel_->Width(), panel_->Height());
    placing_ = false;
}

void TPlusCustomItemSelector::ScrollBy(int Code)
{
    const int line = items_->Count() > 0 ? std::max(1, items_->Items(0)->ItemRect.Height()) : 16;
    const int page = std::max(1, ClientHeight());
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_TRACKPOS | SIF_POS;
    // The scroll message carries just 16 bits of the thumb's position, so the full value is
    // fetched from the bar.
    GetScrollInfo(Handle(), SB_VERT, &info);
    switch (Code) {
    case SB_LINEUP: scroll_ -= line; break;
    case SB_LINEDOWN: scroll_ += line; break;
    case SB_PAGEUP: scroll_ -= page; break;
    case SB_PAGEDOWN: scroll_ += page; break;
    case SB_TOP: scroll_ = 0; break;
    // This is beyond the furthest position on purpose of reaching the end; PlacePanel cuts it
    // back.
    case SB_BOTTOM: scroll_ = panel_->Height(); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: scroll_ = info.nTrackPos; break;
    default: return;
    }
    PlacePanel();
}

// In these six methods the index is read again after the move, because the panel may have stopped
// at an end or refused a disabled item.
void TPlusCustomItemSelector::SelectFirst() { if (panel_) { panel_->SelectFirst(); ScrollIntoView(ItemIndex()); } }
void TPlusCustomItemSelector::SelectLast() { if (panel_) { panel_->SelectLast(); ScrollIntoView(ItemIndex()); } }
void TPlusCustomItemSelector::SelectNext() { if (panel_) { panel_->SelectNext(); ScrollIntoView(ItemIndex()); } }
void TPlusCustomItemSelector::SelectPrevious() { if (panel_) { panel_->SelectPrevious(); ScrollIntoView(ItemIndex()); } }
void TPlusCustomItemSelector::HotNext() { if (panel_) { panel_->HotNext(); ScrollIntoView(GetItemHot()); } }
void TPlusCustomItemSelector::HotPrevious() { if (panel_) { panel_->HotPrevious(); ScrollIntoView(GetItemHot()); } }

bool TPlusCustomItemSelector::SelectByText(const String& Prefix)
{
    return panel_ ? panel_->SelectByText(Prefix) : false;
}

int TPlusCustomItemSelector::VisibleItemCount() const
{
    if (!panel_ || items_->Count() == 0)
        return 0;
    const int h = items_->Items(0)->ItemRect.Height();
    // The division comes first, so only whole rows count: 150 high with rows of 40 gives 3 rows,
    // and 6 items in 2 columns. The result can exceed the number of items.
    return h <= 0 ? 0 : Height() / h * columns_;
}

TSize TPlusCustomItemSelector::GetPanelSize() const
{
    return panel_ ? TSize{panel_->Width(), panel_->Height()} : TSize{100, 50};
}

// Scrolls just far enough to show the item. In a client area of 150, a row from 140 to 180 moves
// the view down by 30; a row starting 20 above the visible part moves it up by 20.
void TPlusCustomItemSelector::ScrollIntoView(int Index)
{
    if (!panel_ || Index < 0 || Index >= items_->Count() || panel_->Height() <= ClientHeight())
        return;
    TRect r = items_->Items(Index)->ItemRect;
    r.Top -= scroll_;
    r.Bottom -= scroll_;
    const int ch = ClientHeight();
    if (r.Top < 0)
        scroll_ += r.Top;
    else if (r.Bottom > ch) {
        // A row taller than the client area cannot fit, so its bottom is moved to make the
        // scrolling end with its top edge at the top.
        if (r.Height() > ch)
            r.Bottom = ch + r.Top;
        scroll_ += r.Bottom - ch;
    }
    PlacePanel();
}

void TPlusCustomItemSelector::Dispatch(TMessage& m)
{
    if (m.Msg == WM_GETDLGCODE) {
        m.Result = 5;
        return;
    }
    if (m.Msg == WM_MOUSEWHEEL) {
        // One wheel notch is 120, which scrolls by 30 pixels; turning the wheel up gives a
        // positive value and so lowers scroll_.
        scroll_ -= m.WheelDelta() / 4;
        PlacePanel();
        return;
    }
    if (m.Msg == WM_VSCROLL && panel_) {
        ScrollBy(LOWORD(m.WParam));
        return;
    }
    TCustomControl::Dispatch(m);
    // The base class handles the resize first; the bar and the scroll limit are then worked out
    // from the new height.
    if (m.Msg == WM_SIZE && panel_)
        PlacePanel();
}
