// The register dump screen, the EEPROM viewer and the EEPROM test screen of both families,
// driven with keys against the simulated boards.
#include "e2e/answerer.h"
#include "e2e/boardfaults.h"
#include "i2c_fixture.h"
#include "ifboard/chipmenus.h"
#include "platform/files.h"
#include "state/globals.h"
#include "ui/numtext.h"

#include <array>
#include <fstream>
#include <set>

namespace k7q::test {

namespace fs = std::filesystem;

namespace {
// The register under the dump screen's cursor (the one cell in yellow), or -1.
int DumpCursor() {
    for (int r = 0; r < 256; ++r)
        if (CellAt(3 + r / 16, 6 + 3 * (r % 16)).fg == 14) return r;
    return -1;
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

using I2cDumpTest = I2cPicTest;

TEST_F(I2cDumpTest, CursorKeys) {
    struct Case {
        int count, start;
        std::string key;
        int expect;
    } cases[] = {
        {256, 0x05, KeyPgDn, 0xF5}, {256, 0x05, KeyUp, 0xF5},    {256, 0xF5, KeyDown, 0x05},
        {256, 0xFF, KeyRight, 0x00}, {256, 0x00, KeyLeft, 0xFF}, {256, 0x37, KeyHome, 0x30},
        {0x85, 0x82, KeyEnd, 0x84},  {0x85, 0x09, KeyPgDn, 0x79}, {0x85, 0x19, KeyPgUp, 0x09},
        {0x85, 0x03, KeyUp, 0x83},   {0x85, 0x84, KeyRight, 0x00},
    };
    for (const auto& c : cases) {
        int addr = 0x6E, count = c.count;
        keys.Type("i");
        keys.TypeText(HexZ(static_cast<uint32_t>(c.start), 2) + "\r");
        keys.Type(c.key);
        keys.Type("q");
        Zqva_I2CDump(sx, gPicI2cBus = 1, addr, count);
        EXPECT_EQ(DumpCursor(), c.expect) << c.count << " " << c.start;
    }
}

// I moves the cursor to the register typed, kept within the count as after every key: one
// past it is taken as the last register, and said so.
TEST_F(I2cDumpTest, ARegisterTypedPastTheCountIsTakenAsTheLast) {
    struct Case {
        int count;
        std::string typed;
        int cursor;
        std::string note; // empty: none
    } const cases[] = {
        {256, "1FF", 0xFF, "Number out of range, taken as FF: 1FF"},
        {256, "FFFFFFFF", 0xFF, "Number out of range, taken as FF: FFFFFFFF"},
        {0x20, "40", 0x1F, "Number out of range, taken as 1F: 40"},
        {0x20, "1F", 0x1F, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        rec.frames.clear();
        int addr = 0x6E, count = c.count;
        keys.Type("i");
        keys.TypeText(c.typed + "\r");
        keys.Type("q");
        Zqva_I2CDump(sx, gPicI2cBus = 1, addr, count);
        EXPECT_EQ(DumpCursor(), c.cursor);
        EXPECT_TRUE(Errors().empty());
        if (!c.note.empty()) {
            EXPECT_TRUE(rec.Anywhere(c.note)) << c.note;
        } else {
            EXPECT_FALSE(rec.Anywhere("Number out of range"));
        }
    }
}

TEST_F(I2cDumpTest, BitStepAndValueWritesReachTheDevice) {
    sim::I2cReg& reg = Reg(1, 0x6E);
    struct Case {
        int before;
        std::vector<std::string> keys;
        int after;
    } cases[] = {
        {0x10, {"s", "3"}, 0x18},
        {0x90, {"r", "c"}, 0x10}, // 8 to F all pick bit 7
        {0x0F, {"t", "0"}, 0x0E},
        {0x90, {"p", "f", "+"}, 0x90}, // step 128: 0x110 is above 255, the value stays
        {0x90, {"p", "f", "-"}, 0x10},
        {0x90, {"+"}, 0x91},
        {0x00, {"-"}, 0x00},
        {0x33, {"w", "5A\r"}, 0x5A},
        {0x33, {"7"}, 0x33}, // Write mode: the digit is only shown
    };
    int bus = 1;
    for (const auto& c : cases) {
        reg.regs[0x20] = static_cast<uint8_t>(c.before);
        int addr = 0x6E, count = 256;
        keys.Type("i");
        keys.TypeText("20\r");
        for (const auto& k : c.keys) k.size() > 1 ? keys.TypeText(k) : keys.Type(k);
        keys.Type("q");
        Zqva_I2CDump(sx, bus, addr, count);
        EXPECT_EQ(reg.regs[0x20], c.after) << c.keys.back();
    }
    EXPECT_EQ(Row(4).substr(59, 12), "Inc Step:  1");
    EXPECT_NE(rec.FindRow(22, " 7"), nullptr);
    EXPECT_NE(rec.FindRow(4, "Inc Step:  128"), nullptr);
    EXPECT_NE(rec.FindRow(3, "Set bit"), nullptr);
}

TEST_F(I2cDumpTest, ASmallCountReadsOnlyItsRegisters) {
    int bus = 1, addr = 0x6E, count = 6;
    for (int i = 0; i < 5; ++i) keys.Type("y");
    keys.Type("q");
    Zqva_I2CDump(sx, bus, addr, count);
    std::set<int> read;
    for (const auto& f : Frames())
        if (f.nrd == 1) read.insert(f.wr[1]);
    EXPECT_EQ(read, (std::set<int>{0, 1, 2, 3, 4, 5}));
    ExpectTexts(
        {{3, 6, "6E 6F 70 71 72 73 "}, {3, 24, "-- "}, {18, 51, "--"}, {13, 60, "<N> Nbr_Data: 006"}});

    // N outside 1 to 256 is refused and the count kept; Z changes the caller's address.
    keys.Type("n");
    keys.TypeText("0\r");
    keys.Type(" ");
    keys.Type("n");
    keys.TypeText("101\r");
    keys.Type(" ");
    keys.Type("n");
    keys.TypeText("100\r");
    keys.Type("z");
    keys.TypeText("A2\r");
    keys.Type("q");
    Zqva_I2CDump(sx, bus, addr, count);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Number out of range, not taken: 0",
                                                  "Number out of range, not taken: 101"}));
    EXPECT_EQ(keys.Pending(), 0u);
    EXPECT_EQ(count, 256);
    EXPECT_EQ(addr, 0xA2);
    EXPECT_EQ(Cols(11, 60, 73), "<Z> I2CAdd: A2");
    EXPECT_EQ(Cols(13, 60, 76), "<N> Nbr_Data: 100");
}

TEST_F(I2cDumpTest, DumpFileAndAbsentDevice) {
    int bus = 1, addr = 0x6E, count = 20;
    keys.Type("u");
    keys.Type(KeyIns);
    keys.TypeText("regs\r");
    keys.Type("q");
    Zqva_I2CDump(sx, bus, addr, count);
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadLines((tmp / "regs.txt").string(), lines, 1 << 20));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].substr(0, 23), "Dump I2C - I2CAdd=6E - ");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2].size(), 48u);
    EXPECT_EQ(lines[2].substr(0, 9), "6E 6F 70 ");
    EXPECT_EQ(lines[3], "7E 7F 80 81 ");
    EXPECT_NE(ReadFile(tmp / "regs.txt").find("\r\n"), std::string::npos);

    rec.frames.clear();
    Sent(0);
    addr = 0xB0;
    AnswerErrors(1);
    Zqva_I2CDump(sx, bus, addr, count);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"I2CDump - I2C Device (Add=B0) not responding!"}));
    EXPECT_EQ(Frames().size(), 1u); // the probe only

    // The TQVA twin: bus from gPicI2cBus, count in two digits, no dump file.
    Tqva();
    gPicI2cBus = 1;
    addr = 0x6E;
    count = 256;
    keys.Type("u");
    keys.Type("q");
    Tqva_I2CDump(addr, count);
    ExpectTexts({{13, 60, "<N> Nbr_Data: 00"}, {17, 60, "<I> Input SubAdd"}, {3, 6, "6E "}});
    EXPECT_EQ(Pieces(Frames(4), 1).size(), 0u);
}

