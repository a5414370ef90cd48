// The serial-link screen shows the links of the first base board only; a module of the
// other board that does not answer still fails the pass.
#include "production/loop_fixture.h"
#include "production/loopscreens.h"

namespace k7q::test {
namespace {

class SerLnkOtherBoardTest : public LoopTest {};

TEST_F(SerLnkOtherBoardTest, ADeadModuleOfTheOtherBoardFailsThePass) {
    const char* const kAllPlugs = R"({"loopback": {"all_self": true},
        "loop_plugs": {"0": [{"plug": "cross"}], "1": [{"plug": "cross"}, {"plug": "self"}],
                       "2": [{"plug": "cross"}], "3": [{"plug": "cross"}], "4": [{"plug": "cross"}],
                       "5": [{"plug": "cross"}, {"plug": "self"}], "6": [{"plug": "cross"}],
                       "7": [{"plug": "cross"}]}})";
    for (const bool dead : {false, true}) {
        SCOPED_TRACE(dead ? "module 6 dead" : "healthy");
        Use(kAllPlugs);
        SetUpStd(0x46);
        unit().SetTracing(false);
        if (dead) {
            unit().module(5).StopAckAfter(0);
            keys.Type("\r", Later(100 * kMs)); // the message
        }
        rec.frames.clear();
        keys.Type("Q", Later(500 * kMs));
        RunSerLnk();
        const auto passes = SerLnkPasses();
        ASSERT_FALSE(passes.empty());
        const ScreenRecorder::Frame* last = passes.back();
        // Page 1-4 as on a healthy unit: its links and cells pass.
        EXPECT_EQ(Cell(*last, 1, 68, 5), "11111");
        for (int k = 0; k < 4; ++k) EXPECT_EQ(Cell(*last, 5 + kRowMix1, 14 + 16 * k, 6), "1  00 ") << k;
        EXPECT_EQ(TitleBg(*last), dead ? kRed : kGreen);
        EXPECT_EQ(rec.Errors().size(), dead ? 1u : 0u);
    }
}

} // namespace
} // namespace k7q::test
