#include "hwaccess/dpr.h"

#include "hwaccess/dprcmd.h"
#include "hwaccess/failrule.h"
#include "mbx_fixture.h"
#include "platform/ports.h"
#include "ui/msgline.h"

#include <algorithm>

namespace k7q::test {
namespace {

bool HasRun(const std::vector<Op>& ops, const std::vector<Op>& run) {
    return std::search(ops.begin(), ops.end(), run.begin(), run.end()) != ops.end();
}

std::vector<Op> Latch(int index, int a, int mode) {
    return {{'W', kI, index}, {'W', kD, a}, {'W', kI, mode}};
}

using DprTest = MailboxTest;

// ACK reads that still find a healthy module busy: it finishes 10 us after the doorbell,
// and the latch of the ACK address and each read take 1 us.
constexpr int kBusyReads = 6;

std::vector<Op> AckRun(int port) {
    std::vector<Op> r(kBusyReads, {'R', port, 0xFF});
    r.push_back({'R', port, 0});
    r.push_back({'R', port, 0});
    return r;
}

TEST_F(DprTest, GoldenTraceOfOneVRd32OnSlot1WithColdCaches) {
    Select(1);
    Mod(1).regs.Poke(0x10E4, 0xCAFE1234);
    uint32_t v = 0;
    VRd32(0x10E4, v);
    const auto page1 = Cat({IdxData(14, 0x2A), IdxData(12, 1)});
    // Packet bytes 1-7 from mailbox index 33 on.
    const auto packet = Cat({Latch(14, 0x61, 13),
                             {{'W', 0x310, 0xFF},
                              {'W', 0x310, 1},
                              {'W', 0x310, 0},
                              {'W', 0x310, 0xE4},
                              {'W', 0x310, 0x10},
                              {'W', 0x310, 0},
                              {'W', 0x310, 0}}});
    const auto command = Cat({Latch(14, 0x60, 12), {{'W', kD, 0x14}}});
    const auto doorbell = Cat({Latch(14, 0x2C, 12), {{'W', kD, 0}, {'W', kD, 1}}});
    // The module takes its few microseconds: busy reads, then the ACK and the check.
    std::vector<Op> ackReads(kBusyReads, {'R', 0x310, 0xFF});
    ackReads.push_back({'R', 0x310, 0});
    ackReads.push_back({'R', 0x310, 0});
    const auto ackWaitAndCheck = Cat({Latch(14, 0x61, 12), ackReads});
    const auto reply =
        Cat({Latch(14, 0x68, 13),
             {{'R', 0x310, 0x34}, {'R', 0x310, 0x12}, {'R', 0x310, 0xFE}, {'R', 0x310, 0xCA}}});
    const auto want = Cat({page1, packet, command, doorbell, ackWaitAndCheck, reply});
    EXPECT_EQ(Ops(), want);
    EXPECT_EQ(v, 0xCAFE1234u);
    EXPECT_EQ(Mod(1).cmdCount[0x14], 1);
    EXPECT_EQ(gDprStatus.result, DprResult::Ok);
    EXPECT_EQ(gDprPage, 1);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DprTest, HostAccessAndPageCachesSkipRedundantWrites) {
    struct Step {
        const char* what;
        void (*run)();
        std::vector<Op> ops;
    } steps[] = {
        {"on", [] { VSetDprAccType(1); }, IdxData(15, 1)},
        {"on again", [] { VSetDprAccType(1); }, {}},
        {"page 255", [] { VSetDprPage(255); }, Cat({IdxData(14, 0x2A), IdxData(12, 255)})},
        {"page 255 again", [] { VSetDprPage(255); }, {}},
        {"off with page 255 cached", [] { VSetDprAccType(0); }, IdxData(15, 0)},
        {"on", [] { VSetDprAccType(1); }, IdxData(15, 1)},
        {"off with page unknown", [] { VSetDprAccType(0); },
         Cat({IdxData(14, 0x2A), IdxData(12, 255), IdxData(15, 0)})},
        {"page 3", [] { VSetDprPage(3); }, Cat({IdxData(14, 0x2A), IdxData(12, 3)})},
        {"page 3 again", [] { VSetDprPage(3); }, {}},
        {"page forgotten",
         [] {
             gDprPage = -1;
             VSetDprPage(3);
         },
         Cat({IdxData(14, 0x2A), IdxData(12, 3)})},
    };
    EXPECT_EQ(gDprAccType, -1);
    EXPECT_EQ(gDprPage, -1);
    for (const auto& s : steps) {
        unit().ClearTrace();
        s.run();
        EXPECT_EQ(Ops(), s.ops) << s.what;
    }
    EXPECT_EQ(gDprAccType, 0);
    // The PC interface reached both boards.
    for (int b : {1, 2}) {
        EXPECT_EQ(unit().board(b).AccessType(), 0);
        EXPECT_EQ(unit().board(b).page, 3);
    }
}

TEST_F(DprTest, VSelModCases) {
    struct Case {
        int active, m, result, out, port, sub, osd, wrWin, rdWin, enbl;
    } cases[] = {
        {0x21, 3, -1, 5, 0x312, 1, 0x32A, 0xE0, 0xE0, 0x20},      // substitute: next active slot
        {0x03, 6, -1, 0, 0x310, 0, 0x308, 0x40, 0x40, 0x01},      // wraps to slot 0
        {0xC0, 7, 0, 7, 0x312, 3, 0x332, 0x260, 0x260, 0x80},     // upper window
        {0x3C, -497, 0, -497, 0x31E, 0, 0x306, 0x00, 0x40, 0x0C}, // mask 0x0F of 0x3C
        {0xFF, -1, 0, -1, 0x31E, 0, 0x306, 0x00, 0x40, 0xFF},     // broadcast
        {0xFF, -2, 0, -2, 0x31E, 0, 0x306, 0x00, 0x00, 0x00},     // none
        {0x00, 3, -1, 3, 0x31E, 0, 0x306, 0xA0, 0xA0, 0x08},      // nothing active
        {0x300, 2, -1, 2, 0x31E, 0, 0x306, 0x80, 0x80, 0x04}, // no active bit in slots 0-7: no endless search
        {0x01, 12, -1, 0, 0x310, 0, 0x308, 0x40, 0x40, 0x01}, // beyond the slot table
    };
    for (const auto& c : cases) {
        IniGlobalVar();
        gModAct = c.active;
        int m = c.m;
        EXPECT_EQ(VSelMod(m), c.result) << c.active << "/" << c.m;
        EXPECT_EQ(m, c.out) << c.active << "/" << c.m;
        EXPECT_EQ(gCurMod, c.out);
        EXPECT_EQ(gCurPort, c.port) << c.active << "/" << c.m;
        EXPECT_EQ(gCurSubIdx, c.sub);
        EXPECT_EQ(gCurOsdPort, c.osd) << c.active << "/" << c.m;
        EXPECT_EQ(gDprWrWin, c.wrWin) << c.active << "/" << c.m;
        EXPECT_EQ(gDprRdWin, c.rdWin) << c.active << "/" << c.m;
        EXPECT_EQ(gModEnbl, c.enbl) << c.active << "/" << c.m;
    }
    EXPECT_TRUE(unit().Trace().empty());
}

TEST_F(DprTest, MaskModeArmsOnlyTheMaskedModulesAndAwaitsEach) {
    Select(-497, 0x3C);
    VWr32(0x1004, 0xA1B2C3D4);
    const auto ops = Ops();
    // Parameters through the broadcast window on the PC interface, nothing on the board ports.
    EXPECT_TRUE(WritesTo(0x310).empty());
    EXPECT_TRUE(WritesTo(0x312).empty());
    EXPECT_TRUE(HasRun(ops, Latch(14, 0x01, 13)));
    EXPECT_TRUE(HasRun(ops, Cat({Latch(14, 0x80, 12),
                                 {{'W', kD, 0x13}},
                                 Latch(14, 0xA0, 12),
                                 {{'W', kD, 0x13}},
                                 Latch(14, 0x2C, 12)})));
    // The second module finished while the first was awaited: no busy read for it.
    EXPECT_TRUE(HasRun(ops, Cat({Latch(14, 0x81, 12),
                                 AckRun(0x310),
                                 Latch(14, 0xA1, 12),
                                 {{'R', 0x310, 0}, {'R', 0x310, 0}}})));
    for (int slot = 0; slot < 8; ++slot) {
        const bool masked = slot == 2 || slot == 3;
        EXPECT_EQ(Mod(slot).commands, masked ? 1 : 0) << slot;
        EXPECT_EQ(Mod(slot).regs.Peek(0x1004), masked ? 0xA1B2C3D4u : 0u) << slot;
    }
    EXPECT_TRUE(gDprStatus.Ok());
}

TEST_F(DprTest, Slot6WindowIsLatchedWithIndex3) {
    Select(6);
    VWr8(0x2020, 0x77);
    const auto ops = Ops();
    EXPECT_TRUE(HasRun(ops, Latch(3, 0x41, 13)));
    EXPECT_TRUE(HasRun(ops, Cat({Latch(3, 0x40, 12), {{'W', kD, 0x0A}}})));
    EXPECT_TRUE(HasRun(ops, Cat({Latch(3, 0x41, 12), AckRun(0x312)})));
    EXPECT_EQ(Mod(6).regs.Peek(0x2020, 1), 0x77u);
    EXPECT_EQ(Mod(6).commands, 1);
    EXPECT_EQ(Mod(7).commands, 0);
}

TEST_F(DprTest, FortyBytePacketContinuesOnTheNextPage) {
    Select(1);
    std::vector<int> data(32);
    for (int i = 0; i < 32; ++i) data[i] = 7 * i + 1;
    VWrBlk(0x2000, 32, data); // 8 + 32 = 40 bytes
    std::vector<Op> page1Bytes = {{'W', 0x310, 0xFF}, {'W', 0x310, 32}, {'W', 0x310, 0}, {'W', 0x310, 0x00},
                                  {'W', 0x310, 0x20}, {'W', 0x310, 0},  {'W', 0x310, 0}};
    for (int i = 0; i < 24; ++i) page1Bytes.push_back({'W', 0x310, data[i]});
    std::vector<Op> page2Bytes;
    for (int i = 24; i < 32; ++i) page2Bytes.push_back({'W', 0x310, data[i]});
    const std::vector<Op> want = Cat({IdxData(14, 0x2A),
                                      IdxData(12, 1),
                                      Latch(14, 0x61, 13),
                                      page1Bytes,
                                      IdxData(14, 0x2A),
                                      IdxData(12, 2),
                                      Latch(14, 0x60, 13),
                                      page2Bytes,
                                      // the command byte goes back to page 1
                                      IdxData(14, 0x2A),
                                      IdxData(12, 1),
                                      Latch(14, 0x60, 12),
                                      {{'W', kD, 0x0C}}});
    const auto ops = Ops();
    ASSERT_GE(ops.size(), want.size());
    EXPECT_EQ(std::vector<Op>(ops.begin(), ops.begin() + want.size()), want);
    auto& mb = unit().board(1).MailboxOf(1);
    for (int i = 24; i < 32; ++i) EXPECT_EQ(mb[64 + i - 24], data[i]);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(Mod(1).mem.Peek(0x2000 + i, 1), static_cast<uint32_t>(data[i])) << i;
}

TEST_F(DprTest, BroadcastSharesOneBudgetBetweenTheModules) {
    // Slot 0 never answers; slot 5 answers at once.
    UseScenario(R"({"modules": {"slots": {"0": {"never_ack": true}}}})");
    Select(-1, 0x21);
    AnswerErrors(1);
    VWr32(0x1004, 5);
    EXPECT_EQ(Errors(), std::vector<std::string>{"nMod=0 Cmd 0x13: ACK time out!"});
    EXPECT_EQ(ReadsOf(0x310), 150000 + 1);
    EXPECT_EQ(ReadsOf(0x312), 2); // one poll that finds the ACK, and the check
    EXPECT_EQ(Mod(5).regs.Peek(0x1004), 5u);
    EXPECT_EQ(gDprStatus.result, DprResult::AckTimeOut);
    EXPECT_EQ(gDprStatus.nMod, 0);
}

TEST_F(DprTest, BroadcastLeavesASlowModuleASingleRead) {
    UseScenario(R"({"modules": {"slots": {"0": {"never_ack": true}, "5": {"ack_after_polls": 3}}}})");
    Select(-1, 0x21);
    AnswerErrors(1);
    VWr32(0x1004, 5);
    // One command, one message naming both modules.
    EXPECT_EQ(Errors(), (std::vector<std::string>{"nMod=0,5 Cmd 0x13: ACK time out!"}));
    EXPECT_EQ(ReadsOf(0x312), 2);
    // The first failure is the one kept.
    EXPECT_EQ(gDprStatus.nMod, 0);
}

// Every module a broadcast failed is named in its one message, grouped by outcome, and
// is not asked again within the action.
TEST_F(DprTest, ModulesThatFailOneBroadcastShareOneMessage) {
    UseScenario(R"({"modules": {"slots": {"1": {"never_ack": true}, "3": {"bad_ack": 2}, "6": {"bad_ack": 2}}}})");
    Select(-1);
    AnswerErrors(1);
    VWr32(0x1004, 5);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"nMod=1 Cmd 0x13: ACK time out!  nMod=3,6 Cmd 0x13 Bad ACK: 0x02"}));
    EXPECT_EQ(gDprStatus.nMod, 1);
    // The next broadcast of the action leaves them out, even the ones that would still
    // take a command, and reaches every other module.
    const int before = Mod(3).commands;
    VWr32(0x1004, 6);
    EXPECT_EQ(Errors().size(), 1u);
    EXPECT_EQ(gDprStatus.result, DprResult::Skipped);
    EXPECT_EQ(Mod(0).regs.Peek(0x1004), 6u);
    unit().Elapse(100); // a command the board started would be done by now
    unit().board(1).Settle();
    unit().board(2).Settle();
    EXPECT_EQ(Mod(3).commands, before);
    EXPECT_EQ(Mod(6).commands, before);
    EXPECT_TRUE(gDprStatus.Reached());
    EXPECT_EQ(gDprStatus.reached, 0xB5);
    EXPECT_EQ(SelectedSlots() & ~SlotsNotFailed(SelectedSlots()), 0x4A);
}

