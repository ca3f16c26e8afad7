/*
 * Keeps a tree of menu items in step with Qt and turns Qt's triggers, shortcuts and context-menu
 * events into item clicks. The setters store a value in the item and push it to the item's
 * QAction; a change of structure goes through Rebuild, which refills the sub-menu and then tells
 * the menu at the root. The item tree holds the true state and the QAction is its copy. Main menus
 * put the root's actions on a bar laid over the form, while pop-up menus lend them to a temporary
 * QMenu. Links between controls and their pop-up menus live in one shared map.
 */
#include "platform/framework/Menus.h"

#include "platform/framework/Forms.h"

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QCursor>
#include <QEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <algorithm>
#include <map>

// ---------------------------------------------------------------- shortcuts

TShortCut ShortCut(WORD key, TShiftState shift)
{
    // Key code in the low byte, modifiers in the high bits: Ctrl with 'C' (0x43) gives 0x4043. The
    // mask stops high bits of the key from reading as modifiers.
    TShortCut s = key & 0xFF;
    if (shift.Contains(ssShift))
        s |= scShift;
    if (shift.Contains(ssCtrl))
        s |= scCtrl;
    if (shift.Contains(ssAlt))
        s |= scAlt;
    return s;
}

namespace {

struct KeyName {
    WORD key;
    const char* name;
};
const KeyName keyNames[] = {
    {VK_BACK, "BkSp"}, {VK_TAB, "Tab"},   {VK_ESCAPE, "Esc"},   {VK_RETURN, "Enter"}, {VK_SPACE, "Space"},
    {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"}, {VK_END, "End"},     {VK_HOME, "Home"},    {VK_LEFT, "Left"},
    {VK_UP, "Up"},      {VK_RIGHT, "Right"}, {VK_DOWN, "Down"}, {VK_INSERT, "Ins"},   {VK_DELETE, "Del"},
};

// An empty result means the key has no name here; ShortCutToText then gives no text at all, and
// TextToShortCut skips the code. Function keys are computed, so VK_F1 + 8 gives "F9".
String KeyText(WORD key)
{
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        return String(1, char(key));
    if (key >= VK_F1 && key <= VK_F1 + 11)
        return "F" + IntToStr(key - VK_F1 + 1);
    for (const KeyName& k : keyNames)
        if (k.key == key)
            return k.name;
    return String();
}

// The Qt key sequence of a shortcut (for the text Qt shows beside the item and its key).
QKeySequence SequenceOf(TShortCut s)
{
    if (s == 0)
        return QKeySequence();
    int qt = QtKeyOfVirtualKey(WORD(s & 0xFF));
    // A key without a Qt counterpart yields an empty sequence, so the item shows no key text
    // rather than bare modifiers.
    if (qt == 0)
        return QKeySequence();
    int mods = 0;
    if (s & scShift)
        mods |= Qt::ShiftModifier;
    if (s & scCtrl)
        mods |= Qt::ControlModifier;
    if (s & scAlt)
        mods |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(Qt::KeyboardModifiers(mods), Qt::Key(qt)));
}

} // namespace

String ShortCutToText(TShortCut s)
{
    const String key = KeyText(WORD(s & 0xFF));
    if (key.empty())
        return String();
    String text;
    if (s & scShift)
        text += "Shift+";
    if (s & scCtrl)
        text += "Ctrl+";
    if (s & scAlt)
        text += "Alt+";
    return text + key;
}

// Strips modifier prefixes in whatever order and letter case they come, then looks for the key
// whose KeyText equals the rest. "ctrl+shift+f9" collects 0x6000 and then matches VK_F9 (0x78),
// giving 0x6078. When the rest matches no name the collected modifiers are dropped too.
TShortCut TextToShortCut(const String& text)
{
    String rest = text;
    TShortCut mods = 0;
    for (;;) {
        if (SameText(rest.substr(0, 6), "Shift+"))
            mods |= scShift, rest = rest.substr(6);
        else if (SameText(rest.substr(0, 5), "Ctrl+"))
            mods |= scCtrl, rest = rest.substr(5);
        else if (SameText(rest.substr(0, 4), "Alt+"))
            mods |= scAlt, rest = rest.substr(4);
        else
            break;
    }
    for (int key = 1; key < 256; ++key)
        if (const String name = KeyText(WORD(key)); !name.empty() && SameText(name, rest))
            return TShortCut(mods | key);
    return 0;
}

