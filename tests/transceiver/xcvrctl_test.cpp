/*
 * Calls the transceiver control functions one at a time and compares the simulated channel's
 * registers with the expected bits. Where a wait must be bounded, the module's log is counted for
 * reads of the status register. The eye counts need OdiTest::Enable first, because Gxb_OdiCount is
 * given no channel and works on the target already selected. A test with its own scenario loads
 * that before anything else.
 */
#include "transceiver/xcvrctl.h"

#include "platform/console.h"
#include "ui/numtext.h"
#include "transceiver/fpgareg.h"
#include "xcvr_fixture.h"

namespace k7q::test {
namespace {

class XcvrCtlTest : public XcvrTest {};

// The chosen nibble ends up in the low half of 0x444: from 0x5A, select 1 takes 5 and gives 0xA5,
// while select 0 takes A and gives 0x5A.
TEST_F(XcvrCtlTest, TxPllSelectIsBuiltFromTheChosenNibble) {
    X().Tx(4).At(0x45C) = 0x5A;
    Gxb_SelTxPll(4, 1);
    EXPECT_EQ(X().Tx(4).At(0x444), 0xA5);
    Gxb_SelTxPll(4, 0);
    EXPECT_EQ(X().Tx(4).At(0x444), 0x5A);
    // Only 0 picks the low nibble: any other select (a typed 2 or -1) the high one.
    for (int select : {2, -1}) {
        // Puts 0x5A back first, so a call that wrote nothing could not pass on the value left by
        // the previous round.
        Gxb_SelTxPll(4, 0);
        Gxb_SelTxPll(4, select);
        EXPECT_EQ(X().Tx(4).At(0x444), 0xA5) << select;
    }
}

TEST_F(XcvrCtlTest, LoopbackTypesSetTheirFieldsAndEveryOtherTypeClearsThem) {
    struct Case {
        int type;
        uint8_t r4DC, r4F0, r4C8, r508, r474;
    };
    const Case cases[] = {{1, 0x80, 0, 0, 0x10, 1}, {2, 0, 0x80, 0x10, 0, 0}, {3, 0, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        // Types 1 and 2 are both set beforehand, so each case also proves that the other type's
        // bits are cleared; type 3 must clear both sets.
        Gxb_SetLoopback(5, 1);
        Gxb_SetLoopback(5, 2);
        Gxb_SetLoopback(5, c.type);
        auto& rx = X().Rx(5);
        EXPECT_EQ(rx.At(0x4DC) & 0x80, c.r4DC) << c.type;
        EXPECT_EQ(rx.At(0x4F0) & 0x80, c.r4F0) << c.type;
        EXPECT_EQ(rx.At(0x4C8) & 0x30, c.r4C8) << c.type;
        EXPECT_EQ(rx.At(0x508) & 0x10, c.r508) << c.type;
        EXPECT_EQ(rx.At(0x474) & 0x01, c.r474) << c.type;
    }
}

TEST_F(XcvrCtlTest, RateFlagCountsOnlyWhenExactlyOne) {
    Gxb_SetRxRate(6, 1);
    EXPECT_EQ(X().Rx(6).At(0x4E8) & 0x08, 0x08);
    Gxb_SetRxRate(6, 2);
    EXPECT_EQ(X().Rx(6).At(0x4E8) & 0x08, 0);
    Gxb_SetRxRateIn(6, 1);
    // The whole register is compared here: 27 is 0x1B with bit 3 set, 35 is 0x23 with bit 3 clear.
    EXPECT_EQ(X().Rx(6).At(0x4E8), 27);
    EXPECT_EQ(X().Tx(6).At(0x464) & 0x0E, 0);
    Gxb_SetRxRateIn(6, 2);
    EXPECT_EQ(X().Rx(6).At(0x4E8), 35);
    EXPECT_EQ(X().Tx(6).At(0x464) & 0x0E, 4);
}

class OdiTest : public XcvrCtlTest {
protected:
    // As a caller leaves the instrument: receive side selected, bus requested, monitor on.
    void Enable(int lch) {
        ReCfgTarget(2 * lch);
        ReCfgReq();
        // The masks 0x03 and 0x7B leave out bits 7 to 2 of 0x50C and bit 2 of 0x510, the bits the
        // next test reads back after a count at -31.
        ReCfg_Modify32(0x50C, 0x03, 2);
        ReCfg_Modify32(0x510, 0x7B, 0x0A);
        ReCfg_Modify32(0x5A0, 0xE7, 0xC3);
    }
};

TEST_F(OdiTest, CountsInsideAndOutsideTheEyeAndAtTheNegativeEdge) {
    Enable(0);
    const int centre = sim::Xcvr::EyeCentre(0);
    auto count = [](int v, int p) {
        // A non-zero start value keeps a count that was never stored from passing as 0.
        uint32_t c = 0xDEAD;
        EXPECT_TRUE(Gxb_OdiCount(v, p, c));
        return c;
    };
    EXPECT_EQ(count(centre, 0), 0u);
    EXPECT_EQ(count(centre, -31), X().EyeErrors(0, -31, centre));
    // Without this, the comparison with the model would also hold if both counts were 0.
    EXPECT_GT(count(centre, -31), 0u);
    EXPECT_EQ(X().Rx(0).At(0x510) & 0x04, 0);
    EXPECT_EQ(X().Rx(0).At(0x50C) >> 2 & 0x3F, 31);
    EXPECT_EQ(Row(1).size() >= 80 ? Row(1)[79] : ' ', ' ');
}

TEST_F(OdiTest, ACountNeverDoneCostsSixReadsAndLeavesAStar) {
    UseScenarioAndSelect(R"({"modules": {"slots": {"0": {"xcvr": {"count_never_done": true}}}}})");
    Enable(0);
    // Drops the transfers made by Enable, so only those of the count itself are tallied.
    Mod(0).log.clear();
    uint32_t c = 0;
    Gxb_OdiCount(sim::Xcvr::EyeCentre(0), 3, c);
    int statusReads = 0;
    for (const auto& r : Mod(0).log) statusReads += r.cmd == 0x14 && r.addr == 0x5DC;
    // Comes to 16 logged reads: the six of the wait and two more, all doubled.
    EXPECT_EQ(statusReads, 2 * (6 + 2));
    EXPECT_EQ(Row(1)[79], '*');
}

TEST_F(XcvrCtlTest, AdaptationThenTheTapsAsTheModelHoldsThem) {
    Gxb_Adapt(7, 3);
    EXPECT_EQ(X().Rx(7).adaptations, 1);
    EXPECT_EQ(Polls(), 0);
    Cls();
    Locate(1, 1);
    Gxb_PrintDfe(7);
    std::string want;
    for (int i = 1; i <= 11; ++i) want += DecStrSp(X().AdaptedTap(7, i));
    EXPECT_EQ(Row(1).substr(0, want.size()), want);
    // Rules out a row of zeros matching a model that never adapted.
    EXPECT_NE(X().AdaptedTap(7, 1), 0);
    EXPECT_EQ(X().AdaptedTap(7, 4), 0); // three taps only
}

TEST_F(XcvrCtlTest, AnEndlessAdaptationStopsAtTheBound) {
    UseScenarioAndSelect(R"({"modules": {"slots": {"0": {"xcvr": {"adapt_never_done": true}}}}})");
    AnswerErrors(1);
    Gxb_Adapt(7, 11);
    EXPECT_EQ(Errors(), std::vector<std::string>{"TimeOut Gxb_Adapt - Rd @0x400=0x40"});
    int reads = 0;
    for (const auto& r : Mod(0).log) reads += r.cmd == 0x14 && r.addr == 0x400;
    EXPECT_EQ(reads, 1 + kGxbAdaptReads); // the start bit's merge, then the wait
}

TEST_F(XcvrCtlTest, CalibrationStatusShowsBothRegistersOfTheSide) {
    keys.Type(" ");
    keys.Type(" ");
    Cls();
    Gxb_CalStatus(2, 2);
    EXPECT_EQ(Row(1).substr(0, 17), "Offset 0x100 = 00");
    EXPECT_EQ(Row(2).substr(0, 17), "Offset 0x101 = 00");
    // The target is twice the channel number for the receive side, so channel 2 gives 4.
    EXPECT_EQ(X().target, 4);
    EXPECT_EQ(X().Rx(2).releases, 1);
}

} // namespace
} // namespace k7q::test
