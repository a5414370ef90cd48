/*
 * Draws eye maps and EOM matrices with known counts and reads single pixels back from the graphics
 * screen, where expected values are palette numbers and expected positions repeat the drawing's
 * geometry. Two tests look at no pixels: one takes the opening figures out of a map, the other
 * compares the text file written from a matrix. The accumulating draw modes carry state from one
 * call to the next, so the order of calls inside that test is part of what it checks.
 */
#include "module/eyeplot.h"

#include "platform/files.h"
#include "platform/gfx.h"
#include "ui/gfxscreen.h"
#include "hwaccess/mbx_fixture.h"

#include <fstream>
#include <sstream>

namespace k7q::test {
namespace {

class EyePlotTest : public MailboxTest {
protected:
    void SetUp() override {
        MailboxTest::SetUp();
        GfxScreenInit();
    }
    // Reverse order of SetUp: the graphics screen is closed while the mailbox fixture beneath it
    // is still up.
    void TearDown() override {
        GfxScreenClose();
        MailboxTest::TearDown();
    }
    int64_t At(int x, int y) { return Gfx().Point(x, y); }
};

// A cell starts at x + 2 * row + 1 and y + 63 - 2 * phase and covers the next pixel both ways: row
// 5 gives 11 and 12, phase 3 gives 57 and 58.
TEST_F(EyePlotTest, OneCellIsATwoByTwoBlockAtItsRowAndPhase) {
    EyeMap eye;
    eye.At(5, 3) = 20; // red in the large drawing
    const int x = 170, y = 255;
    QZ27x_DrawEye(x, y, eye, 0, 1);
    for (int dx : {11, 12})
        for (int dy : {57, 58}) EXPECT_EQ(At(x + dx, y + dy), 12) << dx << "," << dy;
    // The neighbours left, right, above and below must stay background, which catches a block that
    // is too large or shifted by one pixel.
    for (auto [dx, dy] : {std::pair{10, 57}, {13, 57}, {11, 56}, {11, 59}}) EXPECT_EQ(At(x + dx, y + dy), 0);
    EXPECT_EQ(At(x, y), 15);
    // The frame encloses 64 rows and 63 phases of two pixels each, 128 by 126, which puts its far
    // corner at +129, +127.
    EXPECT_EQ(At(x + 129, y + 127), 15);
    EXPECT_EQ(At(x + 30, y + 63), 10);
    EXPECT_EQ(At(x + 64, y + 100), 10);
    EXPECT_EQ(CurFg(), 7);
}

// The counts sit on both sides of each class limit. The large drawing changes colour at 16, 128
// and 1024, the small one at 16, 256 and 4096, the EOM one at 8, 32 and 256, so a count of 128 is
// already 1 in the large drawing but still 12 in the small one.
TEST_F(EyePlotTest, ColourClassesOfEachDrawing) {
    struct Case {
        int32_t count;
        int large, small, eom;
    } cases[] = {
        {0, 0, 0, 0},        {1, 14, 14, 14},     {7, 14, 14, 14},   {8, 14, 14, 12},    {15, 14, 14, 12},
        {16, 12, 12, 12},    {31, 12, 12, 12},    {32, 12, 12, 1},   {127, 12, 12, 1},   {128, 1, 12, 1},
        {255, 1, 12, 1},     {256, 1, 1, 8},      {1023, 1, 1, 8},   {1024, 8, 1, 8},    {4095, 8, 1, 8},
        {4096, 8, 8, 8},     {65535, 8, 8, 8},
    };
    for (const auto& c : cases) {
        EyeMap eye;
        // A negative phase lies below the centre line: -4 is 8 pixels down in the large drawing
        // and 4 in the small one, which has one pixel per cell step.
        eye.At(10, -4) = c.count;
        QZ27x_DrawEye(10, 255, eye, 0, 0);
        EXPECT_EQ(At(10 + 21, 255 + 8 + 63), c.large) << c.count;
        QZ27x_DrawEyeSmall(200, 100, eye, 0, 0);
        EXPECT_EQ(At(200 + 11, 100 + 4 + 32), c.small) << c.count;
        EomMatrix m{};
        m[3][5] = c.count;
        DrawEomEye(1, 0, m, 0, 0);
        EXPECT_EQ(At(160 + 7, 2 * 5 + 123), c.eom) << c.count;
    }
}

// Mode 1 starts the memory afresh from the map it draws, mode 2 shows the worse of memory and map.
// The 8 that returns after the mode 0 call proves that the memory survived it; after the clean
// mode 1 call it is gone.
TEST_F(EyePlotTest, AccumulationKeepsTheWorstClassUntilModeOne) {
    EyeMap grey, clean;
    grey.At(0, 5) = 5000;
    auto cell = [&] { return At(10 + 1, 255 + 53); };
    QZ27x_DrawEye(10, 255, grey, 1, 2);
    EXPECT_EQ(cell(), 8);
    QZ27x_DrawEye(10, 255, clean, 2, 2);
    EXPECT_EQ(cell(), 8);
    QZ27x_DrawEye(10, 255, clean, 0, 2); // mode 0 neither reads nor changes the memory
    EXPECT_EQ(cell(), 0);
    QZ27x_DrawEye(10, 255, clean, 2, 2);
    EXPECT_EQ(cell(), 8);
    QZ27x_DrawEye(10, 255, clean, 1, 2);
    EXPECT_EQ(cell(), 0);
    QZ27x_DrawEye(10, 255, clean, 2, 2);
    EXPECT_EQ(cell(), 0);
}

TEST_F(EyePlotTest, SlotAndRowOffsetAreCheckedBeforeAnythingIsDrawn) {
    EyeMap eye;
    EomMatrix m{};
    AnswerErrors(4);
    const uint64_t before = Gfx().Version();
    QZ27x_DrawEye(10, 255, eye, 1, 4);
    QZ27x_DrawEyeSmall(10, 255, eye, 2, -1);
    DrawEomEye(0, 0, m, 1, 7);
    DrawEomEye(0, 64, m, 1, 0);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"QZ27x_DrawEye - Invalid slot: 4", "QZ27x_DrawEyeSmall - Invalid slot: -1",
                                                  "DrawEomEye - Invalid slot: 7", "DrawEomEye - Invalid row offset: 64"}));
    EXPECT_EQ(At(10, 255), 0); // no frame: only the message line changed
    (void)before;
}

