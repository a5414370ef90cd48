/*
 * Drives the SDI-over-IP menu and its older form through queued keystrokes and checks what reaches
 * simulated module 0. A test queues keys, runs the menu until they run out, then compares three
 * records: the module's command log, the state of its simulated receivers, engines and transceiver
 * channels, and the recorded console frames. Module state and channel globals carry over from one
 * menu run to the next within a test, so an earlier key can prepare a later one. The command log
 * also grows across runs, so a test that judges one key alone clears it first. The older form's
 * tests add the eye sweep, whose output file is checked byte by byte.
 */
#include "transceiver/sdiip.h"

#include "platform/files.h"
#include "platform/gfx.h"
#include "platform/time.h"
#include "sim/smpte2022.h"
#include "sim/udpcore.h"
#include "state/globals.h"
#include "transceiver/xcvrfield.h"
#include "ui/numtext.h"
#include "xcvr_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace k7q::test {
namespace {

constexpr uint32_t kGroups[4] = {0xE100000A, 0xE100000D, 0xE100000B, 0xE100000E};

class SdiIpTest : public XcvrTest {
protected:
    sim::Smpte2022& Smpte() { return *Mod(0).smpte; }
    sim::UdpCores& Udp() { return *Mod(0).udp; }
    // Takes the later of the two clocks, so a key scheduled at Now() plus a delay lies ahead of
    // both.
    uint64_t Now() { return std::max(NowUs(), unit().NowUs()); }
    void Menu() {
        RunUntilKeysRunOut([] { Test10GbeMenu(); });
    }
    // Writes of any width to an address range, in order.
    std::vector<std::pair<uint32_t, uint32_t>> WritesIn(uint32_t first, uint32_t last) {
        // Keeps both write commands in log order, so comparing the whole vector checks the
        // sequence and the absence of extra writes as well as the values.
        std::vector<std::pair<uint32_t, uint32_t>> v;
        for (const auto& r : Mod(0).log)
            if ((r.cmd == 0x13 || r.cmd == 0x0A) && r.addr >= first && r.addr <= last)
                v.push_back({r.addr, r.data});
        return v;
    }
    // Counts only command 0x0A and keeps the low byte. A 32-bit write to the same address does not
    // show up here.
    std::vector<uint32_t> Writes8(uint32_t addr) {
        std::vector<uint32_t> v;
        for (const auto& r : Mod(0).log)
            if (r.cmd == 0x0A && r.addr == addr) v.push_back(r.data & 0xFF);
        return v;
    }
    // Both engines loaded and the loop streaming, through the menu's own L key.
    void LoopUp() {
        // The space answers the key prompt that follows the loop's messages; without it the menu
        // would still be waiting there.
        keys.TypeText("L ");
        Menu();
    }
    // The four status lines of the packet-buffer screen as the last frame showing it had them.
    // The last frame with the text in a row (any row for 0), or nullptr.
    const ScreenRecorder::Frame* LastWith(int row, const std::string& text) {
        // Searches backwards so that the newest picture wins over earlier drawings of the same
        // text. The result points into rec.frames, so fetch it again after anything that clears or
        // adds frames.
        for (auto f = rec.frames.rbegin(); f != rec.frames.rend(); ++f)
            for (int r = row ? row : 1; r <= (row ? row : 25); ++r)
                if (f->con.RowText(r).find(text) != std::string::npos) return &*f;
        return nullptr;
    }
    std::vector<std::string> StatusLines() {
        for (auto f = rec.frames.rbegin(); f != rec.frames.rend(); ++f)
            if (f->con.RowText(2).find("-== Channel 0 Status ==-") != std::string::npos) {
                std::vector<std::string> v;
                // Each channel's block is five rows high: headings on rows 2, 7, 12 and 17, values
                // three rows below on 5, 10, 15 and 20.
                for (int i = 0; i < 4; ++i) v.push_back(f->con.RowText(5 + 5 * i));
                return v;
            }
        return {};
    }
};

TEST_F(SdiIpTest, ReceivingIsSwitchedOnStepByStepAndOffKeepingTheGroups) {
    keys.Type("E");
    Menu();
    std::vector<std::pair<uint32_t, uint32_t>> expected;
    // Expects one register written on all four receivers before the next register is touched.
    // Offset 0x08, for example, gives 0x1428, 0x1468, 0x14A8 and 0x14E8.
    auto step = [&](uint32_t off, auto value) {
        for (uint32_t i = 0; i < 4; ++i) expected.push_back({0x1420 + 0x40 * i + off, value(i)});
    };
    step(0x00, [](uint32_t) { return 15u; });
    step(0x10, [](uint32_t) { return 2u; });
    // The groups go in while control and mode still hold their first values, 15 and 2. The values
    // 18 and 0x20005 that switch receiving on come last.
    step(0x08, [](uint32_t i) { return kGroups[i]; });
    step(0x14, [](uint32_t) { return 0u; });
    step(0x00, [](uint32_t) { return 18u; });
    step(0x10, [](uint32_t) { return 0x20005u; });
    // The range is wider than the registers expected, which end at 0x14F4, so a stray write nearby
    // fails the test too.
    EXPECT_EQ(WritesIn(0x1400, 0x157F), expected);

    keys.Type("X");
    Menu();
    // Switching off returns control and mode to the values that the first two steps of switching
    // on wrote, while the groups stay loaded.
    for (int i = 0; i < 4; ++i) {
        const auto& rx = Smpte().rx(i);
        EXPECT_EQ(rx.control, 15u) << i;
        EXPECT_EQ(rx.mode, 2u) << i;
        EXPECT_EQ(rx.group, kGroups[i]) << i;
        EXPECT_EQ(rx.phase, 0u) << i;
    }
}

TEST_F(SdiIpTest, StreamingSetsTheSixStreamsUpAndSwitchesTheChannelsOnAndOff) {
    keys.Type("F");
    Menu();
    const uint32_t dest[6] = {0xE100000A, 0xE100000D, 0xE100000B, 0xE100000E, 0xE100000C, 0xE100000F};
    for (int k = 0; k < 6; ++k) {
        const int engine = k % 2 == 0 ? 1 : 0; // even streams on SFP2
        EXPECT_TRUE(Smpte().StreamOf(engine, k).set) << k;
        EXPECT_EQ(Smpte().StreamOf(engine, k).dest, dest[k]) << k;
        // engine ^ 1 is the other engine: a stream set up on both would be sent twice.
        EXPECT_FALSE(Smpte().StreamOf(engine ^ 1, k).set) << k;
        EXPECT_EQ(Smpte().TxControl(k), k % 2 == 0 ? 0x20u : 0x10u) << k;
    }
    // SFP2's engine gets its even stream numbers through 0x1354, one select per stream.
    EXPECT_EQ(Writes32(0x1354), (std::vector<uint32_t>{0, 2, 4}));
    EXPECT_EQ(Writes32(0x130C), (std::vector<uint32_t>{0xC222C111, 0xC444C333, 0xC666C555}));
    // Off first, then on; nothing touches the engines' command byte or control word.
    EXPECT_EQ(Writes32(0x1440), (std::vector<uint32_t>{0, 0x10}));
    EXPECT_TRUE(Writes8(0x133C).empty());
    EXPECT_TRUE(Writes32(0x1320).empty());

    keys.Type("Z");
    Menu();
    for (int k = 0; k < 6; ++k) EXPECT_EQ(Smpte().TxControl(k), 0u) << k;
}

TEST_F(SdiIpTest, PacketsArriveOnlyWhileTheReceivingEngineLetsTheGroupsThrough) {
    LoopUp();
    // Streams and receivers on, hash tables still empty: nothing gets through.
    keys.TypeText("FE");
    Menu();
    // The status key comes 200 ms later, time for six frames at 30 a second, so zero counts mean
    // the packets were held back and not that none were due yet.
    keys.Type("A", Now() + 200000);
    keys.Type("Q");
    Menu();
    for (const std::string& line : StatusLines()) EXPECT_EQ(line.substr(0, 5), " 0000") << line;
    EXPECT_EQ(Smpte().rx(0).Packets(), 0u);

    // All groups let through: every channel fills frames at the stream rate.
    keys.Type("M");
    Menu();
    const uint64_t t0 = Now();
    keys.Type("A", t0 + 100000);
    keys.Type("Q");
    Menu();
    // The columns are four hex digits, the frame count as two hex digits, one digit from 0 to 7,
    // and the read page, still 0 because no "+" was pressed.
    const std::regex form(R"( [0-9A-F]{4} {12}([0-9A-F]{2}) {14}([0-7]) {15}0 *)");
    const auto lines = StatusLines();
    ASSERT_EQ(lines.size(), 4u);
    for (const std::string& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, form)) << line;
        // The count is printed in hex and the next column is its value modulo 8: 0A is frame 10,
        // which must show 2.
        const int frames = std::stoi(m[1], nullptr, 16);
        EXPECT_GE(frames, 2) << line; // 30 frames a second, 100 ms at least
        EXPECT_EQ(std::stoi(m[2]), frames & 7) << line;
    }

    // With the tables cleared again the counts stand still.
    keys.Type("N");
    Menu();
    // Read after N has taken effect. The "?" run then gives packets another chance to arrive, and
    // the final check that n is above 0 rules out a counter that never moved.
    const uint64_t n = Smpte().rx(3).Packets();
    keys.Type("?");
    Menu();
    EXPECT_EQ(Smpte().rx(3).Packets(), n);
    EXPECT_GT(n, 0u);
}

