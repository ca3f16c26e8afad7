#include "CommonUnits/GeneralUnits/QuelmFileUtils.h"

#include "CommonUnits/GeneralUnits/Utils_Registry_Unit.h"
#include "platform/win/WinEnvironment.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sys/statvfs.h>

namespace {

TDatabaseFileNameSource& DatabaseFileNameSource()
{
    static TDatabaseFileNameSource source;
    return source;
}

String DatabaseFileName()
{
    const auto& source = DatabaseFileNameSource();
    const String path = source ? source() : String();
    Assert(!path.empty(), "No database file is open", "CommonUnits\\GeneralUnits\\QuelmFileUtils", __LINE__);
    return path;
}

String RunFileName(int runId, const char* extension)
{
    return IntToStr(runId) + extension;
}

String RunFilePath(int runId, const char* extension)
{
    return JoinPath(GetWorkDir(), RunFileName(runId, extension));
}

} // namespace

void SetDatabaseFileNameSource(TDatabaseFileNameSource source)
{
    DatabaseFileNameSource() = std::move(source);
}

String GetInstallDir()
{
    return IncludeTrailingPathDelimiter(ReadRegistryString(HKEY_LOCAL_MACHINE, REG_INSTALL_DIR));
}

String GetUpdatesDir()
{
    return GetInstallDir() + "Updates" + PathDelim;
}

String GetPlotwellDir()
{
    return IncludeTrailingPathDelimiter(ReadRegistryString(HKEY_LOCAL_MACHINE, REG_PLOTWELL_DIR));
}

String GetExeDir()
{
    return ExtractFileDir(GetModuleFileName());
}

String GetKernelExeName()
{
    return JoinPath(GetExeDir(), ExecutableFileName("Quelmmodel.exe"));
}

String GetRowsiftExeName()
{
    return JoinPath(GetExeDir(), ExecutableFileName("rowsift32.exe"));
}

String GetWorkDir()
{
    // ChangeFileExt leaves a '.' in a folder name alone
    const String folder = ExcludeTrailingPathDelimiter(ChangeFileExt(DatabaseFileName(), ""));
    if (!DirectoryExists(folder))
        CreateDir(folder);
    return folder;
}

String GetDatabaseName()
{
    String name = ExtractFileName(DatabaseFileName());
    RemoveExtension(name);
    return name;
}

String InputFileName(int runId) { return RunFileName(runId, ".qmi"); }
String InputFilePath(int runId) { return RunFilePath(runId, ".qmi"); }
String OutputFileName(int runId) { return RunFileName(runId, ".out"); }
String OutputFilePath(int runId) { return RunFilePath(runId, ".out"); }
String SummaryFileName(int runId) { return RunFileName(runId, ".sum"); }
String SummaryFilePath(int runId) { return RunFilePath(runId, ".sum"); }
String LogFilePath(int runId) { return RunFilePath(runId, ".log"); }
String LogFilePathUpperExt(int runId) { return LogFilePath(runId); }
String ErrorFilePath(int runId) { return RunFilePath(runId, ".err"); }
bool OutputFileExists(int runId) { return FileExists(OutputFilePath(runId)); }
bool SummaryFileExists(int runId) { return FileExists(SummaryFilePath(runId)); }
bool ErrorFileExists(int runId) { return FileExists(ErrorFilePath(runId)); }
bool LogFileExists(int runId) { return FileExists(LogFilePathUpperExt(runId)); }

namespace {

// Removes a file; on failure adds "<name> (<why>)" to `left`. A file gone already is no failure.
void RemoveTold(const String& path, std::vector<String>& left)
{
    if (DeleteFile(path))
        return;
    const int error = errno;
    if (FileExists(path))
        left.push_back(ExtractFileName(path) + " (" + std::strerror(error) + ")");
}

} // namespace

std::vector<String> DeleteRunOutputFiles(int runId, bool errorFileToo)
{
    std::vector<String> left;
    for (const String& path : {OutputFilePath(runId), SummaryFilePath(runId), LogFilePath(runId)})
        RemoveTold(path, left);
    if (errorFileToo)
        RemoveTold(ErrorFilePath(runId), left);
    return left;
}

