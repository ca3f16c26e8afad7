// A kernel run with the stand-in kernel of the build, and the readers of its files.
#include "CommonUnits/GeneralUnits/KernelRun_Unit.h"
#include "CommonUnits/GeneralUnits/tests/settings_fixture.h"

#include "platform/framework/CheckLst.h"
#include "platform/framework/Forms.h"
#include "CommonUnits/GeneralUnits/Utils_Misc_Unit.h"
#include "platform/testing/quelm_test_support.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The items of a check list with their marks: "text [x]" or "text [ ]".
std::vector<String> CheckListItems(const TCheckListBox& list)
{
    std::vector<String> items;
    for (int i = 0; i < list.Items()->Count(); ++i)
        items.push_back(list.Items()->Strings(i) + (list.Checked(i) ? " [x]" : " [ ]"));
    return items;
}

// The kernels (and what a stand-in kernel's script became) that this program started and that
// are still there (running, stopped or ended and not yet collected), as "<pid> <name> <state>".
std::vector<String> KernelRunChildren()
{
    std::vector<String> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const String name = entry.path().filename().string();
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0])))
            continue;
        std::ifstream stat(entry.path() / "stat");
        String line;
        std::getline(stat, line);
        // "pid (name) state ppid ...": the name may hold blanks, so read after its ')'
        const size_t close = line.rfind(')');
        if (close == String::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        String state;
        long parent = 0;
        const size_t open = line.find('(');
        const String command = open == String::npos ? String() : line.substr(open + 1, close - open - 1);
        if (rest >> state >> parent && parent == ::getpid() && (command == "Quelmmodel" || command == "sleep"))
            children.push_back(name + " " + command + " " + state);
    }
    return children;
}

// The kernel is looked for beside the running program; the build puts it in its program
// folder, so the test program gets a link to it.
class KernelRunTest : public SettingsTest {
protected:
    // (stand-ins take the kernel's place beside the test program)
    quelmtest::ProgramFolderLock programs{quelmtest::ProgramFolderLock::Alone};
    void SetUp() override
    {
        SettingsTest::SetUp();
        SetRunAndWaitPollPeriod(10);
        const fs::path built = fs::path(FileNameToOs(GetExeDir()).SystemPath()) / ".." / ".." / "bin" / "Quelmmodel";
        ASSERT_TRUE(fs::exists(built)) << "no kernel built at " << built;
        kernel = FileNameToOs(GetKernelExeName()).SystemBytes(); // the system's name: the build folder may be named beyond the code page
        if (!fs::exists(fs::symlink_status(kernel)))
            fs::create_symlink(fs::canonical(built), kernel);
        work = GetWorkDir();
        for (const auto& entry : fs::directory_iterator(quelmtest::SourceDir() + "/kernel/tests/fixtures"))
            fs::copy_file(entry.path(), fs::path(work) / entry.path().filename());
    }
    void TearDown() override
    {
        unsetenv("QUELMMODEL_FAIL");
        SetRunAndWaitPollPeriod(100);
        Screen->SetCursor(crDefault);
        SettingsTest::TearDown();
    }
    String WorkFile(const String& name) const { return JoinPath(work, name); }

    std::string kernel; // the system's name of the kernel beside the test program
    String work;
};

} // namespace

TEST_F(KernelRunTest, SuccessLeavesNoErrorFileAndTheFilesTheGuiReads)
{
    EXPECT_EQ(RunKernel("17.qmi", rwHidden).State, rsSucceeded);
    EXPECT_EQ(quelmtest::ReadFileBytes(WorkFile("run.sh")), "#!/bin/sh\n'" + kernel + "' 17.qmi\n");
    EXPECT_FALSE(FileExists(WorkFile("17.err")));
    EXPECT_TRUE(OutputFileExists(17));
    EXPECT_TRUE(SummaryFileExists(17));
    EXPECT_TRUE(LogFileExists(17));

    TCheckListBox depths(nullptr);
    LoadOutputHeaderItems(true, OutputFilePath(17), &depths);
    EXPECT_EQ(CheckListItems(depths), (std::vector<String>{"0.025 [x]", "0.075 [x]", "0.95 [x]"}));
}