TEST_F(SdiIpTest, PacketBufferKeysMoveTheReadPageAndThePhase) {
    // E sets the receivers up and A opens the packet-buffer screen. The "+", arrow and "q" keys
    // then belong to that screen.
    keys.TypeText("EA+");
    keys.Type(KeyUp);
    keys.Type(KeyDown);
    keys.Type("q");
    Menu();
    // E writes phase 0; Up and Down come back to it; "+" writes none.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Writes32(0x1434 + 0x40 * i), (std::vector<uint32_t>{0, 1920, 0})) << i;
        // The "+" key rewrites the mode with 0x4000 added, 0x20005 becoming 0x24005, which the
        // receiver takes as read page 1. The other mode bits must survive, or receiving would
        // stop.
        EXPECT_EQ(Writes32(0x1430 + 0x40 * i), (std::vector<uint32_t>{2, 0x20005, 0x24005})) << i;
        EXPECT_EQ(Smpte().rx(i).readPage, 1) << i;
    }
    const auto lines = StatusLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].substr(0, 51), " 0000            00              0               1 ");
    EXPECT_NE(rec.FindRow(24, " <+> : Increment Read Page       <Up/Down> : Adjust output phase"), nullptr);
    EXPECT_NE(rec.FindRow(17, "                    -== Channel 3 Status ==-"), nullptr);
}