using I2cViewTest = I2cPicTest;

TEST_F(I2cViewTest, SizesAndWindows) {
    int bus = 3, addr = 0xA4, size = 256;
    for (const auto& k : {KeyPgDn, KeyEnd, KeyX56, KeyPgUp, KeyCtlPgUp}) keys.Type(k);
    for (int i = 0; i < 4; ++i) keys.Type("z");
    keys.Type("q");
    Zqva_I2CEprDump(sx, bus, addr, size);
    EXPECT_EQ(size, 256);
    for (const char* t : {"256B   00 01", "16KB   00 01", "32KB   00 01", "64KB   00 01"})
        EXPECT_NE(rec.FindRow(1, t), nullptr) << t;
    EXPECT_EQ(Row(1).substr(54, 19), "    Dump I2C EEPR: ");
    for (const auto& f : rec.frames)
        if (f.con.RowText(1).find("256B") != std::string::npos) {
            EXPECT_EQ(f.con.RowText(3).substr(0, 4), "0000");
        }

    // 32 KB: End, the 4096 step clamped at the end, A.
    bus = 0;
    addr = 0xAE;
    size = 32768;
    Epr(0, 0xAE).bytes[0x7FFF] = 'k';
    keys.Type(KeyEnd);
    keys.Type("a");
    keys.TypeText("7E00\r");
    keys.Type(KeyX56);
    keys.Type("q");
    Zqva_I2CEprDump(sx, bus, addr, size);
    EXPECT_NE(rec.FindRow(18, "7FF0   FF"), nullptr);
    EXPECT_EQ(Row(3).substr(0, 4), "7F00");
    EXPECT_EQ(Row(18).substr(73, 1), "k");
    keys.Type("a");
    keys.TypeText("1234\r");
    keys.Type("q");
    Zqva_I2CEprDump(sx, bus, addr, size);
    EXPECT_EQ(Row(3).substr(0, 4), "1200");
    EXPECT_EQ(CellAt(6, 20).fg, 14);               // row 3, column 4
    EXPECT_EQ(CellAt(6, 7 + 3 + 48 + 5).fg, 14);   // and its character
    EXPECT_EQ(CellAt(6, 17).fg, CellAt(3, 8).fg);  // column 3 is not

    // An address past the device: the window at the device's end, the cursor in the row and
    // column typed, and the address taken said. One past the window's 16 bits is refused, the
    // window left where it was.
    keys.Type("a");
    keys.TypeText("9234\r");
    keys.Type("q");
    Zqva_I2CEprDump(sx, bus, addr, size);
    EXPECT_EQ(Row(3).substr(0, 4), "7F00");
    EXPECT_EQ(CellAt(6, 20).fg, 14);
    EXPECT_TRUE(rec.Anywhere("Number out of range, taken as 7F34: 9234"));
    EXPECT_TRUE(Errors().empty());
    keys.Type("a");
    keys.TypeText("12345\r");
    AnswerErrors(1);
    keys.Type("q");
    Zqva_I2CEprDump(sx, bus, addr, size);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Number out of range, not taken: 12345"});
    EXPECT_EQ(Row(3).substr(0, 4), "0000");

    // Z from 8 KB set elsewhere goes to 16 KB.
    size = 8192;
    keys.Type("z");
    keys.Type("q");
    Zqva_I2CEprDump(sx, bus, addr, size);
    EXPECT_EQ(size, 16384);
}

