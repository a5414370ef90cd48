// The keys that reboot every module and detect the unit again, on the shipped unit: the update
// menu's G (into the image set of the code sub-directory) and R, and the main menu's default
// update U. Module 3 does not come back from the reboot, or comes back and dies at any of its
// commands from the reboot on, the last of the re-detection included: the key names it in one
// message, leaves it out failed for the rest of the key, never power-cycles a module and never
// ends the program, and the seven others come back.
#include "e2e/answerer.h"
#include "e2e/shipped_unit.h"
#include "hwaccess/failrule.h"
#include "platform/keyboard.h"
#include "sim/modfpga.h"
#include "sim/powerpic.h"
#include "state/globals.h"
#include "support/actionmsgs.h"

#include <fstream>

namespace k7q::test {
namespace {

namespace fs = std::filesystem;

// A key that reboots the modules, with the keys that reach it and leave its menu.
struct RebootKey {
    const char* name;
    std::vector<std::pair<double, std::string>> script;
    const char* key;  // the rebooting key of the script
    const char* next; // the script's key after it
};
void PrintTo(const RebootKey& k, std::ostream* os) {
    *os << k.name;
}
const RebootKey kRebootingKeys[] = {
    {"updateG", {{30, "*"}, {31, "G"}, {90, "Q"}}, "G", "Q"},
    {"updateR", {{30, "*"}, {31, "R"}, {90, "Q"}}, "R", "Q"},
    {"mainU", {{30, "U"}, {90, "/"}}, "U", "/"},
};

class UpdateRebootTest : public ShippedUnitTest, public ::testing::WithParamInterface<RebootKey> {
protected:
    void SetUp() override {
        ShippedUnitTest::SetUp();
        fs::copy(fs::path(K7Q_DATA_DIR) / "Test_fpll_xG", progDir / "Test_fpll_xG");
        fs::copy_file(fs::path(K7Q_DATA_DIR) / "UpdateFpga_T9B.tar.gz", progDir / "UpdateFpga_T9B.tar.gz");
        std::ofstream(cfgDir / "K7QCfg.cfg", std::ios::binary) << "@CODECSUBDIR:Sz:.\\Test_fpll_xG\r\n";
    }
    // One session of the key's script on a fresh shipped unit; atKey hears of the rebooting
    // key as the program takes it. What the key's action left is noted at the next key.
    void Session(const std::function<void(sim::ModFpga&)>& atKey) {
        const RebootKey& k = GetParam();
        UseShipped([](auto&) {});
        keys.Clear();
        msgs = ActionRecorder();
        SetConsolePresenter(&msgs);
        keyAction = 0;
        leftOut = false;
        commands = -1;
        int from = 0;
        AnsweredSession(k.script, [&](const std::string& key) {
            sim::ModFpga& m = unit().module(3);
            if (key == k.key && keyAction == 0) {
                keyAction = ActionKeys() + 1;
                from = m.commands;
                atKey(m);
            } else if (key == k.next && keyAction != 0 && commands < 0) {
                // Still within the key's action: the next one starts once this key is taken.
                leftOut = FailedInAction(FailDev::Slot, 3) && (gModAct >> 3 & 1);
                commands = m.commands - from;
            }
        });
        msgs.Finish();
    }
    std::vector<std::string> SaidByTheKey() const {
        auto it = msgs.byAction.find(keyAction);
        return it == msgs.byAction.end() ? std::vector<std::string>{} : it->second;
    }
    int PowerOffs() {
        int n = 0;
        for (int s = 0; s < 8; ++s) n += unit().powerPic(s).powerOffs;
        return n;
    }
    // What every death point must bring: one message, naming module 3, within the key; no
    // other message in the session; module 3 kept in the set, failed for the key's action, as
    // its screens show a module not tested; no power cycle, no end of the program; the seven
    // others back from their reboot.
    void ExpectLeftOut(const std::string& said) {
        EXPECT_EQ(sessionExit, 0);
        EXPECT_EQ(SaidByTheKey(), std::vector<std::string>{said}) << msgs.Listing();
        EXPECT_EQ(msgs.Total(), 1u) << msgs.Listing();
        EXPECT_TRUE(leftOut);
        EXPECT_EQ(PowerOffs(), 0);
        for (const char* text : {"Retry ", "Fatal Error"}) EXPECT_FALSE(msgs.Anywhere(text)) << text;
        for (int s = 0; s < 8; ++s) EXPECT_TRUE(s == 3 || unit().module(s).proc.reboots == 1) << s;
    }
    ActionRecorder msgs;
    uint64_t keyAction = 0;
    bool leftOut = false;
    int commands = -1; // module 3's commands within the key's action
};

TEST_P(UpdateRebootTest, AModuleNotBackOrDyingAfterTheRebootIsNamedOnceAndLeftOut) {
    // The healthy key: module 3's commands within it, and the one that rebooted it (counted
    // when the module is back).
    int reboot = -1;
    Session([&](sim::ModFpga& m) {
        auto running = m.runningHook;
        m.runningHook = [&m, running, from = m.commands, reboots = m.proc.reboots, &reboot] {
            if (reboot < 0 && m.proc.reboots > reboots) reboot = m.commands - from;
            return running();
        };
    });
    ASSERT_GT(reboot, 0);
    ASSERT_GT(commands, reboot) << "the re-detection asks the module";
    EXPECT_EQ(msgs.Total(), 0u) << msgs.Listing();
    EXPECT_FALSE(leftOut);
    EXPECT_EQ(unit().module(3).proc.reboots, 1);
    const int last = commands;

    SCOPED_TRACE("module 3 not back from its reboot");
    Session([](sim::ModFpga& m) { m.proc.rebootHangs = true; });
    ExpectLeftOut("Wait QZ27T boot timeout (11101111)");
    EXPECT_EQ(unit().module(3).proc.reboots, 0);

    for (int k = reboot; k <= last; ++k) {
        SCOPED_TRACE("module 3 dying at its command " + std::to_string(k) + " of " + std::to_string(last) +
                     ", the reboot being " + std::to_string(reboot));
        Session([k](sim::ModFpga& m) { m.StopAckAfter(k - 1); });
        // The last: the version command of the re-detection's status read, which nothing
        // else of the key would ask again.
        const auto said = SaidByTheKey();
        ASSERT_EQ(said.size(), 1u) << msgs.Listing();
        if (k == last) {
            EXPECT_EQ(said[0], "nMod=3 Cmd 0x10: ACK time out!");
        }
        EXPECT_TRUE(said[0].rfind("nMod=3 ", 0) == 0 || said[0] == "Wait QZ27T boot timeout (11101111)")
            << said[0];
        ExpectLeftOut(said[0]);
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, UpdateRebootTest, ::testing::ValuesIn(kRebootingKeys),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace k7q::test
