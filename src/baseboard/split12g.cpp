#include "baseboard/split12g.h"

#include "baseboard/genlock.h"
#include "baseboard/tbentry.h"
#include "hwaccess/dpr.h"
#include "hwaccess/dprcmd.h"
#include "hwaccess/failrule.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/numentry.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace k7q {

namespace {

constexpr int kFifoReg = 0x1038;
constexpr int kDebugReg = 0x1001;
constexpr int kTarget = 512;
constexpr int kErrClamp = 10;
constexpr int kIntDiv = 100;
constexpr int kPropDiv = 10;
constexpr int kDacCentre = 2048;
constexpr int kPassMs = 30;

const char* const kRows[] = {
    "Split 12G:  (Need NOCOMP_12G RBF with 3G split)             <F1-F9> Module:",
    "-----------",
    "",
    " <D> Dac Value                            <Lf><Rg><CLf><CRg>",
    "",
    " < > FIFO delay ",
    "     FIFO/PLL Info",
    "",
    " <P> Phase select",
    "",
    " <0> Glk Enable  ",
    " <1>             ",
    "",
    " <U> Debug Reg @0x1001",
    "",
    " <W> Write32 FPGA",
};

} // namespace

namespace {
// The integral is a 32-bit sum: one past it stays at its end (a DAC typed far past its range
// holds the servo at the DAC's end all the same), never wraps to the other sign.
int Saturated(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}
} // namespace

void FifoServo::Step(int level) {
    error = std::clamp(level - kTarget, -kErrClamp, kErrClamp);
    integral = Saturated(int64_t{integral} + error);
}

void FifoServo::Compute() {
    output = static_cast<float>(integral) / kIntDiv + static_cast<float>(error) / kPropDiv;
}

int FifoServo::Dac() const {
    return Saturated(static_cast<int64_t>(std::floor(static_cast<double>(output))) + kDacCentre);
}

void FifoServo::Restart(int dac) {
    integral = Saturated((int64_t{dac} - kDacCentre) * kIntDiv);
}

