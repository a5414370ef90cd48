#include "baseboard/vidbuf.h"

#include "sim/genlock.h"
#include "sim/modfpga.h"
#include "sim/vidbuf.h"
#include "state/globals.h"
#include "tb_fixture.h"

namespace k7q::test {
namespace {

class VidBufTest : public TbTest {
protected:
    sim::VidBuf& buf(int slot = 0) { return unit().vidBuf(slot); }
    void OutStd(int word) {
        unit().genlock().regs[8] = word & 0xFF;
        unit().genlock().regs[9] = 0x80 | (word >> 8 & 0x1F);
    }
    // The recorded frame and row where a text shows first, or {nullptr, 0}.
    std::pair<const ScreenRecorder::Frame*, int> Where(const std::string& text) {
        for (const auto& f : rec.frames)
            for (int r = 1; r <= 25; ++r)
                if (f.con.RowText(r).find(text) != std::string::npos) return {&f, r};
        return {nullptr, 0};
    }
};

TEST_F(VidBufTest, MacroblockWords) {
    struct Case {
        int x, y, k, mode;
        uint32_t word;
    } cases[] = {
        {3, 5, 0, 0, 0x40D03},   {3, 5, 23, 0, 0x40D03},  {3, 5, 254, 0, 0x40D03}, {3, 5, 1, 0, 0x41505},
        {3, 5, 24, 0, 0x41505},  {3, 5, 255, 0, 0x41505}, {3, 5, 2, 0, 0x80A02},   {3, 5, 247, 0, 0xBDEF7},
        {3, 5, 16, 0, 0x84210},  {3, 5, 77, 1, 0x41503},  {3, 5, 0, 2, 0x41503},   {3, 5, 0, 3, 0},
        {3, 5, 9, -1, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(VidBuf_MbWord(c.x, c.y, c.k, c.mode), c.word) << c.k << "/" << c.mode;
}

TEST_F(VidBufTest, ManualFillThenAnalyse) {
    keys.Type("F");
    Line("");  // FIFO channel 0
    Line("");  // mbx 0
    Line("5"); // mby
    Line("");  // mode 0
    keys.Type("x"); // taken by the fill after its one row
    keys.Type("Z");
    keys.Type("A");
    Line("5");
    Line("0");
    for (int i = 0; i < 3; ++i) keys.Type("x"); // to page 3: block (3, 5)
    keys.Type(" ");                             // lower samples, block (4, 5)
    keys.Type("z");                             // again from block (0, 5)
    keys.Type(KeyEsc);
    keys.Type("Q");
    RunScreen(T9b_VidBufMenu);
    // 128 blocks of 256 words, in the selector 0x100 of the manual fill.
    EXPECT_EQ(buf().blocksWritten, 128);
    EXPECT_EQ(buf().flags, 0);
    const auto b = buf().At(0x100, 0, 5, 3);
    EXPECT_EQ(b[0], 0x40D03u);
    EXPECT_EQ(b[23], 0x40D03u);
    EXPECT_EQ(b[1], 0x41505u);
    EXPECT_EQ(b[24], 0x41505u);
    EXPECT_EQ(b[2], 0x80A02u);
    EXPECT_EQ(buf().At(0x100, 0, 5, 127)[0], (256u + 127) << 10 | (256 + 127));
    // Page 3, upper samples: the markers in yellow, the background in grey.
    const auto [f3, r3] = Where("  0003 0x003 0");
    ASSERT_NE(f3, nullptr);
    EXPECT_EQ(f3->con.RowText(r3).substr(0, 16), "103 105 202 203 ");
    EXPECT_EQ(f3->con.At(r3, 1).fg, 14);
    EXPECT_EQ(f3->con.At(r3, 5).fg, 14);
    EXPECT_EQ(f3->con.At(r3, 9).fg, 7);
    EXPECT_EQ(f3->con.RowText(r3 + 1).substr(28, 8), "103 105 "); // row 1, columns 7 and 8
    // Page 4, lower samples.
    const auto [f4, r4] = Where("  0004 0x004 0");
    ASSERT_NE(f4, nullptr);
    EXPECT_EQ(f4->con.RowText(r4).substr(0, 12), "104 105 202 ");
    // Re-armed: page 0 again, block (0, 5), lower samples.
    EXPECT_TRUE(Where("100 105 202 203").first != nullptr);
    // Z froze the buffer; the analyser ran it with the freeze flag.
    const std::vector<uint32_t> ctrl = buf().ctrlWrites;
    ASSERT_GE(ctrl.size(), 5u);
    EXPECT_EQ(std::vector<uint32_t>(ctrl.end() - 4, ctrl.end()), (std::vector<uint32_t>{2, 3, 2, 3}));
}

TEST_F(VidBufTest, SequenceFillBlockCounts) {
    struct Case {
        int word;
        bool intra;
        int nx, ny;
    } cases[] = {{0x16, false, 240, 135}, {0x06, false, 120, 68}, {0x06, true, 120, 34}, {0x05, false, 80, 45}};
    for (const auto& c : cases) {
        Use("{}");
        OutStd(c.word);
        if (c.intra) keys.Type("9");
        keys.Type("G");
        keys.Type("x"); // stops the fill after its first row
        keys.Type("Q");
        rec.frames.clear();
        RunScreen(T9b_VidBufMenu);
        EXPECT_TRUE(Shown(2, "nmbx: " + std::to_string(c.nx))) << c.word;
        const std::string rows = "nmby: " + std::to_string(c.ny);
        EXPECT_TRUE(Shown(2, rows)) << c.word;
        EXPECT_TRUE(Shown(1, "NewStd: " + std::to_string(c.word & 0xF))) << c.word;
        // One row of blocks, in selector 0x110 and the chosen field.
        EXPECT_EQ(buf().blocksWritten, c.nx) << c.word;
        const auto x = static_cast<uint32_t>(256 + c.nx - 1);
        EXPECT_EQ(buf().At(0x110, c.intra ? 1 : 0, 0, c.nx - 1)[254], x << 10 | x) << c.word;
        EXPECT_EQ(buf().flags, 0);
    }
}

TEST_F(VidBufTest, PartialFillFromRow160) {
    keys.Type("H");
    Line("2");
    Line("2");
    keys.Type("Q", 5000000); // well after the fill, which would take a key as its stop
    RunScreen(T9b_VidBufMenu);
    // Columns 0-127 of rows 160 and 161 in the entered mode.
    EXPECT_EQ(buf().blocksWritten, 256);
    EXPECT_EQ(buf().At(0x110, 0, 161, 127)[200], (256u + 161) << 10 | (256 + 127));
    EXPECT_EQ(buf().At(0x110, 0, 162, 0)[0], 0u);
    EXPECT_TRUE(Shown(3, "NewStd: 6     UhdMode 1     b12G5 0"));
}

TEST_F(VidBufTest, EmptyEntriesOfThePartialFillAndTheAnalyserAreZero) {
    // Partial fill: an empty mode is mode 0, an empty row count fills nothing. Each
    // command well after the one before (a fill takes a key as its stop).
    keys.Type("H");
    Line("");
    Line("1");
    keys.Type("H", 3'000'000);
    keys.TypeText("3\r\r", 3'000'000);
    // Analyser: block row 0 of buffer 0.
    keys.Type("A", 6'000'000);
    keys.TypeText("\r\r", 6'000'000);
    keys.Type(KeyEsc, 6'000'000);
    keys.Type("Q", 9'000'000);
    RunScreen(T9b_VidBufMenu);
    EXPECT_EQ(buf().blocksWritten, 128);
    EXPECT_EQ(buf().At(0x110, 0, 160, 3)[0], VidBuf_MbWord(3, 160, 0, 0));
    EXPECT_EQ(buf().At(0x110, 0, 161, 0)[0], 0u);
    EXPECT_TRUE(Shown(3, "NewStd: 6     UhdMode 1     b12G5 0"));
    EXPECT_TRUE(Where("  0000 0x000 0").first != nullptr);
    EXPECT_EQ(unit().module(0).regs.Peek(0x2200 + 4), 0x100u); // buffer 0
}

TEST_F(VidBufTest, ErrorFlags) {
    Use(R"({"modules": {"slots": {"0": {"vidbuf_err_flags": "0x84"}}}})");
    keys.Type("5");
    keys.Type("x"); // leaves them
    keys.Type("5");
    keys.Type(KeyDel2);
    // A block given one word only.
    keys.Type("W");
    Line("2238");
    Line("30500");
    keys.Type("W");
    Line("2234");
    Line("1");
    keys.Type("5");
    keys.Type(KeyDel2);
    keys.Type("5");
    keys.Type("x");
    keys.Type("Q");
    RunScreen(T9b_VidBufMenu);
    EXPECT_TRUE(Shown(1, "Error Flag Status: 84"));
    EXPECT_TRUE(Shown(1, "Error Flag Status: 01"));
    EXPECT_TRUE(Shown(1, "Error Flag Status: 00"));
    EXPECT_TRUE(Shown(3, "<Del> to clear flag    <Other Keys> to exit>"));
    EXPECT_EQ(buf().flags, 0);
    EXPECT_EQ(buf().At(0, 0, 5, 3)[0], 1u);
}

TEST_F(VidBufTest, ControlKeys) {
    struct Case {
        std::vector<std::string> keys;
        std::vector<uint32_t> ctrl;
    } cases[] = {
        {{"7"}, {0, 5}},         {{"Z", "7"}, {2, 2, 7}}, {{"8"}, {0, 13}},
        {{"Z", "8", "V"}, {2, 2, 15, 0}}, {{"0"}, {2, 1}},
    };
    for (const auto& c : cases) {
        Use("{}");
        for (const auto& k : c.keys) keys.Type(k);
        keys.Type("1");
        keys.Type("Q");
        RunScreen(T9b_VidBufMenu);
        EXPECT_EQ(buf().ctrlWrites, c.ctrl) << c.keys.size();
        EXPECT_EQ(unit().module(0).regs.Peek(0x11C0), 1u);
    }
    EXPECT_TRUE(Shown(11, "     <1> Dwc Dis VertFil     1       <Z> Video frz"));
}

TEST_F(VidBufTest, ManualFillKeepsEntriesAndChannelFour) {
    keys.Type("9");
    keys.Type("F");
    Line("4");
    Line("2");
    Line("7");
    Line("1");
    keys.Type("x"); // stops after the one row (it is the last anyway)
    keys.Type("F");
    Line("");
    Line("");
    Line("");
    Line("");
    keys.Type("x");
    keys.Type("Q");
    RunScreen(T9b_VidBufMenu);
    auto& regs = unit().module(0).regs;
    EXPECT_EQ(regs.Peek(0x1A04), 0x100u);
    EXPECT_EQ(regs.Peek(0x1A08), 0x100u);
    // Both fills: columns 2 to 129 of row 7 in the intra field, mode 1.
    EXPECT_EQ(buf().blocksWritten, 128);
    EXPECT_EQ(buf().At(0x100, 1, 7, 129)[9], (256u + 7) << 10 | (256 + 129));
    EXPECT_EQ(buf().At(0x100, 1, 7, 1)[9], 0u);
}

TEST_F(VidBufTest, DelayListingAndTestPoint) {
    Ready(0, 0x06);
    keys.Type("D");
    keys.Type("x", 200000); // a while later: the listing has run a few passes
    keys.Type("T");
    Line("1F");
    keys.Type("Q");
    RunScreen(T9b_VidBufMenu);
    EXPECT_TRUE(Shown(4, "nMod=1 Ch=0  Delay:001201  Buf:40"));
    EXPECT_TRUE(Shown(11, "nMod=2 Ch=3  Delay:001232  Buf:43"));
    // T moved the selection to slot 0... which is not active, so to the next one.
    EXPECT_EQ(unit().module(1).regs.Peek(0x223C), 0x1Fu);
    EXPECT_EQ(unit().module(1).regs.Peek(0x1004, 1), 14u);
}

// A module that does not answer: its flags and delays show as not read, and the delay
// listing waits for its key rather than spinning on reads that are no longer made.
TEST_F(VidBufTest, WhatAModuleDidNotGiveShowsAsNotRead) {
    UseScenario(R"({"modules": {"slots": {"1": {"never_ack": true}}}})");
    Ready(1, 0x02);
    keys.Type(" "); // the message of the menu's first write
    keys.Type("5");
    keys.Type(" "); // one message for each key that reaches the module
    keys.Type("x");
    keys.Type("D");
    keys.Type(" ");
    keys.Type("x", NowUs() + 2'000'000);
    keys.Type("Q");
    const uint64_t answered = KeysRead() - ActionKeys();
    RunScreen(T9b_VidBufMenu);
    EXPECT_TRUE(Shown(1, "Error Flag Status: --"));
    EXPECT_TRUE(Shown(4, "nMod=1 Ch=0  Delay:------  Buf:--"));
    EXPECT_EQ(KeysRead() - ActionKeys() - answered, 3u);
}

} // namespace
} // namespace k7q::test
