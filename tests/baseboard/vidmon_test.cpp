#include "baseboard/vidmon.h"

#include "baseboard/runmode.h"
#include "gx_fixture.h"
#include "hwaccess/dprcmd.h"
#include "platform/time.h"
#include "sim/genlock.h"
#include "sim/modfpga.h"
#include "sim/modgen.h"
#include "sim/vidin.h"
#include "tb_fixture.h"

#include <cstdlib>

namespace k7q::test {
namespace {

const char* const kHelp = "< >ResEr <Z>IniGX <X>SwPll <W>Wr32 <R>Res <A>LstRes <S>Tqva <M>Mode";

class VidMonTest : public TbTest {
protected:
    void SetUp() override {
        TbTest::SetUp();
        Prepare();
    }
    // The transceiver set-up needs its tables; the inputs lock once the standard is written.
    void Prepare(int active = 0xFF) {
        LoadGxTables();
        Ready(0, active);
    }
    void Use(const std::string& json, int active = 0xFF) {
        UseScenario(json);
        Prepare(active);
    }
    void WriteStd(int std = 2) {
        int all = -1;
        VSelMod(all);
        VWr32(0x1804, static_cast<uint32_t>(std));
        Ready(0, gModAct);
    }
    struct Run {
        std::string key;
        int first = 0, mode = 0, count = 0;
    };
    Run Monitor(int mode) {
        Run r;
        r.mode = mode;
        rec.frames.clear();
        RunScreen([&] { T9b_VidMonitor(kHelp, r.first, r.mode, r.count, r.key); });
        return r;
    }
    // Passes the monitor made: every pass clears the error fields of every channel once.
    int Passes(int slot = 0) { return unit().vidIn(slot).ch[0].clears; }
    // Writes of a register the generator model keeps, in order.
    std::vector<uint32_t> WritesOf(int slot, uint32_t addr) {
        std::vector<uint32_t> v;
        for (const auto& w : unit().gen(slot).writes)
            if (w.addr == addr) v.push_back(w.value);
        return v;
    }
    // The screen after pass n (one frame per pass: each pass redraws its rows, then sleeps).
    const Console& AfterPass(int n) { return rec.frames.at(static_cast<size_t>(n - 1)).con; }
    static std::string Cols(const Console& c, int row, int first, int last) {
        return c.RowText(row).substr(first - 1, last - first + 1);
    }
};

TEST_F(VidMonTest, CountsSaturateAndTheFirstTenPassesAreDropped) {
    Use(R"({"modules": {"slots": {"0": {"video_in": {
        "0": {"crc_per_read": 120}, "1": {"pvid": true}, "2": {"crc_per_read": 5}}}}}})",
        0x01);
    WriteStd();
    keys.Type("q", NowUs() + 7'000'000); // well over 110 passes of 50 ms
    const Run r = Monitor(0);
    EXPECT_EQ(r.key, "Q");
    EXPECT_TRUE(Con().CursorVisible());
    ASSERT_GE(Passes(), 115);
    ASSERT_EQ(rec.frames.size(), static_cast<size_t>(Passes()));

    // Row 5 is A:1 (120 CRC errors a pass), row 6 A:2 (PVID), row 7 A:3 (5 CRC errors).
    EXPECT_EQ(Cols(AfterPass(8), 5, 18, 20), "960");
    EXPECT_EQ(Cols(AfterPass(9), 5, 18, 20), "999");
    EXPECT_EQ(Cols(AfterPass(10), 6, 12, 13), "10");
    EXPECT_EQ(Cols(AfterPass(10), 7, 18, 20), "050");
    // The errors of passes 1-10 are gone at pass 11.
    EXPECT_EQ(Cols(AfterPass(11), 5, 18, 20), "120");
    EXPECT_EQ(Cols(AfterPass(11), 6, 12, 13), "01");
    EXPECT_EQ(Cols(AfterPass(11), 7, 18, 20), "005");
    EXPECT_EQ(Cols(AfterPass(108), 6, 12, 13), "98");
    EXPECT_EQ(Cols(AfterPass(109), 6, 12, 13), "99");
    const Console& last = rec.frames.back().con;
    EXPECT_EQ(last.RowText(5).substr(0, 32), " A:1  1    00    999   F   04B0 ");
    EXPECT_EQ(Cols(last, 6, 12, 13), "99");
    EXPECT_EQ(last.At(5, 18).fg, 12);
    EXPECT_EQ(last.At(5, 12).fg, 10);
    EXPECT_EQ(last.At(6, 12).fg, 12);
    EXPECT_EQ(last.At(8, 18).fg, 10);
    EXPECT_EQ(last.At(8, 7).fg, 10);
    EXPECT_EQ(last.At(8, 24).fg, 10); // AGr present
    EXPECT_EQ(last.At(8, 28).fg, 14);
}