void T9b_Split12GMenu() {
    // A failure belongs to the module that failed: it has had its one message and is not
    // polled again, while choosing another module reads and strobes that one. Choosing a
    // module anew asks it again.
    VisitFailures failed;
    auto stopped = [&] { return failed.FailedAny(SelectedSlots()); };
    auto noteFailure = [&] {
        const int m = gDprStatus.nMod;
        if (m >= 0 && m <= 7)
            failed.Note(m);
        else
            failed.NoteSlots(SelectedSlots());
    };
    // A read of the module chosen, unless it failed: true when it gave its value.
    auto read = [&](auto reader, int addr, auto& value) {
        if (stopped()) return false;
        if (reader(addr, value)) return true;
        noteFailure();
        return false;
    };
    auto read32 = [&](int addr, uint32_t& value) { return read(VRd32, addr, value); };
    int dac = 0;
    T9bGlk_RdDac(dac);
    uint32_t v = 0;
    // The phase the strobe keeps is the module's own: one not read at the start is read
    // from the first module strobed, never made up.
    bool phaseRead = read32(kFifoReg, v);
    int phase = static_cast<int>(v >> 8 & 3) + 1;
    bool servo = false;
    FifoServo sv;
    std::string dacEntry;
    bool redraw = true, dacWrite = true, strobe = true;
    for (;;) {
        if (redraw) {
            Cls();
            for (const char* t : kRows) PrintLn(t);
            Locate(1, 77);
            Print(CurModText());
            redraw = false;
        }
        if (dacWrite) {
            dac = std::clamp(dac, 0, kGlkDacMax);
            T9bGlk_WrDac(dac);
            dacWrite = false;
        }
        if (strobe) {
            if (!phaseRead && read32(kFifoReg, v)) {
                phase = static_cast<int>(v >> 8 & 3) + 1;
                phaseRead = true;
            }
            if (phaseRead && !stopped()) {
                VWr32(kFifoReg, static_cast<uint32_t>(256 * phase + 0xBF00));
                VWr32(kFifoReg, static_cast<uint32_t>(256 * phase + 0x7F00));
                if (!gDprStatus.Ok()) noteFailure();
            }
            strobe = false;
        }
        Color(14, 0);
        T9bGlk_RdDac(dac);
        Locate(4, 25);
        Print(DecZ(dac, 4));
        uint32_t fifo = 0;
        // A level the module did not give is shown as such and never steers the DAC.
        if (!read32(kFifoReg, fifo)) {
            Locate(6, 25);
            Print("----");
            // Error, integral and output come from the level: none of them is shown either.
            Locate(7, 25);
            Print("------- ------- ------ ------");
        } else {
            const int level = static_cast<int>(fifo >> 16 & 0x3FF);
            Locate(6, 25);
            Print(DecZ(level, 4));
            sv.Step(level);
            if (servo) {
                sv.Compute();
                dac = sv.Dac();
                dacWrite = true;
            }
            Locate(7, 25);
            Print(DecZ(level, 7) + " " + DecZ(sv.error, 7) + " " + DecZ(sv.integral, 6) + " " +
                  DecZ(static_cast<int>(std::floor(sv.output)), 6));
        }
        uint32_t again = 0;
        const bool gotAgain = read32(kFifoReg, again);
        Locate(9, 25);
        Print(gotAgain ? Hex((again >> 8 & 3) + 1) + "                  0x" + HexZ(again & 0xFFFF, 4)
                       : "-                  0x----");
        Locate(11, 25);
        Print(servo ? "1" : "0");
        int dbg = 0;
        const bool gotDbg = read(VRd8, kDebugReg, dbg);
        Locate(14, 25);
        Print(gotDbg ? "0x" + HexZ(static_cast<uint32_t>(dbg), 2) : "0x--");
        Locate(20, 1);
        Color(7, 0);
        const std::string raw = PollKey(kPassMs);
        const std::string k = UCaseKey(raw);
        if (k.empty()) continue;
        uint32_t hv = 0, data = 0;
        if (const int s = FKeySlot(k); s >= -1) {
            int m = s;
            VSelMod(m);
            failed.RetrySlots(SelectedSlots());
            redraw = true;
        } else if (k == "D") {
            if (raw == "d") dacEntry = LineInput("Dac Value (Dec):");
            // The value typed, however far past the DAC's range, is the DAC the servo starts
            // from; the write clamps it, as every DAC write is clamped, and the screen shows
            // the DAC as it reads back.
            if (!dacEntry.empty()) {
                dac = TypedDac(dacEntry);
                sv.Restart(dac);
            }
            redraw = dacWrite = strobe = true;
        } else if (k == KeyLeft) {
            ++dac;
            dacWrite = true;
        } else if (k == KeyRight) {
            --dac;
            dacWrite = true;
        } else if (k == KeyDel || k == KeyCtlLeft) {
            dac += 50;
            dacWrite = true;
        } else if (k == KeyX54 || k == KeyCtlRight) {
            dac -= 50;
            dacWrite = true;
        } else if (k == " ") {
            strobe = true;
        } else if (k == "P") {
            int p = 0;
            if (PromptDec("Phase select (1-4):", p, 1, 4)) {
                phase = p;
                phaseRead = true;
                redraw = strobe = true;
            }
        } else if (k == "0") {
            servo = false;
            sv.Compute();
            sv.Restart(dac);
            strobe = true;
        } else if (k == "1") {
            servo = true;
            sv.Restart(dac);
            strobe = true;
        } else if (k == "U") {
            if (PromptHex("Debug Register hexa (b7=dis_sync_bit):", hv, kHex8))
                VWr8(kDebugReg, static_cast<int>(hv));
            redraw = true;
        } else if (k == "W") {
            if (PromptHex("Write add (hexa)", hv, kHex32) && PromptHex("Data for write (hexa)", data, kHex32))
                VWr32(static_cast<int>(hv), data);
            redraw = true;
        } else if (k == "Q" || k == KeyEsc) {
            Locate(1, 1);
            CursorOn(true);
            return;
        }
    }
}

} // namespace k7q
