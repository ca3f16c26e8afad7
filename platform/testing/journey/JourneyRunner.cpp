/*
 * Runs one program in a throwaway home, has a script played on its windows, and gathers what it
 * left behind. The constructor makes the folder tree. Run writes the script there, points the
 * program at it through environment variables, waits, ends the whole process group and fills a
 * JourneyResult from the exit state, the two output streams and the files in Out(). The result's
 * own methods then read only that joined log and those fields. The database and file helpers below
 * stand apart from Journey and keep no state between calls.
 */
#include "platform/testing/journey/JourneyRunner.h"
#include "platform/testing/quelm_test_locations.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace journey {

namespace {

// Run compares the exit status with this to tell a failed script step from the program's other
// endings.
constexpr int kDriverFailureStatus = 86;

// A file that cannot be opened reads as an empty string, not as an error.
std::string ReadWhole(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

std::vector<std::string> JourneyResult::WindowsShown(const std::string& program) const
{
    // the drivers' logs are joined as "== <program>-<pid>.log ==" sections of "shown: <title>" lines
    std::vector<std::string> titles;
    std::istringstream in(log);
    std::string line;
    bool inProgram = false;
    while (std::getline(in, line)) {
        if (line.rfind("== ", 0) == 0) {
            // The dash ends the name: for "quelm", the header "== quelm-412.log ==" opens a
            // section but "== quelmgui-412.log ==" closes it.
            inProgram = line.rfind("== " + program + "-", 0) == 0;
            continue;
        }
        if (inProgram && line.rfind("shown: ", 0) == 0)
            titles.push_back(line.substr(7));
    }
    return titles;
}

// The match is case-sensitive and anywhere in the title. An empty titlePart matches as soon as the
// program showed one window.
bool JourneyResult::ShowedWindow(const std::string& program, const std::string& titlePart) const
{
    const auto titles = WindowsShown(program);
    return std::any_of(titles.begin(), titles.end(),
                       [&](const std::string& t) { return t.find(titlePart) != std::string::npos; });
}

// The failure text and standard output are left out when empty; the headings for logs and standard
// error are printed regardless.
std::string JourneyResult::Describe() const
{
    std::ostringstream out;
    out << "exit status " << exitStatus << (timedOut ? " (killed at the deadline)" : "")
        << (driverFailed ? " (a journey step failed)" : "") << "\n";
    if (!failure.empty())
        out << failure << "\n";
    out << "--- driver logs\n" << log << "--- standard error\n" << standardError;
    if (!standardOutput.empty())
        out << "--- standard output\n" << standardOutput;
    return out.str();
}

Journey::Journey(fs::path program) : program_(std::move(program))
{
    // mkdtemp replaces the X's in place, so the string holds the real folder name afterwards.
    std::string pattern = (fs::temp_directory_path() / "quelmjourney-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    root_ = pattern;
    for (const char* sub : {"home", "home/.config", "home/.local/share", "home/.cache", "runtime", "tmp", "out"})
        fs::create_directories(root_ / sub);
    ::chmod((root_ / "runtime").c_str(), 0700);
    ::chmod((root_ / "tmp").c_str(), 0700);
}

Journey::~Journey()
{
    // QUELM_JOURNEY_KEEP=1 keeps the home, the logs and the pictures for a look afterwards
    if (qEnvironmentVariableIsSet("QUELM_JOURNEY_KEEP")) {
        std::fprintf(stderr, "journey folder kept: %s\n", root_.c_str());
        return;
    }
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(root_, ec);
}

// The home belongs to the object, not to the call: a second Run starts with the files the first
// one left there.
JourneyResult Journey::Run(const std::string& script, const std::vector<std::string>& arguments, int timeoutMs)
{
    JourneyResult result;
    const fs::path scriptFile = root_ / "journey.txt";
    {
        // The inner block closes the stream, so the script is wholly on disk before the program
        // starts.
        std::ofstream out(scriptFile, std::ios::binary);
        out << script;
        if (!script.empty() && script.back() != '\n')
            out << '\n';
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const auto set = [&env](const char* name, const fs::path& value) {
        env.insert(QString::fromLatin1(name), QString::fromStdString(value.string()));
    };
    set("HOME", Home());
    set("XDG_CONFIG_HOME", Home() / ".config");
    set("XDG_DATA_HOME", Home() / ".local/share");
    set("XDG_CACHE_HOME", Home() / ".cache");
    set("XDG_RUNTIME_DIR", root_ / "runtime");
    set("TMPDIR", Temp());
    // Inherited values of these would otherwise reach the program from the environment of whoever
    // runs the tests.
    env.remove(QStringLiteral("TMP"));
    env.remove(QStringLiteral("TEMP"));
    env.remove(QStringLiteral("QUELM_DATA_DIR"));
    env.remove(QStringLiteral("QUELM_REGISTRY_DIR"));
    env.remove(QStringLiteral("QUELM_WINDIR"));
    // a person's screen of 1280x1024 (the offscreen platform's own is 800x600, smaller than
    // several windows, which then fit themselves to it and scroll)
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") +
                   QString::fromStdString(quelmtest::PlainPath(QUELM_JOURNEY_SCREEN)));
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), QString::fromUtf8(QUELM_JOURNEY_PLUGIN_DIR));
    // Qt loads this plugin when a GUI application starts. Programs started by the program inherit
    // the variable, and so load it too unless their environment is changed.
    env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("quelmjourney"));
    set("QUELM_JOURNEY_SCRIPT", scriptFile);
    set("QUELM_JOURNEY_OUT", Out());
    env.insert(QStringLiteral("QUELM_JOURNEY_PROGRAM"), QString::fromStdString(program_.filename().string()));
    // Goes last so that a value given to SetEnv wins over the ones set above.
    for (const auto& [name, value] : env_)
        env.insert(QString::fromStdString(name), QString::fromStdString(value));

    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(QString::fromStdString(Home().string()));
    process.setProgram(QString::fromStdString(program_.string()));
    QStringList args;
    for (const auto& a : arguments)
        args << QString::fromStdString(a);
    process.setArguments(args);
    // the program and what it starts form a process group of their own, ended together
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start();
    // When the start fails, exitStatus stays at -1 and the reason is in standardError.
    if (!process.waitForStarted(10000)) {
        result.standardError = "cannot start " + program_.string() + ": " + process.errorString().toStdString();
        return result;
    }
    // Must be read while the process runs: QProcess gives 0 after the end, and a kill on group 0
    // would hit the test's own group. The minus sign in the kill calls addresses the group instead
    // of one process.
    const qint64 group = process.processId();
    if (!process.waitForFinished(timeoutMs)) {
        result.timedOut = true;
        ::kill(-pid_t(group), SIGKILL);
        // Collects the killed process, so that its state and remaining output can be read below.
        process.waitForFinished(5000);
    }
    // programs started by the program and still running (a viewer, plotwell) end with it
    ::kill(-pid_t(group), SIGKILL);

