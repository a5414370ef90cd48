// The link-check menu when the module it asks at entry does not answer: the standard it did
// not read is not taken for the one set up, and the menu names no image.
#include "production/fpgamenu.h"

#include "production/loop_fixture.h"
#include "state/globals.h"

namespace k7q::test {
namespace {

class ChkLnkDeadFirstTest : public LoopTest {};

TEST_F(ChkLnkDeadFirstTest, AStandardNotReadIsSetUpAndNoImageIsNamed) {
    for (const bool dead : {false, true}) {
        SCOPED_TRACE(dead ? "module 1 dead" : "healthy");
        Use("{}");
        Cls(); // nothing of the last run on the screen
        rec.frames.clear();
        gCurRbf = kTestImage;
        gOutStd = 0; // what a module that did not answer leaves in the buffer
        if (dead) {
            unit().module(0).StopAckAfter(0);
            keys.Type("\r"); // the message
        }
        keys.Type("Q");
        int Sx = 0;
        QZ27t_ChkLnkMenu(Sx);
        rec.Finish();
        EXPECT_EQ(rec.FindRow(1, "Test_fpll_6G") != nullptr, !dead);
        // The modules that answer get the standard when the first one could not say it.
        EXPECT_EQ(lb().logic[3].stdWrites > 0, dead);
        EXPECT_EQ(rec.Errors().size(), dead ? 1u : 0u);
    }
}

} // namespace
} // namespace k7q::test
