/*
 * Draws on the emulated text screen, then reads cells back to check characters, colours and
 * cursor. Expected frame bytes are code page 437 line characters. The date test at the end needs
 * no screen and compares returned text alone.
 */
#include "ui/screen.h"

#include "support/fixture.h"

namespace k7q::test {
namespace {

using ScreenTest = K7qTest;

TEST_F(ScreenTest, HotKeysVertSkipsBlanksAndRestoresCursorAndColour) {
    Color(3, 1);
    Locate(2, 5);
    // Character n of the string goes to row 14 + n, so the blank falls on row 15 and must leave
    // that cell's colour at 7.
    HotKeysVert(14, 10, "0 2", 14, 0);
    EXPECT_EQ(CellAt(14, 10).ch, '0');
    EXPECT_EQ(CellAt(14, 10).fg, 14);
    EXPECT_EQ(CellAt(15, 10).fg, 7); // untouched
    EXPECT_EQ(CellAt(16, 10).ch, '2');
    EXPECT_EQ(CsrLin(), 2);
    EXPECT_EQ(Pos(), 5);
    EXPECT_EQ(CurFg(), 3);
    EXPECT_EQ(CurBg(), 1);
}

TEST_F(ScreenTest, DrawBoxCornersAndJoins) {
    // The last two arguments pick the top and bottom ends: 1 draws real corners, 0 draws tees that
    // join a neighbouring frame.
    DrawBox(13, 1, 23, 80, 0, 1);
    EXPECT_EQ(CellAt(13, 1).ch, 0xC3);
    EXPECT_EQ(CellAt(13, 80).ch, 0xB4);
    EXPECT_EQ(CellAt(23, 1).ch, 0xC0);
    EXPECT_EQ(CellAt(23, 80).ch, 0xD9);
    for (int r = 14; r <= 22; ++r) {
        EXPECT_EQ(CellAt(r, 1).ch, 0xB3);
        EXPECT_EQ(CellAt(r, 80).ch, 0xB3);
        EXPECT_EQ(CellAt(r, 2).ch, ' ');
    }
    DrawBox(1, 1, 4, 10, 1, 0);
    EXPECT_EQ(CellAt(1, 1).ch, 0xDA);
    EXPECT_EQ(CellAt(1, 10).ch, 0xBF);
    EXPECT_EQ(CellAt(4, 1).ch, 0xC3);
    EXPECT_EQ(CellAt(4, 10).ch, 0xB4);
}

TEST_F(ScreenTest, DrawGridFramesTheCellsAndLeavesThemAlone) {
    Locate(3, 3);
    Print("keep");
    // Three columns of 4 and two rows of cells take 1 + 3 * 5 = 16 columns (2 to 17) and 2 + 2 = 4
    // rows (2 to 5).
    DrawGrid(2, 2, 3, 4, 2, 1, 1);
    ExpectTexts({{2, 2, "\xDA\xC4\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC4\xBF"},
                 {3, 2, "\xB3keep\xB3    \xB3    \xB3 "},
                 {4, 2, "\xB3    \xB3    \xB3    \xB3"},
                 {5, 2, "\xC0\xC4\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC4\xD9"}});
    // Joined to tables above and below; the clearing form blanks the cells.
    DrawGridClear(2, 2, 3, 4, 2, 0, 0);
    EXPECT_EQ(Cols(2, 2, 17), "\xC3\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC4\xB4");
    EXPECT_EQ(Cols(3, 2, 17), "\xB3    \xB3    \xB3    \xB3");
    EXPECT_EQ(Cols(5, 2, 17), Cols(2, 2, 17));
}

// Seconds are dropped, not rounded: 1700000000 is 22:13:20. Times before 1970 need division that
// rounds down, so -60 is day -1 plus 86340 seconds, or 23:59.
TEST_F(ScreenTest, UnixTimeStr) {
    struct Case {
        int64_t seconds;
        const char* text;
    } cases[] = {
        {0, "01/01/70 00:00"},          {86400 - 1, "01/01/70 23:59"},
        {86400, "02/01/70 00:00"},      {951782400, "29/02/00 00:00"}, // 2000 is a leap year
        {1700000000, "14/11/23 22:13"}, {2147483647, "19/01/38 03:14"},
        {4102444800, "01/01/00 00:00"}, // 2100
        {-60, "31/12/69 23:59"},
    };
    for (const auto& c : cases) {
        std::string text;
        UnixTimeStr(c.seconds, text);
        EXPECT_EQ(text, c.text) << c.seconds;
    }
}

} // namespace
} // namespace k7q::test
