/*
 * Keeps a snapshot of a table's rows in memory and lets controls browse, filter and edit it one
 * record at a time. A field holds no value: it reads the edit row while a record is open,
 * otherwise the row at the cursor, which is fetched in pages on demand. Assignments are converted,
 * go into the edit row and reach the rows through Post and the derived class's InternalPost.
 * Changes travel as events from the data set to its sources, and from there to links and handlers.
 * A move first settles the open record in CheckBrowseMode, so moving can post, and can fail.
 */
#include "platform/db/DB.h"
#include "platform/db/DBTables.h"
#include "platform/rtl/TypedNumbers.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <exception>
#include <cctype>
#include <cstring>
#include <climits>
#include <cmath>
#include <limits>

// ================================================================ values

Variant Null()
{
    return Variant();
}

bool VarIsNull(const Variant& v)
{
    // A variant without a type and a typed one that holds null both count as null, so callers need
    // not tell them apart.
    return !v.isValid() || v.isNull();
}

namespace {

// A boolean counts as a number here, so true compares equal to 1.
bool IsNumber(const Variant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool IsText(const Variant& v)
{
    return v.typeId() == QMetaType::QString;
}

} // namespace

// Gives -1, 0 or 1. Nulls come before everything else and two nulls are equal, which gives the row
// order a fixed place for them. RowPassesFilter wants other rules for null and deals with it
// before it calls this.
int CompareVariants(const Variant& a, const Variant& b, bool caseInsensitive)
{
    const bool an = VarIsNull(a), bn = VarIsNull(b);
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    if (IsNumber(a) && IsNumber(b)) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (IsNumber(a) != IsNumber(b)) {
        // A number against a text: compare as numbers when the text is one, else numbers
        // sort before texts, as in the database.
        const Variant& t = IsNumber(a) ? b : a;
        double parsed = 0;
        // The number 10 against the text "9" gives 1, since 10 > 9, where a comparison of texts
        // would put "10" first. Against "abc" the number sorts first, whichever side it is on.
        if (TryStrToFloat(FromQString(t.toString()), parsed)) {
            // The parsed value stands in for whichever side is the text, so the sign of the result
            // still belongs to a against b.
            const double x = IsNumber(a) ? a.toDouble() : parsed;
            const double y = IsNumber(b) ? b.toDouble() : parsed;
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        return IsNumber(a) ? -1 : 1;
    }
    const int c = QString::compare(a.toString(), b.toString(),
                                   caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The time is added when it is not midnight, so a plain date stays at ten characters, the form
// SqlTextToDateTime reads without its pattern. Half a second past midnight gives " 00:00:00.500"
// after the date.
QString DateTimeToSqlText(TDateTime dt)
{
    int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
    DecodeDate(dt, y, m, d);
    DecodeTime(dt, h, n, s, ms);
    QString text = QString::asprintf("%04d-%02d-%02d", y, m, d);
    if (h || n || s || ms) {
        text += QString::asprintf(" %02d:%02d:%02d", h, n, s);
        if (ms)
            text += QString::asprintf(".%03d", ms);
    }
    return text;
}

QString TextCutNote(int64_t storedBytes)
{
    return QStringLiteral(" ... < Not complete, %1 bytes stored >").arg(storedBytes);
}

// Takes a date alone or with a time after a blank or a "T"; seconds and their fraction may be left
// out. False means that the text is no such date, and callers then try another reading.
bool SqlTextToDateTime(const QString& text, TDateTime& dt)
{
    // The form every stored date takes ("yyyy-mm-dd"), read without the pattern below: long
    // series (20 years of daily weather) are read row by row.
    if (text.size() == 10 && text[4] == u'-' && text[7] == u'-') {
        int part[3] = {0, 0, 0};
        const int start[3] = {0, 5, 8};
        const int length[3] = {4, 2, 2};
        bool digits = true;
        for (int k = 0; k < 3 && digits; ++k)
            for (int i = start[k]; i < start[k] + length[k] && digits; ++i) {
                const char16_t c = text[i].unicode();
                digits = c >= u'0' && c <= u'9';
                part[k] = part[k] * 10 + (c - u'0');
            }
        // With all digits in place the answer is final: "2001-02-29" is refused here without
        // trying the pattern. A character that is no digit ends the loops, and the half-built
        // parts are dropped in favour of the pattern.
        if (digits)
            return TryEncodeDate(part[0], part[1], part[2], dt);
    }
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?:[ T](\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,3})\\d*)?)?)?$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    TDateTime date = 0, time = 0;
    // a part left out is 0 (the pattern holds at most four digits a part)
    const auto number = [](const QString& digits) {
        bool ok = false;
        const int value = digits.toInt(&ok);
        return ok ? value : 0;
    };
    if (!TryEncodeDate(number(m.captured(1)), number(m.captured(2)), number(m.captured(3)), date))
        return false;
    // Without a time the group is empty and time stays 0, which is midnight.
    if (m.capturedLength(4)) {
        QString msText = m.captured(7);
        // The fraction is filled up to three digits before it is read as milliseconds: ".5"
        // becomes "500", and ".05" becomes "050", which is 50. An empty fraction stays empty and
        // is read as 0.
        while (!msText.isEmpty() && msText.size() < 3)
            msText += u'0';
        if (!TryEncodeTime(number(m.captured(4)), number(m.captured(5)), number(m.captured(6)), number(msText), time))
            return false;
    }
    dt = date + time;
    return true;
}

// ================================================================ TField

TField::TField(TDataSet* dataSet, String name, TFieldType type, int size, bool required, int index)
    : dataSet_(dataSet), name_(std::move(name)), type_(type), size_(size), required_(required), index_(index)
{
}

bool TField::IsNull() const
{
    return VarIsNull(Value());
}

// The same field object serves every row: what it returns changes as the cursor moves or a record
// is opened.
Variant TField::Value() const
{
    return dataSet_->CurrentValue(index_);
}

namespace {
// The innermost watch of this thread. Reads on other threads do not see it.
thread_local TCodePageLossWatch* codePageLossWatch = nullptr;
} // namespace

// Watches form a stack through outer_: each puts itself on top and its destructor puts the
// previous one back. They must therefore end in the reverse of the order in which they began, on
// the same thread.
TCodePageLossWatch::TCodePageLossWatch() : outer_(codePageLossWatch)
{
    codePageLossWatch = this;
}

TCodePageLossWatch::~TCodePageLossWatch()
{
    codePageLossWatch = outer_;
}

void TCodePageLossWatch::Note(const String& field, const WideString& text)
{
    // The outer watches hear of the loss as well, so a watch set around a larger piece of work
    // also knows what was lost within an inner one.
    if (outer_)
        outer_->Note(field, text);
    // The same text of the same field is kept once, however often it is read.
    for (const TLoss& loss : losses_)
        if (loss.field == field && loss.text == text)
            return;
    losses_.push_back(TLoss{field, text});
}

String TField::AsString() const
{
    const Variant v = Value();
    // The result is in the code page and may lose characters, which is reported to the watch if
    // there is one. Date fields are left out, since their text is not user text in need of this
    // check.
    if (codePageLossWatch && !VarIsNull(v) && v.typeId() == QMetaType::QString && type_ != ftDateTime &&
        type_ != ftDate && !::FitsCodePage(v.toString()))
        codePageLossWatch->Note(name_, QStringToWide(v.toString()));
    return TextOf(v);
}

