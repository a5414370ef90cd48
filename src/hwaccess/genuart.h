// The generic UART of a sister board's FPGA, behind an index/data port pair (the data
// port given, the index at port + 1), its registers at base b .. b + 6.
#pragma once

#include "hwaccess/picline.h"

#include <cstdint>
#include <string>
#include <vector>

namespace k7q {

constexpr int kUartClockHz = 125000000;
constexpr int kUartPicBaud = 9600;
constexpr int kUartJ2fBase = 0x20;
constexpr int kUartN8lBase = 0x28;
constexpr int kUartTxBusy = 0x02;
constexpr int kUartRxCount = 0x7F;
constexpr int kUartRxError = 0x80;
constexpr int kUartErrFraming = 0x01;
constexpr int kUartErrOverflow = 0x02;
constexpr int kUartResetCode = 0xC1;
constexpr int kUartMaxSend = 128;
constexpr int kUartTxPolls = 100001;

void UartInit(int clockHz, int baud, int port, int base);
void UartReset(int port, int base);
void UartEnable(int port, int base);
// The PIC on a UART follows the rule of every device (hwaccess/failrule.h), per UART: its
// first failure within the technician's action shows its message; a PIC that answered
// nothing, or whose transmitter never freed, then gets nothing more sent or waited for
// until the action ends, and its later transfers fail at once without a message. One that
// still answers (part of a reply, a framing error) is only warned, once per action.

// A text longer than 128 characters is reported and sent anyway.
void UartSendStr(int port, int base, const std::string& text);
// Collects exactly nExp bytes; the time-out counts silence. err 0 on success, 1 on a
// time-out, a framing error or an overflow (the UART is then reset), or when the PIC failed
// within the action; quiet suppresses the messages.
void UartRcvStr(int port, int base, int nExp, int timo_ms, std::string& text, int quiet, int& err);
void UartRcvBuf(int port, int base, int nExp, int timo_ms, int quiet, int& err, std::vector<uint8_t>& buffer);
// A message about the PIC on the UART that still answers (a refused command): the UART's
// one message of the action, and none once its PIC failed within it.
void UartLinkMsg(int port, int base, const std::string& text);

// The PIC on a generic UART, as the routines above and the PIC's command set reach it. Its
// receive is UartRcvStr's unless a receiver of its own is named: who, the name its messages
// give; countsInTimeout, its time-out tells what came; lastStatus, the error bit comes from
// the last status read of the wait instead of a fresh one.
class UartLine : public PicLine {
public:
    UartLine(int port, int base, std::string who = "UartRcvStr", bool countsInTimeout = true,
             bool lastStatus = false);

    // A text longer than 128 characters is reported and sent anyway.
    void Send(const std::string& text) override;
    void Rcv(int nExp, int timo_ms, std::string& text, int quiet, int& err) override;
    void RstRx() override;

private:
    bool TxBusy() override;
    void Write(const std::string& text) override;
    int RxStatus() override;
    void Read(int n, std::string& text) override;
    std::string TimeOutText(int got, int nExp) const override;

    int port_;
    int base_;
    std::string who_;
    bool counts_;
    bool lastStatus_;
};

} // namespace k7q
