// Every key a keyboard gives, at each menu a technician reaches the interface boards and the
// modules from, on the shipped unit with board A held in its boot loader, with board A's PIC
// silent, and with module A dying part-way through the key. Each key is held against the
// same key on the healthy unit: it costs at most one message per action, and that message
// names the failing device; the program does not end where the healthy one goes on; no module
// that failed is switched off; the menu comes back for the next key; and a screen the key
// leaves differs from the healthy one only by dashes, blanks and dots, what was not read.
#include "e2e/boardfaults.h"
#include "e2e/keysweep.h"
#include "e2e/replay_fixture.h"
#include "hwaccess/ifdefs.h"
#include "sim/modfpga.h"
#include "sim/powerpic.h"
#include "support/settingfields.h"
#include "ui/textparse.h"

#include <regex>
#include <sstream>

namespace k7q::test {
namespace {

enum class Fault { None, Loader, Silent, ModuleDies };

const char* FaultName(Fault f) {
    switch (f) {
    case Fault::Loader:
        return "board A held in its boot loader";
    case Fault::Silent:
        return "board A's PIC silent";
    case Fault::ModuleDies:
        return "module A dying part-way";
    default:
        return "healthy";
    }
}

// A menu and how it is reached from the main menu: the keys of the way, what shows it is on
// the screen (a text at a row), and how far apart the keys come (the test screens run their
// passes between keys).
struct SweptMenu {
    const char* name;
    std::vector<std::string> path;
    int row;
    const char* text;
    uint64_t gapMs;
};

// What the sweep leaves out, each for its reason: a key's screen (message nullptr) or a
// message holding the text, at a menu ("": any), for a fault (Fault::None: any) and a key
// (both its cases; "": any key).
struct LeftOut {
    const char* menu;
    Fault fault;
    const char* key;
    const char* message;
};
const LeftOut kLeftOut[] = {
    // The codec link test of key 8 shows module A's emphasis at its PMA row: the set-up chose
    // it by the type of the module's interface board, the row for no board where board A is
    // silent. A value of module A's, read.
    {"main menu", Fault::Silent, "8", nullptr},
    // Configuration I loops the monitor outputs to the bidirectional channels of modules 1
    // and 2 (sim/monloop.json); on the shipped rack module 2's PGM3 and PGM4 still come from
    // module 1 through board A, which keeps its last channel set-up when it takes none.
    {"system test screen of key 6", Fault::None, "I", nullptr},
};

bool Shows(const Console& con, int row, const std::string& text) {
    return con.RowText(row).find(text) != std::string::npos;
}
bool AtMainMenu(const Console& con) {
    return Shows(con, 14, "Tst ZJ TSD");
}

// How the failing device may be named in its messages.
bool NamesDevice(Fault f, const std::string& msg) {
    static const char* const kBoard[] = {"Board A"};
    static const char* const kModule[] = {"nMod=0", "Module A", "Module-A", "Module_A", "module A",
                                          "Mod-1",  "Mod1",     "MOD1",     "Module 1", "module 1"};
    auto any = [&](const auto& names) {
        for (const char* n : names)
            if (msg.find(n) != std::string::npos) return true;
        return false;
    };
    if (f != Fault::ModuleDies) return any(kBoard);
    // The detection names the modules by a pattern of the eight slots, A first: '0' (or '-')
    // for one that did not boot.
    static const std::regex kSlots(R"((^|[^-01])[-0][-01]{7}($|[^-01]))");
    return any(kModule) || std::regex_search(msg, kSlots);
}

class KeySweepTest : public ReplayFixture {
protected:
    // The keys are run in a few groups, each on a unit started afresh (the program with it),
    // the same in every run, so that a key meets the same history on the faulty unit as on
    // the healthy one.
    static constexpr size_t kGroups = 6;
    static size_t GroupOf(size_t k, size_t keys) { return k * kGroups / keys; }