    // The deadline is checked first, so a timed-out run gives 128 + 9 = 137 however the wait after
    // the kill went. A segmentation fault, signal 11, gives 139.
    if (result.timedOut)
        result.exitStatus = 128 + SIGKILL;
    else if (process.exitStatus() == QProcess::CrashExit)
        result.exitStatus = 128 + process.exitCode(); // on a crash, the number of the signal
    else
        result.exitStatus = process.exitCode();
    result.driverFailed = result.exitStatus == kDriverFailureStatus;
    result.standardError = process.readAllStandardError().toStdString();
    result.standardOutput = process.readAllStandardOutput().toStdString();

    std::vector<fs::path> logs;
    for (const auto& entry : fs::directory_iterator(Out())) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".log")
            logs.push_back(entry.path());
        else if (name.rfind("failure-", 0) == 0 && entry.path().extension() == ".txt")
            result.failure += ReadWhole(entry.path());
    }
    // A directory is listed in no promised order; sorting makes the joined log the same for the
    // same files.
    std::sort(logs.begin(), logs.end());
    // WindowsShown finds a program's section by this header, so the two must change together.
    for (const auto& file : logs)
        result.log += "== " + file.filename().string() + " ==\n" + ReadWhole(file);
    return result;
}

std::vector<std::vector<std::string>> QueryDatabase(const fs::path& file, const std::string& sql)
{
    if (!fs::exists(file))
        throw std::runtime_error("no database " + file.string());
    // Qt keeps connections in a table by name, so a fresh name keeps this one from replacing
    // another that is open.
    const QString connection = QStringLiteral("journey-") + QUuid::createUuid().toString();
    std::vector<std::vector<std::string>> rows;
    // Errors are carried out of the block and thrown only after the connection is removed, so a
    // failure leaves none registered.
    std::string error;
    {
        // The block ends the life of the database and query objects before removeDatabase, which
        // needs them gone.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(QString::fromStdString(file.string()));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            error = "cannot open " + file.string() + ": " + db.lastError().text().toStdString();
        } else {
            QSqlQuery query(db);
            if (!query.exec(QString::fromStdString(sql))) {
                error = sql + ": " + query.lastError().text().toStdString();
            } else {
                while (query.next()) {
                    std::vector<std::string> row;
                    // NULL and an empty text look alike here: the row (7, NULL, 'a') becomes "7",
                    // "", "a".
                    for (int i = 0; i < query.record().count(); ++i)
                        row.push_back(query.value(i).isNull() ? std::string() : query.value(i).toString().toStdString());
                    rows.push_back(std::move(row));
                }
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (!error.empty())
        throw std::runtime_error(error);
    return rows;
}

void ChangeDatabase(const fs::path& file, const std::string& sql, const std::vector<std::string>& texts)
{
    // SQLite creates a missing file when it opens one for writing, so without this check a wrong
    // path would yield a new, empty database.
    if (!fs::exists(file))
        throw std::runtime_error("no database " + file.string());
    const QString connection = QStringLiteral("journey-") + QUuid::createUuid().toString();
    std::string error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(QString::fromStdString(file.string()));
        if (!db.open()) {
            error = "cannot open " + file.string() + ": " + db.lastError().text().toStdString();
        } else {
            QSqlQuery query(db);
            query.prepare(QString::fromStdString(sql));
            for (const std::string& text : texts)
                query.addBindValue(QString::fromStdString(text));
            if (!query.exec())
                error = sql + ": " + query.lastError().text().toStdString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (!error.empty())
        throw std::runtime_error(error);
}

// Existence is tested before the clock, so a file already there gives true even with a timeout of
// 0. Only the name is awaited: its writer may still be filling the file.
bool WaitForFile(const fs::path& file, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!fs::exists(file)) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

} // namespace journey
