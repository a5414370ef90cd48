// A serial EEPROM on one of a module's I2C buses.
//
// Model:
// - Geometry by size: up to 256 bytes one address byte and 8-byte pages; 257 to 8191 two
//   address bytes (high first) and 8-byte pages; 8192 bytes 32-byte pages; above that
//   (16, 32 and 64 KB) 64-byte pages. The address is masked to the size, so higher bits alias.
// - A transfer writes its first address bytes into the address pointer; the bytes after
//   them are written from there, wrapping inside the page (the pointer ends after the last
//   byte written, inside the page). A transfer with fewer bytes than the address needs
//   leaves the pointer where it was. Reads are sequential from the pointer and wrap at the
//   end of the device; a read with no address continues from the current one.
// - Every transfer that stores bytes starts a write cycle of 5 ms on the unit clock.
//   During it the device acknowledges nothing: every transfer, the empty probe included,
//   answers status 1 and reads 0xFF.
// - Faults: never ready (the empty probe is never acknowledged, while transfers that carry
//   bytes go through: its ready line is stuck); write protected (the address bytes are
//   acknowledged, the data bytes are not: status 1, nothing stored, no write cycle); a
//   stuck bit (one bit of one address, or of every address, always reads a fixed value);
//   one given transfer with data bytes refused as a write-protected one; one given read
//   delivering its first byte inverted; one given read not acknowledged (status 1, 0xFF
//   delivered, the pointer left where it was).
// - A transfer log (what was written, how many bytes were read, the status) is kept while
//   the unit traces.
#pragma once

#include "sim/i2cdevice.h"
#include "sim/scenario.h"

#include <cstdint>
#include <vector>

namespace k7q::sim {

class Unit;

class I2cEeprom : public I2cDevice {
public:
    static constexpr uint64_t kWriteCycleUs = 5000;

    struct Transfer_ {
        uint64_t timeUs;
        std::vector<uint8_t> wr;
        int nrd;
        int status;
    };

    I2cEeprom(const Unit& unit, const EepromScenario& sc);

    int Transfer(std::span<const uint8_t> wr, std::span<uint8_t> rd) override;

    int PageSize() const;
    int AddrBytes() const { return size() <= 256 ? 1 : 2; }
    int size() const { return static_cast<int>(bytes.size()); }
    bool Busy() const;
    // The byte as a read would deliver it (the stuck bit applied).
    uint8_t ReadCell(uint32_t addr) const;

    // The identity contents of a module's factory EEPROM: a product-1 information block
    // for this serial number with its MAC table, and a primary temperature block holding
    // the ambient (1/256 degree C) and three sensor codes. The rest reads 0xFF.
    void LoadIdentity(int serial, int ambient256, const std::array<int, 3>& codes, uint32_t timeStamp);
    // The transceiver presets 1 and 2 of channels 17 (at 304 and 432) and 19 (368 and 496)
    // as the factory left them after the link set-up: 64-byte blocks of version 0xDB01 for
    // 12G5 links (speed 0x77) with their DFE, interface-board and PMA values, taken at this
    // time and sensor code in this slot. The scenario's gx_corrupt spoils channel 19's
    // block of one preset; its gx_speed replaces the speed item of every block.
    void LoadGxPresets(int slot, int tempCode, uint32_t timeStamp);
    // Spoils the information block as the scenario asks ("signature", "checksum",
    // "product_id", "mac2", "size"), keeping its checksum right unless that is the fault.
    void Corrupt(const std::string& what);
    // A module that never had its temperature record burnt: erased bytes at 0x100.
    void EraseTempRecord();

    // The factory MAC plan of product 1: OUI 02-4B-37, NIC values from 0x01C000 for serial 90.
    static constexpr uint32_t kOui = 0x024B37;
    static constexpr uint32_t kNicBase = 0x01C000;
    static constexpr int kSnMin = 90, kNMac = 8;

    std::vector<uint8_t> bytes;
    uint32_t pointer = 0;
    std::vector<Transfer_> log;
    int writes = 0; // transfers that stored bytes

private:
    void FixChecksum(int first, int size);

    const Unit& unit_;
    EepromScenario sc_;
    uint64_t busyUntil_ = 0;
    int dataTransfers_ = 0, readTransfers_ = 0; // for the faults that hit one of them
};

} // namespace k7q::sim