// The field's type comes first and the value's type second: a number in a date field is shown as a
// date, while a text stored there is returned as it stands. Null gives an empty string.
String TField::TextOf(const Variant& v) const
{
    if (VarIsNull(v))
        return String();
    switch (type_) {
    case ftDateTime:
        return IsNumber(v) ? DateTimeToStr(v.toDouble()) : FromQString(v.toString());
    case ftDate:
        return IsNumber(v) ? DateToStr(v.toDouble()) : FromQString(v.toString());
    default:
        break;
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return IntToStr(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToStr(v.toDouble());
    case QMetaType::Bool:
        return v.toBool() ? "True" : "False";
    default:
        return FromQString(v.toString());
    }
}

// Null reads as 0, so a caller that must tell the two apart asks IsNull. Fractions are rounded
// with halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int TField::AsInteger() const
{
    const Variant v = Value();
    if (VarIsNull(v))
        return 0;
    if (IsNumber(v)) {
        // A stored number past the int range (another program wrote it) is refused, not wrapped.
        const double d = v.toDouble();
        // The limits lie half a unit outside the int range because rounding comes after:
        // 2147483647.4 still rounds into the range, 2147483647.5 does not. Written as a negated
        // condition, it also refuses NaN, for which both comparisons are false.
        if (!(d > double(INT_MIN) - 0.5 && d < double(INT_MAX) + 0.5))
            throw EConvertError("'" + AsString() + "' is not a valid integer value" + Whereabouts());
        return static_cast<int>(std::lround(d));
    }
    try {
        return StrToInt(FromQString(v.toString()));
    } catch (const EConvertError& e) {
        // a text another program stored in a number's column: named with its field and table
        throw EConvertError(e.Message() + Whereabouts());
    }
}

// A text is tried as a stored date before it is tried as a number, so a date column kept as text
// gives its day number. Null reads as 0.
double TField::AsFloat() const
{
    const Variant v = Value();
    if (VarIsNull(v))
        return 0;
    if (IsNumber(v))
        return v.toDouble();
    TDateTime dt = 0;
    if (SqlTextToDateTime(v.toString(), dt))
        return dt;
    try {
        return StrToFloat(FromQString(v.toString()));
    } catch (const EConvertError& e) {
        throw EConvertError(e.Message() + Whereabouts());
    }
}

// The stored form of a date is tried first. Any other text goes to StrToDateTime, whose error is
// passed on as it is.
TDateTime TField::AsDateTime() const
{
    const Variant v = Value();
    if (VarIsNull(v))
        return 0;
    if (IsNumber(v))
        return v.toDouble();
    TDateTime dt = 0;
    if (SqlTextToDateTime(v.toString(), dt))
        return dt;
    return StrToDateTime(FromQString(v.toString()));
}

// Numbers are true when they are not zero. A text is true as TRUE, YES, T or Y in any letter case,
// with blanks around it ignored; other texts, and null, are false.
bool TField::AsBoolean() const
{
    const Variant v = Value();
    if (VarIsNull(v))
        return false;
    if (IsNumber(v))
        return v.toDouble() != 0;
    const String s = UpperCase(Trim(FromQString(v.toString())));
    return s == "TRUE" || s == "YES" || s == "T" || s == "Y";
}

// The end of an error message that names the field, and the table where its name is known, so that
// a bad value in the file can be found.
String TField::Whereabouts() const
{
    const String table = dataSet_->StoredTableName();
    return " for field '" + name_ + "'" + (table.empty() ? String() : " of table '" + table + "'");
}

Variant TField::Coerce(const Variant& v) const
{
    return CoerceWithin(v, size_);
}

// Turns a value into the type the field stores, or throws. A width of 0 or less means no limit.
// Null stays null for each type, and a blank text becomes null in number and date fields.
Variant TField::CoerceWithin(const Variant& v, int width) const
{
    if (VarIsNull(v))
        return Variant();
    switch (type_) {
    case ftString:
    case ftMemo: {
        QString text;
        // A floating point number becomes text through FloatToStr, the same conversion TextOf uses
        // to show one, and not through Qt's own.
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
            text = ToQString(FloatToStr(v.toDouble()));
        else
            text = v.toString();
        if (width > 0 && text.size() > width) {
            throw EDBEngineError({{0x3303, "General SQL error."},
                                  {0x3303, "arithmetic exception, numeric overflow, or string truncation"},
                                  {0x3303, Format("Field '%s' holds at most %d characters, %d given",
                                                  {name_, size_, static_cast<int>(text.size())})}});
        }
        return text;
    }
    case ftInteger: {
        double d = 0;
        if (IsNumber(v)) {
            d = v.toDouble();
        } else {
            const String s = Trim(FromQString(v.toString()));
            // A number control that was emptied gives null, not 0.
            if (s.empty())
                return Variant();
            int64_t i = 0;
            // Read with 64 bits, a whole number beyond the int range, such as 3000000000, still
            // gets as far as the range check below and its message naming the limits.
            if (TryStrToInt64(s, i)) {
                d = static_cast<double>(i);
            } else {
                // a whole number as a person types it ("1,000", "+3", "1e5"); never a part of
                // the text read for the whole
                String why;
                const NumberRead read = ReadTypedNumber(s, d, &why);
                // A text such as "1.5" is a good number but not a whole one. The reader has no
                // complaint about it, so the reason is filled in here.
                if (read == NumberRead::Ok && d != std::trunc(d))
                    why = "a whole number is asked";
                if (read != NumberRead::Ok || d != std::trunc(d))
                    throw EConvertError("'" + s + "' is not a valid integer value" + Whereabouts() + ": " + why);
            }
        }
        // Checked before the conversion, as rounding an infinite or too large value to an integer
        // has no defined result. A fractional value that came as a number passes and is rounded,
        // 2.6 to 3, while the same value typed as text was refused above.
        if (!std::isfinite(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
            throw EDatabaseError(Format("%s is not a valid value for field '%s'. The allowed range is %d to %d",
                                        {FloatToStr(d), name_, std::numeric_limits<int>::min(),
                                         std::numeric_limits<int>::max()}));
        return Variant(static_cast<qlonglong>(std::llround(d)));
    }
    case ftFloat: {
        if (IsNumber(v)) {
            const double d = v.toDouble();
            // Infinity and NaN are kept out of the edit row, and so out of what is posted.
            if (!std::isfinite(d))
                throw EDatabaseError("Invalid floating point value for field '" + name_ + "'");
            return Variant(d);
        }
        const String s = Trim(FromQString(v.toString()));
        if (s.empty())
            return Variant();
        // the one reading of a typed number: a text it cannot read whole is refused, with what
        // it could not take ("1,000" is a thousand, "2,5" no number)
        double d = 0;
        String why;
        if (ReadTypedNumber(s, d, &why) != NumberRead::Ok)
            throw EConvertError("'" + s + "' is not a valid floating point value" + Whereabouts() + ": " + why);
        return Variant(d);
    }
    case ftDateTime:
    case ftDate: {
        // A number is taken as it is: days, with the time as a fraction. The branches below bring
        // dates and texts to that same form.
        if (IsNumber(v))
            return Variant(v.toDouble());
        if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate) {
            const QDateTime qdt = v.toDateTime();
            TDateTime d = EncodeDate(qdt.date().year(), qdt.date().month(), qdt.date().day());
            const QTime t = qdt.time();
            d += EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
            return Variant(d);
        }
        // The stored form goes first and does not depend on how the program writes dates.
        // StrToDateTime gets what is left and throws when it cannot read it.
        const QString text = v.toString().trimmed();
        if (text.isEmpty())
            return Variant();
        TDateTime dt = 0;
        if (SqlTextToDateTime(text, dt))
            return Variant(dt);
        return Variant(StrToDateTime(FromQString(text)));
    }
    case ftBoolean:
        return Variant(v.toBool());
    default:
        return v;
    }
}

// Judges one character at a time for typing. Whether the characters together make a number is
// decided later, in CoerceWithin.
bool TField::IsValidChar(char c) const
{
    switch (type_) {
    // a decimal separator and an exponent go into a whole number's text too: "12,5" is then
    // refused with the message of a text that is no whole number, never read as 125 with the
    // comma dropped, and "1e5" is 100000 (the "e" dropped made it 15)
    case ftInteger:
        return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == ',' || c == 'E' || c == 'e';
    case ftFloat:
        return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'E' || c == 'e' || c == '.' || c == ',' ||
               c == FormatSettings().DecimalSeparator;
    default: return true;
    }
}

void TField::FocusControl()
{
    dataSet_->DataEvent(deFocusControl, this);
}

String TField::TypedText(const String& typed, const String&) const
{
    // every character stays as typed: the text is read whole when it is converted, and refused
    // with what could not be taken ("1,000" typed into a number field is a thousand, never 1.0)
    return typed;
}

// The setters for single types and Clear end here, so the checks for read-only, cut text and width
// hold for them too. The value then goes into the edit row, and SetCurrentValue throws when no
// record is open.
void TField::SetValue(const Variant& v)
{
    if (ReadOnly)
        throw EDatabaseError("Field '" + name_ + "' cannot be modified");
    // the beginning and the note of a text read in part, given back as a control or a copy of
    // the record does: the stored text stays whole
    if (IsCut() && !VarIsNull(v) && v.toString() == Value().toString())
        return;
    // A text stored longer than the declared width (another program wrote it) is taken back at
    // up to its stored length, changed or not: the width refuses only what makes it longer.
    int width = size_;
    // With a width of 10 and 14 characters stored, 14 are accepted and 15 refused. An insert has
    // no stored row to measure, so the declared width holds there.
    if ((type_ == ftString || type_ == ftMemo) && width > 0 && dataSet_->State() == dsEdit && dataSet_->RecIndex() >= 0) {
        // The stored row is asked, not Value(), which while editing gives what was last assigned.
        const qsizetype stored = dataSet_->StoredRowValue(dataSet_->RecIndex(), index_).toString().size();
        if (stored > width)
            width = static_cast<int>(std::min<qsizetype>(stored, INT_MAX));
    }
    dataSet_->SetCurrentValue(index_, CoerceWithin(v, width));
}

// Copies a field from another record. A text read in part cannot be copied by its value, since
// that is just the beginning and a note, so the place of the whole text is recorded for the post.
void TField::AssignFrom(const TField& source)
{
    TStoredText where;
    if (!source.IsCut() || !source.dataSet_->StoredTextOf(source.index_, where)) {
        SetValue(source.Value());
        return;
    }
    if (ReadOnly)
        throw EDatabaseError("Field '" + name_ + "' cannot be modified");
    // the beginning and note are shown, not checked against the width: the post writes the text
    // as stored
    dataSet_->SetCurrentValue(index_, source.Value());
    // SetCurrentValue clears both the cut mark and the recorded source of the field, so the two
    // are set after it. In the other order the note would be taken for the text itself.
    TDataSet::Row& row = dataSet_->editRow_;
    row.SetCut(index_, true);
    if (!row.copiedFrom)
        row.copiedFrom = std::make_shared<std::map<int, TStoredText>>();
    (*row.copiedFrom)[index_] = where;
}

void TField::SetAsString(const String& s)
{
    // A control shows the text in the code page and gives it back even when nobody changed it.
    // Storing that would replace the characters the code page cannot hold.
    if (!FitsCodePage() && s == AsString())
        return; // the stored text stays as it is, every character kept
    SetValue(Variant(ToQString(s)));
}

// Null and values that are not text always fit. The call with the leading colons is the free
// function for a text, not this method again.
bool TField::FitsCodePage() const
{
    const Variant v = Value();
    return VarIsNull(v) || v.typeId() != QMetaType::QString || ::FitsCodePage(v.toString());
}

bool TField::IsCut() const
{
    return dataSet_->CurrentValueCut(index_);
}

WideString TField::AsWideString() const
{
    return WideTextOf(Value());
}

// A text goes straight to wide characters, without passing through the code page. Dates and
// numbers take the form TextOf gives them.
WideString TField::WideTextOf(const Variant& v) const
{
    if (!VarIsNull(v) && v.typeId() == QMetaType::QString && type_ != ftDateTime && type_ != ftDate)
        return QStringToWide(v.toString());
    return StringToWide(TextOf(v));
}

void TField::SetAsInteger(int v)
{
    SetValue(Variant(static_cast<qlonglong>(v)));
}

void TField::SetAsFloat(double v)
{
    SetValue(Variant(v));
}

// A text field gets the date as it is displayed, any other field the number itself, which
// CoerceWithin accepts or converts.
void TField::SetAsDateTime(TDateTime v)
{
    if (type_ == ftString || type_ == ftMemo)
        SetValue(Variant(ToQString(DateTimeToStr(v))));
    else
        SetValue(Variant(v));
}

// In a text field the words "True" and "False" are written, which AsBoolean reads back.
void TField::SetAsBoolean(bool v)
{
    if (type_ == ftString || type_ == ftMemo)
        SetValue(Variant(v ? QStringLiteral("True") : QStringLiteral("False")));
    else
        SetValue(Variant(v ? 1LL : 0LL));
}

void TField::Clear()
{
    SetValue(Variant());
}

// ================================================================ TDataLink and TDataSource

TDataLink::~TDataLink()
{
    // Takes the link off its source's list, which would otherwise go on sending events to a
    // destroyed object. ActiveChanged runs too, but overrides in a derived class are no longer
    // reached from this destructor.
    SetDataSource(nullptr);
}

// The link leaves the old source before it joins the new one, so it is on one list at most.
// ActiveChanged comes last and already sees the new source; setting the same source again does
// nothing.
void TDataLink::SetDataSource(TDataSource* source)
{
    if (source == dataSource_)
        return;
    if (dataSource_)
        dataSource_->RemoveLink(this);
    dataSource_ = source;
    if (dataSource_)
        dataSource_->AddLink(this);
    ActiveChanged();
}

TDataSet* TDataLink::DataSet() const
{
    return dataSource_ ? dataSource_->DataSet() : nullptr;
}

bool TDataLink::Active() const
{
    return dataSource_ && dataSource_->Enabled() && dataSource_->DataSet() && dataSource_->DataSet()->Active();
}

bool TDataLink::Editing() const
{
    return Active() && (DataSet()->State() == dsEdit || DataSet()->State() == dsInsert);
}

// Tells a control whether it may change the record. The source opens the record if its AutoEdit
// allows it, so the answer can be false on an active link.
bool TDataLink::Edit()
{
    if (!Active())
        return false;
    if (!Editing())
        dataSource_->Edit();
    return Editing();
}

void TDataLink::UpdateRecord()
{
    // While the control writes its value into the field, the field's change event comes back to
    // this link. The flag keeps that event from reaching RecordChanged in the middle of the write.
    // It is cleared on a throw as well, or the link would stay deaf to later changes.
    updating_ = true;
    try {
        UpdateData();
    } catch (...) {
        updating_ = false;
        throw;
    }
    updating_ = false;
}

void TDataLink::DataEvent(TDataEvent event, TField* field)
{
    switch (event) {
    case deFieldChange:
    case deRecordChange:
        if (!updating_)
            RecordChanged(field);
        break;
    case deDataSetChange:
        DataSetChanged();
        break;
    case deDataSetScroll:
        DataSetScrolled(0);
        break;
    case deLayoutChange:
        LayoutChanged();
        break;
    case deUpdateRecord:
        UpdateRecord();
        break;
    case deUpdateState:
        // One event covers both opening or closing and starting or ending an edit, so both methods
        // are told.
        ActiveChanged();
        EditingChanged();
        break;
    case deCheckBrowseMode:
        CheckBrowseMode();
        break;
    case deFocusControl:
        FocusControl(field);
        break;
    }
}

TDataSource::~TDataSource()
{
    // A source that goes away tells its links, not its own handlers (whose owner may be
    // gone already).
    OnStateChange = nullptr;
    OnDataChange = nullptr;
    OnUpdateData = nullptr;
    // the links follow as far as they can: a destructor does not throw
    try {
        SetDataSet(nullptr);
    } catch (...) {
    }
    // A copy of the list is walked, because each link removes itself from links_ as it is
    // detached. The try around each one lets the others be detached when one fails.
    for (TDataLink* link : std::vector<TDataLink*>(links_)) {
        try {
            link->SetDataSource(nullptr);
        } catch (...) {
        }
    }
}

// Keeps the two sides in step: the source is in sources_ of the data set it points to and of no
// other. The links are told even when the new data set is null, so that they show nothing instead
// of old rows.
void TDataSource::SetDataSet(TDataSet* dataSet)
{
    if (dataSet == dataSet_)
        return;
    if (dataSet_) {
        auto& s = dataSet_->sources_;
        s.erase(std::remove(s.begin(), s.end(), this), s.end());
    }
    dataSet_ = dataSet;
    if (dataSet_)
        dataSet_->sources_.push_back(this);
    DataEvent(deUpdateState, nullptr);
}

TDataSetState TDataSource::State() const
{
    // Through a disabled source the data set looks closed.
    return dataSet_ && enabled_ ? dataSet_->State() : dsInactive;
}

void TDataSource::SetEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    DataEvent(deUpdateState, nullptr);
}

// Opens the record just when AutoEdit is on and the table is browsing. In other cases nothing
// happens, and the caller looks at the state.
void TDataSource::Edit()
{
    if (AutoEdit && dataSet_ && dataSet_->State() == dsBrowse)
        dataSet_->Edit();
}

void TDataSource::AddLink(TDataLink* link)
{
    links_.push_back(link);
}

void TDataSource::RemoveLink(TDataLink* link)
{
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
    // Tells a DataEvent that is under way that its copy of the list may hold a link that has gone.
    ++linkRemovals_;
}

void TDataSource::DataEvent(TDataEvent event, TField* field)
{
    // The state handler runs before the links, while the other handlers run after them in
    // NotifyHandlers.
    if (event == deUpdateState && OnStateChange)
        OnStateChange(this);
    // Links may detach themselves (or others) while they are notified: a link is looked up again
    // only once one has gone, so that an event costs one call a link however many there are.
    const uint64_t removals = linkRemovals_;
    // What the table now shows (new rows, a state, a close) is heard by every link even where one
    // fails to follow it (a detail table that cannot read the file): the others show it, and the
    // first failure goes on after. A link's refusal of a post or a move (a record it cannot take)
    // stops the others, which must not act on it.
    const bool told = IsNotice(event);
    std::exception_ptr failed;
    // The copy keeps the loop valid when links come or go during it. A link added meanwhile does
    // not get this event.
    for (TDataLink* link : std::vector<TDataLink*>(links_)) {
        if (linkRemovals_ != removals && std::find(links_.begin(), links_.end(), link) == links_.end())
            continue;
        // Field and record changes, the collecting of typed text, the check before a move and the
        // focus request are no notices: the first link that throws ends the round, and neither
        // later links nor the handlers are reached.
        if (!told) {
            link->DataEvent(event, field);
            continue;
        }
        try {
            link->DataEvent(event, field);
        } catch (...) {
            if (!failed)
                failed = std::current_exception();
        }
    }
    if (failed) {
        // the source's own handlers hear it too; the first failure is the one told
        try {
            NotifyHandlers(event, field);
        } catch (...) {
        }
        std::rethrow_exception(failed);
    }
    NotifyHandlers(event, field);
}

bool TDataSource::IsNotice(TDataEvent event)
{
    return event == deDataSetChange || event == deUpdateState || event == deLayoutChange || event == deDataSetScroll;
}

// The events in the default branch have no handler here; a change of state was already given to
// OnStateChange in DataEvent.
void TDataSource::NotifyHandlers(TDataEvent event, TField* field)
{
    switch (event) {
    case deFieldChange:
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
        if (OnDataChange)
            OnDataChange(this, field);
        break;
    case deUpdateRecord:
        if (OnUpdateData)
            OnUpdateData(this);
        break;
    default:
        break;
    }
}

// ================================================================ filter expressions

struct TDataSet::FilterNode {
    // And and Or use both branches, Not uses the left one alone, and Compare is a leaf with its
    // field, operator and literal. An empty literal stands for null.
    enum Kind { And, Or, Not, Compare } kind = Compare;
    std::shared_ptr<FilterNode> left, right;
    String field;
    String op;
    Variant literal;
};

namespace {

// A recursive descent parser in which each level calls the one that binds tighter: or, and, not,
// then brackets or a comparison. "a = 1 or b = 2 and not c = 3" becomes Or(a = 1, And(b = 2, Not(c
// = 3))). It does not know the table's fields; those are looked up when a row is tested.
class FilterParser {
public:
    explicit FilterParser(const String& text) : s_(text) {}

    std::shared_ptr<TDataSet::FilterNode> Parse()
    {
        auto node = ParseOr();
        SkipBlanks();
        // A full expression followed by more text, such as "a = 1 b", is refused, not cut short at
        // the part that was understood.
        if (pos_ != s_.size())
            Fail();
        return node;
    }

private:
    using Node = TDataSet::FilterNode;

    [[noreturn]] void Fail() const
    {
        throw EDatabaseError("Filter expression incorrectly terminated: \"" + s_ + "\"");
    }

    void SkipBlanks()
    {
        while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_])))
            ++pos_;
    }

    // Moves past the word when it is there. When it is not, only blanks are skipped, so the caller
    // can try something else at the same place.
    bool Keyword(const char* word)
    {
        SkipBlanks();
        const size_t n = std::strlen(word);
        if (pos_ + n > s_.size() || !SameText(s_.substr(pos_, n), word))
            return false;
        // The word must end here, so that a longer word such as "order" is not read as "or" with a
        // rest.
        if (pos_ + n < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_ + n])) || s_[pos_ + n] == '_'))
            return false;
        pos_ += n;
        return true;
    }

    std::shared_ptr<Node> ParseOr()
    {
        auto left = ParseAnd();
        while (Keyword("or")) {
            auto n = std::make_shared<Node>();
            n->kind = Node::Or;
            n->left = left;
            n->right = ParseAnd();
            left = n;
        }
        return left;
    }

    std::shared_ptr<Node> ParseAnd()
    {
        auto left = ParseUnary();
        while (Keyword("and")) {
            auto n = std::make_shared<Node>();
            n->kind = Node::And;
            n->left = left;
            n->right = ParseUnary();
            left = n;
        }
        return left;
    }

    // "not" takes in the one comparison or bracket after it: "not a = 1 and b = 2" means (not a =
    // 1) and b = 2.
    std::shared_ptr<Node> ParseUnary()
    {
        if (Keyword("not")) {
            auto n = std::make_shared<Node>();
            n->kind = Node::Not;
            n->left = ParseUnary();
            return n;
        }
        SkipBlanks();
        if (pos_ < s_.size() && s_[pos_] == '(') {
            ++pos_;
            // Brackets start again at the loosest level, which is how an "or" can be placed inside
            // an "and".
            auto n = ParseOr();
            SkipBlanks();
            if (pos_ >= s_.size() || s_[pos_] != ')')
                Fail();
            ++pos_;
            return n;
        }
        return ParseCompare();
    }

    std::shared_ptr<Node> ParseCompare()
    {
        auto n = std::make_shared<Node>();
        SkipBlanks();
        // Square brackets allow field names with blanks, or names such as "not" that would be read
        // as a word of the expression.
        if (pos_ < s_.size() && s_[pos_] == '[') {
            const size_t end = s_.find(']', pos_);
            if (end == String::npos)
                Fail();
            n->field = s_.substr(pos_ + 1, end - pos_ - 1);
            pos_ = end + 1;
        } else {
            const size_t start = pos_;
            while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_'))
                ++pos_;
            n->field = s_.substr(start, pos_ - start);
        }
        if (n->field.empty())
            Fail();
        SkipBlanks();
        // Operators of two characters come before those of one. With "<" first, "<=" would be
        // taken as "<" and leave "=" to be read as part of the value.
        static const char* ops[] = {"<>", "!=", "<=", ">=", "=", "<", ">"};
        for (const char* op : ops) {
            if (s_.compare(pos_, std::strlen(op), op) == 0) {
                n->op = op;
                pos_ += std::strlen(op);
                break;
            }
        }
        if (n->op.empty()) {
            // This test for null uses operators of its own, because "= null" passes no row in
            // RowPassesFilter.
            if (Keyword("is")) {
                const bool negate = Keyword("not");
                if (!Keyword("null"))
                    Fail();
                n->op = negate ? "isnotnull" : "isnull";
                return n;
            }
            Fail();
        }
        SkipBlanks();
        if (pos_ < s_.size() && s_[pos_] == '\'') {
            String text;
            ++pos_;
            for (;;) {
                if (pos_ >= s_.size())
                    Fail();
                if (s_[pos_] == '\'') {
                    // Two quotes within a text stand for one: 'it''s' is read as it's. A text
                    // without a closing quote is refused above.
                    if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '\'') {
                        text.push_back('\'');
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                text.push_back(s_[pos_++]);
            }
            n->literal = ToQString(text);
        } else {
            // Without quotes a value can be the word null or a number such as -15. Any other word
            // is refused, so texts have to be quoted.
            const size_t start = pos_;
            while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '.' ||
                                        s_[pos_] == '-' || s_[pos_] == '+'))
                ++pos_;
            const String word = s_.substr(start, pos_ - start);
            double d = 0;
            if (SameText(word, "null"))
                n->literal = Variant();
            else if (TryStrToFloat(word, d))
                n->literal = d;
            else
                Fail();
        }
        return n;
    }

    String s_;
    size_t pos_ = 0;
};

} // namespace

