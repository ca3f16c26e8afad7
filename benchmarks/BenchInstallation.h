#pragma once
// What the window benchmarks run in: a fresh folder holding the project database (the demo one
// made anew, or a copy of the one named), the registry and windows folders, and an installation
// with its server check's test database, registered where quelmgui looks for them.
#include "CommonUnits/GeneralUnits/DemoDatabase.h"
#include "CommonUnits/GeneralUnits/TDBConnector_Unit.h"
#include "CommonUnits/GeneralUnits/TVersionInfo_Unit.h"
#include "CommonUnits/GeneralUnits/Utils_Registry_Unit.h"

#include "platform/rtl/CheckedNumbers.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/System.h"
#include "platform/win/WinVersion.h"

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

// The count the command line gives at argv[index] (1 to 10000), else the default; anything else
// ends the benchmark with a message.
inline int BenchCount(int argc, char** argv, int index, int fallback, const char* program)
{
    if (argc <= index)
        return fallback;
    int count = 0;
    if (ReadWholeNumber(argv[index], count, 1, 10000) != NumberRead::Ok) {
        std::fprintf(stderr, "%s: the count must be a whole number from 1 to 10000, not %s\n", program, argv[index]);
        std::exit(2);
    }
    return count;
}

class TBenchInstallation {
public:
    // demoDatabase: a database file to copy (its name as the system gives it), or null for a new
    // demo database.
    explicit TBenchInstallation(const char* demoDatabase)
    {
        setenv("QUELM_REGISTRY_DIR", FileNameToOs(PathJoin(folder, "registry")).SystemChars(), 1);
        setenv("QUELM_WINDIR", FileNameToOs(PathJoin(folder, "windows")).SystemChars(), 1);
        if (demoDatabase)
            CopyFileTo(FileNameFromOs(demoDatabase), database, false);
        else
            CreateProjectDatabase(database, true);
        WriteRegistryString(HKEY_CURRENT_USER, REG_DATABASE, database);
        const String install = PathJoin(folder, "install");
        ForceDirectories(PathJoin(install, "Bin"));
        CreateProjectDatabase(PathJoin(PathJoin(install, "Bin"), "ConnectionTest.vantor"), false);
        WriteRegistryString(HKEY_LOCAL_MACHINE, REG_INSTALL_DIR, install + "/");
        WriteRegistryString(HKEY_LOCAL_MACHINE, "plotwellDir", install + "/");
        TDBConnector::ReconnectWaitMs = 0;
        TVersionInfo::CreateSingleton();
    }

private:
    QTemporaryDir work_;

public:
    const String folder = FromQString(work_.path());
    const String database = PathJoin(folder, "Projects.vantor");

private:
    TVersionResource version_{2, 1, 2, 10};
};
