// Tools for a video module's DDR memory: the 1 KB pattern fill and its check, and three
// dump screens. Words are 32 bits; block b of 1 KB starts at word address 256 b.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

constexpr int kDdrBlockWords = 256;
constexpr int kDdrScreenWords = 128; // 16 rows of 8 words
// The module memory in 32-bit words (512 MB).
constexpr int kDdrWords = 0x8000000;

// mode 0: every word value; 1: i + value; 2: random seeded with value; 3: random seeded
// with value + value2, carrying value2 in word 2 and value in word 3.
void QZ27x_FillDDR_1KB(int& Sx, int block, int mode, uint32_t value, uint32_t value2);
// Mode 3 only. errors: differing words, -1 when the block could not be read.
void QZ27x_ChkDDR_1KB(int& Sx, int block, int mode, uint32_t seed1, uint32_t seed2, int passes, std::string& text,
                      int& errors);
// Positions in 128-byte units; the key that left the screen is returned.
void QZ27x_DDRDump(int& Sx, const std::string& title, int& position, std::string& key);
// Positions in 256-byte units.
void QZ27x_DDRDump16B(int& Sx, const std::string& title, int& position, std::string& key);
// Positions as word indexes.
void QZ27x_DDRView32(int& Sx, const std::string& title, int& index, std::string& key);

} // namespace k7q
