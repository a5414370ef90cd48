// The generic UART of a sister board's FPGA, behind an index/data port pair (the data
// port given, the index at port + 1), its registers at base b .. b + 6.
#pragma once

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
// A text longer than 128 characters is reported and sent anyway.
void UartSendStr(int port, int base, const std::string& text);
// Collects exactly nExp bytes; the time-out counts silence. err 0 on success, 1 on a
// time-out, a framing error or an overflow (the UART is then reset); quiet suppresses the
// messages.
void UartRcvStr(int port, int base, int nExp, int timo_ms, std::string& text, int quiet, int& err);
void UartRcvBuf(int port, int base, int nExp, int timo_ms, int quiet, int& err, std::vector<uint8_t>& buffer);

} // namespace k7q