// ================================================================ TDataSet

TDataSet::TDataSet() = default;

// Walks a copy of the list, since each SetDataSet(nullptr) removes its source from sources_.
TDataSet::~TDataSet()
{
    // The sources lose their data set; what follows them (a detail that reloads) may fail, and a
    // destructor does not throw: a link that could not follow keeps what it showed.
    for (TDataSource* source : std::vector<TDataSource*>(sources_)) {
        try {
            source->SetDataSet(nullptr);
        } catch (...) {
        }
    }
}

void TDataSet::SetActive(bool active)
{
    if (active)
        Open();
    else
        Close();
}

// Reads the rows first and changes the state afterwards, so a failed InternalOpen leaves the table
// closed. SetState tells the links, which may read at once, and by then the cursor and both end
// flags have to be right.
void TDataSet::Open()
{
    if (Active())
        return;
    Fire(BeforeOpen);
    fields_.clear();
    rows_.clear();
    InternalOpen(fields_, rows_);
    if (filtered_ && filterTree_) {
        // The filter looks at values, and rows may come from InternalOpen without them. An active
        // filter therefore has every row read at opening, where an unfiltered table reads pages as
        // they are needed.
        LoadAllRows();
        rows_.erase(std::remove_if(rows_.begin(), rows_.end(), [this](const Row& r) { return !RowPassesFilter(r); }),
                    rows_.end());
    }
    cursor_ = rows_.empty() ? -1 : 0;
    bof_ = true;
    // On an empty table both ends are true at once, so a loop that runs until the end does not
    // start.
    eof_ = rows_.empty();
    SetState(dsBrowse);
    Fire(AfterOpen);
    if (!rows_.empty())
        Fire(AfterScroll);
}

