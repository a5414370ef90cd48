/*
 * Simulates the SPI flash and EEPROM of the modules, with their timing and faults. SpiHost lets
 * the unit clock run for the length of a transfer, then hands it to the chip that the module and
 * chip select name. SpiMemory::Xfer deals with what both chips share: status, write latch, busy
 * time and a device that stops. The rest goes to the chip's own Command, which returns how long
 * the chip is then busy, or 0 when it started no write.
 */
#include "sim/spidev.h"

#include "sim/modfpga.h"
#include "sim/unit.h"

#include <algorithm>

namespace k7q::sim {

// ---- Status register, latch and busy time ----------------------------------------------

SpiMemory::SpiMemory(const Unit& unit, bool fitted, int size, bool statusIgnored, int stopsAfter)
    : unit_(unit), fitted_(fitted), size_(size), statusIgnored_(statusIgnored), stopsAfter_(stopsAfter) {}

bool SpiMemory::Busy() const {
    return unit_.NowUs() < busyUntil_;
}

// Bit 0 is busy, bit 1 the latch, bits 2 to 4 the protection level: level 5 with the latch set
// reads 0x16 when idle.
uint8_t SpiMemory::Status() const {
    return static_cast<uint8_t>((Busy() ? 1 : 0) | (latch ? 2 : 0) | protection << 2);
}

// Guards the top of the memory: level 7 covers all of it, and each level below halves the area.
// With 1048576 bytes, level 4 guards size >> 3 = 131072 bytes, from 0xE0000 up.
bool SpiMemory::Protected(uint32_t addr) const {
    if (protection == 0) return false;
    const uint32_t guarded = static_cast<uint32_t>(size_) >> (7 - protection);
    return addr % static_cast<uint32_t>(size_) >= static_cast<uint32_t>(size_) - guarded;
}

// Without a data byte nothing is taken and the latch stays set. A device that ignores the write is
// busy all the same, so the fault shows only when the status is read back.
uint64_t SpiMemory::StatusWrite(std::span<const uint8_t> out, uint64_t busyUs) {
    if (out.size() < 2) return 0;
    if (!statusIgnored_) protection = out[1] >> 2 & 7;
    return busyUs;
}

void SpiMemory::Xfer(std::span<const uint8_t> out, std::span<uint8_t> in) {
    // The answer for everything that returns early below: a line nobody drives reads as ones.
    std::fill(in.begin(), in.end(), uint8_t{0xFF});
    if (!fitted_ || out.empty()) return;
    // A device that stopped takes nothing and drives nothing.
    if (stopsAfter_ >= 0 && cycles >= stopsAfter_) return;
    // Counts transfers that are ignored while busy too. With stopsAfter_ 3 the fourth transfer
    // gets no answer; a negative value never stops the device.
    ++cycles;
    const uint8_t cmd = out[0];
    // Ahead of the busy test, because polling the status is how a caller learns that a write has
    // ended.
    if (cmd == kRdStatus) {
        std::fill(in.begin(), in.end(), Status());
        return;
    }
    if (Busy()) return;
    switch (cmd) {
    case kWrEna:
        latch = true;
        return;
    case kWrDis:
        latch = false;
        return;
    case kWrStatus:
    case kProgram:
    case kErase: {
        // Every write needs the latch and clears it, whether or not it took.
        if (!latch) return;
        const uint64_t busy = Command(cmd, out, in);
        // The command was malformed or unknown to this chip: the latch stays set and no write is
        // counted.
        if (busy == 0) return;
        latch = false;
        ++writes;
        // kNever is stored as it is, not added to the clock as a duration.
        busyUntil_ = busy == kNever ? kNever : unit_.NowUs() + busy;
        return;
    }
    default:
        Command(cmd, out, in);
        return;
    }
}

// ---- Flash -------------------------------------------------------------------------------

SpiFlash::SpiFlash(const Unit& unit, const SpiFlashScenario& sc)
    : SpiMemory(unit, sc.fitted, sc.size, sc.statusIgnored, sc.stopsAfter), sc_(sc) {}

// Sectors missing from the map read as erased. Reading doesn't create them, unlike Cell, which
// fills a new sector with 0xFF before handing out a byte of it.
uint8_t SpiFlash::Byte(uint32_t addr) const {
    addr %= static_cast<uint32_t>(size_);
    auto it = sectors_.find(addr / kSector);
    return it == sectors_.end() ? 0xFF : it->second[addr % kSector];
}

void SpiFlash::SetByte(uint32_t addr, uint8_t value) {
    *Cell(addr) = value;
}

uint8_t* SpiFlash::Cell(uint32_t addr) {
    addr %= static_cast<uint32_t>(size_);
    auto& s = sectors_[addr / kSector];
    if (s.empty()) s.assign(kSector, 0xFF);
    return &s[addr % kSector];
}

uint64_t SpiFlash::Command(uint8_t cmd, std::span<const uint8_t> out, std::span<uint8_t> in) {
    // Reads three bytes past the command, so the length has to be checked before each call.
    auto address = [&] { return (uint32_t{out[1]} << 16 | uint32_t{out[2]} << 8 | out[3]) % size_; };
    switch (cmd) {
    case kRdId:
        // Out bytes past the command shift the answer as the clock does.
        for (size_t i = 0; i < in.size(); ++i) {
            // With one byte out the answer starts at id[0], with two at id[1]. Xfer has already
            // turned away an empty out, so the subtraction can't wrap.
            const size_t k = out.size() - 1 + i;
            in[i] = k < 3 ? static_cast<uint8_t>(sc_.id[k]) : 0xFF;
        }
        return 0;
    case kRead: {
        if (out.size() < 4) return 0;
        // Bytes sent after the address clock the read onward: six bytes out start the answer at
        // address + 2. The read runs on from the end of the memory to its start.
        const uint32_t a = address() + static_cast<uint32_t>(out.size() - 4);
        for (size_t i = 0; i < in.size(); ++i) in[i] = Byte(static_cast<uint32_t>((a + i) % size_));
        return 0;
    }
    case kWrStatus:
        return StatusWrite(out, kStatusUs);
    case kProgram: {
        if (out.size() < 5) return 0;
        const uint32_t a = address();
        auto data = out.subspan(4);
        if (data.size() > kPage) data = data.subspan(data.size() - kPage);
        // Data stays inside its page: a start on the page's last byte puts the second byte at the
        // page's beginning. The mask needs kPage to be a power of two.
        const uint32_t page = a & ~(kPage - 1);
        const bool stuck = sc_.stuckSector >= 0 && a / kSector == static_cast<uint32_t>(sc_.stuckSector);
        // Programming can only clear bits: 0xF0 over 0x3C leaves 0x30, so a sector must be erased
        // before new data goes in. A protected or stuck sector keeps its content but takes the
        // usual time, and the caller finds out by reading back.
        if (!Protected(a) && !stuck)
            for (size_t j = 0; j < data.size(); ++j) *Cell(page + ((a + j) & (kPage - 1))) &= data[j];
        return kProgramUs;
    }
    case kErase: {
        if (out.size() < 4) return 0;
        const uint32_t sector = address() / kSector;
        // Tested before the protection, so the hang comes on a guarded sector as well. The sector
        // keeps its content and the status stays busy.
        if (sc_.eraseHangs >= 0 && sector == static_cast<uint32_t>(sc_.eraseHangs)) return kNever;
        // Dropping the entry is the erase, since a missing sector reads as 0xFF.
        if (!Protected(sector * kSector)) sectors_.erase(sector);
        return kEraseUs;
    }
    default:
        return 0;
    }
}

// ---- EEPROM ------------------------------------------------------------------------------

SpiEeprom::SpiEeprom(const Unit& unit, const SpiEepromScenario& sc)
    : SpiMemory(unit, sc.fitted, sc.size, sc.statusIgnored, sc.stopsAfter), bytes_(sc.size, 0xFF) {}

uint64_t SpiEeprom::Command(uint8_t cmd, std::span<const uint8_t> out, std::span<uint8_t> in) {
    // The address has two bytes here, not three, so data starts at out[3].
    auto address = [&] { return (uint32_t{out[1]} << 8 | out[2]) % size_; };
    switch (cmd) {
    case kRead: {
        if (out.size() < 3) return 0;
        const uint32_t a = address() + static_cast<uint32_t>(out.size() - 3);
        for (size_t i = 0; i < in.size(); ++i) in[i] = Byte(static_cast<uint32_t>(a + i));
        return 0;
    }
    case kWrStatus:
        return StatusWrite(out, kWriteUs);
    case kProgram: {
        if (out.size() < 4) return 0;
        const uint32_t a = address();
        auto data = out.subspan(3);
        if (data.size() > kPage) data = data.subspan(data.size() - kPage);
        const uint32_t page = a & ~(kPage - 1);
        // Bytes are replaced outright, with no erase beforehand, but they wrap within the page as
        // in the flash.
        if (!Protected(a))
            for (size_t j = 0; j < data.size(); ++j) SetByte(page + ((a + j) & (kPage - 1)), data[j]);
        return kWriteUs;
    }
    default:
        return 0; // no identification, no sector erase
    }
}

// ---- The unit's SPI path -----------------------------------------------------------------

SpiHost::SpiHost(Unit& unit, const Scenario& sc) : unit_(unit) {
    // Both chips are made for all eight slots, fitted or not, so that a slot number serves
    // directly as index.
    for (int s = 0; s < 8; ++s) {
        flash_.push_back(std::make_unique<SpiFlash>(unit, sc.modules[s].spiFlash));
        eeprom_.push_back(std::make_unique<SpiEeprom>(unit, sc.modules[s].spiEeprom));
    }
}

void SpiHost::SpiXfer(int module, int cs, std::span<const uint8_t> out, std::span<uint8_t> in) {
    // Time passes before the chip looks at its busy state, so the transfer itself can outlast a
    // write still running. A module that doesn't answer costs the same time.
    unit_.Elapse(kCallUs + kByteUs * (out.size() + in.size()));
    std::fill(in.begin(), in.end(), uint8_t{0xFF});
    // The range test must come first, as it keeps a bad number from reaching unit_.module.
    const bool running = module >= 0 && module < 8 && unit_.MainPowerOn() && unit_.module(module).Responds();
    if (running) ++unit_.module(module).spiCalls;
    if (running && cs == 0) flash(module).Xfer(out, in);
    if (running && cs == 1) eeprom(module).Xfer(out, in);
    // Recorded last, so the entry holds the answer and the time at the end of the transfer.
    // Transfers that reached no chip are recorded too.
    if (unit_.Tracing())
        trace.push_back({unit_.NowUs(), module, cs, {out.begin(), out.end()}, {in.begin(), in.end()}});
}

} // namespace k7q::sim
