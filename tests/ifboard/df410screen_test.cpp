// The ZQVA retimer and module transceiver screen, driven with keys against a 9W8Z board in
// slot 0 and its retimer at bus 0, 0x30. Expected figures come from the simulated chip.
#include "ifboard/menu_fixture.h"
#include "hwaccess/ifdebug.h"
#include "ifboard/df410.h"
#include "ifboard/dsretimer.h"
#include "module/eeprblk.h"
#include "module/eyeplot.h"
#include "module/reconfig.h"
#include "platform/gfx.h"
#include "platform/ports.h"
#include "sim/retimer.h"
#include "state/globals.h"
#include "ui/gfxscreen.h"
#include "ui/numtext.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

namespace k7q::test {
namespace {

namespace fs = std::filesystem;

const std::string kLabel = " DF T9B-A 1:S2Tx 2:S1Tx 3:S1Rx 4:S2Rx";

struct RegBits {
    int reg, mask, value;
};

class Df410ScreenTest : public IfMenuTest {
protected:
    void SetUp() override {
        IfMenuTest::SetUp();
        UseBoard("");
    }
    void TearDown() override {
        GfxScreenClose();
        IfMenuTest::TearDown();
    }
    // trace: keep the retimer's transfer log (slow: every port access is kept as well).
    void UseBoard(const std::string& extra, bool trace = false) {
        Use(R"({"ifboards": {"slots": {"0": {"family": "ZQVA", "type": 5)" + extra + "}}}}");
        unit().SetTracing(trace);
        rec.frames.clear();
    }
    sim::Retimer& Rt() { return *Pic(0).I2cAs<sim::Retimer>(0, 0x30); }
    // Runs the screen as the menu opens it; the keys arrive after the entry has dropped
    // what was waiting, the last one leaves.
    // lastAfterUs: the last key comes that much later than the others.
    void Run(const std::vector<std::string>& ks, const std::string& last = "q", int requestIn = 0,
             uint64_t lastAfterUs = 0) {
        const uint64_t at = std::max(NowUs(), CurrentPorts().ClockUs()) + 1;
        for (const auto& k : ks) k.size() == 2 && k[0] == '\xFF' ? keys.Type(k, at) : keys.TypeText(k, at);
        keys.Type(last, at + lastAfterUs);
        sx = 0;
        int bus = 0, addr = 0x30, lch0 = 17, lch1 = 19, info = 3;
        std::string label = kLabel;
        request = requestIn;
        Zqva_DF410_Screen(sx, bus, addr, lch0, lch1, label, info, request);
        EXPECT_EQ(keys.Pending(), 0u);
        rec.Finish();
    }
    // The first frame whose row holds text at col, or nullptr.
    const ScreenRecorder::Frame* At(int row, int col, const std::string& text) {
        for (const auto& f : rec.frames)
            if (f.con.RowText(row).substr(col - 1, text.size()) == text) return &f;
        return nullptr;
    }
    bool AnyRow(const std::string& text) { return rec.Anywhere(text); }
    // The arming writes of the eye monitor that reached the chip.
    int Captures() {
        int n = 0;
        for (const auto& t : Rt().log) n += t.wr.size() == 2 && t.wr[0] == 0x24 && t.wr[1] == 0x81;
        return n;
    }
    int sx = 0;
    int request = 99;
};

// Rate presets: registers 0x60-0x64, 0x09, 0x18.
struct Preset {
    std::string key;
    int values[7];
};
const int kPresetRegs[7] = {0x60, 0x61, 0x62, 0x63, 0x64, 0x09, 0x18};
const Preset kPresets[] = {
    {"g", {0x00, 0xB2, 0x00, 0xB2, 0xFF, 0x04, 0x30}}, {"d", {0x90, 0xB3, 0x90, 0xB3, 0xFF, 0x04, 0x00}},
    {"1", {0x57, 0xBB, 0x57, 0xBB, 0xFF, 0x04, 0x30}}, {"l", {0x57, 0xBB, 0x57, 0xBB, 0xFF, 0x04, 0x20}},
    {"6", {0x57, 0xBB, 0x57, 0xBB, 0xFF, 0x04, 0x10}}, {"h", {0x57, 0xBB, 0x57, 0xBB, 0xFF, 0x04, 0x00}},
    {"2", {0x74, 0xC0, 0x74, 0xC0, 0xFF, 0x04, 0x00}},
};

// ---- Retimer table and keys ----------------------------------------------------------------

TEST_F(Df410ScreenTest, LegendLabelAndTheRetimerTableAsTheChipReadsThem) {
    Run({});
    const auto* f = At(1, 11, kLabel.substr(10));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->con.RowText(1).substr(0, 10), kLabel.substr(0, 10));
    EXPECT_EQ(f->con.At(1, 2).fg, 13);
    EXPECT_EQ(f->con.At(1, 11).fg, 15);
    EXPECT_EQ(f->con.RowText(2).substr(40, 9), "<I> AdpMo");
    for (int k = 0; k < 4; ++k) {
        auto h = [&](int reg) { return HexZ(Rt().Read(k, reg), 2); };
        const int col = 7 * k + 12;
        EXPECT_EQ(f->con.RowText(2).substr(col - 1, 5), h(0x27) + " " + h(0x28)) << k;
        EXPECT_EQ(f->con.RowText(3).substr(col - 1, 5), h(0x02) + " " + h(0x03)) << k;
        EXPECT_EQ(f->con.At(2, col).fg, 14);
    }
    // Status column: vertical range 2, auto eye 0, all channels, the first lane.
    ExpectTexts(f->con, {{3, 78, "2"}, {5, 78, "0"}, {6, 78, "A "}, {7, 78, "17"}});
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Df410ScreenTest, PresetsWriteAllFourChannelsWhateverTheRange) {
    for (const Preset& p : kPresets) {
        SCOPED_TRACE(p.key);
        UseBoard("");
        Run({"n", "n", "n", p.key}); // range: channel 1 alone
        EXPECT_NE(At(6, 78, "1 "), nullptr);
        for (int ch = 0; ch < 4; ++ch) {
            for (int i = 0; i < 7; ++i) EXPECT_EQ(Rt().Reg(ch, kPresetRegs[i]), p.values[i]) << ch << " " << i;
            EXPECT_EQ(Rt().Reg(ch, 0x0A) & 0x0C, 0) << ch;
        }
        EXPECT_TRUE(Errors().empty());
    }
}

// The class read back on channel 3's page sets where the eye's phase 0 is drawn: the eye
// drawn at channel 0's place must be the chip's eye shifted by exactly that offset.
TEST_F(Df410ScreenTest, RateClassSetsThePhaseOffsetOfTheRetimerEyes) {
    struct Case {
        std::string preset;
        int r09; // -1: the preset's
        int offset;
    } cases[] = {{"h", -1, 16}, {"d", -1, 11}, {"l", -1, 60}, {"2", -1, 20}, {"h", 0, 11}};
    // The colour of each drawn cell of channel 0's place, column by column.
    auto drawn = [] {
        std::vector<std::vector<uint32_t>> cols(64);
        for (int a = 0; a < 64; ++a)
            for (int b = 0; b < 64; ++b) cols[a].push_back(Gfx().RgbAt(10 + 2 * a + 1, 2 * b + 123));
        return cols;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset + " " + std::to_string(c.r09));
        UseBoard("");
        const Preset& p = *std::find_if(std::begin(kPresets), std::end(kPresets),
                                        [&](const Preset& q) { return q.key == c.preset; });
        for (int i = 0; i < 7; ++i) Rt().Reg(3, kPresetRegs[i]) = static_cast<uint8_t>(p.values[i]);
        if (c.r09 >= 0) Rt().Reg(3, 0x09) = static_cast<uint8_t>(c.r09);
        Run({"n", "n", "n", "e"}, KeyTab); // channel 0 alone; the graphics screen stays open
        const auto shown = drawn();
        // The same capture again, drawn unshifted: column a is the eye's phase a.
        EomMatrix m{};
        Zqva_EnterDebug(sx);
        Zqva_DF410_Eom(sx, 0, 0x30, 0, 2, 8, 16, m);
        DrawEomEye(0, 0, m, 0, 0);
        const auto plain = drawn();
        ASSERT_NE(std::count(plain.begin(), plain.end(), plain[0]), 64) << "channel 0's eye is flat";
        std::vector<int> match;
        for (int off = 0; off < 64; ++off) {
            bool same = true;
            for (int a = 0; a < 64 && same; ++a) same = shown[a] == plain[(a + off) % 64];
            if (same) match.push_back(off);
        }
        EXPECT_EQ(match, std::vector<int>{c.offset});
    }
}

