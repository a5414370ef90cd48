#include "baseboard/runmode.h"

#include "hwaccess/dpr.h"
#include "hwaccess/dprcmd.h"
#include "hwaccess/dprdefs.h"
#include "hwaccess/modpic.h"
#include "platform/ports.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

#include <algorithm>

namespace k7q {

namespace {
const int kModeOffset[5] = {0, 2, 6, 14, 30};
// The boot record's signature: the version command's code with its done bit, and acknowledge 0.
constexpr int kBootSig0 = 0x90;
constexpr int kBootSig1 = 0x00;
// A module's boot record is its reply to the version command, standing in its window: looked
// at 10 ms after the command, then every 10 ms until the module's acknowledge budget is spent.
constexpr int kFirstLookMs = kBootRecordSettleMs;
constexpr int kLookMs = 10;
constexpr int kRecordBudgetMs = static_cast<int>(kAckReadsDefault / kAckReadsPerMs);
// The time the last status read spent looking past its first look: the boot wait's poll
// keeps its period.
int gLookedMs = 0;

// Whether the selected slot's window holds the module's answer: its command byte with bit 7.
bool Answered() {
    VSetAdrFix(gDprRdWin);
    return (Inp(gCurPort) & 0x80) != 0;
}

// Waits for the replies of the active modules to the version command just sent, within their
// acknowledge budget (one for all, as for any command sent to several modules).
void WaitRecords() {
    int waiting = 0;
    for (int i = 0; i <= gMaxMod; ++i) {
        int slot = i;
        if (VSelMod(slot) == 0 && !Answered()) waiting |= 1 << i;
    }
    gLookedMs = 0;
    while (waiting != 0 && kFirstLookMs + gLookedMs < kRecordBudgetMs) {
        SleepMsFixed(kLookMs);
        gLookedMs += kLookMs;
        for (int i = 0; i <= gMaxMod; ++i) {
            int slot = i;
            if ((waiting >> i & 1) && VSelMod(slot) == 0 && Answered()) waiting &= ~(1 << i);
        }
    }
}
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
    SleepMsFixed(kFirstLookMs);
    // A module slower than the first look but within its budget is read as booted, never
    // taken for one still booting (and power-cycled as dead).
    WaitRecords();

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
            if (sig0 == kBootSig0 && sig1 == kBootSig1) {
                int v[5];
                for (int& b : v) b = Inp(port);
                Inp(port); // the flag byte is read but not used
                auto h = [](int b) { return HexZ(static_cast<uint32_t>(b), 2); };
                status += h(v[0]) + "." + h(v[1]) + "-" + h(v[2]) + "/" + h(v[3]) + "/" + h(v[4]);
                slots += "1";
            } else {
                // No answer within the budget, or one that is not the record (a refusal, the
                // done flag followed by an error code): the module is not ready.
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
        // A poll comes every 250 ms, the time its read spent waiting for late modules included.
        SleepMsFixed(std::max(0, kBootPollMs - gLookedMs));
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