TEST_F(SdiIpTest, TestPointSelectsThenTakesTheNumber) {
    keys.TypeText("*7\r");
    Menu();
    // Exactly one write of either width reaches 0x1004, and it carries 12, not the number typed.
    // The 7 must arrive separately as the receiver's test point.
    EXPECT_EQ(WritesIn(0x1004, 0x1004), (std::vector<std::pair<uint32_t, uint32_t>>{{0x1004, 12}}));
    EXPECT_EQ(Smpte().rx(0).testPoint, 7u);
    EXPECT_NE(rec.FindRow(18, "Test point:? 7"), nullptr);
}

TEST_F(SdiIpTest, GroupHashKeyWritesAndPrintsTheSamePairs) {
    keys.TypeText("P ");
    Menu();
    // Each hash row takes two writes, a select and then its 32 bits, so entry k of the select list
    // belongs with entry k of the row list.
    const auto sel2 = Writes32(0x1364), row2 = Writes32(0x1370);
    const auto sel1 = Writes32(0x1324), row1 = Writes32(0x1330);
    ASSERT_EQ(sel2.size(), 4u);
    ASSERT_EQ(sel1.size(), 4u);
    ASSERT_EQ(row2.size(), 4u);
    ASSERT_EQ(row1.size(), 4u);
    // SFP2 first: every select comes before SFP1's.
    EXPECT_LT(std::find_if(Mod(0).log.begin(), Mod(0).log.end(), [](auto& r) { return r.addr == 0x1370; }),
              std::find_if(Mod(0).log.begin(), Mod(0).log.end(), [](auto& r) { return r.addr == 0x1324; }));
    // The printed lines under each heading are the pairs written, row in the first zone.
    const ScreenRecorder::Frame* shown = LastWith(0, "SFP1 hash table 239.0.5.1");
    ASSERT_NE(shown, nullptr);
    std::vector<std::string> text;
    for (int r = 1; r <= 25; ++r) text.push_back(shown->con.RowText(r));
    // Gives the heading's index in text, or -1 when it is missing, which the assertions below
    // catch before the index is used.
    auto under = [&](const std::string& heading) {
        auto it = std::find_if(text.begin(), text.end(),
                               [&](auto& s) { return s.find(heading) != std::string::npos; });
        return it == text.end() ? -1 : static_cast<int>(it - text.begin());
    };
    const int h2 = under("SFP2 hash table 239.0.4.1"), h1 = under("SFP1 hash table 239.0.5.1");
    ASSERT_GE(h2, 0);
    ASSERT_GE(h1, 0);
    for (int k = 0; k < 4; ++k) {
        // Selects carry the row number plus 128: row 6 is written as 134 and printed as 6. The
        // number is padded to 14 columns, then come 8 hex digits and 58 blanks, filling the
        // 80-column row.
        const std::string l2 = DecStr(static_cast<int>(sel2[k] - 128));
        EXPECT_EQ(text[h2 + 1 + k],
                  l2 + std::string(14 - l2.size(), ' ') + HexZ(row2[k], 8) + std::string(58, ' '));
        const std::string l1 = DecStr(static_cast<int>(sel1[k] - 128));
        EXPECT_EQ(text[h1 + 1 + k],
                  l1 + std::string(14 - l1.size(), ' ') + HexZ(row1[k], 8) + std::string(58, ' '));
        EXPECT_GE(sel2[k], 128u);
    }
}