TEST_F(I2cViewTest, SaveLoadAndByteWrite) {
    auto& small = Epr(3, 0xA4).bytes;
    for (int i = 0; i < 256; ++i) small[i] = static_cast<uint8_t>(i * 7);
    int bus = 3, addr = 0xA4, size = 256;
    keys.Type("s");
    keys.Type(KeyIns);
    keys.TypeText("small\r");
    keys.Type(KeyRight);
    keys.Type(KeyDown);
    keys.Type("w");
    keys.TypeText("C3\r");
    keys.Type("q");
    Zqva_I2CEprDump(sx, bus, addr, size);
    const std::string saved = ReadFile(tmp / "small.bin");
    ASSERT_EQ(saved.size(), 256u);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(static_cast<uint8_t>(saved[i]), static_cast<uint8_t>(i * 7)) << i;
    EXPECT_EQ(small[0x11], 0xC3);
    EXPECT_NE(rec.FindRow(24, "File saved: "), nullptr);
    EXPECT_NE(rec.FindRow(24, "/small.bin "), nullptr) << "the file named";

    // A 100-byte file at 0x40 of an 8 KB device: pieces of 32, 32, 32 and 4.
    fs::remove(tmp / "small.bin");
    {
        std::ofstream out(tmp / "load.bin", std::ios::binary);
        for (int i = 0; i < 100; ++i) out.put(static_cast<char>(100 - i));
    }
    addr = 0xA8;
    size = 8192;
    keys.Type("l");
    keys.Type(KeyEnter);
    keys.TypeText("40\r");
    keys.Type("x"); // taken by the "Load EEprom" message
    keys.Type("q");
    Sent(0);
    Zqva_I2CEprDump(sx, bus, addr, size);
    EXPECT_EQ(Pieces(Frames(), 2), (std::vector<Piece>{{0x40, 32, true}, {0x60, 32, true}, {0x80, 32, true},
                                                        {0xA0, 4, true}}));
    const auto& big = Epr(3, 0xA8).bytes;
    for (int i = 0; i < 100; ++i) EXPECT_EQ(big[0x40 + i], 100 - i);
    EXPECT_EQ(big[0xA4], 0xFF);
    EXPECT_NE(rec.FindRow(23, " File length: 100 -  Start Address for load (hexa):? 40"), nullptr);

    // The same file past the end is refused and the device left alone.
    keys.Type("l");
    keys.Type(KeyEnter);
    keys.TypeText("1FD0\r");
    keys.Type(" ");
    keys.Type("q");
    Sent(0);
    Zqva_I2CEprDump(sx, bus, addr, size);
    EXPECT_TRUE(Pieces(Frames(), 2).empty());
    EXPECT_EQ(big[0x1FD0], 0xFF);
    EXPECT_EQ(big[0], 0xFF);
    EXPECT_EQ(Errors().back(), "I2C EEPR - load.bin: 100 bytes from 0x1FD0 run past the 8 KiB EEPROM");

    // A start past the device is refused at its prompt, never taken as its low bits.
    keys.Type("l");
    keys.Type(KeyEnter);
    keys.TypeText("12000\r");
    keys.Type(" ");
    keys.Type("q");
    Sent(0);
    Zqva_I2CEprDump(sx, bus, addr, size);
    EXPECT_TRUE(Pieces(Frames(), 2).empty());
    EXPECT_EQ(big[0], 0xFF);
    EXPECT_EQ(Errors().back(), "Number out of range, not taken: 12000");
}

