// The LMH and MACOM board menus and their screens, driven by keys against the simulated
// boards: what the screens show and what ends up in the devices.
#include "hwaccess/if_fixture.h"
#include "hwaccess/ifdebug.h"
#include "hwaccess/ifpic.h"
#include "ifboard/chipmenus.h"
#include "hwaccess/modreg.h"
#include "module/reconfig.h"
#include "platform/console.h"
#include "module/eyeplot.h"
#include "platform/gfx.h"
#include "state/globals.h"
#include "ui/numtext.h"
#include "menu_fixture.h"

#include <fstream>
#include <functional>

namespace k7q::test {
namespace {

class BoardMenuTest : public IfTest {
protected:
    void SetUp() override {
        IfTest::SetUp();
        Use(R"({"ifboards": {"slots": {"4": {"family": "TQVA", "type": 3, "lmh": {"devices": [{}, {}, {"signal": "10G"}]}},
            "5": {"family": "TQVA", "type": 6}}}})");
        int sx = 0;
        QZ27x_IniRegMap(sx);
        unit().SetTracing(false);
    }
    void TearDown() override {
        GfxReset();
        IfTest::TearDown();
    }
    void On(int slot) {
        int m = slot;
        VSelMod(m);
        Tqva_ComIni(115200);
    }
    sim::LmhChain& Lmh() { return *Pic(4).lmh; }
    sim::MacomChain& Mac() { return *Pic(5).macom; }
    // The last frame that showed the text on the row.
    std::string LastRow(int row, const std::string& text) {
        for (auto it = rec.frames.rbegin(); it != rec.frames.rend(); ++it) {
            const std::string r = it->con.RowText(row);
            if (r.find(text) != std::string::npos) return r;
        }
        return "";
    }
};

TEST_F(BoardMenuTest, MacomRegisterScreenEditsTheChain) {
    On(5);
    Mac().SetReg(3, 0x00, 0x13);
    keys.Type("I"); // ports: the chain's select becomes an output
    keys.Type("E");
    keys.Type(KeyF3);
    keys.Type("4"); // step 0x10
    keys.Type(KeyRight);
    keys.Type(KeyEnd);
    keys.Type(KeyEnter);
    keys.TypeText("5a\r");
    keys.Type("8"); // step 0x100: Right never writes
    keys.Type(KeyRight);
    keys.Type("X");
    keys.TypeText("5\r1\r");
    keys.Type(KeyEsc);
    keys.Type("Q");
    Tqva_MAC_Menu();
    EXPECT_EQ(Mac().Reg(3, 0x00), 0x23);
    EXPECT_EQ(Mac().Reg(3, 0x7F), 0x5A);
    EXPECT_EQ(Mac().Reg(1, 0x7F), 0x00);
    EXPECT_EQ(Pic(5).mode, sim::IfPic::Mode::Debug);
    EXPECT_EQ(LastRow(1, "Edit MACOM").substr(0, 20), "Edit MACOM Register ");
    EXPECT_EQ(LastRow(3, "Select Unit").substr(34, 8), "3 - EQ2 ");
    EXPECT_EQ(LastRow(12, "7F Register 7F").substr(0, 55), "7F Register 7F" + std::string(36, '.') + " : 5A");
    EXPECT_EQ(LastRow(7, "05/1").substr(56, 4), "05/1");
    EXPECT_EQ(LastRow(1, "T9B_6J9W").substr(0, 23), "T9B_6J9W Mxxxxx    115K");
    EXPECT_EQ(LastRow(1, "T9B_6J9W").substr(59, 16), "<F1-F8> Module:6");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(BoardMenuTest, MacomChainStaysDeafWithoutThePortSetUp) {
    On(5);
    Mac().SetReg(1, 0x00, 0x42);
    keys.Type("E");
    keys.Type(KeyRight); // 0xFF + 1 does not fit
    keys.Type(KeyEsc);
    keys.Type("Q");
    Tqva_MAC_Menu();
    EXPECT_EQ(LastRow(12, "00 Register 00").substr(53, 2), "FF");
    EXPECT_EQ(Mac().Reg(1, 0x00), 0x42);
}

TEST_F(BoardMenuTest, LmhEyeScreenKeysReachTheSelectedDevices) {
    On(4);
    keys.Type("E");
    keys.Type("G");
    keys.Type("N");
    keys.Type("N"); // device 2 only
    keys.Type("A");
    keys.TypeText("3\r");
    keys.Type("N");
    keys.Type("N");
    keys.Type("N"); // all four again
    keys.Type("e"); // one capture of every device
    keys.Type(KeyEsc);
    keys.Type("Q");
    Tqva_LMH_Menu();
    EXPECT_EQ(Pic(4).Baud(), 320000);
    EXPECT_EQ(Lmh().Reg(1, 5, 0x30) & 0x27, 0x23);
    EXPECT_EQ(Lmh().Reg(0, 5, 0x30) & 0x27, 0x24); // others keep the reset VOD 4
    // G: equalisers at 10G, drivers' rate at 10G; only device 3 carries a 10G signal.
    EXPECT_EQ(Lmh().Reg(0, 4, 0x2F) >> 6, 1);
    EXPECT_EQ(Lmh().Reg(1, 4, 0x2F) >> 6, 1);
    EXPECT_EQ(Lmh().Reg(1, 4, 0x16), 0x25);
    EXPECT_EQ(Lmh().captures, 1); // the locked device only
    // The device table: lock, rate and cable index per device, before and after G.
    EXPECT_FALSE(LastRow(4, " Rate/Cli  L4 01  L4 00  U0 01  L4 00").empty());
    EXPECT_FALSE(LastRow(4, " Rate/Cli  U0 01  U0 00  L5 01  U0 00").empty());
    EXPECT_TRUE(Errors().empty());
}

TEST_F(BoardMenuTest, LmhRegisterEditorPagesAndClamps) {
    On(4);
    keys.Type("D");
    keys.Type(KeyF2);
    keys.Type(KeyF6); // page 4
    keys.Type("N");
    keys.TypeText("1FF\r"); // clamped to 255: the page register
    keys.Type(KeyUp);
    keys.Type(KeyEnter);
    keys.TypeText("66\r");
    keys.Type("Q");
    keys.Type("Q");
    Tqva_LMH_Menu();
    EXPECT_EQ(Lmh().PageReg(1), 4);
    EXPECT_EQ(Lmh().Reg(1, 4, 0xFE), 0x66);
    EXPECT_FALSE(LastRow(12, "FF Register FF").empty());
    EXPECT_EQ(LastRow(3, "Select Unit").substr(34, 17), "2 - CD1 (LMH1218)");
    EXPECT_EQ(LastRow(23, "Sel_Reg").substr(0, 1), "<");
}

} // namespace
} // namespace k7q::test

