// Interface-board firmware sessions on the shipped unit, replayed from the main menu: what a
// flash, a verify or a file behind them costs in messages, action by action, and where the
// boards are left. Every message is answered at once.
#include "e2e/answerer.h"
#include "e2e/replay_fixture.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "shell/mainmenu.h"
#include "sim/ifpic.h"
#include "sim/ifuart.h"
#include "state/globals.h"
#include "support/actionmsgs.h"

#include <fstream>
#include <nlohmann/json.hpp>

namespace k7q::test {
namespace {

namespace fs = std::filesystem;

using Script = std::vector<std::pair<double, std::string>>;
using Actions = std::vector<Answerer::Action>;

const std::string kFlF1 = "\xFF\x3B", kFlF3 = "\xFF\x3D", kFlF5 = "\xFF\x3F", kFlIns = "\xFF\x52";
// The firmware the list chooses for the ZQVA boards of slots 0-3, one version above theirs.
const char* const kNewFw = "T05R01C20L03_0106.hex";

// The keys of a text typed at a prompt, one a second from `at`, and its Enter.
Script Typed(double at, const std::string& text) {
    Script s;
    for (char c : text) s.push_back({at++, std::string(1, c)});
    s.push_back({at, "\r"});
    return s;
}

Script Join(std::initializer_list<Script> parts) {
    Script s;
    for (const auto& p : parts) s.insert(s.end(), p.begin(), p.end());
    return s;
}

struct FlashCase {
    const char* name;
    std::function<void(nlohmann::json&)> fault;
    // What the installed program directory holds differently.
    std::function<void(const fs::path& progDir)> files;
    Script script;
    // Keys of the script (their last use) and every message each one cost.
    std::vector<std::pair<std::string, std::vector<std::string>>> said;
    std::function<void(const Actions&, sim::Unit&, const ScreenRecorder&)> check = nullptr;
};

std::string ActionText(const Answerer::Action& a) {
    std::string t = "after key \"" + a.key + "\":";
    for (const auto& m : a.messages) t += "\n  " + m;
    return t;
}

sim::IfPic& PicOf(sim::Unit& u, int slot) {
    return *u.ifBoards().slot(slot).pic;
}

bool ShownSomewhere(const ScreenRecorder& rec, const std::string& text) {
    for (const auto& f : rec.frames)
        for (int r = 1; r <= 25; ++r)
            if (f.con.RowText(r).find(text) != std::string::npos) return true;
    return false;
}

// A line of the image in the middle of the file with one digit changed: its checksum fails.
void DamageNewFirmware(const fs::path& progDir) {
    const fs::path file = progDir / "PIC" / kNewFw;
    std::vector<std::string> lines;
    {
        std::ifstream in(file);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
    }
    std::string& l = lines[lines.size() / 2];
    l[10] = l[10] == '0' ? '1' : '0';
    std::ofstream out(file, std::ios::binary);
    for (const auto& x : lines) out << x << "\n";
}

void NoNewFirmware(const fs::path& progDir) {
    fs::remove(progDir / "PIC" / kNewFw);
}

// The ZQVA boards hold their own firmware and were taken into no boot loader; the TQVA
// boards (4-7) got theirs. Every board runs its firmware.
void OnlyTheTqvaBoardsFlashed(const Actions&, sim::Unit& u, const ScreenRecorder&) {
    for (int m = 0; m < 8; ++m) {
        sim::IfPic& pic = PicOf(u, m);
        // (The production screen's own board is left in debug mode for its chips.)
        EXPECT_EQ(pic.mode, m == 4 ? sim::IfPic::Mode::Debug : sim::IfPic::Mode::App) << m;
        if (m < 4) {
            EXPECT_EQ(pic.loaderCmds, 0) << m;
            EXPECT_EQ(pic.FlashVersion(), 0x0105) << m;
        } else {
            EXPECT_GT(pic.writes, 0) << m;
        }
    }
}

const std::string kNotFoundZq = std::string("Zqva_Flash - File not found: \\PIC\\") + kNewFw;
const std::string kNotFoundTq = std::string("Tqva_Flash - File not found: \\PIC\\") + kNewFw;
const std::string kDamagedZq =
    std::string("Zqva_Flash - HexCode not valid, nothing flashed: \\PIC\\") + kNewFw;
const std::string kDamagedTq =
    std::string("Tqva_Flash - HexCode not valid, nothing flashed: \\PIC\\") + kNewFw;

const FlashCase kFlashCases[] = {
    // Four boards choose the missing file: it is said once for the action, with its
    // directory, and none of them is taken into its boot loader.
    {"a missing firmware file: GS production screen V and F",
     [](auto&) {},
     NoNewFirmware,
     {{30, "4"}, {31, kFlF5}, {32, "."}, {40, "V"}, {80, " "}, {90, "F"}, {200, "Q"}, {210, "Q"}},
     {{"V", {kNotFoundTq}}, {"F", {kNotFoundTq}}},
     OnlyTheTqvaBoardsFlashed},
    {"a missing firmware file: the top menu's update of every board, S F Y",
     [](auto&) {},
     NoNewFirmware,
     {{30, "S"}, {31, "F"}, {32, "Y"}, {33, "\r"}, {300, " "}, {310, "Q"}},
     {{"\r", {kNotFoundZq}}},
     [](const Actions&, sim::Unit& u, const ScreenRecorder&) {
         for (int m = 0; m < 4; ++m) {
             EXPECT_EQ(PicOf(u, m).erases, 0) << m;
             EXPECT_EQ(PicOf(u, m).mode, sim::IfPic::Mode::App) << m;
         }
     }},
    // A damaged file is read whole before the board hears a byte: one message names it, and
    // no board is left in its boot loader with nothing flashed.
    {"a damaged firmware file: S G F1 f",
     [](auto&) {},
     DamageNewFirmware,
     {{30, "S"}, {31, "G"}, {32, kFlF1}, {40, "f"}, {50, "Q"}, {51, "Q"}, {52, "Q"}},
     {{"f", {kDamagedZq}}},
     [](const Actions&, sim::Unit& u, const ScreenRecorder&) {
         EXPECT_EQ(PicOf(u, 0).loaderCmds, 0);
         EXPECT_EQ(PicOf(u, 0).mode, sim::IfPic::Mode::App);
         EXPECT_EQ(PicOf(u, 0).FlashVersion(), 0x0105);
     }},
    {"a damaged firmware file: GS production screen F",
     [](auto&) {},
     DamageNewFirmware,
     {{30, "4"}, {31, kFlF5}, {32, "."}, {40, "F"}, {200, "Q"}, {210, "Q"}},
     {{"F", {kDamagedTq}}},
     OnlyTheTqvaBoardsFlashed},
    // Every ZQVA board one version behind the list: its own flash (f), every board's (F) and
    // the verify of every board (V) cost nothing, the boards run the new firmware, and the
    // screen's firmware row reads its chips' words again, in green.
    {"a healthy flash and verify from the ZQVA GS screen: S G F1 f, F, V",
     [](auto&) {},
     nullptr,
     {{30, "S"},
      {31, "G"},
      {32, kFlF1},
      {40, "f"},
      {100, "F"},
      {400, "V"},
      {500, " "},
      {510, "Q"},
      {511, "Q"},
      {512, "Q"}},
     {{"f", {}}, {"F", {}}, {"V", {}}, {" ", {}}},
     [](const Actions&, sim::Unit& u, const ScreenRecorder& rec) {
         for (int m = 0; m < 8; ++m) {
             EXPECT_NE(PicOf(u, m).mode, sim::IfPic::Mode::Boot) << m;
             if (m < 4) {
                 EXPECT_EQ(PicOf(u, m).FlashVersion(), 0x0106) << m;
             }
         }
         const Console* last = nullptr;
         for (const auto& f : rec.frames)
             if (f.con.RowText(1).rfind(" GS T9B-A", 0) == 0 &&
                 f.con.RowText(1).find("FW:") != std::string::npos)
                 last = &f.con;
         ASSERT_NE(last, nullptr);
         EXPECT_EQ(last->RowText(1).find("----"), std::string::npos) << last->RowText(1);
         EXPECT_EQ(last->At(1, 21).fg, 10) << last->RowText(1);
     }},
    // Board C left locked in its boot loader by the boot-loader menu stays there whatever
    // is flashed: the flash of every board says so once, in plain words, and the screen
    // opened on it says the same instead of a link time-out.
    {"a board that stays in its boot loader: S F3 O, GS production screen F, then S G F3",
     [](auto&) {},
     nullptr,
     {{30, "S"},
      {31, kFlF3},
      {32, "O"},
      {35, "Q"},
      {36, "Q"},
      {40, "4"},
      {41, kFlF5},
      {42, "."},
      {50, "F"},
      {200, "Q"},
      {210, "Q"},
      {220, "S"},
      {221, "G"},
      {222, kFlF3},
      {230, "Q"},
      {231, "Q"}},
     {{"F", {"Board C stays in its boot loader: reset the unit or switch module C off/on"}},
      {kFlF3, {"Board C stays in its boot loader: reset the unit or switch module C off/on"}}},
     [](const Actions&, sim::Unit& u, const ScreenRecorder&) {
         EXPECT_EQ(PicOf(u, 2).FlashVersion(), 0x0106);
         EXPECT_EQ(PicOf(u, 2).mode, sim::IfPic::Mode::Boot);
         for (int m : {0, 1, 3}) EXPECT_EQ(PicOf(u, m).mode, sim::IfPic::Mode::App) << m;
     }},
    // The firmware screens on a dead module: the module's one message, and its board's row
    // says it was not tested rather than that no board is there.
    {"the top menu's verify and update check with module A dead: S V, K",
     [](auto& sc) { sc["modules"]["slots"]["0"]["ack_stops_after_ms"] = 20000; },
     nullptr,
     {{30, "S"}, {31, "V"}, {60, " "}, {61, "K"}, {90, " "}, {91, "Q"}},
     {{"V", {"nMod=0 Cmd 0x13: ACK time out!"}}, {"K", {"nMod=0 Cmd 0x13: ACK time out!"}}},
     [](const Actions&, sim::Unit&, const ScreenRecorder& rec) {
         EXPECT_TRUE(ShownSomewhere(rec, " T9B-1 A...: Not Tested / Module not answering"));
         EXPECT_FALSE(ShownSomewhere(rec, " T9B-1 A...: No Tqva Board Detected"));
         EXPECT_TRUE(ShownSomewhere(rec, " T9B-1 B...: 9W8Z_A1"));
     }},
    // The HPS memory editor on a dead module: a save and a load that stop at their first
    // block cost the module's message and no conclusion of their own.
    {"the HPS memory editor's save and load on a dead module: 4 L U, S, L",
     [](auto& sc) { sc["modules"]["slots"]["0"]["ack_stops_after_ms"] = 20000; },
     [](const fs::path& progDir) {
         for (const fs::path& d : {progDir, fs::current_path()})
             std::ofstream(d / "old.Bin", std::ios::binary) << std::string(512, 'x');
     },
     Join({{{30, "4"}, {40, "L"}, {50, "U"}, {60, "S"}},
           Typed(61, "400"),
           {{70, kFlIns}},
           Typed(71, "dump"),
           {{90, "L"}},
           Typed(91, "1C000000"),
           Typed(101, "1C000100"),
           {{120, "\r"}, {130, "\x1B"}, {140, "Q"}, {150, "Q"}}}),
     {},
     [](const Actions& actions, sim::Unit&, const ScreenRecorder& rec) {
         // The save ends at the name's Enter, the load at the file's: each costs the module's
         // message alone.
         size_t saved = 0, loaded = 0;
         for (size_t i = 1; i < actions.size(); ++i) {
             if (actions[i].key == "\r" && actions[i - 1].key == "p") saved = i;
             if (actions[i].key == "\r" && actions[i - 1].key == "\r") loaded = i;
         }
         ASSERT_GT(saved, 0u);
         ASSERT_GT(loaded, 0u);
         EXPECT_EQ(actions[saved].messages, std::vector<std::string>{"nMod=0 Cmd 0x1D: ACK time out!"});
         EXPECT_EQ(actions[loaded].messages.size(), 1u) << ActionText(actions[loaded]);
         EXPECT_FALSE(fs::exists("dump.Bin"));
         EXPECT_FALSE(ShownSomewhere(rec, "not saved"));
         EXPECT_FALSE(ShownSomewhere(rec, "block not written"));
     }},
};

// The replay fixture's shipped unit and program directory, the firmware installed.
class FlashSessionTest : public ReplayFixture, public ::testing::WithParamInterface<FlashCase> {};

void PrintTo(const FlashCase& c, std::ostream* os) {
    *os << c.name;
}

TEST_P(FlashSessionTest, EachKeyCostsTheMessagesOfItsCause) {
    const FlashCase& c = GetParam();
    Use(c.fault);
    if (c.files) c.files(progDir);
    const Actions actions = Session(c.script);
    for (const auto& a : actions) EXPECT_LE(a.messages.size(), 1u) << ActionText(a);
    for (const auto& [key, said] : c.said) {
        const auto a =
            std::find_if(actions.rbegin(), actions.rend(), [&](const auto& x) { return x.key == key; });
        ASSERT_NE(a, actions.rend()) << "no key " << key;
        EXPECT_EQ(a->messages, said) << ActionText(*a);
    }
    if (c.check) c.check(actions, unit(), msgs);
}

INSTANTIATE_TEST_SUITE_P(Sessions, FlashSessionTest, ::testing::ValuesIn(kFlashCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

} // namespace
} // namespace k7q::test
