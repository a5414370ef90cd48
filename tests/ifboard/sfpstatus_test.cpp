#include "ifboard/sfpstatus.h"

#include "hwaccess/if_fixture.h"
#include "hwaccess/modreg.h"
#include "ifboard/menu_fixture.h"
#include "module/eyeplot.h"
#include "module/eyescan.h"
#include "module/reconfig.h"
#include "module/udpcore.h"
#include "platform/gfx.h"
#include "platform/time.h"
#include "sim/scenario.h"
#include "sim/udpcore.h"
#include "support/legend.h"
#include "ui/numtext.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace k7q::test {
namespace {

class SfpStatusTest : public IfTest {
protected:
    void SetUp() override {
        IfTest::SetUp();
        Prepare();
    }
    void Prepare(int active = 0xFF) {
        int sx = 0;
        QZ27x_IniRegMap(sx);
        Select(0, active);
    }
    void UseUnit(const std::string& json, int active = 0xFF) {
        UseScenario(json);
        SetConsolePresenter(&rec);
        Prepare(active);
    }
    // The screen for the modules of the mask until Esc, typed at this time.
    void Run(int mask, uint64_t escUs) {
        keys.Type(KeyEsc, escUs);
        int sx = 0;
        T9b_SfpStatus(sx, 0, mask);
        EXPECT_EQ(sx, 0);
    }
    // Text and colour of a cell on the screen as it is now.
    std::string Text(int row, int col, int n) { return Cols(row, col, col + n - 1); }
    int Fg(int row, int col) { return CellAt(row, col).fg; }
    sim::UdpCores& Udp(int slot) { return *unit().module(slot).udp; }
};

constexpr int kGrey = 7, kGreen = 10, kRed = 12, kYellow = 14, kWhite = 15;

// The PIC's transmit and receive figures of every SFP, as modules 1-4 show them: column
// 9 + 18 m + 9 s, rows 11 (TX) and 12 (RX).
TEST_F(SfpStatusTest, PicFiguresPerCage) {
    UseUnit(R"({"ifboards": {"slots": {
        "0": {"sfp": {"1": {"tx_fault": true, "tx_level1": 63, "tx_level2": 160}}},
        "1": {"sfp": {"0": {"light": false}}, "i2c": [{"bus": 2, "address": "0xA0", "fitted": false}]},
        "2": {"sfp": {"0": {"rx_level1": 25, "code": 60}, "1": {"tx_level1": 70, "tx_level2": 200,
                                                             "rx_level1": 26, "rx_level2": 40}}},
        "3": {"sfp": {"0": {"tx_on": false}}}}}})",
            0x0F);
    Run(0x0F, 1000);
    struct Case {
        int slot, sfp;
        std::string tx;
        int txFg;
        std::string rx;
        int rxFg;
        std::string link;
    };
    const std::vector<Case> cases = {
        {0, 0, "76 69 00", kGreen, "76 69 00", kGreen, "01"},
        {0, 1, "-- -- 00", kRed, "76 69 00", kGreen, "00"}, // faulty transmitter, levels high
        {1, 0, "76 69 00", kGreen, "-- -- 00", kRed, "00"}, // dark
        {1, 1, "-- -- 00", kRed, "XX XX 00", kRed, "00"},   // no module
        {2, 0, "76 69 3C", kGreen, "40 69 3C", kRed, "01"}, // 40 % is not enough
        {2, 1, "99 99 00", kGreen, "41 25 00", kRed, "01"}, // capped at 99; 25 % is not enough
        {3, 0, "-- -- 00", kRed, "76 69 00", kGreen, "00"}, // transmitter off
    };
    for (const Case& c : cases) {
        const int col = 9 + 18 * c.slot + 9 * c.sfp;
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " SFP" << c.sfp + 1);
        EXPECT_EQ(Text(5, col, 8),
                  std::to_string(c.slot + 1) + "/" + char('A' + c.slot) + "-SFP" + std::to_string(c.sfp + 1));
        EXPECT_EQ(Text(11, col, 8), c.tx);
        EXPECT_EQ(Fg(11, col), c.txFg);
        EXPECT_EQ(Text(12, col, 8), c.rx);
        EXPECT_EQ(Fg(12, col), c.rxFg);
        // A cage that does not carry light both ways takes its core's end down; the
        // screen shows the core's own end, the looped link needs both.
        EXPECT_EQ(Text(10, col + 6, 2), c.link);
        EXPECT_EQ(Fg(10, col + 6), c.link == "01" ? kGreen : kRed);
        const int partnerCol = 9 + 18 * c.slot + 9 * (1 - c.sfp);
        EXPECT_EQ(Udp(c.slot).LinkUp(c.sfp), c.link == "01" && Text(10, partnerCol + 6, 2) == "01");
    }
    EXPECT_TRUE(Udp(2).LinkUp(0));
    EXPECT_FALSE(Udp(0).LinkUp(0)); // its own end is up, the partner's transmitter faulty
    EXPECT_EQ(Row(4).substr(1, 6), "Tmp/Sn");
    EXPECT_EQ(Row(12).substr(1, 6), "TqvaRx");
    EXPECT_EQ(Row(1), "SFP Status T9b                                           Test Time: 00 00:00:00 ");
}

