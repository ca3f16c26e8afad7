/*
 * Shows a list of items with caption, picture and notes under an edit field, and completes typed
 * text from the captions. items_ is the master list; before each opening LoadSelector copies it
 * into itemSelector_, which shows the rows, while size and drawing come back to this class.
 * itemIndex_ is the selected item, and a choice in the list reaches it through
 * SelectorItemSelected and SetItemIndex. Keys pass through Dispatch to ListKey first and then to
 * the editor. autoCompleting_ tells typing from text set by code: KeyDown sets it by the key, and
 * SetText calls made here are wrapped in switching it off.
 */
#include "components/dropdown/PlusDetailDropDown.h"

#include "platform/framework/Forms.h"
#include "platform/win/WinGdi.h"
#include "platform/win/WinWindow.h"

#include <algorithm>

// ---------------------------------------------------------------- items

void TDetailItem::Assign(TPersistent* Source)
{
    if (auto* s = dynamic_cast<TDetailItem*>(Source)) {
        SetCaption(s->caption_);
        SetImageIndex(s->imageIndex_);
        image_->Assign(s->image_.get());
        Notes = s->Notes;
        return;
    }
    TCollectionItem::Assign(Source);
}

// The comparison is exact, including case, unlike the completion in Change. With equal captions
// the first one wins; -1 means none.
int TDetailItems::IndexOfCaption(const String& Text) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Caption() == Text)
            return i;
    return -1;
}

// ---------------------------------------------------------------- the drop-down

TPlusDetailDropDown::TPlusDetailDropDown(TComponent* AOwner)
    : TPlusCustomDropDown(AOwner), items_(std::make_unique<TDetailItems>(this)),
      itemAppearance_(std::make_unique<TItemAppearance>(this)), captionFont_(std::make_unique<TFont>()),
      notesFont_(std::make_unique<TFont>())
{
    itemAppearance_->SetColorStyle(1);
    SetEditorEnabled(true);
    DropDownEnabled = true;
    captionFont_->Assign(Font());
    notesFont_->Assign(Font());
    CreateDropDownForm();
}

TPlusDetailDropDown::~TPlusDetailDropDown() = default;

void TPlusDetailDropDown::CreateDropDownForm()
{
    TPlusCustomDropDown::CreateDropDownForm();
    if (!form_)
        return;
    // The selector is created once, but its colour, its layout and its role as the drop-down's
    // control are renewed on each call.
    if (!itemSelector_) {
        itemSelector_ = new TPlusCustomItemSelector(this);
        itemSelector_->SetParent(form_);
        itemSelector_->SetSelectorType(stImage);
        itemSelector_->SetBounds(0, 0, itemSelector_->Width(), 150);
        itemSelector_->OnDrawItem = [this](TObject*, TCanvas* c, TRect r, int i) { DrawDetailItem(c, r, i); };
        itemSelector_->OnItemSize = [this](TObject*, TSize& s) { DetailItemSize(s); };
        itemSelector_->UpdateLayout();
        itemSelector_->OnResize = [this](TObject*) { itemSelector_->UpdateLayout(); };
    }
    itemSelector_->SetColor(DropDownColor);
    itemSelector_->UpdateLayout();
    SetDropDownControl(itemSelector_);
}

void TPlusDetailDropDown::LoadSelector()
{
    TPlusCustomItemSelector* s = itemSelector_;
    if (!s)
        return;
    // Detached while the list is filled, so that setting the index below is not taken for a choice
    // by the user, which would close the list.
    s->OnItemSelect = nullptr;
    s->SetColumns(1);
    s->SetImages(Images());
    s->ItemLayout = Layout;
    s->SetColor(DropDownColor);
    s->ItemAppearance()->Assign(itemAppearance_.get());
    s->Items()->Clear();
    // Rows are copied in order, so a row number in the selector is also an index into items_.
    // DrawDetailItem and SelectorItemSelected depend on that.
    for (int i = 0; i < items_->Count(); ++i) {
        TSelectorItem* it = s->Items()->Add();
        it->SetCaption(items_->Items(i)->Caption());
        it->Image()->Assign(items_->Items(i)->Image());
        it->SetImageIndex(items_->Items(i)->ImageIndex());
    }
    s->UpdateLayout();
    s->SetItemIndex(itemIndex_);
    s->OnItemSelect = [this](TObject*) { SelectorItemSelected(); };
}

