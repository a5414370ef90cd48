// Register access to the FPGA behind the selected module's mailbox, and the masked writes
// of its transceiver reconfiguration space.
//
// The reconfiguration window (byte address 4n for register n) reaches the target last
// written to GxCfgReg: 2c the receive side, 2c + 1 the transmit side of channel c, 64 the
// first fPLL, 65 the fPLL of the 10 GbE links, 66 the ATX PLL. The first fPLL also has a
// window of its own at 0x8000, reached without a target write.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

constexpr int kFpllWin = 0x8000;
constexpr int kTgtFpll0 = 64, kTgtFpll = 65, kTgtAtx = 66;

void Fpga_WrDW(int addr, uint32_t value);
uint32_t Fpga_RdDW(int addr);
void Fpga_WrByte(int addr, int value);
int Fpga_RdByte(int addr);
// The same reads saying whether the value came from the module: on false the value is left
// as it was and is no reading. Routines that judge, draw or write back what they read use these.
bool Fpga_RdDW(int addr, uint32_t& value);
bool Fpga_RdByte(int addr, int& value);
// A register as its last `digits` hexadecimal digits, or as many dashes when it did not come.
std::string Fpga_RdHex(int addr, int digits);
void Fpga_WrDWx(uint32_t addr, uint32_t value);
// Masked read-modify-write; no wait.
void Fpga_Modify32(int addr, uint32_t mask, uint32_t value);
// Masked read-modify-write, then the busy poll of GxCfgReg.
void ReCfg_Modify32(int addr, uint32_t mask, uint32_t value);

// One reconfiguration bracket: the target as a byte, bus request, release, and release with
// the calibrations enabled in 0x400. base is 0 or the fPLL window.
void ReCfgTarget(int target);
void ReCfgReq(int base = 0);
void ReCfgRel(int base = 0);
void ReCfgCal(int base = 0);
// The whole bracket around one access: target, request, the body, release.
template <class F> void ReCfgBracket(int target, F&& body) {
    ReCfgTarget(target);
    ReCfgReq();
    body();
    ReCfgRel();
}

// Channels 0-23 only; another shows "<routine> - Invalid channel: " and the number.
// The last of the module's 24 transceiver channels.
inline constexpr int kXcvrLastCh = 23;
bool XcvrChannelOk(const char* routine, int channel);

} // namespace k7q
