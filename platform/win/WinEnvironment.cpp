/*
 * Answers questions about the program's surroundings from the Linux process: its environment
 * variables, its /proc entry and Qt's system locale. The folder functions build on one another:
 * the Windows folder falls back to the configuration folder, and both read their overrides through
 * GetEnvironmentVariable, so those paths arrive already converted to code-page text. No result is
 * kept between calls, so a changed variable takes effect at the next one.
 */
#include "platform/win/WinEnvironment.h"

#include "platform/rtl/FileUtils.h"

#include <QLocale>
#include <QtGlobal>

#include <chrono>
#include <thread>

#include <climits>
#include <cstdlib>
#include <unistd.h>

std::optional<String> GetEnvironmentVariable(const String& name)
{
    const char* value = std::getenv(name.c_str());
    // Only an unset variable gives nullopt; one set to nothing gives an empty string, which the
    // folder functions below test for separately.
    if (!value)
        return std::nullopt;
    return FileNameFromOs(value); // the system's UTF-8, as code-page text
}

String ExpandEnvironmentStrings(const String& text)
{
    String result;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '%') {
            result += text[i++];
            continue;
        }
        const size_t close = text.find('%', i + 1);
        if (close == String::npos) {
            result += text.substr(i);
            break;
        }
        const String name = text.substr(i + 1, close - i - 1);
        // An empty name is not looked up, so "%%" comes out unchanged.
        auto value = name.empty() ? std::nullopt : GetEnvironmentVariable(name);
        if (value) {
            // The value goes straight to the result and is not scanned again, so a variable that
            // names itself cannot loop.
            result += *value;
            i = close + 1;
        } else {
            // an unknown reference stays; its closing '%' may open the next one
            result += text.substr(i, close - i);
            // With X unset and A=1, "%X%A%" copies "%X", resumes at the second '%' and ends as
            // "%X1".
            i = close;
        }
    }
    return result;
}

String GetModuleFileName()
{
    char buffer[PATH_MAX + 1];
    // readlink writes no terminating zero, so the string below is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0)
        return String();
    return FileNameFromOs(std::string(buffer, static_cast<size_t>(n))); // the program's own name of it
}

String GetUserConfigDirectory()
{
    String base;
    if (auto xdg = GetEnvironmentVariable("XDG_CONFIG_HOME"); xdg && !xdg->empty())
        base = *xdg;
    else if (auto home = GetEnvironmentVariable("HOME"); home && !home->empty())
        base = PathJoin(*home, ".config");
    else
        base = GetTempDir();
    return IncludeTrailingPathDelimiter(PathJoin(base, "quelm"));
}

String GetWindowsDirectory()
{
    String folder;
    if (auto dir = GetEnvironmentVariable("QUELM_WINDIR"); dir && !dir->empty())
        folder = IncludeTrailingPathDelimiter(*dir);
    else
        folder = GetUserConfigDirectory();
    ForceDirectories(folder);
    return folder;
}

String ExecutableFileName(const String& windowsName)
{
    const String folder = ExtractFilePath(windowsName);
    String name = ExtractFileName(windowsName);
    if (EndsText(".exe", name))
        name.resize(name.size() - 4);
    // Compared after the extension is gone, so "rowsift32" and "rowsift32.exe" both become
    // "rowsift".
    if (SameText(name, "rowsift32"))
        name = "rowsift";
    return folder + name;
}

void Sleep(DWORD ms)
{
    if (ms)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void OutputDebugString(const String& text)
{
    // The text is passed as an argument, so a '%' in it is not read as a format.
    qInfo("%s", StringToUtf8(text).c_str());
}

String GetUserLocaleInfo(DWORD type)
{
    const QLocale user = QLocale::system();
    switch (type) {
    case LOCALE_SDECIMAL:
        return FromQString(user.decimalPoint());
    case LOCALE_STHOUSAND:
        return FromQString(user.groupSeparator());
    case LOCALE_SSHORTDATE:
        return FromQString(user.dateFormat(QLocale::ShortFormat));
    case LOCALE_SDATE:
        // the first mark between the day, month and year fields of the short date format
        for (const QChar c : user.dateFormat(QLocale::ShortFormat))
            if (c.isPunct())
                return FromQString(QString(c));
        // Reached when the format has no punctuation, as when spaces part its fields.
        return "/";
    default:
        return {};
    }
}
