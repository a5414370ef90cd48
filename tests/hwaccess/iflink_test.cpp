#include "hwaccess/ifdebug.h"
#include "hwaccess/ifpic.h"
#include "hwaccess/ifuart.h"
#include "if_fixture.h"
#include "platform/files.h"

#include <functional>

namespace k7q::test {
namespace {

TEST(IfFrame, GoldenBytes) {
    struct Case {
        int cmd;
        std::vector<int> data;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {2, {}, Bytes({0x80, 0x02, 0x00, 0x00, 0x00, 0x08, 0x02, 0x0F, 0x0F, 0x07, 0x0D})},
        {3, {'D', 'E', 'B', 'U', 'G'},
         Bytes({0x80, 0x03, 0x05, 4, 4, 4, 5, 4, 2, 5, 5, 4, 7, 0x00, 0x01, 0x0E, 0x0F, 0x0F, 0x0E, 0x01, 0x00})},
        {17, {2, 2}, Bytes({0x80, 0x11, 0x02, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x09, 0x07, 0x0F, 0x0F, 0x06, 0x08})},
    };
    for (const auto& c : cases) EXPECT_EQ(RCmdFrame(c.cmd, c.data), c.bytes) << "command " << c.cmd;
    EXPECT_EQ(IfBaudDivisor(115200), 868);
    EXPECT_EQ(IfBaudDivisor(320000), 313);
}

using IfUartTest = IfTest;

TEST_F(IfUartTest, WaitTakesOnlyWhatIsWantedInChunksOfEight) {
    Use(R"({"ifboards": {"all": {"silent": true}}})");
    int sx = 0;
    Arrive(0, std::string(12, 'a'));
    std::string text;
    int err = -1;
    Zqva_ComWait(sx, 0, 3, 225, text, err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(text, "aaa");
    EXPECT_EQ(Link(0).uart[0].rx.size(), 9u);

    Link(0).uart[0].rx.clear();
    Arrive(0, std::string(20, 'b'));
    Mod(0).log.clear();
    AnswerErrors(1);
    Zqva_ComWait(sx, 0, 30, 225, text, err);
    std::vector<int> busCounts;
    int statusReads = 0;
    for (const auto& r : Mod(0).log) {
        if (r.cmd == 0x2E) busCounts.push_back(r.p2 + 1);
        if (r.cmd == 0x14 && r.addr == 0x138C) ++statusReads;
    }
    EXPECT_EQ(busCounts, (std::vector<int>{8, 8, 4}));
    EXPECT_EQ(err, 1);
    EXPECT_EQ(text, std::string(20, 'b'));
    // The budget is counted in status reads: TimOut x 20 + 2.
    EXPECT_EQ(statusReads, 4502);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Zqva_ComWait - Timout Error 20-30 - Board A"}));
}

TEST_F(IfUartTest, ErrorFlagsComeBeforeTheLevel) {
    Use(R"({"ifboards": {"all": {"silent": true}}})");
    int sx = 0;
    std::string text;
    int err = 0;
    Arrive(0, "xyz");
    Link(0).uart[0].overflow = true;
    AnswerErrors(1);
    Zqva_ComWait(sx, 0, 1, 225, text, err);
    EXPECT_EQ(err, 2);
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(Link(0).uart[0].rx.empty());
    EXPECT_FALSE(Link(0).uart[0].overflow);

    // Within the same action the failed board is not waited for again.
    Link(0).uart[0].framing = true;
    Zqva_ComWait(sx, 1, 1, 225, text, err);
    EXPECT_EQ(err, 1);
    EXPECT_TRUE(Link(0).uart[0].framing);

    keys.Type("x"); // the technician's next step
    EXPECT_EQ(Inkey(), "x");
    Zqva_ComWait(sx, 1, 1, 225, text, err);
    EXPECT_EQ(err, 3);
    EXPECT_FALSE(Link(0).uart[0].framing);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Zqva_ComWait - FF Overflow Error  - Board A"}));
}

TEST_F(IfUartTest, RefusesWhatWouldReachNoUart) {
    int bad = 0x0010;
    std::string text = "old";
    int err = -1;
    AnswerErrors(2);
    Zqva_ComWait(bad, 1, 1, 225, text, err);
    EXPECT_EQ(err, 0);
    EXPECT_TRUE(text.empty());
    int sx = 0;
    const uint32_t divisor = Link(0).divisor;
    Zqva_ComIni(sx, 0); // no rate, no divisor
    EXPECT_EQ(Link(0).divisor, divisor);
    Zqva_ComWait(sx, 1, 0, 225, text, err); // nothing to wait for
    EXPECT_EQ(err, 0);
    // The transmit side still reads idle and empty, so a transmit wait ends at once.
    int busy = -1, empty = -1;
    Zqva_ComTxStatus(bad, busy, empty);
    EXPECT_EQ(busy, 0);
    EXPECT_EQ(empty, 1);
    // The word refused again within the same action is not said again.
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Zqva_ComWait - Invalid value for Sx: 0x10",
                                                  "Zqva_ComIni - Invalid baud rate: 0"}));
    // The TQVA link to a route without UART stays silent and sends nothing.
    gTqvaCh = 2;
    Tqva_Comprint(0, "abc");
    Tqva_ComWait(0, 1, 225, text, err);
    EXPECT_EQ(err, 0);
    EXPECT_TRUE(Sent(0).empty());
}