// Screen column c shows matrix row (c + offset) % 64: with offset 10 the last column, 63, shows
// row 73 - 64 = 9.
TEST_F(EyePlotTest, EomRowOffsetRotatesTheColumns) {
    EomMatrix m{};
    m[10][0] = 300; // grey
    m[9][0] = 10;   // red
    DrawEomEye(0, 10, m, 0, 0);
    EXPECT_EQ(At(10 + 1, 123), 8);       // first column: row 10
    EXPECT_EQ(At(10 + 2 * 63 + 1, 123), 12); // last column: row 9
    EXPECT_EQ(At(10, 122), 15);
    EXPECT_EQ(At(74, 200), 10);
}

TEST_F(EyePlotTest, QuickEyeMarks) {
    // No eye: only the frame and the centre lines on black.
    Gfx().Box(0, 250, 300, 399, 12, true);
    QZ27x_DrawEyeMark(10, 255, -1, 0, 0, 0, 0);
    EXPECT_EQ(At(10, 255), 15);
    EXPECT_EQ(At(40, 280), 0);
    EXPECT_EQ(At(40, 255 + 63), 10);
    // 14 is the colour of the mark lines; the loops cover exactly the inside of the frame.
    int yellow = 0;
    for (int y = 256; y < 382; ++y)
        for (int x = 11; x < 139; ++x) yellow += At(x, y) == 14;
    EXPECT_EQ(yellow, 0);
    // An eye: the four lines meet the edge points.
    QZ27x_DrawEyeMark(10, 255, 10, 50, 30, -12, 14);
    // A slanted line may round to a neighbouring pixel, so one pixel of slack is given. The points
    // tested are the middles of the four lines: from (21, 63) to (62, 39) the middle is about (41,
    // 51).
    auto near = [&](int x, int y) {
        bool any = false;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) any |= At(x + dx, y + dy) == 14;
        return any;
    };
    // Bottom (x + 21) and top (x + 102) on the centre line, to the middle row (x + 62) at
    // the left edge (y + 39) and the right edge (y + 92).
    EXPECT_TRUE(near(10 + 41, 255 + 51));
    EXPECT_TRUE(near(10 + 41, 255 + 77));
    EXPECT_TRUE(near(10 + 82, 255 + 51));
    EXPECT_TRUE(near(10 + 82, 255 + 77));
    EXPECT_EQ(At(10 + 62, 255 + 39), 14);
    EXPECT_EQ(At(10 + 62, 255 + 92), 14);
}

