// The kernel's input file gives back what quelmgui writes into it: a run's texts of every script
// a European user writes, numbers and dates at their limits and empty texts, read by the
// kernel's own reader. A text the file's code page cannot hold is named by the writer.
#include "tests/roundtrip/roundtrip_support.h"

#include "CommonUnits/GeneralUnits/tests/dm_fixture.h"

#include "CommonUnits/GeneralUnits/InputFile.h"
#include "CommonUnits/GeneralUnits/QuelmFileUtils.h"
#include "kernel/ModelInput.h"

#include <gtest/gtest.h>

#include <QDate>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

class InputFileRoundTrip : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        TVersionInfo::DestroySingleton();
        TVersionInfo::CreateSingleton();
        PrepareEmbeddedEngine(dir);
        CopyFileTo(DemoTemplate(), databaseFile, false);
        WriteRegistryString(HKEY_CURRENT_USER, REG_DATABASE, databaseFile);
        module.reset(New<TdmQuelm>(nullptr));
        ASSERT_TRUE(module->dbDatabase->Connected());
        module->tblProjects->Open();
        module->tblRuns->Open();
    }
    void TearDown() override
    {
        module.reset();
        ResetEmbeddedServer();
        TDBConnector::ReconnectWaitMs = 2000;
        TVersionInfo::DestroySingleton();
        SettingsTest::TearDown();
    }

    // Sets fields of run 5 ("FIELD=?, ..." with their values) and writes its input file; the
    // writer's note of what it could not keep goes to `unkept`.
    quelmmodel::InputFile WriteAndRead(const String& assignments, const std::vector<Variant>& values,
                                       String* unkept = nullptr)
    {
        module->dbDatabase->ExecSql("UPDATE RUNS SET " + assignments + " WHERE RUNID=5", values);
        module->tblRuns->Refresh();
        EXPECT_TRUE(module->tblProjects->Locate("PROJECTID", Variant(2), 0));
        EXPECT_TRUE(module->tblRuns->Locate("RUNID", Variant(5), 0));
        TInputFile writer(5, InputFilePath(5));
        writer.WriteInputFile();
        if (unkept)
            *unkept = writer.Unkept();
        quelmmodel::InputFile read;
        quelmmodel::ErrorList errors;
        read.Read(InputFilePath(5), errors);
        for (const quelmmodel::InputError& e : errors.Items())
            ADD_FAILURE() << assignments << ": line " << e.line << ": " << e.text;
        return read;
    }

    TVersionResource version{2, 1, 2, 10};
    std::unique_ptr<TdmQuelm> module;
};

} // namespace

TEST_F(InputFileRoundTrip, RunTextsComeBackOrTheWriterNamesWhatItCouldNotKeep)
{
    for (const TRoundTripText& row : RoundTripTexts()) {
        SCOPED_TRACE(row.name);
        String unkept = "unset";
        const quelmmodel::InputFile read = WriteAndRead("COMMENTS=?", {Variant(row.text)}, &unkept);
        const String comments = read.RunField("COMMENTS");
        if (FitsCodePage(row.text)) {
            EXPECT_EQ(ToQString(comments), row.text);
            EXPECT_EQ(unkept, "");
            continue;
        }
        // every character keeps its place; each the code page lacks is named
        EXPECT_EQ(qsizetype(comments.size()), row.text.toUcs4().size());
        EXPECT_NE(unkept.find("COMMENTS"), String::npos) << unkept;
        for (const char32_t c : row.text.toUcs4())
            if (!FitsCodePage(c)) {
                char code[16];
                std::snprintf(code, sizeof code, "U+%04X", unsigned(c));
                EXPECT_NE(unkept.find(code), String::npos) << unkept << " lacks " << code;
            }
    }
    // the field's whole width (255 characters), in letters of the code page and beyond it
    for (const QString& text : {QString(255, QChar(0x20AC)), QString(254, QChar('a')) + QChar(0x0141)}) {
        String unkept;
        const String comments = WriteAndRead("COMMENTS=?", {Variant(text)}, &unkept).RunField("COMMENTS");
        EXPECT_EQ(comments.size(), 255u);
        EXPECT_EQ(comments.substr(0, 254), FromQString(text.left(254)));
        EXPECT_EQ(unkept.empty(), FitsCodePage(text)) << unkept;
    }
    // empty content: an empty text and none at all
    for (const Variant& value : {Variant(QString("")), Variant()}) {
        String unkept = "unset";
        EXPECT_EQ(WriteAndRead("COMMENTS=?", {value}, &unkept).RunField("COMMENTS"), "") << value.isNull();
        EXPECT_EQ(unkept, "");
    }
}

