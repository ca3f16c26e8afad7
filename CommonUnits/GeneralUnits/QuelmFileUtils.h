#pragma once
// Folders from the registry and the open database, and the names of the per-run files.
//
// Every per-run file is named by the run's integer key (RunID) and lies in the work
// folder: the open database's path without its extension. The names have one spelling with
// lower-case extensions (.qmi .out .sum .log .err .bot), shared with the model kernel. The
// temporary folder is the run-time library's GetTempDir ($TMP, $TEMP, $TMPDIR, /tmp).
#include "platform/rtl/FileUtils.h"

#include <functional>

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

// Deletes the run's .out, .sum, .log and, with `errorFileToo`, .err; missing files are ignored.
// Returns the files that stay, as DeleteAllRunFiles does.
std::vector<String> DeleteRunOutputFiles(int runId, bool errorFileToo = false);
// Deletes the .out and .sum a kernel that was stopped had written of the run; returns the files
// that stay, as DeleteAllRunFiles does.
std::vector<String> DeleteStoppedRunOutput(int runId);
// Deletes every "<RunID>.*" in the work folder; returns the files that stay, each as
// "<name> (<why>)", empty when none does.
std::vector<String> DeleteAllRunFiles(int runId);
// The same for several runs, reading the work folder once whatever their number. `progress`, when
// given, hears how many of the matched files are done of how many and may answer false to stop:
// the files not yet reached stay, and are not listed as left.
std::vector<String> DeleteRunsFiles(const std::vector<int>& runIds,
                                    const std::function<bool(size_t done, size_t total)>& progress = nullptr);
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
