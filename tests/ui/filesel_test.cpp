#include "ui/filesel.h"

#include "platform/console.h"
#include "platform/files.h"
#include "state/globals.h"
#include "support/fixture.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <unistd.h>

namespace k7q::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Listed(std::initializer_list<const char*> names) {
    std::vector<std::string> v(1);
    for (const char* n : names) v.push_back(n);
    return v;
}

TEST(ShellSortTest, FourOrders) {
    struct Case {
        int order;
        std::vector<std::string> in, out;
    } cases[] = {
        {0, Listed({"b.txt", "A.BIN", "a.bin2", "C", "_x"}), Listed({"A.BIN", "a.bin2", "b.txt", "C", "_x"})},
        // Extension, then base, then the trailing number as an integer of any length.
        {1,
         Listed({"REC10.BIN", "a.txt", "REC99999999999999999999.BIN", "rec2.bin", "ZZZZZZ_TOO_MUCH_FILES",
                 "REC123456789012345678901234567890.BIN", "B.BIN", "REC1.BIN", "REC.BIN", "REC0003.BIN"}),
         Listed({"ZZZZZZ_TOO_MUCH_FILES", "B.BIN", "REC.BIN", "REC1.BIN", "rec2.bin", "REC0003.BIN",
                 "REC10.BIN", "REC99999999999999999999.BIN", "REC123456789012345678901234567890.BIN",
                 "a.txt"})},
        {1, Listed({"REC1.BIN", "rec10.bin", "REC2.BIN"}), Listed({"REC1.BIN", "REC2.BIN", "rec10.bin"})},
        // Shorter first word first, then its number, then the rest.
        {2, Listed({"abc10 y", "ab 7", "abc2 z", "b 1", "abc 5 x", "abc2 a"}),
         Listed({"b 1", "ab 7", "abc 5 x", "abc2 a", "abc2 z", "abc10 y"})},
        {3, Listed({"zeta", "..", "Alpha", ".", "beta"}), Listed({".", "..", "Alpha", "beta", "zeta"})},
        {7, Listed({"b", "a"}), Listed({"b", "a"})},
    };
    for (auto c : cases) {
        ShellSort(c.in, static_cast<int>(c.in.size()) - 1, c.order);
        EXPECT_EQ(c.in, c.out) << "order " << c.order;
    }
    // A long list comes out as a plain sort would give it.
    std::mt19937 rng(7);
    std::vector<std::string> names(1);
    for (int i = 0; i < 777; ++i) names.push_back("N" + std::to_string(rng() % 100000));
    auto want = names;
    std::sort(want.begin() + 1, want.end());
    ShellSort(names, 777, 0);
    EXPECT_EQ(names, want);
}

TEST(ShellSortTest, SortKeys) {
    std::string base, num, ext, word, rest;
    SortKeyExt("REC12.BIN", base, num, ext);
    EXPECT_EQ(base + "|" + num + "|" + ext, "REC|12|.BIN");
    SortKeyExt("noext42", base, num, ext);
    EXPECT_EQ(base + "|" + num + "|" + ext, "noext|42|");
    SortKeyNum("  ch17, 3 tail ", word, num, rest);
    EXPECT_EQ(word + "|" + num + "|" + rest, "ch|17|3 tail");
    SortKeyNum("   ", word, num, rest);
    EXPECT_EQ(word + "|" + num + "|" + rest, "||");
}

using ListTest = K7qTest;

