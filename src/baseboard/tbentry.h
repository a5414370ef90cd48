// Entries and keys as the base-board test tools read them.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

// A typed text read as hexadecimal: leading blanks skipped, digits up to the first other
// character; no digit gives 0. A number past 32 bits is refused: NumberRefused says so and
// false comes back, value left alone.
bool HexVal(const std::string& text, uint32_t& value);
// A typed text read as a decimal integer (rounded, 0 when there is no number); one outside the
// int range is refused as HexVal refuses.
bool DecVal(const std::string& text, int& value);
// A prompt ("? " follows); false when the entry was empty or refused, value unchanged then.
bool PromptHex(const std::string& prompt, uint32_t& value);
bool PromptDec(const std::string& prompt, int& value);
// A prompt ("? " follows) read as a decimal integer: an empty entry is 0, a refused one is
// asked for again.
int InputDec(const std::string& prompt);
// F1-F8 give slot 0-7, F9 -1 (all); anything else -2.
int FKeySlot(const std::string& key);
// The selected slot as one hexadecimal digit (slot + 1), "*" for a negative selection.
std::string CurModText();

} // namespace k7q
