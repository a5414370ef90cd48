#include "module/spitool.h"

#include "mod_fixture.h"
#include "platform/ports.h"
#include "sim/spidev.h"
#include "ui/numtext.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace k7q::test {
namespace {

class SpiTest : public ModSlotTest {
protected:
    sim::SpiHost& H() { return unit().spi(); }
    sim::SpiFlash& F(int slot = 0) { return H().flash(slot); }
    // The commands of the traced calls, as their first byte.
    std::vector<int> Cmds() {
        std::vector<int> v;
        for (const auto& c : H().trace) v.push_back(c.out.empty() ? -1 : c.out[0]);
        return v;
    }
    // Calls other than status reads, as their out bytes (addresses and values only).
    std::vector<std::vector<uint8_t>> Writes() {
        std::vector<std::vector<uint8_t>> v;
        for (const auto& c : H().trace)
            if (!c.out.empty() && c.out[0] != 0x05) v.push_back(c.out);
        return v;
    }
    static std::vector<char> Pattern(int n, int seed) {
        std::vector<char> b(n);
        for (int i = 0; i < n; ++i) b[i] = static_cast<char>((i * 7 + seed) & 0xFF);
        return b;
    }
    // A flash dump's save: S, a new file of that name, then the first and last address.
    void SaveRange(const std::string& name, const std::string& from, const std::string& to) {
        keys.Type("s");
        keys.Type(KeyIns);
        keys.TypeText(name + "\r");
        keys.TypeText(from + "\r");
        keys.TypeText(to + "\r");
    }
    void File(const std::string& name, const std::vector<char>& b) {
        std::ofstream(tmp / name, std::ios::binary).write(b.data(), static_cast<std::streamsize>(b.size()));
    }
};

TEST_F(SpiTest, EveryWriteHasItsEnableBeforeAndItsBusyPollAfter) {
    std::array<int, 8> d{0x12, 0x34, 0x56, 0, 0, 0, 0, 0};
    ASSERT_TRUE(SpiWrStatus(Sx, 0));
    ASSERT_TRUE(SpiErase(Sx, 0x030000));
    ASSERT_TRUE(SpiWrPg_Add24(Sx, 0x0300FD, 3, d));
    // The caller's bytes were shifted up in place behind the command and address.
    EXPECT_EQ((std::array<int, 8>{0x02, 0x03, 0x00, 0xFD, 0x12, 0x34, 0x56, 0}), d);
    EXPECT_EQ(Writes(), (std::vector<std::vector<uint8_t>>{{0x06},
                                                           {0x01, 0x00},
                                                           {0x06},
                                                           {0xD8, 0x03, 0x00, 0x00},
                                                           {0x06},
                                                           {0x02, 0x03, 0x00, 0xFD, 0x12, 0x34, 0x56}}));
    // Each write is followed by status reads until busy clears; the erase takes 200 ms.
    const auto c = Cmds();
    for (size_t i = 0; i < c.size(); ++i)
        if (c[i] == 0x01 || c[i] == 0x02 || c[i] == 0xD8) {
            EXPECT_EQ(c.at(i + 1), 0x05) << i;
        }
    int polls = 0;
    const size_t erase = std::find(c.begin(), c.end(), 0xD8) - c.begin();
    for (size_t i = erase + 1; i < c.size() && c[i] == 0x05; ++i) ++polls;
    EXPECT_GT(polls * 22, 200000 - 100);
    EXPECT_EQ(F().Byte(0x0300FD), 0x12);
    EXPECT_EQ(F().Byte(0x0300FF), 0x56);
    EXPECT_EQ(F().Byte(0x030100), 0xFF);
    int man = 0, type = 0, cap = 0;
    ASSERT_TRUE(SpiRdId(Sx, man, type, cap));
    EXPECT_EQ((std::array<int, 3>{man, type, cap}), (std::array<int, 3>{0x5A, 0x20, 0x18}));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(SpiTest, PageProgramRefusesToCrossAPageOrLeaveTheBuffer) {
    std::array<int, 8> d{};
    keys.TypeText("  ");
    EXPECT_FALSE(SpiWrPg_Add24(Sx, 0xFE, 3, d));
    EXPECT_FALSE(SpiWrPg_Add24(Sx, 0, 5, d)); // 5 + 4 bytes do not fit 8
    EXPECT_EQ(Errors(), (std::vector<std::string>{"SpiWrPg_Add24 - Invalid address/count: 0xFE/3",
                                                  "SpiWrPg_Add24 - Invalid address/count: 0x0/5"}));
    EXPECT_TRUE(H().trace.empty());
}

TEST_F(SpiTest, LoadThenVerifyFromAnUnalignedStart) {
    const auto b = Pattern(700, 3);
    File("img.bin", b);
    const int start = 0x1FF10; // crosses pages and the sector boundary at 0x20000
    ASSERT_TRUE(SpiLd(Sx, "img.bin", start, 0));
    for (int i = 0; i < 700; ++i) ASSERT_EQ(F().Byte(start + i), static_cast<uint8_t>(b[i])) << i;
    const auto w = Writes();
    ASSERT_GE(w.size(), 4u);
    EXPECT_EQ(w[0], std::vector<uint8_t>{0x06});
    EXPECT_EQ(w[1], (std::vector<uint8_t>{0x01, 0x00}));
    EXPECT_EQ(w.back(), (std::vector<uint8_t>{0x01, 0x1C}));
    std::vector<uint32_t> erased;
    for (const auto& x : w) {
        if (x[0] == 0xD8) erased.push_back(uint32_t{x[1]} << 16 | x[2] << 8 | x[3]);
        if (x[0] != 0x02) continue;
        const uint32_t a = uint32_t{x[1]} << 16 | x[2] << 8 | x[3];
        EXPECT_LE((a & 0xFF) + (x.size() - 4), 256u) << std::hex << a;
        EXPECT_LE(x.size() - 4, 128u);
    }
    EXPECT_EQ(erased, (std::vector<uint32_t>{0x10000, 0x20000}));
    EXPECT_EQ(F().protection, 7);
    rec.Finish();
    EXPECT_TRUE(rec.FindRow(24, " File length:700"));
    int errors = -5;
    SpiVerify(Sx, "img.bin", start, 0, 0, errors);
    EXPECT_EQ(errors, 0);
    EXPECT_TRUE(Errors().empty());

    F().SetByte(start + 300, static_cast<uint8_t>(b[300] ^ 0x40));
    keys.TypeText("  ");
    SpiVerify(Sx, "img.bin", start, 0, 0, errors);
    EXPECT_EQ(errors, 1);
    const std::string dr = HexZ(static_cast<uint8_t>(b[300] ^ 0x40), 2), dw = HexZ(static_cast<uint8_t>(b[300]), 2);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"SpiVerify Data not match: Add=0x02003C Dr=0x" + dr + " Dw=0x" + dw,
                                                  "SpiVerify Compare failure - Nbr of error:1"}));
}

