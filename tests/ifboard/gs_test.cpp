// GS chips behind the interface-board PICs: GSPI frames and register access, register
// sets and their files, and the eye capture, against the simulated GS chain.
#include "hwaccess/if_fixture.h"
#include "hwaccess/ifdebug.h"
#include "hwaccess/ifpic.h"
#include "ifboard/gsaccess.h"
#include "ifboard/gseye.h"
#include "ifboard/gsregset.h"
#include "platform/console.h"
#include "state/globals.h"
#include "ui/numtext.h"

#include <filesystem>
#include <fstream>

namespace k7q::test {

namespace fs = std::filesystem;

class GsTest : public IfTest {
protected:
    void SetUp() override {
        IfTest::SetUp();
        UseGs("");
    }
    // Slot 0: a ZQVA GS board of variant 0x20 (fields of slot 0 added); slot 4: a TQVA GS
    // board of type 2 and variant 0 in debug mode at 115200 baud.
    void UseGs(const std::string& slot0, const std::string& slot4 = "") {
        Use(R"({"ifboards": {"slots": {"0": {"type": 5)" + slot0 + R"(}, "4": {"family": "TQVA", "type": 2,
            "state": "debug115")" +
            slot4 + "}}}}");
        sx = 0;
        Zqva_EnterDebug(sx);
        Sent(0);
    }
    void Tqva() {
        int m = 4;
        VSelMod(m);
        Tqva_ComIni(115200);
        Sent(4);
    }
    sim::GsChain& Chain(int slot = 0) { return *Pic(slot).gs; }
    bool ScreenHas(const std::string& text) {
        for (int r = 1; r <= 25; ++r)
            if (Row(r).find(text) != std::string::npos) return true;
        return false;
    }
    void WriteText(const std::string& name, const std::string& text) {
        std::ofstream(name, std::ios::binary) << text;
    }
    int sx = 0;
};

TEST(GspiFrameTest, FieldsPackIntoSixBytes) {
    struct Case {
        int read, flag30, unit, address, data;
        std::array<int, 6> want;
    } cases[] = {
        {1, 0, 1, 0x7304, 0, {0xA0, 0x80, 0x73, 0x04, 0x00, 0x00}},
        {0, 0, 0, 0, 0x4000, {0x20, 0x00, 0x00, 0x00, 0x40, 0x00}},
        {0, 1, 31, 0x7F, 0xAD00, {0x6F, 0x80, 0x00, 0x7F, 0xAD, 0x00}},
        {1, 0, 2, 0x1ABCDEF, 0x12345, {0xA1, 0x2B, 0xCD, 0xEF, 0x23, 0x45}}, // bits above 22 and 15 lost
    };
    for (const auto& c : cases)
        EXPECT_EQ(GspiFrame(c.read, c.flag30, c.unit, c.address, c.data), c.want) << std::hex << c.address;
}