TEST_F(SdiIpTest, SwitchPositionOneMovesTheKeysToChannels17And19) {
    gMacOui = 0x00A1B2; // byte 2 above 0x7F
    // Serial number 12, then switch position 2; any position but 0 is stored as 1.
    keys.TypeText("H12\r2\r");
    Menu();
    EXPECT_EQ(gSFP_pos, 1);
    EXPECT_EQ(glch_sfp1, 17);
    EXPECT_EQ(glch_sfp2, 19);
    EXPECT_EQ(Writes32(0x100C), (std::vector<uint32_t>{48}));
    EXPECT_EQ(Writes32(0x132C), (std::vector<uint32_t>{0x00A1}));
    // The low OUI byte goes on top and 8 times the serial number is added below: 0x01BD30 + 96
    // gives 0xB201BD90. With that byte above 0x7F the value does not fit a signed 32-bit integer.
    EXPECT_EQ(Writes32(0x1328), (std::vector<uint32_t>{0xB2000000u + 0x01BD30 + 8 * 12}));
    EXPECT_EQ(Writes32(0x1338), (std::vector<uint32_t>{14}));
    EXPECT_EQ(Writes32(0x1378), (std::vector<uint32_t>{14}));

    keys.TypeText("R25\r");
    Menu();
    // The log was not cleared, so the 14 written by H still precedes the new 25.
    EXPECT_EQ(Writes32(0x1338), (std::vector<uint32_t>{14, 25}));
    EXPECT_EQ(Writes32(0x1378), (std::vector<uint32_t>{14, 25}));

    keys.Type("5");
    Mod(0).log.clear();
    Menu();
    // The reconfiguration target is twice the channel number: 17 gives 34 and 19 gives 38. In
    // position 0, channels 20 and 18 give 40 and 36.
    EXPECT_EQ(Writes8(0x1000), (std::vector<uint32_t>{34, 38}));
    EXPECT_EQ(X().Rx(19).At(0x430) & 7, 5);
}

TEST_F(SdiIpTest, EqualiserAndAdaptationKeysTakeSfp1ThenSfp2) {
    for (const char* k : {"5", "9 ", "1 ", "2 "}) {
        // Cleared on each pass so that every key must select SFP1's target and then SFP2's by
        // itself.
        Mod(0).log.clear();
        keys.TypeText(k);
        Menu();
        EXPECT_EQ(Writes8(0x1000), (std::vector<uint32_t>{40, 36})) << k;
    }
    // Key 2 left both channels with manual DFE.
    EXPECT_EQ(X().Rx(20).At(0x520) & 0x1F, 0);
    // The mask covers bits 0, 2 and 4: the first two must be set and bit 4 clear.
    EXPECT_EQ(X().Rx(18).At(0x56C) & 0x15, 5);
}