// Reals, whole numbers and dates at their limits come back as the numbers stored (reals to the
// fifteen significant digits that the file's form keeps).
TEST_F(InputFileRoundTrip, NumbersAndDatesAtTheirLimitsComeBack)
{
    // fields without bounds of their own take any real; the others their bounds and the
    // smallest numbers
    const struct {
        const char* field;
        const char* keyword;
        std::vector<double> values;
    } reals[] = {
        {"PREHEAWETDRYMIN", "PreHeaWetDryMin",
         {0.0, 1e-7, 0.25, -2.5, 123456789012345.0, 1.5e300, -2.5e-300, 4.9e-324, DBL_MIN, DBL_MAX, -DBL_MAX, 0.1 + 0.2}},
        {"GWLTOL", "GWLTol", {0.0, 1e-7, 987654.321, 1.5e300, DBL_MAX, 4.9e-324}},
        {"THETATOL", "ThetaTol", {0.1, 0.001, 1e-300, 4.9e-324, 0.0123456789012345}},
    };
    for (const auto& r : reals)
        for (const double value : r.values) {
            char text[64];
            std::snprintf(text, sizeof text, "%s %.17g", r.keyword, value);
            SCOPED_TRACE(text);
            const quelmmodel::InputFile read = WriteAndRead(String(r.field) + "=?", {Variant(value)});
            const quelmmodel::KeywordEntry* entry = read.Find(r.keyword);
            ASSERT_NE(entry, nullptr);
            const double back = std::strtod(entry->value.c_str(), nullptr);
            EXPECT_TRUE(std::isfinite(back)) << entry->value;
            EXPECT_NEAR(back, value, std::abs(value) * 1e-14) << entry->value;
        }
    const struct {
        const char* field;
        const char* keyword;
        std::vector<int> values;
    } integers[] = {{"MAXITSWA", "MaxItSwa", {1, 30}}, {"DELTIMPRN", "DelTimPrn", {1, 366, INT_MAX}}};
    for (const auto& r : integers)
        for (const int value : r.values) {
            SCOPED_TRACE(std::string(r.keyword) + " " + std::to_string(value));
            const quelmmodel::InputFile read = WriteAndRead(String(r.field) + "=?", {Variant(value)});
            const quelmmodel::KeywordEntry* entry = read.Find(r.keyword);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->value, IntToStr(value));
            EXPECT_EQ(read.RunField(r.field), IntToStr(value));
        }
    // the run's start and end, stored as the database keeps dates
    const struct {
        const char* start;
        const char* end;
    } periods[] = {{"1900-01-01", "1900-12-31"}, {"2000-02-29", "2000-03-01"}, {"2000-01-01", "9999-12-31"}};
    for (const auto& p : periods) {
        SCOPED_TRACE(p.end);
        const quelmmodel::InputFile read =
            WriteAndRead("TIMSTART=?, TIMEND=?", {Variant(QString(p.start)), Variant(QString(p.end))});
        for (const auto& [keyword, stored] : {std::pair{"TimStart", p.start}, std::pair{"TimEnd", p.end}}) {
            const quelmmodel::KeywordEntry* entry = read.Find(keyword);
            ASSERT_NE(entry, nullptr) << keyword;
            TDateTime back = 0;
            ASSERT_TRUE(quelmmodel::ParseDateDMY(entry->value, back)) << entry->value;
            const QDate date = QDate::fromString(stored, Qt::ISODate);
            EXPECT_EQ(back, EncodeDate(date.year(), date.month(), date.day())) << keyword << " " << entry->value;
        }
    }
}
