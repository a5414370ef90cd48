// The field-timing, sync-stamp and audio tools of the low-resolution menu, on the selected
// module.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

// Samples the field counter, the genlock line counter and the stamps of buffers 0-7 once
// per field while the DMA runs (7 samples, 15 with bit 2 of the control word), then
// writes and shows "LRsync.txt". Bit 0 of ctrl is left cleared, the DMA stopped.
void Lr_FieldTiming(uint32_t& ctrl, uint32_t block, int audioMode);
// Prints every change of buffer 0's sync stamp until a key; leaves the audio grab on.
void Lr_SyncWatch(int audioMode);
// One line of the watch: the new stamp (counts unwrapped against the previous one) and
// the differences.
std::string Lr_StampLine(uint32_t prevA, uint32_t prevB, uint32_t a, uint32_t b);
void Lr_AudioModeEntry();
// typed "G": 16-bit samples, "g": 32-bit. Grabs, checks the ramp, and points the menu's
// picture address at the audio.
void Lr_AudioGrab(const std::string& typed, int& audioMode, uint32_t& pictAddr);
void Lr_LoopGrab();
void Lr_LoopRead();

} // namespace k7q
