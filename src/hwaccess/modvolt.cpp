/*
 * Shows a live table of rail voltages, status flags and temperature for the active modules until a
 * key is pressed. For each module a pass selects it, requests the PIC's status frame, decodes what
 * arrived and then reads the temperature code through the mailbox. The link and the mailbox both
 * work on the current selection, so selecting must come before each module's exchange. The module
 * that was current on entry is selected again on exit.
 */
#include "hwaccess/modvolt.h"

#include "hwaccess/dpr.h"
#include "hwaccess/dprcmd.h"
#include "hwaccess/modpic.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "state/globals.h"
#include "ui/numtext.h"

#include <algorithm>
#include <array>

namespace k7q {

namespace {
constexpr int kWhite = 15, kYellow = 14, kLightGreen = 10, kLightRed = 12;
// The module FPGA's temperature sensor code, bits 9-0.
constexpr int kTempCodeReg = 0x1068;

// Positions count from 1, as in the frame description. A missing byte gives 0, the same as a real
// 0, so callers check the length first.
int ByteAt(const std::string& t, int i) {
    return i >= 1 && i <= static_cast<int>(t.size()) ? static_cast<uint8_t>(t[i - 1]) : 0;
}
} // namespace

void Qz27tModVoltMon() {
    const int last = std::clamp(gMaxMod, 0, 7);
    const int remembered = gCurMod;
    // This test also selects: when it returns true, module m is the current one for the calls that
    // follow.
    auto active = [](int m) {
        int s = m;
        return VSelMod(s) == 0;
    };
    for (int m = 0; m <= last; ++m)
        if (active(m)) PicRstRx();

    Cls();
    Locate(1, 1);
    Color(kLightGreen, 0);
    Print("QZ27T Module Voltage monitoring:");
    Color(kWhite, 0);
    CursorOn(false);
    Locate(3, 1);
    Print("    Vcore    0V95     VGX      VDDR     1V8      3V0      5V0      Temp");
    Locate(14, 1);
    Print("    EnVIO    EnVCore  RunCY    RunFPGA  RunHPS   RunDDR   RunPSU   En0V95");
    int n = 0;
    // Rows follow n, not the slot, so active modules close up: slots 0 and 3 take rows 5 and 6
    // with ids 1 and 4. The loop below must count the same way to keep values beside their ids.
    for (int m = 0; m <= last; ++m) {
        if (!active(m)) continue;
        const std::string id = Hex(static_cast<uint32_t>(m + 1));
        Locate(5 + n, 2);
        Print(id);
        Locate(16 + n, 2);
        Print(id);
        ++n;
    }

    for (;;) {
        n = 0;
        for (int m = 0; m <= last; ++m) {
            if (active(m)) {
                PicSend(PicCmd(kPicCmdStatus));
                std::string t;
                int err = 0;
                PicRcv(kPicStatusLen, 100, t, 0, err);
                // A short frame is shown as far as it came; what did not arrive shows "--",
                // never as a voltage of 0 or a flag.
                const int got = static_cast<int>(t.size());
                // Bytes 1 to 14 hold the seven rails, two bytes each; byte 15 holds the flags.
                const bool flags = got >= 15;
                const int status = ByteAt(t, 15);
                Locate(16 + n, 5);
                Color(flags ? kYellow : kLightRed, 0);
                // Bit 7 is printed first to match the heading, from EnVIO down to En0V95 in bit 0.
                for (int b = 7; b >= 0; --b)
                    Print(std::string(!flags ? "-" : (status >> b) & 1 ? "1" : "0") + "        ");
                Locate(5 + n, 5);
                for (int r = 0; r < kPicRails; ++r) {
                    // Rail r needs bytes 2r+1 and 2r+2: a frame of 5 bytes shows rails 0 and 1 and
                    // "--" for the rest.
                    if (got < 2 * r + 2) {
                        Color(kLightRed, 0);
                        Print("--       ");
                        continue;
                    }
                    const float v = PicRailVolt(PicRailCode(ByteAt(t, 2 * r + 1), ByteAt(t, 2 * r + 2)));
                    int ok = 0;
                    // Without the flags the Vcore's nominal is unknown: not judged.
                    ChkVoltTol(v, r, status & 1, ok);
                    Color(r == 0 && !flags ? kYellow : ok ? kLightGreen : kLightRed, 0);
                    Print(FixFmt(v, 1, 3, "0") + "    ");
                }
                uint32_t value = 0;
                Locate(5 + n, 68);
                if (VRd32(kTempCodeReg, value)) {
                    const int code = static_cast<int>(value & 0x3FF);
                    // Scales the code to kelvin by 704/1024, rounding down, then to Celsius: code
                    // 436 gives 299 - 273 = 26.
                    const int deg = ((code * 704) >> 10) - 273;
                    Color(deg > 50 ? kLightRed : kLightGreen, 0);
                    PrintLn(DecZ(deg, 2));
                } else {
                    Color(kLightRed, 0);
                    PrintLn("--");
                }
                ++n;
                Color(7, 0);
            }
            // Checked after each slot, not each pass, so a key waits for one module's exchange at
            // most.
            if (KeyWaiting()) {
                // Takes the key out of the buffer so that it does not act on the next screen.
                Inkey();
                int s = remembered;
                VSelMod(s);
                Color(7, 0);
                Locate(1, 1);
                CursorOn(true);
                return;
            }
        }
    }
}

} // namespace k7q