// A command over a word that reaches no UART gets no reply: the refusal is its one message,
// never a board's refusal of a frame it was never sent, and the board it names stays in use.
TEST_F(IfUartTest, CommandOverARefusedWordFailsWithItsRefusalAlone) {
    int bad = 0x0010, sx = 0;
    std::array<int, 16> info{};
    int err = kErrOk;
    AnswerErrors(1);
    Zqva_RCmd_QuaInfo(bad, info, err);
    EXPECT_NE(err, kErrOk);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Zqva_ComPrint - Invalid value for Sx: 0x10"});
    Zqva_RCmd_QuaInfo(sx, info, err);
    EXPECT_EQ(err, kErrOk);
    EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(IfUartTest, LogKeepsEveryCharacterInItsFileAsItArrives) {
    Use(R"({"ifboards": {"all": {"silent": true}}})");
    int sx = 0;
    Arrive(0, "abc");
    // The program ends at the time-out message that follows the third character.
    keys.Type(KeyHome, NowUs() + 50'000);
    EXPECT_EQ(ExpectEnd([&] { Zqva_ComLog(sx); }), 0);
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadLines((tmp / "ComDebug.txt").string(), lines, 1 << 20));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "0x61 0x62 0x63 ");
    EXPECT_NE(rec.FindRow(24, "Zqva_ComWait - Timout Error 0-1"), nullptr);
}

TEST_F(IfUartTest, RatesThatDifferLoseTheCharacters) {
    int sx = 0;
    Zqva_ComIni(sx, 320000); // the PIC stays at 115200
    int type = 0, rev = 0, comp = 0, err = 0;
    std::string key, name;
    Zqva_RCmd_BrdInfo(sx, 1, type, rev, comp, key, name, err);
    EXPECT_EQ(err, 1);
    EXPECT_EQ(Pic(0).frames, 0);
    EXPECT_EQ(Link(0).uart[0].lost, 11);
    EXPECT_EQ(key, "T**R**C**L**_****");
    EXPECT_EQ(type, 255);
}

// ---- Framed commands against the simulated boards ------------------------------------------

using IfCmdTest = IfTest;