// A record still open for changes is dropped here and not posted.
void TDataSet::Close()
{
    if (!Active())
        return;
    Fire(BeforeClose);
    // The state is set directly because SetState would tell the links now, before the rows are
    // gone. They are told further down, once the rows and cursor show a closed table, but while
    // the field objects still exist. The fields are removed after that.
    state_ = dsInactive;
    modified_ = false;
    InternalClose();
    rows_.clear();
    cursor_ = -1;
    eof_ = bof_ = true;
    // the table is closed whatever a link made of it: a link that failed to follow is told after
    std::exception_ptr failed;
    try {
        DataEvent(deUpdateState);
    } catch (...) {
        failed = std::current_exception();
    }
    fields_.clear();
    Fire(AfterClose);
    if (failed)
        std::rethrow_exception(failed);
}

// A record counts as unmodified after each change of state made here. Setting the state it already
// has sends no event.
void TDataSet::SetState(TDataSetState state)
{
    if (state_ == state)
        return;
    state_ = state;
    modified_ = false;
    DataEvent(deUpdateState);
}

void TDataSet::CheckActive() const
{
    if (!Active())
        throw EDatabaseError(Name.empty() ? String("Cannot perform this operation on a closed dataset")
                                          : Name + ": Cannot perform this operation on a closed dataset");
}

void TDataSet::CheckInactive() const
{
    if (Active())
        throw EDatabaseError(Name + ": Cannot perform this operation on an open dataset");
}

// A new record is there to be shown even when no row is stored yet.
bool TDataSet::IsEmpty() const
{
    if (state_ == dsInsert)
        return false;
    return rows_.empty();
}

// Counts the rows that passed the filter. A record being inserted is added when it is posted.
int TDataSet::RecordCount() const
{
    CheckActive();
    return static_cast<int>(rows_.size());
}

// Counted from 1; 0 means that there is no current row.
int TDataSet::RecNo() const
{
    return cursor_ < 0 ? 0 : cursor_ + 1;
}

// Gives the stored row at the cursor, not the edit row, and may read a page to do so. The pointer
// goes into rows_ and must not be used after rows are reloaded, added or removed.
const TDataSet::Row* TDataSet::CurrentRow() const
{
    if (cursor_ < 0 || cursor_ >= static_cast<int>(rows_.size()))
        return nullptr;
    return &LoadedRow(cursor_);
}

// Like the id from CurrentRow, but without reading the row's values.
int64_t TDataSet::CurrentRowId() const
{
    if (cursor_ < 0 || cursor_ >= static_cast<int>(rows_.size()))
        return 0;
    return rows_[cursor_].rowId;
}

// Searches by id alone, so no page is read. It starts at the given index, or at 0 for a negative
// one, and returns -1 when nothing fits.
int TDataSet::FindRowId(int from, const std::function<bool(int64_t)>& wanted) const
{
    for (int i = std::max(0, from); i < static_cast<int>(rows_.size()); ++i)
        if (wanted(rows_[i].rowId))
            return i;
    return -1;
}

