// Port interface to the base boards and the dual-port-RAM mailbox.
//
// One command at a time: the selection, the page and access-type caches and the packet
// buffers are program-wide. Failures are shown with ErrMsg as they happen; the outcome of
// the last command is also kept in gDprStatus so that no caller reports a failed command
// as a success.
//
// A module that stops answering would cost one message per command, and screens send
// thousands. So once a command to a slot has failed, further commands to that slot fail
// at once, without a message and without a bus access (outcome Skipped), until the
// technician's next action or a re-detection (hwaccess/failrule.h); the first failure is
// still shown. A command sent to several modules goes on to those that answer and leaves
// out the ones that failed. A command that failed or was skipped leaves its reply buffer as it was:
// callers take a value only when gDprStatus says it came from the module.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace k7q {

enum class DprResult {
    Ok,         // every addressed module acknowledged with 0
    NotAwaited, // sent without an ACK wait, or no module was addressed
    AckTimeOut, // a module's ACK stayed 255 for the whole budget
    BadAck,     // a module answered with an error code
    Refused,    // counts did not fit the buffers: nothing was sent
    Skipped,    // not sent: the slot failed earlier within the same action of the technician
    NotReady,   // a module's busy flag stayed set for the whole wait
};

struct DprStatus {
    DprResult result = DprResult::NotAwaited;
    int nMod = -2; // slot of the first failure
    int cmd = 0;
    int ack = 0;     // the value read at the first failure
    int reached = 0; // the slots that acknowledged with 0
    bool Ok() const { return result == DprResult::Ok; }
    // At least one module acknowledged the command. One sent to several modules then
    // reached every module of the selection that still answers: each other one failed it,
    // or was left out as failed earlier in the action, and has had its one message.
    bool Reached() const { return reached != 0; }
    // The reply holds what the module wrote: it acknowledged, or was not asked to.
    bool GotData() const { return result == DprResult::Ok || result == DprResult::NotAwaited; }
};

inline DprStatus gDprStatus;

// Selects module slot m (0-7), all active slots (-1), none (-2) or a mask (pattern - 512).
// Returns -1 and moves m to the next active slot when m was not active, or when no slot
// is active.
int VSelMod(int& m);
// The slots the current selection addresses (bit n: slot n). Those of them that failed within
// the technician's action (SlotsNotFailed leaves them out) get no command, and a transfer to
// several modules ends failed for them.
int SelectedSlots();
void VSetDprAccType(int t);
void VSetDprPage(int p);
void VSetAdrFix(int a);
void VSetAdrInc(int a);

// One mailbox command: bytes 1..nSnd-1 of SndBuf, then the command byte SndBuf[0], the
// doorbell, the ACK wait (none when timo_ms < 0), then nRcv reply bytes from index
// 32 + RcvOfs into RcvBuf. The reply is read only when the module answered (or no answer
// was awaited); otherwise RcvBuf is left as it was.
void WqExeCmd(int nSnd, std::span<const int> SndBuf, int nRcv, int RcvOfs, std::span<int> RcvBuf,
              int timo_ms);
void VSndCmdByte(int cmd, int timo_ms);
void VSndCmd(int cmd, int timo_ms);
void VChkAck(int port, int m, int cmd);

} // namespace k7q
