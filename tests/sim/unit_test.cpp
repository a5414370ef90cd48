/*
 * Checks the simulated unit through its I/O ports, the reader that turns JSON into a Scenario, and
 * the serial EEPROM model. A Scenario sets the faults and defaults a Unit is built with; the tests
 * then drive ports with Inp and Out, move the unit's microsecond clock on with Elapse, and compare
 * port values or model fields. Since port accesses also advance that clock, busy times are tested
 * with margins of whole milliseconds. The reader's tests look mostly at refusals: a faulty text
 * must raise ScenarioError, and several tests also pin what its message names.
 */
#include "sim/unit.h"

#include "sim/genlock.h"
#include "sim/i2ceeprom.h"
#include "sim/ifuart.h"
#include "sim/loopback.h"
#include "sim/powerpic.h"
#include "sim/scenario.h"
#include "sim/unitctl.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>

namespace k7q::sim {
namespace {

TEST(SimUnit, UnmappedPortsReadFFAndEveryAccessTakesAMicrosecond) {
    Unit u;
    u.SetTracing(true);
    EXPECT_EQ(u.Inp(0x123), 0xFF);
    u.Out(0x124, 0x55);
    // One read and one write have passed, so the clock stands at 2. The trace below stamps them 1
    // and 2, the time after each access has been charged; the 1000 µs of Elapse leave no entry.
    EXPECT_EQ(u.NowUs(), 2u);
    u.Elapse(1000);
    EXPECT_EQ(u.NowUs(), 1002u);
    std::vector<TraceEntry> want = {{1, 0x123, 0xFF, false}, {2, 0x124, 0x55, true}};
    EXPECT_EQ(u.Trace(), want);
}

TEST(SimUnit, ControlPorts) {
    Unit u(ParseScenario(R"({"board_flag": "0x5A"})"));
    // Only the low four bits are compared: 0x5A & 0x0F is 0x0A. What the port gives in its upper
    // bits is left open.
    EXPECT_EQ(u.Inp(0x2A5) & 0x0F, 0x0A);
    u.Out(0x3FC, 3);
    EXPECT_EQ(u.Inp(0x3FC), 3);
    u.Out(0x2A4, 0);
    EXPECT_EQ(u.Inp(0x2A4), 0);
    // Just the single write to 0x2A4 counts; neither reading it back nor the write to 0x3FC adds
    // to the number.
    EXPECT_EQ(u.control().resetWrites, 1);
}

TEST(SimUnit, GenlockRegistersIdentityAndResetBusyTime) {
    Unit u(ParseScenario(R"({"genlock": {"identity": 214, "reset_busy_ms": 2, "registers": {"0x10": 7}}})"));
    EXPECT_EQ(u.Inp(0x303), 0xFF); // still busy after power-up
    // Elapse takes microseconds while reset_busy_ms is in milliseconds, so 2 ms is 2000 here. The
    // read above has already used one more, which puts the next read past the end of the busy
    // time.
    u.Elapse(2000);
    EXPECT_EQ(u.Inp(0x303), 214);
    // Port 0x301 selects a register and 0x300 carries its data. The selection survives a read, so
    // the write of 0x99 below lands in the same register 0x10 without selecting it again.
    u.Out(0x301, 0x10);
    EXPECT_EQ(u.Inp(0x300), 7);
    u.Out(0x300, 0x99);
    EXPECT_EQ(u.genlock().regs[0x10], 0x99);
    // Default power-up value of the output standard: word 22, valid.
    u.Out(0x301, 9);
    EXPECT_EQ(u.Inp(0x300), 0x80);
    u.Out(0x2A4, 0); // a unit reset restarts the board
    EXPECT_EQ(u.Inp(0x303), 0xFF);
}

TEST(SimUnit, GenlockReadsFFWhileTheResetIsHeldAndForItsBootTimeAfter) {
    Unit u(ParseScenario(R"({"genlock": {"reset_busy_ms": 300}})"));
    u.Elapse(300000);
    // The scenario gives no identity, so this is the default one, 0xD5.
    EXPECT_EQ(u.Inp(0x303), 0xD5);
    // A nonzero value holds the reset and 0 releases it. The busy time has to count from the
    // release, or the second spent held would use up the 300 ms.
    u.Out(0x2A4, 0xFF);
    u.Elapse(1000000); // however long it is held
    EXPECT_EQ(u.Inp(0x303), 0xFF);
    u.Out(0x2A4, 0);
    // 299000 µs after the release, plus the microsecond of the read, is still short of 300000. The
    // 1000 µs added below take the next read past it.
    u.Elapse(299000);
    EXPECT_EQ(u.Inp(0x303), 0xFF);
    u.Elapse(1000);
    EXPECT_EQ(u.Inp(0x303), 0xD5);
}

TEST(SimUnit, MainPowerOffLosesStateAndPowerUpRestartsWithFlashKept) {
    Unit u;
    u.Out(0x301, 0x10);
    u.Out(0x300, 0x77);
    // Flash is set directly in the models, before the power goes, so that the end of the test can
    // tell what a power cycle keeps from what it clears, such as genlock register 0x10.
    u.powerPic(2).flash[0x300] = 0x1234;
    u.ifBoards().slot(0).pic->flash[0x2000] = 0x5A;
    u.Out(0x3FC, 0);
    EXPECT_FALSE(u.MainPowerOn());
    // Everything behind the supply reads 0xFF; the PC's own control ports still answer.
    for (int port : {0x303, 0x300, 0x310, 0x312, 0x31E}) EXPECT_EQ(u.Inp(port), 0xFF) << port;
    EXPECT_EQ(u.Inp(0x3FC), 0);
    // A register selection made while the supply is off. It is repeated after power-up, so the
    // check of register 0x10 does not depend on what became of this one.
    u.Out(0x301, 0x10);
    u.Out(0x3FC, 3);
    // The unit starts with its main power on, and that start is not counted: one off and on gives
    // 1.
    EXPECT_EQ(u.PowerUps(), 1);
    u.Out(0x301, 0x10);
    EXPECT_EQ(u.Inp(0x300), 0x00); // the register written before is gone
    // No Elapse comes before this read, so with the default scenario the genlock must answer
    // within a few port accesses of power-up.
    EXPECT_EQ(u.Inp(0x303), 0xD5);
    EXPECT_EQ(u.powerPic(2).flash[0x300], 0x1234);
    EXPECT_EQ(u.ifBoards().slot(0).pic->flash[0x2000], 0x5A);
}

TEST(SimUnit, PowerUpFaultsShowFromTheirPowerUpOn) {
    Unit u(ParseScenario(
        R"({"power_up_faults": {"from": 2, "io_board_slot": 1, "io_board_id": "5A 51 01 09 00 00 00 00",
            "genlock_never_back": true}})"));
    // Each round is one power-up, so k is its number. With "from" at 2, round 1 must look healthy
    // and rounds 2 and 3 must both show the faults: they stay once they have begun.
    for (int k = 1; k <= 3; ++k) {
        u.Out(0x3FC, 0);
        u.Out(0x3FC, 3);
        u.Elapse(10000);
        EXPECT_EQ(u.Inp(0x303), k >= 2 ? 0xFF : 0xD5) << k;
        // The fault is applied to the unit's own scenario at power-up. Byte 3 of the board
        // identity given above is 09, against 2 in the default one.
        EXPECT_EQ(u.scenario().modules[1].ioBoardId[3], k >= 2 ? 9 : 2) << k;
    }
}

TEST(SimUnit, GenlockNotFittedReadsFF) {
    Unit u(ParseScenario(R"({"genlock": {"fitted": false}})"));
    EXPECT_EQ(u.Inp(0x303), 0xFF);
    u.Out(0x301, 8);
    EXPECT_EQ(u.Inp(0x300), 0xFF);
}

TEST(SimScenario, BadScenariosAreRefusedWithAReason) {
    const char* bad[] = {
        "{",                                    // not JSON
        "[]",                                   // not an object
        R"({"board_flag": "ten"})",             // not a number
        R"({"genlock": {"fitted": 1}})",        // not a boolean
        R"({"genlock": {"registers": {"300": 1}}})", // index out of range
        R"({"genlock": {"reset_busy_ms": -1}})",
        R"({"power_up_faults": {"missing_slot": 8}})",
        R"({"loop_plugs": {"0": [{"plug": "bent"}]}})",
        R"({"loop_plugs": {"0": [{"plug": "cross"}]}})", // slot 1 has no plug to meet it
        R"({"loop_plugs": {"1": [{}, {"plug": "cross"}]}})",
        R"({"loop_plugs": {"9": []}})",
        R"({"loop_plugs": {"2": [{"plug": "self", "flip_bit": 8}]}})",
    };
    // Only the kind of exception is checked here; the next test checks that the message names the
    // key.
    for (const char* text : bad) EXPECT_THROW(ParseScenario(text), ScenarioError) << text;
    EXPECT_THROW(LoadScenario("/no/such/file.json"), ScenarioError);
}

// A fault scenario must never quietly become a healthy unit: every refusal names the key
// and the reason.
TEST(SimScenario, ScenariosAreReadStrictly) {
    struct Case {
        const char* text;
        const char* mustName; // part of the message
    };
    // Several numbers would turn into harmless ones if they were cut to a narrower type instead of
    // refused. 4294967509 is 2^32 + 213, which in 32 bits is 0xD5, the default identity; "0x1D5"
    // cut to a byte is 0xD5 too, and 4294967296 and 256 would both become 0.
    const Case bad[] = {
        {R"({"modules": {"all": {"never_ak": true}}})", "modules.all.never_ak"},
        {R"({"modulez": {"all": {"never_ack": true}}})", "modulez"},
        {R"({"modules": {"slots": {"3": {"xcvr": {"busy": true}}}}})", "modules.slots.3.xcvr.busy"},
        {R"({"genlock": {"identity": 4294967509}})", "genlock.identity"},
        {R"({"genlock": {"identity": "0x1D5"}})", "genlock.identity"},
        {R"({"modules": {"all": {"ack_after_polls": 4294967296}}})", "modules.all.ack_after_polls"},
        {R"({"genlock": {"registers": {"8": 256}}})", "genlock.registers.8"},
        {R"({"power_pics": {"all": {"boot_delay_ms": -5}}})", "power_pics.all.boot_delay_ms"},
        {R"({"power_pics": {"all": {"reply_gap_ms": 999999999}}})", "power_pics.all.reply_gap_ms"},
        {R"({"genlock": {"reset_busy_ms": 1.5}})", "genlock.reset_busy_ms"},
        {R"({"boards": [{"rbf": 14, "pbc": 2}]})", "boards[0].pbc"},
        {R"({"modules": {"all": {"udp": {"4": {}}}}})", "modules.all.udp"},
        {R"({"modules": {"all": {"udp": {"0": {"link_dwn": true}}}}})", "modules.all.udp.0.link_dwn"},
        {R"({"modules": {"all": {"udp": {"1": {"partner_kbps": 999}}}}})", "modules.all.udp.1.partner_kbps"},
        {R"({"modules": {"all": {"udp": {"2": {"link_drop_ms": -2}}}}})", "modules.all.udp.2.link_drop_ms"},
        {R"({"modules": {"all": {"link_counters": {"video": {"0": {"crc_per_s": -1}}}}}})",
         "modules.all.link_counters.video.0.crc_per_s"},
        {R"({"modules": {"all": {"link_counters": {"hsp": {}}}}})", "modules.all.link_counters.hsp"},
        {R"({"modules": {"all": {"xcvr": {"dfe_seed": -2}}}})", "modules.all.xcvr.dfe_seed"},
    };
    for (const Case& c : bad) {
        try {
            ParseScenario(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ScenarioError& e) {
            // The key's path may stand anywhere in the message, so its wording can change without
            // breaking this test, but the path must be complete, list indexes included.
            EXPECT_NE(std::string(e.what()).find(c.mustName), std::string::npos) << e.what();
        }
    }
    // Texts holding numbers are decimal or 0x-hexadecimal, never octal.
    EXPECT_EQ(ParseScenario(R"({"modules": {"all": {"ack_after_polls": "0105"}}})").modules[0].ackAfterPolls, 105);
    EXPECT_EQ(ParseScenario(R"({"genlock": {"identity": "0xd6"}})").genlock.identity, 0xD6);
    EXPECT_EQ(ParseScenario(R"({"modules": {"slots": {"2": {"bad_ack": "-1"}}}})").modules[2].badAck, -1);
}

TEST(SimScenario, LinkAndDfeFaultsAreReadPerCoreAndRow) {
    const Scenario sc = ParseScenario(R"({"modules": {"slots": {"3": {
        "xcvr": {"adapt_never_done": true, "dfe_seed": 7},
        "udp": {"2": {"link_down": true, "arp_answer_on_request": 5, "pause_per_s": 9}},
        "link_counters": {"blocks": {"1": {"error": true, "no_video": true, "crc_per_s": 3}}}}}}})");
    const ModuleScenario& m = sc.modules[3];
    EXPECT_TRUE(m.xcvr.adaptNeverDone);
    EXPECT_EQ(m.xcvr.dfeSeed, 7);
    EXPECT_TRUE(m.udp[2].linkDown);
    EXPECT_EQ(m.udp[2].arpAnswerOnRequest, 5);
    EXPECT_EQ(m.udp[2].pausePerS, 9);
    // Rows and slots the text does not mention keep their defaults: udp 1 beside the faulty udp 2
    // here, and slot 2 beside slot 3 below.
    EXPECT_FALSE(m.udp[1].linkDown);
    EXPECT_TRUE(m.blockRows[1].errorFlag && m.blockRows[1].noVideo);
    EXPECT_EQ(m.blockRows[1].crcPerS, 3);
    EXPECT_FALSE(sc.modules[2].xcvr.adaptNeverDone);
}

