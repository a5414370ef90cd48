/*
 * Sets up the UDP cores by writing registers at a base plus an offset, starts their streams and
 * builds the multicast receive filter. Udp_IniCore and Udp_IniDefault choose the addresses and
 * hand them to Udp_IniCoreCfg, which has to run before a stream is started. Both stream starters
 * end in AwaitArp, which polls the status until the destination is resolved. A hash table is
 * filled by Udp_McHash, saved by Udp_WrHashTxt and loaded by Udp_LdHash; loading belongs after
 * Udp_IniCoreCfg, which opens every filter row.
 */
#include "module/udpcore.h"

#include "hwaccess/dpr.h"
#include "hwaccess/modreg.h"
#include "module/eeprblk.h"
#include "platform/files.h"
#include "platform/program.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numentry.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <vector>

namespace k7q {

namespace {

// 192.168.0.0 + n: node 0x7F03 is 192.168.127.3.
uint32_t DefaultIp(int n) {
    return EngineIp(n & 0xFFFF);
}

void Wr(int& Sx, int base, int off, uint32_t v) {
    Qz27x_Wr32(Sx, base + off, v);
}
// One register of a core, and whether it came from the module.
bool Rd(int& Sx, int base, int off, uint32_t& v) {
    v = 0;
    return Qz27x_Rd32(Sx, base + off, v);
}

std::string StreamMsg(int Sx, int base, const char* what) {
    return "Sx=" + HexZ(static_cast<uint32_t>(Sx), 4) +
           " Udp_StaStream - BasAdd:" + Hex(static_cast<uint32_t>(base)) + " - " + what;
}

// Status after the stream set-up: re-trigger the ARP request while it is pending.
// A status that was not read says nothing of the link: the module's failure has had its
// message, and the stream is not started (false).
bool AwaitArp(int& Sx, int base, uint32_t retrigger, int quiet) {
    uint32_t s = 0;
    if (!Rd(Sx, base, kUdpStaCtl, s)) return false;
    s &= kUdpStaLink | kUdpStaArp;
    if (!(s & kUdpStaLink)) {
        if (quiet != 1) ErrMsg(StreamMsg(Sx, base, "Linkstatus error!"));
        return false;
    }
    // The ARP bit is set while the request is pending: 0x01 means link up and resolved, 0x11 still
    // waiting.
    if (s == kUdpStaLink) return true;
    // There is no delay between tries, so the wait lasts as long as 2048 writes and reads. A link
    // lost meanwhile does not end the loop and is reported as an ARP error.
    for (int n = 0; n < kUdpArpTries; ++n) {
        Wr(Sx, base, kUdpStream, retrigger);
        if (!Rd(Sx, base, kUdpStaCtl, s)) return false;
        if ((s & (kUdpStaLink | kUdpStaArp)) == kUdpStaLink) return true;
    }
    if (quiet != 1) ErrMsg(StreamMsg(Sx, base, "ARP request error!"));
    return false;
}

// The slots both active and in the mask, with their select words.
template <class F> void ForSlots(int Sx, int modMask, F f) {
    for (int m = 0; m <= gMaxMod; ++m) {
        if (!((gModAct >> m & 1) && (modMask >> m & 1))) continue;
        // Puts slot m into bits 11-8 and keeps only bits 7-4 and 1 of the caller's word: 0x0312
        // with slot 5 becomes 0x0512. Each slot gets its own copy, so whatever f changes in it
        // does not reach the caller's Sx.
        int sx = (Sx & 0xF2) | m << 8;
        f(sx);
    }
}

} // namespace

uint32_t EngineIp(int node) {
    return 0xC0A80000u + static_cast<uint32_t>(node);
}

uint32_t EngineMacHigh() {
    return (gMacOui & 0xFFFFFF) >> 8;
}

uint32_t EngineMacLow(uint32_t tail) {
    // An OUI of 0x123456 gives 0x1234 in the high word and, with the tail 0x02C001, 0x5602C001
    // here.
    return ((gMacOui & 0xFF) << 24) + tail;
}

void Udp_Str2IP(const std::string& text, uint32_t& value) {
    size_t dots[3];
    size_t from = 0;
    bool ok = true;
    for (size_t& d : dots) {
        d = text.find('.', from);
        if (d == std::string::npos) {
            ok = false;
            break;
        }
        from = d + 1;
    }
    uint32_t v = 0;
    if (ok) {
        // The parts are cut only after all three dots were found, because the later entries of
        // dots are not set otherwise.
        const std::string parts[4] = {
            text.substr(0, dots[0]), text.substr(dots[0] + 1, dots[1] - dots[0] - 1),
            text.substr(dots[1] + 1, dots[2] - dots[1] - 1), text.substr(dots[2] + 1)};
        for (const std::string& p : parts) {
            // An empty or non-numeric part would otherwise read as 0.
            const int n = IsNumberText(p) ? CIntRound(Val(p)) : -1;
            if (n < 0 || n > 255) {
                ok = false;
                break;
            }
            v = v << 8 | static_cast<uint32_t>(n);
        }
    }
    if (ok) {
        value = v;
        return;
    }
    ErrMsg("Udp_Str2IP - Syntax error: " + text);
    // The output is written on failure too, so a caller never keeps an earlier address after a
    // syntax error.
    value = 0;
}

void Udp_IniCoreCfg(int& Sx, int base, uint32_t macLow, int macHigh, uint32_t ip, uint32_t mask,
                    uint32_t gateway) {
    // The order matters: status control is cleared, kUdpCtlLoad precedes the address and filter
    // registers, kUdpCtlLoaded follows them, and kUdpCtlRun comes last.
    Wr(Sx, base, kUdpStaCtl, 0);
    Wr(Sx, base, kUdpCtl, kUdpCtlLoad);
    Wr(Sx, base, kUdpMacHigh, static_cast<uint32_t>(macHigh));
    Wr(Sx, base, kUdpMacLow, macLow);
    Wr(Sx, base, kUdpOwnIp, ip);
    Wr(Sx, base, kUdpMask, mask);
    Wr(Sx, base, kUdpGateway, gateway);
    // Every multicast group passes the filter.
    for (int row = 0; row < kUdpHashRows; ++row) {
        // The row register has no row number of its own, so each value must directly follow the
        // select word for its row, 128 to 159.
        Wr(Sx, base, kUdpHashSel, 128u + static_cast<uint32_t>(row));
        Wr(Sx, base, kUdpHashRow, 0xFFFFFFFF);
    }
    Wr(Sx, base, kUdpCtl, kUdpCtlLoaded);
    Wr(Sx, base, kUdpCtl, kUdpCtlRun);
}

void Udp_IniCore(int& Sx, int base, int n) {
    // The MAC takes only the low byte of n, the IP address its low 16 bits: n = 0x7F03 gives the
    // MAC tail 0x02C003 and 192.168.127.3.
    const uint32_t macLow = EngineMacLow(kUdpNodeMac + (static_cast<uint32_t>(n) & 0xFF));
    Udp_IniCoreCfg(Sx, base, macLow, static_cast<int>(EngineMacHigh()), DefaultIp(n), kUdpDefaultMask,
                   kUdpDefaultGateway);
}

void Udp_StaStream(int& Sx, int base, int stream, int n, int multicast, int quiet) {
    const uint32_t dest = multicast == 1 ? 0xEFFF0000u + (static_cast<uint32_t>(n) & 0xFFFF) : DefaultIp(n);
    Wr(Sx, base, kUdpStaCtl, 2u * static_cast<uint32_t>(stream));
    Wr(Sx, base, kUdpCtl, kUdpCtlStream);
    Wr(Sx, base, kUdpPorts, kUdpPortsWord);
    Wr(Sx, base, kUdpDest, dest);
    // Ports and destination must be in place before this write, since writing the stream register
    // is what triggers the ARP request. AwaitArp repeats the same value while the request is
    // pending.
    Wr(Sx, base, kUdpStream, static_cast<uint32_t>(stream));
    AwaitArp(Sx, base, static_cast<uint32_t>(stream), quiet);
}

void Udp_StaStreamTo(int& Sx, int base, int stream, uint32_t dest, uint32_t ports, int setUp, int quiet) {
    // With any other setUp the control register keeps what Udp_IniCoreCfg or an earlier start left
    // there, as Udp_IniDefault relies on.
    if (setUp == 1) Wr(Sx, base, kUdpCtl, kUdpCtlStream);
    Wr(Sx, base, kUdpPorts, ports);
    Wr(Sx, base, kUdpDest, dest);
    Wr(Sx, base, kUdpStream, static_cast<uint32_t>(stream));
    AwaitArp(Sx, base, 0, quiet);
}

void Udp_EnaCores(int& Sx, int modMask, int enable) {
    ForSlots(Sx, modMask, [&](int& sx) {
        // The enable goes out before the cores are configured. With enable 0 nothing else is
        // written and the core registers keep their contents. The nodes are 1 and 2 in every slot,
        // so the addresses repeat from module to module.
        Qz27x_Wr(sx, gUdpEnReg, enable);
        QZ27x_WrWin(sx, kUdpWinIndex, static_cast<uint32_t>(enable));
        if (enable != 0) {
            Udp_IniCore(sx, gUdpReg, 1);
            Udp_IniCore(sx, kUdpCore1, 2);
        }
    });
}

void Udp_IniDefault(int& Sx, int modMask, int ignored) {
    uint32_t ip[2] = {}, mask = 0, gateway = 0;
    Udp_Str2IP("192.168.0.11", ip[0]);
    Udp_Str2IP("192.168.0.12", ip[1]);
    Udp_Str2IP("255.255.255.0", mask);
    Udp_Str2IP("192.168.0.1", gateway);
    ForSlots(Sx, modMask, [&](int& sx) {
        // Both cores get their addresses before either stream starts, because each one then has to
        // resolve the other by ARP.
        for (int k = 0; k < 2; ++k) {
            uint32_t macLow = 0, macHigh = 0;
            int ok = 0;
            QZ27x_GetEeprMac(sx, k + 3, macLow, macHigh, ok);
            Udp_IniCoreCfg(sx, gUdpReg + kUdpCoreSpan * k, macLow, static_cast<int>(macHigh), ip[k], mask, gateway);
        }
        for (int k = 0; k < 2; ++k)
            Udp_StaStreamTo(sx, gUdpReg + kUdpCoreSpan * k, 0, ip[1 - k], kUdpPortsWord, 0, 0);
        Qz27x_Wr32(sx, gReg1400, kUdpLoopMode);
    });
}

McastPlaces McastGroupPlaces(uint32_t group) {
    // The group's Ethernet address: the prefix, then the low 23 bits of the group.
    const uint8_t mac[6] = {0x01, 0x00, 0x5E, static_cast<uint8_t>(group >> 16 & 0x7F),
                            static_cast<uint8_t>(group >> 8), static_cast<uint8_t>(group)};
    McastPlaces p;
    // Ethernet CRC-32 bit by bit, least significant bit of each byte first.
    p.crc = 0xFFFFFFFF;
    for (uint8_t byte : mac)
        for (int b = 0; b < 8; ++b) {
            // The polynomial is in its bit-reversed form, which is why the register shifts right
            // and the data bit meets the lowest bit.
            const uint32_t f = (byte >> b & 1) ^ (p.crc & 1);
            p.crc >>= 1;
            if (f) p.crc ^= 0xEDB88320;
        }
    const uint32_t fcs = ~p.crc;
    for (int k = 0; k < 4; ++k) {
        const uint32_t v = fcs >> (24 - 8 * k) & 0xFF;
        // The top three bits of the byte pick the row within band k, the low five the bit in that
        // row. For k = 1 the byte 0xA7 gives row 8 + 5 = 13 and the mask 1 << 7.
        p.rows[k] = static_cast<uint8_t>(8 * k + (v >> 5));
        p.masks[k] = 1u << (v & 31);
    }
    return p;
}

void Udp_McHash(const std::string& group, UdpHashTable& table, int clear) {
    uint32_t ip = 0;
    IPdat_to_32(group, ip, 0);
    const McastPlaces p = McastGroupPlaces(ip);
    // Any clear value but 1 adds the group to those already in the table; adding the same group
    // twice changes nothing.
    if (clear == 1) table.fill(0);
    for (int k = 0; k < 4; ++k) table[p.rows[k]] |= p.masks[k];
}

void Udp_WrHashTxt(const UdpHashTable& table) {
    // The program directory stays current after the file is written.
    ChDir(ProgramDir());
    std::vector<std::string> lines;
    for (int row = 0; row < kUdpHashRows; ++row)
        // The row number, then the value in the next 14-column print zone.
        lines.push_back(DecZ(row, 2) + std::string(12, ' ') + HexZ(table[row], 8));
    // Row 5 with the value 0x80 is written as 05, twelve spaces and 00000080. A failed write is
    // reported here and not returned to the caller.
    if (const FileResult r = WriteLinesAtomic(NativePath("hash.txt"), lines); !r)
        ErrMsg("Udp_WrHashTxt - Cannot write file: hash.txt" + r.Why());
}

void Udp_LdHash(int& Sx, int base, int mode, const UdpHashTable& table) {
    for (int i = 0; i < kUdpHashRows; ++i) {
        const uint32_t sel = 128u + static_cast<uint32_t>(i);
        // Mode 1 puts the select word in bits 15-8 instead of 7-0: row 5 is 0x8500 rather than
        // 0x85. All 32 rows are written, so the table replaces the previous filter completely.
        Wr(Sx, base, kUdpHashSel, mode == 1 ? sel << 8 : sel);
        Wr(Sx, base, kUdpHashRow, table[i]);
    }
}

} // namespace k7q
