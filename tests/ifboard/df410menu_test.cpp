// The ZQVA retimer menu driven with keys against the simulated interface boards: the
// position table, the targets its keys choose, the board's I2C tools, the channel set-up
// and the stream start.
#include "ifboard/chipmenus.h"
#include "ifboard/df410.h"
#include "ifboard/menu_fixture.h"
#include "platform/gfx.h"
#include "platform/ports.h"
#include "platform/time.h"
#include "sim/retimer.h"
#include "sim/udpcore.h"
#include "state/globals.h"
#include "support/legend.h"
#include "support/wrapwatch.h"
#include "ui/gfxscreen.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace k7q::test {
namespace {

using RegVal = std::pair<int, int>;

const std::string kLater = "later";

class Df410MenuTest : public IfMenuTest {
protected:
    void TearDown() override {
        GfxScreenClose();
        IfMenuTest::TearDown();
    }
    // Slot 0's board as the JSON object given; the other slots keep the default board.
    void Board(const std::string& slot0) {
        Use(R"({"ifboards": {"slots": {"0": )" + slot0 + "}}}");
        unit().SetTracing(true);
        rec.frames.clear();
    }
    sim::Retimer* Rt(int bus = 0) { return Pic(0).I2cAs<sim::Retimer>(bus, 0x30); }
    // The register writes that reached a retimer.
    std::vector<RegVal> Writes(int bus = 0) {
        std::vector<RegVal> out;
        for (const auto& t : Rt(bus)->log)
            if (t.wr.size() == 2 && t.nrd == 0) out.push_back({t.wr[0], t.wr[1]});
        return out;
    }
    // Opens the menu on sxIn with the keys, then leaves it with Q. The retimer screen drops
    // the keys already waiting when it opens: the keys after each kLater arrive two seconds
    // later, once a screen has opened.
    void Run(int sxIn, const std::vector<std::string>& ks) {
        uint64_t at = 0;
        for (const auto& k : ks) {
            if (k == kLater) {
                at = (at ? at : std::max(NowUs(), CurrentPorts().ClockUs())) + 2'000'000;
            } else if (at == 0) {
                Keys(k);
            } else {
                k.size() == 2 && k[0] == '\xFF' ? keys.Type(k, at) : keys.TypeText(k, at);
            }
        }
        at == 0 ? keys.Type("q") : keys.Type("q", at);
        sx = sxIn;
        bus = 0;
        addr = 0x30;
        Zqva_DF410_Menu(sx, bus, addr);
        rec.Finish();
        EXPECT_EQ(keys.Pending(), 0u);
    }
    // The menu's values column as shown now: Sx, bus, address, Lch0, Lch1, Info, debug.
    std::vector<std::string> Values() {
        return {Cols(4, 18, 21), Cols(5, 18, 19), Cols(6, 18, 19), Cols(4, 51, 52),
                Cols(5, 51, 52), Cols(6, 51, 54), Cols(7, 51, 52)};
    }
    int sx = 0, bus = 0, addr = 0x30;
};

// ---- Position table ------------------------------------------------------------------------

TEST_F(Df410MenuTest, PositionTableSetsTheTargetOfEachBoardKind) {
    const std::string t9b = " 1:S2Tx 2:S1Tx 3:S1Rx 4:S2Rx";
    struct Case {
        const char* what;
        int sxIn, pos, active;
        int sxOut, posOut, bus, addr, lch0, lch1;
        std::string label;
        int info, found;
    } cases[] = {
        {"J2F first", 0x0311, 2, 0xFF, 0x1011, 0, 0, 0x30, 16, 17, " DF J2F_6Z 1:S1Rx 2:S2Rx 3:S2Tx 4:S1Tx", 0x0203, 1},
        {"J2F second", 0x0001, 3, 0xFF, 0x1001, 1, 0, 0x32, 18, 19, " DF J2F_6Z 1:S4Tx 2:S3Tx 3:S3Rx 4:S4Rx", 0x0203, 1},
        {"RWN F3", 0x14, 2, 0xFF, 0x14, 2, 2, 0x34, 5, 6, " DF RWN   1:S5Rx 2:S6Rx 3:S6Tx 4:S5Tx", 0x0303, 1},
        {"RWN wraps", 0x14, 7, 0xFF, 0x14, 3, 2, 0x36, 7, 8, " DF RWN   1:S7Rx 2:S8Rx 3:S8Tx 4:S7Tx", 0x0403, 1},
        {"T9B F6", 0x3200, 5, 0xFF, 0x0500, 5, 0, 0x30, 17, 19, " DF T9B-F" + t9b, 0x0203, 1},
        {"T9B past the last", 0x0000, 9, 0xFF, 0x0100, 1, 0, 0x30, 17, 19, " DF T9B-B" + t9b, 0x0203, 1},
        // Module D absent: the selection moves on, so nothing is set.
        {"T9B module absent", 0x0000, 3, 0xF7, 0x0400, 3, 9, 0x99, 99, 98, "old", 0x0203, 0},
        // A T9B selector keeps its kind bit, which the selection check refuses.
        {"T9B kind 2", 0x0002, 4, 0xFF, 0x0400, 4, 9, 0x99, 99, 98, "old", 0x0203, 0},
        {"other selector", 0x0003, 6, 0xFF, 0x0003, 6, 9, 0x99, 99, 98, "old", 0x0203, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gModAct = c.active;
        int s = c.sxIn, pos = c.pos, b = 9, a = 0x99, l0 = 99, l1 = 98, info = 0x0203, found = 7;
        std::string label = "old";
        Zqva_DF410_ChLabel(s, pos, b, a, l0, l1, label, info, found);
        EXPECT_EQ(s, c.sxOut);
        EXPECT_EQ(pos, c.posOut);
        EXPECT_EQ((std::vector<int>{b, a, l0, l1, info, found}),
                  (std::vector<int>{c.bus, c.addr, c.lch0, c.lch1, c.info, c.found}));
        EXPECT_EQ(label, c.label);
    }
    // A screen asking for F6 on a board-kind 0 selector: positions from 5 on until one is
    // accepted unchanged (modules F and G absent here).
    gModAct = 0x9F;
    int s = 0, pos = 5, b = 0, a = 0, l0 = 0, l1 = 0, info = 3, found = 0;
    std::string label;
    std::vector<int> tried;
    for (int i = 0; i < 8 && found != 1; ++i, ++pos) {
        Zqva_DF410_ChLabel(s, pos, b, a, l0, l1, label, info, found);
        tried.push_back(pos);
    }
    EXPECT_EQ(tried, (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(s, 0x0700);
    EXPECT_EQ(label, " DF T9B-H" + t9b);
}

// ---- Menu keys -----------------------------------------------------------------------------

TEST_F(Df410MenuTest, ChoosingKeysSetTheTargetAndComeBackToTheMenu) {
    struct Case {
        const char* what;
        int sxIn, active;
        std::vector<std::string> keys;
        std::vector<std::string> values; // Sx, bus, address, Lch0, Lch1, Info, debug
        bool message = false;            // the board check failed
    } cases[] = {
        // The selection check takes the RWN word back to a module slot for the board check.
        // Nothing answers at bus 2, 0x34 of that board: the screen shows its one I2C
        // message and is left with Q.
        {"RWN F3", 0x14, 0xFF, {KeyF3, kLater, "x", "q"}, {"0000", "02", "34", "05", "06", "0303", "00"}, true},
        {"F2", 0x0000, 0xFF, {KeyF2, kLater, "q"}, {"0100", "00", "30", "17", "19", "0003", "00"}},
        // F6 on the screen asks for position 5: the menu goes to slot 5, whose GS board it
        // refuses with its timed message.
        {"F2 then F6", 0x0000, 0xFF, {KeyF2, kLater, KeyF6, kLater}, {"0500", "00", "30", "17", "19", "0003", "00"}, true},
        // Tab steps on from the position last set by F1-F8 (0 at first).
        {"F3 then Tab", 0x0000, 0xFF, {KeyF3, kLater, KeyTab, kLater, "q"}, {"0300", "00", "30", "17", "19", "0003", "00"}},
        // Key 2 sets the J2F word, which the check brings to the second UART of module A;
        // no board answers there: its timed message, after which Q leaves the menu (typed
        // with the key, the screen asked for would drop it).
        {"key 2", 0x0200, 0xFF, {"2", kLater}, {"1000", "00", "32", "18", "19", "0003", "00"}, true},
        {"G", 0x0300, 0xFF, {"b", "3\r", "a", "36\r", "l", "4\r", "g", kLater, "x", "q"}, {"0300", "03", "36", "17", "19", "0000", "00"}, true},
        // Module D absent: F4 finds nothing and no screen opens.
        {"F4 absent", 0x0000, 0xF7, {"l", "7.6\r", KeyF4}, {"0400", "00", "30", "08", "00", "0003", "00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board("{}");
        gModAct = c.active;
        Run(c.sxIn, c.keys);
        EXPECT_EQ(Row(1), "ZQVA DF410 Menu");
        EXPECT_EQ(Values(), c.values);
        EXPECT_EQ(sx, std::stoi(c.values[0], nullptr, 16));
        EXPECT_EQ(Errors().size(), c.message ? 1u : 0u);
        EXPECT_EQ(Pic(0).mode, sim::IfPic::Mode::App);
    }
    // The RWN word names the SFP pairs on rows 9 and 10 while it is set.
    Board("{}");
    Run(0x14, {});
    EXPECT_EQ(Cols(9, 49, 74), "SFP 1-2 3-4 5-6 7-8       ");
    EXPECT_EQ(Cols(10, 49, 74), "SFP 9-10 11-12 13-14 15-16");
    Board("{}");
    Run(0x0100, {});
    EXPECT_EQ(Cols(9, 49, 74), "T9B1-A to T9B1-D          ");
    EXPECT_EQ(Cols(10, 41, 74), "<F5-F8> T9B2-A to T9B2-D          ");
    for (auto [r, col] : {std::pair{4, 3}, {15, 2}, {13, 4}, {7, 42}, {11, 43}, {9, 47}, {11, 44}})
        EXPECT_EQ(CellAt(r, col).fg, 14) << r << "," << col;
    for (auto [r, col] : {std::pair{4, 5}, {11, 45}, {9, 48}, {4, 18}})
        EXPECT_EQ(CellAt(r, col).fg, 7) << r << "," << col;
    EXPECT_EQ(LegendMismatch(Con(), YellowCells(Con(), 4, 15), KeyNameCells(Con(), 4, 15, true)), "");
}

TEST_F(Df410MenuTest, EntriesOfTheValueKeys) {
    Board("{}");
    // Info and the debug level are hexadecimal, an empty answer keeps them; X is checked. A
    // lane is one of the module's transceiver channels: another is refused and asked again.
    Run(0x0100, {"i", "1a\r", "d", "2F\r", "d", "\r", "x", "305\r", "m", "-3\r", " ", "21\r"});
    EXPECT_EQ(Values(), (std::vector<std::string>{"0300", "00", "30", "00", "21", "001A", "2F"}));
    EXPECT_EQ(Errors(), std::vector<std::string>{"Number out of range, not taken: -3"});
    Board("{}");
    Run(0x0100, {"i", "\r"});
    EXPECT_EQ(Cols(6, 51, 54), "0003");
}

TEST_F(Df410MenuTest, BoardWithoutRetimerShowsTheTimedMessageAndLeavesTheGraphicsWindow) {
    Board(R"({"type": 2, "variant": 0})");
    // The screen of the last board left its window open, as after Tab.
    GfxScreenInit();
    // A key pressed during the one-second line is taken by it.
    keys.Type(KeyF1);
    keys.TypeText("x", std::max(NowUs(), CurrentPorts().ClockUs()) + 500'000);
    Run(0x0000, {kLater});
    const auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].substr(errors[0].size() - 25), "  -  No DF410 on this Brd");
    EXPECT_GT(errors[0].size(), 25u); // the board's name first
    EXPECT_FALSE(GfxIsOpen());
    EXPECT_EQ(Row(1), "ZQVA DF410 Menu");
    // The one-second line.
    const auto* f = rec.FindRow(24, errors[0]);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->con.At(24, 3).bg, 12);
}

TEST_F(Df410MenuTest, KeyUSelectsTheChannelPageBeforeTheDump) {
    // The channels are counted round the four from 1, the channel taken said: 5 is the first
    // again, 0 the fourth. A number past an int is none.
    struct Case {
        std::string entry;
        int page;              // -1: refused, no page written and no dump
        std::string note = {}; // the channel taken, said
    } cases[] = {{"4", 7},
                 {"", 4},
                 {"2.4", 5},
                 {"5", 4, "Number out of range, taken as 1: 5"},
                 {"0", 7, "Number out of range, taken as 4: 0"},
                 {"99999999999", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        Board("{}");
        const int before = Rt()->Page();
        if (c.page < 0)
            Run(0x0000, {"u", c.entry + "\r", " "}); // the space answers the refusal
        else
            Run(0x0000, {"u", c.entry + "\r", "q"});
        EXPECT_NE(rec.FindRow(19, " Select DF410 Channel (1-4) [1]:? " + c.entry), nullptr);
        EXPECT_EQ(Pic(0).mode, sim::IfPic::Mode::App);
        if (c.page < 0) {
            // Never the channel of the number's low bits.
            EXPECT_TRUE(Writes().empty());
            EXPECT_EQ(Rt()->Page(), before);
            EXPECT_EQ(Errors(), std::vector<std::string>{"Number out of range, not taken: " + c.entry});
        } else {
            EXPECT_EQ(Writes(), (std::vector<RegVal>{{0xFF, c.page}}));
            EXPECT_EQ(Rt()->Page(), c.page - 4);
            EXPECT_TRUE(Errors().empty());
            EXPECT_EQ(rec.Anywhere("Number out of range"), !c.note.empty());
            if (!c.note.empty()) {
                EXPECT_TRUE(rec.Anywhere(c.note)) << c.note;
            }
        }
    }
    // No retimer board: no question, nothing sent in debug mode.
    Board(R"({"type": 2, "variant": 0})");
    Run(0x0000, {"u", "n", "e", "t"});
    EXPECT_EQ(Pic(0).debugCmds, 0);
    EXPECT_EQ(rec.FindRow(19, " Select DF410 Channel"), nullptr);
}

// The tool keys and the F-key on a board the detection never heard (silent from power-up):
// each key names it once and sends it nothing.
TEST_F(Df410MenuTest, ToolKeysNameABoardNeverHeard) {
    // Asked again at each key, and (rescan off, top menu key S) left unasked.
    for (const int rescan : {1, 0}) {
        SCOPED_TRACE(rescan);
        Board(R"({"silent": true})");
        // As the detection leaves it.
        gTqvaPresPat &= ~1;
        gTqvaMutePat |= 1;
        gEnRescanTqva = rescan;
        keys.TypeText("u n e t ");
        keys.Type(KeyF1);
        // F1's message is answered once shown: typed with F1, the key would be typed ahead
        // of the screen asked for, and dropped.
        keys.TypeText(" ", std::max(NowUs(), CurrentPorts().ClockUs()) + 100'000'000);
        Run(0x0000, {});
        gEnRescanTqva = 1;
        // The four tools, and F1 choosing the board's retimer: nothing is said of its chips.
        EXPECT_EQ(Errors(), std::vector<std::string>(5, "No Tqva Board Detected - Board A"));
        EXPECT_EQ(Pic(0).Acted(), 0);
        EXPECT_EQ(rec.FindRow(19, " Select DF410 Channel"), nullptr);
    }
}

TEST_F(Df410MenuTest, KeyThreeSetsUpChannelZeroOfTheRetimerOnBusTwo) {
    Board(R"({"type": 5, "i2c": [{"bus": 2, "address": 48, "kind": "retimer"}]})");
    // Each mode is five bits: one past them is refused and asked for again, never cut.
    Run(0x0000, {"3", "35\r", " ", "3\r", "-2\r", " ", "30\r"}); // a space answers each refusal
    sim::Retimer& rt = *Rt(2);
    EXPECT_EQ(rt.Page(), 0);
    EXPECT_EQ(rt.Reg(0, 0x08) & 0x1F, 3);
    EXPECT_EQ(rt.Reg(0, 0x1F) & 0x1F, 30);
    EXPECT_EQ(rt.Reg(0, 0x1E) & 0xF0, 0x90);
    EXPECT_EQ(Rt(0)->log.size(), 0u);
    // The target stays on that retimer.
    EXPECT_EQ(Cols(5, 18, 19), "02");
    EXPECT_EQ(Cols(6, 18, 19), "30");
    EXPECT_EQ(Pic(0).mode, sim::IfPic::Mode::App);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Number out of range, not taken: 35",
                                                  "Number out of range, not taken: -2"}));
}

TEST_F(Df410MenuTest, BusScanListsTheDevicesOfEachBus) {
    Board(R"({"type": 5})");
    Run(0x0000, {"n", " "});
    const auto* f = rec.FindRow(1, "Scan I2C device on TQVA board");
    ASSERT_NE(f, nullptr);
    const auto* done = rec.FindRow(7, " Scan I2C Bus:0x03 -> ");
    ASSERT_NE(done, nullptr);
    auto row = [&](int r) { return RTrim(done->con.RowText(r)); };
    EXPECT_EQ(row(4), " Scan I2C Bus:0x00 -> 30 AE");
    EXPECT_EQ(row(5), " Scan I2C Bus:0x01 -> 6E A0 A2");
    EXPECT_EQ(row(6), " Scan I2C Bus:0x02 -> A0 A2");
    EXPECT_EQ(done->con.At(4, 2).fg, 15);
    EXPECT_EQ(done->con.At(4, 23).fg, 10);
    EXPECT_EQ(Pic(0).mode, sim::IfPic::Mode::App);

    // The RWN board: buses 0-2, then its SFP buses 0x10 to 0x21.
    Board(R"({"type": 64})");
    Run(0x0000, {"n", " "});
    std::vector<std::string> lines;
    for (const auto& fr : rec.frames) {
        lines.clear();
        for (int r = 1; r <= 25; ++r) {
            const std::string t = fr.con.RowText(r);
            if (t.rfind(" Scan I2C Bus:0x", 0) == 0) lines.push_back(t.substr(16, 2));
        }
        if (lines.size() == 21) break;
    }
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines[2], "02");
    EXPECT_EQ(lines[3], "10");
    EXPECT_EQ(lines[20], "21");
}

TEST_F(Df410MenuTest, BusScanOfABusFullOfDevicesStaysInsideTheScreen) {
    // 30 more devices on bus 2: after the bus's label, nineteen addresses reach column 79,
    // and the next starts a row.
    std::string devices;
    for (int a = 0x10; a <= 0x4A; a += 2)
        devices += R"(, {"bus": 2, "kind": "eeprom", "address": )" + std::to_string(a) + "}";
    Board(R"({"type": 5, "i2c": [)" + devices.substr(2) + "]}");
    WrapWatch wraps;
    Run(0x0000, {"n", " "});
    EXPECT_EQ(wraps.Found(), "");
    const auto* done = rec.FindRow(8, " Scan I2C Bus:0x03 -> ");
    ASSERT_NE(done, nullptr);
    auto row = [&](int r) { return RTrim(done->con.RowText(r)); };
    EXPECT_EQ(row(6).substr(0, 28), " Scan I2C Bus:0x02 -> 10 12 ");
    EXPECT_EQ(row(6).substr(76), "34");
    EXPECT_EQ(row(7), "36 38 3A 3C 3E 40 42 44 46 48 4A A0 A2");
}

TEST_F(Df410MenuTest, SfpProbeLoopNeedsAnRwnBoard) {
    Board(R"({"type": 5})");
    Run(0x0000, {"t", " "});
    EXPECT_EQ(Errors(), std::vector<std::string>{"No RWN detected"});
    EXPECT_NE(rec.FindRow(1, "Scan I2C on RWN SFP#1 Bottom"), nullptr);
    EXPECT_EQ(Pic(0).mode, sim::IfPic::Mode::App);

    // On an RWN board it probes until a key, which goes no further.
    Board(R"({"type": 64})");
    keys.Type("t");
    keys.Type("g", 3000000);
    Run(0x0000, {});
    EXPECT_TRUE(Errors().empty());
    EXPECT_GT(Pic(0).i2cCmds, 3);
    EXPECT_EQ(Pic(0).mode, sim::IfPic::Mode::App);
    EXPECT_EQ(Cols(6, 51, 54), "0003"); // G never chose a target
}

TEST_F(Df410MenuTest, KeySStartsTheTwoTestStreams) {
    Board("{}");
    Run(0x0000, {"s"});
    EXPECT_NE(rec.FindRow(16, " Start Streaming NOCOMP_10G ..."), nullptr);
    auto& udp = *Mod(0).udp;
    const auto& w = udp.writes;
    ASSERT_GE(w.size(), 6u);
    using W = std::pair<uint32_t, uint32_t>;
    const uint32_t oui = gMacOui & 0xFFFFFF;
    EXPECT_EQ(std::vector<W>(w.begin(), w.begin() + 4),
              (std::vector<W>{{0x132C, oui >> 8}, {0x1328, (oui & 0xFF) << 24 | 0x01C000}, {0x1338, 14}, {0x1378, 14}}));
    EXPECT_EQ(std::vector<W>(w.end() - 2, w.end()), (std::vector<W>{{0x137C, 7}, {0x133C, 9}}));
    EXPECT_TRUE(udp.core(0).resolved);
    EXPECT_TRUE(udp.core(1).resolved);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Df410MenuTest, EepromDumpAndSfpStatusOpenOnTheTarget) {
    Board("{}");
    // The first SFP cage's identity EEPROM.
    Run(0x0000, {"b", "1\r", "a", "a0\r", "e", KeyEsc});
    bool part = false;
    for (const auto& f : rec.frames)
        for (int r = 1; r <= 25 && !part; ++r) part = f.con.RowText(r).find("SDI-12G") != std::string::npos;
    EXPECT_TRUE(part);
    EXPECT_GT(Pic(0).debugCmds, 0);
    EXPECT_EQ(Pic(0).mode, sim::IfPic::Mode::App);
    EXPECT_TRUE(Errors().empty());

    Board("{}");
    Run(0x0000, {KeyF9, KeyEsc});
    EXPECT_NE(rec.FindRow(1, "SFP Status T9b"), nullptr);
    EXPECT_EQ(Row(1), "ZQVA DF410 Menu");
}

// What the screen shows each time the program reads the keyboard a while after a key was
// taken: the sweep takes the first such read as the screen the key ended on.
class ScreenAtEachRead : public Keyboard {
public:
    ScreenAtEachRead(ScriptedKeyboard& keys, std::string watched, std::function<void()> atKey)
        : keys_(keys), watched_(std::move(watched)), atKey_(std::move(atKey)) {}
    std::string Inkey() override {
        const uint64_t now = std::max(NowUs(), CurrentPorts().ClockUs());
        if (taken_ && now >= takenAt_ + kGapUs) rows.push_back({ScreenText(1), ScreenText(2)});
        std::string k = keys_.Inkey();
        if (!taken_ && k == watched_) {
            taken_ = true;
            takenAt_ = now;
            if (atKey_) atKey_();
        }
        return k;
    }
    bool KeyWaiting() override { return keys_.KeyWaiting(); }
    std::string PeekKey() override { return keys_.PeekKey(); }
    bool Exhausted() override { return keys_.Exhausted(); }
    // Rows 1 and 2 at each read from the sweep's gap between keys (60 ms) after the key on.
    std::vector<std::pair<std::string, std::string>> rows;

private:
    static constexpr uint64_t kGapUs = 60'000;
    uint64_t takenAt_ = 0;
    ScriptedKeyboard& keys_;
    std::string watched_;
    std::function<void()> atKey_;
    bool taken_ = false;
};

// The retimer screen dropped the keys typed ahead first thing as it opened, at a blank screen
// (or, moved to by F1-F8, the last retimer's figures) after the board had been looked for: a
// board that dropped out for 300 ms made that look long enough for a sweep to take the blank
// screen, naming nothing, as where G, g or F1 ended, and the last retimer's label as where F3
// ended. The keys typed ahead are now dropped as the screen is asked for, and every read of
// the keyboard after the key finds the screen of the retimer chosen drawn, whether the board
// dropped out or not. A key typed while the screen opens is the technician's and is kept.
TEST_F(Df410MenuTest, EveryKeyReadAfterAChoosingKeyFindsTheRetimerScreenDrawn) {
    const std::string kG = "g";
    struct Case {
        std::vector<std::string> keys; // the last is watched
        int dropSlot;                  // the board that drops out for 300 ms as it is taken, -1 none
        const char* label;
    } const cases[] = {
        {{kG}, -1, " DF410 xxx 1:----"},          {{kG}, 0, " DF410 xxx 1:----"},
        {{"G"}, 0, " DF410 xxx 1:----"},          {{KeyF1}, 0, " DF T9B-A 1:S2Tx"},
        {{kG, kLater, KeyF3}, 2, " DF T9B-C 1:S2Tx"}, {{kG, kLater, KeyF3}, -1, " DF T9B-C 1:S2Tx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.keys.back() == KeyF3 ? std::string("F3") : c.keys.back() == KeyF1 ? "F1" : c.keys.back()) +
                     (c.dropSlot < 0 ? ", healthy" : ", board " + std::string(1, char('A' + c.dropSlot)) + " dropping out"));
        Board("{}");
        ScreenAtEachRead reads(keys, c.keys.back(), [&] {
            if (c.dropSlot >= 0) Pic(c.dropSlot).DropFor(300'000);
        });
        SetKeyboard(&reads);
        // Q leaves the screen two seconds after the key, then the menu.
        Run(0x0000, [&] {
            std::vector<std::string> k = c.keys;
            k.push_back(kLater);
            k.push_back("q");
            return k;
        }());
        SetKeyboard(&keys);
        ASSERT_FALSE(reads.rows.empty());
        // Up to Q: the screen's reads, each over the retimer screen drawn.
        for (const auto& [row1, row2] : reads.rows) {
            if (row1.rfind("ZQVA DF410 Menu", 0) == 0) break;
            EXPECT_EQ(row1.rfind(c.label, 0), 0u) << row1;
            EXPECT_EQ(row2.rfind(" HEO/VEO", 0), 0u) << row2;
        }
        EXPECT_TRUE(Errors().empty());
    }

    // X (the other lane) typed ahead with G is dropped; typed while the first turn reads the
    // board and the module (a few tens of ms on a healthy unit), it is kept for the screen.
    for (const bool typedAhead : {true, false}) {
        SCOPED_TRACE(typedAhead ? "x typed ahead" : "x typed as the screen opens");
        Board("{}");
        keys.TypeText("g");
        const uint64_t t0 = std::max(NowUs(), CurrentPorts().ClockUs());
        keys.TypeText("x", typedAhead ? 0 : t0 + 40'000);
        keys.TypeText("q", t0 + 2'000'000);
        Run(0x0000, {});
        const auto* shown = rec.FindRow(7, " +00 +00 +00 +00");
        ASSERT_NE(shown, nullptr);
        std::string lanes;
        for (const auto& f : rec.frames)
            if (RTrim(f.con.RowText(2)).rfind(" HEO/VEO", 0) == 0) {
                const std::string lane = f.con.RowText(7).substr(77, 2);
                if (lanes.empty() || lanes.substr(lanes.size() - 2) != lane) lanes += lane;
            }
        EXPECT_EQ(lanes, typedAhead ? "17" : "1719");
    }
}

// ---- Status log from the menu ----------------------------------------------------------------

TEST_F(Df410MenuTest, DebugLevelOpensTheStatusLogWhichEmptiesTheOldFile) {
    Board("{}");
    {
        std::ofstream old(progDir / "Df410_log.txt", std::ios::binary);
        old << "old run\r\nold run\r\n";
    }
    Run(0x0000, {"d", "1\r", "g", KeyEsc});
    EXPECT_NE(rec.FindRow(19, " Zqva_DF410_Debug - Debug Level1"), nullptr);
    EXPECT_EQ(Row(1), "ZQVA DF410 Menu");
    std::ifstream in(progDir / "Df410_log.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("old run"), std::string::npos);
    EXPECT_EQ(text.size(), 78u); // one sample, then Esc
    EXPECT_EQ(Pic(0).mode, sim::IfPic::Mode::App);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Df410MenuTest, StatusLogWithoutAnswerEndsAfterTheFirstFailedTransfer) {
    struct Case {
        const char* board;
        std::vector<std::string> errors;
        bool silent = false;
    } cases[] = {
        {R"({"i2c": [{"bus": 0, "address": 48, "fitted": false}]})", {"I2C error  Add30 Bus00 - Board A"}},
        // A silent PIC: the wait's time-out; the transfer's own message would be the board's
        // second within the step.
        {R"({"debug_silent": true})", {"Zqva_ComWait - Timout Error 0-1 - Board A"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.board);
        Board(c.board);
        Run(0x0000, {"d", "1\r", "g", " ", " "});
        EXPECT_EQ(Errors(), c.errors);
        EXPECT_EQ(Row(1), "ZQVA DF410 Menu");
        EXPECT_EQ(std::filesystem::file_size(progDir / "Df410_log.txt"), 0u);
        // A PIC deaf in debug mode never heard the rate change either, so only the board
        // without a retimer is back in its application.
        if (!c.silent) {
            EXPECT_EQ(Pic(0).mode, sim::IfPic::Mode::App);
        }
    }
}

} // namespace
} // namespace k7q::test
