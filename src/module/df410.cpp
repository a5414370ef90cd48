#include "module/df410.h"

#include "hwaccess/failrule.h"
#include "module/eyescan.h"
#include "module/i2ceepr.h"
#include "module/pmaadj.h"
#include "module/reconfig.h"
#include "platform/console.h"
#include "platform/gfx.h"
#include "state/globals.h"
#include "ui/gfxscreen.h"
#include "ui/msgline.h"
#include "ui/numentry.h"
#include "ui/numtext.h"
#include "ui/screen.h"
#include "ui/textparse.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace k7q {

namespace {
constexpr int kEomRows = 64, kEomCounts = 64;
constexpr int kEyeLimit = 32768;
constexpr int kEyeY = 265;
constexpr int kEyeX[2] = {310, 460};
constexpr int kPmaShown = 8;

const char* const kLegend[7] = {
    " .....................................   <E> DsEye    <K> QEye     <O> AEye",
    " HEO/VEO                                 <e> DsEye8   <2> FEyes    <3> AllEye",
    " STA/CTLE                                <I> AdpMode  <P> Emph     <V> VEOM",
    " VEOM/VOD                                <1> HD       <L> 3G       <H> 12G",
    "                                         <Z> Res/10G  <C> CtlE     <Y> AutoE",
    "                                         <A> VOD      <F> Eye1W    <N> DsCh",
    "                                         <X> Lch      <8> Param    <R> ReDraw",
};
const char* const kCounters[5] = {" CRC Er", " OVF Er", " PKT Er", " PKT Ok", " PFR Er"};

// A select word with a nonzero low byte reaches nothing: one refusal of the I2C layer, and
// the caller skips its accesses.
bool Refused(int& Sx, int bus, int addr) {
    if ((Sx & 0xFF) == 0) return false;
    int status = 0;
    std::array<int, 1> none{};
    I2C(Sx, bus, addr, 0, 0, status, none);
    return true;
}

void Wr(int& Sx, int bus, int addr, int reg, int mask, int value) {
    I2cWrMsk(Sx, bus, addr, reg, mask, value);
}

void SelectPage(int& Sx, int bus, int addr, int ch) {
    Wr(Sx, bus, addr, kDfPage, 0xFF, ch + 4);
}

struct Screen {
    int& Sx;
    int bus, addr;
    std::array<int, 2> lch;
    int range = 2; // vertical eye range, 4 automatic
    int autoQ = 0;
    int sel = 0;     // 0 all retimer channels, 1-4 one of them
    int fch = 0;     // the current FPGA channel, 0 or 1
    int cur = 0;     // setting cursor 0-7
    int offset = 16; // eye row offset
    bool pmaShown = true;
    EyeMap eye{};

    std::vector<int> Selection() const {
        if (sel == 0) return {0, 1, 2, 3};
        return {sel - 1};
    }

    void Title() {
        const int t = Sx & 3;
        const std::string title = t == 1   ? " DF410 J2F N2J-L1 N2J-L2 J2N-L2 J2N-L1"
                                  : t == 3 ? " DF410 N8L J2N-L1 J2N-L2 N2J-L2 N2J-L1"
                                           : "";
        Color(13);
        Locate(1, 1);
        Print(title.substr(0, std::min<size_t>(10, title.size())));
        Color(15);
        if (title.size() > 10) {
            Locate(1, 11);
            Print(title.substr(10));
        }
    }

    void Legend() {
        ClsNormal();
        Color(15);
        for (int r = 0; r < 7; ++r) {
            Locate(r + 1, 1);
            Print(kLegend[r]);
        }
        Title();
        Color(15);
        for (int i = 0; i < 5; ++i) {
            Locate(18 + i, 1);
            Print(kCounters[i]);
        }
        Color(7);
    }

    void Status() {
        Color(14);
        const std::pair<int, std::string> v[] = {
            {2, "1"},
            {3, DecStr(range)},
            {5, DecStr(autoQ)},
            {6, std::string(1, "A1234"[sel])},
            {7, DecZ(lch[fch], 2)},
        };
        for (const auto& [row, text] : v) {
            Locate(row, 78);
            Print(text);
        }
        Color(7);
    }