TEST_F(Df410ScreenTest, DeEmphasisIsCodedIntoItsBitsAndShownBack) {
    struct Case {
        std::string entry;
        int code;     // -1: nothing written
        const char* shown;
    } cases[] = {{"5", 0x42, "05"}, {"15", 0x47, "0F"}, {"0", 0x00, "00"}, {"", -1, nullptr}, {"x7", -1, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        UseBoard("");
        for (int ch = 0; ch < 4; ++ch) Rt().Reg(ch, 0x15) = 0xB8; // bits outside the mask stay
        Run({"p", c.entry + "\r"});
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_EQ(Rt().Reg(ch, 0x15), c.code < 0 ? 0xB8 : (0xB8 | c.code)) << ch;
        if (c.shown) {
            bool all = false;
            for (const auto& f : rec.frames) {
                all = true;
                for (int k = 0; k < 4; ++k) all = all && f.con.RowText(4).substr(7 * k + 11, 2) == c.shown;
                if (all) break;
            }
            EXPECT_TRUE(all);
        }
        EXPECT_NE(rec.FindRow(24, " DeEmph (0-15)"), nullptr);
    }
}

TEST_F(Df410ScreenTest, PerChannelKeysWriteTheChannelsOfTheRange) {
    struct Case {
        std::vector<std::string> keys;
        std::vector<RegBits> regs; // on channels 2 and 3; 0 and 1 keep theirs
    } cases[] = {
        {{"a", "3\r"}, {{0x2D, 0x07, 3}}},
        {{"a", "\r"}, {}},
        {{"8", "1\r"}, {{0x1F, 0x80, 0x80}}},
        {{"8", "x\r"}, {}},
        {{"c", "2b\r"}, {{0x03, 0xFF, 0x2B}, {0x3A, 0xFF, 0x2B}, {0x40, 0xFF, 0x2B}, {0x31, 0x60, 0}}},
        {{"c", "q\r"}, {}},
        {{"i", "2\r"}, {{0x31, 0x60, 0x40}, {0x0A, 0x0C, 0x08}, {0x2F, 0x01, 0}, {0x24, 0x04, 0}, {0x1E, 0x08, 0}}},
        {{"i", "0\r"}, {{0x31, 0x60, 0x00}, {0x40, 0xFF, 0}}},
        {{"b"}, {{0x1E, 0xE0, 0}, {0x09, 0x20, 0x20}, {0x3F, 0x80, 0x80}}},
        {{"m"}, {{0x13, 0x04, 0x04}}},
        {{"w", "2a\r", "55\r"}, {{0x2A, 0xFF, 0x55}}},
        {{"w", "2a\r", "\r"}, {}},
        {{"w", "\r"}, {}},
        {{"z"}, {{0x18, 0xFF, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys[0] + (c.keys.size() > 1 ? c.keys[1] : ""));
        UseBoard("");
        std::array<std::array<int, 256>, 4> before{};
        for (int ch = 0; ch < 4; ++ch) {
            Rt().Reg(ch, 0x1E) = 0xEF;
            Rt().Reg(ch, 0x18) = 0x30;
            Rt().Reg(ch, 0x40) = 0x11;
            for (int r = 0; r < 0x80; ++r) before[ch][r] = Rt().Reg(ch, r);
        }
        std::vector<std::string> ks = {"n", "n"}; // channels 3 and 4
        ks.insert(ks.end(), c.keys.begin(), c.keys.end());
        Run(ks);
        for (int ch = 0; ch < 4; ++ch) {
            for (const RegBits& r : c.regs) {
                const int want = ch >= 2 ? r.value : before[ch][r.reg] & r.mask;
                EXPECT_EQ(Rt().Reg(ch, r.reg) & r.mask, want) << ch << " reg " << r.reg;
            }
            // Registers no case names keep their values.
            for (int reg : {0x15, 0x2D, 0x1F, 0x03, 0x2A, 0x13}) {
                if (std::none_of(c.regs.begin(), c.regs.end(), [&](const RegBits& r) { return r.reg == reg; })) {
                    EXPECT_EQ(Rt().Reg(ch, reg), before[ch][reg]) << ch << " reg " << reg;
                }
            }
        }
        EXPECT_TRUE(Errors().empty());
    }
}

TEST_F(Df410ScreenTest, ResetsFollowTheirOrder) {
    // The channel pages written before each reset (0x00 := 0x0F).
    auto resets = [&] {
        std::vector<int> out;
        int page = -1;
        for (const auto& t : Rt().log) {
            if (t.wr.size() == 2 && t.wr[0] == 0xFF) page = t.wr[1] - 4;
            if (t.wr.size() == 2 && t.wr[0] == 0x00 && t.wr[1] == 0x0F) out.push_back(page);
        }
        return out;
    };
    struct Case {
        std::vector<std::string> keys;
        std::vector<int> channels;
    } cases[] = {
        {{"z"}, {0, 1, 2, 3}},
        {{"n", "n", "n", "n", "z"}, {1}},
        {{"Z", "1\r"}, {3, 2, 1, 0}},
        {{"n", "n", "Z", "2\r"}, {2, 3}},
        {{"n", "n", "Z", "3\r"}, {0, 1}},
        {{"Z", "4\r", " "}, {}}, // refused: no reset type of that number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.back());
        UseBoard("", true);
        Run(c.keys);
        EXPECT_EQ(resets(), c.channels);
    }
}

// Reset type 2 pauses a second for the channels to relock; a key ends the pause and is the
// screen's next key.
TEST_F(Df410ScreenTest, ResetTypeTwoPauseEndsOnAKey) {
    Run({"Z", "2\r"}, "q", 0, 300 * kMs);
    EXPECT_EQ(request, 0);
    EXPECT_LT(NowUs(), 600 * kMs) << "the screen left soon after the key";
}

TEST_F(Df410ScreenTest, RangeKeyStepsThroughItsSelections) {
    Run({"n", "n", "n", "n", "n", "n", "n", "n", "N", "n"});
    std::vector<std::string> seen;
    for (const auto& f : rec.frames) {
        const std::string t = f.con.RowText(6).substr(77, 2);
        if (t != "  " && (seen.empty() || seen.back() != t)) seen.push_back(t);
    }
    const std::vector<std::string> want = {"A ", "12", "34", "1 ", "2 ", "3 ", "4 ", "A ", "12", "A ", "12"};
    EXPECT_EQ(seen, want);
}

TEST_F(Df410ScreenTest, VerticalRangeAndEyeSettingReachTheCapture) {
    Run({"v", "4\r", "E"});
    EXPECT_NE(At(3, 78, "4"), nullptr);
    for (int ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(Rt().Reg(ch, 0x2A), 0x80) << ch;
        EXPECT_EQ(Rt().Reg(ch, 0x11) & 0xC0, 0) << ch; // automatic range
    }
}

TEST_F(Df410ScreenTest, AutoEyeModes) {
    struct Case {
        int ys;
        int captures;   // of the one channel in range
        bool quickMark; // the quick eye of a setting change drawn at lane 17's place
    } cases[] = {{1, 0, true}, {3, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ys);
        UseBoard("", true);
        std::vector<std::string> ks = {"n", "n", "n", "n"};
        ks.insert(ks.end(), static_cast<size_t>(c.ys), "y");
        ks.push_back(KeyUp);
        Run(ks, KeyTab);
        EXPECT_NE(At(5, 78, std::to_string(c.ys)), nullptr);
        // Modes 2 and 3 capture on every turn: those of the second and third Y and of Up.
        EXPECT_EQ(Captures(), c.captures);
        EXPECT_EQ(Gfx().RgbAt(310, 265) == 0xFFFFFFu, c.quickMark);
    }
}

// ---- Module lanes ------------------------------------------------------------------------

TEST_F(Df410ScreenTest, SettingKeysActOnTheCurrentLane) {
    int before17 = 0, before19 = 0;
    sx = 0;
    QZ27x_Rd_Emphasis(sx, 17, kPmaVOD, before17);
    QZ27x_Rd_Emphasis(sx, 19, kPmaVOD, before19);
    // Left at 0 stays, Right past 12 stays at 12.
    std::vector<std::string> ks = {KeyLeft, KeyRight, KeyRight, KeyRight, KeyRight, KeyUp, "x", KeyDown, KeyDown};
    for (int i = 0; i < 10; ++i) ks.push_back(KeyRight);
    Run(ks);
    int after17 = 0, after19 = 0;
    QZ27x_Rd_Emphasis(sx, 17, kPmaVOD, after17);
    QZ27x_Rd_Emphasis(sx, 19, kPmaVOD, after19);
    EXPECT_EQ(after17, before17 + 1);
    EXPECT_EQ(after19, before19 - 2);
    // Lane 19's row shows the new value in green, at column 18.
    const auto* f = At(7, 18, DecZ(after19, 2));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->con.At(7, 18).fg, 10);
    EXPECT_EQ(f->con.At(6, 18).fg, 14);
    EXPECT_NE(At(7, 78, "19"), nullptr);
    // Right stops at the last setting (index 12, column 37).
    bool lastGreen = false;
    for (const auto& fr : rec.frames) lastGreen = lastGreen || fr.con.At(7, 37).fg == 10;
    EXPECT_TRUE(lastGreen);
}

TEST_F(Df410ScreenTest, PmaRegisterAddressValueAndDump) {
    sx = 0;
    uint32_t before = 0;
    QZ27x_RdPmaReg(sx, 17, 1, 0x1F0, before);
    ASSERT_NE(before, 0x5Au);
    Run({KeyCtlF1, "X12\r", KeyCtlF1, "t1f0\r", KeyCtlF2, "5A\r", KeyCtlF2, "\r", KeyCtlF2, "zz\r", KeyCtlF4});
    // X12 changed nothing: the next question still offers the first register.
    int offers = 0;
    for (const auto& f : rec.frames)
        offers += f.con.RowText(24).rfind(" PMA Add Reg in R/T+hexa [R11E] ?", 0) == 0;
    EXPECT_GT(offers, 0);
    EXPECT_NE(rec.FindRow(24, " PMA Add Reg in R/T+hexa [R11E] ?t1f0"), nullptr);
    EXPECT_NE(rec.FindRow(24, " PMA T1F0, Value hexa [" + HexZ(before & 0xFF, 2) + "] ?"), nullptr);
    EXPECT_NE(rec.FindRow(24, " PMA T1F0, Value hexa [5A] ?"), nullptr);
    uint32_t after = 0;
    QZ27x_RdPmaReg(sx, 17, 1, 0x1F0, after);
    EXPECT_EQ(after, 0x5Au); // neither the empty nor the non-hexadecimal answer wrote
    // The dump of lane 17's receive side, in the program directory.
    std::ifstream in(progDir / "DumpPMA.txt");
    ASSERT_TRUE(in.good());
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 513u);
    EXPECT_EQ(lines[0].substr(0, 12), "Sx=0  Lch=17");
    EXPECT_EQ(lines[1].substr(0, 4), "000-");
}

// A module that has stopped answering offers no register value to keep or change.
TEST_F(Df410ScreenTest, PmaRegisterValueOfAModuleThatDoesNotAnswerIsNotOffered) {
    unit().module(0).StopAckAfter(0);
    // Each key costs the one message: the entry, Ctrl+F2 and the way out to the board.
    Run({" ", KeyCtlF2, " ", "q"}, " ");
    for (const auto& f : rec.frames) EXPECT_EQ(f.con.RowText(24).find("Value hexa"), std::string::npos);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"nMod=0 Cmd 0x15: ACK time out!", "nMod=0 Cmd 0x0A: ACK time out!",
                                                   "nMod=0 Cmd 0x13: ACK time out!"}));
}

