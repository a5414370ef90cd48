// The video generator of each module (timing of the output standard, play or record)
// and the calibration of its DDR memory.
#pragma once

namespace k7q {

// Sets up the generator of the selected module; slot only names the interface board.
// play 1 plays out, 0 records; r < 0 leaves the line register off.
void IniG(int slot, int& play, int& std, int& r, int& s, int& p2);
// Register 11, the transceivers and the generator of every active module.
void T9b_IniGAll(int play, int std, int r, int s, int p2);
// Checks the DDR calibration of the selected module, or of every active one while all
// are selected, and requests a new one where needed (always with force = 1).
void T9b_ChkDdrCal(int force);
void T9b_ChkDdrCal1(int force);
// The live DDR check screen.
void T9b_ChkDdrMenu();

} // namespace k7q
