/*
 * Packs one register access into a 6-byte frame, exchanges it over a board's link and takes the
 * 16-bit result from the last two reply bytes. The Zqva and Tqva entry points only choose the
 * link; LinkGsSpi does the work for both. Each access overwrites gGotData, so GsSpiGotData has to
 * be asked before the next one.
 */
#include "ifboard/gsaccess.h"

#include "hwaccess/failrule.h"
#include "hwaccess/ifdebug.h"
#include "hwaccess/ifdefs.h"
#include "platform/console.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

#include <string>

namespace k7q {

namespace {
constexpr int kFrameBytes = 6;
constexpr int kTraceWaitMs = 10;
constexpr int kUnitAddrData[] = {0x4000, 1, 2, 3, 4};

// Each family keeps one pair of frame buffers for the whole run; the trace prints them.
struct FrameBufs {
    std::array<int, kFrameBytes> tx{}, rx{};
};
FrameBufs& Bufs(const IfLink& l) {
    static FrameBufs zq, tq;
    return l.zqva ? zq : tq;
}

bool gGotData = false;

// True when the board has not yet shown a message or trace within the technician's action.
bool FirstTraceOfAction(const IfLink& l) {
    return TakeWarning(FailDev::Board, LinkBoard(l));
}

std::string FrameLine(const char* head, const std::array<int, kFrameBytes>& b) {
    std::string s = head;
    for (int v : b) s += HexZ(static_cast<uint32_t>(v & 0xFF), 2) + " ";
    return s;
}
} // namespace

std::array<int, 6> GspiFrame(int read, int flag30, int unit, int address, int data) {
    const int u = unit & 0x1F;
    // The unit's five bits straddle the first two bytes: four end byte 0, the lowest tops byte 1.
    // Reading unit 3 at 0x7381 gives A1 80 73 81 00 00.
    return {(read & 1) << 7 | (flag30 & 1) << 6 | 0x20 | u >> 1,
            (u & 1) << 7 | (address >> 16 & 0x7F),
            address >> 8 & 0xFF,
            address & 0xFF,
            data >> 8 & 0xFF,
            data & 0xFF};
}

void Zqva_SPI_Xfer(int& Sx, int n, std::span<const int> tx, std::span<int> rx) {
    LinkSpiXfer(ZqLink(Sx), kDbgSpi, n, tx, rx);
}

void Zqva_SPI_XferGs(int& Sx, int n, std::span<const int> tx, std::span<int> rx) {
    LinkSpiXfer(ZqLink(Sx), kDbgSpiGs, n, tx, rx);
}

bool GsSpiGotData() {
    return gGotData;
}

bool LinkGsSpi(const IfLink& l, int read, int flag30, int unit, int address, int data, int& result) {
    const int dbg = gGsDbg;
    bool traced = false;
    FrameBufs& b = Bufs(l);
    b.tx = GspiFrame(read, flag30, unit, address, data);
    // A board that failed within the action is asked nothing, not even its FIFO level.
    const bool live = !LinkFailed(l);
    bool trace = false;
    if (dbg == 2 && live) {
        const int level = LinkLoc(l);
        // The trace is asked for only when bytes are waiting, so an empty FIFO leaves it to the
        // check after the exchange.
        if (level > 0 && (trace = FirstTraceOfAction(l))) {
            traced = true;
            PrintLn("Nbr of Data in RCV FIFO Before Cmd:" + DecStrSp(level));
            PrintLn(FrameLine("DW: ", b.tx));
        }
    }
    gGotData = LinkSpiXfer(l, kDbgSpiGs, kFrameBytes, b.tx, b.rx);
    if (!gGotData) return traced;
    if (dbg == 2) {
        // The FIFO is counted 10 ms after the exchange, so that bytes trickling in late are
        // counted too.
        SleepMsFixed(kTraceWaitMs);
        const int level = LinkLoc(l);
        bool match = true;
        // Only the command and address bytes are compared; the last two carry the reply data.
        for (int k = 0; k < 4; ++k) match = match && b.rx[k] == b.tx[k];
        // An access that printed its first half does not ask again, which keeps both halves of the
        // trace together.
        if ((level > 0 || !match) && (trace || FirstTraceOfAction(l))) {
            traced = true;
            PrintLn("Nbr of Data in RCV FIFO After Cmd:" + DecStrSp(level));
            if (!match) {
                PrintLn("DW/DR Match not OK");
                PrintLn(FrameLine("DW: ", b.tx));
            }
            PrintLn(FrameLine("DR: ", b.rx));
            PressAnyKey();
        }
    }
    result = b.rx[4] * 256 + b.rx[5];
    return traced;
}

bool Zqva_GS_Spi(int& Sx, int read, int flag30, int unit, int address, int data, int& result) {
    return LinkGsSpi(ZqLink(Sx), read, flag30, unit, address, data, result);
}

bool Tqva_GS_Spi(int read, int flag30, int unit, int address, int data, int& result) {
    return LinkGsSpi(TqLink(), read, flag30, unit, address, data, result);
}

void LinkGsSetUnitAdd(const IfLink& l) {
    const int saved = gGsDbg;
    gGsDbg = 0;
    int result = 0;
    // No reply is checked here, so a write that fails does not stop the ones after it.
    for (int d : kUnitAddrData) LinkGsSpi(l, 0, 0, 0, 0, d, result);
    gGsDbg = saved;
}

void Zqva_GS_SetUnitAdd(int& Sx) {
    LinkGsSetUnitAdd(ZqLink(Sx));
}

void Tqva_GS_SetUnitAdd() {
    LinkGsSetUnitAdd(TqLink());
}

} // namespace k7q