TEST_F(Df410ScreenTest, TwoEyeKeyDrawsBothLanesWithTheirFigures) {
    Run({"t"}, KeyTab);
    for (int x : {310, 460}) EXPECT_EQ(Gfx().RgbAt(x, 265), 0xFFFFFFu) << x;
    // The figures of each lane's quick scan: clean, marginal and opening of each half.
    const auto& f = rec.frames.back();
    for (auto [lch, col] : {std::pair{17, 41}, {19, 60}}) {
        EyeMap map;
        QZ27x_QEyeScan(sx, lch, 0, 0x8000, map);
        int c1 = 0, c2 = 0, m1 = 0, m2 = 0, v = 0, h = 0;
        QZ27x_EyeOpening(map, c1, c2, m1, m2, v, h);
        const float r1 = std::sqrt(static_cast<float>(c1 + c2) / 3.14f);
        const float r2 = std::sqrt(static_cast<float>(c1 + c2 + m1 + m2) / 3.14f);
        const std::string low = DecStrSp(c2) + DecStrSp(m2) + DecStrSp(v) + " " + FixFmt(r1, 2, 1, "");
        const std::string high = DecStrSp(c1) + DecStrSp(m1) + DecStrSp(h) + " " + FixFmt(r2 - r1, 2, 1, "");
        EXPECT_EQ(f.con.RowText(24).substr(col - 1, low.size()), low) << lch;
        EXPECT_EQ(f.con.RowText(18).substr(col - 1, high.size()), high) << lch;
    }
}