TEST_F(DprTest, SelectionNoneReachesEveryModuleWithoutAWait) {
    Select(-2);
    std::string text;
    VGetVersion(text);
    EXPECT_EQ(ReadsOf(0x310) + ReadsOf(0x312), 0);
    EXPECT_TRUE(WritesTo(0x310).empty());
    EXPECT_EQ(ReadsOf(kD), 5); // the reply, from the broadcast window
    EXPECT_EQ(text, "00.00-00/00/00");
    EXPECT_EQ(gDprStatus.result, DprResult::NotAwaited);
    // The modules finish on their own time, awaited or not.
    unit().Elapse(20);
    for (int b : {1, 2}) unit().board(b).Settle();
    for (int slot = 0; slot < 8; ++slot) {
        EXPECT_EQ(Mod(slot).cmdCount[0x10], 1) << slot;
        auto& mb = unit().board(slot < 4 ? 1 : 2).MailboxOf(slot);
        EXPECT_EQ(mb[32], 0x90);
        EXPECT_EQ(mb[33], 0);
        EXPECT_EQ(mb[34], 0x01);
    }
}

TEST_F(DprTest, InjectedAckFaults) {
    struct Case {
        const char* slot2;
        std::vector<std::string> errors;
        int ackReads;
        DprResult result;
    } cases[] = {
        {R"({"never_ack": true})", {"nMod=2 Cmd 0x14: ACK time out!"}, 150001, DprResult::AckTimeOut},
        {R"({"bad_ack": 60})", {"nMod=2 Cmd 0x14 Bad ACK: 0x3C"}, kBusyReads + 2, DprResult::BadAck},
        {R"({"fitted": false})", {"nMod=2 Cmd 0x14: ACK time out!"}, 150001, DprResult::AckTimeOut},
        {R"({"powered": false})", {"nMod=2 Cmd 0x14: ACK time out!"}, 150001, DprResult::AckTimeOut},
        {R"({"booted": false})", {"nMod=2 Cmd 0x14: ACK time out!"}, 150001, DprResult::AckTimeOut},
        {R"({"ack_after_polls": 149999})", {}, 150001, DprResult::Ok},
        // The check's own read still finds the ACK.
        {R"({"ack_after_polls": 150000})", {}, 150001, DprResult::Ok},
        {R"({"ack_after_polls": 150001})", {"nMod=2 Cmd 0x14: ACK time out!"}, 150001, DprResult::AckTimeOut},
    };
    for (const auto& c : cases) {
        UseScenario(std::string(R"({"modules": {"slots": {"2": )") + c.slot2 + "}}}");
        SetConsolePresenter(&rec);
        rec.frames.clear();
        keys.Clear();
        AnswerErrors(static_cast<int>(c.errors.size()));
        Select(2);
        Mod(2).regs.Poke(0x10E4, 0x55);
        uint32_t v = 0;
        VRd32(0x10E4, v);
        EXPECT_EQ(Errors(), c.errors) << c.slot2;
        // The reply is read only from a module that acknowledged.
        EXPECT_EQ(ReadsOf(0x310), c.ackReads + (c.result == DprResult::Ok ? 4 : 0)) << c.slot2;
        EXPECT_EQ(gDprStatus.result, c.result) << c.slot2;
        EXPECT_EQ(v == 0x55, c.result == DprResult::Ok) << c.slot2;
    }
}

