/*
 * Keeps a list of image items, one of which is the value, and shows them in a drop-down form
 * through an item selector control. Each opening copies the items, their look and the current
 * index into the selector, so edits to the items show at the next opening. A choice comes back
 * from the selector's select event to SetItemIndex, which stores it, repaints and fires the change
 * events. A flag raised around selections made by code keeps the list open, while a click closes
 * it. The index held at opening is saved so that cancelling can restore it.
 */
#include "components/dropdown/PlusImagePickerDropDown.h"

#include "platform/framework/Forms.h"
#include "platform/win/WinGdi.h"
#include "platform/win/WinWindow.h"

#include <algorithm>

// ---------------------------------------------------------------- items

void TImageItem::Assign(TPersistent* Source)
{
    if (auto* s = dynamic_cast<TImageItem*>(Source)) {
        SetCaption(s->caption_);
        SetImageIndex(s->imageIndex_);
        image_->Assign(s->image_.get());
        Hint = s->Hint;
        return;
    }
    TCollectionItem::Assign(Source);
}

// ---------------------------------------------------------------- the picker

TPlusImagePickerDropDown::TPlusImagePickerDropDown(TComponent* AOwner)
    : TPlusCustomDropDown(AOwner), items_(std::make_unique<TImageItems>(this)),
      itemAppearance_(std::make_unique<TItemAppearance>(this))
{
    itemAppearance_->SetColorStyle(1);
    SetEditorEnabled(false);
    DropDownEnabled = true;
    SetCursor(crArrow);
    // A virtual call inside a constructor runs this class's version, so an override in a subclass
    // is not reached here.
    CreateDropDownForm();
}

TPlusImagePickerDropDown::~TPlusImagePickerDropDown() = default;

void TPlusImagePickerDropDown::CreateDropDownForm()
{
    TPlusCustomDropDown::CreateDropDownForm();
    if (!form_)
        return;
    if (!itemSelector_) {
        itemSelector_ = new TPlusCustomItemSelector(this);
        itemSelector_->SetParent(form_);
        itemSelector_->SetSelectorType(stImage);
        itemSelector_->SetBounds(0, 0, itemSelector_->Width(), 150);
    }
    itemSelector_->SetColor(DropDownColor);
    itemSelector_->UpdateLayout();
    SetDropDownControl(itemSelector_);
}

void TPlusImagePickerDropDown::LoadSelector()
{
    TPlusCustomItemSelector* s = itemSelector_;
    if (!s)
        return;
    // Setting the index below fires OnItemSelect; left connected, it would run
    // SelectorItemSelected and close the drop-down while it is being opened.
    s->OnItemSelect = nullptr;
    s->SetColumns(Columns);
    s->SetImages(Images());
    s->ItemLayout = Layout;
    s->SetColor(DropDownColor);
    s->ItemAppearance()->Assign(itemAppearance_.get());
    s->Items()->Clear();
    for (int i = 0; i < items_->Count(); ++i) {
        TSelectorItem* it = s->Items()->Add();
        it->SetCaption(items_->GetItem(i)->Caption());
        it->Image()->Assign(items_->GetItem(i)->Image());
        it->SetImageIndex(items_->GetItem(i)->ImageIndex());
        it->Hint = items_->GetItem(i)->Hint;
    }
    // Clearing and adding items trigger no layout, so it is done here, before SetItemIndex needs
    // the cell positions to scroll to the chosen item.
    s->UpdateLayout();
    s->SetItemIndex(itemIndex_);
    s->OnItemSelect = [this](TObject*) { SelectorItemSelected(); };
    s->ShowHint = ShowHint;
}

void TPlusImagePickerDropDown::BeforeDropDown()
{
    TPlusCustomDropDown::BeforeDropDown();
    LoadSelector();
    if (itemSelector_) {
        if (OnDrawItem)
            itemSelector_->OnDrawItem = [this](TObject*, TCanvas* c, TRect r, int i) { OnDrawItem(this, c, r, i); };
        else
            itemSelector_->OnDrawItem = nullptr;
    }
    oldItemIndex_ = itemIndex_;
}

void TPlusImagePickerDropDown::AdaptDropDownSize()
{
    if (itemSelector_) {
        itemSelector_->Align = alNone;
        const TSize size = itemSelector_->GetPanelSize();
        if (DropDownWidth() <= 0)
            itemSelector_->SetWidth(size.cx);
        if (DropDownHeight() <= 0)
            itemSelector_->SetHeight(size.cy);
    }
    TPlusCustomDropDown::AdaptDropDownSize();
    // The scroll bar takes its width out of the form, so the form grows by that much to keep the
    // cells fully visible.
    if (form_ && itemSelector_ && itemSelector_->VertScrollBarVisible())
        form_->SetWidth(form_->Width() + GetSystemMetrics(SM_CXVSCROLL));
}

void TPlusImagePickerDropDown::HideDropDown(bool Cancel)
{
    TPlusCustomDropDown::HideDropDown(Cancel);
    // Opened at item 2 and moved to 5, a cancel goes back to 2 and fires the change events again;
    // with no move, SetItemIndex returns at once.
    if (Cancel && itemSelector_)
        SetItemIndex(oldItemIndex_);
}

void TPlusImagePickerDropDown::SelectorItemSelected()
{
    SetItemIndex(itemSelector_->ItemIndex());
    if (!internalSelect_)
        HideDropDown(false);
}