TEST_F(SpiTest, FilesThatCannotLoadAreRefusedBeforeAnyWrite) {
    File("empty.bin", {});
    File("big.bin", Pattern(0x200, 0));
    struct Case {
        std::string file;
        int start;
        std::string msg;
    } cases[] = {
        {"none.bin", 0, "SpiLd Error - File not found: none.bin"},
        {"empty.bin", 0, "SpiLd Error - File empty: empty.bin"},
        {"big.bin", 0xFFFF00, "SpiLd Error - big.bin: 512 bytes from 0xFFFF00 run past the 16 MiB flash"},
    };
    for (const auto& c : cases) {
        rec.frames.clear();
        keys.Type(" ");
        EXPECT_FALSE(SpiLd(Sx, c.file, c.start, 0));
        EXPECT_EQ(Errors(), std::vector<std::string>{c.msg});
    }
    keys.Type(" ");
    rec.frames.clear();
    EXPECT_FALSE(SpiLd(Sx, "big.bin", 0, 1));
    EXPECT_EQ(Errors(), std::vector<std::string>{"SpiLd with swap not available!"});
    EXPECT_TRUE(H().trace.empty());
    EXPECT_EQ(F().writes, 0);
}

TEST_F(SpiTest, ProtectionThatIgnoresStatusWritesLeavesTheFlashAsItWas) {
    Use(R"({"modules": {"all": {"spi_flash": {"status_ignored": true}}}})");
    File("img.bin", Pattern(64, 1));
    EXPECT_TRUE(SpiLd(Sx, "img.bin", 0, 0));
    EXPECT_EQ(F().Byte(0), 0xFF);
    int errors = 0;
    SpiVerify(Sx, "img.bin", 0, 0, 1, errors);
    EXPECT_EQ(errors, 64); // quiet: no messages
    EXPECT_TRUE(Errors().empty());
}

