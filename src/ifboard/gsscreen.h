// What the GS register screens of both board families show and do alike: the units'
// firmware words, the firmware-state line, the rail voltages, the reset and set-up of the
// units, and the PIC verify and program commands for one board or every board.
#pragma once

#include "hwaccess/ifuart.h"

#include <functional>
#include <string>

namespace k7q {

// The firmware words of units 1 to 4 at (1, 21): two words each, from 0x7381/0x7382 with
// the variant selector 0 or 0x81/0x82 with 1; board type 0 and other selectors read
// nothing. Green when they are what the board's firmware-list entry describes.
void GsShowFirmwareWords(const IfLink& l, int type, int selector, const std::string& desc);

// The state of the board's PIC firmware against the list (Tqva_PIC_UpdSel's list state and
// update flag), and its colour: green only for " - All Ok".
std::string GsFirmwareState(int listState, int updFlag, int& fg);

// The rails a board carries a monitor for: 2 (V1 and V2) on type 2 from revision 3, 1 (V1)
// on type 5 from revision 1, else 0.
int GsRails(int type, int rev);
// V1 at (3, 70) and, with two rails, V2 at (3, 75), each green within its limits.
void GsShowRails(int rails, float v1, float v2);

// The units' addresses, then the cable drivers' output and the equalisers' tuning.
void GsUnitSetup(const IfLink& l);
// Register 0x7F of every unit reset (bit 30, unit 0), then the set-up.
void GsResetUnits(const IfLink& l);

// How a screen reaches each slot's board for the all-board commands.
struct GsSlotAccess {
    int lastSlot = 7;
    std::function<bool(int slot)> reaches;     // whether the slot takes part
    std::function<void(int slot)> select;      // addresses the slot (after its heading)
    std::function<std::string(std::string& name)> firmware; // detects: board text, firmware file
    std::function<int(const std::string& file, int program)> flash; // error number
};
// Verifies (program 0) or programs (1) the PIC of one board: the screen's own file.
void GsFlashThisBoard(int program, const std::function<int(int program)>& flash);
// The same on every slot the access reaches, each against the firmware its own key
// chooses. Verifying ends with an empty line and a key.
void GsFlashAllBoards(int program, const GsSlotAccess& a);

} // namespace k7q
