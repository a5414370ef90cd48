/*
 * Runs the transceiver register calls against a simulated module and judges them by what reached
 * it: register contents, the command log, the poll count, releases and error texts. The first
 * tests fix the command order of a masked write and the outcome when the controller stays busy or
 * the module stops answering. The later ones write fields with Wr_EmphasisGxb and read them back
 * through Rd_Emphasis, then cover refused fields and channels.
 */
#include "transceiver/fpgareg.h"
#include "transceiver/xcvrctl.h"
#include "transceiver/xcvrfield.h"

#include "platform/console.h"
#include "xcvr_fixture.h"

namespace k7q::test {
namespace {

class FpgaRegTest : public XcvrTest {};

TEST_F(FpgaRegTest, ModifyMergesUnderTheMaskThenPollsOnceWhenIdle) {
    ReCfgTarget(1);
    X().Tx(0).At(0x414) = 0xA5;
    Mod(0).log.clear();
    ReCfg_Modify32(0x414, 0x0F, 0x03);
    // Bits outside the mask survive: 0xA5 keeps 0xA0 and takes 0x03 below it.
    EXPECT_EQ(X().Tx(0).At(0x414), 0xA3);
    // Read, write, then the first poll finds the controller idle... once the write's busy
    // time has passed; the unit clock runs on with every poll.
    ASSERT_GE(Mod(0).log.size(), 3u);
    EXPECT_EQ(Mod(0).log[0].cmd, 0x14);
    EXPECT_EQ(Mod(0).log[1].cmd, 0x13);
    EXPECT_EQ(Mod(0).log[2].cmd, 0x0B);
    // Everything after the read and the write has to be a poll, so a stray extra command breaks
    // this equality.
    EXPECT_EQ(Polls(), static_cast<int>(Mod(0).log.size()) - 2);
    EXPECT_TRUE(Errors().empty());
    // Mask 0 writes the old value back and still waits.
    Mod(0).log.clear();
    ReCfg_Modify32(0x414, 0, 0xFF);
    EXPECT_EQ(Writes32(0x414), std::vector<uint32_t>{0xA3});
    EXPECT_GE(Polls(), 1);
    // Fpga_Modify32 never polls.
    Mod(0).log.clear();
    Fpga_Modify32(0x414, 0xF0, 0x50);
    EXPECT_EQ(Polls(), 0);
    EXPECT_EQ(X().Tx(0).At(0x414), 0x53);
}

TEST_F(FpgaRegTest, StuckControllerCosts3000PollsAndOneMessageThenTheSequenceGoesOn) {
    UseScenarioAndSelect(R"({"modules": {"slots": {"0": {"xcvr": {"busy_stuck": true}}}}})");
    AnswerErrors(1);
    Wr_Emphasis(1, 4, 20);
    // The request times out with its message; the waits of the VOD write and the release
    // within the same action end at once. All three writes were made.
    EXPECT_EQ(Errors(), std::vector<std::string>{"TimeOut ReCfg_Modify32 - Rd @0x1000=0x40"});
    EXPECT_EQ(keys.Pending(), 0u);
    // The timeout is paid once per action; if the two later waits also ran to their limit, the
    // count would exceed 3000.
    EXPECT_EQ(Polls(), 3000);
    EXPECT_EQ(X().Tx(0).At(0x424) & 0x1F, 20);
    EXPECT_EQ(X().Tx(0).releases, 1);
}

TEST_F(FpgaRegTest, AModuleThatStopsAnsweringGetsNoWriteAndNoPollStorm) {
    UseScenarioAndSelect(R"({"modules": {"slots": {"0": {"never_ack": true}}}})");
    AnswerErrors(1);
    // The merge needs the old register value, so a failed read has to end the call before the
    // write.
    ReCfg_Modify32(0x414, 0xFF, 0x12);
    EXPECT_EQ(Errors().size(), 1u);
    EXPECT_TRUE(Writes32(0x414).empty());
    EXPECT_EQ(Polls(), 0);
}

TEST_F(FpgaRegTest, ByteAccessKeepsTheLowByte) {
    Fpga_WrByte(0x1008, 0x1A5);
    EXPECT_EQ(Mod(0).regs.Peek(0x1008, 1), 0xA5u);
    EXPECT_EQ(Fpga_RdByte(0x1008), 0xA5);
}

// ---- Fields ---------------------------------------------------------------------------

TEST_F(FpgaRegTest, SignMagnitudeFieldWritesUnderItsMaskAndReadsBack) {
    X().Tx(0).At(0x414) = 0x80; // outside the mask: kept
    Wr_EmphasisGxb(0, 0, -19);
    // Bit 6 carries the sign and the bits below it the magnitude: -19 becomes 0x40 | 0x13 = 0x53.
    EXPECT_EQ(X().Tx(0).At(0x414), 0x80 | 0x53);
    int32_t v = 0;
    Rd_Emphasis(0, 0, v);
    EXPECT_EQ(v, -19);
    Wr_EmphasisGxb(0, 0, 0);
    Rd_Emphasis(0, 0, v);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(X().Tx(0).At(0x414), 0x80);
}

TEST_F(FpgaRegTest, DcGainCodesReadBackAsTheirGain) {
    // The 12-bit code grows in ever smaller steps: 64 per gain from 8 to 14, 8 from 15 to 21, 1
    // from 22 to 28. Gain 14 gives 3584 + 7 * 64 = 4032; 40 is clamped to 28.
    const std::pair<int, int> cases[] = {{7, 3584}, {8, 3648}, {14, 4032}, {15, 4040},
                                         {21, 4088}, {22, 4089}, {28, 4095}, {40, 4095}};
    for (auto [g, code] : cases) {
        Wr_EmphasisGxb(3, 5, static_cast<int16_t>(g));
        EXPECT_EQ(X().Rx(3).At(0x468) | (X().Rx(3).At(0x470) & 0x0F) << 8, code) << g;
        int32_t v = -1;
        Rd_Emphasis(3, 5, v);
        EXPECT_EQ(v, std::min(g, 28)) << g;
    }
}

TEST_F(FpgaRegTest, AcGainGoesToBothRegistersAndReadsTheOneTheModeBitSelects) {
    Wr_EmphasisGxb(2, 6, 18);
    EXPECT_EQ(X().Rx(2).At(0x59C) >> 1 & 0x1F, 18);
    // This register holds just four bits of the gain, so 18 (binary 10010) is cut to 2.
    EXPECT_EQ(X().Rx(2).At(0x598) >> 1 & 0x0F, 2);
    int32_t v = 0;
    X().Rx(2).At(0x46C) |= 0x08;
    Rd_Emphasis(2, 6, v);
    EXPECT_EQ(v, 2);
    X().Rx(2).At(0x46C) &= ~0x08;
    Rd_Emphasis(2, 6, v);
    EXPECT_EQ(v, 18);
}

TEST_F(FpgaRegTest, ReadOfAFieldPastSevenSaysSoAndReleases) {
    AnswerErrors(1);
    int32_t v = 77;
    const int before = X().Rx(1).releases;
    Rd_Emphasis(1, 8, v);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Rd_Emphasis - Ctl value Error 8"});
    // The output argument keeps its old value on a refused field, so a caller can't tell the
    // failure from v alone.
    EXPECT_EQ(v, 77);
    EXPECT_EQ(X().Rx(1).releases, before + 1);
}

TEST_F(FpgaRegTest, AChannelPast23IsRefusedWithNothingWritten) {
    AnswerErrors(2);
    int32_t v = 0;
    Rd_Emphasis(24, 0, v);
    Gxb_SetLoopback(24, 1);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Rd_Emphasis - Invalid channel: 24",
                                                  "Gxb_SetLoopback - Invalid channel: 24"}));
    EXPECT_EQ(X().spaceWrites, 0);
}

} // namespace
} // namespace k7q::test
