#include "hwaccess/heximage.h"
#include "hwaccess/ifboot.h"
#include "hwaccess/ifdetect.h"
#include "hwaccess/ifpic.h"
#include "hwaccess/picfwlist.h"
#include "if_fixture.h"
#include "support/wrapwatch.h"
#include "ui/numtext.h"

#include <functional>

namespace k7q::test {
namespace {

using IfDetectTest = IfTest;

TEST_F(IfDetectTest, EveryStateIsFoundAndLeftInTheApplication) {
    struct Case {
        const char* state;
        const char* status;
        sim::IfPic::Mode after;
    };
    const Case cases[] = {
        {"app", "Board detected RCmd", sim::IfPic::Mode::App},
        {"debug115", "Exit debug 115K2 + Board detected", sim::IfPic::Mode::App},
        {"debug320", "Exit debug 320K + Board detected", sim::IfPic::Mode::App},
        {"boot", "Board detected BootLoader", sim::IfPic::Mode::Boot},
    };
    for (const auto& c : cases) {
        Use(std::string(R"({"ifboards": {"slots": {"2": {"state": ")") + c.state + R"("}}}})");
        int sx = Sx(2), type = 0, rev = 0, comp = 0;
        std::string status, name, key;
        Zqva_DetectBrd(sx, status, name, key, type, rev, comp);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(key, "T05R01C20L03_0105") << c.state;
        EXPECT_EQ(type, 5);
        EXPECT_EQ(Pic(2).mode, c.after) << c.state;
        EXPECT_FALSE(Pic(2).fast);
        EXPECT_EQ(Link(2).divisor, 868u) << c.state;
    }
}

// A board found in its boot loader answers nothing at the firmware's rates, each look waiting
// out its time-out: a second detection within the action asks its boot loader first and finds
// it at once. One whose firmware runs again is looked for there first, as ever.
TEST_F(IfDetectTest, ABoardSeenInItsBootLoaderIsAskedThereFirstWithinTheAction) {
    Use(R"({"ifboards": {"slots": {"2": {"state": "boot"}}}})");
    // Without its application's first word it stays there.
    const int at = sim::IfPic::AppStart(Pic(2).ByteAddressed() ? 64 : 0);
    Pic(2).flash[size_t(at)] = 0xFF;
    Pic(2).flash[size_t(at) + 1] = Pic(2).ByteAddressed() ? 0xFF : 0x3F;
    int sx = Sx(2), type = 0, rev = 0, comp = 0;
    std::string status, name, key;
    auto detect = [&] {
        const auto now = [&] { return std::max(NowUs(), unit().ClockUs()); };
        const uint64_t from = now();
        Zqva_DetectBrd(sx, status, name, key, type, rev, comp);
        return now() - from;
    };
    const uint64_t first = detect();
    EXPECT_EQ(status, "Board detected BootLoader");
    const uint64_t again = detect();
    EXPECT_EQ(status, "Board detected BootLoader");
    EXPECT_GT(first, 500'000u);
    EXPECT_LT(again, 100'000u);
    Pic(2).mode = sim::IfPic::Mode::App;
    detect();
    EXPECT_EQ(status, "Board detected RCmd");
}

TEST_F(IfDetectTest, NoBoardAndThePresencePattern) {
    Use(R"({"ifboards": {"slots": {"3": {"fitted": false}}}})");
    int sx = Sx(3), type = 0, rev = 0, comp = 0;
    std::string status, name, key;
    Zqva_DetectBrd(sx, status, name, key, type, rev, comp);
    EXPECT_EQ(status, "No Board Detected");
    EXPECT_EQ(name, "No Tqva Board Detected                   ");
    EXPECT_EQ(type, 255);
    EXPECT_EQ(key, "T**R**C**L**_****");
    EXPECT_EQ(gTqvaPresPat & 0x08, 0);

    // With rescan off, a slot known to be empty costs no traffic.
    gEnRescanTqva = 0;
    unit().ClearTrace();
    Zqva_DetectBrd(sx, status, name, key, type, rev, comp);
    EXPECT_TRUE(unit().Trace().empty());
    EXPECT_EQ(name, "Skipped / No Tqva Board Detected         ");
    EXPECT_EQ(status, "No Board Detected");

    // A board that answers again sets its bit again.
    gEnRescanTqva = 1;
    sx = Sx(2);
    gTqvaPresPat &= ~0x04;
    Zqva_DetectBrd(sx, status, name, key, type, rev, comp);
    EXPECT_EQ(gTqvaPresPat & 0x04, 0x04);

    // One that answered and then falls silent has failed, not gone: it stays present, so that
    // what configures the boards asks it and names it.
    Pic(2).mode = sim::IfPic::Mode::Debug;
    Pic(2).fast = true;
    Pic(2).deafFromDebugCmd = Pic(2).debugCmds + 1;
    Zqva_DetectBrd(sx, status, name, key, type, rev, comp);
    EXPECT_EQ(status, "No Board Detected");
    EXPECT_EQ(gTqvaPresPat & 0x04, 0x04);
}

// A board that drops out for a while (the simulated PIC's DropFor) hears nothing from the first
// byte sent to it until its time is over, then answers again as it was: nothing restarted it.
TEST_F(IfDetectTest, ABoardThatDropsOutIsNotFoundUntilItComesBack) {
    int sx = Sx(2), type = 0, rev = 0, comp = 0;
    std::string status, name, key;
    Pic(2).portLatch[1] = 0x5A; // a restart would clear it
    Pic(2).DropFor(5 * kSec);
    Zqva_DetectBrd(sx, status, name, key, type, rev, comp);
    EXPECT_EQ(status, "No Board Detected");
    EXPECT_EQ(type, 255);
    SleepMsFixed(5000);
    Zqva_DetectBrd(sx, status, name, key, type, rev, comp);
    EXPECT_EQ(status, "Board detected RCmd");
    EXPECT_EQ(type, 5);
    EXPECT_EQ(Pic(2).portLatch[1], 0x5A);
}

TEST_F(IfDetectTest, TqvaDetectionAndTheBoardList) {
    int m = 5;
    VSelMod(m);
    gComTimOut = 10;
    std::string status, name, key;
    int type = 0, rev = 0, comp = 0;
    Tqva_DetectBrd(status, name, key, type, rev, comp);
    EXPECT_EQ(status, "Board detected RCmd");
    EXPECT_EQ(key, "T02R01C00L03_0102");
    EXPECT_EQ(gComTimOut, 225);

    // A route without UART answers nothing in any of the four ways: no board.
    gTqvaCh = 2;
    Tqva_DetectBrd(status, name, key, type, rev, comp);
    EXPECT_EQ(status, "No Board Detected");
    EXPECT_EQ(type, 255);
    EXPECT_EQ(key, "T**R**C**L**_****");
    gTqvaCh = 0;

    // Every board answers: level 3 shows the list and waits for no key.
    int sx = 0;
    Zqva_BrdList(sx, 1, 0, 3);
    EXPECT_EQ(Row(1).substr(0, 40), "Zqva Board List (Return in Regular Mode)");
    EXPECT_EQ(Row(4).substr(0, 13), " T9B-1 A...: ");
    EXPECT_NE(Row(4).find("9W8Z_A1   Comp=20  BL=03  FW=01.05  T05R01C20L03_0105"), std::string::npos);
    EXPECT_EQ(Row(10).substr(0, 13), " T9B-2 C...: ");
    EXPECT_EQ(sx, 0);
}

// The board list with the channel status cells of channels 2 and 3: a board in its boot
// loader runs no firmware to ask, and its row must not pass for a healthy board's whose
// channels are not set up ("--.--"). Its message, said before its line, says why.
TEST_F(IfDetectTest, ListWithChannelStatusShowsAStatusNotReadAsNotRead) {
    const std::string inLoader = "Board A stays in its boot loader: reset the unit or switch module A off/on";
    struct Case {
        const char* state;
        bool configured; // channels 2 and 3 set up before the list
        std::vector<std::string> said;
        const char* cells;
    } const cases[] = {
        {"boot", false, {inLoader}, "-----  -----"},
        {"app", false, {}, "--.--  --.--"},
        {"app", true, {}, "RT.3B  RT.3B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.state) + (c.configured ? ", configured" : ""));
        Use(std::string(R"({"ifboards": {"slots": {"0": {"state": ")") + c.state + R"("}}}})");
        rec.frames.clear();
        int sx = 0;
        if (c.configured) {
            EXPECT_TRUE(Zqva_ChConfAll(sx, 2, 2, 0, 3, 0, 0, 0));
        }
        AnswerErrors(static_cast<int>(c.said.size()) + 1);
        const int frames = Pic(0).frames;
        Zqva_BrdList(sx, 1, 0, 2);
        EXPECT_EQ(Errors(), c.said);
        for (const auto& f : rec.frames) {
            if (f.con.RowText(24).find(inLoader) != std::string::npos) {
                EXPECT_EQ(f.con.RowText(4).find("9W8Z"), std::string::npos) << f.con.RowText(4);
            }
        }
        EXPECT_NE(
            Row(4).find("9W8Z_A1   Comp=20  BL=03  FW=01.05  T05R01C20L03_0105  " + std::string(c.cells)),
            std::string::npos)
            << Row(4);
        EXPECT_NE(Row(8).find("6J9W_A1"), std::string::npos) << Row(8); // a type without channel status
        if (c.said.empty()) {
            EXPECT_GT(Pic(0).frames, frames);
        }
    }
}

// Every level that shows the list names a board found in its boot loader, once, and its line
// is not drawn in a healthy board's green; the boards beside it are listed as ever.
TEST_F(IfDetectTest, EveryListLevelNamesABoardInItsBootLoader) {
    const std::string inLoader = "Board A stays in its boot loader: reset the unit or switch module A off/on";
    for (const int level : {1, 2, 3}) {
        SCOPED_TRACE(level);
        Use(R"({"ifboards": {"slots": {"0": {"state": "boot"}}}})");
        rec.frames.clear();
        keys.Type("x"); // a key at a menu: a new action
        Inkey();
        AnswerErrors(level == 3 ? 1 : 2); // the message, and the list's own key but at level 3
        int sx = 0;
        Zqva_BrdList(sx, 1, 0, level);
        EXPECT_EQ(Errors(), std::vector<std::string>{inLoader});
        EXPECT_NE(Row(4).find("9W8Z_A1   Comp=20  BL=03  FW=01.05  T05R01C20L03_0105"), std::string::npos)
            << Row(4);
        EXPECT_NE(Con().At(4, 14).fg, 10);
        EXPECT_EQ(Con().At(5, 14).fg, 10) << Row(5);
        EXPECT_EQ(gTqvaLoaderPat, 0x01);
    }
}

// The status cells of a board asked directly (the retimer screen's SFP line): whatever way
// the status fails to come, its cells say it was not read, and the board is named once.
TEST_F(IfDetectTest, ChannelStatusNotReadIsNeverMadeOfZeros) {
    struct Case {
        const char* board;
        std::string said;
    } const cases[] = {
        {R"({"state": "boot"})",
         "Board A stays in its boot loader: reset the unit or switch module A off/on"},
        {R"({"silent": true})", "Zqva_ComWait - Timout Error 0-1 - Board A"},
        {R"({"refuse": 2})", "Zqva_RCmd - Command Error ACK - Board A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.board);
        Use(std::string(R"({"ifboards": {"slots": {"0": )") + c.board + "}}}");
        rec.frames.clear();
        AnswerErrors(3);
        int sx = 0;
        std::vector<int> colours;
        std::vector<std::string> cells;
        Zqva_ChStatusStr(sx, 5, 2, 2, 0, colours, cells);
        EXPECT_EQ(cells, std::vector<std::string>(2, kChNotRead));
        EXPECT_EQ(colours, std::vector<int>(2, kChNotReadColour));
        EXPECT_EQ(Errors(), std::vector<std::string>{c.said});
    }
}

// ---- Firmware list and update rule ---------------------------------------------------------

using IfListTest = IfTest;

TEST_F(IfListTest, ListLinesAndTheUpdateRule) {
    WritePicFile("T9bTqva_Pic.dat", {
                                        "' comment",
                                        "",
                                        "   T05R01C20L03_0001 first",
                                        "> T05R01C20L03_0002  second one  // tagged",
                                        "tT05R01C20L03_0003 third",
                                        "T07R01C00L01_0010 other board",
                                    });
    Tqva_PIC_Version();
    ASSERT_EQ(gPicLstN, 4);
    EXPECT_EQ(gPicLst[1][2], ">");
    EXPECT_EQ(gPicLst[2][2], "T05R01C20L03_0002");
    EXPECT_EQ(gPicLst[3][2], "second one");
    EXPECT_EQ(gPicLst[1][3], "t");
    EXPECT_EQ(gPicLst[2][3], "T05R01C20L03_0003");
    EXPECT_EQ(gPicLst[1][1], " ");

    struct Case {
        const char* cur;
        int mode;
        int status;
        int flag;
        const char* chosen;
    };
    const Case cases[] = {
        {"T05R01C20L03_0001", 0, 2, 1, "T05R01C20L03_0003"}, {"T05R01C20L03_0001", 2, 2, 1, "T05R01C20L03_0003"},
        {"T05R01C20L03_0001", 1, 2, 1, "T05R01C20L03_0002"}, {"T05R01C20L03_0004", 0, 1, -1, "T05R01C20L03_0003"},
        {"T05R01C20L03_0004", 2, 1, 1, "T05R01C20L03_0003"}, {"T05R01C20L03_0004", 1, 1, 1, "T05R01C20L03_0002"},
        {"t05r01c20l03_0003", 0, 2, 0, "T05R01C20L03_0003"}, {"T05R01C20L03_0003", 1, 2, 1, "T05R01C20L03_0002"},
        {"T**R**C**L**_****", 0, 0, -1, ""},
    };
    for (const auto& c : cases) {
        int status = -1, flag = -9;
        std::string desc, chosen;
        Tqva_PIC_UpdSel(c.mode, c.cur, status, desc, flag, chosen);
        EXPECT_EQ(status, c.status) << c.cur << " mode " << c.mode;
        EXPECT_EQ(flag, c.flag) << c.cur << " mode " << c.mode;
        EXPECT_EQ(chosen, c.chosen) << c.cur << " mode " << c.mode;
    }
    EXPECT_TRUE(PicFwKeyOk("T05R01C20L03_0001"));
    for (const char* bad : {"../../etc/passw", "T05R01C20L03_00/1", "T05R01C20L03_000", "X05R01C20L03_0001"})
        EXPECT_FALSE(PicFwKeyOk(bad)) << bad;
}

TEST_F(IfListTest, TooManyEntriesAndAMissingList) {
    std::vector<std::string> lines(205, "T05R01C20L03_0001 x");
    WritePicFile("T9bTqva_Pic.dat", lines);
    AnswerErrors(1);
    Tqva_PIC_Version();
    EXPECT_EQ(gPicLstN, 200);
    gPicLstFin = "none.dat";
    AnswerErrors(1);
    Tqva_PIC_Version();
    EXPECT_EQ(gPicLstN, 0);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Tqva_PIC_Version: too much line in T9bTqva_Pic.dat file!",
                                                  "Tqva_PIC_Version: \\PIC\\none.dat File not found!"}));
}

// The shipped list and the test list the ZQVA top menu switches to: each names every image
// shipped beside it, and no image is missing.
TEST_F(IfListTest, ShippedListIsConsistent) {
    InstallPicDir();
    for (const char* list : {"T9bTqva_Pic.dat", "T9bTqva_Pic_Tst.dat"}) {
        SCOPED_TRACE(list);
        gPicLstFin = list;
        Tqva_PIC_Version();
        EXPECT_EQ(gPicLstN, 5);
        Tqva_PIC_ChkList(); // nothing missing, nothing unused: no key wait
        EXPECT_EQ(Row(1).substr(0, 23), "Check PIC Firmware code");
        EXPECT_EQ(Row(4).find("->"), std::string::npos);
    }
}

// ---- Boot loader and flashing -----------------------------------------------------------------

using IfFlashTest = IfTest;

// A word at byte address a of the test image: unlike the factory firmware.
int NewByte(int a) {
    const int w = (0x2A00 + (a >> 1) * 3) & 0x3FFF;
    return a & 1 ? w >> 8 : w & 0xFF;
}

TEST_F(IfFlashTest, FullImageRoundTripChangesTheFlash) {
    unit().SetTracing(false); // millions of port accesses nobody looks at
    WritePicFile("new.hex", HexImage(0x400, 0x8000, NewByte));
    int sx = Sx(1), nErr = 0;
    // Names are found without regard to case.
    EXPECT_EQ(Zqva_Flash(sx, "NEW.HEX", 1, 1, 0, nErr), FlashEnd::Done);
    EXPECT_EQ(nErr, 0);
    // Back in its firmware, the new one.
    EXPECT_EQ(Pic(1).mode, sim::IfPic::Mode::App);
    EXPECT_FALSE(Pic(1).locked);
    EXPECT_EQ(Pic(1).writes, (0x8000 - 0x400) / 64);
    int diffs = 0;
    for (int a = 0x400; a < 0x8000; ++a) diffs += Pic(1).flash[a] != NewByte(a);
    EXPECT_EQ(diffs, 0);
    EXPECT_EQ(Pic(1).flash[0x8000], 0xFF); // beyond the image: still erased
    EXPECT_EQ(Pic(1).flash[0x8001], 0x3F);

    // A changed word is found again by the verify.
    Pic(1).flash[0x80A] ^= 0x01;
    nErr = 0;
    EXPECT_EQ(Zqva_Flash(sx, "NEW.HEX", 0, 1, 0, nErr), FlashEnd::Done);
    EXPECT_EQ(nErr, 1);
    EXPECT_EQ(Pic(1).mode, sim::IfPic::Mode::App);
}

// A difference reported with the cursor near the end of the last row starts a row of its
// own instead of running past column 80.
TEST_F(IfFlashTest, ADifferenceFromTheEndOfTheLastRowStartsItsOwnRow) {
    WritePicFile("new.hex", HexImage(0x800, 0x840, NewByte));
    int sx = Sx(1), nErr = 0;
    ASSERT_EQ(Zqva_Flash(sx, "new.hex", 1, 1, 0, nErr), FlashEnd::Done);
    ASSERT_EQ(nErr, 0);
    Pic(1).flash[0x80A] ^= 0x01;
    std::string st, name, key;
    int type = 0, rev = 0, comp = 0;
    Zqva_DetectBL(sx, st, name, key, type, rev, comp);
    Locate(25, 77);
    WrapWatch wraps;
    Zqva_PIC_VerifyCode(sx, 0, 1, nErr);
    EXPECT_EQ(nErr, 1);
    EXPECT_EQ(wraps.Found(), "");
    const uint32_t want = static_cast<uint32_t>(NewByte(0x80A) | NewByte(0x80B) << 8);
    EXPECT_EQ(Row(24).substr(0, 41), "Add_Byte=080A ExpData=" + HexZ(want, 4) + " FlashData=" + HexZ(want ^ 1, 4))
        << Row(24);
}

TEST_F(IfFlashTest, ByteAddressedBoard) {
    Use(R"({"ifboards": {"slots": {"0": {"type": 64}}}})");
    // A page at 0x400 is skipped on this flash; 0x1000 goes out as the byte address.
    WritePicFile("rwn.hex", {HexRec(0, 0x400, {1, 2}), HexRec(0, 0x1000, {0x34, 0x12}), ":00000001FF"});
    int sx = 0, nErr = 0;
    EXPECT_EQ(Zqva_Flash(sx, "rwn.hex", 1, 0, 0, nErr), FlashEnd::Done);
    EXPECT_EQ(nErr, 0);
    EXPECT_EQ(Pic(0).writes, 1);
    EXPECT_EQ(Pic(0).flash[0x1000], 0x34);
    EXPECT_EQ(Pic(0).flash[0x1001], 0x12);
    const std::string sent = Sent(0);
    EXPECT_NE(sent.find("\x1B" "ERASE\x10" + std::string(1, '\0')), std::string::npos);
    EXPECT_NE(sent.find("\x1B" "WRITE\x10" + std::string(1, '\0') + "\x34\x12"), std::string::npos);
}

TEST_F(IfFlashTest, BootAreaRefusedAndReported) {
    int sx = 0;
    std::string st, name, key;
    int type = 0, rev = 0, comp = 0;
    Zqva_DetectBL(sx, st, name, key, type, rev, comp);
    const auto before = Pic(0).flash;
    AnswerErrors(1);
    EXPECT_FALSE(Zqva_PIC_ErasePg(sx, 0, 0x200));
    std::array<int, 32> w{};
    // Within one action the refusing board is not asked again: a write would fail unsent.
    Sent(0);
    EXPECT_FALSE(Zqva_PIC_WrPg(sx, 0, 0x3C0, w));
    EXPECT_EQ(Sent(0), "");
    keys.Type("x"); // the technician's next step
    EXPECT_EQ(Inkey(), "x");
    AnswerErrors(1);
    EXPECT_FALSE(Zqva_PIC_WrPg(sx, 0, 0x3C0, w));
    EXPECT_EQ(Pic(0).flash, before);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Zqva_PIC_ErasePg bad ack!  Add_Byte=200 - Board A",
                                                  "Zqva_PIC_WrPg Write bad ack!  Add_Byte=3C0 - Board A"}));
}

TEST_F(IfFlashTest, NothingFlashedFromABadImage) {
    auto lines = HexImage(0x400, 0x800, NewByte);
    lines[5].resize(lines[5].size() - 3); // a truncated line
    WritePicFile("bad.hex", lines);
    int sx = 0, nErr = 0;
    AnswerErrors(3);
    Sent(0);
    EXPECT_EQ(Zqva_Flash(sx, "bad.hex", 1, 1, 0, nErr), FlashEnd::NoFile);
    EXPECT_EQ(nErr, 0); // no count
    // Read and checked whole before the board hears a byte; one message names it.
    EXPECT_EQ(Sent(0), "");
    EXPECT_EQ(Pic(0).mode, sim::IfPic::Mode::App);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Zqva_Flash - HexCode not valid, nothing flashed: \\PIC\\bad.hex"});
    // And a name that would leave \PIC\ is refused before anything else.
    nErr = 0;
    AnswerErrors(1);
    EXPECT_EQ(Zqva_Flash(sx, "../prog.hex", 1, 1, 0, nErr), FlashEnd::NoFile);
    EXPECT_EQ(nErr, 0);
    EXPECT_EQ(Errors().back(), "Zqva_Flash - Invalid file name: ../prog.hex");
}

TEST_F(IfFlashTest, TqvaFlashUsesWordAddresses) {
    WritePicFile("tq.hex", HexImage(0x800, 0x880, NewByte));
    int m = 6;
    VSelMod(m);
    gTqvaCh = 0;
    int nErr = 0;
    EXPECT_EQ(Tqva_Flash("tq.hex", 1, 1, 0, nErr), FlashEnd::Done);
    EXPECT_EQ(nErr, 0);
    EXPECT_EQ(Pic(6).flash[0x800], NewByte(0x800));
    EXPECT_NE(Sent(6).find("\x1B" "ERASE\x04" + std::string(1, '\0')), std::string::npos);
}

// A reflash of 48 pages shows its page addresses on one row per pass: the fields that fit,
// then the last one overwritten by each later page. Nothing wraps onto the next row.
TEST_F(IfFlashTest, TqvaPageAddressesStayOnTheirRow) {
    WritePicFile("tq.hex", HexImage(0x800, 0x800 + 48 * 64, NewByte));
    int m = 6;
    VSelMod(m);
    gTqvaCh = 0;
    Cls();
    int nErr = 0;
    EXPECT_EQ(Tqva_Flash("tq.hex", 1, 1, 1, nErr), FlashEnd::Done);
    EXPECT_EQ(nErr, 0);
    int erase = 0;
    for (int r = 1; r <= 25; ++r)
        if (Row(r).rfind("ERASE:", 0) == 0) erase = r;
    ASSERT_GT(erase, 0);
    // 14 fields fit after "ERASE:": words 0400 to 0468 step 0x20, then the last page's 09E0.
    std::string want = "ERASE:";
    for (int k = 0; k < 13; ++k) want += HexZ(static_cast<uint32_t>(0x400 + 0x20 * k), 4) + " ";
    want += "09E0 ";
    EXPECT_EQ(Row(erase).substr(0, 76), want);
    EXPECT_EQ(Row(erase + 1), std::string(80, ' '));
    EXPECT_EQ(Row(erase + 2).substr(0, 6 + 13 * 5), "WRITE:" + want.substr(6, 13 * 5));
    EXPECT_EQ(Row(erase + 2).substr(71, 5), "09E0 ");
    EXPECT_EQ(Row(erase + 3), std::string(80, ' '));
}

TEST_F(IfFlashTest, AnImageWithNothingForTheFlashIsRefusedBeforeAnyErase) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"end record only", {":00000001FF"}},
        {"pages above the flash", {HexRec(4, 0, {0x00, 0x01}), HexRec(0, 0x0400, {1, 2}), ":00000001FF"}},
        {"pages in the boot area", {HexRec(0, 0x0200, {1, 2}), ":00000001FF"}},
    };
    for (const auto& c : cases) {
        WritePicFile("none.hex", c.lines);
        const auto before = Pic(0).flash;
        int sx = 0, nErr = 0;
        rec.frames.clear();
        AnswerErrors(1);
        EXPECT_EQ(Zqva_Flash(sx, "none.hex", 1, 0, 0, nErr), FlashEnd::Failed) << c.what;
        EXPECT_EQ(Pic(0).erases, 0) << c.what;
        EXPECT_EQ(Pic(0).flash, before) << c.what;
        EXPECT_EQ(Errors(), std::vector<std::string>{"Zqva_PIC_FlashCode - No HexCode page from 0400 to FFFF!"})
            << c.what;
    }
}

