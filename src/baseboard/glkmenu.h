// The genlock screens: the output-standard menu, the register-level genlock menu and the
// live reference-phase editor.
#pragma once

namespace k7q {

// "T9B Base Glk": output standard, one-line delay, UHD mode and SFP speed.
void T9bGlk_StdMenu();
// The standard menu with host access (its G key reaches the modules), only while the
// genlock identity read last shows a supported board.
void VideoStdMenu();
// "Genlock Menu:"; withModules 1 also looks at module register 0x1002 of slots 0 and 1.
void T9bGlk_Menu(int withModules);
// Edits the reference offset and line on the given row while keys are held; the cursor is
// left where it was. The second argument is not used.
void T9bGlk_RefPhaseEdit(int row, int spare);

} // namespace k7q
