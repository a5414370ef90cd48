#include "baseboard/inigx.h"

#include "gx_fixture.h"
#include "hwaccess/failrule.h"
#include "module/reconfig.h"
#include "sim/ifpic.h"
#include "sim/ifuart.h"
#include "platform/time.h"
#include "sim/modgen.h"
#include "sim/xcvr.h"

#include <array>

namespace k7q::test {
namespace {

// Links 1-10 as transceiver channels.
constexpr std::array<int, 10> kLch = {20, 18, 17, 19, 15, 16, 1, 2, 3, 4};

class IniGxTest : public GxTest {
protected:
    // The eight settings PO1 ... VGA of a channel.
    std::array<int, 8> Settings(int slot, int lch) {
        std::array<int, 8> v{};
        for (int p = 0; p < 8; ++p) v[p] = unit().xcvr(slot).Pma(lch, p);
        return v;
    }
    // Logged writes of one register of the generator model.
    std::vector<uint32_t> WritesOf(int slot, uint32_t addr) {
        std::vector<uint32_t> v;
        for (const auto& w : unit().gen(slot).writes)
            if (w.addr == addr) v.push_back(w.value);
        return v;
    }
    // Frames that showed this notice (white on magenta): one per notice, shown as its wait
    // begins.
    std::vector<uint64_t> Notices(const std::string& text) {
        std::vector<uint64_t> at;
        for (const auto& f : rec.frames)
            if (f.con.At(24, 3).bg == 5 && f.con.RowText(24).find(text) != std::string::npos)
                at.push_back(f.us);
        return at;
    }
    static constexpr std::array<int, 8> kPowerUp = {0, 0, 0, 0, 25, 10, 10, 2};
};

TEST_F(IniGxTest, SettingsFollowTheInterfaceBoardType) {
    // Type 4, an out-of-table type, no board, type 5; module 0 stays selected afterwards.
    Use(R"({"ifboards": {"slots": {"0": {"type": 4}, "1": {"type": 9}, "2": {"fitted": false},
                                   "3": {"type": 5}}}})");
    int slot = 5;
    VSelMod(slot);
    IniGx(2, 0x0F); // 1080i 59.94
    EXPECT_EQ(gCurMod, 5);
    const std::array<int, 8> set0 = {0, 0, 0, 0, 0, 0, 0, 0};
    const std::array<int, 8> set2alt = {-8, 0, 0, 0, 30, 21, 14, 1}; // receive from the second choice
    const std::array<int, 8> set6alt = {-8, 0, 0, 0, 31, 5, 11, 2};
    EXPECT_EQ(Settings(0, 20), set6alt);
    EXPECT_EQ(Settings(0, 17), set0); // links 3-4 of type 4: all eight written as 0
    EXPECT_EQ(Settings(0, 19), set0);
    for (int s : {1, 2}) { // both take the first row
        EXPECT_EQ(Settings(s, 20), set2alt) << s;
        EXPECT_EQ(Settings(s, 17), set2alt) << s;
    }
    EXPECT_EQ(Settings(3, 17), set6alt);
    // MONR (link 5) takes transmit settings only; MIX1 (link 7) set 1 from the second choice.
    const std::array<int, 8> monr = {-8, 0, 0, 0, 30, 10, 10, 2};
    const std::array<int, 8> mix1 = {0, 0, 0, 0, 25, 0, 0, 1};
    EXPECT_EQ(Settings(0, 15), monr);
    EXPECT_EQ(Settings(0, 1), mix1);
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(WritesOf(s, 0x1804), std::vector<uint32_t>{2});
        EXPECT_EQ(WritesOf(s, 0x1003), std::vector<uint32_t>{2});
        for (uint32_t r = 0x1020; r <= 0x1023; ++r) EXPECT_EQ(WritesOf(s, r), std::vector<uint32_t>{0x00});
        EXPECT_EQ(WritesOf(s, 0x1040), (std::vector<uint32_t>{0x1F8C1E, 0}));
        // HD: receive-rate index 1 keeps the power-up field 24, BwO 2.
        EXPECT_EQ(unit().xcvr(s).Pma(20, 12), 2);
    }
    // The presets: channel 7 gets preset 6 on both sides.
    const PmaPreset* p6 = FindPmaPreset(6);
    EXPECT_EQ(unit().xcvr(0).Pma(7, 4), p6->vod);
    // Slots outside the mask are not touched.
    EXPECT_TRUE(unit().gen(4).writes.empty());
    EXPECT_EQ(unit().xcvr(4).spaceWrites, 0);
}

