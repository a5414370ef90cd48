// The register and eye screens of the retimer boards: the TQVA 8Z and 9W8Z boards of the
// current module, and the ZQVA twin of a given slot. One screen family; the members differ
// in their legend, the VOD column and SFP pins, the counter panel, the two-eye key, the
// link keys and the eye-monitor setting of their captures.
#include "ifboard/df410.h"

#include "hwaccess/ifdebug.h"
#include "hwaccess/ifdefs.h"
#include "hwaccess/ifuart.h"
#include "ifboard/chipframe.h"
#include "ifboard/chipmenus.h"
#include "ifboard/dsretimer.h"
#include "ifboard/i2cpic.h"
#include "platform/console.h"
#include "state/globals.h"
#include "ui/gfxscreen.h"
#include "ui/msgline.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace k7q {

namespace {

constexpr int kAddr = 0x30;
constexpr int kDsBoardType = 4;
constexpr int kPromptRow = 24;
constexpr int kEyeX = 310, kEyeX2 = 460, kEyeY = 265;
// The 9W8Z boards' two-eye key always shows these module channels.
constexpr int kTwoEyeLch[2] = {17, 19};

enum class Member { Tqva8Z, Tqva9W8Z, Zqva };

// What each screen keeps for the whole run: its module eye parameters and eye array.
struct Kept {
    ChipEyeParams eye;
    ChipEye array;
};
Kept gKept8Z{{20, 3}, {}};
Kept gKept9W8Z{{17, 3}, {}};
Kept gKeptZqva{{17, 3}, {}};

struct Screen {
    Member member = Member::Tqva8Z;
    int Sx = 0;
    I2cPicBus bus{};
    Kept* kept = nullptr;
    int rateMode = 2;
    int ctleStep = 0;
    int refresh = 1;
    int vRange = 2;
    int autoEye = 0;
    int sel = 0;
    ChipPma pma;
    bool redraw = true;
    bool linkCheck = false;
    bool clearPrompt = false;
    bool quick = false;
    bool pinsStopped = false;   // the PIC stopped answering the port reads
    std::array<int, 11> data{}; // the chip table's I2C buffer