TEST_F(SfpStatusTest, BoardsWithoutCagesAnswerTwoEmptyOnes) {
    UseUnit(R"({"ifboards": {"slots": {"0": {"type": 2}}}})", 0x01);
    Run(0x01, 1000);
    EXPECT_EQ(Text(11, 9, 8), "-- -- 00");
    EXPECT_EQ(Text(12, 18, 8), "XX XX 00");
    // No cages: the links are the cores' own.
    EXPECT_EQ(Text(10, 15, 2), "01");
}

TEST_F(SfpStatusTest, CageScenarioIsRangeChecked) {
    for (const char* bad : {R"({"ifboards": {"all": {"sfp": {"2": {}}}}})",
                            R"({"ifboards": {"all": {"sfp": {"0": {"rx_level2": 256}}}}})",
                            R"({"ifboards": {"all": {"sfp": {"1": {"code": -1}}}}})",
                            R"({"ifboards": {"all": {"sfp": {"1": {"dark": true}}}}})"})
        EXPECT_THROW(sim::ParseScenario(bad), sim::ScenarioError) << bad;
    for (const char* bad : {R"({"ifboards": {"all": {"silent_after": -2}}})",
                            R"({"ifboards": {"all": {"silent_after_ms": 604800001}}})"})
        EXPECT_THROW(sim::ParseScenario(bad), sim::ScenarioError) << bad;
    const sim::Scenario sc =
        sim::ParseScenario(R"({"ifboards": {"slots": {"3": {"sfp": {"1": {"light": false}}}}}})");
    EXPECT_FALSE(sc.ifBoards[3].sfp[1].light);
    EXPECT_TRUE(sc.ifBoards[3].sfp[0].light && sc.ifBoards[2].sfp[1].light);
    EXPECT_EQ(sc.ifBoards[0].sfp[0].rxLevel2, 110);
}

// The GX cell: HiR, UDP enable, configuration code, each coloured by what fits the code.
TEST_F(SfpStatusTest, GxCellColours) {
    UseUnit("{}", 0x07);
    int sx = 0;
    const std::vector<std::pair<int, uint32_t>> codes = {{0, 0x71}, {1, 0x50}, {2, 0x73}};
    for (const auto& [slot, code] : codes) {
        sx = slot << 8;
        QZ27x_WrWin(sx, 61, code);
        QZ27x_WrWin(sx, 62, 3);
    }
    sx = 0;
    Run(0x07, 1000);
    // The modules' links run with HiR 0 as the module image leaves them.
    EXPECT_EQ(Text(10, 9, 5), "03 71");
    EXPECT_EQ(Fg(10, 9), kYellow); // preset 1 wants HiR 1
    EXPECT_EQ(Fg(10, 10), kGreen);
    EXPECT_EQ(Fg(10, 12), kGreen);
    EXPECT_EQ(Text(10, 27, 5), "03 50");
    EXPECT_EQ(Fg(10, 27), kGreen);
    EXPECT_EQ(Fg(10, 30), kWhite);
    EXPECT_EQ(Text(10, 45, 5), "03 73");
    EXPECT_EQ(Fg(10, 48), kRed);
}