TEST_F(Df410ScreenTest, ModuleCommandsReportOnThePromptRowAndClearIt) {
    struct Case {
        std::vector<std::string> keys;
        std::string text;
    } cases[] = {
        {{"j"}, " UsrCal Lch=17/19"},
        {{"x", "f"}, " Trig Arria DFE Lch=19"},
        {{"F"}, " Trig Arria DFE Lch=17/19"},
        {{KeyCtlF3}, " User Recalibration"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        UseBoard("");
        Run(c.keys, KeyTab);
        EXPECT_NE(rec.FindRow(24, c.text), nullptr);
        EXPECT_EQ(rec.frames.back().con.RowText(24).substr(0, 38), std::string(38, ' '));
        EXPECT_TRUE(Errors().empty());
    }
}

// An adaptation that never ends: each lane has its one message, and neither is reported
// triggered.
TEST_F(Df410ScreenTest, AdaptationThatNeverEndsIsNotReportedTriggered) {
    Use(R"({"ifboards": {"slots": {"0": {"family": "ZQVA", "type": 5}}},
            "modules": {"all": {"xcvr": {"adapt_never_done": true}}}})");
    rec.frames.clear();
    Run({"F", " ", " "}, KeyTab);
    EXPECT_EQ(Errors(),
              (std::vector<std::string>{"TimeOut QZ27x_DfeTrgMode - nMod:0 Lch:17 Rd @0x400=0x40",
                                        "TimeOut QZ27x_DfeTrgMode - nMod:0 Lch:19 Rd @0x400=0x40"}));
    EXPECT_EQ(rec.FindRow(24, "Trig Arria"), nullptr);
}

