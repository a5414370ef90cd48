// The GS production screen and the GS menu of the TQVA family, driven with keys against
// the simulated GS boards: the screen, the GSPI frames on the link and the chips' state.
#include "ifboard/gs_frames.h"
#include "hwaccess/if_fixture.h"
#include "hwaccess/modreg.h"
#include "ifboard/gseye.h"
#include "ifboard/tqvags.h"
#include "module/reconfig.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/gfx.h"
#include "shell/mainmenu.h"
#include "sim/ifuart.h"
#include "state/globals.h"
#include "ui/numtext.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace k7q::test {
namespace {

namespace fs = std::filesystem;


std::vector<GsFrame> Writes(const std::vector<GsFrame>& frames) {
    std::vector<GsFrame> w;
    for (const auto& f : frames)
        if (!f.read) w.push_back(f);
    return w;
}

int Count(const std::string& s, const std::string& what) {
    int n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
    return n;
}

class GsProdTest : public IfTest {
protected:
    void SetUp() override {
        IfTest::SetUp();
        InstallPicDir();
        for (const char* f : {"GS121xx.dat", "GS122xx.dat", "GS121XX_Config_2_E_0_27.txt"})
            fs::copy_file(fs::path(K7Q_DATA_DIR) / f, progDir / f, fs::copy_options::overwrite_existing);
        UseTqva("");
    }
    void TearDown() override {
        GfxReset();
        IfTest::TearDown();
    }
    // Slot 4: a TQVA GS board of type 2, variant 0 (the 0x7300 map) in its application,
    // with more fields for it; slot 4 selected.
    void UseTqva(const std::string& fields, int active = 0xFF) {
        Use(R"({"ifboards": {"slots": {"4": {"family": "TQVA", "type": 2, "variant": 0,
            "firmware_version": "0x0102")" +
            fields + "}}}}");
        Select(4, active);
        Sent(4);
    }
    // Runs the screen until Q or until the keys run out.
    void Screen() {
        try {
            Tqva_GS_EditReg(unitArg);
        } catch (const NoMoreKeys&) {
        }
    }
    // Keys typed for a screen that ends with Q.
    void Keys(std::initializer_list<std::string> ks) {
        for (const auto& k : ks) keys.Type(k);
    }
    void Line(const std::string& text) { keys.TypeText(text + "\r"); }
    sim::GsChain& Chain(int slot = 4) { return *Pic(slot).gs; }
    int ChipReg(int pos, int addr, int slot = 4) {
        auto& regs = Chain(slot).chips[pos].regs;
        auto it = regs.find(addr);
        return it == regs.end() ? 0 : it->second;
    }
    // True when some recorded screen showed the text on any row.
    bool Shown(const std::string& text) { return rec.Anywhere(text); }
    std::string FileText(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    int unitArg = 0;
};

// ---- The screen -------------------------------------------------------------------------

TEST_F(GsProdTest, ShowsTheBoardItsFirmwareWordsAndTheRegisterLine) {
    Keys({"q"});
    Screen();
    EXPECT_FALSE(GfxIsOpen()); // Q is back in the text screen
    const auto* f = rec.FindRow(12, " 731E EQ_BOOST");
    ASSERT_NE(f, nullptr);
    const Console& c = f->con;
    EXPECT_EQ(c.RowText(1).substr(0, 20), " T9B_6J9W/9W8Z Fw:  ");
    EXPECT_EQ(c.RowText(1).substr(20, 42), "020E-0027  120E-0027  020E-0027  120E-0027");
    EXPECT_EQ(c.At(1, 21).fg, 10);
    EXPECT_EQ(c.RowText(1).substr(68, 8), " T9B-2 A");
    EXPECT_EQ(c.RowText(3).substr(1, 8), "6J9W_A1 ");
    EXPECT_NE(c.RowText(3).find("FWRev=01.02 - All Ok"), std::string::npos) << c.RowText(3);
    EXPECT_EQ(c.RowText(3).substr(69, 4), "    "); // revision 1 of type 2 has no rails
    ExpectTexts(c, {{5, 1, " <F1-F4>  Select Unit Add.......:"},
                    {5, 35, "1 - EQ1 (GS12141)"},
                    {6, 35, "0001"},
                    {9, 23, "20/3"},
                    {10, 26, "0"},
                    {14, 1, " Pvid PCnt  CrcCnt"}});
    EXPECT_EQ(c.RowText(12).substr(0, 57), " 731E EQ_BOOST" + std::string(36, '.') + " : 0000");
    EXPECT_EQ(c.At(12, 2).fg, 10);
    EXPECT_EQ(c.RowText(24).substr(0, 69),
              " <Up><Dn><Pu><Pd><Home><End> Sel_Reg     <Lf><Rg><ENTER> Sel_RegValue");
    // The settings column stays empty until a settings key.
    EXPECT_EQ(c.RowText(12).substr(69, 4), "    ");
    // The link was left in debug mode at 320000 baud, the trace switch at 2, the unit at 1.
    EXPECT_EQ(Pic(4).mode, sim::IfPic::Mode::Debug);
    EXPECT_TRUE(Pic(4).fast);
    EXPECT_EQ(gGsDbg, 2);
    EXPECT_EQ(unitArg, 1);
}

TEST_F(GsProdTest, StateTextAndWordColoursFollowTheFirmwareList) {
    struct Case {
        std::vector<std::string> list;
        std::string fields;
        std::string state;
        int wordsFg;
    } cases[] = {
        {{"> T05R01C20L03_0105  x"}, "", " - Cfg Not Known!", 12},
        {{"> T02R01C00L03_0101  020E-0027  120E-0027  020E-0027  120E-0027"}, "", " - FW Not Known!", 12},
        {{"  T02R01C00L03_0102  020E-0027  120E-0027  020E-0027  120E-0027",
          "> T02R01C00L03_0103  020E-0027  120E-0027  020E-0027  120E-0027"},
         "",
         " - Upd required!",
         10},
        {{}, R"(, "gs": {"odd_firmware": true})", " - All Ok", 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state + c.fields);
        if (!c.list.empty()) WritePicFile("T9bTqva_Pic.dat", c.list);
        UseTqva(c.fields);
        rec.frames.clear();
        Keys({"q"});
        Screen();
        const auto* f = rec.FindRow(3, c.state);
        ASSERT_NE(f, nullptr);
        const size_t col = f->con.RowText(3).find(c.state) + 1;
        EXPECT_EQ(f->con.At(3, static_cast<int>(col) + 3).fg, c.state == " - All Ok" ? 10 : 12);
        EXPECT_EQ(f->con.At(1, 21).fg, c.wordsFg);
        InstallPicDir();
    }
}

TEST_F(GsProdTest, RailsInAndOutOfBand) {
    struct Case {
        int type, rev, mv1, mv3;
        std::string v1, v2;
        int fg1, fg2;
    } cases[] = {
        {2, 3, 1800, 3300, "1.80", "3.30", 10, 10},
        {2, 3, 1200, 3600, "1.20", "3.60", 12, 12},
        {5, 1, 1900, 3300, "1.90", "    ", 12, 7},
        {2, 4, 1800, 3300, "1.80", "3.30", 10, 10}, // later revisions are read as well as shown
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v1 + " " + c.v2);
        UseTqva(R"(, "type": )" + std::to_string(c.type) + R"(, "revision": )" + std::to_string(c.rev) +
                R"(, "gs": {"rail_1v8_mv": )" + std::to_string(c.mv1) + R"(, "rail_3v3_mv": )" +
                std::to_string(c.mv3) + "}");
        rec.frames.clear();
        Keys({"q"});
        Screen();
        const auto* f = rec.FindRow(12, " 731E EQ_BOOST");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->con.RowText(3).substr(69, 4), c.v1);
        EXPECT_EQ(f->con.At(3, 70).fg, c.fg1);
        EXPECT_EQ(f->con.RowText(3).substr(74, 4), c.v2);
        if (c.v2 != "    ") {
            EXPECT_EQ(f->con.At(3, 75).fg, c.fg2);
        }
    }
}

