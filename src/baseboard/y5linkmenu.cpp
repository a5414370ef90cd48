/*
 * Shows link error counters for up to eight module slots on a text screen and sets the error
 * generators at both ends of the link. The selected slot is shared state: VSelMod must return 0
 * before the port helpers, VRd32 or VWr32 are used for it. The loop shows one slot, sleeps and
 * polls one key; after a setting key it writes the settings to all selectable slots before going
 * on. The settings live in local variables that start at 0 and are not read from the hardware.
 */
#include "baseboard/y5linkmenu.h"

#include "baseboard/tbentry.h"
#include "hwaccess/dpr.h"
#include "hwaccess/dprcmd.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/ports.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <algorithm>
#include <array>

namespace k7q {

namespace {

constexpr int kModReg = 0x1100;
// Slept after each slot, not each pass: with eight slots a row is refreshed about every 400 ms,
// while a key waits for one slot at most.
constexpr int kPollMs = 50;

int Y5Index(int offset) {
    // Four registers belong to each sub-index, from 16 on: gCurSubIdx 1 with offset 2 gives 16 + 4
    // + 2 = 22.
    return 16 + 4 * gCurSubIdx + offset;
}

int RdY5(int offset) {
    // The index must go out first, since it picks the register that the data port then reads.
    Out(gCurPort + 1, Y5Index(offset));
    return Inp(gCurPort);
}

void WrY5(int offset, int v) {
    Out(gCurPort + 1, Y5Index(offset));
    // A register takes one byte, so a caller with a wider value shifts the high byte down and
    // writes it separately.
    Out(gCurPort, v & 0xFF);
}

} // namespace

void T9b_Y5LinkMenu(int moduleSide) {
    // Slot 7 is the limit of failed and of the screen: rows m + 5 end at 12, above the heading in
    // row 14, and rows m + 16 end at 23.
    const int maxSlot = std::clamp(gMaxMod, 0, 7);
    const int saved = gCurMod;
    int y5Rate = 0, y5Pat = 0, modRate = 0, modPat = 0;
    // Entering the screen sends nothing to the generators; the first write follows a key.
    bool redraw = true, write = false;
    // A slot whose module failed a command is left alone until the screen is opened again.
    std::array<bool, 8> failed{};
    for (;;) {
        if (redraw) {
            redraw = false;
            Cls();
            Color(10, 0);
            Locate(1, 1);
            Print("QZ27T-Y5 link status: ");
            Color(15, 0);
            Locate(3, 1);
            Print(" Y5 Side      Mod   SglErr  DblErr  FatalErr  Ok   <R>GenErrRate   <P>GenErrPat");
            Locate(14, 1);
            Print(" QZ27T Side   Mod   SglErr  DblErr  FatalErr       <S>GenErrRate   <A>GenErrPat");
            for (int m = 0; m <= maxSlot; ++m) {
                // VSelMod gets a copy, so m stays the slot and row number whatever the call does
                // to its argument.
                int s = m;
                if (VSelMod(s) != 0) continue;
                Locate(m + 5, 15);
                Print(Hex(static_cast<uint32_t>(m + 1)));
                Locate(m + 16, 15);
                Print(Hex(static_cast<uint32_t>(m + 1)));
            }
            Color(13, 0);
            Locate(3, 52);
            Print("<R>");
            Locate(3, 68);
            Print("<P>");
            Locate(14, 52);
            Print("<S>");
            Locate(14, 68);
            Print("<A>");
            Color(14, 0);
            // Each setting is shown once, in the row of the first slot, because all slots receive
            // the same values.
            Locate(5, 55);
            Print(DecZ(y5Rate, 2));
            Locate(5, 71);
            Print(HexZ(static_cast<uint32_t>(y5Pat), 3));
            Locate(16, 55);
            Print(DecZ(modRate, 2));
            Locate(16, 71);
            Print(HexZ(static_cast<uint32_t>(modPat), 3));
        }
        for (int m = 0; m <= maxSlot; ++m) {
            int s = m;
            if (VSelMod(s) == 0) {
                // Offsets 0 to 2 are read as counters but written as generator settings below, so
                // a read does not give the settings back.
                const int sgl = RdY5(0), dbl = RdY5(1), fatal = RdY5(2), ok = RdY5(3);
                Color(14, 0);
                Locate(m + 5, 21);
                Print(DecZ(sgl, 3) + "     " + DecZ(dbl, 3) + "     " + DecZ(fatal, 3) + "       " +
                      Hex(static_cast<uint32_t>(ok & 0xF)));
                if (moduleSide == 1 && !failed[m]) {
                    uint32_t v = 0;
                    // The three counters are the low bytes of one word: 0x00030201 shows as 001,
                    // 002 and 003.
                    if (!VRd32(kModReg, v)) failed[m] = true;
                    Locate(m + 16, 21);
                    // Counts the module did not give stay dashes until the screen is opened again.
                    Print(failed[m] ? std::string("---     ---     ---     ")
                                    : DecZ(static_cast<int>(v & 0xFF), 3) + "     " +
                                          DecZ(static_cast<int>(v >> 8 & 0xFF), 3) + "     " +
                                          DecZ(static_cast<int>(v >> 16 & 0xFF), 3) + "     ");
                }
            }
            SleepMs(kPollMs);
            Locate(24, 1);
            Color(7, 0);
            const std::string k = UCaseKey(PollKey(0));
            if (k == "R" || k == "S" || k == "P" || k == "A" || k == " ") {
                int n = 0;
                uint32_t v = 0;
                Typed e = Typed::Empty;
                if (k == "R" &&
                    (e = EnterDec(" Y5 Side - Generator Error Rate (0-28):", n, 0, 28)) == Typed::Taken)
                    y5Rate = n;
                if (k == "S" &&
                    (e = EnterDec(" QZ27T Side - Generator Error Rate (0-28):", n, 0, 28)) == Typed::Taken)
                    modRate = n;
                // The patterns are 16 bits: a low and a high byte on the Y5 side, the top half
                // of the module's word.
                if (k == "P" &&
                    (e = EnterHex(" Y5 Side - Generator Error Pattern (Hexa):", v, kHex16)) == Typed::Taken)
                    y5Pat = static_cast<int>(v);
                if (k == "A" && (e = EnterHex(" QZ27T Side - Generator Error Pattern (Hexa):", v, kHex16)) ==
                                    Typed::Taken)
                    modPat = static_cast<int>(v);
                // A refused number writes nothing, not even the values as they stood.
                write = e != Typed::Refused;
                redraw = true;
            } else if (k == "Q" || k == KeyEsc) {
                Color(7, 0);
                Locate(1, 1);
                CursorOn(true);
                // Leaving writes nothing to the generators; it only selects the module that was
                // current on entry.
                int back = saved;
                VSelMod(back);
                return;
            }
            if (write) {
                for (int g = 0; g <= maxSlot; ++g) {
                    // This moves the selection away from slot m; the outer loop selects again
                    // before it reads the next slot.
                    int sg = g;
                    if (VSelMod(sg) != 0) continue;
                    WrY5(0, y5Rate);
                    WrY5(1, y5Pat);
                    WrY5(2, y5Pat >> 8);
                    if (moduleSide == 1 && !failed[g]) {
                        // Pattern and rate share one word: pattern 0x0123 with rate 5 is written
                        // as 0x01230005.
                        VWr32(kModReg, static_cast<uint32_t>(modPat) << 16 | static_cast<uint32_t>(modRate));
                        // A failed write ends later reads and writes of this module's end, while
                        // its Y5 registers are still served.
                        if (!gDprStatus.Ok()) failed[g] = true;
                    }
                }
                write = false;
            }
        }
    }
}

} // namespace k7q
