#include "platform/rtl/FileUtils.h"
#include "platform/rtl/RegularFiles.h"

#include <QFile>
#include "platform/rtl/DateUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A narrow (code-page) name as the system's file calls take it, and back.
fs::path FileUtilsOsPath(const String& name) { return fs::path(FileNameToOs(name)); }
String FileUtilsName(const fs::path& path) { return FileNameFromOs(path.string()); }

} // namespace

bool FileExists(const String& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(FileUtilsOsPath(path), ec);
}

bool FileIsReadOnly(const String& path)
{
    struct stat st {};
    if (path.empty() || stat(FileNameToOs(path).c_str(), &st) != 0)
        return false;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(FileNameToOs(path).c_str(), W_OK) != 0;
}

bool DirectoryExists(const String& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_directory(FileUtilsOsPath(path), ec);
}

bool ForceDirectories(const String& path)
{
    if (path.empty())
        return false;
    std::error_code ec;
    fs::create_directories(FileUtilsOsPath(path), ec);
    return DirectoryExists(path);
}

bool CreateDir(const String& path)
{
    return ::mkdir(FileNameToOs(path).c_str(), 0777) == 0;
}

bool RemoveDir(const String& path)
{
    return ::rmdir(FileNameToOs(path).c_str()) == 0;
}

bool DeleteFile(const String& path)
{
    return FileExists(path) && std::remove(FileNameToOs(path).c_str()) == 0;
}

bool RenameFile(const String& from, const String& to)
{
    return std::rename(FileNameToOs(from).c_str(), FileNameToOs(to).c_str()) == 0;
}

bool CopyFileTo(const String& from, const String& to, bool failIfExists)
{
    std::error_code ec;
    auto options = failIfExists ? fs::copy_options::none : fs::copy_options::overwrite_existing;
    return fs::copy_file(FileUtilsOsPath(from), FileUtilsOsPath(to), options, ec) && !ec;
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
    if (::stat(FileNameToOs(path).c_str(), &st) != 0)
        return 0;
    std::tm local{};
    localtime_r(&st.st_mtime, &local);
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
    if (dot == String::npos || (slash != String::npos && dot < slash))
        return String();
    return path.substr(dot);
}

String ChangeFileExt(const String& path, const String& ext)
{
    size_t slash = path.rfind(PathDelim);
    size_t dot = path.rfind('.');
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
    return FileUtilsName(p.lexically_normal());
}

String PathJoin(const String& folder, const String& name)
{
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
    return ::chdir(FileNameToOs(path).c_str()) == 0;
}

bool MatchesMask(const String& name, const String& mask, bool caseBlind)
{
    // iterative wildcard match with backtracking on the last '*'
    size_t n = 0, m = 0, starM = String::npos, starN = 0;
    auto eq = [caseBlind](char a, char b) {
        if (!caseBlind)
            return a == b;
        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    };
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || eq(mask[m], name[n]))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            starM = m++;
            starN = n;
        } else if (starM != String::npos) {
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
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : FileUtilsOsPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ec2;
        if (!it->is_regular_file(ec2))
            continue;
        String name = FileUtilsName(it->path().filename());
        if (MatchesMask(name, mask))
            names.push_back(name);
    }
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
    if (::mkdir(FileNameToOs(own).c_str(), 0700) != 0 && errno != EEXIST)
        return own + PathDelim; // no folder: writes there fail
    struct stat st {};
    if (::lstat(FileNameToOs(own).c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0)
        return own + PathDelim;
    std::string fresh = FileNameToOs(own + "-XXXXXX");
    (void)::mkdtemp(fresh.data()); // on failure the name keeps its X's: a folder that does not exist
    return FileNameFromOs(fresh) + PathDelim;
}

String CreateUniqueFile(const String& prefix, const String& suffix, const String& folder)
{
    String dir = folder.empty() ? GetTempDir() : IncludeTrailingPathDelimiter(folder);
    std::string pattern = FileNameToOs(dir + prefix + "XXXXXX" + suffix);
    int fd = ::mkstemps(pattern.data(), static_cast<int>(FileNameToOs(suffix).size()));
    if (fd < 0)
        throw EInOutError("Cannot create a temporary file in " + dir + ": " + std::strerror(errno));
    ::close(fd);
    return FileNameFromOs(pattern);
}

String NotARegularFileReason(const String& path)
{
    if (path.empty())
        return "is no name";
    const std::string os = FileNameToOs(path);
    struct stat entry {};
    if (lstat(os.c_str(), &entry) != 0)
        return errno == ENOENT ? String() : String("cannot be reached (") + std::strerror(errno) + ")";
    struct stat target {};
    if (stat(os.c_str(), &target) != 0) {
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
    const int fd = ::open(FileNameToOs(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const String reason = NotARegularFileReason(path);
        return fail(!reason.empty() ? reason : String("cannot be opened (") + std::strerror(errno) + ")");
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return fail(String("cannot be read (") + std::strerror(errno) + ")");
    if (!S_ISREG(st.st_mode)) {
        const String reason = NotARegularFileReason(path);
        return fail(!reason.empty() ? reason : String("is not a regular file"));
    }
    if (st.st_size < 0 || std::uint64_t(st.st_size) > limit)
        return fail("is larger than " + std::to_string(limit) + " bytes");
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    bytes.clear();
    bytes.resize(size_t(st.st_size));
    size_t got = 0;
    // a file that grows while it is read is read up to the limit and no further
    while (true) {
        if (got == bytes.size()) {
            if (bytes.size() >= limit)
                break;
            bytes.resize(std::min(limit, std::max<size_t>(bytes.size() * 2, 4096)));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(String("cannot be read (") + std::strerror(errno) + ")");
        if (n == 0)
            break;
        got += size_t(n);
    }
    bytes.resize(got);
    return true;
}

String ReadFileToString(const String& path)
{
    std::ifstream in(FileNameToOs(path), std::ios::binary);
    if (!in)
        throw EInOutError("Cannot open file \"" + path + "\"");
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteStringToFile(const String& path, const String& bytes)
{
    std::ofstream out(FileNameToOs(path), std::ios::binary | std::ios::trunc);
    if (!out)
        throw EInOutError("Cannot create file \"" + path + "\"");
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
        throw EInOutError("Cannot write file \"" + path + "\"");
}

// ---------------------------------------------------------------- TTextWriter

TTextWriter::TTextWriter(const String& path, TLineBreakStyle lineBreak, bool append)
    : path_(path), lineBreak_(lineBreak)
{
    file_ = std::fopen(FileNameToOs(path).c_str(), append ? "ab" : "wb");
    if (!file_)
        throw EInOutError("Cannot create file \"" + path + "\": " + std::strerror(errno));
}

TTextWriter::~TTextWriter()
{
    if (file_)
        std::fclose(file_);
}

void TTextWriter::Write(const String& text)
{
    if (!file_)
        throw EInOutError("File not open for writing: \"" + path_ + "\"");
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size())
        throw EInOutError("Cannot write file \"" + path_ + "\": " + std::strerror(errno));
}

void TTextWriter::WriteLine(const String& line)
{
    Write(line);
    Write(lineBreak_ == lbCRLF ? "\r\n" : "\n");
}

void TTextWriter::Close()
{
    if (!file_)
        return;
    int failed = std::fclose(file_);
    file_ = nullptr;
    if (failed != 0)
        throw EInOutError("Cannot write file \"" + path_ + "\": " + std::strerror(errno));
}

std::optional<std::string> ReadEmbeddedFile(const String& path)
{
    QFile file(QStringLiteral(":/") + ToQString(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}
