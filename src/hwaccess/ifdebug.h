// The PIC debug mode: entering and leaving it, port, SPI and I2C commands, link check.
//
// A missing reply byte is shown by the wait's time-out message and reads as 0, except in
// the I2C commands, where a missing reply counts as a failed transaction (status 1).
#pragma once

#include "hwaccess/ifuart.h"

#include <initializer_list>
#include <span>
#include <string>

namespace k7q {

// ESC and the given bytes: one debug-mode command as the PIC takes it.
std::string DbgEscape(std::initializer_list<int> bytes);

void Zqva_EnterDebug(int& Sx);
void Zqva_ExitDebug(int& Sx);
// The current module's PIC into debug mode at the debug baud rate: the board command,
// the fast-rate escape, 50 ms for the PIC to switch, then the UART at 320000.
void Tqva_EnterDebugFast();

// Shared port commands: op is the opcode (write direction, write output, read).
void LinkDbgWr(const IfLink& l, int op, int value);
// True when the PIC answered (value 0 and the time-out shown otherwise).
bool LinkDbgRd(const IfLink& l, int op, int& value);

void Zqva_DbgWrDirPA(int& Sx, int value);
void Zqva_DbgWrPA(int& Sx, int value);
void Zqva_DbgRdPA(int& Sx, int& value);
void Zqva_DbgWrDirPB(int& Sx, int value);
void Zqva_DbgWrPB(int& Sx, int value);
void Zqva_DbgRdPB(int& Sx, int& value);
void Zqva_DbgWrDirPC(int& Sx, int value);
void Zqva_DbgWrPC(int& Sx, int value);
void Zqva_DbgRdPC(int& Sx, int& value);
void Tqva_DbgWrDirPA(int value);
void Tqva_DbgWrPA(int value);
void Tqva_DbgRdPA(int& value);
void Tqva_DbgWrDirPB(int value);
void Tqva_DbgWrPB(int value);
void Tqva_DbgRdPB(int& value);
void Tqva_DbgWrDirPC(int value);
void Tqva_DbgWrPC(int value);
void Tqva_DbgRdPC(int& value);

// One SPI exchange through the PIC's debug mode (op: plain or GS chain), either family.
// Returns whether all n bytes came back; the missing ones are zeros in rx, not data.
bool LinkSpiXfer(const IfLink& l, int op, int n, std::span<const int> tx, std::span<int> rx);
bool Tqva_SPI_Xfer(int n, std::span<const int> tx, std::span<int> rx);
bool Tqva_SPI_XferGs(int n, std::span<const int> tx, std::span<int> rx);

// One I2C transaction through the PIC at the end of link l, on the PIC's bus `bus`. Both
// families' I2C routines run on these. status: the PIC's status byte (1 = failed); 1 also
// when the reply did not come whole (the data array is then left alone) or the counts do
// not fit one byte or the data array (nothing is then sent).
void LinkI2cCmd(const IfLink& l, int bus, int address, int nwr, int WrAddr, int WrFlag, int nrd, int RdAddr,
                int RdFlag, std::span<int> data, int& status);
// Flags 0x0F, status returned, nothing shown.
void LinkI2cXferNoMsg(const IfLink& l, int bus, int address, int nwr, int nrd, int& status, std::span<int> data);
// Flags 0x0F; status 1 is shown in the family's words, other failures are not.
bool LinkI2cXfer(const IfLink& l, int bus, int address, int nwr, int nrd, std::span<int> data);
void LinkI2cErrMsg(const IfLink& l, int bus, int address);
void LinkI2cProbe(const IfLink& l, int bus, int address, int& present);
// Both return false when the transaction failed (its message already shown).
bool LinkI2cRd(const IfLink& l, int bus, int address, int reg, int count, std::span<int> data);
// Reads the register first unless the mask is 0xFF; when that read fails nothing is written.
bool LinkI2cWrMsk(const IfLink& l, int bus, int address, int reg, int mask, int value);

// The TQVA members: the current module's PIC, bus gPicI2cBus.
void Tqva_I2C_Cmd(int address, int nwr, int WrAddr, int WrFlag, int nrd, int RdAddr, int RdFlag, std::span<int> data,
                  int& status);
void Tqva_I2C_Xfer(int address, int nwr, int nrd, int ignored, std::span<int> data);
void Tqva_I2C_XferNoMsg(int address, int nwr, int nrd, int& status, std::span<int> data);
void Tqva_I2C_Probe(int address, int& present);
void Tqva_I2C_Rd(int address, int reg, int count, std::span<int> data);
// A masked write reads the register first; when that read fails nothing is written.
void Tqva_I2C_WrMsk(int address, int reg, int mask, int value);

void Tqva_Chk_Com(int& type, int& ok);
void Zqva_Chk_Com(int& Sx, int& type, int& ok);

} // namespace k7q