TEST_F(KernelRunTest, FaultyInputIsAModelErrorWithItsListing)
{
    fs::remove(WorkFile("DEMO1.met"));
    EXPECT_EQ(RunKernel("17.qmi", rwMinimized).State, rsModelError);
    const String text = ReadTextFile(ErrorFilePath(17));
    EXPECT_NE(text.find("DEMO1.met"), String::npos) << text;
    EXPECT_NE(text.find("\r\n"), String::npos);
}

TEST_F(KernelRunTest, InterruptedRunsLeaveAnEmptyOrTwelveLineErrorFile)
{
    for (const char* mode : {"interrupt", "interrupt-empty"}) {
        SCOPED_TRACE(mode);
        setenv("QUELMMODEL_FAIL", mode, 1); // the kernel inherits the caller's environment
        EXPECT_EQ(RunKernel("17.qmi", rwNormal).State, rsInterrupted);
    }
}

TEST_F(KernelRunTest, ErrorFileLeftByAnEarlierRunDecidesWhenTheKernelLeavesItAlone)
{
    quelmtest::WriteFileBytes(WorkFile("17.err"), "Error of an earlier run\n");
    setenv("QUELMMODEL_FAIL", "silent", 1); // a kernel that touches no file
    EXPECT_EQ(RunKernel("17.qmi", rwHidden).State, rsModelError);
    unsetenv("QUELMMODEL_FAIL");
    EXPECT_EQ(RunKernel("17.qmi", rwHidden).State, rsSucceeded); // the stand-in removes it
}

TEST_F(KernelRunTest, KernelThatCannotBeStartedIsNotStarted)
{
    fs::remove(kernel);
    EXPECT_EQ(RunKernel("17.qmi", rwNormal).State, rsNotStarted);
    EXPECT_FALSE(FileExists(WorkFile("17.out")));
}

TEST_F(KernelRunTest, WindowModeOutsideTheThreeIsRefused)
{
    EXPECT_THROW(RunKernel("17.qmi", static_cast<TRunWindowMode>(3)), Exception);
}

