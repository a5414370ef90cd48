#include "hwaccess/heximage.h"

#include "hexrec.h"
#include "platform/files.h"
#include "state/globals.h"
#include "support/fixture.h"
#include "support/wrapwatch.h"

#include <fstream>

namespace k7q::test {
namespace {

std::string Data(int addr, int count, int first = 0) {
    std::vector<int> d;
    for (int i = 0; i < count; ++i) d.push_back((first + i) & 0xFF);
    return HexRec(0, addr, d);
}
std::string Ext(int hi) {
    return HexRec(4, 0, {hi >> 8, hi & 0xFF});
}
const std::string kEnd = ":00000001FF";

class HexImageTest : public K7qTest {
protected:
    void WriteFile(const std::string& name, const std::vector<std::string>& lines) {
        std::ofstream out(tmp / name, std::ios::binary);
        for (const auto& l : lines) out << l << "\r\n";
    }
    // Loads the lines; answers every message with a key and returns the messages in order.
    std::vector<std::string> Load(const std::vector<std::string>& lines, bool& ok, int byteAddr = 0) {
        WriteFile("img.hex", lines);
        return LoadPath("img.hex", ok, byteAddr);
    }
    std::vector<std::string> LoadPath(const std::string& path, bool& ok, int byteAddr = 0) {
        for (int i = 0; i < 4; ++i) keys.Type("x");
        ScreenRecorder rec;
        SetConsolePresenter(&rec);
        ok = GetHexCode(path, byteAddr);
        SetConsolePresenter(nullptr);
        keys.Clear();
        std::vector<std::string> msgs;
        for (const auto& f : rec.frames) {
            std::string t = f.con.RowText(24);
            t.erase(t.find_last_not_of(' ') + 1);
            t.erase(0, t.find_first_not_of(' ') == std::string::npos ? t.size() : t.find_first_not_of(' '));
            if (!t.empty() && (msgs.empty() || msgs.back() != t)) msgs.push_back(t);
        }
        return msgs;
    }
    int Byte(int page, int ofs) { return gHexCode[page][ofs]; }
};

TEST_F(HexImageTest, RecordsFillPagesInTheOrderTheFileFirstTouchesThem) {
    bool ok = false;
    auto msgs = Load({Data(0x0470, 16, 0x10), Data(0x0400, 4, 0xA0), Data(0x0430, 16),
                      "  " + Data(0x047C, 2, 0x55), HexRec(0, 0x0500, {}), kEnd},
                     ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(msgs.empty());
    EXPECT_EQ(gHexCode_Ok, 1);
    ASSERT_EQ(gHexCode_Nline, 3);
    EXPECT_EQ(gHexCode_Add[1], 0x440);
    EXPECT_EQ(gHexCode_Add[2], 0x400);
    EXPECT_EQ(gHexCode_Add[3], 0x500); // count 0 still adds its page, blank
    EXPECT_EQ(Byte(1, 0x30), 0x10);    // 16 bytes at ...70: bytes 48 to 63
    EXPECT_EQ(Byte(1, 0x3B), 0x1B);
    EXPECT_EQ(Byte(1, 0x3C), 0x55); // a later record overwrote it (leading blanks accepted)
    EXPECT_EQ(Byte(1, 0x3F), 0x1F);
    EXPECT_EQ(Byte(1, 0x2F), 0x3F); // unset: 0xFF even, 0x3F odd
    EXPECT_EQ(Byte(1, 0x2E), 0xFF);
    EXPECT_EQ(Byte(2, 0x00), 0xA0);
    EXPECT_EQ(Byte(2, 0x30), 0x00); // from the record at 0x430, which joined page 0x400
    EXPECT_EQ(Byte(3, 0x00), 0xFF);
    EXPECT_EQ(Byte(3, 0x01), 0x3F);
}

TEST_F(HexImageTest, ExtendedAddressesByteAddressingAndRecordsAfterTheEnd) {
    bool ok = false;
    auto msgs = Load({Ext(0x0001), Data(0x0040, 1, 7), kEnd, Ext(0x0100), Data(0x0085, 1, 9)}, ok, 1);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(msgs.empty());
    ASSERT_EQ(gHexCode_Nline, 2);
    EXPECT_EQ(gHexCode_Add[1], 0x10040);
    EXPECT_EQ(gHexCode_Add[2], 0x80); // 0x1000085 loses its bits above 24
    EXPECT_EQ(Byte(2, 5), 9);
    EXPECT_EQ(Byte(2, 1), 0xFF); // byte-addressed flash: every unset byte 0xFF
}

TEST_F(HexImageTest, EveryBadLineStopsTheReadingWithItsMessage) {
    struct Case {
        std::string line;
        std::string msg;
    };
    const std::string good = Data(0x0400, 2);
    std::string badSum = good;
    badSum.back() = badSum.back() == '0' ? '1' : '0';
    const Case cases[] = {
        {Data(0x0431, 16), "Add Overflow in page: " + Data(0x0431, 16)},
        {"; comment", "Non Valid line: ; comment"},
        {good.substr(0, good.size() - 1), "Non Valid line: " + good.substr(0, good.size() - 1)},
        {":0204", "Non Valid line: :0204"},
        {":02040000G10203", "Non Valid line: :02040000G10203"},
        {badSum, "Checksum Error: " + badSum},
        {Data(0x0400, 17), "Bad nbr of data in HexCode: " + Data(0x0400, 17)},
        {HexRec(4, 0x10, {0, 1}), "Bad add on line Type 4: " + HexRec(4, 0x10, {0, 1})},
        {HexRec(4, 0, {1}), "Bad nbr of data on line Type 4: " + HexRec(4, 0, {1})},
        {HexRec(5, 0, {0, 0, 0, 0}), "Unknown Type: " + HexRec(5, 0, {0, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        bool ok = true;
        auto msgs = Load({Data(0x0800, 4, 1), c.line, Data(0x0900, 4), kEnd}, ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(gHexCode_Ok, 0);
        // One message, naming the file: the problem cut where the 77 characters of the
        // message line need it. The end record the reading never reached is no second one.
        const std::string file = " - img.hex";
        const std::string want = c.msg.size() + file.size() <= 77
                                     ? c.msg + file
                                     : c.msg.substr(0, 77 - file.size() - 3) + "..." + file;
        EXPECT_EQ(msgs, std::vector<std::string>{want});
        EXPECT_EQ(gHexCode_Add[1], 0x800); // the page read before the error stays
        EXPECT_EQ(Byte(1, 0), 1);
        for (int p = 1; p <= gHexCode_Nline; ++p) EXPECT_NE(gHexCode_Add[p], 0x900);
    }
}

TEST_F(HexImageTest, MissingEndRecordLoadsEverythingButFails) {
    bool ok = true;
    auto msgs = Load({Data(0x0400, 4), Data(0x0440, 4)}, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(msgs, std::vector<std::string>{"No end of dat in Hexcode! - img.hex"});
    EXPECT_EQ(gHexCode_Nline, 2);
}

TEST_F(HexImageTest, The513thPageOverflows) {
    std::vector<std::string> lines;
    for (int p = 0; p < 513; ++p) lines.push_back(Data(p * 64, 1, p));
    lines.push_back(kEnd);
    bool ok = true;
    auto msgs = Load(lines, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(msgs, (std::vector<std::string>{"gHexCode_Nline Overflow! - img.hex"}));
    EXPECT_EQ(gHexCode_Nline, 512);
    EXPECT_EQ(gHexCode_Add[512], 511 * 64);
}

TEST_F(HexImageTest, MissingFileLeavesABlankImage) {
    bool ok = true;
    Load({Data(0x0400, 4), kEnd}, ok);
    ASSERT_TRUE(ok);
    auto msgs = LoadPath("nothere.hex", ok);
    EXPECT_FALSE(ok);
    // Named with the directory it was looked for in; a long one loses its start.
    const std::string where = CurDir() + "/nothere.hex";
    EXPECT_EQ(msgs, std::vector<std::string>{"HexCode not found: " + FitRow("", where, 77 - 19)});
    EXPECT_EQ(gHexCode_Nline, 0);
    EXPECT_EQ(gHexCode_Ok, 0);
    EXPECT_EQ(gHexCode_Add[1], 0);
    EXPECT_EQ(Byte(1, 0), 0xFF);
}

TEST_F(HexImageTest, BadCodeAndTextDump) {
    bool ok = false;
    Load({Data(0x0400, 2, 0x12), Ext(0x0001), Data(0x0040, 1, 0xEE), kEnd}, ok);
    ASSERT_TRUE(ok);
    WrHexCodeTxt();
    // The line names the folder (cut short at its start where the row's 79 columns cannot
    // hold it, as a long one is below) and stays on its row.
    const std::string full = " Pth: " + CurDir() + " Hexcode.txt file generated";
    const std::string shown = Row(2).substr(0, Row(2).find_last_not_of(' ') + 1);
    if (full.size() <= 79)
        EXPECT_EQ(shown, full);
    else
        EXPECT_EQ(shown, " Pth: ..." + full.substr(full.size() - 70));
    EXPECT_EQ(Row(3), std::string(80, ' '));
    std::ifstream in(tmp / "Hexcode.txt", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string page1 = "000400 : 12 13 ";
    for (int b = 2; b < 64; ++b) page1 += (b & 1) ? "3F " : "FF ";
    std::string page2 = "010040 : EE 3F ";
    for (int b = 2; b < 64; ++b) page2 += (b & 1) ? "3F " : "FF ";
    EXPECT_EQ(text, "gHexCode_Nline= 2\r\n" + page1 + "\r\n" + page2 + "\r\n");

    SetBadHexCode();
    EXPECT_EQ(gHexCode_Nline, 2);
    EXPECT_EQ(gHexCode_Add[2], 0x10040);
    for (int b = 0; b < 64; ++b) EXPECT_EQ(Byte(2, b), (b & 1) ? 0x3F : 0xAA);
    EXPECT_EQ(Byte(3, 0), 0xFF); // pages beyond the image stay blank
}

// A program installed deep down: the path loses its start, never its end or the file name,
// and the line stays on its row.
TEST_F(HexImageTest, TextDumpFromALongDirectoryKeepsItsLineInsideTheRow) {
    bool ok = false;
    Load({Data(0x0400, 2), kEnd}, ok);
    ASSERT_TRUE(ok);
    const auto deep = tmp / std::string(70, 'd') / "K7Q service tool";
    std::filesystem::create_directories(deep);
    ASSERT_TRUE(ChDir(deep.string()));
    WrapWatch wraps;
    WrHexCodeTxt();
    EXPECT_EQ(wraps.Found(), "");
    const std::string tail = "d/K7Q service tool Hexcode.txt file generated";
    const std::string shown = Row(2).substr(0, Row(2).find_last_not_of(' ') + 1);
    EXPECT_EQ(shown.rfind(" Pth: ...", 0), 0u) << shown;
    EXPECT_EQ(shown.substr(shown.size() - tail.size()), tail) << shown;
    EXPECT_EQ(Row(3), std::string(80, ' '));
    EXPECT_TRUE(std::filesystem::exists(deep / "Hexcode.txt"));
}

TEST_F(HexImageTest, CodePageShowsFourRowsOfEightWords) {
    std::array<int, 32> w{};
    for (int j = 0; j < 32; ++j) w[j] = 0x3F00 + j;
    keys.Type("x");
    DisCodePage("Read @200", w);
    EXPECT_EQ(Row(1).substr(0, 9), "Read @200");
    EXPECT_EQ(Row(3).substr(0, 40), "3F00 3F01 3F02 3F03 3F04 3F05 3F06 3F07 ");
    EXPECT_EQ(Row(6).substr(0, 40), "3F18 3F19 3F1A 3F1B 3F1C 3F1D 3F1E 3F1F ");
    EXPECT_EQ(Row(9).substr(0, 25), "Press any key to continue");
}

} // namespace
} // namespace k7q::test
