/*
 * Runs the two adjustment screens on keys queued in advance, then checks the simulated
 * transceiver's registers, the module's write log and the screen. A test presets registers through
 * X(), queues its keys with a closing Q, and calls the screen through Run; presets and keys must
 * be in place before that call. Recorded frames give earlier states of the screen, while Row, Cols
 * and CellAt read the final one.
 */
#include "transceiver/xcvradjust.h"

#include "sim/vidin.h"
#include "state/globals.h"
#include "transceiver/fpgareg.h"
#include "xcvr_fixture.h"

namespace k7q::test {
namespace {

class AdjustTest : public XcvrTest {
protected:
    // Catching NoMoreKeys turns a key list that fails to end the screen into a plain test failure,
    // and the checks after Run still execute.
    template <class F> void Run(F f) {
        try {
            f();
        } catch (const NoMoreKeys&) {
            ADD_FAILURE() << "the screen was still waiting for keys";
        }
    }
    // Keys one pass apart (a pass refreshes every 10 ms).
    void Keys(std::initializer_list<std::string> ks) {
        // Starting from the later clock keeps keys from falling due before the screen runs. A
        // second call carries on from the last key, so Q comes 30 ms after it.
        if (at_ == 0) at_ = std::max(NowUs(), unit().ClockUs());
        for (const auto& k : ks) {
            at_ += 30'000;
            keys.Type(k, at_);
        }
    }
    // For a blank row find_last_not_of gives npos, npos + 1 wraps to 0, and the whole string is
    // erased.
    std::string Shown(int row) {
        std::string s = Row(row);
        return s.erase(s.find_last_not_of(' ') + 1);
    }
    uint64_t at_ = 0;
};

TEST_F(AdjustTest, ChannelKeyCyclesThroughTheRange) {
    Keys({"C", "C", "C", "c"});
    std::vector<std::string> seen;
    Keys({"Q"});
    Run([] { Adj_PmaParam(17, 20); });
    for (const auto& f : rec.frames) {
        const std::string r = f.con.RowText(1).substr(0, 38);
        // Frames that repeat the last header add nothing, yet 17 can be stored again after 20. The
        // 38 characters are 35 of label and 3 of number.
        if (r.rfind("<C>", 0) == 0 && (seen.empty() || seen.back() != r)) seen.push_back(r);
    }
    const std::string h = "<C> GXB (0=SGMII,1=IO1,2=IO2,...): ";
    EXPECT_EQ(seen, (std::vector<std::string>{h + " 17", h + " 18", h + " 19", h + " 20", h + " 17"}));
    EXPECT_EQ(CellAt(1, 37).fg, 12);
}

TEST_F(AdjustTest, FieldsShowSignAndMagnitudeAndStepWithinTheirRanges) {
    X().Tx(17).At(0x414) = 25 | 0x40; // -25: at its minimum
    X().Tx(17).At(0x418) = 0x20;      // sign bit with magnitude 0
    X().Rx(17).At(0x46C) = 0x08;      // HDR: AC gain read from 0x598, up to 15
    X().Rx(17).At(0x598) = 15 << 1;
    // A digit picks a field by its distance from row 10: 1 is row 11, 6 is row 16. The first "-"
    // acts on row 10, which is selected at the start.
    Keys({"-", "1", "+", "6", "+"});
    Keys({"Q"});
    Run([] { Adj_PmaParam(17, 20); });
    const auto* first = rec.FindRow(10, "Pre-emphasis 1st post-tap : - 25");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->con.RowText(11).substr(0, 31), "Pre-emphasis 2nd post-tap : + 0");
    EXPECT_EQ(first->con.RowText(16).substr(0, 22), "AC gain 4stages : + 15");
    EXPECT_EQ(first->con.At(10, 1).fg, 12); // the selected field
    EXPECT_EQ(first->con.At(11, 1).fg, 7);
    // "-" at -25 wrote -25 again; "+" from the plus-form 0 wrote 1; "+" at 15 wrote 15 again.
    EXPECT_EQ(Writes32(0x414).size(), 1u);
    EXPECT_EQ(X().Tx(17).At(0x414) & 0x5F, 25 | 0x40);
    // The mask keeps the sign bit with the magnitude, so a leftover sign would read 0x21 and fail.
    EXPECT_EQ(X().Tx(17).At(0x418) & 0x2F, 1);
    EXPECT_EQ(Writes32(0x598).size(), 1u);
    EXPECT_EQ(X().Rx(17).At(0x598) >> 1 & 0x0F, 15);
    EXPECT_EQ(X().Rx(17).At(0x59C) >> 1 & 0x1F, 15);
    EXPECT_EQ(Shown(11), "Pre-emphasis 2nd post-tap : + 1");
}

TEST_F(AdjustTest, SettingKeysWriteTheirBitsOnTheReceiveSide) {
    X().Rx(18).At(0x470) = 0;
    X().Rx(18).At(0x46C) = 0;
    X().Rx(18).At(0x47C) = 0x10;
    X().Rx(18).At(0x430) = 7;
    // H must come before B: with HDR on, the bandwidth takes bits 5 and 4, so 0x10 steps from 1 to
    // 2 and reads 0x20. S takes the slew rate from 7 round to 0.
    Keys({"T", "T", "H", "B", "S"});
    Keys({"Q"});
    Run([] { Adj_PmaParam(18, 18); });
    EXPECT_EQ(X().Rx(18).At(0x470) >> 5, 1); // 0 -> 2 -> 1
    EXPECT_EQ(X().Rx(18).At(0x46C) & 0x08, 0x08);
    EXPECT_EQ(X().Rx(18).At(0x47C) & 0x30, 0x20); // with HDR the bandwidth takes 2 bits
    EXPECT_EQ(X().Rx(18).At(0x430) & 0x07, 0);
    EXPECT_EQ(X().Tx(18).At(0x430), 0);
    // Column 78: view, termination, HDR, bandwidth, slew rate.
    ExpectTexts({{4, 78, " 1"}, {5, 78, " 1"}, {6, 78, " 2"}});
}

TEST_F(AdjustTest, InputTotalsCapRestartOnBlankAndGreyWithoutLock) {
    // Inputs count from 0 here but from 1 on screen, so entry 2 is IN 3 on row 22.
    UseScenarioAndSelect(R"({"modules": {"slots": {"0": {"video_in": {"0": {"pvid": true},
                                                                      "2": {"never_locks": true}}}}}})");
    Fpga_WrDW(0x1804, 0x20); // the inputs lock once the output standard is set
    // Both keys fall due together, so Q follows the restart closely enough for the new total to be
    // seen at 01.
    const uint64_t t = std::max(NowUs(), unit().ClockUs()) + 1'500'000; // well over 99 passes
    keys.Type(" ", t);
    keys.Type("Q", t);
    Run([] { Adj_PmaParam(1, 20); });
    const auto* capped = rec.FindRow(20, "IN 1:  1" + std::string(11, ' ') + "99");
    ASSERT_NE(capped, nullptr);
    EXPECT_EQ(capped->con.At(20, 20).fg, 12);
    EXPECT_EQ(capped->con.At(20, 8).fg, 10);
    EXPECT_EQ(capped->con.RowText(22).substr(0, 8), "IN 3:  0");
    EXPECT_EQ(capped->con.At(22, 8).fg, 12);
    EXPECT_EQ(capped->con.At(22, 32).fg, 7); // no lock: colour 7
    EXPECT_EQ(capped->con.RowText(19).substr(0, 35), "      PVID       PVidEr       CrcEr");
    // After the blank the totals start again.
    EXPECT_EQ(Cols(20, 20, 21), "01");
    EXPECT_EQ(Writes32(0x1320), (std::vector<uint32_t>{0x480}));
    EXPECT_EQ(Writes32(0x1360), (std::vector<uint32_t>{0x480}));
}

