// The base boards, the PC interface and the module FPGAs driven port by port.
#include "sim/baseboard.h"
#include "sim/osdport.h"
#include "sim/y5link.h"

#include "sim/modfpga.h"
#include "sim/scenario.h"
#include "sim/unit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace k7q::sim {
namespace {

constexpr int I = 0x31F;
constexpr int D = 0x31E;

int Win(int slot) {
    return slot <= 5 ? 0x40 + 32 * slot : 0x180 + 32 * slot;
}
int Port(int slot) {
    return slot < 4 ? 0x310 : 0x312;
}

void Latch(Unit& u, int a, int mode) {
    u.Out(I, (a & 0x300) ? 3 : 14);
    u.Out(D, a & 0xFF);
    u.Out(I, mode);
}

void Page(Unit& u, int p) {
    Latch(u, 0x2A, 12);
    u.Out(D, p);
}

// Packet bytes 1 on through the slot's board port, then the command byte.
void Send(Unit& u, int slot, const std::vector<int>& packet) {
    Page(u, 1);
    Latch(u, Win(slot) + 1, 13);
    for (size_t k = 1; k < packet.size(); ++k) u.Out(Port(slot), packet[k]);
    Latch(u, Win(slot), 12);
    u.Out(D, packet[0]);
}

void Ring(Unit& u) {
    Latch(u, 0x2C, 12);
    u.Out(D, 0);
    u.Out(D, 1);
}

int Ack(Unit& u, int slot) {
    Latch(u, Win(slot) + 1, 12);
    return u.Inp(Port(slot));
}

// Reads the ACK byte as the PC's wait does, until it is no longer 255 (at most 100 reads).
int AckWait(Unit& u, int slot) {
    Latch(u, Win(slot) + 1, 12);
    int ack = 255;
    for (int n = 0; n < 100 && ack == 255; ++n) ack = u.Inp(Port(slot));
    return ack;
}

const std::vector<int> kRd32At10E4 = {0x14, 255, 1, 0, 0xE4, 0x10, 0, 0};

TEST(SimMailbox, DoorbellStartsOnlyModulesWhoseCommandByteWasWritten) {
    Unit u;
    u.module(1).regs.Poke(0x10E4, 0x01020304);
    Send(u, 1, kRd32At10E4);
    Ring(u);
    // A healthy module takes a few microseconds: the first poll still finds it busy.
    EXPECT_EQ(Ack(u, 1), 255);
    EXPECT_EQ(u.module(1).commands, 0);
    EXPECT_EQ(AckWait(u, 1), 0);
    auto& mb = u.board(1).MailboxOf(1);
    EXPECT_EQ(mb[32], 0x94);
    EXPECT_EQ(mb[40], 0x04);
    EXPECT_EQ(mb[43], 0x01);
    // Another ring without a new command byte starts nothing.
    Ring(u);
    EXPECT_EQ(u.module(1).commands, 1);
    EXPECT_EQ(u.module(0).commands, 0);
    // The doorbell rings on its way from 0 to 1 only.
    Send(u, 1, kRd32At10E4);
    Latch(u, 0x2C, 12);
    u.Out(D, 1);
    EXPECT_EQ(u.module(1).commands, 1);
    EXPECT_EQ(u.board(1).doorbells, 2);
    EXPECT_EQ(u.board(2).doorbells, 2); // the PC interface reaches both boards
}

TEST(SimMailbox, AckAfterPollsAndOtherFaults) {
    Unit u(ParseScenario(R"({"modules": {"slots": {"1": {"ack_after_polls": 2}, "2": {"bad_ack": 7},
                                                   "3": {"never_ack": true}}}})"));
    for (int slot : {1, 2, 3}) Send(u, slot, {0x0A, 255, 1, 0, 0x20, 0x20, 0, 0, 0x99});
    Ring(u);
    EXPECT_EQ(Ack(u, 1), 255);
    EXPECT_EQ(Ack(u, 1), 255);
    EXPECT_EQ(Ack(u, 1), 0);
    EXPECT_EQ(u.module(1).regs.Peek(0x2020, 1), 0x99u);
    EXPECT_EQ(Ack(u, 2), 7);
    EXPECT_EQ(u.module(2).regs.Peek(0x2020, 1), 0u); // refused: nothing changed
    EXPECT_EQ(u.board(1).MailboxOf(2)[32], 0x8A);
    EXPECT_EQ(Ack(u, 3), 255);
    EXPECT_EQ(u.board(1).MailboxOf(3)[32], 0x0A);
    EXPECT_EQ(u.module(3).commands, 0);
}

