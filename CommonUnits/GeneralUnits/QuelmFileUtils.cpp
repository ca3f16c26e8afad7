/*
 * Works out where the program, its work folder and the files of each run lie, and lists and
 * deletes files there. The run paths rest on the database's file name, which is asked from the
 * source given to SetDatabaseFileNameSource, so that must be set first. Bulk deletion has two
 * steps: ReadRunFilesInFolder reads the work folder once and sorts its names by run number, then
 * DeleteRunsFiles works from that listing. StampFolder and FolderUnchangedSince tell whether an
 * earlier listing still holds. A file that cannot be removed raises nothing but is returned as a
 * text with its reason, which FilesLeftText joins for a message.
 */
#include "CommonUnits/GeneralUnits/QuelmFileUtils.h"

#include "CommonUnits/GeneralUnits/Utils_Registry_Unit.h"
#include "platform/win/WinEnvironment.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>

namespace {

// A local static exists from its first use, whatever the order in which the program's other
// statics are built.
TDatabaseFileNameSource& DatabaseFileNameSource()
{
    static TDatabaseFileNameSource source;
    return source;
}

// The source is asked on every call, so the work folder and the run paths follow at once when
// another database is opened. Without a source, or with an empty answer from it, the assertion
// fails.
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

// The database's path without its extension: "/data/model.v2.db" gives "/data/model.v2". Asking
// for the path also creates a folder that is absent, and this holds for every function here that
// builds a run path, even the ones that only test for a file.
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
// Gives the same path as LogFilePath, with the extension in lower case.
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
    // Kept before FileExists, whose own system calls may overwrite errno.
    const int error = errno;
    if (FileExists(path))
        left.push_back(ExtractFileName(path) + " (" + std::strerror(error) + ")");
}

} // namespace

// The input files ".qmi" and ".bot" stay; the error file goes only when asked for.
std::vector<String> DeleteRunOutputFiles(int runId, bool errorFileToo)
{
    std::vector<String> left;
    for (const String& path : {OutputFilePath(runId), SummaryFilePath(runId), LogFilePath(runId)})
        RemoveTold(path, left);
    if (errorFileToo)
        RemoveTold(ErrorFilePath(runId), left);
    return left;
}

// The log and the error file stay, unlike in DeleteRunOutputFiles.
std::vector<String> DeleteStoppedRunOutput(int runId)
{
    std::vector<String> left;
    for (const String& path : {OutputFilePath(runId), SummaryFilePath(runId)})
        RemoveTold(path, left);
    return left;
}

// The extensions that make a numbered file a run's own. RunOfRunFileName accepts no others, so an
// extension added here also makes its files subject to DeleteRunsFiles.
const char* const kRunFileExtensions[6] = {".qmi", ".bot", ".sum", ".out", ".log", ".err"};

namespace {

// The number "<digits>." at `at` of the name names, or 0 (none, a leading zero, past an int);
// `dot` gets the place of the '.' after the digits.
int NumberBeforeDot(const String& name, size_t at, size_t& dot)
{
    dot = name.find('.', at);
    // Ten digits are enough for the largest int and cannot overflow the long long below;
    // "9999999999.out" passes here and becomes 0 at the return. A leading zero is refused so that
    // "007.out" is not taken for a file of run 7.
    if (dot == String::npos || dot == at || dot - at > 10 || name[at] == '0')
        return 0;
    long long id = 0;
    for (size_t i = at; i < dot; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        id = id * 10 + (name[i] - '0');
    }
    return id > std::numeric_limits<int>::max() ? 0 : static_cast<int>(id);
}

bool IsRunFileExtension(const String& extension)
{
    return std::any_of(std::begin(kRunFileExtensions), std::end(kRunFileExtensions),
                       [&extension](const char* known) { return extension == known; });
}

} // namespace

// The extension does not matter here: "12.txt" gives 12, and so does ".12.txt". RunOfRunFileName
// is the strict test.
int RunNumberOfName(const String& name)
{
    size_t dot = 0;
    return NumberBeforeDot(name, !name.empty() && name[0] == '.' ? 1 : 0, dot);
}

