/*
 * Implements lists of UTF-16 strings, the storing of wide text in single-byte grid cells, and the
 * edit, memo and combo controls that show such text. TWideStrings builds its compound operations
 * from basic ones such as Get, Insert and Delete, and brackets bulk changes with BeginUpdate and
 * EndUpdate. Cell text is decoded for reading, and an edit goes back in plain form where nothing
 * is lost, otherwise encoded behind a marker. The controls work in Dispatch, before or after the
 * base class, and the memo's window styles come from CreateParams.
 */
#include "components/grid/PsgUni.h"

#include "components/grid/CellText.h"
#include "components/grid/asgspin.h"
#include "platform/rtl/WideText.h"

#include <cstring>

// ---------------------------------------------------------------- single-byte view

int TAnsiStringsForWideStrings::Count() const { return owner_->GetCount(); }
// The view stores nothing itself: reads convert from the owner's wide strings and writes convert
// back, so indexes and objects are the owner's.
String TAnsiStringsForWideStrings::Get(int index) const { return WideToString(owner_->Get(index)); }
void TAnsiStringsForWideStrings::Put(int index, const String& s) { owner_->Put(index, StringToWide(s)); }
TObject* TAnsiStringsForWideStrings::GetObject(int index) const { return owner_->GetObject(index); }
void TAnsiStringsForWideStrings::PutObject(int index, TObject* object) { owner_->PutObject(index, object); }
void TAnsiStringsForWideStrings::Insert(int index, const String& s) { owner_->Insert(index, StringToWide(s)); }
void TAnsiStringsForWideStrings::Delete(int index) { owner_->Delete(index); }
void TAnsiStringsForWideStrings::Clear() { owner_->Clear(); }

// ---------------------------------------------------------------- TWideStrings

int (*WideCompareTextFunc)(const WideString&, const WideString&, LCID) = WideCompareTextNative;

TWideStrings::TWideStrings() : ansi_(std::make_unique<TAnsiStringsForWideStrings>(this)) {}

TWideStrings::~TWideStrings() = default;

// Calls nest, and only the outermost pair reports to SetUpdateState. Assign raises the count to 1,
// AddStrings inside it to 2 and back to 1, and the last EndUpdate reports once. A surplus
// EndUpdate is ignored.
void TWideStrings::BeginUpdate()
{
    if (updateCount_++ == 0)
        SetUpdateState(true);
}

void TWideStrings::EndUpdate()
{
    if (updateCount_ > 0 && --updateCount_ == 0)
        SetUpdateState(false);
}

void TWideStrings::AssignTo(TStrings& dest) const
{
    dest.BeginUpdate();
    dest.Clear();
    for (int i = 0; i < GetCount(); ++i)
        dest.AddObject(WideToString(Get(i)), GetObject(i));
    dest.EndUpdate();
}

void TWideStrings::AssignTo(TPersistent* dest) const
{
    // The cast also yields null for a null dest, which then ends in the exception with "nil" as
    // its name.
    auto* wide = dynamic_cast<TWideStrings*>(dest);
    if (!wide)
        throw EConvertError("Cannot assign a " + ClassName() + " to a " + (dest ? dest->ClassName() : String("nil")));
    wide->BeginUpdate();
    wide->Clear();
    wide->AddWideStrings(*this);
    wide->EndUpdate();
}

void TWideStrings::Assign(TPersistent* source)
{
    if (auto* wide = dynamic_cast<TWideStrings*>(source)) {
        // Without this return, Clear would empty the source before it is copied.
        if (wide == this)
            return;
        BeginUpdate();
        Clear();
        AddWideStrings(*wide);
        EndUpdate();
        return;
    }
    TPersistent::Assign(source);
}

void TWideStrings::Assign(const TStrings& source)
{
    BeginUpdate();
    Clear();
    AddStrings(source);
    EndUpdate();
}

// Each line ends in CR LF, the last one too: "a" and "b" give "a\r\nb\r\n". SetTextStr adds no
// empty line for that final break, so such text reads back as the same two lines.
WideString TWideStrings::GetTextStr() const
{
    WideString text;
    for (int i = 0; i < GetCount(); ++i)
        text += Get(i) + u"\r\n";
    return text;
}

// Replaces by deleting and inserting, so the object must be fetched before Delete and handed back
// with the new string.
void TWideStrings::Put(int index, const WideString& s)
{
    TObject* object = GetObject(index);
    Delete(index);
    InsertObject(index, s, object);
}

