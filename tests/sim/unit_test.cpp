#include "sim/unit.h"

#include "sim/genlock.h"
#include "sim/i2ceeprom.h"
#include "sim/scenario.h"
#include "sim/unitctl.h"

#include <gtest/gtest.h>

namespace k7q::sim {
namespace {

TEST(SimUnit, UnmappedPortsReadFFAndEveryAccessTakesAMicrosecond) {
    Unit u;
    u.SetTracing(true);
    EXPECT_EQ(u.Inp(0x123), 0xFF);
    u.Out(0x124, 0x55);
    EXPECT_EQ(u.NowUs(), 2u);
    u.Elapse(1000);
    EXPECT_EQ(u.NowUs(), 1002u);
    std::vector<TraceEntry> want = {{1, 0x123, 0xFF, false}, {2, 0x124, 0x55, true}};
    EXPECT_EQ(u.Trace(), want);
}

TEST(SimUnit, ControlPorts) {
    Unit u(ParseScenario(R"({"board_flag": "0x5A"})"));
    EXPECT_EQ(u.Inp(0x2A5) & 0x0F, 0x0A);
    u.Out(0x3FC, 3);
    EXPECT_EQ(u.Inp(0x3FC), 3);
    u.Out(0x2A4, 0);
    EXPECT_EQ(u.Inp(0x2A4), 0);
    EXPECT_EQ(u.control().resetWrites, 1);
}

TEST(SimUnit, GenlockRegistersIdentityAndResetBusyTime) {
    Unit u(ParseScenario(R"({"genlock": {"identity": 214, "reset_busy_ms": 2, "registers": {"0x10": 7}}})"));
    EXPECT_EQ(u.Inp(0x303), 0xFF); // still busy after power-up
    u.Elapse(2000);
    EXPECT_EQ(u.Inp(0x303), 214);
    u.Out(0x301, 0x10);
    EXPECT_EQ(u.Inp(0x300), 7);
    u.Out(0x300, 0x99);
    EXPECT_EQ(u.genlock().regs[0x10], 0x99);
    // Default power-up value of the output standard: word 22, valid.
    u.Out(0x301, 9);
    EXPECT_EQ(u.Inp(0x300), 0x80);
    u.Out(0x2A4, 0); // a unit reset restarts the board
    EXPECT_EQ(u.Inp(0x303), 0xFF);
}

TEST(SimUnit, GenlockNotFittedReadsFF) {
    Unit u(ParseScenario(R"({"genlock": {"fitted": false}})"));
    EXPECT_EQ(u.Inp(0x303), 0xFF);
    u.Out(0x301, 8);
    EXPECT_EQ(u.Inp(0x300), 0xFF);
}

TEST(SimScenario, BadScenariosAreRefusedWithAReason) {
    const char* bad[] = {
        "{",                                    // not JSON
        "[]",                                   // not an object
        R"({"board_flag": "ten"})",             // not a number
        R"({"genlock": {"fitted": 1}})",        // not a boolean
        R"({"genlock": {"registers": {"300": 1}}})", // index out of range
    };
    for (const char* text : bad) EXPECT_THROW(ParseScenario(text), ScenarioError) << text;
    EXPECT_THROW(LoadScenario("/no/such/file.json"), ScenarioError);
}

TEST(SimScenario, ShippedDefaultScenarioLoads) {
    Scenario sc = LoadScenario(std::string(K7Q_DATA_DIR) + "/sim/default.json");
    EXPECT_TRUE(sc.genlock.fitted);
    EXPECT_EQ(sc.genlock.identity & 0xF0, 0xD0);
    EXPECT_EQ(sc.boardFlag & 0x0F, 0x0A);
}

TEST(SimScenario, EepromAndTemperatureFieldsAreRangeChecked) {
    const char* bad[] = {
        R"({"modules": {"all": {"eeprom": {"size": 1024}}}})",
        R"({"modules": {"all": {"eeprom": {"addr": "0xA1"}}}})",
        R"({"modules": {"all": {"eeprom": {"stuck_bit": 8}}}})",
        R"({"modules": {"all": {"eeprom": {"stuck_addr": 8192}}}})",
        R"({"modules": {"all": {"eeprom": {"corrupt": "header"}}}})",
        R"({"modules": {"all": {"eeproms": {"bus": 2}}}})",
        R"({"modules": {"all": {"temp": {"warm": 200}}}})",
        R"({"modules": {"all": {"temp": {"echo_lag": -1}}}})",
    };
    for (const char* text : bad) EXPECT_THROW(ParseScenario(text), ScenarioError) << text;
    const Scenario sc = ParseScenario(
        R"({"modules": {"slots": {"2": {"eeproms": [{"bus": 3, "addr": "0xA8", "size": 16384}], "temp": {"ambient": 30}}}}})");
    ASSERT_EQ(sc.modules[2].eeproms.size(), 1u);
    EXPECT_EQ(sc.modules[2].eeproms[0].size, 16384);
    EXPECT_EQ(sc.modules[2].temp.ambient, 30);
    EXPECT_TRUE(sc.modules[1].eeproms.empty());
}

// Address aliasing, page wrap, sequential reads and the write cycle of the EEPROM model.
TEST(SimEeprom, BehavesAsASerialEeprom) {
    Unit u;
    EepromScenario es;
    es.size = 512;
    I2cEeprom e(u, es);
    const uint8_t wr[] = {0x03, 0xFE, 1, 2, 3}; // 0x3FE aliases to 0x1FE; the page wraps to 0x1F8
    std::array<uint8_t, 4> rd{};
    EXPECT_EQ(e.Transfer(wr, {}), 0);
    EXPECT_EQ(e.bytes[0x1FE], 1);
    EXPECT_EQ(e.bytes[0x1FF], 2);
    EXPECT_EQ(e.bytes[0x1F8], 3);
    // During the write cycle nothing answers, the probe included.
    EXPECT_EQ(e.Transfer({}, {}), 1);
    EXPECT_EQ(e.Transfer({}, rd), 1);
    EXPECT_EQ(rd[0], 0xFF);
    u.Elapse(I2cEeprom::kWriteCycleUs);
    EXPECT_EQ(e.Transfer({}, {}), 0);
    // A sequential read wraps at the end of the device; one without an address goes on.
    e.bytes[0] = 0x55;
    const uint8_t at[] = {0x01, 0xFF};
    EXPECT_EQ(e.Transfer(at, std::span(rd).first(2)), 0);
    EXPECT_EQ(rd[0], 2);
    EXPECT_EQ(rd[1], 0x55);
    EXPECT_EQ(e.Transfer({}, std::span(rd).first(1)), 0);
    EXPECT_EQ(e.pointer, 2u);
}

} // namespace
} // namespace k7q::sim
