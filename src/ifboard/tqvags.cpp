#include "ifboard/tqvags.h"

#include "hwaccess/dpr.h"
#include "hwaccess/ifboot.h"
#include "hwaccess/ifdebug.h"
#include "hwaccess/ifdefs.h"
#include "hwaccess/ifdetect.h"
#include "hwaccess/ifpic.h"
#include "hwaccess/ifuart.h"
#include "hwaccess/picfwlist.h"
#include "ifboard/chipframe.h"
#include "ifboard/chipmenus.h"
#include "ifboard/gsaccess.h"
#include "ifboard/gseye.h"
#include "ifboard/gsregset.h"
#include "ifboard/gsscreen.h"
#include "module/eyeplot.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/program.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/filesel.h"
#include "ui/gfxscreen.h"
#include "ui/msgline.h"
#include "ui/numentry.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace k7q {

namespace {
// ---- GS registers and PIC escapes both tools send ----------------------------------------
constexpr int kResetReg = 0x7F;
constexpr int kResetAll = 0xAD00;
constexpr int kCpuReg = 0x02;
constexpr int kLinkTestReg = 0x7304;
constexpr int kStatusReg = 0x7386; // three status words
constexpr int kStatusWords = 3;
constexpr int kEditEnd = 0x7380; // firmware and status words above: Enter does not write there
constexpr int kRegLimit = 0x10000;
constexpr int kAddrSpaceEnd = 0x7FFFFF; // 23-bit register addresses
constexpr int kUnits = 4;
constexpr int kEditSet = 0, kMenuSet = 1, kReadBackSet = 62;
constexpr int kDbgGsReset = 0x0B, kDbgLduC = 0x11;
constexpr int kResetWaitMs = 500;
constexpr int kPromptRow = 24;
constexpr int kEyeX = 400, kEyeY = 215, kMarkX = 200, kMarkY = 215;
constexpr int kSetFirstRow = 12, kSetCol = 70;
const std::string kWordFile = "GS121XX_Config_2_E_0_27.txt";

std::string GsRdWord(int unit, int reg) {
    return GsWord(GsRead(TqLink(), unit, reg));
}

void GsWr(int unit, int reg, int data, int flag30 = 0) {
    GsWrite(TqLink(), unit, reg, data, flag30);
}

constexpr int kDataMax = 0xFFFF; // 16-bit registers

// A hexadecimal answer; text that is not hexadecimal reads as 0. Every digit counts: a number
// past any range stays past it, never cut to its low bits.
int64_t HexAnswer(const std::string& line) {
    return static_cast<int64_t>(std::min(ValAmp("&H" + line), 1e15));
}
// A hexadecimal answer for a field of 0..max; false, with NumberRefused, past it.
bool AskHexField(const std::string& prompt, int max, int& value) {
    const std::string line = LineInput(prompt);
    const int64_t v = HexAnswer(line);
    if (!TypedFits(line, static_cast<double>(v), 0, max)) return false;
    value = static_cast<int>(v);
    return true;
}

std::string SlotLetter(int slot) {
    return std::string(1, static_cast<char>('A' + slot));
}

// ---- Production screen ------------------------------------------------------------------

const char* const kUnitChip[kUnits + 1] = {"", "(GS12141)", "(GS12181)", "(GS12141)", "(GS12181)"};

const char* const kLegend[] = {
    " <F1-F4>  Select Unit Add.......:                                    PMA Adj",
    " <1>-<F>  Select Adjust Step....:                                    <CUp>",
    "                                                                     <CDn>",
    " <O> AEye   <E> GsEye       <L> LduC        <V> Verify PIC           <+>",
    " <*> Quick  <X> AEye        <1> Dump        <F> Flash+Chk PIC        <->",
    " <R> Res7F  <Y> Auto Qck    <2> Fill        <Z> Re-Detect               ",
};
constexpr int kLegendRow = 5;

// What the screen keeps for the whole run.
struct Kept {
    ChipEyeParams eye; // first values 20 and 3
    float v1 = 0, v2 = 0;
    bool railsRead = false; // whether v1 and v2 are the board's last reading
    ChipEye arr;
};

struct Board {
    std::string status, name, key;
    int type = 255, rev = 255, comp = 255;
    int selector = -1; // register map: 0 the 0x7300 block, 1 low addresses
};

struct Screen {
    int detect = 1; // 1 detect, 2 detect after a reset of every GS unit
    bool redraw = false;
    bool statusShow = false;
    int autoEye = 0;
    ChipRegEdit r;
    ChipPma pma;
    Board b;
    std::string fwFile;
    std::string unitText;
    int Sx = 0;
};

constexpr int kManagedTypes[] = {0, 2, 5, 240};

bool HasRails(const Board& b) {
    return GsRails(b.type, b.rev) > 0;
}

// Detection of the current module's board; false when the screen cannot manage it.
bool Detect(Screen& s, Kept& k) {
    Board& b = s.b;
    b = Board{};
    if (!LinkDetectFw(TqLink(), b.status, b.name, b.key, b.type, b.rev, b.comp)) return false;
    if (HasRails(b)) {
        int err = 0;
        Tqva_RCmd_RdVolt(0, k.v1, k.v2, err);
        k.railsRead = err == kErrOk;
    }
    Tqva_EnterDebugFast();
    b.selector = b.comp >> 5;
    if (s.detect == 2) {
        SleepMsFixed(10);
        Tqva_Comprint(0, DbgEscape({kDbgGsReset}));
        SleepMsFixed(kResetWaitMs);
    }
    s.detect = 0;
    if (!GsTakeBoard(TqLink(), kManagedTypes, b.type, b.name, b.selector, b.comp)) return false;
    s.redraw = true;
    return true;
}

void FullRedraw(Screen& s, const Kept& k) {
    const Board& b = s.b;
    Cls();
    Color(15);
    Locate(1, 1);
    Print(" T9B_6J9W/9W8Z Fw:  ");
    for (int i = 0; i < static_cast<int>(std::size(kLegend)); ++i) {
        Locate(kLegendRow + i, 1);
        Print(kLegend[i]);
    }
    Locate(kLegendRow + static_cast<int>(std::size(kLegend)), 1);
    Print(std::string(72, ' '));
    ChipCounterLabel(ChipLayout::Register);

    int listState = 0, updFlag = 0;
    std::string desc, chosen;
    Tqva_PIC_UpdSel(0, b.key, listState, desc, updFlag, chosen);
    s.fwFile = chosen.empty() ? "" : chosen + ".hex";

    s.r.refresh = b.type != 0;
    GsShowFirmwareWords(TqLink(), b.type, b.selector, desc);

    Locate(1, 69);
    Color(7);
    Print(" T9B-" + DecStr((gCurMod >> 2) + 1) + " " + SlotLetter(gCurMod & 3));

    Locate(3, 2);
    Print(b.name);
    int fg = 0;
    const std::string state = GsFirmwareState(listState, updFlag, fg);
    Color(fg);
    Print(state);

    GsShowRails(GsRails(b.type, b.rev), k.railsRead, k.v1, k.v2);
    Color(7);
    s.redraw = false;
}

int CurReg(const Screen& s) {
    return gRegAdd[kEditSet][s.r.index];
}

void TurnItems(Screen& s, const Kept& k) {
    Color(15);
    ChipRegLegend(kPromptRow);
    Color(14);
    const int unit = s.r.unit;
    const std::string chip = unit >= 1 && unit <= kUnits ? kUnitChip[unit] : "";
    s.unitText = Hex(static_cast<uint32_t>(unit)) + ChipUnitName(unit) + chip;
    ChipUnitValue(kLegendRow, unit, chip);
    ChipStepValue(kLegendRow + 1, s.r.step);
    Color(14);
    Locate(10, 26);
    Print(Hex(static_cast<uint32_t>(s.autoEye)));
    Locate(9, 23);
    Print(DecZ(k.eye.lch, 2) + "/" + Hex(static_cast<uint32_t>(k.eye.bw)));
    if (s.statusShow) {
        std::string t;
        for (int i = 0; i < kStatusWords; ++i) t += (i ? "-" : "") + GsRdWord(unit, kStatusReg + i);
        Locate(1, 40);
        Color(14);
        Print(t);
    }
    if (s.r.refresh) GsShowRegLine(TqLink(), s.r);
    if (s.pma.refresh) {
        ChipPmaColumn(s.Sx, k.eye.lch, s.pma, kSetFirstRow, kSetCol);
        s.pma.refresh = false;
    }
    Color(7);
    ChipCounterPanel(ChipLayout::Register, 0);
}

// True when the chip sent its whole eye; only then is it drawn.
bool DrawGsEye(int unit, Kept& k) {
    if (!Tqva_GS_Eye(unit, k.arr)) return false;
    EyeMap map;
    ChipEyeToMap(k.arr, map);
    QZ27x_DrawEye(kEyeX, kEyeY, map, 0, 0);
    return true;
}

// True when a range typed for Dump or Fill stays within the chips' 23-bit address space (its
// start and its count each within it, as typed); a range past its end is refused before
// anything is accessed. An empty range (a count of 0 or less) touches no register and passes:
// Dump still writes its (empty) file.
bool RangeOk(int64_t start, int64_t count) {
    if (count <= 0) return true;
    if (start < 0 || start + count - 1 > kAddrSpaceEnd) {
        ErrMsg("Range beyond the GS address space (max 7FFFFF)");
        return false;
    }
    return true;
}

void Dump(int unit) {
    Cls();
    const std::string first = LineInput("Start add (hexa):");
    if (first.empty()) return;
    const int64_t start = HexAnswer(first);
    int count = 0;
    if (!TypedFits(first, static_cast<double>(start), 0, kAddrSpaceEnd) ||
        !AskHexField("Nbr of data (hexa):", kAddrSpaceEnd + 1, count) || !RangeOk(start, count))
        return;
    std::vector<std::string> lines;
    for (int64_t a = start; a < start + count; ++a) {
        const int reg = static_cast<int>(a);
        const std::optional<int> v = GsRead(TqLink(), unit, reg);
        // The file shows where the reading stopped; what follows was never asked.
        lines.push_back(HexZ(static_cast<uint32_t>(reg), 4) + " " + GsWord(v));
        if (!v) break;
    }
    if (const FileResult r = WriteLinesAtomic("GS_Dump.txt", lines); !r)
        ErrMsg("GS Dump - Cannot write GS_Dump.txt" + r.Why());
    else
        FileSavedMsg("GS_Dump.txt");
}

void Fill(int unit) {
    Cls();
    const std::string first = LineInput("Fill Start add (hexa):");
    if (first.empty()) return;
    const int64_t start = HexAnswer(first);
    int count = 0, data = 0;
    if (!TypedFits(first, static_cast<double>(start), 0, kAddrSpaceEnd) ||
        !AskHexField("Nbr of data (hexa):", kAddrSpaceEnd + 1, count) ||
        !AskHexField("Data value  (hexa):", kDataMax, data) || !RangeOk(start, count))
        return;
    for (int64_t a = start; a < start + count; ++a) GsWr(unit, static_cast<int>(a), data);
}

void ReadBack(const Screen& s) {
    Cls();
    PrintLn("Read Register from Unit " + s.unitText);
    // A set that did not read whole is not saved: the file would pass for the chip's.
    if (Tqva_GS_RdRegSet("Read from Unit " + s.unitText, kReadBackSet, s.r.unit))
        Tqva_GS_SvRegVal("ReadBack.dat", kReadBackSet);
}

void FlashThis(const Screen& s, int wr) {
    GsFlashThisBoard(wr, TqLink(), s.fwFile, s.b.name,
                     [&](int p, int& nErr) { return Tqva_Flash(s.fwFile, p, 1, 1, nErr); });
}

// Verifying takes every slot the selection reaches; programming every active one, each
// selected after its heading. The current module is selected again afterwards.
void FlashAll(int program) {
    int saved = gCurMod;
    GsSlotAccess a;
    a.lastSlot = gMaxMod;
    if (program) {
        a.reaches = [](int m) { return (gModAct >> m & 1) != 0; };
        a.select = [](int m) { VSelMod(m); };
    } else {
        a.reaches = [](int m) { return VSelMod(m) == 0; };
        a.select = [](int) {};
    }
    a.link = TqLink;
    a.flash = [](const std::string& file, int p, int& nErr) { return Tqva_Flash(file, p, 1, 1, nErr); };
    GsFlashAllBoards(program, a);
    VSelMod(saved);
}

// One key of the turn, read as typed: some commands differ by case.
std::string TurnKeyRaw() {
    return PollKey(10);
}
} // namespace

