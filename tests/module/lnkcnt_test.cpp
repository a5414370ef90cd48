#include "module/lnkcnt.h"

#include "hwaccess/mbx_fixture.h"
#include "hwaccess/modreg.h"
#include "platform/time.h"
#include "sim/lnkcnt.h"
#include "sim/vidin.h"
#include "sim/xcvr.h"

namespace k7q::test {
namespace {

class LnkCntTest : public MailboxTest {
protected:
    void Start(const std::string& scenario) {
        UseScenario(scenario);
        int sx = 0;
        QZ27x_IniRegMap(sx);
        Select(0);
        // The video inputs lock once the module has its output standard.
        Qz27x_Wr32(sx, 0x1804, 2);
        Mod(0).log.clear();
        unit().ClearTrace();
    }
    std::vector<std::pair<int, uint32_t>> Cmds() {
        std::vector<std::pair<int, uint32_t>> v;
        for (const auto& r : Mod(0).log) v.push_back({r.cmd, r.addr});
        return v;
    }
    // The row of counter row i drawn at (10, 20): video digit, error total, CRC total.
    std::string Line(int i) { return Cols(12 + i, 20, 30); }
};

TEST_F(LnkCntTest, VideoRowsAccumulateSaturateAndGreyOutWithoutVideo) {
    Start(R"({"modules": {"slots": {"0": {"link_counters": {"video": {
        "0": {"crc_per_s": 10000000},
        "1": {"error": true},
        "2": {"crc_per_s": 1000000, "no_video": true}}}}}}})");
    int sx = 0;
    for (int n = 1; n <= 8; ++n) {
        QZ27x_DisLnkCnt(sx, 10, 20, 1, 0);
        if (n == 7) {
            EXPECT_EQ(Line(0), "1  00   889");
        }
        SleepMs(10);
    }
    EXPECT_EQ(Cols(10, 20, 32), "Pv PvEr CrcEr");
    EXPECT_EQ(Line(0), "1  00   999");
    EXPECT_EQ(Line(1), "1  08   000");
    EXPECT_EQ(Line(2), "0  00   999");
    EXPECT_EQ(Line(3), "1  00   000");
    EXPECT_EQ(CellAt(12, 20).fg, 10);
    EXPECT_EQ(CellAt(12, 28).fg, 12); // a CRC total
    EXPECT_EQ(CellAt(12, 23).fg, 10); // no errors
    EXPECT_EQ(CellAt(14, 20).fg, 12); // no video
    EXPECT_EQ(CellAt(14, 28).fg, 7);  // its totals in grey, whatever they hold
    EXPECT_EQ(CellAt(14, 23).fg, 7);

    // Each row is read, then cleared by a byte write of 1.
    Mod(0).log.clear();
    QZ27x_DisLnkCnt(sx, 10, 20, 1, 0);
    std::vector<std::pair<int, uint32_t>> want;
    for (uint32_t i = 0; i < 4; ++i) {
        want.push_back({0x14, 0x2000 + 0x800 * i});
        want.push_back({0x0A, 0x2038 + 0x800 * i});
    }
    EXPECT_EQ(Cmds(), want);
    EXPECT_EQ(unit().vidIn(0).ch[3].clears, 9);

    for (int n = 0; n < 100; ++n) QZ27x_DisLnkCnt(sx, 10, 20, 1, 0);
    EXPECT_EQ(Line(1), "1  99   000");
    EXPECT_EQ(Line(0), "1  00   999");

    // The clear resets the totals and touches neither screen nor module.
    Cls();
    Mod(0).log.clear();
    QZ27x_DisLnkCnt(sx, 10, 20, 1, 1);
    EXPECT_TRUE(Mod(0).log.empty());
    EXPECT_EQ(Row(12), std::string(80, ' '));
    SleepMs(1);
    QZ27x_DisLnkCnt(sx, 10, 20, 1, 0);
    EXPECT_EQ(Line(0), "1  00   127");
    EXPECT_EQ(Line(1), "1  01   000");
}