TEST_F(IniGxTest, LinksOneToFourByTransceiverType) {
    // Type 1: only link 1 of links 1-4 gets settings; type 7 (no rule): rate code only;
    // type 3 without bit 4: links 3-4 transmit and receive settings, no receive rate.
    Use(R"({"modules": {"slots": {"0": {"gen": {"gxb_type": 1}}, "1": {"gen": {"gxb_type": 7}},
                                  "2": {"gen": {"gxb_type": 3}}}},
            "ifboards": {"all": {"type": 0}}})");
    IniGx(6, 0x07); // 1080p 59.94 level A
    EXPECT_NE(Settings(0, 20), kPowerUp);
    for (int lch : {18, 17, 19}) EXPECT_EQ(Settings(0, lch), kPowerUp) << lch;
    for (int lch : {20, 18, 17, 19}) EXPECT_EQ(Settings(1, lch), kPowerUp) << lch;
    for (int s = 0; s < 3; ++s)
        for (uint32_t r = 0x1020; r <= 0x1023; ++r)
            EXPECT_EQ(WritesOf(s, r), std::vector<uint32_t>{0x80}) << s;
    // Type 3 link 1: receive rate by method 0, which keeps the power-up field 24 (BwO 2);
    // link 3: none.
    EXPECT_EQ(unit().xcvr(2).Pma(20, 12), 2);
    EXPECT_EQ(unit().xcvr(2).Pma(17, 12), unit().xcvr(3).Pma(17, 12));
    EXPECT_EQ(Settings(2, 17), (std::array<int, 8>{-8, 0, 0, 0, 30, 21, 28, 1}));
    // Links 5-10 do not depend on the transceiver type.
    EXPECT_EQ(Settings(1, 1), (std::array<int, 8>{0, 0, 0, 0, 25, 0, 0, 1}));
}

TEST_F(IniGxTest, IpLinksAreLeftToTheIpInitialisation) {
    Use(R"({"modules": {"slots": {"0": {"gen": {"gxb_type": 3, "gxb_info1": 16}},
                                  "1": {"gen": {"gxb_type": 3, "gxb_info1": 16}}}}})");
    // A stop request survives the transceiver set-up unless the IP initialisation ran.
    gSfpTstLoop = -2;
    IniGx(2, 0x03);
    // The IP initialisation set links 3-4 up at 10G with its fixed settings.
    const std::array<int, 8> set10G = {-8, 0, 0, 0, 28, 5, 11, 2};
    for (int s : {0, 1}) {
        EXPECT_EQ(Settings(s, 17), set10G);
        EXPECT_EQ(Settings(s, 19), set10G);
        EXPECT_EQ(unit().gen(s).window[61], 0x50u);
        EXPECT_NE(Settings(s, 20), kPowerUp);
        EXPECT_TRUE(WritesOf(s, 0x1022).empty()); // not even the rate code
        EXPECT_TRUE(WritesOf(s, 0x1023).empty());
        EXPECT_EQ(WritesOf(s, 0x1021).size(), 1u);
    }
    EXPECT_EQ(gSfpTstLoop, 0);
}

TEST_F(IniGxTest, ReceiveRateMethodOneAndTheTransmitPresetsOfChannelsTenAndEleven) {
    Use(R"({"modules": {"slots": {"0": {"gen": {"gxb_type": 3, "gxb_info1": 4}},
                                  "1": {"gen": {"gxb_type": 3, "gxb_info1": 4, "options": 16}}}}})");
    IniGx(2, 0x03); // HD: index 1 (field 40, BwO 0); option bit 4: index 3 (field 8, BwO 3)
    EXPECT_EQ(unit().xcvr(0).Pma(20, 12), 0);
    EXPECT_EQ(unit().xcvr(1).Pma(20, 12), 3);
    const PmaPreset* p67 = FindPmaPreset(67);
    ASSERT_NE(p67, nullptr);
    for (int lch : {10, 11}) {
        EXPECT_EQ(unit().xcvr(0).Pma(lch, 4), p67->vod);
        EXPECT_EQ(unit().xcvr(0).Pma(lch, 0), p67->po1);
        EXPECT_EQ(unit().xcvr(0).Pma(lch, 5), 10); // receive side untouched
    }
    EXPECT_EQ(unit().xcvr(0).Pma(12, 4), 25);
}

TEST_F(IniGxTest, RateCodeAndTransmitSelectCopyByStandard) {
    struct Case {
        int std;
        uint32_t rateCode;
        int copied; // transmit selection written from the high (1) or low (0) nibble
    } cases[] = {{14, 0xA0, 1}, {3, 0x00, 0}, {0, 0x40, 0}, {7, 0x80, 0}};
    for (const auto& c : cases) {
        Use("{}", 0x01);
        unit().xcvr(0).Tx(20).At(0x45C) = 0x5A;
        IniGx(c.std, 0xFF);
        EXPECT_EQ(WritesOf(0, 0x1020), std::vector<uint32_t>{c.rateCode}) << c.std;
        EXPECT_EQ(unit().xcvr(0).Tx(20).At(0x444), c.copied ? 0xA5 : 0x5A) << c.std;
    }
}