TEST_F(EyePlotTest, OpeningFigures) {
    EyeMap eye;
    // Starts from a closed eye and clears a cross: four full rows and the three middle phases of
    // every row.
    for (auto& row : eye.cell) row.fill(5000);
    for (int row = 30; row <= 33; ++row)
        for (int p = -31; p <= 31; ++p) eye.At(row, p) = 0;
    for (int row = 0; row < 64; ++row)
        for (int p = -1; p <= 1; ++p) eye.At(row, p) = 0;
    eye.At(40, 5) = 20;  // marginal, right
    eye.At(20, -5) = 3;  // marginal, left
    int cr, cl, mr, ml, v, h;
    QZ27x_EyeOpening(eye, cr, cl, mr, ml, v, h);
    EXPECT_EQ(v, 63);
    EXPECT_EQ(h, 62);
    EXPECT_EQ(mr, 1);
    EXPECT_EQ(ml, 1);
    // Left: phases below 0 and phase 0 in rows 32-63; right the rest.
    EXPECT_EQ(cl, 4 * 31 + 60 + 32);
    // Each side has 4 * 31 cells from the full rows, one cell from each of the other 60 rows and
    // half of phase 0, 216 in all.
    EXPECT_EQ(cr, 4 * 31 + 60 + 32);
    // A count in the centre row makes the height of that phase 0, and the result is the rounded
    // mean of the three middle phases: 127 / 3 = 42.
    eye.At(32, 0) = 1; // phase 0 not clean at row 32
    QZ27x_EyeOpening(eye, cr, cl, mr, ml, v, h);
    EXPECT_EQ(v, (63 + 0 + 63 + 1) / 3);
}

TEST_F(EyePlotTest, EomTextFileWithCrLf) {
    EomMatrix ones;
    for (auto& row : ones) row.fill(1);
    WrEomTxt(ones);
    std::ifstream in(tmp / "EOM.txt", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string value;
    for (int i = 0; i < 64; ++i) value += "0001 ";
    std::string golden;
    for (int r = 0; r < 64; ++r) golden += value + "\r\n";
    for (int r = 0; r < 64; ++r) golden += "00000032 00000032 0001\r\n";
    EXPECT_EQ(ss.str(), golden);

    EomMatrix m{};
    m[0][0] = 0xABC;
    m[0][40] = 7;
    m[63][63] = 0x1FFFF; // only four digits are written
    WrEomTxt(m);
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadLines((tmp / "EOM.txt").string(), lines, 1 << 20));
    ASSERT_EQ(lines.size(), 128u);
    EXPECT_EQ(lines[0].substr(0, 10), "0ABC 0000 ");
    // A cell takes five characters, so column 40 starts at 200 and column 63 at 315.
    EXPECT_EQ(lines[0].substr(200, 5), "0007 ");
    EXPECT_EQ(lines[63].substr(315), "FFFF ");
    // The second 64 lines begin with decimal sums of columns 0-31 and 32-63: 0xABC is 2748 and
    // column 40 adds 7 to the other half. The sums keep the full 131071 of the last row although
    // its hex text is cut to FFFF.
    EXPECT_EQ(lines[64], "00002748 00000007 0ABC");
    EXPECT_EQ(lines[127], "00000000 00131071 FFFF");
}

} // namespace
} // namespace k7q::test
