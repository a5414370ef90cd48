#include "hwaccess/genuart.h"

#include "hwaccess/picline.h"
#include "platform/ports.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

#include <cmath>
#include <utility>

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

// The ledger unit of the UART at base: each UART's registers lie within eight of its base,
// and the UARTs of one port pair are told apart by it.
int UartUnit(int base) {
    return base >= 0 && base < 0x80 ? base >> 3 : -1;
}

// The PIC on a generic UART. countsInTimeout: the time-out's text tells what came.
class UartLine : public PicLine {
public:
    UartLine(int port, int base, std::string who = "", bool countsInTimeout = false)
        : PicLine(FailDev::Uart, UartUnit(base)), port_(port), base_(base), who_(std::move(who)),
          counts_(countsInTimeout) {}

private:
    bool TxBusy() override { return (RdReg(port_, base_ + 2) & kUartTxBusy) != 0; }
    void Write(const std::string& text) override {
        Out(port_ + 1, base_ + 2);
        for (char c : text) Out(port_, static_cast<uint8_t>(c));
    }
    int RxStatus() override { return RdReg(port_, base_ + 5); }
    void Read(int n, std::string& text) override {
        Out(port_ + 1, base_ + 4);
        for (int i = 0; i < n; ++i) text += static_cast<char>(Inp(port_));
    }
    std::string TimeOutText(int got, int nExp) const override {
        return counts_ ? who_ + " TimeOut - NRcv/Exp=" + DecStr(got) + "/" + DecStr(nExp) : who_ + " TimeOut";
    }

    int port_;
    int base_;
    std::string who_;
    bool counts_;
};

// The receive both receivers share. lastStatus: the error bit comes from the last status
// read of the loop instead of a fresh one.
void Receive(const std::string& who, bool countsInTimeout, bool lastStatus, int port, int base, int nExp,
             int timo_ms, std::string& out, int quiet, int& err) {
    UartLine l(port, base, who, countsInTimeout);
    int status = l.Collect(nExp, timo_ms, out, quiet, err);
    if (status < 0) return;
    if (!lastStatus) status = RdReg(port, base + 5);
    if (status & kUartRxError) {
        const int e = RdReg(port, base + 6);
        if (!quiet && (e & kUartErrFraming)) l.Warn(who + " Framing Error");
        if (!quiet && (e & kUartErrOverflow)) l.Warn(who + " Overflow");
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
    UartLine(port, base).Send(text, kUartTxPolls, "Timout on Wait UartTxStatus");
}

void UartRcvStr(int port, int base, int nExp, int timo_ms, std::string& text, int quiet, int& err) {
    Receive("UartRcvStr", true, false, port, base, nExp, timo_ms, text, quiet, err);
}

void UartRcvBuf(int port, int base, int nExp, int timo_ms, int quiet, int& err, std::vector<uint8_t>& buffer) {
    std::string bytes;
    Receive("UartRcvBuf", false, true, port, base, nExp, timo_ms, bytes, quiet, err);
    buffer.assign(bytes.begin(), bytes.end());
}

void UartLinkMsg(int port, int base, const std::string& text) {
    UartLine(port, base).Warn(text);
}

} // namespace k7q