    void ChipTable() {
        std::array<int, 2> d{};
        for (int k = 0; k < 4; ++k) {
            const int col = 12 + 7 * k;
            SelectPage(Sx, bus, addr, k);
            Color(15);
            const int regs[2] = {kDfOpening, kDfStatus};
            // A register that did not answer shows as not read, never as a value.
            for (int i = 0; i < 2; ++i) {
                const bool ok = I2cRd(Sx, bus, addr, regs[i], 2, d);
                Locate(2 + i, col);
                Print(ok ? HexZ(static_cast<uint32_t>(d[0]), 2) + " " + HexZ(static_cast<uint32_t>(d[1]), 2)
                         : "-- --");
            }
            bool ok = I2cRd(Sx, bus, addr, kDfRangeUsed, 1, d);
            Locate(4, col);
            Print(HexZOr(ok, static_cast<uint32_t>(d[0] >> 5 & 3), 2));
            ok = I2cRd(Sx, bus, addr, kDfVod, 1, d);
            Locate(4, col + 3);
            Print(HexZOr(ok, static_cast<uint32_t>(d[0] & 7), 2));
        }
        Color(7);
    }

    void PmaRows() {
        for (int c = 0; c < 2; ++c) {
            Color(15);
            Locate(6 + c, 1);
            Print(" L" + DecZ(lch[c], 2) + ":");
            for (int i = 0; i < kPmaShown; ++i) {
                int v = 0;
                const bool ok = QZ27x_Rd_Emphasis(Sx, lch[c], i, v);
                Color(c == fch && i == cur ? 10 : 14);
                Locate(6 + c, 7 + 4 * i);
                Print(ok ? DecSign(v, 2) : " --");
            }
        }
        Color(7);
    }

    // A scan that lost its module draws nothing: its message has been shown. Each returns
    // whether it drew.
    bool FullEye(int c) {
        if (!QZ27x_EyeScan(Sx, lch[c], 0, kEyeLimit, eye)) return false;
        QZ27x_DrawEye(kEyeX[c], kEyeY, eye, 0, c);
        return true;
    }

    bool FastEye(int c) {
        if (!QZ27x_QEyeScan(Sx, lch[c], 0, kEyeLimit, eye)) return false;
        QZ27x_DrawEye(kEyeX[c], kEyeY, eye, 0, c);
        return true;
    }

    void QuickEye() {
        int bottom = -1, top = 0, middle = 0, left = 0, right = 0;
        if (!QZ27x_QEye(Sx, lch[fch], 0, bottom, top, middle, left, right, eye)) return;
        QZ27x_DrawEyeMark(kEyeX[fch], kEyeY, bottom, top, middle, left, right);
    }

    // The selected channels' eyes, stopping at the first capture that failed: the chips
    // after it would fail the same way.
    bool RetimerEyes(int eomSet, int burst) {
        EomMatrix m{};
        for (int ch : Selection()) {
            if (!DF410_RdEom(Sx, bus, addr, ch, range, eomSet, burst, m)) {
                ModuleMsg(Sx, "DF410_RdEom - No eye captured on channel " + DecStr(ch + 1));
                return false;
            }
            DF410_DrawEom(ch, offset, m);
        }
        return true;
    }

    // The rate registers of every channel, whatever the selection.
    void RatePreset(char rateKey) {
        static constexpr int kRegs[] = {kDfRateWord,     kDfRateWord + 1, kDfRateWord + 2, kDfRateWord + 3,
                                        kDfRateWord + 4, kDfRateSel,      kDfDivider};
        const DfRate& rate = *DfRateOf(rateKey);
        for (int ch = 0; ch < 4; ++ch) {
            SelectPage(Sx, bus, addr, ch);
            for (size_t i = 0; i < rate.values.size(); ++i) Wr(Sx, bus, addr, kRegs[i], 0xFF, rate.values[i]);
            Wr(Sx, bus, addr, kDfCdr, 0x0C, 0x0C);
            Wr(Sx, bus, addr, kDfCdr, 0x0C, 0x00);
        }
    }

