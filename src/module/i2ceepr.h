// I2C transactions on a module's buses through its mailbox, and the EEPROM tools built on
// them: page writes with acknowledge polling, block reads, file load and save, the random
// test, the clear, the "DUMP I2C EEPROM" screen, a register editor and a test menu.
//
// Data arrays hold one byte value (0-255) per element; one array carries the bytes written
// and receives the bytes read. Sx must have a low byte of 0 (the local route).
#pragma once

#include "platform/files.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace k7q {

// Identity EEPROM of every module.
constexpr int kEprBus = 1;
constexpr int kEprAdd = 0xA0;
constexpr int kEprSize = 8192;
constexpr int kEprBlock = 64;       // test and clear block
constexpr int kEprPollTries = 1001; // acknowledge polls after a page
constexpr int kEprFileChunk = 32;

// status: 0 every byte acknowledged; -1 refused (bad Sx or the mailbox failed).
void I2C(int& Sx, int bus, int addr, int nwr, int nrd, int& status, std::span<int> data);
// present = status XOR 1: only 1 means present.
void I2cProbe(int& Sx, int bus, int addr, int& present);
// The register routines return whether every byte was acknowledged. A read that was not
// leaves its outputs as they were (data[0] holds the register number): no value came.
// A masked write whose read failed writes nothing.
bool I2cWrReg(int& Sx, int bus, int addr, int reg, int value);
bool I2cRdReg(int& Sx, int bus, int addr, int reg, int& value);
bool I2cWrMsk(int& Sx, int bus, int addr, int reg, int mask, int& value);
bool I2cRd(int& Sx, int bus, int addr, int reg, int count, std::span<int> data);

// Page size and address bytes of an EEPROM of that size.
int I2cEprPageSize(int size);
int I2cEprAddrBytes(int size);

// The EEPROM routines return whether the device took or delivered every byte. A write
// stops at the first page that fails, with one message: "I2C WR EEPR wait for EEPROM ready
// time out!" when the device refused the page or never came ready after it, none when the
// mailbox could not carry it (its message has been shown).
bool I2cEprWr(int& Sx, int bus, int addr, int size, int start, int count, std::span<const int> data);
// count at most 255; data must hold at least two elements for the address bytes. A read
// that failed leaves data[0] (and data[1]) holding the address bytes: nothing was read.
bool I2cEprRd(int& Sx, int bus, int addr, int size, int start, int count, std::span<int> data);
bool I2cEprLdFile(int& Sx, int bus, int addr, int size, int start, const std::string& file);
// A range that could not be read whole leaves no file.
bool I2cEprSvFile(int& Sx, int bus, int addr, int size, int first, int last, const std::string& file);
// errors: mismatching bytes, -1 when the device does not answer (at the probe or at any
// write or read of the test).
void I2cEprChk(int& Sx, int bus, int addr, int startBlock, int size, int& errors);
bool I2cEprClr(int& Sx, int bus, int addr, int startBlock, int size);
// A read that failed gives "-- " for every byte (hexadecimal) or an empty text.
bool I2cEprHexStr(int& Sx, int bus, int addr, int size, int start, int count, std::string& text);
bool I2cEprAscStr(int& Sx, int bus, int addr, int size, int start, int count, std::string& text);
// True when every byte of the file was read back equal.
bool I2cEprVerifyFile(int& Sx, int bus, int addr, int size, int start, const std::string& file);

// Shared by the module's dump screens. A typed number as the program's reader takes
// "&H" + text, into value (its 32 bits as an int). A number past its field (0..max) is refused
// with NumberRefused: false, value left alone, never cut to the bits the field takes.
bool DumpHexVal(const std::string& text, int& value, uint32_t max);
// An address typed for a save or a load, converted strictly as HexToInt does (an empty or
// over-long text ends the program); one past max, the last byte of the device, is refused
// (NumberRefused, false, value left alone).
bool DumpHexAddr(std::string& text, int& value, uint32_t max);
// Written anew, whole or not at all (WriteFileBytes); the result names the reason it failed.
FileResult DumpWriteFile(const std::string& file, const std::vector<char>& bytes);
// A name typed at a prompt that stays in the current directory.
bool DumpPlainName(const std::string& name);
// A line typed at a prompt on row 23, the row cleared first.
std::string DumpRow23Prompt(const std::string& prompt);
// The save dialog: file selector (extension "bin", may create), then the start and the
// inclusive end address within the size bytes of the device; save is called once with them
// unless the dialog is left or an address refused.
void DumpSaveDialog(const std::string& title, int size, std::string& file,
                    const std::function<void(int first, int last, const std::string& file)>& save);

// The cursor and page keys of a dump screen of 16 rows of 16 bytes from base: Home, End
// (the last page of size bytes), the arrows (wrapping inside the page), PgUp/PgDn by 256
// and Ctrl+PgUp/Shift+F3 by 4096. Returns false for any other key.
bool DumpMoveKey(const std::string& key, int size, int& base, int& row, int& col);

void QZ27x_I2cEprDump(int& Sx, int& bus, int& addr, int& size, const std::string& title);
void QZ27x_I2CDump(int& Sx, int& bus, int& addr, int& count);
void QZ27x_I2cTstMenu(int& Sx, int& bus, int& addr, int& size);

} // namespace k7q
