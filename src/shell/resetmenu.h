// The reset menu and its stress loops: main power, the unit reset line and endurance
// loops that power-cycle or reboot the unit and re-run the start-up checks each turn.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

void ResetMenu();

// The loops run until the technician stops them. Every sleep runs in full; a key pressed
// meanwhile is taken at once and acts at the end of the turn: LoopPicPower ends on any
// key, the others on Q or Esc.
void LoopPowerOn();
void LoopPowerOnDwl();
void LoopPowerOnHid();
void LoopPicPower();
void LoopBootReset8();
void LoopBootG5W();
void LoopBootMod(int mode);
void LoopSwPll(int mode);

} // namespace k7q
