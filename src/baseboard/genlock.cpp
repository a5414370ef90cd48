/*
 * Drives the genlock block through an index/data port pair and turns its bytes into counts, flags
 * and standard numbers. The register helpers go through GlkRdReg and GlkWrReg, which select an
 * index and then move one byte, so an access must finish before another index is selected.
 * T9bGlk_Init strings the writers together from an output-standard word, and T9bGlk_UpdStdGlobals
 * reads that word back into the program's globals. The line waits select register 1 once and then
 * poll its data port.
 */
#include "baseboard/genlock.h"

#include "baseboard/stdcodes.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/ports.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numentry.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

namespace k7q {

namespace {
// The line waits use the fixed pair, whatever gGlkPort says.
constexpr int kVcntData = 0x300;
constexpr int kVcntIndex = 0x301;

// Indexed by standard. Period times total lines gives the frame: 4800 * 1125 = 5,400,000 ticks, or
// 40 ms.
const int kLinePeriod[8] = {8580, 8640, 4004, 4800, 3003, 3600, 2002, 2400};

struct ModeRow {
    int std, mode;
};
const ModeRow kGlkMode[12] = {{0x40, 0x22}, {0x41, 0x23}, {0x20, 0x22}, {0x21, 0x23}, {0x24, 0x22}, {0x25, 0x23},
                              {0xA0, 0x22}, {0xA1, 0x23}, {0x40, 0x32}, {0x41, 0x33}, {0x40, 0x72}, {0x41, 0x73}};

// A field lasts at most 20 ms, a port read about 1 us: a counter that shows no change
// for this many reads has stopped, and no line is more than this many reads away.
constexpr int kStuckReads = 200'000;
constexpr int kMaxWaitReads = 2'000'000;
// How often the waits look at the keyboard.
constexpr int kKeyCheckReads = 4096;

// Most significant bit first; higher bits are dropped, so Bin(5, 2) gives "01".
std::string Bin(int v, int digits) {
    std::string s;
    for (int b = digits - 1; b >= 0; --b) s += ((v >> b) & 1) ? '1' : '0';
    return s;
}
} // namespace

int GlkRdReg(int index) {
    Out(gGlkPort + 1, index);
    return Inp(gGlkPort);
}

void GlkWrReg(int index, int value) {
    Out(gGlkPort + 1, index);
    Out(gGlkPort, value & 0xFF);
}

// Bit 7 of register 2 is set with every phase, leaving 23 bits for the value: 4800 goes out as
// 0x80, 0x12, 0xC0.
void T9bGlk_WrPhase(int v) {
    GlkWrReg(2, (v >> 16) | 0x80);
    GlkWrReg(1, (v >> 8) & 0xFF);
    GlkWrReg(0, v & 0xFF);
}

// Nine bits split as bit 0 and the byte above it: 511 becomes 1 and 255.
void T9bGlk_WrLineInt(int line) {
    GlkWrReg(4, line & 1);
    GlkWrReg(5, line >> 1);
}

void T9bGlk_WrStd(int v) { GlkWrReg(3, v); }
void T9bGlk_WrMode(int v) { GlkWrReg(18, v); }

void T9bGlk_WrDac(int v) {
    GlkWrReg(17, v >> 8);
    GlkWrReg(16, v & 0xFF);
}

// Only the message carries the clamped number: 5000 is returned as 5000, so the caller must still
// clamp before writing.
int TypedDac(const std::string& text) {
    const int typed = CIntRound(Val(text));
    if (typed < 0 || typed > kGlkDacMax) NumberClamped(text, typed < 0 ? 0 : kGlkDacMax);
    return typed;
}

void T9bGlk_EnLineInt(int v) { GlkWrReg(19, v); }
void T9bGlk_ResIntFlag(int mask) { GlkWrReg(20, mask); }

void T9bGlk_WrRefPhase(int offset, int period) {
    GlkWrReg(23, offset >> 16);
    GlkWrReg(22, (offset >> 8) & 0xFF);
    GlkWrReg(21, offset & 0xFF);
    GlkWrReg(25, (period >> 8) & 0xFF);
    GlkWrReg(24, period & 0xFF);
}

void T9bGlk_RdDac(int& v) {
    int hi = GlkRdReg(17);
    int lo = GlkRdReg(16);
    v = hi * 256 | lo;
}

void T9bGlk_RdVcnt(int& field, int& line) {
    int i1 = GlkRdReg(1);
    int i0 = GlkRdReg(0);
    line = (i1 & 0x7F) * 4 + (i0 & 3);
    field = i1 >> 7;
}

// Registers 2 and 3 read back as status, not as the phase and standard bytes written to them.
void T9bGlk_RdStatus(int& present, int& locked, int& status, int& intFlags) {
    present = (GlkRdReg(2) >> 4) & 1;
    locked = GlkRdReg(3) & 1;
    status = GlkRdReg(18);
    intFlags = GlkRdReg(20);
}

// Register 9 shares its byte between the flags and the top five bits of V: A = 1, B = 1, C = 0, V
// = 6 writes 6 and 0xC0.
void T9bGlk_WrOutStd(int& A, int& B, int& C, int& V) {
    A &= 1;
    B &= 1;
    C &= 1;
    V &= 0x1FFF;
    GlkWrReg(8, V & 0xFF);
    GlkWrReg(9, A << 7 | B << 6 | C << 5 | V >> 8);
}

void T9bGlk_RdOutStd(int& A, int& B, int& C, int& V) {
    int lo = GlkRdReg(8);
    int hi = GlkRdReg(9);
    A = (hi >> 7) & 1;
    B = (hi >> 6) & 1;
    C = (hi >> 5) & 1;
    V = (hi & 0x1F) << 8 | (lo & 0xFF);
}

void T9bGlk_GlkMode(int mode) {
    if (mode < 0 || mode > 11) {
        std::string key;
        MsgLineWait(24, 12, 15, "T9bGlk_GlkMode not valid " + DecStrSp(mode), key, 0);
        T9bGlk_WrStd(0);
        T9bGlk_WrMode(0);
        return;
    }
    T9bGlk_WrStd(kGlkMode[mode].std);
    T9bGlk_WrMode(kGlkMode[mode].mode);
}

int GlkLinePeriod(int std) { return std >= 0 && std <= 7 ? kLinePeriod[std] : 0; }

// Above standard 7 the caller's phase is left untouched, so it must be set beforehand, as
// T9bGlk_Init does with 0.
void T9b_GenGlkPh_Minus1L(int delayFlag, int std, int& phase) {
    if (std > 7) {
        StdMsg("T9b_GenGlkPh_Minus1L Warning: OutStd = 0x" + HexZ(static_cast<uint32_t>(std), 4));
        return;
    }
    phase = delayFlag == 0 ? 0 : GlkLinePeriod(std);
}

void T9bGlk_Init(int& A, int& B, int& C, int& V) {
    int phase = 0;
    T9b_GenGlkPh_Minus1L(B, V & 0xF, phase);
    T9bGlk_WrPhase(phase);
    T9bGlk_WrLineInt(511);
    T9bGlk_WrStd(0x40);
    T9bGlk_WrOutStd(A, B, C, V);
    // Keep the oscillator where it is when the reference is locked and the DAC sits well
    // inside its range; otherwise leave the DAC to the block.
    int present = 0, locked = 0, status = 0, intFlags = 0, dac = 0;
    T9bGlk_RdStatus(present, locked, status, intFlags);
    T9bGlk_RdDac(dac);
    if ((status & 0x30) == 0x30 && dac >= 1001 && dac <= 2999) T9bGlk_WrDac(dac);
    // 51 goes with the odd, 50 Hz standards and 50 with the even ones.
    T9bGlk_WrMode((V & 1) ? 51 : 50);
    T9bGlk_EnLineInt(0);
    T9bGlk_ResIntFlag(255);
}

void T9bGlk_CalcRefPhase(int flags, int std, int offset, int line, int& period) {
    int64_t f = (flags & 1) ? 2'700'000 : 2'252'250;
    if ((flags & 4) == 0) f *= 2;
    period = GlkLinePeriod(std);
    // Widened first, because a typed line number times the period can exceed an int.
    int64_t v = static_cast<int64_t>(period) * line + offset;
    v %= f;
    if (v < 0) v += f;
    T9bGlk_WrRefPhase(static_cast<int>(v), period);
}

void T9bGlk_UpdStdGlobals() {
    int A = 0, B = 0, C = 0, V = 0;
    T9bGlk_RdOutStd(A, B, C, V);
    int stdNum = 0, is1080pB = 0, isHd = 0, isSd = 0, is3gA = 0, is3gB = 0, isProg = 0, is1125 = 0, is50Hz = 0;
    Bit_NewStd(V & 0xF, stdNum, is1080pB, isHd, isSd, is3gA, is3gB, isProg, is1125, is50Hz);
    g50Hz = is50Hz;
    gn1125 = 1 - is1125;
    gHdGl = 0;
    gHdMd = is3gA ? 1 : isHd;
    gStdExt = is3gA ? 0x95 : 0;
    // Built from the globals set just above, so it must follow them: gHdMd 1, gn1125 0 and g50Hz 1
    // give 9.
    gStd = gHdMd * 8 + gn1125 * 2 + g50Hz;
    gOutStd = V;
    gT9bStartFeat = (gT9bStartFeat & ~0x80) | (C << 7);
}

void T9bGlk_InStdText(std::string& inText, std::string& lockBits, std::string& lockedText, std::string& intText) {
    static const char* const kIn[8] = {"525i 59.94 ", "625i 50.00 ", "1080i 59.94", "1080i 50.00",
                                       "720p 59.94 ", "720p 50.00 ", "1080p 59.94", "1080p 50.00"};
    int present = 0, locked = 0, status = 0, intFlags = 0;
    T9bGlk_RdStatus(present, locked, status, intFlags);
    // The texts are all 11 characters wide, so each fully covers the one before it on the screen.
    inText = (status & 8) ? kIn[status & 7] : "No Signal  ";
    lockBits = Bin(status >> 4, 2);
    lockedText = Bin(locked, 1);
    intText = Bin(intFlags, 8);
}

void T9bGlk_ChkVcnt() {
    std::string report;
    int prevField = 0, prevLine = 0;
    for (int i = 0; i < 20000; ++i) {
        int field = 0, line = 0;
        T9bGlk_RdVcnt(field, line);
        // The first sample has nothing to compare with. A step other than +1, the wrap included,
        // is logged with ":", and a field change on a +1 step with "!".
        if (i > 0 && line != prevLine) {
            if (line != prevLine + 1)
                report += DecStrSp(prevLine) + ":" + DecStr(prevField) + DecStrSp(line) + ":" + DecStr(field);
            else if (field != prevField)
                report += DecStrSp(prevLine) + "!" + DecStr(prevField) + DecStrSp(line) + "!" + DecStr(field);
        }
        prevField = field;
        prevLine = line;
    }
    Print(report);
    PressAnyKey();
}

// Returns once the counter has gone beyond the line: for 10 it ends at a count of 11 or more.
// Register 1 must stay selected throughout.
bool VidLine_Wait(int line, int& field) {
    Out(kVcntIndex, 1);
    int reads = 0, sameReads = 0;
    int last = -1;
    // One read of the counter; false when the wait has to give up.
    auto next = [&](int& raw) {
        raw = Inp(kVcntData);
        sameReads = raw == last ? sameReads + 1 : 0;
        last = raw;
        // Esc gives up the wait and stays in the buffer, so the caller's own key poll ends
        // its loop too; any other key is the caller's.
        if (++reads % kKeyCheckReads == 0 && PeekKey() == KeyEsc) return false;
        if (sameReads < kStuckReads && reads < kMaxWaitReads) return true;
        ErrMsg("VidLine_Wait - Genlock line counter stopped or line not reached: " + DecStr(line));
        return false;
    };
    int raw = 0;
    if (!next(raw)) return false;
    int v = raw & 0x7F;
    if (v > line) {
        // Already past the line: wait for the counter to wrap into the next field.
        int prev = v;
        for (;;) {
            if (!next(raw)) return false;
            if ((raw & 0x7F) < prev) break;
            prev = raw & 0x7F;
        }
    }
    while ((raw & 0x7F) <= line)
        if (!next(raw)) return false;
    field = raw >> 7;
    return true;
}

bool VidLine_WaitFld(int field, int line) {
    int got = 0;
    if (!VidLine_Wait(line, got)) return false;
    // The counter is already past the line here, so this wait runs through the wrap into the next
    // field.
    if (got != field) return VidLine_Wait(line, got);
    return true;
}

bool VidLine_WaitAny(int line) {
    int field = 0;
    return VidLine_Wait(line, field);
}

int VidFrm_WaitN(int n) {
    for (int i = 0; i < n; ++i) {
        // Right after a hit the next call passes the wrap into field 1, mismatches, and waits on
        // to field 0, which makes one frame per turn.
        if (!VidLine_WaitFld(0, 10)) return -1;
        if (!Inkey().empty()) return -1;
    }
    return 0;
}

} // namespace k7q
