#include "baseboard/inig.h"

#include "gx_fixture.h"
#include "sim/ifpic.h"
#include "sim/ifuart.h"
#include "sim/modgen.h"

namespace k7q::test {
namespace {

using W = sim::ModGen::Write;

class IniGTest : public GxTest {
protected:
    // Generator writes of a slot from 0x106C on (the transceiver set-up writes others).
    std::vector<W> GenWrites(int slot) {
        std::vector<W> v;
        for (const auto& w : unit().gen(slot).writes)
            if (w.addr == 0x106C || w.addr >= 0x1800) v.push_back(w);
        return v;
    }
    int Reads1014(int slot) {
        int n = 0;
        for (const auto& r : Mod(slot).log) n += r.cmd == 0x14 && r.addr == 0x1014;
        return n;
    }
    int IoCfg(int slot) { return unit().ifBoards().slot(slot).pic->ioCfg; }
};

TEST_F(IniGTest, GeneratorRegistersByStandard) {
    struct Case {
        int play, std, r, s, p2;
        uint32_t startX, window, line;
        int messages;
    } cases[] = {
        {0, 2, -1, 0, 0, 4464, 1695u << 16 | 0x80000000u | 562, 0, 0},
        {1, 5, 3, 0, 0, 2 * 1980 + 64, 1883u << 16 | 0x80000000u | 1125, 0x103, 0},
        {0, 7, 0, 1, 10, 3 * 2640 + 10 + 64, 2821u << 16 | 0x80000000u | 1688, 0x100, 0},
        {0, 0, -1, 0, 5, 5 + 64, 0x80000000u, 0, 1}, // SD: no generator timing, said once
    };
    for (const auto& c : cases) {
        Use("{}");
        unit().ifBoards().slot(0).pic->ioCfg = 0x77;
        AnswerErrors(c.messages);
        int play = c.play, std = c.std, r = c.r, s = c.s, p2 = c.p2;
        IniG(0, play, std, r, s, p2);
        EXPECT_EQ(keys.Pending(), 0u) << c.std; // every message waited for its key
        const uint32_t mode = c.play ? 0x80 : 0x82, ctl = c.play ? 0x80 : 0x00;
        const std::vector<W> want = {{0x106C, mode, 1},     {0x1800, ctl, 1},    {0x1840, c.startX, 4},
                                     {0x1844, c.window, 4}, {0x1848, c.line, 4}, {0x184C, 4, 1},
                                     {0x1850, 1, 1},        {0x1854, 0, 1},      {0x185C, 0, 1},
                                     {0x187C, 0x55, 1},     {0x1810, 0x10F, 2}};
        EXPECT_EQ(GenWrites(0), want) << c.std;
        EXPECT_EQ(IoCfg(0), c.play ? 15 : 0) << c.std;
    }
    EXPECT_EQ(Errors(), (std::vector<std::string>{"IniG: Std not managed! 0"}));
}

TEST_F(IniGTest, AllModulesGetRegisterElevenTransceiversAndGenerator) {
    Use("{}", 0x05);
    int slot = 2;
    VSelMod(slot);
    T9b_IniGAll(0, 4, -1, 0, 0);
    EXPECT_EQ(gCurMod, 2);
    for (int s : {0, 2}) {
        const auto g = GenWrites(s);
        ASSERT_EQ(g.size(), 12u) << s;
        EXPECT_EQ(g[0], (W{0x1804, 4, 1})); // the standard, from the transceiver set-up
        EXPECT_EQ(g[3], (W{0x1840, 2u * 1650 + 64, 4}));
        EXPECT_EQ(unit().gen(s).writes.front(), (W{0x1003, 2, 1})); // transceivers first
    }
    EXPECT_TRUE(unit().gen(1).writes.empty());
    EXPECT_TRUE(Errors().empty());
}

TEST_F(IniGTest, ForcedCheckOnACalibratedModuleRequestsAndPassesAtOnce) {
    T9b_ChkDdrCal1(1);
    EXPECT_NE(rec.FindRow(24, "Module_A: FPGA DDR Calibration not done: 020202"), nullptr);
    EXPECT_EQ(unit().gen(0).calRequests, 1);
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(unit().gen(0).calibrated);
    // Unforced on a calibrated module: one read and nothing else.
    Mod(0).log.clear();
    T9b_ChkDdrCal1(0);
    EXPECT_EQ(Mod(0).log.size(), 1u);
    EXPECT_EQ(unit().gen(0).calRequests, 1);
}

TEST_F(IniGTest, UncalibratedModulesAreCalibratedOnRequest) {
    Use(R"({"modules": {"slots": {"3": {"gen": {"ddr_uncalibrated": true}}}}})", 0x0F);
    int all = -1;
    VSelMod(all);
    T9b_ChkDdrCal(0);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(unit().gen(s).calRequests, s == 3 ? 1 : 0) << s;
    EXPECT_TRUE(unit().gen(3).calibrated);
    EXPECT_NE(rec.FindRow(24, "Module_D: FPGA DDR Calibration not done: 000000"), nullptr);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(gCurMod, -1);
    // The request took a few polls, as the controller needs time.
    EXPECT_GT(Reads1014(3), 2);
}

TEST_F(IniGTest, CalibrationThatNeverCompletesIsReportedAfterThePollBudget) {
    Use(R"({"modules": {"slots": {"0": {"gen": {"ddr_never_calibrates": true}}}}})");
    AnswerErrors(1);
    T9b_ChkDdrCal1(0);
    EXPECT_EQ(Reads1014(0), 1 + 10001);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Module_A: FPGA DDR Calibration Error: 010101"});
}

TEST_F(IniGTest, ModuleThatStopsAnsweringEndsThePollAtOnce) {
    // Read, two request writes, three polls, then silence.
    Use(R"({"modules": {"slots": {"0": {"gen": {"ddr_uncalibrated": true, "ddr_never_calibrates": true},
                                         "stop_ack_after": 6}}}})");
    AnswerErrors(1);
    T9b_ChkDdrCal1(0);
    EXPECT_EQ(Reads1014(0), 4);
    // The module's one message; a calibration it never finished answering about is not
    // judged.
    const auto errs = Errors();
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_NE(errs[0].find("ACK time out"), std::string::npos);
}

