#include "sim/unit.h"

#include "sim/genlock.h"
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

} // namespace
} // namespace k7q::sim
