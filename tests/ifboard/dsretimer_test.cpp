// The interface-board retimer routines against the simulated boards: the eye capture of
// a 9W8Z board (slot 0) and of a TQVA board (slot 4), both in debug mode, and the channel
// set-up of the ZQVA menu. The retimer's transfer log shows what reached the chip.
#include "ifboard/dsretimer.h"

#include "hwaccess/if_fixture.h"
#include "hwaccess/ifdebug.h"
#include "ifboard/i2cpic.h"
#include "sim/retimer.h"
#include "state/globals.h"

#include <memory>
#include <utility>
#include <vector>

namespace k7q::test {
namespace {

using RegVal = std::pair<int, int>;

class DsRetimerTest : public IfTest {
protected:
    void SetUp() override {
        IfTest::SetUp();
        UseBoards("");
    }
    // slot0: extra keys of slot 0's board ("" for none).
    void UseBoards(const std::string& slot0) {
        Use(R"({"ifboards": {"slots": {"0": {"family": "ZQVA", "type": 5, "variant": "0x20")" + slot0 +
            R"(}, "4": {"family": "TQVA", "type": 4, "state": "debug320"}}}})");
        sx = 0;
        Zqva_EnterDebug(sx);
        unit().SetTracing(true);
        rec.frames.clear();
    }
    void Tqva() {
        int m = 4;
        VSelMod(m);
        Tqva_ComIni(320000);
        gPicI2cBus = 0;
    }
    sim::Retimer& Rt(int slot) { return *Pic(slot).I2cAs<sim::Retimer>(0, 0x30); }
    // The register writes that reached the chip, and the lengths of the reads at 0x25.
    std::vector<RegVal> Writes(int slot) {
        std::vector<RegVal> out;
        for (const auto& t : Rt(slot).log)
            if (t.wr.size() == 2 && t.nrd == 0) out.push_back({t.wr[0], t.wr[1]});
        return out;
    }
    std::vector<int> CapReads(int slot) {
        std::vector<int> out;
        for (const auto& t : Rt(slot).log)
            if (t.wr.size() == 1 && t.wr[0] == 0x25) out.push_back(t.nrd);
        return out;
    }
    // The whole matrix is the chip's eye after the stream's two leading counts, as the
    // chip saw it with the range registers the capture set (r11, r2c); the restore has
    // changed them since.
    void ExpectEye(int slot, int ch, const EomMatrix& m, int r11, int r2c) {
        sim::Retimer& rt = Rt(slot);
        const int keep11 = rt.Reg(ch, 0x11), keep2c = rt.Reg(ch, 0x2C);
        rt.Reg(ch, 0x11) = static_cast<uint8_t>(r11);
        rt.Reg(ch, 0x2C) = static_cast<uint8_t>(r2c);
        int zero = 0, high = 0;
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 64; ++c) {
                ASSERT_EQ(m[r][c], Rt(slot).Count(ch, r, c)) << r << "," << c;
                zero += m[r][c] == 0;
                high += m[r][c] > 255;
            }
        // Both bytes of a count matter, and the eye is not flat.
        EXPECT_GT(zero, 0);
        EXPECT_GT(high, 0);
        rt.Reg(ch, 0x11) = static_cast<uint8_t>(keep11);
        rt.Reg(ch, 0x2C) = static_cast<uint8_t>(keep2c);
    }
    int sx = 0;
};

// The chip's reset values: 0x11 0xA0, 0x2C 0x40, 0x3E 0x80.
TEST_F(DsRetimerTest, ZqvaCaptureWritesItsTablesAndReadsRowsInGroups) {
    struct Case {
        int range, r11, r2c;
    } cases[] = {
        {4, 0x00, 0x40}, // automatic: fixed range bits cleared, auto on
        {2, 0x80, 0x00}, // range 2 in bits 7-6, bit 5 cleared, auto off
        {5, 0x40, 0x00}, // no range check: 5 x 64 cut to bits 7-5 is range 1
    };
    for (const Case& c : cases) {
        UseBoards("");
        EomMatrix m{};
        Zqva_DF410_Eom(sx, 0, 0x30, 2, c.range, 0x20, 16, m);
        const std::vector<RegVal> want = {{0xFF, 6},    {0x2A, 0x20}, {0x3E, 0x00},       {0x2C, c.r2c},
                                          {0x11, c.r11}, {0x22, 0x00}, {0x24, 0x81},       {0x24, 0x00},
                                          {0x2C, 0x40}, {0x11, c.r11 | 0x20}, {0x3E, 0x80}};
        EXPECT_EQ(Writes(0), want) << c.range;
        std::vector<int> reads(1, 4);
        reads.insert(reads.end(), 256, 32);
        EXPECT_EQ(CapReads(0), reads) << c.range;
        // Set-up: 2 plain writes and 5 masked (read + write); restore: 4 masked.
        EXPECT_EQ(Rt(0).log.size(), 12u + 1 + 256 + 8) << c.range;
        ExpectEye(0, 2, m, c.r11, c.r2c);
        sim::Retimer& rt = Rt(0);
        EXPECT_EQ(rt.Page(), 2);
        EXPECT_EQ(rt.Reg(2, 0x11), c.r11 | 0x20);
        EXPECT_EQ(rt.Reg(2, 0x2C), 0x40);
        EXPECT_EQ(rt.Reg(2, 0x3E), 0x80);
        EXPECT_EQ(rt.Reg(2, 0x24) & 0x81, 0);
        EXPECT_FALSE(rt.Armed());
        EXPECT_EQ(rt.Reg(2, 0x2A), 0x20);
        EXPECT_EQ(rt.Reg(0, 0x2A), 0); // the other channels untouched
        EXPECT_TRUE(Errors().empty());
    }
    // The page of channel 2 stays: a plain access lands on channel 2's registers.
    std::array<int, 2> d{};
    Zqva_I2C_Rd(sx, 0, 0x30, 0x2A, 1, d);
    EXPECT_EQ(d[0], 0x20);
}

TEST_F(DsRetimerTest, ZqvaGroupSizesFillTheRowAndOthersAreRefusedBeforeAnyWrite) {
    for (int n : {1, 64}) {
        UseBoards("");
        EomMatrix m{};
        Zqva_DF410_Eom(sx, 0, 0x30, 1, 2, 8, n, m);
        EXPECT_EQ(CapReads(0).size(), 1u + 64 * 64 / n) << n;
        ExpectEye(0, 1, m, 0x80, 0x00);
    }
    for (int n : {0, 24, 65, -16}) {
        UseBoards("");
        EomMatrix m{};
        m[0][0] = 7;
        AnswerErrors(1);
        Zqva_DF410_Eom(sx, 0, 0x30, 1, 2, 8, n, m);
        EXPECT_TRUE(Rt(0).log.empty()) << n;
        EXPECT_EQ(m[0][0], 7) << n;
        EXPECT_EQ(Errors(), (std::vector<std::string>{"Zqva_DF410_Eom - Invalid words per read: " + std::to_string(n) +
                                                      " (1-64, dividing 64)"}))
            << n;
    }
}

TEST_F(DsRetimerTest, TqvaCaptureReadsWholeRowsAtTheSharedBus) {
    Tqva();
    EomMatrix m{};
    Tqva_DF410_Eom(3, 4, 0xC0, m);
    std::vector<int> reads(1, 4);
    reads.insert(reads.end(), 64, 128);
    EXPECT_EQ(CapReads(4), reads);
    const std::vector<RegVal> want = {{0xFF, 7},    {0x2A, 0xC0}, {0x3E, 0x00}, {0x2C, 0x40},
                                      {0x11, 0x00}, {0x22, 0x00}, {0x24, 0x81}, {0x24, 0x00},
                                      {0x2C, 0x40}, {0x11, 0x20}, {0x3E, 0x80}};
    EXPECT_EQ(Writes(4), want);
    ExpectEye(4, 3, m, 0x00, 0x40);
    EXPECT_TRUE(Rt(0).log.empty()); // the ZQVA board's retimer heard nothing
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DsRetimerTest, CaptureOfAMissingRetimerStopsAtItsFirstFailure) {
    UseBoards(R"(, "i2c": [{"bus": 0, "address": "0x30", "fitted": false}])");
    EomMatrix m{};
    m[5][5] = 9;
    AnswerErrors(3);
    Zqva_DF410_Eom(sx, 0, 0x30, 0, 2, 8, 16, m);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"I2C error  Add30 Bus00 - Board A"}));
    EXPECT_EQ(m[5][5], 0);
}

