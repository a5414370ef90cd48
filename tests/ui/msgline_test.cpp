#include "ui/msgline.h"

#include "platform/program.h"
#include "state/globals.h"
#include "support/fixture.h"

namespace k7q::test {
namespace {

using MsgLineTest = K7qTest;

TEST_F(MsgLineTest, TextIsFittedToColumns2To79) {
    struct Case {
        std::string text;
        std::string shown; // columns 2..79
        int cursorCol;     // -1: where printing ended
    } cases[] = {
        {"", std::string(78, ' '), 4},
        {"Hello", " Hello" + std::string(72, ' '), 9},
        {std::string(77, 'x'), " " + std::string(77, 'x'), -1},
        {std::string(100, 'y'), " " + std::string(77, 'y'), -1},
    };
    for (const auto& c : cases) {
        Cls();
        Color(3, 1);
        Locate(24, 1);
        Print("#");
        Locate(24, 80);
        Print("#");
        Color(7, 0);
        Locate(5, 7);
        MsgLine(0, 24, 12, 15, c.text);
        std::string row = Row(24);
        EXPECT_EQ(row.substr(1, 78), c.shown);
        // Columns 1 and 80 keep their colours, but not a character of what was under the
        // message.
        for (int col : {1, 80}) {
            EXPECT_EQ(CellAt(24, col), (Cell{' ', 3, 1})) << col;
        }
        EXPECT_EQ(CellAt(24, 2).bg, 12);
        EXPECT_EQ(CellAt(24, 79).fg, 15);
        EXPECT_EQ(CsrLin(), 24);
        EXPECT_EQ(Pos(), c.cursorCol > 0 ? c.cursorCol : 80) << c.text.size();
    }
}

TEST_F(MsgLineTest, NestedMessagesRestoreTheirOwnColourAndCursor) {
    Color(3, 1);
    Locate(5, 10);
    MsgLine(0, 24, 2, 15, "first");
    Color(6, 0);
    Locate(7, 20);
    MsgLine(0, 23, 5, 15, "second");
    MsgLine(1, 24, 0, 0, "");
    EXPECT_EQ(CurFg(), 3);
    EXPECT_EQ(CurBg(), 1);
    EXPECT_EQ(CsrLin(), 5);
    EXPECT_EQ(Pos(), 10);
    EXPECT_EQ(Row(24).substr(0, 79), std::string(79, ' '));
    EXPECT_EQ(Row(23).substr(1, 7), " second");
    MsgLine(1, 23, 0, 0, "");
    EXPECT_EQ(CurFg(), 6);
    EXPECT_EQ(CurBg(), 0);
    EXPECT_EQ(CsrLin(), 7);
    EXPECT_EQ(Pos(), 20);
    // Mode 2 restores without blanking.
    MsgLine(0, 22, 1, 15, "kept");
    MsgLine(2, 22, 0, 0, "");
    EXPECT_EQ(Row(22).substr(1, 5), " kept");
}

TEST_F(MsgLineTest, AMessageWithinAnotherOnTheSameRowGivesBackEachOnesColours) {
    // A notice stands on row 24 while a long poll runs, and an error comes up in the poll.
    Color(7, 0);
    Locate(6, 2);
    MsgLine(0, 24, 5, 15, "notice");
    std::string key;
    keys.Type(" ");
    MsgLineWait(24, 12, 15, "error", key, 0);
    // The error gives back the notice's colours, the notice then the screen's.
    EXPECT_EQ(CurFg(), 15);
    EXPECT_EQ(CurBg(), 5);
    MsgLine(1, 24, 5, 15, "");
    EXPECT_EQ(CurFg(), 7);
    EXPECT_EQ(CurBg(), 0);
    EXPECT_EQ(CsrLin(), 6);
    EXPECT_EQ(Pos(), 2);
}

TEST_F(MsgLineTest, PlainMessageKeepsTheRowsSavedState) {
    Color(3, 1);
    Locate(5, 10);
    MsgLine(0, 24, 2, 15, "first");
    Color(6, 0);
    Locate(9, 30);
    MsgLinePlain(24, 4, 14, "plain");
    EXPECT_EQ(Row(24).substr(1, 6), " plain");
    EXPECT_EQ(CurFg(), 0);
    EXPECT_EQ(CurBg(), 0);
    MsgLine(1, 24, 0, 0, "");
    EXPECT_EQ(CurFg(), 3);
    EXPECT_EQ(CurBg(), 1);
    EXPECT_EQ(CsrLin(), 5);
    EXPECT_EQ(Pos(), 10);
}

TEST_F(MsgLineTest, TimedWaitRunsItsFullTimeAndReturnsTheKeyPressedDuringIt) {
    std::string key = "?";
    MsgLineWait(24, 5, 15, "notice", key, 2000);
    EXPECT_EQ(key, "");
    EXPECT_EQ(NowUs(), 2'000'000u);

    keys.Type("k", NowUs() + 500'000);
    MsgLineWait(24, 5, 15, "notice", key, 2000);
    EXPECT_EQ(key, "k");
    EXPECT_EQ(NowUs(), 4'000'000u);
    EXPECT_EQ(Row(24).substr(0, 79), std::string(79, ' '));
}

TEST_F(MsgLineTest, NoticesShowOnceOnTheMessageLineAndLeaveAKeyWaiting) {
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    Locate(24, 1);
    Print("menu row");
    Locate(3, 4);
    PostNotice("Graphics frames not written: disk full");
    PostNotice("Graphics frames not written: disk full");
    ShowNotices();
    const auto* f = rec.FindRow(24, "Graphics frames not written: disk full");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->con.At(24, 3).bg, 4);
    EXPECT_EQ(NowUs(), 2'000'000u) << "one showing of two seconds, the repeat was dropped";
    EXPECT_EQ(Row(24), std::string(80, ' '));
    EXPECT_EQ(CsrLin(), 3);
    // A key cuts the showing short and stays for the screen.
    PostNotice("Terminal is 70x20: needs 80x25, part of the screen is not shown");
    keys.Type("k", 2'500'000);
    ShowNotices();
    EXPECT_LT(NowUs(), 2'600'000u);
    EXPECT_EQ(Inkey(), "k");
    ShowNotices();
    EXPECT_LT(NowUs(), 2'600'000u) << "nothing left to show";
    SetConsolePresenter(nullptr);
}

// A name from the disk or a device can carry any byte: in a message its control characters
// are written out, so none moves the cursor, scrolls the screen or reaches the terminal.
TEST_F(MsgLineTest, ControlCharactersOfAMessageAreWrittenOut) {
    const std::string text = "ViewFile - a\nb\x1B[2J\tc\rd\x7F: not found";
    const std::string shown = "ViewFile - a\\nb\\x1B[2J\\tc\\rd\\x7F: not found";
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    Locate(23, 1);
    Print("row 23");
    Locate(25, 1);
    Print("row 25");
    Locate(5, 7);
    MsgLine(0, 24, 12, 15, text);
    EXPECT_EQ(Row(24).substr(1, 78), " " + shown + std::string(77 - shown.size(), ' '));
    EXPECT_EQ(CsrLin(), 24);
    EXPECT_EQ(Pos(), static_cast<int>(shown.size()) + 4);
    MsgLine(1, 24, 12, 15, text);
    keys.Type(" ");
    ErrMsg(text);
    const auto* f = rec.FindRow(24, shown);
    ASSERT_NE(f, nullptr) << "the error message, written out";
    for (int row = 1; row <= kConRows; ++row) {
        const std::string want = row == 23 ? "row 23" : row == 25 ? "row 25" : "";
        if (row == 24) continue;
        EXPECT_EQ(f->con.RowText(row).substr(0, want.size() + 1), want + " ") << row;
    }
    for (const auto& frame : rec.frames)
        for (int row = 1; row <= kConRows; ++row)
            for (int col = 1; col <= kConCols; ++col) {
                const auto ch = static_cast<unsigned char>(frame.con.At(row, col).ch);
                ASSERT_TRUE(ch >= 0x20 && ch != 0x7F) << row << "," << col;
            }
    SetConsolePresenter(nullptr);
}

// A refusal longer than the row keeps the routine, the file's name and the reason whole:
// its paths (of slashes or backslashes, blanks in their folders' names or not) lose their middles,
// the longest first, then their heads; a link's target, whose name the text gave before, keeps
// its share and loses its end. A text still too long loses the middle of the words before
// the name; a name too long for the row loses its own middle; a text naming no file is cut at
// its end.
TEST_F(MsgLineTest, ALongFileRefusalShortensThePathsMiddles) {
    const std::string deep = "/home/technician/K7QConfig/shares/production/nomount";
    struct Case {
        std::string text, shown;
    } cases[] = {
        {"QZ27x_LdEeprDef - " + deep +
             "/K7QParam.prm: dangling link to /mnt/fileserver/production/k7q/K7QParam.prm",
         "QZ27x_LdEeprDef - .../K7QParam.prm: dangling link to /mnt/fileserver/..."},
        {"Tqva_PIC_Version: \\PIC\\T9bTqva_Pic.dat: dangling link to /mnt/no-share/T9bTqva_Pic.dat",
         "Tqva_PIC_Version: \\PIC\\T9bTqva_Pic.dat: dangling link to /mnt/no-share/..."},
        {"ViewFile - " + deep + "/looped/Hexcode.txt: Too many levels of symbolic links",
         "ViewFile - /home/.../looped/Hexcode.txt: Too many levels of symbolic links"},
        {"I2CDump - Cannot write file: " + deep + "/I2CDump.txt (No such file or directory)",
         "I2CDump - Cannot write file: .../I2CDump.txt (No such file or directory)"},
        {"Cannot write " + std::string(90, 'd') + "/TempHist.txt (Read-only file)",
         "Cannot write .../TempHist.txt (Read-only file)"},
        {"Number out of range, not taken: " + std::string(60, '1') + " and 1/2",
         "Number out of range, not taken: " + std::string(45, '1')},
        {"Short " + deep, "Short " + deep},
        // Folders with blanks in their names.
        {"SaveParam - Cannot write file: /home/technician/My Documents/K7Q service files/dumps of the "
         "week/K7QParam.prm (Permission denied)",
         "SaveParam - Cannot write file: /home/.../K7QParam.prm (Permission denied)"},
        // A path of backslashes.
        {"Tqva_PIC_Version - C:\\K7QConfig\\production data\\firmware\\boards of 2026\\PIC\\T9bTqva_Pic.dat: "
         "Permission denied",
         "Tqva_PIC_Version - C:\\...\\PIC\\T9bTqva_Pic.dat: Permission denied"},
        // A bare name too long for the routine's words around it.
        {"SpiFlashDump - Cannot write file: flash_dump_of_module_A_after_the_long_soak_test.bin (Permission "
         "denied)",
         "...flash_dump_of_module_A_after_the_long_soak_test.bin (Permission denied)"},
        // The frames' notice: a short path, the routine's words long.
        {"Graphics frames not written: cannot write /tmp/k7q/frames/looped/frame-0001.png (Too many levels "
         "of "
         "symbolic links)",
         "Graphics ...write .../frame-0001.png (Too many levels of symbolic links)"},
        // A name longer than the row.
        {"SpiFlashDump - Cannot write file: " + std::string(70, 'n') + ".bin (Permission denied)",
         "SpiFlashDump - Cannot write file: " + std::string(10, 'n') + "..." + std::string(6, 'n') +
             ".bin (Permission denied)"},
        // A name amid the words, its reason after it.
        {"QZ27x_GXC_File_NxVar - File:set.gxc -> 8796093022208 bytes, over the 4 MiB limit",
         "QZ27x_GXC...NxVar - File:set.gxc -> 8796093022208 bytes, over the 4 MiB limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MsgLine(0, 24, 12, 15, c.text);
        ASSERT_LE(c.shown.size(), kMsgLineWidth);
        EXPECT_EQ(Row(24).substr(2, 77), c.shown + std::string(kMsgLineWidth - c.shown.size(), ' '));
        MsgLine(1, 24, 12, 15, c.text);
    }
}

TEST_F(MsgLineTest, HomeAtAnErrorMessageEndsTheProgram) {
    Color(14, 1);
    keys.Type(KeyHome);
    EXPECT_EQ(ExpectEnd([] { ErrMsg("Some error"); }), 0);
    // The screen was cleared to light grey on the background colour.
    EXPECT_EQ(Row(24), std::string(80, ' '));
    EXPECT_EQ(CurFg(), 7);
    EXPECT_EQ(CurBg(), 0);
}

TEST_F(MsgLineTest, OtherKeysAtAnErrorMessageContinue) {
    keys.Type("x");
    ErrMsg("Some error");
    EXPECT_EQ(Row(24).substr(0, 79), std::string(79, ' '));
    EXPECT_EQ(keys.Pending(), 0u);
}

TEST_F(MsgLineTest, HomeAtPressAnyKeyDoesNotEndTheProgram) {
    keys.Type(KeyHome);
    Locate(5, 7);
    PressAnyKey();
    EXPECT_EQ(keys.Pending(), 0u);
    // A line break, the text, then two line breaks.
    EXPECT_EQ(Row(6).substr(0, 26), "Press any key to continue ");
    EXPECT_EQ(CsrLin(), 8);
    EXPECT_EQ(Pos(), 1);
}

TEST_F(MsgLineTest, KeyFlushDropsTypedAheadKeysWithoutWaiting) {
    keys.TypeText("abc");
    KeyFlush();
    EXPECT_EQ(keys.Pending(), 0u);
    EXPECT_EQ(NowUs(), 0u);
}

TEST_F(MsgLineTest, WaitKeyWithNoKeysLeftFailsInsteadOfHanging) {
    std::string key;
    EXPECT_THROW(WaitKey(key), NoMoreKeys);
}

TEST_F(MsgLineTest, ContAbortPromptReturnsF9AndEndsOnF10) {
    std::string key;
    keys.Type("z");
    keys.Type(KeyF9);
    ContAbortPrompt(24, 4, 15, "Error here", key);
    EXPECT_EQ(key, KeyF9);
    keys.Type(KeyF10);
    EXPECT_EQ(ExpectEnd([&] { ContAbortPrompt(24, 4, 15, "Error here", key); }), 0);
}

} // namespace
} // namespace k7q::test