// ---------------------------------------------------------------- TMenuItem

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), action_(std::make_unique<QAction>())
{
    // The lambda holds a bare `this`, which is why the destructor disconnects the action before
    // anything else is torn down.
    QObject::connect(action_.get(), &QAction::triggered, [this] { Application->Guard([this] { Click(); }, this); });
}

// Each sub-item is detached before it is deleted, so its own destructor finds no parent to call
// back into. One that has a different owner is detached and left alive. At the end the item takes
// itself out of its parent, which Clear relies on.
TMenuItem::~TMenuItem()
{
    BeginDestroy();
    QObject::disconnect(action_.get(), nullptr, nullptr, nullptr);
    // Sub-items this item does not own through the component tree are its own to free.
    while (!items_.empty()) {
        TMenuItem* item = items_.back();
        items_.pop_back();
        item->parent_ = nullptr;
        if (!item->Owner() || item->Owner() == this)
            delete item;
    }
    if (parent_)
        parent_->Remove(this);
}

void TMenuItem::SetCaption(const String& caption)
{
    caption_ = caption;
    Apply();
    // Through the parent's rebuild the root menu hears of the change as well, so a main menu
    // refills its bar.
    if (parent_)
        parent_->Rebuild();
}

void TMenuItem::SetShortCut(TShortCut shortCut)
{
    shortCut_ = shortCut;
    Apply();
}

void TMenuItem::SetEnabled(bool on)
{
    if (enabled_ == on)
        return;
    enabled_ = on;
    ApplyEnabledTree();
}

void TMenuItem::SetVisible(bool on)
{
    visible_ = on;
    Apply();
}

// Checking a radio item clears the other checked radio items of its group. Their fields are
// written directly instead of through SetChecked. Unchecking an item may leave the group with none
// checked.
void TMenuItem::SetChecked(bool on)
{
    checked_ = on;
    if (on && RadioItem && parent_)
        for (TMenuItem* sibling : parent_->items_)
            if (sibling != this && sibling->RadioItem && sibling->GroupIndex == GroupIndex && sibling->checked_) {
                sibling->checked_ = false;
                sibling->Apply();
            }
    Apply();
}

// Computed on each call by walking up to the root, with nothing cached; that is why a change at
// one item has to be pushed down its whole subtree.
bool TMenuItem::EffectivelyEnabled() const
{
    for (const TMenuItem* i = this; i; i = i->parent_)
        if (!i->enabled_)
            return false;
    return true;
}

QAction* TMenuItem::Action() const { return action_.get(); }
QMenu* TMenuItem::SubMenu() const { return subMenu_.get(); }

// Copies the item's state to its QAction and can be repeated at will. A plain unchecked item is
// not checkable, so Qt reserves no check mark for it; setCheckable comes before setChecked because
// a tick needs a checkable action.
void TMenuItem::Apply()
{
    QAction* a = action_.get();
    a->setText(ToQString(caption_));
    a->setSeparator(IsLine());
    a->setVisible(visible_);
    a->setEnabled(EffectivelyEnabled());
    a->setCheckable(checked_ || RadioItem || AutoCheck);
    a->setChecked(checked_);
    // the key works while the window of the menu is active
    a->setShortcut(SequenceOf(shortCut_));
    a->setShortcutContext(Qt::WindowShortcut);
    if (subMenu_)
        subMenu_->setTitle(ToQString(caption_));
}

void TMenuItem::ApplyTree()
{
    Apply();
    for (TMenuItem* item : items_)
        item->ApplyTree();
}

// Only the enabled state of the item and its sub-items follows: the main window greys its menus
// around every kernel run, and setting a shortcut again re-registers it with every window.
void TMenuItem::ApplyEnabledTree()
{
    action_->setEnabled(EffectivelyEnabled());
    for (TMenuItem* item : items_)
        item->ApplyEnabledTree();
}

