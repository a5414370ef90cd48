#include "baseboard/dpredit.h"
#include "baseboard/hpslwmenu.h"
#include "baseboard/memaccess.h"
#include "baseboard/y5linkmenu.h"

#include "hwaccess/failrule.h"
#include "sim/baseboard.h"
#include "sim/hpslw.h"
#include "sim/modfpga.h"
#include "sim/y5link.h"
#include "support/wrapwatch.h"
#include "tb_fixture.h"
#include "ui/numtext.h"

namespace k7q::test {
namespace {

class RawToolsTest : public TbTest {
protected:
    uint8_t& Mbx(int slot, int offset) { return unit().board(slot / 4 + 1).MailboxOf(slot)[offset]; }
    // The memory access menu's I2C scan of the selected module, and a key that leaves it.
    void ScanI2c() {
        keys.Type("I");
        keys.Type("x");
        keys.Type("Q");
        RunScreen(T9b_MemAccessMenu);
    }
};

// ---- Memory and register access -----------------------------------------------------

TEST_F(RawToolsTest, MemAccessFirstScreenAndSteps) {
    unit().module(0).regs.Poke(0x1004, 0x11223344);
    for (const char* k : {"+", "R", "+", "T", "+"}) keys.Type(k);
    keys.Type("Q");
    RunScreen(T9b_MemAccessMenu);
    ASSERT_FALSE(rec.frames.empty());
    const Console& first = rec.frames.front().con;
    ExpectTexts(first, {{6, 1, " <A>  Address...........0x1004"},
                        {7, 1, " <D>  Data for write....0x00000004"},
                        {9, 1, " Result previous read...0x12"},
                        {15, 14, "0x310"},
                        {16, 38, "----"},
                        {1, 55, "1"}});
    // Width 1 steps by 1; after R the result has 8 digits and "+" steps by 4; after T by 1.
    EXPECT_TRUE(Shown(6, "0x1005"));
    EXPECT_TRUE(Shown(9, "0x00112233"));
    EXPECT_TRUE(Shown(6, "0x1009"));
    EXPECT_TRUE(Shown(9, "0x00 "));
    EXPECT_EQ(Row(6).substr(0, 30), " <A>  Address...........0x100A");
}

TEST_F(RawToolsTest, MemAccessResultOfAReadThatFailedIsNotShown) {
    Use(R"({"modules": {"slots": {"0": {"never_ack": true}}}})");
    keys.Type("R");
    keys.Type(" "); // the message
    keys.Type("Q");
    RunScreen(T9b_MemAccessMenu);
    EXPECT_EQ(Row(9).substr(0, 34), " Result previous read...0x--------");
}

TEST_F(RawToolsTest, MemAccessWindowsAndPcIo) {
    keys.Type("B");
    Line("60");
    keys.Type("Z");
    Line("");
    keys.Type("X");
    Line("");
    keys.Type("Z");
    Line("312");
    keys.Type("P");
    Line("1F");
    keys.Type("Y");
    keys.Type("Q");
    RunScreen(T9b_MemAccessMenu);
    EXPECT_TRUE(Shown(4, " <B>  Dpr Base add wr ..0x060"));
    EXPECT_TRUE(Shown(5, " <K>  Dpr Base add rd ..0x060"));
    EXPECT_TRUE(Shown(15, " <Z> IO Add: 0x000"));
    EXPECT_EQ(WritesTo(0x000), std::vector<int>{}); // the empty X wrote nothing
    EXPECT_EQ(WritesTo(0x313), std::vector<int>{0x1F});
    EXPECT_EQ(Row(15).substr(13, 5), "0x312");
    EXPECT_EQ(Row(15).substr(37, 4), "0x1F");
    // Index 0x1F of board 2 is slot 7's link status, 1 while its module runs.
    EXPECT_EQ(Row(16).substr(37, 4), "0x01");
}

TEST_F(RawToolsTest, I2cScanListsTheScenarioDevices) {
    Use(R"({"modules": {"slots": {"0": {"eeprom": {"fitted": false},
                                                "i2c_devices": [{"bus": 0, "address": "0x50"},
                                                                 {"bus": 2, "address": "0xA4"},
                                                                 {"bus": 2, "address": 6}]}}}})");
    ScanI2c();
    EXPECT_TRUE(Shown(1, "Scan I2C Bus0:"));
    EXPECT_TRUE(Shown(3, "50  "));
    EXPECT_TRUE(Shown(5, "Scan I2C Bus1:"));
    const auto* f = rec.FindRow(9, "Scan I2C Bus2:");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->con.RowText(7).find_first_not_of(' '), std::string::npos); // bus 1: nothing
    EXPECT_EQ(f->con.RowText(11).substr(0, 8), "06  A4  ");
    // The default unit answers on bus 1 at 0xA0.
    Use("{}");
    rec.frames.clear();
    ScanI2c();
    EXPECT_TRUE(Shown(7, "A0  "));
}