TEST_F(LnkCntTest, ProcessorSideAndBlockRowsLatchOnTheirWrite) {
    Start(R"({"modules": {"slots": {"0": {"link_counters": {
        "hps": {"1": {"crc_per_s": 1000, "error": true}},
        "blocks": {"2": {"no_video": true}, "3": {"crc_per_s": 2000}}}}}}})");
    int sx = 0;
    QZ27x_DisLnkCnt(sx, 10, 20, 2, 1);
    SleepMs(20);
    Mod(0).log.clear();
    QZ27x_DisLnkCnt(sx, 10, 20, 2, 0);
    std::vector<std::pair<int, uint32_t>> want;
    for (uint32_t reg : {0xFF210650u, 0xFF210648u, 0xFF210644u, 0xFF21064Cu}) {
        want.push_back({0x1D, 0xFF211FFC});
        want.push_back({0x1C, reg});
        want.push_back({0x1D, reg});
    }
    EXPECT_EQ(Cmds(), want);
    // Row 1 latched 20 ms of errors at 1000 a second.
    EXPECT_EQ(Line(1), "1  01   020");
    EXPECT_EQ(Line(0), "1  00   000");
    EXPECT_EQ(Cols(1, 66, 75), "00000000:0");
    EXPECT_EQ(Mod(0).counters->hps[1].clears, 1);

    // Block 1: rows 2 and 3 of the simulated blocks, latched by the write to 0x1288.
    Mod(0).regs.Poke(0x1005, 0x5A, 1);
    QZ27x_DisLnkCnt(sx, 10, 20, 0x0104, 0);
    QZ27x_DisLnkCnt(sx, 10, 20, 4, 1);
    SleepMs(10);
    Mod(0).log.clear();
    QZ27x_DisLnkCnt(sx, 10, 20, 0x0104, 0);
    want = {{0x0B, 0x1005}, {0x13, 0x1288}, {0x14, 0x1280}, {0x14, 0x1284}};
    EXPECT_EQ(Cmds(), want);
    EXPECT_EQ(Line(0).substr(0, 1), "0");
    EXPECT_EQ(Line(1), "1  00   020");
    EXPECT_EQ(Cols(1, 66, 75), "0000005A:0");
}

TEST_F(LnkCntTest, ReconfigurationSourceOnlyReads) {
    Start("{}");
    int sx = 0;
    QZ27x_DisLnkCnt(sx, 10, 20, 5, 1);
    unit().xcvr(0).Rx(0).At(20) = 0x85; // word 5: 5 CRC errors and the error flag
    Mod(0).log.clear();
    int group1 = 0x1000;
    QZ27x_DisLnkCnt(group1, 10, 20, 5, 0);
    std::vector<std::pair<int, uint32_t>> want = {{0x14, 0}, {0x14, 16}, {0x14, 20}, {0x14, 24}, {0x14, 28}};
    EXPECT_EQ(Cmds(), want);
    for (const auto& r : Mod(0).log) EXPECT_FALSE(r.cmd != 0x14 && r.addr < 0x800) << std::hex << r.addr;
    EXPECT_EQ(Cols(10, 20, 33), "Pv PvEr CrcEr1");
    EXPECT_EQ(Line(1), "0  01   005");
    EXPECT_EQ(Cols(1, 66, 78), "00000000:1000");
    // Group 0 reads from 0.
    Mod(0).log.clear();
    QZ27x_DisLnkCnt(sx, 10, 20, 5, 0);
    EXPECT_EQ(Mod(0).log.at(2).addr, 4u);
}

TEST_F(LnkCntTest, OtherSourcesDrawNothing) {
    Start("{}");
    int sx = 0;
    for (int mode : {0, 6, 0x0100, 0xFF}) QZ27x_DisLnkCnt(sx, 10, 20, mode, 0);
    EXPECT_TRUE(Mod(0).log.empty());
    EXPECT_EQ(Row(10), std::string(80, ' '));
}

} // namespace
} // namespace k7q::test
