// File sites of the data module's work under the faults a disk gives (the file layer failing the
// Nth delete or write step with a full disk, an input/output error or a read-only disk): the
// files of a deleted project's runs, the new database made without a template, and the files a
// killed kernel leaves. Judged by the file system read back after each step.
#include "CommonUnits/GeneralUnits/tests/dm_fixture.h"

#include "CommonUnits/GeneralUnits/KernelRun_Unit.h"
#include "CommonUnits/GeneralUnits/QuelmFileUtils.h"
#include "CommonUnits/GeneralUnits/Utils_Misc_Unit.h"

#include "platform/rtl/FileUtils.h"
#include "platform/testing/quelm_test_support.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>

namespace {

namespace fs = std::filesystem;

const int kFileSiteErrors[] = {ENOSPC, EIO, EROFS};

// The plain files of a folder, sorted.
std::vector<String> FileSiteFiles(const String& folder)
{
    std::vector<String> names;
    for (const auto& entry : fs::directory_iterator(FileNameToOs(folder).SystemPath()))
        if (entry.is_regular_file())
            names.push_back(FileNameFromOs(entry.path().filename().string()));
    std::sort(names.begin(), names.end());
    return names;
}

class ProjectFilesDeleteFaults : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        work = GetWorkDir();
    }
    void Touch(const String& name) { quelmtest::WriteFileBytes(JoinPath(work, name), name); }

    String work;
};

// The files of the runs of a deleted project, the disk failing the Nth delete (and every later
// one, or that one only) for every N: each file that stays is named with the disk's cause and no
// other is, every delete the disk allows is made, other runs' files are not touched, and the
// progress goes from none to all. A Stop after a failure leaves the files not reached, unnamed.
TEST_F(ProjectFilesDeleteFaults, EveryDeleteThatFailsIsNamedAndTheRestGoesOn)
{
    const std::vector<int> runs = {4, 5, 1000};
    std::vector<String> theirs;
    for (int id : runs)
        for (const char* extension : {".qmi", ".sum", ".out", ".log"})
            theirs.push_back(IntToStr(id) + extension);
    const std::vector<String> others = {"1.qmi", "10.qmi", "40.out", "4x.qmi", "Brimvek.met"};
    for (const int error : kFileSiteErrors) {
        for (const bool once : {false, true}) {
            for (int step = 1; step <= int(theirs.size()) + 1; ++step) {
                SCOPED_TRACE(String(std::strerror(error)) + (once ? ", only delete " : ", from delete ") +
                             IntToStr(step));
                for (const String& name : theirs)
                    Touch(name);
                for (const String& name : others)
                    Touch(name);
                std::vector<std::pair<size_t, size_t>> progress;
                std::vector<String> left;
                {
                    TFileDeleteFault fault(step, error, once);
                    left = DeleteRunsFiles(ReadRunFilesInFolder("stopped"), runs, [&](size_t done, size_t total) {
                        progress.emplace_back(done, total);
                        return true;
                    }).left;
                }
                std::set<String> stayed;
                for (const String& name : theirs)
                    if (FileExists(JoinPath(work, name)))
                        stayed.insert(name);
                const size_t failed = step > int(theirs.size()) ? 0 : once ? 1 : theirs.size() - size_t(step) + 1;
                EXPECT_EQ(stayed.size(), failed);
                EXPECT_EQ(left.size(), stayed.size());
                for (const String& told : left) {
                    const size_t open = told.find(" (");
                    ASSERT_NE(open, String::npos) << told;
                    EXPECT_EQ(stayed.count(told.substr(0, open)), 1u) << told;
                    EXPECT_EQ(told.substr(open), " (" + String(std::strerror(error)) + ")") << told;
                }
                for (const String& name : others)
                    EXPECT_EQ(quelmtest::ReadFileBytes(FileNameToOs(JoinPath(work, name)).SystemBytes()), name) << name;
                ASSERT_FALSE(progress.empty());
                EXPECT_EQ(progress.front(), std::make_pair(size_t(0), theirs.size()));
                EXPECT_EQ(progress.back(), std::make_pair(theirs.size(), theirs.size()));
                for (const String& name : stayed)
                    DeleteFile(JoinPath(work, name));
            }
        }
    }

    // a Stop once part of the files are reached: those not reached stay and are not named
    std::vector<String> many;
    for (int id = 2000; id < 2300; ++id) {
        many.push_back(IntToStr(id) + ".qmi");
        Touch(many.back());
    }
    std::vector<int> ids;
    for (int id = 2000; id < 2300; ++id)
        ids.push_back(id);
    std::vector<String> left;
    {
        TFileDeleteFault fault(3, EIO, true);
        left = DeleteRunsFiles(ReadRunFilesInFolder("stopped"), ids, [](size_t done, size_t) { return done == 0; }).left;
    }
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].find(" (" + String(std::strerror(EIO)) + ")"), left[0].size() - std::strlen(std::strerror(EIO)) - 3);
    size_t stay = 0;
    for (const String& name : many)
        stay += FileExists(JoinPath(work, name)) ? 1 : 0;
    EXPECT_EQ(stay, many.size() - 255);
}