    // One run of the keys at the menu with the fault. Module A dies half-way through the
    // commands that the first key of a group that talks to it sent it on the healthy unit,
    // and stays dead for the rest of the group: the keys after it meet a module that died.
    // reversed: each group's keys in the opposite order, the visits given back in the keys'.
    std::vector<KeyVisit> Run(const SweptMenu& m, const std::vector<std::string>& swept, Fault f,
                              const std::vector<KeyVisit>* healthy, uint64_t gapMs, uint64_t firstUs = 0,
                              bool reversed = false) {
        std::vector<KeyVisit> visits;
        for (size_t group = 0; group < kGroups; ++group) {
            std::vector<std::string> keysOf;
            size_t first = swept.size();
            for (size_t k = 0; k < swept.size(); ++k)
                if (GroupOf(k, swept.size()) == group) {
                    first = std::min(first, k);
                    keysOf.push_back(swept[k]);
                }
            if (reversed) std::reverse(keysOf.begin(), keysOf.end());
            auto part = RunGroup(m, keysOf, first, f, healthy, gapMs, firstUs);
            if (reversed) std::reverse(part.begin(), part.end());
            visits.insert(visits.end(), part.begin(), part.end());
        }
        return visits;
    }

    std::vector<KeyVisit> RunGroup(const SweptMenu& m, const std::vector<std::string>& keysOf, size_t first,
                                   Fault f, const std::vector<KeyVisit>* healthy, uint64_t gapMs,
                                   uint64_t firstUs) {
        Use([](auto&) {});
        msgs.byAction.clear();
        msgs.frames.clear();
        // Messages only: the progress lines of a detection share the notices' colours.
        msgs.notices = false;
        bool died = false;
        KeySweeper::Hooks hooks;
        hooks.atMain = AtMainMenu;
        hooks.atHome = [&m](const Console& con) { return Shows(con, m.row, m.text); };
        hooks.arm = [&, f](size_t k) {
            if (f == Fault::Loader) HoldInLoader(BoardPicOf(unit(), 0));
            if (f == Fault::Silent) SilencePic(BoardPicOf(unit(), 0));
            const int sent = healthy ? (*healthy)[first + k].commands : 0;
            if (f == Fault::ModuleDies && !died && sent > 0) {
                unit().module(0).StopAckAfter(sent / 2);
                died = true;
            }
        };
        hooks.commands = [&] { return unit().module(0).commands; };
        hooks.powerOffs = [&] { return unit().powerPic(0).powerOffs; };
        hooks.retrying = [](const Console& con) { return Shows(con, 24, "Power Off and Retry"); };
        // A board that fails keeps the menus it opens closed: the technician gets it going to
        // come back to them, and it fails again at the next key. A module that died stays so.
        hooks.reenter = [&, f] {
            if (f == Fault::Loader || f == Fault::Silent) BoardPicOf(unit(), 0).Restart();
        };
        KeySweeper sweeper(m.path, keysOf, gapMs * kMs, hooks, firstUs);
        SetKeyboard(&sweeper);
        for (int runs = 0; !sweeper.Done() && runs < 40; ++runs) {
            if (RunProgram() >= 0) {
                sweeper.ProgramEnded();
                // The program ended on a module that does not come back (a re-detection needs
                // every module): the technician gets it going again before starting it anew.
                unit().module(0).StopAckAfter(1 << 30);
            } else {
                sweeper.Restart();
            }
        }
        SetKeyboard(&keys);
        EXPECT_TRUE(sweeper.Done()) << m.name << ", " << FaultName(f)
                                    << ": the sweep did not get through its keys";
        auto visits = sweeper.visits;
        for (auto& v : visits) v.said = Said(v);
        while (visits.size() < keysOf.size()) {
            KeyVisit v;
            v.key = keysOf[visits.size()];
            v.skipped = true;
            visits.push_back(v);
        }
        return visits;
    }

    // The messages of a visit's actions, each action's apart.
    std::vector<std::vector<std::string>> Said(const KeyVisit& v) const {
        std::vector<std::vector<std::string>> said;
        for (uint64_t a = v.firstAction; a <= v.lastAction; ++a) {
            auto it = msgs.byAction.find(a);
            said.push_back(it == msgs.byAction.end() ? std::vector<std::string>{} : it->second);
        }
        return said;
    }

    // Whether the sweep leaves out the key's screen (message nullptr) or a message of it.
    static bool LeftOutCase(const SweptMenu& m, Fault f, const std::string& key, const char* message) {
        for (const LeftOut& l : kLeftOut) {
            if ((*l.menu && std::string(l.menu) != m.name) || (l.fault != Fault::None && l.fault != f))
                continue;
            if (*l.key && UCase(key) != l.key) continue;
            if (message == nullptr
                    ? l.message == nullptr
                    : l.message != nullptr && std::string(message).find(l.message) != std::string::npos)
                return true;
        }
        return false;
    }

