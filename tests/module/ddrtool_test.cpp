/*
 * Checks the DDR tools of a simulated module: block fill and check first, then the screens that
 * dump, fill and save memory. Block tests call the tool, then compare simulated memory with the
 * returned error count and text. Screen tests queue keys before the call, since the screen takes
 * them in order while it runs, then look at recorded rows, memory and saved files. A queued space
 * answers an error message, so the number of spaces has to match the messages expected.
 */
#include "module/ddrtool.h"

#include "hwaccess/modreg.h"
#include "mod_fixture.h"
#include "platform/random.h"
#include "ui/numtext.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace k7q::test {
namespace {

class DdrTest : public ModSlotTest {
protected:
    // Takes a word address, a quarter of the byte address, and builds the word from byte 3 down,
    // so the lowest byte address ends up least significant.
    uint32_t Word(uint32_t wordAddr) {
        uint32_t w = 0;
        for (int b = 3; b >= 0; --b) w = w << 8 | Mod(0).MemByte(4 * wordAddr + b);
        return w;
    }
    void PutWord(uint32_t wordAddr, uint32_t w) { Mod(0).mem.Poke(4 * wordAddr, w, 4); }
};

TEST_F(DdrTest, Mode3FillCarriesItsSeedsAndChecksOk) {
    QZ27x_FillDDR_1KB(Sx, 5, 3, 0x1234, 0x77);
    // A block is 256 words, so block 5 starts at word 1280; the last seed goes to word 2 and the
    // first to word 3.
    EXPECT_EQ(Word(5 * 256 + 2), 0x77u);
    EXPECT_EQ(Word(5 * 256 + 3), 0x1234u);
    std::string text;
    // Starts at a value no clean check returns, so a count left unwritten fails the test.
    int errors = 99;
    QZ27x_ChkDDR_1KB(Sx, 5, 3, 0x1234, 0x77, 1, text, errors);
    EXPECT_EQ(errors, 0);
    // Four words of eight digits, each with a space, make the 36 characters before the verdict.
    EXPECT_EQ(text.substr(0, 36), HexZ(Word(5 * 256), 8) + " " + HexZ(Word(5 * 256 + 1), 8) + " 00000077 00001234 ");
    EXPECT_EQ(text.substr(36), "OK");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DdrTest, TwoPassesCheckTheXorOfBothPatterns) {
    // Pass 1 carries seed2 + 1 in word 2; both passes carry seed1 in word 3.
    QZ27x_FillDDR_1KB(Sx, 0, 3, 40, 9);
    // Seed 41 gives the pattern of pass 1, but leaves 9 and 41 in words 2 and 3; the loop replaces
    // them with 10 and 40 before the XOR. Word 2 thus becomes 9 ^ 10 = 3 and word 3 becomes 0.
    QZ27x_FillDDR_1KB(Sx, 1, 3, 41, 9);
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t p1 = Word(256 + i);
        if (i == 2) p1 = 10;
        if (i == 3) p1 = 40;
        PutWord(512 + i, Word(i) ^ p1);
    }
    std::string text;
    int errors = -5;
    QZ27x_ChkDDR_1KB(Sx, 2, 3, 40, 9, 2, text, errors);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(text.substr(text.size() - 2), "OK");
    // The same block is no single-pass pattern.
    QZ27x_ChkDDR_1KB(Sx, 2, 3, 40, 9, 1, text, errors);
    EXPECT_GT(errors, 200);
}

TEST_F(DdrTest, StuckBitIsCountedAndExpectedWordsShown) {
    // Word 4 of block 4 (byte 0x1010), its bit 3 stuck at the level the pattern does not have.
    QZ27x_FillDDR_1KB(Sx, 4, 3, 3, 0);
    // Byte 0x1010 is word 0x404, that is 4 * 256 + 4. Taking the opposite of the written bit makes
    // sure the fault shows, whatever the pattern holds there.
    const int level = (Word(0x404) & 8) ? 0 : 1;
    Use(R"({"modules": {"all": {"mem_stuck": {"addr": "0x1010", "bit": 3, "level": )" + std::to_string(level) +
        "}}}}");
    // Written again with the fault in place, so exactly one word differs.
    QZ27x_FillDDR_1KB(Sx, 4, 3, 3, 0);
    std::string text;
    int errors = 0;
    QZ27x_ChkDDR_1KB(Sx, 4, 3, 3, 0, 1, text, errors);
    EXPECT_EQ(errors, 1);
    EXPECT_NE(text.find("Ner=1  Exp: "), std::string::npos) << text;
}

