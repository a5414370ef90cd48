// The hexadecimal memory editor that the HPS and codec-buffer tools share: 512 bytes on
// screen, navigation, save and load of 256-byte blocks to ".Bin" files, a ramp fill, live
// refresh and a help text. What differs between the two memories is described by a
// MemView; the screens and keys are the same.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace k7q {

struct MemView {
    // Move count bytes (at most 256) between the memory at address and entries
    // 0..count-1; false when the bytes did not move.
    std::function<bool(int count, uint32_t address, std::span<int> bytes)> read;
    std::function<bool(int count, uint32_t address, std::span<const int> bytes)> write;
    // Why no transfer can run at all, "" when they can. Save, load and fill refuse with it,
    // and the view shows it while its rows cannot be read.
    std::function<std::string()> blocked;
    uint32_t start = 0, low = 0, high = 0; // high: the last byte address
    // Right/Left, Ctrl+Right/Ctrl+Left, Ctrl+PgDn/Ctrl+PgUp.
    uint32_t bigStep = 0, midStep = 0, smallStep = 0;
    // Rows as little-endian words (header 03020100) rather than bytes in address order.
    bool wordView = false;
    int mbDigits = 4;
    int moduleCol = 37;
    std::string moduleLabel;
    std::function<std::string()> moduleText;
    bool slotKeys = false;   // F1-F8 select a slot
    bool startKey = false;   // Ctrl+Home goes back to the start address
    bool elevenFill = false; // "z" fills with 0x11 instead of the ramp
    // The address is a signed 32-bit number: a typed address with bit 31 set is negative
    // and the bounds make it the low bound (else typed addresses are unsigned).
    bool signedAddress = false;
    std::function<void()> nextModule;
    std::string saveTitle, loadTitle, help;
};

// The editor; module >= 0 is selected on entry, and holds the selection on return.
void MemEdit(const MemView& view, int& module);

} // namespace k7q
