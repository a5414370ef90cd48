// The scenario's readings_move: the live readings move a little from one read to the next,
// counted by the device's own reads.
#include "sim/modfpga.h"
#include "sim/powerpic.h"
#include "sim/scenario.h"
#include "sim/tempsensor.h"
#include "sim/unit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace k7q::sim {
namespace {

std::vector<int> TempCodes(Unit& unit, int n) {
    std::vector<int> codes;
    for (int i = 0; i < n; ++i) codes.push_back(int(unit.module(0).regs.Read(TempSensor::kTempReg, 4)));
    return codes;
}

// Two units read alike read by read; every reading differs from the four before it, and
// stays within two codes of the still unit's.
TEST(ReadingsMoveTest, ATemperatureMovesReadByReadAndStaysNearItsValue) {
    Unit still, moving(ParseScenario(R"({"readings_move": true})")),
        again(ParseScenario(R"({"readings_move": true})"));
    const int base = TempCodes(still, 1)[0];
    const std::vector<int> codes = TempCodes(moving, 12);
    EXPECT_EQ(codes, TempCodes(again, 12));
    for (size_t i = 0; i < codes.size(); ++i) {
        EXPECT_LE(std::abs(codes[i] - base), 2) << i;
        for (size_t back = 1; back <= 4 && back <= i; ++back) EXPECT_NE(codes[i], codes[i - back]) << i << " " << back;
    }
    // The records do not move: the log and the history are what was taken.
    EXPECT_EQ(still.module(0).regs.Read(TempSensor::kLogReg, 4), moving.module(0).regs.Read(TempSensor::kLogReg, 4));
}

// A power PIC's status frames: the rails that are on move by up to two codes from one frame to
// the next; those that are off read their 0.015 V.
TEST(ReadingsMoveTest, APowerPicsRailsMoveFrameByFrame) {
    Unit unit(ParseScenario(R"({"readings_move": true})"));
    PowerPicScenario sc;
    PowerPic pic(unit, sc);
    const std::array<int, 7> still = pic.RailCodes();
    std::vector<int> vcore;
    for (int f = 0; f < 6; ++f) {
        for (int i = 0; i < 3; ++i) pic.WriteReg(0, '@');
        unit.Elapse(50000);
        std::string frame;
        for (int n = pic.ReadReg(1) & 0x7F; n > 0; --n) frame += char(pic.ReadReg(3));
        ASSERT_GE(frame.size(), 14u);
        for (int r = 0; r < 7; ++r) {
            const int code = uint8_t(frame[2 * r]) * 4 + (uint8_t(frame[2 * r + 1]) >> 6);
            EXPECT_LE(std::abs(code - still[size_t(r)]), 2) << f << " " << r;
        }
        vcore.push_back(uint8_t(frame[0]) * 4 + (uint8_t(frame[1]) >> 6));
    }
    for (size_t i = 1; i < vcore.size(); ++i) EXPECT_NE(vcore[i], vcore[i - 1]) << i;
}

} // namespace
} // namespace k7q::sim
