// The journey driver's keyboard against X's own: a text typed by X's test tool under Xvfb, with
// the server's keyboard in each layout, and typed by the driver with that layout, reaches a window
// as the same key events (the key, the modifiers, the text, press and release, no repeat), Shift
// and AltGr included. Xvfb, its keyboard tables and the typing tool come from the Debian packages
// of scripts/install-deps.sh.
#include "platform/testing/journey/JourneyKeyboard.h"
#include "platform/testing/journey/JourneyRunner.h"
#include "platform/testing/quelm_test_locations.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const fs::path kSystemTables = "/usr/share/X11/xkb";

std::string ReadWhole(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A copy of X's keyboard tables (links to them) whose default layout is <layout>: Xvfb starts on
// it (the server keeps the keyboard it started with: a layout set later does not take).
fs::path TablesFor(const fs::path& folder, const std::string& layout)
{
    const fs::path root = folder / ("xkb-" + layout);
    fs::create_directories(root / "symbols");
    for (const auto& entry : fs::directory_iterator(kSystemTables))
        if (entry.path().filename() != "symbols")
            fs::create_symlink(entry.path(), root / entry.path().filename());
    for (const auto& entry : fs::directory_iterator(kSystemTables / "symbols"))
        if (entry.path().filename() != "us")
            fs::create_symlink(entry.path(), root / "symbols" / entry.path().filename());
    if (layout == "us")
        fs::create_symlink(kSystemTables / "symbols" / "us", root / "symbols" / "us");
    else
        std::ofstream(root / "symbols" / "us") << "default xkb_symbols \"basic\" { include \"" << layout << "(basic)\" };\n";
    return root;
}

bool WaitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// The events the recorder got when X's tool typed <text> with the server's keyboard in <layout>.
std::string TypedByX(const fs::path& folder, const std::string& layout, const std::string& text, std::string& error)
{
    QProcess server;
    server.setProgram(QStringLiteral("Xvfb"));
    server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("640x480x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                         QStringLiteral("-xkbdir"), QString::fromStdString(TablesFor(folder, layout).string())});
    server.start();
    QByteArray number;
    if (!server.waitForStarted(10000) ||
        !WaitFor([&] { server.waitForReadyRead(50); number += server.readAllStandardOutput(); return number.contains('\n'); }, 10000)) {
        error = "Xvfb did not start";
        return {};
    }
    const QString display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    const fs::path record = folder / ("x-" + layout + ".txt");
    env.insert(QStringLiteral("QUELM_KEY_RECORD"), QString::fromStdString(record.string()));
    env.remove(QStringLiteral("QT_QPA_GENERIC_PLUGINS"));
    QProcess recorder;
    recorder.setProcessEnvironment(env);
    recorder.start(QString::fromUtf8(KEY_RECORDER_PROGRAM), QStringList());
    const auto tool = [&](const QStringList& arguments) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("xdotool"), arguments);
        return p.waitForFinished(20000) && p.exitCode() == 0;
    };
    std::string result;
    if (!WaitFor([&] { return fs::exists(record); }, 15000))
        error = "the recorder's window was not active on Xvfb";
    else if (!tool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QString::fromStdString(text)}) ||
             !tool({QStringLiteral("key"), QStringLiteral("Escape")}))
        error = "xdotool failed";
    else if (!recorder.waitForFinished(15000))
        error = "the recorder did not end on Esc";
    else
        result = ReadWhole(record);
    recorder.kill();
    recorder.waitForFinished(5000);
    server.terminate();
    if (!server.waitForFinished(5000))
        server.kill();
    return result;
}

// The events the recorder got when the journey driver typed <text> with <layout>.
std::string TypedByDriver(const std::string& layout, const std::string& text, std::string& error)
{
    journey::Journey run{KEY_RECORDER_PROGRAM};
    const fs::path record = run.Out() / "driver.txt";
    run.SetEnv("QUELM_KEY_RECORD", record.string());
    const journey::JourneyResult result =
        run.Run("layout " + layout + "\nwindow ^key recorder$\nfile " + record.string() + "\ntype " + text + "\nkey Escape\n");
    if (result.exitStatus != 0 || result.driverFailed)
        error = result.Describe();
    return ReadWhole(record);
}

bool HaveTools()
{
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() && fs::exists(kSystemTables / "symbols" / "de");
}

} // namespace

// Dates, times and numbers as people type them, every printable ASCII character, and the letters
// and signs of each layout beyond ASCII (on AltGr too). (A character the layout lacks X's tool puts
// on a spare key for the moment of its press, which a window may read before the key is mapped:
// those are left out.)
TEST(JourneyKeyboard, TypesAsXTypesOnEachLayout)
{
    if (!HaveTools())
        GTEST_SKIP() << "needs Xvfb, xdotool and X's keyboard tables (scripts/install-deps.sh)";
    const std::pair<const char*, const char*> layouts[] = {
        {"us", ""},
        {"de", "äöüßÄÖÜ€µ§°²³"},
        {"fr", "éèàçù€µ§°²£¤"},
        {"ch", "äöüéèàç€§°£"},
    };
    const fs::path folder = fs::temp_directory_path() / ("journey-keyboard-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::unique_ptr<const fs::path, void (*)(const fs::path*)> removed(&folder, [](const fs::path* f) {
        std::error_code ec;
        fs::remove_all(*f, ec);
    });
    for (const auto& [layout, beyondAscii] : layouts) {
        SCOPED_TRACE(layout);
        std::string ascii;
        for (char c = ' '; c < 127; ++c)
            if (journey::LayoutHas(QString::fromLatin1(layout), char32_t(c)))
                ascii += c;
        const std::string text = "14/12/2030 09:08:07 1,5 -5 " + ascii + " " + beyondAscii;
        std::string error;
        const std::string x = TypedByX(folder, layout, text, error);
        ASSERT_EQ(error, "");
        const std::string driver = TypedByDriver(layout, text, error);
        ASSERT_EQ(error, "");
        ASSERT_FALSE(x.empty());
        // line by line, for a message that shows where they part
        std::istringstream a(x), b(driver);
        std::string la, lb;
        int line = 0;
        while (true) {
            const bool ha = bool(std::getline(a, la)), hb = bool(std::getline(b, lb));
            ++line;
            if (!ha && !hb)
                break;
            ASSERT_EQ(hb ? lb : "<none>", ha ? la : "<none>") << "event " << line;
        }
    }
}
