#pragma once
// A data module connected to a fresh copy of the demo database, with every message box
// recorded and answered by script, and a fixed clock.
#include "CommonUnits/GeneralUnits/tests/modal_answers.h"
#include "CommonUnits/GeneralUnits/tests/settings_fixture.h"

#include "CommonUnits/GeneralUnits/DemoDatabase.h"
#include "CommonUnits/GeneralUnits/TDBConnector_Unit.h"
#include "CommonUnits/GeneralUnits/TVersionInfo_Unit.h"
#include "CommonUnits/GeneralUnits/Vantor6_5_Install_Unit.h"
#include "CommonUnits/GeneralUnits/dmQuelm_Unit.h"

#include "platform/db/DBTables.h"
#include "platform/db/SqliteFileFaults.h"
#include "platform/framework/Forms.h"
#include "platform/win/WinVersion.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FileUtils.h"
#include "platform/testing/quelm_test_support.h"

#include <cerrno>
#include <iterator>
#include <memory>
#include <vector>

// One copy of the demo database per test program (making it takes a moment); tests copy it.
inline String DemoTemplate()
{
    static quelmtest::TempDir folder;
    static const String path = [] {
        const String p = folder.file("template.vantor");
        CreateProjectDatabase(p, true);
        return p;
    }();
    return path;
}

// The embedded engine as an install leaves it: the server stand-in reset and answering at
// once, and the connection-test database in the install folder that the machine settings name.
inline void PrepareEmbeddedEngine(const quelmtest::TempDir& dir)
{
    ResetEmbeddedServer();
    EmbeddedServer().GuardianWaitMs = 0;
    TDBConnector::ReconnectWaitMs = 0;
    const String install = dir.file("install");
    ForceDirectories(PathJoin(install, "Bin"));
    CreateProjectDatabase(PathJoin(PathJoin(install, "Bin"), "ConnectionTest.vantor"), false);
    WriteRegistryString(HKEY_LOCAL_MACHINE, REG_INSTALL_DIR, install + "/");
}

// Whatever a test of the project database leaves behind goes with it: the embedded engine's
// state, the database path source and the application's handlers of a main window.
inline const bool kDatabaseStateRestoredAfterEachTest = quelmtest::AfterEachTest([] {
    ResetEmbeddedServer();
    TDBConnector::ReconnectWaitMs = 2000;
    SetDatabaseFileNameSource(nullptr);
    Application->OnIdle = nullptr;
    Application->OnException = nullptr;
});

class DataModuleTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        if (!TVersionInfo::SingletonExists())
            TVersionInfo::CreateSingleton();
        PrepareEmbeddedEngine(dir);
        CopyFileTo(DemoTemplate(), databaseFile, false);
        SetClockForTesting([] { return EncodeDate(2026, 3, 4) + EncodeTime(10, 20, 30, 0); });
        WriteRegistryString(HKEY_CURRENT_USER, REG_DATABASE, databaseFile);
        module.reset(New<TdmQuelm>(nullptr));
        ASSERT_TRUE(module->dbDatabase->Connected());
        boxes.Clear();
    }
    void TearDown() override
    {
        module.reset();
        SetClockForTesting(nullptr);
        TVersionInfo::DestroySingleton();
        ResetEmbeddedServer();
        TDBConnector::ReconnectWaitMs = 2000;
        SettingsTest::TearDown();
    }

    // A value read on a connection of the module, by SQL.
    String Value(const String& sql)
    {
        TQuery q;
        q.SetDatabase(module->dbDatabase);
        q.SQL.SetText(sql);
        q.Open();
        return q.IsEmpty() ? String("<none>") : q.Fields(0)->AsString();
    }
    int Count(const String& sql) { return StrToInt(Value(sql)); }
    // The same as stored, every character kept (a text outside the code page too).
    QString StoredText(const String& sql)
    {
        TQuery q;
        q.SetDatabase(module->dbDatabase);
        q.SQL.SetText(sql);
        q.Open();
        return q.IsEmpty() ? QStringLiteral("<none>") : q.Fields(0)->Value().toString();
    }

    // Project `projectId` and its run `runId` made current, as the main window leaves them when it
    // opens a window on the run.
    void MakeRunCurrent(int projectId, int runId)
    {
        OpenOrRefresh(module->tblProjects);
        ASSERT_TRUE(module->tblProjects->Locate("PROJECTID", Variant(projectId), 0));
        OpenOrRefresh(module->tblRuns);
        ASSERT_TRUE(module->tblRuns->Locate("RUNID", Variant(runId), 0));
    }
    // The rows of the runs table as shown, by key. (Read with the controls held, as a window
    // reads a table it walks: otherwise each step reloads the run's detail tables, which was most
    // of the fault tables' time.)
    std::vector<int> ShownRuns()
    {
        std::vector<int> ids;
        TTable* runs = module->tblRuns;
        runs->DisableControls();
        for (runs->First(); !runs->Eof(); runs->Next())
            ids.push_back(runs->FieldByName("RUNID")->AsInteger());
        runs->EnableControls();
        return ids;
    }

    TVersionResource version{2, 1, 2, 10};
    std::unique_ptr<TdmQuelm> module;
};

// The failures of the engine's file layer that the write-fault tables run, with the words of the
// message each gives. A full disk fails every write past a file's end from the step on; an
// input/output or read-only error fails the one step, as a disk that fails for a moment: one that
// kept failing would fail the engine's undoing of the failed work too, and every read after it.
struct TEngineFault {
    int error;
    const char* cause;
    unsigned operations;
    bool once;
};
inline const TEngineFault kEngineFaults[] = {{ENOSPC, "its disk is full", TSqliteFileFault::Write, false},
                                             {EIO, "input/output error", TSqliteFileFault::All, true},
                                             {EROFS, "read-only", TSqliteFileFault::All, true}};
// The steps of a write of `steps` file steps that a table fails: the first ones, every fourth in the
// middle, and the last ones (the commit's).
inline bool RunsEngineFaultStep(int step, int steps)
{
    return quelmtest::RunsEngineFaultStep(step, steps);
}
// Whether a table fails step `step` under `error` (one of kEngineFaults): in the sanitizer build
// each step under one of the failures, the failures taking turns (quelmtest::RunsFaultStep); in
// the normal build under each.
inline bool RunsEngineFaultKind(const TEngineFault& error, int step)
{
    return quelmtest::RunsFaultStep(int(&error - kEngineFaults), int(std::size(kEngineFaults)), step);
}
// The steps RunsEngineFaultStep keeps, each under the failures RunsEngineFaultKind gives it.
inline bool RunsEngineFault(const TEngineFault& error, int step, int steps)
{
    return RunsEngineFaultStep(step, steps) && RunsEngineFaultKind(error, step);
}
