#include "CommonUnits/GeneralUnits/TDBConnector_Unit.h"

#include "CommonUnits/GeneralUnits/DemoDatabase.h"
#include "CommonUnits/GeneralUnits/TQuelmIniFile_Unit.h"
#include "CommonUnits/GeneralUnits/TVersionInfo_Unit.h"
#include "CommonUnits/GeneralUnits/TfrmDBUpdate_Unit.h"
#include "platform/framework/Dialogs.h"
#include "platform/framework/Forms.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/RegularFiles.h"
#include "platform/rtl/System.h"
#include "platform/win/WinCommDlg.h"
#include "platform/win/WinEnvironment.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <memory>

unsigned TDBConnector::ReconnectWaitMs = 2000;

namespace {

TOpenFileDialog& OpenDialog()
{
    static TOpenFileDialog dialog;
    return dialog;
}

// The program's open-file dialog: the file must exist; the read-only box is not offered.
bool ShowOpenDialog(TOpenFileRequest& request)
{
    // "description|mask;mask|..." becomes the dialog's "description\0mask;mask\0...\0\0", each
    // mask in lower and upper case (file names here are case-sensitive)
    std::string filter;
    const std::vector<String> parts = SplitString(request.Filter, '|');
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        String description = Trim(parts[i]);
        const size_t open = description.find('(');
        if (open != String::npos)
            description = Trim(description.substr(0, open));
        String masks;
        for (const String& mask : SplitString(parts[i + 1], ';'))
            masks += (masks.empty() ? "" : ";") + LowerCase(Trim(mask)) + ";" + UpperCase(Trim(mask));
        filter += description; // the dialog shows the masks after it
        filter += '\0';
        filter += masks;
        filter += '\0';
    }
    filter += '\0';
    char file[4096] = {};
    OPENFILENAMEA ofn;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = request.InitialDir.c_str();
    ofn.lpstrTitle = request.Title.c_str();
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    if (!GetOpenFileNameA(&ofn))
        return false;
    request.FileName = file;
    return true;
}

void Pause(unsigned ms)
{
    Sleep(ms);
}

// The database engine writes the file and, beside it, its journal: both must be writable.
bool DatabaseCannotBeWritten(const String& path)
{
    return FileIsReadOnly(path) || FileIsReadOnly(ExtractFileDir(ExpandFileName(path)));
}

// A database path that is no regular file (a link that leads nowhere or round in a loop, a FIFO,
// a folder, a device) is named with the reason and left as it is: opening it would wait for a
// writer, or make a new database where the link pointed.
bool ReportPathThatIsNoFile(const String& path)
{
    const String why = NotARegularFileReason(path);
    if (why.empty())
        return false;
    MessageDlg(Format("The file \"%s\" %s: it cannot be opened as a database and is left as it is. Please select an "
                      "alternative database file.",
                      {path, why}),
               mtError, {mbOK}, 0);
    return true;
}

void ReportUnwritableDatabase(const String& path)
{
    MessageDlg(Format("The file \"%s\" cannot be written (the file or its folder is read-only), please select an "
                      "alternative database file.",
                      {path}),
               mtError, {mbOK}, 0);
}