TEST_F(GsProdTest, SettingsColumnComesWithItsKeysAndChangesTheModule) {
    Keys({KeyCtlDown, "+", "q"});
    Screen();
    const auto* f = rec.FindRow(13, "+001");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->con.RowText(13).substr(69, 4), "+001");
    EXPECT_EQ(f->con.At(13, 70).fg, 10); // the selected setting, PO2
    EXPECT_EQ(f->con.At(12, 70).fg, 14);
    int sx = 4 << 8, v = 0;
    QZ27x_Rd_Emphasis(sx, 20, 1, v);
    EXPECT_EQ(v, 1);
}

TEST_F(GsProdTest, ResetSendsTheBroadcastNumberingAndSetUpInOrder) {
    Chain().chips[0].unit = 9; // the numbering must be redone
    Keys({"r", "q"});
    Screen();
    const auto w = Writes(GsFrames(Sent(4)));
    const std::vector<GsFrame> want = {
        {0, 1, 0, 0x7F, 0xAD00},  {0, 0, 0, 0, 0x4000},      {0, 0, 0, 0, 1},
        {0, 0, 0, 0, 2},          {0, 0, 0, 0, 3},           {0, 0, 0, 0, 4},
        {0, 0, 2, 0x731E, 0x0B},  {0, 0, 4, 0x731E, 0x0B},   {0, 0, 1, 0x732A, 0x207},
        {0, 0, 3, 0x732A, 0x207}, {0, 0, 1, 0x732B, 0x1780}, {0, 0, 3, 0x732B, 0x1780},
    };
    EXPECT_EQ(w, want);
    // Units 1-4 answer in chain order again, with the set-up in place.
    for (int pos = 0; pos < 4; ++pos) EXPECT_EQ(Chain().chips[pos].unit, pos + 1);
    EXPECT_EQ(ChipReg(1, 0x731E), 0x0B);
    EXPECT_EQ(ChipReg(0, 0x732B), 0x1780);
    EXPECT_EQ(ChipReg(0, 0x731E), 0); // an equaliser gets no driver set-up
}