// "12.out" and ".12.out.part-Ab3xYz" give 12. "12.txt" gives 0 for its extension, and ".12.out"
// gives 0 because a hidden name must have the ".part-" ending.
int RunOfRunFileName(const String& name)
{
    const bool partial = !name.empty() && name[0] == '.';
    size_t dot = 0;
    const int id = NumberBeforeDot(name, partial ? 1 : 0, dot);
    if (id == 0)
        return 0;
    if (!partial)
        return IsRunFileExtension(name.substr(dot)) ? id : 0;
    // ".<RunID><ext>.part-XXXXXX", as the writers name a file they are writing
    const size_t part = name.find(".part-", dot + 1);
    // 6 is the length of ".part-": at least one character must follow it, and no further '.' may.
    if (part == String::npos || part + 6 >= name.size() || name.find('.', part + 1) != String::npos)
        return 0;
    return IsRunFileExtension(name.substr(dot, part - dot)) ? id : 0;
}

// The reference points into this object's map, or to a shared empty list when the run has none, so
// it must not be used after the object is gone.
const std::vector<String>& TRunFilesInFolder::OtherFiles(int runId) const
{
    static const std::vector<String> none;
    const auto found = otherFiles.find(runId);
    return found == otherFiles.end() ? none : found->second;
}

// The clock is read before the folder's status, so a change that falls between the two bears a
// time that is not clearly older than the stamp. When the status cannot be read, `found` keeps its
// initial value and the times are not filled in.
TFolderStamp StampFolder(const String& folder)
{
    TFolderStamp stamp;
    stamp.folder = folder;
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    constexpr long long second = 1000000000LL;
    stamp.taken = now.tv_sec * second + now.tv_nsec;
    struct stat status {};
    if (::stat(FileNameToOs(folder.empty() ? String(".") : folder).SystemChars(), &status) != 0)
        return stamp;
    stamp.found = true;
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.changed = status.st_mtim.tv_sec * second + status.st_mtim.tv_nsec;
    stamp.statusChanged = status.st_ctim.tv_sec * second + status.st_ctim.tv_nsec;
    return stamp;
}

// Equal times alone are not enough, because file times can be coarse: a second change within the
// same tick would leave them as they were. So the folder must also have been at rest for more than
// two seconds when `then` was taken. A folder changed one second before its stamp counts as
// changed, which costs at most a needless new reading.
bool FolderUnchangedSince(const TFolderStamp& then, const TFolderStamp& now)
{
    constexpr long long settled = 2000000000LL; // two seconds
    return then.found && now.found && then.folder == now.folder && then.device == now.device &&
           then.inode == now.inode && then.changed == now.changed && then.statusChanged == now.statusChanged &&
           then.statusChanged < then.taken - settled && then.changed < then.taken - settled;
}

// Sorts the names in the work folder by run number into the run's own files and other files that
// bear the number. `stopped` opens the text of the exception raised when the folder cannot be
// listed.
TRunFilesInFolder ReadRunFilesInFolder(const String& stopped)
{
    TRunFilesInFolder files;
    const String folder = GetWorkDir();
    // stamped before it is read: a change while it is read shows as a change after
    files.stamp = StampFolder(folder);
    const TOsName os = FileNameToOs(folder.empty() ? String(".") : folder);
    DIR* dir = ::opendir(os.SystemChars());
    if (!dir) {
        // A folder that does not exist simply holds no files. Any other failure must raise, or the
        // result would pass for an empty folder.
        if (errno == ENOENT)
            return files;
        throw Exception(stopped + ": the work folder \"" + folder + "\", which holds the runs' files, cannot be listed (" +
                        std::strerror(errno) + ").");
    }
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // therefore cleared before each call, since the calls in the loop body may set it.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* raw = entry->d_name;
        // only names that begin with a digit, or a '.' and a digit, bear a number
        const char first = raw[0] == '.' ? raw[1] : raw[0];
        // Zero is left out because no run number begins with it. This cheap test spares the other
        // names the conversion and the search for a number.
        if (first < '1' || first > '9') {
            errno = 0;
            continue;
        }
        bool plain = entry->d_type == DT_REG;
        // Some file systems do not give the type with the entry, so it is asked for. Links are not
        // followed: a link to a plain file must not count as one.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat status {};
            plain = ::fstatat(::dirfd(dir), raw, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode);
        }
        const String name = FileNameFromOs(raw);
        // a folder or link of a run file's name is no file the program wrote: kept, and named
        if (const int run = plain ? RunOfRunFileName(name) : 0) {
            files.runFiles[run].push_back(name);
        } else if (raw[0] != '.') {
            // Takes "12.txt" as well as a folder named "12.out". Hidden names that are not a run's
            // unfinished files go into neither list.
            if (const int number = RunNumberOfName(name))
                files.otherFiles[number].push_back(name);
        }
        errno = 0;
    }
    // Kept before closedir, which may change errno.
    const int error = errno;
    ::closedir(dir);
    if (error != 0)
        throw Exception(stopped + ": the work folder \"" + folder + "\", which holds the runs' files, cannot be listed (" +
                        std::strerror(error) + ").");
    // readdir promises no order; sorting makes the order of deletion and of the names in messages
    // repeatable.
    for (auto* kind : {&files.runFiles, &files.otherFiles})
        for (auto& [run, names] : *kind)
            std::sort(names.begin(), names.end());
    return files;
}

