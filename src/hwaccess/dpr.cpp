#include "hwaccess/dpr.h"

#include "hwaccess/dprdefs.h"
#include "hwaccess/failrule.h"
#include "platform/ports.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace k7q {

namespace {

// Slot tables have eight rows whatever gMaxMod says.
int MaxSlot() {
    return std::clamp(gMaxMod, 0, 7);
}

// Active slots the tables can address; bits above them select nothing.
int ActiveSlots() {
    return gModAct & ((2 << MaxSlot()) - 1);
}

int SlotWindow(int m) {
    return m <= 5 ? kDprWinLo + kMbxPageSize * m : kDprWinHi + kMbxPageSize * m;
}

int IndexPort() {
    return gPortBase + 1;
}
int DataPort() {
    return gPortBase;
}

void SetIndex(int index) {
    Out(IndexPort(), index);
}

void Latch(int a, int dataIndex) {
    SetIndex((a & kDprHiMask) != 0 ? kIdxAdrHi : kIdxAdrLo);
    Out(DataPort(), a & 0xFF);
    SetIndex(dataIndex);
}

// Reads the ACK byte until it is no longer 255 or the shared count reaches the budget;
// a spent budget still gives one read.
void WaitAck(int port, int64_t budget, int64_t& n) {
    n += InpWhile(port, kMbxAckBusy, std::max<int64_t>(1, budget - n));
}

// Whether commands to slot m are to fail at once: it failed within the current action.
bool FailedBefore(int m) {
    return m >= 0 && m <= 7 && FailedInAction(FailDev::Slot, m);
}

// Whether a command on the current selection goes to no slot that can still answer.
bool SelectionFailed() {
    if (gCurMod >= 0) return FailedBefore(gCurMod);
    return SelectedSlots() != 0 && SlotsNotFailed(SelectedSlots()) == 0;
}

// The first failure of a command; the slots that acknowledged it before stay recorded.
void RecordFirst(DprResult result, int m, int cmd, int ack) {
    if (gDprStatus.result == DprResult::Ok || gDprStatus.result == DprResult::NotAwaited)
        gDprStatus = {result, m, cmd & 0xFF, ack, gDprStatus.reached};
}

void RecordSkipped(int m, int cmd) {
    RecordFirst(DprResult::Skipped, m, cmd, 0);
}

// Reads slot m's ACK byte and records the outcome; true, with the end of the message
// (": ACK time out!" or " Bad ACK: 0x.."), when the module failed the command.
bool AckFailed(int port, int m, int cmd, std::string& what) {
    const int ack = Inp(port);
    if (ack == kMbxAckDone) {
        if (gDprStatus.result == DprResult::NotAwaited)
            gDprStatus = {DprResult::Ok, m, cmd & 0xFF, ack, gDprStatus.reached};
        gDprStatus.reached |= 1 << m;
        return false;
    }
    const bool timeOut = ack == kMbxAckBusy;
    RecordFirst(timeOut ? DprResult::AckTimeOut : DprResult::BadAck, m, cmd, ack);
    what = timeOut ? ": ACK time out!" : " Bad ACK: 0x" + HexZ(static_cast<uint32_t>(ack), 2);
    return true;
}

// One message for the slots that failed one command: "nMod=2 Cmd 0x22: ACK time out!", or
// with several slots of one outcome "nMod=1,3 Cmd ...". Every slot is failed for the action.
void ShowFailures(const std::vector<std::pair<int, std::string>>& failures, int cmd) {
    if (failures.empty()) return;
    const std::string code = " Cmd 0x" + HexZ(static_cast<uint32_t>(cmd), 2);
    std::string text;
    std::vector<bool> done(failures.size());
    for (size_t i = 0; i < failures.size(); ++i) {
        if (done[i]) continue;
        std::string slots;
        for (size_t k = i; k < failures.size(); ++k) {
            if (done[k] || failures[k].second != failures[i].second) continue;
            done[k] = true;
            slots += (slots.empty() ? "" : ",") + Hex(static_cast<uint32_t>(failures[k].first));
        }
        text += (text.empty() ? "" : "  ") + ("nMod=" + slots + code + failures[i].second);
    }
    for (size_t i = 1; i < failures.size(); ++i) NoteFailed(FailDev::Slot, failures[i].first);
    FailMsg(FailDev::Slot, failures[0].first, text);
}

void NoSlotPort() {
    gCurPort = gPortBase;
    gCurSubIdx = gModOfs[0];
    gCurOsdPort = kOsdPortNone;
}

} // namespace

