// The serial line to a power PIC, whichever UART carries it: a module's UART quad on its
// base board (hwaccess/modpic.cpp) or a sister board's generic UART (UartLine in
// hwaccess/genuart.h). The PIC's command set and boot loader (hwaccess/modpic.h) speak
// through a PicLine and never ask which.
//
// The two UARTs differ in their registers, their error bits and their texts. The wait for
// the transmitter, the silence time-out and what a failure means for the rest of the
// technician's action (hwaccess/failrule.h) are the same, and live here once: a PIC that
// answers nothing, or whose transmitter never frees, fails for the action; one that still
// answers (part of a reply, stray bytes, a refused command) is only warned.
#pragma once

#include "hwaccess/failrule.h"

#include <string>
#include <utility>

namespace k7q {

class PicLine {
public:
    virtual ~PicLine() = default;

    int Unit() const { return unit_; }
    // "PIC" or "Picx": how the boot loader's messages name the routines of this line.
    const std::string& Name() const { return name_; }
    // True when the PIC failed within the action: its transfers end at once.
    bool Failed() const { return FailedInAction(dev_, unit_); }
    // A warning about a PIC that still answers (a refused command, a reply with errors): one
    // message per PIC within the action, and none once it failed; its transfers go on. A PIC
    // that answers wrongly would otherwise cost one per transfer, and a screen that polls it
    // would never let the technician's key through.
    void Warn(const std::string& text) const { WarnMsg(dev_, unit_, text + suffix_); }

    // Waits for the transmitter, then writes every byte of the text. A transmitter still busy
    // after the UART's poll budget fails the PIC for the action, with one message (no beep);
    // the text is written all the same. A PIC that failed within the action is sent nothing.
    virtual void Send(const std::string& text) = 0;
    // Collects exactly nExp bytes; the time-out counts silence, so each arrival restarts it.
    // err 0 on success, 1 on a time-out, a receive error of the UART (which is then cleared)
    // or a PIC that failed within the action; quiet suppresses the messages.
    virtual void Rcv(int nExp, int timo_ms, std::string& text, int quiet, int& err) = 0;
    // Empties the receiver and clears its errors.
    virtual void RstRx() = 0;

protected:
    // dev/unit: the PIC in the failure ledger (unit -1: a line the ledger does not know,
    // whose every failure shows its message). suffix ends every message of the line.
    PicLine(FailDev dev, int unit, std::string name, std::string suffix = "")
        : dev_(dev), unit_(unit), name_(std::move(name)), suffix_(std::move(suffix)) {}

    // Send's wait and write: `polls` status reads at most, `stuck` the message of a
    // transmitter that stays busy.
    void Transmit(const std::string& text, int polls, const std::string& stuck);
    // Rcv's wait for the bytes. err 1 on a time-out, whose message (TimeOutText) is shown
    // unless quiet. Returns the last receive status read, for the UART's own error checks;
    // -1, with err 1, when the PIC failed within the action and nothing was asked of it.
    int Collect(int nExp, int timo_ms, std::string& text, int quiet, int& err);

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
    std::string name_;
    std::string suffix_;
};

} // namespace k7q
