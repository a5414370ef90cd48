#include "transceiver/testmain.h"

#include "e2e/shipped_unit.h"
#include "sim/dmaloop.h"
#include "sim/hpsdma.h"
#include "sim/modgen.h"
#include "sim/vidin.h"
#include "state/globals.h"
#include "transceiver/fpgareg.h"
#include "xcvr_fixture.h"

#include <algorithm>

namespace k7q::test {
namespace {

class TestMainTest : public XcvrTest {
protected:
    // A time us after now, for keys that come during a loop.
    uint64_t After(uint64_t us) { return std::max(NowUs(), unit().ClockUs()) + us; }
    void Line(const std::string& text) { keys.TypeText(text + "\r"); }
    // Runs the menu; the script must end it with Q.
    void Run() {
        try {
            TestMainMenu();
        } catch (const NoMoreKeys&) {
            ADD_FAILURE() << "the menu was still waiting for keys";
        }
    }
    // Byte writes of the program to one register, in order.
    std::vector<uint32_t> ByteWrites(uint32_t addr) {
        std::vector<uint32_t> v;
        for (const auto& r : Mod(0).log)
            if (r.cmd == 0x0A && r.addr == addr) v.push_back(r.data & 0xFF);
        return v;
    }
    // The recorded frames' rows, all of them, for texts printed and scrolled away.
    bool Shown(const std::string& text) { return rec.Anywhere(text); }
};

TEST_F(TestMainTest, MenuScreenAndTemperature) {
    // 416 x 704 / 1024 = 286, less 273.
    Mod(0).regs.AddHandler(
        0x1068, 0x106B, [](uint32_t, int) { return 0x1A0u; }, nullptr);
    keys.Type("%"); // no handler: only redraws
    keys.Type("t");
    keys.Type(" ");
    keys.Type(KeyEsc);
    Run();
    EXPECT_EQ(Row(1).substr(28, 14), "Test Main Menu");
    EXPECT_EQ(Row(2).substr(28, 14), "--------------");
    EXPECT_EQ(Row(4).substr(0, 54), "W : Write byte                           R : Read byte");
    EXPECT_EQ(Row(17).substr(0, 56), "E : ZVEX one tf                          D : ZVEX two tf");
    EXPECT_EQ(Row(25).substr(0, 20), "Q, q or Esc to Quit ");
    const auto* f = rec.FindRow(20, "Temp : ");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->con.RowText(20).substr(0, 10), "Temp :  13");
}

// Keys of the menu on a module that does not answer: each shows its reading as not read,
// never a value, a verdict or a count, and costs the module's one message.
TEST_F(TestMainTest, ReadingsOfADeadModuleShowAsNotRead) {
    struct Case {
        const char* keys;
        const char* shown;
        const char* never; // a reading made of nothing
    } cases[] = {
        {"21068\r  ", "Read value (Hexa) :--------", "Read value (Hexa) :0"},
        {"31068\r  ", "Read value (Hexa) :--------", "Read value (Hexa) :0"},
        {"4  ", "--------  ", "00000000"},
        {"T  ", "Temp : --", "Temp : -273"},
        {"8    ", "M  : --", "M  : 0"},
        {"9  ", "IRQ:  --", "IRQ:  0"},
        {"C q", " IN 01   CRC Err:---", " IN 01   CRC Err:000"},
        {"7 q", "VOD : --", "VOD : +"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        UseScenarioAndSelect(R"({"modules": {"slots": {"0": {"never_ack": true}}}})");
        SetConsolePresenter(&rec);
        rec.frames.clear();
        keys.Clear();
        keys.TypeText(c.keys);
        RunUntilKeysRunOut([] { TestMainMenu(); });
        EXPECT_TRUE(Shown(c.shown));
        EXPECT_FALSE(Shown(c.never));
        const auto errors = rec.Errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(": ACK time out!"), std::string::npos);
    }
}

TEST_F(TestMainTest, RegisterKeysReadTheirEntriesAsHexadecimal) {
    keys.Type("W");
    Line("1234");
    Line("1A5"); // past a byte: refused, and asked again
    AnswerErrors(1);
    Line("A5");
    keys.Type("r");
    Line("1234");
    keys.Type(" ");
    keys.Type("1");
    Line("6000");
    Line("deadbeef");
    keys.Type("1");
    Line("6004");
    Line(""); // empty: 0
    keys.Type("1");
    Line("6008");
    Line("12xy"); // digits up to the first other character
    keys.Type("2");
    Line("6000");
    keys.Type(" ");
    keys.Type("Q");
    Mod(0).regs.Poke(0x6004, 0xFFFFFFFF);
    Run();
    EXPECT_EQ(Mod(0).regs.Peek(0x1234, 1), 0xA5u);
    EXPECT_EQ(Mod(0).regs.Peek(0x6000), 0xDEADBEEFu);
    EXPECT_EQ(Mod(0).regs.Peek(0x6004), 0u);
    EXPECT_EQ(Mod(0).regs.Peek(0x6008), 0x12u);
    EXPECT_NE(rec.FindRow(21, "Read value (Hexa) :A5"), nullptr);
    EXPECT_NE(rec.FindRow(21, "Read value (Hexa) :DEADBEEF"), nullptr);
    ASSERT_EQ(rec.Errors().size(), 1u);
    EXPECT_NE(rec.Errors()[0].find("Number out of range, not taken: 1A5"), std::string::npos);
}

TEST_F(TestMainTest, AutoDetectionSetsEachReceiverUp) {
    // The base board's wiring: inputs 1-4 on channels 20, 18, 17 and 19.
    UseScenarioAndSelect(R"({"modules": {"slots": {"0": {"sdi": {
        "0": {"kind": 8, "channel": 20},
        "1": {"loses_lock": true, "channel": 18},
        "2": {"kind": 0, "channel": 17},
        "3": {"kind": 2, "channel": 19}}}}}})");
    // Input 3 carries a lower-rate signal but was last set for another.
    Fpga_WrByte(0x1022, 0x80);
    Fpga_WrDW(0x1804, 0x20); // the first four inputs lock once the output standard is set
    ASSERT_FALSE(unit().vidIn(0).SdiLocked(2));
    ASSERT_TRUE(unit().vidIn(0).SdiLocked(0));
    Mod(0).log.clear();
    keys.Type("A");
    Line("Y");
    keys.Type("Q");
    Run();
    // Locked: the mode of the first kind bit; input 2 never locks: ".", 2970 and 0x40;
    // input 3 locks at the fourth try (1485, mode 0).
    EXPECT_EQ(ByteWrites(0x1020), (std::vector<uint32_t>{0xA0}));
    EXPECT_EQ(ByteWrites(0x1021), (std::vector<uint32_t>{0x80, 0xA0, 0x40, 0, 0x40}));
    EXPECT_EQ(ByteWrites(0x1022), (std::vector<uint32_t>{0x80, 0xA0, 0x40, 0}));
    EXPECT_EQ(ByteWrites(0x1023), (std::vector<uint32_t>{0x40}));
    for (int i : {0, 2, 3}) EXPECT_TRUE(unit().vidIn(0).SdiLocked(i)) << i;
    EXPECT_EQ(X().Rx(17).At(0x4E8) & 0x08, 0x08);
    EXPECT_EQ(X().Rx(18).At(0x4E8) & 0x08, 0);
    const auto* f = rec.FindRow(21, ".");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->con.RowText(21).substr(0, 2), ". ");
    EXPECT_EQ(Row(1).substr(28, 14), "Test Main Menu"); // drawn again
}

