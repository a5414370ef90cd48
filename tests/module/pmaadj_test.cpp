#include "module/pmaadj.h"

#include "hwaccess/dpr.h"
#include "hwaccess/modreg.h"
#include "mod_fixture.h"
#include "module/reconfig.h"
#include "platform/gfx.h"
#include "shell/mainmenu.h"
#include "sim/xcvr.h"

#include <cstdlib>
#include <filesystem>

namespace k7q::test {
namespace {

class PmaAdjTest : public ModXcvrTest {
protected:
    void Run() {
        RunUntilKeysRunOut([] { QZ27x_PmaAdj(-1, -1, -1, 0); });
    }
    // A key that only becomes available after the current turn's work (the clock moves
    // only in the screen's 10 ms key wait).
    void Later(const std::string& k) { keys.Type(k, NowUs() + 1); }
};

TEST_F(PmaAdjTest, NoActiveModuleReturnsWithoutOpeningTheScreen) {
    gModAct = 0;
    VSetDprAccType(0); // as the main loop leaves it
    const int before = Mod(0).commands;
    QZ27x_PmaAdj(-1, -1, -1, 0);
    EXPECT_FALSE(GfxIsOpen());
    EXPECT_EQ(Mod(0).commands, before);
    // The kept board kind is the base board, so host access is switched on first.
    EXPECT_EQ(gDprAccType, 1);
}

// A module that does not answer: the link check's counters and the grid's settings show
// as not read, never as the words of an older reply.
TEST_F(PmaAdjTest, ReadingsOfADeadModuleShowAsNotRead) {
    UseScenario(R"({"modules": {"slots": {"0": {"never_ack": true}}}})");
    SetConsolePresenter(&rec);
    Select(0);
    keys.Type(" ");
    keys.Type("q", NowUs() + 1'000'000);
    QZ27x_Chk_J2fT9b_Lnk(0);
    EXPECT_TRUE(rec.FindRow(3, "A: --------"));
    EXPECT_FALSE(rec.FindRow(3, "A: 0"));
    EXPECT_TRUE(keys.Exhausted());

    keys.Type(" ");
    Run();
    EXPECT_EQ(Cols(2, 12, 14), " --"); // PGM1's PO1
    EXPECT_EQ(Cols(2, 28, 30), " --"); // its VOD
}

TEST_F(PmaAdjTest, GridShowsTheSettingsReadFromTheTransceivers) {
    Run();
    ASSERT_TRUE(GfxIsOpen());
    ExpectTexts({{1, 7, "LCH"},
                 {1, 12, "PO1 PO2 PR1 PR2 VOD DCG ACG VGA TRM"},
                 {1, 52, "<F1-F8> Module.....: A"},
                 {2, 52, "<1-4&*> Eye Pos....: 1"},
                 {4, 56, "<L> Loop Mode..: OFF"},
                 {5, 56, "<X> Brd/Mode...: KPC"},
                 {2, 2, "PGM1  20"},
                 {15, 2, "Vlk1  08"}});
    // Channel 20: VOD 25, DCG 10, ACG 10, VGA 2 at power-up.
    EXPECT_EQ(Cols(2, 12, 46), "+00 +00 +00 +00 +25 +10 +10 +02 +00");
    EXPECT_EQ(CellAt(2, 12).fg, 10);
    EXPECT_EQ(CellAt(2, 16).fg, 14);
    EXPECT_EQ(Cols(25, 3, 76), "# LCH=00 MOD=A        LCH=00 MOD=A        LCH=00 MOD=A        LCH=00 MOD=A");
}

TEST_F(PmaAdjTest, CursorMovesClampAndScrollTheWindow) {
    for (int i = 0; i < 5; ++i) keys.Type(KeyRight);
    keys.Type(KeyHome); // column 5 -> 0
    for (int i = 0; i < 3; ++i) keys.Type(KeyDown);
    keys.Type(KeyPgDn); // row 3 -> 19, window rows 6..19
    keys.Type(KeyEnd);  // last column, window columns 4..12
    Run();
    ExpectTexts({{2, 2, "MIX1  01"}, {15, 2, "Vlk7  14"}, {1, 12, "VOD DCG ACG VGA TRM HiR BwE SLR BwO"}});
    EXPECT_EQ(CellAt(15, 44).fg, 10); // row 19, BwO
    EXPECT_EQ(CellAt(14, 44).fg, 14);
    // A new visit starts at the first row and column again; they hold the cursor there.
    keys.Type(KeyUp);
    keys.Type(KeyLeft);
    Run();
    EXPECT_EQ(Cols(2, 2, 9), "PGM1  20");
    EXPECT_EQ(Cols(1, 12, 14), "PO1");
    EXPECT_EQ(CellAt(2, 12).fg, 10);
}

TEST_F(PmaAdjTest, PlusMinusStopAtTheRangeAndEnterWritesAValue) {
    for (int i = 0; i < 4; ++i) keys.Type(KeyRight); // VOD of channel 20
    for (int i = 0; i < 8; ++i) keys.Type("+");
    keys.Type(KeyRight); // DCG
    keys.Type(KeyEnter);
    keys.TypeText("12.4\r");
    keys.Type(KeyDown); // channel 18, DCG 10
    keys.Type("-");
    Run();
    EXPECT_EQ(X().Pma(20, kPmaVOD), 31);
    EXPECT_EQ(X().Pma(20, kPmaDCG), 12);
    EXPECT_EQ(X().Pma(18, kPmaDCG), 9);
    ExpectTexts({{2, 28, "+31"}, {2, 32, "+12"}, {3, 32, "+09"}});
    EXPECT_EQ(CellAt(3, 32).fg, 10);
    EXPECT_EQ(Cols(15, 66, 80), std::string(15, ' ')); // the prompt is cleared after use
}

TEST_F(PmaAdjTest, AValueEntryStaysOnItsRowAndOneItCannotReadIsSaidNotTaken) {
    for (int i = 0; i < 5; ++i) keys.Type(KeyRight); // DCG of channel 20
    keys.Type(KeyEnter);
    keys.TypeText("1O\rx");
    keys.Type(KeyEnter);
    keys.TypeText("123456789012345\rx"); // the field takes nine: still past the setting's range
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    const int before = X().Pma(20, kPmaDCG);
    Run();
    SetConsolePresenter(nullptr);
    EXPECT_EQ(X().Pma(20, kPmaDCG), before);
    EXPECT_EQ(rec.Errors(),
              (std::vector<std::string>{"Val not taken: 1O", "Number out of range, not taken: 123456789"}));
    ASSERT_NE(rec.FindRow(15, "Val? 123456789"), nullptr);
    EXPECT_EQ(rec.FindRow(15, "Val? 1234567890"), nullptr) << "the echo ends at column 79";
    EXPECT_EQ(rec.FindRow(16, "12345"), nullptr) << "nothing runs onto row 16";
    EXPECT_EQ(Cols(15, 66, 80), std::string(15, ' '));
}

TEST_F(PmaAdjTest, PlusOnTheGainWithHiRStopsAtItsFourBitTop) {
    int sx = 0;
    QZ27x_Wr_Emphasis(sx, 20, kPmaHiR, 1);
    QZ27x_Wr_Emphasis(sx, 20, kPmaACG, 14);
    for (int i = 0; i < 6; ++i) keys.Type(KeyRight); // ACG of channel 20
    for (int i = 0; i < 3; ++i) keys.Type("+");
    Run();
    int v = -1;
    QZ27x_Rd_Emphasis(sx, 20, kPmaACG, v);
    EXPECT_EQ(v, 15);
    EXPECT_EQ(Cols(2, 36, 38), "+15");
}

TEST_F(PmaAdjTest, FunctionKeysChangeTheGridModuleOnlyWhenActive) {
    gModAct = 0x0F;
    keys.Type(KeyF6); // slot 5 is not active
    keys.Type(KeyF3);
    Run();
    EXPECT_EQ(Cols(1, 73, 73), "C");
    EXPECT_GT(Mod(2).commands, 0);
    EXPECT_EQ(Mod(5).commands, 0);
    EXPECT_EQ(Cols(25, 16, 16), "A"); // slots keep their modules
}

TEST_F(PmaAdjTest, SelectAllFillsFourSlotsFromTheCursorRowOn) {
    keys.Type("*");
    keys.Type(KeyPgDn);
    keys.Type(KeyUp); // row 18
    keys.Type(KeyF2);
    keys.Type("S");
    Run();
    EXPECT_EQ(Cols(25, 3, 76), "# LCH=13 MOD=B      # LCH=14 MOD=B      # LCH=00 MOD=B      # LCH=00 MOD=B");
    EXPECT_EQ(gPmaSlotLch, (std::array<int, 4>{13, 14, 0, 0}));
}

TEST_F(PmaAdjTest, FullEyeScanDrawsTheSlotAndAKeyDuringItIsDropped) {
    SetGfxPngDir((tmp / "frames").string());
    keys.Type("S"); // slot 1: module A, channel 20
    keys.Type("E");
    keys.Type("Q"); // waiting already: the scan's poll takes it and drops it
    Run();
    ASSERT_TRUE(GfxIsOpen());
    EXPECT_EQ(X().Rx(20).At(0x5A0), 0x22);
    // The eye's frame, a clean centre and the closed top and bottom in grey.
    EXPECT_EQ(At(10, 255), 15);
    EXPECT_EQ(At(10 + 2 * 32 + 1 + 4, 255 + 70), 0);
    EXPECT_EQ(At(10 + 2 * 32 + 1 + 4, 255 + 2), 8);
    int classes[16] = {};
    for (int y = 256; y < 382; ++y)
        for (int x = 11; x < 139; ++x) ++classes[At(x, y) & 15];
    for (int c : {0, 14, 12, 1, 8}) EXPECT_GT(classes[c], 0) << "colour " << c;
    if (const char* out = std::getenv("K7Q_TEST_PNG_OUT"))
        std::filesystem::copy_file(GfxLastPng(), out, std::filesystem::copy_options::overwrite_existing);
}

TEST_F(PmaAdjTest, KeyDuringQuickEyesIsCarriedOut) {
    keys.Type("&");
    keys.Type("S");
    keys.Type("K");
    keys.Type("q"); // taken by the quick eye's poll and acted on: the screen closes
    QZ27x_PmaAdj(-1, -1, -1, 0);
    EXPECT_FALSE(GfxIsOpen());
    EXPECT_EQ(keys.Pending(), 0u);
    EXPECT_EQ(X().Rx(20).At(0x5A0), 0x22);
    // The poll after slot 1 stopped the pass: slot 2 (channel 18) was never scanned.
    EXPECT_EQ(X().Rx(18).At(0x5A0), 0);
}

TEST_F(PmaAdjTest, AutoQuickEyeFollowsEveryChange) {
    keys.Type("S");
    keys.Type("Y");
    for (int i = 0; i < 4; ++i) keys.Type(KeyRight);
    keys.Type("-");
    Later("Q");
    QZ27x_PmaAdj(-1, -1, -1, 0);
    EXPECT_EQ(X().Pma(20, kPmaVOD), 24);
    EXPECT_GT(X().countsStarted, 256); // a centre search at least
    EXPECT_EQ(Cols(3, 56, 73), "<Y> Auto QEye..: 1");
}

TEST_F(PmaAdjTest, PresetsFillTheSlotsOnce) {
    RunUntilKeysRunOut([] { QZ27x_PmaAdj(0x0300, -1, -1, 0); });
    RunUntilKeysRunOut([] { QZ27x_PmaAdj(-1, 4, 6, 0); });
    EXPECT_EQ(Cols(1, 73, 73), "D");
    EXPECT_EQ(gPmaSlotLch, (std::array<int, 4>{1, 2, 3, 4}));
    EXPECT_EQ(gPmaSlotMod, (std::array<int, 4>{3, 3, 3, 3}));
    EXPECT_EQ(gPmaEyeSel, 4);
}

TEST_F(PmaAdjTest, MainMenuMinusOpensTheScreen) {
    keys.Type("-", 10'000'000);
    keys.Type("Q", 10'000'000);
    try {
        MainMenu("");
    } catch (const NoMoreKeys&) {
    } catch (const ProgramEnded&) {
    }
    EXPECT_FALSE(GfxIsOpen());
    EXPECT_GT(X().Rx(20).requests, 0);
}

} // namespace
} // namespace k7q::test