TEST_F(IfCmdTest, IdentityOfBothFamilies) {
    int sx = 0, type = 0, rev = 0, comp = 0, err = -1;
    std::string key, name;
    Zqva_ComIni(sx, 115200);
    Zqva_RCmd_BrdInfo(sx, 0, type, rev, comp, key, name, err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(key, "T05R01C20L03_0105");
    EXPECT_EQ(name, "9W8Z_A1   Comp=20  BL=03  FW=01.05");
    EXPECT_EQ(Sent(0), RCmdFrame(2, {}));

    int m = 4;
    VSelMod(m);
    gTqvaCh = 0;
    Tqva_ComIni(115200);
    Tqva_RCmd_BrdInfo(0, type, rev, comp, key, name, err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(key, "T02R01C00L03_0102");
    EXPECT_EQ(name, "6J9W_A1   Comp=00  BootLdr=03  FWRev=01.02");
    // Each frame character is one write to the transmit register: 32-bit on the ZQVA
    // link, 8-bit on the TQVA link.
    auto txWrites = [&](int slot, int cmd) {
        int n = 0;
        for (const auto& r : Mod(slot).log) n += r.cmd == cmd && r.addr == 0x1380;
        return n;
    };
    const int frameLen = static_cast<int>(RCmdFrame(2, {}).size());
    EXPECT_EQ(txWrites(0, 0x13), frameLen);
    EXPECT_EQ(txWrites(0, 0x0A), 0);
    EXPECT_EQ(txWrites(4, 0x0A), frameLen);
    EXPECT_EQ(txWrites(4, 0x13), 0);
}

// A PIC that hangs part-way: it answers the commands before its count, then nothing.
TEST_F(IfCmdTest, PicThatHangsAfterTwoCommandsAnswersNoMore) {
    Use(R"({"ifboards": {"slots": {"0": {"silent_after": 2}}}})");
    int sx = 0, type = 0, rev = 0, comp = 0;
    std::string key, name;
    Zqva_ComIni(sx, 115200);
    std::vector<int> errs;
    for (int i = 0; i < 3; ++i) {
        int err = -1;
        Zqva_RCmd_BrdInfo(sx, 1, type, rev, comp, key, name, err);
        errs.push_back(err);
    }
    EXPECT_EQ(errs, (std::vector<int>{0, 0, 1}));
}

TEST_F(IfCmdTest, EveryErrorNumber) {
    struct Case {
        const char* board; // ifboards.slots.0
        int err;
        const char* message; // "" for none
    };
    const Case cases[] = {
        {R"({"silent": true})", 1, ""},
        {R"({"refuse": 0})", 8, "Zqva_RCmd - Format Error ACK - Board A"},
        {R"({"refuse": 1})", 9, "Zqva_RCmd - Checksum Error ACK - Board A"},
        {R"({"refuse": 2})", 10, "Zqva_RCmd - Command Error ACK - Board A"},
        {R"({"refuse": 3})", 11, "Zqva_RCmd - Nbr of Data Error ACK - Board A"},
        {R"({"refuse": 4})", 12, "Zqva_RCmd - Data Error ACK - Board A"},
        {R"({"truncate": true})", 17, ""},
        {R"({"bad_checksum": true})", 20, "Zqva_RCmd - Rcv CheckSum Error 00 - Board A"},
    };
    for (const auto& c : cases) {
        Use(std::string(R"({"ifboards": {"slots": {"0": )") + c.board + "}}}");
        rec.frames.clear();
        int sx = 0, type = 0, rev = 0, comp = 0, err = -1;
        std::string key, name;
        Zqva_ComIni(sx, 115200);
        if (*c.message) AnswerErrors(1);
        // Messages on, except the time-outs, whose text the transport owns.
        Zqva_RCmd_BrdInfo(sx, *c.message ? 0 : 1, type, rev, comp, key, name, err);
        EXPECT_EQ(err, c.err) << c.board;
        EXPECT_EQ(Errors(), *c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{}) << c.board;
        EXPECT_EQ(name, "Unknown");
        // A refusal or a receive error resets the UART; a checksum error does not.
        if (c.err != 20) {
            EXPECT_TRUE(Link(0).uart[0].rx.empty()) << c.board;
        }
    }
    // Any other first byte, and an overflow while waiting for it.
    Use("{}");
    int sx = 0, err = 0;
    std::array<int, 8> rx{};
    Arrive(0, Bytes({0x7F})); // already waiting: the send must not clear it
    Zqva_RCmd(sx, 1, 2, 0, 8, {}, rx, err);
    EXPECT_EQ(err, 13);
    Link(0).uart[0].overflow = true;
    Zqva_RCmd(sx, 1, 2, 0, 8, {}, rx, err);
    EXPECT_EQ(err, 2);
}

TEST_F(IfCmdTest, StrayBytesAreReportedAndClearedBeforeTheNextCommand) {
    Use(R"({"ifboards": {"slots": {"0": {"stray_bytes": 2}}}})");
    int sx = 0, type = 0, rev = 0, comp = 0, err = -1;
    std::string key, name;
    Zqva_ComIni(sx, 115200);
    Zqva_RCmd_BrdInfo(sx, 0, type, rev, comp, key, name, err);
    EXPECT_EQ(err, 0);
    SleepMsFixed(1); // the stray bytes arrive
    AnswerErrors(1);
    Zqva_RCmd_BrdInfo(sx, 0, type, rev, comp, key, name, err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(key, "T05R01C20L03_0105");
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "Zqva_Comprint Sx=0000 - Rcv FIFO not empty before WR 02 - Board A"}));
}

