#include "baseboard/audio.h"

#include "sim/baseboard.h"
#include "sim/modgen.h"
#include "state/globals.h"
#include "tb_fixture.h"

namespace k7q::test {
namespace {

using Writes = std::vector<std::pair<int, int>>;

class AudioTest : public TbTest {
protected:
    Writes& board(int n) { return unit().board(n).audioWrites; }
    // The (index, value) writes of one index, in order.
    static std::vector<int> Of(const Writes& w, int index) {
        std::vector<int> v;
        for (const auto& [i, x] : w)
            if (i == index) v.push_back(x);
        return v;
    }
};

TEST_F(AudioTest, EntryAndDelaySteps) {
    Ready(0, 0x11); // slots 0 and 4: one module on each board
    keys.Type("I");
    keys.Type("+");
    keys.Type(KeyLeft);
    keys.Type("q");
    RunScreen(T9b_AudioMenu);
    for (int n : {1, 2}) {
        // Entry 0x81B with the phase flag; after I (no write) and +: 0x81C without it;
        // Left: ten more.
        EXPECT_EQ(Of(board(n), 9), (std::vector<int>{0x1B, 0x1C, 0x26})) << n;
        EXPECT_EQ(Of(board(n), 10), (std::vector<int>{0x88, 0x08, 0x08})) << n;
    }
    // The entry test point went to the board of the selected module only.
    EXPECT_EQ(Of(board(1), 255), std::vector<int>{6});
    EXPECT_TRUE(Of(board(2), 255).empty());
    for (int m : {0, 4}) EXPECT_EQ(unit().module(m).regs.Peek(0x1004, 1), 12u);
    EXPECT_TRUE(Shown(1, "Audio Menu   02075          80"));
    EXPECT_TRUE(Shown(1, "Audio Menu   02086          00"));
    EXPECT_EQ(gCurMod, 0); // Q went back to the module of the entry
}

TEST_F(AudioTest, RecDelayKeptWithinItsBits) {
    Ready(0, 0x01);
    keys.Type("Y");
    Line("32768");
    keys.Type(" "); // the message's key
    keys.Type("Y");
    Line("-1");
    keys.Type(" ");
    keys.Type("Y");
    Line("0");
    keys.Type("-");
    keys.Type("Y");
    Line("32767");
    keys.Type(KeyLeft);
    keys.Type("Q");
    RunScreen(T9b_AudioMenu);
    EXPECT_EQ(Errors().size(), 2u);
    // Entry, then 0 (and its step down held at 0), then 0x7FFF held there.
    EXPECT_EQ(Of(board(1), 9), (std::vector<int>{0x1B, 0x00, 0x00, 0xFF, 0xFF}));
    EXPECT_EQ(Of(board(1), 10), (std::vector<int>{0x88, 0x80, 0x80, 0xFF, 0xFF}));
}

TEST_F(AudioTest, AnEmptyRecDelayIsZero) {
    Ready(0, 0x01);
    keys.Type("Y");
    Line("");
    keys.Type("Q");
    RunScreen(T9b_AudioMenu);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Of(board(1), 9), (std::vector<int>{0x1B, 0x00}));
    EXPECT_EQ(Of(board(1), 10), (std::vector<int>{0x88, 0x80}));
}

TEST_F(AudioTest, ModuleRegistersAndLoop) {
    Ready(0, 0x03);
    keys.Type("E");
    Line("2345");
    keys.Type("D");
    Line("");
    keys.Type("1");
    keys.Type("L");
    keys.Type("Q");
    auto& regs1 = unit().module(1).regs;
    regs1.Poke(0x1814, 0x7777, 2);
    RunScreen(T9b_AudioMenu);
    for (int m : {0, 1}) {
        EXPECT_EQ(unit().module(m).regs.Peek(0x1810, 2), 0x400u) << m;
        EXPECT_EQ(unit().module(m).regs.Peek(0x1814, 2), 0u) << m;
    }
    EXPECT_EQ(Of(board(1), 11), (std::vector<int>{1, 1}));
    // The embedder got the typed pattern first.
    bool sawEmb = false;
    for (const auto& w : unit().gen(0).writes) sawEmb = sawEmb || (w.addr == 0x1810 && w.value == 0x2345);
    EXPECT_TRUE(sawEmb);
}

TEST_F(AudioTest, S3GpoWords) {
    struct Case {
        int s, d, L, b, c, word;
        const char* text;
    } cases[] = {
        {2, 1, 3, 19, 0, 0xD89E, "MonReg:  REC  ModD  Cnt =0158    Hex:D89E"},
        {0, 0, 0, 0, 31, 0x070C, "MonReg:  PLY  ModA  Cnt =1804    Hex:070C"},
        {1, 1, 0, 19, 0, 0x809E, "MonReg:  PLY  ModA  Cnt =0158    Hex:809E"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(S3GpoWord(c.s, c.d, c.L, c.b, c.c), c.word) << c.text;
        EXPECT_EQ(S3GpoText(c.word), c.text);
    }
}

TEST_F(AudioTest, S3GpoMenuWritesThePcInterface) {
    keys.Type("M");
    keys.Type(KeyRight); // b 20, clamped later
    keys.Type("I");
    Line("99");
    keys.Type("Z");
    keys.Type("P");
    keys.Type("A");
    keys.Type("H");
    Line("31");
    keys.Type(KeyUp);
    keys.Type("I");
    Line("0");
    keys.Type(KeyEsc);
    keys.Type("Q");
    RunScreen(T9b_AudioMenu);
    const Writes& w = unit().pcIf().writes;
    // Eight keys, two bytes each and nothing before the first key; the last word is 0x070C.
    ASSERT_EQ(w.size(), 16u);
    EXPECT_EQ(w[14], std::make_pair(0xF0, 0x0C));
    EXPECT_EQ(w[15], std::make_pair(0xF1, 0x87));
    // The first: bit 20 of the default settings.
    EXPECT_EQ(w[0], std::make_pair(0xF0, (0xD89E - 32) & 0xFF));
    EXPECT_TRUE(Shown(1, "MonReg:  PLY  ModA  Cnt =1804    Hex:070C"));
    EXPECT_TRUE(Shown(8, "Bit23")); // 99 clamped
    EXPECT_TRUE(Shown(9, "Ch31"));  // Up from 31 clamped
}

TEST_F(AudioTest, S3GpoEmptyBitAndChannelAreZero) {
    keys.Type("M");
    keys.Type("I");
    Line("");
    keys.Type("H");
    Line("");
    keys.Type(KeyEsc);
    keys.Type("Q");
    RunScreen(T9b_AudioMenu);
    // Bit 0 and channel 0 with the entry's source, direction and module.
    const Writes& w = unit().pcIf().writes;
    ASSERT_EQ(w.size(), 4u);
    const int word = S3GpoWord(2, 1, 3, 0, 0);
    EXPECT_EQ(w[2], std::make_pair(0xF0, word & 0xFF));
    EXPECT_EQ(w[3], std::make_pair(0xF1, ((word >> 8) | 0x80) & 0xFF));
    EXPECT_TRUE(Shown(8, "Bit00"));
}

TEST_F(AudioTest, PllAdjust) {
    Ready(5, 0xFF);
    keys.Type("A");
    for (int i = 0; i < 6; ++i) keys.Type("C");
    keys.Type("C");
    keys.Type("+");
    keys.Type("-");
    keys.Type("-");
    keys.Type("R");
    keys.Type("Q");
    keys.Type("Q");
    RunScreen(T9b_AudioMenu);
    // Board 2 (slot 5): index 8 selected once, every later byte to the data port alone.
    EXPECT_EQ(Of(board(2), 8), (std::vector<int>{0x83, 0x03, 0x34, 0x24, 0x24, 0x84, 0x04}));
    EXPECT_TRUE(Of(board(1), 8).empty());
    EXPECT_TRUE(Shown(22, " Adj Aud PLL Phase <C> <+> <-> <R>     CX:3    PhVal:  0     "));
    EXPECT_TRUE(Shown(22, "CX:4    PhVal: -1     "));
    // After R, the last look before Q.
    const ScreenRecorder::Frame* last = nullptr;
    for (const auto& f : rec.frames)
        if (f.con.RowText(22).find("PhVal:") != std::string::npos) last = &f;
    ASSERT_NE(last, nullptr);
    EXPECT_NE(last->con.RowText(22).find("CX:4    PhVal:  0     "), std::string::npos);
}

} // namespace
} // namespace k7q::test