// Reads up to the first null character. CR LF counts as one break, while each other break
// character ends a line by itself: "a\r\n\nb" gives "a", an empty line and "b".
void TWideStrings::SetTextStr(const WideString& text)
{
    BeginUpdate();
    Clear();
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && text[i] != 0) {
        size_t start = i;
        while (i < n) {
            const char16_t c = text[i];
            if (c == 0 || c == 10 || c == 11 || c == 12 || c == 13 || c == 0x2028 || c == 0x2029)
                break;
            ++i;
        }
        Add(text.substr(start, i - start));
        if (i >= n || text[i] == 0)
            break;
        const char16_t brk = text[i++];
        if (brk == 13 && i < n && text[i] == 10)
            ++i;
    }
    EndUpdate();
}

int TWideStrings::Add(const WideString& s)
{
    const int index = GetCount();
    Insert(index, s);
    return index;
}

int TWideStrings::AddObject(const WideString& s, TObject* object)
{
    const int index = Add(s);
    PutObject(index, object);
    return index;
}

void TWideStrings::AddStrings(const TStrings& strings)
{
    BeginUpdate();
    for (int i = 0; i < strings.Count(); ++i)
        AddObject(StringToWide(strings.Get(i)), strings.GetObject(i));
    EndUpdate();
}

void TWideStrings::AddWideStrings(const TWideStrings& strings)
{
    BeginUpdate();
    const int count = strings.GetCount(); // the same list may be added to itself
    for (int i = 0; i < count; ++i)
        AddObject(strings.Get(i), strings.GetObject(i));
    EndUpdate();
}

void TWideStrings::Exchange(int i, int j)
{
    BeginUpdate();
    // Both strings and objects are copied out before the first Put overwrites one. Put leaves the
    // object at its index, so the objects are swapped separately.
    const WideString si = Get(i), sj = Get(j);
    TObject* oi = GetObject(i);
    TObject* oj = GetObject(j);
    Put(i, sj);
    PutObject(i, oj);
    Put(j, si);
    PutObject(j, oi);
    EndUpdate();
}

// The caller owns the returned block and must release it with WideStrDispose, since the pointer
// does not point to the start of the allocation.
char16_t* TWideStrings::GetText() const
{
    const WideString text = GetTextStr();
    return WideStrNew(text.c_str());
}

// Equality is decided by the replaceable WideCompareTextFunc with the list's language_. The first
// match wins, and -1 means none.
int TWideStrings::IndexOf(const WideString& s) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (WideCompareTextFunc(Get(i), s, language_) == 0)
            return i;
    return -1;
}

// The target index counts after the removal: moving 0 to 2 in a, b, c gives b, c, a.
void TWideStrings::Move(int from, int to)
{
    if (from == to)
        return;
    BeginUpdate();
    const WideString s = Get(from);
    TObject* object = GetObject(from);
    Delete(from);
    InsertObject(to, s, object);
    EndUpdate();
}

void TWideStrings::SetText(const char16_t* text)
{
    SetTextStr(text ? WideString(text, size_t(WideStrLength(text))) : WideString());
}

void TWideStrings::InsertObject(int index, const WideString& s, TObject* object)
{
    Insert(index, s);
    PutObject(index, object);
}

// Compares the strings exactly and in order; the attached objects play no part.
bool TWideStrings::Equals(const TWideStrings& other) const
{
    if (GetCount() != other.GetCount())
        return false;
    for (int i = 0; i < GetCount(); ++i)
        if (Get(i) != other.Get(i))
            return false;
    return true;
}

// ---------------------------------------------------------------- routines

bool IsResourceOrdinal(const void* p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }

bool IsWindowTextMessage(UINT message)
{
    return message == WM_SETTEXT || message == WM_GETTEXT || message == WM_GETTEXTLENGTH;
}

int WideStrLength(const char16_t* p)
{
    int n = 0;
    if (p)
        while (p[n])
            ++n;
    return n;
}

// count is in characters, not bytes. The two ranges may overlap, and a count of 0 or less copies
// nothing.
char16_t* WideStrMove(char16_t* dest, const char16_t* source, int count)
{
    if (count > 0)
        std::memmove(dest, source, size_t(count) * sizeof(char16_t));
    return dest;
}

