// Transceiver channels 17 and 19 of every module carry the base board's IP links. Their
// set-up for a link speed (PLLs, CDRs, PMA and DFE from the settings database), their
// calibration, the averaging of adapted DFE taps into the database, the database dump
// screen and log, and the per-channel presets in the identity EEPROM.
//
// A pair of module masks selects the channels: bit m of the first for LCH 17 of slot m, of
// the second for LCH 19; only active modules (gModAct) are touched. Every module is
// reached with its own select word (Sx AND 0xF2) OR m x 256; the caller's word is left
// as it was.
#pragma once

#include "module/gxdb.h"

#include <string>

namespace k7q {

constexpr int kIpLchA = 17, kIpLchB = 19;
// Link speeds (interface-board rate codes): 10G and 12G5.
constexpr int kGxSpeed10G = 5, kGxSpeed12G5 = 7;
// The general item 1 every 12G5 database entry carries.
constexpr int kGxSpeedCode12G5 = 0x77;
constexpr int kGxPresets = 4;

// The EEPROM address of preset p (1-4) of channel 17 or 19.
int GxPresetAddress(int lch, int preset);
// The log file of a module serial number.
std::string GxDbLogName(int serial);

void QZ27x_T9b1719_Gx_Ini(int& Sx, int modMask, int speed, int verbose);
void QZ27x_T9b1719_IniFpma(int& Sx, int mask17, int mask19, int speed, const GpDBTable& gp,
                           const FpmaDBTable& fpma);
void QZ27x_T9b1719_IniFdfe(int& Sx, int mask17, int mask19, int speed, const FdfeDBTable& fdfe, int verbose);
void QZ27x_T9b1719_UsrCal(int& Sx, int mask17, int mask19, int verbose);
// False when a channel's adaptation did not end or its taps were not read: that channel keeps
// its settings, and the run is no success. noTaps, when given, gets bit m set for each module
// with such a channel.
bool QZ27x_T9b1719_DfeAvg(int& Sx, int mask17, int mask19, GpDBTable& gp, FdfeDBTable& fdfe, int preset,
                          int toolsVersion, int count, int store, int verbose, int* noTaps = nullptr);
// The "GxDB Dump for T9B LCH17 & LCH19" screen; mod and view are kept for the next visit.
void QZ27x_T9b1719_GxDB_Dis(int& Sx, int& mod, int& view, GpDBTable& gp, FdfeDBTable& fdfe, TqvaDBTable& tqva,
                            FpmaDBTable& fpma);
// preset 0 logs presets 1 and 2 from the EEPROM, 1 or 2 that one, any other value the
// current database (preset then becomes -1).
void QZ27x_T9b1719_GxDB_Log(int& Sx, int modMask, int& preset, GpDBTable& gp, FdfeDBTable& fdfe,
                            TqvaDBTable& tqva, FpmaDBTable& fpma, int verbose, int& errors);
void QZ27x_T9b1719_GxDB_Burn(int& Sx, int mask17, int mask19, int preset, int mode, GpDBTable& gp,
                             FdfeDBTable& fdfe, TqvaDBTable& tqva, FpmaDBTable& fpma, int verbose,
                             int& errors);
// Preset `preset` of every active module into the database; errors is the sum of the blocks'
// error levels. Returns the modules (bit m: slot m) whose blocks had errors.
int QZ27x_T9b1719_GxDB_RdEepr(int& Sx, int preset, GpDBTable& gp, FdfeDBTable& fdfe, TqvaDBTable& tqva,
                              FpmaDBTable& fpma, int quiet, int& errors);

} // namespace k7q