TEST_F(DprTest, WithoutPortAccessEveryCommandEndsWithBadAckF8) {
    struct NoAccess : Ports {
        int Inp(int) override { return -8; }
        void Out(int, int) override {}
    } noAccess;
    SetPorts(&noAccess);
    gModAct = 0xFF;
    int m = 1;
    VSelMod(m);
    AnswerErrors(1);
    uint32_t v = 0;
    VRd32(0x10E4, v);
    EXPECT_EQ(Errors(), std::vector<std::string>{"nMod=1 Cmd 0x14 Bad ACK: 0xF8"});
    EXPECT_EQ(gDprStatus.result, DprResult::BadAck);
}

TEST_F(DprTest, AckBudgetsFollowTheTimeOut) {
    UseScenario(R"({"modules": {"slots": {"2": {"never_ack": true}}}})");
    SetConsolePresenter(&rec);
    Select(2);
    // Sent without a wait: no ACK read, no message.
    gSndBuf = {};
    gSndBuf[0] = 0x14;
    gSndBuf[1] = 255;
    WqExeCmd(8, gSndBuf, 0, 0, gRcvBuf, -1);
    EXPECT_EQ(ReadsOf(0x310), 0);
    EXPECT_EQ(gDprStatus.result, DprResult::NotAwaited);
    // Waited for later, 5 ms: 5000 reads and the check.
    AnswerErrors(1);
    VSndCmd(0x14, 5);
    EXPECT_EQ(ReadsOf(0x310), 5001);
    EXPECT_EQ(gDprStatus.result, DprResult::AckTimeOut);
}

