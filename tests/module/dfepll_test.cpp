#include "module/dfepll.h"

#include "hwaccess/mbx_fixture.h"
#include "hwaccess/modreg.h"
#include "module/reconfig.h"
#include "platform/time.h"
#include "sim/udpcore.h"
#include "sim/xcvr.h"
#include "ui/numtext.h"

namespace k7q::test {
namespace {

class DfeTest : public MailboxTest {
protected:
    void SetUp() override {
        MailboxTest::SetUp();
        Start("");
    }
    void Start(const std::string& scenario) {
        if (!scenario.empty()) UseScenario(scenario);
        int sx = 0;
        QZ27x_IniRegMap(sx);
        Select(0);
    }
    sim::Xcvr& X() { return unit().xcvr(0); }
    // Addresses written in the reconfiguration space, in order.
    std::vector<uint32_t> SpaceWrites() {
        std::vector<uint32_t> v;
        for (const auto& r : Mod(0).log)
            if (r.cmd == 0x13 && r.addr < 0x800) v.push_back(r.addr);
        return v;
    }
    int Reads(uint32_t addr) {
        int n = 0;
        for (const auto& r : Mod(0).log) n += r.cmd == 0x14 && r.addr == addr;
        return n;
    }
    // A receive register of channel lch, decoded as tap i.
    int Tap(int lch, int i) {
        int reg = 0;
        uint32_t mask = 0, sign = 0;
        DfeTapReg(i, reg, mask, sign);
        const int v = X().Rx(lch).At(static_cast<uint32_t>(reg)) & static_cast<int>(mask);
        return (v & static_cast<int>(sign)) ? -(v & static_cast<int>(sign - 1)) : v;
    }
};

TEST_F(DfeTest, TapsTextDecodesInPlaceAndSignEncodingReversesIt) {
    DfeTaps t = {7, 5, 0x85, 0, 0x41, 0, 0x21, 0, 0, 0, 0, 0};
    std::string text;
    QZ27x_DfeTapsStr(t, 1, text);
    EXPECT_EQ(text, "+005 -005 +000 -01 +00 -01 +00 +00 +00 +00 +00");
    EXPECT_EQ(t, (DfeTaps{7, 5, -5, 0, -1, 0, -1, 0, 0, 0, 0, 0}));
    t = {3, 127, -127, 3, -63, 63, -31, 31, -63, 1, 2, -1};
    QZ27x_DfeTapsSgn(t);
    EXPECT_EQ(t, (DfeTaps{3, 127, 0xFF, 3, 0x7F, 63, 0x3F, 31, 0x7F, 1, 2, 0x41}));
    QZ27x_DfeTapsStr(t, 0, text);
    EXPECT_EQ(text, "+127-127+003-63+63-31+31-63+01+02-01");
}

TEST_F(DfeTest, AdaptiveModeWritesItsColumnStartsAdaptationAndWaitsForIt) {
    int sx = 0;
    QZ27x_DfeTrgMode(sx, 4, 7);
    EXPECT_EQ(SpaceWrites(), (std::vector<uint32_t>{0x000, 0x48C, 0x520, 0x52C, 0x56C, 0x578, 0x580, 0x598,
                                                    0x59C, 0x58C, 0x534, 0x490, 0x524, 0x400, 0x000}));
    EXPECT_EQ(X().target, 8);
    sim::Xcvr::Bank& b = X().Rx(4);
    const std::pair<uint32_t, int> want[] = {{0x48C, 10}, {0x520, 29},   {0x56C, 4}, {0x578, 0}, {0x534, 0},
                                             {0x490, 0},  {0x524, 0x10}, {0x580, 5}, {0x58C, 0}};
    for (auto [reg, v] : want) EXPECT_EQ(b.At(reg) & (reg == 0x580 ? 0xFF : 0x1F), v) << std::hex << reg;
    // The wait ended with the adaptation: bit 6 read clear, taps in place.
    EXPECT_EQ(b.At(0x400) & 0x40, 0);
    EXPECT_EQ(b.adaptations, 1);
    EXPECT_GE(X().AdaptedTap(4, 1), 20);
    EXPECT_LE(X().AdaptedTap(4, 1), 60);
    EXPECT_EQ(X().AdaptedTap(4, 8), 0);
    EXPECT_TRUE(Errors().empty());

    DfeTaps t{};
    QZ27x_RdDfeTapsAdp(sx, 4, 7, t);
    for (int i = 1; i <= 7; ++i) {
        DfeTaps s = t;
        std::string text;
        QZ27x_DfeTapsStr(s, 1, text);
        EXPECT_EQ(s[i], X().AdaptedTap(4, i)) << i;
    }
    EXPECT_EQ(t[0], 7);
}

TEST_F(DfeTest, ManualModeWritesAllElevenTapsAndReadsBackTheCount) {
    int sx = 0;
    X().Rx(6).At(0x524) = 0x10;
    DfeTaps t = {3, 40, 0x85, 3, 0x41, 0, 0, 0, 0, 0, 0, 0x7F};
    QZ27x_DfeManMode(sx, 6, 3, t);
    EXPECT_EQ(SpaceWrites(), (std::vector<uint32_t>{0x000, 0x48C, 0x520, 0x52C, 0x56C, 0x578, 0x580, 0x598,
                                                    0x59C, 0x53C, 0x540, 0x544, 0x548, 0x54C, 0x550, 0x554,
                                                    0x55C, 0x560, 0x564, 0x568, 0x58C, 0x534, 0x490, 0x000}));
    sim::Xcvr::Bank& b = X().Rx(6);
    EXPECT_EQ(b.At(0x48C) & 0x0E, 2);
    EXPECT_EQ(b.At(0x520) & 0x1F, 0);
    EXPECT_EQ(b.At(0x56C) & 0x15, 5);
    EXPECT_EQ(b.At(0x578) & 1, 1);
    EXPECT_EQ(b.At(0x58C) & 0xE0, 0xE0);
    EXPECT_EQ(b.At(0x534) & 7, 4);
    EXPECT_EQ(b.At(0x490) & 0x20, 0x20);
    EXPECT_EQ(b.At(0x524), 0x10); // not written in manual mode
    EXPECT_EQ(b.At(0x540), 0x85);
    EXPECT_EQ(b.At(0x568), 0x7F);

    DfeTaps back{};
    back.fill(-1);
    QZ27x_RdDfeTapsMan(sx, 6, 3, back);
    EXPECT_EQ(back, (DfeTaps{3, 40, 0x85, 3, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(DfeTest, ModeIsReadFromItsOwnChannelAfterAnotherChannelWasUsed) {
    int sx = 0;
    DfeTaps t = {7, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    QZ27x_DfeManMode(sx, 3, 7, t);
    struct Step {
        int lch, taps, manual;
    };
    const Step steps[] = {{3, 7, 1}, {5, 0, 0}, {3, 7, 1}};
    for (const Step& s : steps) {
        QZ27x_Wr_Emphasis(sx, 9, kPmaVOD, 20); // another channel's transmit side
        int taps = -1, manual = -1;
        QZ27x_Read_DFE_Mode(sx, s.lch, taps, manual);
        EXPECT_EQ(taps, s.taps) << s.lch;
        EXPECT_EQ(manual, s.manual) << s.lch;
        QZ27x_Wr_Emphasis(sx, 9, kPmaVOD, 20);
        DfeTaps back{};
        QZ27x_RdDfeTapsMan(sx, s.lch, 1, back);
        EXPECT_EQ(back[1], s.lch == 3 ? 12 : 0);
    }
}

TEST_F(DfeTest, AbnormalModeValueIsReportedAndLeavesTheCount) {
    int sx = 0;
    for (int code : {4, 6, 8, 12}) {
        rec.frames.clear();
        X().Rx(2).At(0x48C) = static_cast<uint8_t>(0xF0 | code);
        X().Rx(2).At(0x578) = 1;
        AnswerErrors(1);
        int taps = 99, manual = 0;
        QZ27x_Read_DFE_Mode(sx, 2, taps, manual);
        EXPECT_EQ(taps, 99);
        EXPECT_EQ(manual, 1);
        EXPECT_EQ(Errors(), std::vector<std::string>{"QZ27x_Read_DFE_Mode - Abnormal value @Reg0x176"});
        EXPECT_EQ(X().Rx(2).At(0) & 3, 3); // released
    }
}

TEST_F(DfeTest, AdaptationThatNeverEndsGivesOneMessageAndNoHang) {
    Start(R"({"modules": {"all": {"xcvr": {"adapt_never_done": true}}}})");
    int sx = 0;
    keys.Type(" ", NowUs() + 60'000'000); // answers the message, after the whole wait
    QZ27x_DfeTrgMode(sx, 0, 3);
    EXPECT_EQ(Errors(), std::vector<std::string>{"TimeOut QZ27x_DfeTrgMode - nMod:0 Lch:00 Rd @0x400=0x40"});
    EXPECT_EQ(Reads(0x400), 1 + kDfeAdaptReads); // the masked write's read, then the wait

    // Within the same action the channel is neither waited for again nor named again.
    Mod(0).log.clear();
    EXPECT_FALSE(QZ27x_DfeTrgMode(sx, 0, 3));
    EXPECT_EQ(Reads(0x400), 1);
    EXPECT_EQ(Errors().size(), 1u);

    // A key taken starts the next action; Esc gives up its wait at the next look at the
    // keyboard.
    keys.Type("x");
    EXPECT_EQ(Inkey(), "x");
    Mod(0).log.clear();
    rec.frames.clear();
    keys.Type(KeyEsc);
    keys.Type(" ", NowUs() + 1);
    QZ27x_DfeTrgMode(sx, 0, 3);
    EXPECT_EQ(Reads(0x400), 1 + kDfeKeyCheckReads);
    EXPECT_EQ(Errors(), std::vector<std::string>{"TimeOut QZ27x_DfeTrgMode - nMod:0 Lch:00 Rd @0x400=0x40"});
}

TEST_F(DfeTest, AdaptationWaitLeavesKeysTypedAheadForTheScreen) {
    Start(R"({"modules": {"all": {"xcvr": {"adapt_never_done": true}}}})");
    int sx = 0;
    keys.Type("x");                       // typed ahead: not the wait's key
    keys.Type(" ", NowUs() + 60'000'000); // after the whole wait
    QZ27x_DfeTrgMode(sx, 0, 3);
    // The wait ran its full length; the typed-ahead key answered the message, and the
    // later key is still there.
    EXPECT_EQ(Reads(0x400), 1 + kDfeAdaptReads);
    EXPECT_EQ(Errors(), std::vector<std::string>{"TimeOut QZ27x_DfeTrgMode - nMod:0 Lch:00 Rd @0x400=0x40"});
    EXPECT_EQ(keys.Pending(), 1u);
}

// An adaptation that never ends freezes nothing: the manual taps stay, the channel stays in
// manual mode, and each key's adaptation is named once, with its module and channel.
TEST_F(DfeTest, LineFreezeOfAnAdaptationThatNeverEndsKeepsTheManualTaps) {
    Start(R"({"modules": {"all": {"xcvr": {"adapt_never_done": true}}}})");
    int sx = 0;
    DfeTaps t = {3, 30, -5, 7, 0, 0, 0, 0, 0, 0, 0, 0};
    QZ27x_DfeManModeSgn(sx, 6, 3, t);
    const uint64_t t0 = NowUs();
    keys.Type("m");
    keys.Type(" ", t0 + 60'000'000); // answers M's message, after the whole wait
    keys.Type("2", t0 + 60'000'000); // 7 taps, still manual: adapted, then frozen
    keys.Type(" ", t0 + 120'000'000);
    keys.Type("q", t0 + 120'000'000);
    QZ27x_DfeLine(sx, 6, 20, 1, 0, 0, 0, 0);
    const std::string msg = "TimeOut QZ27x_DfeTrgMode - nMod:0 Lch:06 Rd @0x400=0x40";
    EXPECT_EQ(Errors(), (std::vector<std::string>{msg, msg}));
    EXPECT_EQ(X().Rx(6).At(0x578) & 1, 1);
    EXPECT_EQ(X().Rx(6).At(0x48C) & 0x0E, 2); // three taps, as before
    EXPECT_EQ((std::vector<int>{Tap(6, 1), Tap(6, 2), Tap(6, 3)}), (std::vector<int>{30, -5, 7}));
    // The line's last drawing before Q blanked it.
    std::string last;
    for (const auto& f : rec.frames)
        if (f.con.RowText(20).rfind("DFE ", 0) == 0) last = f.con.RowText(20);
    EXPECT_EQ(last.substr(0, 34), "DFE Man: +030 -005 +007   <0123TM>");
    EXPECT_TRUE(keys.Exhausted());
}

TEST_F(DfeTest, LineEditsClampToTheTapRanges) {
    int sx = 0;
    DfeTaps t = {7, 0, -5, 0, 0, 0, 25, 0, 0, 0, 0, 0};
    QZ27x_DfeManModeSgn(sx, 1, 7, t);
    for (int i = 0; i < 5; ++i) keys.Type(KeyRight);
    keys.Type(KeyPgUp);
    for (int i = 0; i < 5; ++i) keys.Type(KeyLeft);
    keys.Type(KeyDown);
    keys.Type("q");
    QZ27x_DfeLine(sx, 1, 20, 1, 0, 0, 0, 0);
    EXPECT_EQ(Tap(1, 6), 31);
    EXPECT_EQ(Tap(1, 1), 0);
    EXPECT_EQ(Tap(1, 2), -5);
    const auto* f = rec.FindRow(20, "DFE Man: +000 -005 +000 +00 +00 +31 +00   <0123TM>");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->con.At(20, 33).fg, 10); // the selected tap
    EXPECT_EQ(f->con.At(20, 10).fg, 14);
    EXPECT_EQ(Row(20), std::string(80, ' ')); // Q blanks the line
    EXPECT_EQ(gDfeLineTap, 1);
}

TEST_F(DfeTest, LineEnterTakesANumberAndIgnoresAnythingElse) {
    int sx = 0;
    DfeTaps t = {3, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    QZ27x_DfeManModeSgn(sx, 2, 3, t);
    keys.Type(KeyRight);
    keys.Type(KeyEnter);
    keys.TypeText("-12.4\r");
    keys.Type(KeyRight);
    keys.Type(KeyEnter);
    keys.TypeText("abc\r");
    keys.Type(KeyEnter);
    keys.TypeText("\r");
    keys.Type(KeyLeft);
    keys.Type(KeyLeft);
    keys.Type(KeyEnter);
    keys.TypeText("500\r"); // beyond tap 1's range
    keys.Type(KeyEsc);
    QZ27x_DfeLine(sx, 2, 20, 1, 0, 0, 0, 0);
    EXPECT_EQ(Tap(2, 2), -12);
    EXPECT_EQ(Tap(2, 3), 0);
    EXPECT_EQ(Tap(2, 1), 127);
    EXPECT_NE(rec.FindRow(20, "DFE Man: +127 -012 +000   <0123TM>"), nullptr);
    // The entry is a plain line in tap 2's field (column 15): no question mark before it.
    bool typed = false;
    for (const auto& f : rec.frames) {
        const std::string r = f.con.RowText(20);
        typed = typed || r.substr(14, 5) == "-12.4";
        EXPECT_EQ(r.find("? "), std::string::npos) << r;
    }
    EXPECT_TRUE(typed);
}

TEST_F(DfeTest, LineFreezesAdaptedTapsAsManualTaps) {
    int sx = 0;
    keys.Type("2"); // 7 taps, adaptive
    keys.Type("m");
    keys.Type(" ");
    keys.Type("q");
    QZ27x_DfeLine(sx, 5, 20, 1, 0, 10, 1, 3);
    sim::Xcvr::Bank& b = X().Rx(5);
    EXPECT_EQ(b.adaptations, 2);
    EXPECT_EQ(b.At(0x578) & 1, 1);
    EXPECT_EQ(b.At(0x48C) & 0x0E, 10);
    std::string want = "DFE Man: ";
    for (int i = 1; i <= 7; ++i) {
        EXPECT_EQ(Tap(5, i), X().AdaptedTap(5, i)) << i;
        want += DecSign(Tap(5, i), i <= 3 ? 3 : 2) + " ";
    }
    EXPECT_NE(rec.FindRow(20, "DFE Trg: "), nullptr);
    EXPECT_NE(rec.FindRow(20, want + "  <0123TM>"), nullptr);
    // The counters line is drawn on every turn, and space cleared the cores' statistics.
    EXPECT_EQ(Cols(14, 1, 6), "PFR Nb");
    EXPECT_EQ(Mod(0).udp->core(0).clears, 1);
}

// The DFE line and the PLL readings of a module that stopped answering: no taps, no mode
// and no clocks are shown, and nothing is frozen or written back.
TEST_F(DfeTest, ReadingsOfADeadModuleShowAsNotRead) {
    SetConsolePresenter(&rec);
    AnswerErrors(2); // the failures at detection and when the line first reads
    Start(R"({"modules": {"slots": {"0": {"never_ack": true}}}})");
    SetConsolePresenter(&rec);
    keys.Type(KeyUp);
    keys.Type("m");
    keys.Type(" "); // the message of the freeze's action
    keys.Type("q");
    keys.Type(" "); // the one message of the reads below, in the action of q
    int sx = 0;
    QZ27x_DfeLine(sx, 5, 20, 1, 0, 0, 1, 3);
    EXPECT_NE(rec.FindRow(20, "DFE ---  <0123TM>"), nullptr);
    for (const auto& f : rec.frames) EXPECT_EQ(f.con.RowText(20).find("DFE Trg"), std::string::npos);
    DfeTaps taps{};
    taps.fill(9);
    std::string text;
    EXPECT_FALSE(QZ27x_RdDfeTapsAdpStr(sx, 5, 7, taps, text));
    EXPECT_EQ(taps[3], 9);
    EXPECT_EQ(text.substr(0, 9), "  --   --");
    EXPECT_FALSE(QZ27x_RdFpll(sx, text));
    EXPECT_EQ(text, "M=-- N=-- C0=-- C1=-- C2=-- Clk1=-- Clk2=-- Clk3=--");
    EXPECT_FALSE(QZ27x_RdAtxPll(sx, text));
    EXPECT_EQ(text, "M=--");
    EXPECT_TRUE(keys.Exhausted());
}

TEST_F(DfeTest, FpllModesReadBackAsTheirClocks) {
    int sx = 0;
    std::string text;
    QZ27x_RdFpll(sx, text); // as the FPGA image set it
    const std::string mode0 = "M=64 N=3 C0=22 C1=20 C2=11 Clk1=156.2500 Clk2=171.8750 Clk3=312.5000";
    EXPECT_EQ(text, mode0);
    QZ27x_SetFpll(sx, 1);
    EXPECT_EQ(X().BankOf(65)->At(0) & 3, 1); // handed to calibration
    QZ27x_RdFpll(sx, text);
    EXPECT_EQ(text, "M=40 N=3 C0=11 C1=11 C2=7 Clk1=195.3125 Clk2=195.3125 Clk3=306.9196");
    EXPECT_EQ(X().fpllCal, 1);
    X().BankOf(65)->At(0x444) = 0x0E; // the ninth bit of each divider
    QZ27x_RdFpll(sx, text);
    EXPECT_EQ(text.substr(0, 31), "M=40 N=3 C0=267 C1=267 C2=263 C");
    QZ27x_SetFpll(sx, 0);
    QZ27x_RdFpll(sx, text);
    EXPECT_EQ(text, mode0);
    EXPECT_EQ(X().fpllCal, 2);

    for (uint32_t reg : {0x4ACu, 0x4B0u, 0x444u, 0x440u, 0x43Cu, 0x438u}) X().BankOf(65)->At(reg) = 0;
    QZ27x_RdFpll(sx, text);
    EXPECT_EQ(text, "M=0 N=0 C0=0 C1=0 C2=0 Clk1=EEE.EEEE Clk2=EEE.EEEE Clk3=EEE.EEEE");
    X().BankOf(65)->At(0x4B0) = 3 << 3;
    X().BankOf(65)->At(0x4AC) = 64;
    X().BankOf(65)->At(0x440) = 22;
    QZ27x_RdFpll(sx, text);
    EXPECT_EQ(text, "M=64 N=3 C0=22 C1=0 C2=0 Clk1=156.2500 Clk2=EEE.EEEE Clk3=EEE.EEEE");
}

TEST_F(DfeTest, AtxPllAndCdrProgrammingWithTheirCalibrations) {
    int sx = 0;
    std::string text;
    QZ27x_RdAtxPll(sx, text);
    EXPECT_EQ(text, "M=16");
    QZ27x_SetAtxPll(sx, 1);
    QZ27x_RdAtxPll(sx, text);
    EXPECT_EQ(text, "M=20");
    EXPECT_EQ(X().BankOf(66)->At(0x408), 181);
    EXPECT_EQ(X().atxCal, 1);

    struct Case {
        int mode;
        uint8_t r4C8, r4D0, r4D4, r4D8, r4E8, r4EC;
    };
    const Case cases[] = {{0, 0xB2, 0xC2, 0x4A, 0x0C, 0x0A, 0x10}, {2, 0xB6, 0x82, 0x0A, 0x0A, 0x0B, 0x0A}};
    for (const Case& c : cases) {
        X().Rx(11).At(0x4C8) = 0x08; // bit 3 lies outside the mask and stays
        QZ27x_SetCdr(sx, 11, c.mode);
        sim::Xcvr::Bank& b = X().Rx(11);
        EXPECT_EQ(b.At(0x4C8), c.r4C8 | 0x08);
        EXPECT_EQ(b.At(0x4D0), c.r4D0);
        EXPECT_EQ(b.At(0x4D4), c.r4D4);
        EXPECT_EQ(b.At(0x4D8), c.r4D8);
        EXPECT_EQ(b.At(0x4E8), c.r4E8);
        EXPECT_EQ(b.At(0x4EC), c.r4EC);
    }
    EXPECT_EQ(X().rxCal[11], 2);
    EXPECT_EQ(X().txCal[11], 2);
    EXPECT_EQ(X().rxCal[10] + X().txCal[10], 0);
    EXPECT_EQ(Mod(0).regs.Peek(0x1054), 0u);
    EXPECT_EQ(Mod(0).regs.Peek(0x1058), 0u);
}

} // namespace
} // namespace k7q::test
