#include "shell/mainmenu.h"

#include "baseboard/detect.h"
#include "baseboard/glkmenu.h"
#include "baseboard/mainstatus.h"
#include "baseboard/sysdetect.h"
#include "hwaccess/dpr.h"
#include "hwaccess/dprcmd.h"
#include "hwaccess/modreg.h"
#include "ifboard/zqvatop.h"
#include "module/modpicmenu.h"
#include "module/pmaadj.h"
#include "module/reconfig.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/ports.h"
#include "platform/program.h"
#include "platform/time.h"
#include "production/fpgamenu.h"
#include "production/gentest.h"
#include "production/looptests.h"
#include "production/temphist.h"
#include "production/tempmon.h"
#include "production/update.h"
#include "shell/paramfile.h"
#include "shell/parammenu.h"
#include "shell/resetmenu.h"
#include "shell/testmenu.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numentry.h"
#include "ui/screen.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace k7q {

namespace {

const char* const kMenuRows[9] = {
    "  1 Tst ZJ TSD   - PMA Menu     R Reset Menu                  F1 Temp 2048x  ",
    "  1 Tst ZJ 3G    ! Beep Mode    P Video Std                   F2 Generic T9b ",
    "  2 Tst ZJ 6G    ? DisVar       M Menu Mt9B                   F3 Tst SFP Adp ",
    "  3 Tst ZJ 12G   * Upd QZ27T    A AutoTst 6G                  F4             ",
    "  4 T9B PC       K ChkLnk       S TQVA Menu                   F5             ",
    "  5 Tst ZJ xG    T Temp         E Burn Temp EEPR              F6             ",
    "  6 Tst ZJ OMB   U Upd DEFAULT  F Log Temp in File            F7             ",
    "  7 Test Point                                                F8             ",
    "  8 Tst Cod Lnk                                               F9 Param Menu  ",
};

struct HotMask {
    int col;
    const char* mask;
};
const HotMask kHotMasks[6] = {{3, "012345678"},  {18, "-!?*KTU  "}, {33, "RPMASEF  "},
                              {48, "         "}, {63, "FFFFFFFFF"}, {64, "123456789"}};

// A number as the console prints it by default: a blank before a positive value, no
// zero before the decimal point, up to seven significant digits.
std::string NumText(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", v);
    std::string s = buf;
    std::string sign = v < 0 ? "-" : " ";
    if (s[0] == '-') s.erase(0, 1);
    if (s.size() > 1 && s[0] == '0' && s[1] == '.') s.erase(0, 1);
    return sign + s;
}

// A whole number typed at a prompt; anything that is not a number counts as 0. A number past
// the int range is refused and asked for again: never its nearest int, never its low bits.
int InputNumber(const std::string& prompt) {
    for (;;) {
        const std::string text = LineInput(prompt);
        errno = 0;
        const long v = std::strtol(text.c_str(), nullptr, 10);
        if (errno != ERANGE && v >= INT_MIN && v <= INT_MAX) return static_cast<int>(v);
        NumberRefused(text);
    }
}

void HostOn() {
    VSetDprAccType(1);
}
void HostOff() {
    VSetDprAccType(0);
}

void MailboxTimingCheck() {
    uint32_t value = 0;
    double t0 = Timer();
    for (int i = 0; i < 1001; ++i) VRd32(0x4000, value);
    Print("VRd32");
    PrintZone();
    PrintLn(NumText(Timer() - t0));
    PrintLn();
    t0 = Timer();
    for (int i = 0; i < 1001; ++i) VWr32(0x4000, value);
    Print("VWr32");
    PrintZone();
    PrintLn(NumText(Timer() - t0));
    PrintLn();
    PressAnyKey();
}

void RunHosted(void (*test)(int&), int& sx) {
    HostOn();
    test(sx);
    HostOff();
}

void RunHostedFresh(void (*menu)(int&)) {
    int sx = 0;
    RunHosted(menu, sx);
}

void Redetect(int mask, int verbosity) {
    ChkGlk(0, 6);
    GetConf(mask, verbosity);
    ReinitHct();
}

// One main-menu key; the first matching row wins and an unknown key does nothing.
void Dispatch(const std::string& key, int& sx) {
    auto is = [&](const char* a, const char* b = nullptr) { return key == a || (b && key == b); };
    if (is("/")) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(gModAct));
        Print(hex);
        PressAnyKey();
    } else if (is("?")) {
        MailboxTimingCheck();
    } else if (is("E", "e")) {
        BurnTempHist();
        PressAnyKey();
    } else if (is("-")) {
        QZ27x_PmaAdj(-1, -1, -1, 0);
    } else if (is("R", "r")) {
        ResetMenu();
    } else if (is("!")) {
        gBeepMode ^= 1;
    } else if (is(" ")) {
        Out(0x2A4, 0);
        Cls();
        // The unit may have changed behind the mailbox layer's back.
        gDprPage = -1;
        gDprAccType = -1;
        Redetect(255, 1);
    } else if (key == KeyF1) {
        SaveTempHist();
    } else if (key == KeyF2) {
        T9b_GenTestMenu();
    } else if (key == KeyF9) {
        ParamMenu();
        Redetect(255, 0);
    } else if (is("*")) {
        if (gGlkPresent == 1) {
            HostOn();
            UpdateMenu();
            HostOff();
        }
    } else if (is("b")) {
        Cls();
        Redetect(0, 0);
    } else if (is("G", "g")) {
        Cls();
        ChkGlk(0, 6);
        ReinitHct();
    } else if (is("p", "P")) {
        Cls();
        VideoStdMenu();
        Redetect(255, 0);
    } else if (is("M", "m")) {
        RunHostedFresh(QZ27t_FpgaMenu);
    } else if (is("K", "k")) {
        RunHostedFresh(QZ27t_ChkLnkMenu);
    } else if (is("0")) {
        RunHosted(TstLpTsd, sx);
    } else if (is("1")) {
        RunHosted(TstLp3G, sx);
    } else if (is("2")) {
        RunHosted(TstLp6G, sx);
    } else if (is("3")) {
        RunHosted(TstLp12G, sx);
    } else if (is("4")) {
        HostOn();
        T9b_TestMenu();
        HostOff();
    } else if (is("5")) {
        RunHosted(TstLpxG, sx);
    } else if (is("6")) {
        RunHosted(TstLpSys, sx);
    } else if (key == KeyF3) {
        RunHosted(TstSfpAdp, sx);
    } else if (is("7")) {
        // The register routines switch host access on themselves.
        int tp = InputNumber("tp");
        Qz27x_Wr32(sx, 0x1004, static_cast<uint32_t>(tp));
        int lch = InputNumber("Lch");
        QZ27x_ReCal(sx, lch, 2);
    } else if (is("8")) {
        RunHosted(TstCodLnk, sx);
    } else if (is("A", "a")) {
        RunHosted(TstAuto6G, sx);
    } else if (is("S", "s")) {
        RunHostedFresh(Zqva_TopMenu);
    } else if (is("T", "t")) {
        TempMonitoring();
    } else if (is("F", "f")) {
        Cls();
        PrintLn("Save Temperature Log data in file");
        SaveTempLogInfo(1);
        SleepMs(1000);
    } else if (is("U", "u")) {
        HostOn();
        ChDir(ProgramDir());
        UpdateDefault("UpdateFpga_T9B.tar.gz");
        HostOff();
        // The package reboots the modules: one that does not come back is left out, as
        // after the update menu's G and R, rather than power-cycled and ending the program.
        GetConf(255, 0, LateModule::LeaveOut);
    } else if (is("Q", "q")) {
        QuitProgram();
    }
}

