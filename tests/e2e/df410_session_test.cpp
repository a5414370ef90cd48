// The retimer board menu reached from the main menu of the shipped unit: the test menu's
// interface-board menu opens it on the current module, which it brings into debug mode.
#include "e2e/shipped_unit.h"
#include "sim/ifpic.h"
#include "sim/ifuart.h"

namespace k7q::test {
namespace {

constexpr uint64_t kSec = 1'000'000;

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
    keys.Type("4", 30 * kSec);
    keys.Type("I", 31 * kSec);
    keys.Type("G", 32 * kSec);
    keys.Type("Q", 33 * kSec); // the retimer menu
    keys.Type("Q", 34 * kSec); // the interface-board menu
    keys.Type("Q", 35 * kSec); // the test menu
    keys.Type("q", 36 * kSec);
    int code = -1;
    try {
        ProgramMain("");
    } catch (const ProgramEnded& e) {
        code = e.code;
    } catch (const NoMoreKeys&) {
    }
    EXPECT_EQ(code, 0);

    // The menu on the current module (slot 7), with that board's identity.
    const auto* menu = Last(1, "T9B_8Z DS125DF410");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->con.RowText(1).substr(59, 16), "<F1-F8> Module:8");
    EXPECT_EQ(menu->con.RowText(2).substr(0, 19), "------------------ ");
    EXPECT_EQ(menu->con.RowText(4).substr(0, 44), " T06_A1    Comp=00  BootLdr=03  FWRev=01.02 ");
    EXPECT_EQ(menu->con.RowText(17).substr(0, 14), " <U> I2C Dump ");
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

} // namespace
} // namespace k7q::test
