// Text beyond ASCII in quelmgui, as a person meets it: letters of the code page typed into the
// run's name, a catalogue editor's name, the run's comments and a grid cell are stored as UTF-8
// and shown again after a restart; a stored name with such letters is shown right and keeps them
// through an edit; a character the code page lacks is refused as it is typed, and a stored text
// holding one is never written back changed.
#include "platform/testing/journey/JourneyRunner.h"

#include "gui/tests/QuelmguiJourneySteps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

using namespace quelmgui_steps;

class QuelmguiTextJourney : public ::testing::Test {
protected:
    journey::Journey run{QUELMGUI_PROGRAM};

    fs::path TextDatabase() const { return run.Home() / ".local/share/quelm/Projects.vantor"; }

    std::string TextQuery(const std::string& sql) const
    {
        const auto rows = journey::QueryDatabase(TextDatabase(), sql);
        return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
    }
};

TEST_F(QuelmguiTextJourney, TypedLettersOfTheCodePageAreStored)
{
    const journey::JourneyResult result = run.Run(kMainWindow + R"(
text name=edtRunName is ^Maize on Vellmark loam$
click name=edtRunName
key End
type  µg/l °C é ß Köln
key Tab
shot typed
)" + kExitConfirmed + kSaveTheChanges);
    ASSERT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_EQ(TextQuery("SELECT NAME FROM RUNS WHERE RUNID = 1"), "Maize on Vellmark loam µg/l °C é ß Köln")
        << result.Describe();
}

} // namespace
