#include "ifboard/lmh.h"

#include "hwaccess/failrule.h"
#include "hwaccess/ifdefs.h"
#include "hwaccess/ifuart.h"
#include "platform/console.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

#include <string>

namespace k7q {

namespace {

constexpr int kLmhWr = 0x20, kLmhRd = 0x21, kLmhEom = 0x23;
constexpr int kBurstBytes = 512;

// Bytes left in the receive FIFO mean an earlier reply was not taken whole: say so, clear
// the link and let the technician see it before the next command mixes with them. A board
// that keeps sending stray bytes is said so once per action: later guards of the action
// only clear the link, or every command would wait for a key.
void FifoGuard(const char* text) {
    const int n = Tqva_ComLoc();
    if (n == 0) return;
    const bool show = TakeWarning(FailDev::Board, LinkBoard(TqLink()));
    if (show) PrintLn(LinkMsgText(TqLink(), std::string(text) + DecStrSp(n)));
    LinkDrain(TqLink());
    if (show) PressAnyKey();
}

std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s += static_cast<char>(v & 0xFF);
    return s;
}

void CdrPulse(int device) {
    Tqva_LMH_SPI_WrMsk(device, 0x0A, 0x0C, 0x0C);
    Tqva_LMH_SPI_WrMsk(device, 0x0A, 0x00, 0x0C);
}

bool LockedNow(int device, bool& ok) {
    int v = 0;
    ok = Tqva_LMH_SPI_Rd(device, 0x02, v);
    return (v & 0x18) == 0x18;
}

bool LockedNow(int device) {
    bool ok = true;
    return LockedNow(device, ok);
}

bool Receive(int n, std::string& r) {
    int err = 0;
    Tqva_ComWait(0, n, gComTimOut, r, err);
    return err == kErrOk && static_cast<int>(r.size()) >= n;
}

void NotMeasured(ChipEye& m) {
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c) m.At(r, c) = kEomNotMeasured;
}

} // namespace

bool Tqva_LMH_SPI_Rd(int device, int reg, int& value) {
    FifoGuard("Nbr of Data in RCV FIFO Before Tqva_LMH_SPI_Rd:");
    Tqva_Comprint(0, Bytes({kEsc, kLmhRd, device - 1, reg}));
    std::string r;
    const bool ok = Receive(1, r);
    value = r.empty() ? 0 : static_cast<unsigned char>(r[0]);
    FifoGuard("Nbr of Data in RCV FIFO After Tqva_LMH_SPI_Rd:");
    return ok;
}

bool Tqva_LMH_SPI_Wr(int device, int reg, int value) {
    FifoGuard("Nbr of Data in RCV FIFO Before Tqva_LMH_SPI_Wr:");
    Tqva_Comprint(0, Bytes({kEsc, kLmhWr, device - 1, reg, value}));
    std::string r;
    const bool ok = Receive(1, r);
    FifoGuard("Nbr of Data in RCV FIFO After Tqva_LMH_SPI_Wr:");
    return ok;
}

bool Tqva_LMH_SPI_RdEOM(int device, int firstRow, ChipEye& m) {
    FifoGuard("Nbr of Data in RCV FIFO Beforer Tqva_LMH_SPI_RdEOM:");
    Tqva_Comprint(0, Bytes({kEsc, kLmhEom, device - 1}));
    std::string r;
    const bool ok = Receive(kBurstBytes, r);
    auto byte = [&](size_t i) { return i < r.size() ? static_cast<unsigned char>(r[i]) : 0; };
    size_t i = 0;
    for (int row = firstRow; row < firstRow + 4; ++row) {
        for (int col = 0; col < 64; ++col, i += 2)
            if (row >= 0 && row < ChipEye::kRows) m.At(row, col) = byte(i) * 256 + byte(i + 1);
    }
    FifoGuard("Nbr of Data in RCV FIFO After Tqva_LMH_SPI_RdEOM:");
    return ok;
}

bool Tqva_LMH_SPI_WrMsk(int device, int reg, int value, int mask) {
    int old = 0;
    // Bits kept from a read that never came would be zeros written into the device.
    if (!Tqva_LMH_SPI_Rd(device, reg, old)) return false;
    return Tqva_LMH_SPI_Wr(device, reg, ((value & mask) | (old & (mask ^ 0xFF))) & 0xFF);
}

