#include "production/loopscreens.h"

#include "baseboard/tbentry.h"
#include "hwaccess/dpr.h"
#include "hwaccess/failrule.h"
#include "hwaccess/ifpic.h"
#include "hwaccess/linktest.h"
#include "hwaccess/modreg.h"
#include "module/reconfig.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "production/loopsetup.h"
#include "state/globals.h"
#include "ui/numentry.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace k7q {

const std::array<LpChannel, kLpRows> kLpChannels = {{{"PGM1", 20},
                                                     {"PGM2", 18},
                                                     {"PGM3", 17},
                                                     {"PGM4", 19},
                                                     {"MIX1", 1},
                                                     {"MIX2", 2},
                                                     {"MIX3", 3},
                                                     {"MIX4", 4},
                                                     {"Vlk1", 8},
                                                     {"Vlk2", 9},
                                                     {"Vlk3", 10},
                                                     {"Vlk4", 11},
                                                     {"Vlk5", 12},
                                                     {"Vlk6", 13},
                                                     {"Vlk7", 14}}};

namespace {
constexpr int kCrcCap = 999, kPvidCap = 99;
constexpr int kGreen = 10, kRed = 12, kGrey = 7, kDarkGrey = 8, kYellow = 14, kWhite = 15;
constexpr const char* kVLine = "\xB3";
constexpr int kPmaShown = 8; // PO1 PO2 PR1 PR2 VOD DCG ACG VGA

bool Active(int slot) {
    return slot >= 0 && slot <= 7 && (gModAct >> slot & 1);
}
int SlotSx(int Sx, int slot) {
    return (Sx & 0xF2) | slot << 8;
}
} // namespace

LpMask LpBaseMask() {
    // Vlk rows without a loop, by module pair 1-2, 3-4, 5-6, 7-8.
    static const std::vector<int> kUntested[4] = {{12, 13}, {12, 14}, {8, 10, 12, 13}, {}};
    LpMask m{};
    for (int n = 0; n < 8; ++n)
        for (int i = kRowMix1; i < kLpRows; ++i) {
            const auto& skip = kUntested[n / 2];
            m[n][i] =
                std::find(skip.begin(), skip.end(), kLpChannels[i].lch) == skip.end() || i < kRowVlk1 ? 1 : 0;
        }
    return m;
}

void LpTotals::Clear(int slot) {
    crc[slot].fill(0);
    pvid[slot].fill(0);
}

void LpTotals::Add(int slot, int lch, uint32_t reading) {
    crc[slot][lch] = std::min(kCrcCap, crc[slot][lch] + static_cast<int>(reading & 0x7F));
    if (reading & 0x80) pvid[slot][lch] = std::min(kPvidCap, pvid[slot][lch] + 1);
}

void LpShowSelMod(const LpScreen& s) {
    Locate(21, 6);
    Color(kYellow, 0);
    Print(std::to_string(s.selMod + 1));
    Color(kGrey, 0);
}

void LpTitleBar(const std::string& title, int passOk) {
    Locate(1, 1);
    Color(0, passOk == 1 ? kGreen : kRed);
    Print(" " + title + " ");
    Color(kGrey, 0);
}

void LpPassTitle(LpScreen& s, const std::string& title) {
    LpTitleBar(title, s.passOk);
    s.titleGreen = s.passOk == 1;
}

void LpPassFails(LpScreen& s, const std::string& title) {
    s.passOk = 0;
    if (!s.titleGreen) return;
    const int row = CsrLin(), col = Pos();
    LpTitleBar(title, 0);
    s.titleGreen = false;
    Locate(row, col);
}

bool LpReadChecker(int sx, int chkBase, int lch, int std, LpTotals& totals, int slot, uint32_t& reading) {
    Qz27x_Wr32(sx, chkBase + 4 * lch, static_cast<uint32_t>(std));
    Qz27x_Rd32(sx, chkBase + 4 * lch, reading);
    // What stands in the buffer after a failed read is no reading: it counts nothing.
    if (!gDprStatus.GotData()) return false;
    totals.Add(slot, lch, reading);
    return true;
}

bool LpDrawCell(int row, int c, int pvidCol, int crcCol, bool read, uint32_t reading, int pvid, int crc) {
    if (!read) {
        LpDrawUntested(row, c, pvidCol, crcCol, kRed);
        return false;
    }
    const bool video = reading & 0x100;
    bool ok = video;
    Locate(row, c);
    Color(video ? kGreen : kRed, 0);
    Print(video ? "1" : "0");
    auto total = [&](int col, int value, int width) {
        Locate(row, col);
        if (!video) {
            Color(kGrey, 0);
        } else {
            Color(value == 0 ? kGreen : kRed, 0);
            ok = ok && value == 0;
        }
        Print(DecZ(value, width));
    };
    total(pvidCol, pvid, 2);
    total(crcCol, crc, 3);
    Color(kGrey, 0);
    return ok;
}

