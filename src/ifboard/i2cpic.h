// I2C through an interface-board PIC: the transactions of the ZQVA boards (the TQVA ones
// live beside the rest of the PIC debug mode), the serial EEPROMs behind both families,
// and the register dump, EEPROM viewer and EEPROM test screens of both.
//
// The PIC must be in debug mode. ZQVA routines take the board-select word and the PIC's bus
// number; TQVA routines use the current module, the UART of gTqvaCh and gPicI2cBus. Data
// arrays hold one byte value (0-255) per element; one array carries the bytes written and
// receives the bytes read.
#pragma once

#include "hwaccess/ifuart.h"

#include <span>
#include <string>

namespace k7q {

// ---- Transactions ------------------------------------------------------------------

void Zqva_I2C_Cmd(int& Sx, int bus, int addr8, int nwr, int wraddr, int b1, int nrd, int rdaddr, int b3,
                  std::span<int> data, int& status);
void Zqva_I2C_Xfer(int& Sx, int bus, int addr8, int nwr, int nrd, std::span<int> data);
void Zqva_I2C_XferNoMsg(int& Sx, int bus, int addr8, int nwr, int nrd, int& status, std::span<int> data);
void Zqva_I2C_Probe(int& Sx, int bus, int addr8, int& present);
void Zqva_I2C_Rd(int& Sx, int bus, int addr8, int reg, int count, std::span<int> data);
void Zqva_I2C_WrMsk(int& Sx, int bus, int addr8, int reg, int mask, int value);

// ---- EEPROMs -----------------------------------------------------------------------

// Page size and address bytes of an EEPROM of that size.
int I2cPicEprPage(int size);
int I2cPicEprAddrBytes(int size);

// Writes data(0 .. count-1) from start, page by page with an acknowledge poll after each;
// no piece crosses a page boundary. A range past the device is refused before anything is
// written. Stops at the first page that fails (shown); false then.
bool Zqva_I2C_WrEepr(int& Sx, int bus, int addr8, int size, int start, int count, std::span<const int> data);
bool Tqva_I2C_WrEepr(int addr8, int size, int start, int count, std::span<const int> data);
// One transaction of count (at most 254) bytes; nothing is shown. False when the EEPROM or
// the link did not answer: data then holds nothing read.
bool Zqva_I2C_RdEepr(int& Sx, int bus, int addr8, int size, int start, int count, std::span<int> data);
bool Tqva_I2C_RdEepr(int addr8, int size, int start, int count, std::span<int> data);
// Random fill, check and clear of the whole device, with no screen of its own.
void Zqva_I2C_ChkEepr(int& Sx, int bus, int addr8, int size, std::string& result, int& ok);
void Tqva_I2C_ChkEepr(int addr8, int size, std::string& result, int& ok);
void Zqva_I2C_LdEeprFile(int& Sx, int bus, int addr8, int size, int start, const std::string& file);
void Tqva_I2C_LdEeprFile(int addr8, int size, int start, const std::string& file);
void Zqva_I2C_VfyEeprFile(int& Sx, int bus, int addr8, int size, int start, const std::string& file);
void Tqva_I2C_VfyEeprFile(int addr8, int size, int start, const std::string& file);

// ---- Screens -----------------------------------------------------------------------

// The live register grid; Z and N change addr8 and count in the caller's variables.
void Zqva_I2CDump(int& Sx, int& bus, int& addr8, int& count);
void Tqva_I2CDump(int& addr8, int& count);
// The EEPROM viewer; Z changes the caller's size.
void Zqva_I2CEprDump(int& Sx, int& bus, int& addr8, int& size);
void Tqva_I2CEprDump(int& addr8, int& size);
// The EEPROM test screen; its size keys change the caller's size.
void Zqva_I2C_TstEepr(int& Sx, int& bus, int& addr8, int& size);
void Tqva_I2C_TstEepr(int& addr8, int& size);

// ---- Shared by both families' screens ------------------------------------------------

// One PIC's I2C bus: the family's link and the bus number.
struct I2cPicBus {
    IfLink link;
    int bus;
    bool Zqva() const { return link.zqva; }
};
I2cPicBus ZqBus(int Sx, int bus);
I2cPicBus TqBus(); // bus gPicI2cBus

void I2cPicXfer(const I2cPicBus& b, int addr8, int nwr, int nrd, std::span<int> data);
void I2cPicProbe(const I2cPicBus& b, int addr8, int& present);
bool I2cPicWrEepr(const I2cPicBus& b, int addr8, int size, int start, int count, std::span<const int> data);
bool I2cPicRdEepr(const I2cPicBus& b, int addr8, int size, int start, int count, std::span<int> data);
// False, with the message, when [start, start + count) does not lie inside the device.
bool I2cPicEprFits(int size, int start, int64_t count);
// Writes the file from start in 32-byte pieces; false when refused or a page failed.
bool I2cPicEprLoad(const I2cPicBus& b, int addr8, int size, int start, const std::string& bytes);

void I2cDumpScreen(const I2cPicBus& b, int& addr8, int& count);
void I2cEprView(const I2cPicBus& b, int& addr8, int& size);
void I2cEprTest(const I2cPicBus& b, int& addr8, int& size);

} // namespace k7q