bool PIC_SPI_LMH_NR(int device, int reg, int expected, int mask, int tries) {
    int v = 0; // with no try at all the value counts as 0
    for (int i = 0; i < tries; ++i) {
        // A read that brought nothing is no value to judge; the link has said why.
        if (!Tqva_LMH_SPI_Rd(device, reg, v)) return false;
        if ((v & mask) == expected) return true;
    }
    if ((v & mask) == expected) return true;
    ErrBeep();
    ErrMsg("PIC_SPI_LMH_NR - Time out to get expected data (Add/rd/exp):" + HexZ(reg, 2) + "/" +
           HexZ(static_cast<uint32_t>(v & mask), 2) + "/" + HexZ(static_cast<uint32_t>(expected), 2));
    return false;
}

bool Tqva_LMH_Page(int device, int page) {
    return Tqva_LMH_SPI_WrMsk(device, 0xFF, page, 0x07);
}

void Tqva_LMH_RegReset(int device) {
    Tqva_LMH_Page(device, 4);
    Tqva_LMH_SPI_WrMsk(device, 0x00, 0x04, 0x04);
    Tqva_LMH_Page(device, 5);
    Tqva_LMH_SPI_WrMsk(device, 0x00, 0x04, 0x04);
    Tqva_LMH_Page(device, 0);
    Tqva_LMH_SPI_WrMsk(device, 0xE2, 0x01, 0x01);
    SleepMs(1);
}

void Tqva_LMH_CdrReset(int device) {
    Tqva_LMH_Page(device, 4);
    CdrPulse(device);
}

void Tqva_LMH_RateCom(int device) {
    Tqva_LMH_Page(device, 4);
    Tqva_LMH_SPI_WrMsk(device, 0x16, 0x25, 0xFF);
    Tqva_LMH_SPI_WrMsk(device, 0x55, 0x02, 0x02);
    Tqva_LMH_SPI_WrMsk(device, 0x6A, 0x00, 0xFF);
    CdrPulse(device);
}

void Tqva_LMH_RateSdi(int device) {
    Tqva_LMH_Page(device, 4);
    Tqva_LMH_SPI_WrMsk(device, 0x2F, 0x00, 0xC0);
    CdrPulse(device);
}

void Tqva_LMH_Rate10G(int device) {
    Tqva_LMH_Page(device, 4);
    Tqva_LMH_SPI_WrMsk(device, 0x2F, 0x40, 0xC0);
    CdrPulse(device);
}

namespace {
// The equaliser set-up of both rate classes: 10G also sets page 4 0x01 bit 1, takes
// 0x31 bits 1-0 and selects 01 in 0x2F bits 7-6.
void CfgRate(int device, bool tenG) {
    Tqva_LMH_Page(device, 5);
    Tqva_LMH_SPI_WrMsk(device, 0x33, 0x30, 0x30);
    Tqva_LMH_Page(device, 4);
    if (tenG) Tqva_LMH_SPI_WrMsk(device, 0x01, 0x02, 0x02);
    Tqva_LMH_SPI_WrMsk(device, 0x3F, 0x1C, 0x1C);
    Tqva_LMH_SPI_WrMsk(device, 0x31, tenG ? 0x03 : 0x00, 0x03);
    Tqva_LMH_SPI_WrMsk(device, 0x1C, 0x08, 0x0C);
    Tqva_LMH_SPI_WrMsk(device, 0x2F, tenG ? 0x40 : 0x00, 0xC0);
    CdrPulse(device);
}
} // namespace

void Tqva_LMH_CfgSdi(int device) {
    CfgRate(device, false);
}

void Tqva_LMH_Cfg10G(int device) {
    CfgRate(device, true);
}

void Tqva_LMH_RdEomPair(int device, int& first, int& second) {
    Tqva_LMH_Page(device, 4);
    Tqva_LMH_SPI_WrMsk(device, 0x3E, 0x00, 0x80);
    Tqva_LMH_SPI_WrMsk(device, 0x11, 0x00, 0xE0);
    Tqva_LMH_SPI_WrMsk(device, 0x23, 0x80, 0x80);
    Tqva_LMH_SPI_WrMsk(device, 0x24, 0x02, 0x02);
    Tqva_LMH_SPI_Rd(device, 0x27, first);
    Tqva_LMH_SPI_Rd(device, 0x28, second);
    Tqva_LMH_SPI_WrMsk(device, 0x3E, 0x80, 0x80);
    Tqva_LMH_SPI_WrMsk(device, 0x23, 0x00, 0x80);
    Tqva_LMH_SPI_WrMsk(device, 0x11, 0xE0, 0xE0);
}

void Tqva_LMH_RdStatus(int device, int& field) {
    Tqva_LMH_Page(device, 4);
    Tqva_LMH_SPI_WrMsk(device, 0x0C, 0x00, 0xF0);
    if (!LockedNow(device)) {
        field = 15;
        return;
    }
    Tqva_LMH_SPI_WrMsk(device, 0x0C, 0x30, 0xF0);
    int v = 0;
    Tqva_LMH_SPI_Rd(device, 0x02, v);
    field = v >> 3 & 7;
    Tqva_LMH_SPI_WrMsk(device, 0x0C, 0x00, 0xF0);
}