TEST(SimScenario, DeepNestingIsRefusedWithoutCrashing) {
    // The brackets balance, so the text cannot be refused for a missing one. A reader that
    // recursed through all 100000 levels could run out of stack, which no catch would turn into a
    // ScenarioError.
    const std::string deep = R"({"name": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_THROW(ParseScenario(deep), ScenarioError);
    // Brackets inside texts and comments do not count.
    EXPECT_NO_THROW(ParseScenario("// [[[[\n{\"name\": \"" + std::string(200, '[') + "\"}"));
}

TEST(SimScenario, RefusalsFromAFileNameTheFile) {
    const std::string path = ::testing::TempDir() + "/k7q_bad_scenario.json";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(R"({"genlock": {"fited": false}})", f);
    // Closed before loading, so that the buffered text has reached the file when LoadScenario
    // reads it.
    std::fclose(f);
    try {
        LoadScenario(path);
        ADD_FAILURE() << "accepted";
    } catch (const ScenarioError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find(path), std::string::npos) << what;
        EXPECT_NE(what.find("unknown key genlock.fited"), std::string::npos) << what;
    }
    std::remove(path.c_str());
}

// A file's name and the keys in it can hold any byte: a refusal writes their control
// characters out, whether the file cannot be read or holds a key that is refused.
TEST(SimScenario, RefusalsWriteOutTheControlCharactersOfTheFileAndItsKeys) {
    const std::string dir = ::testing::TempDir();
    const std::string name = "k7q_scen\nario\x1B[2J.json";
    // The name as the message must show it: the newline becomes a backslash and n, the escape
    // character the four characters \x1B. The printable rest, "[2J" included, stays as it is.
    const std::string shownPath = dir + "/k7q_scen\\nario\\x1B[2J.json";
    auto refusal = [](const std::string& path) {
        try {
            LoadScenario(path);
        } catch (const ScenarioError& e) {
            return std::string(e.what());
        }
        return std::string("accepted");
    };
    auto plain = [](const std::string& text) {
        return std::none_of(text.begin(), text.end(), [](char c) {
            // Where char is signed, bytes from 0x80 up are negative and would wrongly count as
            // below 0x20 without this cast.
            const auto b = static_cast<unsigned char>(c);
            return b < 0x20 || b == 0x7F;
        });
    };
    // The file does not exist yet, so this covers the message for a file that cannot be read; it
    // is created below for the second case.
    std::string what = refusal(dir + "/" + name);
    EXPECT_EQ(what, "scenario " + shownPath + ": not found");
    FILE* f = std::fopen((dir + "/" + name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(R"({"genlock": {"fi\u000Ated": false}})", f);
    std::fclose(f);
    what = refusal(dir + "/" + name);
    EXPECT_EQ(what.rfind("scenario " + shownPath + ": ", 0), 0u) << what;
    EXPECT_NE(what.find("genlock.fi\\nted"), std::string::npos) << what;
    EXPECT_TRUE(plain(what)) << what;
    std::remove((dir + "/" + name).c_str());
}

// A removal names a cable as a technician does: its two ends, and its way through the boards
// only where that matters. One that takes no cable is refused, naming the entry and, read
// from a file, the file: a fault meant to be injected is never silently left out.
TEST(SimScenario, LoopbackRemovalsTakeTheCableTheyNameOrAreRefused) {
    const size_t full = LoopBack::DefaultCabling().size();
    // Compares the two ends only, not whether the cable runs through the boards.
    auto has = [](const std::vector<LoopCableScenario>& c, int txSlot, int txLch, int rxSlot, int rxLch) {
        return std::any_of(c.begin(), c.end(), [&](const LoopCableScenario& k) {
            return k.txSlot == txSlot && k.txLch == txLch && k.rxSlot == rxSlot && k.rxLch == rxLch;
        });
    };
    // The cable named here runs through the boards, so it must be found both when the entry leaves
    // "board" out and when it says true.
    for (const std::string board : {"", R"(, "board": true)"}) {
        SCOPED_TRACE(board);
        const Scenario sc =
            ParseScenario(R"({"loopback": {"remove": [{"from": "0.PGM3", "to": "1.PGM3")" + board + "}]}}");
        const std::vector<LoopCableScenario> c = LoopBack::Cabling(sc.loopback);
        EXPECT_EQ(c.size(), full - 1);
        // PGM3 is channel 17 at both ends. A cable has a direction: removing 0 to 1 must leave the
        // one from 1 to 0, which is why the count drops by exactly one.
        EXPECT_FALSE(has(c, 0, 17, 1, 17));
        EXPECT_TRUE(has(c, 1, 17, 0, 17));
        EXPECT_EQ(Unit(sc).loopBack().cables, c);
    }
    // An end can be given by name or by number: "3.MIX2" and "3.2" are the same channel here, so
    // the entry takes the self loop of channel 2 in slot 3 and leaves that of channel 1.
    const Scenario plugs = ParseScenario(
        R"({"loopback": {"default_cabling": false, "all_self": true, "remove": [{"from": "3.MIX2", "to": "3.2"}]}})");
    EXPECT_FALSE(has(LoopBack::Cabling(plugs.loopback), 3, 2, 3, 2));
    EXPECT_TRUE(has(LoopBack::Cabling(plugs.loopback), 3, 1, 3, 1));

    // The refusal quotes the entry with its keys sorted and without spaces, so "board", written
    // last, comes first. Entries are applied in order: in the "taken twice" case the first one
    // uses up the cable, and it is entry 1, counted from 0, that is refused.
    const struct {
        const char* what;
        std::string removals, refused;
    } bad[] = {
        {"the cable runs through the boards", R"({"from": "0.PGM3", "to": "1.PGM3", "board": false})",
         R"(loopback.remove[0] {"board":false,"from":"0.PGM3","to":"1.PGM3"} matches no cable)"},
        {"no cable between the modules", R"({"from": "0.PGM3", "to": "2.PGM3"})",
         R"(loopback.remove[0] {"from":"0.PGM3","to":"2.PGM3"} matches no cable)"},
        {"a loop the rack leaves out", R"({"from": "4.Vlk1", "to": "4.Vlk1"})",
         R"(loopback.remove[0] {"from":"4.Vlk1","to":"4.Vlk1"} matches no cable)"},
        {"taken twice", R"({"from": "0.PGM3", "to": "1.PGM3"}, {"from": "0.PGM3", "to": "1.PGM3"})",
         R"(loopback.remove[1] {"from":"0.PGM3","to":"1.PGM3"} matches no cable)"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.what);
        try {
            ParseScenario(R"({"loopback": {"remove": [)" + c.removals + "]}}");
            ADD_FAILURE() << "accepted";
        } catch (const ScenarioError& e) {
            EXPECT_EQ(std::string(e.what()), "scenario: " + c.refused);
        }
    }
    const std::string path = ::testing::TempDir() + "/k7q_unmatched_removal.json";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(R"({"loopback": {"remove": [{"from": "0.PGM3", "to": "2.PGM3"}]}})", f);
    std::fclose(f);
    try {
        LoadScenario(path);
        ADD_FAILURE() << "accepted";
    } catch (const ScenarioError& e) {
        // The same refusal as for a text, except that the path stands between "scenario" and the
        // colon.
        EXPECT_EQ(std::string(e.what()),
                  "scenario " + path +
                      R"(: loopback.remove[0] {"from":"0.PGM3","to":"2.PGM3"} matches no cable)");
    }
    std::remove(path.c_str());
}

TEST(SimScenario, ShippedDefaultScenarioLoads) {
    Scenario sc = LoadScenario(std::string(K7Q_DATA_DIR) + "/sim/default.json");
    EXPECT_TRUE(sc.genlock.fitted);
    // Only the upper four bits are held to 0xD0, so the shipped file may name another identity of
    // the form 0xDn.
    EXPECT_EQ(sc.genlock.identity & 0xF0, 0xD0);
    EXPECT_EQ(sc.boardFlag & 0x0F, 0x0A);
    EXPECT_EQ(sc.genlock.resetBusyMs, 300);
    Scenario loop = LoadScenario(std::string(K7Q_DATA_DIR) + "/sim/loopback.json");
    for (int s = 0; s < 8; ++s) {
        EXPECT_EQ(loop.loopPlugs[s][0].plug, "cross") << s;
        // The conditional binds more loosely than ||, so slots 1 and 5 both expect a self plug in
        // their second place.
        EXPECT_EQ(loop.loopPlugs[s][1].plug, s == 1 || s == 5 ? "self" : "") << s;
    }
}

TEST(SimScenario, EepromAndTemperatureFieldsAreRangeChecked) {
    const char* bad[] = {
        R"({"modules": {"all": {"eeprom": {"size": 1024}}}})",
        R"({"modules": {"all": {"eeprom": {"addr": "0xA1"}}}})",
        R"({"modules": {"all": {"eeprom": {"stuck_bit": 8}}}})",
        R"({"modules": {"all": {"eeprom": {"stuck_addr": 8192}}}})",
        R"({"modules": {"all": {"eeprom": {"corrupt": "header"}}}})",
        R"({"modules": {"all": {"eeproms": {"bus": 2}}}})",
        R"({"modules": {"all": {"temp": {"warm": 200}}}})",
        R"({"modules": {"all": {"temp": {"echo_lag": -1}}}})",
        R"({"modules": {"all": {"temp": {"offset": 11}}}})",
    };
    // A size of 1024 is refused although 16384 is accepted below, so the check is more than an
    // upper limit. Address 0xA1 is odd, and in an I2C address byte the lowest bit is the
    // read/write flag.
    for (const char* text : bad) EXPECT_THROW(ParseScenario(text), ScenarioError) << text;
    const Scenario sc = ParseScenario(
        R"({"modules": {"slots": {"2": {"eeproms": [{"bus": 3, "addr": "0xA8", "size": 16384}], "temp": {"ambient": 30}}}}})");
    // Has to stop the test on failure, since the next line reads element 0.
    ASSERT_EQ(sc.modules[2].eeproms.size(), 1u);
    EXPECT_EQ(sc.modules[2].eeproms[0].size, 16384);
    EXPECT_EQ(sc.modules[2].temp.ambient, 30);
    EXPECT_TRUE(sc.modules[1].eeproms.empty());
}

// Address aliasing, page wrap, sequential reads and the write cycle of the EEPROM model.
TEST(SimEeprom, BehavesAsASerialEeprom) {
    Unit u;
    EepromScenario es;
    es.size = 512;
    I2cEeprom e(u, es);
    // The first two bytes are the address, high byte first, and the rest is data. With 512 bytes,
    // 0x3FE & 0x1FF is 0x1FE. Pages are 8 bytes, so the data goes to 0x1FE, 0x1FF and then back to
    // 0x1F8, not on to 0.
    const uint8_t wr[] = {0x03, 0xFE, 1, 2, 3}; // 0x3FE aliases to 0x1FE; the page wraps to 0x1F8
    std::array<uint8_t, 4> rd{};
    EXPECT_EQ(e.Transfer(wr, {}), 0);
    EXPECT_EQ(e.bytes[0x1FE], 1);
    EXPECT_EQ(e.bytes[0x1FF], 2);
    EXPECT_EQ(e.bytes[0x1F8], 3);
    // During the write cycle nothing answers, the probe included.
    EXPECT_EQ(e.Transfer({}, {}), 1);
    // Transfer returns 1 when the device does not answer and 0 when it does. The buffer started
    // out as zeros, so the 0xFF checked next was put there by the failed read.
    EXPECT_EQ(e.Transfer({}, rd), 1);
    EXPECT_EQ(rd[0], 0xFF);
    u.Elapse(I2cEeprom::kWriteCycleUs);
    EXPECT_EQ(e.Transfer({}, {}), 0);
    // A sequential read wraps at the end of the device; one without an address goes on.
    e.bytes[0] = 0x55;
    // An address with no data only sets the pointer. It starts no write cycle, as the reads that
    // follow are answered without any Elapse.
    const uint8_t at[] = {0x01, 0xFF};
    EXPECT_EQ(e.Transfer(at, std::span(rd).first(2)), 0);
    // Address 0x1FF still holds the 2 from the page write; the next address, 0x200, wraps to 0,
    // where 0x55 was put.
    EXPECT_EQ(rd[0], 2);
    EXPECT_EQ(rd[1], 0x55);
    EXPECT_EQ(e.Transfer({}, std::span(rd).first(1)), 0);
    // Reading 0x1FF and 0 left the pointer at 1, and the read without an address moved it on to 2.
    EXPECT_EQ(e.pointer, 2u);
}

} // namespace
} // namespace k7q::sim