TEST_F(GsProdTest, TheEyeIsWiderAfterResetAndSetUpThanAfterAChipReset) {
    auto openCells = [&] {
        ChipEye m;
        Tqva_GS_Eye(1, m);
        int n = 0;
        for (int r = 0; r < 64; ++r)
            for (int c = -31; c <= 31; ++c) n += m.At(r, c) == 0 ? 1 : 0;
        return n;
    };
    Keys({"R", "q"});
    Screen();
    const int afterR = openCells();
    Keys({"Z", "q"});
    Screen();
    const int afterZ = openCells();
    EXPECT_GT(afterZ, 0);
    EXPECT_GT(afterR, afterZ);
}

TEST_F(GsProdTest, StepKeysAndTheKeysTestedBeforeThem) {
    Keys({"a", "b", "c", "d", "0", "q"});
    Screen();
    std::vector<std::string> steps;
    for (const auto& f : rec.frames) {
        const std::string s = f.con.RowText(6).substr(34, 4);
        if (steps.empty() || steps.back() != s) steps.push_back(s);
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"    ", "0001", "0400", "0800", "1000", "2000", "0001"}));
    // "1" dumps rather than setting step 1: an empty start address ends the dump.
    rec.frames.clear();
    keys.Type("1");
    Line("");
    Keys({"q"});
    Screen();
    EXPECT_NE(rec.FindRow(1, "Start add (hexa):? "), nullptr);
    EXPECT_EQ(rec.FindRow(6, "0002"), nullptr);
    EXPECT_FALSE(fs::exists(progDir / "GS_Dump.txt"));
}

TEST_F(GsProdTest, ValueKeysStayWithinTheRegisterAndSkipReadOnlyWords) {
    // The current register is the first of set 0: 0x731E of unit 1.
    struct Case {
        int start;
        std::string stepKey, key, answer;
        int want, writes;
    } cases[] = {
        {0x0007, "3", KeyLeft, "", 0x0007, 0}, // below the step of 8: nothing
        {0x0008, "3", KeyLeft, "", 0x0000, 1},
        {0xFFF0, "4", KeyRight, "", 0xFFF0, 0}, // 0x10000 is not below the limit
        {0xFFE0, "4", KeyRight, "", 0xFFF0, 1},
        {0x0000, "0", KeyEnter, "1234", 0x1234, 1},
        {0x0055, "0", KeyEnter, "", 0x0055, 0}, // an empty answer writes nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        UseTqva("");
        Chain().chips[0].regs[0x731E] = static_cast<uint16_t>(c.start);
        Keys({c.stepKey, c.key});
        if (c.key == KeyEnter) Line(c.answer);
        Keys({"q"});
        Screen();
        EXPECT_EQ(ChipReg(0, 0x731E), c.want);
        int writes = 0;
        for (const auto& f : Writes(GsFrames(Sent(4)))) writes += f.addr == 0x731E ? 1 : 0;
        EXPECT_EQ(writes, c.writes);
    }
    // End goes to the last register of the set (0x7388, a status word): Enter asks nothing.
    UseTqva("");
    rec.frames.clear();
    Keys({KeyEnd, KeyEnter, KeyPgDn, "q"});
    Screen();
    EXPECT_NE(rec.FindRow(12, " 7388 STATUS_SIG"), nullptr);
    EXPECT_EQ(rec.FindRow(24, "Input new value"), nullptr);
    EXPECT_TRUE(Writes(GsFrames(Sent(4))).empty());
    EXPECT_EQ(keys.Pending(), 0u);
}

