// The set-up of the loop-back test logic against the simulated modules' transceivers.
#include "production/loop_fixture.h"
#include "sim/modgen.h"

namespace k7q::test {
namespace {

using sim::ModGen;

// Receive-rate mode and transmit-select flag of a standard code, seen in the module: the
// BwO the rate's status gives (rate table method, GXB_Type 0x100), and the transmit
// selection copied from the nibble the flag picks of 0x45C (0x5A: flag 1 gives 0xA5,
// flag 0 gives 0x5A, no copy leaves 0).
TEST_F(LoopTest, StandardCodesChooseRateAndTransmitSelection) {
    struct Case {
        int code, bwo, txSel;
    } cases[] = {
        {0x06, 1, 0xA5}, // 1080p 3G
        {0x42, 0, 0xA5}, // 1080i at 6G: an HD standard gets 1G5
        {0x47, 2, 0x5A}, // 1080p 50 Hz at 6G
        {0x86, 3, 0xA5}, // 1080p at 12G
        {0xC6, 1, 0x00}, // PMA only: no rate, no copy, BwO 1 all the same
        {0x01, 1, 0x5A}, // SD 50 Hz
        {0x08, 1, 0xA5}, // undefined: its message, then flags taken as 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Use(R"({"modules": {"all": {"gen": {"gxb_type": "0x100"}}}})");
        unit().xcvr(0).Tx(20).At(0x45C) = 0x5A;
        keys.Type(" ");
        LpTst_IniStd(0, c.code, 67, 67, 67, 0x01);
        EXPECT_EQ(unit().xcvr(0).Pma(20, kPmaBwO), c.bwo);
        EXPECT_EQ(unit().xcvr(0).Tx(20).At(0x444), c.txSel);
        EXPECT_EQ(unit().xcvr(0).Pma(17, kPmaBwO), c.bwo);
    }
}

TEST_F(LoopTest, ABadRateStatusRepeatsTheLastGoodBwOOfTheCall) {
    // Slot 0 sets 12G (BwO 3) everywhere; slot 1's first channel (20) reports a status
    // with no BwO: it gets the 3 of slot 0, its later channels their own value.
    Use(R"({"modules": {"all": {"gen": {"gxb_type": "0x100"}},
                        "slots": {"1": {"xcvr": {"rx_rate_stuck_lch": 20, "rx_rate_stuck_field": 16}}}}})",
        0x03);
    keys.Type(" ");
    IniGxPreset(0, 3, 1, 67, 67, 67, 0x03);
    EXPECT_EQ(Errors(), std::vector<std::string>{"RxRate status error:10"});
    EXPECT_EQ(unit().xcvr(0).Pma(20, kPmaBwO), 3);
    EXPECT_EQ(unit().xcvr(1).Pma(20, kPmaBwO), 3);
    EXPECT_EQ(unit().xcvr(1).Pma(18, kPmaBwO), 3);
}

TEST_F(LoopTest, IniGxPresetHoldsTheChannelsInResetWhileItSetsThemUp) {
    LpTst_IniStd(0, 0x06, 18, 72, 67, 0x01);
    // Reset first, release last, for the chosen module only.
    std::vector<ModGen::Write> resets;
    for (const auto& w : unit().gen(0).writes)
        if (w.addr != 0x1002) resets.push_back(w);
    EXPECT_EQ(resets, (std::vector<ModGen::Write>{{0x1003, 2, 1},
                                                  {0x1040, 0x1FFF1E, 4},
                                                  {0x1044, 0x1FFF1E, 4},
                                                  {0x1040, 0, 4},
                                                  {0x1044, 0, 4}}));
    EXPECT_EQ(unit().module(0).regs.Peek(0x1248), 0x10026u);
    EXPECT_TRUE(unit().gen(1).writes.empty());

    sim::Xcvr& x = unit().xcvr(0);
    sim::Xcvr& untouched = unit().xcvr(1);
    // PO1 of the presets: 18 gives 0, 72 gives -10, 67 gives -6; K7Q gets preset 0 (VOD 30).
    for (int lch : {20, 18}) EXPECT_EQ(x.Pma(lch, kPmaPO1), 0) << lch;
    for (int lch : {19, 17, 16, 15}) EXPECT_EQ(x.Pma(lch, kPmaPO1), -10) << lch;
    for (int lch : {1, 2, 3, 4, 8, 9, 10, 11, 12, 13, 14}) EXPECT_EQ(x.Pma(lch, kPmaPO1), -6) << lch;
    EXPECT_EQ(x.Pma(6, kPmaVOD), 30);
    // SGM and Y5 are never touched, MONR and MV only on their transmit side.
    for (int lch : {5, 7}) {
        EXPECT_EQ(x.Tx(lch).reg, untouched.Tx(lch).reg) << lch;
        EXPECT_EQ(x.Rx(lch).reg, untouched.Rx(lch).reg) << lch;
    }
    for (int lch : {15, 16}) EXPECT_EQ(x.Rx(lch).reg, untouched.Rx(lch).reg) << lch;
}

TEST_F(LoopTest, WithoutReconfigurationNothingIsWritten) {
    gEnGxRcfg = 0;
    IniGxPreset(0, 0, 1, 67, 67, 67, 255);
    EXPECT_TRUE(rec.FindRow(24, "gEnGxRcfg=0 -> No GX reconfig! "));
    for (int s = 0; s < 8; ++s) EXPECT_TRUE(unit().gen(s).writes.empty()) << s;
    EXPECT_EQ(unit().xcvr(0).spaceWrites, 0);
}

TEST_F(LoopTest, SetStdWritesAndRestartsEveryCheckerOfTheChosenModules) {
    Use(R"({"loopback": {"faults": [{"channel": "0.MIX1", "crc_per_read": 9, "first_reads": 1}]}})");
    LpTst_SetStd(0, 0x46, 0x05);
    LpTst_SetPat(0, kPatEq, 0x05);
    for (int s : {0, 2}) {
        const auto& l = lb().logic[s];
        EXPECT_EQ(l.std, 0x46u);
        EXPECT_EQ(l.record, 0x46u);
        for (int lch = 1; lch <= 20; ++lch) {
            EXPECT_EQ(l.checkStd[lch], 0x46u) << lch;
            EXPECT_EQ(l.reads[lch], 1) << lch;
            EXPECT_EQ(l.pattern[lch], static_cast<uint32_t>(kPatEq)) << lch;
        }
    }
    EXPECT_EQ(lb().logic[1].stdWrites, 0);
    EXPECT_EQ(lb().logic[1].patternWrites, 0);
    // The read after the write took the fault's errors: the next read starts clean.
    EXPECT_EQ(lb().Checker(0, 1) & 0x7F, 0u);
}

} // namespace
} // namespace k7q::test
