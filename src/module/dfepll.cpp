#include "module/dfepll.h"

#include "hwaccess/dpr.h"
#include "hwaccess/modreg.h"
#include "module/lnkcnt.h"
#include "module/reconfig.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numentry.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace k7q {

namespace {

// DFE mode registers.
constexpr int kDfeCount = 0x48C, kDfeManual = 0x578, kDfeTestSel = 0x5C4, kDfeTestTap = 0x530,
              kDfeTestBus = 0x5D8;
constexpr uint32_t kDfeTestSelValue = 22;
constexpr int kDfeTestTapOffset = 29;
constexpr int kCountCode[4] = {0, 2, 10, 14};
constexpr int kTapCounts[4] = {0, 3, 7, 11};

// PLL registers.
constexpr float kFpllRefMHz = 161.1328125f;

int CountIndex(int taps) {
    return AdaptColumn(taps);
}

// The taps a loop may touch: never beyond element 11.
int TapLimit(int taps) {
    return std::clamp(taps, 0, 11);
}

void RdWr(int& Sx, int reg, uint32_t mask, uint32_t value) {
    QZ27x_RdWr32(Sx, reg, mask, value);
}

// One register into v; ok turns false for good once a read brought nothing.
void Rd(int& Sx, int reg, uint32_t& v, bool& ok) {
    v = 0;
    if (!Qz27x_Rd32(Sx, reg, v)) ok = false;
}

// The DFE registers common to both modes, in table order up to the tap registers.
void ModeHead(int& Sx, int k, bool manual) {
    RdWr(Sx, kDfeCount, 0x0E, static_cast<uint32_t>(kCountCode[k]));
    static constexpr int kAdaptive520[4] = {28, 29, 29, 31}, kManual520[4] = {28, 0, 0, 0};
    RdWr(Sx, 0x520, 0x1F, static_cast<uint32_t>(manual ? kManual520[k] : kAdaptive520[k]));
    RdWr(Sx, 0x52C, 0x80, 0);
    static constexpr int kAdaptive56C[4] = {5, 4, 4, 0};
    RdWr(Sx, 0x56C, 0x15, static_cast<uint32_t>(manual ? 5 : kAdaptive56C[k]));
    RdWr(Sx, kDfeManual, 0x01, manual ? 1 : 0);
    for (int reg : {0x580, 0x598, 0x59C}) RdWr(Sx, reg, 0x01, 1);
}

void ModeTail(int& Sx, int k, bool manual) {
    static constexpr int k534[4] = {7, 4, 0, 0};
    RdWr(Sx, 0x58C, 0xE0, manual ? 0xE0 : 0);
    RdWr(Sx, 0x534, 0x07, static_cast<uint32_t>(k534[k]));
    RdWr(Sx, 0x490, 0x20, manual ? 0x20 : 0);
}

void PrintAt(int row, int col, int fg, const std::string& text) {
    Locate(row, col);
    Color(fg);
    Print(text);
}

int TapDigits(int tap) {
    return tap <= 3 ? 3 : 2;
}

std::string ClockText(float f, int c) {
    // A divider that reads 0 shows the field's overflow.
    return FixFmt(c != 0 ? f / static_cast<float>(c) : std::numeric_limits<float>::max(), 3, 4, "");
}

} // namespace

const AdaptStep kAdaptSteps[13] = {
    {0x48C, 0x0E, {0, 2, 10, 14}}, {0x520, 0x1F, {28, 29, 29, 31}}, {0x52C, 0x80, {0, 0, 0, 0}},
    {0x56C, 0x15, {5, 4, 4, 0}},   {0x578, 0x01, {0, 0, 0, 0}},     {0x580, 0x01, {1, 1, 1, 1}},
    {0x598, 0x01, {1, 1, 1, 1}},   {0x59C, 0x01, {1, 1, 1, 1}},     {0x58C, 0xE0, {0, 0, 0, 0}},
    {0x534, 0x07, {7, 4, 0, 0}},   {0x490, 0x20, {0, 0, 0, 0}},     {0x524, 0x10, {0x10, 0x10, 0x10, 0x10}},
    {0x400, 0x40, {0x40, 0x40, 0x40, 0x40}},
};

