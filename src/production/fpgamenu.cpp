/*
 * Two interactive menus for raw FPGA register access, video standards and test patterns, and a
 * live checker display that the plain menu opens. Each menu loops: draw, wait for a key, drop the
 * last read value, hand shared keys to RegisterTool and act on the rest itself. Sx carries the
 * selected module in bits 8 to 10 and goes by reference through both menus, so a module chosen
 * here stays chosen in the caller. The plain menu keeps its standard in a MenuState that lasts one
 * visit; the link menu works on the global gOutStd, which outlives it.
 */
#include "production/fpgamenu.h"

#include "baseboard/inigx.h"
#include "baseboard/tbentry.h"
#include "hwaccess/dpr.h"
#include "hwaccess/modreg.h"
#include "module/pmaadj.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "production/fpgaimage.h"
#include "production/loopscreens.h"
#include "production/loopsetup.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <array>

namespace k7q {

namespace {

constexpr int kTestPoint = 0x1004;

// Swaps the slot in a selection: 0xF2 keeps the low-byte flags and drops the old slot bits. With
// Sx 0x3A2 and n 5 the result is 0x5A2.
int SlotSx(int Sx, int n) {
    return (Sx & 0xF2) | n << 8;
}

// A "(hexa)" prompt whose answer fits max; blanks alone are no answer.
Typed AskHexEntry(const std::string& prompt, uint32_t& value, uint32_t max) {
    const std::string entry = LineInput(prompt);
    // Returns before HexVal runs, so on an empty answer value still holds what the caller put
    // there.
    if (Trim(entry).empty()) return Typed::Empty;
    return HexVal(entry, value, max) ? Typed::Taken : Typed::Refused;
}

// False on an empty or refused answer.
bool AskHex(const std::string& prompt, uint32_t& value, uint32_t max) {
    return AskHexEntry(prompt, value, max) == Typed::Taken;
}

// The output standard word: its 13 bits.
constexpr uint32_t kStdMax = 0x1FFF;

// What one visit to a menu remembers between redraws.
struct MenuState {
    // -1 stands for all channels (key A).
    int channel = 0;
    // The working standard in QZ27t_FpgaMenu, but only a copy of gOutStd for display in
    // QZ27t_ChkLnkMenu.
    int std = 0;
    std::string readText;
    std::string title; // the running image's sub-directory (ChkLnk only)
};

// The third entry must stay the Video Std one: DrawCommon prints the value at a fixed place on
// that row. W, R, L, M and T are served by RegisterTool, the rest by QZ27t_ChkLnkMenu.
const char* const kChkLnkLegend[] = {
    " <W> Write32 FPGA                <R> Read32 FPGA       ",
    " <L> Loop Write32 FPGA           <M> Loop Read32 FPGA  ",
    " <G> Video Std:                  <-> PMA Adj           ",
    " <I> Select Pattern              <K> Check Video Status v1",
    " <J> Init Pattern                <C> Check Video Status v2",
    " <P> Patho Pattern               <T> Test point",
    " <Z> Reset GX",
};

const char* const kFpgaLegend[] = {
    " <W> Write32 FPGA                <R> Read32 FPGA      ",
    " <L> Loop Write32 FPGA           <M> Loop Read32 FPGA ",
    " <G> Video Std:                                       ",
    " <I> Init all                    <V> Read Vid Chk     ",
    " <T> Test point                                       ",
};

// rows must not exceed the entries in legend, as nothing here checks it. The values are printed
// over the finished text at fixed positions, so moving a heading or legend line means moving its
// Locate too.
void DrawCommon(int Sx, const MenuState& m, const char* const* legend, int rows, bool titled) {
    Cls();
    Color(7, 0);
    PrintLn("QZ27T MT9b                                  Fpga Rd:");
    PrintLn("-----------");
    PrintLn();
    PrintLn(" Channel:          <0><1><2><3><A>");
    PrintLn(" Module:           <F1-F8>");
    PrintLn();
    for (int i = 0; i < rows; ++i) PrintLn(legend[i]);
    Color(14, 0);
    Locate(1, 60);
    Print(m.readText);
    Locate(4, 10);
    Print(DecStrSp(m.channel) + "  ");
    Locate(5, 11);
    // Slots count from 0 and are shown from 1, to match the F1-F8 keys.
    Print(HexZ(static_cast<uint32_t>((Sx >> 8 & 7) + 1), 1));
    // Six lines come before the legend, so its third entry lands on row 9; column 17 is just past
    // "Video Std:".
    Locate(9, 17);
    Print(HexZ(static_cast<uint32_t>(m.std) & 0xFF, 2));
    if (titled) {
        Locate(1, 20);
        Print(m.title);
    }
    Color(7, 0);
    Locate(22, 1);
}

// Keys both menus share: channel, module and the raw register tools. True when the key
// was one of them.
bool RegisterTool(int& Sx, MenuState& m, const std::string& key) {
    // Returning true means the key belongs here, even when its prompt was left empty or refused;
    // the menu then just redraws. A key handled here never reaches the menu's own branches.
    if (key.size() == 1 && key[0] >= '0' && key[0] <= '3') {
        m.channel = key[0] - '0';
        return true;
    }
    if (key == "A") {
        m.channel = -1;
        return true;
    }
    const int slot = FKeySlot(key);
    if (slot >= 0) {
        Sx = (Sx & 0xF2) | slot << 8;
        int ok = 0;
        QZ27x_ChkSelx(Sx, ok);
        return true;
    }
    uint32_t addr = 0, data = 0;
    if (key == "T") {
        Cls();
        // The test point register is a byte.
        if (AskHex("SelTP (hexa)", data, kHex8)) Qz27x_Wr(Sx, kTestPoint, static_cast<int>(data));
    } else if (key == "W") {
        if (AskHex("Write add (hexa)", addr, kHex32) && AskHex("Data for write (hexa)", data, kHex32))
            Qz27x_Wr32(Sx, static_cast<int>(addr), data);
    } else if (key == "L") {
        if (AskHex("Write loop add (hexa)", addr, kHex32) &&
            AskHex("Data for write loop (hexa)", data, kHex32)) {
            PrintLn("Loop write");
            // A module that stopped taking the writes ends the loop: it has had its message.
            do Qz27x_Wr32(Sx, static_cast<int>(addr), data);
            while (gDprStatus.GotData() && Inkey().empty());
        }
    } else if (key == "R") {
        if (AskHex("Read add (hexa)", addr, kHex32)) {
            // After a failed read the text stays empty, since the menu cleared it before calling.
            if (Qz27x_Rd32(Sx, static_cast<int>(addr), data)) m.readText = HexZ(data, 8);
        }
    } else if (key == "M") {
        if (AskHex("Read add (hexa)", addr, kHex32)) {
            PrintLn("Loop Read");
            bool read = false;
            // Reads at least once, then until a key or a failed read. Each pass overwrites data,
            // so only the last value is kept, and only if that last read came through.
            do read = Qz27x_Rd32(Sx, static_cast<int>(addr), data);
            while (read && Inkey().empty());
            if (read) m.readText = HexZ(data, 8);
        }
    } else if (key == "X") {
        AskHex("Video Chk Mode (hexa)", data, kHex32);
    } else {
        return false;
    }
    return true;
}

// Writes the standard to the four channel checkers and reads each back.
void CheckersStd(int& Sx, int std, bool show) {
    // The checker registers lie 4 apart, one per channel. The read back is made even when show is
    // false; show only decides whether it is printed.
    for (int c = 0; c < 4; ++c) {
        uint32_t v = 0;
        Qz27x_Wr32(Sx, gLpReg10600 + 4 * c, static_cast<uint32_t>(std));
        const bool read = Qz27x_Rd32(Sx, gLpReg10600 + 4 * c, v);
        if (show) PrintLn(HexZOr(read, v & 0xFFF, 3));
    }
}

// Gives each of the four channels its own pattern code; codes[c] goes to channel c, whose register
// lies 8 after the one before.
void Generators(int& Sx, const std::array<int, 4>& codes) {
    Cls();
    for (int c = 0; c < 4; ++c) Qz27x_Wr32(Sx, gLpReg10500 + 8 * c, static_cast<uint32_t>(codes[c]));
}

// Not a pure read: CheckersStd writes std to the checkers of the selected module before showing
// what they return.
void ShowCheckers(int& Sx, int std) {
    Cls();
    CheckersStd(Sx, std, true);
    PrintLn();
    PressAnyKey();
}

void VidStatusWrite(int Sx) {
    Locate(24, 1);
    const std::string mod = LineInput(" Module(1-4)");
    if (!Trim(mod).empty()) {
        int number = 0;
        // Any module of the unit, whatever the prompt says.
        if (!DecVal(mod, number, 1, 8)) number = -1; // refused: no module
        // A refused module number is -1 here, so the address is not asked for and only the prompt
        // row is wiped.
        Locate(24, 21);
        uint32_t addr = 0, data = 0;
        if (number >= 0 && AskHex(" Add (hexa)", addr, kHex32)) {
            Locate(24, 45);
            const bool haveData = AskHex(" Data hexa", data, kHex32);
            // Only a module that is named and fitted: "0" would reach whichever module the
            // selection falls back to.
            int slot = number - 1;
            if (haveData && number >= 1 && number <= 8 && VSelMod(slot) == 0 && slot == number - 1) {
                int sx = SlotSx(Sx, slot);
                Qz27x_Wr32(sx, static_cast<int>(addr), data);
            }
        }
    }
    // Blanks the prompt row, because the status screen that follows redraws only its own cells and
    // never clears the whole screen.
    Locate(24, 1);
    Print(std::string(70, ' '));
}

} // namespace

// Repeats passes over the fitted modules until a key it does not know is pressed. Totals build up
// in t across passes, and only for the modules in view, as the others are not read.
void QZ27t_VidStatus(int Sx, const std::string& title, int chkBase, int std) {
    Cls();
    Color(0, 15);
    Print(" " + title + " ");
    Color(15, 0);
    PrintLn();
    PrintLn();
    Locate(3, 1);
    Print(" Mod  Pvid PviEr CrcEr");
    LpTotals t;
    int pass = 0, first = 0;
    bool clear = true;
    for (;;) {
        ++pass;
        if (clear) {
            t = LpTotals{};
            clear = false;
        }
        int shown = 0;
        // Takes the next four fitted slots from first on; an empty slot uses up no rows. With
        // slots 0, 2, 3, 5 and 6 fitted and first 0, it shows 0, 2, 3 and 5 on rows 5 to 23, which
        // leaves row 24 for the prompts of VidStatusWrite.
        for (int d = first; d <= gMaxMod && shown < 4; ++d) {
            if (!(gModAct >> d & 1)) continue;
            int sx = SlotSx(Sx, d);
            for (int c = 0; c < 4; ++c) {
                uint32_t v = 0;
                // A checker that was not read counts nothing and shows so, in red.
                const bool read = LpReadChecker(sx, chkBase, c, std, t, d, v);
                // Rows by the count of slots shown, so that four always fit.
                const int row = 5 + 5 * shown + c;
                Locate(row, 2);
                Color(15, 0);
                Print(HexZ(static_cast<uint32_t>(d + 10), 1) + ":" + DecStr(c + 1));
                LpDrawCell(row, 7, 12, 18, read, v, t.pvid[d][c], t.crc[d][c]);
            }
            ++shown;
        }
        Color(7, 0);
        // This sleep also presents the console, so the pass is on screen before the key is polled.
        SleepMsFixed(50);
        const std::string key = UCaseKey(PollKey(0));
        if (key == " ") {
            clear = true;
        } else if (key == KeyUp) {
            first = std::max(0, first - 1);
        } else if (key == KeyDown) {
            first = std::min(2, first + 1);
        } else if (key == "W") {
            VidStatusWrite(Sx);
        } else if (!key.empty()) {
            return;
        }
        // Drops the counts of the first ten passes, once per visit: pass is never set back, not
        // even by the space key. The flag takes effect at the top of pass 11.
        if (pass == 10) clear = true;
    }
}

void QZ27t_FpgaMenu(int& Sx) {
    MenuState m;
    for (;;) {
        DrawCommon(Sx, m, kFpgaLegend, 5, false);
        std::string key;
        WaitKey(key);
        // A read value is therefore shown for one redraw, until the next key.
        m.readText.clear();
        key = UCaseKey(key);
        if (RegisterTool(Sx, m, key)) continue;
        if (key == "G") {
            uint32_t v = 0;
            // A refused standard ends the key: nothing is set up for a standard not typed.
            const Typed e = AskHexEntry("Video Std (hexa)", v, kStdMax);
            if (e == Typed::Refused) continue;
            // An empty answer skips the register write but still runs the setup below again with
            // the current standard.
            if (e == Typed::Taken) {
                m.std = static_cast<int>(v);
                Qz27x_Wr32(Sx, gLpReg10080, v);
            }
            CheckersStd(Sx, m.std, false);
            IniGx(m.std, 255);
            CheckersStd(Sx, m.std, false);
            IniGx(m.std, 255);
        } else if (key == "I") {
            Generators(Sx, {6, 2, 1, 5});
        } else if (key == "J") {
            Generators(Sx, {3, 6, 4, 7});
        } else if (key == "V") {
            ShowCheckers(Sx, m.std);
        } else if (key == "K") {
            QZ27t_VidStatus(Sx, "T9B", gLpReg10600, m.std);
        } else if (key == "Q" || key == KeyEsc) {
            return;
        }
    }
}

void QZ27t_ChkLnkMenu(int& Sx) {
    constexpr int kAll = 255;
    // Set the test logic up only when it was last set up for another standard.
    uint32_t last = 0;
    // Slot 0 is asked whichever module is selected, and its answer decides the setup for all of
    // them.
    int sx0 = SlotSx(Sx, 0);
    // A standard that was not read is not the one set up: the modules that answer get it.
    const bool read = Qz27x_Rd32(sx0, gLpReg11FFC, last);
    if (!read || static_cast<int>(last) != gOutStd) {
        LpTst_SetStd(Sx, gOutStd, kAll);
        LpTst_IniStd(Sx, gOutStd, 67, 67, 67, kAll);
        LpTst_SetPat(Sx, 0x6666, kAll);
    }
    MenuState m;
    // The image is named only when the module asked above answered.
    m.title = read ? RunningImageDir(gModAct) : "";
    int presetA = 0, presetB = 0, presetC = 0;
    // Kept outside the key loop, so the K and C screens are handed the same variables.
    int rxRate = 0, txSel = 0, rxTxMode = 0;
    for (;;) {
        // Copied at every redraw because the G key changes gOutStd.
        m.std = gOutStd;
        DrawCommon(Sx, m, kChkLnkLegend, 7, true);
        std::string key;
        WaitKey(key);
        m.readText.clear();
        key = UCaseKey(key);
        if (key == "-") {
            QZ27x_PmaAdj(-1, -1, -1, 0);
            continue;
        }
        if (RegisterTool(Sx, m, key)) continue;
        if (key == "G") {
            uint32_t v = 0;
            // An empty or refused standard leaves gOutStd and the modules as they were.
            if (!AskHex("Video Std (hexa)", v, kStdMax)) continue;
            gOutStd = static_cast<int>(v);
            LpTst_SetStd(Sx, gOutStd, kAll);
            const std::string pma = LineInput("Pma config");
            // Used when the answer is blank; the same preset as in the setup on entry.
            int preset = 67;
            if (!Trim(pma).empty() && !DecVal(pma, preset, INT_MIN, INT_MAX)) continue;
            presetA = presetB = presetC = preset;
            LpTst_IniStd(Sx, gOutStd, presetA, presetB, presetC, kAll);
        } else if (key == "Z") {
            GxRstPulse(Sx, kAll);
        } else if (key == "J") {
            Cls();
            // Goes to every fitted module, not just the selected one.
            for (int slot = 0; slot <= gMaxMod; ++slot) {
                if (!(gModAct >> slot & 1)) continue;
                int sx = SlotSx(Sx, slot);
                // Each word holds two neighbouring 3-bit numbers, the next one in the upper bits,
                // both wrapping at 8: lch 1 gives 2 * 8 + 1 = 17, and lch 7 gives 0 * 8 + 7 = 7.
                for (int lch = 1; lch <= 20; ++lch)
                    Qz27x_Wr32(sx, gLpReg10500 + 8 * lch,
                               static_cast<uint32_t>(((lch + 1) & 7) * 8 + (lch & 7)));
            }
        } else if (key == "I") {
            Cls();
            uint32_t pat = 0;
            if (AskHex("Pat (hexa PLL=BBAA EQ=99E8 ChkFld=DDFC CB=6666) ", pat, kHex16))
                LpTst_SetPat(Sx, static_cast<int>(pat), kAll);
        } else if (key == "P") {
            Cls();
            LpTst_SetPat(Sx, 0xDDFC, kAll);
        } else if (key == "V") {
            ShowCheckers(Sx, gOutStd);
        } else if (key == "K") {
            // A local copy, so the call cannot change gLpReg10600 through this argument.
            int chk = gLpReg10600;
            LpTst_SerLnk(Sx, m.title, chk, gOutStd, rxRate, txSel, presetA, presetB, presetC);
        } else if (key == "C") {
            int chk = gLpReg10600;
            LpTst_Std(Sx, m.title, chk, gOutStd, rxRate, txSel, presetA, presetB, presetC, rxTxMode);
        } else if (key == "Q" || key == KeyEsc) {
            return;
        }
    }
}

} // namespace k7q
