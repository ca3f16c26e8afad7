// quelmgui when the disk it writes to is full or its settings folder cannot be written: the copy
// of a run and of a location on a full database disk, and a start on a full settings folder.
#include "platform/testing/journey/JourneyRunner.h"
#include "platform/testing/quelm_test_locations.h"

#include "gui/tests/QuelmguiJourneySteps.h"
#include "platform/testing/quelm_test_support.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>

namespace fs = std::filesystem;

namespace {

using namespace quelmgui_steps;

// Writes the file until its disk has no room left.
void SmallDiskFill(const fs::path& filler)
{
    std::ofstream out(filler, std::ios::binary);
    const std::string block(4096, 'x');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
    }
}

class QuelmguiWriteFaultsJourney : public ::testing::Test {
protected:
    fs::path Data() const { return run.Home() / ".local/share/quelm"; }
    fs::path Database() const { return Data() / "Projects.vantor"; }
    std::string Query(const std::string& sql) const
    {
        const auto rows = journey::QueryDatabase(Database(), sql);
        return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
    }

    // Fills the disk of the filler file once the journey touches "fill-now" in its output folder
    // (the start itself writes to the database), and says so with "disk-full" there; stops when
    // `stop` is set.
    std::thread FillWhenTold(const fs::path& filler, const std::atomic<bool>& stop)
    {
        return std::thread([this, filler, &stop] {
            const fs::path sign = run.Out() / "fill-now";
            while (!stop && !fs::exists(sign))
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (stop)
                return;
            SmallDiskFill(filler);
            std::ofstream(run.Out() / "disk-full").put('x');
        });
    }

    journey::Journey run{QUELMGUI_PROGRAM};
};

// A folder mounted over itself (the machine must let the test mount: root) that turns read-only
// once the journey touches "make-read-only" in its output folder, and writable again at
// "make-writable"; each is answered with "read-only" and "writable" there.
class ReadOnlySwitch {
public:
    ReadOnlySwitch(const fs::path& folder, const fs::path& out) : folder_(folder)
    {
        if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            problem_ = std::strerror(errno);
            return;
        }
        mounted_ = true;
        thread_ = std::thread([this, out] {
            for (const auto& [sign, done, flags] :
                 {std::tuple{"make-read-only", "read-only", MS_REMOUNT | MS_BIND | MS_RDONLY},
                  std::tuple{"make-writable", "writable", MS_REMOUNT | MS_BIND}}) {
                while (!stop_ && !fs::exists(out / sign))
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (stop_)
                    return;
                if (::mount(nullptr, folder_.c_str(), nullptr, flags, nullptr) != 0)
                    problem_ += std::string(sign) + ": " + std::strerror(errno) + " ";
                std::ofstream(out / done).put('x');
            }
        });
    }
    ~ReadOnlySwitch()
    {
        Stop();
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }
    ReadOnlySwitch(const ReadOnlySwitch&) = delete;
    ReadOnlySwitch& operator=(const ReadOnlySwitch&) = delete;
    bool Mounted() const { return mounted_; }
    // why the mount or a switch failed; empty when none did
    const std::string& Problem() const { return problem_; }
    void Stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }

private:
    const fs::path folder_;
    bool mounted_ = false;
    std::string problem_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A small memory file system at a folder, for as long as the object lives (the machine must let
// the test mount one: root).
class SmallDisk {
public:
    SmallDisk(const fs::path& where, const char* size, bool readOnly = false) : where_(where)
    {
        fs::create_directories(where);
        const std::string options = std::string("size=") + size;
        if (::mount("quelm-journey", where.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) == 0)
            mounted_ = true;
        else
            problem_ = std::strerror(errno);
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(where_.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    const std::string& Problem() const { return problem_; }

private:
    fs::path where_;
    bool mounted_ = false;
    std::string problem_;
};

} // namespace

// The database's disk fills once the main window is up. Copy in the main window and Copy in the
// Locations editor each say which file could not be written and why, and show no copy; with room
// again, Copy copies the run whole.
TEST_F(QuelmguiWriteFaultsJourney, CopyOnAFullDatabaseDiskIsRefusedWholeAndWorksOnceThereIsRoom)
{
    SmallDisk disk(Data(), "8m");
    if (!disk.Mounted())
        QUELM_SKIP_ROOT_ONLY() << "no file system can be mounted here: " << disk.Problem();
    fs::copy_file(QUELM_DEMO_DATABASE_FILE, Database());
    const fs::path filler = Data() / "filler";
    run.SetEnv("FILLER", filler.string());
    std::atomic<bool> stop{false};
    std::thread filling = FillWhenTold(filler, stop);
    const std::string runs = Query("SELECT COUNT(*) FROM RUNS");
    const std::string locations = Query("SELECT COUNT(*) FROM LOCATIONS");
    const std::string depths = Query("SELECT COUNT(*) FROM RUNPRINTOUTPUTDEPTHS WHERE RUNID = 1");
    const journey::JourneyResult result = run.Run(kMainWindow + R"(
text name=edtRunName is ^Maize on Vellmark loam$
touch ${QUELM_JOURNEY_OUT}/fill-now
file ${QUELM_JOURNEY_OUT}/disk-full
click name=btnCopy
window ^Error$
text class=QLabel is Projects\.vantor" cannot be written: its disk is full\.$
shot copy-on-a-full-disk
click class=QAbstractButton text=^OK$
)" + kMainWindow + R"(text name=edtRunName is ^Maize on Vellmark loam$
menu Edit > Locations...
window - Locations$
click name=btnCopy
window ^Error$
text class=QLabel is Projects\.vantor" cannot be written: its disk is full\.$
shot location-copy-on-a-full-disk
click class=QAbstractButton text=^OK$
window - Locations$
text name=edtCode is ^(?!copy_)
click name=btnClose
gone - Locations$
)" + kMainWindow + R"(remove ${FILLER}
click name=btnCopy
)" + kMainWindow + R"(text name=edtRunName is ^copy_Maize on Vellmark loam$
)" + kExitConfirmed);
    stop = true;
    filling.join();
    ASSERT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_EQ(Query("SELECT COUNT(*) FROM RUNS"), std::to_string(std::stoi(runs) + 1)) << result.Describe();
    EXPECT_EQ(Query("SELECT COUNT(*) FROM LOCATIONS"), locations) << result.Describe();
    EXPECT_EQ(Query("SELECT COUNT(*) FROM RUNPRINTOUTPUTDEPTHS D JOIN RUNS R ON R.RUNID = D.RUNID "
                    "WHERE R.NAME = 'copy_Maize on Vellmark loam'"),
              depths)
        << result.Describe();
}

// A start whose settings file cannot be written (a full disk under ~/.config, a folder on a
// read-only file system) opens the database the settings name, says once which file could not be
// written and why, and works on.
TEST_F(QuelmguiWriteFaultsJourney, AStartOnAnUnwritableSettingsFolderOpensTheDatabaseAndSaysSoOnce)
{
    struct Case {
        bool readOnly; // else full
        const char* reason;
    } const cases[] = {{false, "No space left on device"}, {true, "Read-only file system"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        journey::Journey start{QUELMGUI_PROGRAM};
        const fs::path data = start.Home() / ".local/share/quelm";
        const fs::path config = start.Home() / ".config/quelm";
        SmallDisk disk(config, "64k", c.readOnly);
        if (!disk.Mounted())
            QUELM_SKIP_ROOT_ONLY() << "no file system can be mounted here: " << disk.Problem();
        fs::create_directories(data);
        fs::copy_file(QUELM_DEMO_DATABASE_FILE, data / "Projects.vantor");
        if (!c.readOnly)
            SmallDiskFill(config / "filler");
        const journey::JourneyResult result = start.Run(R"(
window ^Warning$
text class=QLabel is HKEY_CURRENT_USER\.ini": )" + std::string(c.reason) + R"(
shot settings-not-saved
click class=QAbstractButton text=^OK$
)" + kMainWindow + R"(text name=edtRunName is ^Maize on Vellmark loam$
click name=btnCopy
)" + kMainWindow + R"(text name=edtRunName is ^copy_Maize on Vellmark loam$
)" + kExitConfirmed);
        ASSERT_EQ(result.exitStatus, 0) << result.Describe();
        const auto copies = journey::QueryDatabase(data / "Projects.vantor",
                                                   "SELECT COUNT(*) FROM RUNS WHERE NAME = 'copy_Maize on Vellmark loam'");
        EXPECT_EQ(copies.at(0).at(0), "1") << result.Describe();
        // told once: the settings file and plotwell's, in the same folder, are one cause
        size_t warnings = 0;
        for (size_t at = result.log.find("shown: Warning"); at != std::string::npos;
             at = result.log.find("shown: Warning", at + 1))
            ++warnings;
        EXPECT_EQ(warnings, 1u) << result.Describe();
        EXPECT_FALSE(result.ShowedWindow("quelmgui", "Error")) << result.Describe();
    }
}

// A paste into the run name of a text with letters the database's code page lacks: the letters
// it can hold go in, a box names the others, and the name is stored so.
TEST_F(QuelmguiWriteFaultsJourney, APasteKeepsTheLettersTheFieldCanHoldAndNamesTheOthers)
{
    fs::create_directories(Data());
    fs::copy_file(QUELM_DEMO_DATABASE_FILE, Database());
    const journey::JourneyResult result = run.Run(kMainWindow + R"(
text name=edtRunName is ^Maize on Vellmark loam$
click name=edtRunName
key End
clipboard set  Łódź x
key Ctrl+V
window ^Information$
text class=QLabel is Ł ź
shot paste-left-out
click class=QAbstractButton text=^OK$
)" + kMainWindow + R"(text name=edtRunName is ^Maize on Vellmark loam ód x$
key Tab
)" + kExitConfirmed + kSaveTheChanges);
    ASSERT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_EQ(Query("SELECT NAME FROM RUNS WHERE RUNID = 1"), "Maize on Vellmark loam ód x") << result.Describe();
}

// The work folder, where the archive window starts, turns read-only once run 1 is calculated
// (a read-only view of the folder mounted over it). Archive names the archive folder it could
// not make and why, and archives nothing; with the folder writable again, the same window
// archives the run whole.
TEST_F(QuelmguiWriteFaultsJourney, AnArchiveIntoAReadOnlyFolderNamesItAndArchivesOnceItIsWritable)
{
    const fs::path work = Data() / "Projects";
    fs::create_directories(work);
    fs::copy_file(QUELM_DEMO_DATABASE_FILE, Database());
    ReadOnlySwitch switching(work, run.Out());
    if (!switching.Mounted())
        QUELM_SKIP_ROOT_ONLY() << "no folder can be mounted here: " << switching.Problem();
    run.SetEnv("KERNEL_DEADLINE_MS", "120000");
    const journey::JourneyResult result = run.Run(kMainWindow + kCalculateTheFirstRun + R"(
touch ${QUELM_JOURNEY_OUT}/make-read-only
file ${QUELM_JOURNEY_OUT}/read-only
menu Runs > Archive Selected Run...
window - Archive Run: 1$
click name=btnArchive
window ^Error$
text class=QLabel is Projects_Run1" could not be made: Read-only file system\.\s+Nothing was archived\.
shot archive-into-a-read-only-folder
click class=QAbstractButton text=^OK$
window - Archive Run: 1$
text name=memoLog is Projects_Run1" could not be made: Read-only file system
shot archive-log-of-a-read-only-folder
touch ${QUELM_JOURNEY_OUT}/make-writable
file ${QUELM_JOURNEY_OUT}/writable
click name=btnArchive
)" + kArchiveFinishedAndClosed + kMainWindow + kExitConfirmed, {}, 180000);
    switching.Stop();
    ASSERT_EQ(switching.Problem(), "");
    ASSERT_EQ(result.exitStatus, 0) << result.Describe();
    for (const char* file : {"1.qmi", "1.sum", "1.out"}) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(fs::exists(work / "Projects_Run1" / file)) << result.Describe();
    }
}

// Deletes in a read-only work folder (a read-only view of it mounted over it), with the files of
// run 6, a run deleted earlier, left in it. Delete Output of run 1 names the files that stay and
// why, and run 1 keeps its results; deleting run 3 says which of its files stay. With the folder
// writable again, a copy of run 2 passes over the number 6, whose files stay as they were, and
// takes 7: its archive holds none of them (it says the run's essential files are missing), and it
// has no results to draw or report.
TEST_F(QuelmguiWriteFaultsJourney, DeletesInAReadOnlyWorkFolderAreToldAndANewRunTakesNoFilesOfADeletedOne)
{
    const fs::path work = Data() / "Projects";
    fs::create_directories(work);
    fs::copy_file(QUELM_DEMO_DATABASE_FILE, Database());
    for (const char* name : {"3.qmi", "3.bot", "6.qmi", "6.bot", "6.sum", "6.out", "6.log"})
        std::ofstream(work / name) << "left by a deleted run\n";
    ReadOnlySwitch switching(work, run.Out());
    if (!switching.Mounted())
        QUELM_SKIP_ROOT_ONLY() << "no folder can be mounted here: " << switching.Problem();
    run.SetEnv("KERNEL_DEADLINE_MS", "120000");
    const journey::JourneyResult result = run.Run(kMainWindow + kCalculateTheFirstRun + R"(
touch ${QUELM_JOURNEY_OUT}/make-read-only
file ${QUELM_JOURNEY_OUT}/read-only
menu Runs > Delete Output of Selected Run
window ^Error$
text class=QLabel is ^\d+ files of run 1 in ".*Projects" could not be deleted: 1\..* \(Read-only file system\)
text class=QLabel is The results they hold stay with the run\.$
shot delete-output-read-only
click class=QAbstractButton text=^OK$
)" + kMainWindow + R"(text name=txtResultsSummary is ^Available$
click name=grdRuns at 150,66
text name=txtRunID is ^3$
click in=navRunsFull text=^−$
window ^Confirm$
text class=QLabel is ^Delete record
click class=QAbstractButton text=^Yes$
window ^Warning$
text class=QLabel is ^Run 3 is deleted, but 2 of its files in ".*Projects" could not be removed: 3\.(qmi|bot) \(Read-only file system\), 3\.(qmi|bot) \(Read-only file system\)\.\s+They belong to no run
shot delete-run-read-only
click class=QAbstractButton text=^OK$
)" + kMainWindow + R"(touch ${QUELM_JOURNEY_OUT}/make-writable
file ${QUELM_JOURNEY_OUT}/writable
click name=grdRuns at 150,47
click name=btnCopy
)" + kMainWindow + R"(text name=txtRunID is ^7$
menu Runs > Archive Selected Run...
window - Archive Run: 7$
click name=btnArchive
window ^Error$
text class=QLabel is ^Archive of this run is missing one or more essential files\.
click class=QAbstractButton text=^OK$
window ^Information$
text class=QLabel is ^Finished archiving with errors\.$
click class=QAbstractButton text=^OK$
window - Archive Run: 7$
shot archive-of-the-new-run
click name=btnClose
gone - Archive Run:
)" + kMainWindow + R"(text name=txtResultsDetailed is ^NotAvailable$
)" + kExitConfirmed, {}, 180000);
    switching.Stop();
    ASSERT_EQ(switching.Problem(), "");
    ASSERT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_EQ(Query("SELECT RESULTSSUMMARY || '|' || RESULTSDETAILED FROM RUNS WHERE RUNID = 1"), "Available|Available");
    EXPECT_EQ(Query("SELECT COUNT(*) FROM RUNS WHERE RUNID = 3"), "0");
    EXPECT_EQ(Query("SELECT COUNT(*) FROM RUNS WHERE RUNID = 6"), "0");
    EXPECT_EQ(Query("SELECT NAME || '|' || RESULTSSUMMARY FROM RUNS WHERE RUNID = 7").rfind("copy_", 0), 0u);
    EXPECT_EQ(Query("SELECT RESULTSSUMMARY || '|' || RESULTSDETAILED || '|' || RESULTSREPORT FROM RUNS WHERE RUNID = 7"),
              "NotAvailable|NotAvailable|No");
    for (const char* name : {"1.sum", "1.out", "3.qmi", "3.bot"})
        EXPECT_TRUE(fs::exists(work / name)) << name;
    for (const char* name : {"6.qmi", "6.bot", "6.sum", "6.out", "6.log"}) {
        EXPECT_TRUE(fs::exists(work / name)) << name;
        EXPECT_FALSE(fs::exists(work / "Projects_Run7" / name)) << name;
    }
}

// The lower boundary's groundwater levels imported while the database's disk is full: the
// message names the database file and the cause (no line of the sound file), the old series
// stays; with room again, the same import stores the file's lines.
TEST_F(QuelmguiWriteFaultsJourney, AnImportOnAFullDatabaseDiskKeepsTheOldSeriesAndWorksOnceThereIsRoom)
{
    SmallDisk disk(Data(), "8m");
    if (!disk.Mounted())
        QUELM_SKIP_ROOT_ONLY() << "no file system can be mounted here: " << disk.Problem();
    fs::copy_file(QUELM_DEMO_DATABASE_FILE, Database());
    for (const auto& locked : journey::QueryDatabase(
             Database(), "SELECT m.name FROM sqlite_master m JOIN pragma_table_info(m.name) c "
                         "WHERE m.type = 'table' AND c.name = 'LOCKED'"))
        journey::ChangeDatabase(Database(), "UPDATE " + locked[0] + " SET LOCKED = 'No'");
    {
        std::ofstream out(run.Home() / "levels.txt");
        out << "* groundwater levels\n";
        for (int day = 1; day <= 28; ++day)
            for (int month = 1; month <= 12; ++month)
                out << day << ' ' << month << " 2003 " << -(day + month) << "\n";
    }
    const std::string series = "SELECT COUNT(*) FROM LOCATIONLBOGROUNDWATERTS WHERE LOCATIONCODE = 'Vellmark'";
    const std::string before = Query(series);
    const fs::path filler = Data() / "filler";
    run.SetEnv("FILLER", filler.string());
    std::atomic<bool> stop{false};
    std::thread filling = FillWhenTold(filler, stop);
    const std::string import = R"(click name=btnImportGrwlev
window ^Confirm$
click class=QAbstractButton text=^Yes$
window ^Import groundwater level data$
pace 120
type levels.txt
pace 0
text name=fileNameEdit is ^levels.txt$
key Return
)";
    const journey::JourneyResult result = run.Run(kMainWindow + R"(click name=btnLocations
window - Locations$
click name=btnLBOs
window - Lower Boundary Conditions$
touch ${QUELM_JOURNEY_OUT}/fill-now
file ${QUELM_JOURNEY_OUT}/disk-full
)" + import + R"(window ^Error$
text class=QLabel is levels\.txt" was not imported: The database ".*Projects\.vantor" cannot be written: its disk is full\. The existing data are unchanged\.$
shot import-on-a-full-disk
click class=QAbstractButton text=^OK$
window - Lower Boundary Conditions$
remove ${FILLER}
)" + import + R"(window ^Information$
text class=QLabel is ^Imported: 336 record\(s\)$
click class=QAbstractButton text=^OK$
)" + kCloseLowerBoundariesAndExit, {}, 120000);
    stop = true;
    filling.join();
    ASSERT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_NE(before, "336");
    EXPECT_EQ(Query(series), "336") << result.Describe();
}