namespace k7q::test {
namespace {

TEST_F(BoardMenuTest, LmhCaptureRepeatsUntilAKeyAndWritesTheEye) {
    On(4);
    const uint64_t later = unit().NowUs() + 1'500'000;
    keys.Type("E");
    keys.Type("N"); // device 1 only
    keys.Type("A");
    keys.Type("\r"); // nothing typed: nothing written
    keys.Type("E");
    keys.Type(KeyEsc, later); // stops the loop, taken by it
    keys.Type(KeyEsc, later);
    keys.Type("Q", later);
    Tqva_LMH_Menu();
    EXPECT_GE(Lmh().captures, 2);
    EXPECT_EQ(Lmh().Reg(0, 5, 0x30), 0x24);
    // "EOM.txt": line r is row r of the device's reply, its 64 counts in the reply's order;
    // the opening is in the middle.
    std::ifstream f("EOM.txt");
    std::vector<std::string> lines;
    for (std::string l; std::getline(f, l);) lines.push_back(l);
    ASSERT_GE(lines.size(), 64u);
    EXPECT_EQ(lines[32].substr(32 * 5, 4), "0000");
    EXPECT_NE(lines[0].substr(0, 4), "0000");
    // The eye is wider than high, so a turned matrix would not pass for the reply.
    ASSERT_NE(Lmh().Captured(0, 32, 10), Lmh().Captured(0, 10, 32));
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c)
            ASSERT_EQ(lines[r].substr(5 * c, 4), HexZ(Lmh().Captured(0, r, c), 4))
                << "row " << r << " count " << c;
    EXPECT_TRUE(Errors().empty());
}

// After G only device 3 carries a signal it locks to: the other three have no eye to
// measure. They are drawn as not measured (grey), never as the black of an open eye, and
// the file keeps device 3's counts.
TEST_F(BoardMenuTest, LmhUnlockedDevicesAreDrawnAsNotMeasured) {
    On(4);
    keys.Type("E");
    keys.Type("G");
    keys.Type("e");
    keys.Type(KeyEsc);
    keys.Type("Q");
    Tqva_LMH_Menu();
    EXPECT_EQ(Lmh().captures, 1);
    // The middle cell of each place (x = 150 * place + 75).
    for (int place : {0, 1, 3}) {
        EXPECT_EQ(Gfx().Point(150 * place + 75, 187), kEyeClassColour[4]) << place;
        EXPECT_EQ(Gfx().Point(150 * place + 15, 127), kEyeClassColour[4]) << place;
    }
    std::ifstream f("EOM.txt");
    const std::string text((std::istreambuf_iterator<char>(f)), {});
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find("FFFF"), std::string::npos);
    EXPECT_TRUE(Errors().empty());
}