TEST_F(IfFlashTest, VerifySetsTheErrorCount) {
    WritePicFile("new.hex", HexImage(0x800, 0x880, NewByte));
    int sx = 0, nErr = 0;
    ASSERT_EQ(Zqva_Flash(sx, "new.hex", 1, 0, 0, nErr), FlashEnd::Done);
    ASSERT_EQ(nErr, 0);
    nErr = 7; // left over from an earlier call
    EXPECT_EQ(Zqva_Flash(sx, "new.hex", 0, 1, 0, nErr), FlashEnd::Done);
    EXPECT_EQ(nErr, 0);
}

TEST_F(IfFlashTest, BytesThatNeverArriveAreErrors) {
    // An image of zero words: missing bytes taken as 0 would match it.
    WritePicFile("zero.hex", HexImage(0x800, 0x840, [](int) { return 0; }));
    int sx = 0, nErr = 0;
    ASSERT_EQ(Zqva_Flash(sx, "zero.hex", 1, 1, 0, nErr), FlashEnd::Done);
    ASSERT_EQ(nErr, 0);
    std::string st, name, key;
    int type = 0, rev = 0, comp = 0;
    Zqva_DetectBL(sx, st, name, key, type, rev, comp);
    Pic(0).deafFromLoaderCmd = Pic(0).loaderCmds + 1;
    AnswerErrors(1);
    Zqva_PIC_VerifyCode(sx, 0, 1, nErr);
    EXPECT_EQ(nErr, 32);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Zqva_ComWait - Timout Error 0-64 - Board A"});
    // Each shows as not read, never as the zeros the buffer held.
    EXPECT_EQ(Row(24).substr(0, 41), "Add_Byte=083E ExpData=0000 FlashData=----");
}

