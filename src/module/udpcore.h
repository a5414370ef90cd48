// The module FPGA's UDP/IP stream cores: addresses, enable, stream start with its ARP
// resolution, the default loop between the two cores of a module, and the multicast hash
// table.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace k7q {

// ---- Register map of a core (offsets from its base) ---------------------------------
constexpr int kUdpCore1 = 0x1340; // second core (SFP2); the first is gUdpReg
constexpr int kUdpCoreSpan = 0x40;
constexpr int kUdpOwnIp = 0x00, kUdpMask = 0x04, kUdpGateway = 0x08;
constexpr int kUdpPorts = 0x0C, kUdpDest = 0x10, kUdpStream = 0x14; // reads: CRC, OVF, PKT errors
constexpr int kUdpMacLow = 0x18, kUdpMacHigh = 0x1C;                // reads: PKT OK, pause frames
constexpr int kUdpCtl = 0x20, kUdpHashSel = 0x24, kUdpHashRow = 0x30, kUdpStaCtl = 0x3C;
// The processor-side (HPS) MAC address of the first core and the bandwidth held back.
constexpr int kUdpHpsMacLow = 0x28, kUdpHpsMacHigh = 0x2C, kUdpBandwidth = 0x38;
constexpr uint32_t kUdpCtlLoad = 135, kUdpCtlLoaded = 128, kUdpCtlRun = 640, kUdpCtlStream = 384;
constexpr uint32_t kUdpCtlClear = 0x480;
constexpr uint32_t kUdpStaLink = 0x01, kUdpStaArp = 0x10;
constexpr uint32_t kUdpPortsWord = 0xC222C111;
constexpr int kUdpArpTries = 2048;
constexpr int kUdpHashRows = 32;
constexpr int kUdpWinIndex = 62;
constexpr uint32_t kUdpLoopMode = 304; // written to gReg1400 once the default loop runs

using UdpHashTable = std::array<uint32_t, kUdpHashRows>;

// The default addresses of a core: 192.168.0.n, carried into the next byte for a node
// above 255, in the 255.255.255.0 network with 192.168.0.1 as gateway.
uint32_t EngineIp(int node);
constexpr uint32_t kUdpDefaultMask = 0xFFFFFF00, kUdpDefaultGateway = 0xC0A80001;
// A core MAC address as its two registers take it: the configured OUI's first two bytes
// in the high word; its last byte in bits 31-24 of the low word, plus the 24-bit tail
// (summed, so a tail past 24 bits carries into the OUI byte).
uint32_t EngineMacHigh();
uint32_t EngineMacLow(uint32_t tail);
// MAC bytes 3 and 4 of a core (02, C0), above the node byte.
constexpr uint32_t kUdpNodeMac = 0x02C000;
// The tail of the first core's processor-side (HPS) MAC address of the streaming set-ups.
constexpr uint32_t kHpsMacTail = 0x01C000;

void Udp_Str2IP(const std::string& text, uint32_t& value);
void Udp_IniCore(int& Sx, int base, int n);
void Udp_IniCoreCfg(int& Sx, int base, uint32_t macLow, int macHigh, uint32_t ip, uint32_t mask,
                    uint32_t gateway);
void Udp_StaStream(int& Sx, int base, int stream, int n, int multicast, int quiet);
void Udp_StaStreamTo(int& Sx, int base, int stream, uint32_t dest, uint32_t ports, int setUp, int quiet);
void Udp_EnaCores(int& Sx, int modMask, int enable);
void Udp_IniDefault(int& Sx, int modMask, int ignored);

// The receive-filter places of an IPv4 multicast group (a in bits 31-24): the CRC register
// after the group's 01-00-5E MAC address (not complemented; the frame check sequence is its
// complement) and, from the frame check sequence's bytes taken from the most significant,
// one row in each band of eight with the one bit of that row.
struct McastPlaces {
    uint32_t crc = 0;
    std::array<uint8_t, 4> rows{};
    std::array<uint32_t, 4> masks{};
};
McastPlaces McastGroupPlaces(uint32_t group);

// The multicast hash family.
void Udp_McHash(const std::string& group, UdpHashTable& table, int clear);
void Udp_WrHashTxt(const UdpHashTable& table);
void Udp_LdHash(int& Sx, int base, int mode, const UdpHashTable& table);

} // namespace k7q