TEST_F(DsRetimerTest, ChannelSetUpWritesItsSeventeenStepsWithModesCutToFiveBits) {
    sim::Retimer& rt = Rt(0);
    // Bits the masks must keep.
    rt.Reg(1, 0x14) = 0x7F;
    rt.Reg(1, 0x1B) = 0xFF;
    rt.Reg(1, 0x18) = 0xF5;
    rt.Reg(1, 0x08) = 0xE0;
    rt.Reg(1, 0x1F) = 0xFF;
    rt.Reg(1, 0x1E) = 0xFF;
    Zqva_DF410_ChIni(sx, 0, 0x30, 1, 0x35, 0x2A);
    const std::vector<RegVal> want = {{0xFF, 5},    {0x14, 0xBF}, {0x09, 0x0C}, {0x1B, 0xFC}, {0x09, 0x0C},
                                      {0x18, 0x85}, {0x09, 0x8C}, {0x08, 0xF5}, {0x09, 0xCC}, {0x1F, 0xEA},
                                      {0x1E, 0xFF}, {0x30, 0x00}, {0x30, 0x08}, {0x30, 0x0B}, {0x0D, 0x20},
                                      {0x09, 0xEC}, {0x1E, 0x9F}};
    EXPECT_EQ(Writes(0), want);
    EXPECT_EQ(rt.Page(), 1);
    EXPECT_EQ(rt.Reg(1, 0x09), 0xEC);
    EXPECT_EQ(rt.Reg(0, 0x09), 0x04); // other channels keep their reset values
    EXPECT_TRUE(Errors().empty());
}