TEST_F(ListTest, NavigationKeepsTheCurrentEntryInTheWindow) {
    struct Case {
        std::string key;
        int top, cur, count;
        int wantTop, wantCur;
    } cases[] = {
        {KeyPgDn, 1, 5, 30, 1, 14},   // to the window's last row
        {KeyPgDn, 1, 14, 30, 15, 28}, // from the last row a whole window on
        {KeyPgDn, 15, 28, 30, 17, 30}, {KeyPgUp, 15, 20, 30, 15, 15}, {KeyPgUp, 15, 15, 30, 1, 1},
        {KeyDown, 1, 14, 30, 2, 15},   {KeyUp, 1, 1, 30, 1, 1},       {KeyEnd, 1, 1, 30, 17, 30},
        {KeyHome, 17, 30, 30, 1, 1},   {KeyDown, 1, 1, 0, 1, 1}, // an empty list
        {KeyEnd, 1, 1, 5, 1, 5},
    };
    for (const auto& c : cases) {
        std::string key = c.key;
        int top = c.top, cur = c.cur;
        ListNav(key, 14, c.count, top, cur);
        EXPECT_EQ(key, "");
        EXPECT_EQ(top, c.wantTop) << c.top << "," << c.cur;
        EXPECT_EQ(cur, c.wantCur) << c.top << "," << c.cur;
    }
    std::string other = KeyF5;
    int top = 1, cur = 3;
    ListNav(other, 14, 30, top, cur);
    EXPECT_EQ(other, KeyF5);
    EXPECT_EQ(cur, 3);

    auto names = Listed({"APPLE", "Rec1", "REC2", "red", "ZED"});
    ListFind("rec", names, 14, 5, top, cur);
    EXPECT_EQ(cur, 2);
    ListFind("RED", names, 14, 5, top, cur);
    EXPECT_EQ(cur, 4);
    ListFind("ZZ", names, 14, 5, top, cur);
    EXPECT_EQ(cur, 5); // none: the last one
    ListFind("A", names, 2, 5, top, cur);
    EXPECT_EQ(cur, 1);
    EXPECT_EQ(top, 1);
}

TEST_F(ListTest, DrawingCutsLongNamesAndHighlightsTheCurrentOne) {
    auto names = Listed({"short", "averyveryverylongname", "third"});
    int top = 1, cur = 2;
    ListDrawCut(names, 3, 5, 10, 4, 3, top, cur, 1, 0);
    EXPECT_EQ(Cols(3, 5, 16), " short      ");
    EXPECT_EQ(Cols(4, 5, 16), " averyve... ");
    EXPECT_EQ(Cols(6, 5, 16), std::string(12, ' '));
    EXPECT_EQ(CellAt(4, 6).bg, 15);
    EXPECT_EQ(CellAt(4, 6).fg, 0);
    EXPECT_EQ(CellAt(3, 6).bg, 0);
    ListDrawCut(names, 3, 5, 10, 4, 3, top, cur, 0, 1);
    EXPECT_EQ(Cols(4, 5, 16), " ...ongname ");
    EXPECT_EQ(CellAt(4, 6).bg, 0); // not focused
    // A count larger than the list is taken as the list.
    cur = 9;
    ListDraw(names, 3, 5, 10, 2, 99, top, cur, 1);
    EXPECT_EQ(cur, 3);
    EXPECT_EQ(top, 2);
}

class FileSelTest : public K7qTest {
protected:
    void SetUp() override {
        K7qTest::SetUp();
        ResetFileSelMemory();
        fs::create_directories(tmp / "alpha");
        fs::create_directories(tmp / "Beta");
        for (const char* f : {"REC1.BIN", "rec10.bin", "REC2.BIN", "APPLE.BIN", "EGG.BIN", "RED.BIN",
                              "ZED.BIN", "other.txt", "alpha/inner.bin"})
            Touch(tmp / f);
    }
    static void Touch(const fs::path& p) { std::ofstream(p) << "x"; }

    struct Result {
        std::string file, key, message;
        int clsFirst;
    };
    // One call of the selector with the keys typed so far.
    Result Sel(const std::string& ext, int mode, const std::string& keyIn = "",
               const std::string& message = "") {
        Result r{"?", keyIn, message, 1};
        FileSel("Choose a file", "Pick one", r.message, ext, r.file, mode, r.key, r.clsFirst);
        return r;
    }
    // Runs the selector until the keys run out, to look at the screen.
    void SelUntilKeysRunOut(const std::string& ext, int mode, const std::string& message = "") {
        RunUntilKeysRunOut([&] { Sel(ext, mode, "", message); });
    }
    std::string Here() { return fs::current_path().string(); }
};

