// Numbers typed at prompts: hexadecimal unless marked "&D" for decimal, and an empty
// answer meaning no value. Also the packing of four bytes into a little-endian word.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

// Prints the prompt with the entry hint and reads a line. An empty line sets empty = 1 and
// leaves value alone; anything else sets empty = 0 and a value (never ends the program).
void InputHexDec(const std::string& prompt, int& value, int& empty);
// As InputHexDec; an empty answer gives 0.
int InputHex(const std::string& prompt);
// The strict conversion of a 1 to 8 digit hexadecimal answer; leading blanks are removed
// from the text. An empty or longer text prints "Too long hexa string!" and ends the
// program.
int HexToInt(std::string& text);
// Byte 0 is the least significant byte.
void PackBytes(uint32_t& value, int b0, int b1, int b2, int b3);
void UnpackBytes(uint32_t value, int& b0, int& b1, int& b2, int& b3);

// The answer rule of InputHexDec, on a line that is not empty.
int ParseHexDec(const std::string& line);

// "a.b.c.d" as a 32-bit word, a in the top byte. A bad text gives 0 and, unless quiet,
// an error message.
void IPdat_to_32(const std::string& text, uint32_t& value, int quiet);
// Decimal, "H" then hexadecimal digits, or "B" then binary digits.
int InputDecHexBin(const std::string& prompt);
void InputHexDec64(const std::string& prompt, int64_t& value, int& empty);
int64_t InputHex64(const std::string& prompt);
void SwapHalves(uint32_t& value);
void Swap32(uint32_t& value);
// "Press any key to continue", then a sleep that a key cuts short.
void PressAnyKeyMs(int ms);

} // namespace k7q
