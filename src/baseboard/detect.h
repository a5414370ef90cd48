// Base-board and module detection, and the image-version rules.
#pragma once

namespace k7q {

// Detects both base boards, applies the image rules (which may end the program) and asks
// every slot's power PIC for its status; fills the detection variables.
void T9b_DetectHw();
// The detection results as a block of text at the cursor.
void T9b_StatusPanel(int labelColour, int valueColour, int presentColour);
// The modules of `mods` that do not answer a version command: its acknowledge is waited for as
// any command's, so that those silent are named in one message and failed for the action. One
// that answers is up, booting or not.
int Unanswered(int mods);
// The first run of consecutive slots in a mask: count, first and last slot.
void FirstModuleRun(int mask, int& n, int& first, int& last);

} // namespace k7q
