// Every writer of the file layer puts a file in place only when whole: a write that fails at
// any step leaves the earlier file byte for byte and no partial or hidden file beside it.
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileUtils.h"
#include "platform/testing/quelm_test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> FolderEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory iterator promises no order, so the names are sorted to compare with a fixed
    // list. Hidden files are listed too, which is how a leftover partial file would show.
    std::sort(names.begin(), names.end());
    return names;
}

// More than one block of the writers, so that a failure can strike between two blocks.
const std::string kLongText = [] {
    std::string text;
    for (int i = 0; text.size() < 150000; ++i)
        text += "line " + std::to_string(i) + " of the new file: Łódź, €\n";
    return text;
}();

// One row of the table below: the name goes into the trace, and write puts kLongText at the path
// by its own route, so that one loop can judge them all.
struct Writer {
    const char* name;
    std::function<void(const String& path)> write; // throws EInOutError, or returns false
};

} // namespace

// For each writer and error, step 1 fails, then step 2, and so on, until a run ends before its
// fault is reached. That last run shows that every step has had its failure, and it must leave the
// new text whole.
TEST(FileWrites, AFailureAtAnyStepOfAnyWriterLeavesTheEarlierFileAsItWas)
{
    quelmtest::TempDir dir;
    const String source = dir.file("source.txt");
    quelmtest::WriteFileBytes(source, kLongText);
    const Writer writers[] = {
        {"text writer",
         [](const String& path) {
             TTextWriter file(path, lbLF);
             // Pieces of 1000 bytes cut through lines and through letters of several bytes; the
             // last piece is simply shorter.
             for (size_t at = 0; at < kLongText.size(); at += 1000)
                 file.Write(kLongText.substr(at, 1000));
             file.Close();
         }},
        {"whole string", [](const String& path) { WriteStringToFile(path, kLongText); }},
        {"string list",
         [](const String& path) {
             TStringList lines;
             // kLongText ends each line, the last included, with a bare line feed, so the saved
             // list can equal it byte for byte only with this setting.
             lines.LineBreak = lbLF;
             lines.SetText(kLongText);
             lines.SaveToFile(path);
         }},
        {"copy",
         [&](const String& path) {
             String why;
             // A failed copy is told by the return value and the reason; throwing it lets the loop
             // treat all writers alike.
             if (!CopyFileTo(source, path, false, &why))
                 throw EInOutError(why);
         }},
    };
    for (const Writer& writer : writers) {
        for (const int error : {ENOSPC, EIO, EROFS}) {
            bool struck = true;
            for (int step = 1; struck; ++step) {
                SCOPED_TRACE(std::string(writer.name) + ", " + std::strerror(error) + ", step " + std::to_string(step));
                // Bounds the loop, which would otherwise run on if a fault struck at every step.
                ASSERT_LT(step, 20) << "the writer never got through";
                // names inside the programs are code-page text: "é" is one byte here, two on disk
                const String target = dir.str() + "/Brimvek \xE9.met";
                // Written afresh for each step, since the run that got through for the previous
                // error left the long text here.
                quelmtest::WriteFileBytes(FileNameToOs(target).SystemBytes(), "the earlier file\n");
                String message;
                {
                    // The fault covers the write alone: it ends with this block, before the files
                    // are read back, so whether it struck must be asked inside.
                    TFileWriteFault fault(step, error);
                    try {
                        writer.write(target);
                    } catch (const EInOutError& e) {
                        message = e.Message();
                    }
                    struck = fault.Struck();
                }
                if (struck) {
                    // The message holds the name as the program passed it, in code-page text, not
                    // in its form on disk.
                    EXPECT_NE(message.find(target), String::npos) << message;
                    EXPECT_NE(message.find(std::strerror(error)), String::npos) << message;
                    EXPECT_EQ(quelmtest::ReadFileBytes(FileNameToOs(target).SystemBytes()), "the earlier file\n");
                } else {
                    EXPECT_EQ(message, "");
                    // Compared inside EXPECT_TRUE, so that a mismatch does not print two texts of
                    // 150000 bytes.
                    EXPECT_TRUE(quelmtest::ReadFileBytes(FileNameToOs(target).SystemBytes()) == kLongText);
                }
                // Checked after failure and success alike: a temporary file left by either would
                // be a third entry.
                EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"Brimvek é.met", "source.txt"}));
            }
        }
    }
}

TEST(FileWrites, AWriterThatNeverClosesLeavesNothingNewBehind)
{
    quelmtest::TempDir dir;
    const String fresh = dir.file("fresh.qmi");
    const String old = dir.file("old.qmi");
    quelmtest::WriteFileBytes(old, "whole\n");
    // The exception destroys both writers without a Close, one for a new file and one over an
    // existing file; neither may put its half in place.
    try {
        TTextWriter a(fresh, lbCRLF);
        TTextWriter b(old, lbCRLF);
        a.WriteLine("half of a file");
        b.WriteLine("half of a file");
        throw EInOutError("the data ran out");
    } catch (const EInOutError&) {
    }
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(quelmtest::ReadFileBytes(old), "whole\n");
    EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"old.qmi"}));
}

TEST(FileWrites, AReplacedFileKeepsItsPermissionsAndALinkKeepsLeadingToIt)
{
    quelmtest::TempDir dir;
    const String real = dir.file("real.ini");
    const String link = dir.file("link.ini");
    quelmtest::WriteFileBytes(real, "old");
    ::chmod(real.c_str(), 0640);
    fs::create_symlink(real, link);
    // Written through the link: were the link itself replaced, it would no longer be a symlink and
    // the real file would still hold "old".
    WriteStringToFile(link, "new");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(quelmtest::ReadFileBytes(real), "new");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    // The mask drops the file type from st_mode, leaving the permission bits to compare with those
    // set before the write.
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // a missing folder is named with the reason
    try {
        WriteStringToFile(dir.file("no such folder/x.txt"), "x");
        ADD_FAILURE() << "written into a missing folder";
    } catch (const EInOutError& e) {
        EXPECT_NE(e.Message().find("no such folder/x.txt"), String::npos) << e.Message();
        EXPECT_NE(e.Message().find(std::strerror(ENOENT)), String::npos) << e.Message();
    }
}
