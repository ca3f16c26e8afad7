/*
 * Wraps the system's file calls behind String paths, turning names into the system's form on the
 * way in and back on the way out. Making folders, renaming, deleting and the text writer's create,
 * write and close steps first ask one of two process-wide fault counters whether they must fail.
 * The causes of failed folder making are kept in a locked map, which the writer consults when its
 * file cannot be created. CopyFileTo and WriteStringToFile both go through TTextWriter, which
 * gathers text in a buffer, writes it to a temporary file and renames that into place through
 * RenameFile. That last step needs Close: a writer destroyed without it leaves the target
 * untouched.
 */
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/RegularFiles.h"

#include "platform/rtl/DateUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A narrow (code-page) name as the system's file calls take it, and back.
fs::path FileUtilsOsPath(const String& name) { return FileNameToOs(name).SystemPath(); }
String FileUtilsName(const fs::path& path) { return FileNameFromOs(path.string()); }

// One counter with its settings. A zero error from the step function means "go on", so an armed
// counter needs a nonzero error to have an effect.
struct FileUtilsFaultState {
    bool armed = false;
    int failingStep = 0;
    int error = 0;
    int steps = 0;
    bool struck = false;
    bool once = false; // only the step numbered failingStep fails
};
// Writes and deletes each have their own static state, so a delete in the middle of a save does
// not shift the number of the write step that is to fail.
FileUtilsFaultState& FileUtilsFault()
{
    static FileUtilsFaultState state;
    return state;
}
FileUtilsFaultState& FileUtilsDeleteFault()
{
    static FileUtilsFaultState state;
    return state;
}

int FileUtilsNextStep(FileUtilsFaultState& fault)
{
    // Nothing is counted while disarmed, so Steps() tells only of the armed time.
    if (!fault.armed)
        return 0;
    // The increment sits in the test so that passing steps count too. With failingStep 3, steps 1
    // and 2 pass and step 3 fails; step 4 fails as well, unless once is set, when 4 > 3 lets it
    // pass.
    if (++fault.steps < fault.failingStep || (fault.once && fault.steps > fault.failingStep))
        return 0;
    fault.struck = true;
    return fault.error;
}

