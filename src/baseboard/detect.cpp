#include "baseboard/detect.h"

#include "baseboard/runmode.h"
#include "hwaccess/dpr.h"
#include "hwaccess/dprdefs.h"
#include "hwaccess/failrule.h"
#include "hwaccess/modpic.h"
#include "platform/console.h"
#include "platform/ports.h"
#include "platform/program.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/fatalmsg.h"
#include "ui/numtext.h"

namespace k7q {

namespace {
constexpr int kBoardPort[3] = {0, 0x310, 0x312};
const std::string kNoPic = "------------";
constexpr int kPicReplyMs = 1000;

int RdBrdReg(int dataPort, int index) {
    Out(dataPort + 1, index);
    return Inp(dataPort);
}

void WrBrdReg(int dataPort, int index, int value) {
    Out(dataPort + 1, index);
    Out(dataPort, value);
}

bool BoardPresent(int b) { return (gBrdId[b] & 0xF0) == 0xD0; }

void CheckImage(int b) {
    if (gBrdRbf[b] < 12) {
        FatalErrMsg("T9B Base #" + DecStr(b) + "  RBF version not supported: " + HexByte(gBrdRbf[b]));
        EndProgram(0);
    }
}
} // namespace

void FirstModuleRun(int mask, int& n, int& first, int& last) {
    n = 0;
    if (mask == 0) {
        first = 1;
        last = 0;
        return;
    }
    first = last = -1;
    for (int i = 0; i <= gMaxMod; ++i) {
        if (mask & (1 << i)) {
            ++n;
            if (first == -1) first = i;
            last = i;
        } else if (first != -1) {
            break;
        }
    }
}

int Unanswered(int mods) {
    if (mods == 0) return 0;
    // The module selected before is selected again: the question changes no one's selection.
    int back = gCurMod;
    int sel = (mods & 0xFF) - 512;
    VSelMod(sel);
    VSndCmd(kDprCmdGetVersion, 0);
    VSelMod(back);
    return mods & ~SlotsNotFailed(mods);
}

void T9b_DetectHw() {
    const int wasActive = gModAct;
    // Modules that failed before are asked again; one that has had its message in this
    // action is not reported twice.
    RetryFailures();
    gRevV = 255;
    for (int b = 1; b <= 2; ++b) {
        gCurPort = kBoardPort[b];
        gBrdId[b] = RdBrdReg(gCurPort, 0);
        if (gBrdId[b] < gRevV) gRevV = gBrdId[b];
        gBrdIde[b] = RdBrdReg(gCurPort, 1);
        gBrdRbf[b] = RdBrdReg(gCurPort, 2);
        gBrdPcb[b] = RdBrdReg(gCurPort, 3);
        if (!BoardPresent(b)) continue;
        // Every power PIC back to its application, whatever state the last run left.
        for (gCurSubIdx = 0; gCurSubIdx <= 3; ++gCurSubIdx) {
            PicRstTx();
            PicExitBoot();
        }
        SleepMsFixed(10);
        WrBrdReg(gCurPort, 0, 3);
        WrBrdReg(gCurPort, 5, 1);
    }

    if (gBrdId[2] == 255) {
        // A single board with an old image talks through its own pair.
        if (gBrdRbf[1] < 11) gPortBase = 0x310;
    } else {
        CheckImage(1);
        CheckImage(2);
    }

    SleepMsFixed(5);
    for (int b = 1; b <= 2; ++b) {
        if (!BoardPresent(b)) continue;
        gCurPort = kBoardPort[b];
        for (gCurSubIdx = 0; gCurSubIdx <= 3; ++gCurSubIdx) PicReqStatus();
    }
    SleepMsFixed(50);

    gModDetected = 0;
    int allowed = 0;
    for (int i = 0; i <= gMaxMod; ++i) {
        int b = (i >> 2) & 1, s = i & 3;
        gCurPort = 0x310 + 2 * b;
        gCurSubIdx = s;
        if (!BoardPresent(b + 1)) {
            gBrdPicVer[b + 1][s + 1] = kNoPic;
            gModPsu[i] = 0;
            continue;
        }
        if (gBrdRbf[b + 1] < 12) {
            // Older images only ever enable slots 0-3 or 0-1.
            allowed = (gBrdIde[b + 1] & 0x80) ? 15 : 3;
        } else {
            int bit = s < 2 ? 6 : 7;
            if ((gBrdIde[b + 1] >> bit) & 1) allowed |= 1 << i;
        }
        std::string ver;
        int flags = 0, ok = 0;
        PicRdStatusVer(ver, flags, ok);
        if (ok != 1 && (wasActive >> i & 1)) {
            // A silent PIC is an empty slot to the quiet look, but this slot's module is in
            // use: dropped without a word, it would go untested unseen. The PIC is asked once
            // more and waited for as for any reply; still silent, it fails for the action
            // with its message naming the module, which is then judged by what it answers
            // itself (below).
            PicReqStatus();
            PicRdStatusVer(ver, flags, ok, kPicReplyMs);
        }
        if (ok == 1) {
            gBrdPicVer[b + 1][s + 1] = ver + "." + HexByte(flags);
            gModPsu[i] = flags;
            gModDetected |= 1 << i;
        } else {
            gBrdPicVer[b + 1][s + 1] = kNoPic;
            gModPsu[i] = 0;
        }
    }
    // A PIC that failed within the action (its transmitter stuck) said nothing about its
    // module: the module is judged by what it answers itself, its boot record, or, while it
    // may still be restarting, by what was known of it before.
    int unseen = 0;
    for (int i = 0; i <= gMaxMod && i < 8; ++i)
        if (!(gModDetected >> i & 1) && BoardPresent((i >> 2 & 1) + 1)) unseen |= 1 << i;
    const int picLost = PicsFailed(unseen);
    if (picLost != 0) {
        gModAct = picLost;
        std::string status, slots;
        int notReady = 0;
        T9b_RdUcStatus(status, slots, notReady);
        gModDetected |= picLost & (~notReady | wasActive);
    }
    gModValidated = allowed & gModDetected;
    gModAct = gModValidated;
    FirstModuleRun(gModAct, gNCodV, gMod0, gMod1);

    gModEnbl = gModAct;
    VSetDprAccType(1);
    if (gModAct != 0) {
        int slot = 0;
        VSelMod(slot);
        gT9bPresent = 1;
    }

    gBrdIdStr.clear();
    for (int b = 1; b <= 2; ++b) {
        if (!gBrdIdStr.empty()) gBrdIdStr += ".";
        gBrdIdStr += HexByte(gBrdId[b]) + HexByte(gBrdIde[b]) + HexByte(gBrdRbf[b]);
    }
}

void T9b_StatusPanel(int p, int q, int r) {
    Color(p);
    PrintLn("T9B   ID  IDE RBF PCB   1-PICVer.PSU  2-PICVer.PSU  3-PICVer.PSU  4-PICVer.PSU");
    for (int b = 1; b <= 2; ++b) {
        Color(p);
        Print("Brd" + DecStr(b) + ": ");
        const int board = gBrdId[b] == 255 ? q : r;
        Color(board);
        Print(HexByte(gBrdId[b]) + "  " + HexByte(gBrdIde[b]) + "  " + HexByte(gBrdRbf[b]) + "  " +
              HexByte(gBrdPcb[b]) + "  ");
        // A PIC that gave no status has no version: its dashes are not drawn in the colour of
        // a board that answered.
        for (int j = 1; j <= 4; ++j) {
            Color(gBrdPicVer[b][j] == kNoPic ? q : board);
            Print("  " + gBrdPicVer[b][j]);
        }
        PrintLn();
    }
    Color(p);
    PrintLn();
    Print("nMod En IOB OFS OSD PSU    ");
    Print("GlkID:");
    Color(q);
    Print(HexByte(gRevG));
    Color(p);
    Print("   VidID:");
    Color(q);
    Print(HexByte(gRevV));
    Color(p);
    Print("   NbrMod:");
    Color(q);
    Print(Hex(gNCodV));
    Color(p);
    Print("   MValidated:");
    Color(q);
    std::string bits;
    for (int i = gMaxMod; i >= 0; --i) bits += ((gModValidated >> i) & 1) ? '1' : '0';
    Print(bits);
    PrintLn();
    PrintLn();

    int top = CsrLin();
    for (int i = 0; i <= gMaxMod; ++i) {
        Locate(top + (i & 1), ((i >> 1) & 3) * 20 + 1);
        Color(p);
        Print("M" + DecStr(i) + " ");
        bool active = gModAct & (1 << i);
        Color(active ? r : q);
        Print(std::string(active ? "1 " : "0 ") + HexZ(gModIob[i], 3) + " " + HexZ(gModOfs[i], 1) + " " +
              HexZ(gModOsd[i], 3) + " ");
        // An active module whose PIC gave no status: its flag byte was not read.
        if (active && gBrdPicVer[(i >> 2 & 1) + 1][(i & 3) + 1] == kNoPic) {
            Color(q);
            Print("--");
        } else {
            Print(HexByte(gModPsu[i]));
        }
    }

    std::string status = "Not Available!";
    if (gModAct != 0) {
        std::string slots;
        int notReady = 0;
        T9b_RdUcStatus(status, slots, notReady);
    }
    Locate(top + 3, 1);
    Color(p);
    Print("uCMod: ");
    Color(q);
    PrintLn(status.substr(0, 64));
    Color(p);
    Print(std::string(7, ' '));
    Color(q);
    PrintLn(status.size() > 64 ? status.substr(64) : "");
    Color(7);
}

} // namespace k7q