    // Each write of the list on every channel of the selection.
    void OnSelection(std::initializer_list<std::array<int, 3>> writes) {
        for (int ch : Selection()) {
            SelectPage(Sx, bus, addr, ch);
            for (const auto& w : writes) Wr(Sx, bus, addr, w[0], w[1], w[2]);
        }
    }

    std::string Prompt(const std::string& text) {
        Locate(24, 1);
        std::string t = LineInput(text);
        Locate(24, 1);
        Print(std::string(38, ' '));
        return t;
    }
};

} // namespace

bool DF410_RdEom(int& Sx, int bus, int addr, int ch, int range, int eomSet, int burst, EomMatrix& m) {
    if (Refused(Sx, bus, addr)) return false;
    if (burst < 1 || burst > kEomCounts || ch < 0 || ch > 3) {
        ErrMsg("DF410_RdEom - Invalid channel/burst: " + DecStr(ch) + "/" + DecStr(burst));
        return false;
    }
    SelectPage(Sx, bus, addr, ch);
    Wr(Sx, bus, addr, kDfEomSet, 0xFF, eomSet);
    Wr(Sx, bus, addr, 0x3E, 0x80, 0x00);
    Wr(Sx, bus, addr, 0x2C, 0x40, range == 4 ? 0x40 : 0x00);
    Wr(Sx, bus, addr, 0x11, 0xE0, range * 64);
    Wr(Sx, bus, addr, 0x22, 0x80, 0x00);
    Wr(Sx, bus, addr, kDfCapCtl, 0x81, 0x81);
    std::array<int, 2 * kEomCounts> d{};
    // The first read of a capture is thrown away; any read that fails ends the capture.
    bool ok = I2cRd(Sx, bus, addr, kDfCapData, 4, d);
    for (int row = 0; row < kEomRows && ok; ++row)
        for (int col = 0; col < kEomCounts && ok;) {
            ok = I2cRd(Sx, bus, addr, kDfCapData, 2 * burst, d);
            // A burst that does not divide the row is cut at its end.
            for (int k = 0; ok && k < burst && col < kEomCounts; ++k)
                m[row][col++] = d[2 * k] * 256 + d[2 * k + 1];
        }
    Wr(Sx, bus, addr, kDfCapCtl, 0x81, 0x00);
    Wr(Sx, bus, addr, 0x2C, 0x40, 0x40);
    Wr(Sx, bus, addr, 0x11, 0x20, 0x20);
    Wr(Sx, bus, addr, 0x3E, 0x80, 0x80);
    return ok;
}

const DfRate* DfRateOf(char key) {
    for (const DfRate& r : kDfRates)
        if (r.key == key) return &r;
    return nullptr;
}

void DF410_WrEomTxt(const EomMatrix& m) {
    WrEomTxtFile("DF410_WrEomTxt", "EOM410.txt", m);
}