    // What the faulty run did with each key that the healthy runs did not. `known` holds the
    // messages of each key's visits on the healthy unit, `steady` the cells of its screen
    // that both healthy runs showed alike (a timer's seed or a count of passes is no value
    // of a device's).
    std::string Faults(const SweptMenu& menu, const std::vector<KeyVisit>& healthy,
                       const std::vector<std::vector<std::string>>& known,
                       const std::vector<std::vector<bool>>& steady, const std::vector<KeyVisit>& faulty,
                       Fault f) {
        std::ostringstream out;
        size_t divergedIn = kGroups;
        for (size_t i = 0; i < faulty.size() && i < healthy.size(); ++i) {
            const KeyVisit &h = healthy[i], &v = faulty[i];
            const std::string at = "key '" + KeyName(v.key) + "': ";
            // Started again after an end the healthy program did not have, the program has
            // another history than the healthy one until its group ends.
            const size_t group = GroupOf(i, healthy.size());
            if (group == divergedIn || h.skipped) continue;
            if (v.ended && !h.ended) divergedIn = group;
            // Left dead, module A keeps the menus the way opens through it closed: the keys
            // after it in its group are not pressed.
            if (v.skipped) {
                if (f != Fault::ModuleDies) out << at << "not pressed: the keys before it were stuck\n";
                continue;
            }
            // A re-detection of the unit (the main menu's Space) needs every module, as the
            // start-up does: it power-cycles one that does not boot, and ends the program when
            // it never does. That is its rule, not a fault of the key.
            if (v.ended && !h.ended && !v.redetected) out << at << "the program ended\n";
            // The menu may not come back when the way to it runs through the failing device;
            // the keys must still leave the key's screens for the main menu.
            if (h.back && !v.back && !v.main && !v.ended) out << at << "the menu did not come back\n";
            if (v.powerOffs > h.powerOffs && !v.redetected) out << at << "module A was switched off\n";
            for (const auto& action : v.said) {
                std::vector<std::string> added;
                for (const auto& m : action)
                    if (std::find(known[i].begin(), known[i].end(), m) == known[i].end() &&
                        !LeftOutCase(menu, f, v.key, m.c_str()))
                        added.push_back(m);
                if (added.size() > 1 && !v.redetected) {
                    out << at << added.size() << " messages in one action:";
                    for (const auto& m : added) out << " [" << m << "]";
                    out << "\n";
                }
                for (const auto& m : added)
                    if (!NamesDevice(f, m))
                        out << at << "a message that names no failing device: [" << m << "]\n";
            }
            // The same screen: what differs is what was not read.
            if (h.end.RowText(1) != v.end.RowText(1) || LeftOutCase(menu, f, v.key, nullptr)) continue;
            for (int r = 2; r <= 23; ++r) {
                const std::string row = v.end.RowText(r);
                for (int c = 1; c <= kConCols; ++c) {
                    const unsigned char was = h.end.At(r, c).ch, is = v.end.At(r, c).ch;
                    if (was == is || !steady[i][(r - 1) * kConCols + c - 1] || NotRead(row, c)) continue;
                    if (InSettingField(v.end, r, c)) continue;
                    out << at << "row " << r << " differs:\n  healthy: " << h.end.RowText(r)
                        << "\n  now:     " << row << "\n";
                    break;
                }
            }
        }
        return out.str();
    }

    // A cell that says nothing was read: a dash, a blank or a dot, the unit of a figure made
    // of dashes ("--\xF8", a temperature not read), or a character of the texts the boards'
    // screens give a board not found or not tested in place of its name ("Unknown" where its
    // identity was not read), and of a firmware key not read.
    static bool NotRead(const std::string& row, int col) {
        const char is = row[col - 1];
        if (is == '-' || is == ' ' || is == '.') return true;
        if (is == '\xF8' && col >= 2 && row[col - 2] == '-') return true;
        for (const std::string& text : {RTrim(kNoBrdName), RTrim(kSkipBrdName), RTrim(kUntestedModName),
                                        RTrim(kUntestedBrdName), kUnknownKey, std::string("Unknown")})
            for (size_t at = row.find(text); at != std::string::npos; at = row.find(text, at + 1))
                if (static_cast<size_t>(col - 1) >= at && static_cast<size_t>(col - 1) < at + text.size())
                    return true;
        return false;
    }

