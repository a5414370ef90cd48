// Ctrl with a function or cursor key on the screens, typed from the main menu. On the screens
// that upper-case their key the key stays the key typed (upper-cased whole, Ctrl+F5, 0xFF 'b',
// was F8 and Ctrl+F10, 0xFF 'g', Home), and every screen's Ctrl keys do what its legend says.
#include "e2e/shipped_unit.h"
#include "platform/gfx.h"
#include "platform/termkeys.h"
#include "state/globals.h"

#include <filesystem>
#include <fstream>

namespace k7q::test {
namespace {

class CtrlKeySessionTest : public ShippedUnitTest {};

std::string CtrlF(int n) {
    return FunctionKeyText(n, kModCtrl);
}

TEST_F(CtrlKeySessionTest, CtrlFunctionKeysAreNotOtherKeysOnUpperCasingScreens) {
    // Parameter files enough to fill the file selector's list twice over.
    for (int i = 1; i <= 30; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "P%02d.prm", i);
        std::ofstream(cfgDir / name, std::ios::binary) << "gEnGxRcfg= 1\r\n";
    }
    struct Case {
        const char* what;
        std::vector<std::pair<double, std::string>> script; // from the main menu, seconds from start
        size_t checkAt; // the screen is checked as it stands when this key of the script is taken
        Placed shown;
    };
    const Case cases[] = {
        {"key 0's loop test: F1, then Ctrl+F5 (F8 upper-cased) keeps module 1",
         {{30, "0"}, {35.5, KeyF1}, {36, CtrlF(5)}, {37, "Q"}},
         3,
         {21, 6, "1"}},
        {"update menu: F3, then Ctrl+F6 (F9 upper-cased) keeps module 3",
         {{30, "*"}, {31, KeyF3}, {32, CtrlF(6)}, {33, "Q"}},
         3,
         {4, 75, "3"}},
        {"DPR editor: F2, then Ctrl+F5 keeps module 2",
         {{30, "4"}, {31, "M"}, {32, KeyF2}, {33, CtrlF(5)}, {34, KeyEsc}, {35, "Q"}},
         4,
         {18, 60, "<F1-F8> Module 2"}},
        {"IP test: P, then Ctrl+F10 (Home upper-cased) keeps preset 2",
         {{30, "S"}, {31, KeyShF8}, {32, "P"}, {33, CtrlF(10)}, {34, "Q"}, {35, "Q"}},
         4,
         {5, 33, "2"}},
        {"SFP status: Ctrl+F6 (F9 upper-cased) does not leave it",
         {{30, "S"}, {31, KeyShF8}, {32, KeyF9}, {34, CtrlF(6)}, {36, KeyEsc}, {37, "Q"}, {38, "Q"}},
         4,
         {1, 1, "SFP Status T9b"}},
        {"file selector: End, then Ctrl+F10 (Home upper-cased) keeps the list's last page",
         {{30, KeyF9}, {31, "R"}, {32, KeyEnd}, {33, CtrlF(10)}, {34, KeyEsc}, {35, "Q"}},
         4,
         {7, 39, "P17.prm"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseShipped([](nlohmann::json&) {});
        rec.frames.clear();
        keys.Clear();
        IniGlobalVar();
        size_t taken = 0;
        Console seen;
        AnsweredSession(c.script, [&](const std::string&) {
            if (taken++ == c.checkAt) seen = Con();
        });
        ASSERT_GT(taken, c.checkAt);
        ExpectTexts(seen, {c.shown});
    }
}

// A step of a screen: its keys, typed together (a text of plain characters one character
// after another), and what the screen shows once they have acted, before the next step's
// keys are taken.
struct CtrlStep {
    std::vector<std::string> keys;
    std::vector<Placed> shown;
};
struct CtrlScreen {
    const char* what;
    std::vector<std::string> path;  // from the main menu, a second apart
    double opens;                   // seconds from the last key of the path to the first step
    std::vector<CtrlStep> steps;    // a second apart
    std::vector<std::string> leave; // back to the main menu, three seconds apart
};

// Every Ctrl key of every screen, typed from the main menu, and what each does: each step's
// text differs from what the screen showed before it, so a Ctrl key a screen no longer takes
// fails its row. (The DDR word view, which no key reaches, has its Ctrl key in its own test.)
TEST_F(CtrlKeySessionTest, EveryScreensCtrlKeysDoWhatTheirLegendsSay) {
    namespace fs = std::filesystem;
    for (const char* f : {"SubA10_PMA_Adj.hlp", "Qz27tID.dat", "GS121xx.dat", "GS122xx.dat"})
        fs::copy_file(fs::path(K7Q_DATA_DIR) / f, progDir / f);
    fs::copy(fs::path(K7Q_DATA_DIR) / "PIC", progDir / "PIC", fs::copy_options::recursive);
    const CtrlScreen screens[] = {
        {"Split 12G: Ctrl+Left and Ctrl+Right step the genlock DAC by 50",
         {"4", "2"},
         3,
         {{{KeyCtlLeft}, {{4, 25, "2098"}}}, {{KeyCtlRight}, {{4, 25, "2048"}}}},
         {"Q", "Q"}},
        {"genlock menu: Ctrl+Up/Down step the phase by 1000, Ctrl+PgUp/PgDn by 10000, Ctrl+Left/Right "
         "the DAC by 50",
         {"4", "G"},
         3,
         {{{KeyCtlPgUp}, {{11, 21, "0010000"}}},
          {{KeyCtlUp}, {{11, 21, "0011000"}}},
          {{KeyCtlDown}, {{11, 21, "0010000"}}},
          {{KeyCtlPgDn}, {{11, 21, "0000000"}}},
          {{KeyCtlLeft}, {{10, 24, "2098"}}},
          {{KeyCtlRight}, {{10, 24, "2048"}}}},
         {"Q", "Q"}},
        {"effect menu: Ctrl+Up/Down step K by 10, Ctrl+Left/Right P by 20",
         {"4", "E"},
         3,
         {{{KeyCtlUp}, {{12, 72, "138"}}},
          {{KeyCtlDown}, {{12, 72, "128"}}},
          {{KeyCtlLeft}, {{14, 72, "0148"}}},
          {{KeyCtlRight}, {{14, 72, "0128"}}}},
         {"Q", "Q"}},
        {"DPR editor: Ctrl+PgDn/PgUp move the view by 1 KB, Ctrl+End and Ctrl+Home to its ends; "
         "Ctrl+F3 latches the link's echoes, Ctrl+F2 writes the test words, Ctrl+F1 both",
         {"4", "M"},
         3,
         {{{KeyCtlPgDn}, {{3, 1, "0400"}}},
          {{KeyCtlEnd}, {{3, 1, "3F00"}}},
          {{KeyCtlPgUp}, {{3, 1, "3B00"}}},
          {{KeyCtlHome}, {{3, 1, "0000"}}},
          {{KeyCtlEnd}, {{3, 1, "3F00"}}},
          {{KeyCtlF3, " "}, {{11, 7, "F0 01 00 00 F4 01 00 00 AA 01"}, {12, 7, "00 01 00 00 00 01"}}},
          {{KeyCtlF2, " "}, {{15, 7, "00 11 22 33 44 55 66 77"}, {12, 7, "00 01 00 00 00 01"}}},
          // 0x44 of the test words typed over with 00, at the cursor.
          {{KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown,
            KeyDown, KeyRight, KeyRight, KeyRight, KeyRight, "00"},
           {{15, 7, "00 11 22 33 00 55"}}},
          {{KeyCtlF1, " "}, {{15, 7, "00 11 22 33 44 55"}, {12, 7, "44 01 00 00 55 01 00 00 66 01"}}}},
         {"Q", "Q"}},
        {"DPR page dump: Ctrl+PgDn/PgUp step 16 pages",
         {"4", "+"},
         3,
         {{{KeyCtlPgDn}, {{1, 57, "32-Byte_Pg:016"}}}, {{KeyCtlPgUp}, {{1, 57, "32-Byte_Pg:000"}}}},
         {"Q", "Q"}},
        {"CodBuf editor: Ctrl+Right/Left step 512 KB, Ctrl+PgDn/PgUp 16 KB",
         {"4", "C", "U"},
         3,
         {{{KeyCtlRight}, {{4, 1, "00080000"}}},
          {{KeyCtlPgDn}, {{4, 1, "00084000"}}},
          {{KeyCtlLeft}, {{4, 1, "00004000"}}},
          {{KeyCtlPgUp}, {{4, 1, "00000000"}}}},
         {KeyEsc, "Q", "Q"}},
        {"HPS editor of the low-resolution menu: Ctrl+Home back to the picture's start",
         {"4", "L", "U"},
         3,
         {{{KeyCtlRight}, {{4, 1, "1C010000"}}}, {{KeyCtlHome}, {{4, 1, "1C000000"}}}},
         {KeyEsc, "Q", "Q"}},
        // A key a waveform screen does not take starts it again at its first pixel and line.
        {"waveform: Ctrl+Right/Left step a pixel, Ctrl+PgDn/PgUp to the last and first line",
         {"4", "L", "E"},
         3,
         {{{KeyCtlRight, KeyCtlRight}, {{12, 67, "Pix: 0002"}}},
          {{KeyCtlLeft}, {{12, 67, "Pix: 0001"}}},
          {{KeyCtlPgDn}, {{7, 67, "Lin: 270"}}},
          {{KeyCtlPgUp}, {{7, 67, "Lin: 001"}}}},
         {KeyEsc, "Q", "Q"}},
        {"zoomed waveform: Ctrl+Right/Left step two pixels, Ctrl+PgDn/PgUp to the last and first line",
         {"4", "L", "Z"},
         3,
         {{{KeyCtlRight, KeyCtlRight}, {{10, 67, "Pix: 0212"}}},
          {{KeyCtlLeft}, {{10, 67, "Pix: 0210"}}},
          {{KeyCtlPgDn}, {{5, 67, "Lin: 270"}}},
          {{KeyCtlPgUp}, {{5, 67, "Lin: 001"}}}},
         {KeyEsc, "Q", "Q"}},
        {"module I2C EEPROM dump: Ctrl+PgDn/PgUp step 4 KB",
         {"4", "R", "U"},
         3,
         {{{KeyCtlPgDn}, {{3, 1, "1000"}}}, {{KeyCtlPgUp}, {{3, 1, "0000"}}}},
         {"Q", "Q", "Q"}},
        {"text viewer: Ctrl+Down/Up step 4 lines, Ctrl+PgDn/PgUp to the end and the start",
         {"-", "?"},
         3,
         {{{KeyCtlDown}, {{25, 66, "L:0005"}}},
          {{KeyCtlUp}, {{25, 66, "L:0001"}}},
          {{KeyCtlPgDn}, {{25, 66, "L:0017"}}},
          {{KeyCtlPgUp}, {{25, 66, "L:0001"}}}},
         {KeyEsc, "Q"}},
        {"retimer screen: Ctrl+F1 the PMA register, Ctrl+F2 its value, Ctrl+F3 a recalibration, "
         "Ctrl+F4 the register dump, Ctrl+F the DFE line",
         {"S", "D", KeyF1},
         8,
         {{{KeyCtlF1}, {{24, 1, " PMA Add Reg in R/T+hexa [R11E] ?"}}},
          {{"T1F0\r", KeyCtlF2}, {{24, 1, " PMA T1F0, Value hexa [00] ?"}}},
          {{"\r", KeyCtlF3}, {{24, 1, " User Recalibration"}}},
          {{KeyCtlF4}, {{24, 1, " PMA Reg Dump -> DumpPMA.txt"}, {24, 3, "File saved: "}}},
          {{"\x06"}, {{24, 2, "DFE OFF"}}}},
         {KeyEsc, "Q", "Q", "Q"}}, // Esc leaves the DFE line
        {"GS register screen: Ctrl+Down/Up choose the next and the previous module setting",
         {"4", KeyF5, "."},
         3,
         {{{KeyCtlDown, "+"}, {{13, 70, "+001"}}}, {{KeyCtlUp, "+"}, {{12, 70, "+001"}}}},
         {"Q", "Q"}},
        {"interface board's I2C EEPROM view: Ctrl+PgDn/PgUp step 4 KB",
         {"S", "D", "E"},
         3,
         {{{"Z", KeyCtlPgDn}, {{3, 1, "1000"}}}, {{KeyCtlPgUp}, {{3, 1, "0000"}}}},
         {"Q", "Q", "Q"}},
    };
    for (const CtrlScreen& c : screens) {
        SCOPED_TRACE(c.what);
        // Each row a program started afresh, the graphics screen's one notice included.
        UseShipped([](nlohmann::json&) {});
        GfxReset();
        rec.frames.clear();
        keys.Clear();
        IniGlobalVar();
        std::vector<std::pair<double, std::string>> script;
        std::vector<size_t> firstKey; // of each step, and of the way back
        double at = 30;
        for (const auto& k : c.path) script.push_back({at++, k});
        at += c.opens - 1;
        for (const CtrlStep& s : c.steps) {
            firstKey.push_back(script.size());
            for (const auto& k : s.keys) {
                if (k.size() == 2 && k[0] == '\xFF') {
                    script.push_back({at, k});
                } else {
                    for (char ch : k) script.push_back({at, std::string(1, ch)});
                }
            }
            ++at;
        }
        firstKey.push_back(script.size());
        for (const auto& k : c.leave) {
            at += 2;
            script.push_back({at++, k});
        }
        std::vector<size_t> marks; // frames recorded when each key was taken
        AnsweredSession(script, [&](const std::string&) { marks.push_back(rec.frames.size()); });
        ASSERT_GT(marks.size(), script.size());
        EXPECT_EQ(rec.Errors(), std::vector<std::string>{});
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const CtrlStep& s = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + testing::PrintToString(s.keys));
            const size_t from = marks[firstKey[i]], to = marks[firstKey[i + 1]];
            ASSERT_LT(from, to) << "the screen was not shown after the step";
            for (const Placed& p : s.shown) {
                bool seen = false;
                for (size_t f = from; f < to && !seen; ++f)
                    seen = rec.frames[f].con.RowText(p.row).substr(p.col - 1, p.text.size()) == p.text;
                EXPECT_TRUE(seen) << "row " << p.row << ", column " << p.col << ": \"" << p.text
                                  << "\"; last shown: \"" << rec.frames[to - 1].con.RowText(p.row) << "\"";
            }
        }
    }
}

} // namespace
} // namespace k7q::test