void TPlusImagePickerDropDown::SetItemIndex(int Value)
{
    // Only the upper bound is checked: a negative value passes and means that nothing is chosen.
    if (Value == itemIndex_ || Value >= items_->Count())
        return;
    itemIndex_ = Value;
    Invalidate();
    // The OnChange handler may destroy this picker, so the life token is taken beforehand and
    // tested before any member is touched again.
    const auto life = Life();
    if (OnChange)
        OnChange(this);
    if (*life && OnSelect)
        OnSelect(this);
}

void TPlusImagePickerDropDown::AddImageListItems()
{
    if (!Images())
        return;
    for (int i = 0; i < Images()->Count(); ++i)
        items_->Add()->SetImageIndex(i);
}

int TPlusImagePickerDropDown::GetSelectedImageIndex() const
{
    // Removing items does not adjust itemIndex_, so it can point past the end of the list.
    if (itemIndex_ < 0 || itemIndex_ >= items_->Count())
        return -1;
    return items_->GetItem(itemIndex_)->ImageIndex();
}

void TPlusImagePickerDropDown::SelectImageIndex(int AImageIndex)
{
    // Passing -1 picks the first item that has no image index, if there is one, rather than
    // clearing the choice.
    for (int i = 0; i < items_->Count(); ++i)
        if (items_->GetItem(i)->ImageIndex() == AImageIndex) {
            SetItemIndex(i);
            return;
        }
    SetItemIndex(-1);
}

// ---------------------------------------------------------------- keys and wheel

void TPlusImagePickerDropDown::SelectInList(int v)
{
    if (!itemSelector_ || v < 0 || v >= itemSelector_->Items()->Count())
        return;
    Internal([&] {
        itemSelector_->SetItemIndex(v);
        itemSelector_->ScrollIntoView(itemSelector_->ItemIndex());
    });
}

void TPlusImagePickerDropDown::SelectNext()
{
    TPlusCustomDropDown::SelectNext();
    if (!Enabled() || ReadOnly() || !itemSelector_)
        return;
    // In an open list only the hot item moves and the value stays until it is picked; in a closed
    // one the value itself changes.
    if (IsDroppedDown())
        itemSelector_->HotNext();
    else
        Internal([&] { itemSelector_->SelectNext(); });
}

void TPlusImagePickerDropDown::SelectPrevious()
{
    TPlusCustomDropDown::SelectPrevious();
    if (!Enabled() || ReadOnly() || !itemSelector_)
        return;
    if (IsDroppedDown())
        itemSelector_->HotPrevious();
    else
        Internal([&] { itemSelector_->SelectPrevious(); });
}

void TPlusImagePickerDropDown::Dispatch(TMessage& m)
{
    if (m.Msg != WM_KEYDOWN) {
        TPlusCustomDropDown::Dispatch(m);
        return;
    }
    const WORD key = WORD(m.WParam);
    bool picked = false;
    if (key == VK_RETURN && Enabled() && IsDroppedDown() && itemSelector_ && itemSelector_->GetItemHot() >= 0) {
        // Picking the hot item closes the list through SelectorItemSelected, so picked keeps for
        // the key handling below what IsDroppedDown can no longer tell.
        itemSelector_->SetItemIndex(itemSelector_->GetItemHot());
        picked = true;
    }
    const auto life = Life();
    EditKeyDown(m);
    if (!*life || !Enabled() || GetKeyState(VK_MENU) < 0)
        return;
    HandleListedPickerKey(*this, key, picked, items_->Count());
}

// ---------------------------------------------------------------- looks

void TPlusImagePickerDropDown::PaintWindow(HDC dc)
{
    TPlusCustomDropDown::PaintWindow(dc);
    DrawSelectedImage(dc);
}

void TPlusImagePickerDropDown::DrawSelectedImage(HDC dc)
{
    TCanvas c;
    c.SetHandle(dc);
    const TRect r = GetEditRect();
    if (OnDrawSelectedImage) {
        OnDrawSelectedImage(this, &c, r);
    } else if (itemIndex_ >= 0 && itemIndex_ < items_->Count()) {
        const TImageItem* item = items_->GetItem(itemIndex_);
        TPicture* picture = item->Image();
        if (picture->Graphic() && !picture->Graphic()->Empty()) {
            // Centres the picture: 16 wide in a 100 wide edit starts 42 in. A larger one gets a
            // negative offset and overhangs both sides equally.
            c.Draw(r.Left + (r.Width() - picture->Width()) / 2, r.Top + (r.Height() - picture->Height()) / 2,
                   picture->Graphic());
        } else if (Images() && item->ImageIndex() >= 0) {
            Images()->Draw(&c, r.Left + (r.Width() - Images()->Width()) / 2,
                           r.Top + (r.Height() - Images()->Height()) / 2, item->ImageIndex(), true);
        }
    }
    c.SetHandle(nullptr);
}

void TPlusImagePickerDropDown::SetSelectionColorStyle(uint8_t Style)
{
    TPlusCustomDropDown::SetSelectionColorStyle(Style);
    if (itemSelector_)
        itemSelector_->ItemAppearance()->SetColorStyle(Style);
}

void TPlusImagePickerDropDown::ApplyColorStyle(uint8_t Style)
{
    TPlusCustomDropDown::ApplyColorStyle(Style);
    // The selector receives these colours when LoadSelector next runs, so a list already open
    // keeps its look.
    ApplyItemAppearanceStyle(itemAppearance_.get(), Style);
}
