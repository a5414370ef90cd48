// The GS chips of the current module's interface board: menu and production screen.
//
// Both work on the board of the current module (the broadcast selection first selects
// module 0) through the UART of gTqvaCh, with the PIC in debug mode. The production screen
// moves the link to 320000 baud and leaves it there; the callers re-detect afterwards.
#pragma once

namespace k7q {

// The service menu of the GS equalisers and cable drivers at the link's speed.
void Tqva_GS_Menu();
// The register and production screen; the unit is set to 1 on entry and handed back as
// the technician left it (F1-F4).
void Tqva_GS_EditReg(int& unit);

} // namespace k7q
