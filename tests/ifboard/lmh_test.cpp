// The LMH devices and the MACOM chain behind a TQVA interface-board PIC: command bytes,
// masked writes, polls, the register sequences, status and the eye capture, against the
// simulated chains.
#include "hwaccess/if_fixture.h"
#include "hwaccess/ifdebug.h"
#include "hwaccess/ifpic.h"
#include "ifboard/lmh.h"
#include "ifboard/macom.h"
#include "platform/console.h"
#include "state/globals.h"

namespace k7q::test {
namespace {


class LmhTest : public IfTest {
protected:
    void SetUp() override {
        IfTest::SetUp();
        UseBoards("");
    }
    // Slot 4: an LMH board (type 3), slot 5: a MACOM board (type 6), both in debug mode.
    void UseBoards(const std::string& lmh, const std::string& macom = "") {
        Use(R"({"ifboards": {"slots": {"4": {"family": "TQVA", "type": 3, "state": "debug115")" + lmh +
            R"(}, "5": {"family": "TQVA", "type": 6, "state": "debug115")" + macom + "}}}}");
        On(4);
    }
    void On(int slot) {
        int m = slot;
        VSelMod(m);
        Tqva_ComIni(115200);
        Sent(slot);
        unit().ClearTrace();
    }
    sim::LmhChain& Lmh() { return *Pic(4).lmh; }
    sim::MacomChain& Mac() { return *Pic(5).macom; }
    // Register reads the PIC was sent since the last call (ESC 0x21 commands).
    int ReadCmds(const std::string& sent) {
        int n = 0;
        for (size_t i = 0; i + 1 < sent.size(); ++i) n += sent[i] == 0x1B && sent[i + 1] == 0x21;
        return n;
    }
    bool ScreenHas(const std::string& text) {
        for (int r = 1; r <= 25; ++r)
            if (Row(r).find(text) != std::string::npos) return true;
        return false;
    }
    int ZeroCells(const ChipEye& m) {
        int n = 0;
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 64; ++c) n += m.At(r, c) == 0;
        return n;
    }
};

TEST_F(LmhTest, CommandBytesAndMaskedWrites) {
    int v = -1;
    Tqva_LMH_SPI_Rd(2, 0x02, v);
    EXPECT_EQ(Sent(4), Bytes({0x1B, 0x21, 0x01, 0x02}));
    // 0xF3 under value 0x04, mask 0x07 becomes 0xF4: read first, then write.
    Tqva_LMH_SPI_Wr(3, 0x40, 0xF3);
    EXPECT_EQ(Sent(4), Bytes({0x1B, 0x20, 0x02, 0x40, 0xF3}));
    Tqva_LMH_SPI_WrMsk(3, 0x40, 0x04, 0x07);
    EXPECT_EQ(Sent(4), Bytes({0x1B, 0x21, 0x02, 0x40, 0x1B, 0x20, 0x02, 0x40, 0xF4}));
    EXPECT_EQ(Lmh().Reg(2, 0, 0x40), 0xF4);
    Tqva_LMH_SPI_WrMsk(3, 0x40, 0x5A, 0xFF);
    EXPECT_EQ(Sent(4), Bytes({0x1B, 0x21, 0x02, 0x40, 0x1B, 0x20, 0x02, 0x40, 0x5A}));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(LmhTest, PollStopsAtTheExpectedValueOrSaysItTimedOut) {
    Tqva_LMH_SPI_Wr(1, 0xFF, 4);
    Tqva_LMH_SPI_Wr(1, 0x24, 0x81); // a capture: busy for two more reads
    Sent(4);
    PIC_SPI_LMH_NR(1, 0x24, 0x00, 0x01, 5);
    EXPECT_EQ(ReadCmds(Sent(4)), 3);
    EXPECT_TRUE(Errors().empty());

    UseBoards(R"(, "lmh": {"capture_stuck": 1})");
    Tqva_LMH_SPI_Wr(1, 0xFF, 4);
    Tqva_LMH_SPI_Wr(1, 0x24, 0x01);
    Sent(4);
    AnswerErrors(1);
    PIC_SPI_LMH_NR(1, 0x24, 0x00, 0x01, 5);
    EXPECT_EQ(ReadCmds(Sent(4)), 5);
    EXPECT_EQ(Errors(), std::vector<std::string>{"PIC_SPI_LMH_NR - Time out to get expected data (Add/rd/exp):24/01/00"});

    // No tries: nothing is read and the value counts as 0.
    rec.frames.clear();
    AnswerErrors(1);
    PIC_SPI_LMH_NR(1, 0x24, 0x00, 0x01, 0);
    PIC_SPI_LMH_NR(1, 0x24, 0x01, 0x01, -1);
    EXPECT_EQ(ReadCmds(Sent(4)), 0);
    EXPECT_EQ(Errors(), std::vector<std::string>{
                            "PIC_SPI_LMH_NR - Time out to get expected data (Add/rd/exp):24/00/01"});
}

TEST_F(LmhTest, PollEndsAtAReadThatBroughtNothing) {
    // A board without the LMH chain answers no read: the link reports its time-out, and the
    // poll stops there rather than showing the missing byte as a value read.
    Use(R"({"ifboards": {"slots": {"4": {"family": "TQVA", "type": 2, "state": "debug115"}}}})");
    On(4);
    gComTimOut = 1;
    AnswerErrors(1);
    PIC_SPI_LMH_NR(1, 0x24, 0x01, 0x01, 5);
    EXPECT_EQ(ReadCmds(Sent(4)), 1);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0].find("PIC_SPI_LMH_NR"), std::string::npos);
}

