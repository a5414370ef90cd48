/*
 * Scripts keys with a delay in microseconds and checks when Inkey hands them out; until one is due
 * it returns an empty string. The counters are compared with a value read beforehand, so only the
 * change counts.
 */
#include "platform/keyboard.h"

#include "platform/ports.h"
#include "support/fixture.h"

namespace k7q::test {
namespace {

using KeyboardTest = K7qTest;

TEST_F(KeyboardTest, ScriptedKeysArriveWhileTheProgramOnlyTalksToTheUnit) {
    // A loop that polls the unit and the keyboard without sleeping: the program's clock
    // stands still, the unit's moves 1 us per port access.
    keys.Type("x", 5'000);
    int polls = 0;
    std::string k;
    // The cap turns a key that never arrives into a failed check, not a hang.
    while ((k = Inkey()).empty() && polls < 100'000) {
        Inp(0x300);
        ++polls;
    }
    EXPECT_EQ(k, "x");
    // Due at 5,000 us, at 1 us per Inp: 5,000 empty polls come first.
    EXPECT_EQ(polls, 5'000);
    EXPECT_EQ(NowUs(), 0u);
}

TEST_F(KeyboardTest, KeysReadCountsOnlyKeysHandedOut) {
    const uint64_t before = KeysRead();
    keys.Type("a");
    keys.Type("b", 1'000'000);
    EXPECT_EQ(Inkey(), "a");
    EXPECT_EQ(Inkey(), "");
    EXPECT_EQ(KeysRead(), before + 1);
    SleepMsFixed(1000);
    EXPECT_EQ(Inkey(), "b");
    EXPECT_EQ(KeysRead(), before + 2);
}

TEST_F(KeyboardTest, AKeyThatAnswersAMessageStartsNoAction) {
    keys.Type("a");
    keys.Type("b");
    const uint64_t before = ActionKeys();
    {
        // Message mode lasts as long as this object, hence the inner braces.
        MessageKeys answer;
        EXPECT_TRUE(InMessageWait());
        EXPECT_EQ(Inkey(), "a");
    }
    EXPECT_FALSE(InMessageWait());
    EXPECT_EQ(ActionKeys(), before);
    EXPECT_EQ(Inkey(), "b");
    EXPECT_EQ(ActionKeys(), before + 1);
}

TEST_F(KeyboardTest, PollingWhileNoClockMovesFailsInsteadOfHanging) {
    keys.Type("x", 1'000'000);
    EXPECT_THROW(
        for (;;) {
            // Leaving by the break would fail the test, as nothing was thrown.
            if (!Inkey().empty()) break;
        },
        std::runtime_error);
}

} // namespace
} // namespace k7q::test