// A module that stops answering: its counters, setting and code are shown as not read, in
// red, never as the green of a clean counter; its eye is neither drawn nor judged. The
// other module goes on as before, and the failure costs one message.
TEST_F(SfpStatusTest, AModuleThatDoesNotAnswerIsNeverShownClean) {
    UseUnit(R"({"modules": {"slots": {"1": {"never_ack": true}}}})", 0x03);
    AnswerErrors(1);
    Run(0x03, 1000);
    for (int col : {27, 36}) {
        for (int row = 6; row <= 9; ++row) {
            EXPECT_EQ(Text(row, col, 8), "--------") << row << " " << col;
            EXPECT_EQ(Fg(row, col), kRed) << row << " " << col;
        }
        EXPECT_EQ(Text(10, col, 8), "- - ----");
    }
    EXPECT_EQ(Text(6, 9, 8), "00000000");
    EXPECT_EQ(Fg(6, 9), kGreen);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0].substr(0, 11), "nMod=1 Cmd ");

    AnswerErrors(1); // the summary is a step of its own: the module's message comes again
    keys.Type(KeyEsc, NowUs() + 3600000000ull);
    int sx = 0;
    T9b_EyesAllMod(sx, 0x02);
    EXPECT_NE(Gfx().Point(72 + 56, 26), 15); // no small eye of module 2
    const Console& con = rec.frames.back().con;
    EXPECT_EQ(con.RowText(7).substr(16, 4), " 2/B");
    EXPECT_EQ(con.RowText(8).substr(16, 3), " --");
    EXPECT_EQ(con.At(8, 18).fg, kRed);
}

// A module that stops answering between two scans of the eye summary: the rescan shows its
// figures as "--" and wipes its earlier eye from its place, leaving an empty grey frame.
TEST_F(SfpStatusTest, EyeSummaryRescanOfAModuleThatStoppedWipesItsEye) {
    UseUnit(R"({"modules": {"slots": {"1": {"ack_stops_after_ms": 1800000}}}})", 0x03);
    keys.Type(" ", 3600000000ull); // scans again
    keys.Type(" ", 3600000001ull); // the module's message
    keys.Type(KeyEsc, 7200000000ull);
    int sx = 0;
    T9b_EyesAllMod(sx, 0x02);
    const int x = 72 + 56;
    for (int y : {26, 218}) {
        SCOPED_TRACE(y);
        EXPECT_EQ(Gfx().Point(x, y), static_cast<uint32_t>(kGrey));
        EXPECT_EQ(Gfx().Point(x + 65, y + 64), static_cast<uint32_t>(kGrey));
        int lit = 0;
        for (int px = x + 1; px < x + 65; ++px)
            for (int py = y + 1; py < y + 64; ++py) lit += Gfx().Point(px, py) != 0;
        EXPECT_EQ(lit, 0);
    }
    // The first scan had figures where the rescan shows "--".
    bool figures = false;
    for (const auto& f : rec.frames)
        figures |= std::isdigit(static_cast<unsigned char>(f.con.RowText(8)[17])) != 0;
    EXPECT_TRUE(figures);
    const Console& con = rec.frames.back().con;
    for (int row : {8, 9, 10, 11, 12, 20, 21, 22, 23, 24}) {
        EXPECT_EQ(con.RowText(row).substr(16, 9), " --      ") << row;
        EXPECT_EQ(con.At(row, 18).fg, kRed) << row;
    }
    EXPECT_EQ(Errors().size(), 1u);
}

