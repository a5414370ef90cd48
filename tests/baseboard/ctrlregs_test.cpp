/*
 * Checks the exact port writes made by the control-register calls, and the setting one of them
 * leaves on the interface boards. Tests set the globals that describe the unit, make the call and
 * compare the write trace in order. Order matters because a register is reached by writing its
 * index to the odd port and then its value to the port below.
 */
#include "baseboard/ctrlregs.h"

#include "hwaccess/dpr.h"
#include "state/globals.h"
#include "sim/ifpic.h"
#include "sim/ifuart.h"
#include "support/fixture.h"

namespace k7q::test {
namespace {

class CtrlRegsTest : public K7qTest {
protected:
    // Reads are dropped, so only the order and content of the writes are compared.
    std::vector<std::pair<int, int>> Writes() {
        std::vector<std::pair<int, int>> w;
        for (const auto& t : unit().Trace())
            if (t.write) w.push_back({t.port, t.value});
        return w;
    }
};

// Each board gets registers 11, 9 and 10 in that order. The word 0x881B is split: its low byte
// 0x1B goes to 9 and its high byte 0x88 to 10. Only register 11 differs between the cases.
TEST_F(CtrlRegsTest, Register11Table) {
    struct Case {
        int nCodV, modAct, rbf1, mode, b1, b2;
    } cases[] = {
        {8, 0xFF, 12, 1, 0x04, 0x06}, {7, 0x7F, 12, 1, 0x04, 0x06}, {8, 0xFF, 12, 0, 0x04, 0x00},
        {5, 0x1F, 12, 1, 0x04, 0x00}, {4, 0xF0, 12, 1, 0x04, 0x00}, {4, 0x0F, 14, 1, 0xC2, 0x00},
        {4, 0x0F, 13, 1, 0xC0, 0x00}, {4, 0x0F, 14, 192, 0xC0, 0x00}, {0, 0, 0, 0, 0xC0, 0x00},
    };
    for (const auto& c : cases) {
        gNCodV = c.nCodV;
        gModAct = c.modAct;
        gBrdRbf[1] = c.rbf1;
        unit().ClearTrace();
        T9b_SetReg11(c.mode, 0x881B, 0);
        std::vector<std::pair<int, int>> want = {{0x311, 11}, {0x310, c.b1}, {0x311, 9},  {0x310, 0x1B},
                                                 {0x311, 10}, {0x310, 0x88}, {0x313, 11}, {0x312, c.b2},
                                                 {0x313, 9},  {0x312, 0x1B}, {0x313, 10}, {0x312, 0x88}};
        EXPECT_EQ(Writes(), want) << c.nCodV << " " << c.modAct << " " << c.mode;
    }
}

TEST_F(CtrlRegsTest, FanWriteSequence) {
    gPortBase = 0x310; // the fan pair is fixed
    T9b_SetFan(0x50, 0x50, 0x1F);
    std::vector<std::pair<int, int>> want = {{0x31F, 0x41}, {0x31E, 0x1F}, {0x31F, 0x40}, {0x31E, 0x50},
                                             {0x31F, 0x43}, {0x31E, 0x1F}, {0x31F, 0x42}, {0x31E, 0x50}};
    EXPECT_EQ(Writes(), want);
}

// One write per board that has an enabled slot, not one per slot: 0x21 enables slots 0 and 5, one
// on each board, while 0x0F stays on the first. The value is cut to a byte, so 0x1A5 is sent as
// 0xA5.
TEST_F(CtrlRegsTest, TestPointOncePerBoard) {
    gModEnbl = 0x21;
    T9b_SelTestPoint(0x1A5);
    EXPECT_EQ(Writes(), (std::vector<std::pair<int, int>>{{0x311, 255}, {0x310, 0xA5}, {0x313, 255}, {0x312, 0xA5}}));
    unit().ClearTrace();
    gModEnbl = 0x0F;
    T9b_SelTestPoint(3);
    EXPECT_EQ(Writes(), (std::vector<std::pair<int, int>>{{0x311, 255}, {0x310, 3}}));
}

TEST_F(CtrlRegsTest, InterfaceBoardsOfTheActiveModulesAreReconfigured) {
    // As detection leaves the unit.
    gModAct = 0x21;
    gT9bPresent = 1;
    int slot0 = 0;
    VSelMod(slot0);
    T9b_TqvaReiniAll(1, 0x3F);
    for (int slot = 0; slot < 8; ++slot) {
        // Mask 0x21 selects slots 0 and 5; the other slots must still read 0.
        int want = (gModAct >> slot) & 1 ? 0x3F : 0;
        EXPECT_EQ(unit().ifBoards().slot(slot).pic->ioCfg, want) << slot;
    }
}

} // namespace
} // namespace k7q::test
