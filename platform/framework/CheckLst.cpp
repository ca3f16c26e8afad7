/*
 * Shows a list whose items have check boxes and reports the boxes the user toggles. The host
 * widget turns Qt's itemChanged signal into UserToggled, which records the row and then fires
 * OnClickCheck. The setters hold setting_ up around their own widget calls, so the shared signal
 * handler stays silent for them.
 */
#include "platform/framework/CheckLst.h"

#include "platform/framework/ControlHost.h"
#include "platform/framework/Forms.h"

#include <QListWidget>

class TCheckListBoxHost : public QListWidget, public TControlHostLink {
public:
    TCheckListBoxHost()
    {
        // the items made by the list's strings get a check box
        setProperty("checkable", true);
        QObject::connect(this, &QListWidget::itemChanged, [this](QListWidgetItem* item) {
            // Qt emits itemChanged for changes by code as well, and does so synchronously, so
            // setting_ is still up when one of the setters below causes it.
            if (auto* list = dynamic_cast<TCheckListBox*>(control_); list && !list->setting_) {
                const int index = row(item);
                Application->Guard([list, index] { list->UserToggled(index); }, list);
            }
        });
        QObject::connect(this, &QListWidget::itemClicked, [this] {
            if (control_ && control_->OnClick)
                Application->Guard([this] { control_->OnClick(control_); }, control_);
        });
        QObject::connect(this, &QListWidget::itemDoubleClicked, [this] {
            if (control_ && control_->OnDblClick)
                Application->Guard([this] { control_->OnDblClick(control_); }, control_);
        });
    }
};

TCheckListBox::TCheckListBox(TComponent* owner) : TListBox(owner, new TCheckListBoxHost) {}

namespace {
QListWidgetItem* ItemOf(const QListWidget* list, int index)
{
    // Qt returns null for a row outside the list; raising here keeps the callers from
    // dereferencing it.
    QListWidgetItem* item = list->item(index);
    if (!item)
        throw EStringListError(Format("List index out of bounds (%d)", {index}));
    return item;
}
} // namespace

bool TCheckListBox::Checked(int index) const { return ItemOf(Widget(), index)->checkState() == Qt::Checked; }

void TCheckListBox::SetChecked(int index, bool on)
{
    setting_ = true;
    ItemOf(Widget(), index)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    setting_ = false;
}

bool TCheckListBox::ItemEnabled(int index) const
{
    return (ItemOf(Widget(), index)->flags() & Qt::ItemIsEnabled) != 0;
}

void TCheckListBox::SetItemEnabled(int index, bool on)
{
    QListWidgetItem* item = ItemOf(Widget(), index);
    setting_ = true;
    // A flag change also emits itemChanged, so without setting_ disabling an item would count as a
    // toggle by the user.
    item->setFlags(on ? item->flags() | Qt::ItemIsEnabled : item->flags() & ~Qt::ItemIsEnabled);
    setting_ = false;
}

void TCheckListBox::UserToggled(int index)
{
    toggled_ = index;
    if (OnClickCheck)
        OnClickCheck(this);
}
