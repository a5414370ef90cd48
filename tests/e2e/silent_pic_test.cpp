// A module whose power PIC is silent from power-up never gets its power: to the program it is
// an empty slot, at every port. The sweep's walks of a silent power PIC rely on it.
#include "e2e/replay_fixture.h"

namespace k7q::test {
namespace {

class SilentPicTest : public ReplayFixture {
protected:
    // Every port access of the start-up and of a few keys that talk to every module (the IP
    // test's log, its general table, module A's table), and the screen they end on.
    std::pair<std::vector<sim::TraceEntry>, std::string> Run(const std::function<void(nlohmann::json&)>& change) {
        Use(change);
        keys.Clear();
        unit().SetTracing(true);
        Session({{30, "S"}, {31, "\xFF\x5B"}, {32, "X"}, {40, "G"}, {41, "G"}, {42, "\xFF\x3B"}, {44, "Q"}, {45, "Q"}, {46, "Q"}});
        std::string screen;
        for (int r = 1; r <= kConRows; ++r) screen += Con().RowText(r) + "\n";
        return {unit().Trace(), screen};
    }
};

TEST_F(SilentPicTest, AModuleWhosePowerPicIsSilentIsAnEmptySlotAtEveryPort) {
    for (int slot : {0, 3, 7}) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        const auto empty = Run([slot](nlohmann::json& sc) {
            sc["modules"]["slots"][std::to_string(slot)]["fitted"] = false;
        });
        const auto silent = Run([slot](nlohmann::json& sc) {
            sc["power_pics"]["slots"][std::to_string(slot)]["silent"] = true;
        });
        const auto fitted = Run([](nlohmann::json&) {});
        ASSERT_GT(empty.first.size(), 1000u);
        // The fully fitted unit answers otherwise: the comparison sees a module.
        EXPECT_NE(fitted.first, empty.first);
        ASSERT_EQ(silent.first.size(), empty.first.size());
        for (size_t i = 0; i < empty.first.size(); ++i)
            ASSERT_EQ(silent.first[i], empty.first[i]) << "access " << i << " at " << empty.first[i].timeUs << " us, port 0x"
                                                     << std::hex << empty.first[i].port;
        EXPECT_EQ(silent.second, empty.second);
    }
}

} // namespace
} // namespace k7q::test