// ---- Flash test -------------------------------------------------------------------------

TEST_F(SpiTest, FlashTestOfFourSectorsPassesAndUsesTheAutoOffsets) {
    int bad = -1;
    SpiFlashTst(Sx, 4, 0, 0, bad);
    EXPECT_EQ(bad, 0);
    rec.Finish();
    bool ok = false;
    for (int r = 1; r <= 25; ++r) ok = ok || Row(r).find(" Check Flash All Ok") == 0;
    EXPECT_TRUE(ok);
    std::vector<uint32_t> sector1;
    for (const auto& x : Writes()) {
        const uint32_t a = x.size() >= 4 ? uint32_t{x[1]} << 16 | x[2] << 8 | x[3] : 0;
        if (x[0] == 0x02 && a >> 16 == 1) sector1.push_back(a & 0xFFFF);
    }
    EXPECT_EQ(sector1, (std::vector<uint32_t>{0, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768}));
    const auto w = Writes();
    EXPECT_EQ(w[1], (std::vector<uint8_t>{0x01, 0x00}));
    EXPECT_EQ(w.back()[0], 0x03); // reads of the verify come last
    EXPECT_EQ(F().protection, 7);
}

TEST_F(SpiTest, FlashTestShowsAStickySectorBad) {
    Use(R"({"modules": {"all": {"spi_flash": {"stuck_sector": 2}}}})");
    int bad = -1;
    SpiFlashTst(Sx, 4, 3, 0, bad);
    rec.Finish();
    EXPECT_EQ(bad, 1);
    int row = 0;
    for (int r = 1; r <= 25; ++r)
        if (Row(r).find(" Verify sector:") == 0) row = r;
    ASSERT_GT(row, 0);
    EXPECT_EQ(Row(row).substr(0, 23), " Verify sector: 0 1 2 3");
    EXPECT_EQ(CellAt(row, 21).fg, 12); // sector 2
    EXPECT_EQ(CellAt(row, 19).fg, 10);
    EXPECT_EQ(Row(row + 2).substr(0, 27), " Number of Bad 64K Sector:1");
}

TEST_F(SpiTest, AnEraseThatNeverFinishesTimesOutWithoutHanging) {
    Use(R"({"modules": {"all": {"spi_flash": {"erase_hangs": 3}}}})");
    int bad = 0;
    keys.TypeText("    ");
    SpiFlashTst(Sx, 4, 1, 1, bad);
    const auto e = Errors();
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e[0], "SpiErase time out!");
    EXPECT_GE(bad, 1);
    // The test stopped writing at the hung erase: nothing was programmed into sector 3.
    for (const auto& x : Writes()) EXPECT_FALSE(x[0] == 0x02 && x[1] == 3);
}

TEST_F(SpiTest, FlashCheckOnTheMessageLineAndTheMenu) {
    keys.Type("n");
    keys.TypeText("2\r");
    keys.Type("e"); // erase after the test
    keys.Type("f");
    keys.Type(" "); // PressAnyKey
    keys.Type("q");
    QZ27x_SpiTstMenu(Sx);
    rec.Finish();
    EXPECT_TRUE(rec.FindRow(9, "<N> Nbr of 64K Sector: 2 (128KB)"));
    EXPECT_TRUE(rec.FindRow(10, "<E> Erase after test.: YES"));
    bool erased = false;
    for (const auto& f : rec.frames)
        for (int r = 1; r <= 25; ++r) erased = erased || f.con.RowText(r).find(" Erase Flash: 0 1") == 0;
    EXPECT_TRUE(erased);
    // Erased after the test: both sectors read blank again.
    EXPECT_EQ(F().Byte(0), 0xFF);
    EXPECT_EQ(F().Byte(0x10000 + 128), 0xFF);
    EXPECT_EQ(F().protection, 7);
}

