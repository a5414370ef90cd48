#include "ifboard/chipframe.h"

#include "baseboard/vidmon.h"
#include "hwaccess/failrule.h"
#include "hwaccess/ifdebug.h"
#include "hwaccess/ifdefs.h"
#include "hwaccess/ifuart.h"
#include "module/eyescan.h"
#include "module/reconfig.h"
#include "platform/console.h"
#include "platform/gfx.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/gfxscreen.h"
#include "ui/msgline.h"
#include "ui/numentry.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <algorithm>
#include <cctype>

namespace k7q {

namespace {

const std::string kBlank78(78, ' ');
// The eye layout's prompt row, where the chip menus say what a board lacks.
constexpr int kEyePromptRow = 24;

void ClearPromptRow(int row) {
    Locate(row, 1);
    Print(kBlank78);
}

} // namespace

// ---- Screen turn -------------------------------------------------------------------------

std::string ChipTurnKey() {
    return UCaseKey(PollKey(10));
}

void ChipLeave() {
    GfxScreenClose();
    Color(7, 0);
}

bool ChipIsLeaveKey(const std::string& key) {
    return key == "Q" || key == "q" || key == KeyEsc;
}

// ---- Typed answers -----------------------------------------------------------------------

bool ChipTypedNumber(const std::string& text, int& value, int lo, int hi) {
    const std::string t = Trim(text);
    if (t.empty() || !(std::isdigit(static_cast<unsigned char>(t[0])) || t[0] == '-' || t[0] == '+'))
        return false;
    const double v = Val(t);
    if (!TypedFits(t, v, lo, hi)) return false;
    value = CIntRound(v);
    return true;
}

bool ChipTypedHex(const std::string& text, int& value, int max) {
    const std::string t = Trim(text);
    if (t.empty() || !std::isxdigit(static_cast<unsigned char>(t[0]))) return false;
    const double v = ValAmp("&H" + t);
    if (!TypedFits(t, v, 0, max)) return false;
    value = static_cast<int>(v);
    return true;
}

// ---- Module eye parameters ---------------------------------------------------------------

void ChipAskEyeParams(int promptRow, ChipEyeParams& p) {
    Locate(promptRow, 1);
    // A number past the range a prompt names is refused, and that setting kept.
    DecVal(LineInput(" Input Eye_lch (0-20) ", false), p.lch, 0, 20);
    ClearPromptRow(promptRow);
    Locate(promptRow, 1);
    DecVal(LineInput(" Input Eye_bw (0-3) ", false), p.bw, 0, 3);
    ClearPromptRow(promptRow);
}

// ---- Module settings panel ---------------------------------------------------------------

namespace {

void PmaValue(int& Sx, int lch, int i, const ChipPma& p, int row, int col, int width) {
    int v = 0;
    QZ27x_Rd_Emphasis(Sx, lch, i, v);
    // The selected setting in green, unless it was not read: green over its dashes would pass
    // for a setting that came.
    const bool read = ChipModuleAnswered(Sx);
    Color(i == p.sel && read ? 10 : 14, 0);
    Locate(row, col);
    Print(ChipSetting(read, v, width));
}

} // namespace

bool ChipModuleAnswered(int Sx) {
    return SlotAnswered(Sx >> 8 & 0xF);
}

std::string ChipSetting(bool read, int value, int width) {
    return read ? DecSign(value, width)
                : std::string(static_cast<size_t>(std::max(width - 1, 0)), ' ') + "--";
}

void ChipPmaRow(int& Sx, int lch, const ChipPma& p) {
    for (int i = 0; i < kChipPmaCount; ++i) PmaValue(Sx, lch, i, p, 7, 7 + 4 * i, 2);
    Color(7, 0);
}

void ChipPmaColumn(int& Sx, int lch, const ChipPma& p, int firstRow, int col) {
    for (int i = 0; i < kChipPmaCount; ++i) PmaValue(Sx, lch, i, p, firstRow + i, col, 3);
    Color(7, 0);
}

bool ChipPmaSelectKey(const std::string& key, ChipLayout layout, ChipPma& p) {
    const bool eye = layout == ChipLayout::Eye;
    int d = 0;
    if (key == (eye ? KeyRight : KeyCtlDown))
        d = 1;
    else if (key == (eye ? KeyLeft : KeyCtlUp))
        d = -1;
    else
        return false;
    p.sel = std::clamp(p.sel + d, 0, kChipPmaCount - 1);
    p.refresh = true;
    return true;
}

bool ChipPmaValueKey(int& Sx, int lch, const std::string& key, ChipLayout layout, ChipPma& p) {
    const bool eye = layout == ChipLayout::Eye;
    int d = 0;
    if (key == (eye ? KeyUp : "+"))
        d = 1;
    else if (key == (eye ? KeyDown : "-"))
        d = -1;
    else
        return false;
    int v = 0;
    QZ27x_Rd_Emphasis(Sx, lch, p.sel, v);
    // A step from a value that never came would write a made-up setting.
    if (ChipModuleAnswered(Sx)) QZ27x_Wr_Emphasis(Sx, lch, p.sel, v + d);
    p.refresh = true;
    return true;
}

// ---- Module eye keys ---------------------------------------------------------------------

bool ChipModuleEye(int& Sx, const ChipEyeParams& e, ChipEye& eye, int x, int y) {
    EyeMap map;
    ChipEyeToMap(eye, map);
    const bool ok = QZ27x_EyeScan(Sx, e.lch, e.bw, 0x8000, map);
    ChipEyeFromMap(map, eye);
    if (ok) {
        QZ27x_DrawEye(x, y, map, 0, 0);
        GfxTellDrawn("Eye of lch " + DecStr(e.lch));
    }
    return ok;
}

bool ChipQuickEye(int& Sx, const ChipEyeParams& e, ChipEye& eye, int x, int y) {
    EyeMap map;
    ChipEyeToMap(eye, map);
    int bottom = 0, top = 0, middle = 0, left = 0, right = 0;
    const bool ok = QZ27x_QEye(Sx, e.lch, e.bw, bottom, top, middle, left, right, map);
    ChipEyeFromMap(map, eye);
    if (ok) {
        QZ27x_DrawEyeMark(x, y, bottom, top, middle, left, right);
        GfxTellDrawn("Quick eye of lch " + DecStr(e.lch));
    }
    return ok;
}

// ---- Counter panel -----------------------------------------------------------------------

void ChipCounterLabel(ChipLayout layout) {
    Locate(layout == ChipLayout::Eye ? 18 : 14, 1);
    Print(" Pvid PCnt  CrcCnt");
}

void ChipCounterPanel(ChipLayout layout, int reset) {
    if (layout == ChipLayout::Eye)
        T9b_SdiInStatus(19, 3, reset);
    else
        T9b_SdiInStatus(16, 2, reset);
}

void ChipCounterLabel9W8Z() {
    static const char* const kLabels[] = {" CRC Er", " OVF Er", " PKT Er", " PKT Ok", " PFR Er"};
    for (int i = 0; i < 5; ++i) {
        Locate(18 + i, 1);
        Print(kLabels[i]);
    }
}

void ChipCounterPanel9W8Z(int reset) {
    T9b_Reg130xPanel(18, 13, reset);
}

// ---- Register editor ---------------------------------------------------------------------

std::string ChipUnitName(int unit) {
    static const char* const kNames[] = {" - EQ1 ", " - CD1 ", " - EQ2 ", " - CD2 "};
    return unit >= 1 && unit <= 4 ? kNames[unit - 1] : "";
}

void ChipUnitLine(int row) {
    Locate(row, 1);
    Print(" <F1-F4>  Select Unit Add.......:");
}

void ChipStepLine(int row) {
    Locate(row, 1);
    Print(" <1>-<F>  Select Adjust Step....:");
}

void ChipUnitValue(int row, int unit, const std::string& chipName) {
    Color(14, 0);
    Locate(row, 35);
    Print(Hex(static_cast<uint32_t>(unit)) + ChipUnitName(unit) + chipName);
    Color(7, 0);
}

void ChipStepValue(int row, int step) {
    Color(14, 0);
    Locate(row, 35);
    Print(HexZ(1u << std::clamp(step, 0, 15), 4));
    Color(7, 0);
}

bool ChipUnitKey(const std::string& key, ChipRegEdit& r) {
    const std::string* fk[] = {&KeyF1, &KeyF2, &KeyF3, &KeyF4};
    for (int i = 0; i < 4; ++i) {
        if (key == *fk[i]) {
            r.unit = i + 1;
            r.refresh = true;
            return true;
        }
    }
    return false;
}

bool ChipStepKey(const std::string& key, ChipRegEdit& r) {
    if (key.size() != 1 || !std::isxdigit(static_cast<unsigned char>(key[0]))) return false;
    r.step = static_cast<int>(std::stoi(key, nullptr, 16));
    return true;
}

bool ChipCursorKey(const std::string& key, ChipRegEdit& r) {
    if (key == KeyUp)
        r.index -= 1;
    else if (key == KeyDown)
        r.index += 1;
    else if (key == KeyPgUp)
        r.index -= 5;
    else if (key == KeyPgDn)
        r.index += 5;
    else if (key == KeyHome)
        r.index = 0;
    else if (key == KeyEnd)
        r.index = r.count - 1;
    else
        return false;
    r.refresh = true;
    return true;
}

void ChipClampCursor(ChipRegEdit& r) {
    r.index = std::clamp(r.index, 0, std::max(0, r.count - 1));
}

std::string ChipRegLineHead(const std::string& name) {
    return (name + std::string(50, '.')).substr(0, 50) + " : ";
}

void ChipByteRegLine(int row, ChipRegEdit& r) {
    const std::string reg = HexZ(static_cast<uint32_t>(r.index), 2);
    Locate(row, 1);
    Print(ChipRegLineHead(reg + " Register " + reg) + HexZOr(r.valid, static_cast<uint32_t>(r.value), 2));
    r.refresh = false;
}

bool ChipValueKey(const std::string& key, ChipRegEdit& r, int promptRow, const std::string& prompt,
                  const std::function<void(int)>& write) {
    const int step = 1 << std::clamp(r.step, 0, 15);
    if (key == KeyLeft) {
        if (r.valid && (r.value >> r.step) != 0) write(r.value - step);
    } else if (key == KeyRight) {
        if (r.valid && r.value + step < r.limit) write(r.value + step);
    } else if (key == KeyEnter) {
        Locate(promptRow, 1);
        const std::string text = Trim(LineInput(prompt, false));
        ClearPromptRow(promptRow);
        // Only a whole hexadecimal number is written: an empty or mistyped answer would
        // otherwise put 0 into a live chip register. One past the register's width is
        // refused, never cut to the bits the chip takes.
        const bool hex = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c));
        });
        if (const double v = hex ? ValAmp("&H" + text) : 0; hex && TypedFits(text, v, 0, r.limit - 1))
            write(static_cast<int>(v));
    } else {
        return false;
    }
    r.refresh = true;
    return true;
}

