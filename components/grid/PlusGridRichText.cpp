// Rich-text cells of the string grid: the hidden renderer and the rich-text editor, loading a
// cell into either and taking the rich text back, and drawing a rich-text cell.
#include "components/grid/PlusGrid.h"
#include "components/grid/PlusGridState.h"
#include "components/grid/PlusRichEdit.h"

#include "platform/rtl/Classes.h"

#include <cmath>

// Keeps two rich-edit controls, each created on first use, and moves rich text between cell
// strings and these controls through memory streams. The renderer stays invisible and is shared by
// the plain-text conversions and the drawing, so each of them loads its own text first and may not
// count on what an earlier call left there. Drawing selects and recolours text inside the
// renderer, then lets it format its content straight onto the canvas's device context, so the
// cell's stored text stays as it was.
TPlusRichEdit* TPlusStringGrid::GetRichEditRenderer()
{
    if (!st_->richEditRenderer_) {
        st_->richEditRenderer_ = new TPlusRichEdit(this);
        st_->richEditRenderer_->SetVisible(false);
        st_->richEditRenderer_->SetBorderStyle(bsNone);
        st_->richEditRenderer_->SetParent(this);
        st_->richEditRenderer_->SetBounds(0, 0, 0, 0);
        st_->richEditRenderer_->HandleNeeded();
        SetWindowTransparentStyle(st_->richEditRenderer_->Handle());
    }
    return st_->richEditRenderer_;
}

TPlusRichEdit* TPlusStringGrid::GetRichEditEditor()
{
    if (!st_->richEditEditor_) {
        st_->richEditEditor_ = new TPlusRichEdit(this);
        st_->richEditEditor_->SetVisible(false);
        st_->richEditEditor_->SetEnabled(false);
        st_->richEditEditor_->SetParent(this);
        st_->richEditEditor_->OnSelectionChange = [this](TObject* sender) { RichEditSelectionChange(sender); };
    }
    return st_->richEditEditor_;
}

void TPlusStringGrid::RichEditSelectionChange(TObject*)
{
    if (OnRichEditSelectionChange)
        OnRichEditSelectionChange(this);
}

namespace {

void LoadRichText(TPlusRichEdit* edit, const String& text)
{
    if (text.empty()) {
        edit->Clear();
    } else {
        TMemoryStream stream;
        stream.WriteBuffer(text.data(), long(text.size()));
        // Writing left the position at the end; without the rewind the load would find nothing to
        // read.
        stream.SetPosition(0);
        edit->Lines()->LoadFromStream(stream);
    }
    // Resets the modified flag, so that a later query reports changes made after the load and not
    // the load itself.
    edit->Perform(EM_SETMODIFY, 0, 0);
}

} // namespace

void TPlusStringGrid::LoadRichEditFromCell(int ACol, int ARow, TPlusRichEdit* RichEdit)
{
    if (!RichEdit)
        return;
    // The text of a merged range is read from its base cell, whichever of its cells is asked for.
    const TPoint base = BaseCellOf(ACol, ARow);
    LoadRichText(RichEdit, GetCellText(base.X, base.Y));
}

void TPlusStringGrid::RichEditToCellText(TPlusRichEdit* RichEdit, String& Text)
{
    Text.clear();
    if (!RichEdit)
        return;
    TMemoryStream stream;
    RichEdit->Lines()->SaveToStream(stream);
    const int64_t size = stream.Size();
    if (size <= 0)
        return;
    Text.resize(size_t(size));
    stream.SetPosition(0);
    stream.ReadBuffer(Text.data(), long(size));
}

String TPlusStringGrid::RichTextToPlainText(const String& text)
{
    TPlusRichEdit* renderer = GetRichEditRenderer();
    LoadRichText(renderer, text);
    return renderer->Text();
}

std::string TPlusStringGrid::RichTextToPlainUtf8(const String& text)
{
    TPlusRichEdit* renderer = GetRichEditRenderer();
    LoadRichText(renderer, text);
    return WideToUtf8(renderer->WideText());
}

void TPlusStringGrid::DrawRichTextCell(int ACol, int ARow, TCanvas* ACanvas, TRect R)
{
    if (HasState(csDesigning) || !ACanvas)
        return;
    TPlusRichEdit* renderer = GetRichEditRenderer();
    LoadRichEditFromCell(ACol, ARow, renderer);
    // selected text takes the selection's text colour unless the cell keeps its own colours
    const int displayCol = RealToDisplayColumn(ACol);
    const bool focusedCell = displayCol == Col() && ARow == Row() && HasFocusForDrawing();
    const bool selected = IsCellSelected(displayCol, ARow) &&
                          !(focusedCell && !Options().Contains(goDrawFocusSelected));
    if (selected && !SelectionRTFKeep) {
        renderer->SelectAll();
        if (SelectionTextColor() != clNone)
            renderer->SelAttributes()->SetColor(SelectionTextColor());
    }
    ACanvas->RequiredState();
    HDC dc = ACanvas->Handle();
    const int dpiX = GetDeviceCaps(dc, LOGPIXELSX), dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    // XYOffset is given for 96 dpi: an offset of 4 becomes 6 pixels at 144 dpi.
    const int dx = XYOffset.X * dpiX / 96, dy = XYOffset.Y * dpiY / 96;
    // EM_FORMATRANGE measures in twips, 1440 to the inch, so 48 pixels at 96 dpi give 720.
    auto twips = [](int pixels, int dpi) { return LONG(std::lround(double(pixels) / dpi * 1440.0)); };
    FORMATRANGE range;
    range.hdc = range.hdcTarget = dc;
    range.rc.left = twips(R.Left + dx, dpiX);
    range.rc.top = twips(R.Top + dy, dpiY);
    range.rc.right = range.rc.left + twips(R.Right - R.Left - 2 * dx, dpiX);
    range.rc.bottom = range.rc.top + twips(R.Bottom - R.Top - 2 * dy, dpiY);
    range.rcPage = range.rc;
    // The range 0 to -1 takes in the whole text.
    range.chrg = CHARRANGE{0, -1};
    renderer->Perform(EM_FORMATRANGE, 1, LPARAM(&range));
    // A null range frees the formatting data that the control cached for this device context; it
    // has to follow the drawing call.
    renderer->Perform(EM_FORMATRANGE, 0, 0);
}
