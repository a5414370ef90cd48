// A four-channel retimer on an I2C bus: its channel registers, the lock of each channel's
// CDR, its eye openings and its eye-capture stream. Any board that carries one on an I2C
// bus attaches this model.
//
// Model:
// - Byte registers. Register 0xFF selects the page: with bit 2 set, bits 1-0 choose the
//   channel 0-3 whose registers follow; with bit 2 clear, the shared page. The page stays
//   until 0xFF is written again (whoever wrote it). A transfer writes its first
//   byte as the register address, further bytes into successive registers; reads continue
//   from the address, one register further per byte, except at the capture port 0x25,
//   which stays put.
// - Input: each channel receives a line rate (kbit/s) or nothing. By default it is the
//   scenario's (a signal at 10312.5 Mbit/s); a board may wire its own source (`input`): a
//   9W8Z board feeds its channels from the module's links and its SFP cages.
// - Rate the CDR is set for: with 0x09 bit 2 clear, the chip's own rate table, 10312.5
//   Mbit/s. With it set, the rate word 0x61:0x60 gives the full rate (0xB390 10312.5,
//   0xBB57 11880, 0xC074 12500, 0xB200 10000 Mbit/s; any other word no rate) and 0x18
//   bits 7-4 its divider (0-4: 1, 2, 4, 8, 16; above: no rate). So the 10G preset expects
//   10312.5, 12G 11880, 12.5 12500 Mbit/s; 0xBB57 with dividers 1-3 5940, 2970, 1485
//   (6G, 3G, 1.5G) and 0xB200 with 3 1250 (GbE). An input fits when it is within 3.5 % of
//   that rate (the 12.5 setting takes the links' 12890.625 Mbit/s).
// - Lock (0x02 bit 4; bit 3 is signal detect): a channel is locked while its input fits,
//   its CDR is not held in reset (0x0A bits 3-2 = 11 hold it) and it is not in bypass
//   (0x1E bits 7-5 = 0 with 0x09 bit 5 and 0x3F bit 7 set, as the bypass key writes them),
//   and its lock time (scenario, 5 ms) has passed on the unit clock since the CDR last
//   started over. It starts over on a channel reset (a write to 0x00 with any of bits 3-0
//   set; the bits clear themselves and read 0), on any write that changes its rate, its
//   hold or its bypass, and when its input comes to fit again (as the model sees it at
//   the next access). At power-up every channel whose input fits is locked.
// - Eye: none while unlocked; otherwise its size grows as the CTLE setting (register 0x03)
//   nears the channel's best value (its loss): horizontal half-width 22 q phase steps
//   and vertical opening 320 q mV, q = max(0.15, 1 - |CTLE - best| / 48) x (1 - noise /
//   100). The channel came out of adaptation at power-up, so CTLE starts at its best; with
//   an adaptation mode (0x31 bits 6-5) other than 0, the end of a pulse of 0x2F bit 0 or
//   of 0x24 bit 2 (set, then cleared) on a locked channel adapts it there again.
//   Registers 0x03, 0x3A and 0x40 are plain storage otherwise.
// - Read-only values: 0x02 status; 0x27/0x28 the horizontal (4 per phase step of the
//   full width) and vertical (mV / 4) openings, 0 unlocked; 0x29 bits 6-5 the vertical
//   range in use.
// - Vertical range: 0x11 bits 7-6 (0-3: 200, 400, 600, 800 mV over the 64 rows of a
//   capture); with 0x2C bit 6 set the chip picks the smallest range whose 80 % holds the
//   opening.
// - Capture: setting 0x24 bits 7 and 0 arms it and takes the eye as it is now; every byte
//   then read at 0x25 comes from one stream, whatever the read lengths: two preliminary
//   counts (channel and range in use, then the horizontal and vertical opening, one byte
//   each), then 64 rows (phase) of 64 counts (vertical offset), each high byte first; past
//   its end it reads 0. Clearing either bit ends it. Counts are 0 inside the opening's
//   ellipse (its vertical size in rows follows the range in use) and rise steeply
//   outside it: 4^(12 (d - 1)) at elliptic distance d. Register 0x2A is the dwell of each
//   point: the counts are that times 0x2A / 32 (rounded down, at most 65535), so 0x20
//   gives the plain figures, 8 a quarter, 0xC0 six times; 0 counts nothing. An unlocked
//   channel counts 65535 everywhere.
// - Reset values of every channel: the 10G rate preset (0x60-0x64 0x90 0xB3 0x90 0xB3
//   0xFF, 0x09 0x04, 0x18 0x00), range 2 with automatic range (0x11 0xA0, 0x2C 0x40),
//   adaptation mode 1 (0x31 0x20), VOD 4 (0x2D 0x04), 0x3E 0x80; the rest 0. An
//   interface board's firmware writes kRate10G or kRate12G5 when its link changes rate.
// - Everything else (VOD 0x2D, de-emphasis 0x15, polarity 0x1F, ...) is stored as written
//   and changes nothing the model shows.
// - Faults: not fitted (the caller attaches nothing), a channel without signal, a noisy
//   channel, a slow lock (lock time).
#pragma once

