// The loop-back production tests started from the main menu of the shipped unit: the test
// image loaded, the screen titled after it, the checkers seeing the unit's own loops.
#include "e2e/shipped_unit.h"
#include "shell/mainmenu.h"
#include "sim/loopback.h"
#include "sim/modfpga.h"
#include "state/globals.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

namespace k7q::test {
namespace {

namespace fs = std::filesystem;

class LoopSessionTest : public ShippedUnitTest {
protected:
    void SetUp() override {
        ShippedUnitTest::SetUp();
        for (const char* d : {"Test_3G_TSD", "Test_fpll_3G", "Test_fpll_6G", "Test_fpll_12G", "Test_fpll_xG"})
            fs::copy(fs::path(K7Q_DATA_DIR) / d, progDir / d, fs::copy_options::recursive);
    }
    void Run(const std::string& commandLine = "") {
        RunProgram(commandLine);
        rec.Finish();
    }
    // The frames whose title bar starts with the text.
    std::vector<const ScreenRecorder::Frame*> Titled(const std::string& title) const {
        std::vector<const ScreenRecorder::Frame*> p;
        for (const auto& f : rec.frames)
            if (f.con.RowText(1).rfind(" " + title + " ", 0) == 0) p.push_back(&f);
        return p;
    }
    std::string CfgFile() {
        std::ifstream in(cfgDir / "K7QCfg.cfg");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

TEST_F(LoopSessionTest, Key2LoadsTheTestImageAndPassesOnTheDefaultUnit) {
    keys.Type("2", 30 * kSec);
    keys.Type("Q", 38 * kSec);
    Run();
    for (int s = 0; s < 8; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(unit().module(s).proc.running.rfind("Test_fpll_6G^T9B^", 0), 0u);
        EXPECT_EQ(unit().loopBack().logic[s].pattern[1], 0x2222u);
    }
    EXPECT_NE(CfgFile().find("@CODECSUBDIR:Sz:.\\Test_fpll_6G"), std::string::npos);
    const auto passes = Titled("Test_fpll_6G");
    ASSERT_GT(passes.size(), 2u);
    EXPECT_EQ(passes.front()->con.At(1, 1).bg, 12);
    const auto& last = *passes.back();
    EXPECT_EQ(last.con.At(1, 1).bg, 10);
    for (int s = 0; s < 8; ++s) EXPECT_EQ(last.con.RowText(5 + 4).substr(8 + 9 * s, 8), "1 00 000") << s;
}

// What each launcher leaves on the unit: the image, the screen and its standard.
TEST_F(LoopSessionTest, LaunchersLoadTheirImageAndRunTheirScreen) {
    struct Case {
        std::string key, typed, subDir, title;
        int imageSlots;
        int outStd;
        uint32_t pattern, checker;
    } cases[] = {
        {"0", "", "Test_3G_TSD", "Test_3G_TSD", 0xFF, 0x06, 0x2222, 0x06},
        {"1", " ", "Test_fpll_3G", "Test_fpll_3G", 0xFF, 0x06, 0x2222, 0x06},
        {"3", "", "Test_fpll_12G", "Test_fpll_12G", 0xFF, 0x06, 0x6666, 0x06},
        {"5", "\r", "Test_fpll_xG", "Test_fpll_xG", 0xFF, 0x06, 0x2222, 0x06},
        {"5", "C6\r", "Test_fpll_xG", "Test_fpll_xG", 0xFF, 0xC6, 0x2222, 0xC6},
        {"5", "46\r", "Test_fpll_xG", "Test_fpll_xG", 0xFF, 0x46, 0x2222, 0x46},
        {"6", "", "Test_fpll_xG", " A: LP UHD 1-2", 0xFF, 0x86, 0x2222, 0x86},
        {"8", "", "Test_fpll_xG", " A: LP UHD 1-2", 0xC0, 0x46, 0x2222, 0x46},
        {"\xFF\x3D", "", "Test_fpll_xG", "SFP1 <- SFP2", 0x01, 0x06, 0x2222, 0x06},
        {"A", "", "Test_fpll_xG", "Test_fpll_xG", 0xFF, 0x46, 0x2222, 0x46},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + " " + c.typed);
        UseScenario(R"({"name": "default"})");
        unit().SetTracing(false); // a whole session's port trace only costs time here
        rec.frames.clear();
        keys.Clear();
        // Detection after the reboot drops keys typed ahead: the standard of key 5 and Q
        // come after it. Key 1 asks for its key before anything else.
        const uint64_t t = std::max(NowUs(), unit().ClockUs()) + 30 * kSec;
        keys.Type(c.key, t);
        if (!c.typed.empty()) keys.TypeText(c.typed, c.key == "1" ? t : t + 4 * kSec);
        keys.Type("Q", t + 5500 * kMs);
        keys.Type("Q", t + 5500 * kMs);
        Run();
        for (int s = 0; s < 8; ++s) {
            const bool loaded = unit().module(s).proc.running.rfind(c.subDir + "^", 0) == 0;
            EXPECT_EQ(loaded, (c.imageSlots >> s & 1) != 0) << s;
        }
        EXPECT_NE(CfgFile().find("@CODECSUBDIR:Sz:.\\" + c.subDir), std::string::npos);
        EXPECT_EQ(gOutStd, c.outStd);
        const int slot = c.imageSlots & 1 ? 0 : 7;
        EXPECT_EQ(unit().loopBack().logic[slot].pattern[20], c.pattern);
        EXPECT_FALSE(Titled(c.title).empty());
    }
}

// A production test run from the main menu of a shipped scenario: its key and what it asks
// for first, then keys of its screen, each judged on the last picture before the next.
struct TestRun {
    std::string key, typed;              // typed: right after the key (for key 1) or 4 s later
    std::vector<std::string> screenKeys; // each 5 s after the one before
    std::vector<std::string> titles;     // on row 1: the test as launched, then after each screen key
};

// Keeps the last picture of each period of a run's key script and every error message.
class PeriodKeeper : public ConsolePresenter {
public:
    PeriodKeeper(sim::Unit& unit, uint64_t startUs) : unit_(unit), start_(startUs) {}
    // The first period holds the launch: loading the test image into every module of the
    // loop-plug rack and re-detecting them takes over 10 s of unit time.
    static constexpr uint64_t kFirstUs = 15 * kSec, kPeriodUs = 5 * kSec;
    void Present(const Console& con) override {
        if (con.At(24, 3).bg == 12 && con.At(24, 3).fg == 15) {
            std::string text = con.RowText(24);
            text.erase(0, text.find_first_not_of(' '));
            text.erase(text.find_last_not_of(' ') + 1);
            if (errors.empty() || errors.back() != text) errors.push_back(text);
        }
        const uint64_t now = std::max(NowUs(), unit_.ClockUs());
        if (now < start_) return;
        const uint64_t t = now - start_;
        last[t < kFirstUs ? 0 : 1 + static_cast<int>((t - kFirstUs) / kPeriodUs)] = con;
    }
    std::map<int, Console> last;
    std::vector<std::string> errors;

private:
    sim::Unit& unit_;
    uint64_t start_;
};

class ShippedFixtureTest : public LoopSessionTest {
protected:
    static std::string Shipped(const std::string& name) {
        std::ifstream in(std::string(K7Q_DATA_DIR) + "/sim/" + name);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Runs each test on a fresh unit of the scenario and judges its pictures: the pass colour
    // in the title bar on a healthy unit, the fail colour where a fault is injected; or, with
    // verdicts, as each run's text says per title ('P' pass, 'F' fail).
    void RunAll(const std::string& scenario, const std::vector<TestRun>& runs, bool healthy = true,
                const std::vector<std::string>& verdicts = {}) {
        for (size_t n = 0; n < runs.size(); ++n) {
            const TestRun& r = runs[n];
            SCOPED_TRACE(r.key == KeyF3 ? std::string("F3") : r.key);
            UseScenario(scenario);
            unit().SetTracing(false);
            keys.Clear();
            const uint64_t t = std::max(NowUs(), unit().ClockUs()) + 30 * kSec;
            PeriodKeeper keep(unit(), t);
            SetConsolePresenter(&keep);
            keys.Type(r.key, t);
            if (!r.typed.empty()) keys.TypeText(r.typed, r.key == "1" ? t : t + 4 * kSec);
            uint64_t at = t + PeriodKeeper::kFirstUs;
            for (const std::string& k : r.screenKeys) {
                keys.Type(k, at);
                at += PeriodKeeper::kPeriodUs;
            }
            keys.Type("Q", at);
            keys.Type("Q", at);
            EXPECT_EQ(RunProgram(), 0);
            SetConsolePresenter(&rec);
            EXPECT_EQ(keep.errors, std::vector<std::string>{});
            for (size_t i = 0; i < r.titles.size(); ++i) {
                SCOPED_TRACE(r.titles[i]);
                ASSERT_TRUE(keep.last.count(static_cast<int>(i)));
                const Console& c = keep.last[static_cast<int>(i)];
                EXPECT_NE(c.RowText(1).find(r.titles[i]), std::string::npos) << c.RowText(1);
                const bool pass = verdicts.empty() ? healthy : verdicts[n].at(i) == 'P';
                EXPECT_EQ(c.At(1, 1).bg, pass ? 10 : 12) << c.RowText(1);
            }
        }
    }
};

// The system rack as shipped: the loop-back screens with their channel choices, the system
// screen's configurations of this cabling and the codec links.
TEST_F(ShippedFixtureTest, SystemRackPassesItsProductionTests) {
    const std::vector<std::string> std6 = {"Test_fpll_6G", "Test_fpll_6G", "Test_fpll_6G", "Test_fpll_6G"};
    RunAll(Shipped("default.json"),
           {
               {"0", "", {}, {"Test_3G_TSD"}},
               {"1", " ", {}, {"Test_fpll_3G"}},
               // The default channels, then PGM1-2, then PGM1-4 of the recording modules.
               {"2", "", {"B", "C", "D"}, std6},
               {"3", "", {}, {"Test_fpll_12G"}},
               {"5", "\r", {}, {"Test_fpll_xG"}},
               {"6",
                "",
                {"B", "C", "D", "E", "F", "G", "H", "L", "M", "N"},
                {" A: LP UHD 1-2", " B: LP UHD 3-4", " C: LP UHD 5-6", " D: LP UHD 7-8",
                 " E: LP BIDIR 1<-2/3<-4", " F: LP BIDIR 1->2/3->4", " G: LP BIDIR 5<-6/7<-8",
                 " H: LP BIDIR 5->6/7->8", " H: LP BIDIR", " H: LP BIDIR", " N: Ext BNC Only"}},
               {"8", "", {}, {" A: LP UHD 1-2"}},
           });
}

TEST_F(ShippedFixtureTest, MonitorLoopsPassTheMonitorConfigurations) {
    RunAll(Shipped("monloop.json"),
           {{"6", "", {"I", "J"}, {" A: LP UHD 1-2", " I: LP MON-14->BIDIR-12", " J: LP MON-58->BIDIR-34"}}});
}

TEST_F(ShippedFixtureTest, SfpAdapterPassesBothDirections) {
    RunAll(Shipped("sfploop.json"),
           {{KeyF3, "", {"B", "A"}, {"SFP1 <- SFP2", "SFP1 -> SFP2", "SFP1 <- SFP2"}}});
}

// Loop plugs on every connector: the serial links and every video channel loop on their
// module, so the tests that look at every cell pass.
TEST_F(ShippedFixtureTest, LoopPlugsPassTheTestsOfEveryCell) {
    RunAll(Shipped("loopback.json"),
           {
               {"A", "", {}, {"Test_fpll_xG"}},
               {"2", "", {"E", "A"}, {"Test_fpll_6G", "Test_fpll_6G", "Test_fpll_6G"}},
               {"6",
                "",
                {"K", "I", "J"},
                {" A: LP UHD 1-2", " K: No Filtering", " I: LP MON-14->BIDIR-12", " J: LP MON-58->BIDIR-34"}},
           });
}

// A fault still shows on a shipped fixture: CRC errors on one channel turn the test red.
TEST_F(ShippedFixtureTest, InjectedFaultFailsTheTest) {
    nlohmann::json sc = nlohmann::json::parse(Shipped("default.json"), nullptr, true, true);
    sc["loopback"]["faults"] = nlohmann::json::array({{{"channel", "2.MIX2"}, {"crc_per_read", 3}}});
    RunAll(sc.dump(), {{"2", "", {}, {"Test_fpll_6G"}}, {"6", "", {}, {" A: LP UHD 1-2"}}}, false);
}

// The shipped example of a pulled cable, written as a technician writes it (without its
// way through the boards): module 1's PGM3 no longer reaches module 2's. The screens that
// have module 2 record from module 1 turn red, those of the other way stay green.
TEST_F(ShippedFixtureTest, TheExampleRemovalFailsTheScreensOfThatCable) {
    nlohmann::json sc = nlohmann::json::parse(Shipped("default.json"), nullptr, true, true);
    sc["loopback"]["remove"] = nlohmann::json::array({{{"from", "0.PGM3"}, {"to", "1.PGM3"}}});
    RunAll(sc.dump(),
           {
               {"0", "", {"C", "D"}, {"Test_3G_TSD", "Test_3G_TSD", "Test_3G_TSD"}},
               {"6", "", {"E", "F"}, {" A: LP UHD 1-2", " E: LP BIDIR 1<-2/3<-4", " F: LP BIDIR 1->2/3->4"}},
           },
           false, {"PFP", "PPF"});
}

TEST_F(LoopSessionTest, TitleIsTheSuffixAloneWhenTheImageNameHasNoCaret) {
    fs::remove_all(progDir / "Test_fpll_6G");
    TypeAt({{30, "2"}, {31, " "}, {32, " "}, {36, "Q"}});
    Run();
    EXPECT_EQ(unit().module(0).proc.running, "QZ27T_Sys.rbf");
    bool found = false;
    for (const auto& f : rec.frames) found = found || (f.con.RowText(1).rfind("   ", 0) == 0 && f.con.At(1, 1).bg == 12);
    EXPECT_TRUE(found);
}

} // namespace
} // namespace k7q::test
