#include "baseboard/sysdetect.h"

#include "baseboard/ctrlregs.h"
#include "baseboard/detect.h"
#include "baseboard/genlock.h"
#include "baseboard/glkmenu.h"
#include "baseboard/runmode.h"
#include "hwaccess/dpr.h"
#include "hwaccess/dprdefs.h"
#include "hwaccess/failrule.h"
#include "hwaccess/fpgacmd.h"
#include "module/modpicmenu.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/ports.h"
#include "platform/program.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/fatalmsg.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

#include <cstdio>

namespace k7q {

namespace {
bool GlkSupported(int identity) { return (identity & 0xF0) == 0xD0; }
constexpr int kGlkIdentityReads = 12;
} // namespace

void ChkGlk(int mode, int stdWord) {
    // The board may still be coming out of reset: give it about a second.
    for (int read = 1;; ++read) {
        gRevG = Inp(gGlkPort + 3);
        if (GlkSupported(gRevG)) break;
        if (read == kGlkIdentityReads) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%02X", gRevG & 0xFF);
            FatalErrMsg(std::string("Glk board: ") + hex + " not supported!");
            EndProgram(0);
        }
        // A key typed this early is for the banner: it must not cut the board's second short.
        SleepMsFixed(100);
    }
    gGlkPresent = 1;

    int valid = 0, oneLineDelay = 0, sfp = 0, outStd = 0;
    T9bGlk_RdOutStd(valid, oneLineDelay, sfp, outStd);
    if (valid == 0) {
        if (mode == 1) {
            int a = 1, b = 0, c = 0, v = stdWord;
            T9bGlk_Init(a, b, c, v);
        } else {
            std::string key;
            MsgLineWait(24, 1, 15, "T9B GLK not init!", key, 500);
            VideoStdMenu();
        }
    }
    T9bGlk_UpdStdGlobals();
}

namespace {
// Detection screen: a grey label and its value in yellow.
void DetectLine(const std::string& label, const std::string& value) {
    Color(7);
    Print(label);
    Color(14);
    PrintLn(value);
}

[[noreturn]] void EndFromDetection() {
    Cls();
    Color(7, 0);
    EndProgram(0);
}

// The debug screen of the retry notice: look at the boards, reset them or open the
// module PIC menu before the late modules are power-cycled.
void DetectDebugScreen() {
    for (;;) {
        Cls();
        T9b_StatusPanel(7, 14, 10);
        Locate(23, 1);
        Print("<R>Reset Y5  <P>PicMenu  < >New T9BDetect_Status  <ESC>");
        std::string key;
        WaitKey(key);
        if (key == "R" || key == "r") {
            Out(gPortBase + 1, 0);
            Out(gPortBase, 0);
            Out(gPortBase + 1, 0);
            Out(gPortBase, 3);
            std::string k2;
            MsgLineWait(24, 5, 15, "Reset Y5 GX", k2, 2000);
            T9b_DetectHw();
            return;
        }
        if (key == "P" || key == "p") {
            Qz27tPicMenu();
            return;
        }
        if (key == KeyEsc) return;
    }
}
} // namespace