// The file is looked for before anything is sent: a board is never left in its boot
// loader for a file that is not there.
TEST_F(IfFlashTest, AMissingFileLeavesTheBoardInItsApplication) {
    int m = 6;
    VSelMod(m);
    gTqvaCh = 0;
    struct Case {
        int slot;
        std::function<FlashEnd(int& nErr)> flash;
        std::string said;
    } const cases[] = {
        {0,
         [](int& n) {
             int sx = 0;
             return Zqva_Flash(sx, "missing.hex", 1, 1, 0, n);
         },
         "Zqva_Flash - File not found: \\PIC\\missing.hex"},
        {6, [](int& n) { return Tqva_Flash("missing.hex", 1, 1, 0, n); },
         "Tqva_Flash - File not found: \\PIC\\missing.hex"},
    };
    for (const Case& c : cases) {
        rec.frames.clear();
        Sent(c.slot);
        AnswerErrors(1);
        int nErr = 0;
        EXPECT_EQ(c.flash(nErr), FlashEnd::NoFile) << c.said;
        EXPECT_EQ(nErr, 0) << c.said;
        EXPECT_EQ(Errors(), std::vector<std::string>{c.said});
        EXPECT_EQ(Sent(c.slot), "") << c.said;
        EXPECT_EQ(Pic(c.slot).mode, sim::IfPic::Mode::App) << c.said;
    }
}

