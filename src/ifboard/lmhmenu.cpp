// The LMH board (T9B_6J8Z): its menu, the eye and setting screen, the register editor.
#include "ifboard/chipframe.h"
#include "ifboard/chipmenus.h"
#include "ifboard/lmh.h"

#include "hwaccess/failrule.h"
#include "hwaccess/ifdebug.h"
#include "hwaccess/ifpic.h"
#include "hwaccess/ifuart.h"
#include "module/eyeplot.h"
#include "module/pmaadj.h"
#include "module/reconfig.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "state/globals.h"
#include "transceiver/xcvrfield.h"
#include "ui/gfxscreen.h"
#include "ui/msgline.h"
#include "ui/numentry.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <algorithm>
#include <cctype>

namespace k7q {

namespace {

constexpr int kLmhBoardType = 3;
constexpr int kPromptRow = 24;
constexpr int kEyeX = 310, kEyeY = 265;

// Screen state the eye screen keeps for the whole run.
ChipEyeParams gLmhEyeParams;
ChipEye gLmhEye;

// Stray bytes are worth one word per board and action (with its beep): a board that keeps
// sending them would otherwise stop every turn of the screen on a message.
void FifoCheck(const char* text) {
    const int n = Tqva_ComLoc();
    if (n == 0) return;
    WarnMsg(FailDev::Board, LinkBoard(TqLink()), LinkMsgText(TqLink(), std::string(text) + DecStrSp(n)));
    LinkDrain(TqLink());
}

std::string Prompt(const std::string& text) {
    Locate(kPromptRow, 1);
    return LineInput(text, false);
}

struct EyeScreen {
    int rateMode = 2;
    int vRange = 2;
    int refresh = 1;
    int autoEye = 0;
    int sel = 0;
    int vod = 0, emph = 0;
    ChipPma pma;
    bool redraw = true;
    bool linkCheck = true;
    bool clearPrompt = false;
    bool quick = false;
    int Sx = 0;
};

void Legend() {
    static const char* const kRows[] = {
        "           1:IN1  2:OU1  3:IN2  4:OU2    <E> LmhEye   <K> QEye     <O> AEye",
        " HEO/VEO                                 <I> AdpMode  <P> Emph     <U> Upd",
        " AVR/CTLE                                <C> CtlE     <A> VOD      <V> VEOM",
        " Rate/Cli                                <G> 10G      <L> 3G       <H> 12G",
        "                                         <Z> CdrRes   < > ClrEr    <Y> AutoE",
        "                                         <X> EParam   <R> ReIni    <N> DsCh",
        " PMA:                                    <7> IniMCO   <8> Reg0x27  <9> TBD",
    };
    Color(15, 0);
    for (int i = 0; i < 7; ++i) {
        Locate(i + 1, 1);
        Print(kRows[i]);
    }
    Color(7, 0);
}

// One device's cells of the table; false at the first access that got no reply.
bool DeviceCells(int d, std::string cell[3]) {
    int heo = 0, veo = 0, v = 0;
    if (!Tqva_LMH_Page(d, 4) || !Tqva_LMH_SPI_Rd(d, 0x27, heo) || !Tqva_LMH_SPI_Rd(d, 0x28, veo))
        return false;
    cell[0] = HexZ(static_cast<uint32_t>(heo), 2) + " " + HexZ(static_cast<uint32_t>(veo), 2);
    if (!Tqva_LMH_Page(d, 4) || !Tqva_LMH_SPI_Rd(d, 0x2C, v)) return false;
    const bool automatic = (v & 0x40) != 0;
    if (!Tqva_LMH_SPI_Rd(d, automatic ? 0x29 : 0x11, v)) return false;
    cell[1] = (automatic ? "A" + Hex(static_cast<uint32_t>(v >> 5 & 3))
                         : "M" + Hex(static_cast<uint32_t>(v >> 6 & 3))) +
              "   ";
    if (!Tqva_LMH_Page(d, 4) || !Tqva_LMH_SPI_WrMsk(d, 0x0C, 0x00, 0xF0) || !Tqva_LMH_SPI_Rd(d, 0x02, v))
        return false;
    const char lock = (v & 0x18) == 0x18 ? 'L' : 'U';
    if (!Tqva_LMH_SPI_WrMsk(d, 0x0C, 0x30, 0xF0) || !Tqva_LMH_SPI_Rd(d, 0x02, v)) return false;
    const int rate = v >> 3 & 7;
    if (!Tqva_LMH_Page(d, 5) || !Tqva_LMH_SPI_Rd(d, 0x25, v)) return false;
    cell[2] = std::string(1, lock) + Hex(static_cast<uint32_t>(rate)) + " " +
              HexZ(static_cast<uint32_t>(v & 0x3F), 2);
    return true;
}

// False when the PIC stopped answering: the device it stopped on and those after it, which
// are not asked, show their cells as not read rather than the figures of an earlier turn.
bool DeviceTable() {
    Color(14, 0);
    bool ok = true;
    for (int d = 1; d <= 4; ++d) {
        std::string cell[3];
        ok = ok && DeviceCells(d, cell);
        if (!ok) {
            cell[0] = "-- --";
            cell[1] = "--  ";
            cell[2] = "-- --";
        }
        for (int row = 2; row <= 4; ++row) {
            Locate(row, 5 + 7 * d);
            Print(cell[row - 2]);
        }
    }
    Color(7, 0);
    return ok;
}

// The settings row shows the base board's channel 20, as the screen always has; the value
// keys act on the module channel of the eye keys.
void SettingsRow(const EyeScreen& s) {
    for (int i = 0; i < kChipPmaCount; ++i) {
        int32_t v = 0;
        const bool read = Rd_Emphasis(20, i, v);
        Color(i == s.pma.sel ? 10 : 14, 0);
        Locate(7, 7 + 4 * i);
        Print(ChipSetting(read, v, 2));
    }
    Color(7, 0);
}

template <class F> void ForSelection(const EyeScreen& s, F f) {
    for (int d = 1; d <= 4; ++d)
        if (ChipSelHas(s.sel, d - 1)) f(d);
}

void WriteVod(const EyeScreen& s) {
    ForSelection(s, [&](int d) {
        Tqva_LMH_Page(d, 5);
        Tqva_LMH_SPI_WrMsk(d, 0x30, s.vod | 0x20, 0x27);
    });
}

void WriteEmph(const EyeScreen& s) {
    ForSelection(s, [&](int d) {
        Tqva_LMH_Page(d, 5);
        Tqva_LMH_SPI_WrMsk(d, 0x31, s.emph | 0x40, 0x47);
    });
}

void SdiRate(const EyeScreen& s) {
    ForSelection(s, [](int d) {
        if (d & 1) {
            Tqva_LMH_CfgSdi(d);
        } else {
            Tqva_LMH_RateCom(d);
            Tqva_LMH_RateSdi(d);
        }
    });
}

// Captures and draws the selected devices' eyes until a key (or once for a small "e"). A
// capture that failed ends the loop: nothing of it is drawn, and the rest are not asked.
void CaptureLoop(EyeScreen& s, bool once) {
    for (;;) {
        const bool ok = ChipEomCapture(
            s.sel, s.rateMode, gLmhEye,
            [&](int ch, ChipEye& m) { return Tqva_LMH_Eom(ch + 1, s.vRange, 0x80, m); },
            [](int) { FifoCheck("Receive FIFO not empty in EOM "); });
        if (once || !ok) return;
        if (!Inkey().empty()) return;
    }
}

// True when the screen is to be left.
bool EyeKey(EyeScreen& s, const std::string& raw) {
    const std::string key = UCaseKey(raw);
    ChipEyeParams& e = gLmhEyeParams;
    int& Sx = s.Sx;
    if (key == "7") {
        static constexpr int kIniMco[kChipPmaCount] = {0, 0, 0, 0, 27, 24, 28, 4};
        for (int i = 0; i < kChipPmaCount; ++i) QZ27x_Wr_Emphasis(Sx, e.lch, i, kIniMco[i]);
        s.vod = 5;
        s.emph = 2;
        WriteVod(s);
        WriteEmph(s);
        s.quick = s.quick || s.autoEye;
        s.pma.refresh = true;
    } else if (key == "8") {
        int v = 0;
        if (ChipTypedHex(Prompt(" EQ bypass 0=dflt C=bypass (hexa)"), v, kHex8)) {
            ForSelection(s, [&](int d) {
                Tqva_LMH_Page(d, 5);
                Tqva_LMH_SPI_WrMsk(d, 0x27, v, 0x0C);
            });
        }
        s.clearPrompt = true;
        s.pma.refresh = true;
    } else if (ChipPmaSelectKey(key, ChipLayout::Eye, s.pma)) {
    } else if (ChipPmaValueKey(Sx, e.lch, key, ChipLayout::Eye, s.pma)) {
        s.quick = s.quick || s.autoEye;
    } else if (key == KeyEnter) {
        // The setting's own range: a value past it would be cut to the bits of its field.
        int v = 0, lo = 0, hi = 0;
        PmaRange(s.pma.sel, lo, hi);
        if (ChipTypedNumber(Prompt(" PMA new value"), v, lo, hi)) QZ27x_Wr_Emphasis(Sx, e.lch, s.pma.sel, v);
        s.quick = s.quick || s.autoEye;
        s.clearPrompt = true;
        s.pma.refresh = true;
    } else if (key == "O") {
        ChipModuleEye(Sx, e, gLmhEye, kEyeX, kEyeY);
    } else if (key == "K") {
        s.quick = true;
    } else if (key == "Y") {
        s.autoEye ^= 1;
    } else if (key == "X") {
        ChipAskEyeParams(kPromptRow, e);
    } else if (key == "N") {
        ChipSelStep(s.sel);
    } else if (key == " ") {
        ChipCounterPanel(ChipLayout::Eye, 1);
    } else if (key == "U") {
        ChipToggleUpdate(s.refresh);
    } else if (ChipIsLeaveKey(key)) {
        ChipLeave();
        return true;
    } else if (key == "V") {
        // One of the ranges the prompt names (no number is 0); another is refused and the range
        // kept.
        DecVal(Prompt(" Vertical EOM range(0,1,2,3,4=Auto)"), s.vRange, 0, 4);
        s.clearPrompt = true;
    } else if (key == "A") {
        if (ChipTypedNumber(Prompt(" VOD (0-7)"), s.vod, 0, 7)) WriteVod(s);
        s.clearPrompt = true;
        s.quick = s.quick || s.autoEye;
    } else if (key == "P") {
        if (ChipTypedNumber(Prompt(" DeEmph (0-7)"), s.emph, 0, 7)) WriteEmph(s);
        s.clearPrompt = true;
        s.quick = s.quick || s.autoEye;
    } else if (key == "I") {
        // Taken, and no register carries it; a number past the modes is still refused.
        int v = 0;
        ChipTypedNumber(Prompt(" Adapt Manual Mode (0-3)"), v, 0, 3);
        s.clearPrompt = true;
    } else if (key == "C") {
        int v = 0;
        ChipTypedHex(Prompt(" Manual Ctle value (hexa)"), v, kHex8);
        s.clearPrompt = true;
    } else if (key == "G") {
        s.rateMode = 2;
        for (int d = 1; d <= 4; ++d) {
            Tqva_LMH_RegReset(d);
            Tqva_LMH_CdrReset(d);
            if (d & 1) {
                Tqva_LMH_Cfg10G(d);
            } else {
                Tqva_LMH_RateCom(d);
                Tqva_LMH_Rate10G(d);
            }
        }
    } else if (key == "L") {
        s.rateMode = 1;
        SdiRate(s);
    } else if (key == "H") {
        s.rateMode = 3;
        SdiRate(s);
    } else if (key == "Z") {
        ForSelection(s, [](int d) { Tqva_LMH_CdrReset(d); });
    } else if (key == "R") {
        ForSelection(s, [](int d) {
            Tqva_LMH_RegReset(d);
            Tqva_LMH_CdrReset(d);
        });
        s.linkCheck = true;
        s.redraw = true;
    } else if (key == "E") {
        CaptureLoop(s, raw == "e");
    }
    return false;
}

// The editor's page keys write the whole page register.
bool PageKey(const std::string& key, int unit) {
    const std::pair<const std::string*, int> kPages[] = {{&KeyF5, 0}, {&KeyF6, 4}, {&KeyF7, 5}};
    for (const auto& [k, page] : kPages) {
        if (key == *k) {
            Tqva_LMH_SPI_Wr(unit, 0xFF, page);
            return true;
        }
    }
    return false;
}

void EditRegDraw() {
    Cls();
    PrintLn("Edit LMH Register");
    Locate(3, 1);
    Print("<F1-F4>  Select Unit Add.......: ");
    Locate(4, 1);
    Print("<1>-<F>  Select Adjust Step....: ");
    static const char* const kLegend[] = {"<L> Load Register Set      <F5> Shared Reg",
                                          "<S> Save Register Set      <F6> Ctle/CDR Reg",
                                          "<V> View Register Set      <F7> EQ/CD Reg", "<N> Select New Reg"};
    for (int i = 0; i < 4; ++i) {
        Locate(6 + i, 1);
        Print(kLegend[i]);
    }
    ChipRegLegend(23, false);
}

const char* LmhChipName(int unit) {
    return unit & 1 ? "(LMH1219)" : "(LMH1218)";
}

} // namespace

void Tqva_LMH_Menu() {
    std::string identity;
    TqvaLinkSetup320k(false, identity);
    int unit = 1;
    for (;;) {
        Cls();
        TqvaMenuTitle("T9B_6J8Z LMHxxx    320K");
        Locate(2, 1);
        Print("----------------");
        Locate(4, 1);
        Print(" " + identity);
        static const char* const kRows[] = {" < > Reinit serial Com", " <I> Init Port",
                                            " <S> PIC port status", " <E> Edit Register", " <D> Dump Reg"};
        for (int i = 0; i < 5; ++i) {
            Locate(6 + i, 1);
            Print(kRows[i]);
        }
        std::string key;
        WaitKey(key);
        key = UCaseKey(key);
        Tqva_ComReset();
        if (TqvaMenuModuleKey(key)) {
            if (!TqvaBoardRuns()) return;
            continue;
        }
        if (key == " ") {
            TqvaLinkSetup320k(true, identity);
        } else if (key == "I") {
            Tqva_DbgWrDirPA(0xEF);
            Tqva_DbgWrPA(0);
            Tqva_DbgWrDirPB(0x02);
            Tqva_DbgWrPB(0);
            Tqva_DbgWrDirPC(0xF0);
            Tqva_DbgWrPC(0x04);
        } else if (key == "E") {
            Tqva_LMH_EyeMenu();
        } else if (key == "D") {
            Tqva_LMH_EditReg(unit);
        } else if (key == "S") {
            TqvaPortStatus();
        } else if (key == "Q" || key == KeyEsc) {
            return;
        }
    }
}

void Tqva_LMH_EyeMenu() {
    EyeScreen s;
    TqvaOneModule();
    s.Sx = gCurMod << 8;
    GfxScreenInit();
    for (;;) {
        if (s.linkCheck) {
            ChipLinkCheck(kLmhBoardType);
            s.linkCheck = false;
        }
        FifoCheck("Receive FIFO not empty in main Loop ");
        if (s.redraw) {
            Cls();
            Legend();
            ChipCounterLabel(ChipLayout::Eye);
            s.redraw = false;
            s.pma.refresh = true;
        }
        ChipStatusColumn(s.refresh, s.vRange, s.autoEye, s.sel);
        // A board that stopped answering would put a time-out message in front of every
        // key; the table stops refreshing instead, as key U would.
        if (s.refresh && !DeviceTable()) s.refresh = 0;
        if (s.pma.refresh) {
            SettingsRow(s);
            s.pma.refresh = false;
        }
        ChipCounterPanel(ChipLayout::Eye, 0);
        Locate(kPromptRow, 1);
        const std::string raw = PollKey(10);
        if (EyeKey(s, raw)) return;
        if (s.quick) {
            ChipQuickEye(s.Sx, gLmhEyeParams, gLmhEye, kEyeX, kEyeY);
            s.quick = false;
        }
        if (s.clearPrompt) {
            Locate(kPromptRow, 1);
            Print(std::string(38, ' '));
            s.clearPrompt = false;
        }
    }
}

void Tqva_LMH_EditReg(int& unit) {
    ChipRegEdit r;
    r.unit = unit = 1;
    r.count = 256;
    r.limit = 256;
    EditRegDraw();
    for (;;) {
        ChipUnitValue(3, r.unit, LmhChipName(r.unit));
        ChipStepValue(4, r.step);
        if (r.refresh) {
            r.valid = Tqva_LMH_SPI_Rd(r.unit, r.index, r.value);
            ChipByteRegLine(12, r);
        }
        const std::string key = ChipTurnKey();
        auto write = [&](int v) { Tqva_LMH_SPI_Wr(r.unit, r.index, v & 0xFF); };
        if (ChipStepKey(key, r)) {
        } else if (ChipUnitKey(key, r)) {
            unit = r.unit;
        } else if (PageKey(key, r.unit)) {
            r.refresh = true;
        } else if (key == " ") {
            EditRegDraw();
            r.refresh = true;
        } else if (ChipCursorKey(key, r)) {
        } else if (ChipValueKey(key, r, 14, "Input new value (hexa)", write)) {
        } else if (key == "N") {
            Locate(14, 1);
            // The cursor goes to the register typed, clamped to the list: a register past it is
            // said as the one taken.
            const std::string text = Trim(LineInput("Input new RegAdd value (hexa)", false));
            const double v = ValAmp("&H" + text);
            r.index = v > r.count - 1 ? r.count - 1 : static_cast<int>(v);
            if (v > r.count - 1) NumberClamped(text, HexZ(static_cast<uint32_t>(r.index), 2));
            Locate(14, 1);
            Print(std::string(78, ' '));
            r.refresh = true;
        } else if (ChipIsLeaveKey(key)) {
            return;
        }
        ChipClampCursor(r);
        SleepMs(10);
    }
}

} // namespace k7q