// A device that does not answer (a module that hung, a flash not fitted) reads 0xFF: an
// erased image never verifies against it, its dump shows nothing, a save leaves no file,
// and the flash test says so once and tests nothing: no sector of it is bad.
TEST_F(SpiTest, ADeviceThatDoesNotAnswerIsNeverReadAsErased) {
    for (const char* scenario : {R"({"modules": {"all": {"spi_flash": {"fitted": false}}}})",
                                 R"({"modules": {"slots": {"0": {"booted": false}}}})"}) {
        SCOPED_TRACE(scenario);
        Use(scenario);
        rec.frames.clear();
        File("blank.bin", std::vector<char>(256, '\xFF'));
        keys.Clear();
        AnswerErrors(3);
        int errors = 0;
        SpiVerify(Sx, "blank.bin", 0, 0, 0, errors);
        EXPECT_EQ(errors, -1);
        EXPECT_EQ(keys.Pending(), 2u);
        EXPECT_EQ(Errors(),
                  std::vector<std::string>{"SpiVerify Error - SPI device not responding - Module A"});
        // The flash test: its status write finds no device, its one message.
        keys.Clear();
        keys.Type("x");
        ASSERT_EQ(Inkey(), "x");
        AnswerErrors(2);
        int bad = 0;
        EXPECT_EQ(SpiFlashTst(Sx, 2, 1, 1, bad), 2);
        EXPECT_EQ(bad, 0);
        EXPECT_EQ(keys.Pending(), 1u);
        EXPECT_EQ(Errors().back(), "SpiWrStatus - SPI device not responding - Module A");
        keys.Clear();
        // The dump: no identity, no status, no bytes; its save leaves no file.
        SaveRange("part", "0", "F");
        keys.Type(" ");
        keys.Type("q");
        SpiFlashDump(Sx);
        EXPECT_TRUE(rec.FindRow(1, "Dump SPI FLASH   Man:-- Type:-- Size:--    Status Reg:--"));
        EXPECT_TRUE(rec.FindRow(3, "000000  -- -- --"));
        EXPECT_FALSE(std::filesystem::exists(tmp / "part.bin"));
        EXPECT_TRUE(keys.Exhausted());
    }
}

