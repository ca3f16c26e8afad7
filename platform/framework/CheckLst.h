#pragma once
// TCheckListBox: a list box whose items carry a check box each.
#include "platform/framework/StdCtrls.h"

class TCheckListBox : public TListBox {
public:
    explicit TCheckListBox(TComponent* owner);
    String ClassName() const override { return "TCheckListBox"; }
    bool Checked(int index) const;
    // Does not fire OnClickCheck (only the user's clicks do).
    void SetChecked(int index, bool on);
    bool ItemEnabled(int index) const;
    void SetItemEnabled(int index, bool on);
    // Fires when the user checks or clears an item.
    TNotifyEvent OnClickCheck;
    // The item whose box the user checked or cleared last (by mouse or keyboard), which need not
    // be the current item; -1 before any. Set before OnClickCheck fires.
    int ToggledIndex() const { return toggled_; }

private:
    friend class TCheckListBoxHost;
    void UserToggled(int index);
    bool setting_ = false;
    int toggled_ = -1;
};
