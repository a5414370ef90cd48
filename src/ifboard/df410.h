// The screens of the four-channel retimer boards: the ZQVA retimer menu's position table,
// the retimer and module transceiver screen, the status log, and the register and eye
// screens of the TQVA boards (and their ZQVA twin). The board menus themselves are declared
// in chipmenus.h.
#pragma once

#include <string>

namespace k7q {

// The retimer at board position 0-7 of the board kind that Sx names: its bus, address, the
// module lanes facing it and the label of its channels. position is written back masked;
// found says whether a target was set.
void Zqva_DF410_ChLabel(int& Sx, int& position, int& bus, int& address, int& lch0, int& lch1, std::string& label,
                        int& info, int& found);
// The retimer and module transceiver screen. request on the way out: 0 back to the menu,
// -1..-8 board position 0-7, 1 the next position.
void Zqva_DF410_Screen(int& Sx, int& bus, int& address, int& lch0, int& lch1, std::string& label, int& info,
                       int& request);
// The status log "Df410_log.txt" of the retimer's four channels, until Esc.
void Zqva_DF410_Debug(int& Sx, int& bus, int& address, int& level);

// The register and eye screens of the retimer boards.
void Tqva_DF410_EditReg8Z();
void Tqva_DF410_EditReg9W8Z();
void Zqva_DF410_EditReg(int& Sx);

} // namespace k7q
