// The dual-port-RAM cross test with a module that stops answering: its bytes count as
// errors, but no error row blames them, and the rows stay for the slots that answer.
#include "baseboard/dprtest.h"
#include "baseboard/tb_fixture.h"

namespace k7q::test {
namespace {

using DprCrossDeadSlotTest = TbTest;

TEST_F(DprCrossDeadSlotTest, ADeadSlotPrintsNoRowsAndLeavesTheRowsToTheOthers) {
    // Module 2 answers five blocks, then nothing; module 3 reads one byte wrongly.
    Use(R"({"modules": {"slots": {"1": {"stop_ack_after": 10}, "2": {"dpr_bad_read": 300}}}})");
    unit().SetTracing(false);
    keys.Type("x"); // the message
    int errors = 0;
    T9b_DprCrossTest(errors);
    rec.Finish();
    EXPECT_EQ(Errors(), (std::vector<std::string>{"nMod=1 Cmd 0x2E: ACK time out!"}));
    EXPECT_FALSE(Anywhere("E2: nMod=1"));
    EXPECT_FALSE(Anywhere("E3: nMod=1"));
    // Module 3's wrong byte on both faces, as on a unit without a dead module.
    EXPECT_TRUE(Anywhere("E2: nMod=2     Add=0x0100 Ofs=0x2C"));
    EXPECT_TRUE(Anywhere("E3: nMod=2     Add=0x0120 Ofs=0x0C"));
    // Every byte module 2 did not handle still counts, on each face and in both passes.
    EXPECT_EQ(errors, 2 * (121 * 64 + 8064) + 2);
    EXPECT_TRUE(DprCrossTestCmdFailed());
}

} // namespace
} // namespace k7q::test
