// TPlusStringGrid: the binary cell stream, a sequence of component records ("TPF0" streams), and
// the text cell stream, ANSI lines of the grid's size, column widths and cell texts.
#include "components/grid/PlusGrid.h"
#include "components/grid/PlusGridState.h"

#include "components/grid/CellText.h"

#include "platform/rtl/CheckedNumbers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>

namespace {

// ---------------------------------------------------------------- names

enum : uint8_t {
    // The tag byte that stands before a value in a record and tells its type. The writer emits it
    // and ReadValue switches on it, so the numbers are part of the format. The zero of vaNull also
    // ends a list and closes the child list.
    vaNull = 0, vaList = 1, vaInt8 = 2, vaInt16 = 3, vaInt32 = 4, vaExtended = 5, vaString = 6,
    vaIdent = 7, vaFalse = 8, vaTrue = 9, vaBinary = 10, vaSet = 11, vaLString = 12, vaNil = 13,
    vaWString = 18, vaUTF8String = 20
};

// The enumerators' names as the records carry them, in ordinal order.
const char* const kCellTypeNames[] = {
    "ctBitmap", "ctIcon", "ctNone", "ctImageList", "ctCheckBox", "ctDataCheckBox", "ctRotated", "ctDataImage",
    "ctNode", "ctRadio", "ctEmpty", "ctImages", "ctPicture", "ctFilePicture", "ctValue", "ctProgress", "ctComment",
    "ctButton", "ctBitButton", "ctVirtCheckBox", "ctRowCheckBox", "ctProgressPie", "ctSummary",
    "ctRangeIndicator", "ctXPProgress", "ctInterface", "ctScrollbar", "ctRadioButton", "ctBalloon", "ctShape",
    "ctRating"};
// The position of a name is the enumerator's ordinal, for NameOf when writing and OrdinalOf when
// reading. Reordering a table would save wrong names without an error, and the asserts below
// compare only the number of names.
const char* const kVAlignNames[] = {"vaTop", "vaBottom", "vaCenter", "vaUnderText", "vaAboveText", "vaFull"};
const char* const kHAlignNames[] = {"haLeft", "haRight", "haCenter", "haBeforeText", "haAfterText", "haFull"};
const char* const kAlignmentNames[] = {"taLeftJustify", "taRightJustify", "taCenter"};
const char* const kBrushStyleNames[] = {"bsSolid",     "bsClear",     "bsHorizontal", "bsVertical",
                                        "bsFDiagonal", "bsBDiagonal", "bsCross",      "bsDiagCross"};
// The order matters twice: the writer picks a name by the number of the style it tests, and the
// reader turns the position found back into a TFontStyle.
const char* const kFontStyleNames[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
const char* const kGradientNames[] = {"GradientVertical", "GradientHorizontal"};
const char* const kVTextAlignNames[] = {"vtaTop", "vtaCenter", "vtaBottom"};
// The editor kinds in ordinal order: the names are made from the list, and the list is checked
// against the enumeration below, so that a kind left out or out of place stops the build instead of
// being saved as "edNormal".
#define QUELM_EDITOR_KINDS(KIND)                                                                            \
    KIND(edNormal) KIND(edSpinEdit) KIND(edComboEdit) KIND(edComboList) KIND(edEditBtn) KIND(edCheckBox)      \
    KIND(edDateEdit) KIND(edDateEditUpDown) KIND(edTimeEdit) KIND(edButton) KIND(edDataCheckBox)              \
    KIND(edNumeric) KIND(edPositiveNumeric) KIND(edFloat) KIND(edCapital) KIND(edMixedCase) KIND(edPassword)  \
    KIND(edUnitEditBtn) KIND(edLowerCase) KIND(edUpperCase) KIND(edFloatSpinEdit) KIND(edTimeSpinEdit)        \
    KIND(edDateSpinEdit) KIND(edNumericEditBtn) KIND(edFloatEditBtn) KIND(edCustom) KIND(edRichEdit)          \
    KIND(edNone) KIND(edUniEdit) KIND(edUniComboEdit) KIND(edUniComboList) KIND(edUniEditBtn) KIND(edUniMemo) \
    KIND(edDateTimeEdit) KIND(edValidChars) KIND(edTrackbarDropDown) KIND(edMemoDropDown)                     \
    KIND(edCalculatorDropDown) KIND(edTimePickerDropDown) KIND(edDetailDropDown) KIND(edGridDropDown)         \
    KIND(edColorPickerDropDown) KIND(edImagePickerDropDown) KIND(edPlusGridDropDown) KIND(edPositiveFloat)
#define QUELM_EDITOR_NAME(kind) #kind,
#define QUELM_EDITOR_KIND(kind) kind,
const char* const kEditorNames[] = {QUELM_EDITOR_KINDS(QUELM_EDITOR_NAME)};
// The same list once more as enumerator values, which the compiler can compare with their
// positions; the strings above cannot be checked that way.
constexpr TEditorType kEditorKinds[] = {QUELM_EDITOR_KINDS(QUELM_EDITOR_KIND)};
#undef QUELM_EDITOR_KIND
#undef QUELM_EDITOR_NAME
#undef QUELM_EDITOR_KINDS
// Compares entry i with the enumerator of ordinal i. Two kinds swapped in the list make the result
// false at both places, and the assertion after it stops the build.
constexpr bool EditorKindsInOrdinalOrder()
{
    for (size_t i = 0; i < std::size(kEditorKinds); ++i)
        if (kEditorKinds[i] != TEditorType(i))
            return false;
    return true;
}
static_assert(EditorKindsInOrdinalOrder(), "the editor kinds' list holds the enumerators in their order");
// A list cut short at its end still passes the order check, since the kinds it does hold are in
// place; comparing the count with the last enumerator catches that case.
static_assert(std::size(kEditorNames) == edLastKind + 1, "every editor kind has its name");
// the other name tables against their enumerations' last enumerators
static_assert(std::size(kCellTypeNames) == ctRating + 1);
static_assert(std::size(kVAlignNames) == vaFull + 1);
static_assert(std::size(kHAlignNames) == haFull + 1);
static_assert(std::size(kAlignmentNames) == taCenter + 1);
static_assert(std::size(kBrushStyleNames) == bsDiagCross + 1);
static_assert(std::size(kFontStyleNames) == fsStrikeOut + 1);
static_assert(std::size(kGradientNames) == GradientHorizontal + 1);
static_assert(std::size(kVTextAlignNames) == vtaBottom + 1);

// The value is unsigned so that system colours, whose top byte is FF, compare with a TColor cast
// to the same type without a sign getting in the way.
struct NamedColor {
    const char* name;
    uint32_t value;
};
// Used in both directions: the writer looks a colour up by value and takes the first match, the
// reader looks it up by name. A colour that is not listed travels as a plain number, so an entry
// removed here would make streams that carry its name unreadable.
const NamedColor kNamedColors[] = {
    {"clBlack", 0x00000000}, {"clMaroon", 0x00000080}, {"clGreen", 0x00008000}, {"clOlive", 0x00008080},
    {"clNavy", 0x00800000}, {"clPurple", 0x00800080}, {"clTeal", 0x00808000}, {"clGray", 0x00808080},
    {"clSilver", 0x00C0C0C0}, {"clRed", 0x000000FF}, {"clLime", 0x0000FF00}, {"clYellow", 0x0000FFFF},
    {"clBlue", 0x00FF0000}, {"clFuchsia", 0x00FF00FF}, {"clAqua", 0x00FFFF00}, {"clWhite", 0x00FFFFFF},
    {"clMoneyGreen", 0x00C0DCC0}, {"clSkyBlue", 0x00F0CAA6}, {"clCream", 0x00F0FBFF}, {"clMedGray", 0x00A4A0A0},
    {"clActiveBorder", 0xFF00000A}, {"clActiveCaption", 0xFF000002}, {"clAppWorkSpace", 0xFF00000C},
    {"clBackground", 0xFF000001}, {"clBtnFace", 0xFF00000F}, {"clBtnHighlight", 0xFF000014},
    {"clBtnShadow", 0xFF000010}, {"clBtnText", 0xFF000012}, {"clCaptionText", 0xFF000009},
    {"clDefault", 0x20000000}, {"clGradientActiveCaption", 0xFF00001B}, {"clGradientInactiveCaption", 0xFF00001C},
    {"clGrayText", 0xFF000011}, {"clHighlight", 0xFF00000D}, {"clHighlightText", 0xFF00000E},
    {"clHotLight", 0xFF00001A}, {"clInactiveBorder", 0xFF00000B}, {"clInactiveCaption", 0xFF000003},
    {"clInactiveCaptionText", 0xFF000013}, {"clInfoBk", 0xFF000018}, {"clInfoText", 0xFF000017},
    {"clMenu", 0xFF000004}, {"clMenuBar", 0xFF00001E}, {"clMenuHighlight", 0xFF00001D}, {"clMenuText", 0xFF000007},
    {"clNone", 0x1FFFFFFF}, {"clScrollBar", 0xFF000000}, {"cl3DDkShadow", 0xFF000015}, {"cl3DLight", 0xFF000016},
    {"clWindow", 0xFF000005}, {"clWindowFrame", 0xFF000006}, {"clWindowText", 0xFF000008}};

template <size_t N> const char* NameOf(const char* const (&names)[N], int ordinal)
{
    // An ordinal outside the table is saved under the first name instead of reading past the
    // array: ordinal 3 with the three alignment names gives "taLeftJustify".
    return ordinal >= 0 && size_t(ordinal) < N ? names[ordinal] : names[0];
}

// The ordinal of a name; -1 when the table has no such name.
template <size_t N> int OrdinalOf(const char* const (&names)[N], const String& name)
{
    // The comparison is exact, case included. Callers treat -1 as a malformed record, so it must
    // not be cast to an enumerator.
    for (size_t i = 0; i < N; ++i)
        if (name == names[i])
            return int(i);
    return -1;
}

// The 80-bit x87 extended form of a double: sign and 15-bit exponent (bias 16383), then a 64-bit
// mantissa with its integer bit explicit; little-endian.
void EncodeExtended(double value, unsigned char out[10])
{
    // Zero takes none of the branches below and keeps exponent and mantissa at 0. As an example,
    // 1.0 gives m = 0.5 and e = 1, so the mantissa is 2^63, the exponent 16383 (3FFF), and the
    // last two bytes are FF 3F.
    std::memset(out, 0, 10);
    const bool negative = std::signbit(value);
    uint16_t exponent = 0;
    uint64_t mantissa = 0;
    if (std::isnan(value)) {
        exponent = 0x7FFF;
        // A quiet NaN: the integer bit and the highest fraction bit are set. Infinity below has
        // the integer bit alone, and that difference is what DecodeExtended tests.
        mantissa = 0xC000000000000000ull;
    } else if (std::isinf(value)) {
        exponent = 0x7FFF;
        mantissa = 0x8000000000000000ull;
    } else if (value != 0) {
        int e = 0;
        const double m = std::frexp(std::fabs(value), &e); // 0.5 <= m < 1
        // Since m is at least 0.5 and below 1, the product lies between 2^63 and 2^64: it fits 64
        // bits and its top bit, the explicit integer bit, is set. A double has 53 significant
        // bits, so nothing is rounded here.
        mantissa = uint64_t(std::ldexp(m, 64));
        // frexp scales to a number below 1 while the format counts from a mantissa between 1 and
        // 2, hence the exponent is one lower before the bias is added.
        exponent = uint16_t(e - 1 + 16383);
    }
    for (int i = 0; i < 8; ++i)
        out[i] = uint8_t(mantissa >> (8 * i));
    const uint16_t top = uint16_t(exponent | (negative ? 0x8000 : 0));
    out[8] = uint8_t(top);
    out[9] = uint8_t(top >> 8);
}

double DecodeExtended(const unsigned char in[10])
{
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa |= uint64_t(in[i]) << (8 * i);
    const uint16_t top = uint16_t(in[8] | in[9] << 8);
    const bool negative = (top & 0x8000) != 0;
    const int exponent = top & 0x7FFF;
    // With the largest exponent, the shift drops the integer bit: a fraction bit that remains
    // means NaN, none means infinity. Otherwise the mantissa is taken as a whole number, so 63
    // more is subtracted from the exponent: 2^63 with exponent 16383 becomes 2^63 * 2^-63 = 1.
    double value;
    if (exponent == 0x7FFF)
        value = (mantissa << 1) != 0 ? std::nan("") : HUGE_VAL;
    else
        value = std::ldexp(double(mantissa), exponent - 16383 - 63);
    // The sign is applied last, to infinity and zero as well, because the format keeps it apart
    // from exponent and mantissa.
    return negative ? -value : value;
}

// ---------------------------------------------------------------- writer

class RecordWriter {
public:
    // Starts a record in memory with its signature and two names. The property methods then append
    // in the order they are called, and Finish must come last and once, because it writes the
    // closing bytes and hands the record to the stream.
    explicit RecordWriter(const String& className)
    {
        bytes_ = "TPF0";
        ShortString(className);
        ShortString(""); // the component's name
    }
    void Integer(const String& name, int64_t value)
    {
        ShortString(name);
        IntegerValue(value);
    }
    // A Boolean has no bytes after its tag; the tag itself is the value.
    void Boolean(const String& name, bool value)
    {
        ShortString(name);
        bytes_ += char(value ? vaTrue : vaFalse);
    }
    void Ident(const String& name, const String& ident)
    {
        ShortString(name);
        bytes_ += char(vaIdent);
        ShortString(ident);
    }
    // A listed colour goes out by name, any other as a number: 0x000000FF is written as "clRed",
    // 0x00EACAB6 as a 32-bit integer. ReadColour accepts both forms.
    void Colour(const String& name, TColor value)
    {
        for (const NamedColor& c : kNamedColors)
            if (c.value == uint32_t(value)) {
                Ident(name, c.name);
                return;
            }
        // The signed cast keeps the bit pattern and makes the value fit the 32-bit form:
        // 0xFF000020 is written as -16777184 and cast back on reading.
        Integer(name, int32_t(value));
    }
    void Set(const String& name, const std::vector<String>& members)
    {
        ShortString(name);
        bytes_ += char(vaSet);
        for (const String& m : members)
            ShortString(m);
        // An empty name ends the set, so a member must not be empty itself or the reader would
        // stop there and take the remaining members for properties.
        ShortString("");
    }
    // Omitted when zero.
    void Extended(const String& name, double value)
    {
        // Negative zero compares equal to zero and is left out too. A reader that finds no
        // property keeps the value its target already has.
        if (value == 0)
            return;
        ShortString(name);
        bytes_ += char(vaExtended);
        unsigned char raw[10];
        EncodeExtended(value, raw);
        bytes_.append(reinterpret_cast<const char*>(raw), 10);
    }
    // Omitted when empty.
    void Binary(const String& name, const String& data)
    {
        // The property is left out, but the caller still finishes the record, so the reader meets
        // a record without data rather than no record.
        if (data.empty())
            return;
        ShortString(name);
        bytes_ += char(vaBinary);
        Raw(int32_t(data.size()));
        bytes_ += data;
    }
    // A string list's lines (omitted when empty): ANSI texts taken to UTF-8 directly.
    void Lines(const String& name, const TStrings& lines)
    {
        if (lines.Count() == 0)
            return;
        ShortString(name);
        bytes_ += char(vaList);
        for (int i = 0; i < lines.Count(); ++i) {
            const String& line = lines.Strings(i);
            const std::string utf8 = StringToUtf8(line);
            // A line that UTF-8 leaves unchanged needs no UTF-8 tag. An empty line is one of
            // these: it goes out as a string of length 0 and so keeps its place in the list.
            if (utf8 == line)
                PlainString(line);
            else {
                bytes_ += char(vaUTF8String);
                Raw(int32_t(utf8.size()));
                bytes_ += utf8;
            }
        }
        // The zero tag is the list's only end mark; no count is stored.
        bytes_ += char(vaNull);
    }
    // A text property (an ANSI text), omitted when empty: plain ASCII as a short or long string,
    // other texts as UTF-8 unless their UTF-8 form is at least twice their UTF-16 length, then
    // as UTF-16.
    void Text(const String& name, const String& value)
    {
        if (value.empty())
            return;
        ShortString(name);
        // Both forms are built to compare their sizes. ASCII has n bytes against 2n and passes.
        // One accented letter of two UTF-8 bytes gives 2 < 2, so it goes out as UTF-16; the same
        // letter after an "a" gives 3 < 4 and goes out as UTF-8.
        const WideString wide = StringToWide(value);
        const std::string utf8 = StringToUtf8(value);
        if (utf8.size() < 2 * wide.size()) {
            bool ascii = true;
            for (char ch : value)
                ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
            if (ascii) {
                PlainString(value);
            } else {
                bytes_ += char(vaUTF8String);
                Raw(int32_t(utf8.size()));
                bytes_ += utf8;
            }
            return;
        }
        bytes_ += char(vaWString);
        // The count is in 16-bit units, not bytes; the reader doubles it before it takes the data.
        Raw(int32_t(wide.size()));
        for (char16_t unit : wide)
            Raw(uint16_t(unit));
    }
    // Ends the properties and the (empty) child list, then appends the record to the stream.
    void Finish(TStream* stream)
    {
        // The first zero is an empty property name, which ends the properties; the second closes
        // the child list. Read expects both, and the next record starts right behind them.
        bytes_ += '\0';
        bytes_ += '\0';
        // The stream is touched only here, so a record whose building fails part way leaves no
        // bytes behind.
        stream->WriteBuffer(bytes_.data(), long(bytes_.size()));
    }

private:
    // The argument's type decides how many bytes are written, which is why callers cast to the
    // exact width the format wants. A plain size_t would add eight bytes on a 64-bit build.
    template <class T> void Raw(T value)
    {
        char buffer[sizeof(T)];
        std::memcpy(buffer, &value, sizeof(T)); // little-endian machines only, as the format
        bytes_.append(buffer, sizeof(T));
    }
    // Picks the shortest form that holds the value: 100 takes a tag and one byte, 200 a tag and
    // two, 40000 a tag and four. The reader accepts any of the three for an integer property.
    void IntegerValue(int64_t value)
    {
        if (value >= -128 && value <= 127) {
            bytes_ += char(vaInt8);
            bytes_ += char(int8_t(value));
        } else if (value >= -32768 && value <= 32767) {
            bytes_ += char(vaInt16);
            Raw(int16_t(value));
        } else {
            bytes_ += char(vaInt32);
            Raw(int32_t(value));
        }
    }
    // Up to 255 bytes the length fits in one byte; from 256 on, the long form with a four-byte
    // length is used. The bytes are copied as they are, so callers pass only text that needs no
    // conversion.
    void PlainString(const String& value)
    {
        if (value.size() <= 255) {
            bytes_ += char(vaString);
            bytes_ += char(uint8_t(value.size()));
        } else {
            bytes_ += char(vaLString);
            Raw(int32_t(value.size()));
        }
        bytes_ += value;
    }
    // A length byte and the text, without a tag, as used for names, identifiers and set members.
    // The length must fit one byte, so longer text is cut at 255 bytes.
    void ShortString(const String& text)
    {
        const size_t n = std::min<size_t>(text.size(), 255);
        bytes_ += char(uint8_t(n));
        bytes_.append(text, 0, n);
    }
    // The record built so far, complete only once Finish has added the closing bytes.
    String bytes_;
};

// ---------------------------------------------------------------- reader

// One property value: integers, Booleans, texts, identifiers, floats, binaries, sets (their
// member names) and lists (their texts; other values in a list are checked and skipped).
struct Value {
    // The kind tells which field holds the value: number for Int and Bool, real for Float, text
    // for Text, Ident and Binary, items for Set and List. A nil value stays Other, which the typed
    // getters below refuse.
    enum Kind { Int, Bool, Text, Ident, Float, Binary, Set, List, Other } kind = Other;
    int64_t number = 0;
    double real = 0;
    String text;
    std::vector<String> items;
};

using Record = std::map<String, Value>;

// Marked as not returning, so that callers can use it as the last statement of a failing branch
// and the compiler knows that the code after it runs only with valid data.
[[noreturn]] void Malformed()
{
    throw EReadError("Invalid stream format");
}

class RecordReader {
public:
    // The stream is borrowed and must outlive the reader. No bytes are buffered ahead, so after
    // Read the stream stands right behind the record.
    explicit RecordReader(TStream* stream) : stream_(stream) {}

    // One record: signature, class name (ignored), component name, properties, child list end.
    Record Read()
    {
        char signature[4];
        Bytes(signature, 4);
        if (std::memcmp(signature, "TPF0", 4) != 0)
            Malformed();
        ShortString(); // the class name: the property names decide
        ShortString(); // the component's name
        Record record;
        // Properties are kept by name and their order has no meaning; when a name comes twice, the
        // later value replaces the earlier. An empty name is the end mark the writer's Finish puts
        // there.
        for (;;) {
            const String name = ShortString();
            if (name.empty())
                break;
            record[name] = ReadValue(0);
        }
        if (Byte() != vaNull) // the child components: always none
            Malformed();
        return record;
    }

private:
    int64_t Left() { return stream_->Size() - stream_->Position(); }
    // The reads of this class end up here, so a stream that breaks off raises EReadError before
    // the buffer is touched. The count is 64 bits wide, which lets a negative length from a stream
    // be seen as such.
    void Bytes(void* buffer, int64_t count)
    {
        if (count < 0 || count > Left())
            throw EReadError("Stream read error");
        stream_->ReadBuffer(buffer, long(count));
    }
    uint8_t Byte()
    {
        uint8_t b = 0;
        Bytes(&b, 1);
        return b;
    }
    template <class T> T Raw()
    {
        T value{};
        Bytes(&value, sizeof(T));
        return value;
    }
    // Every count is checked against the bytes left before anything is allocated for it.
    String Counted(int64_t count)
    {
        if (count < 0 || count > Left())
            throw EReadError("Stream read error");
        String text(size_t(count), '\0');
        Bytes(text.data(), count);
        return text;
    }
    // The length byte is unsigned, 0 to 255. An empty result doubles as the end mark of property
    // and set lists.
    String ShortString() { return Counted(Byte()); }

    // Reads a tag and exactly the bytes that belong to it; the position must end on the next name
    // or item, since nothing in the format allows finding it again. Depth counts the lists around
    // this value and is 0 for a property.
    Value ReadValue(int depth)
    {
        Value v;
        const uint8_t tag = Byte();
        switch (tag) {
        case vaInt8: v.kind = Value::Int; v.number = Raw<int8_t>(); break;
        case vaInt16: v.kind = Value::Int; v.number = Raw<int16_t>(); break;
        case vaInt32: v.kind = Value::Int; v.number = Raw<int32_t>(); break;
        case vaFalse: v.kind = Value::Bool; v.number = 0; break;
        case vaTrue: v.kind = Value::Bool; v.number = 1; break;
        case vaString: v.kind = Value::Text; v.text = ShortString(); break;
        case vaIdent: v.kind = Value::Ident; v.text = ShortString(); break;
        case vaLString: v.kind = Value::Text; v.text = Counted(Raw<int32_t>()); break;
        case vaUTF8String: v.kind = Value::Text; v.text = Utf8ToString(Counted(Raw<int32_t>())); break;
        case vaWString: {
            // The unit count is compared with half the bytes left before it is doubled, so that an
            // odd remainder or a huge count is refused before any memory is taken.
            const int64_t units = Raw<int32_t>();
            if (units < 0 || units > Left() / 2)
                throw EReadError("Stream read error");
            const String raw = Counted(units * 2);
            WideString wide(size_t(units), u'\0');
            // Low byte first. The casts to unsigned keep a byte such as E9 from being
            // sign-extended: E9 00 gives 0x00E9 and not a unit filled with ones.
            for (int64_t i = 0; i < units; ++i)
                wide[size_t(i)] = char16_t(uint8_t(raw[size_t(2 * i)]) | uint8_t(raw[size_t(2 * i + 1)]) << 8);
            v.kind = Value::Text;
            v.text = WideToString(wide);
            break;
        }
        case vaExtended: {
            unsigned char raw[10];
            Bytes(raw, 10);
            v.kind = Value::Float;
            v.real = DecodeExtended(raw);
            break;
        }
        case vaBinary: v.kind = Value::Binary; v.text = Counted(Raw<int32_t>()); break;
        // Nil has no bytes after its tag; the value keeps the kind Other.
        case vaNil: break;
        case vaSet:
            v.kind = Value::Set;
            for (String member = ShortString(); !member.empty(); member = ShortString())
                v.items.push_back(member);
            break;
        case vaList:
            // Lists may hold lists and each level is one more recursion. Depths 0 to 15 are read
            // and a seventeenth level is refused, so that deep nesting cannot use up the stack.
            if (depth >= 16)
                Malformed();
            v.kind = Value::List;
            for (;;) {
                // a list ends at a 00 tag
                if (Left() < 1)
                    throw EReadError("Stream read error");
                // The tag is looked at and then given back, because ReadValue reads the tag of its
                // item itself. Without restoring the position, the item's first data byte would be
                // taken for its tag.
                const int64_t at = stream_->Position();
                if (Byte() == vaNull)
                    break;
                stream_->SetPosition(at);
                // An item of another kind is still read whole, since only that moves the stream to
                // the item after it.
                const Value item = ReadValue(depth + 1);
                if (item.kind == Value::Text)
                    v.items.push_back(item.text);
            }
            break;
        default: Malformed();
        }
        return v;
    }

    TStream* stream_;
};

// The pointer leads into the record and is valid only while the record lives unchanged.
const Value* Find(const Record& r, const char* name)
{
    auto it = r.find(name);
    return it == r.end() ? nullptr : &it->second;
}

// A missing property gives the fallback, a property of the wrong kind is an error. Booleans count
// as integers, 0 or 1, so one function serves flags and numbers.
int64_t IntOf(const Record& r, const char* name, int64_t fallback = 0)
{
    const Value* v = Find(r, name);
    if (!v)
        return fallback;
    if (v->kind != Value::Int && v->kind != Value::Bool)
        Malformed();
    return v->number;
}

// A missing property reads as empty text, the counterpart of the writer leaving empty texts out.
// Where missing has to mean "keep the old text", the caller asks Find first.
String TextOf(const Record& r, const char* name)
{
    const Value* v = Find(r, name);
    if (!v)
        return String();
    if (v->kind != Value::Text)
        Malformed();
    return v->text;
}

// Sets `field` from an integer property when the record has it.
template <class T> void ReadInt(const Record& r, const char* name, T& field)
{
    // The presence test comes first because the fallback of IntOf would otherwise overwrite the
    // field with 0. The value is cast to the field's own type without a range check.
    if (Find(r, name))
        field = T(IntOf(r, name));
}

void ReadBool(const Record& r, const char* name, bool& field)
{
    if (Find(r, name))
        field = IntOf(r, name) != 0;
}

// An enumeration by its name; an unknown name is a malformed record.
template <class E, size_t N> void ReadEnum(const Record& r, const char* name, const char* const (&names)[N], E& field)
{
    const Value* v = Find(r, name);
    if (!v)
        return;
    // A value that is not an identifier takes the same path as an unknown name. The field is
    // assigned only after the test, so it keeps its old value when the error is raised.
    const int ordinal = v->kind == Value::Ident ? OrdinalOf(names, v->text) : -1;
    if (ordinal < 0)
        Malformed();
    field = E(ordinal);
}

void ReadColour(const Record& r, const char* name, TColor& field)
{
    const Value* v = Find(r, name);
    if (!v)
        return;
    // Numbers are the form for colours outside the name table. They pass through 32 signed bits,
    // the way Colour wrote them.
    if (v->kind == Value::Int) {
        field = TColor(int32_t(v->number));
        return;
    }
    if (v->kind == Value::Ident)
        for (const NamedColor& c : kNamedColors)
            if (v->text == c.name) {
                field = TColor(c.value);
                return;
            }
    Malformed();
}

// The decimal items of a "," list; EReadError when one is not a number or there are fewer than
// `count`.
std::vector<int> SizeList(const String& text, int count)
{
    std::vector<int> items;
    size_t start = 0;
    // Stops once count items are read, so further items are ignored. For "24,64" and count 2, the
    // first item ends at position 2, the next starts at 3 and runs to the end of the text.
    while (start <= text.size() && int(items.size()) < count) {
        size_t comma = text.find(',', start);
        if (comma == String::npos)
            comma = text.size();
        const String item = text.substr(start, comma - start);
        int value = 0;
        // The range of 0 to 100000 holds for widths and heights alike, and the text stream applies
        // the same limit to its column widths.
        if (ReadWholeNumber(item, value, 0, 100000) != NumberRead::Ok)
            throw EReadError("Invalid stream format");
        items.push_back(value);
        start = comma + 1;
    }
    if (int(items.size()) < count)
        throw EReadError("Invalid stream format");
    return items;
}

// The types whose graphic carries one record of the object it owns.
bool HasObjectRecord(TCellType type)
{
    // The reader takes one more record exactly when this is true, so the list must match the cases
    // of the switch in WriteCellRecords. A type present in only one of them would shift the
    // reading of the records after it.
    return type == ctBitmap || type == ctBitButton || type == ctIcon || type == ctRadio || type == ctImages ||
           type == ctPicture || type == ctFilePicture;
}

// The most columns or rows a full-grid stream may ask for (Col and Row carry 16 bits).
constexpr int64_t kMaxStreamExtent = 65536;

// The bytes a graphic writes to a stream.
String GraphicBytes(TGraphic& graphic)
{
    TMemoryStream out;
    graphic.SaveToStream(&out);
    return String(out.Bytes().begin(), out.Bytes().end());
}

// "Bitmap.Data": a 4-byte length, then the BMP file.
String BitmapData(TBitmap* bitmap)
{
    // No bitmap or an empty one gives no bytes, and Binary then omits the property.
    if (!bitmap || bitmap->Empty())
        return String();
    const String bmp = GraphicBytes(*bitmap);
    String data(4, '\0');
    // The length counts the BMP file alone, without its own four bytes; BitmapFile checks it
    // against what follows.
    const int32_t n = int32_t(bmp.size());
    std::memcpy(data.data(), &n, 4);
    return data + bmp;
}

// A graphic read from exactly these bytes; null when they hold no picture it reads.
template <class G> std::unique_ptr<G> GraphicFrom(const String& bytes)
{
    // Empty input gives a graphic without a picture, which callers use when the data property is
    // missing. Bytes that cannot be loaded raise an error instead of giving a result.
    auto graphic = std::make_unique<G>();
    if (bytes.empty())
        return graphic;
    TMemoryStream in;
    in.WriteBuffer(bytes.data(), long(bytes.size()));
    // Writing left the position at the end; without going back, the graphic would find nothing to
    // read.
    in.SetPosition(0);
    try {
        graphic->LoadFromStream(&in);
    } catch (const Exception&) {
        // Whatever the graphic's loader throws becomes the same error as other damage to the
        // stream, so callers have one type to handle.
        throw EReadError("Invalid stream format");
    }
    return graphic;
}

// The BMP file inside "Bitmap.Data" (after its length, which must fit the bytes).
String BitmapFile(const String& data)
{
    if (data.empty())
        return String();
    int32_t n = 0;
    if (data.size() < 4)
        Malformed();
    std::memcpy(&n, data.data(), 4);
    // The size is known to be at least 4 here, so the subtraction cannot wrap. Bytes beyond the
    // stated length are dropped.
    if (n < 0 || size_t(n) > data.size() - 4)
        Malformed();
    return data.substr(4, size_t(n));
}


// The records of one cell: the cell, its properties and its graphic with the object it owns.
void WriteCellRecords(TPlusStringGrid& grid, int col, int row, TMemoryStream* stream)
{
    // Writes up to four records in a fixed order: cell, properties, graphic, owned object. HasProp
    // and HasGraphic announce whether another record follows and the cell type decides about the
    // last, so a flag must agree with what is really written.
    const bool hasProp = grid.HasCellProperties(col, row);
    RecordWriter cell("TGridCellIO");
    // The place goes out as an unsigned 16-bit number, so 65535 is the highest column or row that
    // can be named.
    cell.Integer("Col", uint16_t(col));
    cell.Integer("Row", uint16_t(row));
    cell.Text("Cell", grid.GetCellText(col, row));
    cell.Boolean("HasProp", hasProp);
    cell.Finish(stream);
    if (!hasProp)
        return;

    const TCellProperties& p = *grid.EnsureCellProperties(col, row);
    TCellGraphic* g = grid.GetCellGraphicOf(col, row);
    // For the types with an object record, the graphic is saved only when CellCreated is set; for
    // the others it is enough that a graphic exists.
    bool hasGraphic = g != nullptr;
    if (g && HasObjectRecord(g->CellType))
        hasGraphic = g->CellCreated;
    RecordWriter props("TGridCellPropIO");
    props.Boolean("CellProperties.IsBaseCell", p.IsBaseCell);
    props.Integer("CellProperties.CellSpanX", p.CellSpanX);
    props.Integer("CellProperties.CellSpanY", p.CellSpanY);
    props.Ident("CellProperties.Alignment", NameOf(kAlignmentNames, p.Alignment));
    props.Colour("CellProperties.BorderColor", p.BorderColor);
    props.Integer("CellProperties.BorderWidth", p.BorderWidth);
    props.Colour("CellProperties.BrushColor", p.BrushColor());
    props.Colour("CellProperties.BrushColorTo", p.BrushColorTo());
    props.Ident("CellProperties.BrushStyle", NameOf(kBrushStyleNames, p.BrushStyle));
    // the user's object travels as the writer's reference only; readers never take it back
    props.Integer("CellProperties.CellObject", int32_t(reinterpret_cast<intptr_t>(p.CellObject)));
    props.Colour("CellProperties.FontColor", p.FontColor);
    props.Text("CellProperties.FontName", p.FontName);
    props.Integer("CellProperties.FontSize", p.FontSize);
    // Collects the names of the styles that are set: bold and underline give "fsBold" and
    // "fsUnderline". A cell without styles writes an empty set, which clears the target's styles
    // on reading.
    std::vector<String> styles;
    for (int s = 0; s < 4; ++s)
        if (p.FontStyle.Contains(TFontStyle(s)))
            styles.push_back(kFontStyleNames[s]);
    props.Set("CellProperties.FontStyle", styles);
    props.Ident("CellProperties.Editor", NameOf(kEditorNames, p.Editor));
    props.Ident("CellProperties.GradientDirection", NameOf(kGradientNames, p.GradientDirection));
    props.Boolean("CellProperties.ReadOnly", p.ReadOnly);
    props.Ident("CellProperties.VAlignment", NameOf(kVTextAlignNames, p.VAlignment()));
    props.Boolean("CellProperties.WordWrap", p.WordWrap());
    props.Integer("CellProperties.NodeLevel", p.NodeLevel);
    if (p.Control && !p.Control->Name().empty())
        props.Ident("CellProperties.Control", p.Control->Name());
    props.Boolean("HasGraphic", hasGraphic);
    props.Finish(stream);
    if (!hasGraphic)
        return;

    RecordWriter graphic("TGridGraphicIO");
    graphic.Ident("CellGraphic.CellType", NameOf(kCellTypeNames, g->CellType));
    graphic.Ident("CellGraphic.CellVAlign", NameOf(kVAlignNames, g->CellVAlign));
    graphic.Ident("CellGraphic.CellHAlign", NameOf(kHAlignNames, g->CellHAlign));
    graphic.Integer("CellGraphic.CellIndex", g->CellIndex);
    graphic.Boolean("CellGraphic.CellTransparent", g->CellTransparent);
    graphic.Boolean("CellGraphic.CellCreated", g->CellCreated);
    graphic.Boolean("CellGraphic.CellBoolean", g->CellBoolean);
    graphic.Integer("CellGraphic.CellAngle", g->CellAngle);
    graphic.Extended("CellGraphic.CellValue", g->CellValue);
    graphic.Integer("CellGraphic.CellErrFrom", g->CellErrFrom);
    graphic.Integer("CellGraphic.CellErrLen", g->CellErrLen);
    graphic.Text("CellGraphic.CellText", g->CellText);
    graphic.Finish(stream);

    // Each case finishes its record even when the cast finds no object or one of another class.
    // The reader expects the record because of the type alone, and an empty one keeps it in step.
    switch (g->CellType) {
    case ctBitmap:
    case ctBitButton: {
        RecordWriter io("TGridBMPIO");
        io.Binary("Bitmap.Data", BitmapData(dynamic_cast<TBitmap*>(g->CellData)));
        io.Finish(stream);
        break;
    }
    case ctIcon: {
        RecordWriter io("TGridIconIO");
        // The icon is held in CellData2, while the other owned objects here are in CellData; the
        // reader puts them back the same way.
        auto* icon = dynamic_cast<TIcon*>(g->CellData2);
        io.Binary("Icon.Data", icon && !icon->Empty() ? GraphicBytes(*icon) : String());
        io.Finish(stream);
        break;
    }
    case ctRadio:
    case ctImages: {
        RecordWriter io("TGridSLIO");
        // Radio captions and image indexes share one record form. Indexes are turned into decimal
        // text, for example 3 into "3", and parsed again on reading.
        TStringList lines;
        if (auto* captions = dynamic_cast<TStrings*>(g->CellData); captions && g->CellType == ctRadio)
            lines.Assign(*captions);
        if (auto* indexes = dynamic_cast<TIntList*>(g->CellData); indexes && g->CellType == ctImages)
            for (int i = 0; i < indexes->Count(); ++i)
                lines.Add(std::to_string(indexes->GetItem(i)));
        io.Lines("Strings.Strings", lines);
        io.Finish(stream);
        break;
    }
    case ctPicture: {
        RecordWriter io("TGridPicIO");
        auto* picture = dynamic_cast<TPicture*>(g->CellData);
        String data;
        if (picture && picture->Graphic() && !picture->Graphic()->Empty()) {
            TGraphic& inner = *picture->Graphic();
            // The class name is preceded by its length in one byte and cut to 63 characters. A
            // bitmap gives 7, "TBitmap", then the four-byte length and the BMP file; other
            // graphics follow their name directly, without a length.
            const String name = inner.ClassName().substr(0, 63);
            data = String(1, char(name.size())) + name;
            if (auto* bitmap = dynamic_cast<TBitmap*>(&inner))
                data += BitmapData(bitmap);
            else
                data += GraphicBytes(inner);
        }
        io.Binary("Picture.Data", data);
        io.Finish(stream);
        break;
    }
    case ctFilePicture: {
        RecordWriter io("TGridFilePicIO");
        // Only the file's name is stored; the picture is loaded from that file again on reading.
        if (auto* file = dynamic_cast<TFilePicture*>(g->CellData))
            io.Text("Picture.Filename", file->Filename());
        io.Finish(stream);
        break;
    }
    default: break;
    }
}

void ApplyCellPropertiesRecord(TPlusStringGrid& grid, int col, int row, const Record& record)
{
    // Values absent from the record keep the target's. The merge extent is not taken over as
    // fields: a base cell's extent is merged through the grid's own check (a range that would
    // overlap another or leave the grid is refused), and the user's object reference and the
    // control of the writer are never taken from a stream.
    TCellProperties& p = *grid.EnsureCellProperties(col, row);
    ReadEnum(record, "CellProperties.Alignment", kAlignmentNames, p.Alignment);
    ReadColour(record, "CellProperties.BorderColor", p.BorderColor);
    ReadInt(record, "CellProperties.BorderWidth", p.BorderWidth);
    // The brush colours are reached through methods, so they are read into locals first. A colour
    // the record lacks is then set back to what it was; vertical alignment and word wrap below
    // work the same way.
    TColor brush = p.BrushColor(), brushTo = p.BrushColorTo();
    ReadColour(record, "CellProperties.BrushColor", brush);
    ReadColour(record, "CellProperties.BrushColorTo", brushTo);
    p.SetBrushColor(brush);
    p.SetBrushColorTo(brushTo);
    ReadEnum(record, "CellProperties.BrushStyle", kBrushStyleNames, p.BrushStyle);
    ReadColour(record, "CellProperties.FontColor", p.FontColor);
    if (Find(record, "CellProperties.FontName"))
        p.FontName = TextOf(record, "CellProperties.FontName");
    ReadInt(record, "CellProperties.FontSize", p.FontSize);
    // A set that is present replaces the whole style, an empty one clears it, and a missing one
    // leaves it alone. The new set is completed before it is assigned, so an unknown name does not
    // leave half a style.
    if (const Value* styles = Find(record, "CellProperties.FontStyle")) {
        if (styles->kind != Value::Set)
            Malformed();
        TFontStyles set;
        for (const String& name : styles->items) {
            const int s = OrdinalOf(kFontStyleNames, name);
            if (s < 0)
                Malformed();
            set << TFontStyle(s);
        }
        p.FontStyle = set;
    }
    ReadEnum(record, "CellProperties.Editor", kEditorNames, p.Editor);
    ReadEnum(record, "CellProperties.GradientDirection", kGradientNames, p.GradientDirection);
    ReadBool(record, "CellProperties.ReadOnly", p.ReadOnly);
    TVAlignment vAlign = p.VAlignment();
    ReadEnum(record, "CellProperties.VAlignment", kVTextAlignNames, vAlign);
    p.SetVAlignment(vAlign);
    bool wrap = p.WordWrap();
    ReadBool(record, "CellProperties.WordWrap", wrap);
    p.SetWordWrap(wrap);
    ReadInt(record, "CellProperties.NodeLevel", p.NodeLevel);
    // Without the property, a cell counts as a base cell, but the spans then default to -1 and
    // cause no merge by themselves.
    const bool base = IntOf(record, "CellProperties.IsBaseCell", 1) != 0;
    const int64_t spanX = IntOf(record, "CellProperties.CellSpanX", -1);
    const int64_t spanY = IntOf(record, "CellProperties.CellSpanY", -1);
    // Spans count the cells beyond the first, hence the + 1: spans 2 and 0 merge 3 columns by 1
    // row. The upper limit is tested before the conversion to int, and a target that already lies
    // in a merged range keeps that range.
    if (base && (spanX > 0 || spanY > 0) && spanX < kMaxStreamExtent && spanY < kMaxStreamExtent &&
        !grid.InMergedRange(col, row))
        grid.MergeCellRange(col, row, int(std::max<int64_t>(spanX, 0) + 1), int(std::max<int64_t>(spanY, 0) + 1));
}

void ApplyCellGraphicRecord(TPlusStringGrid& grid, int col, int row, TCellType type, const Record& record,
                            const Record& object)
{
    // Everything the graphic will own is read before the cell's graphic is replaced.
    std::unique_ptr<TObject> owned;
    // Missing data gives an empty object of the right class, because the writer leaves empty data
    // out. The unique_ptr frees what has been built if a later step throws.
    switch (type) {
    case ctBitmap:
    case ctBitButton: {
        const Value* data = Find(object, "Bitmap.Data");
        owned = GraphicFrom<TBitmap>(data && data->kind == Value::Binary ? BitmapFile(data->text) : String());
        break;
    }
    case ctIcon: {
        const Value* data = Find(object, "Icon.Data");
        owned = GraphicFrom<TIcon>(data && data->kind == Value::Binary ? data->text : String());
        break;
    }
    case ctRadio:
    case ctImages: {
        std::vector<String> lines;
        if (const Value* v = Find(object, "Strings.Strings")) {
            if (v->kind != Value::List)
                Malformed();
            lines = v->items;
        }
        if (type == ctRadio) {
            auto list = std::make_unique<TStringList>();
            for (const String& line : lines)
                list->Add(line);
            owned = std::move(list);
        } else {
            // The list is made with the target's column and row, which differ from the writer's
            // when the cells are read in at another place.
            auto list = std::make_unique<TIntList>(col, row);
            for (const String& line : lines) {
                int index = 0;
                if (!TryStrToInt(line, index))
                    Malformed();
                list->Add(index);
            }
            owned = std::move(list);
        }
        break;
    }
    case ctPicture: {
        auto picture = std::make_unique<TPicture>();
        const Value* data = Find(object, "Picture.Data");
        if (data && data->kind == Value::Binary && !data->text.empty()) {
            const String& bytes = data->text;
            // The length byte is read as unsigned, and the name with its length byte must fit the
            // data before either part is cut out.
            const size_t n = uint8_t(bytes[0]);
            if (n + 1 > bytes.size())
                Malformed();
            const String className = bytes.substr(1, n);
            const String rest = bytes.substr(n + 1);
            // Only these two class names are read. BitmapFile strips the inner length a bitmap
            // carries, while icon bytes are used as they are.
            if (className == "TBitmap") {
                std::unique_ptr<TBitmap> bitmap = GraphicFrom<TBitmap>(BitmapFile(rest));
                // The local pointer still owns the bitmap and frees it at the end of this block,
                // so this relies on SetGraphic not keeping the pointer it is given.
                picture->SetGraphic(bitmap.get());
            } else if (className == "TIcon") {
                std::unique_ptr<TIcon> icon = GraphicFrom<TIcon>(rest);
                picture->SetGraphic(icon.get());
            } else {
                Malformed();
            }
        }
        owned = std::move(picture);
        break;
    }
    case ctFilePicture: {
        auto file = std::make_unique<TFilePicture>();
        // a file that cannot be read now keeps its name (the picture has no size then)
        if (Find(object, "Picture.Filename")) {
            try {
                file->SetFilename(TextOf(object, "Picture.Filename"));
            } catch (const Exception&) {
            }
        }
        owned = std::move(file);
        break;
    }
    default: break;
    }

    // The cell's graphic is replaced only here, after the object record has been read without
    // error. The fields the record lacks keep what the new graphic starts with.
    TCellGraphic* g = grid.CreateCellGraphic(col, row);
    g->CellType = type;
    ReadEnum(record, "CellGraphic.CellVAlign", kVAlignNames, g->CellVAlign);
    ReadEnum(record, "CellGraphic.CellHAlign", kHAlignNames, g->CellHAlign);
    ReadInt(record, "CellGraphic.CellIndex", g->CellIndex);
    ReadBool(record, "CellGraphic.CellTransparent", g->CellTransparent);
    ReadBool(record, "CellGraphic.CellCreated", g->CellCreated);
    ReadBool(record, "CellGraphic.CellBoolean", g->CellBoolean);
    ReadInt(record, "CellGraphic.CellAngle", g->CellAngle);
    if (const Value* v = Find(record, "CellGraphic.CellValue")) {
        // Whole numbers are accepted beside floats. A missing property is normal: the writer omits
        // a value of zero.
        if (v->kind != Value::Float && v->kind != Value::Int)
            Malformed();
        g->CellValue = v->kind == Value::Float ? v->real : double(v->number);
    }
    ReadInt(record, "CellGraphic.CellErrFrom", g->CellErrFrom);
    ReadInt(record, "CellGraphic.CellErrLen", g->CellErrLen);
    if (Find(record, "CellGraphic.CellText"))
        g->CellText = TextOf(record, "CellGraphic.CellText");
    if ((type == ctCheckBox || type == ctDataCheckBox || type == ctRadioButton) && g->CellAngle == 1)
        g->CellAngle = 0; // the held object of such a cell is not carried
    if (!owned)
        return;
    // Set whatever the record said, since the graphic now has an object. WriteCellRecords also
    // looks at this flag and would leave the graphic out of the next save without it.
    g->CellCreated = true;
    if (type == ctIcon)
        g->CellData2 = owned.release();
    else
        g->CellData = owned.release();
}

} // namespace

// ---------------------------------------------------------------- binary cell stream

void TPlusStringGrid::WriteBinaryCellStream(const TRect& rect, TMemoryStream* stream)
{
    // The rectangle includes its right and bottom cells, hence the + 1; the loops below run to the
    // same inclusive ends.
    const int cols = rect.Right - rect.Left + 1;
    const int rows = rect.Bottom - rect.Top + 1;
    String widths, heights;
    for (int c = rect.Left; c <= rect.Right; ++c)
        widths += (c > rect.Left ? "," : "") + std::to_string(ColWidths(c));
    for (int r = rect.Top; r <= rect.Bottom; ++r)
        heights += (r > rect.Top ? "," : "") + std::to_string(RowHeights(r));
    // Only the size of the rectangle is compared, not its place. In a grid of 5 columns and 10
    // rows with one fixed of each, 4 by 9 cells count as full when fixed cells are not saved. The
    // flag makes the reader clear and resize its grid.
    const bool full = SaveFixedCells ? rows == RowCount() && cols == ColCount()
                                     : rows == RowCount() - FixedRows() && cols == ColCount() - FixedCols();
    RecordWriter header("TGridPropIO");
    header.Integer("ColCount", cols);
    header.Integer("RowCount", rows);
    header.Text("ColWidths", widths);
    header.Text("RowHeights", heights);
    header.Boolean("FullGrid", full);
    // ReadBinaryCellStreamHeader returns this number to its caller; ReadBinaryCellStream does not
    // look at it.
    header.Integer("ID", StreamID());
    header.Finish(stream);
    NotifyProgress(0, rect.Top);

    int lastProgress = -1;
    for (int r = rect.Top; r <= rect.Bottom; ++r) {
        NotifyProgress(5, r);
        for (int c = rect.Left; c <= rect.Right; ++c)
            WriteCellRecords(*this, c, r, stream);
        if (OnFileProgress) {
            // The first row counts as 0 and the last as 100 percent: four rows report 0, 33, 67
            // and 100. A single row would divide by zero without the lower bound of 1, and reports
            // 0.
            const int p = int(std::nearbyint(double(r - rect.Top) / std::max(1, rect.Bottom - rect.Top) * 100.0));
            // Many rows share a percentage, so the event is raised only when the number changes.
            // Starting from -1 lets the 0 through.
            if (p != lastProgress) {
                lastProgress = p;
                OnFileProgress(this, short(p));
            }
        }
    }
    NotifyProgress(2, -1);
}

void TPlusStringGrid::ReadBinaryCellStream(TStream* stream, TPoint at)
{
    RecordReader reader(stream);
    const Record header = reader.Read();
    const bool full = IntOf(header, "FullGrid") != 0;
    // A full stream replaces the grid's content and size; a partial one is laid over the grid as
    // it stands.
    if (full) {
        const int64_t cols = IntOf(header, "ColCount"), rows = IntOf(header, "RowCount");
        if (cols < 1 || rows < 1 || cols > kMaxStreamExtent || rows > kMaxStreamExtent)
            throw EReadError("Invalid stream format");
        // Both lists are parsed before ClearAll, so that a damaged header raises its error while
        // the old content is still there.
        const std::vector<int> widths = SizeList(TextOf(header, "ColWidths"), int(cols));
        const std::vector<int> heights = SizeList(TextOf(header, "RowHeights"), int(rows));
        ClearAll();
        ForgetRowKeys(); // the stream's rows are other records than those read over
        SetRowCount(int(rows));
        SetColCount(int(cols));
        for (int i = 0; i < int(cols); ++i)
            SetColWidths(i, widths[size_t(i)]);
        for (int i = 0; i < int(rows); ++i)
            SetRowHeights(i, heights[size_t(i)]);
    }

    // a cell's place is held to the int range and its place in the grid worked out in 64 bits:
    // a stream may name any row, and one far outside the grid is read past like any outside it
    const auto place = [](int64_t v) { return std::clamp<int64_t>(v, INT_MIN, INT_MAX); };
    int64_t originX = 0, originY = 0;
    bool first = true;
    int64_t lastRow = -1;
    int lastProgress = -1;
    // At least two bytes must be left for another record to be tried, so a single byte after the
    // last record is ignored.
    while (stream->Position() < stream->Size() - 1) {
        const Record cell = reader.Read();
        const int64_t col = place(IntOf(cell, "Col")), row = place(IntOf(cell, "Row"));
        // The first cell of a partial stream lands on `at` and the others keep their distance from
        // it. Cells saved from column 3, row 5 and read at column 1, row 2 put the cell of column
        // 4, row 5 at column 2, row 2. A full stream keeps its origin at 0.
        if (first && !full) {
            originX = col;
            originY = row;
        }
        first = false;
        const int64_t tc = col + at.X - originX, tr = row + at.Y - originY;
        const bool inside = tc >= 0 && tr >= 0 && tc < TotalColCount() && tr < RowCount();
        if (inside)
            SetCellText(int(tc), int(tr), TextOf(cell, "Cell"));
        // Cells come row by row, so progress needs working out only when the target row changes.
        // Row 5 of a grid with 10 rows reports 50.
        if (tr != lastRow) {
            lastRow = tr;
            // the share of the grid's rows read so far (a row outside it counts as its nearer end)
            const int64_t reached = std::clamp<int64_t>(tr, 0, RowCount());
            const int p = int(std::nearbyint(double(reached) / std::max(1, RowCount()) * 100.0));
            if (p != lastProgress) {
                lastProgress = p;
                if (OnFileProgress)
                    OnFileProgress(this, short(p));
            }
        }
        if (IntOf(cell, "HasProp") == 0)
            continue;
        // the records of a cell outside the grid are read past, so the cells after them land
        const Record props = reader.Read();
        const bool hasGraphic = IntOf(props, "HasGraphic") != 0;
        if (inside)
            ApplyCellPropertiesRecord(*this, int(tc), int(tr), props);
        if (!hasGraphic)
            continue;
        const Record graphic = reader.Read();
        TCellType type = ctNone;
        // Read ahead of the graphic's other properties, since the type decides whether an object
        // record follows. A record without the property leaves the type at ctNone.
        ReadEnum(graphic, "CellGraphic.CellType", kCellTypeNames, type);
        // Taken from the stream even when the cell lies outside the grid. For types without an
        // object, an empty record stands in and is not looked at.
        const Record object = HasObjectRecord(type) ? reader.Read() : Record();
        if (inside && type != ctEmpty)
            ApplyCellGraphicRecord(*this, int(tc), int(tr), type, graphic, object);
    }
}

// Reads the header alone and leaves the stream behind it, so a caller who wants the cells
// afterwards has to set the position back. False means the record could not be read or a count is
// negative; in the second case the outputs have been set all the same.
bool TPlusStringGrid::ReadBinaryCellStreamHeader(TStream* stream, int& cols, int& rows, int32_t& id)
{
    try {
        RecordReader reader(stream);
        const Record header = reader.Read();
        cols = int(IntOf(header, "ColCount"));
        rows = int(IntOf(header, "RowCount"));
        id = int32_t(IntOf(header, "ID"));
        return cols >= 0 && rows >= 0;
    } catch (const EReadError&) {
        return false;
    }
}

// ---------------------------------------------------------------- text cell stream

namespace {

void WriteLine(TStream* stream, const String& line)
{
    const String bytes = line + "\r\n";
    stream->WriteBuffer(bytes.data(), long(bytes.size()));
}

// A line up to a CR or the end of the stream; the byte after the CR (its LF) is skipped.
String ReadLine(TStream* stream)
{
    // Reads one byte at a time, so the position ends exactly behind the line and the caller can
    // return to its start. Only a CR ends a line; an LF without one becomes part of the text.
    String line;
    char ch = 0;
    while (stream->Read(&ch, 1) == 1) {
        if (ch == '\r') {
            char lf = 0;
            stream->Read(&lf, 1);
            break;
        }
        line += ch;
    }
    return line;
}

// The most rows a text stream may give the grid (its cells are stored only once written).
constexpr int kMaxTextRows = 10000000;
// A declared area up to this many cells is taken from any stream; a larger one needs room for
// the width lines of its columns, and no stream gives more than the most cells below.
constexpr int64_t kFreeTextCells = 65536;
// The six characters of "cw 0,0" plus CR and LF: the shortest width line possible.
constexpr int64_t kMinWidthLine = 8;
constexpr int64_t kMaxTextCells = 100000000;

} // namespace

void TPlusStringGrid::WriteTextCellStream(TStream* stream)
{
    // Without SaveFixedCells, the area starts behind the fixed cells and ends before the right
    // fixed columns and the footers. Numbers in the cell lines count from this first cell, and the
    // reader adds its own fixed cells back.
    const int firstCol = SaveFixedCells ? 0 : TBaseGrid::FixedCols();
    const int firstRow = SaveFixedCells ? 0 : TBaseGrid::FixedRows();
    const int lastCol = SaveFixedCells ? ColCount() - 1 : ColCount() - st_->fixedRightCols_ - 1;
    const int lastRow = SaveFixedCells ? RowCount() - 1 : RowCount() - st_->fixedFooters_ - 1;
    WriteLine(stream, std::to_string(lastCol - firstCol + 1) + "," + std::to_string(lastRow - firstRow + 1));
    // Widths are written for all the grid's columns, fixed ones included, and numbered from 0
    // whatever the first saved column is. The reader therefore uses these numbers without adding
    // its fixed columns.
    for (int c = 0; c < ColCount(); ++c)
        WriteLine(stream, "cw " + std::to_string(c) + "," + std::to_string(ColWidths(c)));
    NotifyProgress(0, firstRow);
    for (int r = firstRow; r <= lastRow; ++r) {
        NotifyProgress(5, r);
        for (int c = firstCol; c <= lastCol; ++c) {
            String text;
            // The loop runs over display positions, while the text is fetched by real column. The
            // stream thus holds the order as shown, and the reader maps positions through its own
            // column order.
            SaveCellText(DisplayToRealColumn(c), r, text);
            if (!text.empty())
                WriteLine(stream, std::to_string(c - firstCol) + "," + std::to_string(r - firstRow) + "," +
                                      EncodeLineBreaks(text));
        }
    }
    NotifyProgress(2, -1);
}

namespace {

// A column or row number of a cell line of a text cell stream (half the int range either way, so
// that the fixed cells added to it cannot overflow).
int StreamCellIndex(const String& line, const String& number)
{
    int value = 0;
    // Half the int range is far beyond any grid size accepted here, yet leaves room to add the
    // fixed cells without overflow.
    switch (ReadWholeNumber(number, value, std::numeric_limits<int>::min() / 2, std::numeric_limits<int>::max() / 2)) {
    case NumberRead::Ok: return value;
    case NumberRead::OutOfRange:
        // The line is cut to 80 characters because it may hold a long cell text.
        throw EReadError("Invalid stream format: the number " + number + " in the line \"" + line.substr(0, 80) +
                         "\" is out of range");
    default: return StrToInt(number); // not a number: the conversion's own error
    }
}

} // namespace

void TPlusStringGrid::ReadTextCellStream(TStream* stream)
{
    const int firstCol = SaveFixedCells ? 0 : TBaseGrid::FixedCols();
    const int firstRow = SaveFixedCells ? 0 : TBaseGrid::FixedRows();
    if (stream->Position() < stream->Size()) {
        const String size = ReadLine(stream);
        const size_t comma = size.find(',');
        // An empty first line leaves the grid's size as it is, and reading goes on with the lines
        // after it.
        if (!size.empty()) {
            const int cols = StrToInt(size.substr(0, comma));
            const int rows = StrToInt(comma == String::npos ? String() : size.substr(comma + 1));
            // the size is checked before the grid grows to it
            if (cols < 0 || rows < 0 || cols > kMaxStreamExtent - firstCol || rows > kMaxTextRows - firstRow)
                throw EReadError("Invalid stream format");
            // a large grid must be backed by the stream: the writer gives every column a width
            // line ("cw 0,0" and its line end at the least)
            const int64_t cells = int64_t(cols) * rows;
            // The cell count above is formed in 64 bits because the accepted limits multiply far
            // past an int. "100,100" declares 10000 cells and passes at once; "1000,100" declares
            // 100000, more than 65536, and needs at least 1000 * 8 = 8000 bytes still to come.
            const int64_t left = stream->Size() - stream->Position();
            if (cells > kFreeTextCells && (int64_t(cols) * kMinWidthLine > left || cells > kMaxTextCells))
                throw EReadError("Invalid stream format: its size line declares " + std::to_string(cols) + " x " +
                                 std::to_string(rows) + " cells, more than its " + std::to_string(left) +
                                 " remaining bytes describe");
            SetColCount(cols + firstCol);
            SetRowCount(rows + firstRow);
        }
    }
    while (stream->Position() < stream->Size()) {
        // Remembered so that a line which turns out not to be a cell line can be given back
        // unread.
        const int64_t at = stream->Position();
        String line = ReadLine(stream);
        if (line.compare(0, 2, "cw") == 0) {
            // Drops "cw" and the blank after it, so "cw 2,64" becomes "2,64"; the bound covers a
            // line shorter than three characters.
            line.erase(0, std::min<size_t>(3, line.size()));
            const size_t comma = line.find(',');
            const int col = StrToInt(line.substr(0, comma));
            const int width = StrToInt(comma == String::npos ? String() : line.substr(comma + 1));
            // A width for a column the grid lacks, or one outside 0 to 100000, is passed over
            // without an error.
            if (col >= 0 && col < ColCount() && width >= 0 && width <= 100000)
                SetColWidths(col, width);
            continue;
        }
        // Only the first two commas separate fields, so the text may hold more: "2,5,a,b" is
        // column 2, row 5 and the text "a,b". Both numbers must have at least one character, while
        // the text may be empty.
        const size_t c1 = line.find(',');
        const size_t c2 = c1 == String::npos ? String::npos : line.find(',', c1 + 1);
        if (c1 == String::npos || c1 == 0 || c2 == String::npos || c2 == c1 + 1) {
            // The first line of another form ends the cells. Going back to its start leaves that
            // line and what follows it for the caller to read.
            stream->SetPosition(at);
            break;
        }
        // the cell's place, read with its range checked: a number that the fixed cells would carry
        // past the int range is an error naming the line, never a wrapped place
        const int col = StreamCellIndex(line, line.substr(0, c1)) + firstCol;
        const int row = StreamCellIndex(line, line.substr(c1 + 1, c2 - c1 - 1)) + firstRow;
        // Undoes the encoding that kept a text with line breaks on one line of the stream;
        // Multilinecells is passed along to it.
        const String text = DecodeLineBreaks(line.substr(c2 + 1), Multilinecells);
        if (col >= 0 && row >= 0 && col < ColCount() && row < RowCount())
            LoadCellText(DisplayToRealColumn(col), row, text);
    }
    // Reports the whole grid as changed once, after the last line, since cells, widths and the
    // size may all have changed.
    CellsChanged(TRect(0, 0, ColCount(), RowCount()));
}