TEST_F(RawToolsTest, I2cScanOfABusFullOfDevicesStaysInsideTheScreen) {
    // 41 devices on bus 0: twenty addresses fill a row to column 80, the next starts a row.
    std::string devices;
    for (int a = 0x10; a <= 0x60; a += 2) devices += R"(, {"bus": 0, "address": )" + std::to_string(a) + "}";
    Use(R"({"modules": {"slots": {"0": {"eeprom": {"fitted": false}, "i2c_devices": [)" + devices.substr(2) +
        "]}}}}");
    WrapWatch wraps;
    ScanI2c();
    EXPECT_EQ(wraps.Found(), "");
    const auto* f = rec.FindRow(7, "Scan I2C Bus1:");
    ASSERT_NE(f, nullptr);
    auto row = [&](int r) {
        const std::string t = f->con.RowText(r);
        return t.substr(0, t.find_last_not_of(' ') + 1);
    };
    EXPECT_EQ(row(3).substr(0, 8), "10  12  ");
    EXPECT_EQ(row(3).substr(76), "36");
    EXPECT_EQ(row(4).substr(0, 4), "38  ");
    EXPECT_EQ(row(4).substr(76), "5E");
    EXPECT_EQ(row(5), "60");
    EXPECT_EQ(row(6), "");
}

// ---- HPS lightweight access -----------------------------------------------------------

TEST_F(RawToolsTest, HpsLwPatterns) {
    auto pat = [](int n) {
        int b[16];
        HpsLw_Pattern(n, b);
        return std::vector<int>(b, b + 16);
    };
    struct Case {
        int n, first, second, last;
    } cases[] = {
        {0, 0, 0, 0}, {3, 3, 3, 3}, {4, 0x00, 0x11, 0xFF}, {5, 0x00, 0x10, 0xF0}, {6, 0xFF, 0xFF, 0xFF}};
    for (const auto& c : cases) {
        const auto v = pat(c.n);
        EXPECT_EQ(v[0], c.first) << c.n;
        EXPECT_EQ(v[1], c.second) << c.n;
        EXPECT_EQ(v[15], c.last) << c.n;
    }
    // Seeded by the number: the same bytes every time for the same number.
    EXPECT_EQ(pat(7), pat(7));
    EXPECT_EQ(pat(-5), pat(-5));
    EXPECT_NE(pat(7), pat(8));
}

TEST_F(RawToolsTest, HpsLwFirstScreenAndDprMailbox) {
    unit().module(0).regs.Poke(0x20000, 0x44332211);
    keys.Type("D");
    keys.Type("8");
    keys.Type("*");
    keys.Type("x");
    keys.Type("Q");
    RunScreen(T9b_HpsLwMenu);
    const Console& first = rec.frames.front().con;
    ExpectTexts(first, {{4, 22, "020000"}, {8, 60, "16"}, {9, 60, "0"}, {10, 60, "04"}, {11, 60, "020000"}});
    EXPECT_EQ(first.RowText(13).substr(0, 67),
              " <Up><Dn> WrPat..: 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF ");
    EXPECT_EQ(first.RowText(15).substr(0, 31), " Dump ...........: 11 22 33 44 ");
    EXPECT_TRUE(Anywhere("DprPC: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F"));
    EXPECT_TRUE(Anywhere("Dpr8K: FF FE FD FC FB FA F9 F8 F7 F6 F5 F4 F3 F2 F1 F0"));
    EXPECT_EQ(Mbx(0, 200), 200);
    EXPECT_EQ(unit().hpsLw(0).dpr8k[200], 0x37);
    EXPECT_EQ(unit().hpsLw(1).stores, 0);
}

