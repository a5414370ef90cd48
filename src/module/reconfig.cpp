/*
 * Reads and writes the analog settings of the transceiver channels through the reconfiguration
 * interface of a module. An access selects a target (2 * lch for the receiver, 2 * lch + 1 for the
 * transmitter), usually requests the interface, changes registers under a mask, and then releases
 * the interface or hands it over for calibration. Tables tie each setting to its register field,
 * and presets, rate changes and loop modes are sequences built on the same steps. The select word
 * must have a zero low byte, and gCurLch notes the channel for messages.
 */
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

// Not in order of mode (32 stands between 16 and 17) and with gaps, so FindPmaPreset searches by
// the mode field; an index into the table is not a mode.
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

// Only the module bits may be set: 0x300 passes, 0x310 is refused with a message. The routines
// here check this before they touch the module.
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

// Directs the register accesses that follow to one target, so it has to come before them and again
// whenever the side changes.
void Select(int& Sx, int target) {
    Qz27x_Wr(Sx, GxCfgReg, target);
}
// Request, Release and HandOver write different values into the same field of one register. A
// request must be ended by one of the other two on every path.
void Request(int& Sx) {
    QZ27x_RdWr32(Sx, kRcfgBusCtl, kRcfgBusMask, kRcfgBusRequest);
}
void Release(int& Sx) {
    QZ27x_RdWr32(Sx, kRcfgBusCtl, kRcfgBusMask, kRcfgBusRelease);
}
// Ends a sequence that has set calibration bits, in place of Release.
void HandOver(int& Sx) {
    QZ27x_RdWr32(Sx, kRcfgBusCtl, kRcfgBusMask, kRcfgBusCalibrate);
}
// The opening of a reconfiguration: the module checked, the channel noted for the messages,
// the target selected and the interface requested. False (nothing done) for a refused Sx.
bool Open(const char* routine, int& Sx, int lch, int target) {
    // Once this returns true the interface is held, and the caller must release it or hand it
    // over. A false return needs no cleanup.
    if (!SxOk(routine, Sx)) return false;
    gCurLch = lch;
    Select(Sx, target);
    Request(Sx);
    return true;
}
// One register, and whether it came from the module (the mailbox's word on the last command).
bool Rd(int& Sx, int reg, uint32_t& v) {
    v = 0;
    return Qz27x_Rd32(Sx, reg, v);
}

// Sign bit plus magnitude: -5 with sign 0x20 becomes 0x25. The magnitude is not checked against
// the field, so a value that is too large is left to the mask of the write.
uint32_t SignMag(int v, uint32_t sign) {
    return v < 0 ? sign | static_cast<uint32_t>(-v) : static_cast<uint32_t>(v);
}

// The settings that are one field of one register: the register, the field's lowest bit and
// its width.
struct PmaBits {
    int index;
    int reg;
    int shift;
    // The field's mask before shifting: bits 7 with shift 1 covers 0x0E in the register.
    uint32_t bits;
};
// Some registers are shared. TRM takes the top three bits of 0x470 while DCG uses the low four, so
// both must be written under their masks or one would wipe the other.
constexpr PmaBits kPmaBits[] = {
    {kPmaVOD, 0x424, 0, 0x1F}, {kPmaVGA, 0x580, 1, 7}, {kPmaTRM, 0x470, 5, 7},
    {kPmaHiR, 0x46C, 3, 1},    {kPmaBwE, 0x47C, 4, 3}, {kPmaSLR, 0x430, 0, 7},
};
// nullptr for settings that are spread over two registers or need a sign; the callers handle those
// separately.
const PmaBits* FindPmaBits(int index) {
    for (const PmaBits& b : kPmaBits)
        if (b.index == index) return &b;
    return nullptr;
}

// The transmit tap of settings PO1 to PR2, nullptr for any other setting.
const RcfgField* TxTapField(int index) {
    // Uses the setting index directly as table index, which requires PO1 to PR2 to be numbered 0
    // to 3 in the order of kTxTapFields.
    return index >= kPmaPO1 && index <= kPmaPR2 ? &kTxTapFields[index] : nullptr;
}

// Decides between the odd transmit target and the even receive target. A setting sorted wrongly
// here would be read and written on the other half of the channel.
bool TxSide(int index) {
    return (index >= kPmaPO1 && index <= kPmaVOD) || index == kPmaSLR;
}

} // namespace

// The mask is the sign bit and the magnitude bits together, 0x40 | 0x1F = 0x5F for PO1. The bit
// between them is not part of the setting and keeps its value.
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

