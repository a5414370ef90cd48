#include "ifboard/sfpstatus.h"

#include "hwaccess/ifdetect.h"
#include "hwaccess/ifpic.h"
#include "hwaccess/modreg.h"
#include "ifboard/chipframe.h"
#include "ifboard/ipconfig.h"
#include "ifboard/iptest.h"
#include "module/eeprblk.h"
#include "module/eyeplot.h"
#include "module/eyescan.h"
#include "module/gxdb.h"
#include "module/gxip.h"
#include "module/reconfig.h"
#include "module/temperature.h"
#include "module/udpcore.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/gfxscreen.h"
#include "ui/msgline.h"
#include "ui/numtext.h"
#include "ui/screen.h"
#include "ui/textparse.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace k7q {

namespace {

constexpr int kGrey = 7, kLightGreen = 10, kLightRed = 12, kYellow = 14, kWhite = 15;
constexpr int kLch17 = 17, kLch19 = 19;
constexpr int kPmaHiR = 9;
// The GX configuration codes of the two presets.
constexpr uint32_t kCodePr1 = kGxCodePreset | 1, kCodePr2 = kGxCodePreset | 2;
// The PIC's status figures are read every 16th pass, the temperature at the 8th.
constexpr int kCycles = 16, kCyclePic = 0, kCycleTemp = 8, kCycleLegend = 12;
constexpr int kPassMs = 30;
constexpr int kTempLow = 10, kTempHigh = 60;
constexpr int kTempCalAddr = 0x100, kTempCalSize = 24;
// The PIC's two levels per direction are on scales of 63 and 160.
constexpr int kLevel1Full = 63, kLevel2Full = 160;
constexpr int kLevel1Good = 40, kLevel2Good = 25;
constexpr int kEyeLimit = 0x8000;
// The eye summary: a module's figures take 9 columns.
constexpr int kFigureCellWidth = 9;

constexpr std::array<const char*, 9> kRowLabels = {"Tmp/Sn", "Md/Sfp", "CRC Er", "OVF Er", "PKT Er",
                                                   "PKT Ok", "GpCfLk", "TqvaTx", "TqvaRx"};
const char* const kLegend = "<Z>ReSta  <C>ResCnt  <F1>10G  <F2>13GPr1  <F3>13GPr2  <Y>Eyes  <I>Tx2110";
const char* const kLegendKeys = "<Z>       <C>        <F1>     <F2>        <F3>        <Y>      <I>      ";

double NowDays() {
    return static_cast<double>(GxLocalSeconds()) / 86400.0;
}

// Whole days, a blank and the rest as hh:mm:ss.
std::string TestTimeStr(double days) {
    const int64_t secs = std::max<int64_t>(0, std::llround(days * 86400.0));
    const int s = static_cast<int>(secs % 86400);
    return DecZ(static_cast<int>(secs / 86400), 2) + " " + DecZ(s / 3600, 2) + ":" + DecZ(s / 60 % 60, 2) +
           ":" + DecZ(s % 60, 2);
}

void At(int row, int col, int fg, const std::string& text) {
    Locate(row, col);
    Color(fg);
    Print(text);
}

int Percent(int level, int full) {
    return std::min(99, CIntRound(level * 100.0 / full));
}

// Both rows of a cage whose figures were not read in this pass: grey dashes over the whole
// cell, never the figures of an earlier pass nor the red of a dark or missing module.
void PicFiguresNotRead(int row, int col) {
    for (int r : {row, row + 1}) At(r, col, kGrey, "-- -- --");
}

// One direction of a cage: status figure, two levels, code. The receive side tells a
// missing module (bit 0) apart from a dark one (bit 1); the transmit side only whether
// it sends (bit 1).
void PicFigures(int row, int col, const std::array<int, 16>& fig, int b, bool rx) {
    const std::string code = HexZ(static_cast<uint32_t>(fig[b + 3]), 2);
    if (rx && !(fig[b] & 1)) return At(row, col, kLightRed, "XX XX " + code);
    if (!(fig[b] & 2)) return At(row, col, kLightRed, "-- -- " + code);
    const int p1 = Percent(fig[b + 1], kLevel1Full), p2 = Percent(fig[b + 2], kLevel2Full);
    At(row, col, p1 > kLevel1Good && p2 > kLevel2Good ? kLightGreen : kLightRed,
       DecZ(p1, 2) + " " + DecZ(p2, 2) + " " + code);
}

// What one visit of the screen keeps besides the run-long values.
struct SfpScreen {
    int mask;
    std::array<int, 8> hir17{}, hir19{};
    std::array<bool, 8> picFailed{}; // command 10 failed: not asked again until Z
    std::array<bool, 8> inLoader{};  // the board answers in its boot loader: never asked
    std::array<bool, 8> calRead{};   // the temperature calibration came on entry
    bool resetPending = false;
    bool allClean = true;
};

// A setting the module did not send.
constexpr int kNotRead = -1;
// The temperature cell: the temperature, its degree sign, " min-max" and " " + serial.
constexpr int kTempCellWidth = 17;

void ReadHiR(int Sx, SfpScreen& s) {
    for (int m = 0; m <= gMaxMod; ++m) {
        if (!(gModAct >> m & 1) || !(gTqvaPresPat >> m & 1) || !(s.mask >> m & 1)) continue;
        int sx = GxSlotSx(Sx, m);
        QZ27x_Rd_Emphasis(sx, kLch17, kPmaHiR, s.hir17[m]);
        QZ27x_Rd_Emphasis(sx, kLch19, kPmaHiR, s.hir19[m]);
        if (!ChipModuleAnswered(sx)) s.hir17[m] = s.hir19[m] = kNotRead;
    }
}

// answered: the module answered this pass; a module that did not is not asked.
void ShowTemperature(int& sx, int m, bool calRead, bool answered, int row, int col) {
    const auto& cal = gSfpTempCal[m];
    int deg = 0;
    std::string text;
    // A calibration that was not read converts nothing: the value would pass for a module
    // without one.
    if (calRead && answered) QZ27x_RdTsdCal(sx, cal[2] ? cal[0] : 0, cal[2] ? cal[1] : 0, deg, text);
    // A temperature the module did not send is neither in range nor kept as a minimum, and
    // nothing of the cell's earlier figures stays beside it.
    if (!calRead || !answered || !ChipModuleAnswered(sx)) {
        At(row, col, kLightRed, FitText("--\xF8", kTempCellWidth, 0));
        return;
    }
    gSfpTempMin[m] = std::min(gSfpTempMin[m], deg);
    gSfpTempMax[m] = std::max(gSfpTempMax[m], deg);
    At(row, col, deg < kTempLow || deg > kTempHigh ? kLightRed : kLightGreen, text + "\xF8");
    Color(kWhite);
    Print(" " + DecZ(gSfpTempMin[m], 2) + "-" + DecZ(gSfpTempMax[m], 2) + " " + gSfpSerial[m]);
}

// One module's block of two SFP columns.
void ShowModule(int Sx, int m, int cycle, SfpScreen& s) {
    int sx = GxSlotSx(Sx, m);
    const int R = m < 4 ? 4 : 14, C = (m & 3) * 18 + 9;
    if (m == 0 || m == 4)
        for (size_t i = 0; i < kRowLabels.size(); ++i) At(R + static_cast<int>(i), 2, kWhite, kRowLabels[i]);
    std::array<std::array<uint32_t, 5>, 2> cnt{};
    for (int c = 0; c < 2; ++c) {
        const int base = gUdpReg + kUdpCoreSpan * c;
        if (s.resetPending) Qz27x_Wr32(sx, base + kUdpCtl, kUdpCtlClear);
        for (int j = 0; j < 4; ++j) Qz27x_Rd32(sx, base + kUdpPorts + 4 * j, cnt[c][j]);
        Qz27x_Rd32(sx, base + kUdpStaCtl, cnt[c][4]);
    }
    uint32_t enable = 0, code = 0;
    QZ27x_RdWin(sx, kUdpWinIndex, enable);
    QZ27x_RdWin(sx, kWinGxCfg, code);
    // Counters the module did not send are judged neither clean nor dirty: "--" in red.
    const bool read = ChipModuleAnswered(sx);
    if (!read) s.allClean = false;
    std::array<int, 16> fig{};
    bool figures = false;
    if (cycle == kCyclePic && !s.picFailed[m] && !s.inLoader[m]) {
        int err = 0;
        Zqva_RCmd_QuaInfo(sx, fig, err);
        s.picFailed[m] = err != 0;
        figures = err == 0;
    }
    for (int sfp = 0; sfp < 2; ++sfp) {
        const int col = C + 9 * sfp;
        const auto& k = cnt[sfp];
        At(R + 1, col, kWhite,
           Hex(static_cast<uint32_t>(m + 1)) + "/" + std::string(1, static_cast<char>('A' + m)) + "-SFP" +
               DecStr(sfp + 1));
        if (!read) {
            for (int j = 0; j < 4; ++j) At(R + 2 + j, col, kLightRed, "--------");
            At(R + 6, col, kLightRed, "- - --");
            At(R + 6, col + 6, kLightRed, "--");
        } else {
            for (int j = 0; j < 3; ++j) {
                if (k[j] != 0) s.allClean = false;
                At(R + 2 + j, col, k[j] == 0 ? kLightGreen : kLightRed, HexZ(k[j], 8));
            }
            At(R + 5, col, k[3] != 0 ? kLightGreen : kLightRed, HexZ(k[3], 8));
            const int hir = sfp == 0 ? s.hir17[m] : s.hir19[m];
            if (hir == kNotRead) {
                At(R + 6, col, kLightRed, "-");
            } else {
                const bool hirFits =
                    (code == kCodePr1 && hir == 1) || ((code == kCodePr2 || code == kGxCode10G) && hir == 0);
                At(R + 6, col, hirFits ? kLightGreen : kYellow, HexZ(static_cast<uint32_t>(hir), 1));
            }
            Locate(R + 6, col + 1);
            Color(kLightGreen);
            Print(HexZ(enable, 1));
            Color(code == kCodePr1                         ? kLightGreen
                  : code == kGxCode10G || code == kCodePr2 ? kWhite
                                                           : kLightRed);
            Print(" " + HexZ(code, 2));
            At(R + 6, col + 6, k[4] != 0 ? kLightGreen : kLightRed, HexZ(k[4], 2));
        }
        // Figures are read every 16th pass; a pass that should have read them and did not,
        // or a module that no longer answers (the PIC is reached through it), leaves none
        // of the earlier ones on the screen.
        if (figures) {
            PicFigures(R + 7, col, fig, 8 * sfp, false);
            PicFigures(R + 8, col, fig, 8 * sfp + 4, true);
        } else if (cycle == kCyclePic || !read) {
            PicFiguresNotRead(R + 7, col);
        }
    }
    // The temperature is read at the 8th pass; a module that stopped answering loses its
    // figure at once.
    if (cycle == kCycleTemp || !read) ShowTemperature(sx, m, s.calRead[m], read, R, C);
    Color(kGrey);
}

void Restart(SfpScreen& s) {
    gSfpTempMin.fill(100);
    gSfpTempMax.fill(0);
    s.resetPending = true;
    s.picFailed.fill(false);
    gSfpStartTime = NowDays();
}

} // namespace