TEST_F(VidMonTest, LayoutOfFiveModulesAndTheStartKeys) {
    WriteStd();
    const int active = 0x37; // slots 0, 1, 2, 4, 5
    Ready(0, active);
    keys.Type(KeyDown); // mode 0 keeps the listing at slot 0
    keys.Type("m");     // mode 1: extended rows
    for (int i = 0; i < 5; ++i) keys.Type(KeyDown);
    keys.Type(KeyEsc);
    const Run r = Monitor(0);
    EXPECT_EQ(r.key, KeyEsc);
    EXPECT_EQ(r.mode, 1);
    EXPECT_EQ(r.first, 4);

    const Console& first = AfterPass(2);
    EXPECT_EQ(first.RowText(1).substr(0, 69), std::string(" ") + kHelp + " ");
    EXPECT_EQ(first.At(1, 2).fg, 0);
    EXPECT_EQ(first.At(1, 2).bg, 15);
    EXPECT_EQ(first.RowText(3),
              " Mod  Pvid PviEr CRCEr AGr ViPh          Mod  Pvid PviEr CRCEr AGr ViPh         ");
    struct Place {
        int row, col;
        const char* label;
    } places[] = {{5, 2, "A:1"},  {8, 2, "A:4"},  {10, 2, "B:1"}, {15, 2, "C:1"},
                  {20, 2, "E:1"}, {23, 2, "E:4"}, {5, 42, "F:1"}, {8, 42, "F:4"}};
    for (const auto& p : places) EXPECT_EQ(Cols(first, p.row, p.col, p.col + 2), p.label) << p.label;
    EXPECT_EQ(Cols(first, 10, 42, 44), "   ");
    EXPECT_EQ(Cols(first, 24, 1, 80), std::string(80, ' '));

    // Mode 1 from slot 4: the active slots 4 and 5 only, with the extended view.
    const Console& last = rec.frames.back().con;
    EXPECT_EQ(last.RowText(3).substr(0, 63),
              " Mod  Pvid PviEr CRCEr AGr ViPh  Ovfa  Byta  Vbuf  Feat      TC");
    EXPECT_EQ(Cols(last, 5, 2, 4), "E:1");
    EXPECT_EQ(Cols(last, 10, 2, 4), "F:1");
    EXPECT_EQ(Cols(last, 5, 34, 59), "0000  0F00  4.0   00000000");
}

TEST_F(VidMonTest, UpStopsAtTheFirstSlot) {
    WriteStd();
    keys.Type(KeyDown);
    keys.Type(KeyDown);
    for (int i = 0; i < 3; ++i) keys.Type(KeyUp);
    keys.Type("Q");
    const Run r = Monitor(1);
    EXPECT_EQ(r.first, 0);
    EXPECT_EQ(Cols(rec.frames.back().con, 5, 2, 4), "A:1");
    // Mode 1 lists four modules at most: from slot 2 at most up to slot 5, the extended rows
    // stay whole.
    EXPECT_EQ(Cols(rec.frames.back().con, 5, 34, 59), "0000  0F00  4.0   00000000");
    EXPECT_GT(unit().vidIn(5).ch[0].clears, 0);
    EXPECT_EQ(unit().vidIn(6).ch[0].clears, 0);
}

TEST_F(VidMonTest, ExtendedRowOfAStatusWithEverySignBit) {
    Use(R"({"modules": {"slots": {"0": {"video_in": {"0": {"crc_per_read": 31, "pvid": true}}}}}})", 0x01);
    WriteStd();
    unit().vidIn(0).ch[0].agr = 0;
    unit().vidIn(0).ch[0].feat = 0x8000;
    SleepMs(3000); // some frames of the genlock for the time code
    const uint64_t framesBefore = unit().genlock().FieldNo() / 2;
    keys.Type("Q");
    Monitor(1);
    const Console& c = rec.frames.back().con;
    // Status 0x80009F01: lock, 1 PVID error, 31 CRC errors, AGr 0 in yellow, Feat FFFF8000.
    EXPECT_EQ(c.RowText(5).substr(0, 59), " A:1  1    01    031   0   04B0  0000  0F00  4.0   FFFF8000");
    EXPECT_EQ(c.At(5, 24).fg, 14);
    // The time code: the frame count of the genlock as sixteen BCD digits.
    const std::string tc = Cols(c, 5, 62, 77);
    EXPECT_EQ(tc.find_first_not_of("0123456789"), std::string::npos) << tc;
    const uint64_t frames = std::strtoull(tc.c_str(), nullptr, 10);
    EXPECT_GE(frames, framesBefore);
    EXPECT_LE(frames, unit().genlock().FieldNo() / 2);
    EXPECT_GT(frames, 0u);
}

