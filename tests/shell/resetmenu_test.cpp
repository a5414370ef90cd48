#include "shell/resetmenu.h"

#include "baseboard/sysdetect.h"
#include "platform/ports.h"
#include "shell/debugmenu.h"
#include "sim/powerpic.h"
#include "sim/unitctl.h"
#include "state/globals.h"
#include "support/fixture.h"

#include <fstream>
#include <map>

namespace k7q::test {
namespace {

namespace fs = std::filesystem;

class ResetMenuTest : public K7qTest {
protected:
    void SetUp() override {
        K7qTest::SetUp();
        gParamPth = cfgDir.string();
        GetConf(255, 0); // the main menu has detected the unit
    }
    // A new unit, detected.
    void Use(const std::string& json) {
        UseScenario(json);
        GetConf(255, 0);
    }
    // Writes of a value to a port, in order, with their times on the unit clock.
    std::vector<uint64_t> Writes(int port, int value) {
        std::vector<uint64_t> at;
        for (const auto& t : unit().Trace())
            if (t.write && t.port == port && t.value == value) at.push_back(t.timeUs);
        return at;
    }
    static bool AnyRow(const ScreenRecorder& rec, const std::string& text) { return rec.Anywhere(text); }
    // The text after each "Nit: n" line in the recorded frames: what the turn did first.
    static std::map<int, std::string> TurnLabels(const ScreenRecorder& rec) {
        std::map<int, std::string> out;
        for (const auto& f : rec.frames)
            for (int r = 1; r < 25; ++r) {
                const std::string row = f.con.RowText(r);
                if (row.rfind("Nit: ", 0) != 0) continue;
                const int n = std::stoi(row.substr(5));
                std::string next = f.con.RowText(r + 1);
                next.erase(next.find_last_not_of(' ') + 1);
                if (!next.empty()) out[n] = next;
            }
        return out;
    }
};

TEST_F(ResetMenuTest, FullResetPulsesTheLineWaitsForTheGenlockAndRereadsTheFiles) {
    Use(R"({"genlock": {"reset_busy_ms": 300}})");
    { std::ofstream(cfgDir / gCfgFin, std::ios::binary) << "@CODECSUBDIR:Sz:CodeDir7\r\n"; }
    gCodeSubDir = "before";
    gEnGxRcfg = 7;
    keys.Type("f");
    keys.Type("x", NowUs() + 100'000); // typed while the board restarts: for the menu after
    ResetMenu();
    EXPECT_EQ(keys.Pending(), 1u);
    // Reset asserted, then released, then the identity read until the board is back.
    const auto held = Writes(0x2A4, 0xFF), released = Writes(0x2A4, 0);
    ASSERT_EQ(held.size(), 1u);
    ASSERT_FALSE(released.empty());
    int ffReads = 0;
    for (const auto& t : unit().Trace())
        if (!t.write && t.port == 0x303 && t.value == 0xFF && t.timeUs > released[0]) ++ffReads;
    EXPECT_GT(ffReads, 250000); // about 300 ms of bus reads
    EXPECT_EQ(gRevG, 0xD5);
    EXPECT_EQ(gCodeSubDir, "CodeDir7");
    EXPECT_EQ(gEnGxRcfg, 1); // the parameter file again
    EXPECT_EQ(gModAct, 0xFF);
}

TEST_F(ResetMenuTest, GenlockBootTimeLoopShowsEachTurn) {
    Use(R"({"genlock": {"reset_busy_ms": 300}})");
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    keys.Type("T");
    keys.Type("x", NowUs() + 40'000); // ends the loop after a few turns
    keys.Type("y", NowUs() + 40'000); // the closing key wait
    keys.Type("Q", NowUs() + 40'000);
    ResetMenu();
    SetConsolePresenter(nullptr);
    EXPECT_TRUE(AnyRow(rec, "GLK: D5"));
    EXPECT_TRUE(AnyRow(rec, "Boot Time:"));
}

TEST_F(ResetMenuTest, GenlockBootTimeLoopStopsWhenTheBoardStaysAway) {
    Use(R"({"genlock": {"never_back": true}})");
    unit().SetTracing(false);
    ScreenRecorder rec2;
    SetConsolePresenter(&rec2);
    keys.Type("T");
    // After the 3,000,000 identity reads (3 s of bus time), so that no key cuts the wait short.
    keys.Type("a", NowUs() + 4'000'000); // the message
    keys.Type("b", NowUs() + 4'000'000); // the closing key wait
    keys.Type("Q", NowUs() + 4'000'000);
    ResetMenu();
    SetConsolePresenter(nullptr);
    EXPECT_NE(rec2.FindRow(24, "Glk board: FF not back after reset!"), nullptr);
    EXPECT_FALSE(AnyRow(rec2, "GLK: "));
}

// Esc typed while the genlock board restarts cannot bring it back sooner: the full reset
// (F) and each turn of the boot-time loop (T) give the board its time, never report a
// healthy board as not back, and leave the key for what follows: the caller's menu after F,
// the loop's own stop after the turn of T.
TEST_F(ResetMenuTest, EscTypedWhileTheGenlockRestartsLeavesTheBoardItsTime) {
    for (const char* key : {"F", "T"}) {
        SCOPED_TRACE(key);
        Use(R"({"genlock": {"reset_busy_ms": 300}})");
        keys.Clear();
        ScreenRecorder rec;
        SetConsolePresenter(&rec);
        keys.Type(key);
        keys.Type(KeyEsc, NowUs() + 1'000);
        if (std::string(key) == "T") {
            keys.Type("y", NowUs() + 1'000); // the closing key wait
            keys.Type("Q", NowUs() + 1'000);
        }
        try {
            ResetMenu();
        } catch (const NoMoreKeys&) {
            ADD_FAILURE() << "a message waited for a key";
        }
        rec.Finish();
        SetConsolePresenter(nullptr);
        EXPECT_EQ(rec.Errors(), std::vector<std::string>{});
        EXPECT_EQ(gRevG, 0xD5);
        // The identity was read until the board was back: about 300 ms of bus reads.
        const auto released = Writes(0x2A4, 0);
        ASSERT_FALSE(released.empty());
        int ffReads = 0;
        for (const auto& t : unit().Trace())
            if (!t.write && t.port == 0x303 && t.value == 0xFF && t.timeUs > released.back()) ++ffReads;
        EXPECT_GT(ffReads, 250000);
        if (std::string(key) == "F") {
            EXPECT_EQ(keys.Pending(), 1u) << "the Esc, for the menu after the reset";
            EXPECT_EQ(gModAct, 0xFF);
        } else {
            // The turn is shown, and the Esc ended the loop after it.
            EXPECT_TRUE(AnyRow(rec, "GLK: D5  Boot Time: "));
            EXPECT_EQ(released.size(), 1u);
            EXPECT_EQ(keys.Pending(), 0u);
        }
    }
}

// The reset pulse loop (L) ends on a key after the unit has had its time out of the reset
// it last released, however soon the key came.
TEST_F(ResetMenuTest, ResetPulseLoopGivesTheUnitItsTimeAfterTheLastRelease) {
    keys.Type("L");
    keys.Type("x", NowUs() + 100'000); // ends the loop, and is dropped
    keys.Type("Q", NowUs() + 100'000);
    ResetMenu();
    const auto held = Writes(0x2A4, 0xFF), released = Writes(0x2A4, 0);
    ASSERT_EQ(held.size(), 1u);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_GE(unit().ClockUs() - released[0], 600'000u);
    EXPECT_EQ(keys.Pending(), 0u);
}

TEST_F(ResetMenuTest, BootReset8SwitchesTheModulesOffEveryEighthTurn) {
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    keys.Type("8");
    keys.Type("q", NowUs() + 150'000'000);
    RunUntilKeysRunOut([] { ResetMenu(); });
    SetConsolePresenter(nullptr);
    const auto labels = TurnLabels(rec);
    ASSERT_GE(labels.size(), 16u);
    for (const auto& [n, label] : labels)
        EXPECT_EQ(label, (n & 7) == 7 ? "Poff-Pon Reboot" : "Reboot") << "turn " << n;
    int offTurns = 0;
    for (const auto& [n, label] : labels) offTurns += (n & 7) == 7;
    EXPECT_EQ(unit().powerPic(0).powerOffs, offTurns);
    EXPECT_EQ(gDprAccType, 0);
}

TEST_F(ResetMenuTest, KeyDuringPowerOffKeepsTheFullSleepAndEndsAfterTheTurn) {
    keys.Type("1");
    keys.Type("z", NowUs() + 500'000); // not a stop key: dropped
    keys.Type("q", NowUs() + 1'000'000);
    RunUntilKeysRunOut([] { ResetMenu(); });
    const auto off = Writes(0x3FC, 0), on = Writes(0x3FC, 3);
    ASSERT_EQ(off.size(), 1u);
    ASSERT_EQ(on.size(), 1u);
    EXPECT_GE(on[0] - off[0], 4'000'000u);
    EXPECT_TRUE(unit().MainPowerOn());
    EXPECT_EQ(gModAct, 0xFF);
}

TEST_F(ResetMenuTest, MissingModuleFromTheFourthPowerUpIsNamedOnce) {
    Use(R"({"power_up_faults": {"from": 4, "missing_slot": 3}})");
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    keys.Type("1");
    // The PIC of a module in use that falls silent has its message, which holds the turn for
    // a key; the set check says nothing more of that module, and Q ends the loop after it.
    keys.Type("\r", NowUs() + 1'000'000'000);
    keys.Type("Q", NowUs() + 1'000'000'000);
    RunUntilKeysRunOut([] { ResetMenu(); });
    rec.Finish();
    SetConsolePresenter(nullptr);
    EXPECT_EQ(rec.Errors(), std::vector<std::string>{"PicRcv TimeOut nMod=3"});
    EXPECT_FALSE(AnyRow(rec, "ModExist"));
    EXPECT_EQ(Writes(0x3FC, 0).size(), 4u);
    EXPECT_EQ(unit().PowerUps(), 4);
}

// A module that stops answering while the power loop reads the identities: its message, and
// nothing compared of an identity it did not give. The loop goes on without stopping for it.
TEST_F(ResetMenuTest, PowerLoopComparesNoIdentityThatWasNotRead) {
    Use(R"({"modules": {"slots": {"2": {"ack_stops_after_ms": 12000}}}})");
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    keys.Type("1");
    keys.Type("q", 20'000'000); // answers the message, and ends the loop after its turn
    RunUntilKeysRunOut([] { ResetMenu(); });
    rec.Finish();
    SetConsolePresenter(nullptr);
    EXPECT_EQ(rec.Errors(), std::vector<std::string>{"nMod=2 Cmd 0x21: ACK time out!"});
    EXPECT_TRUE(AnyRow(rec, "Module 11 -> IOBrd: 5A 51 01 02 00 00 00 00"));
    EXPECT_FALSE(AnyRow(rec, "WaitKey"));
    EXPECT_FALSE(AnyRow(rec, "Nit: 2"));
}

// A module's power PIC that stops answering part-way through a turn of the boot loops (7 and
// 8): its module could not be switched on, and whether it is there is not known. The PIC is
// named once; the module-set check draws nothing of it as read, neither a set changed by it
// nor a stop for the operator, and the loop goes on. Beside a module that did change (H, not
// in the set the loop started with) the PIC's module shows as not read.
TEST_F(ResetMenuTest, BootLoopsDrawNothingOfAModuleWhosePowerPicFellDeaf) {
    struct Case {
        const char* key;
        int startSet;
        const char* setLine; // "" for none
    } const cases[] = {
        {"7", 0xFF, ""},
        {"8", 0xFF, ""},
        {"8", 0x7F, "ModExist: 1111111-  01111111"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " from set " + std::to_string(c.startSet));
        Use("{}");
        gModAct = c.startSet;
        ScreenRecorder rec;
        SetConsolePresenter(&rec);
        sim::PowerPic& pic = unit().powerPic(0);
        // The turn's second command to the PIC is the first it no longer hears.
        pic.deafFromCommand = pic.commands + 2;
        keys.Type(c.key);
        keys.Type(" ", NowUs() + 1'000'000'000); // the message
        if (*c.setLine) keys.Type(" ", NowUs() + 1'000'000'001); // the set's stop
        keys.Type("q", NowUs() + 1'100'000'000);
        RunUntilKeysRunOut([] { ResetMenu(); });
        rec.Finish();
        SetConsolePresenter(nullptr);
        EXPECT_EQ(rec.Errors(), std::vector<std::string>{"PicRcv TimeOut nMod=0"});
        EXPECT_TRUE(AnyRow(rec, "Nit: 2"));
        if (*c.setLine) {
            // Q answers the stop of the second turn.
            EXPECT_TRUE(AnyRow(rec, c.setLine));
            continue;
        }
        EXPECT_FALSE(AnyRow(rec, "ModExist"));
        EXPECT_FALSE(AnyRow(rec, "WaitKey"));
        EXPECT_EQ(gDprAccType, 0);
    }
}

// The reset loop's video monitor, after a module's power PIC fell deaf: the module is named
// once and keeps its place, not read; the modules after it stay on their rows.
TEST_F(ResetMenuTest, TheResetLoopsMonitorKeepsTheNamedModulesPlace) {
    Use("{}");
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    sim::PowerPic& pic = unit().powerPic(0);
    pic.deafFromCommand = pic.commands + 2;
    keys.Type("3");
    keys.Type(" ", NowUs() + 30'000'000); // the message
    keys.Type("q", NowUs() + 40'000'000);
    RunUntilKeysRunOut([] { ResetMenu(); });
    rec.Finish();
    SetConsolePresenter(nullptr);
    EXPECT_EQ(rec.Errors().at(0), "PicRcv TimeOut nMod=0");
    EXPECT_NE(rec.FindRow(10, " B:1 "), nullptr) << "module B never shown on its row";
    EXPECT_EQ(rec.FindRow(5, " B:1 "), nullptr) << "module B moved into module A's place";
}

TEST_F(ResetMenuTest, EveryLoopEndsAfterTheTurnInWhichQOrEscWasPressed) {
    for (const std::string stop : {"q", "Q", "\x1B"}) {
        // (The PLL loop shows its turn only while the video monitor waits.)
        for (const char* key : {"1", "2", "3", "5", "8", "9", "?"}) {
            SCOPED_TRACE(std::string(key) + " stopped by " + stop);
            ScreenRecorder rec;
            SetConsolePresenter(&rec);
            keys.Type(key);
            keys.Type("x"); // other keys are dropped
            keys.Type(stop == "\x1B" ? KeyEsc : stop);
            RunUntilKeysRunOut([] { ResetMenu(); });
            rec.Finish();
            SetConsolePresenter(nullptr);
            EXPECT_TRUE(AnyRow(rec, "Nit: 1"));
            EXPECT_FALSE(AnyRow(rec, "Nit: 2"));
            EXPECT_EQ(gDprAccType, 0);
        }
    }
}

TEST_F(ResetMenuTest, AMessageInsideALoopTakesItsKeyAndAStopKeyThatAnswersItEndsTheLoop) {
    gOutStd = 0xA; // a standard the generators' set-up does not handle: it says so per module
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    keys.Type("3");
    keys.Type(KeyEsc); // pressed at once: the loop ends after its turn
    // Pressed while the message waits (the loop itself takes every key typed in a turn).
    keys.Type(" ", 1'000'000'000);
    const uint64_t answered = KeysRead() - ActionKeys();
    RunUntilKeysRunOut([] { ResetMenu(); });
    rec.Finish();
    SetConsolePresenter(nullptr);
    // Every module's set-up meets the standard: it is said once for the key; the turn goes
    // on to its video monitor once the message has taken its key.
    EXPECT_EQ(rec.Errors(), std::vector<std::string>{"IniG: Std not managed! A"});
    EXPECT_EQ(KeysRead() - ActionKeys() - answered, 1u);
    bool monitor = false;
    for (int r = 1; r <= 25; ++r) monitor = monitor || rec.FindRow(r, "< >ResEr <Z>IniGX") != nullptr;
    EXPECT_TRUE(monitor);
    EXPECT_TRUE(AnyRow(rec, "Nit: 1"));
    EXPECT_FALSE(AnyRow(rec, "Nit: 2"));
    EXPECT_EQ(keys.Pending(), 0u);
}

// The PLL-switch loop stops on error: a module that hangs in the middle of it costs one
// message, and from then on its rows show that nothing was read; no turn ends as fine.
TEST_F(ResetMenuTest, PllLoopNeverJudgesAModuleThatStoppedAnsweringFine) {
    Use(R"({"modules": {"slots": {"2": {"ack_stops_after_ms": 40000}}}})");
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    keys.Type("4");
    keys.Type("\r", 45'000'000); // the message
    keys.Type("Q", 60'000'000);
    RunUntilKeysRunOut([] { ResetMenu(); });
    rec.Finish();
    SetConsolePresenter(nullptr);
    const auto errors = rec.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("nMod=2 Cmd 0x", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find(": ACK time out!"), std::string::npos);
    // Slot C is the third module listed: rows 15 to 18.
    uint64_t diedAt = 0;
    int turns = 0, turnsAfter = 0;
    for (const auto& f : rec.frames) {
        if (diedAt == 0 && f.con.At(24, 3).bg == 12) diedAt = f.us;
        const bool turnStart = f.con.RowText(1).rfind("Nit: ", 0) == 0;
        turns += turnStart;
        if (diedAt != 0) {
            turnsAfter += turnStart;
            if (f.con.RowText(1).find("It:") != std::string::npos) {
                for (int r = 15; r <= 18; ++r) EXPECT_NE(f.con.RowText(r).substr(6, 1), "1") << r;
            }
        }
    }
    ASSERT_NE(diedAt, 0u);
    EXPECT_GT(turns, 3); // healthy turns ended by themselves before the module hung
    EXPECT_EQ(turnsAfter, 0);
    const Console* monitor = nullptr;
    for (const auto& f : rec.frames)
        if (f.con.RowText(1).find("It:") != std::string::npos) monitor = &f.con;
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(monitor->RowText(15).substr(6, 25), "-    --    ---   -   ----");
    EXPECT_EQ(monitor->At(15, 7).fg, 12);
    EXPECT_EQ(keys.Pending(), 0u);
}

TEST_F(ResetMenuTest, PicPowerLoopEndsOnAnyKeyAfterItsTurn) {
    keys.Type("7");
    keys.Type("z", NowUs() + 1'000'000);
    RunUntilKeysRunOut([] { ResetMenu(); });
    EXPECT_EQ(Writes(0x2A4, 0xFF).size(), 1u);
    EXPECT_EQ(gModAct, 0xFF);
    EXPECT_EQ(gDprAccType, 0);
}

TEST_F(ResetMenuTest, DebugMenuSwitchesMainPowerAndRefusesPortsBeyond16Bits) {
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    keys.Type("O");
    keys.TypeText("3FC\r0\r");
    keys.Type("i");
    keys.TypeText("10000\r");
    keys.Type("x"); // the message
    keys.Type("Q");
    DebugMenu();
    SetConsolePresenter(nullptr);
    EXPECT_FALSE(unit().MainPowerOn());
    EXPECT_NE(rec.FindRow(24, "Number out of range, not taken: 10000"), nullptr);
    for (const auto& t : unit().Trace())
        EXPECT_FALSE(t.port == 0 && !t.write); // nothing read at a cut address

    keys.Type("n");
    keys.Type("q");
    DebugMenu();
    EXPECT_TRUE(unit().MainPowerOn());
    EXPECT_EQ(unit().PowerUps(), 1);
}

// O writes a byte to a port: a value past a byte is refused, never written as its low byte
// (0x100 would switch the main power off as 0 does).
TEST_F(ResetMenuTest, DebugMenuRefusesAPortValuePastAByte) {
    for (const char* value : {"100", "FFFFFFFF", "1FFFFFFFF"}) {
        SCOPED_TRACE(value);
        ScreenRecorder rec;
        SetConsolePresenter(&rec);
        unit().ClearTrace();
        keys.Type("O");
        keys.TypeText("3FC\r" + std::string(value) + "\r");
        keys.Type("x"); // the message
        keys.Type("Q");
        DebugMenu();
        SetConsolePresenter(nullptr);
        EXPECT_TRUE(unit().MainPowerOn());
        EXPECT_EQ(rec.Errors(),
                  std::vector<std::string>{"Number out of range, not taken: " + std::string(value)});
        for (const auto& t : unit().Trace()) EXPECT_FALSE(t.port == 0x3FC && t.write);
    }
}

TEST_F(ResetMenuTest, ResetKeyLeavesNoModuleActive) {
    gDualRbf = 3;
    gFpgaRbfConf = 2;
    keys.Type("r");
    ResetMenu();
    EXPECT_EQ(gDualRbf, 0);
    EXPECT_EQ(gFpgaRbfConf, 0);
    EXPECT_EQ(gModAct, 0);
}

} // namespace
} // namespace k7q::test
