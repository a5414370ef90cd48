#include "production/ptpmenu.h"

#include "baseboard/genlock.h"
#include "baseboard/tbentry.h"
#include "hwaccess/dpr.h"
#include "hwaccess/failrule.h"
#include "hwaccess/modreg.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/random.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numentry.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <cstdint>

namespace k7q {

namespace {

constexpr int kEcho = 0x7F80, kTestWords = 0x7FC0;
// The fixed echoes of read-back registers 0-3 (register 0 adds the slot in bits 6-4).
constexpr uint32_t kFixedEcho[4] = {0x180, 0x1F4, 0x1AA, 0x155};

const char* const kRows[] = {
    "QZ27T PTP Registers                    PC IO access:",
    "",
    " <U> Dump HPS 0x7F80-0x7FBC             <M> PCIO Wr PTP Mode Reg",
    " <T> RW Test Loop                       <S> PCIO Wr Std/GlkMode Reg",
    "                                        <R> PCIO Wr Reg10-15",
    " <L> Wr LED register                    <O> PCIO Rd PTP Info Reg",
    " <F> Wr Flag register                   <8> PCIO Rd Reg8/Reg9",
    " <I> Wr Info register",
    " <D> Wr DAC register",
    " <P> Wr Phase register",
    " <G> Wr Rdidx register",
};

int SlotSx(int Sx, int n) {
    return (Sx & 0xF2) | n << 8;
}

bool Active(int n) {
    return (gModAct >> n & 1) != 0;
}

// One draw of the seeded generator as a byte: floor(draw x 256) for a draw in [0, 1).
int DrawByte() {
    return Rnd15() >> 7;
}

void LatchAll(int& sx) {
    for (int k = 0; k < 16; ++k) Qz27x_Wr(sx, kEcho + 4 * k, 0);
}

void DumpEchoes(int Sx) {
    Cls();
    PrintLn("QZ27T PTP Registers Dump");
    PrintLn();
    for (int n = 0; n <= gMaxMod; ++n) {
        if (!Active(n)) continue;
        int sx = SlotSx(Sx, n);
        LatchAll(sx);
        std::string line = "nMod=" + HexZ(static_cast<uint32_t>(n), 1) + " ";
        for (int k = 0; k < 16; ++k) {
            uint32_t v = 0;
            const bool read = Qz27x_Rd32(sx, kEcho + 4 * k, v);
            line += " " + HexZOr(read, v & 0xFFF, 3);
        }
        PrintLn(line);
    }
    PressAnyKey();
}

// Writes random test words, then checks their echoes three times (latching first in the
// first and last check), until a key. Every pass re-seeds with its own seed, so the draws
// of a check repeat those of the words written.
void RwTestLoop(int Sx) {
    Cls();
    int pass = 0, errors = 0;
    uint32_t seed = 1;
    // A module that fails has had its one message: it is said once to be not tested and left
    // out for the rest of the loop, so that no echo it never gave counts as an error or buries
    // the rows of the modules that answer. Its draws are still taken, so that those of the
    // modules after it stay the bytes of their own words.
    int leftOut = 0;
    auto tested = [&](int n) { return !(leftOut >> n & 1); };
    auto leaveOut = [&](int n) {
        if (!tested(n)) return;
        leftOut |= 1 << n;
        PrintLn("nMod=" + Hex(static_cast<uint32_t>(n)) + " Not Tested / Module not answering");
    };
    auto checkAnswered = [&](int n) {
        if (!SlotAnswered(n)) leaveOut(n);
    };
    for (;;) {
        Randomize(seed);
        for (int n = 0; n <= gMaxMod; ++n) {
            if (!Active(n)) continue;
            int sx = SlotSx(Sx, n);
            for (int k = 0; k < 4; ++k) {
                const int b0 = DrawByte(), b1 = DrawByte(), b2 = DrawByte(), b3 = DrawByte();
                const uint32_t word =
                    static_cast<uint32_t>(b0 | b1 << 8 | b2 << 16) | static_cast<uint32_t>(b3) << 24;
                if (tested(n)) Qz27x_Wr32(sx, kTestWords + 4 * k, word);
            }
            checkAnswered(n);
        }
        uint32_t last = 0;
        bool anyRead = false;
        for (int phase = 1; phase <= 3; ++phase) {
            Randomize(seed);
            for (int n = 0; n <= gMaxMod; ++n) {
                if (!Active(n)) continue;
                int sx = SlotSx(Sx, n);
                if (phase != 2 && tested(n)) {
                    LatchAll(sx);
                    checkAnswered(n);
                }
                for (int i = 0; i < 16; ++i) {
                    uint32_t want = static_cast<uint32_t>(DrawByte()) | 0x100;
                    if (i < 4) want = kFixedEcho[i] | (i == 0 ? static_cast<uint32_t>(n) << 4 : 0);
                    if (!tested(n)) continue;
                    uint32_t v = 0;
                    if (!Qz27x_Rd32(sx, kEcho + 4 * i, v)) {
                        leaveOut(n);
                        continue;
                    }
                    anyRead = true;
                    last = v;
                    if (v != want) {
                        ++errors;
                        PrintLn(DecStr(pass) + " " + DecStr(errors) + " " + DecStr(n) + " " + DecStr(i) +
                                " 0x" + HexZ(want & 0xFF, 2) + " 0x" + HexZ(v & 0xFFF, 3));
                    }
                }
            }
        }
        PrintLn(DecStr(pass) + " " + DecStr(errors) + " " + HexZOr(anyRead, last & 0xFFF, 3));
        ++seed;
        ++pass;
        // With no module answering there is nothing left to test.
        int remaining = 0;
        for (int n = 0; n <= gMaxMod; ++n) remaining += Active(n) && tested(n);
        if (remaining == 0) return;
        if (!Inkey().empty()) return;
    }
}

// A register written from a typed entry; an empty entry writes nothing.
void WriteTyped(int Sx, const std::string& prompt, int addr, bool hex) {
    const std::string entry = LineInput(prompt);
    if (Trim(entry).empty()) return;
    uint32_t v = 0;
    int d = 0;
    if (hex ? !HexVal(entry, v, kHex32) : !DecVal(entry, d, INT_MIN, INT_MAX)) return;
    Qz27x_Wr32(Sx, addr, hex ? v : static_cast<uint32_t>(d));
}

} // namespace

void QZ27t_PtpRegMenu() {
    int Sx = 2, ok = 0;
    QZ27x_ChkSelx(Sx, ok);
    for (;;) {
        Cls();
        Color(7, 0);
        for (const char* row : kRows) PrintLn(row);
        PrintLn();
        Locate(1, 74);
        Color(10, 0);
        Print(HexZ(static_cast<uint32_t>((Sx >> 8 & 7) + 1), 1));
        Color(7, 0);
        std::string key;
        WaitKey(key);
        key = UCaseKey(key);
        Locate(18, 2);
        const int slot = FKeySlot(key);
        if (slot >= 0) {
            Sx = (Sx & ~0x700) | slot << 8;
        } else if (key == "U") {
            DumpEchoes(Sx);
        } else if (key == "M") {
            // Byte-wide registers: a value past a byte is refused, never cut to its low bits.
            const std::string t = LineInput("PTP Mode register (dec)");
            int v = 0;
            if (DecVal(t, v, 0, 0xFF)) GlkWrReg(6, v);
        } else if (key == "S") {
            const std::string t = LineInput("Std b50Hz (1=50Hz, 0=59.94Hz)");
            int v = 0;
            if (DecVal(t, v, 0, 0xFF)) {
                GlkWrReg(3, v);
                GlkWrReg(18, v | 0xE2);
            }
        } else if (key == "R") {
            for (int i = 10; i <= 15; ++i) GlkWrReg(i, i << 4 | i);
        } else if (key == "O") {
            PrintLn("PTP Info register: 0x" + HexZ(static_cast<uint32_t>(GlkRdReg(6)), 2));
            PressAnyKey();
        } else if (key == "8") {
            PrintLn("Reg8: 0x" + HexZ(static_cast<uint32_t>(GlkRdReg(8)), 2));
            PrintLn(" Reg9: 0x" + HexZ(static_cast<uint32_t>(GlkRdReg(9)), 2));
            PressAnyKey();
        } else if (key == "L") {
            WriteTyped(Sx, "LED register (hexa) ", 0x7FD0, true);
        } else if (key == "F") {
            WriteTyped(Sx, "Flag register (hexa)", 0x7FD4, true);
        } else if (key == "I") {
            WriteTyped(Sx, "Info register (hexa)", 0x7FD8, true);
        } else if (key == "D") {
            WriteTyped(Sx, "DAC register ", 0x7FDC, false);
        } else if (key == "P") {
            WriteTyped(Sx, "Phase register ", 0x7FE0, false);
        } else if (key == "G") {
            WriteTyped(Sx, "Rd Idx register (hexa)", 0x7FFC, true);
        } else if (key == "T") {
            RwTestLoop(Sx);
            PressAnyKey();
        } else if (key == "Q" || key == KeyEsc) {
            return;
        }
    }
}

} // namespace k7q