TEST_F(GsProdTest, DumpFillAndReadBackFiles) {
    Chain().chips[1].regs[0x7301] = 0xBEEF;
    keys.Type(KeyF2);
    keys.Type("1");
    Line("7300");
    Line("3");
    keys.Type("2");
    Line("40");
    Line("2");
    Line("a5a5");
    keys.Type("s");
    Keys({"q"});
    Screen();
    EXPECT_EQ(FileText(progDir / "GS_Dump.txt"), "7300 0000\r\n7301 BEEF\r\n7302 0000\r\n");
    EXPECT_EQ(ChipReg(1, 0x40), 0xA5A5);
    EXPECT_EQ(ChipReg(1, 0x41), 0xA5A5);
    EXPECT_EQ(ChipReg(1, 0x42), 0);
    EXPECT_EQ(ChipReg(0, 0x40), 0); // only the current unit
    EXPECT_NE(rec.FindRow(1, "Read Register from Unit 2 - CD1 (GS12181)"), nullptr);
    const std::string rb = FileText(progDir / "ReadBack.dat");
    EXPECT_EQ(rb.substr(0, rb.find("\r\n")), "#Read from Unit 2 - CD1 (GS12181)");
    EXPECT_NE(rb.find("    <REG name=\"FW_VER_HI\" addr=\"7381\" data=\"120E\" />\r\n"), std::string::npos);
    EXPECT_EQ(Count(rb, "<REG"), 13);
    EXPECT_EQ(unitArg, 2);
}

TEST_F(GsProdTest, DumpOfNothingStillReplacesTheFile) {
    std::ofstream(progDir / "GS_Dump.txt", std::ios::binary) << "7300 1234\r\n";
    for (const char* count : {"0", ""}) {
        keys.Type("1");
        Line("7300");
        Line(count);
        Keys({"q"});
        Screen();
        EXPECT_TRUE(fs::exists(progDir / "GS_Dump.txt")) << count;
        EXPECT_EQ(FileText(progDir / "GS_Dump.txt"), "") << count;
        EXPECT_TRUE(rec.Errors().empty());
        std::ofstream(progDir / "GS_Dump.txt", std::ios::binary) << "7300 1234\r\n";
    }
    // An empty Fill writes nothing.
    keys.Type("2");
    Line("40");
    Line("0");
    Line("a5a5");
    Keys({"q"});
    Screen();
    EXPECT_TRUE(Writes(GsFrames(Sent(4))).empty());
}

// A PIC that stops answering once the screen is up: the dump shows where the reading
// stopped, the read-back set is not saved, and the words and the register line show
// "----", never the zeros of replies that did not come.
TEST_F(GsProdTest, ReadsThatGetNoReplyAreNeverDataOrFiles) {
    Keys({"q"});
    Screen();
    const int entry = Pic(4).debugCmds;
    UseTqva("");
    gComTimOut = 1;
    Pic(4).deafFromDebugCmd = entry + 1;
    keys.Type("1");
    Line("7300");
    Line("3");
    AnswerErrors(1); // the dump's first read times out
    keys.Type("s");
    AnswerErrors(1); // so does the read-back's, in its own step
    Keys({"q"});
    Screen();
    EXPECT_EQ(FileText(progDir / "GS_Dump.txt"), "7300 ----\r\n");
    EXPECT_FALSE(fs::exists(progDir / "ReadBack.dat"));
    EXPECT_EQ(Errors(), std::vector<std::string>(2, "Tqva_ComWait - Timout Error 0-6 - Board E"));
    EXPECT_EQ(Row(1).substr(20, 42), "---------  ---------  ---------  ---------");
    EXPECT_EQ(Row(12).substr(0, 57), " 731E EQ_BOOST" + std::string(36, '.') + " : ----");
    EXPECT_EQ(keys.Pending(), 0u);
}

TEST_F(GsProdTest, RangesPastTheAddressSpaceAreRefused) {
    keys.Type("1");
    Line("7FFFFE");
    Line("3");
    keys.Type(" "); // the message
    keys.Type("2");
    Line("7FFFFF");
    Line("1");
    Line("1234");
    Keys({"q"});
    Screen();
    EXPECT_EQ(rec.Errors(), std::vector<std::string>{"Range beyond the GS address space (max 7FFFFF)"});
    EXPECT_FALSE(fs::exists(progDir / "GS_Dump.txt"));
    EXPECT_EQ(Writes(GsFrames(Sent(4))), (std::vector<GsFrame>{{0, 0, 1, 0x7FFFFF, 0x1234}}));
}

