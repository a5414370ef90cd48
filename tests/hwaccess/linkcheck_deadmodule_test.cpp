// The whole-unit serial-link check with a module that does not answer: a link whose module
// was not read has no result, and a link whose other end failed is not tested; the healthy
// module on it is never blamed.
#include "hwaccess/linktest.h"

#include "if_fixture.h"
#include "sim/modfpga.h"
#include "state/globals.h"

namespace k7q::test {
namespace {

// A-B and C-D crossed, module 2's second UART looped, slots 0-3 active.
const char* const kFourLinks = R"({"loop_plugs": {
    "0": [{"plug": "cross"}], "1": [{"plug": "cross"}, {"plug": "self"}],
    "2": [{"plug": "cross"}], "3": [{"plug": "cross"}]}})";

std::string Bits5(int v) {
    std::string s;
    for (int b = 4; b >= 0; --b) s += (v >> b & 1) ? '1' : '0';
    return s;
}

class LinkCheckDeadTest : public IfTest {
protected:
    void Start() {
        Use(kFourLinks);
        gModAct = 0x0F;
    }
    void Settle() {
        clock.Advance(10000);
        unit().Elapse(10000);
    }
    // A new key of the technician's: a new action.
    void NewAction() {
        keys.Type("x");
        Inkey();
    }
};

TEST_F(LinkCheckDeadTest, ALinkNotReadHasNoResultAndAHealthyPartnerIsNotBlamed) {
    enum When { Healthy, DeadFromSend, DiesAfterSend, DiesAfterItsLevel, DeadFromSendNewKey, NotInTest };
    struct Case {
        const char* what;
        int slot;
        When when;
        // lost: read, but not tested as its other end, in the test, failed: the check is no pass.
        const char *read, *tested, *passed, *lost; // MDCBA
    } cases[] = {
        {"healthy", 1, Healthy, "11111", "11111", "11111", "00000"},
        // B and M are module 2's own: not read. A heard nothing from module 2: not tested.
        {"module 2 dead from the send", 1, DeadFromSend, "01101", "01100", "01100", "00001"},
        // Module 2 sent before it died: A got its bytes and passes.
        {"module 2 dying after its send", 1, DiesAfterSend, "01101", "01101", "01101", "00000"},
        // Its level came, its bytes did not: B was not read.
        {"module 2 dying between the level and the bytes of B", 1, DiesAfterItsLevel, "01101", "01101",
         "01101", "00000"},
        // Module 2 fails anew only after module 1's link was read: A is judged at the end.
        {"module 2 dead from the send, checked at a new key", 1, DeadFromSendNewKey, "01101", "01100",
         "01100", "00001"},
        {"module 1 dead from the send", 0, DeadFromSend, "11110", "11100", "11100", "00010"},
        // B and M were never asked, and A heard nothing from a module that sent nothing.
        {"module 2 not in the test", 1, NotInTest, "01101", "01100", "01100", "00000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Start();
        if (c.when == NotInTest) gModAct &= ~(1 << c.slot);
        if (c.when == DeadFromSend || c.when == DeadFromSendNewKey) {
            Mod(c.slot).StopAckAfter(0);
            AnswerErrors(1);
        }
        int sx = 0;
        Zqva_LinkSendRnd(sx, 1234);
        Settle();
        if (c.when == DiesAfterSend || c.when == DiesAfterItsLevel) {
            Mod(c.slot).StopAckAfter(c.when == DiesAfterItsLevel ? 1 : 0);
            AnswerErrors(1);
        }
        if (c.when == DeadFromSendNewKey) {
            NewAction();
            AnswerErrors(1);
        }
        LinkCheck chk;
        Zqva_LinkChkRnd(sx, 1234, chk);
        EXPECT_EQ(Bits5(chk.asked[0]), c.when == NotInTest ? "01101" : "11111");
        EXPECT_EQ(Bits5(chk.read[0]), c.read);
        EXPECT_EQ(Bits5(chk.tested[0]), c.tested);
        EXPECT_EQ(Bits5(chk.passed[0]), c.passed);
        EXPECT_EQ(Bits5(chk.lost[0]), c.lost);
        EXPECT_EQ(chk.asked[1] | chk.read[1] | chk.tested[1] | chk.passed[1] | chk.lost[1], 0);
        EXPECT_EQ(keys.Pending(), 0u) << "one message per action";
    }
}

// The whole-unit check screen: a dash for each link without a result, never a 0.
TEST_F(LinkCheckDeadTest, CheckScreenDashesTheLinksOfADeadModule) {
    Use(R"({"loop_plugs": {"0": [{"plug": "cross"}], "1": [{"plug": "cross"}, {"plug": "self"}],
                           "2": [{"plug": "cross"}], "3": [{"plug": "cross"}], "4": [{"plug": "cross"}],
                           "5": [{"plug": "cross"}, {"plug": "self"}], "6": [{"plug": "cross"}],
                           "7": [{"plug": "cross"}]}})");
    Mod(1).StopAckAfter(0);
    keys.Type(" ", NowUs() + 1); // the message of the first pass
    keys.Type("x", NowUs() + 50'000);
    rec.frames.clear();
    int sx = 0;
    Zqva_ChkLink(sx);
    rec.Finish();
    const auto* masks = rec.FindRow(8, " T9b-1: -11--");
    ASSERT_NE(masks, nullptr);
    EXPECT_EQ(masks->con.RowText(10).substr(0, 13), " T9b-2: 11111");
    EXPECT_EQ(rec.FindRow(8, " T9b-1: 0"), nullptr);
    EXPECT_EQ(rec.Errors().size(), 1u);
}

// A module that is not in the test failed nothing: its links and its partner's show no result.
TEST_F(LinkCheckDeadTest, CheckScreenDashesTheLinksOfAModuleNotInTheTest) {
    Use(kFourLinks);
    gModAct = 0x0D;
    keys.Type("x", NowUs() + 50'000);
    rec.frames.clear();
    int sx = 0;
    Zqva_ChkLink(sx);
    rec.Finish();
    EXPECT_NE(rec.FindRow(8, " T9b-1: -11--"), nullptr);
    EXPECT_EQ(rec.FindRow(8, " T9b-1: 0"), nullptr);
    EXPECT_TRUE(rec.Errors().empty());
}

} // namespace
} // namespace k7q::test
