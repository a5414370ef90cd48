// Updates driven from the main menu of the shipped simulated unit: the default package
// (key U), the image of the code sub-directory through the update menu (keys * and G) and a
// package of the size the modules' software comes in (keys * and L).
#include "e2e/shipped_unit.h"
#include "platform/files.h"
#include "production/update.h"
#include "shell/mainmenu.h"
#include "sim/modfpga.h"
#include "state/globals.h"
#include "support/fixture.h"
#include "support/gzipmembers.h"

#include <cstring>
#include <fstream>
#include <sstream>

namespace k7q::test {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A package of exactly `total` bytes like one of compressed images, which inflates to several
// times its size: a member of bytes that do not compress, kept in stored blocks, and one of
// `zerosMiB` MiB of zeros.
std::vector<uint8_t> ImagesPackage(size_t total, int zerosMiB) {
    const std::string zeros = GzipZerosMember(zerosMiB);
    std::vector<uint8_t> noise(total);
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i + 8 <= noise.size(); i += 8) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        std::memcpy(noise.data() + i, &x, 8);
    }
    const std::string stored = GzipStoredMember(noise, total - zeros.size());
    noise.assign(stored.begin(), stored.end());
    noise.insert(noise.end(), zeros.begin(), zeros.end());
    return noise;
}

class UpdateSessionTest : public ShippedUnitTest {
protected:
    void Run() { RunProgram(); }
    bool Shown(const std::string& text) { return rec.Anywhere(text); }
};

// The re-detection after the package finds the modules back from their reboot, a key typed
// while the package went out included: the pause after the reboot request is not cut short,
// or the detection would find them still up, shutting down.
TEST_F(UpdateSessionTest, KeyUSendsTheDefaultPackageToEveryModuleAndRedetects) {
    const fs::path pkg = fs::path(K7Q_DATA_DIR) / "UpdateFpga_T9B.tar.gz";
    const auto bytes = ReadBytes(pkg);
    for (const uint64_t quitMs : {60'000, 30'010}) {
        SCOPED_TRACE(quitMs);
        UseShipped([](nlohmann::json&) {});
        rec.frames.clear();
        keys.Clear();
        IniGlobalVar();
        fs::remove(progDir / "UpdateFpga_T9B.tar.gz");
        fs::copy_file(pkg, progDir / "UpdateFpga_T9B.tar.gz");
        keys.Type("U", 30 * kSec);
        keys.Type("q", quitMs * kMs);
        Run();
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

// A package of 100 MiB, as the modules' software comes, that inflates to about 400 MiB: key L
// of the update menu checks it whole, sends it to every module and has it run within its two
// minutes with no message, then asks for the reboot; the re-detection finds every module back.
TEST_F(UpdateSessionTest, UpdateMenuLChecksSendsAndRunsAPackageOf100MiB) {
    unit().SetTracing(false);
    fs::copy(fs::path(K7Q_DATA_DIR) / "Test_fpll_xG", progDir / "Test_fpll_xG");
    std::ofstream(cfgDir / "K7QCfg.cfg", std::ios::binary) << "@CODECSUBDIR:Sz:.\\Test_fpll_xG\r\n";
    const std::vector<uint8_t> pkg = ImagesPackage(size_t{100} << 20, 300);
    std::ofstream(progDir / "Test_fpll_xG" / "Big_T9B.tar.gz", std::ios::binary)
        .write(reinterpret_cast<const char*>(pkg.data()), static_cast<std::streamsize>(pkg.size()));
    // The menu, L and the only package of the image directory; the re-detection; back.
    AnsweredSession({{30, "*"}, {31, "L"}, {32, KeyEnter}, {40, " "}, {45, "Q"}});
    const sim::Digest sent = sim::Digest::Of(pkg);
    for (int slot = 0; slot < 8; ++slot) {
        SCOPED_TRACE(slot);
        auto& proc = unit().module(slot).proc;
        EXPECT_EQ(proc.files["/tmp/Big_T9B.tar.gz"], sent) << proc.files["/tmp/Big_T9B.tar.gz"].Size() << " " << sent.Size() << " " << proc.scriptsRun.size();
        EXPECT_EQ(proc.scriptsRun, std::vector<std::string>{"Big.sh"});
        EXPECT_EQ(proc.reboots, 1);
    }
    EXPECT_EQ(rec.Errors(), std::vector<std::string>{});
    for (const char* line : {"Script name: Big.sh", "Using  file: Big_T9B.tar.gz", " 104857600 bytes",
                             " Request script execution... Success", " Request Reboot", " Time Elapsed: "})
        EXPECT_TRUE(Shown(line)) << line;
    EXPECT_FALSE(Shown(" Failed"));
    EXPECT_EQ(gModAct, 0xFF);
}

} // namespace
} // namespace k7q::test
