#include "hwaccess/blmenu.h"

#include "if_fixture.h"
#include "sim/ifpic.h"
#include "state/globals.h"
#include "support/legend.h"

namespace k7q::test {
namespace {

using BlMenuTest = IfTest;

bool AnyRow(const ScreenRecorder& rec, const std::string& text) {
    return rec.Anywhere(text);
}

// A test image for the type-5 boards of the default unit. It carries version 01.05 where
// the board reads its version, so the board flashed with it still matches its file.
int MenuByte(int a) {
    const int ver = sim::IfPic::VersionAddr(5);
    if (a >= ver && a < ver + 4) return sim::IfPic::FactoryByte(5, 0x0105, a);
    const int w = (0x2B00 + (a >> 1) * 5) & 0x3FFF;
    return a & 1 ? w >> 8 : w & 0xFF;
}

TEST_F(BlMenuTest, EntryShowsTheBoardsFileAndEraseSendsTheWordAddress) {
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    keys.Type("4");
    keys.Type("q");
    int sx = Sx(0);
    Zqva_BL_Menu(sx);
    SetConsolePresenter(nullptr);
    const auto* menu = rec.FindRow(1, "Bootloader Menu");
    ASSERT_NE(menu, nullptr);
    const Console& first = menu->con;
    EXPECT_EQ(first.RowText(7).substr(9, 21), "T05R01C20L03_0105.HEX");
    // The path line shows at most 70 characters.
    const std::string path = (progDir.string() + "/PIC/").substr(0, 70);
    EXPECT_EQ(first.RowText(6).substr(9, path.size()), path);
    EXPECT_NE(first.RowText(4).find("9W8Z"), std::string::npos);
    EXPECT_EQ(Pic(0).mode, sim::IfPic::Mode::Boot);
    EXPECT_TRUE(AnyRow(rec, "Erase @0x0800"));
    EXPECT_NE(Sent(0).find("\x1B"
                           "ERASE\x04" +
                           std::string(1, '\0')),
              std::string::npos);
}

TEST_F(BlMenuTest, FlashThenVerifyLeavesTheImageInFlash) {
    WritePicFile("T05R01C20L03_0105.hex", HexImage(0x400, 0x1000, MenuByte));
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    keys.Type("F");
    keys.Type("V");
    keys.Type("x"); // after the count
    keys.Type("Q");
    int sx = Sx(0);
    Zqva_BL_Menu(sx);
    SetConsolePresenter(nullptr);
    for (int a = 0x400; a < 0x1000; ++a) ASSERT_EQ(Pic(0).flash[a], MenuByte(a)) << a;
    EXPECT_TRUE(AnyRow(rec, "Number of error:  0"));
    EXPECT_EQ(std::filesystem::current_path(), tmp);
}

// The board's file is not there, or damaged: each key that would use it says so once, the
// problem and the file named (a missing one with the directory it was looked for in), and
// verifies, flashes or shows nothing.
TEST_F(BlMenuTest, AMissingOrDamagedFileCostsOneMessageAndIsNeverUsed) {
    struct Case {
        const char* name;
        bool damaged;
        std::vector<const char*> keys;
        const char* begins;
        const char* ends;
    };
    const Case cases[] = {
        {"missing", false, {"V", "F", "C", "G"}, "HexCode not found: ", "/T05R01C20L03_0105.HEX"},
        {"damaged", true, {"V", "F", "C"}, "Checksum Error: ", " - T05R01C20L03_0105.HEX"},
    };
    for (const Case& c : cases) {
        if (c.damaged) {
            auto lines = HexImage(0x400, 0x1000, MenuByte);
            std::string& bad = lines[lines.size() / 2];
            bad.back() = bad.back() == '0' ? '1' : '0';
            WritePicFile("T05R01C20L03_0105.hex", lines);
        }
        for (const char* key : c.keys) {
            SCOPED_TRACE(std::string(c.name) + " file, key " + key);
            ScreenRecorder rec;
            SetConsolePresenter(&rec);
            keys.Type(key);
            keys.Type("x"); // the message
            keys.Type("Q");
            const int writes = Pic(0).writes, erases = Pic(0).erases;
            int sx = Sx(0);
            Zqva_BL_Menu(sx);
            SetConsolePresenter(nullptr);
            const auto errors = rec.Errors();
            ASSERT_EQ(errors.size(), 1u) << errors.back();
            EXPECT_EQ(errors[0].rfind(c.begins, 0), 0u) << errors[0];
            const std::string file = c.ends;
            EXPECT_EQ(errors[0].substr(errors[0].size() - file.size()), file) << errors[0];
            EXPECT_FALSE(AnyRow(rec, "Number of error"));
            EXPECT_FALSE(AnyRow(rec, "Hexcode.txt"));
            EXPECT_EQ(Pic(0).writes, writes);
            EXPECT_EQ(Pic(0).erases, erases);
            EXPECT_EQ(keys.Pending(), 0u);
        }
    }
}

// A board that stops answering part-way through the verify: the words it never sent make
// no count.
TEST_F(BlMenuTest, VerifyOfABoardThatStopsAnsweringShowsNoCount) {
    WritePicFile("T05R01C20L03_0105.hex", HexImage(0x400, 0x1000, MenuByte));
    // The lock of the menu's detection, the first page read, and then nothing.
    Pic(0).deafFromLoaderCmd = 3;
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    keys.Type("V");
    keys.Type("x"); // the time-out
    keys.Type("x"); // after the count
    keys.Type("Q");
    int sx = Sx(0);
    Zqva_BL_Menu(sx);
    SetConsolePresenter(nullptr);
    EXPECT_EQ(rec.Errors(), std::vector<std::string>{"Zqva_ComWait - Timout Error 0-64 - Board A"});
    EXPECT_TRUE(AnyRow(rec, "Number of error:  ----"));
    EXPECT_EQ(keys.Pending(), 0u);
}

TEST_F(BlMenuTest, ChosenFileSurvivesASlotChangeUntilTheLockIsReleased) {
    WritePicFile("mine.hex", HexImage(0x400, 0x440, MenuByte));
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    keys.Type("P");
    keys.TypeText("mine");
    keys.Type(KeyEnter);
    keys.Type(KeyF2); // slot 1: same file
    keys.Type("L");   // unlocked: the next detection takes the board's key again
    keys.Type(KeyF3);
    keys.Type("Q");
    int sx = Sx(0);
    Zqva_BL_Menu(sx);
    SetConsolePresenter(nullptr);
    EXPECT_EQ(sx, Sx(2));
    EXPECT_TRUE(AnyRow(rec, "Tqva - Select Path and File name for PIC code - T05R01C20L03_0105.HEX"));
    const auto& frames = rec.frames;
    // The last drawn menu shows slot 2's own file; one before it still the chosen one.
    std::vector<std::string> files;
    for (const auto& f : frames)
        if (f.con.RowText(7).rfind("     Fin ", 0) == 0) files.push_back(f.con.RowText(7).substr(9, 21));
    ASSERT_GE(files.size(), 3u);
    EXPECT_EQ(files.back(), "T05R01C20L03_0105.HEX");
    EXPECT_NE(std::find(files.begin(), files.end(), std::string("mine.hex             ")), files.end());
}

TEST_F(BlMenuTest, TqvaMenuErasesAtWordAddresses) {
    Select(4);
    gTqvaCh = 0;
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    keys.Type("4");
    keys.Type("Q");
    Tqva_BL_Menu();
    SetConsolePresenter(nullptr);
    const auto* menu = rec.FindRow(1, "Bootloader Menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->con.RowText(1).substr(0, 45), "Bootloader Menu             <F1-F8>  Module:5");
    EXPECT_EQ(menu->con.RowText(7).substr(9, 21), "T02R01C00L03_0102.hex");
    EXPECT_TRUE(AnyRow(rec, "Erase @0x0400"));
    EXPECT_NE(Sent(4).find("\x1B"
                           "ERASE\x04" +
                           std::string(1, '\0')),
              std::string::npos);
}

// A yellow letter anywhere but on its own key sends the technician to another command.
TEST_F(BlMenuTest, EveryKeyNameOfBothLegendsAndNothingElseIsYellow) {
    for (const bool zqva : {true, false}) {
        Cls();
        ScreenRecorder rec;
        SetConsolePresenter(&rec);
        keys.Type("Q");
        if (zqva) {
            int sx = Sx(0);
            Zqva_BL_Menu(sx);
        } else {
            Select(4);
            Tqva_BL_Menu();
        }
        SetConsolePresenter(nullptr);
        const auto* menu = rec.FindRow(1, "Bootloader Menu");
        ASSERT_NE(menu, nullptr);
        const Console& con = menu->con;
        // A yellow letter over another one changes the text: the rows read as printed.
        ExpectTexts(con, {{10, 1, " <F> Flash New Code     <Z> Uc Version"},
                          {13, 1, " <A> Dump Code Page     <G> GetHexcode"},
                          {15, 1, " <M> Mode:Erase         <0>"}});
        EXPECT_EQ(con.RowText(16).substr(0, 27),
                  " <2> Erase/Wr @0x" + std::string(zqva ? "400" : "200") + "    <4>");
        EXPECT_EQ(con.RowText(17).substr(0, 20), " <C> Flash Bad Code ");
        EXPECT_EQ(LegendMismatch(con, YellowCells(con, 3, 24), KeyNameCells(con, 3, 24, false)), "")
            << (zqva ? "ZQVA" : "TQVA");
    }
}

} // namespace
} // namespace k7q::test

namespace k7q::test {
namespace {

// K reads the firmware list again and judges the board's key by it: each line in the colour
// it says it in, red for what is wrong or wanted and green for what is sound.
TEST_F(BlMenuTest, CheckForUpdateSaysItsVerdictsInRedAndGreen) {
    struct Case {
        std::vector<std::string> list;
        const char *status, *update;
        int statusFg, updateFg;
    } cases[] = {
        {{"> T05R01C20L03_0105  x"}, " Current Version Valid", " All ok, Update not needed", 2, 2},
        {{"> T05R01C20L03_0106  x"}, " Current type of board known, but current PIC version not known",
         " Update needed", 4, 4},
        {{"> T03R01C20L03_0105  x"}, " Current type of board not known", nullptr, 4, 0},
    };
    for (const auto& c : cases) {
        WritePicFile("T9bTqva_Pic.dat", c.list);
        ScreenRecorder rec;
        SetConsolePresenter(&rec);
        keys.Type("K");
        keys.Type("x"); // after the verdict
        keys.Type("Q");
        int sx = Sx(0);
        Zqva_BL_Menu(sx);
        SetConsolePresenter(nullptr);
        const auto* f = rec.FindRow(1, c.status);
        ASSERT_NE(f, nullptr) << c.status;
        EXPECT_EQ(f->con.At(1, 2).fg, c.statusFg) << c.status;
        if (c.update) {
            EXPECT_EQ(f->con.RowText(2).substr(0, std::string(c.update).size()), c.update);
            EXPECT_EQ(f->con.At(2, 2).fg, c.updateFg) << c.update;
        }
        // The byte-addressing flag of the menu itself, in green.
        const auto* menu = rec.FindRow(1, "Bootloader Menu");
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->con.At(1, 78).fg, 2);
    }
}

} // namespace
} // namespace k7q::test
