/*
 * Drives the transceiver settings, presets, receive rate, recalibration and register dump against
 * a simulated module, then compares the outcome with the model's registers, its counters and its
 * log of executed commands. The module is chosen by the high byte of the Sx word, so 0x0300 works
 * on slot 3, and the channel is passed beside it. Most tests write through the routines under test
 * and look into the model directly, so a matching error in write and read-back cannot hide. Errors
 * are shown as prompts that take a key, which is why tests queue answers first and then count the
 * messages or the keys left over.
 */
#include "module/reconfig.h"

#include "hwaccess/mbx_fixture.h"
#include "hwaccess/modreg.h"
#include "platform/files.h"
#include "shell/mainmenu.h"
#include "sim/xcvr.h"

#include <filesystem>

namespace k7q::test {
namespace {

// Builds on the mailbox fixture with the lookup tables and the register map filled in, because the
// routines under test and some expectations read those tables directly.
class ReconfigTest : public MailboxTest {
protected:
    // The base set-up runs first because it provides the simulated unit that the register map and
    // the module selection then work on. Slot 0 is selected at the end; tests reach other slots
    // through their own Sx word or another Select.
    void SetUp() override {
        MailboxTest::SetUp();
        QZ27x_LdOdiTbl();
        QZ27x_LdRxRateTbl();
        int sx = 0;
        QZ27x_IniRegMap(sx);
        Select(0);
    }
    sim::Xcvr& X(int slot) { return unit().xcvr(slot); }
    // Commands and addresses the module executed, without the busy polls of GxCfgReg.
    std::vector<std::pair<int, uint32_t>> Cmds(int slot, bool withPolls = false) {
        // The number of busy polls depends on how long the model stays busy, so they are dropped
        // by default to leave a sequence that can be compared exactly. A poll is command 0x0B at
        // 0x1000; the write of the same register, command 0x0A, stays in the list.
        std::vector<std::pair<int, uint32_t>> v;
        for (const auto& r : Mod(slot).log)
            if (withPolls || !(r.cmd == 0x0B && r.addr == 0x1000)) v.push_back({r.cmd, r.addr});
        return v;
    }
};

// Reads of a module that does not answer: no setting, no register, no dump file and no
// rate; one message for all of them.
TEST_F(ReconfigTest, ReadsOfADeadModuleGiveNothing) {
    UseScenario(R"({"modules": {"slots": {"2": {"never_ack": true}}}})");
    SetConsolePresenter(&rec);
    Select(2);
    // Three answers are queued although one message is expected. The two keys still pending at the
    // end prove that four failing calls prompted just once.
    AnswerErrors(3);
    // The odd starting values are markers: a failed read must leave value and reg as they were,
    // while status is replaced by the not-read code.
    int sx = 0x200, value = 77, status = 5;
    uint32_t reg = 0x1234;
    EXPECT_FALSE(QZ27x_Rd_Emphasis(sx, 4, kPmaVOD, value));
    EXPECT_EQ(value, 77);
    // The register is given as a word index and the side as 1 for transmit: 0x109 times 4 is byte
    // address 0x424, where the VOD setting lives.
    EXPECT_FALSE(QZ27x_RdPmaReg(sx, 4, 1, 0x109, reg));
    EXPECT_EQ(reg, 0x1234u);
    QZ27x_DumpPmaRegs(sx, 4, "pma.txt");
    EXPECT_FALSE(std::filesystem::exists(progDir / "pma.txt"));
    QZ27x_RxRate(sx, 4, 0, 1, status);
    EXPECT_EQ(status, kRxRateNotRead);
    EXPECT_EQ(keys.Pending(), 2u);
    // The same reads of a healthy module.
    int sx0 = 0;
    EXPECT_TRUE(QZ27x_Rd_Emphasis(sx0, 4, kPmaVOD, value));
    EXPECT_NE(value, 77);
    QZ27x_DumpPmaRegs(sx0, 4, "pma.txt");
    EXPECT_TRUE(std::filesystem::exists(progDir / "pma.txt"));
}

TEST_F(ReconfigTest, VerticalCodeTableIsThePermutationOfTheGrayRuns) {
    // Pairs of index and expected code, with indexes counted from 1. The first eight entries are
    // 112 plus 1, 0, 3, 2, 7, 6, 5, 4, and the later pairs sample places where a run starts or
    // ends.
    const std::pair<int, int> want[] = {{1, 113}, {2, 112}, {3, 115}, {4, 114}, {5, 119}, {6, 118}, {7, 117},
                                        {8, 116}, {32, 96}, {33, 64}, {65, 17}, {97, 32},  {128, 49}};
    for (auto [i, code] : want) EXPECT_EQ(gOdiVCode[i], code) << "entry " << i;
    std::vector<int> seen(128, 0);
    // The bounds-checked access throws on a code outside 0 to 127. With 128 codes counted, 128
    // slots holding exactly one means that no code is missing or repeated.
    for (int i = 1; i <= 128; ++i) ++seen.at(gOdiVCode[i]);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 128);
    // The simulated monitor decodes every code back to its index.
    for (int i = 1; i <= 128; ++i) EXPECT_EQ(sim::Xcvr::CodeIndex(gOdiVCode[i]), i);
}

TEST_F(ReconfigTest, ReceiveRateTableHoldsTheTwentyFourTriplesOfEachRate) {
    struct Row {
        int byteAddr, mask, v[5];
    };
    // Each row holds a byte address, the mask of the bits that belong to the rate, and one value
    // for each of the rates 0 to 4.
    const Row rows[24] = {
        {0x028, 0xFF, {0x01, 0x01, 0x02, 0x02, 0x02}}, {0x090, 0xEF, {0x04, 0x04, 0x45, 0x45, 0x45}},
        {0x0C8, 0xFF, {0xF1, 0xF1, 0x21, 0x21, 0x21}}, {0x0CC, 0xFF, {0x28, 0x28, 0x02, 0x02, 0x02}},
        {0x0F4, 0xFF, {0x23, 0x23, 0x27, 0x27, 0x27}}, {0x128, 0xFF, {0x52, 0x52, 0x02, 0x02, 0x02}},
        {0x130, 0xFF, {0xC0, 0xC0, 0xA0, 0xA0, 0xA0}}, {0x134, 0xFF, {0x00, 0x00, 0x07, 0x07, 0x07}},
        {0x144, 0xFF, {0x1F, 0x1F, 0xFF, 0xFF, 0xFF}}, {0x258, 0xEF, {0x4E, 0x4E, 0x6E, 0x6E, 0x6E}},
        {0x280, 0xFF, {0xF5, 0xF5, 0xEB, 0xEB, 0xEB}}, {0x288, 0xFF, {0x00, 0x00, 0x03, 0x03, 0x03}},
        {0x28C, 0x0B, {0x00, 0x00, 0x08, 0x08, 0x08}}, {0x2C4, 0x5E, {0x40, 0x40, 0x42, 0x44, 0x44}},
        {0x2C8, 0xFF, {0x78, 0x78, 0x58, 0xD8, 0xD8}}, {0x2CC, 0x7F, {0x02, 0x02, 0x03, 0x03, 0x03}},
        {0x31C, 0x03, {0x00, 0x00, 0x01, 0x03, 0x03}}, {0x448, 0xFF, {0xA1, 0xA1, 0xA1, 0xE1, 0xA1}},
        {0x46C, 0xFF, {0x79, 0x79, 0x71, 0x71, 0x71}}, {0x47C, 0xFF, {0xC0, 0xC0, 0xC0, 0xD0, 0xC0}},
        {0x4D4, 0x9F, {0x0E, 0x0E, 0x0E, 0x0A, 0x0E}}, {0x4E8, 0xFF, {0x23, 0x2B, 0x1B, 0x0B, 0x1B}},
        {0x4FC, 0x7F, {0x83, 0x83, 0x87, 0x87, 0x87}}, {0x500, 0xC7, {0x02, 0x02, 0x02, 0x03, 0x03}},
    };
    for (int rate = 0; rate < 5; ++rate)
        for (int e = 0; e < 24; ++e) {
            // The table stores word indexes, so they are multiplied by 4 to compare with byte
            // addresses: 0x028 is stored as 0x0A.
            EXPECT_EQ(4 * gRxRateTbl[rate][0][e], rows[e].byteAddr) << rate << "/" << e;
            EXPECT_EQ(gRxRateTbl[rate][1][e], rows[e].mask) << rate << "/" << e;
            EXPECT_EQ(gRxRateTbl[rate][2][e], rows[e].v[rate]) << rate << "/" << e;
        }
}

TEST_F(ReconfigTest, PresetsLandInTheTransceiverAsTheTableSays) {
    struct Preset {
        std::vector<int> modes;
        int po1, po2, pr1, pr2, vod, dcg, acg, vga;
    };
    // Modes listed together share one set of values. The eight numbers follow the order of the
    // setting indexes 0 to 7, which lets the loop below use the position as the index.
    const Preset table[] = {
        {{0}, 0, 0, 0, 0, 30, 21, 14, 1},        {{1}, 1, 0, 0, 0, 30, 21, 14, 1},
        {{2}, -9, 0, -5, 0, 29, 21, 28, 3},      {{3}, 0, 0, 0, 0, 29, 5, 11, 2},
        {{4}, 0, 0, 0, 0, 27, 22, 17, 3},        {{5}, -5, 0, -1, 0, 27, 8, 16, 2},
        {{6}, 0, 0, 0, 0, 30, 0, 0, 0},          {{7}, 0, 0, 0, 0, 20, 1, 7, 2},
        {{8}, 0, 0, 0, 0, 27, 0, 7, 2},          {{9}, -15, 0, -3, 0, 29, 0, 12, 2},
        {{10}, 0, 0, -3, 0, 20, 1, 15, 3},       {{11}, -10, 0, -2, 0, 22, 1, 15, 3},
        {{12}, 2, 0, 0, 0, 20, 1, 15, 3},        {{13}, 0, 0, 0, 0, 20, 1, 7, 1},
        {{14}, -13, 0, -4, 0, 31, 28, 26, 4},    {{15}, 0, 0, 0, 0, 22, 0, 9, 4},
        {{16, 32}, 0, 0, 0, 0, 25, 0, 0, 1},     {{17}, -8, 0, 0, 0, 30, 21, 28, 1},
        {{18, 19, 20}, 0, 0, 0, 0, 27, 21, 28, 3}, {{21, 37}, -8, 0, 0, 0, 31, 5, 11, 2},
        {{33}, -8, 0, 0, 0, 30, 21, 14, 1},      {{34, 35, 36}, 0, 0, 0, 0, 27, 21, 14, 1},
        {{64}, -8, 4, -7, 0, 31, 20, 25, 3},     {{65}, -8, 0, -3, 0, 30, 13, 14, 2},
        {{66}, -10, -6, 0, 0, 30, 12, 27, 2},    {{67}, -6, 5, -3, 0, 27, 12, 27, 2},
        {{68}, -3, 6, -5, 0, 27, 11, 25, 2},     {{69}, 0, 0, 0, 0, 27, 14, 28, 1},
        {{70}, -6, 3, -6, 0, 29, 6, 28, 2},      {{71}, -4, 6, -8, 2, 30, 5, 28, 2},
        {{72}, -10, -8, -4, 0, 27, 12, 27, 2},
    };
    int sx = 0x0000, lch = 5;
    for (const auto& p : table)
        for (int mode : p.modes) {
            // Flag 3 is both side bits, 1 for transmit and 2 for receive, so all eight settings
            // are written. The modes run one after another on the same channel, so a setting that
            // a preset failed to write would show the previous mode's value wherever the two
            // differ.
            QZ27x_IniPMA(sx, lch, 3, mode);
            const int want[8] = {p.po1, p.po2, p.pr1, p.pr2, p.vod, p.dcg, p.acg, p.vga};
            for (int i = 0; i < 8; ++i) {
                EXPECT_EQ(X(0).Pma(lch, i), want[i]) << "mode " << mode << " setting " << i;
                // The start value of -100 lies outside every expected setting, so a read that
                // stores nothing cannot pass by chance.
                int back = -100;
                QZ27x_Rd_Emphasis(sx, lch, i, back);
                EXPECT_EQ(back, want[i]) << "mode " << mode << " setting " << i;
            }
        }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ReconfigTest, PresetFlagsSplitTheSidesAndOnlyModeSixTouchesHiR) {
    int sx = 0x0300, lch = 2;
    QZ27x_Wr_Emphasis(sx, lch, kPmaHiR, 1);
    QZ27x_Wr_Emphasis(sx, lch, kPmaDCG, 9);
    // Flag 1 applies the transmit half only. HiR is cleared along with it in mode 6, while the DCG
    // of 9 written just before must survive.
    QZ27x_IniPMA(sx, lch, 1, 6);
    EXPECT_EQ(X(3).Pma(lch, kPmaHiR), 0);
    EXPECT_EQ(X(3).Pma(lch, kPmaVOD), 30);
    EXPECT_EQ(X(3).Pma(lch, kPmaDCG), 9); // receive side untouched
    QZ27x_Wr_Emphasis(sx, lch, kPmaHiR, 1);
    // Mode 14 with both sides leaves HiR at 1, and gives the receive side non-zero values that the
    // next call has to clear.
    QZ27x_IniPMA(sx, lch, 3, 14);
    EXPECT_EQ(X(3).Pma(lch, kPmaHiR), 1);
    QZ27x_IniPMA(sx, lch, 2, 6);
    EXPECT_EQ(X(3).Pma(lch, kPmaDCG), 0);
    EXPECT_EQ(X(3).Pma(lch, kPmaACG), 0);
    EXPECT_EQ(X(3).Pma(lch, kPmaVGA), 0);
    EXPECT_EQ(X(3).Pma(lch, kPmaVOD), 31); // transmit side left at mode 14
}

// The preset is the technician's choice: said once per action however many channels and
// modules it was asked for, and again in the next action.
TEST_F(ReconfigTest, UndefinedPresetSaysSoOncePerActionAndWritesNothing) {
    // The write counter catches any register write at all, even one that would store the value
    // already there.
    const int before = X(1).spaceWrites;
    AnswerErrors(1);
    // Two modules times two channels make four refused calls, yet one answer is queued and one
    // message expected.
    for (int slot : {1, 2})
        for (int lch : {4, 5}) {
            int sx = slot << 8;
            QZ27x_IniPMA(sx, lch, 3, 22);
        }
    EXPECT_EQ(Errors(), std::vector<std::string>{"QZ27x_IniPMA error -> undefined mode:22"});
    EXPECT_EQ(X(1).spaceWrites, before);
    EXPECT_EQ(X(1).Pma(4, kPmaVOD), 25);

    // Reading a key starts a new action, which re-arms the message. The count of two further down
    // is the earlier message plus this one.
    keys.Type("x");
    EXPECT_EQ(Inkey(), "x");
    AnswerErrors(1);
    int sx = 0x0100;
    QZ27x_IniPMA(sx, 4, 3, 22);
    EXPECT_EQ(Errors().size(), 2u);
}

TEST_F(ReconfigTest, OneSettingIsOneBracketOnItsSide) {
    int sx = 0x0200, lch = 3;
    QZ27x_Wr_Emphasis(sx, lch, kPmaPO1, -5);
    // The target write selects channel and side, then each register change is a pair of commands,
    // 0x14 followed by 0x13, on the same address. The setting has to lie between request and
    // release.
    const std::vector<std::pair<int, uint32_t>> want = {
        {0x0A, 0x1000},                 // target 2 x 3 + 1: transmit side
        {0x14, 0x000}, {0x13, 0x000},   // request
        {0x14, 0x414}, {0x13, 0x414},   // PO1
        {0x14, 0x000}, {0x13, 0x000},   // release
    };
    EXPECT_EQ(Cmds(2), want);
    EXPECT_EQ(X(2).target, 7);
    // PO1 is kept as sign and magnitude: -5 becomes the sign bit 0x40 plus 5, which is 0x45.
    EXPECT_EQ(X(2).Tx(lch).At(0x414), 0x45);
    EXPECT_EQ(X(2).Tx(lch).At(0x000) & 3, 3);
    EXPECT_EQ(X(2).Tx(lch).requests, 1);
    EXPECT_EQ(X(2).Tx(lch).releases, 1);
    // Every masked write waits for the busy flag, which the model holds for a while.
    int polls = 0;
    for (const auto& c : Cmds(2, true)) polls += c == std::pair<int, uint32_t>{0x0B, 0x1000};
    // Request, setting and release are three masked writes, and each must poll at least twice:
    // once finding the flag busy and once finding it clear.
    EXPECT_GE(polls, 3 * 2);
    EXPECT_TRUE(Errors().empty());

    // A setting no register stands for only requests and releases.
    Mod(2).log.clear();
    QZ27x_Wr_Emphasis(sx, lch, 15, 7);
    const std::vector<std::pair<int, uint32_t>> bare = {
        {0x0A, 0x1000}, {0x14, 0x000}, {0x13, 0x000}, {0x14, 0x000}, {0x13, 0x000}};
    EXPECT_EQ(Cmds(2), bare);
    // An unknown index falls to the receive side, so the target is 2 x 3 + 0 = 6 instead of 7.
    EXPECT_EQ(X(2).target, 6);
}

TEST_F(ReconfigTest, SettingEncodingsAndReadBacks) {
    int sx = 0, lch = 9;
    // The tx field picks the transmit or receive bank, and the mask limits the check to the
    // setting's own bits, as DCG and TRM share register 0x470. Signs have their own bit: PR2 -3 is
    // 0x10 plus 3, and PO2 -6 is 0x20 plus 6. Others are shifted: VGA 3 is stored as 6, and TRM 5
    // as 0xA0. The HiR row must stay last, since the ACG checks after the loop rely on HiR being
    // set.
    struct W {
        int index, value, tx, reg, mask, want;
    } writes[] = {
        {kPmaPO1, -5, 1, 0x414, 0x5F, 0x45}, {kPmaPR2, -3, 1, 0x420, 0x17, 0x13}, {kPmaVOD, 31, 1, 0x424, 0x1F, 31},
        {kPmaPO2, -6, 1, 0x418, 0x2F, 0x26}, {kPmaPR1, 4, 1, 0x41C, 0x3F, 4},      {kPmaSLR, 5, 1, 0x430, 0x07, 5},
        {kPmaDCG, 7, 0, 0x468, 0xFF, 0x00},  {kPmaDCG, 7, 0, 0x470, 0x0F, 0x0E},   {kPmaDCG, 28, 0, 0x470, 0x0F, 0x0F},
        {kPmaDCG, 28, 0, 0x468, 0xFF, 0xFF}, {kPmaACG, 5, 0, 0x59C, 0x3E, 10},     {kPmaACG, 5, 0, 0x598, 0x1E, 10},
        {kPmaVGA, 3, 0, 0x580, 0x0E, 6},     {kPmaTRM, 5, 0, 0x470, 0xE0, 0xA0},   {kPmaBwE, 2, 0, 0x47C, 0x30, 0x20},
        {kPmaBwO, 2, 0, 0x510, 0x80, 0x80},  {kPmaBwO, 2, 0, 0x514, 0x80, 0x00},   {kPmaHiR, 1, 0, 0x46C, 0x08, 0x08},
    };
    for (const auto& w : writes) {
        QZ27x_Wr_Emphasis(sx, lch, w.index, w.value);
        auto& bank = w.tx ? X(0).Tx(lch) : X(0).Rx(lch);
        EXPECT_EQ(bank.At(w.reg) & w.mask, w.want) << "setting " << w.index << " = " << w.value;
        int back = -100;
        QZ27x_Rd_Emphasis(sx, lch, w.index, back);
        EXPECT_EQ(back, w.value) << "setting " << w.index;
    }
    // DCG code 4040 reads as 15; ACG reads from 0x598 only while HiR is set.
    X(0).Rx(lch).At(0x468) = 4040 & 0xFF;
    // The code is split over two registers: 4040 is 0xFC8, so 0xC8 goes to 0x468 and 0x0F to
    // 0x470.
    X(0).Rx(lch).At(0x470) = 4040 >> 8;
    int v = 0;
    QZ27x_Rd_Emphasis(sx, lch, kPmaDCG, v);
    EXPECT_EQ(v, 15);
    // The two gain registers get different values, 3 and 9, so the result tells which one was
    // read.
    X(0).Rx(lch).At(0x598) = 2 * 3;
    X(0).Rx(lch).At(0x59C) = 2 * 9;
    QZ27x_Rd_Emphasis(sx, lch, kPmaACG, v);
    EXPECT_EQ(v, 3);
    QZ27x_Wr_Emphasis(sx, lch, kPmaHiR, 0);
    X(0).Rx(lch).At(0x598) = 2 * 3;
    QZ27x_Rd_Emphasis(sx, lch, kPmaACG, v);
    EXPECT_EQ(v, 9);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ReconfigTest, ReadOfAnUnknownSettingSaysSoAndReleases) {
    int sx = 0, v = 77;
    AnswerErrors(1);
    QZ27x_Rd_Emphasis(sx, 1, 21, v);
    // The message prints the index in hexadecimal, so setting 21 appears as 15.
    EXPECT_EQ(Errors(), std::vector<std::string>{"Rd_Emphasis - Ctl value Error 15"});
    EXPECT_EQ(v, 77);
    EXPECT_EQ(X(0).Rx(1).At(0) & 3, 3);
}

TEST_F(ReconfigTest, SetPmaAllSkipsBelowMinus98) {
    int sx = 0, lch = 4;
    // Arguments follow the setting order from PO1 to BwO. PO2 and VOD are passed as -99 and so
    // keep their power-up values, 0 and 25.
    QZ27x_SetPmaAll(sx, lch, -2, -99, 3, -1, -99, 12, 20, 2, 1, 0, 1, 3, 1);
    EXPECT_EQ(X(0).Pma(lch, kPmaVOD), 25);
    EXPECT_EQ(X(0).Pma(lch, kPmaPO2), 0);
    const int want[] = {-2, 0, 3, -1, 25, 12, 20, 2, 1, 0, 1, 3, 1};
    for (int i = 0; i < kPmaCount; ++i) EXPECT_EQ(X(0).Pma(lch, i), want[i]) << i;
    QZ27x_SetPmaAll(sx, lch, -99, -99, -99, -99, -98, -99, -99, -99, -99, -99, -99, -99, -99);
    // -98 is the lowest value that is still written. Only its five low bits fit the VOD field,
    // which gives 30.
    EXPECT_EQ(X(0).Pma(lch, kPmaVOD), -98 & 0x1F); // written, as the hardware takes it
}

TEST_F(ReconfigTest, BusyFlagThatNeverDropsEndsEachWaitAfter3000Reads) {
    UseScenario(R"({"modules": {"slots": {"1": {"xcvr": {"busy_stuck": true}}}}})");
    SetConsolePresenter(&rec);
    Select(1);
    int sx = 0x0100;
    AnswerErrors(1);
    QZ27x_Wr_Emphasis(sx, 4, kPmaVOD, 20);
    const std::string msg = "TimeOut QZ27x_RdWr32 - Rd @GxCfgReg=0x40";
    // The request waits out its budget and says so; the setting's and the release's waits
    // within the same action end at once and silently. The bracket goes on.
    EXPECT_EQ(Errors(), std::vector<std::string>{msg});
    EXPECT_EQ(keys.Pending(), 0u);
    // The exact count shows that only the first wait used its budget of 3000 reads; the two later
    // waits added no poll of their own.
    EXPECT_EQ(Mod(1).cmdCount[0x0B], 3000);
    EXPECT_EQ(X(1).Pma(4, kPmaVOD), 20);
    EXPECT_EQ(X(1).Tx(4).At(0) & 3, 3);
}

TEST_F(ReconfigTest, ReceiveRate) {
    int sx = 0, lch = 7, status = -1;
    // Version 0: a configured rate is left alone; otherwise 40 for rate 1, 32 for others.
    X(0).Rx(lch).At(0x4E8) = 0x18 | 0x03;
    QZ27x_RxRate(sx, lch, 0, 1, status);
    EXPECT_EQ(status, 24);
    EXPECT_EQ(X(0).Rx(lch).At(0x4E8), 0x1B);
    // A field of 0x20 counts as not configured. Rate 1 then puts 0x28 in its place and keeps the
    // low bits, giving 0x2B and a status of 40.
    X(0).Rx(lch).At(0x4E8) = 0x20 | 0x03;
    QZ27x_RxRate(sx, lch, 0, 1, status);
    EXPECT_EQ(status, 40);
    EXPECT_EQ(X(0).Rx(lch).At(0x4E8), 0x2B);
    // Version 1: the table, then a receive calibration of this channel only.
    QZ27x_RxRate(sx, lch, 1, 3, status);
    for (int e = 0; e < 24; ++e) {
        // Only the masked bits are compared, because the bits outside the mask are not set by the
        // rate table.
        const int reg = 4 * gRxRateTbl[3][0][e], mask = gRxRateTbl[3][1][e];
        if (reg == 0x598) continue;
        EXPECT_EQ(X(0).Rx(lch).At(reg) & mask, gRxRateTbl[3][2][e] & mask) << std::hex << reg;
    }
    // The status comes from the table's own 0x4E8 entry: for rate 3 that is 0x0B, whose field is
    // 8.
    EXPECT_EQ(status, 0x0B & 0x38);
    EXPECT_EQ(X(0).rxCal[lch], 1);
    // With 24 channels, 23 zeros mean that no channel but this one was calibrated.
    EXPECT_EQ(std::count(X(0).rxCal.begin(), X(0).rxCal.end(), 0), 23);
    // A normal release leaves both low bits set, giving 3. After a calibration request the value
    // is 1.
    EXPECT_EQ(X(0).Rx(lch).At(0) & 3, 1); // handed to calibration
    EXPECT_EQ(Mod(0).regs.Peek(0x1058), 0u);
    AnswerErrors(1);
    QZ27x_RxRate(sx, lch, 2, 3, status);
    EXPECT_EQ(Errors(), std::vector<std::string>{"QZ27x_RxRate not supported GxVersion:2"});
}

TEST_F(ReconfigTest, RecalibrationMasksAndSelfClearingRequests) {
    int sx = 0x0400;
    // The last argument selects the side, 2 for receive and 1 for transmit, while the call for
    // channel 11 does both. Separate channels make a mixed-up side visible in the sum checked
    // below.
    QZ27x_ReCal(sx, 6, 2);
    QZ27x_ReCal(sx, 9, 1);
    QZ27x_ReCalTxRx(sx, 11);
    EXPECT_EQ(X(4).rxCal[6], 1);
    EXPECT_EQ(X(4).txCal[9], 1);
    EXPECT_EQ(X(4).rxCal[11], 1);
    EXPECT_EQ(X(4).txCal[11], 1);
    EXPECT_EQ(X(4).rxCal[9] + X(4).txCal[6], 0);
    EXPECT_EQ(Mod(4).regs.Peek(0x1054), 0u);
    EXPECT_EQ(Mod(4).regs.Peek(0x1058), 0u);
    EXPECT_EQ(X(4).Rx(11).At(0x400) & 0x22, 0x22); // calibration still running
    // Calibration takes simulated time, so the clock has to move before the busy bits 0x22 can
    // drop. The read after it uses word index 0x100, the same register as byte address 0x400
    // above.
    SleepMs(10);
    uint32_t v = 0;
    QZ27x_RdPmaReg(sx, 11, 0, 0x100, v);
    EXPECT_EQ(v & 0x22, 0u);
    // A channel beyond the 24 is refused before it becomes a mask bit.
    AnswerErrors(1);
    QZ27x_ReCal(sx, 40, 2);
    EXPECT_EQ(Errors(), std::vector<std::string>{"QZ27x_ReCal - Invalid Lch: 40"});
}

TEST_F(ReconfigTest, RegisterDumpOfTheReceiveSide) {
    int sx = 0x0500;
    // The marker goes into the last register: byte address 0x7FC is word 0x1FF, so it must appear
    // on the final line of the dump.
    X(5).Rx(2).At(0x7FC) = 0xA5;
    QZ27x_DumpPmaRegs(sx, 2, "pma.txt");
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadLines((progDir / "pma.txt").string(), lines, 1 << 20));
    // One heading plus 512 registers.
    ASSERT_EQ(lines.size(), 513u);
    EXPECT_EQ(lines[0], "Sx=500  Lch=02");
    EXPECT_EQ(lines[1], "000-02"); // read while the interface is requested
    EXPECT_EQ(lines[512], "1FF-A5");
    EXPECT_EQ(std::filesystem::current_path(), progDir);
}

TEST_F(ReconfigTest, MainMenuSevenWritesTheTestPointAndRecalibratesTheReceiver) {
    gModAct = 0xFF;
    // The keys become available only at ten seconds of simulated time, so start-up work that polls
    // the keyboard does not take them. The first entry, 12, is the test point value and the
    // second, 3, is the channel.
    keys.Type("7", 10'000'000);
    keys.TypeText("12\r3\r", 10'000'000);
    // The menu loops until its input runs out or the program ends, so either exception is the
    // normal way back to the checks.
    try {
        MainMenu("");
    } catch (const NoMoreKeys&) {
    } catch (const ProgramEnded&) {
    }
    EXPECT_EQ(Mod(0).regs.Peek(0x1004), 12u);
    EXPECT_EQ(X(0).rxCal[3], 1);
    EXPECT_EQ(X(0).Rx(3).At(0x400) & 0x02, 0x02);
}

} // namespace
} // namespace k7q::test
