/*
 * Edits a grid cell's text in place and hands it back to the grid through validation.
 * UpdateContents loads the cell by way of ShowContents and ShowCellText, which remembers the
 * loaded form so that CellText can return the edit in a matching one. Window messages enter at
 * Dispatch: WMKeyDown validates before keys that leave the cell, KeyDown then closes the editor,
 * WMChar filters typing by editor type, and KeyUp completes lookups or walks to the next cell. The
 * grid's LoadingEditorText, ValidationPending and Editing flags are shared state, so they must be
 * reset on failing paths too.
 */
#include "components/grid/PlusInplaceEdit.h"

#include "components/grid/CellText.h"
#include "components/grid/GridEditors.h"
#include "components/grid/PastedNumbers.h"
#include "components/grid/PlusGridUndoRedo.h"
#include "components/grid/PsgUni.h"
#include "components/grid/TextRoutines.h"

#include "platform/framework/Clipbrd.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WideText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <new>
#include <string>

namespace {

String UpperText(const String& s)
{
    String r = s;
    // The cast matters: toupper takes a value in the unsigned char range, and a plain char above
    // 127 may be negative.
    for (char& c : r)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

String LowerText(const String& s)
{
    String r = s;
    for (char& c : r)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// GetKeyState reports a held key in the sign bit of its short result, hence the test for a
// negative value.
bool CtrlDown() { return GetKeyState(VK_CONTROL) < 0; }

// Mixed case over a text with letters beyond the code page: the ASCII letters take the case the
// narrow rule gives them, where every other character counts as a letter; the others stay.
WideString InplaceCapitalizeWide(const WideString& text)
{
    // The placeholder keeps both strings the same length, so index i means the same character in
    // each. For a Greek omega followed by "AB", narrow becomes "aAB", and the A is judged as
    // standing inside a word.
    String narrow(text.size(), 'a');
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] < 128)
            narrow[i] = char(text[i]);
    const String capitalized = CapitalizeWords(narrow);
    WideString result = text;
    for (size_t i = 0; i < text.size() && i < capitalized.size(); ++i)
        if (text[i] < 128)
            result[i] = char16_t(static_cast<unsigned char>(capitalized[i]));
    return result;
}

} // namespace

// Works out the background and font an editor over this cell should use, so that it blends with
// the cell. Only color and font leave the function; the gradient, mirror, alignment and wrap
// results are dropped.
void ResolveCellEditorColors(TPlusStringGrid& grid, int col, int row, TColor& color, TFont* font)
{
    TGridDrawState state;
    TColor colorTo = clNone, mirror = clNone, mirrorTo = clNone;
    TAlignment alignment = taLeftJustify;
    TVAlignment vAlignment = vtaTop;
    bool wordWrap = false;
    TCellGradientDirection direction = GradientVertical;
    TBrush brush;
    // The brush and font start from the grid's own values, so whatever GetCellColors leaves
    // untouched falls back to the grid's look.
    brush.Color = grid.Color();
    font->Assign(grid.Font());
    grid.GetCellColors(col, row, state, false, false, true, &brush, colorTo, mirror, mirrorTo, font, alignment,
                       vAlignment, wordWrap, direction);
    // clNone is not a colour an edit can be painted in, so the system window colour replaces it.
    color = brush.Color == clNone ? clWindow : brush.Color;
}

TPlusInplaceEdit::TPlusInplaceEdit(TPlusStringGrid* grid) : TInplaceEdit(grid), grid_(grid) { ApplyCreateStyle(); }

// Rebuilds the style bits from the present flags and the grid's state by running CreateParams
// again, then applies them.
void TPlusInplaceEdit::ApplyCreateStyle()
{
    TCreateParams params;
    CreateParams(params);
    ApplyStyle(params.Style);
}

// Tells WMPaste whether the clipboard has to be read as a number by PasteNumber instead of being
// merged as text.
bool TPlusInplaceEdit::TakesNumbers() const
{
    const TEditorType type = grid_->ActiveEditorType;
    return type == edNumeric || type == edPositiveNumeric || type == edFloat || type == edPositiveFloat;
}

void TPlusInplaceEdit::SetVAlign(bool on)
{
    if (vAlign_ == on)
        return;
    vAlign_ = on;
    ApplyCreateStyle();
}

void TPlusInplaceEdit::SetWordWrap(bool on)
{
    if (wordWrap_ == on)
        return;
    wordWrap_ = on;
    ApplyCreateStyle();
}

// Adds the grid-dependent style bits to the base edit's. It runs at window creation and again from
// ApplyCreateStyle, so it must give a correct result when repeated.
void TPlusInplaceEdit::CreateParams(TCreateParams& params)
{
    TInplaceEdit::CreateParams(params);
    if (grid_)
        wordWrap_ = grid_->WordWrap;
    if (vAlign_)
        params.Style |= DWORD(ES_RIGHT);
    if (grid_ && grid_->ActiveEditorType == edPassword) {
        params.Style |= DWORD(ES_PASSWORD);
        // Windows masks characters only in a single-line edit, so a password editor has to give up
        // the multiline style.
        params.Style &= ~DWORD(ES_MULTILINE);
    }
    // A multiline edit wraps its lines only when ES_AUTOHSCROLL is absent, so the bit is the
    // reverse of the wrap flag.
    if (wordWrap_)
        params.Style &= ~DWORD(ES_AUTOHSCROLL);
    else
        params.Style |= DWORD(ES_AUTOHSCROLL);
    params.Style |= DWORD(ES_WANTRETURN);
    // Completion is switched on again with each rebuild of the style, even if a Backspace had
    // turned it off.
    LookupEnabled = true;
}

