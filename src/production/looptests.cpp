/*
 * Launches the loop-back tests: each launcher puts its test image on the modules, prepares a video
 * standard and hands over to a test screen. Opening comes first because the screen title is taken
 * from the image then running. The fixed-rate launchers share RunFixed and two of the system
 * screens share RunSystem; the others need their own steps between opening and screen. The output
 * standard travels in gOutStd for the standard and serial link screens, but in a local variable
 * for the system ones.
 */
#include "production/looptests.h"

#include "baseboard/inigx.h"
#include "hwaccess/dpr.h"
#include "hwaccess/dprcmd.h"
#include "hwaccess/ifdetect.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/program.h"
#include "production/fpgaimage.h"
#include "production/loopscreens.h"
#include "production/loopsetup.h"
#include "production/loopsys.h"
#include "state/globals.h"
#include "ui/cfgfile.h"
#include "ui/msgline.h"
#include "ui/numentry.h"

namespace k7q {

namespace {
constexpr int kStd1080p = 0x06, kStd1080p6G = 0x46;
constexpr int kUhdModeReg = 0x1804, kUhdStd6 = 0x36;

// What every launcher does before its screen: the test's image on the modules, the
// interface boards listed, and the title from the running image's directory.
std::string Opening(int& Sx, const char* subDir, int modPat, int scanOther, bool scan, const char* suffix,
                    bool showDir = false) {
    ChDir(ProgramDir());
    if (showDir) {
        PrintLn(FitRow("", CurDir()));
        PressAnyKey();
    }
    // Must be set before the next two calls: SelRbf_on_Modules_GH takes the image directory from
    // this global.
    gCodeSubDir = subDir;
    SaveCodeSubDir(gParamPth, gCfgFin, 1);
    SelRbf_on_Modules_GH(1, gCodeSubDir, gFpgaRbfConf, modPat, 1);
    if (scan) Zqva_BrdList(Sx, 1, scanOther, 0);
    // Read only after the image selection above, so the title names the directory of the new
    // image.
    return RunningImageDir(modPat) + suffix;
}

// The fixed-rate tests: 1080p set up at the launcher's presets, then the standard screen.
void RunFixed(int& Sx, const char* subDir, int scanOther, int presetB, int pattern, int rxTxMode,
              bool showDir) {
    std::string title = Opening(Sx, subDir, 255, scanOther, true, " ", showDir);
    int std = kStd1080p;
    gOutStd = kStd1080p;
    LpTst_SetStd(Sx, std, 255);
    LpTst_SetPat(Sx, pattern, 255);
    LpTst_IniStd(Sx, std, 67, presetB, 67, 255);
    int rxRate = 0, txSel = 0, pA = 0, pB = 0, pC = 0;
    LpTst_Std(Sx, title, gLpReg10600, gOutStd, rxRate, txSel, pA, pB, pC, rxTxMode);
}

// The screen gets references: changes to the standard and presets end with these locals, while
// those to gLpReg10600 outlast the screen.
void RunSystem(int& Sx, int modPat, int std, int presetA, int presetB,
               void (*screen)(int, std::string&, int&, int&, int&, int&, int&)) {
    std::string title = Opening(Sx, ".\\Test_fpll_xG", modPat, 0, true, " X ");
    Cls();
    int pA = presetA, pB = presetB, pC = 67;
    screen(Sx, title, gLpReg10600, std, pA, pB, pC);
}
} // namespace

void TstLpTsd(int& Sx) {
    RunFixed(Sx, ".\\Test_3G_TSD", 0, 66, kPatStd, 3, false);
}

void TstLp3G(int& Sx) {
    RunFixed(Sx, ".\\Test_fpll_3G", 0, 66, kPatStd, 3, true);
}

void TstLp6G(int& Sx) {
    RunFixed(Sx, ".\\Test_fpll_6G", 0, 67, kPatStd, 4, false);
}

void TstLp12G(int& Sx) {
    RunFixed(Sx, ".\\Test_fpll_12G", 1, 67, kPatColourBars, 6, false);
}

void TstLpxG(int& Sx) {
    std::string title = Opening(Sx, ".\\Test_fpll_xG", 255, 0, true, " ");
    // A refused number is asked for again.
    std::string entry;
    uint32_t typed = 0;
    // Repeats until the entry is accepted or empty; an empty one skips LpTst_IniStd below and
    // falls back to 1080p.
    do entry = LineInput("Standard (High nible: 0=3G/1G5 4=6G 8=12G C=PmaOnly ''SkipAll):");
    while (!entry.empty() && !LpHexEntry(entry, typed, kLpStdMax));
    int std = kStd1080p;
    if (!entry.empty()) {
        std = static_cast<int>(typed);
        gOutStd = std;
        LpTst_IniStd(Sx, std, 67, 67, 67, 255);
    } else {
        gOutStd = kStd1080p;
    }
    // With both top bits set, only the low nibble goes on to LpTst_SetStd: 0xC6 becomes 0x06. A
    // value such as 0x46 has one of the two bits and stays whole. gOutStd was assigned before this
    // cut.
    if ((std & 0xC0) == 0xC0) std &= 0xF;
    LpTst_SetStd(Sx, std, 255);
    LpTst_SetPat(Sx, kPatStd, 255);
    int rxRate = 0, txSel = 0, pA = 0, pB = 0, pC = 0, mode = 6;
    LpTst_Std(Sx, title, gLpReg10600, gOutStd, rxRate, txSel, pA, pB, pC, mode);
}

void TstLpSys(int& Sx) {
    RunSystem(Sx, 255, kStd1080p, 18, 72, LpTst_Sys);
}

void TstSfpAdp(int& Sx) {
    RunSystem(Sx, 1, kStd1080p, 67, 67, LpTst_SfpAdp);
}

void TstCodLnk(int& Sx) {
    std::string title = Opening(Sx, ".\\Test_fpll_xG", 0xC0, 0, true, " X ");
    Cls();
    IniGx(0, 0x3F);
    for (int slot = 0; slot <= gMaxMod; ++slot) {
        int m = slot;
        // The mask admits slots 0 to 5, the same 0x3F given to IniGx; the register is written only
        // once VSelMod has returned 0 for that slot.
        if ((0x3F >> slot & 1) && VSelMod(m) == 0) VWr8(kUhdModeReg, kUhdStd6);
    }
    int std = kStd1080p6G, pA = 67, pB = 67, pC = 67;
    LpTst_CodLnk(Sx, title, gLpReg10600, std, pA, pB, pC);
}

void TstAuto6G(int& Sx) {
    // Opens without the interface board scan, unlike the other launchers.
    std::string title = Opening(Sx, ".\\Test_fpll_xG", 255, 0, false, " ");
    int std = kStd1080p6G;
    gOutStd = kStd1080p6G;
    LpTst_IniStd(Sx, std, 67, 67, 67, 255);
    if ((std & 0xC0) == 0xC0) std &= 0xF;
    LpTst_SetStd(Sx, std, 255);
    LpTst_SetPat(Sx, kPatStd, 255);
    int rxRate = 0, txSel = 0, pA = 0, pB = 0, pC = 0;
    LpTst_SerLnk(Sx, title, gLpReg10600, gOutStd, rxRate, txSel, pA, pB, pC);
}

} // namespace k7q
