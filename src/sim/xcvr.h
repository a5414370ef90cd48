// A module FPGA's serial transceivers: the reconfiguration interface and the receive
// eye monitor.
//
// Model:
// - GxCfgReg (0x1000) takes the reconfiguration target: 2 x LCH the receive side and
//   2 x LCH + 1 the transmit side of channel LCH (0-23), 65 the fPLL, 66 the ATX PLL. Each
//   of these 50 targets has its own bank of 512 registers of 8 bits; any other target has
//   none (its reads give 0, its writes are dropped). A read of GxCfgReg shows only the busy
//   flag in bit 6, never the target written (targets 65 and 66 have bit 6 set themselves).
// - The reconfiguration space is byte addresses 0x000-0x7FF of the register space: word w
//   at byte address 4 w, its low byte significant, the other three reading 0.
// - Busy: every write into the reconfiguration space keeps the busy flag up for 100 us of
//   the unit clock. Fault "busy_stuck": after the first such write the flag never drops.
// - Word 0 bits 1-0 is the bus control of the bank: 2 requests the interface, 3 releases
//   it, 1 hands it to the calibration engine. A hand-over while register 0x400 holds
//   calibration requests (bit 0 ATX PLL, bit 1 receive or fPLL, bit 5 transmit) runs a
//   calibration of the channels in the recalibration masks 0x1058 (receive) and 0x1054
//   (transmit) as they are at that moment; 5 ms later the request bits clear themselves.
//   Bit 6 of 0x400 (DFE adaptation) clears itself 10 ms after it was set.
// - The eye monitor of a receive bank is on while 0x50C bits 1-0 = 2, 0x510 bits 1-0 = 2,
//   0x510 bits 6-3 = 1 and 0x5A0 reads 0xC3 under mask 0xE7. Writing 4 to 0x5A4 bits 2-0
//   clears the counter, writing 7 starts a count of the point set up: phase magnitude in
//   0x50C bits 7-2 with its sign in 0x510 bit 2 (1: zero or positive), vertical code in
//   0x514 bits 6-0, decoded back to its index 1-128 through the program's code table. The
//   errors E of the point are split over its two counts (0x5A0 bit 3 = 0: the first, half
//   of E rounded up; 1: the second), each capped at 65535. The count is done 20 us later;
//   with the monitor off a start counts nothing and never gets done. The test bus selector
//   0x530 bits 5-0 picks what 0x5DC reads: 0x2D the status (bit 1 = done), 0x2C and 0x2B
//   the count's high and low byte. Fault "count_never_done": the done bit never sets (the
//   count itself is still there to read).
// - Receive rate: bits 5-3 of receive register 0x4E8 (power-up 24). Fault
//   "rx_rate_stuck_lch": that channel's field holds rx_rate_stuck_field whatever is written.
// - The eye: at phase p and index i the errors are 0 inside an ellipse around
//   (0, centre index) with semi-axes A (phases) and B (indexes), and 2^(40 (r - 1)) outside
//   it, r being the elliptic distance, capped at 131070: a steep rim a few cells wide.
//   Vertical distance is taken round the circle of 128 indexes. The centre index is
//   109 + LCH mod 7. A and B follow the channel's own settings (the transmitter loops back
//   to its receiver): B grows with VOD, and both shrink as PO1, DCG, ACG and VGA move away
//   from -8, 14, 16 and 3.
// - DFE: when an adaptation ends, a receive bank holds adapted taps for the count that
//   0x48C bits 3-1 select (14: 11 taps, 10: 7, 2: 3, else none): tap 1 between 20 and 60,
//   the larger the weaker the channel's DCG and ACG; taps 2 and 3 within +-30; the rest
//   within +-3; each with a small spread drawn from a generator seeded by the scenario
//   (and the slot), so runs differ a little and repeat for one seed. They are kept in the
//   encoded form of the tap registers (sign bit OR magnitude). With 0x5C4 bits 4-1 = 22
//   (value under mask 0x1E) and 0x530 bits 5-0 = tap + 29, 0x5D8 reads the adapted tap.
//   Fault "adapt_never_done": bit 6 of 0x400 never clears.
// - PLLs and CDR registers store what is written and read it back. The fPLL and ATX PLL
//   banks power up as an FPGA image sets them: the fPLL with M 64, N 3, C 22/20/11, the
//   ATX PLL with 172 in 0x408 and 16 in 0x424; the first fPLL (target 64) with M 40, N 2,
//   C 10/20.
// - The first fPLL is also reached, whatever the target, through the window 0x8000 + 4n
//   with its own bus word at 0x8000; its writes keep the busy flag up as any other.
// - Each PLL (targets 64, 65, 66) is locked at power-up. A write that changes its M, N or
//   C registers (0x4AC, 0x4B0, 0x444, 0x440, 0x43C, 0x438; 0x408 and 0x424 of the ATX PLL)
//   loses the lock; a hand-over with its calibration enable (0x400 bit 1 fPLL, bit 0 ATX)
//   regains it when the calibration completes. Fault "pll_never_locks": that target never
//   regains it.
// - 0x404 shows the calibration still running on a bank: the request bits of 0x400
//   (bits 0, 1, 5) it was handed over with, until the calibration completes.
// - Transmit banks power up with the PLL select codes 0x21 in 0x45C.
// - Test bus beside the DFE taps: with 0x5C4 bits 4-1 = 10 and 0x4C0 = 1-7, 0x5D8 reads
//   adapted tap 1-7; with 0x530 bits 5-0 = 27, 0x5DC reads the converged AC gain code
//   (bits 3-0) and the VGA gain (bits 6-4) of the channel's settings.
#pragma once

