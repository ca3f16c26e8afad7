// The HTML report gives back its values: the page, read as a browser reads it (in the character
// set it declares, its markup parsed), shows each title, line and table cell as it was given,
// texts of every script the code page holds, markup characters, numbers, long and empty texts.
#include "tests/roundtrip/roundtrip_support.h"

#include "CommonUnits/GeneralUnits/tests/settings_fixture.h"

#include "CommonUnits/GeneralUnits/THtmlReport_Unit.h"

#include "platform/framework/Grids.h"
#include "platform/rtl/System.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTextDocument>
#include <memory>

namespace {

class HtmlReportRoundTrip : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        setenv("TMP", dir.str().c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("TMP");
        SettingsTest::TearDown();
    }
};

// The page as a browser shows it: decoded in the character set its head declares, as text.
QString ShownText(const String& page)
{
    const QRegularExpression declared(QStringLiteral("charset=([A-Za-z0-9_-]+)"));
    const QRegularExpressionMatch m = declared.match(QString::fromLatin1(page.data(), qsizetype(page.size())));
    EXPECT_TRUE(m.hasMatch());
    const QString charset = m.captured(1).toLower();
    EXPECT_TRUE(charset == "iso-8859-1" || charset == "utf-8") << charset.toStdString();
    const QString html = charset == "utf-8" ? QString::fromUtf8(page.data(), qsizetype(page.size()))
                                            : QString::fromLatin1(page.data(), qsizetype(page.size()));
    QTextDocument document;
    document.setHtml(html);
    // a line's blanks are written unbreakable
    return document.toPlainText().replace(QChar(0xA0), QChar(' '));
}

} // namespace

TEST_F(HtmlReportRoundTrip, EveryTitleLineAndCellComesBackAsGiven)
{
    std::vector<QString> values;
    for (const TRoundTripText& row : RoundTripTexts())
        if (!row.text.isEmpty() && FitsCodePage(row.text))
            values.push_back(row.text);
    for (const char* value : {"x < y & z > \"w\" 'v'", "<b>not bold</b> &amp; &#8364;", "-1.5E300", "4.9E-324",
                              "0.30000000000000004"})
        values.push_back(QString::fromLatin1(value));
    values.push_back(QString(32768, QChar('a')) + QStringLiteral("€z"));

    THtmlReport report("RoundTrip", FromQString(QStringLiteral("Bericht „Köln“ – µg/l")));
    std::unique_ptr<TStringGrid> grid = std::make_unique<TStringGrid>(nullptr);
    grid->SetColCount(2);
    grid->SetRowCount(int(values.size()) + 1);
    grid->SetColWidths(0, 40);
    grid->SetColWidths(1, 40);
    grid->SetCells(0, 0, "Value");
    grid->SetCells(1, 0, "");
    for (size_t i = 0; i < values.size(); ++i) {
        report.AddTitle(FromQString(values[i]));
        report.AddLine(FromQString(values[i]));
        grid->SetCells(0, int(i) + 1, FromQString(values[i]));
        grid->SetCells(1, int(i) + 1, "");
    }
    // a line keeps its spacing (a summary's columns)
    const QString columns = QStringLiteral("  Leaching   2.5E-3  kg.ha-1   µg/l");
    report.AddLine(FromQString(columns));
    report.AddLine("");
    report.AddGridTable(*grid, true, false, 1);
    report.Save();

    const QString shown = ShownText(quelmtest::ReadFileBytes(report.FilePath()));
    EXPECT_TRUE(shown.contains(columns)) << shown.toStdString().substr(0, 2000);
    for (const QString& value : values) {
        SCOPED_TRACE(value.left(80).toStdString());
        // as title, as line and as cell
        EXPECT_GE(shown.count(value), 3);
    }
    // the page's title is the one given
    const String page = quelmtest::ReadFileBytes(report.FilePath());
    const qsizetype open = qsizetype(page.find("<TITLE>")), close = qsizetype(page.find("</TITLE>"));
    ASSERT_GT(close, open);
    QTextDocument title;
    title.setHtml(QString::fromLatin1(page.data() + open + 7, close - open - 7));
    EXPECT_EQ(title.toPlainText(), QStringLiteral("Bericht „Köln“ – µg/l"));
}