// Builds the select byte from one four-bit half of the word: bit 7 is the inverse of the half's
// top bit, bits 6-5 repeat its low two bits, bit 4 repeats the top bit, and the half itself goes
// below. A half of 9 gives 0x39, a half of 2 gives 0xC2.
uint32_t TxPllSelByte(uint32_t r45C, bool upper) {
    const uint32_t n = upper ? (r45C >> 4 & 0xF) : (r45C & 0xF);
    const uint32_t b3 = n >> 3 & 1;
    return (b3 ^ 1) << 7 | (n & 3) << 5 | b3 << 4 | n;
}

// The receive-rate settings: each register (word address), the bits of it a rate owns, and
// its value at each of the five rates.
struct RxRateReg {
    int word;
    int mask;
    int v[5];
};
// Rates 0 and 1 differ only at word 0x13A. The length of 24 is also the loop count in
// QZ27x_LdRxRateTbl and QZ27x_RxRate, so a new row means changing those too.
const RxRateReg kRxRateRegs[24] = {
    {0x00A, 0xFF, {0x01, 0x01, 0x02, 0x02, 0x02}}, {0x024, 0xEF, {0x04, 0x04, 0x45, 0x45, 0x45}},
    {0x032, 0xFF, {0xF1, 0xF1, 0x21, 0x21, 0x21}}, {0x033, 0xFF, {0x28, 0x28, 0x02, 0x02, 0x02}},
    {0x03D, 0xFF, {0x23, 0x23, 0x27, 0x27, 0x27}}, {0x04A, 0xFF, {0x52, 0x52, 0x02, 0x02, 0x02}},
    {0x04C, 0xFF, {0xC0, 0xC0, 0xA0, 0xA0, 0xA0}}, {0x04D, 0xFF, {0x00, 0x00, 0x07, 0x07, 0x07}},
    {0x051, 0xFF, {0x1F, 0x1F, 0xFF, 0xFF, 0xFF}}, {0x096, 0xEF, {0x4E, 0x4E, 0x6E, 0x6E, 0x6E}},
    {0x0A0, 0xFF, {0xF5, 0xF5, 0xEB, 0xEB, 0xEB}}, {0x0A2, 0xFF, {0x00, 0x00, 0x03, 0x03, 0x03}},
    {0x0A3, 0x0B, {0x00, 0x00, 0x08, 0x08, 0x08}}, {0x0B1, 0x5E, {0x40, 0x40, 0x42, 0x44, 0x44}},
    {0x0B2, 0xFF, {0x78, 0x78, 0x58, 0xD8, 0xD8}}, {0x0B3, 0x7F, {0x02, 0x02, 0x03, 0x03, 0x03}},
    {0x0C7, 0x03, {0x00, 0x00, 0x01, 0x03, 0x03}}, {0x112, 0xFF, {0xA1, 0xA1, 0xA1, 0xE1, 0xA1}},
    {0x11B, 0xFF, {0x79, 0x79, 0x71, 0x71, 0x71}}, {0x11F, 0xFF, {0xC0, 0xC0, 0xC0, 0xD0, 0xC0}},
    {0x135, 0x9F, {0x0E, 0x0E, 0x0E, 0x0A, 0x0E}}, {0x13A, 0xFF, {0x23, 0x2B, 0x1B, 0x0B, 0x1B}},
    {0x13F, 0x7F, {0x83, 0x83, 0x87, 0x87, 0x87}}, {0x140, 0xC7, {0x02, 0x02, 0x02, 0x03, 0x03}},
};

// This and the following forwarders make the file-local helpers callable from other sources, which
// then follow the same checks and the same rule of ending each request.
bool ReCfgSxOk(const char* routine, int Sx) { return SxOk(routine, Sx); }
bool ReCfgOpen(const char* routine, int& Sx, int lch, int target) {
    return Open(routine, Sx, lch, target);
}
bool ReCfgLchOk(const char* routine, int lch) { return LchOk(routine, lch); }
void ReCfgSelect(int& Sx, int target) { Select(Sx, target); }
void ReCfgRequest(int& Sx) { Request(Sx); }
void ReCfgRelease(int& Sx) { Release(Sx); }
void ReCfgHandOver(int& Sx) { HandOver(Sx); }

// A tap outside 1 to 11 yields the register of tap 1, without a message.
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