// What is wrong with a file that cannot be a whole database, read from its first bytes and its
// size alone ("is empty", "is truncated: ..."); empty when it may be one. A file whose journal
// lies beside it is not judged by its size: the journal may still have to put it back.
String DatabaseFileDamage(const String& path)
{
    const int64_t size = FileSize(path);
    if (size == 0)
        return "is empty";
    std::array<unsigned char, 100> header{};
    std::ifstream in(FileNameToOs(path).SystemPath(), std::ios::binary);
    if (!in)
        return String();
    in.read(reinterpret_cast<char*>(header.data()), header.size());
    const auto got = static_cast<size_t>(in.gcount());
    static const char kMagic[] = "SQLite format 3";
    const bool zeros = std::all_of(header.begin(), header.begin() + got, [](unsigned char c) { return c == 0; });
    if (zeros)
        return "holds only zero bytes where a database has its header (it is damaged)";
    if (got < header.size() || std::memcmp(header.data(), kMagic, sizeof kMagic) != 0) {
        if (got >= sizeof kMagic && std::memcmp(header.data(), kMagic, sizeof kMagic - 1) == 0)
            return "is truncated: it holds " + IntToStr(size) + " bytes, less than a database's header";
        return "is not a database";
    }
    if (FileExists(path + "-journal") || FileExists(path + "-wal"))
        return String();
    const auto be = [&](size_t at, size_t bytes) {
        uint64_t v = 0;
        for (size_t i = 0; i < bytes; ++i)
            v = (v << 8) | header[at + i];
        return v;
    };
    uint64_t pageSize = be(16, 2);
    if (pageSize == 1)
        pageSize = 65536;
    const uint64_t pages = be(28, 4);
    // the page count is valid only while its change counter matches the file's
    const bool countValid = pages != 0 && be(92, 4) == be(24, 4);
    if (pageSize >= 512 && countValid && static_cast<uint64_t>(size) < pageSize * pages)
        return "is truncated: it holds " + IntToStr(size) + " of the " + IntToStr(static_cast<int64_t>(pageSize * pages)) +
               " bytes its header declares";
    return String();
}

// The engine's words for a file it cannot read, in the user's words.
String DamageInWords(const String& engineText)
{
    const String text = LowerCase(engineText);
    if (text.find("not a database") != String::npos)
        return "is not a database, or it is damaged";
    if (text.find("malformed") != String::npos || text.find("corrupt") != String::npos)
        return "is damaged";
    if (text.find("disk i/o error") != String::npos)
        return "cannot be read (an input/output error of the disk)";
    return "cannot be read (" + engineText + ")";
}

void ReportDamagedDatabase(const String& path, const String& what)
{
    MessageDlg(Format("The file \"%s\" %s: it cannot be opened as a project database and is left as it is.",
                      {path, what}),
               mtError, {mbOK}, 0);
}

// The last message of an engine error (the file's own words), or its whole text.
String EngineDetail(const std::exception& e)
{
    if (const auto* engine = dynamic_cast<const EDBEngineError*>(&e); engine && engine->ErrorCount() > 0) {
        String detail = engine->Errors(engine->ErrorCount() - 1).Message;
        const size_t colon = detail.rfind(": ");
        return colon == String::npos ? detail : detail.substr(colon + 2);
    }
    return e.what();
}

} // namespace

std::vector<TExpectedTable> ProjectDatabaseTables()
{
    // the tables and columns of the shipped schema: "CREATE TABLE NAME (", one column a line
    // ("  NAME TYPE ..."), rules ("  CONSTRAINT ..."), ");"
    static const std::vector<TExpectedTable> tables = [] {
        std::vector<TExpectedTable> out;
        TStringList lines;
        lines.SetText(ProjectDatabaseSql("schema.sql"));
        bool inTable = false;
        for (int i = 0; i < lines.Count(); ++i) {
            const String line = Trim(lines[i]);
            if (StartsText("CREATE TABLE ", line)) {
                String name = Trim(line.substr(13));
                const size_t open = name.find('(');
                if (open != String::npos)
                    name = Trim(name.substr(0, open));
                out.push_back({UpperCase(name), {}});
                inTable = true;
            } else if (inTable && StartsText(")", line)) {
                inTable = false;
            } else if (inTable && !line.empty() && !StartsText("CONSTRAINT", line) && !StartsText("--", line) &&
                       line != "(") {
                const size_t space = line.find_first_of(" \t");
                out.back().columns.push_back(UpperCase(line.substr(0, space)));
            }
        }
        return out;
    }();
    return tables;
}

std::vector<String> MissingProjectColumns(TDatabase& database)
{
    std::vector<String> missing;
    for (const TExpectedTable& table : ProjectDatabaseTables()) {
        const TTableInfo* info = database.TableInfo(table.name);
        if (!info) {
            missing.push_back("table " + table.name);
            continue;
        }
        for (const String& column : table.columns)
            if (!info->Column(column))
                missing.push_back("column " + column + " of table " + table.name);
    }
    return missing;
}

