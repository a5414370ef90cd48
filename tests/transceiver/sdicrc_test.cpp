#include "transceiver/sdicrc.h"

#include "baseboard/tb_fixture.h"
#include "shell/mainmenu.h"
#include "hwaccess/dprcmd.h"
#include "platform/time.h"
#include "ui/numtext.h"
#include "e2e/shipped_unit.h"
#include "sim/genlock.h"
#include "sim/modfpga.h"
#include "sim/vidin.h"

namespace k7q::test {
namespace {

class SdiCrcTest : public TbTest {
protected:
    void Run(int row, int inputs, int header, int clear) {
        ChkSdiCrc(row, inputs, header, clear);
        EXPECT_EQ(header, 0);
        EXPECT_EQ(clear, 0);
    }
    // Lets `frames` frames of the genlock go by on the unit clock.
    void Frames(int frames) {
        const uint64_t f0 = unit().genlock().FieldNo();
        for (int n = 0; n < 2000 && unit().genlock().FieldNo() < f0 + 2 * static_cast<uint64_t>(frames); ++n) {
            SleepMs(1);
            int v = 0;
            VRd8(0x1002, v); // the unit catches up with the program's clock at its next command
        }
        ASSERT_GE(unit().genlock().FieldNo(), f0 + 2 * static_cast<uint64_t>(frames));
    }
};

TEST_F(SdiCrcTest, TwentyInputsGiveEighteenConsecutiveRows) {
    UseScenario(R"({"modules": {"slots": {"0": {"sdi": {"19": {"signal": true, "kind": 3}}}}}})");
    Ready();
    Run(4, 20, 1, 1);
    for (int i = 0, r = 4; i < 20; ++i) {
        if (i == 10 || i == 11) continue;
        EXPECT_EQ(Row(r).substr(0, 44), " IN " + DecZ(i + 1, 2) + "   CRC Err:000   Pvid Err:000   Std:" +
                                             (i == 19 ? "23" : i < 4 ? "0A" : "00"))
            << i;
        ++r;
    }
    EXPECT_EQ(Row(22).substr(0, 3), "   ");
    EXPECT_EQ(CellAt(4 + 17, 43).fg, 10); // input 20 locked
    EXPECT_EQ(CellAt(4 + 5, 43).fg, 12);  // input 6 without signal
    EXPECT_EQ(CellAt(4, 18).fg, 10);
}

TEST_F(SdiCrcTest, ErrorsAddUpSaturateAndRestartWithClear) {
    UseScenario(R"({"modules": {"slots": {"0": {"sdi": {"5": {"signal": true, "crc_per_frame": 127,
                                                              "pvid_per_frame": true}}}}}})");
    Ready();
    Run(6, 6, 1, 1);
    for (int n = 1; n <= 3; ++n) {
        Frames(1);
        Run(6, 6, 0, 0);
        EXPECT_EQ(Cols(11, 18, 20), DecZ(std::min(127 * n, 255), 3)) << n;
        EXPECT_EQ(Cols(11, 33, 35), DecZ(n, 3)) << n;
    }
    EXPECT_EQ(CellAt(11, 18).fg, 12);
    EXPECT_EQ(Cols(6, 18, 20), "000");
    // Header 0 rewrote only the fields: the labels stand from the first call.
    EXPECT_EQ(Cols(11, 1, 17), " IN 06   CRC Err:");
    // Totals survive a call of the other caller's form, until one clears them.
    Run(6, 4, 0, 0);
    Run(6, 6, 0, 0);
    EXPECT_EQ(Cols(11, 18, 20), "255");
    Run(6, 6, 0, 1);
    EXPECT_EQ(Cols(11, 18, 20), "000");
    EXPECT_EQ(unit().vidIn(0).sdi[5].latches, 2 + 3 + 1 + 2); // a clear latches twice
}

TEST_F(SdiCrcTest, NoInputsDrawNothingAndStillResetTheFlags) {
    Cls();
    Run(6, 0, 1, 1);
    EXPECT_EQ(Row(6), std::string(80, ' '));
    // The 32-bit reset masks under the byte view stay as written.
    unit().module(0).regs.Poke(0x1040, 0x1F8C1E);
    Run(6, 4, 1, 1);
    EXPECT_EQ(unit().module(0).regs.Peek(0x1040), 0x1F8C1Eu);
}

class SdiSessionTest : public ShippedUnitTest {};

TEST_F(SdiSessionTest, MainMenuFourVQuestionShowsTheInputRows) {
    TypeAt({{30, "4"}, {31, "V"}, {32, "?"}, {34, "q"}, {35, "q"}, {36, "q"}});
    unit().SetTracing(false);
    RunProgram();
    const auto* f = rec.FindRow(1, "Video Status:");
    ASSERT_NE(f, nullptr);
    const auto* rows = rec.FindRow(9, " IN 04   CRC Err:000   Pvid Err:000   Std:");
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->con.RowText(6).substr(0, 17), " IN 01   CRC Err:");
}

} // namespace
} // namespace k7q::test
