/*
 * Carries register accesses to four chained devices as eight-byte exchanges through the PIC. Reads
 * and writes check the device number, fill that device's slot, leave the others idle and hand the
 * frame to Tqva_MAC_SPI_Xfer. A read needs a second, idle exchange to fetch its answer; a write
 * ends after one and reports no result.
 */
#include "ifboard/macom.h"

#include "hwaccess/ifdebug.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

#include <array>
#include <string>

namespace k7q {

namespace {

// Chip select: every port A output low selects the chain, bit 5 high releases it.
constexpr int kSelect = 0x00, kRelease = 0x20;
constexpr int kIdle = 0xFF;

bool BadDevice(const char* routine, int device) {
    if (device >= 1 && device <= 4) return false;
    ErrBeep();
    ErrMsg(std::string(routine) + " - Bad device number:" + DecStrSp(device));
    return true;
}

// The slot bytes of one addressed device, every other slot idle.
void OneSlot(int device, int addr, int data, std::array<int, 4>& a, std::array<int, 4>& d) {
    a.fill(kIdle);
    d.fill(kIdle);
    a[device - 1] = addr;
    d[device - 1] = data;
}

} // namespace

bool Tqva_MAC_SPI_Xfer(int a1, int a2, int a3, int a4, int d1, int d2, int d3, int d4, int& r1, int& r2, int& r3,
                       int& r4) {
    // Device 4's pair goes out first, so device n has its address at 8 - 2n and its data at 9 -
    // 2n: device 3 uses bytes 2 and 3, and its reply is rx[3].
    const std::array<int, 8> tx{a4, d4, a3, d3, a2, d2, a1, d1};
    std::array<int, 8> rx{};
    Tqva_DbgWrPA(kSelect);
    const bool whole = Tqva_SPI_Xfer(8, tx, rx);
    // Done before the outcome is returned, so a short reply does not skip the release.
    Tqva_DbgWrPA(kRelease);
    r1 = rx[7];
    r2 = rx[5];
    r3 = rx[3];
    r4 = rx[1];
    return whole;
}

bool Tqva_MAC_SPI_Rd(int device, int reg, int& value) {
    if (BadDevice("Tqva_MAC_SPI_Rd", device)) return false;
    std::array<int, 4> a{}, d{}, r{};
    // Bit 7 marks a read: register 0x12 goes out as 0x92.
    OneSlot(device, (reg | 0x80) & 0xFF, kIdle, a, d);
    if (!Tqva_MAC_SPI_Xfer(a[0], a[1], a[2], a[3], d[0], d[1], d[2], d[3], r[0], r[1], r[2], r[3])) return false;
    // The value asked for leaves with the next exchange.
    if (!Tqva_MAC_SPI_Xfer(kIdle, kIdle, kIdle, kIdle, kIdle, kIdle, kIdle, kIdle, r[0], r[1], r[2], r[3]))
        return false;
    value = r[device - 1];
    return true;
}

void Tqva_MAC_SPI_Wr(int device, int reg, int value) {
    if (BadDevice("Tqva_MAC_SPI_Wr", device)) return;
    std::array<int, 4> a{}, d{}, r{};
    OneSlot(device, reg & 0xFF, value & 0xFF, a, d);
    Tqva_MAC_SPI_Xfer(a[0], a[1], a[2], a[3], d[0], d[1], d[2], d[3], r[0], r[1], r[2], r[3]);
}

} // namespace k7q