TEST_F(GsProdTest, StatusWordsFollowTheUnit) {
    UseTqva(R"(, "gs": {"unlocked_mask": 2})");
    Keys({"/", KeyF2, "q"});
    Screen();
    EXPECT_NE(rec.FindRow(1, "0003-0004-00FF"), nullptr);
    const auto* f = rec.FindRow(1, "0000-0000-0000");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->con.RowText(1).substr(39, 14), "0000-0000-0000");
    EXPECT_EQ(f->con.RowText(5).substr(34, 17), "2 - CD1 (GS12181)");
}

TEST_F(GsProdTest, GsEyeOnceOrUntilAKey) {
    auto eyeCmds = [&] { return Count(Sent(4), Bytes({0x1B, 0x10, 0})); };
    Keys({"e", "q"});
    Screen();
    EXPECT_EQ(eyeCmds(), 1);
    // Drawn at (400, 215): the open centre black, the corners not.
    EXPECT_NE(Gfx().Point(400 + 2, 215 + 2), Gfx().Point(400 + 63 * 4, 215 + 32 * 3));

    keys.Type("E");
    keys.Type("Y", NowUs() + 2'000'000); // ends the repetition and is dropped
    Keys({"q"});
    Screen();
    EXPECT_GE(eyeCmds(), 2);
    EXPECT_EQ(rec.FindRow(10, "1"), nullptr); // the auto quick eye stayed off
    EXPECT_EQ(keys.Pending(), 0u);

    // A chip that refuses ends the repetition with its message; the next key is a command.
    UseTqva(R"(, "gs": {"unlocked_mask": 1})");
    rec.frames.clear();
    Keys({"E", " ", "/", "q"});
    Screen();
    EXPECT_EQ(eyeCmds(), 1);
    EXPECT_NE(rec.FindRow(1, "0000-0000-0000"), nullptr);
    EXPECT_EQ(rec.Errors().back(), "Tqva_GS_EOM_Cmd - Error from GS (unlocked?)");
    EXPECT_FALSE(GfxIsOpen());
}

TEST_F(GsProdTest, ZResetsTheChipsBeforeDetectingAndLowerZOnlyDetects) {
    for (const char* k : {"z", "Z"}) {
        UseTqva("");
        Chain().chips[0].regs[0x731E] = 0x55;
        Keys({k, "q"});
        Screen();
        const std::string sent = Sent(4);
        EXPECT_EQ(Count(sent, Bytes({0x1B, 0x0B})), std::string(k) == "Z" ? 1 : 0) << k;
        EXPECT_EQ(ChipReg(0, 0x731E), std::string(k) == "Z" ? 0 : 0x55) << k;
        EXPECT_EQ(Count(sent, Bytes({0x1B, 0x0C, 0x18})), 2) << k; // entry and the new detection
    }
}

TEST_F(GsProdTest, EyeParametersAreKeptAcrossEntries) {
    keys.Type("x");
    Line("17");
    Line("2");
    Keys({"q"});
    Screen();
    rec.frames.clear();
    Keys({"q"});
    Screen();
    const auto* f = rec.FindRow(12, " 731E EQ_BOOST");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->con.RowText(9).substr(22, 4), "17/2");
    // Back to the first values for the rest of the run.
    keys.Type("x");
    Line("20");
    Line("3");
    Keys({"q"});
    Screen();
}

TEST_F(GsProdTest, BoardsTheScreenCannotManage) {
    // Type 1: the message, and back in the text screen at once.
    UseTqva(R"(, "type": 1)");
    keys.Type(" ");
    Screen();
    EXPECT_EQ(rec.Errors().size(), 1u);
    EXPECT_EQ(rec.Errors()[0].rfind("Board Type not Managed: T01_A1", 0), 0u) << rec.Errors()[0];
    EXPECT_FALSE(GfxIsOpen());
    EXPECT_EQ(keys.Pending(), 0u);

    // Variant 0x40: the message, and the screen goes on with the register set it had.
    UseTqva(R"(, "variant": "0x40")");
    gRegNbr[0] = 0;
    rec.frames.clear();
    keys.Type(" ");
    Keys({KeyDown, KeyEnter, "q"});
    Screen();
    EXPECT_EQ(rec.Errors(), std::vector<std::string>{"Board Comp value not managed: 0x40"});
    EXPECT_NE(rec.FindRow(1, " T9B_6J9W/9W8Z Fw:  "), nullptr);
    EXPECT_EQ(rec.FindRow(24, "Input new value"), nullptr); // no register: the keys do nothing
    EXPECT_EQ(keys.Pending(), 0u);
}