// A project deleted on a disk that refuses deletes: the project and its runs are deleted, the
// message names the files that stay and the cause, and no new run takes the number of a deleted
// run whose files stay, until they can be removed.
TEST_F(ProjectFilesDeleteFaults, ADeletedProjectsFilesThatStayAreNamedAndNoNewRunTakesThem)
{
    module->tblProjects->Open();
    module->tblRuns->Open();
    const String last = Value("SELECT MAX(RUNID) FROM RUNS");
    const String lastRuns = Value("SELECT group_concat(RUNID) FROM RUNS WHERE PROJECTID = 2");
    ASSERT_TRUE(module->tblProjects->Locate("PROJECTID", Variant(2), 0));
    std::vector<String> theirs;
    for (const String& id : {String("4"), String("5")})
        for (const char* extension : {".qmi", ".sum"})
            theirs.push_back(id + extension);
    for (const String& name : theirs)
        Touch(name);
    Touch("1.qmi");
    ASSERT_EQ(last, "5");
    ASSERT_EQ(lastRuns, "4,5");
    {
        TFileDeleteFault fault(1, EROFS);
        boxes.Answer("Yes");
        module->tblProjects->Delete();
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RUNS WHERE RUNID IN (4, 5)"), 0);
    ASSERT_EQ(boxes.Count(), 2);
    const String told = boxes.Last().Text;
    EXPECT_EQ(told.rfind("The project and its 2 runs are deleted, but 4 of its files in \"" + work +
                             "\" could not be removed: ",
                         0),
              0u)
        << told;
    for (const String& name : theirs)
        EXPECT_NE(told.find(name + " (" + std::strerror(EROFS) + ")"), String::npos) << told;
    for (const int error : kFileSiteErrors) {
        SCOPED_TRACE(std::strerror(error));
        // neither 4 nor 5 is given while their files stay
        TFileDeleteFault fault(1, error);
        module->tblRuns->Insert();
        EXPECT_EQ(module->tblRuns->FieldByName("RUNID")->AsInteger(), 6);
        module->tblRuns->Cancel();
        for (const String& name : theirs)
            EXPECT_TRUE(FileExists(JoinPath(work, name))) << name;
    }
    // the disk sound again: the files are kept, and their numbers are still passed over
    module->tblRuns->Insert();
    EXPECT_EQ(module->tblRuns->FieldByName("RUNID")->AsInteger(), 6);
    module->tblRuns->Cancel();
    for (const String& name : theirs)
        EXPECT_TRUE(FileExists(JoinPath(work, name))) << name;
    EXPECT_TRUE(FileExists(JoinPath(work, "1.qmi")));
}

// ---------------------------------------------------------------- a new database without a template

class NewDatabaseFaults : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        InstallSqliteFileFaults(); // the new file's connection opens through the engine's fault layer
        setenv("QUELM_DATA_DIR", dir.file("data").c_str(), 1);
        path = DefaultDemoDatabasePath();
    }
    void TearDown() override
    {
        unsetenv("QUELM_DATA_DIR");
        DataModuleTest::TearDown();
    }
    // The first start without a template: the demo database made anew.
    void FirstStart() { EXPECT_EQ(ProvideDemoDatabase(), path); }
    void Unregister()
    {
        WriteRegistryString(HKEY_CURRENT_USER, REG_DATABASE, "");
        boxes.Clear();
    }
    // After a failure: one message naming the file and the cause, nothing under the data folder
    // (no half database under the real name nor the unfinished one), and no setting naming it.
    void ExpectNothingMadeAndTold(const String& cause)
    {
        ASSERT_EQ(boxes.Count(), 1);
        // the file, or its folder when that could not be made
        EXPECT_NE(boxes.Last().Text.find(DirectoryExists(ExtractFileDir(path)) ? path : ExtractFileDir(path)),
                  String::npos)
            << boxes.Last().Text;
        EXPECT_NE(boxes.Last().Text.find(cause), String::npos) << boxes.Last().Text;
        if (DirectoryExists(ExtractFileDir(path)))
            EXPECT_EQ(FileSiteFiles(ExtractFileDir(path)), std::vector<String>{});
        EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, REG_DATABASE), "");
    }
    // Made whole: the engine's integrity check of the file passes and it holds the demo runs.
    void ExpectWhole()
    {
        EXPECT_EQ(boxes.Count(), 0);
        EXPECT_EQ(FileSiteFiles(ExtractFileDir(path)), std::vector<String>{ExtractFileName(path)});
        TDatabase db;
        db.Params.Add("SERVER NAME=" + path);
        db.Open();
        TQuery q;
        q.SetDatabase(&db);
        q.SQL.SetText("SELECT (SELECT integrity_check FROM pragma_integrity_check) || ' ' || (SELECT COUNT(*) FROM RUNS)");
        q.Open();
        EXPECT_EQ(q.Fields(0)->AsString(), "ok 5");
        db.Close();
        EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, REG_DATABASE), path); // kept for the session at least
        DeleteFile(path);
    }

    String path;
};

