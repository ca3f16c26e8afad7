#pragma once
// The string grid's cell editors on the drop-down family: each is the drop-down plus its grid.
// The typed value goes into the current cell, the keys that end editing are validated and
// handed back to the grid, Esc restores the cell's text, and leaving the control ends editing.
// A value the grid's validation refused is never written: the keys that end editing keep the
// editor open on the cell with the validated text, and leaving the control writes the
// validated text instead.
// RegisterGridDropDownEditors makes the grid open them for their editor types.
#include "components/dropdown/PlusCalculatorDropdown.h"
#include "components/dropdown/PlusColorPickerDropDown.h"
#include "components/dropdown/PlusCustomGridDropDown.h"
#include "components/dropdown/PlusDateTimePicker.h"
#include "components/dropdown/PlusDetailDropDown.h"
#include "components/grid/PlusGridTypes.h"
#include "components/dropdown/PlusImagePickerDropDown.h"
#include "components/dropdown/PlusMemoDropDown.h"
#include "components/dropdown/PlusMultiColumnDropDown.h"
#include "components/dropdown/PlusTimePickerDropDown.h"
#include "components/dropdown/PlusTrackBarDropDown.h"

class TPlusStringGrid;

// Registers the editor classes below with every string grid (once per program; again is harmless).
void RegisterGridDropDownEditors();