// Gives the row with its values, reading a page around it the first time. An index outside the
// snapshot throws. Callers that use row values go through here, since an unread row has an id but
// no values.
const TDataSet::Row& TDataSet::LoadedRow(int index) const
{
    Row& row = rows_.at(static_cast<size_t>(index));
    if (RowLoaded(row))
        return row;
    // A page around the row: a grid asks for the rows it shows, one after another, and reads on
    // in whole pages. A row with no loaded neighbour brings only a few more: a walk that jumps
    // from row to row (a calculation from one selected run to the next) reads the rows it visits,
    // not a page it leaves behind at each (some 2 KB a row of the runs table, kept while open).
    constexpr int kPage = 256, kFarPage = 32;
    const int count = static_cast<int>(rows_.size());
    const bool nearLoaded =
        (index > 0 && RowLoaded(rows_[index - 1])) || (index + 1 < count && RowLoaded(rows_[index + 1]));
    const int size = nearLoaded ? kPage : kFarPage;
    // A quarter of the page lies before the row. For row 1000 with a loaded neighbour the page is
    // 936 to 1191; without one it is 992 to 1023. Rows in it that are already loaded are not asked
    // for again.
    const int first = std::max(0, index - size / 4);
    const int last = std::min(count, first + size);
    std::vector<Row*> page;
    for (int i = first; i < last; ++i)
        if (!RowLoaded(rows_[i]))
            page.push_back(&rows_[i]);
    InternalFetchRows(page);
    // A row that comes back without its values is no longer in the table. It is filled with nulls,
    // so that reading by field index still works, and marked so that Edit refuses it.
    for (Row* fetched : page)
        if (fetched->values.size() != fields_.size()) {
            fetched->values.assign(fields_.size(), Variant());
            fetched->vanished = true;
        }
    return row;
}

void TDataSet::LoadAllRows() const
{
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i)
        LoadedRow(i);
}

// The open record is shown as it is being typed, other rows as they are stored. A row index
// outside the snapshot gives null, while a wrong field index throws.
Variant TDataSet::RowValue(int row, int fieldIndex) const
{
    if (row == cursor_ && (state_ == dsEdit || state_ == dsInsert))
        return editRow_.values.at(fieldIndex);
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return Variant();
    return LoadedRow(row).values.at(fieldIndex);
}

// The stored value even while the row is being edited, which SetValue needs to measure the old
// text.
Variant TDataSet::StoredRowValue(int row, int fieldIndex) const
{
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return Variant();
    return LoadedRow(row).values.at(fieldIndex);
}

String TDataSet::RowText(int row, int fieldIndex) const
{
    return Fields(fieldIndex)->TextOf(RowValue(row, fieldIndex));
}

void TDataSet::CheckCursorInvariant() const
{
    QUELM_INVARIANT(state_ != dsBrowse ||
                        (rows_.empty() ? cursor_ == -1 : cursor_ >= 0 && cursor_ < static_cast<int>(rows_.size())),
                    "while browsing, the cursor is at a row of the snapshot, or at none exactly when it is empty");
}

const TStoredText* TDataSet::Row::CopiedFrom(int field) const
{
    if (!copiedFrom)
        return nullptr;
    const auto found = copiedFrom->find(field);
    return found == copiedFrom->end() ? nullptr : &found->second;
}

void TDataSet::Row::SetCut(int field, bool on)
{
    if (Cut(field) == on || field < 0)
        return;
    // Copies of a row share one list of marks, so a changed copy is put in its place and the
    // shared one is left alone. Once no mark is set the list is dropped, and a row without cut
    // texts carries none.
    auto marks = cut ? std::make_shared<std::vector<bool>>(*cut) : std::make_shared<std::vector<bool>>();
    if (static_cast<int>(marks->size()) <= field)
        marks->resize(static_cast<size_t>(field) + 1, false);
    (*marks)[static_cast<size_t>(field)] = on;
    if (std::find(marks->begin(), marks->end(), true) == marks->end())
        cut.reset();
    else
        cut = std::move(marks);
}

bool TDataSet::RowValueCut(int row, int fieldIndex) const
{
    if (row == cursor_ && (state_ == dsEdit || state_ == dsInsert))
        return editRow_.Cut(fieldIndex);
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return false;
    return LoadedRow(row).Cut(fieldIndex);
}

bool TDataSet::CurrentValueCut(int fieldIndex) const
{
    if (state_ == dsEdit || state_ == dsInsert)
        return editRow_.Cut(fieldIndex);
    const Row* row = CurrentRow();
    return row && row->Cut(fieldIndex);
}

// What TField::Value returns. While a record is open it comes from the edit row; otherwise a
// missing row or a wrong index gives null, so fields can be read on an empty table.
Variant TDataSet::CurrentValue(int fieldIndex) const
{
    CheckCursorInvariant();
    if (state_ == dsEdit || state_ == dsInsert)
        return editRow_.values.at(fieldIndex);
    const Row* row = CurrentRow();
    if (!row || fieldIndex < 0 || fieldIndex >= static_cast<int>(row->values.size()))
        return Variant();
    return row->values[fieldIndex];
}

// The one way for a field's value into the edit row. It takes the value as given, so conversion
// and the width check have to be done by the caller.
void TDataSet::SetCurrentValue(int fieldIndex, const Variant& value)
{
    if (state_ != dsEdit && state_ != dsInsert)
        throw EDatabaseError(Name.empty() ? String("Dataset not in edit or insert mode")
                                          : Name + ": Dataset not in edit or insert mode");
    editRow_.values.at(fieldIndex) = value;
    editRow_.SetCut(fieldIndex, false); // what is assigned is whole
    if (editRow_.copiedFrom)
        editRow_.copiedFrom->erase(fieldIndex);
    // changed_ tells InternalPost which fields were assigned, and modified_ decides in
    // CheckBrowseMode whether leaving the record posts or cancels it.
    changed_.at(fieldIndex) = true;
    modified_ = true;
    // Other controls on the same field follow the change. The link that is writing it ignores the
    // event because of its updating_ flag.
    DataEvent(deFieldChange, fields_.at(fieldIndex).get());
}

TField* TDataSet::Fields(int index) const
{
    if (index < 0 || index >= FieldCount())
        throw EListError("List index out of bounds (" + IntToStr(index) + ")");
    return fields_[index].get();
}

// Letter case does not matter and the first match counts. A missing field gives null here and an
// error in FieldByName.
TField* TDataSet::FindField(const String& name) const
{
    for (const auto& f : fields_)
        if (SameText(f->FieldName(), name))
            return f.get();
    return nullptr;
}

TField* TDataSet::FieldByName(const String& name) const
{
    TField* f = FindField(name);
    if (!f)
        throw EDatabaseError(Name.empty() ? "Field '" + name + "' not found" : Name + ": Field '" + name + "' not found");
    return f;
}

void TDataSet::GetFieldNames(TStrings& list) const
{
    list.Clear();
    for (const auto& f : fields_)
        list.Add(f->FieldName());
}

// The index is the position in fields_ and is also used to reach into a row's values, so fields
// have to be added in the order in which rows hold their values.
TField* TDataSet::AddField(const String& name, TFieldType type, int size, bool required)
{
    fields_.push_back(std::make_unique<TField>(this, name, type, size, required, static_cast<int>(fields_.size())));
    return fields_.back().get();
}

// ---------------------------------------------------------------- events and controls

void TDataSet::DataEvent(TDataEvent event, TField* field)
{
    // While controls are disabled, changes are not sent on but remembered as a single pending one.
    // The collecting of typed text and the check before a move still go through, or a post made
    // meanwhile would miss what was typed.
    if (disableCount_ > 0) {
        if (event != deUpdateRecord && event != deCheckBrowseMode)
            pendingChange_ = true;
        if (event == deUpdateState || event == deFieldChange || event == deRecordChange ||
            event == deDataSetChange || event == deDataSetScroll || event == deLayoutChange)
            return;
    }
    // a notice reaches every source even where a link of one fails (the first failure goes on after)
    const bool told = TDataSource::IsNotice(event);
    std::exception_ptr failed;
    // The list is copied and each source looked up again, since a handler may remove a source
    // during the round. A disabled source hears of changes of state and nothing else.
    for (TDataSource* source : std::vector<TDataSource*>(sources_)) {
        if (std::find(sources_.begin(), sources_.end(), source) == sources_.end())
            continue;
        if (!source->Enabled() && event != deUpdateState)
            continue;
        if (!told) {
            source->DataEvent(event, field);
            continue;
        }
        try {
            source->DataEvent(event, field);
        } catch (...) {
            if (!failed)
                failed = std::current_exception();
        }
    }
    if (failed)
        std::rethrow_exception(failed);
}

void TDataSet::DisableControls()
{
    ++disableCount_;
}

// Calls are counted, so nested pairs work and the outermost one sends the events. However many
// changes were held back, one state event and one data event follow. A call without its
// counterpart is ignored.
void TDataSet::EnableControls()
{
    if (disableCount_ == 0)
        return;
    if (--disableCount_ == 0 && pendingChange_) {
        pendingChange_ = false;
        DataEvent(deUpdateState);
        DataEvent(deDataSetChange);
    }
}

// ---------------------------------------------------------------- navigation

void TDataSet::DoScroll(const std::function<void()>& move)
{
    // The open record is posted or cancelled first, and a post that fails throws before anything
    // has moved. A post can also change the cursor and the number of rows, so MoveBy reads both
    // inside the move and not before it.
    CheckBrowseMode();
    CheckCursorInvariant();
    Fire(BeforeScroll);
    move();
    CheckCursorInvariant();
    DataEvent(deDataSetScroll);
    Fire(AfterScroll);
}