class DdrMenuTest : public IniGTest {
protected:
    void Menu() {
        try {
            T9b_ChkDdrMenu();
        } catch (const NoMoreKeys&) {
            ended = false;
        }
    }
    // How many times the screen asked before leaving.
    int TimesAsked() {
        int asked = 0;
        bool shown = false;
        for (const auto& f : rec.frames) {
            const bool now =
                f.con.RowText(24).find("Error Present - Sure you want to Quit [N] ") != std::string::npos;
            asked += now && !shown;
            shown = now;
        }
        return asked;
    }
    bool ended = true;
};

TEST_F(DdrMenuTest, ErrorsAskBeforeLeavingAndLeavingStopsTheCounters) {
    Use(R"({"modules": {"slots": {"1": {"gen": {"ddr_errors_per_sec": 100000}}}}})", 0x03);
    keys.Type("q", 100'000);
    keys.TypeText("N\r", 100'000);
    keys.Type(KeyEsc, 200'000);
    keys.Type("\r", 200'000);
    keys.Type("Q", 300'000);
    keys.TypeText("Y\r", 300'000);
    Menu();
    EXPECT_TRUE(ended);
    EXPECT_EQ(Row(1).substr(0, 25), "Check DDR:    CalStatus -");
    EXPECT_EQ(Row(6).substr(1, 32), "Module A     80020202   00000000");
    EXPECT_EQ(CellAt(6, 15).fg, 10);
    EXPECT_EQ(CellAt(6, 26).fg, 10);
    EXPECT_EQ(CellAt(7, 26).fg, 12); // slot 1's counter
    EXPECT_EQ(Row(8).substr(1, 10), std::string(10, ' '));
    EXPECT_EQ(TimesAsked(), 3);
    // The answer is a plain line right after the question.
    EXPECT_NE(rec.FindRow(24, "Error Present - Sure you want to Quit [N] N"), nullptr);
    EXPECT_EQ(rec.FindRow(24, "[N] ? "), nullptr);
    for (int s : {0, 1}) {
        EXPECT_FALSE(unit().gen(s).ddrd.running) << s;
        EXPECT_FALSE(unit().gen(s).ddru.running) << s;
    }
    EXPECT_GT(unit().gen(1).ddrd.count, 0u);
}

TEST_F(DdrMenuTest, HealthyModulesLeaveAtOnceAndCRequestsEveryModule) {
    Use("{}", 0x05);
    keys.Type("u", 50'000);
    keys.Type("C", 100'000);
    keys.Type("Q", 150'000);
    Menu();
    EXPECT_TRUE(ended);
    EXPECT_EQ(Row(4).substr(1, 49), "Module       CalStatus  ErrCnt_DDRD   ErrCnt_DDRU");
    EXPECT_EQ(Row(17).substr(0, 23), " <U> Enable Chk DDRU  1");
    for (int s = 0; s < 8; ++s) EXPECT_EQ(unit().gen(s).calRequests, (s == 0 || s == 2) ? 1 : 0) << s;
    EXPECT_TRUE(Errors().empty());
}

// A slot that stops answering has one message, is not asked again, shows as not read
// (never blank like an empty slot, even after a redraw) and asks before leaving as an error
// does; the other slot's row is drawn as usual.
TEST_F(DdrMenuTest, ASlotThatStopsAnsweringShowsNotReadAndAsksBeforeLeaving) {
    Use(R"({"modules": {"slots": {"1": {"stop_ack_after": 3}}}})", 0x03);
    AnswerErrors(1);
    keys.Type("u", 200'000); // redraw, with the DDRU column
    keys.Type("Q", 300'000);
    keys.TypeText("\r", 300'000); // stays
    keys.Type(KeyEsc, 400'000);
    keys.TypeText("Y\r", 400'000);
    const int commands = unit().module(1).commands;
    Menu();
    EXPECT_TRUE(ended);
    EXPECT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Row(6).substr(1, 46), "Module A     80020202   00000000      00000000");
    EXPECT_EQ(Row(7).substr(1, 46), "Module B     --------   --------      --------");
    EXPECT_EQ(CellAt(7, 15).fg, 7);
    EXPECT_EQ(TimesAsked(), 2);
    // The silent module was asked only until it failed.
    EXPECT_EQ(unit().module(1).commands, commands + 3);
}

} // namespace
} // namespace k7q::test
