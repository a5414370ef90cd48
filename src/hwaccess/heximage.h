// The PIC firmware image in memory: 64-byte pages read from an Intel HEX file.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace k7q {

// Clears the image to blank (unset words read 0x3FFF, or every byte 0xFF with the
// byte-addressing flag) and loads the file into it. A file that is not there, or whose
// reading met a problem, costs one message naming the file (its directory with it when it
// is missing); a problem stops the reading and the pages read before it stay. True only
// when the whole file was read without a problem, the end record included; gHexCode_Ok
// keeps the answer.
bool GetHexCode(const std::string& path, int byteAddr);
// The same, saying how it ended. The file has had its one message when the load is not Ok:
// a caller adds none of its own about it.
// Refused: there, but not read at all (not a plain file, too long).
enum class HexLoad { Ok, Missing, Bad, Refused };
HexLoad LoadHexCode(const std::string& path, int byteAddr);

// A HEX file read whole into memory, before anything is known of the flash it goes to:
// its pages in the order the file first touches them, -1 for a byte the file sets none of.
struct HexFile {
    std::vector<int> add;
    std::vector<std::array<int, 64>> bytes;
};
// Reads and checks the whole file without a message. `problem` holds the first problem
// (the reader's text; for a file refused, why), "" when the load is Ok or the file is
// missing; the pages read before a problem stay in `f`.
HexLoad ReadHexFile(const std::string& path, HexFile& f, std::string& problem);
// The image from a file read: blank where it sets nothing (see GetHexCode), gHexCode_Ok
// set to `whole`.
void PutHexImage(const HexFile& f, int byteAddr, bool whole);

// The "bad code" image: 0xAA at every even offset and 0x3F at every odd one of the
// loaded pages; page addresses and count stay.
void SetBadHexCode();
// Dumps the loaded image to "Hexcode.txt" in the current directory; false (said) when it
// could not be written, and the file there is none of this image.
bool WrHexCodeTxt();
// One page of 32 words on a cleared screen, then a key.
void DisCodePage(const std::string& title, const std::array<int, 32>& words);

} // namespace k7q
