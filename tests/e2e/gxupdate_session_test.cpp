// The update check of the IP test menu on the shipped unit: the ZQVA top menu's Shift+F8,
// the 12G5 set-up from preset 1, then U. Four of its boards (slots 4-7) are of the other
// family and carry no retimer where the check reads it.
#include "e2e/shipped_unit.h"
#include "sim/i2ceeprom.h"
#include "sim/modfpga.h"
#include "state/globals.h"
#include "support/actionmsgs.h"

#include <filesystem>

namespace k7q::test {
namespace {


class GxUpdSessionTest : public ShippedUnitTest {
protected:
    void SetUp() override {
        ShippedUnitTest::SetUp();
        // The installed firmware list, which the top menu reads on entry.
        namespace fs = std::filesystem;
        fs::create_directories(progDir / "PIC");
        for (const auto& f : fs::directory_iterator(fs::path(K7Q_DATA_DIR) / "PIC"))
            fs::copy_file(f.path(), progDir / "PIC" / f.path().filename(), fs::copy_options::overwrite_existing);
        SetConsolePresenter(&msgs);
    }
    std::vector<uint8_t> Eeprom(int slot) {
        return dynamic_cast<sim::I2cEeprom&>(*unit().module(slot).I2cAt(1, 0xA0)).bytes;
    }
    // The row of the check for a link, as the last screen that showed it had it.
    std::string LinkRow(int mod, int lch) {
        const std::string head = " Mod" + std::to_string(mod) + " LCH" + std::to_string(lch) + "   ";
        for (auto it = msgs.frames.rbegin(); it != msgs.frames.rend(); ++it)
            for (int r = 1; r <= 25; ++r)
                if (it->con.RowText(r).rfind(head, 0) == 0) return it->con.RowText(r);
        return "";
    }
    ActionRecorder msgs;
};

TEST_F(GxUpdSessionTest, BoardsWithoutARetimerAreNotReadAndNothingIsOfferedForTheBurn) {
    std::vector<std::vector<uint8_t>> before;
    for (int s = 0; s < 8; ++s) before.push_back(Eeprom(s));
    keys.Type("S", 30 * kSec);
    keys.Type(KeyShF8, 31 * kSec);
    keys.Type("2", 32 * kSec); // 12G5 from preset 1
    keys.Type("U", 60 * kSec);
    // Answers for a message and for a question to burn, were there any: the key that ends the
    // check, then the burn's "Y" and its Enter.
    for (int i = 0; i < 6; ++i) keys.Type(" ", 61 * kSec);
    keys.Type("Y", 62 * kSec);
    keys.Type("\r", 62 * kSec);
    RunProgram();
    SCOPED_TRACE(msgs.Listing());

    // Modules 1-4 carry the retimer: all read, all matching. The boards of modules 5-8 carry
    // none and are not asked for one: their markers are blank, and no link asks for an update.
    for (int lch : {17, 19}) {
        for (int m = 1; m <= 4; ++m) EXPECT_EQ(LinkRow(m, lch).substr(29, 8), "-?  --  ") << m;
        for (int m = 5; m <= 8; ++m) {
            const std::string row = LinkRow(m, lch);
            EXPECT_EQ(row.substr(14, 12), "------------") << m;
            EXPECT_EQ(row.substr(29, 8), "        ") << m;
            EXPECT_EQ(row.find("YES"), std::string::npos) << m;
        }
    }
    for (const auto& f : msgs.frames)
        for (int r = 1; r <= 25; ++r) ASSERT_EQ(f.con.RowText(r).find("Confirm EEPR update"), std::string::npos);
    for (int s = 0; s < 8; ++s) EXPECT_EQ(Eeprom(s), before[s]) << s;
    // A healthy unit: nothing is said.
    EXPECT_EQ(msgs.Total(), 0u);
}

} // namespace
} // namespace k7q::test
