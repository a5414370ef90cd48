// Whole sessions of the program against the shipped simulated unit, driven by keys from
// the main menu: what a technician sees and what the unit ends up in.
#include "e2e/shipped_unit.h"
#include "platform/gfx.h"
#include "state/globals.h"
#include "shell/mainmenu.h"
#include "sim/modfpga.h"
#include "sim/powerpic.h"
#include "sim/ifuart.h"
#include "sim/xcvr.h"
#include "support/fixture.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace k7q::test {
namespace {

class SessionTest : public ShippedUnitTest {
protected:
    int Run() {
        try {
            ProgramMain("");
        } catch (const ProgramEnded& e) {
            return e.code;
        } catch (const NoMoreKeys&) {
        }
        return -1;
    }
    std::string ParamFile() {
        std::ifstream in(cfgDir / "K7QParam.prm", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

TEST_F(SessionTest, StartUpBootsTheModulesAndQuitSavesTheParameters) {
    // The shipped unit has its modules off: start-up must power them and wait for them.
    EXPECT_FALSE(unit().powerPic(0).Booted());
    std::string before = ParamFile();
    keys.Type("!", 30 * kSec);
    keys.Type("q", 31 * kSec);
    EXPECT_EQ(Run(), 0);

    EXPECT_NE(rec.FindRow(24, "Wait QZ27T boot ("), nullptr);
    for (int slot = 0; slot < 8; ++slot) EXPECT_TRUE(unit().powerPic(slot).Booted()) << slot;
    EXPECT_EQ(gModAct, 0xFF);
    EXPECT_EQ(gCurRbf, "QZ27T_Sys.rbf");
    // The header of the last pass: modules 1-8, the running image, beep switched off.
    EXPECT_EQ(Row(2).substr(2, 4), "V:18");
    EXPECT_EQ(Row(3).substr(2, 20), "CurRbf:QZ27T_Sys.rbf");
    EXPECT_EQ(Row(2).substr(74, 5), "F:1 !");
    // Q rewrote the existing parameter file with the values of this run.
    std::string after = ParamFile();
    EXPECT_NE(after.find("gEnGxRcfg= 1\r\n"), std::string::npos);
    EXPECT_EQ(after.size(), before.size());
}

TEST_F(SessionTest, PmaScreenScansAnEyeAndReturnsToTheMenu) {
    TypeAt({{30, "-"}, {31, "E"}, {120, "Q"}, {121, "q"}});
    EXPECT_EQ(Run(), 0);

    // The PMA screen was shown with its channel grid, and the eye monitor really counted.
    bool grid = false;
    for (const auto& f : rec.frames) grid = grid || f.con.RowText(1).find("LCH  PO1") != std::string::npos;
    EXPECT_TRUE(grid);
    EXPECT_GT(unit().xcvr(0).countsStarted, 1000);
    // The eye was drawn on the graphics canvas: more than the background colour in it.
    const auto rgb = Gfx().Rgb();
    int coloured = 0;
    for (uint32_t p : rgb) coloured += p != rgb[0];
    EXPECT_GT(coloured, 1000);
    // Back in the main menu with the graphics screen closed.
    EXPECT_FALSE(GfxIsOpen());
    EXPECT_EQ(Row(14).substr(2, 12), "0 Tst ZJ TSD");
}

// The ACK messages shown on row 24, one entry per showing.
std::vector<std::string> AckMessages(const ScreenRecorder& rec) {
    std::vector<std::string> out;
    bool shown = false;
    for (const auto& f : rec.frames) {
        const std::string row = f.con.RowText(24);
        const bool now = row.find(": ACK time out!") != std::string::npos;
        if (now && !shown) out.push_back(row.substr(row.find("nMod"), row.find('!') - row.find("nMod") + 1));
        shown = now;
    }
    return out;
}

TEST_F(SessionTest, AModuleThatHangsMidSessionCostsOneMessagePerStep) {
    // Module 0 stops answering 15 s in, once start-up is done.
    std::ifstream in(std::string(K7Q_DATA_DIR) + "/sim/default.json");
    // The shipped scenario carries comments, as the simulator's reader allows.
    auto sc = nlohmann::json::parse(in, nullptr, true, /*ignore_comments=*/true);
    sc["modules"]["slots"]["0"] = {{"ack_stops_after_ms", 15000}};
    UseScenario(sc.dump());
    SetConsolePresenter(&rec);
    // A value that only the save at Q puts back.
    std::string before = ParamFile();
    const std::string on = "gEnGxRcfg= 1\r\n";
    before.replace(before.find(on), on.size(), "gEnGxRcfg= 0\r\n");
    std::ofstream(cfgDir / "K7QParam.prm", std::ios::binary) << before;

    // The PMA screen: its first draw fails on module 0 (one message, taken away by Enter);
    // then loop mode and an eye scan that goes on until Esc (one message).
    TypeAt({{20, "-"}, {20, "\r"}, {21, "L"}, {22, "E"}, {22, "\r"}, {24, KeyEsc}, {25, KeyEsc}});
    // The main menu's mailbox timing check: 2002 commands, one message.
    TypeAt({{30, "?"}, {30, "\r"}, {31, "x"}, {40, "q"}});
    EXPECT_EQ(Run(), 0);
    // Start-up was over before the module hung.
    const auto* menu = rec.FindRow(14, "0 Tst ZJ TSD");
    ASSERT_NE(menu, nullptr);
    EXPECT_LT(menu->us, 15 * kSec);
    // One message for each step that reached the module; every key was taken as meant.
    EXPECT_EQ(AckMessages(rec),
              (std::vector<std::string>{"nMod=0 Cmd 0x0A: ACK time out!", "nMod=0 Cmd 0x0A: ACK time out!",
                                        "nMod=0 Cmd 0x14: ACK time out!"}));
    EXPECT_EQ(keys.Pending(), 0u);
    EXPECT_FALSE(GfxIsOpen());
    EXPECT_EQ(Row(14).substr(2, 12), "0 Tst ZJ TSD");
    EXPECT_FALSE(unit().module(0).Responds());
    EXPECT_NE(ParamFile().find(on), std::string::npos) << "the parameters were saved at Q";
}

} // namespace
} // namespace k7q::test

namespace k7q::test {
namespace {

// The chip boards of the shipped unit from the main menu: 4, I, a module key, then "*"
// opens the board's own menu by its type.
TEST_F(SessionTest, InterfaceBoardMenuOpensTheLmhAndMacomBoards) {
    uint64_t t = 30 * kSec;
    auto at = [&](const std::string& k) { keys.Type(k, t += kSec / 2); };
    at("4");
    at("I");
    at(KeyF7);
    at("*");
    at("E"); // the LMH eye screen
    at("e"); // one capture of every device
    at(KeyEsc);
    at("Q");
    at(KeyF8);
    at("*");
    at("E"); // the MACOM register screen
    at(KeyEsc);
    at("Q");
    Run();
    EXPECT_NE(rec.FindRow(1, "T9B_6J8Z LMHxxx    320K"), nullptr);
    EXPECT_NE(rec.FindRow(1, "T9B_6J9W Mxxxxx    115K"), nullptr);
    EXPECT_NE(rec.FindRow(1, "Edit MACOM Register"), nullptr);
    // Every LMH device of slot 6 carries a 12G signal: each one captured.
    EXPECT_EQ(unit().ifBoards().slot(6).pic->lmh->captures, 4);
    EXPECT_TRUE(std::ifstream("EOM.txt").good());
}

} // namespace
} // namespace k7q::test
