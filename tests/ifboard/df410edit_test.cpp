// The retimer register and eye screens driven by keys against the simulated boards: a TQVA
// board in slot 4 (8Z: type 4, 9W8Z: type 5) and a ZQVA 9W8Z board in slot 0, all in debug
// mode. What reached the retimer is taken from its transfer log, what it holds from the
// model.
#include "ifboard/df410.h"

#include "hwaccess/ifdebug.h"
#include "hwaccess/ifpic.h"
#include "ifboard/menu_fixture.h"
#include "module/eyeplot.h"
#include "platform/gfx.h"
#include "sim/retimer.h"
#include "state/globals.h"
#include "ui/numtext.h"

#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

namespace k7q::test {
namespace {

using RegVal = std::pair<int, int>;

enum class Scr { T8Z, T9W8Z, Zqva };

class Df410EditTest : public IfMenuTest {
protected:
    void SetUp() override {
        IfMenuTest::SetUp();
        UseBoards(4);
    }
    void TearDown() override {
        GfxReset();
        IfMenuTest::TearDown();
    }
    // Slot 4: a TQVA board of the type (4: 8Z, 5: 9W8Z) with both SFP cages empty, as the
    // link check of the 8Z board wants it; slot 0: a ZQVA 9W8Z board. extra4: further I2C
    // entries of slot 4.
    void UseBoards(int type4, const std::string& extra4 = "", const std::string& slot0 = "") {
        Use(R"({"ifboards": {"slots": {"0": {"family": "ZQVA", "type": 5, "variant": "0x20")" + slot0 +
            R"(}, "4": {"family": "TQVA", "type": )" + std::to_string(type4) +
            R"(, "state": "debug320", "i2c": [{"bus": 1, "address": "0xA0", "fitted": false},
                {"bus": 2, "address": "0xA0", "fitted": false})" +
            extra4 + "]}}}}");
        int sx = 0;
        Zqva_EnterDebug(sx);
        int m = 4;
        VSelMod(m);
        Tqva_ComIni(320000);
        gPicI2cBus = 0;
        unit().SetTracing(true);
        Sent(0);
        Sent(4);
        rec.frames.clear();
    }
    int SlotOf(Scr s) { return s == Scr::Zqva ? 0 : 4; }
    void Run(Scr s) {
        if (s == Scr::T8Z) {
            Tqva_DF410_EditReg8Z();
        } else if (s == Scr::T9W8Z) {
            Tqva_DF410_EditReg9W8Z();
        } else {
            int sx = 0;
            Zqva_DF410_EditReg(sx);
        }
    }
    sim::Retimer& Rt(int slot) { return *Pic(slot).I2cAs<sim::Retimer>(0, 0x30); }
    // The register writes that reached the chip. A page write that another page write
    // follows only led to the table's reads and is left out.
    std::vector<RegVal> Writes(int slot) {
        std::vector<RegVal> out;
        for (const auto& t : Rt(slot).log) {
            if (t.wr.size() != 2 || t.nrd != 0) continue;
            if (!out.empty() && out.back().first == 0xFF && t.wr[0] == 0xFF) out.pop_back();
            out.push_back({t.wr[0], t.wr[1]});
        }
        if (!out.empty() && out.back().first == 0xFF) out.pop_back();
        return out;
    }
    // The reads of PIC ports A and B the PC sent to the slot since the last look.
    std::pair<int, int> PortReads(int slot) {
        const std::string sent = Sent(slot);
        int pa = 0, pb = 0;
        for (size_t i = 0; i + 1 < sent.size(); ++i) {
            pa += sent[i] == 0x1B && sent[i + 1] == kDbgRdPA;
            pb += sent[i] == 0x1B && sent[i + 1] == kDbgRdPA + 3;
        }
        return {pa, pb};
    }
    // The last recorded screen and the last one that showed the text on the row.
    const Console& Last() { return rec.frames.back().con; }
    std::string LastRow(int row, const std::string& text) {
        for (auto it = rec.frames.rbegin(); it != rec.frames.rend(); ++it) {
            const std::string r = it->con.RowText(row);
            if (r.find(text) != std::string::npos) return r;
        }
        return "";
    }
    static std::string H2(int v) { return HexZ(static_cast<uint32_t>(v & 0xFF), 2); }
};

// ---- Keys and what they write ----------------------------------------------------------------

TEST_F(Df410EditTest, SelectionKeysWriteTheirChannelAndRateAndRegisterKeysAllFour) {
    sim::Retimer& rt = Rt(4);
    std::array<int, 4> r0a{};
    for (int ch = 0; ch < 4; ++ch) r0a[ch] = rt.Reg(ch, 0x0A) = static_cast<uint8_t>(0x31 + ch);
    const int vod = rt.Reg(2, 0x2D);
    keys.Type("U"); // the table stops: only the keys' transfers remain
    Keys("NNN");    // "3:S1Rx", channel 2
    Keys("A");
    Line("5");
    Keys("L");
    Keys("2");
    Line("12");
    Line("34");
    Keys("Q");
    rt.log.clear();
    Tqva_DF410_EditReg8Z();
    std::vector<RegVal> want = {{0xFF, 6}, {0x2D, (vod & ~7) | 5}};
    for (int ch = 0; ch < 4; ++ch) {
        const std::vector<RegVal> preset = {{0xFF, ch + 4}, {0x60, 0x57}, {0x61, 0xBB}, {0x62, 0x57},
                                            {0x63, 0xBB},   {0x64, 0xFF}, {0x09, 0x04}, {0x18, 0x20},
                                            {0x0A, r0a[ch] | 0x0C},       {0x0A, r0a[ch] & ~0x0C}};
        want.insert(want.end(), preset.begin(), preset.end());
    }
    for (int ch = 0; ch < 4; ++ch) {
        want.push_back({0xFF, ch + 4});
        want.push_back({0x12, 0x34});
    }
    EXPECT_EQ(Writes(4), want);
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(rt.Read(ch, 0x12), 0x34) << ch;
    EXPECT_EQ(rt.Reg(2, 0x2D) & 7, 5);
    EXPECT_EQ(rt.Reg(1, 0x2D), rt.Reg(3, 0x2D) & 0xFF); // the others untouched
    EXPECT_NE(rt.Reg(1, 0x2D) & 7, 5);
    EXPECT_FALSE(GfxIsOpen());
    EXPECT_TRUE(Shown(6, "<X> EParam   <R> ReIni    <N> DsCh  3"));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Df410EditTest, RatePresetsWriteTheirDividerOnEveryChannel) {
    for (auto [key, divider] : {std::pair<std::string, int>{"1", 0x30}, {"H", 0x00}, {"L", 0x20}}) {
        UseBoards(4);
        sim::Retimer& rt = Rt(4);
        for (int ch = 0; ch < 4; ++ch) rt.Reg(ch, 0x18) = 0x55;
        Keys("N" + key + "Q"); // a one-channel selection does not narrow them
        Tqva_DF410_EditReg8Z();
        for (int ch = 0; ch < 4; ++ch) {
            EXPECT_EQ(rt.Reg(ch, 0x18), divider) << key << ch;
            EXPECT_EQ(rt.Reg(ch, 0x61), 0xBB) << key << ch;
        }
    }
}

TEST_F(Df410EditTest, CtleStepsPolarityAdaptationAndResetOnTheSelection) {
    sim::Retimer& rt = Rt(4);
    const int r31 = rt.Reg(0, 0x31), r1f = rt.Reg(0, 0x1F), r2f = rt.Reg(0, 0x2F), r24 = rt.Reg(0, 0x24),
              r15 = rt.Reg(0, 0x15);
    Keys("UN+++-"); // channel 0 only
    Keys("7");
    Line("2"); // neither of the two: refused, nothing written
    AnswerErrors(1);
    Keys("7");
    Line("1");
    Keys("7");
    Line("");  // nothing
    Keys("I");
    Line("3");
    Keys("P");
    Line("5");
    Keys("Z");
    Keys("7");
    Line("0");
    Keys("Q");
    rt.log.clear();
    Tqva_DF410_EditReg8Z();
    std::vector<RegVal> want;
    const int off31 = r31 & ~0x60;
    for (int v : {0, 1, 2, 3}) {
        const std::vector<RegVal> w = {{0xFF, 4}, {0x31, off31}, {0x03, v}, {0x3A, v}, {0x40, v}};
        want.insert(want.end(), w.begin(), w.end());
    }
    const std::vector<RegVal> rest = {{0xFF, 4},          {0x1F, r1f | 0x80},  {0xFF, 4},
                                      {0x31, off31 | 0x60}, {0x2F, r2f | 1},    {0x2F, r2f & ~1},
                                      {0x24, r24 | 4},     {0x24, r24 & ~4},   {0xFF, 4},
                                      {0x15, (r15 & ~7) | 5}, {0xFF, 4},       {0x00, 0x0F},
                                      {0xFF, 4},          {0x1F, r1f & 0x7F}};
    want.insert(want.end(), rest.begin(), rest.end());
    EXPECT_EQ(Writes(4), want);
    for (int ch = 1; ch < 4; ++ch) EXPECT_EQ(rt.Reg(ch, 0x15) & 7, r15 & 7) << ch;
    EXPECT_EQ(Errors(), std::vector<std::string>{"Number out of range, not taken: 2"});
}

TEST_F(Df410EditTest, AnswersWithoutANumberWriteNothing) {
    struct Case {
        std::string key;
        std::vector<std::string> lines;
    } cases[] = {
        {"A", {""}},        {"P", {"x"}},  {"I", {" "}},         {"C", {""}},
        {"C", {"zz"}},      {"2", {"", "5"}}, {"2", {"12", "-"}}, {"7", {""}},
    };
    for (const Case& c : cases) {
        UseBoards(4);
        Keys("U" + c.key);
        for (const auto& l : c.lines) Line(l);
        Keys("Q");
        Rt(4).log.clear();
        Tqva_DF410_EditReg8Z();
        EXPECT_TRUE(Writes(4).empty()) << c.key << " " << c.lines[0];
        EXPECT_EQ(keys.Pending(), 0u) << c.key;
    }
}

TEST_F(Df410EditTest, MissingRetimerCostsOneMessagePerActionAndQLeaves) {
    UseBoards(4, R"(, {"bus": 0, "address": "0x30", "fitted": false})");
    AnswerErrors(1); // the table's first transfer: the table stops
    Keys("E");       // a capture of all four stops at its first
    AnswerErrors(1);
    Keys("A");
    Line("5");
    AnswerErrors(1); // a write to all four, likewise
    Keys("Q");
    Tqva_DF410_EditReg8Z();
    EXPECT_EQ(Errors(), std::vector<std::string>(3, "I2C error 30 - Board E"));
    EXPECT_EQ(keys.Pending(), 0u);
    EXPECT_FALSE(GfxIsOpen());
    EXPECT_EQ(Last().RowText(2).substr(77, 1), "0"); // the table's refresh flag
}

TEST_F(Df410EditTest, SilentPicStopsTheTableAndThePinsUntilU) {
    UseBoards(4, "", R"(, "debug_silent": true)");
    gComTimOut = 1;
    AnswerErrors(1); // the table's write times out: the board is not asked again this turn
    Keys("8");       // a quiet turn
    Keys("U");       // both start again, and stop again
    AnswerErrors(1);
    Keys("8Q");
    Sent(0);
    int sx = 0;
    Zqva_DF410_EditReg(sx);
    EXPECT_EQ(keys.Pending(), 0u);
    EXPECT_EQ(Errors(), std::vector<std::string>(2, "Zqva_ComWait - Timout Error 0-1 - Board A"));
    // The pins are never asked: within each action the board failed at the table's write.
    const auto [pa, pb] = PortReads(0);
    EXPECT_EQ(pa, 0);
    EXPECT_EQ(pb, 0);
    EXPECT_FALSE(GfxIsOpen());
}

// ---- The table and the pins ----------------------------------------------------------------

TEST_F(Df410EditTest, TableShowsTheChannelsAndKeepsItsValuesWhileUpdatesAreOff) {
    UseBoards(5);
    // Port A an output holding what the link check wants; the pins come from the latches.
    Pic(4).portDir = {0x00, 0x00, 0xFF};
    Pic(4).portLatch = {0x1C, 0x08, 0};
    sim::Retimer& rt = Rt(4);
    const int ctle = rt.Read(0, 0x03) ^ 0x15;
    Keys("UNC");
    Line(H2(ctle));
    Keys("U");
    Keys("Q");
    Tqva_DF410_EditReg9W8Z();
    // Each channel's column as the chip reads now.
    std::string heo = " HEO/VEO   ", sta = " STA/CTLE  ", veom = " VEOM/VOD  ";
    for (int k = 0; k < 4; ++k) {
        heo += H2(rt.Read(k, 0x27)) + " " + H2(rt.Read(k, 0x28)) + "  ";
        sta += H2(rt.Read(k, 0x02)) + " " + H2(rt.Read(k, 0x03)) + "  ";
        veom += H2(rt.Read(k, 0x29) >> 5 & 3) + " " + H2(rt.Read(k, 0x2D) & 7) + "  ";
    }
    EXPECT_EQ(Last().RowText(2).substr(0, 39), heo);
    EXPECT_EQ(Last().RowText(3).substr(0, 39), sta);
    EXPECT_EQ(Last().RowText(4).substr(0, 39), veom);
    EXPECT_EQ(rt.Read(0, 0x03), ctle);
    // While the flag was 0 the written CTLE did not show; after the second U it does.
    bool staleShown = false, newShownWhileOff = false;
    for (const auto& f : rec.frames) {
        if (f.con.RowText(2).substr(77, 1) != "0") continue;
        staleShown |= f.con.RowText(3).substr(14, 2) == H2(ctle ^ 0x15);
        newShownWhileOff |= f.con.RowText(3).substr(14, 2) == H2(ctle);
    }
    EXPECT_TRUE(staleShown);
    EXPECT_FALSE(newShownWhileOff);
    EXPECT_EQ(Last().RowText(3).substr(14, 2), H2(ctle));
    EXPECT_EQ(Last().RowText(2).substr(77, 1), "1");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Df410EditTest, SfpPinPairsTakeTheirColourFromThePortBits) {
    struct Case {
        int a, b;
        std::string textA, textB;
        int colourA, colourB;
    } cases[] = {
        {0x0C, 0x00, "1  1", "0  0", 14, 10},
        {0x08, 0x10, "1  0", "1  0", 12, 12},
        {0x04, 0x18, "0  1", "1  1", 12, 14},
        {0x13, 0x08, "0  0", "0  1", 10, 12}, // other bits do not count
    };
    for (const Case& c : cases) {
        UseBoards(4);
        Pic(0).portDir = {0x00, 0x00, 0xFF};
        Pic(0).portLatch = {c.a, c.b, 0};
        Keys("Q");
        int sx = 0;
        Zqva_DF410_EditReg(sx);
        const Console& con = Last();
        EXPECT_EQ(con.RowText(5).substr(26, 4), c.textA) << c.a;
        EXPECT_EQ(con.RowText(5).substr(33, 4), c.textB) << c.b;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(con.At(5, 27 + i).fg, c.colourA) << c.a;
            EXPECT_EQ(con.At(5, 34 + i).fg, c.colourB) << c.b;
        }
        EXPECT_EQ(con.RowText(5).substr(0, 9), " ABS/RLOS");
    }
}

