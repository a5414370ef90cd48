// Devices that stop answering in the middle of an eye capture or of the GX update check: the
// interface board's PIC, the chip behind it, or the module under it, at the first command
// of the pass, half-way and at its last command. Each case runs the screen once healthy to
// count the commands of its pass, then once for every death point. Whatever the point, no
// eye is drawn and no EOM.txt written from a capture that failed, no EEPROM is burnt with a
// value that was not read, and the technician's step costs at most one message.
#include "hwaccess/ifdebug.h"
#include "hwaccess/ifpic.h"
#include "ifboard/chipmenus.h"
#include "ifboard/df410.h"
#include "module/gxip.h"
#include "ifboard/ipconfig.h"
#include "ifboard/lmh.h"
#include "ifboard/tqvags.h"
#include "ifboard/zqvags.h"
#include "menu_fixture.h"
#include "module/dfepll.h"
#include "module/gxdb.h"
#include "module/lch1719.h"
#include "module/reconfig.h"
#include "platform/gfx.h"
#include "sim/i2ceeprom.h"
#include "sim/modfpga.h"
#include "sim/retimer.h"
#include "state/globals.h"
#include "support/actionmsgs.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace k7q::test {
namespace {

namespace fs = std::filesystem;

enum class Dies { Pic, Chip, Module };

const char* Name(Dies d) {
    return d == Dies::Pic ? "PIC" : d == Dies::Chip ? "chip" : "module";
}

struct Capture {
    const char* name;
    const char* scenario;
    int slot;                        // the board's module slot
    std::vector<std::string> keys;   // before the capture, ending with two idle keys "9"
    std::string trigger;             // the key that captures
    std::function<void()> screen;    // runs the screen until its leave key
    int frameX, frameY;              // the top-left corner of the frame a drawn eye has
    bool eomFile;                    // a captured eye is written to EOM.txt
    std::vector<Dies> deaths;
    // Commands at the end of the pass that only tidy up once every count is in (the module
    // eye monitor switched off): a death there leaves a whole measurement, and is not swept.
    int tidy = 0;
};

class DeathPointTest : public IfMenuTest {
protected:
    void SetUp() override {
        IfMenuTest::SetUp();
        SetKeyboard(&watched);
        InstallPicDir();
        for (const char* f : {"GS121xx.dat", "GS122xx.dat"})
            fs::copy_file(fs::path(K7Q_DATA_DIR) / f, progDir / f, fs::copy_options::overwrite_existing);
    }
    // A fresh unit of the scenario with the module of the slot selected.
    void UseOn(const char* scenario, int slot) {
        Use(scenario);
        int sx = 0;
        QZ27x_IniRegMap(sx);
        VSelMod(slot);
        // The TQVA boards (slot 4) are found at the chip screens' rate.
        if (slot == 4) Tqva_ComIni(320000);
    }
    void TearDown() override {
        SetConsolePresenter(nullptr);
        SetKeyboard(&keys);
        GfxReset();
        IfMenuTest::TearDown();
    }
    // What counts the commands of the dying device.
    int Count(Dies d, int slot) {
        switch (d) {
        case Dies::Pic: return Pic(slot).debugCmds;
        case Dies::Chip: return Pic(slot).i2cCmds;
        default: return Mod(slot).commands;
        }
    }
    // From the k-th command counted from now on, the device answers nothing more.
    void KillAt(Dies d, int slot, int k) {
        const int at = Count(d, slot) + k;
        if (d == Dies::Pic) Pic(slot).deafFromDebugCmd = at;
        if (d == Dies::Chip) Pic(slot).i2cDeadFrom = at;
        if (d == Dies::Module) {
            sim::ModFpga& m = Mod(slot);
            auto running = m.runningHook;
            // It acts on k - 1 more commands, and the k-th finds it gone.
            m.runningHook = [&m, running, at] {
                return m.commands < at - 1 && (running ? running() : m.powered && m.booted);
            };
        }
    }
    // Whether a device that died at its k-th command went that far, by the commands counted
    // from the same point: the PIC and the module act on the k - 1 before it and on nothing
    // after; the chip bus counts every transaction, answered or not.
    static bool DiedAt(Dies d, int counted, int k) {
        return d == Dies::Chip ? counted >= k : counted == k - 1;
    }
    // The action of the first message the run showed, if it showed one.
    std::optional<uint64_t> FirstMessageAction() const {
        for (const auto& [action, m] : msgs->byAction)
            if (!m.empty()) return action;
        return std::nullopt;
    }
    // One run of the case on a fresh unit. kill >= 0: the device dies at that command of
    // the pass. The commands an idle turn costs and those from the capture key to the leave
    // key (the capture and two idle turns) come back.
    void RunCase(const Capture& c, Dies d, int kill, int& idle, int& pass) {
        UseOn(c.scenario, c.slot);
        gPicI2cBus = 0;
        unit().SetTracing(false);
        fs::remove("EOM.txt");
        GfxReset();
        msgs = std::make_unique<ActionRecorder>();
        SetConsolePresenter(msgs.get());
        int atX = 0, atY = 0, atTrigger = 0, atLeave = -1, idleKeys = 0;
        watched.Clear();
        // All keys come together once the screen is up (some screens drop what was typed
        // before them), so that no idle turn runs between the capture and the leave key.
        const uint64_t t0 = NowUs() + 200000;
        for (const auto& k : c.keys) watched.Type(k, t0);
        // The key after the capture answers its message, or is one more idle turn; the leave
        // key comes more than once, in case a faulty screen showed more messages.
        watched.Type(c.trigger, t0);
        watched.Type("9", t0);
        for (int i = 0; i < 4; ++i) watched.Type("Q", t0);
        watched.onKey = [&](const std::string& k) {
            if (k == "9" && idleKeys < 2) (++idleKeys == 1 ? atX : atY) = Count(d, c.slot);
            if (k == c.trigger) {
                atTrigger = Count(d, c.slot);
                triggerAction = ActionKeys() + 1;
                if (kill >= 0) KillAt(d, c.slot, kill);
            }
            if (k == "Q" && atLeave < 0) atLeave = Count(d, c.slot);
        };
        try {
            c.screen();
        } catch (const NoMoreKeys&) {
        }
        watched.onKey = nullptr;
        SetConsolePresenter(nullptr);
        idle = atY - atX;
        pass = atLeave - atTrigger;
    }
    bool Drawn(const Capture& c) { return Gfx().Point(c.frameX, c.frameY) == 15; }

