#include "hwaccess/modreg.h"

#include "mbx_fixture.h"
#include "platform/console.h"

#include <functional>

namespace k7q::test {
namespace {

class ModRegTest : public MailboxTest {
protected:
    void SetUp() override {
        MailboxTest::SetUp();
        int sx = 0;
        QZ27x_IniRegMap(sx);
    }
};

TEST_F(ModRegTest, RegisterMapIsSetOnce) {
    EXPECT_EQ(gRegBase, 0);
    EXPECT_EQ(GxCfgReg, 0x1000);
    EXPECT_EQ(gFpgaTimeReg, 0x100C);
    EXPECT_EQ(gFpgaDateReg, 0x1010);
    EXPECT_EQ(gUdpEnReg, 0x1034);
    EXPECT_EQ(gTxRecalReg, 0x1054);
    EXPECT_EQ(gRxRecalReg, 0x1058);
    EXPECT_EQ(gTempLogReg, 0x1060);
    EXPECT_EQ(gTempReg, 0x1068);
    EXPECT_EQ(gWinReg, 0x10C0);
    EXPECT_EQ(gUdpReg, 0x1300);
    EXPECT_EQ(gReg1400, 0x1400);
}

TEST_F(ModRegTest, ChkSelxNormalisesTheSelectWord) {
    struct Case {
        int sx, active, want, ok;
    } cases[] = {
        {0x0300, 0x0F, 0x0300, 1}, {0x0310, 0x0F, 0x0300, 0}, // network route becomes local
        {0x0320, 0x0F, 0x0300, 1},                            // an unknown route becomes local too
        {0x0600, 0x03, 0x0000, 0},                            // 6 and 7 inactive: wraps to 0
        {0x1002, 0x01, 0x1000, 0},                            // kind 2 becomes 0, the group is kept
        {0x0900, 0x10, 0x0400, 0},                            // a slot number beyond the table
    };
    for (const auto& c : cases) {
        gModAct = c.active;
        int sx = c.sx, ok = -1;
        QZ27x_ChkSelx(sx, ok);
        EXPECT_EQ(sx, c.want) << std::hex << c.sx;
        EXPECT_EQ(ok, c.ok) << std::hex << c.sx;
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ModRegTest, ChkSelxWithNoActiveSlotSaysSoAndEnds) {
    // 0x100 has no bit in slots 0-7: no endless search for an active slot.
    for (int active : {0x00, 0x100}) {
        rec.frames.clear();
        gModAct = active;
        AnswerErrors(1);
        int sx = 0x1523, ok = -1;
        QZ27x_ChkSelx(sx, ok);
        EXPECT_EQ(sx, 0x1000);
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(Errors(), std::vector<std::string>{"QZ27x_ChkSelx -> Sx=0x1523 gModAct=0x00 Err1"});
    }
}

TEST_F(ModRegTest, RegistersBySelectWordThroughTheWholePortPath) {
    gModAct = 0xFF;
    int sx = 0x0500;
    Qz27x_Wr32(sx, 0x1004, 0x12345678);
    Qz27x_Wr(sx, 0x1008, 0x21);
    uint32_t v32 = 0;
    int v8 = 0;
    Qz27x_Rd32(sx, 0x1004, v32);
    Qz27x_Rd(sx, 0x1008, v8);
    EXPECT_EQ(v32, 0x12345678u);
    EXPECT_EQ(v8, 0x21);
    EXPECT_EQ(Mod(5).regs.Peek(0x1004), 0x12345678u);
    EXPECT_EQ(Mod(5).commands, 4);
    EXPECT_EQ(gCurMod, 5);
    // Host access went on once and stays on.
    EXPECT_EQ(WritesTo(kI)[0], 15);
    EXPECT_EQ(WritesTo(kD)[0], 1);
    EXPECT_EQ(gDprAccType, 1);
    // Above 0xFFFF the processor side.
    Qz27x_Wr32(sx, 0x10500, 9);
    EXPECT_EQ(Mod(5).hps.Peek(0xFF210500), 9u);
    // Another slot is selected only when the word names it.
    int sx2 = 0x0200;
    Qz27x_Wr32(sx2, 0x1004, 1);
    EXPECT_EQ(gCurMod, 2);
    EXPECT_EQ(Mod(2).regs.Peek(0x1004), 1u);
}

TEST_F(ModRegTest, BadSelectWordIsRefusedWithTheRoutinesMessage) {
    gModAct = 0xFF;
    uint32_t v32 = 0xAAAA;
    int v8 = 0xBB;
    struct Row {
        std::function<void(int&)> run;
        const char* msg;
    } rows[] = {
        {[](int& sx) { Qz27x_Wr32(sx, 0x1004, 1); }, "Qz27x_Wr32 - Invalid value for Sx: 0x12"},
        {[&](int& sx) { Qz27x_Rd32(sx, 0x1004, v32); }, "Qz27x_Rd32 - Invalid value for Sx: 0x12"},
        {[](int& sx) { Qz27x_Wr(sx, 0x1000, 1); }, "Qz27x_Wr - Invalid value for Sx: 0x12"},
        {[&](int& sx) { Qz27x_Rd(sx, 0x1000, v8); }, "Qz27x_Rd - Invalid value for Sx: 0x12"},
        // The composite routines refuse once, with the message of their first access.
        {[](int& sx) { QZ27x_RdWr32(sx, 0x1000, 0xFF, 1); }, "Qz27x_Rd32 - Invalid value for Sx: 0x12"},
        {[](int& sx) { QZ27x_WaitGxCfg(sx); }, "Qz27x_Rd - Invalid value for Sx: 0x12"},
        {[](int& sx) { QZ27x_WrWin(sx, 3, 1); }, "Qz27x_Wr32 - Invalid value for Sx: 0x12"},
        {[&](int& sx) { QZ27x_RdWin(sx, 3, v32); }, "Qz27x_Wr32 - Invalid value for Sx: 0x12"},
        {[](int& sx) {
             std::string d, t;
             double n = 0;
             QZ27x_GetFpgaDate(sx, d, t, n);
         },
         "Qz27x_Rd32 - Invalid value for Sx: 0x12"},
    };
    for (const auto& r : rows) {
        // Each row is an action of its own: a refused word is said once per action.
        keys.Type("x");
        ASSERT_EQ(Inkey(), "x");
        rec.frames.clear();
        AnswerErrors(1);
        int sx = 0x12;
        r.run(sx);
        EXPECT_EQ(Errors(), std::vector<std::string>{r.msg});
        // The message line: white on light red, from column 3.
        const auto* f = rec.FindRow(24, r.msg);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->con.RowText(24).find(r.msg), 2u);
        EXPECT_EQ(f->con.At(24, 3).fg, 15);
        EXPECT_EQ(f->con.At(24, 3).bg, 12);
    }
    EXPECT_TRUE(unit().Trace().empty());
    EXPECT_EQ(v32, 0xAAAAu);
    EXPECT_EQ(v8, 0xBB);
    // The routines without an access path refuse whatever the word.
    for (auto* f : {+[](int& sx) { Qz27x_Wr16(sx, 0, 0); }, +[](int& sx) { QZ27x_PostRwMultiple(sx); }}) {
        keys.Type("x");
        ASSERT_EQ(Inkey(), "x");
        rec.frames.clear();
        AnswerErrors(1);
        int sx = 0;
        f(sx);
        ASSERT_EQ(Errors().size(), 1u);
        EXPECT_NE(Errors()[0].find(" - Invalid value for Sx: 0x0"), std::string::npos);
    }
}

TEST_F(ModRegTest, MaskedReadModifyWriteThenBusyPoll) {
    gModAct = 0xFF;
    int busyReads = 3;
    Mod(1).regs.AddHandler(
        0x1000, 0x1000, [&](uint32_t, int) -> uint32_t { return busyReads-- > 0 ? 0x40 : 0x02; }, nullptr);
    Mod(1).regs.Poke(0x2200, 0xF0F0F0F0);
    int sx = 0x0100;
    QZ27x_RdWr32(sx, 0x2200, 0x0000FFFF, 0x12345678);
    EXPECT_EQ(Mod(1).regs.Peek(0x2200), 0xF0F05678u);
    EXPECT_EQ(Mod(1).cmdCount[0x0B], 4); // three busy reads and the clear one
    // Mask 0 writes back what it read, and still polls.
    QZ27x_RdWr32(sx, 0x2200, 0, 0xFFFFFFFF);
    EXPECT_EQ(Mod(1).regs.Peek(0x2200), 0xF0F05678u);
    EXPECT_EQ(Mod(1).cmdCount[0x13], 2);
    EXPECT_EQ(Mod(1).cmdCount[0x0B], 5);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ModRegTest, BusyBitThatNeverClearsIsReportedAfter3000Reads) {
    gModAct = 0xFF;
    Mod(1).regs.AddHandler(0x1000, 0x1000, [](uint32_t, int) -> uint32_t { return 0x47; }, nullptr);
    int sx = 0x0100;
    AnswerErrors(1);
    QZ27x_RdWr32(sx, 0x2010, 0xFF, 1);
    EXPECT_EQ(Mod(1).cmdCount[0x0B], 3000);
    EXPECT_EQ(Errors(), std::vector<std::string>{"TimeOut QZ27x_RdWr32 - Rd @GxCfgReg=0x47"});
    EXPECT_EQ(Mod(1).regs.Peek(0x2010), 1u); // the write happened
    EXPECT_EQ(gDprStatus.result, DprResult::NotReady);

    // Within the same action the flag is not waited for again: the write goes out, no poll
    // and no message follow, and the caller still sees the failure.
    QZ27x_RdWr32(sx, 0x2010, 0xFF, 2);
    EXPECT_EQ(Mod(1).regs.Peek(0x2010), 2u);
    EXPECT_EQ(gDprStatus.result, DprResult::NotReady);
    QZ27x_WaitGxCfg(sx);
    EXPECT_EQ(gDprStatus.result, DprResult::NotReady);
    EXPECT_EQ(Mod(1).cmdCount[0x0B], 3000);
    EXPECT_EQ(Errors().size(), 1u);
    // A healthy module is not held back.
    int sx2 = 0x0200;
    QZ27x_RdWr32(sx2, 0x2010, 0xFF, 3);
    EXPECT_EQ(Mod(2).regs.Peek(0x2010), 3u);
    // The technician's next key asks the module again.
    keys.Type("x");
    EXPECT_EQ(Inkey(), "x");
    AnswerErrors(1);
    QZ27x_RdWr32(sx, 0x2010, 0xFF, 4);
    EXPECT_EQ(Mod(1).regs.Peek(0x2010), 4u);
    EXPECT_EQ(Mod(1).cmdCount[0x0B], 6000);
    EXPECT_EQ(Errors().size(), 2u);
}

TEST_F(ModRegTest, BusyPollStopsWhenTheModuleStopsAnswering) {
    UseScenario(R"({"modules": {"slots": {"1": {"never_ack": true}}}})");
    SetConsolePresenter(&rec);
    gModAct = 0xFF;
    int sx = 0x0100;
    // The read times out; with nothing to merge into, neither the write nor a poll follows.
    AnswerErrors(1);
    QZ27x_RdWr32(sx, 0x0010, 0xFF, 1);
    EXPECT_EQ(keys.Pending(), 0u);
    EXPECT_EQ(Errors(), std::vector<std::string>{"nMod=1 Cmd 0x14: ACK time out!"});
    EXPECT_EQ(ReadsOf(0x310), 150001);
    EXPECT_NE(gDprStatus.result, DprResult::Skipped);
    EXPECT_FALSE(gDprStatus.Ok());
}

TEST_F(ModRegTest, IndirectWindow) {
    gModAct = 0xFF;
    int sx = 0x0700;
    Mod(7).regs.AddHandler(
        0x10C4, 0x10C4, [&](uint32_t, int) { return 0x100u + Mod(7).regs.Peek(0x10C8); }, nullptr);
    QZ27x_WrWin(sx, 5, 0xABCD);
    uint32_t v = 0;
    QZ27x_RdWin(sx, 9, v);
    EXPECT_EQ(v, 0x109u);
    std::vector<std::pair<int, uint32_t>> want = {{0x13, 0x10C0}, {0x13, 0x10C4}, {0x13, 0x10C8},
                                                  {0x13, 0x10C8}, {0x14, 0x10C4}, {0x13, 0x10C8}};
    std::vector<std::pair<int, uint32_t>> got;
    for (const auto& r : Mod(7).log) got.push_back({r.cmd, r.addr});
    EXPECT_EQ(got, want);
    EXPECT_EQ(Mod(7).regs.Peek(0x10C0), 5u);
    EXPECT_EQ(Mod(7).regs.Peek(0x10C4), 0xABCDu);
    EXPECT_EQ(Mod(7).regs.Peek(0x10C8), 63u);
}

TEST_F(ModRegTest, DisplayOfASelectWord) {
    int sx = 0x1500;
    QZ27x_DisSx(sx, 5, 3);
    const std::string want = "Sx_Gp:1   Mod:6 ModB-2   Sx_Udp:0   Sx_Brd:T9B-PC";
    EXPECT_EQ(Row(5).substr(2, want.size()), want);
    EXPECT_EQ(CellAt(5, 3).fg, 7);  // label
    EXPECT_EQ(CellAt(5, 9).fg, 10); // value
    EXPECT_EQ(CurFg(), 7);
}

TEST_F(ModRegTest, FpgaBuildDateAndTime) {
    Select(0);
    Mod(0).regs.Poke(0x1010, 0x15062024);
    Mod(0).regs.Poke(0x100C, 0x00134509);
    int sx = 0;
    std::string date, time;
    double day = 0;
    QZ27x_GetFpgaDate(sx, date, time, day);
    EXPECT_EQ(date, "15-06-2024");
    EXPECT_EQ(time, "13:45:09");
    EXPECT_NEAR(day, 45458 + 49509.0 / 86400, 1e-9);
    Mod(0).regs.Poke(0x100C, 0x00995999); // 99 counts as 0
    QZ27x_GetFpgaDate(sx, date, time, day);
    EXPECT_NEAR(day, 45458 + 59 * 60 / 86400.0, 1e-9);
}

TEST_F(ModRegTest, NetworkBoardSelectAcceptsOnlyItsWords) {
    for (int sx : {0x03, 0x10, 0x113}) {
        QZ27x_SelIP_Brd(sx);
        EXPECT_TRUE(Errors().empty()) << sx;
    }
    AnswerErrors(1);
    int sx = 0x24;
    QZ27x_SelIP_Brd(sx);
    EXPECT_EQ(Errors(), std::vector<std::string>{"QZ27x_SelIP_Brd -> Suspect value for Sx: 0x024"});
}

} // namespace
} // namespace k7q::test
