#pragma once
// A data module on a copy of the demo database, its projects and runs open, with the stand-in
// kernel of the build linked where the program looks for it, and a short poll of the kernel.
#include "CommonUnits/GeneralUnits/tests/dm_fixture.h"

#include "CommonUnits/GeneralUnits/QuelmFileUtils.h"
#include "CommonUnits/GeneralUnits/Utils_Misc_Unit.h"

#include "platform/framework/Forms.h"

#include <filesystem>

class KernelRunDataModuleTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        module->tblProjects->Open();
        module->tblRuns->Open();
        SetRunAndWaitPollPeriod(10);
        namespace fs = std::filesystem;
        const fs::path built = fs::path(GetExeDir()) / ".." / ".." / "bin" / "Quelmmodel";
        ASSERT_TRUE(fs::exists(built)) << "no kernel built at " << built;
        if (!fs::exists(fs::symlink_status(GetKernelExeName())))
            fs::create_symlink(fs::canonical(built), GetKernelExeName());
    }
    void TearDown() override
    {
        SetRunAndWaitPollPeriod(100);
        Screen->SetCursor(crDefault);
        DataModuleTest::TearDown();
    }
};
