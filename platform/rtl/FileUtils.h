#pragma once
#include <optional>
#include <string>
// File and path routines of the run-time library, and a text-file writer.
// Paths use '/' as separator; every path is built with these helpers.
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"

#include <cstdio>
#include <memory>

constexpr char PathDelim = '/';

bool FileExists(const String& path);
bool DirectoryExists(const String& path);
// Folders are made as steps of the file layer's write faults (one step a level made) and removed
// as steps of its delete faults. ForceDirectories makes every missing level or, failing, none;
// false with errno set on failure.
bool ForceDirectories(const String& path);
bool CreateDir(const String& path);
bool RemoveDir(const String& path);
// "the folder "<folder>" could not be made: <cause>" when making the folder (or one above it)
// through ForceDirectories, CreateDir or GetPrivateTempDir failed last time, else empty. A file
// that cannot be created there for want of its folder is told with this.
String FolderNotMadeReason(const String& folder);
bool DeleteFile(const String& path);
bool RenameFile(const String& from, const String& to); // replaces an existing target
// Copies the bytes under a temporary name beside the target and puts the copy in place only when
// whole: a failure (full disk, read-only folder, I/O error) leaves the target as it was and no
// partial file. False on failure, with the reason in words in *why when given.
bool CopyFileTo(const String& from, const String& to, bool failIfExists, String* why = nullptr);
int64_t FileSize(const String& path); // -1 when absent
// True when the file or folder exists and cannot be written: it carries no write permission at
// all (a file marked read-only, whoever the user is), or this process may not write it (its
// permissions, a read-only file system).
bool FileIsReadOnly(const String& path);
TDateTime FileAgeDateTime(const String& path); // 0 when absent (needs DateUtils)

String ExtractFilePath(const String& path);   // with the trailing delimiter
String ExtractFileDir(const String& path);    // without it
String ExtractFileName(const String& path);
String ExtractFileExt(const String& path);    // with the dot, "" when none
String ChangeFileExt(const String& path, const String& ext);
String IncludeTrailingPathDelimiter(const String& path);
String ExcludeTrailingPathDelimiter(const String& path);
String ExpandFileName(const String& path);
String PathJoin(const String& folder, const String& name);
String GetCurrentDir();
bool SetCurrentDir(const String& path);

// Wildcards '*' and '?'; case-sensitive unless caseBlind.
bool MatchesMask(const String& name, const String& mask, bool caseBlind = false);
// Names (not paths) of the plain files in folder that match mask, sorted.
std::vector<String> FindFiles(const String& folder, const String& mask);

// The temp folder: $TMP, then $TEMP, then $TMPDIR, then /tmp (with a trailing delimiter).
String GetTempDir();
// A folder in the temp folder that only this user can enter, for files of fixed names (no other
// user can put a file or link there first): "quelm-<user id>", made with mode 0700 when missing.
// When a folder of that name is not this user's own private folder (another owner, a link, open
// to others), a folder of a fresh unique name is made instead. With a trailing delimiter; when no
// folder can be made, the path names one that does not exist, so that writing there fails.
String GetPrivateTempDir();
// Creates an empty file with a unique name "<prefix>XXXXXX<suffix>" in folder (the temp
// folder when empty) and returns its path. EInOutError when none can be made.
String CreateUniqueFile(const String& prefix, const String& suffix = String(), const String& folder = String());

// Whole-file helpers (bytes as they stand).
String ReadFileToString(const String& path); // EInOutError when unreadable
// Written as TTextWriter writes: put in place only when whole. EInOutError on failure, naming
// the file and the reason; the file is then left as it was.
void WriteStringToFile(const String& path, const String& bytes);

// A text file opened for writing. Lines end with CR LF or LF as chosen.
//
// A new file (not append) is written under a hidden temporary name in the same folder
// (".<name>.part-XXXXXX") and renamed over the path by Close, so the path only ever holds a
// whole file: one that stays as it was when anything fails, or the new one. A path that is a
// symbolic link to a file replaces the file it leads to and keeps the link. Any failure to
// create, write or put the file in place raises EInOutError with the path and the reason
// ("No space left on device") and removes the temporary file. Without Close (an exception on
// the way) the destructor throws the new text away. Append mode writes the file itself.
class TTextWriter {
public:
    TTextWriter(const String& path, TLineBreakStyle lineBreak, bool append = false);
    ~TTextWriter();
    TTextWriter(const TTextWriter&) = delete;
    TTextWriter& operator=(const TTextWriter&) = delete;
    void Write(const String& text);
    void WriteLine(const String& line = String());
    void Close();
    const String& Path() const { return path_; }

private:
    void Flush();
    [[noreturn]] void Fail(const char* what, int error);

    String path_;
    String target_; // the file renamed over (the link's file for a link)
    String temporary_; // empty in append mode
    int fd_ = -1;
    std::string buffer_;
    TLineBreakStyle lineBreak_;
};

// Tests of the writers' failure paths, as a disk that fills or fails would make them: counts
// each step that writes to the file system (creating a file, writing a block of it, closing
// it, renaming it into place, through TTextWriter, WriteStringToFile, CopyFileTo, RenameFile
// and TStrings::SaveToFile) from the moment it is armed, and makes the step numbered
// `failingStep` (1 for the first) and every later one fail with the system error `error`
// (ENOSPC, EIO, EROFS...). Disarmed by a failing step of 0 or by the scope's end. With `once`,
// only the step numbered `failingStep` fails, as a disk that fails for a moment.
class TFileWriteFault {
public:
    TFileWriteFault(int failingStep, int error, bool once = false);
    ~TFileWriteFault();
    TFileWriteFault(const TFileWriteFault&) = delete;
    TFileWriteFault& operator=(const TFileWriteFault&) = delete;
    int Steps() const; // steps counted so far
    bool Struck() const; // whether a step has failed
};
// 0, or the error the file write step about to be made must fail with (counts the step).
int FileWriteFaultForNextStep();
// The same for the deletes of files through DeleteFile: the delete numbered `failingStep` (1 for
// the first) and every later one fail with `error` (EROFS, EACCES, EIO...), leaving the file, as
// a read-only or failing disk would. Counted apart from the write steps. With `once`, only the
// delete numbered `failingStep` fails, as one file a failing disk cannot reach.
class TFileDeleteFault {
public:
    TFileDeleteFault(int failingStep, int error, bool once = false);
    ~TFileDeleteFault();
    TFileDeleteFault(const TFileDeleteFault&) = delete;
    TFileDeleteFault& operator=(const TFileDeleteFault&) = delete;
    int Steps() const;
    bool Struck() const;
};

// The bytes of a file compiled into the program (its resources), by its path there such as
// "quelm/database/schema.sql"; nothing when the program has no such file. (In platform_rtl: it
// reads through the toolkit.)
std::optional<std::string> ReadEmbeddedFile(const String& path);
