// The retimer menus reached from the main menu of the shipped unit: the test menu's
// interface-board menu opens the TQVA retimer menu, the top menu the ZQVA one and its screen.
#include "e2e/shipped_unit.h"
#include "sim/ifpic.h"
#include "sim/ifuart.h"
#include "sim/retimer.h"
#include "state/globals.h"

#include <filesystem>

namespace k7q::test {
namespace {

class Df410SessionTest : public ShippedUnitTest {
protected:
    // The last frame whose row starts with the text, or nullptr.
    const ScreenRecorder::Frame* Last(int row, const std::string& text) const {
        for (auto it = rec.frames.rbegin(); it != rec.frames.rend(); ++it)
            if (it->con.RowText(row).rfind(text, 0) == 0) return &*it;
        return nullptr;
    }
};

TEST_F(Df410SessionTest, TestMenuOpensTheRetimerMenuAndQuitLeavesIt) {
    TypeAt({{30, "4"},
            {31, "I"},
            {32, "G"},
            {33, "Q"}, // the retimer menu
            {34, "Q"}, // the interface-board menu
            {35, "Q"}, // the test menu
            {36, "q"}});
    EXPECT_EQ(RunProgram(), 0);

    // The menu on the current module (slot 7), with that board's identity.
    const auto* menu = Last(1, "T9B_8Z DS125DF410");
    ASSERT_NE(menu, nullptr);
    ExpectTexts(menu->con, {{1, 60, "<F1-F8> Module:8"},
                            {2, 1, "------------------ "},
                            {4, 1, " T06_A1    Comp=00  BootLdr=03  FWRev=01.02 "},
                            {17, 1, " <U> I2C Dump "}});
    // Its link set-up reached the board's PIC in debug mode; Q went back to the board menu,
    // which returned every board to its application on the way out.
    sim::IfPic& pic = *unit().ifBoards().slot(7).pic;
    EXPECT_GT(pic.debugCmds, 0);
    EXPECT_EQ(pic.mode, sim::IfPic::Mode::App);
    bool back = false;
    for (const auto& f : rec.frames)
        back = back || (&f > menu && f.con.RowText(1).rfind("Menu TQVA", 0) == 0);
    EXPECT_TRUE(back);
}


TEST_F(Df410SessionTest, TopMenuOpensTheRetimerScreenOfTheFirstBoard) {
    // The installed firmware list, which the top menu reads on entry.
    namespace fs = std::filesystem;
    fs::create_directories(progDir / "PIC");
    for (const auto& f : fs::directory_iterator(fs::path(K7Q_DATA_DIR) / "PIC"))
        fs::copy_file(f.path(), progDir / "PIC" / f.path().filename(), fs::copy_options::overwrite_existing);
    TypeAt({{30, "S"},
            {31, "D"},
            {32, KeyF1}, // T9B1-A: the board of slot 0
            // The screen drops what was typed before it opened.
            {40, "6"}, // the 6G preset on every channel
            {41, "Q"}, // the screen
            {42, "Q"}, // the retimer menu
            {43, "Q"}, // the top menu
            {44, "q"}});
    EXPECT_EQ(RunProgram(), 0);
    for (auto& e : rec.Errors()) ADD_FAILURE() << e;

    ASSERT_NE(Last(1, "ZQVA DF410 Menu"), nullptr);
    // The screen of slot 0's retimer, with the board's label, before and after the preset.
    const auto* screen = Last(1, " DF T9B-A 1:S2Tx 2:S1Tx 3:S1Rx 4:S2Rx");
    ASSERT_NE(screen, nullptr);
    sim::Retimer& rt = *unit().ifBoards().slot(0).pic->I2cAs<sim::Retimer>(0, 0x30);
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(rt.Reg(ch, 0x18), 0x10) << ch;
    // The links run at 10G: every channel was locked with its eye open (status 0x18); the
    // 6G setting fits none, so the last table shows signal without lock and no eye.
    // Each channel's cell of a table row: HEO/VEO on row 2, status on row 3.
    auto cells = [](const ScreenRecorder::Frame& f, int row, int width) {
        std::string out;
        for (int ch = 0; ch < 4; ++ch) out += f.con.RowText(row).substr(11 + 7 * ch, width) + "|";
        return out;
    };
    const ScreenRecorder::Frame* first = nullptr;
    for (const auto& f : rec.frames)
        if (!first && f.con.RowText(1).rfind(" DF T9B-A", 0) == 0 && cells(f, 3, 2) != "  |  |  |  |") first = &f;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cells(*first, 3, 2), "18|18|18|18|");
    EXPECT_EQ(cells(*first, 2, 5).find("00 00"), std::string::npos);
    EXPECT_EQ(cells(*screen, 3, 2), "08|08|08|08|");
    EXPECT_EQ(cells(*screen, 2, 5), "00 00|00 00|00 00|00 00|");
    EXPECT_EQ(unit().ifBoards().slot(0).pic->mode, sim::IfPic::Mode::App);
}

} // namespace
} // namespace k7q::test