TEST_F(FileSelTest, ScreenOfTheFilePane) {
    keys.Type(KeyDown);
    keys.Type(KeyDown);
    SelUntilKeysRunOut("BIN", 0, "Nothing found");
    EXPECT_EQ(Cols(2, 2, 17), " Choose a file  ");
    EXPECT_EQ(CellAt(2, 2).bg, 1);
    EXPECT_EQ(CellAt(2, 2).fg, 15);
    EXPECT_EQ(Cols(4, 2, 8), " Path: ");
    EXPECT_EQ(Cols(4, 9, 9 + tmp.string().size() - 1), tmp.string());
    EXPECT_EQ(CellAt(4, 9).bg, 0); // the path pane has no focus
    EXPECT_EQ(Cols(6, 2, 14), " Directories:");
    EXPECT_EQ(Cols(6, 38, 50), " Files: *.BIN");
    // Directories in order 3, files in order 1; the third file is current.
    ExpectTexts({{7, 2, " .  "}, {8, 2, " .. "}, {9, 2, " alpha "}, {10, 2, " Beta "}});
    const char* files[] = {"APPLE.BIN", "EGG.BIN", "REC1.BIN", "REC2.BIN", "rec10.bin", "RED.BIN", "ZED.BIN"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(Cols(7 + i, 39, 38 + std::string(files[i]).size()), files[i]);
    EXPECT_EQ(CellAt(9, 40).bg, 15);
    EXPECT_EQ(CellAt(7, 40).bg, 0);
    EXPECT_EQ(CellAt(9, 3).bg, 0); // no highlight in the unfocused pane
    EXPECT_EQ(Cols(22, 3, 74), "File Sel Keys: Lf Rg Tab Up Dw Pup Pdw Home End A-Z 0-9 Enter Esc Ctrl-A");
    EXPECT_EQ(CellAt(22, 3).bg, 8);
    // The message shows on the first drawing only; then the caller's help.
    EXPECT_EQ(Cols(24, 3, 20), "Pick one          ");
    EXPECT_EQ(CellAt(24, 3).bg, 8);
}

TEST_F(FileSelTest, EnterReturnsTheCurrentFileAndThePositionIsRemembered) {
    keys.Type(KeyDown);
    keys.Type(KeyDown);
    keys.Type(KeyEnter);
    Result r = Sel("BIN", 0);
    EXPECT_EQ(r.file, "REC1.BIN");
    EXPECT_EQ(r.key, KeyEnter);
    EXPECT_EQ(r.clsFirst, 0);
    EXPECT_EQ(Row(2), std::string(80, ' ')); // cleared on return
    // The same pattern starts where the last call ended; another pattern at the top.
    keys.Type(KeyEnter);
    EXPECT_EQ(Sel("BIN", 0).file, "REC1.BIN");
    keys.Type(KeyEnter);
    EXPECT_EQ(Sel("txt", 0).file, "other.txt");
    keys.Type(KeyEnter);
    EXPECT_EQ(Sel("BIN", 0).file, "APPLE.BIN");
    // Esc chooses nothing.
    keys.Type(KeyEsc);
    Result esc = Sel("BIN", 0);
    EXPECT_EQ(esc.file, "");
    EXPECT_EQ(esc.key, KeyEsc);
    // A key the selector has no use for comes back with the current file, screen kept.
    keys.Type(KeyEnd);
    keys.Type(KeyF5);
    Result f5 = Sel("BIN", 0);
    EXPECT_EQ(f5.file, "ZED.BIN");
    EXPECT_EQ(f5.key, KeyF5);
    EXPECT_NE(Row(2).find("Choose a file"), std::string::npos);
}

TEST_F(FileSelTest, TypeAheadOnTheClock) {
    struct Case {
        std::vector<std::pair<std::string, uint64_t>> typed; // key, ms after the call
        const char* file;
    } cases[] = {
        {{{"r", 200}, {"e", 500}, {"c", 800}}, "REC1.BIN"},
        {{{"R", 200}, {"E", 1700}}, "EGG.BIN"},  // a pause of 1.5 s starts again
        {{{"R", 200}, {"E", 1300}}, "REC1.BIN"}, // 1.1 s still continues
        {{{"R", 200}, {"E", 1400}}, "EGG.BIN"},  // 1.2 s does not
        {{{"R", 200}, {"E", 300}, {"D", 400}}, "RED.BIN"},
        {{{"Y", 100}}, "ZED.BIN"},
        {{{"Z", 100}, {"Z", 200}}, "ZED.BIN"}, // nothing at or after "ZZ": the last
    };
    for (const auto& c : cases) {
        uint64_t t0 = NowUs();
        for (const auto& [k, ms] : c.typed) keys.Type(k, t0 + ms * 1000);
        keys.Type(KeyF5, t0 + 2'000'000 + c.typed.back().second * 1000);
        EXPECT_EQ(Sel("BIN", 0).file, c.file) << c.typed.front().first << c.typed.size();
    }
}

TEST_F(FileSelTest, DirectoryPaneUpDownAndRoot) {
    // Left goes to the directories; "alpha" is the third entry after "." and "..".
    for (const auto& k : {KeyLeft, KeyDown, KeyDown, KeyEnter, KeyRight, KeyF5}) keys.Type(k);
    Result r = Sel("bin", 0);
    EXPECT_EQ(Here(), (tmp / "alpha").string());
    EXPECT_EQ(r.file, "inner.bin");
    EXPECT_EQ(r.key, KeyF5);
    // ".." is one level up.
    for (const auto& k : {KeyShTab, KeyDown, KeyEnter, KeyF5}) keys.Type(k);
    Sel("bin", 0);
    EXPECT_EQ(Here(), tmp.string());
    // Type-ahead in the directory pane, then "." goes to the root.
    for (const auto& k : {KeyLeft, std::string("b"), KeyEnter, KeyLeft}) keys.Type(k);
    keys.Type("\x09");
    keys.Type(KeyF5);
    Sel("bin", 0);
    EXPECT_EQ(Here(), (tmp / "Beta").string());
    for (const auto& k : {KeyLeft, KeyHome, KeyEnter, KeyF5}) keys.Type(k);
    Sel("bin", 0);
    EXPECT_EQ(Here(), "/");
}

TEST_F(FileSelTest, PathPaneHasNoDriveLetters) {
    for (const auto& k : {KeyLeft, KeyLeft, std::string("C"), KeyDown, KeyEnter, std::string("5")})
        keys.Type(k);
    SelUntilKeysRunOut("BIN", 0);
    EXPECT_EQ(Here(), tmp.string());
    EXPECT_EQ(CellAt(4, 9).bg, 15); // the path pane has the focus
    EXPECT_EQ(Cols(22, 3, 30), "File Sel Keys: Lf Rg Tab A-Z");
    EXPECT_EQ(CellAt(9, 40).bg, 0); // nothing moved in the file list
}

TEST_F(FileSelTest, OverwriteQuestionInWriteMode) {
    keys.Type(KeyEnter);
    SelUntilKeysRunOut("BIN", 1);
    EXPECT_EQ(CellAt(2, 2).bg, 4); // red title bar
    EXPECT_EQ(Cols(24, 38, 79), " File Already Exists! Continue [N]?       ");
    EXPECT_EQ(CellAt(24, 38).bg, 12);
    EXPECT_EQ(Cols(24, 1, 37), std::string(37, ' '));
    EXPECT_EQ(CellAt(24, 3).bg, 8);
    EXPECT_EQ(Cols(22, 3, 74), "File Sel Keys: Lf Rg Tab Up Dw Pup Pdw Home End A-Z 0-9 Enter Esc Ins   ");
    // Anything but Y goes back to the list; Y takes the file.
    for (const auto& k : {KeyEnter, std::string("n"), KeyF5}) keys.Type(k);
    Result no = Sel("BIN", 1);
    EXPECT_EQ(no.key, KeyF5);
    for (const auto& k : {KeyEnter, std::string("y")}) keys.Type(k);
    Result yes = Sel("BIN", 1);
    EXPECT_EQ(yes.file, "APPLE.BIN");
    EXPECT_EQ(yes.key, KeyEnter);
}

TEST_F(FileSelTest, InsNamesANewFileOrRefusesIt) {
    struct Case {
        const char* typed;
        const char* file; // returned with Ins, or "" when the selector stays
        const char* current;
        const char* message;
    } cases[] = {
        {"new", "new.BIN", "", ""},
        {"Dump.bin", "Dump.bin", "", ""}, // the extension is there already
        {"rec1", "", "REC1.BIN", ""},     // exists: moves to it
        {"  ", "", "APPLE.BIN", ""},
        {"../evil", "", "APPLE.BIN", "FileSel - Invalid name: ../evil"},
        {"a\\b", "", "APPLE.BIN", "FileSel - Invalid name: a\\b"},
        {"..", "", "APPLE.BIN", "FileSel - Invalid name: .."},
        {"x*", "", "APPLE.BIN", "FileSel - Invalid name: x*"},
    };
    for (const auto& c : cases) {
        ResetFileSelMemory();
        ScreenRecorder rec;
        SetConsolePresenter(&rec);
        keys.Type(KeyIns);
        keys.TypeText(std::string(c.typed) + "\r");
        keys.Type(KeyF5);
        Result r = Sel("BIN", 1);
        SetConsolePresenter(nullptr);
        if (*c.file) {
            EXPECT_EQ(r.file, c.file) << c.typed;
            EXPECT_EQ(r.key, KeyIns) << c.typed;
            EXPECT_FALSE(fs::exists(tmp / c.file)); // the caller writes it
            EXPECT_EQ(keys.Pending(), 1u);
            keys.Clear();
        } else {
            EXPECT_EQ(r.file, c.current) << c.typed;
            EXPECT_EQ(r.key, KeyF5) << c.typed;
        }
        if (*c.message) {
            EXPECT_NE(rec.FindRow(24, c.message), nullptr) << c.typed;
        }
        const auto* prompt = rec.FindRow(24, " New File:? ");
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(prompt->con.RowText(24).substr(37, 42), " New File:? " + std::string(30, ' '));
        EXPECT_EQ(prompt->con.At(24, 38).bg, 15);
    }
    EXPECT_FALSE(fs::exists(tmp.parent_path() / "evil.BIN"));
    EXPECT_FALSE(fs::exists(tmp.parent_path() / "evil"));
}

TEST_F(FileSelTest, TheInsLineStaysInsideItsField) {
    // 118 characters typed: the name takes what its field holds, nothing wraps onto row 25
    // or scrolls the screen.
    const std::string typed(118, 'q');
    struct Case {
        std::vector<std::string> keys;
        const char* prompt;
        int col, width; // the field
        size_t room;    // of the name
    } cases[] = {
        {{KeyIns}, " New File:? ", 38, 42, 30},
        {{KeyLeft, KeyIns}, " Make New dir:? ", 2, 78, 62},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt);
        ResetFileSelMemory();
        for (const auto& k : c.keys) keys.Type(k);
        keys.TypeText(typed + "\r");
        keys.Type(KeyEsc);
        ScreenRecorder rec;
        SetConsolePresenter(&rec);
        Result r = Sel("BIN", 1);
        SetConsolePresenter(nullptr);
        keys.Clear();
        const std::string name(c.room, 'q');
        if (c.col == 38) {
            EXPECT_EQ(r.file, name + ".BIN");
            EXPECT_EQ(r.key, KeyIns);
        } else {
            EXPECT_TRUE(fs::is_directory(tmp / name));
        }
        const auto* full = rec.FindRow(24, c.prompt + name);
        ASSERT_NE(full, nullptr);
        EXPECT_EQ(full->con.RowText(24).substr(c.col - 1, c.width), c.prompt + name);
        for (const auto& f : rec.frames) {
            ASSERT_EQ(f.con.RowText(25), std::string(80, ' '));
            ASSERT_EQ(f.con.RowText(2).substr(1, 15), " Choose a file ");
        }
    }
}

