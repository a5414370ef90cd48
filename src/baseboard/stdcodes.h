// The 4-bit output video standard code and its decoded flags.
#pragma once

#include <string>

namespace k7q {

// A standard the program has no table for: the standard is the technician's choice and the
// same for every module, routine and turn of a loop, so the refusal is said once per action,
// by whichever routine meets it first.
void StdMsg(const std::string& text);

// Decodes code AND 0xF. Codes 8 and 9 are undefined: a message (StdMsg), and no output is
// written.
void Bit_NewStd(int code, int& stdNum, int& is1080pB, int& isHd, int& isSd, int& is3gA, int& is3gB, int& isProg,
                int& is1125, int& is50Hz);
// The 11-character name of a code; "???????????" for 8, 9 and anything outside 0-15.
void T9b_StdName(int code, std::string& name);

// The UHD mode of bits 5-4 of an output-standard word, six characters.
std::string UhdModeText(int mode);

} // namespace k7q