// A verify whose board stops answering part-way read no count: the words it never sent are
// not reported as differences.
TEST_F(IfFlashTest, ABoardDyingInTheVerifyGivesNoCount) {
    WritePicFile("new.hex", HexImage(0x800, 0x900, NewByte));
    int sx = 0, nErr = 0;
    ASSERT_EQ(Zqva_Flash(sx, "new.hex", 1, 0, 0, nErr), FlashEnd::Done);
    // Back in its firmware and taken into its boot loader again, the board answers the first
    // page read; the second meets no answer.
    Pic(0).deafFromLoaderCmd = Pic(0).loaderCmds + 2;
    AnswerErrors(1);
    nErr = 7;
    EXPECT_EQ(Zqva_Flash(sx, "new.hex", 0, 1, 0, nErr), FlashEnd::Failed);
    EXPECT_EQ(nErr, 7);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Zqva_ComWait - Timout Error 0-64 - Board A"});
}

// A board that writes every page and then does not come back from its boot loader has failed:
// the flash is not reported done, whatever its pages showed.
TEST_F(IfFlashTest, ABoardNotBackFromItsBootLoaderIsNotReportedDone) {
    WritePicFile("new.hex", HexImage(0x800, 0x900, NewByte));
    int sx = 0, nErr = 0;
    const int before = Pic(0).Acted();
    ASSERT_EQ(Zqva_Flash(sx, "new.hex", 1, 1, 0, nErr), FlashEnd::Done);
    const int whole = Pic(0).Acted() - before;
    // The same flash again, the board silent from its last command on: the question whether
    // its firmware runs again.
    Pic(0).HangAfter(whole - 1);
    AnswerErrors(1);
    EXPECT_EQ(Zqva_Flash(sx, "new.hex", 1, 1, 0, nErr), FlashEnd::Failed);
    const auto said = Errors();
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), "Zqva_Flash - Board not back from its boot loader - Board A");
}

