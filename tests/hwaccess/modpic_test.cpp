/*
 * Exercises the link to the power PICs, their command set and their boot loader against a
 * simulated unit. A test sets up a scenario, points the port globals at a slot, calls the
 * functions and then compares three things: the port trace, the messages on row 24 and the state
 * of the simulated PIC. The selected slot, the image loaded by GetHexCode and the memory of which
 * PICs already failed are shared state, so order matters: select after changing the scenario, load
 * before flashing, enter the boot loader before touching flash. Failures are remembered for one
 * action, and the message helper therefore begins a new action on each call.
 */
#include "hwaccess/modpic.h"

#include "hwaccess/heximage.h"
#include "platform/ports.h"
#include "state/globals.h"
#include "sim/powerpic.h"
#include "support/fixture.h"
#include "ui/numtext.h"

#include <fstream>

namespace k7q::test {
namespace {

// Base of the tests here. Slot 0 is selected at the start, and the trace helpers see what was
// written since the trace was last cleared.
class ModPicTest : public K7qTest {
protected:
    // The modules start off unless a test says otherwise.
    void SetUp() override {
        K7qTest::SetUp();
        Bench(R"({"power_pics": {"all": {"start_on": false}}})");
    }
    // Selects slot 0 again, so a test that needs another slot must call Sel after Bench, not
    // before.
    void Bench(const std::string& json) {
        UseScenario(json);
        Sel(0);
    }
    sim::PowerPic& Pic(int slot) { return unit().powerPic(slot); }
    // Four slots share one index/data port pair. Slot 6 gives port 0x310 + 2 * 1 = 0x312 and
    // sub-index 2. gCurMod is left alone.
    static void Sel(int slot) {
        gCurPort = 0x310 + 2 * (slot >> 2);
        gCurSubIdx = slot & 3;
    }
    // Bytes written to the transmit register of a slot (from the trace).
    std::string Sent(int slot) {
        std::string out;
        // The last index written is kept for each port pair, as a data write means nothing without
        // it; -1 matches no register before the first index write. Odd ports carry the index, even
        // ports the data. For slot 5 the bytes counted are those written to 0x312 while the index
        // is 0x20 + 4 * 1 = 0x24.
        int index[2] = {-1, -1};
        const int data = 0x310 + 2 * (slot >> 2);
        for (const auto& t : unit().Trace()) {
            if (!t.write || t.port < 0x310 || t.port > 0x313) continue;
            const int b = (t.port - 0x310) >> 1;
            if (t.port & 1)
                index[b] = t.value;
            else if (t.port == data && index[b] == 0x20 + 4 * (slot & 3))
                out += static_cast<char>(t.value);
        }
        return out;
    }
    // Runs f, answering each message with a key; returns the messages in order.
    // The messages f shows, run as an action of its own (a key taken at a prompt first).
    std::vector<std::string> Messages(const std::function<void()>& f) {
        // Taking this key starts a new action. Without it a PIC that failed in an earlier call
        // would still be passed over, and its message would be missing from the result. The four
        // keys after it answer the messages f shows.
        keys.Type("a");
        Inkey();
        for (int i = 0; i < 4; ++i) keys.Type("x");
        ScreenRecorder rec;
        SetConsolePresenter(&rec);
        f();
        SetConsolePresenter(nullptr);
        // Answers that were not needed must go, or a later Inkey would take them.
        keys.Clear();
        std::vector<std::string> msgs;
        for (const auto& fr : rec.frames) {
            std::string t = fr.con.RowText(24);
            t.erase(t.find_last_not_of(' ') + 1);
            const size_t first = t.find_first_not_of(' ');
            t = first == std::string::npos ? "" : t.substr(first);
            // A message stays on the row over several frames, so a text equal to the last one kept
            // is dropped, also when blank frames lie between. The same message shown twice in a
            // row therefore counts once.
            if (!t.empty() && (msgs.empty() || msgs.back() != t)) msgs.push_back(t);
        }
        return msgs;
    }
    // Runs the simulated unit until n reply bytes wait in the receiver. The low seven bits of
    // register 1 are the count. The loop ends only if the PIC really sends that many, so a command
    // must have gone out first.
    void WaitUntilWaiting(int slot, int n) {
        while ((Pic(slot).ReadReg(1) & 0x7F) < n) unit().Elapse(10);
    }
    using Msgs = std::vector<std::string>;
};

// ---- Link -------------------------------------------------------------------------------

TEST_F(ModPicTest, TransmitterNeverReadyIsPolledExactly100001TimesAndNothingReachesThePic) {
    // A scenario entry for one slot, so the PIC under test is not the one Bench selects.
    Bench(R"({"power_pics": {"slots": {"5": {"tx_stuck": true}}}})");
    Sel(5);
    const int before = Pic(5).commands;
    const Msgs msgs = Messages([] { PicSend("@@@"); });
    EXPECT_EQ(msgs, Msgs{"Timout Wait PicTxStatus nMod=5"});
    // Each poll is a whole status read: the index, then the data.
    int index = -1, statusReads = 0, pairedReads = 0;
    // True only for the access right after an index write. A poll that relied on an index left
    // over from before would raise statusReads but not pairedReads, so equal counts prove that the
    // index is written anew for each read.
    bool indexJustSet = false;
    for (const auto& t : unit().Trace()) {
        if (t.write && t.port == 0x313) {
            index = t.value;
            indexJustSet = true;
            continue;
        }
        if (!t.write && t.port == 0x312 && index == 0x24) {
            ++statusReads;
            pairedReads += indexJustSet;
        }
        indexJustSet = false;
    }
    EXPECT_EQ(statusReads, 100001);
    EXPECT_EQ(pairedReads, 100001);
    EXPECT_EQ(Sent(5), "@@@"); // written anyway, but a stuck transmitter sends nothing
    std::string reply;
    int err = 0;
    // This is a second call of Messages and so a new action: the receive waits again and shows a
    // time-out of its own. Within the action of the failed send it would have ended without a
    // message.
    EXPECT_EQ(Messages([&] { PicRcv(19, 100, reply, 0, err); }), Msgs{"PicRcv TimeOut nMod=5"});
    EXPECT_EQ(err, 1);
    EXPECT_TRUE(reply.empty());
    EXPECT_EQ(Pic(5).commands, before);
}

// Within one action a PIC whose transmitter stayed busy, or that answered nothing, is not
// waited for again: one message, then its sends and receives end at once. Another PIC keeps
// its own message.
TEST_F(ModPicTest, AStuckTransmitterCostsOneMessageAnActionPerPic) {
    Bench(R"({"power_pics": {"slots": {"5": {"tx_stuck": true}, "6": {"silent": true}}}})");
    // With a complete image loaded, the refusals below can only come from the stuck PIC, not from
    // a missing image.
    ASSERT_TRUE(GetHexCode(std::string(K7Q_DATA_DIR) + "/QZ27T.X.production.hex", 0));
    // These start values differ from the expected results, so a function that returns without
    // setting its output is noticed.
    bool flashed = true;
    int nErr = 0, err = 0;
    std::string reply = "old", version;
    const Msgs msgs = Messages([&] {
        Sel(5);
        PicSend("@@@");
        // Cleared after the first send, which did poll, so the empty trace below covers the second
        // send, the receive, the flash and the verify together.
        unit().ClearTrace();
        PicSend("@@@");
        PicRcv(19, 1000, reply, 0, err);
        flashed = PIC_FlashCode();
        PIC_VerifyCode(nErr);
        EXPECT_TRUE(unit().Trace().empty()); // nothing more asked of the stuck PIC
        Sel(6);
        PicGetVersion(version);
        unit().ClearTrace();
        // The unit's own clock must stand still too: an unchanged trace alone would not show a
        // wait that touches no port.
        const uint64_t t0 = unit().ClockUs();
        EXPECT_FALSE(PicGetVersion(version));
        EXPECT_TRUE(unit().Trace().empty()); // the silent PIC is not asked again
        EXPECT_EQ(unit().ClockUs(), t0);
    });
    EXPECT_EQ(msgs, (Msgs{"Timout Wait PicTxStatus nMod=5", "PicRcv TimeOut nMod=6"}));
    EXPECT_EQ(err, 1);
    EXPECT_TRUE(reply.empty());
    EXPECT_FALSE(flashed);
    // Not a count of wrong words: a PIC that could not be read must not look like one that
    // verified with 0 errors.
    EXPECT_EQ(nErr, kPicNotVerified);
    // The next action asks the PIC again.
    EXPECT_EQ(Messages([] {
                  Sel(5);
                  PicSend("@@@");
              }),
              Msgs{"Timout Wait PicTxStatus nMod=5"});
}

TEST_F(ModPicTest, BurstsRestartTheSilenceTimeOut) {
    // Bursts of 8 bytes, 60 ms apart: 19 bytes take 120 ms.
    Bench(R"({"power_pics": {"all": {"reply_gap_ms": 60}}})");
    PicSend("@@@");
    std::string reply;
    int err = 1;
    const uint64_t t0 = NowUs();
    // The bursts arrive as 8, 8 and 3 bytes. The whole reply takes longer than the time-out of 100
    // ms, but no single pause of 60 ms does, so the receive succeeds.
    EXPECT_TRUE(Messages([&] { PicRcv(19, 100, reply, 0, err); }).empty());
    EXPECT_EQ(err, 0);
    EXPECT_EQ(reply.size(), 19u);
    EXPECT_GT(NowUs() - t0, 100'000u);

    // Pauses longer than the time-out: what arrived stays in the text.
    PicSend("@@@");
    // Now the time-out of 50 ms is shorter than the pause of 60 ms, so the receive gives up after
    // the first burst of 8 bytes.
    EXPECT_EQ(Messages([&] { PicRcv(19, 50, reply, 0, err); }), Msgs{"PicRcv TimeOut nMod=0"});
    EXPECT_EQ(err, 1);
    EXPECT_EQ(reply.size(), 8u);
}

TEST_F(ModPicTest, ZeroTimeOutTakesOneLookAtTheReceiver) {
    std::string reply;
    int err = 1;
    PicSend("@@@");
    // The complete reply must be waiting beforehand, since a time-out of 0 gives late bytes no
    // second chance.
    WaitUntilWaiting(0, 19);
    const uint64_t t0 = NowUs();
    PicRcv(19, 0, reply, 0, err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(reply.size(), 19u);
    EXPECT_EQ(NowUs(), t0); // no sleep

    PicSend("@@@");
    WaitUntilWaiting(0, 10);
    // The fourth argument is 1 here, which suppresses the message; the error flag and the 10 bytes
    // that had come are still returned.
    EXPECT_TRUE(Messages([&] { PicRcv(19, 0, reply, 1, err); }).empty());
    EXPECT_EQ(err, 1);
    EXPECT_EQ(reply.size(), 10u);
    // t0 is older than the second wait. Elapse moves the simulated unit but not NowUs, so the
    // comparison still shows that the receive did not sleep.
    EXPECT_EQ(NowUs(), t0);

    PicRstRx();
    PicSend("@@@");
    WaitUntilWaiting(0, 5);
    // Again a short reply with time-out 0, but with the fourth argument 0, so the message appears.
    EXPECT_EQ(Messages([&] { PicRcv(19, 0, reply, 0, err); }), Msgs{"PicRcv TimeOut nMod=0"});
    EXPECT_EQ(err, 1);
}

TEST_F(ModPicTest, OnlyTheExpectedBytesAreTaken) {
    PicSend("@@@");
    SleepMsFixed(50);
    std::string reply;
    int err = 1;
    PicRcv(4, 1000, reply, 0, err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(reply.size(), 4u);
    int status = 0;
    PicRxStatus(status);
    // Of the 19 bytes 4 were taken, and the other 15 must still be waiting for the next receive.
    EXPECT_EQ(status, 15);
}

// Each group of three characters asks for one frame of 19 bytes, so 7 * 19 = 133 bytes come
// without being read in between.
TEST_F(ModPicTest, OverflowKeepsTheReplyButFailsAndResetsTheReceiver) {
    PicSend(std::string(21, '@')); // seven frames, 133 bytes
    SleepMsFixed(50);
    std::string reply;
    int err = 0;
    EXPECT_EQ(Messages([&] { PicRcv(19, 1000, reply, 0, err); }), Msgs{"PicRcv Overflow nMod=0"});
    EXPECT_EQ(err, 1);
    // The caller gets a full-length reply together with an error, so the length alone does not
    // tell that a receive succeeded.
    EXPECT_EQ(reply.size(), 19u);
    int status = -1;
    PicRxStatus(status);
    // Without the reset, bytes of the further frames would still wait here and be taken for the
    // next reply.
    EXPECT_EQ(status, 0);
}

TEST_F(ModPicTest, FramingErrorIsReportedAndCleared) {
    Pic(0).framingError = 0x08;
    PicSend("CCC");
    std::string reply;
    int err = 0;
    EXPECT_EQ(Messages([&] { PicRcv(1, 1000, reply, 0, err); }), Msgs{"PicRcv Framing error nMod=0"});
    EXPECT_EQ(err, 1);
    // The byte received is handed over although the error flag is set.
    EXPECT_EQ(reply, "\x80");
    EXPECT_EQ(Pic(0).framingError, 0);

    // Nothing coming and a framing error: the link's one message of the action, or none
    // when quiet.
    Pic(0).framingError = 1;
    // Nothing was sent before this receive, so the time-out is what gets reported, not the framing
    // error.
    EXPECT_EQ(Messages([&] { PicRcv(1, 20, reply, 0, err); }), Msgs{"PicRcv TimeOut nMod=0"});
    EXPECT_EQ(err, 1);
    EXPECT_TRUE(reply.empty());
    Pic(0).framingError = 1;
    err = 0;
    // The quiet receive still returns the error and clears the framing error; only the message is
    // left out.
    EXPECT_TRUE(Messages([&] { PicRcv(1, 20, reply, 1, err); }).empty());
    EXPECT_EQ(err, 1);
    EXPECT_EQ(Pic(0).framingError, 0);
}

// ---- Command set ------------------------------------------------------------------------

TEST_F(ModPicTest, RunModeKeysSendTheirCharacterThreeTimes) {
    struct Case {
        std::string key;
        int vcore;
        std::string sent;
        int vcoreAfter;
    };
    const Case cases[] = {
        {"0", 0x20, "   ", 0x20}, {"0", 0x21, "!!!", 0x21}, {"1", 0x20, "\"\"\"", 0x20},
        {"2", 0x21, "'''", 0x21}, {"3", 0x21, "///", 0x21}, {"3", 0x20, "...", 0x20},
        {"4", 0x20, ">>>", 0x20}, {"4", 0x21, "???", 0x21}, {"5", 0x20, "666", 0x20},
        {"X", 0x21, "BBB", 0x21}, {"Y", 0x20, "AAA", 0x20}, {"E", 0x20, "", 0x21},
        {"E", 0x21, "", 0x20},    {"E", 0x05, "", 0x20},    {"", 0x20, "", 0x20},
        {"6", 0x20, "", 0x20},    {"x", 0x20, "", 0x20},    {"Q", 0x21, "", 0x21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("key '" + c.key + "' vcore " + std::to_string(c.vcore));
        // Sent reads the whole trace, so the characters of the previous case must be gone.
        unit().ClearTrace();
        int vcore = c.vcore;
        PicSetRunMode(c.key, vcore);
        EXPECT_EQ(Sent(0), c.sent);
        EXPECT_EQ(vcore, c.vcoreAfter);
    }
    int vcore = 0x21;
    PicSetRunMode("4", vcore);
    // The simulated PIC needs a moment to receive the command before its flags show it.
    SleepMsFixed(1);
    EXPECT_EQ(Pic(0).Flags(), 0xFF);
}

TEST_F(ModPicTest, StatusFrameDecodesIntoRailsFlagsAndVersions) {
    // The first byte holds the upper eight bits of the code and the top two bits of the second
    // byte the lower two: 0xFF * 4 + 3 = 1023. Full scale is 5 V over 1024 steps, so 1023 gives 5
    // * 1023 / 1024 = 4.9951171875.
    EXPECT_EQ(PicRailCode(0xFF, 0xC0), 1023);
    EXPECT_EQ(PicRailVolt(1023), 4.9951171875f);
    EXPECT_EQ(FixFmt(PicRailVolt(1023), 1, 3, "0"), "4.995");

    Sel(6);
    int vcore = 0x21;
    // The modules start off in this fixture, so the PIC is switched on before its rails are
    // compared.
    PicSetRunMode("4", vcore);
    int status = 0;
    std::array<int, 7> rails{};
    std::string bl, app;
    PicGetStatus(status, rails, bl, app);
    EXPECT_EQ(status, 0xFF);
    EXPECT_EQ(rails, (std::array<int, 7>{195, 195, 211, 276, 369, 614, 1023}));
    EXPECT_EQ(bl, "01.03");
    EXPECT_EQ(app, "02.07");
    for (int r = 0; r < 7; ++r) {
        int ok = 0;
        // Bit 0 of the status tells which level rail 0 is meant to have, so it goes along as the
        // en0v95 argument.
        ChkVoltTol(PicRailVolt(rails[r]), r, status & 1, ok);
        EXPECT_EQ(ok, 1) << PicRailName(r);
    }
}

TEST_F(ModPicTest, SilentPicGivesZerosAfterItsMessage) {
    Bench(R"({"power_pics": {"slots": {"0": {"silent": true}}}})");
    // Nonzero start values show that a failed read overwrites the outputs and does not leave old
    // readings to be taken for new ones.
    int status = 7;
    std::array<int, 7> rails{1, 1, 1, 1, 1, 1, 1};
    std::string bl, app;
    bool read = true;
    EXPECT_EQ(Messages([&] { read = PicGetStatus(status, rails, bl, app); }), Msgs{"PicRcv TimeOut nMod=0"});
    EXPECT_FALSE(read);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(rails, (std::array<int, 7>{}));
    EXPECT_EQ(bl, "--.--");
    EXPECT_EQ(app, "--.--");
    std::string v;
    // The silent PIC is asked again because this is another action; in the same action the message
    // would not come a second time.
    EXPECT_EQ(Messages([&] { read = PicGetVersion(v); }), Msgs{"PicRcv TimeOut nMod=0"});
    EXPECT_FALSE(read);
    EXPECT_EQ(v, "BootLoader: --.-- Code: --.--");
}

TEST_F(ModPicTest, VoltageToleranceExcludesBothBounds) {
    struct Case {
        float v;
        int rail, en0v95, ok;
    };
    // The band runs from nominal / 1.025 to nominal * 1.025, and a value exactly on a bound fails.
    // For 1.35 V the upper bound is about 1.384 V, so 1.35 * 1.03 = 1.3905 V is refused. On rail 0
    // the flag changes the level: 0.94 V passes with it and fails without it, where 0.90 V passes.
    // Rail numbers 7 and -1 give 0.
    const float tol = 1.025f;
    const Case cases[] = {
        {0.94f, 0, 1, 1},       {0.94f, 0, 0, 0},         {0.90f, 0, 0, 1},      {0.95f, 1, 0, 1},
        {0.95f / tol, 1, 0, 0}, {0.95f * tol, 1, 0, 0},   {5.0f * tol, 6, 0, 0}, {4.995f, 6, 0, 1},
        {1.03f, 2, 0, 1},       {1.35f * 1.03f, 3, 0, 0}, {1.8f, 4, 1, 1},       {3.0f, 5, 0, 1},
        {1.0f, 7, 0, 0},        {1.0f, -1, 0, 0},
    };
    for (const Case& c : cases) {
        int ok = -1;
        ChkVoltTol(c.v, c.rail, c.en0v95, ok);
        EXPECT_EQ(ok, c.ok) << c.v << " rail " << c.rail << " en0v95 " << c.en0v95;
    }
}

TEST_F(ModPicTest, ErrorStatusByteFields) {
    Bench(R"({"power_pics": {"all": {"error_status": "0x97"}}})");
    PicSend(PicCmd(kPicCmdErrStatus));
    std::string reply;
    int err = 1;
    PicRcv(1, 1000, reply, 0, err);
    ASSERT_EQ(reply.size(), 1u);
    // Through uint8_t first, since char may be signed and 0x97 would become negative. In binary it
    // is 1001 0111: bit 7 is the PON flag 1, bit 6 the watchdog flag 0, bits 5-4 the type 1, and
    // the low bits the rail code 7. In the same way 0x63 gives 0, 1, 2 and 3.
    const int e = static_cast<uint8_t>(reply[0]);
    EXPECT_EQ(PicErrPon(e), "1");
    EXPECT_EQ(PicErrTimoWD(e), "0");
    EXPECT_EQ(PicErrTypeText(e), "1-Rising Under");
    EXPECT_EQ(PicErrRailText(e), ""); // rail code 7 shows nothing
    EXPECT_EQ(PicErrPon(0x63), "0");
    EXPECT_EQ(PicErrTimoWD(0x63), "1");
    EXPECT_EQ(PicErrTypeText(0x63), "2-Rising Over ");
    EXPECT_EQ(PicErrRailText(0x63), "3-VGX     ");
    EXPECT_EQ(PicErrTypeText(0x30), "3-Operate Over");
    EXPECT_EQ(PicErrRailText(0x00), "0-No error");
}

TEST_F(ModPicTest, StatusVersionReadsOnlyACompleteFrame) {
    Sel(3);
    PicReqStatus();
    // One byte short of the 19 of a frame. The read must then give placeholders and ok 0 at once,
    // without a message.
    WaitUntilWaiting(3, 18);
    std::string ver;
    int status = 9, ok = 9;
    EXPECT_TRUE(Messages([&] { PicRdStatusVer(ver, status, ok); }).empty());
    EXPECT_EQ(ver, "---------");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ok, 0);

    int vcore = 0x20;
    PicSetRunMode("1", vcore);
    SleepMsFixed(1); // the 19th byte lands before the receiver is reset again
    PicReqStatus();
    // PicRdStatusVer does not wait for a reply, so the caller leaves time between the request and
    // the read.
    SleepMsFixed(50);
    PicRdStatusVer(ver, status, ok);
    EXPECT_EQ(ver, "0103/0207");
    EXPECT_EQ(status, 0xC2);
    EXPECT_EQ(ok, 1);
}

TEST_F(ModPicTest, EnterBootOnOneModuleThenVersions) {
    Sel(2);
    const uint64_t t0 = NowUs();
    // Argument 0 addresses the selected slot alone; 1, used further down, addresses the active
    // slots.
    PicEnterBoot(0);
    EXPECT_GE(NowUs() - t0, 300'000u);
    EXPECT_TRUE(Pic(2).InBootLoader());
    EXPECT_FALSE(Pic(1).InBootLoader());
    std::string v;
    // The version request is answered in the boot loader as well, with the same numbers as in the
    // application.
    PicGetVersion(v);
    EXPECT_EQ(v, "BootLoader: 01.03 Code: 02.07");
    PicExitBoot();
    SleepMsFixed(1);
    EXPECT_FALSE(Pic(2).InBootLoader());
}

TEST_F(ModPicTest, KeyTypedAheadDoesNotHurryTheBootLoaderEntry) {
    Sel(2);
    keys.Type("k");
    const uint64_t t0 = NowUs();
    PicEnterBoot(0);
    EXPECT_GE(NowUs() - t0, 300'000u);
    EXPECT_TRUE(Pic(2).InBootLoader());
    // The key must still be in the queue: the wait neither ends early because of it nor swallows
    // it.
    EXPECT_EQ(Inkey(), "k");
}

TEST_F(ModPicTest, AllModuleCommandsReachOnlyTheActiveSlots) {
    // 0x25 is binary 100101, so bits 0, 2 and 5 are set. The slots lie on both port pairs, which
    // makes the commands switch ports on the way.
    gModAct = 0x25; // slots 0, 2, 5
    PicSendAllMod(">>>");
    SleepMsFixed(1);
    for (int s = 0; s < 8; ++s) EXPECT_EQ(Pic(s).Powered(), s == 0 || s == 2 || s == 5) << s;
    PicEnterBoot(1);
    for (int s = 0; s < 8; ++s) EXPECT_EQ(Pic(s).InBootLoader(), s == 0 || s == 2 || s == 5) << s;
    // Slot 5 was reached through port 0x312, so the port found here shows that the selection was
    // put back afterwards.
    EXPECT_EQ(gCurMod, 0);
    EXPECT_EQ(gCurPort, 0x310);
}

// ---- Boot loader ------------------------------------------------------------------------

// An image of 64-byte pages: page address -> its 32 words.
std::string HexFile(const std::vector<std::pair<int, std::array<int, 32>>>& pages) {
    std::string out;
    char buf[16];
    for (const auto& [add, words] : pages) {
        // Four records of 16 bytes make up one page. The address in a record counts bytes, so it
        // is twice the word address used in the PIC's flash.
        for (int rec = 0; rec < 4; ++rec) {
            const int a = add + 16 * rec;
            std::snprintf(buf, sizeof buf, ":10%04X00", a & 0xFFFF);
            std::string line = buf;
            // The checksum also covers the length, both address bytes and the record type, which
            // is 0 and adds nothing. At address 0x0400 it starts as 0x10 + 0x04 + 0x00 = 0x14.
            int sum = 0x10 + ((a >> 8) & 0xFF) + (a & 0xFF);
            for (int i = 0; i < 16; ++i) {
                // Words are stored low byte first. In record 1, byte 3 belongs to word (16 + 3) /
                // 2 = 9, and being odd it is the high byte.
                const int w = words[(16 * rec + i) / 2];
                const int b = (i & 1) ? w >> 8 : w & 0xFF;
                std::snprintf(buf, sizeof buf, "%02X", b);
                line += buf;
                sum += b;
            }
            // The two's complement makes all bytes of a record add up to 0 modulo 256, which is
            // what a reader of Intel HEX checks.
            std::snprintf(buf, sizeof buf, "%02X", (-sum) & 0xFF);
            out += line + buf + "\r\n";
        }
    }
    return out + ":00000001FF\r\n";
}

// Consecutive values make every word of a page different, so a swapped or shifted word shows up in
// the comparison.
std::array<int, 32> Words(int base) {
    std::array<int, 32> w{};
    for (int j = 0; j < 32; ++j) w[j] = base + j;
    return w;
}

// Adds loading of an image from text. The loaded image outlives the call, so a test that needs a
// particular one must load it itself.
class ModPicFlashTest : public ModPicTest {
protected:
    bool Load(const std::string& text) {
        // Binary mode keeps the line ends exactly as HexFile wrote them. Messages about a bad file
        // are answered and dropped, as the return value is what counts.
        std::ofstream(tmp / "fw.hex", std::ios::binary) << text;
        bool ok = false;
        Messages([&] { ok = GetHexCode("fw.hex", 0); });
        return ok;
    }
};

TEST_F(ModPicFlashTest, FlashAndVerifyRoundTrip) {
    ASSERT_TRUE(Load(HexFile({{0x0400, Words(0x0A00)}, {0x0440, Words(0x0B00)}, {0x2000, Words(0x0C00)}})));
    PicEnterBoot(0);
    // A copy, not a reference: it is compared later with the flash that has changed meanwhile.
    const auto before = Pic(0).flash;
    Cls();
    bool ok = false;
    EXPECT_TRUE(Messages([&] { ok = PIC_FlashCode(); }).empty());
    EXPECT_TRUE(ok);
    EXPECT_EQ(Row(1).substr(0, 7), " 1 2 3 "); // every page counted, written or not
    const auto& f = Pic(0).flash;
    // Byte address 0x0400 is word 0x200 and 0x0440 is word 0x220. The page at 0x2000 lies past the
    // last application byte 0x1FFF and is counted but not written, which leaves two writes. Row
    // 0xFE0 to 0xFFF is the last one of the application.
    for (int j = 0; j < 32; ++j) {
        EXPECT_EQ(f[0x200 + j], 0x0A00 + j);
        EXPECT_EQ(f[0x220 + j], 0x0B00 + j);
        EXPECT_EQ(f[0xFE0 + j], 0x3FFF); // erased first, never written
    }
    for (int a = 0; a < 0x200; ++a) ASSERT_EQ(f[a], before[a]) << "boot-loader word " << a;
    for (int a = 0x240; a < 0xFE0; ++a) ASSERT_EQ(f[a], before[a]) << "word " << a;
    auto count = [](const std::string& s, const std::string& what) {
        int n = 0;
        for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
        return n;
    };
    // The literal is split because a hex escape takes in every hex digit that follows, and E is
    // one.
    EXPECT_EQ(count(Sent(0), "\x1B"
                             "ERASE"),
              4);
    EXPECT_EQ(count(Sent(0), "\x1B"
                             "WRITE"),
              2);

    Cls();
    int nErr = -1;
    PIC_VerifyCode(nErr);
    // The page at 0x2000 is in the image but adds no error, although it was not written.
    EXPECT_EQ(nErr, 0);
    EXPECT_EQ(Row(1), std::string(80, ' '));

    // Word 0x221 is the second word of the page at 0x220, where the image holds 0x0B01. One
    // changed word must give one error and one line.
    Pic(0).flash[0x221] = 0x0123;
    Cls();
    PIC_VerifyCode(nErr);
    EXPECT_EQ(nErr, 1);
    EXPECT_EQ(Row(1).substr(0, 41), "Add_Word=0221 ExpData=0B01 FlashData=0123");
}

TEST_F(ModPicFlashTest, PagesBelowTheApplicationAreVerifiedButNeverWritten) {
    ASSERT_TRUE(Load(HexFile({{0x0000, Words(0x0500)}, {0x0400, Words(0x0A00)}})));
    PicEnterBoot(0);
    const auto before = Pic(0).flash;
    EXPECT_TRUE(PIC_FlashCode());
    for (int a = 0; a < 0x20; ++a) EXPECT_EQ(Pic(0).flash[a], before[a]);
    Cls();
    int nErr = 0;
    PIC_VerifyCode(nErr);
    // None of the 32 words of page 0 was written, so each differs from the image. The flash
    // succeeded all the same, as the page at 0x0400 was in range.
    EXPECT_EQ(nErr, 32);
    EXPECT_EQ(Row(24).substr(0, 41), "Add_Word=001F ExpData=051F FlashData=101F"); // the last of 32 lines
}

TEST_F(ModPicFlashTest, FlashIsRefusedWithoutACompleteImageAndNothingIsErased) {
    struct Case {
        const char* what;
        std::string file; // "" = no file
        std::string msg;
    };
    // The case that cuts off 15 characters loses the end record with its line end (13) and the
    // line end of the last data record (2), so the data is there but the file is incomplete. The
    // last case loads properly, but both of its pages lie outside 0400 to 1FFF and it gets a
    // message of its own.
    const std::string good = HexFile({{0x0400, Words(0x0A00)}});
    const Case cases[] = {
        {"missing file", "", "PIC_FlashCode - No valid HexCode loaded!"},
        {"load error", good.substr(0, good.size() - 15), "PIC_FlashCode - No valid HexCode loaded!"},
        {"empty image", ":00000001FF\r\n", "PIC_FlashCode - No valid HexCode loaded!"},
        {"nothing to write", HexFile({{0x0000, Words(0)}, {0x2000, Words(0)}}),
         "PIC_FlashCode - No HexCode page from 0400 to 1FFF!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Load(good)); // a previous good image must not count
        std::filesystem::remove(tmp / "fw.hex");
        if (!c.file.empty())
            Load(c.file);
        else
            Messages([] { GetHexCode("fw.hex", 0); });
        // The PIC is ready to be flashed, so a refusal is due to the image alone.
        PicEnterBoot(0);
        const auto before = Pic(0).flash;
        // Entering the boot loader sent characters too; they must not count as sent by
        // PIC_FlashCode.
        unit().ClearTrace();
        bool ok = true;
        EXPECT_EQ(Messages([&] { ok = PIC_FlashCode(); }), Msgs{c.msg});
        EXPECT_FALSE(ok);
        EXPECT_EQ(Sent(0), "");
        EXPECT_TRUE(Pic(0).flash == before);
    }
    // Verifying a missing image must read neither as "no error" nor as a count.
    int nErr = 0;
    ASSERT_FALSE(Load("x"));
    EXPECT_EQ(Messages([&] { PIC_VerifyCode(nErr); }), Msgs{"PIC_VerifyCode - No valid HexCode loaded!"});
    EXPECT_EQ(nErr, kPicNotVerified);
}

TEST_F(ModPicFlashTest, RefusedRowsAreReportedAndNotWritten) {
    PicEnterBoot(0);
    // Row 0x100 lies in the boot loader's area below word 0x200, and the PIC does not acknowledge
    // erasing it.
    EXPECT_EQ(Messages([] { PIC_ErasePg(0x100); }), Msgs{"PIC_WrPg Erase bad ack! nMod=0"});
    unit().ClearTrace();
    bool ok = true;
    // PIC_WrPg erases the row before writing it. 0x1E0 is the last row below the application; its
    // erase is refused, so no write command may follow and the old word stays.
    EXPECT_EQ(Messages([&] { ok = PIC_WrPg(0x1E0, Words(0)); }), Msgs{"PIC_WrPg Erase bad ack! 1E0 nMod=0"});
    EXPECT_FALSE(ok);
    EXPECT_EQ(Sent(0).find("WRITE"), std::string::npos);
    EXPECT_EQ(Pic(0).flash[0x1E0], 0x11E0);

    // A row read from a PIC that is not in its boot loader: nothing comes, and nothing is
    // taken for its words.
    PicExitBoot();
    std::array<int, 32> w{};
    w.fill(7);
    bool read = true;
    // On failure the caller's array stays as it was, unlike PicGetStatus, which sets its outputs
    // to zero. The caller has to look at the return value.
    EXPECT_EQ(Messages([&] { read = PIC_RdPg(0x200, w); }), Msgs{"PicRcv TimeOut nMod=0"});
    EXPECT_FALSE(read);
    std::array<int, 32> sevens{};
    sevens.fill(7);
    EXPECT_EQ(w, sevens);
}

} // namespace
} // namespace k7q::test
