#include "hwaccess/sistpic.h"

#include "hwaccess/genuart.h"
#include "hwaccess/modpic.h"
#include "platform/ports.h"
#include "sim/auxregs.h"
#include "state/globals.h"
#include "support/fixture.h"
#include "hexrec.h"

#include <fstream>

namespace k7q::test {
namespace {

constexpr uint64_t kMs = 1000;

class SisterPicTest : public K7qTest {
protected:
    void Bench(const std::string& json) {
        UseScenario(json);
        gJ2fPicDevDir = tmp.string();
        gN8lPicDevDir = tmp.string();
        unit().ClearTrace();
    }
    sim::GenUart& J2f() { return unit().aux().j2f; }
    sim::GenUart& N8l() { return unit().aux().n8l; }
    void Record(const std::function<void()>& f) {
        SetConsolePresenter(&rec);
        f();
        rec.Finish();
        SetConsolePresenter(nullptr);
    }
    bool Shown(const std::string& text) {
        for (const auto& fr : rec.frames)
            for (int r = 1; r <= 25; ++r)
                if (fr.con.RowText(r).find(text) != std::string::npos) return true;
        return false;
    }
    // One application page at word 0x400.
    void WriteImage(const std::string& name) {
        std::vector<int> page(16);
        for (int i = 0; i < 16; ++i) page[i] = (i & 1) ? i : i * 7;
        std::ofstream f(tmp / name);
        for (int off = 0; off < 64; off += 16) f << HexRec(0, 0x800 + off, page) << "\n";
        f << HexRec(1, 0, {}) << "\n";
    }
    ScreenRecorder rec;
};

TEST_F(SisterPicTest, InitWritesDivisorResetAndEnable) {
    Bench(R"({"j2f_uart": {"enabled": false, "divisor": 1}})");
    UartInit(kUartClockHz, kUartPicBaud, gAuxPort, kUartJ2fBase);
    std::vector<std::pair<int, int>> writes;
    int index = -1;
    for (const auto& e : unit().Trace()) {
        if (!e.write) continue;
        if (e.port == 0x351) index = e.value;
        if (e.port == 0x350) writes.push_back({index, e.value});
    }
    const std::vector<std::pair<int, int>> want{{0x20, 0xDD}, {0x21, 0x32}, {0x26, 0xC1}, {0x23, 1}};
    EXPECT_EQ(writes, want);
    EXPECT_EQ(J2f().divisor, 13021);
    EXPECT_EQ(J2f().enabled, 1);
    EXPECT_EQ(N8l().resets, 0);
}

TEST_F(SisterPicTest, StatusFormatFollowsTheApplicationVersion) {
    struct Case {
        const char* scenario;
        int fmt;
    };
    for (const Case c : {Case{R"({"n8l_uart": {"pic": {"app_version": 512}}})", 2},
                         Case{R"({"n8l_uart": {"pic": {"app_version": 511}}})", 1},
                         Case{R"({"n8l_uart": {"pic": {"silent": true}}})", 0}}) {
        Bench(c.scenario);
        gPicStaFmt = 7;
        PicxReqStatus(gAuxPort, kUartN8lBase);
        unit().Elapse(50 * kMs); // 19 bytes at 9600 baud take about 20 ms
        std::string ver;
        int status = 0, ok = 0;
        PicxRdStatusVer(gAuxPort, kUartN8lBase, ver, status, ok);
        EXPECT_EQ(gPicStaFmt, c.fmt) << c.scenario;
        EXPECT_EQ(ok, c.fmt != 0) << c.scenario;
    }
}

TEST_F(SisterPicTest, J2fMenuFlashesAndVerifiesAnImage) {
    Bench(R"({"j2f_uart": {"enabled": false, "divisor": 0}})");
    WriteImage("QZ27J.X.production.hex");
    for (const std::string k : {"R", "F", "V", "x"}) keys.Type(k);
    Record([&] { RunUntilKeysRunOut([] { PicJ2fMenu(); }); });
    sim::PowerPic& pic = J2f().pic();
    EXPECT_TRUE(pic.InBootLoader());
    EXPECT_EQ(pic.flash[0x400], 0x0100);
    EXPECT_EQ(pic.flash[0x401], 0x030E);
    EXPECT_EQ(pic.flash[0x200], sim::PowerPic::kErased);
    EXPECT_EQ(N8l().pic().flash[0x400], 0x2400); // the other board keeps its code
    EXPECT_TRUE(Shown("Menu Pic J2f"));
    EXPECT_TRUE(Shown("Read QZ27J HexCode"));
    EXPECT_TRUE(Shown("Start Write Flash"));
    EXPECT_TRUE(Shown("Number of error:  0"));
    EXPECT_TRUE(rec.Errors().empty());

    // A power cycle of the unit keeps the flash but leaves the boot loader.
    unit().PowerOff();
    unit().PowerOn();
    EXPECT_FALSE(J2f().pic().InBootLoader());
    EXPECT_EQ(J2f().pic().flash[0x401], 0x030E);
}

TEST_F(SisterPicTest, MissingDeveloperDirectoryReadsNothing) {
    Bench("{}");
    WriteImage("QZ27N.X.production.hex");
    gN8lPicDevDir = (tmp / "absent").string();
    for (const std::string k : {"R", "F", "x", "V", "x"}) keys.Type(k);
    Record([&] { RunUntilKeysRunOut([] { PicN8lMenu(); }); });
    unit().Elapse(10 * kMs);
    EXPECT_EQ(N8l().pic().flash[0x200], 0x2200);
    EXPECT_FALSE(Shown("Number of error"));
    EXPECT_FALSE(Shown("Start Write Flash"));
    EXPECT_EQ(rec.Errors().size(), 2u);
}

TEST_F(SisterPicTest, ReceiveFaultsAreReportedAndResetTheUart) {
    struct Case {
        const char* scenario;
        const char* message;
        int resets; // an error bit resets the UART, a plain time-out does not
    };
    for (const Case c : {Case{R"({"j2f_uart": {"framing": true}})", "UartRcvStr Framing Error", 1},
                         Case{R"({"j2f_uart": {"divisor": 6510}})", "UartRcvStr TimeOut - NRcv/Exp=0/1", 0},
                         Case{R"({"j2f_uart": {"pic": {"silent": true}}})", "UartRcvStr TimeOut - NRcv/Exp=0/1", 0}}) {
        Bench(c.scenario);
        UartSendStr(gAuxPort, kUartJ2fBase, PicCmd(kPicCmdErrStatus));
        keys.Type("x"); // for the message
        std::string text;
        int err = 0;
        SetConsolePresenter(&rec);
        UartRcvStr(gAuxPort, kUartJ2fBase, 1, 200, text, 0, err);
        SetConsolePresenter(nullptr);
        EXPECT_EQ(err, 1) << c.scenario;
        ASSERT_FALSE(rec.Errors().empty()) << c.scenario;
        EXPECT_NE(rec.Errors().back().find(c.message), std::string::npos) << rec.Errors().back();
        EXPECT_EQ(J2f().resets, c.resets) << c.scenario;
        rec.frames.clear();
    }
}

TEST_F(SisterPicTest, OverflowIsErrorBitOneAndResetsTheUart) {
    Bench("{}");
    std::string cmds;
    for (int i = 0; i < 7; ++i) cmds += PicCmd(kPicCmdStatus); // 133 bytes of replies
    UartSendStr(gAuxPort, kUartJ2fBase, cmds);
    unit().Elapse(300 * kMs);
    Out(gAuxPort + 1, kUartJ2fBase + 6);
    EXPECT_EQ(Inp(gAuxPort), kUartErrOverflow);
    keys.Type("x");
    std::vector<uint8_t> buf;
    int err = 0;
    SetConsolePresenter(&rec);
    UartRcvBuf(gAuxPort, kUartJ2fBase, 19, 100, 0, err, buf);
    SetConsolePresenter(nullptr);
    EXPECT_EQ(err, 1);
    EXPECT_EQ(buf.size(), 19u);
    ASSERT_EQ(rec.Errors().size(), 1u);
    EXPECT_NE(rec.Errors()[0].find("UartRcvBuf Overflow"), std::string::npos);
    EXPECT_EQ(J2f().resets, 1);
    Out(gAuxPort + 1, kUartJ2fBase + 5);
    EXPECT_EQ(Inp(gAuxPort), 0); // FIFO emptied, error cleared
}

TEST_F(SisterPicTest, StuckTransmitterIsReportedAndSendsNothing) {
    Bench(R"({"j2f_uart": {"pic": {"tx_stuck": true}}})");
    const int before = J2f().pic().commands;
    keys.Type("x");
    SetConsolePresenter(&rec);
    UartSendStr(gAuxPort, kUartJ2fBase, PicCmd(kPicCmdStatus));
    SetConsolePresenter(nullptr);
    unit().Elapse(50 * kMs);
    EXPECT_EQ(J2f().pic().commands, before);
    ASSERT_FALSE(rec.Errors().empty());
    EXPECT_NE(rec.Errors().back().find("Timout on Wait UartTxStatus"), std::string::npos);
}

TEST_F(SisterPicTest, N8lMonitorShowsRailsInYellowAndSetsTheRunMode) {
    Bench(R"({"n8l_uart": {"pic": {"start_on": false}}})");
    keys.Type("4");
    keys.Type("Q", 500 * kMs);
    int vcore = 0x21;
    N8lVoltMon(vcore);
    EXPECT_EQ(Row(4).substr(0, 58), " Vcore    0V9      VGX      VDDR     1V8      3V0      5V0");
    EXPECT_EQ(Cols(6, 2, 6), "0.952");
    EXPECT_EQ(CellAt(6, 2).fg, 14);
    EXPECT_EQ(Cols(12, 2, 2), "1"); // EnVIO
    EXPECT_EQ(Cols(18, 20, 24), "02.07");
    EXPECT_EQ(N8l().pic().Flags() & 0x1F, 0x1F);
    EXPECT_EQ(N8l().resets, 1);
    EXPECT_EQ(J2f().pic().powerOns, 1); // the J2F board untouched
}

} // namespace
} // namespace k7q::test
