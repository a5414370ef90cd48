// The SPI devices of the modules: a configuration flash (chip select 0) and an EEPROM
// (chip select 1) per module, behind the unit's SPI path.
//
// Model:
// - A call is one chip-select cycle: the bytes out, then the bytes in. It takes 20 us plus
//   1 us a byte of the unit clock, and the device acts on it when chip select rises. A
//   module that is not running, a device that is not fitted and a chip select with no
//   device read 0xFF (the data line floats high).
// - Flash, 24-bit addresses, size and three identification bytes from the scenario
//   (16 MB by default): 0x9F identification; 0x05 status (bit 0 busy, bit 1 write-enable
//   latch, bits 2-4 protection); 0x06/0x04 set/clear the latch; 0x01 status write (only
//   the protection bits are kept); 0x03 read, wrapping at the end of the device; 0x02
//   program of up to 256 bytes (more keeps the last 256), wrapping inside its 256-byte
//   page, only clearing bits; 0xD8 erases the 64 KB sector holding the address.
// - EEPROM, 16-bit addresses, 32-byte pages (64 KB by default): the same status and latch
//   commands, 0x03, and 0x02 of up to 32 bytes wrapping inside the page, replacing bytes.
// - Writes (0x01, 0x02, 0xD8) need the latch, and always clear it. Protection p (0-7)
//   guards the top size / 2^(7-p) bytes: 0 nothing, 7 everything; a program or erase
//   there changes nothing (it still takes its time). The device is then busy: program
//   1 ms, erase 200 ms, status 10 ms on the flash; 5 ms for every EEPROM write. While
//   busy only 0x05 answers; anything else is ignored and reads 0xFF.
// - Both come out of the factory protected (status 0x1C), erased to 0xFF.
// - Faults: an erase of one sector never finishes (the flash stays busy for good); one
//   sector whose bits stick at 1 (programs leave it erased); protection bits that ignore
//   status writes; no device; a device that stops part-way: it answers a number of
//   chip-select cycles, then its line floats like that of no device (every byte, the status
//   register's included, reads 0xFF) until the unit is started again.
// - A trace of the calls (module, chip select, bytes out, bytes in) while the unit traces;
//   tests reach the contents directly.
#pragma once

#include "platform/spi.h"
#include "sim/scenario.h"

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

namespace k7q::sim {

class Unit;

class SpiDevice {
public:
    virtual ~SpiDevice() = default;
    virtual void Xfer(std::span<const uint8_t> out, std::span<uint8_t> in) = 0;
};

// What the flash and the EEPROM share: the status register with its latch, protection and
// busy time.
class SpiMemory : public SpiDevice {
public:
    static constexpr uint8_t kRdId = 0x9F, kRdStatus = 0x05, kWrEna = 0x06, kWrDis = 0x04, kWrStatus = 0x01,
                             kRead = 0x03, kProgram = 0x02, kErase = 0xD8;
    static constexpr uint64_t kNever = UINT64_MAX;

    SpiMemory(const Unit& unit, bool fitted, int size, bool statusIgnored, int stopsAfter);
    void Xfer(std::span<const uint8_t> out, std::span<uint8_t> in) override;

    int size() const { return size_; }
    uint8_t Status() const;
    bool Busy() const;
    bool Protected(uint32_t addr) const;
    virtual uint8_t Byte(uint32_t addr) const = 0;
    virtual void SetByte(uint32_t addr, uint8_t value) = 0;

    int protection = 7; // status bits 4-2
    bool latch = false;
    int writes = 0; // program, erase and status commands acted on
    int cycles = 0; // chip-select cycles the device took
    // The stops_after fault armed from now on: n more cycles are answered, then none.
    void StopAfter(int n) { stopsAfter_ = cycles + n; }

protected:
    // One command with its sizes checked by the caller; returns the busy time in us
    // (0: nothing was written).
    virtual uint64_t Command(uint8_t cmd, std::span<const uint8_t> out, std::span<uint8_t> in) = 0;
    uint64_t StatusWrite(std::span<const uint8_t> out, uint64_t busyUs);
    const Unit& unit_;
    bool fitted_;
    int size_;
    bool statusIgnored_;
    int stopsAfter_; // -1: never
    uint64_t busyUntil_ = 0;
};

class SpiFlash : public SpiMemory {
public:
    static constexpr uint32_t kSector = 0x10000, kPage = 256;
    static constexpr uint64_t kProgramUs = 1000, kEraseUs = 200000, kStatusUs = 10000;

    SpiFlash(const Unit& unit, const SpiFlashScenario& sc);
    uint8_t Byte(uint32_t addr) const override;
    void SetByte(uint32_t addr, uint8_t value) override;

private:
    uint64_t Command(uint8_t cmd, std::span<const uint8_t> out, std::span<uint8_t> in) override;
    uint8_t* Cell(uint32_t addr);
    SpiFlashScenario sc_;
    // 64 KB sectors, allocated on first program; a missing one reads erased.
    std::unordered_map<uint32_t, std::vector<uint8_t>> sectors_;
};

class SpiEeprom : public SpiMemory {
public:
    static constexpr uint32_t kPage = 32;
    static constexpr uint64_t kWriteUs = 5000;

    SpiEeprom(const Unit& unit, const SpiEepromScenario& sc);
    uint8_t Byte(uint32_t addr) const override { return bytes_[addr % bytes_.size()]; }
    void SetByte(uint32_t addr, uint8_t value) override { bytes_[addr % bytes_.size()] = value; }

private:
    uint64_t Command(uint8_t cmd, std::span<const uint8_t> out, std::span<uint8_t> in) override;
    std::vector<uint8_t> bytes_;
};

// The unit's SPI path: per module a flash at chip select 0 and an EEPROM at 1.
class SpiHost : public k7q::SpiBus {
public:
    static constexpr uint64_t kCallUs = 20, kByteUs = 1;

    struct Call {
        uint64_t timeUs;
        int module, cs;
        std::vector<uint8_t> out, in;
    };

    SpiHost(Unit& unit, const Scenario& sc);
    void SpiXfer(int module, int cs, std::span<const uint8_t> out, std::span<uint8_t> in) override;

    SpiFlash& flash(int slot) { return *flash_.at(slot); }
    SpiEeprom& eeprom(int slot) { return *eeprom_.at(slot); }
    std::vector<Call> trace;

private:
    Unit& unit_;
    std::vector<std::unique_ptr<SpiFlash>> flash_;
    std::vector<std::unique_ptr<SpiEeprom>> eeprom_;
};

} // namespace k7q::sim
