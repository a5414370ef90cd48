/*
 * Translates between plain signed settings and the register fields that hold them, for the PMA
 * settings (fields 0 to 7) and, when writing, the DFE taps (fields 8 to 18). Each access selects a
 * target, requests the bus, touches the field's registers and releases the bus. Writing takes
 * either a ready target or a channel from which Side derives it; reading takes a channel only.
 * Values are not checked against their ranges apart from DC gain, so callers keep them within the
 * field.
 */
#include "transceiver/xcvrfield.h"

#include "module/reconfig.h"
#include "transceiver/fpgareg.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

#include <algorithm>

namespace k7q {

namespace {

// With sign 0x40, -5 becomes 0x45. The magnitude must stay below the sign bit, or it would be
// taken for the sign.
uint32_t SignMag(int v, uint32_t sign) {
    return v < 0 ? sign | static_cast<uint32_t>(-v) : static_cast<uint32_t>(v);
}

// Fields up to kPmaVOD are transmit settings and use the odd target; everything above is on the
// receive side.
int Side(int channel, int field) {
    return field <= kPmaVOD ? 2 * channel + 1 : 2 * channel;
}

} // namespace

// The target must match the side the field belongs to; nothing here checks that. An unknown field
// writes nothing, but the bus is still released.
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
        // The gain code is up to twelve bits wide: the low eight fill 0x468 and the rest go to the
        // low four bits of 0x470. The mask 0x0F spares the termination setting in the upper bits
        // of that register.
        ReCfg_Modify32(0x468, 0xFF, static_cast<uint32_t>(c & 0xFF));
        ReCfg_Modify32(0x470, 0x0F, static_cast<uint32_t>(c >> 8));
    } else if (field == kPmaACG) {
        // The gain is written to both registers, so it holds in either mode; Rd_Emphasis reads
        // back just the one that the HDR bit selects. A value of 5 goes out as 0x0A.
        ReCfg_Modify32(0x59C, 0x3E, static_cast<uint32_t>(v) << 1);
        ReCfg_Modify32(0x598, 0x1E, static_cast<uint32_t>(v) << 1);
    } else if (field == kPmaVGA) {
        ReCfg_Modify32(0x580, 0x0E, static_cast<uint32_t>(v) << 1);
    } else if (field >= 8 && field <= 18) {
        int reg = 0;
        uint32_t mask = 0, sign = 0;
        // Field 8 is tap 1 and field 18 is tap 11.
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

// The arrays follow the field order: tx holds fields 0 to 4 and rx fields 5 to 7. Each setting is
// its own bus request and release.
void Wr_EmphasisPreset(int channel, const int16_t (&tx)[5], const int16_t (&rx)[3]) {
    for (int f = 0; f < 5; ++f) Wr_Emphasis(2 * channel + 1, f, tx[f]);
    for (int f = 0; f < 3; ++f) Wr_Emphasis(2 * channel, 5 + f, rx[f]);
}

bool Rd_Emphasis(int channel, int field, int32_t& value) {
    if (!XcvrChannelOk("Rd_Emphasis", channel)) return false;
    ReCfgTarget(Side(channel, field));
    ReCfgReq();
    // Every register of the field must come: a value of stale words is none.
    bool ok = true;
    auto rd = [&](int reg) {
        uint32_t v = 0;
        // After one failed read the remaining ones are skipped, and the zero returned goes no
        // further because ok stays false.
        ok = ok && Fpga_RdDW(reg, v);
        return v;
    };
    int32_t v = value;
    if (field >= 0 && field <= 3) {
        const RcfgField& f = kTxTapFields[field];
        const uint32_t r = rd(f.reg);
        const int mag = static_cast<int>(r & f.mag);
        v = (r & f.sign) ? -mag : mag;
    } else if (field == kPmaVOD) {
        v = static_cast<int32_t>(rd(0x424) & 0x1F);
    } else if (field == kPmaDCG) {
        const uint32_t lo = rd(0x468) & 0xFF;
        const uint32_t hi = rd(0x470) & 0x0F;
        // Joins the two parts that Wr_Emphasis split: 0x3 and 0x80 give 0x380, which DcgValue
        // turns back into a gain.
        v = DcgValue(static_cast<int>(hi << 8 | lo));
    } else if (field == kPmaACG) {
        const bool hdr = rd(0x46C) & 0x08;
        v = static_cast<int32_t>(rd(hdr ? 0x598 : 0x59C) >> 1 & 0x1F);
    } else if (field == kPmaVGA) {
        v = static_cast<int32_t>(rd(0x580) >> 1 & 7);
    } else {
        ErrBeep();
        ErrMsg("Rd_Emphasis - Ctl value Error " + Hex(static_cast<uint32_t>(field)));
        ok = false;
    }
    // Every path past the channel check comes through here, so the bus is released even after a
    // failed read or an unknown field.
    ReCfgRel();
    if (ok) value = v;
    return ok;
}

} // namespace k7q
