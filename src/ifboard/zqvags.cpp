#include "ifboard/zqvags.h"

#include "hwaccess/ifboot.h"
#include "hwaccess/ifdebug.h"
#include "hwaccess/ifdefs.h"
#include "hwaccess/ifdetect.h"
#include "hwaccess/ifpic.h"
#include "hwaccess/ifuart.h"
#include "hwaccess/modreg.h"
#include "hwaccess/picfwlist.h"
#include "ifboard/chipframe.h"
#include "ifboard/chipmenus.h"
#include "ifboard/gsaccess.h"
#include "ifboard/gseye.h"
#include "ifboard/gsregset.h"
#include "ifboard/gsscreen.h"
#include "module/eyeplot.h"
#include "module/lnkcnt.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/program.h"
#include "platform/time.h"
#include "state/globals.h"
#include "transceiver/fpgareg.h"
#include "ui/gfxscreen.h"
#include "ui/msgline.h"
#include "ui/numentry.h"
#include "ui/numtext.h"
#include "ui/screen.h"
#include "ui/textparse.h"

#include <algorithm>
#include <span>
#include <string>

namespace k7q {

namespace {

// ---- Board types and units ---------------------------------------------------------------

// The one board whose GS units are numbered cable drivers first (opened only from the EBx
// board menu, never from the GS menu).
constexpr int kTypeCdFirst = 40;
constexpr int kGsMenuTypes[] = {2, 5, 7, 240};
constexpr int kScreenTypes[] = {0, 2, 5, 7, 240, kTypeCdFirst};

bool OneOf(int type, std::span<const int> list) {
    return std::find(list.begin(), list.end(), type) != list.end();
}

const char* const kUnitNames[4] = {" - EQ1 (GS12141)", " - CD1 (GS12181)", " - EQ2 (GS12141)",
                                   " - CD2 (GS12181)"};
const char* const kUnitNamesCdFirst[4] = {" - CD1 (GS12181)", " - CD2 (GS12181)", " - EQ2 (GS12141)",
                                          " - EQ1 (GS12141)"};

std::string UnitText(int type, int unit) {
    std::string s = Hex(static_cast<uint32_t>(unit));
    if (unit >= 1 && unit <= 4) s += (type == kTypeCdFirst ? kUnitNamesCdFirst : kUnitNames)[unit - 1];
    return s;
}

// The transceiver channel behind each unit: EQ1 and CD1 sit on the first link, EQ2 and
// CD2 on the second, whatever the unit numbering.
int UnitLch(int type, int unit, int lch0, int lch1) {
    static const bool kSecond[4] = {false, false, true, true};
    static const bool kSecondCdFirst[4] = {false, true, true, false};
    return (type == kTypeCdFirst ? kSecondCdFirst : kSecond)[unit - 1] ? lch1 : lch0;
}

// ---- Registers and commands --------------------------------------------------------------

constexpr int kStatus0 = 0x7386, kStatusLow0 = 0x86, kStatusWords = 3;
// Registers from here up are the chip's own words: Enter does not write them.
constexpr int kEnterLimit = 0x7380;
constexpr int kRegLimit = 0x10000;

constexpr char kEscChipReset = 0x0B, kEscLduC = 0x11;
constexpr int kChRate3G = 3, kPlayAll = 15;

// ---- Screen layout -----------------------------------------------------------------------

constexpr int kPromptRow = 24;
constexpr int kEyeY = 215, kGsEyeX1 = 160, kGsEyeX2 = 300, kModEyeX = 440;
constexpr int kPmaRow = 14, kPmaCol = 75;
constexpr int kLnkRow = 16, kLnkCol = 2;
const std::string kBlankRow(78, ' ');

const char* const kLegend[] = {
    " <F1-F4>  Select Unit Add.......:                                             ",
    " <0-9,S>  Select Adjust Step....:                                             ",
    "                                                                              ",
    " <A> AEye    <E> GsEye        <L> LduC        <V> Verify PIC             P-Adj",
    " <*> QAEye   <X> LchAEye      <O> Bidir Out   <F> Flash+Chk PIC          <CUp>",
    " <R> Res7F   <Y> Auto Qck     <I> Bidir In    <Z> Re-Detect              <CDn>",
    "                                                                           <+>",
    "                                                                           <->",
};
constexpr int kLegendRow = 5;

// Values kept for the whole run.
ChipEyeParams gEyeP{20, 0}; // the bandwidth stays 0 on this screen
float gV1 = 0, gV2 = 0;
bool gRailsRead = false; // whether gV1 and gV2 are the board's last reading
ChipEye gEye;

struct GsScreen {
    GsScreen(int& sx, int l0, int l1, const std::string& t, int i) : Sx(sx), lch0(l0), lch1(l1), title(t), info(i) {}
    int& Sx;
    int lch0, lch1;
    std::string title;
    int info;

