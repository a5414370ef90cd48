// The ZQVA GS menu and the GS register and eye screen, driven with keys against the
// simulated interface boards and their GS chains.
#include "ifboard/gs_frames.h"
#include "hwaccess/if_fixture.h"
#include "hwaccess/ifdebug.h"
#include "ifboard/chipframe.h"
#include "ifboard/gsaccess.h"
#include "ifboard/gsscreen.h"
#include "ifboard/zqvags.h"
#include "module/reconfig.h"
#include "platform/console.h"
#include "platform/gfx.h"
#include "platform/time.h"
#include "state/globals.h"
#include "support/legend.h"
#include "ui/gfxscreen.h"
#include "ui/numtext.h"

#include <array>
#include <filesystem>

namespace k7q::test {

namespace fs = std::filesystem;

class ZqvaGsTest : public IfTest {
protected:
    void SetUp() override {
        IfTest::SetUp();
        InstallPicDir();
        for (const char* f : {"GS121xx.dat", "GS122xx.dat"})
            fs::copy_file(fs::path(K7Q_DATA_DIR) / f, progDir / f, fs::copy_options::overwrite_existing);
    }
    void TearDown() override {
        GfxScreenClose();
        IfTest::TearDown();
    }
    // The screen on a slot's board, as the GS menu's F keys open it; the keys end with "q".
    void RunScreen(int slot, const std::vector<std::string>& ks, int lch0 = 20, int lch1 = 18) {
        for (const auto& k : ks) k.size() > 1 && k[0] != '\xFF' ? keys.TypeText(k) : keys.Type(k);
        keys.Type("q");
        sx = slot << 8;
        Zqva_GS_EditReg(sx, 1, lch0, lch1, " GS T9B-" + std::string(1, static_cast<char>('A' + slot)), 1);
        EXPECT_EQ(keys.Pending(), 0u);
    }
    sim::GsChain& Chain(int slot) { return *Pic(slot).gs; }
    // The frame whose row shows the text, which must exist.
    const ScreenRecorder::Frame& Shown(int row, const std::string& text) {
        const auto* f = rec.FindRow(row, text);
        if (!f) throw std::runtime_error("never shown on row " + std::to_string(row) + ": " + text);
        return *f;
    }
    static std::string Text(const ScreenRecorder::Frame& f, int row, int col, int n) {
        return f.con.RowText(row).substr(col - 1, n);
    }
    int sx = 0;
};

// ---- Menu --------------------------------------------------------------------------------

TEST_F(ZqvaGsTest, MenuTargetsOpenTheScreenWithTheirChannelsAndComeBackInRegularMode) {
    struct Case {
        int sxIn;
        std::vector<std::string> keys;
        int slot;
        std::string title, lch0, lch1;
    } cases[] = {
        // F6 sets its own channels whatever L and M had set.
        {0x0000, {"l", "7\r", KeyF6}, 5, " GS T9B-F", "20", "18"},
        {0x0200, {"L", "7\r", "M", "9\r", "g"}, 2, " GS xxx", "07", "09"},
        // No J2F board answers here: the word falls back to a module slot.
        {0x0300, {"1"}, 0, " GS J2F", "03", "03"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        Use("{}");
        rec.frames.clear();
        for (const auto& k : c.keys) k.size() > 1 && k[0] != '\xFF' ? keys.TypeText(k) : keys.Type(k);
        keys.Type(KeyF3); // unit 3 sits on the second link
        keys.Type("q");
        sx = c.sxIn;
        RunUntilKeysRunOut([&] { Zqva_GS_Menu(sx, 1, ""); });

        const auto& first = Shown(1, c.title);
        EXPECT_EQ(first.con.At(1, 2).fg, 13);
        EXPECT_EQ(Text(first, 1, 16, 5), "FW:  ");
        EXPECT_EQ(Text(Shown(5, "1 - EQ1 (GS12141)"), 9, 26, 2), c.lch0);
        EXPECT_EQ(Text(Shown(5, "3 - EQ2 (GS12141)"), 9, 26, 2), c.lch1);
        // Back in the menu, the board's PIC in its application again.
        EXPECT_EQ(Row(1).substr(0, 12), "ZQVA GS Menu");
        EXPECT_EQ(Cols(4, 18, 21), HexZ(static_cast<uint32_t>(c.slot << 8), 4));
        EXPECT_EQ(sx, c.slot << 8);
        EXPECT_EQ(Cols(4, 51, 52), c.lch0);
        EXPECT_EQ(Cols(5, 51, 52), c.lch1);
        EXPECT_EQ(Cols(6, 51, 52), "01");
        EXPECT_GT(Pic(c.slot).debugCmds, 0);
        EXPECT_EQ(Pic(c.slot).mode, sim::IfPic::Mode::App);
        EXPECT_FALSE(GfxIsOpen());
    }
    // The key names in yellow, the rest grey.
    for (auto [r, col] : {std::pair{4, 3}, {8, 2}, {11, 4}, {6, 42}, {8, 47}, {9, 44}})
        EXPECT_EQ(CellAt(r, col).fg, 14) << r << "," << col;
    for (auto [r, col] : {std::pair{4, 6}, {8, 48}, {9, 49}, {6, 45}})
        EXPECT_EQ(CellAt(r, col).fg, 7) << r << "," << col;
    EXPECT_EQ(LegendMismatch(Con(), YellowCells(Con(), 4, 11), KeyNameCells(Con(), 4, 11, true)), "");
}

// A unit without module H (its power PIC silent from power-up, so start-up left it out): F8
// cannot reach board H. The board is named as not detected, and no other module's board is
// opened under board H's name.
TEST_F(ZqvaGsTest, TheBoardOfAModuleTheUnitDoesNotRunIsNamedAndNotOpened) {
    Use(R"({"power_pics": {"slots": {"7": {"silent": true}}}})");
    Select(0, 0x7F);
    rec.frames.clear();
    keys.Type(KeyF8);
    keys.Type("q");
    sx = 0x0700;
    RunUntilKeysRunOut([&] { Zqva_GS_Menu(sx, 1, ""); });
    EXPECT_EQ(rec.Errors(), std::vector<std::string>{"No Tqva Board Detected - Board H"});
    EXPECT_EQ(rec.FindRow(1, " GS T9B-"), nullptr);
    for (int s = 0; s < 8; ++s) EXPECT_EQ(Pic(s).debugCmds, 0) << s;
    EXPECT_EQ(Row(1).substr(0, 12), "ZQVA GS Menu");
}

TEST_F(ZqvaGsTest, BoardsWithoutGsGetTheTimedMessageAndAFirstKeyReturnsAtOnce) {
    // A board that answered without the chip has the chip's text after its name; one that
    // gave no answer is named, with nothing said of its chips.
    struct Case {
        const char* slot0;
        bool opens;
        const char* ends = "  -  No GS on this Brd";
    } cases[] = {
        {R"({"type": 0})", false},
        {R"({"type": 40})", false},
        {R"({"fitted": false})", false, "No Tqva Board Detected - Board A"},
        {R"({})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot0);
        Use(std::string(R"({"ifboards": {"slots": {"0": )") + c.slot0 + "}}}");
        rec.frames.clear();
        if (c.opens) keys.Type("q");
        sx = 0;
        Zqva_GS_Menu(sx, 1, "g"); // returns without waiting for a key
        EXPECT_EQ(rec.FindRow(1, "ZQVA GS Menu"), nullptr);
        const auto errors = rec.Errors();
        if (c.opens) {
            EXPECT_TRUE(errors.empty());
            EXPECT_NE(rec.FindRow(1, " GS xxx"), nullptr);
            // G uses the channels as they stand: 0 on entry.
            EXPECT_EQ(Text(Shown(5, "1 - EQ1"), 9, 26, 2), "00");
        } else {
            ASSERT_EQ(errors.size(), 1u);
            const std::string ends = c.ends;
            ASSERT_GE(errors[0].size(), ends.size());
            EXPECT_EQ(errors[0].substr(errors[0].size() - ends.size()), ends);
            if (ends == Case{}.ends)
                EXPECT_GT(errors[0].size(), ends.size()); // the board's name comes first
            else
                EXPECT_EQ(errors[0], ends);
            if (Link(0).pic) {
                EXPECT_EQ(Pic(0).debugCmds, 0);
            }
        }
    }
}

// ---- Screen: registers --------------------------------------------------------------------

TEST_F(ZqvaGsTest, RegisterEditorWritesTheSelectedUnit) {
    // Variant 0x20: the low map of "GS122xx.dat"; register 0 is 0x1E, 1 is 0x2A.
    RunScreen(0, {"4", KeyRight, KeyF2, KeyRight, KeyLeft, KeyLeft, KeyDown, KeyEnter, "1234\r", KeyEnter,
                  "12x4\r", KeyEnter, "\r"});
    EXPECT_EQ(Chain(0).chips[0].regs[0x1E], 0x10); // unit 1 (EQ1)
    EXPECT_EQ(Chain(0).chips[1].regs[0x1E], 0x00); // unit 2 (CD1): up and down again, then no lower
    EXPECT_EQ(Chain(0).chips[1].regs[0x2A], 0x1234);
    const auto& line = Shown(12, ChipRegLineHead(" 002A _CDR_BW") + "1234");
    EXPECT_EQ(line.con.RowText(12).find(" 002A"), 0u);
    EXPECT_EQ(line.con.At(12, 2).fg, 10);
    EXPECT_EQ(Text(Shown(6, "0010"), 6, 35, 4), "0010");
}

TEST_F(ZqvaGsTest, EnterLeavesTheChipWordsAlone) {
    // Variant 0: the 0x7300 block; the last register of the set is a status word at 0x7388.
    Use(R"({"ifboards": {"slots": {"1": {"type": 2, "variant": 0, "firmware_version": 258}}}})");
    RunScreen(1, {KeyEnd, KeyEnter, KeyHome, KeyEnter, "7\r"});
    EXPECT_NE(rec.FindRow(12, " 7388 STATUS_SIG"), nullptr);
    EXPECT_EQ(Chain(1).chips[0].regs[0x731E], 7);
    // Only the Enter at register 0 asked.
    int prompts = 0;
    for (const auto& f : rec.frames)
        if (f.con.RowText(24).find(" Input new value (hexa)") == 0) {
            ++prompts;
            EXPECT_EQ(f.con.RowText(12).substr(0, 5), " 731E");
        }
    EXPECT_GT(prompts, 0);
}

TEST_F(ZqvaGsTest, StepKeysAndTheOneShotStatusLine) {
    RunScreen(0, {"S", "12\r", "S", "16\r", " ", "/", "y", "y"});
    EXPECT_NE(rec.FindRow(6, "Step....: 1000"), nullptr);
    EXPECT_EQ(rec.FindRow(6, "Step....: 8000"), nullptr); // 16 is refused
    EXPECT_EQ(rec.Errors(), std::vector<std::string>{"Number out of range, not taken: 16"});
    const auto& st = Shown(2, "Status 86/87/88: ");
    EXPECT_EQ(Text(st, 2, 21, 31), "Status 86/87/88: 0003-0004-00FF");
    int statusReads = 0;
    for (const auto& f : GsFrames(Sent(0))) statusReads += f.read && f.addr == 0x86 ? 1 : 0;
    EXPECT_EQ(statusReads, 1);
}

TEST_F(ZqvaGsTest, SettingsColumnAndTheChannelTypedWithX) {
    sx = 0;
    int before = 0;
    QZ27x_Rd_Emphasis(sx, 19, kPmaVOD, before);
    RunScreen(0, {"x", "19\r", KeyCtlDown, KeyCtlDown, KeyCtlDown, KeyCtlDown, "+", "+"});
    int after = 0;
    QZ27x_Rd_Emphasis(sx, 19, kPmaVOD, after);
    EXPECT_EQ(after, before + 2);
    EXPECT_EQ(rec.FindRow(24, " Input Eye_bw"), nullptr); // no bandwidth question here
    EXPECT_EQ(Text(Shown(9, "<X> LchAEye 19"), 9, 26, 2), "19");
    // The column from the first redraw on, the selected setting in green.
    EXPECT_NE(rec.FindRow(14, std::string(74, ' ') + "+"), nullptr);
    const auto& f = Shown(18, DecSign(after, 3));
    EXPECT_EQ(Text(f, 18, 75, 4), DecSign(after, 3));
    EXPECT_EQ(f.con.At(18, 75).fg, 10);
    EXPECT_EQ(f.con.At(14, 75).fg, 14);
}

TEST_F(ZqvaGsTest, CapitalZResetsTheChipsAndLSendsItsEscape) {
    struct Case {
        std::string key;
        int kept; // CD1's register 0x1E afterwards
    } cases[] = {{"z", 0x55}, {"Z", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Use("{}");
        Chain(0).chips[1].regs[0x1E] = 0x55;
        RunScreen(0, {c.key, "l"});
        EXPECT_EQ(Chain(0).chips[1].regs[0x1E], c.kept);
        const std::string sent = Sent(0);
        EXPECT_EQ(sent.find(Bytes({0x1B, 0x0B})) != std::string::npos, c.key == "Z");
        EXPECT_NE(sent.find(Bytes({0x1B, 0x11})), std::string::npos);
    }
}

// ---- Screen: units and channels ----------------------------------------------------------

TEST_F(ZqvaGsTest, UnitNamesAndEyeChannelsFollowTheBoardType) {
    struct Case {
        int type;
        std::vector<std::string> names; // units 1-4
        std::vector<std::string> lch;   // Eye_lch after F1-F4
    } cases[] = {
        {5, {"EQ1 (GS12141)", "CD1 (GS12181)", "EQ2 (GS12141)", "CD2 (GS12181)"}, {"20", "20", "18", "18"}},
        {40, {"CD1 (GS12181)", "CD2 (GS12181)", "EQ2 (GS12141)", "EQ1 (GS12141)"}, {"20", "18", "18", "20"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Use(R"({"ifboards": {"slots": {"0": {"type": )" + std::to_string(c.type) + "}}}}");
        rec.frames.clear();
        RunScreen(0, {KeyF4, KeyF3, KeyF2, KeyF1});
        const int order[4] = {4, 3, 2, 1};
        for (int u : order) {
            const auto& f = Shown(5, DecStr(u) + " - " + c.names[u - 1]);
            EXPECT_EQ(Text(f, 9, 26, 2), c.lch[u - 1]) << u;
        }
    }
}

TEST_F(ZqvaGsTest, GsEyeIsDrawnAtTheUnitsPlace) {
    auto white = [](int x) { return Gfx().RgbAt(x, 215) == 0xFFFFFFu; };
    RunScreen(0, {KeyF2, "e"});
    EXPECT_TRUE(white(300));
    EXPECT_FALSE(white(160));
    // The capture asked unit 2's chip (unit - 1 on the wire).
    EXPECT_NE(Sent(0).find(Bytes({0x1B, 0x10, 0x01})), std::string::npos);
}

TEST_F(ZqvaGsTest, CapitalEKeepsCapturingUntilAKeyWhichIsDropped) {
    keys.Type("E");
    keys.Type("x", 2'000'000); // would otherwise ask for Eye_lch
    keys.Type("q", 2'000'000);
    sx = 0;
    Zqva_GS_EditReg(sx, 1, 20, 18, " GS T9B-A", 1);
    const std::string s = Sent(0);
    int captures = 0;
    for (size_t p = s.find(Bytes({0x1B, 0x10})); p != std::string::npos;
         p = s.find(Bytes({0x1B, 0x10}), p + 1))
        ++captures;
    EXPECT_GT(captures, 1);
    EXPECT_EQ(rec.FindRow(24, " Input Eye_lch"), nullptr);
    EXPECT_EQ(keys.Pending(), 0u);
}

TEST_F(ZqvaGsTest, CapitalEStopsAfterTheRefusalsOneMessage) {
    // Unit 1's chip is unlocked: it refuses its eye. Its message takes the first key; the
    // repetition must end there so the next keys are commands again.
    // The keys come a second apart, as typed: none waits when the message has gone.
    Use(R"({"ifboards": {"slots": {"0": {"gs": {"unlocked_mask": 1}}}}})");
    rec.frames.clear();
    const uint64_t t0 = NowUs();
    keys.Type("E");
    keys.Type(" ", t0 + 1'000'000);
    keys.Type("/", t0 + 2'000'000);
    keys.Type("q", t0 + 3'000'000);
    sx = 0;
    Zqva_GS_EditReg(sx, 1, 20, 18, " GS T9B-A", 1); // a repetition that went on would run out of keys
    EXPECT_EQ(keys.Pending(), 0u);
    const std::string s = Sent(0);
    int captures = 0;
    for (size_t p = s.find(Bytes({0x1B, 0x10})); p != std::string::npos; p = s.find(Bytes({0x1B, 0x10}), p + 1))
        ++captures;
    EXPECT_EQ(captures, 1);
    ASSERT_FALSE(rec.Errors().empty());
    EXPECT_EQ(rec.Errors().back(), "Zqva_GS_EOM_Cmd - Error from GS (unlocked?)");
    EXPECT_NE(rec.FindRow(2, "Status 86/87/88: "), nullptr); // "/" reached the screen
    EXPECT_FALSE(GfxIsOpen()); // "q" left it
}

// ---- Screen: board commands --------------------------------------------------------------

TEST_F(ZqvaGsTest, BidirKeysSetTheChannelsOnlyWhereTheBoardHasThem) {
    struct Case {
        int type;
        std::string key;
        int play; // -1: channels left unconfigured
    } cases[] = {{5, "o", 0x80}, {7, "O", 0x80}, {5, "I", 0}, {2, "o", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + c.key);
        Use(R"({"ifboards": {"slots": {"0": {"type": )" + std::to_string(c.type) + "}}}}");
        RunScreen(0, {c.key, "/"});
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(Pic(0).chSet[k], c.play >= 0) << k;
            if (c.play >= 0) {
                EXPECT_EQ(Pic(0).chRx[k] & 0x8F, c.play | 3) << k; // rate code 3 (3G)
            }
        }
        // Back in debug mode at the fast rate: the status line still reads the chips.
        EXPECT_TRUE(Pic(0).mode == sim::IfPic::Mode::Debug && Pic(0).fast);
        EXPECT_NE(rec.FindRow(2, "Status 86/87/88: 0003"), nullptr);
    }
}

TEST_F(ZqvaGsTest, ResetSendsTheBroadcastNumberingAndSetUpInOrder) {
    int v = 0;
    Zqva_EnterDebug(sx);
    Zqva_GS_Spi(sx, 0, 0, 2, 0x731E, 0x5555, v); // to be cleared by the reset
    RunScreen(0, {"r"});
    const auto fr = GsFrames(Sent(0));
    const GsFrame want[] = {
        {0, 1, 0, 0x7F, 0xAD00},   {0, 0, 0, 0, 0x4000},      {0, 0, 0, 0, 1},
        {0, 0, 0, 0, 2},           {0, 0, 0, 0, 3},           {0, 0, 0, 0, 4},
        {0, 0, 2, 0x731E, 0x000B}, {0, 0, 4, 0x731E, 0x000B}, {0, 0, 1, 0x732A, 0x0207},
        {0, 0, 3, 0x732A, 0x0207}, {0, 0, 1, 0x732B, 0x1780}, {0, 0, 3, 0x732B, 0x1780},
    };
    auto start = std::find(fr.begin(), fr.end(), want[0]);
    ASSERT_NE(start, fr.end());
    ASSERT_GE(fr.end() - start, static_cast<long>(std::size(want)));
    for (size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(start[i], want[i]) << i;
    for (int p = 0; p < 4; ++p) EXPECT_EQ(Chain(0).chips[p].unit, p + 1);
    EXPECT_EQ(Chain(0).chips[1].regs[0x731E], 0x000B);
    EXPECT_EQ(gGsDbg, 2);
}

TEST_F(ZqvaGsTest, FirmwareStateAndRails) {
    // The list describes 0105 (default) and 0106 of this configuration by the released
    // words; a board it does not list gets no description, so its words show red.
    struct Case {
        const char* slot0;
        const char* word; // unit 1's first firmware word
        int wordsFg;
        const char* state;
        const char* v1; // "    ": not shown
        int v1Fg;
        const char* v2;
        int v2Fg;
    } cases[] = {
        {R"({"firmware_version": 262})", "020E", 10, " - All Ok", "1.80", 10, "    ", 0},
        {R"({"firmware_version": 261})", "020E", 10, " - Upd required!", "1.80", 10, "    ", 0},
        {R"({"firmware_version": 263, "gs": {"rail_1v8_mv": 1200}})", "020E", 12, " - FW Not Known!", "1.20",
         12, "    ", 0},
        {R"({"firmware_version": 262, "gs": {"odd_firmware": true}})", "020D", 12, " - All Ok", "1.80", 10,
         "    ", 0},
        {R"({"revision": 0})", "020E", 12, " - Cfg Not Known!", "    ", 0, "    ", 0},
        {R"({"type": 7, "gs": {"rail_3v3_mv": 3600}})", "020E", 12, " - Cfg Not Known!", "1.80", 10, "3.60",
         12},
        // Shown from revision 3 on, so read from revision 3 on as well.
        {R"({"type": 2, "revision": 4, "variant": 0})", "020E", 12, " - Cfg Not Known!", "1.80", 10, "3.30",
         10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot0);
        Use(std::string(R"({"ifboards": {"slots": {"0": )") + c.slot0 + "}}}");
        rec.frames.clear();
        RunScreen(0, {});
        const auto& f = Shown(3, c.state);
        EXPECT_EQ(Text(f, 1, 21, 4), c.word);
        EXPECT_EQ(f.con.At(1, 21).fg, c.wordsFg);
        const int at = static_cast<int>(f.con.RowText(3).find(c.state)) + 1;
        EXPECT_EQ(f.con.At(3, at + 3).fg, std::string(c.state) == " - All Ok" ? 10 : 12);
        EXPECT_EQ(Text(f, 3, 70, 4), c.v1);
        if (c.v1Fg) {
            EXPECT_EQ(f.con.At(3, 70).fg, c.v1Fg);
        }
        EXPECT_EQ(Text(f, 3, 75, 4), c.v2);
        if (c.v2Fg) {
            EXPECT_EQ(f.con.At(3, 75).fg, c.v2Fg);
        }
    }
}

// Rails whose reading never came are drawn as not read, in no verdict colour: never as the
// 0.00 of a reply that did not come, in red.
TEST_F(ZqvaGsTest, RailsNotReadAreDrawnAsNotRead) {
    Cls();
    GsShowRails(2, false, 0.0F, 0.0F);
    for (int col : {70, 75}) {
        EXPECT_EQ(Con().RowText(3).substr(size_t(col - 1), 4), "----");
        EXPECT_NE(Con().At(3, col).fg, 10);
        EXPECT_NE(Con().At(3, col).fg, 12);
    }
}

// The board stops answering at each of the screen's commands in turn: where the firmware row
// shows words of some chips and dashes for the rest, it is no firmware to hold against the
// list, neither right (green) nor wrong (red).
TEST_F(ZqvaGsTest, FirmwareWordsNotAllReadAreNeitherRightNorWrong) {
    Use("{}");
    const int before = Pic(0).Acted();
    RunScreen(0, {});
    const int total = Pic(0).Acted() - before;
    int judged = 0;
    for (int n = 1; n < total; ++n) {
        SCOPED_TRACE(n);
        Use("{}");
        rec.frames.clear();
        keys.Clear();
        Pic(0).HangAfter(n);
        AnswerErrors(8);
        keys.Type("q", NowUs() + 2'000'000);
        sx = 0;
        Zqva_GS_EditReg(sx, 1, 20, 18, " GS T9B-A", 1);
        for (const auto& f : rec.frames) {
            const std::string words = f.con.RowText(1).substr(20, 43);
            if (words.find("----") == std::string::npos ||
                words.find_first_of("0123456789ABCDEF") == std::string::npos)
                continue;
            EXPECT_EQ(f.con.At(1, 21).fg, 7) << words;
            ++judged;
        }
    }
    EXPECT_GT(judged, 0);
}

TEST_F(ZqvaGsTest, UnmanagedBoardsEndTheScreenAndUnknownVariantsKeepIt) {
    Use(R"({"ifboards": {"slots": {"0": {"type": 4}, "1": {"variant": 64}}}})");
    AnswerErrors(1);
    sx = 0;
    Zqva_GS_EditReg(sx, 1, 20, 18, " GS T9B-A", 1);
    ASSERT_EQ(rec.Errors().size(), 1u);
    EXPECT_EQ(rec.Errors()[0].rfind("Board Type not Managed: 8Z_A1", 0), 0u) << rec.Errors()[0];
    EXPECT_FALSE(GfxIsOpen());

    rec.frames.clear();
    AnswerErrors(1);
    RunScreen(1, {KeyDown, KeyEnter, KeyRight});
    ASSERT_EQ(rec.Errors().size(), 1u);
    EXPECT_EQ(rec.Errors()[0], "Board Comp value not managed: 0x40");
    EXPECT_NE(rec.FindRow(3, "Comp=40"), nullptr);
}

// A verify counts every differing word and says the count, whatever its size: no count
// reads as a code beside it.
TEST_F(ZqvaGsTest, EveryCountOfDifferencesIsSaid) {
    for (const int n : {999, 1000, 1001}) {
        Use(R"({"ifboards": {"slots": {"0": {"firmware_version": 262}}}})");
        unit().SetTracing(false); // a verify's worth of port accesses nobody looks at
        // The board holds the listed firmware but for its last n words.
        for (int k = 1; k <= n; ++k) Pic(0).flash[0x1000 - 2 * k] ^= 0x01;
        rec.frames.clear();
        // v, its count's message, and the link's message of the new detection, which finds
        // the board in its boot loader.
        RunScreen(0, {"v", " ", " "});
        const auto errors = rec.Errors();
        ASSERT_FALSE(errors.empty()) << n;
        EXPECT_EQ(errors.front(), "PIC Flash Verify Error: " + std::to_string(n));
    }
}

TEST_F(ZqvaGsTest, AllBoardCommandsVisitEveryActiveSlotAndGiveSxBack) {
    auto shownAnywhere = [&](const std::string& text) {
        for (int r = 1; r <= 25; ++r)
            if (rec.FindRow(r, text)) return true;
        return false;
    };
    auto flashErrors = [&] {
        int n = 0;
        for (const auto& e : rec.Errors()) n += e.find("PIC Flash") != std::string::npos ? 1 : 0;
        return n;
    };
    // Every board is back in its firmware after the command, the screen's own too: the
    // re-detection that follows finds it, and the screen is left with its q.
    auto run = [&](const std::string& key) {
        keys.Type(key);
        if (key == "V") keys.Type(" ");
        keys.Type("q");
        sx = 0x100;
        Zqva_GS_EditReg(sx, 1, 20, 18, " GS T9B-B", 1);
        EXPECT_EQ(keys.Pending(), 0u);
        EXPECT_EQ(rec.Errors(), std::vector<std::string>{}) << key;
    };
    // Active slots 1 and 3; the screen is on slot 1, so the loop ends on another board.
    Use(R"({"ifboards": {"slots": {"1": {"firmware_version": 262}, "3": {"firmware_version": 262}}}})");
    Select(1, 0x0A);
    run("V");
    EXPECT_EQ(sx, 0x100);
    EXPECT_TRUE(shownAnywhere("Module-B: 9W8Z_A1"));
    EXPECT_TRUE(shownAnywhere("Module-D: 9W8Z_A1"));
    EXPECT_FALSE(shownAnywhere("Module-A"));
    EXPECT_EQ(flashErrors(), 0);
    // (The screen's own board is left in debug mode for its chips.)
    EXPECT_EQ(Pic(1).mode, sim::IfPic::Mode::Debug);
    EXPECT_EQ(Pic(3).mode, sim::IfPic::Mode::App);
    EXPECT_EQ(Pic(1).writes + Pic(3).writes, 0);

    // Each board against the newest firmware of its own key.
    Use(R"({"ifboards": {"slots": {"1": {"firmware_version": 261}, "3": {"firmware_version": 262}}}})");
    Select(1, 0x0A);
    rec.frames.clear();
    run("F");
    EXPECT_EQ(sx, 0x100);
    EXPECT_TRUE(shownAnywhere("Reflash all TQVA boards"));
    EXPECT_TRUE(shownAnywhere("Module-D - PIC Flash Prog & Verify"));
    EXPECT_FALSE(shownAnywhere("Module-A"));
    EXPECT_EQ(flashErrors(), 0);
    EXPECT_EQ(Pic(1).FlashVersion(), 0x0106);
    EXPECT_GT(Pic(3).writes, 0);
    EXPECT_EQ(Pic(0).writes + Pic(2).writes, 0);
    EXPECT_EQ(Pic(1).mode, sim::IfPic::Mode::Debug);
    EXPECT_EQ(Pic(3).mode, sim::IfPic::Mode::App);
}

} // namespace k7q::test