TEST_F(FileSelTest, NamesWithControlCharactersAreShownEscapedAndChosenAsTheyAre) {
    const std::string lf = "a\nline.BIN", esc = "b\x1B[2J.BIN", dir = "c\td\x7F";
    Touch(tmp / lf);
    Touch(tmp / esc);
    fs::create_directories(tmp / dir);
    // The file pane: the current file is the first, the one with the line feed.
    keys.Type(KeyEnter);
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    Result r = Sel("BIN", 0);
    SetConsolePresenter(nullptr);
    EXPECT_EQ(r.file, lf);
    ASSERT_FALSE(rec.frames.empty());
    ExpectTexts(rec.frames.front().con, {{7, 38, " a\\nline.BIN "},
                                         {8, 38, " APPLE.BIN "},
                                         {9, 38, " b\\x1B[2J.BIN "},
                                         {10, 38, " EGG.BIN "},
                                         {9, 2, " alpha "},
                                         {10, 2, " Beta "},
                                         {11, 2, " c\\td\\x7F "}});

    // A path short enough to show whole, in the path pane and over the listing of names.
    const fs::path shortDir = fs::temp_directory_path() / ("k7q\n" + std::to_string(::getpid()));
    fs::create_directories(shortDir);
    Touch(shortDir / lf);
    Touch(shortDir / esc);
    fs::current_path(shortDir);
    const std::string shown = shortDir.parent_path().string() + "/k7q\\n" + std::to_string(::getpid());
    SelUntilKeysRunOut("BIN", 0);
    EXPECT_EQ(Row(4).substr(7, 1 + shown.size() + 1), " " + shown + " ");
    EXPECT_EQ(Row(5), std::string(80, ' '));
    Cls();
    Locate(1, 1);
    ListFiles("BIN", 20, 0);
    EXPECT_EQ(Row(1).substr(0, 7 + shown.size() + 7), "Files: " + shown + "/*.BIN ");
    EXPECT_EQ(Row(2).substr(0, 40), "a\\nline.BIN" + std::string(9, ' ') + "b\\x1B[2J.BIN" + std::string(8, ' '));
    fs::current_path(tmp);
    fs::remove_all(shortDir);
}

