#include "hwaccess/ifdebug.h"

#include "hwaccess/failrule.h"
#include "hwaccess/ifdefs.h"
#include "hwaccess/ifdetect.h"
#include "hwaccess/ifpic.h"
#include "hwaccess/ifuart.h"
#include "platform/console.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

#include <string>
#include <vector>

namespace k7q {

std::string DbgEscape(std::initializer_list<int> bytes) {
    std::string s(1, kEsc);
    for (int b : bytes) s += static_cast<char>(b & 0xFF);
    return s;
}

namespace {
void TxEmptyWait(int& Sx, const char* routine) {
    int busy = 0, empty = 0;
    for (int n = 0; n < kTxWaitPolls; ++n) {
        Zqva_ComTxStatus(Sx, busy, empty);
        if (empty) return;
        ErrMsg(std::string(routine) + " - Wait due to FIFO not empty, Sx=0x" + Hex(static_cast<uint32_t>(Sx)));
    }
}

// Port opcodes: direction, output and read of port p (0 A, 1 B, 2 C).
int OpDir(int p) {
    return kDbgWrDirPA + 3 * p;
}
int OpOut(int p) {
    return kDbgWrPA + 3 * p;
}
int OpRd(int p) {
    return kDbgRdPA + 3 * p;
}

// A debug command that got nothing back, said once for the board: a board that fell back to
// its boot loader, which talks at the application's rate, is said to be there in the words
// every screen uses; any other failure is the link's own, naming the board. Nothing when the
// board or its module has had its message within the action.
void DbgFailMsg(const IfLink& l, int err, const std::string& why) {
    if (why.empty()) return;
    if (err == kErrTimeOut && !BoardFailed(LinkBoard(l))) {
        const int divisor = LinkDivisor(l);
        LinkIni(l, kBaudApp);
        const bool loader = LinkAnswersLoader(l);
        LinkSetDivisor(l, divisor);
        if (loader) {
            NoteFailed(FailDev::Board, LinkBoard(l));
            LinkInLoaderMsg(l, kStBootLoader);
            return;
        }
    }
    LinkFailMsg(l, why);
}

// The reply of a debug command: LinkWait, with a failure said as DbgFailMsg says it.
void DbgWait(const IfLink& l, int numBytes, std::string& r, int& err) {
    DbgFailMsg(l, err, LinkWaitWhy(l, numBytes, gComTimOut, r, err));
}

// The time of three characters at the application's rate: what a board sends after a reply
// has landed by then.
constexpr int kAfterReplyUs = 300;

// A port's value is one raw byte, and nothing tells a stray byte from it: characters that
// follow the reply on the line would be read as the next port's. The line is given the time
// of a few characters, and what landed meanwhile is said (once in the action) and emptied.
void SettleAfterReply(const IfLink& l) {
    SleepUsFixed(kAfterReplyUs);
    if (const int n = LinkLoc(l); n > 0) {
        WarnMsg(FailDev::Board, LinkBoard(l),
                LinkMsgText(l, std::string(l.Pfx()) + "ComWait - Rcv FIFO not empty after reply " +
                                   HexZ(static_cast<uint32_t>(n), 2)));
        LinkDrain(l);
    }
}

struct ChkRow {
    int type;
    int baud;
    int mask;
    int expect;
    const char* text; // after the family prefix
};
constexpr ChkRow kChkRows[] = {
    {4, kBaudDebug, 0xFF, 0x1C, "DS Read PIC PA not ok "},
    {2, kBaudApp, 0x0F, 0x08, "GS Read PIC PA not ok "},
    {3, kBaudDebug, 0xFF, 0xAB, "LMH Read PIC PA not ok "},
};

void ChkCom(const IfLink& l, int& type, int& ok) {
    std::string key;
    const ChkRow* row = nullptr;
    for (const auto& r : kChkRows)
        if (r.type == type) row = &r;
    if (!row) {
        MsgLineWait(24, 5, 15, std::string(l.Pfx()) + "Chk_Com - Board Type not managed!" + HexZ(type & 0xFF, 2), key,
                    kChkComMsgMs);
        return;
    }
    LinkIni(l, row->baud);
    if (row->type == 2) {
        int rev = 0, comp = 0, err = 0;
        std::string fwKey, name;
        LinkBrdInfo(l, 0, type, rev, comp, fwKey, name, err);
        Print(name);
        std::array<int, 1> rx{};
        std::vector<int> dbg{'D', 'E', 'B', 'U', 'G'};
        LinkRCmd(l, 0, kRCmdDebug, 5, 0, dbg, rx, err);
    }
    int last = -1; // the last port value the PIC sent
    for (int n = 0; n < kChkComTries; ++n) {
        const int level = LinkLoc(l);
        if (level > 0) {
            WarnMsg(FailDev::Board, LinkBoard(l),
                    LinkMsgText(l, "Receive FIFO not empty " + DecStrSp(level)));
            LinkDrain(l);
        }
        int v = 0;
        if (!LinkDbgRd(l, kDbgRdPA, v)) continue;
        last = v;
        if ((v & row->mask) == row->expect) {
            ok = 1;
            return;
        }
    }
    ok = 0;
    // A PIC or module that stopped answering, or a link that warned, has said so; a value
    // the PIC never sent is not shown. The verdict is a notice of its own, not the board's
    // error message of the action: a failure of the board after it is still said.
    if (l.zqva && !LinkReaches(l)) return;
    if (BoardFailed(LinkBoard(l)) || SaidInAction(FailDev::Board, LinkBoard(l))) return;
    const std::string value = last < 0 ? "--" : HexZ(static_cast<uint32_t>(last & 0xFF), 2);
    MsgLineWait(24, 5, 15, std::string(l.Pfx()) + row->text + value, key, kChkComMsgMs);
}
} // namespace

void Zqva_EnterDebug(int& Sx) {
    Zqva_RCmd_Debug(Sx);
    Zqva_ComPrint(Sx, 0, DbgEscape({kDbgFast, kDbgFastParam}));
    SleepMsFixed(10);
    TxEmptyWait(Sx, "Zqva_EnterDebug");
    SleepMsFixed(10);
    Zqva_ComIni(Sx, kBaudDebug);
}

void Tqva_EnterDebugFast() {
    Tqva_RCmd_Debug();
    Tqva_Comprint(0, DbgEscape({kDbgFast, kDbgFastParam}));
    SleepMsFixed(50);
    Tqva_ComIni(kBaudDebug);
}

void Zqva_ExitDebug(int& Sx) {
    Zqva_ComPrint(Sx, 1, DbgEscape({kDbgExit}));
    SleepMsFixed(10);
    TxEmptyWait(Sx, "Zqva_ExitDebug");
    SleepMsFixed(10);
    Zqva_ComIni(Sx, kBaudApp);
}

void LinkDbgWr(const IfLink& l, int op, int value) {
    LinkPrint(l, 0, DbgEscape({op, value}));
}

bool LinkDbgRd(const IfLink& l, int op, int& value) {
    LinkPrint(l, 0, DbgEscape({op}));
    std::string r;
    int err = 0;
    DbgWait(l, 1, r, err);
    value = r.empty() ? 0 : static_cast<unsigned char>(r[0]);
    if (err != kErrOk || r.empty()) return false;
    SettleAfterReply(l);
    return true;
}

void Zqva_DbgWrDirPA(int& Sx, int value) { LinkDbgWr(ZqLink(Sx), OpDir(0), value); }
void Zqva_DbgWrPA(int& Sx, int value) { LinkDbgWr(ZqLink(Sx), OpOut(0), value); }
void Zqva_DbgRdPA(int& Sx, int& value) { LinkDbgRd(ZqLink(Sx), OpRd(0), value); }
void Zqva_DbgWrDirPB(int& Sx, int value) { LinkDbgWr(ZqLink(Sx), OpDir(1), value); }
void Zqva_DbgWrPB(int& Sx, int value) { LinkDbgWr(ZqLink(Sx), OpOut(1), value); }
void Zqva_DbgRdPB(int& Sx, int& value) { LinkDbgRd(ZqLink(Sx), OpRd(1), value); }
void Zqva_DbgWrDirPC(int& Sx, int value) { LinkDbgWr(ZqLink(Sx), OpDir(2), value); }
void Zqva_DbgWrPC(int& Sx, int value) { LinkDbgWr(ZqLink(Sx), OpOut(2), value); }
void Zqva_DbgRdPC(int& Sx, int& value) { LinkDbgRd(ZqLink(Sx), OpRd(2), value); }
void Tqva_DbgWrDirPA(int value) { LinkDbgWr(TqLink(), OpDir(0), value); }
void Tqva_DbgWrPA(int value) { LinkDbgWr(TqLink(), OpOut(0), value); }
void Tqva_DbgRdPA(int& value) { LinkDbgRd(TqLink(), OpRd(0), value); }
void Tqva_DbgWrDirPB(int value) { LinkDbgWr(TqLink(), OpDir(1), value); }
void Tqva_DbgWrPB(int value) { LinkDbgWr(TqLink(), OpOut(1), value); }
void Tqva_DbgRdPB(int& value) { LinkDbgRd(TqLink(), OpRd(1), value); }
void Tqva_DbgWrDirPC(int value) { LinkDbgWr(TqLink(), OpDir(2), value); }
void Tqva_DbgWrPC(int value) { LinkDbgWr(TqLink(), OpOut(2), value); }
void Tqva_DbgRdPC(int& value) { LinkDbgRd(TqLink(), OpRd(2), value); }

bool LinkSpiXfer(const IfLink& l, int op, int n, std::span<const int> tx, std::span<int> rx) {
    if (n < 0 || n > 255 || n > static_cast<int>(tx.size()) || n > static_cast<int>(rx.size())) {
        ErrMsg(std::string(l.Pfx()) + "SPI_Xfer - Invalid number of bytes: " + DecStr(n));
        return false;
    }
    std::string s = DbgEscape({op, n});
    for (int k = 0; k < n; ++k) s += static_cast<char>(tx[k] & 0xFF);
    LinkPrint(l, 0, s);
    std::string r;
    int err = 0;
    DbgWait(l, n, r, err);
    for (int k = 0; k < n; ++k) rx[k] = k < static_cast<int>(r.size()) ? static_cast<unsigned char>(r[k]) : 0;
    // Bytes that never came are zeros in rx, not data.
    return err == kErrOk && static_cast<int>(r.size()) == n;
}

bool Tqva_SPI_Xfer(int n, std::span<const int> tx, std::span<int> rx) {
    return LinkSpiXfer(TqLink(), kDbgSpi, n, tx, rx);
}

bool Tqva_SPI_XferGs(int n, std::span<const int> tx, std::span<int> rx) {
    return LinkSpiXfer(TqLink(), kDbgSpiGs, n, tx, rx);
}

void LinkI2cCmd(const IfLink& l, int bus, int address, int nwr, int WrAddr, int WrFlag, int nrd, int RdAddr,
                int RdFlag, std::span<int> data, int& status) {
    status = 1;
    const int wrCount = nwr + (WrAddr & 1);
    // Each count travels as one byte.
    if (nwr < 0 || nrd < 0 || wrCount > 255 || nrd > 255 || nwr > static_cast<int>(data.size()) ||
        nrd > static_cast<int>(data.size()))
        return ErrMsg(std::string(l.Pfx()) + "I2C_Cmd - Invalid number of bytes: " + DecStr(nwr) + "-" + DecStr(nrd));
    const int flags = (WrAddr & 1) + 2 * (WrFlag & 1) + 4 * (RdAddr & 1) + 8 * (RdFlag & 1);
    std::string s = DbgEscape({kDbgI2c, bus, flags, wrCount});
    if (flags & 1) s += static_cast<char>(address & 0xFE);
    for (int k = 0; k < nwr; ++k) s += static_cast<char>(data[k] & 0xFF);
    s += static_cast<char>(nrd);
    if ((flags & 4) && nrd != 0) s += static_cast<char>((address | 1) & 0xFF);
    LinkPrint(l, 0, s);
    std::string r;
    int err = 0;
    DbgWait(l, nrd + 1, r, err);
    // A reply that did not come whole is no proof of success.
    if (err != kErrOk || static_cast<int>(r.size()) < nrd + 1) return;
    status = static_cast<unsigned char>(r[0]);
    for (int k = 0; k < nrd; ++k) data[k] = static_cast<unsigned char>(r[k + 1]);
}

void LinkI2cXferNoMsg(const IfLink& l, int bus, int address, int nwr, int nrd, int& status, std::span<int> data) {
    LinkI2cCmd(l, bus, address, nwr, 1, 1, nrd, 1, 1, data, status);
}

void LinkI2cErrMsg(const IfLink& l, int bus, int address) {
    const std::string add = HexZ(static_cast<uint32_t>(address & 0xFF), 2);
    // A chip that refuses is no fault of the board: the others on it are still asked, and
    // the board's one message of the action covers it.
    WarnMsg(FailDev::Board, LinkBoard(l),
            LinkMsgText(l, l.zqva
                               ? "I2C error  Add" + add + " Bus" + HexZ(static_cast<uint32_t>(bus & 0xFF), 2)
                               : "I2C error " + add));
}

bool LinkI2cXfer(const IfLink& l, int bus, int address, int nwr, int nrd, std::span<int> data) {
    int status = 0;
    LinkI2cXferNoMsg(l, bus, address, nwr, nrd, status, data);
    if (status == 1) LinkI2cErrMsg(l, bus, address);
    return status == 0;
}

void LinkI2cProbe(const IfLink& l, int bus, int address, int& present) {
    std::array<int, 1> none{};
    int status = 1;
    LinkI2cCmd(l, bus, address, 0, 1, 1, 0, 0, 0, none, status);
    present = status == 0 ? 1 : 0;
}

bool LinkI2cRd(const IfLink& l, int bus, int address, int reg, int count, std::span<int> data) {
    if (data.empty()) {
        ErrMsg(std::string(l.Pfx()) + "I2C_Rd - Invalid number of bytes: " + DecStr(count));
        return false;
    }
    data[0] = reg;
    return LinkI2cXfer(l, bus, address, 1, count, data);
}

bool LinkI2cWrMsk(const IfLink& l, int bus, int address, int reg, int mask, int value) {
    std::array<int, 2> d{reg & 0xFF, value & 0xFF};
    if ((mask & 0xFF) != 0xFF) {
        std::array<int, 2> rd{reg & 0xFF, 0};
        int status = 1;
        LinkI2cXferNoMsg(l, bus, address, 1, 1, status, rd);
        if (status != 0) {
            // Writing back a value that was never read would change the other bits. Only
            // status 1 is an I2C error the technician is told of.
            if (status == 1) LinkI2cErrMsg(l, bus, address);
            return false;
        }
        d[1] = (rd[0] & ~mask & 0xFF) | (value & mask);
    }
    return LinkI2cXfer(l, bus, address, 2, 0, d);
}

void Tqva_I2C_Cmd(int address, int nwr, int WrAddr, int WrFlag, int nrd, int RdAddr, int RdFlag, std::span<int> data,
                  int& status) {
    LinkI2cCmd(TqLink(), gPicI2cBus, address, nwr, WrAddr, WrFlag, nrd, RdAddr, RdFlag, data, status);
}

void Tqva_I2C_Xfer(int address, int nwr, int nrd, int ignored, std::span<int> data) {
    LinkI2cXfer(TqLink(), gPicI2cBus, address, nwr, nrd, data);
}

void Tqva_I2C_XferNoMsg(int address, int nwr, int nrd, int& status, std::span<int> data) {
    LinkI2cXferNoMsg(TqLink(), gPicI2cBus, address, nwr, nrd, status, data);
}

void Tqva_I2C_Probe(int address, int& present) {
    LinkI2cProbe(TqLink(), gPicI2cBus, address, present);
}

void Tqva_I2C_Rd(int address, int reg, int count, std::span<int> data) {
    LinkI2cRd(TqLink(), gPicI2cBus, address, reg, count, data);
}

void Tqva_I2C_WrMsk(int address, int reg, int mask, int value) {
    LinkI2cWrMsk(TqLink(), gPicI2cBus, address, reg, mask, value);
}

void Tqva_Chk_Com(int& type, int& ok) {
    ChkCom(TqLink(), type, ok);
}

void Zqva_Chk_Com(int& Sx, int& type, int& ok) {
    ChkCom(ZqLink(Sx), type, ok);
}

} // namespace k7q