void GetConf(int mask, int verbosity, LateModule late) {
    // A module that failed within the technician's action has had its message: detection
    // neither switches it on, waits for its boot nor power-cycles it, and it stays failed for
    // the rest of the action. Detection asks every device anew, so note them first.
    const int failed = 0xFF & ~SlotsNotFailed(0xFF);
    gPort2A5Ok = (Inp(0x2A5) & 0x0F) == 0x0A ? 1 : 0;
    T9b_DetectHw();
    gModAct &= mask;
    const int wanted = gModAct;
    // A module whose PIC failed in the detection cannot be switched on or power-cycled: it is
    // not waited for either, and is judged once the others are up (T9b_DetectHw).
    const int picLost = PicsFailed(wanted);
    gModAct &= ~(failed | picLost);
    T9bRunModeMod(4);
    VSetDprAccType(1);

    std::string status, slots;
    int notReady = 0;
    T9b_RdUcStatus(status, slots, notReady);
    int retry = 0;
    std::string prefix;
    // Modules a test key leaves out: named by the boot wait's time-out or by their PIC's
    // message, they stay in the set, failed for the action, so that its screens show them
    // not tested.
    int leftOut = 0;
    while (notReady != 0) {
        const int timedOut = T9b_WaitQz27tBoot(prefix);
        T9b_RdUcStatus(status, slots, notReady);
        if (notReady == 0) break;
        if (late == LateModule::LeaveOut) {
            // Those the time-out named did not come back. One that came back and has stopped
            // answering since is a module dying in the action, and the key may send it nothing
            // more: it is named now, by its own time-out.
            leftOut = (timedOut & notReady) | Unanswered(notReady & ~timedOut);
            break;
        }
        if (retry == 5) {
            FatalErrMsg("Fatal Error - Some QZ27T module not responding: " + slots);
            EndFromDetection();
        }
        ++retry;
        prefix = "Retry " + DecZ(retry, 1) + " - ";
        KeyFlush();
        std::string key;
        MsgLineWait(24, 5, 15, prefix + " - Power Off and Retry (F9=Debug Q=End) " + slots, key, 2000);
        if (key == KeyF9) {
            DetectDebugScreen();
        } else if (key == "Q" || key == "q") {
            EndFromDetection();
        }
        // Only the late modules are power-cycled and waited for again.
        gModAct = notReady;
        Cls();
        Color(7, 0);
        T9bRunModeMod(0);
        SleepMsFixed(100);
        T9bRunModeMod(4);
        SleepMsFixed(100);
    }
    int unreached = 0;
    if ((picLost & ~failed) != 0) {
        // One look at them: a module that has not booted by now cannot be reached, and its
        // PIC's message has named it.
        gModAct = picLost & ~failed;
        T9b_RdUcStatus(status, slots, notReady);
        unreached = notReady;
    }
    gModAct = wanted;
    if (late == LateModule::LeaveOut)
        leftOut |= unreached;
    else
        gModAct &= ~unreached;
    for (int m = 0; m < 8; ++m)
        if ((failed | leftOut) >> m & 1) NoteFailed(FailDev::Slot, m);

    if (verbosity > 0) {
        Cls();
        PrintLn("Hardware detect:");
        PrintLn("-----------------");
        PrintLn();
        T9b_StatusPanel(7, 14, 10);
        DetectLine("nMod0-nMod1....: ", Hex(gMod0) + "-" + Hex(gMod1));
        DetectLine("EnRunQZ27t.....: ", Bin8(mask));
        DetectLine("gModDetected...: ", Bin8(gModDetected));
        DetectLine("gModValidated..: ", Bin8(gModValidated));
        DetectLine("gModAct........: ", Bin8(gModAct));
        DetectLine("gModEnbl.......: ", Bin8(gModEnbl));
        PrintLn();
        Color(7);
        if (verbosity == 1) {
            PressAnyKey();
        } else {
            SleepMs(2000);
            if (KeyWaiting()) PressAnyKey();
        }
        Cls();
    }
}

void ReinitHct() {
    VSetDprAccType(1);
    // The running image's name, as slot 0 gives it; with slot 0 not active the name stays
    // as it was. A dead module in slot 0 has no name to give: the first other module that
    // still answers gives it, and when none answers no name is known (an older one would name
    // an image that may no longer run).
    if (int slot = 0; VSelMod(slot) == 0) {
        gCurRbf.clear();
        for (int m = 0; m < 8; ++m) {
            slot = m;
            if (VSelMod(slot) != 0 || FailedInAction(FailDev::Slot, m)) continue;
            VGetCurFpgaName(gCurRbf);
            if (gDprStatus.Ok()) break;
        }
    }
    T9b_SetFan(80, 80, 31);
    T9b_SetReg11(192, 0x881B, 0);
    VSetDprAccType(0);
}

} // namespace k7q
