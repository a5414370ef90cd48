#include "module/df410.h"

#include "hwaccess/modreg.h"
#include "mod_fixture.h"
#include "module/eyescan.h"
#include "module/reconfig.h"
#include "platform/files.h"
#include "platform/gfx.h"
#include "sim/retimer.h"
#include "support/actionlog.h"
#include "ui/gfxscreen.h"
#include "ui/numtext.h"

#include <algorithm>
#include <fstream>
#include <functional>

namespace k7q::test {
namespace {

class Df410Test : public ModXcvrTest {
protected:
    void SetUp() override {
        ModXcvrTest::SetUp();
        keys.Type(" "); // the screen's title message for the untitled select word
    }
    void Use(const std::string& json) {
        UseScenario(json);
        SetConsolePresenter(&rec);
        Select(0);
    }
    // The retimer of the module the select word names.
    sim::Retimer& R() { return dynamic_cast<sim::Retimer&>(*Mod(Sx >> 8 & 7).I2cAt(0, 0x30)); }
    void Run(int sx = 0x100) {
        Sx = sx;
        RunUntilKeysRunOut([&] { DF410_DisStatus(Sx, 0, 0x30, 17, 19); });
    }
    // Colour of matrix cell (r, b) drawn at place s with row offset off.
    int64_t Cell(int s, int off, int r, int b) { return At(150 * s + 10 + 2 * ((r - off + 64) % 64) + 1, 2 * b + 123); }
    static int Colour(int count) { return count == 0 ? 0 : count < 8 ? 14 : count < 64 ? 12 : 8; }
    // The register writes of the log (two bytes: register, value), in order.
    std::vector<std::pair<int, int>> RegWrites() {
        std::vector<std::pair<int, int>> v;
        for (const auto& t : R().log)
            if (t.wr.size() == 2) v.push_back({t.wr[0], t.wr[1]});
        return v;
    }
    int Sx = 0x100;
};

TEST_F(Df410Test, CaptureFollowsTheStepsAndReadsFourBurstsARow) {
    EomMatrix m{};
    Sx = 0;
    DF410_RdEom(Sx, 0, 0x30, 2, 1, 0x80, 16, m);
    const auto& log = R().log;
    // Masked writes read their register first; full writes go straight out.
    std::vector<std::vector<uint8_t>> head;
    for (size_t i = 0; i < log.size() && head.size() < 20; ++i) head.push_back(log[i].wr);
    const std::vector<std::vector<uint8_t>> want = {
        {0xFF, 6},  {0x2A, 0x80}, {0x3E}, {0x3E, 0x00}, {0x2C}, {0x2C, 0x00}, {0x11}, {0x11, 0x40},
        {0x22}, {0x22, 0x00}, {0x24}, {0x24, 0x81}, {0x25}};
    ASSERT_GE(head.size(), want.size());
    EXPECT_EQ(std::vector<std::vector<uint8_t>>(head.begin(), head.begin() + want.size()), want);
    EXPECT_EQ(log[12].nrd, 4);
    int reads = 0;
    for (size_t i = 13; i < log.size() && log[i].wr == std::vector<uint8_t>{0x25}; ++i) {
        EXPECT_EQ(log[i].nrd, 32) << i;
        ++reads;
    }
    EXPECT_EQ(reads, 64 * 4);
    for (int r = 0; r < 64; ++r)
        for (int b = 0; b < 64; ++b) ASSERT_EQ(m[r][b], R().Count(2, r, b)) << r << "," << b;
    EXPECT_GT(m[0][0], 64);
    EXPECT_EQ(m[32][32], 0);
    // Restored: capture off, automatic range, bit 5 and bit 7 back.
    EXPECT_FALSE(R().Armed());
    EXPECT_EQ(R().Reg(2, 0x24) & 0x81, 0);
    EXPECT_EQ(R().Reg(2, 0x2C) & 0x40, 0x40);
    EXPECT_EQ(R().Reg(2, 0x11), 0x60);
    EXPECT_EQ(R().Reg(2, 0x3E) & 0x80, 0x80);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Df410Test, ABurstThatDoesNotDivideTheRowIsCutAtItsEnd) {
    EomMatrix m{};
    Sx = 0;
    DF410_RdEom(Sx, 0, 0x30, 0, 1, 8, 48, m); // range 1: as the automatic range is now
    // Row 0 takes counts 0-63 of the stream; the rest of the second burst is dropped, so
    // row 1 starts 96 counts in.
    EXPECT_EQ(m[0][63], R().Count(0, 0, 63));
    EXPECT_EQ(m[1][0], R().Count(0, 1, 32));
}

TEST_F(Df410Test, Eom410TxtHasTheLinesOfEomTxt) {
    EomMatrix m{};
    for (int r = 0; r < 64; ++r)
        for (int b = 0; b < 64; ++b) m[r][b] = (r * 64 + b) % 300;
    DF410_WrEomTxt(m);
    WrEomTxt(m);
    std::vector<std::string> a, b;
    ASSERT_TRUE(ReadLines("EOM410.txt", a, 1 << 20));
    ASSERT_TRUE(ReadLines("EOM.txt", b, 1 << 20));
    EXPECT_EQ(a.size(), 128u);
    EXPECT_EQ(a, b);
}

TEST_F(Df410Test, SelectionAllDrawsFourEyesInTheClassColours) {
    Use(R"({"modules": {"all": {"retimer": {"channels": {"3": {"signal": false}}}}}})");
    keys.Type("V"); // range 1: the one the chip picks by itself for these eyes
    keys.TypeText("1\r");
    keys.Type("E");
    Run();
    for (int ch = 0; ch < 4; ++ch)
        for (auto [r, b] : {std::pair{32, 32}, {0, 0}, {10, 32}, {40, 5}})
            EXPECT_EQ(Cell(ch, 16, r, b), Colour(R().Count(ch, r, b))) << ch << " " << r << "," << b;
    // Somewhere on the edge of channel 0's opening each class shows.
    int seen[16] = {};
    for (int r = 0; r < 64; ++r)
        for (int b = 0; b < 64; ++b) ++seen[Cell(0, 16, r, b) & 15];
    for (int c : {0, 14, 12, 8}) EXPECT_GT(seen[c], 0) << c;
    EXPECT_EQ(Cell(3, 16, 32, 32), 8); // no signal: no eye
    int arms = 0;
    for (auto [reg, v] : RegWrites()) {
        if (reg == 0x2A) {
            EXPECT_EQ(v, 0x80);
        }
        arms += reg == 0x24 && v == 0x81;
    }
    EXPECT_EQ(arms, 4);
}

TEST_F(Df410Test, OneChannelSelectionAndLowerCaseE) {
    keys.Type("N");
    keys.Type("N"); // channel 2 of 1-4
    keys.Type("e");
    Run();
    std::vector<int> pages, sets;
    for (auto [reg, v] : RegWrites()) {
        if (reg == 0x2A) sets.push_back(v);
        if (reg == 0x24 && v == 0x81) pages.push_back(R().Page());
    }
    EXPECT_EQ(sets, std::vector<int>{0x08});
    EXPECT_EQ(Cell(1, 16, 32, 32), 0);
    EXPECT_EQ(Cell(1, 16, 0, 0), 8);
    EXPECT_EQ(At(10 + 1, 123), 0); // place 0 left alone
    EXPECT_EQ(At(10, 122), 0);
    EXPECT_EQ(At(160, 122), 15);
    EXPECT_EQ(Cols(6, 78, 78), "2");
}

TEST_F(Df410Test, RateKeyLWritesAllFourChannelsAndSetsTheRowOffset) {
    keys.Type("N"); // selection 1: the rate keys still reach every channel
    keys.Type("L");
    keys.Type("E");
    Run();
    std::vector<std::pair<int, int>> seq;
    for (auto [reg, v] : RegWrites())
        if (reg != 0x2A && reg != 0x3E && reg != 0x2C && reg != 0x11 && reg != 0x22 && reg != 0x24) seq.push_back({reg, v});
    std::vector<std::pair<int, int>> want;
    for (int ch = 0; ch < 4; ++ch) {
        const std::vector<std::pair<int, int>> one = {{0xFF, ch + 4}, {0x60, 0x57}, {0x61, 0xBB}, {0x62, 0x57},
                                                      {0x63, 0xBB},   {0x64, 0xFF}, {0x09, 0x04}, {0x18, 0x20}};
        want.insert(want.end(), one.begin(), one.end());
        want.push_back({0x0A, R().Reg(ch, 0x0A) | 0x0C});
        want.push_back({0x0A, R().Reg(ch, 0x0A) & ~0x0C});
    }
    // The table's page selections come first: take the preset's part.
    auto it = std::search(seq.begin(), seq.end(), want.begin(), want.end());
    EXPECT_NE(it, seq.end());
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(R().Reg(ch, 0x18), 0x20);
    // The eye of channel 0 is drawn with row offset 60.
    for (auto [r, b] : {std::pair{0, 0}, {32, 32}, {40, 20}, {59, 33}})
        EXPECT_EQ(Cell(0, 60, r, b), Colour(R().Count(0, r, b))) << r << "," << b;
}

// Z loads the 10G rate on every channel and resets the selected ones on it: after 3G, the
// 10G signal locks again and the eye is drawn with its row offset.
TEST_F(Df410Test, ResetKeyLoadsThe10GRateOnEveryChannelThenResetsTheSelection) {
    keys.Type("L"); // 3G: the channels lose the 10G signal
    keys.Type("N");
    keys.Type("N"); // channel 2 of 1-4
    keys.Type("Z");
    keys.Type("E");
    Run();
    for (int ch = 0; ch < 4; ++ch) {
        SCOPED_TRACE(ch);
        EXPECT_EQ(R().Reg(ch, 0x18), 0x00);
        EXPECT_EQ(R().Reg(ch, 0x60), 0x90);
        EXPECT_EQ(R().Reg(ch, 0x61), 0xB3);
    }
    // The reset (0x00 := 0x0F) of the selected channel alone, after every channel's rate.
    std::vector<int> resets;
    int page = -1, rates = 0;
    for (auto [reg, v] : RegWrites()) {
        if (reg == 0xFF) page = v - 4;
        rates += reg == 0x18 && v == 0x00;
        if (reg == 0x00 && v == 0x0F) resets.push_back(rates == 4 ? page : -1);
    }
    EXPECT_EQ(resets, std::vector<int>{1});
    EXPECT_EQ(R().Count(1, 32, 32), 0) << "locked again: the eye is open";
    for (auto [r, b] : {std::pair{0, 0}, {32, 32}, {40, 20}, {20, 33}})
        EXPECT_EQ(Cell(1, 11, r, b), Colour(R().Count(1, r, b))) << r << "," << b;
}

TEST_F(Df410Test, TableShowsOpeningsStatusAndCtleAndCMovesTheEye) {
    Use(R"({"modules": {"all": {"retimer": {"channels": {"1": {"best_ctle": "0x48"}, "3": {"signal": false}}}}}})");
    const int heo = R().Read(1, 0x27);
    keys.Type("N");
    keys.Type("N"); // channel 1 only
    keys.Type("C");
    keys.TypeText("28\r");
    keys.Type("R");
    Run();
    ASSERT_NE(rec.FindRow(3, "18 48"), nullptr); // status and CTLE before
    EXPECT_EQ(rec.FindRow(3, "18 48")->con.RowText(2).substr(18, 2), HexZ(heo, 2));
    EXPECT_EQ(Cols(3, 33, 37), "00 50");
    EXPECT_EQ(Cols(2, 33, 37), "00 00");
    EXPECT_EQ(R().Reg(1, 0x03), 0x28);
    EXPECT_EQ(R().Reg(1, 0x3A), 0x28);
    EXPECT_EQ(R().Reg(1, 0x40), 0x28);
    EXPECT_EQ(R().Reg(1, 0x31) & 0x60, 0);
    EXPECT_EQ(R().Reg(0, 0x03), 0x40); // not selected
    EXPECT_LT(R().Read(1, 0x27), heo);
    EXPECT_EQ(Cols(2, 19, 20), HexZ(R().Read(1, 0x27), 2));
    EXPECT_EQ(Cols(3, 19, 23), "18 28");
}

TEST_F(Df410Test, AdaptationBringsTheCtleBack) {
    keys.Type("C");
    keys.TypeText("10\r");
    keys.Type("I");
    keys.TypeText("1\r");
    Run();
    for (int ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(R().Reg(ch, 0x31) & 0x60, 0x20);
        EXPECT_EQ(R().Reg(ch, 0x03), R().Read(ch, 0x03));
    }
    EXPECT_EQ(R().Reg(0, 0x03), 0x40);
    EXPECT_EQ(R().Reg(3, 0x03), 0x50);
    EXPECT_EQ(R().Reg(0, 0x3A), 0x10); // only the CTLE itself adapts
}

TEST_F(Df410Test, FpgaChannelKeysStepASettingAndDrawBothEyes) {
    int sx = 0x100, vod19 = 0, vod17 = 0;
    QZ27x_Rd_Emphasis(sx, 19, kPmaVOD, vod19);
    QZ27x_Rd_Emphasis(sx, 17, kPmaVOD, vod17);
    keys.Type("X"); // the second channel, 19
    for (int i = 0; i < 4; ++i) keys.Type(KeyRight);
    keys.Type(KeyUp);
    keys.Type("2");
    Run();
    int v = 0;
    QZ27x_Rd_Emphasis(sx, 19, kPmaVOD, v);
    EXPECT_EQ(v, vod19 + 1);
    QZ27x_Rd_Emphasis(sx, 17, kPmaVOD, v);
    EXPECT_EQ(v, vod17);
    EXPECT_EQ(Cols(7, 1, 5), " L19:");
    EXPECT_EQ(Cols(7, 23, 25), DecSign(vod19 + 1, 2));
    EXPECT_EQ(CellAt(7, 24).fg, 10);
    EXPECT_EQ(Cols(7, 78, 79), "19");
    for (int x : {310, 460}) {
        EXPECT_EQ(At(x, 265), 15) << x;
        EXPECT_EQ(At(x + 129, 265 + 127), 15) << x;
    }
}

TEST_F(Df410Test, TitleBySelectWord) {
    Run(0x100);
    EXPECT_EQ(Errors(), std::vector<std::string>{"DF410_DisStatus Error - Bad Sx value: 0x100"});
    ExpectTexts({{1, 1, " ....................................."},
                 {18, 1, " CRC Er"},
                 {22, 1, " PFR Er"},
                 {2, 78, "1"},
                 {7, 78, "17"},
                 {6, 1, " L17:"}});
}

TEST_F(Df410Test, TitledSelectWordsGetOneRefusalATurn) {
    // The first key (typed by the set-up) answers the refusal of the first turn.
    keys.Type("L"); // a key that would write: skipped
    keys.Type(" "); // the refusal of the second turn
    Run(0x3);
    EXPECT_EQ(Cols(1, 1, 10), " DF410 N8L");
    EXPECT_EQ(CellAt(1, 2).fg, 13);
    EXPECT_EQ(Cols(1, 11, 38), " J2N-L1 J2N-L2 N2J-L2 N2J-L1");
    EXPECT_EQ(CellAt(1, 12).fg, 15);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"I2C - Invalid value for Sx: 0x3", "I2C - Invalid value for Sx: 0x3"}));
    EXPECT_TRUE(R().log.empty());
    EXPECT_EQ(R().Reg(0, 0x18), 0);
}