TEST_F(TestMainTest, AutoDetectionOfAllInputsSkipsElevenAndTwelve) {
    UseScenarioAndSelect(R"({"modules": {"slots": {"0": {"sdi": {"12": {"signal": true, "kind": 16}}}}}})");
    keys.Type("a");
    Line("N");
    keys.Type("q");
    Run();
    EXPECT_TRUE(ByteWrites(0x102A).empty());
    EXPECT_TRUE(ByteWrites(0x102B).empty());
    EXPECT_EQ(ByteWrites(0x102C), (std::vector<uint32_t>{0x80})); // input 13, locked, on channel 13
    EXPECT_EQ(ByteWrites(0x1029).back(), 0x40u);                  // input 10: no signal
    EXPECT_TRUE(unit().vidIn(0).SdiLocked(12));
    EXPECT_EQ(X().Rx(13).At(0x4E8) & 0x08, 0);
}

TEST_F(TestMainTest, TxPllSelectionFollowsTheOutputRateMask) {
    // Outputs 1, 4 and 6 at 50 Hz.
    UseScenarioAndSelect(R"({"modules": {"slots": {"0": {"gen": {"out_rate_mask": 41}}}}})");
    auto sel = [&](int c) { return X().Tx(c).At(0x444); };
    auto reset = [&] {
        for (int c = 0; c < 24; ++c) X().Tx(c).At(0x444) = 0;
    };
    // 0x45C holds the codes 1 (select 0, 50 Hz) and 2 (select 1).
    constexpr int k50 = 0xA1, k59 = 0xC2;
    reset();
    keys.Type("Y");
    Line("A");
    Line("Y");
    keys.Type("Q");
    Run();
    const int t9b[] = {20, 18, 17, 19, 15, 16};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(sel(t9b[k]), (41 >> k & 1) ? k50 : k59) << k;
    EXPECT_EQ(sel(1), 0);

    // All outputs after that: channels 1-20; outputs 9-20 have no bit in the byte.
    reset();
    keys.Type("y");
    Line("a");
    Line("n");
    keys.Type("Q");
    Run();
    for (int k = 0; k < 20; ++k) EXPECT_EQ(sel(k + 1), (k < 8 && (41 >> k & 1)) ? k50 : k59) << k;

    reset();
    keys.Type("Y");
    Line("3");
    Line("0");
    keys.Type("Q");
    Run();
    EXPECT_EQ(sel(3), k50);
}

