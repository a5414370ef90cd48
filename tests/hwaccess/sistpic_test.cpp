#include "hwaccess/sistpic.h"

#include "hexrec.h"
#include "hwaccess/failrule.h"
#include "hwaccess/genuart.h"
#include "hwaccess/modpic.h"
#include "platform/ports.h"
#include "sim/auxregs.h"
#include "sim/powerpic.h"
#include "state/globals.h"
#include "support/fixture.h"

#include <fstream>

namespace k7q::test {
namespace {

class SisterPicTest : public K7qTest {
protected:
    void Bench(const std::string& json) {
        UseScenario(json);
        ForgetFailures(); // a new unit
        gJ2fPicDevDir = tmp.string();
        gN8lPicDevDir = tmp.string();
        unit().ClearTrace();
    }
    sim::GenUart& J2f() { return unit().aux().j2f; }
    sim::GenUart& N8l() { return unit().aux().n8l; }
    bool Shown(const std::string& text) { return rec.Anywhere(text); }
    // Application pages from word 0x400 on, page p's words differing from the others'.
    void WriteImage(const std::string& name, int pages = 1) {
        std::ofstream f(tmp / name);
        for (int p = 0; p < pages; ++p) {
            std::vector<int> part(16);
            for (int i = 0; i < 16; ++i) part[i] = (i & 1) ? i + p : i * 7;
            for (int off = 0; off < 64; off += 16) f << HexRec(0, 0x800 + 64 * p + off, part) << "\n";
        }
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
    rec.Record([&] { RunUntilKeysRunOut([] { PicJ2fMenu(); }); });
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
    rec.Record([&] { RunUntilKeysRunOut([] { PicN8lMenu(); }); });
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

// A transmitter that never frees fails its PIC for the action: one message, then nothing
// more is polled, sent or waited for on that UART, while the other board's PIC still answers.
TEST_F(SisterPicTest, StuckTransmitterIsReportedOnceAndFailsItsPicForTheAction) {
    Bench(R"({"j2f_uart": {"pic": {"tx_stuck": true}}})");
    const int before = J2f().pic().commands;
    keys.Type("x");
    std::string text = "old";
    int err = 0;
    bool n8lRead = false;
    SetConsolePresenter(&rec);
    UartSendStr(gAuxPort, kUartJ2fBase, PicCmd(kPicCmdStatus));
    unit().ClearTrace();
    const uint64_t t0 = unit().ClockUs();
    UartSendStr(gAuxPort, kUartJ2fBase, PicCmd(kPicCmdStatus));
    UartRcvStr(gAuxPort, kUartJ2fBase, 19, 1000, text, 0, err);
    EXPECT_TRUE(unit().Trace().empty());
    EXPECT_EQ(unit().ClockUs(), t0);
    int status = 0;
    std::array<int, kPicRails> rails{};
    std::string bl, app;
    n8lRead = PicxGetStatus(gAuxPort, kUartN8lBase, status, rails, bl, app);
    SetConsolePresenter(nullptr);
    unit().Elapse(50 * kMs);
    EXPECT_EQ(J2f().pic().commands, before);
    EXPECT_EQ(rec.Errors(), std::vector<std::string>{"Timout on Wait UartTxStatus"});
    EXPECT_EQ(err, 1);
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(n8lRead);
    EXPECT_EQ(app, "02.07");
}

// A sister board's PIC that stops answering part-way through a flash or a verify: the key
// costs the UART's one message and ends within about one time-out of the healthy key,
// instead of waiting a time-out (and showing a message) for every row after it. The rows
// before it stay written, none after it is touched, and a verify without its rows shows no
// count.
TEST_F(SisterPicTest, APicGoingSilentPartWayCostsOneMessageAndOneTimeOut) {
    constexpr int kPages = 12;
    struct Case {
        std::string keys;
        int deafAt; // the PIC's command, counted from the keys on, that it no longer hears
        std::string message;
    };
    for (const Case& c : {Case{"RF", 6, "UartRcvStr TimeOut - NRcv/Exp=0/1"},
                          Case{"V", 2, "UartRcvStr TimeOut - NRcv/Exp=0/64"}}) {
        const bool flash = c.keys == "RF";
        uint64_t healthyUs = 0;
        for (const bool dies : {false, true}) {
            SCOPED_TRACE(c.keys + (dies ? " on a PIC going silent" : " on a healthy PIC"));
            Bench("{}");
            WriteImage("QZ27J.X.production.hex", kPages);
            sim::PowerPic& pic = J2f().pic();
            if (!flash) {
                // A flashed PIC in its boot loader, so that a verify has nothing to report.
                keys.TypeText("RF");
                RunUntilKeysRunOut([] { PicJ2fMenu(); });
                ForgetFailures();
            }
            rec.frames.clear();
            keys.TypeText(c.keys);
            if (dies) keys.Type("x");   // the UART's message
            if (!flash) keys.Type("x"); // after the count
            if (dies) pic.deafFromCommand = pic.commands + c.deafAt;
            const uint64_t t0 = NowUs();
            rec.Record([&] { RunUntilKeysRunOut([] { PicJ2fMenu(); }); });
            const uint64_t us = NowUs() - t0;
            if (!dies) {
                EXPECT_TRUE(rec.Errors().empty());
                healthyUs = us;
            } else {
                EXPECT_EQ(rec.Errors(), std::vector<std::string>{c.message});
                EXPECT_LT(us, healthyUs + 1500 * kMs) << us << " us, healthy " << healthyUs << " us";
            }
            if (flash) {
                EXPECT_GT(healthyUs, 1000 * kMs) << "a flash that takes its time";
                EXPECT_TRUE(Shown("Start Write Flash"));
                EXPECT_EQ(pic.flash[0x401], 0x030E);                 // the first page, written before
                EXPECT_EQ(pic.flash[0x421], dies ? 0x2421 : 0x040E); // the next one
                EXPECT_EQ(pic.flash[0x400 + 32 * (kPages - 1) + 1], dies ? 0x2561 : 0x0E0E);
            } else {
                EXPECT_TRUE(Shown(dies ? "Number of error:  --" : "Number of error:  0"));
                EXPECT_FALSE(Shown("Number of error: -1"));
            }
        }
    }
}

// A PIC that refuses a row still answers: it is warned once within the action, and the
// rows after it are still sent and written.
TEST_F(SisterPicTest, ARefusingPicIsWarnedOnceAndStillAsked) {
    Bench("{}");
    keys.Type("x");
    std::array<int, 32> words{};
    bool refused = true, written = false;
    SetConsolePresenter(&rec);
    UartSendStr(gAuxPort, kUartJ2fBase, PicCmd(kPicCmdBoot));
    unit().Elapse(10 * kMs);
    refused =
        !Picx_WrPg(gAuxPort, kUartJ2fBase, 0x1C0, words) && !Picx_ErasePg(gAuxPort, kUartJ2fBase, 0x100);
    written = Picx_WrPg(gAuxPort, kUartJ2fBase, 0x400, words);
    SetConsolePresenter(nullptr);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(written);
    EXPECT_EQ(rec.Errors(), std::vector<std::string>{"Picx_WrPg Erase bad ack! 1C0"});
    EXPECT_EQ(J2f().pic().flash[0x400], 0);
    EXPECT_EQ(J2f().pic().flash[0x1C0], 0x11C0);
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
