// The serial line to a power PIC, whichever UART carries it: a module's UART quad on its
// base board (hwaccess/modpic.h) or a sister board's generic UART (hwaccess/genuart.h).
//
// The two UARTs differ in their registers, their error bits and their texts. The wait for
// the transmitter, the silence time-out and what a failure means for the rest of the
// technician's action (hwaccess/failrule.h) are the same, and live here once: a PIC that
// answers nothing, or whose transmitter never frees, fails for the action; one that still
// answers (part of a reply, stray bytes, a refused command) is only warned.
#pragma once

#include "hwaccess/failrule.h"

#include <string>

namespace k7q {

class PicLine {
public:
    // dev/unit: the PIC in the failure ledger (unit -1: a line the ledger does not know,
    // whose every failure shows its message).
    PicLine(FailDev dev, int unit) : dev_(dev), unit_(unit) {}
    virtual ~PicLine() = default;

    int Unit() const { return unit_; }
    // True when the PIC failed within the action: its transfers end at once.
    bool Failed() const { return FailedInAction(dev_, unit_); }
    // A warning about a PIC that still answers: one message per PIC within the action, and
    // none once it failed; its transfers go on.
    void Warn(const std::string& text) const { WarnMsg(dev_, unit_, text); }

    // Waits for the transmitter within `polls` status reads, then writes every byte of the
    // text. A transmitter still busy then fails the PIC for the action, `stuck` being its
    // one message (no beep); the text is written all the same. A PIC that failed within the
    // action is sent nothing.
    void Send(const std::string& text, int polls, const std::string& stuck);

    // Collects exactly nExp bytes into text; the time-out counts silence, so each arrival
    // restarts it. err 1 on a time-out, whose message (TimeOutText) is shown unless quiet.
    // Returns the last receive status read, for the UART's own error checks; -1, with err 1,
    // when the PIC failed within the action and nothing was asked of it.
    int Collect(int nExp, int timo_ms, std::string& text, int quiet, int& err);

protected:
    virtual bool TxBusy() = 0;
    // Writes the index once, then every byte.
    virtual void Write(const std::string& text) = 0;
    // One read of the receive status: the bytes waiting in bits 0-6.
    virtual int RxStatus() = 0;
    // Writes the index once, then reads n bytes onto the end of text.
    virtual void Read(int n, std::string& text) = 0;
    virtual std::string TimeOutText(int got, int nExp) const = 0;

private:
    FailDev dev_;
    int unit_;
};

} // namespace k7q
