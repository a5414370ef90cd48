// The interface-board boot-loader service screen: identity, firmware file, verify, flash,
// bad-code flash, update check, page dump, single-page erase and write, HEX text dump.
#pragma once

namespace k7q {

// ZQVA link: the board of Sx; on return Sx holds the last selection made in the menu.
void Zqva_BL_Menu(int& Sx);
// TQVA link: the board of the selected module on the UART of gTqvaCh.
void Tqva_BL_Menu();

} // namespace k7q
