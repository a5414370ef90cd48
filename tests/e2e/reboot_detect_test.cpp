// The detection that follows a loop-back key's reboot of the modules into its test image, on
// the shipped unit: keys typed while the modules boot, a power PIC that falls silent, a module
// that does not come back from the reboot or dies just after it. The key costs one message
// for the device that failed, the program goes on, and the test screen shows every module
// that answers as the healthy unit does and the failed one not tested.
#include "e2e/answerer.h"
#include "e2e/shipped_unit.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "production/loopscreens.h"
#include "sim/modfpga.h"
#include "sim/powerpic.h"
#include "support/actionmsgs.h"

#include <fstream>
#include <nlohmann/json.hpp>

namespace k7q::test {
namespace {

namespace fs = std::filesystem;

// A launcher key, the test image it loads and the title of its screen.
struct LoopKey {
    const char* key;
    const char* image;
};
const LoopKey kRebootKeys[] = {{"0", "Test_3G_TSD"}, {"2", "Test_fpll_6G"}, {"6", "Test_fpll_xG"}};

class RebootDetectTest : public ShippedUnitTest {
protected:
    void SetUp() override {
        ShippedUnitTest::SetUp();
        for (const char* d : {"Test_3G_TSD", "Test_fpll_6G", "Test_fpll_xG"})
            fs::copy(fs::path(K7Q_DATA_DIR) / d, progDir / d, fs::copy_options::recursive);
    }
    // A fresh shipped unit, changed, with a fresh record of the screens.
    void Use(const std::function<void(nlohmann::json&)>& change) {
        UseShipped(change);
        keys.Clear();
        msgs = ActionRecorder();
        SetConsolePresenter(&msgs);
    }
    // The keys at their seconds, then q at the main menu, every message answered at once.
    // onKey hears of each key as the program takes it. The program's exit code (-1: the
    // keys ran out first).
    int Session(const std::vector<std::pair<double, std::string>>& script,
                const std::function<void(const std::string&)>& onKey = {}) {
        keyAction = 0;
        AnsweredSession(script, [&](const std::string& k) {
            if (k == script.front().second && keyAction == 0) keyAction = ActionKeys() + 1;
            if (onKey) onKey(k);
        });
        msgs.Finish();
        return sessionExit;
    }
    // Every message (white on light red, the boot wait's time-out among them) the session's
    // first key showed until the next key.
    std::vector<std::string> SaidByTheKey() const {
        auto it = msgs.byAction.find(keyAction);
        return it == msgs.byAction.end() ? std::vector<std::string>{} : it->second;
    }
    bool EverShown(const std::string& text) const { return msgs.Anywhere(text); }
    // The last picture of the test screen: the one with its PMA legend.
    Console FinalLoopScreen() const {
        for (auto f = msgs.frames.rbegin(); f != msgs.frames.rend(); ++f)
            if (f->con.RowText(22).find("PMA_ADJ:") != std::string::npos) return f->con;
        ADD_FAILURE() << "no test screen";
        return {};
    }
    int PowerOffs() {
        int n = 0;
        for (int s = 0; s < 8; ++s) n += unit().powerPic(s).powerOffs;
        return n;
    }
    // The modules that hold the key's image and run it.
    int RunningImage(const std::string& image) {
        int mods = 0;
        for (int s = 0; s < 8; ++s)
            if (unit().module(s).proc.running.rfind(image + "^T9B^", 0) == 0) mods |= 1 << s;
        return mods;
    }
    ActionRecorder msgs;
    uint64_t keyAction = 0;
};

// The columns of the test screen, each under its "Mod-n" header, as the healthy run showed
// them; the slot of `dashed` (-1: none) under its header kept and with every cell dashed.
void ExpectColumnsAsHealthy(const Console& got, const Console& healthy, int dashed) {
    for (int s = 0; s < 8; ++s) {
        const int col = 9 + 9 * s;
        for (int c = col; c < col + 8; ++c)
            EXPECT_EQ(got.At(3, c), healthy.At(3, c)) << "header of slot " << s;
        EXPECT_EQ(got.RowText(3).substr(col + 1, 5), "Mod-" + std::to_string(s + 1));
        for (int row = 5; row < 5 + kLpRows; ++row) {
            if (s == dashed) {
                EXPECT_EQ(got.RowText(row).substr(col - 1, 8), "- -- ---")
                    << "row " << row << ": " << got.RowText(row);
                continue;
            }
            for (int c = col; c < col + 8; ++c)
                ASSERT_EQ(got.At(row, c), healthy.At(row, c)) << "slot " << s << " row " << row << ":\n"
                                                              << got.RowText(row) << "\n"
                                                              << healthy.RowText(row);
        }
    }
}

// A healthy unit, keys typed every half second from the launcher key on: those that come
// while the modules boot into the test image neither shorten the boot wait nor are lost. No
// module is power-cycled, the program goes on, and every key reaches the test screen.
TEST_F(RebootDetectTest, KeysTypedWhileTheModulesRebootReachTheTestScreen) {
    for (const LoopKey& l : kRebootKeys) {
        SCOPED_TRACE(std::string("key ") + l.key);
        Use([](auto&) {});
        std::vector<std::pair<double, std::string>> script{{30, l.key}};
        for (double t = 30.5; t < 40; t += 0.5) script.push_back({t, " "});
        script.push_back({40, "Q"});
        size_t typed = 0, atScreen = 0;
        EXPECT_EQ(Session(script,
                          [&](const std::string& k) {
                              if (keyAction == 0 || k == l.key || k == "q") return;
                              ++typed;
                              atScreen += Con().RowText(22).find("PMA_ADJ:") != std::string::npos;
                          }),
                  0);
        // The modules booted while the keys came, one every half second.
        uint64_t from = UINT64_MAX, to = 0;
        for (const auto& f : msgs.frames)
            if (f.us > 30 * kSec && f.con.RowText(24).find("Wait QZ27T boot (") != std::string::npos) {
                from = std::min(from, f.us);
                to = std::max(to, f.us);
            }
        ASSERT_NE(from, UINT64_MAX) << "no boot wait after the key";
        ASSERT_LT(to, static_cast<uint64_t>(script.back().first * kSec));
        EXPECT_EQ(typed, script.size() - 1);
        EXPECT_EQ(atScreen, typed) << "keys taken before the test screen";
        EXPECT_EQ(PowerOffs(), 0);
        EXPECT_EQ(SaidByTheKey(), std::vector<std::string>{});
        for (const char* text : {"Retry ", "Fatal Error", "boot timeout"})
            EXPECT_FALSE(EverShown(text)) << text;
        EXPECT_EQ(RunningImage(l.image), 0xFF);
    }
}

// One launcher key each, so that the sessions of the keys run side by side.
class RebootDetectKeyTest : public RebootDetectTest, public ::testing::WithParamInterface<LoopKey> {};

// Each launcher with the power PIC of slot 3 silent from its first command after the key:
// its silence costs its one message, naming the module. Module 4 running is tested as on the
// healthy unit; one that does not come back from the reboot is shown not tested under its
// header. Key 6 draws no configuration from the PIC's silence either way.
TEST_P(RebootDetectKeyTest, APowerPicFallingSilentCostsItsMessageAndItsModuleIsJudgedByItsAnswers) {
    const LoopKey& l = GetParam();
    Use([](auto&) {});
    ASSERT_EQ(Session({{30, l.key}, {45, "Q"}}), 0);
    const Console healthy = FinalLoopScreen();
    for (const bool comesBack : {true, false}) {
        SCOPED_TRACE(comesBack ? "module 4 running" : "module 4 not back from the reboot");
        Use([](auto&) {});
        EXPECT_EQ(Session({{30, l.key}, {45, "Q"}},
                          [&](const std::string& k) {
                              if (k != l.key) return;
                              sim::PowerPic& pic = unit().powerPic(3);
                              pic.deafFromCommand = pic.commands + 1;
                              unit().module(3).proc.rebootHangs = !comesBack;
                          }),
                  0);
        EXPECT_EQ(SaidByTheKey(), std::vector<std::string>{"PicRcv TimeOut nMod=3"}) << msgs.Listing();
        ExpectColumnsAsHealthy(FinalLoopScreen(), healthy, comesBack ? -1 : 3);
        EXPECT_EQ(RunningImage(l.image), comesBack ? 0xFF : 0xF7);
        EXPECT_EQ(PowerOffs(), 0);
    }
}

// Each launcher with module 0 dying at the reboot into the key's image, or at one of its
// next commands: the key costs one message naming the module, by its own time-out or by the
// boot wait's ("0" in the slot text). The module is not power-cycled, the program does not
// end, and the seven others are tested as on the healthy unit while module 0 is dashed.
TEST_P(RebootDetectKeyTest, AModuleDyingInItsRebootIsLeftOutAndTheOthersAreTested) {
    const LoopKey& l = GetParam();
    // The healthy run: its screen, and the commands module 0 acts on from the key up to
    // its reboot, the reboot included (counted when the module is back from it).
    Use([](auto&) {});
    int atKey = -1, upToReboot = -1;
    ASSERT_EQ(Session({{30, l.key}, {45, "Q"}},
                      [&](const std::string& k) {
                          if (k != l.key) return;
                          sim::ModFpga& m = unit().module(0);
                          atKey = m.commands;
                          auto running = m.runningHook;
                          m.runningHook = [&m, running, reboots = m.proc.reboots, &upToReboot] {
                              if (upToReboot < 0 && m.proc.reboots > reboots) upToReboot = m.commands;
                              return running();
                          };
                      }),
              0);
    const Console healthy = FinalLoopScreen();
    const int reboot = upToReboot - atKey;
    ASSERT_GT(reboot, 1) << "the module is rebooted after the image check";
    // It stops at the reboot itself, then at each of the four commands after it: the boot
    // wait's read, detection's own, the running image's name and a register write.
    for (int k = reboot; k <= reboot + 4; ++k) {
        SCOPED_TRACE("module 0 dying at command " + std::to_string(k) + ", the reboot being " +
                     std::to_string(reboot));
        Use([](auto&) {});
        EXPECT_EQ(Session({{30, l.key}, {45, "Q"}},
                          [&](const std::string& key) {
                              if (key == l.key) unit().module(0).StopAckAfter(k - 1);
                          }),
                  0);
        const auto said = SaidByTheKey();
        ASSERT_EQ(said.size(), 1u) << msgs.Listing();
        EXPECT_TRUE(said[0].rfind("nMod=0 ", 0) == 0 || said[0] == "Wait QZ27T boot timeout (01111111)")
            << said[0];
        EXPECT_LE(msgs.MostInOneAction(), 1u) << msgs.Listing();
        EXPECT_EQ(PowerOffs(), 0);
        for (const char* text : {"Retry ", "Fatal Error"}) EXPECT_FALSE(EverShown(text)) << text;
        EXPECT_EQ(RunningImage(l.image) & 0xFE, 0xFE);
        ExpectColumnsAsHealthy(FinalLoopScreen(), healthy, 0);
    }
}

// Key 6 with the power PIC of slot 0 stuck from power-up and its module off: the PIC's
// message, and the configuration of the modules fitted with the one behind the PIC counted
// in, shown by its name. A set that is not managed for another reason (slot 1 empty) is
// still said.
TEST_F(RebootDetectTest, KeySixJudgesTheConfigurationWithTheModuleBehindAFailedPic) {
    const std::string stuck = "Timout Wait PicTxStatus nMod=0";
    struct Case {
        int emptySlot; // -1: every slot fitted
        std::vector<std::string> said;
        std::string shown; // the configuration's name ("": none)
    } const cases[] = {
        {-1, {stuck}, "ZJ OMB - 8 Modules"},
        {6, {stuck}, "ZJ OMB - 7 Modules"},
        {1, {stuck, "Module Config not currently managed: 11111100"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("slot " + std::to_string(c.emptySlot) + " empty");
        Use([&](nlohmann::json& sc) {
            sc["power_pics"]["slots"]["0"] = {{"tx_stuck", true}, {"start_on", false}};
            if (c.emptySlot >= 0) sc["modules"]["slots"][std::to_string(c.emptySlot)]["fitted"] = false;
        });
        EXPECT_EQ(Session({{30, "6"}, {45, "Q"}}), 0);
        EXPECT_EQ(SaidByTheKey(), c.said) << msgs.Listing();
        for (const char* name : {"ZJ OMB - 8 Modules", "ZJ OMB - 7 Modules", "ZJ UZ - 5 Modules"})
            EXPECT_EQ(EverShown(name), name == c.shown) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, RebootDetectKeyTest, ::testing::ValuesIn(kRebootKeys),
                         [](const auto& info) { return std::string("key") + info.param.key; });

} // namespace
} // namespace k7q::test
