#include "module/udpcore.h"

#include "hwaccess/mbx_fixture.h"
#include "hwaccess/modreg.h"
#include "module/lnkcnt.h"
#include "platform/files.h"
#include "platform/time.h"
#include "sim/lnkcnt.h"
#include "sim/modgen.h"
#include "sim/udpcore.h"
#include "state/globals.h"
#include "ui/numtext.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <zlib.h>

namespace k7q::test {
namespace {

using Writes = std::vector<std::pair<uint32_t, uint32_t>>;

class UdpTest : public MailboxTest {
protected:
    void SetUp() override {
        MailboxTest::SetUp();
        Start();
    }
    // The unit as the tests want it, then the register map and a selection.
    void Start(const std::string& scenario = "") {
        if (!scenario.empty()) UseScenario(scenario);
        int sx = 0;
        QZ27x_IniRegMap(sx);
        Select(0);
    }
    sim::UdpCores& Udp(int slot = 0) { return *Mod(slot).udp; }
    // The counters line of the core pair at 0x1300 on rows 5-9, column 1: one counter's
    // text for core k.
    std::string Shown(int counter, int k) { return Cols(5 + counter, 10 + 12 * k, 17 + 12 * k); }
    // Sets the run bit of stream 0 in both cores of a slot.
    void RunBoth(int slot) {
        int sx = slot << 8;
        Qz27x_Wr32(sx, 0x133C, 1);
        Qz27x_Wr32(sx, 0x137C, 1);
    }
};

TEST_F(UdpTest, AddressTextsParseOrAreRefused) {
    struct Case {
        const char* text;
        uint32_t value;
        bool bad;
    };
    const Case cases[] = {
        {"192.168.0.11", 0xC0A8000B, false},
        {"255.255.255.0", 0xFFFFFF00, false},
        {" 10.0.0.1", 0x0A000001, false},
        {"192.168.0", 0, true},
        {"1.2.3.256", 0, true},
        {"192.168.0.x", 0, true},
        {"192..0.1", 0, true},
        {"-1.0.0.1", 0, true},
    };
    for (const Case& c : cases) {
        rec.frames.clear();
        if (c.bad) AnswerErrors(1);
        uint32_t v = 0x12345678;
        Udp_Str2IP(c.text, v);
        EXPECT_EQ(v, c.value) << c.text;
        if (c.bad)
            EXPECT_EQ(Errors(),
                      std::vector<std::string>{std::string("Udp_Str2IP - Syntax error: ") + c.text});
        else
            EXPECT_TRUE(Errors().empty()) << c.text;
    }
}

TEST_F(UdpTest, LoadingACoreWritesAddressesFilterAndControlInOrder) {
    int sx = 0;
    Udp_IniCore(sx, 0x1340, 2);
    Writes want = {{0x137C, 0},          {0x1360, 135},        {0x135C, 0x024B},    {0x1358, 0x3702C002},
                   {0x1340, 0xC0A80002}, {0x1344, 0xFFFFFF00}, {0x1348, 0xC0A80001}};
    for (uint32_t row = 0; row < 32; ++row) {
        want.push_back({0x1364, 128 + row});
        want.push_back({0x1370, 0xFFFFFFFF});
    }
    want.push_back({0x1360, 128});
    want.push_back({0x1360, 640});
    EXPECT_EQ(Udp().writes, want);
    EXPECT_TRUE(Udp().core(1).loaded);
    EXPECT_EQ(Udp().core(1).hash[31], 0xFFFFFFFFu);
}

TEST_F(UdpTest, StreamStartWaitsForTheArpAnswerOfTheOtherCore) {
    int sx = 0;
    Udp_IniCore(sx, 0x1300, 1);
    Udp_IniCore(sx, 0x1340, 2);
    Udp().writes.clear();
    Udp_StaStream(sx, 0x1300, 3, 2, 0, 0);
    const Writes head(Udp().writes.begin(), Udp().writes.begin() + 5);
    EXPECT_EQ(head,
              (Writes{{0x133C, 6}, {0x1320, 384}, {0x130C, 0xC222C111}, {0x1310, 0xC0A80002}, {0x1314, 3}}));
    EXPECT_TRUE(Udp().core(0).resolved);
    // Answered 1 ms after the first request: some re-triggers, far fewer than the budget.
    EXPECT_GT(Udp().core(0).arpRequests, 1);
    EXPECT_LT(Udp().core(0).arpRequests, 200);
    EXPECT_TRUE(Errors().empty());

    // With a given destination: the set-up flag decides the control write, and the
    // re-triggers write stream 0.
    Udp().writes.clear();
    Udp_StaStreamTo(sx, 0x1340, 5, 0xC0A80001, 0x12345678, 1, 0);
    const Writes head2(Udp().writes.begin(), Udp().writes.begin() + 5);
    EXPECT_EQ(head2,
              (Writes{{0x1360, 384}, {0x134C, 0x12345678}, {0x1350, 0xC0A80001}, {0x1354, 5}, {0x1354, 0}}));
    EXPECT_TRUE(Udp().core(1).resolved);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(UdpTest, StreamStartOutcomes) {
    struct Case {
        const char* name;
        std::string scenario;
        int multicast, quiet;
        int requests; // ARP requests the core sent
        std::string message;
        bool resolved;
    };
    const std::string arp = "Sx=0000 Udp_StaStream - BasAdd:1300 - ARP request error!";
    const std::string link = "Sx=0000 Udp_StaStream - BasAdd:1300 - Linkstatus error!";
    const Case cases[] = {
        {"multicast resolves at once", "", 1, 0, 1, "", true},
        {"answered on the 2048th re-trigger",
         R"({"modules": {"all": {"udp": {"0": {"arp_answer_on_request": 2049}}}}})", 0, 0, 2049, "", true},
        {"one request too late", R"({"modules": {"all": {"udp": {"0": {"arp_answer_on_request": 2050}}}}})",
         0, 0, 2049, arp, false},
        {"never answered", R"({"modules": {"all": {"udp": {"0": {"arp_never_answered": true}}}}})", 0, 0,
         2049, arp, false},
        {"never answered, quiet", R"({"modules": {"all": {"udp": {"0": {"arp_never_answered": true}}}}})", 0,
         1, 2049, "", false},
        {"link down", R"({"modules": {"all": {"udp": {"0": {"link_down": true}}}}})", 0, 0, 1, link, false},
        {"link down, quiet", R"({"modules": {"all": {"udp": {"0": {"link_down": true}}}}})", 0, 1, 1, "",
         false},
        // Its own end up, the far end down: the request goes unanswered.
        {"far end down", R"({"modules": {"all": {"udp": {"1": {"link_down": true}}}}})", 0, 0, 2049, arp,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.scenario.empty() ? "{}" : c.scenario);
        rec.frames.clear();
        int sx = 0;
        Udp_IniCore(sx, 0x1300, 1);
        Udp_IniCore(sx, 0x1340, 2);
        if (!c.message.empty()) AnswerErrors(1);
        Udp_StaStream(sx, 0x1300, 3, 2, c.multicast, c.quiet);
        EXPECT_EQ(Udp().core(0).arpRequests, c.requests);
        EXPECT_EQ(Udp().Written(0x1310), c.multicast ? 0xEFFF0002u : 0xC0A80002u);
        if (c.message.empty())
            EXPECT_TRUE(Errors().empty());
        else
            EXPECT_EQ(Errors(), std::vector<std::string>{c.message});
        EXPECT_EQ(Udp().core(0).resolved, c.resolved);
    }
}

TEST_F(UdpTest, EnableLoadsBothCoresOfTheMaskedActiveSlotsOnly) {
    Select(0, 0x0B);
    int sx = 0;
    Udp_EnaCores(sx, 0x05, 1); // slot 2 is not active
    EXPECT_EQ(Mod(0).regs.Peek(0x1034, 1), 1u);
    EXPECT_EQ(unit().gen(0).window[62], 1u);
    EXPECT_EQ(Udp(0).Written(0x1300), 0xC0A80001u);
    EXPECT_EQ(Udp(0).Written(0x1340), 0xC0A80002u);
    EXPECT_TRUE(Udp(2).writes.empty());
    EXPECT_TRUE(Udp(1).writes.empty());

    Udp(0).writes.clear();
    Udp_EnaCores(sx, 0x01, 0);
    EXPECT_EQ(Mod(0).regs.Peek(0x1034, 1), 0u);
    EXPECT_EQ(unit().gen(0).window[62], 0u);
    EXPECT_TRUE(Udp(0).writes.empty());
}

// The default loop of a module: both cores stream to each other and the counters line
// shows the packets arriving.
TEST_F(UdpTest, DefaultLoopComesUpAndTheCountersLineShowsPacketsArriving) {
    Select(1);
    int sx = 0;
    Udp_IniDefault(sx, 0x02, 0);
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(Udp(1).writes.size() > 0 && Udp(0).writes.empty());
    EXPECT_EQ(Udp(1).Written(0x1300), 0xC0A8000Bu);
    EXPECT_EQ(Udp(1).Written(0x1340), 0xC0A8000Cu);
    EXPECT_EQ(Udp(1).Written(0x1310), 0xC0A8000Cu);
    EXPECT_EQ(Udp(1).Written(0x1350), 0xC0A8000Bu);
    EXPECT_TRUE(Udp(1).core(0).resolved);
    EXPECT_TRUE(Udp(1).core(1).resolved);
    EXPECT_EQ(Udp(1).Written(0x1400), 304u);
    // No stream set-up write; the ARP re-triggers write stream 0.
    int requests = 0;
    for (const auto& [addr, value] : Udp(1).writes) {
        EXPECT_FALSE(addr == 0x1320 && value == 384);
        if (addr == 0x1314) ++requests;
    }
    EXPECT_EQ(requests, Udp(1).core(0).arpRequests);
    EXPECT_GT(requests, 1);

    // Set up but not started: nothing arrives until the run bits are set.
    SleepMs(100);
    EXPECT_EQ(Udp(1).Count(0, sim::UdpCores::kPacketOk), 0u);
    EXPECT_EQ(Udp(1).Count(1, sim::UdpCores::kPacketOk), 0u);
    RunBoth(1);

    sx = 0x0100;
    QZ27x_DisLnkCnt(sx, 5, 1, 3, 0);
    EXPECT_EQ(Cols(8, 1, 6), "PKT Ok");
    const uint32_t first = std::stoul(Shown(3, 0), nullptr, 16);
    SleepMs(100);
    QZ27x_DisLnkCnt(sx, 5, 1, 3, 0);
    const uint32_t second = std::stoul(Shown(3, 0), nullptr, 16);
    // 100000 packets a second: 100 ms bring about 10000 more.
    EXPECT_GE(second - first, 10000u);
    EXPECT_LT(second - first, 10500u);
    EXPECT_GE(std::stoul(Shown(3, 1), nullptr, 16), 10000u);
    EXPECT_EQ(CellAt(8, 10).fg, 10);
    EXPECT_EQ(Shown(0, 0), "00000000");
    EXPECT_EQ(CellAt(5, 10).fg, 10);

    QZ27x_DisLnkCnt(sx, 5, 1, 3, 1);
    EXPECT_EQ(Udp(1).core(0).clears, 1);
    EXPECT_EQ(Udp(1).core(1).clears, 1);
    // Cleared, then counting again for the few reads the line takes.
    EXPECT_LT(std::stoul(Shown(3, 0), nullptr, 16), 100u);
    EXPECT_LT(std::stoul(Shown(3, 1), nullptr, 16), 100u);
}

// The MAC addresses come from the identity EEPROM: numbers 3 and 4 of the module's table
// (product 1, serial 1001 + slot, maker prefix 02-4B-37).
TEST_F(UdpTest, DefaultLoopTakesMacsThreeAndFourOfTheEeprom) {
    for (int slot : {0, 5}) {
        Select(slot);
        int sx = 0;
        Udp_IniDefault(sx, 1 << slot, 0);
        const uint32_t nic = 0x01C000 + (1001 + slot - 90) * 8;
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(Udp(slot).Written(0x131C + 0x40 * k), 0x024Bu) << slot;
            EXPECT_EQ(Udp(slot).Written(0x1318 + 0x40 * k), 0x37000000u | (nic + 3 + k)) << slot;
        }
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(UdpTest, ErrorAndPauseRatesOfTheScenarioShowInTheirColours) {
    Start(R"({"modules": {"all": {"udp": {"1": {"crc_per_s": 1000, "pause_per_s": 50}}}}})");
    int sx = 0;
    Udp_IniDefault(sx, 0x01, 0);
    RunBoth(0);
    SleepMs(1000);
    QZ27x_DisLnkCnt(sx, 5, 1, 3, 0);
    EXPECT_EQ(Shown(0, 0), "00000000");
    EXPECT_NEAR(std::stoul(Shown(0, 1), nullptr, 16), 1000u, 10);
    EXPECT_EQ(CellAt(5, 22).fg, 12);
    EXPECT_NEAR(std::stoul(Shown(4, 1), nullptr, 16), 50u, 1);
    EXPECT_EQ(CellAt(9, 22).fg, 14);
    EXPECT_EQ(CellAt(9, 10).fg, 10);
}

TEST_F(UdpTest, CountersLineBlockOneReadsTheSecondPair) {
    int sx = 0;
    Mod(0).log.clear();
    QZ27x_DisLnkCnt(sx, 5, 1, 0x0103, 1);
    std::vector<std::pair<int, uint32_t>> got, want = {{0x13, 0x1420}, {0x13, 0x1460}};
    for (uint32_t a = 0x140C; a <= 0x141C; a += 4) want.push_back({0x14, a});
    for (uint32_t a = 0x144C; a <= 0x145C; a += 4) want.push_back({0x14, a});
    for (const auto& r : Mod(0).log) got.push_back({r.cmd, r.addr});
    EXPECT_EQ(got, want);
    EXPECT_EQ(Udp().core(2).clears, 1);
    // Nothing streams on the second pair: no packets, shown in red.
    EXPECT_EQ(Shown(3, 0), "00000000");
    EXPECT_EQ(CellAt(8, 10).fg, 12);
}

// A module that does not answer: its stream start says nothing of links or ARP (the
// mailbox's one message is all), and the counters lines show no count, neither the UDP
// counters nor the video rows, whose totals stay as they were.
TEST_F(UdpTest, ADeadModuleStartsNoStreamAndShowsNoCounts) {
    Start(R"({"modules": {"slots": {"0": {"never_ack": true}}}})");
    SetConsolePresenter(&rec);
    rec.frames.clear();
    AnswerErrors(3);
    int sx = 0;
    Udp_StaStream(sx, 0x1300, 3, 2, 0, 0);
    QZ27x_DisLnkCnt(sx, 5, 1, 0x0003, 0);
    gLnkCrcTot.fill(5);
    QZ27x_DisLnkCnt(sx, 12, 1, kLnkSrcVideo, 0);
    EXPECT_EQ(keys.Pending(), 2u);
    EXPECT_EQ(Errors(), std::vector<std::string>{"nMod=0 Cmd 0x13: ACK time out!"});
    for (int c = 0; c < 5; ++c)
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(Shown(c, k), "--------");
            EXPECT_EQ(CellAt(5 + c, 10 + 12 * k).fg, 12);
        }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Cols(14 + i, 1, 11), "-  --   ---") << i;
        EXPECT_EQ(gLnkCrcTot[i], 5);
    }
}

TEST_F(UdpTest, MulticastHashTableFileAndLoad) {
    UdpHashTable t;
    t.fill(0xDEAD);
    Udp_McHash("239.255.0.2", t, 1);
    // The group MAC 01-00-5E-7F-00-02 and its CRC as the Ethernet frame check computes it;
    // band k takes the CRC's byte k counted from the most significant end.
    const uint8_t mac[6] = {0x01, 0x00, 0x5E, 0x7F, 0x00, 0x02};
    const uint32_t crc = static_cast<uint32_t>(crc32(0, mac, 6));
    UdpHashTable want{};
    for (int k = 0; k < 4; ++k) {
        const uint32_t b = crc >> (24 - 8 * k) & 0xFF;
        want[8 * k + (b >> 5)] |= 1u << (b & 31);
    }
    EXPECT_EQ(t, want);
    UdpHashTable kept = t;
    Udp_McHash("224.0.0.1", t, 0); // adds to the table
    for (int r = 0; r < 32; ++r) EXPECT_EQ(t[r] & kept[r], kept[r]);

    ASSERT_NE(std::filesystem::current_path(), progDir);
    Udp_WrHashTxt(t);
    EXPECT_EQ(std::filesystem::current_path(), progDir); // left current
    std::ifstream in(progDir / "hash.txt", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    EXPECT_EQ(text.substr(0, 24), "00            " + HexZ(t[0], 8) + "\r\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 32);
    EXPECT_NE(text.find("31            " + HexZ(t[31], 8) + "\r\n"), std::string::npos);

    int sx = 0;
    Udp_LdHash(sx, 0x1340, 0, t);
    Udp_LdHash(sx, 0x1300, 1, kept);
    EXPECT_EQ(Udp().core(1).hash, t);
    EXPECT_EQ(Udp().core(0).hpsHash, kept); // mode 1: the processor-side table
    EXPECT_EQ(Udp().core(0).hash, UdpHashTable{});
    EXPECT_EQ(Udp().writes[0], (std::pair<uint32_t, uint32_t>{0x1364, 128}));
    EXPECT_EQ(Udp().writes[64], (std::pair<uint32_t, uint32_t>{0x1324, 128u << 8}));
}

} // namespace
} // namespace k7q::test