TEST_F(SdiIpTest, AnAdaptationThatNeverEndsIsLeftWithEsc) {
    UseScenarioAndSelect(R"({"modules": {"slots": {"0": {"xcvr": {"adapt_never_done": true}}}}})");
    keys.Type("1");
    // One Esc abandons one channel's wait only, so each channel needs its own. They are timed 50
    // ms and 100 ms ahead to fall inside the waits, and each is followed by a key for the error
    // message.
    for (int ch = 0; ch < 2; ++ch) {
        keys.Type(KeyEsc, Now() + 50000 * (ch + 1));
        keys.Type(" "); // the message
    }
    // Answers the menu's own prompt, which still comes after both channels have failed.
    keys.Type(" ");
    Menu();
    const auto errors = Errors();
    ASSERT_EQ(errors.size(), 2u);
    for (const std::string& e : errors)
        EXPECT_NE(e.find("TimeOut 10Gbe adaptation - Rd @0x400=0x40"), std::string::npos) << e;
}

TEST_F(SdiIpTest, CounterMonitorClearsOnSpaceAndKeepsRunning) {
    keys.TypeText("G x");
    Menu();
    EXPECT_EQ(Writes32(0x1320), (std::vector<uint32_t>{0x480}));
    EXPECT_EQ(Writes32(0x1360), (std::vector<uint32_t>{0x480}));
    // The monitor drew again after the Space: its reads of SFP2's pause counter.
    int reads = 0;
    // Address 0x135C has two meanings: written, it takes the upper part of the MAC address; read,
    // it gives the pause counter. Only reads, command 0x14, count here.
    for (const auto& r : Mod(0).log) reads += r.cmd == 0x14 && r.addr == 0x135C;
    EXPECT_GE(reads, 2);
    const auto* f = rec.FindRow(8, "10Gbe Rx Pause Frame : ");
    ASSERT_NE(f, nullptr);
    // The other 10GbE menu's monitor has a framing error line on this row; this one must not.
    EXPECT_EQ(f->con.RowText(9).find("UDP TX framing error"), std::string::npos);
}

TEST_F(SdiIpTest, StreamingLoopSendsToTheLoopGroups) {
    // Expected outcome of L for one scenario: the three message rows from row 20, an empty string
    // standing for a blank row, and the command bytes written to SFP2's and SFP1's engines.
    struct Case {
        const char* scenario;
        std::vector<std::string> lines;
        std::vector<uint32_t> cmd2, cmd1;
    };
    // Bit 0 of the command byte starts streaming: 6 becomes 7 on SFP2 and 8 becomes 9 on SFP1. An
    // end that is not started lacks that last write.
    const Case cases[] = {
        {R"({})",
         {"SFP2 Streaming ready (ARP cache OK) but not started!", "Start Streaming on SFP1!",
          "Start Streaming on SFP2!"},
         {6, 6, 7},
         {8, 8, 9}},
        // SFP2's end down: a multicast group needs no ARP answer, so SFP1, whose own end is
        // up, still starts; SFP2 starts nothing.
        {R"({"modules": {"slots": {"0": {"udp": {"1": {"link_down": true}}}}}})",
         {"SFP2 Linkstatus error!", "Start Streaming on SFP1!", ""},
         {6, 6},
         {8, 8, 9}},
    };
    for (const Case& c : cases) {
        UseScenarioAndSelect(c.scenario);
        keys.TypeText("L ");
        Menu();
        // With every group let through, each end takes what the other sends, and only
        // while both ends are up.
        const bool bothUp = c.cmd2.size() == 3;
        // Counts are taken before M opens the tables, so only packets let through by M and the 10
        // ms that follow make them grow.
        const uint32_t before0 = Udp().Count(0, sim::UdpCores::kPacketOk);
        const uint32_t before1 = Udp().Count(1, sim::UdpCores::kPacketOk);
        keys.Type("M");
        Menu();
        SleepMs(10);
        EXPECT_EQ(Udp().Count(0, sim::UdpCores::kPacketOk) > before0, bothUp) << c.scenario;
        EXPECT_EQ(Udp().Count(1, sim::UdpCores::kPacketOk) > before1, bothUp) << c.scenario;
        EXPECT_EQ(Writes32(0x1350), (std::vector<uint32_t>{0xEFFF0001})) << c.scenario;
        EXPECT_EQ(Writes32(0x1310), (std::vector<uint32_t>{0xEFFF0002})) << c.scenario;
        EXPECT_EQ(Writes8(0x137C), c.cmd2) << c.scenario;
        EXPECT_EQ(Writes8(0x133C), c.cmd1) << c.scenario;
        // The SFP presets went to both channels before the addresses.
        EXPECT_EQ(X().Tx(18).At(0x424) & 0x1F, 31) << c.scenario;
        EXPECT_EQ(X().Tx(20).At(0x424) & 0x1F, 31) << c.scenario;
        const auto* f = LastWith(18, "Wait 1 seconds so that SFP2 physical link,... has time to establish !");
        ASSERT_NE(f, nullptr) << c.scenario;
        const Console& last = f->con;
        EXPECT_EQ(last.RowText(19).rfind("Wait 1 seconds so that SFP1", 0), 0u) << c.scenario;
        for (int i = 0; i < 3; ++i) {
            std::string s = last.RowText(20 + i);
            // Cuts trailing blanks. On an all-blank row the search returns npos, which plus 1
            // wraps to 0, so the whole row is erased and equals the empty expected line.
            s.erase(s.find_last_not_of(' ') + 1);
            EXPECT_EQ(s, c.lines[i]) << c.scenario;
        }
    }
}

