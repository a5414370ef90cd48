// The transceiver settings database: per module slot and channel, the settings a link was
// set up with (speed and interface-board configuration, FPGA DFE taps, interface-board
// equaliser and driver, FPGA PMA values, when and how warm). It is filled from a settings
// text file ("#GXData_V0") plus live values, shown as fixed-format lines, and kept per
// channel and preset as a 64-byte block in the module identity EEPROM. The callers own
// the tables; the settings file's value tables are program-wide (GxcGpVal and its
// neighbours).
#pragma once

#include "state/globals.h"

#include <string>

namespace k7q {

// [module slot 0-7][channel 0-23][item]
using GpDBTable = GxModLchTable<16>;   // general
using FdfeDBTable = GxModLchTable<12>; // DFE tap count and taps 1-11 (encoded)
using TqvaDBTable = GxModLchTable<8>;  // interface board, receive side 0-3, transmit 4-7
using FpmaDBTable = GxModLchTable<16>; // FPGA PMA values 0-12, three spares

inline const std::string kGxcFileHeader = "#GXData_V0";

// Preset blocks in the identity EEPROM.
constexpr int kGxBlockSize = 64;
constexpr int kGxBlockFirst = 304, kGxBlockLast = 815;
constexpr int kGxBlockMinSize = 12;
constexpr int kGxDbVersion = 0xDB01;

// Seconds since 1970-01-01 00:00 of the local clock.
int64_t GxLocalSeconds();

// status: 0 read; 1 a line without "=", an unknown name or a bad value (reading goes on);
// 2 a bad "#LCH" or "#MOD" list; 3 no header (reading stops).
void QZ27x_GXC_File_NxVar(const std::string& file, int keep, GxcGpTable& gp, GxcTqvaTable& tqva,
                          GxcFpgaTable& fpga, int& status);
void QZ27x_GxDB_Build(int& Sx, const std::string& file, int preset, int modMask, GpDBTable& gp,
                      FdfeDBTable& fdfe, TqvaDBTable& tqva, FpmaDBTable& fpma, int& status);
void QZ27x_GpDB_Upd(int& Sx, int mod, int lch, GpDBTable& gp, int preset, int toolsVersion);

void QZ27x_GXC_Gp_Str(int& Sx, int mod, int lch, const GpDBTable& gp, std::string& heading,
                      std::string& line);
void QZ27x_GXC_Fdfe_Str(int mod, int lch, const FdfeDBTable& fdfe, std::string& heading, std::string& line);
void QZ27x_GXC_Tqva_Str(int mod, int lch, const TqvaDBTable& tqva, std::string& heading, std::string& line);
void QZ27x_GXC_Fpma_Str(int mod, int lch, const FpmaDBTable& fpma, std::string& heading, std::string& line);

// The temperature code the database holds when the sensor could not be read: the
// sensor's own "no reading".
constexpr int kGxTempNotRead = 0;

// mode 0 read, 1 verify, 2 write, 3 write and verify. status: 0 success; 1 checksum error
// on reading or mismatch on verifying; 2 added for a wrong signature; 4 the block could not
// be written or read (the database entry is left as it was); 5 illegal address (or a size
// that does not fit a block).
constexpr int kGxStatusNoAccess = 4;
void QZ27x_BurnEepr_GxData(int& Sx, int mode, int& size, int& version, int mod, int lch, GpDBTable& gp,
                           FdfeDBTable& fdfe, TqvaDBTable& tqva, FpmaDBTable& fpma, int address, int& status);

} // namespace k7q