void SetOpenFileDialog(TOpenFileDialog dialog)
{
    OpenDialog() = std::move(dialog);
}

bool ExecuteOpenFileDialog(TOpenFileRequest& request)
{
    return OpenDialog() ? OpenDialog()(request) : ShowOpenDialog(request);
}

TDBConnector::TDBConnector(const String& path) : path_(path) {}

void TDBConnector::ConfigureConnection(TDatabase& database, const String& aliasName, const String& path)
{
    database.DriverName = "VANTOR";
    database.LoginPrompt = false;
    database.SetDatabaseName(aliasName);
    database.Params.Clear();
    const char* const lines[] = {
        "OPEN MODE=READ/WRITE",   "SCHEMA CACHE SIZE=8", "LANGDRIVER=DBWINUS0",   "SQLQRYMODE=SERVER",
        "SQLPASSTHRU MODE=SHARED AUTOCOMMIT", "SCHEMA CACHE TIME=-1", "MAX ROWS=-1", "BATCH COUNT=200",
        "ENABLE SCHEMA CACHE=FALSE", "SCHEMA CACHE DIR=", "ENABLE BCD=FALSE", "BLOBS TO CACHE=64", "BLOB SIZE=32",
        "WAIT ON LOCKS=FALSE",    "COMMIT RETAIN=FALSE", "ROLE NAME=",
    };
    database.Params.Add("SERVER NAME=" + path);
    database.Params.Add("USER NAME=" + TQuelmIniFile::UserName());
    for (const char* line : lines)
        database.Params.Add(line);
    database.Params.Add("PASSWORD=" + TQuelmIniFile::Password());
}

void TDBConnector::ConfigureDatabase(TDatabase& database, const String& aliasName) const
{
    ConfigureConnection(database, aliasName, path_);
}

bool TDBConnector::Connect(bool selectFile, bool force, TDatabase* database)
{
    if (Screen)
        Screen->SetCursor(crHourGlass);
    Assert(database != nullptr, "", "CommonUnits\\GeneralUnits\\TDBConnector_Unit", 51);
    if (!force && database->Connected()) {
        MessageDlg("TDBConnector.Connect: nothing to do !", mtWarning, {mbOK}, 0);
        return false;
    }
    if (selectFile && !SelectDatabaseFile(force))
        return false;
    if (!selectFile && ReportPathThatIsNoFile(path_))
        return false;
    if (!TestAndUpgradeDatabase())
        return false;
    if (database->Connected()) {
        database->Close();
        Pause(ReconnectWaitMs);
    }
    ConfigureDatabase(*database, "theDatabase");
    try {
        database->Open();
    } catch (const EDatabaseError& e) {
        // The file passed its test a moment ago; report what went wrong instead of leaving
        // the caller with an engine error at start-up.
        MessageDlg(e.Message(), mtError, {mbOK}, 0);
        return false;
    }
    return database->Connected();
}

bool TDBConnector::SelectDatabaseFile(bool force)
{
    bool mustChoose = force || path_.empty();
    if (!mustChoose && ReportPathThatIsNoFile(path_)) {
        mustChoose = true;
    } else if (!mustChoose && !FileExists(path_)) {
        MessageDlg(Format("The file \"%s\" does not exist, please select an alternative database file.", {path_}),
                   mtError, {mbOK}, 0);
        mustChoose = true;
    } else if (!mustChoose && DatabaseCannotBeWritten(path_)) {
        ReportUnwritableDatabase(path_);
        mustChoose = true;
    }
    if (!mustChoose)
        return true;
    TOpenFileRequest request;
    request.Title = "Open " + GetProductName() + " database";
    if (!path_.empty())
        request.InitialDir = ExtractFileDir(path_);
    request.Filter = "Vantor databases (*.vantor) |*.VANTOR|All files (*.*)|*.*";
    // a read-only file is not accepted: the dialog opens again until the user chooses another
    // file or cancels
    while (true) {
        if (!ExecuteOpenFileDialog(request))
            return false;
        if (ReportPathThatIsNoFile(request.FileName)) {
            request.InitialDir = ExtractFileDir(request.FileName);
            continue;
        }
        if (!FileExists(request.FileName) || !DatabaseCannotBeWritten(request.FileName))
            break;
        ReportUnwritableDatabase(request.FileName);
        request.InitialDir = ExtractFileDir(request.FileName);
    }
    if (request.FileName == path_) {
        MessageDlg("Old and new database file are identical, cancelling opening.", mtWarning, {mbOK}, 0);
        return false;
    }
    path_ = request.FileName;
    return true;
}