// Maps 0 to 28 onto a 12-bit code with steps that get finer: 512 up to 7, 64 up to 14, 8 up to 21,
// then 1. The pieces join: 7 gives 3584, 8 gives 3648, 14 gives 4032, 21 gives 4088 and 22 gives
// 4089.
int DcgCode(int v) {
    if (v <= 7) return 512 * v;
    if (v <= 14) return 64 * v + 3136;
    if (v <= 21) return 8 * v + 3920;
    return v + 4067;
}

// Inverse of DcgCode, tested from the finest piece down. A code between two steps falls to the
// lower one: 600 gives 1, the same as 512. The limits have to change together with those in
// DcgCode.
int DcgValue(int c) {
    if (c >= 4089) return c - 4067;
    if (c > 4032) return ((c - 4032) >> 3) + 14;
    if (c <= 3584) return c >> 9;
    return ((c - 3584) >> 6) + 7;
}

// Fills entries 1 to 128 in four groups of 32, each with its own base; groups 0 and 2 run
// downwards. The first entry is 96 + s(31) = 113, entry 32 is 96, and entry 33 starts the next
// group at 64.
void QZ27x_LdOdiTbl() {
    auto gray = [](int x) { return x ^ (x >> 1); };
    // Gray-codes the upper bits and keeps the lowest as it is: 5 splits into 2 and 1, 2 becomes 3,
    // and the result is 7.
    auto s = [&](int k) { return gray(k >> 1) << 1 | (k & 1); };
    for (int j = 0; j < 128; ++j) {
        const int g = j >> 5, k = j & 31;
        static constexpr int kBase[4] = {96, 64, 0, 32};
        const bool down = g == 0 || g == 2;
        gOdiVCode[j + 1] = kBase[g] + s(down ? 31 - k : k);
    }
}

// Turns the table around so that each rate has three parallel lists: word address, mask, value.
// QZ27x_RxRate works from these lists, so they must be filled before it runs with version 1.
void QZ27x_LdRxRateTbl() {
    for (int rate = 0; rate < 5; ++rate)
        for (int e = 0; e < 24; ++e) {
            const RxRateReg& r = kRxRateRegs[e];
            gRxRateTbl[rate][0][e] = r.word;
            gRxRateTbl[rate][1][e] = r.mask;
            gRxRateTbl[rate][2][e] = r.v[rate];
        }
}

