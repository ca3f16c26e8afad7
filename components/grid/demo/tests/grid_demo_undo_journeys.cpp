// Ctrl+Z and Ctrl+Y in grid_demo after the rows have moved: the change is taken back in the row
// it was made in, wherever a sort or a filter put that row, and nowhere else.
#include "platform/testing/journey/JourneyRunner.h"
#include "platform/testing/quelm_test_locations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Six cities, Zagreb last. The columns: row numbers to x 23, City from 25 to 91 (its filter
// button 76..88); the header row is 22 pixels high.
fs::path WriteCities(const fs::path& folder)
{
    const fs::path file = folder / "cities.csv";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path goes back to the caller. Binary mode keeps each \n a single byte. The ö is spelled
    // as its two UTF-8 bytes; the l after \xB6 is no hex digit, so the escape ends there.
    std::ofstream(file, std::ios::binary) << "City,Country\n"
                                             "K\xC3\xB6ln,DE\nBremen,DE\nParis,FR\nArles,FR\nRome,IT\nZagreb,HR\n";
    return file;
}

// The steps form one chain: each starts from the row order and values the one before left, so a
// changed city name or step shifts the row numbers expected later. After the sort the rows are
// Aaa, Arles, Bremen, Köln, Paris, Rome. The edit made in row 6 now sits in row 1, so an undo that
// went by row number would overwrite Rome; that is why both rows are read after Ctrl+Z. In the
// same way Paris is row 1 under its filter but row 5 without it.
TEST(GridDemoUndoJourney, UndoAfterASortOrAClearedFilterTakesBackTheEditedRowAndWaitsForAHiddenOne)
{
    // Made before the CSV, which is written into this run's own temporary folder.
    journey::Journey run{GRID_DEMO_PROGRAM};
    const fs::path csv = WriteCities(run.Temp());
    // The raw string hands \. and \n to the script as written. The City header spans x 25 to 91
    // with its filter button at 76..88, so a click at 40,10 sorts and one at 82,10 opens the list.
    // The "contains e" filter shows rows 2, 3 and 6, which are not adjacent: one Ctrl+Z has to
    // restore all three and leave Köln and Paris between them alone. The refused undo must stay
    // available, since the last Ctrl+Z expects it to turn Arlon back into Arles.
    const journey::JourneyResult result = run.Run(R"(
window ^String grid: .*cities\.csv$
text name=Status is ^Rows shown: 6 of 6; cell 1,1: Köln$
focus name=Grid
# Zagreb, the last row, becomes Aaa; a click on the City header sorts it first
key Down Down Down Down Down
text name=Status is ^Rows shown: 6 of 6; cell 1,6: Zagreb$
type Aaa
key Return
text name=Status is ^Rows shown: 6 of 6; cell 1,6: Aaa$
click name=Grid at 40,10
text name=Status is ^Rows shown: 6 of 6; cell 1,6: Rome$
shot sorted
# Ctrl+Z brings Zagreb back in its own row, now the first; Rome stays
key Ctrl+Z
key Up Up Up Up Up
text name=Status is ^Rows shown: 6 of 6; cell 1,1: Zagreb$
key Down Down Down Down Down
text name=Status is ^Rows shown: 6 of 6; cell 1,6: Rome$
shot undone
# Ctrl+Y writes Aaa there again
key Ctrl+Y
key Up Up Up Up Up
text name=Status is ^Rows shown: 6 of 6; cell 1,1: Aaa$
key Down Down Down Down Down
text name=Status is ^Rows shown: 6 of 6; cell 1,6: Rome$

# Paris picked in the City filter's list ((All), Aaa, Arles, Bremen, Köln, Paris, Rome), edited
click name=Grid at 82,10
find class=QListWidget
key Down Down Down Down Down Return
text name=Status is ^Rows shown: 1 of 6; cell 1,1: Paris$
focus name=Grid
type Lyon
key Return
text name=Status is ^Rows shown: 1 of 6; cell 1,1: Lyon$
click class=QAbstractButton text=^Clear filter$
text name=Status is ^Rows shown: 6 of 6; cell 1,1: Aaa$
# Ctrl+Z gives Paris back to its row (the fifth); the first row keeps Aaa
focus name=Grid
key Ctrl+Z
key Down Down Down Down
text name=Status is ^Rows shown: 6 of 6; cell 1,5: Paris$
key Up Up Up Up
text name=Status is ^Rows shown: 6 of 6; cell 1,1: Aaa$

# three cells pasted over the rows a "contains" filter shows (Arles, Bremen, Rome), then cleared
focus name=FilterKind
key Down
focus name=FilterText
type e
click class=QAbstractButton text=^Filter$
text name=Status is ^Rows shown: 3 of 6; cell 1,1: Arles$
focus name=Grid
clipboard set one\ntwo\nthree
key Ctrl+V
text name=Status is ^Rows shown: 3 of 6; cell 1,1: one$
shot pasted
click class=QAbstractButton text=^Clear filter$
text name=Status is ^Rows shown: 6 of 6; cell 1,1: Aaa$
shot cleared
# Ctrl+Z puts the three back in their rows; Aaa, Köln and Paris are as they were
focus name=Grid
key Ctrl+Z
key Down
text name=Status is ^Rows shown: 6 of 6; cell 1,2: Arles$
key Down
text name=Status is ^Rows shown: 6 of 6; cell 1,3: Bremen$
key Down
text name=Status is ^Rows shown: 6 of 6; cell 1,4: Köln$
key Down
text name=Status is ^Rows shown: 6 of 6; cell 1,5: Paris$
key Down
text name=Status is ^Rows shown: 6 of 6; cell 1,6: Rome$
key Ctrl+Home
text name=Status is ^Rows shown: 6 of 6; cell 1,1: Aaa$
shot restored

# Arles edited, then hidden by picking Rome in the list ((All), Aaa, Arlon, Bremen, Köln, Paris,
# Rome): Ctrl+Z says it cannot take the change back while the row is hidden, and writes nothing
key Down
type Arlon
key Return
text name=Status is ^Rows shown: 6 of 6; cell 1,2: Arlon$
click name=Grid at 82,10
find class=QListWidget
key Down Down Down Down Down Down Return
text name=Status is ^Rows shown: 1 of 6; cell 1,1: Rome$
focus name=Grid
key Ctrl+Z
window ^Undo$
text class=QLabel is undone while its row is hidden
shot refused
click class=QAbstractButton text=^OK$
window ^String grid
text name=Status is ^Rows shown: 1 of 6; cell 1,1: Rome$
# shown again, the row takes its change back
click class=QAbstractButton text=^Clear filter$
text name=Status is ^Rows shown: 6 of 6; cell 1,1: Aaa$
focus name=Grid
key Ctrl+Z
key Down
text name=Status is ^Rows shown: 6 of 6; cell 1,2: Arles$
close
)",
                                                  {csv.string()});
    // Both checks are EXPECT, so a failed run reports the exit status and the driver's state
    // together, each with the run's description.
    EXPECT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_FALSE(result.driverFailed) << result.Describe();
}

} // namespace
