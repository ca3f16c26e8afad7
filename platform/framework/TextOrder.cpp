/*
 * Builds sort keys by decomposing a text, dropping its combining marks and replacing by hand
 * letters that decomposition leaves whole. The joined key puts those letters first, so the full
 * text decides only between texts whose letters are equal.
 */
#include "platform/framework/TextOrder.h"

#include <QString>

#include <utility>

void LetterOrderKeyParts(const std::u16string& text, bool upper, std::string& lettersPart, std::string& wholePart)
{
    QString whole = QString::fromUtf16(text.data(), qsizetype(text.size()));
    if (upper)
        whole = whole.toUpper();
    // Form KD splits Ä into A and a combining U+0308, which the loop then skips as a nonspacing
    // mark.
    const QString decomposed = whole.normalized(QString::NormalizationForm_KD);
    QString letters;
    letters.reserve(decomposed.size());
    for (const QChar ch : decomposed) {
        if (ch.category() == QChar::Mark_NonSpacing)
            continue;
        // Unicode gives these letters no decomposition, so without a case here Ø would keep its
        // code point and sort after Z.
        switch (ch.unicode()) {
        case 0x00D8: letters += QLatin1Char('O'); break; // Ø
        case 0x00F8: letters += QLatin1Char('o'); break;
        case 0x0141: letters += QLatin1Char('L'); break; // Ł
        case 0x0142: letters += QLatin1Char('l'); break;
        case 0x0110: letters += QLatin1Char('D'); break; // Đ
        case 0x0111: letters += QLatin1Char('d'); break;
        case 0x00DF: letters += QLatin1String("ss"); break; // ß
        case 0x00C6: letters += QLatin1String("AE"); break; // Æ
        case 0x00E6: letters += QLatin1String("ae"); break;
        case 0x0152: letters += QLatin1String("OE"); break; // Œ
        case 0x0153: letters += QLatin1String("oe"); break;
        default: letters += ch; break;
        }
    }
    lettersPart = letters.toStdString();
    wholePart = whole.toStdString();
}

std::string LetterOrderKey(const std::u16string& text, bool upper)
{
    std::string letters, whole;
    LetterOrderKeyParts(text, upper, letters, whole);
    std::string key = std::move(letters);
    // The low byte makes a shorter text sort before its extensions: after "ab", 0x01 compares
    // below the "c" of "abc".
    key += '\x01';
    key += whole;
    return key;
}
