// Key sessions on the shipped unit with hardware that fails, replayed from the main menu:
// every message is answered at once, and each key of the technician costs at most one
// message for each device that failed; every loop and screen is left with its Q or Esc.
#include "e2e/answerer.h"
#include "e2e/replay_fixture.h"
#include "e2e/shipped_unit.h"
#include "hwaccess/hexrec.h"
#include "hwaccess/ifdefs.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/program.h"
#include "platform/time.h"
#include "production/loopscreens.h"
#include "shell/mainmenu.h"
#include "sim/ifpic.h"
#include "sim/ifuart.h"
#include "sim/modfpga.h"
#include "sim/powerpic.h"
#include "state/globals.h"
#include "support/actionmsgs.h"
#include "ui/textparse.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace k7q::test {
namespace {

namespace fs = std::filesystem;

struct ReplayCase {
    const char* name;
    std::function<void(nlohmann::json&)> fault;
    // The keys, each at its second on the clock.
    std::vector<std::pair<double, std::string>> script;
    // The device's own message that the fault shows first (none: not checked).
    std::string first = {};
    // A fault that needs the running unit: called once before the program starts (key "")
    // and with each key of the script as the program takes it.
    std::function<void(sim::Unit&, const std::string& key)> arm = {};
    // Actions (0 the start-up, k the k-th key of the script) and every message each one
    // shows: the failing device's first, and nothing after it.
    std::vector<std::pair<size_t, std::vector<std::string>>> expect = {};
    // What the session must also show: the messages of its keys, the unit and the screens
    // afterwards.
    std::function<void(const std::vector<Answerer::Action>&, sim::Unit&, const ScreenRecorder&)> check = nullptr;
};

const std::string kF1 = "\xFF\x3B", kF5 = "\xFF\x3F", kF7 = "\xFF\x41", kShF2 = "\xFF\x55", kEsc = "\x1B";

// The bench without the test firmware list, which the program comes with: taken away before
// the program starts.
void WithoutTestList(sim::Unit&, const std::string& key) {
    if (key.empty()) fs::remove(fs::path(ProgramDir()) / "PIC" / "T9bTqva_Pic_Tst.dat");
}

// The interface board of a slot: its PIC.
sim::IfPic& BoardPic(sim::Unit& u, int slot) {
    return *u.ifBoards().slot(slot).pic;
}

// Module A stops answering at its k-th command from the first boot-loader command its
// interface board takes on (the board's flash, once the update found it).
std::function<void(sim::Unit&, const std::string&)> ModuleADiesInFlash(int k) {
    return [k](sim::Unit& u, const std::string& key) {
        if (!key.empty()) return;
        sim::ModFpga& m = u.module(0);
        sim::IfPic& pic = BoardPic(u, 0);
        auto running = m.runningHook;
        m.runningHook = [&m, &pic, running, k, from = -1]() mutable {
            if (from < 0 && pic.loaderCmds > 0) from = m.commands;
            return (from < 0 || m.commands - from < k - 1) && (running ? running() : m.powered && m.booted);
        };
    };
}

// The keys of an update of every board's PIC firmware from the ZQVA top menu.
const std::vector<std::pair<double, std::string>> kUpdateAll = {
    {30, "S"}, {31, "F"}, {32, "Y"}, {33, "\r"}, {300, "\r"}, {310, "\r"}, {320, "Q"}};


// The messages the first use of a key cost.
std::vector<std::string> SaidAfter(const std::vector<Answerer::Action>& actions, const std::string& key) {
    for (const auto& a : actions)
        if (a.key == key) return a.messages;
    ADD_FAILURE() << "no key " << key;
    return {};
}

// The last picture of a loop-back test screen in the frames: the one with its PMA legend.
const Console* LastTestScreen(const ScreenRecorder& rec) {
    for (auto f = rec.frames.rbegin(); f != rec.frames.rend(); ++f)
        if (f->con.RowText(22).find("PMA_ADJ:") != std::string::npos) return &f->con;
    return nullptr;
}

// True when some screen showed the text.
bool ShownOn(const ScreenRecorder& rec, const std::string& text) {
    for (const auto& f : rec.frames)
        for (int r = 1; r <= 25; ++r)
            if (f.con.RowText(r).find(text) != std::string::npos) return true;
    return false;
}

// Module 0 dead when key A checks the images: the seven others get theirs and run it,
// module 0 none, and the transfer says it failed.
void HealthyModulesGotTheirImage(const std::vector<Answerer::Action>&, sim::Unit& u, const ScreenRecorder& rec) {
    for (int s = 0; s < 8; ++s) {
        EXPECT_EQ(u.module(s).proc.store[0].name.rfind("Test_fpll_xG^T9B^", 0) == 0, s != 0) << s;
        EXPECT_EQ(u.module(s).proc.running.rfind("Test_fpll_xG^T9B^", 0) == 0, s != 0) << s;
    }
    EXPECT_TRUE(ShownOn(rec, " Tf Failed"));
    EXPECT_FALSE(ShownOn(rec, " Tf Success"));
}

const char* const kPicTxTimeOut = "Timout Wait PicTxStatus nMod=0";

// The sessions: each fault, the keys that meet it, and the keys that leave its screens.
const ReplayCase kReplays[] = {
    {"a module dying during R 7",
     [](auto& sc) { sc["modules"]["slots"]["0"]["ack_stops_after_ms"] = 45000; },
     {{30, "R"}, {31, "7"}, {90, "Q"}, {120, "Q"}}},
    {"a module dead before R 7",
     [](auto& sc) { sc["modules"]["slots"]["0"]["ack_stops_after_ms"] = 20000; },
     {{30, "R"}, {31, "7"}, {90, "Q"}, {120, "Q"}}},
    {"a standard the generators do not handle, R 3",
     [](auto&) {},
     {{30, "p"}, {31, "a"}, {32, "\r"}, {40, "r"}, {41, "3"}, {42, "Q"}, {90, "Q"}}},
    {"a stuck busy flag",
     [](auto& sc) { sc["modules"]["slots"]["0"]["xcvr"]["busy_stuck"] = true; },
     {{30, "6"},
      {60, "Q"},
      {62, "8"},
      {90, "Q"},
      {92, "A"},
      {120, "Q"},
      {122, "\xFF\x3D"},
      {150, "Q"},
      {152, "K"},
      {160, "Q"},
      {162, "-"},
      {165, "E"},
      {190, "Q"}}},
    {"a package every module refuses, U",
     [](auto& sc) { sc["modules"]["all"]["refuse_chunk"] = 3; },
     {{30, "*"}, {31, "U"}, {32, "\r"}, {50, "Q"}}},
    // The system loop test (6) with board A silent from power-up: the board that took no
    // configuration is named once, though no channel tested at first runs through it.
    {"a board silent from power-up: 6",
     [](auto& sc) { sc["ifboards"]["slots"]["0"]["silent"] = true; },
     {{30, "6"}, {60, "Q"}},
     {}, {}, {{0, {}}, {1, {RTrim(kNoBrdName) + " - Board A"}}}},
    {"silent interface-board PICs, F3",
     [](auto& sc) { sc["ifboards"]["all"]["silent"] = true; },
     {{30, "\xFF\x3D"}, {60, "Q"}}},
    {"a dead module A under the ZQVA board screens: S G F1, D F1",
     [](auto& sc) { sc["modules"]["slots"]["0"]["ack_stops_after_ms"] = 20000; },
     {{30, "S"},
      {31, "G"},
      {32, kF1},
      {40, "Q"},
      {41, "D"},
      {42, kF1},
      {50, "Q"},
      {51, "G"},
      {60, "Q"},
      {61, "Q"}},
     "nMod=0 Cmd 0x13: ACK time out!"},
    {"a silent board A: S G F1, then its GS screen",
     [](auto& sc) { sc["ifboards"]["slots"]["0"]["silent"] = true; },
     {{30, "S"}, {31, "G"}, {32, kF1}, {40, "G"}, {50, "Q"}, {51, "Q"}},
     RTrim(kNoBrdName) + " - Board A"},
    {"a dead module E under the GS production screen: 4 F5 .",
     [](auto& sc) { sc["modules"]["slots"]["4"]["ack_stops_after_ms"] = 20000; },
     {{30, "4"}, {31, kF5}, {32, "."}, {40, "Q"}},
     "nMod=4 Cmd 0x08: ACK time out!"},
    {"a silent board E under the GS production screen: 4 F5 .",
     [](auto& sc) { sc["ifboards"]["slots"]["4"]["silent"] = true; },
     {{30, "4"}, {31, kF5}, {32, "."}, {40, "Q"}},
     "Tqva_ComWait - Timout Error 0-1 - Board E"},
    {"board A deaf from its first boot-loader command, S F Y", [](auto&) {}, kUpdateAll,
     "Zqva_PIC_ErasePg bad ack!  Add_Byte=400 - Board A",
     [](sim::Unit& u, const std::string& key) {
         if (key.empty()) BoardPic(u, 0).deafFromLoaderCmd = 1;
     }},
    {"module A dying at its 1st command of the flash, S F Y", [](auto&) {}, kUpdateAll,
     "nMod=0 Cmd 0x14: ACK time out!", ModuleADiesInFlash(1)},
    {"module A dying at its 3rd command of the flash, S F Y", [](auto&) {}, kUpdateAll,
     "nMod=0 Cmd 0x14: ACK time out!", ModuleADiesInFlash(3)},
    {"module A dying at its 10th command of the flash, S F Y", [](auto&) {}, kUpdateAll,
     "nMod=0 Cmd 0x14: ACK time out!", ModuleADiesInFlash(10)},
    {"module A dying at its 30th command of the flash, S F Y", [](auto&) {}, kUpdateAll,
     "nMod=0 Cmd 0x14: ACK time out!", ModuleADiesInFlash(30)},
    {"a typed Sx, then Shift+F2: H, C, G G",
     [](auto&) {},
     {{30, "S"},
      {31, "X"},
      {32, "0"},
      {33, "\r"},
      {34, kShF2},
      {35, "H"},
      {36, "C"},
      {37, "G"},
      {38, "G"},
      {45, "Q"},
      {50, "Q"}},
     "Zqva_DetectBrd - Invalid value for Sx: 0x1001"},
    {"the retimer's bus dying at the I2C dump: S D U",
     [](auto&) {},
     {{30, "S"}, {31, "D"}, {32, "U"}, {33, "\r"}, {40, "Q"}, {41, "Q"}},
     "I2C error  Add30 Bus00 - Board A",
     [](sim::Unit& u, const std::string& key) {
         if (key == "U") BoardPic(u, 0).i2cDeadFrom = BoardPic(u, 0).i2cCmds + 1;
     }},
    {"board A's PIC dying at the I2C dump: S D U",
     [](auto&) {},
     {{30, "S"}, {31, "D"}, {32, "U"}, {33, "\r"}, {40, "Q"}, {41, "Q"}},
     "Zqva_ComWait - Timout Error 0-1 - Board A",
     [](sim::Unit& u, const std::string& key) {
         if (key == "\r") BoardPic(u, 0).deafFromDebugCmd = BoardPic(u, 0).debugCmds + 1;
     }},
    {"module A dying at the start-up history read",
     [](auto&) {},
     {{30, "!"}},
     "nMod=0 Cmd 0x14: ACK time out!",
     [](sim::Unit& u, const std::string& key) {
         if (!key.empty()) return;
         sim::ModFpga& m = u.module(0);
         auto running = m.runningHook;
         m.runningHook = [&m, running] {
             return m.cmdCount[0x13] == 0 && (running ? running() : m.powered && m.booted);
         };
     }},
    // Reflash of every board from the GS production screen of module E (4, F5, ".", F), then
    // of its own board (f): a healthy unit says nothing, and every board holds the firmware
    // its key chooses.
    {"reflash of every board",
     [](auto&) {},
     {{30, "4"}, {31, "\xFF\x3F"}, {32, "."}, {40, "F"}, {150, "f"}, {200, "Q"}, {210, "Q"}},
     {},
     {},
     {},
     [](const auto& actions, sim::Unit& u, const ScreenRecorder&) {
         EXPECT_EQ(SaidAfter(actions, "F"), std::vector<std::string>{});
         EXPECT_EQ(SaidAfter(actions, "f"), std::vector<std::string>{});
         for (int m = 0; m < 8; ++m) {
             const sim::IfPic& pic = *u.ifBoards().slot(m).pic;
             // The list's latest firmware of the 9W8Z boards, the only one of the others.
             const int type = pic.Identity()[0], version = m < 4 ? 0x0106 : 0x0102;
             EXPECT_GT(pic.writes, 0) << m;
             const int start = sim::IfPic::AppStart(type);
             for (int a = start; a < start + sim::IfPic::AppLength(type); ++a)
                 ASSERT_EQ(pic.flash[a], sim::IfPic::FactoryByte(type, version, a)) << m << " " << a;
         }
     }},
    // The test firmware list (S T) taken away from the bench: one message names it, and no
    // board is taken into its boot loader for it; one board's flash (f) costs one message too.
    {"reflash of every board without its firmware list",
     [](auto&) {},
     {{30, "S"},
      {32, "T"},
      {34, "Q"},
      {40, "4"},
      {41, "\xFF\x3F"},
      {42, "."},
      {50, "F"},
      {60, "f"},
      {70, "Q"},
      {72, "Q"}},
     {},
     WithoutTestList,
     {},
     [](const auto& actions, sim::Unit& u, const ScreenRecorder&) {
         EXPECT_EQ(SaidAfter(actions, "F"),
                   std::vector<std::string>{"Tqva_Flash - File not found: \\PIC\\T9bTqva_Pic_Tst.dat"});
         EXPECT_EQ(SaidAfter(actions, "f"),
                   std::vector<std::string>{"Tqva_Flash - File not found: \\PIC\\T9bTqva_Pic_Tst.dat"});
         for (int m = 0; m < 8; ++m) EXPECT_EQ(u.ifBoards().slot(m).pic->erases, 0) << m;
         EXPECT_EQ(u.ifBoards().slot(4).pic->loaderCmds, 0);
     }},
    {"reflash of every board with module C dead",
     [](auto& sc) { sc["modules"]["slots"]["2"]["ack_stops_after_ms"] = 35000; },
     {{30, "4"}, {31, "\xFF\x3F"}, {32, "."}, {40, "F"}, {200, "Q"}, {210, "Q"}},
     {},
     {},
     {},
     [](const auto& actions, sim::Unit& u, const ScreenRecorder&) {
         EXPECT_EQ(SaidAfter(actions, "F"), std::vector<std::string>{"nMod=2 Cmd 0x08: ACK time out!"});
         for (int m = 0; m < 8; ++m) EXPECT_EQ(u.ifBoards().slot(m).pic->writes > 0, m != 2) << m;
     }},
    // The identity EEPROM menu (F2, N) with module A dead: its time-out once for the visit,
    // and Q leaves without a question about an EEPROM that was not read.
    {"EEPROM menu with module A dead",
     [](auto& sc) { sc["modules"]["slots"]["0"]["ack_stops_after_ms"] = 20000; },
     {{30, "\xFF\x3C"}, {31, "N"}, {32, "x"}, {33, "\xFF\x3D"}, {34, "Q"}, {35, "Q"}},
     {},
     {},
     {},
     [](const auto& actions, sim::Unit&, const ScreenRecorder&) {
         EXPECT_EQ(SaidAfter(actions, "N"), std::vector<std::string>{"nMod=0 Cmd 0x15: ACK time out!"});
         for (const char* k : {"x", "\xFF\x3D", "Q"})
             EXPECT_EQ(SaidAfter(actions, k), std::vector<std::string>{}) << k;
     }},
    {"module 0 dead when key A checks the images",
     [](auto& sc) { sc["modules"]["slots"]["0"]["ack_stops_after_ms"] = 20000; },
     {{30, "A"}, {60, "Q"}},
     {},
     {},
     {{1, {"nMod=0 Cmd 0x27: ACK time out!"}}},
     HealthyModulesGotTheirImage},
    // (The PIC started its module by itself: only what the program sends it is lost.)
    {"a power PIC's transmitter stuck: start-up, 3, A",
     [](auto& sc) {
         sc["power_pics"]["slots"]["0"] = {{"tx_stuck", true}, {"start_on", true}};
     },
     {{30, "3"}, {60, "Q"}, {62, "A"}, {90, "Q"}},
     {},
     {},
     {{0, {kPicTxTimeOut}}, {1, {kPicTxTimeOut}}}},
    // Key 6 judges the module configuration by the modules that answer: module 0 runs
    // although its PIC hears nothing, so it gets the test image and the test runs on all
    // eight; switched off, it cannot be switched on, and the PIC's message is the only one.
    {"a power PIC's transmitter stuck, its module running: 6",
     [](auto& sc) {
         sc["power_pics"]["slots"]["0"] = {{"tx_stuck", true}, {"start_on", true}};
     },
     {{30, "6"}, {60, "Q"}},
     {},
     {},
     {{0, {kPicTxTimeOut}}, {1, {kPicTxTimeOut}}},
     [](const auto&, sim::Unit& u, const ScreenRecorder&) {
         for (int s = 0; s < 8; ++s)
             EXPECT_EQ(u.module(s).proc.running.rfind("Test_fpll_xG^T9B^", 0), 0u) << s;
     }},
    {"a power PIC's transmitter stuck, its module off: 6",
     [](auto& sc) {
         sc["power_pics"]["slots"]["0"] = {{"tx_stuck", true}, {"start_on", false}};
     },
     {{30, "6"}, {60, "Q"}},
     {},
     {},
     {{0, {kPicTxTimeOut}}, {1, {kPicTxTimeOut}}}},
    {"a typed Sx that names no module in the I2C EEPROM dump",
     [](auto&) {},
     {{30, "4"},
      {31, "R"},
      {32, " "},
      {33, "U"},
      {34, "X"},
      {35, "1"},
      {36, "\r"},
      {40, "Q"},
      {41, "Q"},
      {42, "Q"}},
     {},
     {},
     {{7, {"I2C - Invalid value for Sx: 0x1"}}}},
    // The boot-loader menu (S O) on a board that was not found: the detection's one message
    // (the module's own when it is the module that is dead), and flash (C), verify (V) and
    // the file's text (G) refused with one message each, without a file named after no board;
    // a new code (F) that went nowhere detects nothing anew. Each names the device that did
    // not answer: the module, whose board was never reached.
    {"the boot-loader menu with module A dead: S O, F1, C, F, V, G",
     [](auto& sc) { sc["modules"]["slots"]["0"]["ack_stops_after_ms"] = 20000; },
     {{30, "S"}, {31, "O"}, {33, kF1}, {35, "C"}, {36, "F"}, {37, "V"}, {38, "G"}, {39, "Q"}, {40, "Q"}},
     {}, {},
     {{2, {"nMod=0 Cmd 0x13: ACK time out!"}},
      {3, {"nMod=0 Cmd 0x13: ACK time out!"}},
      {4, {"Zqva_PIC_FlashCode - No Board Detected, nothing flashed - Module A"}},
      {5, {"Zqva_PIC_FlashCode - No Board Detected, nothing flashed - Module A"}},
      {6, {"Zqva_PIC_VerifyCode - No Board Detected, nothing verified - Module A"}},
      {7, {"Zqva_BL_Menu - No Board Detected, no HexCode file - Module A"}}}},
    // The same on the test menu's boot-loader menu of the current board (4 I F1 O).
    {"the test menu's boot-loader menu with module A dead: 4 I F1 O, V, G",
     [](auto& sc) { sc["modules"]["slots"]["0"]["ack_stops_after_ms"] = 20000; },
     {{30, "4"}, {31, "I"}, {32, kF1}, {33, "O"}, {35, "V"}, {36, "G"}, {39, "Q"}, {40, "Q"}, {41, "Q"}},
     {}, {},
     {{5, {"Zqva_PIC_VerifyCode - No Board Detected, nothing verified - Module A"}},
      {6, {"Zqva_BL_Menu - No Board Detected, no HexCode file - Module A"}}}},
    {"the boot-loader menu with board A silent from power-up: S O, C, F, V",
     [](auto& sc) { sc["ifboards"]["slots"]["0"]["silent"] = true; },
     {{30, "S"}, {31, "O"}, {35, "C"}, {36, "F"}, {37, "V"}, {39, "Q"}, {40, "Q"}},
     {}, {},
     {{2, {kNoBrdName + "  Sx:0000 - Board A"}},
      {3, {"Zqva_PIC_FlashCode - No Board Detected, nothing flashed - Board A"}},
      {4, {"Zqva_PIC_FlashCode - No Board Detected, nothing flashed - Board A"}},
      {5, {"Zqva_PIC_VerifyCode - No Board Detected, nothing verified - Board A"}}}},
    // Verify and reflash of every board from the GS production screen of module E, board C
    // not fitted: the empty slot is named as such, and every other board is flashed.
    {"verify and reflash of every board with board C absent: 4 F5 . V F",
     [](auto& sc) {
         sc["ifboards"]["all"]["firmware_version"] = "0x0106"; // the list's latest
         sc["ifboards"]["slots"]["2"]["fitted"] = false;
     },
     {{30, "4"}, {31, kF5}, {32, "."}, {40, "V"}, {60, " "}, {70, "F"}, {100, "Q"}, {101, "Q"}},
     {}, {}, {},
     [](const auto& actions, sim::Unit& u, const ScreenRecorder&) {
         EXPECT_EQ(SaidAfter(actions, "V"),
                   std::vector<std::string>{"Module-C - No Board Detected, nothing verified"});
         EXPECT_EQ(SaidAfter(actions, "F"),
                   std::vector<std::string>{"Module-C - No Board Detected, nothing flashed"});
         EXPECT_EQ(u.ifBoards().slot(2).pic, nullptr);
         for (int m : {0, 1, 3, 4, 5, 6, 7}) EXPECT_GT(u.ifBoards().slot(m).pic->writes, 0) << m;
     }},
    // One board's flash (f) of the ZQVA board screen without the firmware list: the list is
    // named, and the board is not taken into its boot loader.
    {"one board's flash without its firmware list: S T, S G F1 f", [](auto&) {},
     {{30, "S"}, {32, "T"}, {34, "Q"}, {40, "S"}, {41, "G"}, {42, kF1}, {50, "f"}, {60, "Q"}, {61, "Q"},
      {62, "Q"}},
     {}, WithoutTestList, {}, [](const auto& actions, sim::Unit& u, const ScreenRecorder&) {
         EXPECT_EQ(SaidAfter(actions, "f"),
                   std::vector<std::string>{"Zqva_Flash - File not found: \\PIC\\T9bTqva_Pic_Tst.dat"});
         EXPECT_EQ(u.ifBoards().slot(0).pic->loaderCmds, 0);
     }},
    // The LMH eye screen (4 F7 I * E) of module G, its module or its PIC dying as it opens:
    // the link check says nothing after the device's own message, on E and on R.
    {"the LMH eye screen with module G dying: 4 F7 I * E, R", [](auto&) {},
     {{30, "4"}, {31, kF7}, {32, "I"}, {33, "*"}, {34, "E"}, {40, "R"}, {50, "Q"}, {51, "Q"}, {52, "Q"},
      {53, "Q"}},
     "nMod=6 Cmd 0x0A: ACK time out!",
     [](sim::Unit& u, const std::string& key) {
         if (key == "E") u.module(6).StopAckAfter(0);
     }},
    {"the LMH eye screen with board G dying: 4 F7 I * E, R", [](auto&) {},
     {{30, "4"}, {31, kF7}, {32, "I"}, {33, "*"}, {34, "E"}, {40, "R"}, {50, "Q"}, {51, "Q"}, {52, "Q"},
      {53, "Q"}},
     "Tqva_ComWait - Timout Error 0-1 - Board G",
     [](sim::Unit& u, const std::string& key) {
         if (key == "E") BoardPic(u, 6).deafFromDebugCmd = BoardPic(u, 6).debugCmds + 1;
     },
     {{5, {"Tqva_ComWait - Timout Error 0-1 - Board G"}},
      {6, {"Tqva_ComWait - Timout Error 0-1 - Board G"}}}},
    // The RX-TX loop (S l) of a dead module: no level and no count were read.
    {"the RX-TX loop of module A dead: S l",
     [](auto& sc) { sc["modules"]["slots"]["0"]["ack_stops_after_ms"] = 20000; },
     {{30, "S"}, {31, "l"}, {40, " "}, {45, "Q"}},
     "nMod=0 Cmd 0x13: ACK time out!", {}, {},
     [](const auto&, sim::Unit&, const ScreenRecorder& rec) {
         EXPECT_TRUE(ShownOn(rec, " ComLoc: ----"));
         EXPECT_TRUE(ShownOn(rec, " Nbr of Error: ----"));
         EXPECT_FALSE(ShownOn(rec, " ComLoc: 0000"));
         EXPECT_FALSE(ShownOn(rec, " Nbr of Error: 1000"));
     }},
    // A standard the technician chose that no routine knows (main P, 9), then ReInit G and
    // Enter: each key says it once, whichever routine meets it first.
    {"an undefined standard chosen on the genlock screen: P 9, G, Enter", [](auto&) {},
     {{30, "P"}, {31, "9"}, {32, "G"}, {33, "\r"}},
     "T9b_GenGlkPh_Minus1L Warning: OutStd = 0x0009", {},
     {{2, {"T9b_GenGlkPh_Minus1L Warning: OutStd = 0x0009"}},
      {3, {"Bit_NewStd: Undefined std 9"}},
      {4, {"T9b_GenGlkPh_Minus1L Warning: OutStd = 0x0009"}}}},
};

void PrintTo(const ReplayCase& c, std::ostream* os) { *os << c.name; }

class FailureReplayTest : public ReplayFixture, public ::testing::WithParamInterface<ReplayCase> {};

TEST_P(FailureReplayTest, EachKeyCostsAtMostOneMessagePerDevice) {
    Use(GetParam().fault);
    if (GetParam().arm) GetParam().arm(unit(), "");
    const auto actions = Session(GetParam().script, [&](const std::string& k) {
        if (GetParam().arm) GetParam().arm(unit(), k);
    });
    for (const auto& a : actions) EXPECT_LE(a.messages.size(), 1u) << Show(a);
    // The device's message comes first, and no message of a notice that goes by itself
    // follows it within the action either.
    if (const std::string& first = GetParam().first; !first.empty()) {
        EXPECT_LE(msgs.MostInOneAction(), 1u) << msgs.Listing();
        ASSERT_FALSE(msgs.byAction.empty()) << "the failure is said";
        EXPECT_EQ(msgs.byAction.begin()->second.front(), first) << msgs.Listing();
    }
    for (const auto& [i, messages] : GetParam().expect) {
        ASSERT_LT(i, actions.size());
        EXPECT_EQ(actions[i].messages, messages) << Show(actions[i]);
    }
    if (GetParam().check) GetParam().check(actions, unit(), msgs);
}

INSTANTIATE_TEST_SUITE_P(Sessions, FailureReplayTest, ::testing::ValuesIn(kReplays),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// Each loop-back key with module 0 dying at its k-th command from the key on, for a spread
// of k over the image check (dead before it, the presence query, the transfer's begin, a
// chunk, its end, the last survey) and past it: one message at most; the seven others hold
// the image and run it, and the screen shows each of their cells as the healthy unit does,
// while the dead module's cells are dashed, not judged. (Twenty-one whole sessions, some
// nine seconds: each death point of each key is a session of its own.)
TEST_F(ReplayFixture, ModuleDyingDuringTheImageCheckOfEachLoopKey) {
    struct Launcher {
        const char* key;
        const char* asked; // what the launcher asks before its screen
        const char* dir;
        const char* title;
        int firstCol, slotStep, slotsShown; // where the cells of a slot stand
    } const launchers[] = {
        {"0", "", "Test_3G_TSD", "Test_3G_TSD", 9, 9, 8},
        {"1", " ", "Test_fpll_3G", "Test_fpll_3G", 9, 9, 8},
        {"2", "", "Test_fpll_6G", "Test_fpll_6G", 9, 9, 8},
        {"3", "", "Test_fpll_12G", "Test_fpll_12G", 9, 9, 8},
        {"5", "\r", "Test_fpll_xG", "Test_fpll_xG", 9, 9, 8},
        {"6", "", "Test_fpll_xG", "A: LP UHD 1-2", 9, 9, 8},
        {"A", "", "Test_fpll_xG", "Test_fpll_xG", 14, 16, 4},
    };
    constexpr int kNever = 1 << 30;
    const int spread[] = {0, 1, 4, 8, 9, 30};
    for (size_t i = 0; i < std::size(launchers); ++i) {
        const Launcher& l = launchers[i];
        Console healthy;
        for (const int k : {kNever, spread[i % 6], spread[(i + 3) % 6]}) {
            SCOPED_TRACE(std::string("key ") + l.key + ", module 0 dying at command " + std::to_string(k));
            Use([](auto&) {});
            msgs.frames.clear();
            keys.Clear();
            std::vector<std::pair<double, std::string>> script{{30, l.key}};
            if (*l.asked) script.push_back({*l.key == '1' ? 30 : 50, l.asked});
            script.push_back({45, "Q"});
            const auto actions = Session(script, [&](const std::string& key) {
                if (key == l.key) unit().module(0).StopAckAfter(k);
            });
            for (const auto& a : actions) EXPECT_LE(a.messages.size(), 1u) << Show(a);
            ASSERT_GT(actions.size(), 1u);
            for (const auto& m : actions[1].messages) EXPECT_EQ(m.rfind("nMod=0 ", 0), 0u) << m;
            for (int s = k == kNever ? 0 : 1; s < 8; ++s) {
                EXPECT_EQ(unit().module(s).proc.store[0].name.rfind(std::string(l.dir) + "^T9B^", 0), 0u)
                    << s;
                EXPECT_EQ(unit().module(s).proc.running.rfind(std::string(l.dir) + "^T9B^", 0), 0u) << s;
            }
            const Console* screen = LastTestScreen(msgs);
            ASSERT_NE(screen, nullptr);
            EXPECT_NE(screen->RowText(1).find(l.title), std::string::npos) << screen->RowText(1);
            if (k == kNever) {
                healthy = *screen;
                continue;
            }
            for (int s = 0; s < l.slotsShown; ++s) {
                const int col = l.firstCol + l.slotStep * s;
                for (int row = 5; row < 5 + kLpRows; ++row) {
                    if (s == 0) {
                        EXPECT_EQ(screen->At(row, col).ch, '-')
                            << "row " << row << ": " << screen->RowText(row);
                        continue;
                    }
                    for (int c = col; c < col + l.slotStep - 1; ++c)
                        ASSERT_EQ(screen->At(row, c), healthy.At(row, c))
                            << "slot " << s << " row " << row << ":\n"
                            << screen->RowText(row) << "\n"
                            << healthy.RowText(row);
                }
            }
        }
    }
}

// The module PIC menu (4, P, F7: the power PIC of slot 6) flashing (F) and verifying (V) a
// whole application image on a PIC that stops answering part-way: each key costs the link's
// one message and ends within about one time-out of the healthy key, instead of waiting one
// time-out per row (some 200 s for this image).
TEST_F(ReplayFixture, PowerPicGoingSilentPartWayThroughFlashOrVerify) {
    {
        std::ofstream f(progDir / "QZ27T.X.production.hex");
        for (int a = sim::PowerPic::kRowWords * 2 * 0x20; a < 0x2000; a += 16) {
            std::vector<int> bytes(16);
            for (int i = 0; i < 16; ++i) bytes[i] = i & 1 ? (a >> 8) & 0x3F : (a + i) & 0xFF;
            f << HexRec(0, a, bytes) << "\n";
        }
        f << HexRec(1, 0, {}) << "\n";
    }
    const std::string kF7 = "\xFF\x41";
    struct Case {
        std::string key;
        int deafAt; // the PIC's command, counted from the key on, that it no longer hears
    } const cases[] = {{"F", 60}, {"V", 40}};
    for (const Case& c : cases) {
        uint64_t healthyUs = 0;
        for (const bool dies : {false, true}) {
            SCOPED_TRACE(c.key + (dies ? " on a PIC going silent" : " on a healthy PIC"));
            Use([](auto&) {});
            keys.Clear();
            msgs.frames.clear();
            // The keys after the one measured come before it ends: each is taken as soon as the
            // program asks for it.
            std::vector<uint64_t> taken;
            const auto actions =
                Session({{30, "4"}, {31, "P"}, {32, kF7}, {33, c.key}, {34, "x"}, {35, "Q"}, {36, "Q"}},
                        [&](const std::string& key) {
                            taken.push_back(NowUs());
                            if (key == c.key && dies)
                                unit().powerPic(6).deafFromCommand = unit().powerPic(6).commands + c.deafAt;
                        });
            ASSERT_GE(taken.size(), 5u);
            const uint64_t us = taken[4] - taken[3];
            const auto said = SaidAfter(actions, c.key);
            if (!dies) {
                EXPECT_EQ(said, std::vector<std::string>{});
                EXPECT_GT(us, 1000 * 1000u) << "the key did its work";
                healthyUs = us;
                continue;
            }
            EXPECT_EQ(said, std::vector<std::string>{"PicRcv TimeOut nMod=6"});
            EXPECT_LT(us, healthyUs + 1500 * 1000) << us << " us, healthy " << healthyUs << " us";
            for (const auto& a : actions) EXPECT_LE(a.messages.size(), 1u) << Show(a);
        }
    }
}

} // namespace
} // namespace k7q::test