TEST_F(SdiIpTest, StaticAddressLoadsTheNodeAndWaitsTheFullFiveSeconds) {
    gMacOui = 0x123456;
    keys.TypeText("T7\r");
    keys.Type("x"); // pressed during the wait: it must not shorten it
    const uint64_t t0 = NowUs();
    Menu();
    EXPECT_EQ(Writes8(0x137C), (std::vector<uint32_t>{6}));
    EXPECT_EQ(Writes32(0x1360), (std::vector<uint32_t>{135, 128, 640}));
    EXPECT_EQ(Writes32(0x135C), (std::vector<uint32_t>{0x1234}));
    // The typed 7 ends both the MAC address and the IP address 192.168.0.7. OUI 0x123456 is split:
    // 0x1234 goes to 0x135C and 0x56 to the top byte here.
    EXPECT_EQ(Writes32(0x1358), (std::vector<uint32_t>{0x5602C007}));
    EXPECT_EQ(Writes32(0x1340), (std::vector<uint32_t>{0xC0A80007}));
    EXPECT_EQ(Writes32(0x1344), (std::vector<uint32_t>{0xFFFFFF00}));
    EXPECT_EQ(Writes32(0x1348), (std::vector<uint32_t>{0xC0A80001}));
    EXPECT_GE(NowUs() - t0, 5000000u);
    // The SFP preset on SFP2's channel: pre-emphasis -8, VOD 31, the equaliser preset.
    EXPECT_EQ(X().Tx(18).At(0x414) & 0x5F, 0x48);
    EXPECT_EQ(X().Tx(18).At(0x424) & 0x1F, 31);
    EXPECT_EQ(X().Rx(18).At(0x47C) & 0x30, 0x10);
    EXPECT_NE(rec.FindRow(19, "Wait 5 seconds so that SFP2 physical link,... has time to establish !"),
              nullptr);
    EXPECT_TRUE(Writes32(0x1320).empty());
}

TEST_F(SdiIpTest, ReadOutKeysShowBothChannels) {
    Wr_Emphasis(40, 6, 14); // SFP1 on channel 20: AC code 14 shows as 27
    Wr_Emphasis(40, 7, 3);
    Wr_Emphasis(36, 6, 5); // SFP2 on channel 18
    Wr_Emphasis(36, 7, 6);
    keys.TypeText("4 ");
    Menu();
    const auto* f = LastWith(17, "                              SFP1    SFP2");
    ASSERT_NE(f, nullptr);
    // AC codes are shown converted, 14 as 27 and 5 as 10, while the VGA values appear as written.
    EXPECT_EQ(f->con.RowText(18).substr(0, 42), "Converged AC CTLE value :      27      10 ");
    EXPECT_EQ(f->con.RowText(19).substr(0, 42), "Converged VGA value     :      3       6  ");

    // Key 3 only reads, so key 1 must run an adaptation first to give the taps values.
    keys.TypeText("1 3 ");
    Menu();
    f = LastWith(18, "DFE SFP1 :");
    ASSERT_NE(f, nullptr);
    for (int tap = 1; tap <= 11; ++tap) {
        // Taps 1 to 9 stand 6 columns apart, from 13 to 61; taps 10 and 11 have wider spacing and
        // start at 68 and 75. Columns count from 1, hence col - 1 in the string.
        const int col = tap <= 9 ? 6 * tap + 7 : 7 * tap - 2;
        const std::string want = DecStrSp(X().AdaptedTap(20, tap));
        EXPECT_EQ(f->con.RowText(18).substr(col - 1, want.size()), want) << tap;
        const std::string want2 = DecStrSp(X().AdaptedTap(18, tap));
        EXPECT_EQ(f->con.RowText(19).substr(col - 1, want2.size()), want2) << tap;
    }
    EXPECT_NE(X().AdaptedTap(20, 1), 0);

    keys.TypeText("?");
    Menu();
    EXPECT_NE(LastWith(0, "glch_sfp1 = 20"), nullptr);
    EXPECT_NE(LastWith(0, "glch_sfp2 = 18"), nullptr);
}

