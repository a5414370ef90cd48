// The loop-back production tests started from the main menu of the shipped unit: the test
// image loaded, the screen titled after it, the checkers seeing the unit's own loops.
#include "e2e/shipped_unit.h"
#include "shell/mainmenu.h"
#include "sim/loopback.h"
#include "sim/modfpga.h"
#include "state/globals.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace k7q::test {
namespace {

namespace fs = std::filesystem;
constexpr uint64_t kMs = 1000;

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

TEST_F(LoopSessionTest, TitleIsTheSuffixAloneWhenTheImageNameHasNoCaret) {
    fs::remove_all(progDir / "Test_fpll_6G");
    keys.Type("2", 30 * kSec);
    keys.Type(" ", 31 * kSec);
    keys.Type(" ", 32 * kSec);
    keys.Type("Q", 36 * kSec);
    Run();
    EXPECT_EQ(unit().module(0).proc.running, "QZ27T_Sys.rbf");
    bool found = false;
    for (const auto& f : rec.frames) found = found || (f.con.RowText(1).rfind("   ", 0) == 0 && f.con.At(1, 1).bg == 12);
    EXPECT_TRUE(found);
}

} // namespace
} // namespace k7q::test