void Tqva_GS_EditReg(int& unit) {
    static Kept k;
    TqvaOneModule();
    gGsDbg = 2;
    unit = 1;
    Screen s;
    s.r.unit = 1;
    s.r.step = 0;
    s.r.index = 0;
    s.r.refresh = false;
    s.r.limit = kRegLimit;
    s.pma.sel = 0;
    s.pma.refresh = false;
    GfxScreenInit();
    // The firmware list is read in its directory; a screen that does not open on its board
    // leaves the directory it found current, as the menu's file keys expect it.
    const std::string entryDir = CurDir();
    Tqva_PIC_Version();

    for (;;) {
        s.Sx = gCurMod << 8;
        if (s.detect != 0) {
            if (!Detect(s, k)) {
                ChDir(entryDir);
                ChipLeave();
                return;
            }
            s.r.count = gRegNbr[kEditSet];
            ChipClampCursor(s.r);
            if (s.r.count <= 0) s.r.index = 0;
        }
        if (s.redraw) FullRedraw(s, k);
        TurnItems(s, k);

        const auto write = [&](int v) { GsWr(s.r.unit, CurReg(s), v); };
        const std::string raw = TurnKeyRaw();
        const std::string key = UCaseKey(raw);
        if (key == "1") {
            Dump(s.r.unit);
            s.redraw = true;
        } else if (key == "2") {
            Fill(s.r.unit);
            s.redraw = true;
            s.r.refresh = true;
        } else if (key == "L") {
            Tqva_Comprint(0, DbgEscape({kDbgLduC}));
            SleepMsFixed(150);
            s.detect = 1;
        } else if (raw == "e") {
            DrawGsEye(s.r.unit, k);
        } else if (raw == "E") {
            // A chip that refuses stops the repetition: its message took the key that
            // would have ended it.
            while (DrawGsEye(s.r.unit, k) && Inkey().empty()) {
            }
        } else if (key == "R") {
            Cls();
            GsResetUnits(TqLink());
            s.detect = 1;
            SleepMsFixed(kResetWaitMs);
        } else if (raw == "Z") {
            Cls();
            s.detect = 2;
        } else if (raw == "z") {
            Cls();
            s.detect = 1;
        } else if (raw == "v") {
            FlashThis(s, 0);
            s.detect = 1;
        } else if (raw == "V") {
            FlashAll(0);
            s.detect = 1;
        } else if (raw == "f") {
            FlashThis(s, 1);
            s.detect = 1;
        } else if (raw == "F") {
            FlashAll(1);
            s.detect = 1;
        } else if (ChipPmaSelectKey(key, ChipLayout::Register, s.pma)) {
            s.pma.refresh = true;
        } else if (ChipPmaValueKey(s.Sx, k.eye.lch, key, ChipLayout::Register, s.pma)) {
            s.pma.refresh = true;
            if (s.autoEye == 1) ChipQuickEye(s.Sx, k.eye, k.arr, kMarkX, kMarkY);
        } else if (key == "O") {
            ChipModuleEye(s.Sx, k.eye, k.arr, kEyeX, kEyeY);
        } else if (key == "*") {
            ChipQuickEye(s.Sx, k.eye, k.arr, kMarkX, kMarkY);
        } else if (key == "Y") {
            s.autoEye ^= 1;
        } else if (key == "X") {
            ChipAskEyeParams(kPromptRow, k.eye);
        } else if (key == "/" || key == "?") {
            s.statusShow = true;
        } else if (key == " ") {
            ChipCounterPanel(ChipLayout::Register, 1);
        } else if (ChipStepKey(key, s.r)) {
        } else if (ChipUnitKey(key, s.r)) {
            unit = s.r.unit;
            s.r.refresh = true;
        } else if (key == "S") {
            ReadBack(s);
            s.redraw = true;
        } else if (s.r.count > 0 && ChipCursorKey(key, s.r)) {
            s.r.refresh = true;
        } else if (s.r.count > 0 && key == KeyEnter) {
            // The firmware and status words at the top of the map are not typed over.
            if (CurReg(s) < kEditEnd) {
                Locate(kPromptRow, 1);
                Print(std::string(78, ' '));
                ChipValueKey(key, s.r, kPromptRow, " Input new value (hexa)", write);
            }
        } else if (s.r.count > 0 && ChipValueKey(key, s.r, kPromptRow, "", write)) {
        } else if (ChipIsLeaveKey(key)) {
            ChipLeave();
            return;
        }
        if (s.r.count > 0) ChipClampCursor(s.r);
        SleepMs(10);
    }
}