TEST_F(IfFlashTest, ErasedApplicationKeepsTheBoardInItsBootLoader) {
    int sx = 0;
    std::string st, name, key;
    int type = 0, rev = 0, comp = 0;
    Zqva_DetectBL(sx, st, name, key, type, rev, comp);
    ASSERT_TRUE(Zqva_PIC_ErasePg(sx, 0, 0x400));
    Pic(0).Restart(); // the board's power comes back
    EXPECT_EQ(Pic(0).mode, sim::IfPic::Mode::Boot);
    Zqva_DetectBrd(sx, st, name, key, type, rev, comp);
    EXPECT_EQ(st, "Board detected BootLoader");
    EXPECT_EQ(key, "T05R01C20L03_FFFF"); // no firmware, no version
}

// ---- Whole unit ---------------------------------------------------------------------------------

class IfAllTest : public IfTest {
protected:
    // However long a board's line grows, nothing of it runs past column 80.
    void TearDown() override {
        EXPECT_EQ(wraps.Found(), "") << "text past column 80";
        IfTest::TearDown();
    }
    WrapWatch wraps;
    // The first board's line and, where the row had no room for it, its result on the next
    // row under the board text, joined with "|".
    std::string BoardLine() {
        std::string first = Row(1);
        first.erase(first.find_last_not_of(' ') + 1);
        const std::string label(13, ' ');
        return Row(2).rfind(label, 0) == 0 ? first + "|" + Row(2).substr(label.size()) : first;
    }
};