TEST_F(DprTest, TooBigTimeOutIsReportedAndStillWaitedFor) {
    Select(2);
    // A module that never answers, behind ports cheap enough for the whole budget.
    struct Busy : Ports {
        int64_t ackReads = 0;
        int Inp(int port) override {
            ackReads += port == 0x310;
            return 0xFF;
        }
        void Out(int, int) override {}
    } busy;
    SetPorts(&busy);
    AnswerErrors(2);
    VSndCmdByte(0x0B, 200001);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"VSndCmd: Too big timo_ms  200001",
                                                  "nMod=2 Cmd 0x0B: ACK time out!"}));
    EXPECT_EQ(busy.ackReads, 200'001'000 + 1); // the whole budget, then the check
    EXPECT_EQ(gDprStatus.result, DprResult::AckTimeOut);
}

TEST_F(DprTest, CountsBeyondTheBuffersAreRefusedBeforeAnyPortAccess) {
    Select(1);
    struct Case {
        int nSnd, nRcv, rcvOfs;
        const char* msg;
    } cases[] = {
        {0, 0, 0, "WqExeCmd - Invalid count nSnd/nRcv/RcvOfs: 0/0/0"},
        {1025, 0, 0, "WqExeCmd - Invalid count nSnd/nRcv/RcvOfs: 1025/0/0"},
        {8, 1025, 8, "WqExeCmd - Invalid count nSnd/nRcv/RcvOfs: 8/1025/8"},
        {8, 4, -1, "WqExeCmd - Invalid count nSnd/nRcv/RcvOfs: 8/4/-1"},
        {8, 4, 9000, "WqExeCmd - Invalid count nSnd/nRcv/RcvOfs: 8/4/9000"},
    };
    for (const auto& c : cases) {
        rec.frames.clear();
        AnswerErrors(1);
        gRcvBuf[0] = 0x1234;
        WqExeCmd(c.nSnd, gSndBuf, c.nRcv, c.rcvOfs, gRcvBuf, 0);
        EXPECT_EQ(Errors(), std::vector<std::string>{c.msg});
        EXPECT_TRUE(unit().Trace().empty()) << c.msg;
        EXPECT_EQ(gDprStatus.result, DprResult::Refused);
        EXPECT_EQ(gRcvBuf[0], 0x1234);
    }
    // A caller's smaller buffer bounds the reply too.
    std::array<int, 4> small{};
    AnswerErrors(1);
    WqExeCmd(8, gSndBuf, 5, 8, small, 0);
    EXPECT_TRUE(unit().Trace().empty());
}