void DrawMenu() {
    Locate(14, 1);
    for (const char* row : kMenuRows) PrintLn(row);
    for (const auto& m : kHotMasks) HotKeysVert(14, m.col, m.mask, 14, 0);
    DrawBox(13, 1, 23, 80, 0, 1);
}

} // namespace

std::string FirstKeyFromCommandLine(const std::string& cmd) {
    struct Switch {
        const char* text;
        std::string key;
    };
    const Switch switches[] = {{"/AUTO", "A"}, {"/1", "1"}, {"/2", "2"},
                               {"/3", "3"},    {"/6", "6"}, {"/S", KeyF3}};
    for (const auto& s : switches)
        if (cmd.find(s.text) != std::string::npos) return s.key;
    return "";
}

void MainMenu(const std::string& commandLine) {
    std::string key;
    Cls();
    // Releasing the unit reset is the first port access: port access is obtained here.
    Out(0x2A4, 0);
    ChkGlk(1, 22);
    Out(gAuxPort + 1, 13);
    Out(gAuxPort, 63);
    Out(gAuxPort + 1, 12);
    Out(gAuxPort, 160);

    const std::string banner = "<F9> for Param Menu  <F8> Reset Menu  <F7> Pic Menu";
    MsgLine(0, 24, 2, 15, banner);
    SleepMs(1000);
    MsgLine(1, 24, 2, 15, banner);

    if (!ChDir(gParamPth)) {
        // The key read after the notice is dropped, even a start-up hot key.
        MsgLineWait(24, 4, 15, gParamPth + " Path Not Found -> Exe Path used", key, 1000);
        gParamPth = ProgramDir();
    }
    ChDir(ProgramDir());
    // The program's own reads of the configuration say each failure once: the start-up's, the
    // F9 path's two and every pass of the main menu meet the same file.
    CheckConfigDir(gParamPth, gCfgFin, gParamFin);
    GetCodeSubDir(gParamPth, gCfgFin, CfgSay::Once);

    key = Inkey();
    if (key == KeyF9) {
        GetParam(gParamPth, gParamFin, CfgSay::Once);
        ParamMenu();
        SaveParam(gParamPth, gParamFin, 1);
    } else if (key == KeyF8) {
        ResetMenu();
    } else if (key == KeyF7) {
        T9b_DetectHw();
        Qz27tPicMenu();
    }

    GetParam(gParamPth, gParamFin, CfgSay::Once);
    gEnGxRcfg = 1;
    GetConf(255, 0);
    ReinitHct();
    T9b_GetHistTempData(2, 3);
    SleepMs(500);

    key = FirstKeyFromCommandLine(commandLine);
    Cls();
    int sx = 0;
    int dumpAddr = 0;
    for (;;) {
        Dispatch(key, sx);
        Cls();
        GetCodeSubDir(gParamPth, gCfgFin, CfgSay::Once);
        int unused = 0;
        DisMainStatus(dumpAddr, unused);
        DrawMenu();
        Locate(24, 1);
        ShowNotices();
        WaitKey(key);
        ChDir(ProgramDir());
    }
}

void ProgramMain(const std::string& commandLine) {
    IniGlobalVar();
    QZ27x_LdOdiTbl();
    QZ27x_LdRxRateTbl();
    int sx = 0;
    QZ27x_IniRegMap(sx);

    Con().Reset();
    Locate(1, 1);
    CursorOn(false);

    std::string upper = commandLine;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    ChDir(ProgramDir());
    MainMenu(upper);
}

} // namespace k7q