void ChipRegLegend(int row, bool leadingBlank) {
    Locate(row, 1);
    Print(std::string(leadingBlank ? " " : "") +
          "<Up><Dn><Pu><Pd><Home><End> Sel_Reg     <Lf><Rg><ENTER> Sel_RegValue");
}

// ---- Chip eye capture --------------------------------------------------------------------

int ChipEomOffset(int rateMode) {
    return rateMode == 1 ? 60 : 16;
}

bool ChipEomCapture(int selection, int rateMode, ChipEye& eye,
                    const std::function<EomResult(int, ChipEye&)>& capture,
                    const std::function<void(int)>& after) {
    for (int ch = 0; ch < 4; ++ch) {
        if (!ChipSelHas(selection, ch)) continue;
        // A chip that stopped answering has said so once; the other channels would only
        // fail after it.
        const EomResult got = capture(ch, eye);
        if (got == EomResult::Failed) return false;
        EomMatrix m;
        ChipEyeToEom(eye, m);
        DrawEomEye(ch, ChipEomOffset(rateMode), m, 0, 0);
        // The file holds counts the chip sent, never the cells of an eye it did not measure.
        if (got == EomResult::Captured) WrEomTxt(m);
        if (after) after(ch);
    }
    return true;
}

// ---- Channel selection and status column -------------------------------------------------