    WatchedKeys watched;
    std::unique_ptr<ActionRecorder> msgs;
    uint64_t triggerAction = 0; // the action the capture key of the last run started
};

constexpr const char* kRetimer8Z =
    R"({"ifboards": {"slots": {"4": {"family": "TQVA", "type": 4, "state": "debug320", "i2c": [
        {"bus": 1, "address": "0xA0", "fitted": false}, {"bus": 2, "address": "0xA0", "fitted": false}]}}}})";
constexpr const char* kLmh = R"({"ifboards": {"slots": {"4": {"family": "TQVA", "type": 3, "state": "debug320"}}}})";
constexpr const char* kGsTqva =
    R"({"ifboards": {"slots": {"4": {"family": "TQVA", "type": 2, "variant": 0, "firmware_version": "0x0102"}}}})";

TEST_F(DeathPointTest, EyeCapturesDrawAndWriteNothingOfAFailedPass) {
    int sx0 = 0;
    const std::vector<Capture> cases = {
        // Channel 2 only, the table switched off: the pass is the capture.
        {"TQVA 8Z retimer", kRetimer8Z, 4, {"U", "N", "N", "9", "9"}, "E", [] { Tqva_DF410_EditReg8Z(); }, 160, 122,
         true, {Dies::Pic, Dies::Chip, Dies::Module}},
        {"ZQVA retimer twin", "{}", 0, {"U", "N", "9", "9"}, "E",
         [&] {
             sx0 = 0;
             Zqva_EnterDebug(sx0);
             Zqva_DF410_EditReg(sx0);
         },
         10, 122, true, {Dies::Pic, Dies::Chip}},
        // The retimer and module screen: channel 1 alone ("nnn"), its table read every turn.
        {"ZQVA retimer and module screen", "{}", 0, {"n", "n", "n", "n", "9", "9"}, "e",
         [&] {
             sx0 = 0;
             int bus = 0, addr = 0x30, l0 = 17, l1 = 19, info = 0, request = 0;
             std::string label = " DF T9B-A 1:S2Tx 2:S1Tx 3:S1Rx 4:S2Rx";
             Zqva_DF410_Screen(sx0, bus, addr, l0, l1, label, info, request);
         },
         160, 122, false, {Dies::Pic, Dies::Chip}},
        // Device 1 once ("e"), the device table switched off.
        {"LMH", kLmh, 4, {"U", "N", "9", "9"}, "e", [] { Tqva_LMH_EyeMenu(); }, 10, 122, true,
         {Dies::Pic, Dies::Module}},
        {"TQVA GS", kGsTqva, 4, {"9", "9"}, "e",
         [] {
             int unit = 1;
             Tqva_GS_EditReg(unit);
         },
         400, 215, false, {Dies::Pic, Dies::Module}},
        {"ZQVA GS", "{}", 0, {"9", "9"}, "e",
         [&] {
             sx0 = 0;
             Zqva_GS_EditReg(sx0, 1, 20, 18, " GS T9B-A", 1);
         },
         160, 215, false, {Dies::Module}},
        // The retimer and module screen's two quick module eyes ("t"); the second, at x 460,
        // ends the pass.
        {"ZQVA module eyes", "{}", 0, {"9", "9"}, "t",
         [&] {
             sx0 = 0;
             int bus = 0, addr = 0x30, l0 = 17, l1 = 19, info = 0, request = 0;
             std::string label = " DF T9B-A 1:S2Tx 2:S1Tx 3:S1Rx 4:S2Rx";
             Zqva_DF410_Screen(sx0, bus, addr, l0, l1, label, info, request);
         },
         460, 265, false, {Dies::Module}, 10},
        // The module eye of a chip screen: the quick eye of the LMH screen, its table off.
        {"module eye", kLmh, 4, {"U", "9", "9"}, "K", [] { Tqva_LMH_EyeMenu(); }, 310, 265, false, {Dies::Module},
         10},
    };
    for (const Capture& c : cases) {
        for (Dies d : c.deaths) {
            SCOPED_TRACE(std::string(c.name) + ", " + Name(d));
            int idle = 0, pass = 0;
            RunCase(c, d, -1, idle, pass);
            ASSERT_TRUE(Drawn(c)) << "the healthy pass draws its eye";
            EXPECT_EQ(fs::exists("EOM.txt"), c.eomFile);
            EXPECT_EQ(msgs->Total(), 0u) << msgs->Listing();
            // The turns around the capture cost about an idle turn each; the last point is
            // kept a turn's worth inside the pass.
            const int n = pass - 3 * idle - c.tidy;
            ASSERT_GT(n, 0);
            for (int k : {1, (n + 1) / 2, n}) {
                SCOPED_TRACE("dies at command " + std::to_string(k) + " of " + std::to_string(n));
                RunCase(c, d, k, idle, pass);
                // The death lands where k says: in the capture, the device having gone as far
                // as its k-th command of the pass, and it is said within the capture's key.
                EXPECT_TRUE(DiedAt(d, pass, k)) << pass;
                EXPECT_EQ(FirstMessageAction(), triggerAction) << msgs->Listing();
                EXPECT_FALSE(Drawn(c));
                EXPECT_FALSE(fs::exists("EOM.txt"));
                EXPECT_LE(msgs->MostInOneAction(), 1u) << msgs->Listing();
                EXPECT_GE(msgs->Total(), 1u) << "the failure is said";
            }
        }
    }
}

