// Updates driven from the main menu of the shipped simulated unit: the default package
// (key U) and the image of the code sub-directory through the update menu (keys * and G).
#include "e2e/shipped_unit.h"
#include "platform/files.h"
#include "production/update.h"
#include "shell/mainmenu.h"
#include "sim/modfpga.h"
#include "state/globals.h"
#include "support/fixture.h"

#include <fstream>
#include <sstream>

namespace k7q::test {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class UpdateSessionTest : public ShippedUnitTest {
protected:
    void Run() { RunProgram(); }
    bool Shown(const std::string& text) { return rec.Anywhere(text); }
};

TEST_F(UpdateSessionTest, KeyUSendsTheDefaultPackageToEveryModuleAndRedetects) {
    const fs::path pkg = fs::path(K7Q_DATA_DIR) / "UpdateFpga_T9B.tar.gz";
    fs::copy_file(pkg, progDir / "UpdateFpga_T9B.tar.gz");
    keys.Type("U", 30 * kSec);
    keys.Type("q", 60 * kSec);
    Run();
    const auto bytes = ReadBytes(pkg);
    for (int slot = 0; slot < 8; ++slot) {
        SCOPED_TRACE(slot);
        auto& proc = unit().module(slot).proc;
        EXPECT_EQ(proc.files["/tmp/UpdateFpga_T9B.tar.gz"], sim::Digest::Of(bytes));
        EXPECT_EQ(proc.scriptsRun, std::vector<std::string>{"UpdateFpga.sh"});
        EXPECT_EQ(proc.reboots, 1);
    }
    EXPECT_TRUE(Shown(" Request script execution... Success"));
    EXPECT_TRUE(Shown(" Request Reboot"));
    EXPECT_TRUE(Shown(" Time Elapsed: "));
    EXPECT_EQ(gModAct, 0xFF); // every module back after its reboot
}

TEST_F(UpdateSessionTest, UpdateMenuGLoadsTheTestImageAndRebootsIntoIt) {
    fs::copy(fs::path(K7Q_DATA_DIR) / "Test_fpll_xG", progDir / "Test_fpll_xG");
    {
        std::ofstream cfg(cfgDir / "K7QCfg.cfg", std::ios::binary);
        cfg << "@CODECSUBDIR:Sz:.\\Test_fpll_xG\r\n";
    }
    keys.Type("*", 30 * kSec);
    keys.Type("G", 31 * kSec);
    keys.Type("Q", 60 * kSec);
    keys.Type("q", 61 * kSec);
    Run();
    std::string id;
    ChDir((progDir / "Test_fpll_xG").string());
    ASSERT_EQ(RbfImageId("t", "T9B.rbf.gz", id), 0);
    for (int slot = 0; slot < 8; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(unit().module(slot).proc.store[0].name, id);
        EXPECT_EQ(unit().module(slot).proc.running, id);
    }
    EXPECT_TRUE(Shown("Update Menu     gCodeSubDir$= Test_fpll_xG"));
    EXPECT_EQ(gCurRbf, id);
    // The main menu's header names the running test image.
    EXPECT_EQ(Row(3).substr(2, 7 + id.size()), "CurRbf:" + id);
}

} // namespace
} // namespace k7q::test
