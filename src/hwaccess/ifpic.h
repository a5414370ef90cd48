// The framed command protocol of the interface-board PIC application.
//
// Every routine returns the link's error number (0 success, 1-3 receive errors, 8-12 the
// PIC's refusals, 13 an unknown reply byte, 17-19 receive errors in the reply body,
// 20 reply checksum). ZQVA routines take the board-select word, TQVA routines use the
// current module and gTqvaCh.
#pragma once

#include "hwaccess/ifuart.h"

#include <array>
#include <span>
#include <string>
#include <vector>

namespace k7q {

// The bytes of one frame: start, command, count, data nibbles, sum nibbles, inverted.
std::string RCmdFrame(int cmd, std::span<const int> data);
// Board name text and firmware key of an identity record (bytes 0-7).
std::string BrdNameText(bool zqva, std::span<const int> id);
std::string BrdFwKey(std::span<const int> id);
// "6J9W", ...; "T" + 2 hex digits for a type the family does not know.
std::string BrdTypeName(bool zqva, int type);

// The shared command: sends cmd with tx[0..nTx-1], receives nRx bytes into rx.
void LinkRCmd(const IfLink& l, int quiet, int Cmd, int NbrTx, int NbrRx, std::span<const int> TxData,
              std::span<int> RxData, int& ErrNbr);
void LinkBrdInfo(const IfLink& l, int quiet, int& type, int& rev, int& comp, std::string& key, std::string& name,
                 int& ErrNbr);

// True when the board answers its boot loader's identity command (asked quietly).
bool LinkAnswersLoader(const IfLink& l);
// The failure of a firmware command, said once for the board: a board that sent nothing
// back and answers in its boot loader stays there ("Board A stays in its boot loader: ..."),
// any other failure is the text, naming the board. Nothing when the board or its module has
// had its message within the action.
void LinkCmdFailMsg(const IfLink& l, int ErrNbr, const std::string& text);

void Zqva_RCmd(int& Sx, int NoMsg, int Cmd, int NbrTx, int NbrRx, std::span<const int> TxData,
               std::span<int> RxData, int& ErrNbr);
void Tqva_RCmd(int quiet, int Cmd, int NbrTx, int NbrRx, std::span<const int> TxData, std::span<int> RxData,
               int& ErrNbr);

void Zqva_RCmd_GoBoot(int& Sx, int NoMsg);
void Tqva_RCmd_GoBoot(int quiet);
void Zqva_RCmd_IoCfg(int& Sx, int NoMsg, int value);
void Tqva_RCmd_IoCfg(int quiet, int value);
void Zqva_RCmd_BrdInfo(int& Sx, int NoMsg, int& type, int& rev, int& comp, std::string& key, std::string& name,
                       int& ErrNbr);
void Tqva_RCmd_BrdInfo(int quiet, int& type, int& rev, int& comp, std::string& key, std::string& name, int& ErrNbr);
void Zqva_RCmd_Debug(int& Sx);
void Tqva_RCmd_Debug();
void Zqva_RCmd_QuaInfo(int& Sx, std::array<int, 16>& info);
// The same, with the link's error number for a caller that must know.
void Zqva_RCmd_QuaInfo(int& Sx, std::array<int, 16>& info, int& ErrNbr);
void Zqva_RCmd_RdVolt(int& Sx, int NoMsg, float& V1, float& V2, int& ErrNbr);
void Tqva_RCmd_RdVolt(int quiet, float& V1, float& V2, int& ErrNbr);
void Zqva_RCmd_Wr2Val(int& Sx, int Value1, int Value2);
void Tqva_RCmd_Wr2Val(int Value1, int Value2);
// True when the board took the configuration.
bool Zqva_RCmd_ChConf(int& Sx, int NbrCh, int Ch0, int ForceUpd, std::span<const int> RxMode,
                      std::span<const int> TxMode, std::span<const int> DisRx, std::span<const int> DisTx,
                      std::span<const int> Play, int NoMsg);
void Tqva_RCmd_ChConf(int NbrCh, int Ch0, std::span<const int> RxMode, std::span<const int> TxMode,
                      std::span<const int> DisRx, std::span<const int> DisTx, std::span<const int> Play);
// True when the status came from the board.
bool Zqva_RCmd_ChStatus(int& Sx, int NbrCh, int Ch0, std::span<int> status);
// table: NbrCh rows of 9 bytes.
void Zqva_RCmd_ChConfParam(int& Sx, int NbrCh, int Ch0, const std::vector<std::array<int, 9>>& table, int NoMsg);

// The channel configurations: a board that takes none is named once per action (as
// LinkCmdFailMsg says it), and the result tells the caller, whose channels through that board
// are then not tested. True (or the slot's bit clear) when the board took it.
bool Zqva_ChConfAll(int& Sx, int NbrCh, int Ch0, int ForceUpd, int mode, int DisRxMask, int DisTxMask,
                    int PlayMask);
bool Zqva_ChConf4(int& Sx, int ForceUpd, int mode, int DisRxMask, int DisTxMask, int PlayMask);
// The slots (bit m: slot m) whose board took no configuration: asked and refused or silent
// (named as its failure is), or not there (its presence bit clear: nothing is sent, and the
// caller names it with Zqva_BoardsNotRunning if the channels it tests run through it).
int Zqva_ChConfMods(int& Sx, int NbrCh, int Ch0, int ForceUpd, int ModMask, int mode, int NoPlayMask);
int Zqva_ChConfModsPly(int& Sx, int NbrCh, int Ch0, int ForceUpd, int ModMask, int mode, int NoPlay2Mask,
                       int NoPlay3Mask);
// Without a word to any board: the active slots of ModMask whose board cannot carry a channel
// as the last look at it left it (not there, silent, or in its boot loader), each named once
// per action ("No Tqva Board Detected - Board A", or the boot-loader text) unless it or its
// module has had its message. For a test whose channels run through those boards: those it
// did not configure itself, or those a configuration could not reach.
int Zqva_BoardsNotRunning(int& Sx, int ModMask);
void Zqva_ChConfOne(int& Sx, int Ch0, int RxMode, int TxMode, int DisRx, int DisTx, int Play);
bool Zqva_ChConfMsk(int& Sx, int NbrCh, int Ch0, int ForceUpd, int mode, int DisRxMask, int DisTxMask,
                    int PlayMask);

// A channel's cell when its status was not read (the board did not answer): dashes, no dot,
// so that it cannot pass for the "--.--" of a channel not set up.
inline const std::string kChNotRead = "-----";
constexpr int kChNotReadColour = 7;
void Zqva_ChStatusStr(int& Sx, int type, int NbrCh, int Ch0, int ignored, std::vector<int>& colours,
                      std::vector<std::string>& cells);
void Zqva_ChCodeStr(int status, std::string& text, int& unknown);

} // namespace k7q
