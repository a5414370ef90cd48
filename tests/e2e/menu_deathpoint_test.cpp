// A module that stops answering at its k-th command after the technician opened a screen:
// the identity EEPROM menu and the network DMA tests, reached from the main menu of the
// shipped unit. Each screen runs once healthy to count the commands of its visit, then once
// for a spread of death points. Whatever the point, no key costs more than one message, no
// verdict comes from the dead module, and the screens are left with their Q.
#include "e2e/answerer.h"
#include "e2e/shipped_unit.h"
#include "platform/keyboard.h"
#include "sim/modfpga.h"
#include "state/globals.h"
#include "support/actionmsgs.h"

#include <filesystem>
#include <memory>

namespace k7q::test {
namespace {

namespace fs = std::filesystem;

struct MenuVisit {
    const char* name;
    int slot; // the module that dies; -1: the one selected when the screen opens
    // From the main menu, each at its second: the key that opens the screen (`arm`), the
    // screen's keys, the key that leaves it (`leave`) and one key more.
    std::vector<std::pair<double, std::string>> keys;
    std::string arm, leave;
    const char* outer;   // row 1 of the menu the screen goes back to
    const char* verdict; // a text only a module that answered throughout may bring
    bool healthyShows;   // the healthy visit shows it
};

class MenuDeathPointTest : public ShippedUnitTest {
protected:
    void SetUp() override {
        ShippedUnitTest::SetUp();
        fs::copy_file(fs::path(K7Q_DATA_DIR) / "Qz27tID.dat", progDir / "Qz27tID.dat");
    }
    sim::ModFpga& Mod(int slot) { return unit().module(slot); }
    // One session up to the key after the visit; kill >= 1: the module dies at that command
    // of the visit. The commands of the visit come back; `left` says whether the key after
    // it was taken at the menu the screen goes back to.
    int Session(const MenuVisit& v, int kill, bool& left) {
        std::ifstream in(K7Q_DATA_DIR "/sim/default.json");
        std::stringstream ss;
        ss << in.rdbuf();
        UseScenario(ss.str());
        unit().SetTracing(false);
        msgs = std::make_unique<ActionRecorder>();
        SetConsolePresenter(msgs.get());
        keys.Clear();
        visitKeys.clear();
        const uint64_t t0 = NowUs();
        for (const auto& [at, key] : v.keys) keys.Type(key, t0 + static_cast<uint64_t>(at * kSec));
        int from = -1, to = -1, slot = v.slot;
        left = false;
        Answerer answering(keys, [&](const std::string& k) {
            if (to >= 0) {
                // The key after the visit: the visit's actions end here.
                left = Con().RowText(1).find(v.outer) != std::string::npos;
                lastAction = ActionKeys();
                throw NoMoreKeys{};
            }
            if (k == v.arm && from < 0) {
                if (slot < 0) slot = gCurMod;
                from = Mod(slot).commands;
                firstAction = ActionKeys() + 1;
                if (kill > 0) Mod(slot).StopAckAfter(kill - 1);
            } else if (k == v.leave && from >= 0) {
                to = Mod(slot).commands;
            }
            if (from >= 0 && to < 0)
                visitKeys.push_back(
                    {static_cast<int>(ActionKeys() + 1 - firstAction), Mod(slot).commands - from});
        });
        SetKeyboard(&answering);
        RunProgram();
        SetKeyboard(&keys);
        SetConsolePresenter(nullptr);
        return to - from;
    }
    // The messages of the visit's keys, and the most one of them cost.
    size_t Messages(size_t& most) const {
        size_t n = 0;
        most = 0;
        for (const auto& [action, m] : msgs->byAction) {
            if (action < firstAction || action > lastAction) continue;
            n += m.size();
            most = std::max(most, m.size());
        }
        return n;
    }
    // The visit's action (0 for the key that opens the screen) of its first message, or -1.
    int FirstMessageAction() const {
        for (const auto& [action, m] : msgs->byAction)
            if (action >= firstAction && action <= lastAction && !m.empty())
                return static_cast<int>(action - firstAction);
        return -1;
    }
    // The visit's action in which its k-th command went out, by the keys of a visit.
    static int ActionOfCommand(const std::vector<std::pair<int, int>>& keysOfVisit, int k) {
        int action = -1;
        for (const auto& [a, done] : keysOfVisit)
            if (done < k) action = a;
        return action;
    }
    bool Shown(const std::string& text) const {
        for (const auto& f : msgs->frames)
            for (int r = 1; r <= 25; ++r)
                if (f.con.RowText(r).find(text) != std::string::npos) return true;
        return false;
    }
    std::unique_ptr<ActionRecorder> msgs;
    uint64_t firstAction = 0, lastAction = 0;
    // Each key of the visit, from the one that opens the screen to the one that leaves it:
    // the visit's action it starts and the commands the module had acted on in the visit by
    // then.
    std::vector<std::pair<int, int>> visitKeys;
};

const std::string kF2 = "\xFF\x3C";

TEST_F(MenuDeathPointTest, ADyingModuleCostsOneMessageAndNoVerdict) {
    const MenuVisit visits[] = {
        // A redraw, a module selection, then Q: the EEPROMs read valid, so Q asks nothing.
        {"EEPROM menu",
         0,
         {{30, kF2}, {31, "N"}, {32, "x"}, {33, "\xFF\x3D"}, {34, "Q"}, {35, "Q"}},
         "N",
         "Q",
         "T9B Generic Test Menu",
         "All EEPROM not init",
         false},
        {"network DMA, one block",
         -1,
         {{30, "4"}, {31, "D"}, {32, "E"}, {32.5, "3"}, {32.6, "\r"}, {40, " "}, {41, "Q"}},
         "E",
         " ",
         "Test Main Menu",
         "All tf ok!",
         true},
        {"network DMA, two blocks",
         -1,
         {{30, "4"}, {31, "D"}, {32, "D"}, {32.5, "3"}, {32.6, "\r"}, {40, " "}, {41, "Q"}},
         "D",
         " ",
         "Test Main Menu",
         "All tf ok!",
         true},
    };
    for (const MenuVisit& v : visits) {
        SCOPED_TRACE(v.name);
        bool left = false;
        size_t most = 0;
        const int n = Session(v, 0, left);
        ASSERT_TRUE(left) << "the healthy visit is left with its keys";
        ASSERT_GT(n, 0);
        EXPECT_EQ(Messages(most), 0u) << msgs->Listing();
        EXPECT_EQ(Shown(v.verdict), v.healthyShows);
        const auto healthyKeys = visitKeys;
        // The last point is the visit's very last command: for the DMA tests the packet
        // counter read of the last loop.
        for (int k : {1, n / 4, n / 2, 3 * n / 4, n - 1, n}) {
            SCOPED_TRACE("dies at command " + std::to_string(k) + " of " + std::to_string(n));
            // The death lands where k says: the visit went as the healthy one up to its k-th
            // command, the first the module left unanswered, and the failure is said within
            // the key that sent it there.
            EXPECT_EQ(Session(v, k, left), k - 1);
            EXPECT_EQ(FirstMessageAction(), ActionOfCommand(healthyKeys, k)) << msgs->Listing();
            EXPECT_TRUE(left) << "the screen is left with its key";
            EXPECT_GE(Messages(most), 1u) << "the failure is said";
            EXPECT_LE(most, 1u) << msgs->Listing();
            // No pass told from a module that died within it, no quit question for an
            // EEPROM that was not read.
            EXPECT_FALSE(Shown(v.verdict));
        }
    }
}

} // namespace
} // namespace k7q::test