void ChipSelStep(int& sel) {
    sel = (sel + 1) % 5;
}

bool ChipSelHas(int sel, int channel) {
    return sel == 0 || sel == channel + 1;
}

char ChipSelLetter(int sel) {
    return "A1234"[std::clamp(sel, 0, 4)];
}

void ChipStatusColumn(int refresh, int vRange, int autoEye, int sel) {
    Color(14, 0);
    Locate(2, 78);
    Print(Hex(static_cast<uint32_t>(refresh)));
    Locate(3, 78);
    Print(Hex(static_cast<uint32_t>(vRange)));
    Locate(5, 78);
    Print(Hex(static_cast<uint32_t>(autoEye)));
    Locate(6, 78);
    Print(std::string(1, ChipSelLetter(sel)));
    Color(7, 0);
}

// ---- A board without the chip ------------------------------------------------------------

void Zqva_SayNoChip(int Sx, const std::string& name, const std::string& chip, std::string& key) {
    // A board the link did not reach has had its message: only a board that answered lacks
    // the chip. One that gave the detection no answer is named, and nothing is concluded
    // about its chips.
    const IfLink link = ZqLink(Sx);
    if (!LinkConclusion(link)) return;
    const bool noBoard = name == kNoBrdName || name == kSkipBrdName;
    const std::string text =
        noBoard ? LinkMsgText(link, RTrim(kNoBrdName)) : name + "  -  No " + chip + " on this Brd";
    MsgLineWait(kEyePromptRow, 12, 15, text, key, 1000);
}

