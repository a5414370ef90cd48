// The four-channel retimer model driven as a host drives it over I2C: rate settings and
// the CDR lock on the unit clock, bypass, adaptation, the eye figures, the capture
// stream, and the inputs a 9W8Z board wires to it.
#include "sim/retimer.h"

#include "sim/ifuart.h"
#include "sim/modfpga.h"
#include "sim/scenario.h"
#include "sim/unit.h"
#include "sim/xcvr.h"

#include <gtest/gtest.h>

#include <vector>

namespace k7q::sim {
namespace {

constexpr int kLock = Retimer::kStatusLock, kSignal = Retimer::kStatusSignal;

// One register per transfer, as the PIC's I2C command reaches the chip.
struct Chip {
    Retimer& rt;
    void Wr(int reg, int v) {
        const uint8_t w[2] = {static_cast<uint8_t>(reg), static_cast<uint8_t>(v)};
        rt.Transfer(w, {});
    }
    int Rd(int reg) {
        const uint8_t w[1] = {static_cast<uint8_t>(reg)};
        uint8_t r[1] = {0xEE};
        rt.Transfer(w, r);
        return r[0];
    }
    void Masked(int reg, int mask, int v) { Wr(reg, (Rd(reg) & ~mask) | (v & mask)); }
    void Page(int ch) { Wr(0xFF, ch + 4); }
    int On(int ch, int reg) {
        Page(ch);
        return Rd(reg);
    }
    // A rate preset as the screens load it: the rate word twice, 0x64, 0x09, the divider,
    // then a pulse of the CDR reset.
    void Preset(int ch, int word, int divider, int r09 = 0x04) {
        Page(ch);
        for (int reg : {0x60, 0x62}) {
            Wr(reg, word & 0xFF);
            Wr(reg + 1, word >> 8);
        }
        Wr(0x64, 0xFF);
        Wr(0x09, r09);
        Wr(0x18, divider);
        Masked(0x0A, 0x0C, 0x0C);
        Masked(0x0A, 0x0C, 0x00);
    }
    // The capture of one channel as the screens run it: the preliminary counts, then the
    // rows 64 bytes at a time.
    std::vector<uint8_t> Capture(int ch, int dwell, int range) {
        Page(ch);
        Wr(0x2A, dwell);
        Masked(0x2C, 0x40, range == 4 ? 0x40 : 0);
        Masked(0x11, 0xE0, range * 64);
        Masked(0x24, 0x81, 0x81);
        std::vector<uint8_t> s(4 + 2 * 64 * 64);
        const uint8_t w[1] = {0x25};
        rt.Transfer(w, std::span<uint8_t>(s.data(), 4));
        for (size_t at = 4; at < s.size(); at += 64) rt.Transfer(w, std::span<uint8_t>(s.data() + at, 64));
        Masked(0x24, 0x81, 0);
        return s;
    }
};

int CountAt(const std::vector<uint8_t>& s, int row, int col) {
    const size_t i = 4 + 2 * (64 * row + col);
    return s[i] << 8 | s[i + 1];
}

Retimer& ModuleRetimer(Unit& u) {
    return dynamic_cast<Retimer&>(*u.module(0).I2cAt(0, 0x30));
}
Retimer& BoardRetimer(Unit& u, int slot = 0) {
    return *u.ifBoards().slot(slot).pic->I2cAs<Retimer>(0, 0x30);
}

// An 8Z board on slot 0 whose channel 0 receives the given rate.
Scenario EightZ(int kbps, const std::string& more = "") {
    return ParseScenario(R"({"ifboards": {"slots": {"0": {"type": 4, "retimer": {"channels": {"0": {"rate_kbps": )" +
                         std::to_string(kbps) + "}" + more + "}}}}}}");
}

TEST(SimRetimer, PresetsLockOnlyOnTheRatesTheyAreSetFor) {
    struct Case {
        const char* what;
        int word, divider, r09, kbps;
        bool locks;
    } cases[] = {
        {"10G", 0xB390, 0x00, 0x04, 10312500, true},
        {"10G on 12G5", 0xB390, 0x00, 0x04, 12890625, false},
        {"12G", 0xBB57, 0x00, 0x04, 11880000, true},
        {"12G on 10G", 0xBB57, 0x00, 0x04, 10312500, false},
        {"12.5 on the links' 12G5", 0xC074, 0x00, 0x04, 12890625, true},
        {"12.5 on 10G", 0xC074, 0x00, 0x04, 10312500, false},
        {"6G", 0xBB57, 0x10, 0x04, 5940000, true},
        {"3G", 0xBB57, 0x20, 0x04, 2970000, true},
        {"3G on 6G", 0xBB57, 0x20, 0x04, 5940000, false},
        {"1.5G", 0xBB57, 0x30, 0x04, 1485000, true},
        {"GbE", 0xB200, 0x30, 0x04, 1250000, true},
        {"GbE on 1.5G", 0xB200, 0x30, 0x04, 1485000, false},
        {"own rate table", 0xBB57, 0x30, 0x00, 10312500, true},
        {"unknown word", 0x1234, 0x00, 0x04, 10312500, false},
        {"divider 5", 0xBB57, 0x50, 0x04, 371250, false},
        {"divider 4", 0xBB57, 0x40, 0x04, 742500, true},
    };
    for (const Case& c : cases) {
        Unit u(EightZ(c.kbps));
        Chip chip{BoardRetimer(u)};
        chip.Preset(0, c.word, c.divider, c.r09);
        u.Elapse(20000);
        EXPECT_EQ(chip.On(0, 0x02), kSignal | (c.locks ? kLock : 0)) << c.what;
        EXPECT_EQ(chip.Rd(0x61) << 8 | chip.Rd(0x60), c.word) << c.what;
        EXPECT_EQ(chip.Rd(0x18), c.divider) << c.what;
        EXPECT_EQ(chip.On(0, 0x27) != 0, c.locks) << c.what; // an eye only when locked
        EXPECT_EQ(chip.On(1, 0x02), kSignal | kLock) << c.what; // the other channels keep theirs
    }
}

TEST(SimRetimer, ResetAndCdrHoldDropTheLockUntilTheLockTimeHasPassed) {
    struct Case {
        const char* what;
        std::string more;
        int lockUs;
    } cases[] = {{"sound chip", "", 5000}, {"slow lock", R"(, "1": {"lock_ms": 250})", 250000}};
    for (const Case& c : cases) {
        Unit u(EightZ(10312500, c.more));
        Chip chip{BoardRetimer(u)};
        EXPECT_EQ(chip.On(1, 0x02), kSignal | kLock) << c.what; // locked from power-up
        chip.Wr(0x00, 0x0F);
        EXPECT_EQ(chip.Rd(0x00), 0) << c.what; // the reset bits clear themselves
        EXPECT_EQ(chip.Rd(0x02), kSignal) << c.what;
        EXPECT_EQ(chip.Rd(0x27), 0) << c.what;
        u.Elapse(c.lockUs - 100);
        EXPECT_EQ(chip.Rd(0x02), kSignal) << c.what;
        u.Elapse(100);
        EXPECT_EQ(chip.Rd(0x02), kSignal | kLock) << c.what;
        EXPECT_EQ(chip.On(0, 0x02), kSignal | kLock) << c.what; // only channel 1 was reset

        // The CDR held in reset stays unlocked however long; released, it needs the lock time.
        chip.Page(1);
        chip.Masked(0x0A, 0x0C, 0x0C);
        u.Elapse(1000000);
        EXPECT_EQ(chip.Rd(0x02), kSignal) << c.what;
        chip.Masked(0x0A, 0x0C, 0x08); // the override stays on, with the reset released
        u.Elapse(c.lockUs - 100);
        EXPECT_EQ(chip.Rd(0x02), kSignal) << c.what;
        u.Elapse(100);
        EXPECT_EQ(chip.Rd(0x02), kSignal | kLock) << c.what;
    }
}

TEST(SimRetimer, BypassNeedsAllThreeWritesAndLeavesNoLock) {
    Unit u(EightZ(10312500));
    Chip chip{BoardRetimer(u)};
    chip.Page(2);
    chip.Masked(0x1E, 0xE0, 0x00);
    chip.Masked(0x09, 0x20, 0x20);
    u.Elapse(10000);
    EXPECT_EQ(chip.Rd(0x02), kSignal | kLock); // two of the three: still retiming
    chip.Masked(0x3F, 0x80, 0x80);
    u.Elapse(10000);
    EXPECT_EQ(chip.Rd(0x02), kSignal);
    EXPECT_EQ(chip.Rd(0x27) << 8 | chip.Rd(0x28), 0);
    chip.Masked(0x1E, 0xE0, 0x80); // the retimed data again
    u.Elapse(4900);
    EXPECT_EQ(chip.Rd(0x02), kSignal);
    u.Elapse(100);
    EXPECT_EQ(chip.Rd(0x02), kSignal | kLock);
}

TEST(SimRetimer, AdaptationPulsesSetTheCtleForTheLossAndWidenTheEye) {
    Unit u(EightZ(10312500, R"(, "2": {"best_ctle": "0x60"}, "3": {"signal": false})"));
    Chip chip{BoardRetimer(u)};
    chip.Page(2);
    const int heo = chip.Rd(0x27), veo = chip.Rd(0x28);
    chip.Wr(0x31, 0x00); // manual CTLE, far from the channel's best
    chip.Wr(0x03, 0x30);
    const int heoOff = chip.Rd(0x27), veoOff = chip.Rd(0x28);
    EXPECT_LT(heoOff, heo);
    EXPECT_LT(veoOff, veo);
    // Without an adaptation mode a pulse changes nothing.
    chip.Masked(0x2F, 0x01, 0x01);
    chip.Masked(0x2F, 0x01, 0x00);
    EXPECT_EQ(chip.Rd(0x03), 0x30);
    struct Pulse {
        int reg, bit;
    } pulses[] = {{0x2F, 0x01}, {0x24, 0x04}};
    for (const Pulse& p : pulses)
        for (int mode : {1, 2, 3}) {
            chip.Wr(0x03, 0x30);
            chip.Masked(0x31, 0x60, mode << 5);
            chip.Masked(p.reg, p.bit, p.bit);
            EXPECT_EQ(chip.Rd(0x03), 0x30) << p.reg; // it adapts when the pulse ends
            chip.Masked(p.reg, p.bit, 0);
            EXPECT_EQ(chip.Rd(0x03), 0x60) << p.reg << " " << mode;
            EXPECT_EQ(chip.Rd(0x27), heo);
            EXPECT_EQ(chip.Rd(0x28), veo);
        }
    EXPECT_FALSE(chip.rt.Armed()); // 0x24 bit 2 alone does not capture
    // A channel without signal has nothing to adapt to.
    chip.Page(3);
    chip.Wr(0x03, 0x30);
    chip.Masked(0x2F, 0x01, 0x01);
    chip.Masked(0x2F, 0x01, 0x00);
    EXPECT_EQ(chip.Rd(0x03), 0x30);
    EXPECT_EQ(chip.Rd(0x02), 0);
    EXPECT_EQ(chip.Rd(0x27) << 8 | chip.Rd(0x28), 0);
}

TEST(SimRetimer, NoiseNarrowsTheEyeAndItsRange) {
    Unit quiet(EightZ(10312500));
    Unit noisy(EightZ(10312500, R"(, "1": {"noise": 50})"));
    Chip a{BoardRetimer(quiet)}, b{BoardRetimer(noisy)};
    EXPECT_EQ(b.On(1, 0x02), kSignal | kLock);
    const int heoA = a.On(1, 0x27), heoB = b.On(1, 0x27);
    EXPECT_NEAR(heoB, heoA / 2, 1);
    EXPECT_NEAR(b.On(1, 0x28), a.On(1, 0x28) / 2, 1);
    // The automatic range follows the smaller opening (80 mV: range 0; 160 mV: range 1).
    EXPECT_EQ(a.On(1, 0x29) >> 5 & 3, 1);
    EXPECT_EQ(b.On(1, 0x29) >> 5 & 3, 0);
    EXPECT_EQ(b.On(0, 0x27), heoA); // the other channels are quiet
}

TEST(SimRetimer, CaptureStreamIsTheEyeScaledByTheDwell) {
    Unit u(EightZ(10312500));
    Chip chip{BoardRetimer(u)};
    const std::vector<uint8_t> plain = chip.Capture(1, 0x20, 2);
    const std::vector<uint8_t> quarter = chip.Capture(1, 0x08, 2);
    const std::vector<uint8_t> four = chip.Capture(1, 0x80, 2);
    const std::vector<uint8_t> none = chip.Capture(1, 0x00, 2);
    // Two preliminary counts: channel and range in use, the openings.
    EXPECT_EQ(plain[0], 1);
    EXPECT_EQ(plain[1], 2);
    EXPECT_EQ(plain[2], chip.On(1, 0x27));
    EXPECT_EQ(plain[3], chip.Rd(0x28));
    int zeros = 0, rim = 0, saturated = 0;
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c) {
            const int p = CountAt(plain, r, c), q = CountAt(quarter, r, c), f = CountAt(four, r, c);
            if (p < 65535) {
                ASSERT_EQ(q, p / 4) << r << "," << c;
            }
            if (f < 65535) {
                ASSERT_TRUE(f >= 4 * p && f < 4 * p + 4) << r << "," << c;
            }
            ASSERT_EQ(CountAt(none, r, c), 0);
            zeros += p == 0;
            rim += p > 0 && p < 64;
            saturated += p == 65535;
        }
    EXPECT_EQ(CountAt(plain, 32, 32), 0);
    EXPECT_GT(zeros, 100);
    EXPECT_GT(rim, 10);
    EXPECT_GT(saturated, 100);
    // The same opening covers more rows of a smaller vertical range.
    auto open = [](const std::vector<uint8_t>& s) {
        int n = 0;
        for (int c = 0; c < 64; ++c) n += CountAt(s, 32, c) == 0;
        return n;
    };
    EXPECT_GT(open(chip.Capture(1, 0x20, 1)), open(chip.Capture(1, 0x20, 3)));
    // An unlocked channel: every count full.
    chip.Page(1);
    chip.Wr(0x00, 0x0F);
    const std::vector<uint8_t> dark = chip.Capture(1, 0x20, 2);
    EXPECT_EQ(dark[2] << 8 | dark[3], 0);
    EXPECT_EQ(CountAt(dark, 32, 32), 65535);
}

// The 9W8Z board's retimer carries the module's links: channels 1 and 2 its channel 17,
// 0 and 3 its channel 19; the incoming ones through the SFP cages.
TEST(SimRetimer, NineW8ZChannelsFollowTheModuleLinksAndTheCages) {
    Unit u(ParseScenario(R"({"ifboards": {"slots": {
        "0": {"type": 5},
        "1": {"type": 5, "sfp": {"0": {"light": false}}, "i2c": [{"bus": 2, "address": "0xA0", "fitted": false}]},
        "2": {"type": 5, "retimer": {"channels": {"0": {"signal": false}}}}}},
        "modules": {"slots": {"3": {"powered": false}}}})"));
    u.Elapse(10000);
    auto statuses = [&](int slot) {
        Chip chip{BoardRetimer(u, slot)};
        std::vector<int> s;
        for (int ch = 0; ch < 4; ++ch) s.push_back(chip.On(ch, 0x02));
        return s;
    };
    const int ok = kSignal | kLock;
    EXPECT_EQ(statuses(0), (std::vector<int>{ok, ok, ok, ok}));
    EXPECT_EQ(statuses(1), (std::vector<int>{ok, ok, 0, 0})); // SFP1 dark, SFP2 empty
    EXPECT_EQ(statuses(2), (std::vector<int>{0, ok, ok, ok}));
    EXPECT_EQ(statuses(3), (std::vector<int>{0, 0, 0, 0})); // no module running: no links

    // The module's links at 12890.625 Mbit/s: the 10G setting no longer fits, 12.5 does.
    Xcvr& x = u.xcvr(0);
    x.BankOf(Xcvr::kFpll)->At(0x4AC) = 80;
    x.BankOf(Xcvr::kAtxPll)->At(0x424) = 20;
    ASSERT_EQ(x.LinkKbps(), 12890625);
    EXPECT_EQ(statuses(0), (std::vector<int>{kSignal, kSignal, kSignal, kSignal}));
    Chip chip{BoardRetimer(u)};
    chip.Preset(1, 0xC074, 0x00);
    u.Elapse(4900);
    EXPECT_EQ(chip.On(1, 0x02), kSignal);
    u.Elapse(100);
    EXPECT_EQ(statuses(0), (std::vector<int>{kSignal, ok, kSignal, kSignal}));
    // Links down while the PLL recalibrates: nothing goes out, so nothing comes back
    // through the cages' loop either.
    x.BankOf(Xcvr::kFpll)->locked = false;
    EXPECT_EQ(statuses(0), (std::vector<int>{0, 0, 0, 0}));
    // Back again: the CDR needs its lock time from there.
    x.BankOf(Xcvr::kFpll)->locked = true;
    EXPECT_EQ(statuses(0), (std::vector<int>{kSignal, kSignal, kSignal, kSignal}));
    u.Elapse(5000);
    EXPECT_EQ(statuses(0), (std::vector<int>{kSignal, ok, kSignal, kSignal}));
}