TEST_F(GsProdTest, VerifyAllListsTheActiveSlots) {
    const std::string tqva = R"({"family": "TQVA", "type": 2, "variant": 0, "firmware_version": "0x0102"})";
    Use(R"({"ifboards": {"slots": {"0": )" + tqva + R"(, "6": )" + tqva + "}}}");
    Select(0, 0x41);
    keys.Type("V");
    keys.Type(" "); // the closing key wait
    keys.Type(" "); // the link's message
    Keys({"q"});
    Screen();
    for (char slot = 'A'; slot <= 'H'; ++slot)
        EXPECT_EQ(Shown(std::string("Module-") + slot + ": "), slot == 'A' || slot == 'G') << slot;
    // Both boards passed; the new detection finds the screen's board still in its boot
    // loader, as a verify leaves it, and the link says so.
    for (const auto& e : rec.Errors()) EXPECT_EQ(e.find("Verify Error"), std::string::npos) << e;
    EXPECT_EQ(gCurMod, 0); // back on its own slot
    EXPECT_EQ(keys.Pending(), 0u);
}

// A board whose flash differs from its chosen firmware is named in its error, and the loop
// goes on to the next slot.
TEST_F(GsProdTest, VerifyAllNamesTheBoardThatDiffers) {
    auto board = [](const char* fw) {
        return std::string(R"({"family": "TQVA", "type": 2, "variant": 0, "firmware_version": ")") + fw +
               "\"}";
    };
    Use(R"({"ifboards": {"slots": {"0": )" + board("0x0102") + R"(, "3": )" + board("0x0101") + R"(, "6": )" +
        board("0x0102") + "}}}");
    Select(0, 0x49);
    keys.Type("V");
    keys.Type(" "); // module D's message
    keys.Type(" "); // the closing key wait
    keys.Type(" "); // the link's message
    Keys({"q"});
    Screen();
    std::vector<std::string> verify;
    for (const auto& e : rec.Errors())
        if (const size_t at = e.find("Module"); e.find("Verify Error") != std::string::npos)
            verify.push_back(e.substr(at, e.find(':') + 1 - at));
    EXPECT_EQ(verify, std::vector<std::string>{"Module-D - PIC Flash Verify Error:"});
    EXPECT_TRUE(Shown("Module-G: "));
    EXPECT_EQ(gCurMod, 0);
}

TEST_F(GsProdTest, FlashAllProgramsEachBoardFromItsOwnKey) {
    auto board = [](const char* fw) {
        return std::string(R"({"family": "TQVA", "type": 2, "variant": 0, "firmware_version": ")") + fw +
               "\"}";
    };
    Use(R"({"ifboards": {"slots": {"0": )" + board("0x0101") + R"(, "6": )" + board("0x0102") + "}}}");
    Select(0, 0x41);
    keys.Type("F");
    keys.Type(" "); // the link's message: the new detection finds the boot loader
    Keys({"q"});
    Screen();
    EXPECT_TRUE(Shown("Reflash all TQVA boards"));
    for (char slot = 'A'; slot <= 'H'; ++slot)
        EXPECT_EQ(Shown(std::string("Module-") + slot + " - PIC Flash Prog & Verify"),
                  slot == 'A' || slot == 'G');
    // Slot 0's unlisted firmware is replaced by its configuration's default.
    EXPECT_EQ(Pic(0).FlashVersion(), 0x0102);
    EXPECT_GT(Pic(6).writes, 0);
    for (const auto& e : rec.Errors()) EXPECT_EQ(e.find("Verify Error"), std::string::npos) << e;
    EXPECT_EQ(gCurMod, 0);
    EXPECT_EQ(keys.Pending(), 0u);
}

