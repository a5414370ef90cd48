// Numbers typed at prompts: hexadecimal unless marked "&D" for decimal, and an empty
// answer meaning no value. Also the packing of four bytes into a little-endian word.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

// The message of a typed number that does not fit its field, followed by what was typed. The
// entry is refused whole: a number past its field is never cut to its low bits nor taken as
// the nearest value it holds, both of them values nobody typed.
inline const std::string kNumberRefused = "Number out of range, not taken: ";
// Says kNumberRefused with the typed text (ErrMsg).
void NumberRefused(const std::string& typed);
// True when a typed value, rounded to a whole number, lies within lo..hi (its field); else
// NumberRefused(typed) and false.
bool TypedFits(const std::string& typed, double value, double lo, double hi);

// Prints the prompt with the entry hint and reads a line. An empty line sets empty = 1 and
// leaves value alone; anything else sets empty = 0 and a value (never ends the program). A
// number past 32 bits (hexadecimal past 8 digits, "&D" outside -2147483648 .. 4294967295)
// is refused with NumberRefused and counts as an empty line: value is left alone.
void InputHexDec(const std::string& prompt, int& value, int& empty);
// As InputHexDec; an empty answer gives 0, and a refused one is asked for again. A field
// narrower than 32 bits says its largest value: a number past it (or below 0) is refused too.
int InputHex(const std::string& prompt, uint32_t max = UINT32_MAX);
// The strict conversion of a 1 to 8 digit hexadecimal answer; leading blanks are removed
// from the text. An empty or longer text prints "Too long hexa string!" and ends the
// program.
int HexToInt(std::string& text);
// Byte 0 is the least significant byte.
void PackBytes(uint32_t& value, int b0, int b1, int b2, int b3);
void UnpackBytes(uint32_t value, int& b0, int& b1, int& b2, int& b3);

// The answer rule of InputHexDec, on a line that is not empty; false (value left alone, nothing
// said) when the number does not fit 32 bits.
bool ParseHexDec(const std::string& line, int& value);

// "a.b.c.d" as a 32-bit word, a in the top byte. A bad text gives 0 and, unless quiet,
// an error message.
void IPdat_to_32(const std::string& text, uint32_t& value, int quiet);
// Decimal, "H" then hexadecimal digits, or "B" then binary digits; a number past 32 bits is
// refused and asked for again.
int InputDecHexBin(const std::string& prompt);
// As InputHexDec and InputHex in 64 bits.
void InputHexDec64(const std::string& prompt, int64_t& value, int& empty);
int64_t InputHex64(const std::string& prompt);
void SwapHalves(uint32_t& value);
void Swap32(uint32_t& value);
// "Press any key to continue", then a sleep that a key cuts short.
void PressAnyKeyMs(int ms);

} // namespace k7q
