// quelmgui writing over an earlier archive of a run whose work folder is on a read-only file
// system, then writable again: driven through the real windows, judged by the folders read back.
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
#include <map>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

using namespace quelmgui_steps;

std::map<std::string, std::string> FileSitesJourneyFolder(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        files[it->path().filename().string()] = quelmtest::ReadFileBytes(it->path().string());
    return files;
}

} // namespace

// The earlier archive of run 1 lies in the work folder, which is read-only (a bind mount): Archive
// with Overwrite says the earlier archive could not be replaced and why, and keeps it as it was.
// Once the folder is writable the same window replaces it whole: none of the earlier files stays
// beside the new ones.
TEST(QuelmguiFileSitesJourney, AnArchiveOverAnEarlierOneOnAReadOnlyFolderKeepsItAndReplacesItOnceWritable)
{
    journey::Journey run{QUELMGUI_PROGRAM};
    const fs::path data = run.Home() / ".local/share/quelm";
    const fs::path work = data / "Projects";
    const fs::path archive = work / "Projects_Run1";
    fs::create_directories(archive);
    fs::copy_file(QUELM_DEMO_DATABASE_FILE, data / "Projects.vantor");
    quelmtest::WriteFileBytes((work / "1.qmi").string(), "the input of run 1\n");
    quelmtest::WriteFileBytes((work / "1.sum").string(), "the summary of run 1\n");
    const std::map<std::string, std::string> earlier = {{"1.qmi", "earlier input\n"}, {"notes", "a note\n"}};
    for (const auto& [name, bytes] : earlier)
        quelmtest::WriteFileBytes((archive / name).string(), bytes);
    if (::mount(work.c_str(), work.c_str(), nullptr, MS_BIND, nullptr) != 0)
        QUELM_SKIP_ROOT_ONLY() << "no folder can be mounted here: " << std::strerror(errno);
    bool mounted = true;
    struct Unmount {
        const fs::path& where;
        bool& mounted;
        ~Unmount()
        {
            if (mounted)
                ::umount2(where.c_str(), MNT_DETACH);
        }
    } unmount{work, mounted};
    ASSERT_EQ(::mount(nullptr, work.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0) << std::strerror(errno);
    // the folder becomes writable when the journey asks for it
    const fs::path signalFolder = run.Out();
    run.SetEnv("SIGNALS", signalFolder.string());
    std::atomic<bool> stop{false};
    std::thread writable([&] {
        while (!stop && !fs::exists(signalFolder / "make-writable"))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (stop)
            return;
        if (::umount2(work.c_str(), 0) == 0)
            mounted = false;
        std::ofstream(signalFolder / "writable").put('x');
    });
    const journey::JourneyResult result = run.Run(kMainWindow + R"(
menu Runs > Archive Selected Run...
window Archive Run: 1$
click name=btnArchive
window ^Warning$
click class=QAbstractButton text=^OK$
window ^Error$
text class=QLabel is could not be replaced: Read-only file system\.
text class=QLabel is the earlier archive is kept as it was\.
shot archive-earlier-kept
click class=QAbstractButton text=^OK$
window Archive Run: 1$
touch ${SIGNALS}/make-writable
file ${SIGNALS}/writable
click name=btnArchive
window ^Warning$
click class=QAbstractButton text=^OK$
window ^Information$
text class=QLabel is ^Finished archiving\.$
shot archive-replaced
click class=QAbstractButton text=^OK$
window Archive Run: 1$
click name=btnClose
)" + kMainWindow + kExitConfirmed);
    stop = true;
    writable.join();
    ASSERT_EQ(result.exitStatus, 0) << result.Describe();
    EXPECT_FALSE(mounted);
    EXPECT_EQ(FileSitesJourneyFolder(archive), (std::map<std::string, std::string>{{"1.qmi", "the input of run 1\n"},
                                                                                   {"1.sum", "the summary of run 1\n"}}));
    EXPECT_FALSE(fs::exists(work / ".Projects_Run1.earlier"));
}
