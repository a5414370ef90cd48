#include "hwaccess/ifuart.h"

#include "hwaccess/dpr.h"
#include "hwaccess/dprcmd.h"
#include "hwaccess/failrule.h"
#include "hwaccess/ifdefs.h"
#include "hwaccess/modreg.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/files.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace k7q {

namespace {
// The bus-block reads of the receive path land here, as in the family's own buffer.
std::array<int, kIfRxChunk> gIfRxBuf{};

constexpr const char* kComLogFile = "ComDebug.txt";
// Long enough for a few characters still on the line to land, at the slowest baud rate.
constexpr int kDrainMs = 1;

// A register write of the family's width: 32-bit for ZQVA, tqWidth bits for TQVA.
void WrReg(const IfLink& l, int addr, int value, int tqWidth) {
    if (l.zqva) {
        int Sx = l.Sx;
        QZ27x_SelMod(Sx);
        VWr32(addr, static_cast<uint32_t>(value));
    } else if (tqWidth == 16) {
        VWr16(addr, value);
    } else {
        VWr8(addr, value);
    }
}
} // namespace

void SxRefused(const std::string& routine, int Sx) {
    // The word is the technician's own choice: every row, turn and transfer of the action
    // would refuse it again.
    if (FirstInAction(gSxMsgAction))
        ErrMsg(routine + " - Invalid value for Sx: 0x" + Hex(static_cast<uint32_t>(Sx)));
}

int IfBaudDivisor(int baud) {
    return baud > 0 ? static_cast<int>(std::floor(kIfUartClock / baud + 0.5)) : 0;
}

bool LinkReaches(const IfLink& l) {
    return l.zqva ? (l.Sx & 0xFF) == 0 : gTqvaCh == 0 || gTqvaCh == 1;
}

int LinkUartBase(const IfLink& l) {
    if (l.zqva) return (l.Sx >> 12 & 0xF) == 1 ? kIfUart1 : kIfUart0;
    return gTqvaCh == 1 ? kIfUart1 : kIfUart0;
}

void LinkIni(const IfLink& l, int baud) {
    if (l.zqva && !LinkReaches(l)) return SxRefused("Zqva_ComIni", l.Sx);
    if (!LinkReaches(l)) return;
    // A rate of 0 has no divisor: the UART keeps the one it has.
    if (baud <= 0) return ErrMsg(std::string(l.Pfx()) + "ComIni - Invalid baud rate: " + DecStr(baud));
    WrReg(l, kIfUartDivisor, IfBaudDivisor(baud), 16);
    LinkReset(l);
}

int LinkDivisor(const IfLink& l) {
    if (!LinkReaches(l)) return 0;
    if (l.zqva) {
        int Sx = l.Sx;
        QZ27x_SelMod(Sx);
        uint32_t v = 0;
        return VRd32(kIfUartDivisor, v) ? static_cast<int>(v & 0xFFFF) : 0;
    }
    int v = 0;
    return VRd16(kIfUartDivisor, v) ? v & 0xFFFF : 0;
}

void LinkSetDivisor(const IfLink& l, int divisor) {
    if (divisor <= 0 || !LinkReaches(l)) return;
    WrReg(l, kIfUartDivisor, divisor, 16);
    LinkReset(l);
}

void LinkReset(const IfLink& l) {
    if (l.zqva && !LinkReaches(l)) return SxRefused("Zqva_ComIni", l.Sx);
    if (!LinkReaches(l)) return;
    const int b = LinkUartBase(l);
    WrReg(l, b + kIfUartCtl, kIfUartCtlReset, 8);
    WrReg(l, b + kIfUartCtl, kIfUartCtlRun, 8);
    WrReg(l, b + kIfUartRx, kIfUartRxClear, 8);
    WrReg(l, b + kIfUartStatus, kIfUartErrClear, 8);
}

void LinkDrain(const IfLink& l) {
    LinkReset(l);
    SleepMsFixed(kDrainMs);
    if (LinkLoc(l) > 0) LinkReset(l);
}

int LinkBoard(const IfLink& l) {
    const int slot = l.zqva ? l.Sx >> 8 & 0xF : gCurMod;
    const int uart = LinkUartBase(l) == kIfUart1 ? 1 : 0;
    return slot >= 0 && slot <= 7 ? 2 * slot + uart : -1;
}

bool LinkFailed(const IfLink& l) {
    return FailedInAction(FailDev::Board, LinkBoard(l));
}

