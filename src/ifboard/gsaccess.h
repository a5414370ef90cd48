// Register access to the GS equalisers and cable drivers on an interface board's GSPI chain,
// through the PIC's debug-mode SPI commands (the PIC must be in debug mode).
//
// ZQVA routines take the board-select word; TQVA routines act on the current module and
// the UART of gTqvaCh. gGsDbg = 2 traces an access whose echo or receive FIFO looks wrong.
#pragma once

#include "hwaccess/ifdebug.h"
#include "hwaccess/ifuart.h"

#include <array>
#include <span>

namespace k7q {

// The 6 bytes of one GSPI frame: command word (read flag, second flag, unit 0-31, 23-bit
// address) and 16 data bits.
std::array<int, 6> GspiFrame(int read, int flag30, int unit, int address, int data);

// Raw exchanges: ESC 0x00 (SPI port) and ESC 0x0E (GS chain); n bytes out, n bytes back
// (0 where a byte did not arrive), as LinkSpiXfer (hwaccess/ifdebug.h).
void Zqva_SPI_Xfer(int& Sx, int n, std::span<const int> tx, std::span<int> rx);
void Zqva_SPI_XferGs(int& Sx, int n, std::span<const int> tx, std::span<int> rx);

// One register access; result = reply bytes 4-5 (for a write: what the chip clocked out).
// True when the access printed its trace (receive FIFO not empty before or after, or an
// echo that does not match); the trace after the exchange has then taken a key. A board
// traces once per action of the technician: a link that keeps misbehaving would otherwise
// take a key for every access. An exchange whose reply did not come whole leaves result as
// it was and traces nothing (the link has shown its message); GsSpiGotData says so.
bool LinkGsSpi(const IfLink& l, int read, int flag30, int unit, int address, int data, int& result);
// Whether the last register access of either family got its whole reply.
bool GsSpiGotData();
bool Zqva_GS_Spi(int& Sx, int read, int flag30, int unit, int address, int data, int& result);
bool Tqva_GS_Spi(int read, int flag30, int unit, int address, int data, int& result);

// Gives the chips of the chain their unit numbers 1-4 (never traced).
void LinkGsSetUnitAdd(const IfLink& l);
void Zqva_GS_SetUnitAdd(int& Sx);
void Tqva_GS_SetUnitAdd();

} // namespace k7q
