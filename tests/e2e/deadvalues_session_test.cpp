// Values that were never read, in whole sessions from the main menu of the shipped unit: the
// temperature screen of a module that stopped answering, the screens of an interface board
// held in its boot loader, and the serial-link row of a module that is not in the test.
#include "e2e/replay_fixture.h"
#include "sim/ifpic.h"
#include "sim/ifuart.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

namespace k7q::test {
namespace {

const std::string kDvF1 = "\xFF\x3B", kDvF5 = "\xFF\x3F", kDvEsc = "\x1B";

// The last frame of the session whose row 1 shows the text at the column (from 1).
const Console* LastWith(const ScreenRecorder& rec, int col, const std::string& text) {
    for (auto f = rec.frames.rbegin(); f != rec.frames.rend(); ++f)
        if (f->con.RowText(1).compare(col - 1, text.size(), text) == 0) return &f->con;
    return nullptr;
}

class DeadValuesTest : public ReplayFixture {};

// Main T with module C (slot 2) answering at first and then no more; module D's identity
// block does not check and module E (slot 4) carries no calibration record. After Space and
// after M every cell of module C shows that nothing was read: no serial number, no offset,
// no log, no temperature and no lowest or highest made of nothing. Module D still shows
// "xxxxx" and module E "XXXXX", the verdicts of records that were read.
TEST_F(DeadValuesTest, TemperatureScreenRedrawsADeadModuleWithDashes) {
    Use([](nlohmann::json& sc) {
        sc["modules"]["slots"]["2"]["ack_stops_after_ms"] = 33000;
        sc["modules"]["slots"]["3"]["eeprom"]["corrupt"] = "checksum";
    });
    keys.Clear();
    const auto actions = Session({{30, "T"}, {36, " "}, {42, "M"}, {48, "Q"}});
    for (const auto& a : actions) EXPECT_LE(a.messages.size(), 1u) << Show(a);
    struct Redraw {
        const char* mode; // the mode text at row 1, column 24
        bool raw;         // the raw code row under the temperature
    } redraws[] = {{"Calibrated", false}, {"Cal+Data  ", true}};
    for (const auto& r : redraws) {
        SCOPED_TRACE(r.mode);
        const Console* screen = LastWith(msgs, 24, r.mode);
        ASSERT_NE(screen, nullptr);
        // Module C: board 1, position C, label row 17, value row 18.
        EXPECT_EQ(screen->RowText(17).substr(12, 5), "-----") << "serial";
        EXPECT_EQ(screen->RowText(17).substr(38, 5), "-----") << "offset";
        EXPECT_EQ(screen->RowText(18).substr(38, 19), "--.- --.- --.- --.-") << "log";
        EXPECT_EQ(screen->RowText(18).substr(7, 10), "---- -----") << "temperature, lowest and highest";
        if (r.raw) {
            EXPECT_EQ(screen->RowText(19).substr(7, 4), "----");
        }
        // Module D (the same rows, the second column): read, and its identity not valid.
        EXPECT_EQ(screen->RowText(17).substr(27, 5), "xxxxx");
        EXPECT_NE(screen->RowText(17).substr(59, 5), "-----");
        // Module E (board 2, position A: rows 13 and 14): read, and not calibrated.
        EXPECT_EQ(screen->RowText(13).substr(12, 5), "01005");
        EXPECT_EQ(screen->RowText(13).substr(38, 5), "XXXXX");
        EXPECT_NE(screen->RowText(14).substr(7, 4), "----");
    }
}

// Module C misses the redraw of Space and answers again from the next key on: its
// calibration was not read, so its temperature is not converted without one and shown as if
// calibrated; its neighbour's is.
TEST_F(DeadValuesTest, TemperatureScreenConvertsNothingWithACalibrationNotRead) {
    Use([](nlohmann::json&) {});
    keys.Clear();
    Session({{30, "T"}, {36, " "}, {42, "x"}, {48, "Q"}}, [&](const std::string& key) {
        if (key == " ") unit().module(2).StopAckAfter(0);
        if (key == "x") unit().module(2).StopAckAfter(1 << 30);
    });
    const Console* screen = LastWith(msgs, 1, "Temp Monitoring");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->RowText(18).substr(7, 10), "---- -----");
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(screen->RowText(18)[22]))) << screen->RowText(18);
}

