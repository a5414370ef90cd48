/*
 * Programs the two UDP streaming engines by writing registers at an engine's base plus an offset,
 * and reads their status and counters back the same way. An engine first gets its reset words,
 * addresses and run word; only then is a stream given its target, checked for link and ARP, and
 * started. Udp_StreamLoopWith runs that whole order for both engines, and Udp_StreamLoop is its
 * case where each engine streams to the other. No state is kept here: everything lives in the
 * engines' registers, so the order of the calls is what matters.
 */
#include "transceiver/udpstream.h"

#include "module/udpcore.h"
#include "platform/console.h"
#include "platform/time.h"
#include "state/globals.h"
#include "transceiver/fpgareg.h"
#include "ui/numtext.h"

namespace k7q {

namespace {

void Wr(int base, int off, uint32_t v) {
    Fpga_WrDW(base + off, v);
}

struct CounterRow {
    const char* label;
    int off;
};
// The offsets are the ones the set-up functions write: reading kUdpPorts gives a counter, while
// writing it sets the ports. The order of the rows matters, since Udp_CounterRows shows the first
// ones up to the number it is given.
constexpr CounterRow kCounterRows[] = {
    {"10Gbe Rx CRC Error   : ", kUdpPorts},   {"10Gbe Rx overflow    : ", kUdpDest},
    {"10Gbe Rx pkt error   : ", kUdpStream},  {"10Gbe Rx pkt OK      : ", kUdpMacLow},
    {"10Gbe Rx Pause Frame : ", kUdpMacHigh}, {"UDP TX framing error : ", kUdpCtl},
};

// The link and ARP bits; false when the register did not come.
bool Status(int base, uint32_t& s) {
    if (!Fpga_RdDW(base + kUdpStaCtl, s)) return false;
    s &= kUdpStaLink | kUdpStaArp;
    return true;
}

} // namespace

// Stream 4 gives command byte 8, the stopped form; Udp_StreamStart later writes 9 to the same
// register to run it.
void Udp_EngineReset(int base, int stream) {
    Fpga_WrByte(base + kUdpStaCtl, 2 * stream);
    Wr(base, kUdpCtl, kUdpCtlLoad);
}

// The control word goes last, once both halves of the MAC and all the IP settings are in place.
// The engine does not run yet: that takes the separate kUdpCtlRun write after the link wait.
void Udp_EngineAddr(int base, int node) {
    Wr(base, kUdpMacHigh, EngineMacHigh());
    // Summed, so a node above 255 carries into the byte before it.
    Wr(base, kUdpMacLow, EngineMacLow(kUdpNodeMac + static_cast<uint32_t>(node)));
    Wr(base, kUdpOwnIp, EngineIp(node));
    Wr(base, kUdpMask, kUdpDefaultMask);
    Wr(base, kUdpGateway, kUdpDefaultGateway);
    Wr(base, kUdpCtl, kUdpCtlLoaded);
}

void Udp_LinkWait(int sfp, int seconds) {
    PrintLn("Wait" + DecStrSp(seconds) + " seconds so that SFP" + std::to_string(sfp) +
            " physical link,... has time to establish !");
    SleepMsFixed(1000 * seconds);
}

void Udp_StreamSetup(int base, int stream, uint32_t dest) {
    Udp_StreamBegin(base, stream);
    Udp_StreamTarget(base, stream, dest);
}

void Udp_StreamBegin(int base, int stream) {
    Fpga_WrByte(base + kUdpStaCtl, 2 * stream);
    Wr(base, kUdpCtl, kUdpCtlStream);
}

void Udp_StreamStart(int base, int stream) {
    Fpga_WrByte(base + kUdpStaCtl, 2 * stream + 1);
}

// The stream number is written last; writing this same register again is how Udp_StreamCheck
// repeats the ARP request.
void Udp_StreamTarget(int base, int stream, uint32_t dest) {
    Wr(base, kUdpPorts, kUdpPortsWord);
    Wr(base, kUdpDest, dest);
    Wr(base, kUdpStream, static_cast<uint32_t>(stream));
}

// Expects Udp_StreamTarget to have been called for this stream. Status keeps just two bits, so a
// value equal to kUdpStaLink means link up with no ARP request open, and both bits set means a
// request still unanswered.
UdpStreamState Udp_StreamCheck(int base, int stream, int row, const std::string& text) {
    // Each test reads the status afresh; the last one decides whatever the status became.
    uint32_t s = 0;
    if (!Status(base, s)) return UdpStreamState::NoStatus;
    if (s == kUdpStaLink) return UdpStreamState::Ready;
    if (!Status(base, s)) return UdpStreamState::NoStatus;
    if (!(s & kUdpStaLink)) return UdpStreamState::LinkDown;
    if (!Status(base, s)) return UdpStreamState::NoStatus;
    // The attempt is shown before the limit is tested, so the last one is printed but not sent
    // again. Each pass rewrites the same screen row. The loop also ends when the link bit drops,
    // which the return below tells apart from an answer.
    for (int attempt = 1; s == (kUdpStaLink | kUdpStaArp); ++attempt) {
        Locate(row, 1);
        PrintLn(text + DecStrSp(attempt) + " request unanswered!");
        if (attempt == kUdpArpTries) return UdpStreamState::ArpError;
        Wr(base, kUdpStream, static_cast<uint32_t>(stream));
        if (!Status(base, s)) return UdpStreamState::NoStatus;
    }
    // An answer only counts with the link still up: a link lost while waiting starts nothing.
    return (s & kUdpStaLink) ? UdpStreamState::Ready : UdpStreamState::LinkDown;
}

// Ready and NoStatus print nothing here.
void Udp_PrintStreamFailure(UdpStreamState state, const std::string& prefix) {
    if (state == UdpStreamState::LinkDown) PrintLn(prefix + "Linkstatus error!");
    if (state == UdpStreamState::ArpError) PrintLn(prefix + "ARP request error!");
}

// Both engines must be addressed and running before either stream is targeted, because in the
// plain loop each one's ARP request has to be answered by the other. The optional sfpSetup runs
// between an engine's reset and its addresses. A failed check on one side does not stop the other
// side from being checked and started.
void Udp_StreamLoopWith(const std::function<void(int sfp)>& sfpSetup, uint32_t sfp2Dest, uint32_t sfp1Dest) {
    Udp_EngineReset(kSfp2Engine, kSfp2Stream);
    if (sfpSetup) sfpSetup(2);
    Udp_EngineAddr(kSfp2Engine, 2);
    Locate(18, 1);
    Udp_LinkWait(2, 1);
    Wr(kSfp2Engine, kUdpCtl, kUdpCtlRun);

    Udp_EngineReset(kSfp1Engine, kSfp1Stream);
    if (sfpSetup) sfpSetup(1);
    Udp_EngineAddr(kSfp1Engine, 1);
    Udp_LinkWait(1, 1);
    Wr(kSfp1Engine, kUdpCtl, kUdpCtlRun);

    Udp_StreamSetup(kSfp2Engine, kSfp2Stream, sfp2Dest);
    // The result is kept until the end of the function: this stream is checked first but started
    // last.
    const UdpStreamState sfp2 = Udp_StreamCheck(kSfp2Engine, kSfp2Stream, 20, "SFP2 ARP");
    if (sfp2 == UdpStreamState::Ready) PrintLn("SFP2 Streaming ready (ARP cache OK) but not started!");
    Udp_PrintStreamFailure(sfp2, "SFP2 ");

    Udp_StreamSetup(kSfp1Engine, kSfp1Stream, sfp1Dest);
    const UdpStreamState sfp1 = Udp_StreamCheck(kSfp1Engine, kSfp1Stream, 22, "SFP1 ARP");
    if (sfp1 == UdpStreamState::Ready) {
        Udp_StreamStart(kSfp1Engine, kSfp1Stream);
        PrintLn("Start Streaming on SFP1!");
    }
    Udp_PrintStreamFailure(sfp1, "SFP1 ");
    // SFP2 starts only once SFP1 has been dealt with.
    if (sfp2 == UdpStreamState::Ready) {
        Udp_StreamStart(kSfp2Engine, kSfp2Stream);
        PrintLn("Start Streaming on SFP2!");
    }
}

void Udp_StreamLoop() {
    Udp_StreamLoopWith(nullptr, EngineIp(1), EngineIp(2));
}

// The select word advances by step for each row: with first 0x100 and step 2, row 3 is selected by
// 0x106. The select must come before the mask, which goes to the row selected.
void Udp_FillHashRows(uint32_t first, uint32_t step, uint32_t mask) {
    for (uint32_t row = 0; row < kUdpHashRows; ++row) {
        for (int base : {kSfp1Engine, kSfp2Engine}) {
            Wr(base, kUdpHashSel, first + step * row);
            Wr(base, kUdpHashRow, mask);
        }
    }
}

// The number of lines must not exceed the six entries of kCounterRows, as it is used as the index
// limit directly.
void Udp_CounterRows(int row, int lines) {
    Locate(row, 1);
    Print("                         SFP1       SFP2");
    for (int i = 0; i < lines; ++i) {
        const CounterRow& r = kCounterRows[i];
        Locate(row + 1 + i, 1);
        Print(r.label + Fpga_RdHex(kSfp1Engine + r.off, 8) + "   " + Fpga_RdHex(kSfp2Engine + r.off, 8));
    }
}

void Udp_ClearCounters() {
    Wr(kSfp1Engine, kUdpCtl, kUdpCtlClear);
    Wr(kSfp2Engine, kUdpCtl, kUdpCtlClear);
}

void McastHash(std::array<uint8_t, 4>& group, std::array<uint8_t, 4>& rows, std::array<uint32_t, 4>& masks) {
    const uint32_t ip = static_cast<uint32_t>(group[0]) << 24 | static_cast<uint32_t>(group[1]) << 16 |
                        static_cast<uint32_t>(group[2]) << 8 | group[3];
    const McastPlaces p = McastGroupPlaces(ip);
    PrintLn("CRC = " + HexZ(p.crc, 8));
    // The frame check sequence in the order its bytes follow a frame on the wire.
    const uint32_t fcs = ~p.crc;
    std::string wire;
    // Lowest byte first: a CRC of 0x12345678 inverts to 0xEDCBA987 and is shown as 87A9CBED.
    for (int k = 0; k < 4; ++k) wire += HexZ(fcs >> (8 * k) & 0xFF, 2);
    PrintLn("FCS = " + wire);
    rows = p.rows;
    masks = p.masks;
}

} // namespace k7q
