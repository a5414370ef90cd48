// The PIC firmware image in memory: 64-byte pages read from an Intel HEX file.
#pragma once

#include <array>
#include <string>

namespace k7q {

// Clears the image to blank (unset words read 0x3FFF, or every byte 0xFF with the
// byte-addressing flag) and loads the file into it. Each problem is shown with ErrMsg and
// stops the reading; the pages read before it stay. True only when the whole file was
// read without a problem, the end record included; gHexCode_Ok keeps the answer.
bool GetHexCode(const std::string& path, int byteAddr);
// The same, saying how it ended. A missing file has had its one message, which names the
// directory it was looked for in: a caller adds none of its own about it.
enum class HexLoad { Ok, Missing, Bad };
HexLoad LoadHexCode(const std::string& path, int byteAddr);
// The "bad code" image: 0xAA at every even offset and 0x3F at every odd one of the
// loaded pages; page addresses and count stay.
void SetBadHexCode();
// Dumps the loaded image to "Hexcode.txt" in the current directory.
void WrHexCodeTxt();
// One page of 32 words on a cleared screen, then a key.
void DisCodePage(const std::string& title, const std::array<int, 32>& words);

} // namespace k7q