// Module A runs but its identity EEPROM does not answer: wherever a screen shows its serial
// number or converts its temperature, nothing read from the EEPROM is shown as a verdict
// ("xxxxx", "XXXXX") nor is a temperature shown converted without its calibration.
TEST_F(DeadValuesTest, AnIdentityEepromNotReadIsShownNotRead) {
    const std::string f9 = "\xFF\x43";
    struct Case {
        const char* what;
        std::vector<std::pair<double, std::string>> keys;
        std::function<void(const ScreenRecorder&)> check;
    } cases[] = {
        {"temperature screen: serial, offset and calibrated temperature",
         {{30, "T"}, {40, "Q"}},
         [](const ScreenRecorder& rec) {
             const Console* screen = LastWith(rec, 1, "Temp Monitoring");
             ASSERT_NE(screen, nullptr);
             EXPECT_EQ(screen->RowText(20).substr(12, 5), "-----");
             EXPECT_EQ(screen->RowText(20).substr(38, 5), "-----");
             EXPECT_EQ(screen->RowText(21).substr(7, 4), "----");
         }},
        {"SFP status: no temperature without its calibration",
         {{30, "S"}, {31, "D"}, {32, f9}, {40, kDvEsc}, {41, "Q"}, {42, "Q"}},
         [](const ScreenRecorder& rec) {
             const Console* screen = LastWith(rec, 1, "SFP Status T9b");
             ASSERT_NE(screen, nullptr);
             EXPECT_EQ(screen->RowText(4).substr(8, 3), "--\xF8") << screen->RowText(4);
         }},
        {"retimer screen: no temperature line",
         {{30, "S"}, {31, "D"}, {32, kDvF1}, {40, "Q"}, {41, "Q"}, {42, "Q"}},
         [](const ScreenRecorder& rec) {
             int opened = 0, withTemperature = 0;
             for (const auto& f : rec.frames) {
                 if (f.con.RowText(1).rfind(" DF T9B-A", 0) != 0) continue;
                 ++opened;
                 withTemperature += f.con.RowText(24).substr(20, 5) == "T/N: ";
             }
             EXPECT_GT(opened, 0);
             EXPECT_EQ(withTemperature, 0);
         }},
        {"temperature records of the generic test menu",
         {{30, "\xFF\x3C"}, {31, "E"}, {35, " "}, {36, "Q"}},
         [](const ScreenRecorder& rec) { EXPECT_TRUE(rec.Anywhere("Mod1: SN----- ")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Use([](nlohmann::json& sc) { sc["modules"]["slots"]["0"]["eeprom"]["fitted"] = false; });
        msgs.frames.clear();
        keys.Clear();
        Session(c.keys);
        c.check(msgs);
    }
}

// Board A locked in its boot loader by the boot-loader menu of the top menu (S, O, Esc); then
// each screen that reaches a board through its PIC, opened on board A. The key that opens it
// costs the one message that says where the board is, no time-out of a command its firmware
// would have answered, and opens nothing on values it could not read.
TEST_F(DeadValuesTest, EveryBoardScreenSaysOnceThatABoardStaysInItsBootLoader) {
    const std::string f9 = "\xFF\x43", shF5 = "\xFF\x58", shF9 = "\xFF\x5C";
    const std::string said = "Board A stays in its boot loader: reset the unit or switch module A off/on";
    const std::vector<std::pair<double, std::string>> lock = {{30, "S"}, {31, "O"}, {34, kDvEsc}};
    const std::vector<std::pair<double, std::string>> tqva = {{35, "Q"}, {36, "4"}, {37, "I"}, {38, kDvF1}};
    struct Case {
        const char* what;
        bool viaTestMenu; // the TQVA board menu of the test menu, on module A
        std::vector<std::pair<double, std::string>> keys;
        std::string opener;   // the key that meets the board
        std::string notShown; // a text only the screen opened on the board shows
        int typeE = -1;       // the type of module E's board, when not the shipped one
    } cases[] = {
        {"ZQVA retimer screen", false, {{40, "D"}, {41, kDvF1}, {45, "Q"}, {46, "Q"}}, kDvF1, " DF T9B-A"},
        {"ZQVA retimer status log",
         false,
         {{40, "D"}, {41, "D"}, {41.5, "1"}, {41.6, "\r"}, {42, kDvF1}, {45, "Q"}, {46, "Q"}},
         kDvF1,
         "Zqva_DF410_Debug"},
        {"ZQVA retimer register dump",
         false,
         {{40, "D"}, {41, "U"}, {45, "Q"}, {46, "Q"}},
         "U",
         "Select DF410"},
        {"ZQVA retimer bus scan",
         false,
         {{40, "D"}, {41, "N"}, {45, "Q"}, {46, "Q"}},
         "N",
         "Scan I2C device"},
        {"ZQVA GS screen", false, {{40, "G"}, {41, kDvF1}, {45, "Q"}, {46, "Q"}}, kDvF1, " GS T9B-A"},
        {"ZQVA channel configuration", false, {{40, "c"}, {45, "Q"}}, "c", " Rx/Tx mode"},
        {"ZQVA channel parameters", false, {{40, shF9}, {45, "Q"}}, shF9, ""},
        // The retimer menu's channel set-up, after its two mode prompts.
        {"ZQVA retimer channel set-up",
         false,
         {{40, "D"}, {41, "3"}, {42, "3"}, {43, "\r"}, {44, "3"}, {45, "\r"}, {47, "Q"}, {48, "Q"}},
         "\r",
         ""},
        {"TQVA four channels",
         true,
         {{40, "C"}, {41, "3"}, {42, "\r"}, {43, "\r"}, {45, "Q"}, {46, "Q"}},
         "\r",
         ""},
        {"TQVA 10G preset", true, {{40, "1"}, {45, "Q"}, {46, "Q"}}, "1", ""},
        {"SFP status", false, {{40, "D"}, {41, f9}, {45, kDvEsc}, {46, "Q"}, {47, "Q"}}, f9, ""},
        {"IP test at 10G", false, {{40, shF5}, {50, "Q"}}, shF5, ""},
        {"TQVA board by its type", true, {{40, "*"}, {45, "Q"}, {46, "Q"}}, "*", "T9B_6J9W GSxxxx"},
        {"TQVA retimer menu", true, {{40, "G"}, {45, "Q"}, {46, "Q"}}, "G", "T9B_8Z DS125DF410"},
        {"TQVA IO-board menu", true, {{40, "F"}, {45, "Q"}, {46, "Q"}}, "F", "T9B_6J/6N"},
        // The GS board menu of module E, then F1: module A's board is not taken.
        {"TQVA GS menu moving to module A",
         false,
         {{35, "Q"},
          {36, "4"},
          {37, "I"},
          {38, kDvF5},
          {39, "*"},
          {40, kDvF1},
          {45, "Q"},
          {46, "Q"},
          {47, "Q"}},
         kDvF1,
         ""},
        // The retimer menu opened on module E, then F1: the menu is left, not drawn for board A.
        {"TQVA retimer menu moving to module A",
         false,
         {{35, "Q"}, {36, "4"}, {37, "I"}, {38, kDvF5}, {39, "G"}, {40, kDvF1}, {45, "Q"}, {46, "Q"}},
         kDvF1,
         ""},
        // The LMH and MACOM menus of module E's board, opened by its type, then F1: left too.
        {"TQVA LMH menu moving to module A",
         false,
         {{35, "Q"}, {36, "4"}, {37, "I"}, {38, kDvF5}, {39, "*"}, {40, kDvF1}, {45, "Q"}, {46, "Q"}},
         kDvF1,
         "",
         3},
        {"TQVA MACOM menu moving to module A",
         false,
         {{35, "Q"}, {36, "4"}, {37, "I"}, {38, kDvF5}, {39, "*"}, {40, kDvF1}, {45, "Q"}, {46, "Q"}},
         kDvF1,
         "",
         6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Use([&](nlohmann::json& sc) {
            if (c.typeE >= 0) sc["ifboards"]["slots"]["4"]["type"] = c.typeE;
        });
        msgs.frames.clear();
        keys.Clear();
        auto script = lock;
        if (c.viaTestMenu) script.insert(script.end(), tqva.begin(), tqva.end());
        script.insert(script.end(), c.keys.begin(), c.keys.end());
        size_t locked = 0;
        const auto actions = Session(script, [&](const std::string& key) {
            if (key == kDvEsc && locked == 0) locked = msgs.frames.size();
        });
        ASSERT_EQ(unit().ifBoards().slot(0).pic->mode, sim::IfPic::Mode::Boot);
        // The last key of that name: the one that ends a prompt's entry.
        const auto opener =
            std::find_if(actions.rbegin(), actions.rend(), [&](const auto& a) { return a.key == c.opener; })
                .base() -
            1;
        ASSERT_GE(opener, actions.begin());
        EXPECT_EQ(opener->messages, std::vector<std::string>{said}) << Show(*opener);
        for (const auto& a : actions) {
            if (&a != &*opener) {
                EXPECT_TRUE(a.messages.empty()) << Show(a);
            }
        }
        if (c.notShown.empty()) continue;
        std::string opened;
        for (size_t i = locked; i < msgs.frames.size() && opened.empty(); ++i)
            for (int r = 1; r <= 25 && opened.empty(); ++r)
                if (msgs.frames[i].con.RowText(r).find(c.notShown) != std::string::npos)
                    opened = msgs.frames[i].con.RowText(r);
        EXPECT_EQ(opened, "");
    }
}

} // namespace
} // namespace k7q::test