TEST_F(VidMonTest, AChannelLocksOnlyOnceTheStandardIsWritten) {
    Use(R"({"modules": {"slots": {"0": {"video_in": {"1": {"lock_after_writes": 2}}}}}})", 0x01);
    keys.Type("Q");
    Monitor(1);
    const Console& before = rec.frames.back().con;
    EXPECT_EQ(before.RowText(5).substr(0, 59), " A:1  0    00    000   0   04B0  0000  0000  4.0   00000000");
    EXPECT_EQ(before.At(5, 7).fg, 12);
    EXPECT_EQ(before.At(5, 12).fg, 7);
    EXPECT_EQ(before.At(5, 28).fg, 7);
    EXPECT_EQ(Cols(before, 5, 62, 77), std::string(16, '0'));

    // Z writes the standard once: channel 1 locks, channel 2 needs a second write (X).
    rec.frames.clear();
    keys.Type("z");
    keys.Type("Q");
    Monitor(1);
    EXPECT_EQ(Cols(rec.frames.back().con, 5, 7, 7), "1");
    EXPECT_EQ(Cols(rec.frames.back().con, 6, 7, 7), "0");
    rec.frames.clear();
    keys.Type("x");
    keys.Type("Q");
    Monitor(1);
    EXPECT_EQ(Cols(rec.frames.back().con, 6, 7, 7), "1");
    // Z: the standard; X: the other frame rate, then the standard again.
    EXPECT_EQ(WritesOf(0, 0x1804), (std::vector<uint32_t>{0, 1, 0}));
}

TEST_F(VidMonTest, APowerCycleLosesTheLock) {
    WriteStd();
    keys.Type("Q");
    Monitor(1);
    EXPECT_EQ(Cols(rec.frames.back().con, 5, 7, 7), "1");
    T9bRunModeMod(0);
    T9bRunModeMod(4);
    T9b_WaitQz27tBoot("");
    Ready(0);
    keys.Clear();
    keys.Type("Q");
    Monitor(1);
    EXPECT_EQ(Cols(rec.frames.back().con, 5, 7, 7), "0");
    EXPECT_EQ(unit().vidIn(0).stdWrites, 0);
}

TEST_F(VidMonTest, AutomaticEnds) {
    struct Case {
        int mode;
        const char* fault; // of slot 0, channel 2
        bool endsByItself;
        int passes, count;
    } cases[] = {
        {1, "{}", true, 60, 0},
        {1, R"({"crc_per_read": 1})", false, 0, 0},
        {2, "{}", true, 60, 0},
        {3, "{}", true, 60, 0},
        // CRC errors alone keep mode 3 running; a channel without lock ends it, counted.
        {3, R"({"crc_per_read": 1})", false, 0, 0},
        {3, R"({"never_locks": true})", true, 60, 1},
        {3, R"({"pvid": true})", true, 60, 1},
        // Mode 2 re-initialises every 60 passes until the channel locks on the third write.
        {2, R"({"lock_after_writes": 3})", true, 120, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.fault);
        Use(std::string(R"({"modules": {"slots": {"0": {"video_in": {"2": )") + c.fault + "}}}}}", 0x03);
        WriteStd();
        rec.frames.clear();
        keys.Clear();
        keys.Type("Q", NowUs() + 9'000'000);
        const Run r = Monitor(c.mode);
        EXPECT_EQ(r.count, c.count);
        if (c.endsByItself) {
            EXPECT_EQ(r.key, "");
            EXPECT_EQ(Passes(), c.passes);
            EXPECT_EQ(Passes(1), c.passes); // every module of the listing
        } else {
            EXPECT_EQ(r.key, "Q");
            EXPECT_GT(Passes(), 120);
        }
        EXPECT_EQ(r.mode, c.mode);
    }
}

