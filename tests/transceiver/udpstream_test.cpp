#include "transceiver/udpstream.h"

#include "sim/udpcore.h"
#include "state/globals.h"
#include "xcvr_fixture.h"

#include <array>

namespace k7q::test {
namespace {

class UdpStreamTest : public XcvrTest {
protected:
    sim::UdpCores& Udp() { return *Mod(0).udp; }
    uint32_t Packets(int core) { return Udp().Count(core, sim::UdpCores::kPacketOk); }
    // The screen row that starts with the text, or 0.
    int RowOf(const std::string& text) {
        for (int r = 1; r <= 25; ++r)
            if (Row(r).rfind(text, 0) == 0) return r;
        return 0;
    }
    // The values written to one engine register, in order.
    std::vector<uint32_t> WritesTo(uint32_t addr) {
        std::vector<uint32_t> v;
        for (const auto& [a, value] : Udp().writes)
            if (a == addr) v.push_back(value);
        return v;
    }
};

TEST_F(UdpStreamTest, GroupHashesPrintCrcAndFcsAndGiveOneRowPerBand) {
    struct Case {
        std::array<uint8_t, 4> group;
        const char* crc; // nullptr: not checked
        const char* fcs;
        std::array<uint8_t, 4> rows;
        std::array<uint32_t, 4> masks; // all 0: not checked
    };
    const Case cases[] = {
        {{239, 0, 4, 2}, "24D15140", "BFAE2EDB", {6, 9, 21, 29}, {0x08000000, 0x00004000, 0x00004000, 0x80000000}},
        // The top bit of the second byte is not part of the group's MAC address.
        {{239, 128, 4, 2}, "24D15140", "BFAE2EDB", {6, 9, 21, 29}, {0x08000000, 0x00004000, 0x00004000, 0x80000000}},
        {{239, 0, 5, 1}, nullptr, "44CE3C5B", {2, 9, 22, 26}, {0x08000000, 0x10000000, 0x00004000, 0x00000010}},
        {{239, 0, 4, 1}, nullptr, nullptr, {2, 9, 23, 24}, {}},
        {{239, 0, 5, 2}, nullptr, nullptr, {6, 9, 20, 31}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.group[1]) + "." + std::to_string(c.group[2]) + "." + std::to_string(c.group[3]));
        Cls();
        Locate(5, 3);
        std::array<uint8_t, 4> group = c.group, rows{};
        std::array<uint32_t, 4> masks{};
        McastHash(group, rows, masks);
        EXPECT_EQ(rows, c.rows);
        if (c.masks[0] != 0) {
            EXPECT_EQ(masks, c.masks);
        }
        if (c.crc) {
            EXPECT_EQ(Cols(5, 3, 16), std::string("CRC = ") + c.crc);
        }
        if (c.fcs) {
            EXPECT_EQ(Row(6).substr(0, 14), std::string("FCS = ") + c.fcs);
        }
        // The simulated engine's filter, computed on its own, puts the group in the same places.
        const uint32_t ip = static_cast<uint32_t>(c.group[0]) << 24 | static_cast<uint32_t>(c.group[1]) << 16 |
                            static_cast<uint32_t>(c.group[2]) << 8 | c.group[3];
        const auto places = sim::UdpCores::GroupHash(ip);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(places[k].first, rows[k]);
            EXPECT_EQ(1u << places[k].second, masks[k]);
        }
    }
}

TEST_F(UdpStreamTest, LoopWithBothLinksUpStartsBothStreamsAndTrafficFlows) {
    keys.Type("x"); // a key pressed during the waits shortens nothing
    const uint64_t t0 = NowUs();
    Udp_StreamLoop();
    EXPECT_GE(NowUs() - t0, 2000000u);
    EXPECT_EQ(keys.Pending(), 1u);

    EXPECT_EQ(Row(18).substr(0, 69), "Wait 1 seconds so that SFP2 physical link,... has time to establish !");
    EXPECT_EQ(Row(19).substr(0, 69), "Wait 1 seconds so that SFP1 physical link,... has time to establish !");
    const int ready = RowOf("SFP2 Streaming ready (ARP cache OK) but not started!");
    const int sfp1 = RowOf("Start Streaming on SFP1!");
    const int sfp2 = RowOf("Start Streaming on SFP2!");
    EXPECT_GT(ready, 19);
    EXPECT_GT(sfp1, ready);
    EXPECT_EQ(sfp2, sfp1 + 1);

    // SFP2 as node 2, loaded before SFP1; its stream starts last.
    const std::vector<std::pair<uint32_t, uint32_t>> head(Udp().writes.begin(), Udp().writes.begin() + 9);
    EXPECT_EQ(head, (std::vector<std::pair<uint32_t, uint32_t>>{{0x137C, 6},
                                                                 {0x1360, 135},
                                                                 {0x135C, 0x024B},
                                                                 {0x1358, 0x3702C002},
                                                                 {0x1340, 0xC0A80002},
                                                                 {0x1344, 0xFFFFFF00},
                                                                 {0x1348, 0xC0A80001},
                                                                 {0x1360, 128},
                                                                 {0x1360, 640}}));
    EXPECT_EQ(WritesTo(0x137C), (std::vector<uint32_t>{6, 6, 7}));
    EXPECT_EQ(WritesTo(0x133C), (std::vector<uint32_t>{8, 8, 9}));
    EXPECT_EQ(Udp().Written(0x1310), 0xC0A80002u);
    EXPECT_EQ(Udp().Written(0x1350), 0xC0A80001u);
    EXPECT_EQ(Udp().Written(0x130C), 0xC222C111u);

    // Both streams run: each engine receives the other's.
    keys.Clear();
    const uint32_t before0 = Packets(0), before1 = Packets(1);
    SleepMs(100);
    EXPECT_NEAR(Packets(0) - before0, 10000u, 300u);
    EXPECT_NEAR(Packets(1) - before1, 10000u, 300u);
}