TEST_F(IfAllTest, VerifyAllAndUpgradeWithTheShippedFirmware) {
    InstallPicDir();
    Tqva_PIC_Version();
    int sx = 0;
    Zqva_VerifyAll(sx, 1, 0, 0);
    EXPECT_NE(Row(1).find(" T9B-1 A...: 9W8Z_A1   Comp=20  BL=03  FW=01.05 - Compare OK"), std::string::npos);

    Cls();
    Zqva_ChkUpdAll(sx, 1, 4, 4, 0, 0);
    EXPECT_NE(Row(1).find("6J9W_A1   Comp=00  BL=03  FW=01.02 - Update Not Needed"), std::string::npos) << Row(1);

    Cls();
    Zqva_ChkUpdAll(sx, 1, 0, 0, 0, 0);
    EXPECT_NE(Row(1).find(" - Need upgrade to 0106"), std::string::npos) << Row(1);
    Cls();
    Zqva_ChkUpdAll(sx, 1, 0, 0, 0, 1);
    EXPECT_NE(BoardLine().find(" - Make Upgrade to 0106| - Verify OK"), std::string::npos) << Row(1);
    for (int a = 0x400; a < 0x1000; ++a) ASSERT_EQ(Pic(0).flash[a], sim::IfPic::FactoryByte(5, 0x0106, a)) << a;
    EXPECT_EQ(sx, 0);
}