TEST_F(GsTest, RegisterAccessOnTheChainOfBothFamilies) {
    // Power-up numbering 1-4: EQ1, CD1, EQ2, CD2; the variant 0x20 puts registers low.
    int v = 0;
    gGsDbg = 2;
    Zqva_GS_Spi(sx, 1, 0, 1, 0x81, 0, v);
    EXPECT_EQ(Sent(0), Bytes({0x1B, 0x0E, 6, 0xA0, 0x80, 0x00, 0x81, 0x00, 0x00}));
    EXPECT_EQ(v, 0x020E);
    Zqva_GS_Spi(sx, 1, 0, 2, 0x81, 0, v);
    EXPECT_EQ(v, 0x120E); // a cable driver
    // A write clocks out the old value; the chip keeps the new one; read-only words stay.
    Zqva_GS_Spi(sx, 0, 0, 3, 0x2A, 0x55, v);
    EXPECT_EQ(v, 0x0010);
    EXPECT_EQ(Chain().chips[2].regs[0x2A], 0x55);
    Zqva_GS_Spi(sx, 0, 0, 3, 0x81, 0x1111, v);
    Zqva_GS_Spi(sx, 1, 0, 3, 0x81, 0, v);
    EXPECT_EQ(v, 0x020E);
    Zqva_GS_Spi(sx, 1, 0, 3, 0x86, 0, v);
    EXPECT_EQ(v, 0x0003); // locked
    Zqva_GS_Spi(sx, 1, 0, 9, 0x81, 0, v);
    EXPECT_EQ(v, 0xFFFF); // nobody holds unit 9
    EXPECT_FALSE(ScreenHas("DW"));
    EXPECT_EQ(keys.Pending(), 0u);

    // Slot 4 has variant 0: its registers sit in the 0x7300 block. The broadcast reset leaves every chip at
    // unit 0 with its defaults; the sequence numbers them again without a trace and keeps the switch.
    Tqva();
    Tqva_GS_Spi(0, 0, 1, 0x732A, 0x77, v);
    Tqva_GS_Spi(0, 1, 0, 0x7F, 0xAD00, v);
    for (const auto& c : Chain(4).chips) EXPECT_EQ(c.unit, 0);
    Tqva_GS_Spi(1, 0, 1, 0x732A, 0, v);
    EXPECT_EQ(v, 0xFFFF);
    // Every chip is at unit 0 now: the first in the chain answers for it.
    Tqva_GS_Spi(1, 0, 0, 0x7381, 0, v);
    EXPECT_EQ(v, 0x020E);
    Sent(4);
    Tqva_GS_SetUnitAdd();
    const std::string s = Sent(4);
    ASSERT_EQ(s.size(), 5u * 9);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(s.substr(9 * k + 7, 2), Bytes({(k ? k : 0x4000) >> 8, (k ? k : 0x4000) & 0xFF})) << k;
    EXPECT_EQ(gGsDbg, 2);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(Chain(4).chips[p].unit, p + 1);
    Tqva_GS_Spi(1, 0, 1, 0x732A, 0, v);
    EXPECT_EQ(v, 0x0010);
}

TEST_F(GsTest, TypeFortyNumbersItsCableDriversFirst) {
    UseGs(R"(, "type": 40)");
    int v = 0;
    Zqva_GS_SetUnitAdd(sx);
    Zqva_GS_Spi(sx, 1, 0, 1, 0x81, 0, v);
    EXPECT_EQ(v, 0x120E);
    Zqva_GS_Spi(sx, 1, 0, 4, 0x81, 0, v);
    EXPECT_EQ(v, 0x020E);
}

TEST_F(GsTest, EchoErrorIsTracedOnlyWithTheSwitchAtTwo) {
    UseGs(R"(, "gs": {"flip_echo": true})");
    int v = 0;
    gGsDbg = 0;
    EXPECT_FALSE(Zqva_GS_Spi(sx, 1, 0, 1, 0x81, 0, v)); // nothing traced
    EXPECT_FALSE(ScreenHas("DW/DR Match not OK"));
    EXPECT_EQ(v, 0x020E);

    gGsDbg = 2;
    keys.Type(" ");
    Locate(1, 1);
    EXPECT_TRUE(Zqva_GS_Spi(sx, 1, 0, 1, 0x81, 0, v));
    EXPECT_TRUE(ScreenHas("DW/DR Match not OK"));
    EXPECT_TRUE(ScreenHas("DW: A0 80 00 81 00 00 "));
    EXPECT_TRUE(ScreenHas("DR: A0 81 00 81 02 0E "));
    EXPECT_EQ(keys.Pending(), 0u); // the key was waited for
    EXPECT_EQ(v, 0x020E);          // and the result returned all the same
}