void TDataSet::First()
{
    CheckActive();
    DoScroll([this] {
        cursor_ = rows_.empty() ? -1 : 0;
        bof_ = true;
        eof_ = rows_.empty();
    });
}

void TDataSet::Last()
{
    CheckActive();
    DoScroll([this] {
        // For an empty table this gives -1, the value for no row.
        cursor_ = static_cast<int>(rows_.size()) - 1;
        eof_ = true;
        bof_ = rows_.empty();
    });
}

void TDataSet::Next()
{
    MoveBy(1);
}

void TDataSet::Prior()
{
    MoveBy(-1);
}

// Returns how far the cursor really went, with its sign. With 10 rows and the cursor at index 8, a
// move by 5 stops at 9 and returns 1.
int TDataSet::MoveBy(int distance)
{
    CheckActive();
    int moved = 0;
    DoScroll([&] {
        const int count = static_cast<int>(rows_.size());
        if (count == 0) {
            eof_ = bof_ = true;
            return;
        }
        if (distance > 0) {
            bof_ = false;
            const int target = std::min(cursor_ + distance, count - 1);
            moved = target - cursor_;
            // The end is reached when the move was cut short, not on arriving at the last row.
            // From index 8 of 10 a move by 1 lands on 9 with eof_ still false, and the next one
            // sets it, so a loop until the end also visits the last row.
            eof_ = moved < distance;
            cursor_ = target;
        } else if (distance < 0) {
            eof_ = false;
            const int target = std::max(cursor_ + distance, 0);
            moved = target - cursor_;
            // Both numbers are negative here: from index 1 a move by -3 gives -1, and -1 > -3
            // shows that the beginning stopped it.
            bof_ = moved > distance;
            cursor_ = target;
        }
    });
    return moved;
}

void TDataSet::Refresh()
{
    CheckActive();
    CheckBrowseMode();
    Fire(BeforeRefresh);
    const Row* row = CurrentRow();
    ReloadRows(row ? row->rowId : 0);
    DataEvent(deDataSetChange);
    Fire(AfterRefresh);
}

// Reads the table again and puts the cursor on the row with the given id; 0 asks for the first
// row. It sends no events, so the callers announce the change themselves.
void TDataSet::ReloadRows(int64_t keepRowId)
{
    const int oldCursor = cursor_;
    // a read that fails (a disk that fails while the engine still has to undo a failed write)
    // leaves the rows shown as they were, not an empty table
    std::vector<Row> fresh;
    // Unlike in Open, fields_ is not cleared first, so InternalOpen is given a list that already
    // has its fields, and pointers to them are not invalidated here.
    InternalOpen(fields_, fresh);
    rows_.swap(fresh);
    fresh.clear();
    if (filtered_ && filterTree_) {
        LoadAllRows();
        rows_.erase(std::remove_if(rows_.begin(), rows_.end(), [this](const Row& r) { return !RowPassesFilter(r); }),
                    rows_.end());
    }
    cursor_ = -1;
    for (size_t i = 0; keepRowId != 0 && i < rows_.size(); ++i)
        if (rows_[i].rowId == keepRowId)
            cursor_ = static_cast<int>(i);
    // When the wanted row is gone the cursor stays at its old position, within the new count: from
    // index 4 of five rows it goes to 3 when four are left.
    if (cursor_ < 0 && !rows_.empty())
        cursor_ = keepRowId == 0 ? 0 : std::clamp(oldCursor, 0, static_cast<int>(rows_.size()) - 1);
    eof_ = rows_.empty();
    bof_ = rows_.empty() || cursor_ == 0;
}

bool TDataSet::Locate(const String& keyField, const Variant& value, TLocateOptions options)
{
    return Locate(keyField, std::vector<Variant>{value}, options);
}

// Looks from the first row on for one that matches all the key fields, which are separated by
// semicolons. An unknown field or a different number of values throws; finding nothing returns
// false.
bool TDataSet::Locate(const String& keyFields, const std::vector<Variant>& values, TLocateOptions options)
{
    CheckActive();
    CheckBrowseMode();
    std::vector<TField*> fields;
    for (const String& name : SplitString(keyFields, ';')) {
        if (!Trim(name).empty())
            fields.push_back(FieldByName(Trim(name)));
    }
    if (fields.size() != values.size())
        throw EDatabaseError("Locate: " + IntToStr(static_cast<int64_t>(fields.size())) + " key fields but " +
                             IntToStr(static_cast<int64_t>(values.size())) + " values");
    std::vector<Variant> wanted;
    for (size_t k = 0; k < fields.size(); ++k) {
        Variant v = values[k];
        // Compare in the field's own terms (a date as a date, "42" as 42 for a number).
        if (!VarIsNull(v) && !(options & loPartialKey)) {
            try {
                // A value that cannot be turned into the field's type cannot be in that column
                // either, so the answer is "not found" and not an error.
                if (fields[k]->DataType() != ftString && fields[k]->DataType() != ftMemo)
                    v = fields[k]->Coerce(v);
            } catch (const Exception&) {
                return false;
            }
        }
        wanted.push_back(v);
    }
    const bool ci = options & loCaseInsensitive;
    // When the only key is the row id, the ids in the snapshot are enough, and no row has to be
    // read. Any other search reads the rows it passes, page by page.
    const bool byRowId = fields.size() == 1 && fields[0]->Index() == RowIdFieldIndex() && !(options & loPartialKey) &&
                         (wanted[0].typeId() == QMetaType::LongLong || wanted[0].typeId() == QMetaType::Int);
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (byRowId) {
            if (rows_[i].rowId != wanted[0].toLongLong())
                continue;
            DoScroll([&] {
                cursor_ = static_cast<int>(i);
                eof_ = bof_ = false;
            });
            return true;
        }
        bool match = true;
        for (size_t k = 0; k < fields.size() && match; ++k) {
            const Variant& have = LoadedRow(static_cast<int>(i)).values[fields[k]->Index()];
            const Variant& want = wanted[k];
            // Null is found by null and by nothing else. This comes before the partial comparison,
            // where an empty text would be the beginning of every text.
            if (VarIsNull(want) || VarIsNull(have)) {
                match = VarIsNull(want) && VarIsNull(have);
            } else if ((options & loPartialKey) && IsText(have)) {
                match = have.toString().startsWith(want.toString(), ci ? Qt::CaseInsensitive : Qt::CaseSensitive);
            } else {
                match = CompareVariants(have, want, ci) == 0;
            }
        }
        if (match) {
            DoScroll([&] {
                cursor_ = static_cast<int>(i);
                eof_ = bof_ = false;
            });
            return true;
        }
    }
    // The cursor stays where it was, though an open record was already posted or cancelled at the
    // start.
    return false;
}

// ---------------------------------------------------------------- bookmarks

TBookmark TDataSet::GetBookmark() const
{
    const Row* row = CurrentRow();
    if (!Active() || !row)
        return nullptr;
    // GotoBookmark finds the row again by its id, so a bookmark outlives a refresh or a change of
    // order. An empty or closed table gives no bookmark.
    auto b = std::make_shared<TBookmarkData>();
    b->rowId = row->rowId;
    b->index = cursor_;
    return b;
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) const
{
    if (!bookmark || !Active())
        return false;
    for (const Row& r : rows_)
        if (r.rowId == bookmark->rowId)
            return true;
    return false;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark)
{
    CheckActive();
    // A bookmark taken on an empty table is null, and going back to it does nothing.
    if (!bookmark)
        return;
    int target = -1;
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].rowId == bookmark->rowId)
            target = static_cast<int>(i);
    // The row was deleted, or the filter now leaves it out.
    if (target < 0)
        throw EDatabaseError("Record not found");
    DoScroll([&] {
        cursor_ = target;
        eof_ = bof_ = false;
    });
}

// ---------------------------------------------------------------- editing

void TDataSet::CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& onError)
{
    // The handler decides what follows a database error: daFail passes it on, daAbort ends quietly
    // through Abort, and another action runs the operation once more. Operations given to this
    // method must therefore bear being repeated. Without a handler the first error goes on.
    for (;;) {
        try {
            operation();
            return;
        } catch (EDatabaseError& e) {
            TDataAction action = daFail;
            if (onError)
                onError(this, e, action);
            if (action == daFail)
                throw;
            if (action == daAbort)
                Abort();
        }
    }
}

// Opens the current row for changes; on an empty table it starts a new record instead. A record
// that is already open stays as it is.
void TDataSet::Edit()
{
    if (state_ == dsEdit || state_ == dsInsert)
        return;
    CheckActive();
    if (rows_.empty()) {
        Insert();
        return;
    }
    if (!CanModify())
        throw EDatabaseError(Name.empty() ? String("Cannot modify a read-only dataset")
                                          : Name + ": Cannot modify a read-only dataset");
    CheckBrowseMode();
    if (LoadedRow(cursor_).vanished) {
        // shown empty since its page was read: the rows are read again without it, the row
        // that took its place (the one after it, or before it at the end) current
        ReloadRows(LoadedRow(cursor_).rowId);
        DataEvent(deDataSetChange);
        throw ERecordChangedElsewhere("This record was deleted by another user, so it cannot be changed.");
    }
    Fire(BeforeEdit);
    // Changes are made to a copy, so the row in the snapshot stays as stored, and Cancel has just
    // to drop the copy.
    editRow_ = LoadedRow(cursor_);
    editRow_.copiedFrom.reset();
    changed_.assign(fields_.size(), false);
    try {
        SetState(dsEdit);
        DataEvent(deRecordChange);
        Fire(AfterEdit);
    } catch (const EDatabaseError& e) {
        // the detail tables could not read the file: the record is not left open for changes
        // that could not be stored
        if (state_ == dsEdit && CancelsRecordAfter(e))
            Cancel();
        throw;
    }
}

