#include "ui/screen.h"

#include "support/fixture.h"

namespace k7q::test {
namespace {

using ScreenTest = K7qTest;

TEST_F(ScreenTest, HotKeysVertSkipsBlanksAndRestoresCursorAndColour) {
    Color(3, 1);
    Locate(2, 5);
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

} // namespace
} // namespace k7q::test