// Key W of the viewer when the board stops answering after the viewer opened, held in its
// boot loader or with its PIC silent: one message, naming the board, and no word of the
// EEPROM's after it.
TEST_F(I2cViewTest, AByteWriteToABoardThatStoppedIsNamedOnce) {
    struct Case {
        const char* what;
        bool tqva, loader;
        std::string msg;
    } cases[] = {
        {"ZQVA, boot loader", false, true,
         "Board A stays in its boot loader: reset the unit or switch module A off/on"},
        {"ZQVA, silent", false, false, "Zqva_ComWait - Timout Error 0-1 - Board A"},
        {"TQVA, boot loader", true, true,
         "Board E stays in its boot loader: reset the unit or switch module E off/on"},
        {"TQVA, silent", true, false, "Tqva_ComWait - Timout Error 0-1 - Board E"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UseI2c("");
        int bus = 3, addr = 0xA4, size = 256;
        if (c.tqva) {
            Tqva();
            gPicI2cBus = 0;
            addr = 0xAE;
        }
        sim::IfPic& pic = Pic(c.tqva ? 4 : 0);
        keys.Clear();
        keys.Type("w");
        keys.TypeText("C3\r");
        keys.Type("q");
        Answerer answerer(keys, [&](const std::string& k) {
            if (k != "w") return;
            if (c.loader) {
                HoldInLoader(pic);
            } else {
                SilencePic(pic);
            }
        });
        SetKeyboard(&answerer);
        c.tqva ? Tqva_I2CEprDump(addr, size) : Zqva_I2CEprDump(sx, bus, addr, size);
        SetKeyboard(&keys);
        std::vector<std::string> said;
        for (const auto& a : answerer.actions) said.insert(said.end(), a.messages.begin(), a.messages.end());
        EXPECT_EQ(said, std::vector<std::string>{c.msg});
        EXPECT_TRUE(keys.Exhausted());
    }
}

TEST_F(I2cViewTest, TqvaSavePromptsAndNames) {
    Tqva();
    gPicI2cBus = 1;
    int addr = 0xA0, size = 256;
    for (const char* name : {"../up\r", "..\r"}) {
        keys.Type("s");
        keys.TypeText(name);
        keys.Type(" ");
    }
    keys.Type("s");
    keys.TypeText("sfp\r");
    keys.TypeText("0\r");
    keys.TypeText("FF\r");
    keys.Type("s");
    keys.TypeText("none\r");
    keys.TypeText("10\r");
    keys.TypeText("F\r");
    // An address past the 256 bytes is refused at its prompt, and nothing is saved.
    keys.Type("s");
    keys.TypeText("past\r");
    keys.TypeText("100\r");
    keys.Type(" ");
    keys.Type("s");
    keys.TypeText("past\r");
    keys.TypeText("0\r");
    keys.TypeText("1FF\r");
    keys.Type(" ");
    keys.Type("q");
    Tqva_I2CEprDump(addr, size);
    EXPECT_EQ(Row(1).substr(0, 10), "00KB   00 ");
    EXPECT_EQ(Row(3).substr(0, 15), "0000   03 04 07");
    EXPECT_EQ(Row(3).size() > 58 ? Row(3).substr(55, 5) : "", "     "); // no character column
    EXPECT_FALSE(fs::exists(tmp.parent_path() / "up.BIN"));
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "I2CEprDump - The file name must stay in the current directory: ../up",
                            "I2CEprDump - The file name must stay in the current directory: ..",
                            "Number out of range, not taken: 100", "Number out of range, not taken: 1FF"}));
    EXPECT_FALSE(fs::exists(tmp / "past.BIN"));
    const std::string sfp = ReadFile(tmp / "sfp.BIN");
    ASSERT_EQ(sfp.size(), 256u);
    EXPECT_EQ(sfp.substr(40, 10), "SDI-12G-RX");
    EXPECT_EQ(sfp.substr(68, 5), "S1001");
    EXPECT_TRUE(fs::exists(tmp / "none.BIN"));
    EXPECT_EQ(fs::file_size(tmp / "none.BIN"), 0u);
    for (const char* name : {"/sfp.BIN ", "/none.BIN "}) {
        const auto* said = rec.FindRow(24, name);
        ASSERT_NE(said, nullptr) << name;
        EXPECT_EQ(said->con.RowText(24).substr(2, 12), "File saved: ");
    }
}

