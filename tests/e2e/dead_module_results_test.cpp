// What the loop-back screens show and name when modules stop answering, in whole sessions
// from the main menu: no link of a dead module drawn as measured, no healthy partner red,
// and no title naming an image that no module confirmed within the key.
#include "e2e/answerer.h"
#include "e2e/shipped_unit.h"
#include "sim/modfpga.h"
#include "state/globals.h"
#include "support/actionmsgs.h"

#include <fstream>
#include <nlohmann/json.hpp>

namespace k7q::test {
namespace {

namespace fs = std::filesystem;

class DeadModuleSessionTest : public ShippedUnitTest {
protected:
    void SetUp() override {
        ShippedUnitTest::SetUp();
        for (const char* d : {"Test_3G_TSD", "Test_fpll_3G", "Test_fpll_6G", "Test_fpll_12G", "Test_fpll_xG"})
            fs::copy(fs::path(K7Q_DATA_DIR) / d, progDir / d, fs::copy_options::recursive);
    }
    // A shipped scenario with a change, with a fresh record of the screens.
    void Use(const std::string& file, const std::function<void(nlohmann::json&)>& change) {
        UseShipped(change, file);
        msgs.frames.clear();
        msgs.byAction.clear();
        SetConsolePresenter(&msgs);
    }
    // The keys at their seconds, every message answered, then q; the keys with what each cost.
    std::vector<Answerer::Action> Session(const std::vector<std::pair<double, std::string>>& script,
                                          const std::function<void(const std::string&)>& onKey = {}) {
        auto actions = AnsweredSession(script, onKey);
        msgs.Finish();
        return actions;
    }
    // The last picture of the serial-link screen.
    const Console* LastSerLnk() const {
        for (auto f = msgs.frames.rbegin(); f != msgs.frames.rend(); ++f)
            if (f->con.RowText(1).find("Tqva Serial Link MDCBA:") != std::string::npos &&
                f->con.RowText(22).find("PMA_ADJ:") != std::string::npos)
                return &f->con;
        return nullptr;
    }
    ActionRecorder msgs;
};

// Main K, then K: the serial-link screen of the loop-plug rack, module 2 (slot 1) dead since
// start-up. Its own links B and M were not read (a red dash), link A of module 1 heard
// nothing from it (not tested: a grey dash); C and D pass. With module 2 not fitted, and so
// not in the test, its links B and M were never asked and link A heard nothing: none of them
// failed, all three are not tested.
TEST_F(DeadModuleSessionTest, SerialLinkScreenShowsNoResultForLinksNotRead) {
    struct Case {
        const char* what;
        int dead;           // the slot, or -1
        int absent;         // the slot of a module not fitted, or -1
        const char* digits; // M D C B A, columns 68-72
        std::array<int, 5> colours;
    } cases[] = {
        {"healthy", -1, -1, "11111", {10, 10, 10, 10, 10}},
        {"module 2 dead", 1, -1, "-11--", {12, 10, 10, 12, 7}},
        {"module 2 not in the test", -1, 1, "-11--", {7, 10, 10, 7, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Use("loopback.json", [&](nlohmann::json& sc) {
            if (c.dead >= 0) sc["modules"]["slots"][std::to_string(c.dead)]["ack_stops_after_ms"] = 25000;
            if (c.absent >= 0) sc["modules"]["slots"][std::to_string(c.absent)]["fitted"] = false;
        });
        keys.Clear();
        const auto actions = Session({{30, "K"}, {31, "K"}, {40, "Q"}, {41, "Q"}});
        const std::string named = "nMod=" + std::to_string(c.dead) + " ";
        for (const auto& a : actions) {
            EXPECT_LE(a.messages.size(), 1u) << a.key;
            for (const auto& m : a.messages) EXPECT_EQ(m.rfind(named, 0), 0u) << m;
        }
        EXPECT_EQ(msgs.Total() > 0, c.dead >= 0) << msgs.Listing();
        const Console* screen = LastSerLnk();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->RowText(1).substr(67, 5), c.digits);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(screen->At(1, 68 + i).fg, c.colours[i]) << "column " << 68 + i;
    }
}

// Key 2 loads and names its image; then every module stops answering, and key 3, main K
// and its K name no image: none was confirmed within those keys, and the last one read is
// not the one key 3 asks for (Test_fpll_12G).
TEST_F(DeadModuleSessionTest, ATitleNamesOnlyAnImageReadWithinTheKey) {
    Use("default.json", [](nlohmann::json&) {});
    keys.Clear();
    size_t fromKey3 = 0;
    Session({{30, "2"}, {45, "Q"}, {50, "3"}, {70, "Q"}, {72, "K"}, {74, "K"}, {80, "Q"}, {81, "Q"}},
            [&](const std::string& key) {
                if (key != "3") return;
                fromKey3 = msgs.frames.size();
                for (int s = 0; s < 8; ++s) unit().module(s).StopAckAfter(0);
            });
    ASSERT_GT(fromKey3, 0u);
    bool named = false;
    for (size_t i = 0; i < fromKey3; ++i)
        named = named || msgs.frames[i].con.RowText(1).rfind(" Test_fpll_6G ", 0) == 0;
    EXPECT_TRUE(named) << "key 2 names the image it loaded";
    int loopScreens = 0, serLnk = 0;
    for (size_t i = fromKey3; i < msgs.frames.size(); ++i) {
        const Console& con = msgs.frames[i].con;
        ASSERT_EQ(con.RowText(1).find("Test_fpll_6G"), std::string::npos) << con.RowText(1);
        if (con.RowText(22).find("PMA_ADJ:") == std::string::npos) continue;
        ++loopScreens;
        serLnk += con.RowText(1).find("Tqva Serial Link") != std::string::npos;
        EXPECT_EQ(con.RowText(1).substr(0, 3), "   ");
    }
    EXPECT_GT(loopScreens, serLnk) << "key 3's screen was reached";
    EXPECT_GT(serLnk, 0) << "main K's K was reached";
}

// The running image's name comes from slot 0. With slot 0 not active the name known stays: at
// start-up with no module in slot 0 none is known (the other modules are not asked); key b,
// which masks every slot out, keeps the name read at start-up. The header shows it.
TEST_F(DeadModuleSessionTest, ReinitialisationWithoutSlot0KeepsTheImageName) {
    struct Case {
        const char* what;
        std::function<void(nlohmann::json&)> change;
        std::vector<std::pair<double, std::string>> keys;
        int active;
        std::string name;
    } const cases[] = {
        {"no module in slot 0",
         [](nlohmann::json& sc) { sc["modules"]["slots"]["0"]["fitted"] = false; },
         {},
         0xFE,
         ""},
        {"key b", [](nlohmann::json&) {}, {{30, "b"}}, 0, "QZ27T_Sys.rbf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Use("default.json", c.change);
        keys.Clear();
        Session(c.keys);
        EXPECT_EQ(gModAct, c.active);
        EXPECT_EQ(gCurRbf, c.name);
        const std::string row3 = msgs.frames.back().con.RowText(3);
        EXPECT_EQ(row3.substr(2, 7 + 13), "CurRbf:" + c.name + std::string(13 - c.name.size(), ' ')) << row3;
    }
}

} // namespace
} // namespace k7q::test
