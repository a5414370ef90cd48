// The ZQVA retimer and module transceiver screen: the four channels of one retimer beside
// the two module lanes that face it, on the graphics text screen.
#include "ifboard/df410.h"

#include "hwaccess/ifdebug.h"
#include "hwaccess/ifpic.h"
#include "ifboard/chipframe.h"
#include "ifboard/chipmenus.h"
#include "ifboard/dsretimer.h"
#include "ifboard/ipconfig.h"
#include "module/dfepll.h"
#include "module/eeprblk.h"
#include "module/eyeplot.h"
#include "module/lnkcnt.h"
#include "module/reconfig.h"
#include "module/temperature.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/gfxscreen.h"
#include "ui/msgline.h"
#include "ui/numentry.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace k7q {

namespace {

constexpr int kPromptRow = 24;
constexpr int kEyeY = 265, kEyeX0 = 310, kEyeX1 = 460;
constexpr int kOutCol0 = 41, kOutCol1 = 60;
constexpr int kCntRow = 18, kCntCol = 2;
constexpr int kEyeLimit = 0x8000;
constexpr int kPmaLast = kPmaCount - 1;

const std::string kBlank38(38, ' ');

const char* const kLegend[7] = {
    " ....................................   <E> DsEye     <U> GxcUdp  <OK> AEye",
    " HEO/VEO                                <I> AdpMode  <PA> Emp/VOD  <F> ADFE",
    " STA/CTLE                              <CM> CtlE/LIM  <W> WrI2C    <V> VEOM",
    " EMP/LVOD                               <T> Two_AEye  <R> RCmdIni  <8> Param",
    " PO1 PO2 PR1 PR2 VO DC AC G T R B S E   <S> Six_Eye   <Z> Res/10G  <Y> AutoE",
    "                                       <1L> 1G5/3G   <6H> 6G/12G   <N> DsCh",
    "                                       <BG> Byp/Gbe  <D2> 10/12.5  <X> EyLch",
};

// The eye array is the screen's for the whole run: module eyes and retimer eyes share it.
ChipEye gEye;

struct DfScreen {
    DfScreen(int& sx, int b, int a, int l0, int l1, const std::string& lab, int inf)
        : Sx(sx), bus(b), addr(a), lch0(l0), lch1(l1), label(lab), info(inf) {}
    int& Sx;
    int bus, addr, lch0, lch1;
    std::string label;
    int info;

    int lane = 0;
    ChipPma pma;
    int first = 0, last = 3;
    int vRange = 2;
    int eomSet = 8;
    int words = 16;
    int autoEye = 0;
    int pmaTx = 0, pmaAddr = 0x11E;
    bool legend = true;
    int period = 31;
    std::string serial = "xxxxx";
    bool temp = false; // the calibration was read: the temperature line is shown
    int cal1 = 0, cal2 = 0;
    int type = 255;
    int turn = 0;
    int rateClass = 1;
    // A retimer that failed a table read is not read again until the next entry: every
    // turn would otherwise stop on a message.
    bool dead = false;

    bool msg = false, dsEye = false, modEye = false, quickEye = false;

