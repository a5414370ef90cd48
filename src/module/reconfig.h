// Transceiver reconfiguration: the numbered analog settings, presets, receive rates,
// recalibration and raw register access of a module's transceivers.
//
// Every operation selects its target in GxCfgReg (2 x LCH receive side, 2 x LCH + 1
// transmit side, 65 fPLL, 66 ATX PLL), requests the interface, does its masked writes
// (each followed by the busy poll) and releases it or hands it to calibration.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

// ---- Reconfiguration targets and registers (byte addresses) -------------------------
constexpr int kGxTargetFpll = 65;
constexpr int kGxTargetAtx = 66;
constexpr int kRcfgBusCtl = 0x000;
constexpr uint32_t kRcfgBusMask = 3;
constexpr uint32_t kRcfgBusRequest = 2, kRcfgBusRelease = 3, kRcfgBusCalibrate = 1;
constexpr int kRcfgCalReg = 0x400;
constexpr uint32_t kRcfgCalAtx = 0x01, kRcfgCalRx = 0x02, kRcfgCalTx = 0x20, kRcfgAdapt = 0x40;
constexpr int kRcfgRxStatus = 0x4E8;

// Analog setting indexes.
enum PmaParam : int {
    kPmaPO1 = 0, kPmaPO2, kPmaPR1, kPmaPR2, kPmaVOD, kPmaDCG, kPmaACG, kPmaVGA,
    kPmaTRM, kPmaHiR, kPmaBwE, kPmaSLR, kPmaBwO,
    kPmaCount, // 13 settings shown on the PMA screen
    kPmaTap1 = 21, kPmaTap11 = 31,
};

// An analog preset: PO1, PO2, PR1, PR2, VOD, DCG, ACG, VGA, and HiR or -1 when the
// preset leaves it alone.
struct PmaPreset {
    int mode;
    int po1, po2, pr1, pr2, vod, dcg, acg, vga;
    int hir;
};
// The preset of a mode, or nullptr when the mode is not defined.
const PmaPreset* FindPmaPreset(int mode);

void QZ27x_LdOdiTbl();
void QZ27x_LdRxRateTbl();

void QZ27x_Wr_Emphasis(int& Sx, int lch, int index, int value);
// True when every register of the setting came from the module; otherwise value is left
// as it was and is not to be shown or written back.
bool QZ27x_Rd_Emphasis(int& Sx, int lch, int index, int& value);
// flags bit 0: the transmit values (and HiR where the preset has one), bit 1: the receive
// values. An undefined mode shows its message and writes nothing.
void QZ27x_IniPMA(int& Sx, int lch, int flags, int mode);
// Every value below -98 leaves its setting as it is.
void QZ27x_SetPmaAll(int& Sx, int lch, int po1, int po2, int pr1, int pr2, int vod, int dcg, int acg, int vga,
                     int trm, int hir, int bwe, int slr, int bwo);
// status: the receive-rate field read, or kRxRateNotRead when it did not come (version 0
// then writes nothing).
constexpr int kRxRateNotRead = -1;
void QZ27x_RxRate(int& Sx, int lch, int gxVersion, int rate, int& status);
// The BwO setting for a receive-rate status (8: 3, 24: 2, 32: 1, 40: 0); for any other
// status `kept`, with "RxRate status error" unless the status was not read (the mailbox
// has said so).
int RxRateBwO(int status, int kept);
// side 1: transmit, 2: receive.
void QZ27x_ReCal(int& Sx, int lch, int side);
void QZ27x_ReCalTxRx(int& Sx, int lch);
// False (value left as it was) when the register did not come.
bool QZ27x_RdPmaReg(int& Sx, int lch, int tx, int word, uint32_t& value);
void QZ27x_WrPmaReg(int& Sx, int lch, int tx, int word, uint32_t value);
// Into the program directory (left current); the file written is named on the message line.
void QZ27x_DumpPmaRegs(int& Sx, int lch, const std::string& fileName);
void QZ27x_CopyTxSel(int& Sx, int lch, int flag);
void QZ27x_SetRxMode(int& Sx, int lch, int mode);
void QZ27x_SetLoopMode(int& Sx, int lch, int mode);

// The steps of a reconfiguration bracket, for the routines that build on this one.
bool ReCfgSxOk(const char* routine, int Sx);
// The check of Sx, the channel noted, the target selected and the interface requested; false
// (nothing done) for a refused Sx.
bool ReCfgOpen(const char* routine, int& Sx, int lch, int target);
bool ReCfgLchOk(const char* routine, int lch);
void ReCfgSelect(int& Sx, int target);
void ReCfgRequest(int& Sx);
void ReCfgRelease(int& Sx);
void ReCfgHandOver(int& Sx);
// With the interface requested: both sides of the channel recalibrated, the interface handed
// to calibration and the recalibration bits cleared again.
void ReCfgReCalBoth(int& Sx, int lch);
// Register layouts and values shared with the base-FPGA transceiver routines.
// A sign-and-magnitude setting: register, write mask, sign bit, magnitude bits.
struct RcfgField {
    int reg;
    uint32_t mask;
    uint32_t sign;
    uint32_t mag;
};
// Settings PO1, PO2, PR1, PR2 (0-3).
extern const RcfgField kTxTapFields[4];
// The reverse loop-back fields in write order: value for mode 1 (pre-CDR) and mode 2
// (post-CDR); every other mode writes 0.
struct LoopField {
    int reg;
    uint32_t mask;
    uint32_t pre, post;
};
extern const LoopField kLoopFields[5];
// The transmit PLL select byte built from one nibble of 0x45C (upper: bits 7-4).
uint32_t TxPllSelByte(uint32_t r45C, bool upper);
// Receive rate byte (0x4E8) and transmit rate field (0x464 bits 3-1) of the lower (true)
// or the higher rate.
constexpr uint32_t RxModeRateByte(bool lower) { return lower ? 27 : 35; }
constexpr uint32_t TxModeRateField(bool lower) { return lower ? 0 : 4; }
// Register, mask and sign bit of DFE tap 1-11.
void DfeTapReg(int tap, int& reg, uint32_t& mask, uint32_t& sign);

// The DCG code of a setting value and back.
int DcgCode(int v);
int DcgValue(int code);

} // namespace k7q