// The module-side retimer keeps what the module tests rely on: every channel locked at the
// reset preset, and the scenario's rate per channel.
TEST(SimRetimer, ModuleRetimerChannelsTakeTheScenarioRates) {
    Unit u(ParseScenario(R"({"modules": {"slots": {"0": {"retimer": {"channels": {"2": {"rate_kbps": 11880000}}}}}}})"));
    Chip chip{ModuleRetimer(u)};
    const int ok = kSignal | kLock;
    EXPECT_EQ(chip.On(0, 0x02), ok);
    EXPECT_EQ(chip.On(2, 0x02), kSignal);
    chip.Preset(2, 0xBB57, 0x00);
    u.Elapse(5000);
    EXPECT_EQ(chip.On(2, 0x02), ok);
}

TEST(SimRetimer, ScenarioKeysAreRangeChecked) {
    for (const char* bad : {R"({"ifboards": {"all": {"retimer": {"channels": {"0": {"noise": 91}}}}}})",
                            R"({"ifboards": {"all": {"retimer": {"channels": {"4": {}}}}}})",
                            R"({"ifboards": {"all": {"retimer": {"channels": {"0": {"rate_kbps": 99999}}}}}})",
                            R"({"ifboards": {"all": {"retimer": {"fitted": false}}}})",
                            R"({"modules": {"all": {"retimer": {"channels": {"1": {"lock_ms": -1}}}}}})",
                            R"({"modules": {"all": {"retimer": {"channels": {"1": {"lock_ms": 600001}}}}}})"})
        EXPECT_THROW(ParseScenario(bad), ScenarioError) << bad;
    const Scenario sc = ParseScenario(
        R"({"ifboards": {"slots": {"2": {"retimer": {"channels": {"3": {"noise": 90, "lock_ms": 600000,
            "rate_kbps": 30000000, "best_ctle": "0xFF", "signal": false}}}}}}})");
    const RetimerChannelScenario& c = sc.ifBoards[2].retimer.channels[3];
    EXPECT_EQ(c.noise, 90);
    EXPECT_EQ(c.lockMs, 600000);
    EXPECT_EQ(c.rateKbps, 30000000);
    EXPECT_EQ(c.bestCtle, 0xFF);
    EXPECT_FALSE(c.signal);
    EXPECT_EQ(sc.ifBoards[1].retimer.channels[3].lockMs, 5);
}

} // namespace
} // namespace k7q::sim
