#include "module/reconfig.h"

#include "hwaccess/dpr.h"
#include "hwaccess/failrule.h"
#include "hwaccess/ifuart.h"
#include "hwaccess/modreg.h"
#include "platform/files.h"
#include "platform/program.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

#include <vector>

namespace k7q {

namespace {

constexpr int kChannels = 24;

// Where a setting lives and how it is written: a register with its mask, and for the
// two-register settings the second one.
struct PmaField {
    int reg;
    uint32_t mask;
    uint32_t sign; // sign bit of the sign-and-magnitude form, 0 for plain values
};

// DFE taps 1-11.
constexpr PmaField kTaps[12] = {
    {0, 0, 0},          {0x53C, 0x7F, 0x80}, {0x540, 0xFF, 0x80}, {0x544, 0xFF, 0x80},
    {0x548, 0x7F, 0x40}, {0x54C, 0x7F, 0x40}, {0x550, 0x3F, 0x20}, {0x554, 0x3F, 0x20},
    {0x55C, 0x7F, 0x40}, {0x560, 0x7F, 0x40}, {0x564, 0x7F, 0x40}, {0x568, 0x7F, 0x40},
};

constexpr PmaPreset kPresets[] = {
    {0, 0, 0, 0, 0, 30, 21, 14, 1, -1},      {1, 1, 0, 0, 0, 30, 21, 14, 1, -1},
    {2, -9, 0, -5, 0, 29, 21, 28, 3, -1},    {3, 0, 0, 0, 0, 29, 5, 11, 2, -1},
    {4, 0, 0, 0, 0, 27, 22, 17, 3, -1},      {5, -5, 0, -1, 0, 27, 8, 16, 2, -1},
    {6, 0, 0, 0, 0, 30, 0, 0, 0, 0},         {7, 0, 0, 0, 0, 20, 1, 7, 2, -1},
    {8, 0, 0, 0, 0, 27, 0, 7, 2, -1},        {9, -15, 0, -3, 0, 29, 0, 12, 2, -1},
    {10, 0, 0, -3, 0, 20, 1, 15, 3, -1},     {11, -10, 0, -2, 0, 22, 1, 15, 3, -1},
    {12, 2, 0, 0, 0, 20, 1, 15, 3, -1},      {13, 0, 0, 0, 0, 20, 1, 7, 1, -1},
    {14, -13, 0, -4, 0, 31, 28, 26, 4, -1},  {15, 0, 0, 0, 0, 22, 0, 9, 4, -1},
    {16, 0, 0, 0, 0, 25, 0, 0, 1, -1},       {32, 0, 0, 0, 0, 25, 0, 0, 1, -1},
    {17, -8, 0, 0, 0, 30, 21, 28, 1, -1},    {18, 0, 0, 0, 0, 27, 21, 28, 3, -1},
    {19, 0, 0, 0, 0, 27, 21, 28, 3, -1},     {20, 0, 0, 0, 0, 27, 21, 28, 3, -1},
    {21, -8, 0, 0, 0, 31, 5, 11, 2, -1},     {37, -8, 0, 0, 0, 31, 5, 11, 2, -1},
    {33, -8, 0, 0, 0, 30, 21, 14, 1, -1},    {34, 0, 0, 0, 0, 27, 21, 14, 1, -1},
    {35, 0, 0, 0, 0, 27, 21, 14, 1, -1},     {36, 0, 0, 0, 0, 27, 21, 14, 1, -1},
    {64, -8, 4, -7, 0, 31, 20, 25, 3, -1},   {65, -8, 0, -3, 0, 30, 13, 14, 2, -1},
    {66, -10, -6, 0, 0, 30, 12, 27, 2, -1},  {67, -6, 5, -3, 0, 27, 12, 27, 2, -1},
    {68, -3, 6, -5, 0, 27, 11, 25, 2, -1},   {69, 0, 0, 0, 0, 27, 14, 28, 1, -1},
    {70, -6, 3, -6, 0, 29, 6, 28, 2, -1},    {71, -4, 6, -8, 2, 30, 5, 28, 2, -1},
    {72, -10, -8, -4, 0, 27, 12, 27, 2, -1},
};

bool SxOk(const char* routine, int Sx) {
    if ((Sx & 0xFF) == 0) return true;
    SxRefused(routine, Sx);
    return false;
}

// A channel number that becomes a mask bit must name one of the 24 channels.
bool LchOk(const char* routine, int lch) {
    if (lch >= 0 && lch < kChannels) return true;
    ErrMsg(std::string(routine) + " - Invalid Lch: " + DecStr(lch));
    return false;
}

void Select(int& Sx, int target) {
    Qz27x_Wr(Sx, GxCfgReg, target);
}
void Request(int& Sx) {
    QZ27x_RdWr32(Sx, kRcfgBusCtl, kRcfgBusMask, kRcfgBusRequest);
}
void Release(int& Sx) {
    QZ27x_RdWr32(Sx, kRcfgBusCtl, kRcfgBusMask, kRcfgBusRelease);
}
void HandOver(int& Sx) {
    QZ27x_RdWr32(Sx, kRcfgBusCtl, kRcfgBusMask, kRcfgBusCalibrate);
}
// One register, and whether it came from the module (the mailbox's word on the last command).
bool Rd(int& Sx, int reg, uint32_t& v) {
    v = 0;
    return Qz27x_Rd32(Sx, reg, v);
}

uint32_t SignMag(int v, uint32_t sign) {
    return v < 0 ? sign | static_cast<uint32_t>(-v) : static_cast<uint32_t>(v);
}

bool TxSide(int index) {
    return (index >= kPmaPO1 && index <= kPmaVOD) || index == kPmaSLR;
}

} // namespace

const RcfgField kTxTapFields[4] = {
    {0x414, 0x5F, 0x40, 0x1F}, // PO1
    {0x418, 0x2F, 0x20, 0x0F}, // PO2
    {0x41C, 0x3F, 0x20, 0x1F}, // PR1
    {0x420, 0x17, 0x10, 0x07}, // PR2
};

const LoopField kLoopFields[5] = {
    {0x4DC, 0x80, 0x80, 0}, {0x4F0, 0x80, 0, 0x80}, {0x4C8, 0x30, 0, 0x10}, {0x508, 0x10, 0x10, 0},
    {0x474, 0x01, 0x01, 0},
};

uint32_t TxPllSelByte(uint32_t r45C, bool upper) {
    const uint32_t n = upper ? (r45C >> 4 & 0xF) : (r45C & 0xF);
    const uint32_t b3 = n >> 3 & 1;
    return (b3 ^ 1) << 7 | (n & 3) << 5 | b3 << 4 | n;
}

const uint32_t kRxRatePacked[5][24] = {
    {0x000AFF01, 0x0024EF04, 0x0032FFF1, 0x0033FF28, 0x003DFF23, 0x004AFF52, 0x004CFFC0, 0x004DFF00,
     0x0051FF1F, 0x0096EF4E, 0x00A0FFF5, 0x00A2FF00, 0x00A30B00, 0x00B15E40, 0x00B2FF78, 0x00B37F02,
     0x00C70300, 0x0112FFA1, 0x011BFF79, 0x011FFFC0, 0x01359F0E, 0x013AFF23, 0x013F7F83, 0x0140C702},
    {0x000AFF01, 0x0024EF04, 0x0032FFF1, 0x0033FF28, 0x003DFF23, 0x004AFF52, 0x004CFFC0, 0x004DFF00,
     0x0051FF1F, 0x0096EF4E, 0x00A0FFF5, 0x00A2FF00, 0x00A30B00, 0x00B15E40, 0x00B2FF78, 0x00B37F02,
     0x00C70300, 0x0112FFA1, 0x011BFF79, 0x011FFFC0, 0x01359F0E, 0x013AFF2B, 0x013F7F83, 0x0140C702},
    {0x000AFF02, 0x0024EF45, 0x0032FF21, 0x0033FF02, 0x003DFF27, 0x004AFF02, 0x004CFFA0, 0x004DFF07,
     0x0051FFFF, 0x0096EF6E, 0x00A0FFEB, 0x00A2FF03, 0x00A30B08, 0x00B15E42, 0x00B2FF58, 0x00B37F03,
     0x00C70301, 0x0112FFA1, 0x011BFF71, 0x011FFFC0, 0x01359F0E, 0x013AFF1B, 0x013F7F87, 0x0140C702},
    {0x000AFF02, 0x0024EF45, 0x0032FF21, 0x0033FF02, 0x003DFF27, 0x004AFF02, 0x004CFFA0, 0x004DFF07,
     0x0051FFFF, 0x0096EF6E, 0x00A0FFEB, 0x00A2FF03, 0x00A30B08, 0x00B15E44, 0x00B2FFD8, 0x00B37F03,
     0x00C70303, 0x0112FFE1, 0x011BFF71, 0x011FFFD0, 0x01359F0A, 0x013AFF0B, 0x013F7F87, 0x0140C703},
    {0x000AFF02, 0x0024EF45, 0x0032FF21, 0x0033FF02, 0x003DFF27, 0x004AFF02, 0x004CFFA0, 0x004DFF07,
     0x0051FFFF, 0x0096EF6E, 0x00A0FFEB, 0x00A2FF03, 0x00A30B08, 0x00B15E44, 0x00B2FFD8, 0x00B37F03,
     0x00C70303, 0x0112FFA1, 0x011BFF71, 0x011FFFC0, 0x01359F0E, 0x013AFF1B, 0x013F7F87, 0x0140C703},
};

bool ReCfgSxOk(const char* routine, int Sx) { return SxOk(routine, Sx); }
bool ReCfgLchOk(const char* routine, int lch) { return LchOk(routine, lch); }
void ReCfgSelect(int& Sx, int target) { Select(Sx, target); }
void ReCfgRequest(int& Sx) { Request(Sx); }
void ReCfgRelease(int& Sx) { Release(Sx); }
void ReCfgHandOver(int& Sx) { HandOver(Sx); }

void DfeTapReg(int tap, int& reg, uint32_t& mask, uint32_t& sign) {
    const PmaField& f = kTaps[tap >= 1 && tap <= 11 ? tap : 1];
    reg = f.reg;
    mask = f.mask;
    sign = f.sign;
}

const PmaPreset* FindPmaPreset(int mode) {
    for (const PmaPreset& p : kPresets)
        if (p.mode == mode) return &p;
    return nullptr;
}

int DcgCode(int v) {
    if (v <= 7) return 512 * v;
    if (v <= 14) return 64 * v + 3136;
    if (v <= 21) return 8 * v + 3920;
    return v + 4067;
}

int DcgValue(int c) {
    if (c >= 4089) return c - 4067;
    if (c > 4032) return ((c - 4032) >> 3) + 14;
    if (c <= 3584) return c >> 9;
    return ((c - 3584) >> 6) + 7;
}

void QZ27x_LdOdiTbl() {
    auto gray = [](int x) { return x ^ (x >> 1); };
    auto s = [&](int k) { return gray(k >> 1) << 1 | (k & 1); };
    for (int j = 0; j < 128; ++j) {
        const int g = j >> 5, k = j & 31;
        static constexpr int kBase[4] = {96, 64, 0, 32};
        const bool down = g == 0 || g == 2;
        gOdiVCode[j + 1] = kBase[g] + s(down ? 31 - k : k);
    }
}

void QZ27x_LdRxRateTbl() {
    for (int rate = 0; rate < 5; ++rate)
        for (int e = 0; e < 24; ++e) {
            const uint32_t w = kRxRatePacked[rate][e];
            gRxRateTbl[rate][0][e] = static_cast<int>(w >> 16);
            gRxRateTbl[rate][1][e] = static_cast<int>(w >> 8 & 0xFF);
            gRxRateTbl[rate][2][e] = static_cast<int>(w & 0xFF);
        }
}

void QZ27x_Wr_Emphasis(int& Sx, int lch, int index, int value) {
    if (!SxOk("QZ27x_Wr_Emphasis", Sx)) return;
    gCurLch = lch;
    Select(Sx, TxSide(index) ? 2 * lch + 1 : 2 * lch);
    Request(Sx);
    const int v = value;
    switch (index) {
    case kPmaPO1:
    case kPmaPO2:
    case kPmaPR1:
    case kPmaPR2: {
        const RcfgField& f = kTxTapFields[index];
        QZ27x_RdWr32(Sx, f.reg, f.mask, SignMag(v, f.sign));
        break;
    }
    case kPmaVOD: QZ27x_RdWr32(Sx, 0x424, 0x1F, static_cast<uint32_t>(v)); break;
    case kPmaDCG: {
        const int c = DcgCode(v);
        QZ27x_RdWr32(Sx, 0x468, 0xFF, static_cast<uint32_t>(c & 0xFF));
        QZ27x_RdWr32(Sx, 0x470, 0x0F, static_cast<uint32_t>(c >> 8));
        break;
    }
    case kPmaACG:
        QZ27x_RdWr32(Sx, 0x59C, 0x3E, static_cast<uint32_t>(2 * v));
        QZ27x_RdWr32(Sx, 0x598, 0x1E, static_cast<uint32_t>(2 * v));
        break;
    case kPmaVGA: QZ27x_RdWr32(Sx, 0x580, 0x0E, static_cast<uint32_t>(2 * v)); break;
    case kPmaTRM: QZ27x_RdWr32(Sx, 0x470, 0xE0, static_cast<uint32_t>((v & 7) << 5)); break;
    case kPmaHiR: QZ27x_RdWr32(Sx, 0x46C, 0x08, static_cast<uint32_t>((v & 1) << 3)); break;
    case kPmaBwE: QZ27x_RdWr32(Sx, 0x47C, 0x30, static_cast<uint32_t>((v & 3) << 4)); break;
    case kPmaSLR: QZ27x_RdWr32(Sx, 0x430, 0x07, static_cast<uint32_t>(v & 7)); break;
    case kPmaBwO:
        QZ27x_RdWr32(Sx, 0x510, 0x80, static_cast<uint32_t>((v >> 1 & 1) << 7));
        QZ27x_RdWr32(Sx, 0x514, 0x80, static_cast<uint32_t>((v & 1) << 7));
        break;
    default:
        if (index >= kPmaTap1 && index <= kPmaTap11) {
            const int tap = index - kPmaTap1 + 1;
            const PmaField& f = kTaps[tap];
            // Tap 1 goes out as it is: a negative value in two's complement under its mask.
            const uint32_t enc = tap == 1 ? static_cast<uint32_t>(v) : SignMag(v, f.sign);
            QZ27x_RdWr32(Sx, f.reg, f.mask, enc);
        }
        break;
    }
    Release(Sx);
}

bool QZ27x_Rd_Emphasis(int& Sx, int lch, int index, int& value) {
    if (!SxOk("QZ27x_Rd_Emphasis", Sx)) return false;
    gCurLch = lch;
    Select(Sx, TxSide(index) ? 2 * lch + 1 : 2 * lch);
    Request(Sx);
    // Every register of the setting must come: a value made of stale words is none.
    bool ok = true;
    auto rd = [&](int reg) {
        uint32_t v = 0;
        if (ok && !Rd(Sx, reg, v)) ok = false;
        return v;
    };
    int v = value;
    switch (index) {
    case kPmaPO1:
    case kPmaPO2:
    case kPmaPR1:
    case kPmaPR2: {
        const RcfgField& f = kTxTapFields[index];
        const uint32_t r = rd(f.reg);
        const int mag = static_cast<int>(r & f.mag);
        v = (r & f.sign) ? -mag : mag;
        break;
    }
    case kPmaVOD:
        v = static_cast<int>(rd(0x424) & 0x1F);
        break;
    case kPmaDCG: {
        const uint32_t lo = rd(0x468) & 0xFF;
        const uint32_t hi = rd(0x470) & 0x0F;
        v = DcgValue(static_cast<int>(hi << 8 | lo));
        break;
    }
    case kPmaACG: {
        const bool hir = rd(0x46C) & 0x08;
        v = static_cast<int>(rd(hir ? 0x598 : 0x59C) >> 1 & 0x1F);
        break;
    }
    case kPmaVGA:
        v = static_cast<int>(rd(0x580) >> 1 & 7);
        break;
    case kPmaTRM:
        v = static_cast<int>(rd(0x470) >> 5 & 7);
        break;
    case kPmaHiR:
        v = static_cast<int>(rd(0x46C) >> 3 & 1);
        break;
    case kPmaBwE:
        v = static_cast<int>(rd(0x47C) >> 4 & 3);
        break;
    case kPmaSLR:
        v = static_cast<int>(rd(0x430) & 7);
        break;
    case kPmaBwO: {
        const uint32_t a = rd(0x510) >> 7 & 1;
        const uint32_t b = rd(0x514) >> 7 & 1;
        v = static_cast<int>(2 * a + b);
        break;
    }
    default:
        ErrMsg("Rd_Emphasis - Ctl value Error " + Hex(static_cast<uint32_t>(index)));
        ok = false;
        break;
    }
    Release(Sx);
    if (ok) value = v;
    return ok;
}

void QZ27x_IniPMA(int& Sx, int lch, int flags, int mode) {
    const PmaPreset* p = FindPmaPreset(mode);
    if (!p) {
        // An unknown mode must not zero the channel's settings. The preset is the
        // technician's choice, the same for every channel and module: said once per action.
        if (FirstInAction(gPmaModeMsgAction)) ErrMsg("QZ27x_IniPMA error -> undefined mode:" + DecStr(mode));
        return;
    }
    if (flags & 1) {
        QZ27x_Wr_Emphasis(Sx, lch, kPmaPO1, p->po1);
        QZ27x_Wr_Emphasis(Sx, lch, kPmaPO2, p->po2);
        QZ27x_Wr_Emphasis(Sx, lch, kPmaPR1, p->pr1);
        QZ27x_Wr_Emphasis(Sx, lch, kPmaPR2, p->pr2);
        QZ27x_Wr_Emphasis(Sx, lch, kPmaVOD, p->vod);
        if (p->hir >= 0) QZ27x_Wr_Emphasis(Sx, lch, kPmaHiR, p->hir);
    }
    if (flags & 2) {
        QZ27x_Wr_Emphasis(Sx, lch, kPmaDCG, p->dcg);
        QZ27x_Wr_Emphasis(Sx, lch, kPmaACG, p->acg);
        QZ27x_Wr_Emphasis(Sx, lch, kPmaVGA, p->vga);
    }
}

void QZ27x_SetPmaAll(int& Sx, int lch, int po1, int po2, int pr1, int pr2, int vod, int dcg, int acg, int vga,
                     int trm, int hir, int bwe, int slr, int bwo) {
    const int v[kPmaCount] = {po1, po2, pr1, pr2, vod, dcg, acg, vga, trm, hir, bwe, slr, bwo};
    for (int i = 0; i < kPmaCount; ++i)
        if (v[i] >= -98) QZ27x_Wr_Emphasis(Sx, lch, i, v[i]);
}

int RxRateBwO(int status, int kept) {
    switch (status) {
    case 8:
        return 3;
    case 24:
        return 2;
    case 32:
        return 1;
    case 40:
        return 0;
    case kRxRateNotRead:
        return kept;
    default:
        ErrMsg("RxRate status error:" + HexZ(static_cast<uint32_t>(status), 2));
        return kept;
    }
}

void QZ27x_RxRate(int& Sx, int lch, int gxVersion, int rate, int& status) {
    if (!SxOk("QZ27x_RxRate", Sx) || !LchOk("QZ27x_RxRate", lch)) return;
    gCurLch = lch;
    Select(Sx, 2 * lch);
    if (gxVersion == 0) {
        Request(Sx);
        uint32_t r = 0;
        // A rate field that was not read is not rewritten: its value is unknown.
        if (!Rd(Sx, kRcfgRxStatus, r)) {
            status = kRxRateNotRead;
            Release(Sx);
            return;
        }
        status = static_cast<int>(r & 0x38);
        if (status != 8 && status != 24) {
            const int want = rate == 1 ? 40 : 32;
            QZ27x_RdWr32(Sx, kRcfgRxStatus, 0x38, static_cast<uint32_t>(want));
            status = want;
        }
        Release(Sx);
    } else if (gxVersion == 1) {
        if (rate < 0 || rate > 4) {
            ErrMsg("QZ27x_RxRate - Invalid rate: " + DecStr(rate));
            return;
        }
        Request(Sx);
        for (int e = 0; e < 24; ++e)
            QZ27x_RdWr32(Sx, 4 * gRxRateTbl[rate][0][e], static_cast<uint32_t>(gRxRateTbl[rate][1][e]),
                         static_cast<uint32_t>(gRxRateTbl[rate][2][e]));
        uint32_t r = 0;
        status = Rd(Sx, kRcfgRxStatus, r) ? static_cast<int>(r & 0x38) : kRxRateNotRead;
        QZ27x_RdWr32(Sx, 0x598, 0x80, 0);
        Qz27x_Wr32(Sx, gRxRecalReg, 1u << lch);
        QZ27x_RdWr32(Sx, kRcfgCalReg, kRcfgCalRx, kRcfgCalRx);
        HandOver(Sx);
        Qz27x_Wr32(Sx, gRxRecalReg, 0);
    } else {
        ErrMsg("QZ27x_RxRate not supported GxVersion:" + DecStr(gxVersion));
    }
}

void QZ27x_ReCal(int& Sx, int lch, int side) {
    if (!SxOk("QZ27x_ReCal", Sx) || !LchOk("QZ27x_ReCal", lch)) return;
    if (side != 1 && side != 2) return;
    gCurLch = lch;
    if (side == 1) {
        Select(Sx, 2 * lch + 1);
        Qz27x_Wr32(Sx, gTxRecalReg, 1u << lch);
    } else {
        Select(Sx, 2 * lch);
        Qz27x_Wr32(Sx, gRxRecalReg, 1u << lch);
    }
    Request(Sx);
    const uint32_t bit = side == 1 ? kRcfgCalTx : kRcfgCalRx;
    QZ27x_RdWr32(Sx, kRcfgCalReg, bit, bit);
    HandOver(Sx);
    Qz27x_Wr32(Sx, gTxRecalReg, 0);
    Qz27x_Wr32(Sx, gRxRecalReg, 0);
}

void QZ27x_ReCalTxRx(int& Sx, int lch) {
    if (!SxOk("QZ27x_ReCalTxRx", Sx) || !LchOk("QZ27x_ReCalTxRx", lch)) return;
    gCurLch = lch;
    Select(Sx, 2 * lch);
    Request(Sx);
    Qz27x_Wr32(Sx, gTxRecalReg, 1u << lch);
    Qz27x_Wr32(Sx, gRxRecalReg, 1u << lch);
    QZ27x_RdWr32(Sx, kRcfgCalReg, kRcfgCalTx | kRcfgCalRx, kRcfgCalTx | kRcfgCalRx);
    HandOver(Sx);
    Qz27x_Wr32(Sx, gTxRecalReg, 0);
    Qz27x_Wr32(Sx, gRxRecalReg, 0);
}

bool QZ27x_RdPmaReg(int& Sx, int lch, int tx, int word, uint32_t& value) {
    if (!SxOk("QZ27x_RdPmaReg", Sx)) return false;
    gCurLch = lch;
    Select(Sx, 2 * lch + (tx ? 1 : 0));
    uint32_t v = 0;
    const bool ok = Rd(Sx, 4 * word, v);
    Release(Sx);
    if (ok) value = v;
    return ok;
}

void QZ27x_WrPmaReg(int& Sx, int lch, int tx, int word, uint32_t value) {
    if (!SxOk("QZ27x_WrPmaReg", Sx)) return;
    gCurLch = lch;
    Select(Sx, 2 * lch + (tx ? 1 : 0));
    Qz27x_Wr32(Sx, 4 * word, value);
    Release(Sx);
}

void QZ27x_DumpPmaRegs(int& Sx, int lch, const std::string& fileName) {
    if (!SxOk("QZ27x_DumpPmaRegs", Sx)) return;
    // The dump is written into the program directory, which is left current.
    ChDir(ProgramDir());
    std::vector<std::string> lines;
    lines.push_back("Sx=" + Hex(static_cast<uint32_t>(Sx)) + "  Lch=" + DecZ(lch, 2));
    gCurLch = lch;
    Select(Sx, 2 * lch);
    Request(Sx);
    bool ok = true;
    for (int w = 0; w < 512 && ok; ++w) {
        uint32_t v = 0;
        ok = Rd(Sx, 4 * w, v);
        lines.push_back(HexZ(static_cast<uint32_t>(w), 3) + "-" + HexZ(v, 2));
    }
    Release(Sx);
    // A dump with registers that were not read is no dump: the mailbox has said why.
    if (!ok) return;
    if (const FileResult r = WriteLinesAtomic(NativePath(fileName), lines); !r)
        ErrMsg("QZ27x_DumpPmaRegs - Cannot write file: " + fileName + r.Why());
}

void QZ27x_CopyTxSel(int& Sx, int lch, int flag) {
    if (!SxOk("QZ27x_CopyTxSel", Sx)) return;
    gCurLch = lch;
    Select(Sx, 2 * lch + 1);
    Request(Sx);
    // The select byte is built from the PLL word: without it there is nothing to copy.
    if (uint32_t r45C = 0; Rd(Sx, 0x45C, r45C)) QZ27x_RdWr32(Sx, 0x444, 0xFF, TxPllSelByte(r45C, flag != 0));
    Release(Sx);
}

void QZ27x_SetRxMode(int& Sx, int lch, int mode) {
    if (!SxOk("QZ27x_SetRxMode", Sx)) return;
    gCurLch = lch;
    Select(Sx, 2 * lch);
    Request(Sx);
    QZ27x_RdWr32(Sx, kRcfgRxStatus, 0xFF, RxModeRateByte(mode == 1));
    Release(Sx);
    Select(Sx, 2 * lch + 1);
    Request(Sx);
    QZ27x_RdWr32(Sx, 0x464, 0x0E, TxModeRateField(mode == 1));
    Release(Sx);
}

void QZ27x_SetLoopMode(int& Sx, int lch, int mode) {
    if (!SxOk("QZ27x_SetLoopMode", Sx)) return;
    gCurLch = lch;
    Select(Sx, 2 * lch);
    Request(Sx);
    for (const LoopField& f : kLoopFields)
        QZ27x_RdWr32(Sx, f.reg, f.mask, mode == 1 ? f.pre : mode == 2 ? f.post : 0);
    Release(Sx);
}

} // namespace k7q