TEST_F(DprTest, AFailedSlotCostsOneMessageUntilTheNextKey) {
    UseScenario(R"({"modules": {"slots": {"2": {"never_ack": true}}}})");
    SetConsolePresenter(&rec);
    Select(2, 0x24);
    AnswerErrors(1);
    uint32_t v = 0;
    for (int i = 0; i < 3; ++i) VRd32(0x10E4, v);
    EXPECT_EQ(Errors(), std::vector<std::string>{"nMod=2 Cmd 0x14: ACK time out!"});
    // The later commands wrote, waited for and read nothing, and no reply was read at all:
    // the bytes in the window are an older command's.
    EXPECT_EQ(WritesTo(0x310).size(), 7u);
    EXPECT_EQ(ReadsOf(0x310), 150001);
    EXPECT_EQ(gDprStatus.result, DprResult::Skipped);
    EXPECT_EQ(gDprStatus.nMod, 2);
    EXPECT_EQ(gDprStatus.cmd, 0x14);

    // A healthy slot is not held back, and a broadcast leaves the failed slot out.
    int m = 5;
    VSelMod(m);
    Mod(5).regs.Poke(0x10E4, 0x77);
    VRd32(0x10E4, v);
    EXPECT_EQ(gDprStatus.result, DprResult::Ok);
    EXPECT_EQ(v, 0x77u);
    m = -1;
    VSelMod(m);
    unit().ClearTrace();
    VWr32(0x1004, 9);
    EXPECT_EQ(Mod(5).regs.Peek(0x1004), 9u);
    EXPECT_EQ(ReadsOf(0x310), 0);
    EXPECT_EQ(gDprStatus.result, DprResult::Skipped);
    EXPECT_EQ(gDprStatus.nMod, 2);
    EXPECT_EQ(Errors().size(), 1u);

    // The key that answers another message is no step of the technician's: the slot stays
    // failed, and costs neither a bus access nor a message.
    AnswerErrors(1);
    ErrMsg("Another message");
    m = 2;
    VSelMod(m);
    unit().ClearTrace();
    VRd32(0x10E4, v);
    EXPECT_TRUE(unit().Trace().empty());
    EXPECT_EQ(gDprStatus.result, DprResult::Skipped);
    EXPECT_EQ(Errors().size(), 2u);

    // The technician's next key: the slot is asked again, and a failure shown again.
    keys.Type("x");
    EXPECT_EQ(Inkey(), "x");
    m = 2;
    VSelMod(m);
    unit().ClearTrace();
    AnswerErrors(1);
    VRd32(0x10E4, v);
    EXPECT_EQ(ReadsOf(0x310), 150001);
    EXPECT_EQ(Errors().size(), 3u);
    EXPECT_EQ(gDprStatus.result, DprResult::AckTimeOut);

    // A re-detection within the action asks it again, without a second message.
    RetryFailures();
    unit().ClearTrace();
    VWr32(0x10E4, v);
    EXPECT_EQ(ReadsOf(0x310), 150001);
    EXPECT_EQ(Errors().size(), 3u);
    EXPECT_EQ(gDprStatus.result, DprResult::AckTimeOut);

    // A fresh start shows it again.
    ForgetFailures();
    unit().ClearTrace();
    AnswerErrors(1);
    VWr32(0x10E4, v);
    EXPECT_EQ(ReadsOf(0x310), 150001);
    EXPECT_EQ(Errors().size(), 4u);
}

