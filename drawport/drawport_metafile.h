#pragma once
// drawport: opening metafiles of the three kinds as enhanced pictures, saving them as 16-bit
// or enhanced metafiles, the file dialogs and the picture's palette.
#include "platform/win/WinMetafile.h"

#include <string>
#include <vector>

// Kind of the last file opened: 0 none yet, 1 enhanced, 2 16-bit, 3 placeable.
extern int picture_kind;
// What the conversion of the last 16-bit metafile opened left out (its records past the work a
// picture may take), for the person; empty when it kept all or the file was an enhanced one.
extern std::string conversion_shortfall;

// The picture of the file, or null after a failure shown in a message box owned by `owner`.
HENHMETAFILE open_metafile(const char* name, HWND owner);
// The size (in hundredths of a millimetre) given to the picture of a plain 16-bit metafile's
// bytes, which hold none of their own: read from its mapping mode and window extent.
METAFILEPICT plain_metafile_size(const std::vector<BYTE>& bytes);
// Writes the picture as a plain 16-bit metafile (no placeable header); 1 when the file was
// written, 0 when it could not be. `lost` (may be null) names what the format could not keep of
// the picture (empty when it kept all).
int save_windows_metafile(HENHMETAFILE picture, const char* name, std::string* lost = nullptr);
// Tells the person that `name` was written without what `lost` names.
void report_lost(HWND owner, const char* name, const std::string& lost);
// Tells the person, in a message box owned by `owner`, that the picture was not saved as `name`,
// and why where `why` says it.
void report_unsaved(HWND owner, const char* name, const std::string& why = std::string());
// Asks for a file name ("All Metafiles (*.?MF)"); non-zero when one was confirmed into `buffer`
// (260 characters).
int choose_metafile_name(HWND owner, char* buffer, int save);
// The palette of the picture's palette entries, or null when it has none.
HPALETTE metafile_palette(HENHMETAFILE picture);