TEST(SimMailbox, AModuleThatHangsStopsActingAtItsTime) {
    Unit u(ParseScenario(R"({"modules": {"slots": {"1": {"ack_stops_after_ms": 15000}}}})"));
    u.Elapse(14'999'000);
    Send(u, 1, kRd32At10E4);
    Ring(u);
    EXPECT_EQ(AckWait(u, 1), 0);
    u.Elapse(1000);
    Send(u, 1, kRd32At10E4);
    Ring(u);
    EXPECT_EQ(AckWait(u, 1), 255);
    EXPECT_EQ(u.module(1).commands, 1);
    EXPECT_FALSE(u.module(1).Responds());
    EXPECT_TRUE(u.module(2).Responds());
}

// The sweep's faults armed while the unit runs: a module that drops out at its next command
// answers nothing for the time given, then acts again on what it keeps; one made to refuse
// answers every command with the code and changes nothing.
TEST(SimMailbox, AModuleDropsOutForAWhileOrRefusesEveryCommand) {
    Unit u;
    u.module(1).regs.Poke(0x10E4, 0x01020304);
    u.module(1).DropFor(300'000);
    u.Elapse(50'000); // armed, not yet reached: the drop starts at the command
    Send(u, 1, kRd32At10E4);
    Ring(u);
    EXPECT_EQ(AckWait(u, 1), 255);
    u.Elapse(299'000);
    Send(u, 1, kRd32At10E4);
    Ring(u);
    EXPECT_EQ(AckWait(u, 1), 255);
    EXPECT_EQ(u.module(1).commands, 0);
    u.Elapse(2'000);
    Send(u, 1, kRd32At10E4);
    Ring(u);
    EXPECT_EQ(AckWait(u, 1), 0);
    EXPECT_EQ(u.board(1).MailboxOf(1)[40], 0x04);
    EXPECT_TRUE(u.module(2).Responds());

    u.module(2).RefuseAll(1);
    Send(u, 2, {0x0A, 255, 1, 0, 0x20, 0x20, 0, 0, 0x99});
    Ring(u);
    EXPECT_EQ(AckWait(u, 2), 1);
    EXPECT_EQ(u.module(2).regs.Peek(0x2020, 1), 0u);
}

// Uploads a script package of a 1024-byte header alone to the slot, in two chunks, and asks
// for it to run: the module holds its ACK while the package runs.
void RunPackage(Unit& u, int slot) {
    std::vector<uint8_t> header(1024, 0);
    header[0] = 1, header[3] = 4, header[4] = 12;
    for (auto [at, text] : {std::pair{0x134, "/tmp/p.tar.gz"}, std::pair{0x234, "p.sh"}})
        std::copy(text, text + std::strlen(text), header.begin() + at);
    auto& mb = u.board(Port(slot) == 0x310 ? 1 : 2).MailboxOf(slot);
    for (int chunk = 0; chunk < 2; ++chunk) {
        std::fill(mb.begin() + 34, mb.end(), 0);
        mb[35] = chunk == 0 ? 1 : 0;              // the first chunk
        mb[36] = 0, mb[37] = 2;                   // 512 bytes
        mb[41] = static_cast<uint8_t>(chunk * 2); // at offset 512 * chunk
        std::copy_n(header.begin() + 512 * chunk, 512, mb.begin() + 44);
        Send(u, slot, {0x22, 255, 0});
        Ring(u);
        ASSERT_EQ(AckWait(u, slot), 0);
    }
    Send(u, slot, {0x22, 255, 1});
    Ring(u);
}

// A wait for the ACK passed over in one step (InpWhile) reads what reading it byte by byte
// reads: the same count of busy reads, the same clock, the same module state after, whether
// the module answers at once, late, after some polls, wrongly, never, or has stopped; for a
// module of either base board, through its board's port or the PC interface, which reads
// from both boards.
TEST(SimMailbox, AWaitReadInOneStepMatchesOneReadAtATime) {
    struct Case {
        const char* name;
        const char* module;
        int64_t budget;
        bool powerOff = false, package = false;
    };
    const Case cases[] = {
        {"healthy", "{}", 150000},
        {"late", R"({"ack_delay_us": 70000})", 150000},
        {"later than the budget", R"({"ack_delay_us": 900000})", 150000},
        {"after polls", R"({"ack_after_polls": 5000})", 150000},
        {"bad ack", R"({"bad_ack": 7})", 150000},
        {"never", R"({"never_ack": true})", 150000},
        {"stopped", R"({"ack_stops_after_ms": 0})", 150000},
        {"budget of one", R"({"never_ack": true})", 1},
        {"main power off", "{}", 1000, true},
        {"a package runs", "{}", 20'000'000, false, true},
        {"a package runs past the budget", "{}", 100'000, false, true},
    };
    for (const Case& c : cases) {
        for (int slot : {1, 5, 6}) {
            for (int port : {Port(slot), D}) {
                SCOPED_TRACE(std::string(c.name) + ", slot " + std::to_string(slot) +
                             (port == D ? ", PC interface" : ", board port"));
                const std::string text = std::string(R"({"modules": {"slots": {")") + std::to_string(slot) +
                                         "\": " + c.module + "}}}";
                Unit stepped(ParseScenario(text)), passed(ParseScenario(text));
                int64_t nStepped = 0, nPassed = 0;
                for (Unit* u : {&stepped, &passed}) {
                    if (c.package) {
                        RunPackage(*u, slot);
                    } else {
                        Send(*u, slot, kRd32At10E4);
                        Ring(*u);
                    }
                    Latch(*u, Win(slot) + 1, 12);
                    if (c.powerOff) u->Out(0x3FC, 0);
                }
                while (nStepped < c.budget && stepped.Inp(port) == 255) ++nStepped;
                nPassed = passed.InpWhile(port, 255, c.budget);
                EXPECT_EQ(nPassed, nStepped);
                EXPECT_EQ(passed.NowUs(), stepped.NowUs());
                EXPECT_EQ(passed.Inp(port), stepped.Inp(port));
                EXPECT_EQ(passed.module(slot).commands, stepped.module(slot).commands);
                const int board = Port(slot) == 0x310 ? 1 : 2;
                EXPECT_EQ(passed.board(board).MailboxOf(slot), stepped.board(board).MailboxOf(slot));
            }
        }
    }
}

TEST(SimMailbox, PowerStateDecidesWhetherAModuleActs) {
    Unit u(ParseScenario(R"({"modules": {"slots": {"4": {"fitted": false}, "5": {"booted": false}}}})"));
    u.module(6).powered = false;
    for (int slot : {4, 5, 6, 7}) Send(u, slot, kRd32At10E4);
    Ring(u);
    EXPECT_EQ(AckWait(u, 4), 255);
    EXPECT_EQ(AckWait(u, 5), 255);
    EXPECT_EQ(AckWait(u, 6), 255);
    EXPECT_EQ(AckWait(u, 7), 0);
    // A power model can take over the powered and booted flags.
    bool running = false;
    u.module(5).runningHook = [&] { return running; };
    Send(u, 5, kRd32At10E4);
    Ring(u);
    EXPECT_EQ(AckWait(u, 5), 255);
    running = true;
    Send(u, 5, kRd32At10E4);
    Ring(u);
    EXPECT_EQ(AckWait(u, 5), 0);
}

TEST(SimMailbox, PcInterfaceReadsComeFromTheBoardHoldingTheAddress) {
    Unit u;
    Page(u, 3);
    // Through each board's own port, then read back through the PC interface.
    Latch(u, Win(5) + 4, 13);
    u.Out(0x312, 0x55);
    u.Out(0x312, 0x66);
    Latch(u, Win(1) + 4, 13);
    u.Out(0x310, 0x77);
    Latch(u, Win(5) + 4, 13);
    EXPECT_EQ(u.Inp(D), 0x55);
    EXPECT_EQ(u.Inp(D), 0x66); // both boards advanced
    EXPECT_EQ(u.board(1).address, Win(5) + 6);
    Latch(u, Win(1) + 4, 12);
    EXPECT_EQ(u.Inp(D), 0x77);
    EXPECT_EQ(u.board(2).MailboxOf(5)[3 * 32 + 4], 0x55);
    // Slot 6 and 7 windows sit at 0x240/0x260, latched with index 3.
    Latch(u, 0x260, 12);
    u.Out(0x312, 0x42);
    EXPECT_EQ(u.board(2).MailboxOf(7)[3 * 32], 0x42);
    EXPECT_EQ(u.board(2).address, 0x260);
}

TEST(SimMailbox, BroadcastWindowReachesEveryMailbox) {
    Unit u;
    Page(u, 1);
    Latch(u, 0x01, 13);
    u.Out(D, 255);
    u.Out(D, 0x5A);
    for (int slot = 0; slot < 8; ++slot) {
        auto& mb = u.board(slot < 4 ? 1 : 2).MailboxOf(slot);
        EXPECT_EQ(mb[33], 255) << slot;
        EXPECT_EQ(mb[34], 0x5A) << slot;
    }
    Latch(u, 0x02, 12);
    EXPECT_EQ(u.Inp(D), 0x5A);
    // A command byte through the window arms all eight.
    Latch(u, 0x00, 12);
    u.Out(D, 0x10);
    Ring(u);
    for (int slot = 0; slot < 8; ++slot) {
        EXPECT_EQ(AckWait(u, slot), 0) << slot;
        EXPECT_EQ(u.module(slot).cmdCount[0x10], 1) << slot;
    }
}

TEST(SimBaseBoard, RegistersResetAndHooks) {
    Unit u;
    u.Out(I, 15);
    u.Out(D, 1);
    EXPECT_EQ(u.board(1).AccessType(), 1);
    EXPECT_EQ(u.board(2).AccessType(), 1);
    // A board's own pair reaches only that board.
    u.Out(0x313, 0x41);
    u.Out(0x312, 0x9C);
    EXPECT_EQ(u.Inp(0x312), 0x9C);
    EXPECT_EQ(u.board(1).regs[0x41], 0);
    // A unit reset clears the pair's state, not the RAM.
    Page(u, 9);
    Latch(u, Win(0), 12);
    u.Out(0x310, 0x31);
    u.Out(0x2A4, 0);
    EXPECT_EQ(u.board(1).page, 0);
    EXPECT_EQ(u.board(1).index, 0);
    EXPECT_EQ(u.board(1).AccessType(), 0);
    EXPECT_EQ(u.board(1).MailboxOf(0)[9 * 32], 0x31);
    // Another model can own some indexes.
    std::vector<std::pair<int, int>> writes;
    u.board(2).HookRegs(
        0x20, 0x23, [](int index) { return index + 1; },
        [&](int index, int value) {
            writes.push_back({index, value});
        });
    u.Out(0x313, 0x22);
    u.Out(0x312, 0x80);
    EXPECT_EQ(u.Inp(0x312), 0x23);
    EXPECT_EQ(writes, (std::vector<std::pair<int, int>>{{0x22, 0x80}}));
}

TEST(SimModFpga, CommandsTheFirmwareRefuses) {
    Unit u;
    struct Case {
        const char* what;
        std::vector<int> packet;
        int ack;
    } cases[] = {
        {"unknown command", {0x33, 255, 0, 0, 0, 0, 0, 0}, 0x01},
        {"file channel, unknown sub-command", {0x27, 255, 2, 0, 0, 0, 0, 0}, 0x01},
        {"update channel, unknown sub-command", {0x22, 255, 2, 0, 0, 0, 0, 0}, 0x01},
        {"block beyond the mailbox", {0x0D, 255, 0xFF, 0xFF, 0x20, 0x20, 0, 0}, 0x02},
        {"bus write that fits", {0x2E, 255, 0x4A, 3, 0x20, 0x20, 0, 0, 1, 2, 3, 4}, 0x00},
    };
    for (const auto& c : cases) {
        Send(u, 0, c.packet);
        Ring(u);
        EXPECT_EQ(AckWait(u, 0), c.ack) << c.what;
    }
    EXPECT_EQ(u.module(0).regs.BytesStored(), 4u); // only the last one wrote
}

TEST(SimModFpga, BusBlocksOfEveryWidthEndWithAShortAccess) {
    Unit u;
    struct Case {
        const char* what;
        std::vector<int> packet;
        uint32_t addr;
        std::vector<int> bytes; // what lands from addr on
    } cases[] = {
        // 64-bit accesses 8 bytes apart; 12 bytes: one whole access and a short one of 4.
        {"64-bit",
         {0x2E, 255, 0x8B, 11, 0x00, 0x30, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         0x3000,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0}},
        // 16-bit accesses 4 bytes apart; 3 bytes: one whole access and one byte.
        {"16-bit spread", {0x2E, 255, 0x49, 2, 0x00, 0x31, 0, 0, 1, 2, 3}, 0x3100, {1, 2, 0, 0, 3, 0}},
    };
    for (const auto& c : cases) {
        Send(u, 0, c.packet);
        Ring(u);
        EXPECT_EQ(AckWait(u, 0), 0) << c.what;
        for (size_t i = 0; i < c.bytes.size(); ++i)
            EXPECT_EQ(u.module(0).regs.Peek(c.addr + static_cast<uint32_t>(i), 1),
                      static_cast<uint32_t>(c.bytes[i]))
                << c.what << " " << i;
    }
}

TEST(SimModFpga, RegisterSpaceIsLittleEndianWithHandlers) {
    RegSpace r;
    r.Write(0x100, 0x11223344, 4);
    EXPECT_EQ(r.Read(0x101, 1), 0x33u);
    EXPECT_EQ(r.Read(0x102, 2), 0x1122u);
    EXPECT_EQ(r.Read(0x200, 4), 0u);
    int reads = 0;
    r.AddHandler(
        0x100, 0x103, [&](uint32_t a, int w) { return ++reads + a; }, nullptr);
    EXPECT_EQ(r.Read(0x100, 4), 0x101u);
    EXPECT_EQ(r.Read(0x103, 1), 0x105u);
    EXPECT_EQ(r.Read(0x104, 1), 0u);
    r.Write(0x100, 7, 1); // no write function: plain storage
    EXPECT_EQ(r.Peek(0x100, 1), 7u);
}

TEST(SimScenario, Modules) {
    Scenario sc = ParseScenario(R"({"modules": {
        "all": {"fpga_name": "X.rbf", "firmware_version": "03.04-19/12/31"},
        "slots": {"2": {"fitted": false}, "0x5": {"never_ack": true, "ack_after_polls": 9, "bad_ack": "0x3C", "ack_delay_us": 40,
                  "io_board_id": [1, 2, 3, 4, 5, 6, 7, "0x08"]}}}})");
    EXPECT_EQ(sc.modules[0].fpgaName, "X.rbf");
    EXPECT_EQ(sc.modules[7].version, (std::array<int, 5>{3, 4, 0x19, 0x12, 0x31}));
    EXPECT_FALSE(sc.modules[2].fitted);
    EXPECT_TRUE(sc.modules[3].fitted);
    EXPECT_TRUE(sc.modules[5].neverAck);
    EXPECT_EQ(sc.modules[5].ackAfterPolls, 9);
    EXPECT_EQ(sc.modules[5].ackDelayUs, 40);
    EXPECT_EQ(sc.modules[4].ackDelayUs, 10);
    EXPECT_EQ(sc.modules[5].badAck, 0x3C);
    EXPECT_EQ(sc.modules[5].ioBoardId[7], 8);
    // Healthy test paths unless the scenario says otherwise; the identity EEPROM on bus 1
    // is the only I2C device.
    EXPECT_TRUE(sc.modules[0].i2cDevices.empty());
    EXPECT_TRUE(sc.modules[0].eeprom.fitted);
    EXPECT_EQ(sc.modules[0].dprBadRead, -1);
    EXPECT_EQ(sc.modules[0].stopAckAfter, -1);
    EXPECT_EQ(sc.modules[0].fifoEquilibrium, 2048);
    sc = ParseScenario(
        R"({"modules": {"slots": {"3": {"i2c_devices": [], "y5_noise": 4, "field_skip_after": 9}}}})");
    EXPECT_TRUE(sc.modules[3].i2cDevices.empty());
    EXPECT_EQ(sc.modules[3].y5Noise, 4);
    EXPECT_EQ(sc.modules[3].fieldSkipAfter, 9);

    const char* bad[] = {
        R"({"modules": []})",
        R"({"modules": {"slots": {"8": {}}}})",
        R"({"modules": {"slots": {"1": {"bad_ack": 0}}}})",
        R"({"modules": {"slots": {"1": {"bad_ack": 255}}}})",
        R"({"modules": {"slots": {"1": {"ack_after_polls": -1}}}})",
        R"({"modules": {"slots": {"1": {"ack_delay_us": -1}}}})",
        R"({"modules": {"slots": {"1": {"ack_delay_us": 1000001}}}})",
        R"({"modules": {"slots": {"1": {"ack_stops_after_ms": -2}}}})",
        R"({"modules": {"slots": {"1": {"ack_stops_after_ms": 604800001}}}})",
        R"({"modules": {"all": {"firmware_version": "1.2.3"}}})",
        R"({"modules": {"all": {"firmware_version": "01.02-20/09/123"}}})",
        R"({"modules": {"all": {"io_board_id": [1, 2]}}})",
        R"({"modules": {"all": {"fitted": "yes"}}})",
        R"({"modules": {"all": {"dpr_bad_read": 8192}}})",
        R"({"modules": {"all": {"io_link_stuck_bits": 256}}})",
        R"({"modules": {"all": {"fifo_equilibrium": 4096}}})",
        R"({"modules": {"all": {"stop_ack_after": -2}}})",
        R"({"modules": {"all": {"i2c_devices": [{"bus": 3, "address": 0}]}}})",
        R"({"modules": {"all": {"i2c_devices": [{"bus": 1, "adress": 160}]}}})",
        R"({"modules": {"all": {"i2c_devices": {"bus": 1}}}})",
    };
    for (const char* text : bad) EXPECT_THROW(ParseScenario(text), ScenarioError) << text;
    const std::string longName(65, 'n');
    EXPECT_THROW(ParseScenario(R"({"modules": {"all": {"fpga_name": ")" + longName + "\"}}}"), ScenarioError);
}

TEST(SimScenario, ShippedDefaultHasEightHealthyModules) {
    Scenario sc = LoadScenario(std::string(K7Q_DATA_DIR) + "/sim/default.json");
    for (const auto& m : sc.modules) {
        EXPECT_TRUE(m.fitted && m.powered && m.booted);
        EXPECT_FALSE(m.neverAck);
        EXPECT_EQ(m.badAck, -1);
        EXPECT_FALSE(m.fpgaName.empty());
    }
}

} // namespace
} // namespace k7q::sim