// Reads the whole folder for one run. For many runs, read it once and hand the listing to
// DeleteRunsFiles.
TRunFilesDeleted DeleteAllRunFiles(int runId, const String& stopped)
{
    return DeleteRunsFiles(ReadRunFilesInFolder(stopped), {runId});
}

// Deletes the listed files of the given runs; files of other names are only reported in `kept`.
// `progress` is asked before the first file and then after every 256: with 600 files at 0, 256 and
// 512, and a last time with 600, where its answer no longer counts. A false answer stops the work:
// files deleted by then stay deleted, and those not yet tried are not named in `left`.
TRunFilesDeleted DeleteRunsFiles(const TRunFilesInFolder& folder, const std::vector<int>& runIds,
                                 const std::function<bool(size_t done, size_t total)>& progress)
{
    TRunFilesDeleted result;
    std::vector<const std::vector<String>*> lists;
    size_t total = 0;
    for (const int run : runIds) {
        if (const auto found = folder.runFiles.find(run); found != folder.runFiles.end()) {
            lists.push_back(&found->second);
            total += found->second.size();
        }
        const std::vector<String>& other = folder.OtherFiles(run);
        result.kept.insert(result.kept.end(), other.begin(), other.end());
    }
    // Fetched once, because each call of GetWorkDir looks at the disk.
    const String work = IncludeTrailingPathDelimiter(GetWorkDir());
    size_t done = 0;
    for (const std::vector<String>* names : lists) {
        for (const String& name : *names) {
            if (progress && done % 256 == 0 && !progress(done, total))
                return result;
            RemoveTold(work + name, result.left);
            ++done;
        }
    }
    if (progress)
        progress(total, total);
    return result;
}

String OtherFilesKeptText(const std::vector<String>& kept)
{
    if (kept.empty())
        return String();
    return "\rFiles of other names in \"" + GetWorkDir() + "\" that the program did not write are kept: " +
           FilesLeftText(kept) + ".";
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
    const fs::path os = FileNameToOs(folder.empty() ? String(".") : folder).SystemPath();
    if (!fs::exists(os, ec))
        return matched;
    fs::directory_iterator it(os, ec);
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code ec2;
        // This follows links, unlike ReadRunFilesInFolder: a link to a plain file is accepted.
        if (!it->is_regular_file(ec2))
            continue;
        const String name = FileNameFromOs(it->path().filename().string());
        if (name.empty() || name[0] == '.') // hidden
            continue;
        if (wanted(name))
            matched.push_back(FileNameFromOs(it->path().string()));
    }
    // When reading breaks off midway, the names matched until then are still returned beside this
    // note.
    if (ec && left)
        left->push_back("the folder \"" + folder + "\" could not be read (" + ec.message() + ")");
    return matched;
}

} // namespace

// The names are gathered before the first deletion, so the folder does not change while it is
// being read. The result counts the files that matched, including those that could not be removed.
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

// Full means less than 64 KB available to ordinary users: with units of 4096 bytes, 15 free ones
// (61440 bytes) count as full and 16 (65536) do not. When the system gives no answer the disk
// counts as not full, so no message blames it without grounds.
bool DiskIsFull(const String& folder)
{
    struct statvfs fs {};
    if (::statvfs(FileNameToOs(folder).SystemChars(), &fs) != 0)
        return false;
    return static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < 64 * 1024;
}

// Names at most eight, to keep a message readable: of ten files, eight are listed, followed by "
// and 2 more".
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

// Cuts at the last '.' wherever it stands, even in a folder's name, so pass a bare file name as
// GetDatabaseName does. "my.data.db" becomes "my.data".
void RemoveExtension(String& text)
{
    const size_t dot = text.rfind('.');
    if (dot != String::npos)
        text.resize(dot);
}