// The longest board text, a downgrade, leaves its result to the next row as an upgrade does.
TEST_F(IfAllTest, ADowngradeKeepsItsResultInsideTheScreen) {
    Use(R"({"ifboards": {"slots": {"0": {"firmware_version": 263}}}})");
    InstallPicDir();
    Tqva_PIC_Version();
    int sx = 0;
    Zqva_ChkUpdAll(sx, 1, 0, 0, 2, 1);
    EXPECT_NE(BoardLine().find("FW=01.07 - Make Downgrade to 0106| - Verify OK"), std::string::npos)
        << Row(1) << "\n" << Row(2);
    EXPECT_EQ(Pic(0).flash[0x400], sim::IfPic::FactoryByte(5, 0x0106, 0x400));
}

TEST_F(IfAllTest, AfterAnUpgradeTheBoardReportsTheFirmwareInItsFlash) {
    InstallPicDir();
    Tqva_PIC_Version();
    int sx = 0;
    Zqva_ChkUpdAll(sx, 1, 0, 0, 0, 1);
    ASSERT_NE(BoardLine().find(" - Make Upgrade to 0106| - Verify OK"), std::string::npos) << Row(1);
    // Restarted, the board runs the new firmware and says so.
    Pic(0).Restart();
    EXPECT_EQ(Pic(0).mode, sim::IfPic::Mode::App);
    std::string st, name, key;
    int type = 0, rev = 0, comp = 0;
    Zqva_DetectBrd(sx, st, name, key, type, rev, comp);
    EXPECT_EQ(st, "Board detected RCmd");
    EXPECT_EQ(key, "T05R01C20L03_0106");
    EXPECT_NE(name.find("FW=01.06"), std::string::npos) << name;
    Cls();
    Zqva_ChkUpdAll(sx, 1, 0, 0, 0, 0);
    EXPECT_EQ(Row(1).find("Need upgrade"), std::string::npos) << Row(1);
    EXPECT_NE(Row(1).find("FW=01.06 - "), std::string::npos) << Row(1);
}

