#include "ifboard/iptest.h"

#include "hwaccess/failrule.h"
#include "hwaccess/modreg.h"
#include "ifboard/chipframe.h"
#include "ifboard/chipmenus.h"
#include "ifboard/ipconfig.h"
#include "ifboard/sfpstatus.h"
#include "module/gxdb.h"
#include "module/gxip.h"
#include "module/i2ceepr.h"
#include "module/lch1719.h"
#include "module/udpcore.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/program.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/filesel.h"
#include "ui/msgline.h"
#include "ui/numentry.h"
#include "ui/numtext.h"
#include "ui/screen.h"
#include "ui/textparse.h"

#include <array>
#include <string>
#include <tuple>
#include <utility>

namespace k7q {

namespace {

constexpr int kToolVersion = 1;
constexpr int kCodeFile = 0x73;
// The start modes: the menu, or one initialisation without a screen.
constexpr int kShowMenu = -1, kIni10G = 1, kIniPreset1 = 2, kIniPreset2 = 3;
constexpr int kLchBase17 = 304, kLchBase19 = 368, kPresetStride = 128;
constexpr int kGrey = 7, kLightGreen = 10, kLightRed = 12, kYellow = 14, kWhite = 15;
// The settings files the A key tunes the two presets from: high rate, high gain.
const std::array<const char*, 2> kPresetFiles = {"GX12G5_HiR_STD.gxc", "GX12G5_HiG_STD.gxc"};

const std::array<const char*, 17> kLegend = {
    " <Fx> Module..................:                          <F9>   ChkAll",
    " <P>  EEPR Selected Preset Nbr:                          <Home> Default Mode",
    " <Y>  Enable Message..........:",
    " <M>  Mod Enbl Pattern LCH17..:                          [Mod8 Mod7 ... Mod1]",
    " <N>  Mod Enbl Pattern LCH19..:                          [Mod8 Mod7 ... Mod1]",
    "",
    " <03> Enb SFP Pass Through - Value:",
    " <1>  Start 10G  SFP loop test",
    " <2>  Start 12G5 SFP loop test - DFE Manual Init from EEPR",
    "",
    " <F> Start 12G5 SFP loop test - Init from GXC File + DFE Trig",
    " <A> Ini/Cal:12G5Pr1(HiR),12G5Pr2(HiG) SaveToEEPR SaveLOG Recall_12G5Pr1",
    "",
    " <S> Save GXDB to EEPR      <K> Check GXDB - EEPR      <R> Read GXDB from EEPR ",
    " <B> EEPR GXDB Log Pr1&2    <L> EEPR GXDB log SelPr    <X> Cur GXDB Log        ",
    " <I> Ini2110 Streaming      <T> Retrig DFE             <E> Bin Dump EEPR       ",
    " <G> Display GXDB data      <U> Tuned Param to EEPR    <W> Swap PR1/PR2        ",
};

// The window words of the dump key: index and hexadecimal digits.
constexpr std::array<std::pair<int, int>, 6> kWinDump = {{{60, 2}, {61, 2}, {62, 2}, {63, 2}, {80, 8}, {81, 8}}};
constexpr std::array<std::tuple<int, int, const char*>, 3> kKeyLabels = {
    {{4, 2, "<Fx>"}, {4, 58, "<F9>"}, {5, 58, "<Home>"}}};

// What one run of the menu works with.
struct IpTst {
    int& Sx;
    int& enable;
    LinkMasks mask{};
    int msg = 0; // the GX routines' messages
    int mod = 0; // module index of F1-F8