std::vector<String> DeleteStoppedRunOutput(int runId)
{
    std::vector<String> left;
    for (const String& path : {OutputFilePath(runId), SummaryFilePath(runId)})
        RemoveTold(path, left);
    return left;
}

std::vector<String> DeleteAllRunFiles(int runId)
{
    std::vector<String> left;
    DeleteFilesByMask(GetWorkDir(), IntToStr(runId) + ".*", &left);
    return left;
}

namespace {

// The plain, not hidden files of a folder whose name `wanted` accepts, as paths; a folder that
// cannot be read is told in `left`.
std::vector<String> FilesOfFolder(const String& folder, const std::function<bool(const String&)>& wanted,
                                  std::vector<String>* left)
{
    namespace fs = std::filesystem;
    std::vector<String> matched;
    std::error_code ec;
    const fs::path os(folder.empty() ? "." : FileNameToOs(folder));
    if (!fs::exists(os, ec))
        return matched;
    fs::directory_iterator it(os, ec);
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code ec2;
        if (!it->is_regular_file(ec2))
            continue;
        const String name = FileNameFromOs(it->path().filename().string());
        if (name.empty() || name[0] == '.') // hidden
            continue;
        if (wanted(name))
            matched.push_back(FileNameFromOs(it->path().string()));
    }
    if (ec && left)
        left->push_back("the folder \"" + folder + "\" could not be read (" + ec.message() + ")");
    return matched;
}

} // namespace

std::vector<String> DeleteRunsFiles(const std::vector<int>& runIds,
                                    const std::function<bool(size_t done, size_t total)>& progress)
{
    std::vector<int> ids(runIds);
    std::sort(ids.begin(), ids.end());
    std::vector<String> left;
    // "<id>.<anything>": the digits before the first dot name the run
    const std::vector<String> matched = FilesOfFolder(
        GetWorkDir(),
        [&ids](const String& name) {
            const size_t dot = name.find('.');
            if (dot == 0 || dot == String::npos || dot > 10)
                return false;
            long long id = 0;
            for (size_t i = 0; i < dot; ++i) {
                if (name[i] < '0' || name[i] > '9')
                    return false;
                id = id * 10 + (name[i] - '0');
            }
            if (name[0] == '0' || id > std::numeric_limits<int>::max())
                return false;
            return std::binary_search(ids.begin(), ids.end(), static_cast<int>(id));
        },
        &left);
    for (size_t i = 0; i < matched.size(); ++i) {
        if (progress && i % 256 == 0 && !progress(i, matched.size()))
            return left;
        RemoveTold(matched[i], left);
    }
    if (progress)
        progress(matched.size(), matched.size());
    return left;
}

int DeleteFilesByMask(const String& folder, const String& mask, std::vector<String>* left)
{
    const std::vector<String> matched =
        FilesOfFolder(folder, [&mask](const String& name) { return MatchesMask(name, mask, true); }, left);
    std::vector<String> kept;
    for (const String& path : matched)
        RemoveTold(path, kept);
    if (left)
        left->insert(left->end(), kept.begin(), kept.end());
    return static_cast<int>(matched.size());
}

String RunFilesLeftText(const String& done, const std::vector<String>& left)
{
    return done + ", but " + IntToStr(static_cast<int>(left.size())) + " of its files in \"" + GetWorkDir() +
           "\" could not be removed: " + FilesLeftText(left) +
           ".\rThey belong to no run: no new run takes the number of a run whose files stay.";
}

bool DiskIsFull(const String& folder)
{
    struct statvfs fs {};
    if (::statvfs(FileNameToOs(folder).c_str(), &fs) != 0)
        return false;
    return static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < 64 * 1024;
}

String FilesLeftText(const std::vector<String>& left)
{
    constexpr size_t shown = 8;
    String text;
    for (size_t i = 0; i < left.size() && i < shown; ++i)
        text += (i == 0 ? "" : ", ") + left[i];
    if (left.size() > shown)
        text += " and " + IntToStr(static_cast<int>(left.size() - shown)) + " more";
    return text;
}

String JoinPath(const String& folder, const String& name)
{
    return IncludeTrailingPathDelimiter(folder) + name;
}

void RemoveExtension(String& text)
{
    const size_t dot = text.rfind('.');
    if (dot != String::npos)
        text.resize(dot);
}