std::string LinkBoardName(const IfLink& l) {
    const int unit = LinkBoard(l);
    if (unit < 0) return "";
    const std::string name = std::string("Board ") + static_cast<char>('A' + unit / 2);
    return unit % 2 == 0 ? name : name + " monitor link";
}

std::string LinkMsgText(const IfLink& l, const std::string& text) {
    const std::string name = LinkBoardName(l);
    return name.empty() ? text : text + " - " + name;
}

void LinkFailMsg(const IfLink& l, const std::string& text) {
    // A select word that reaches no UART reached no board, whatever its transfers then
    // made of the nothing they got: its refusal has been said, and the board is not failed.
    if (l.zqva && !LinkReaches(l)) return;
    FailMsg(FailDev::Board, LinkBoard(l), LinkMsgText(l, text));
}

bool LinkConclusion(const IfLink& l) {
    if (l.zqva && !LinkReaches(l)) return false;
    return TakeConclusion(FailDev::Board, LinkBoard(l));
}

void LinkConclusionMsg(const IfLink& l, const std::string& text) {
    // A select word that reaches no UART has had its own message.
    if (l.zqva && !LinkReaches(l)) return;
    ConclusionMsg(FailDev::Board, LinkBoard(l), text);
}

int LinkLoc(const IfLink& l, bool& read) {
    read = false;
    if (l.zqva && !LinkReaches(l)) {
        SxRefused("Zqva_ComLoc", l.Sx);
        return 0;
    }
    if (!LinkReaches(l)) return 0;
    if (l.zqva) {
        int Sx = l.Sx;
        QZ27x_SelMod(Sx);
    }
    uint32_t st = 0;
    read = VRd32(LinkUartBase(l) + kIfUartStatus, st);
    return read ? static_cast<int>(st & kIfRxLevel) : 0;
}

int LinkLoc(const IfLink& l) {
    bool read = false;
    return LinkLoc(l, read);
}

void LinkPrint(const IfLink& l, int quiet, const std::string& text) {
    if (l.zqva && !LinkReaches(l)) return SxRefused("Zqva_ComPrint", l.Sx);
    if (!LinkReaches(l) || LinkFailed(l)) return;
    if (quiet == 0) {
        const int n = LinkLoc(l);
        if (n > 0) {
            // Stray bytes are worth one word per action; the write goes out all the same.
            WarnMsg(FailDev::Board, LinkBoard(l),
                    LinkMsgText(l, l.zqva ? "Zqva_Comprint Sx=" + HexZ(static_cast<uint32_t>(l.Sx), 4) +
                                                " - Rcv FIFO not empty before WR " +
                                                HexZ(static_cast<uint32_t>(n), 2)
                                          : "Tqva_Comprint - Rcv FIFO not empty before write " +
                                                HexZ(static_cast<uint32_t>(n), 2)));
            LinkDrain(l);
        }
    }
    const int tx = LinkUartBase(l) + kIfUartTx;
    for (unsigned char c : text) WrReg(l, tx, c, 8);
}

std::string LinkWaitWhy(const IfLink& l, int numBytes, int timOut, std::string& text, int& err) {
    text.clear();
    err = kErrOk;
    if (l.zqva && !LinkReaches(l)) {
        SxRefused("Zqva_ComWait", l.Sx);
        return "";
    }
    if (!LinkReaches(l)) return "";
    // A board that failed within this action is not waited for again.
    if (LinkFailed(l)) {
        err = kErrTimeOut;
        return "";
    }
    // Nothing to wait for: no read of a count of 0 ever reaches the FPGA.
    if (numBytes <= 0) {
        if (numBytes < 0) ErrMsg(std::string(l.Pfx()) + "ComWait - Invalid number of characters: " + DecStr(numBytes));
        return "";
    }
    if (l.zqva) {
        int Sx = l.Sx;
        QZ27x_SelMod(Sx);
    }
    const std::string pfx = std::string(l.Pfx()) + "ComWait - ";
    const int b = LinkUartBase(l);
    int got = 0;
    for (int polls = 0;; ++polls) {
        uint32_t st = 0;
        // The module under the board did not answer: it said so, and nothing came in.
        if (!VRd32(b + kIfUartStatus, st)) {
            err = kErrTimeOut;
            NoteFailed(FailDev::Board, LinkBoard(l));
            return "";
        }
        if (st & kIfRxOverflow) {
            err = kErrOverflow;
            VWr8(b + kIfUartRx, kIfUartRxClear);
            return pfx + "FF Overflow Error ";
        }
        if (st & kIfRxFraming) {
            err = kErrFraming;
            VWr8(b + kIfUartStatus, kIfUartErrClear);
            return pfx + "Framing Error ";
        }
        int n = static_cast<int>(st & kIfRxLevel);
        if (n > 0) {
            n = std::min({n, kIfRxChunk, numBytes - got});
            if (!VRdBus(b + kIfUartRx, 0, n, 0, gIfRxBuf, 0)) {
                err = kErrTimeOut;
                NoteFailed(FailDev::Board, LinkBoard(l));
                return "";
            }
            for (int i = 0; i < n; ++i) text += static_cast<char>(gIfRxBuf[i] & 0xFF);
            got += n;
        }
        if (got == numBytes) return "";
        if (polls > timOut * kComPollsPerUnit) {
            err = kErrTimeOut;
            return pfx + "Timout Error " + DecStr(got) + "-" + DecStr(numBytes);
        }
    }
}