// ---- Menu -----------------------------------------------------------------------------------

namespace {
struct MenuBoard {
    std::string name, key;
    int type = 255, rev = 255, comp = 255;
};

void BoardInfoAndDebug(MenuBoard& b) {
    int err = 0;
    Tqva_RCmd_BrdInfo(0, b.type, b.rev, b.comp, b.key, b.name, err);
    Tqva_RCmd_Debug();
}

bool MenuType(int type) {
    return type == 0 || type == 2 || type == 5;
}

void SelectModule(int m, MenuBoard& b) {
    const int saved = gCurMod;
    int slot = m;
    VSelMod(slot);
    std::string status, name, key;
    int type = 255, rev = 255, comp = 255;
    // A board in its boot loader has been said to be there: the menu stays on its module.
    const bool running = LinkDetectFw(TqLink(), status, name, key, type, rev, comp);
    if (!running || !MenuType(type)) {
        // A board that did not answer is named as the ZQVA menus name it; one of a type this
        // menu does not work with is a choice it refuses.
        if (running && type == 255)
            LinkConclusionMsg(TqLink(), LinkMsgText(TqLink(), RTrim(kNoBrdName)));
        else if (running)
            LinkConclusionMsg(TqLink(), LinkMsgText(TqLink(), "Invalid module selected " + DecStrSp(m + 1)));
        int back = saved;
        VSelMod(back);
        Tqva_DetectBrd(status, name, key, type, rev, comp);
    }
    BoardInfoAndDebug(b);
}

const char* const kMenuLegend[] = {
    " <I> Init Port and set Unit Address",
    " < > Reinit serial Com",
    " <S> Port status",
    " <Z> Reset all GS",
    " <R> Reset one GS",
    " <1> Read Register from Unit 0",
    " <2> Read Register from Unit 1-4",
    " <G> Get Register config",
    " <E> Edit Register",
    " <U> Reset Reg7F",
    " <P> StopCPU Reg02",
    " <L> Load Config File",
};

constexpr int kLegendEnd = 18;

void DrawMenu(const MenuBoard& b) {
    Cls();
    TqvaMenuTitle("T9B_6J9W GSxxxx    115K");
    Locate(2, 1);
    PrintLn("----------------");
    PrintLn();
    PrintLn(" " + b.name);
    PrintLn();
    for (const char* line : kMenuLegend) PrintLn(line);
    // What a command prints without clearing the screen follows the menu text.
    Locate(kLegendEnd, 1);
}

void ReadLoop() {
    Cls();
    int pass = 0;
    for (;;) {
        Locate(1, 1);
        int v = 0;
        // A faulty exchange printed its trace and took a key to go on: the loop ends there,
        // or a link that keeps failing would take every key and never let it end.
        const bool traced = Tqva_GS_Spi(1, 0, 1, kLinkTestReg, 0, v);
        // A read that got no reply has said so: the next would only fail after it.
        if (!GsSpiGotData()) return;
        ++pass;
        Locate(1, 70);
        Print(DecStrSp(pass));
        if (traced || !Inkey().empty()) return;
    }
}

void SpiTest() {
    std::array<int, 64> tx{}, rx{};
    for (int i = 0; i < 64; ++i) tx[i] = i;
    // An exchange that did not come back whole has said so; its zeros are not shown as bytes.
    const bool whole = Tqva_SPI_Xfer(64, tx, rx);
    // Sixteen bytes a row from the row below the legend, so no byte is split at column 80.
    if (Pos() != 1) PrintLn();
    for (int i = 0; i < 64; ++i) {
        Print(whole ? HexZ(static_cast<uint32_t>(rx[i]), 2) + " " : std::string("-- "));
        if (i % 16 == 15) PrintLn();
    }
    PressAnyKey();
}

void RegisterFile(int& unit, std::string& file) {
    for (;;) {
        std::string key, message;
        int clsFirst = 1;
        FileSel("Init Register with data from file - Unit Add=" + Hex(static_cast<uint32_t>(unit)) +
                    "  <F1-F4>",
                "", message, "dat", file, 0, key, clsFirst);
        if (key == KeyEsc) return;
        if (key == KeyF1 || key == KeyF2 || key == KeyF3 || key == KeyF4) {
            unit = key == KeyF1 ? 1 : key == KeyF2 ? 2 : key == KeyF3 ? 3 : 4;
        } else if (key == KeyEnter && !file.empty()) {
            if (Tqva_GS_LdRegVal(file, kMenuSet)) Tqva_GS_WrRegSet(kMenuSet, unit);
        }
    }
}
} // namespace

