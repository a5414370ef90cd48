/*
 * Runs a single-key menu loop: a pass redraws the screen, waits for a key, upper-cases it and
 * calls the matching routine, then starts over. Sx is filled in once before the loop and reused by
 * later passes. Branches that leave output on screen pause first, because the next pass clears it.
 */
#include "production/gentest.h"

#include "baseboard/runmode.h"
#include "hwaccess/dpr.h"
#include "hwaccess/modreg.h"
#include "platform/console.h"
#include "platform/time.h"
#include "production/eeprmenu.h"
#include "production/ptpmenu.h"
#include "production/temphist.h"
#include "production/tempmon.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/screen.h"
#include "ui/textparse.h"

namespace k7q {

namespace {
// Keep the row order in step with the "NPTFEYBS2DQ" string given to HotKeysBracketed. Keys 0 and 4
// work without a row here.
const char* const kLegend[] = {
    " <N> Serial Number",
    " <P> Chk T9B-QZ27T PTP Link",
    " <T> Temperature all Board",
    " <F> Display Temperature Log Data from FPGA",
    " <E> Display Primary Temp Log data from EEPR",
    " <Y> Display Secondary Temp Log data from EEPR",
    " <B> Burn Temperature Log Data in EEPR (Primary)",
    " <S> Save Primary Temp Log data from EEPR in File",
    " <2> Save Secondary Temp Log data from EEPR in File",
    " <D> Burn Dummy Temperature data in EEPR if missing",
    " <Q> Quit",
};

// Block 1 is the primary log, 2 the secondary. The short sleep keeps the screen visible before the
// menu clears it.
void SaveLogScreen(const char* title, int block) {
    Cls();
    PrintLn(title);
    SaveTempLogInfo(block);
    SleepMs(200);
}
} // namespace

void T9b_GenTestMenu() {
    int Sx = 2, ok = 0;
    QZ27x_ChkSelx(Sx, ok);
    for (;;) {
        Cls();
        Color(15, 0);
        PrintLn("T9B Generic Test Menu");
        PrintLn(std::string(22, '-'));
        Color(7, 0);
        PrintLn();
        for (const char* row : kLegend) PrintLn(row);
        HotKeysBracketed(4, 2, "NPTFEYBS2DQ", 14, 0);
        Color(7, 0);
        Locate(20, 1);
        std::string key;
        WaitKey(key);
        key = UCaseKey(key);
        if (key == "0") {
            Cls();
            // Only y or Y goes ahead; a bare Enter returns to the menu.
            if (UCase(LineInput("Power down all QZ27T Module - Sure [N]")) == "Y") T9bRunModeMod(0);
        } else if (key == "4") {
            T9bRunModeMod(4);
            // Both are reset after the mode change and before VSetDprAccType, so that call doesn't
            // start from the earlier values.
            gDprPage = -1;
            gDprAccType = -1;
            // Only the low four bits decide: 0x10 gives 1, 0x12 gives 0.
            VSetDprAccType((Sx & 0xF) == 0 ? 1 : 0);
        } else if (key == "N") {
            QZ27t_EeprMenu();
        } else if (key == "P") {
            QZ27t_PtpRegMenu();
        } else if (key == "T") {
            TempMonitoring();
        } else if (key == "F") {
            T9b_GetHistTempData(2, 4);
            PressAnyKey();
        } else if (key == "E") {
            DispEeprTempHist(1);
            PressAnyKey();
        } else if (key == "Y") {
            DispEeprTempHist(2);
            PressAnyKey();
        } else if (key == "B") {
            BurnTempHist();
            PressAnyKey();
        } else if (key == "S") {
            SaveLogScreen("Save Primary Temperature Log data in file", 1);
        } else if (key == "2") {
            SaveLogScreen("Save Secondary Temperature Log data in file", 2);
        } else if (key == "D") {
            BurnDummyTempHist();
            PressAnyKey();
        } else if (key == "Q" || key == KeyEsc) {
            // The only way out; an unmatched key just redraws the menu.
            return;
        }
    }
}

} // namespace k7q