// A GS chip whose stream ends early: nothing of the eye is drawn, wherever it stopped.
TEST_F(DeathPointTest, AGsStreamThatEndsEarlyDrawsNoEye) {
    for (int bytes : {0, 2016, 4031}) {
        SCOPED_TRACE(bytes);
        const std::string sc = R"({"ifboards": {"slots": {"4": {"family": "TQVA", "type": 2, "variant": 0,
            "firmware_version": "0x0102", "gs": {"eye_bytes": )" + std::to_string(bytes) + "}}}}}";
        const Capture c{"TQVA GS", sc.c_str(), 4, {"9", "9"}, "e",
                        [] {
                            int unit = 1;
                            Tqva_GS_EditReg(unit);
                        },
                        400, 215, false, {}};
        int idle = 0, pass = 0;
        RunCase(c, Dies::Pic, -1, idle, pass);
        EXPECT_FALSE(Drawn(c));
        EXPECT_LE(msgs->MostInOneAction(), 1u) << msgs->Listing();
    }
}

// The GX update check of module 1's two links, whose retimer channels all had their VOD
// turned up: healthy, both links are offered and burnt. The board's PIC, its retimer or the
// module stop part-way through the check: the technician answers Y to any offer, and no
// preset takes an item that was not read from the hardware.
TEST_F(DeathPointTest, TheGxUpdateCheckNeverBurnsWhatItDidNotRead) {
    constexpr int kBase[2] = {304, 368}; // preset 1 of LCH 17 and 19
    constexpr int kLinkCh[2] = {2, 3}, kPartnerCh[2] = {1, 0};
    auto driver = [&](int ch) {
        sim::Retimer& rt = *Pic(0).I2cAs<sim::Retimer>(0, 0x30);
        const int r15 = rt.Reg(ch, 0x15), r13 = rt.Reg(ch, 0x13), r2d = rt.Reg(ch, 0x2D);
        return ((r15 & 7) << 1 | (r15 >> 6 & 1)) << 4 | (r13 >> 2 & 1) << 3 | (r2d & 7);
    };
    auto eeprom = [&] { return dynamic_cast<sim::I2cEeprom&>(*Mod(0).I2cAt(1, 0xA0)).bytes; };
    int count0 = 0;
    uint64_t startAction = 0;
    std::vector<uint8_t> before;
    // One check; kill >= 0: the device dies at that command of it. Its command count back.
    auto check = [&](Dies d, int kill, bool answer) {
        Use(R"({"ifboards": {"all": {"family": "ZQVA", "type": 5, "variant": "0x20"}}})");
        int sx = 0;
        QZ27x_IniRegMap(sx);
        unit().SetTracing(false);
        T9b1719_GxIP_FullIni(0, 0x01, 0x01, 7, 1, 0);
        sim::Retimer& rt = *Pic(0).I2cAs<sim::Retimer>(0, 0x30);
        for (int ch = 0; ch < 4; ++ch) rt.Reg(ch, 0x2D) = (rt.Reg(ch, 0x2D) & 0xF8) | 5;
        before = eeprom();
        msgs = std::make_unique<ActionRecorder>();
        SetConsolePresenter(msgs.get());
        watched.Clear();
        if (answer) watched.Type("9"); // the one message of the failure
        watched.TypeText("Y\r");
        watched.Type("9");
        int atConfirm = -1;
        watched.onKey = [&](const std::string& k) {
            if (k == "Y" && atConfirm < 0) atConfirm = Count(d, 0);
        };
        count0 = Count(d, 0);
        startAction = ActionKeys();
        if (kill >= 0) KillAt(d, 0, kill);
        auto set = std::make_unique<GxDbSet>();
        int errors = 0;
        try {
            Zqva_T9bIP_HUpd_GXDB(sx, {0x01, 0x01}, 1, 9, set->gp, set->fdfe, set->tqva, set->fpma, errors);
        } catch (const NoMoreKeys&) {
        }
        watched.onKey = nullptr;
        SetConsolePresenter(nullptr);
        return atConfirm - count0;
    };
    for (Dies d : {Dies::Pic, Dies::Chip, Dies::Module}) {
        SCOPED_TRACE(Name(d));
        const int n = check(d, -1, false);
        ASSERT_GT(n, 0);
        const std::vector<uint8_t> healthy = eeprom();
        for (int c = 0; c < 2; ++c) ASSERT_EQ(healthy[kBase[c] + 40], driver(kLinkCh[c])) << "the healthy check burns";
        // The module's pass starts once the presets are read (the reader is the module's
        // own routine); the PIC's and the module's last command needs no answer (leaving
        // debug mode, selecting the module), so the last point is the one before it.
        int first = 1, last = n;
        if (d == Dies::Module) {
            int sx = 0, errors = 0;
            const int at = Count(d, 0);
            auto set = std::make_unique<GxDbSet>();
            QZ27x_T9b1719_GxDB_RdEepr(sx, 1, set->gp, set->fdfe, set->tqva, set->fpma, 0, errors);
            first = Count(d, 0) - at + 1;
        }
        if (d != Dies::Chip) last = n - 1;
        for (int k : {first, (first + last) / 2, last}) {
            SCOPED_TRACE("dies at command " + std::to_string(k) + " of " + std::to_string(n));
            check(d, k, true);
            // The death lands where k says: the device went as far as its k-th command of
            // the check, which is said before the technician is asked anything.
            EXPECT_TRUE(DiedAt(d, Count(d, 0) - count0, k)) << Count(d, 0) - count0;
            EXPECT_EQ(FirstMessageAction(), startAction) << msgs->Listing();
            EXPECT_LE(msgs->MostInOneAction(), 1u) << msgs->Listing();
            EXPECT_GE(msgs->Total(), 1u) << "the failure is said";
            const std::vector<uint8_t> after = eeprom();
            for (int c = 0; c < 2; ++c) {
                const int b = kBase[c];
                if (std::equal(after.begin() + b, after.begin() + b + 64, before.begin() + b)) continue;
                // A preset that was rewritten holds the hardware's settings, never a value
                // the check did not get.
                EXPECT_EQ(after[b + 40], driver(kLinkCh[c])) << c;
                EXPECT_EQ(after[b + 44], driver(kPartnerCh[c])) << c;
            }
        }
    }
}

