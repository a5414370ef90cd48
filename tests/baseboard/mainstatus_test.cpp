/*
 * Checks the main status screen as text. One test builds the second row as a string from global
 * state and a simulated genlock; the others draw the whole screen and read back characters,
 * colours and the port trace. The fixture sets the globals first, and a test overrides them before
 * it draws.
 */
#include "baseboard/mainstatus.h"

#include "baseboard/genlock.h"
#include "state/globals.h"
#include "support/fixture.h"

namespace k7q::test {
namespace {

class MainStatusTest : public K7qTest {
protected:
    void SetUp() override {
        K7qTest::SetUp();
        gNCodV = 8;
        gMod0 = 0;
        gMod1 = 7;
        gBrdIdStr = "D0C00C.D0C00C";
        gPort2A5Ok = 1;
    }
    void Draw() {
        int addr = 0, spare = 16;
        DisMainStatus(addr, spare);
    }
};

TEST_F(MainStatusTest, Row2ForSeveralUnits) {
    struct Case {
        const char* scenario;
        int hdMd, n1125, hz50, stdExt, nCodV, beep;
        std::string tail; // the text from the standard field on
    } cases[] = {
        {R"({"genlock": {"input_std": 3}})", 1, 0, 1, 0, 8, 1, "1080i-50 Glk:S3  F:1  "},
        {R"({"genlock": {"input_std": 3, "locked": false}})", 1, 0, 1, 0, 8, 1, "1080i-50 Glk:S3! F:1  "},
        {R"({"genlock": {"input_std": -1}})", 1, 1, 0, 0, 8, 0, " 720p-60 Glk:Sx! F:1 !"},
        {R"({"genlock": {"input_std": 6}})", 0, 0, 0, 0x95, 8, 1, "1080p-60 Glk:S6  F:1  "},
        {R"({})", 0, 1, 1, 0, 0, 1, " 625i-50 Glk:S6  F:1  "},
    };
    for (const auto& c : cases) {
        UseScenario(c.scenario);
        gHdMd = c.hdMd;
        gn1125 = c.n1125;
        g50Hz = c.hz50;
        gStdExt = c.stdExt;
        // Zero turns the expected "V:18" into "V:--"; both are equally wide, so the later columns
        // stay put.
        gNCodV = c.nCodV;
        gBeepMode = c.beep;
        std::string row = MainStatusRow2();
        std::string modules = c.nCodV ? "V:18 D0C00C.D0C00C" : "V:-- D0C00C.D0C00C";
        EXPECT_EQ(row, "  " + modules + std::string(10, ' ') + "A:00.00.00 H:00.0 R:0   " + "   " + c.tail)
            << c.scenario;
    }
}

TEST_F(MainStatusTest, DrawsRowsFramesAndDumpPlaceholders) {
    gCurRbf = "T9B_FPGA_LOOP^2026";
    gCodeSubDir = ".\\Test_fpll_6G";
    Draw();
    EXPECT_EQ(Row(1), "\xDA" + std::string(78, '\xC4') + "\xBF");
    EXPECT_EQ(Row(4), "\xC3" + std::string(78, '\xC4') + "\xB4");
    EXPECT_EQ(Row(13), "\xC0" + std::string(78, '\xC4') + "\xD9");
    std::string rbf = "T9B_FPGA_LOOP^2026";
    // The name field is 45 wide: 18 characters of name plus 27 blanks. The directory loses its
    // leading ".\" and is padded to 17.
    EXPECT_EQ(Row(3).substr(0, 78),
              "\xB3 CurRbf:" + rbf + std::string(45 - rbf.size(), ' ') + "   Dir:" + "Test_fpll_6G     ");
    EXPECT_EQ(Row(5).substr(0, 10), "\xB3  0000   ");
    // Rows 5 to 12 each stand for 16 bytes, so the eighth starts at 7 * 16 = 0x70.
    EXPECT_EQ(Row(12).substr(3, 4), "0070");
    EXPECT_EQ(Row(5).substr(10, 51), std::string(48, '-').replace(0, 48, "-- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- ") + "   ");
    EXPECT_EQ(Row(5).substr(61, 16), std::string(16, '.'));
    EXPECT_EQ(CellAt(2, 3).fg, 10);
    EXPECT_EQ(CellAt(6, 5).fg, 7);
    EXPECT_EQ(CurFg(), 7);
}

TEST_F(MainStatusTest, ShortCodeDirectoryShowsBlanks) {
    gCodeSubDir = ".\\";
    Draw();
    EXPECT_EQ(Row(3).substr(57, 21), "Dir:" + std::string(17, ' '));
}

TEST_F(MainStatusTest, ReadsOnlyThreeGenlockRegisters) {
    // Drops earlier accesses, so the trace holds just what Draw causes.
    unit().ClearTrace();
    Draw();
    std::vector<int> indexes;
    for (const auto& t : unit().Trace()) {
        if (t.write) {
            ASSERT_EQ(t.port, 0x301);
            indexes.push_back(t.value);
        }
    }
    EXPECT_EQ(indexes, (std::vector<int>{18, 2, 3}));
}

} // namespace
} // namespace k7q::test