TEST_F(FileSelTest, InsMakesADirectoryInTheDirectoryPane) {
    for (const auto& k : {KeyLeft, KeyIns}) keys.Type(k);
    keys.TypeText("NewDir\r");
    keys.Type(KeyIns);
    keys.TypeText("..\r");
    keys.Type(KeyIns);
    keys.TypeText("alpha\r");
    keys.Type(KeyEsc);
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    Result r = Sel("BIN", 1);
    SetConsolePresenter(nullptr);
    EXPECT_EQ(r.file, "");
    EXPECT_TRUE(fs::is_directory(tmp / "NewDir"));
    EXPECT_NE(rec.FindRow(24, " Make New dir:? NewDir"), nullptr);
    EXPECT_NE(rec.FindRow(24, "FileSel - Invalid name: .."), nullptr);
    EXPECT_NE(rec.FindRow(24, "FileSel - Cannot make directory: alpha"), nullptr);
    EXPECT_NE(rec.FindRow(12, " NewDir "), nullptr); // listed after ".", "..", alpha, Beta, K7QConfig
    // Ins does nothing when choosing an existing file.
    keys.Type(KeyIns);
    keys.Type(KeyF5);
    EXPECT_EQ(Sel("BIN", 0).key, KeyF5);
}

TEST_F(FileSelTest, SteppingWithoutAScreen) {
    keys.Type(KeyEnd);
    keys.Type(KeyEnter);
    EXPECT_EQ(Sel("BIN", 0).file, "ZED.BIN");
    Cls();
    Print("kept?");
    Result plus = Sel("BIN", 0, "+");
    EXPECT_EQ(plus.file, "ZED.BIN"); // the last stays the last
    EXPECT_EQ(plus.key, KeyEnter);
    EXPECT_EQ(plus.clsFirst, 0);
    EXPECT_EQ(CellAt(1, 1).ch, ' ');
    EXPECT_EQ(CellAt(1, 1).bg, 8);
    EXPECT_EQ(Sel("BIN", 0, "-").file, "RED.BIN");
    EXPECT_EQ(Sel("BIN", -1, "-").file, "rec10.bin");
    Result empty = Sel("xyz", 0, "+");
    EXPECT_EQ(empty.file, "");
    EXPECT_EQ(empty.key, KeyEnter);
    // Write mode never steps: the screen comes up.
    RunUntilKeysRunOut([&] { Sel("BIN", 1, "+"); });
    EXPECT_NE(Row(2).find("Choose a file"), std::string::npos);
}

