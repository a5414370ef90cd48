/*
 * Programs the PLL dividers through the reconfiguration window and reports what the registers then
 * hold. WriteMnc and ReadMnc gather the counters into one Mnc, whose single ok flag covers all its
 * reads, and the text helpers turn a false flag into dashes. Read-backs happen while the bus is
 * still requested, before the release or calibration step. Adj_FpllCp stands apart: it writes one
 * register directly, without a bracket.
 */
#include "transceiver/fpll.h"

#include "module/dfepll.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "state/globals.h"
#include "transceiver/fpgareg.h"
#include "ui/msgline.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <string>

namespace k7q {

namespace {

constexpr double kLinkRefMHz = 161.1328125, kFpll0RefMHz = 74.25;
constexpr int kCpReg = 0x1248;
constexpr uint32_t kCpAlways = 0x10000;
constexpr int kLinkChannels[2] = {17, 19};
constexpr int kCReg[3] = {0x440, 0x43C, 0x438};
constexpr uint32_t kC8Bit[3] = {0x08, 0x04, 0x02};

// Counters as read back; ok is false when any read did not come, and then none of them is
// shown or used.
struct Mnc {
    int m = 0, n = 0;
    int c[3] = {};
    bool ok = true;
};

// Once one read has failed, the later ones are skipped and give 0, so ok stays false for the whole
// set and can be tested once at the end.
uint32_t Rd(int addr, bool& ok) {
    uint32_t v = 0;
    if (ok) ok = Fpga_RdDW(addr, v);
    return v;
}

// Writes M, N and the first `counters` C counters in the window at base, reading each back.
Mnc WriteMnc(int base, int m, int n, const int* c, int counters) {
    Mnc r;
    // M has nine bits: the low eight go to 0x4AC and the ninth to bit 0 of 0x4B0, which also holds
    // N in bits 3 to 7. The masks keep the two apart. M = 24, N = 1 writes 0x18, then 0 in bit 0,
    // then 0x08 under mask 0xF8.
    ReCfg_Modify32(base + 0x4AC, 0xFF, static_cast<uint32_t>(m) & 0xFF);
    ReCfg_Modify32(base + 0x4B0, 0x01, static_cast<uint32_t>(m) >> 8 & 1);
    const uint32_t hi = Rd(base + 0x4B0, r.ok), lo = Rd(base + 0x4AC, r.ok);
    r.m = static_cast<int>((hi & 1) << 8 | (lo & 0xFF));
    ReCfg_Modify32(base + 0x4B0, 0xF8, static_cast<uint32_t>(n) << 3);
    r.n = static_cast<int>(Rd(base + 0x4B0, r.ok) >> 3 & 0x1F);
    // Register 0x444 collects the ninth bits of the C counters, one bit each from kC8Bit, so every
    // counter changes only its own.
    for (int k = 0; k < counters; ++k)
        ReCfg_Modify32(base + 0x444, kC8Bit[k], (c[k] >> 8 & 1) ? kC8Bit[k] : 0);
    for (int k = 0; k < counters; ++k) ReCfg_Modify32(base + kCReg[k], 0xFF, static_cast<uint32_t>(c[k]) & 0xFF);
    for (int k = 0; k < counters; ++k) r.c[k] = static_cast<int>(Rd(base + kCReg[k], r.ok) & 0xFF);
    return r;
}

// Fills only C0 and C1; c[2] stays 0.
Mnc ReadMnc(int base) {
    Mnc r;
    const uint32_t hi = Rd(base + 0x4B0, r.ok), lo = Rd(base + 0x4AC, r.ok);
    r.m = static_cast<int>((hi & 1) << 8 | (lo & 0xFF));
    r.n = static_cast<int>(Rd(base + 0x4B0, r.ok) >> 3 & 0x1F);
    for (int k = 0; k < 2; ++k) r.c[k] = static_cast<int>(Rd(base + kCReg[k], r.ok) & 0xFF);
    return r;
}

// A counter as shown: a blank and its digits, or "--" when the counters were not read.
std::string Num(const Mnc& r, int v) {
    return r.ok ? DecStrSp(v) : std::string(" --");
}

// An output clock; a divider that reads back 0 shows "E" rather than dividing by it.
std::string Freq(const Mnc& r, double ref, int c) {
    // The result is ref x M / (C x N): 74.25 MHz with M = 24, N = 1 and C = 6 gives 297 MHz.
    if (!r.ok) return " --";
    if (c == 0 || r.n == 0) return "E";
    return DblStrSp(r.m * ref / (static_cast<double>(c) * r.n));
}

std::string MncLine(const Mnc& r, int counters) {
    std::string s = "M  :" + Num(r, r.m) + "   -   N  :" + Num(r, r.n);
    for (int k = 0; k < counters; ++k) s += "   -   C" + std::to_string(k) + " :" + Num(r, r.c[k]);
    return s;
}

void PrintFourLines(const Mnc& r) {
    PrintLn();
    PrintLn("M  :" + Num(r, r.m));
    PrintLn("N  :" + Num(r, r.n));
    PrintLn("C0 :" + Num(r, r.c[0]));
    PrintLn("C1 :" + Num(r, r.c[1]));
}

} // namespace

void Set_10GbeSpeed(int speed) {
    // Any nonzero speed selects column 1 of the rate tables.
    const int s = speed == 0 ? 0 : 1;
    ReCfgTarget(kTgtFpll);
    ReCfgReq();
    const Mnc f = WriteMnc(0, kFpllM[s], kFpllN, kFpllC[s], 3);
    // The calibration enable goes into 0x400 while the bus is still held; ReCfgCal then gives the
    // bus up and lets the calibration start. A failed read-back does not stop this, it only
    // changes what is printed.
    ReCfg_Modify32(0x400, 0x02, 0x02);
    ReCfgCal();
    PrintLn();
    PrintLn("Fpll_10Gbe :");
    PrintLn("------------");
    PrintLn(MncLine(f, 3));
    for (int k = 0; k < 3; ++k)
        PrintLn("outclk" + std::to_string(k) + " @" + Freq(f, kLinkRefMHz, f.c[k]) + " MHz");

    ReCfgTarget(kTgtAtx);
    ReCfgReq();
    for (const RateStep& a : kAtxSteps) ReCfg_Modify32(a.reg, a.mask, a.v[s]);
    // Only m and ok are used here; the Mnc serves to get the same dashes when the read fails.
    Mnc atx;
    atx.m = static_cast<int>(Rd(0x424, atx.ok) & 0xFF);
    ReCfg_Modify32(0x400, 0x01, 0x01);
    ReCfgCal();
    PrintLn();
    PrintLn("ATXPLL :");
    PrintLn("--------");
    PrintLn("M  :" + Num(atx, atx.m));

    for (int ch : kLinkChannels) {
        ReCfgTarget(2 * ch);
        ReCfgReq();
        for (const RateStep& a : kCdrSteps) ReCfg_Modify32(a.reg, a.mask, a.v[s]);
        // The channel's bit is set in both recalibration registers before the calibrating release
        // and cleared after it, so one channel is marked at a time: channel 17 gives 0x20000.
        Fpga_WrDW(gRxRecalReg, 1u << ch);
        Fpga_WrDW(gTxRecalReg, 1u << ch);
        ReCfg_Modify32(0x400, 0x22, 0x22);
        ReCfgCal();
        Fpga_WrDW(gRxRecalReg, 0);
        Fpga_WrDW(gTxRecalReg, 0);
    }
    PressAnyKey();
}

void Fpll_Value() {
    // The bus is released before the key wait and requested again for the write, so it is not held
    // while the user reads the old counters.
    ReCfgReq(kFpllWin);
    PrintFourLines(ReadMnc(kFpllWin));
    ReCfgRel(kFpllWin);
    PressAnyKey();
    ReCfgReq(kFpllWin);
    static constexpr int kC[2] = {6, 10};
    const Mnc r = WriteMnc(kFpllWin, 24, 1, kC, 2);
    ReCfgRel(kFpllWin);
    PrintFourLines(r);
    PressAnyKey();
}

void Adj_FpllCp() {
    int cp = 22, lf = 1, pole = 0;
    // Packs the fields as cp in the low byte, lf from bit 8, pole from bit 12 and the constant bit
    // 16. The starting values 22, 1 and 0 give 0x10116.
    auto value = [&] { return static_cast<uint32_t>(pole * 4096 + lf * 256 + cp) + kCpAlways; };
    // The starting values are written at once, replacing whatever the register held before;
    // leaving the screen keeps the last value written.
    Fpga_WrDW(kCpReg, value());
    for (;;) {
        Cls();
        Locate(1, 1);
        PrintLn("fpll_cp (hexa) = " + HexZ(value(), 8));
        PrintLn();
        PrintLn("cp_setting (0..41)               <Up>/<Dw>    " + DecStrSp(cp));
        PrintLn("pll_lf_resistance (0..3)     <Left>/<Right>   " + DecStrSp(lf));
        PrintLn("pll_lf_3rd_pole_freq (0..3)         <+>/<->   " + DecStrSp(pole));
        PrintLn();
        std::string k = UCaseKey(WaitKeyRaw());
        // Stays true for the adjusting keys only, so other keys redraw without writing. A key
        // pressed at a limit writes the same value again.
        bool write = true;
        if (k == KeyUp) cp = std::min(cp + 1, 41);
        else if (k == KeyDown) cp = std::max(cp - 1, 0);
        else if (k == KeyRight) lf = std::min(lf + 1, 3);
        else if (k == KeyLeft) lf = std::max(lf - 1, 0);
        else if (k == "+") pole = std::min(pole + 1, 3);
        else if (k == "-") pole = std::max(pole - 1, 0);
        else if (k == "Q" || k == KeyEsc) {
            PrintLn();
            return;
        } else write = false;
        if (write) Fpga_WrDW(kCpReg, value());
    }
}

void Fpll_SetMNC(int m, int n, int c0, int c1) {
    ReCfgTarget(kTgtFpll0);
    ReCfgReq();
    const int c[2] = {c0, c1};
    const Mnc r = WriteMnc(0, m, n, c, 2);
    ReCfg_Modify32(0x400, 0x02, 0x02);
    ReCfgCal();
    PrintLn();
    // The counters and both clocks shown come from the read-back, not from the arguments, so an M
    // above nine bits or an N above five shows as the register took it.
    PrintLn(MncLine(r, 2));
    PrintLn("ckx @" + Freq(r, kFpll0RefMHz, r.c[0]) + " MHz");
    PrintLn("ckvlc @" + Freq(r, kFpll0RefMHz, r.c[1]) + " MHz");
    PressAnyKey();
}

} // namespace k7q
