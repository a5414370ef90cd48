// The byte transport to an interface board's PIC over a module FPGA UART.
//
// ZQVA routines take the board-select word and select its module; TQVA routines use the
// current module and the UART named by gTqvaCh. Both families share one implementation
// (IfLink) and keep their own names and messages.
#pragma once

#include <string>

namespace k7q {

// Which family's transport a shared routine runs on.
struct IfLink {
    bool zqva;
    int Sx; // ZQVA only
    const char* Pfx() const { return zqva ? "Zqva_" : "Tqva_"; }
};
inline IfLink ZqLink(int Sx) {
    return {true, Sx};
}
inline IfLink TqLink() {
    return {false, 0};
}

// The divisor for a rate: floor(100 MHz / baud + 0.5).
int IfBaudDivisor(int baud);
// "<routine> - Invalid value for Sx: 0x..": a select word the routine cannot take (one that
// reaches no UART, or a module register access with bits set below the module number).
// Said once per action of the technician, whatever routine refuses it.
void SxRefused(const std::string& routine, int Sx);
// True when the link reaches a UART (ZQVA: Sx low byte 0; TQVA: gTqvaCh 0 or 1).
bool LinkReaches(const IfLink& l);
int LinkUartBase(const IfLink& l);
void LinkIni(const IfLink& l, int baud);
// The UART's rate divisor as it stands, so that a look at another rate can put it back; 0
// when it was not read (a link that reaches no UART, a module that did not answer).
int LinkDivisor(const IfLink& l);
// Puts back a divisor LinkDivisor read (0: nothing to put back) and empties the FIFOs.
void LinkSetDivisor(const IfLink& l, int divisor);
void LinkReset(const IfLink& l);
// Empties a receive FIFO found holding bytes nobody asked for: reset, then once more after
// the characters still on the line have landed, so that none of them is taken for the start
// of the next reply.
void LinkDrain(const IfLink& l);
void LinkPrint(const IfLink& l, int quiet, const std::string& text);
void LinkWait(const IfLink& l, int quiet, int numBytes, int timOut, std::string& text, int& err);
// LinkWait without its message: the text it would show for a failure the link saw (a
// time-out, an overflow, a framing error), "" when the wait succeeded or its failure was
// said already (a refused select word, the module under the board). The caller decides
// what to say; nothing is recorded for the board.
std::string LinkWaitWhy(const IfLink& l, int numBytes, int timOut, std::string& text, int& err);
// The receive FIFO's level; 0, with `read` false, when it was not read (a refused select
// word, a module that did not answer): nothing to take, and no level to show or judge.
int LinkLoc(const IfLink& l, bool& read);
int LinkLoc(const IfLink& l);
// The board a link reaches, as a unit of FailDev::Board (2 x module slot + UART); -1 for none.
// A failure the link shows (a time-out, an overflow, a framing or checksum error, a refusal)
// fails the board for the rest of the technician's action: its further transfers fail at
// once, without a message and without touching the bus (hwaccess/failrule.h). A quiet
// transfer's failure leaves that to its caller.
int LinkBoard(const IfLink& l);
bool LinkFailed(const IfLink& l);
// "Board A", or "Board B monitor link" for a link on a module's second UART; "" for a
// link that reaches no slot.
std::string LinkBoardName(const IfLink& l);
// A message's text with the board it is about: " - Board A" after it.
std::string LinkMsgText(const IfLink& l, const std::string& text);
// A board failure's message, naming the board, shown once per action; none for a select
// word that reaches no UART (its refusal is the one message).
void LinkFailMsg(const IfLink& l, const std::string& text);
// For a caller's own conclusion about the board on the link (no board, no such chip on it):
// false when it would only repeat a message of the action, the board's, its module's or the
// refusal of a select word that reaches no UART; else true, as the board's one message.
bool LinkConclusion(const IfLink& l);
// Such a conclusion as an error message, unless LinkConclusion leaves it out.
void LinkConclusionMsg(const IfLink& l, const std::string& text);

void Zqva_ComIni(int& Sx, int baud);
void Zqva_ComReset(int& Sx);
void Zqva_ComTxStatus(int& Sx, int& busy, int& empty);
void Zqva_ComPrint(int& Sx, int NoMsg, const std::string& text);
void Zqva_ComWait(int& Sx, int NoMsg, int NumBytes, int TimOut, std::string& text, int& ErrNbr);
int Zqva_ComLoc(int& Sx);
int Zqva_ComLoc(int& Sx, bool& read);
void Zqva_ComLog(int& Sx);

void Tqva_ComIni(int baud);
void Tqva_ComReset();
void Tqva_Comprint(int quiet, const std::string& text);
void Tqva_ComWait(int quiet, int nchars, int timeout, std::string& text, int& err);
int Tqva_ComLoc();

} // namespace k7q