TEST_F(SdiIpTest, EyeKeyDrawsChannel20InPaletteColours) {
    keys.TypeText("C ");
    Menu();
    EXPECT_GT(X().countsStarted, 0);
    const Canvas& g = Gfx();
    EXPECT_EQ(g.Mode(), GfxMode::Rgb);
    // A fresh canvas supplies the default palette, so the check compares real colours and would
    // catch a raw colour number drawn as RGB.
    const Canvas palette;
    EXPECT_EQ(g.RgbAt(200, 210), palette.Palette(15)); // the frame, white
    EXPECT_EQ(g.RgbAt(264, 250), palette.Palette(10)); // the centre line, light green
    EXPECT_FALSE(GfxIsOpen());
}

// ---- The older form's tools --------------------------------------------------------

class OdiSweepTest : public SdiIpTest {
protected:
    // The eye of channel 0 set through its own fields.
    void Settings(int po1, int vod, int dcg, int acg, int vga) {
        // Channel 0's transmit fields go to target 1 and its receive fields to target 0.
        Wr_Emphasis(1, 0, static_cast<int16_t>(po1));
        Wr_Emphasis(1, 4, static_cast<int16_t>(vod));
        Wr_Emphasis(0, 5, static_cast<int16_t>(dcg));
        Wr_Emphasis(0, 6, static_cast<int16_t>(acg));
        Wr_Emphasis(0, 7, static_cast<int16_t>(vga));
    }
    // A sweep of channel 0 with settings that give one row the count at phase 0: every row
    // at or below 4095 carries its 63 phase counts, every other none.
    void SweepWithARowAt(int po1, int vod, uint32_t count) {
        Settings(po1, vod, 14, 11, 3);
        // Rows count from 1, so 0 means that no row has exactly the wanted count and the settings
        // passed in do not suit the test.
        int index = 0;
        for (int i = 1; i <= 128 && !index; ++i)
            if (X().EyeErrors(0, 0, i) == count) index = i;
        ASSERT_NE(index, 0) << count;
        // Cleared after the settings are written, because the log size is compared below with the
        // number of commands the sweep reports.
        Mod(0).log.clear();
        keys.TypeText("C0\r0\r ");
        RunUntilKeysRunOut([] { Test10GbeMenuOld(); });
        std::string raw;
        const auto lines = FileLines(raw);
        ASSERT_EQ(lines.size(), 128u);
        EXPECT_EQ(raw.size(), raw.rfind("\r\n") + 2) << "ends with CR LF";
        for (int p = 1; p <= 128; ++p) {
            const std::string& l = lines[p - 1];
            ASSERT_GE(l.size(), 12u);
            EXPECT_EQ(l.substr(0, 4), HexZ(static_cast<uint32_t>(p), 2) + "  ");
            const uint32_t n = std::stoul(l.substr(4, 8), nullptr, 16);
            // A row is 2 hex digits, 2 spaces and 8 hex digits, 12 characters in all. Phase counts
            // add 63 groups of a space and 4 digits, making 327.
            EXPECT_EQ(l.size(), n <= 4095 ? 12u + 63 * 5 : 12u) << l;
        }
        const std::string& row = lines[index - 1];
        EXPECT_EQ(row.substr(4, 8), HexZ(count, 8));
        if (count == 4095) {
            EXPECT_EQ(row.size(), 12u + 63 * 5);
            EXPECT_EQ(row.substr(row.size() - 5), " FFFF"); // phase 31 counts far above 0xFFFF
        } else {
            EXPECT_EQ(row.size(), 12u);
        }
        // Every command the module acted on in this run was the sweep's.
        const std::string done = "Nb Cmd Sent : " + DecStrSp(static_cast<int>(Mod(0).log.size())) + " in ";
        EXPECT_NE(LastWith(0, done), nullptr) << done;
    }
    std::vector<std::string> FileLines(std::string& raw) {
        // Opened in binary so that the CR LF pairs arrive untranslated. Text after the last pair
        // is left out of the lines but kept in raw.
        std::ifstream in(tmp / "odi.txt", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        raw = ss.str();
        std::vector<std::string> v;
        size_t at = 0;
        for (size_t e; (e = raw.find("\r\n", at)) != std::string::npos; at = e + 2)
            v.push_back(raw.substr(at, e - at));
        return v;
    }
};

// 4095 is the largest count that still gets phase counts; the next test takes the first count that
// does not.
TEST_F(OdiSweepTest, ARowCounting4095GetsItsPhaseCounts) {
    SweepWithARowAt(-26, 16, 4095);
}

TEST_F(OdiSweepTest, ARowCounting4096GetsNone) {
    SweepWithARowAt(-8, 10, 4096);
}

TEST_F(OdiSweepTest, AnUnwritableFileStopsTheSweepBeforeItStarts) {
    { std::ofstream(tmp / "odi.txt") << "old\r\n"; }
    std::filesystem::permissions(tmp / "odi.txt", std::filesystem::perms::owner_read);
    keys.TypeText("C "); // the message
    RunUntilKeysRunOut([] { Test10GbeMenuOld(); });
    EXPECT_EQ(Errors(),
              (std::vector<std::string>{"Test10GbeMenu - Cannot write file: odi.txt (Read-only file)"}));
    // No count started and no selection prompt appeared, so the file is tested before the user is
    // asked anything or the module is touched for counting.
    EXPECT_EQ(X().countsStarted, 0);
    EXPECT_EQ(rec.FindRow(18, "IN selection"), nullptr);
    // Gives write permission back, so that the read-only state does not outlast the test.
    std::filesystem::permissions(tmp / "odi.txt", std::filesystem::perms::owner_all);
}

// A module that stops answering part-way through the sweep: odi.txt keeps the empty state
// the sweep gave it, never rows of counts that did not come.
TEST_F(OdiSweepTest, AModuleDyingMidSweepWritesNoCounts) {
    UseScenario(R"({"modules": {"slots": {"0": {"stop_ack_after": 5000}}}})");
    SetConsolePresenter(&rec);
    Select(0);
    // One space more than a healthy sweep needs, for the error message.
    keys.TypeText("C0\r0\r  ");
    RunUntilKeysRunOut([] { Test10GbeMenuOld(); });
    std::string raw;
    EXPECT_TRUE(FileLines(raw).empty());
    EXPECT_EQ(raw, "");
    const auto errors = rec.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("ACK time out!"), std::string::npos);
}