TEST_F(FileSelTest, CtrlASelectsAllAfterAQuestion) {
    for (const auto& k : {std::string("\x01"), std::string("n"), std::string("\x01"), std::string("Y")})
        keys.Type(k);
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    Result r = Sel("BIN", -1);
    SetConsolePresenter(nullptr);
    EXPECT_EQ(r.file, "");
    EXPECT_EQ(r.key, "\x01");
    const auto* q = rec.FindRow(24, " Select All Files, Sure [N]?");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->con.At(2, 2).bg, 5); // magenta title in mode -1
}

TEST_F(FileSelTest, ListFilesPacksEightNamesOfWidth10OnALine) {
    for (const char* f : {"F1.BIN", "F2.BIN", "F3.BIN"}) Touch(tmp / f);
    Cls();
    Locate(1, 1);
    ListFiles("BIN", 10, 1);
    // The names follow the line that names the folder, which takes a second row when the
    // folder's path is long.
    int r = 2;
    while (r < 5 && Row(r).rfind("APPLE", 0) != 0) ++r;
    EXPECT_EQ(Row(r), "APPLE     EGG       F1        F2        F3        REC1      rec10     REC2      ");
    EXPECT_EQ(Row(r + 1).substr(0, 20), "RED       ZED       ");
    EXPECT_EQ(Row(r + 2), std::string(80, ' '));
}