void LpDrawUntested(int row, int c, int pvidCol, int crcCol, int fg) {
    Color(fg, 0);
    Locate(row, c);
    Print("-");
    Locate(row, pvidCol);
    Print("--");
    Locate(row, crcCol);
    Print("---");
    Color(kGrey, 0);
}

void LpDrawLabel(int row, int col, int i, const std::string& gap, bool selected) {
    Locate(row, col);
    Color(selected ? kYellow : kWhite, 0);
    Print(DecZ(kLpChannels[i].lch, 2) + gap + kLpChannels[i].name);
    Color(kGrey, 0);
}

void LpDrawLabels(int col, const std::string& gap, int selCh, bool rule) {
    for (int i = 0; i < kLpRows; ++i) {
        LpDrawLabel(5 + i, col, i, gap, i == selCh);
        if (!rule) continue;
        Locate(5 + i, 8);
        Color(kWhite, 0);
        Print(kVLine);
    }
    Color(kGrey, 0);
}

void LpDrawPma(int Sx, LpScreen& s, int col0) {
    const bool live = Active(s.selMod);
    for (int p = 0; p < kPmaShown; ++p) {
        Locate(22, col0 + 4 * p);
        Color(p == s.selPar ? kGreen : kYellow, 0);
        if (!live) {
            // An inactive slot has nothing to show, and reading would reach another module.
            Print("   ");
            continue;
        }
        int value = 0;
        int sx = SlotSx(Sx, s.selMod);
        QZ27x_Rd_Emphasis(sx, kLpChannels[s.selCh].lch, p, value);
        if (gDprStatus.GotData()) {
            Print(DecSign(value, 2));
        } else {
            Color(kRed, 0);
            Print("-- ");
        }
    }
    Color(kGrey, 0);
    s.pmaRedraw = false;
}

bool LpPmaKey(int Sx, LpScreen& s, const std::string& key) {
    if (key == KeyDown) {
        s.selCh = std::min(s.selCh + 1, kLpRows - 1);
    } else if (key == KeyUp) {
        s.selCh = std::max(s.selCh - 1, 0);
    } else if (key == KeyRight) {
        s.selPar = std::min(s.selPar + 1, kPmaShown - 1);
    } else if (key == KeyLeft) {
        s.selPar = std::max(s.selPar - 1, 0);
    } else if (key == "+" || key == "-") {
        if (Active(s.selMod)) {
            int sx = SlotSx(Sx, s.selMod);
            int value = 0;
            const int lch = kLpChannels[s.selCh].lch;
            QZ27x_Rd_Emphasis(sx, lch, s.selPar, value);
            // A step from a value that was never read would write a setting nobody chose.
            if (gDprStatus.GotData()) QZ27x_Wr_Emphasis(sx, lch, s.selPar, value + (key == "+" ? 1 : -1));
        }
    } else {
        return false;
    }
    s.pmaRedraw = true;
    return true;
}

void LpBlank24(int n) {
    Locate(24, 1);
    Print(std::string(static_cast<size_t>(n), ' '));
}

bool LpDecEntry(const std::string& text, int& value, int lo, int hi) {
    const double d = std::round(std::strtod(text.c_str(), nullptr));
    if (std::isnan(d) || !TypedFits(text, d, lo, hi)) {
        if (std::isnan(d)) NumberRefused(text);
        return false;
    }
    value = static_cast<int>(d);
    return true;
}

bool LpHexEntry(const std::string& text, uint32_t& value, uint32_t max) {
    return HexVal(text, value, max);
}

void LpRegWrite(int Sx, const std::string& modPrompt, const std::string& addrPrompt,
                const std::string& dataPrompt) {
    CursorOn(true);
    Locate(24, 1);
    // Only a module the technician named: "0" would otherwise select the first active module
    // behind his back. Any module of the unit, whatever the prompt says. Each entry is judged
    // as it is typed: a number refused ends the key there and writes nothing.
    int number = 0;
    uint32_t a = 0, d = 0;
    const std::string mod = LineInput(modPrompt);
    if (!mod.empty() && LpDecEntry(mod, number, 1, 8)) {
        Locate(24, 21);
        const std::string addr = LineInput(addrPrompt);
        if (!addr.empty() && LpHexEntry(addr, a, kHex32)) {
            Locate(24, 45);
            const std::string data = LineInput(dataPrompt);
            if (!data.empty() && LpHexEntry(data, d, kHex32)) {
                int slot = number - 1;
                if (VSelMod(slot) == 0 && slot == number - 1) {
                    int sx = SlotSx(Sx, slot);
                    Qz27x_Wr32(sx, static_cast<int>(a), d);
                }
            }
        }
    }
    LpBlank24(70);
    CursorOn(false);
}