// A device that stops part-way (its line floats from then on: bytes and status read 0xFF) is
// asked again after each piece: nothing it gave after it stopped is saved, compared or drawn,
// and its one message names the module. Each case is one action that the stop cuts in half.
TEST_F(SpiTest, ADeviceThatStopsPartWayIsNeverSavedJudgedOrDrawn) {
    const auto image = Pattern(0x10000, 9);
    for (int i = 0; i < 0x10000; ++i) F().SetByte(i, static_cast<uint8_t>(image[i]));
    File("img.bin", image);
    const std::string stopMsg = " - SPI device not responding";
    auto action = [&] {
        keys.Clear();
        keys.Type("x");
        ASSERT_EQ(Inkey(), "x");
        rec.frames.clear();
    };

    // Save of 64 KB from the dump screen, the flash and the EEPROM: about 512 pieces of 128
    // bytes, each a read and a status read; the device stops after some 300 pieces.
    for (const bool flash : {true, false}) {
        SCOPED_TRACE(flash ? "flash" : "EEPROM");
        Sx = flash ? 0 : 0x1000;
        sim::SpiMemory& dev = flash ? static_cast<sim::SpiMemory&>(F()) : H().eeprom(0);
        action();
        if (flash) {
            SaveRange("half", "0", "FFFF");
        } else {
            keys.Type("s");
            keys.TypeText("half\r0\rFFFF\r");
        }
        keys.Type(" "); // the one message
        keys.Type("q");
        dev.StopAfter(600);
        flash ? SpiFlashDump(Sx) : SpiEeprDump(Sx);
        EXPECT_TRUE(keys.Exhausted());
        EXPECT_EQ(Errors(), std::vector<std::string>{
                                std::string(flash ? "SpiFlashDump" : "SpiEeprDump") + stopMsg +
                                ", file not saved: " + (flash ? "half.bin" : "half.BIN") + " - Module A"});
        EXPECT_FALSE(std::filesystem::exists(tmp / "half.bin"));
        EXPECT_FALSE(std::filesystem::exists(tmp / "half.BIN"));
        EXPECT_FALSE(rec.Anywhere("File saved"));
        Use("{}");
        for (int i = 0; i < 0x10000; ++i) F().SetByte(i, static_cast<uint8_t>(image[i]));
    }
    Sx = 0;

    // The dump screen: the device stops after its status, identity and eight rows (each a
    // read and a status read); the rows from there are not read.
    action();
    keys.Type(" ");
    keys.Type("q");
    F().StopAfter(2 + 2 * 8);
    SpiFlashDump(Sx);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Dump SPI FLASH" + stopMsg + " - Module A"});
    // The screen as the technician sees it at the key wait, drawn whole.
    const ScreenRecorder::Frame* shown = nullptr;
    for (const auto& f : rec.frames)
        if (f.con.RowText(18).rfind("0000F0  ", 0) == 0) shown = &f;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->con.RowText(10).substr(8, 6), HexZ(static_cast<uint8_t>(image[0x70]), 2) + " " +
                                                       HexZ(static_cast<uint8_t>(image[0x71]), 2) + " ");
    for (int r = 11; r <= 18; ++r) EXPECT_EQ(shown->con.RowText(r).substr(8, 6), "-- -- ") << r;
    Use("{}");
    for (int i = 0; i < 0x10000; ++i) F().SetByte(i, static_cast<uint8_t>(image[i]));

    // Verify against the image it holds: no difference, no count, errors -1.
    action();
    keys.Type(" ");
    F().StopAfter(600);
    int errors = 0;
    SpiVerify(Sx, "img.bin", 0, 0, 0, errors);
    EXPECT_EQ(errors, -1);
    EXPECT_TRUE(keys.Exhausted());
    EXPECT_EQ(Errors(), std::vector<std::string>{"SpiVerify Error" + stopMsg + " - Module A"});

    // The flash test of four sectors, stopping in its writing and in its verify, on the
    // screen and on the message line: no sector that was not read is bad.
    Use("{}");
    action();
    int bad = -1;
    const int before = F().cycles;
    EXPECT_EQ(SpiFlashTst(Sx, 4, 0, 1, bad), 0);
    EXPECT_EQ(bad, 0);
    const int whole = F().cycles - before;
    // The verify reads each of the ten blocks of a sector and asks the status after it: 20
    // cycles a sector, the last ones of the test.
    struct Case {
        const char* what;
        int stopAt;           // cycles from the start of the test
        int untested;         // sectors
        std::string verified; // the sector list
        std::string msg;      // the one message
    } cases[] = {
        {"writing", whole / 2, 4, " Verify sector: - - - -", "SpiErase" + stopMsg + " - Module A"},
        {"verifying sector 2", whole - 30, 2, " Verify sector: 0 1 - -",
         "SpiFlashTst" + stopMsg + " - Module A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Use("{}");
        action();
        keys.Type(" ");
        F().StopAfter(c.stopAt);
        bad = -1;
        EXPECT_EQ(SpiFlashTst(Sx, 4, 0, 0, bad), c.untested);
        EXPECT_EQ(bad, 0);
        EXPECT_TRUE(keys.Exhausted());
        EXPECT_EQ(Errors(), std::vector<std::string>{c.msg});
        rec.Finish();
        EXPECT_FALSE(rec.Anywhere("Bad 64K"));
        EXPECT_FALSE(rec.Anywhere("All Ok"));
        EXPECT_TRUE(rec.Anywhere(" Number of 64K Sector not tested:" + DecStr(c.untested)));
        // The sectors read passed; the others are not tested, as dashes, never red.
        int row = 0;
        for (int r = 1; r <= 25; ++r)
            if (Row(r).find(" Verify sector:") == 0) row = r;
        ASSERT_GT(row, 0);
        EXPECT_EQ(Row(row).substr(0, 23), c.verified);
        for (int col = 17; col <= 23; col += 2) EXPECT_NE(CellAt(row, col).fg, 12) << col;

        // On the message line: the one message, no failure count, no OK.
        Use("{}");
        action();
        keys.Type(" ");
        F().StopAfter(c.stopAt);
        SpiFlashChk(Sx, 4, 0, 1, 1);
        EXPECT_TRUE(keys.Exhausted());
        EXPECT_EQ(Errors(), std::vector<std::string>{c.msg});
        EXPECT_FALSE(rec.Anywhere("Check SPI Failure"));
        EXPECT_FALSE(rec.Anywhere("SPI Flash OK"));
    }
}