TEST_F(IfCmdTest, ChannelsConfiguredAndShownAsCells) {
    int sx = 0;
    Zqva_ComIni(sx, 115200);
    Zqva_ChConf4(sx, 1, 3, 0b0100, 0, 0b0011); // channel 2's receiver off
    EXPECT_EQ(Pic(0).chRx[0], 0x80 | 0x40 | 3);
    EXPECT_EQ(Pic(0).chRx[2], 0x40 | 0x10 | 3);
    EXPECT_EQ(Pic(0).chTx[3], 3);
    std::vector<int> colours;
    std::vector<std::string> cells;
    Zqva_ChStatusStr(sx, 5, 2, 2, 0, colours, cells);
    EXPECT_EQ(cells, (std::vector<std::string>{"-T.3B", "RT.3B"}));
    EXPECT_EQ(colours, (std::vector<int>{14, 10}));
    Zqva_ChStatusStr(sx, 2, 2, 2, 0, colours, cells); // a type without channel status
    EXPECT_EQ(cells, (std::vector<std::string>{".....", "....."}));

    // Configuring every module sends nothing to an active slot whose board is known to be
    // absent, and counts it among those that took no configuration; a test whose channels
    // run through it names it.
    gTqvaPresPat = 0x3FF & ~(1 << 1);
    EXPECT_EQ(Zqva_ChConfMods(sx, 4, 0, 0, 0x03, 5, 0), 0x02);
    EXPECT_TRUE(Pic(0).chSet[3]);
    EXPECT_FALSE(Pic(1).chSet[0]);
    EXPECT_EQ(Pic(1).frames, 0);
    EXPECT_EQ(sx, 0);
    EXPECT_TRUE(Errors().empty());
    AnswerErrors(1);
    EXPECT_EQ(Zqva_BoardsNotRunning(sx, 0x03), 0x02);
    EXPECT_EQ(Errors(), std::vector<std::string>{"No Tqva Board Detected - Board B"});
    EXPECT_EQ(sx, 0);

    AnswerErrors(1);
    Zqva_RCmd_ChConfParam(sx, 3, 0, {}, 0);
    EXPECT_EQ(Errors().back(), "Zqva_RCmd_ChConfParam - Too high value for NbrCh:3");
    float v1 = 0, v2 = 0;
    int err = 0;
    Zqva_RCmd_RdVolt(sx, 0, v1, v2, err);
    EXPECT_NEAR(v1, 1.8, 0.01);
    EXPECT_NEAR(v2, 3.3, 0.01);
}

// ---- Debug mode --------------------------------------------------------------------------

using IfDebugTest = IfTest;

TEST_F(IfDebugTest, EnterPortsAndLeave) {
    int sx = Sx(1);
    Zqva_ComIni(sx, 115200);
    Zqva_EnterDebug(sx);
    EXPECT_EQ(Pic(1).mode, sim::IfPic::Mode::Debug);
    EXPECT_TRUE(Pic(1).fast);
    EXPECT_EQ(Link(1).divisor, 313u);
    Zqva_DbgWrDirPB(sx, 0x00);
    Zqva_DbgWrPB(sx, 0x5A);
    int v = 0;
    Zqva_DbgRdPB(sx, v);
    EXPECT_EQ(v, 0x5A);
    Zqva_ExitDebug(sx);
    EXPECT_EQ(Pic(1).mode, sim::IfPic::Mode::App);
    EXPECT_EQ(Link(1).divisor, 868u);
}

