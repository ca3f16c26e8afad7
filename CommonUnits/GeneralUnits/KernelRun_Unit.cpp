#include "CommonUnits/GeneralUnits/KernelRun_Unit.h"

#include "CommonUnits/GeneralUnits/DxTxtFle.h"
#include "CommonUnits/GeneralUnits/QuelmFileUtils.h"
#include "CommonUnits/GeneralUnits/Utils_Format_Unit.h"
#include "CommonUnits/GeneralUnits/Utils_Misc_Unit.h"

#include "platform/framework/CheckLst.h"
#include "platform/framework/Dialogs.h"
#include "platform/rtl/Classes.h"

#include <csignal>
#include <fstream>
#include <sys/statvfs.h>

namespace {

// A few blocks free or less: the kernel's files stopped where the disk ended.
String KernelRunFullDiskNote(const String& folder)
{
    struct statvfs fs {};
    if (::statvfs(FileNameToOs(folder).c_str(), &fs) != 0)
        return String();
    if (static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize >= 64 * 1024)
        return String();
    return " The disk of the work folder " + folder + " is full.";
}

} // namespace

TKernelOutcome RunKernel(const String& inputFileName, TRunWindowMode windowMode)
{
    const String workDir = GetWorkDir();
    RunAndWait(GetKernelExeName(), {inputFileName}, workDir, static_cast<int>(windowMode));
    // a kernel that was killed leaves the files it had not finished under hidden names
    // (".<RunID>.out.part-XXXXXX"); nothing writes them any more
    for (const String& part : FindFiles(workDir, "." + ChangeFileExt(inputFileName, String()) + ".*.part-*"))
        DeleteFile(JoinPath(workDir, part));
    return ClassifyKernelEnd(LastRunEnd(), workDir, inputFileName);
}

TKernelOutcome ClassifyKernelEnd(const TProgramEnd& end, const String& folder, const String& inputFileName)
{
    if (!end.Started)
        return {rsNotStarted, "Run interrupted, could not create process: " + ExtractFileName(GetKernelExeName()) +
                                  " " + DescribeProgramEnd(end) + " (" + GetKernelExeName() + ")."};
    const String incomplete = " The output of this run is not complete.";
    if (end.Signal == SIGINT)
        return {rsInterrupted, String()}; // stopped from the keyboard
    if (end.Signal != 0)
        return {rsInterrupted, "The model " + DescribeProgramEnd(end) + " before it ended." + incomplete +
                                   KernelRunFullDiskNote(folder)};
    const String errorFile = JoinPath(folder, ChangeFileExt(inputFileName, ".err"));
    const TRunResultState listed = ClassifyErrorFile(errorFile);
    if (listed == rsModelError)
        return {rsModelError, String()};
    const String diskFull = KernelRunFullDiskNote(folder);
    if (listed == rsInterrupted) {
        if (!diskFull.empty() && FileSize(errorFile) == 0)
            return {rsInterrupted, "The model " + DescribeProgramEnd(end) + " and left an empty error file " +
                                       errorFile + "." + diskFull + incomplete};
        return {rsInterrupted, String()};
    }
    if (end.ExitCode != 0)
        return {rsInterrupted, "The model " + DescribeProgramEnd(end) + " without an error listing." + incomplete +
                                   diskFull};
    const String summary = JoinPath(folder, ChangeFileExt(inputFileName, ".sum"));
    const String output = JoinPath(folder, ChangeFileExt(inputFileName, ".out"));
    if (!FileExists(summary) && !FileExists(output))
        return {rsInterrupted, "The model ended without writing its output files " + ExtractFileName(summary) +
                                   " and " + ExtractFileName(output) + "." + diskFull};
    return {rsSucceeded, String()};
}

TRunResultState ClassifyErrorFile(const String& errorFilePath)
{
    if (!FileExists(errorFilePath))
        return rsSucceeded;
    if (FileSize(errorFilePath) == 0)
        return rsInterrupted;
    // Twelve lines, whatever they say, are what the kernel leaves after ^C.
    if (CountLines(errorFilePath) == 12)
        return rsInterrupted;
    return rsModelError;
}

int CountLines(const String& filePath)
{
    std::ifstream file(FileNameToOs(filePath), std::ios::binary);
    if (!file)
        throw EInOutError("Cannot open file \"" + filePath + "\"");
    int count = 0;
    for (String line; std::getline(file, line);)
        ++count;
    return count;
}

String ReadTextFile(const String& filePath)
{
    TStringList lines;
    lines.LoadFromFile(filePath);
    lines.LineBreak = lbCRLF;
    return StripExtendedAscii(lines.Text());
}

void LoadOutputHeaderItems(bool checked, const String& filePath, TCheckListBox* list)
{
    if (!FileExists(filePath)) {
        MessageDlg("Internal error: output file not found", mtError, TMsgDlgButtons{mbOK}, 0);
        return;
    }
    TDxTextFile file(filePath);
    for (;;) {
        if (!file.ReadLine())
            return; // no header line
        const String& text = file.Line().Text();
        if (text.empty())
            return; // an empty line ends the search as well
        if (text[0] != '*')
            break;
    }
    const TDxLine& header = file.Line();
    for (int n = 3; n <= header.FieldCount(); ++n) {
        const int index = list->Items()->Add(header.Field(n));
        list->SetChecked(index, checked);
    }
}
