/*
 * Programs the picture generator of each module for a standard and checks or renews the
 * calibration of its DDR memory. T9b_IniGAll first sets up the transceivers through IniGx, then
 * selects one slot after another and runs IniG, which checks calibration before it writes the
 * timing registers. Register accesses go to the module selected in gCurMod, so walks over the
 * slots end by putting the former selection back, except in the DDR screen, which leaves its own.
 */
#include "baseboard/inig.h"

#include "baseboard/ctrlregs.h"
#include "baseboard/inigx.h"
#include "baseboard/stdcodes.h"
#include "hwaccess/dpr.h"
#include "hwaccess/dprcmd.h"
#include "hwaccess/failrule.h"
#include "hwaccess/ifpic.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

namespace k7q {

namespace {

constexpr int kRegGenMode = 0x106C;
constexpr int kRegGenCtl = 0x1800, kRegGenStartX = 0x1840, kRegGenWindow = 0x1844, kRegGenLine = 0x1848;
constexpr int kRegGen4C = 0x184C, kRegGen50 = 0x1850, kRegGen54 = 0x1854, kRegGen5C = 0x185C,
              kRegGen7C = 0x187C;
constexpr int kRegGenFmt = 0x1810;
constexpr int kRegDdrStatus = 0x1014, kRegDdrCalReq = 0x1017;
constexpr int kRegDdrdCount = 0x1064, kRegDdruCount = 0x105C;
// Status has to match this value in full; any other reading counts as not calibrated.
constexpr uint32_t kDdrCalibrated = 0x80020202;
// Upper limit on the reads of one calibration poll.
constexpr int kDdrPollReads = 10001;

// Timing of one standard code: lineLen is the length that offsets in lines are multiplied by, and
// first and last become the two halves of the window register.
struct GenTiming {
    int code;
    int lineLen;
    int first, last;
};
constexpr GenTiming kGenTiming[] = {
    {2, 2200, 562, 1695},  {3, 2640, 562, 1695},  {4, 1650, 1125, 1883},
    {5, 1980, 1125, 1883}, {6, 2200, 1688, 2821}, {7, 2640, 1688, 2821},
};

// Codes without a row give nullptr, which the caller has to test.
const GenTiming* FindTiming(int code) {
    for (const GenTiming& t : kGenTiming)
        if (t.code == code) return &t;
    return nullptr;
}

// The mask keeps the result within A to H: slot 0 is A and slot 7 is H.
std::string SlotLetter(int slot) {
    return std::string(1, static_cast<char>('A' + (slot & 7)));
}

} // namespace

// The slot has to be selected before the call: the VWr writes go to the current module, and slot
// only forms the address for Zqva_RCmd_IoCfg. play must be 0 or 1.
void IniG(int slot, int& play, int& std, int& r, int& s, int& p2) {
    T9b_ChkDdrCal(0);
    // Bit 1 is the inverse of play: 0x80 when playing, 0x82 when not.
    VWr8(kRegGenMode, ((play ^ 1) << 1) | 0x80);

    int lineLen = 0, first = 0, last = 0;
    if (const GenTiming* t = FindTiming(std & 0xF)) {
        lineLen = t->lineLen;
        first = t->first;
        last = t->last;
    } else {
        StdMsg("IniG: Std not managed! " + Hex(static_cast<uint32_t>(std)));
    }
    // For code 2 with s and p2 at 0 this is 2 * 2200 + 64 = 4464.
    const uint32_t startX = static_cast<uint32_t>((s + 2) * lineLen + p2 + 64);
    // Last goes to the upper half under bit 31 and first to the lower half; code 2 gives
    // 0x869F0232.
    const uint32_t window = static_cast<uint32_t>(last) << 16 | 0x80000000u | static_cast<uint32_t>(first);
    // Bit 8 marks a line as given, so r = 5 becomes 0x105; a negative r writes 0.
    const uint32_t line = r >= 0 ? static_cast<uint32_t>(r) | 0x100u : 0;

    // The slot number sits from bit 8 up, so slot 2 is 0x200.
    int Sx = slot << 8;
    Zqva_RCmd_IoCfg(Sx, 1, play == 1 ? 15 : 0);

    VWr8(kRegGenCtl, play << 7);
    VWr32(kRegGenStartX, startX);
    VWr32(kRegGenWindow, window);
    VWr32(kRegGenLine, line);
    VWr8(kRegGen4C, 4);
    VWr8(kRegGen50, 1);
    VWr8(kRegGen54, 0);
    VWr8(kRegGen5C, 0);
    VWr8(kRegGen7C, 0x55);
    VWr16(kRegGenFmt, 0x10F);
}

// IniGx goes first for all slots and restores the selection itself; the loop then selects each
// slot for IniG and passes over those that cannot be selected.
void T9b_IniGAll(int play, int std, int r, int s, int p2) {
    T9b_SetReg11(gCoda_Cfg, 0x881B, 0);
    IniGx(std, 255);
    const int saved = gCurMod;
    for (int slot = 0; slot <= gMaxMod; ++slot) {
        int m = slot;
        if (VSelMod(m) == 0) IniG(slot, play, std, r, s, p2);
    }
    int m = saved;
    VSelMod(m);
}

// With a module selected only that one is checked. A negative selection stands for all of them,
// and is put back at the end.
void T9b_ChkDdrCal(int force) {
    if (gCurMod >= 0) {
        T9b_ChkDdrCal1(force);
        return;
    }
    const int saved = gCurMod;
    for (int i = 0; i <= gMaxMod; ++i) {
        int m = i;
        if (VSelMod(m) == 0) T9b_ChkDdrCal1(force);
    }
    int m = saved;
    VSelMod(m);
}

// Does nothing for a calibrated module unless force is 1, and returns without a message of its own
// when the status cannot be read.
void T9b_ChkDdrCal1(int force) {
    uint32_t v = 0;
    if (!VRd32(kRegDdrStatus, v)) return;
    if (v == kDdrCalibrated && force != 1) return;

    const std::string label = "Module_" + SlotLetter(gCurMod);
    MsgLine(0, 24, 5, 15, label + ": FPGA DDR Calibration not done: " + HexZ(v & 0xFFFFFF, 6));
    // The poll below can take a while and reads no key: show the notice now.
    PresentConsole();
    // The request bit is left set afterwards, so it is first written as 0 to make the next write a
    // change from 0 to 1.
    VWr8(kRegDdrCalReq, 0);
    VWr8(kRegDdrCalReq, 0x80);
    // Back to back: every read is a mailbox round trip. A read the mailbox cannot carry
    // ends the poll, so a silent module costs one message, not ten thousand.
    for (int n = 0; n < kDdrPollReads; ++n)
        if (!VRd32(kRegDdrStatus, v) || v == kDdrCalibrated) break;
    MsgLine(1, 24, 5, 15, "");
    // A module that stopped answering in the poll has had its message: its calibration was
    // never seen to fail.
    if ((v != kDdrCalibrated || !gDprStatus.Ok()) && TakeConclusion(FailDev::Slot, gCurMod)) {
        ErrBeep();
        std::string key;
        MsgLineWait(24, 12, 15, label + ": FPGA DDR Calibration Error: " + HexZ(v & 0xFFFFFF, 6), key, 0);
    }
}

// Redraws the values of up to eight slots about as often as PollKey(30) returns, key or not. Both
// flags start at 1, so opening the screen also resets the counters.
void T9b_ChkDdrMenu() {
    int resetCnt = 1, redraw = 1, chkDdru = 0;
    // A slot whose read failed is not asked again until the screen is opened again, so the
    // keys are not taken by a message on every pass. Its row says that it was not read, and
    // it counts as an error: nothing says its DDR is sound.
    VisitFailures failed;
    for (;;) {
        if (redraw) {
            redraw = 0;
            Cls();
            Color(15);
            PrintLn("Check DDR:    CalStatus -> L:VBuf(U13-U15)  D:Ip/Nu(U18-U19)  U:CBuf(U5-U6)");
            PrintLn("----------");
            Locate(15, 1);
            PrintLn(" < > Reset Error Cnt");
            PrintLn(" <C> DDR Calibration Request");
            PrintLn(" <U> Enable Chk DDRU " + DecStrSp(chkDdru));
            PrintLn(" <Q> Quit");
        }
        int errPresent = 0;
        Locate(4, 2);
        Color(15);
        Print("Module       CalStatus  ErrCnt_DDRD");
        if (chkDdru) Print("   ErrCnt_DDRU");
        // The cells of a row: the value's eight digits and the blanks after them.
        const int gap[] = {3, 6, 2};
        const int cells = chkDdru ? 3 : 2;
        for (int i = 0; i <= gMaxMod && i < 8; ++i) {
            Locate(6 + i, 2);
            int m = i;
            // A slot that cannot be selected gets no row and does not count as an error.
            if (VSelMod(m) != 0) continue;
            Color(7);
            Print("Module " + SlotLetter(i) + "     ");
            if (resetCnt && !failed.Failed(i)) {
                // A reset is the value 9 followed by 1; leaving the screen writes 0.
                VWr32(kRegDdrdCount, 9);
                VWr32(kRegDdrdCount, 1);
                if (chkDdru) {
                    VWr32(kRegDdruCount, 9);
                    VWr32(kRegDdruCount, 1);
                }
            }
            const int regs[] = {kRegDdrStatus, kRegDdrdCount, kRegDdruCount};
            for (int c = 0; c < cells; ++c) {
                uint32_t v = 0;
                // Once one cell has failed, the remaining cells of that row are filled with dashes
                // without another read.
                if (failed.Failed(i) || !VRd32(regs[c], v)) {
                    failed.Note(i);
                    Color(7);
                    Print(std::string(8, '-') + std::string(gap[c], ' '));
                    continue;
                }
                // The status cell is good at the calibrated value, the error counters only at 0.
                const bool ok = v == (c == 0 ? kDdrCalibrated : 0);
                Color(ok ? 10 : 12);
                Print(HexZ(v, 8) + std::string(gap[c], ' '));
                if (!ok) errPresent = 1;
            }
            if (failed.Failed(i)) errPresent = 1;
        }
        // A reset holds for one pass, so errors add up from here until the next request.
        resetCnt = 0;
        const std::string key = UCaseKey(PollKey(30));
        Locate(24, 2);
        if (key == "U") {
            // The table changes its width, hence the redraw, and the reset lets the added counter
            // start afresh.
            chkDdru ^= 1;
            redraw = 1;
            resetCnt = 1;
        } else if (key == " ") {
            resetCnt = 1;
        } else if (key == "C") {
            // Selecting -1 makes T9b_ChkDdrCal go through all modules and not just the one shown
            // last.
            int all = -1;
            VSelMod(all);
            T9b_ChkDdrCal(1);
        } else if (key == "Q" || key == KeyEsc) {
            // This is the result of the latest pass. Any answer but "Y" returns to the screen and
            // draws it again.
            if (errPresent) {
                Color(12);
                Print("Error Present - Sure you want to Quit [N] ");
                ErrBeep();
                Color(7);
                if (LineInput("", false) != "Y") {
                    redraw = 1;
                    continue;
                }
            }
            break;
        }
    }
    // Counters are set to 0 on leaving, except in slots that failed, which would only bring
    // further messages.
    for (int i = 0; i <= gMaxMod && i < 8; ++i) {
        int m = i;
        if (VSelMod(m) != 0 || failed.Failed(i)) continue;
        VWr32(kRegDdrdCount, 0);
        VWr32(kRegDdruCount, 0);
    }
}

} // namespace k7q
