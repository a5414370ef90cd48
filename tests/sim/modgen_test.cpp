/*
 * Drives a module's generator registers directly through its RegSpace, with no mailbox commands,
 * and lets simulated time pass only through Unit::Elapse. Faults come from the scenario's "gen"
 * section, given per slot or for all slots, and modules without one serve as the healthy
 * reference. The last test checks that out-of-range or wrongly typed settings are rejected while
 * parsing.
 */
#include "sim/modgen.h"

#include "sim/modfpga.h"
#include "sim/scenario.h"
#include "sim/unit.h"

#include <gtest/gtest.h>

namespace k7q::sim {
namespace {

TEST(SimModGen, CalibrationRequestCompletesOnTheUnitClock) {
    Unit u(ParseScenario(R"({"modules": {"slots": {"1": {"gen": {"ddr_uncalibrated": true}},
                                                  "2": {"gen": {"ddr_never_calibrates": true}}}}})"));
    RegSpace& r = u.module(1).regs;
    EXPECT_EQ(u.module(0).regs.Read(0x1014, 4), ModGen::kCalibrated);
    EXPECT_EQ(r.Read(0x1014, 4), 0u);
    r.Write(0x1017, 0x80, 1); // without the 0 first: no request
    EXPECT_EQ(u.gen(1).calRequests, 0);
    // 0x1017 is the top byte of the little-endian word at 0x1014, so the request is a 0 and then
    // 0x80 written to that byte alone.
    r.Write(0x1017, 0, 1);
    r.Write(0x1017, 0x80, 1);
    EXPECT_EQ(r.Read(0x1014, 4), ModGen::kCalibrating);
    // Stopping 1 us short and then adding it pins the completion to exactly kCalUs after the
    // request.
    u.Elapse(ModGen::kCalUs - 1);
    EXPECT_EQ(r.Read(0x1014, 4), ModGen::kCalibrating);
    u.Elapse(1);
    EXPECT_EQ(r.Read(0x1014, 4), ModGen::kCalibrated);
    RegSpace& never = u.module(2).regs;
    never.Write(0x1017, 0, 1);
    never.Write(0x1017, 0x80, 1);
    u.Elapse(1'000'000);
    EXPECT_EQ(never.Read(0x1014, 4), ModGen::kCalibrating);
}

TEST(SimModGen, ErrorCountersClearStartAndStop) {
    Unit u(ParseScenario(R"({"modules": {"all": {"gen": {"ddr_errors_per_sec": 1000}}}})"));
    RegSpace& r = u.module(0).regs;
    u.Elapse(5000);
    EXPECT_EQ(r.Read(0x1064, 4), 0u); // not running yet
    // Writing 9 clears the counter and 1 starts it; at 1000 errors per second, 10,000 us then give
    // 10.
    r.Write(0x1064, 9, 4);
    r.Write(0x1064, 1, 4);
    u.Elapse(10'000);
    EXPECT_EQ(r.Read(0x1064, 4), 10u);
    EXPECT_EQ(r.Read(0x105C, 4), 0u); // the other counter was not started
    // Writing 0 stops the count but keeps it: another 10,000 us pass and it still reads 10.
    r.Write(0x1064, 0, 4);
    u.Elapse(10'000);
    EXPECT_EQ(r.Read(0x1064, 4), 10u);
    r.Write(0x1064, 9, 4);
    EXPECT_EQ(r.Read(0x1064, 4), 0u);
    // A healthy module counts nothing.
    Unit healthy;
    healthy.module(0).regs.Write(0x105C, 1, 4);
    healthy.Elapse(1'000'000);
    EXPECT_EQ(healthy.module(0).regs.Read(0x105C, 4), 0u);
}

TEST(SimModGen, WindowAnswersTheTransceiverDescription) {
    Unit u(ParseScenario(R"({"modules": {"slots": {"3": {"gen": {"gxb_type": 3, "gxb_info1": 20,
                                                                 "sfp_test_loop": 1, "options": 16}}}}})"));
    RegSpace& r = u.module(3).regs;
    const std::pair<uint32_t, uint32_t> want[] = {{0, 3}, {1, 20}, {62, 1}};
    for (auto [index, value] : want) {
        // The window has two index registers: 0x10C8 selects the word to read at 0x10C4, and
        // 0x10C0 below selects the word that a write to 0x10C4 reaches.
        r.Write(0x10C8, index, 4);
        EXPECT_EQ(r.Read(0x10C4, 4), value) << index;
    }
    // Fixed words ignore writes; others keep them.
    for (uint32_t index : {1u, 7u}) {
        r.Write(0x10C0, index, 4);
        r.Write(0x10C4, 0x55, 4);
    }
    r.Write(0x10C8, 1, 4);
    EXPECT_EQ(r.Read(0x10C4, 4), 20u);
    r.Write(0x10C8, 7, 4);
    EXPECT_EQ(r.Read(0x10C4, 4), 0x55u);
    EXPECT_EQ(r.Read(0x101A, 1), 16u);
    EXPECT_EQ(u.module(0).regs.Read(0x101A, 1), 0u);
}

TEST(SimModGen, ScenarioFieldsAreRangeChecked) {
    // The last three entries lie outside "gen", so the module and "xcvr" limits are covered too.
    const char* bad[] = {
        R"({"modules": {"all": {"gen": {"gxb_type": 65536}}}})",
        R"({"modules": {"all": {"gen": {"sfp_test_loop": 4}}}})",
        R"({"modules": {"all": {"gen": {"ddr_errors_per_sec": -1}}}})",
        R"({"modules": {"all": {"gen": {"ddr_uncalibrated": 1}}}})",
        R"({"modules": {"all": {"gen": 3}}})",
        R"({"modules": {"all": {"stop_ack_after": -2}}})",
        R"({"modules": {"all": {"xcvr": {"rx_rate_stuck_lch": 24}}}})",
        R"({"modules": {"all": {"xcvr": {"rx_rate_stuck_field": 17}}}})",
    };
    for (const char* text : bad) EXPECT_THROW(ParseScenario(text), ScenarioError) << text;
}

} // namespace
} // namespace k7q::sim
