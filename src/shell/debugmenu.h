// Service screens for the unit's power, reset and base-board PIC links that no main-menu
// command reaches.
#pragma once

namespace k7q {

// Main power, detection, PIC transmitter resets, a reset pulse, and a raw port read or write.
void DebugMenu();
// Detection step by step, then the base-board test screen.
void DetectTestMenu();
// Holds and releases the modules through base-board index 5, then PIC transmitter resets.
void ModResRunTest();

} // namespace k7q