// A loop test keeps the unit under test while it shows: a suspension waits until it is left.
std::string LpPollKey() {
    return UCaseKey(PollKey(10, PollSuspend::WhenLeft));
}

// ---- LpTst_SerLnk ---------------------------------------------------------------------------

namespace {
void DrawSerLnkFixed() {
    Cls();
    Locate(1, 1);
    Color(kWhite, 0);
    Print(std::string(42, ' ').append("Tqva Serial Link MDCBA:"));
    Locate(3, 1);
    Print(" Lch Fct ");
    Locate(21, 1);
    Print(" Mod=        PO1 PO2 PR1 PR2 VOD DCG ACG VGA   <+> <Up><F1-F8> < ><Z>");
    Locate(22, 1);
    Print(" PMA_ADJ:                                      <-> <Dn><Lf-Rg> <W><Q>");
    Color(kGrey, 0);
}

// Rows 3 to 19 hold the four module columns, from column 14 on.
void BlankColumns(int row) {
    Locate(row, 14);
    Color(kGrey, 0);
    Print(std::string(64, ' '));
}
} // namespace

void LpTst_SerLnk(int Sx, std::string& title, int& chkBase, int& std, int& rxRate, int& txSel, int& presetA,
                  int& presetB, int& presetC) {
    LpScreen s;
    bool redraw = true;
    int page = 0;
    int seed = 1;
    CursorOn(false);
    for (;;) {
        if (redraw) {
            DrawSerLnkFixed();
            s.Redrawn();
            redraw = false;
        }
        LpPassTitle(s, title);
        ++s.passCnt;
        if (s.clear) {
            for (int n = 0; n <= gMaxMod; ++n)
                if (Active(n)) s.totals.Clear(n);
            s.clear = false;
        }
        s.passOk = 1;
        for (int k = 0; k < 4; ++k) {
            const int slot = k + page;
            if (!Active(slot)) continue;
            const int c = 14 + 16 * k;
            const int sx = SlotSx(Sx, slot);
            // The row labels go with the page's first column: without its module, none.
            if (k == 0) LpDrawLabels(2, "  ", s.selCh, false);
            Locate(3, c);
            Color(kWhite, 0);
            Print("Pv PvEr CrcEr");
            for (int i = 0; i < kLpRows; ++i) {
                const int lch = kLpChannels[i].lch;
                uint32_t reading = 0;
                const bool read = LpReadChecker(sx, chkBase, lch, std, s.totals, slot, reading);
                // The first two columns of a page have no Vlk5/Vlk6 loops.
                const bool tested = !(k < 2 && (i == 12 || i == 13));
                if (!tested) {
                    LpDrawUntested(5 + i, c, c + 3, c + 8, kGrey);
                } else if (!LpDrawCell(5 + i, c, c + 3, c + 8, read, reading, s.totals.pvid[slot][lch],
                                       s.totals.crc[slot][lch])) {
                    LpPassFails(s, title);
                }
            }
        }
        LinkCheck chk;
        int sx = Sx;
        Zqva_LinkChkRnd(sx, seed, chk);
        for (int i = 0; i <= 4; ++i) {
            const int bit = 1 << i;
            Locate(1, 71 - i);
            if (chk.passed[0] & bit) {
                Color(kGreen, 0);
                Print(" 1");
            } else if ((chk.asked[0] & bit) && !(chk.read[0] & bit)) {
                // Its module did not answer: no result, and the pass fails with the module.
                Color(kRed, 0);
                Print(" -");
                LpPassFails(s, title);
            } else if (!(chk.tested[0] & bit)) {
                // Not tested: its module is not in the test, or its other end failed or is
                // not in the test and sent nothing. Not this link's fault; but a link left
                // untested for a failure is no passed link either.
                Color(kGrey, 0);
                Print(" -");
                if (chk.lost[0] & bit) LpPassFails(s, title);
            } else {
                Color(kRed, 0);
                Print(" 0");
                LpPassFails(s, title);
            }
        }
        // A module of the other base board that did not answer fails the pass too, though
        // its links are not shown.
        if ((chk.asked[1] & ~chk.read[1]) || chk.lost[1]) LpPassFails(s, title);
        Color(kGrey, 0);
        seed = (seed + 97) & 0xFFFFFF;
        Zqva_LinkSendRnd(sx, seed);
        LpShowSelMod(s);
        if (s.pmaRedraw) LpDrawPma(Sx, s, 14);

        const std::string key = LpPollKey();
        if (key == " ") {
            s.clear = true;
        } else if (key == KeyF9) {
            page = page == 0 ? 4 : 0;
            // The other page's columns go: a slot of this page that the unit does not run
            // would otherwise show them under its own place, as if they were its results.
            for (int row = 3; row < 5 + kLpRows; ++row) BlankColumns(row);
        } else if (key.size() == 2 && key[0] == '\xFF' && key >= KeyF1 && key <= KeyF8) {
            s.selMod = key[1] - KeyF1[1];
            s.pmaRedraw = true;
        } else if (LpPmaKey(Sx, s, key)) {
        } else if (key == "W") {
            LpRegWrite(Sx, " Module(1-4)", " Add (hexa)", " Data hexa");
        } else if (key == "Z") {
            redraw = true;
            GxRstPulse(Sx, 255);
        } else if (key == "I") {
            redraw = true;
            IniGxPreset(Sx, rxRate, txSel, presetA, presetB, presetC, 255);
        } else if (key == "Q" || key == KeyEsc) {
            break;
        }
        if (s.passCnt == 20) s.clear = true;
    }
    CursorOn(true);
}