#include "sim/scenario.h"

#include <array>
#include <cstdint>

namespace k7q::sim {

class Unit;
class ModFpga;

class Xcvr {
public:
    static constexpr uint32_t kGxCfgReg = 0x1000;
    static constexpr uint32_t kTxRecalReg = 0x1054;
    static constexpr uint32_t kRxRecalReg = 0x1058;
    static constexpr uint32_t kSpaceLast = 0x7FF;
    static constexpr int kFpll0 = 64, kFpll = 65, kAtxPll = 66;
    static constexpr uint32_t kFpllWin = 0x8000, kFpllWinLast = 0x87FF;
    static constexpr uint64_t kBusyUs = 100, kCountUs = 20, kCalUs = 5000, kAdaptUs = 10000;

    struct Bank {
        std::array<uint8_t, 512> reg{}; // by word address
        int requests = 0, releases = 0, handovers = 0;
        bool calPending = false, adaptPending = false;
        uint64_t calDoneUs = 0, adaptDoneUs = 0;
        // Eye monitor
        bool counting = false;
        uint64_t countDoneUs = 0;
        uint32_t count = 0;
        // DFE taps of the last adaptation, encoded; [0] unused.
        std::array<uint8_t, 12> adapted{};
        int adaptations = 0;
        // Byte address access to the bank's registers.
        uint8_t& At(uint32_t byteAddr) { return reg[(byteAddr >> 2) & 0x1FF]; }
        bool locked = true;
        uint8_t calRunning = 0; // the request bits of the calibration under way
    };

    // Attaches itself to the module's register space.
    Xcvr(const Unit& unit, ModFpga& fpga, const XcvrScenario& sc);

    // The bank of a target, or nullptr for a target that has none.
    Bank* BankOf(int target);
    Bank& Rx(int lch) { return *BankOf(2 * lch); }
    Bank& Tx(int lch) { return *BankOf(2 * lch + 1); }
    bool Busy() const;
    // Lock of PLL target 64, 65 or 66.
    bool PllLocked(int target);
    // The line rate of the 10 GbE links (channels 17 and 19), kbit/s: the link fPLL's
    // outclk0 (M x 161.1328125 MHz / (N x C0)) times 66, when the link fPLL (65) and the ATX
    // PLL (66, 644.53125 Mbit/s per unit of 0x424) are both locked and agree; else 0.
    double LinkKbps();
    // The channel's analog setting of index 0-12 as the registers hold it.
    int Pma(int lch, int index);
    // The adapted DFE tap i (1-11) of a channel, signed.
    int AdaptedTap(int lch, int i);
    // Errors of one eye point, and the ellipse behind them.
    uint32_t EyeErrors(int lch, int phase, int index);
    double EyeA(int lch);
    double EyeB(int lch);
    static int EyeCentre(int lch) { return 109 + lch % 7; }
    // The vertical-offset code table and its inverse (index 1-128; 0 for no code).
    static int IndexCode(int index);
    static int CodeIndex(int code);

    int target = 0;
    int spaceWrites = 0;      // writes into the reconfiguration space
    int countsStarted = 0;    // eye points started with the monitor on
    std::array<int, 24> rxCal{}, txCal{};
    int atxCal = 0, fpllCal = 0;

private:
    uint32_t ReadSpace(uint32_t addr, int width);
    void WriteSpace(uint32_t addr, uint32_t value, int width);
    uint32_t ReadBank(Bank* b, int t, uint32_t addr);
    void WriteBank(Bank* b, int t, uint32_t addr, uint32_t value);
    void Settle(Bank& b);
    int BankTarget(const Bank& b) const;
    void StartCount(Bank& b);
    void Adapt(Bank& b, int lch);
    int Spread(int range);

    const Unit& unit_;
    ModFpga& fpga_;
    XcvrScenario sc_;
    std::array<Bank, 51> banks_{}; // targets 0-47, then 65, 66 and 64
    uint64_t busyUntil_ = 0;
    bool stuck_ = false;
    uint32_t seed_ = 1;
};

} // namespace k7q::sim
