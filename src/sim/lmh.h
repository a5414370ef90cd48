// The four LMH devices of a T9B_6J8Z interface board (devices 1 and 3 LMH1219 equalisers,
// 2 and 4 LMH1218 cable drivers) on the SPI chain the board's PIC runs itself.
//
// Model:
// - Registers: 8-bit, pages 0 (shared), 4 (CTLE/CDR) and 5 (EQ/CD) of 256 registers, chosen
//   by register 0xFF: bits 2-0 the page, bits 7-3 kept as written; 0xFF reads the same on
//   every page. Other page numbers reach plain storage.
// - Reset values (everything else 0): page 4 0x11 = 0x20 (vertical range 0), 0x2C = 0x40
//   (automatic range), 0x2D = 0x08, 0x3E = 0x80; page 5 0x30 = 0x24 (VOD 4). Page 4 or 5
//   register 0x00 bit 2 restores that page's reset values, page 0 register 0xE2 bit 0 the
//   shared page's; the bits clear themselves.
// - CDR: held in reset while page 4 0x0A bits 3-2 are not 0. The device locks when it has
//   a signal, its CDR runs and page 4 0x2F bits 7-6 fit the signal (00 for SDI rates, 01
//   for 10G).
// - Page 4 register 0x02 by the selector in 0x0C bits 7-4: 0 gives lock bits 4 and 3 (both
//   set when locked), 3 the rate code in bits 5-3 (0 SD, 1 HD, 2 3G, 3 6G, 4 12G, 5 10G;
//   0 unlocked); other selectors read 0.
// - Eye opening: 0x27 HEO (phase steps of 1/64 UI) and 0x28 VEO (4 mV steps), 0 unlocked.
//   An equaliser's opening shrinks with its cable length and far more with the EQ in
//   bypass (page 5 0x27 bits 3-2 = 11); a driver's grows with its VOD (page 5 0x30 bits
//   2-0) and shrinks with de-emphasis (page 5 0x31 bits 2-0).
// - Vertical range: 0x11 bits 7-6 (0-3: 200, 400, 600, 800 mV over 64 rows); with 0x2C
//   bit 6 set the device picks the smallest one whose 80 % holds the opening. 0x29 bits 6-5
//   read the range in use.
// - Page 4 0x52: the equaliser's boost once locked (0 unlocked); page 5 0x25: the cable
//   length index (metres / 5, at most 63; 0 on a driver).
// - Capture: setting 0x24 bit 0 takes a 64 x 64 count matrix of the eye as it is now (all
//   0xFFFF unlocked): 64 rows (phase) of 64 counts (vertical offset), as the retimer's eye
//   monitor sends them, 0 inside the opening, rising outside it. The bit then reads set for
//   two more reads of 0x24 and clears. Each burst answers the next four rows (256 counts,
//   high byte first) from row 0 after the start; past row 63 it reads 0.
// - Faults (scenario): a device without a signal, a device whose capture never finishes.
#pragma once

#include "sim/scenario.h"

#include <array>
#include <cstdint>
#include <vector>

namespace k7q::sim {

class LmhChain {
public:
    static constexpr int kDevices = 4;
    static constexpr int kBurstRows = 4;

    explicit LmhChain(const LmhChainScenario& sc);

    // Device 0-3 (the wire's device number).
    void Write(int dev, int reg, uint8_t value);
    uint8_t Read(int dev, int reg);
    // The next four rows of the captured matrix, high byte first.
    std::vector<uint8_t> Burst(int dev);

    // Register of a page as stored (no side effects), for tests.
    uint8_t Reg(int dev, int page, int reg) const { return dev_[dev].page[page & 7][reg & 0xFF]; }
    int PageReg(int dev) const { return dev_[dev].pageReg; }
    bool Locked(int dev) const;
    int Heo(int dev) const;
    int Veo(int dev) const;
    int RangeInUse(int dev) const;
    // Count col of row row of the last capture (0 before any), for tests.
    uint16_t Captured(int dev, int row, int col) const {
        const auto& m = dev_[dev].matrix;
        return m.empty() ? 0 : m[static_cast<size_t>(row * 64 + col)];
    }
    int captures = 0;

private:
    struct Device {
        std::array<std::array<uint8_t, 256>, 8> page{};
        int pageReg = 0;
        int busyReads = 0;
        int nextRow = 0;
        std::vector<uint16_t> matrix; // 64 x 64, row-major
    };
    static bool Equaliser(int dev) { return (dev & 1) == 0; }
    void ResetPage(int dev, int page);
    double Quality(int dev) const;
    void Capture(int dev);

    LmhChainScenario sc_;
    std::array<Device, kDevices> dev_;
};

} // namespace k7q::sim
