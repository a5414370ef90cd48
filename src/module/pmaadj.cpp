/*
 * Runs the live adjust screen for a module's transceiver settings, plus a smaller screen that
 * shows six counters of one module. In the main loop a key press mostly just records a request (a
 * step, a move, a typed value, an eye scan), and the next pass carries it out in a fixed order:
 * write, move, re-read, draw, scan. Screen holds the cursor, the window and the last values read,
 * while the chosen module and the four eye slots live in globals and so outlast the call. Cell
 * values go through QZ27x_Rd_Emphasis and QZ27x_Wr_Emphasis, with the grid column serving as the
 * setting index.
 */
#include "module/pmaadj.h"

#include "hwaccess/dpr.h"
#include "hwaccess/modreg.h"
#include "module/eyeplot.h"
#include "module/eyescan.h"
#include "module/reconfig.h"
#include "platform/console.h"
#include "platform/gfx.h"
#include "platform/keyboard.h"
#include "platform/program.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/gfxscreen.h"
#include "ui/msgline.h"
#include "ui/numentry.h"
#include "ui/numtext.h"
#include "ui/screen.h"
#include "ui/textparse.h"
#include "ui/viewer.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace k7q {

// The cursor stops at row 19, yet filling four slots from there reaches row 22. The unnamed rows
// at the end keep that access inside the array and give those slots channel 0.
const std::array<LchRow, 24> kLchMap = {{
    {"PGM1", 20}, {"PGM2", 18}, {"PGM3", 17}, {"PGM4", 19}, {"MONR", 15}, {"MV  ", 16},
    {"MIX1", 1},  {"MIX2", 2},  {"MIX3", 3},  {"MIX4", 4},  {"Y5  ", 5},  {"K7Q ", 6},
    {"SGM ", 7},  {"Vlk1", 8},  {"Vlk2", 9},  {"Vlk3", 10}, {"Vlk4", 11}, {"Vlk5", 12},
    {"Vlk6", 13}, {"Vlk7", 14}, {"    ", 0},  {"    ", 0},  {"    ", 0},  {"    ", 0},
}};

