// The shipped unit, healthy, from the main menu: what it must say and nothing more.
#include "e2e/replay_fixture.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

namespace k7q::test {
namespace {

const std::string kHuShF8 = "\xFF\x5B", kHuF1 = "\xFF\x3B", kHuF5 = "\xFF\x3F";
const std::string kNoCalibration = "QZ27x_GXC_Gp_Str - Calibration for Temperature not done! - Module ";

class HealthyUnitTest : public ReplayFixture {
protected:
    void SetUp() override {
        ReplayFixture::SetUp();
        // The IP test's settings files, as installed beside the program.
        for (const char* f : {"GX12G5_HiR_STD.gxc", "GX12G5_HiG_STD.gxc"})
            std::filesystem::copy_file(std::filesystem::path(K7Q_DATA_DIR) / f, progDir / f);
    }
};

// Modules E to H of the shipped unit never had their temperature record burnt. The IP test's
// log (X) and its general table of every module (G, then G) show a line for every channel
// of every module, and say once for the key of each module that lacks its calibration,
// naming it; the table of module A alone (F1), which is calibrated, says nothing, and that of
// module E (F5) says it once. A unit whose modules all carry their record says nothing at all.
TEST_F(HealthyUnitTest, IpTestSaysOncePerKeyAndModuleThatATemperatureCalibrationIsMissing) {
    const std::vector<std::pair<double, std::string>> script = {
        {30, "S"},   {31, kHuShF8}, {32, "X"}, {40, "G"}, {41, "G"},
        {42, kHuF1}, {43, kHuF5},   {44, "Q"}, {45, "Q"}, {46, "Q"}};
    // Actions: the start-up, then the keys of the script in order: the modules each names.
    const std::vector<std::string> named = {"", "", "", "EFGH", "", "EFGH", "", "E", "", "", "", ""};
    for (const bool calibrated : {false, true}) {
        SCOPED_TRACE(calibrated ? "every module calibrated" : "modules E-H without their record");
        Use([&](nlohmann::json& sc) {
            if (calibrated) sc["modules"]["slots"] = nlohmann::json::object();
        });
        keys.Clear();
        const auto actions = Session(script);
        ASSERT_EQ(actions.size(), named.size());
        for (size_t i = 0; i < actions.size(); ++i) {
            std::vector<std::string> want;
            if (!calibrated)
                for (char m : named[i]) want.push_back(kNoCalibration + m);
            EXPECT_EQ(actions[i].messages, want) << Show(actions[i]);
        }
        // The general table of every module: the temperature column names the modules
        // without a calibration.
        const Console* table = nullptr;
        for (auto f = msgs.frames.rbegin(); f != msgs.frames.rend() && !table; ++f)
            if (f->con.RowText(3).rfind("Mod/LCh  LCh Speed", 0) == 0 &&
                f->con.RowText(6).rfind("2 / 17", 0) == 0)
                table = &f->con;
        ASSERT_NE(table, nullptr);
        const size_t temp = table->RowText(3).find("Temp");
        for (int row = 5; row <= 12; ++row) {
            const std::string line = table->RowText(row);
            const bool recordLess = !calibrated && line[0] >= '5';
            EXPECT_EQ(line.substr(temp, 4) == "....", recordLess) << line;
        }
    }
}

} // namespace
} // namespace k7q::test