TEST_F(GsTest, SetFileReaderWriterAndRoundTrip) {
    WriteText("a.dat", "#First\r\n  # Title\r\n\r\n; note\r\n"
                       "  <reg name=\"X\" x=\"1\" addr=\"04\" data=\"1a\" />\r\n"
                       "<REG NAME=\"_X\" ADDR=\"4\" DATA=\"zz\" />\r\n"
                       "<REG NAME=\"Half\" DATA=\"1\" />\r\n"
                       "<Reg Name=\"Big\" Addr=\"81g\" Data=\"FFFF\"/>\r\n");
    gRegVal[5][3] = 0x99;
    Tqva_GS_LdRegVal("a.dat", 5);
    EXPECT_EQ(gRegSetTitle[5], " Title");
    ASSERT_EQ(gRegNbr[5], 3);
    EXPECT_EQ(gRegName[5][0], "X");
    EXPECT_EQ(gRegAdd[5][0], 0x7304);
    EXPECT_EQ(gRegVal[5][0], 0x1A);
    EXPECT_EQ(gRegAdd[5][1], 4);
    EXPECT_EQ(gRegVal[5][1], 0);
    EXPECT_EQ(gRegAdd[5][2], 0x7381);
    EXPECT_EQ(gRegVal[5][3], 0x99); // beyond the count: untouched

    Tqva_GS_SvRegVal("b.dat", 5);
    std::ifstream f("b.dat", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(f)), {});
    EXPECT_EQ(text, "# Title\r\n    <REG name=\"X\" addr=\"7304\" data=\"1A\" />\r\n"
                    "    <REG name=\"_X\" addr=\"4\" data=\"0\" />\r\n"
                    "    <REG name=\"Big\" addr=\"7381\" data=\"FFFF\" />\r\n \r\n \r\n");
    Tqva_GS_LdRegVal("b.dat", 6);
    EXPECT_EQ(gRegSetTitle[6], gRegSetTitle[5]);
    EXPECT_EQ(gRegNbr[6], 3);
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(gRegName[6][j], gRegName[5][j]);
        EXPECT_EQ(gRegAdd[6][j], gRegAdd[5][j]);
        EXPECT_EQ(gRegVal[6][j], gRegVal[5][j]);
    }

    // More than 256 elements: the first 256 kept, the number found named.
    std::string many;
    for (int i = 0; i < 300; ++i)
        many += "<REG name=\"_R\" addr=\"1\" data=\"" + std::to_string(i % 10) + "\" />\r\n";
    WriteText("many.dat", many);
    AnswerErrors(1);
    Tqva_GS_LdRegVal("many.dat", 7);
    EXPECT_EQ(gRegNbr[7], 256);
    EXPECT_EQ(rec.Errors().back(), "Sub Tqva_GS_LdRegVal - gRegAdd Dim error  300");

    // The message that ends the program waits for a key pressed while it is up, and
    // the reason outlives the screen.
    keys.Type(" ");
    keys.Type("x", NowUs() + 1'000'000);
    EXPECT_EQ(ExpectEnd([] { Tqva_GS_LdRegVal("none.dat", 1); }), 0);
    EXPECT_EQ(rec.Errors().back(), "none.dat - File not found!");
    EXPECT_EQ(keys.Pending(), 0u);
    EXPECT_EQ(TakeNotices(), std::vector<std::string>{"none.dat - File not found!"});
}