void DF410_DisStatus(int& Sx, int bus, int addr, int lch1, int lch2) {
    GfxScreenInit();
    auto sp = std::make_unique<Screen>(Screen{Sx, bus, addr, {lch1, lch2}});
    Screen& s = *sp;
    const int t = Sx & 3;
    if (t != 1 && t != 3)
        ErrMsg("DF410_DisStatus Error - Bad Sx value: 0x" + HexZ(static_cast<uint32_t>(Sx), 3));
    bool redraw = true;
    for (;;) {
        if (redraw) {
            s.Legend();
            s.pmaShown = true;
            redraw = false;
        }
        const bool live = !Refused(Sx, bus, addr);
        if (live) s.ChipTable();
        if (live && s.pmaShown) s.PmaRows();
        s.pmaShown = false;
        s.Status();
        Locate(24, 1);
        std::string key;
        WaitKey(key);
        // E and e are two keys; the others are compared upper-cased.
        const bool lowE = key == "e";
        key = UCaseKey(key);
        if (key == "Q" || key == KeyEsc) break;
        if (key == "R") {
            redraw = true;
        } else if (key == "N") {
            s.sel = (s.sel + 1) % 5;
        } else if (key == "Y") {
            s.autoQ = !s.autoQ;
        } else if (key == "X") {
            s.fch ^= 1;
            s.pmaShown = true;
        } else if (key == KeyRight || key == KeyLeft) {
            s.cur = std::clamp(s.cur + (key == KeyRight ? 1 : -1), 0, kPmaShown - 1);
            s.pmaShown = true;
        } else if (key == "V") {
            // One of the ranges the prompt names; another is refused and the range kept.
            DecVal(s.Prompt(" Vertical EOM range(0,1,2,3,4=Auto)"), s.range, 0, 4);
        } else if (key == "8") {
            // Named in the legend; it sets nothing.
        } else if (!live) {
            // Every other key reaches the module, which this select word cannot.
        } else if (key == KeyUp || key == KeyDown) {
            int v = 0, lo = 0, hi = 0;
            // A step from a setting that was not read would write a made-up value.
            if (QZ27x_Rd_Emphasis(Sx, s.lch[s.fch], s.cur, v)) {
                PmaRange(s.cur, lo, hi);
                QZ27x_Wr_Emphasis(Sx, s.lch[s.fch], s.cur, std::clamp(v + (key == KeyUp ? 1 : -1), lo, hi));
                if (s.autoQ) s.QuickEye();
            }
            s.pmaShown = true;
        } else if (key == "O") {
            s.FullEye(s.fch);
        } else if (key == "2") {
            if (s.FastEye(0)) s.FastEye(1);
        } else if (key == "3") {
            // The module's eyes do not hang on the retimer's.
            s.RetimerEyes(0x08, 16);
            if (s.FastEye(0)) s.FastEye(1);
        } else if (key == "K") {
            s.QuickEye();
        } else if (key == "A") {
            // Narrow fields: a value past one is refused, never cut to the bits it takes.
            const std::string t = s.Prompt(" VOD (0-7)");
            if (TypedFits(t, Val(t), 0, 7)) s.OnSelection({{kDfVod, 0x07, CIntRound(Val(t))}});
        } else if (key == "P") {
            const std::string t = s.Prompt(" DeEmph (0-7)");
            if (TypedFits(t, Val(t), 0, 7)) s.OnSelection({{0x15, 0x07, CIntRound(Val(t))}});
        } else if (key == "I") {
            const std::string t = s.Prompt(" Adapt Manual Mode (0-3)");
            if (const int v = CIntRound(Val(t)); TypedFits(t, Val(t), 0, 3))
                s.OnSelection({{0x31, 0x60, v << 5},
                               {0x2F, 0x01, 1},
                               {0x2F, 0x01, 0},
                               {0x24, 0x04, 4},
                               {0x24, 0x04, 0}});
        } else if (key == "1" || key == "L" || key == "H") {
            s.RatePreset(key[0]);
            s.offset = key == "H" ? 16 : 60;
        } else if (key == "Z") {
            // The 10G rate on every channel, then the selected channels start over on it.
            s.RatePreset('D');
            s.OnSelection({{kDfReset, 0xFF, 0x0F}});
            s.offset = 11;
        } else if (key == "C") {
            // A byte-wide register: a value past a byte is refused, never cut.
            if (int v = 0; DumpHexVal(s.Prompt(" Manual Ctle value (hexa)"), v, 0xFF))
                s.OnSelection({{0x31, 0x60, 0}, {0x03, 0xFF, v}, {0x3A, 0xFF, v}, {0x40, 0xFF, v}});
        } else if (key == "E") {
            s.RetimerEyes(lowE ? 0x08 : 0x80, 16);
        } else if (key == "F") {
            s.RetimerEyes(0x80, 1);
        }
    }
    GfxScreenClose();
}

} // namespace k7q
