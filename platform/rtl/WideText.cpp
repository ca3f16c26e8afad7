/*
 * Case-blind work on UTF-16 text: each function copies its arguments into QStrings and lets Qt's
 * Unicode tables compare or change the letters.
 */
#include "platform/rtl/WideText.h"

#include <QString>

int WideCompareText(const WideString& a, const WideString& b)
{
    const QString qa = QString::fromUtf16(a.data(), qsizetype(a.size()));
    const QString qb = QString::fromUtf16(b.data(), qsizetype(b.size()));
    return qa.compare(qb, Qt::CaseInsensitive);
}

namespace {

WideString WideTextCased(const WideString& s, bool upper)
{
    const QString q = QString::fromUtf16(s.data(), qsizetype(s.size()));
    const QString cased = upper ? q.toUpper() : q.toLower();
    // Qt can lengthen a text, as "Straße" (6 units) becomes "STRASSE" (7); s then comes back whole
    // and unchanged, so the result has the length of s.
    return cased.size() == q.size() ? cased.toStdU16String() : s;
}

} // namespace

WideString WideUpperCase(const WideString& s) { return WideTextCased(s, true); }

WideString WideLowerCase(const WideString& s) { return WideTextCased(s, false); }

bool WideContainsText(const WideString& text, const WideString& part)
{
    const QString qt = QString::fromUtf16(text.data(), qsizetype(text.size()));
    const QString qp = QString::fromUtf16(part.data(), qsizetype(part.size()));
    return qt.contains(qp, Qt::CaseInsensitive);
}
