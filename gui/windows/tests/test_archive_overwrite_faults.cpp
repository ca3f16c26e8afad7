// An archive written over an earlier archive of the same run, under the faults a disk gives at
// every step (the file layer failing the Nth write or delete with a full disk, an input/output
// error or a read-only disk, and a real read-only file system): the folder of the archive holds
// the earlier archive whole or the new files, never the two mixed; a file of the earlier archive
// that cannot be deleted is named with the cause and kept apart. Judged by the folders read back.
#include "CommonUnits/GeneralUnits/tests/dm_fixture.h"

#include "CommonUnits/GeneralUnits/QuelmFileUtils.h"
#include "gui/windows/TfrmArchiveDirectory_Unit.h"

#include "platform/framework/Forms.h"
#include "platform/testing/quelm_test_support.h"

#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

namespace {

namespace fs = std::filesystem;

// Every plain file of a folder with its bytes, hidden ones too; empty when there is no folder.
std::map<String, std::string> ArchiveFolderRead(const String& folder)
{
    std::map<String, std::string> files;
    std::error_code ec;
    for (fs::directory_iterator it(FileNameToOs(folder).SystemPath(), ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file())
            files[FileNameFromOs(it->path().filename().string())] = quelmtest::ReadFileBytes(it->path().string());
    return files;
}

class ArchiveOverwriteFaults : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        module->tblProjects->Open();
        module->tblRuns->Open();
        work = GetWorkDir();
        for (const String& name : runFiles) {
            quelmtest::WriteFileBytes(JoinPath(work, name), "new " + name);
            fresh[name] = "new " + name;
        }
        for (const String& name : {String("1.qmi"), String("1.sum"), String("1.out"), String("notes")})
            earlier[name] = "earlier " + name;
    }
    // A target folder holding an earlier archive of run 1, and the window archiving into it.
    std::unique_ptr<TfrmArchiveDirectory> Prepare(const String& target)
    {
        ForceDirectories(JoinPath(target, "Projects_Run1"));
        for (const auto& [name, bytes] : earlier)
            quelmtest::WriteFileBytes(JoinPath(JoinPath(target, "Projects_Run1"), name), bytes);
        std::unique_ptr<TfrmArchiveDirectory> archive(New<TfrmArchiveDirectory>(nullptr));
        archive->SetRunID(1);
        EXPECT_TRUE(archive->DirectoryListBox->SetDirectory(target));
        archive->DirectoryListBoxClick(archive->DirectoryListBox);
        boxes.Clear();
        boxes.Answer("OK");
        return archive;
    }
    std::vector<String> Log(TfrmArchiveDirectory* archive)
    {
        std::vector<String> lines;
        for (int i = 0; i < archive->memoLog->Lines()->Count(); ++i)
            lines.push_back((*archive->memoLog->Lines())[i]);
        return lines;
    }
    // The folder holds the earlier archive whole, or new files only (each a whole copy).
    void ExpectNoMixedArchive(const String& folder)
    {
        const auto held = ArchiveFolderRead(folder);
        if (held == earlier)
            return;
        for (const auto& [name, bytes] : held) {
            ASSERT_EQ(fresh.count(name), 1u) << name << " of the earlier archive beside new files";
            EXPECT_EQ(bytes, fresh.at(name)) << name;
        }
    }

    const std::vector<String> runFiles = {"1.qmi", "1.sum", "1.out", "1.log"};
    std::map<String, std::string> fresh, earlier;
    String work;
    int targets = 0;
};

// The Nth delete of the earlier archive's files fails (and every later one, or that one only):
// the new archive is whole in its folder, the files that stay are named with the cause, and they
// stay apart from it, as the earlier archive's.
TEST_F(ArchiveOverwriteFaults, AFailingDeleteIsNamedAndKeptApartFromTheNewArchive)
{
    for (const int error : {ENOSPC, EIO, EROFS}) {
        for (const bool once : {false, true}) {
            // the files' deletes, then the removal of their folder, then none
            const int files = int(earlier.size());
            for (int step = 1; step <= files + 2; ++step) {
                SCOPED_TRACE(String(std::strerror(error)) + (once ? ", only delete " : ", from delete ") +
                             IntToStr(step));
                const String target = dir.file("d" + std::to_string(++targets));
                auto archive = Prepare(target);
                {
                    TFileDeleteFault fault(step, error, once);
                    archive->btnArchive->Click();
                }
                const String folder = JoinPath(target, "Projects_Run1");
                EXPECT_EQ(ArchiveFolderRead(folder), fresh);
                const String aside = JoinPath(target, ".Projects_Run1.earlier");
                const auto kept = ArchiveFolderRead(aside);
                const size_t failing = step > files ? 0 : once ? 1 : size_t(files - step + 1);
                EXPECT_EQ(kept.size(), failing);
                EXPECT_EQ(DirectoryExists(aside), step <= files + 1);
                const std::vector<String> texts = BoxTexts();
                ASSERT_FALSE(texts.empty());
                EXPECT_EQ(texts.back(), "Finished archiving.");
                if (step > files + 1) {
                    EXPECT_EQ(texts.size(), 2u);
                    continue;
                }
                ASSERT_EQ(texts.size(), 3u);
                const String& told = texts[1];
                if (failing == 0) // the emptied folder stays
                    EXPECT_EQ(told, "The folder \"" + aside + "\" of the earlier archive could not be removed: " +
                                        std::strerror(error) + ".");
                else
                    EXPECT_NE(told.find("\"" + aside + "\", apart from the new archive"), String::npos) << told;
                for (const auto& [name, bytes] : kept) {
                    EXPECT_EQ(bytes, earlier.at(name)) << name;
                    EXPECT_NE(told.find(name + " (" + std::strerror(error) + ")"), String::npos) << told;
                }
                const std::vector<String> log = Log(archive.get());
                EXPECT_NE(std::find(log.begin(), log.end(), told.substr(0, told.size() - 1)), log.end()) << told;
            }
        }
    }
}

