// Keys as integers, for the screens that read them so, and small byte utilities.
//
// A key code is the character code of an ordinary key, 0x100 OR the scan code of an
// extended key (F1 0x13B, Up 0x148, Ctrl+PgUp 0x184), or -1 when no key is waiting.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

// The code of a key text as the keyboard returns it.
int KeyCodeOf(const std::string& key);

// Waits for a key, polling every 1 ms; never returns -1.
int WaitKeyCode();
// "Any key to continue" at the cursor, then WaitKeyCode.
int AnyKeyCode();
// Copies count bytes forward, in 32-bit words when count is a multiple of 4. The areas
// must not overlap.
void CopyMem(void* dst, const void* src, int count);

int GetKeyCode();
// As WaitKeyCode, with letters upper-cased.
int WaitKeyCodeUp();

uint32_t ByteSwap32(uint32_t value);
void ByteSwap32Var(uint32_t& value);
uint64_t ByteSwap64(uint32_t low, uint32_t high);
void ByteSwap64Var(uint64_t& value);
uint16_t ByteSwap16(uint16_t value);
void ByteSwap16Var(uint16_t& value);
int BitRev8(int value);
// 1 when the low byte is above 32.
int IsPrintChar(int value);
void FillMem(void* buf, int value, int len);
int64_t InputHex64Dec(const std::string& prompt);

// A 256-byte hex and character dump from (row, 5); waits for a key and returns its code.
int HexDump256(const uint8_t* buf, int ignored, int row);

// One memory window of the editor below.
struct MemEditState {
    uint64_t addr = 0; // window address, a multiple of 256
    int cursor = 0;    // byte offset of the cursor in the window
    uint64_t lo = 0;   // lowest address
    uint64_t hi = 0;   // highest address
    int elemSize = 1;  // 1, 2, 4 or 8 bytes
};
// One turn of the 256-byte window editor over buf (the window's bytes, read by the
// caller at state.addr). Keys it handles move the window or the cursor; any other key's
// code is returned, -1 when it handled the key or none was waiting.
int MemEdit256(int row, const uint8_t* buf, MemEditState& state, const std::string& extra);

} // namespace k7q