int AdaptColumn(int taps) {
    return taps == 3 ? 1 : taps == 7 ? 2 : taps == 11 ? 3 : 0;
}

const RateStep kAtxSteps[2] = {{0x408, 0xFF, {172, 181}}, {0x424, 0xFF, {16, 20}}};
const RateStep kCdrSteps[6] = {
    {0x4C8, 0xF7, {0xB2, 0xB6}}, {0x4D0, 0xF7, {0xC2, 0x82}}, {0x4D4, 0xFF, {0x4A, 0x0A}},
    {0x4D8, 0xFF, {0x0C, 0x0A}}, {0x4E8, 0xFF, {0x0A, 0x0B}}, {0x4EC, 0xFF, {0x10, 0x0A}},
};

void DfeTapRange(int tap, int& lo, int& hi) {
    if (tap == 1) {
        lo = 0;
        hi = 127;
    } else if (tap == 2 || tap == 3) {
        lo = -127;
        hi = 127;
    } else if (tap == 6 || tap == 7) {
        lo = -31;
        hi = 31;
    } else {
        lo = -63;
        hi = 63;
    }
}

bool QZ27x_DfeTrgMode(int& Sx, int lch, int taps) {
    if (!ReCfgLchOk("QZ27x_DfeTrgMode", lch) || !ReCfgOpen("QZ27x_DfeTrgMode", Sx, lch, 2 * lch))
        return false;
    const int k = CountIndex(taps);
    for (const AdaptStep& a : kAdaptSteps) RdWr(Sx, a.reg, a.mask, a.v[k]);
    ReCfgRelease(Sx);
    // A channel whose adaptation did not end within this action has been named: it is not
    // waited for again in it, and fails at once, without a second message.
    uint64_t& timedOut = gDfeTimeOutAction[Sx >> 8 & 7][lch];
    if (timedOut == ActionKeys()) return false;
    // Bounded wait for the end of the adaptation; Esc gives up. Only Esc is taken from
    // the keyboard: any other key typed ahead stays for the screen that reads it next.
    uint32_t v = 0;
    for (int n = 1; n <= kDfeAdaptReads; ++n) {
        // A read that did not come ends nothing: the mailbox has said why.
        if (!Qz27x_Rd32(Sx, kRcfgCalReg, v)) return false;
        if (!(v & kRcfgAdapt)) return true;
        if (n % kDfeKeyCheckReads == 0 && KeyWaiting() && PeekKey() == KeyEsc) {
            Inkey();
            break;
        }
    }
    timedOut = ActionKeys();
    ErrMsg("TimeOut QZ27x_DfeTrgMode - nMod:" + Hex(static_cast<uint32_t>(Sx >> 8 & 7)) +
           " Lch:" + DecZ(lch, 2) + " Rd @0x400=0x" + Hex(v));
    return false;
}

void QZ27x_DfeManMode(int& Sx, int lch, int taps, DfeTaps& tap) {
    if (!ReCfgOpen("QZ27x_DfeManMode", Sx, lch, 2 * lch)) return;
    const int k = CountIndex(taps);
    ModeHead(Sx, k, true);
    for (int i = 1; i <= 11; ++i) {
        int reg = 0;
        uint32_t mask = 0, sign = 0;
        DfeTapReg(i, reg, mask, sign);
        RdWr(Sx, reg, mask, static_cast<uint32_t>(tap[i]));
    }
    ModeTail(Sx, k, true);
    ReCfgRelease(Sx);
}

void QZ27x_DfeManModeSgn(int& Sx, int lch, int taps, DfeTaps& tap) {
    QZ27x_DfeTapsSgn(tap);
    QZ27x_DfeManMode(Sx, lch, taps, tap);
}

