#include "production/tempmon.h"

#include "hwaccess/dpr.h"
#include "hwaccess/modreg.h"
#include "module/eeprblk.h"
#include "module/temperature.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/numtext.h"

#include <array>
#include <string>

namespace k7q {

namespace {

const char* const kModeText[3] = {"Regular   ", "Calibrated", "Cal+Data  "};

// What a redraw read of a slot. Whether the calibration record and a temperature were read
// is kept beside the values: a module that did not answer has neither a calibration (not even
// a missing one) nor a lowest or highest temperature.
struct SlotState {
    std::string serial = "-----";
    bool calRead = false;
    int cal1 = 0, cal2 = 0, recordOk = 0;
    bool seen = false; // a temperature was read since the redraw
    int lowest = 99, highest = 0;
};

// Where slot n sits in the picture of the two base boards.
int ValueRow(int n) {
    return 21 - 3 * (n >> 1) - (n >> 2);
}
int FirstCol(int n) {
    return n % 2 == 0 ? 8 : 23;
}
int SecondCol(int n) {
    return n % 2 == 0 ? 39 : 60;
}

void DrawTemplate() {
    Cls();
    Color(15, 0);
    const std::array<std::pair<int, const char*>, 8> rows = {{
        {1, "Temp Monitoring                                    Temp0.Temp3S.Temp8S.Temp16S"},
        {2, "----------------"},
        {4, " N8L   xxxxx"},
        {7, " J2F   xxxxx"},
        {10, " T9B-2 ModC xxxxx     ModD xxxxx"},
        {13, "       ModA xxxxx     ModB xxxxx"},
        {17, " T9B-1 ModC xxxxx     ModD xxxxx"},
        {20, "       ModA xxxxx     ModB xxxxx"},
    }};
    for (const auto& [row, text] : rows) {
        Locate(row, 1);
        PrintLn(text);
    }
}

} // namespace

void TempMonitoring() {
    int base = 2, ok = 0;
    QZ27x_ChkSelx(base, ok);
    std::array<SlotState, 8> slots;
    int mode = 1;
    bool redraw = true, firstPass = true;
    for (;;) {
        if (redraw) {
            DrawTemplate();
            for (SlotState& s : slots) s = SlotState{};
            for (int n = 0; n <= gMaxMod; ++n) {
                if (!(gModAct >> n & 1)) continue;
                SlotState& s = slots[n];
                int Sx = (base & 0xF2) | n << 8;
                s.serial = QZ27x_SerialText(Sx);
                s.calRead = QZ27x_RdTempCal(Sx, 0xDA01, 24, 0x100, s.cal1, s.cal2, s.recordOk);
            }
            redraw = false;
        }
        Locate(1, 20);
        Color(14, 0);
        Print("<M> ");
        Color(10, 0);
        Print(kModeText[mode]);
        Locate(1, 39);
        Color(14, 0);
        Print("< > Upd");
        for (int n = 0; n <= gMaxMod; ++n) {
            if (!(gModAct >> n & 1)) continue;
            SlotState& s = slots[n];
            int Sx = (base & 0xF2) | n << 8;
            const int cal1 = mode == 0 ? 0 : s.cal1, cal2 = mode == 0 ? 0 : s.cal2;
            const int r = ValueRow(n), c = FirstCol(n), d = SecondCol(n);
            // A calibration that was not read cannot convert: its values are not shown
            // uncalibrated in its stead.
            const bool convertible = mode == 0 || s.calRead;
            if (firstPass) {
                Color(15, 0);
                Locate(r - 1, c + 5);
                Print(s.serial);
                int t0 = 0, t1 = 0, t2 = 0, t3 = 0;
                const std::string none = QZ27x_Deg256Str(kTemp256NotRead);
                std::string log = none + " " + none + " " + none + " " + none;
                if (convertible) QZ27x_RdTempLogCal(Sx, cal1, cal2, t0, t1, t2, t3, log);
                // Red says the record was read and cannot calibrate; of a record not read
                // nothing is known.
                Color(mode == 1 && s.calRead && s.recordOk == 0 ? 12 : 14, 0);
                Locate(r, d);
                Print(log);
                Color(7, 0);
                Locate(r - 1, d);
                Print(s.calRead ? QZ27x_CalOfsStr(cal1, cal2) : "-----");
            }
            int deg = 0;
            std::string text = QZ27x_Deg256Str(kTemp256NotRead);
            const bool read = convertible && QZ27x_RdTsdCal(Sx, cal1, cal2, deg, text);
            Locate(r, c);
            if (read) {
                s.lowest = std::min(s.lowest, deg);
                s.highest = std::max(s.highest, deg);
                s.seen = true;
                Color(deg >= 10 && deg <= 60 ? 10 : 12, 0);
                Print(text);
            } else {
                // A temperature not read is neither shown nor kept as the lowest or highest.
                Color(12, 0);
                Print(std::string(text.size(), '-'));
            }
            Color(7, 0);
            Print(s.seen ? " " + DecZ(s.lowest, 2) + "-" + DecZ(s.highest, 2) : std::string(" -----"));
            if (mode == 2) {
                uint32_t raw = 0;
                const bool rawRead = Qz27x_Rd32(Sx, gTempReg, raw);
                Locate(r + 1, c);
                Print(rawRead ? DecZ(static_cast<int>(raw), 4) : "----");
            }
            SleepMsFixed(10);
        }
        const std::string key = PollKey(500);
        firstPass = false;
        if (key == "M" || key == "m") {
            mode = mode == 2 ? 0 : mode + 1;
            redraw = firstPass = true;
        } else if (key == "Z" || key == "z" || key == " ") {
            redraw = firstPass = true;
        } else if (key == KeyEsc || key == "Q" || key == "q") {
            return;
        }
    }
}

} // namespace k7q
