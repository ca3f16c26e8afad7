// Journey steps that recur in quelmgui's journeys, each ending in a line break so that steps and
// scripts can be joined.
#pragma once

#include <string>

namespace quelmgui_steps {

// The main window is shown (on whichever project).
inline const std::string kMainWindow = "window ^RavuzAVEDE .*Database:\n";

// File > Exit from the main window, confirmed with Yes.
inline const std::string kExitConfirmed = "menu File > Exit\n"
                                          "window ^Confirm$\n"
                                          "click class=QAbstractButton text=^Yes$\n";

// The question at exit whether to store the changed run, answered Yes.
inline const std::string kSaveTheChanges = "window ^Confirm$\n"
                                           "text class=QLabel is ^Save the changed information\n"
                                           "click class=QAbstractButton text=^Yes$\n";

// Run 1 alone chosen and calculated with F9 (no options dialog for one run); the journey's
// environment gives the kernel's deadline as KERNEL_DEADLINE_MS.
inline const std::string kCalculateTheFirstRun = "menu Runs > Deselect All Runs for execution\n"
                                                 "dblclick name=grdRuns at 150,28\n"
                                                 "timeout ${KERNEL_DEADLINE_MS}\n"
                                                 "key F9\n"
                                                 "text name=txtResultsDetailed is ^Available$\n"
                                                 "timeout 10000\n";

// The archive window's "Finished archiving." acknowledged, and the window closed.
inline const std::string kArchiveFinishedAndClosed = "window ^Information$\n"
                                                     "text class=QLabel is ^Finished archiving\\.$\n"
                                                     "click class=QAbstractButton text=^OK$\n"
                                                     "window - Archive Run: \n"
                                                     "text name=btnClose is ^Close$\n"
                                                     "click name=btnClose\n"
                                                     "gone - Archive Run:\n";

// The lower boundary conditions closed, then the locations editor under them; the main window shows
// again and the program is left with File > Exit > Yes.
inline const std::string kCloseLowerBoundariesAndExit = "window - Lower Boundary Conditions$\n"
                                                        "close\n"
                                                        "gone - Lower Boundary Conditions$\n"
                                                        "window - Locations$\n"
                                                        "close\n"
                                                        "gone - Locations$\n" +
                                                        kMainWindow + kExitConfirmed;

} // namespace quelmgui_steps