// The block starts with its own size in 4 bytes, and the caller gets the address just after them.
// n must include the terminator: n = 3 allocates 4 + 6 = 10 bytes and stores 10. The characters
// start as zeros.
char16_t* WideStrAlloc(int n)
{
    if (n < 0)
        n = 0;
    const uint32_t bytes = uint32_t(4 + 2 * size_t(n));
    auto* block = static_cast<unsigned char*>(::operator new(bytes));
    std::memset(block, 0, bytes);
    std::memcpy(block, &bytes, 4);
    return reinterpret_cast<char16_t*>(block + 4);
}

char16_t* WideStrNew(const char16_t* p)
{
    if (!p)
        return nullptr;
    // The length leaves out the terminator, so one more character is allocated and copied: "ab"
    // takes 3.
    const int n = WideStrLength(p);
    char16_t* copy = WideStrAlloc(n + 1);
    WideStrMove(copy, p, n + 1);
    return copy;
}

void WideStrDispose(char16_t* p)
{
    // Steps back over the size prefix to the address that was allocated, so only pointers from
    // WideStrAlloc or WideStrNew may come here.
    if (p)
        ::operator delete(reinterpret_cast<unsigned char*>(p) - 4);
}

int LocaleAnsiCodePage(LCID) { return 1252; }

