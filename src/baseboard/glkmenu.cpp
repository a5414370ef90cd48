/*
 * Runs three text screens for the genlock: a menu for the output standard, a menu for the single
 * registers and an editor for the reference phase. Each is a polling loop that reads the block,
 * paints at fixed rows and columns and acts on keys. The standard menu takes its settings from the
 * block on every pass and writes changes through T9bGlk_Init. The register menu keeps its working
 * values in a GlkMenuState that its helpers correct, write and show, while the phase editor
 * changes the globals gRefPhOfs and gRefPhLine and has T9bGlk_CalcRefPhase turn them into a
 * register value.
 */
#include "baseboard/glkmenu.h"

#include "baseboard/genlock.h"
#include "baseboard/inig.h"
#include "baseboard/stdcodes.h"
#include "baseboard/tbentry.h"
#include "hwaccess/dpr.h"
#include "hwaccess/dprcmd.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/ports.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace k7q {

namespace {

constexpr int kRegModOutStd = 0x1804, kRegMonSel = 0x1006, kRegModGlk = 0x1003, kRegModGlkStat = 0x1002;
// Ticks of 135 MHz in one full frame: 8580 * 525 = 4,504,500 and 8640 * 625 = 5,400,000. Phases
// are wrapped by these.
constexpr int kFrame5994 = 4504500, kFrame50 = 5400000;
constexpr int kPhaseMax = 0x7FFFFF; // bits 22-0 of the phase registers
constexpr int kDacMax = kGlkDacMax;
constexpr int kEscLookReads = 4096;
// Passes an arrow must stay held in the phase editor before it starts to repeat.
constexpr int kRepeatPasses = 25;

// Takes capitals only, so callers pass the key through UCaseKey first; digit is left alone when
// the answer is false.
bool HexDigitKey(const std::string& k, int& digit) {
    if (k.size() != 1) return false;
    const char c = k[0];
    if (c >= '0' && c <= '9')
        digit = c - '0';
    else if (c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
    else
        return false;
    return true;
}

// The colour stays set afterwards, so code that prints next has to choose its own.
void At(int row, int col, int fg, const std::string& text) {
    Locate(row, col);
    Color(fg);
    Print(text);
}

// Each text is 12 characters wide so that a short one wipes a longer one. State -2 is the value
// the <T> key stores.
std::string SfpLoopText(int state) {
    switch (state) {
    case 0:
        return "Off         ";
    case 1:
        return "On-1        ";
    case 2:
        return "On-2        ";
    case 3:
        return "On-3        ";
    case -2:
        return "Stop Request";
    default:
        return "???         ";
    }
}

// The order of the lines fixes their rows: "Glk Input" must land on row 4 and "SFP TestLoop" on
// row 14, where T9bGlk_StdMenu paints the values. A line added or removed means changing those
// rows too.
void StdMenuDraw() {
    Cls();
    Color(7);
    for (const char* line :
         {"T9B Base Glk",
          "-------------",
          "",
          "         Glk Input.....:",
          "         PllLockHV.....:",
          "         OutLocked.....:",
          "         IntFlag.......:",
          "         CurrentDac....:",
          "",
          " <2-7>   OutNewStd.....:                   (2/3=1080i 4/5=720p 6/7=1080p 59/50)",
          " <L>     Glk 1L Delay..:",
          " <U>     UltraHD.......:",
          " <S>     SFP Speed.....:",
          " <T>     SFP TestLoop..:",
          "",
          " <SPACE> ReInit",
          " <ENTER> Reinit + Quit",
          " <ESC>   No Change + Quit",
          " <G>     ReInit G",
          " <F1-F5> Monitoring Selection"})
        PrintLn(line);
}

} // namespace

void VideoStdMenu() {
    // The menu opens only when the upper four bits of gRevG are 0xD.
    if ((gRevG & 0xF0) != 0xD0) return;
    // Access type 1 holds just for the menu, whose module writes run under it, and goes back to 0
    // on return.
    VSetDprAccType(1);
    T9bGlk_StdMenu();
    VSetDprAccType(0);
}

// The variables are read from the block again on every pass, so a key changes the state the block
// reports now. A keeps the validity as read: Esc and Q leave only when it is 1, while Enter
// initialises the block and leaves.
void T9bGlk_StdMenu() {
    StdMenuDraw();
    int A = 0, B = 0, C = 0, V = 0;
    for (;;) {
        std::string inText, lockBits, lockedText, intText;
        T9bGlk_InStdText(inText, lockBits, lockedText, intText);
        // The comparison needs the exact text of T9bGlk_InStdText, its two trailing blanks
        // included.
        At(4, 30, inText == "No Signal  " ? 12 : 10, inText);
        At(5, 30, lockBits == "11" ? 10 : 12, lockBits);
        At(6, 30, lockedText == "1" ? 10 : 12, lockedText);
        At(7, 30, intText == "00000000" ? 10 : 12, intText);
        int dac = 0;
        T9bGlk_RdDac(dac);
        At(8, 30, 14, DecZ(dac, 4));
        T9bGlk_RdOutStd(A, B, C, V);
        if (A == 1) {
            std::string name;
            T9b_StdName(V & 0xF, name);
            At(10, 30, 14, name);
            At(11, 30, 14, Hex(static_cast<uint32_t>(B)));
            At(12, 30, 14, UhdModeText(V >> 4 & 3));
            At(13, 30, 14, C == 1 ? "12G5" : "10G ");
            At(14, 30, 14, SfpLoopText(gSfpTstLoop));
        } else {
            At(10, 30, 14, "X           ");
            At(11, 30, 14, "X");
            At(12, 30, 14, "X");
            At(13, 30, 14, "X");
            At(14, 30, 14, "???");
            // What the next initialisation proposes: 1080p 59.94 level A, one-line delay.
            B = 1;
            V = 6;
        }

        const std::string raw = PollKey(50);
        const std::string key = UCaseKey(raw);
        // Passed in place of A, so that the word is written as valid while A still tells what was
        // read in this pass.
        int one = 1, digit = 0;
        // Tested before the letter commands, so A to F always count as digits; no command below
        // may use those letters.
        if (HexDigitKey(key, digit)) {
            // Replaces only the low four bits: V = 0x13 and key 6 give 0x16. A digit above 7 makes
            // T9b_GenGlkPh_Minus1L show its warning, and the phase is then written as 0.
            V = (V & 0x1FF0) | digit;
            T9bGlk_Init(one, B, C, V);
        } else if (key == "U") {
            int m = V >> 4 & 3;
            // Steps through 0, 1, 3 and back to 0; a 2 stays as it is.
            m = m == 0 ? 1 : m == 1 ? 3 : m == 3 ? 0 : 2;
            V = (V & 0x1FCF) | m << 4;
            T9bGlk_Init(one, B, C, V);
            // The module gets the low byte only, which holds the standard and the UHD bits just
            // changed.
            if (gModAct != 0) VWr8(kRegModOutStd, V & 0xFF);
        } else if (key == "S") {
            C ^= 1;
            T9bGlk_Init(one, B, C, V);
        } else if (key == "T") {
            // Only leaves a request in the global; the screen shows "Stop Request" for as long as
            // it holds -2.
            gSfpTstLoop = -2;
        } else if (key == "L") {
            B ^= 1;
            T9bGlk_Init(one, B, C, V);
        } else if (key == " ") {
            T9bGlk_Init(one, B, C, V);
        } else if (key == KeyEnter) {
            T9bGlk_Init(one, B, C, V);
            break;
        } else if (key == "G") {
            // Must come first, because it loads gOutStd from the block for the call after it.
            T9bGlk_UpdStdGlobals();
            T9b_IniGAll(0, gOutStd, -1, 0, 0);
        } else if (key == KeyF1 || key == KeyF2 || key == KeyF3 || key == KeyF4 || key == KeyF5) {
            const int sel = key == KeyF1   ? 0x91
                            : key == KeyF2 ? 0xA2
                            : key == KeyF3 ? 0xB3
                            : key == KeyF4 ? 0xC4
                                           : 0x00;
            for (int i = 0; i <= gMaxMod; ++i) {
                int m = i;
                // A module that cannot be selected is passed over, and the others still get the
                // value.
                if (VSelMod(m) == 0) VWr8(kRegMonSel, sel);
            }
        } else if (key == KeyEsc || key == "Q") {
            // The globals are brought up to date even when the word is not valid and the menu
            // stays open.
            T9bGlk_UpdStdGlobals();
            if (A == 1) break;
        }
    }
    Color(7);
    Cls();
}

namespace {

// The working values of T9bGlk_Menu, shared with its helpers. dac is the value asked for and dacRd
// the one read back, while status is renewed on each pass because PhaseApply picks its frame
// length from it.
struct GlkMenuState {
    int withModules = 0;
    int std = 0x40, mode = 50, dac = 2048, phase = 0;
    int outV = 0; // output-standard value read at entry
    int status = 0, dacRd = 0;
};

// Draws the fixed text and the four values that the main loop does not repaint by itself; hence
// the redraw after each prompt.
void GlkMenuDraw(const GlkMenuState& s) {
    Cls();
    Color(7);
    Locate(1, 1);
    PrintLn("Genlock Menu:");
    PrintLn("--------------");
    Locate(4, 1);
    Print(" PGlk  Lock   En-VLK  En-GLK  VLOCK   HLOCK   D-PGlk  D-bprg  D-1125  D-50Hz");
    Locate(8, 1);
    for (const char* line :
         {" <S> Std Reg    ", " <M> Glk Mode   ", " <D> Dac Value                           <Lf><Rg> <T><R>",
          " <P> Glk Phase                           <Home><+><-><Up><Dn><Pu><Pd>", " <I> Interrupt  ",
          " <C> Check Vcnt ", " <L> Line int val"})
        PrintLn(line);
    Locate(16, 1);
    Print(" QZ27T Glk Stat ");
    At(8, 26, 14, HexZ(static_cast<uint32_t>(s.std), 2));
    At(9, 26, 14, HexZ(static_cast<uint32_t>(s.mode), 2));
    At(10, 24, 14, DecZ(s.dac, 4));
    At(11, 21, 14, DecZ(s.phase, 7));
}

// One correction into the frame of the input's family; an entry far out of range stays out.
void PhaseApply(GlkMenuState& s) {
    const int f = (s.status & 1) ? kFrame50 : kFrame5994;
    // At 59.94 Hz a phase of -100 becomes 4,504,400, and one of exactly a frame becomes 0.
    if (s.phase < 0)
        s.phase += f;
    else if (s.phase >= f)
        s.phase -= f;
    T9bGlk_WrPhase(s.phase);
    At(11, 21, 14, DecZ(s.phase, 7));
}

void DacApply(GlkMenuState& s) {
    // The clamped value is kept in the state as well, so further steps start from the limit and
    // not from beyond it.
    if (s.dac < 0) s.dac = 0;
    if (s.dac >= kDacMax) s.dac = kDacMax;
    T9bGlk_WrDac(s.dac);
    At(10, 24, 14, DecZ(s.dac, 4));
}

// A decimal entry within lo..hi; blanks alone are no entry.
Typed DecEnter(const std::string& prompt, int& value, int lo, int hi) {
    // Empty and Refused are kept apart because the DAC toggle and ramp carry on after an empty
    // entry but stop after a refused one.
    const std::string t = LineInput(prompt);
    if (Trim(t).empty()) return Typed::Empty;
    return DecVal(t, value, lo, hi) ? Typed::Taken : Typed::Refused;
}

// False when the entry was empty or refused.
bool DecEntry(const std::string& prompt, int& value, int lo, int hi) {
    return DecEnter(prompt, value, lo, hi) == Typed::Taken;
}

// The genlock's registers are a byte each.
bool HexPrompt(const std::string& prompt, int& value) {
    // Read into a local first, so an empty or refused entry leaves the caller's register value
    // unchanged.
    const std::string t = LineInput(prompt);
    uint32_t v = 0;
    if (Trim(t).empty() || !HexVal(t, v, kHex8)) return false;
    value = static_cast<int>(v);
    return true;
}

void PhaseFromNs(GlkMenuState& s) {
    int ns = 0;
    if (!DecEntry("Phase Value (in nS):", ns, INT_MIN, INT_MAX)) return;
    // 135 MHz is 0.135 ticks per ns, rounded to the nearest tick: 1000 ns gives 135.
    int64_t phase = static_cast<int64_t>(std::floor(ns * 0.135 + 0.5));
    // Each pair of standards has its own correction: with bits 2-1 equal to 2, the 135 ticks of
    // 1000 ns become 88. A standard with both bits clear gets a message and no correction.
    switch (s.outV & 6) {
    case 2:
        phase -= 47;
        break;
    case 4:
        phase += 77;
        break;
    case 6:
        phase -= 31;
        break;
    default: {
        ErrBeep();
        std::string key;
        MsgLineWait(24, 12, 15, "Phase Offset - Std Unknow", key, 0);
        break;
    }
    }
    const int64_t f = (s.outV & 1) ? kFrame50 : kFrame5994;
    // A remainder is needed here since the entry may be many frames long, and PhaseApply corrects
    // by one frame only. The sign is mended below because % keeps it.
    phase %= f;
    if (phase < 0) phase += f;
    s.phase = static_cast<int>(phase);
    PhaseApply(s);
}

void DacToggle(GlkMenuState& s) {
    int t = 0, v1 = 0;
    if (!DecEntry(" DAC Toggle between 2 Value - Time between Dac Update in mS:", t, 0, INT_MAX)) return;
    // The two values are written as they are, so they must be DAC values; a refused one ends
    // the toggle before anything is written.
    if (DecEnter(" Dac Value 0:", s.dac, 0, kDacMax) == Typed::Refused) return;
    if (DecEnter(" Dac Value 1:", v1, 0, kDacMax) == Typed::Refused) return;
    for (;;) {
        T9bGlk_WrDac(s.dac);
        SleepMs(t);
        T9bGlk_WrDac(v1);
        SleepMs(t);
        // The key is looked for after both halves, so leaving can take up to two of the entered
        // times.
        if (!Inkey().empty()) break;
    }
    // Sets the DAC to value 0 at the end, since the last write in the loop was value 1.
    DacApply(s);
}

// Moves the DAC up and down between two ends. With ends 1000 and 2000 and step 300 it writes 1000,
// 1300, 1600, 1900, 2000, 1700, 1400, 1100, 1000 and so on. A step entered as negative is turned
// round at the lower end on the first pass, so the ramp still begins upwards.
void DacRamp(GlkMenuState& s) {
    int n = 0, step = 0, lo = 0, hi = 0;
    // A step is n writes of the DAC: a step of none would write nothing and spin, so the
    // count starts at 1.
    if (!DecEntry(" DAC Ramp Up/Dn - Step duration (1000=7mS):", n, 1, INT_MAX)) return;
    // The ramp is not clamped while it runs: its ends must be DAC values, and a refused
    // entry ends the ramp before anything is written.
    if (DecEnter(" Dac Step:", step, -kDacMax, kDacMax) == Typed::Refused) return;
    if (DecEnter(" Dac Value 0:", lo, 0, kDacMax) == Typed::Refused) return;
    if (DecEnter(" Dac Value 1:", hi, 0, kDacMax) == Typed::Refused) return;
    s.dac = lo;
    for (;;) {
        // A long step still ends at the technician's key: it is looked for every thousand
        // writes (about 7 ms) and taken below.
        for (int i = 0; i < n; ++i) {
            T9bGlk_WrDac(s.dac);
            // Ends the inner loop only; the key stays waiting for the Inkey below, which ends the
            // ramp.
            if (i % 1000 == 999 && KeyWaiting()) break;
        }
        s.dac += step;
        // An overshoot is pulled back to the end itself, so both ends are written exactly.
        if (step > 0 && s.dac > hi) {
            step = -step;
            s.dac = hi;
        } else if (s.dac < lo) {
            step = -step;
            s.dac = lo;
        }
        At(1, 70, 14, DecZ(s.dac, 4));
        if (!Inkey().empty()) break;
    }
    // The last step was calculated but not yet written, so this brings the DAC in line with the
    // value shown.
    DacApply(s);
}

// Serves the line interrupt as fast as the port allows; Esc (looked at now and then, so
// the loop stays tight) leaves it.
void LineIntLoop() {
    T9bGlk_EnLineInt(1);
    // Register 20 is selected once and then read and written through the data port alone, so
    // nothing in the loop may touch another genlock register.
    Out(gGlkPort + 1, 20);
    Cls();
    Print("Loop Line INT");
    for (int n = 1;; ++n) {
        const int v = Inp(gGlkPort);
        // Writing back the flags just read clears those same flags, as T9bGlk_ResIntFlag does with
        // its mask.
        if (v & 1) Out(gGlkPort, v);
        // Inkey takes the key, so anything other than Esc is dropped here.
        if (n % kEscLookReads == 0 && Inkey() == KeyEsc) return;
    }
}

} // namespace

// Opening the menu already writes to the block: the defaults of GlkMenuState go to the standard
// and DAC registers, so the DAC starts from 2048 whatever it held. The output standard is read and
// written back, and it decides the start phase and the mode. Leaving restores nothing; the last
// values written stay in force.
void T9bGlk_Menu(int withModules) {
    GlkMenuState s;
    s.withModules = withModules;
    T9bGlk_WrStd(s.std);
    T9bGlk_WrDac(s.dac);
    int A = 0, B = 0, C = 0, V = 0;
    T9bGlk_RdOutStd(A, B, C, V);
    // Kept for PhaseFromNs, which picks its correction and frame length from it.
    s.outV = V;
    T9b_GenGlkPh_Minus1L(B, V & 0xF, s.phase);
    T9bGlk_WrPhase(s.phase);
    T9bGlk_WrOutStd(A, B, C, V);
    s.mode = (V & 1) ? 51 : 50;
    T9bGlk_WrMode(s.mode);
    T9bGlk_WrLineInt(511);
    T9bGlk_EnLineInt(0);
    T9bGlk_ResIntFlag(255);
    if (withModules == 1)
        for (int slot = 0; slot <= 1; ++slot) {
            int m = slot;
            if (VSelMod(m) == 0) VWr8(kRegModGlk, 0);
        }

    bool redraw = true;
    for (;;) {
        if (redraw) {
            GlkMenuDraw(s);
            redraw = false;
        }
        int present = 0, locked = 0, intFlags = 0;
        T9bGlk_RdStatus(present, locked, s.status, intFlags);
        T9bGlk_RdDac(s.dacRd);
        At(5, 2, 14, Hex(static_cast<uint32_t>(present & 0xF)));
        At(5, 8, 14, Hex(static_cast<uint32_t>(locked & 0xF)));
        // Bit 7 lands in column 15 and bit 0 in column 71, under the headings drawn by
        // GlkMenuDraw.
        for (int bit = 0; bit < 8; ++bit) At(5, 71 - 8 * bit, 14, (s.status >> bit & 1) ? "1" : "0");
        At(10, 32, 14, DecZ(s.dacRd, 4));
        At(12, 20, 14, Bin8(intFlags));
        if (withModules == 1)
            for (int slot = 0; slot <= 1; ++slot) {
                int m = slot;
                if (VSelMod(m) != 0) continue; // an empty slot's row stays blank
                int v = 0;
                if (VRd8(kRegModGlkStat, v))
                    At(16 + slot, 20, 14, Bin8(v));
                else
                    At(16 + slot, 20, 12, "--------");
            }
        Locate(20, 1);
        Color(7);
        const std::string raw = PollKey(20);
        const std::string key = UCaseKey(raw);
        int delta = 0;
        // Assumed true, and cleared by the last branch when no phase key matches. Home counts as
        // one with a delta of 0, so its zero phase is still written.
        bool phaseKey = true;
        if (key == "+")
            delta = 1;
        else if (key == "-")
            delta = -1;
        else if (key == KeyUp)
            delta = 10;
        else if (key == KeyDown)
            delta = -10;
        else if (key == KeyPgUp)
            delta = 100;
        else if (key == KeyPgDn)
            delta = -100;
        else if (key == KeyCtlUp)
            delta = 1000;
        else if (key == KeyCtlDown)
            delta = -1000;
        else if (key == KeyCtlPgUp)
            delta = 10000;
        else if (key == KeyX56 || key == KeyCtlPgDn)
            delta = -10000;
        else if (key == KeyHome)
            s.phase = 0;
        else
            phaseKey = false;
        if (phaseKey) {
            s.phase += delta;
            PhaseApply(s);
            // PhaseApply has already painted the new phase, so no redraw is needed.
            continue;
        }
        // The raw key is used because case matters here: P takes nanoseconds and p takes ticks.
        // The other letters work in either case.
        if (raw == "P") {
            PhaseFromNs(s);
            redraw = true;
        } else if (raw == "p") {
            // The phase is corrected by one frame at most, and then must fit the 23 bits of
            // the phase registers: a phase further out would be written cut.
            const int f = (s.status & 1) ? kFrame50 : kFrame5994;
            // At 50 Hz the upper limit is 13,788,607, which one frame less brings to 8,388,607,
            // the largest 23-bit value.
            if (DecEntry("Phase Value (Dec):", s.phase, -f, kPhaseMax + f)) PhaseApply(s);
            redraw = true;
        } else if (key == "S") {
            if (HexPrompt("Glk Std (hexa):", s.std)) T9bGlk_WrStd(s.std);
            redraw = true;
        } else if (key == "M") {
            if (HexPrompt("Glk Mode (hexa):", s.mode)) T9bGlk_WrMode(s.mode);
            redraw = true;
        } else if (key == "I") {
            int mask = 0;
            if (HexPrompt("Reset Int flag (hexa)", mask)) T9bGlk_ResIntFlag(mask);
            redraw = true;
        } else if (key == "L") {
            int line = 0;
            // Bit 0 and a byte of the line above it.
            if (DecEntry("Line interrupt", line, 0, 511)) T9bGlk_WrLineInt(line);
            redraw = true;
        } else if (key == "O") {
            LineIntLoop();
            redraw = true;
        } else if (key == "Z") {
            int mode = 0;
            // The whole int range is let through, because T9bGlk_GlkMode itself reports a mode
            // outside 0 to 11 and then writes zeros.
            if (DecEntry("Mode", mode, INT_MIN, INT_MAX)) T9bGlk_GlkMode(mode);
            redraw = true;
        } else if (key == "D") {
            // An empty entry takes the DAC as read back; a number is clamped to the DAC's
            // range, however far past it, said so, and shown as written.
            const std::string t = LineInput("Dac Value (Dec):");
            // TypedDac may return a number outside the range; DacApply clamps it before the write.
            s.dac = Trim(t).empty() ? s.dacRd : TypedDac(t);
            DacApply(s);
            redraw = true;
        } else if (key == "T") {
            DacToggle(s);
            redraw = true;
        } else if (key == "R") {
            DacRamp(s);
            redraw = true;
        } else if (key == "C") {
            T9bGlk_ChkVcnt();
            redraw = true;
        } else if (key == KeyLeft) {
            s.dac += 1;
            DacApply(s);
        } else if (key == KeyRight) {
            s.dac -= 1;
            DacApply(s);
        } else if (key == KeyDel || key == KeyCtlLeft) {
            s.dac += 50;
            DacApply(s);
        } else if (key == KeyX54 || key == KeyCtlRight) {
            s.dac -= 50;
            DacApply(s);
        } else if (key == "Q" || key == KeyEsc) {
            Locate(1, 1);
            CursorOn(true);
            return;
        }
    }
}

namespace {
// The x places mark where the editor paints: offset at column 5, line at 18, standard at 27.
// Moving the text means moving those columns.
constexpr const char* kRefPhLegend =
    "Ofs:xxxxxxx Line:xxxx Std:x  <Lf><Rg><Up><Dn><Ho><L><O> +<Sh><Ctl><Alt> <ESC>";

// A prompt in the editor's row; false when the entry was empty.
bool RefPhPrompt(int row, const std::string& prompt, int& value) {
    // The key that opened the prompt may still be held, so its queued repeats are thrown away
    // before they reach the entry.
    KeyFlush();
    Locate(row, 30);
    Color(7);
    Print(std::string(48, ' '));
    Locate(row, 30);
    return DecEntry(prompt, value, INT_MIN, INT_MAX);
}
} // namespace

// Edits the reference offset and line with held keys and puts the cursor back on leaving. A change
// only sets refresh; the next pass calculates the phase, writes it and shows it. The first pass
// does this too, so period is known before Home uses it.
void T9bGlk_RefPhaseEdit(int row, int) {
    const int savedRow = CsrLin(), savedCol = Pos();
    At(row, 1, 7, kRefPhLegend);
    int prevDir = 0, repeat = 0, period = 0;
    bool refresh = true, held = false;
    for (;;) {
        if (refresh) {
            int present = 0, locked = 0, status = 0, intFlags = 0;
            T9bGlk_RdStatus(present, locked, status, intFlags);
            const int s = status & 7;
            // The same number serves as flags and standard, so frame length and line period both
            // follow the input.
            T9bGlk_CalcRefPhase(s, s, gRefPhOfs, gRefPhLine, period);
            At(row, 5, 14, DecZ(gRefPhOfs, 7));
            At(row, 18, 14, DecZ(gRefPhLine, 4));
            At(row, 27, 14, Hex(static_cast<uint32_t>(s)));
            refresh = false;
        }
        // The keys of this screen are the ones held: a key typed is only looked at (a
        // suspension asked for) and dropped, as the flush at the end would drop it. With none
        // held the pass has nothing to do: it sleeps until a key comes.
        if (!refresh && !held) {
            AwaitKeyIdle(10);
            Inkey();
        } else {
            PollKey(10);
        }
        // With several arrows held, the first in this order wins.
        const int dir = KeyHeld(kScanLeft)    ? 1
                        : KeyHeld(kScanRight) ? 2
                        : KeyHeld(kScanUp)    ? 3
                        : KeyHeld(kScanDown)  ? 4
                                              : 0;
        bool act = false;
        // A fresh press acts at once, and a held arrow acts again from the 26th further pass
        // onwards. Changing arrows without a release only restarts the count.
        if (prevDir == 0) {
            act = dir != 0;
            repeat = 0;
        } else if (dir != prevDir) {
            repeat = 0;
        } else if (++repeat > kRepeatPasses) {
            act = true;
        }
        prevDir = dir;

        int step = 1;
        // The factors multiply: Shift with Ctrl gives steps of 1000, and all three keys give
        // 10,000,000.
        if (KeyHeld(kScanLShift)) step *= 10;
        if (KeyHeld(kScanCtrl)) step *= 100;
        if (KeyHeld(kScanAlt)) step *= 10000;
        // A modifier alone counts as held, so the loop keeps polling and sees the arrow that
        // follows.
        held = dir != 0 || step != 1;

        if (KeyHeld(kScanL)) {
            RefPhPrompt(row, "Select Line:", gRefPhLine);
            At(row, 1, 7, kRefPhLegend);
            refresh = true;
        } else if (KeyHeld(kScanO)) {
            RefPhPrompt(row, "Select Offset T135:", gRefPhOfs);
            At(row, 1, 7, kRefPhLegend);
            refresh = true;
        } else if (KeyHeld(kScanHome)) {
            // One line back and line 1: the phase written is 0.
            gRefPhOfs = -period;
            gRefPhLine = 1;
            refresh = true;
        } else if (act) {
            switch (dir) {
            case 1:
                gRefPhOfs -= step;
                break;
            case 2:
                gRefPhOfs += step;
                break;
            case 3:
                gRefPhLine -= step;
                break;
            case 4:
                gRefPhLine += step;
                break;
            default:
                break;
            }
            refresh = true;
        }
        if (KeyHeld(kScanEsc)) break;
    }
    KeyFlush();
    Locate(savedRow, savedCol);
    Color(7);
}

} // namespace k7q
