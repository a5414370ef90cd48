// Key sessions on the shipped unit with devices that fail in ways the start-up cannot see: a
// board that drops out for a moment and comes back, a module that refuses every command or
// dies under a live view or a loop.
#include "e2e/replay_fixture.h"
#include "sim/ifpic.h"
#include "sim/modfpga.h"

namespace k7q::test {
namespace {

const std::string kF1Key = "\xFF\x3B", kEscKey = "\x1B";

class DeviceFaultsTest : public ReplayFixture {};

// A board drops out as a key of the ZQVA DF410 menu (S D) opens its retimer screen (G, g, F1)
// or as F1 or F3 on that screen opens it anew (F3: board C's retimer), and answers again a
// while later. Back within the detection's tries, it is found and its screen opens as ever,
// naming the retimer it shows; gone for all of them, the key names it once and the menu is
// drawn again.
TEST_F(DeviceFaultsTest, BoardDroppingOutAtTheRetimerMenuIsNamedAndTheMenuDrawnAgain) {
    const std::string kF3Key = "\xFF\x3D";
    struct Case {
        std::vector<std::string> keys; // after S D; the fault comes with the last
        int slot;                      // the board that drops out
        uint64_t dropUs;
        const char* label; // the screen opens, naming its retimer; nullptr: the board is named
    } const cases[] = {
        {{"G"}, 0, 300000, " DF410 xxx 1:----"},
        {{"G"}, 0, 1000000, nullptr},
        {{"g"}, 0, 1000000, nullptr},
        {{kF1Key}, 0, 300000, " DF T9B-A 1:S2Tx"},
        {{kF1Key}, 0, 1000000, nullptr},
        {{kF1Key, kF1Key}, 0, 1000000, nullptr},
        {{"G", kF1Key}, 0, 300000, " DF T9B-A 1:S2Tx"},
        {{"G", kF3Key}, 2, 300000, " DF T9B-C 1:S2Tx"},
        {{"G", kF3Key}, 2, 1000000, nullptr},
    };
    for (const Case& c : cases) {
        std::string names;
        for (const auto& k : c.keys) names += (k == kF1Key ? "F1" : k == kF3Key ? "F3" : k) + " ";
        SCOPED_TRACE(names + "board " + std::string(1, char('A' + c.slot)) + " gone " +
                     std::to_string(c.dropUs / 1000) + " ms");
        Use([](auto&) {});
        keys.Clear();
        msgs.frames.clear();
        msgs.byAction.clear();
        std::vector<std::pair<double, std::string>> script{{30, "S"}, {31, "D"}};
        double at = 32;
        for (const auto& k : c.keys) script.push_back({at++, k});
        // Q leaves the screen where it opened, then the menus.
        for (int i = c.label ? 0 : 1; i < 3; ++i) script.push_back({at++ + 5, "Q"});
        const size_t faulted = 2 + c.keys.size(); // the faulted key, counted from 1
        size_t taken = 0;
        uint64_t action = 0;
        Console atNext;
        Session(script, [&](const std::string&) {
            if (++taken == faulted) {
                unit().ifBoards().slot(c.slot).pic->DropFor(c.dropUs);
                action = ActionKeys() + 1; // the key counts once the program has it
            }
            if (taken == faulted + 1) atNext = Con();
        });
        const auto said = msgs.byAction[action];
        if (c.label) {
            EXPECT_EQ(said, std::vector<std::string>{}) << msgs.Listing();
            EXPECT_EQ(atNext.RowText(1).rfind(c.label, 0), 0u) << atNext.RowText(1);
            EXPECT_EQ(atNext.RowText(2).rfind(" HEO/VEO", 0), 0u) << atNext.RowText(2);
            continue;
        }
        const std::string board(1, char('A' + c.slot));
        EXPECT_EQ(said, std::vector<std::string>{"No Tqva Board Detected - Board " + board}) << msgs.Listing();
        EXPECT_EQ(atNext.RowText(1).rfind("ZQVA DF410 Menu", 0), 0u) << atNext.RowText(1);
        EXPECT_EQ(atNext.RowText(13).rfind(" <G> Generic DF410", 0), 0u) << atNext.RowText(13);
        EXPECT_LE(msgs.MostInOneAction(), 1u) << msgs.Listing();
    }
}

// The memory editors' live view (O) on a module as it dies at the key, or as it starts to
// refuse every command: the HPS memory of module A (4 L U) and the codec buffer of the current
// module H (4 O U). The failure is said once, and the view stops asking the module, which
// would fail at once for the rest of the action, instead of redrawing its dashes without
// pause; it waits for the technician's next key like the editor. A healthy module keeps the
// live view running until the key that ends it.
TEST_F(DeviceFaultsTest, LiveMemoryViewOfAFailingModuleStopsAfterItsMessage) {
    struct Editor {
        const char* menu; // the menu's key on the test menu, which then opens the editor with U
        int slot;
    } const editors[] = {{"L", 0}, {"O", 7}};
    struct Fault {
        const char* name;
        std::function<void(sim::ModFpga&)> fault;
        const char* said; // how the module's one message ends, "" for none
    } const faults[] = {
        {"healthy", nullptr, ""},
        {"dying", [](sim::ModFpga& m) { m.DieAfter(0); }, ": ACK time out!"},
        {"refusing", [](sim::ModFpga& m) { m.RefuseAll(5); }, " Bad ACK: 0x05"},
    };
    for (const Editor& e : editors)
        for (const Fault& c : faults) {
            SCOPED_TRACE(std::string("4 ") + e.menu + " U, " + c.name);
            Use([](auto&) {});
            keys.Clear();
            msgs.frames.clear();
            sim::ModFpga& mod = unit().module(e.slot);
            int commandsAtO = 0;
            Console atEsc;
            std::vector<Answerer::Action> actions;
            EXPECT_NO_THROW(
                actions = Session(
                    {{30, "4"}, {31, e.menu}, {32, "U"}, {40, "O"}, {50, kEscKey}, {51, "Q"}, {52, "Q"}},
                    [&](const std::string& k) {
                        if (k == "O") {
                            commandsAtO = mod.commands;
                            if (c.fault) c.fault(mod);
                        }
                        if (k == kEscKey) atEsc = Con();
                    }));
            if (actions.size() < 5) {
                ADD_FAILURE() << "the session ended early";
                continue;
            }
            EXPECT_EQ(actions[4].key, "O");
            EXPECT_EQ(atEsc.RowText(1).substr(63, 9), *c.said ? "<O> Lp: 0" : "<O> Lp: 1")
                << atEsc.RowText(1);
            if (!*c.said) {
                // Ten seconds of the live view read the module again and again.
                EXPECT_GT(mod.commands, commandsAtO + 100);
                EXPECT_EQ(actions[4].messages, std::vector<std::string>{});
                continue;
            }
            if (actions[4].messages.size() != 1) {
                ADD_FAILURE() << Show(actions[4]);
                continue;
            }
            const std::string& m = actions[4].messages[0];
            EXPECT_EQ(m.rfind("nMod=" + std::to_string(e.slot) + " Cmd ", 0), 0u) << m;
            EXPECT_EQ(m.substr(m.size() - std::string(c.said).size()), c.said) << m;
            EXPECT_EQ(atEsc.RowText(4).substr(9, 8), "--------") << atEsc.RowText(4);
        }
}

// True when some frame showed the text on some row.
bool FramesShow(const ScreenRecorder& rec, const std::string& text) {
    for (const auto& f : rec.frames)
        for (int r = 1; r <= 25; ++r)
            if (f.con.RowText(r).find(text) != std::string::npos) return true;
    return false;
}

// A module stops answering as the technician types a key for a loop: module B under the codec
// menu's real-time loop (4 O Z), the current module H under its encode loop (4 O L), the
// uncompressed codec menu's loops (4 Z L and M), the test menu's I/O board, time code and link
// loops (4 !, 3 and K) and the HPS lightweight menu's looped read (4 7, L then 4). The loop
// ends at the failure, which is said once, and the key typed
// for the loop is not taken by the menu below (U there opens the codec buffer editor on the
// dead module, Q leaves the menu). The menu stays until the technician's next key.
TEST_F(DeviceFaultsTest, KeyTypedForALoopThatFailedIsNotRunByTheMenuBelow) {
    struct Case {
        std::vector<std::string> path; // the keys to the menu
        std::vector<std::string> loop; // the keys there that start the loop
        const char* key;               // the key typed for the loop as the module dies
        int slot;                      // the module whose death ends the loop
        int row;                       // where the menu shows its title
        const char* title;
        double start = 52; // when the keys to the menu come: the loop runs a few seconds first
    } const cases[] = {
        {{"4", "O"}, {"Z"}, "U", 1, 1, "Test Menu Codec"},
        {{"4", "O"}, {"L"}, "Q", 7, 1, "Test Menu Codec"},
        {{"4", "Z"}, {"L"}, "Q", 7, 1, "Codec UnCompress"},
        {{"4", "Z"}, {"M"}, "Q", 7, 1, "Codec UnCompress"},
        {{"4"}, {"!"}, "Q", 7, 2, "  <Sp> Detect HW"},
        {{"4"}, {"3"}, "Q", 7, 2, "  <Sp> Detect HW"},
        // The link test's passes last seconds each: started at 30 s, a pass meets the failure
        // before the loop looks for the key.
        {{"4"}, {"K"}, "Q", 0, 2, "  <Sp> Detect HW", 30},
        {{"4", "7"}, {"L", "4"}, "Q", 7, 1, "Test HPS lightweight access"},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const auto& k : c.path) name += k + " ";
        for (const auto& k : c.loop) name += k + " ";
        SCOPED_TRACE(name + "then " + c.key);
        // The module dies just before the key is typed: the loop meets the failure, whose
        // acknowledge time-out lasts past the key, before it looks for a key again.
        Use([&](auto& sc) { sc["modules"]["slots"][std::to_string(c.slot)]["ack_stops_after_ms"] = 59950; });
        keys.Clear();
        msgs.frames.clear();
        std::vector<std::pair<double, std::string>> script;
        double at = c.start;
        for (const auto& k : c.path) script.push_back({at++, k});
        for (const auto& k : c.loop) script.push_back({at++, k});
        const size_t loopAction = script.size();
        script.insert(script.end(), {{60, c.key}, {70, "Q"}});
        for (size_t i = 1; i < c.path.size(); ++i) script.push_back({70.0 + static_cast<double>(i), "Q"});
        Console atQ;
        const auto actions = Session(script, [&, first = true](const std::string& k) mutable {
            if (k != "Q" || unit().ClockUs() < 65 * kSec || !first) return;
            atQ = Con();
            first = false;
        });
        if (actions.size() <= loopAction + 1) {
            ADD_FAILURE() << "the session ended early";
            continue;
        }
        // The loop's failure, said once in the loop's action; nothing after it.
        const auto& said = actions[loopAction].messages;
        EXPECT_EQ(said.size(), 1u) << Show(actions[loopAction]);
        if (!said.empty()) {
            EXPECT_EQ(said[0].rfind("nMod=" + std::to_string(c.slot) + " ", 0), 0u) << said[0];
        }
        for (size_t i = loopAction + 1; i < actions.size(); ++i)
            EXPECT_EQ(actions[i].messages.size(), 0u) << Show(actions[i]);
        // The key typed for the loop went nowhere: the menu waits for the Q at 70 s.
        EXPECT_EQ(atQ.RowText(c.row).rfind(c.title, 0), 0u) << atQ.RowText(c.row);
        EXPECT_FALSE(FramesShow(msgs, "<M> Module (1-8)")) << "the codec buffer editor opened";
    }
}

// A board that sends stray bytes after every reply, from a key of the ZQVA GS menu (S G) that
// reads its rails again (1, G, F1): the stray bytes are said once, naming the board, and the
// receive FIFO is emptied of them before the next command, so the 1.8 V rail is read as ever
// (a stray byte taken for a reply's first failed the reading, drawn as 0.00 in red).
TEST_F(DeviceFaultsTest, StrayBytesAreSaidOnceAndTheRailsReadAsEver) {
    enum Fault { None, Stray };
    for (const std::string& key : {std::string("1"), std::string("G"), kF1Key})
        for (const Fault fault : {None, Stray}) {
            SCOPED_TRACE("S G " + (key == kF1Key ? std::string("F1") : key) + ", fault " + std::to_string(fault));
            Use([](auto&) {});
            keys.Clear();
            msgs.frames.clear();
            msgs.byAction.clear();
            Console atQ;
            bool seen = false;
            uint64_t action = 0;
            Session({{30, "S"}, {31, "G"}, {32, key}, {40, "Q"}, {41, "Q"}, {42, "Q"}}, [&](const std::string& k) {
                if (k == key) {
                    sim::IfPic& pic = *unit().ifBoards().slot(0).pic;
                    if (fault == Stray) pic.StrayAfterEveryReply(3);
                    action = ActionKeys() + 1;
                }
                if (k == "Q" && !seen) {
                    atQ = Con();
                    seen = true;
                }
            });
            const std::string rail = atQ.RowText(3).substr(69, 4);
            const auto said = msgs.byAction[action];
            EXPECT_EQ(rail, "1.80") << atQ.RowText(3);
            EXPECT_EQ(atQ.At(3, 70).fg, 10);
            if (fault == None) {
                EXPECT_EQ(said, std::vector<std::string>{}) << msgs.Listing();
                continue;
            }
            ASSERT_EQ(said.size(), 1u) << msgs.Listing();
            EXPECT_EQ(said[0].substr(said[0].size() - 10), " - Board A") << said[0];
        }
}

// A module that reboots by itself in the first turn of the reset menu's boot loops (keys 7 and
// 8), as the detection finds it booted and reads it once more: the detection power-cycles it
// with its notice, which names it, and clears the screen; the loop's screen is drawn again,
// its title and the turn's lines, and the loop goes on. A module that answers every command
// 100 ms late (within its 150 ms budget) from the loop's key is booted to the detection: the
// loop runs as ever, nothing said.
TEST_F(DeviceFaultsTest, BootLoopsGoOnWithAModuleRebootingOrLate) {
    struct Case {
        const char* key;
        const char* title;
        bool late;
    } const cases[] = {
        {"7", "Loop QZ27T PIC Power ON", false},
        {"8", "Loop Boot + reset each 8", false},
        {"7", "Loop QZ27T PIC Power ON", true},
        {"8", "Loop Boot + reset each 8", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("R ") + c.key + (c.late ? ", module A late" : ", module A rebooting"));
        Use([](auto&) {});
        keys.Clear();
        msgs.frames.clear();
        msgs.byAction.clear();
        uint64_t action = 0;
        Session({{30, "R"}, {31, c.key}, {60, "Q"}, {90, "Q"}}, [&](const std::string& k) {
            if (k != c.key) return;
            if (c.late)
                unit().module(0).AnswerLate(100000);
            else
                unit().module(0).RebootAfter(2);
            action = ActionKeys() + 1;
        });
        std::vector<std::string> said;
        for (const auto& m : msgs.byAction[action])
            if (m.find("Wait QZ27T boot (") == std::string::npos) said.push_back(m);
        if (c.late) {
            EXPECT_EQ(said, std::vector<std::string>{}) << msgs.Listing();
            continue;
        }
        EXPECT_EQ(said, std::vector<std::string>{"Retry 1 -  - Power Off and Retry (F9=Debug Q=End) 01111111"})
            << msgs.Listing();
        // The first screen drawn after the notice cleared it.
        bool notice = false, cleared = false, drawn = false;
        for (const auto& f : msgs.frames) {
            if (f.con.RowText(24).find("Power Off and Retry") != std::string::npos) notice = true;
            if (!notice) continue;
            bool blank = true;
            for (int r = 1; r < 24 && blank; ++r) blank = f.con.RowText(r).find_first_not_of(' ') == std::string::npos;
            cleared = cleared || blank;
            if (!cleared || blank) continue;
            EXPECT_EQ(f.con.RowText(1).rfind(c.title, 0), 0u) << f.con.RowText(1);
            EXPECT_EQ(f.con.RowText(4).rfind("Nit: 1", 0), 0u) << f.con.RowText(4);
            drawn = true;
            break;
        }
        EXPECT_TRUE(notice && cleared && drawn);
    }
}

} // namespace
} // namespace k7q::test
