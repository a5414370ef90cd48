/*
 * Drives the CodBuf editor, picture, verify and menu routines against simulated modules. A test
 * first sets up memory, files or a fault, then queues the keys and typed lines the routine will
 * ask for, and then runs it. Afterwards it compares the simulated memory, the log of module
 * commands, the recorded screens, the messages and the files on disk with what should have come
 * out. The keys must be queued in the order of the prompts, including one for each message that
 * waits to be answered.
 */
#include "baseboard/codbuf.h"

#include "hwaccess/dpr.h"
#include "sim/modfpga.h"
#include "support/smalldisk.h"
#include "support/wrapwatch.h"
#include "tb_fixture.h"
#include "ui/textparse.h"

#include <filesystem>
#include <fstream>

namespace k7q::test {
namespace {

class CodBufTest : public TbTest {
protected:
    sim::RegSpace& Mem(int slot = 0) { return unit().module(slot).mem; }
    void Edit(int module = -1) {
        RunScreen([&] { CodBuf_Edit(module); });
    }
    // A pending Esc would stop a save: these runs end with the keys.
    void EditUntilKeysRunOut() {
        RunUntilKeysRunOut([&] { CodBuf_Edit(-1); });
    }
    // The byte follows from its address: 0x100 gives 256 * 131 >> 3 = 0x1060, so 0x60, and 0x101
    // gives 0x70. The pattern repeats only after 2048 bytes, so data taken from a neighbouring
    // burst does not match.
    void Fill(uint32_t from, uint32_t n, int slot = 0) {
        for (uint32_t i = 0; i < n; ++i) Mem(slot).Poke(from + i, (from + i) * 131 >> 3 & 0xFF, 1);
    }
    // (register, value) of every 32-bit write to a slot, in order.
    std::vector<std::pair<uint32_t, uint32_t>> Writes32(int slot = 0) {
        std::vector<std::pair<uint32_t, uint32_t>> v;
        for (const auto& r : unit().module(slot).log)
            if (r.cmd == sim::ModFpga::kWr32) v.push_back({r.addr, r.data});
        return v;
    }
    int Blocks(int cmd, int slot = 0) {
        int n = 0;
        for (const auto& r : unit().module(slot).log) n += r.cmd == cmd;
        return n;
    }
};

// A row shows 32 bytes and rows 4 to 19 show 512. Row 11 is the eighth, 0xE0 to 0xFF, and row 19
// the sixteenth, 0x1E0 to 0x1FF, so both end in F8 to FF. Peek gives the lowest address in the low
// byte, hence 0x03020100 for the bytes 00 01 02 03.
TEST_F(CodBufTest, RampFillShowsBytesInAddressOrder) {
    keys.Type("Z");
    keys.Type(KeyEsc);
    Edit();
    EXPECT_EQ(Mem().Peek(0, 4), 0x03020100u);
    EXPECT_EQ(Mem().Peek(0x1FC, 4), 0xFFFEFDFCu);
    EXPECT_EQ(Mem().Peek(0x200, 1), 0u);
    const Console& first = rec.frames.front().con;
    ExpectTexts(
        first,
        {{1, 1, "Add MB:000 KB:0"}, {1, 30, "<F1-F8><M> Module (1-8): 1"}, {3, 10, "00010203 04050607 "}});
    EXPECT_EQ(Row(4).substr(0, 26), "00000000 00010203 04050607");
    EXPECT_EQ(Row(11).substr(63, 17), "F8F9FAFB FCFDFEFF");
    EXPECT_EQ(Row(19).substr(63, 17), "F8F9FAFB FCFDFEFF");
    // The view is two block reads per redraw, not word commands.
    EXPECT_EQ(Blocks(sim::ModFpga::kRdBlk), 4);
}

// Bytes in address order: the header's last group too ends at column 80.
TEST_F(CodBufTest, EditorScreenStaysInsideColumn80) {
    keys.Type("Z");
    keys.Type(KeyEsc);
    WrapWatch wraps;
    Edit();
    EXPECT_EQ(wraps.Found(), "");
    // Nine blanks above the addresses, eight groups of eight digits and seven blanks between them
    // make 9 + 64 + 7 = 80.
    EXPECT_EQ(rec.frames.back().con.RowText(3),
              std::string(9, ' ') + "00010203 04050607 08090A0B 0C0D0E0F 10111213 14151617 18191A1B 1C1D1E1F");
}

TEST_F(CodBufTest, NavigationStaysInsideTheBuffer) {
    // The last four bytes of the buffer, which ends at 0x1FFFFFFF; in address order they read 11
    // 22 33 44.
    Mem().Poke(0x1FFFFFFC, 0x44332211);
    struct Case {
        std::vector<std::string> keys;
        std::string firstRow;
        std::string typed = ""; // the answer to I
    } cases[] = {
        {{KeyEnd}, "1FFFFE00"},
        {{KeyEnd, KeyPgDn, KeyRight}, "1FFFFE00"},
        {{KeyUp}, "00000000"},
        {{KeyRight, KeyLeft, KeyLeft}, "00000000"},
        {{KeyX54, KeyX56, KeyDown}, "00084020"},
        {{KeyX54, KeyDel, KeyCtlPgUp}, "00000000"},
        // the Ctrl keys the legend pairs with them step alike
        {{KeyCtlRight, KeyCtlPgDn, KeyDown}, "00084020"},
        {{KeyCtlRight, KeyCtlLeft, KeyX56}, "00004000"},
        {{"I"}, "01234560", "  1234567"},
        // The address is signed: bit 31 makes it negative, held at 0.
        {{"I"}, "00000000", "FFFFFFFF"},
        {{"I"}, "00000000", "80000000"},
        {{"I"}, "1FFFFE00", "7FFFFFFF"},
    };
    // The view starts at address 0 on each entry, so the cases do not build on each other. 0x84020
    // is 0x80000 from KeyX54, 0x4000 from KeyX56 and one row of 0x20 from KeyDown. A typed address
    // is cut down to the start of its row, 0x1234567 to 0x1234560, and one too high is held at
    // 0x1FFFFE00, the last full view of 512 bytes.
    for (const auto& c : cases) {
        for (const auto& k : c.keys) keys.Type(k);
        if (c.keys.back() == "I") Line(c.typed);
        keys.Type(KeyEsc);
        Edit();
        EXPECT_EQ(Row(4).substr(0, 8), c.firstRow) << c.keys.size() << c.typed;
        // The case with KeyEnd alone goes on to the checks of the last row and the header.
        if (c.keys.size() != 1 || c.keys[0] != KeyEnd) continue;
        // The last row of the buffer and its bytes in address order.
        EXPECT_EQ(Row(19),
                  "1FFFFFE0 00000000 00000000 00000000 00000000 00000000 00000000 00000000 11223344");
        // 0x1FFFFE00 lies 511 whole megabytes up, and 1023 whole kilobytes into the next.
        EXPECT_EQ(Row(1).substr(0, 18), "Add MB:511 KB:1023");
    }
}

TEST_F(CodBufTest, SaveTakesWholeBurstsAsTheBufferHoldsThem) {
    Fill(0x100, 0x300);
    keys.Type("I");
    // 0x220 lies inside the burst 0x200 to 0x2FF. With the empty first answer of SaveAs the save
    // widens to that whole burst of 256 bytes, not just the part before or behind the address.
    Line("220");
    SaveAs("", "dump");
    EditUntilKeysRunOut();
    EXPECT_TRUE(Anywhere("Save from 0x200 To 0x2FF in file dump.Bin"));
    const auto bytes = FileBytes("dump.Bin");
    ASSERT_EQ(bytes.size(), 256u);
    for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(bytes[i], Mem().Peek(0x200 + i, 1)) << i;
}

TEST_F(CodBufTest, SaveOfNothingOnABurstBoundaryMakesAnEmptyFile) {
    // The page step lands on a burst boundary, so here the same empty answer has no begun burst to
    // round up to. The file is still made, with length 0.
    keys.Type(KeyPgDn);
    SaveAs("", "none");
    keys.Type(KeyEsc);
    Edit();
    ASSERT_TRUE(std::filesystem::exists("none.Bin"));
    EXPECT_EQ(std::filesystem::file_size("none.Bin"), 0u);
}

TEST_F(CodBufTest, SaveNearTheTopStopsAtTheLastByte) {
    keys.Type(KeyEnd);
    // From 0x1FFFFE00 there are 0x20000000 - 0x1FFFFE00 = 512 bytes left. The typed value reaches
    // past them and is cut to the end of the buffer without a message.
    SaveAs("FFFFFF00", "top");
    EditUntilKeysRunOut();
    EXPECT_TRUE(Anywhere("Save from 0x1FFFFE00 To 0x1FFFFFFF in file top.Bin"));
    EXPECT_EQ(std::filesystem::file_size("top.Bin"), 512u);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(CodBufTest, LoadWritesBurstsAndStopsAtTheEndOfAShortFile) {
    {
        // One whole burst and 6 bytes more. The inner block closes the stream, so the bytes are on
        // disk before the load opens the file.
        std::ofstream out("pic.Bin", std::ios::binary);
        for (int i = 0; i < 256 + 6; ++i) out.put(static_cast<char>(i * 7));
    }
    // The file's 262 bytes are 0x106, so a load at 0x1000 ends before 0x1106. This marker would
    // change if the rest of the second burst were written too.
    Mem().Poke(0x1106, 0xEEEEEEEE);
    keys.Type("L");
    Line("1000");
    Line("1200");
    keys.Type(KeyEnter);
    keys.Type(" "); // the end-of-file message
    keys.Type(KeyEsc);
    Edit();
    EXPECT_EQ(Mem().Peek(0x1004, 1), 28u);
    // The last byte of the file, number 261, at 0x1000 + 0x105.
    EXPECT_EQ(Mem().Peek(0x1105, 1), (261 * 7) & 0xFFu);
    EXPECT_EQ(Mem().Peek(0x1106, 4), 0xEEEEEEEEu);
    EXPECT_TRUE(Anywhere("End of file pic.Bin at 0x1106: load stopped"));
}

TEST_F(CodBufTest, LoadBeyondTheBufferIsRefused) {
    keys.Type("L");
    Line("1FFFFF00");
    // One past the last byte of the buffer. That is enough to refuse the whole load: no block is
    // written, not even for the part that lies inside.
    Line("20000000");
    keys.Type(" ");
    keys.Type(KeyEsc);
    Edit();
    EXPECT_EQ(Blocks(sim::ModFpga::kWrBlk), 0);
    EXPECT_EQ(Errors(),
              std::vector<std::string>{"Load refused: 0x1FFFFF00 to 0x20000000 is outside 0x0 - 0x1FFFFFFF"});
}

TEST_F(CodBufTest, WithHostAccessOffNothingIsShownSavedOrWritten) {
    Mem().Poke(0, 0x12345678);
    gDprAccType = -1;
    VSetDprAccType(0);
    // Cleared after the switch of access type, so the check for an empty log below covers the
    // editor alone.
    unit().module(0).log.clear();
    keys.Type("S");
    Line("100");
    keys.Type(" ");
    keys.Type("Z");
    keys.Type(" ");
    keys.Type(KeyEsc);
    Edit();
    EXPECT_TRUE(Shown(4, "00000000 -------- --------"));
    // 0x12345678 as the view would show it, lowest address first; the dashes must stand in its
    // place.
    EXPECT_FALSE(Shown(4, "78563412"));
    EXPECT_TRUE(Shown(21, "CodBuf - DPR access type not 1: no transfer"));
    // One message for S and one for Z; redrawing the view adds none.
    EXPECT_EQ(Errors(), (std::vector<std::string>{"CodBuf - DPR access type not 1: no transfer",
                                                  "CodBuf - DPR access type not 1: no transfer"}));
    EXPECT_TRUE(unit().module(0).log.empty());
    EXPECT_EQ(Mem().Peek(0, 4), 0x12345678u);
    for (const auto& f : std::filesystem::directory_iterator(".")) EXPECT_NE(f.path().extension(), ".Bin");
}

TEST_F(CodBufTest, ModuleKeysSelectAndCheckTheCalibration) {
    keys.Type(KeyF3);
    keys.Type("M");
    keys.Type(KeyEsc);
    Edit();
    // gCurMod counts from 0 and the screen from 1: F3 selects 2, shown as 3, and M goes on to 3,
    // shown as 4.
    EXPECT_EQ(gCurMod, 3);
    EXPECT_TRUE(Shown(1, "<F1-F8><M> Module (1-8): 3"));
    EXPECT_TRUE(Shown(1, "<F1-F8><M> Module (1-8): 4"));
    // Entry and M each look at the DDR calibration (register 0x1014) of the selection.
    int cal = 0;
    for (const auto& r : unit().module(3).log) cal += r.cmd == sim::ModFpga::kRd32 && r.addr == 0x1014;
    EXPECT_GE(cal, 1);
}

TEST_F(CodBufTest, NextModuleWithNoneActiveKeepsTheSelection) {
    int m = 2;
    VSelMod(m);
    // With gModAct 0 there is no module for M to go on to; the key must come back and leave the
    // selection alone.
    gModAct = 0;
    keys.Type("M");
    keys.Type(KeyEsc);
    Edit();
    EXPECT_EQ(gCurMod, 2);
}

TEST_F(CodBufTest, PictureSaveHoldsBothBanksInOrder) {
    Fill(0, 0x400);
    Fill(0x400000, 0x400);
    keys.Type(KeyIns);
    Line("pict");
    // Four bursts of 256 bytes from each bank: 1024 from address 0, then 1024 from 0x400000, which
    // makes the 2048 of the file.
    RunScreen([] { CodBuf_SavePict(0, 4); });
    const auto bytes = FileBytes("pict.cbu");
    ASSERT_EQ(bytes.size(), 2048u);
    for (uint32_t i = 0; i < 1024; ++i) {
        ASSERT_EQ(bytes[i], Mem().Peek(i, 1)) << i;
        ASSERT_EQ(bytes[1024 + i], Mem().Peek(0x400000 + i, 1)) << i;
    }
    EXPECT_TRUE(Shown(1, "Save pict.cbu"));
}

TEST_F(CodBufTest, PictureSaveThatLosesTheModuleKeepsTheEarlierFile) {
    // Run once without a picture file and once with one. The failed save must leave no partial
    // file in the first case and the old bytes untouched in the second, so the file exists
    // afterwards exactly when it did before.
    for (bool earlier : {false, true}) {
        SCOPED_TRACE(earlier);
        rec.frames.clear();
        Use(R"({"modules": {"slots": {"0": {"stop_ack_after": 3}}}})");
        if (earlier) {
            std::ofstream("pict.cbu", std::ios::binary) << "earlier picture";
            keys.Type(KeyEnter); // the only picture file, and yes to its question
            keys.Type("Y");
        } else {
            keys.Type(KeyIns);
            Line("pict");
        }
        keys.Type(" "); // the mailbox's message, the only one: the save adds none of its own
        RunScreen([] { CodBuf_SavePict(0, 8); });
        EXPECT_EQ(std::filesystem::exists("pict.cbu"), earlier);
        if (earlier) {
            const auto bytes = FileBytes("pict.cbu");
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "earlier picture");
        }
        EXPECT_EQ(Errors(), std::vector<std::string>{"nMod=0 Cmd 0x0D: ACK time out!"});
        // The single blank was taken by the single message; a key left over would mean the message
        // never waited.
        EXPECT_EQ(keys.Pending(), 0u);
    }
}

// Read from every module at once (no module chosen), the save stops at the first module that
// fails: that module's message is the action's one, whichever module it is.
TEST_F(CodBufTest, PictureSaveFromAllModulesThatLosesOneSaysItOnce) {
    // -1 chooses no module and 0x09 has bits 0 and 3 set, so module 0 still answers when module 3
    // falls silent.
    Use(R"({"modules": {"slots": {"3": {"stop_ack_after": 3}}}})", -1, 0x09);
    keys.Type(KeyIns);
    Line("pict");
    keys.Type(" "); // the mailbox's message, the only one
    RunScreen([] { CodBuf_SavePict(0, 8); });
    EXPECT_FALSE(std::filesystem::exists("pict.cbu"));
    EXPECT_EQ(Errors(), std::vector<std::string>{"nMod=3 Cmd 0x0D: ACK time out!"});
    EXPECT_EQ(keys.Pending(), 0u);
}

TEST_F(CodBufTest, PictureSaveOnAFullDiskKeepsTheEarlierFileAndSaysSo) {
    const auto disk = tmp / "disk";
    SmallDisk small(disk);
    if (!small.Mounted()) GTEST_SKIP() << "no small file system can be mounted here";
    const std::string earlier(4090, 'e'); // any more needs a page the disk does not have
    std::ofstream(disk / "pict.cbu", std::ios::binary) << earlier;
    // Filled after the earlier file is written, which needs space itself. The new picture then
    // finds no room of its own while the old one is still there.
    small.Fill();
    std::filesystem::current_path(disk);
    keys.Type(KeyEnter); // the only picture file, and yes to its question
    keys.Type("Y");
    keys.Type(" "); // the message
    RunScreen([] { CodBuf_SavePict(0, 4); });
    // The working directory leaves the disk before small is destroyed at the end of the test.
    std::filesystem::current_path(tmp);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Cannot write file pict.cbu (No space left on device)"});
    std::ifstream in(disk / "pict.cbu", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), earlier);
}

TEST_F(CodBufTest, PictureSaveWithHostAccessOffMakesNoFile) {
    gDprAccType = -1;
    VSetDprAccType(0);
    // One key for the one message: the refusal comes before a file name is asked for.
    keys.Type(" ");
    RunScreen([] { CodBuf_SavePict(0, 4); });
    EXPECT_EQ(Errors(), std::vector<std::string>{"CodBuf - DPR access type not 1: no transfer"});
    for (const auto& f : std::filesystem::directory_iterator(".")) EXPECT_NE(f.path().extension(), ".cbu");
}

TEST_F(CodBufTest, PictureRestoreOfAShortFileStopsAtItsEnd) {
    {
        std::ofstream out(progDir / "pict.cbu", std::ios::binary);
        // 778 bytes, 0x30A: three bursts and 10 bytes. The XOR makes the first byte 0x5A, so a
        // restore that wrote nothing would not pass on memory that reads 0.
        for (int i = 0; i < 3 * 256 + 10; ++i) out.put(static_cast<char>((i & 0xFF) ^ 0x5A));
    }
    // The marker starts right behind the last byte of the file. The second bank must stay
    // untouched as well, since the file ends within the first.
    Mem().Poke(0x30A, 0xCCCCCCCC);
    keys.Type(KeyEnter); // the selector opens in the program directory
    Line("pict");
    keys.Type(" ");
    RunScreen([] { CodBuf_GetPict(0, 4); });
    EXPECT_EQ(Mem().Peek(0, 1), 0x5Au);
    EXPECT_EQ(Mem().Peek(0x309, 1), (0x309 & 0xFF) ^ 0x5Au);
    EXPECT_EQ(Mem().Peek(0x30A, 4), 0xCCCCCCCCu);
    EXPECT_EQ(Mem().Peek(0x400000, 1), 0u);
    EXPECT_EQ(Errors(), std::vector<std::string>{"End of file pict.cbu at 0x30A: restore stopped"});
}

TEST_F(CodBufTest, LoopVerifyWritesBothPatternsAndReportsMismatches) {
    // Offset 0x50 of pattern A holds 0x50, whose bit 0 is clear, so a bit stuck at 1 reads back as
    // 0x51. The message gives the byte read and then the one expected. Peek still finds 0x50
    // there, because the fault shows in the module's reads and not in the stored byte.
    Use(R"({"modules": {"slots": {"0": {"mem_stuck": {"addr": "0x1000050", "bit": 0, "level": 1}}}}})");
    // The length is decimal: pattern A fills offsets 0 to 199, and pattern B, the same with bit 7
    // set, 200 to 399.
    Line("200");
    keys.Type(" "); // the mismatch's key wait
    keys.Type("x"); // ends the verify
    RunScreen([] { CodBuf_LoopVerify(0x1000000); });
    for (uint32_t i = 0; i < 200; ++i) {
        ASSERT_EQ(Mem().Peek(0x1000000 + i, 1), i & 0x7F) << i;
        ASSERT_EQ(Mem().Peek(0x1000000 + 200 + i, 1), (i & 0x7F) | 0x80) << i;
    }
    EXPECT_EQ(Mem().Peek(0x1000000 + 400, 1), 0u);
    // Byte 0x50 of A has its bit 0 stuck at 1.
    EXPECT_TRUE(Anywhere("A050:51-50 B 1  1"));
}

// A module that stops answering at the first write, the second, the first read or in a
// later pass: the verify stops, no pass is counted from a read that did not come, and the
// technician answers the mailbox's one message.
TEST_F(CodBufTest, LoopVerifyOfAModuleThatStopsAnsweringStops) {
    // Two block writes, then two block reads a pass.
    for (const int after : {0, 1, 2, 3, 2 + 2 * 4 + 1}) {
        SCOPED_TRACE(after);
        Use("{}");
        unit().module(0).StopAckAfter(after);
        Cls();
        rec.frames.clear();
        keys.Clear();
        Line("100");
        // The key arrives five seconds later. One that was waiting already could end the verify as
        // a key press before the module falls silent.
        keys.Type(" ", NowUs() + 5'000'000); // the message
        const uint64_t answered = KeysRead() - ActionKeys();
        RunScreen([] { CodBuf_LoopVerify(0x1000000); });
        EXPECT_EQ(KeysRead() - ActionKeys() - answered, 1u);
        ASSERT_EQ(Errors().size(), 1u);
        EXPECT_EQ(Errors()[0].rfind("nMod=0 Cmd 0x", 0), 0u) << Errors()[0];
        // Passes counted: only those whose two reads both came.
        const int passes = after <= 2 ? 0 : (after - 2) / 2;
        // With 11 commands answered, 2 are the writes and 8 the reads of four passes; the last is
        // the first read of a fifth. So 4 is shown and 5 must not be. With 3 answered the first
        // pass is half read, and even 1 must not appear.
        EXPECT_EQ(Anywhere(" " + std::to_string(passes + 1) + "  0"), false);
        if (passes > 0) {
            EXPECT_TRUE(Anywhere("AB " + std::to_string(passes) + "  0"));
        }
    }
}

TEST_F(CodBufTest, LoopVerifyRefusesLengthsABlockCannotCarry) {
    for (const char* n : {"0", "1017"}) {
        Line(n);
        keys.Type(" ");
        RunScreen([] { CodBuf_LoopVerify(0x1000000); });
    }
    // Both lengths are refused before the first block write, so the module's memory is not
    // touched.
    EXPECT_EQ(Blocks(sim::ModFpga::kWrBlk), 0);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Number out of range, not taken: 0",
                                                  "Number out of range, not taken: 1017"}));
}