void TPlusInplaceEdit::CreateWnd()
{
    TInplaceEdit::CreateWnd();
    // The message needs an existing window, so this follows the base call. The cast keeps a mask
    // character above 127 from being sign-extended into WPARAM.
    if (grid_->ActiveEditorType == edPassword)
        Perform(EM_SETPASSWORDCHAR, WPARAM(static_cast<unsigned char>(grid_->PasswordChar)), 0);
    LengthLimit = short(grid_->GetEditLimit());
}

namespace {
// The longest text the editor opens on: the toolkit lays out a line of the edit as a whole, at
// tens of bytes a character, and measures a wrapped paragraph character by character.
constexpr size_t kMaxInplaceEditBytes = 65535;

// A size in bytes as a person reads it: "104,857,600 bytes (100.0 MB)".
String InplaceEditTextSize(size_t bytes)
{
    std::string digits = std::to_string(bytes);
    // Commas go in from the right, so an insertion never shifts the positions still to come. For
    // "104857600", at is 6 and then 3, giving "104,857,600"; at 0 the loop stops and no leading
    // comma appears.
    for (int at = int(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(size_t(at), ",");
    char mb[32];
    std::snprintf(mb, sizeof mb, "%.1f MB", double(bytes) / (1024.0 * 1024.0));
    return digits + " bytes (" + mb + ")";
}
} // namespace

// Closes an editor that could not be loaded. The text is dropped first, which also gives back its
// memory before the caller builds an error message.
void TPlusInplaceEdit::CloseRefusedEditor()
{
    shownCellText_ = String();
    SetEditText(String());
    // nothing was edited: closing validates nothing
    grid_->EditStarted = false;
    grid_->ValidationPending = false;
    grid_->HideInplaceEditor();
}

void TPlusInplaceEdit::UpdateContents()
{
    // the password style and the wrap follow the editor type of this edit
    ApplyCreateStyle();
    // An edit window can be reused for cells of different types; sending 0 removes the mask
    // character left by a password cell.
    Perform(EM_SETPASSWORDCHAR,
            WPARAM(grid_->ActiveEditorType == edPassword ? static_cast<unsigned char>(grid_->PasswordChar) : 0), 0);
    // While this flag is set, Change does not report to OnEditChange, so loading a cell is not
    // mistaken for typing. Each way out below clears it.
    grid_->LoadingEditorText = true;
    try {
        TInplaceEdit::UpdateContents(); // the cell's text fetched once, shown by ShowContents
    } catch (const Exception&) {
        // This path also serves the size refusal thrown by ShowContents: the editor closes and the
        // caller still gets the message.
        grid_->LoadingEditorText = false;
        CloseRefusedEditor();
        throw;
    } catch (const std::bad_alloc&) {
        // the cell keeps its text; the editor lets go of what it took and says why it cannot open
        grid_->LoadingEditorText = false;
        CloseRefusedEditor();
        String size = "too much";
        try {
            // Fetching the text again can run out of memory as well; the inner catch then leaves
            // the wording "too much" in place of a size.
            size = InplaceEditTextSize(grid_->GetEditText(grid_->Col(), grid_->Row()).size());
        } catch (const std::bad_alloc&) {
        }
        throw Exception(::Format("The cell holds %s of text, more than there is memory to edit it in place. "
                               "The cell keeps its text.",
                               {size}));
    } catch (...) {
        grid_->LoadingEditorText = false;
        throw;
    }
    grid_->LoadingEditorText = false;
    TColor color = clWindow;
    TFont font;
    ResolveCellEditorColors(*grid_, grid_->Col(), grid_->Row(), color, &font);
    SetColor(color);
    // The font is copied into the editor's own, since the local one ends with this method.
    Font()->Assign(&font);
    // Remembers which cell was loaded. WMKillFocus reports the end of editing for this cell, even
    // if the grid's current cell has moved by then.
    EditCol = grid_->Col();
    EditRow = grid_->Row();
    LengthLimit = short(grid_->GetEditLimit());
    grid_->DoGetEditorProp(grid_->Col(), grid_->Row(), nullptr);
}

// Refuses an oversized text before any of it reaches the edit control. The limit counts bytes of
// the stored cell text: 65,535 is still shown, 65,536 throws, and UpdateContents closes the
// editor.
void TPlusInplaceEdit::ShowContents(const String& text)
{
    if (text.size() > kMaxInplaceEditBytes)
        throw Exception(::Format("The cell holds %s of text, more than the %s the editor can show. It cannot "
                                 "be edited in place; the cell keeps its text.",
                                 {InplaceEditTextSize(text.size()), InplaceEditTextSize(kMaxInplaceEditBytes)}));
    ShowCellText(text);
}

// A masked edit works on narrow text only; WMPaste makes the same distinction before it takes the
// wide route.
bool TPlusInplaceEdit::TakesWideCharacters() const { return !IsMasked(); }

// Puts a cell text into the edit, decoding it first if it is stored in the wide form. Loading,
// validating and Esc all come through here, which keeps shownCellText_ in step with the cell.
void TPlusInplaceEdit::ShowCellText(const String& text)
{
    shownCellText_ = text;
    if (IsWideCellText(text))
        SetEditWideText(DecodeWideCellText(text));
    else
        SetEditText(text);
}

// Returns the edit's content in the form a cell stores. Code that passes text on to the grid
// should use this rather than Text() wherever characters beyond the code page may be present.
String TPlusInplaceEdit::CellText()
{
    const WideString shown = WideText();
    // a text of the code page in an editor loaded from such a text reads as before
    if (!IsWideCellText(shownCellText_) && FitsCodePage(shown))
        return Text();
    // Reached when the cell was loaded from the wide form or the edit now holds letters beyond the
    // code page. The loaded text goes along, so it must not be overwritten by mere typing or
    // pasting.
    return EditedCellText(shownCellText_, shown);
}

// Stores and validates the text before the grid moves on. False means the validation refused it:
// the editor stays open on the same cell and the caller must not move.
bool TPlusInplaceEdit::EndEditForMove()
{
    // Read once and used for both steps, because ValidateText replaces the edit's content with the
    // validated text.
    const String t = CellText();
    grid_->EditShowInhibit = true;
    grid_->SetCurrentCellText(t);
    grid_->EditShowInhibit = false;
    if (!ValidateText(t)) {
        Invalidate();
        return false;
    }
    grid_->HideInplaceEditor();
    if (grid_->CanFocus())
        grid_->SetFocus();
    return true;
}

// Fits the editor to its cell, or to the whole merged area if the cell belongs to one.
void TPlusInplaceEdit::BoundsChanged()
{
    TInplaceEdit::BoundsChanged();
    // The merge functions take real column numbers while CellRect takes the displayed one, so the
    // two must not be swapped when columns are hidden or moved.
    const int realCol = grid_->DisplayToRealColumn(grid_->Col());
    TRect r = grid_->InMergedRange(realCol, grid_->Row()) ? grid_->MergedCellRect(realCol, grid_->Row())
                                                         : grid_->CellRect(grid_->Col(), grid_->Row());
    if (grid_->BiDiMode != bdLeftToRight)
        r.Left += 1;
    // One pixel is left free at the right and bottom. A cell from 10 to 74 gives a width of 63,
    // and a cell too narrow for that still gets 1.
    SetBounds(r.Left, r.Top, std::max(1, r.Right - r.Left - 1), std::max(1, r.Bottom - r.Top - 1));
    // Insets the text inside the edit; EM_SETRECTNP sets this rectangle without repainting, and
    // has an effect only on a multiline edit.
    RECT fr{3, 3, Width() - 2, Height()};
    Perform(EM_SETRECTNP, 0, LPARAM(&fr));
}

void TPlusInplaceEdit::Change()
{
    TInplaceEdit::Change();
    if (!grid_->LoadingEditorText && grid_->OnEditChange)
        grid_->OnEditChange(grid_, grid_->Col(), grid_->Row(), Text());
}

void TPlusInplaceEdit::WndProc(TMessage& message)
{
    // Tracks Alt+Backspace from press to release, because WMKillFocus must not end the edit while
    // it is held. The flag is set before the base handling, which may itself cause a focus change.
    if (message.Msg == WM_SYSKEYDOWN && message.WParam == VK_BACK)
        AltBackspaceDown = true;
    else if (message.Msg == WM_SYSKEYUP && message.WParam == VK_BACK)
        AltBackspaceDown = false;
    TInplaceEdit::WndProc(message);
}

// Routes each message either to its own handler or to the base class. Where the base call comes
// first, the code after it depends on the text or the result that the base has just produced.
void TPlusInplaceEdit::Dispatch(TMessage& message)
{
    switch (message.Msg) {
    case WM_CHAR: WMChar(message); return;
    case WM_KEYDOWN: WMKeyDown(message); return;
    case WM_KEYUP:
        // The base call runs first so that the text read below includes what KeyUp changed, such
        // as a lookup completion.
        TInplaceEdit::Dispatch(message);
        if (SelStart() > 0)
            grid_->EditProgress(Text(), TPoint(0, 0), SelStart());
        // A leading "=" marks the text as a formula; the grid is told on each key release, so
        // deleting that sign ends formula editing too.
        grid_->FormulaEditChanged(!Text().empty() && Text()[0] == '=');
        return;
    case WM_SETFOCUS: WMSetFocus(message); return;
    case WM_KILLFOCUS: WMKillFocus(message); return;
    case WM_PASTE: WMPaste(message); return;
    case WM_CUT: {
        // Without a handler the cut goes ahead; a handler can stop it by clearing allow, and the
        // text then stays as it is.
        bool allow = true;
        if (grid_->OnClipboardCut)
            grid_->OnClipboardCut(this, allow);
        if (allow)
            TInplaceEdit::Dispatch(message);
        return;
    }
    case WM_COPY: {
        bool allow = true;
        if (grid_->OnClipboardCopy)
            grid_->OnClipboardCopy(this, allow);
        if (allow)
            TInplaceEdit::Dispatch(message);
        return;
    }
    case WM_LBUTTONDBLCLK:
        TInplaceEdit::Dispatch(message);
        if (grid_->OnDblClickCell)
            grid_->OnDblClickCell(grid_, grid_->Row(), grid_->Col());
        return;
    case CM_WANTSPECIALKEY:
        TInplaceEdit::Dispatch(message);
        if (message.WParam == VK_TAB && grid_->EditorWantsTab())
            message.Result = 1;
        return;
    case WM_GETDLGCODE:
        // The base class fills in Result, so the Tab bit is added afterwards. Without it a
        // dialog's keyboard handling would take Tab to change the focus.
        TInplaceEdit::Dispatch(message);
        if (grid_->EditorWantsTab())
            message.Result |= DLGC_WANTTAB;
        return;
    default: TInplaceEdit::Dispatch(message); return;
    }
}

void TPlusInplaceEdit::WMSetFocus(TMessage& message)
{
    TInplaceEdit::Dispatch(message);
    HadFocus = true;
    grid_->LoadingEditorText = false;
    LengthLimit = short(grid_->GetEditLimit());
    // Zero or less means there is no limit of the grid's own, which SetMaxLength is given as 0.
    SetMaxLength(LengthLimit > 0 ? LengthLimit : 0);
    // Selecting the first position lets the first typed character fill the start of the mask.
    if (IsMasked() && grid_->Navigation()->ImproveMaskSel && !grid_->EditorClickThrough) {
        SetSelStart(0);
        SetSelLength(1);
        return;
    }
    if (!grid_->Navigation()->EditSelectAll)
        SetSelStart(GetTextLen());
}

// Ends the edit when the focus leaves for a window other than the grid. Moving to the grid itself
// closes nothing here, since the key handlers and the grid's own code deal with that.
void TPlusInplaceEdit::WMKillFocus(TMessage& message)
{
    grid_->EditStartKey = '\0';
    // With history on, a text not yet in the list becomes a suggestion for later edits. Texts
    // beyond the code page are left out because the list is compared and completed as narrow text.
    if (grid_->LookupHistory && !Text().empty() && FitsCodePage(WideText()) &&
        grid_->LookupItems()->IndexOf(Text()) < 0)
        grid_->LookupItems()->Add(Text());
    grid_->FormulaEditChanged(false);
    TInplaceEdit::Dispatch(message);
    const HWND to = reinterpret_cast<HWND>(message.WParam);
    if (!AltBackspaceDown && to != grid_->Handle() && grid_->Editing) {
        try {
            grid_->ValidateCell(CellText());
        } catch (...) {
            // If validation throws, the editor is still closed and both flags are reset before the
            // exception goes on; otherwise the grid would remain in editing state without the
            // focus.
            grid_->HideInplaceEditor();
            grid_->ValidationPending = false;
            grid_->Editing = false;
            throw;
        }
        grid_->HideInplaceEditor();
        grid_->ValidationPending = false;
        grid_->Editing = false;
    }
    if (HadFocus) {
        // Cleared before the call, so a further focus loss raised from inside it does not report
        // the same edit twice.
        HadFocus = false;
        grid_->DoEditingDone(grid_->DisplayToRealColumn(EditCol), EditRow);
    }
}

void TPlusInplaceEdit::RefuseSelection()
{
    if (grid_->Navigation()->EditSelectAll)
        SelectAll();
    else
        SetSelStart(GetTextLen());
}

// Runs the grid's validation and shows its ValidatedText, which may differ from what was typed. On
// refusal the selection is set for another try, and callers keep the editor open.
bool TPlusInplaceEdit::ValidateText(const String& text)
{
    const bool ok = grid_->ValidateCell(text);
    ShowCellText(grid_->ValidatedText);
    if (!ok)
        RefuseSelection();
    return ok;
}

// Decides for each typed character whether it reaches the edit. A case may change the character in
// the message, drop it, or dispatch it itself; pass tells the common code at the end whether a
// dispatch is still due.
void TPlusInplaceEdit::WMChar(TMessage& message)
{
    char16_t key = char16_t(message.WParam);
    // the keypad's decimal key types the locale's separator
    if (key == '.' && (message.LParam & (1 << 24)) && grid_->ExcelStyleDecimalSeparator) {
        key = char16_t(static_cast<unsigned char>(FormatSettings().DecimalSeparator));
        message.WParam = key;
    }
    // Ctrl+A arrives here as character 1 after WMKeyDown has already selected everything, so it is
    // swallowed.
    if (key == 1 && CtrlDown()) {
        message.Result = 1;
        return;
    }
    // Character 10 is what Ctrl+Enter types. It goes on only where the grid permits line breaks in
    // a cell.
    if (key == 10 && !(grid_->Navigation()->AllowCtrlEnter && (grid_->WordWrap || grid_->Multilinecells)))
        return;
    const int selLength = SelLength();
    // A full edit takes no more characters unless a selection would be replaced. Backspace, Esc
    // and Enter must still work, or the user could neither shorten the text nor leave.
    if (LengthLimit > 0 && GetTextLen() >= LengthLimit && selLength == 0 && key != 8 && key != 27 && key != 13)
        return;
    const TEditorType type = grid_->ActiveEditorType;
    if (key == 13 && grid_->Navigation()->LineFeedOnEnter &&
        (type == edNormal || type == edCapital || type == edMixedCase || type == edLowerCase ||
         type == edUpperCase || type == edValidChars)) {
        TInplaceEdit::Dispatch(message);
        return;
    }
    const String text = Text();
    const int selStart = SelStart();
    bool pass = false;
    bool checkAdvance = true;
    auto controlKey = [&] { return key == 8 || key == 9 || key == 13 || key == 27; };
    switch (type) {
    case edNormal:
    case edPassword: pass = true; break;
    case edNumeric:
    case edPositiveNumeric: {
        bool beep = false;
        pass = controlKey() || IntegerCharAllowed(key, text, selStart, selLength, type == edNumeric, beep);
        // Ctrl shortcuts come as characters below 32, for instance 3 for Ctrl+C, and would
        // otherwise be refused as non-digits.
        if (!pass && key < 32 && CtrlDown())
            pass = true;
        if (!pass && beep)
            MessageBeep(0);
        break;
    }
    case edFloat:
    case edPositiveFloat: {
        bool beep = false;
        pass = controlKey() ||
               FloatCharAllowed(key, text, selStart, selLength, type == edFloat, CtrlDown() || key < 32, beep);
        if (!pass) {
            // A refused character leaves the text as it was, so it must not trigger the automatic
            // advance below.
            checkAdvance = false;
            if (beep)
                MessageBeep(0);
        }
        break;
    }
    case edCapital:
    case edUpperCase:
        // The narrow function handles the first 256 codes only; beyond them its argument would be
        // out of range, so the wide conversion takes over.
        if (key < 256)
            key = char16_t(std::toupper(int(key)));
        else
            key = WideUpperCase(WideString(1, key))[0];
        message.WParam = key;
        pass = true;
        break;
    case edLowerCase:
        if (key < 256)
            key = char16_t(std::tolower(int(key)));
        else
            key = WideLowerCase(WideString(1, key))[0];
        message.WParam = key;
        pass = true;
        break;
    case edMixedCase: {
        // Tab, Return and Esc are no letters: the Tab that has moved the grid on to the next
        // cell must not write this edit's text there
        if (key < 32 && key != 8) {
            pass = true;
            break;
        }
        TInplaceEdit::Dispatch(message);
        // Replacing the whole text loses the caret, so its position after the insertion is kept
        // and restored once the capitals are set.
        const int at = SelStart();
        if (FitsCodePage(WideText()))
            SetEditText(CapitalizeWords(Text()));
        else
            SetEditWideText(InplaceCapitalizeWide(WideText()));
        grid_->SetEditText(grid_->Col(), grid_->Row(), CellText());
        SetSelStart(at);
        // The character was dispatched above; passing it again would type it twice.
        pass = false;
        break;
    }
    case edValidChars:
        // A non-empty ValidChars string takes precedence over ValidCharSet. The test against 256
        // comes first because the set is indexed by the character.
        if (!grid_->ValidChars.empty())
            pass = key == 8 || key == 13 || (key < 256 && grid_->ValidChars.find(char(key)) != String::npos);
        else
            pass = key == 8 || key == 13 || (key < 256 && grid_->ValidCharSet[key]);
        if (!pass)
            MessageBeep(0);
        break;
    default: pass = false; break;
    }
    if (pass)
        TInplaceEdit::Dispatch(message);
    // Moves on as soon as the cell is full: the text has exactly MaxEditLength characters and the
    // caret stands at its end with nothing selected. Enter and Backspace are excluded, since they
    // do not fill the cell.
    if (checkAdvance && grid_->Navigation()->AdvanceAuto() && grid_->Navigation()->AdvanceOnEnter &&
        grid_->MaxEditLength > 0 && GetTextLen() == grid_->MaxEditLength && SelLength() == 0 &&
        SelStart() == GetTextLen() && key != 13 && key != 8) {
        WORD enter = VK_RETURN;
        grid_->EndEditAndMove(enter, TShiftState());
    }
}

// Handles the keys that end or leave the edit before the base class sees them. Returning without
// the base dispatch swallows the key, which is how a refused validation keeps the editor open.
void TPlusInplaceEdit::WMKeyDown(TMessage& message)
{
    grid_->EditorWMKeyDownHook(message);
    // KeyUp compares this with the text length to tell a Right key pressed at the end from one
    // that has only just arrived there.
    MsgKeyDownSelStart = SelStart();
    const WORD key = WORD(message.WParam);
    const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
    TNavigation* nav = grid_->Navigation();
    const String t = CellText();
    if (key == VK_ESCAPE) {
        // Esc puts the saved text back into both the edit and the cell, since typing may already
        // have been written to the grid. The pending flag is cleared before the editor is hidden,
        // because an abandoned edit needs no validation.
        ShowCellText(grid_->SavedCellText);
        grid_->SetCurrentCellText(grid_->SavedCellText);
        grid_->ValidationPending = false;
        grid_->HideInplaceEditor();
        message.Result = 0;
        return;
    }
    if (key == 'A' && ctrl) {
        SelectAll();
        return;
    }
    // Ctrl+Z or Ctrl+Y in an editor that holds the cell's text unchanged take back or redo the
    // grid's last change, as they do on the grid
    if (ctrl && (key == 'Z' || key == 'Y') && grid_->UndoRedo() && t == grid_->EditStartText) {
        grid_->ValidationPending = false;
        grid_->HideInplaceEditor();
        grid_->KeyRunsUndoShortcut(key, shift ? TShiftState{ssCtrl, ssShift} : TShiftState{ssCtrl});
        return;
    }
    // Where line breaks are not permitted, Ctrl+Enter does nothing at all and the editor stays
    // open.
    if (key == VK_RETURN && ctrl && !(nav->AllowCtrlEnter && (grid_->WordWrap || grid_->Multilinecells)))
        return;
    if (key == VK_TAB && grid_->EditorWantsTab()) {
        if (!ValidateText(t))
            return;
        grid_->HideInplaceEditor();
        if (grid_->Options().Contains(goTabs))
            grid_->TabToNextCell(shift);
        else
            grid_->EndEditAndMove(VK_TAB, shift ? TShiftState{ssShift} : TShiftState{});
        return;
    }
    // without goTabs, Tab ends the edit with its text and leaves the grid (the text validated,
    // so that its change is in the undo history)
    if (key == VK_TAB && !ctrl) {
        if (!ValidateText(t))
            return;
        grid_->EndEditAndMove(VK_TAB, shift ? TShiftState{ssShift} : TShiftState{});
        return;
    }
    // Shift with an arrow at the text's edge has nothing left to select, so it ends the edit and
    // returns the focus to the grid.
    if (((key == VK_LEFT && shift && SelStart() == 0) || (key == VK_RIGHT && shift && SelStart() == GetTextLen())) &&
        nav->CursorWalkEditor) {
        grid_->EditShowInhibit = true;
        grid_->SetCurrentCellText(t);
        grid_->EditShowInhibit = false;
        if (ValidateText(t)) {
            grid_->HideInplaceEditor();
            grid_->SetFocus();
        } else {
            Invalidate();
        }
        return;
    }
    // Up on the first line and Down on the last leave the cell, so the text is stored and
    // validated here. On other lines the caret only moves inside the text. An edit with a single
    // line has line and last both 0, so either key leaves.
    if (key == VK_UP || key == VK_DOWN) {
        const int line = int(Perform(EM_LINEFROMCHAR, WPARAM(SelStart()), 0));
        const int last = int(Perform(EM_LINEFROMCHAR, WPARAM(GetTextLen()), 0));
        if ((key == VK_UP && line == 0) || (key == VK_DOWN && line == last)) {
            grid_->EditShowInhibit = true;
            grid_->SetCurrentCellText(t);
            grid_->EditShowInhibit = false;
            if (!ValidateText(t)) {
                Invalidate();
                return;
            }
        }
    }
    // KeyDown relies on this check: its Enter branch closes the editor without validating again,
    // and a refusal returns before the key gets that far.
    if (key == VK_RETURN && !nav->LineFeedOnEnter && !ctrl) {
        if (!ValidateText(t))
            return;
    }
    if (key == VK_HOME && !ctrl && !shift) {
        SetSelStart(0);
        return;
    }
    if (key == VK_END && !ctrl && !shift) {
        SetSelStart(GetTextLen());
        return;
    }
    if (key == VK_RETURN && ctrl && nav->LineFeedOnEnter) {
        // The qualified call goes straight to the base KeyPress, past this class's override and
        // its automatic advance.
        char k = 13;
        TInplaceEdit::KeyPress(k);
        return;
    }
    TInplaceEdit::Dispatch(message);
}

void TPlusInplaceEdit::KeyDown(WORD& key, TShiftState shift)
{
    KeyDownSelStart = SelStart();
    // After a deletion LookupComplete must stay quiet, or releasing the key would put back the
    // very letters just removed. Other typing keys turn completion on again.
    if (key == VK_BACK || key == VK_DELETE)
        LookupEnabled = false;
    else if (key == VK_RETURN) {
        if (!grid_->Navigation()->AllowCtrlEnter && (grid_->WordWrap || grid_->Multilinecells))
            grid_->ValidationPending = false;
    } else if (key == VK_UP || key == VK_DOWN) {
        const int line = int(Perform(EM_LINEFROMCHAR, WPARAM(SelStart()), 0));
        const int last = int(Perform(EM_LINEFROMCHAR, WPARAM(GetTextLen()), 0));
        if ((key == VK_UP && line > 0) || (key == VK_DOWN && line < last)) {
            TCustomMaskEdit::KeyDown(key, shift);
            return;
        }
    } else {
        LookupEnabled = true;
    }
    grid_->EditorKeyDownHook(key, shift);
    if (key == VK_RETURN && grid_->Editing) {
        // Enter ends the edit: the value is in the cell already and has been validated
        grid_->HideInplaceEditor();
        if (grid_->CanFocus())
            grid_->SetFocus();
        if (grid_->Navigation()->AdvanceOnEnter)
            grid_->AdvanceToNextCell(grid_->Col(), grid_->Row(), true, !shift.Contains(ssShift));
        // Zero marks the key as used, so that nothing further acts on this Enter after the cell
        // has changed.
        key = 0;
        return;
    }
    // with the caret walk, Left and Right at the text's edges leave the cell when the key is
    // released: the grid must not move the current cell on the press as well
    if ((key == VK_LEFT || key == VK_RIGHT) && grid_->Navigation()->CursorWalkEditor &&
        !shift.Contains(ssShift) && !shift.Contains(ssCtrl) && !shift.Contains(ssAlt)) {
        TCustomMaskEdit::KeyDown(key, shift);
        return;
    }
    TInplaceEdit::KeyDown(key, shift);
}

// Finishes the caret walk on release and otherwise runs lookup completion, by which time the typed
// character is in the text.
void TPlusInplaceEdit::KeyUp(WORD& key, TShiftState shift)
{
    TNavigation* nav = grid_->Navigation();
    const bool noMods = !shift.Contains(ssShift) && !shift.Contains(ssCtrl) && !shift.Contains(ssAlt);
    // the caret walks out of the text into the cell beside it: left from the start, right from
    // the end
    const bool outLeft = key == VK_LEFT && SelLength() == 0 && KeyDownSelStart == 0 && SelStart() == 0;
    // In "abc" with the caret at 2, Right records 2 on the press, which is not the length 3, so
    // the caret just moves to the end. The next Right records 3 and leaves the cell.
    const bool outRight = key == VK_RIGHT && SelLength() == 0 && GetTextLen() == MsgKeyDownSelStart;
    if ((outLeft || outRight) && noMods && nav->CursorWalkEditor) {
        key = 0;
        if (ValidateText(CellText())) {
            grid_->HideInplaceEditor();
            // The walk goes sideways whatever advance direction the user has set, so that setting
            // is swapped for this one step and then restored.
            const TAdvanceDirection dir = nav->AdvanceDirection();
            nav->SetAdvanceDirection(adLeftRight);
            grid_->AdvanceToNextCell(grid_->Col(), grid_->Row(), false, outRight);
            nav->SetAdvanceDirection(dir);
            if (nav->CursorWalkAlwaysEdit)
                grid_->ShowInplaceEditor();
        }
        return;
    }
    TInplaceEdit::KeyUp(key, shift);
    LookupComplete();
}

// Drops Enter when it is not meant to insert a line break, and moves on from a masked edit once it
// is filled.
void TPlusInplaceEdit::KeyPress(char& key)
{
    if (key == 13 && !grid_->Navigation()->LineFeedOnEnter) {
        key = 0;
        return;
    }
    TInplaceEdit::KeyPress(key);
    // A space or underscore still in the masked text counts as an open position, so the advance
    // waits until neither is left and the caret is at the end.
    if (key != 0 && grid_->Navigation()->AdvanceAuto() && IsMasked() && SelStart() == GetTextLen() &&
        EditText().find(' ') == String::npos && EditText().find('_') == String::npos) {
        grid_->EndEditAndMove(VK_RETURN, TShiftState());
    }
}

// Completes the typed text from the first lookup item that begins with it, and selects the added
// part so that the next key replaces it.
void TPlusInplaceEdit::LookupComplete()
{
    if (!LookupEnabled || SelLength() != 0 || !grid_->Lookup || grid_->LookupItems()->Count() == 0 ||
        !FitsCodePage(WideText()))
        return;
    const String text = Text();
    // only a caret at the end of the typed text completes: an edit inside the text stays as typed
    const int selStart = SelStart();
    if (selStart == 0 || selStart != int(text.size()))
        return;
    const bool cs = grid_->LookupCaseSensitive;
    String p = text.substr(0, size_t(selStart));
    if (!cs)
        p = UpperText(p);
    for (int i = 0; i < grid_->LookupItems()->Count(); ++i) {
        const String item = grid_->LookupItems()->Strings(i);
        const String cmp = cs ? item : UpperText(item);
        if (cmp.size() >= p.size() && cmp.compare(0, p.size(), p) == 0) {
            // The typed letters keep their case and only the rest comes from the item. Without
            // case sensitivity, "be" matches "Berlin" and gives "berlin", with positions 2 to 6
            // selected below.
            String completed = text.substr(0, p.size()) + item.substr(p.size());
            if (completed.size() > 255)
                completed.resize(255);
            SetEditText(completed);
            grid_->SetEditText(grid_->Col(), grid_->Row(), completed);
            Perform(EM_SETSEL, WPARAM(p.size()), LPARAM(completed.size()));
            return;
        }
    }
}

// Builds the text that a paste would produce without touching the edit, so callers can still
// refuse it. Pasting "XY" into "abcdef" with "cde" selected gives "abXYf" with "XY" selected;
// without a selection at position 2 it gives "abXYcdef" and the caret at 4.
String TPlusInplaceEdit::MergePasteText(const String& pasted, int& selStart, int& selLength) const
{
    const String text = Text();
    const int start = std::min<int>(SelStart(), int(text.size()));
    // Start and length are cut to the text, so the substr calls below cannot run past its end.
    const int length = std::min<int>(SelLength(), int(text.size()) - start);
    const String merged = text.substr(0, size_t(start)) + pasted + text.substr(size_t(start + length));
    selStart = length > 0 ? start : start + int(pasted.size());
    selLength = length > 0 ? int(pasted.size()) : 0;
    return merged;
}

// Pastes text when the clipboard or the edit holds letters beyond the code page. Positions and
// limits count UTF-16 units here, not bytes.
void TPlusInplaceEdit::PasteWide(const WideString& clip)
{
    const TEditorType type = grid_->ActiveEditorType;
    const bool letters = type == edNormal || type == edPassword || type == edCapital || type == edMixedCase ||
                         type == edLowerCase || type == edUpperCase;
    WideString pasted = clip;
    // Only a line break that is both the first and the last thing to find is removed. "abc\r\n"
    // loses it, while "a\r\nb\r\n" keeps both.
    const size_t crlf = pasted.find(u"\r\n");
    if (crlf != WideString::npos && crlf + 2 == pasted.size())
        pasted.erase(crlf);
    if (!letters || (LengthLimit >= 1 && int(pasted.size()) > LengthLimit)) {
        MessageBeep(0); // the letters do not fit this kind of editor: nothing goes in
        return;
    }
    const WideString text = WideText();
    const int start = std::clamp(SelStart(), 0, int(text.size()));
    const int length = std::clamp(SelLength(), 0, int(text.size()) - start);
    WideString merged = text.substr(0, size_t(start)) + pasted + text.substr(size_t(start + length));
    // The limit applies to the result, not just to the pasted part. With a limit of 10, pasting 3
    // characters over 1 selected in a text of 8 gives exactly 10 and is accepted.
    if (LengthLimit >= 1 && int(merged.size()) > LengthLimit)
        return;
    if (type == edLowerCase)
        merged = WideLowerCase(merged);
    else if (type == edUpperCase)
        merged = WideUpperCase(merged);
    else if (type == edMixedCase)
        merged = InplaceCapitalizeWide(merged);
    SetEditWideText(merged);
    // The grid gets the stored form from CellText, since the cell cannot take the wide text
    // directly.
    const String cell = CellText();
    grid_->SetCurrentCellEditText(cell);
    SetSelStart(length > 0 ? start : start + int(pasted.size()));
    SetSelLength(length > 0 ? int(pasted.size()) : 0);
    if (grid_->OnClipboardAfterPasteCell) {
        String after = cell;
        grid_->OnClipboardAfterPasteCell(this, grid_->Col(), grid_->Row(), after);
    }
}

// Pastes into a numeric editor. The edit and the cell are changed only after the events, the
// number check and the length check have all passed; a refused number leaves both as they were.
void TPlusInplaceEdit::PasteNumber()
{
    if (!Clipboard()->HasFormat(CF_TEXT))
        return;
    String value = PastedNumberText();
    bool allow = true;
    if (grid_->OnClipboardPaste)
        grid_->OnClipboardPaste(this, allow);
    if (allow && grid_->OnClipboardBeforePasteCell)
        grid_->OnClipboardBeforePasteCell(this, grid_->Col(), grid_->Row(), value, allow);
    if (!allow)
        return;
    String why;
    // The check follows both events, so it judges the value as it stands after the handlers have
    // run.
    if (!TakePastedNumber(value, why)) {
        SayRefusedPaste(this, why); // the text as it was
        return;
    }
    int selStart = 0, selLength = 0;
    const String merged = MergePasteText(value, selStart, selLength);
    if (LengthLimit >= 1 && int(merged.size()) > LengthLimit) {
        SayRefusedPaste(this, "\"" + value + "\" is not pasted: the cell holds " + IntToStr(LengthLimit) +
                                  " characters at most");
        return;
    }
    SetEditText(merged);
    grid_->SetCurrentCellEditText(merged);
    SetSelStart(selStart);
    SetSelLength(selLength);
    if (grid_->OnClipboardAfterPasteCell) {
        String after = merged;
        grid_->OnClipboardAfterPasteCell(this, grid_->Col(), grid_->Row(), after);
    }
}

// Chooses among three ways to paste: as a number, as wide text, or as text of the code page. Each
// asks OnClipboardPaste and then OnClipboardBeforePasteCell, and either can stop it.
void TPlusInplaceEdit::WMPaste(TMessage&)
{
    if (TakesNumbers()) {
        // a number: read as typed, or refused and said (never a beep alone)
        PasteNumber();
        return;
    }
    // The edit's present text counts too: once it holds letters beyond the code page, even a plain
    // clipboard text must be merged as wide text.
    if (const WideString wide = Clipboard()->AsWideText(); !wide.empty() &&
        (!FitsCodePage(wide) || !FitsCodePage(WideText())) && !IsMasked()) {
        String value = WideToString(wide);
        bool allow = true;
        if (grid_->OnClipboardPaste)
            grid_->OnClipboardPaste(this, allow);
        if (allow && grid_->OnClipboardBeforePasteCell)
            grid_->OnClipboardBeforePasteCell(this, grid_->Col(), grid_->Row(), value, allow);
        if (allow)
            PasteWide(wide);
        return;
    }
    if (!Clipboard()->HasFormat(CF_TEXT))
        return;
    String value = Clipboard()->AsText();
    bool allow = true;
    if (grid_->OnClipboardPaste)
        grid_->OnClipboardPaste(this, allow);
    if (allow && grid_->OnClipboardBeforePasteCell)
        grid_->OnClipboardBeforePasteCell(this, grid_->Col(), grid_->Row(), value, allow);
    if (!allow || (LengthLimit >= 1 && int(value.size()) > LengthLimit))
        return;
    const size_t crlf = value.find("\r\n");
    if (crlf != String::npos && crlf + 2 == value.size())
        value.erase(crlf);
    int selStart = 0, selLength = 0;
    String merged = MergePasteText(value, selStart, selLength);
    if (LengthLimit >= 1 && int(merged.size()) > LengthLimit)
        return;
    // The rules for the editor type are applied to the merged text, because typed characters are
    // not checked again and a paste in mid-word affects how its neighbours are capitalised.
    switch (grid_->ActiveEditorType) {
    case edMixedCase: merged = CapitalizeWords(merged); break;
    case edLowerCase: merged = LowerText(merged); break;
    case edUpperCase: merged = UpperText(merged); break;
    case edValidChars:
        for (char c : merged)
            if (grid_->ValidChars.find(c) == String::npos)
                return;
        break;
    default: break;
    }
    // The edit and the cell are set together, and the selection last, as replacing the text would
    // discard it.
    SetEditText(merged);
    grid_->SetCurrentCellEditText(merged);
    SetSelStart(selStart);
    SetSelLength(selLength);
    if (grid_->OnClipboardAfterPasteCell)
        grid_->OnClipboardAfterPasteCell(this, grid_->Col(), grid_->Row(), merged);
}
