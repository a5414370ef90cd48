#include "baseboard/vidmon.h"

#include "baseboard/inigx.h"
#include "baseboard/tbentry.h"
#include "hwaccess/dpr.h"
#include "hwaccess/dprcmd.h"
#include "hwaccess/failrule.h"
#include "hwaccess/ifdefs.h"
#include "hwaccess/ifdetect.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "state/globals.h"
#include "transceiver/sdicrc.h"
#include "ui/msgline.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <algorithm>
#include <array>
#include <vector>

namespace k7q {

namespace {

// The register block of input channel c sits at these addresses + c x kChStep.
constexpr int kChStep = 0x800;
constexpr int kStatus = 0x2000, kCounters = 0x2004, kErrClear = 0x2038, kDelay = 0x2040, kDelayLatch = 0x2058;
constexpr int kTcData = 0x2140, kTcLatch = 0x2164;
constexpr int kTcBytes = 8;
constexpr int kRegGlkStatus = 0x1002;
// The two receivers' packet counters: five words from kRxCounters, the second receiver
// kRxStep higher; kRxClear in their control words clears them.
constexpr int kRxCounters = 0x130C, kRxStep = 64, kRxCtl = 0x1320;
constexpr uint32_t kRxClear = 0x480;
constexpr int kRxGoodRow = 3;
// Reset registers of key R: the analog and the digital resets of the inputs.
constexpr int kResAnalog = 0x1040, kResDigital = 0x1044;
constexpr uint32_t kResBits[4] = {0x100000, 0x40000, 0x20000, 0x80000};

constexpr int kCrcCap = 999, kPvidCap = 99;
// The errors of the first passes after a redraw come from the start and are dropped once;
// the automatic modes judge every kJudgePass passes.
constexpr int kClearPass = 10, kJudgePass = 60;
constexpr int kPassMs = 50, kStatusMs = 20;
constexpr int kAllSlots = 255;

const char* const kHead = " Mod  Pvid PviEr CRCEr AGr ViPh          Mod  Pvid PviEr CRCEr AGr ViPh";
const char* const kHeadExt = " Mod  Pvid PviEr CRCEr AGr ViPh  Ovfa  Byta  Vbuf  Feat      TC";

void At(int row, int col, int fg, const std::string& text) {
    Locate(row, col);
    Color(fg);
    Print(text);
}

// Adds the error fields of a status word to a channel's totals, each held at its cap.
void Accumulate(uint32_t status, int& crc, int& pvid) {
    crc = std::min(crc + static_cast<int>(status >> 8 & 0x7F), kCrcCap);
    pvid = std::min(pvid + static_cast<int>(status >> 15 & 1), kPvidCap);
}

// Lock digit, PVID and CRC totals as both the monitor and the panel show them.
void DrawErrors(int row, int col, int pvidCol, int crcCol, bool lock, int pvid, int crc) {
    At(row, col, lock ? 10 : 12, lock ? "1" : "0");
    auto colour = [lock](int total) { return !lock ? 7 : total == 0 ? 10 : 12; };
    At(row, pvidCol, colour(pvid), DecZ(pvid, 2));
    At(row, crcCol, colour(crc), DecZ(crc, 3));
}

// The same fields of a channel whose status could not be read: dashes in red.
void DrawErrorsNotRead(int row, int col, int pvidCol, int crcCol) {
    At(row, col, 12, "-");
    At(row, pvidCol, 12, "--");
    At(row, crcCol, 12, "---");
}

void ClearRow24() {
    Locate(24, 1);
    Print(std::string(70, ' '));
}

// A line entry at (row 24, col); false when it was left empty.
bool Entry(int col, const std::string& prompt, std::string& text) {
    Locate(24, col);
    text = LineInput(prompt);
    return !text.empty();
}

// Key W: one 32-bit register write to module 1-8, or to all modules with 0.
// Each entry is judged as it is typed: a number refused ends the key there, and nothing more
// is asked for a write that cannot happen.
void WriteReg() {
    std::string mod, addr, data;
    int number = 0;
    uint32_t a = 0, d = 0;
    if (Entry(1, " Module(1-8)", mod) && DecVal(mod, number, 0, 8) && Entry(21, " Add (hexa)", addr) &&
        HexVal(addr, a, kHex32) && Entry(45, " Data hexa", data) && HexVal(data, d, kHex32)) {
        int slot = number - 1;
        if (slot >= -1 && slot <= 7 && VSelMod(slot) == 0) VWr32(static_cast<int>(a), d);
    }
    ClearRow24();
}

// The reset pulse of keys R and A, remembered for the whole call of the monitor.
struct ResetPulse {
    int slot = 0;
    uint32_t bit = 0;
    int reg = 0;
    void Pulse() {
        int m = slot;
        if (reg == 0 || VSelMod(m) != 0) return;
        VWr32(reg, bit);
        VWr32(reg, 0);
    }
};

// Key R: a reset pulse on one input of modules 1-4.
void ResetInput(ResetPulse& last) {
    std::string text;
    bool go = Entry(1, " Module(1-8)", text);
    if (go) {
        int number = 0;
        // A refused module leaves the remembered pulse as it was: its A repeats it.
        go = DecVal(text, number, 1, 8);
        if (go) last.slot = number - 1;
        go = go && last.slot >= 0 && last.slot <= 3 && Entry(21, " Ch(1-4)", text);
    }
    if (go) {
        int ch = 0;
        go = DecVal(text, ch, 1, 4);
        if (go) last.bit = kResBits[ch - 1];
    }
    if (go) {
        Entry(45, " ResTyp(A/D)", text);
        text = UCase(text);
        last.reg = text == "A" ? kResAnalog : text == "D" ? kResDigital : 0;
        last.Pulse();
    }
    ClearRow24();
}

// Key S: the interface board of module A. Where module A is not active (nothing detected
// yet, as in the reset loops opened at start-up, or not fitted) no module is asked in its
// place: the board is shown as skipped.
void ShowTqva() {
    Cls();
    int sx = 0;
    std::string status, name = kSkipBrdName, fwKey;
    int type = 0, rev = 0, comp = 0;
    int slot = 0;
    if (VSelMod(slot) == 0) Zqva_DetectBrd(sx, status, name, fwKey, type, rev, comp);
    // One in its boot loader shows the boot loader's identity, and is said to be there.
    LinkInLoaderMsg(ZqLink(sx), status);
    Color(7);
    Print("Module A: ");
    Color(14);
    PrintLn(name);
    Color(7);
    PressAnyKey();
}

// A channel whose registers could not be read: every field as dashes, in red.
void DrawNotRead(int row, int off, bool extended) {
    DrawErrorsNotRead(row, off + 7, off + 12, off + 18);
    At(row, off + 24, 12, "-");
    At(row, off + 28, 12, "----");
    if (extended) At(row, off + 34, 12, "----  ----  -.-   --------  ----------------");
}

// The extended text of a channel row: Ovfa, Byta, Vbuf, Feat and the received time code.
std::string ExtendedText(int b, uint32_t status, uint32_t counters, uint32_t delay) {
    std::string t = HexZ(counters >> 16, 4) + "  " + HexZ(counters & 0xFFFF, 4) + "  " +
                    Hex(delay >> 20 & 0xF) + "." + Hex(delay >> 16 & 0xF) + "   " +
                    HexZ(static_cast<uint32_t>(static_cast<int32_t>(status) >> 16), 8) + "  ";
    VWr8(kTcLatch + b, 0x80);
    for (int i = 0; i < kTcBytes; ++i) {
        uint32_t v = 0;
        t += VRd32(kTcData + b, v) ? HexZ(v & 0xFF, 2) : "--";
    }
    return t;
}

} // namespace

void T9b_VidMonitor(const std::string& help, int& firstMod, int& mode, int& count, std::string& key) {
    const int slots = gMaxMod + 1;
    std::vector<std::array<int, 4>> crcTot(static_cast<size_t>(std::max(slots, 0)));
    std::vector<std::array<int, 4>> pvidTot(crcTot.size());
    ResetPulse lastReset;
    int pass = 0;
    bool clearReq = true;
    CursorOn(false);

    auto redraw = [&] {
        Cls();
        Locate(1, 1);
        Color(0, 15);
        Print(" " + help + " ");
        Color(15, 0);
        Locate(3, 1);
        Print(mode == 0 ? kHead : kHeadExt);
        pass = 0;
        clearReq = true;
        count = 0;
        firstMod = 0;
    };
    auto finish = [&](const std::string& k) {
        key = k;
        CursorOn(true);
    };

    redraw();
    for (;;) {
        ++pass;
        bool video = true, crcOk = true;
        if (clearReq) {
            for (int s = 0; s < slots; ++s) {
                int m = s;
                if (VSelMod(m) != 0) continue;
                crcTot[s].fill(0);
                pvidTot[s].fill(0);
            }
            clearReq = false;
        }
        int shown = 0;
        for (int s = std::max(firstMod, 0); s < slots; ++s) {
            int m = s;
            // A module that had its message within the action (a power PIC that stopped
            // answering, a mailbox that failed) keeps its place, not read, though the unit no
            // longer counts it: the modules after it stay where they were.
            const bool named = SaidInAction(FailDev::Pic, s) || SaidInAction(FailDev::Slot, s);
            const bool selected = VSelMod(m) == 0;
            if (!selected && !named) continue;
            ++shown;
            const int row0 = 5 + 5 * ((shown - 1) % 4);
            const int off = shown > 4 ? 40 : 0;
            for (int c = 0; c < 4; ++c) {
                const int row = row0 + c, b = c * kChStep;
                uint32_t status = 0, counters = 0, delay = 0;
                if (!selected) {
                    // Not read, and no cause to initialise the others again: its message has
                    // said it failed, and no initialisation brings it back.
                    At(row, off + 2, 15, std::string(1, static_cast<char>('A' + s)) + ":" + DecStr(c + 1));
                    DrawNotRead(row, off, mode == 1);
                    Color(7, 0);
                    continue;
                }
                const bool gotStatus = VRd32(kStatus + b, status);
                const bool gotCounters = VRd32(kCounters + b, counters);
                VWr8(kErrClear + b, 1);
                VWr8(kDelayLatch + b, 0);
                const bool gotDelay = VRd32(kDelay + b, delay);
                At(row, off + 2, 15, std::string(1, static_cast<char>('A' + s)) + ":" + DecStr(c + 1));
                if (!gotStatus || !gotCounters || !gotDelay) {
                    // A module that did not answer has no lock to show: the channel fails.
                    DrawNotRead(row, off, mode == 1);
                    video = false;
                    Color(7, 0);
                    continue;
                }
                int& crc = crcTot[s][c];
                int& pvid = pvidTot[s][c];
                Accumulate(status, crc, pvid);
                const bool lock = status & 1;
                if (!lock || pvid != 0) video = false;
                if (crc != 0) crcOk = false;
                DrawErrors(row, off + 7, off + 12, off + 18, lock, pvid, crc);
                const uint32_t agr = status >> 4 & 0xF;
                At(row, off + 24, !lock ? 7 : agr == 0 ? 14 : 10, Hex(agr));
                const int valueFg = lock ? 14 : 7;
                At(row, off + 28, valueFg, HexZ(delay & 0xFFFF, 4));
                if (mode == 1) At(row, off + 34, valueFg, ExtendedText(b, status, counters, delay));
                Color(7, 0);
            }
            if (mode == 1 && shown == 4) break;
        }

        key = UCaseKey(PollKey(kPassMs));
        if (key == " ") {
            clearReq = true;
        } else if (key == KeyUp) {
            firstMod = std::max(firstMod - 1, 0);
        } else if (key == KeyDown) {
            firstMod = mode == 0 ? 0 : std::min(firstMod + 1, 4);
        } else if (key == "M") {
            mode ^= 1;
            redraw();
        } else if (key == "W") {
            WriteReg();
        } else if (key == "R") {
            ResetInput(lastReset);
        } else if (key == "A") {
            lastReset.Pulse();
        } else if (key == "Z") {
            IniGx(gOutStd, kAllSlots);
        } else if (key == "X") {
            IniGx(gOutStd ^ 1, kAllSlots);
            IniGx(gOutStd, kAllSlots);
        } else if (key == "S") {
            ShowTqva();
            redraw();
        } else if (!key.empty()) {
            return finish(key);
        }

        if (pass == kClearPass) clearReq = true;
        if (pass == kJudgePass) {
            const bool fine = video && crcOk;
            if (mode == 1 && fine) return finish("");
            if (mode == 2) {
                if (fine) return finish("");
                IniGx(gOutStd ^ 1, kAllSlots);
                IniGx(gOutStd, kAllSlots);
                ++count;
                pass = 0;
            }
            if (mode == 3) {
                if (fine) return finish("");
                if (!video) {
                    ++count;
                    return finish("");
                }
            }
        }
    }
}

void T9b_SdiInStatus(int row, int col, int reset) {
    if (reset == 1) {
        gSdiInCrc.fill(0);
        gSdiInPvid.fill(0);
    }
    for (int c = 0; c < 4; ++c) {
        const int b = c * kChStep;
        uint32_t status = 0;
        const bool got = VRd32(kStatus + b, status);
        VWr8(kErrClear + b, 1);
        if (!got) {
            DrawErrorsNotRead(row + c, col, col + 5, col + 11);
            continue;
        }
        Accumulate(status, gSdiInCrc[c], gSdiInPvid[c]);
        DrawErrors(row + c, col, col + 5, col + 11, status & 1, gSdiInPvid[c], gSdiInCrc[c]);
    }
    Color(7, 0);
}

void T9b_Reg130xPanel(int row, int col, int init) {
    if (init == 1) {
        VWr32(kRxCtl, kRxClear);
        VWr32(kRxCtl + kRxStep, kRxClear);
    }
    for (int i = 0; i < 2; ++i)
        for (int r = 0; r < 5; ++r) {
            uint32_t v = 0;
            if (!VRd32(kRxCounters + kRxStep * i + 4 * r, v)) {
                At(row + r, col + 12 * i, 12, "--------");
                continue;
            }
            gReg130x[i][r] = v;
            // Every row counts errors but the good packets, which must be coming in.
            const bool good = r == kRxGoodRow ? v != 0 : v == 0;
            At(row + r, col + 12 * i, good ? 10 : 12, HexZ(v, 8));
        }
    Color(7, 0);
}

void T9b_VideoStatus() {
    Cls();
    PrintLn("Video Status:");
    PrintLn("-------------");
    PrintLn();
    Color(15);
    Print(" Glk Status:");
    CursorOn(false);
    int header = 1, clear = 1;
    for (;;) {
        int glk = 0;
        if (VRd8(kRegGlkStatus, glk))
            At(4, 14, 14, Bin8(glk));
        else
            At(4, 14, 12, "--------");
        int row = 6, inputs = 4;
        ChkSdiCrc(row, inputs, header, clear);
        const std::string k = UCaseKey(PollKey(kStatusMs));
        if (k == " ")
            clear = 1;
        else if (!k.empty())
            break;
    }
    Locate(1, 1);
    CursorOn(true);
}

} // namespace k7q
