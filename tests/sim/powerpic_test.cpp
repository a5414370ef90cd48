#include "sim/powerpic.h"

#include "sim/modfpga.h"
#include "sim/scenario.h"
#include "sim/unit.h"

#include <gtest/gtest.h>

namespace k7q::sim {
namespace {

constexpr int kTx = 0, kRxStatus = 1, kErr = 2, kData = 3;
const std::string kEsc = "\x1B";

// One PIC on its own, driven through its four UART registers on the unit clock.
class PowerPicTest : public ::testing::Test {
protected:
    PowerPicTest() { Make(Off()); }
    // Unless a test says otherwise its module starts off.
    static PowerPicScenario Off() {
        PowerPicScenario sc;
        sc.startOn = false;
        return sc;
    }
    void Make(const PowerPicScenario& sc) { pic = std::make_unique<PowerPic>(unit, sc); }

    void Send(const std::string& text) {
        for (char c : text) pic->WriteReg(kTx, static_cast<uint8_t>(c));
    }
    void WaitMs(int ms) { unit.Elapse(static_cast<uint64_t>(ms) * 1000); }
    std::string Drain() {
        std::string got;
        for (int n = pic->ReadReg(kRxStatus) & 0x7F; n > 0; --n)
            got += static_cast<char>(pic->ReadReg(kData));
        return got;
    }
    // A command, then everything it answers within 50 ms.
    std::string Ask(const std::string& text) {
        Send(text);
        WaitMs(50);
        return Drain();
    }
    static int Code(const std::string& frame, int rail) {
        return static_cast<uint8_t>(frame[2 * rail]) * 4 + (static_cast<uint8_t>(frame[2 * rail + 1]) >> 6);
    }
    std::string Row(int addr) { return Ask(kEsc + "R" + std::string{char(addr >> 8), char(addr & 0xFF)}); }