void TPlusDetailDropDown::BeforeDropDown()
{
    TPlusCustomDropDown::BeforeDropDown();
    LoadSelector();
    // Kept so that HideDropDown can go back to it when the list is cancelled.
    oldItemIndex_ = itemIndex_;
}

void TPlusDetailDropDown::ShowDropDown()
{
    TPlusCustomDropDown::ShowDropDown();
    // only a shown list can take the focus (an OnDropDown may have refused the opening)
    if (itemSelector_ && IsDroppedDown() && itemSelector_->CanFocus())
        itemSelector_->SetFocus();
}

void TPlusDetailDropDown::AdaptDropDownSize()
{
    if (itemSelector_) {
        itemSelector_->Align = alNone;
        // A width or height of 0 or less means that none is set: the list then takes the control's
        // width and a height of 100.
        if (DropDownWidth() <= 0)
            itemSelector_->SetWidth(Width());
        if (DropDownHeight() <= 0)
            itemSelector_->SetHeight(100);
    }
    TPlusCustomDropDown::AdaptDropDownSize();
}

void TPlusDetailDropDown::DropDownFormShown()
{
    TPlusCustomDropDown::DropDownFormShown();
    if (itemSelector_)
        itemSelector_->UpdateLayout();
}

void TPlusDetailDropDown::HideDropDown(bool Cancel)
{
    TPlusCustomDropDown::HideDropDown(Cancel);
    // Moving through the open list may have changed the selection already, so cancelling restores
    // the one from before the opening. If there was none (-1), nothing is restored.
    if (Cancel && itemSelector_ && oldItemIndex_ != -1)
        SetItemIndex(oldItemIndex_);
}

void TPlusDetailDropDown::DetailItemSize(TSize& Size)
{
    // A set drop-down width comes first, then the form's, then the control's own. With 200, a
    // border of 1 and no scroll bar a row is 200 - 2 - 4 = 194 wide; a bar of 17 leaves 177.
    const int W = DropDownWidth() > 0 ? DropDownWidth() : (form_ ? form_->Width() : Width());
    const int bar = itemSelector_ && itemSelector_->VertScrollBarVisible() ? GetSystemMetrics(SM_CXVSCROLL) : 0;
    Size = TSize{W - 2 * GetSystemMetrics(SM_CXBORDER) - 4 - bar, ItemHeight};
}