// The whole way a technician takes: main menu 4, then "." on the test screen.
TEST_F(GsProdTest, MainMenuTestScreenDotOpensTheScreen) {
    constexpr uint64_t kAfterStartUs = 10'000'000;
    // Every slot a GS board, whichever module the start-up leaves current.
    Use(R"({"ifboards": {"all": {"family": "TQVA", "type": 2, "variant": 0, "firmware_version": "0x0102"}}})");
    int sx = 0;
    QZ27x_IniRegMap(sx);
    for (const std::string k : {"4", ".", "q"}) keys.Type(k, kAfterStartUs);
    try {
        MainMenu("");
    } catch (const NoMoreKeys&) {
    }
    // The current module's board: a type 2 of the 0x7300 map, without rails.
    ASSERT_GE(gCurMod, 0);
    const auto* f = rec.FindRow(12, " 731E EQ_BOOST......");
    ASSERT_NE(f, nullptr);
    const Console& c = f->con;
    EXPECT_EQ(c.RowText(1).substr(20, 42), "020E-0027  120E-0027  020E-0027  120E-0027");
    EXPECT_EQ(c.At(1, 21).fg, 10);
    const std::string label =
        " T9B-" + std::to_string(gCurMod / 4 + 1) + " " + std::string(1, 'A' + gCurMod % 4);
    EXPECT_EQ(c.RowText(1).substr(68, 8), label);
    EXPECT_NE(c.RowText(3).find("6J9W_A1   Comp=00  BootLdr=03  FWRev=01.02 - All Ok"), std::string::npos);
    EXPECT_EQ(c.At(3, 50).fg, 10);
    // Back on the test screen, in text mode, the board's PIC left in debug mode at 320000.
    EXPECT_FALSE(GfxIsOpen());
    EXPECT_NE(Row(4).find("<G>  Genlock"), std::string::npos) << Row(4);
    EXPECT_EQ(Pic(gCurMod).mode, sim::IfPic::Mode::Debug);
    EXPECT_TRUE(Pic(gCurMod).fast);
}

// ---- The menu ---------------------------------------------------------------------------

class GsMenuTest : public GsProdTest {
protected:
    void Menu() {
        try {
            Tqva_GS_Menu();
        } catch (const NoMoreKeys&) {
        }
    }
};

// F2 on a slot whose board does not answer: named as the ZQVA menus name it; the menu stays on
// its module.
TEST_F(GsMenuTest, ABoardThatDoesNotAnswerIsNamedAsNotDetected) {
    Use(R"({"ifboards": {"slots": {"1": {"fitted": false}}}})");
    keys.Type(KeyF2);
    keys.Type(" "); // the message
    Keys({"q"});
    Menu();
    EXPECT_EQ(rec.Errors(), std::vector<std::string>{"No Tqva Board Detected - Board B"});
    EXPECT_EQ(gCurMod, 0);
}

TEST_F(GsMenuTest, BroadcastEntryWorksOnModuleOneAndRefusesOtherBoards) {
    Use(R"({"ifboards": {"slots": {"2": {"family": "TQVA", "type": 4}}}})");
    int all = -1;
    VSelMod(all);
    keys.Type(KeyF3);
    keys.Type(" "); // the message
    Keys({"q"});
    Menu();
    EXPECT_EQ(rec.FindRow(1, "Module:*"), nullptr);
    const auto* f = rec.FindRow(1, "<F1-F8> Module:1");
    ASSERT_NE(f, nullptr);
    ExpectTexts(f->con,
                {{1, 1, "T9B_6J9W GSxxxx    115K"}, {4, 1, " 9W8Z_"}, {17, 1, " <L> Load Config File"}});
    EXPECT_EQ(rec.Errors(), std::vector<std::string>{"Invalid module selected  3 - Board C"});
    EXPECT_EQ(gCurMod, 0);
    EXPECT_EQ(Pic(0).mode, sim::IfPic::Mode::Debug);
    EXPECT_FALSE(Pic(0).fast); // the menu stays at 115200
    EXPECT_EQ(gGsDbg, 2);
}