bool QZ27x_Read_DFE_Mode(int& Sx, int lch, int& taps, int& manual) {
    if (!ReCfgOpen("QZ27x_Read_DFE_Mode", Sx, lch, 2 * lch)) return false;
    bool ok = true;
    uint32_t count = 0, man = 0;
    Rd(Sx, kDfeCount, count, ok);
    Rd(Sx, kDfeManual, man, ok);
    ReCfgRelease(Sx);
    // A mode that was not read is no mode: the outputs keep their values.
    if (!ok) return false;
    const int code = static_cast<int>(count & 0x0E);
    const int* hit = std::find(std::begin(kCountCode), std::end(kCountCode), code);
    if (hit != std::end(kCountCode))
        taps = kTapCounts[hit - std::begin(kCountCode)];
    else
        ErrMsg("QZ27x_Read_DFE_Mode - Abnormal value @Reg0x176");
    manual = static_cast<int>(man & 1);
    return true;
}

namespace {
// The taps of a channel: those adaptation reached, through the test bus (only as many as
// the mode has), or those written for manual mode, from the tap registers (all eleven
// read, the ones beyond the mode shown as 0). tap is left alone unless every read came.
bool RdDfeTaps(const char* routine, int& Sx, int lch, int taps, DfeTaps& tap, bool adapted) {
    if (!ReCfgOpen(routine, Sx, lch, 2 * lch)) return false;
    DfeTaps got{};
    got[0] = taps;
    bool ok = true;
    for (int i = 1; i <= (adapted ? TapLimit(taps) : 11) && ok; ++i) {
        int reg = 0;
        uint32_t mask = 0, sign = 0;
        DfeTapReg(i, reg, mask, sign);
        uint32_t v = 0;
        if (adapted) {
            RdWr(Sx, kDfeTestSel, 0x1E, kDfeTestSelValue);
            RdWr(Sx, kDfeTestTap, 0x3F, static_cast<uint32_t>(i + kDfeTestTapOffset) & 0x3F);
            Rd(Sx, kDfeTestBus, v, ok);
        } else {
            Rd(Sx, reg, v, ok);
        }
        got[i] = i <= TapLimit(taps) ? static_cast<int>(v & mask) : 0;
    }
    ReCfgRelease(Sx);
    if (ok) tap = got;
    return ok;
}

// The tap line of a read, or dashes when the read did not come.
bool TapsLine(bool read, DfeTaps& tap, std::string& text) {
    if (!read) {
        text = DfeTapsNotRead(1);
        return false;
    }
    QZ27x_DfeTapsStr(tap, 1, text);
    return true;
}
} // namespace

bool QZ27x_RdDfeTapsAdp(int& Sx, int lch, int taps, DfeTaps& tap) {
    return RdDfeTaps("QZ27x_RdDfeTapsAdp", Sx, lch, taps, tap, true);
}

bool QZ27x_RdDfeTapsMan(int& Sx, int lch, int taps, DfeTaps& tap) {
    return RdDfeTaps("QZ27x_RdDfeTapsMan", Sx, lch, taps, tap, false);
}

bool QZ27x_RdDfeTapsAdpStr(int& Sx, int lch, int taps, DfeTaps& tap, std::string& text) {
    return TapsLine(QZ27x_RdDfeTapsAdp(Sx, lch, taps, tap), tap, text);
}

bool QZ27x_RdDfeTapsManStr(int& Sx, int lch, int taps, DfeTaps& tap, std::string& text) {
    return TapsLine(QZ27x_RdDfeTapsMan(Sx, lch, taps, tap), tap, text);
}

std::string DfeTapsNotRead(int gap) {
    std::string text;
    for (int i = 1; i <= 11; ++i) {
        if (i > 1) text += std::string(std::max(gap, 0), ' ');
        text += std::string(TapDigits(i) + 1 - 2, ' ') + "--";
    }
    return text;
}

