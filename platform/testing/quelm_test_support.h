#pragma once
// Small helpers shared by the test programs.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QRect>
#include <QStyle>

#include <gtest/gtest.h>

class QScrollBar;
class QWidget;

namespace quelmtest {

// A fresh folder below the temp folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Where a test saves a picture of what it drew, for a person to look at: <name> in the folder
// $QUELM_PICTURE_DIR when that is set (kept), else in a temporary folder of the running test that
// goes when the next test asks for one or the program ends. Never the working folder or a fixed
// name in the shared temp folder.
std::string PicturePath(const std::string& name);

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// Runs this test program again, alone, for its disabled test `test` ("Suite.DISABLED_Name"), with
// the variables of `set` added to the environment: what a case draws in a fresh process, e.g. with
// the plain ways (QUELM_PLAIN_PATHS=1) as the judge of the fast ones. Fails unless that run ends
// normally with status 0 within `ms` milliseconds.
::testing::AssertionResult RunDisabledTestAlone(const std::string& test,
                                                const std::vector<std::pair<std::string, std::string>>& set,
                                                int ms = 120000);

// Processes events until <condition> holds or <ms> milliseconds have passed; returns the condition.
bool WaitFor(const std::function<bool()>& condition, int ms = 2000);

// Seconds of processor time the calling thread has used: a bound on how long a step takes holds on
// a loaded machine, which stretches the wall clock but not this.
double ThreadProcessorSeconds();

// Where the style puts a part (arrow, track beside the thumb, thumb) of a scroll bar as it
// stands now, in the bar's coordinates: the place to click or drag.
QRect ScrollBarPart(QScrollBar* bar, QStyle::SubControl part);

// The scroll bar of this direction that a control shows (the last one found), or null.
QScrollBar* ShownScrollBar(QWidget* host, bool vertical);

// Whether this is the sanitizer build, whose test runs cost several times those of the normal build.
bool Sanitized();

// Whether a fault table runs its write step `step` (1 for the first) under its fault kind `kind`
// (0 for the first) of `kinds`. The normal build runs every step under every kind. The sanitizer
// build runs each step under one kind, the kinds taking turns (step 1 under the first, step 2 under
// the second...): every step still fails, every kind still fails at several steps and goes
// through once its fault no longer strikes, for a fraction of the runs (each a whole calculation
// or copy with its files, several seconds there).
bool RunsFaultStep(int kind, int kinds, int step);

// Whether an engine fault table fails step `step` (1 for the first) of a work of `steps` file
// steps: the first eight, every fourth between and the last sixteen (the commit's).
bool RunsEngineFaultStep(int step, int steps);

// The loop of an engine fault table: `attempt(kind, step)` for each of the fault kinds named and
// each step of a work of `steps` file steps that RunsEngineFaultStep keeps, under a trace that
// names the work, the kind and the step (the sanitizer build spreads the kinds over the steps, as
// RunsFaultStep says).
void ForEachFaultStep(const std::string& work, int steps, const std::vector<std::string>& kinds,
                      const std::function<void(size_t kind, int step)>& attempt);

// Whether a table of cases over on-off choices runs the case `choices` (one bit a choice). The
// normal build runs every case. The sanitizer build runs the cases with an even number of choices
// on, half of them: with three choices or more every two choices still meet in all four ways
// (each choice on and off beside each value of every other), for half the runs of a property
// table whose every case sorts or compares hundreds of rows there.
bool RunsChoices(unsigned choices);

// Holds the programs beside the test program (the model kernel, rowsift: where the program under
// test looks for them) for a test's length. A test program's shards run side by side in that one
// folder: a test that puts stand-ins in their place holds the folder alone, a test that runs the
// programs shares it with the others that do.
class ProgramFolderLock {
public:
    enum Kind { Shared, Alone };
    explicit ProgramFolderLock(Kind kind);
    ~ProgramFolderLock();
    ProgramFolderLock(const ProgramFolderLock&) = delete;
    ProgramFolderLock& operator=(const ProgramFolderLock&) = delete;

private:
    int fd_;
};

// Source folder of the repository (for fixtures checked in beside the tests).
std::string SourceDir();

// Registers a step that puts process-wide state back after every test, whatever the test did
// and however it ended; the steps run in the reverse order of their registration. The test
// main itself restores the format settings, the clock and the C number locale.
// Returns true, so that a header can register with an inline variable.
bool AfterEachTest(std::function<void()> restore);
void RunAfterEachTestSteps();

// The exit status of a test program whose tests passed but some of which skipped (ctest's
// SKIP_RETURN_CODE of every test, cmake/Quelm.cmake).
inline constexpr int kSomeTestsSkippedStatus = 77;

// Whether a test that needs what only root may do (mount a file system) has to run: true when the
// environment has QUELM_ROOT_TESTS=required, as .ci/run sets it when it runs as root (CI does).
bool RootOnlyTestsRequired();
const char* RootOnlySkipHeading();

// In place of GTEST_SKIP() where a test cannot do what only root may do: it skips (ctest shows the
// program as skipped), or, where root-only tests are required, fails, so that CI does not pass
// with them left out. Takes the reason as GTEST_SKIP() does:
//   QUELM_SKIP_ROOT_ONLY() << "no file system can be mounted here: " << why;
#define QUELM_SKIP_ROOT_ONLY()                                                                    \
    return GTEST_MESSAGE_(::quelmtest::RootOnlySkipHeading(), ::quelmtest::RootOnlyTestsRequired() \
                                                                  ? ::testing::TestPartResult::kFatalFailure \
                                                                  : ::testing::TestPartResult::kSkip)

} // namespace quelmtest
