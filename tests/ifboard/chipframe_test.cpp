// The pieces the chip screens share, driven directly against the simulated unit: the
// register editor's keys and value steps, the module settings panel, the channel selection
// and the chip eye capture.
#include "ifboard/chipframe.h"

#include "hwaccess/mbx_fixture.h"
#include "hwaccess/modreg.h"
#include "module/reconfig.h"
#include "platform/files.h"
#include "sim/xcvr.h"
#include "state/globals.h"
#include "ui/numtext.h"

#include <filesystem>
#include <fstream>

namespace k7q::test {
namespace {

class ChipFrameTest : public RegMapTest {
protected:
    void SetUp() override {
        RegMapTest::SetUp();
        unit().SetTracing(false);
    }
    // Feeds one key to a key handler the way a screen turn does.
    std::string Turn(const std::string& key) {
        keys.Type(key);
        return ChipTurnKey();
    }
    std::vector<int> writes;
    std::function<void(int)> Recorder() {
        return [this](int v) { writes.push_back(v); };
    }
};

TEST_F(ChipFrameTest, StepKeysAndTheirDisplay) {
    ChipRegEdit r;
    struct Case {
        std::string key;
        int step;
        std::string shown;
    };
    for (const Case& c : {Case{"0", 0, "0001"}, Case{"f", 15, "8000"}, Case{"a", 10, "0400"}, Case{"3", 3, "0008"}}) {
        ASSERT_TRUE(ChipStepKey(Turn(c.key), r)) << c.key;
        EXPECT_EQ(r.step, c.step) << c.key;
        ChipStepValue(6, r.step);
        EXPECT_EQ(Cols(6, 35, 38), c.shown) << c.key;
    }
    EXPECT_FALSE(ChipStepKey("G", r));
    EXPECT_FALSE(ChipStepKey(KeyF1, r));
}

TEST_F(ChipFrameTest, CursorKeysClampToTheList) {
    ChipRegEdit r;
    r.count = 128;
    r.index = 3;
    ASSERT_TRUE(ChipCursorKey(KeyPgUp, r));
    ChipClampCursor(r);
    EXPECT_EQ(r.index, 0);
    ChipCursorKey(KeyEnd, r);
    ChipClampCursor(r);
    EXPECT_EQ(r.index, 127);
    ChipCursorKey(KeyDown, r);
    ChipClampCursor(r);
    EXPECT_EQ(r.index, 127);
    ChipCursorKey(KeyPgUp, r);
    EXPECT_EQ(r.index, 122);
    ChipCursorKey(KeyHome, r);
    EXPECT_EQ(r.index, 0);
}

TEST_F(ChipFrameTest, ValueStepsStayWithinTheRegister) {
    ChipRegEdit r;
    r.limit = 256;
    r.step = 4; // 0x10
    r.value = 0x0F;
    ChipValueKey(KeyLeft, r, 24, " Input new value (hexa)", Recorder());
    EXPECT_TRUE(writes.empty()); // below the step: nothing
    r.value = 0x10;
    ChipValueKey(KeyLeft, r, 24, " Input new value (hexa)", Recorder());
    r.value = 0xF0;
    ChipValueKey(KeyRight, r, 24, " Input new value (hexa)", Recorder()); // would reach 256
    r.value = 0xEF;
    ChipValueKey(KeyRight, r, 24, " Input new value (hexa)", Recorder());
    EXPECT_EQ(writes, (std::vector<int>{0x00, 0xFF}));
}

TEST_F(ChipFrameTest, EnterWritesOnlyAHexadecimalAnswer) {
    ChipRegEdit r;
    for (const char* answer : {"\r", "zz\r", "1F\r"}) {
        keys.TypeText(answer);
        ChipValueKey(KeyEnter, r, 24, " Input new value (hexa)", Recorder());
    }
    EXPECT_EQ(writes, std::vector<int>{0x1F});
    EXPECT_EQ(Row(24), std::string(80, ' ')); // the prompt row is cleared
}

TEST_F(ChipFrameTest, UnitKeysAndNames) {
    ChipRegEdit r;
    ASSERT_TRUE(ChipUnitKey(KeyF3, r));
    EXPECT_EQ(r.unit, 3);
    ChipUnitLine(5);
    ChipUnitValue(5, r.unit, "GS12141");
    EXPECT_EQ(Row(5).substr(0, 34), " <F1-F4>  Select Unit Add.......: ");
    EXPECT_EQ(Cols(5, 35, 49), "3 - EQ2 GS12141");
    EXPECT_EQ(ChipRegLineHead("07 Register 07"), "07 Register 07" + std::string(36, '.') + " : ");
    EXPECT_EQ(ChipRegLineHead(std::string(60, 'x')), std::string(50, 'x').append(" : "));
}

TEST_F(ChipFrameTest, SettingsPanelStepsTheSelectedSettingOfTheChannel) {
    int sx = 0, before = 0, other = 0;
    QZ27x_Rd_Emphasis(sx, 20, kPmaVOD, before);
    QZ27x_Rd_Emphasis(sx, 19, kPmaVOD, other);
    ChipPma p;
    for (int i = 0; i < 12; ++i) ChipPmaSelectKey(KeyRight, ChipLayout::Eye, p);
    EXPECT_EQ(p.sel, 7); // clamped
    for (int i = 0; i < 3; ++i) ChipPmaSelectKey(KeyLeft, ChipLayout::Eye, p);
    ASSERT_EQ(p.sel, kPmaVOD);
    EXPECT_FALSE(ChipPmaSelectKey(KeyCtlUp, ChipLayout::Eye, p)); // the register layout's key
    ASSERT_TRUE(ChipPmaValueKey(sx, 20, KeyUp, ChipLayout::Eye, p));
    EXPECT_FALSE(ChipPmaValueKey(sx, 20, "+", ChipLayout::Eye, p));
    int after = 0, otherAfter = 0;
    QZ27x_Rd_Emphasis(sx, 20, kPmaVOD, after);
    QZ27x_Rd_Emphasis(sx, 19, kPmaVOD, otherAfter);
    EXPECT_EQ(after, before + 1);
    EXPECT_EQ(otherAfter, other);

    ChipPmaRow(sx, 20, p);
    EXPECT_EQ(Cols(7, 7 + 4 * kPmaVOD, 9 + 4 * kPmaVOD), DecSign(after, 2));
    EXPECT_EQ(CellAt(7, 7 + 4 * kPmaVOD).fg, 10); // selected: green
    EXPECT_EQ(CellAt(7, 7).fg, 14);

    ChipPma q;
    ChipPmaSelectKey(KeyCtlDown, ChipLayout::Register, q);
    ChipPmaColumn(sx, 20, q, 12, 70);
    int po2 = 0;
    QZ27x_Rd_Emphasis(sx, 20, kPmaPO2, po2);
    EXPECT_EQ(Cols(13, 70, 73), DecSign(po2, 3));
}

// A module whose reconfiguration never comes ready: the settings it could not read are
// "--", and a value key writes no setting stepped from a value that was not read.
TEST_F(ChipFrameTest, SettingsThatDidNotReadAreNotShownOrStepped) {
    UseScenario(R"({"modules": {"slots": {"0": {"xcvr": {"busy_stuck": true}}}}})");
    Select(0);
    int sx = 0;
    QZ27x_IniRegMap(sx);
    const int vod = unit().xcvr(0).Pma(20, kPmaVOD);
    ChipPma p;
    p.sel = kPmaVOD;
    AnswerErrors(1); // the busy flag's one message
    ChipPmaRow(sx, 20, p);
    EXPECT_EQ(Cols(7, 7, 9), " --");
    EXPECT_EQ(Cols(7, 7 + 4 * kPmaVOD, 9 + 4 * kPmaVOD), " --");
    ASSERT_TRUE(ChipPmaValueKey(sx, 20, KeyUp, ChipLayout::Eye, p));
    EXPECT_EQ(unit().xcvr(0).Pma(20, kPmaVOD), vod);
    EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(ChipFrameTest, ChannelSelectionCyclesThroughFiveStates) {
    int sel = 0;
    std::string letters;
    for (int i = 0; i < 5; ++i) {
        ChipSelStep(sel);
        letters += ChipSelLetter(sel);
    }
    EXPECT_EQ(letters, "1234A");
    EXPECT_TRUE(ChipSelHas(0, 3));
    EXPECT_TRUE(ChipSelHas(2, 1));
    EXPECT_FALSE(ChipSelHas(2, 0));
}

TEST_F(ChipFrameTest, EyeCaptureRunsTheSelectedChannelsAndKeepsTheLastInTheFile) {
    ChipEye eye;
    std::vector<int> captured;
    auto capture = [&](int ch, ChipEye& m) {
        captured.push_back(ch);
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 64; ++c) m.At(r, c) = ch + 1;
        m.At(7, 5) = 100 + ch;
        return EomResult::Captured;
    };
    ChipEomCapture(3, 1, eye, capture);
    EXPECT_EQ(captured, std::vector<int>{2});
    EXPECT_EQ(eye.At(7, 5), 102);
    EXPECT_EQ(eye.At(0, 63), 3);
    captured.clear();
    ChipEomCapture(0, 2, eye, capture);
    EXPECT_EQ(captured, (std::vector<int>{0, 1, 2, 3}));
    std::ifstream f("EOM.txt");
    std::string text((std::istreambuf_iterator<char>(f)), {});
    EXPECT_NE(text.find("0067"), std::string::npos); // channel 3 was the last one written
    EXPECT_EQ(text.find("0066"), std::string::npos);
    // Row 7 of the eye is line 7 of the file, its count 5 the line's sixth (lines of 64
    // counts of 5 characters, CR LF).
    const size_t at = text.find("0067"), line = 64 * 5 + 2;
    EXPECT_EQ(at / line, 7u);
    EXPECT_EQ(at % line / 5, 5u);
    EXPECT_EQ(ChipEomOffset(1), 60);
    EXPECT_EQ(ChipEomOffset(3), 16);

    // A channel with nothing to measure is drawn as such and not written; the hook after a
    // channel runs once it is drawn and written; a capture that fails ends the pass.
    std::vector<std::string> seen;
    auto mixed = [&](int ch, ChipEye& m) {
        captured.push_back(ch);
        if (ch == 2) return EomResult::Failed;
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 64; ++c) m.At(r, c) = ch == 1 ? kEomNotMeasured : 0x40 + ch;
        return ch == 1 ? EomResult::NotMeasured : EomResult::Captured;
    };
    auto after = [&](int ch) {
        std::ifstream in("EOM.txt");
        std::string first;
        std::getline(in, first);
        seen.push_back(std::to_string(ch) + ":" + first.substr(0, 4));
    };
    captured.clear();
    EXPECT_FALSE(ChipEomCapture(0, 2, eye, mixed, after));
    EXPECT_EQ(captured, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(seen, (std::vector<std::string>{"0:0040", "1:0040"}));
}

TEST_F(ChipFrameTest, EyeParametersPastTheirPromptsAreRefused) {
    ChipEyeParams e;
    keys.TypeText("12\r2\r");
    ChipAskEyeParams(24, e);
    EXPECT_EQ(e.lch, 12);
    EXPECT_EQ(e.bw, 2);
    // Past the ranges the prompts name: refused one by one, each setting kept.
    keys.TypeText("21\r");
    keys.Type(" ");
    keys.TypeText("4\r");
    keys.Type(" ");
    ChipAskEyeParams(24, e);
    EXPECT_EQ(e.lch, 12);
    EXPECT_EQ(e.bw, 2);
}

TEST_F(ChipFrameTest, TurnUpperCasesOnlyPlainKeys) {
    EXPECT_EQ(Turn("q"), "Q");
    const std::string ctrlLeft = std::string("\xFF") + static_cast<char>(0x73);
    EXPECT_EQ(Turn(ctrlLeft), ctrlLeft);
    EXPECT_TRUE(ChipIsLeaveKey(KeyEsc));
}

} // namespace
} // namespace k7q::test