// A module that stops answering: nothing it did not give is shown as its bytes.
TEST_F(RawToolsTest, HpsLwShowsNothingItDidNotRead) {
    struct Case {
        int after;
        std::vector<std::string> keys;
        int row;
        std::string text;
    } cases[] = {
        {0, {" "}, 15, " Dump ...........: -- -- -- -- "},
        {1, {" "}, 5, " <T> Select TP_regl: --"},
        {3, {"4", " "}, 14, " Data From Read..: -- -- -- -- "},
        {3, {"*", " ", "x"}, 0, "DprPC: -- -- -- -- "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        UseScenario("{}");
        ForgetFailures();
        Ready();
        unit().module(0).StopAckAfter(c.after);
        rec.frames.clear();
        keys.Clear();
        for (const auto& k : c.keys) keys.Type(k);
        keys.Type("Q");
        RunScreen(T9b_HpsLwMenu);
        EXPECT_EQ(Errors().size(), 1u);
        if (c.row > 0) {
            EXPECT_TRUE(Shown(c.row, c.text));
        } else {
            EXPECT_TRUE(Anywhere(c.text));
        }
    }
}

TEST_F(RawToolsTest, HpsLw64BitWritesAndShortCounts) {
    keys.Type("N");
    Line("12");
    keys.Type("3");
    keys.Type("Q");
    RunScreen(T9b_HpsLwMenu);
    const auto& regs = unit().module(0).regs;
    for (int i = 0; i < 12; ++i) EXPECT_EQ(regs.Peek(0x20000 + i, 1), static_cast<uint32_t>(i * 17)) << i;
    EXPECT_EQ(regs.Peek(0x2000C, 4), 0u);
    bool seen = false;
    for (const auto& r : unit().module(0).log) seen = seen || (r.cmd == 0x2E && r.p1 == 0x8B && r.p2 == 11);
    EXPECT_TRUE(seen);
}

TEST_F(RawToolsTest, HpsLwLoopModes) {
    keys.Type("l");
    keys.Type("3");
    keys.Type("x", 100'000); // the loop runs back to back until a key
    keys.Type("Q");
    RunScreen(T9b_HpsLwMenu);
    // Mode 2: each repeat starts one byte further on.
    std::vector<uint32_t> starts;
    for (const auto& r : unit().module(0).log)
        if (r.cmd == 0x2E && r.p1 == 0x8B) starts.push_back(r.addr);
    ASSERT_GT(starts.size(), 300u);
    for (size_t i = 0; i < 300; ++i) EXPECT_EQ(starts[i], 0x20000 + (i & 0xFF)) << i;
}

// ---- Controller link ------------------------------------------------------------------

TEST_F(RawToolsTest, Y5LinkGeneratorsReachTheOtherEnd) {
    keys.Type("P");
    Line("1234");
    keys.Type("R", 10'000);
    Line("20");
    keys.Type("Q", 3'000'000);
    RunScreen([] { T9b_Y5LinkMenu(1); });
    EXPECT_EQ(unit().y5Link(5).y5.pattern, 0x1234);
    EXPECT_EQ(unit().y5Link(5).y5.rate, 20);
    EXPECT_EQ(Row(5).substr(70, 3), "234");
    EXPECT_EQ(Row(5).substr(54, 2), "20");
    // Five bits in the pattern: the module end counts fatal errors, nothing at its own end.
    EXPECT_GT(unit().y5Link(5).mod.Count(2), 0);
    EXPECT_EQ(unit().y5Link(5).y5.Count(0), 0);
    const std::string modRow = Row(16 + 5).substr(20, 24);
    EXPECT_EQ(modRow.substr(0, 11), "000     000");
    EXPECT_NE(modRow.substr(16, 3), "000");
    EXPECT_EQ(Row(5 + 5).substr(20, 27), "000     000     000       1");
    EXPECT_EQ(gCurMod, 0);
}

TEST_F(RawToolsTest, Y5ModuleCountsNotReadShowAsDashes) {
    Use(R"({"modules": {"slots": {"2": {"never_ack": true}}}})");
    keys.Type(" ", 500'000); // the message
    keys.Type("Q", 1'000'000);
    RunScreen([] { T9b_Y5LinkMenu(1); });
    EXPECT_EQ(Row(16 + 2).substr(20, 19), "---     ---     ---");
    EXPECT_EQ(Row(16 + 1).substr(20, 11), "000     000");
    EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(RawToolsTest, Y5PatternBytesAndModuleGenerator) {
    keys.Type("P");
    Line("1234");
    keys.Type("S", 10'000);
    Line("7");
    keys.Type("A", 20'000);
    Line("1");
    keys.Type(KeyEsc, 2'000'000);
    RunScreen([] { T9b_Y5LinkMenu(1); });
    // Index 17 + 4k takes the low byte, 18 + 4k the high byte (slot 1: k = 1).
    const auto& t = unit().Trace();
    bool low = false, high = false;
    for (size_t i = 1; i < t.size(); ++i) {
        if (!t[i].write || t[i].port != 0x310 || !t[i - 1].write || t[i - 1].port != 0x311) continue;
        low = low || (t[i - 1].value == 21 && t[i].value == 0x34);
        high = high || (t[i - 1].value == 22 && t[i].value == 0x12);
    }
    EXPECT_TRUE(low);
    EXPECT_TRUE(high);
    EXPECT_EQ(unit().module(3).regs.Peek(0x1100), 0x00010007u);
    EXPECT_GT(unit().y5Link(3).y5.Count(0), 0);
}

// ---- Dual-port-RAM editors ----------------------------------------------------------

TEST_F(RawToolsTest, RandomFillChecksCleanAndCountsOneFlippedByte) {
    int view = 0, module = 0;
    keys.Type("X");
    keys.Type("K");
    keys.Type("Q");
    RunScreen([&] { Dpr_EditPc("K7Q", view, module); });
    EXPECT_TRUE(Shown(3, "Test OK"));
    EXPECT_NE(Mbx(0, 128), 0); // the seed byte
    Mbx(0, 5000) ^= 0x10;
    rec.frames.clear();
    keys.Type("K");
    keys.Type("x");
    keys.Type("Q");
    RunScreen([&] { Dpr_EditPc("K7Q", view, module); });
    EXPECT_TRUE(Shown(4, "Test Fail - Ner: 1"));
    EXPECT_TRUE(Shown(2, "9C            8"));
    // The FPGA face checks the same memory.
    int errors = -1;
    Dpr_FillFpga(2, 0);
    Dpr_ChkFpga(2, 0, errors);
    EXPECT_EQ(errors, 0);
    Mbx(0, 7000) ^= 1;
    Dpr_ChkFpga(2, 0, errors);
    EXPECT_EQ(errors, 1);
    Dpr_ChkRndPc(0, errors);
    EXPECT_EQ(errors, 1);
}

// A module that stops answering part-way through the check leaves the rest of its memory not
// compared: the check fails without a count of errors it did not find, and the fill-and-check
// loop shows dashes where a count stands, then stops.
TEST_F(RawToolsTest, ACheckCutShortCountsNoErrors) {
    int errors = 0;
    Dpr_FillFpga(3, 0);
    unit().module(0).DieAfter(40);
    keys.Type(" ", 500'000); // the module's message
    Dpr_ChkFpga(3, 0, errors);
    EXPECT_EQ(errors, kNotCompared);
    EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(RawToolsTest, FacesShowEachOthersWrites) {
    int view = 0, module = 0;
    keys.Type(KeyRight);
    keys.TypeText("A5");
    keys.Type("Q");
    RunScreen([&] { Dpr_EditFpga(view, module); });
    EXPECT_EQ(Mbx(0, 1), 0xA5);
    Mbx(0, 0x123) = 0x5C;
    keys.Type(KeyPgDn);
    keys.Type("Q");
    RunScreen([&] { Dpr_EditPc("K7Q", view, module); });
    EXPECT_TRUE(Shown(3, "0000  00 A5 "));
    EXPECT_EQ(Row(5).substr(0, 4), "0120");
    EXPECT_EQ(Row(5).substr(15, 2), "5C");
}

TEST_F(RawToolsTest, EditModes) {
    struct Case {
        int start;
        std::vector<std::string> keys;
        int want;
    } cases[] = {
        {0x00, {"S", "3"}, 0x08},      {0x00, {"S", "9"}, 0x80},      {0xFF, {"R", "0"}, 0xFE},
        {0x0F, {"T", "F"}, 0x8F},      {0x11, {"H", "3", "C"}, 0x3C}, {0xF8, {"P", "4", "+"}, 0xFF},
        {0x05, {"P", "3", "-"}, 0x00}, {0x42, {"P", "3"}, 0x42},      {0x42, {"+"}, 0x43},
    };
    for (const auto& c : cases) {
        Mbx(0, 0) = static_cast<uint8_t>(c.start);
        int view = 0, module = 0;
        for (const auto& k : c.keys) keys.Type(k);
        keys.Type("Q");
        RunScreen([&] { Dpr_EditPc("K7Q", view, module); });
        EXPECT_EQ(Mbx(0, 0), c.want) << c.keys.back();
    }
}

// The FPGA face of a module that does not answer: its bytes show as not read, and a bit
// or step key writes nothing derived from them.
TEST_F(RawToolsTest, FpgaFaceOfAModuleThatDoesNotAnswer) {
    Use(R"({"modules": {"slots": {"0": {"never_ack": true}}}})");
    int view = 0, module = 0;
    keys.Type(" "); // the message
    keys.Type("S");
    keys.Type("3");
    keys.Type("+");
    keys.Type("Q");
    const int doorbells = unit().board(1).doorbells;
    RunScreen([&] { Dpr_EditFpga(view, module); });
    EXPECT_TRUE(Shown(3, "0000  -- -- -- --"));
    EXPECT_EQ(CellAt(3, 10).fg, 12);
    // The first read of the view, and nothing after it.
    EXPECT_EQ(unit().board(1).doorbells, doorbells + 1);
    EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(RawToolsTest, AllModulesSelectedUsesTheFirstActiveSlot) {
    Ready(0, 0xFC);
    int all = -1;
    VSelMod(all);
    unit().ClearTrace();
    int view = 0, module = 0;
    keys.Type("N");
    keys.TypeText("77");
    keys.Type("I");
    keys.Type("Q");
    const int doorbells = unit().board(1).doorbells;
    RunScreen([&] { Dpr_EditPc("K7Q", view, module); });
    EXPECT_EQ(gCurMod, 2);
    EXPECT_EQ(Mbx(2, 0x101), 0x01); // the address pattern reached slot 2
    EXPECT_EQ(Mbx(2, 0), 0x77);
    // The window of "all" (0x20) would have hit the page register and the doorbell.
    const auto& t = unit().Trace();
    for (size_t i = 1; i < t.size(); ++i) {
        if (t[i].write && t[i].port == 0x31E && t[i - 1].port == 0x31F && t[i - 1].value == 14) {
            EXPECT_NE(t[i].value, 0x20) << i;
        }
    }
    // Gen INT: a 0 then a 1 at the doorbell address.
    EXPECT_EQ(unit().board(1).doorbells, doorbells + 1);
}

TEST_F(RawToolsTest, FpgaEditorSizeAndLastView) {
    int view = 0, module = 0;
    keys.Type(KeyF9);
    Line("2000");
    keys.Type(KeyX55);
    keys.Type(KeyF9);
    Line("10");
    keys.Type("x");
    keys.Type("Q");
    RunScreen([&] { Dpr_EditFpga(view, module); });
    EXPECT_TRUE(Shown(3, "1F00"));
    EXPECT_TRUE(Shown(18, "1FF0"));
    EXPECT_EQ(view, 7936);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "Number out of range, not taken: 10");
}

TEST_F(RawToolsTest, PageDump) {
    Mbx(0, 3 * 32 + 17) = 0xAB;
    keys.Type(KeyPgDn);
    keys.Type(KeyPgDn);
    keys.Type(KeyPgDn);
    keys.Type(KeyPgUp);
    keys.Type(KeyPgDn);
    keys.Type("Q");
    RunScreen(Dpr_PageDump);
    EXPECT_EQ(Row(1).substr(0, 70), "    00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F     32-Byte_Pg:003");
    EXPECT_EQ(Row(4).substr(0, 10), "01  00 AB ");
}

} // namespace
} // namespace k7q::test