// Brings the sub-menu in line with items_. The QMenu is created with the first sub-item and
// dropped with the last, so an item without sub-items stays a plain action.
void TMenuItem::Rebuild()
{
    // An item with sub-items opens a menu of them.
    if (items_.empty()) {
        if (subMenu_) {
            action_->setMenu(nullptr);
            subMenu_.reset();
        }
    } else {
        if (!subMenu_) {
            subMenu_ = std::make_unique<QMenu>();
            action_->setMenu(subMenu_.get());
        }
        // Clearing just empties the menu: the actions belong to their items, not to this QMenu, so
        // Qt does not delete them.
        subMenu_->clear();
        for (TMenuItem* item : items_)
            subMenu_->addAction(item->action_.get());
    }
    Apply();
    // menu_ is set on a root item alone, so the walk ends in one ItemsChanged call when this item
    // hangs in a menu, and in none while its tree is still loose.
    for (TMenuItem* i = this; i; i = i->parent_)
        if (i->menu_)
            i->menu_->ItemsChanged();
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

// An item has at most one parent, so it must be removed before it goes elsewhere. The index is
// clamped: 99 in a menu of three appends. ApplyTree runs after parent_ is set because the
// subtree's enabled state now depends on its new ancestors.
void TMenuItem::Insert(int index, TMenuItem* item)
{
    if (!item || item->parent_)
        throw Exception("Menu inserted twice");
    index = std::clamp(index, 0, Count());
    items_.insert(items_.begin() + index, item);
    item->parent_ = this;
    item->ApplyTree();
    Rebuild();
}

// Detaches without freeing; an item that is not here is ignored. While this item is being
// destroyed the rebuild is skipped, since its sub-menu is going away with it.
void TMenuItem::Remove(TMenuItem* item)
{
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end())
        return;
    items_.erase(it);
    item->parent_ = nullptr;
    if (!(ComponentState() & csDestroying))
        Rebuild();
}

// Unlike Clear, this detaches the item and leaves it alive.
void TMenuItem::Delete(int index)
{
    if (index < 0 || index >= Count())
        throw Exception("Menu index out of range");
    Remove(items_[size_t(index)]);
}

void TMenuItem::Clear()
{
    // The loop ends because the destructor of each item calls Remove on its parent, which shrinks
    // items_ by one.
    while (!items_.empty())
        delete items_.back();
}

int TMenuItem::IndexOf(const TMenuItem* item) const
{
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : int(it - items_.begin());
}

// Depth-first in menu order, and the first match wins. A disabled or hidden item keeps its whole
// subtree out of the search. The item on which the search starts is not tested itself.
TMenuItem* TMenuItem::FindShortCut(TShortCut shortCut)
{
    if (shortCut == 0)
        return nullptr;
    for (TMenuItem* item : items_) {
        if (!item->enabled_ || !item->visible_)
            continue;
        if (item->shortCut_ == shortCut)
            return item;
        if (TMenuItem* found = item->FindShortCut(shortCut))
            return found;
    }
    return nullptr;
}

// The check state is settled before OnClick runs, so the handler sees the new value. Nothing here
// touches the item after the handler returns.
void TMenuItem::Click()
{
    if (!EffectivelyEnabled())
        return;
    if (AutoCheck)
        SetChecked(!checked_);
    else
        Apply(); // Qt toggles a checkable action by itself: the item keeps its own state
    if (OnClick)
        OnClick(this);
}

// ---------------------------------------------------------------- TMenu

TMenu::TMenu(TComponent* owner) : TComponent(owner), items_(new TMenuItem(nullptr))
{
    // Marks the item as a root, so a rebuild anywhere below it can reach this menu.
    items_->menu_ = this;
}

TMenu::~TMenu()
{
    // The link is cut first: a rebuild during the deletion must not call ItemsChanged on a menu
    // whose derived part is already gone.
    items_->menu_ = nullptr;
    delete items_;
}

TMenuItem* TMenu::FindItem(TShortCut shortCut)
{
    return items_->FindShortCut(shortCut);
}

bool TMenu::IsShortCut(TShortCut shortCut)
{
    TMenuItem* item = FindItem(shortCut);
    if (!item)
        return false;
    item->Click();
    return true;
}

// ---------------------------------------------------------------- TMainMenu

namespace {

// Keeps the menu bar as wide as its form.
class TMenuBarSizer : public QObject {
public:
    TMenuBarSizer(QMenuBar* bar) : bar_(bar) {}
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // The QPointer turns null when the bar is deleted, so a late resize does nothing. The
        // event is merely watched: returning false lets the host handle it as usual.
        if (e->type() == QEvent::Resize && bar_)
            bar_->setGeometry(0, 0, static_cast<QWidget*>(watched)->width(), bar_->height());
        return false;
    }

private:
    QPointer<QMenuBar> bar_;
};

} // namespace

TMainMenu::TMainMenu(TComponent* owner) : TMenu(owner), bar_(std::make_unique<QMenuBar>())
{
    // Keeps the bar inside the form on platforms that would otherwise move it to a global menu
    // bar.
    bar_->setNativeMenuBar(false);
    if (auto* form = dynamic_cast<TForm*>(owner))
        SetForm(form);
}