void Tqva_GS_Menu() {
    TqvaOneModule();
    MenuBoard b;
    BoardInfoAndDebug(b);
    gGsDbg = 2;
    int fileUnit = 0;
    std::string file;

    for (;;) {
        DrawMenu(b);
        std::string key;
        WaitKey(key);
        key = UCaseKey(key);
        Tqva_ComReset();
        if (const int fn = TqvaMenuModuleSlot(key); fn >= 0) {
            SelectModule(fn, b);
        } else if (key == "U") {
            Cls();
            GsWr(0, kResetReg, kResetAll, 1);
        } else if (key == "P") {
            GsWr(0, kCpuReg, 0x0005, 1);
            GsWr(0, kCpuReg, 0x0001, 1);
        } else if (key == " ") {
        } else if (key == "L") {
            Cls();
            Tqva_GS_LdWordFile(kWordFile);
            file = kWordFile;
        } else if (key == "D") {
            ReadLoop();
        } else if (key == "I") {
            Cls();
            PrintLn("Init PIC Port & Set GS Unit Address");
            SleepMsFixed(100);
            GsUnitSetup(TqLink());
            SleepMsFixed(kResetWaitMs);
        } else if (key == "Z") {
            Cls();
            PrintLn("Rset all GS");
            Tqva_Comprint(0, DbgEscape({kDbgGsReset}));
            SleepMsFixed(kResetWaitMs);
        } else if (key == "R") {
            Cls();
            // One of the four units the prompt names: any other number would reach the unit of
            // its low bits.
            const std::string typed = LineInput("Unit (1-4)");
            if (int unit = 0, value = 0; !Trim(typed).empty() && DecVal(typed, unit, 1, 4) &&
                                         AskHexField("Value (hexa)", kDataMax, value)) {
                GsWr(unit, kResetReg, value);
                SleepMsFixed(kResetWaitMs);
            }
        } else if (key == "S") {
            TqvaPortStatus();
        } else if (key == "Y") {
            SpiTest();
        } else if (key == "1") {
            Cls();
            if (int reg = 0; AskHexField("Input register add for read", kAddrSpaceEnd, reg)) {
                PrintLn(GsRdWord(0, reg));
                PressAnyKey();
            }
        } else if (key == "2") {
            Cls();
            if (int reg = 0; AskHexField("Input register add for read", kAddrSpaceEnd, reg)) {
                for (int unit = 1; unit <= kUnits; ++unit) {
                    Print(GsRdWord(unit, reg));
                    if (unit < kUnits) PrintZone();
                }
                PrintLn();
                PressAnyKey();
            }
        } else if (key == "G") {
            RegisterFile(fileUnit, file);
        } else if (key == "E") {
            int unit = 1;
            Tqva_GS_EditReg(unit);
        } else if (key == "Q" || key == KeyEsc) {
            return;
        }
    }
}

} // namespace k7q