void TPlusDetailDropDown::DrawDetailItem(TCanvas* c, TRect R, int Index)
{
    // A handler takes over the whole row: neither picture, caption nor notes are drawn here then.
    if (OnDrawSelectedImage) {
        OnDrawSelectedImage(this, c, R);
        return;
    }
    if (Index < 0 || Index >= items_->Count())
        return;
    const TDetailItem* item = items_->Items(Index);
    const String& caption = item->Caption();
    TPicture* picture = item->Image();
    // An item's own picture goes before its image index. Beside a caption it stands 2 pixels from
    // the left; alone it is centred, so a picture 32 wide in a row of 194 starts at 81. R.Left
    // then moves past it for the text.
    if (picture->Graphic() && !picture->Graphic()->Empty()) {
        const int x = !caption.empty() ? R.Left + 2 : R.Left + (R.Width() - picture->Width()) / 2;
        if (TBitmap* b = dynamic_cast<TBitmap*>(picture->Graphic()))
            b->Transparent = true;
        c->Draw(x, R.Top + (R.Height() - picture->Height()) / 2, picture->Graphic());
        R.Left += picture->Width() + 4;
    } else if (Images() && item->ImageIndex() >= 0) {
        const int w = Images()->Width(), h = Images()->Height();
        const int x = !caption.empty() ? R.Left + 2 : R.Left + (R.Width() - w) / 2;
        Images()->Draw(c, x, R.Top + (R.Height() - h) / 2, item->ImageIndex(), true);
        R.Left += w + 4;
    }
    const bool hot = itemSelector_ && Index == itemSelector_->GetItemHot();
    // The selected colour is set last and so wins over the hot one. A row that is neither keeps
    // the colour of its font, which is why the font must be assigned before this runs.
    auto colourFor = [&](TFont* f) {
        if (hot)
            f->Color = itemAppearance_->ColorHotText;
        if (Index == itemIndex_)
            f->Color = itemAppearance_->ColorSelectedText;
    };
    c->Font->Assign(captionFont_.get());
    colourFor(c->Font);
    c->Brush->Style = bsClear;
    R.Left += 4, R.Top += 2, R.Right -= 4;
    RECT r = R;
    // DrawText works on the bare handle, so the font and brush set on the canvas have to be
    // selected into it first.
    c->RequiredState();
    DrawText(c->Handle(), caption.c_str(), -1, &r, DT_END_ELLIPSIS);
    if (item->Notes.empty())
        return;
    // Measured while the caption's font is still on the canvas; the notes start below that line.
    R.Top += c->TextHeight("gh");
    c->Font->Assign(notesFont_.get());
    colourFor(c->Font);
    TSize size;
    DrawHtmlCaption(c, item->Notes, R, size, true, Images());
}

void TPlusDetailDropDown::SelectorItemSelected()
{
    SetItemIndex(itemSelector_->ItemIndex());
    if (itemIndex_ >= 0 && itemIndex_ < items_->Count()) {
        const String caption = items_->Items(itemIndex_)->Caption();
        const bool completing = autoCompleting_;
        autoCompleting_ = false;
        // SetItemIndex does nothing for the item already selected, but the editor may hold other
        // text by now, so the caption is written here in any case.
        SetText(caption);
        autoCompleting_ = completing;
        SetSelStart(0);
        SetSelLength(int(caption.size()));
    }
    // A selection made while internalSelect_ is set leaves the list open.
    if (!internalSelect_)
        HideDropDown(false);
}

// A new valid index shows its caption, selects the whole text and raises OnSelect last, when index
// and text agree. -1 clears the text without raising OnSelect. The present index and other values
// out of range are ignored.
void TPlusDetailDropDown::SetItemIndex(int Value)
{
    if (Value != itemIndex_ && Value >= 0 && Value < items_->Count()) {
        itemIndex_ = Value;
        const String caption = items_->Items(Value)->Caption();
        const bool completing = autoCompleting_;
        autoCompleting_ = false; // a caption shown is no typing of the user's
        SetText(caption);
        autoCompleting_ = completing;
        SetSelStart(0);
        SetSelLength(int(caption.size()));
        Invalidate();
        if (itemSelector_)
            itemSelector_->Invalidate();
        if (OnSelect)
            OnSelect(this);
        return;
    }
    if (Value != itemIndex_ && Value == -1) {
        const bool completing = autoCompleting_;
        autoCompleting_ = false;
        SetText("");
        autoCompleting_ = completing;
        itemIndex_ = -1;
    }
}

void TPlusDetailDropDown::SelectFirstItem()
{
    if (items_->Count() > 0)
        SetItemIndex(0);
}

void TPlusDetailDropDown::SelectLastItem()
{
    if (items_->Count() > 0)
        SetItemIndex(items_->Count() - 1);
}

// Does not wrap: on the last item nothing happens. With nothing selected the first item is taken,
// and SelectPreviousItem does the same.
void TPlusDetailDropDown::SelectNextItem()
{
    if (items_->Count() == 0)
        return;
    if (itemIndex_ < 0)
        SetItemIndex(0);
    else if (itemIndex_ + 1 < items_->Count())
        SetItemIndex(itemIndex_ + 1);
}