// The screens that find their board first and the I2C dump of the retimer menu, with the
// module, the PIC or the chip bus dying at command k of what the opening key starts. Each
// case runs once healthy to count the commands from its opening to the screen's first leave
// key. Whatever the point, the key costs at most one message (the device's own: no caller
// adds that it found no board, no managed type or no responding chip), and Q leaves.
struct Opening {
    const char* name;
    const char* scenario;
    int slot;
    std::vector<std::string> keys; // the opening keys; Q follows
    std::function<void()> screen;  // runs from its menu until it returns
    std::vector<Dies> deaths;
};

TEST_F(DeathPointTest, OpeningsCostOneMessageWhereverTheirDeviceDies) {
    int sx0 = 0, bus = 0, addr = 0x30;
    uint64_t actionsBeforeLeave = 0;
    const std::vector<Opening> cases = {
        {"ZQVA GS chip screen",
         "{}",
         0,
         {"\xFF\x3B"},
         [&] {
             sx0 = 0;
             Zqva_GS_Menu(sx0, 1, "");
         },
         {Dies::Pic, Dies::Module}},
        {"TQVA GS production screen",
         kGsTqva,
         4,
         {},
         [] {
             int unit = 1;
             Tqva_GS_EditReg(unit);
         },
         {Dies::Pic, Dies::Module}},
        {"retimer menu's I2C dump",
         "{}",
         0,
         {"U", "\r"},
         [&] {
             sx0 = 0;
             bus = 0;
             addr = 0x30;
             Zqva_DF410_Menu(sx0, bus, addr);
         },
         {Dies::Pic, Dies::Chip, Dies::Module}},
    };
    // One run; kill >= 0: the device dies at that command from the opening on. The commands
    // from the opening to the first Q come back; left: the screen returned on its keys.
    auto run = [&](const Opening& c, Dies d, int kill, bool& left) {
        UseOn(c.scenario, c.slot);
        unit().SetTracing(false);
        msgs = std::make_unique<ActionRecorder>();
        SetConsolePresenter(msgs.get());
        watched.Clear();
        for (const auto& k : c.keys) watched.Type(k);
        // A message may take a Q as its answer: enough of them to leave whatever is open.
        for (int i = 0; i < 5; ++i) watched.Type("Q");
        const int at = Count(d, c.slot);
        int atLeave = -1;
        watched.onKey = [&](const std::string& k) {
            if (k == "Q" && atLeave < 0) {
                atLeave = Count(d, c.slot);
                actionsBeforeLeave = ActionKeys();
            }
        };
        if (kill >= 0) KillAt(d, c.slot, kill);
        left = true;
        try {
            c.screen();
        } catch (const NoMoreKeys&) {
            left = false;
        }
        watched.onKey = nullptr;
        SetConsolePresenter(nullptr);
        return atLeave - at;
    };
    for (const Opening& c : cases) {
        for (Dies d : c.deaths) {
            SCOPED_TRACE(std::string(c.name) + ", " + Name(d));
            bool left = false;
            const int n = run(c, d, -1, left);
            ASSERT_TRUE(left);
            EXPECT_EQ(msgs->Total(), 0u) << msgs->Listing();
            ASSERT_GT(n, 0);
            for (int k : {1, 2, 3, n / 4 + 1, n / 2 + 1, n}) {
                SCOPED_TRACE("dies at command " + std::to_string(k) + " of " + std::to_string(n));
                // The death lands where k says: the device went as far as its k-th command,
                // and the failure is said before the first Q is taken.
                EXPECT_TRUE(DiedAt(d, run(c, d, k, left), k));
                const auto said = FirstMessageAction();
                EXPECT_TRUE(said.has_value()) << "the failure is said";
                EXPECT_LE(said.value_or(0), actionsBeforeLeave) << msgs->Listing();
                EXPECT_TRUE(left) << "the screen is left with Q";
                EXPECT_LE(msgs->MostInOneAction(), 1u) << msgs->Listing();
            }
        }
    }
}

} // namespace
} // namespace k7q::test
