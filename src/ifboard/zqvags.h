// The GS chips of the interface boards reached through the ZQVA link: menu and screen.
#pragma once

#include <span>
#include <string>

namespace k7q {

// Chooses a board (a module slot, the J2F board or the word as it stands) and opens its GS
// screen between a debug-mode entry and exit of the board's PIC. A first key that opens a
// target returns right after that target's screen; otherwise the menu runs until Q or Esc.
void Zqva_GS_Menu(int& Sx, int info, const std::string& key);
// The GS register and eye screen of the board Sx selects; lch0 and lch1 are the module
// transceiver channels of the board's two links, info the counter panel's display mode.
// Runs until Q or Esc, or ends at once on a board type it does not manage. The PIC stays
// in debug mode.
void Zqva_GS_EditReg(int& Sx, int unit, int lch0, int lch1, const std::string& title, int info);
// Detects the board Sx selects and, when its type is one of `types`, opens its GS register
// screen between a debug-mode entry and exit of its PIC; otherwise says it has no GS.
void Zqva_GS_Open(int& Sx, std::span<const int> types, int lch0, int lch1, const std::string& title, int info,
                  std::string& key);

} // namespace k7q