TEST_F(IfAllTest, AnUpgradeThatWritesNothingIsAFailure) {
    InstallPicDir();
    Tqva_PIC_Version();
    WritePicFile("T05R01C20L03_0106.hex", {":00000001FF"});
    const auto before = Pic(0).flash;
    int sx = 0;
    AnswerErrors(1);
    Zqva_ChkUpdAll(sx, 1, 0, 0, 0, 1);
    EXPECT_NE(BoardLine().find(" - Make Upgrade to 0106| - Flash failed! Nbr of Error=----"),
              std::string::npos)
        << Row(1);
    EXPECT_EQ((Row(1) + Row(2)).find("Verify OK"), std::string::npos);
    EXPECT_EQ(Pic(0).erases, 0);
    EXPECT_EQ(Pic(0).flash, before);
}

TEST_F(IfAllTest, ABoardSilencedPartWayStopsTheFlashWithOneMessage) {
    InstallPicDir();
    Tqva_PIC_Version();
    // Three erases answered; the fourth is never heard.
    Pic(0).deafFromLoaderCmd = Pic(0).loaderCmds + 3 + 1;
    int sx = 0;
    AnswerErrors(1);
    Zqva_ChkUpdAll(sx, 1, 0, 0, 0, 1);
    EXPECT_EQ(Pic(0).erases, 3);
    EXPECT_EQ(Pic(0).writes, 0);
    // One message for the flash, and no count made up of pages nobody read. No key left
    // over.
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Zqva_PIC_ErasePg bad ack!  Add_Byte=4C0 - Board A"}));
    EXPECT_EQ(keys.Pending(), 0u);
    EXPECT_NE(BoardLine().find(" - Make Upgrade to 0106| - Flash failed! Nbr of Error=----"),
              std::string::npos)
        << Row(1);
}

TEST_F(IfAllTest, AFlashThatFailsHalfWayIsAFailure) {
    InstallPicDir();
    Tqva_PIC_Version();
    Pic(0).failWritesFrom = 20;
    int sx = 0;
    AnswerErrors(100);
    Zqva_ChkUpdAll(sx, 1, 0, 0, 0, 1);
    EXPECT_NE(BoardLine().find(" - Make Upgrade to 0106| - Flash failed! Nbr of Error=----"),
              std::string::npos)
        << Row(1);
}

TEST_F(IfAllTest, ResetAndPowerLossRestartTheApplication) {
    Use(R"({"ifboards": {"slots": {"0": {"state": "debug320"}, "1": {"state": "boot"}}}})");
    unit().BroadcastUnitReset();
    EXPECT_EQ(Pic(0).mode, sim::IfPic::Mode::App);
    EXPECT_FALSE(Pic(0).fast);
    EXPECT_EQ(Pic(1).mode, sim::IfPic::Mode::App);
    Pic(2).mode = sim::IfPic::Mode::Boot;
    Mod(2).SupplyLost();
    EXPECT_EQ(Pic(2).mode, sim::IfPic::Mode::App);
}

// A boot loader the application started goes back to it after a second of silence, and the
// restarting PIC answers nothing until it runs; one locked for programming stays.
TEST_F(IfAllTest, AnUnlockedBootLoaderGoesBackToItsApplicationWhenLeftAlone) {
    int type = 0, rev = 0, comp = 0, err = 0;
    std::string key, name, status;
    auto loader = [&](int slot) {
        int sx = Sx(slot);
        Zqva_BL_BrdInfo(sx, 1, type, rev, comp, key, name, err);
        return err == kErrOk;
    };
    auto application = [&](int slot) {
        int sx = Sx(slot);
        Zqva_RCmd_BrdInfo(sx, 1, type, rev, comp, key, name, err);
        return err == kErrOk;
    };
    int sx0 = Sx(0), sx1 = Sx(1);
    Zqva_DetectBL(sx1, status, name, key, type, rev, comp);
    ASSERT_TRUE(Pic(1).locked);
    Zqva_RCmd_GoBoot(sx0, 0);
    unit().Elapse(800'000);
    EXPECT_TRUE(loader(0)) << "a command keeps the loader";
    unit().Elapse(1'100'000);
    EXPECT_FALSE(application(0)) << "restarting";
    unit().Elapse(300'000);
    EXPECT_TRUE(application(0));
    EXPECT_EQ(Pic(0).mode, sim::IfPic::Mode::App);
    EXPECT_FALSE(loader(0));
    EXPECT_TRUE(loader(1));
    EXPECT_EQ(Pic(1).mode, sim::IfPic::Mode::Boot);
}

} // namespace
} // namespace k7q::test