TEST_F(VidMonTest, ModeTwoReinitialisesEverySixtyPassesUntilAKey) {
    Use(R"({"modules": {"slots": {"0": {"video_in": {"3": {"never_locks": true}}}}}})", 0x01);
    gOutStd = 2;
    WriteStd(2);
    keys.Type("Q", NowUs() + 10'000'000);
    const Run r = Monitor(2);
    EXPECT_EQ(r.key, "Q");
    ASSERT_GE(r.count, 2);
    // Each re-initialisation: the other frame rate, then the standard again.
    std::vector<uint32_t> want{2};
    for (int i = 0; i < r.count; ++i) {
        want.push_back(3);
        want.push_back(2);
    }
    EXPECT_EQ(WritesOf(0, 0x1804), want);
    EXPECT_EQ(Passes() / 60, r.count);
}

TEST_F(VidMonTest, ModeKeyFlipsBetweenTwoAndThreeAndRedraws) {
    Use(R"({"modules": {"slots": {"0": {"video_in": {"0": {"never_locks": true}}}}}})", 0x01);
    WriteStd();
    keys.Type("M", NowUs() + 1'000'000);
    keys.Type("m", NowUs() + 2'000'000);
    keys.Type("Q", NowUs() + 2'500'000);
    const Run r = Monitor(2);
    EXPECT_EQ(r.key, "Q");
    EXPECT_EQ(r.mode, 2);
    EXPECT_EQ(r.count, 0); // each redraw started the counting afresh: no pass 60 reached
    EXPECT_EQ(rec.frames.back().con.RowText(3).substr(0, 63),
              " Mod  Pvid PviEr CRCEr AGr ViPh  Ovfa  Byta  Vbuf  Feat      TC");
}

// A module refused at R leaves the remembered pulse alone: A repeats the last one, on its
// module only.
TEST_F(VidMonTest, ARefusedModuleKeepsTheRememberedResetPulse) {
    WriteStd();
    Ready(0, 0x0F);
    keys.Type("R");
    Line("2");
    Line("3");
    Line("d");
    keys.Type("R");
    Line("99");     // refused
    keys.Type(" "); // answers the refusal
    keys.Type("A");
    keys.Type("Q");
    EXPECT_EQ(Monitor(0).key, "Q");
    EXPECT_EQ(rec.Errors(), std::vector<std::string>{"Number out of range, not taken: 99"});
    EXPECT_EQ(WritesOf(1, 0x1044), (std::vector<uint32_t>{0x20000, 0, 0x20000, 0}));
    for (int s : {0, 2, 3}) EXPECT_TRUE(WritesOf(s, 0x1044).empty()) << s;
}

TEST_F(VidMonTest, RegisterWriteAndResetPulses) {
    WriteStd();
    const int active = 0x0F;
    Ready(0, active);
    keys.Type("W");
    Line("0");
    Line("10E0");
    Line("12345678"); // all modules
    keys.Type("w");
    Line("3");
    Line("10E4");
    Line("FFFFFFFFA"); // module 3; past 32 bits: refused, nothing written
    keys.Type(" ");    // answers the refusal
    keys.Type("W");
    Line("9");      // no such module: refused at once, nothing more asked and nothing written
    keys.Type(" "); // answers the refusal
    keys.Type("W");
    Line("2");
    Line(""); // cancelled
    keys.Type("R");
    Line("5"); // modules 1-4 only
    keys.Type("R");
    Line("2");
    Line("3");
    Line("d");
    keys.Type("A");
    keys.Type("R");
    Line("1");
    Line("1");
    Line("x"); // no reset type: A repeats nothing any more
    keys.Type("a");
    keys.Type("Q");
    const Run r = Monitor(0);
    EXPECT_EQ(r.key, "Q");
    for (int s = 0; s < 8; ++s) {
        const uint32_t want = (active >> s & 1) ? 0x12345678u : 0u;
        EXPECT_EQ(unit().module(s).regs.Peek(0x10E0), want) << s;
        EXPECT_EQ(unit().module(s).regs.Peek(0x10E8), 0u) << s;
    }
    EXPECT_TRUE(WritesOf(2, 0x10E4).empty());
    EXPECT_EQ(unit().module(1).regs.Peek(0x10E4), 0u);
    EXPECT_EQ(rec.Errors(), (std::vector<std::string>{"Number out of range, not taken: FFFFFFFFA",
                                                      "Number out of range, not taken: 9"}));
    EXPECT_EQ(WritesOf(1, 0x1044), (std::vector<uint32_t>{0x20000, 0, 0x20000, 0}));
    for (int s : {0, 2, 3, 4}) {
        EXPECT_TRUE(WritesOf(s, 0x1040).empty()) << s;
        EXPECT_TRUE(WritesOf(s, 0x1044).empty()) << s;
    }
    EXPECT_TRUE(Shown(24, " Module(1-8)? 5"));
    EXPECT_TRUE(Shown(24, " Module(1-8)? 2      Ch(1-4)? 3              ResTyp(A/D)? d"));
    EXPECT_EQ(Cols(rec.frames.back().con, 24, 1, 70), std::string(70, ' '));
}