TEST_F(LmhTest, BytesLeftInTheFifoAreShownAndClearedBeforeTheRead) {
    Lmh().Write(0, 0x30, 0x77);
    Arrive(4, "\x55");
    keys.Type(" ");
    int v = 0;
    Tqva_LMH_SPI_Rd(1, 0x30, v);
    EXPECT_TRUE(ScreenHas("Nbr of Data in RCV FIFO Before Tqva_LMH_SPI_Rd: 1"));
    EXPECT_EQ(v, 0x77); // the read went on after the key
    EXPECT_EQ(keys.Pending(), 0u);
}

// A board that sends a stray byte after every reply: the guard speaks once per step of the
// technician, not once per command, and the strays are cleared all the same.
TEST_F(LmhTest, AStrayByteAfterEveryReplyCostsOneKeyPerStep) {
    UseBoards(R"(, "stray_bytes": 1)");
    Lmh().Write(0, 0x30, 0x77);
    keys.Type(" ");
    int v = 0;
    for (int i = 0; i < 3; ++i) {
        v = 0;
        EXPECT_TRUE(Tqva_LMH_SPI_Rd(1, 0x30, v));
        EXPECT_EQ(v, 0x77);
    }
    EXPECT_TRUE(ScreenHas("Nbr of Data in RCV FIFO Before Tqva_LMH_SPI_Rd: 1"));
    EXPECT_EQ(keys.Pending(), 0u); // one key for the three reads: a second guard would find none
    keys.Type("x"); // the next step
    ASSERT_EQ(Inkey(), "x");
    Cls();
    keys.Type(" ");
    Tqva_LMH_SPI_Rd(1, 0x30, v);
    EXPECT_TRUE(ScreenHas("Nbr of Data in RCV FIFO Before Tqva_LMH_SPI_Rd: 1"));
    EXPECT_EQ(keys.Pending(), 0u);
}