TEST_F(GsMenuTest, CommandsSendTheirFrames) {
    auto Set = [](const std::vector<GsFrame>& a, const std::vector<GsFrame>& b) {
        std::vector<GsFrame> all = a;
        all.insert(all.end(), b.begin(), b.end());
        return all;
    };
    const std::vector<GsFrame> numbering = {
        {0, 0, 0, 0, 0x4000}, {0, 0, 0, 0, 1}, {0, 0, 0, 0, 2}, {0, 0, 0, 0, 3}, {0, 0, 0, 0, 4}};
    const std::vector<GsFrame> setup = {{0, 0, 2, 0x731E, 0x0B},   {0, 0, 4, 0x731E, 0x0B},
                                        {0, 0, 1, 0x732A, 0x207},  {0, 0, 3, 0x732A, 0x207},
                                        {0, 0, 1, 0x732B, 0x1780}, {0, 0, 3, 0x732B, 0x1780}};
    struct Case {
        std::vector<std::string> keys; // a text ending in "\r" is typed as a line
        std::vector<GsFrame> writes;
        std::string shown; // on some row ("" nothing to check)
    } cases[] = {
        {{"u"}, {{0, 1, 0, 0x7F, 0xAD00}}, ""},
        {{"p"}, {{0, 1, 0, 0x02, 5}, {0, 1, 0, 0x02, 1}}, ""},
        {{"i"}, Set(numbering, setup), "Init PIC Port & Set GS Unit Address"},
        {{"r", "3\r", "ad00\r"}, {{0, 0, 3, 0x7F, 0xAD00}}, "Value (hexa)? ad00"},
        {{"l"}, {{0, 1, 0, 0x731E, 3}, {0, 1, 0, 0x732A, 0x18}, {0, 1, 0, 0x732B, 0x101}}, ""},
        {{"g", KeyEnter, KeyEsc},
         {{0, 0, 0, 0x10, 0x77}},
         "Init Register with data from file - Unit Add=0  <F1-F4>"},
        {{"g", KeyF3, KeyEnter, KeyEsc}, {{0, 0, 3, 0x10, 0x77}}, "Unit Add=3  <F1-F4>"},
        {{"1", "7381\r", " "}, {}, "FFFF"},
        // After the broadcast reset every chip is at unit 0, and the first one answers.
        {{"u", "1", "7381\r", " "}, {{0, 1, 0, 0x7F, 0xAD00}}, "020E"},
        {{"2", "7381\r", " "}, {}, "020E          120E          020E          120E"},
        {{"s", " "}, {}, "PIC Port status:"},
        {{"y", " "}, {}, "00 01 02 03 04 05 06 07 08 09 0A"},
        {{" "}, {}, ""},
    };
    fs::copy_file(progDir / "GS121XX_Config_2_E_0_27.txt", tmp / "GS121XX_Config_2_E_0_27.txt");
    std::ofstream(tmp / "Mine.dat", std::ios::binary)
        << "#Mine\r\n<REG name=\"_X\" addr=\"10\" data=\"77\" />\r\n"
        << "<REG name=\"Y\" addr=\"11\" data=\"88\" />\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys[0]);
        UseTqva("");
        rec.frames.clear();
        for (const auto& k : c.keys) {
            if (k.size() > 1 && k.back() == '\r')
                keys.TypeText(k);
            else
                keys.Type(k);
        }
        Keys({"q"});
        Menu();
        const std::string sent = Sent(4);
        EXPECT_EQ(Writes(GsFrames(sent)), c.writes);
        if (!c.shown.empty()) {
            EXPECT_TRUE(Shown(c.shown)) << c.shown;
        }
        EXPECT_EQ(keys.Pending(), 0u);
    }
}

TEST_F(GsMenuTest, ReadLoopTestsTheLinkUntilAKeyAndEOpensTheScreen) {
    keys.Type("d");
    keys.Type("x", 2'000'000); // stops the loop and is dropped
    Keys({"z"});
    keys.Type("q", 4'000'000);
    Menu();
    const auto frames = GsFrames(Sent(4));
    int reads = 0;
    for (const auto& f : frames) reads += f == GsFrame{1, 0, 1, 0x7304, 0} ? 1 : 0;
    EXPECT_GT(reads, 10);
    EXPECT_NE(rec.FindRow(1, DecStrSp(reads)), nullptr);
    EXPECT_NE(rec.FindRow(1, "Rset all GS"), nullptr); // "z" came after the loop's key

    // On a link that keeps failing the first fault's trace ends the loop; "u" is a command.
    UseTqva(R"(, "gs": {"flip_echo": true})");
    Keys({"d", " ", "u", " ", "q"});
    Menu();
    EXPECT_TRUE(Shown("DW/DR Match not OK"));
    const auto w = Writes(GsFrames(Sent(4)));
    EXPECT_EQ(w, (std::vector<GsFrame>{{0, 1, 0, 0x7F, 0xAD00}}));
    EXPECT_EQ(keys.Pending(), 0u);

    UseTqva("");
    rec.frames.clear();
    Keys({"e", "q", "q"});
    Menu();
    EXPECT_NE(rec.FindRow(1, " T9B_6J9W/9W8Z Fw:  "), nullptr);
    EXPECT_TRUE(Pic(4).fast); // the screen's speed stays
    EXPECT_EQ(keys.Pending(), 0u);
}

} // namespace
} // namespace k7q::test