// Writes one setting without checking its range; a value that is too large is cut by the field's
// mask, so callers limit it first. An index that matches no field writes no setting, but the
// interface is still requested and released.
void QZ27x_Wr_Emphasis(int& Sx, int lch, int index, int value) {
    if (!Open("QZ27x_Wr_Emphasis", Sx, lch, TxSide(index) ? 2 * lch + 1 : 2 * lch)) return;
    const int v = value;
    switch (index) {
    case kPmaDCG: {
        // The 12-bit code is split into a low byte and a high nibble. Value 15 gives 4040 = 0xFC8,
        // so 0xC8 and 0x0F go out.
        const int c = DcgCode(v);
        QZ27x_RdWr32(Sx, 0x468, 0xFF, static_cast<uint32_t>(c & 0xFF));
        QZ27x_RdWr32(Sx, 0x470, 0x0F, static_cast<uint32_t>(c >> 8));
        break;
    }
    case kPmaACG:
        // The gain goes into both registers, since the read takes one or the other depending on
        // HiR. The second field is a bit narrower: a gain of 20 is kept whole in the first but
        // reads as 4 in the second.
        QZ27x_RdWr32(Sx, 0x59C, 0x3E, static_cast<uint32_t>(2 * v));
        QZ27x_RdWr32(Sx, 0x598, 0x1E, static_cast<uint32_t>(2 * v));
        break;
    case kPmaBwO:
        // Two bits, each held as bit 7 of its own register: value 2 sets it in 0x510 and clears it
        // in 0x514.
        QZ27x_RdWr32(Sx, 0x510, 0x80, static_cast<uint32_t>((v >> 1 & 1) << 7));
        QZ27x_RdWr32(Sx, 0x514, 0x80, static_cast<uint32_t>((v & 1) << 7));
        break;
    default:
        if (const RcfgField* f = TxTapField(index)) {
            QZ27x_RdWr32(Sx, f->reg, f->mask, SignMag(v, f->sign));
        } else if (const PmaBits* b = FindPmaBits(index)) {
            QZ27x_RdWr32(Sx, b->reg, b->bits << b->shift, static_cast<uint32_t>(v) << b->shift);
        } else if (index >= kPmaTap1 && index <= kPmaTap11) {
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

// Reads one setting and undoes the coding of QZ27x_Wr_Emphasis. On failure it returns false and
// leaves value as the caller had it.
bool QZ27x_Rd_Emphasis(int& Sx, int lch, int index, int& value) {
    if (!Open("QZ27x_Rd_Emphasis", Sx, lch, TxSide(index) ? 2 * lch + 1 : 2 * lch)) return false;
    // Every register of the setting must come: a value made of stale words is none.
    bool ok = true;
    // After the first failed read the later ones are skipped and give 0. The decoding below may
    // run on such zeros because the result is dropped at the end.
    auto rd = [&](int reg) {
        uint32_t v = 0;
        if (ok && !Rd(Sx, reg, v)) ok = false;
        return v;
    };
    int v = value;
    switch (index) {
    case kPmaDCG: {
        const uint32_t lo = rd(0x468) & 0xFF;
        const uint32_t hi = rd(0x470) & 0x0F;
        v = DcgValue(static_cast<int>(hi << 8 | lo));
        break;
    }
    case kPmaACG: {
        // HiR decides which of the two gain registers counts, so its bit must be read first.
        const bool hir = rd(0x46C) & 0x08;
        v = static_cast<int>(rd(hir ? 0x598 : 0x59C) >> 1 & 0x1F);
        break;
    }
    case kPmaBwO: {
        const uint32_t a = rd(0x510) >> 7 & 1;
        const uint32_t b = rd(0x514) >> 7 & 1;
        v = static_cast<int>(2 * a + b);
        break;
    }
    default:
        if (const RcfgField* f = TxTapField(index)) {
            const uint32_t r = rd(f->reg);
            // A set sign bit with magnitude 0 reads as plain 0.
            const int mag = static_cast<int>(r & f->mag);
            v = (r & f->sign) ? -mag : mag;
            break;
        }
        if (const PmaBits* b = FindPmaBits(index)) {
            v = static_cast<int>(rd(b->reg) >> b->shift & b->bits);
            break;
        }
        // The DFE taps end here too: this routine has no read for them, though QZ27x_Wr_Emphasis
        // writes them. The interface is still released below.
        ErrMsg("Rd_Emphasis - Ctl value Error " + Hex(static_cast<uint32_t>(index)));
        ok = false;
        break;
    }
    Release(Sx);
    if (ok) value = v;
    return ok;
}

// Writes a preset to one channel. Flag 1 covers the four taps, VOD and HiR, flag 2 covers DCG, ACG
// and VGA, and 3 does both.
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
        // A negative entry means the preset has no opinion on HiR, and the channel keeps its
        // setting.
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
    // The order must be that of the setting indices, since the position is passed on as the index.
    const int v[kPmaCount] = {po1, po2, pr1, pr2, vod, dcg, acg, vga, trm, hir, bwe, slr, bwo};
    // Values below -98 are skipped, so -99 leaves a setting alone. The limit lies well under -31,
    // the lowest value a setting can have.
    for (int i = 0; i < kPmaCount; ++i)
        if (v[i] >= -98) QZ27x_Wr_Emphasis(Sx, lch, i, v[i]);
}

// Translates the rate field, as QZ27x_RxRate returns it in status, into a BwO value. If the field
// was not read, or holds an unknown value, the caller's own value comes back; only the unknown
// value is reported.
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

// Version 0 adjusts a single rate field and releases the interface. Version 1 loads the full
// register list of a rate and then starts a receiver calibration.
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
        // 8 and 24 are left as they are. Any other content is replaced by 40 for rate 1 or 32 for
        // the other rates, and status reports what was written.
        if (status != 8 && status != 24) {
            const int want = rate == 1 ? 40 : 32;
            QZ27x_RdWr32(Sx, kRcfgRxStatus, 0x38, static_cast<uint32_t>(want));
            status = want;
        }
        Release(Sx);
    } else if (gxVersion == 1) {
        // The rate becomes an index into the table. It is checked before the request, so this
        // return has nothing to release.
        if (rate < 0 || rate > 4) {
            ErrMsg("QZ27x_RxRate - Invalid rate: " + DecStr(rate));
            return;
        }
        Request(Sx);
        // The table holds word addresses, hence the factor 4: word 0x13A is register 0x4E8.
        for (int e = 0; e < 24; ++e)
            QZ27x_RdWr32(Sx, 4 * gRxRateTbl[rate][0][e], static_cast<uint32_t>(gRxRateTbl[rate][1][e]),
                         static_cast<uint32_t>(gRxRateTbl[rate][2][e]));
        uint32_t r = 0;
        status = Rd(Sx, kRcfgRxStatus, r) ? static_cast<int>(r & 0x38) : kRxRateNotRead;
        QZ27x_RdWr32(Sx, 0x598, 0x80, 0);
        // The channel's bit is set before the calibration is asked for and handed over, and
        // cleared again afterwards.
        Qz27x_Wr32(Sx, gRxRecalReg, 1u << lch);
        QZ27x_RdWr32(Sx, kRcfgCalReg, kRcfgCalRx, kRcfgCalRx);
        HandOver(Sx);
        Qz27x_Wr32(Sx, gRxRecalReg, 0);
    } else {
        ErrMsg("QZ27x_RxRate not supported GxVersion:" + DecStr(gxVersion));
    }
}

