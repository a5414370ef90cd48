// FPGA images on the modules: making the image set of a code sub-directory present,
// selected and running on the modules, with the image-store commands of hwaccess.
#pragma once

// Whoever works with image sets (the update menu, the loop tests) also sends the commands.
#include "hwaccess/fpgacmd.h"

#include <string>

namespace k7q {

// ---- Image sets of the code sub-directories ----------------------------------------
// Makes program directory\d current and tells a single set (0) from a dual one (1); -1
// and err 1 when the directory or its set is not usable.
void T9b_Check_DualRbf(const std::string& d, int& dual, int& err);
// Asks the slots of modPat about the set's images in the current directory.
// encDecPat < 0 on a dual set discovers what each slot runs.
void T9bDualRbf(int dual, int encDecPat, int modPat, int verbosity, int select, int& missing, int& changed,
                int& encCurrent);
// Transfers what is missing, selects the wanted images, and reboots and re-detects the
// modules when reboot is 1 and a running configuration has to change.
void SelRbf_on_Modules_GH(int reboot, const std::string& subDir, int encDecPat, int modPat, int verbosity);
// Reboots the modules of the current selection and detects the unit again, all modules
// selected at the end. Those that come back go on; one that does not, or falls silent again
// at once, is named once and left out for the rest of the key, shown not tested: never
// power-cycled, and the program goes on (LateModule::LeaveOut).
void RebootAndRedetect();
// The code sub-directory of the image the modules run, for a title: the part of gCurRbf
// before its first "^" ("" when it has none). "" as well when no module of modPat answered
// within the action: then nothing in it told which image runs, and an older name would
// title the test with an image that may be gone.
std::string RunningImageDir(int modPat);

} // namespace k7q