TEST_F(Df410Test, AbsentRetimerReadsAsNothing) {
    Use(R"({"modules": {"all": {"retimer": {"fitted": false}}}})");
    keys.Type("E");
    keys.Type(" ");
    Run();
    EXPECT_EQ(Mod(1).I2cAt(0, 0x30), nullptr);
    EXPECT_EQ(Cols(2, 12, 16), "-- --");
    EXPECT_EQ(Cols(4, 12, 16), "-- --");
    // No count came: no eye is drawn, the capture says so once and tries no other channel.
    EXPECT_EQ(Cell(0, 16, 32, 32), 0);
    EXPECT_EQ(At(10, 122), 0);
    EXPECT_EQ(At(160, 122), 0);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"DF410_DisStatus Error - Bad Sx value: 0x100",
                                                  "DF410_RdEom - No eye captured on channel 1"}));
}

// The module's eyes on a module that stops answering at the first command of the capture,
// half-way through it and at its last count: never an eye drawn, one message for the key.
TEST_F(Df410Test, ModuleEyesOfADyingModuleAreNeverDrawn) {
    struct Key {
        const char* key;
        std::function<bool(int&, EyeMap&)> capture; // the (first) capture the key makes
    } cases[] = {
        {"O", [](int& sx, EyeMap& m) { return QZ27x_EyeScan(sx, 17, 0, 32768, m); }},
        {"2", [](int& sx, EyeMap& m) { return QZ27x_QEyeScan(sx, 17, 0, 32768, m); }},
        {"K",
         [](int& sx, EyeMap& m) {
             int b = 0, t = 0, mid = 0, l = 0, r = 0;
             return QZ27x_QEye(sx, 17, 0, b, t, mid, l, r, m);
         }},
    };
    for (const Key& k : cases) {
        auto type = [&] {
            keys.Clear();
            keys.Type(" "); // the title message
            keys.Type(k.key);
            keys.Type(" ");
        };
        auto run = [&] {
            ActionLog log(keys, [&] { return Mod(1).commands; });
            SetKeyboard(&log);
            GfxReset();
            Run();
            SetKeyboard(&keys);
            return log;
        };
        Use("{}");
        type();
        const int at = run().ProbeAt(k.key);
        if (std::string(k.key) != "K") {
            EXPECT_EQ(At(310, 265), 15) << k.key; // drawn when healthy
        }
        // The capture's commands, and the monitor's switching off after its last count.
        Use("{}");
        int sx = 0x100;
        EyeMap m;
        ASSERT_TRUE(k.capture(sx, m));
        const int eye = Mod(1).commands;
        QZ27x_OdiDis(sx);
        const int off = Mod(1).commands - eye;
        for (int stop : {at, at + eye / 2, at + eye - off - 1}) {
            SCOPED_TRACE(std::string(k.key) + " stopping after " + std::to_string(stop));
            Use(R"({"modules": {"slots": {"1": {"stop_ack_after": )" + std::to_string(stop) + "}}}}");
            rec.frames.clear();
            type();
            const ActionLog log = run();
            EXPECT_LE(log.MostMessagesInAnAction(), 1);
            EXPECT_EQ(log.MessagesPerAction()[1], 1); // the eye key's
            // Down to the message row, which crosses the eyes' places.
            for (int x : {310, 460})
                for (int y = 265; y < 23 * 16; y += 2)
                    for (int dx = 0; dx < 130; dx += 2) ASSERT_EQ(At(x + dx, y), 0) << x + dx << "," << y;
        }
    }
}

} // namespace
} // namespace k7q::test