// The key, change, exit and special-key handling every drop-down editor shares.
template <class Base>
class TGridDropDownEditor : public Base {
public:
    explicit TGridDropDownEditor(TComponent* owner);
    TPlusStringGrid* Grid;

protected:
    void KeyDown(WORD& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void Change() override;
    void DoExit() override;
    void Dispatch(TMessage& message) override;
    // The text put back into the editor after Esc and validation.
    virtual void PutText(const String& text) { this->SetTextDirect(text); }
    virtual bool ClaimsReturnAndEsc() const { return false; }
    virtual void BeforeReturn() {}
    // Called before the editor's value is written to the cell (by any key or by leaving it).
    virtual void BeforeWrite() {}
    // Keys that end editing; the keys among them that write and validate the text first.
    virtual bool IsEditingKey(WORD key) const;
    virtual bool ValidatesKey(WORD key) const { return key == VK_RETURN || key == VK_UP || key == VK_DOWN; }
    // Esc was pressed: the editor's own value goes back to what it was loaded with.
    virtual void CancelValue() {}
    // A click that opened the editor asked for the caret under the mouse.
    virtual bool PositionsCaret() const { return false; }
    // False while the editor shows no value a cell can take (a calculation's error): Return and
    // Tab are refused with a beep, the editor stays open.
    virtual bool HoldsValue() const { return true; }
    // Says why the editor holds no value a cell can take (beside the beep of a refusal).
    virtual void SayNoValue(bool /*focusLeaving*/) {}

private:
    // Writes the text into the current cell and validates it; a refused text is replaced in the
    // editor by the validated one.
    bool WriteAndValidate();
    void PlaceCaretAtMouse();
    // The text for the cell (the wide form for letters beyond the code page), and a cell's text
    // shown as a person reads it.
    String CellText();
    void ShowCellText(const String& text);
};

// The track bar as a cell editor: a typed text that is no position of its slider (no whole
// number, or one past its range) is refused and said; Return keeps it open to be put right, Tab
// and leaving it close it with the cell as it was.
class TGridTrackbarDropDown : public TGridDropDownEditor<TPlusTrackBarDropDown> {
public:
    explicit TGridTrackbarDropDown(TComponent* owner) : TGridDropDownEditor(owner) {}
    String ClassName() const override { return "TGridTrackbarDropDown"; }

protected:
    void PutText(const String& text) override { SetText(text); }
    bool ClaimsReturnAndEsc() const override { return true; }
    bool PositionsCaret() const override { return true; }
    bool HoldsValue() const override { return NoPositionWhy().empty(); }
    void SayNoValue(bool focusLeaving) override { SayRefused(NoPositionWhy(), focusLeaving); }
    void KeyDown(WORD& key, TShiftState shift) override;
    void DoExit() override;

private:
    // A refused text is said and the value the editor was loaded with put back, so that the
    // edit's end writes nothing.
    void DropRefusedText();
};

class TGridMemoDropDown : public TGridDropDownEditor<TPlusMemoDropDown> {
public:
    explicit TGridMemoDropDown(TComponent* owner) : TGridDropDownEditor(owner) {}
    String ClassName() const override { return "TGridMemoDropDown"; }

protected:
    bool PositionsCaret() const override { return true; }
};

class TGridCalculatorDropDown : public TGridDropDownEditor<TPlusCalculatorDropdown> {
public:
    explicit TGridCalculatorDropDown(TComponent* owner) : TGridDropDownEditor(owner) {}
    String ClassName() const override { return "TGridCalculatorDropDown"; }

protected:
    // Return first completes the calculation, so its result is what is written (a value left
    // as it was loaded, without an operation typed, stays as it is).
    void BeforeReturn() override
    {
        if (PendingOperation() >= 0 || !Grid->ExternalEditorUnchanged(this, Text()))
            CompleteCalculation();
    }
    bool PositionsCaret() const override { return true; }
    bool HoldsValue() const override { return HoldsNumber(); }
    void SayNoValue(bool focusLeaving) override { SayRefused(NoValueWhy(), focusLeaving); }
    void BeforeWrite() override { EndTypedNumber(); }
};

class TGridTimepickerDropDown : public TGridDropDownEditor<TPlusTimePickerDropDown> {
public:
    explicit TGridTimepickerDropDown(TComponent* owner) : TGridDropDownEditor(owner) { FocusDraw = false; }
    String ClassName() const override { return "TGridTimepickerDropDown"; }

protected:
    // A key that ends the edit first brings a hand still walking on the clock to the time it
    // walks to, so the time written is the one chosen however soon the key follows the step.
    void KeyDown(WORD& key, TShiftState shift) override;
};

class TGridDetailPickerDropDown : public TGridDropDownEditor<TPlusDetailDropDown> {
public:
    explicit TGridDetailPickerDropDown(TComponent* owner) : TGridDropDownEditor(owner) {}
    String ClassName() const override { return "TGridDetailPickerDropDown"; }
};

// The colour picker as a cell editor: with the pop-up open only Tab, Return and Esc end editing
// (the arrows pick colours); only Return (and a wanted Tab) validates. The cell gets the
// colour's value text and the colour itself (the shape's colour or the cell's background).
class TGridColorDropDown : public TGridDropDownEditor<TPlusColorPickerDropDown> {
public:
    explicit TGridColorDropDown(TComponent* owner) : TGridDropDownEditor(owner) {}
    String ClassName() const override { return "TGridColorDropDown"; }
    // The text written into the cell for the selected colour: in the ColorValueText notation;
    // without a notation the colour's name as the picker shows it (its list entry's caption),
    // else its HTML form (#RRGGBB). Empty only when no colour is selected.
    String GetColorValueText() const;
    // The colour the editor was loaded with; Esc brings it back and nothing is written.
    TColor LoadedColor = clNone;
    bool Cancelled = false;

protected:
    bool ClaimsReturnAndEsc() const override { return true; }
    bool IsEditingKey(WORD key) const override;
    bool ValidatesKey(WORD key) const override { return key == VK_RETURN; }
    void CancelValue() override;
};

// The image picker as a cell editor: the cell gets the picked image index (an image-list cell)
// or its decimal text (a data-image cell); a cell of another kind keeps its text. With the
// pop-up open only Tab, Return and Esc end editing (the arrows and page keys pick images).
class TGridImageDropDown : public TGridDropDownEditor<TPlusImagePickerDropDown> {
public:
    explicit TGridImageDropDown(TComponent* owner) : TGridDropDownEditor(owner) {}
    String ClassName() const override { return "TGridImageDropDown"; }
    // The item the editor was loaded with; Esc brings it back and nothing is written.
    int LoadedItemIndex = -1;
    bool Cancelled = false;

protected:
    bool IsEditingKey(WORD key) const override;
    void CancelValue() override;
};

// The multi-column drop-down as a cell editor: the row whose lookup column holds the cell's
// text is chosen when it opens; the lookup column's text of the chosen row is written back.
class TGridGridDropDown : public TGridDropDownEditor<TPlusMultiColumnDropDown> {
public:
    explicit TGridGridDropDown(TComponent* owner) : TGridDropDownEditor(owner) {}
    String ClassName() const override { return "TGridGridDropDown"; }
};

// The grid drop-down as a cell editor; its list grid always shows its fixed row.
class TGridPlusGridDropDown : public TGridDropDownEditor<TCustomPlusGridDropDown> {
public:
    explicit TGridPlusGridDropDown(TComponent* owner) : TGridDropDownEditor(owner) {}
    String ClassName() const override { return "TGridPlusGridDropDown"; }
    // The drop-down's list grid as a string grid.
    TPlusStringGrid* GetGrid() const { return TCustomPlusGridDropDown::GetGrid(); }
};

// The date-and-time picker as a cell editor. Tab (with the grid's Tab wanted) ends the edit and
// moves on from both of its parts, the date and the embedded time picker, as from every other
// cell editor: it never moves the focus from the date to the time or out of the grid. Esc puts
// back the date and the time it opened with and writes nothing, so the cell keeps its text.
class TGridDateTimePicker : public TPlusDateTimePicker {
public:
    explicit TGridDateTimePicker(TComponent* owner);
    String ClassName() const override { return "TGridDateTimePicker"; }
    TPlusStringGrid* Grid;
    // Esc ended the edit: nothing is written.
    bool Cancelled = false;

protected:
    void KeyDown(WORD& key, TShiftState shift) override;
    void Dispatch(TMessage& message) override;
    // The focus leaving the picker and its time part (not into its calendar) ends the edit as
    // it does from every other cell editor: the shown value is written by the grid's rules.
    void DoExit() override;
};
