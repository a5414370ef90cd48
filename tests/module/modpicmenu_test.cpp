#include "module/modpicmenu.h"

#include "baseboard/detect.h"
#include "hwaccess/dpr.h"
#include "hwaccess/modpic.h"
#include "hwaccess/modreg.h"
#include "hwaccess/modvolt.h"
#include "sim/powerpic.h"
#include "state/globals.h"
#include "support/fixture.h"
#include "hwaccess/hexrec.h"

#include <fstream>

namespace k7q::test {
namespace {

class PicMenuTest : public K7qTest {
protected:
    void Bench(const std::string& json) {
        UseScenario(json);
        T9b_DetectHw();
        int Sx = 0;
        QZ27x_IniRegMap(Sx); // as start-up does: the sensor's register addresses
        gModPicDevDir = tmp.string();
        unit().ClearTrace();
    }
    sim::PowerPic& Pic(int slot) { return unit().powerPic(slot); }
    // How many frames show the text on row 24 as a fresh message.
    int MessageCount(const std::string& text) {
        int n = 0;
        bool shown = false;
        for (const auto& fr : rec.frames) {
            const bool now = fr.con.RowText(24).find(text) != std::string::npos;
            n += now && !shown;
            shown = now;
        }
        return n;
    }
    // Whether any frame showed the text on any row.
    bool Shown(const std::string& text) { return rec.Anywhere(text); }
    // A small image: one page in the boot-loader rows and one in the application rows.
    void WriteImage() {
        std::vector<int> page(16);
        for (int i = 0; i < 16; ++i) page[i] = (i & 1) ? i : i * 7; // words of 14 bits
        std::ofstream f(tmp / "QZ27T.X.production.hex");
        for (int off = 0; off < 64; off += 16) f << HexRec(0, 0x800 + off, page) << "\n";
        f << HexRec(1, 0, {}) << "\n";
    }
    ScreenRecorder rec;
};

TEST_F(PicMenuTest, AllModulesRunModeAndVCoreToggle) {
    Bench(R"({"power_pics": {"all": {"start_on": false}}})");
    std::array<int, 8> before{};
    for (int m = 0; m < 8; ++m) before[m] = Pic(m).commands;
    keys.Type(KeyF9);
    keys.Type("4");
    keys.Type("e"); // toggles once, although all modules are selected
    keys.Type("1"); // with 0V90: 0x22, PSU only
    rec.Record([&] { RunUntilKeysRunOut([] { Qz27tPicMenu(); }); });
    unit().Elapse(10 * kMs);
    EXPECT_EQ(Row(1).substr(0, 38), "Test Menu                    Module: *");
    EXPECT_EQ(CellAt(1, 38).fg, 14);
    EXPECT_EQ(Row(4).substr(0, 79), "<0> All OFF    <1> PSU ON    <2> PSU/DRR ON    <3> PSU/DDR/HPS ON    <4> All ON");
    EXPECT_EQ(Cols(5, 59, 62), "0V90");
    EXPECT_EQ(Cols(8, 1, 32), "    File: QZ27T.X.production.hex");
    EXPECT_EQ(Row(20).substr(0, 25), "<D> Erase @add_word 0xFE0");
    for (int m = 0; m < 8; ++m) {
        EXPECT_EQ(Pic(m).Flags() & 0x1F, 0x02) << m;
        EXPECT_EQ(Pic(m).powerOns, 1) << m;
        EXPECT_EQ(Pic(m).commands - before[m], 2) << m; // "4" and "1", three bytes each
    }
    EXPECT_EQ(gCurMod, 0);
}

TEST_F(PicMenuTest, FlashVerifyAndLeaveTheBootLoader) {
    Bench("{}");
    WriteImage();
    keys.Type(KeyF2);  // slot 1
    keys.Type("F");
    keys.Type("V");
    keys.Type("x");    // after the verify count
    rec.Record([&] { RunUntilKeysRunOut([] { Qz27tPicMenu(); }); });
    EXPECT_EQ(Pic(1).flash[0x400], 0x0100);
    EXPECT_EQ(Pic(1).flash[0x401], 0x030E);
    EXPECT_EQ(Pic(1).flash[0x200], sim::PowerPic::kErased);
    EXPECT_EQ(Pic(0).flash[0x400], 0x2400); // the other modules keep their code
    EXPECT_TRUE(Pic(1).InBootLoader());
    EXPECT_FALSE(Pic(0).InBootLoader());
    EXPECT_TRUE(Shown("Start Verify - Module 2"));
    EXPECT_TRUE(Shown("Number of error:  0"));

    keys.Type(KeyF2);
    keys.Type("G");
    RunUntilKeysRunOut([] { Qz27tPicMenu(); });
    unit().Elapse(10 * kMs); // the last characters are still on the line
    EXPECT_FALSE(Pic(1).InBootLoader());
}

// Flashing every module while two PICs stop answering: one message for each, naming its
// module, and each of them left after its first silence while the other modules are
// flashed whole.
TEST_F(PicMenuTest, TwoPicsFallingSilentInOneFlashAreNamedApart) {
    Bench("{}");
    WriteImage();
    for (const int m : {2, 5}) Pic(m).deafFromCommand = Pic(m).commands + 3; // the second erase
    keys.Type(KeyF9);
    keys.Type("F");
    keys.Type("x"); // the first PIC's message
    keys.Type("x"); // the second's
    const uint64_t t0 = NowUs();
    rec.Record([&] { RunUntilKeysRunOut([] { Qz27tPicMenu(); }); });
    EXPECT_EQ(rec.Errors(), (std::vector<std::string>{"PicRcv TimeOut nMod=2", "PicRcv TimeOut nMod=5"}));
    EXPECT_LT(NowUs() - t0, 4000 * kMs) << "one time-out for each silent PIC";
    for (int m = 0; m < 8; ++m) {
        const bool silent = m == 2 || m == 5;
        EXPECT_EQ(Pic(m).flash[0x200], sim::PowerPic::kErased) << m; // the first erase came
        EXPECT_EQ(Pic(m).flash[0x401], silent ? 0x2401 : 0x030E) << m;
    }
}

TEST_F(PicMenuTest, FlashWithoutTheFileTouchesNoPicAndSaysOnceWhereItLooked) {
    Bench("{}");
    for (const std::string k : {"F", "x", "x", "V", "x", "x"}) keys.Type(k);
    rec.Record([&] { RunUntilKeysRunOut([] { Qz27tPicMenu(); }); });
    unit().Elapse(10 * kMs);
    // Named with the directory it was looked for in, its start cut to fit the message line.
    const std::string where = (tmp / "QZ27T.X.production.hex").string();
    const std::string missing = "HexCode not found: " + FitRow("", where, 77 - 19);
    EXPECT_EQ(MessageCount(missing), 2) << "once for F, once for V: " << Row(24);
    EXPECT_FALSE(Shown("No valid HexCode loaded")) << "one message for one missing file";
    EXPECT_FALSE(Shown("Number of error"));
    EXPECT_FALSE(Pic(0).InBootLoader());
    EXPECT_EQ(Pic(0).flash[0x200], 0x2200);
    EXPECT_EQ(Pic(0).flash[0x400], 0x2400);
}

TEST_F(PicMenuTest, TheFileUsedIsTheOneShownWhateverTheSelectorLeftAndALongPathFitsItsRow) {
    Bench("{}");
    // A developer directory longer than the row: it loses its start, the file row stays.
    const auto dev = tmp / std::string(90, 'b') / "program";
    std::filesystem::create_directories(dev);
    gModPicDevDir = dev.string();
    WriteImage();
    std::filesystem::rename(tmp / "QZ27T.X.production.hex", dev / "QZ27T.X.production.hex");
    // P, then F1 moves the selector to the program directory, Esc leaves it choosing nothing.
    for (const std::string& k : {std::string("P"), KeyF1, KeyEsc, std::string("V"), std::string("x")})
        keys.Type(k);
    rec.Record([&] { RunUntilKeysRunOut([] { Qz27tPicMenu(); }); });
    const auto menu = rec.FindRow(1, "Test Menu");
    ASSERT_NE(menu, nullptr);
    const std::string path = menu->con.RowText(7), file = menu->con.RowText(8);
    EXPECT_EQ(path.substr(0, 14), "<P> Path: ...b") << path;
    EXPECT_EQ(path.substr(path.size() - 9), "b/program");
    EXPECT_EQ(file.substr(0, 32), "    File: QZ27T.X.production.hex") << file;
    EXPECT_FALSE(Shown("HexCode not found"));
    EXPECT_TRUE(Shown("Number of error: ")) << "the image loaded and compared";
    EXPECT_EQ(std::filesystem::current_path(), dev) << "Esc leaves the directory in use";
}

TEST_F(PicMenuTest, MonitorColoursVcoreByTheEn0V95Flag) {
    struct Case {
        int vcore;
        int colour;
    };
    for (const Case c : {Case{0x21, 10}, Case{0x20, 12}}) {
        Bench(R"({"power_pics": {"all": {"start_on": false}, "slots": {"0": {"rail_mv": {"Vcore": 940}}}}})");
        keys.Type("4");
        keys.Type("Q", 1000 * kMs);
        int vcore = c.vcore;
        Qz27tVoltMon(vcore);
        EXPECT_EQ(Cols(6, 2, 6), "0.942") << c.vcore;
        EXPECT_EQ(CellAt(6, 2).fg, c.colour) << c.vcore;
        EXPECT_EQ(Cols(6, 11, 15), "0.952") << c.vcore; // 0V95 at nominal
        EXPECT_EQ(CellAt(6, 11).fg, 10) << c.vcore;
        EXPECT_EQ(Cols(12, 2, 2), "1") << c.vcore; // EnVIO
        EXPECT_EQ(Cols(12, 65, 65), c.vcore == 0x21 ? "1" : "0") << c.vcore;
    }
}

TEST_F(PicMenuTest, MonitorShowsTemperaturesOnlyOnceTheModuleRuns) {
    Bench(R"({"power_pics": {"all": {"start_on": false}}})");
    keys.Type("4", 300 * kMs);
    keys.Type("Q", 4000 * kMs);
    int vcore = 0x21;
    rec.Record([&] { Qz27tVoltMon(vcore); });
    // Before the boot: rails off and dashes.
    const auto* f = rec.FindRow(18, "-- -- -- --   --");
    ASSERT_NE(f, nullptr);
    EXPECT_LT(f->us, 300 * kMs);
    const auto& first = f->con;
    EXPECT_EQ(first.RowText(18).substr(55, 16), "-- -- -- --   --");
    EXPECT_EQ(first.At(6, 2).fg, 12);
    EXPECT_EQ(first.RowText(24).substr(1, 1), "1"); // Pon
    ExpectTexts(first, {{24, 38, "0-Ok          "}, {18, 2, "01.03"}, {18, 20, "02.07"}});
    // After it: the log and the current temperature, in range.
    EXPECT_NE(Cols(18, 56, 66), "-- -- -- --");
    EXPECT_EQ(Cols(18, 56, 66).find("No Temp"), std::string::npos);
    const std::string deg = Cols(18, 70, 71);
    EXPECT_TRUE(isdigit(deg[0]) && isdigit(deg[1])) << deg;
    EXPECT_EQ(CellAt(18, 70).fg, 10);
    EXPECT_EQ(CellAt(6, 2).fg, 10);
}

// A PIC that stops answering: the monitor shows its rails, flags, versions and error
// status as not read (never 0.000 in red, never "0-Ok" in green), costs one message for the
// technician's action, and a Q typed while the message waits still ends it.
TEST_F(PicMenuTest, MonitorOfASilentPicShowsNothingAsAReadingAndStillLeaves) {
    Bench(R"({"power_pics": {"slots": {"0": {"silent": true}}}})");
    gModAct = 0xFF; // detection leaves out a slot whose PIC is silent
    int m = 0;
    VSelMod(m);
    keys.Type("Q", unit().ClockUs() + 500 * kMs);  // answers the message
    keys.Type("Q", unit().ClockUs() + 6000 * kMs); // ends the screen
    int vcore = 0x21;
    rec.Record([&] { Qz27tVoltMon(vcore); });
    EXPECT_TRUE(keys.Exhausted());
    EXPECT_EQ(MessageCount("PicRcv TimeOut"), 1);
    EXPECT_EQ(Cols(6, 2, 3), "--");
    EXPECT_EQ(CellAt(6, 2).fg, 12);
    ExpectTexts({{12, 2, "-"}, {18, 2, "--.--"}, {24, 38, "--"}});
    EXPECT_FALSE(Shown("0-Ok"));
    EXPECT_FALSE(Shown("0.000"));
}

// A verify whose rows do not come back counts no errors: the module is not verified.
TEST_F(PicMenuTest, VerifyOfASilentPicIsNoCount) {
    Bench(R"({"power_pics": {"slots": {"1": {"silent": true}}}})");
    gModAct = 0xFF;
    WriteImage();
    keys.Type(KeyF2);
    keys.Type("V");
    keys.Type("x"); // the link's message
    keys.Type("x"); // after the count
    rec.Record([&] { RunUntilKeysRunOut([] { Qz27tPicMenu(); }); });
    EXPECT_TRUE(Shown("Number of error:  --"));
    EXPECT_FALSE(Shown("Number of error:  0"));
    EXPECT_EQ(MessageCount("PicRcv TimeOut"), 1);
}

TEST_F(PicMenuTest, TableShowsHotModulesAndShortFrames) {
    Bench(R"({"modules": {"all": {"temp": {"ambient": 73, "warm": 73, "offset": 0}}},
              "power_pics": {"slots": {"0": {"status_bytes": 10}}}})");
    gModAct = 0xFF; // detection leaves out a slot whose frame is short
    keys.Type("x"); // for the time-out message of the short frame
    // Any key ends the table: the passes until then cost no further message.
    keys.Type("q", unit().ClockUs() + 3'000 * kMs);
    rec.Record([&] { Qz27tModVoltMon(); });
    EXPECT_EQ(Row(1).substr(0, 32), "QZ27T Module Voltage monitoring:");
    EXPECT_EQ(Cols(5, 2, 2), "1");
    EXPECT_EQ(Cols(12, 2, 2), "8");
    // Code 499: ((499 x 704) >> 10) - 273 = 70, above 50.
    EXPECT_EQ(Cols(6, 68, 69), "70");
    EXPECT_EQ(CellAt(6, 68).fg, 12);
    // Slot 0 sent ten bytes: Vcore to 1V8 are there, the rest did not come.
    EXPECT_EQ(Cols(5, 41, 45), "1.802");
    EXPECT_EQ(CellAt(5, 41).fg, 10);
    EXPECT_EQ(Cols(5, 50, 54), "--   ");
    EXPECT_EQ(CellAt(5, 50).fg, 12);
    EXPECT_EQ(Cols(16, 5, 5), "-"); // its flags never came
    EXPECT_EQ(Cols(17, 5, 5), "1");
    EXPECT_EQ(MessageCount("PicRcv TimeOut"), 1);
    EXPECT_TRUE(keys.Exhausted());
}

TEST_F(PicMenuTest, KeyEndsTheTableAfterTheCurrentSlot) {
    Bench("{}");
    int m = 3;
    VSelMod(m);
    std::array<int, 8> before{};
    for (int s = 0; s < 8; ++s) before[s] = Pic(s).commands;
    keys.Type("x", 1);
    Qz27tModVoltMon();
    unit().Elapse(10 * kMs);
    EXPECT_EQ(Pic(0).commands - before[0], 1);
    EXPECT_EQ(Pic(1).commands - before[1], 0);
    EXPECT_EQ(gCurMod, 3);
    EXPECT_EQ(CsrLin(), 1);
}

TEST_F(PicMenuTest, WithoutTheDeveloperDirectoryTheShippedImageIsFlashedForAll) {
    Bench("{}");
    gModPicDevDir = (tmp / "missing").string();
    std::filesystem::copy_file(std::filesystem::path(K7Q_DATA_DIR) / "QZ27T.X.production.hex",
                               progDir / "QZ27T.X.production.hex");
    keys.Type(KeyF9);
    keys.Type("F");
    keys.Type("V");
    keys.Type("x");
    rec.Record([&] { RunUntilKeysRunOut([] { Qz27tPicMenu(); }); });
    EXPECT_EQ(std::filesystem::current_path(), progDir);
    for (int m = 0; m < 8; ++m) {
        EXPECT_EQ(Pic(m).flash[0x200], 0x3000) << m;
        EXPECT_EQ(Pic(m).flash[0x23F], 0x303F) << m;
        EXPECT_EQ(Pic(m).flash[0xFE0], sim::PowerPic::kErased) << m;
        EXPECT_TRUE(Pic(m).InBootLoader()) << m;
    }
    EXPECT_TRUE(Shown("Start Verify - Module 8"));
    EXPECT_TRUE(Shown("Total Nbr of error: 0"));
    EXPECT_EQ(gCurMod, 0);
}

} // namespace
} // namespace k7q::test