// ---- LpTst_Std ------------------------------------------------------------------------------

namespace {
void DrawStdFixed() {
    Cls();
    Locate(1, 23);
    Color(kWhite, 0);
    Print("      Pvid PvidError CrcError");
    Locate(3, 1);
    Print("Lch Fct");
    Locate(21, 1);
    Print("Mod=        PO1 PO2 PR1 PR2 VOD DCG ACG VGA   <+> <Up><F1-F8> < > <Z><I> <A><F>");
    Locate(22, 1);
    Print("PMA_ADJ:                                      <-> <Dn><Lf-Rg> <W> <Q><X> <B..E>");
    Color(kGrey, 0);
}

// The PGM rows of every module: tested on the module numbers in mask34 for PGM3/PGM4.
void SetPgmRows(LpMask& m, bool pgm12, int mask34) {
    for (int n = 0; n < 8; ++n) {
        m[n][kRowPgm1] = m[n][kRowPgm2] = pgm12 ? 1 : 0;
        m[n][kRowPgm3] = m[n][kRowPgm4] = mask34 >> n & 1;
    }
}
} // namespace

bool LpThroughBoard(int row) {
    return row == kRowPgm3 || row == kRowPgm4;
}

bool LpChannelCarried(int slot, int row, int unconfigured, int from) {
    if (!LpThroughBoard(row)) return true;
    if (unconfigured >> slot & 1) return false;
    // A sending module the unit does not have (not fitted, or its PIC silent from power-up)
    // sends nothing.
    return from < 0 || (Active(from) && !(unconfigured >> from & 1) && SlotAnswered(from));
}

