/*
 * Supplies the steps that test programs share: finding scroll bars and their parts, waiting on
 * events, temporary folders and files, thinned fault tables, and cleanup between tests. A fault
 * table runs from ForEachFaultStep through two step filters to the caller's attempt. Cleanup steps
 * gather in one process-wide list, which AfterEachTest fills and RunAfterEachTestSteps works
 * through backwards. Test programs in the same folder keep out of each other's way through a lock
 * file, and a disabled test can run in a second process of the same executable.
 */
#include "platform/testing/quelm_test_support.h"
#include "platform/testing/quelm_test_locations.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <vector>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quelmtest {

QScrollBar* ShownScrollBar(QWidget* host, bool vertical)
{
    QScrollBar* bar = nullptr;
    // The search covers all descendants, and isVisible is false while any ancestor is hidden, so
    // the host must be shown before this call.
    for (QScrollBar* b : host->findChildren<QScrollBar*>())
        if (b->isVisible() && (b->orientation() == Qt::Vertical) == vertical)
            bar = b;
    return bar;
}

QRect ScrollBarPart(QScrollBar* bar, QStyle::SubControl part)
{
    // QScrollBar's own initStyleOption is protected, so the option is filled by hand; the style
    // works out the thumb from range, page step and position, and each of them must match the bar.
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.subControls = QStyle::SC_All;
    opt.orientation = bar->orientation();
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.singleStep = bar->singleStep();
    opt.pageStep = bar->pageStep();
    if (bar->orientation() == Qt::Horizontal)
        opt.state |= QStyle::State_Horizontal;
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, part, bar);
}

bool Sanitized()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

bool RunsFaultStep(int kind, int kinds, int step)
{
    // Steps count from 1 and kinds from 0: with three kinds, step 5 gives (5 - 1) % 3 = 1 and runs
    // under the second kind alone.
    return !Sanitized() || kinds <= 1 || (step - 1) % kinds == kind;
}

bool RunsEngineFaultStep(int step, int steps)
{
    // Of 40 steps this keeps 1 to 8, then 12, 16, 20 and 24, then 25 to 40. A work of 24 steps or
    // fewer keeps them all.
    return step <= 8 || step > steps - 16 || step % 4 == 0;
}

void ForEachFaultStep(const std::string& work, int steps, const std::vector<std::string>& kinds,
                      const std::function<void(size_t kind, int step)>& attempt)
{
    for (size_t kind = 0; kind < kinds.size(); ++kind)
        for (int step = 1; step <= steps; ++step) {
            if (!RunsEngineFaultStep(step, steps) || !RunsFaultStep(static_cast<int>(kind), static_cast<int>(kinds.size()), step))
                continue;
            // The trace lasts until the end of this pass of the loop, so a failure inside attempt
            // is reported with it.
            SCOPED_TRACE(work + ", " + kinds[kind] + ", step " + std::to_string(step) + " of " + std::to_string(steps));
            attempt(kind, step);
        }
}

bool RunsChoices(unsigned choices)
{
    // Choices 5 (binary 101) has two on and runs under the sanitizer; 7 (binary 111) has three and
    // is left out.
    return !Sanitized() || std::popcount(choices) % 2 == 0;
}

double ThreadProcessorSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

bool WaitFor(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < ms)
        QTest::qWait(5);
    // Asked once more so that a condition met during the last wait still counts. It is therefore
    // called at least twice and must bear repeating.
    return condition();
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "quelmtest-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters in place, so pattern is the real path
    // only after this call.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string PicturePath(const std::string& name)
{
    if (const char* dir = std::getenv("QUELM_PICTURE_DIR"); dir && *dir)
        return (std::filesystem::path(dir) / name).string();
    static std::unique_ptr<TempDir> folder;
    static std::string owner;
    // Null outside a running test; such calls share the empty owner name and so one folder.
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string current = test ? std::string(test->test_suite_name()) + "." + test->name() : std::string();
    if (!folder || owner != current) {
        folder.reset(); // the previous test's pictures go first
        folder = std::make_unique<TempDir>();
        owner = current;
    }
    return folder->file(name);
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    if (!out)
        throw std::runtime_error("cannot write " + path);
    out << bytes;
}

std::string SourceDir()
{
    const char* dir = std::getenv("QUELM_TEST_SOURCE_DIR");
    // The environment wins over the folder compiled in.
    return dir ? dir : QUELM_SOURCE_DIR;
}

} // namespace quelmtest

namespace quelmtest {

namespace {
std::vector<std::function<void()>>& Steps()
{
    // Built on first use, so that inline variables can register steps before main, whatever order
    // the program's files are initialized in.
    static std::vector<std::function<void()>> steps;
    return steps;
}
} // namespace

bool AfterEachTest(std::function<void()> restore)
{
    Steps().push_back(std::move(restore));
    return true;
}

void RunAfterEachTestSteps()
{
    // The steps stay in the list for the next test. A step must not register another, since
    // growing the vector would invalidate this iterator.
    for (auto step = Steps().rbegin(); step != Steps().rend(); ++step)
        (*step)();
}

bool RootOnlyTestsRequired()
{
    const char* required = std::getenv("QUELM_ROOT_TESTS");
    return required && std::string_view(required) == "required";
}

const char* RootOnlySkipHeading()
{
    return RootOnlyTestsRequired() ? "A test that needs root could not do what it needs, and QUELM_ROOT_TESTS=required"
                                   : "Skipped: the test needs root";
}

ProgramFolderLock::ProgramFolderLock(Kind kind)
    : fd_(::open((std::filesystem::read_symlink("/proc/self/exe").parent_path() / ".programs.lock").c_str(),
                 O_RDWR | O_CREAT | O_CLOEXEC, 0644))
{
    // Blocks until the lock is granted. The file was opened with O_CLOEXEC, so programs the test
    // starts do not inherit the descriptor and hold the lock beyond the test.
    if (fd_ >= 0)
        ::flock(fd_, kind == Alone ? LOCK_EX : LOCK_SH);
}

ProgramFolderLock::~ProgramFolderLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

::testing::AssertionResult RunDisabledTestAlone(const std::string& test,
                                                const std::vector<std::pair<std::string, std::string>>& set, int ms)
{
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : set)
        env.insert(QString::fromStdString(name), QString::fromStdString(value));
    run.setProcessEnvironment(env);
    // Error output goes straight to this program's own; standard output is kept for the failure
    // message.
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.start(QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe").string()),
              {"--gtest_also_run_disabled_tests", QString::fromStdString("--gtest_filter=" + test)});
    if (!run.waitForFinished(ms))
        return ::testing::AssertionFailure() << test << " did not end within " << ms << " ms";
    if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
        return ::testing::AssertionFailure() << test << " failed (status " << run.exitCode() << "):\n"
                                             << run.readAllStandardOutput().toStdString();
    return ::testing::AssertionSuccess();
}

} // namespace quelmtest
