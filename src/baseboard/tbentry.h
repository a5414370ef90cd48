// Entries and keys as the base-board test tools read them.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

// A typed text read as hexadecimal: leading blanks skipped, digits up to the first other
// character; no digit gives 0, and a number past 32 bits the nearest 32-bit value,
// 0xFFFFFFFF (never the low digits alone, which would write a value nobody typed).
uint32_t HexVal(const std::string& text);
// A typed text read as a decimal integer (rounded, 0 when there is no number).
int DecVal(const std::string& text);
// A prompt ("? " follows); false when the entry was empty, value unchanged then.
bool PromptHex(const std::string& prompt, uint32_t& value);
bool PromptDec(const std::string& prompt, int& value);
// A prompt ("? " follows) read as a decimal integer: an empty entry is 0.
int InputDec(const std::string& prompt);
// F1-F8 give slot 0-7, F9 -1 (all); anything else -2.
int FKeySlot(const std::string& key);
// The selected slot as one hexadecimal digit (slot + 1), "*" for a negative selection.
std::string CurModText();

} // namespace k7q