TEST_F(Df410ScreenTest, ConfigFileKeyMasksTheModuleOfTheCurrentLane) {
    Run({"u", KeyEsc, "x", "u", KeyEsc, "e"});
    EXPECT_TRUE(AnyRow("EnPat:00000001 00000000"));
    EXPECT_TRUE(AnyRow("EnPat:00000000 00000001"));
    // Back in debug mode afterwards: the retimer still answers, the legend is back.
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(Rt().Reg(ch, 0x2A), 8) << ch;
    EXPECT_TRUE(Errors().empty());
    EXPECT_NE(rec.frames.back().con.RowText(2).find("HEO/VEO"), std::string::npos);
}

TEST_F(Df410ScreenTest, RateCommandConfiguresThePicChannelsOfTheBoardKind) {
    Run({"r", "5\r", "\r"});
    EXPECT_EQ(Pic(0).chSet, (std::array<bool, 4>{false, false, true, true}));
    UseBoard("");
    Run({"r", "6\r", "1\r"});
    EXPECT_EQ(Pic(0).chSet, (std::array<bool, 4>{false, true, false, false}));
    UseBoard("");
    Run({"r", "\r"});
    EXPECT_EQ(Pic(0).chSet, (std::array<bool, 4>{}));
}

// ---- Idle turns ----------------------------------------------------------------------------

