#include "baseboard/hpsmem.h"

#include "sim/modfpga.h"
#include "support/wrapwatch.h"
#include "tb_fixture.h"
#include "ui/numtext.h"

#include <filesystem>
#include <fstream>

namespace k7q::test {
namespace {

constexpr uint32_t kLow = 0x1C000000;
constexpr uint32_t kHigh = 0x1FFFFFFF;

class HpsMemTest : public TbTest {
protected:
    sim::RegSpace& Hps() { return unit().module(0).hps; }
    void Edit() {
        int m = 0;
        RunScreen([&] { Hps_MemEdit(kLow, kLow, kHigh, m); });
    }
    // A pending Esc would stop a save: these runs end with the keys.
    void EditUntilKeysRunOut() {
        int m = 0;
        RunUntilKeysRunOut([&] { Hps_MemEdit(kLow, kLow, kHigh, m); });
    }
};

// A 480 x 270 picture: luma byte (i + s) & 0xFF, Cb line i all 100 + 4i, Cr all 50.
TEST_F(HpsMemTest, PictureReadScalesAndDoublesChroma) {
    const uint32_t base = kLow + 3 * 0x100000;
    for (int i = 0; i < 270; ++i)
        for (int s = 0; s < 480; ++s) Hps().Poke(base + i * 480 + s, (i + s) & 0xFF, 1);
    for (int i = 0; i < 135; ++i)
        for (int s = 0; s < 240; ++s) {
            Hps().Poke(base + 0x80000 + i * 240 + s, (100 + 4 * i) & 0xFF, 1);
            Hps().Poke(base + 0xA0000 + i * 240 + s, 50, 1);
        }
    Hps_RdPict(480, 270, base, 0);
    EXPECT_EQ(gPicY[0][0], 0);
    EXPECT_EQ(gPicY[269][479], ((269 + 479) & 0xFF) * 4);
    EXPECT_EQ(gPicY[10][5], 15 * 4);
    EXPECT_EQ(gPicCb[2][7], 104 * 4);
    EXPECT_EQ(gPicCb[3][7], 104 * 4);
    EXPECT_EQ(gPicCr[269][239], 200);

    Hps_RdPict(480, 270, base, 1);
    // Read lines 0 and 1 are 100 and 104: between them 101 and 103.
    EXPECT_EQ(gPicCb[0][0], 400);
    EXPECT_EQ(gPicCb[1][0], 404);
    EXPECT_EQ(gPicCb[2][0], 412);
    EXPECT_EQ(gPicCb[3][0], 420);
    EXPECT_EQ(gPicCb[269][0], ((100 + 4 * 134) & 0xFF) * 4); // the last read line, doubled
    EXPECT_EQ(gPicCr[135][100], 200);
}

TEST_F(HpsMemTest, PictureLinesGoAsBurstsFromTheProcessorSpace) {
    Hps().Poke(kLow + 959, 0x7F, 1);
    unit().module(0).regs.Poke(kLow + 959, 0x01, 1); // the register space must not be read
    unit().module(0).log.clear();
    Hps_RdPict(960, 2, kLow, 0);
    EXPECT_EQ(gPicY[0][959], 0x7F * 4);
    std::vector<std::pair<int, int>> first; // (mode byte, count) of the first luma line
    for (const auto& r : unit().module(0).log)
        if (r.cmd == sim::ModFpga::kBus && first.size() < 4) first.push_back({r.p1, r.p2 + 1});
    EXPECT_EQ(first, (std::vector<std::pair<int, int>>{{0x46, 256}, {0x46, 256}, {0x46, 256}, {0x46, 192}}));
}

TEST_F(HpsMemTest, PictureSizeBeyondThePlanesIsRefused) {
    gPicY[0][0] = 123;
    unit().module(0).log.clear();
    keys.Type(" ");
    Hps_RdPict(961, 10, kLow, 0);
    EXPECT_EQ(gPicY[0][0], 123);
    EXPECT_TRUE(unit().module(0).log.empty());
    EXPECT_EQ(Errors(), std::vector<std::string>{"Hps_RdPict - Invalid picture size: 961 x 10"});
}

TEST_F(HpsMemTest, EditorShowsWordsAndKeepsTheViewInBounds) {
    Hps().Poke(kLow + 4, 0xA1B2C3D4);
    Hps().Poke(0x1FFFFFFC, 0x12345678);
    for (const std::string& k : {KeyPgUp, KeyLeft}) keys.Type(k);
    keys.Type(KeyEnd);
    keys.Type(KeyPgDn);
    keys.Type("I");
    Line("  1C00012F");
    keys.Type(KeyEsc);
    Edit();
    const Console& first = rec.frames.front().con;
    ExpectTexts(first, {{1, 1, "Add MB:0448 KB:0"},
                        {1, 37, "<M> Module (1-6): 1"},
                        {1, 64, "<O> Lp: 0"},
                        {3, 10, "03020100 07060504 "},
                        {4, 1, "1C000000 00000000 A1B2C3D4"}});
    // PgUp and Left at the low bound stay there.
    for (const auto& f : rec.frames) EXPECT_NE(f.con.RowText(4).substr(0, 8), "1BFFFE00");
    // End shows the last 512 bytes, and PgDn cannot go beyond them.
    EXPECT_TRUE(Shown(4, "1FFFFE00"));
    EXPECT_TRUE(Shown(19, "1FFFFFE0 00000000 00000000 00000000 00000000 00000000 00000000 00000000 12345678"));
    EXPECT_FALSE(Shown(4, "20000000"));
    EXPECT_EQ(Row(4).substr(0, 8), "1C000120");
}

// The editor's screen fills the rows to column 80 and not a column further: its header ends
// over the last word, and the last address's row and the legend stay on their rows.
TEST_F(HpsMemTest, EditorScreenStaysInsideColumn80) {
    Hps().Poke(0x1FFFFFFC, 0x12345678);
    keys.Type(KeyEnd);
    keys.Type(KeyEsc);
    WrapWatch wraps;
    Edit();
    EXPECT_EQ(wraps.Found(), "");
    const Console& last = rec.frames.back().con;
    EXPECT_EQ(last.RowText(3), std::string(9, ' ') + "03020100 07060504 0B0A0908 0F0E0D0C 13121110 17161514 1B1A1918 1F1E1D1C");
    EXPECT_EQ(last.RowText(19).substr(72), "12345678");
    EXPECT_EQ(last.RowText(20).substr(0, 6), "<ESC> ");
}

TEST_F(HpsMemTest, ZFillsRampOrElevens) {
    keys.Type("Z");
    keys.Type(KeyPgDn);
    keys.Type("z");
    keys.Type(KeyEsc);
    Edit();
    EXPECT_EQ(Hps().Peek(kLow), 0x03020100u);
    EXPECT_EQ(Hps().Peek(kLow + 0x1FC), 0xFFFEFDFCu);
    EXPECT_EQ(Hps().Peek(kLow + 0x200), 0x11111111u);
    EXPECT_EQ(Hps().Peek(kLow + 0x3FC), 0x11111111u);
    EXPECT_EQ(Hps().Peek(kLow + 0x400), 0u);
    EXPECT_TRUE(Shown(4, "1C000000 03020100 07060504"));
}

TEST_F(HpsMemTest, SaveTakesWholeBlocksInMemoryOrder) {
    for (uint32_t a = kLow; a < kLow + 0x300; a += 4) Hps().Poke(a, a * 2654435761u);
    keys.Type(KeyDown);
    keys.Type(KeyDown);
    keys.Type(KeyDown);
    keys.Type(KeyDown); // 0x1C000080
    SaveAs("101", "dump");
    EditUntilKeysRunOut();
    EXPECT_TRUE(Anywhere("Save from 0x1C000000 To 0x1C0001FF in file dump.Bin"));
    const auto bytes = FileBytes("dump.Bin");
    ASSERT_EQ(bytes.size(), 512u);
    for (uint32_t i = 0; i < 512; ++i) ASSERT_EQ(bytes[i], Hps().Peek(kLow + i, 1)) << i;
}

TEST_F(HpsMemTest, SaveOfNothingOnABlockBoundaryMakesAnEmptyFile) {
    SaveAs("", "none");
    keys.Type(KeyEsc);
    Edit();
    ASSERT_TRUE(std::filesystem::exists("none.Bin"));
    EXPECT_EQ(std::filesystem::file_size("none.Bin"), 0u);
}

TEST_F(HpsMemTest, SaveStopsAtTheHighBound) {
    keys.Type(KeyEnd);
    SaveAs("10000", "top");
    EditUntilKeysRunOut();
    EXPECT_EQ(std::filesystem::file_size("top.Bin"), 512u);
}

TEST_F(HpsMemTest, EscStopsASaveWithTheBlocksWrittenSoFar) {
    SaveAs("10000", "part");
    keys.Type(KeyEsc);
    keys.Type(KeyEsc);
    Edit();
    EXPECT_EQ(std::filesystem::file_size("part.Bin"), 256u);
}

TEST_F(HpsMemTest, LoadWritesBlocksAndStopsAtTheEndOfAShortFile) {
    {
        std::ofstream out("pic.Bin", std::ios::binary);
        for (int i = 0; i < 256 + 6; ++i) out.put(static_cast<char>(i * 7));
    }
    Hps().Poke(kLow + 0x104, 0xEEEEEEEE);
    Hps().Poke(kLow + 0x200, 0xCCCCCCCC);
    keys.Type("L");
    Line("1C000000");
    Line("1C000200");
    keys.Type(KeyEnter);
    keys.Type(" "); // the end-of-file message
    keys.Type(KeyEsc);
    Edit();
    EXPECT_EQ(Hps().Peek(kLow + 4, 1), 28u);
    EXPECT_EQ(Hps().Peek(kLow + 0xFF, 1), (0xFF * 7) & 0xFFu);
    EXPECT_EQ(Hps().Peek(kLow + 0x103, 1), (259 * 7) & 0xFFu);
    // Bytes 260 and 261 go in, the rest of that word and the next block stay.
    EXPECT_EQ(Hps().Peek(kLow + 0x104), 0xEEEE0000u | (261 * 7 & 0xFF) << 8 | (260 * 7 & 0xFF));
    EXPECT_EQ(Hps().Peek(kLow + 0x200), 0xCCCCCCCCu);
    EXPECT_TRUE(Anywhere("End of file pic.Bin at 0x1C000106: load stopped"));
}

TEST_F(HpsMemTest, LoadOutsideTheBoundsLeavesMemoryUntouched) {
    {
        std::ofstream out("pic.Bin", std::ios::binary);
        for (int i = 0; i < 512; ++i) out.put('\x55');
    }
    Hps().Poke(0x1BFFFF00, 0x01020304);
    keys.Type("L");
    Line("1BFFFF00");
    Line("1C000000");
    keys.Type(" ");
    keys.Type(KeyEsc);
    Edit();
    EXPECT_EQ(Hps().Peek(0x1BFFFF00), 0x01020304u);
    EXPECT_EQ(Hps().Peek(kLow), 0u);
    EXPECT_EQ(Errors(),
              std::vector<std::string>{"Load refused: 0x1BFFFF00 to 0x1C000000 is outside 0x1C000000 - 0x1FFFFFFF"});
}

TEST_F(HpsMemTest, ModuleKeyStepsTheSelection) {
    keys.Type("M");
    keys.Type(KeyEsc);
    int m = 0;
    Hps_MemEdit(kLow, kLow, kHigh, m);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(gCurMod, 1);
    EXPECT_TRUE(Shown(1, "<M> Module (1-6): 2"));
}

// The live view of a module that does not answer: the module is named once for the key, and
// the view leaves live mode rather than draw its dashes again and again, as fast as the
// processor goes, with no wait between its passes.
TEST_F(HpsMemTest, LiveViewOfAModuleThatDoesNotAnswerLeavesLiveMode) {
    Use(R"({"modules": {"slots": {"0": {"never_ack": true}}}})");
    keys.Type(" "); // the module's message as the editor opens
    keys.Type("O");
    keys.Type(" "); // its message for the key
    keys.Type(KeyEsc);
    Edit();
    EXPECT_EQ(Errors().size(), 2u);
    EXPECT_EQ(rec.frames.back().con.RowText(1).substr(63, 9), "<O> Lp: 0");
    EXPECT_EQ(rec.frames.back().con.RowText(4).substr(9, 8), "--------");
}

} // namespace
} // namespace k7q::test

