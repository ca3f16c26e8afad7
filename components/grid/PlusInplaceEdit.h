#pragma once
// The string grid's default cell editor: the framework grid's in-place edit with a character
// filter per editor type (numbers, floats, cases, valid characters, length), validation of the
// keys that leave the cell, the caret walking out into the neighbouring cells, lookup
// completion, and the grid's clipboard, change and double-click events.
#include "components/grid/PlusGridTypes.h"

class TPlusStringGrid;

// The colour and font of an editor over the cell: the cell's own colours on the grid's font (a
// cell without a colour: the window colour).
void ResolveCellEditorColors(TPlusStringGrid& grid, int col, int row, TColor& color, TFont* font);

class TPlusInplaceEdit : public TInplaceEdit {
public:
    explicit TPlusInplaceEdit(TPlusStringGrid* grid);
    String ClassName() const override { return "TPlusInplaceEdit"; }
    // while the grid edits a cell of a number kind
    bool TakesNumbers() const override;
    TPlusStringGrid* GridRef() const { return grid_; }
    bool VAlign() const { return vAlign_; }
    void SetVAlign(bool on);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool on);
    short LengthLimit = 0; // below 1: no limit
    bool HadFocus = false;
    bool AltBackspaceDown = false;
    int EditCol = -1;
    int EditRow = -1;
    int KeyDownSelStart = 0;
    int MsgKeyDownSelStart = 0;
    bool LookupEnabled = true;
    void UpdateContents() override;
    void LookupComplete();
    // The text with the selection replaced by `pasted` (or `pasted` inserted at the caret).
    String MergePasteText(const String& pasted, int& selStart, int& selLength) const;
    // What the cell keeps for the shown text: the text it was loaded from while that is what
    // shows, code-page bytes, or the wide form for letters beyond the code page.
    String CellText();
    // Shows a cell's text as a person reads it (a wide text decoded); not written back.
    void ShowCellText(const String& text);
    // After a refused or failed opening: the editor empty and hidden, the cell as it was.
    void CloseRefusedEditor();
    // Ends the edit before a key moves the current cell: the shown text goes into the cell when
    // it passes validation (then true, the editor hidden and the focus on the grid).
    bool EndEditForMove();
    // Letters beyond the code page go in where the editor's kind takes letters (no mask).
    bool TakesWideCharacters() const override;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void BoundsChanged() override;
    void Change() override;
    String EditedText() override { return CellText(); }
    // The current cell's text as the editor opens on it; a text longer than the editor can lay
    // out is refused with a message (the cell keeps it).
    void ShowContents(const String& text) override;
    void KeyDown(WORD& key, TShiftState shift) override;
    void KeyUp(WORD& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void WndProc(TMessage& message) override;
    void Dispatch(TMessage& message) override;

private:
    void WMChar(TMessage& message);
    void WMKeyDown(TMessage& message);
    void WMKillFocus(TMessage& message);
    void WMSetFocus(TMessage& message);
    void WMPaste(TMessage& message);
    // A paste into an editor of a number kind (TakePastedNumber).
    void PasteNumber();
    void RefuseSelection();
    // Applies the window style of the editor's current settings.
    void ApplyCreateStyle();
    bool ValidateText(const String& text);
    // Pastes a text that holds letters beyond the code page, or into such a text.
    void PasteWide(const WideString& pasted);
    // The text loaded by ShowCellText, as the cell keeps it.
    String shownCellText_;
    TPlusStringGrid* grid_;
    bool vAlign_ = false;
    bool wordWrap_ = false;
};