namespace {

// The position in this list is the setting index used by the register routines and by PmaRange, so
// the three orders must stay the same. Three characters leave one blank in the four-column cell.
constexpr const char* kPmaTitles[kPmaCount] = {"PO1", "PO2", "PR1", "PR2", "VOD", "DCG", "ACG",
                                               "VGA", "TRM", "HiR", "BwE", "SLR", "BwO"};
// Rows of the grid window, on screen rows 2 to 15. With 20 channel rows firstRow runs from 0 to 6.
constexpr int kVisRows = 14;
constexpr int kAcgHiRMax = 15;
// Nine cells of four columns from column 12 end at column 47, just short of the legend at column
// 52.
constexpr int kVisCols = 9;
constexpr int kGridCol = 12;
constexpr int kEyeLimit = 32768;
// The "Val" prompt at the end of row 15: "Val? " and what fits after it.
constexpr int kValRow = 15, kValCol = 66, kValChars = kConCols - kValCol - 5;
constexpr const char* kHelpFile = "SubA10_PMA_Adj.hlp";
// Indexed by loopMode. The names are padded to one width so that a shorter one wipes a longer one
// when it is printed over it.
constexpr const char* kLoopNames[3] = {"OFF", "ON ", "ACC"};
// Printed at column 3, which puts the xx of slot i at column 20 * i + 9 and its module letter at
// 20 * i + 16. Status overwrites exactly those places, so the spacing here and the columns there
// belong together.
constexpr const char* kSlotLine = "  LCH=xx MOD=x        LCH=xx MOD=x        LCH=xx MOD=x        LCH=xx MOD=x";

std::string ModLetter(int m) {
    return std::string(1, static_cast<char>('A' + m));
}

// The eye slots the selection names, in order.
std::vector<int> SelectedSlots() {
    if (gPmaEyeSel == 4) return {0, 1, 2, 3};
    if (gPmaEyeSel == 5) return {0, 1};
    if (gPmaEyeSel >= 0 && gPmaEyeSel <= 3) return {gPmaEyeSel};
    return {};
}

// The same choice as SelectedSlots, asked for one slot: 4 means all four, 5 the first two. A new
// selection code has to go into both.
bool SlotSelected(int i) {
    return gPmaEyeSel == i || gPmaEyeSel == 4 || (gPmaEyeSel == 5 && i < 2);
}

// Module 2, route 1, board 0 gives 512 + 16 + 0 = 0x210.
int SlotSx(int i) {
    return gPmaSlotMod[i] * 256 + gPmaSlotUdp[i] * 16 + gPmaSlotBrd[i];
}

void PrintAt(int row, int col, int fg, const std::string& text) {
    Locate(row, col);
    Color(fg);
    Print(text);
}

// A number typed at the "Val" prompt (a sign, digits, a point and digits, every digit kept);
// false for an empty answer or one that is no number.
bool ParseValue(const std::string& text, double& value) {
    if (!IsNumberText(text)) return false;
    value = Val(text);
    return true;
}

// The range of a cell's setting as the transceiver takes it: with HiR set the gain is read
// back from a 4-bit field, 15 its top. False when HiR, which the gain's range needs, was not
// read (its read said so).
bool CellRange(int& Sx, int lch, int col, int& lo, int& hi) {
    PmaRange(col, lo, hi);
    if (col != kPmaACG) return true;
    int hir = 0;
    if (!QZ27x_Rd_Emphasis(Sx, lch, kPmaHiR, hir)) return false;
    if (hir) hi = kAcgHiRMax;
    return true;
}

// State of one call of the adjust screen. The methods draw from it, and the key loop in
// QZ27x_PmaAdj changes it directly.
struct Screen {
    int curRow = 0, curCol = 0, firstRow = 0, firstCol = 0;
    // loopMode 0 makes one pass over the slots, 1 and 2 repeat until a key; autoQ 1 asks for a
    // quick eye after a write.
    int loopMode = 0, autoQ = 0;
    // The key that stopped QuickEyes. The main loop takes it before it waits for a new one.
    std::string keptKey;
    // redraw asks for the whole legend again, gridDirty for a fresh read of the visible cells.
    // enterUsed stays set after the first value prompt, so the prompt area is wiped on later
    // passes.
    bool redraw = true, gridDirty = true, enterUsed = false;
    std::array<std::array<int, kPmaCount>, kLchRows> val{};
    // What Status last printed, joined into one string. Emptying it forces the next Status to
    // print.
    std::string lastStatus;
    EyeMap eye;

    int Sx() const { return gPmaMod * 256 + gPmaUdp * 16 + gPmaBrd; }

    // Blanking rows 1 to 15 also wipes the grid and the status values, so the grid is marked dirty
    // and lastStatus emptied at the end. Without that both would stay blank until something
    // changed.
    void Legend() {
        Color(7);
        for (int r = 1; r <= 15; ++r) {
            Locate(r, 1);
            Print(std::string(79, ' '));
        }
        // Each row is built as a full line of blanks with texts replaced in place. Index 51 lands
        // on column 52, so a 20-character label ends at column 71 and Status puts its value at
        // column 73.
        std::string rows[6];
        for (auto& r : rows) r.assign(76, ' ');
        rows[0].replace(6, 3, "LCH");
        rows[0].replace(51, 20, "<F1-F8> Module.....:");
        rows[1].replace(51, 20, "<1-4&*> Eye Pos....:");
        rows[2].replace(55, 16, "<Y> Auto QEye..:");
        rows[3].replace(55, 16, "<L> Loop Mode..:");
        rows[4].replace(55, 16, "<X> Brd/Mode...:");
        rows[5].replace(55, 8, "<?> Help");
        for (int r = 0; r < 6; ++r) PrintAt(r + 1, 1, 15, rows[r]);
        static constexpr const char* kKeys[8] = {"<S> Sel Eye", "<K> QEye   ", "<E> Eye    ", "<Z> Clear  ",
                                                 "<H> J2F    ", "<V> T9B    ", "<P> T9BPC  ", "<R> N8L    "};
        for (int r = 0; r < 8; ++r) PrintAt(8 + r, 52, 15, kKeys[r]);
        for (int r = 8; r <= 13; ++r) PrintAt(r, 66, 15, std::string(15, ' '));
        PrintAt(25, 3, 15, kSlotLine);
        gridDirty = true;
        lastStatus.clear();
    }

