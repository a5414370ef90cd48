/*
 * Puts the loop-back logic of the selected modules into a known state by register writes, one slot
 * after another. LpTst_IniStd turns a standard code into a receive rate and a transmit select and
 * hands both to IniGxPreset, which reprograms the transceivers while they are held in reset. The
 * screen loop then calls LpTst_SetStd with the rate bits masked off if both were set, and
 * LpTst_SetPat last. GxRstPulse only resets channels and leaves rates and presets alone.
 */
#include "production/loopsetup.h"

#include "baseboard/stdcodes.h"
#include "hwaccess/modreg.h"
#include "module/reconfig.h"
#include "platform/console.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

#include <cstdint>

namespace k7q {

namespace {
constexpr int kLchFirst = 1, kLchLast = 20;
constexpr int kLchK7q = 6;
constexpr int kRxRateNone = -1;
constexpr int kRxStatusNone = 32; // taken when the receive rate is left alone

// Every slot both active and in the mask, addressed through its own select word.
template <class F> void ForLoopModules(int Sx, int modMask, F each) {
    for (int n = 0; n <= gMaxMod; ++n) {
        if (!(gModAct >> n & 1) || !(modMask >> n & 1)) continue;
        // The slot number goes into bits 8 and up, so slot 2 gives 0x200 plus the bits kept from
        // Sx. The word is built anew for each slot because the callbacks take it by reference.
        int sx = (Sx & 0xF2) | n << 8;
        each(sx);
    }
}

// The sides and preset group of a channel in the set-up walk: sides 0 = not touched.
struct GxChannel {
    // 3 = rate, BwO and preset are set; 1 = the rate and BwO steps are skipped.
    int sides;
    int group; // 0 = A, 1 = B, 2 = C
};
GxChannel GxChannelOf(int lch) {
    switch (lch) {
    case 20: case 18: return {3, 0};
    case 19: case 17: return {3, 1};
    case 16: case 15: return {1, 1};
    case 7: case 5: return {0, 0};
    // Reached by LCH 1-4 and 8-14; the walk handles LCH 6 before it asks.
    default: return {3, 2};
    }
}

} // namespace

void LpTst_SetStd(int Sx, const int& std, const int& modMask) {
    ForLoopModules(Sx, modMask, [&](int& sx) {
        Qz27x_Wr32(sx, gLpReg10080, static_cast<uint32_t>(std));
        Qz27x_Wr32(sx, gLpReg11FFC, static_cast<uint32_t>(std));
        for (int lch = kLchFirst; lch <= kLchLast; ++lch) {
            // The read restarts the checker's counts from the new standard on.
            uint32_t discard = 0;
            Qz27x_Wr32(sx, gLpReg10600 + 4 * lch, static_cast<uint32_t>(std));
            Qz27x_Rd32(sx, gLpReg10600 + 4 * lch, discard);
        }
    });
}

void LpTst_SetPat(int Sx, const int& pattern, const int& modMask) {
    ForLoopModules(Sx, modMask, [&](int& sx) {
        for (int lch = kLchFirst; lch <= kLchLast; ++lch)
            Qz27x_Wr32(sx, gLpReg10500 + 8 * lch, static_cast<uint32_t>(pattern));
    });
}

void LpTst_IniStd(int Sx, const int& std, const int& presetA, const int& presetB, const int& presetC,
                  const int& modMask) {
    int stdNum = 0, is1080pB = 0, isHd = 0, isSd = 0, is3gA = 0, is3gB = 0, isProg = 0, is1125 = 0, is50Hz = 0;
    // Only the low four bits name the format; the rate bits 0x40 and 0x80 are tested below. Code
    // 0x86 is thus looked up as 6 and, unless that is HD, gets receive rate 3.
    Bit_NewStd(std & 0xF, stdNum, is1080pB, isHd, isSd, is3gA, is3gB, isProg, is1125, is50Hz);
    int txSel = is50Hz == 1 || isSd == 1 ? 0 : 1;
    int rxRate = 0;
    // Both rate bits set means presets only: the negative values make IniGxPreset skip the rate
    // change and the transmit select.
    if ((std & 0xC0) == 0xC0) {
        rxRate = kRxRateNone;
        txSel = -1;
    } else if (isHd == 1) {
        rxRate = 1;
    } else if (std & 0x40) {
        rxRate = 2;
    } else if (std & 0x80) {
        rxRate = 3;
    }
    IniGxPreset(Sx, rxRate, txSel, presetA, presetB, presetC, modMask);
}

void IniGxPreset(int Sx, const int& rxRate, const int& txSel, const int& presetA, const int& presetB,
                 const int& presetC, const int& modMask) {
    if (gEnGxRcfg == 0) {
        MsgLine(0, 24, 5, 15, "gEnGxRcfg=0 -> No GX reconfig! ");
        SleepMs(500);
        MsgLine(1, 24, 5, 15, "");
        return;
    }
    const int presets[3] = {presetA, presetB, presetC};
    // A bad rate status repeats the last good BwO of the whole call, from any module; 0
    // only before the first good status.
    int bwo = 0;
    ForLoopModules(Sx, modMask, [&](int& sx) {
        uint32_t gxbType = 0, gxbInfo1 = 0;
        // The index written here chooses which word the next read of kGxInfoWord returns, so each
        // write must come before its read.
        Qz27x_Wr32(sx, kGxInfoIndex, 0);
        Qz27x_Rd32(sx, kGxInfoWord, gxbType);
        Qz27x_Wr32(sx, kGxInfoIndex, 1);
        Qz27x_Rd32(sx, kGxInfoWord, gxbInfo1);
        Qz27x_Wr(sx, kGxMode, 2);
        // The resets stay asserted during the whole channel walk and are released after its last
        // channel.
        Qz27x_Wr32(sx, kGxResetA, kGxResetMask);
        Qz27x_Wr32(sx, kGxResetB, kGxResetMask);
        Qz27x_Wr32(sx, kGxHold, kGxHoldValue);
        const int method = gxbType == kGxbTypeV2 ? 1 : 0;
        for (int lch = kLchLast; lch >= kLchFirst; --lch) {
            if (lch == kLchK7q) {
                QZ27x_IniPMA(sx, lch, 3, 0);
                continue;
            }
            const GxChannel ch = GxChannelOf(lch);
            if (ch.sides == 0) continue;
            if (ch.sides == 3) {
                int status = kRxStatusNone;
                if (rxRate >= 0) QZ27x_RxRate(sx, lch, method, rxRate, status);
                bwo = RxRateBwO(status, bwo);
                QZ27x_Wr_Emphasis(sx, lch, kPmaBwO, bwo);
            }
            // Bit 1 of the second info word, or a negative txSel, leaves the transmit select as it
            // is; the preset is loaded either way.
            if (!(gxbInfo1 & 2) && txSel >= 0) QZ27x_CopyTxSel(sx, lch, txSel);
            QZ27x_IniPMA(sx, lch, ch.sides, presets[ch.group]);
        }
        Qz27x_Wr32(sx, kGxResetA, 0);
        Qz27x_Wr32(sx, kGxResetB, 0);
    });
}

void GxRstPulse(int Sx, const int& modMask) {
    ForLoopModules(Sx, modMask, [&](int& sx) {
        Qz27x_Wr32(sx, kGxResetA, kGxResetMask);
        Qz27x_Wr32(sx, kGxResetB, kGxResetMask);
        // The wait is spent per slot, so eight modules take at least 160 ms.
        SleepMsFixed(20);
        Qz27x_Wr32(sx, kGxResetA, 0);
        Qz27x_Wr32(sx, kGxResetB, 0);
    });
}

} // namespace k7q
