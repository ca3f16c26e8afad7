/*
 * Checks how the names of a work folder and of a run's files follow from the open database's file
 * name, and which files the delete routines take away. The fixture supplies the database file and
 * a temporary folder; the tests create small files there, call a routine and compare what is left
 * on disk. The delete tests depend on their order of steps, since each call works on what the one
 * before it left behind.
 */
#include "CommonUnits/GeneralUnits/tests/settings_fixture.h"

TEST_F(SettingsTest, WorkFolderAndPerRunFileNames)
{
    const String work = dir.file("Projects");
    EXPECT_EQ(GetWorkDir(), work);
    EXPECT_TRUE(DirectoryExists(work));
    EXPECT_EQ(GetDatabaseName(), "Projects");
    // All the routines share one signature, so a table of function pointers covers them.
    // LogFilePathUpperExt must give the same lower-case name as LogFilePath, or the two would mean
    // different files where letter case counts.
    const struct {
        String (*routine)(int);
        String expected;
    } cases[] = {
        {InputFileName, "17.qmi"},
        {InputFilePath, work + "/17.qmi"},
        {OutputFileName, "17.out"},
        {OutputFilePath, work + "/17.out"},
        {SummaryFileName, "17.sum"},
        {SummaryFilePath, work + "/17.sum"},
        {LogFilePath, work + "/17.log"},
        {LogFilePathUpperExt, work + "/17.log"},
        {ErrorFilePath, work + "/17.err"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.routine(17), c.expected);
}

TEST_F(SettingsTest, DotsInFolderNamesStayInTheWorkFolder)
{
    // Only the last extension may go: "v1.2/My.Projects.vantor" becomes "v1.2/My.Projects".
    // Cutting at the first dot of the path would end inside "v1.2".
    databaseFile = dir.file("v1.2/My.Projects.vantor");
    ForceDirectories(dir.file("v1.2"));
    EXPECT_EQ(GetWorkDir(), dir.file("v1.2/My.Projects"));
    EXPECT_EQ(GetDatabaseName(), "My.Projects");
}

TEST_F(SettingsTest, RunFilesExistAndAreDeleted)
{
    const String work = GetWorkDir();
    // 170.out and 7.out catch a match on part of the number, the .met and .irr files carry no run
    // number, and .17.hidden has its number after a dot.
    for (const char* name : {"17.qmi", "17.out", "17.sum", "17.log", "17.err", "17.bot", "170.out", "7.out",
                             "Station.met", "Scheme.irr", ".17.hidden", "17.ERR.bak"})
        quelmtest::WriteFileBytes(JoinPath(work, name), "x");
    EXPECT_TRUE(OutputFileExists(17));
    EXPECT_TRUE(SummaryFileExists(17));
    EXPECT_TRUE(ErrorFileExists(17));
    EXPECT_TRUE(LogFileExists(17));
    EXPECT_FALSE(OutputFileExists(18));

    DeleteRunOutputFiles(17);
    EXPECT_FALSE(OutputFileExists(17));
    EXPECT_FALSE(SummaryFileExists(17));
    EXPECT_FALSE(LogFileExists(17));
    EXPECT_TRUE(ErrorFileExists(17)); // the error file stays
    DeleteRunOutputFiles(17);         // missing files are no error

    // Of the run's files 17.qmi, 17.err and 17.bot are still there and go now, while 17.ERR.bak
    // stays and is reported in kept.
    const TRunFilesDeleted deleted = DeleteAllRunFiles(17, "stopped");
    EXPECT_TRUE(deleted.left.empty());
    EXPECT_EQ(deleted.kept, (std::vector<String>{"17.ERR.bak"}));
    // The comparison includes the order of the names, and the hidden file is listed too.
    std::vector<String> left = FindFiles(work, "*");
    EXPECT_EQ(left, (std::vector<String>{".17.hidden", "17.ERR.bak", "170.out", "7.out", "Scheme.irr", "Station.met"}));
}

TEST_F(SettingsTest, DeleteFilesByMaskCountsWhatMatched)
{
    // a folder and a file named beyond ASCII (code-page names inside, UTF-8 on disk)
    const String folder = FileNameFromOs(dir.file("m\xC3\xA4sks \xC2\xB5"));
    ForceDirectories(folder + "/sub.txt");
    for (const char* name : {"a.txt", "B.TXT", "c.dat", ".hidden.txt", "K\xF6ln.txt"})
        quelmtest::WriteFileBytes(FileNameToOs(JoinPath(folder, name)).SystemBytes(), "x");
    // The rows share one folder and run from top to bottom: "*.dat" takes c.dat, then "*.txt"
    // takes a.txt, B.TXT and the name with \xF6, which makes 3.
    const struct {
        String mask;
        int count;
    } cases[] = {
        {"*.dat", 1},
        {"nothing*", 0},
        {"*.txt", 3}, // letter case ignored; folders and hidden files never match
        {"*", 0},     // all of them are gone already
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeleteFilesByMask(folder, c.mask), c.count) << c.mask;
    EXPECT_TRUE(DirectoryExists(folder + "/sub.txt"));
    EXPECT_TRUE(FileExists(folder + "/.hidden.txt"));
    EXPECT_EQ(DeleteFilesByMask(dir.file("no-folder"), "*"), 0);
}

TEST(JoinPath, ExactlyOneDelimiter)
{
    EXPECT_EQ(JoinPath("/a/b", "c.txt"), "/a/b/c.txt");
    EXPECT_EQ(JoinPath("/a/b/", "c.txt"), "/a/b/c.txt");
    String text = "name.with.dots";
    RemoveExtension(text);
    EXPECT_EQ(text, "name.with");
    text = "plain";
    RemoveExtension(text);
    EXPECT_EQ(text, "plain");
}

TEST_F(SettingsTest, NoOpenDatabaseIsAnInternalError)
{
    // Without a source for the database name there is no folder to derive, and the call must raise
    // instead of returning an empty path.
    SetDatabaseFileNameSource(nullptr);
    EXPECT_THROW(GetWorkDir(), EAssertionFailed);
}