// The 8Z board's ports show its cages' SFP pins: port A bit 4 high, bits 3-2 SFP1's module
// absent and receiver loss of signal, port B bits 4-3 SFP2's. The link check wants port A
// at 0x1C, which the board gives only with SFP1's cage empty.
TEST_F(DsRetimerTest, PortPinsFollowTheCagesAndTheLinkCheckWantsSfp1Empty) {
    struct Case {
        const char* slot4;
        int pa, pb;
    } cases[] = {
        {"", 0x10, 0x02},
        {R"(, "i2c": [{"bus": 1, "address": "0xA0", "fitted": false}])", 0x1C, 0x02},
        {R"(, "sfp": {"0": {"light": false}})", 0x14, 0x02},
        {R"(, "i2c": [{"bus": 2, "address": "0xA0", "fitted": false}])", 0x10, 0x1A},
        {R"(, "sfp": {"1": {"light": false}})", 0x10, 0x0A},
    };
    for (const Case& c : cases) {
        Use(std::string(R"({"ifboards": {"slots": {"4": {"family": "TQVA", "type": 4, "state": "debug320")") + c.slot4 +
            "}}}}");
        Tqva();
        int pa = -1, pb = -1;
        Tqva_DbgRdPA(pa);
        Tqva_DbgRdPB(pb);
        EXPECT_EQ(pa, c.pa) << c.slot4;
        EXPECT_EQ(pb, c.pb) << c.slot4;
        int type = 4, ok = -1;
        Tqva_Chk_Com(type, ok);
        EXPECT_EQ(ok, c.pa == 0x1C ? 1 : 0) << c.slot4;
    }
    // A module pulled out while the board runs: the pins follow at once.
    Use(R"({"ifboards": {"slots": {"4": {"family": "TQVA", "type": 4, "state": "debug320"}}}})");
    Tqva();
    Pic(4).cages[1].light = false;
    int pb = -1;
    Tqva_DbgRdPB(pb);
    EXPECT_EQ(pb, 0x0A);
}

// The ZQVA 9W8Z board end to end through its PIC: a dark SFP1 leaves channel 2 (S1Rx)
// without signal while the module's link keeps the others locked; a rate preset that the
// link's rate does not fit drops the lock, and the 10G preset brings it back 5 ms later.
TEST_F(DsRetimerTest, NineW8ZChannelsThroughThePic) {
    UseBoards(R"(, "sfp": {"0": {"light": false}})");
    auto status = [&](int ch) {
        Zqva_I2C_WrMsk(sx, 0, 0x30, 0xFF, 0xFF, ch + 4);
        std::array<int, 2> d{};
        Zqva_I2C_Rd(sx, 0, 0x30, 0x02, 1, d);
        return d[0];
    };
    EXPECT_EQ(status(0), 0x18);
    EXPECT_EQ(status(1), 0x18);
    EXPECT_EQ(status(2), 0x00);
    EXPECT_EQ(status(3), 0x18);
    int pa = -1;
    Zqva_DbgRdPA(sx, pa);
    EXPECT_EQ(pa, 0x14); // SFP1 plugged, dark
    auto preset = [&](int word, int divider) {
        Zqva_I2C_WrMsk(sx, 0, 0x30, 0xFF, 0xFF, 1 + 4);
        for (auto [reg, v] : std::vector<RegVal>{{0x60, word & 0xFF}, {0x61, word >> 8}, {0x62, word & 0xFF},
                                                  {0x63, word >> 8}, {0x64, 0xFF}, {0x09, 0x04}, {0x18, divider}})
            Zqva_I2C_WrMsk(sx, 0, 0x30, reg, 0xFF, v);
        Zqva_I2C_WrMsk(sx, 0, 0x30, 0x0A, 0x0C, 0x0C);
        Zqva_I2C_WrMsk(sx, 0, 0x30, 0x0A, 0x0C, 0x00);
    };
    preset(0xBB57, 0x00); // 12G: not the link's 10312.5 Mbit/s
    unit().Elapse(100000);
    EXPECT_EQ(status(1), 0x08);
    preset(0xB390, 0x00);
    EXPECT_EQ(status(1), 0x08); // the PIC's few transfers take far less than 5 ms
    unit().Elapse(5000);
    EXPECT_EQ(status(1), 0x18);
    EXPECT_TRUE(Errors().empty());
}

} // namespace
} // namespace k7q::test