    // Joins everything it shows into one string and returns if that equals the last one, so a pass
    // that changed nothing here prints nothing. A new status value must go into the string too, or
    // its changes stay invisible.
    void Status() {
        std::string sel = gPmaEyeSel == 4 ? "*" : gPmaEyeSel == 5 ? "&" : DecStr(gPmaEyeSel + 1);
        std::string all = ModLetter(gPmaMod) + sel + DecStr(autoQ) + kLoopNames[loopMode];
        for (int i = 0; i < 4; ++i) all += (SlotSelected(i) ? "#" : " ") + DecZ(gPmaSlotLch[i], 2) + ModLetter(gPmaSlotMod[i]);
        if (all == lastStatus) return;
        lastStatus = all;
        PrintAt(1, 73, 14, ModLetter(gPmaMod));
        PrintAt(2, 73, 14, sel);
        PrintAt(3, 73, 14, DecStr(autoQ));
        PrintAt(4, 73, 14, kLoopNames[loopMode]);
        PrintAt(5, 73, 14, "KPC");
        for (int i = 0; i < 4; ++i) {
            PrintAt(25, 20 * i + 3, 14, SlotSelected(i) ? "#" : " ");
            PrintAt(25, 20 * i + 9, 14, DecZ(gPmaSlotLch[i], 2));
            PrintAt(25, 20 * i + 16, 14, ModLetter(gPmaSlotMod[i]));
        }
    }

    // A setting that did not come from the module is held as kNotRead and shown as such.
    static constexpr int kNotRead = INT_MIN;
    // Stores the answer in val before returning it, and Cell draws from there. A failed read
    // replaces the older value instead of leaving it on show.
    int Read(int row, int col) {
        int sx = Sx(), v = 0;
        val[row][col] = QZ27x_Rd_Emphasis(sx, kLchMap[row].lch, col, v) ? v : kNotRead;
        return val[row][col];
    }

    // Draws from val without asking the module, and ignores cells outside the window. With the
    // window at its origin, row 5, column 3 goes to screen row 7, column 12 + 4 * 3 = 24.
    void Cell(int row, int col, int fg) {
        if (row < firstRow || row >= firstRow + kVisRows || col < firstCol || col >= firstCol + kVisCols) return;
        const int v = val[row][col];
        PrintAt(2 + row - firstRow, kGridCol + 4 * (col - firstCol), fg,
                v == kNotRead ? " --" : DecSign(v, 2));
    }

    // Reads and draws the whole window, 14 * 9 = 126 settings from the module. That is why
    // scrolling or a module change sets gridDirty while a plain cursor move re-reads one cell.
    void Grid() {
        for (int c = 0; c < kVisCols; ++c) PrintAt(1, kGridCol + 4 * c, 15, kPmaTitles[firstCol + c]);
        for (int r = 0; r < kVisRows; ++r) {
            const int row = firstRow + r;
            PrintAt(2 + r, 2, 15, std::string(kLchMap[row].name) + "  " + DecZ(kLchMap[row].lch, 2));
            for (int c = 0; c < kVisCols; ++c) {
                const int col = firstCol + c;
                Read(row, col);
                Cell(row, col, row == curRow && col == curCol ? 10 : 14);
            }
        }
        gridDirty = false;
    }

