#include "transceiver/xcvrfield.h"

#include "module/reconfig.h"
#include "transceiver/fpgareg.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

#include <algorithm>

namespace k7q {

namespace {

uint32_t SignMag(int v, uint32_t sign) {
    return v < 0 ? sign | static_cast<uint32_t>(-v) : static_cast<uint32_t>(v);
}

int Side(int channel, int field) {
    return field <= kPmaVOD ? 2 * channel + 1 : 2 * channel;
}

} // namespace

void Wr_Emphasis(int target, int field, int16_t value) {
    ReCfgTarget(target);
    ReCfgReq();
    const int v = value;
    if (field >= 0 && field <= 3) {
        const RcfgField& f = kTxTapFields[field];
        ReCfg_Modify32(f.reg, f.mask, SignMag(v, f.sign));
    } else if (field == kPmaVOD) {
        ReCfg_Modify32(0x424, 0x1F, static_cast<uint32_t>(v));
    } else if (field == kPmaDCG) {
        // Past 28 the code would wrap to the lowest gain.
        const int c = DcgCode(std::clamp(v, 0, 28));
        ReCfg_Modify32(0x468, 0xFF, static_cast<uint32_t>(c & 0xFF));
        ReCfg_Modify32(0x470, 0x0F, static_cast<uint32_t>(c >> 8));
    } else if (field == kPmaACG) {
        ReCfg_Modify32(0x59C, 0x3E, static_cast<uint32_t>(v) << 1);
        ReCfg_Modify32(0x598, 0x1E, static_cast<uint32_t>(v) << 1);
    } else if (field == kPmaVGA) {
        ReCfg_Modify32(0x580, 0x0E, static_cast<uint32_t>(v) << 1);
    } else if (field >= 8 && field <= 18) {
        int reg = 0;
        uint32_t mask = 0, sign = 0;
        DfeTapReg(field - 7, reg, mask, sign);
        // Tap 1 has no sign: it goes out as it is.
        ReCfg_Modify32(reg, mask, field == 8 ? static_cast<uint32_t>(v) : SignMag(v, sign));
    }
    ReCfgRel();
}

void Wr_EmphasisGxb(int channel, int field, int16_t value) {
    if (!XcvrChannelOk("Wr_EmphasisGxb", channel)) return;
    Wr_Emphasis(Side(channel, field), field, value);
}

void Wr_EmphasisPreset(int channel, const int16_t (&tx)[5], const int16_t (&rx)[3]) {
    for (int f = 0; f < 5; ++f) Wr_Emphasis(2 * channel + 1, f, tx[f]);
    for (int f = 0; f < 3; ++f) Wr_Emphasis(2 * channel, 5 + f, rx[f]);
}

void Rd_Emphasis(int channel, int field, int32_t& value) {
    if (!XcvrChannelOk("Rd_Emphasis", channel)) return;
    ReCfgTarget(Side(channel, field));
    ReCfgReq();
    if (field >= 0 && field <= 3) {
        const RcfgField& f = kTxTapFields[field];
        const uint32_t r = Fpga_RdDW(f.reg);
        const int mag = static_cast<int>(r & f.mag);
        value = (r & f.sign) ? -mag : mag;
    } else if (field == kPmaVOD) {
        value = static_cast<int32_t>(Fpga_RdDW(0x424) & 0x1F);
    } else if (field == kPmaDCG) {
        const uint32_t lo = Fpga_RdDW(0x468) & 0xFF;
        const uint32_t hi = Fpga_RdDW(0x470) & 0x0F;
        value = DcgValue(static_cast<int>(hi << 8 | lo));
    } else if (field == kPmaACG) {
        const bool hdr = Fpga_RdDW(0x46C) & 0x08;
        value = static_cast<int32_t>(Fpga_RdDW(hdr ? 0x598 : 0x59C) >> 1 & 0x1F);
    } else if (field == kPmaVGA) {
        value = static_cast<int32_t>(Fpga_RdDW(0x580) >> 1 & 7);
    } else {
        ErrBeep();
        ErrMsg("Rd_Emphasis - Ctl value Error " + Hex(static_cast<uint32_t>(field)));
    }
    ReCfgRel();
}

} // namespace k7q