// A rescan of a narrower eye: its shorter figures are written over cells blanked to their
// full width, so no digit of the first scan stays behind them.
TEST_F(SfpStatusTest, EyeSummaryRescanLeavesNoDigitOfTheEarlierScan) {
    UseUnit("{}", 0x02);
    std::vector<std::string> first;
    PollingKeys polling(keys, [&] {
        if (!first.empty()) return;
        for (int row = 8; row <= 10; ++row) first.push_back(RTrim(Text(row, 17, 9)));
        // DCG and ACG far from their best close the eye of both links to a slit.
        for (int lch : {17, 19}) {
            int sx = 0x100;
            QZ27x_Wr_Emphasis(sx, lch, kPmaDCG, 0);
            QZ27x_Wr_Emphasis(sx, lch, kPmaACG, 0);
        }
    });
    keys.Type(" "); // scans again; Esc leaves once LCH 17 is scanned
    keys.Type(KeyEsc);
    SetKeyboard(&polling);
    int sx = 0;
    T9b_EyesAllMod(sx, 0x02);
    SetKeyboard(&keys);
    EyeMap eye;
    sx = 0x100;
    ASSERT_TRUE(QZ27x_EyeScan(sx, 17, 0, 0x8000, eye));
    int c1 = 0, c2 = 0, m1 = 0, m2 = 0, v = 0, h = 0;
    QZ27x_EyeOpening(eye, c1, c2, m1, m2, v, h);
    const std::string want[3] = {DecStrSp(v) + DecStrSp(h), DecStrSp(c1) + DecStrSp(m1),
                                 DecStrSp(c2) + DecStrSp(m2)};
    const Console& con = rec.frames.back().con;
    bool shorter = false;
    for (int i = 0; i < 3; ++i) {
        ASSERT_LE(want[i].size(), 9u);
        EXPECT_EQ(con.RowText(8 + i).substr(16, 9), want[i] + std::string(9 - want[i].size(), ' '))
            << first[i];
        shorter |= want[i].size() < first[i].size();
    }
    EXPECT_TRUE(shorter); // the case the blanking is for
}

// C clears the counters only after a pass without errors; Z always does and restarts the
// test time, which otherwise runs on across visits.
TEST_F(SfpStatusTest, CounterResetAndTestTime) {
    UseUnit(R"({"modules": {"slots": {"1": {"udp": {"1": {"crc_per_s": 1000}}}}}})", 0x03);
    // The cores loaded, traffic through the cages' loop (pass-through), as F1 leaves them
    // with the test-loop state 3.
    int sx = 0;
    Udp_EnaCores(sx, 0x03, 3);
    SleepMsFixed(5000);
    keys.Type("C");
    Run(0x01, NowUs() + 1000000);
    EXPECT_EQ(Udp(0).core(0).clears, 1);
    EXPECT_EQ(Udp(0).core(1).clears, 1);
    EXPECT_NE(Text(9, 9, 8), "00000000"); // packets again since
    EXPECT_EQ(Fg(9, 9), kGreen);
    EXPECT_EQ(Fg(6, 18), kGreen);
    EXPECT_EQ(Text(1, 69, 10), "00 00:00:0");
    EXPECT_EQ(Text(24, 2, 14), "<Z>ReSta  <C>R");
    EXPECT_EQ(Fg(24, 3), kYellow);
    EXPECT_EQ(Fg(24, 5), kGrey);
    EXPECT_EQ(LegendMismatch(Con(), YellowCells(Con(), 24, 24), KeyNameCells(Con(), 24, 24, true)), "");

    keys.Type("C");
    Run(0x02, NowUs() + 1000000);
    EXPECT_EQ(Udp(1).core(1).clears, 0);
    EXPECT_EQ(Fg(6, 36), kRed); // SFP2 of module 2 counts CRC errors

    // A minute away: the next visit goes on counting.
    SleepMsFixed(60000);
    Run(0x02, NowUs() + 10000);
    EXPECT_EQ(Text(1, 69, 10), "00 00:01:0");

    keys.Type("Z", NowUs() + 1000);
    Run(0x02, NowUs() + 100000);
    EXPECT_EQ(Text(1, 69, 11), "00 00:00:00");
    EXPECT_EQ(Udp(1).core(1).clears, 1);
}