// A poll whose reads get no reply says nothing of its own after the link's time-out.
TEST_F(LmhTest, APollOnASilentLinkAddsNoMessage) {
    UseBoards(R"(, "debug_silent": true)");
    gComTimOut = 1;
    AnswerErrors(1);
    EXPECT_FALSE(PIC_SPI_LMH_NR(1, 0x24, 0x00, 0x01, 5));
    EXPECT_EQ(Errors(), std::vector<std::string>{"Tqva_ComWait - Timout Error 0-1 - Board E"});
    EXPECT_EQ(ReadCmds(Sent(4)), 1);
}

TEST_F(LmhTest, RegisterResetRestoresThePagesAndLeavesPageZero) {
    Tqva_LMH_SPI_Wr(1, 0xFF, 0xAB); // page 3, upper bits 10101
    Tqva_LMH_SPI_Wr(1, 0xFF, 0xAC); // page 4
    Tqva_LMH_SPI_Wr(1, 0x11, 0xC0);
    Tqva_LMH_SPI_Wr(1, 0xFF, 0xAB);
    Tqva_LMH_RegReset(1);
    EXPECT_EQ(Lmh().PageReg(0), 0xA8);
    EXPECT_EQ(Lmh().Reg(0, 4, 0x11), 0x20);
    EXPECT_EQ(Lmh().Reg(0, 4, 0x00) & 0x04, 0);
}