TEST_F(Df410ScreenTest, IdleTurnsShowTheSfpAndTemperatureLines) {
    const uint64_t at = std::max(NowUs(), CurrentPorts().ClockUs());
    keys.Type("q", at + 2'000'000);
    sx = 0;
    int bus = 0, addr = 0x30, lch0 = 17, lch1 = 19, info = 3, req = 0;
    std::string label = kLabel;
    Zqva_DF410_Screen(sx, bus, addr, lch0, lch1, label, info, req);
    const auto* sfp = At(24, 2, "SFP: ");
    ASSERT_NE(sfp, nullptr);
    EXPECT_EQ(sfp->con.At(24, 2).fg, 15);
    const auto* t = At(24, 21, "T/N: ");
    ASSERT_NE(t, nullptr);
    const std::string row = t->con.RowText(24);
    EXPECT_NE(row.find('\xF8'), std::string::npos);
    int serial = 0, ok = 0;
    std::string desc, text, mac, status;
    QZ27x_RdEeprInfo(sx, serial, desc, text, mac, status, ok);
    EXPECT_NE(row.find(" " + (ok ? DecZ(serial, 5) : std::string("xxxxx"))), std::string::npos);
    EXPECT_EQ(Pic(0).mode, sim::IfPic::Mode::App);
}