TEST_F(UdpStreamTest, LoopOutcomesOfLinkAndArp) {
    struct Case {
        const char* name;
        std::string udp;            // the module's "udp" scenario rows
        std::vector<std::string> lines; // in screen order after the two wait lines
        std::string arpRow22;       // SFP1's ARP wait line, "" when none
        uint32_t cmd137C, cmd133C;  // command bytes at the end
        bool sfp1Runs;
    };
    const Case cases[] = {
        // SFP2's own end is down: its status shows no link. SFP1's end is up, and an answer
        // that comes from elsewhere lets it start.
        {"SFP2 link down",
         R"({"1": {"link_down": true}, "0": {"arp_answer_on_request": 1}})",
         {"SFP2 Linkstatus error!", "Start Streaming on SFP1!"},
         "",
         6,
         9,
         false},
        {"SFP1 answered at the 2047th re-trigger",
         R"({"0": {"arp_answer_on_request": 2048}})",
         {"SFP2 Streaming ready (ARP cache OK) but not started!", "Start Streaming on SFP1!",
          "Start Streaming on SFP2!"},
         "SFP1 ARP 2047 request unanswered!",
         7,
         9,
         true},
        {"SFP1 never answered",
         R"({"0": {"arp_never_answered": true}})",
         {"SFP2 Streaming ready (ARP cache OK) but not started!", "SFP1 ARP request error!",
          "Start Streaming on SFP2!"},
         "SFP1 ARP 2048 request unanswered!",
         7,
         8,
         false},
        // The link drops while SFP1 waits for its answer: a link error, nothing started.
        {"SFP1 link lost in the ARP wait",
         R"({"0": {"arp_never_answered": true, "link_drop_ms": 20}})",
         {"SFP2 Streaming ready (ARP cache OK) but not started!", "SFP1 Linkstatus error!",
          "Start Streaming on SFP2!"},
         "SFP1 ARP ",
         7,
         8,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseScenarioAndSelect(R"({"modules": {"all": {"udp": )" + c.udp + "}}}");
        Cls();
        Udp_StreamLoop();
        int last = 19;
        for (const std::string& line : c.lines) {
            const int r = RowOf(line);
            EXPECT_GT(r, last) << line;
            last = r;
        }
        if (!c.arpRow22.empty()) {
            EXPECT_EQ(Row(22).substr(0, c.arpRow22.size()), c.arpRow22);
        }
        EXPECT_EQ(Udp().Written(0x137C), c.cmd137C);
        EXPECT_EQ(Udp().Written(0x133C), c.cmd133C);
        EXPECT_EQ(WritesTo(0x137C).back() == 7, c.cmd137C == 7);
        // SFP1's stream reaches SFP2 only when it was started and the link is there.
        const uint32_t before = Packets(1);
        SleepMs(10);
        EXPECT_EQ(Packets(1) > before, c.sfp1Runs);
    }
}

// A module that does not answer: the status says nothing of the link (never "Linkstatus
// error!" or an unanswered request made of nothing), no stream starts, and the counters read
// as dashes.
TEST_F(UdpStreamTest, ADeadModuleHasNoStreamStatusAndNoCounts) {
    UseScenarioAndSelect(R"({"modules": {"slots": {"0": {"never_ack": true}}}})");
    SetConsolePresenter(&rec);
    AnswerErrors(3);
    EXPECT_EQ(Udp_StreamCheck(kSfp1Engine, kSfp1Stream, 20, "ARP"), UdpStreamState::NoStatus);
    Udp_PrintStreamFailure(UdpStreamState::NoStatus, "SFP1 ");
    Udp_CounterRows(3, 6);
    EXPECT_EQ(RowOf("SFP1 "), 0);
    EXPECT_EQ(RowOf("ARP"), 0);
    EXPECT_EQ(Row(4), "10Gbe Rx CRC Error   : --------   --------" + std::string(38, ' '));
    EXPECT_EQ(keys.Pending(), 2u);
}

} // namespace
} // namespace k7q::test