// The new record lives in the edit row and not among the rows, and the cursor stays put. Post puts
// it into the snapshot, and Cancel leaves no trace of it.
void TDataSet::Insert()
{
    CheckActive();
    if (!CanModify())
        throw EDatabaseError(Name.empty() ? String("Cannot modify a read-only dataset")
                                          : Name + ": Cannot modify a read-only dataset");
    CheckBrowseMode();
    Fire(BeforeInsert);
    Fire(BeforeScroll);
    editRow_ = Row();
    editRow_.values.assign(fields_.size(), Variant());
    changed_.assign(fields_.size(), false);
    // The record will go before the current row; Append changes this to the end. In a table kept
    // in order, PlaceRow has the last word.
    insertIndex_ = std::max(cursor_, 0);
    InternalInitRecord(editRow_);
    // Values filled in by InternalInitRecord count as changed, or the post would not know that
    // they have to be written.
    for (size_t i = 0; i < editRow_.values.size(); ++i)
        if (!VarIsNull(editRow_.values[i]))
            changed_[i] = true;
    state_ = dsInsert;
    try {
        DataEvent(deUpdateState);
        Fire(OnNewRecord);
        // What OnNewRecord filled in is not the person's own change: a new record left untouched
        // is cancelled by the next move, not stored. The marks in changed_ remain, so those values
        // are written once something else is changed and posted.
        modified_ = false;
        DataEvent(deDataSetChange);
        Fire(AfterInsert);
    } catch (const EDatabaseError& e) {
        // the detail tables or the new record's rules could not read the file: no record is
        // left half made, to be shown or posted as if it could be filled in
        if (state_ == dsInsert && CancelsRecordAfter(e))
            Cancel();
        throw;
    }
    Fire(AfterScroll);
}

void TDataSet::Append()
{
    Insert();
    insertIndex_ = static_cast<int>(rows_.size());
}

void TDataSet::UpdateRecord()
{
    if (state_ != dsEdit && state_ != dsInsert)
        throw EDatabaseError(Name.empty() ? String("Dataset not in edit or insert mode")
                                          : Name + ": Dataset not in edit or insert mode");
    DataEvent(deUpdateRecord);
}

// Collects what the controls hold, runs the rules, writes the record through InternalPost and only
// then puts it into the snapshot. A failure either leaves the record open or, where
// CancelsRecordAfter says so, keeps a copy of it and cancels.
void TDataSet::Post()
{
    UpdateRecord();
    if (state_ != dsEdit && state_ != dsInsert)
        return;
    // Copies left by an earlier failed post are dropped, so that PostAsTyped finds only what this
    // post leaves behind.
    unstoredInsert_.reset();
    unstoredEdit_.reset();
    rolledBackCurrent_.reset();
    DataEvent(deCheckBrowseMode);
    try {
        Fire(BeforePost);
    } catch (const EDatabaseError& e) {
        // the rules before the post read the file too: a file that failed them cannot take the
        // record either
        if ((state_ == dsInsert || state_ == dsEdit) && CancelsRecordAfter(e)) {
            KeepUnstoredRecord();
            Cancel();
        }
        throw;
    }
    if (state_ != dsEdit && state_ != dsInsert)
        return; // a handler cancelled the record
    // Remembered now, because the state is changed further down, after the record has been
    // written.
    const bool inserting = state_ == dsInsert;
    // TakeBackPostedEdit needs these marks after the record is closed.
    postedChanged_ = changed_;
    try {
        CheckOperation(
            [&] {
                // The check is part of the operation, so OnPostError hears of a missing value as
                // well. Read-only fields are passed over, since nobody could fill them in. The
                // focus moves to the field before the error is thrown.
                for (const auto& f : fields_)
                    if (f->Required() && !f->ReadOnly && VarIsNull(editRow_.values[f->Index()])) {
                        f->FocusControl();
                        throw EDatabaseError("Field '" + f->FieldName() + "' must have a value");
                    }
                InternalPost(editRow_, changed_, inserting);
            },
            OnPostError);
    } catch (const ERecordChangedElsewhere&) {
        // The edit is dropped and the rows are read again, so that what is shown is what is
        // stored now (the record is gone when it was deleted).
        const Row* row = CurrentRow();
        // The id is read before ReloadRows replaces the rows and leaves the pointer without its
        // row.
        const int64_t rowId = row ? row->rowId : 0;
        editRow_ = Row();
        ReloadRows(rowId);
        SetState(dsBrowse);
        DataEvent(deDataSetChange);
        throw;
    } catch (const EDatabaseError& e) {
        // A record that the file could not take is not shown as if it were stored (nor asked
        // about again when the person moves on).
        if ((state_ == dsInsert || state_ == dsEdit) && CancelsRecordAfter(e)) {
            // Kept before Cancel, which empties the edit row.
            KeepUnstoredRecord();
            Cancel();
        }
        throw;
    }
    if (state_ != dsEdit && state_ != dsInsert)
        return;
    Row posted = std::move(editRow_);
    editRow_ = Row();
    int index;
    if (inserting) {
        // Brought within the present number of rows, which need not be the one the position was
        // taken from.
        index = std::clamp(insertIndex_, 0, static_cast<int>(rows_.size()));
        rows_.insert(rows_.begin() + index, std::move(posted));
    } else {
        index = cursor_;
        rows_[index] = std::move(posted);
    }
    // Moves the row to its place in the order and sets the cursor on it.
    PlaceRow(index);
    eof_ = bof_ = false;
    // The edit row is empty by now, and while the state is still an edit, fields would read from
    // it. The state therefore changes before the links are told of new data.
    SetState(dsBrowse);
    DataEvent(deDataSetChange);
    Fire(AfterPost);
}

void TDataSet::KeepUnstoredInsert(const Row& row)
{
    unstoredInsert_ = std::make_unique<Row>(row);
    // A record that was not stored has no id yet, even if the failed attempt gave it one.
    unstoredInsert_->rowId = 0;
    unstoredInsert_->vanished = false;
}

void TDataSet::KeepUnstoredRecord()
{
    if (state_ == dsInsert) {
        KeepUnstoredInsert(editRow_);
        return;
    }
    // An edit keeps its marks of changed fields next to its values. For an insert they can be
    // worked out again from the values that are not null.
    unstoredEdit_ = std::make_unique<Row>(editRow_);
    unstoredEditChanged_ = changed_;
}

// Called after the rows were restored: sets the cursor to the row with the given id or, without
// it, near its old place. The row passed in is kept for the TakeBack methods, as the snapshot no
// longer holds it.
void TDataSet::RowsPutBack(int64_t currentRowId, const Row* current)
{
    if (current)
        rolledBackCurrent_ = std::make_unique<Row>(*current);
    int found = -1;
    for (size_t i = 0; currentRowId != 0 && i < rows_.size() && found < 0; ++i)
        if (rows_[i].rowId == currentRowId)
            found = static_cast<int>(i);
    cursor_ = found >= 0 ? found : rows_.empty() ? -1 : std::clamp(cursor_, 0, static_cast<int>(rows_.size()) - 1);
    eof_ = rows_.empty();
    bof_ = rows_.empty() || cursor_ == 0;
    // With a record open, the controls go on showing that record.
    if (state_ == dsBrowse)
        DataEvent(deDataSetChange);
}

void TDataSet::TakeBackPostedInsert()
{
    // the rollback put the rows back already when the table keeps what it changed
    const std::unique_ptr<Row> rolledBack = std::move(rolledBackCurrent_);
    // The row kept by RowsPutBack holds the posted values and goes first; without it the current
    // row still has them. Moving it out of the member above makes sure it is used once.
    const Row* row = rolledBack ? rolledBack.get() : CurrentRow();
    if (state_ != dsBrowse || !row)
        return;
    KeepUnstoredInsert(*row);
    RefreshAfterTakeBack(rolledBack != nullptr);
}

void TDataSet::TakeBackPostedEdit()
{
    const std::unique_ptr<Row> rolledBack = std::move(rolledBackCurrent_);
    const Row* row = rolledBack ? rolledBack.get() : CurrentRow();
    if (state_ != dsBrowse || !row)
        return;
    unstoredEdit_ = std::make_unique<Row>(*row);
    // The marks of the post that is taken back, not those of a record opened since.
    unstoredEditChanged_ = postedChanged_;
    RefreshAfterTakeBack(rolledBack != nullptr);
}

// Shows the stored rows again. An error is passed on unless the rollback had already put the right
// rows back.
void TDataSet::RefreshAfterTakeBack(bool putBack)
{
    try {
        Refresh();
    } catch (const EDatabaseError&) {
        // a disk that still fails: the rows put back are the stored ones
        if (!putBack)
            throw;
    }
}