    bool Tqva() const { return member != Member::Zqva; }
    bool NineW() const { return member != Member::Tqva8Z; }
};

// ---- Register access -----------------------------------------------------------------------

bool Page(const Screen& s, int ch) {
    return DfPage(s.bus, kAddr, ch);
}

bool Rd(Screen& s, int reg, int count) {
    return LinkI2cRd(s.bus.link, s.bus.bus, kAddr, reg, count, s.data);
}

// On the channels of the selection (or all four), in increasing order: each channel's page,
// then the writes. A chip that does not answer costs one message per key, not one per
// channel.
void ForChannels(const Screen& s, bool all, DfWrites writes) {
    for (int ch = 0; ch < 4; ++ch)
        if ((all || ChipSelHas(s.sel, ch)) && !DfChannelWrites(s.bus, kAddr, ch, writes)) return;
}
void ForChannels(const Screen& s, bool all, std::initializer_list<DfWrite> writes) {
    ForChannels(s, all, DfWrites(writes.begin(), writes.size()));
}

void RatePreset(const Screen& s, int divider) {
    DfRatePreset(s.bus, kAddr, {0x57, 0xBB, 0x57, 0xBB, 0xFF, 0x04, divider});
}

void WriteCtle(const Screen& s, int value) {
    ForChannels(s, false, DfManualCtle(value));
}

// ---- Drawing -------------------------------------------------------------------------------

void Legend(const Screen& s) {
    static const char* const kRows[] = {
        "           1:S2Tx 2:S1Tx 3:S1Rx 4:S2Rx   <E> DsEye    <K> QEye     <O> AEye",
        " HEO/VEO                                 <I> AdpMode  <P> Emph     <U> Upd",
        " STA/CTLE                                <C> CtlE     <A> VOD      <V> VEOM",
        " VEOM/                                   <G> 10G      <L> 3G       <H> 12G",
        "                                         <Z> Reset    < > ClrEr    <Y> AutoE",
        "                                         <X> EParam   <R> ReIni    <N> DsCh",
        " PMA:                                    <7> Pol      <8> Param    <9> Param",
    };
    Color(15, 0);
    for (int i = 0; i < 7; ++i) {
        Locate(i + 1, 1);
        if (s.NineW() && i == 3)
            Print(" VEOM/VOD                                <1> HD       <L> 3G       <H> 12G");
        else if (s.NineW() && i == 4)
            Print(" ABS/RLOS                                <Z> Reset    < > ClrEr    <Y> AutoE");
        else
            Print(kRows[i]);
    }
    Color(7, 0);
}

// Reads and prints the four channels' columns; false at the first read that failed.
bool ChipTable(Screen& s) {
    Color(14, 0);
    bool ok = true;
    for (int k = 0; ok && k < 4; ++k) {
        const int col = 12 + 7 * k;
        ok = Page(s, k) && Rd(s, kDfOpening, 2);
        if (!ok) break;
        Locate(2, col);
        Print(HexByte(s.data[0]) + " " + HexByte(s.data[1])); // HEO, VEO
        if (!(ok = Rd(s, kDfStatus, 2))) break;
        Locate(3, col);
        Print(HexByte(s.data[0]) + " " + HexByte(s.data[1])); // status, CTLE
        if (!(ok = Rd(s, kDfRangeUsed, 1))) break;
        Locate(4, col);
        Print(HexByte(s.data[0] >> 5 & 3)); // vertical range in use
        if (!s.NineW()) continue;
        if (!(ok = Rd(s, kDfVod, 1))) break;
        Locate(4, col + 3);
        Print(HexByte(s.data[0] & 7)); // VOD
    }
    Color(7, 0);
    return ok;
}

// One pin pair: yellow both high, green both low, light red when they differ.
void PinPair(int col, int hi, int lo) {
    Color(hi && lo ? 14 : !hi && !lo ? 10 : 12, 0);
    Locate(5, col);
    Print(DecStr(hi) + "  " + DecStr(lo));
    Color(7, 0);
}

// SFP1's ABS/RLOS on port A bits 3/2, SFP2's on port B bits 4/3. False when the PIC did not
// answer (its time-out shown).
bool SfpPins(const Screen& s) {
    int a = 0, b = 0;
    const IfLink& l = s.bus.link;
    if (!LinkDbgRd(l, kDbgRdPA, a) || !LinkDbgRd(l, kDbgRdPA + 3, b)) return false;
    PinPair(27, a >> 3 & 1, a >> 2 & 1);
    PinPair(34, b >> 4 & 1, b >> 3 & 1);
    return true;
}

void SettingsRow(Screen& s) {
    // The 8Z screen always shows the board's channel 20; the value keys still act on Eye_lch.
    ChipPmaRow(s.Sx, s.member == Member::Tqva8Z ? 20 : s.kept->eye.lch, s.pma);
    s.pma.refresh = false;
}

void CounterLabels(const Screen& s) {
    if (s.NineW())
        ChipCounterLabel9W8Z();
    else
        ChipCounterLabel(ChipLayout::Eye);
}

void CounterPanel(const Screen& s, int reset) {
    if (s.member == Member::Tqva8Z)
        ChipCounterPanel(ChipLayout::Eye, reset);
    else if (s.member == Member::Tqva9W8Z)
        ChipCounterPanel9W8Z(reset);
}

// ---- Keys ----------------------------------------------------------------------------------

std::string Prompt(Screen& s, const std::string& text) {
    Locate(kPromptRow, 1);
    s.clearPrompt = true;
    return LineInput(text, false);
}

void Capture(Screen& s) {
    ChipEomCapture(s.sel, s.rateMode, s.kept->array, [&](int ch, ChipEye& eye) {
        EomMatrix m{};
        const bool ok = s.Tqva() ? Tqva_DF410_Eom(ch, s.vRange, s.member == Member::Tqva8Z ? 0xC0 : 0x20, m)
                                 : Zqva_DF410_Eom(s.Sx, 0, kAddr, ch, s.vRange, 0x20, 64, m);
        if (!ok) return EomResult::Failed;
        ChipEyeFromEom(m, eye);
        return EomResult::Captured;
    });
}

void ModuleEye(Screen& s) {
    Kept& k = *s.kept;
    if (!s.NineW()) {
        ChipModuleEye(s.Sx, k.eye, k.array, kEyeX, kEyeY);
        return;
    }
    // After a scan that lost the module the second would only fail behind it.
    const int xs[2] = {kEyeX, kEyeX2};
    for (int i = 0; i < 2; ++i)
        if (!ChipModuleEye(s.Sx, {kTwoEyeLch[i], k.eye.bw}, k.array, xs[i], kEyeY)) return;
}

void StepCtle(Screen& s, int d) {
    WriteCtle(s, s.ctleStep);
    s.ctleStep += d;
}

// True when the screen is to be left.
bool Key(Screen& s, const std::string& key) {
    Kept& k = *s.kept;
    int v = 0;
    if (ChipPmaSelectKey(key, ChipLayout::Eye, s.pma)) {
    } else if (ChipPmaValueKey(s.Sx, k.eye.lch, key, ChipLayout::Eye, s.pma)) {
        s.quick = s.autoEye != 0;
    } else if (key == "O") {
        ModuleEye(s);
    } else if (key == "K") {
        s.quick = true;
    } else if (key == "Y") {
        s.autoEye ^= 1;
    } else if (key == "X") {
        ChipAskEyeParams(kPromptRow, k.eye);
        s.pma.refresh = true;
    } else if (key == "N") {
        ChipSelStep(s.sel);
    } else if (key == "R") {
        s.linkCheck = s.Tqva();
        s.redraw = true;
    } else if (key == " ") {
        CounterPanel(s, 1);
    } else if (key == "U") {
        if (s.Tqva()) {
            ChipToggleUpdate(s.refresh);
        } else {
            Zqva_ComReset(s.Sx);
            s.refresh ^= 1;
        }
        s.pinsStopped = false;
    } else if (ChipIsLeaveKey(key)) {
        ChipLeave();
        return true;
    } else if (key == "V") {
        // One of the ranges the prompt names (no number is 0); another is refused and the range
        // kept.
        DecVal(Prompt(s, " Vertical EOM range(0,1,2,3,4=Auto)"), s.vRange, 0, 4);
    } else if (key == "A") {
        if (ChipTypedNumber(Prompt(s, " VOD (0-7)"), v, 0, 7)) ForChannels(s, false, {{kDfVod, 0x07, v}});
    } else if (key == "P") {
        if (ChipTypedNumber(Prompt(s, " DeEmph (0-7)"), v, 0, 7)) ForChannels(s, false, {{kDfEmph, 0x07, v}});
    } else if (key == "I") {
        // The mode, then one pulse on each of the two adaptation starts.
        if (ChipTypedNumber(Prompt(s, " Adapt Manual Mode (0-3)"), v, 0, 3))
            ForChannels(s, false,
                        {{kDfAdaptMode, 0x60, v << 5},
                         {0x2F, 0x01, 0x01},
                         {0x2F, 0x01, 0x00},
                         {0x24, 0x04, 0x04},
                         {0x24, 0x04, 0x00}});
    } else if (key == "G") {
        s.rateMode = 2;
        ErrMsg("G mode to be done - Alternative Make reset");
    } else if (key == "L") {
        s.rateMode = 1;
        RatePreset(s, 0x20);
    } else if (key == "2") {
        int reg = 0, data = 0;
        Locate(kPromptRow, 1);
        const std::string regText = Trim(LineInput(" Reg Add (hexa)", false));
        const bool haveReg = ChipTypedHex(regText, reg, kHex8);
        // A register refused ends the key: no data is asked for it. An answer that is no number
        // still asks for the data, which then writes nothing.
        if (haveReg || regText.empty() || !std::isxdigit(static_cast<unsigned char>(regText[0]))) {
            Locate(kPromptRow, 1);
            Print(std::string(78, ' '));
            Locate(kPromptRow, 1);
            if (ChipTypedHex(LineInput(" Data (hexa)", false), data, kHex8) && haveReg)
                ForChannels(s, true, {{reg, 0xFF, data}});
        }
    } else if (key == "1") {
        s.rateMode = 1;
        RatePreset(s, 0x30);
    } else if (key == "H") {
        s.rateMode = 3;
        RatePreset(s, 0x00);
    } else if (key == "Z") {
        s.rateMode = 2;
        ForChannels(s, false, {{kDfReset, 0xFF, 0x0F}});
    } else if (key == "C") {
        if (ChipTypedHex(Prompt(s, " Manual Ctle value (hexa)"), v, kHex8)) WriteCtle(s, v);
    } else if (key == "+") {
        StepCtle(s, 1);
    } else if (key == "-") {
        StepCtle(s, -1);
    } else if (key == "E") {
        Capture(s);
    } else if (key == "7") {
        // One of the two the prompt names: any other number is refused, not taken as 1.
        if (ChipTypedNumber(Prompt(s, " Polarity (0 or 1)"), v, 0, 1))
            ForChannels(s, false, {{0x1F, 0x80, v != 0 ? 0x80 : 0x00}});
    }
    // 8 and 9 ("Param") have no action.
    return false;
}

void Run(Member member, int Sx) {
    Screen s;
    s.member = member;
    s.Sx = Sx;
    s.kept = member == Member::Tqva8Z ? &gKept8Z : member == Member::Tqva9W8Z ? &gKept9W8Z : &gKeptZqva;
    s.bus = s.Tqva() ? TqBus() : ZqBus(Sx, 0);
    s.linkCheck = s.Tqva();
    GfxScreenInit();
    for (;;) {
        if (s.linkCheck) {
            ChipLinkCheck(kDsBoardType);
            s.linkCheck = false;
        }
        if (s.redraw) {
            Cls();
            Legend(s);
            CounterLabels(s);
            s.redraw = false;
            s.pma.refresh = true;
        }
        ChipStatusColumn(s.refresh, s.vRange, s.autoEye, s.sel);
        // A chip that stopped answering would put a message in front of every key; the
        // table stops refreshing instead, as key U would, and U starts it again.
        if (s.refresh && !ChipTable(s)) s.refresh = 0;
        if (s.NineW() && !s.pinsStopped && !SfpPins(s)) s.pinsStopped = true;
        if (s.pma.refresh) SettingsRow(s);
        CounterPanel(s, 0);
        Locate(kPromptRow, 1);
        if (Key(s, ChipTurnKey())) return;
        if (s.quick) {
            ChipQuickEye(s.Sx, s.kept->eye, s.kept->array, kEyeX, kEyeY);
            s.quick = false;
        }
        if (s.clearPrompt) {
            Locate(kPromptRow, 1);
            Print(std::string(38, ' '));
            s.clearPrompt = false;
        }
    }
}

} // namespace

void Tqva_DF410_EditReg8Z() {
    TqvaOneModule();
    Run(Member::Tqva8Z, gCurMod << 8);
}

void Tqva_DF410_EditReg9W8Z() {
    TqvaOneModule();
    Run(Member::Tqva9W8Z, gCurMod << 8);
}

void Zqva_DF410_EditReg(int& Sx) {
    Run(Member::Zqva, Sx);
}

} // namespace k7q