// Del asks with the default-no marker, and only Y deletes. Ctrl+Left keeps its own code:
// upper-cased whole it was Del, and asked to delete the line.
TEST_F(FileSelTest, ListEditDeleteAsksWithTheDefaultNoMarker) {
    struct Case {
        std::vector<std::string> keys;
        bool asked;
        std::vector<std::string> left;
    } cases[] = {
        {{KeyDel, "n", KeyDel, "Y", KeyEnter}, true, {"one", "three"}},
        {{KeyCtlLeft, "Y", KeyEnter}, false, {"one", "two", "three"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines = {"", "one", "two", "three", ""};
        int count = 3, cur = 2;
        for (const auto& k : c.keys) keys.Type(k);
        ScreenRecorder rec;
        SetConsolePresenter(&rec);
        ListEdit("Title", lines, count, cur, 1);
        SetConsolePresenter(nullptr);
        EXPECT_EQ(rec.FindRow(24, " Sure you want to delete the line [N]?") != nullptr, c.asked) << c.keys[0];
        ASSERT_EQ(count, static_cast<int>(c.left.size()));
        for (int i = 0; i < count; ++i) EXPECT_EQ(lines[i + 1], c.left[i]);
    }
}

class OverflowTest : public FileSelTest {
protected:
    void Fill(int n) {
        fs::create_directories(tmp / "many");
        for (int i = 1; i <= n; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "F%04d.BIN", i);
            Touch(tmp / "many" / name);
        }
        ChDir((tmp / "many").string());
    }
    // The file list of a directory of n files, and its count.
    std::vector<std::string> List(int n, int& count) {
        Fill(n);
        std::vector<std::string> names(kFileListSize + 1);
        count = 0;
        FillFileList("bin", 0, names, count);
        return names;
    }
};

TEST_F(OverflowTest, ExactlyFullListHasNoMarker) {
    int count = 0;
    const auto names = List(2499, count);
    EXPECT_EQ(count, 2499);
    EXPECT_EQ(std::count(names.begin(), names.end(), kTooMuchFiles), 0);
    EXPECT_EQ(names[1], "F0001.BIN");
    EXPECT_EQ(names[2499], "F2499.BIN");
}

TEST_F(OverflowTest, OneMoreBecomesTheMarkerWhichIsNeverChosen) {
    int count = 0;
    const auto names = List(2500, count);
    EXPECT_EQ(count, 2500);
    EXPECT_EQ(names[1], kTooMuchFiles); // no extension: sorts first
    EXPECT_EQ(std::count(names.begin(), names.end(), kTooMuchFiles), 1);

    // Enter on the marker explains and stays; other keys return no file.
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    keys.Type(KeyEnter);
    keys.Type(KeyF5);
    Result r = Sel("BIN", 0);
    SetConsolePresenter(nullptr);
    EXPECT_EQ(r.file, "");
    EXPECT_EQ(r.key, KeyF5);
    EXPECT_NE(rec.FindRow(24, "Too many names in this directory"), nullptr);
    // Stepping back onto it stays on the first real file.
    keys.Type(KeyDown);
    keys.Type(KeyEnter);
    EXPECT_NE(Sel("BIN", 0).file, kTooMuchFiles);
    Result step = Sel("BIN", 0, "-");
    EXPECT_NE(step.file, kTooMuchFiles);
    EXPECT_FALSE(step.file.empty());
}

TEST_F(FileSelTest, SubDirectorySelector) {
    for (const auto& k : {KeyDown, KeyEnter}) keys.Type(k); // ".." only reads the list again
    for (const auto& k : {std::string("b"), KeyEnter}) keys.Type(k);
    std::string msg = "Pick the code directory", dir = "?";
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    SelSubDir("Code Sub Dir", "help", msg, dir);
    SetConsolePresenter(nullptr);
    EXPECT_EQ(dir, "Beta");
    EXPECT_EQ(msg, "");
    EXPECT_EQ(Here(), tmp.string()); // never changes directory
    EXPECT_EQ(Row(2), std::string(80, ' '));
    const auto* f = rec.FindRow(24, "Pick the code directory");
    ASSERT_NE(f, nullptr);
    std::string upper = tmp.string();
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    EXPECT_EQ(f->con.RowText(4).substr(8, upper.size()), upper);
    EXPECT_EQ(f->con.RowText(22).substr(2, 70),
              "Use Keys: <Up> <Dw> <Pup> <Pdw> <Home> <End> <A-Z> <0-9> <Enter> <Esc>");
    keys.Type(KeyEsc);
    SelSubDir("Code Sub Dir", "help", msg, dir);
    EXPECT_EQ(dir, "");
}

TEST_F(FileSelTest, DirectorySelectorReturnsThePathOnEnter) {
    for (const auto& k : {KeyRight, KeyDown, KeyDown, KeyEnter, KeyLeft, KeyEnter}) keys.Type(k);
    std::string msg, dir, key;
    DirSel("Dir", "help", msg, "*", dir, 0, key);
    EXPECT_EQ(dir, (tmp / "alpha").string());
}

} // namespace
} // namespace k7q::test
