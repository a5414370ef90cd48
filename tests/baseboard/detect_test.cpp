#include "baseboard/detect.h"

#include "baseboard/runmode.h"
#include "state/globals.h"
#include "sim/baseboard.h"
#include "sim/powerpic.h"
#include "baseboard/tb_fixture.h"
#include "support/fixture.h"
#include "ui/numtext.h"

namespace k7q::test {
namespace {

using DetectTest = K7qTest;

TEST_F(DetectTest, FirstRunOfModules) {
    struct Case {
        int mask, n, first, last;
    } cases[] = {
        {0xFF, 8, 0, 7}, {0x1B, 2, 0, 1}, {0x2C, 2, 2, 3}, {0x00, 0, 1, 0}, {0x80, 1, 7, 7}, {0x0F, 4, 0, 3},
    };
    for (const auto& c : cases) {
        int n = -9, first = -9, last = -9;
        FirstModuleRun(c.mask, n, first, last);
        EXPECT_EQ(n, c.n) << c.mask;
        EXPECT_EQ(first, c.first) << c.mask;
        EXPECT_EQ(last, c.last) << c.mask;
    }
}

TEST_F(DetectTest, FullyFittedUnit) {
    T9b_DetectHw();
    EXPECT_EQ(gModDetected, 0xFF);
    EXPECT_EQ(gModValidated, 0xFF);
    EXPECT_EQ(gModAct, 0xFF);
    EXPECT_EQ(gModEnbl, 0x01); // slot 0 selected last
    EXPECT_EQ(gNCodV, 8);
    EXPECT_EQ(gMod0, 0);
    EXPECT_EQ(gMod1, 7);
    EXPECT_EQ(gT9bPresent, 1);
    EXPECT_EQ(gRevV, 0xD0);
    EXPECT_EQ(gBrdIdStr, "D0C00E.D0C00E");
    EXPECT_EQ(gPortBase, 0x31E);
    EXPECT_EQ(gBrdPicVer[1][1].substr(0, 9), "0103/0207");
    // The power flags come from each PIC's status frame: the modules run.
    for (int m : {0, 5}) EXPECT_EQ(gModPsu[m], unit().powerPic(m).Flags()) << m;
    EXPECT_NE(gModPsu[0], 0);
    // Both boards were told: index 0 := 3, then index 5 := 1, in that order.
    for (int port : {0x310, 0x312}) {
        std::vector<std::pair<int, int>> writes; // (index, value) on the board's pair
        int index = -1;
        for (const auto& t : unit().Trace()) {
            if (!t.write) continue;
            if (t.port == port + 1) index = t.value;
            if (t.port == port && (index == 0 || index == 5)) writes.push_back({index, t.value});
        }
        ASSERT_GE(writes.size(), 2u) << port;
        EXPECT_EQ((std::vector<std::pair<int, int>>(writes.end() - 2, writes.end())),
                  (std::vector<std::pair<int, int>>{{0, 3}, {5, 1}}))
            << std::hex << port;
    }
}

TEST_F(DetectTest, ImageVersionRules) {
    struct Case {
        const char* boards;
        int portBase;       // -1: the program ends
        const char* message; // shown before the end
        int validated;
    } cases[] = {
        {R"([{"rbf": 10, "ide": "0x40"}, {"fitted": false}])", 0x310, nullptr, 0x03},
        {R"([{"rbf": 10, "ide": "0x80"}, {"fitted": false}])", 0x310, nullptr, 0x0F},
        {R"([{"rbf": 11, "ide": "0x40"}, {"fitted": false}])", 0x31E, nullptr, 0x03},
        {R"([{"rbf": 12, "ide": "0x40"}, {"fitted": false}])", 0x31E, nullptr, 0x03},
        {R"([{"rbf": 12}, {"rbf": 12, "ide": "0x80"}])", 0x31E, nullptr, 0xCF},
        {R"([{"rbf": 12}, {"rbf": 11}])", -1, "T9B Base #2  RBF version not supported: 0B", 0},
        {R"([{"rbf": 11}, {"rbf": 11}])", -1, "T9B Base #1  RBF version not supported: 0B", 0},
    };
    for (const auto& c : cases) {
        UseScenario(std::string(R"({"boards": )") + c.boards + "}");
        gPortBase = 0x31E;
        ScreenRecorder rec;
        SetConsolePresenter(&rec);
        if (c.portBase < 0) {
            keys.Type("x"); // typed before the message: it must not answer it
            keys.Type("y", NowUs() + 1'000'000);
            EXPECT_EQ(ExpectEnd([] { T9b_DetectHw(); }), 0) << c.boards;
            EXPECT_NE(rec.FindRow(24, c.message), nullptr) << c.boards;
            EXPECT_EQ(keys.Pending(), 0u);
            EXPECT_EQ(TakeNotices(), std::vector<std::string>{c.message}) << c.boards;
        } else {
            T9b_DetectHw();
            EXPECT_EQ(gPortBase, c.portBase) << c.boards;
            EXPECT_EQ(gModValidated, c.validated) << c.boards;
        }
        SetConsolePresenter(nullptr);
    }
}

TEST_F(DetectTest, SilentPowerPicLeavesItsSlotUndetected) {
    UseScenario(R"({"power_pics": {"slots": {"2": {"silent": true}}}})");
    T9b_DetectHw();
    EXPECT_EQ(gModDetected, 0xFB);
    EXPECT_EQ(gModAct, 0xFB);
    EXPECT_EQ(gNCodV, 2);
    EXPECT_EQ(gBrdPicVer[1][3], "------------");
    EXPECT_EQ(gModPsu[2], 0);
}

TEST_F(DetectTest, StatusPanel) {
    T9b_DetectHw();
    gRevG = 0xD5;
    Locate(1, 1);
    T9b_StatusPanel(7, 14, 10);
    EXPECT_EQ(Row(1).substr(0, 30), "T9B   ID  IDE RBF PCB   1-PICV");
    EXPECT_EQ(Row(2).substr(0, 22), "Brd1: D0  C0  0E  02  ");
    EXPECT_EQ(CellAt(2, 7).fg, 10);
    EXPECT_EQ(Row(5).substr(0, 27), "nMod En IOB OFS OSD PSU    ");
    EXPECT_NE(Row(5).find("GlkID:D5   VidID:D0   NbrMod:8   MValidated:11111111"), std::string::npos);
    EXPECT_EQ(Row(7).substr(0, 17), "M0 1 310 0 308 " + HexZ(static_cast<uint32_t>(unit().powerPic(0).Flags()), 2));
    EXPECT_EQ(Row(8).substr(0, 14), "M1 1 310 1 30A");
    EXPECT_EQ(Row(7).substr(20, 14), "M2 1 310 2 320");
    EXPECT_EQ(Row(10).substr(0, 7), "uCMod: ");
}

// A PIC that stops answering while its module still runs: the module stays in use, but
// neither the PIC's version nor its flag byte was read, and neither is drawn as read.
TEST_F(DetectTest, StatusPanelOfAPicThatGaveNoStatus) {
    T9b_DetectHw();
    sim::PowerPic& pic = unit().powerPic(0);
    pic.deafFromCommand = pic.commands + 1;
    keys.Type("   ");
    T9b_DetectHw();
    ASSERT_EQ(gModAct & 1, 1);
    gRevG = 0xD5;
    Locate(1, 1);
    T9b_StatusPanel(7, 14, 10);
    EXPECT_EQ(Row(2).substr(22, 14), "  ------------");
    EXPECT_EQ(CellAt(2, 27).fg, 14);
    EXPECT_EQ(CellAt(2, 41).fg, 10); // the next PIC answered
    EXPECT_EQ(Row(7).substr(0, 17), "M0 1 310 0 308 --");
    EXPECT_EQ(CellAt(7, 16).fg, 14);
    EXPECT_EQ(Row(8).substr(0, 17), "M1 1 310 1 30A " + HexZ(static_cast<uint32_t>(unit().powerPic(1).Flags()), 2));
}

using DetectPanelTest = TbTest;

// Asking which modules are silent leaves the selection as it found it.
TEST_F(DetectPanelTest, AskingWhoIsSilentKeepsTheSelection) {
    T9b_DetectHw();
    int slot = 1;
    VSelMod(slot);
    EXPECT_EQ(Unanswered(0x0C), 0);
    EXPECT_EQ(gCurMod, 1);
    EXPECT_EQ(gModEnbl, 0x02);
}

TEST_F(DetectTest, RunModeCommands) {
    gModAct = 0x01;
    struct Case {
        int mode, ext;
        int ch;
    } cases[] = {{0, 0, 0x20}, {1, 0, 0x22}, {2, 0, 0x26}, {3, 0, 0x2E}, {4, 0, 0x3E}, {4, 1, 0x3F}, {0, 1, 0x21}};
    for (const auto& c : cases) {
        unit().ClearTrace();
        T9bRunModeMod_Prg(c.mode, c.ext);
        std::vector<int> sent;
        for (const auto& t : unit().Trace())
            if (t.write && t.port == 0x310 && t.value == c.ch) sent.push_back(t.value);
        EXPECT_EQ(sent.size(), 3u) << c.mode << " " << c.ext;
    }
    keys.Type("x");
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    unit().ClearTrace();
    T9bRunModeMod_Prg(5, 0);
    SetConsolePresenter(nullptr);
    EXPECT_NE(rec.FindRow(24, "T9bRunModeMod_Prg: Invalid Mode 5 "), nullptr);
    EXPECT_TRUE(unit().Trace().empty());
}

TEST_F(DetectTest, BootRecordsOfTheModules) {
    UseScenario(R"({"power_pics": {"all": {"boot_delay_ms": 500, "start_on": false}}})");
    T9b_DetectHw();
    std::string status, slots;
    int notReady = 0;
    T9bRunModeMod(4);
    T9b_RdUcStatus(status, slots, notReady);
    EXPECT_EQ(slots, "00000000");
    EXPECT_EQ(notReady, 0xFF);
    SleepMsFixed(600);
    gModAct = 0x7F;
    T9b_RdUcStatus(status, slots, notReady);
    EXPECT_EQ(slots, "1111111-");
    EXPECT_EQ(notReady, 0);
    EXPECT_EQ(status.size(), 128u);
    EXPECT_EQ(status.substr(0, 16), "01.02-20/09/12  ");
    EXPECT_EQ(status.substr(112), std::string(14, '-').append("  "));
}

// A module's boot record is its reply to the version command: one that answers later than
// the first look but within its acknowledge budget (150 ms) is booted; one that has not
// answered by then, or that answered with something other than the record (a refusal: the
// done flag, then an error code), is not ready ("0"). Either way the others are read as ever.
TEST_F(DetectTest, BootRecordIsTheModulesAnswerWithinItsBudget) {
    struct Case {
        const char* module; // module B's scenario
        const char* slots;
        int notReady;
    } const cases[] = {
        {R"({})", "11111111", 0},
        {R"({"ack_delay_us": 100000})", "11111111", 0},
        {R"({"ack_delay_us": 140000})", "11111111", 0},
        {R"({"ack_delay_us": 200000})", "10111111", 0x02},
        {R"({"never_ack": true})", "10111111", 0x02},
        {R"({"bad_ack": 1})", "10111111", 0x02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        UseScenario(std::string(R"({"modules": {"slots": {"1": )") + c.module + "}}}");
        T9b_DetectHw();
        std::string status, slots;
        int notReady = -1;
        const uint64_t t0 = NowUs();
        T9b_RdUcStatus(status, slots, notReady);
        EXPECT_EQ(slots, c.slots);
        EXPECT_EQ(notReady, c.notReady);
        EXPECT_EQ(status.substr(16, 14), c.notReady ? std::string(14, '-') : "01.02-20/09/12");
        EXPECT_EQ(status.substr(0, 14), "01.02-20/09/12");
        // No longer than the module's budget.
        EXPECT_LE(NowUs() - t0, 160'000u);
    }
}

TEST_F(DetectTest, BootWaitShowsItsLineAndTimesOut) {
    UseScenario(R"({"power_pics": {"slots": {"1": {"never_boots": true}}}})");
    T9b_DetectHw();
    T9bRunModeMod(4);
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    uint64_t t0 = NowUs();
    T9b_WaitQz27tBoot("");
    SetConsolePresenter(nullptr);
    EXPECT_NE(rec.FindRow(24, "Wait QZ27T boot (10111111)   Time=29"), nullptr);
    const auto* f = rec.FindRow(24, "Wait QZ27T boot timeout (10111111) ");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->con.At(24, 3).bg, 12);
    EXPECT_GE(NowUs() - t0, 30'250'000u);
    // The wait for a module's record within its budget does not stretch the polls.
    EXPECT_LE(NowUs() - t0, 32'500'000u);
    EXPECT_EQ(Row(24).substr(0, 79), std::string(79, ' '));
}

// Keys typed while the modules boot neither end the wait nor its time-out notice: the
// modules get their time and the keys stay for what follows.
TEST_F(DetectTest, KeysTypedDuringTheBootWaitStayForWhatFollows) {
    struct Case {
        const char* scenario;
        uint64_t atLeastUs; // the wait's length without a key
        int named;          // what its time-out notice named
    } const cases[] = {
        {R"({"power_pics": {"all": {"boot_delay_ms": 3000, "start_on": false}}})", 3'000'000, 0},
        {R"({"power_pics": {"all": {"never_boots": true}}})", 30'750'000, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        UseScenario(c.scenario);
        T9b_DetectHw();
        T9bRunModeMod(4);
        const uint64_t t0 = NowUs(), read0 = KeysRead();
        for (uint64_t t = 100'000; t < c.atLeastUs; t += 500'000) keys.Type("k", t0 + t);
        EXPECT_EQ(T9b_WaitQz27tBoot(""), c.named);
        EXPECT_GE(NowUs() - t0, c.atLeastUs);
        EXPECT_EQ(KeysRead(), read0);
        EXPECT_TRUE(KeyWaiting());
        std::string status, slots;
        int notReady = -1;
        T9b_RdUcStatus(status, slots, notReady);
        EXPECT_EQ(notReady, c.named);
        keys.Clear();
    }
}

} // namespace
} // namespace k7q::test
