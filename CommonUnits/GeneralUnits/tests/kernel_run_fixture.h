#pragma once
// A data module on a copy of the demo database, its projects and runs open, with the stand-in
// kernel of the build linked where the program looks for it, and a short poll of the kernel.
#include "CommonUnits/GeneralUnits/tests/dm_fixture.h"

#include "CommonUnits/GeneralUnits/QuelmFileUtils.h"
#include "CommonUnits/GeneralUnits/Utils_Misc_Unit.h"

#include "platform/framework/Forms.h"
#include "platform/testing/quelm_test_support.h"

#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <unistd.h>

class KernelRunDataModuleTest : public DataModuleTest {
protected:
    quelmtest::ProgramFolderLock programs{quelmtest::ProgramFolderLock::Shared};
    void SetUp() override
    {
        DataModuleTest::SetUp();
        module->tblProjects->Open();
        module->tblRuns->Open();
        SetRunAndWaitPollPeriod(10);
        namespace fs = std::filesystem;
        const fs::path built = fs::path(FileNameToOs(GetExeDir()).SystemPath()) / ".." / ".." / "bin" / "Quelmmodel";
        ASSERT_TRUE(fs::exists(built)) << "no kernel built at " << built;
        if (!fs::exists(fs::symlink_status(FileNameToOs(GetKernelExeName()).SystemPath())))
            fs::create_symlink(fs::canonical(built), FileNameToOs(GetKernelExeName()).SystemPath());
    }
    void TearDown() override
    {
        SetRunAndWaitPollPeriod(100);
        Screen->SetCursor(crDefault);
        DataModuleTest::TearDown();
    }
};

// The pid of the kernel that this test program started, once that kernel catches SIGINT
// (before, the signal would end it as if nothing had been written), or with `catchingSigint`
// false once it runs at all (under the kernel's own name); 0 while there is none.
inline pid_t RunningKernel(bool catchingSigint = true)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const String name = entry.path().filename().string();
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0])))
            continue;
        std::ifstream status(entry.path() / "status");
        bool kernel = false;
        pid_t parent = 0;
        unsigned long long caught = 0;
        for (String line; std::getline(status, line);) {
            if (line.rfind("Name:", 0) == 0)
                kernel = line.find("Quelmmodel") != String::npos;
            else if (line.rfind("PPid:", 0) == 0)
                parent = static_cast<pid_t>(std::stol(line.substr(5)));
            else if (line.rfind("SigCgt:", 0) == 0)
                caught = std::stoull(line.substr(7), nullptr, 16);
        }
        if (kernel && parent == getpid() && (!catchingSigint || (caught & (1ull << (SIGINT - 1)))))
            return static_cast<pid_t>(std::stoi(name));
    }
    return 0;
}
