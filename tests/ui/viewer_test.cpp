/*
 * Runs the full-screen text viewer on scripted keys and reads the result off the emulated screen.
 * Keys are queued before each call, because the viewer consumes them until Esc and returns only
 * then. Most tests go through one helper that hands back the position field of the bottom row; the
 * others call the viewer directly to check bad counts, files and error messages.
 */
#include "ui/viewer.h"

#include "platform/console.h"
#include "state/globals.h"
#include "support/fixture.h"
#include "ui/msgline.h"

#include <filesystem>
#include <fstream>

namespace k7q::test {
namespace {

class ViewerTest : public K7qTest {
protected:
    // Lines "line 1" ... "line n" at indices 1..n.
    static std::vector<std::string> Numbered(int n) {
        // Index 0 holds an unused empty string, so n lines make a vector of n + 1 and the highest
        // valid count is size - 1.
        std::vector<std::string> v(1);
        for (int i = 1; i <= n; ++i) v.push_back("line " + std::to_string(i));
        return v;
    }
    // Shows the lines, types the keys and Esc; returns the "L:.... P:..." field.
    std::string View(const std::vector<std::string>& lines, int count,
                     const std::vector<std::string>& typed) {
        for (const auto& k : typed) keys.Type(k);
        keys.Type(KeyEsc);
        ViewTxtArray("Title", lines, count);
        // The viewer leaves its last frame on the screen, so the field can still be read after it
        // returns.
        return Cols(25, 66, 77);
    }
};

TEST_F(ViewerTest, ShortTextAndItsFrame) {
    auto lines = Numbered(5);
    EXPECT_EQ(View(lines, 5, {KeyDown, KeyPgDn, KeyX56}), "L:0001 P:001");
    ExpectTexts({{1, 4, "Title"},
                 {1, 66, "V:0005 H:006"},
                 {25, 4, "<Lf><Rg><Home><End> <Up><Dw><Pu><Pd><CtlPu><CtlPd> <ESC>"}});
    for (int r = 2; r <= 6; ++r)
        EXPECT_EQ(Cols(r, 3, 78), "line " + std::to_string(r - 1) + std::string(70, ' '));
    for (int r = 7; r <= 24; ++r) EXPECT_EQ(Cols(r, 3, 78), std::string(76, ' ')) << r;
    EXPECT_EQ(CellAt(2, 3).bg, 0);
    EXPECT_EQ(CellAt(1, 4).bg, 1);
    EXPECT_EQ(CurFg(), 7);
    EXPECT_EQ(CurBg(), 0);
}

TEST_F(ViewerTest, VerticalKeysAreClampedAndBothLastPageKeysWork) {
    auto lines = Numbered(100);
    struct Case {
        std::vector<std::string> keys;
        const char* field;
    } cases[] = {
        {{KeyDown, KeyDown}, "L:0003 P:001"},
        {{KeyUp}, "L:0001 P:001"},
        {{KeyPgDn, KeyPgDn}, "L:0047 P:001"},
        {{KeyPgDn, KeyPgDn, KeyPgDn, KeyPgDn}, "L:0078 P:001"}, // clamped at count - 23
        {{KeyCtlDown, KeyCtlDown, KeyCtlUp}, "L:0005 P:001"},
        {{KeyX56}, "L:0078 P:001"},                  // Shift+F3
        {{std::string("\xFF\x76")}, "L:0078 P:001"}, // Ctrl+PgDn, the legend's <CtlPd>
        {{KeyX56, KeyCtlPgUp}, "L:0001 P:001"},
        {{KeyF5, "x"}, "L:0001 P:001"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(View(lines, 100, c.keys), c.field);
    }
    View(lines, 100, {KeyX56});
    EXPECT_EQ(Cols(2, 3, 9), "line 78");
    EXPECT_EQ(Cols(24, 3, 10), "line 100");
}

TEST_F(ViewerTest, HorizontalScrollAndControlCharacters) {
    std::vector<std::string> lines(1);
    std::string longLine;
    for (int i = 1; i <= 100; ++i) longLine += static_cast<char>('0' + i % 10);
    lines.push_back(longLine);
    // The literal is split because a hex escape takes every hex digit that follows, and "\x01c"
    // would be a single character. The tab and the control byte are each shown as one blank.
    lines.push_back("a\tb\x01"
                    "c");
    lines.push_back(std::string(120, '-'));
    std::vector<std::string> right(30, KeyRight);
    // P is the first column shown. The longest line has 120 characters, so it can reach 120 - 76 +
    // 1 = 45; thirty Rights from 1 give 31.
    EXPECT_EQ(View(lines, 3, right), "L:0001 P:031");
    EXPECT_EQ(Cols(2, 3, 78), longLine.substr(30) + std::string(6, ' '));
    EXPECT_EQ(Cols(3, 3, 78), std::string(76, ' '));
    EXPECT_EQ(View(lines, 3, {KeyEnd}), "L:0001 P:045");
    EXPECT_EQ(View(lines, 3, {KeyEnd, KeyRight, KeyRight}), "L:0001 P:045");
    EXPECT_EQ(View(lines, 3, {KeyEnd, KeyRight, KeyHome, KeyLeft}), "L:0001 P:001");
    EXPECT_EQ(Cols(3, 3, 8), "a b c ");
    // With the 100-character line the longest, End shows its last 76 characters.
    EXPECT_EQ(View(lines, 2, {KeyEnd}), "L:0001 P:025");
    EXPECT_EQ(Cols(2, 3, 78), longLine.substr(24));
    // Lines no longer than the window never scroll sideways.
    EXPECT_EQ(View(Numbered(3), 3, {KeyEnd, KeyRight}), "L:0001 P:001");
}

TEST_F(ViewerTest, BadCountsAndTheEmptyText) {
    auto lines = Numbered(5);
    Cls();
    ViewTxtArray("T", lines, 0); // nothing drawn, no key read
    EXPECT_EQ(Row(1), std::string(80, ' '));
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    // Each refused count shows a message that waits for a key, so two calls need two Escs. The
    // recorder keeps those screens, and it is detached before it goes out of scope because the
    // console holds a pointer to it.
    keys.Type(KeyEsc);
    keys.Type(KeyEsc);
    ViewTxtArray("Log", lines, 6);
    ViewTxtArray("Log", lines, -1);
    SetConsolePresenter(nullptr);
    EXPECT_NE(rec.FindRow(24, " ViewTxtArray: Txl Array Overflow Log 6 5"), nullptr);
    EXPECT_NE(rec.FindRow(24, " ViewTxtArray: Txl Array Overflow Log -1 5"), nullptr);
    // Home at that message ends the program.
    keys.Type(KeyHome);
    EXPECT_EQ(ExpectEnd([&] { ViewTxtArray("Log", lines, 7); }), 0);
}

TEST_F(ViewerTest, FilesShowTheirFirst10000LinesWithoutTrailingBlanks) {
    {
        // The inner block closes the stream, so the file is fully written before the viewer opens
        // it. The name is then given in other letter case and must still be found.
        std::ofstream out(tmp / "Big.LOG", std::ios::binary);
        out << "first   \r\n";
        for (int i = 2; i <= 10001; ++i) out << "l" << i << "\n";
    }
    keys.Type(KeyX56);
    keys.Type(KeyEnd);
    keys.Type(KeyEsc);
    ViewFile("big.log");
    EXPECT_EQ(Cols(1, 4, 15), "File: big.lo");
    // A count of 10000 does not fit four digits, hence EEEE. H is 6 from "l10000"; untrimmed,
    // "first   " would make it 8. The last top line is 10000 - 23 + 1 = 9978.
    EXPECT_EQ(Cols(1, 66, 77), "V:EEEE H:006");
    EXPECT_EQ(Cols(24, 3, 9), "l10000 "); // line 10001 is not shown
    EXPECT_EQ(Cols(25, 66, 77), "L:9978 P:001");

    Cls();
    ViewFile("missing.txt");
    EXPECT_EQ(Row(1), std::string(80, ' '));
}

// A file behind a folder's dangling link (a share not mounted), deep in the tree: the
// refusal names the file and says why, whole, however long the path.
TEST_F(ViewerTest, ARefusalOfAFileDeepInTheTreeKeepsItsNameAndReason) {
    const auto deep = tmp / std::string(40, 'd') / "production";
    std::filesystem::create_directories(deep);
    // The target is never created, so the link dangles.
    std::filesystem::create_symlink(tmp / "nomount", deep / "share");
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    keys.Type(" ");
    ViewFile((deep / "share" / "Hexcode.txt").string());
    SetConsolePresenter(nullptr);
    const auto errors = rec.Errors();
    ASSERT_EQ(errors.size(), 1u);
    const std::string& shown = errors[0];
    // The message must fit one line, so the checks fix its start, the file name with the reason,
    // and the end of the link target, but not how the folders between are shown.
    EXPECT_LE(shown.size(), kMsgLineWidth);
    EXPECT_EQ(shown.rfind("ViewFile - ", 0), 0u) << shown;
    EXPECT_NE(shown.find("/Hexcode.txt: share is a dangling link to "), std::string::npos) << shown;
    EXPECT_TRUE(shown.ends_with("/nomount")) << shown;
}

} // namespace
} // namespace k7q::test