void QZ27x_DfeTapsSgn(DfeTaps& tap) {
    for (int i = 1; i <= 11; ++i) {
        int reg = 0;
        uint32_t mask = 0, sign = 0;
        DfeTapReg(i, reg, mask, sign);
        if (tap[i] < 0) tap[i] = static_cast<int>(sign) | -tap[i];
    }
}

void QZ27x_DfeTapsStr(DfeTaps& tap, int gap, std::string& text) {
    text.clear();
    for (int i = 1; i <= 11; ++i) {
        int reg = 0;
        uint32_t mask = 0, sign = 0;
        DfeTapReg(i, reg, mask, sign);
        const int s = static_cast<int>(sign);
        if (tap[i] & s) tap[i] = -(tap[i] & (s - 1));
        if (i > 1) text += std::string(std::max(gap, 0), ' ');
        text += DecSign(tap[i], TapDigits(i));
    }
}

void QZ27x_DfeLine(int& Sx, int lch, int row, int col, int ignored, int cntRow, int cntCol, int cntMode) {
    DfeTaps& tap = gDfeLineTaps;
    int& sel = gDfeLineTap;
    sel = std::clamp(sel, 1, 11);
    int count = 0, manual = 0;
    // Whether the mode and the taps on the line came from the module.
    bool known = false;

    auto blank = [&] { PrintAt(row, col, 7, std::string(79, ' ')); };
    auto draw = [&] {
        PrintAt(row, col, 15, "");
        if (!known) {
            // As wide as "OFF": the legend stays where the technician knows it.
            Print("DFE ---");
        } else if (count > 0) {
            Print(manual ? "DFE Man: " : "DFE Trg: ");
            for (int i = 1; i <= TapLimit(count); ++i) {
                Color(manual && i == sel ? 10 : 14);
                Print(DecSign(tap[i], TapDigits(i)) + " ");
            }
        } else {
            Print("DFE OFF");
        }
        Color(15);
        Print("  <0123TM>");
        Color(7);
    };
    auto reread = [&] {
        std::string text;
        known = QZ27x_Read_DFE_Mode(Sx, lch, count, manual) &&
                (manual ? QZ27x_RdDfeTapsManStr(Sx, lch, count, tap, text)
                        : QZ27x_RdDfeTapsAdpStr(Sx, lch, count, tap, text));
        // The selection stays on a tap the line shows.
        if (count > 0) sel = std::min(sel, TapLimit(count));
        draw();
    };
    // Adaptation with a tap count, then the adapted taps frozen as manual taps. Taps that
    // were not read are never frozen, and an adaptation that did not end freezes nothing: a
    // channel that was in manual mode gets its manual taps back as the line read them.
    auto freeze = [&](int taps) {
        const bool wasManual = known && manual;
        const int wasCount = count;
        DfeTaps was = tap;
        count = taps;
        if (!QZ27x_DfeTrgMode(Sx, lch, count)) {
            if (wasManual) QZ27x_DfeManModeSgn(Sx, lch, wasCount, was);
            return;
        }
        if (QZ27x_RdDfeTapsAdp(Sx, lch, count, tap)) QZ27x_DfeManMode(Sx, lch, count, tap);
    };

    blank();
    reread();
    for (;;) {
        if (cntRow != 0) QZ27x_DisLnkCnt(Sx, cntRow, cntCol, cntMode, 0);
        // Without the link counters a pass drives nothing: the screen sleeps until a key.
        std::string key = cntRow != 0 ? PollKey(10) : WaitKeyRaw();
        if (key.empty()) continue;
        key = UCaseKey(key);

        bool edited = false;
        // Taps that were not read are not edited: the edit would write the others as they
        // stand on the line.
        const bool editable = known && manual;
        if (key == KeyEnter) {
            if (editable) {
                const int fieldCol = sel <= 3 ? col + 5 * sel + 4 : col + 4 * sel + 8;
                PrintAt(row, fieldCol, 15, "");
                Color(15, 8);
                Print(std::string(sel <= 3 ? 4 : 3, ' '));
                Locate(row, fieldCol);
                const std::string line = LineInput("", false);
                Color(7, 0);
                // An empty or unreadable answer changes nothing, nor does a number past an int.
                // One past the tap's range is clamped to it, as the keys are, and the value
                // taken is said.
                int typed = 0;
                if (IsNumberText(line) && DecVal(line, typed, INT_MIN, INT_MAX)) {
                    int lo = 0, hi = 0;
                    DfeTapRange(sel, lo, hi);
                    tap[sel] = std::clamp(typed, lo, hi);
                    if (tap[sel] != typed) NumberClamped(line, tap[sel]);
                    edited = true;
                } else {
                    blank();
                    draw();
                }
            }
        } else if (key == " ") {
            QZ27x_DisLnkCnt(Sx, cntRow, cntCol, cntMode, 1);
        } else if (key == KeyRight) {
            if (sel < TapLimit(count)) ++sel;
            draw();
        } else if (key == KeyLeft) {
            if (sel > 1) --sel;
            draw();
        } else if (key == KeyDel || key == KeyUp || key == KeyDown || key == KeyPgUp || key == KeyPgDn) {
            if (editable) {
                if (key == KeyDel)
                    tap[sel] = 0;
                else if (key == KeyUp)
                    tap[sel] += 1;
                else if (key == KeyDown)
                    tap[sel] -= 1;
                else if (key == KeyPgUp)
                    tap[sel] += 10;
                else
                    tap[sel] -= 10;
                edited = true;
            }
        } else if (key.size() == 1 && key[0] >= '0' && key[0] <= '3') {
            const int taps = kTapCounts[key[0] - '0'];
            blank();
            if (manual) {
                freeze(taps);
            } else {
                count = taps;
                QZ27x_DfeTrgMode(Sx, lch, count);
            }
            reread();
        } else if (key == "T") {
            QZ27x_DfeTrgMode(Sx, lch, count);
            blank();
            reread();
        } else if (key == "M") {
            freeze(count);
            blank();
            reread();
        } else if (key == "Q" || key == KeyEsc) {
            blank();
            return;
        }
        if (edited) {
            int lo = 0, hi = 0;
            DfeTapRange(sel, lo, hi);
            tap[sel] = std::clamp(tap[sel], lo, hi);
            QZ27x_DfeManModeSgn(Sx, lch, count, tap);
            blank();
            reread();
        }
    }
}