TEST_F(DdrTest, Mode2PutsTheFirstDrawInTheMostSignificantByte) {
    QZ27x_FillDDR_1KB(Sx, 0, 2, 321, 0);
    // The same seed restarts the sequence, so these four draws are the ones the fill used for word
    // 0.
    Randomize(321);
    std::array<int, 4> d{};
    for (int& x : d) x = Rnd15() >> 7;
    EXPECT_EQ(Mod(0).MemByte(3), d[0]);
    EXPECT_EQ(Mod(0).MemByte(0), d[3]);
    // Modes 0 and 1 for comparison.
    QZ27x_FillDDR_1KB(Sx, 1, 1, 0x100, 0);
    EXPECT_EQ(Word(256 + 7), 0x107u);
}

TEST_F(DdrTest, FailedReadIsNeverOk) {
    Use(R"({"modules": {"all": {"never_ack": true}}})");
    std::string text = "old";
    int errors = 0;
    keys.TypeText("    ");
    QZ27x_ChkDDR_1KB(Sx, 0, 3, 1, 2, 1, text, errors);
    // -1 sets a failed read apart from a count of wrong words.
    EXPECT_EQ(errors, -1);
    EXPECT_EQ(text.find("OK"), std::string::npos);
    EXPECT_FALSE(Errors().empty());
}

TEST_F(DdrTest, RefusedSelectWordAndUnhandledMode) {
    int bad = 0x12;
    uint32_t w[4] = {};
    keys.TypeText("  ");
    EXPECT_FALSE(QZ27x_WrDDR(bad, 0, 4, w, 0));
    std::string text;
    int errors = 0;
    // Mode 2 can be filled but not checked, so it is reported.
    QZ27x_ChkDDR_1KB(Sx, 0, 2, 0, 0, 1, text, errors);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"QZ27x_WrDDR - Invalid value for Sx: 0x12",
                                                  "QZ27x_ChkDDR_1KB mode not managed 2"}));
    EXPECT_EQ(Mod(0).cmdCount[0x0C], 0);
}

// ---- Dump screens -------------------------------------------------------------------

TEST_F(DdrTest, DumpStepsFillsAndStaysInsideTheMemory) {
    // One position is 128 bytes, or 32 words, and a screen shows four positions.
    int pos = 0;
    std::string key;
    keys.Type("d");     // 1
    keys.Type("+");     // 5
    keys.Type("z");     // 128 words at byte 5 x 128
    keys.Type(KeyEnd);  // last screen
    keys.Type("u");
    keys.Type(KeyEnd);
    keys.Type("m");     // would pass the end
    keys.Type(KeyHome);
    keys.Type("u");     // below 0
    keys.Type("q");
    QZ27x_DDRDump(Sx, "DDR", pos, key);
    EXPECT_EQ(key, "q");
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(Word(5 * 32), 0x12345678u);
    EXPECT_EQ(Word(5 * 32 + 127), 0x12345678u);
    // The first word past the fill is untouched, so it covers 128 words and no more.
    EXPECT_EQ(Word(5 * 32 + 128), 0u);
    // The end screen read the last 512 bytes: every block read stayed inside.
    int badSize = 0;
    for (const auto& r : Mod(0).log) badSize += r.ack == 2;
    EXPECT_EQ(badSize, 0);
    // Position 0x3FFFFC times 32 is word 0x7FFFF80, 128 words before the end; divided by 8 it
    // gives KB 0x7FFFF.
    EXPECT_TRUE(rec.FindRow(2, "Add1KB:07FFFF  Pos:03FFFFC"));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DdrTest, DumpShowsWordsAndByteReversedView) {
    PutWord(0, 0x11223344);
    int pos = 0;
    std::string key;
    keys.Type("a");
    keys.Type(KeyEsc);
    QZ27x_DDRDump(Sx, "DDR", pos, key);
    EXPECT_TRUE(rec.FindRow(6, "00000000 11223344 00000000"));
    EXPECT_TRUE(rec.FindRow(6, "00000000 44332211 00000000"));
}

TEST_F(DdrTest, DumpOfAFailedReadShowsNothingStale) {
    PutWord(0, 0xCAFEBABE);
    // Only the first read is answered, so the screen draws once with data and once without.
    Use(R"({"modules": {"all": {"stop_ack_after": 1}}})");
    PutWord(0, 0xCAFEBABE);
    int pos = 0;
    std::string key;
    keys.Type(" ");     // redraw: this read fails
    keys.TypeText("     "); // the mailbox layer's messages
    keys.Type("q");
    QZ27x_DDRDump(Sx, "DDR", pos, key);
    rec.Finish();
    EXPECT_TRUE(rec.FindRow(6, "00000000 CAFEBABE"));
    // The last drawing has dashes where the first had the word.
    EXPECT_EQ(Cols(6, 10, 18), "-------- ");
}

