#include "transceiver/dmatest.h"

#include "hwaccess/dpr.h"
#include "hwaccess/failrule.h"
#include "hwaccess/modreg.h"
#include "module/udpcore.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "state/globals.h"
#include "transceiver/fpgareg.h"
#include "ui/keycodes.h"
#include "ui/msgline.h"
#include "ui/numentry.h"
#include "ui/numtext.h"

#include <string>

namespace k7q {

using namespace testmain;

namespace {

constexpr int kDdrCalReq = 0x1017, kCacheReg = 0x101C;
constexpr int kBurstAddr = 0x1080, kBurstCtl = 0x1084, kBurstData = 0x1088;
constexpr int kDmaToHps = 0x10A0, kDmaFromHps = 0x10A4, kDmaIrq = 0x1140;
constexpr uint32_t kHpsSdram = 0x1C000000, kHpsSram = 0xFFE00000;
constexpr uint32_t kDescriptors = 32, kDescBytes = 16, kChunk = 0x1000, kTestWords = 1024;

// Offsets of a network DMA block.
constexpr int kDesc0 = 0x00, kDesc1 = 0x80, kDescMore = 0x100, kTxCount = 0x34, kItfStep = 0x40, kIrq = 0x38;
constexpr int kBufId = 0x200, kBufCtl = 0x204, kBufAddr = 0x208, kBufSize = 0x20C, kRemaining = 0x210;
constexpr int kNetCore = 0x16C0, kNetBlock = 0x19C0, kProxyCore = 0x1780, kProxyBlock = 0x17C0;
constexpr int kCoreNode = 0x7F03, kProxyNode = 0x7F05;
constexpr int kIrqReads = 10;
const char* const kIrqLegend = "Irq (b24=rx_err,b23:b16=rx_to,b15:b8=rx_eotf,b7:b0=tx_eotf): ";
const char* const kCtlLegend = "b31:b8=flush_event,b7:b4=to_val,b3:b2=NU,b1=dis_ena_1KB,b0=rst -> ";

void Wr(int& sx, int addr, uint32_t v) {
    Qz27x_Wr32(sx, addr, v);
}
// One register and whether it came from the module: a value that did not is never judged
// or shown as a count.
bool Rd(int& sx, int addr, uint32_t& v) {
    v = 0;
    return Qz27x_Rd32(sx, addr, v);
}

// An unsigned count as the runtime prints a number: a blank, then the digits.
std::string Num(uint32_t v) {
    return " " + std::to_string(v);
}

// A register's count, or " --" when it did not come.
std::string NumOf(int& sx, int addr) {
    uint32_t v = 0;
    return Rd(sx, addr, v) ? Num(v) : std::string(" --");
}

// A register in eight hex digits, or dashes when it did not come.
std::string HexOf(int& sx, int addr) {
    uint32_t v = 0;
    return Rd(sx, addr, v) ? HexZ(v, 8) : std::string(8, '-');
}

// One descriptor table of 32 transfers of 0x1000 bytes between FPGA memory and buf.
void WriteTable(uint32_t table, uint32_t buf) {
    for (uint32_t d = 0; d < kDescriptors; ++d) {
        const uint32_t at = table + kDescBytes * d;
        const uint32_t last = d == kDescriptors - 1 ? 0x80000000u : 0u;
        Fpga_WrDWx(at, kChunk * d);
        Fpga_WrDWx(at + 4, last | 16u << 24 | (kChunk - 1));
        Fpga_WrDWx(at + 8, buf + kChunk * d);
        Fpga_WrDWx(at + 12, 0);
    }
}

// Starts a chain and prints its letter until its interrupt bit or a key (which is taken).
// False when the module's status did not come: its failure has been shown, and nothing of
// the chain is worth showing.
bool RunChain(int startReg, uint32_t table, const char* letter, uint32_t bit) {
    Fpga_WrDW(startReg, table);
    for (;;) {
        Print(letter);
        if (!Inkey().empty()) break;
        // A status that does not come ends the wait: the module's failure has been shown.
        uint32_t irq = 0;
        if (!Fpga_RdDW(kDmaIrq, irq)) return false;
        if (irq & bit) break;
    }
    PrintLn();
    uint32_t irq = 0;
    if (!Fpga_RdDW(kDmaIrq, irq)) return false;
    PrintLn("IRQ status (Hexa) :" + HexZ(irq, 8));
    Fpga_WrDW(kDmaIrq, bit);
    return true;
}

// A descriptor: channel word, buffer ID, two words of 0, and the control word that sends it.
void Descriptor(int& sx, int at, uint32_t id, uint32_t third, uint32_t control) {
    Wr(sx, at, 0x80000000);
    Wr(sx, at + 4, id << 16);
    Wr(sx, at + 8, third);
    Wr(sx, at + 12, 0);
    Wr(sx, at + 16, control);
}

void Buffer(int& sx, int b, uint32_t addr128, uint32_t size) {
    Wr(sx, b + kBufAddr, addr128);
    Wr(sx, b + kBufSize, size);
}

} // namespace

void BurstWriteKey() {
    Fpga_WrByte(kDdrCalReq, 0x80);
    Locate(18, 1);
    const uint32_t a = AskHex("Start address (hexa)", kHex32);
    const uint32_t b = AskHex("Burst size in 32 bytes (hexa)", 0x7F);
    const uint32_t n = AskHex("Nbr of DW (hexa)", kHex32);
    if (n == 0 || n > kBurstMaxWords) {
        ErrMsg("Nbr of DW out of range (1 to " + Hex(kBurstMaxWords) + " hexa): " + Hex(n));
        return;
    }
    Fpga_WrDW(kBurstCtl, (n * 4 - 1) | b << 24 | 0x80000000u);
    Fpga_WrDW(kBurstAddr, a);
    for (uint32_t i = 0; i < n; ++i) Fpga_WrDW(kBurstData, 0xFFFFFFFFu - i);
}

void HpsDmaKey() {
    Locate(18, 1);
    const int sel = AskDec("HPS base address (0=hps sdram, 1=hps internal SRAM)", 0, 1);
    const uint32_t base = sel == 1 ? kHpsSram : kHpsSdram;
    const uint32_t t1 = base, t2 = base + 0x200, r = base + 0x400, w = base + 0x20400, f = 0;
    WriteTable(t1, r);
    WriteTable(t2, w);
    for (uint32_t i = 0; i < kTestWords; ++i) Fpga_WrDWx(w + 4 * i, i);
    Fpga_WrByte(kDdrCalReq, 0x80);
    const uint32_t c = AskHex("ARCACHE (hexa)", 0xFFFF); // the upper half of the word
    Fpga_WrDW(kCacheReg, c * 65536 + 31 * 256 + 31);
    // A module that stopped answering ends the test at once: the menu comes back without
    // a status row or a descriptor listing of a test that did not run.
    if (!RunChain(kDmaFromHps, t2, "w", 2)) return;
    for (uint32_t i = 0; i < kTestWords; ++i) Fpga_WrDWx(r + 4 * i, 0xFFFFFFFF);
    if (!RunChain(kDmaToHps, t1, "r", 1)) return;
    PrintLn("Descriptor programmed :");
    PrintLn("-----------------------");
    PrintLn("FPGA_BASE_ADD_FOR_DMA (Hexa) = " + HexZ(f, 8));
    PrintLn("HPS_BASE_ADD_FOR_DMA_RD (Hexa) = " + HexZ(r, 8));
    PrintLn("HPS_BASE_ADD_FOR_DMA_WR (Hexa) = " + HexZ(w, 8));
    Fpga_WrDW(kCacheReg, c * 65536 + 31 * 256);
    SleepMs(3000);
}

void NetDmaKey(bool two) {
    const int u = kNetCore, b = kNetBlock;
    Cls();
    int loops = AskDec("Nbr of loop (default = 100) : ", INT_MIN, INT_MAX);
    if (loops < 1) loops = 100;
    int sx = SelectedSx();
    const uint32_t expected = two ? 0x6005 : 0x4004;
    const int waitMs = two ? 100 : 20;
    bool ok = true;
    for (int it = 1; it <= loops; ++it) {
        Udp_IniCore(sx, u, kCoreNode);
        Udp_StaStream(sx, u, 0, kCoreNode, 0, 0);
        uint32_t p0 = 0;
        const bool p0Read = Rd(sx, u + kUdpMacLow, p0);
        Wr(sx, b + kIrq, 0xFFFFFFFF);
        Wr(sx, b + kBufCtl, 0xF1);
        Wr(sx, b + kBufCtl, 0xF0);
        Wr(sx, b + kBufId, 0xCAFE);
        Buffer(sx, b, 0x8000, 2048);
        Buffer(sx, b, 0x10000, 2048);
        if (two) {
            Wr(sx, b + kBufId, 0xDEAD);
            Buffer(sx, b, 0x18000, 4096);
            Descriptor(sx, b + kDesc0, 0xCAFE, 0, 0x80800000);
            Wr(sx, b + kDescMore, 0x80000000);
            Descriptor(sx, b + kDesc1, 0xDEAD, 0, 0x80800000);
        } else {
            Wr(sx, b + kDesc0, 0x80000000);
            Descriptor(sx, b + kDesc1, 0xCAFE, 0, 0x80800000);
        }
        PrintLn("Iteration number : " + DecStrSp(it));
        uint32_t v = 0;
        bool vRead = false;
        for (int n = 0; n < kIrqReads; ++n) {
            // A key typed ahead must not shorten the blocks' time to finish.
            SleepMsFixed(waitMs);
            vRead = Rd(sx, b + kIrq, v);
            PrintLn(" Wait IRQ");
            if (!vRead || v == expected) break;
        }
        const std::string vText = HexZOr(vRead, v, 8);
        if (!vRead || v != expected)
            PrintLn("Bad IRQ value : " + vText + "  nl = " + DecStrSp(it) +
                    "  Expected IRQ value : " + HexZ(expected, 8));
        PrintLn();
        for (int k = 0; k < 8; ++k)
            PrintLn("Nbr of PKT transmitted for itf " + std::to_string(k) + ": " +
                    NumOf(sx, b + kTxCount + kItfStep * k));
        uint32_t status = 0, p1 = 0;
        // A status that was not read is no pass.
        const bool statusRead = Rd(sx, b + kIrq, status);
        const std::string statusText = HexZOr(statusRead, status, 8);
        PrintLn(kIrqLegend + statusText);
        const bool p1Read = Rd(sx, u + kUdpMacLow, p1);
        PrintLn("Nbr of packet received :" + (p0Read && p1Read ? Num(p1 - p0) : std::string(" --")));
        if (!statusRead || status != expected) {
            PrintLn("Error! - Iteration = " + DecStrSp(it) + " IRQ = " + statusText);
            ok = false;
            break;
        }
        // The status alone makes no pass: a count or a set-up write of the pass that did not
        // reach the module ends the test without its verdict (the failure had its message).
        if (!SlotAnswered(sx >> 8 & 0xF)) {
            ok = false;
            break;
        }
    }
    if (ok) {
        PrintLn();
        PrintLn("All tf ok!");
    } else {
        PrintLn(kCtlLegend + HexOf(sx, b + kBufCtl));
        const char* const ids[] = {"10", "23", "54", "76"};
        for (int i = 0; i < 4; ++i) {
            const int at = b + kRemaining + 4 * i;
            PrintLn(std::string("Remaining_sz_ID") + ids[i] + " = " + HexOf(sx, at) + " (at offset 0x" +
                    Hex(static_cast<uint32_t>(at)) + ")");
        }
        PrintLn("Rx_pkt_crc_err = " + HexOf(sx, u + kUdpPorts));
        PrintLn("Rx_pkt_ovf = " + HexOf(sx, u + kUdpDest));
        PrintLn("Rx_pkt_err = " + HexOf(sx, u + kUdpStream));
    }
    WaitKeyCode();
}

void ProxyDmaKey() {
    const int u = kProxyCore, b = kProxyBlock;
    int sx = SelectedSx();
    Udp_IniCore(sx, u, kCoreNode);
    Udp_StaStream(sx, u, 0, kProxyNode, 0, 0);
    Wr(sx, b + kIrq, 0xFFFFFFFF);
    Descriptor(sx, b + kDesc0, 0xCAFE, 0x10000, 0x80100000);
    Descriptor(sx, b + kDesc1, 0x5678, 0, 0x80100000);
    // Bounded: a block that never completes would hold the menu for good.
    uint32_t v = 0;
    bool read = true;
    for (int ms = 0; ms < kProxyIrqWaitMs; ++ms) {
        // A status that does not come ends the wait: the module's failure has been shown.
        read = Rd(sx, b + kIrq, v);
        if (!read || v != 0) break;
        if (KeyWaiting() && PeekKey() == KeyEsc) {
            Inkey();
            break;
        }
        SleepMs(1);
    }
    if (read && v == 0) ErrMsg("Test proxy - no IRQ: Rd @0x" + Hex(static_cast<uint32_t>(b + kIrq)) + "=0x0");
    PrintLn();
    for (int k = 0; k < 3; ++k) PrintLn(std::to_string(k) + ": " + NumOf(sx, b + kTxCount + kItfStep * k));
    PrintLn("IRQ: " + NumOf(sx, b + kIrq));
    WaitKeyCode();
}

} // namespace k7q
