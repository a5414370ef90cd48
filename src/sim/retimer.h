// A four-channel retimer on an I2C bus: its channel registers, its eye openings and its
// eye-capture stream. Any board that carries one on an I2C bus attaches this model.
//
// Model:
// - Byte registers. Register 0xFF selects the page: with bit 2 set, bits 1-0 choose the
//   channel 0-3 whose registers follow; with bit 2 clear, the shared page. The page stays
//   until 0xFF is written again (whoever wrote it). A transfer writes its first
//   byte as the register address, further bytes into successive registers; reads continue
//   from the address, one register further per byte, except at the capture port 0x25,
//   which stays put.
// - Each channel has an eye: none without a signal; otherwise its size grows as the CTLE
//   setting (register 0x03) nears the channel's best value: horizontal half-width
//   22 q phase steps and vertical opening 320 q mV, q = 1 - |CTLE - best| / 48, at least
//   0.15. The channel came out of adaptation at power-up, so CTLE starts at its best;
//   with an adaptation mode (0x31 bits 6:5) other than 0, a pulse of 0x2F bit 0 adapts it
//   there again. Registers 0x03, 0x3A and 0x40 are plain storage otherwise.
// - Read-only values: 0x02 status (0x18 with a signal: detect and lock; 0 without);
//   0x27/0x28 the horizontal (4 per phase step) and vertical (mV / 4) openings;
//   0x29 bits 6:5 the vertical range in use.
// - Vertical range: 0x11 bits 7:6 (0-3: 200, 400, 600, 800 mV over the 64 rows of a
//   capture); with 0x2C bit 6 set the chip picks the smallest range whose 80 % holds the
//   opening.
// - Capture: setting 0x24 bits 7 and 0 arms it and takes the eye as it is now; every byte
//   then read at 0x25 comes from one stream, whatever the read lengths: 4 header bytes
//   (channel, range in use, horizontal, vertical opening), then 64 rows (phase) of 64
//   counts (vertical offset), each high byte first; past its end it reads 0. Clearing
//   either bit ends it. Counts are 0 inside the opening and rise steeply outside it
//   through 1-7, 8-63 and 64 up to 65535; a channel without signal counts 65535
//   everywhere.
// - Reset values of every channel: the 10G rate preset (0x60-0x64 0x90 0xB3 0x90 0xB3
//   0xFF, 0x09 0x04, 0x18 0x00), range 2 with automatic range (0x11 0xA0, 0x2C 0x40),
//   adaptation mode 1 (0x31 0x20), VOD 4 (0x2D 0x04), 0x3E 0x80; the rest 0. An
//   interface board's firmware writes kRate10G or kRate12G5 when its link changes rate.
// - Everything else (VOD 0x2D, de-emphasis 0x15, rate registers, resets) is stored as
//   written and changes nothing the model shows.
// - Faults: not fitted (the caller attaches nothing), a channel without signal.
#pragma once

#include "sim/modfpga.h"
#include "sim/scenario.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace k7q::sim {

class Unit;

class Retimer : public I2cDevice {
public:
    static constexpr int kPageReg = 0xFF, kStatus = 0x02, kCtle = 0x03, kRange = 0x11, kCapCtl = 0x24,
                         kCapData = 0x25, kHeo = 0x27, kVeo = 0x28, kRangeUsed = 0x29, kAutoRange = 0x2C,
                         kAdaptPulse = 0x2F, kAdaptMode = 0x31;
    static constexpr int kRows = 64, kCounts = 64, kHeader = 4;
    // The rate presets of a channel: registers 0x60-0x64, 0x09 and 0x18 in write order.
    struct RegValue {
        int reg, value;
    };
    static constexpr std::array<RegValue, 7> kRate10G = {
        {{0x60, 0x90}, {0x61, 0xB3}, {0x62, 0x90}, {0x63, 0xB3}, {0x64, 0xFF}, {0x09, 0x04}, {0x18, 0x00}}};
    static constexpr std::array<RegValue, 7> kRate12G5 = {
        {{0x60, 0x74}, {0x61, 0xC0}, {0x62, 0x74}, {0x63, 0xC0}, {0x64, 0xFF}, {0x09, 0x04}, {0x18, 0x00}}};

    struct Transfer_ {
        std::vector<uint8_t> wr;
        int nrd;
    };

    Retimer(const Unit& unit, const RetimerScenario& sc);
    int Transfer(std::span<const uint8_t> wr, std::span<uint8_t> rd) override;

    // Channel 0-3 of the page register, or -1 for the shared page.
    int Page() const;
    // A register of channel 0-3 (-1: the shared page) as stored.
    uint8_t& Reg(int ch, int reg);
    // What a read of the register gives on that channel's page.
    uint8_t Read(int ch, int reg) const;
    // The count a capture of the channel would give now.
    int Count(int ch, int row, int col) const;
    int RangeInUse(int ch) const;
    double Quality(int ch) const;
    bool Armed() const { return armed_; }
    int StreamPos() const { return static_cast<int>(pos_); }

    std::vector<Transfer_> log; // while the unit traces

private:
    void Write(int reg, uint8_t v);
    uint8_t ReadNext(int reg);
    double HalfWidth(int ch) const;
    double VeoMv(int ch) const;

    const Unit& unit_;
    RetimerScenario sc_;
    uint8_t page_ = 0;
    std::array<std::array<uint8_t, 256>, 5> regs_{}; // channels 0-3, shared page last
    bool armed_ = false;
    std::vector<uint8_t> stream_;
    size_t pos_ = 0;
};

} // namespace k7q::sim
