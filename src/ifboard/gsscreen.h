// What the GS register screens of both board families show and do alike: the units'
// firmware words, the firmware-state line, the rail voltages, the reset and set-up of the
// units, and the PIC verify and program commands for one board or every board.
#pragma once

#include "hwaccess/ifboot.h"
#include "hwaccess/ifuart.h"
#include "ifboard/chipframe.h"

#include <functional>
#include <optional>
#include <span>
#include <string>

namespace k7q {

// One register of a unit: the value read (nothing when the reply did not come whole), or
// a write whose reply is dropped.
std::optional<int> GsRead(const IfLink& l, int unit, int reg);
// A register word as four hexadecimal digits, "----" for one that was not read.
std::string GsWord(std::optional<int> v);
void GsWrite(const IfLink& l, int unit, int reg, int data, int flag30 = 0);

// The end of a board's detection: false, with the message, for a board type not in
// `managed` (no message when the board or its module has had one within the action: an
// identity that was not read is no board type); else the register set of the board's map
// variant (selector 0 or 1) is loaded into set 0 (false when its file was refused), and any
// other selector is named in a message.
bool GsTakeBoard(const IfLink& l, std::span<const int> managed, int type, const std::string& name,
                 int selector, int comp);

// The register line at (12, 1): the register of set 0 under the cursor, read from the
// editor's unit. Nothing without a register set.
void GsShowRegLine(const IfLink& l, ChipRegEdit& r);

// The firmware file the board on the link should carry, chosen from its own key ("" when
// the firmware list chooses none); `name` gets its board text and `type` its type (255: no
// board answered).
std::string GsSlotFirmware(const IfLink& l, std::string& name, int& type);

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
void GsShowRails(int rails, bool read, float v1, float v2);

// The units' addresses, then the cable drivers' output and the equalisers' tuning.
void GsUnitSetup(const IfLink& l);
// Register 0x7F of every unit reset (bit 30, unit 0), then the set-up.
void GsResetUnits(const IfLink& l);

// How a screen reaches each slot's board for the all-board commands.
struct GsSlotAccess {
    int lastSlot = 7;
    std::function<bool(int slot)> reaches;     // whether the slot takes part
    std::function<void(int slot)> select;      // addresses the slot (after its heading)
    std::function<IfLink()> link;              // the selected slot's board
    std::function<FlashEnd(const std::string& file, int program, int& nErr)> flash;
};
// Verifies (program 0) or programs (1) the PIC of one board (on link l, its board text
// `name`): the screen's own file, "" when the firmware list chose none (then the list or its
// missing entry is named, and the board is left alone). The error count is said only when
// the board itself reported differences.
void GsFlashThisBoard(int program, const IfLink& l, const std::string& file, const std::string& name,
                      const std::function<FlashEnd(int program, int& nErr)>& flash);
// The same on every slot the access reaches, each against the firmware its own key
// chooses. Verifying ends with an empty line and a key. One message for each cause: a
// missing firmware list is said once, a slot without a board, or whose module or board
// failed, once.
void GsFlashAllBoards(int program, const GsSlotAccess& a);

} // namespace k7q
