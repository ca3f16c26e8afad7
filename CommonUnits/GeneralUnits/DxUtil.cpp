/*
 * Passes files and programs to the shell, returning its result as a plain int or, for a file
 * opened in its folder, as success or failure.
 */
#include "CommonUnits/GeneralUnits/DxUtil.h"

#include "platform/rtl/FileUtils.h"
#include "platform/win/WinShell.h"

int ShellExecuteFile(const String& file, const String& parameters, const String& folder, int showCommand)
{
    // The texts are passed whole: cutting a path at a fixed length would open another file.
    return static_cast<int>(ShellExecute(nullptr, String(), file, parameters, folder, showCommand));
}

int ShellExecuteProgramFile(const String& program, const std::vector<String>& arguments, const String& folder,
                            int showCommand)
{
    return static_cast<int>(ShellExecuteProgram(nullptr, program, arguments, folder, showCommand));
}

bool ExecuteFileInItsFolder(const String& file, const String& parameters, const String& folder)
{
    // Works on a copy, because the trimming below changes its argument in place and the caller's
    // folder must stay as it is.
    String workFolder = folder.empty() ? ExtractFilePath(file) : folder;
    RemoveTrailingBackslash(workFolder);
    // Result codes up to and including 32 are the shell's errors.
    return ShellExecuteFile(file, parameters, workFolder, SW_SHOWNORMAL) > 32;
}

void RemoveTrailingBackslash(String& path)
{
    if (!path.empty() && path.back() == PathDelim)
        path.pop_back();
}