    ChipRegEdit reg{};
    ChipPma pma{};
    int detect = 1;
    bool redraw = false;
    bool status = false;
    int autoEye = 0;
    int gsEyeX = kGsEyeX1;

    // Board data of the last detection.
    std::string brdStatus{}, name{}, key{};
    int type = 255, rev = 255, comp = 255, sel = 0;
    // Firmware choice of the last full redraw.
    int listState = 0, updFlag = 0;
    std::string desc{}, fwFile{};
};

std::string Word(int v) {
    return HexZ(static_cast<uint32_t>(v), 4);
}

std::string GsRdWord(GsScreen& s, int unit, int addr) {
    return GsWord(GsRead(ZqLink(s.Sx), unit, addr));
}

void GsWr(GsScreen& s, int unit, int addr, int data) {
    GsWrite(ZqLink(s.Sx), unit, addr, data);
}

// A decimal entry within lo..hi: the nearest integer of the number typed, 0 for anything else;
// one past the field is refused (false, value left alone).
bool AskInt(const std::string& prompt, int& value, int lo, int hi, bool question = true) {
    return DecVal(LineInput(prompt, question), value, lo, hi);
}

// A question on the prompt row, with the row blanked before and after.
bool AskOnPromptRow(const std::string& prompt, int& value, int lo, int hi) {
    Locate(kPromptRow, 1);
    Print(kBlankRow);
    Locate(kPromptRow, 1);
    const bool taken = AskInt(prompt, value, lo, hi, false);
    Locate(kPromptRow, 1);
    Print(kBlankRow);
    return taken;
}

// Rails the board carries a monitor for: type 7 has both besides the common ones.
int RailsOf(int type, int rev) {
    return type == 7 ? 2 : GsRails(type, rev);
}

// ---- Detection and full redraw -----------------------------------------------------------

// False when the board is not one this screen manages: the screen then ends.
bool Detect(GsScreen& s) {
    if (!LinkDetectFw(ZqLink(s.Sx), s.brdStatus, s.name, s.key, s.type, s.rev, s.comp)) return false;
    // Read wherever the redraw shows them, so a rail is never shown from a stale reading.
    if (RailsOf(s.type, s.rev) > 0) {
        int err = 0;
        Zqva_RCmd_RdVolt(s.Sx, 0, gV1, gV2, err);
        gRailsRead = err == kErrOk;
    }
    Zqva_EnterDebug(s.Sx);
    s.sel = s.comp >> 5 & 7;
    if (s.detect == 2) {
        SleepMsFixed(10);
        Zqva_ComPrint(s.Sx, 0, std::string{kEsc, kEscChipReset});
        SleepMsFixed(500);
    }
    s.detect = 0;
    if (!GsTakeBoard(ZqLink(s.Sx), kScreenTypes, s.type, s.name, s.sel, s.comp)) return false;
    s.reg.count = gRegNbr[0];
    s.redraw = true;
    return true;
}

void Redraw(GsScreen& s) {
    Cls();
    Color(15, 0);
    Locate(1, 1);
    Print("               FW:  ");
    Locate(1, 1);
    Color(13, 0);
    Print(s.title.substr(0, 10));
    Color(15, 0);
    for (int i = 0; i < static_cast<int>(std::size(kLegend)); ++i) {
        Locate(kLegendRow + i, 1);
        Print(kLegend[i]);
    }
    std::string chosen;
    Tqva_PIC_UpdSel(0, s.key, s.listState, s.desc, s.updFlag, chosen);
    s.fwFile = chosen.empty() ? "" : chosen + ".hex";
    s.reg.refresh = s.type != 0;
    GsShowFirmwareWords(ZqLink(s.Sx), s.type, s.sel, s.desc);

    int fg = 0;
    const std::string state = GsFirmwareState(s.listState, s.updFlag, fg);
    Locate(3, 2);
    Color(fg, 0);
    Print(s.name + state);

    GsShowRails(RailsOf(s.type, s.rev), gRailsRead, gV1, gV2);
    Color(7, 0);
    s.pma.refresh = true;
    s.redraw = false;
}

// ---- Every turn --------------------------------------------------------------------------

void Turn(GsScreen& s) {
    ChipRegLegend(kPromptRow);
    Color(14, 0);
    Locate(5, 35);
    Print(UnitText(s.type, s.reg.unit));
    ChipStepValue(6, s.reg.step);
    Color(14, 0);
    Locate(10, 27);
    Print(Hex(static_cast<uint32_t>(s.autoEye)));
    Locate(9, 26);
    Print(DecZ(gEyeP.lch, 2));
    if (s.status) {
        const int a = s.sel == 0 ? kStatus0 : kStatusLow0;
        std::string t = "Status 86/87/88: ";
        for (int k = 0; k < kStatusWords; ++k) t += (k ? "-" : "") + GsRdWord(s, s.reg.unit, a + k);
        Locate(2, 21);
        Color(14, 0);
        Print(t);
        s.status = false;
    }
    if (s.reg.refresh) GsShowRegLine(ZqLink(s.Sx), s.reg);
    if (s.pma.refresh) {
        ChipPmaColumn(s.Sx, gEyeP.lch, s.pma, kPmaRow, kPmaCol);
        s.pma.refresh = false;
    }
    Color(7, 0);
    QZ27x_DisLnkCnt(s.Sx, kLnkRow, kLnkCol, s.info, 0);
}

// ---- Commands ----------------------------------------------------------------------------

// True when the chip sent its whole eye; only then is it drawn.
bool GsEye(GsScreen& s) {
    if (!Zqva_GS_Eye(s.Sx, s.reg.unit, gEye)) return false;
    EyeMap map;
    ChipEyeToMap(gEye, map);
    QZ27x_DrawEye(s.gsEyeX, kEyeY, map, 0, 0);
    return true;
}

// Leaves debug mode for the board's own command set, sets the channels' direction on the
// boards that have switchable channels, and comes back.
void Bidir(GsScreen& s, int play) {
    Zqva_ExitDebug(s.Sx);
    std::string key, name;
    int err = 0;
    Zqva_RCmd_BrdInfo(s.Sx, 1, s.type, s.rev, s.comp, key, name, err);
    if (s.type == 5 || s.type == 7) Zqva_ChConf4(s.Sx, 0, kChRate3G, 0, 0, play);
    Zqva_EnterDebug(s.Sx);
}

void ResetUnits(GsScreen& s) {
    Cls();
    GsResetUnits(ZqLink(s.Sx));
    s.detect = 1;
    SleepMsFixed(500);
}

FlashEnd Flash(int& Sx, const std::string& file, int program, int& nErr) {
    return Zqva_Flash(Sx, file, program, 1, 1, nErr);
}

void FlashThis(GsScreen& s, int program) {
    GsFlashThisBoard(program, ZqLink(s.Sx), s.fwFile, s.name,
                     [&](int p, int& nErr) { return Flash(s.Sx, s.fwFile, p, nErr); });
    s.detect = 1;
}

// Every active slot's board against the firmware its own key chooses; Sx comes back to
// the board the screen is on.
void FlashAll(GsScreen& s, int program) {
    const int saved = s.Sx;
    GsSlotAccess a;
    a.lastSlot = std::min(gMaxMod, 7);
    a.reaches = [](int m) { return (gModAct >> m & 1) != 0; };
    a.select = [&](int m) { s.Sx = (s.Sx & ~0xF00) | m << 8; };
    a.link = [&] { return ZqLink(s.Sx); };
    a.flash = [&](const std::string& file, int p, int& nErr) { return Flash(s.Sx, file, p, nErr); };
    GsFlashAllBoards(program, a);
    s.Sx = saved;
    s.detect = 1;
}

bool IsKey(const std::string& key, char upper) {
    return UCaseKey(key) == std::string(1, upper);
}

// False when the key leaves the screen.
bool Dispatch(GsScreen& s, const std::string& key) {
    if (IsKey(key, 'I') || IsKey(key, 'O')) {
        Bidir(s, IsKey(key, 'O') ? kPlayAll : 0);
    } else if (IsKey(key, 'L')) {
        Zqva_ComPrint(s.Sx, 0, std::string{kEsc, kEscLduC});
        SleepMsFixed(150);
        s.detect = 1;
    } else if (key == "e") {
        GsEye(s);
    } else if (key == "E") {
        // A chip that refuses stops the repetition: its message took the key that would
        // have ended it, and the next key is a command again.
        bool whole = true;
        do whole = GsEye(s);
        while (whole && !KeyWaiting());
        if (whole) Inkey(); // the key that stopped the captures does nothing else
    } else if (IsKey(key, 'R')) {
        ResetUnits(s);
    } else if (IsKey(key, 'Z')) {
        Cls();
        s.detect = key == "Z" ? 2 : 1;
    } else if (key == "v") {
        FlashThis(s, 0);
        s.pma.refresh = true;
    } else if (key == "V") {
        FlashAll(s, 0);
        s.pma.refresh = true;
    } else if (key == "f") {
        FlashThis(s, 1);
    } else if (key == "F") {
        FlashAll(s, 1);
    } else if (ChipPmaSelectKey(key, ChipLayout::Register, s.pma)) {
    } else if (key == "+" || key == "-") {
        if (ChipPmaValueKey(s.Sx, gEyeP.lch, key, ChipLayout::Register, s.pma) && s.autoEye == 1)
            ChipQuickEye(s.Sx, gEyeP, gEye, kModEyeX, kEyeY);
    } else if (IsKey(key, 'A')) {
        ChipModuleEye(s.Sx, gEyeP, gEye, kModEyeX, kEyeY);
    } else if (key == "*") {
        ChipQuickEye(s.Sx, gEyeP, gEye, kModEyeX, kEyeY);
    } else if (IsKey(key, 'Y')) {
        s.autoEye ^= 1;
    } else if (IsKey(key, 'X')) {
        AskOnPromptRow(" Input Eye_lch (0-20) ", gEyeP.lch, 0, 20);
        s.pma.refresh = true;
    } else if (key == "/" || key == "?") {
        s.status = true;
    } else if (key == " ") {
        QZ27x_DisLnkCnt(s.Sx, kLnkRow, kLnkCol, s.info, 1);
    } else if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') {
        ChipStepKey(key, s.reg);
    } else if (IsKey(key, 'S')) {
        // A larger step would not fit a 16-bit register.
        AskOnPromptRow(" Select Step for Adjust (0-15)", s.reg.step, 0, 15);
    } else if (const int slot = TqvaMenuModuleSlot(key); slot >= 0 && slot < 4) { // F1-F4
        const int unit = slot + 1;
        s.reg.unit = unit;
        s.gsEyeX = unit % 2 == 1 ? kGsEyeX1 : kGsEyeX2;
        gEyeP.lch = UnitLch(s.type, unit, s.lch0, s.lch1);
        s.reg.refresh = true;
        s.pma.refresh = true;
    } else if (ChipCursorKey(key, s.reg)) {
        s.reg.refresh = true;
    } else if (key == KeyLeft || key == KeyRight || key == KeyEnter) {
        if (s.reg.count <= 0) return true;
        const int addr = gRegAdd[0][s.reg.index];
        if (key == KeyEnter) {
            if (addr >= kEnterLimit) return true;
            Locate(kPromptRow, 1);
            Print(kBlankRow);
            Locate(kPromptRow, 1);
        }
        ChipValueKey(key, s.reg, kPromptRow, " Input new value (hexa)",
                     [&](int v) { GsWr(s, s.reg.unit, addr, v); });
        s.reg.refresh = true;
    } else if (key == KeyEsc || IsKey(key, 'Q')) {
        return false;
    }
    return true;
}

// ---- Menu --------------------------------------------------------------------------------

const char* const kMenuRows[] = {
    " <X> Sx value: 0x...                    <L> Lch0:  ",
    "                                        <M> Lch1:  ",
    "                                        <I> Info:  ",
    "",
    " <1> J2F_SDTI                           <F1-F4> T9B1-A to T9B1-D",
    "                                        <F5-F8> T9b2-A to T9B2-D",
    "",
    " <G> Generic GSxxx",
};
constexpr int kMenuFirstRow = 4;

// The key names of the given menu rows and columns in yellow, column by column.
void MenuHotKeys(std::initializer_list<int> rows, int firstCol, int lastCol) {
    for (int c = firstCol; c <= lastCol; ++c) {
        std::string mask;
        for (int r = kMenuFirstRow; r <= *std::max_element(rows.begin(), rows.end()); ++r) {
            const std::string line = kMenuRows[r - kMenuFirstRow];
            const bool hot = std::find(rows.begin(), rows.end(), r) != rows.end();
            mask += hot && c <= static_cast<int>(line.size()) ? line[c - 1] : ' ';
        }
        HotKeysVert(kMenuFirstRow, c, mask, 14, 0);
    }
}

void DrawMenu(int Sx, int lch0, int lch1, int info) {
    Cls();
    Color(15, 0);
    PrintLn("ZQVA GS Menu");
    PrintLn("-------------");
    Color(7, 0);
    for (int i = 0; i < static_cast<int>(std::size(kMenuRows)); ++i) {
        Locate(kMenuFirstRow + i, 1);
        Print(kMenuRows[i]);
    }
    MenuHotKeys({4, 8, 11}, 2, 4);
    MenuHotKeys({4, 5, 6}, 41, 43);
    MenuHotKeys({8, 9}, 41, 47);
    Color(7, 0);
    Locate(4, 18);
    Print(Word(Sx));
    Locate(4, 51);
    Print(DecZ(lch0, 2));
    Locate(5, 51);
    Print(DecZ(lch1, 2));
    Locate(6, 51);
    Print(DecZ(info, 2));
}

// module: the slot an F key chose (-1: another target).
void OpenTarget(int& Sx, int lch0, int lch1, const std::string& title, int info, std::string& key,
                int module) {
    // The board behind a module the unit does not run (none in the slot, or its PIC silent
    // from power-up) cannot be reached: it is named as a board not detected. The selection
    // falls back on a module the unit runs, whose board is not opened under this one's name.
    const bool unreachable = module >= 0 && !(gModAct >> module & 1);
    const int chosen = Sx;
    int ok = 0;
    QZ27x_ChkSelx(Sx, ok);
    if (unreachable) {
        Zqva_SayNoChip(chosen, kNoBrdName, "GS", key);
        return;
    }
    Zqva_GS_Open(Sx, kGsMenuTypes, lch0, lch1, title, info, key);
}

} // namespace