// ---- Link keys ---------------------------------------------------------------------------

void ChipLinkCheck(int boardType) {
    int type = boardType, ok = 0;
    Tqva_Chk_Com(type, ok);
}

void ChipToggleUpdate(int& refresh) {
    Tqva_ComReset();
    refresh ^= 1;
}

// ---- Eye array views ---------------------------------------------------------------------

void ChipEyeFromMap(const EyeMap& map, ChipEye& eye) {
    for (int r = 0; r < kEyeRows; ++r)
        for (int c = -kEyeMaxPhase; c <= kEyeMaxPhase; ++c) eye.At(r, c) = map.At(r, c);
}

void ChipEyeToMap(const ChipEye& eye, EyeMap& map) {
    for (int r = 0; r < kEyeRows; ++r)
        for (int c = -kEyeMaxPhase; c <= kEyeMaxPhase; ++c) map.At(r, c) = eye.At(r, c);
}

// Row r of the eye monitor's matrix is the r-th row of its reply (one phase, drawn along x
// from the phase offset, and one line of "EOM.txt"); the eye array keeps it as row r,
// columns 0 to 63, whichever chip sent it.
void ChipEyeFromEom(const EomMatrix& m, ChipEye& eye) {
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c) eye.At(r, c) = m[r][c];
}

void ChipEyeToEom(const ChipEye& eye, EomMatrix& m) {
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c) m[r][c] = eye.At(r, c);
}

} // namespace k7q