void TPlusDetailDropDown::SelectPreviousItem()
{
    if (items_->Count() == 0)
        return;
    if (itemIndex_ < 0)
        SetItemIndex(0);
    else if (itemIndex_ - 1 >= 0)
        SetItemIndex(itemIndex_ - 1);
}

// The range check lets SelectNext and SelectPrevious pass a neighbour unchecked: in a list of 5
// rows both 5 and -1 are ignored, so the selection stops at either end.
void TPlusDetailDropDown::SelectInList(int v)
{
    if (!itemSelector_ || v < 0 || v >= itemSelector_->Items()->Count())
        return;
    Internal([&] {
        itemSelector_->SetItemIndex(v);
        itemSelector_->ScrollIntoView(itemSelector_->ItemIndex());
    });
}

void TPlusDetailDropDown::SelectNext()
{
    TPlusCustomDropDown::SelectNext();
    // With the list closed the item itself changes; with it open the step goes through the list,
    // counted from the list's own row.
    if (!IsDroppedDown() || !itemSelector_) {
        SelectNextItem();
        return;
    }
    SelectInList(itemSelector_->ItemIndex() < 0 ? 0 : itemSelector_->ItemIndex() + 1);
    Invalidate();
}

void TPlusDetailDropDown::SelectPrevious()
{
    TPlusCustomDropDown::SelectPrevious();
    if (!IsDroppedDown() || !itemSelector_) {
        SelectPreviousItem();
        return;
    }
    SelectInList(itemSelector_->ItemIndex() < 0 ? 0 : itemSelector_->ItemIndex() - 1);
    Invalidate();
}

// ---------------------------------------------------------------- completion and keys

void TPlusDetailDropDown::Change()
{
    // Any new text makes an earlier completion void. Completion then runs only if the last key
    // allowed it.
    completionPending_ = false;
    TPlusCustomDropDown::Change();
    if (HasState(csDesigning) || !autoCompleting_)
        return;
    const String text = EditText();
    SetValueModified(!GetText().empty());
    // only a caret at the end of the typed text completes: an edit inside it stays as typed (so
    // does a text with letters beyond the code page)
    if (SelStart() != int(text.size()) || HoldsWideLetters())
        return;
    const String typed = text;
    // Upper case is used for comparing only. With the items Paris and Prague, typing "pr" skips
    // the first and matches the second, giving "prague". An empty text would match every caption
    // and is left out.
    const String upper = AnsiUpperCase(typed);
    if (!upper.empty()) {
        for (int i = 0; i < items_->Count(); ++i) {
            const String caption = AnsiUpperCase(items_->Items(i)->Caption());
            if (caption.compare(0, upper.size(), upper) != 0)
                continue;
            // the user's own letters are kept; the caption supplies the rest, at most 255
            const String completed =
                text.substr(0, upper.size()) + items_->Items(i)->Caption().substr(upper.size(), 255);
            // Set directly, because SetItemIndex would replace the user's letters with the caption
            // and select all of it.
            itemIndex_ = i;
            completedIndex_ = i;
            completedLength_ = int(upper.size());
            autoCompleting_ = false; // the text set here is no typing of the user's
            SetText(completed);
            autoCompleting_ = true;
            completionPending_ = true;
            // Only the added part is selected, so the next typed letter replaces it: for "prague"
            // from "pr" the selection starts at 2 and is 4 long.
            SetSelStart(int(upper.size()));
            SetSelLength(int(completed.size() - upper.size()));
            return;
        }
    }
    // No caption fits: the typed text stays, with the caret at its end and nothing selected.
    if (items_->Count() > 0 && !typed.empty()) {
        autoCompleting_ = false;
        SetText(typed);
        autoCompleting_ = true;
        SetSelStart(int(typed.size()));
        SetSelLength(0);
    }
}