TEST_F(I2cViewTest, TestScreen) {
    UseI2c(R"({"bus": 3, "address": "0xB4", "kind": "eeprom", "size": 256, "corrupt_read_at": 3},
              {"bus": 3, "address": "0xB8", "kind": "eeprom", "size": 256, "fail_read_at": 3})");
    auto& b = Epr(3, 0xA4).bytes;
    int bus = 3, addr = 0xA4, size = 256;
    keys.Type("t"); // the viewer opens the test screen
    keys.Type("x"); // not a key of the menu: drawn again
    keys.Type("t");
    keys.Type(" ");
    keys.Type("c");
    keys.Type("q");
    keys.Type("q");
    Zqva_I2CEprDump(sx, bus, addr, size);
    EXPECT_NE(rec.FindRow(1, " TEST EEPROM       I2C Add:A4   -> Content of EEPROM will be lost!"), nullptr);
    EXPECT_NE(rec.FindRow(4, "Current Size: 00KB"), nullptr);
    EXPECT_NE(rec.FindRow(1, "0007"), nullptr);
    EXPECT_EQ(rec.FindRow(1, "0008"), nullptr);
    const auto* ok = rec.FindRow(20, " EEPROM OK Press any key to continue");
    ASSERT_NE(ok, nullptr);
    EXPECT_NE(ok->con.RowText(16).find(" Fill EEPROM with random pattern"), std::string::npos);
    EXPECT_NE(ok->con.RowText(18).find(" Check EEPROM content"), std::string::npos);
    EXPECT_EQ(std::count(b.begin(), b.end(), 0xFF), 256);
    EXPECT_TRUE(Errors().empty());

    // One byte read back wrong; the size keys change the caller's size.
    rec.frames.clear();
    addr = 0xB4;
    size = 0;
    keys.Type("4");
    keys.Type("0");
    keys.Type("t");
    keys.Type(" ");
    keys.Type("q");
    Zqva_I2C_TstEepr(sx, bus, addr, size);
    EXPECT_NE(rec.FindRow(4, "Current Size: 32KB"), nullptr);
    EXPECT_NE(rec.FindRow(4, "Current Size: 64KB"), nullptr);
    EXPECT_EQ(size, 256);
    EXPECT_NE(rec.FindRow(20, " Number of error: 1 Press any key to continue"), nullptr);

    // A block not read: its message, and the check fails with no count, never one made of
    // the bytes the device did not give; the blocks after it are not read.
    rec.frames.clear();
    addr = 0xB8;
    keys.Type("t");
    AnswerErrors(1);
    keys.Type(" ");
    keys.Type("q");
    Zqva_I2C_TstEepr(sx, bus, addr, size);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(rec.FindRow(20, " Number of error: ---- Press any key to continue"), nullptr);
    EXPECT_EQ(rec.FindRow(1, "0002"), nullptr);

    // An absent device: the message for three seconds, no key wait, nothing written.
    rec.frames.clear();
    Sent(0);
    addr = 0xB0;
    keys.Type("c");
    keys.Type("x"); // taken by the message
    keys.Type("q");
    Zqva_I2C_TstEepr(sx, bus, addr, size);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"I2C Device (Add=B0) not responding!"}));
    EXPECT_EQ(Pieces(Frames(), 1).size(), 0u);
}

} // namespace k7q::test

