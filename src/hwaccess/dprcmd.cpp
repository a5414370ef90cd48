/*
 * Builds mailbox command packets in gSndBuf, sends them through WqExeCmd and unpacks the answers
 * from gRcvBuf. Both buffers are shared program-wide, so each routine fills its packet, runs it
 * and takes the reply before another command starts. The module addressed is whatever VSelMod
 * selected beforehand. The outcome stays in gDprStatus: the reads also turn it into their return
 * value, while the writes return nothing and leave it for the caller to check.
 */
#include "hwaccess/dprcmd.h"

#include "hwaccess/dpr.h"
#include "hwaccess/dprdefs.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

#include <algorithm>
#include <array>

namespace k7q {

namespace {

// Packet bytes 0-7: command, ACK preset, two parameters, the address low byte first.
void Header(int cmd, int p1, int p2, uint32_t addr) {
    gSndBuf[0] = cmd;
    // The ACK wait runs until this byte is no longer 255, so the preset must arrive before the
    // command; WqExeCmd ensures that by sending byte 0 last.
    gSndBuf[1] = kMbxAckBusy;
    gSndBuf[2] = p1 & 0xFF;
    gSndBuf[3] = p2 & 0xFF;
    // 0x12345678 goes out as 78 56 34 12.
    for (int i = 0; i < 4; ++i) gSndBuf[4 + i] = static_cast<int>(addr >> (8 * i) & 0xFF);
}

void PutLe(int k, uint32_t value, int n) {
    for (int i = 0; i < n; ++i) gSndBuf[k + i] = static_cast<int>(value >> (8 * i) & 0xFF);
}

// Starts at the highest byte so that each shift moves it up: reply bytes 34 12 give 0x1234. n may
// be at most 4.
uint32_t ReplyLe(int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<uint32_t>(gRcvBuf[i] & 0xFF);
    return v;
}

// A timo_ms of 0 selects the default ACK budget; it does not mean "no wait", which takes a
// negative value.
void Run(int nSnd, int nRcv, int rcvOfs, int timo_ms = 0) {
    WqExeCmd(nSnd, gSndBuf, nRcv, rcvOfs, gRcvBuf, timo_ms);
}

// Overwrites gDprStatus because nothing is sent: the outcome of the previous command would
// otherwise pass for this one's.
void Refuse(const char* routine, const std::string& what) {
    gDprStatus = {DprResult::Refused, gCurMod, 0, 0};
    ErrMsg(std::string(routine) + " - " + what);
}

bool Fits(int count, int lo, int hi, size_t room) {
    return count >= lo && count <= hi && count <= static_cast<int>(room);
}

// A mode or step that would spill into the write flag or the other nibble of the mode byte.
bool BusModeOk(int mode, int step) {
    return mode >= 0 && mode <= 7 && step >= 0 && step <= 15;
}

// Step fills the high nibble: step 4 with mode 2 gives 0x42 for a read.
int BusModeByte(int mode, int step, bool write) {
    return step * 16 + mode + (write ? kBusModeWrite : 0);
}

bool Rd32(int cmd, uint32_t addr, uint32_t& value) {
    Header(cmd, 1, 0, addr);
    Run(8, 4, 8);
    // After a failed or skipped command gRcvBuf still holds an older reply, so value is left
    // untouched.
    if (!gDprStatus.GotData()) return false;
    value = ReplyLe(4);
    return true;
}

void Wr32(int cmd, uint32_t addr, uint32_t value) {
    Header(cmd, 1, 0, addr);
    PutLe(8, value, 4);
    Run(12, 0, 0);
}

} // namespace

bool VRd8(int addr, int& value) {
    Header(kDprCmdRd8, 1, 0, static_cast<uint32_t>(addr));
    Run(8, 1, 6);
    if (!gDprStatus.GotData()) return false;
    value = gRcvBuf[0];
    return true;
}

void VWr8(int addr, int value) {
    Header(kDprCmdWr8, 1, 0, static_cast<uint32_t>(addr));
    gSndBuf[8] = value & 0xFF;
    Run(9, 0, 0);
}

bool VRd16(int addr, int& value) {
    Header(kDprCmdRd16, 1, 0, static_cast<uint32_t>(addr));
    Run(8, 2, 8);
    if (!gDprStatus.GotData()) return false;
    value = static_cast<int>(ReplyLe(2));
    return true;
}

void VWr16(int addr, int value) {
    Header(kDprCmdWr16, 1, 0, static_cast<uint32_t>(addr));
    // Only the low 16 bits travel: 0x12345 is sent as 45 23.
    PutLe(8, static_cast<uint32_t>(value), 2);
    Run(10, 0, 0);
}

// Addresses above kRegSpaceTop are rebased by kHpsLwBase and use the Lw command; VWr32 splits at
// the same limit. Direct callers of VRd32Lw must pass the address already rebased.
bool VRd32(int addr, uint32_t& value) {
    if (addr > kRegSpaceTop) return VRd32Lw(static_cast<uint32_t>(addr) + kHpsLwBase, value);
    return Rd32(kDprCmdRd32, static_cast<uint32_t>(addr), value);
}

void VWr32(int addr, uint32_t value) {
    if (addr > kRegSpaceTop)
        VWr32Lw(static_cast<uint32_t>(addr) + kHpsLwBase, value);
    else
        Wr32(kDprCmdWr32, static_cast<uint32_t>(addr), value);
}

bool VRd32Lw(uint32_t addr, uint32_t& value) {
    return Rd32(kDprCmdRd32Lw, addr, value);
}

void VWr32Lw(uint32_t addr, uint32_t value) {
    Wr32(kDprCmdWr32Lw, addr, value);
}

bool VRdBlk(int addr, int count, std::span<int> buffer) {
    if (!Fits(count, 0, kBlkMaxRd, buffer.size())) {
        Refuse("VRdBlk", "Invalid count: " + DecStr(count));
        return false;
    }
    // The count is split over both parameters: 300 becomes 0x2C and 0x01. A count of 0 is accepted
    // and still sends the command.
    Header(kDprCmdRdBlk, count, count >> 8, static_cast<uint32_t>(addr));
    Run(8, count, 8);
    if (!gDprStatus.GotData()) return false;
    std::copy_n(gRcvBuf.begin(), count, buffer.begin());
    return true;
}

void VWrBlk(int addr, int count, std::span<const int> buffer) {
    if (!Fits(count, 0, kBlkMaxWr, buffer.size())) return Refuse("VWrBlk", "Invalid count: " + DecStr(count));
    Header(kDprCmdWrBlk, count, count >> 8, static_cast<uint32_t>(addr));
    for (int i = 0; i < count; ++i) gSndBuf[8 + i] = buffer[i] & 0xFF;
    Run(count + 8, 0, 0);
}

bool VRdBus(int addr, int mode, int count, int step, std::span<int> buffer, int start) {
    const bool room = start >= 0 && start <= static_cast<int>(buffer.size());
    // start is subtracted only once it is known to lie inside the buffer, since the unsigned
    // difference would otherwise wrap to a huge room.
    if (!room || !Fits(count, 1, kBusMaxCount, buffer.size() - (room ? start : 0)) || !BusModeOk(mode, step)) {
        Refuse("VRdBus", "Invalid count/mode/step: " + DecStr(count) + "/" + DecStr(mode) + "/" + DecStr(step));
        return false;
    }
    // The packet carries count - 1, so one byte is sent as 0; this is why a count of 0 is refused.
    Header(kDprCmdBus, BusModeByte(mode, step, false), count - 1, static_cast<uint32_t>(addr));
    Run(8, count, 8);
    if (!gDprStatus.GotData()) return false;
    // The caller's buffer may be gRcvBuf itself.
    std::copy_backward(gRcvBuf.begin(), gRcvBuf.begin() + count, buffer.begin() + start + count);
    return true;
}

void VWrBus(int addr, int mode, int count, int step, std::span<const int> buffer) {
    if (!Fits(count, 1, kBusMaxCount, buffer.size()) || !BusModeOk(mode, step))
        return Refuse("VWrBus",
                      "Invalid count/mode/step: " + DecStr(count) + "/" + DecStr(mode) + "/" + DecStr(step));
    Header(kDprCmdBus, BusModeByte(mode, step, true), count - 1, static_cast<uint32_t>(addr));
    for (int i = 0; i < count; ++i) gSndBuf[8 + i] = buffer[i] & 0xFF;
    Run(count + 8, 0, 0);
}

// Splits a write of any length into VWrBus calls of at most kBusMaxCount bytes. A failed chunk
// does not stop the loop; the first failure is reported at the end.
void VWrBusBuf(int addr, int mode, int count, int step, std::span<const int> buffer) {
    static std::array<int, kBusMaxCount> work{};
    if (!Fits(count, 1, static_cast<int>(buffer.size()), buffer.size()) || !BusModeOk(mode, step))
        return Refuse("VWrBusBuf",
                      "Invalid count/mode/step: " + DecStr(count) + "/" + DecStr(mode) + "/" + DecStr(step));
    const int width = (mode & 3) == 2 ? 4 : (mode & 3) == 1 ? 2 : 1;
    int remaining = count;
    int src = 0;
    int a = addr;
    DprStatus firstFailure;
    // Must start as Ok: the default NotAwaited would count as a failure already recorded and
    // replace the real outcome.
    firstFailure.result = DprResult::Ok;
    for (;;) {
        const int chunk = std::min(remaining, kBusMaxCount);
        remaining -= chunk;
        std::copy_n(buffer.begin() + src, chunk, work.begin());
        src += chunk;
        VWrBus(a, mode, chunk, step, work);
        // A later chunk that goes through must not hide an earlier failure.
        if (firstFailure.Ok() && !gDprStatus.Ok()) firstFailure = gDprStatus;
        if (remaining == 0) break;
        // count is in bytes but step applies per element: 64 bytes of width 4 are 16 elements, so
        // step 4 advances the address by 64 and step 0 keeps it fixed.
        a += chunk * step / width;
    }
    if (!firstFailure.Ok()) gDprStatus = firstFailure;
}

// data serves both directions: its first nwr entries are sent, then its first nrd entries are
// overwritten if the transfer succeeds. status is the module's status byte, or -1 when the counts
// were refused or no ACK came.
bool VI2cXfer(int bus, int i2cAdr, int nwr, int nrd, int& status, std::span<int> data) {
    if (!Fits(nwr, 0, kI2cMaxCount, data.size()) || !Fits(nrd, 0, kI2cMaxCount, data.size())) {
        status = -1;
        Refuse("VI2cXfer", "Invalid count nwr/nrd: " + DecStr(nwr) + "/" + DecStr(nrd));
        return false;
    }
    Header(kDprCmdI2cXfer, i2cAdr, bus, 0);
    // The two counts take the place of address bytes 4 and 6; Header has already zeroed 5 and 7.
    gSndBuf[4] = nwr;
    gSndBuf[6] = nrd;
    // Clears what an earlier packet left in the shared buffer, as these bytes are sent too.
    for (int k = 8; k < 16; ++k) gSndBuf[k] = 0;
    for (int i = 0; i < nwr; ++i) gSndBuf[16 + i] = data[i] & 0xFF;
    // The reply mirrors the packet: eight leading bytes, the first being the status, then the data
    // read.
    Run(nwr + 16, nrd + 8, 8);
    // Without the module's ACK the status byte is only what the packet left there, and a
    // transfer the devices refused brought no data either.
    status = gDprStatus.Ok() ? gRcvBuf[0] : -1;
    if (status != 0) return false;
    for (int j = 0; j < nrd; ++j) data[j] = gRcvBuf[8 + j];
    return true;
}

bool VGetVersion(std::string& text) {
    Header(kDprCmdGetVersion, 0, 0, 0);
    Run(7, 5, 2);
    // Cleared before the check, so a failure yields an empty text, unlike the numeric reads, which
    // keep the old value.
    text.clear();
    if (!gDprStatus.GotData()) return false;
    text = HexByte(gRcvBuf[0]) + "." + HexByte(gRcvBuf[1]) + "-" + HexByte(gRcvBuf[2]) + "/" + HexByte(gRcvBuf[3]) + "/" +
           HexByte(gRcvBuf[4]);
    return true;
}

bool VGetIoBrd(std::string& text) {
    // The identity has eight bytes: all of them come from this reply.
    constexpr int kIoBrdBytes = 8;
    Header(kDprCmdGetIoBrd, 0, 0, 0);
    Run(4, kIoBrdBytes, 8);
    text.clear();
    if (!gDprStatus.GotData()) return false;
    for (int i = 0; i < kIoBrdBytes; ++i) text += HexByte(gRcvBuf[i]) + " ";
    return true;
}

} // namespace k7q