TEST_F(GsTest, ShippedSetFilesEndTheirLinesInCrLfAndLfReadsTheSame) {
    for (const char* name : {"GS121xx.dat", "GS122xx.dat"}) {
        SCOPED_TRACE(name);
        std::ifstream in(fs::path(K7Q_DATA_DIR) / name, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        ASSERT_FALSE(text.empty());
        ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
        std::string lf;
        for (size_t at = 0; at < text.size(); ++at) {
            if (text[at] == '\n') {
                EXPECT_EQ(at > 0 ? text[at - 1] : 0, '\r') << "line end at " << at;
            }
            if (text[at] != '\r') lf += text[at];
        }
        // The same set read from a copy with LF line ends.
        WriteText("lf.dat", lf);
        Tqva_GS_LdRegVal((fs::path(K7Q_DATA_DIR) / name).string(), 2);
        Tqva_GS_LdRegVal("lf.dat", 3);
        ASSERT_GT(gRegNbr[2], 6);
        EXPECT_EQ(gRegNbr[3], gRegNbr[2]);
        EXPECT_EQ(gRegSetTitle[3], gRegSetTitle[2]);
        for (int j = 0; j < gRegNbr[2]; ++j) {
            EXPECT_EQ(gRegName[3][j], gRegName[2][j]) << j;
            EXPECT_EQ(gRegAdd[3][j], gRegAdd[2][j]) << j;
            EXPECT_EQ(gRegVal[3][j], gRegVal[2][j]) << j;
        }
    }
}

TEST_F(GsTest, SetsGoIntoAndComeBackFromTheChip) {
    fs::copy_file(fs::path(K7Q_DATA_DIR) / "GS122xx.dat", "GS122xx.dat");
    Tqva_GS_LdRegVal("GS122xx.dat", 0);
    ASSERT_GT(gRegNbr[0], 6);
    // Only "_" entries below 128 reach the chip, in order.
    Zqva_GS_WrRegSet(sx, 0, 2);
    int below = 0;
    for (int j = 0; j < gRegNbr[0]; ++j) below += gRegAdd[0][j] < 128 ? 1 : 0;
    EXPECT_EQ(Sent(0).size(), 9u * below);
    EXPECT_EQ(Chain().chips[1].regs[0x1E], 0x0003);
    EXPECT_EQ(Chain().chips[0].regs[0x1E], 0x0000);

    // The 0x7300-block set writes nothing.
    fs::copy_file(fs::path(K7Q_DATA_DIR) / "GS121xx.dat", "GS121xx.dat");
    Tqva_GS_LdRegVal("GS121xx.dat", 1);
    Zqva_GS_WrRegSet(sx, 1, 2);
    EXPECT_EQ(Sent(0), "");

    // Read back into set 0 itself: values in place, from the chip.
    gRegVal[0][0] = 0x1234;
    Zqva_GS_RdRegSet(sx, "Unit 1", 0, 1);
    EXPECT_EQ(gRegSetTitle[0], "Unit 1");
    EXPECT_EQ(gRegVal[0][0], 0x0000); // EQ1 still at its default
    Zqva_GS_RdRegSet(sx, "Unit 2", 62, 2);
    EXPECT_EQ(gRegNbr[62], gRegNbr[0]);
    EXPECT_EQ(gRegName[62][0], "_EQ_BOOST");
    EXPECT_EQ(gRegVal[62][0], 0x0003);
}

TEST_F(GsTest, WordFileWritesEveryChip) {
    WriteText("w.txt", "Word 10,20\r\nword 11 22\r\n  Word\t12 ,  33\r\n");
    Locate(5, 1);
    Zqva_GS_LdWordFile(sx, "w.txt");
    for (const auto& c : Chain().chips) {
        EXPECT_EQ(c.regs.at(0x10), 0x20);
        EXPECT_EQ(c.regs.count(0x11), 0u);
        EXPECT_EQ(c.regs.at(0x12), 0x33);
    }
    EXPECT_EQ(Cols(1, 60, 63), "Word");
    Sent(0);
    Zqva_GS_LdWordFile(sx, "missing.txt");
    EXPECT_EQ(Sent(0), "");
    EXPECT_TRUE(rec.Errors().empty());
}

// A number past its field (a 16-bit value, a 23-bit address), nine digits or fewer, is refused with the file
// and its line: the set is left as it was and nothing of the file reaches a chip, never its low bits.
TEST_F(GsTest, ANumberThatDoesNotFitRefusesTheWholeFile) {
    fs::copy_file(fs::path(K7Q_DATA_DIR) / "GS122xx.dat", "GS122xx.dat");
    ASSERT_TRUE(Tqva_GS_LdRegVal("GS122xx.dat", 0));
    const int count = gRegNbr[0];
    const std::string title = gRegSetTitle[0];
    const int firstVal = gRegVal[0][0];
    struct Case {
        const char* addr;
        const char* data;
    } cases[] = {{"1F", "123456789"}, {"1F", "10000"}, {"100001F", "1"}, {"800000", "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.addr) + " " + c.data);
        WriteText("big.dat", std::string("#Big\r\n<REG name=\"_A\" addr=\"1E\" data=\"7\" />\r\n") +
                                 "<REG name=\"_B\" addr=\"" + c.addr + "\" data=\"" + c.data + "\" />\r\n");
        AnswerErrors(1);
        EXPECT_FALSE(Tqva_GS_LdRegVal("big.dat", 0));
        EXPECT_EQ(rec.Errors().back(),
                  "Tqva_GS_LdRegVal - big.dat line 3: number out of range, set not loaded");
        EXPECT_EQ(gRegNbr[0], count);
        EXPECT_EQ(gRegSetTitle[0], title);
        EXPECT_EQ(gRegVal[0][0], firstVal);
    }
    // The largest values that fit are taken.
    WriteText("fit.dat", "<REG name=\"_A\" addr=\"7FFFFF\" data=\"0000FFFF\" />\r\n");
    EXPECT_TRUE(Tqva_GS_LdRegVal("fit.dat", 9));
    EXPECT_EQ(gRegAdd[9][0], 0x7FFFFF);
    EXPECT_EQ(gRegVal[9][0], 0xFFFF);

    // A Word file: its first line fits, its second does not; no chip is written at all.
    WriteText("w.txt", "Word 10,20\r\nWord 11 123456789\r\nWord 12 33\r\n");
    Sent(0);
    AnswerErrors(1);
    Zqva_GS_LdWordFile(sx, "w.txt");
    EXPECT_EQ(rec.Errors().back(), "Zqva_GS_LdWordFile - w.txt line 2: number out of range, nothing written");
    EXPECT_EQ(Sent(0), "");
    for (const auto& chip : Chain().chips) {
        EXPECT_EQ(chip.regs.count(0x10), 0u);
        EXPECT_EQ(chip.regs.count(0x11), 0u);
    }
}

TEST_F(GsTest, EyeStreamFillsColumnsFromThirtyOne) {
    // The stream as the chain sends it: 1024 + 1024 + 1024 + 960 and the end.
    const std::vector<uint8_t> st = Chain().Eye(1);
    std::vector<int> lens;
    std::vector<uint8_t> data;
    for (size_t i = 0;;) {
        const int n = st[i] << 8 | st[i + 1];
        lens.push_back(n);
        if (n == 0) break;
        data.insert(data.end(), st.begin() + i + 2, st.begin() + i + 2 + n);
        i += 2 + n;
    }
    EXPECT_EQ(lens, (std::vector<int>{1024, 1024, 1024, 960, 0}));

    ChipEye m;
    m.At(5, 40) = 77;
    Tqva();
    Tqva_GS_Eye(1, m);
    EXPECT_EQ(Sent(4), Bytes({0x1B, 0x10, 0x00, 0x24, 0x00, 0x7E, 0x00, 0xF8}));
    for (int c = 31, k = 0; c >= -31; --c)
        for (int r = 0; r < 64; ++r, ++k) ASSERT_EQ(m.At(r, c), data[k]) << r << "," << c;
    EXPECT_EQ(m.At(5, 40), 77);
    EXPECT_TRUE(rec.Errors().empty());
    EXPECT_EQ(m.At(32, 0), 0);
    EXPECT_EQ(m.At(0, 31), 255);
}

TEST_F(GsTest, EyeFaults) {
    struct Case {
        const char* gs;
        int stored;
        std::vector<std::string> errors;
        bool whole; // what the capture says of itself
    } cases[] = {
        {R"({"unlocked_mask": 1})", 0, {"Zqva_GS_EOM_Cmd - Error from GS (unlocked?)"}, false},
        {R"({"eye_bytes": 1000})", 1000, {}, false},
        {R"({"eye_bytes": 4031})", 4031, {}, false},
        {R"({"eye_bytes": 4032})", 4032, {}, true},
        {R"({"eye_bytes": 40000})", 32768, {}, true},
    };
    for (const auto& c : cases) {
        UseGs(R"(, "gs": )" + std::string(c.gs));
        ChipEye m;
        AnswerErrors(static_cast<int>(c.errors.size()));
        EXPECT_EQ(Zqva_GS_Eye(sx, 1, m), c.whole) << c.gs;
        EXPECT_EQ(rec.Errors(), c.errors) << c.gs;
        EXPECT_EQ(GsEomBytes(), c.stored) << c.gs;
        int missing = 0;
        for (int r = 0; r < 64; ++r)
            for (int col = -31; col <= 31; ++col) missing += m.At(r, col) == kGsEyeNotMeasured ? 1 : 0;
        EXPECT_EQ(missing, std::max(0, 4032 - c.stored)) << c.gs;
        // The link is in step: the next access reads cleanly.
        int v = 0;
        Zqva_GS_Spi(sx, 1, 0, 2, 0x81, 0, v);
        EXPECT_EQ(v, 0x120E) << c.gs;
        rec.frames.clear();
    }
}

TEST_F(GsTest, SetUpRegistersOpenTheEye) {
    auto openCells = [&] {
        ChipEye m;
        Zqva_GS_Eye(sx, 1, m);
        int n = 0;
        for (int r = 0; r < 64; ++r)
            for (int c = -31; c <= 31; ++c) n += m.At(r, c) == 0 ? 1 : 0;
        return n;
    };
    const int reset = openCells();
    fs::copy_file(fs::path(K7Q_DATA_DIR) / "GS122xx.dat", "GS122xx.dat");
    Tqva_GS_LdRegVal("GS122xx.dat", 0);
    Zqva_GS_WrRegSet(sx, 0, 1);
    const int tuned = openCells();
    EXPECT_GT(reset, 0);
    EXPECT_GT(tuned, reset);
}

TEST(GsEyeCentreTest, PivotFromTheMarkedRun) {
    // Closed rows carry 100 in the centre columns; a row is marked within 3 rows of one.
    struct Case {
        std::vector<int> closed;
        int pivot;
    } cases[] = {
        {{63}, 0},              // marked 60-63, 0-2
        {{61, 62, 63}, -1},     // marked 58-63, 0-2
        {{23, 24, 25, 26}, 25}, // marked 20-29
        {{}, 64},               // nothing marked: unchanged
    };
    for (const auto& c : cases) {
        ChipEye m;
        for (int r = 0; r < 64; ++r) {
            m.At(r, 31) = r;
            m.At(r, -31) = 1000 + r;
            m.At(r, 32) = r;
        }
        for (int r : c.closed)
            for (int col = -1; col <= 1; ++col) m.At(r, col) = 100;
        Zqva_GS_EyeCentre(m);
        for (int j = 0; j < 64; ++j) {
            const int old = ((c.pivot + j) % 64 + 64) % 64;
            ASSERT_EQ(m.At(j, 31), old) << c.pivot << " row " << j;
            ASSERT_EQ(m.At(j, -31), 1000 + old);
            ASSERT_EQ(m.At(j, 32), j);
        }
    }
    // The threshold: a window sum of 42 marks nothing, 43 marks the seven rows around it.
    for (int s : {42, 43}) {
        ChipEye m;
        for (int r = 0; r < 64; ++r) m.At(r, 31) = r;
        m.At(10, 0) = s;
        Zqva_GS_EyeCentre(m);
        EXPECT_EQ(m.At(0, 31), s == 42 ? 0 : 7 + 3) << s; // marked 7-13: b = 7, P = 7 + 3
    }
}

} // namespace k7q::test

namespace k7q::test {

TEST_F(GsTest, ChainFaults) {
    struct Case {
        const char* gs;
        int strayBytes;
        int unit, low; // the read
        int want;
        const char* trace; // expected on screen with the switch at 2 ("" none)
    } cases[] = {
        {R"({"dead_chip": 0})", 0, 1, 0x81, 0x120E, ""}, // CD1 takes unit 1
        {R"({"dead_chip": 0})", 0, 4, 0x81, 0xFFFF, ""},
        {R"({"flip_data": true})", 0, 1, 0x81, 0x020F, ""},
        {R"({"odd_firmware": true})", 0, 1, 0x82, 0x0011, ""},
        {R"({"unlocked_mask": 2})", 0, 2, 0x86, 0x0000, ""},
        {R"({})", 2, 1, 0x81, 0x020E, "Nbr of Data in RCV FIFO After Cmd: 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gs);
        if (c.strayBytes) AnswerErrors(1); // the strays after entering debug mode are reported
        UseGs(R"(, "stray_bytes": )" + std::to_string(c.strayBytes) + R"(, "gs": )" + c.gs);
        gGsDbg = 2;
        // The read is the technician's next step: the board's strays get their word again.
        keys.Type("x");
        ASSERT_EQ(Inkey(), "x");
        if (*c.trace) keys.Type(" ");
        Locate(1, 1);
        int v = 0;
        Zqva_GS_Spi(sx, 1, 0, c.unit, c.low, 0, v);
        EXPECT_EQ(v, c.want) << c.gs;
        EXPECT_EQ(ScreenHas("FIFO After Cmd"), *c.trace != 0) << c.gs;
        if (*c.trace) {
            EXPECT_TRUE(ScreenHas(c.trace)) << c.gs;
            // Within the same step the board's strays are not traced again: no key is taken.
            Cls();
            EXPECT_FALSE(Zqva_GS_Spi(sx, 1, 0, c.unit, c.low, 0, v));
            EXPECT_EQ(v, c.want) << c.gs;
            EXPECT_FALSE(ScreenHas("FIFO After Cmd")) << c.gs;
        }
        EXPECT_EQ(keys.Pending(), 0u) << c.gs;
    }
}

TEST_F(GsTest, StoppedChipAndRails) {
    int v = 0;
    Zqva_GS_Spi(sx, 0, 0, 2, 0x02, 1, v); // stop CD1's processor
    Zqva_GS_Spi(sx, 1, 0, 2, 0x86, 0, v);
    EXPECT_EQ(v, 0);
    ChipEye m;
    AnswerErrors(1);
    Zqva_GS_Eye(sx, 2, m);
    EXPECT_EQ(rec.Errors(), std::vector<std::string>{"Zqva_GS_EOM_Cmd - Error from GS (unlocked?)"});
    EXPECT_EQ(m.At(0, 0), kGsEyeNotMeasured);
    // A chip reset (ESC 0x0B) restarts it.
    Zqva_ComPrint(sx, 0, Bytes({0x1B, 0x0B}));
    Zqva_GS_Spi(sx, 1, 0, 2, 0x86, 0, v);
    EXPECT_EQ(v, 3);

    UseGs(R"(, "state": "app", "gs": {"rail_1v8_mv": 1200})");
    Zqva_ExitDebug(sx);
    float v1 = 0, v2 = 0;
    int err = 0;
    Zqva_RCmd_RdVolt(sx, 0, v1, v2, err);
    EXPECT_NEAR(v1, 1.2, 0.01);
    EXPECT_NEAR(v2, 3.3, 0.01);
}

TEST_F(GsTest, ScenarioRefusesOutOfRangeChainFaults) {
    for (const char* gs :
         {R"({"dead_chip": 4})", R"({"eye_width": 32})", R"({"unlocked_mask": 16})", R"({"bogus": 1})"})
        EXPECT_THROW(UseScenario(R"({"ifboards": {"slots": {"0": {"gs": )" + std::string(gs) + "}}}}"),
                     std::exception)
            << gs;
}

} // namespace k7q::test

#include "hwaccess/picfwlist.h"

namespace k7q::test {

// The shipped firmware list describes each GS board by the words its chips report, so the
// default unit's boards match their entries.
TEST_F(GsTest, FirmwareListDescribesTheSimulatedWords) {
    InstallPicDir();
    Tqva_PIC_Version();
    for (int slot : {0, 4}) {
        const auto id = Pic(slot).Identity();
        char key[32];
        std::snprintf(key, sizeof key, "T%02XR%02XC%02XL%02X_%02X%02X", id[0], id[1], id[2], id[3], id[6],
                      id[7]);
        int status = 0, flag = 0;
        std::string desc, chosen;
        Tqva_PIC_UpdSel(0, key, status, desc, flag, chosen);
        EXPECT_EQ(status, 2) << key;
        std::string words;
        for (int unit = 1; unit <= 4; ++unit)
            for (int low : {0x81, 0x82}) {
                int v = 0;
                const int addr = Pic(slot).gs->MapAddr(low);
                if (slot == 0) {
                    Zqva_GS_Spi(sx, 1, 0, unit, addr, 0, v);
                } else {
                    Tqva();
                    Tqva_GS_Spi(1, 0, unit, addr, 0, v);
                }
                words += HexZ(static_cast<uint32_t>(v), 4) + (low == 0x81 ? "-" : "  ");
            }
        while (!words.empty() && words.back() == ' ') words.pop_back();
        EXPECT_EQ(words, desc) << key;
    }
}

} // namespace k7q::test

namespace k7q::test {

TEST_F(GsTest, ListingShowsTitleCountAndEntries) {
    gRegSetTitle[3] = "Ref";
    gRegNbr[3] = 2;
    gRegName[3][0] = "X";
    gRegAdd[3][0] = 0x7304;
    gRegVal[3][0] = 0x1A;
    gRegName[3][1] = "_Y";
    gRegAdd[3][1] = 0x4;
    gRegVal[3][1] = 0xBEEF;
    keys.Type("\x1b");
    GS_DisRegVal(3);
    EXPECT_TRUE(ScreenHas("Ref   Nbr of data: 2"));
    EXPECT_TRUE(ScreenHas("7304 001A X"));
    EXPECT_TRUE(ScreenHas("0004 BEEF _Y"));
}

} // namespace k7q::test