TEST_F(VidMonTest, KeySShowsTheFirstInterfaceBoard) {
    WriteStd();
    keys.Type("S");
    keys.Type(" "); // the key wait
    keys.Type("Q");
    const Run r = Monitor(0);
    EXPECT_EQ(r.key, "Q");
    const auto* f = rec.FindRow(1, "Module A: ");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->con.At(1, 1).fg, 7);
    EXPECT_EQ(f->con.At(1, 11).fg, 14);
    EXPECT_NE(f->con.RowText(1).substr(10, 5), "     ");
    // Redrawn afterwards.
    EXPECT_EQ(rec.frames.back().con.RowText(1).substr(0, 69), std::string(" ") + kHelp + " ");
}

// A board in its boot loader shows the boot loader's identity, and is said to be there.
TEST_F(VidMonTest, KeySSaysABoardInItsBootLoader) {
    Use(R"({"ifboards": {"slots": {"0": {"state": "boot"}}}})");
    WriteStd();
    keys.Type("S");
    keys.Type(" "); // the board's message
    keys.Type(" "); // the key wait
    keys.Type("Q");
    rec.frames.clear();
    EXPECT_EQ(Monitor(0).key, "Q");
    EXPECT_EQ(rec.Errors(),
              std::vector<std::string>{"Board A stays in its boot loader: reset the unit or switch module A off/on"});
    EXPECT_NE(rec.FindRow(1, "Module A: "), nullptr);
}

