// The pieces every chip screen of the interface boards is built from: the keyboard turn on
// the graphics text screen, the module transceiver settings panel, the module eye keys, the
// video counter panel, the register editor, the chip eye capture, the channel selection
// and the link keys. Each screen keeps its own state in these structures and passes its
// rows, columns and chip routines.
//
// Two layouts exist: the eye layout (a legend at the top, one column per chip channel,
// status column 78, settings row 7, prompt row 24) and the register layout (title, unit
// and step lines, a register line, the settings in a column).
#pragma once

#include "ifboard/chipeye.h"
#include "module/eyeplot.h"
#include "ui/numentry.h"

#include <climits>
#include <functional>
#include <string>

namespace k7q {

enum class ChipLayout { Eye, Register };

// ---- Screen turn -------------------------------------------------------------------------

// Sleeps 10 ms, reads the keyboard once without waiting and upper-cases the key.
std::string ChipTurnKey();
// Leaves a graphics chip screen: back to the text console in text mode 0.
void ChipLeave();
// True for the keys that leave a screen (Q, Esc; the register layout also "q", which the
// turn has upper-cased already).
bool ChipIsLeaveKey(const std::string& key);

// ---- Typed answers -----------------------------------------------------------------------

// The number in a typed answer (decimal, or hexadecimal read as "&H" + text). False, and
// value untouched, when the answer holds none: a prompt that writes a chip register then
// writes nothing rather than 0. A number outside its field (lo..hi, or 0..max) is refused
// with NumberRefused, also false: never cut to the bits the register takes.
bool ChipTypedNumber(const std::string& text, int& value, int lo, int hi);
bool ChipTypedHex(const std::string& text, int& value, int max);

// ---- Module eye parameters (key X) -------------------------------------------------------

// The transceiver channel and eye bandwidth of one screen's module eye keys. First values
// 20 and 3, set once per run (first-entry flag), kept across entries.
struct ChipEyeParams {
    int lch = 20;
    int bw = 3;
};
// " Input Eye_lch (0-20) " and " Input Eye_bw (0-3) " on the prompt row, each overwritten
// with 78 blanks afterwards. No range check; a text that is not a number reads as 0.
void ChipAskEyeParams(int promptRow, ChipEyeParams& p);

// ---- Module settings panel ("PMA") -------------------------------------------------------

constexpr int kChipPmaCount = 8; // PO1, PO2, PR1, PR2, VOD, DCG, ACG, VGA

struct ChipPma {
    int sel = 0;         // selected setting 0-7
    bool refresh = true; // redraw on the next turn
};
// True when no mailbox command or busy wait of the module of Sx failed within the
// technician's action: the values its reads left are the module's.
bool ChipModuleAnswered(int Sx);
// A setting read, or "--" in its width when the module did not answer.
std::string ChipSetting(bool read, int value, int width);

// Eye layout: row 7, setting i at column 7 + 4*i as DecSign(value, 2) ("--" not read).
void ChipPmaRow(int& Sx, int lch, const ChipPma& p);
// Register layout: setting i at (firstRow + i, col) as DecSign(value, 3).
void ChipPmaColumn(int& Sx, int lch, const ChipPma& p, int firstRow, int col);
// Selection keys (eye layout Left/Right, register layout Ctrl+Up/Ctrl+Down). True when the
// key was one of them.
bool ChipPmaSelectKey(const std::string& key, ChipLayout layout, ChipPma& p);
// Value keys (eye layout Up/Down, register layout "+"/"-"): read, step by one, write back
// (no range check). True when the key was one of them; the caller then runs the quick eye
// when its auto flag is set. A setting whose read failed is not written.
bool ChipPmaValueKey(int& Sx, int lch, const std::string& key, ChipLayout layout, ChipPma& p);

// ---- Module eye keys ---------------------------------------------------------------------

// Full eye scan of channel lch (error limit 0x8000) into columns -31..31, drawn at (x, y).
// A scan that lost its module draws nothing: false.
bool ChipModuleEye(int& Sx, const ChipEyeParams& e, ChipEye& eye, int x, int y);
// Quick eye and its mark at (x, y); nothing drawn and false when the scan failed.
bool ChipQuickEye(int& Sx, const ChipEyeParams& e, ChipEye& eye, int x, int y);

// ---- Counter panel -----------------------------------------------------------------------

// " Pvid PCnt  CrcCnt" at the layout's label row (eye 18, register 14).
void ChipCounterLabel(ChipLayout layout);
// The input status panel at (19, 3) or (16, 2); reset 1 clears the accumulated counts.
void ChipCounterPanel(ChipLayout layout, int reset);
// The 9W8Z retimer screens' variant: labels on rows 18-22 and the receive-counter panel.
void ChipCounterLabel9W8Z();
void ChipCounterPanel9W8Z(int reset);

// ---- Register editor (register layout) ---------------------------------------------------

struct ChipRegEdit {
    int unit = 1;        // 1-4
    int step = 0;        // exponent n: step 2^n
    int index = 0;       // register cursor
    int count = 256;     // registers in the list
    int limit = 256;     // values stay below this (256 for 8-bit, 65536 for 16-bit registers)
    bool refresh = true; // rebuild the register line
    int value = 0;       // value read for the register line
    bool valid = true;   // false when that read got no reply: nothing to step from
};
// " - EQ1 ", " - CD1 ", " - EQ2 ", " - CD2 " for units 1-4, "" otherwise.
std::string ChipUnitName(int unit);
// The fixed texts of the unit and step lines.
void ChipUnitLine(int row);
void ChipStepLine(int row);
// Yellow at column 35: the unit in hexadecimal and its name (+ chip name); the step 2^n as
// four hexadecimal digits.
void ChipUnitValue(int row, int unit, const std::string& chipName);
void ChipStepValue(int row, int step);
// F1-F4 set the unit. True when taken.
bool ChipUnitKey(const std::string& key, ChipRegEdit& r);
// "0"-"9" and "A"-"F" set the step exponent. True when taken.
bool ChipStepKey(const std::string& key, ChipRegEdit& r);
// Up/Down 1, PgUp/PgDn 5, Home 0, End count - 1 (clamped later). True when taken.
bool ChipCursorKey(const std::string& key, ChipRegEdit& r);
void ChipClampCursor(ChipRegEdit& r);
// The register text with 50 dots appended, cut to 50 characters, then " : ".
std::string ChipRegLineHead(const std::string& name);
// The line of an 8-bit register list at column 1: "07 Register 07", dots, " : " and the
// value read last (r.value) as two hex digits ("--" when it was not read); clears the
// rebuild flag.
void ChipByteRegLine(int row, ChipRegEdit& r);
// Left/Right step the value read last by 2^n within 0..limit-1 (outside, or with no value
// read: nothing); Enter asks for a hexadecimal value on the prompt row (an empty or
// non-hexadecimal answer writes nothing, one past limit-1 is refused with NumberRefused).
// write(value) is called for a write; the line is marked for rebuilding.
// True when the key was one of them.
bool ChipValueKey(const std::string& key, ChipRegEdit& r, int promptRow, const std::string& prompt,
                  const std::function<void(int)>& write);
// " <Up><Dn><Pu><Pd><Home><End> Sel_Reg     <Lf><Rg><ENTER> Sel_RegValue" (the LMH screen
// drops the leading blank).
void ChipRegLegend(int row, bool leadingBlank = true);

// ---- Chip eye capture (eye layout, key E) ------------------------------------------------

// Rate mode last set by a rate key: 1 (3G, HD) draws with phase offset 60, 2 and 3 (10G,
// 12G) with 16.
int ChipEomOffset(int rateMode);
// For each channel of the selection in increasing order: capture(channel, eye) fills rows
// 0..63 of columns 0..63, then DrawEomEye at place = channel and "EOM.txt". A channel the
// chip could not measure is drawn as such (grey) and not written; a failed capture ends the
// whole pass there, with nothing of it drawn or written. False after a failed capture.
// after(channel), when given, runs once the channel is drawn and written.
bool ChipEomCapture(int selection, int rateMode, ChipEye& eye,
                    const std::function<EomResult(int, ChipEye&)>& capture,
                    const std::function<void(int)>& after = {});

// ---- Channel selection and status column (eye layout) ------------------------------------

// 0 all four channels, 1-4 that channel (0-3).
void ChipSelStep(int& sel);
bool ChipSelHas(int sel, int channel);
char ChipSelLetter(int sel);
// Yellow, column 78: row 2 refresh flag, row 3 vertical range, row 5 auto quick eye, row 6
// the selection letter (hexadecimal, no leading zeros).
void ChipStatusColumn(int refresh, int vRange, int autoEye, int sel);

// ---- A board without the chip ------------------------------------------------------------

// "<name>  -  No <chip> on this Brd" on row 24 for a ZQVA board Sx selects that answered
// without the chip; nothing for one whose link (or module) has had its message within the
// action.
void Zqva_SayNoChip(int Sx, const std::string& name, const std::string& chip, std::string& key);

// ---- Link keys (TQVA eye-layout screens) -------------------------------------------------

// Tqva_Chk_Com(board type) once; its result is not used.
void ChipLinkCheck(int boardType);
// Key U: resets the PIC link and toggles the chip-table refresh flag.
void ChipToggleUpdate(int& refresh);

// ---- Eye array views ---------------------------------------------------------------------

void ChipEyeFromMap(const EyeMap& map, ChipEye& eye);
void ChipEyeToMap(const ChipEye& eye, EyeMap& map);
void ChipEyeFromEom(const EomMatrix& m, ChipEye& eye);
void ChipEyeToEom(const ChipEye& eye, EomMatrix& m);

} // namespace k7q
