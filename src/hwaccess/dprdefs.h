// Constants of the mailbox to the module FPGAs: index codes of the port pairs, dual-port-RAM
// addresses, command codes, module register addresses and the poll budgets.
#pragma once

#include <cstdint>

namespace k7q {

// ---- Index codes of an index/data pair (index port = data port + 1) ----------------
constexpr int kIdxReset = 0;    // base-board reset register
constexpr int kIdxAdrHi = 3;    // low byte of a DPR address with bit 8 or 9 set
constexpr int kIdxDataFix = 12; // data at the latched address, no increment
constexpr int kIdxDataInc = 13; // data from the latched address on, incrementing
constexpr int kIdxAdrLo = 14;   // DPR address below 0x100
constexpr int kIdxAccType = 15; // DPR access type

// ---- Dual-port-RAM addresses -------------------------------------------------------
constexpr int kDprBcastWin = 0x00; // reaches the same mailbox byte of every module
constexpr int kDprPageReg = 0x2A;
constexpr int kDprDoorbell = 0x2C;
constexpr int kDprWinLo = 0x40;   // window of slot m = 0-5: 0x40 + 32 m
constexpr int kDprWinHi = 0x180;  // window of slot m = 6, 7: 0x180 + 32 m
constexpr int kDprHiMask = 0x300; // address bits that need kIdxAdrHi
constexpr int kDprPageNone = 255; // page parked on when host access is switched off
constexpr int kOsdPortNone = 0x306;

// ---- Mailbox layout ----------------------------------------------------------------
constexpr int kMbxPageSize = 32;
constexpr int kMbxPages = 256;
constexpr int kMbxCmd = 32; // command byte; packet byte k sits at index 32 + k
constexpr int kMbxAck = 33;
constexpr int kMbxAckDone = 0;
constexpr int kMbxAckBusy = 255;  // also the ACK preset in packet byte 1
constexpr int kDprBufSize = 1024; // gSndBuf, gRcvBuf

// ---- Command codes -----------------------------------------------------------------
constexpr int kDprCmdWr16 = 0x08;
constexpr int kDprCmdRd16 = 0x09;
constexpr int kDprCmdWr8 = 0x0A;
constexpr int kDprCmdRd8 = 0x0B;
constexpr int kDprCmdWrBlk = 0x0C;
constexpr int kDprCmdRdBlk = 0x0D;
constexpr int kDprCmdGetVersion = 0x10;
constexpr int kDprCmdWr32 = 0x13;
constexpr int kDprCmdRd32 = 0x14;
constexpr int kDprCmdI2cXfer = 0x15;
constexpr int kDprCmdWr32Lw = 0x1C;
constexpr int kDprCmdRd32Lw = 0x1D;
constexpr int kDprCmdGetIoBrd = 0x21;
constexpr int kDprCmdUpdate = 0x22;
constexpr int kDprCmdFile = 0x27;
constexpr int kDprCmdBus = 0x2E;
// Sub-commands of kDprCmdUpdate (packet byte 2).
constexpr int kDprUpdChunk = 0;
constexpr int kDprUpdExecute = 1;
constexpr int kDprUpdReboot = 10;
// Sub-commands of kDprCmdFile (packet byte 2).
constexpr int kDprFileCurFpgaName = 0;
constexpr int kDprFilePresent = 1;
constexpr int kDprFileSelect = 3;
constexpr int kDprFileTransfer = 4;
constexpr int kDprFileSlotName = 5;
constexpr int kDprFileClearAll = 10;
// Flags of an image transfer (packet byte 3); 0 is a data chunk.
constexpr int kTfBegin = 0x81;
constexpr int kTfEnd = 0x82;
// Guards the clear-all command against a stray packet: sent as two words, low byte first,
// and known to the module's software.
constexpr uint32_t kClearSlotsGuard[2] = {0x5A3C96E1, 0x0F1E2D4B};

// Bus-block mode byte: step * 16 + width code (bits 1-0) + pass-through bit 2, + 8 to write.
constexpr int kBusModeWrite = 0x08;
constexpr int kBusMaxCount = 256;
// Largest transfers the 1024-byte packet buffers and the count bytes allow.
constexpr int kBlkMaxWr = kDprBufSize - 8;
constexpr int kBlkMaxRd = kDprBufSize;
constexpr int kI2cMaxCount = 255;
constexpr int kFpgaNameMax = 64;
// Bulk data of the update and image-store commands, by mailbox index (packet byte + 32).
constexpr int kMbxUpdData = 44;  // update chunk data
constexpr int kMbxTfName = 36;   // name field of an image-transfer begin
constexpr int kMbxTfData = 48;   // image chunk data
constexpr int kChunkMax = 512;
constexpr int kFpgaSlots = 32;

// 32-bit accesses above 0xFFFF go to the processor-side space at this base.
constexpr uint32_t kHpsLwBase = 0xFF200000;
constexpr int kRegSpaceTop = 0xFFFF;

// ---- Poll budgets (port reads, never clock time) -----------------------------------
constexpr int64_t kAckReadsDefault = 150000; // timo_ms = 0
constexpr int64_t kAckReadsPerMs = 1000;
constexpr int kTimoMsMax = 200000;
constexpr int kGetFpgaNameTimoMs = 500;
constexpr int kFileCmdTimoMs = 500;
constexpr int kTfChunkTimoMs = 2000;
constexpr int kTfEndTimoMs = 10000;
constexpr int kRebootTimoMs = 200000;
constexpr int kExecTimoMs = 20000;     // plus kExecTimoPerMiB for each MiB of the package
constexpr int kExecTimoPerMiB = 1000;
constexpr int kGxCfgBusyReads = 3000;
constexpr int kGxCfgBusy = 0x40;

// ---- Module FPGA register map ------------------------------------------------------
constexpr int kGxCfgReg = 0x1000;
constexpr int kFpgaTimeReg = 0x100C;
constexpr int kFpgaDateReg = 0x1010;
constexpr int kUdpEnReg = 0x1034;
constexpr int kTxRecalReg = 0x1054;
constexpr int kRxRecalReg = 0x1058;
constexpr int kTempLogReg = 0x1060;
constexpr int kTempReg = 0x1068;
constexpr int kWinReg = 0x10C0;
constexpr int kUdpReg = 0x1300;
constexpr int kReg1400 = 0x1400;
// Indirect window: +0 write index, +4 value, +8 read index; 63 parks the read index.
constexpr int kWinIdxWr = 0;
constexpr int kWinValue = 4;
constexpr int kWinIdxRd = 8;
constexpr uint32_t kWinPark = 63;

} // namespace k7q
