#pragma once
// Folders from the registry and the open database, and the names of the per-run files.
//
// Every per-run file is named by the run's integer key (RunID) and lies in the work
// folder: the open database's path without its extension. The names have one spelling with
// lower-case extensions (.qmi .out .sum .log .err .bot), shared with the model kernel. The
// temporary folder is the run-time library's GetTempDir ($TMP, $TEMP, $TMPDIR, /tmp).
#include "platform/rtl/FileUtils.h"

#include <functional>
#include <map>
#include <vector>

String GetInstallDir();   // install folder, with a trailing delimiter
String GetUpdatesDir();   // GetInstallDir + "Updates/"
String GetPlotwellDir();  // plotwell's folder, with a trailing delimiter
String GetExeDir();       // folder of quelmgui's program file, without a trailing delimiter
String GetKernelExeName();
String GetRowsiftExeName();
// The open database's path without its extension and without a trailing delimiter; the
// folder is made (one level) when missing, ignoring failure.
String GetWorkDir();
// The database file name without folder, cut at its last '.'.
String GetDatabaseName();

// Where GetWorkDir and GetDatabaseName find the path of the open database file. The data
// module installs its DatabaseFileName here when it is created; tests install a fixed path.
using TDatabaseFileNameSource = std::function<String()>;
void SetDatabaseFileNameSource(TDatabaseFileNameSource source);

String InputFileName(int runId);    // "<RunID>.qmi"
String InputFilePath(int runId);
String OutputFileName(int runId);   // "<RunID>.out"
String OutputFilePath(int runId);
String SummaryFileName(int runId);  // "<RunID>.sum"
String SummaryFilePath(int runId);
String LogFilePath(int runId);      // "<RunID>.log"
String LogFilePathUpperExt(int runId); // the same file as LogFilePath
String ErrorFilePath(int runId);    // "<RunID>.err"
bool OutputFileExists(int runId);
bool SummaryFileExists(int runId);
bool ErrorFileExists(int runId);
bool LogFileExists(int runId);

// ---- The files of a run. The program and the model write these for a run, in the work folder,
// named by its number and one of kRunFileExtensions in that letter case (".qmi" input file, ".bot"
// lower-boundary series, ".sum" summary, ".out" detailed output, ".log", ".err" error listing), and
// while one is written, its hidden partial copy ".<name>.part-<six characters>" beside it (left by a
// write that was killed). No other file is a run's: a person's "6.csv", "6.OUT" or "6.htm" is kept
// by every delete, and named to the person as kept.
extern const char* const kRunFileExtensions[6];
// The run whose file `name` (a name in the work folder, without folder) is, or 0 for any other name.
int RunOfRunFileName(const String& name);
// The number a name begins with as "<number>." ("6.csv", ".6.qmi.part-x" too), or 0.
int RunNumberOfName(const String& name);

// What tells a folder's names changed: the kernel stamps a folder's change and status-change times
// whenever a name in it is made, removed or renamed (and the status-change time cannot be set back).
struct TFolderStamp {
    String folder;
    bool found = false; // the folder could be looked at
    unsigned long long device = 0, inode = 0;
    long long changed = 0, statusChanged = 0; // nanoseconds since 1970
    long long taken = 0;                       // when the stamp was taken, nanoseconds since 1970
};
TFolderStamp StampFolder(const String& folder);
// Whether a listing read right after `then` still holds at `now`: the same folder, not changed since.
// A change less than two seconds before the listing may share its time with a later one (the
// times go in ticks, on some file systems in whole seconds): such a listing never holds.
bool FolderUnchangedSince(const TFolderStamp& then, const TFolderStamp& now);

// The files of the work folder that bear run numbers, read once.
struct TRunFilesInFolder {
    // number -> names of its run files, and number -> the other names bearing it ("6.csv")
    std::map<int, std::vector<String>> runFiles, otherFiles;
    bool HasRunFiles(int runId) const { return runFiles.count(runId) > 0; }
    const std::vector<String>& OtherFiles(int runId) const;
    TFolderStamp stamp; // the work folder as it was listed
    // Whether the work folder's names are still those listed (no run file came or went since).
    bool StillHolds() const { return FolderUnchangedSince(stamp, StampFolder(GetWorkDir())); }
};
// Lists the work folder. A folder that cannot be listed stops the caller's action: the exception
// says "<stopped>: the work folder "<folder>", which holds the runs' files, cannot be listed
// (<cause>)." A missing folder holds no files.
TRunFilesInFolder ReadRunFilesInFolder(const String& stopped);

// Deletes the run's .out, .sum, .log and, with `errorFileToo`, .err; missing files are ignored.
// Returns the files that stay, as DeleteAllRunFiles does.
std::vector<String> DeleteRunOutputFiles(int runId, bool errorFileToo = false);
// Deletes the .out and .sum a kernel that was stopped had written of the run; returns the files
// that stay, as DeleteAllRunFiles does.
std::vector<String> DeleteStoppedRunOutput(int runId);
// What a delete of runs' files did: the run files that stay, each as "<name> (<why>)", and the
// files of other names bearing the runs' numbers, which it kept.
struct TRunFilesDeleted {
    std::vector<String> left, kept;
};
// Deletes every run file of the run in the work folder. `stopped` is what the folder that cannot
// be listed stops (see ReadRunFilesInFolder).
TRunFilesDeleted DeleteAllRunFiles(int runId, const String& stopped);
// The same for several runs from one listing of the folder, whatever their number. `progress`, when
// given, hears how many of the run files are done of how many and may answer false to stop: the
// files not yet reached stay, and are not listed as left.
TRunFilesDeleted DeleteRunsFiles(const TRunFilesInFolder& folder, const std::vector<int>& runIds,
                                 const std::function<bool(size_t done, size_t total)>& progress = nullptr);
// "\rFiles of other names in "<work folder>" that the program did not write are kept: <files>.",
// empty for none.
String OtherFilesKeptText(const std::vector<String>& kept);
// Deletes every plain, not hidden file of the folder whose name matches the mask
// (wildcards '*' and '?', letter case ignored); returns how many matched. The files that could
// not be removed are added to `left` when given, as "<name> (<why>)".
int DeleteFilesByMask(const String& folder, const String& mask, std::vector<String>* left = nullptr);
// Whether the disk of the folder has less than 64 KB left for this user (a folder that cannot be
// looked at is not called full).
bool DiskIsFull(const String& folder);
// A list of files that stay for a message: the first few, then how many more.
String FilesLeftText(const std::vector<String>& left);
// "<done>, but N of its files in "<work folder>" could not be removed: <files>." and what that
// means for the runs made after.
String RunFilesLeftText(const String& done, const std::vector<String>& left);

// The folder with a trailing delimiter added when missing, then the name.
String JoinPath(const String& folder, const String& name);
// Cuts the text at its last '.'; unchanged without one.
void RemoveExtension(String& text);