void LinkWait(const IfLink& l, int quiet, int numBytes, int timOut, std::string& text, int& err) {
    const std::string why = LinkWaitWhy(l, numBytes, timOut, text, err);
    // A failure shown by the link itself fails the board for the rest of the action.
    if (!quiet && !why.empty()) LinkFailMsg(l, why);
}

// ---- ZQVA --------------------------------------------------------------------------------

void Zqva_ComIni(int& Sx, int baud) {
    LinkIni(ZqLink(Sx), baud);
}

void Zqva_ComReset(int& Sx) {
    LinkReset(ZqLink(Sx));
}

void Zqva_ComTxStatus(int& Sx, int& busy, int& empty) {
    // The module UARTs have no transmit status: one read for the bus, then always idle,
    // also for a refused Sx, so that no transmit wait turns into a row of messages.
    busy = 0;
    empty = 1;
    if ((Sx & 0xFF) != 0) return SxRefused("Zqva_ComTxStatus", Sx);
    QZ27x_SelMod(Sx);
    uint32_t v = 0;
    VRd32(LinkUartBase(ZqLink(Sx)) + kIfUartTx, v);
}

void Zqva_ComPrint(int& Sx, int NoMsg, const std::string& text) {
    LinkPrint(ZqLink(Sx), NoMsg, text);
}

void Zqva_ComWait(int& Sx, int NoMsg, int NumBytes, int TimOut, std::string& text, int& ErrNbr) {
    LinkWait(ZqLink(Sx), NoMsg, NumBytes, TimOut, text, ErrNbr);
}

int Zqva_ComLoc(int& Sx) {
    return LinkLoc(ZqLink(Sx));
}

int Zqva_ComLoc(int& Sx, bool& read) {
    return LinkLoc(ZqLink(Sx), read);
}

void Zqva_ComLog(int& Sx) {
    PrintLn("Log Characters received on serial line - Sx=0x" + Hex(static_cast<uint32_t>(Sx)));
    // Each character goes to the file as it arrives, so that a log cut short keeps
    // everything received until then. A file that fails is said once; the screen goes on.
    FileWriter file;
    auto cannotWrite = [](const FileResult& r) {
        ErrMsg(std::string("Zqva_ComLog - Cannot write ") + kComLogFile + r.Why());
    };
    if (const FileResult r = file.Open(kComLogFile, FileWriter::Mode::Log); !r) cannotWrite(r);
    while (!KeyWaiting()) {
        std::string c;
        int err = 0;
        Zqva_ComWait(Sx, 0, 1, 1000, c, err);
        if (c.empty()) continue;
        const std::string t = "0x" + HexZ(static_cast<unsigned char>(c[0]), 2) + " ";
        Print(t);
        if (file.IsOpen()) {
            if (const FileResult r = file.Write(t); !r) cannotWrite(r);
        }
    }
    if (file.IsOpen()) {
        FileResult r = file.Write("\r\n");
        if (r) r = file.Commit();
        if (!r) cannotWrite(r);
    }
}

// ---- TQVA --------------------------------------------------------------------------------

void Tqva_ComIni(int baud) {
    LinkIni(TqLink(), baud);
}

void Tqva_ComReset() {
    LinkReset(TqLink());
}

void Tqva_Comprint(int quiet, const std::string& text) {
    LinkPrint(TqLink(), quiet, text);
}

void Tqva_ComWait(int quiet, int nchars, int timeout, std::string& text, int& err) {
    LinkWait(TqLink(), quiet, nchars, timeout, text, err);
}

int Tqva_ComLoc() {
    return LinkLoc(TqLink());
}

} // namespace k7q