    // The old cell loses its highlight first, while firstRow and firstCol still describe what is
    // on the screen. The window then follows by the least scroll: from row 13 down to 14, firstRow
    // becomes 14 - 14 + 1 = 1.
    void Move(int dRow, int dCol) {
        Cell(curRow, curCol, 14);
        curRow = std::clamp(curRow + dRow, 0, kLchRows - 1);
        curCol = std::clamp(curCol + dCol, 0, kPmaCount - 1);
        if (curRow < firstRow) firstRow = curRow, gridDirty = true;
        if (curRow >= firstRow + kVisRows) firstRow = curRow - kVisRows + 1, gridDirty = true;
        if (curCol < firstCol) firstCol = curCol, gridDirty = true;
        if (curCol >= firstCol + kVisCols) firstCol = curCol - kVisCols + 1, gridDirty = true;
    }

    // Scans and draws the selected slots once, or until a key when loopMode is set. Drawing mode
    // is 0 for a single pass and 1 for repeated ones; with loopMode 2 it changes to 2 after the
    // first pass.
    void EyeScans() {
        int mode = loopMode == 0 ? 0 : 1;
        for (;;) {
            for (int i : SelectedSlots()) {
                int sx = SlotSx(i);
                // A scan that lost its module draws nothing and ends the passes: its message
                // has been shown, and the next pass would only fail at once.
                if (!QZ27x_EyeScan(sx, gPmaSlotLch[i], 0, kEyeLimit, eye)) return;
                // Slots lie 160 pixels apart, so slot index 3 is drawn from x = 490.
                QZ27x_DrawEye(160 * i + 10, 255, eye, mode, i);
                GfxTellDrawn("Eye of slot " + DecStr(i + 1));
                // A key stops the passes and is not acted on.
                if (!Inkey().empty()) return;
            }
            if (loopMode == 0) return;
            if (loopMode == 2) mode = 2;
        }
    }

    // Runs the quick measurement over the selected slots and repeats while loopMode is not 0. The
    // five results are reset for each slot, and a failed measurement ends the run with nothing
    // drawn for it.
    void QuickEyes() {
        for (;;) {
            for (int i : SelectedSlots()) {
                int sx = SlotSx(i);
                int bottom = -1, top = 0, middle = 0, left = 0, right = 0;
                if (!QZ27x_QEye(sx, gPmaSlotLch[i], 0, bottom, top, middle, left, right, eye)) return;
                QZ27x_DrawEyeMark(160 * i + 10, 255, bottom, top, middle, left, right);
                GfxTellDrawn("Quick eye of slot " + DecStr(i + 1));
                // A key stops the passes and becomes the next command.
                std::string k = Inkey();
                if (!k.empty()) {
                    keptKey = k;
                    return;
                }
            }
            if (loopMode == 0) return;
        }
    }

    // Binds a slot to the current module and to the channel of a grid row. The slot keeps its own
    // copy, so later module changes on the screen leave it alone. A row outside the table gives
    // channel 0.
    void FillSlot(int slot, int row) {
        gPmaSlotMod[slot] = gPmaMod;
        gPmaSlotUdp[slot] = gPmaUdp;
        gPmaSlotBrd[slot] = gPmaBrd;
        gPmaSlotLch[slot] = row >= 0 && row < static_cast<int>(kLchMap.size()) ? kLchMap[row].lch : 0;
    }
};

} // namespace

void PmaRange(int index, int& lo, int& hi) {
    struct Range {
        int lo, hi;
    };
    // In the order of kPmaTitles. The 28 of DCG is where its code reaches 28 + 4067 = 4095, the
    // largest value its 12 register bits hold.
    static constexpr Range kRanges[kPmaCount] = {{-31, 31}, {-15, 15}, {-31, 31}, {-7, 7}, {0, 31}, {0, 28}, {0, 31},
                                                 {0, 7},    {0, 7},    {0, 1},    {0, 3},  {0, 7},  {0, 3}};
    // An unknown index yields 0 to 0, which leaves the callers' clamp or typed check no value but
    // 0.
    lo = index >= 0 && index < kPmaCount ? kRanges[index].lo : 0;
    hi = index >= 0 && index < kPmaCount ? kRanges[index].hi : 0;
}

