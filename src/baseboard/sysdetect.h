// Bringing the unit to a known state: genlock check, detection, module re-initialisation.
#pragma once

namespace k7q {

// Mode 1 initialises an uninitialised genlock block with the given output-standard word.
void ChkGlk(int mode, int stdWord);
// Detects base boards and modules (mask limits the active slots) and waits for them.
void GetConf(int mask, int verbosity);
void ReinitHct();

} // namespace k7q