TEST_F(AdjustTest, CounterViewShowsBothEngines) {
    Keys({"G"});
    Keys({"Q"});
    Run([] { Adj_PmaParam(1, 20); });
    EXPECT_EQ(Shown(19), "                         SFP1       SFP2");
    EXPECT_EQ(Row(23).substr(0, 23), "10Gbe Rx pkt OK      : ");
    EXPECT_EQ(Cols(3, 78, 79), " 1");
}

TEST_F(AdjustTest, DfeTapsShowTheirEncodingsAndStepWithinTheirRanges) {
    X().Rx(18).At(0x53C) = 127; // tap 1 at its maximum
    // Bit 7 is the sign of tap 2, so 0x85 is -5. Tap 6 has its sign in bit 5 and tap 11 in bit 6.
    X().Rx(18).At(0x540) = 0x85;
    X().Rx(18).At(0x550) = 0x20 | 31; // tap 6: -31, its minimum
    X().Rx(18).At(0x568) = 0;
    // Tap keys count from 0 in hex: 5, A and 9 select taps 6, 11 and 10.
    Keys({"+", "5", "-", "A", "-", "9"});
    Keys({"Q"});
    Run([] { Adj_DfeTap(18, 20); });
    const auto* f = rec.FindRow(8, "DFE TAP1 : + 127");
    ASSERT_NE(f, nullptr);
    ExpectTexts(f->con, {{9, 1, "DFE TAP2 : - 5 "},
                         {13, 1, "DFE TAP6 : - 31 "},
                         {19, 1, "                         SFP1       SFP2"}});
    // A step at the limit still writes once, with the value unchanged.
    EXPECT_EQ(Writes32(0x53C).size(), 1u);
    EXPECT_EQ(X().Rx(18).At(0x53C), 127);
    EXPECT_EQ(X().Rx(18).At(0x550) & 0x3F, 0x20 | 31);
    EXPECT_EQ(X().Rx(18).At(0x568) & 0x7F, 0x40 | 1);
    EXPECT_EQ(Shown(18), "DFE TAP11 : - 1");
    EXPECT_EQ(CellAt(17, 1).fg, 12); // tap 10 selected last
}

} // namespace
} // namespace k7q::test