// Settles on a module first, then applies the presets, then loops until Q or Esc. The presets come
// after the module choice because FillSlot copies the current module into the slots.
void QZ27x_PmaAdj(int sx, int eyeSlot, int rowPreset, int brdChange) {
    if (sx != -1) {
        gPmaMod = sx >> 8 & 0xF;
        gPmaUdp = sx >> 4 & 0xF;
        gPmaBrd = sx & 0xF;
    }
    // Tests the board kind as it came from sx or an earlier call; further down it is set to 0.
    if (gPmaBrd == 0) VSetDprAccType(1);
    // One bit per module. With none active the screen never opens, and the search below, which
    // steps until it meets a set bit, would not end.
    const int active = gModAct & 0xFF;
    if (active == 0) return;
    // The register routines refuse a select word whose low byte is not 0, and the board kind sits
    // in that byte.
    gPmaBrd = 0;
    // The search below moves on from this module and wraps from 7 to 0: with modules 0 and 2
    // active, a request for 1 ends at 2.
    if (gPmaMod < 0 || gPmaMod > 7) gPmaMod = 0;
    while (!(active >> gPmaMod & 1)) gPmaMod = gPmaMod == 7 ? 0 : gPmaMod + 1;

    GfxScreenInit();
    Screen s;
    // 0 to 3 name one slot, 4 all four, 5 the first two. A refused preset leaves the earlier
    // selection in place.
    if (eyeSlot != -1) {
        if (eyeSlot >= 0 && eyeSlot <= 5)
            gPmaEyeSel = eyeSlot;
        else
            ErrMsg("QZ27x_PmaAdj - Invalid eye slot: " + DecStr(eyeSlot));
    }
    // The four slots take consecutive rows, so 20 is the highest first row in the table of 24.
    if (rowPreset != -1) {
        if (rowPreset >= 0 && rowPreset + 3 < static_cast<int>(kLchMap.size()))
            for (int i = 0; i < 4; ++i) s.FillSlot(i, rowPreset + i);
        else
            ErrMsg("QZ27x_PmaAdj - Invalid channel row: " + DecStr(rowPreset));
    }

    bool haveValue = false;
    int value = 0, step = 0, dRow = 0, dCol = 0;
    bool eyeReq = false, quickReq = false;
    for (;;) {
        if (s.redraw) {
            s.Legend();
            s.redraw = false;
        }
        s.Status();
        // Built anew on each pass, since a function key may have changed the module. It is a local
        // copy because the register routines take the select word by reference.
        int cur = s.Sx();
        const int lch = kLchMap[s.curRow].lch;
        bool changed = false;
        // The write comes before any move in the pass, so it hits the cell the cursor was on when
        // the value was typed.
        if (haveValue) {
            QZ27x_Wr_Emphasis(cur, lch, s.curCol, value);
            haveValue = false;
            changed = true;
        }
        if (step != 0) {
            // Steps from a fresh reading, not from the value on the screen, which may be old. At
            // the end of the range the clamped value is written again: 31 plus 1 stays 31 for VOD.
            int v = 0, lo = 0, hi = 0;
            // A step from a setting (or a range) that was not read would write a made-up value.
            if (QZ27x_Rd_Emphasis(cur, lch, s.curCol, v) && CellRange(cur, lch, s.curCol, lo, hi)) {
                QZ27x_Wr_Emphasis(cur, lch, s.curCol, std::clamp(v + step, lo, hi));
                changed = true;
            }
            step = 0;
        }
        if (changed && s.autoQ) quickReq = true;
        const bool moved = dRow != 0 || dCol != 0;
        if (moved) s.Move(dRow, dCol);
        dRow = dCol = 0;
        // Shows what the module now reports instead of what was sent. A dirty grid skips this
        // because Grid reads and highlights the same cell anyway.
        if ((moved || changed) && !s.gridDirty) {
            s.Read(s.curRow, s.curCol);
            s.Cell(s.curRow, s.curCol, 10);
        }
        // The grid is brought up to date before the scans, which can hold the loop until a key
        // when loopMode is set.
        if (s.gridDirty) s.Grid();
        if (eyeReq) s.EyeScans();
        if (quickReq) s.QuickEyes();
        eyeReq = quickReq = false;

        Color(7);
        std::string key;
        if (!s.keptKey.empty()) {
            key.swap(s.keptKey);
        } else {
            // A pass without a key drives nothing: the screen sleeps until the next key.
            key = WaitKeyRaw();
        }
        if (key.empty()) continue;
        key = UCaseKey(key);

        if (key == "?") {
            ClsNormal();
            ViewFile(kHelpFile);
            // The viewer was given a plain text screen, so graphics and legend have to be set up
            // again.
            GfxScreenInit();
            s.redraw = true;
        } else if (key >= "1" && key <= "4" && key.size() == 1) {
            gPmaEyeSel = key[0] - '1';
        } else if (key == "*") {
            gPmaEyeSel = 4;
        } else if (key == "&") {
            gPmaEyeSel = 5;
        } else if (key == "L") {
            s.loopMode = (s.loopMode + 1) % 3;
        } else if (key == "V" || key == "H" || key == "P" || key == "R") {
            // Other board families are not fitted to this unit.
        } else if (key == "S") {
            if (gPmaEyeSel == 4)
                for (int i = 0; i < 4; ++i) s.FillSlot(i, s.curRow + i);
            else if (gPmaEyeSel == 5)
                for (int i = 0; i < 2; ++i) s.FillSlot(i, s.curRow + i);
            else if (gPmaEyeSel >= 0 && gPmaEyeSel <= 3)
                s.FillSlot(gPmaEyeSel, s.curRow);
        } else if (key.size() == 2 && key[0] == '\xFF' && key[1] >= KeyF1[1] && key[1] < KeyF1[1] + 8) {
            // The eight function keys have consecutive codes, so F3 gives module 2. A key for an
            // inactive module does nothing.
            const int m = key[1] - KeyF1[1];
            if (gModAct >> m & 1) {
                gPmaMod = m;
                s.gridDirty = true;
            }
        } else if (key == "Z") {
            ClsNormal();
            s.redraw = true;
        } else if (key == KeyLeft) {
            dCol = -1;
        } else if (key == KeyRight) {
            dCol = 1;
        } else if (key == KeyUp) {
            dRow = -1;
        } else if (key == KeyDown) {
            dRow = 1;
        } else if (key == KeyHome) {
            // 50 exceeds both the column and the row count, so the clamp in Move lands on the
            // first or last one. End and the page keys work alike.
            dCol = -50;
        } else if (key == KeyEnd) {
            dCol = 50;
        } else if (key == KeyPgUp) {
            dRow = -50;
        } else if (key == KeyPgDn) {
            dRow = 50;
        } else if (key == KeyEnter) {
            s.enterUsed = true;
            Locate(kValRow, kValCol);
            // The answer ends on its row: the grid's rows below stay as they are.
            const std::string typed = LineInput("Val", true, kValChars);
            // A number past the setting's range would be written under the register's mask,
            // a value nobody typed: it is refused, and nothing is written.
            double typedValue = 0;
            int lo = 0, hi = 0, cellSx = s.Sx();
            // A blank answer cancels silently, while other text that is no number is reported.
            if (!ParseValue(typed, typedValue)) {
                if (typed.find_first_not_of(' ') != std::string::npos) ErrMsg("Val not taken: " + typed);
            } else if (CellRange(cellSx, kLchMap[s.curRow].lch, s.curCol, lo, hi) &&
                       TypedFits(typed, typedValue, lo, hi)) {
                value = CIntRound(typedValue);
                haveValue = true;
            }
        } else if (key == "+") {
            step = 1;
        } else if (key == "-") {
            step = -1;
        } else if (key == "E") {
            eyeReq = true;
        } else if (key == "K") {
            quickReq = true;
        } else if (key == "Y") {
            s.autoQ ^= 1;
        } else if (key == "Q" || key == KeyEsc) {
            GfxScreenClose();
            return;
        }
        if (s.enterUsed) {
            Color(7);
            Locate(kValRow, kValCol);
            Print(std::string(kConCols - kValCol + 1, ' '));
        }
    }
}

