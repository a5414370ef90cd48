// Menus and screens of the retimer, LMH and MACOM interface boards, and what their board
// menus share.
#pragma once

#include <string>

namespace k7q {

void Tqva_LMH_Menu();
void Tqva_LMH_EyeMenu();
void Tqva_LMH_EditReg(int& unit);
void Tqva_MAC_Menu();
void Tqva_MAC_EditReg(int& unit);
void Tqva_DF410_Menu();
void Zqva_DF410_Menu(int& Sx, int& bus, int& address);

// Row 1 of a board menu: the title, and at column 60 "<F1-F8> Module:" with the current
// module (1-8) or "*" for all, that in colour moduleFg when one is given.
void TqvaMenuTitle(const std::string& title, int moduleFg = -1);
// The module field of row 1 alone, as the title writes it.
void TqvaMenuModuleField(int moduleFg = -1);
// The module slot (0-7) that F1-F8 stand for; -1 for any other key.
int TqvaMenuModuleSlot(const std::string& key);
// F1-F8 select module 0-7. True when the key was one of them.
bool TqvaMenuModuleKey(const std::string& key);
// Whether the board of the current module runs its firmware. One held in its boot loader is
// said once: a menu moved to it by F1-F8 is left rather than drawn and used for it.
bool TqvaBoardRuns();
// The board screens work on one module: on the broadcast selection, module 0 is selected
// first.
void TqvaOneModule();
// The link set-up of the 320000-baud board menus: (detection,) identity, debug mode, the
// PIC and then the module's UART to 320000 baud. False, with nothing set up, when the
// detection finds the board in its boot loader (said once): the menu has nothing to work on.
bool TqvaLinkSetup320k(bool detect, std::string& identity);
// "PIC Port status:" and ports A, B, C of the current module's PIC, then a key.
void TqvaPortStatus();

} // namespace k7q
