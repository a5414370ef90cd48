// The module processor's memory: word and burst access, the captured-picture reader and
// the memory editor. Everything goes to the selected module.
#pragma once

#include <cstdint>
#include <span>

namespace k7q {

// HPS memory is little-endian: entry 4j is bits 0-7 of the word at address + 4j. count is
// taken in whole words; a remainder of 1 to 3 bytes is not moved. A count beyond the
// buffer is refused with a message and nothing is moved. Each returns whether every word
// went through (a read that did not stops there; the rest of the buffer is as it was).
bool Hps_RdBytes(int count, uint32_t address, std::span<int> bytes);
bool Hps_WrBytes(int count, uint32_t address, std::span<const int> bytes);
// Bus block reads of at most 256 bytes; the caller's address advances by count.
bool Hps_RdBurst(uint32_t& address, int count, std::span<int> buffer);
// Reads one 8-bit 4:2:0 picture buffer into gPicY, gPicCb and gPicCr as 10-bit samples,
// chroma line-doubled, or interpolated between read lines when interpolate is 1. Sizes
// beyond the planes are refused with a message. False when the picture was not read
// whole: the planes then hold no picture to show or save.
bool Hps_RdPict(int npix, int nlines, uint32_t address, int interpolate);
// The hexadecimal editor on [low, high]; module >= 0 is selected on entry, and holds the
// selection on return.
void Hps_MemEdit(uint32_t start, uint32_t low, uint32_t high, int& module);

// Where picture buffer n (0-31) of the low-resolution capture lies.
constexpr uint32_t kLrPictBase = 0x1C000000;
constexpr uint32_t kLrPictSize = 0x100000;
constexpr uint32_t kLrStampA = 0x7FF00;
constexpr uint32_t kLrStampB = 0x7FF04;
constexpr uint32_t kLrCbOffset = 0x80000;
constexpr uint32_t kLrCrOffset = 0xA0000;

} // namespace k7q