TEST_F(LmhTest, RateSequencesDecideTheLockAndTheStatus) {
    // Devices 1, 2 carry 12G SDI, device 3 10G on a long cable, device 4 nothing.
    UseBoards(R"(, "lmh": {"devices": [{}, {}, {"signal": "10G", "cable_m": 120}, {"signal": "none"}]})");
    int f[4] = {};
    for (int d = 1; d <= 4; ++d) Tqva_LMH_RdStatus(d, f[d - 1]);
    EXPECT_EQ(f[0], 4);
    EXPECT_EQ(f[1], 4);
    EXPECT_EQ(f[2], 15); // still set for SDI
    EXPECT_EQ(f[3], 15);
    Tqva_LMH_RegReset(3);
    Tqva_LMH_CdrReset(3);
    Tqva_LMH_Cfg10G(3);
    Tqva_LMH_RdStatus(3, f[2]);
    EXPECT_EQ(f[2], 5);
    EXPECT_EQ(Lmh().Reg(2, 4, 0x2F) >> 6, 1);
    EXPECT_EQ(Lmh().Reg(2, 4, 0x31) & 3, 3);
    EXPECT_EQ(Lmh().Reg(2, 5, 0x33) & 0x30, 0x30);
    EXPECT_EQ(Lmh().Reg(2, 4, 0x0A) & 0x0C, 0); // the CDR runs again
    EXPECT_EQ(Lmh().Reg(2, 4, 0x0C) & 0xF0, 0);
    // Back to SDI rates: unlocked again on a 10G signal.
    Tqva_LMH_CfgSdi(3);
    Tqva_LMH_RdStatus(3, f[2]);
    EXPECT_EQ(f[2], 15);
    // A driver set to 10G by its rate sequences.
    Tqva_LMH_RateCom(2);
    Tqva_LMH_Rate10G(2);
    EXPECT_EQ(Lmh().Reg(1, 4, 0x16), 0x25);
    EXPECT_EQ(Lmh().Reg(1, 4, 0x55) & 2, 2);
    Tqva_LMH_RdStatus(2, f[1]);
    EXPECT_EQ(f[1], 15); // a 12G SDI signal does not fit 10G
    Tqva_LMH_RateSdi(2);
    Tqva_LMH_RdStatus(2, f[1]);
    EXPECT_EQ(f[1], 4);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(LmhTest, EyeCaptureShowsItsProgressAndRestoresTheDevice) {
    // Progress 00, 04 ... 60 at row 1, column 78, blank at the end.
    struct Progress : ConsoleObserver {
        std::string text;
        void CellWritten(int row, int col, const Cell& cell) override {
            if (row == 1 && col >= 78) text += static_cast<char>(cell.ch);
        }
        void AllWritten() override {}
    } progress;
    SetConsoleObserver(&progress);
    ChipEye m;
    EXPECT_EQ(Tqva_LMH_Eom(1, 4, 0x80, m), EomResult::Captured);
    SetConsoleObserver(nullptr);
    EXPECT_EQ(progress.text, "00040812162024283236404448525660  ");
    EXPECT_EQ(Lmh().captures, 1);
    EXPECT_EQ(Lmh().Reg(0, 4, 0x2A), 0x80);
    EXPECT_EQ(Lmh().Reg(0, 4, 0x24) & 0x81, 0);
    EXPECT_EQ(Lmh().Reg(0, 4, 0x2C) & 0x40, 0x40);
    EXPECT_EQ(Lmh().Reg(0, 4, 0x11) & 0x20, 0x20);
    EXPECT_EQ(Lmh().Reg(0, 4, 0x3E) & 0x80, 0x80);
    // An open eye: nothing in the middle, hits at the edges, every row read.
    EXPECT_EQ(m.At(32, 32), 0);
    EXPECT_GT(m.At(0, 0), 0);
    EXPECT_GT(m.At(63, 63), 0);
    const int shortCable = ZeroCells(m);
    EXPECT_GT(shortCable, 100);
    EXPECT_TRUE(Errors().empty());

    // A long cable closes it; a fixed range of 0 clears the automatic bit while capturing.
    UseBoards(R"(, "lmh": {"devices": [{"cable_m": 300}]})");
    Tqva_LMH_Eom(1, 1, 0x80, m);
    EXPECT_LT(ZeroCells(m), shortCable);
    EXPECT_EQ(Lmh().Reg(0, 4, 0x11) & 0xE0, 0x60); // range 1 (010), then bit 5 set again
    EXPECT_EQ(Lmh().Reg(0, 4, 0x2C) & 0x40, 0x40);
}

TEST_F(LmhTest, AnUnlockedDeviceIsNotMeasuredAndNotCaptured) {
    UseBoards(R"(, "lmh": {"devices": [{"signal": "none"}]})");
    ChipEye m;
    m.At(10, 10) = 1234;
    // No eye to measure: every cell says so, none reads as the zero of an open eye.
    EXPECT_EQ(Tqva_LMH_Eom(1, 2, 0x80, m), EomResult::NotMeasured);
    int notMeasured = 0;
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c) notMeasured += m.At(r, c) == kEomNotMeasured;
    EXPECT_EQ(notMeasured, 64 * 64);
    EXPECT_EQ(Lmh().captures, 0);
    EXPECT_EQ(Lmh().PageReg(0) & 7, 4);
    EXPECT_EQ(Lmh().Reg(0, 4, 0x0C) & 0xF0, 0);
}

TEST_F(LmhTest, BoostIsReadOnceLockedAndRefusedUnlocked) {
    UseBoards(R"(, "lmh": {"devices": [{"cable_m": 100}, {"signal": "none"}]})");
    int boost = 0;
    LMH1218_RdBoost(1, boost);
    EXPECT_EQ(boost, 0x10 + 50);
    EXPECT_EQ(Lmh().Reg(0, 4, 0x03), boost);
    EXPECT_EQ(Lmh().Reg(0, 4, 0x2D) & 0x08, 0x08);
    EXPECT_EQ(Lmh().Reg(0, 4, 0x6A), 0x00);
    AnswerErrors(1);
    LMH1218_RdBoost(2, boost);
    EXPECT_EQ(boost, 0xFF);
    EXPECT_EQ(Errors(), std::vector<std::string>{"LMH1218_RdBoost Error - Not locked!"});
    EXPECT_EQ(Lmh().Reg(1, 4, 0x6A), 0x44); // left as the failed search set it
}