// Light red below 10 and above 60 degrees; the minimum and maximum and the serial number
// follow in white, "xxxxx" without an identity block.
TEST_F(SfpStatusTest, TemperatureRangeAndSerial) {
    UseUnit(R"({"modules": {"slots": {
        "0": {"temp": {"ambient": 9, "warm": 9}},
        "1": {"temp": {"ambient": 10, "warm": 10}},
        "2": {"temp": {"ambient": 60, "warm": 60}},
        "3": {"temp": {"ambient": 61, "warm": 61}, "eeprom": {"corrupt": "signature"}}}}})",
            0x0F);
    Run(0x0F, 1000000);
    const std::vector<std::pair<int, int>> expect = {{9, kRed}, {10, kGreen}, {60, kGreen}, {61, kRed}};
    for (int slot = 0; slot < 4; ++slot) {
        const int col = 9 + 18 * slot;
        const std::string cell = Text(4, col, 17);
        SCOPED_TRACE(cell);
        EXPECT_EQ(std::stoi(cell), expect[slot].first);
        EXPECT_EQ(Fg(4, col), expect[slot].second);
        const std::string t = DecZ(expect[slot].first, 2);
        const std::string serial = slot == 3 ? "xxxxx" : "0100" + std::to_string(slot + 1);
        EXPECT_NE(cell.find("\xF8 " + t + "-" + t + " " + serial), std::string::npos);
    }
}

// A board that does not answer the status command costs its messages once per visit, not
// every 16 passes, so Esc still reaches the screen; Z asks again.
TEST_F(SfpStatusTest, SilentBoardIsAskedOncePerVisit) {
    UseUnit(R"({"ifboards": {"slots": {"0": {"status_silent": true}}}})", 0x03);
    AnswerErrors(1);
    keys.Type("Z", 600000);
    // Typed while the message after Z waits: the screen itself never sees it.
    keys.Type(" ", 1900000);
    Run(0x03, 2500000);
    // One message a visit: the link's; the command's own adds none.
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Zqva_ComWait - Timout Error 0-1 - Board A",
                                                  "Zqva_ComWait - Timout Error 0-1 - Board A"}));
    EXPECT_EQ(Text(11, 27, 8), "76 69 00"); // the other board's figures
    EXPECT_EQ(Text(11, 9, 8), "-- -- --");
    EXPECT_EQ(Fg(11, 9), kGrey);
}

// A board the detection never heard (silent from power-up): it has no row, and the screen
// names it once, as the channel configuration does; nothing is sent to it.
TEST_F(SfpStatusTest, ABoardNeverHeardIsNamedOnce) {
    UseUnit(R"({"ifboards": {"slots": {"0": {"silent": true}}}})", 0x03);
    // As the detection leaves it.
    gTqvaPresPat &= ~1;
    gTqvaMutePat |= 1;
    AnswerErrors(1);
    Run(0x03, 1500000);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"No Tqva Board Detected - Board A"}));
    EXPECT_EQ(unit().ifBoards().slot(0).pic->Acted(), 0);
    EXPECT_EQ(Text(11, 27, 8), "76 69 00"); // the other board's figures
}

