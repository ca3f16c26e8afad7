#pragma once
// The cursor of the Windows API subset: the system's standard cursors (LoadCursor with a null
// module) and SetCursor, which shows one over the program's windows.
//
// - The hourglass (IDC_WAIT) shows over every window of the program (the toolkit's override
//   cursor) until another cursor is set: a long drawing keeps it whatever the pointer crosses.
// - The arrow (IDC_ARROW) takes the override away and becomes the cursor of the window under the
//   pointer, as any other shape (IDC_CROSS) does.
// - Where the program has no graphical toolkit running (a picture written without a window), the
//   calls only keep the current cursor: they show nothing.
// The system's cursors are shared: they are never destroyed (DestroyIcon is not for them).
#include "platform/win/WinGdi.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinResource.h"

inline const char* const IDC_ARROW = MAKEINTRESOURCE(32512);
inline const char* const IDC_IBEAM = MAKEINTRESOURCE(32513);
inline const char* const IDC_WAIT = MAKEINTRESOURCE(32514);
inline const char* const IDC_CROSS = MAKEINTRESOURCE(32515);

// One of the system's cursors above (module null); null for any other name or a module's own
// cursor resources, of which the programs here have none.
HCURSOR LoadCursor(HINSTANCE module, const char* name);
// Shows the cursor; returns the one shown before (null at first).
HCURSOR SetCursor(HCURSOR cursor);
// The cursor set last.
HCURSOR GetCursor();