void QZ27x_SetFpll(int& Sx, int mode) {
    if (!ReCfgSxOk("QZ27x_SetFpll", Sx)) return;
    const bool m0 = mode == 0;
    ReCfgSelect(Sx, kGxTargetFpll);
    ReCfgRequest(Sx);
    const int r = m0 ? 0 : 1;
    const uint32_t m = static_cast<uint32_t>(kFpllM[r]);
    RdWr(Sx, 0x4AC, 0xFF, m & 0xFF);
    RdWr(Sx, 0x4B0, 0x01, m >> 8);
    RdWr(Sx, 0x4B0, 0xF8, kFpllN << 3);
    static constexpr uint32_t kC8Bit[3] = {0x08, 0x04, 0x02};
    static constexpr int kCReg[3] = {0x440, 0x43C, 0x438};
    for (int c = 0; c < 3; ++c)
        RdWr(Sx, 0x444, kC8Bit[c], (kFpllC[r][c] >> 8 & 1) ? kC8Bit[c] : 0);
    for (int c = 0; c < 3; ++c) RdWr(Sx, kCReg[c], 0xFF, static_cast<uint32_t>(kFpllC[r][c] & 0xFF));
    RdWr(Sx, kRcfgCalReg, kRcfgCalRx, kRcfgCalRx);
    ReCfgHandOver(Sx);
}

