#include "baseboard/effect.h"

#include "sim/modfpga.h"
#include "state/globals.h"
#include "tb_fixture.h"

namespace k7q::test {
namespace {

constexpr uint32_t kBase = 0x20C0, kStep = 0x800;
constexpr uint32_t kColRef = 8, kMode = 0x2C, kK = 0x30, kP = 0x34;
constexpr uint32_t kStartRef = 0x06464384;

class EffectTest : public TbTest {
protected:
    uint32_t Reg(int slot, int ch, uint32_t off) { return unit().module(slot).regs.Peek(kBase + ch * kStep + off); }
    void PresetP(int slot, uint32_t v) {
        for (int c = 0; c < 4; ++c) unit().module(slot).regs.Poke(kBase + c * kStep + kP, v);
    }
};

TEST_F(EffectTest, EntryRestoresEveryActiveModuleAndQWritesNothing) {
    Ready(0, 0x05); // slots 0 and 2
    for (int m : {0, 1, 2}) PresetP(m, 0x55);
    keys.Type("q");
    RunScreen(T9b_EffectMenu);
    for (int m : {0, 2})
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(Reg(m, c, kK), 128u) << m << c;
            EXPECT_EQ(Reg(m, c, kColRef), kStartRef);
            EXPECT_EQ(Reg(m, c, kMode), 16u);
            EXPECT_EQ(Reg(m, c, kP), 0x55u); // P is not part of the entry, and Q writes nothing
            // The last LUT entry loaded: index 128 + 63, value 512.
            EXPECT_EQ(Reg(m, c, 4), 191u);
            EXPECT_EQ(Reg(m, c, 0), 512u);
        }
    EXPECT_EQ(Reg(1, 0, kK), 0u); // inactive slot untouched
    // The whole entry: 64 LUT pairs, K, reference and mode for 4 channels of 2 modules.
    EXPECT_EQ(unit().module(0).commands, 4 * (128 + 3));
    // The entry's loop ends at slot 7, which moves the selection on to slot 0.
    EXPECT_TRUE(Shown(1, "Effect     Mod:1    nCH:0   EnW:0   EnVW:0   EnRef:1   Y:0100   U:0400   V:0900"));
    EXPECT_TRUE(Shown(12, "K:128"));
    EXPECT_TRUE(Shown(14, "P:0128"));
}

TEST_F(EffectTest, KeysClampAndPickTheirValue) {
    struct Case {
        std::vector<std::string> keys;
        uint32_t K, P, mode;
    } cases[] = {
        {{KeyEnd, KeyUp}, 256, 128, 16},                       // K held at 256
        {{"H", KeyHome, KeyRight}, 128, 0, 20},                // P held at 0
        {{KeyHome, KeyUp, KeyUp, KeyUp, KeyUp, KeyUp, KeyCtlDown}, 0, 128, 16}, // 5 - 10
        {{"H", KeyEnd, "B", KeyEnd}, 256, 2047, 16},           // End moves P in a wipe, K in a mix
        {{KeyCtlUp, KeyDel, KeyDel, KeyX54, KeyLeft}, 138, 149, 16},
        {{KeyCtlUp, KeyCtlLeft, KeyCtlLeft, KeyCtlRight, KeyLeft}, 138, 149, 16}, // <CLf><CRg>
        {{"V"}, 128, 128, 28},
        {{"A"}, 128, 128, 0},
    };
    for (const auto& c : cases) {
        UseScenario("{}");
        Ready(0, 0x01);
        for (const auto& k : c.keys) keys.Type(k);
        keys.Type("Q");
        RunScreen(T9b_EffectMenu);
        EXPECT_EQ(Reg(0, 0, kK), c.K) << c.keys.size() << " " << c.mode;
        EXPECT_EQ(Reg(0, 0, kP), c.P) << c.keys.size();
        EXPECT_EQ(Reg(0, 0, kMode), c.mode) << c.keys.size();
    }
}

TEST_F(EffectTest, AllChannelsOfAllModules) {
    Ready(0, 0x03);
    keys.Type("2");
    keys.Type("H");
    keys.Type("Z");
    keys.Type("Q");
    RunScreen(T9b_EffectMenu);
    // H went to channel 2 of the module the entry left selected, then Z to everything.
    for (int m : {0, 1})
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(Reg(m, c, kK), 0u) << m << c;
            EXPECT_EQ(Reg(m, c, kP), 0u);
            EXPECT_EQ(Reg(m, c, kMode), 16u);
        }
    EXPECT_TRUE(Shown(1, "Effect     Mod:1    nCH:2   EnW:1"));
}

TEST_F(EffectTest, ColourReferenceEntries) {
    Ready(0, 0x01);
    keys.Type("Y");
    Line("1000");
    Line("1024");
    keys.Type(" "); // the message's key
    Line("");
    keys.Type("3");
    keys.Type("Q");
    RunScreen(T9b_EffectMenu);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find("1024"), std::string::npos);
    // U kept its 400; an empty V is 0.
    EXPECT_EQ(Reg(0, 3, kColRef), 1000u << 20 | 400u << 10);
    EXPECT_EQ(Reg(0, 0, kColRef), 1000u << 20 | 400u << 10);
}

TEST_F(EffectTest, InternalMixAndWrite) {
    Ready(0, 0x01);
    keys.Type("I");
    Line("5");
    keys.Type("W");
    Line("1234");
    Line("");
    keys.Type("W");
    Line("1238");
    Line("ABCD");
    keys.Type("Q");
    RunScreen(T9b_EffectMenu);
    EXPECT_EQ(unit().module(0).regs.Peek(0x18D4), 5u);
    EXPECT_EQ(unit().module(0).regs.Peek(0x1234), 0u);
    EXPECT_EQ(unit().module(0).regs.Peek(0x1238), 0xABCDu);
}

TEST_F(EffectTest, TestPointLeavesNoPromptsBehind) {
    Ready(0, 0x01);
    keys.Type("T");
    Line("3");
    Line("5");
    Line("7");
    keys.Type("T");
    Line("4");
    Line(""); // ends T here
    keys.Type("Q");
    RunScreen(T9b_EffectMenu);
    EXPECT_EQ(unit().module(0).regs.Peek(0x187C, 1), 7u);
    EXPECT_EQ(unit().module(0).regs.Peek(0x1004, 1), 4u);
    EXPECT_TRUE(Shown(3, "SelTP_VITF (hexa)? 7"));
    // The menu came back on a clear screen after each T.
    int menus = 0;
    for (const auto& f : rec.frames) {
        if (f.con.RowText(1).rfind("Effect     Mod:", 0) != 0) continue;
        ++menus;
        for (int r = 1; r <= 25; ++r) EXPECT_EQ(f.con.RowText(r).find("SelTP"), std::string::npos) << r;
    }
    EXPECT_EQ(menus, 3);
}

} // namespace
} // namespace k7q::test
