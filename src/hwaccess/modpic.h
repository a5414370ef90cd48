// The module power micro-controller (module PIC): the UART link on the base board, its
// command set, status frame and boot loader.
//
// Every routine works on the current module as the selection leaves it (gCurPort, the
// base board's data port, and gCurSubIdx, the module's position on the board).
#pragma once

#include <array>
#include <string>

namespace k7q {

// ---- The link: a UART quad per module position at base-board index 0x20 + 4k ------
constexpr int kPicUartBase = 0x20;
constexpr int kPicTxBusy = 0x02;
constexpr int kPicRxCount = 0x7F;
constexpr int kPicRxOverflow = 0x80;
constexpr int kPicRstRx = 0x81;
constexpr int kPicClrErr = 1;
constexpr int kPicRstTxCode = 2;
// Transmit-status reads before "Timout Wait PicTxStatus" (a counter from 0 to 100000).
constexpr int kPicTxPolls = 100001;

void PicRstRx();
void PicRstTx();
void PicRxStatus(int& value);
void PicTxStatus(int& value);
// Waits for the transmitter (a bounded poll), then writes every byte of the text. A
// transmitter still busy at the end of the poll fails its PIC for the technician's action
// (hwaccess/failrule.h): further sends and receives of that PIC within it end at once,
// without a message.
void PicSend(const std::string& text);
// Collects exactly nExp bytes; the time-out counts silence, so each arrival restarts it.
// err 0 on success, 1 on a time-out, an overflow or a framing error; quiet suppresses
// the messages. A PIC's link shows at most one message within the technician's action,
// so that a screen polling a silent PIC still takes its keys; a time-out with nothing
// received fails the PIC for the action like a stuck transmitter. The link's messages, and
// the boot loader's below, name the module as the mailbox does (" nMod=" and the slot).
void PicRcv(int nExp, int timo_ms, std::string& text, int quiet, int& err);

// ---- Command set --------------------------------------------------------------------
constexpr char kPicCmdBoot = 'P';
constexpr char kPicCmdStatus = '@';
constexpr char kPicCmdErrStatus = 'C';
constexpr char kPicCmdCyRun = 'A';
constexpr char kPicCmdCyReset = 'B';
constexpr int kPicVCore0V90 = 0x20;
constexpr int kPicVCore0V95 = 0x21;
// Mode offsets of the power-mode character, modes 0 to 5.
constexpr std::array<int, 6> kPicModeOffset{0, 2, 6, 14, 30, 22};
constexpr int kPicStatusLen = 19;
constexpr int kPicRails = 7;

// The three-byte command text of one character.
std::string PicCmd(char c);
void PicEnterBoot(int all);
void PicExitBoot();
void PicReqStatus();
// False when the frame did not come whole: status and rails are then zeros that are no
// reading, and the version texts show "--" for bytes that did not arrive.
bool PicGetStatus(int& status, std::array<int, kPicRails>& rails, std::string& blVer, std::string& appVer);
// The status frame PicReqStatus asked for. timo_ms 0: one quiet look, detection's, which
// fails nothing; otherwise a wait for the frame as for any reply, after which a PIC that sent
// nothing has failed for the action, with its message naming its module.
void PicRdStatusVer(std::string& ver, int& status, int& ok, int timo_ms = 0);
bool PicGetVersion(std::string& text);
void PicSetRunMode(const std::string& key, int& vcore);
void PicSendAllMod(const std::string& text);

// ---- Status frame -------------------------------------------------------------------
// A rail's 10-bit code from its two bytes (left-aligned), and its voltage.
int PicRailCode(int hi, int lo);
float PicRailVolt(int code);
// The rails' labels ("Vcore" ...) and nominal voltages; rail 0 follows En0V95.
const std::string& PicRailName(int rail);
float PicRailNominal(int rail, int en0v95);
void ChkVoltTol(float volt, int rail, int en0v95, int& ok);
// The fields of the error-status byte as the screens show them.
std::string PicErrPon(int errStatus);
std::string PicErrTimoWD(int errStatus);
std::string PicErrTypeText(int errStatus);
std::string PicErrRailText(int errStatus);

// ---- Boot loader --------------------------------------------------------------------
// Program memory in image byte addresses.
constexpr int kPicFlashFirst = 0x400; // first byte address flashing writes
constexpr int kPicFlashEnd = 0x2000;  // end of the program memory (bytes)
constexpr int kPicEraseFirstRow = 0x200;
constexpr int kPicEraseLastRow = 0xFE0;

// False (words left as they were) when the row did not come whole.
bool PIC_RdPg(int addr, std::array<int, 32>& words);
// Both return true when the PIC acknowledged with a single 0.
bool PIC_ErasePg(int addr);
bool PIC_WrPg(int addr, const std::array<int, 32>& words);
// Writes the loaded image. Refuses, before anything is erased, unless the last GetHexCode
// loaded its file completely and the image holds a page inside the writable range.
// Returns true when every row was acknowledged.
bool PIC_FlashCode();
// nErr: differing words, or kPicNotVerified when no image was loaded or a row could not be
// read.
constexpr int kPicNotVerified = -1;
void PIC_VerifyCode(int& nErr);

// ---- The same command set over a sister board's generic UART (hwaccess/genuart.h) ----
// port: the data port of the pair, base: the UART's register base. Messages name the
// routines "Picx_..." where the module's say "PIC_...".
void PicxSetRunMode(int port, int base, const std::string& key, int& vcore);
void PicxExitBoot(int port, int base);
void PicxReqStatus(int port, int base);
bool PicxGetStatus(int port, int base, int& status, std::array<int, kPicRails>& rails, std::string& blVer,
                   std::string& appVer);
// Also sets gPicStaFmt: 0 without a frame, 2 when bytes 18-19 (big-endian) are 0x200 or
// more, else 1.
void PicxRdStatusVer(int port, int base, std::string& ver, int& status, int& ok);
// Initialises the UART for the PIC's 9600 baud first.
bool PicxGetVersion(int port, int base, std::string& text);
bool Picx_RdPg(int port, int base, int addr, std::array<int, 32>& words);
bool Picx_ErasePg(int port, int base, int addr);
bool Picx_WrPg(int port, int base, int addr, const std::array<int, 32>& words);
bool Picx_FlashCode(int port, int base);
void Picx_VerifyCode(int port, int base, int& nErr);

} // namespace k7q