#include "sim/modfpga.h"
#include "sim/scenario.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace k7q::sim {

class Unit;

class Retimer : public I2cDevice {
public:
    static constexpr int kChReset = 0x00, kStatus = 0x02, kCtle = 0x03, kRateCtl = 0x09, kCdrCtl = 0x0A,
                         kRange = 0x11, kDivider = 0x18, kMux = 0x1E, kCapCtl = 0x24, kCapData = 0x25,
                         kHeo = 0x27, kVeo = 0x28, kRangeUsed = 0x29, kDwell = 0x2A, kAutoRange = 0x2C,
                         kAdaptPulse = 0x2F, kAdaptMode = 0x31, kBypass = 0x3F, kRateWord = 0x60,
                         kPageReg = 0xFF;
    static constexpr int kStatusLock = 0x10, kStatusSignal = 0x08;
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

    // What arrives at a channel (kbit/s, 0 for nothing), when the board wires it; a channel
    // the scenario leaves without signal gets nothing whatever this says.
    std::function<double(int ch)> input;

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
    // The line rate at the channel's input (0: none) and the rate its CDR is set for
    // (0: a setting with no rate), kbit/s.
    double InputKbps(int ch) const;
    double ExpectedKbps(int ch) const;
    bool Locked(int ch) const;
    bool Armed() const { return armed_; }
    int StreamPos() const { return static_cast<int>(pos_); }

    std::vector<Transfer_> log; // while the unit traces

private:
    // The eye a capture sees: its half sizes in rows and columns, the dwell factor.
    struct Eye {
        bool locked = false;
        double halfWidth = 0, halfHeight = 0, dwell = 0;
        int Count(int row, int col) const;
    };
    Eye EyeOf(int ch) const;
    void Write(int reg, uint8_t v);
    uint8_t ReadNext(int reg);
    double HalfWidth(int ch) const;
    double VeoMv(int ch) const;
    bool Fits(int ch) const;
    // What the CDR's acquisition depends on besides its input: rate, hold, bypass.
    double CdrSetting(int ch) const;
    void StartOver(int ch);

    const Unit& unit_;
    RetimerScenario sc_;
    uint8_t page_ = 0;
    std::array<std::array<uint8_t, 256>, 5> regs_{}; // channels 0-3, shared page last
    // When each CDR may lock at the earliest, and whether its input fitted when last seen.
    mutable std::array<uint64_t, 4> lockAtUs_{};
    mutable std::array<bool, 4> fitted_{true, true, true, true};
    bool armed_ = false;
    std::vector<uint8_t> stream_;
    size_t pos_ = 0;
};

} // namespace k7q::sim
