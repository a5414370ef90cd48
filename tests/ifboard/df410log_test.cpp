// The retimer status log against the simulated 9W8Z board of slot 0: the sample lines,
// the resets single keys ask for, and the ways the log ends.
#include "hwaccess/if_fixture.h"
#include "platform/ports.h"
#include "ifboard/df410.h"
#include "sim/retimer.h"
#include "state/globals.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <filesystem>
#include <fstream>
#include <regex>

namespace k7q::test {
namespace {

namespace fs = std::filesystem;

class Df410LogTest : public IfTest {
protected:
    void Board(const std::string& slot0) {
        Use(R"({"ifboards": {"slots": {"0": )" + slot0 + "}}}");
        unit().SetTracing(true);
        rec.frames.clear();
        Cls();
    }
    sim::Retimer& Rt() { return *Pic(0).I2cAs<sim::Retimer>(0, 0x30); }
    // Runs the log on slot 0 until the keys run out.
    void RunLog() {
        sx = 0;
        int bus = 0, addr = 0x30, level = 1;
        Zqva_DF410_Debug(sx, bus, addr, level);
        rec.Finish();
        EXPECT_EQ(keys.Pending(), 0u);
    }
    // The log's lines, each checked for its CR LF.
    std::vector<std::string> LogLines() {
        std::ifstream in(progDir / "Df410_log.txt", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> out;
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find("\r\n", at);
            if (end == std::string::npos) {
                ADD_FAILURE() << "line without CR LF: " << text.substr(at);
                break;
            }
            out.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return out;
    }
    // The channels whose register 0 was written 0x0F, by the page in force at the time.
    std::vector<int> ResetChannels() {
        std::vector<int> out;
        int page = -1;
        for (const auto& t : Rt().log) {
            if (t.wr.size() != 2 || t.nrd != 0) continue;
            if (t.wr[0] == 0xFF) page = t.wr[1];
            if (t.wr[0] == 0x00) {
                EXPECT_EQ(t.wr[1], 0x0F);
                out.push_back(page - 4);
            }
        }
        return out;
    }
    // A time on the keyboard's clock, ms from now.
    uint64_t Later(int ms) { return std::max(NowUs(), CurrentPorts().ClockUs()) + ms * 1000ull; }
    std::string Row(int r) { return RTrim(K7qTest::Row(r)); }
    int sx = 0;
};

const std::regex kSample(R"(\d{6}  (\d{3} \d{3} [0-9A-F]{2} [0-9A-F]{2}    ){4})");

TEST_F(Df410LogTest, ResetKeysMarkTheLogAndResetTheirChannels) {
    struct Case {
        std::string key, text;
        std::vector<int> channels;
    } cases[] = {
        {"3", "Reset Request 2.2", {2}},
        {"d", "Reset Request 0.1", {0, 1}},
        {"Z", "Reset Request 0.3", {0, 1, 2, 3}},
        {"1", "Reset Request 0.0", {0}},
        {"q", "", {}},
        {"5", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Board("{}");
        keys.Type(c.key, Later(100));
        const uint64_t escAt = Later(200);
        keys.Type(KeyEsc, escAt);
        RunLog();
        EXPECT_EQ(ResetChannels(), c.channels);
        const std::vector<std::string> lines = LogLines();
        std::vector<std::string> marks;
        int before = 0, after = 0;
        for (const auto& l : lines) {
            if (!std::regex_match(l, kSample))
                marks.push_back(l);
            else
                ++(marks.empty() ? before : after);
        }
        EXPECT_GT(before, 1);
        if (!marks.empty()) {
            EXPECT_GT(after, 1);
        }
        // The log went on after the key until Esc.
        EXPECT_GE(CurrentPorts().ClockUs(), escAt);
        if (c.text.empty()) {
            EXPECT_TRUE(marks.empty());
            EXPECT_EQ(Row(3), "");
        } else {
            ASSERT_EQ(marks.size(), 1u);
            EXPECT_TRUE(std::regex_match(marks[0], std::regex(R"(\d{6}  )" + c.text))) << marks[0];
            // The screen shows the same line below the two title lines.
            EXPECT_EQ(Row(3), marks[0]);
        }
        EXPECT_EQ(Row(1), " Zqva_DF410_Debug - Debug Level1");
        EXPECT_EQ(Row(2), " 1=ResCh1 2=ResCh2 3=ResCh3 4=ResCh4 D=ResCh12  Z=ResCh1234");
        EXPECT_EQ(Pic(0).mode, sim::IfPic::Mode::App);
        EXPECT_TRUE(Errors().empty());
    }
}

TEST_F(Df410LogTest, SampleLineHoldsEachChannelsEyeAndStatus) {
    // A plain register device in the retimer's place answers the same on every page.
    std::vector<int> regs(0x29, 0);
    regs[0x02] = 0xD8;
    regs[0x03] = 0x0A;
    regs[0x27] = 45;
    regs[0x28] = 32;
    std::string list;
    for (int v : regs) list += (list.empty() ? "" : ", ") + std::to_string(v);
    Board(R"({"i2c": [{"bus": 0, "address": 48, "kind": "reg", "content": [)" + list + "]}]}");
    keys.Type(KeyEsc);
    RunLog();
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 76u);
    EXPECT_EQ(lines[0].substr(6), "  045 032 D8 0A    045 032 D8 0A    045 032 D8 0A    045 032 D8 0A    ");

    // On the retimer, each channel's own registers in channel order.
    Board("{}");
    keys.Type(KeyEsc);
    RunLog();
    const std::vector<std::string> one = LogLines();
    ASSERT_EQ(one.size(), 1u);
    std::string want;
    for (int ch = 0; ch < 4; ++ch)
        want += DecZ(Rt().Read(ch, 0x27), 3) + " " + DecZ(Rt().Read(ch, 0x28), 3) + " " +
                HexZ(Rt().Read(ch, 0x02), 2) + " " + HexZ(Rt().Read(ch, 0x03), 2) + "    ";
    EXPECT_EQ(one[0].substr(8), want);
}

TEST_F(Df410LogTest, FileThatCannotBeWrittenEndsTheLogOutOfDebugMode) {
    struct Case {
        const char* what;
        std::function<void()> spoil;
        bool sampled; // the log ran before the failure showed
    } cases[] = {
        {"a directory in the way", [&] { fs::create_directory(progDir / "Df410_log.txt"); }, false},
        {"a full device", [&] { fs::create_symlink("/dev/full", progDir / "Df410_log.txt"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board("{}");
        fs::remove_all(progDir / "Df410_log.txt");
        c.spoil();
        keys.Type(" ");
        RunLog();
        EXPECT_EQ(Errors(), std::vector<std::string>{"Zqva_DF410_Debug - Cannot write file: Df410_log.txt"});
        EXPECT_EQ(!Rt().log.empty(), c.sampled);
        EXPECT_EQ(Pic(0).mode, sim::IfPic::Mode::App);
    }
}

} // namespace
} // namespace k7q::test