void T9b_SfpStatus(int& Sx, int /*info*/, int modMask) {
    if (gSfpStartTime == 0) gSfpStartTime = NowDays();
    for (int& t : gSfpTempMin)
        if (t == 0) t = 100;
    const int savedSx = Sx;
    SfpScreen s{modMask};
    for (int m = 0; m <= gMaxMod; ++m) {
        if (!(gModAct >> m & 1) || !(modMask >> m & 1)) continue;
        int sx = GxSlotSx(Sx, m);
        gSfpSerial[m] = QZ27x_SerialText(sx);
        auto& cal = gSfpTempCal[m];
        s.calRead[m] = QZ27x_RdTempCal(sx, kEeprTempVer1, kTempCalSize, kTempCalAddr, cal[0], cal[1], cal[2]);
        // A board held in its boot loader sends no figures: said once here, and not asked.
        if (gTqvaPresPat >> m & 1) {
            std::string status, name, key;
            int type = 255, rev = 255, comp = 255;
            s.inLoader[m] = !LinkDetectFw(ZqLink(sx), status, name, key, type, rev, comp);
        }
    }
    // A board the detection never heard has no row here: named once, not passed over unsaid.
    Zqva_BoardsNotRunning(Sx, modMask & ~gTqvaPresPat & 0xFF);

    bool redraw = true;
    for (int cycle = 0;; cycle = (cycle + 1) % kCycles) {
        if (redraw) {
            ReadHiR(Sx, s);
            Cls();
            PrintLn("SFP Status T9b                                           Test Time:");
            PrintLn("---------------");
            CursorOn(false);
            redraw = false;
        }
        At(1, 69, kLightGreen, TestTimeStr(NowDays() - gSfpStartTime));
        if (cycle == kCycleLegend) {
            At(24, 2, kGrey, kLegend);
            HotKeysHorz(24, 2, kLegendKeys, kYellow, 0);
        }
        s.allClean = true;
        for (int m = 0; m <= gMaxMod; ++m)
            if ((gModAct >> m & 1) && (gTqvaPresPat >> m & 1) && (modMask >> m & 1))
                ShowModule(Sx, m, cycle, s);
        s.resetPending = false;
        SleepMsFixed(kPassMs);
        const std::string key = UCaseKey(PollKey(0));

        int startMode = 0;
        if (key == "Z") {
            Restart(s);
            redraw = true;
        } else if (key == "C") {
            if (s.allClean) s.resetPending = true;
        } else if (key == "I") {
            Udp_IniDefault(Sx, 255, 0);
            redraw = true;
        } else if (key == KeyF1) {
            startMode = 1;
        } else if (key == KeyF2) {
            startMode = 2;
        } else if (key == KeyF3) {
            startMode = 3;
        } else if (key == "Y") {
            T9b_EyesAllMod(Sx, modMask);
            redraw = true;
        } else if (key == KeyEsc || key == KeyF9) {
            CursorOn(true);
            Sx = savedSx;
            return;
        }
        if (startMode != 0) {
            int enable = 255;
            Zqva_T9b_TstIP(Sx, enable, startMode);
            redraw = true;
        }
    }
}

