// Numbers typed at prompts: hexadecimal unless marked "&D" for decimal, and an empty
// answer meaning no value. Also the packing of four bytes into a little-endian word.
#pragma once

#include <climits>
#include <cstdint>
#include <string>

namespace k7q {

// The message of a typed number that does not fit its field, followed by what was typed. The
// entry is refused whole: a number past its field is never cut to its low bits nor taken as
// the nearest value it holds, both of them values nobody typed.
inline const std::string kNumberRefused = "Number out of range, not taken: ";
// Says kNumberRefused with the typed text (ErrMsg).
void NumberRefused(const std::string& typed);
// Where a field clamps what is typed into its range, the value taken is said with the typed
// text: "Number out of range, taken as <taken>: <typed>" (NoteAWhile).
void NumberClamped(const std::string& typed, int taken);
// The same with the value taken as the prompt writes it (a hexadecimal prompt's digits).
void NumberClamped(const std::string& typed, const std::string& taken);
// True when a typed value, rounded to a whole number, lies within lo..hi (its field); else
// NumberRefused(typed) and false.
bool TypedFits(const std::string& typed, double value, double lo, double hi);

// Every number entry names its field: the largest value a hexadecimal entry may take, the
// lowest and highest of a decimal one. A number past its field is refused whole with
// NumberRefused (never cut to its low bits, never replaced by 0 or a default), so that the
// caller does nothing with it.
inline constexpr uint32_t kHex32 = UINT32_MAX;
inline constexpr uint32_t kHex16 = 0xFFFF;
inline constexpr uint32_t kHex8 = 0xFF;
// A select word typed by hand: its 16 bits (board kind and route, slot, sister board).
inline constexpr uint32_t kSxMax = 0xFFFF;
// An I2C bus number travels to the module as one byte of the mailbox command.
inline constexpr int kI2cBusMax = 0xFF;

// A typed text read as hexadecimal: leading blanks skipped, digits up to the first other
// character; no digit gives 0. A number past max is refused: NumberRefused says so and
// false comes back, value left alone.
bool HexVal(const std::string& text, uint32_t& value, uint32_t max);
// A typed text read as a decimal integer (rounded, 0 when there is no number); one outside
// lo..hi is refused as HexVal refuses.
bool DecVal(const std::string& text, int& value, int lo, int hi);
// A prompt ("? " follows); false when the entry was empty or refused, value unchanged then.
bool PromptHex(const std::string& prompt, uint32_t& value, uint32_t max);
bool PromptDec(const std::string& prompt, int& value, int lo, int hi);
// A prompt's answer: nothing typed, a number taken, or a number refused (said, value unchanged).
enum class Typed { Empty, Taken, Refused };
Typed EnterHex(const std::string& prompt, uint32_t& value, uint32_t max);
Typed EnterDec(const std::string& prompt, int& value, int lo, int hi);
// A prompt whose empty entry is 0: value := 0 then. False only when the entry was refused,
// value unchanged.
bool PromptHexOr0(const std::string& prompt, uint32_t& value, uint32_t max);
bool PromptDecOr0(const std::string& prompt, int& value, int lo, int hi);
// A prompt ("? " follows) read as a decimal integer: an empty entry is 0, a refused one is
// asked for again.
int InputDec(const std::string& prompt, int lo, int hi);
// The widest field of a typed number: 32 bits, taken from -2147483648 up to 4294967295 (from
// 0x80000000 up as its bit pattern).
inline constexpr int64_t kField32Lo = INT32_MIN;
inline constexpr int64_t kField32Hi = UINT32_MAX;
// Prints the prompt with the entry hint and reads a line. An empty line sets empty = 1 and
// leaves value alone; anything else sets empty = 0 and a value (never ends the program). A
// number outside its field lo..hi (as typed: hexadecimal from 0 up, "&D" with its sign; never
// wider than 32 bits) is refused with NumberRefused: false comes back, empty is 1 and value is
// left alone, so that the caller does nothing with it.
bool InputHexDec(const std::string& prompt, int& value, int& empty, int64_t lo, int64_t hi);
// As InputHexDec; an empty answer gives 0, and a refused one is asked for again. Every field
// says its largest value: a number past it (or below 0) is refused.
int InputHex(const std::string& prompt, uint32_t max);
// The strict conversion of a 1 to 8 digit hexadecimal answer; leading blanks are removed
// from the text. An empty or longer text prints "Too long hexa string!" and ends the
// program.
int HexToInt(std::string& text);
// A line typed at row, col after the prompt, converted strictly as HexToInt does; a number past
// max is refused (NumberRefused, false, value left alone), never cut to its low bits. The line
// as typed goes to *typed when asked for.
bool PromptHexAt(int row, int col, const std::string& prompt, uint32_t max, int& value,
                 std::string* typed = nullptr);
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