// The PIC dying in the middle of the device table, after turns that filled it: the device it
// stopped on and those after it show as not read, not the figures of the turn before.
TEST_F(BoardMenuTest, LmhTableAfterADeathMidTableShowsNothingOld) {
    // E opens the eye screen, Esc leaves it half a second later, Q the menu; a message on
    // the way is answered with the key typed for it at 0.3 s.
    auto run = [&](const std::function<void()>& poll, bool message) {
        On(4);
        const uint64_t t0 = NowUs();
        keys.Type("E");
        if (message) keys.Type(" ", t0 + 300'000);
        keys.Type(KeyEsc, t0 + 500'000);
        keys.Type("Q");
        PollingKeys polling(keys, poll);
        SetKeyboard(&polling);
        Tqva_LMH_Menu();
        SetKeyboard(&keys);
    };
    // A healthy screen: the debug commands of one turn's table, four devices alike.
    std::vector<int> at;
    run([&] { at.push_back(Pic(4).debugCmds); }, false);
    ASSERT_GT(at.size(), 6u);
    const int perDevice = (at[at.size() - 2] - at[at.size() - 3]) / 4;
    ASSERT_GT(perDevice, 0);

    // Again, the PIC going deaf at device 2's first command of the fourth turn.
    Use(R"({"ifboards": {"slots": {"4": {"family": "TQVA", "type": 3,
        "lmh": {"devices": [{}, {}, {"signal": "10G"}]}}}}})");
    unit().SetTracing(false);
    rec.frames.clear();
    int polls = 0;
    run(
        [&] {
            if (++polls == 5) Pic(4).deafFromDebugCmd = Pic(4).debugCmds + perDevice + 1;
        },
        true);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Tqva_ComWait - Timout Error 0-1 - Board E"});
    std::string last;
    for (const auto& f : rec.frames)
        if (f.con.RowText(2).rfind(" HEO/VEO", 0) == 0) last = f.con.RowText(2);
    // Device 1 read in that turn; devices 2 to 4 not.
    EXPECT_NE(last.substr(11, 5), "-- --") << last;
    for (int d = 2; d <= 4; ++d) EXPECT_EQ(last.substr(4 + 7 * d, 5), "-- --") << d << ": " << last;
    EXPECT_EQ(keys.Pending(), 0u);
}

// A PIC that answers nothing in debug mode: the register line shows no value, and the
// value keys have nothing to step from.
TEST_F(BoardMenuTest, LmhRegisterEditorShowsAReadThatFailedAndStepsNothing) {
    Use(R"({"ifboards": {"slots": {"4": {"family": "TQVA", "type": 3, "state": "debug320", "debug_silent": true}}}})");
    On(4);
    Tqva_ComIni(320000);
    gComTimOut = 1;
    AnswerErrors(1); // the first read's time-out
    keys.Type(KeyRight);
    AnswerErrors(1); // the line is read again after the key, in its own step
    keys.Type("Q");
    Sent(4);
    int unit = 1;
    Tqva_LMH_EditReg(unit);
    EXPECT_EQ(Row(12).substr(0, 55), "00 Register 00" + std::string(36, '.') + " : --");
    const std::string sent = Sent(4);
    for (size_t i = 0; i + 1 < sent.size(); ++i) EXPECT_FALSE(sent[i] == 0x1B && sent[i + 1] == 0x20) << i;
    EXPECT_EQ(Errors().size(), 2u);
    EXPECT_EQ(keys.Pending(), 0u);
}

TEST_F(BoardMenuTest, LmhEyeScreenOnASilentBoardShowsOneTimeOutAndLeaves) {
    On(4);
    Tqva_ComIni(320000);
    Use(R"({"ifboards": {"slots": {"4": {"family": "TQVA", "type": 3, "state": "debug320", "silent": true}}}})");
    On(4);
    Tqva_ComIni(320000);
    gComTimOut = 1;
    // The link check's first time-out; its later tries are not sent, and it draws no
    // conclusion of its own after the board's message.
    AnswerErrors(1);
    keys.Type("e"); // a capture stops at its first unanswered command
    AnswerErrors(1);
    keys.Type("Q");
    Sent(4);
    Tqva_LMH_EyeMenu();
    // The table is not asked within the action that failed the board; the capture is, once.
    const std::string sent = Sent(4);
    int reads = 0;
    for (size_t i = 0; i + 1 < sent.size(); ++i) reads += sent[i] == 0x1B && sent[i + 1] == 0x21;
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(keys.Pending(), 0u);
    EXPECT_EQ(rec.FindRow(24, "Read PIC PA not ok"), nullptr);
}

// A board that sends stray bytes after its replies: the eye screen's look at the receive
// FIFO before it draws names the board.
TEST_F(BoardMenuTest, LmhEyeScreenNamesTheBoardThatSentStrayBytes) {
    Use(R"({"ifboards": {"slots": {"4": {"family": "TQVA", "type": 3, "state": "debug320", "stray_bytes": 1}}}})");
    On(4);
    Tqva_ComIni(320000);
    AnswerErrors(1);
    keys.Type("Q");
    Tqva_LMH_EyeMenu();
    EXPECT_EQ(keys.Pending(), 0u);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Tqva_ComWait - Rcv FIFO not empty after reply 01 - Board E"});
}

} // namespace
} // namespace k7q::test
