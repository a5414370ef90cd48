// Constants of the interface-board links: FPGA UART registers, rates and budgets, the
// framed command protocol, debug-mode opcodes, boot-loader commands and flash ranges.
#pragma once

#include <string>

namespace k7q {

// ---- FPGA UARTs -------------------------------------------------------------------------
constexpr int kIfUart0 = 0x1380; // command and programming link (PGM)
constexpr int kIfUart1 = 0x13A0; // monitor link (MON)
constexpr int kIfUartTx = 0x0;
constexpr int kIfUartCtl = 0x4;
constexpr int kIfUartRx = 0x8;
constexpr int kIfUartStatus = 0xC;
constexpr int kIfUartDivisor = 0x13BC; // shared by both UARTs of a module
constexpr int kIfUartCtlReset = 3;
constexpr int kIfUartCtlRun = 2;
constexpr int kIfUartRxClear = 0x81;
constexpr int kIfUartErrClear = 1;
constexpr int kIfRxLevel = 0x7F;
constexpr int kIfRxOverflow = 0x80;
constexpr int kIfRxFraming = 0x100;
constexpr int kIfRxChunk = 8; // bytes per bus-block read
constexpr double kIfUartClock = 100000000.0;
constexpr int kBaudApp = 115200;
constexpr int kBaudDebug = 320000;
constexpr int kComPollsPerUnit = 20; // status reads per unit of a receive time-out
constexpr int kComTimOutDefault = 225;
constexpr int kTxWaitPolls = 1001;

// ---- Error numbers of every link routine ---------------------------------------------------
constexpr int kErrOk = 0;
constexpr int kErrTimeOut = 1;
constexpr int kErrOverflow = 2;
constexpr int kErrFraming = 3;
constexpr int kErrRefusal = 8; // + the refusal byte 0-4
constexpr int kErrBadAck = 13;
constexpr int kErrInBody = 16; // added to 1-3 when the fault is in the reply body
constexpr int kErrChecksum = 20;

// ---- Framed commands ------------------------------------------------------------------------
constexpr int kFrameStart = 0x80;
constexpr int kReplyAck = 0xAA;
constexpr int kRefusalPauseMs = 5;
constexpr int kRCmdGoBoot = 0;
constexpr int kRCmdIoCfg = 1;
constexpr int kRCmdBrdInfo = 2;
constexpr int kRCmdDebug = 3;
constexpr int kRCmdQuaInfo = 10;
constexpr int kRCmdRdVolt = 13;
constexpr int kRCmdWr2Val = 14;
constexpr int kRCmdChConf = 16;
constexpr int kRCmdChStatus = 17;
constexpr int kRCmdChConfParam = 27;
constexpr int kBrdIdLen = 8;
constexpr int kChParamBytes = 9;
inline const std::string kUnknownKey = "T**R**C**L**_****";
constexpr int kFwKeyLen = 17;

// ---- Debug mode ---------------------------------------------------------------------------
constexpr char kEsc = 0x1B;
constexpr int kDbgSpi = 0x00;
constexpr int kDbgWrDirPA = 0x01; // + 3 per port: B, C
constexpr int kDbgWrPA = 0x02;
constexpr int kDbgRdPA = 0x03;
constexpr int kDbgI2c = 0x0A;
constexpr int kDbgFast = 0x0C;
constexpr int kDbgFastParam = 0x18;
constexpr int kDbgExit = 0x0D;
constexpr int kDbgSpiGs = 0x0E;
constexpr int kChkComTries = 4;
constexpr int kChkComMsgMs = 500;

// ---- Boot loader and flashing -----------------------------------------------------------------
constexpr int kBlStatusTimOut = 200;
constexpr int kBlFlashTimOut = 1000;
constexpr int kBlPageBytes = 64;
constexpr int kFlashFirstWord = 0x400;  // lowest page byte address flashed on a word-addressed flash
constexpr int kFlashFirstByte = 0x800;  // ... on the byte-addressed flash (board type 64)
constexpr int kFlashEnd = 0x10000;      // pages at or above are never flashed or verified
constexpr int kByteAddrType = 64;
constexpr int kBootEnterMs = 100;
// A flash leaves the board in its boot loader, unlocked: the loader goes back to the
// application by itself once it has heard nothing for a second, and the application takes a
// while to start. Until then the board answers nothing a screen asks.
constexpr int kLoaderLeaveMs = 1500;

// ---- Detection ---------------------------------------------------------------------------------
inline const std::string kNoBrdName = "No Tqva Board Detected                   ";
inline const std::string kSkipBrdName = "Skipped / No Tqva Board Detected         ";
// A board that was not asked, or whose answer did not come, because it or the module under
// it failed within the action (which has had its message): nothing is known of it.
inline const std::string kUntestedModName = "Not Tested / Module not answering        ";
inline const std::string kUntestedBrdName = "Not Tested / Board link failed           ";
inline const std::string kStNoBoard = "No Board Detected";

} // namespace k7q
