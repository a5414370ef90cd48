#include "shell/detect.h"

#include "baseboard/genlock.h"
#include "baseboard/glkmenu.h"
#include "hwaccess/dpr.h"
#include "platform/ports.h"
#include "platform/program.h"
#include "platform/time.h"
#include "shell/globals.h"
#include "ui/msgline.h"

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
            ErrMsg(std::string("Glk board: ") + hex + " not supported!");
            EndProgram(0);
        }
        SleepMs(100);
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

// Not built yet: base-board detection, the run modes and the boot wait.
void GetConf(int mask, int verbosity) {}

// Not built yet: reading the running FPGA name and setting the fan and register 11.
void ReinitHct() {}

void VideoStdMenu() {
    if (!GlkSupported(gRevG)) return;
    VSetDprAccType(1);
    T9bGlk_StdMenu();
    VSetDprAccType(0);
}

} // namespace k7q
