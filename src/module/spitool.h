// Tools for a module's SPI flash (24-bit addresses) and SPI EEPROM (16-bit addresses):
// identification, status register, read, page program, sector erase, the dump screens,
// file load and verify, and the random-pattern flash test with its menu.
//
// Sx: bits 11-8 the module, bits 15-12 the device (0 flash, 1 EEPROM); its low byte must
// be 0. Data arrays hold one byte value per element. Every routine that transfers returns
// whether all went through; the first failure has been reported and ends the routine.
// A device that does not answer (its status register reads 0xFF: the data line floats) is
// never dumped, saved or verified, and its time-outs cost one message per module within
// the technician's action.
#pragma once

#include <span>
#include <string>

namespace k7q {

constexpr int kSpiPollReads = 100001;
constexpr int kSpiFlashPage = 256;
constexpr int kSpiEeprPage = 32;
constexpr int kSpiLoadChunk = 128;
constexpr int kSpiSector = 0x10000;
constexpr int kSpiProtectAll = 0x1C;

// nwr bytes out from data, then nrd bytes in into data, in one chip-select cycle.
bool SPI(int& Sx, int nwr, int nrd, std::span<int> data);
bool SpiRdId(int& Sx, int& manufacturer, int& type, int& capacity);
bool SpiRdStatus(int& Sx, int& status);
bool SpiWrEna(int& Sx);
bool SpiWrDis(int& Sx);
bool SpiWrStatus(int& Sx, int value);
bool SpiRd_Add24(int& Sx, int address, int count, std::span<int> data);
bool SpiRd_Add16(int& Sx, int address, int count, std::span<int> data);
// data[0 .. count-1] is shifted up in place by the command and address bytes, so data must
// hold count + 4 (count + 3) elements; a program never crosses a page.
bool SpiWrPg_Add24(int& Sx, int address, int count, std::span<int> data);
bool SpiWrPg_Add16(int& Sx, int address, int count, std::span<int> data);
bool SpiErase(int& Sx, int address);

void SpiFlashDump(int& Sx);
void SpiEeprDump(int& Sx);
bool SpiLd(int& Sx, const std::string& file, int start, int swap);
// errors: differing bytes; -1 when the file is missing or the flash could not be read (it
// stopped answering part-way included).
void SpiVerify(int& Sx, const std::string& file, int start, int swap, int quiet, int& errors);
// blocks: 128-byte blocks per sector, 0 for ten at offsets 0, 128, 256 ... 32768. Returns the
// number of sectors not tested (the device did not answer, or stopped part-way, or a write
// failed before them), which badSectors never counts.
int SpiFlashTst(int& Sx, int nSec64K, int blocks, int quiet, int& badSectors);
void SpiFlashChk(int& Sx, int nSec64K, int blocks, int erase, int lineMode);
void SpiEraseSec(int& Sx, int nSec64K, int quiet);
void QZ27x_SpiTstMenu(int& Sx);

} // namespace k7q
