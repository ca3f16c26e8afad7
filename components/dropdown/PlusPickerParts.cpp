/*
 * Gathers typed characters into a search text and turns a picker's navigation keys into moves in
 * its item selector. The caller describes its state and callbacks in a TSelectorKeys;
 * HandleSelectorKey chooses among them by the key and by whether the pop-up is open. Character
 * keys go through TTypeAhead, whose growing text is looked up in the selector until the timer
 * clears it.
 */
#include "components/dropdown/PlusPickerParts.h"

#include "components/dropdown/PlusDropDown.h"
#include "platform/win/WinWindow.h"

#include <algorithm>

TTypeAhead::TTypeAhead(TComponent* owner) : timer_(new TTimer(owner))
{
    timer_->SetEnabled(false);
    timer_->SetInterval(500);
    timer_->SetOnTimer([this](TObject*) {
        timer_->SetEnabled(false);
        text_.clear();
    });
}

TTypeAhead::~TTypeAhead()
{
    // the timer goes with its owner, after this
    timer_->SetEnabled(false);
    timer_->SetOnTimer(nullptr);
}

const String& TTypeAhead::Add(char c)
{
    text_.push_back(c);
    timer_->SetEnabled(true);
    return text_;
}

bool HandleSelectorKey(WORD key, const TSelectorKeys& k)
{
    TPlusCustomItemSelector* s = k.selector;
    const bool open = k.open && s;
    switch (key) {
    case VK_PRIOR:
    case VK_NEXT: {
        if (!s)
            break;
        // Page keys also act while the pop-up is closed, when the selector may hold another number
        // of items than the picker; it is reloaded before a page is counted.
        if (s->Items()->Count() != k.count)
            k.reload();
        const int n = s->VisibleItemCount();
        if (n <= 0)
            break;
        if (key == VK_PRIOR)
            k.selectInList(std::max(s->ItemIndex() - n, 0));
        else if (const int v = std::min(s->ItemIndex() + n, k.count - 1); v >= 0)
            k.selectInList(v);
        break;
    }
    case VK_END:
    case VK_HOME:
        if (open)
            k.internal([&] { key == VK_END ? s->SelectLast() : s->SelectFirst(); });
        else if (!k.open && (key == VK_END ? k.closedLast : k.closedFirst))
            (key == VK_END ? k.closedLast : k.closedFirst)();
        break;
    case VK_LEFT:
    case VK_RIGHT:
        if (open && !k.editorEnabled)
            k.internal([&] { key == VK_LEFT ? s->SelectPrevious() : s->SelectNext(); });
        break;
    case VK_UP:
    case VK_DOWN:
        if (open) {
            const int step = key == VK_UP ? -k.rowStep : k.rowStep;
            // With nothing selected either key picks item 0. Otherwise the index is passed on
            // unclamped: item 1 with rowStep 4 gives -3 on Up.
            k.selectInList(s->ItemIndex() < 0 ? 0 : s->ItemIndex() + step);
            if (k.rowStepped)
                k.rowStepped();
        } else if (!k.open && k.closedStep) {
            k.closedStep(key == VK_UP ? -1 : 1);
        }
        break;
    default:
        if (s && k.typeAhead && GetKeyState(VK_CONTROL) >= 0 && key >= 0x20 && key < 0x80) {
            const String& text = k.typeAhead->Add(char(key));
            k.internal([&] { s->SelectByText(text); });
        }
        break;
    }
    // The four arrows have consecutive codes from VK_LEFT to VK_DOWN. Home, End and type-ahead
    // give false even when they moved the selection.
    return open && (key == VK_PRIOR || key == VK_NEXT || (key >= VK_LEFT && key <= VK_DOWN));
}