// Side 1 calibrates the transmitter, side 2 the receiver; any other side returns without a message
// and without touching the module.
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
    // Both registers are cleared whichever side was asked for, so neither keeps a channel bit.
    Qz27x_Wr32(Sx, gTxRecalReg, 0);
    Qz27x_Wr32(Sx, gRxRecalReg, 0);
}

void QZ27x_ReCalTxRx(int& Sx, int lch) {
    if (!SxOk("QZ27x_ReCalTxRx", Sx) || !LchOk("QZ27x_ReCalTxRx", lch)) return;
    gCurLch = lch;
    Select(Sx, 2 * lch);
    Request(Sx);
    ReCfgReCalBoth(Sx, lch);
}

// Expects the channel's target to be selected and the interface requested, as QZ27x_ReCalTxRx
// does. It ends with the hand-over, so the caller has no release of its own to do.
void ReCfgReCalBoth(int& Sx, int lch) {
    Qz27x_Wr32(Sx, gTxRecalReg, 1u << lch);
    Qz27x_Wr32(Sx, gRxRecalReg, 1u << lch);
    QZ27x_RdWr32(Sx, kRcfgCalReg, kRcfgCalTx | kRcfgCalRx, kRcfgCalTx | kRcfgCalRx);
    HandOver(Sx);
    Qz27x_Wr32(Sx, gTxRecalReg, 0);
    Qz27x_Wr32(Sx, gRxRecalReg, 0);
}

// Takes a word address, not a register offset: word 0x11F is read at 0x47C. A failed read leaves
// value unchanged.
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

// Replaces the whole register. Where other fields share it, the caller must pass their bits along.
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
    // The interface is held for the whole loop and released once after it, also when a read fails
    // midway.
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
    else
        FileSavedMsg(fileName);
}

// Copies the choice held in register 0x45C into the transmitter's select byte; flag picks the
// upper or the lower four bits as the source.
void QZ27x_CopyTxSel(int& Sx, int lch, int flag) {
    if (!Open("QZ27x_CopyTxSel", Sx, lch, 2 * lch + 1)) return;
    // The select byte is built from the PLL word: without it there is nothing to copy.
    if (uint32_t r45C = 0; Rd(Sx, 0x45C, r45C)) QZ27x_RdWr32(Sx, 0x444, 0xFF, TxPllSelByte(r45C, flag != 0));
    Release(Sx);
}

void QZ27x_SetRxMode(int& Sx, int lch, int mode) {
    if (!Open("QZ27x_SetRxMode", Sx, lch, 2 * lch)) return;
    QZ27x_RdWr32(Sx, kRcfgRxStatus, 0xFF, RxModeRateByte(mode == 1));
    // The second half concerns the transmitter, a different target, so the interface is released
    // and requested again around the new selection.
    Release(Sx);
    Select(Sx, 2 * lch + 1);
    Request(Sx);
    QZ27x_RdWr32(Sx, 0x464, 0x0E, TxModeRateField(mode == 1));
    Release(Sx);
}

// Mode 1 writes the pre value of each field, mode 2 the post value. Any other mode writes zeros,
// which clears both loops; the masks leave the remaining bits of the five registers alone.
void QZ27x_SetLoopMode(int& Sx, int lch, int mode) {
    if (!Open("QZ27x_SetLoopMode", Sx, lch, 2 * lch)) return;
    for (const LoopField& f : kLoopFields)
        QZ27x_RdWr32(Sx, f.reg, f.mask, mode == 1 ? f.pre : mode == 2 ? f.post : 0);
    Release(Sx);
}

} // namespace k7q