bool TDBConnector::TestAndUpgradeDatabase()
{
    if (const String damage = DatabaseFileDamage(path_); !damage.empty()) {
        ReportDamagedDatabase(path_, damage);
        return false;
    }
    bool result = false;
    try {
        TDatabase test;
        ConfigureDatabase(test, "TestConnection");
        try {
            test.Open();
        } catch (const EDBEngineError& e) {
            ReportDamagedDatabase(path_, DamageInWords(EngineDetail(e)));
            return false;
        }
        if (!test.TableInfo("DBINFO")) {
            ReportDamagedDatabase(path_, "is a database, but no project database: it has no table DBINFO, where a "
                                         "project database keeps its version");
            return false;
        }
        std::unique_ptr<TfrmDBUpdate> form(New<TfrmDBUpdate>(nullptr));
        form->SetDatabase(&test);
        const int version = form->GetDatabaseVersion();
        if (version == -99)
            return false; // said so
        if (version > TfrmDBUpdate::TargetVersion) {
            MessageDlg(Format("The database \"%s\" is of version %d, newer than this version of %s knows (%d): it needs "
                              "a newer version of %s. It is left as it is.",
                              {path_, version, GetProductName(), int(TfrmDBUpdate::TargetVersion), GetProductName()}),
                       mtError, {mbOK}, 0);
            return false;
        }
        if (!form->NeedsUpgrade(false)) {
            result = true;
        } else if (MessageDlg(Format("The database \"%s\" needs updating.\rPerforming this update could invalidate "
                                     "all output !\r\rDo you want to continue updating this database ?",
                                     {path_}),
                              mtConfirmation, {mbOK, mbCancel}, 0) == mrOk) {
            if (Application)
                Application->ProcessMessages();
            form->UpgradeDatabase();
            result = test.Connected();
        }
        if (result) {
            // every column the program reads and writes must be there: a missing one would show
            // as an empty field that takes no keys and fail the next calculation
            const std::vector<String> missing = MissingProjectColumns(test);
            if (!missing.empty()) {
                String list;
                for (size_t i = 0; i < missing.size() && i < 10; ++i)
                    list += "\r  " + missing[i];
                if (missing.size() > 10)
                    list += "\r  ... (" + IntToStr(static_cast<int64_t>(missing.size() - 10)) + " more)";
                MessageDlg(Format("The database \"%s\" lacks what this version of %s uses:%s\r\rIt cannot be opened "
                                  "and is left as it is.",
                                  {path_, GetProductName(), list}),
                           mtError, {mbOK}, 0);
                result = false;
            }
        }
        if (result) {
            // A database made by an earlier version lacks the runs' indexes: they are built once
            // here. They only make reading faster, so a database that cannot take them (a file
            // that cannot be written, a full disk) opens without them.
            try {
                AddRunIndexes(test);
            } catch (const std::exception&) {
            }
        }
        form.reset();
        test.Close();
    } catch (const EDBEngineError& e) {
        ReportDamagedDatabase(path_, DamageInWords(EngineDetail(e)));
        result = false;
    } catch (const std::exception& e) {
        MessageDlg(e.what(), mtError, {mbOK}, 0);
        result = false;
    }
    return result;
}
