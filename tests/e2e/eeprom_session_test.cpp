// Key sessions of the identity-EEPROM menu and the EEPROM dump screen on a module that
// stops answering half-way through a burn or a file load: the messages each key costs,
// what the screens show afterwards and what the EEPROM holds.
#include "hwaccess/mbx_fixture.h"
#include "hwaccess/modreg.h"
#include "module/eeprblk.h"
#include "module/i2ceepr.h"
#include "production/eeprmenu.h"
#include "sim/i2ceeprom.h"
#include "support/actionlog.h"

#include <filesystem>
#include <fstream>

namespace k7q::test {
namespace {

namespace fs = std::filesystem;

class EepromSessionTest : public MailboxTest {
protected:
    // A fresh unit of the scenario, detected, two seconds after power-up.
    void Start(const std::string& scenario) {
        UseScenario(scenario);
        SetConsolePresenter(&rec);
        rec.frames.clear();
        int sx = 0;
        QZ27x_IniRegMap(sx);
        Select(0);
        unit().Elapse(2'000'000);
    }
    sim::I2cEeprom& E() { return dynamic_cast<sim::I2cEeprom&>(*Mod(0).I2cAt(1, 0xA0)); }
    // Runs f with every key logged beside the commands module 0 has acted on.
    ActionLog Run(const std::function<void()>& f) {
        ActionLog log(keys, [this] { return Mod(0).commands; });
        SetKeyboard(&log);
        RunUntilKeysRunOut(f);
        SetKeyboard(&keys);
        return log;
    }
    static std::string Slot0(int stopAfter, const std::string& more = "") {
        return R"({"modules": {"slots": {"0": {"stop_ack_after": )" + std::to_string(stopAfter) + more +
               "}}}}";
    }
};

// Key A of the menu, serial 1001, with the module dying a third of the way into the burn:
// one message for the burn, the row of slot A shows its block as not read, and every later
// key costs at most the one message of the module that does not answer.
TEST_F(EepromSessionTest, IdentityBurnOnADyingModule) {
    fs::copy_file(fs::path(K7Q_DATA_DIR) / "Qz27tID.dat", progDir / "Qz27tID.dat");
    const std::string erased = R"(, "eeprom": {"erased": true})";
    auto type = [&] {
        keys.Type("A");
        keys.TypeText("1001\r");
        for (int i = 0; i < 6; ++i) keys.Type(" ");
    };
    // The healthy burn: the commands between the serial's Enter and the next key.
    Start(Slot0(-1, erased));
    type();
    const ActionLog healthy = Run(QZ27t_EeprMenu);
    const int from = healthy.ProbeAt("\r"), to = healthy.ProbeAt(" ");
    ASSERT_GT(to - from, 100);
    const std::vector<uint8_t> burnt(E().bytes.begin(), E().bytes.begin() + 108);

    Start(Slot0(from + (to - from) / 3, erased));
    const std::vector<uint8_t> before = E().bytes;
    type();
    const ActionLog log = Run(QZ27t_EeprMenu);
    rec.Finish();
    EXPECT_LE(log.MostMessagesInAnAction(), 1);
    // The burn's; the redraws of the keys after it do not ask the module again.
    EXPECT_EQ(log.Messages(), 1);
    EXPECT_EQ(Errors().front(), "nMod=0 Cmd 0x15: ACK time out!");
    for (const std::string& e : Errors()) EXPECT_EQ(e, "nMod=0 Cmd 0x15: ACK time out!");
    // Slot A after the burn: its block not read, in red; never a description in green.
    const ScreenRecorder::Frame* shown = rec.FindRow(5, " A: " + kEeprNotReadStatus + " " + kEeprNotReadInfo);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->con.At(5, 5).fg, 12);
    for (const auto& f : rec.frames) {
        if (&f > shown && f.con.RowText(5).rfind(" A: ", 0) == 0 && f.con.At(5, 5).ch != ' ') {
            EXPECT_EQ(f.con.At(5, 5).fg, 12);
        }
    }
    // The EEPROM holds the pages sent before the module stopped, and nothing else.
    int changed = 0;
    for (int i = 0; i < 512; ++i)
        if (E().bytes[i] != before[i]) changed = i + 1;
    EXPECT_GT(changed, 0);
    EXPECT_LT(changed, 108);
    for (int i = 0; i < changed; ++i) EXPECT_EQ(E().bytes[i], burnt[i]) << i;
}

// The dump screen's L with a 512-byte file and the module dying half-way: one message for
// the load, the page redrawn as not read, and no key costing more than one message.
TEST_F(EepromSessionTest, FileLoadOnADyingModule) {
    std::vector<char> file(512);
    for (int i = 0; i < 512; ++i) file[i] = static_cast<char>(0x30 + i % 64);
    std::ofstream("image.bin", std::ios::binary).write(file.data(), 512);
    auto type = [&] {
        keys.Type("l");
        keys.Type(KeyEnter);
        keys.TypeText("1000\r");
        // Typed once the one-second "Load EEprom" note has gone.
        for (int i = 0; i < 5; ++i) keys.Type(" ", NowUs() + 10 * kSec);
    };
    auto dump = [] {
        int sx = 0, bus = 1, addr = 0xA0, size = 8192;
        QZ27x_I2cEprDump(sx, bus, addr, size, "QZ27t");
    };
    Start(Slot0(-1));
    type();
    const ActionLog healthy = Run(dump);
    const int from = healthy.ProbeAt("\r"), to = healthy.ProbeAt(" ");
    ASSERT_GT(to - from, 100);
    for (int i = 0; i < 512; ++i) ASSERT_EQ(E().bytes[0x1000 + i], static_cast<uint8_t>(file[i]));

    Start(Slot0(from + (to - from) / 2));
    const std::vector<uint8_t> before = E().bytes;
    type();
    const ActionLog log = Run(dump);
    rec.Finish();
    EXPECT_LE(log.MostMessagesInAnAction(), 1);
    for (const std::string& e : Errors()) EXPECT_EQ(e, "nMod=0 Cmd 0x15: ACK time out!");
    // The screen after the last key: the rows the module did not deliver show as such.
    EXPECT_EQ(Cols(3, 8, 13), "-- -- ");
    int changed = 0;
    for (int i = 0; i < 8192; ++i)
        if (E().bytes[i] != before[i]) changed = i + 1;
    EXPECT_GT(changed, 0x1000);
    EXPECT_LT(changed, 0x1000 + 512);
    for (int i = 0x1000; i < changed; ++i)
        EXPECT_EQ(E().bytes[i], static_cast<uint8_t>(file[i - 0x1000])) << i;
}

} // namespace
} // namespace k7q::test