void T9b_EyesAllMod(int& Sx, int modMask) {
    GfxScreenInit();
    Cls();
    At(1, 1, kWhite, " T9b Eyes All Modules:");
    Color(kGrey);
    constexpr std::array<const char*, 6> kLabels = {"Mod:", "H/V:", "TOW:", "BOW:", "ROK:", "RNO:"};
    for (int k = 0; k < 2; ++k) {
        const int T = 12 * k + 7;
        At(T - 4, 2, kGrey, "LCH");
        At(T - 3, 2, kGrey, k == 0 ? "17" : "19");
        for (size_t i = 0; i < kLabels.size(); ++i) At(T + static_cast<int>(i), 2, kGrey, kLabels[i]);
    }
    EyeMap eye{};
    for (;;) {
        bool esc = false;
        for (int m = 0; m <= gMaxMod && !esc; ++m) {
            if (!(gModAct >> m & 1) || !(modMask >> m & 1)) continue;
            for (int k = 0; k < 2 && !esc; ++k) {
                int sx = GxSlotSx(Sx, m);
                const int T = 12 * k + 7, X = 9 * m + 8;
                const int eyeX = 72 * m + 56, eyeY = k == 0 ? 26 : 218;
                // A scan that lost its module draws nothing and judges nothing: its figures
                // read "--", and the eye of an earlier scan is wiped from its place, leaving
                // an empty grey frame.
                if (!QZ27x_EyeScan(sx, k == 0 ? kLch17 : kLch19, 0, kEyeLimit, eye)) {
                    At(T, X, kWhite,
                       " " + Hex(static_cast<uint32_t>(m + 1)) + "/" +
                           std::string(1, static_cast<char>('A' + m)));
                    for (int row = 1; row <= 5; ++row)
                        At(T + row, X, kLightRed, FitText(" --", kFigureCellWidth, 0));
                    ClearEyeSmall(eyeX, eyeY);
                    Color(kGrey);
                    continue;
                }
                QZ27x_DrawEyeSmall(eyeX, eyeY, eye, 0, 0);
                int clean1 = 0, clean2 = 0, margin1 = 0, margin2 = 0, vertical = 0, horizontal = 0;
                QZ27x_EyeOpening(eye, clean1, clean2, margin1, margin2, vertical, horizontal);
                const float a = std::sqrt(static_cast<float>(clean1 + clean2) / 3.14f);
                const float b = std::sqrt(static_cast<float>(clean1 + clean2 + margin1 + margin2) / 3.14f);
                const float d = b - a;
                // No marginal cells: the ratio is infinite, a clean eye.
                const int ratioFg = d == 0.0f || a / d >= 2.5f ? kLightGreen : kLightRed;
                At(T, X, kWhite,
                   " " + Hex(static_cast<uint32_t>(m + 1)) + "/" +
                       std::string(1, static_cast<char>('A' + m)));
                // Each figure row is cleared to its full width first: shorter figures never
                // leave digits of an earlier scan behind them.
                for (int row = 1; row <= 5; ++row) At(T + row, X, kGrey, std::string(kFigureCellWidth, ' '));
                At(T + 1, X, vertical < 20 ? kLightRed : kLightGreen, DecStrSp(vertical));
                Color(horizontal < 6 ? kLightRed : kLightGreen);
                Print(DecStrSp(horizontal));
                At(T + 2, X, clean1 < 50 ? kLightRed : kLightGreen, DecStrSp(clean1));
                Color(kGrey);
                Print(DecStrSp(margin1));
                At(T + 3, X, clean2 < 50 ? kLightRed : kLightGreen, DecStrSp(clean2));
                Color(kGrey);
                Print(DecStrSp(margin2));
                At(T + 4, X + 1, ratioFg, FixFmt(a, 2, 1, "0"));
                At(T + 5, X + 1, ratioFg, FixFmt(d, 2, 1, "0"));
                Color(kGrey);
                if (PeekKey() == KeyEsc) {
                    Inkey();
                    esc = true;
                }
            }
        }
        if (esc) break;
        std::string key;
        WaitKey(key);
        if (key == KeyEsc) break;
    }
    GfxScreenClose();
    Cls();
}

} // namespace k7q
