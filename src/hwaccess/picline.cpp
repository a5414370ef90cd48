#include "hwaccess/picline.h"

#include "platform/time.h"
#include "ui/msgline.h"

#include <algorithm>

namespace k7q {

namespace {
constexpr int kRxCount = 0x7F;
constexpr int kPollMs = 10;
} // namespace

void PicLine::Transmit(const std::string& text, int polls, const std::string& stuck) {
    // A transmitter that stayed busy once in this action stays so, and a PIC that stopped
    // answering hears nothing: a second wait would cost its time and its message again.
    if (Failed()) return;
    bool ready = false;
    for (int n = 0; n < polls && !ready; ++n) ready = !TxBusy();
    if (!ready) {
        const bool first = TakeWarning(dev_, unit_);
        NoteFailed(dev_, unit_);
        if (first) ErrMsgNoBeep(stuck + suffix_);
    }
    Write(text);
}

int PicLine::Collect(int nExp, int timo_ms, std::string& text, int quiet, int& err) {
    text.clear();
    err = 0;
    if (Failed()) {
        err = 1;
        return -1;
    }
    int silentMs = 0;
    int got = 0;
    int status = 0;
    for (;;) {
        status = RxStatus();
        if (got >= nExp) break;
        const int waiting = status & kRxCount;
        if (waiting > 0) {
            const int take = std::min(waiting, nExp - got);
            Read(take, text);
            got += take;
            silentMs = 0;
            if (got >= nExp) break;
        }
        if (silentMs >= timo_ms) {
            err = 1;
            if (quiet) break;
            // A PIC waited for that sent nothing at all has stopped answering: it fails for
            // the action, and its later transfers end at once instead of waiting again. One
            // that sent part of its reply still answers and is only warned; a single look
            // (no time-out) proves nothing.
            if (got == 0 && timo_ms > 0)
                FailMsg(dev_, unit_, TimeOutText(got, nExp) + suffix_);
            else
                Warn(TimeOutText(got, nExp));
            break;
        }
        SleepMsFixed(kPollMs);
        silentMs += kPollMs;
    }
    return status;
}

} // namespace k7q