// ---- Eye capture -----------------------------------------------------------------------------

// The captured matrix as "EOM.txt" holds it: row r, 64 counts.
EomMatrix EomFile() {
    EomMatrix m{};
    std::ifstream f("EOM.txt");
    std::string line;
    for (int r = 0; r < 64 && std::getline(f, line); ++r) {
        std::istringstream in(line);
        for (int c = 0; c < 64; ++c) {
            std::string w;
            in >> w;
            m[r][c] = static_cast<int32_t>(std::stoul(w, nullptr, 16));
        }
    }
    return m;
}

// Whether the picture of channel place s shows m with the phase offset: column a holds
// group (offset + a) mod 64.
bool DrawnWith(int s, int offset, const EomMatrix& m) {
    const int x0 = 150 * s + 10;
    for (int a = 0; a < 64; ++a)
        for (int b = 0; b < 64; ++b)
            if (Gfx().Point(x0 + 2 * a + 1, 2 * b + 123) != kEyeClassColour[EomClass(m[(offset + a) % 64][b])])
                return false;
    return true;
}

TEST_F(Df410EditTest, EyeOfTenGigModeDrawsWithPhaseOffset16) {
    Keys("NN"); // channel 1
    Keys("G");
    AnswerErrors(1);
    Keys("EQ");
    Tqva_DF410_EditReg8Z(); // the picture stays on the closed window's canvas
    EXPECT_EQ(Errors(), (std::vector<std::string>{"G mode to be done - Alternative Make reset"}));
    const EomMatrix m = EomFile();
    EXPECT_TRUE(DrawnWith(1, 16, m));
    EXPECT_FALSE(DrawnWith(1, 60, m)); // the eye is not flat: the offset shows
    // G wrote no register; the capture ran on channel 1 with the 8Z setting.
    for (const RegVal& w : Writes(4)) EXPECT_NE(w.first, 0x60);
    EXPECT_EQ(Rt(4).Reg(1, 0x2A), 0xC0);
    EXPECT_EQ(Rt(4).Reg(0, 0x2A), 0x00);
}