    static std::string KeyName(const std::string& key) {
        std::ostringstream name;
        for (unsigned char c : key) {
            if (c >= 0x20 && c < 0x7F)
                name << c;
            else
                name << "\\x" << std::hex << static_cast<int>(c) << std::dec;
        }
        return name.str();
    }

    void Sweep(const SweptMenu& m) {
        const std::vector<std::string> swept = EveryKey();
        // Twice healthy, the keys coming at another pace the second time.
        const auto healthy = Run(m, swept, Fault::None, nullptr, m.gapMs);
        std::vector<std::vector<std::string>> known(healthy.size());
        for (size_t i = 0; i < healthy.size(); ++i)
            for (const auto& a : healthy[i].said) known[i].insert(known[i].end(), a.begin(), a.end());
        // Later, at another pace and each group's keys the other way round: what the clock
        // moves (a temperature, a seed) and what the keys before leave behind (a preset, a
        // setting) differ; only what a key itself reads is steady.
        const auto again = Run(m, swept, Fault::None, nullptr, m.gapMs * 3 / 2, 600 * kSec, true);
        std::vector<std::vector<bool>> steady(healthy.size(), std::vector<bool>(kConRows * kConCols, true));
        for (size_t i = 0; i < healthy.size() && i < again.size(); ++i) {
            for (const auto& a : again[i].said) known[i].insert(known[i].end(), a.begin(), a.end());
            for (int r = 1; r <= kConRows; ++r)
                for (int c = 1; c <= kConCols; ++c)
                    steady[i][(r - 1) * kConCols + c - 1] =
                        healthy[i].end.At(r, c).ch == again[i].end.At(r, c).ch;
            // The link checks' seed is the time of day in ms: two healthy runs may meet it at
            // the same time, but a pass that takes longer under a fault does not.
            for (int r = 1; r <= kConRows; ++r) {
                const size_t at = healthy[i].end.RowText(r).find("Seed Nbr:");
                if (at == std::string::npos) continue;
                for (int c = static_cast<int>(at) + 1; c <= kConCols; ++c) steady[i][(r - 1) * kConCols + c - 1] = false;
            }
        }
        for (Fault f : {Fault::Loader, Fault::Silent, Fault::ModuleDies}) {
            SCOPED_TRACE(std::string(m.name) + ", " + FaultName(f));
            const auto faulty = Run(m, swept, f, &healthy, m.gapMs);
            EXPECT_EQ(faulty.size(), healthy.size());
            EXPECT_EQ(Faults(m, healthy, known, steady, faulty, f), "");
        }
    }
};

const SweptMenu kSweptMenus[] = {
    {"main menu", {}, 14, "Tst ZJ TSD", 100},
    {"ZQVA top menu", {"S"}, 1, "ZQVA Top Menu", 100},
    {"ZQVA retimer menu", {"S", "D"}, 1, "ZQVA DF410 Menu", 100},
    {"ZQVA GS menu", {"S", "G"}, 1, "ZQVA GS Menu", 100},
    {"ZQVA retimer screen", {"S", "D", "\xFF\x3B"}, 1, " DF T9B-A", 40},
    // The TQVA menus of module A (F1 there chooses it).
    {"TQVA menu", {"4", "I", "\xFF\x3B"}, 1, "Menu TQVA", 100},
    {"TQVA GS menu", {"4", "I", "\xFF\x3B", "*"}, 1, "T9B_6J9W GSxxxx", 100},
    {"TQVA retimer menu", {"4", "I", "\xFF\x3B", "G"}, 1, "T9B_8Z DS125DF410", 100},
    {"test screen of key 0", {"0"}, 21, "<Z><I> <A><F>", 50},
    {"system test screen of key 6", {"6"}, 21, "<A-D><E-H>", 50},
    {"serial link screen of key A", {"A"}, 1, "Tqva Serial Link MDCBA:", 50},
    {"SFP adapter screen of F3", {"\xFF\x3D"}, 21, "<A-D><E-H>", 50},
};

void PrintTo(const SweptMenu& m, std::ostream* os) {
    *os << m.name;
}

class KeySweepMenuTest : public KeySweepTest, public ::testing::WithParamInterface<SweptMenu> {};

TEST_P(KeySweepMenuTest, EveryKeyOnAFailingUnit) {
    Sweep(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Menus, KeySweepMenuTest, ::testing::ValuesIn(kSweptMenus),
                         [](const auto& info) { return "menu" + std::to_string(info.index); });

} // namespace
} // namespace k7q::test