TEST_F(LmhTest, EomPairReadsTheOpening) {
    int heo = 0, veo = 0;
    Tqva_LMH_RdEomPair(1, heo, veo);
    EXPECT_EQ(heo, Lmh().Heo(0));
    EXPECT_EQ(veo, Lmh().Veo(0));
    EXPECT_GT(heo, 0);
    EXPECT_EQ(Lmh().Reg(0, 4, 0x11) & 0xE0, 0xE0);
}

TEST_F(LmhTest, OtherBoardsIgnoreTheLmhCommands) {
    Use(R"({"ifboards": {"slots": {"4": {"family": "TQVA", "type": 2, "state": "debug115"}}}})");
    On(4);
    gComTimOut = 1;
    AnswerErrors(1);
    int v = 7;
    Tqva_LMH_SPI_Rd(1, 0x02, v);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(Errors().size(), 1u); // the link's time-out
}

TEST_F(LmhTest, MacomFramesAndChipSelect) {
    On(5);
    Mac().SetReg(1, 0x05, 0x3C);
    Tqva_DbgWrDirPA(0xDF); // bit 5 an output
    Sent(5);
    int v = 0;
    Tqva_MAC_SPI_Rd(1, 0x05, v);
    EXPECT_EQ(v, 0x3C);
    const std::string ff(6, '\xFF');
    EXPECT_EQ(Sent(5), Bytes({0x1B, 0x02, 0x00}) + Bytes({0x1B, 0x00, 8}) + ff + Bytes({0x85, 0xFF}) +
                           Bytes({0x1B, 0x02, 0x20}) + Bytes({0x1B, 0x02, 0x00}) + Bytes({0x1B, 0x00, 8}) +
                           std::string(8, '\xFF') + Bytes({0x1B, 0x02, 0x20}));
    Tqva_MAC_SPI_Wr(4, 0x05, 0x12);
    EXPECT_EQ(Sent(5), Bytes({0x1B, 0x02, 0x00}) + Bytes({0x1B, 0x00, 8, 0x05, 0x12}) + ff + Bytes({0x1B, 0x02, 0x20}));
    EXPECT_EQ(Mac().Reg(4, 0x05), 0x12);
    EXPECT_EQ(Mac().Reg(1, 0x05), 0x3C); // idle slots write nothing
    EXPECT_TRUE(Errors().empty());
}

TEST_F(LmhTest, MacomChainIsDeafUntilItsSelectIsAnOutput) {
    On(5);
    Mac().SetReg(2, 0x10, 0x42);
    int v = 0;
    Tqva_MAC_SPI_Rd(2, 0x10, v); // port A still all inputs, as after a restart
    EXPECT_EQ(v, 0xFF);
    Tqva_MAC_SPI_Wr(2, 0x10, 0x01);
    EXPECT_EQ(Mac().Reg(2, 0x10), 0x42);
    Tqva_DbgWrDirPA(0xDF);
    Tqva_MAC_SPI_Rd(2, 0x10, v);
    EXPECT_EQ(v, 0x42);
}

TEST_F(LmhTest, MacomRefusesBadDevicesAndAStuckDeviceReadsFF) {
    UseBoards("", R"(, "macom": {"stuck_device": 3})");
    On(5);
    Tqva_DbgWrDirPA(0xDF);
    Sent(5);
    AnswerErrors(2);
    int v = 0x11;
    Tqva_MAC_SPI_Rd(0, 1, v);
    Tqva_MAC_SPI_Wr(5, 1, 2);
    EXPECT_EQ(v, 0x11);
    EXPECT_EQ(Sent(5), "");
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Tqva_MAC_SPI_Rd - Bad device number: 0",
                                                  "Tqva_MAC_SPI_Wr - Bad device number: 5"}));
    Mac().SetReg(3, 0x01, 0x22);
    Tqva_MAC_SPI_Rd(3, 0x01, v);
    EXPECT_EQ(v, 0xFF);
}

} // namespace
} // namespace k7q::test