int SelectedSlots() {
    return gModEnbl & ((2 << MaxSlot()) - 1);
}

int VSelMod(int& m) {
    const int active = ActiveSlots();
    int result = 0;
    if (active == 0) {
        result = -1;
        NoSlotPort();
    } else if (m < 0) {
        NoSlotPort();
    } else {
        if (m > MaxSlot() || !(active >> m & 1)) {
            result = -1;
            // Ends: at least one slot 0..MaxSlot is active.
            do {
                m = m + 1 > MaxSlot() ? 0 : m + 1;
            } while (!(active >> m & 1));
        }
        gCurPort = gModIob[m];
        gCurSubIdx = gModOfs[m];
        gCurOsdPort = gModOsd[m];
    }
    gCurMod = m;
    if (m == -1) {
        gDprWrWin = kDprBcastWin;
        gDprRdWin = kDprWinLo;
        gModEnbl = gModAct;
    } else if (m < -2) {
        gDprWrWin = kDprBcastWin;
        gDprRdWin = kDprWinLo;
        gModEnbl = (m & 0xFF) & gModAct;
    } else if (m >= 0 && m <= 7) {
        gDprWrWin = gDprRdWin = SlotWindow(m);
        gModEnbl = 1 << m;
    } else {
        // -2, or a slot number beyond the table with nothing active: address no module.
        gDprWrWin = gDprRdWin = kDprBcastWin;
        gModEnbl = 0;
    }
    return result;
}

void VSetDprAccType(int t) {
    if (t == gDprAccType) return;
    gDprAccType = t;
    if (t == 0) VSetDprPage(kDprPageNone);
    SetIndex(kIdxAccType);
    Out(DataPort(), t);
    gDprPage = -1;
}

void VSetDprPage(int p) {
    if (p == gDprPage) return;
    SetIndex(kIdxAdrLo);
    Out(DataPort(), kDprPageReg);
    SetIndex(kIdxDataFix);
    Out(DataPort(), p);
    gDprPage = p;
}

void VSetAdrFix(int a) {
    Latch(a, kIdxDataFix);
}

void VSetAdrInc(int a) {
    Latch(a, kIdxDataInc);
}

void WqExeCmd(int nSnd, std::span<const int> SndBuf, int nRcv, int RcvOfs, std::span<int> RcvBuf,
              int timo_ms) {
    // The last mailbox index must fit the page register.
    const int mbxSize = kMbxPages * kMbxPageSize;
    const bool fits = nSnd >= 1 && nSnd <= static_cast<int>(SndBuf.size()) && kMbxCmd + nSnd <= mbxSize &&
                      nRcv >= 0 && nRcv <= static_cast<int>(RcvBuf.size()) && RcvOfs >= 0 &&
                      int64_t{kMbxCmd} + RcvOfs + nRcv <= mbxSize;
    if (!fits) {
        gDprStatus = {DprResult::Refused, gCurMod, SndBuf.empty() ? 0 : SndBuf[0] & 0xFF, 0};
        ErrMsg("WqExeCmd - Invalid count nSnd/nRcv/RcvOfs: " + DecStr(nSnd) + "/" + DecStr(nRcv) + "/" +
               DecStr(RcvOfs));
        return;
    }
    // A command to a slot that failed within this action costs no bus access at all; the
    // caller's reply buffer keeps what it held.
    if (SelectionFailed()) {
        gDprStatus = {DprResult::Skipped, gCurMod, SndBuf[0] & 0xFF, 0};
        return;
    }
    for (int k = 1; k < nSnd; ++k) {
        const int i = kMbxCmd + k;
        if (k == 1 || i % kMbxPageSize == 0) {
            VSetDprPage(i / kMbxPageSize);
            VSetAdrInc(i % kMbxPageSize | gDprWrWin);
        }
        Out(gCurPort, SndBuf[k] & 0xFF);
    }
    VSndCmdByte(SndBuf[0], timo_ms);
    // A module that did not acknowledge left no reply: what stands in its window is an
    // older command's.
    if (gCurMod >= 0 && !gDprStatus.Ok() && gDprStatus.result != DprResult::NotAwaited) return;
    for (int j = 0; j < nRcv; ++j) {
        const int i = kMbxCmd + RcvOfs + j;
        if (j == 0 || i % kMbxPageSize == 0) {
            VSetDprPage(i / kMbxPageSize);
            VSetAdrInc(i % kMbxPageSize | gDprRdWin);
        }
        RcvBuf[j] = Inp(gCurPort);
    }
}

