/*
 * Sets audio registers on modules and base boards from key-driven menus, and builds the
 * monitor-routing word that goes out through an index and data port pair. T9b_AudioMenu is the
 * hub: it opens the S3 GPO menu and the PLL adjustment, and holds delay and phase in local
 * variables until an update writes them. Module registers go through VWr8 and VWr16, board
 * registers through BoardWr, and both act on the current selection. EachModule moves that
 * selection, so the menu puts back the module it was entered with before it adjusts the PLL or
 * leaves.
 */
#include "baseboard/audio.h"

#include "baseboard/tbentry.h"
#include "hwaccess/dpr.h"
#include "hwaccess/dprcmd.h"
#include "platform/console.h"
#include "platform/ports.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <algorithm>
#include <array>

namespace k7q {

namespace {

constexpr int kIdxPll = 8, kIdxDelayLo = 9, kIdxDelayHi = 10, kIdxReg11 = 11, kIdxTestPoint = 255;
constexpr int kRegEmb = 0x1810, kRegDis = 0x1814, kRegTestPoint = 0x1004;
constexpr int kGpoData = 0x31E, kGpoIndex = 0x31F, kIdxGpoLo = 0xF0, kIdxGpoHi = 0xF1;
constexpr int kDelayStart = 2075, kDelayMax = 0x7FFF, kPhaseFlag = 0x80;
constexpr int kLoopOn = 0x400;

// The board register of the current selection.
void BoardWr(int index, int value) {
    // The index port lies one above the data port and is written first, because the data goes to
    // whichever register was indexed last.
    Out(gCurPort + 1, index);
    Out(gCurPort, value & 0xFF);
}

// Holds the last slot within 0 to 7: a gMaxMod of -1 still tries slot 0, and one of 9 stops at
// slot 7.
int MaxSlot() { return std::clamp(gMaxMod, 0, 7); }

// Runs f on every module slot VSelMod accepts; the selection stays on the last one.
template <class F> void EachModule(F f) {
    for (int m = 0; m <= MaxSlot(); ++m) {
        int s = m;
        // VSelMod gets a copy, so the call cannot disturb the loop counter. A slot it answers with
        // a nonzero result is skipped.
        if (VSelMod(s) == 0) f();
    }
}

const char* const kAudioLegend[] = {
    "<E> Emb reg",   "<D> Dis reg",   "<I> Phase In",  "<0> QZ27T loop off", "<1> QZ27T loop on",
    "<M> Y5 Audio mode", "<A> Adjust PLL", "<Y> REC Delay", "<Q> Quit",          "<M> Monitor out S3",
};

const char* const kSources[] = {"Aud Ch0 bit0", "Video       ", "Audio Manual"};

void WriteAll16(int reg, int value) {
    EachModule([&] { VWr16(reg, value & 0xFFFF); });
}

} // namespace

int S3GpoWord(int s, int d, int L, int b, int c) {
    static constexpr std::array<int, 16> kPairs{6, 14, 2, 10, 4, 12, 0, 8, 7, 15, 3, 11, 5, 13, 1, 9};
    // The low 11 bits hold a count made from b, c and d, and the module letter sits above it. With
    // b in 0-23 the count stays between 18 and 1816, so it never borrows from or carries into the
    // letter field. For s 2, d 1, L 3, b 19, c 0 the count is 18 - 608 + 12 + 736 = 158 (0x9E),
    // and 0x8000 + 0x4000 + 0x1800 on top give 0xD89E.
    return (c & 1) * 1024 + (d == 1 ? 18 : 26) - 32 * b + 2 * kPairs[(c >> 1) & 15] + 0x2E0 + s * 0x4000 +
           d * 0x4000 + L * 0x800;
}

std::string S3GpoText(int word) {
    // The unsigned copy keeps the shifts and hex digits free of a sign. In 0xD89E the letter field
    // is 3, which plus 10 prints as D, and the low 11 bits print as 0158.
    const auto w = static_cast<uint32_t>(word);
    return std::string("MonReg:  ") + ((w >> 14 & 1) ? "REC  " : "PLY  ") + "Mod" + Hex((w >> 11 & 7) + 10) +
           "  Cnt =" + DecZ(static_cast<int>(w & 0x7FF), 4) + "    Hex:" + HexZ(w, 4);
}

// Nothing is sent on entry. The word goes out after each key other than Q and Esc, even one the
// menu does not know, and until then the title line carries no routing text.
void T9b_S3GpoMenu() {
    int s = 2, d = 1, L = 3, b = 19, c = 0;
    std::string monText;
    for (;;) {
        Cls();
        PrintLn("Menu Config T9bBase S3 GPO      " + monText);
        PrintLn("---------------------------");
        PrintLn();
        PrintLn(" <Z><V><X>.............");
        PrintLn();
        PrintLn(" <R><P>................");
        PrintLn(" <A><B><C><D><E><F>....");
        PrintLn(" <Lf><Rg><I>...........");
        PrintLn(" <Up><Dn><H>...........");
        PrintLn();
        PrintLn();
        Color(14, 0);
        Locate(4, 23);
        Print(kSources[std::clamp(s, 0, 2)]);
        Locate(6, 23);
        Print(d == 1 ? "REC" : "PLY");
        Locate(7, 23);
        Print("Mod" + Hex(static_cast<uint32_t>(L + 10)));
        Locate(8, 23);
        Print("Bit" + DecZ(b, 2));
        Locate(9, 23);
        Print("Ch" + DecZ(c, 2));
        Color(7, 0);
        Locate(22, 1);
        std::string raw;
        WaitKey(raw);
        const std::string k = UCaseKey(raw);
        if (k == "Q" || k == KeyEsc) return;
        if (k == "Z" || k == "V" || k == "X") {
            s = k == "Z" ? 0 : k == "V" ? 1 : 2;
        } else if (k == "R" || k == "P") {
            d = k == "R" ? 1 : 0;
        } else if (k.size() == 1 && k[0] >= 'A' && k[0] <= 'F') {
            L = k[0] - 'A';
        } else if (k == "I") {
            // The bit and the channel are clamped after every key; a typed one past its range
            // is said with the value taken.
            b = InputDec("Select bit (0-23)", INT_MIN, INT_MAX);
            if (b < 0 || b > 23) NumberClamped(DecStr(b), std::clamp(b, 0, 23));
        } else if (k == "H") {
            c = InputDec("Select Channel (0-31)", INT_MIN, INT_MAX);
            if (c < 0 || c > 31) NumberClamped(DecStr(c), std::clamp(c, 0, 31));
        } else if (k == KeyUp) {
            ++c;
        } else if (k == KeyDown) {
            --c;
        } else if (k == KeyLeft) {
            --b;
        } else if (k == KeyRight) {
            ++b;
        }
        // Clamping comes before S3GpoWord, so a step from bit 23 to 24 falls back to 23 and a huge
        // typed number never reaches the arithmetic.
        b = std::clamp(b, 0, 23);
        c = std::clamp(c, 0, 31);
        const int word = S3GpoWord(s, d, L, b, c);
        monText = S3GpoText(word);
        Locate(1, 40);
        Print(monText);
        // Each index is written before its data byte. The high byte goes out with bit 7 set
        // whatever the source, so 0x589E is sent as 0x9E and 0xD8.
        Out(kGpoIndex, kIdxGpoLo);
        Out(kGpoData, word & 0xFF);
        Out(kGpoIndex, kIdxGpoHi);
        Out(kGpoData, ((word >> 8) | 0x80) & 0xFF);
    }
}

void T9b_AudPllAdj() {
    Print(" Adj Aud PLL Phase <C> <+> <-> <R>     CX:     PhVal:");
    const int row = CsrLin();
    // phVal only counts the + and - steps since entry or the last R; it is not read back from the
    // board.
    int cx = 3, phVal = 0;
    // Index 8 stays selected: every later write goes to the data port only.
    BoardWr(kIdxPll, cx | 0x80);
    // Bit 7 goes up with cx and then down again: 0x83, then 0x03 for cx 3. Key R repeats this pair
    // and zeroes the count.
    Out(gCurPort, cx);
    for (;;) {
        Locate(row, 43);
        Print(Hex(static_cast<uint32_t>(cx)));
        Locate(row, 55);
        Print(DecStrSp(phVal) + "     ");
        std::string raw;
        WaitKey(raw);
        const std::string k = UCaseKey(raw);
        if (k == "C") {
            // Runs from 0 to 5 and back to 0. The new value reaches the board with the next R, +
            // or -.
            cx = cx >= 5 ? 0 : cx + 1;
        } else if (k == "R") {
            phVal = 0;
            Out(gCurPort, cx | 0x80);
            Out(gCurPort, cx);
        } else if (k == "+") {
            ++phVal;
            // cx stays in the low bits below the step bits: with cx 3, + sends 0x33 and - sends
            // 0x23.
            Out(gCurPort, cx | 0x30);
        } else if (k == "-") {
            --phVal;
            Out(gCurPort, cx | 0x20);
        } else if (k == "Q" || k == KeyEsc) {
            PrintLn();
            return;
        }
    }
}

void T9b_AudioMenu() {
    int entryMod = gCurMod;
    int delay = kDelayStart, phase = kPhaseFlag;
    // Starts true so that the first pass writes the starting delay. 2075 is 0x81B, which goes out
    // as 0x1B and, with the phase flag, 0x88.
    bool update = true;
    BoardWr(kIdxTestPoint, 6);
    EachModule([] { VWr8(kRegTestPoint, 12); });
    for (;;) {
        if (update) {
            // Kept below the phase flag's bit and never negative, so the delay never
            // changes the flag nor wraps.
            EachModule([&] {
                BoardWr(kIdxDelayLo, delay & 0xFF);
                BoardWr(kIdxDelayHi, ((delay >> 8) | phase) & 0xFF);
            });
            update = false;
        }
        Cls();
        Print("Audio Menu   " + DecZ(delay, 5));
        Locate(1, 29);
        PrintLn(HexZ(static_cast<uint32_t>(phase), 2));
        PrintLn("----------");
        PrintLn();
        for (const char* t : kAudioLegend) PrintLn(t);
        PrintLn();
        PrintLn();
        Locate(22, 1);
        std::string raw;
        WaitKey(raw);
        const std::string k = UCaseKey(raw);
        int step = 0;
        if (k == "M") {
            T9b_S3GpoMenu();
        } else if (k == "I") {
            phase ^= kPhaseFlag;
        } else if (k == "E" || k == "D") {
            Cls();
            uint32_t v = 0;
            // 16-bit registers: a refused number writes nothing.
            if (PromptHexOr0(k == "E" ? "Emb reg (hexa)" : "Dis reg (hexa)", v, kHex16))
                WriteAll16(k == "E" ? kRegEmb : kRegDis, static_cast<int>(v));
        } else if (k == "0" || k == "1") {
            // Both keys write the whole register that E also writes, so a value entered there is
            // replaced by 0x400 or 0.
            WriteAll16(kRegEmb, k == "1" ? kLoopOn : 0);
        } else if (k == "L") {
            EachModule([] { BoardWr(kIdxReg11, 1); });
        } else if (k == "Y") {
            Locate(20, 1);
            // A delay past its bits is refused and the key ends there.
            if (int v = 0; EnterDec("Rec Delay", v, 0, kDelayMax) != Typed::Refused) {
                delay = v;
                update = true;
            }
        } else if (k == "+") {
            step = 1;
        } else if (k == "-") {
            step = -1;
        } else if (k == KeyLeft) {
            step = 10;
        } else if (k == KeyRight) {
            step = -10;
        } else if (k == "A") {
            // An update leaves the last accepted slot selected, and the PLL adjustment writes to
            // gCurPort without selecting a module itself.
            VSelMod(entryMod);
            T9b_AudPllAdj();
        } else if (k == "Q") {
            VSelMod(entryMod);
            return;
        }
        if (step != 0) {
            // A step is cut short at the ends: 32760 plus 10 gives 32767, and 5 minus 10 gives 0.
            delay = std::clamp(delay + step, 0, kDelayMax);
            update = true;
        }
    }
}

} // namespace k7q