// A writer's path leads to the file it replaces: a symbolic link to a file keeps its place
// and the file it leads to is replaced.
String FileUtilsWriteTarget(const String& path)
{
    // lstat looks at the link itself, where stat would already follow it. canonical then resolves
    // a whole chain of links; when the target is missing it reports an error, the path comes back
    // as given, and the writer's rename replaces the link.
    struct stat st {};
    if (::lstat(FileNameToOs(path).SystemChars(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::error_code ec;
        const fs::path target = fs::canonical(FileUtilsOsPath(path), ec);
        if (!ec)
            return FileUtilsName(target);
    }
    return path;
}

} // namespace

TFileWriteFault::TFileWriteFault(int failingStep, int error, bool once)
{
    // The whole state is replaced, so counting starts again at 0 and a failing step of 0 or less
    // leaves it disarmed.
    FileUtilsFault() = FileUtilsFaultState{failingStep > 0, failingStep, error, 0, false, once};
}

TFileWriteFault::~TFileWriteFault()
{
    // Nothing earlier is restored: the end of an inner scope also disarms an outer one, so these
    // objects are not to be nested.
    FileUtilsFault() = FileUtilsFaultState{};
}

int TFileWriteFault::Steps() const
{
    return FileUtilsFault().steps;
}

bool TFileWriteFault::Struck() const
{
    return FileUtilsFault().struck;
}

int FileWriteFaultForNextStep()
{
    return FileUtilsNextStep(FileUtilsFault());
}

TFileDeleteFault::TFileDeleteFault(int failingStep, int error, bool once)
{
    FileUtilsDeleteFault() = FileUtilsFaultState{failingStep > 0, failingStep, error, 0, false, once};
}

TFileDeleteFault::~TFileDeleteFault()
{
    FileUtilsDeleteFault() = FileUtilsFaultState{};
}

int TFileDeleteFault::Steps() const
{
    return FileUtilsDeleteFault().steps;
}

bool TFileDeleteFault::Struck() const
{
    return FileUtilsDeleteFault().struck;
}

bool FileExists(const String& path)
{
    // The error_code form answers false instead of throwing when the path cannot be examined.
    // Links are followed, so a link to a regular file counts as a file.
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(FileUtilsOsPath(path), ec);
}

bool FileIsReadOnly(const String& path)
{
    struct stat st {};
    if (path.empty() || stat(FileNameToOs(path).SystemChars(), &st) != 0)
        return false;
    // The mode bits are looked at first because access grants the superuser writing even to a file
    // of mode 0444. access then covers what the bits do not show, such as another owner or a
    // read-only file system.
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(FileNameToOs(path).SystemChars(), W_OK) != 0;
}

bool DirectoryExists(const String& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_directory(FileUtilsOsPath(path), ec);
}

namespace {

// Makes one folder as a write step of the file layer.
bool FileUtilsMakeFolder(const TOsName& osPath, mode_t mode)
{
    // A simulated failure sets errno just as mkdir would, so callers read the cause the same way
    // in both cases.
    if (const int fault = FileWriteFaultForNextStep()) {
        errno = fault;
        return false;
    }
    return ::mkdir(osPath.SystemChars(), mode) == 0;
}

// The folders that could not be made, with the cause, so that a file that cannot be created in one
// is told with the folder's cause rather than as a missing folder.
std::mutex& FileUtilsFolderNotesLock()
{
    static std::mutex lock;
    return lock;
}
// Maps a folder, without its trailing delimiter, to the errno of its last failed making. Use it
// only while holding the lock above.
std::map<String, int>& FileUtilsFolderNotes()
{
    static std::map<String, int> notes;
    return notes;
}

void FileUtilsNoteFolder(const String& folder, int error)
{
    // The delimiter goes so that "/a/b/" and "/a/b" share one note, and lookups strip it likewise.
    // An error of 0 erases the note, so a later success does not leave an old cause behind.
    const String key = ExcludeTrailingPathDelimiter(folder);
    std::lock_guard<std::mutex> hold(FileUtilsFolderNotesLock());
    if (error == 0)
        FileUtilsFolderNotes().erase(key);
    else
        FileUtilsFolderNotes()[key] = error;
}

} // namespace

String FolderNotMadeReason(const String& folder)
{
    std::lock_guard<std::mutex> hold(FileUtilsFolderNotesLock());
    const auto& notes = FileUtilsFolderNotes();
    // Climbs from the folder towards the root, so a note on "/a" also explains why "/a/b/c" is
    // missing. "/" is its own parent and ends the climb through the equality test; a relative name
    // ends it by becoming empty.
    for (String level = ExcludeTrailingPathDelimiter(folder); !level.empty();) {
        if (const auto note = notes.find(level); note != notes.end())
            return "the folder \"" + level + "\" could not be made: " + std::strerror(note->second);
        const String up = ExtractFileDir(level);
        if (up == level)
            break;
        level = up;
    }
    return String();
}

bool ForceDirectories(const String& path)
{
    if (path.empty())
        return false;
    if (DirectoryExists(path))
        return true;
    // the levels that are missing, the deepest first; each one made is a step
    std::vector<fs::path> missing;
    std::error_code ec;
    // With only "/a" present, "/a/b/c" collects "/a/b/c" and then "/a/b". symlink_status does not
    // follow links, so a link leading nowhere counts as present and ends the walk.
    for (fs::path level = FileUtilsOsPath(ExcludeTrailingPathDelimiter(path)); !level.empty();
         level = level.parent_path()) {
        if (fs::exists(fs::symlink_status(level, ec)) || level == level.parent_path())
            break;
        missing.push_back(level);
    }
    // Runs from the last index down to 0, the shallowest level first, since mkdir needs the parent
    // to exist. The decrement inside the test lets the unsigned index stop at 0.
    for (size_t i = missing.size(); i-- > 0;) {
        // EEXIST with a folder in place means someone else made that level in the meantime, which
        // serves as well.
        if (FileUtilsMakeFolder(TOsName::FromSystem(missing[i]), 0777) || (errno == EEXIST && fs::is_directory(missing[i], ec)))
            continue;
        // the levels made for this path go again, the deepest first: a failure leaves the tree as it was
        const int error = errno;
        // The indices above i are the levels already passed, and counting up goes from deep to
        // shallow. rmdir refuses a folder with something in it, so one that has been filled
        // meanwhile stays.
        for (size_t made = i + 1; made < missing.size(); ++made)
            ::rmdir(missing[made].c_str());
        FileUtilsNoteFolder(path, error);
        // The removals and the note may have changed errno; the caller is to see the cause of the
        // failed mkdir.
        errno = error;
        return false;
    }
    FileUtilsNoteFolder(path, 0);
    return DirectoryExists(path);
}

bool CreateDir(const String& path)
{
    const bool made = FileUtilsMakeFolder(FileNameToOs(path), 0777);
    const int error = errno;
    // An existing entry still makes the result false, but it is no failure worth a note, so any
    // old note is cleared.
    FileUtilsNoteFolder(path, made || error == EEXIST ? 0 : error);
    errno = error;
    return made;
}

bool RemoveDir(const String& path)
{
    // Counts as a delete step, in the same series as DeleteFile. rmdir removes empty folders only.
    if (const int fault = FileUtilsNextStep(FileUtilsDeleteFault())) {
        errno = fault;
        return false;
    }
    return ::rmdir(FileNameToOs(path).SystemChars()) == 0;
}

bool DeleteFile(const String& path)
{
    // Asked before the fault, so a path that is no regular file is not counted as a delete step.
    // For a link to a file, remove takes away the link and leaves the file.
    if (!FileExists(path))
        return false;
    if (const int fault = FileUtilsNextStep(FileUtilsDeleteFault())) {
        errno = fault;
        return false;
    }
    return std::remove(FileNameToOs(path).SystemChars()) == 0;
}

bool RenameFile(const String& from, const String& to)
{
    // This is also the last step of a TTextWriter, so a fault here tests a file that was written
    // whole but could not be put in place.
    if (const int fault = FileWriteFaultForNextStep()) {
        errno = fault;
        return false;
    }
    return std::rename(FileNameToOs(from).SystemChars(), FileNameToOs(to).SystemChars()) == 0;
}

bool CopyFileTo(const String& from, const String& to, bool failIfExists, String* why)
{
    auto fail = [&](const String& reason) {
        if (why)
            *why = reason;
        return false;
    };
    const int in = ::open(FileNameToOs(from).SystemChars(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return fail("Cannot open file \"" + from + "\": " + std::strerror(errno));
    struct InCloser {
        int fd;
        ~InCloser() { ::close(fd); }
    } inCloser{in};
    struct stat source {};
    // Asked of the open descriptor, not of the path, so the file examined is the one that is read.
    if (::fstat(in, &source) != 0 || !S_ISREG(source.st_mode))
        return fail("\"" + from + "\" is not a regular file");
    if (failIfExists && FileExists(to))
        return fail("The file \"" + to + "\" exists already");
    // Each early return in this block destroys the writer without Close, which removes the
    // temporary file and leaves the target alone. The line break style has no effect here, as
    // Write passes bytes on unchanged.
    try {
        TTextWriter copy(to, lbLF);
        std::string block(1 << 16, '\0');
        for (;;) {
            const ssize_t n = ::read(in, block.data(), block.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return fail("Cannot read file \"" + from + "\": " + std::strerror(errno));
            if (n == 0)
                break;
            // A read may return less than a block, as the last one usually does, so only the n
            // bytes received are passed on.
            copy.Write(block.substr(0, size_t(n)));
        }
        copy.Close();
    } catch (const Exception& e) {
        return fail(e.Message());
    }
    return true;
}

int64_t FileSize(const String& path)
{
    std::error_code ec;
    auto size = fs::file_size(FileUtilsOsPath(path), ec);
    return ec ? -1 : static_cast<int64_t>(size);
}

TDateTime FileAgeDateTime(const String& path)
{
    struct stat st {};
    if (::stat(FileNameToOs(path).SystemChars(), &st) != 0)
        return 0;
    std::tm local{};
    localtime_r(&st.st_mtime, &local);
    // tm_year counts from 1900 and tm_mon from 0. A leap second, given as 60, is taken as 59.
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), 0);
}

String ExtractFilePath(const String& path)
{
    size_t p = path.rfind(PathDelim);
    return p == String::npos ? String() : path.substr(0, p + 1);
}

String ExtractFileDir(const String& path)
{
    size_t p = path.rfind(PathDelim);
    if (p == String::npos)
        return String();
    // "/x" lies in the root; an empty result would read as a name without any folder.
    if (p == 0)
        return "/";
    return path.substr(0, p);
}

String ExtractFileName(const String& path)
{
    size_t p = path.rfind(PathDelim);
    return p == String::npos ? path : path.substr(p + 1);
}

String ExtractFileExt(const String& path)
{
    size_t slash = path.rfind(PathDelim);
    size_t dot = path.rfind('.');
    // A dot before the last delimiter belongs to a folder: "a.d/b" has no extension. A name such
    // as ".profile" counts as extension from its first character.
    if (dot == String::npos || (slash != String::npos && dot < slash))
        return String();
    return path.substr(dot);
}

String ChangeFileExt(const String& path, const String& ext)
{
    size_t slash = path.rfind(PathDelim);
    size_t dot = path.rfind('.');
    // "a.d/b" with ".txt" becomes "a.d/b.txt", not "a.txt". The new extension brings its own dot.
    if (dot == String::npos || (slash != String::npos && dot < slash))
        return path + ext;
    return path.substr(0, dot) + ext;
}

String IncludeTrailingPathDelimiter(const String& path)
{
    if (!path.empty() && path.back() == PathDelim)
        return path;
    return path + PathDelim;
}

String ExcludeTrailingPathDelimiter(const String& path)
{
    // A lone "/" stays, as stripping it would turn the root into an empty path. One delimiter is
    // removed, not a whole run.
    if (path.size() > 1 && path.back() == PathDelim)
        return path.substr(0, path.size() - 1);
    return path;
}

String ExpandFileName(const String& path)
{
    if (path.empty())
        return path;
    fs::path p = FileUtilsOsPath(path);
    if (p.is_relative())
        p = fs::current_path() / p;
    // Works on the text alone, so the file need not exist and links are not resolved:
    // "/a/./b/../c" gives "/a/c".
    return FileUtilsName(p.lexically_normal());
}

String PathJoin(const String& folder, const String& name)
{
    // An empty folder must be caught here, since IncludeTrailingPathDelimiter turns "" into "/"
    // and the name would land in the root.
    if (folder.empty())
        return name;
    return IncludeTrailingPathDelimiter(folder) + name;
}

String GetCurrentDir()
{
    std::error_code ec;
    return FileUtilsName(fs::current_path(ec));
}

bool SetCurrentDir(const String& path)
{
    return ::chdir(FileNameToOs(path).SystemChars()) == 0;
}

bool MatchesMask(const String& name, const String& mask, bool caseBlind)
{
    // iterative wildcard match with backtracking on the last '*'
    size_t n = 0, m = 0, starM = String::npos, starN = 0;
    auto eq = [caseBlind](char a, char b) {
        if (!caseBlind)
            return a == b;
        // toupper is undefined for negative values, which a plain char above 127 may have; hence
        // the casts.
        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    };
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || eq(mask[m], name[n]))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            // Lets the star match nothing at first and remembers where it stood.
            starM = m++;
            starN = n;
        } else if (starM != String::npos) {
            // On a mismatch the last star takes one more character and matching resumes after it.
            // For "abcb" and "*b", the first "b" matches but leaves "cb" over, so the star grows
            // to "abc" and the final "b" fits.
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

std::vector<String> FindFiles(const String& folder, const String& mask)
{
    std::vector<String> names;
    std::error_code ec;
    // Both the opening and each step report through ec, so an unreadable folder gives an empty
    // list and a failure midway ends it early, without an exception.
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : FileUtilsOsPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
        // A separate code, so that one entry that cannot be examined is skipped without ending the
        // loop.
        std::error_code ec2;
        if (!it->is_regular_file(ec2))
            continue;
        String name = FileUtilsName(it->path().filename());
        if (MatchesMask(name, mask))
            names.push_back(name);
    }
    // The system lists entries in no set order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

String GetTempDir()
{
    for (const char* var : {"TMP", "TEMP", "TMPDIR"}) {
        const char* v = std::getenv(var);
        if (v && *v)
            return IncludeTrailingPathDelimiter(FileNameFromOs(v));
    }
    return "/tmp/";
}

String GetPrivateTempDir()
{
    const String base = GetTempDir();
    const String own = base + "quelm-" + std::to_string(::geteuid());
    const TOsName osOwn = FileNameToOs(own);
    struct stat st {};
    // lstat, so that a link under this name is seen as a link and fails the folder test below.
    if (::lstat(osOwn.SystemChars(), &st) != 0) {
        // EEXIST means the name appeared since the lstat; it is looked at again and must pass the
        // same tests as a folder found at the start.
        const bool made = FileUtilsMakeFolder(osOwn, 0700) || errno == EEXIST;
        FileUtilsNoteFolder(own, made ? 0 : errno);
        if (!made)
            return own + PathDelim; // no folder: writes there fail, and name why
        ::lstat(osOwn.SystemChars(), &st);
    }
    // The mask 077 picks the rights of group and others: 0700 leaves 0 and passes, 0750 leaves 050
    // and is turned down.
    if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0)
        return own + PathDelim;
    std::string fresh = FileNameToOs(own + "-XXXXXX").SystemBytes(); // mkdtemp fills in the X's
    if (const int fault = FileWriteFaultForNextStep()) {
        FileUtilsNoteFolder(FileNameFromOs(fresh), fault);
        return FileNameFromOs(fresh) + PathDelim; // a name with its X's: a folder that does not exist
    }
    if (::mkdtemp(fresh.data()) == nullptr) // on failure the name keeps its X's
        FileUtilsNoteFolder(FileNameFromOs(fresh), errno);
    return FileNameFromOs(fresh) + PathDelim;
}

String CreateUniqueFile(const String& prefix, const String& suffix, const String& folder)
{
    String dir = folder.empty() ? GetTempDir() : IncludeTrailingPathDelimiter(folder);
    std::string pattern = FileNameToOs(dir + prefix + "XXXXXX" + suffix).SystemBytes(); // mkstemps fills in the X's
    // mkstemps finds the X's by counting back from the end, so it needs the suffix length in the
    // bytes of the system's name, not in those of the String.
    int fd = ::mkstemps(pattern.data(), static_cast<int>(FileNameToOs(suffix).SystemBytes().size()));
    if (fd < 0)
        throw EInOutError("Cannot create a temporary file in " + dir + ": " + std::strerror(errno));
    ::close(fd);
    return FileNameFromOs(pattern);
}

// The words are a predicate to follow the file's name. Empty means either a regular file or no
// entry at all, so callers need their own words for the latter.
String NotARegularFileReason(const String& path)
{
    if (path.empty())
        return "is no name";
    const TOsName os = FileNameToOs(path);
    struct stat entry {};
    if (lstat(os.SystemChars(), &entry) != 0)
        return errno == ENOENT ? String() : String("cannot be reached (") + std::strerror(errno) + ")";
    // The entry itself was examined first and now what it leads to. Only with both can a link to
    // nowhere be told from a missing file.
    struct stat target {};
    if (stat(os.SystemChars(), &target) != 0) {
        if (errno == ELOOP)
            return "is a symbolic link that leads round in a loop";
        if (S_ISLNK(entry.st_mode) && (errno == ENOENT || errno == ENOTDIR))
            return "is a symbolic link whose target does not exist";
        return String("cannot be reached (") + std::strerror(errno) + ")";
    }
    if (S_ISREG(target.st_mode))
        return String();
    if (S_ISDIR(target.st_mode))
        return "is a folder";
    if (S_ISFIFO(target.st_mode))
        return "is a FIFO (a named pipe)";
    if (S_ISCHR(target.st_mode) || S_ISBLK(target.st_mode))
        return "is a device";
    if (S_ISSOCK(target.st_mode))
        return "is a socket";
    return "is not a regular file";
}

int OpenToReadWithoutWaiting(const TOsName& osName, struct stat& info)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const int fd = ::open(osName.SystemChars(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &info) != 0) {
        // close may change errno, so the cause is carried over it.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

void ReadBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
}

bool ReadRegularFile(const String& path, std::vector<std::uint8_t>& bytes, size_t limit, String* why)
{
    auto fail = [&](const String& reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (path.empty())
        return fail("is no name");
    // Opened without waiting (a FIFO's open waits for a writer), then looked at before a byte is read.
    struct stat st {};
    const int fd = OpenToReadWithoutWaiting(FileNameToOs(path), st);
    if (fd < 0) {
        const String reason = NotARegularFileReason(path);
        return fail(!reason.empty() ? reason : String("cannot be opened (") + std::strerror(errno) + ")");
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (!S_ISREG(st.st_mode)) {
        const String reason = NotARegularFileReason(path);
        return fail(!reason.empty() ? reason : String("is not a regular file"));
    }
    // Checked before the buffer is sized, so a huge file costs no memory.
    if (st.st_size < 0 || std::uint64_t(st.st_size) > limit)
        return fail("is larger than " + std::to_string(limit) + " bytes");
    ReadBlocking(fd);
    bytes.clear();
    bytes.resize(size_t(st.st_size));
    size_t got = 0;
    // a file that grows while it is read is read up to the limit and no further; whether it grew
    // is asked with a small read first, so that a file read whole is never copied into a buffer
    // twice its size only to find its end
    std::uint8_t probe[4096];
    while (true) {
        // For 10 bytes with a limit of 100, the first read fills the buffer and the probe then
        // asks for up to 90 more. If it gets 0, the file is done; if it gets 3, the buffer grows
        // to min(100, 4096) = 100 and got becomes 13. A file that reports size 0 but has content
        // is read through the probe from the start.
        const bool full = got == bytes.size();
        if (full && bytes.size() >= limit)
            break;
        const ssize_t n = full ? ::read(fd, probe, std::min(sizeof probe, limit - got))
                               : ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(String("cannot be read (") + std::strerror(errno) + ")");
        if (n == 0)
            break;
        if (full) {
            bytes.resize(std::min(limit, std::max({bytes.size() * 2, got + size_t(n), size_t(4096)})));
            std::memcpy(bytes.data() + got, probe, size_t(n));
        }
        got += size_t(n);
    }
    // Cuts off spare room from growing, or the unread tail when the file shrank while being read.
    bytes.resize(got);
    return true;
}

String ReadFileToString(const String& path)
{
    std::ifstream in(FileNameToOs(path).SystemPath(), std::ios::binary);
    if (!in)
        throw EInOutError("Cannot open file \"" + path + "\"");
    std::ostringstream ss;
    // An empty file sets the fail state of ss, not of in, and the result is simply an empty
    // string.
    ss << in.rdbuf();
    return ss.str();
}

void WriteStringToFile(const String& path, const String& bytes)
{
    TTextWriter file(path, lbLF);
    file.Write(bytes);
    file.Close();
}

// ---------------------------------------------------------------- TTextWriter

namespace {

constexpr size_t kTextWriterBlock = 1 << 16;

} // namespace

TTextWriter::TTextWriter(const String& path, TLineBreakStyle lineBreak, bool append)
    : path_(path), target_(path), lineBreak_(lineBreak)
{
    // Fail does the cleaning up itself, because the destructor does not run when a constructor
    // throws.
    if (const int fault = FileWriteFaultForNextStep())
        Fail("create", fault);
    if (append) {
        fd_ = ::open(FileNameToOs(path).SystemChars(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (fd_ < 0)
            Fail("create", errno);
        return;
    }
    target_ = FileUtilsWriteTarget(path);
    const TOsName osTarget = FileNameToOs(target_);
    struct stat existing {};
    const bool exists = ::stat(osTarget.SystemChars(), &existing) == 0;
    // a file this user may not write stays as it is, as it would when written in place
    if (exists && S_ISREG(existing.st_mode) && ::access(osTarget.SystemChars(), W_OK) != 0)
        Fail("create", errno);
    // "/a/b.txt" gives "/a/.b.txt.part-XXXXXX". The file lies beside the resolved target because a
    // rename cannot cross file systems.
    std::string pattern = FileNameToOs(ExtractFilePath(target_) + "." + ExtractFileName(target_) + ".part-XXXXXX").SystemBytes(); // mkostemp fills in the X's
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) {
        const int error = errno;
        // a folder that could not be made is told with its own cause
        if (const String why = error == ENOENT ? FolderNotMadeReason(ExtractFileDir(target_)) : String(); !why.empty())
            throw EInOutError("Cannot create file \"" + path_ + "\": " + why);
        Fail("create", error);
    }
    temporary_ = FileNameFromOs(pattern);
    // the new file keeps the permissions of the one it replaces; a new one gets what the
    // user's file mask leaves of read and write for all
    mode_t mode = 0;
    if (exists && S_ISREG(existing.st_mode)) {
        mode = existing.st_mode & 07777;
    } else {
        // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives
        // 0644; without the fchmod the file would keep the 0600 that mkostemp gives it.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd_, mode);
}

TTextWriter::~TTextWriter()
{
    if (fd_ < 0)
        return;
    if (temporary_.empty()) {
        // A destructor must not let an exception out. When Flush fails, Fail has already closed
        // the descriptor and set it to -1, hence the second test before closing.
        try {
            Flush(); // an appended tail is kept as far as it was written
        } catch (const Exception&) {
        }
        if (fd_ >= 0)
            ::close(fd_);
        return;
    }
    ::close(fd_);
    ::unlink(FileNameToOs(temporary_).SystemChars());
}

void TTextWriter::Fail(const char* what, int error)
{
    // Leaves the writer as if closed, so the destructor finds nothing to do and a later Write
    // throws. In append mode there is no temporary name, so the file itself is not removed.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        ::unlink(FileNameToOs(temporary_).SystemChars());
    temporary_.clear();
    buffer_.clear();
    errno = error; // the cause stays for callers that answer with a flag
    throw EInOutError(String("Cannot ") + what + " file \"" + path_ + "\": " + std::strerror(error));
}

void TTextWriter::Flush()
{
    size_t done = 0;
    // An empty buffer makes no step, and a filled one makes a single step however many write calls
    // it takes.
    if (!buffer_.empty()) {
        if (const int fault = FileWriteFaultForNextStep())
            Fail("write", fault);
    }
    while (done < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail("write", errno);
        // write may accept only part of the data; the loop goes on from there.
        done += size_t(n);
    }
    buffer_.clear();
}

void TTextWriter::Write(const String& text)
{
    if (fd_ < 0)
        throw EInOutError("File not open for writing: \"" + path_ + "\"");
    buffer_ += text;
    if (buffer_.size() >= kTextWriterBlock)
        Flush();
}

void TTextWriter::WriteLine(const String& line)
{
    Write(line);
    Write(lineBreak_ == lbCRLF ? "\r\n" : "\n");
}

// A new file with a short text takes four fault steps: create, write, close and rename. An empty
// one takes three, as there is no write. A second Close does nothing.
void TTextWriter::Close()
{
    if (fd_ < 0)
        return;
    Flush();
    const int fault = FileWriteFaultForNextStep();
    // Closed even when a fault is due, so that a simulated failure leaks no descriptor.
    const int closed = ::close(fd_);
    const int closeError = errno;
    // Set before Fail can run, which would otherwise close the same number again, perhaps after
    // another open had been given it.
    fd_ = -1;
    if (fault != 0 || closed != 0)
        Fail("write", fault != 0 ? fault : closeError);
    if (temporary_.empty())
        return;
    // into place through the one rename of the file layer (and its fault step)
    if (!RenameFile(temporary_, target_))
        Fail("write", errno);
    temporary_.clear();
}
