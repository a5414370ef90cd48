#include "baseboard/sysdetect.h"

#include "state/globals.h"
#include "support/fixture.h"

namespace k7q::test {
namespace {

class ChkGlkTest : public K7qTest {
protected:
    int IdentityReads() {
        int n = 0;
        for (const auto& t : unit().Trace()) n += !t.write && t.port == 0x303;
        return n;
    }
};

TEST_F(ChkGlkTest, SupportedIdentityIsAcceptedAtTheFirstRead) {
    UseScenario(R"({"genlock": {"identity": "0xD7"}})");
    ChkGlk(1, 22);
    EXPECT_EQ(IdentityReads(), 1);
    EXPECT_EQ(gRevG, 0xD7);
    EXPECT_EQ(gGlkPresent, 1);
}

TEST_F(ChkGlkTest, UnsupportedIdentityEndsTheProgramAfterTwelveReads) {
    UseScenario(R"({"genlock": {"identity": "0xC0"}})");
    // A key typed before the message neither shortens the reads nor answers it: the
    // message waits for the key pressed while it is up.
    keys.Type("x");
    keys.Type("y", 5'000'000);
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    EXPECT_EQ(ExpectEnd([] { ChkGlk(1, 22); }), 0);
    SetConsolePresenter(nullptr);
    EXPECT_EQ(IdentityReads(), 12);
    const auto* f = rec.FindRow(24, "Glk board: C0 not supported!");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->con.At(24, 2).bg, 12);
    EXPECT_EQ(gGlkPresent, 0);
    // Eleven waits of 100 ms between the reads.
    EXPECT_GE(f->us, 1'100'000u);
    EXPECT_LT(f->us, 1'200'000u);
    EXPECT_GE(NowUs(), 5'000'000u);
    // The reason outlives the screen: it is written below the restored terminal.
    EXPECT_EQ(TakeNotices(), std::vector<std::string>{"Glk board: C0 not supported!"});
}

TEST_F(ChkGlkTest, KeyTypedWhileTheBoardComesOutOfResetIsKeptForTheMenus) {
    UseScenario(R"({"genlock": {"identity": "0xD2", "reset_busy_ms": 250}})");
    Out(0x2A4, 0);
    keys.Type(KeyF7);
    ChkGlk(1, 22);
    EXPECT_EQ(IdentityReads(), 4);
    EXPECT_GE(NowUs(), 300'000u);
    EXPECT_EQ(gGlkPresent, 1);
    EXPECT_EQ(Inkey(), KeyF7);
}

TEST_F(ChkGlkTest, BoardComingOutOfResetIsWaitedFor) {
    UseScenario(R"({"genlock": {"identity": "0xD2", "reset_busy_ms": 250}})");
    Out(0x2A4, 0);
    ChkGlk(1, 22);
    EXPECT_EQ(IdentityReads(), 4);
    EXPECT_EQ(gRevG, 0xD2);
}

TEST_F(ChkGlkTest, UninitialisedBlockIsReportedOutsideStartUp) {
    UseScenario(R"({"genlock": {"registers": {"8": 0, "9": 0}}})");
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    // The notice takes one key; the standard menu follows: Space initialises the block,
    // then Esc may leave.
    keys.Type("x");
    keys.Type(" ");
    keys.Type(KeyEsc);
    ChkGlk(0, 6);
    rec.Finish();
    SetConsolePresenter(nullptr);
    const auto* f = rec.FindRow(24, "T9B GLK not init!");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->con.At(24, 3).bg, 1);
    EXPECT_EQ(f->con.At(24, 3).fg, 15);
    EXPECT_EQ(f[1].us - f->us, 500'000u);
}

} // namespace
} // namespace k7q::test