TEST_F(IniGxTest, ReconfigurationOffOnlyTellsTheStandard) {
    Use("{}", 0x07);
    gEnGxRcfg = 0;
    IniGx(2, 0xFF);
    // Three notices of half a second each.
    EXPECT_EQ(Notices("gEnGxRcfg=0 -> No GX reconfig! "), (std::vector<uint64_t>{0, 500'000, 1'000'000}));
    EXPECT_EQ(NowUs(), 1'500'000u);
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(unit().xcvr(s).spaceWrites, 0) << s;
        EXPECT_EQ(WritesOf(s, 0x1804), std::vector<uint32_t>{2});
        EXPECT_TRUE(WritesOf(s, 0x1040).empty());
    }
}

TEST_F(IniGxTest, SfpTestLoopSkipsTheModuleAndIsCollected) {
    Use(R"({"modules": {"slots": {"1": {"gen": {"sfp_test_loop": 2}}}}})", 0x03);
    IniGx(2, 0xFF);
    EXPECT_EQ(Notices("nMod:1 - SFP test Loop mode -> No start-up GX reconfig! ").size(), 1u);
    EXPECT_EQ(unit().xcvr(1).spaceWrites, 0);
    EXPECT_GT(unit().xcvr(0).spaceWrites, 0);
    EXPECT_EQ(gSfpTstLoop, 2);
    // A stop request: the state is not read, every module is set up, the request stays.
    rec.frames.clear();
    gSfpTstLoop = -2;
    IniGx(2, 0x02);
    EXPECT_TRUE(Notices("SFP test Loop").empty());
    EXPECT_GT(unit().xcvr(1).spaceWrites, 0);
    EXPECT_EQ(gSfpTstLoop, -2);
}

TEST_F(IniGxTest, StuckReceiveRateReusesThePreviousValue) {
    Use(R"({"modules": {"slots": {"0": {"gen": {"gxb_type": 3, "gxb_info1": 4},
                                         "xcvr": {"rx_rate_stuck_lch": 18, "rx_rate_stuck_field": 16}}}}})",
        0x01);
    AnswerErrors(1);
    IniGx(6, 0x01);
    EXPECT_EQ(Errors(), std::vector<std::string>{"RxRate status error:10"});
    EXPECT_EQ(unit().xcvr(0).Pma(20, 12), 1); // field 32
    EXPECT_EQ(unit().xcvr(0).Pma(18, 12), 1); // the value of link 1 again
}

// A module that stops answering at its description reads costs one message: nothing more
// reaches it, its board is not asked over its dead link, and the other modules are set up.
TEST_F(IniGxTest, AModuleThatStopsAtItsDescriptionCostsOneMessage) {
    for (const int after : {1, 3}) {
        SCOPED_TRACE(after);
        Use("{}", 0x03);
        ForgetFailures();
        unit().module(1).StopAckAfter(after);
        keys.Clear();
        for (int i = 0; i < 4; ++i) keys.Type(" ");
        const uint64_t answered = KeysRead() - ActionKeys();
        IniGx(6, 0x03);
        EXPECT_EQ(KeysRead() - ActionKeys() - answered, 1u);
        EXPECT_EQ(WritesOf(0, 0x1804), (std::vector<uint32_t>{6}));
    }
}

TEST_F(IniGxTest, ABoardThatFellSilentIsNamedAndItsModuleKeepsItsSettings) {
    // Board A answered the first set-up and has stopped answering by the second, when the
    // module's first link had been set otherwise meanwhile.
    Use("{}", 0x01);
    IniGx(2, 0x01);
    int sx = 0;
    QZ27x_Wr_Emphasis(sx, 20, 0, 5);
    const std::array<int, 8> kept = Settings(0, 20);
    unit().ifBoards().slot(0).pic->HangAfter(0);
    AnswerErrors(1);
    IniGx(2, 0x01);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"No Tqva Board Detected - Board A"}));
    // Not the settings for no board: nothing says the board is not there.
    EXPECT_EQ(Settings(0, 20), kept);
    EXPECT_EQ(Settings(0, 20)[0], 5);
}

// A board in its boot loader runs no firmware to pass the channels: the set-up names it once,
// and its module takes the settings of the type the boot loader gives, as for a running board.
TEST_F(IniGxTest, ABoardInItsBootLoaderIsNamedAndItsModuleTakesTheSettingsOfItsType) {
    Use("{}", 0x04);
    IniGx(2, 0x04);
    EXPECT_EQ(Errors(), std::vector<std::string>{});
    const std::array<int, 8> running = Settings(2, 20);
    Use(R"({"ifboards": {"slots": {"2": {"state": "boot"}}}})", 0x04);
    rec.frames.clear();
    AnswerErrors(1);
    IniGx(2, 0x04);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Board C stays in its boot loader: reset the unit or switch module C off/on"});
    EXPECT_EQ(Settings(2, 20), running);
}

TEST_F(IniGxTest, UndefinedStandardContinuesWithRateCodeZero) {
    Use("{}", 0x01);
    AnswerErrors(1);
    IniGx(0x18, 0x01);
    // The decoder refuses the standard first; the set-up does not say it again.
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Bit_NewStd: Undefined std 8"}));
    EXPECT_EQ(WritesOf(0, 0x1804), std::vector<uint32_t>{0x18});
    EXPECT_EQ(WritesOf(0, 0x1020), std::vector<uint32_t>{0});
}

} // namespace
} // namespace k7q::test
