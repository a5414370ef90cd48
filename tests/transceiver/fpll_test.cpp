/*
 * Runs the PLL setup screens against the simulated transceiver and compares the printed text with
 * the registers and lock state left behind. Keys are queued before each call because the screens
 * wait for them, and the cursor is set to a known place where row positions matter. Changing
 * dividers drops the lock until a recalibration, which is why the tests check lock state as well
 * as divider values.
 */
#include "transceiver/fpll.h"

#include "state/globals.h"
#include "transceiver/fpgareg.h"
#include "xcvr_fixture.h"

namespace k7q::test {
namespace {

class FpllTest : public XcvrTest {
protected:
    // The printed lines from row `from` on, as the last frame shows them, trimmed.
    std::vector<std::string> Lines(int from, int count) {
        std::vector<std::string> v;
        for (int r = from; r < from + count; ++r) {
            std::string s = Row(r);
            // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole
            // row is erased and compares equal to "".
            s.erase(s.find_last_not_of(' ') + 1);
            v.push_back(s);
        }
        return v;
    }
};

TEST_F(FpllTest, LinkSpeedsPrintTheirBlocksAndRelockThePlls) {
    struct Case {
        int speed;
        std::vector<std::string> block;
        int cdr4C8;
    };
    // The printed clocks fit 161.1328125 MHz * M / (N * C). For speed 0 that is 161.1328125 * 64 /
    // 3 = 3437.5, and 3437.5 / 22 = 156.25, / 20 = 171.875, / 11 = 312.5.
    const Case cases[] = {
        {0,
         {"", "Fpll_10Gbe :", "------------", "M  : 64   -   N  : 3   -   C0 : 22   -   C1 : 20   -   C2 : 11",
          "outclk0 @ 156.25 MHz", "outclk1 @ 171.875 MHz", "outclk2 @ 312.5 MHz", "", "ATXPLL :", "--------",
          "M  : 16"},
         0xB2},
        {2,
         {"", "Fpll_10Gbe :", "------------", "M  : 40   -   N  : 3   -   C0 : 11   -   C1 : 11   -   C2 : 7",
          "outclk0 @ 195.3125 MHz", "outclk1 @ 195.3125 MHz", "outclk2 @ 306.9196428571428 MHz", "", "ATXPLL :",
          "--------", "M  : 20"},
         0xB6},
    };
    for (const Case& c : cases) {
        Cls();
        Locate(1, 1);
        keys.Type(" ");
        Mod(0).log.clear();
        Set_10GbeSpeed(c.speed);
        EXPECT_EQ(Lines(1, 11), c.block) << c.speed;
        EXPECT_EQ(Row(13).substr(0, 25), "Press any key to continue");
        // Bit 3 is masked out of the comparison, so its state doesn't matter here.
        EXPECT_EQ(X().Rx(17).At(0x4C8) & 0xF7, c.cdr4C8);
        EXPECT_EQ(X().Rx(19).At(0x4C8) & 0xF7, c.cdr4C8);
        // Receive recalibration masks: channel 17, then 19.
        EXPECT_EQ(Writes32(0x1058), (std::vector<uint32_t>{1u << 17, 0, 1u << 19, 0}));
        EXPECT_TRUE(X().PllLocked(65)) << c.speed;
        EXPECT_TRUE(X().PllLocked(66)) << c.speed;
    }
}

TEST_F(FpllTest, APllThatNeverLocksStaysUnlockedAfterItsCalibration) {
    UseScenarioAndSelect(R"({"modules": {"slots": {"0": {"xcvr": {"pll_never_locks": 65}}}}})");
    keys.Type(" ");
    Set_10GbeSpeed(1);
    EXPECT_FALSE(X().PllLocked(65));
    // One PLL failing to lock must not stop the sequence: the other is still brought up.
    EXPECT_TRUE(X().PllLocked(66));
}

TEST_F(FpllTest, FpllValueShowsTheWindowThenTheFixedDividers) {
    keys.Type(" ");
    keys.Type(" ");
    Cls();
    Locate(1, 1);
    Fpll_Value();
    EXPECT_EQ(Lines(9, 5), (std::vector<std::string>{"", "M  : 24", "N  : 1", "C0 : 6", "C1 : 10"}));
    // FindRow searches the recorded frames, whereas Lines sees the last one, so a value shown
    // earlier can still be checked.
    EXPECT_NE(rec.FindRow(2, "M  : 40"), nullptr);
    EXPECT_EQ(X().BankOf(64)->At(0x4AC), 24);
    // Each request needs its matching release, or the bank would stay held after the call.
    EXPECT_EQ(X().BankOf(64)->requests, 2);
    EXPECT_EQ(X().BankOf(64)->releases, 2);
    EXPECT_FALSE(X().PllLocked(64)); // changed, and not recalibrated
}

TEST_F(FpllTest, AZeroedDividerPrintsEInsteadOfDividing) {
    UseScenarioAndSelect(
        R"({"modules": {"slots": {"0": {"xcvr": {"zero_divider_target": 64, "zero_divider_reg": "0x440"}}}}})");
    keys.Type(" ");
    Cls();
    Locate(1, 1);
    Fpll_SetMNC(30, 0, 10, 0);
    EXPECT_EQ(Lines(2, 3), (std::vector<std::string>{"M  : 30   -   N  : 0   -   C0 : 10   -   C1 : 0",
                                                      "ckx @E MHz", "ckvlc @E MHz"}));
    EXPECT_TRUE(X().PllLocked(64)); // recalibrated
}

TEST_F(FpllTest, ChargePumpEditorStartsFromItsDefaultAndRewritesAtTheLimit) {
    Mod(0).regs.Poke(0x1248, 0x12345);
    for (int i = 0; i < 20; ++i) keys.Type(KeyUp);
    keys.Type("x");
    keys.Type("q");
    Adj_FpllCp();
    std::vector<uint32_t> w = Writes32(0x1248);
    // One write comes before any key and one follows each of the 20 Ups; "x" and "q" add none. The
    // low byte starts at 0x16 = 22, whatever the register held, and reaches 0x29 = 41 after 19
    // Ups.
    ASSERT_EQ(w.size(), 21u);
    EXPECT_EQ(w[0], 0x10116u);
    EXPECT_EQ(w[19], 0x10129u);
    EXPECT_EQ(w[20], 0x10129u); // Up at 41 writes 41 again
    EXPECT_EQ(Row(1), "fpll_cp (hexa) = 00010129" + std::string(55, ' '));
    EXPECT_EQ(Row(3).substr(0, 49), "cp_setting (0..41)               <Up>/<Dw>     41");
}

} // namespace
} // namespace k7q::test
