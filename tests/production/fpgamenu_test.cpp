// The module FPGA menus on modules running the loop-back test image: the set-up at entry,
// the generator codes and the live video-status table.
#include "hwaccess/failrule.h"
#include "production/fpgamenu.h"

#include "hwaccess/modreg.h"
#include "production/loop_fixture.h"
#include "state/globals.h"

namespace k7q::test {
namespace {

class FpgaMenuTest : public LoopTest {};

TEST_F(FpgaMenuTest, ChkLnkSetsTheLogicUpOnlyForAnotherStandard) {
    gOutStd = 0x06;
    keys.Type("Q");
    int Sx = 0;
    QZ27t_ChkLnkMenu(Sx);
    EXPECT_EQ(lb().logic[0].record, 0x06u);
    EXPECT_EQ(lb().logic[3].pattern[1], 0x6666u);
    // Entered again with the standard it holds: one read of the record, nothing written.
    const int before = Mod(0).commands;
    const int writes = lb().logic[0].stdWrites + lb().logic[0].patternWrites;
    keys.Type("Q");
    QZ27t_ChkLnkMenu(Sx);
    EXPECT_EQ(Mod(0).commands - before, 1);
    EXPECT_EQ(lb().logic[0].stdWrites + lb().logic[0].patternWrites, writes);
}

TEST_F(FpgaMenuTest, ChkLnkGeneratorCodesPerChannel) {
    gOutStd = 0x06;
    SetUpStd(0x06);
    keys.Type("J");
    keys.Type("Q");
    int Sx = 0;
    QZ27t_ChkLnkMenu(Sx);
    const std::vector<std::pair<int, uint32_t>> want = {{1, 0x11}, {2, 0x1A}, {7, 0x07}, {8, 0x08}, {20, 0x2C}};
    for (int slot : {0, 5})
        for (auto [lch, code] : want) EXPECT_EQ(lb().logic[slot].pattern[lch], code) << slot << " " << lch;
}

TEST_F(FpgaMenuTest, VideoStatusCapsItsTotalsAndStartsAgainAfterTenPasses) {
    Use(R"({"loopback": {"faults": [{"channel": "0.MIX1", "crc_per_read": 127, "pvid": true},
                                    {"channel": "1.MIX2", "no_video": true, "crc_per_read": 5}]}})");
    SetUpStd(0x06);
    keys.Type("x", Later(14 * 50 * kMs + 20 * kMs));
    RunScreen([] { QZ27t_VidStatus(0, "T9B", 0x10600, 0x06); });
    std::vector<std::string> crc, pvid;
    for (const auto& f : rec.frames) {
        crc.push_back(Cell(f, 6, 18, 3));
        pvid.push_back(Cell(f, 6, 12, 2));
    }
    ASSERT_GE(crc.size(), 12u);
    // Slot 0, checker 1 (A:2): 127 a pass, held at 999 and 10 from the eighth pass on, then
    // the clear after pass 10 starts them again.
    EXPECT_EQ(Cell(rec.frames[0], 6, 2, 3), "A:2");
    EXPECT_EQ(crc[0], "127");
    EXPECT_EQ(crc[8], "999");
    EXPECT_EQ(crc[9], "999");
    EXPECT_EQ(crc[10], "127");
    EXPECT_EQ(pvid[9], "10");
    EXPECT_EQ(rec.frames[9].con.At(6, 18).fg, 12);
    // Slot 1 sits five rows lower; without video its totals are grey.
    EXPECT_EQ(Cell(rec.frames[3], 12, 2, 3), "B:3");
    EXPECT_EQ(Cell(rec.frames[3], 12, 7, 1), "0");
    EXPECT_EQ(rec.frames[3].con.At(12, 18).fg, 7);
}

// A module that stops answering in the middle of the video-status table: its checkers
// show dashes in red, nothing is added to its totals, and one message is answered.
TEST_F(FpgaMenuTest, VideoStatusOfAModuleThatStopsAnswering) {
    for (const int after : {0, 3, 8 * 5 + 7}) {
        SCOPED_TRACE(after);
        Use("{}");
        SetUpStd(0x06);
        ForgetFailures();
        Mod(1).StopAckAfter(after);
        rec.frames.clear();
        keys.Clear();
        keys.Type("\r", Later(1000 * kMs)); // the message
        keys.Type("x", Later(1500 * kMs));
        const uint64_t answered = KeysRead() - ActionKeys();
        RunScreen([] { QZ27t_VidStatus(0, "T9B", 0x10600, 0x06); });
        EXPECT_EQ(KeysRead() - ActionKeys() - answered, 1u);
        const auto& last = rec.frames.back();
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(Cell(last, 10 + c, 7, 14), "-    --    ---") << c;
            EXPECT_EQ(last.con.At(10 + c, 7).fg, 12);
        }
        EXPECT_EQ(Cell(last, 6, 7, 1), "1"); // slot 0 beside it
    }
}

// The register tools' loops end when the module stops taking their commands.
TEST_F(FpgaMenuTest, RegisterLoopsEndWhenTheModuleStops) {
    for (const char* key : {"L", "M"}) {
        SCOPED_TRACE(key);
        Use("{}");
        ForgetFailures();
        Mod(0).StopAckAfter(50);
        rec.frames.clear();
        keys.Clear();
        keys.Type(key);
        keys.TypeText("1000\r");
        if (std::string(key) == "L") keys.TypeText("5\r");
        keys.Type(" ", Later(1000 * kMs)); // the message
        keys.Type("Q", Later(1100 * kMs));
        int Sx = 0;
        RunScreen([&] { QZ27t_FpgaMenu(Sx); });
        EXPECT_EQ(rec.Errors().size(), 1u);
    }
}

} // namespace
} // namespace k7q::test