TEST_F(OdiSweepTest, TriggeredAdaptationWritesBothChannelsAndPulsesItsStartBits) {
    keys.TypeText("8 ");
    RunUntilKeysRunOut([] { Test10GbeMenuOld(); });
    EXPECT_EQ(Writes8(0x1000), (std::vector<uint32_t>{22, 24}));
    for (int ch : {11, 12}) {
        auto& rx = X().Rx(ch);
        EXPECT_EQ(rx.At(0x48C) & 0x0E, 2) << ch;
        EXPECT_EQ(rx.At(0x520) & 0x1F, 0x1C) << ch;
        EXPECT_EQ(rx.At(0x52C) & 0x80, 0x80) << ch;
        EXPECT_EQ(rx.At(0x580) & 0x01, 0) << ch;
    }
    // Per channel: the mode's bit 4, then bit 6 down and up, then bit 5 down and up.
    const std::vector<uint32_t> pulses{0x10, 0x10, 0x50, 0x50, 0x70};
    std::vector<uint32_t> both = pulses;
    both.insert(both.end(), pulses.begin(), pulses.end());
    EXPECT_EQ(Writes32(0x524), both);
    // In this older menu continuous adaptation is on key 0, not key 1.
    EXPECT_NE(rec.FindRow(4, "9 : CTLE=Manual,DFE=Disable adapt       0 : CTLE=Manual,DFE=Continuous adapt"),
              nullptr);
}

} // namespace
} // namespace k7q::test
