// The blocks of a module's identity EEPROM: the shared 12-byte header (big-endian checksum
// over bytes 4 to size-1, signature ESC "QXR", layout version, size), the information
// block with its serial number and MAC table, the MAC plan, and the 24-byte temperature
// blocks.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace k7q {

constexpr int kEeprImgSize = 256;
using EeprImage = std::array<int, kEeprImgSize>;

constexpr uint32_t kEeprSignature = 0x1B515852; // ESC "QXR"
constexpr int kEeprInfoVersion = 1;
constexpr int kEeprTempInf1 = 256, kEeprTempInf2 = 280; // primary and secondary block
constexpr int kEeprTempSize = 24;
constexpr int kEeprTempVer1 = 0xDA01, kEeprTempVer2 = 0xDA02;

// The product ID a board kind (Sx bits 3-0) carries, or -1.
int QZ27x_ProdIdOfSx(int Sx);
// Big-endian fields of n bytes at a byte of a block image.
uint32_t EeprGetBe(const EeprImage& img, int at, int n);
void EeprPutBe(EeprImage& img, int at, uint32_t v, int n);
// Sum of bytes 4 to size-1 (32-bit).
uint32_t QZ27x_EeprChkSum(const EeprImage& img, int size);

void QZ27x_GenMacAdd(int productId, int& snMin, int& snMax, int& nMac, uint32_t& oui, uint32_t& nicBase);
void QZ27x_BurnEepr(int& Sx, int verifyOnly, EeprImage& image, int serial);
void QZ27x_RdEeprInfo(int& Sx, int& serial, std::string& description, std::string& info, std::string& mac,
                      std::string& status, int& ok);
void QZ27x_GetEeprMac(int& Sx, int index, uint32_t& macLow, uint32_t& macHigh, int& ok);
void QZ27x_BurnEepr_TempInf1(int& Sx, int mode, int& size, int& version, uint32_t& time, int& ambient,
                             int& code1, int& code2, int& code3, int address, int& status);

} // namespace k7q