// ---- Ways out and failures -------------------------------------------------------------

TEST_F(Df410ScreenTest, EveryWayOutLeavesDebugModeWithItsRequest) {
    struct Case {
        std::string key;
        int request;
    } cases[] = {{"q", 0}, {"Q", 0}, {KeyEsc, 0}, {KeyTab, 1}, {KeyF1, -1}, {KeyF3, -3}, {KeyF8, -8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        UseBoard("");
        Run({}, c.key);
        EXPECT_EQ(request, c.request);
        EXPECT_EQ(Pic(0).mode, sim::IfPic::Mode::App);
        EXPECT_EQ(GfxIsOpen(), c.request != 0);
    }
    // Reopened with a request, the screen runs in the window left open.
    Run({}, "q", -3);
    EXPECT_EQ(request, 0);
    EXPECT_FALSE(GfxIsOpen());
}

TEST_F(Df410ScreenTest, MissingRetimerOrSilentPicGivesOneMessageAndTheKeysStillWork) {
    struct Case {
        const char* board;
        const char* error;
        bool app; // the PIC back in its application afterwards
    } cases[] = {
        {R"(, "i2c": [{"bus": 0, "address": "0x30", "fitted": false}])", "I2C error  Add30 Bus00 - Board A", true},
        // The entry into debug mode reports its own time-out, the board's one message;
        // the PIC never took the fast rate, so it cannot hear the exit sent at that rate.
        {R"(, "debug_silent": true)", "Zqva_ComWait - Timout Error 0-1 - Board A", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.board);
        UseBoard(c.board);
        std::vector<std::string> ks{" "}; // the message's answer
        for (const char* k : {"e", "y", "y", "n", "x"}) ks.push_back(k);
        Run(ks);
        EXPECT_EQ(Errors(), std::vector<std::string>{c.error});
        EXPECT_EQ(request, 0);
        EXPECT_NE(At(6, 78, "12"), nullptr);
        EXPECT_NE(At(7, 78, "19"), nullptr);
        EXPECT_EQ(Pic(0).mode == sim::IfPic::Mode::App, c.app);
    }
}

TEST_F(Df410ScreenTest, UnknownKeysShowTheirCode) {
    Run({"#", "+"});
    EXPECT_NE(At(1, 77, "23"), nullptr);
    EXPECT_EQ(At(1, 77, "2B"), nullptr);
}

} // namespace
} // namespace k7q::test