int WideCompareTextNative(const WideString& a, const WideString& b, LCID)
{
    const int r = WideCompareText(a, b);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// Compares after conversion to single bytes, so different characters that convert to the same byte
// count as equal. The result is reduced to -1, 0 or 1, and the locale is not used.
int WideCompareTextViaAnsi(const WideString& a, const WideString& b, LCID)
{
    const int r = CompareText(WideToString(a), WideToString(b));
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// Packs a character of 256 or more into the high word and leaves 255 as the low word: 0x20AC
// becomes 0x20AC00FF. Smaller codes stay as they are. The message must be a WM_CHAR with an empty
// high word.
void FoldWideCharForAnsi(TMessage& message)
{
    if (message.Msg != WM_CHAR || HIWORD(message.WParam) != 0)
        Assert(false, "Assertion failure", "PsgUni", __LINE__);
    const WORD c = LOWORD(message.WParam);
    if (c >= 256)
        message.WParam = MAKEWPARAM(255, c);
}

void UnfoldWideChar(TMessage& message)
{
    if (message.Msg != WM_CHAR)
        Assert(false, "Assertion failure", "PsgUni", __LINE__);
    // 0x20AC00FF turns back into 0x20AC. A genuine character 255 has an empty high word and stays
    // 255, which is how the two are told apart.
    const WORD high = HIWORD(message.WParam);
    if (high != 0 && LOWORD(message.WParam) == 255)
        message.WParam = WPARAM(high);
    else
        message.WParam = WPARAM(LOWORD(message.WParam));
}

// ---------------------------------------------------------------- wide cells

bool CellHoldsWideText(TBaseGrid& grid, int col, int row)
{
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    return grid.GetCellText(col, row).rfind(kWideCellMarker, 0) == 0;
}

WideString GetWideCellText(TBaseGrid& grid, int col, int row) { return DecodeWideCellText(grid.GetCellText(col, row)); }

// Stores the encoded form whatever the text; SetEditedWideCellText is the one that chooses between
// plain and encoded.
void SetWideCellText(TBaseGrid& grid, int col, int row, const WideString& text)
{
    grid.SetRawCell(col, row, EncodeWideCellText(text));
}

String EditedCellText(const String& raw, const WideString& shown)
{
    // Text that was not changed gives back the raw content itself, so merely opening and closing
    // an editor does not convert the cell.
    if (DecodeWideCellText(raw) == shown)
        return raw;
    // Plain storage needs three things: the cell was not marked wide, the text survives conversion
    // to single bytes and back, and its kind is plain or the kind the cell already had. The last
    // keeps typed text from turning into another kind of content by its looks. Everything else is
    // encoded.
    if (raw.rfind(kWideCellMarker, 0) != 0) {
        const uint8_t rawKind = GetCellTextKind(raw, true);
        const String plain = WideToString(shown);
        const uint8_t plainKind = GetCellTextKind(plain, true);
        if (StringToWide(plain) == shown && (plainKind == ctkPlain || plainKind == rawKind))
            return plain;
    }
    return EncodeWideCellText(shown);
}

void SetEditedWideCellText(TBaseGrid& grid, int col, int row, const WideString& text)
{
    const String raw = grid.GetRawCell(col, row);
    const String edited = EditedCellText(raw, text);
    // An unchanged cell is not written at all.
    if (edited != raw)
        grid.SetRawCell(col, row, edited);
}

// ---------------------------------------------------------------- Unicode controls

WideString GetControlWideText(TControl* control)
{
    // Edits and combos hold wide text of their own; other controls have only single-byte text,
    // which is converted. A null control fails both casts and gives an empty string.
    if (auto* edit = dynamic_cast<TCustomEdit*>(control))
        return edit->WideText();
    if (auto* combo = dynamic_cast<TCustomComboBox*>(control))
        return combo->WideText();
    return control ? StringToWide(control->Text()) : WideString();
}

void SetControlWideText(TControl* control, const WideString& text)
{
    if (auto* edit = dynamic_cast<TCustomEdit*>(control))
        edit->SetWideText(text);
    else if (auto* combo = dynamic_cast<TCustomComboBox*>(control))
        combo->SetWideText(text);
    else if (control)
        control->SetText(WideToString(text));
}

void TPsgUniCustomMemo::SetScrollBars(TScrollStyle bars)
{
    if (bars == scrollBars_)
        return;
    scrollBars_ = bars;
    if (HandleAllocated())
        RecreateWnd();
}

void TPsgUniCustomMemo::SetWordWrap(bool on)
{
    if (on == wordWrap_)
        return;
    wordWrap_ = on;
    // An existing edit window does not change its wrapping through a style bit, so it is created
    // anew. Without a handle, the style is worked out from CreateParams and passed to ApplyStyle.
    if (HandleAllocated())
        RecreateWnd();
    else {
        TCreateParams params;
        CreateParams(params);
        ApplyStyle(params.Style);
    }
}

void TPsgUniCustomMemo::CreateParams(TCreateParams& params)
{
    TCustomUNIEdit::CreateParams(params);
    // A multiline edit wraps at its right edge only when it may not scroll sideways by itself,
    // hence the removal of ES_AUTOHSCROLL.
    if (wordWrap_)
        params.Style &= ~DWORD(ES_AUTOHSCROLL);
    params.Style |= DWORD(ES_MULTILINE);
    if (scrollBars_ == ssHorizontal || scrollBars_ == ssBoth)
        params.Style |= DWORD(WS_HSCROLL);
    if (scrollBars_ == ssVertical || scrollBars_ == ssBoth)
        params.Style |= DWORD(WS_VSCROLL);
}

void TPsgUniCustomMemo::Dispatch(TMessage& message)
{
    TCustomUNIEdit::Dispatch(message);
    // The base class answers first and the answer is then adjusted. Without DLGC_WANTALLKEYS,
    // Enter is left to the dialog; with WantReturns on, the base answer stands.
    if (message.Msg == WM_GETDLGCODE) {
        if (WantTabs)
            message.Result |= DLGC_WANTTAB;
        else
            message.Result &= ~LRESULT(DLGC_WANTTAB);
        if (!WantReturns)
            message.Result &= ~LRESULT(DLGC_WANTALLKEYS);
    }
}

TPsgUniMemo::TPsgUniMemo(TComponent* owner) : TPsgUniCustomMemo(owner)
{
    SetBounds(Left(), Top(), 200, 100);
    // While the base classes were being constructed, a virtual call could not reach the memo's
    // CreateParams, so the style is worked out again here.
    TCreateParams params;
    CreateParams(params);
    ApplyStyle(params.Style);
}

TPsgUniEditBtn::TPsgUniEditBtn(TComponent* owner) : TEditWithButton(owner, 2, 3)
{
    TCreateParams params;
    CreateParams(params);
    ApplyStyle(params.Style);
}

void TPsgUniEditBtn::KeyDown(WORD& key, TShiftState shift)
{
    TCustomUNIEdit::KeyDown(key, shift);
    // key is passed by reference, so a base handler that sets it to 0 also keeps F4 from pressing
    // the button.
    if (key == VK_F4)
        ClickButton(this);
}

// Exact comparison, unlike TWideStrings::IndexOf, which goes through the replaceable function.
int TComboBoxStrings::IndexOf(const WideString& s) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (Get(i) == s)
            return i;
    return -1;
}

TCustomUNIComboBox::TCustomUNIComboBox(TComponent* owner)
    : TCustomComboBox(owner), items_(std::make_unique<TComboBoxStrings>(this))
{
}

TCustomUNIComboBox::~TCustomUNIComboBox() = default;

void TCustomUNIComboBox::SetWideItems(TWideStrings* items)
{
    // The strings are copied into the combo's own list, so the caller keeps its list. Null changes
    // nothing.
    if (items)
        items_->Assign(items);
}

void TCustomUNIComboBox::KeyPress(char& key)
{
    // Backspace only reaches OnKeyPress: no completion of the typed text
    if (key == 8) {
        if (OnKeyPress)
            OnKeyPress(this, key);
        return;
    }
    TCustomComboBox::KeyPress(key);
}

void TCustomUNIComboBox::Dispatch(TMessage& message)
{
    switch (message.Msg) {
    case WM_CHAR:
        BeforeEditChar(message);
        // Enter (13) and Escape (27) only close an open list and go no further; with the list
        // closed they pass on as usual.
        if ((message.WParam == 13 || message.WParam == 27) && DroppedDown()) {
            SetDroppedDown(false);
            return;
        }
        break;
    case CN_COMMAND:
        // The selection is handled entirely here: the text comes from the wide items, is set
        // before Click and Change run, and the base class does not see the message. With no item
        // selected, the text stays but both calls still happen.
        if (HIWORD(message.WParam) == CBN_SELCHANGE) {
            const int index = ItemIndex();
            if (index >= 0)
                SetWideText(items_->Get(index));
            Click();
            Change();
            return;
        }
        break;
    default: break;
    }
    TCustomComboBox::Dispatch(message);
}

TPSGUniCustomCombo::TPSGUniCustomCombo(TComponent* owner) : TCustomUNIComboBox(owner)
{
    // Starting values, so that enabling a flat combo has a colour to restore even if it was not
    // flat when it was disabled.
    keptColor_ = Color();
    keptParentColor_ = ParentColor;
}

void TPSGUniCustomCombo::SetButtonWidth(int width)
{
    if (width < 14 || width > 32)
        return;
    buttonWidth_ = width;
    Invalidate();
}

void TPSGUniCustomCombo::SetFlat(bool on)
{
    if (on == flat_)
        return;
    flat_ = on;
    Invalidate();
}

void TPSGUniCustomCombo::SetEtched(bool on)
{
    if (on == etched_)
        return;
    etched_ = on;
    Invalidate();
}

void TPSGUniCustomCombo::SetDropWidth(int width)
{
    dropWidth_ = width;
    if (width > 0)
        Perform(CB_SETDROPPEDWIDTH, WPARAM(width), 0);
}

// In the designer an enabled combo counts as hot without mouse or focus. FocusBorderActive goes
// the other way and is false there.
bool TPSGUniCustomCombo::IsHot() const
{
    if (HasState(csDesigning))
        return Enabled();
    return mouseIn_ || Focused();
}

bool TPSGUniCustomCombo::FocusBorderActive() const
{
    return !HasState(csDesigning) && (mouseIn_ || Focused()) && FocusBorder;
}

void TPSGUniCustomCombo::Dispatch(TMessage& message)
{
    switch (message.Msg) {
    case CM_MOUSEENTER:
        TCustomUNIComboBox::Dispatch(message);
        if (!mouseIn_ && Enabled()) {
            mouseIn_ = true;
            Invalidate();
        }
        if (AutoFocus && CanFocus())
            SetFocus();
        return;
    case CM_MOUSELEAVE:
        TCustomUNIComboBox::Dispatch(message);
        if (mouseIn_ && Enabled()) {
            mouseIn_ = false;
            Invalidate();
        }
        return;
    case CM_ENABLEDCHANGED:
        // Enabled() already gives the new state here. On disabling, the colour and ParentColor
        // must be kept before the parent's colour replaces them, since enabling restores both.
        if (flat_) {
            if (Enabled()) {
                ParentColor = keptParentColor_;
                SetColor(keptColor_);
            } else {
                keptParentColor_ = ParentColor;
                keptColor_ = Color();
                ParentColor = true;
                if (Parent())
                    SetColor(Parent()->Color());
            }
        }
        break;
    default: break;
    }
    TCustomUNIComboBox::Dispatch(message);
}
