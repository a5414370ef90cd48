#include "hwaccess/genuart.h"

#include "platform/ports.h"
#include "platform/time.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

#include <algorithm>
#include <cmath>

namespace k7q {

namespace {
void WrReg(int port, int reg, int value) {
    Out(port + 1, reg);
    Out(port, value);
}
int RdReg(int port, int reg) {
    Out(port + 1, reg);
    return Inp(port);
}

// The receive loop both receivers share. lastStatus: the error bit comes from the last
// status read of the loop instead of a fresh one.
void Receive(const std::string& who, bool countsInTimeout, bool lastStatus, int port, int base, int nExp,
             int timo_ms, std::vector<uint8_t>& out, int quiet, int& err) {
    out.clear();
    err = 0;
    int silentMs = 0;
    int got = 0;
    int status = 0;
    for (;;) {
        status = RdReg(port, base + 5);
        if (got >= nExp) break;
        const int waiting = status & kUartRxCount;
        if (waiting > 0) {
            const int take = std::min(waiting, nExp - got);
            Out(port + 1, base + 4);
            for (int i = 0; i < take; ++i) out.push_back(static_cast<uint8_t>(Inp(port)));
            got += take;
            silentMs = 0;
            if (got >= nExp) break;
        }
        if (silentMs >= timo_ms) {
            if (!quiet)
                ErrMsg(countsInTimeout ? who + " TimeOut - NRcv/Exp=" + DecStr(got) + "/" + DecStr(nExp)
                                       : who + " TimeOut");
            err = 1;
            break;
        }
        SleepMsFixed(10);
        silentMs += 10;
    }
    if (!lastStatus) status = RdReg(port, base + 5);
    if (status & kUartRxError) {
        const int e = RdReg(port, base + 6);
        if (!quiet && (e & kUartErrFraming)) ErrMsg(who + " Framing Error");
        if (!quiet && (e & kUartErrOverflow)) ErrMsg(who + " Overflow");
        UartReset(port, base);
        err = 1;
    }
}
} // namespace

void UartInit(int clockHz, int baud, int port, int base) {
    const int div = static_cast<int>(std::floor(static_cast<double>(clockHz) / baud + 0.5));
    WrReg(port, base + 0, div & 0xFF);
    WrReg(port, base + 1, (div >> 8) & 0xFF);
    UartReset(port, base);
    UartEnable(port, base);
}

void UartReset(int port, int base) {
    WrReg(port, base + 6, kUartResetCode);
}

void UartEnable(int port, int base) {
    WrReg(port, base + 3, 1);
}

void UartSendStr(int port, int base, const std::string& text) {
    if (static_cast<int>(text.size()) > kUartMaxSend)
        ErrMsgNoBeep("UartSendStr: string too long " + DecStr(static_cast<int>(text.size())));
    bool ready = false;
    for (int n = 0; n < kUartTxPolls && !ready; ++n) ready = (RdReg(port, base + 2) & kUartTxBusy) == 0;
    if (!ready) ErrMsgNoBeep("Timout on Wait UartTxStatus");
    Out(port + 1, base + 2);
    for (char c : text) Out(port, static_cast<uint8_t>(c));
}

void UartRcvStr(int port, int base, int nExp, int timo_ms, std::string& text, int quiet, int& err) {
    std::vector<uint8_t> bytes;
    Receive("UartRcvStr", true, false, port, base, nExp, timo_ms, bytes, quiet, err);
    text.assign(bytes.begin(), bytes.end());
}

void UartRcvBuf(int port, int base, int nExp, int timo_ms, int quiet, int& err, std::vector<uint8_t>& buffer) {
    Receive("UartRcvBuf", false, true, port, base, nExp, timo_ms, buffer, quiet, err);
}

} // namespace k7q