void LpTst_Std(int Sx, std::string& title, int& chkBase, int& std, int& rxRate, int& txSel, int& presetA,
               int& presetB, int& presetC, int& rxTxMode) {
    LpScreen s;
    bool redraw = true;
    LpMask mask = LpBaseMask();
    int maskEn = 1;
    // The slots whose board took no channel configuration at the last one.
    int unconfigured = 0;
    CursorOn(false);
    for (;;) {
        if (redraw) {
            DrawStdFixed();
            s.Redrawn();
            redraw = false;
        }
        LpPassTitle(s, title);
        ++s.passCnt;
        if (s.clear) {
            for (int n = 0; n <= gMaxMod; ++n) {
                int m = n;
                if (VSelMod(m) == 0) s.totals.Clear(n);
            }
            s.clear = false;
        }
        s.passOk = 1;
        for (int slot = 0; slot <= gMaxMod; ++slot) {
            int m = slot;
            if (VSelMod(m) != 0) continue;
            const int c = 9 + 9 * slot;
            const int sx = SlotSx(Sx, slot);
            // The row labels go with module 1's column: without it, none.
            if (slot == 0) LpDrawLabels(1, " ", s.selCh, true);
            Locate(3, c);
            Color(slot == s.selMod ? kYellow : kWhite, 0);
            Print("  Mod-" + std::to_string(slot + 1));
            for (int i = 0; i < kLpRows; ++i) {
                const int lch = kLpChannels[i].lch;
                uint32_t reading = 0;
                const bool read = LpReadChecker(sx, chkBase, lch, std, s.totals, slot, reading);
                if (maskEn == 0 || mask[slot][i] == 1) {
                    // PGM3/PGM4 of a module come from its pair's (1-2, 3-4, ...) through both
                    // boards. A cell left untested for a board, or for its pair that stopped
                    // answering, is not failed, nor passed.
                    if (!LpChannelCarried(slot, i, unconfigured, slot ^ 1)) {
                        LpDrawUntested(5 + i, c, c + 2, c + 5, kGrey);
                        LpPassFails(s, title);
                    } else if (!LpDrawCell(5 + i, c, c + 2, c + 5, read, reading, s.totals.pvid[slot][lch],
                                           s.totals.crc[slot][lch])) {
                        LpPassFails(s, title);
                    }
                } else {
                    LpDrawUntested(5 + i, c, c + 2, c + 5, kDarkGrey);
                }
                Locate(5 + i, c + 8);
                Color(kWhite, 0);
                Print(kVLine);
            }
        }
        Color(kGrey, 0);
        LpShowSelMod(s);
        if (s.pmaRedraw) LpDrawPma(Sx, s, 13);

        const std::string key = LpPollKey();
        int sx = Sx;
        if (key == " ") {
            s.clear = true;
        } else if (key == "F" || key == "B" || key == "E") {
            maskEn = 1;
            SetPgmRows(mask, key != "F", key == "E" ? 0xFF : 0);
            s.passCnt = 0;
            // Nothing of the new choice has been tested yet: its title starts red.
            s.passOk = 0;
            // E tests the channels through the boards as they stand: those a detection found
            // not running carry nothing, and are named.
            if (key == "E") unconfigured |= Zqva_BoardsNotRunning(sx, 255);
        } else if (key == "C" || key == "D") {
            // C tests PGM3/PGM4 on the even module numbers, D on the odd ones; those
            // modules record, the others play.
            const int rec = key == "C" ? 0xAA : 0x55;
            maskEn = 1;
            SetPgmRows(mask, true, rec);
            s.passCnt = 0;
            s.passOk = 0;
            unconfigured = Zqva_ChConfMods(sx, 4, 0, 0, 255, rxTxMode, rec);
            // Every board carries a tested channel: a recording module's, or its pair's.
            Zqva_BoardsNotRunning(sx, unconfigured);
        } else if (key == "A") {
            maskEn = 0;
            s.passCnt = 0;
            s.passOk = 0;
            unconfigured |= Zqva_BoardsNotRunning(sx, 255);
        } else if (key.size() == 2 && key[0] == '\xFF' && key >= KeyF1 && key <= KeyF8) {
            const int slot = key[1] - KeyF1[1];
            if (Active(slot)) {
                s.selMod = slot;
                s.pmaRedraw = true;
            }
        } else if (LpPmaKey(Sx, s, key)) {
        } else if (key == "W") {
            LpRegWrite(Sx, " Module(1-4)", " Add (hexa)", " Data hexa");
        } else if (key == "S") {
            CursorOn(true);
            Locate(24, 1);
            const std::string mode = LineInput(" Rx/Tx mode 0=A 1=SD 2=1G5 3=3G 4=6G 5=10G 6=12G");
            if (!mode.empty() && LpDecEntry(mode, rxTxMode, 0, 6)) {
                LpBlank24(70);
                Locate(24, 1);
                const int rec = InputHex(" ModRecPat 0=Ply 1=Rec", kLpModPatMax);
                unconfigured = Zqva_ChConfMods(sx, 4, 0, 0, 255, rxTxMode, rec);
                // Named whether or not a tested channel runs through it now.
                Zqva_BoardsNotRunning(sx, unconfigured);
            }
            LpBlank24(70);
            CursorOn(false);
        } else if (key == "Z") {
            redraw = true;
            GxRstPulse(Sx, 255);
        } else if (key == "I") {
            redraw = true;
            rxRate = 3;
            txSel = 0;
            IniGxPreset(Sx, 3, 0, 67, 67, 67, 255);
        } else if (key == "X") {
            CursorOn(true);
            Locate(24, 1);
            const std::string entry = LineInput("Select PMA preset");
            if (int p = 0; !entry.empty() && LpDecEntry(entry, p, INT_MIN, INT_MAX)) {
                redraw = true;
                IniGxPreset(Sx, rxRate, txSel, p, p, p, 255);
            }
            LpBlank24(70);
            CursorOn(false);
        } else if (key == "Q" || key == KeyEsc) {
            break;
        }
        if (s.passCnt == 20) s.clear = true;
    }
    CursorOn(true);
}

} // namespace k7q