TEST_F(Df410EditTest, EyeAfterThe3GKeyDrawsWithPhaseOffset60) {
    // Only the rate mode decides the offset: the channels' 10G settings are written back
    // by hand before the capture, so that the eye is open again.
    Keys("NL");
    std::vector<std::pair<int, int>> back;
    for (const auto& rv : sim::Retimer::kRate10G) back.push_back({rv.reg, rv.value});
    back.push_back({0x0A, 0x0C});
    back.push_back({0x0A, 0x00});
    for (auto [reg, value] : back) {
        Keys("2");
        Line(H2(reg));
        Line(H2(value));
    }
    Keys("EQ");
    Tqva_DF410_EditReg8Z(); // the picture stays on the closed window's canvas
    const EomMatrix m = EomFile();
    EXPECT_TRUE(DrawnWith(0, 60, m));
    EXPECT_FALSE(DrawnWith(0, 16, m));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Df410EditTest, ZqvaCaptureReadsWholeRowsWithItsSetting) {
    Keys("NNNNEQ"); // channel 3
    int sx = 0;
    Zqva_DF410_EditReg(sx);
    int rows = 0;
    for (const auto& t : Rt(0).log) rows += t.wr.size() == 1 && t.wr[0] == 0x25 && t.nrd == 128;
    EXPECT_EQ(rows, 64);
    EXPECT_EQ(Rt(0).Reg(3, 0x2A), 0x20);
    EXPECT_TRUE(DrawnWith(3, 16, EomFile()));
    EXPECT_TRUE(Rt(4).log.empty());
}

