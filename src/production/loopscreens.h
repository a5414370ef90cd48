// The live result screens of the loop-back tests, and the pieces they share with the
// system loop-back screens.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace k7q {

void LpTst_SerLnk(int Sx, std::string& title, int& chkBase, int& std, int& rxRate, int& txSel, int& presetA,
                  int& presetB, int& presetC);
void LpTst_Std(int Sx, std::string& title, int& chkBase, int& std, int& rxRate, int& txSel, int& presetA,
               int& presetB, int& presetC, int& rxTxMode);

// ---- Shared by the loop-back screens ----------------------------------------------------

constexpr int kLpRows = 15;
// Row index of the channel table: PGM1-4, MIX1-4, Vlk1-7.
enum LpRow : int { kRowPgm1 = 0, kRowPgm2, kRowPgm3, kRowPgm4, kRowMix1, kRowVlk1 = 8 };
struct LpChannel {
    const char* name;
    int lch;
};
extern const std::array<LpChannel, kLpRows> kLpChannels;

// One flag per module number 1-8 (index 0-7) and row: 1 = tested.
using LpMask = std::array<std::array<int, kLpRows>, 8>;
// The base mask: PGM rows untested, MIX and Vlk tested but for the loops a unit lacks.
LpMask LpBaseMask();

// Error totals by slot and LCH, with their caps.
struct LpTotals {
    std::array<std::array<int, 24>, 8> crc{}, pvid{};
    void Clear(int slot);
    // Adds one checker reading.
    void Add(int slot, int lch, uint32_t reading);
};

// The screen state both screen families keep.
struct LpScreen {
    LpTotals totals;
    int passCnt = 0;
    int passOk = 0;
    bool titleGreen = false; // the title bar shows the last pass passed
    bool clear = false;
    bool pmaRedraw = false;
    int selCh = 0;
    int selPar = 0;
    int selMod = 0;
    // After the fixed text was drawn: passes count again, totals and PMA row start anew.
    void Redrawn() {
        passCnt = 0;
        clear = pmaRedraw = true;
    }
};

// The selected module's number at row 21, column 6.
void LpShowSelMod(const LpScreen& s);
// Title bar at row 1 in the colour of the last pass.
void LpTitleBar(const std::string& title, int passOk);
// The same at the start of a pass, noting whether it shows a pass.
void LpPassTitle(LpScreen& s, const std::string& title);
// The pass being run fails (a cell failed or was left untested for a fault): a green title of
// the pass before turns red at once, so that no cell shown failed or untested stands under a
// passed title while the rest of the pass runs.
void LpPassFails(LpScreen& s, const std::string& title);
// Writes the standard to a checker, reads it and adds the reading. False when the module
// gave no reading: nothing is added and the cell is drawn as not read.
bool LpReadChecker(int sx, int chkBase, int lch, int std, LpTotals& totals, int slot, uint32_t& reading);
// Draws one tested cell at c (video), pvidCol and crcCol; returns false when a red item was
// drawn. A checker that could not be read (read false) shows dashes in red and fails.
bool LpDrawCell(int row, int c, int pvidCol, int crcCol, bool read, uint32_t reading, int pvid, int crc);
void LpDrawUntested(int row, int c, int pvidCol, int crcCol, int fg);
// True for the rows whose channels run through the interface boards (PGM3, PGM4).
bool LpThroughBoard(int row);
// False when a row of a slot runs through the boards and cannot be judged: a board took no
// channel configuration (bit n of `unconfigured`: slot n), its own or that of slot `from`
// (-1: none) whose module sends to it, or that sending module is not one the unit runs (not
// fitted, its PIC silent from power-up, or left out) or failed within the action. Such
// a cell is not tested, never failed: the board or the module has been named.
bool LpChannelCarried(int slot, int row, int unconfigured, int from);
// The row label "LL NAME" in yellow for the selected channel.
void LpDrawLabel(int row, int col, int i, const std::string& gap, bool selected);
// Every row's label from column col, and the rule after it at column 8 when asked; the
// screens draw them with their first module column, and not without it.
void LpDrawLabels(int col, const std::string& gap, int selCh, bool rule);
// The PMA adjust row at row 22 from column col0; blanks for an inactive slot, "--" in red
// for a value the module did not give.
void LpDrawPma(int Sx, LpScreen& s, int col0);
// The keys Down, Up, Right, Left, + and -; true when the key was one of them.
bool LpPmaKey(int Sx, LpScreen& s, const std::string& key);
// Key W: module, address and data at row 24; writes only to an active module 1-8.
void LpRegWrite(int Sx, const std::string& modPrompt, const std::string& addrPrompt,
                const std::string& dataPrompt);
// Blanks n columns of row 24 from column 1.
void LpBlank24(int n);
// A typed decimal entry within lo..hi, rounded; a typed hexadecimal entry up to max. A number
// past its field is refused (NumberRefused): false, value left alone.
bool LpDecEntry(const std::string& text, int& value, int lo, int hi);
bool LpHexEntry(const std::string& text, uint32_t& value, uint32_t max);
// A module pattern: a bit for each of the eight slots.
inline constexpr uint32_t kLpModPatMax = 0xFF;
// A test pattern or a standard code: a 16-bit pattern word, the 13 bits of the standard word.
inline constexpr uint32_t kLpPatMax = 0xFFFF;
inline constexpr int kLpStdMax = 0x1FFF;
// The key read between passes: 10 ms sleep, no wait, upper-cased.
std::string LpPollKey();

} // namespace k7q
