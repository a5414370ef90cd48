/*
 * Drives a UART through an index/data port pair: the register number goes to port + 1, then the
 * value moves through port. UartLine supplies the register steps (busy test, write, status, read)
 * to its base PicLine and calls the base's Transmit and Collect for whole transfers. The free
 * functions build a UartLine for each call, so no transfer state is kept here between calls.
 * UartInit sets the bit rate, resets and enables the UART, and belongs before the first transfer.
 */
#include "hwaccess/genuart.h"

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
    // 0x20 gives unit 4 and 0x28 unit 5. A base out of range gives -1, which the failure masks
    // never record.
    return base >= 0 && base < 0x80 ? base >> 3 : -1;
}
} // namespace

void UartInit(int clockHz, int baud, int port, int base) {
    // Clock cycles per bit, rounded to the nearest: 125000000 / 9600 = 13020.83 gives 13021 =
    // 0x32DD, sent as 0xDD and 0x32. Two byte registers take it, so the quotient must not exceed
    // 65535.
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
    UartLine(port, base).Send(text);
}

void UartRcvStr(int port, int base, int nExp, int timo_ms, std::string& text, int quiet, int& err) {
    UartLine(port, base).Rcv(nExp, timo_ms, text, quiet, err);
}

// The buffer is replaced whatever err says, so after a failure its old contents are gone too.
void UartRcvBuf(int port, int base, int nExp, int timo_ms, int quiet, int& err, std::vector<uint8_t>& buffer) {
    std::string bytes;
    UartLine(port, base, "UartRcvBuf", false, true).Rcv(nExp, timo_ms, bytes, quiet, err);
    buffer.assign(bytes.begin(), bytes.end());
}

void UartLinkMsg(int port, int base, const std::string& text) {
    UartLine(port, base).Warn(text);
}

// ---- The PIC's line ----------------------------------------------------------------------

UartLine::UartLine(int port, int base, std::string who, bool countsInTimeout, bool lastStatus)
    : PicLine(FailDev::Uart, UartUnit(base), "Picx"), port_(port), base_(base), who_(std::move(who)),
      counts_(countsInTimeout), lastStatus_(lastStatus) {}

void UartLine::Send(const std::string& text) {
    if (static_cast<int>(text.size()) > kUartMaxSend)
        ErrMsgNoBeep("UartSendStr: string too long " + DecStr(static_cast<int>(text.size())));
    Transmit(text, kUartTxPolls, "Timout on Wait UartTxStatus");
}

void UartLine::Rcv(int nExp, int timo_ms, std::string& text, int quiet, int& err) {
    int status = Collect(nExp, timo_ms, text, quiet, err);
    // A negative status from Collect ends the receive here, with err as Collect left it; the error
    // register is not read.
    if (status < 0) return;
    if (!lastStatus_) status = RdReg(port_, base_ + 5);
    if (status & kUartRxError) {
        // The flags are read before the reset, which writes this same register number. Quiet drops
        // the warnings only: the reset and err = 1 follow either way.
        const int e = RdReg(port_, base_ + 6);
        if (!quiet && (e & kUartErrFraming)) Warn(who_ + " Framing Error");
        if (!quiet && (e & kUartErrOverflow)) Warn(who_ + " Overflow");
        UartReset(port_, base_);
        err = 1;
    }
}

void UartLine::RstRx() {
    UartReset(port_, base_);
}

bool UartLine::TxBusy() {
    return (RdReg(port_, base_ + 2) & kUartTxBusy) != 0;
}

void UartLine::Write(const std::string& text) {
    // The index is set once and every byte then goes to the same register, so no other access to
    // this port pair may come in between. The cast keeps bytes from 0x80 up from turning negative.
    Out(port_ + 1, base_ + 2);
    for (char c : text) Out(port_, static_cast<uint8_t>(c));
}

int UartLine::RxStatus() {
    return RdReg(port_, base_ + 5);
}

void UartLine::Read(int n, std::string& text) {
    // Appends to text, and does not check that n bytes have arrived; that is up to the caller.
    Out(port_ + 1, base_ + 4);
    for (int i = 0; i < n; ++i) text += static_cast<char>(Inp(port_));
}

std::string UartLine::TimeOutText(int got, int nExp) const {
    return counts_ ? who_ + " TimeOut - NRcv/Exp=" + DecStr(got) + "/" + DecStr(nExp) : who_ + " TimeOut";
}

} // namespace k7q