void QZ27x_Chk_J2fT9b_Lnk(int sx) {
    int lch = 6, param = 2, val0 = -2, val1 = -3, cycle = 10, enable = 0;
    // Asks for one parameter and changes it only if the answer is a number within lo to hi;
    // otherwise the old value stays.
    auto number = [](const std::string& prompt, int& v, int lo, int hi) {
        double n = 0;
        const std::string typed = LineInput(prompt);
        if (ParseValue(typed, n) && TypedFits(typed, n, lo, hi)) v = CIntRound(n);
    };
    for (;;) {
        ClsNormal();
        PrintAt(1, 2, 15, "QZ27x_Chk_J2fT9b_Lnk");
        for (int i = 0; i < 6; ++i) {
            uint32_t c = 0;
            int s = sx;
            // A counter that did not come shows as not read, never as the reply buffer's word.
            const bool read = Qz27x_Rd32(s, 0x1404 + 64 * i, c);
            PrintAt(3 + i, 2, 7, std::string(1, static_cast<char>('A' + i)) + ": " + HexZOr(read, c, 8));
        }
        const std::pair<const char*, int> lines[] = {{"<L> Lch.........: ", lch},    {"<N> Param Nbr...: ", param},
                                                     {"<0> Val0........: ", val0},   {"<1> Val1........: ", val1},
                                                     {"<D> Cycle Length: ", cycle},  {"<E> Enable......: ", enable}};
        for (int i = 0; i < 6; ++i) PrintAt(10 + i, 2, 7, lines[i].first + DecStr(lines[i].second));
        Locate(17, 2);
        Color(7);
        if (enable) {
            // The board kind of the link under test goes into the select word.
            int s = (sx & ~0xF) | 1;
            QZ27x_Wr_Emphasis(s, lch, param, val1);
            for (int i = 0; i <= cycle; ++i) QZ27x_Wr_Emphasis(s, lch, param, val0);
        }
        // With no key the loop starts over, which reads and shows the counters again.
        std::string k = UCaseKey(PollKey(10));
        if (k.empty()) continue;
        if (k == "L") number("Lch", lch, 0, 23);
        else if (k == "N") number("Param Nbr 0=PO1 1=PO2 2=PR1 3=PR2 4=VOD 5=DCG 6=ACG 7=VGA ", param, 0, 7);
        else if (k == "0") number("Val0", val0, -31, 31);
        else if (k == "1") number("Val1", val1, -31, 31);
        else if (k == "D") number("Duty Cycle (0-255)", cycle, 0, 255);
        else if (k == "E") enable ^= 1;
        else if (k == "Z") {
            int s = sx;
            // The two loops clear the same six counters the screen shows: 0x1404 + 4 * 64 is
            // 0x1504.
            for (int i = 0; i < 4; ++i) Qz27x_Wr32(s, 0x1404 + 64 * i, 0);
            for (int i = 0; i < 2; ++i) Qz27x_Wr32(s, 0x1504 + 64 * i, 0);
        } else if (k == "Q" || k == KeyEsc)
            return;
    }
}

} // namespace k7q
