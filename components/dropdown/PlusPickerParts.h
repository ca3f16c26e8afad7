#pragma once
// What the detail, image and colour pickers share: their items' caption and the storing of an
// item's properties, and the type-ahead that gathers typed characters into a search text.
#include "platform/framework/ExtCtrls.h"
#include "platform/rtl/Classes.h"

#include <functional>

// An item of a picker: a property stored through Store tells the collection only when its
// value really changed.
class TPickerItem : public TCollectionItem {
public:
    explicit TPickerItem(TCollection* c) : TCollectionItem(c) {}
    String Caption() const { return caption_; }
    void SetCaption(const String& v) { Store(caption_, v); }

protected:
    template <class T>
    void Store(T& field, const T& value)
    {
        if (value != field) {
            field = value;
            Changed(false);
        }
    }
    String caption_;
};

// Characters typed within 500 ms of the first one of a burst search together: the search text
// is forgotten when the 500 ms timer (a component of the picker) ticks.
class TTypeAhead {
public:
    explicit TTypeAhead(TComponent* owner);
    ~TTypeAhead();
    TTypeAhead(const TTypeAhead&) = delete;
    TTypeAhead& operator=(const TTypeAhead&) = delete;
    // Adds a typed character and gives the search text so far.
    const String& Add(char c);
    const String& Text() const { return text_; }

private:
    TTimer* timer_;
    String text_;
};

class TPlusCustomItemSelector;

// The keys of a picker whose pop-up lists its items in an item selector (the detail and image
// pickers, the colour picker's list): each key moves in the open list, or through the picker's own
// routines while the pop-up is closed. The pickers differ only in what they give here.
struct TSelectorKeys {
    TPlusCustomItemSelector* selector = nullptr; // null until the pop-up is first made
    bool open = false;                           // the pop-up is shown
    bool editorEnabled = false;                  // the picker's text can be typed in
    int count = 0;                               // the picker's items
    int rowStep = 1;                             // items from one row of the list to the next
    TTypeAhead* typeAhead = nullptr;
    std::function<void()> reload;                // gives the selector the picker's items
    std::function<void(int)> selectInList;       // selects an item of the list
    std::function<void(const std::function<void()>&)> internal; // a change the picker makes itself
    std::function<void()> rowStepped;            // after Up or Down in the open list (optional)
    std::function<void()> closedFirst;           // Home while closed (optional)
    std::function<void()> closedLast;            // End while closed (optional)
    std::function<void(int)> closedStep;         // Up (-1) and Down (+1) while closed (optional)
};
// Page Up and Down, Home, End, the arrows and type-ahead characters; true when the key moved in
// the open list (a page or arrow key while the pop-up is shown).
bool HandleSelectorKey(WORD key, const TSelectorKeys& keys);

// The keys of a picker whose pop-up lists its own items in a selector of Columns columns and whose
// closed picker steps through the same items by their index (the colour and image pickers).
// Return tells OnSelect unless the key already picked the list's hot item (picked), which told it.
// The picker gives its items' count and lets this routine reach its list (a friend).
template <class Picker>
void HandleListedPickerKey(Picker& p, WORD key, bool picked, int count)
{
    if (key == VK_RETURN) {
        if (!picked && p.OnSelect)
            p.OnSelect(&p);
        return;
    }
    TSelectorKeys keys;
    keys.selector = p.itemSelector_;
    keys.open = p.IsDroppedDown();
    keys.editorEnabled = p.EditorEnabled();
    keys.count = count;
    keys.rowStep = p.Columns;
    keys.typeAhead = &p.typeAhead_;
    keys.reload = [&p] { p.LoadSelector(); };
    keys.selectInList = [&p](int v) { p.SelectInList(v); };
    keys.internal = [&p](const std::function<void()>& change) { p.Internal(change); };
    keys.closedFirst = [&p, count] {
        if (count > 0)
            p.SetItemIndex(0);
    };
    keys.closedLast = [&p, count] {
        if (count > 0)
            p.SetItemIndex(count - 1);
    };
    keys.closedStep = [&p, count](int delta) {
        if (count == 0)
            return;
        if (p.ItemIndex() < 0)
            p.SetItemIndex(0);
        else if (p.ItemIndex() + delta >= 0 && p.ItemIndex() + delta < count)
            p.SetItemIndex(p.ItemIndex() + delta);
    };
    HandleSelectorKey(key, keys);
}
