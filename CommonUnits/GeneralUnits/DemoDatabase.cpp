#include "CommonUnits/GeneralUnits/DemoDatabase.h"
#include "platform/rtl/RegularFiles.h"

#include "CommonUnits/GeneralUnits/Utils_Registry_Unit.h"
#include "platform/db/DBTables.h"
#include "platform/framework/Dialogs.h"
#include "platform/rtl/FileUtils.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

String ProjectDatabaseSql(const String& name)
{
    const std::optional<std::string> bytes = ReadEmbeddedFile("quelm/database/" + name);
    if (!bytes)
        throw EInOutError("The database script " + name + " is not part of this program.");
    return Utf8ToString(*bytes);
}

void CreateProjectDatabase(const String& path, bool withDemoData)
{
    if (FileExists(path))
        throw EInOutError("The file " + path + " already exists.");
    if (const String why = NotARegularFileReason(path); !why.empty())
        throw EInOutError("The file " + path + " " + why + ": no database is made there.");
    const String folder = ExtractFileDir(path);
    if (!folder.empty() && !DirectoryExists(folder) && !ForceDirectories(folder))
        throw EInOutError("Cannot create the folder " + folder + ": " + std::strerror(errno) + ".");
    // Built under a temporary name and renamed at the end, so that a failure leaves no
    // half-made database behind. The engine's journal of the unfinished file goes with it: one
    // left beside it would be played into the next file of that name.
    const String part = path + ".part";
    auto removeUnfinished = [&part]() -> String {
        String stays;
        for (const String& file : {part, part + "-journal", part + "-wal", part + "-shm"})
            if (FileExists(file) && !DeleteFile(file))
                stays += " The unfinished file " + file + " could not be removed (" + std::strerror(errno) + ").";
        return stays;
    };
    auto fail = [&](const String& why) {
        const String stays = removeUnfinished();
        throw EInOutError("Cannot create the database " + path + ": " + why + stays);
    };
    try {
        if (const String stays = removeUnfinished(); !stays.empty())
            throw EInOutError("an unfinished file of an earlier attempt stays." + stays);
        WriteStringToFile(part, String());
        TDatabase db;
        db.Params.Add("SERVER NAME=" + part);
        db.Open();
        String script = ProjectDatabaseSql("schema.sql") + "\n" + ProjectDatabaseSql("constraints.sql") + "\n";
        if (withDemoData)
            script += ProjectDatabaseSql("demo.sql");
        else
            script += "INSERT INTO DBINFO (DBVERSION, DBDATE, ACCESSED) VALUES (89, CURRENT_TIMESTAMP, 'Yes');\n";
        ExecuteSqlScript(db, script);
        AddRunIndexes(db);
        db.Close();
    } catch (const Exception& e) {
        fail(e.Message());
    }
    if (!RenameFile(part, path))
        fail(String("the finished file could not take its name (") + std::strerror(errno) + ").");
}

const char* const kRunSelectedCondition = "UPPER(SELECTEDFOREXECUTION) = 'YES'";
const char* const kRunClaimsResultsCondition =
    "UPPER(RESULTSSUMMARY) = 'AVAILABLE' OR UPPER(RESULTSDETAILED) = 'AVAILABLE' OR UPPER(RESULTSREPORT) = 'YES'";

void AddRunIndexes(TDatabase& database)
{
    const struct {
        const char* name;
        String condition;
    } indexes[] = {{"RUNS_OF_PROJECT", ""},
                   {"RUNS_SELECTED", kRunSelectedCondition},
                   {"RUNS_CLAIMING_RESULTS", kRunClaimsResultsCondition}};
    for (const auto& index : indexes) {
        // an index entry holds the row id after the project: a project's runs in the runs list's order
        database.ExecSql(String("CREATE INDEX IF NOT EXISTS ") + index.name + " ON RUNS (PROJECTID)" +
                         (index.condition.empty() ? String() : " WHERE " + index.condition));
    }
}

String DefaultDemoDatabasePath()
{
    // the environment's folders are the system's UTF-8: code-page text from here on
    String folder;
    if (const char* dir = std::getenv("QUELM_DATA_DIR"); dir && *dir)
        folder = FileNameFromOs(dir);
    else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        folder = PathJoin(FileNameFromOs(xdg), "quelm");
    else if (const char* home = std::getenv("HOME"); home && *home)
        folder = PathJoin(PathJoin(PathJoin(FileNameFromOs(home), ".local"), "share"), "quelm");
    else
        folder = PathJoin(GetTempDir(), "quelm");
    return PathJoin(folder, "Projects.vantor");
}

namespace {

bool SameFile(const String& a, const String& b)
{
    return !Trim(a).empty() && !Trim(b).empty() && ExpandFileName(a) == ExpandFileName(b);
}

// The machine-wide "theDatabase": the demo database that comes with the programs. It is a
// template that installs and builds replace; nobody works in it.
String DemoTemplatePath()
{
    if (!RegistryValueExists(HKEY_LOCAL_MACHINE, REG_DATABASE))
        return String();
    return ReadRegistryString(HKEY_LOCAL_MACHINE, REG_DATABASE);
}

// The user's own copy of the template (or, without a template, a new demo database), made
// under a temporary name so that it appears whole or not at all.
void MakeUsersDemoDatabase(const String& path, const String& templatePath)
{
    if (templatePath.empty() || !FileExists(templatePath)) {
        CreateProjectDatabase(path, true);
        return;
    }
    const String folder = ExtractFileDir(path);
    if (!folder.empty() && !DirectoryExists(folder) && !ForceDirectories(folder))
        throw EInOutError("Cannot create the folder " + folder + ": " + std::strerror(errno) + ".");
    // the copy takes its name only when whole
    String why;
    if (!CopyFileTo(templatePath, path, false, &why))
        throw EInOutError("Cannot create the file " + path + ": " + why + ".");
}

} // namespace

String ProvideDemoDatabase()
{
    const String templatePath = DemoTemplatePath();
    if (RegistryValueExists(HKEY_CURRENT_USER, REG_DATABASE)) {
        // A registered file that has gone missing is the connection's business: it says so
        // and lets the user choose (the demo database is not slipped in silently). Only the
        // template itself is never used as the user's database.
        const String current = ReadRegistryString(HKEY_CURRENT_USER, REG_DATABASE);
        if (!Trim(current).empty() && !SameFile(current, templatePath))
            return current;
    }
    const String path = DefaultDemoDatabasePath();
    // Made only where nothing stands: a link, a FIFO or a folder there is the user's, and the
    // connection names it.
    if (!FileExists(path) && NotARegularFileReason(path).empty()) {
        try {
            MakeUsersDemoDatabase(path, templatePath);
        } catch (const EInOutError& e) {
            // a full or read-only disk: the person chooses a database (the connection asks)
            MessageDlg(e.Message(), mtError, {mbOK}, 0);
            return path;
        }
    }
    WriteRegistryString(HKEY_CURRENT_USER, REG_DATABASE, path);
    return path;
}
