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

// What the readers give for a block that could not be read (the EEPROM or the module did
// not answer): a status, an information line and a MAC text of "--" fields, and the
// message of the MAC reader after its prefix.
inline const std::string kEeprNotReadStatus = "--             ";
inline const std::string kEeprNotReadInfo = "--  -----  --  ---  ----.----  ----.----";
inline const std::string kEeprNotReadMac = "-- -- -- -- -- --";
inline const std::string kEeprNotReadMsg = " - EEPR not read!";
// The temperature block reader's status for a block that was not read (1 and 2 are the
// checksum and signature faults).
constexpr int kEeprTempNotRead = 4;

void QZ27x_GenMacAdd(int productId, int& snMin, int& snMax, int& nMac, uint32_t& oui, uint32_t& nicBase);
// True when the block was written (unless verifyOnly) and read back equal. A refusal, a
// write that stopped or a read-back that did not come returns false, each with one message.
bool QZ27x_BurnEepr(int& Sx, int verifyOnly, EeprImage& image, int serial);
// False when the block could not be read: ok is 0, the texts are the kEeprNotRead ones
// (description empty) and serial keeps its value.
bool QZ27x_RdEeprInfo(int& Sx, int& serial, std::string& description, std::string& info, std::string& mac,
                      std::string& status, int& ok);
// The five characters the temperature screens show for a module's serial number: the number
// of a valid identity block, "xxxxx" for a block read and found not valid, and "-----" for a
// block that was not read (nothing is known of it).
std::string QZ27x_SerialText(int& Sx);
void QZ27x_GetEeprMac(int& Sx, int index, uint32_t& macLow, uint32_t& macHigh, int& ok);
// False when a write or read of the block failed: mode 0 then leaves every field as it was
// with status kEeprTempNotRead; modes 1 to 3 set status 1 (not verified).
bool QZ27x_BurnEepr_TempInf1(int& Sx, int mode, int& size, int& version, uint32_t& time, int& ambient,
                             int& code1, int& code2, int& code3, int address, int& status);

} // namespace k7q