    I2cPicBus Bus() const { return ZqBus(Sx, bus); }
    bool Rd(int reg, int count, std::span<int> d) const {
        return LinkI2cRd(ZqLink(Sx), bus, addr, reg, count, d);
    }
    bool Wr(int reg, int mask, int value) const {
        return LinkI2cWrMsk(ZqLink(Sx), bus, addr, reg, mask, value);
    }
    bool Page(int ch) const { return DfPage(Bus(), addr, ch); }
    bool WrAll(std::initializer_list<DfWrite> writes) const { return DfWrAll(Bus(), addr, writes); }
    // For each channel of the range, its page and then f(channel); the first failure (its
    // message shown) ends the loop.
    template <class F> void PerChannel(F f) const {
        for (int ch = first; ch <= last; ++ch)
            if (!Page(ch) || !f(ch)) return;
    }
};

void ClearPrompt() {
    Locate(kPromptRow, 1);
    Print(kBlank38);
    Locate(kPromptRow, 1);
}

std::string Ask(const std::string& prompt) {
    return LineInput(prompt, false);
}

// ---- First turn ----------------------------------------------------------------------------

void FirstTurn(DfScreen& s) {
    const int kind = s.Sx & 0xF;
    if (kind == 0 || kind == 2) {
        s.serial = QZ27x_SerialText(s.Sx);
        int ok = 0;
        // Shown whatever the calibration gave, but not converted without one that was not read.
        s.temp = QZ27x_RdTempCal(s.Sx, 0xDA01, 24, 0x100, s.cal1, s.cal2, ok);
    }
    int rev = 0, comp = 0, err = 0;
    std::string key, name;
    Zqva_RCmd_BrdInfo(s.Sx, 1, s.type, rev, comp, key, name, err);
    Zqva_EnterDebug(s.Sx);
    s.lane = s.lch0;
    s.period = (s.Sx & 0x10) ? 7 : 31;
    CursorOn(false);
}

// ---- Every turn ----------------------------------------------------------------------------

void SfpLine(DfScreen& s) {
    Zqva_ExitDebug(s.Sx);
    Locate(kPromptRow, 2);
    Color(15, 0);
    Print("SFP:");
    int ch0 = -1;
    if (s.type == 5)
        ch0 = 2;
    else if (s.type == 128)
        ch0 = s.lch0 == 18 ? 2 : 0;
    else if (s.type == 64)
        ch0 = s.lch0 & 0xFE;
    if (ch0 >= 0) {
        std::vector<int> colours;
        std::vector<std::string> cells;
        Zqva_ChStatusStr(s.Sx, s.type, 2, ch0, 0, colours, cells);
        for (size_t i = 0; i < 2 && i < cells.size(); ++i) {
            Color(i < colours.size() ? colours[i] : 7, 0);
            Print(" " + cells[i]);
        }
    }
    PrintLn();
    Color(7, 0);
    Zqva_EnterDebug(s.Sx);
}

void Legend(DfScreen& s) {
    Cls();
    Color(15, 0);
    for (int i = 0; i < 7; ++i) {
        Locate(i + 1, 1);
        Print(kLegend[i]);
    }
    if (s.label.size() > 10) {
        Locate(1, 11);
        Print(s.label.substr(10));
    }
    Color(13, 0);
    Locate(1, 1);
    Print(s.label.substr(0, 10));
    Color(7, 0);
    s.legend = false;
    s.pma.refresh = true;
}

std::string RangeText(int first, int last) {
    if (first == last && first >= 0 && first <= 3)
        return std::string(1, static_cast<char>('1' + first)) + " ";
    if (first == 0 && last == 1) return "12";
    if (first == 2 && last == 3) return "34";
    if (first == 0 && last == 3) return "A ";
    return "??";
}

void StatusColumn(const DfScreen& s) {
    Color(14, 0);
    Locate(3, 78);
    Print(Hex(static_cast<uint32_t>(s.vRange)));
    Locate(5, 78);
    Print(Hex(static_cast<uint32_t>(s.autoEye)));
    Locate(6, 78);
    Print(RangeText(s.first, s.last));
    Locate(7, 78);
    Print(DecZ(s.lane, 2));
}

// The four channels' figures, then the rate class from the page left selected (channel 3).
bool RetimerTable(DfScreen& s) {
    Color(14, 0);
    for (int k = 0; k < 4; ++k) {
        const int col = 7 * k + 12;
        std::array<int, 3> a{}, b{}, e{}, v{}, l{};
        if (!s.Page(k) || !s.Rd(kDfOpening, 2, a) || !s.Rd(kDfStatus, 2, b) || !s.Rd(kDfEmph, 1, e) ||
            !s.Rd(kDfVod, 1, v) || !s.Rd(kDfLim, 1, l))
            return false;
        Locate(2, col);
        Print(HexByte(a[0]) + " " + HexByte(a[1]));
        Locate(3, col);
        Print(HexByte(b[0]) + " " + HexByte(b[1]));
        Locate(4, col);
        Print(HexByte(DfDeEmphasis(e[0])));
        Locate(4, col + 3);
        Print(Hex(static_cast<uint32_t>(l[0] >> 2 & 1)) + Hex(static_cast<uint32_t>(v[0] & 7)));
    }
    std::array<int, 3> w{}, d{}, r{};
    if (!s.Rd(kDfRateWord, 2, w) || !s.Rd(kDfDivider, 1, d) || !s.Rd(kDfRateSel, 1, r)) return false;
    const int word = w[1] * 256 + w[0], nibble = d[0] >> 4 & 0xF, sel = r[0];
    if (sel == 4 && nibble == 0 && word == 0xBB57)
        s.rateClass = 3;
    else if (sel == 4 && nibble == 0 && word == 0xC074)
        s.rateClass = 4;
    else if (sel == 0)
        s.rateClass = 2;
    else if (sel == 4 && nibble == 0 && word == 0xB390)
        s.rateClass = 2;
    else
        s.rateClass = 1;
    return true;
}

// The four channels' figures when the retimer no longer answers: dashes over what an
// earlier turn read, which is no figure of now.
void NoRetimerTable() {
    Color(14, 0);
    for (int k = 0; k < 4; ++k) {
        const int col = 7 * k + 12;
        Locate(2, col);
        Print("-- --");
        Locate(3, col);
        Print("-- --");
        Locate(4, col);
        Print("-- --");
    }
}

void PmaTable(DfScreen& s) {
    const int lanes[2] = {s.lch0, s.lch1};
    for (int j = 0; j < 2; ++j) {
        const int row = 6 + j;
        for (int i = 0; i <= kPmaLast; ++i) {
            int v = 0;
            QZ27x_Rd_Emphasis(s.Sx, lanes[j], i, v);
            // A setting the module did not send is shown as such, in its field's width.
            const bool read = ChipModuleAnswered(s.Sx);
            Color(i == s.pma.sel && lanes[j] == s.lane ? 10 : 14, 0);
            if (i <= 3) {
                Locate(row, 4 * i + 2);
                Print(ChipSetting(read, v, 2));
            } else if (i <= 6) {
                Locate(row, 3 * i + 6);
                Print(read ? DecZ(v, 2) : "--");
            } else {
                Locate(row, 2 * i + 13);
                Print(read ? DecZ(v, 1) : "-");
            }
        }
    }
    Color(7, 0);
    s.pma.refresh = false;
}

void TempLine(DfScreen& s) {
    Locate(kPromptRow, 21);
    Color(15, 0);
    Print("T/N: ");
    int deg = 0;
    std::string text;
    QZ27x_RdTsdCal(s.Sx, s.cal1, s.cal2, deg, text);
    Color(deg < 10 || deg > 60 ? 12 : 10, 0);
    Print(text + "\xF8");
    Color(10, 0);
    Print(" " + s.serial);
    Color(7, 0);
}

int PhaseOffset(int rateClass) {
    switch (rateClass) {
    case 2:
        return 11;
    case 3:
        return 16;
    case 4:
        return 20;
    default:
        return 60;
    }
}

// A capture that fails draws nothing, and the retimer is not asked again until the next
// entry: its one message has been shown, and the auto modes would capture every turn.
void RetimerEyes(DfScreen& s) {
    const int mode = s.autoEye == 3 ? 2 : 1;
    const int offset = PhaseOffset(s.rateClass);
    for (int ch = s.first; ch <= s.last; ++ch) {
        EomMatrix m;
        if (!Zqva_DF410_Eom(s.Sx, s.bus, s.addr, ch, s.vRange, s.eomSet, s.words, m)) {
            s.dead = true;
            return;
        }
        ChipEyeFromEom(m, gEye);
        DrawEomEye(ch, offset, m, mode, ch);
    }
}

// The figures of a lane whose scan failed, each "--", over whatever an earlier scan left.
void NoEyeFigures(int col) {
    const std::string text = " -- -- -- --";
    for (int row : {kPromptRow, kCntRow}) {
        Locate(row, col);
        Print(text + std::string(kOutCol1 - kOutCol0 - text.size(), ' '));
    }
}

// False when the scan lost the module: nothing drawn, the figures shown as missing.
bool ModuleEye(DfScreen& s, int lane, int x, int col) {
    EyeMap map;
    ChipEyeToMap(gEye, map);
    const bool ok = s.quickEye ? QZ27x_QEyeScan(s.Sx, lane, 0, kEyeLimit, map)
                               : QZ27x_EyeScan(s.Sx, lane, 0, kEyeLimit, map);
    ChipEyeFromMap(map, gEye);
    if (!ok) {
        NoEyeFigures(col);
        return false;
    }
    QZ27x_DrawEye(x, kEyeY, map, 0, 0);
    int c1 = 0, c2 = 0, m1 = 0, m2 = 0, vert = 0, horiz = 0;
    QZ27x_EyeOpening(map, c1, c2, m1, m2, vert, horiz);
    const float r1 = std::sqrt(static_cast<float>(c1 + c2) / 3.14f);
    const float r2 = std::sqrt(static_cast<float>(c1 + c2 + m1 + m2) / 3.14f);
    Locate(kPromptRow, col);
    PrintLn(DecStrSp(c2) + DecStrSp(m2) + DecStrSp(vert) + " " + FixFmt(r1, 2, 1, ""));
    Locate(kCntRow, col);
    PrintLn(DecStrSp(c1) + DecStrSp(m1) + DecStrSp(horiz) + " " + FixFmt(r2 - r1, 2, 1, ""));
    return true;
}

// ---- Keys ----------------------------------------------------------------------------------

int EyeX(const DfScreen& s) {
    return s.lane == s.lch0 ? kEyeX0 : kEyeX1;
}

ChipEyeParams LaneEye(const DfScreen& s) {
    return {s.lane, 0};
}

void PmaRegAddrKey(DfScreen& s) {
    ClearPrompt();
    const std::string cur = std::string(s.pmaTx ? "T" : "R") + HexZ(static_cast<uint32_t>(s.pmaAddr), 3);
    const std::string t = UCase(Ask(" PMA Add Reg in R/T+hexa [" + cur + "] ?"));
    // The address is shown in three digits: one past them is refused, the old one kept.
    if (const double a = t.empty() ? 0 : ValAmp("&H" + t.substr(1));
        !t.empty() && (t[0] == 'T' || t[0] == 'R') && TypedFits(t, a, 0, 0xFFF)) {
        s.pmaTx = t[0] == 'T' ? 1 : 0;
        s.pmaAddr = static_cast<int>(a);
    }
    s.msg = true;
}

void PmaRegValueKey(DfScreen& s) {
    ClearPrompt();
    uint32_t v = 0;
    // No register value to offer: the read's failure has been said.
    if (!QZ27x_RdPmaReg(s.Sx, s.lane, s.pmaTx, s.pmaAddr, v)) {
        s.msg = true;
        return;
    }
    const std::string cur = std::string(s.pmaTx ? "T" : "R") + HexZ(static_cast<uint32_t>(s.pmaAddr), 3);
    int nv = 0;
    if (ChipTypedHex(Ask(" PMA " + cur + ", Value hexa [" + HexByte(static_cast<int>(v)) + "] ?"), nv, kHex8))
        QZ27x_WrPmaReg(s.Sx, s.lane, s.pmaTx, s.pmaAddr, static_cast<uint32_t>(nv));
    s.msg = true;
}

void SelCfgKey(DfScreen& s) {
    Zqva_ExitDebug(s.Sx);
    const int m = s.Sx >> 8 & 7;
    LinkMasks pattern{};
    if (s.lane == s.lch0)
        pattern = {1 << m, 0};
    else
        pattern = {0, 1 << m};
    int preset = 1;
    Zqva_SelCfgFile(s.Sx, pattern, preset, 3);
    s.legend = true;
    Zqva_EnterDebug(s.Sx);
}

void RateCmdKey(DfScreen& s) {
    const std::string t = Ask(" 04=A/SD/HD/3G/6G 5=10 6=12 7=12.5");
    s.msg = true;
    if (Trim(t).empty()) return;
    // The modes and the channels the prompts name: a number past them configures nothing.
    int mode = 0;
    if (!DecVal(t, mode, 0, 7)) return;
    ClearPrompt();
    const std::string c = Ask(" Tqva Ch to reinit (0-15)");
    int ch0 = 0, ch1 = 0;
    if (!Trim(c).empty()) {
        if (!DecVal(c, ch0, 0, 15)) return;
        ch1 = ch0;
    } else {
        switch (s.Sx & 0xF) {
        case 0:
        case 2:
            ch0 = 2, ch1 = 3;
            break;
        case 1:
            ch0 = 0, ch1 = 3;
            break;
        case 4:
            ch0 = 0, ch1 = 7;
            break;
        default:
            ch0 = ch1 = 0;
            break;
        }
    }
    Zqva_ExitDebug(s.Sx);
    for (int ch = ch0; ch <= ch1; ++ch) Zqva_ChConfAll(s.Sx, 1, ch, 1, mode, 0, 0, 0);
    Zqva_EnterDebug(s.Sx);
}

void WrI2cKey(DfScreen& s) {
    ClearPrompt();
    s.msg = true;
    int reg = 0;
    if (!ChipTypedHex(Ask(" I2C SUB ADD (hexa)"), reg, kHex8)) return;
    reg &= 0xFF;
    ClearPrompt();
    std::array<int, 2> d{};
    // Without the register's value there is nothing to offer, and a device that did not
    // answer takes no write either.
    if (!s.Page(s.first) || !s.Rd(reg, 1, d)) return;
    int v = 0;
    if (!ChipTypedHex(Ask(" I2C DATA (hexa) [0x" + HexByte(d[0]) + "] "), v, kHex8)) return;
    s.PerChannel([&](int) { return s.Wr(reg, 0xFF, v); });
}

void AdaptKey(DfScreen& s, int mode) {
    s.PerChannel([&](int) {
        if (!s.WrAll({{0x40, 0xFF, 0x00},
                      {kDfAdaptMode, 0x60, mode * 32},
                      {0x1E, 0x08, 0x00},
                      {0x2F, 0x01, 0x01},
                      {0x2F, 0x01, 0x00},
                      {0x24, 0x04, 0x04},
                      {0x24, 0x04, 0x00}}))
            return false;
        return mode < 1 || s.WrAll({{kDfCdr, 0x0C, 0x0C}, {kDfCdr, 0x0C, 0x08}});
    });
}

void ResetKey(DfScreen& s, const std::string& raw) {
    auto reset = [&](int) { return s.Wr(kDfReset, 0xFF, 0x0F); };
    if (raw == "z") {
        // The divider goes back to full rate on each channel before its reset, as the
        // presets write it per channel.
        s.PerChannel([&](int) { return s.WrAll({{kDfDivider, 0xFF, 0x00}, {kDfReset, 0xFF, 0x0F}}); });
        return;
    }
    // An empty answer resets nothing; a number other than the three is refused.
    const std::string typed = Ask(" Reset type 1 2 3 ");
    int type = 0;
    if (!Trim(typed).empty() && !DecVal(typed, type, 1, 3)) return;
    if (type == 1) {
        for (int ch = s.last; ch >= s.first; --ch)
            if (!s.Page(ch) || !reset(ch)) return;
    } else if (type == 2) {
        s.PerChannel(reset);
        // A pause to watch the channels relock: a key ends it, and stays for the screen.
        SleepMs(1000);
    } else if (type == 3) {
        for (int ch = 0; ch <= 1; ++ch)
            if (!s.Page(ch) || !reset(ch)) return;
    }
}

void RangeStep(DfScreen& s, const std::string& raw) {
    if (raw == "N") {
        s.first = 0, s.last = 3;
    } else if (s.first == 0 && s.last == 3) {
        s.last = 1;
    } else if (s.first == 0 && s.last == 1) {
        s.first = 2, s.last = 3;
    } else if (s.first == 2 && s.last == 3) {
        s.first = s.last = 0;
    } else if (s.first == s.last && s.first < 3) {
        s.first = s.last = s.first + 1;
    } else {
        s.first = 0, s.last = 3;
    }
}

// Acts on one key. False when the screen is to be left (request set).
bool Dispatch(DfScreen& s, const std::string& raw, int& request) {
    const std::string key = UCaseKey(raw);
    const DfRate* preset = key.size() == 1 ? DfRateOf(key[0]) : nullptr;
    const int fk = TqvaMenuModuleSlot(key);
    if (key == KeyCtlF1) {
        PmaRegAddrKey(s);
    } else if (key == KeyCtlF2) {
        PmaRegValueKey(s);
    } else if (key == KeyCtlF3) {
        ClearPrompt();
        PrintLn(" User Recalibration");
        QZ27x_ReCal(s.Sx, s.lane, s.pmaTx ? 1 : 2);
        SleepMsFixed(1000);
        s.msg = true;
    } else if (key == KeyCtlF4) {
        ClearPrompt();
        PrintLn(" PMA Reg Dump -> DumpPMA.txt");
        // Shown while the registers are read. The dump then names the file it wrote, with
        // its whole path, for 2 s or until a key (or says why it wrote none): no further
        // pause is wanted to read this line.
        PresentConsole();
        QZ27x_DumpPmaRegs(s.Sx, s.lane, "DumpPMA.txt");
        s.msg = true;
    } else if (key == "U") {
        SelCfgKey(s);
    } else if (key == "\x06") {
        QZ27x_DfeLine(s.Sx, s.lane, kPromptRow, 2, 0, kCntRow, kCntCol, s.info);
    } else if (key == "J") {
        ClearPrompt();
        QZ27x_ReCalTxRx(s.Sx, s.lch0);
        QZ27x_ReCalTxRx(s.Sx, s.lch1);
        Print(" UsrCal Lch=" + DecZ(s.lch0, 2) + "/" + DecZ(s.lch1, 2));
        SleepMs(500);
        s.msg = true;
    } else if (key == "F") {
        ClearPrompt();
        // Only the lanes whose adaptation ended are named as triggered: one that did not
        // has had its message.
        if (raw == "f") {
            if (QZ27x_DfeTrgMode(s.Sx, s.lane, 11)) Print(" Trig Arria DFE Lch=" + DecZ(s.lane, 2));
        } else {
            const bool a0 = QZ27x_DfeTrgMode(s.Sx, s.lch0, 11);
            const bool a1 = QZ27x_DfeTrgMode(s.Sx, s.lch1, 11);
            if (a0 && a1)
                Print(" Trig Arria DFE Lch=" + DecZ(s.lch0, 2) + "/" + DecZ(s.lch1, 2));
            else if (a0 || a1)
                Print(" Trig Arria DFE Lch=" + DecZ(a0 ? s.lch0 : s.lch1, 2));
        }
        SleepMs(500);
        s.msg = true;
    } else if (key == "B") {
        s.PerChannel([&](int) {
            return s.WrAll({{0x1E, 0xE0, 0x00}, {kDfRateSel, 0x20, 0x20}, {0x3F, 0x80, 0x80}});
        });
    } else if (key == "X") {
        s.lane = s.lane == s.lch0 ? s.lch1 : s.lch0;
        s.pma.refresh = true;
    } else if (key == KeyRight || key == KeyLeft) {
        s.pma.sel = std::clamp(s.pma.sel + (key == KeyRight ? 1 : -1), 0, kPmaLast);
        s.pma.refresh = true;
    } else if (ChipPmaValueKey(s.Sx, s.lane, key, ChipLayout::Eye, s.pma)) {
        if (s.autoEye == 1) ChipQuickEye(s.Sx, LaneEye(s), gEye, EyeX(s), kEyeY);
    } else if (key == "O") {
        ChipModuleEye(s.Sx, LaneEye(s), gEye, EyeX(s), kEyeY);
    } else if (key == "K") {
        ChipQuickEye(s.Sx, LaneEye(s), gEye, EyeX(s), kEyeY);
    } else if (key == "Y") {
        s.autoEye = (s.autoEye + 1) & 3;
    } else if (key == "T") {
        s.modEye = true;
        s.quickEye = raw == "t";
    } else if (key == "E") {
        s.dsEye = true;
        s.words = 16;
        s.eomSet = raw == "e" ? 8 : 0x80;
    } else if (key == "S") {
        s.modEye = true;
        s.quickEye = raw == "s";
        s.dsEye = true;
        s.words = 16;
        s.eomSet = 8;
    } else if (key == "N") {
        RangeStep(s, raw);
    } else if (key == "R") {
        RateCmdKey(s);
    } else if (key == " ") {
        QZ27x_DisLnkCnt(s.Sx, kCntRow, kCntCol, s.info, 1);
    } else if (key == "V") {
        DecVal(Ask(" Vert EOM range(0,1,2,3,4=Auto)"), s.vRange, 0, 4);
        s.msg = true;
    } else if (key == "W") {
        WrI2cKey(s);
    } else if (key == "A") {
        ClearPrompt();
        int v = 0;
        if (ChipTypedNumber(Ask(" VOD (0-7)"), v, 0, 7))
            s.PerChannel([&](int) { return s.Wr(kDfVod, 0x07, v); });
        s.msg = true;
    } else if (key == "P") {
        ClearPrompt();
        int v = 0;
        if (ChipTypedNumber(Ask(" DeEmph (0-15)"), v, 0, 15)) {
            const int code = (v >> 1 & 7) | (v & 1) * 64;
            s.PerChannel([&](int) { return s.Wr(kDfEmph, 0x47, code); });
        }
        s.msg = true;
    } else if (key == "I") {
        ClearPrompt();
        int mode = 0;
        if (ChipTypedNumber(Ask(" Adp 0=No 1=CTLE 2=DFE1 3=DFE2"), mode, 0, 3)) AdaptKey(s, mode);
        s.msg = true;
    } else if (preset != nullptr) {
        DfRatePreset(s.Bus(), s.addr, preset->values);
    } else if (key == "Z") {
        ResetKey(s, raw);
    } else if (key == "C") {
        Locate(kPromptRow, 1);
        Print(std::string(38, '-'));
        Locate(kPromptRow, 1);
        int v = 0;
        if (ChipTypedHex(Ask(" Manual Ctle value (hexa)"), v, kHex8))
            s.PerChannel([&](int) { return DfWrAll(s.Bus(), s.addr, DfManualCtle(v)); });
        s.msg = true;
    } else if (key == "M") {
        s.PerChannel([&](int) {
            std::array<int, 2> d{};
            return s.Rd(kDfLim, 1, d) && s.Wr(kDfLim, 0x04, d[0] ^ 0xFF);
        });
    } else if (key == "8") {
        const std::string t = Ask(" Polarity (0 or 1)");
        int v = 0;
        if (ChipTypedNumber(t, v, 0, 1)) {
            const int p = v == 0 ? 0 : 0x80;
            s.PerChannel([&](int) { return s.Wr(0x1F, 0x80, p); });
        }
        s.msg = !Trim(t).empty();
    } else if (key == KeyTab) {
        request = 1;
        return false;
    } else if (fk >= 0) {
        request = -fk - 1;
        return false;
    } else if (key == "Q" || key == KeyEsc) {
        request = 0;
        ChipLeave();
        return false;
    } else if (!raw.empty() && raw != "+" && raw != "-") {
        Locate(1, 77);
        Print(HexByte(static_cast<unsigned char>(raw[0])));
    }
    return true;
}

} // namespace