// ---- What the members differ in --------------------------------------------------------------

TEST_F(Df410EditTest, MembersDifferInLegendCountersPinsAndLinkCheck) {
    struct Case {
        Scr scr;
        std::string row4, row18, row22;
        bool panel;
        int extraPaReads; // the link check's, on entry and with R
    } cases[] = {
        {Scr::T8Z, " VEOM/  ", " Pvid PCnt  CrcCnt", "", true, 2},
        {Scr::T9W8Z, " VEOM/VOD", " CRC Er", " PFR Er", true, 2},
        {Scr::Zqva, " VEOM/VOD", " CRC Er", " PFR Er", false, 0},
    };
    for (const Case& c : cases) {
        UseBoards(c.scr == Scr::T8Z ? 4 : 5);
        // Port A of slot 4 is what the link check wants, whatever the pins are.
        Pic(4).portDir[0] = 0;
        Pic(4).portLatch[0] = 0x1C;
        Keys("R Q");
        Run(c.scr);
        const int slot = SlotOf(c.scr);
        const auto [pa, pb] = PortReads(slot);
        EXPECT_EQ(pa - pb, c.extraPaReads) << slot;
        EXPECT_EQ(pb > 0, c.scr != Scr::T8Z) << slot; // the pins
        // The module eye at (310, 265), on the 9W8Z screens a second one at (460, 265).
        EXPECT_EQ(Last().RowText(4).substr(0, c.row4.size()), c.row4);
        EXPECT_EQ(Last().RowText(18).substr(0, c.row18.size()), c.row18);
        EXPECT_EQ(Last().RowText(22).substr(0, c.row22.size()), c.row22);
        // The panel: below the 8Z label, beside the 9W8Z labels.
        std::string panel;
        for (int row = 18; row <= 22; ++row)
            if (c.scr == Scr::T8Z ? row > 18 : true) panel += RTrim(Last().RowText(row).substr(c.scr == Scr::T8Z ? 0 : 8));
        EXPECT_EQ(!panel.empty(), c.panel) << slot;
        EXPECT_TRUE(Errors().empty());
        GfxReset();
    }
}

// Key O: one module eye at (310, 265) on the 8Z screen; the 9W8Z screens add a second at
// (460, 265). (The ZQVA twin runs the same key.)
TEST_F(Df410EditTest, ModuleEyeKeyDrawsOneEyeOn8ZAndTwoOn9W8Z) {
    for (Scr scr : {Scr::T8Z, Scr::T9W8Z}) {
        UseBoards(scr == Scr::T8Z ? 4 : 5);
        Pic(4).portDir[0] = 0;
        Pic(4).portLatch[0] = 0x1C;
        unit().SetTracing(false); // the scans are slow with it
        Keys("OQ");
        Run(scr);
        EXPECT_EQ(Gfx().Point(310, 265), 15);
        EXPECT_EQ(Gfx().Point(460, 265) == 15, scr == Scr::T9W8Z);
        EXPECT_TRUE(Errors().empty());
        GfxReset();
    }
}

} // namespace
} // namespace k7q::test