// Every step of the file layer (the data folder's levels, the unfinished file's creation, its
// close and its renames) failing with each error: all or nothing, and the failure told.
TEST_F(NewDatabaseFaults, EveryFileStepFailsWholeAndIsNamed)
{
    for (const int error : kFileSiteErrors) {
        bool struck = true;
        for (int step = 1; struck; ++step) {
            SCOPED_TRACE(String(std::strerror(error)) + ", step " + IntToStr(step));
            ASSERT_LT(step, 20) << "the database was never made";
            fs::remove_all(FileNameToOs(ExtractFileDir(path)).SystemPath());
            Unregister();
            {
                TFileWriteFault fault(step, error);
                FirstStart();
                struck = fault.Struck();
            }
            // the settings' steps come after the database's: a database made ends the table
            if (!struck || FileExists(path)) {
                boxes.Clear();
                ExpectWhole();
                break;
            }
            ExpectNothingMadeAndTold(std::strerror(error));
        }
    }
}

// Steps of the engine's own file work on the new file (writes, syncs, truncates, locks and
// deletes of it and its journal) failing with each error: all or nothing, and the failure told.
TEST_F(NewDatabaseFaults, EngineStepsFailWholeAndAreNamed)
{
    ForceDirectories(ExtractFileDir(path));
    int steps = 0;
    Unregister();
    {
        TSqliteFileFault count(std::numeric_limits<int>::max(), ENOSPC);
        FirstStart();
        steps = count.Steps();
    }
    ExpectWhole();
    ASSERT_GT(steps, 20);
    int told = 0;
    for (const TEngineFault& kind : kEngineFaults) {
        for (const int step : {1, 2, 3, steps / 4, steps / 2, steps * 3 / 4, steps - 2, steps - 1, steps}) {
            SCOPED_TRACE(String(kind.cause) + ", engine step " + IntToStr(step) + " of " + IntToStr(steps));
            bool struck = false;
            Unregister();
            {
                TSqliteFileFault fault(step, kind.error, kind.operations, TSqliteFileFault::AnyFile, kind.once);
                FirstStart();
                struck = fault.Struck();
            }
            if (struck && boxes.Count() > 0) {
                ExpectNothingMadeAndTold(kind.cause);
                ++told;
            } else { // a failure the engine got over (a lock tried again, a journal's delete)
                ExpectWhole();
            }
        }
    }
    EXPECT_GT(told, 12);
}

// ---------------------------------------------------------------- a killed kernel's unfinished files

class KilledKernelFileFaults : public SettingsTest {
protected:
    // a stand-in takes the kernel's place beside the test program
    quelmtest::ProgramFolderLock programs{quelmtest::ProgramFolderLock::Alone};
    void SetUp() override
    {
        SettingsTest::SetUp();
        SetRunAndWaitPollPeriod(10);
        kernel = FileNameToOs(GetKernelExeName()).SystemBytes(); // the system's name: the build folder may be named beyond the code page
        if (fs::is_symlink(fs::symlink_status(kernel)))
            built = fs::read_symlink(kernel).string();
        fs::remove(kernel);
        // killed while two of its files are half written
        quelmtest::WriteFileBytes(kernel, "#!/bin/sh\nprintf x > .17.out.part-Aa11Bb; printf x > .17.sum.part-Cc22Dd; "
                                          "kill -9 $$\n");
        fs::permissions(kernel, fs::perms(0755));
        work = GetWorkDir();
    }
    void TearDown() override
    {
        fs::remove(kernel);
        if (!built.empty())
            fs::create_symlink(built, kernel);
        SetRunAndWaitPollPeriod(100);
        SettingsTest::TearDown();
    }

