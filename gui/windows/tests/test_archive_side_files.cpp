// The archive of a calculated run takes as essential the side files its input file names: every
// kind of irrigation and of lower boundary archives whole, with no file asked for that the
// calculation never wrote.
#include "CommonUnits/GeneralUnits/tests/kernel_run_fixture.h"

#include "gui/windows/TfrmArchiveDirectory_Unit.h"

#include <memory>

namespace {

class ArchiveSideFilesTest : public KernelRunDataModuleTest {
protected:
    std::vector<String> Essential(int runId)
    {
        std::vector<String> names;
        for (const auto& file : TfrmArchiveDirectory::RunFiles(runId))
            if (file.Essential)
                names.push_back(file.Name);
        return names;
    }
};

} // namespace

TEST_F(ArchiveSideFilesTest, EveryIrrigationAndBoundaryKindArchivesWhole)
{
    struct Case {
        int run;
        const char* irrigation; // the run's irrigation scheme
        std::vector<String> essential;
    };
    const Case cases[] = {
        {1, "No", {"1.qmi", "1.bot", "1.sum", "Brimvek.met"}},                        // groundwater levels
        {1, "Summer_Data", {"1.qmi", "1.bot", "1.sum", "Brimvek.met", "Summer_Data.irr"}}, // from a file
        {3, "Summer_Auto", {"3.qmi", "3.sum", "Olvasto.met"}},                       // automatic, flux boundary
        {3, "MORVA", {"3.qmi", "3.sum", "Olvasto.met"}},
    };
    int archives = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(IntToStr(c.run) + " " + c.irrigation);
        module->dbDatabase->ExecSql("UPDATE RUNS SET IRRIGATIONSCHEMECODE='" + String(c.irrigation) +
                                    "' WHERE RUNID=" + IntToStr(c.run));
        module->tblRuns->Refresh();
        // no side file of an earlier case may stand in for one this run's calculation writes
        DeleteFilesByMask(GetWorkDir(), "*.irr");
        ASSERT_TRUE(module->tblRuns->Locate("RUNID", Variant(c.run), 0));
        TdmQuelm::TRunOptions options;
        options.WindowMode = rwHidden;
        ASSERT_EQ(module->CalculateRun(options, TdmQuelm::TCalculationView()), rsSucceeded);
        EXPECT_EQ(Essential(c.run), c.essential);

        const String target = dir.file("archive" + std::to_string(++archives));
        ForceDirectories(target);
        std::unique_ptr<TfrmArchiveDirectory> archive(New<TfrmArchiveDirectory>(nullptr));
        archive->SetRunID(c.run);
        ASSERT_TRUE(archive->DirectoryListBox->SetDirectory(target));
        archive->DirectoryListBoxClick(archive->DirectoryListBox);
        const String folder = archive->ArchiveFolder();
        boxes.Clear();
        archive->btnArchive->Click();
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Last().Text, "Finished archiving.");
        for (const String& name : c.essential)
            EXPECT_TRUE(FileExists(JoinPath(folder, name))) << name;
    }
}
