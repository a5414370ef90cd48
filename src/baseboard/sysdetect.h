// Bringing the unit to a known state: genlock check, detection, module re-initialisation.
#pragma once

namespace k7q {

// Mode 1 initialises an uninitialised genlock block with the given output-standard word.
void ChkGlk(int mode, int stdWord);
// What detection does with a module that has not booted when its boot wait ends.
enum class LateModule {
    // Power-cycled and waited for again, up to five times; still down, the program ends.
    // Start-up and the technician's re-detections need every module.
    Retry,
    // Named once, by the boot wait's time-out or, back but silent again at once, by its own;
    // failed for the action and shown not tested, never power-cycled; the others go on. A
    // key that has just rebooted the modules: a test key into its image, the update menu's
    // G and R, the default update.
    LeaveOut,
};

// Detects base boards and modules (mask limits the active slots) and waits for them.
void GetConf(int mask, int verbosity, LateModule late = LateModule::Retry);
void ReinitHct();

} // namespace k7q