// A module that stops answering at any point of a pass is never judged fine: its rows show
// dashes in red, no mode ends the monitor on it as a pass, and the technician answers one
// message. Passes go on at their pace even when every command is skipped.
TEST_F(VidMonTest, AModuleThatStopsAnsweringIsNeverFine) {
    // Each pass asks a module 20 commands: five per channel (three reads, two writes).
    struct Case {
        int mode, active, deadSlot, after;
        const char* at;
    } cases[] = {
        {1, 0x03, 1, 0, "first command"},
        {1, 0x03, 1, 10, "mid-pass"},
        {1, 0x03, 1, 19, "last command of the first pass"},
        {1, 0x03, 1, 20 * 30 + 19, "last command of pass 30"},
        {2, 0x03, 1, 20 * 45 + 2, "pass 46"},
        {3, 0x03, 1, 20 * 12 + 14, "pass 13"},
        {1, 0x01, 0, 20 * 5 + 7, "the only module, pass 6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + ": " + c.at);
        Use("{}", c.active);
        WriteStd();
        unit().module(c.deadSlot).StopAckAfter(c.after);
        rec.frames.clear();
        keys.Clear();
        keys.Type("\r", NowUs() + 4'000'000); // answers the message
        keys.Type("Q", NowUs() + 9'000'000);
        const Run r = Monitor(c.mode);
        const auto errors = Errors();
        ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
        EXPECT_EQ(errors[0].rfind("nMod=" + std::to_string(c.deadSlot) + " Cmd 0x", 0), 0u) << errors[0];
        // Mode 3 ends at pass 60 on a channel without video, counted; the others run on.
        if (c.mode == 3) {
            EXPECT_EQ(r.key, "");
            EXPECT_EQ(r.count, 1);
        } else {
            EXPECT_EQ(r.key, "Q");
        }
        if (c.mode == 2) {
            EXPECT_GE(r.count, 1);
        }
        const int row0 = 5 + 5 * (c.active == 0x03 ? 1 : 0);
        const Console& last = rec.frames.back().con;
        for (int ch = 0; ch < 4; ++ch) {
            EXPECT_EQ(Cols(last, row0 + ch, 7, 31), "-    --    ---   -   ----") << ch;
            EXPECT_EQ(last.At(row0 + ch, 7).fg, 12);
            EXPECT_EQ(last.At(row0 + ch, 18).fg, 12);
        }
        if (c.mode == 1) {
            EXPECT_EQ(Cols(last, row0, 34, 77), "----  ----  -.-   --------  ----------------");
        }
        // Not one pass shows the dead module locked once its first read failed.
        bool dead = false;
        for (const auto& f : rec.frames) {
            dead = dead || f.con.RowText(row0).substr(6, 1) == "-";
            if (dead) {
                EXPECT_NE(f.con.RowText(row0).substr(6, 1), "1");
            }
        }
        EXPECT_TRUE(dead);
        // A living module beside it is still shown as it is.
        if (c.active == 0x03) {
            EXPECT_EQ(Cols(last, 5, 7, 7), "1");
        }
    }
}

// ---- Panels ---------------------------------------------------------------------------

TEST_F(VidMonTest, InputPanelKeepsOneSetOfTotals) {
    Use(R"({"modules": {"slots": {"1": {"video_in": {"0": {"crc_per_read": 100}, "3": {"pvid": true}}}}}})");
    WriteStd();
    Ready(1);
    for (int i = 0; i < 12; ++i) T9b_SdiInStatus(10, 30, 0);
    EXPECT_EQ(Cols(Con(), 10, 30, 43), "1    00    999");
    EXPECT_EQ(Cols(Con(), 13, 30, 43), "1    12    000");
    EXPECT_EQ(Con().At(10, 41).fg, 12);
    EXPECT_EQ(Con().At(13, 41).fg, 10);
    EXPECT_EQ(Con().At(13, 35).fg, 12);
    // Only the selected module, and no delay latch.
    EXPECT_EQ(unit().vidIn(1).ch[0].clears, 12);
    EXPECT_EQ(unit().vidIn(0).ch[0].clears, 0);
    for (const auto& rcd : unit().module(1).log) EXPECT_NE(rcd.addr & 0x7FF, 0x58u) << std::hex << rcd.addr;
    // Another module adds to the same totals; the reset flag starts them again.
    Ready(0);
    T9b_SdiInStatus(10, 30, 0);
    EXPECT_EQ(Cols(Con(), 13, 30, 43), "1    12    000");
    T9b_SdiInStatus(10, 30, 1);
    EXPECT_EQ(Cols(Con(), 10, 30, 43), "1    00    000");
    EXPECT_EQ(CurFg(), 7);
}

TEST_F(VidMonTest, ReceiverPanelColoursAndClear) {
    Ready(3);
    T9b_Reg130xPanel(8, 20, 0);
    for (int i = 0; i < 2; ++i)
        for (int r = 0; r < 5; ++r) {
            EXPECT_EQ(Cols(Con(), 8 + r, 20 + 12 * i, 27 + 12 * i), "00000000");
            EXPECT_EQ(Con().At(8 + r, 20 + 12 * i).fg, r == 3 ? 12 : 10) << i << r;
        }
    unit().module(3).log.clear();
    T9b_Reg130xPanel(8, 20, 1);
    ASSERT_GE(unit().module(3).log.size(), 2u);
    EXPECT_EQ(unit().module(3).log[0].addr, 0x1320u);
    EXPECT_EQ(unit().module(3).log[1].addr, 0x1360u);
    EXPECT_EQ(unit().module(3).log[0].cmd, 0x13);
}

TEST_F(VidMonTest, VideoStatusShowsTheGenlockByteUntilAKey) {
    unit().module(0).regs.Poke(0x1002, 0xA5, 1);
    keys.Type(" ");
    keys.Type("q");
    RunScreen(T9b_VideoStatus);
    EXPECT_EQ(Row(1).substr(0, 13), "Video Status:");
    EXPECT_EQ(Row(2).substr(0, 13), "-------------");
    EXPECT_EQ(Row(4).substr(0, 21), " Glk Status: 10100101");
    EXPECT_EQ(CellAt(4, 14).fg, 14);
    EXPECT_EQ(CellAt(4, 2).fg, 15);
    EXPECT_TRUE(Con().CursorVisible());
    EXPECT_EQ(CsrLin(), 1);
    EXPECT_EQ(Pos(), 1);
    // Space went on: two reads of the status byte.
    int reads = 0;
    for (const auto& rcd : unit().module(0).log) reads += rcd.addr == 0x1002 && rcd.cmd == 0x0B;
    EXPECT_EQ(reads, 2);
}

} // namespace
} // namespace k7q::test