// A TQVA retimer board on slot 4 in debug mode: the retimer at 0x30 and the board EEPROM
// at 0xAE on bus 0.
class IfI2cTest : public IfTest {
protected:
    void SetUp() override {
        IfTest::SetUp();
        Use(R"({"ifboards": {"slots": {"4": {"family": "TQVA", "type": 4}}}})");
        int m = 4;
        VSelMod(m);
        Tqva_ComIni(115200);
        Tqva_RCmd_Debug();
        Sent(4);
    }
};

TEST_F(IfI2cTest, FramesOnTheWire) {
    std::array<int, 8> d{};
    Tqva_I2C_Rd(0x30, 0x25, 4, d);
    EXPECT_EQ(Sent(4), Bytes({0x1B, 0x0A, 0x00, 0x0F, 0x02, 0x30, 0x25, 0x04, 0x31}));
    EXPECT_EQ(d[0], 0x00); // the retimer's shared page as it comes out of reset
    int present = -1;
    Tqva_I2C_Probe(0x50, present);
    EXPECT_EQ(Sent(4), Bytes({0x1B, 0x0A, 0x00, 0x03, 0x01, 0x50, 0x00}));
    EXPECT_EQ(present, 0);
    Tqva_I2C_Probe(0xAE, present);
    EXPECT_EQ(present, 1);
    Sent(4);
    std::array<int, 9> tx{1, 2, 3, 4, 5, 6, 7, 8, 9}, rx{};
    Tqva_SPI_Xfer(9, tx, rx);
    EXPECT_EQ(Sent(4).size(), 12u);
    EXPECT_EQ(rx, tx);
}

TEST_F(IfI2cTest, MaskedWrite) {
    std::array<int, 4> d{};
    Tqva_I2C_WrMsk(0x30, 0x25, 0xFF, 0x15);
    EXPECT_EQ(Sent(4), Bytes({0x1B, 0x0A, 0x00, 0x0F, 0x03, 0x30, 0x25, 0x15, 0x00})); // no read
    Tqva_I2C_WrMsk(0x30, 0x25, 0xE0, 0x40);
    Tqva_I2C_Rd(0x30, 0x25, 1, d);
    EXPECT_EQ(d[0], 0x55);
}

TEST_F(IfI2cTest, AMissingReplyIsAFailureAndAFailedReadWritesNothing) {
    Pic(4).Restart(); // the board fell back to its application: debug commands go unanswered
    Sent(4);
    int present = -1;
    AnswerErrors(1);
    Tqva_I2C_Probe(0xA0, present);
    EXPECT_EQ(present, 0);
    // Within the same action the silent board is asked nothing more.
    Sent(4);
    Tqva_I2C_WrMsk(0xA0, 0x10, 0x0F, 0x01);
    EXPECT_EQ(Sent(4), "");
    keys.Type("x"); // the technician's next step: one message for the board, the link's
    EXPECT_EQ(Inkey(), "x");
    AnswerErrors(1);
    Tqva_I2C_WrMsk(0xA0, 0x10, 0x0F, 0x01);
    const std::string sent = Sent(4);
    // The read, never a write (the look for a boot loader after it sends no I2C command).
    int i2cCmds = 0;
    for (size_t at = sent.find("\x1B\x0A"); at != std::string::npos; at = sent.find("\x1B\x0A", at + 1))
        ++i2cCmds;
    EXPECT_EQ(i2cCmds, 1);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Tqva_ComWait - Timout Error 0-1 - Board E",
                                                  "Tqva_ComWait - Timout Error 0-2 - Board E"}));
}