    int Both() const { return mask[0] | mask[1]; }
};

void WaitAnyKey() {
    std::string key;
    WaitKey(key);
}

// The result of a burn or check: green "All OK" or light red "Fatal Error", then a key.
void ShowAllOk(int status) {
    if (status == 0) {
        Color(kLightGreen);
        PrintLn("All OK");
    } else {
        Color(kLightRed);
        PrintLn("Fatal Error");
    }
    Color(kGrey);
    WaitAnyKey();
}

// "OK" in green or "Error" in light red, back to grey.
void ShowOk(bool ok) {
    Color(ok ? kLightGreen : kLightRed);
    PrintLn(ok ? "OK" : "Error");
    Color(kGrey);
}

// A log screen stays a second; a key in that second holds it until one more.
void LogPause() {
    SleepMs(1000);
    if (!Inkey().empty()) PressAnyKey();
}

void Log(IpTst& t, int selector) {
    int errors = 0;
    QZ27x_T9b1719_GxDB_Log(t.Sx, t.enable, selector, gIpTstGp, gIpTstFdfe, gIpTstTqva, gIpTstFpma, 1, errors);
    LogPause();
}

// The links of the masks at one speed, as far as the PMA: cores, PLLs and CDRs, PMA.
void IniLinks(IpTst& t, int speed) {
    Udp_EnaCores(t.Sx, t.enable, gSfpTstLoop);
    QZ27x_T9b1719_Gx_Ini(t.Sx, t.enable, speed, t.msg);
}

void IniPma(IpTst& t, int speed) {
    QZ27x_T9b1719_IniFpma(t.Sx, t.mask[0], t.mask[1], speed, gIpTstGp, gIpTstFpma);
}

void IniBoards(IpTst& t, int speed, int code) {
    Zqva_9W8Z_GXDB_IPini(t.Sx, t.mask, speed, gIpTstGp, gIpTstTqva, code);
}

// One adaptive DFE run per link, the taps stored in the set under the preset. False when a
// link's adaptation gave no taps; noTaps gets the modules of such links (bit m: slot m).
bool TrigDfe(IpTst& t, int preset, int* noTaps = nullptr) {
    return QZ27x_T9b1719_DfeAvg(t.Sx, t.mask[0], t.mask[1], gIpTstGp, gIpTstFdfe, preset, kToolVersion, 1, 1,
                                t.msg, noTaps);
}

// The cores off (or looping), then the links brought up from the set.
void IniChain(IpTst& t, int speed, int code) {
    Udp_EnaCores(t.Sx, t.enable, gSfpTstLoop);
    T9b1719_GxIP_IniChain(t.Sx, t.mask, t.enable, speed, code, gIpTstGp, gIpTstFdfe, gIpTstTqva, gIpTstFpma, t.msg);
}

void Ini10G(IpTst& t) {
    IniChain(t, kGxSpeed10G, kGxCode10G);
}

void Ini12G5FromEepr(IpTst& t) {
    int errors = 0;
    const int failed = QZ27x_T9b1719_GxDB_RdEepr(t.Sx, gIpTstPreset, gIpTstGp, gIpTstFdfe, gIpTstTqva,
                                                 gIpTstFpma, 0, errors);
    if (errors != 0) {
        // A module that stopped answering, or whose EEPROM did, has said so; the reader's own
        // word is for a preset that did not read from a module that answers.
        if (TakeSlotsConclusion(failed)) ErrMsg("QZ27x_T9b1719_GxDB_RdEepr - Error: " + DecStr(errors));
        return;
    }
    IniChain(t, kGxSpeed12G5, kGxCodePreset | gIpTstPreset);
}

// A settings file of the program directory; false on Esc.
bool SelectCfgFile(std::string& file) {
    ChDir(ProgramDir());
    for (;;) {
        std::string message, key;
        int clsFirst = 1;
        file.clear();
        FileSel("Select Cfg File for T9b_Gx12G5_SetUp", "", message, "gxc", file, 0, key, clsFirst);
        if (key == KeyEsc) return false;
        if (key == KeyEnter && !file.empty()) return true;
    }
}

bool BuildFromFile(IpTst& t, const std::string& file, int preset) {
    int status = 0;
    QZ27x_GxDB_Build(t.Sx, file, preset, t.enable, gIpTstGp, gIpTstFdfe, gIpTstTqva, gIpTstFpma, status);
    return status == 0;
}

void KeyFromFile(IpTst& t) {
    std::string file;
    if (!SelectCfgFile(file)) return;
    Cls();
    PrintLn(" <F> Start 12G5 SFP loop test - Init from GXC File + DFE Trig");
    if (BuildFromFile(t, file, gIpTstPreset)) {
        IniLinks(t, kGxSpeed12G5);
        IniPma(t, kGxSpeed12G5);
        IniBoards(t, kGxSpeed12G5, kCodeFile);
        TrigDfe(t, gIpTstPreset);
    }
    if (t.msg) WaitAnyKey();
}

void KeyReinitBoards(IpTst& t) {
    std::string file;
    if (!SelectCfgFile(file)) return;
    Cls();
    PrintLn(" <C> Reinit TQVA");
    if (BuildFromFile(t, file, gIpTstPreset)) IniBoards(t, kGxSpeed12G5, kCodeFile);
}

// Both presets tuned from their files and burnt, logged, then preset 1 brought back on the
// next pass. A preset whose file did not load is not burnt: the set then holds the other
// preset's settings or none. A module with a link whose adaptation gave no taps keeps its
// preset in the EEPROM as it was: the set holds the file's untuned taps for it.
void KeyTunePresets(IpTst& t, int& startMode) {
    Cls();
    ChDir(ProgramDir());
    t.mask = {0xFF, 0xFF};
    t.enable = 0xFF;
    for (int p = 1; p <= 2; ++p) {
        const std::string file = kPresetFiles[p - 1];
        Print("Init pres #" + DecStr(p) + " in 12G5 with data from File: " + file + "  ");
        const bool loaded = BuildFromFile(t, file, p);
        bool adapted = false;
        int noTaps = 0;
        if (loaded) {
            IniLinks(t, kGxSpeed12G5);
            if (t.msg) WaitAnyKey();
            IniPma(t, kGxSpeed12G5);
            IniBoards(t, kGxSpeed12G5, kGxCodePreset | p);
            adapted = TrigDfe(t, p, &noTaps);
        }
        // A link left without taps only by a module that stopped answering (its message said
        // so) was not tuned: not an error of the preset, and no pass.
        const int deaf = noTaps & ~SlotsNotFailed(noTaps);
        if (loaded && !adapted && noTaps != 0 && deaf == noTaps) {
            Color(kGrey);
            PrintLn("--");
        } else {
            ShowOk(loaded && adapted);
        }
        if (t.msg) {
            WaitAnyKey();
            PrintLn();
        }
        Print("Save init to EEPR  ");
        const LinkMasks burn = {t.mask[0] & ~noTaps, t.mask[1] & ~noTaps};
        int errors = 0;
        if (loaded && (burn[0] | burn[1]) != 0)
            GxDbBurnKeepingTheRows(t.Sx, t.mask, burn[0], burn[1], deaf, p, 3, gIpTstGp, gIpTstFdfe,
                                   gIpTstTqva, gIpTstFpma, t.msg, errors);
        if (loaded && (burn[0] | burn[1]) != 0 && errors == 0 && deaf != 0) {
            // A module that stopped answering was not saved: no pass for the save.
            Color(kGrey);
            PrintLn("--");
        } else {
            ShowOk(loaded && (burn[0] | burn[1]) != 0 && errors == 0);
        }
        if (loaded && (noTaps & ~deaf) != 0) {
            std::string mods;
            for (int m = 0; m < 8; ++m)
                if ((noTaps & ~deaf) >> m & 1) mods += " Mod" + GxSlotName(m);
            Color(kLightRed);
            PrintLn("Preset #" + DecStr(p) + " kept as it was in EEPR (no DFE taps):" + mods);
            Color(kGrey);
        }
        if (t.msg) WaitAnyKey();
    }
    PrintLn("Save GXDB Log to file (All Pre-Selection from EEPR)");
    int errors = 0, selector = 0;
    QZ27x_T9b1719_GxDB_Log(t.Sx, t.enable, selector, gIpTstGp, gIpTstFdfe, gIpTstTqva, gIpTstFpma, 1, errors);
    WaitAnyKey();
    PrintLn("Restore Preset #1");
    gIpTstPreset = 1;
    startMode = kIniPreset1;
}

void KeyBurn(IpTst& t, int mode) {
    int status = 0;
    QZ27x_T9b1719_GxDB_Burn(t.Sx, t.mask[0], t.mask[1], gIpTstPreset, mode, gIpTstGp, gIpTstFdfe, gIpTstTqva,
                            gIpTstFpma, t.msg, status);
    ShowAllOk(status);
}

// Both cores of the selected module stream every channel to each other.
void KeyStreamLoop(IpTst& t) {
    Udp_IniCore(t.Sx, gUdpReg, 1);
    Udp_IniCore(t.Sx, gUdpReg + kUdpCoreSpan, 2);
    for (int ch = 0; ch <= 63; ++ch) {
        Udp_StaStream(t.Sx, gUdpReg, ch, 2, 0, 0);
        Udp_StaStream(t.Sx, gUdpReg + kUdpCoreSpan, ch, 1, 0, 0);
    }
}

void KeyWindowDump(IpTst& t) {
    for (int slot = 0; slot <= gMaxMod; ++slot) {
        if (!(gModAct >> slot & 1) || !(t.enable >> slot & 1)) continue;
        int sx = GxSlotSx(t.Sx, slot);
        Print("nMod:" + Hex(static_cast<uint32_t>(slot)) + "  ");
        for (const auto& [index, digits] : kWinDump) {
            uint32_t v = 0;
            QZ27x_RdWin(sx, index, v);
            // A word the module did not send is shown as such, in its width.
            const std::string word = HexZOr(ChipModuleAnswered(sx), v, digits);
            Print(HexZ(static_cast<uint32_t>(index), 3) + ":" + word + " ");
        }
        PrintLn();
    }
    WaitAnyKey();
}

// Presets 1 and 2 of the selected links change places. A link is rewritten only when
// both of its presets were read: a block that failed to read must not be burnt into the
// other's place.
void KeySwapPresets(IpTst& t) {
    if (LineInput(" Swap 12G5 Preset 1&2 in Eepr - Are you sure [N]") != "Y") return;
    Cls();
    PrintLn("Swap 12G5 Preset 1&2 in Eepr");
    t.enable = t.Both();
    int errors = 0, failed = 0;
    for (int slot = 0; slot <= gMaxMod; ++slot) {
        if (!(gModAct >> slot & 1) || !(t.enable >> slot & 1)) continue;
        int sx = GxSlotSx(t.Sx, slot);
        for (int k = 0; k < 2; ++k) {
            if (!(t.mask[k] >> slot & 1)) continue;
            const int lch = k == 0 ? kIpLchA : kIpLchB, base = k == 0 ? kLchBase17 : kLchBase19;
            PrintLn("Swap Prs1&2 on Module" + Hex(static_cast<uint32_t>(slot + 1)) + " LCh=" + DecStr(lch));
            auto block = [&](int mode, bool scratch, int address) {
                int size = kGxBlockSize, version = kGxDbVersion, status = 0;
                if (scratch)
                    QZ27x_BurnEepr_GxData(sx, mode, size, version, slot, lch, gIpSwapGp, gIpSwapFdfe, gIpSwapTqva,
                                          gIpSwapFpma, address, status);
                else
                    QZ27x_BurnEepr_GxData(sx, mode, size, version, slot, lch, gIpTstGp, gIpTstFdfe, gIpTstTqva,
                                          gIpTstFpma, address, status);
                errors += status;
                if (status != 0) failed |= 1 << slot;
                return status == 0;
            };
            const bool read1 = block(0, false, base);
            const bool read2 = block(0, true, base + kPresetStride);
            if (!read1 || !read2) continue;
            gIpSwapGp[slot][lch][3] = 1;
            block(3, true, base);
            gIpTstGp[slot][lch][3] = 2;
            block(3, false, base + kPresetStride);
        }
    }
    PrintLn();
    const std::string passed = "All OK";
    int passRow = 0; // where the pass stands, as printed
    if (errors != 0 && SlotsNotFailed(failed) == 0) {
        // Every module that failed stopped answering and has had its message: the summary
        // would only repeat it, and no pass is claimed.
        PrintLn();
    } else if (errors != 0) {
        Color(kLightRed);
        PrintLn("Error during process!!");
    } else {
        Color(kLightGreen);
        PrintLn(passed);
        passRow = CsrLin() - 1;
    }
    Color(kGrey);
    WaitAnyKey();
    // The log that follows is an action of its own: when a module fails in it, the swap's
    // pass above would stand green over a run that failed, and it goes.
    const uint64_t scrolls = ConsoleScrolls();
    int logErrors = 0, selector = 0;
    QZ27x_T9b1719_GxDB_Log(t.Sx, t.enable, selector, gIpTstGp, gIpTstFdfe, gIpTstTqva, gIpTstFpma, 1,
                           logErrors);
    const int logged = gModAct & t.enable & 0xFF;
    const int row = passRow - static_cast<int>(ConsoleScrolls() - scrolls);
    if (passRow > 0 && row >= 1 && (logErrors != 0 || SlotsNotFailed(logged) != logged)) {
        const int atRow = CsrLin(), atCol = Pos();
        Color(kGrey);
        Locate(row, 1);
        Print(std::string(passed.size(), ' '));
        Locate(atRow, atCol);
    }
    LogPause();
}

// M and N: a list of module numbers 1-8; "0" clears, an empty line keeps. A list naming a
// module past the unit's eight is refused and keeps the mask: never the modules of its low
// bits.
void EditMask(int row, int& mask) {
    Color(kYellow);
    Locate(row, 33);
    std::string text = Trim(LineInput("(Mod List)"));
    Color(kGrey);
    if (text.empty()) return;
    if (text == "0") {
        mask = 0;
        return;
    }
    uint32_t bits = 0;
    int err = 0;
    ParseBitList(text, 1, bits, err);
    if (err != 0 || bits > 0xFF)
        NumberRefused(text);
    else
        mask = static_cast<int>(bits);
}

void Draw(const IpTst& t) {
    Cls();
    Color(kWhite);
    PrintLn("ZQVA T9B Test IP - Tools Version:0x" + HexZ(kToolVersion, 2));
    PrintLn(std::string(38, '-'));
    Color(kGrey);
    PrintLn();
    for (size_t i = 0; i < kLegend.size(); ++i) {
        Locate(4 + static_cast<int>(i), 1);
        Print(kLegend[i]);
    }
    Color(kYellow);
    for (const auto& [row, col, text] : kKeyLabels) {
        Locate(row, col);
        Print(text);
    }
    HotKeysVert(5, 2, "<<<< <<< << <<<<", kYellow, 0);
    HotKeysVert(5, 3, "PYMN 012 FA SBIG", kYellow, 0);
    HotKeysVert(5, 4, ">>>> 3>> >> >>>>", kYellow, 0);
    HotKeysVert(5, 5, "     >          ", kYellow, 0);
    HotKeysBracketed(17, 29, "KLTU", kYellow, 0);
    HotKeysBracketed(17, 56, "RXEW", kYellow, 0);
    Color(kLightGreen);
    const std::array<std::tuple<int, int, std::string>, 7> values = {{
        {1, 58, DateStr() + "  " + TimeStr()},
        {4, 33, Hex(static_cast<uint32_t>(t.mod + 1))},
        {5, 33, Hex(static_cast<uint32_t>(gIpTstPreset))},
        {6, 33, Hex(static_cast<uint32_t>(t.msg))},
        {7, 33, Bin8(t.mask[0])},
        {8, 33, Bin8(t.mask[1])},
        {10, 37, HexZ(static_cast<uint32_t>(gSfpTstLoop), 3)},
    }};
    for (const auto& [row, col, text] : values) {
        Locate(row, col);
        Print(text);
    }
    Color(kGrey);
}

} // namespace

void Zqva_T9b_TstIP(int& Sx, int& enable, int& startMode) {
    if (gIpTstPreset == 0) gIpTstPreset = 1;
    IpTst t{Sx, enable};
    t.mask = {enable, enable};
    if (startMode == kIniPreset1) gIpTstPreset = 1;
    if (startMode == kIniPreset2) gIpTstPreset = 2;
    const bool runOnce = startMode == kIni10G || startMode == kIniPreset1 || startMode == kIniPreset2;
    if (!runOnce && startMode != kShowMenu) {
        ErrMsg("Zqva_T9b_TstIP - Invalid IniMode: 0x" + Hex(static_cast<uint32_t>(startMode)));
        startMode = kShowMenu;
    }
    for (;;) {
        enable = t.Both();
        if (startMode == kIni10G) Ini10G(t);
        if (startMode == kIniPreset1 || startMode == kIniPreset2) Ini12G5FromEepr(t);
        startMode = kShowMenu;
        if (runOnce) return;

        Draw(t);
        std::string key;
        WaitKey(key);
        key = UCaseKey(key);
        Locate(24, 1);

        const int fKey = TqvaMenuModuleSlot(key);
        if (key == KeyHome) {
            t.msg = 0;
            gIpTstPreset = 1;
            t.mask = {0xFF, 0xFF};
        } else if (key == KeyF9) {
            T9b_SfpStatus(Sx, 0, 255);
        } else if (fKey >= 0) {
            t.mod = fKey;
            Sx = GxSlotSx(Sx, fKey);
        } else if (key == "P") {
            gIpTstPreset = gIpTstPreset + 1 > 2 ? 1 : gIpTstPreset + 1;
        } else if (key == "Y") {
            t.msg ^= 1;
        } else if (key == "M" || key == "N") {
            EditMask(key == "M" ? 7 : 8, t.mask[key == "M" ? 0 : 1]);
        } else if (key == "0" || key == "3") {
            Cls();
            gSfpTstLoop = key == "0" ? 0 : 3;
            Udp_EnaCores(Sx, enable, gSfpTstLoop);
        } else if (key == "1") {
            Cls();
            PrintLn(" <1> Start 10G  SFP loop test");
            startMode = kIni10G;
        } else if (key == "2") {
            Cls();
            PrintLn(" <2> Start 12G5 SFP loop test - DFE Manual Init from EEPR ");
            startMode = kIniPreset1;
        } else if (key == "F") {
            KeyFromFile(t);
        } else if (key == "C") {
            KeyReinitBoards(t);
        } else if (key == "A") {
            KeyTunePresets(t, startMode);
        } else if (key == "S" || key == "K") {
            Cls();
            Color(kWhite);
            PrintLn(key == "S" ? "Save GxDB in EEPR" : "Check GxDB in EEPR");
            if (key == "K") PrintLn();
            Color(kGrey);
            KeyBurn(t, key == "S" ? 3 : 1);
        } else if (key == "R") {
            int status = 0;
            QZ27x_T9b1719_GxDB_RdEepr(Sx, gIpTstPreset, gIpTstGp, gIpTstFdfe, gIpTstTqva, gIpTstFpma, 0, status);
        } else if (key == "B") {
            Cls();
            PrintLn("<B> Save GXDB Log to file (Preset 1 & 2 from EEPR)");
            Log(t, 0);
        } else if (key == "L") {
            Cls();
            PrintLn("<L> Save GXDB Log to file (Preset #" + DecStr(gIpTstPreset) + " from EEPR)");
            Log(t, gIpTstPreset);
        } else if (key == "X") {
            Cls();
            PrintLn("<X> Save GXDB Log to file (Current GXDB data)");
            Log(t, -1);
        } else if (key == "I") {
            Cls();
            Udp_IniDefault(Sx, 255, 0);
        } else if (key == "T") {
            Cls();
            PrintLn("Retrig FPGA DFE");
            TrigDfe(t, gIpTstPreset);
        } else if (key == "E") {
            Cls();
            int bus = kEprBus, addr = kEprAdd, size = kEprSize;
            QZ27x_I2cEprDump(Sx, bus, addr, size, "QZ27t");
        } else if (key == "G") {
            int mod = t.mod, view = 1;
            QZ27x_T9b1719_GxDB_Dis(Sx, mod, view, gIpTstGp, gIpTstFdfe, gIpTstTqva, gIpTstFpma);
        } else if (key == "U") {
            int status = 0;
            Zqva_T9bIP_HUpd_GXDB(Sx, t.mask, gIpTstPreset, kToolVersion, gIpTstGp, gIpTstFdfe, gIpTstTqva,
                                 gIpTstFpma, status);
        } else if (key == "4") {
            KeyStreamLoop(t);
        } else if (key == "5") {
            KeyWindowDump(t);
        } else if (key == "W") {
            KeySwapPresets(t);
        } else if (key == "Q" || key == KeyEsc) {
            return;
        }
    }
}

} // namespace k7q