TEST_F(SettingsTest, ErrorFileDecidesTheOutcome)
{
    struct Case {
        const char* content; // nullptr: no file
        TRunResultState state;
    };
    const String twelve = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n";
    const Case cases[] = {
        {nullptr, rsSucceeded},
        {"", rsInterrupted},
        {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n", rsModelError},
        {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n", rsInterrupted},
        {"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12", rsInterrupted}, // last line without end
        {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n", rsModelError},
        {"Error in input\n", rsModelError},
    };
    for (const Case& c : cases) {
        const String path = dir.file("5.err");
        fs::remove(path);
        if (c.content)
            quelmtest::WriteFileBytes(path, c.content);
        EXPECT_EQ(ClassifyErrorFile(path), c.state) << (c.content ? c.content : "(none)");
    }
    EXPECT_THROW(CountLines(dir.file("none.err")), EInOutError);
}

TEST_F(SettingsTest, ReadTextFileEndsLinesWithCrLfAndDropsExtendedCharacters)
{
    quelmtest::WriteFileBytes(dir.file("e.err"), "caf\xe9 au lait\nline 2\r\nlast");
    EXPECT_EQ(ReadTextFile(dir.file("e.err")), "caf au lait\r\nline 2\r\nlast\r\n");
    EXPECT_THROW(ReadTextFile(dir.file("none.err")), EInOutError);
}

TEST_F(SettingsTest, OutputHeaderItemsAreTheWordsFromTheThird)
{
    struct Case {
        const char* text;
        std::vector<String> items;
    };
    const Case cases[] = {
        {"a b VarX VarY\n1 2 3 4\n", {"VarX", "VarY"}},
        {"* comment\n*\n   Time  Date   0.05  0.1\n", {"0.05", "0.1"}},
        {"* comment\nTime Date\n", {}},
        {"* comment\n\nTime Date 0.05\n", {}}, // an empty line before the header
        {"* only comments\n", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        quelmtest::WriteFileBytes(dir.file("h.out"), c.text);
        TCheckListBox list(nullptr);
        list.SetChecked(list.Items()->Add("kept"), true);
        LoadOutputHeaderItems(false, dir.file("h.out"), &list);
        std::vector<String> expected{"kept [x]"};
        for (const String& item : c.items)
            expected.push_back(item + " [ ]");
        EXPECT_EQ(CheckListItems(list), expected) << c.text;
    }
    EXPECT_EQ(boxes.Count(), 0);

    TCheckListBox none(nullptr);
    LoadOutputHeaderItems(true, dir.file("none.out"), &none);
    EXPECT_EQ(none.Items()->Count(), 0);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "Internal error: output file not found");
    EXPECT_EQ(boxes.Last().Kind, TMessageBoxKind::Error);
}

// Every way the kernel can come out of a run, with a stand-in script in its place where the
// built kernel cannot show it. Only a kernel that ended by itself with status 0 and left its
// output is a calculated run; every other way says what happened.
TEST_F(KernelRunTest, EveryWayTheKernelEndsGivesItsOutcomeAndWords)
{
    struct Case {
        const char* way;
        const char* script;       // nullptr: the built kernel; "" no program at all
        const char* fail;         // QUELMMODEL_FAIL for the built kernel
        mode_t mode;
        TRunResultState state;
        const char* words;        // in the outcome's message; "" for none
        unsigned stopWhenIdleMs = 0; // the user stops the kernel once its files stood this long; 0: never
    };
    const Case cases[] = {
        {"normal", nullptr, nullptr, 0, rsSucceeded, ""},
        {"model error", nullptr, "error", 0, rsModelError, ""},
        {"non-zero status with a listing", "printf 'Error in input\\n' > 17.err; exit 1", nullptr, 0755, rsModelError, ""},
        {"non-zero status without a listing", "printf '* half\\n' > 17.out; exit 3", nullptr, 0755, rsInterrupted,
         "The model ended with exit status 3 without an error listing. The output of this run is not complete."},
        {"killed by a signal while writing", "printf '* half of the rows\\n' > .17.out.part-Xy12Ab; kill -9 $$", nullptr, 0755,
         rsInterrupted, "The model was stopped by signal 9 (Killed) before it ended."},
        {"dies at start (a crash)", "kill -SEGV $$", nullptr, 0755, rsInterrupted, "was stopped by signal 11"},
        {"stopped from the keyboard", "kill -INT $$", nullptr, 0755, rsInterrupted, ""},
        {"not found", "", nullptr, 0, rsNotStarted, "Quelmmodel was not found"},
        {"not executable", "exit 0", nullptr, 0644, rsNotStarted, "Quelmmodel is not executable"},
        {"no program of this system", nullptr, nullptr, 0755, rsNotStarted, "Quelmmodel is no program this system can run"},
        {"writes nothing", "exit 0", nullptr, 0755, rsInterrupted,
         "The model ended without writing its output files 17.sum and 17.out."},
        {"fills the disk", nullptr, "disk-full", 0, rsInterrupted, "The model ended with exit status 1 without an error listing."},
        // the user's stop (Cancel, or Yes to the question of a kernel that shows no progress)
        {"hangs, deaf to interrupts, and is stopped", nullptr, "hang", 0, rsStopped,
         "Run 17 was stopped by the user before the model ended; it is not calculated.", 300},
        {"stopped by SIGSTOP, then stopped by the user", "printf '* half\n' > 17.out; kill -STOP $$", nullptr, 0755,
         rsStopped, "was stopped by the user", 300},
        {"half its output written when stopped", "printf '* half\n' > .17.out.part-Ab34Cd; exec sleep 600", nullptr, 0755,
         rsStopped, "was stopped by the user", 300},
        // a kernel that keeps changing its files is never taken for a hanging one
        {"slow but getting on", "for i in 1 2 3 4 5 6 7 8; do echo $i >> 17.log; sleep 0.2; done; echo x > 17.sum", nullptr,
         0755, rsSucceeded, "", 3000},
    };
    const String built = fs::read_symlink(kernel).string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        for (const char* ext : {".out", ".sum", ".log", ".err"})
            fs::remove(WorkFile(String("17") + ext).c_str());
        fs::remove(kernel);
        if (c.script == nullptr && c.mode == 0) {
            fs::create_symlink(built, kernel);
        } else if (c.script == nullptr) {
            quelmtest::WriteFileBytes(kernel, std::string("\x7f" "ELF garbage that no loader takes", 33));
            fs::permissions(kernel, fs::perms(c.mode));
        } else if (*c.script != '\0') {
            quelmtest::WriteFileBytes(kernel, String("#!/bin/sh\n") + c.script + "\n");
            fs::permissions(kernel, fs::perms(c.mode));
        }
        if (c.fail)
            setenv("QUELMMODEL_FAIL", c.fail, 1);
        else
            unsetenv("QUELMMODEL_FAIL");
        TKernelStopQuery stop;
        if (c.stopWhenIdleMs != 0)
            stop = [&](unsigned idle) { return idle >= c.stopWhenIdleMs; };
        const TKernelOutcome outcome = RunKernel("17.qmi", rwHidden, stop);
        EXPECT_EQ(outcome.State, c.state);
        // the kernel has ended and its end is collected: no child of this program is left
        EXPECT_EQ(KernelRunChildren(), std::vector<String>{});
        if (*c.words == '\0')
            EXPECT_EQ(outcome.Message, "");
        else
            EXPECT_NE(outcome.Message.find(c.words), String::npos) << outcome.Message;
        if (c.state != rsSucceeded)
            EXPECT_FALSE(c.state == rsNotStarted && FileExists(WorkFile("17.out")));
        // nothing hidden or half-written stays in the work folder
        for (const auto& entry : fs::directory_iterator(work))
            EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
    fs::remove(kernel);
    fs::create_symlink(built, kernel);
}

// A kernel that was killed leaves its unfinished files under hidden names, which are removed; a
// hidden file beside them that bears the run's number but is no run file (a person's export under
// way to "17.csv") is not the model's and stays.
TEST_F(KernelRunTest, AKilledKernelsUnfinishedFilesGoAndAPersonsHiddenFileStays)
{
    const String built = fs::read_symlink(kernel).string();
    fs::remove(kernel);
    quelmtest::WriteFileBytes(kernel, "#!/bin/sh\nprintf half > .17.out.part-Xy12Ab; kill -9 $$\n");
    fs::permissions(kernel, fs::perms(0755));
    for (const char* name : {".17.csv.part-Pp11Qq", ".17.csv.part-Pp11Qq.csv", ".17.sum.part-Old123"})
        quelmtest::WriteFileBytes(WorkFile(name), name);
    EXPECT_EQ(RunKernel("17.qmi", rwHidden).State, rsInterrupted);
    fs::remove(kernel);
    fs::create_symlink(built, kernel);
    for (const char* gone : {".17.out.part-Xy12Ab", ".17.sum.part-Old123"})
        EXPECT_FALSE(FileExists(WorkFile(gone))) << gone;
    for (const char* kept : {".17.csv.part-Pp11Qq", ".17.csv.part-Pp11Qq.csv"})
        EXPECT_TRUE(FileExists(WorkFile(kept))) << kept;
}