    String kernel, built, work;
};

// The unfinished files of a killed kernel whose delete fails (the first, the second, or none):
// each that stays is named with the cause in the run's outcome, the others are gone.
TEST_F(KilledKernelFileFaults, AnUnfinishedFileThatCannotBeRemovedIsNamed)
{
    const std::vector<String> parts = {".17.out.part-Aa11Bb", ".17.sum.part-Cc22Dd"};
    for (const int error : kFileSiteErrors) {
        for (int step = 1; step <= int(parts.size()) + 1; ++step) {
            SCOPED_TRACE(String(std::strerror(error)) + ", delete " + IntToStr(step));
            TKernelOutcome outcome;
            {
                TFileDeleteFault fault(step, error, true);
                outcome = RunKernel("17.qmi", rwHidden, TKernelStopQuery());
            }
            EXPECT_EQ(outcome.State, rsInterrupted);
            EXPECT_EQ(outcome.Message.rfind("The model was stopped by signal 9 (Killed) before it ended.", 0), 0u)
                << outcome.Message;
            std::vector<String> stayed;
            for (const String& name : parts) {
                const bool stays = FileExists(JoinPath(work, name));
                const bool named = outcome.Message.find(name + " (" + std::strerror(error) + ")") != String::npos;
                EXPECT_EQ(named, stays) << name << ": " << outcome.Message;
                if (stays)
                    stayed.push_back(name);
                DeleteFile(JoinPath(work, name));
            }
            EXPECT_EQ(stayed.size(), step <= int(parts.size()) ? 1u : 0u);
            EXPECT_EQ(outcome.Message.find("unfinished files in \"" + work + "\"") != String::npos, !stayed.empty())
                << outcome.Message;
        }
    }
}

// ---------------------------------------------------------------- the work folder and the program folder

// The work folder (made by the first run when missing) and the program's folder (where
// plotwell.ini is kept) that cannot be made, the disk failing that step with each error: nothing
// ends the program, and the first file written there is told with the folder and the cause, not
// as a file in a missing folder; nothing is written elsewhere.
TEST_F(KilledKernelFileFaults, AWorkOrProgramFolderThatCannotBeMadeIsNamedWithTheCause)
{
    const String windows = dir.file("windows"); // the program's folder of the tests' settings
    ForceDirectories(dir.file("registry")); // the settings' own folder is no step of the table
    ForgetUnkeptRegistryValues();
    // where plotwell is, as an install leaves it (a missing key would be told on its own)
    WriteRegistryString(HKEY_LOCAL_MACHINE, REG_PLOTWELL_DIR, dir.file("plotwell") + "/");
    const struct {
        const char* name;
        String folder;
        std::function<String()> write; // what the person is told
    } sites[] = {
        {"work folder", ExcludeTrailingPathDelimiter(work),
         [] {
             try {
                 RunKernel("17.qmi", rwHidden, TKernelStopQuery());
             } catch (const EInOutError& e) {
                 return e.Message();
             }
             return String();
         }},
        {"program folder", windows,
         [this] {
             boxes.Clear();
             SyncPlotIniFile();
             const std::vector<String> texts = BoxTexts();
             String all = "told " + IntToStr(int(texts.size())) + " times:";
             for (const String& text : texts)
                 all += " [" + text + "]";
             return texts.size() == 1 ? texts[0] : all;
         }},
    };
    for (const auto& site : sites) {
        for (const int error : kFileSiteErrors) {
            SCOPED_TRACE(String(site.name) + ", " + std::strerror(error));
            fs::remove_all(FileNameToOs(site.folder).SystemPath());
            String told;
            {
                TFileWriteFault fault(1, error, true); // the folder's making
                told = site.write();
                EXPECT_TRUE(fault.Struck());
            }
            EXPECT_NE(told.find("the folder \"" + site.folder + "\" could not be made: " + std::strerror(error)),
                      String::npos)
                << told;
            EXPECT_FALSE(DirectoryExists(site.folder));
            EXPECT_EQ(FileSiteFiles(dir.str()), std::vector<String>{}); // nothing written beside it
        }
    }
}

} // namespace