TEST_F(DprTest, TwoFailedSlotsInOneStepCostOneMessageEach) {
    UseScenario(R"({"modules": {"slots": {"2": {"never_ack": true}, "3": {"bad_ack": 1}}}})");
    SetConsolePresenter(&rec);
    Select(2);
    AnswerErrors(2);
    uint32_t v = 0;
    for (int round = 0; round < 4; ++round)
        for (int slot : {2, 3}) {
            int m = slot;
            VSelMod(m);
            VRd32(0x10E4, v);
        }
    EXPECT_EQ(Errors(),
              (std::vector<std::string>{"nMod=2 Cmd 0x14: ACK time out!", "nMod=3 Cmd 0x14 Bad ACK: 0x01"}));
    EXPECT_EQ(gDprStatus.result, DprResult::Skipped);
    EXPECT_EQ(Mod(3).commands, 1);
}

TEST_F(DprTest, HomeAtAnAckMessageEndsTheProgram) {
    UseScenario(R"({"modules": {"slots": {"1": {"bad_ack": 2}}}})");
    SetConsolePresenter(&rec);
    Select(1);
    keys.Type(KeyHome);
    uint32_t v = 0;
    EXPECT_EQ(ExpectEnd([&] { VRd32(0x10, v); }), 0);
}

} // namespace
} // namespace k7q::test
