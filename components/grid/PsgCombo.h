#pragma once
// The combo box of the grid's in-place combo editors and of the combos in cells: the platform
// combo box with flat and etched looks, custom button colours, focus colours, hot tracking,
// a drop-down width of its own and an attached caption label.
#include "components/dropdown/label/LabelledControl.h" // TLabelPosition, the label's placing
#include "platform/framework/StdCtrls.h"

#include <memory>

class TPsgCustomCombo : public TCustomComboBox {
public:
    explicit TPsgCustomCombo(TComponent* owner);
    ~TPsgCustomCombo() override;
    String ClassName() const override { return "TPsgCustomCombo"; }

    bool Flat() const { return flat_; }
    void SetFlat(bool on);
    bool Etched() const { return etched_; }
    void SetEtched(bool on);
    int ButtonWidth() const { return buttonWidth_; }
    // Only 14 to 32 are taken; other widths are ignored.
    void SetButtonWidth(int width);
    bool FocusBorder = false;
    TColor FocusBorderColor = clNone;
    TColor FocusColor = clNone;
    bool FocusLabel() const { return focusLabel_; }
    void SetFocusLabel(bool on);
    TColor BorderColor() const { return borderColor_; }
    void SetBorderColor(TColor color);
    bool DisabledBorder = true;
    TColor FlatLineColor = clBlack;
    bool FlatParentColor = true;
    bool AutoFocus = false;
    bool AutoComplete = true;
    int DropWidth() const { return dropWidth_; }
    // Stored; a width above 0 is applied to the list (CB_SETDROPPEDWIDTH).
    void SetDropWidth(int width);
    String LabelCaption() const;
    void SetLabelCaption(const String& caption);
    TLabelPosition LabelPosition() const { return labelPosition_; }
    void SetLabelPosition(TLabelPosition position);
    int LabelMargin() const { return labelMargin_; }
    void SetLabelMargin(int margin);
    TFont* LabelFont() const { return labelFont_.get(); }
    void SetLabelFont(TFont* font);
    bool LabelTransparent = false;
    bool LabelAlwaysEnabled = false;
    TLabel* Label() const { return label_; }
    TNotifyEvent OnDropUp;

    bool IsWinXP = false;
    bool IsVista = false;
    TColor ButtonColor = clNone;
    TColor ButtonColorHot = clNone;
    TColor ButtonColorDown = clNone;
    TColor ButtonBorderColor = clNone;
    TColor ButtonTextColor = clNone;
    TColor ButtonTextColorHot = clNone;
    TColor ButtonTextColorDown = clNone;

    void SetColor(TColor color) override;
    void SetVisible(bool v) override;
    void SetEnabled(bool v) override;
    void SetBounds(int left, int top, int width, int height) override;
    bool MouseInControl() const { return mouseIn_; }
    bool MouseOnButton() const { return mouseOnButton_; }
    // Places the label by LabelPosition beside the combo.
    void UpdateLabel();

protected:
    void Loaded() override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void Dispatch(TMessage& message) override;
    // A list combo (csDropDownList) selects by typed characters: the first item from the
    // current one on that begins with the characters typed in quick succession (a repeated
    // first letter steps through the items that begin with it). The typed characters are
    // forgotten after a pause and whenever the combo gets or loses the focus, so a new visit
    // starts its search afresh whatever the pace of the keys.
    void DefaultHandler(TMessage& message) override;
    void CreateLabel();

private:
    void FocusGained();
    void FocusLost();
    bool flat_ = false;
    bool etched_ = false;
    int buttonWidth_ = 19;
    bool focusLabel_ = false;
    TColor borderColor_ = clNone;
    int dropWidth_ = 0;
    TLabelPosition labelPosition_ = lpLeftTop;
    int labelMargin_ = 4;
    std::unique_ptr<TFont> labelFont_;
    TLabel* label_ = nullptr;
    // Selects the item for the character typed into a list combo; false: no item begins with
    // the characters typed.
    bool SelectByTypedCharacter(char c);
    String typed_;
    DWORD typedAt_ = 0;
    bool mouseIn_ = false;
    bool mouseOnButton_ = false;
    bool focused_ = false;
    TColor normalColor_ = clNone;
    TColor loadedColor_ = clWindow;
    TColor disabledKeptColor_ = clNone;
    bool disabledKeptParentColor_ = false;
};

class TPsgComboBox : public TPsgCustomCombo {
public:
    explicit TPsgComboBox(TComponent* owner) : TPsgCustomCombo(owner) {}
    String ClassName() const override { return "TPsgComboBox"; }
};