// The module itself dies at each point of a flash dump's save of one piece (S, a new file, 0
// to F): its status before the read, the read, its status after; and half-way through a save
// of eight pieces (0 to 3FF: a status, then a read and a status for each piece) and of 64 KB.
// The save says the device once, names the module and leaves no file; the dump drawn again in
// the same action says nothing more, and its bytes are not read. A death after the save
// leaves the file whole and the redraw says the device once.
TEST_F(SpiTest, AModuleDyingDuringASaveIsSaidOnce) {
    const auto image = Pattern(0x400, 3);
    for (int i = 0; i < 0x400; ++i) F().SetByte(i, static_cast<uint8_t>(image[i]));
    // What the dump's first drawing asks of the module: its status, identity and 16 rows.
    int drawn = 0;
    {
        keys.Type("q");
        const int before = unit().module(0).Acted();
        SpiFlashDump(Sx);
        drawn = unit().module(0).Acted() - before;
    }
    ASSERT_GT(drawn, 0);
    const std::string stop = " - SPI device not responding";
    struct Case {
        const char* last; // the save's last address
        int at;           // the save's call the module dies at, from 0
        bool saved;
    } const cases[] = {{"F", 0, false},   {"F", 1, false},      {"F", 2, false},
                       {"F", 3, true},    {"3FF", 8, false},    {"3FF", 9, false},
                       {"3FF", 17, true}, {"FFFF", 512, false}, {"FFFF", 513, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("0 to ") + c.last + ", dying at the save's call " + std::to_string(c.at + 1));
        Use("{}");
        for (int i = 0; i < 0x400; ++i) F().SetByte(i, static_cast<uint8_t>(image[i]));
        std::filesystem::remove(tmp / "part.bin");
        keys.Clear();
        rec.frames.clear();
        SaveRange("part", "0", c.last);
        keys.Type(" "); // the one message; a second would take the q
        keys.Type("q");
        unit().module(0).DieAfter(drawn + c.at);
        SpiFlashDump(Sx);
        EXPECT_TRUE(keys.Exhausted());
        EXPECT_EQ(Errors(), std::vector<std::string>{c.saved ? "Dump SPI FLASH" + stop + " - Module A"
                                                             : "SpiFlashDump" + stop +
                                                                   ", file not saved: part.bin - Module A"});
        EXPECT_EQ(std::filesystem::exists(tmp / "part.bin"), c.saved);
        if (c.saved) {
            EXPECT_EQ(std::filesystem::file_size(tmp / "part.bin"), std::strtoul(c.last, nullptr, 16) + 1);
        }
        EXPECT_TRUE(rec.FindRow(3, "000000  -- -- --"));
    }
}

// ---- No transport -----------------------------------------------------------------------

TEST_F(SpiTest, WithoutATransportEachRoutineReportsOnce) {
    NoPorts hw; // real ports carry no SPI path
    SetPorts(&hw);
    File("img.bin", Pattern(300, 0));
    int bad = 0, errors = 0;
    // Each with the key waits it may have: a further message would run out of keys.
    const std::pair<int, std::function<void()>> routines[] = {
        {1, [&] { SpiFlashTst(Sx, 2, 0, 1, bad); }},
        {1, [&] { SpiLd(Sx, "img.bin", 0, 0); }},
        {1, [&] { SpiVerify(Sx, "img.bin", 0, 0, 0, errors); }},
        {1, [&] { SpiFlashDump(Sx); }},
        {1, [&] { SpiEraseSec(Sx, 2, 1); }},
        {1, [&] { SpiFlashChk(Sx, 1, 0, 0, 1); }}, // nothing tested: no failure line
    };
    int n = 0;
    for (const auto& [waits, r] : routines) {
        // Each routine in an action of its own: a refused word is said once per action.
        keys.Type("x");
        ASSERT_EQ(Inkey(), "x");
        rec.frames.clear();
        for (int i = 0; i < waits; ++i) keys.Type(" ");
        r();
        EXPECT_EQ(Errors().at(0), "SPI - Invalid value for Sx: 0x0") << n;
        EXPECT_EQ(keys.Pending(), 0u) << n;
        ++n;
    }
    EXPECT_EQ(errors, -1);
    EXPECT_EQ(bad, 0);
    SetPorts(&unit());
    int bad12 = 0x12;
    std::array<int, 4> d{};
    keys.Type("x");
    ASSERT_EQ(Inkey(), "x");
    rec.frames.clear();
    keys.Type(" ");
    EXPECT_FALSE(SPI(bad12, 1, 1, d));
    EXPECT_EQ(Errors(), std::vector<std::string>{"SPI - Invalid value for Sx: 0x12"});
    EXPECT_TRUE(H().trace.empty());
}

// ---- Dump screens -----------------------------------------------------------------------

