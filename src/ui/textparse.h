// Splitting the small text formats of the program: settings lines with "'" comments,
// typed lists of channel or slot numbers, path names and configuration lines.
// Positions in a text count from 1.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

// Texts as the program compares them: only a-z change case; only blanks are trimmed. A key
// code (the extended-key byte 0xFF, or NUL, and a scan code) comes back as it is: its scan
// code is no letter (Ctrl+F5 is 0x62, F8 is 0x42), and upper-cased it would be a key nobody
// pressed. So no screen can turn one key into another by upper-casing it, whichever of the
// two routines it calls.
std::string UCase(std::string text);
// A key as the menus compare it: a typed letter upper-cased, every other key as it is.
std::string UCaseKey(const std::string& key);
std::string LTrim(const std::string& text);
std::string RTrim(const std::string& text);
std::string Trim(const std::string& text);
// The leading decimal number of a text (blanks skipped, sign and fraction taken), 0 when
// there is none.
double Val(const std::string& text);
// As Val, and "&H" followed by hexadecimal digits (blanks skipped before it) reads as an
// unsigned hexadecimal number, stopping at the first character that is not a digit. Every
// digit counts: the caller refuses a number that does not fit its field rather than keep
// part of it or the nearest value it holds.
double ValAmp(const std::string& text);
// True when the value, rounded as CIntRound rounds, lies within lo..hi.
bool FitsInt(double value, int lo, int hi);
// True when the text, blanks around it aside, is one number as Val reads it (sign, digits,
// a point and digits) and nothing else.
bool IsNumberText(const std::string& text);
// Rounds to the nearest integer, halves to the even neighbour, kept within int range.
int CIntRound(double value);

// Splits at the last separator (backslash, or "/" of a native path).
void SplitPath(const std::string& path, std::string& dir, std::string& name);
// Splits at the first "'".
void SplitComment(const std::string& line, std::string& code, std::string& comment);
void NextTokenSep(const std::string& text, int& pos, const std::string& delims, std::string& token,
                  int& found);
// Blank, comma and tab separate tokens; the last token of a text is found too.
void NextToken(const std::string& text, int& pos, std::string& token, int& found);
// "1-4, 6" with base 1 gives bits 0 to 3 and 5. A number outside base..base+31 gives
// mask 0 and err 1. The text is trimmed in place.
void ParseBitList(std::string& text, int base, uint32_t& mask, int& err);

void NextNumber(const std::string& text, int& pos, int& value, int& found);
void NextQuoted(const std::string& text, int& pos, std::string& inner, int& found);
void SepToBlank(std::string& text);
void SplitKeyValue(std::string& line, std::string& word, std::string& key, std::string& value);

} // namespace k7q