namespace k7q::sim {
namespace {

TEST(SimTestPaths, NoisyLinkAndSilentOsdPair) {
    Unit u(ParseScenario(R"({"modules": {"slots": {"0": {"y5_noise": 10}, "1": {"booted": false}}}})"));
    u.Elapse(1'000'000);
    // Ten single errors per 100 ms at both ends, none on a quiet link.
    EXPECT_EQ(u.y5Link(0).ReadY5(0), 100);
    EXPECT_EQ(u.y5Link(0).mod.Count(0), 100);
    EXPECT_EQ(u.y5Link(2).ReadY5(0), 0);
    EXPECT_EQ(u.y5Link(0).ReadY5(3), 1);
    EXPECT_EQ(u.y5Link(1).ReadY5(3), 0);
    // The check sequence of the OSD pair; a slot whose module does not run reads 0xFF.
    for (int slot : {0, 1}) {
        const int p = OsdPort::kPorts[slot];
        u.Out(p + 1, 0xFF);
        u.Out(p, 0x5A);
        u.Out(p + 1, 0xC3);
        u.Out(p + 1, 0xFF);
        const int first = u.Inp(p), second = u.Inp(p);
        EXPECT_EQ(first, slot == 0 ? 0xC3 : 0xFF);
        EXPECT_EQ(second, slot == 0 ? 0x5A : 0xFF);
    }
}

} // namespace
} // namespace k7q::sim