void LMH1218_RdBoost(int device, int& boost) {
    Tqva_LMH_Page(device, 4);
    Tqva_LMH_SPI_WrMsk(device, 0x2D, 0x00, 0x08);
    Tqva_LMH_SPI_WrMsk(device, 0x2C, 0x40, 0x40);
    Tqva_LMH_SPI_WrMsk(device, 0x3E, 0x80, 0x80);
    Tqva_LMH_SPI_WrMsk(device, 0x6A, 0x44, 0xFF);
    Tqva_LMH_SPI_WrMsk(device, 0x31, 0x20, 0x60);
    CdrPulse(device);
    Tqva_LMH_SPI_WrMsk(device, 0x0C, 0x00, 0xF0);
    bool locked = false;
    for (int i = 0; i < 51 && !locked; ++i) locked = LockedNow(device);
    if (!locked) {
        ErrBeep();
        ErrMsg("LMH1218_RdBoost Error - Not locked!");
        boost = 0xFF;
        return;
    }
    Tqva_LMH_SPI_Rd(device, 0x52, boost);
    Tqva_LMH_SPI_WrMsk(device, 0x03, boost, 0xFF);
    Tqva_LMH_SPI_WrMsk(device, 0x2D, 0x08, 0x08);
    Tqva_LMH_SPI_WrMsk(device, 0x31, 0x00, 0x60);
    Tqva_LMH_SPI_WrMsk(device, 0x3E, 0x00, 0x80);
    Tqva_LMH_SPI_WrMsk(device, 0x6A, 0x00, 0xFF);
    Tqva_LMH_SPI_WrMsk(device, 0x2C, 0x00, 0x40);
}

EomResult Tqva_LMH_Eom(int device, int vRange, int eomValue, ChipEye& m) {
    // A silent link stops the capture at its first unanswered command: one message, and
    // nothing of the capture counts.
    auto failed = [&] {
        NotMeasured(m);
        return EomResult::Failed;
    };
    bool ok = Tqva_LMH_Page(device, 4) && Tqva_LMH_SPI_WrMsk(device, 0x0C, 0x00, 0xF0);
    const bool locked = ok && LockedNow(device, ok);
    if (!ok) return failed();
    if (!locked) {
        NotMeasured(m);
        return EomResult::NotMeasured;
    }
    FifoGuard("Nbr of Data in RCV FIFO After Tqva_LMH_SPI_RdEOM:");
    ok = Tqva_LMH_SPI_WrMsk(device, 0x2A, eomValue, 0xFF) && Tqva_LMH_SPI_WrMsk(device, 0x3E, 0x00, 0x80) &&
         Tqva_LMH_SPI_WrMsk(device, 0x2C, vRange == 4 ? 0x40 : 0x00, 0x40) &&
         Tqva_LMH_SPI_WrMsk(device, 0x11, (vRange << 6) & 0xE0, 0xE0) && Tqva_LMH_SPI_WrMsk(device, 0x24, 0x80, 0x80) &&
         Tqva_LMH_SPI_WrMsk(device, 0x24, 0x01, 0x01);
    int discard = 0;
    // A poll that only timed out has said so and the capture goes on; after one whose
    // reads got no reply the board is not asked again within the action, and the read
    // behind it fails at once.
    for (int pass = 0; ok && pass < 2; ++pass) {
        PIC_SPI_LMH_NR(device, 0x24, 0x00, 0x01, 5);
        ok = Tqva_LMH_SPI_Rd(device, 0x26, discard);
    }
    if (!ok) return failed();
    for (int r = 0; ok && r < 64; r += 4) {
        Locate(1, 78);
        Print(DecZ(r, 2));
        ok = Tqva_LMH_SPI_RdEOM(device, r, m);
    }
    Locate(1, 78);
    Print("  ");
    if (!ok) return failed();
    // A device that stops before it is put back has failed the capture, as a retimer's does.
    ok = Tqva_LMH_SPI_WrMsk(device, 0x24, 0x00, 0x81) && Tqva_LMH_SPI_WrMsk(device, 0x2C, 0x40, 0x40) &&
         Tqva_LMH_SPI_WrMsk(device, 0x11, 0x20, 0x20) && Tqva_LMH_SPI_WrMsk(device, 0x3E, 0x80, 0x80);
    return ok ? EomResult::Captured : failed();
}

} // namespace k7q
