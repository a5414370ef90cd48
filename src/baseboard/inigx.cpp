/*
 * Sets up the transceivers of the chosen modules for an output standard. For each module IniGx
 * writes the standard, reads the transceiver type, detects the interface board, and then adjusts
 * ten links while the two hold registers are set. FlagsOf decides from link and type which steps a
 * link gets, and the two tables supply the analogue settings for the board. Links passed over are
 * noted per module in a mask and handled by one call after the loop.
 */
#include "baseboard/inigx.h"

#include "baseboard/genlock.h"
#include "baseboard/stdcodes.h"
#include "hwaccess/dpr.h"
#include "hwaccess/ifdetect.h"
#include "hwaccess/ifpic.h"
#include "hwaccess/ifuart.h"
#include "hwaccess/modreg.h"
#include "module/gxip.h"
#include "module/reconfig.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

#include <array>

namespace k7q {

namespace {

// Transceiver description through the module's indirect window.
constexpr int kGxbWinIdx = 0x10C8, kGxbWinValue = 0x10C4;
constexpr int kWinSfpTestLoop = 62;
constexpr int kRegGxStd = 0x1003, kRegOutStd = 0x1804, kRegOptions = 0x101A, kRegRateCode = 0x101F;
constexpr int kRegRcfgHold0 = 0x1040, kRegRcfgHold1 = 0x1044;
constexpr uint32_t kRcfgHold = 0x1F8C1E;
constexpr int kIfBaud = 115200;
constexpr int kNoticeMs = 500;
// While gSfpTstLoop holds this value, IniGx does not ask the modules for their loop state.
constexpr int kSfpStopRequest = -2;

// Transmit PO1, PO2, PR1, PR2, VOD; receive DCG, ACG, VGA (first choice), then the
// second choice of the receive three. Set 0 is all zeros.
constexpr std::array<std::array<int, 11>, 7> kPmaSets = {{
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 25, 0, 0, 1, 0, 0, 1},
    {-8, 0, 0, 0, 30, 21, 28, 1, 21, 14, 1},
    {0, 0, 0, 0, 27, 21, 28, 3, 21, 14, 1},
    {0, 0, 0, 0, 27, 21, 28, 3, 21, 14, 1},
    {0, 0, 0, 0, 27, 21, 28, 3, 21, 14, 1},
    {-8, 0, 0, 0, 31, 5, 11, 2, 5, 11, 2},
}};

// The set of each link 1-10 by interface-board type 0-7.
constexpr std::array<std::array<int, 10>, 8> kSetByBoard = {{
    {2, 2, 2, 2, 2, 2, 1, 1, 1, 1},
    {2, 2, 2, 2, 2, 2, 1, 1, 1, 1},
    {3, 3, 2, 2, 2, 2, 1, 1, 1, 1},
    {5, 5, 2, 2, 2, 2, 1, 1, 1, 1},
    {6, 6, 0, 0, 2, 2, 1, 1, 1, 1},
    {3, 3, 6, 6, 2, 2, 1, 1, 1, 1},
    {4, 4, 2, 2, 2, 2, 1, 1, 1, 1},
    {3, 3, 2, 2, 2, 2, 1, 1, 1, 1},
}};

// Links 1-10 as transceiver channels: PGM1-4, MONR, MV, MIX1-4.
constexpr std::array<int, 10> kLinkLch = {20, 18, 17, 19, 15, 16, 1, 2, 3, 4};

// Which steps IniGx runs for one link. With everything false a link from 1 to 4 still gets its
// rate code.
struct LinkFlags {
    bool skip = false;
    bool rxRate = false; // A
    bool copyTx = false; // B
    bool txSet = false;  // C
    bool rxSet = false;  // D
    bool rxAlt = false;  // E: receive settings from the second choice
};

// Links 7-10 and 5-6 have fixed steps, the latter without receive settings; only links 1-4 depend
// on the transceiver type. For type 3, links 3 and 4 are skipped when bit 4 of info1 is set, and
// links 1 and 2 are the ones that get the receive rate.
LinkFlags FlagsOf(int link, uint32_t gxbType, uint32_t info1) {
    LinkFlags f;
    auto set = [&f](bool a, bool b, bool c, bool d, bool e) {
        f.rxRate = a;
        f.copyTx = b;
        f.txSet = c;
        f.rxSet = d;
        f.rxAlt = e;
    };
    if (link >= 7) {
        set(false, true, true, true, true);
    } else if (link >= 5) {
        set(false, true, true, false, false);
    } else {
        switch (gxbType) {
        case 0:
            set(true, true, true, true, true);
            break;
        case 1:
            // Links 2 to 4 of this type keep the defaults, so only their rate code is written.
            if (link == 1) set(false, true, true, true, false);
            break;
        case 2:
            set(false, false, true, true, false);
            break;
        case 3:
            if (link >= 3 && (info1 & 0x10))
                f.skip = true;
            else
                set(link <= 2, false, true, true, false);
            break;
        default:
            break; // an unknown transceiver type: rate code only
        }
    }
    return f;
}

// Blocks the caller for kNoticeMs so that the text can be read before the line is cleared.
void Notice(const std::string& text) {
    MsgLine(0, 24, 5, 15, text);
    SleepMs(kNoticeMs);
    MsgLine(1, 24, 5, 15, "");
}

} // namespace