void Zqva_GS_Open(int& Sx, std::span<const int> types, int lch0, int lch1, const std::string& title, int info,
                  std::string& key) {
    std::string status, name, brdKey;
    int type = 255, rev = 255, comp = 255;
    if (!LinkDetectFw(ZqLink(Sx), status, name, brdKey, type, rev, comp)) return;
    if (!OneOf(type, types)) {
        Zqva_SayNoChip(Sx, name, "GS", key);
        return;
    }
    Zqva_EnterDebug(Sx);
    Zqva_GS_EditReg(Sx, 1, lch0, lch1, title, info);
    Zqva_ExitDebug(Sx);
}

void Zqva_GS_Menu(int& Sx, int info, const std::string& firstKey) {
    int lch0 = 0, lch1 = 0;
    std::string title;
    std::string key = UCaseKey(firstKey);
    for (;;) {
        bool target = false;
        const int m = TqvaMenuModuleSlot(key);
        if (key == "X") {
            Sx = InputHex(" Sx value", kSxMax);
            int ok = 0;
            QZ27x_ChkSelx(Sx, ok);
        } else if (key == "L") {
            // A transceiver channel of the module: one past its last would select none.
            AskInt(" Lch0 (Dec)", lch0, 0, kXcvrLastCh);
        } else if (key == "M") {
            AskInt(" Lch1 (Dec)", lch1, 0, kXcvrLastCh);
        } else if (key == "I") {
            AskInt(" Displayed Info (0=Off 1=VCRC_Cod 2=VCRC_21Ch 3=ECRC)", info, 0, 3);
        } else if (key == "1") {
            Sx = (Sx & 0xF0) | 1;
            lch0 = lch1 = 3;
            title = " GS J2F";
            target = true;
        } else if (m >= 0) {
            Sx = (Sx & 0xF2) | m << 8;
            lch0 = 20;
            lch1 = 18;
            title = " GS T9B-" + std::string(1, static_cast<char>('A' + m));
            target = true;
        } else if (key == "G") {
            title = " GS xxx";
            target = true;
        } else if (key == "Q" || key == KeyEsc) {
            return;
        }
        if (target) {
            OpenTarget(Sx, lch0, lch1, title, info, key, m);
            if (!firstKey.empty()) return;
        }
        DrawMenu(Sx, lch0, lch1, info);
        Locate(19, 1);
        WaitKey(key);
        key = UCaseKey(key);
    }
}

void Zqva_GS_EditReg(int& Sx, int unit, int lch0, int lch1, const std::string& title, int info) {
    GsScreen s(Sx, lch0, lch1, title, info);
    s.reg.unit = unit;
    s.reg.step = 0;
    s.reg.index = 0;
    s.reg.limit = kRegLimit;
    s.reg.refresh = false;
    s.pma.refresh = false;
    gEyeP.lch = lch0;
    gEyeP.bw = 0;
    gGsDbg = 2;
    GfxScreenInit();
    // The firmware list is read in its directory; a screen that does not open on its board
    // leaves the directory it found current, as the menu's file keys expect it.
    const std::string entryDir = CurDir();
    Tqva_PIC_Version();
    for (;;) {
        if (s.detect != 0 && !Detect(s)) {
            ChDir(entryDir);
            ChipLeave();
            return;
        }
        if (s.redraw) Redraw(s);
        Turn(s);
        SleepMsFixed(10);
        const std::string key = PollKey(0);
        if (!Dispatch(s, key)) {
            ChipLeave();
            return;
        }
        ChipClampCursor(s.reg);
        SleepMsFixed(10);
    }
}

} // namespace k7q
