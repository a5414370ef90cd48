#include "hwaccess/linktest.h"

#include "baseboard/sysdetect.h"
#include "hwaccess/dpr.h"
#include "if_fixture.h"
#include "state/globals.h"

namespace k7q::test {
namespace {

using LinkTest = IfTest;

std::string Plugs(const std::string& body) {
    return R"({"loop_plugs": {)" + body + "}}";
}

std::string Bin5(int v) {
    std::string s;
    for (int b = 4; b >= 0; --b) s += (v >> b & 1) ? '1' : '0';
    return s;
}

TEST_F(LinkTest, WholeUnitMasksFollowThePlugs) {
    struct Case {
        const char* what;
        std::string plugs;
        int active;
        int mask1;
    } cases[] = {
        {"only slot 0: its partner sends nothing",
         Plugs(R"("0": [{"plug": "cross"}], "1": [{"plug": "cross"}])"), 0x01, 0b00000},
        {"A-B crossed, second UART open", Plugs(R"("0": [{"plug": "cross"}], "1": [{"plug": "cross"}])"),
         0x03, 0b00011},
        {"A-B crossed, second UART looped",
         Plugs(R"("0": [{"plug": "cross"}], "1": [{"plug": "cross"}, {"plug": "self"}])"), 0x03, 0b10011},
        {"a bit flipped in every 10th character",
         Plugs(R"("0": [{"plug": "cross", "flip_every": 10}], "1": [{"plug": "cross"}])"), 0x03, 0b00001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Use(c.plugs);
        gModAct = c.active;
        int sx = 0, m1 = -1, m2 = -1;
        Zqva_LinkSendRnd(sx, 1234);
        clock.Advance(10000);
        unit().Elapse(10000);
        Zqva_LinkChkRnd(sx, 1234, m1, m2);
        EXPECT_EQ(Bin5(m1), Bin5(c.mask1));
        EXPECT_EQ(m2, 0);
    }
}

TEST_F(LinkTest, ShippedLoopBackUnitPassesEveryLinkWithTheSeedItShows) {
    std::ifstream in(K7Q_DATA_DIR "/sim/loopback.json");
    Use(std::string((std::istreambuf_iterator<char>(in)), {}));
    GetConf(255, 0); // its modules start switched off
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    keys.Type("x", NowUs() + 50'000); // ends after a few passes
    int sx = 0;
    Zqva_ChkLink(sx);
    SetConsolePresenter(nullptr);
    // Every pass shows its seed, then both masks full.
    const auto* masks = rec.FindRow(8, " T9b-1: 11111");
    ASSERT_NE(masks, nullptr);
    EXPECT_EQ(masks->con.RowText(10).substr(0, 13), " T9b-2: 11111");
    // The pattern the first UART of slot 1 sent is the one of the seed on the screen.
    const std::string seedRow = masks->con.RowText(4);
    const int seed = std::stoi(seedRow.substr(11));
    unsigned char want[100];
    LinkPattern(1 + seed, want);
    const auto& w = unit().ifBoards().slot(1).uart[0].written;
    ASSERT_GE(w.size(), 100u);
    bool found = false;
    for (size_t i = 0; i + 100 <= w.size() && !found; i += 100)
        found = std::equal(want, want + 100, w.begin() + static_cast<long>(i));
    EXPECT_TRUE(found);
}

TEST_F(LinkTest, RxTxLoopShowsALostByteAsAShortLevel) {
    Use(Plugs(R"("2": [{"plug": "self", "lose_at": 150}])"));
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    keys.Type("x", NowUs() + 60'000);
    int sx = Sx(2);
    Zqva_ChkRxTxLoop(sx);
    SetConsolePresenter(nullptr);
    // The second pass lost its 50th byte: level 99 in red, 1000 errors.
    const auto* bad = rec.FindRow(8, " ComLoc: 0099");
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->con.At(8, 10).fg, 12);
    EXPECT_EQ(bad->con.RowText(10).substr(0, 19), " Nbr of Error: 1000");
    EXPECT_NE(rec.FindRow(8, " ComLoc: 0100"), nullptr);
    EXPECT_NE(rec.FindRow(12, " Total Nbr of Error: 000001"), nullptr);
}

TEST_F(LinkTest, TqvaSingleTestFailsOnAFramingError) {
    Use(Plugs(R"("4": [{"plug": "self", "framing_at": 7}], "5": [{"plug": "self"}])"));
    Select(5);
    Tqva_UartLoopTst(0x1380);
    EXPECT_NE(Row(1).find("064  All_Ok"), std::string::npos);
    Cls();
    Select(4);
    Tqva_UartLoopTst(0x1380);
    EXPECT_NE(Row(1).find("164  Error "), std::string::npos);
}

// The UART loop's pattern continues the random sequence from test to test; a fresh program
// starts it where every fresh program does, so a session run again sends the same bytes.
TEST_F(LinkTest, TqvaLoopPatternStartsAfreshWithTheProgramsVariables) {
    Use(Plugs(R"("5": [{"plug": "self"}])"));
    auto loop = [&] {
        Select(5);
        Sent(5);
        Tqva_UartLoopTst(0x1380);
        return Sent(5);
    };
    const std::string first = loop();
    ASSERT_FALSE(first.empty());
    EXPECT_NE(loop(), first) << "each test goes on with the sequence";
    IniGlobalVar();
    Ready();
    EXPECT_EQ(loop(), first);
}

// A module that does not answer: the loop's status is shown as not read and the loop
// fails; the menu's status read shows "----", never the 0 of no reply.
TEST_F(LinkTest, TqvaLoopAndStatusOfAModuleThatDoesNotAnswer) {
    Use(R"({"modules": {"slots": {"4": {"never_ack": true}}}})");
    Select(4);
    AnswerErrors(1);
    Tqva_UartLoopTst(0x1380);
    EXPECT_NE(Row(1).find("---  Error "), std::string::npos) << Row(1);
    keys.Type("V");
    AnswerErrors(1); // the read is a step of its own
    keys.Type(" ");  // the screen's key wait
    keys.Type("q");
    Tqva_UartMenu();
    EXPECT_NE(rec.FindRow(1, "Rx PGM Status Reg: ----"), nullptr);
    EXPECT_EQ(keys.Pending(), 0u);
}

TEST_F(LinkTest, TqvaMenuWritesZeroOnAnEmptyEntry) {
    Select(4);
    keys.Type("T");
    keys.TypeText("\r");
    keys.Type("q");
    Link(4).uart[0].written.clear();
    Tqva_UartMenu();
    ASSERT_EQ(Link(4).uart[0].written.size(), 1u);
    EXPECT_EQ(Link(4).uart[0].written[0], 0);
}

} // namespace
} // namespace k7q::test