// Bit i of slotMask chooses slot i, so 255 covers slots 0 to 7. The selection found on entry is
// restored at the end.
void IniGx(int std, int slotMask) {
    int stdNum = 0, is1080pB = 0, isHd = 0, isSd = 0, is3gA = 0, is3gB = 0, isProg = 0, is1125 = 0,
        is50Hz = 0;
    Bit_NewStd(std & 0xF, stdNum, is1080pB, isHd, isSd, is3gA, is3gB, isProg, is1125, is50Hz);
    int rateCode = 0;
    if (is3gA)
        rateCode = 0x80;
    else if (is3gB)
        rateCode = 0xA0;
    else if (isSd)
        rateCode = 0x40;
    else if (isHd)
        rateCode = 0x00;
    else
        StdMsg("IniGx Undefined std!");
    const int copyFlag = (is50Hz || isSd) ? 0 : 1;

    int ipMask = 0;
    // The loop state is gathered anew from the modules below, unless a stop request is pending,
    // which must survive until then.
    if (gSfpTstLoop != kSfpStopRequest) gSfpTstLoop = 0;

    const int saved = gCurMod;
    for (int i = 0; i <= gMaxMod; ++i) {
        if (!(slotMask >> i & 1)) continue;
        int m = i;
        if (VSelMod(m) != 0) continue;
        int Sx = i << 8;

        uint32_t gxbType = 0, info1 = 0;
        // The window takes an index first and then gives the value, so each read has to follow its
        // own index write.
        Qz27x_Wr32(Sx, kGxbWinIdx, 0);
        Qz27x_Rd32(Sx, kGxbWinValue, gxbType);
        Qz27x_Wr32(Sx, kGxbWinIdx, 1);
        Qz27x_Rd32(Sx, kGxbWinValue, info1);

        // Under a stop request this stays 0, so the module does not take the test-loop exit below
        // and can be reconfigured.
        uint32_t loopState = 0;
        if (gSfpTstLoop != kSfpStopRequest) {
            QZ27x_RdWin(Sx, kWinSfpTestLoop, loopState);
            gSfpTstLoop |= static_cast<int>(loopState);
        }

        Qz27x_Wr(Sx, kRegGxStd, 2);
        Qz27x_Wr(Sx, kRegOutStd, std & 0xFF);
        Zqva_ComIni(Sx, kIfBaud);

        // The standard registers above are already written at this point; only the transceiver
        // part is left out.
        if (gEnGxRcfg == 0) {
            Notice("gEnGxRcfg=0 -> No GX reconfig! ");
            continue;
        }
        if (loopState != 0) {
            Notice("nMod:" + DecStr(i) + " - SFP test Loop mode -> No start-up GX reconfig! ");
            continue;
        }

        std::string status, name, key;
        int board = 255, rev = 0, comp = 0;
        Zqva_DetectBrd(Sx, status, name, key, board, rev, comp);
        // A board that answered before and says nothing now is not known to be absent: it is
        // named, and its module keeps the presets it has rather than take those for no board.
        // One that answers in its boot loader runs no firmware to pass the channels: named too.
        const bool silent = board == 255 && ((gTqvaMutePat & gTqvaSeenPat) >> i & 1);
        if (silent || InLoader(status)) Zqva_BoardsNotRunning(Sx, 1 << i);
        // No board (255), and a type the table has no row for, take the first row.
        if (board < 0 || board >= static_cast<int>(kSetByBoard.size())) board = 0;

        // Both registers hold this value during the link loop and go back to 0 after it. An exit
        // added in between would have to release them as well.
        Qz27x_Wr32(Sx, kRegRcfgHold0, kRcfgHold);
        Qz27x_Wr32(Sx, kRegRcfgHold1, kRcfgHold);

        // Carried from link to link, since RxRateBwO is given the previous value along with the
        // new status.
        int lastBwO = 0;
        for (int link = 1; link <= 10; ++link) {
            const int lch = kLinkLch[link - 1];
            const LinkFlags f = FlagsOf(link, gxbType, info1);
            if (f.skip) {
                // The link gets no settings here; its module is marked for the initialisation
                // after the loop.
                ipMask |= 1 << i;
                continue;
            }
            if (f.rxRate) {
                int rate = isHd ? 1 : 0;
                int options = 0;
                Qz27x_Rd(Sx, kRegOptions, options);
                // Bit 4 of the options overrides the rate chosen from the standard.
                if (options & 0x10) rate = 3;
                const int method = (gxbType == 3 && (info1 & 4)) ? 1 : 0;
                int rxStatus = 0;
                QZ27x_RxRate(Sx, lch, method, rate, rxStatus);
                lastBwO = RxRateBwO(rxStatus, lastBwO);
                QZ27x_Wr_Emphasis(Sx, lch, kPmaBwO, lastBwO);
            }
            // Links 1 to 4 have their rate codes at 0x1020 to 0x1023.
            if (link <= 4) Qz27x_Wr(Sx, kRegRateCode + link, rateCode);
            if (f.copyTx && !(info1 & 2)) QZ27x_CopyTxSel(Sx, lch, copyFlag);
            // Board 5 and link 3 give set 6, which starts with -8 and has 31 as its fifth value.
            const auto& set = kPmaSets[kSetByBoard[board][link - 1]];
            // Values 0-4 are the transmit settings and 5-7 the receive ones; the second choice
            // lies three places further on. In set 2, p = 6 takes 28, or 14 when rxAlt is set. A
            // silent board skips the whole loop and so keeps its presets.
            for (int p = 0; p <= 7 && !silent; ++p) {
                if (p <= 4 && f.txSet) QZ27x_Wr_Emphasis(Sx, lch, p, set[p]);
                if (p >= 5 && f.rxSet) QZ27x_Wr_Emphasis(Sx, lch, p, set[f.rxAlt ? p + 3 : p]);
            }
        }

        QZ27x_IniPMA(Sx, 6, 3, 0);
        QZ27x_IniPMA(Sx, 7, 3, 6);
        if (info1 & 4) {
            QZ27x_IniPMA(Sx, 10, 1, 67);
            QZ27x_IniPMA(Sx, 11, 1, 67);
        }
        Qz27x_Wr32(Sx, kRegRcfgHold0, 0);
        Qz27x_Wr32(Sx, kRegRcfgHold1, 0);
    }

    // Runs once for all marked modules together, after each has been through the loop, and then
    // clears gSfpTstLoop, a pending stop request included.
    if (ipMask != 0) {
        int A = 0, B = 0, C = 0, V = 0;
        T9bGlk_RdOutStd(A, B, C, V);
        const int speed = C ? 7 : 5;
        T9b1719_GxIP_FullIni(0, ipMask, ipMask, speed, 1, 0);
        gSfpTstLoop = 0;
    }

    int m = saved;
    VSelMod(m);
}

} // namespace k7q
