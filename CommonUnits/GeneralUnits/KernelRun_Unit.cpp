#include "CommonUnits/GeneralUnits/KernelRun_Unit.h"

#include "CommonUnits/GeneralUnits/DxTxtFle.h"
#include "CommonUnits/GeneralUnits/QuelmFileUtils.h"
#include "CommonUnits/GeneralUnits/Utils_Format_Unit.h"
#include "CommonUnits/GeneralUnits/Utils_Misc_Unit.h"

#include "platform/framework/CheckLst.h"
#include "platform/framework/Dialogs.h"
#include "platform/rtl/Classes.h"

#include "platform/rtl/CheckedNumbers.h"

#include <chrono>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

// A few blocks free or less: the kernel's files stopped where the disk ended.
String KernelRunFullDiskNote(const String& folder)
{
    return DiskIsFull(folder) ? " The disk of the work folder " + folder + " is full." : String();
}

unsigned kernelStallPeriod = 0; // 0: the default or the environment's

// Whether the kernel gets on: the sizes and times of the run's files. A look reads the whole work
// folder, which holds the files of every run calculated in it (some 90 ms for 400,000 files), so
// none is made before the kernel has run half a second (most runs are over by then), and looks
// are at least twenty times as far apart as the last one took. The first look sets what the
// next ones compare with: the kernel counts as idle from its start until a look sees a change.
class TKernelProgressProbe {
public:
    TKernelProgressProbe(const String& folder, const String& runId)
        : folder_(FileNameToOs(folder)), prefix_(FileNameToOs(runId).SystemBytes() + "."), hidden_("." + prefix_),
          lastChange_(Clock::now()), lastLook_(lastChange_)
    {
    }
    unsigned IdleMilliseconds()
    {
        const auto now = Clock::now();
        if (now - lastLook_ >= lookPeriod_) {
            std::string signature = Signature();
            lastLook_ = Clock::now();
            lookPeriod_ = std::max<Clock::duration>(kLeastLookPeriod, 20 * (lastLook_ - now));
            if (looked_ && signature != signature_)
                lastChange_ = now;
            signature_ = std::move(signature);
            looked_ = true;
        }
        const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastChange_).count();
        return static_cast<unsigned>(std::min<long long>(idle, UINT_MAX));
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kLeastLookPeriod{500};
    std::string Signature() const
    {
        std::string signature;
        DIR* dir = ::opendir(folder_.SystemChars());
        if (!dir)
            return signature;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name(entry->d_name);
            if (!name.starts_with(prefix_) && !name.starts_with(hidden_))
                continue;
            struct stat st {};
            if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) != 0)
                continue;
            signature += std::string(name) + "|" + std::to_string(st.st_size) + "|" +
                         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "\n";
        }
        ::closedir(dir);
        return signature;
    }

    TOsName folder_;
    std::string prefix_, hidden_, signature_; // the prefixes in the system's bytes, as entries are read
    Clock::time_point lastChange_, lastLook_;
    Clock::duration lookPeriod_ = kLeastLookPeriod;
    bool looked_ = false;
};

} // namespace

unsigned KernelStallPeriod()
{
    if (kernelStallPeriod != 0)
        return kernelStallPeriod;
    unsigned fromEnvironment = 0;
    if (const char* text = std::getenv("QUELM_KERNEL_STALL_MS"))
        if (ReadWholeNumber(text, fromEnvironment, 1u, 86400000u) == NumberRead::Ok)
            return fromEnvironment;
    return 15 * 60 * 1000;
}

void SetKernelStallPeriod(unsigned milliseconds)
{
    kernelStallPeriod = milliseconds;
}

TKernelOutcome RunKernel(const String& inputFileName, TRunWindowMode windowMode, const TKernelStopQuery& stop,
                         const std::function<void()>& started)
{
    const String workDir = GetWorkDir();
    const String runId = ChangeFileExt(inputFileName, String());
    TKernelProgressProbe probe(workDir, runId);
    std::function<bool()> stopQuery;
    if (stop)
        stopQuery = [&] { return stop(probe.IdleMilliseconds()); };
    RunAndWait(GetKernelExeName(), {inputFileName}, workDir, static_cast<int>(windowMode), stopQuery, started);
    // a kernel that was killed leaves the files it had not finished under hidden names
    // (".<RunID>.out.part-XXXXXX"); nothing writes them any more. One that ended by itself with
    // success has none: the work folder, which may hold the files of a great many runs, is not
    // read then.
    std::vector<String> left;
    // Only the run's own files are the model's: a person's hidden file bearing the number stays.
    if (!LastRunEnd().EndedNormally())
        for (const String& part : FindFiles(workDir, "." + runId + ".*.part-*"))
            if (IntToStr(RunOfRunFileName(part)) == runId && !DeleteFile(JoinPath(workDir, part)) &&
                FileExists(JoinPath(workDir, part)))
                left.push_back(part + " (" + std::strerror(errno) + ")");
    TKernelOutcome outcome = ClassifyKernelEnd(LastRunEnd(), workDir, inputFileName);
    if (!left.empty())
        outcome.Message += String(outcome.Message.empty() ? "" : " ") + "The model's unfinished files in \"" + workDir +
                           "\" could not be removed: " + FilesLeftText(left) + ".";
    return outcome;
}

TKernelOutcome ClassifyKernelEnd(const TProgramEnd& end, const String& folder, const String& inputFileName)
{
    if (end.StoppedByUser)
        return {rsStopped, "Run " + ChangeFileExt(inputFileName, String()) +
                               " was stopped by the user before the model ended; it is not calculated."};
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
    std::ifstream file(FileNameToOs(filePath).SystemPath(), std::ios::binary);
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