// A PIC that stops answering between two status reads, and a module that stops after its
// temperature was drawn: nothing of the earlier pass stays on the screen as current. The
// board's TX and RX rows read not read (grey dashes), the module's temperature cell is "--"
// blanked to its full width, and each costs one message; the others go on.
TEST_F(SfpStatusTest, DevicesStoppingBetweenPassesLeaveNothingOfTheEarlierPass) {
    UseUnit(R"({"ifboards": {"slots": {"0": {"silent_after_ms": 300}}},
                "modules": {"slots": {"3": {"ack_stops_after_ms": 1000}}}})",
            0x0F);
    // The messages' answers, typed later than either device stops: the screen itself never
    // sees them.
    keys.Type(" ", 3000000);
    keys.Type(" ", 3500000);
    Run(0x0F, 4000000);
    auto shownBefore = [&](int row, int col, const std::string& text) {
        for (const auto& f : rec.frames)
            if (f.con.RowText(row).substr(col - 1, text.size()) == text) return true;
        return false;
    };
    ASSERT_TRUE(shownBefore(11, 9, "76 69 00"));
    ASSERT_TRUE(shownBefore(4, 63 + 4, "\xF8 "));
    for (int col : {9, 18, 63, 72})
        for (int row : {11, 12}) {
            EXPECT_EQ(Text(row, col, 8), "-- -- --") << row << " " << col;
            EXPECT_EQ(Fg(row, col), kGrey) << row << " " << col;
        }
    EXPECT_EQ(Text(4, 63, 18), "--\xF8" + std::string(15, ' '));
    EXPECT_EQ(Text(6, 63, 8), "--------");
    EXPECT_EQ(Text(11, 27, 8), "76 69 00");
    EXPECT_NE(Text(4, 27, 17).find("\xF8 "), std::string::npos);
    EXPECT_EQ(Errors().size(), 2u);
}

} // namespace
} // namespace k7q::test

namespace k7q::test {
namespace {

// The eye summary of every selected module: both links scanned, their figures under the
// small eyes; Esc ends it after the link being scanned.
TEST_F(SfpStatusTest, EyeSummary) {
    UseUnit("{}", 0x03);
    // The figures written below the LCH 19 label column.
    struct Watch : ConsoleObserver {
        int lch19 = 0;
        void CellWritten(int row, int col, const Cell&) override { lch19 += row >= 19 && col >= 8; }
        void AllWritten() override {}
    } watch;
    SetConsoleObserver(&watch);
    keys.Type(KeyEsc);
    int sx = 0x100;
    T9b_EyesAllMod(sx, 0x02);
    SetConsoleObserver(nullptr);
    EXPECT_EQ(watch.lch19, 0);
    EXPECT_EQ(sx, 0x100);

    keys.Type(KeyEsc, 3600000000ull);
    T9b_EyesAllMod(sx, 0x02);
    const Console& con = rec.frames.back().con;
    EXPECT_EQ(con.RowText(1).substr(0, 22), " T9b Eyes All Modules:");
    for (int k = 0; k < 2; ++k) {
        const int t = 7 + 12 * k;
        SCOPED_TRACE(t);
        EXPECT_EQ(con.RowText(t - 3).substr(1, 2), k == 0 ? "17" : "19");
        EXPECT_EQ(con.RowText(t).substr(1, 19), "Mod:            2/B");
        // Opening figures: the halves' clean and marginal cells give the radii.
        int v = 0, h = 0, c1 = 0, m1 = 0, c2 = 0, m2 = 0;
        ASSERT_EQ(std::sscanf(con.RowText(t + 1).c_str() + 16, "%d %d", &v, &h), 2);
        ASSERT_EQ(std::sscanf(con.RowText(t + 2).c_str() + 16, "%d %d", &c1, &m1), 2);
        ASSERT_EQ(std::sscanf(con.RowText(t + 3).c_str() + 16, "%d %d", &c2, &m2), 2);
        EXPECT_GT(c1, 50);
        EXPECT_GT(m1 + m2, 0);
        EXPECT_EQ(con.At(t + 1, 17).fg, v < 20 ? kRed : kGreen);
        EXPECT_EQ(con.At(t + 2, 17).fg, kGreen);
        const float a = std::sqrt((c1 + c2) / 3.14f), d = std::sqrt((c1 + c2 + m1 + m2) / 3.14f) - a;
        EXPECT_EQ(con.RowText(t + 4).substr(17, 4), FixFmt(a, 2, 1, "0"));
        EXPECT_EQ(con.RowText(t + 5).substr(17, 4), FixFmt(d, 2, 1, "0"));
        EXPECT_EQ(con.At(t + 4, 18).fg, a / d >= 2.5f ? kGreen : kRed);
    }
    EXPECT_EQ(Row(7), std::string(80, ' ')); // back on the cleared text screen
}

} // namespace
} // namespace k7q::test