TEST_F(TestMainTest, PatternGoesToTheGeneratorAndTheByteKeepsTheGenlockStatus) {
    Mod(0).regs.Poke(0x1002, 0x5A, 1);
    keys.Type("P");
    Line("a");
    Line("2");
    keys.Type("Q");
    Run();
    EXPECT_EQ(unit().gen(0).pattern, 0x2A);
    EXPECT_EQ(Fpga_RdByte(0x1002), 0x5A);
}

TEST_F(TestMainTest, TwelveGigPresetAndUserRecalibration) {
    Select(3); // key U works on slot 0 and leaves it selected for the 12G preset
    keys.Type("U");
    keys.Type("S");
    keys.Type("Q");
    Run();
    EXPECT_EQ(X().Rx(20).At(0x47C) & 0x30, 0x10);
    EXPECT_EQ(X().Rx(20).At(0x430) & 0x07, 5);
    EXPECT_EQ(X().Rx(20).At(0x470) >> 5, 2);
    EXPECT_EQ(X().Tx(20).At(0x414) & 0x5F, 19 | 0x40);
    EXPECT_EQ(X().Tx(20).At(0x424) & 0x1F, 31);
    EXPECT_EQ(X().Rx(20).At(0x59C) & 0x3E, 18 << 1);
    EXPECT_EQ(X().Rx(20).At(0x580) & 0x0E, 2 << 1);
    EXPECT_EQ(X().rxCal[18], 1);
}

