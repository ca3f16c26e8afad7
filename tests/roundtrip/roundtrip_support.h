#pragma once
// The content the round-trip tests feed every writer: texts of each script a European user
// writes, with the characters (if any) that no single-byte character set holds.
#include <QString>
#include <vector>

struct TRoundTripText {
    const char* name;
    QString text;
    // "U+XXXX" of each character a writer of single-byte text cannot keep (it must name them)
    std::vector<const char*> unheld;
};

inline const std::vector<TRoundTripText>& RoundTripTexts()
{
    static const std::vector<TRoundTripText> rows = {
        {"empty", QString(), {}},
        {"ASCII", QStringLiteral("Plain (ASCII) text 0123456789 [a\\b]"), {}},
        {"Latin-1", QStringLiteral("Prüfung Köln Größe Ålesund Ñandú çà ÿ ß Æsir Øre"), {}},
        {"units", QStringLiteral("Wert µg/l (°C) ± 2 m² ³ ¼ ×÷"), {}},
        {"typographic and euro", QStringLiteral("Diagramm „donut“ – Größe µ² € ‘a’ … — • ™ ‰ ‹›"), {}},
        {"Latin Extended-A", QStringLiteral("Łódź Čeština Őrség Şişli ığ Rīga Ķekava žŽ šŠ œŒ"), {}},
        {"Greek", QStringLiteral("Διάγραμμα ΑΒΓΔ αβγδ ΩΣ άέήίόύώ"), {}},
        {"Cyrillic", QStringLiteral("Диаграмма Ёё Її Ґґ Ўў Љљ"), {}},
        {"scripts mixed", QStringLiteral("Ελλάδα – Россия – Polska łź – 10 €"), {}},
        {"beyond every single-byte set", QStringLiteral("Cymru ŵ ŷ → ≤ 中"), {"U+0175", "U+0177", "U+2192", "U+2264", "U+4E2D"}},
    };
    return rows;
}
