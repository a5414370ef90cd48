// The I2C buses of the simulated interface boards as the scenario sets them up.
#include "i2c_fixture.h"
#include "sim/scenario.h"

namespace k7q::test {

TEST(I2cBusScenario, DefaultsPerBoardTypeAndStrictEntries) {
    const sim::Scenario sc = sim::ParseScenario(R"({"ifboards": {"slots": {
        "1": {"type": 2},
        "2": {"i2c": [{"bus": 1, "address": "0xA0", "serial": "X9"}, {"bus": 0, "address": "0xAE", "fitted": false},
                      {"bus": 5, "address": "0x50", "kind": "eeprom", "size": 65536, "never_ready": true}]}}}})");
    EXPECT_EQ(sc.ifBoards[0].i2c.size(), 7u); // two cages of two devices, 0x6E, 0x30, 0xAE
    EXPECT_TRUE(sc.ifBoards[1].i2c.empty());
    EXPECT_TRUE(sc.ifBoards[4].i2c.empty()); // the shipped TQVA boards carry no retimers
    const auto& s2 = sc.ifBoards[2].i2c;
    ASSERT_EQ(s2.size(), 8u);
    EXPECT_EQ(s2[0].serial, "X9");
    EXPECT_EQ(s2[0].part, "SDI-12G-RX"); // the rest of the cage kept
    EXPECT_FALSE(s2[6].fitted);
    EXPECT_TRUE(s2[7].faults.neverReady);

    const char* bad[] = {
        R"([{"bus": 1, "address": "0xB0"}])",                                   // new device without a kind
        R"([{"bus": 1, "address": "0xB1", "kind": "reg"}])",                    // odd address
        R"([{"bus": 8, "address": "0xB0", "kind": "reg"}])",                    // bus
        R"([{"bus": 1, "address": "0xB0", "kind": "eeprom", "size": 300}])",    // no such EEPROM
        R"([{"bus": 1, "address": "0xB0", "kind": "reg", "size": 257}])",       // too many registers
        R"([{"bus": 1, "address": "0xB0", "kind": "rom"}])",                    // kind
        R"([{"bus": 1, "address": "0xB0", "kind": "reg", "content": [256]}])",  // not a byte
        R"([{"bus": 1, "address": "0xB0", "kind": "reg", "size": 4, "read_only": [4]}])",
        R"([{"bus": 1, "address": "0xA0", "stuck_bit": 8}])",
        R"([{"bus": 1, "address": "0xA0", "stuck_addr": 256}])",
        R"([{"bus": 1, "address": "0xA0", "part": "A-PART-NUMBER-TOO-LONG"}])",
        R"([{"bus": 1, "address": "0xA0", "colour": "red"}])",                  // unknown key
    };
    for (const char* list : bad)
        EXPECT_THROW(sim::ParseScenario(std::string(R"({"ifboards": {"slots": {"0": {"i2c": )") + list + "}}}}"),
                     sim::ScenarioError)
            << list;
}

using I2cBusTest = I2cPicTest;

TEST_F(I2cBusTest, CagesRegisterDevicesAndWriteCycles) {
    // SFP identity of both cages: the fields the SFP-adapter line reads, and the check code.
    for (int bus : {1, 2}) {
        std::array<int, 96> id{};
        Zqva_I2C_RdEepr(sx, bus, 0xA0, 256, 0, 96, id);
        EXPECT_EQ(id[0], 0x03);
        EXPECT_EQ(id[1], 0x04);
        EXPECT_EQ(id[2], 0x07);
        EXPECT_EQ(std::string(id.begin() + 40, id.begin() + 50), bus == 1 ? "SDI-12G-RX" : "SDI-12G-TX");
        EXPECT_EQ(std::string(id.begin() + 56, id.begin() + 58), "A1");
        EXPECT_EQ(std::string(id.begin() + 68, id.begin() + 73), bus == 1 ? "S1001" : "S1002");
        int sum = 0;
        for (int i = 0; i < 63; ++i) sum += id[i];
        EXPECT_EQ(id[63], sum & 0xFF);
    }
    // The diagnostics page: pointer from the first byte, auto-increment, read-only bytes.
    std::array<int, 3> d{96, 0, 0};
    Zqva_I2C_Xfer(sx, 1, 0xA2, 1, 2, d);
    EXPECT_EQ(d[0], 0x23); // 35 degrees
    std::array<int, 4> w{100, 0x11, 0x22, 0x33}; // 100-109 read-only, 110 on writable
    Zqva_I2C_Xfer(sx, 1, 0xA2, 4, 0, w);
    EXPECT_EQ(Reg(1, 0xA2).regs[100], 0x0B);
    EXPECT_EQ(Reg(1, 0xA2).regs[110], 0);
    std::array<int, 3> w2{109, 0x44, 0x55};
    Zqva_I2C_Xfer(sx, 1, 0xA2, 3, 0, w2);
    EXPECT_EQ(Reg(1, 0xA2).regs[110], 0x55);

    // An EEPROM that is writing acknowledges nothing for 5 ms of the unit's clock.
    std::array<int, 3> page{0x00, 0x10, 0x99};
    int status = -1;
    Zqva_I2C_XferNoMsg(sx, 0, 0xAE, 3, 0, status, page);
    EXPECT_EQ(status, 0);
    int present = 1;
    Zqva_I2C_Probe(sx, 0, 0xAE, present);
    EXPECT_EQ(present, 0);
    SleepMsFixed(5);
    Zqva_I2C_Probe(sx, 0, 0xAE, present);
    EXPECT_EQ(present, 1);
    EXPECT_EQ(Epr(0, 0xAE).bytes[0x10], 0x99);
    EXPECT_TRUE(Errors().empty());
}

} // namespace k7q::test
