// Values that were never read, in whole sessions from the main menu of the shipped unit: the
// temperature screen of a module that stopped answering, the screens of an interface board
// held in its boot loader, and the serial-link row of a module that is not in the test.
#include "e2e/replay_fixture.h"
#include "sim/ifpic.h"

#include <cctype>
#include <nlohmann/json.hpp>

namespace k7q::test {
namespace {

const std::string kDvF1 = "\xFF\x3B", kDvEsc = "\x1B";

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

} // namespace
} // namespace k7q::test
