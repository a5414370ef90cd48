/*
 * Passes register accesses on to the mailbox calls of the layer below and builds the
 * reconfiguration bracket from masked writes. A session runs target, request, accesses, then
 * release or calibrate, and the accesses reach whichever target was written last.
 */
#include "transceiver/fpgareg.h"

#include "hwaccess/dprcmd.h"
#include "hwaccess/modreg.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

#include <string>

namespace k7q {

namespace {
// Values for the two low bits of the register at the window's base; calibrate is release with bit
// 1 left clear.
constexpr uint32_t kBusMask = 3, kBusRequest = 2, kBusRelease = 3, kBusCalibrate = 1;
} // namespace

void Fpga_WrDW(int addr, uint32_t value) {
    VWr32(addr, value);
}

// A failed read returns the initial 0, which looks the same as a register holding 0; use the bool
// overload where that matters.
uint32_t Fpga_RdDW(int addr) {
    uint32_t v = 0;
    VRd32(addr, v);
    return v;
}

void Fpga_WrByte(int addr, int value) {
    VWr8(addr, value & 0xFF);
}

int Fpga_RdByte(int addr) {
    int v = 0;
    VRd8(addr, v);
    return v & 0xFF;
}

bool Fpga_RdDW(int addr, uint32_t& value) {
    return VRd32(addr, value);
}

std::string Fpga_RdHex(int addr, int digits) {
    uint32_t v = 0;
    const bool read = Fpga_RdDW(addr, v);
    return HexZOr(read, v, digits);
}

// Reads into a local first, so the caller's value stays untouched on failure.
bool Fpga_RdByte(int addr, int& value) {
    int v = 0;
    if (!VRd8(addr, v)) return false;
    value = v & 0xFF;
    return true;
}

void Fpga_WrDWx(uint32_t addr, uint32_t value) {
    VWr32Lw(addr, value);
}

void Fpga_Modify32(int addr, uint32_t mask, uint32_t value) {
    RcfgModify32(nullptr, addr, mask, value, nullptr);
}

void ReCfg_Modify32(int addr, uint32_t mask, uint32_t value) {
    RcfgModify32(nullptr, addr, mask, value, "TimeOut ReCfg_Modify32 - Rd @0x1000=0x");
}

void ReCfgTarget(int target) {
    Fpga_WrByte(GxCfgReg, target);
}
void ReCfgReq(int base) {
    ReCfg_Modify32(base, kBusMask, kBusRequest);
}
void ReCfgRel(int base) {
    ReCfg_Modify32(base, kBusMask, kBusRelease);
}
void ReCfgCal(int base) {
    ReCfg_Modify32(base, kBusMask, kBusCalibrate);
}

bool XcvrChannelOk(const char* routine, int channel) {
    if (channel >= 0 && channel <= kXcvrLastCh) return true;
    ErrMsg(std::string(routine) + " - Invalid channel: " + DecStr(channel));
    return false;
}

} // namespace k7q