void TPlusDetailDropDown::KeyDown(WORD& Key, TShiftState Shift)
{
    if (items_->Count() == 0) {
        TPlusCustomDropDown::KeyDown(Key, Shift);
        return;
    }
    // These keys must not complete, or deleting the added part would bring it straight back. Keys
    // other than these and Enter switch completion on again.
    if (Key == VK_BACK || Key == VK_ESCAPE || Key == VK_DELETE) {
        autoCompleting_ = false;
    } else if (Key == VK_RETURN) {
        // Enter selects an item only if the text is exactly its caption; other text is left alone.
        const int i = items_->IndexOfCaption(EditText());
        if (i != -1) {
            const bool completing = autoCompleting_;
            autoCompleting_ = false;
            SetText(items_->Items(i)->Caption());
            autoCompleting_ = completing;
            SetItemIndex(i);
            Change();
        }
    } else {
        autoCompleting_ = true;
    }
    TPlusCustomDropDown::KeyDown(Key, Shift);
    // The base gets Key by reference and may have changed it, so it is tested again. The index
    // then follows whatever text is in the editor after Escape.
    if (Key == VK_ESCAPE) {
        const int i = items_->IndexOfCaption(EditText());
        if (i >= 0)
            SetItemIndex(i);
    }
}

void TPlusDetailDropDown::KeyUp(WORD& Key, TShiftState Shift)
{
    TPlusCustomDropDown::KeyUp(Key, Shift);
    if (completionPending_) {
        SetItemIndex(completedIndex_);
        completionPending_ = false;
    }
}

// Hands the state and the actions of this control to the shared key handler, whose result tells
// Dispatch whether the key was used up.
bool TPlusDetailDropDown::ListKey(WORD key)
{
    TSelectorKeys keys;
    keys.selector = itemSelector_;
    keys.open = IsDroppedDown();
    keys.editorEnabled = EditorEnabled();
    keys.count = items_->Count();
    // Passed by address, so that type-ahead state lasts from one key to the next.
    keys.typeAhead = &typeAhead_;
    keys.reload = [this] { LoadSelector(); };
    keys.selectInList = [this](int v) { SelectInList(v); };
    keys.internal = [this](const std::function<void()>& change) { Internal(change); };
    keys.rowStepped = [this] { Invalidate(); };
    // While the editor is enabled, closedFirst and closedLast select nothing; closedStep works in
    // both cases.
    keys.closedFirst = [this] {
        if (!EditorEnabled())
            SelectFirstItem();
    };
    keys.closedLast = [this] {
        if (!EditorEnabled())
            SelectLastItem();
    };
    // Only the sign of delta counts: the selection moves by one item however large it is.
    keys.closedStep = [this](int delta) { delta < 0 ? SelectPreviousItem() : SelectNextItem(); };
    return HandleSelectorKey(key, keys);
}

void TPlusDetailDropDown::Dispatch(TMessage& m)
{
    if (m.Msg != WM_KEYDOWN) {
        TPlusCustomDropDown::Dispatch(m);
        return;
    }
    // GetKeyState is negative while a key is down, so combinations with Alt bypass the list and go
    // to EditKeyDown.
    if (Enabled() && GetKeyState(VK_MENU) >= 0) {
        // Handlers run by ListKey may destroy the control. The flag is held by this local copy,
        // and once it is false no member may be touched, so the method leaves at once.
        const auto life = Life();
        const bool swallowed = ListKey(WORD(m.WParam));
        if (!*life)
            return;
        if (swallowed) {
            // Marks the key as handled; EditKeyDown is not reached, so the editor does not act on
            // it as well.
            m.WParam = 0;
            m.Result = 1;
            return;
        }
    }
    EditKeyDown(m);
}

// ---------------------------------------------------------------- looks

void TPlusDetailDropDown::SetSelectionColorStyle(uint8_t Style)
{
    TPlusCustomDropDown::SetSelectionColorStyle(Style);
    if (itemSelector_)
        itemSelector_->ItemAppearance()->SetColorStyle(Style);
}

void TPlusDetailDropDown::ApplyColorStyle(uint8_t Style)
{
    TPlusCustomDropDown::ApplyColorStyle(Style);
    // Changes this control's own appearance object, which LoadSelector copies to the list at the
    // next opening.
    ApplyItemAppearanceStyle(itemAppearance_.get(), Style);
}