TEST_F(CodBufTest, MenuLoadsTheEngineDescriptors) {
    using P = std::vector<std::pair<uint32_t, uint32_t>>;
    // want holds the 32-bit writes in order, so one that is missing, added or swapped fails the
    // case. J and K run the same steps on registers 0x20 apart: two rounds, the second with 0x100
    // added in the first register, and a closing 0 there.
    struct Case {
        std::string key;
        P want;
    } cases[] = {
        {"J",
         {{0x1200, 0x80000000},
          {0x1204, 0},
          {0x1208, 0x2000},
          {0x1200, 0x80000001},
          {0x1208, 0x80000000},
          {0x1200, 0x80000100},
          {0x1204, 0},
          {0x1208, 0x2000},
          {0x1200, 0x80000101},
          {0x1208, 0x80000000},
          {0x1200, 0}}},
        {"K",
         {{0x1220, 0x80000000},
          {0x1224, 0x25},
          {0x1228, 0x40000100},
          {0x1220, 0x80000001},
          {0x1228, 0x80000000},
          {0x1220, 0x80000100},
          {0x1224, 0x25},
          {0x1228, 0x40000100},
          {0x1220, 0x80000101},
          {0x1228, 0x80000000},
          {0x1220, 0}}},
    };
    for (const auto& c : cases) {
        // Leaves out what the case before wrote.
        unit().module(0).log.clear();
        keys.Type(c.key);
        keys.Type("Q");
        RunScreen(T9b_CodBufMenu);
        EXPECT_EQ(Writes32(), c.want) << c.key;
    }
    unit().module(0).log.clear();
    keys.Type("I");
    keys.Type("Q");
    RunScreen(T9b_CodBufMenu);
    const auto w = Writes32();
    // The count is asserted first because the indexes below would run past a shorter list.
    ASSERT_EQ(w.size(), 17u);
    EXPECT_EQ(w[4], (std::pair<uint32_t, uint32_t>{0x1224, 0x200}));
    EXPECT_EQ(w[14], (std::pair<uint32_t, uint32_t>{0x1220, 0x80000102}));
    EXPECT_EQ(w[16], (std::pair<uint32_t, uint32_t>{0x1220, 0}));
}

TEST_F(CodBufTest, MenuReadShowsTheValueOnceAndWritesGoToTheSelection) {
    keys.Type(KeyF2);
    // F2 selects the module shown as 2, which is index 1 here. W takes a register address and a
    // value, both hexadecimal, and R reads the same register back.
    keys.Type("W");
    Line("2344");
    Line("CAFE1234");
    keys.Type("R");
    Line("2344");
    keys.Type("T"); // only redraws
    keys.Type("Q");
    RunScreen(T9b_CodBufMenu);
    EXPECT_EQ(unit().module(1).regs.Peek(0x2344, 4), 0xCAFE1234u);
    EXPECT_TRUE(Shown(1, "Test Menu CodBuf       Fpga Rd:CAFE1234"));
    // Shown looks through the recorded screens, Row at the final one. The value was there after R,
    // and the redraw by T has removed it; RTrim drops the blanks that fill the row.
    EXPECT_EQ(RTrim(Row(1)), "Test Menu CodBuf       Fpga Rd:");
    EXPECT_TRUE(Shown(4, " <F1-F8> SelModule:  2"));
}

} // namespace
} // namespace k7q::test