TEST_F(TestMainTest, ReadLoopAndWatchTakeTheirStoppingKeys) {
    Mod(0).regs.Poke(0x6000, 0x12345678);
    keys.Type("3");
    Line("6000");
    keys.Type("x", After(50'000)); // stops the loop, taken
    keys.Type("4", After(60'000));
    keys.Type("x", After(90'000)); // stops the watch
    keys.Type("y", After(90'000)); // the key waited for after it
    keys.Type("Q", After(90'000));
    Run();
    int reads = 0, watched = 0;
    for (const auto& r : Mod(0).log) {
        reads += r.cmd == 0x14 && r.addr == 0x6000;
        watched += r.cmd == 0x14 && r.addr == 0x1240;
    }
    EXPECT_GE(reads, 1);
    EXPECT_GE(watched, 1);
    EXPECT_TRUE(keys.Exhausted());
}

TEST_F(TestMainTest, CrcMonitorRestartsOnBlankAndLeavesOnQ) {
    keys.Type("C");
    keys.Type(" ", After(100'000));
    keys.Type("q", After(200'000));
    keys.Type("Q", After(200'000));
    Run();
    const auto* f = rec.FindRow(1, "CRC monitoring:");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->con.RowText(4).substr(0, 17), " IN 01   CRC Err:");
    EXPECT_GE(unit().vidIn(0).sdi[0].latches, 10);
}

// ---- Burst and DMA with the processor-side memory --------------------------------------------

TEST_F(TestMainTest, BurstWriteCountsDownIntoProcessorMemory) {
    keys.Type("I");
    Line("1C100000");
    Line("10");
    Line("5");
    keys.Type("I");
    Line("1C200000");
    Line("1");
    Line("0"); // refused
    AnswerErrors(1);
    keys.Type("I");
    Line("1C200000");
    Line("1");
    Line("400001"); // refused: the count would reach the burst field
    AnswerErrors(1);
    keys.Type("Q");
    Run();
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(Mod(0).hps.Peek(0x1C100000 + 4 * i), 0xFFFFFFFFu - i) << i;
    EXPECT_EQ(Mod(0).hps.Peek(0x1C100014), 0u);
    EXPECT_EQ(Writes32(0x1084), (std::vector<uint32_t>{0x90000013}));
    ASSERT_EQ(Errors().size(), 2u);
    EXPECT_NE(Errors()[0].find("Nbr of DW"), std::string::npos);
}

TEST_F(TestMainTest, DmaDebugTestLeavesTheReadBufferEqualToTheWriteBuffer) {
    keys.Type("*");
    Line("0");
    Line("3");
    keys.Type("Q", After(10'000'000)); // typed ahead it would stop the first chain's wait
    Run();
    constexpr uint32_t r = 0x1C000400, w = 0x1C020400;
    for (uint32_t i = 0; i < 1024; i += 97) {
        EXPECT_EQ(Mod(0).hps.Peek(w + 4 * i), i);
        EXPECT_EQ(Mod(0).hps.Peek(r + 4 * i), i) << i;
        EXPECT_EQ(Mod(0).mem.Peek(4 * i), i) << i;
    }
    EXPECT_EQ(Mod(0).hpsDma->chain(0).runs, 1);
    EXPECT_EQ(Mod(0).hpsDma->chain(1).runs, 1);
    EXPECT_EQ(Mod(0).regs.Peek(0x101C), 0x31F00u);
    EXPECT_TRUE(Shown("IRQ status (Hexa) :00000002"));
    EXPECT_TRUE(Shown("IRQ status (Hexa) :00000001"));
    EXPECT_TRUE(Shown("HPS_BASE_ADD_FOR_DMA_WR (Hexa) = 1C020400"));
    EXPECT_EQ(Mod(0).hpsDma->Irq(), 0u);
}

TEST_F(TestMainTest, DmaDebugTestWaitsForAKeyWhenTheChainsNeverFinish) {
    UseScenarioAndSelect(R"({"modules": {"slots": {"0": {"dma": {"hps_never_done": true}}}}})");
    keys.Type("*");
    Line("1");
    Line("0");
    keys.Type("x", After(500'000));
    keys.Type("x", After(600'000));
    keys.Type("Q", After(5'000'000));
    Run();
    EXPECT_TRUE(Shown("IRQ status (Hexa) :00000000"));
    EXPECT_EQ(Mod(0).hps.Peek(0xFFE00400), 0xFFFFFFFFu); // nothing came back
}

// A module that does not answer during the DMA test: its one message in each action (the
// descriptor tables before the ARCACHE prompt, the chain after it), and the test ends at its
// first chain, with no status row, second chain or descriptor listing of a test that did
// not run. The module is sent one command in each action, the one that met its silence.
TEST_F(TestMainTest, DmaDebugTestOnADeadModuleEndsAtItsFirstChain) {
    UseScenarioAndSelect(R"({"modules": {"slots": {"0": {"never_ack": true}}}})");
    SetConsolePresenter(&rec);
    rec.frames.clear();
    const int rungBefore = unit().board(1).doorbells;
    keys.Type("*");
    Line("0");
    AnswerErrors(1);
    Line("3");
    AnswerErrors(1);
    keys.Type("Q", After(1'000'000)); // typed ahead it would stop the first chain's wait
    Run();
    EXPECT_FALSE(Shown("IRQ status (Hexa)"));
    EXPECT_FALSE(Shown("Descriptor programmed"));
    EXPECT_EQ(Errors().size(), 2u);
    EXPECT_EQ(unit().board(1).doorbells - rungBefore, 2);
    // The first chain's letter, and no second chain's after it.
    int chainRows = 0;
    for (const auto& f : rec.frames)
        for (int row = 1; row <= kConRows; ++row) {
            const std::string text = f.con.RowText(row);
            if (text.rfind("w ", 0) != 0 && text.rfind("wr", 0) != 0) continue;
            ++chainRows;
            EXPECT_EQ(text.substr(0, 2), "w ") << "row " << row;
        }
    EXPECT_GT(chainRows, 0) << "the first chain ran";
    EXPECT_EQ(Row(1).substr(28, 14), "Test Main Menu");
}

// ---- Network DMA ---------------------------------------------------------------------------

TEST_F(TestMainTest, OneTransferLoopsEndWithAllOk) {
    keys.Type("E");
    Line("3");
    keys.Type(" ");
    keys.Type("Q");
    Run();
    EXPECT_TRUE(Shown("Iteration number :  3"));
    EXPECT_TRUE(Shown("All tf ok!"));
    EXPECT_FALSE(Shown("Bad IRQ value"));
    EXPECT_TRUE(Shown("Nbr of PKT transmitted for itf 2:  1"));
    EXPECT_TRUE(Shown("Nbr of packet received : 1"));
    auto& p = Mod(0).dmaLoop->pair(0);
    EXPECT_EQ(p.irq, 0x4004u);
    EXPECT_EQ(p.sent, 3);
    EXPECT_EQ(p.received, 3u);
    EXPECT_EQ(Mod(0).dmaLoop->Room(p, 0xCAFE), 2 * 2048u - 512);
}

TEST_F(TestMainTest, TwoTransfersWithNoLoopCountRunAHundredTimes) {
    Select(2);
    keys.Type("D");
    Line("0");
    keys.Type(" ");
    keys.Type("Q");
    Run();
    EXPECT_TRUE(Shown("All tf ok!"));
    EXPECT_TRUE(Shown("Iteration number :  100"));
    EXPECT_FALSE(Shown("Iteration number :  101"));
    EXPECT_EQ(Mod(2).dmaLoop->pair(0).irq, 0x6005u);
    EXPECT_EQ(Mod(2).dmaLoop->pair(0).sent, 200);
    EXPECT_EQ(Mod(0).dmaLoop->pair(0).sent, 0);
}

TEST_F(TestMainTest, StatusRightAtTheTenthReadPassesLaterFails) {
    struct Case {
        int doneUs;
        bool passes;
    } cases[] = {{195'000, true}, {205'000, false}};
    for (const Case& c : cases) {
        UseScenarioAndSelect(R"({"modules": {"slots": {"0": {"dma": {"net_done_us": )" +
                             std::to_string(c.doneUs) + "}}}}}");
        rec.frames.clear();
        keys.Type("E");
        Line("1");
        keys.Type(" ");
        keys.Type("Q");
        Run();
        EXPECT_EQ(Shown("All tf ok!"), c.passes) << c.doneUs;
        EXPECT_EQ(Shown("Bad IRQ value : 00000000  nl =  1  Expected IRQ value : 00004004"), !c.passes);
        EXPECT_EQ(Shown("Error! - Iteration =  1 IRQ = 00000000"), !c.passes);
    }
}

TEST_F(TestMainTest, ABlockThatNeverCompletesStopsAtTheFirstIteration) {
    UseScenarioAndSelect(R"({"modules": {"slots": {"0": {"dma": {"net_never_done": true}}}}})");
    keys.Type("E");
    Line("5");
    keys.Type(" ");
    keys.Type("Q");
    Run();
    EXPECT_TRUE(Shown("Error! - Iteration =  1 IRQ = 00000000"));
    EXPECT_FALSE(Shown("Iteration number :  2"));
    EXPECT_TRUE(Shown("Remaining_sz_ID10 = 00000000 (at offset 0x1BD0)"));
    EXPECT_TRUE(Shown("Rx_pkt_err = 00000000"));
    EXPECT_FALSE(Shown("All tf ok!"));
}

TEST_F(TestMainTest, ProxyTestCountsBothSlots) {
    keys.Type("9");
    keys.Type(" ");
    keys.Type("Q");
    Run();
    EXPECT_TRUE(Shown("IRQ:  5"));
    EXPECT_TRUE(Shown("2:  1"));
    EXPECT_EQ(Mod(0).dmaLoop->pair(1).sent, 2);
    EXPECT_EQ(Mod(0).dmaLoop->pair(0).sent, 0);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(TestMainTest, ProxyWaitIsBounded) {
    UseScenarioAndSelect(R"({"modules": {"slots": {"0": {"dma": {"net_never_done": true}}}}})");
    keys.Type("9");
    AnswerErrors(1);
    keys.Type(" ");
    keys.Type("Q");
    Run();
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Test proxy - no IRQ: Rd @0x17F8=0x0"}));
    EXPECT_TRUE(Shown("IRQ:  0"));
}

// ---- From the main menu ---------------------------------------------------------------------

class TestMainSessionTest : public ShippedUnitTest {};

TEST_F(TestMainSessionTest, MainMenuFourDOpensTheMenuAndEPasses) {
    TypeAt(
        {{30, "4"}, {31, "D"}, {32, "E"}, {32, "2"}, {32, "\r"}, {40, " "}, {41, "q"}, {42, "q"}, {43, "q"}});
    unit().SetTracing(false);
    RunProgram();
    EXPECT_NE(rec.FindRow(1, "Test Main Menu"), nullptr);
    bool ok = false;
    for (const auto& f : rec.frames)
        for (int r = 1; r <= 25; ++r) ok = ok || f.con.RowText(r).rfind("All tf ok!", 0) == 0;
    EXPECT_TRUE(ok);
    // The module selected when the menu was opened (start-up leaves the last slot it polled).
    EXPECT_EQ(unit().module(gCurMod >= 0 ? gCurMod : 0).dmaLoop->pair(0).sent, 2);
}

} // namespace
} // namespace k7q::test
