#include "baseboard/runmode.h"

#include "hwaccess/dpr.h"
#include "hwaccess/dprcmd.h"
#include "hwaccess/modpic.h"
#include "platform/ports.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

namespace k7q {

namespace {
const int kModeOffset[5] = {0, 2, 6, 14, 30};
} // namespace

void T9bRunModeMod(int mode) { T9bRunModeMod_Prg(mode, 0); }

void T9bRunModeMod_Prg(int mode, int ext) {
    if (mode < 0 || mode > 4) {
        ErrMsg("T9bRunModeMod_Prg: Invalid Mode" + DecStrSp(mode));
        return;
    }
    char c = static_cast<char>((ext == 1 ? 0x21 : 0x20) + kModeOffset[mode]);
    PicSendAllMod(std::string(3, c));
}

void T9b_RdUcStatus(std::string& status, std::string& slots, int& notReady) {
    int oldAcc = gDprAccType;
    VSetDprAccType(1);
    int none = -2;
    VSelMod(none);
    gDprPage = -1;
    std::string version;
    VGetVersion(version);
    SleepMsFixed(kBootRecordSettleMs);

    status.clear();
    slots.clear();
    notReady = 0;
    for (int i = 0; i <= gMaxMod; ++i) {
        int slot = i;
        if (VSelMod(slot) != 0) {
            status += std::string(14, '-');
            slots += "-";
        } else {
            VSetAdrInc(gDprRdWin);
            int port = gModIob[i];
            int sig0 = Inp(port), sig1 = Inp(port);
            if (sig0 == 0x90 && sig1 == 0x00) {
                int v[5];
                for (int& b : v) b = Inp(port);
                Inp(port); // the flag byte is read but not used
                auto h = [](int b) { return HexZ(static_cast<uint32_t>(b), 2); };
                status += h(v[0]) + "." + h(v[1]) + "-" + h(v[2]) + "/" + h(v[3]) + "/" + h(v[4]);
                slots += "1";
            } else {
                status += std::string(14, '-');
                slots += "0";
                notReady |= 1 << i;
            }
        }
        status += "  ";
    }
    // An unknown mode (-1) is not a mode to write back.
    if (oldAcc == 0 || oldAcc == 1) VSetDprAccType(oldAcc);
}

int T9b_WaitQz27tBoot(const std::string& prefix) {
    int elapsed = 0;
    bool shown = false, timedOut = false;
    std::string status, slots;
    int notReady = 0;
    // A key ends neither the wait nor its notice: cut short, the wait would leave the caller
    // looking at modules still booting (and power-cycling them), and the key is the next
    // screen's, taken where that screen asks for it.
    for (;;) {
        T9b_RdUcStatus(status, slots, notReady);
        if (notReady == 0) break;
        SleepMsFixed(kBootPollMs);
        elapsed += kBootPollMs;
        if (elapsed > kBootTimeoutMs) {
            timedOut = true;
            break;
        }
        MsgLine(shown ? 3 : 0, 24, 5, 15,
                prefix + "Wait QZ27T boot (" + slots + ")   Time=" + DecStr(elapsed / 1000));
        shown = true;
    }
    if (shown) MsgLine(1, 24, 5, 15, "");
    if (timedOut) {
        ErrBeep();
        const std::string text = prefix + "Wait QZ27T boot timeout (" + slots + ") ";
        MsgLine(0, 24, 12, 15, text);
        SleepMsFixed(kTimeoutNoticeMs);
        MsgLine(1, 24, 12, 15, text);
        return notReady;
    }
    return 0;
}

} // namespace k7q
