// plotwell's PostScript gives back its texts: the page read through Ghostscript's text
// extraction holds each text of the settings as it was typed.
#include "platform/testing/quelm_test_locations.h"
#include "tests/roundtrip/roundtrip_support.h"

#include "plotwell/app/graphics/graphics_state.h"
#include "plotwell/core/plot_settings.h"
#include "platform/rtl/System.h"
#include "platform/testing/quelm_test_support.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

namespace {

// Ghostscript's text extraction of a PostScript file: the page's text as UTF-8.
QString ExtractedText(const std::string& file)
{
    QProcess gs;
    gs.start("gs", {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=txtwrite", "-sOutputFile=-",
                    QString::fromStdString(file)});
    if (!gs.waitForFinished(60000))
        return QStringLiteral("<gs did not finish>");
    return QString::fromUtf8(gs.readAllStandardOutput());
}

// A portrait PostScript page in a fresh folder, open for texts (a window of 0..100, characters
// 1.2 % of the page high); gr.gr_close_workstation() ends it.
struct TTextPage {
    quelmtest::TempDir dir;
    plotwell::plot_graphics gr;
    plotwell::plot_settings settings{gr};
    std::vector<std::string> warnings;
    std::string file;
    explicit TTextPage(const std::string& name) : file(dir.file(name))
    {
        settings.app.show_warning = [this](const std::string& w) { warnings.push_back(w); };
        gr.settings = &settings;
        gr.settings_folder = QUELM_PSCINIT_FOLDER;
        settings.postscript_output = 1;
        settings.postscript_portrait = 1;
        settings.postscript_file_name = file;
        gr.gr_open_workstation();
        gr.gr_set_window(0, 0, 100, 100);
        gr.gr_set_char_height(1.2);
    }
};

} // namespace

TEST(PostScriptRoundTrip, EveryTextOfTheCodePageComesBackThroughGhostscript)
{
    TTextPage page("texts.ps");
    plotwell::plot_graphics& gr = page.gr;
    // the texts that the programs' narrow strings hold (the others are folded where they come
    // in, and that reader names what it folded)
    std::vector<QString> written;
    double y = 95;
    for (const TRoundTripText& row : RoundTripTexts()) {
        if (row.text.isEmpty() || !FitsCodePage(row.text))
            continue;
        gr.gr_move_to(5, y);
        gr.gr_text(FromQString(row.text));
        written.push_back(row.text);
        y -= 5;
    }
    // one text with a letter of each kind, and the same in the bold and serif fonts
    gr.gr_move_to(5, y);
    gr.gr_set_font(plotwell::text_font{plotwell::font_family::times, true, false});
    gr.gr_text(FromQString(QStringLiteral("Wert µg/l – Ålesund (°C)")));
    written.push_back(QStringLiteral("Wert µg/l – Ålesund (°C)"));
    gr.gr_close_workstation();
    ASSERT_GE(written.size(), 5u);

    const QString extracted = ExtractedText(page.file);
    for (const QString& text : written)
        EXPECT_TRUE(extracted.contains(text)) << text.toStdString() << "\nnot in\n" << extracted.toStdString();
    EXPECT_TRUE(page.warnings.empty());
}

// A quote and a grave typed in a text of plain ASCII come back as typed, in each font family,
// not as the curly quotes of the fonts' own encoding.
TEST(PostScriptRoundTrip, QuotesAndGravesComeBackAsTyped)
{
    TTextPage page("quotes.ps");
    plotwell::plot_graphics& gr = page.gr;
    const std::vector<std::pair<plotwell::font_family, QString>> rows = {
        {plotwell::font_family::helvetica, QStringLiteral("Water leaching 'mm' at `depth`")},
        {plotwell::font_family::times, QStringLiteral("it's 5' high")},
        {plotwell::font_family::courier, QStringLiteral("`a' and 'b`")},
    };
    double y = 90;
    for (const auto& [family, text] : rows) {
        gr.gr_set_font(plotwell::text_font{family, false, false});
        gr.gr_move_to(5, y);
        gr.gr_text(FromQString(text));
        y -= 10;
    }
    gr.gr_close_workstation();
    const QString extracted = ExtractedText(page.file);
    for (const auto& row : rows)
        EXPECT_TRUE(extracted.contains(row.second)) << row.second.toStdString() << "\nnot in\n" << extracted.toStdString();
    EXPECT_TRUE(page.warnings.empty());
}
