// The retimer board's menu (T9B_8Z) driven by keys against the simulated board: the link
// it sets up, the PIC's ports and I2C buses, the SFP tools' bus, and the stream start's
// writes into the base FPGA.
#include "i2c_fixture.h"
#include "ifboard/chipmenus.h"
#include "menu_fixture.h"
#include "sim/ifpic.h"
#include "sim/udpcore.h"
#include "state/globals.h"
#include "support/wrapwatch.h"
#include "ui/numtext.h"

#include <utility>
#include <vector>

namespace k7q::test {
namespace {

class Df410TqvaMenuTest : public IfMenuTest {
protected:
    void SetUp() override {
        IfMenuTest::SetUp();
        // Two retimer boards in their application at 115200, as after a power-up.
        UseBoards("");
    }
    // Slots 4-6 carry retimer boards of revisions 1-3; extra keys for slot 4.
    void UseBoards(const std::string& slot4Extra) {
        Use(R"({"ifboards": {"slots": {"4": {"family": "TQVA", "type": 4)" + slot4Extra +
            R"(}, "5": {"family": "TQVA", "type": 4, "revision": 2}, "6": {"family": "TQVA", "type": 4, "revision": 3}}}})");
        int sx = 0;
        QZ27x_IniRegMap(sx);
    }
    void On(int slot, int active = 0xFF) {
        Select(slot, active);
        Sent(slot);
        rec.frames.clear();
    }
    // Runs the menu until the keys run out, then lets the characters still on the line
    // reach the PIC.
    void Run() {
        RunScreen(Tqva_DF410_Menu);
        SleepMsFixed(5);
        Tqva_ComLoc();
    }
    // How often the link set-up ran on a slot: its debug-mode command (framed command 3).
    int Setups(int slot) { return static_cast<int>(Frames(slot, 3).size()); }
    // The last frame that showed the text on the row.
    const ScreenRecorder::Frame* Last(int row, const std::string& text) {
        for (auto it = rec.frames.rbegin(); it != rec.frames.rend(); ++it)
            if (it->con.RowText(row).find(text) != std::string::npos) return &*it;
        return nullptr;
    }
    // The 32-bit writes into the selected module's FPGA, in order, from the first write to
    // the address given.
    std::vector<std::pair<uint32_t, uint32_t>> Writes32From(int slot, uint32_t first) {
        std::vector<std::pair<uint32_t, uint32_t>> v;
        for (const auto& r : Mod(slot).log) {
            if (r.cmd != 0x13) continue;
            if (v.empty() && r.addr != first) continue;
            v.push_back({r.addr, r.data});
        }
        return v;
    }
};

TEST_F(Df410TqvaMenuTest, LinkSetUpRunsOnEntryAfterSpaceAndAfterAModuleKey) {
    On(6, 0xEF); // module 4 (F5) not active
    EXPECT_EQ(Pic(6).mode, sim::IfPic::Mode::App);
    keys.Type(" ");
    Run();
    // Entry and space: detection, identity, debug mode, then both ends at 320000.
    EXPECT_EQ(Setups(6), 2);
    EXPECT_EQ(Pic(6).mode, sim::IfPic::Mode::Debug);
    EXPECT_EQ(Pic(6).Baud(), 320000);
    EXPECT_EQ(Row(1).substr(0, 17), "T9B_8Z DS125DF410");
    EXPECT_EQ(Cols(1, 60, 75), "<F1-F8> Module:7");
    EXPECT_EQ(CellAt(1, 75).fg, 14);
    EXPECT_EQ(Row(2), "------------------");
    EXPECT_EQ(Row(4).substr(0, 8), " T04_A3 ");
    EXPECT_EQ(CellAt(4, 2).fg, 14);
    EXPECT_EQ(Row(11), " <G> Start 10Gbe Streaming (PHY link must be present)");
    EXPECT_EQ(Row(16), "");
    EXPECT_EQ(Row(17), " <U> I2C Dump");
    EXPECT_TRUE(Errors().empty());

    // F5: slot 4 is not active, so the next active one (5) is selected and set up.
    keys.Type(KeyF5);
    Run();
    EXPECT_EQ(gCurMod, 5);
    EXPECT_EQ(Setups(5), 1);
    EXPECT_EQ(Pic(5).mode, sim::IfPic::Mode::Debug);
    EXPECT_EQ(Pic(5).Baud(), 320000);
    EXPECT_EQ(Cols(1, 60, 75), "<F1-F8> Module:6");
    EXPECT_EQ(Row(4).substr(0, 8), " T04_A2 ");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Df410TqvaMenuTest, AllModulesSelectedShowsAStar) {
    On(4);
    int all = -1;
    VSelMod(all);
    Run();
    EXPECT_EQ(Cols(1, 60, 75), "<F1-F8> Module:*");
    EXPECT_EQ(CellAt(1, 75).fg, 14);
}

TEST_F(Df410TqvaMenuTest, SilentPicShowsUnknownIdentity) {
    UseBoards(R"(, "silent": true)");
    On(4);
    gComTimOut = 1;
    for (int i = 0; i < 40; ++i) keys.Type(KeyEsc); // the time-outs take keys; the last leaves
    try {
        Tqva_DF410_Menu();
    } catch (const NoMoreKeys&) {
    }
    rec.Finish();
    ASSERT_NE(Last(1, "T9B_8Z DS125DF410"), nullptr);
    EXPECT_EQ(RTrim(Last(1, "T9B_8Z DS125DF410")->con.RowText(4)), " Unknown");
}

TEST_F(Df410TqvaMenuTest, SfpDirectionKeysWriteBothPortDirections) {
    struct Case {
        std::string key;
        int dirA, dirB;
    } cases[] = {{"O", 0xF9, 0x32}, {"i", 0xFD, 0x2A}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        On(4);
        Pic(4).portDir = {0xFF, 0xFF, 0xFF};
        keys.Type(c.key);
        Run();
        EXPECT_EQ(Pic(4).portDir[0], c.dirA);
        EXPECT_EQ(Pic(4).portDir[1], c.dirB);
        EXPECT_EQ(Pic(4).portDir[2], 0xFF);
    }
}

TEST_F(Df410TqvaMenuTest, PortStatusShowsThePortsInPrintZones) {
    On(4);
    // Every pin an output: the ports read back their latches.
    Pic(4).portDir = {0, 0, 0};
    Pic(4).portLatch = {0x5A, 0xC3, 0x0F};
    keys.Type("s");
    Run();
    EXPECT_EQ(Row(1), "PIC Port status:");
    EXPECT_EQ(Row(2), "5A            C3            0F");
}

TEST_F(Df410TqvaMenuTest, BusScanListsWhatAnswersOnEachBus) {
    On(4);
    keys.Type("1");
    Run();
    // What the board carries: the retimer on bus 0, SFP1's EEPROMs and 0x6E on bus 1, SFP2's
    // on bus 2.
    for (int bus = 0; bus < 3; ++bus) {
        std::string want;
        for (int a = 0; a < 256; a += 2)
            if (Pic(4).I2cAt(bus, a)) want += HexZ(static_cast<uint32_t>(a), 2) + "  ";
        EXPECT_EQ(Row(1 + 3 * bus), "Scan I2C Bus:" + std::to_string(bus));
        EXPECT_EQ(Row(2 + 3 * bus), RTrim(want));
        EXPECT_EQ(Row(3 + 3 * bus), "");
    }
    EXPECT_NE(Row(2).find("30  "), std::string::npos);
    EXPECT_NE(Row(5).find("6E  A0  A2"), std::string::npos);
    EXPECT_EQ(Row(8).substr(0, 6), "A0  A2");
    // 128 probes on each bus, then the bus is 0 again.
    std::vector<int> probes(3);
    for (const auto& f : I2cFrames(Sent(4)))
        if (f.bus < 3) ++probes[f.bus];
    EXPECT_EQ(probes, (std::vector<int>{128, 128, 128}));
    EXPECT_EQ(gPicI2cBus, 0);
}

TEST_F(Df410TqvaMenuTest, ScanOfAnEmptyBusShowsOnlyItsLineAndTwoEmptyLines) {
    UseBoards(R"(, "i2c": [{"bus": 2, "address": "0xA0", "fitted": false}, {"bus": 2, "address": "0xA2", "fitted": false}])");
    On(4);
    keys.Type("1");
    Run();
    EXPECT_EQ(Row(7), "Scan I2C Bus:2");
    EXPECT_EQ(Row(8), "");
    EXPECT_EQ(Row(9), "");
}

TEST_F(Df410TqvaMenuTest, ScanOfABusFullOfDevicesStaysInsideTheScreen) {
    // 30 more devices on bus 2: twenty addresses fill a row to column 80, the next starts a row.
    std::string devices;
    for (int a = 0x10; a <= 0x4A; a += 2)
        devices += R"(, {"bus": 2, "kind": "eeprom", "address": )" + std::to_string(a) + "}";
    UseBoards(R"(, "i2c": [)" + devices.substr(2) + "]");
    On(4);
    keys.Type("1");
    WrapWatch wraps;
    Run();
    EXPECT_EQ(wraps.Found(), "");
    EXPECT_EQ(Row(7), "Scan I2C Bus:2");
    EXPECT_EQ(Row(8).substr(0, 8), "10  12  ");
    EXPECT_EQ(Row(8).substr(76), "36");
    EXPECT_EQ(Row(9), "38  3A  3C  3E  40  42  44  46  48  4A  A0  A2");
    EXPECT_EQ(Row(10), "");
}

// The SFP tools work on bus 1; the menu and the retimer screens behind it on bus 0 again.
TEST_F(Df410TqvaMenuTest, SfpToolsUseBusOneAndLeaveBusZero) {
    struct Case {
        std::vector<std::string> keys; // the tool's key, its way out, E, a key for the link check's message (SFP1 is
                                       // plugged), and Q
        int device;
    } cases[] = {{{"U", "q", "E", "x", "q"}, 0x6E}, {{"2", KeyEsc, "E", "x", "q"}, 0xA0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys[0]);
        On(4);
        for (const auto& k : c.keys) keys.Type(k);
        Run();
        EXPECT_EQ(gPicI2cBus, 0);
        int reached = 0;
        const auto frames = I2cFrames(Sent(4));
        for (const auto& f : frames) {
            if (!(f.flags & 1) || f.wr.empty() || (f.wr[0] & 0xFE) != c.device) continue;
            ++reached;
            EXPECT_EQ(f.bus, 1);
        }
        EXPECT_GT(reached, 0);
        // The retimer screen that follows talks to its chip on bus 0.
        int retimer = 0;
        for (const auto& f : frames) {
            if (!(f.flags & 1) || f.wr.empty() || (f.wr[0] & 0xFE) != 0x30) continue;
            ++retimer;
            EXPECT_EQ(f.bus, 0);
        }
        EXPECT_GT(retimer, 0);
        EXPECT_TRUE(Shown(1, "T9B_8Z DS125DF410"));
    }
}

TEST_F(Df410TqvaMenuTest, StreamStartsWriteTheEnginesThenRunTheLoop) {
    struct Case {
        std::string key;
        uint32_t control;
        bool debug;
    } cases[] = {{"G", 0x20, false}, {"*", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        On(4);
        Mod(4).log.clear();
        Mod(4).udp->writes.clear();
        keys.Type(c.key);
        Run();
        const auto w = Writes32From(4, 0x132C);
        ASSERT_GE(w.size(), 5u + 128u + 1u);
        // The HPS MAC address from the OUI 02-4B-37, then the switch and both bandwidths.
        const std::vector<std::pair<uint32_t, uint32_t>> head(w.begin(), w.begin() + 5);
        EXPECT_EQ(head, (std::vector<std::pair<uint32_t, uint32_t>>{
                            {0x132C, 0x024B}, {0x1328, 0x3701C000}, {0x100C, c.control}, {0x1338, 14}, {0x1378, 14}}));
        // Every multicast row of both engines opened.
        std::vector<std::pair<uint32_t, uint32_t>> rows, opened(w.begin() + 5, w.begin() + 5 + 128);
        for (uint32_t row = 0; row < 32; ++row)
            rows.insert(rows.end(), {{0x1324, 128 + row}, {0x1330, 0xFFFFFFFF}, {0x1364, 128 + row}, {0x1370, 0xFFFFFFFF}});
        EXPECT_EQ(opened, rows);
        // Then the loop: SFP2's engine loaded first, both streams started.
        EXPECT_EQ(w[5 + 128], std::make_pair(0x1360u, 135u));
        EXPECT_EQ(Mod(4).udp->Written(0x133C), 9u);
        EXPECT_EQ(Mod(4).udp->Written(0x137C), 7u);
        // The outcome stays on the screen until a key.
        const ScreenRecorder::Frame* end = Last(25, "Press any key to continue");
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(end->con.RowText(18).substr(0, 27), "Wait 1 seconds so that SFP2");
        EXPECT_EQ(RTrim(end->con.RowText(23)), "Start Streaming on SFP1!");
        EXPECT_EQ(RTrim(end->con.RowText(24)), "Start Streaming on SFP2!");
        EXPECT_EQ(rec.FindRow(1, "Debug") != nullptr, c.debug);
        EXPECT_TRUE(Errors().empty());
        rec.frames.clear();
    }
}

} // namespace
} // namespace k7q::test