void Zqva_DF410_Screen(int& Sx, int& bus, int& address, int& lch0, int& lch1, std::string& label, int& info,
                       int& request) {
    // The keys typed ahead were dropped when the screen was asked for (Zqva_DF410_Menu), before
    // the board was looked for: those typed since are the technician's, kept for the screen.
    if (request == 0) GfxScreenInit();
    DfScreen s{Sx, bus, address, lch0, lch1, label, info};
    FirstTurn(s);
    for (;;) {
        ++s.turn;
        if ((s.turn & s.period) == s.period) SfpLine(s);
        if (s.legend) Legend(s);
        StatusColumn(s);
        if (!s.dead && !RetimerTable(s)) s.dead = true;
        if (s.dead) NoRetimerTable();
        Color(7, 0);
        if (s.pma.refresh) PmaTable(s);
        if (s.temp && (s.turn & 15) == 0) TempLine(s);
        QZ27x_DisLnkCnt(s.Sx, kCntRow, kCntCol, s.info, 0);

        Locate(kPromptRow, 1);
        s.msg = s.dsEye = s.modEye = false;
        const std::string raw = PollKey(10);
        if (!Dispatch(s, raw, request)) break;
        if (!s.dead && (s.dsEye || s.autoEye > 1)) RetimerEyes(s);
        if (s.modEye) {
            // The second lane is captured only after the first: a failed one ends the eyes.
            if (ModuleEye(s, s.lch0, kEyeX0, kOutCol0))
                ModuleEye(s, s.lch1, kEyeX1, kOutCol1);
            else
                NoEyeFigures(kOutCol1);
        }
        if (s.msg) {
            Locate(kPromptRow, 1);
            Print(kBlank38);
        }
    }
    CursorOn(true);
    Zqva_ExitDebug(s.Sx);
}

} // namespace k7q