void VSndCmdByte(int cmd, int timo_ms) {
    if (SelectionFailed()) {
        gDprStatus = {DprResult::Skipped, gCurMod, cmd & 0xFF, 0};
        return;
    }
    VSetDprPage(kMbxCmd / kMbxPageSize);
    // The broadcast window would start a module that failed earlier in the action too: with
    // one of them selected, the command byte goes to each of the others.
    const int answering = SlotsNotFailed(SelectedSlots());
    if (gCurMod < -2 || (gCurMod == -1 && answering != SelectedSlots())) {
        for (int j = 0; j <= MaxSlot(); ++j) {
            if (!(answering >> j & 1)) continue;
            VSetAdrFix(SlotWindow(j));
            Out(DataPort(), cmd);
        }
    } else {
        VSetAdrFix(gDprWrWin);
        Out(DataPort(), cmd);
    }
    VSetAdrFix(kDprDoorbell);
    Out(DataPort(), 0);
    Out(DataPort(), 1);
    ++gDprCmdSent;
    if (timo_ms >= 0)
        VSndCmd(cmd, timo_ms);
    else
        gDprStatus = {DprResult::NotAwaited, gCurMod, cmd & 0xFF, 0};
}

void VSndCmd(int cmd, int timo_ms) {
    if (timo_ms > kTimoMsMax) ErrMsg("VSndCmd: Too big timo_ms " + DecStrSp(timo_ms));
    const int64_t budget = timo_ms == 0 ? kAckReadsDefault : static_cast<int64_t>(timo_ms) * kAckReadsPerMs;
    int64_t n = 0;
    gDprStatus = {DprResult::NotAwaited, gCurMod, cmd & 0xFF, 0};
    VSetDprPage(kMbxAck / kMbxPageSize);
    if (gCurMod < 0) {
        // One budget for all: once a slot has spent it, every later slot gets one read.
        // The modules that fail one command sent to several are named in one message.
        std::vector<std::pair<int, std::string>> failures;
        for (int j = 0; j <= MaxSlot(); ++j) {
            if (!(gModEnbl >> j & 1)) continue;
            if (FailedBefore(j)) {
                RecordSkipped(j, cmd);
                continue;
            }
            VSetAdrFix(SlotWindow(j) + 1);
            WaitAck(gModIob[j], budget, n);
            if (std::string what; AckFailed(gModIob[j], j, cmd, what)) failures.emplace_back(j, what);
        }
        ShowFailures(failures, cmd);
    } else if (FailedBefore(gCurMod)) {
        RecordSkipped(gCurMod, cmd);
    } else {
        VSetAdrFix(gDprRdWin + 1);
        WaitAck(gCurPort, budget, n);
        VChkAck(gCurPort, gCurMod, cmd);
    }
}

void VChkAck(int port, int m, int cmd) {
    if (std::string what; AckFailed(port, m, cmd, what)) ShowFailures({{m, what}}, cmd);
}

} // namespace k7q
