#include "hwaccess/fpgacmd.h"

#include "hwaccess/dpr.h"
#include "hwaccess/dprdefs.h"
#include "platform/ports.h"
#include "state/globals.h"

#include <algorithm>

namespace k7q {

namespace {

void FillHead(int cmd, int sub) {
    gSndBuf[0] = cmd;
    gSndBuf[1] = kMbxAckBusy;
    gSndBuf[2] = sub;
}

void PutLe(int k, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) gSndBuf[k + i] = static_cast<int>(v >> (8 * i) & 0xFF);
}

// The name reply of the last command, or "" when it was not acknowledged: without the ACK
// the reply area holds only what was there before.
void NameReply(std::string& name) {
    name.clear();
    if (!gDprStatus.Ok()) return;
    for (int i = 0; i < kFpgaNameMax && (gRcvBuf[i] & 0xFF) != 0; ++i)
        name += static_cast<char>(gRcvBuf[i] & 0xFF);
}

// A text from packet byte 4 on, then one command of 4 + its length bytes.
void TextCmd(int sub, int p3, const std::string& text, int nRcv) {
    FillHead(kDprCmdFile, sub);
    gSndBuf[3] = p3;
    const size_t room = gSndBuf.size() - 4;
    for (size_t i = 0; i < text.size() && i < room; ++i) gSndBuf[4 + i] = static_cast<uint8_t>(text[i]);
    // A text too long for the buffer makes the mailbox layer refuse the command.
    WqExeCmd(4 + static_cast<int>(text.size()), gSndBuf, nRcv, 4, gRcvBuf, kFileCmdTimoMs);
}

} // namespace

// ---- Update channel ----------------------------------------------------------------

void VUpdChunk(int flags, int len, int offset) {
    FillHead(kDprCmdUpdate, kDprUpdChunk);
    gSndBuf[3] = flags & 3;
    PutLe(4, static_cast<uint32_t>(len), 2);
    PutLe(6, 0, 2);
    PutLe(8, static_cast<uint32_t>(offset), 4);
    WqExeCmd(12, gSndBuf, 0, 0, gRcvBuf, -1);
}

void VUpdRunScript(int timo_ms) {
    // Bytes 3 to 5 go out as the last command left them.
    FillHead(kDprCmdUpdate, kDprUpdExecute);
    WqExeCmd(6, gSndBuf, 0, 0, gRcvBuf, timo_ms);
}

namespace {
uint64_t gRebootRequests = 0;
} // namespace

void VUpdReboot() {
    ++gRebootRequests;
    FillHead(kDprCmdUpdate, kDprUpdReboot);
    WqExeCmd(3, gSndBuf, 0, 0, gRcvBuf, kRebootTimoMs);
}

uint64_t RebootRequests() {
    return gRebootRequests;
}

void VDprWrData(int n, int k, std::span<const uint8_t> buf) {
    VDprWrBytes(n, kMbxUpdData + k, buf);
}

uint32_t VDprWrBytes(int n, int a, std::span<const uint8_t> buf) {
    n = std::min(n, static_cast<int>(buf.size()));
    uint32_t sum = 0;
    VSetDprPage(a >> 5);
    VSetAdrInc((a & 31) + gDprWrWin);
    for (int i = 0; i < n; ++i, ++a) {
        if ((a & 31) == 0) {
            VSetDprPage(a >> 5);
            VSetAdrInc(gDprWrWin);
        }
        Out(gCurPort, buf[i]);
        sum += buf[i];
    }
    return sum;
}

// ---- Image store -------------------------------------------------------------------

void VTfCtrl(int flags, int len, int offset, uint32_t sum) {
    FillHead(kDprCmdFile, kDprFileTransfer);
    gSndBuf[3] = flags & 0xFF;
    int nSnd = 4;
    if ((flags & 7) == 0) {
        PutLe(4, static_cast<uint32_t>(len), 2);
        PutLe(6, 0, 2);
        PutLe(8, static_cast<uint32_t>(offset), 4);
        PutLe(12, sum, 4);
        nSnd = 16;
    }
    // Begin and end leave packet bytes 4 on alone: the name field written there stands.
    WqExeCmd(nSnd, gSndBuf, 0, 0, gRcvBuf, -1);
}

void VGetCurFpgaName(std::string& name) {
    FillHead(kDprCmdFile, kDprFileCurFpgaName);
    // The name comes back from packet byte 4 on, over where an address would sit.
    WqExeCmd(3, gSndBuf, kFpgaNameMax, 4, gRcvBuf, kGetFpgaNameTimoMs);
    NameReply(name);
}

void VGetSlotName(int slot, std::string& name) {
    FillHead(kDprCmdFile, kDprFileSlotName);
    gSndBuf[3] = slot & 0xFF;
    WqExeCmd(4, gSndBuf, kFpgaNameMax, 4, gRcvBuf, kFileCmdTimoMs);
    NameReply(name);
}

int VChkRbfPresent(const std::string& text) {
    TextCmd(kDprFilePresent, 0, text, 1);
    // Without the ACK there is no reply: the byte in the buffer is an older command's.
    return gDprStatus.Ok() ? gRcvBuf[0] & 0xFF : kPresenceNotRead;
}

void VSelRbfConf(const std::string& text, int value) {
    TextCmd(kDprFileSelect, value & 0xFF, text, 0);
}

void VClearSlots() {
    FillHead(kDprCmdFile, kDprFileClearAll);
    gSndBuf[3] = 0;
    PutLe(4, kClearSlotsGuard[0], 4);
    PutLe(8, kClearSlotsGuard[1], 4);
    WqExeCmd(12, gSndBuf, 0, 0, gRcvBuf, kFileCmdTimoMs);
}

} // namespace k7q