// Posts for a move to another row. If the post failed and cancelled the record, the copy it kept
// is opened again as the person typed it. The error goes on in each case, so the move stops.
void TDataSet::PostAsTyped()
{
    try {
        Post();
    } catch (const EDatabaseError&) {
        // The record is still open, so nothing was lost and there is nothing to bring back.
        if (state_ != dsBrowse)
            throw;
        const Row* current = CurrentRow();
        if (unstoredEdit_ && current && current->rowId == unstoredEdit_->rowId) {
            // the changed record offered again over the stored one, as the person left it
            editRow_ = std::move(*unstoredEdit_);
            unstoredEdit_.reset();
            changed_ = std::move(unstoredEditChanged_);
            changed_.resize(fields_.size(), false);
            // The state is set directly, so that none of the handlers for starting an edit run
            // over the typed values.
            state_ = dsEdit;
            DataEvent(deUpdateState);
            // Marked as modified, so the next move tries to store the record again instead of
            // cancelling it.
            modified_ = true;
            DataEvent(deDataSetChange);
            throw;
        }
        if (!unstoredInsert_)
            throw;
        // offered again as it was before the post: no rules run, the values are the person's
        editRow_ = std::move(*unstoredInsert_);
        unstoredInsert_.reset();
        changed_.assign(fields_.size(), false);
        // Every value that is there is written at the next attempt, as for a new record in Insert.
        for (size_t i = 0; i < editRow_.values.size() && i < changed_.size(); ++i)
            changed_[i] = !VarIsNull(editRow_.values[i]);
        insertIndex_ = std::max(cursor_, 0);
        state_ = dsInsert;
        DataEvent(deUpdateState);
        modified_ = true;
        DataEvent(deDataSetChange);
        throw;
    }
}

// The first order field that differs decides. Without one the rows are equal, and nulls sort
// first, as in CompareVariants.
int TDataSet::RowCompare(const Row& a, const Row& b) const
{
    for (int f : OrderFields()) {
        const int c = CompareVariants(a.values[f], b.values[f], false);
        if (c)
            return c;
    }
    return 0;
}

void TDataSet::PlaceRow(int index)
{
    // Keep the rows in the order of the index fields: move the written row to its place.
    const std::vector<int> order = OrderFields();
    if (order.empty() || KeepsRowOrder()) {
        cursor_ = index;
        return;
    }
    const int count = static_cast<int>(rows_.size());
    // A row whose neighbours still sort around it stays where it is: an edit that leaves the
    // order fields alone moves nothing (the rows it is compared with are fetched as needed).
    const bool afterPrevious = index == 0 || RowCompare(LoadedRow(index - 1), rows_[index]) <= 0;
    const bool beforeNext = index + 1 >= count || RowCompare(rows_[index], LoadedRow(index + 1)) <= 0;
    if (afterPrevious && beforeNext) {
        cursor_ = index;
        return;
    }
    // Otherwise it goes before the first row that sorts after it, on the side it left: only the
    // rows between its old and its new place move.
    int low = afterPrevious ? index + 1 : 0;
    int high = afterPrevious ? count : index;
    // With keys 10, 20, 30, 40 and the first changed to 35, the search runs over indexes 1 to 3
    // and ends at 3, the row with 40. An equal key moves the search on, so the row goes behind its
    // equals.
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (RowCompare(rows_[index], LoadedRow(middle)) < 0)
            high = middle;
        else
            low = middle + 1;
    }
    // Moving to the right, the rows in between shift left by one, hence low - 1. In the example
    // the row ends at index 2: 20, 30, 35, 40. Moving to the left, low itself is the new place.
    if (low > index) {
        std::rotate(rows_.begin() + index, rows_.begin() + index + 1, rows_.begin() + low);
        cursor_ = low - 1;
    } else {
        std::rotate(rows_.begin() + low, rows_.begin() + index, rows_.begin() + index + 1);
        cursor_ = low;
    }
}

// Drops the edit row and shows the stored rows again. An insert did not move the cursor, so the
// row that was current before it is current again. Outside an edit or insert nothing happens.
void TDataSet::Cancel()
{
    if (state_ != dsEdit && state_ != dsInsert)
        return;
    DataEvent(deCheckBrowseMode);
    Fire(BeforeCancel);
    editRow_ = Row();
    if (cursor_ >= static_cast<int>(rows_.size()))
        cursor_ = static_cast<int>(rows_.size()) - 1;
    SetState(dsBrowse);
    DataEvent(deDataSetChange);
    Fire(AfterCancel);
}

void TDataSet::Delete()
{
    CheckActive();
    // A new record that was not posted exists nowhere else, so deleting it is the same as
    // cancelling it.
    if (state_ == dsInsert) {
        Cancel();
        return;
    }
    if (rows_.empty())
        throw EDatabaseError(Name.empty() ? String("Cannot perform this operation on an empty dataset")
                                          : Name + ": Cannot perform this operation on an empty dataset");
    if (!CanModify())
        throw EDatabaseError(Name.empty() ? String("Cannot modify a read-only dataset")
                                          : Name + ": Cannot modify a read-only dataset");
    DataEvent(deCheckBrowseMode);
    Fire(BeforeDelete);
    Fire(BeforeScroll);
    // The stored record goes first. When that fails and the error is passed on, the snapshot still
    // shows the row.
    CheckOperation([&] { InternalDelete(LoadedRow(cursor_)); }, OnDeleteError);
    rows_.erase(rows_.begin() + cursor_);
    // The row after the deleted one takes its index. After the last row the cursor steps back, and
    // in an emptied table it becomes -1.
    if (cursor_ >= static_cast<int>(rows_.size()))
        cursor_ = static_cast<int>(rows_.size()) - 1;
    eof_ = rows_.empty();
    bof_ = rows_.empty();
    editRow_ = Row();
    // Set directly, with the events sent by hand: SetState sends nothing when the table was
    // already browsing. An edit that was open on the deleted row is dropped with it.
    state_ = dsBrowse;
    modified_ = false;
    DataEvent(deUpdateState);
    DataEvent(deDataSetChange);
    Fire(AfterDelete);
    Fire(AfterScroll);
}

// Settles an open record before something that needs none: it is posted if it was changed and
// cancelled if not. On return without an error the table is browsing, unless a handler opened a
// record again.
void TDataSet::CheckBrowseMode()
{
    CheckActive();
    DataEvent(deCheckBrowseMode);
    if (state_ == dsEdit || state_ == dsInsert) {
        // The controls hand over their typed text first, and that is what can set modified_.
        // Testing the flag before would cancel a record whose only change was still in a control.
        UpdateRecord();
        // a post forced by a move (the Down key, a click on another row) that the file could not
        // take keeps the record as typed, and the move does not happen: the same move stores it
        // once the cause is gone
        if (modified_)
            PostAsTyped();
        else
            Cancel();
    }
}

// Without overrides in a derived class, nothing can be stored or deleted.
void TDataSet::InternalPost(Row&, const std::vector<bool>&, bool)
{
    throw EDatabaseError("Cannot modify a read-only dataset");
}

void TDataSet::InternalDelete(const Row&)
{
    throw EDatabaseError("Cannot modify a read-only dataset");
}

// ---------------------------------------------------------------- filters

void TDataSet::SetFilter(const String& filter)
{
    if (filter == filter_)
        return;
    // The text is parsed before it is kept, so a faulty expression throws and leaves the old
    // filter in force. A blank text gives no tree, and all rows are shown. Field names are not
    // checked until rows are tested.
    filterTree_ = Trim(filter).empty() ? nullptr : FilterParser(filter).Parse();
    filter_ = filter;
    if (Active() && filtered_) {
        const Row* row = CurrentRow();
        ReloadRows(row ? row->rowId : 0);
        DataEvent(deDataSetChange);
    }
}

void TDataSet::SetFiltered(bool filtered)
{
    if (filtered == filtered_)
        return;
    filtered_ = filtered;
    if (Active()) {
        CheckBrowseMode();
        const Row* row = CurrentRow();
        ReloadRows(row ? row->rowId : 0);
        // The reload kept the current row, but switching the filter on or off goes to the first
        // one.
        cursor_ = rows_.empty() ? -1 : 0;
        bof_ = true;
        DataEvent(deDataSetChange);
    }
}

// Tests one row against the parsed filter. A tree must exist and the row must have its values; the
// callers check the one and call LoadAllRows for the other.
bool TDataSet::RowPassesFilter(const Row& row) const
{
    const bool ci = FilterOptions & foCaseInsensitive;
    std::function<bool(const FilterNode&)> eval = [&](const FilterNode& n) -> bool {
        switch (n.kind) {
        case FilterNode::And:
            return eval(*n.left) && eval(*n.right);
        case FilterNode::Or:
            return eval(*n.left) || eval(*n.right);
        case FilterNode::Not:
            return !eval(*n.left);
        case FilterNode::Compare:
            break;
        }
        // An unknown field is an error here, not a row that fails the test. It can stay unnoticed
        // while "and" or "or" is settled by the left side.
        TField* f = FindField(n.field);
        if (!f)
            throw EDatabaseError("Field '" + n.field + "' not found");
        const Variant& v = row.values[f->Index()];
        if (n.op == "isnull")
            return VarIsNull(v);
        if (n.op == "isnotnull")
            return !VarIsNull(v);
        // With null on either side only "not equal" can hold, and it does when just one side is
        // null: "a <> 5" passes a row where a is null, and "a <> null" passes those where it is
        // not. "a = null" passes none, so "is null" is the way to ask.
        if (VarIsNull(v) || VarIsNull(n.literal))
            return n.op == "<>" || n.op == "!=" ? VarIsNull(v) != VarIsNull(n.literal) : false;
        const int c = CompareVariants(v, n.literal, ci);
        if (n.op == "=")
            return c == 0;
        if (n.op == "<>" || n.op == "!=")
            return c != 0;
        if (n.op == "<")
            return c < 0;
        if (n.op == ">")
            return c > 0;
        if (n.op == "<=")
            return c <= 0;
        // Of the parser's operators only ">=" is left here.
        return c >= 0;
    };
    return eval(*filterTree_);
}