    Unit unit;
    std::unique_ptr<PowerPic> pic;
};

TEST_F(PowerPicTest, CharactersTakeTheirLineTimeAndTheBusyBitFollowsThem) {
    EXPECT_EQ(pic->ReadReg(kTx), 0);
    Send("@@@");
    EXPECT_EQ(pic->ReadReg(kTx), 2);
    unit.Elapse(3 * PowerPic::kCharUs);
    EXPECT_EQ(pic->ReadReg(kTx), 0);
    // The third character has just arrived: the frame is on its way, 87 us per byte.
    EXPECT_EQ(pic->ReadReg(kRxStatus), 0);
    unit.Elapse(10 * PowerPic::kCharUs);
    EXPECT_EQ(pic->ReadReg(kRxStatus), 10);
    unit.Elapse(9 * PowerPic::kCharUs);
    EXPECT_EQ(pic->ReadReg(kRxStatus), 19);
}

TEST_F(PowerPicTest, OnlyThreeEqualCharactersInARowMakeACommand) {
    EXPECT_EQ(Ask("@@C@@").size(), 0u);
    EXPECT_EQ(Ask("@").size(), 19u); // the two before it count
    EXPECT_EQ(Ask("@@@@@@").size(), 38u);
    EXPECT_EQ(Ask("CCC"), "\x80");
    EXPECT_EQ(Ask("ZZZ").size(), 0u);
    EXPECT_EQ(Ask(kEsc + "V").size(), 0u); // boot-loader commands mean nothing here
}

TEST_F(PowerPicTest, StatusFrameFollowsThePowerMode) {
    struct Case {
        char mode;
        int flags;
        int rails[7]; // codes
    };
    // Off rails read 0.015 V (code 3); on rails their nominal voltage.
    const Case cases[] = {
        {0x20, 0x00, {3, 3, 3, 3, 3, 3, 3}},
        {0x22, 0xC2, {184, 195, 3, 3, 369, 614, 1023}},
        {0x26, 0xC6, {184, 195, 3, 276, 369, 614, 1023}},
        {0x3E, 0xFE, {184, 195, 211, 276, 369, 614, 1023}},
        {0x3F, 0xFF, {195, 195, 211, 276, 369, 614, 1023}},
        {0x37, 0xD7, {195, 195, 211, 276, 369, 614, 1023}}, // mode 5: no HPS, Cy held
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Send(std::string(3, c.mode));
        const std::string f = Ask("@@@");
        ASSERT_EQ(f.size(), 19u);
        for (int r = 0; r < 7; ++r) EXPECT_EQ(Code(f, r), c.rails[r]) << "rail " << r;
        EXPECT_EQ(static_cast<uint8_t>(f[14]), c.flags);
        EXPECT_EQ(f.substr(15), std::string("\x01\x03\x02\x07"));
        EXPECT_EQ(pic->Flags(), c.flags);
    }
}

TEST_F(PowerPicTest, AllOnBootsTheModuleAfterTheDelayAndModeZeroTakesItDown) {
    EXPECT_FALSE(pic->Powered());
    Send("\x3E\x3E\x3E");
    WaitMs(1);
    EXPECT_TRUE(pic->Powered());
    EXPECT_FALSE(pic->Booted());
    WaitMs(1998);
    EXPECT_FALSE(pic->Booted());
    WaitMs(2);
    EXPECT_TRUE(pic->Booted());
    // Again "All ON" (now with Vcore 0.95 V) keeps it running.
    Send("\x3F\x3F\x3F");
    WaitMs(1);
    EXPECT_TRUE(pic->Booted());
    // Cy reset holds it; Cy run starts the boot again.
    Send("BBB");
    WaitMs(1);
    EXPECT_FALSE(pic->Booted());
    Send("AAA");
    WaitMs(1999);
    EXPECT_FALSE(pic->Booted());
    WaitMs(2);
    EXPECT_TRUE(pic->Booted());
    Send("   ");
    WaitMs(1);
    EXPECT_FALSE(pic->Powered());
    EXPECT_FALSE(pic->Booted());
    // Power on with the module held in reset (mode 1) never boots.
    Send("\x22\x22\x22");
    WaitMs(10000);
    EXPECT_TRUE(pic->Powered());
    EXPECT_FALSE(pic->Booted());
}

TEST_F(PowerPicTest, ModuleFoundRunningAtPowerUp) {
    PowerPicScenario sc;
    sc.startOn = true;
    Make(sc);
    EXPECT_TRUE(pic->Booted());
    EXPECT_EQ(pic->Flags(), 0xFE);
    Send("\x3E\x3E\x3E"); // what detection sends keeps it running
    WaitMs(1);
    EXPECT_TRUE(pic->Booted());

    // A module with a boot fault is never found running.
    sc.bootAfterCycles = 1;
    Make(sc);
    EXPECT_FALSE(pic->Powered());
}

TEST_F(PowerPicTest, ModuleThatNeedsPowerCyclesBootsOnlyAfterThem) {
    PowerPicScenario sc = Off();
    sc.bootAfterCycles = 2;
    sc.bootDelayMs = 100;
    Make(sc);
    for (int cycle = 0; cycle <= 2; ++cycle) {
        SCOPED_TRACE(cycle);
        Send("\x3E\x3E\x3E");
        WaitMs(200);
        EXPECT_EQ(pic->Booted(), cycle == 2);
        Send("   ");
        WaitMs(100);
    }
    EXPECT_FALSE(pic->Powered());
    EXPECT_EQ(pic->powerOns, 3);
    EXPECT_EQ(pic->powerOffs, 3);
}

TEST_F(PowerPicTest, SilentAndNeverBootingModules) {
    PowerPicScenario never = Off();
    never.neverBoots = true;
    Make(never);
    Send("\x3E\x3E\x3E");
    WaitMs(60000);
    EXPECT_TRUE(pic->Powered());
    EXPECT_FALSE(pic->Booted());
    EXPECT_EQ(Ask("@@@").size(), 19u);

    PowerPicScenario silent = Off();
    silent.silent = true;
    Make(silent);
    Send("\x3E\x3E\x3E");
    EXPECT_EQ(Ask("@@@").size(), 0u);
    EXPECT_EQ(Ask("CCC").size(), 0u);
    EXPECT_FALSE(pic->Powered());
}

TEST_F(PowerPicTest, ReceiveFifoOverflowsAtOneHundredTwentySevenBytesUntilReset) {
    const std::string seven(7 * 3, '@'); // 7 frames = 133 bytes
    Send(seven);
    WaitMs(50);
    EXPECT_EQ(pic->ReadReg(kRxStatus), 0x80 | 127);
    pic->WriteReg(kRxStatus, 0x81);
    EXPECT_EQ(pic->ReadReg(kRxStatus), 0);
    EXPECT_EQ(pic->ReadReg(kData), 0); // empty FIFO reads 0
    EXPECT_EQ(Ask("CCC"), "\x80");
}

TEST_F(PowerPicTest, ResetTransmitterDropsWhatIsStillQueuedAndTheErrorRegisterClears) {
    Send("@@@");
    pic->WriteReg(kErr, 2);
    EXPECT_EQ(pic->ReadReg(kTx), 0);
    WaitMs(50);
    EXPECT_EQ(pic->ReadReg(kRxStatus), 0);
    pic->framingError = 0x08;
    EXPECT_EQ(pic->ReadReg(kErr), 0x08);
    pic->WriteReg(kErr, 1);
    EXPECT_EQ(pic->ReadReg(kErr), 0);
}

TEST_F(PowerPicTest, StuckTransmitterStaysBusyAndSendsNothing) {
    PowerPicScenario sc = Off();
    sc.txStuck = true;
    Make(sc);
    EXPECT_EQ(Ask("@@@"), "");
    WaitMs(1000);
    EXPECT_EQ(pic->ReadReg(kTx), 2);
    EXPECT_EQ(pic->commands, 0);
    // Its FIFO fills: a resent command after a transmitter reset is still held.
    pic->WriteReg(kErr, 2);
    EXPECT_EQ(Ask("\x3E\x3E\x3E"), "");
    WaitMs(1000);
    EXPECT_FALSE(pic->Powered());
}

TEST_F(PowerPicTest, BootLoaderVersionsRowsAndItsWayBack) {
    Send("\x3E\x3E\x3E");
    WaitMs(3000);
    ASSERT_TRUE(pic->Booted());
    Send("PPP");
    WaitMs(1);
    EXPECT_TRUE(pic->InBootLoader());
    EXPECT_FALSE(pic->Powered()); // the restart switched the module off
    EXPECT_EQ(Ask("@@@").size(), 0u);
    EXPECT_EQ(Ask(kEsc + "V"), std::string("\x01\x03\x02\x07"));
    // Factory contents: boot-loader word a = 0x1000 + a, application 0x2000 + a.
    std::string r = Row(0x1E0);
    ASSERT_EQ(r.size(), 64u);
    EXPECT_EQ(r.substr(0, 4), std::string("\x11\xE0\x11\xE1"));
    r = Row(0x205); // rounded down to its row
    EXPECT_EQ(r.substr(0, 2), std::string("\x22\x00", 2));
    // Garbage between commands is skipped; an ESC in it starts the next command.
    EXPECT_EQ(Ask("xy" + kEsc + "Q" + kEsc + "V"), std::string("\x01\x03\x02\x07"));
    Send(kEsc + "G");
    WaitMs(1);
    EXPECT_FALSE(pic->InBootLoader());
    EXPECT_FALSE(pic->Powered());
    EXPECT_EQ(Ask("@@@").size(), 19u);
}

TEST_F(PowerPicTest, EraseAndWriteChangeOnlyApplicationRowsAndTakeTheirTime) {
    Send("PPP");
    WaitMs(1);
    const auto before = pic->flash;
    auto cmd = [&](const std::string& name, int addr, const std::string& data = "") {
        return kEsc + name + std::string{char(addr >> 8), char(addr & 0xFF)} + data;
    };
    // Erase: the acknowledge comes 2 ms after the command's last byte.
    Send(cmd("ERASE", 0x400));
    unit.Elapse(8 * PowerPic::kCharUs + PowerPic::kFlashOpUs);
    EXPECT_EQ(pic->ReadReg(kRxStatus), 0);
    unit.Elapse(PowerPic::kCharUs);
    EXPECT_EQ(Drain(), std::string(1, '\0'));
    for (int j = 0; j < 32; ++j) EXPECT_EQ(pic->flash[0x400 + j], 0x3FFF);
    EXPECT_EQ(pic->flash[0x420], before[0x420]);

    std::string words;
    for (int j = 0; j < 32; ++j)
        words += std::string{char(0x30 + (j >> 8)), char(j)}; // 0x3000 + j, 0x1B among them
    EXPECT_EQ(Ask(cmd("WRITE", 0x400, words)), std::string(1, '\0'));
    for (int j = 0; j < 32; ++j) EXPECT_EQ(pic->flash[0x400 + j], 0x3000 + j);
    EXPECT_EQ(Row(0x400).substr(0, 4), std::string("\x30\x00\x30\x01", 4));

    // Writing over unerased words only clears bits; high bits above 14 are not stored.
    std::string ff;
    for (int j = 0; j < 32; ++j) ff += std::string("\xFF\xF0");
    EXPECT_EQ(Ask(cmd("WRITE", 0x400, ff)), std::string(1, '\0'));
    EXPECT_EQ(pic->flash[0x401], 0x3000);

    // The boot-loader rows and rows beyond the memory refuse.
    EXPECT_EQ(Ask(cmd("ERASE", 0x1E0)), "\x01");
    EXPECT_EQ(Ask(cmd("WRITE", 0x000, words)), "\x01");
    EXPECT_EQ(Ask(cmd("ERASE", 0x1000)), "\x02");
    for (int a = 0; a < 0x200; ++a) ASSERT_EQ(pic->flash[a], before[a]) << a;
    std::string erased;
    for (int j = 0; j < 32; ++j) erased += "\x3F\xFF";
    EXPECT_EQ(Row(0x1000), erased);
}

// Through the unit: board 2's index/data pair, position 1 is slot 5.
TEST(PowerPicInUnit, ModuleAnswersItsMailboxOnlyWhileItsPicHasItBooted) {
    Unit u(ParseScenario(R"({"power_pics": {"all": {"start_on": false, "boot_delay_ms": 1000}},
                             "modules": {"slots": {"6": {"fitted": false}}}})"));
    auto send = [&](int slot, const std::string& text) {
        const int data = 0x310 + 2 * (slot >> 2);
        u.Out(data + 1, 0x20 + 4 * (slot & 3));
        for (char c : text) u.Out(data, static_cast<uint8_t>(c));
    };
    EXPECT_FALSE(u.module(5).Responds());
    send(5, "\x3E\x3E\x3E");
    u.Elapse(999'000);
    EXPECT_TRUE(u.powerPic(5).Powered());
    EXPECT_FALSE(u.module(5).Responds());
    u.Elapse(2'000);
    EXPECT_TRUE(u.module(5).Responds());
    EXPECT_FALSE(u.module(4).Responds()); // its neighbour was not switched on
    // The module's own flag still holds it down.
    u.module(5).booted = false;
    EXPECT_FALSE(u.module(5).Responds());
    u.module(5).booted = true;
    send(5, "   ");
    u.Elapse(1'000);
    EXPECT_FALSE(u.module(5).Responds());
    // No module in slot 6: nothing answers on its UART.
    send(6, "@@@");
    u.Elapse(10'000);
    u.Out(0x313, 0x29);
    EXPECT_EQ(u.Inp(0x312), 0);
    // Found running at power-up by default.
    Unit on;
    EXPECT_TRUE(on.module(0).Responds());
}

TEST(PowerPicScenarioTest, ShippedDefaultBootsModulesOnlyOnRunMode) {
    Unit u(LoadScenario(std::string(K7Q_DATA_DIR) + "/sim/default.json"));
    for (int slot = 0; slot < 8; ++slot) {
        EXPECT_FALSE(u.powerPic(slot).Powered()) << slot;
        EXPECT_FALSE(u.module(slot).Responds()) << slot;
    }
}

TEST(PowerPicScenarioTest, SectionAppliesToAllSlotsThenToSingleSlots) {
    const Scenario sc = ParseScenario(R"({"power_pics": {
        "all": {"boot_delay_ms": 500, "app_version": "0x0301"},
        "slots": {"2": {"never_boots": true}, "5": {"silent": true, "boot_after_cycles": 3, "error_status": "0xD2"}}}})");
    EXPECT_EQ(sc.powerPics[0].bootDelayMs, 500);
    EXPECT_EQ(sc.powerPics[7].appVersion, 0x0301);
    EXPECT_TRUE(sc.powerPics[2].neverBoots);
    EXPECT_FALSE(sc.powerPics[3].neverBoots);
    EXPECT_TRUE(sc.powerPics[5].silent);
    EXPECT_EQ(sc.powerPics[5].bootAfterCycles, 3);
    EXPECT_EQ(sc.powerPics[5].errStatus, 0xD2);
    EXPECT_EQ(sc.powerPics[5].bootDelayMs, 500);

    for (const char* bad :
         {R"({"power_pics": {"slots": {"8": {}}}})", R"({"power_pics": {"all": {"boot_delay_ms": -1}}})",
          R"({"power_pics": {"all": {"error_status": 256}}})", R"({"power_pics": []})"})
        EXPECT_THROW(ParseScenario(bad), ScenarioError) << bad;
}

} // namespace
} // namespace k7q::sim