namespace k7q::test {

// A device that stops answering once the screen has found it: the grid and the viewer show
// what they could not read as "--", a bit key has no value to change and writes nothing,
// and the port status of a PIC deaf in debug mode reads "--", never the 0 of no reply.
TEST_F(I2cDumpTest, ReadsThatFailShowAsNotReadAndWriteNothing) {
    int bus = 1, addr = 0x6E, count = 256;
    Pic(0).i2cDeadFrom = Pic(0).i2cCmds + 2; // the probe answers, the refresh does not
    // Each step's first refresh says so once; the key after the message is the next step.
    for (const char* k : {" ", "i", "20\r", " ", "s", " ", "3", " "}) keys.TypeText(k);
    for (int i = 0; i < 4; ++i) keys.Type("q");
    Zqva_I2CDump(sx, bus, addr, count);
    for (const auto& f : Frames(0)) EXPECT_FALSE(f.wr.size() == 3 && f.nrd == 0) << "a write went out";
    EXPECT_EQ(Row(5).substr(5, 47), "-- -- -- -- -- -- -- -- -- -- -- -- -- -- -- --");
    EXPECT_EQ(Errors().front(), "I2C error  Add6E Bus01 - Board A");
    keys.Clear();

    // The EEPROM viewer of a device that stops after its probe.
    UseI2c("");
    bus = 3, addr = 0xA4;
    int size = 256;
    Pic(0).i2cDeadFrom = Pic(0).i2cCmds + 2;
    keys.Type("q");
    Zqva_I2CEprDump(sx, bus, addr, size);
    EXPECT_EQ(Row(3).substr(0, 14), "0000   -- -- -");
    EXPECT_EQ(Row(18).substr(0, 14), "00F0   -- -- -");

    Tqva();
    Use(R"({"ifboards": {"slots": {"4": {"family": "TQVA", "type": 4, "state": "debug320", "debug_silent": true}}}})");
    Tqva();
    gComTimOut = 1;
    AnswerErrors(1);
    keys.Type(" ");
    TqvaPortStatus();
    EXPECT_EQ(Row(2).substr(0, 30), "--            --            --");
}

} // namespace k7q::test

namespace k7q::test {

// A pass reads a quarter of the registers: until the others are read the grid shows them as
// not read, never what an earlier visit (of this device or another) left in the table.
TEST_F(I2cDumpTest, RegistersNotYetReadInThisVisitShowAsNotRead) {
    int bus = 1, addr = 0x6E, count = 8;
    for (int i = 0; i < 5; ++i) keys.Type("y");
    keys.Type("q");
    Zqva_I2CDump(sx, bus, addr, count);
    EXPECT_EQ(Row(3).substr(5, 24), "6E 6F 70 71 72 73 74 75 ");

    // Left after the entry's pass, which read registers 0 and 4 only.
    keys.Type("q");
    Zqva_I2CDump(sx, bus, addr, count);
    EXPECT_EQ(Row(3).substr(5, 24), "6E -- -- -- 72 -- -- -- ");

    // The device read whole, then visited again dead from its first read after the probe.
    for (int i = 0; i < 5; ++i) keys.Type("y");
    keys.Type("q");
    Zqva_I2CDump(sx, bus, addr, count);
    Pic(0).i2cDeadFrom = Pic(0).i2cCmds + 2;
    keys.Type(" ");
    keys.Type("q");
    Zqva_I2CDump(sx, bus, addr, count);
    EXPECT_EQ(Row(3).substr(5, 24), "-- -- -- -- -- -- -- -- ");

    // The device read whole, then Z to another address: the pass after it reads a quarter of
    // the other device's registers (none here, where no device answers), and the rest are
    // not read yet, never the first device's values.
    Pic(0).i2cDeadFrom = -1;
    for (int i = 0; i < 5; ++i) keys.Type("y");
    keys.Type("z");
    keys.TypeText("6C\r");
    AnswerErrors(1);
    keys.Type("q");
    Zqva_I2CDump(sx, bus, addr, count);
    EXPECT_EQ(addr, 0x6C);
    EXPECT_EQ(Row(3).substr(5, 24), "-- -- -- -- -- -- -- -- ");
}

} // namespace k7q::test