TEST_F(IfDebugTest, LinkCheckByBoardType) {
    Use(R"({"ifboards": {"slots": {"4": {"family": "TQVA", "type": 3, "state": "debug320"}}}})");
    int m = 4;
    VSelMod(m);
    gTqvaCh = 0;
    int type = 3, ok = -1;
    Tqva_Chk_Com(type, ok);
    EXPECT_EQ(ok, 1);
    // A type-2 board is identified and put into debug mode by the check itself.
    Use(R"({"ifboards": {"slots": {"4": {"family": "TQVA", "type": 2}}}})");
    VSelMod(m);
    type = 2;
    ok = -1;
    Tqva_Chk_Com(type, ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(Pic(4).mode, sim::IfPic::Mode::Debug);
}

// A PIC that answers another port value is named with the value it sent; when the PIC or
// its module does not answer, that failure's own message is the only word.
TEST_F(IfDebugTest, LinkCheckShowsOnlyAValueThePicSent) {
    const char* const dsBoard =
        R"({"ifboards": {"slots": {"4": {"family": "TQVA", "type": 4, "state": "debug320"}}}})";
    struct Case {
        const char* what;
        std::function<void()> fault;
        std::vector<std::string> errors;
        const char* notice; // the check's own, or nullptr
    } const cases[] = {
        {"a DS board asked as an LMH board", [] {}, {}, " Tqva_LMH Read PIC PA not ok 10 "},
        {"its PIC silent",
         [&] { Pic(4).deafFromDebugCmd = 1; },
         {"Tqva_ComWait - Timout Error 0-1 - Board E"},
         nullptr},
        {"its module dead", [&] { Mod(4).StopAckAfter(0); }, {"nMod=4 Cmd 0x08: ACK time out!"}, nullptr},
    };
    for (const Case& c : cases) {
        Use(dsBoard);
        int m = 4;
        VSelMod(m);
        gTqvaCh = 0;
        c.fault();
        rec.frames.clear();
        AnswerErrors(static_cast<int>(c.errors.size()));
        int type = 3, ok = -1;
        Tqva_Chk_Com(type, ok);
        EXPECT_EQ(ok, 0) << c.what;
        EXPECT_EQ(Errors(), c.errors) << c.what;
        if (c.notice)
            EXPECT_NE(rec.FindRow(24, c.notice), nullptr) << c.what;
        else
            EXPECT_EQ(rec.FindRow(24, "Read PIC PA not ok"), nullptr) << c.what;
        EXPECT_EQ(keys.Pending(), 0u) << c.what;
    }
}

// A debug reply is raw bytes: stray bytes that follow one on the line are never taken for the
// next command's reply. The port reads of a board that sends three after each reply read what
// the same board reads without them, and the strays are said once, naming the board.
TEST_F(IfDebugTest, StrayBytesAfterADebugReplyAreNotTheNextReply) {
    auto ports = [&](const std::string& extra) {
        Use(R"({"ifboards": {"slots": {"4": {"family": "TQVA", "type": 4, "state": "debug115")" + extra + "}}}}");
        int m = 4;
        VSelMod(m);
        gTqvaCh = 0;
        Tqva_ComIni(kBaudApp);
        std::vector<int> v(3, -1);
        Tqva_DbgRdPA(v[0]);
        Tqva_DbgRdPB(v[1]);
        Tqva_DbgRdPC(v[2]);
        return v;
    };
    const std::vector<int> clean = ports("");
    EXPECT_TRUE(Errors().empty());
    AnswerErrors(1);
    EXPECT_EQ(ports(R"(, "stray_bytes": 3)"), clean);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find("Rcv FIFO not empty after reply 03 - Board E"), std::string::npos) << Errors()[0];
}

// Stray bytes the link check finds before one of its reads are said once, naming the board
// that sent them, as every other message of a board's link does.
TEST_F(IfDebugTest, LinkCheckNamesTheBoardThatSentStrayBytes) {
    Use(R"({"ifboards": {"slots": {"4": {"family": "TQVA", "type": 4, "state": "debug320", "stray_bytes": 2}}}})");
    int m = 4;
    VSelMod(m);
    gTqvaCh = 0;
    AnswerErrors(1);
    int type = 3, ok = -1; // a DS board asked as an LMH board: each try reads it again
    Tqva_Chk_Com(type, ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Tqva_ComWait - Rcv FIFO not empty after reply 02 - Board E"});
    EXPECT_EQ(keys.Pending(), 0u);
}

} // namespace
} // namespace k7q::test