TEST_F(SpiTest, FlashDumpShowsIdentityAndSavesARange) {
    for (int i = 0; i < 32; ++i) F().SetByte(0x12300 + i, static_cast<uint8_t>(i + 1));
    keys.Type("a");
    keys.TypeText("12310\r");
    SaveRange("part", "12308", "1230F");
    keys.Type("q");
    SpiFlashDump(Sx);
    EXPECT_TRUE(rec.FindRow(1, "Dump SPI FLASH   Man:5A Type:20 Size:18    Status Reg:1C"));
    EXPECT_TRUE(rec.FindRow(3, "012300  01 02 03"));
    std::ifstream in(tmp / "part.bin", std::ios::binary);
    std::vector<char> got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, (std::vector<char>{9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(SpiTest, EepromDumpLoadsInPagesAndKeepsTypedNamesHere) {
    Sx = 0x1000; // the EEPROM of module 0
    File("ee.BIN", Pattern(40, 5));
    keys.Type("l");
    keys.TypeText("ee\r");
    keys.TypeText("1C\r");
    keys.Type("s");
    keys.TypeText("../out\r");
    keys.Type(" "); // the refusal
    keys.Type("q");
    SpiEeprDump(Sx);
    auto& e = H().eeprom(0);
    const auto b = Pattern(40, 5);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(e.Byte(0x1C + i), static_cast<uint8_t>(b[i])) << i;
    std::vector<std::vector<uint8_t>> programs;
    std::vector<int> after;
    const auto w = Writes();
    for (size_t i = 0; i < w.size(); ++i)
        if (w[i][0] == 0x02) {
            programs.push_back({w[i][1], w[i][2], static_cast<uint8_t>(w[i].size() - 3)});
            after.push_back(w.at(i + 1)[0]);
        }
    EXPECT_EQ(programs, (std::vector<std::vector<uint8_t>>{{0, 0x1C, 4}, {0, 0x20, 32}, {0, 0x40, 4}}));
    EXPECT_EQ(after, (std::vector<int>{0x04, 0x04, 0x04}));
    EXPECT_EQ(Errors(), std::vector<std::string>{"SpiEeprDump - Invalid file name: ../out"});
    EXPECT_EQ(e.protection, 7);
    for (const auto& c : H().trace) EXPECT_EQ(c.cs, 1);
}

TEST(SpiScenarioTest, NewKeysAreReadAndCheckedStrictly) {
    const auto sc = sim::ParseScenario(
        R"({"modules": {"slots": {"2": {"spi_flash": {"size": "0x40000", "id": [1, 2, 18], "erase_hangs": 3},
                                        "spi_eeprom": {"size": 1024, "stops_after": 300},
                                        "retimer": {"bus": 2, "addr": "0x32", "channels": {"1": {"signal": false}}}}}}})");
    const auto& m = sc.modules[2];
    EXPECT_EQ(m.spiFlash.size, 0x40000);
    EXPECT_EQ(m.spiFlash.id, (std::array<int, 3>{1, 2, 18}));
    EXPECT_EQ(m.spiFlash.eraseHangs, 3);
    EXPECT_EQ(m.spiEeprom.size, 1024);
    EXPECT_EQ(m.spiEeprom.stopsAfter, 300);
    EXPECT_EQ(m.spiFlash.stopsAfter, -1);
    EXPECT_EQ(m.retimer.addr, 0x32);
    EXPECT_FALSE(m.retimer.channels[1].signal);
    EXPECT_TRUE(sc.modules[0].retimer.channels[1].signal);
    const char* bad[] = {
        R"({"modules": {"all": {"spi_flash": {"size": "0x30000"}}}})",
        R"({"modules": {"all": {"spi_flash": {"size": "0x40000", "erase_hangs": 4}}}})",
        R"({"modules": {"all": {"spi_eeprom": {"size": 131072}}}})",
        R"({"modules": {"all": {"retimer": {"addr": "0x31"}}}})",
        R"({"modules": {"all": {"retimer": {"channels": {"4": {"signal": false}}}}}})",
        R"({"modules": {"all": {"retimer": {"channels": {"0": {"best_ctle": 256}}}}}})",
        R"({"modules": {"all": {"spi_flash": {"stuck": 1}}}})",
        R"({"modules": {"all": {"spi_flash": {"stops_after": -2}}}})",
    };
    for (const char* text : bad) EXPECT_THROW(sim::ParseScenario(text), sim::ScenarioError) << text;
}

} // namespace
} // namespace k7q::test