bool QZ27x_RdFpll(int& Sx, std::string& text) {
    if (!ReCfgSxOk("QZ27x_RdFpll", Sx)) return false;
    ReCfgSelect(Sx, kGxTargetFpll);
    ReCfgRequest(Sx);
    bool ok = true;
    uint32_t r4AC = 0, r4B0 = 0, r444 = 0, r440 = 0, r43C = 0, r438 = 0;
    for (auto [reg, v] : {std::pair<int, uint32_t*>{0x4AC, &r4AC},
                          {0x4B0, &r4B0},
                          {0x444, &r444},
                          {0x440, &r440},
                          {0x43C, &r43C},
                          {0x438, &r438}})
        if (ok) Rd(Sx, reg, *v, ok);
    ReCfgRelease(Sx);
    if (!ok) {
        text = "M=-- N=-- C0=-- C1=-- C2=-- Clk1=-- Clk2=-- Clk3=--";
        return false;
    }
    const int m = static_cast<int>((r4B0 & 1) << 8 | (r4AC & 0xFF));
    const int n = static_cast<int>(r4B0 >> 3 & 0x1F);
    const int c0 = static_cast<int>((r444 >> 3 & 1) << 8 | (r440 & 0xFF));
    const int c1 = static_cast<int>((r444 >> 2 & 1) << 8 | (r43C & 0xFF));
    const int c2 = static_cast<int>((r444 >> 1 & 1) << 8 | (r438 & 0xFF));
    // An unprogrammed PLL reads N = 0: its clocks show as overflow, never a division by 0.
    const float f = n != 0 ? static_cast<float>(m) * kFpllRefMHz / static_cast<float>(n) : 0.0f;
    auto clk = [&](int c) { return ClockText(f, n != 0 ? c : 0); };
    text = "M=" + DecStr(m) + " N=" + DecStr(n) + " C0=" + DecStr(c0) + " C1=" + DecStr(c1) +
           " C2=" + DecStr(c2) + " Clk1=" + clk(c0) + " Clk2=" + clk(c1) + " Clk3=" + clk(c2);
    return true;
}

void QZ27x_SetAtxPll(int& Sx, int mode) {
    if (!ReCfgSxOk("QZ27x_SetAtxPll", Sx)) return;
    const bool m0 = mode == 0;
    ReCfgSelect(Sx, kGxTargetAtx);
    ReCfgRequest(Sx);
    for (const RateStep& a : kAtxSteps) RdWr(Sx, a.reg, a.mask, a.v[m0 ? 0 : 1]);
    RdWr(Sx, kRcfgCalReg, kRcfgCalAtx, kRcfgCalAtx);
    ReCfgHandOver(Sx);
}

bool QZ27x_RdAtxPll(int& Sx, std::string& text) {
    if (!ReCfgSxOk("QZ27x_RdAtxPll", Sx)) return false;
    ReCfgSelect(Sx, kGxTargetAtx);
    ReCfgRequest(Sx);
    bool ok = true;
    uint32_t v = 0;
    Rd(Sx, 0x424, v, ok);
    ReCfgRelease(Sx);
    text = ok ? "M=" + DecStr(static_cast<int>(v & 0xFF)) : "M=--";
    return ok;
}

void QZ27x_SetCdr(int& Sx, int lch, int mode) {
    if (!ReCfgSxOk("QZ27x_SetCdr", Sx) || !ReCfgLchOk("QZ27x_SetCdr", lch)) return;
    const bool m0 = mode == 0;
    gCurLch = lch;
    ReCfgSelect(Sx, 2 * lch);
    ReCfgRequest(Sx);
    for (const RateStep& a : kCdrSteps) RdWr(Sx, a.reg, a.mask, a.v[m0 ? 0 : 1]);
    ReCfgReCalBoth(Sx, lch);
}

} // namespace k7q