TMainMenu::~TMainMenu()
{
    SetForm(nullptr);
}

QMenuBar* TMainMenu::Bar() const { return bar_.get(); }

// A size hint of 12 gives 20, one of 25 stays 25, so a bar without items still takes up a band.
int TMainMenu::Height() const
{
    return std::max(bar_->sizeHint().height(), 20);
}

// Moves the bar while the client area keeps its height: ClientHeight is read before the band
// changes and set again after it, so the window grows or shrinks by the band instead. A form that
// is being destroyed is not resized.
void TMainMenu::SetForm(TForm* form)
{
    if (form == form_)
        return;
    if (form_) {
        const int clientHeight = form_->ClientHeight();
        // Without a Qt parent the bar belongs to bar_ alone, so the old form's host cannot delete
        // it.
        bar_->setParent(nullptr);
        if (!(form_->ComponentState() & csDestroying)) {
            form_->SetMenuBand(0);
            form_->SetClientHeight(clientHeight);
        }
    }
    form_ = form;
    if (!form_)
        return;
    const int clientHeight = form_->ClientHeight();
    bar_->setParent(form_->Host());
    auto* sizer = new TMenuBarSizer(bar_.get());
    sizer->setParent(bar_.get());
    form_->Host()->installEventFilter(sizer);
    bar_->setGeometry(0, 0, form_->Host()->width(), Height());
    bar_->show();
    form_->SetMenuBand(Height());
    form_->SetClientHeight(clientHeight);
}

void TMainMenu::ItemsChanged()
{
    bar_->clear();
    for (int i = 0; i < items_->Count(); ++i)
        bar_->addAction(items_->Items(i)->Action());
}

// ---------------------------------------------------------------- TPopupMenu

std::function<TMenuItem*(TPopupMenu*)> TPopupMenu::ChooseHook;

TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner) {}

// OnPopup comes first, so a handler can still change the items about to be shown. The call returns
// when the menu has closed.
void TPopupMenu::Popup(int x, int y)
{
    if (OnPopup)
        OnPopup(this);
    if (ChooseHook) {
        if (TMenuItem* item = ChooseHook(this))
            item->Click();
        return;
    }
    QMenu menu;
    for (int i = 0; i < items_->Count(); ++i)
        menu.addAction(items_->Items(i)->Action());
    // the chosen item's action runs its click
    menu.exec(QPoint(x, y));
}

namespace {

// The context-menu requests of a control's window, sent to its pop-up menu.
class TPopupLink : public QObject {
public:
    TPopupLink(TControl* control, TPopupMenu* menu) : control_(control), menu_(menu) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        // False lets Qt go on with the event, for example when AutoPopup is off; once the menu has
        // been run the event counts as used.
        if (e->type() != QEvent::ContextMenu || !menu_ || !menu_->AutoPopup)
            return false;
        const QPoint p = static_cast<QContextMenuEvent*>(e)->globalPos();
        menu_->PopupComponent = control_;
        Application->Guard([this, p] { menu_->Popup(p.x(), p.y()); }, menu_);
        return true;
    }
    TControl* control_;
    TPopupMenu* menu_;
};

std::map<const TControl*, TPopupLink*>& PopupLinks()
{
    static std::map<const TControl*, TPopupLink*> links;
    return links;
}

} // namespace

// A control has at most one link, so the old one goes first: its map entry is erased and its
// destroyed handler cut before the delete. A null menu, or a control without a host, ends up with
// no link.
void SetPopupMenu(TControl* control, TPopupMenu* menu)
{
    auto& links = PopupLinks();
    if (auto it = links.find(control); it != links.end()) {
        TPopupLink* old = it->second;
        links.erase(it);
        QObject::disconnect(old, &QObject::destroyed, nullptr, nullptr);
        delete old;
    }
    if (!menu || !control->Host())
        return;
    auto* link = new TPopupLink(control, menu);
    link->setParent(control->Host());
    control->Host()->installEventFilter(link);
    links[control] = link;
    // the link goes with the window; forget it then
    QObject::connect(link, &QObject::destroyed, [control] { PopupLinks().erase(control); });
}

TPopupMenu* PopupMenuOf(const TControl* control)
{
    auto& links = PopupLinks();
    auto it = links.find(control);
    return it == links.end() ? nullptr : it->second->menu_;
}