// The Nth write step of the overwrite fails (and every later one under a full disk): the
// archive's folder holds the earlier archive whole or only new whole copies, and a failure names
// the folder and the cause; with the cause gone the same window archives whole.
TEST_F(ArchiveOverwriteFaults, AFailingWriteStepLeavesNoArchiveOfMixedFiles)
{
    for (const int error : {ENOSPC, EIO, EROFS}) {
        bool struck = true;
        for (int step = 1; struck; ++step) {
            SCOPED_TRACE(String(std::strerror(error)) + ", write step " + IntToStr(step));
            ASSERT_LT(step, 40) << "the archive never got through";
            const String target = dir.file("w" + std::to_string(++targets));
            auto archive = Prepare(target);
            {
                TFileWriteFault fault(step, error);
                archive->btnArchive->Click();
                struck = fault.Struck();
            }
            const String folder = JoinPath(target, "Projects_Run1");
            ExpectNoMixedArchive(folder);
            const std::vector<String> texts = BoxTexts();
            ASSERT_GE(texts.size(), 2u);
            if (!struck) {
                EXPECT_EQ(ArchiveFolderRead(folder), fresh);
                EXPECT_EQ(texts.back(), "Finished archiving.");
                EXPECT_FALSE(DirectoryExists(JoinPath(target, ".Projects_Run1.earlier")));
                break;
            }
            if (texts.back() == "Finished archiving.") { // only the log failed, which is no essential file
                EXPECT_EQ(texts.size(), 2u);
                const String line = Log(archive.get()).rbegin()[1];
                EXPECT_EQ(line.rfind("Could not copy 1.log !!! ", 0), 0u) << line;
                EXPECT_NE(line.find("\"" + JoinPath(folder, "1.log") + "\": " + std::strerror(error)), String::npos)
                    << line;
                continue;
            }
            EXPECT_NE(texts[1].find(std::strerror(error)), String::npos) << texts[1];
            EXPECT_NE(texts[1].find(folder), String::npos) << texts[1];
            if (ArchiveFolderRead(folder) == earlier)
                EXPECT_NE(texts[1].find("Nothing was archived; the earlier archive is kept as it was."), String::npos)
                    << texts[1];
            else if (!DirectoryExists(folder)) // the earlier archive could not be put back: told where it is
                EXPECT_EQ(ArchiveFolderRead(JoinPath(target, ".Projects_Run1.earlier")), earlier);
            else // a copy failed: the archive says it misses files
                EXPECT_EQ(texts.back(), "Finished archiving with errors.");
        }
    }
}

// A real read-only file system holding the earlier archive: nothing changes, and the message
// names the folder and the cause.
TEST_F(ArchiveOverwriteFaults, AnEarlierArchiveOnAReadOnlyDiskIsKeptAsItWas)
{
    const String target = dir.file("readonly");
    ForceDirectories(target);
    if (::mount("quelm-test", FileNameToOs(target).SystemChars(), "tmpfs", 0, "size=1m") != 0)
        QUELM_SKIP_ROOT_ONLY() << "no file system can be mounted here: " << std::strerror(errno);
    struct Unmount {
        std::string where;
        ~Unmount() { ::umount2(where.c_str(), MNT_DETACH); }
    } unmount{FileNameToOs(target).SystemBytes()};
    auto archive = Prepare(target);
    ASSERT_EQ(::mount("quelm-test", FileNameToOs(target).SystemChars(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m"), 0)
        << std::strerror(errno);
    archive->btnArchive->Click();
    const String folder = JoinPath(target, "Projects_Run1");
    EXPECT_EQ(ArchiveFolderRead(folder), earlier);
    EXPECT_EQ(BoxTexts().back(), "The earlier archive in \"" + folder + "\" could not be replaced: " +
                                     std::strerror(EROFS) + ".\rNothing was archived; the earlier archive is kept as it was.");
}

} // namespace