TEST_F(DdrTest, Dump16BSavesWholeKbLeastSignificantByteFirst) {
    // Here a position is 256 bytes, so position 3 starts at word 192; 512 words make the 2 KB
    // saved.
    for (uint32_t i = 0; i < 512; ++i) PutWord(64 * 3 + i, 0xA0B0C000 + i);
    int pos = 3;
    std::string key;
    keys.Type("s");
    keys.Type(KeyIns);
    keys.TypeText("hbuf\r");
    keys.TypeText("2\r");
    keys.Type("q");
    QZ27x_DDRDump16B(Sx, "HBUF", pos, key);
    std::ifstream in(tmp / "hbuf.bin", std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(b.size(), 2048u);
    EXPECT_EQ(b[0], 0x00);
    EXPECT_EQ(b[3], 0xA0);
    EXPECT_EQ(b[4 * 300], 0x2C); // word 300 = ...C12C
    EXPECT_EQ(b[4 * 300 + 1], 0xC1);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DdrTest, Dump16BRefusesACountBeyondTheMemoryAndFillsTheScreen) {
    // Times 64 this is word 0x7FFFF80, leaving 128 words. No whole KB fits, hence the upper limit
    // of 0 in the message.
    int pos = 0x1FFFFE; // the last screen: 512 bytes, not one whole KB
    std::string key;
    keys.Type("s");
    keys.Type(KeyIns);
    keys.TypeText("big\r");
    keys.TypeText("1\r");
    keys.Type(" "); // the refusal
    keys.Type("f");
    keys.Type("q");
    QZ27x_DDRDump16B(Sx, "HBUF", pos, key);
    EXPECT_EQ(Errors(), std::vector<std::string>{"QZ27x_DDRDump16B - Number of 1KB out of range (1 to 0): 1"});
    EXPECT_FALSE(std::filesystem::exists(tmp / "big.bin"));
    // The fill after the refusal reaches the first and last word of the screen, so the refused
    // save did not end it.
    EXPECT_EQ(Word(0x7FFFF80), 0xFFFFFFFFu);
    EXPECT_EQ(Word(0x7FFFFFF), 0xFFFFFFFFu);
}

TEST_F(DdrTest, Dump16BReadFailingMidSaveLeavesNoFile) {
    // The screen's read and the first KB go through; the module then falls silent.
    Use(R"({"modules": {"all": {"stop_ack_after": 2}}})");
    int pos = 0;
    std::string key;
    keys.Type("s");
    keys.Type(KeyIns);
    keys.TypeText("part\r");
    keys.TypeText("3\r");
    keys.Type(" ");
    // No q is queued: the run ends when the keys do.
    RunUntilKeysRunOut([&] { QZ27x_DDRDump16B(Sx, "HBUF", pos, key); });
    // The module's failure is the save's one message.
    EXPECT_EQ(Errors(), std::vector<std::string>{"nMod=0 Cmd 0x0D: ACK time out!"});
    EXPECT_FALSE(std::filesystem::exists(tmp / "part.bin"));
    // The temporary file must go too, although the first KB had been read.
    EXPECT_FALSE(std::filesystem::exists(tmp / "part.bin.tmp~"));
}

TEST_F(DdrTest, View32StepsByWordIndex) {
    PutWord(0x4008, 0xDEADBEEF);
    // The index counts words: p adds 0x4000, + adds 8, Ctrl-PgUp takes off 0x800 and u takes off
    // 1. The typed number is read as hexadecimal, so 10 means 16.
    int index = 0;
    std::string key;
    keys.Type("p");    // 0x4000
    keys.Type("+");    // 0x4008
    keys.Type(KeyCtlPgUp); // 0x3808
    keys.Type("i");
    keys.TypeText("10\r"); // 0x10
    keys.Type("u");    // 0xF
    keys.Type("x");
    QZ27x_DDRView32(Sx, "V32", index, key);
    EXPECT_EQ(index, 0xF);
    EXPECT_EQ(key, "x");
    EXPECT_TRUE(rec.FindRow(6, "00004008 DEADBEEF"));
    EXPECT_TRUE(rec.FindRow(6, "00003808 "));
    EXPECT_TRUE(rec.FindRow(2, "Ad1KB"));
}

} // namespace
} // namespace k7q::test
