// The fault sweep: every key a keyboard gives, at every screen a key leads to from the main
// menu, on the shipped unit healthy and with each kind of device failing in turn. The
// screens are found by the walk itself (walker.h): a screen or a key added later is swept
// without a row written for it.
//
// The healthy walk finds the screens and says nothing: a healthy unit gives no error. Each
// fault walk then follows the screens it found, a device failing in it:
// - a module (slots A, D and H) or an interface board (A and E, and the LMH board G and the
//   MACOM board H) dying at the first, a middle and the last command a key sends it, each in
//   a copy of the program taken at the key's screen; a key that sends the device nothing
//   cannot meet that fault, and is not run with it (a walk run in shards turns the slots
//   with the shard, so that its shards together fail every slot);
// - the same modules and boards dropping out at the key's first command and answering again
//   300 ms later, a module refusing every command, a module's power PIC going deaf part-way
//   through the key, and a module dying together with its board;
// - a board in its boot loader, and with its PIC silent, from power-up: the start-up meets
//   it, so every key of every screen is run with it (the LMH and MACOM boards' on the
//   screens whose keys talk to them).
// Each key under a fault is held against the same key on the healthy unit: no program end;
// no key that runs past its limit of virtual time; at most one message per action, naming
// the failing device, and one at least where the screen differs; every cell that differs,
// in text or colour, is a dash, a blank or a dot (what was not read), so no healthy module
// or board changes; no title that gives the unit's verdict stays green over cells not
// tested; and no file is written that the healthy key does not write alike.
#include "e2e/replay_fixture.h"
#include "baseboard/runmode.h"
#include "hwaccess/dpr.h"
#include "hwaccess/dprcmd.h"
#include "hwaccess/ifdefs.h"
#include "hwaccess/modpic.h"
#include "support/settingfields.h"
#include "sweep/walker.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <optional>
#include <regex>

namespace k7q::test {
namespace {

// Whether the walks type at prompts: each prompt the program reads a line at is then a screen of
// its own, its keys the answers, where the destructive writes are. It nearly quadruples the
// screens; the test command walks them, and K7Q_SWEEP_PROMPTS=0 leaves them out for a quick turn
// by hand. A walk must be told as the discovery it follows was.
bool Prompts() {
    const char* env = std::getenv("K7Q_SWEEP_PROMPTS");
    return !(env && std::strcmp(env, "0") == 0);
}
// The screens the whole sweep reached when these counts were last raised, which is done by
// hand when screens are added: a whole walk that reaches fewer has lost a screen (a key that no
// longer opens it, or a screen told apart no more). One count for the walk that leaves prompts
// alone, one for the walk that types at them. A quick turn (K7Q_SWEEP_SCREENS,
// K7Q_SWEEP_DEPTH) walks part of the program and is not held to either.
constexpr size_t kScreensFloor = 136;
constexpr size_t kScreensFloorWithPrompts = 497;
// The start-up hot key a walk starts with (K7Q_SWEEP_START_KEY: F7, F8 or F9, the PIC menu,
// the reset menu and the parameter menu): the screen it opens before the main menu is then the
// walk's first, and the walk ends where the start-up goes on to the main menu. Empty: the walk
// starts at the main menu.
std::string StartKeyName() {
    const char* env = std::getenv("K7Q_SWEEP_START_KEY");
    return env ? env : "";
}
// RETRY: the detection's retry notice ("Power Off and Retry (F9=Debug Q=End)") answered with
// F9, its debug screen the walk's first, on a unit whose module A boots only once it has been
// power-cycled: the start-up's boot wait times out, naming it, and the notice follows.
bool RetryWalk() {
    return StartKeyName() == "RETRY";
}
std::string StartKey() {
    const std::string k = StartKeyName();
    return k == "F7" ? "\xFF\x41" : k == "F8" ? "\xFF\x42" : k == "F9" || k == "RETRY" ? "\xFF\x43" : "";
}
// Where the start key is typed: in the notice whose text this is, or (empty) at the start-up's
// first wait for the technician.
std::string StartAt() {
    return RetryWalk() ? "Power Off and Retry" : "";
}
// The unit every run of a walk starts on, before the walk's own change.
void StartScenario(nlohmann::json& sc) {
    // Temperatures and voltages move from read to read, so that a value kept from before a
    // failure and drawn as read differs from the healthy key's. The dies stand at the room's
    // temperature: one still climbing would move with the time a key took as well, and a fresh
    // reading of a healthy module could come out as the one before it.
    sc["readings_move"] = true;
    sc["modules"]["all"]["temp"]["warm"] = 25;
    sc["modules"]["all"]["temp"]["ambient"] = 25;
    if (RetryWalk()) sc["power_pics"]["slots"]["0"]["boot_after_cycles"] = 1;
}
// What the start-up of a walk's unit must say: the retry walk's boot time-out of module A, every
// other module booted; the module a walk fails (`failing`, -1: none) may show otherwise.
bool StartUpSays(const std::string& m, int failing = -1) {
    static const std::regex kWait(R"(^Wait QZ27T boot timeout \([-01!]{8}\)$)");
    if (!RetryWalk() || !std::regex_match(m, kWait)) return false;
    const std::string slots = m.substr(m.find('(') + 1, 8);
    for (int s = 0; s < 8; ++s)
        if (s != failing && slots[s] != (s == 0 ? '0' : '1')) return false;
    return true;
}
bool QuickTurn() {
    // A walk from a start-up hot key walks only that key's screens.
    return std::getenv("K7Q_SWEEP_SCREENS") || std::getenv("K7Q_SWEEP_DEPTH") || !StartKey().empty();
}

// The keys come this far apart on the virtual clock: a screen that runs passes between keys
// shows the key's effect on its next pass.
const uint64_t kGapUs =
    (std::getenv("K7Q_SWEEP_GAP_MS") ? std::atoi(std::getenv("K7Q_SWEEP_GAP_MS")) : 60) * kMs;
// No key may keep the program longer than this (virtual time), answers to its messages
// included: the longest healthy key (a firmware update of every module) takes far less.
constexpr uint64_t kKeyLimitUs = 900 * kSec;

// Error messages a healthy unit gives, each with the reason it must: on the screen whose
// title starts with `screen`, for the keys `keys` (as KeyName writes them, a blank between
// two), the whole text.
struct HealthySays {
    const char* screen;
    const char* keys;
    const char* text;
    const char* why;
};
// The IP test's keys that print a line for every channel of every module.
#define K7Q_IP_TABLE_KEYS "A B L X a b l x"
const HealthySays kHealthySays[] = {
    // Modules E-H of the shipped unit never had their temperature record burnt (kept so that
    // the paths without one can be rehearsed): the IP test's tables and logs say once per key
    // and module that its calibration is missing. Modules A-D carry theirs.
    {"ZQVA T9B Test IP - Tools Version:#", K7Q_IP_TABLE_KEYS,
     "QZ27x_GXC_Gp_Str - Calibration for Temperature not done! - Module E", "module E carries no temperature record"},
    {"ZQVA T9B Test IP - Tools Version:#", K7Q_IP_TABLE_KEYS,
     "QZ27x_GXC_Gp_Str - Calibration for Temperature not done! - Module F", "module F carries no temperature record"},
    {"ZQVA T9B Test IP - Tools Version:#", K7Q_IP_TABLE_KEYS,
     "QZ27x_GXC_Gp_Str - Calibration for Temperature not done! - Module G", "module G carries no temperature record"},
    {"ZQVA T9B Test IP - Tools Version:#", K7Q_IP_TABLE_KEYS,
     "QZ27x_GXC_Gp_Str - Calibration for Temperature not done! - Module H", "module H carries no temperature record"},
    // A board chosen by its F-key on a screen for a chip that board type does not carry: the
    // DF410 menu and its GS screen on the 9W8Z boards (F5, F6), the LMH board (F7) and the
    // MACOM board (F8); the GS menu on the LMH and MACOM boards.
    {"ZQVA # Menu", "\\xff? \\xff@", "6J9W_A1   Comp=00  BL=03  FW=01.02  -  No DF410 on this Brd",
     "the 9W8Z boards carry no DF410"},
    {"ZQVA # Menu", "\\xffA", "T03_A1    Comp=00  BL=03  FW=01.02  -  No DF410 on this Brd",
     "the LMH board carries no DF410"},
    {"ZQVA # Menu", "\\xffB", "T06_A1    Comp=00  BL=03  FW=01.02  -  No DF410 on this Brd",
     "the MACOM board carries no DF410"},
    {"# xxx 1:# 2:# 3:# 4:#  <E> DsEye     <U> GxcUdp  <OK> AEye", "\\xff? \\xff@",
     "6J9W_A1   Comp=00  BL=03  FW=01.02  -  No DF410 on this Brd", "the 9W8Z boards carry no DF410"},
    {"# xxx 1:# 2:# 3:# 4:#  <E> DsEye     <U> GxcUdp  <OK> AEye", "\\xffA",
     "T03_A1    Comp=00  BL=03  FW=01.02  -  No DF410 on this Brd", "the LMH board carries no DF410"},
    {"# xxx 1:# 2:# 3:# 4:#  <E> DsEye     <U> GxcUdp  <OK> AEye", "\\xffB",
     "T06_A1    Comp=00  BL=03  FW=01.02  -  No DF410 on this Brd", "the MACOM board carries no DF410"},
    {"ZQVA GS Menu", "\\xffA", "T03_A1    Comp=00  BL=03  FW=01.02  -  No GS on this Brd",
     "the LMH board carries no GS chip"},
    {"ZQVA GS Menu", "\\xffB", "T06_A1    Comp=00  BL=03  FW=01.02  -  No GS on this Brd",
     "the MACOM board carries no GS chip"},
    // Keys 1 and 2 of the DF410 menu and Shift+F2 of the boot-loader menu choose the sister
    // board on module A's second UART (select word 0x1001, taken as 0x1000), which this rack
    // does not have.
    {"ZQVA # Menu", "1 2", "No Tqva Board Detected - Board A monitor link",
     "the sister board's UART, not in this rack"},
    {"Bootloader Menu      Sx_Gp:#   Mod:# ModA-1   Sx_Udp:#   Sx_Brd:#   Pic:#", "\\xffU",
     "No Tqva Board Detected                     Sx:1000 - Board A monitor link",
     "the sister board's UART, not in this rack"},
    // Keys 0 and 1 of the ZQVA boot-loader menu erase the boot loader's own pages (byte
    // addresses 0x000 and 0x200, below what a firmware update touches): it refuses them.
    {"Bootloader Menu      Sx_Gp:#   Mod:# ModA-1   Sx_Udp:#   Sx_Brd:#   Pic:#", "0",
     "Zqva_PIC_ErasePg bad ack!  Add_Byte=0 - Board A", "the boot loader keeps its own pages"},
    {"Bootloader Menu      Sx_Gp:#   Mod:# ModA-1   Sx_Udp:#   Sx_Brd:#   Pic:#", "1",
     "Zqva_PIC_ErasePg bad ack!  Add_Byte=200 - Board A", "the boot loader keeps its own pages"},
    // Keys C and D of the module PIC menu send a boot-loader erase without entering the boot
    // loader first (R does): a PIC running its application ignores it, and the link's time-out
    // naming the module is the action's one message.
    {"Test Menu                    Module:#", "C D c d", "PicRcv TimeOut nMod=0",
     "an erase sent to a PIC outside its boot loader"},
    // The GxDB dump of every module (G) and of one module (F5-F8) says the same of E-H.
    // The swap of presets 1 and 2 ends on a wait for any key, then logs what the links hold,
    // the log saying the same of E-H once per module.
    {"Swap 12G5 Preset 1&2 in Eepr", "*",
     "QZ27x_GXC_Gp_Str - Calibration for Temperature not done! - Module E", "module E carries no temperature record"},
    {"Swap 12G5 Preset 1&2 in Eepr", "*",
     "QZ27x_GXC_Gp_Str - Calibration for Temperature not done! - Module F", "module F carries no temperature record"},
    {"Swap 12G5 Preset 1&2 in Eepr", "*",
     "QZ27x_GXC_Gp_Str - Calibration for Temperature not done! - Module G", "module G carries no temperature record"},
    {"Swap 12G5 Preset 1&2 in Eepr", "*",
     "QZ27x_GXC_Gp_Str - Calibration for Temperature not done! - Module H", "module H carries no temperature record"},
    {"GxDB Dump for T9B LCH17 & LCH19", "G g \\xff?",
     "QZ27x_GXC_Gp_Str - Calibration for Temperature not done! - Module E", "module E carries no temperature record"},
    {"GxDB Dump for T9B LCH17 & LCH19", "G g \\xff@",
     "QZ27x_GXC_Gp_Str - Calibration for Temperature not done! - Module F", "module F carries no temperature record"},
    {"GxDB Dump for T9B LCH17 & LCH19", "G g \\xffA",
     "QZ27x_GXC_Gp_Str - Calibration for Temperature not done! - Module G", "module G carries no temperature record"},
    {"GxDB Dump for T9B LCH17 & LCH19", "G g \\xffB",
     "QZ27x_GXC_Gp_Str - Calibration for Temperature not done! - Module H", "module H carries no temperature record"},
    // The PC screen's board key and the GS chip menu's E on the MACOM board of slot H: they
    // serve the other board types, and say so of this one; the GS chip menu's F7 and F8
    // choose the LMH and MACOM boards, which it does not serve.
    {"<Sp> Detect HW       <5> DDRD test         <0> QZ27T PSU off", ".",
     "Board Type not Managed: T06_A1    Comp=00  BootLdr=03  FWRev=01.02",
     "the key does not serve the MACOM board type"},
    {"T9B_6J9W GSxxxx    115K", "E e", "Board Type not Managed: T06_A1    Comp=00  BootLdr=03  FWRev=01.02",
     "the key does not serve the MACOM board type"},
    {"T9B_6J9W GSxxxx    115K", "\\xffA", "Invalid module selected  7 - Board G",
     "the menu does not serve the LMH board"},
    {"T9B_6J9W GSxxxx    115K", "\\xffB", "Invalid module selected  8 - Board H",
     "the menu does not serve the MACOM board"},
    // The technician's own choice refused: output standards 8-F of the generator menu do
    // not exist, and key H of the ZQVA top menu selects the sister board (select word
    // 0x1001), which reaches no UART of this rack.
    {"T9B Base Glk", "8", "T9b_GenGlkPh_Minus1L Warning: OutStd = 0x0008", "a standard the generator has not"},
    {"T9B Base Glk", "9", "T9b_GenGlkPh_Minus1L Warning: OutStd = 0x0009", "a standard the generator has not"},
    {"T9B Base Glk", "A a", "T9b_GenGlkPh_Minus1L Warning: OutStd = 0x000A", "a standard the generator has not"},
    {"T9B Base Glk", "B b", "T9b_GenGlkPh_Minus1L Warning: OutStd = 0x000B", "a standard the generator has not"},
    {"T9B Base Glk", "C c", "T9b_GenGlkPh_Minus1L Warning: OutStd = 0x000C", "a standard the generator has not"},
    {"T9B Base Glk", "D d", "T9b_GenGlkPh_Minus1L Warning: OutStd = 0x000D", "a standard the generator has not"},
    {"T9B Base Glk", "E e", "T9b_GenGlkPh_Minus1L Warning: OutStd = 0x000E", "a standard the generator has not"},
    {"T9B Base Glk", "F f", "T9b_GenGlkPh_Minus1L Warning: OutStd = 0x000F", "a standard the generator has not"},
    {"ZQVA Top Menu      Sx_Gp:#   Mod:# ModA-1   Sx_Udp:#   Sx_Brd:#", "H h",
     "Zqva_DetectBrd - Invalid value for Sx: 0x1001", "the sister board's select word"},
    // A question in the message colours (Enter answers its default, N), not an error: the
    // temperature records of modules E-H are missing, and the check offers dummy data.
    {"T9B Generic Test Menu", "D d", "Write dummy data [N]", "a question"},
    // The EEPROM loads' file selectors offer the program directory's .BIN files, the first
    // of them the OSD font CG1612.BIN (73,728 bytes): too long for the 8 KiB EEPROM from any
    // start, it is refused whole, as it must be.
    {"Start Address for load (hexa):#", "<value>", "I2cEprLdFile - CG1612.BIN: 73728 bytes run past the 8 KiB EEPROM",
     "the first file offered is a font longer than the EEPROM"},
    {" ? File length:# -  Start Address for load (hexa):#", "<value>",
     "I2C EEPR - CG1612.BIN: 73728 bytes run past the 256-byte EEPROM",
     "the first file offered is a font longer than the EEPROM"},
    // Key T of the DF410 menu watches the SFP cage of an RWN board; the rack's ZQVA boards
    // are of another type.
    {"ZQVA # Menu", "T t", "No RWN detected", "the rack has no RWN board"},
    // The TQVA menu's G opens the DF410 screen on the board of the module chosen whatever its
    // type: on the MACOM board of slot H the chips its keys address are not there, and the
    // transfers say so; its G is a rate mode the program does not set up.
    {"<1><2><E><F1-F8><F><G><I><O><S><U>", "2", "I2CEprDump - I2C Device (Add=A0) not responding!",
     "no SFP EEPROM behind the MACOM board's DF410 bus"},
    {"<1><2><E><F1-F8><F><G><I><O><S><U>", "E F e f", "I2C error 30 - Board H", "the MACOM board carries no DF410"},
    {"<1><2><E><F1-F8><F><G><I><O><S><U>", "U u", "I2CDump - I2C Device (Add=6E) not responding!",
     "no DF410 on the MACOM board"},
    {"1:# 2:# 3:# 4:#   <E> DsEye    <K> QEye     <O> AEye", "+ - 1 E H L U Z e h l u z",
     "I2C error 30 - Board H", "the MACOM board carries no DF410"},
    // The same screen's prompts for the retimer's settings: the value typed is written to the
    // DF410 the MACOM board does not carry.
    {"1:# 2:# 3:# 4:#   <E> DsEye    <K> QEye     <O> AEye ? Polarity (0 or 1)", "<value>", "I2C error 30 - Board H",
     "the MACOM board carries no DF410"},
    {"1:# 2:# 3:# 4:#   <E> DsEye    <K> QEye     <O> AEye ? VOD (0-7)", "<value>", "I2C error 30 - Board H",
     "the MACOM board carries no DF410"},
    {"1:# 2:# 3:# 4:#   <E> DsEye    <K> QEye     <O> AEye ? Manual Ctle value (hexa)", "<value>", "I2C error 30 - Board H",
     "the MACOM board carries no DF410"},
    {"1:# 2:# 3:# 4:#   <E> DsEye    <K> QEye     <O> AEye ? Adapt Manual Mode (0-3)", "<value>", "I2C error 30 - Board H",
     "the MACOM board carries no DF410"},
    {"1:# 2:# 3:# 4:#   <E> DsEye    <K> QEye     <O> AEye ? DeEmph (0-7)", "<value>", "I2C error 30 - Board H",
     "the MACOM board carries no DF410"},
    {"1:# 2:# 3:# 4:#   <E> DsEye    <K> QEye     <O> AEye", "G g", "G mode to be done - Alternative Make reset",
     "the rate mode the program does not set up"},
    // Key 3 of the DF410 menu initialises the retimer at bus 2, address 0x30, where the RWN
    // board carries it; board A of the rack carries its retimers on bus 0, and the chip
    // addressed does not answer.
    {"ZQVA # Menu ? Mode1?", "<value>", "I2C error  Add30 Bus02 - Board A", "no retimer at bus 2 of board A"},
    // Esc typed while the encoder is awaited: the technician is told where it stood.
    {"Loop real time # x encode / # x decode", "\\x1b", "Encoder wait left with Esc - last status: 0x00000000",
     "the technician left the wait"},
};

// What a walk costs the processor: this process and every copy of the program it took (each
// copy waited for by the one it was taken from), user and system time apart. The system time
// is mostly the copies' own taking: page tables copied, pages faulted in again.
// The healthy walk's file as K7Q_SWEEP_HEALTHY names it, from where the program was started
// (before any test works in a folder of its own).
const std::string kHealthyNamed = [] {
    const char* env = std::getenv("K7Q_SWEEP_HEALTHY");
    return env && *env ? std::filesystem::absolute(env).string() : std::string();
}();

struct Cost {
    double user = 0, system = 0;
    int64_t faults = 0;  // page faults, the copies' included
    uint64_t copies = 0; // copies of the program taken
    // The copies every walk of this process took so far.
    static uint64_t& CopiesTaken() {
        static uint64_t n = 0;
        return n;
    }
    static Cost Now() {
        rusage self{}, copies{};
        getrusage(RUSAGE_SELF, &self);
        getrusage(RUSAGE_CHILDREN, &copies);
        auto secs = [](const timeval& a, const timeval& b) {
            return double(a.tv_sec + b.tv_sec) + double(a.tv_usec + b.tv_usec) / 1e6;
        };
        return {secs(self.ru_utime, copies.ru_utime), secs(self.ru_stime, copies.ru_stime),
                int64_t(self.ru_minflt + copies.ru_minflt), CopiesTaken()};
    }
    // The cost since `from`, as the walk prints it.
    std::string Since(const Cost& from) const {
        char text[160];
        std::snprintf(text, sizeof text, "cost: %.1f s user, %.1f s system, %llu copies, %lld page faults",
                      user - from.user, system - from.system, static_cast<unsigned long long>(copies - from.copies),
                      static_cast<long long>(faults - from.faults));
        return text;
    }
};
#undef K7Q_IP_TABLE_KEYS

// Whether the healthy unit may say a message at a key of a screen.
bool HealthyMaySay(const std::string& title, const std::string& key, const std::string& message) {
    return std::any_of(std::begin(kHealthySays), std::end(kHealthySays), [&](const HealthySays& s) {
        if (title.rfind(s.screen, 0) != 0 || message != s.text) return false;
        std::istringstream keys(s.keys);
        // "*": every key of a screen that waits for any key and then does the same.
        for (std::string k; keys >> k;)
            if (k == key || k == "*") return true;
        return false;
    });
}

// The colour message k of action i stood on (red where the record does not say).
int BgOf(const KeyVisit& v, size_t i, size_t k) {
    return i < v.saidBg.size() && k < v.saidBg[i].size() ? v.saidBg[i][k] : 12;
}

bool AtMainMenu(const Console& con) {
    return con.RowText(14).find("Tst ZJ TSD") != std::string::npos;
}

// The healthy walk of this program, found once per process (the ctest test of the discovery
// leaves it in a file the fault tests read instead).
struct Healthy {
    std::vector<SweptScreen> screens;
    std::map<std::pair<int, int>, KeyVisit> now, later;
    std::map<int, Console> start; // each screen as its keys met it
    std::vector<std::string> startUp; // the errors the program said before the main menu's first key
};

class SweepTest : public ReplayFixture {
protected:
    void SetUp() override {
        ReplayFixture::SetUp();
        // The program directory as a technician's bench has it: every file the program comes
        // with, and the room temperature the technician writes for the temperature records.
        for (const auto& f : std::filesystem::directory_iterator(K7Q_DATA_DIR))
            if (f.is_regular_file() && !std::filesystem::exists(progDir / f.path().filename()))
                std::filesystem::copy_file(f.path(), progDir / f.path().filename());
        std::ofstream(progDir / "Tamb.dat", std::ios::binary) << "24.5\r\n";
        UseUnit([](auto&) {});
    }
    // The unit of the walk (StartScenario) with a change of its own.
    void UseUnit(const std::function<void(nlohmann::json&)>& change) {
        Use([&change](nlohmann::json& sc) {
            StartScenario(sc);
            change(sc);
        });
        SetConsolePresenter(&log);
    }
    // Messages only: the progress lines of a detection share the notices' colours.
    MessageLog log;
    // No key may keep the program longer than this (virtual time).
    uint64_t keyLimitUs = kKeyLimitUs;

    // Runs a walk on the unit as it is now; the records it left.
    // The records file is removed once read, unless kept.
    // `program` (the whole program by default) is walked from the screen `atMain` tells.
    void RunWalk(const WalkPlan& plan, const std::string& records, std::vector<SweptScreen>& screens,
                 std::vector<KeyVisit>& visits, bool keep = false, std::function<int()> program = {},
                 std::function<bool(const Console&)> atMain = AtMainMenu) {
        std::filesystem::remove(records);
        std::ofstream(records, std::ios::binary).flush();
        SweepWalker walker(plan, records, unit(), log, clock, tmp, std::move(atMain), kGapUs, keyLimitUs);
        SetKeyboard(&walker);
        SetPorts(&walker.traffic_);
        const Cost from = Cost::Now();
        if (!program) program = [this] { return RunProgram(); };
        const bool ok = walker.Walk(program);
        Cost::CopiesTaken() += walker.Copies();
        if (std::getenv("K7Q_SWEEP_COST")) std::cout << "walk " << plan.variant << ": " << Cost::Now().Since(from) << "\n";
        SetPorts(&unit());
        SetKeyboard(&keys);
        EXPECT_TRUE(ok) << "the walk did not get to the main menu";
        if (plan.discover && !plan.subtrees.empty() && !plan.claims)
            ReadDiscovery(records, plan.subtrees, screens, visits);
        else
            SweepRecords::Read(records, 0, screens, &visits);
        if (!keep) {
            std::filesystem::remove(records);
            for (const auto& s : screens)
                if (s.depth == 1) std::filesystem::remove(plan.subtrees + "." + std::to_string(s.id));
        }
    }

    static std::string HealthyFile() {
        if (!kHealthyNamed.empty()) return kHealthyNamed;
        const char* env = std::getenv("K7Q_SWEEP_HEALTHY");
        return env ? env : "";
    }
    // A discovery shared among processes, each a ctest test of its own so that the cores share
    // it: K7Q_SWEEP_PARTS names the folder of the shares' records and claims, and K7Q_SWEEP_PART
    // this process's share. Without a share of its own, the process reads the shares' records
    // as one walk's.
    static std::string PartsDir() {
        const char* env = std::getenv("K7Q_SWEEP_PARTS");
        return env ? env : "";
    }
    static int PartIndex() {
        const char* env = std::getenv("K7Q_SWEEP_PART");
        return env ? std::atoi(env) : -1;
    }
    static std::string PartFile(int i) { return PartsDir() + "/part-" + std::to_string(i) + ".rec"; }
    // What the fault walks follow: a discovery's records as one file.
    static void WriteRecords(const std::string& file, const std::vector<SweptScreen>& screens,
                             const std::vector<KeyVisit>& visits) {
        std::string all;
        for (const auto& sc : screens) SweepRecords::Put(all, SweepRecords::EncodeScreen(sc));
        for (const auto& v : visits) SweepRecords::Put(all, SweepRecords::EncodeVisit(v));
        std::ofstream(file + ".part", std::ios::binary | std::ios::trunc) << all;
        std::filesystem::rename(file + ".part", file);
    }

    // A discovery's records as one walk's: the main menu's (`main`), then each screen of its
    // keys with all below it, walked alone (`subtrees`.<screen>), in the order of those
    // screens. A screen found below two of them is kept once, with the keys of the first.
    static void ReadDiscovery(const std::string& main, const std::string& subtrees,
                              std::vector<SweptScreen>& screens, std::vector<KeyVisit>& visits) {
        screens.clear();
        visits.clear();
        SweepRecords::Read(main, 0, screens, &visits);
        const int tops = static_cast<int>(screens.size());
        for (int d = 1; d < tops; ++d) {
            const std::string file = subtrees + "." + std::to_string(d);
            if (!std::filesystem::exists(file)) {
                ADD_FAILURE() << "screen " << d << " [" << screens[d].title << "] was not walked (no " << file << ")";
                continue;
            }
            std::vector<SweptScreen> ss;
            std::vector<KeyVisit> sv;
            SweepRecords::Read(file, 0, ss, &sv);
            std::map<int, int> to;
            std::set<int> own{d};
            for (const auto& sc : ss) {
                if (sc.id < tops) {
                    to[sc.id] = sc.id;
                    continue;
                }
                auto same = std::find_if(screens.begin(), screens.end(), [&](const SweptScreen& m) {
                    return m.Same(sc.sig, sc.frame, sc.reader);
                });
                if (same != screens.end()) {
                    to[sc.id] = same->id;
                    continue;
                }
                SweptScreen m = sc;
                m.id = static_cast<int>(screens.size());
                m.parent = to.count(sc.parent) ? to[sc.parent] : d;
                to[sc.id] = m.id;
                own.insert(sc.id);
                screens.push_back(m);
            }
            for (auto& v : sv) {
                if (!own.count(v.screen)) continue;
                v.screen = to[v.screen];
                if (v.leadsTo >= 0) v.leadsTo = to.count(v.leadsTo) ? to[v.leadsTo] : -1;
                visits.push_back(std::move(v));
            }
        }
    }

    // The healthy walk, read once and kept until dropped.
    static std::optional<Healthy>& Cached() {
        static std::optional<Healthy> cache;
        return cache;
    }
    // Whether the healthy walk's file is there, written since this program was built.
    static bool HealthyFileFresh() {
        const std::string file = HealthyFile();
        return !file.empty() && std::filesystem::exists(file) &&
               std::filesystem::last_write_time(file) >= std::filesystem::last_write_time("/proc/self/exe");
    }
    const Healthy& HealthyWalk(bool fresh) {
        std::optional<Healthy>& cache = Cached();
        if (cache && !fresh) return *cache;
        std::string file = HealthyFile();
        std::vector<SweptScreen> screens;
        std::vector<KeyVisit> visits;
        if (!fresh && HealthyFileFresh()) {
            SweepRecords::Read(file, 0, screens, &visits);
        } else if (!PartsDir().empty() && PartIndex() < 0) {
            // The shares walked their screens; part 0's records hold the main menu's.
            ReadDiscovery(PartFile(0), PartsDir() + "/walk", screens, visits);
            if (!file.empty()) WriteRecords(file, screens, visits);
        } else {
            WalkPlan plan;
            plan.discover = true;
            plan.prompts = Prompts();
            plan.startKey = StartKey();
            plan.startAt = StartAt();
            if (const char* only = std::getenv("K7Q_SWEEP_SCREENS")) {
                // Found as ever, but only the main menu's keys and those of the screens named
                // are swept.
                plan.sweepsScreen = [pattern = std::regex(only)](const SweptScreen& s) {
                    return s.id == 0 || std::regex_search(s.title, pattern);
                };
            }
            if (const char* d = std::getenv("K7Q_SWEEP_DEPTH")) plan.maxDepth = std::atoi(d);
            std::string records = (tmp.parent_path() / ("healthy-" + std::to_string(getpid()))).string();
            plan.subtrees = records;
            bool keep = false;
            if (PartIndex() >= 0) {
                // A share: the main menu's screens go to the first share to claim them.
                const std::filesystem::path claims = std::filesystem::path(PartsDir()) / "claims";
                std::filesystem::create_directories(claims);
                plan.claims = [claims](const SweptScreen& s) {
                    const std::string path = (claims / std::to_string(s.id)).string();
                    const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
                    if (fd < 0) return false;
                    close(fd);
                    return true;
                };
                records = PartFile(PartIndex()) + ".part";
                plan.subtrees = PartsDir() + "/walk";
                keep = true;
            }
            RunWalk(plan, records, screens, visits, keep);
            if (PartIndex() >= 0) {
                std::filesystem::rename(records, PartFile(PartIndex()));
            } else if (!file.empty()) {
                // A walk that swept only the screens named is no healthy walk of the whole
                // program: it is kept for this process, never over the file a later run reads.
                if (plan.sweepsScreen) {
                    file =
                        (tmp.parent_path() / ("healthy-" + std::to_string(getpid()) + "-named.rec")).string();
                    setenv("K7Q_SWEEP_HEALTHY", file.c_str(), 1);
                }
                WriteRecords(file, screens, visits);
            }
        }
        cache.emplace();
        cache->screens = screens;
        for (auto& v : visits) {
            if (v.key < 0 && v.screen == 0 && !v.said.empty()) {
                // Its errors: the main menu's banner and the notices are no error.
                cache->startUp.clear();
                for (size_t k = 0; k < v.said.front().size(); ++k)
                    if (MessageLog::Error(BgOf(v, 0, k))) cache->startUp.push_back(v.said.front()[k]);
            }
            if (v.key < 0)
                cache->start[v.screen] = v.end;
            else
                (v.Later() ? cache->later : cache->now)[{v.screen, v.key}] = std::move(v);
        }
        return *cache;
    }
    // The healthy walk given back to the system: each copy of the program a walk takes costs
    // the more, the more memory this process holds, and the healthy visits whole are many
    // times the program's own.
    static void DropHealthy() {
        Cached().reset();
        malloc_trim(0);
    }

    std::string Path(const Healthy& h, int id, const std::vector<std::string>& keys) const {
        std::string p;
        for (int s = id; s > 0; s = h.screens[s].parent) p = " " + KeyName(keys[h.screens[s].key]) + p;
        return p.empty() ? "(start)" : p.substr(1);
    }
};

// A share of the discovery (K7Q_SWEEP_PART): its records are judged with the others'.
TEST_F(SweepTest, WalksItsShareOfTheScreens) {
    if (PartIndex() < 0 || PartsDir().empty()) GTEST_SKIP() << "no share of a discovery to walk";
    const Cost from = Cost::Now();
    const Healthy& h = HealthyWalk(true);
    EXPECT_FALSE(h.screens.empty());
    std::cout << h.screens.size() << " screens in share " << PartIndex() << "; " << Cost::Now().Since(from) << "\n";
}

TEST_F(SweepTest, FindsEveryScreenAndAHealthyUnitSaysNothing) {
    const Cost from = Cost::Now();
    const Healthy& h = HealthyWalk(true);
    std::cout << "discovery " << Cost::Now().Since(from) << "\n";
    const auto keys = SweepKeys();
    std::ostringstream list;
    for (const auto& s : h.screens)
        list << "  screen " << s.id << " [" << Path(h, s.id, keys) << "] " << s.title << "\n";
    if (std::getenv("K7Q_SWEEP_DEBUG"))
        for (const auto& s : h.screens)
            list << "  " << s.id << " reader " << s.reader << " frame " << s.frame.size() << "\n";
    std::cout << h.screens.size() << " screens reached:\n" << list.str();
    if (!QuickTurn()) {
        EXPECT_GE(h.screens.size(), Prompts() ? kScreensFloorWithPrompts : kScreensFloor)
            << "fewer screens than the sweep last reached";
    }
    std::ostringstream bad;
    // The start-up of a healthy unit says nothing.
    for (const auto& m : h.startUp)
        if (!StartUpSays(m)) bad << "the start-up of a healthy unit said [" << m << "]\n";
    uint64_t longest = 0;
    for (const auto* runs : {&h.now, &h.later})
        for (const auto& [at, v] : *runs) {
            longest = std::max(longest, v.tookUs);
            const std::string title = h.screens[at.first].title, key = KeyName(keys[at.second]);
            const std::string where = "screen " + std::to_string(at.first) + " [" + Path(h, at.first, keys) +
                                      "] \"" + title + "\" key '" + key + "' (" + v.variant + "): ";
            // At a prompt, an entry it does not take is refused once by the program (or by the
            // device it was for): the one message of its action.
            static const size_t kRealKeys = EveryKey().size();
            const size_t answer = static_cast<size_t>(at.second) - kRealKeys;
            const bool refused = answer < kPromptAnswers && AnswerRefused(static_cast<int>(answer));
            // Errors only: a notice (a file saved, a step done) is a healthy unit's to give.
            for (size_t i = 0; i < v.said.size(); ++i) {
                const auto& a = v.said[i];
                size_t errors = 0;
                for (size_t k = 0; k < a.size(); ++k) errors += MessageLog::Error(BgOf(v, i, k));
                for (size_t k = 0; k < a.size(); ++k)
                    if (MessageLog::Error(BgOf(v, i, k)) && !(refused && errors == 1) &&
                        !HealthyMaySay(title, key, a[k]))
                        bad << where << "a healthy unit said [" << a[k] << "]\n";
            }
            if (v.timedOut) bad << where << "did not return within the limit\n";
            if (!v.error.empty()) bad << where << v.error << "\n";
        }
    std::cout << "longest healthy key: " << longest / kMs << " ms\n";
    if (std::getenv("K7Q_SWEEP_COST")) {
        std::vector<std::pair<uint64_t, std::string>> cost;
        std::map<int, uint64_t> perScreen;
        for (const auto& [at, v] : h.now) {
            cost.push_back({v.cpuUs, std::to_string(at.first) + " " + KeyName(keys[at.second])});
            perScreen[at.first] += v.cpuUs;
        }
        std::sort(cost.rbegin(), cost.rend());
        for (size_t i = 0; i < cost.size() && i < 25; ++i)
            std::cout << cost[i].first / 1000 << " ms cpu: " << cost[i].second << "\n";
        for (auto& [s, us] : perScreen) std::cout << "screen " << s << ": " << us / 1000 << " ms cpu\n";
    }
    EXPECT_EQ(bad.str(), "");
}

// A device that fails in a walk: a module or an interface board, by its slot.
struct Device {
    bool board = false;
    int slot = 0;
    bool withBoard = false; // a module that died with its board: either may be named
    bool pic = false;       // a module whose power PIC failed
    uint64_t lateUs = 0;    // a module that answers each command this late, within its budget
    std::string Name() const { return std::string(board ? "board " : "module ") + char('A' + slot); }
};

// A walk of the fault sweep: the device that fails and how.
struct FaultWalk {
    const char* name;
    enum Kind {
        ModulesDie,
        BoardsDie,
        Loader,
        Silent,
        ModuleSilent,
        ModulesDrop,   // a module silent from its first command of the key, back 300 ms later
        BoardsDrop,    // the same for a board
        ModulesRefuse, // a module refusing every command of the key with a bad acknowledge
        PowerPicsDie,  // a module's power PIC that stops answering in the middle of the key (walk "ModulesPicDeaf")
        ModulesAndBoardsDie, // a module and the board on it dying together mid-key
        ModulesLate,   // a module acknowledging every command of the key late, within its budget
        BoardsStray,   // a board sending stray bytes after every reply of the key
        ModulesReboot, // a module rebooting in the middle of the key: down for 2 s, its state lost
    } kind;
    int slot; // the board or module of a power-up fault
};
const FaultWalk kWalks[] = {
    {"ModulesDie", FaultWalk::ModulesDie, -1},
    {"BoardsDie", FaultWalk::BoardsDie, -1},
    {"BoardALoader", FaultWalk::Loader, 0},
    {"BoardASilent", FaultWalk::Silent, 0},
    {"BoardBLoader", FaultWalk::Loader, 1},
    {"BoardCLoader", FaultWalk::Loader, 2},
    {"BoardDLoader", FaultWalk::Loader, 3},
    {"BoardELoader", FaultWalk::Loader, 4},
    {"BoardESilent", FaultWalk::Silent, 4},
    {"BoardFLoader", FaultWalk::Loader, 5},
    {"BoardGLoader", FaultWalk::Loader, 6},
    {"BoardGSilent", FaultWalk::Silent, 6},
    {"BoardHLoader", FaultWalk::Loader, 7},
    {"BoardHSilent", FaultWalk::Silent, 7},
    {"ModuleASilent", FaultWalk::ModuleSilent, 0},
    {"ModuleDSilent", FaultWalk::ModuleSilent, 3},
    {"ModuleHSilent", FaultWalk::ModuleSilent, 7},
    {"ModulesDrop", FaultWalk::ModulesDrop, -1},
    {"BoardsDrop", FaultWalk::BoardsDrop, -1},
    {"ModulesRefuse", FaultWalk::ModulesRefuse, -1},
    {"ModulesPicDeaf", FaultWalk::PowerPicsDie, -1},
    {"ModulesAndBoardsDie", FaultWalk::ModulesAndBoardsDie, -1},
    {"ModulesLate", FaultWalk::ModulesLate, -1},
    {"BoardsStray", FaultWalk::BoardsStray, -1},
    {"ModulesReboot", FaultWalk::ModulesReboot, -1},
};
// The late module's lateness: every command acknowledged 15 ms after its doorbell, within the
// 150 ms the program waits for an acknowledge and later than a look of 10 ms; and below the
// 20 ms a board's PIC waits between the characters of a frame, which the module's commands
// carry one by one (a module later than that breaks its board's frames, as on the unit).
constexpr uint64_t kLateUs = 15 * kMs;
// The stray bytes a board sends after each of its replies.
constexpr int kStrayBytes = 3;
// A module whose power PIC is silent from power-up stays off, and start-up, which cannot tell
// it from an empty slot, goes on without it.
void PicSilent(nlohmann::json& sc, int slot) {
    sc["power_pics"]["slots"][std::to_string(slot)]["silent"] = true;
}
// The modules and boards that fail in the walks of their kind: in the walk's shard `index`, the
// first, a middle and the last module slot, and a board of each type (the ZQVA boards A-D, the
// TQVA boards E-F, the LMH board G and the MACOM board H); each shard turns the slots on by its
// index, so that four shards of a walk together fail every module and every board slot. Run
// whole (one shard), the walk fails modules A, D and H and boards A, E, G and H.
// Each shard sweeps its share of the screens, so the slots it fails are the only ones those
// screens meet: slot A, which every screen chooses first, fails in every shard, and the others
// turn so that the four shards fail each slot on some screens.
std::vector<int> FailingModules(int index) {
    return {0, 1 + index % 4, 4 + index % 4};
}
std::vector<int> FailingBoards(int index) {
    // The LMH board G and the MACOM board H everywhere; the ZQVA and TQVA boards B-F in turn.
    static const std::vector<int> kTurn[4] = {{4}, {1, 5}, {2}, {3}};
    std::vector<int> boards{0, 6, 7};
    for (int b : kTurn[index % 4]) boards.push_back(b);
    return boards;
}
// A board's PIC silent or in its boot loader from power-up changes nothing until a byte
// reaches it: it answers only what it hears, and the start-up sends the boards nothing. Until
// then the unit runs exactly as the healthy one. So its walks sweep the screens that a byte
// reached the board on the way to (the healthy keys that opened them and the screens above),
// or that have a key that sends it one: every other screen and key would run as on the
// healthy unit, bit for bit.
template <class F>
std::function<bool(int)> BoardReached(const F& f, int slot) {
    if (f.start.picHeard[slot] > 0) return [](int) { return true; };
    std::vector<bool> reached(f.screens.size());
    for (const auto& [at, k] : f.keys)
        if (k.picHeard[slot] > 0 && at.first >= 0 && size_t(at.first) < reached.size()) reached[size_t(at.first)] = true;
    // Whether a byte reached the board on the way from the first screen to this one.
    std::vector<int8_t> onTheWay(f.screens.size(), -1);
    const std::function<bool(int)> way = [&](int id) {
        int8_t& memo = onTheWay[size_t(id)];
        if (memo < 0) {
            memo = 0;
            const auto& sc = f.screens[size_t(id)];
            if (sc.parent >= 0 && size_t(sc.parent) < f.screens.size() && sc.parent != id) {
                auto opened = f.keys.find({sc.parent, sc.key});
                memo = (opened != f.keys.end() && opened->second.picHeard[slot] > 0) || way(sc.parent);
            }
        }
        return memo > 0;
    };
    for (size_t i = 0; i < reached.size(); ++i) reached[i] = reached[i] || way(int(i));
    return [reached](int screen) { return screen >= 0 && size_t(screen) < reached.size() && reached[size_t(screen)]; };
}

// What the fault walks leave out, each for its reason: on screens whose title holds `screen`,
// in walks whose name holds `walk` ("": any), for a key ("": any), either a message or a
// written file whose text holds `message`, or (message nullptr) the cells of the rows of the
// key's screen that start with `row`, leading blanks aside (or, `row` empty, the rows `top`
// to `bottom`), from column `from` to column `to` (0: the row's end). An entry names its
// rows: none leaves out a whole screen.
struct LeftOut {
    const char* walk;
    const char* screen;
    const char* key;
    const char* row;
    const char* message;
    const char* why;
    int from = 1, to = 0;
    int top = 0, bottom = 0;
    // Only the cells that show a digit on both screens (counts and stamps that move, their
    // separators and the text around them judged).
    bool digitsOnly = false;
    // Whether the entry holds for this walk, screen and key.
    bool Holds(const std::string& walkName, const std::string& title, const std::string& keyName) const {
        return walkName.find(walk) != std::string::npos && title.find(screen) != std::string::npos &&
               (!*key || keyName == key);
    }
};
constexpr const char* kPresetSkipped = "the preset is not given to the module of a board in its boot loader";
// The GS trace shows how many bytes stood in the board's receive FIFO after a command: a board
// that sends stray bytes after its replies leaves them there, read from its UART, and the trace
// is where they are shown. The count alone.
constexpr const char* kStrayCount = "the GS trace counts the stray bytes the board left in its receive FIFO";
// (An entry for "Modules" holds for every walk that fails modules at a key: dying, dropping out,
// refusing, or dying with their board; "Boards" for those that fail boards at a key.)
const LeftOut kLeftOut[] = {
    // A module that reboots as the detection of a boot loop's turn reads it is power-cycled by
    // the detection, whose notice, power cycle and boot wait take their time: the loop has begun
    // its next turn when it next looks for a key. The turn's number, where each line shows it.
    {"ModulesReboot", "Loop Boot + reset each", "", "Nit:", nullptr, "the turn's number", 5, 8},
    {"ModulesReboot", "Loop Boot + reset each", "", "ChkGlk - Nit:", nullptr, "the turn's number", 14, 17},
    {"ModulesReboot", "Loop Boot + reset each", "", "GetConf - Nit:", nullptr, "the turn's number", 15, 18},
    // The retimer screen's table stops refreshing when a read of it failed, as its key U would,
    // and its flag at the legend row's end says so (Upd 0): a stray byte that lands between
    // the parts of a reply fails the read it lands in.
    {"BoardsStray", "<1><2><E><F1-F8><F><G><I><O><S><U>", "", "HEO/VEO", nullptr, "the refresh flag", 78, 78},
    {"BoardsStray", "T9B_6J9W GSxxxx", "", "Nbr of Data in RCV FIFO", nullptr, kStrayCount, 35, 38},
    {"BoardsStray", "Input register add for read?", "", "Nbr of Data in RCV FIFO", nullptr, kStrayCount, 35, 38},
    {"BoardsStray", "Unit (1-4)?", "", "Nbr of Data in RCV FIFO", nullptr, kStrayCount, 35, 38},
    // The load's file list stands over the trace's line start.
    {"BoardsStray", "T9B_6J9W GSxxxx", "L", "V FIFO After Cmd:", nullptr, kStrayCount, 18, 21},
    // The SFP status's preset keys (F1-F3) start the IP test, which leaves the module of a board
    // in its boot loader as it was (the advice says why): the GX code its row reads is the
    // module's own, read, and not the preset's. Its two SFP columns of that row.
    {"BoardALoader", "SFP Status T9b", "", "GpCfLk", nullptr, kPresetSkipped, 9, 25},
    {"BoardBLoader", "SFP Status T9b", "", "GpCfLk", nullptr, kPresetSkipped, 27, 43},
    {"BoardCLoader", "SFP Status T9b", "", "GpCfLk", nullptr, kPresetSkipped, 45, 61},
    {"BoardDLoader", "SFP Status T9b", "", "GpCfLk", nullptr, kPresetSkipped, 63, 79},
    {"BoardELoader", "SFP Status T9b", "", "GpCfLk", nullptr, kPresetSkipped, 9, 25},
    {"BoardFLoader", "SFP Status T9b", "", "GpCfLk", nullptr, kPresetSkipped, 27, 43},
    {"BoardGLoader", "SFP Status T9b", "", "GpCfLk", nullptr, kPresetSkipped, 45, 61},
    {"BoardHLoader", "SFP Status T9b", "", "GpCfLk", nullptr, kPresetSkipped, 63, 79},
    // Boards never heard, or fallen silent.
    {"Silent", "UHD 1-2", "", "PMA_ADJ:", nullptr,
     "a board that never answered is taken as not fitted: its module takes the settings for no board, "
     "as the set-up's table by board type intends, and nothing runs through the board there"},
    {"Silent", "Tst Cod Lnk", "8", "PMA_ADJ:", nullptr, "the same, as the codec link screen opens"},
    {"Boards", "Tst Cod Lnk", "8", "PMA_ADJ:", nullptr,
     "a board that gave no identity at the set-up: one never heard takes the settings for no board, one "
     "heard before keeps the module's settings as they were (the row shows the module's own values)"},
    {"Silent", "Bootloader Menu", "K", "Fin ", nullptr,
     "a board that never answered has no identity: its firmware file is named by a pattern"},
    // The UART loop's rows ("Module E  002  Error "): the count of bytes a module's UART got
    // back (columns 11-13). Without a loop plug a board answers the pattern only where a frame's
    // start byte happens to stand in it, so a healthy board may send nothing back as a silent one
    // does: the count cannot name a board, and the verdict, Error either way, stays judged.
    {"Board", "Menu TQVA", "X", "Module ", nullptr,
     "the count of bytes a module's UART got back through its board: a board that does not answer loops "
     "none back (the test needs a loop plug)",
     11, 13},
    {"Board", "Menu TQVA", "x", "Module ", nullptr, "the same, for the lower-case key", 11, 13},
    {"", "TEST EEPROM", "T", "TEST EEPROM", nullptr,
     "the block counter at the title's end shows how far the run got before the failure"},
    {"", "TEST EEPROM", "t", "TEST EEPROM", nullptr, "the same, for the lower-case key"},
    {"Board", "DsEye", "", "HEO/VEO", nullptr,
     "the eye screen's count of its updates at the legend row's end moves with the time the start-up "
     "took with a board faulty"},
    {"Modules", "Test memory access", "", "<Z> IO Add:", nullptr,
     "the base board's index register, read live: it holds the last index the key's accesses used"},
    {"Modules", "UHD 1-2", "Z", "PMA_ADJ:", nullptr,
     "the loop prints the output standard over the end of the version text at each pass; a pass the "
     "failure ended leaves the version standing"},
    // The Y5 side's link flag of each module (rows 5-12, the flag at column 47): the link to a
    // module that stopped is down, as the Y5 side reads it.
    {"Modules", "Y5 link status", "", "", nullptr,
     "the Y5 side's link flag to a module that stopped is down: the Y5 side's own reading", 45, 49, 5, 12},
    {"Modules", "Detect HW", "6", "", nullptr, "the same, on the Y5 link status screen this key opens", 45,
     49, 5, 12},
    // The power screen's FPGA temperatures (rows 16-23, from column 50): it reads them only from
    // a module whose FPGA runs, and shows dashes otherwise (it powers FPGAs down and up
    // itself, so an FPGA not running is a state it shows, not a failure to name).
    {"Modules", "ZQVA Top Menu", "l", "Total Nbr of Error:", nullptr,
     "the TQVA link loop's count of errors over the passes it ran, fewer passes when one waited out a failed "
     "command",
     21, 0},
    // The boot-file transfer's own verdict turns to Failed and the dying module's bit shows in
    // the list of modules without their file: the step's verdict, not a reading.
    {"Modules", "Tst Cod Lnk", "5", "Tf ", nullptr, "the transfer's verdict", 1, 0},
    {"Modules", "Tst Cod Lnk", "5", "Rbf not Present", nullptr, "the modules without their file", 28, 0},
    {"Modules", "Voltage monitoring:#", "", "", nullptr,
     "the FPGA temperatures of a module whose FPGA no longer runs show dashes", 50, 0, 16, 23},
    // The genlock's field interrupt flag is set at each field's start (every 16.7 or 20 ms):
    // whether a field began between the key's last reset of it and the screen's read moves
    // with the time the key's commands took.
    {"", "T9B Base Glk", "", "IntFlag.......:", nullptr, "the field interrupt flag, set by the clock", 30, 37},
    // Loops and runs whose output moves with the time a failed command took.
    {"Modules", "ZQVA Top Menu", "L", "Check TQVA link", nullptr,
     "the TQVA link check's pass count, fewer when a pass waited out a failed command", 55, 0},
    {"Modules", "ZQVA Top Menu", "l", "Check TQVA link", nullptr, "the same, for the lower-case key", 55, 0},
    {"Modules", "ZQVA Top Menu", "l", "Nit:", nullptr, "the loop's count of passes, the same", 1, 0},
    // The burn asks before overwriting each module's record: with the first module left out,
    // the question stands at the next one, whose lines it prints.
    {"Modules", "Burn Temperature History", "Y", "Mod ", nullptr,
     "the lines of the module the question stands at"},
    {"Modules", "Burn Temperature History", "Y", "OverWrite existing data", nullptr,
     "the question, one row lower with the next module's lines"},
    // The low-resolution menu's field timing (*) shows its log of samples: the field count and
    // the time stamps of each buffer (rows 2-23 from the count on, column 19) are counted from
    // the video's start, so a fault that makes the start-up or an earlier key take another time
    // leaves them at other values, as the same key pressed later does. Their digits alone: the
    // samples' index, field and line, and the log's layout, stay judged.
    {"", "Codec UnCompress", "*", "", nullptr,
     "the field count and the buffers' time stamps move with the time the start-up and the keys took", 19, 0,
     2, 23, true},
    // The GS chip's debug trace prints the frame it sends ("DW: ...") only when it sends it: a
    // board that failed in the action is asked nothing, and the result's "Press any key" stands
    // on the row the frame took.
    {"Boards", "Input register add for read?", "", "DW: ", nullptr,
     "the trace of a frame sent, not sent to a board that failed", 1, 25},
};

// The screens a walk of a fault from power-up does not reach, each with its reason: in walks
// whose name holds `walk`, the key `key` of the screen titled `screen` does not open the
// screen titled `opens`, and nothing below it is walked.
struct LostSubtree {
    const char* walk;
    const char* screen;
    const char* key;
    const char* opens;
    const char* why;
};
const LostSubtree kLostSubtrees[] = {
    // The DF410 menu's EEPROM dump (E) and GS screen (G) open on the board of the module
    // chosen, module A at the start: a board that never answered, or that stays in its boot
    // loader, is named, and neither opens ("BoardA": its silent and boot-loader walks).
    {"BoardA", "ZQVA # Menu", "E", "#   # # # # # # # # # # # # # # # #    Dump I2C EEPR:#",
     "board A never answered: the dump has nothing to show"},
    {"BoardA", "ZQVA # Menu", "G", "# xxx 1:# 2:# 3:# 4:#  <E> DsEye     <U> GxcUdp  <OK> AEye",
     "board A never answered: its GS screen has nothing to show"},
    // Its scan of the buses (N) and its register dump (U, which asks for the channel once the
    // board answers) check the board first the same way.
    {"BoardA", "ZQVA # Menu", "N", "Scan I2C device on TQVA board",
     "board A never answered: there is no bus to scan"},
    {"BoardA", "ZQVA # Menu", "U", "ZQVA # Menu ? Select # Channel (1-4) [1]:#",
     "board A never answered: no channel of it is asked for"},
    // The ZQVA top menu's C configures the target board, board A at the start: one that never
    // answered is named before its mode is asked for.
    {"BoardASilent", "ZQVA Top Menu      Sx_Gp:#   Mod:# ModA-1   Sx_Udp:#   Sx_Brd:#", "C",
     "ZQVA Top Menu      Sx_Gp:#   Mod:# ModA-1   Sx_Udp:#   Sx_Brd:# ? Rx/Tx mode 0=# 1=# 2=# 3=# 4=# 5=# 6=# 7=#",
     "board A never answered: no mode is asked for it"},
    // The EEPROM menu's module keys (A-H) ask for a serial number only for a module the unit
    // has: one without power is not in it.
    {"ModuleASilent", "QZ27T EEPROM       000/700                         <F1><F8> SelModule #", "A", "",
     "module A has no power: no serial number is asked for it"},
    // The TQVA menu's board screen (*) opens on the board of the module chosen, module H at
    // the start: a board that never answered is named, and its screen does not open.
    {"BoardHSilent", "Menu TQVA                                                  <F1-F8> Module:#", "*",
     "T9B_6J9W Mxxxxx    115K                                    <F1-F8> Module:#",
     "board H never answered: it has no screen to open"},
    // The TQVA menu's board menu (*) opens on the board of the module chosen: with module H
    // off, its board is not reached.
    {"ModuleHSilent", "Menu TQVA                                                  <F1-F8> Module:#", "*", "",
     "module H has no power: its board is not reached"},
};

bool LostForItsReason(const std::string& walk, const std::string& title, const std::string& key,
                      const std::string& opens) {
    return std::any_of(std::begin(kLostSubtrees), std::end(kLostSubtrees), [&](const LostSubtree& l) {
        return walk.find(l.walk) != std::string::npos && title == l.screen && key == l.key && opens == l.opens;
    });
}

bool LeftOutCase(const std::string& walk, const std::string& title, const std::string& key,
                 const std::string& message) {
    for (const LeftOut& l : kLeftOut)
        if (l.message != nullptr && l.Holds(walk, title, key) && message.find(l.message) != std::string::npos)
            return true;
    return false;
}

// The cells of a row of a key's screen left out of the comparison (true: left out): those
// of the entries of kLeftOut whose text starts the row, on the healthy screen or on the
// faulty one.
bool Digit(const std::string& row, int c) {
    return c >= 1 && c <= static_cast<int>(row.size()) && std::isdigit(static_cast<unsigned char>(row[c - 1]));
}

std::array<bool, kConCols + 1> LeftOutCells(const std::string& walk, const std::string& title,
                                            const std::string& key, int r, const std::string& healthyRow,
                                            const std::string& faultyRow) {
    auto starts = [](const std::string& row, const char* text) {
        const size_t b = row.find_first_not_of(' ');
        return row.compare(b == std::string::npos ? row.size() : b, std::strlen(text), text) == 0;
    };
    std::array<bool, kConCols + 1> out{};
    for (const LeftOut& l : kLeftOut)
        if (l.message == nullptr && l.Holds(walk, title, key) &&
            (*l.row ? starts(healthyRow, l.row) || starts(faultyRow, l.row) : l.top > 0 && r >= l.top && r <= l.bottom))
            for (int c = std::max(1, l.from); c <= (l.to ? std::min(l.to, kConCols) : kConCols); ++c)
                out[c] = out[c] || !l.digitsOnly || (Digit(healthyRow, c) && Digit(faultyRow, c));
    return out;
}

// Where a device's name stands in a text from `from` on, standing as a name does (no letter or
// digit right before or after it): "Mod1" is not in "Mod12", nor "Module A" in "Module AB".
size_t FindName(const std::string& text, const std::string& name, size_t from) {
    auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    for (size_t at = text.find(name, from); at != std::string::npos; at = text.find(name, at + 1)) {
        const size_t end = at + name.size();
        if (alnum(name.front()) && at > 0 && alnum(text[at - 1])) continue;
        if (alnum(name.back()) && end < text.size() && alnum(text[end])) continue;
        return at;
    }
    return std::string::npos;
}

// The names a device goes by in a message, and at the head of what a screen shows of it.
std::vector<std::string> DeviceNames(const Device& d) {
    const std::string L(1, char('A' + d.slot));
    const std::string n = std::to_string(d.slot + 1);
    if (d.board)
        // The boards' lists name a slot by its base board and its place there: " T9B-2 A...: " is E,
        // as is " T9B-2 A: " on the board status screen.
        return {"Board " + L, "board " + L, "Board-" + L,
                "T9B-" + std::to_string(d.slot / 4 + 1) + " " + char('A' + d.slot % 4) + "...",
                "T9B-" + std::to_string(d.slot / 4 + 1) + " " + char('A' + d.slot % 4) + ":"};
    return {"nMod=" + std::to_string(d.slot), "Module " + L, "Module-" + L, "Module_" + L, "module " + L,
            "Mod-" + n, "Mod" + n, "MOD" + n, "Module " + n, "module " + n,
            // Its serial number, which the simulated unit gives the module of slot s as
            // 1001 + s: "Mod 1 (SN01001)", the log "QZ27t_01001_GXC.log".
            "SN0" + std::to_string(1001 + d.slot), "_0" + std::to_string(1001 + d.slot) + "_"};
}

// How the failing device may be named in a message.
bool NamesDevice(const Device& d, const std::string& msg) {
    if (d.withBoard && NamesDevice(Device{true, d.slot}, msg)) return true;
    if (!d.board) {
        // The detection names the modules by a pattern of the eight slots, A first: '0' (or
        // '-') for one that did not boot. The first run of exactly eight such characters is
        // the pattern (looked for on every row of every key judged, so by hand).
        // '!' for one whose answer was no boot record.
        auto slotChar = [](char c) { return c == '-' || c == '0' || c == '1' || c == '!'; };
        for (size_t at = 0; at < msg.size();) {
            if (!slotChar(msg[at])) {
                ++at;
                continue;
            }
            size_t end = at;
            while (end < msg.size() && slotChar(msg[end])) ++end;
            if (end - at == 8) {
                if (msg[at + d.slot] == '0' || msg[at + d.slot] == '-' || msg[at + d.slot] == '!') return true;
                break;
            }
            at = end;
        }
    }
    for (const std::string& name : DeviceNames(d))
        if (FindName(msg, name, 0) != std::string::npos) return true;
    return false;
}

// Which slot each cell of a screen's rows belongs to, as the screen names its modules and
// boards (-1: no slot's; the module and the board of one slot are one slot's): a row that
// names one slot only is that slot's whole; a row naming several is parted at each name, a
// name's cells running to the next name; and a table whose rows a column numbers in turn
// (1 to 8, or A to H, standing alone, the whole eight), or a row that starts with its slot's
// letter and a channel ("B:3"), gives each of those rows to its slot.
using Owners = std::array<std::array<int8_t, kConCols + 1>, kConRows + 1>;
Owners OwnersOf(const Console& con) {
    // A screen that counts its modules from 0 ("Mod0" to "Mod7") names slot s "Mod<s>".
    static const std::vector<std::pair<std::string, int>> kNames[2] = {[] {
        std::vector<std::pair<std::string, int>> out;
        for (int s = 0; s < 8; ++s)
            for (bool board : {false, true})
                for (const auto& name : DeviceNames(Device{board, s})) out.push_back({name, s});
        return out;
    }(), [] {
        std::vector<std::pair<std::string, int>> out;
        for (int s = 0; s < 8; ++s)
            for (bool board : {false, true})
                for (const auto& name : DeviceNames(Device{board, s}))
                    if (name != "Mod" + std::to_string(s + 1) && name != "MOD" + std::to_string(s + 1))
                        out.push_back({name, s});
        for (int s = 0; s < 8; ++s)
            for (const char* mod : {"Mod", "MOD"}) out.push_back({mod + std::to_string(s), s});
        return out;
    }()};
    Owners own;
    for (auto& row : own) row.fill(-1);
    std::array<std::string, kConRows + 1> rows;
    bool fromZero = false;
    for (int r = 1; r < kConRows; ++r) {
        rows[r] = con.RowText(r);
        fromZero = fromZero || FindName(rows[r], "Mod0", 0) != std::string::npos ||
                   FindName(rows[r], "MOD0", 0) != std::string::npos;
    }
    for (int r = 1; r < kConRows; ++r) {
        const std::string& row = rows[r];
        if (row.find_first_not_of(' ') == std::string::npos) continue;
        std::vector<std::pair<size_t, int>> at;
        for (const auto& [name, s] : kNames[fromZero])
            for (size_t p = FindName(row, name, 0); p != std::string::npos; p = FindName(row, name, p + 1)) {
                // The lines of a module's links ("nMod=1 Lch=17", the GX tools') count their
                // modules from 1, as their tables' "Mod1 LCH17" do; the messages' "nMod=0" from 0.
                const bool link = name.rfind("nMod=", 0) == 0 && row.compare(p + name.size(), 5, " Lch=") == 0;
                if (link && s == 0) continue;
                at.push_back({p, link ? s - 1 : s});
            }
        if (at.empty()) continue;
        std::sort(at.begin(), at.end());
        const bool one = std::all_of(at.begin(), at.end(), [&](const auto& a) { return a.second == at[0].second; });
        for (size_t i = 0; i < at.size(); ++i) {
            const size_t from = one ? 0 : at[i].first;
            const size_t to = one ? row.size() : i + 1 < at.size() ? at[i + 1].first : row.size();
            for (size_t c = from; c < to; ++c) own[r][c + 1] = static_cast<int8_t>(at[i].second);
        }
    }
    // The modules' voltage monitor numbers its rows by module from 1 in the second column, the
    // rails' and the temperature's row and the flags' (" 3    1.10    ..."): each is that module's.
    if (rows[1].rfind("QZ27T Module Voltage monitoring:", 0) == 0)
        for (int r = 4; r < kConRows; ++r) {
            const std::string& row = rows[r];
            if (row.size() > 3 && row[0] == ' ' && row[1] >= '1' && row[1] <= '8' && row[2] == ' ')
                own[r].fill(static_cast<int8_t>(row[1] - '1')), own[r][0] = -1;
        }
    // A board's verdict without room on its line goes under the board text, on the next row
    // ("              - Verify OK"): it is that board's.
    for (int r = 2; r < kConRows; ++r) {
        const std::string& row = rows[r];
        if (row.compare(0, 16, std::string(14, ' ') + "- ") != 0 || own[r - 1][2] < 0) continue;
        bool named = false;
        for (int c = 1; c <= kConCols; ++c) named = named || own[r][c] >= 0;
        if (!named) own[r].fill(own[r - 1][2]), own[r][0] = -1;
    }
    // A table whose cells each start with their slot's letter and a channel ("B:3", the loop
    // checkers' status, two slots to a row): each such cell runs to the next.
    for (int r = 1; r < kConRows; ++r) {
        const std::string& row = rows[r];
        std::vector<std::pair<size_t, int>> at;
        for (size_t b = 0; b + 3 <= row.size(); ++b)
            if ((b == 0 || row[b - 1] == ' ') && row[b] >= 'A' && row[b] <= 'H' && row[b + 1] == ':' &&
                std::isdigit(static_cast<unsigned char>(row[b + 2])) && (b + 3 == row.size() || row[b + 3] == ' '))
                at.push_back({b, row[b] - 'A'});
        for (size_t i = 0; i < at.size(); ++i) {
            const size_t to = i + 1 < at.size() ? at[i + 1].first : row.size();
            for (size_t c = at[i].first; c < to; ++c)
                if (own[r][c + 1] < 0) own[r][c + 1] = static_cast<int8_t>(at[i].second);
        }
    }
    // A column numbering the rows by slot: "1" to "8" or "A" to "H" in turn, each standing
    // alone, the whole eight (a loop numbering its passes counts on past them, or stops short).
    auto label = [&rows](int r, int c) {
        const std::string& row = rows[r];
        if (row.size() < static_cast<size_t>(c) || (c > 1 && row[c - 2] != ' ') ||
            (static_cast<size_t>(c) < row.size() && row[c] != ' '))
            return -1;
        const char ch = row[c - 1];
        return ch >= '1' && ch <= '8' ? ch - '1' : ch >= 'A' && ch <= 'H' ? ch - 'A' : -1;
    };
    for (int c = 1; c <= kConCols; ++c)
        for (int r = 1; r < kConRows;) {
            int e = r;
            while (e < kConRows && label(e, c) >= 0 && label(e, c) == label(r, c) + (e - r)) ++e;
            if (e - r == 8 && label(r, c) == 0)
                for (int i = r; i < e; ++i)
                    for (int k = 1; k <= kConCols; ++k)
                        if (own[i][k] < 0) own[i][k] = static_cast<int8_t>(label(r, c) + (i - r));
            r = std::max(e, r + 1);
        }
    return own;
}

// A cell that says nothing was read: a dash, a blank or a dot, the unit of a figure made of
// dashes ("--\xF8", a temperature not read), or a character of the texts the boards' screens
// give a board not found or not tested in place of its name ("Unknown" where its identity
// was not read), and of a firmware key not read.
bool NotRead(const std::string& row, int col) {
    const char is = row[col - 1];
    if (is == '-' || is == ' ' || is == '.') return true;
    if (is == '\xF8' && col >= 2 && row[col - 2] == '-') return true;
    for (const std::string& text : {RTrim(kNoBrdName), RTrim(kSkipBrdName), RTrim(kUntestedModName),
                                    RTrim(kUntestedBrdName), kUnknownKey, std::string("Unknown")})
        for (size_t at = row.find(text); at != std::string::npos; at = row.find(text, at + 1))
            if (static_cast<size_t>(col - 1) >= at && static_cast<size_t>(col - 1) < at + text.size())
                return true;
    return false;
}

// Whether a row names a key as legends do: "<W>", "<F1-F8>", "<Up>" (one to twelve characters
// between the brackets, none a blank or a bracket). Looked for on every row of every key
// judged, so by hand rather than by a pattern.
bool HasKeyLegend(const std::string& row) {
    for (size_t open = row.find('<'); open != std::string::npos; open = row.find('<', open + 1)) {
        size_t n = 0;
        while (open + 1 + n < row.size() && n <= 12 && row[open + 1 + n] != '<' && row[open + 1 + n] != '>' &&
               row[open + 1 + n] != ' ')
            ++n;
        if (n >= 1 && n <= 12 && open + 1 + n < row.size() && row[open + 1 + n] == '>') return true;
    }
    return false;
}

// A file the healthy key writes otherwise when pressed a while later (a temperature taken as
// it runs): its bytes are not the fault's.
bool FileMovesWithTheClock(const WrittenFile& healthy, const std::vector<KeyVisit>& laters) {
    for (const auto& later : laters)
        for (const auto& f : later.files)
            if (f.name == healthy.name && f.hash != healthy.hash) return true;
    return false;
}

// A file that differs from the healthy key's only where it says in its own body that something
// was not read: line for line and word for word the healthy file, but for words that are
// dashes where a value stands (as wide as the value or not, "----" for "24.5"), or a value
// with some of its characters dashed ("020E-----"). Never shorter: a file cut after its
// header has lines the healthy one has and this one lacks.
bool OnlyNotRead(const WrittenFile& faulty, const WrittenFile& healthy) {
    if (faulty.size > WrittenFile::kKeptBytes || healthy.size > WrittenFile::kKeptBytes) return false;
    auto lines = [](const std::string& t) {
        std::vector<std::string> out;
        std::istringstream in(t);
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    };
    auto words = [](const std::string& l) {
        std::vector<std::string> out;
        std::istringstream in(l);
        for (std::string w; in >> w;) out.push_back(w);
        return out;
    };
    auto dashes = [](const std::string& w) { return w.find_first_not_of("-.") == std::string::npos; };
    const auto f = lines(faulty.text), h = lines(healthy.text);
    if (f.size() != h.size()) return false;
    bool notRead = false;
    for (size_t i = 0; i < f.size(); ++i) {
        const auto fw = words(f[i]), hw = words(h[i]);
        if (fw.size() != hw.size()) return false;
        for (size_t k = 0; k < fw.size(); ++k) {
            if (fw[k] == hw[k]) continue;
            if (dashes(fw[k]) && fw[k].find('-') != std::string::npos) {
                notRead = true;
                continue;
            }
            if (fw[k].size() != hw[k].size()) return false;
            for (size_t c = 0; c < fw[k].size(); ++c)
                if (fw[k][c] != hw[k][c] && fw[k][c] != '-') return false;
            notRead = true;
        }
    }
    return notRead;
}

// A row whose values are the healthy row's but for some shown as dashes, which are wider or
// narrower than the value they stand for and move the rest of the row ("Number of error: ----
// Press any key" where the healthy row says "255"): word by word, each word the healthy one in
// its colour, or dashes. Dashes as wide as their values move nothing (a grid of two-digit
// registers, "--" where one was not read): such a row is held cell by cell, against the
// screen the key met as well.
bool DashedValuesMoveTheRow(const Console& healthy, const Console& faulty, int r) {
    struct Word {
        std::string text;
        Cell first;
    };
    auto words = [r](const Console& con) {
        std::vector<Word> out;
        const std::string row = con.RowText(r);
        for (size_t at = 0; at < row.size();) {
            const size_t b = row.find_first_not_of(' ', at);
            if (b == std::string::npos) break;
            const size_t e = std::min(row.find(' ', b), row.size());
            out.push_back({row.substr(b, e - b), con.At(r, static_cast<int>(b) + 1)});
            at = e;
        }
        return out;
    };
    const std::vector<Word> h = words(healthy), f = words(faulty);
    if (h.size() != f.size()) return false;
    bool moved = false;
    for (size_t i = 0; i < h.size(); ++i) {
        if (f[i].text.find_first_not_of('-') == std::string::npos) {
            moved = moved || f[i].text.size() != h[i].text.size();
            continue;
        }
        if (f[i].text != h[i].text || !(f[i].first == h[i].first)) return false;
    }
    return moved;
}

// Whether the value a cell belongs to (its run of characters between blanks on the healthy
// screen) showed alike each time the healthy key was pressed a while later: a counter whose
// last digit came round to the same figure still moved with the clock, and a byte drawn at
// random may come out the same once, hardly twice.
// The columns of the run of characters between blanks that column c stands in (c alone on a
// blank).
std::pair<int, int> WordAt(const std::string& row, int c) {
    int b = c, e = c;
    if (row[c - 1] != ' ') {
        while (b > 1 && row[b - 2] != ' ') --b;
        while (e < static_cast<int>(row.size()) && row[e] != ' ') ++e;
    }
    return {b, e};
}

bool Steady(const Console& healthy, const std::vector<const Console*>& laters, int r, int c) {
    const auto [b, e] = WordAt(healthy.RowText(r), c);
    for (const Console* later : laters)
        for (int i = b; i <= e; ++i)
            if (!(healthy.At(r, i) == later->At(r, i))) return false;
    return true;
}

// Whether the cell stands in a time of day ("10:00:11", "0:00:01").
bool InClockTime(const std::string& row, int c) {
    if (c < 1 || c > static_cast<int>(row.size()) || row[c - 1] == ' ') return false;
    const auto [b, e] = WordAt(row, c);
    static const std::regex kTime(R"(\d{1,2}:\d\d:\d\d)");
    return std::regex_match(row.substr(size_t(b - 1), size_t(e - b + 1)), kTime);
}

bool Green(int colour) {
    return colour == 2 || colour == 10;
}
bool Red(int colour) {
    return colour == 4 || colour == 12;
}
// A cell in a verdict colour of a pass: green, as text or as background.
bool GreenCell(const Cell& c) {
    return Green(c.fg) || Green(c.bg);
}
bool RedCell(const Cell& c) {
    return Red(c.fg) || Red(c.bg);
}

// A word that gives a pass: "OK", "All_Ok", "Pass", "Passed", "P1_OK".
bool PassWord(std::string w) {
    while (!w.empty() && std::string("!.:,;()[]").find(w.back()) != std::string::npos) w.pop_back();
    for (char& ch : w) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return w == "OK" || w == "PASS" || w == "PASSED" || w == "GOOD" ||
           (w.size() > 3 && w.compare(w.size() - 3, 3, "_OK") == 0);
}

// What the failing device's own cells of a screen may show, and what they may not: where the
// healthy screen shows a value, the faulty one may show it, or show it not read, in red, or
// the device's message in its place; never a pass, in word or colour, that the key drew after
// the device had failed. `messages`: what the key said naming the device.
struct FailingCells {
    const Console& healthy;
    const Console& faulty;
    const Owners& own;
    const Device& d;
    const std::vector<std::string>& messages;
    bool Failing(int r, int c) const { return own[r][c] == d.slot; }
    bool Other(int r, int c) const { return own[r][c] >= 0 && own[r][c] != d.slot; }
    // Whether the cell lies in one of the device's messages, printed on the row (to its end).
    bool InMessage(int r, int c) const {
        const std::string row = faulty.RowText(r);
        const auto at = static_cast<size_t>(c - 1);
        for (const std::string& m : messages) {
            if (m.size() < 8) continue;
            const std::string head = m.substr(0, 8);
            for (size_t p = row.find(head); p != std::string::npos && p <= at; p = row.find(head, p + 1)) {
                const size_t n = std::min(m.size(), row.size() - p);
                if (at < p + n && row.compare(p, n, m, 0, n) == 0) return true;
            }
        }
        return false;
    }
};

bool MarksNotRead(const std::string& row, int c);
bool JoinsNameToVerdict(const std::string& row, int c);

// The words that give a pass and stand in the failing device's cells, drawn by the key once the
// device had failed in it: on a row that shows the failure too ("-----  OK"), or on a screen
// where nothing of the device shows it failed ("Compare OK" for a board whose compare was cut
// short). A pass the device earned before it failed stands beside its failure shown on another
// row ("#1 Temperature Data OK" above "#2 Temperature Data --"). `drawn(r, c)`: whether the key
// drew the cell (it differs from the screen the key met).
std::string PassesOnFailingRows(const FailingCells& f, const std::function<bool(int, int)>& drawn,
                                const std::function<bool(int, int)>& leftOut) {
    std::ostringstream out;
    // Where the screen shows the device failed: not read, red, or its message.
    std::array<bool, kConRows + 1> rowFails{};
    bool fails = false;
    for (int r = 1; r < kConRows; ++r) {
        const std::string row = f.faulty.RowText(r);
        if (HasKeyLegend(row)) continue;
        for (int c = 1; c <= kConCols && !rowFails[r]; ++c)
            rowFails[r] = f.Failing(r, c) && !leftOut(r, c) &&
                          ((MarksNotRead(row, c) && !JoinsNameToVerdict(row, c)) || (RedCell(f.faulty.At(r, c)) && row[c - 1] != ' ') ||
                           f.InMessage(r, c));
        fails = fails || rowFails[r];
    }
    for (int r = 1; r < kConRows; ++r) {
        const std::string row = f.faulty.RowText(r);
        if (HasKeyLegend(row) || (fails && !rowFails[r])) continue;
        for (size_t b = row.find_first_not_of(' '); b != std::string::npos; b = row.find_first_not_of(' ', b)) {
            const size_t e = std::min(row.find(' ', b), row.size());
            const int c = static_cast<int>(b) + 1;
            bool mine = false, keyDrew = false, red = false, skip = false;
            for (size_t i = b; i < e; ++i) {
                const int col = static_cast<int>(i) + 1;
                mine = mine || f.Failing(r, col);
                keyDrew = keyDrew || drawn(r, col);
                red = red || RedCell(f.faulty.At(r, col));
                skip = skip || leftOut(r, col) || f.InMessage(r, col);
            }
            if (mine && keyDrew && !skip && PassWord(row.substr(b, e - b)) && !red) {
                out << "a pass on the failing device's row " << r << " col " << c
                    << (fails ? ", which shows its failure: " : ", and nothing on the screen shows its failure: ")
                    << row << "\n";
                break;
            }
            b = e;
        }
    }
    return out.str();
}

// The GS trace's lines (the receive FIFO's count, the frame sent and the frame read) are the
// link's to the board the screen works with, which a board walk fails: a command the board did
// not answer prints none.
void GsTraceIsTheBoards(Owners& own, const Console& con, const Device& d) {
    if (!d.board) return;
    static const char* const kTrace[] = {"Nbr of Data in RCV FIFO", "DW/DR Match not OK", "DW: ", "DR: "};
    for (int r = 1; r < kConRows; ++r) {
        const std::string row = con.RowText(r);
        bool trace = false, named = false;
        for (const char* t : kTrace) trace = trace || row.rfind(t, 0) == 0;
        for (int c = 1; c <= kConCols; ++c) named = named || own[r][c] >= 0;
        if (trace && !named)
            for (int c = 1; c <= kConCols; ++c) own[r][c] = static_cast<int8_t>(d.slot);
    }
}

// The faulty screen is the healthy one with lines of the failing device put in or left out
// (when the screen or a message has named it): its other rows are the healthy rows in their
// order, scrolled up by any number. A line of the failing device put in, or in place of its
// healthy line, shows what the device's own cells may show (FailingCells); a line of another
// device is its healthy line whole; a line a run had not printed yet is blank, unless it is
// another device's.
bool OnlyLinesNaming(const FailingCells& fc, const Owners& hOwn, bool saidName,
                     const std::vector<const Console*>& laters = {}) {
    const Console &faulty = fc.faulty, &healthy = fc.healthy;
    const Device& d = fc.d;
    auto rowOf = [&](const Owners& own, int r, bool& mine, bool& other) {
        mine = other = false;
        for (int c = 1; c <= kConCols; ++c) {
            mine = mine || own[r][c] == d.slot;
            other = other || (own[r][c] >= 0 && own[r][c] != d.slot);
        }
    };
    // Each row looked at once: the fit below asks of a row many times. A healthy row of the
    // failing device or blank may be left out.
    std::array<bool, kConRows + 1> faultyMine{}, faultyBlank{}, healthyOmissible{}, healthyOther{}, faultyPass{};
    std::array<std::string, kConRows + 1> ft, ht;
    bool shown = false, leftOut = false;
    for (int r = 1; r <= kConRows; ++r) {
        ft[r] = faulty.RowText(r);
        ht[r] = healthy.RowText(r);
        bool mine = false, other = false;
        rowOf(fc.own, r, mine, other);
        faultyMine[r] = mine && !other;
        faultyBlank[r] = ft[r].find_first_not_of(' ') == std::string::npos;
        // A line of the failing device put in shows no pass.
        for (int c = 1; c <= kConCols && faultyMine[r]; ++c)
            faultyPass[r] = faultyPass[r] || (GreenCell(faulty.At(r, c)) && !fc.InMessage(r, c));
        std::istringstream words(ft[r]);
        for (std::string w; words >> w && faultyMine[r];) faultyPass[r] = faultyPass[r] || PassWord(w);
        rowOf(hOwn, r, mine, other);
        healthyOther[r] = other;
        healthyOmissible[r] = (mine && !other) || ht[r].find_first_not_of(' ') == std::string::npos;
        if (r < kConRows) shown = shown || faultyMine[r], leftOut = leftOut || (mine && !other);
    }
    // A line printed alike for each device of a run ("Log all GxDB Preset from EEPR ...
    // P1_OK P2_OK" after each module's log name), right below one of the failing device's:
    // the run printed it one time fewer, or with the step that met the failure turned.
    std::array<bool, kConRows + 1> belowMine{};
    for (int r = 2; r <= kConRows; ++r) {
        bool mine = false, other = false;
        rowOf(hOwn, r - 1, mine, other);
        if (mine && !other)
            for (int o = 1; o <= kConRows && !healthyOmissible[r]; ++o)
                healthyOmissible[r] = o != r && ht[o] == ht[r];
        belowMine[r] = faultyMine[r - 1];
    }
    if (!shown && !(leftOut && saidName)) return false;
    // The same row; or a value the healthy key shows otherwise when pressed a while later (a
    // sample of a clock, a time), which moves with the clock, not with the fault; or, on a row
    // of the failing device or right below one, the step that met the failure turned from "OK"
    // to "Error", or among others from "P1_OK" to "P1_ER".
    auto alike = [&](int fr, int hr) {
        if (faultyBlank[fr]) return !healthyOther[hr];
        size_t at = 0;
        while (at < ft[fr].size() && faulty.At(fr, static_cast<int>(at) + 1) == healthy.At(hr, static_cast<int>(at) + 1))
            ++at;
        if (at == ft[fr].size()) return true;
        if (!laters.empty()) {
            bool moving = true;
            for (int c = 1; c <= kConCols && moving; ++c)
                moving = faulty.At(fr, c) == healthy.At(hr, c) || !Steady(healthy, laters, hr, c);
            if (moving) return true;
        }
        if (!faultyMine[fr] && !belowMine[fr]) return false;
        if (ht[hr].compare(at, 2, "OK") == 0 && ft[fr].compare(at, 5, "Error") == 0 &&
            RTrim(ht[hr].substr(at + 2)) == RTrim(ft[fr].substr(at + 5)))
            return true;
        std::istringstream fw(ft[fr]), hw(ht[hr]);
        std::string a, b;
        bool turned = false;
        while (hw >> b) {
            if (!(fw >> a)) return false;
            if (a == b) continue;
            if (b.size() < 2 || b.compare(b.size() - 2, 2, "OK") != 0 || a != b.substr(0, b.size() - 2) + "ER")
                return false;
            turned = true;
        }
        return turned && !(fw >> a);
    };
    // A line of the failing device in place of its healthy line: each cell that differs is
    // not read, red, or the device's message.
    auto inPlace = [&](int fr, int hr) {
        if (!healthyOmissible[hr] || ht[hr].find_first_not_of(' ') == std::string::npos) return false;
        for (int c = 1; c <= kConCols; ++c) {
            const Cell &is = faulty.At(fr, c), &was = healthy.At(hr, c);
            if (is == was) continue;
            if (!NotRead(ft[fr], c) && !RedCell(is) && !fc.InMessage(fr, c)) return false;
            if (GreenCell(is) && !fc.InMessage(fr, c)) return false;
        }
        return true;
    };
    // fits[f][h]: the faulty rows from f on are the healthy rows from h on, so told.
    constexpr int kRows = kConRows - 1;
    std::vector<std::vector<char>> fits(kRows + 2, std::vector<char>(kRows + 2, 0));
    for (int f = kRows + 1; f >= 1; --f)
        for (int h = kRows + 1; h >= 1; --h) {
            bool ok;
            if (f > kRows)
                ok = h > kRows || (healthyOmissible[h] && fits[f][h + 1]);
            else if (h > kRows)
                ok = ((faultyBlank[f] || (faultyMine[f] && !faultyPass[f])) && fits[f + 1][h]);
            else if (faultyMine[f])
                ok = (!faultyPass[f] && fits[f + 1][h]) || (inPlace(f, h) && fits[f + 1][h + 1]) ||
                     (healthyOmissible[h] && fits[f][h + 1]);
            else
                ok = (alike(f, h) && fits[f + 1][h + 1]) || (healthyOmissible[h] && fits[f][h + 1]);
            fits[f][h] = ok;
        }
    // Scrolled up: the healthy rows above the first one shown went off the top.
    for (int h = 1; h <= kRows + 1; ++h)
        if (fits[1][h]) return true;
    return false;
}

// The screen the key met, as it was but for cells that now say they were not read, none of
// them another device's (the failing device's row of a list redrawn).
bool BackWithNothingRead(const Console& end, const Console& start, const Owners& own, const Device& d) {
    for (int r = 1; r < kConRows; ++r) {
        const std::string row = end.RowText(r);
        for (int c = 1; c <= kConCols; ++c)
            if (!(end.At(r, c) == start.At(r, c)) &&
                (!NotRead(row, c) || (own[r][c] >= 0 && own[r][c] != d.slot)))
                return false;
    }
    return true;
}

// What a healthy key did, as one hash: the port traffic, values included, the screen after it,
// the messages, files and time (0: it did nothing that shows).
uint64_t TwinSignature(const KeyVisit& v) {
    if (v.inert) return 0;
    std::ostringstream sig;
    sig << v.traffic << ' ' << v.tookUs << ' ' << v.leadsTo << ' ' << v.ended << v.timedOut << v.lost << ' '
        << v.error << '|';
    std::string cells;
    cells.reserve(size_t(3) * kConRows * kConCols);
    for (int r = 1; r <= kConRows; ++r)
        for (int c = 1; c <= kConCols; ++c) {
            const Cell& cell = v.end.At(r, c);
            cells += char(cell.ch);
            cells += char(cell.fg);
            cells += char(cell.bg);
        }
    sig << cells;
    for (const auto& a : v.said) {
        sig << '|';
        for (const auto& m : a) sig << m << '\n';
    }
    for (int x : v.modCmds) sig << ' ' << x;
    for (int x : v.picCmds) sig << ' ' << x;
    for (const auto& f : v.files) sig << '|' << f.name << ' ' << f.hash;
    return std::hash<std::string>{}(sig.str()) | 1;
}
// The keys of a screen that did on the healthy unit all that an earlier key of the screen did
// ('E' and 'e' of most menus): each is the case of the earlier key, and the faults are run on
// that one. So are the keys the screen ignores (all was as on the screen left alone for as
// long): what the devices were asked meanwhile is the screen's own work, which the first of
// them runs under each fault.
std::set<std::pair<int, int>> Twins(const std::map<std::pair<int, int>, uint64_t>& signatures) {
    std::set<std::pair<int, int>> twins;
    std::map<int, std::set<uint64_t>> seen;
    for (const auto& [at, sig] : signatures)
        if (!seen[at.first].insert(sig).second) twins.insert(at);
    return twins;
}

// A character that says a value was not read: a dash or a dot that is no hyphen or decimal
// point (between two letters or digits, "T9B-PC", "24.5"), or a character of the texts that
// stand for what was not read ("Unknown").
bool MarksNotRead(const std::string& row, int c) {
    const char ch = row[c - 1];
    auto alnum = [&row](int i) { return i >= 1 && i <= kConCols && std::isalnum(static_cast<unsigned char>(row[i - 1])); };
    // The dots that lead a name to its colon ("T9B-1 A...:", "IntFlag.......:") are the label's.
    if (ch == '.') {
        int from = c, to = c;
        while (from > 1 && row[from - 2] == '.') --from;
        while (to < kConCols && row[to] == '.') ++to;
        if (alnum(from - 1) && to < kConCols && row[to] == ':') return false;
    }
    if (ch == '-' || ch == '.') return !(alnum(c - 1) && alnum(c + 1));
    return ch != ' ' && NotRead(row, c);
}

// A dash between blanks that joins a name to the words of its verdict (" T9B-1 A...: ... -
// Compare OK", "              - Verify OK"), or ends a line that waits for its verdict
// ("FW=01.02 -" while a message stands): text of the line, no value.
bool JoinsNameToVerdict(const std::string& row, int c) {
    if (c < 2 || c + 2 > kConCols || row[c - 1] != '-' || row[c - 2] != ' ' || row[c] != ' ') return false;
    // After a name or a value, or alone at the head of its line: no label waits for it ("FW= -").
    const size_t before = row.find_last_not_of(' ', size_t(c) - 2);
    if (before != std::string::npos && !std::isalnum(static_cast<unsigned char>(row[before]))) return false;
    if (std::isalpha(static_cast<unsigned char>(row[c + 1]))) return true;
    return before != std::string::npos && row.find_first_not_of(' ', size_t(c)) == std::string::npos;
}

// A cell that now says it was not read where the healthy screen showed something else.
bool NewlyNotRead(const Console& healthy, const Console& faulty, int r, int c) {
    const std::string row = faulty.RowText(r);
    return healthy.At(r, c).ch != faulty.At(r, c).ch && MarksNotRead(row, c) && !JoinsNameToVerdict(row, c);
}

// What parts a row into values: blanks, and the lines of a table's frame.
bool Separates(char ch) {
    const auto u = static_cast<unsigned char>(ch);
    return ch == ' ' || ch == '|' || (u >= 0xB3 && u <= 0xDA);
}

// A line of its own that says all passed.
bool SaysAllPassed(const std::string& verdict) {
    return verdict == "All OK" || verdict == "Passed" || verdict == "PASSED" || verdict == "Test OK" ||
           verdict == "OK";
}

// Green over or beside what was not read: a value some of whose characters are not read (a
// value partly read is not read, "020E-----") drawn green in any of its cells, on any row; a
// green title over a screen with cells not read; a line of its own that says all passed
// ("All OK"), green, once the failing device was named or cells were not read.
std::string GreenOverNotRead(const Console& healthy, const Console& faulty, bool notReadShown, bool named,
                             const std::function<bool(int, int)>& leftOut,
                             const std::function<bool(int)>& earlierVerdict = {}) {
    std::ostringstream out;
    for (int r = 1; r < kConRows; ++r) {
        const std::string row = faulty.RowText(r);
        if (HasKeyLegend(row)) continue;
        for (int c = 1; c <= kConCols;) {
            if (Separates(row[c - 1])) {
                // A value wiped to blanks on a green ground.
                if (row[c - 1] == ' ' && !leftOut(r, c) && healthy.At(r, c).ch != ' ' && Green(faulty.At(r, c).bg)) {
                    out << "green over a value not read at row " << r << " col " << c << ": " << row << "\n";
                    break;
                }
                ++c;
                continue;
            }
            int e = c;
            while (e <= kConCols && !Separates(row[e - 1])) ++e;
            bool notRead = false, green = false;
            for (int i = c; i < e; ++i) {
                if (leftOut(r, i)) continue;
                notRead = notRead || NewlyNotRead(healthy, faulty, r, i);
                green = green || GreenCell(faulty.At(r, i));
            }
            if (notRead && green) {
                out << "green over a value not read at row " << r << " col " << c << ": " << row << "\n";
                break;
            }
            c = e;
        }
    }
    if (notReadShown)
        for (int c = 1; c <= kConCols; ++c)
            if (Green(faulty.At(1, c).bg) && Green(healthy.At(1, c).bg)) {
                out << "the title stays green over cells not tested: " << faulty.RowText(1) << "\n";
                break;
            }
    if (notReadShown || named)
        for (int r = 2; r < kConRows; ++r) {
            const std::string row = faulty.RowText(r);
            const size_t from = row.find_first_not_of(' '), to = row.find_last_not_of(' ');
            const std::string verdict = from == std::string::npos ? "" : row.substr(from, to - from + 1);
            if (!SaysAllPassed(verdict)) continue;
            if (earlierVerdict && earlierVerdict(r)) continue;
            bool allGreen = true;
            for (int c = 1; c <= kConCols; ++c)
                if (row[c - 1] != ' ') allGreen = allGreen && GreenCell(faulty.At(r, c));
            if (allGreen) out << "a verdict of all passed stays green over what was not tested: " << row << "\n";
        }
    return out.str();
}

// What one failure of a device may cost a key's action, by the device's kind, from the
// program's own time-outs: its first failure in an action waits out one of them, and every
// later command to it fails at once (a module's acknowledge waits are measured, each
// command's own budget, and these take their place where none was spent whole).
// - A module's boot, waited for after its reset, where the key says the wait ran out: the boot
//   wait's time-out in its polls of the boot records, each let settle first, and the
//   time-out's notice.
constexpr uint64_t kBootWaitUs =
    ((kBootTimeoutMs / kBootPollMs + 2) * (kBootPollMs + kBootRecordSettleMs) + kTimeoutNoticeMs) * kMs;
// - A module: its acknowledge budget, in reads of its acknowledge byte, a microsecond each.
constexpr uint64_t kModuleAckUs = uint64_t(kAckReadsDefault / kAckReadsPerMs) * kMs;
// - A detection's retry: its notice (a timed message) and the power cycle of the modules it
//   retries, off and on.
constexpr uint64_t kRetryUs = 2 * kSec + 200 * kMs;
// - An interface board's link: a receive time-out, in polls of the UART's status through the
//   module's mailbox (a register read, some forty port accesses and the module's answer); a
//   board that fails a command is looked for again in each mode it may be in (its application,
//   its debug modes at both rates, its boot loader), a receive time-out each and a pause
//   between, before the command's own wait has ended the action's look at it.
constexpr uint64_t kLinkPollUs = 96;
constexpr uint64_t kLinkLooks = 4, kLinkLookPausesUs = 150 * kMs;
constexpr uint64_t kLinkWaitUs =
    (kLinkLooks + 1) * (uint64_t(kComTimOutDefault) * kComPollsPerUnit + 1) * kLinkPollUs + kLinkLookPausesUs;
// - A module's power PIC: its longest receive time-out (a boot-loader reply, a second) and a
//   transmitter that never frees, polled.
constexpr uint64_t kPicWaitUs = 1000 * kMs + uint64_t(kPicTxPolls);
// A timed message a failure shows stays this long at most.
constexpr uint64_t kTimedMessageUs = 2 * kSec;
// A message answered at once still costs the key wait's look for a key: it idles this long
// between looks.
constexpr uint64_t kAnswerLookUs = 10 * kMs;

// Where the detection writes its pattern of the eight slots, A first, in a message ("Wait QZ27T
// boot (01111111)"): the first run of exactly eight of '-', '0', '1' and '!' (npos: none).
size_t SlotPattern(const std::string& m) {
    auto slotChar = [](char c) { return c == '-' || c == '0' || c == '1' || c == '!'; };
    for (size_t at = 0; at < m.size();) {
        if (!slotChar(m[at])) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < m.size() && slotChar(m[end])) ++end;
        if (end - at == 8) return at;
        at = end;
    }
    return std::string::npos;
}
// A message with the failing module's place in its pattern of slots masked: the message the
// healthy key gives, as the failure may change it ("Wait QZ27T boot (00000000)   Time=0", with
// module A switched off "(-0000000)"); every other slot as the healthy key shows it.
std::string MaskedSlots(std::string m, const Device& d) {
    if (d.board && !d.withBoard) return m;
    const size_t at = SlotPattern(m);
    if (at != std::string::npos) m[at + d.slot] = '?';
    return m;
}

// Whether a message's pattern of slots shows a module other than the failing one not booted
// ('0') or not answering ('!'): only the failing module may differ from the healthy pattern.
bool NamesHealthyNotBooted(const std::string& m, const Device& d) {
    const size_t at = SlotPattern(m);
    if (at == std::string::npos) return false;
    for (int s = 0; s < 8; ++s)
        if ((d.board && !d.withBoard ? true : s != d.slot) && (m[at + s] == '0' || m[at + s] == '!')) return true;
    return false;
}

// The detection that needs every module (the reset menu's full reset and its boot loops, and
// the detection as at start-up that the technician asks for again), by the screen it runs from
// (a text of its title) and its keys: there a module that stays down is power-cycled and waited
// for again, five times, and the program then ends with its fatal message. Nowhere else may a
// key end so.
struct DetectionEnd {
    const char* screen;
    const char* keys; // as KeyName writes them, a blank between two
    const char* why;
};
const DetectionEnd kDetectionEnds[] = {
    {"Reset Menu", "F f 1 2 3 5 7 8 9 ?", "the full reset and the boot loops detect every module"},
    // The loops' screens: each pass power-cycles the unit or its modules and detects them.
    {"Loop Boot + reset each", "*", "each pass detects every module"},
    {"< >ResEr <Z>IniGX <X>SwPll <W>Wr32 <R>Res  It:", "*", "each pass boots and detects every module"},
    {"< >ResEr <Z>IniGX <X>SwPll <W>Wr32 <R>Res   It:", "*", "each pass boots and detects every module"},
    {"Loop QZ27T PIC Power ON", "*", "each pass powers the modules and detects them"},
    {"lp GetConf", "*", "each pass detects every module"},
    // The detection as at start-up, asked for again: the main menu's space bar and the update
    // menu's; leaving the parameter menu and the video standard's screen, which the main menu
    // follows with it; and the start-up's own, where its hot keys' screens are left (the PIC
    // menu, the reset menu's R, the parameter menu, the retry notice's debug screen).
    {"Tst Cod Lnk", "\\x20", "the technician's re-detection needs every module, as the start-up does"},
    {"Update Menu", "\\x20", "the update menu's re-detection needs every module, as the start-up does"},
    {"Param Menu", "\\x1b", "the parameters left, the unit is detected again as at start-up"},
    {"Restore K7Q parameter in file", "\\xd", "the parameters restored and left, the unit is detected again"},
    {"Save Current K7Q parameter in file ? ", "*",
     "the file name answered, the parameters are saved and left, and the unit is detected again"},
    {"T9B Base Glk", "\\x1b \\xd", "the video standard left, the unit is detected again"},
    {"Reset Menu", "R \\x1b", "the reset menu left at start-up, the start-up detects the unit"},
    {"Test Menu                    Module:", "\\x1b", "the PIC menu left at start-up, the start-up detects the unit"},
    {"T9B   ID  IDE RBF PCB", "R \\x1b", "the debug screen left, the start-up's detection goes on"},
};
bool DetectionMayEnd(const std::string& title, const std::string& key) {
    return std::any_of(std::begin(kDetectionEnds), std::end(kDetectionEnds), [&](const DetectionEnd& e) {
        if (title.find(e.screen) == std::string::npos) return false;
        std::istringstream keys(e.keys);
        for (std::string k; keys >> k;)
            if (k == key || k == "*") return true;
        return false;
    });
}
// The messages of a detection that waits for every module: each boot wait's progress and
// time-out, each retry's notice, and the fatal end once the retries are spent. Each names the
// failing module in its pattern of slots, not booted; every other slot shows booted, or (in a
// retry, which power-cycles only the late modules) not in the set.
bool DetectionSays(const std::string& m, const Device& d) {
    static const std::regex kSays[] = {
        std::regex(R"(^Wait QZ27T boot timeout \([-01!]{8}\)$)"),
        std::regex(R"(^Retry [1-5] - Wait QZ27T boot timeout \([-01!]{8}\)$)"),
        std::regex(R"(^(Retry [1-5] - )?Wait QZ27T boot \([-01!]{8}\)   Time=[0-9]+$)"),
        std::regex(R"(^Retry [1-5] -  - Power Off and Retry \(F9=Debug Q=End\) [-01!]{8}$)"),
        std::regex(R"(^Fatal Error - Some QZ27T module not responding: [-01!]{8}$)"),
    };
    if (d.board && !d.withBoard) return false;
    if (std::none_of(std::begin(kSays), std::end(kSays), [&](const std::regex& r) { return std::regex_match(m, r); }))
        return false;
    const size_t at = SlotPattern(m);
    const bool retry = m.rfind("Retry ", 0) == 0 && m.find("Power Off and Retry") == std::string::npos;
    for (int s = 0; s < 8; ++s) {
        const char c = m[at + s];
        if (s == d.slot ? c == '1' : !(c == '-' || (!retry && c == '1'))) return false;
    }
    return true;
}
// Whether the key ended the program at the detection's fatal end, naming the failing module,
// where the detection needs every module: its last message is that end's.
bool DetectionEnded(const KeyVisit& v, const Device& d, const std::string& title, const std::string& key) {
    if (!v.ended || !DetectionMayEnd(title, key)) return false;
    std::string last;
    for (const auto& action : v.said)
        if (!action.empty()) last = action.back();
    return last.rfind("Fatal Error - Some QZ27T module not responding: ", 0) == 0 && DetectionSays(last, d);
}

// The device a walk makes faulty from power-up, if any.
enum class StartUpFault {
    None,           // the fault is armed at a key: the start-up met none
    Board,          // an interface board in its boot loader, or silent
    PowerPicSilent, // a module's power PIC silent: the module never gets its power
};
// The start-up judged as a key: `said`, what it said under the walk's fault; `fitted`, the
// start-up of the fully fitted unit, healthy, with what it sent each device. A unit healthy at
// power-up says nothing. A device faulty from power-up that the start-up talks to is named
// once, and nothing else is said. The start-up cannot name the devices the walks make faulty
// from power-up that it does not talk to, each for its reason:
// - an interface board: the start-up sends it nothing (its first command comes with a key
//   that talks to it, and that key names it);
// - a module whose power PIC is silent: the start-up asks every slot's PIC for its status, and
//   a slot without a module gives no answer either, so the module is an empty slot to it,
//   neither switched on nor asked (the walk is held against the unit without it).
std::string JudgeStartUp(const std::vector<std::string>& said, StartUpFault fault, int slot, const KeyVisit& fitted) {
    std::ostringstream out;
    if (fault == StartUpFault::None) {
        for (const auto& m : said) out << "the start-up said [" << m << "]\n";
        return out.str();
    }
    const Device d{fault == StartUpFault::Board, slot};
    const bool talks = fault == StartUpFault::Board ? fitted.picCmds[slot] > 0 : false;
    if (said.size() > 1 || (said.empty() && talks) ||
        (said.size() == 1 && (!NamesDevice(d, said.front()) || NamesHealthyNotBooted(said.front(), d)))) {
        out << "the start-up said " << said.size() << " messages where " << (talks ? "one" : "at most one")
            << " naming " << d.Name() << " is due:";
        for (const auto& m : said) out << " [" << m << "]";
        out << "\n";
    }
    return out.str();
}

// Where a key is judged, and what it said: the same for its end and for each screen it showed
// on the way.
struct KeyCase {
    const std::string& walk;
    const std::string& title;
    const std::string& key;
    const Device& d;
    const Console* vStart; // the screen as the key met it, under the fault and healthy
    const Console* hStart;
    const std::string& parentSig; // the screen the key's screen was opened from, as it was left
    const Console* vParent;
    const Console* hParent;
    bool named = false, namedAtAll = false; // a message the key added names the device; any does
    std::vector<std::string> naming{};       // the messages of the key that name the device
    const Console* failedAt = nullptr;       // the screen at the first wait for a message naming it
    bool talks = false;                     // the healthy key sent the failing device something
    bool atWait = false;                    // the screen judged is one the key waited at, not its end
    // The key waited there before any message named the failing device: what the screen shows
    // of the device was earned before it failed (a compare read whole, the module dying at the
    // key's last command after it).
    bool beforeFailure = false;
    // The failing board, found in its boot loader without its application, holds it whole after
    // the key (the key flashed it): what the loader answered of it is read.
    bool remedied = false;
};

// The preset swap's pass is the swap's verdict, drawn and judged at the key that ran the swap.
// The key that ends its wait only logs the presets, and a module failing in the log takes the
// pass away once the log is done; at the log's own waits the pass still stands, over a swap
// that passed, carried up as the log scrolls: the same cells as a row of the screen the key met.
bool SwapPassStands(const KeyCase& k, const Console& v, int r) {
    if (!k.atWait || !k.vStart || k.title != "Swap 12G5 Preset 1&2 in Eepr") return false;
    for (int m = r; m < kConRows; ++m) {
        bool same = true;
        for (int c = 1; c <= kConCols && same; ++c) same = k.vStart->At(m, c) == v.At(r, c);
        if (same) return true;
    }
    return false;
}

// The detection's status panel reads each module's boot signature quietly, as the boot wait
// does, and shows a module without one as dashes, as it shows a module late to boot: a module
// that stops answering there has not booted to this look, which names nobody. The panel stands
// on the detection's debug screen and at the waits of the keys that detect the unit again (the
// start menu's blank, the test menu's Detect HW): its row "uCMod:" holds modules A-D, the row
// under it E-H, fourteen characters a module from column 8, sixteen apart. Only the failing
// module's signature may turn to dashes; a healthy module's is held.
void LeaveOutOwnSignature(const KeyCase& k, const Console& h, const Console& v,
                          std::array<std::array<bool, kConCols + 1>, kConRows + 1>& leftOut) {
    const bool panel = k.title.rfind("T9B   ID  IDE RBF PCB", 0) == 0 ||
                       (k.key == " " && (k.title.find("Tst Cod Lnk") != std::string::npos ||
                                         k.title.rfind("<Sp> Detect HW", 0) == 0));
    if (!panel || k.d.board) return;
    for (int r = 1; r + 1 < kConRows; ++r) {
        if (h.RowText(r).rfind("uCMod:", 0) != 0) continue;
        const int row = r + k.d.slot / 4, from = 8 + 16 * (k.d.slot % 4);
        const std::string is = v.RowText(row);
        if (is.compare(size_t(from - 1), 14, std::string(14, '-')) != 0) return;
        for (int c = from; c < from + 14; ++c) leftOut[row][c] = true;
        return;
    }
}

// The boot-loader menu's verify (V) lists each word of the board's flash that differs, then
// its count of errors and "Press any key to continue"; a healthy board's verify lists none and
// asks for no key. A module that stopped answering under the board leaves the word the verify
// was reading not read: its line shows the flash's value as dashes, the count is dashes, and
// the prompt stands where the healthy screen is blank. Those three lines, exactly so, after a
// message named the failing device; any other line, or a value drawn as read, is held.
void LeaveOutVerifyCutShort(const KeyCase& k, const Console& h, const Console& v,
                            std::array<std::array<bool, kConCols + 1>, kConRows + 1>& leftOut) {
    static const std::regex kCutShort("Add_Byte=[0-9A-F]{4} ExpData=[0-9A-F]{4} FlashData=---- *|"
                                      "Number of error: +---- *|Press any key to continue *");
    if (!k.namedAtAll || k.d.board || k.title.rfind("Bootloader Menu", 0) != 0 || (k.key != "V" && k.key != "v"))
        return;
    for (int r = 1; r < kConRows; ++r)
        if (h.RowText(r).find_first_not_of(' ') == std::string::npos && std::regex_match(v.RowText(r), kCutShort))
            for (int c = 1; c <= kConCols; ++c) leftOut[r][c] = true;
}

// The genlock menu's counter check (c) reads the base board's line counter and lists each
// wrap it saw, " 511:0 0:1 ...": line and field before, line and field after. Which field a
// wrap falls in follows the moment the check starts, which a fault's copy of the key meets at
// another time than the healthy walk: the field digits (after ':' or '!') of the list are left
// out, its lines still held.
void LeaveOutWrapFields(const KeyCase& k, const Console& h, const Console& v,
                        std::array<std::array<bool, kConCols + 1>, kConRows + 1>& leftOut) {
    static const std::regex kWraps("( \\d+[:!]\\d)+ *");
    if (k.title.rfind("Genlock Menu:", 0) != 0 || (k.key != "c" && k.key != "C")) return;
    for (int r = 1; r < kConRows; ++r) {
        const std::string was = h.RowText(r), is = v.RowText(r);
        if (!std::regex_match(was, kWraps) || !std::regex_match(is, kWraps)) continue;
        for (int c = 2; c <= kConCols; ++c)
            if ((was[c - 2] == ':' || was[c - 2] == '!') && was[c - 2] == is[c - 2]) leftOut[r][c] = true;
    }
}

// The audio screens of the low-resolution menu (its grabs G and g, its sync watch N and n, its
// loops L and l) print the module's counts as they read them and end at the first read that
// fails, named by the module's message, with their "Press any key to continue" at once: it
// stands where the healthy run went on printing (or was still watching), and under it the
// screen is blank. The rows from that prompt down to the healthy run's own are the lines not
// read (first, last; none: {1, 0}), where nothing above the prompt is drawn but what the
// healthy run drew.
// The memory editor's random-pattern checks (K and k, and * that fills and checks in a loop)
// end the same way: the check prints the bytes that differ as it reads them, and one cut short
// prints its verdict with the count not known ("Test Fail - Ner: ----") above its prompt, and
// the loop its pass's line so.
std::pair<int, int> RunEndedAtTheFailure(const KeyCase& k, const Console& h, const Console& v, bool named) {
    static const std::string kPrompt = "Press any key to continue";
    static const std::set<std::string> kKeys = {"G", "g", "N", "n", "L", "l"}, kCheckKeys = {"K", "k", "*"};
    // The check's verdict, or the fill-and-check loop's pass line ("4   ----"), not counted.
    static const std::regex kNotCounted("Test Fail - Ner: +---- *| *[0-9]+ +---- *");
    const bool check = k.title.find("Hexa input") != std::string::npos && kCheckKeys.count(k.key);
    if (!named || ((k.title.rfind("Codec UnCompress", 0) != 0 || !kKeys.count(k.key)) && !check)) return {1, 0};
    const auto promptAt = [](const Console& con) {
        for (int r = 1; r < kConRows; ++r)
            if (con.RowText(r).rfind(kPrompt, 0) == 0) return r;
        return 0;
    };
    const int at = promptAt(v), healthyAt = promptAt(h);
    if (at == 0 || (healthyAt != 0 && healthyAt <= at)) return {1, 0};
    int from = at;
    for (int r = 1; r < kConRows; ++r) {
        const std::string row = v.RowText(r);
        const bool blank = row.find_first_not_of(' ') == std::string::npos;
        if (r > at && !blank) return {1, 0};
        if (check && r < at && std::regex_match(row, kNotCounted)) {
            from = std::min(from, r);
            continue;
        }
        for (int c = 1; r < at && !blank && c <= kConCols; ++c)
            if (!(v.At(r, c) == h.At(r, c))) return {1, 0};
    }
    return {from, healthyAt ? healthyAt : at};
}

// The screens a key opens that draw a row per module, one after the other, and then start
// their next pass: the menu's title (a text of it) and the keys, as KeyName writes them.
struct RowByRowScreen {
    const char* screen;
    const char* keys;
};
const RowByRowScreen kRowByRowScreens[] = {
    {"<Sp> Detect HW", "? 6"}, // the modules' voltage monitor and the link status
};
bool DrawsModuleRowsInPasses(const std::string& title, const std::string& key) {
    return std::any_of(std::begin(kRowByRowScreens), std::end(kRowByRowScreens), [&](const RowByRowScreen& e) {
        if (title.find(e.screen) == std::string::npos) return false;
        std::istringstream keys(e.keys);
        for (std::string x; keys >> x;)
            if (x == key) return true;
        return false;
    });
}

// A screen the faulty key showed (its end, or one it waited at), held against the healthy
// screen `h` it answers to. `laters`: the same screen as the healthy key pressed later showed
// it. `unshown`: the healthy key's messages that the faulty one did not show (each clears the
// message row and a line printed there). `nextTitleBg`: the title's colour at the screen's
// next pass (-1: not looked at).
// `midway`: a screen the key showed at the fault's own message, in the middle of its action
// (a progress line standing, a table half drawn): no healthy screen answers to it cell by
// cell, and it is held to what holds on every screen, no pass on the failing device's row and
// no green over what was not read.
std::string JudgeScreen(const KeyCase& k, const Console& h, const Console& v, const std::vector<const Console*>& laters,
                        int unshown, int nextTitleBg, bool midway = false, int cleared = 0) {
    std::ostringstream out;
    const Device& d = k.d;
    const Console *vStart = k.vStart, *hStart = k.hStart;
    // The cells of each row left out for this walk, screen and key.
    std::array<std::array<bool, kConCols + 1>, kConRows + 1> leftOut{};
    for (int r = 1; r < kConRows; ++r) leftOut[r] = LeftOutCells(k.walk, k.title, k.key, r, h.RowText(r), v.RowText(r));
    LeaveOutWrapFields(k, h, v, leftOut);
    LeaveOutOwnSignature(k, h, v, leftOut);
    LeaveOutVerifyCutShort(k, h, v, leftOut);
    const auto isLeftOut = [&leftOut](int r, int c) { return leftOut[r][c]; };
    // Whose each cell is, as the faulty screen names them, else as the healthy one does.
    Owners hOwn = OwnersOf(h);
    Owners own = OwnersOf(v);
    GsTraceIsTheBoards(hOwn, h, d);
    GsTraceIsTheBoards(own, v, d);
    for (int r = 1; r < kConRows; ++r)
        for (int c = 1; c <= kConCols; ++c)
            if (own[r][c] < 0) own[r][c] = hOwn[r][c];
    // The failing device's own row may say it in place of a message: a board the detection
    // of its row no longer finds.
    std::vector<std::string> naming = k.naming;
    bool namedAtAll = k.namedAtAll;
    for (int r = 1; r < kConRows; ++r) {
        static const std::string kNotFound = "No Tqva Board Detected";
        const std::string row = v.RowText(r);
        const size_t at = row.find(kNotFound);
        if (at == std::string::npos || h.RowText(r).find(kNotFound) != std::string::npos) continue;
        bool mine = true;
        for (size_t c = at; c < at + kNotFound.size(); ++c) mine = mine && own[r][int(c) + 1] == d.slot;
        if (!mine) continue;
        naming.push_back(kNotFound);
        namedAtAll = true;
    }
    const FailingCells fc{h, v, own, d, naming};
    // A pass on the failing device's row, drawn by the key once the device had failed in it
    // (not standing already when the key first waited on a message naming it).
    if (namedAtAll && !k.remedied && !k.beforeFailure) {
        const auto drawn = [&](int r, int c) {
            return (!vStart || !(vStart->At(r, c) == v.At(r, c))) && !(k.failedAt && k.failedAt->At(r, c) == v.At(r, c));
        };
        out << PassesOnFailingRows(fc, drawn, isLeftOut);
    }
    // Green over what was not read, wherever it stands, whatever else the screen shows: held
    // against the same screen as the healthy key left it, or as the key met it when the key
    // went back to it (a screen the failure kept from opening).
    const std::string vSig = SweepWalker::Signature(v);
    const Console* ref = vSig == SweepWalker::Signature(h) ? &h : vStart && vSig == SweepWalker::Signature(*vStart) ? vStart
                                                                                                                 : nullptr;
    bool anyNotRead = false;
    for (int r = 1; ref && r < kConRows && !anyNotRead; ++r) {
        if (HasKeyLegend(v.RowText(r))) continue;
        for (int c = 1; c <= kConCols && !anyNotRead; ++c)
            anyNotRead = !leftOut[r][c] && NewlyNotRead(*ref, v, r, c) &&
                         !(vStart && NotRead(vStart->RowText(r), c) && vStart->At(r, c) == v.At(r, c));
    }
    if (ref)
        out << GreenOverNotRead(*ref, v, anyNotRead, namedAtAll, isLeftOut,
                                [&](int r) { return SwapPassStands(k, v, r); });
    if (anyNotRead && nextTitleBg >= 0 && Green(nextTitleBg))
        out << "the title turns green at the next pass over cells not tested: " << v.RowText(1) << "\n";
    if (midway) return out.str();
    // A loop or a run of steps that stopped at the failure, named it and went back to its
    // screen as the key had found it (a monitoring loop ending on its first failed read):
    // nothing of the device is shown, or its cells say they were not read.
    if (k.named && vStart && BackWithNothingRead(v, *vStart, own, d)) return out.str();
    // The same for a loop that is a screen of its own: it ended at the failure and the
    // menu it was opened from came back (showing its own settings, the module the loop
    // left selected).
    if (k.named && !k.parentSig.empty() && vSig == k.parentSig) return out.str();
    // And for a loop the key opens as a screen of its own: the screen the key met came back.
    if (k.named && vStart && vSig == SweepWalker::Signature(*vStart) && SweepWalker::Signature(h) != vSig)
        return out.str();
    // A run that prints as it goes and says in its own lines that the device was left out
    // ("nMod=0 Not Tested / Module not answering"), or leaves out the lines of a device a
    // message named: those lines aside, what it printed is the healthy run's, scrolled or not.
    if (OnlyLinesNaming(fc, hOwn, namedAtAll, laters)) return out.str();
    // The screen the key went back to (Esc to the screen it was opened from), as that screen
    // was when it was left, under the fault and healthy: a cell that differed there already,
    // and that shows as it did then, is what an earlier key showed (the menu's board line read
    // when the menu opened, drawn again as it comes back), judged at that key.
    const bool backToParent = k.vParent && k.hParent && !k.parentSig.empty() && vSig == k.parentSig;
    // A screen that fills itself as it runs (a live status, a row a pass): where the key met
    // it blank, a cell the healthy key came to draw and the faulty one, slower for its
    // failure, had not.
    const bool sameScreen = vStart && vSig == SweepWalker::Signature(*vStart);
    const auto notDrawnYet = [&](int r, int c, const Cell& is) {
        return sameScreen && is.ch == ' ' && vStart->At(r, c) == is;
    };
    // The same for a screen the key opens that draws a row per module, one module after the
    // other, pass after pass: caught where the failing module's wait ended, its first pass had
    // not reached the rows after it, blank from there to the row's end.
    const bool rowByRow = DrawsModuleRowsInPasses(k.title, KeyName(k.key));
    const auto notReachedYet = [&](int r, int c, const Cell& is) {
        return rowByRow && is.ch == ' ' && v.RowText(r).find_first_not_of(' ', size_t(c - 1)) == std::string::npos;
    };
    const auto shownAtParent = [&](int r, int c, const Cell& was, const Cell& is) {
        return backToParent && k.vParent->At(r, c) == is && k.hParent->At(r, c) == was;
    };
    const std::pair<int, int> unread = RunEndedAtTheFailure(k, h, v, namedAtAll);
    // The screen: what differs is what was not read, in the failing device's cells or in
    // none's; a difference is said.
    bool differs = false;
    int firstRow = 0;
    for (int r = 1; r <= kConRows - 1; ++r) {
        const std::string row = v.RowText(r);
        bool wholeRow = true;
        for (int c = 1; c <= kConCols; ++c) wholeRow = wholeRow && leftOut[r][c];
        if (wholeRow || (r >= unread.first && r <= unread.second)) continue;
        // A message clears the message row as it goes, and with it the line printed there (a
        // run that prints as it goes): each message the healthy key showed and the faulty one
        // did not may have left a line standing that the healthy screen shows blank. Such a
        // line shows what was not read (the failing device's), and counts as a difference.
        if (unshown > 0 && h.RowText(r).find_first_not_of(' ') == std::string::npos &&
            row.find_first_not_of(' ') != std::string::npos) {
            bool notRead = false;
            for (int c = 1; c <= kConCols && !notRead; ++c) notRead = MarksNotRead(row, c);
            if (notRead) {
                --unshown;
                differs = true;
                if (!firstRow) firstRow = r;
                continue;
            }
        }
        // A pass withdrawn: the healthy screen's line of all passed, green, blank now, taken
        // away by the program at the failure the key named (the preset swap's, once the log
        // after it failed). It is no difference, nor a line a message cleared.
        if (namedAtAll && row.find_first_not_of(' ') == std::string::npos) {
            const std::string was = h.RowText(r);
            const size_t from = was.find_first_not_of(' '), to = was.find_last_not_of(' ');
            bool green = from != std::string::npos && SaysAllPassed(was.substr(from, to - from + 1));
            for (int c = int(from) + 1; green && c <= int(to) + 1; ++c) green = GreenCell(h.At(r, c));
            if (green) continue;
        }
        // And each message of the fault's own clears the line standing on the message row when
        // it went up (the bottom line of a run that prints as it goes and scrolls on): a healthy
        // line blank on the faulty screen.
        if (cleared > 0 && row.find_first_not_of(' ') == std::string::npos &&
            h.RowText(r).find_first_not_of(' ') != std::string::npos) {
            --cleared;
            continue;
        }
        if (DashedValuesMoveTheRow(h, v, r)) {
            bool others = false;
            for (int c = 1; c <= kConCols; ++c) others = others || fc.Other(r, c);
            if (others) {
                out << "row " << r << " shows another device's values not read:\n  healthy: " << h.RowText(r)
                    << "\n  now:     " << row << "\n";
                continue;
            }
            // Said by the key, unless the screen showed the row so when the key met it.
            if (!(vStart && vStart->RowText(r) == row)) {
                differs = true;
                if (!firstRow) firstRow = r;
            }
            continue;
        }
        // A row that now shows some of its values as not read: its verdict colour is
        // withdrawn from the rest ("020E-----" grey where "020E-0027" was green).
        bool partlyRead = false;
        for (int c = 1; c <= kConCols && !partlyRead; ++c)
            partlyRead = !leftOut[r][c] && h.At(r, c).ch != v.At(r, c).ch && NotRead(row, c);
        bool told = false;
        for (int c = 1; c <= kConCols; ++c) {
            if (leftOut[r][c]) continue;
            const Cell &was = h.At(r, c), &is = v.At(r, c);
            if (was == is) continue;
            // A blank on the same ground shows nothing of its colour (a line scrolled in or
            // ended in another colour than the healthy key's).
            if (was.ch == ' ' && is.ch == ' ' && was.bg == is.bg) continue;
            const bool notRead = NotRead(row, c);
            if (partlyRead && was.ch == is.ch && (is.fg == 7 || is.fg == 8) && was.fg != is.fg) continue;
            // A value that moves at every read (a temperature, a counter) differs from the
            // healthy key's at any time, but not one the healthy key read anew and the faulty
            // one left as the key met it and drew as read: kept from before the failure. (A
            // clock's time, which a key cut short by its failure may leave in the same
            // second, is not read from a device.)
            const bool keptAsRead = vStart && hStart && vStart->At(r, c) == is && !(hStart->At(r, c) == was) &&
                                    GreenCell(is) && !notRead && !InClockTime(row, c);
            if (!laters.empty() && !Steady(h, laters, r, c) && !keptAsRead) continue;
            if (vStart && hStart && vStart->At(r, c) == is && hStart->At(r, c) == was) continue;
            if (notDrawnYet(r, c, is) || notReachedYet(r, c, is)) continue;
            if (shownAtParent(r, c, was, is)) continue;
            if (InSettingField(v, r, c)) continue;
            // A verdict withdrawn: the unit's title is no longer green.
            if (r == 1 && was.ch == is.ch && Green(was.bg) && !Green(is.bg)) continue;
            // A cell the screen showed not read already when the key met it (a board
            // named as the screen opened, whose columns a refresh leaves blank) needs no
            // message of the key's own.
            if (!(notRead && ((vStart && NotRead(vStart->RowText(r), c)) ||
                              (backToParent && NotRead(k.vParent->RowText(r), c))))) {
                differs = true;
                if (!firstRow) firstRow = r;
            }
            // What was not read may show so, in any colour but green (held above), in the
            // failing device's cells or in cells of no device's (what its failure left
            // untested); the failing device's may turn red or show its message; another
            // device's show as they did.
            const char* why = nullptr;
            if (fc.Other(r, c))
                why = " (another device's)";
            else if (fc.Failing(r, c) ? !(notRead || (RedCell(is) && !GreenCell(is)) || fc.InMessage(r, c)) : !notRead)
                why = fc.Failing(r, c) ? " (the failing device's)" : "";
            if (!why) continue;
            if (!told) {
                out << "row " << r << " col " << c << why << " differs" << (was.ch == is.ch ? " in colour" : "")
                    << ":\n  healthy: " << h.RowText(r) << "\n  now:     " << row << "\n";
                told = true;
            }
        }
    }
    // A key that sends the failing device nothing, on a screen that showed the device's cells
    // not read already when the key met it (the key that read them named it): what follows
    // from those cells (a burn that leaves out the links whose check did not read) shows not
    // read too, and needs no message of its own.
    bool carried = false;
    for (int r = 1; vStart && hStart && !k.talks && r < kConRows && !carried; ++r) {
        const std::string met = vStart->RowText(r);
        if (HasKeyLegend(met)) continue;
        for (int c = 1; c <= kConCols && !carried; ++c)
            carried = !leftOut[r][c] && NewlyNotRead(*hStart, *vStart, r, c);
    }
    if (differs && !namedAtAll && !carried)
        out << "the screen differs and no message names " << d.Name() << ", first at row " << firstRow
            << ":\n  healthy: " << h.RowText(firstRow) << "\n  now:     " << v.RowText(firstRow) << "\n";
    return out.str();
}

// The screens a faulty key showed at its waits, each with the healthy screen it answers to (-1:
// the healthy end, -2: none). A wait for a message the healthy key gave too, or for none,
// answers to a healthy wait of that message and screen, in order, the closest of them (a run
// that asks a question of each module asks it of one fewer when one failed); a wait for the
// fault's own message answers to what the key's next wait answers to, or to the healthy end,
// when it is of the same screen.
std::vector<int> AnswersOfShown(const KeyVisit& v, const KeyVisit& h, const std::set<std::string>& healthySaid,
                                const Device& d) {
    const size_t m = v.shown.size(), n = h.shown.size();
    std::vector<int> to(m, -2);
    std::vector<std::string> hSig, vSig;
    for (const auto& w : h.shown) hSig.push_back(SweepWalker::Signature(w.screen));
    for (const auto& w : v.shown) vSig.push_back(SweepWalker::Signature(w.screen));
    const std::string endSig = SweepWalker::Signature(h.end);
    std::vector<bool> own(m);
    for (size_t i = 0; i < m; ++i)
        own[i] = !v.shown[i].message.empty() && !healthySaid.count(MaskedSlots(v.shown[i].message, d));
    // best[i][j]: the fewest cells differing over the waits from i on, held against the healthy
    // waits from j on; a wait answering to none costs a screen.
    constexpr int64_t kNone = kConRows * kConCols;
    auto cost = [&](size_t i, size_t j) -> int64_t {
        if (own[i] || vSig[i] != hSig[j] || MaskedSlots(v.shown[i].message, d) != MaskedSlots(h.shown[j].message, d))
            return -1;
        int64_t d = 0;
        for (int r = 1; r <= kConRows; ++r)
            for (int c = 1; c <= kConCols; ++c) d += !(v.shown[i].screen.At(r, c) == h.shown[j].screen.At(r, c));
        return d;
    };
    std::vector<std::vector<int64_t>> best(m + 1, std::vector<int64_t>(n + 1, 0));
    std::vector<std::vector<int64_t>> pair(m, std::vector<int64_t>(n, -1));
    for (size_t i = m; i-- > 0;)
        for (size_t j = n + 1; j-- > 0;) {
            int64_t b = best[i + 1][j] + (own[i] ? 0 : kNone);
            if (j < n) {
                b = std::min(b, best[i][j + 1]);
                pair[i][j] = cost(i, j);
                if (pair[i][j] >= 0) b = std::min(b, pair[i][j] + best[i + 1][j + 1]);
            }
            best[i][j] = b;
        }
    for (size_t i = 0, j = 0; i < m;) {
        if (j < n && pair[i][j] >= 0 && best[i][j] == pair[i][j] + best[i + 1][j + 1]) {
            to[i++] = static_cast<int>(j++);
        } else if (j < n && best[i][j] == best[i][j + 1]) {
            ++j;
        } else {
            if (!own[i] && vSig[i] == endSig) to[i] = -1;
            ++i;
        }
    }
    // The fault's own waits: the answer of the key's next wait, if of the same screen.
    for (size_t i = m; i-- > 0;) {
        if (!own[i]) continue;
        for (size_t j = i + 1; j < m && to[i] == -2; ++j)
            if (!own[j] && to[j] >= 0 && hSig[static_cast<size_t>(to[j])] == vSig[i]) to[i] = to[j];
        if (to[i] == -2 && vSig[i] == endSig) to[i] = -1;
        for (size_t j = 0; j < n && to[i] == -2; ++j)
            if (hSig[j] == vSig[i]) to[i] = static_cast<int>(j);
    }
    return to;
}

// What the faulty visit did that the healthy one did not.
// vStart and hStart: the screen as the key met it, under the fault and healthy. A cell that
// differed already then and that neither run changed is what an earlier key (or the
// start-up) did, judged there.
// How many times the healthy key showed each message, in the run of it that showed it most.
std::map<std::string, int> ShownByHealthy(const KeyVisit& h, const std::vector<KeyVisit>& laters) {
    std::map<std::string, int> shown;
    auto count = [&shown](const KeyVisit& k) {
        std::map<std::string, int> n;
        for (const auto& a : k.said)
            for (const auto& m : a) ++n[m];
        for (const auto& [m, c] : n) shown[m] = std::max(shown[m], c);
    };
    count(h);
    for (const auto& k : laters) count(k);
    return shown;
}

// A module that answers late within its acknowledge budget has not failed: the key says
// nothing the healthy key does not, ends only where it does, and takes at most its time plus
// the lateness of each command. What the screen shows is not held cell by cell: a key whose
// commands take longer runs its loops fewer times and reads the values that move with the
// clock (a FIFO servo, a run's passes) at other times, as the unit would.
std::string JudgeLate(const KeyVisit& v, const KeyVisit& h, const std::vector<KeyVisit>& laters, const Device& d) {
    std::ostringstream out;
    if (v.ended && !h.ended) out << "the program ended\n";
    if (v.timedOut) out << "it did not return within its time limit\n";
    if (!v.error.empty()) out << v.error << "\n";
    std::map<std::string, int> healthyShown = ShownByHealthy(h, laters);
    for (const auto& action : v.said)
        for (const auto& m : action)
            if (healthyShown[m] > 0)
                --healthyShown[m];
            else
                out << "a module answering within its budget made the key say [" << m << "]\n";
    uint64_t healthyUs = h.tookUs;
    for (const auto& k : laters) healthyUs = std::max(healthyUs, k.tookUs);
    const uint64_t allowed =
        healthyUs + kTimedMessageUs +
        d.lateUs * static_cast<uint64_t>(std::max(h.modCmds[size_t(d.slot)], v.modCmds[size_t(d.slot)]));
    if (v.tookUs > allowed)
        out << "it took " << v.tookUs / kMs << " ms, the healthy key " << healthyUs / kMs
            << " ms: more than the lateness of its commands\n";
    return out.str();
}

std::string Judge(const std::string& walk, const std::string& title, const std::string& key, const KeyVisit& v,
                  const KeyVisit& h, const std::vector<KeyVisit>& laters, const Device& d, const Console* vStart,
                  const Console* hStart, const std::string& parentSig, const Console* vParent = nullptr,
                  const Console* hParent = nullptr, const std::vector<const KeyVisit*>& fallBack = {}) {
    std::ostringstream out;
    KeyCase k{walk, title, key, d, vStart, hStart, parentSig, vParent, hParent};
    k.remedied = d.board && walk.find("Loader") != std::string::npos && (v.boardsWhole >> d.slot & 1);
    // A detection that needs every module (the reset menu's full reset and its boot loops)
    // power-cycles a module that stays down and waits for its boot again, five times, each
    // wait's time-out said and naming it by its place among the slots; then it ends the
    // program with its fatal message naming it. That end, those waits and their messages are
    // the detection's own; what the key said and wrote before them is judged as ever.
    if (d.lateUs > 0) return JudgeLate(v, h, laters, d);
    const bool detectionEnded = DetectionEnded(v, d, title, KeyName(key));
    // There too a module that went down within the key (rebooting by itself) and is up again
    // once power-cycled is the detection's to bring back: its retry's notice and the boot waits
    // around it, each naming that module alone, are the detection's own whether or not the
    // program then ends.
    const bool detectionRuns = DetectionMayEnd(title, KeyName(key));
    if (v.ended && !h.ended && !detectionEnded) out << "the program ended\n";
    if (v.timedOut) out << "it did not return within its time limit\n";
    if (!v.error.empty()) out << v.error << "\n";
    // Every showing of a message counts: a text the healthy key shows too is the key's own as
    // many times as the healthy key showed it (in the run that showed it most), and every
    // further showing is the fault's.
    // A message is the healthy key's as its pattern of slots shows the healthy modules.
    std::map<std::string, int> healthyShown;
    std::set<std::string> healthySaid;
    for (const KeyVisit* run : {&h}) {
        std::map<std::string, int> n;
        for (const auto& a : run->said)
            for (const auto& m : a) ++n[MaskedSlots(m, d)], healthySaid.insert(MaskedSlots(m, d));
        for (const auto& [m, c] : n) healthyShown[m] = std::max(healthyShown[m], c);
    }
    for (const auto& run : laters) {
        std::map<std::string, int> n;
        for (const auto& a : run.said)
            for (const auto& m : a) ++n[MaskedSlots(m, d)], healthySaid.insert(MaskedSlots(m, d));
        for (const auto& [m, c] : n) healthyShown[m] = std::max(healthyShown[m], c);
    }
    size_t added_total = 0, detectionTimeouts = 0, detectionRetries = 0, detectionWaited = 0;
    std::vector<std::string> addedAll;
    for (const auto& action : v.said) {
        std::vector<std::string> added;
        for (const auto& m : action) {
            if (int& shown = healthyShown[MaskedSlots(m, d)]; shown > 0) {
                --shown;
                continue;
            }
            if (detectionRuns && DetectionSays(m, d)) {
                detectionTimeouts += m.find("boot timeout") != std::string::npos;
                detectionRetries += m.find("Power Off and Retry") != std::string::npos;
                detectionWaited += m.find("Wait QZ27T boot (") != std::string::npos;
                k.named = k.namedAtAll = true;
                continue;
            }
            if (!LeftOutCase(walk, title, key, m)) added.push_back(m);
        }
        added_total += added.size();
        addedAll.insert(addedAll.end(), added.begin(), added.end());
        // One message per failing device: a module that died with its board may name both.
        if (added.size() > (d.withBoard ? 2u : 1u)) {
            out << added.size() << " messages in one action:";
            for (const auto& m : added) out << " [" << m << "]";
            out << "\n";
        }
        for (const auto& m : added) {
            if (NamesHealthyNotBooted(m, d))
                out << "a message that names a healthy module not booted: [" << m << "]\n";
            else if (NamesDevice(d, m))
                k.named = true;
            else
                out << "a message that names no failing device: [" << m << "]\n";
        }
        // The device named by a message the healthy key gives too ("Invalid module selected
        // 8 - Board H") has been named as well: the link says one message per action and device.
        for (const auto& m : action)
            if (NamesDevice(d, m)) {
                k.namedAtAll = true;
                k.naming.push_back(m);
            }
    }
    // Time: the healthy key's (the longest of its runs), and for each action the failing
    // device failed in, one budget of its kind; none for a later command to it, which fails
    // at once. An acknowledge wait spent whole is a module's budget, measured: a second one in
    // an action (beyond what the healthy key spent) is a later command that waited out its own.
    {
        std::map<int64_t, int> healthyWaits, waits;
        std::map<int64_t, int64_t> firstWait;
        for (const auto& [action, reads] : h.waitedOut) ++healthyWaits[action];
        for (const auto& [action, reads] : v.waitedOut) {
            if (++waits[action] == healthyWaits[action] + 1) firstWait[action] = reads;
        }
        for (const auto& [action, n] : waits)
            if (n > healthyWaits[action] + 1)
                out << n - healthyWaits[action] << " acknowledge waits spent whole in one action: a later command "
                    << "to the failed device waited out its budget\n";
        uint64_t healthyUs = h.tookUs;
        for (const auto& run : laters) healthyUs = std::max(healthyUs, run.tookUs);
        // A board screen that went back to its module, or was left, on its board's failure
        // took what that takes on the healthy unit as well.
        uint64_t fallBackUs = 0;
        for (const KeyVisit* run : fallBack) fallBackUs = std::max(fallBackUs, run->tookUs);
        if (k.namedAtAll) healthyUs += fallBackUs;
        // A message the technician answered took the key wait's one look for the answer; one
        // shown a while took its while.
        std::set<std::string> answered;
        for (const auto& w : v.shown) answered.insert(w.message);
        size_t timed = 0;
        for (const auto& m : addedAll) timed += !answered.count(m);
        uint64_t allowed = healthyUs + kTimedMessageUs * timed + kAnswerLookUs * (addedAll.size() - timed);
        uint64_t waited = 0;
        for (const auto& [action, reads] : firstWait) waited += static_cast<uint64_t>(reads);
        // The actions the device failed in: those whose messages name it, and the key's own
        // where the healthy key talks to it (a quiet look waits it out without a word).
        const bool talks = d.board ? h.picCmds[d.slot] > 0 || h.picHeard[d.slot] > 0
                                   : h.modCmds[d.slot] > 0 || h.pwrCmds[d.slot] > 0 ||
                                         (d.withBoard && h.picCmds[d.slot] > 0);
        int failedIn = 0;
        for (const auto& action : v.said) {
            bool failed = false;
            for (const auto& m : action) {
                failed = failed || NamesDevice(d, m);
                if (!detectionRuns && m.find("Wait QZ27T boot timeout") != std::string::npos && NamesDevice(d, m))
                    allowed += kBootWaitUs;
            }
            failedIn += failed;
        }
        failedIn = std::max(failedIn, talks ? 1 : 0);
        // A module: its acknowledge waits spent whole, measured, or where none was (a quiet look
        // that waits for its answer), one acknowledge budget per action it failed in; and in
        // each such action one look for its boot record, which waits within the same budget
        // (a detection, or a status read, after the failure).
        allowed += d.board ? waited
                           : std::max<uint64_t>(waited, uint64_t(failedIn) * kModuleAckUs) +
                                 uint64_t(failedIn) * kModuleAckUs;
        // The interface board of a failing module's slot is reached through that module's
        // mailbox: the link's looks for it fail at once, but keep their pauses, as a link's
        // budget does.
        if (d.board || d.withBoard || h.picCmds[d.slot] > 0) allowed += failedIn * kLinkWaitUs;
        if (d.pic) allowed += failedIn * kPicWaitUs;
        // A board the key flashed whole out of its boot loader did the work of a flash the
        // healthy key may not have done: the image's bytes at the application's rate, beyond
        // what the healthy key sent it, and the wait that gives its firmware the time to start.
        if (k.remedied) {
            constexpr uint64_t kCharUs = 10 * 1000000 / kBaudApp + 1;
            allowed += uint64_t(kLoaderLeaveMs) * kMs +
                       uint64_t(std::max(0, v.picHeard[d.slot] - h.picHeard[d.slot])) * kCharUs;
        }
        // A detection that gave up on the module: its boot waits, each run out, and its
        // retries' notices and power cycles; one that got it back: the boot wait it showed
        // waiting for it (after a reboot of its own, or after the last retry), which the
        // module's boot ended within its time-out.
        allowed += detectionTimeouts * kBootWaitUs + detectionRetries * kRetryUs;
        if (!detectionEnded && detectionWaited > 0) allowed += kBootWaitUs;
        if (std::getenv("K7Q_SWEEP_TIMES"))
            std::cerr << "time " << walk << " | " << title << " | " << KeyName(key) << " | "
                      << int64_t(v.tookUs) - int64_t(healthyUs) << " us over, allowed "
                      << int64_t(allowed) - int64_t(healthyUs) << " heard " << v.picHeard[d.slot] << " vs " << h.picHeard[d.slot] << " cmds " << v.picCmds[d.slot] << " vs " << h.picCmds[d.slot] << "\n";
        if (v.tookUs > allowed)
            out << "it took " << v.tookUs / kMs << " ms, the healthy key " << healthyUs / kMs
                << " ms: more than one budget per action for the failing device\n";
    }
    // Files: only what the healthy key writes alike.
    for (const auto& f : v.files) {
        auto same = std::find_if(h.files.begin(), h.files.end(), [&](const WrittenFile& w) { return w.name == f.name; });
        if (same == h.files.end())
            out << "wrote " << f.name << ", which the healthy key does not write\n";
        else if (same->hash != f.hash && !LeftOutCase(walk, title, key, f.name) &&
                 !FileMovesWithTheClock(*same, laters) && !OnlyNotRead(f, *same))
            out << "wrote " << f.name << " (" << f.size << " bytes) other than the healthy key (" << same->size
                << " bytes)\n";
    }
    // What the key sent each healthy device (those of the other slots): nothing to one the
    // healthy key sends nothing, and only writes the healthy key makes to it (where it stopped
    // short, some of them); a run of the healthy key pressed later may make them otherwise (a
    // value of the clock written). Where a key writes too many to keep each, the whole is held.
    for (int s = 0; s < 8; ++s) {
        if (s == d.slot) continue;
        struct Sent {
            const char* device;
            int (*count)(const KeyVisit&, int);
            const KeyVisit::Writes& (*writes)(const KeyVisit&, int);
        };
        static const Sent kSent[] = {
            {"module ", [](const KeyVisit& x, int i) { return x.modCmds[i]; },
             [](const KeyVisit& x, int i) -> const KeyVisit::Writes& { return x.modWrote[i]; }},
            {"board ", [](const KeyVisit& x, int i) { return x.picCmds[i]; },
             [](const KeyVisit& x, int i) -> const KeyVisit::Writes& { return x.picActed[i]; }},
            {"the power PIC of module ", [](const KeyVisit& x, int i) { return x.pwrCmds[i]; },
             [](const KeyVisit& x, int i) -> const KeyVisit::Writes& { return x.pwrWrote[i]; }},
        };
        for (const Sent& kind : kSent) {
            const std::string device = kind.device + std::string(1, char('A' + s));
            const KeyVisit::Writes& fw = kind.writes(v, s);
            std::vector<const KeyVisit*> runs{&h};
            for (const auto& run : laters) runs.push_back(&run);
            // A board screen whose module's board failed (said by its message) is left, or its
            // choice of module goes back to the one it was on: the healthy devices are sent
            // what that leaving or that choice sends them on the healthy unit.
            if (k.namedAtAll) runs.insert(runs.end(), fallBack.begin(), fallBack.end());
            bool healthyTalks = false, all = fw.all, whole = false;
            std::set<uint64_t> made;
            for (const KeyVisit* run : runs) {
                const KeyVisit::Writes& hw = kind.writes(*run, s);
                healthyTalks = healthyTalks || kind.count(*run, s) > 0;
                all = all && hw.all;
                whole = whole || (hw.n == fw.n && hw.sum == fw.sum);
                made.insert(hw.each.begin(), hw.each.end());
            }
            size_t other = 0;
            for (uint64_t x : fw.each) other += !made.count(x);
            // A module's reads change nothing on it: what it is sent is held by what it is written
            // (a read the healthy key does not make shows, if anywhere, on the screen). A board's
            // commands and a power PIC's are held each.
            const bool readsOnly = &kind == &kSent[0] && fw.n == 0;
            if (kind.count(v, s) > 0 && !healthyTalks && !readsOnly)
                out << "it sent " << device << " " << kind.count(v, s) << " commands, the healthy key none\n";
            else if (fw.n > 0 && (all ? other > 0 : !whole))
                out << "it wrote to " << device << " what the healthy key does not (" << fw.n << " writes"
                    << (all ? ", " + std::to_string(other) + " of them not the healthy key's" : std::string()) << ")\n";
        }
    }
    // The program is gone: the screen it left is no screen of the key's.
    if (detectionEnded) return out.str();
    k.talks = d.board ? h.picCmds[d.slot] > 0 : h.modCmds[d.slot] > 0 || (d.withBoard && h.picCmds[d.slot] > 0);
    // The healthy key's messages the faulty one did not show.
    int unshown = 0;
    {
        std::map<std::string, int> n;
        for (const auto& a : h.said)
            for (const auto& m : a) ++n[m];
        for (const auto& a : v.said)
            for (const auto& m : a) --n[m];
        for (const auto& [m, c] : n) unshown += std::max(c, 0);
    }
    std::vector<const Console*> laterEnds;
    for (const auto& run : laters) laterEnds.push_back(&run.end);
    for (const auto& w : v.shown)
        if (!k.failedAt && NamesDevice(d, w.message)) k.failedAt = &w.screen;
    out << JudgeScreen(k, h.end, v.end, laterEnds, unshown, v.nextTitleBg, false, static_cast<int>(addedAll.size()));
    // Each screen the key showed where it waited for a key (a message's answer, "Press any
    // key"), held against the healthy screen it answers to as the key's end is.
    const std::vector<int> to = AnswersOfShown(v, h, healthySaid, d);
    k.atWait = true;
    // At a wait as at the end, each message clears the line standing on its row as it goes: the
    // fault's own messages at the waits before it, and the healthy key's up to the healthy wait
    // it answers to that the faulty key did not show, each left a line blank or standing.
    int ownBefore = 0;
    bool namedYet = false;
    for (size_t i = 0; i < v.shown.size(); ++i) {
        namedYet = namedYet || NamesDevice(d, v.shown[i].message);
        k.beforeFailure = !namedYet;
        const Console* ref = to[i] >= 0 ? &h.shown[static_cast<size_t>(to[i])].screen : to[i] == -1 ? &h.end : nullptr;
        std::vector<const Console*> laterShown;
        for (const auto& run : laters) {
            const auto& list = run.shown;
            if (to[i] >= 0 && static_cast<size_t>(to[i]) < list.size())
                laterShown.push_back(&list[static_cast<size_t>(to[i])].screen);
            else if (to[i] == -1)
                laterShown.push_back(&run.end);
        }
        // A screen the healthy key never showed: the screen the key met, with the fault's
        // message over it, or a screen of the action's middle.
        if (!ref && vStart && hStart && SweepWalker::Signature(v.shown[i].screen) == SweepWalker::Signature(*vStart))
            ref = hStart;
        const bool own = !v.shown[i].message.empty() && !healthySaid.count(MaskedSlots(v.shown[i].message, d));
        int unshownHere = 0;
        if (to[i] >= 0) {
            std::map<std::string, int> n;
            for (size_t j = 0; j < static_cast<size_t>(to[i]); ++j) ++n[h.shown[j].message];
            for (size_t j = 0; j < i; ++j) --n[v.shown[j].message];
            n.erase("");
            for (const auto& [m, c] : n) unshownHere += std::max(c, 0);
        }
        const std::string said = JudgeScreen(k, ref ? *ref : v.shown[i].screen, v.shown[i].screen, laterShown,
                                             unshownHere, -1, own || !ref, ownBefore);
        ownBefore += own;
        if (!said.empty())
            out << "at its wait " << i + 1 << " [" << v.shown[i].message << "]:\n" << said;
    }
    return out.str();
}

class SweepFaultTest : public SweepTest, public ::testing::WithParamInterface<FaultWalk> {
protected:
    // What a fault walk follows of the healthy walk while it runs: its screens, what each key
    // sent each device, and the keys that are twins of another. Read from the healthy walk's
    // file a visit at a time, so that the walk's copies of the program are taken from a small
    // process; the visits whole are read once the walk has ended, for the judging.
    struct Followed {
        std::vector<SweptScreen> screens;
        std::map<std::pair<int, int>, HealthyKey> keys;
        std::set<std::pair<int, int>> twins;
        KeyVisit start; // the start-up of the fully fitted unit, with what it sent each device
    };
    // Without K7Q_SWEEP_HEALTHY, the healthy walk goes to a file of this process's own.
    void NameHealthyFile() {
        if (HealthyFile().empty())
            setenv("K7Q_SWEEP_HEALTHY",
                   (tmp.parent_path() / ("healthy-" + std::to_string(getpid()) + ".rec")).c_str(), 1);
    }
    // What a walk follows, kept beside the healthy walk's file once the first walk has read it
    // there: every walk would otherwise read the whole file (some 150 MB) for these figures.
    static std::string FollowedFile() { return HealthyFile() + ".followed"; }
    static void SaveFollowed(const Followed& f) {
        std::string out;
        SweepRecords::Put(out, int64_t(f.screens.size()));
        for (const auto& s : f.screens) SweepRecords::Put(out, SweepRecords::EncodeScreen(s));
        SweepRecords::Put(out, SweepRecords::EncodeVisit(f.start));
        SweepRecords::Put(out, int64_t(f.keys.size()));
        for (const auto& [at, k] : f.keys) {
            for (int64_t x : {int64_t(at.first), int64_t(at.second), int64_t(k.inert)}) SweepRecords::Put(out, x);
            for (const auto* cmds : {&k.modCmds, &k.picCmds, &k.pwrCmds, &k.picHeard})
                for (int x : *cmds) SweepRecords::Put(out, int64_t(x));
        }
        SweepRecords::Put(out, int64_t(f.twins.size()));
        for (const auto& [screen, key] : f.twins) {
            SweepRecords::Put(out, int64_t(screen));
            SweepRecords::Put(out, int64_t(key));
        }
        // Walks run side by side: each writes a file of its own and puts it in place whole.
        const std::string part = FollowedFile() + "." + std::to_string(getpid());
        std::ofstream(part, std::ios::binary | std::ios::trunc) << out;
        std::filesystem::rename(part, FollowedFile());
    }
    // Reads what SaveFollowed kept, when it was kept after the healthy walk's file was written.
    static bool LoadFollowed(Followed& f) {
        std::error_code ec;
        const auto kept = std::filesystem::last_write_time(FollowedFile(), ec);
        if (ec || kept < std::filesystem::last_write_time(HealthyFile())) return false;
        std::ifstream in(FollowedFile(), std::ios::binary);
        const std::string d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t at = 0;
        auto num = [&]() {
            int64_t v = 0;
            if (at + 8 <= d.size()) std::memcpy(&v, d.data() + at, 8);
            at += 8;
            return v;
        };
        auto str = [&]() {
            uint32_t n = 0;
            if (at + 4 <= d.size()) std::memcpy(&n, d.data() + at, 4);
            at += 4;
            std::string s = at + n <= d.size() ? d.substr(at, n) : std::string();
            at += n;
            return s;
        };
        for (int64_t n = num(); n > 0 && at < d.size(); --n)
            SweepRecords::Decode(str(), [&](SweptScreen&& s) { f.screens.push_back(std::move(s)); }, nullptr);
        const std::string start = str();
        if (start.empty()) return false;
        SweepRecords::Decode(start, nullptr, [&](KeyVisit&& v) { f.start = std::move(v); });
        for (int64_t n = num(); n > 0 && at < d.size(); --n) {
            const int screen = int(num()), key = int(num());
            HealthyKey k;
            k.inert = num() != 0;
            for (auto* cmds : {&k.modCmds, &k.picCmds, &k.pwrCmds, &k.picHeard})
                for (int& x : *cmds) x = int(num());
            f.keys[{screen, key}] = k;
        }
        for (int64_t n = num(); n > 0 && at < d.size(); --n) {
            const int screen = int(num());
            f.twins.insert({screen, int(num())});
        }
        return at == d.size();
    }
    Followed Follow() {
        NameHealthyFile();
        if (!HealthyFileFresh()) HealthyWalk(false);
        DropHealthy();
        Followed f;
        if (LoadFollowed(f)) return f;
        f = Followed{};
        std::map<std::pair<int, int>, uint64_t> signatures;
        SweepRecords::Scan(
            HealthyFile(), 0, [&](SweptScreen&& s) { f.screens.push_back(std::move(s)); },
            [&](KeyVisit&& v) {
                if (v.key < 0 && v.screen == 0 && !v.Later()) f.start = v;
                if (v.key < 0 || v.Later()) return;
                f.keys[{v.screen, v.key}] = HealthyKey{v.inert, v.modCmds, v.picCmds, v.pwrCmds, v.picHeard};
                signatures[{v.screen, v.key}] = TwinSignature(v);
            });
        f.twins = Twins(signatures);
        SaveFollowed(f);
        return f;
    }
    // The screens, and a walk's own visits as the ones it is held against.
    static Healthy HealthyOf(const std::vector<SweptScreen>& screens, const std::vector<KeyVisit>& visits) {
        Healthy h;
        h.screens = screens;
        for (KeyVisit v : visits)
            if (!v.Later()) Take(h, std::move(v));
        return h;
    }
    // A visit as the one its screen's start or its key is held against.
    static void Take(Healthy& h, KeyVisit&& v) {
        if (v.key < 0)
            h.start[v.screen] = v.end;
        else
            h.now.insert_or_assign(std::pair{v.screen, v.key}, std::move(v));
    }
    // The healthy walk's screens, and its visits of the screens and keys a walk visited.
    static Healthy HealthyOf(const std::string& file, const std::vector<KeyVisit>& visits) {
        std::set<std::pair<int, int>> wanted;
        for (const auto& v : visits) wanted.insert({v.screen, v.key});
        // And what a board screen falls back on when its board fails (BoardFallBack): the
        // choice of each module on a screen visited, and leaving any screen.
        const auto keys = SweepKeys();
        std::set<int> choices;
        int esc = -1;
        for (size_t k = 0; k < keys.size(); ++k) {
            const std::string& key = keys[k];
            if (key.size() == 2 && key[0] == '\xff' && key[1] >= 0x3B && key[1] <= 0x42) choices.insert(int(k));
            if (key == "\x1b") esc = int(k);
        }
        std::set<int> screens;
        for (const auto& v : visits) screens.insert(v.screen);
        for (int s : screens)
            for (int k : choices) wanted.insert({s, k});
        Healthy h;
        SweepRecords::Scan(
            file, 0, [&](SweptScreen&& s) { h.screens.push_back(std::move(s)); },
            [&](KeyVisit&& v) { Take(h, std::move(v)); },
            [&](int screen, int key, const std::string& variant) {
                return (wanted.count({screen, key < 0 ? -1 : key}) || key == esc) && !KeyVisit::LaterVariant(variant);
            });
        return h;
    }
};

// The slot of the module a board screen met selected, by its title's module field
// ("<F1-F8> Module:3", "ModC-1"); -1 for none (all modules, or no field).
int ModuleTheScreenMet(const Console& start) {
    const std::string title = start.RowText(1);
    static const std::regex field(R"(Module:([1-8])\b|Mod([A-H])-)");
    std::smatch m;
    if (!std::regex_search(title, m, field)) return -1;
    return m[1].matched ? m[1].str()[0] - '1' : m[2].str()[0] - 'A';
}

// What a board screen does when the board of the module it is asked for failed, on the
// healthy unit: a key choosing a module (F1-F8) goes back to the module the screen was on, or
// leaves the screen (Esc); a key that opens a board screen opens none and does what leaving it
// does. The healthy runs of those keys.
std::vector<const KeyVisit*> BoardFallBack(const Healthy& h, const std::vector<std::string>& keys, const KeyVisit& v,
                                           const KeyVisit& hv) {
    std::vector<const KeyVisit*> out;
    auto add = [&](int screen, const std::string& key) {
        const auto k = std::find(keys.begin(), keys.end(), key);
        if (k == keys.end()) return;
        const auto run = h.now.find({screen, int(k - keys.begin())});
        if (run != h.now.end()) out.push_back(&run->second);
    };
    const std::string& key = keys[size_t(v.key)];
    const bool moduleKey = key.size() == 2 && key[0] == '\xff' && key[1] >= 0x3B && key[1] <= 0x42;
    auto start = h.start.find(v.screen);
    const int met = start == h.start.end() ? -1 : ModuleTheScreenMet(start->second);
    if (moduleKey && met >= 0) {
        add(v.screen, std::string("\xff") + char(0x3B + met));
        add(v.screen, "\x1b");
    } else if (v.leadsTo != hv.leadsTo && hv.leadsTo >= 0 && size_t(hv.leadsTo) < h.screens.size() &&
               h.screens[size_t(hv.leadsTo)].title.find("<F1-F8> Module:") != std::string::npos) {
        add(hv.leadsTo, "\x1b");
    }
    return out;
}

TEST_P(SweepFaultTest, EveryKeyOfEveryScreen) {
    const FaultWalk& fw = GetParam();
    const Cost from = Cost::Now();
    // The unit the walk's runs are held against, and pressed again on later.
    const auto healthyUnit = [&fw](nlohmann::json& sc) {
        if (fw.kind == FaultWalk::ModuleSilent) PicSilent(sc, fw.slot);
    };
    const Followed f = Follow();
    // The healthy visits the walk is held against.
    const std::string healthyFile = HealthyFile();
    const auto keys = SweepKeys();
    WalkPlan plan;
    plan.screens = &f.screens;
    plan.healthy = &f.keys;
    plan.variant = fw.name;
    plan.prompts = Prompts();
    plan.startKey = StartKey();
    plan.startAt = StartAt();
    plan.presses = [&f](int screen, int key) { return !f.twins.count({screen, key}); };
    plan.looksAgain = true;
    plan.passesRows = DrawsModuleRowsInPasses;
    // A shard of the walk ("i/n" in K7Q_SWEEP_SHARD) sweeps every n-th screen, from the i-th,
    // and fails the slots its index turns to.
    int shardIndex = 0, shardCount = 1;
    if (const char* shard = std::getenv("K7Q_SWEEP_SHARD"))
        if (std::sscanf(shard, "%d/%d", &shardIndex, &shardCount) != 2 || shardCount <= 0 || shardIndex < 0)
            shardIndex = 0, shardCount = 1;
    const std::vector<int> modules = FailingModules(shardIndex), boards = FailingBoards(shardIndex);
    // The faults armed at a key, each in a copy of its own, for the devices the healthy key
    // talks to: named by the device ('M' a module, 'B' a board, 'P' a module with its board),
    // its slot, and what happens to it.
    auto name = [](char kind, int slot, const std::string& what) {
        const Device d{kind == 'B', slot};
        return std::string(1, kind) + char('0' + slot) + " " + d.Name() + (kind == 'P' ? " and its board " : " ") + what;
    };
    constexpr uint64_t kDropUs = 300 * kMs;
    switch (fw.kind) {
    case FaultWalk::ModulesDie:
    case FaultWalk::BoardsDie: {
        const bool board = fw.kind == FaultWalk::BoardsDie;
        plan.ownRecorded = false;
        plan.faults = [this, board, modules, boards, name](const HealthyKey& hv) {
            std::vector<KeyFault> out;
            for (int s : board ? boards : modules) {
                const int n = board ? hv.picCmds[s] : hv.modCmds[s];
                std::set<int> ats;
                if (n > 0) ats = {0, n / 2, n - 1};
                for (int at : ats)
                    out.push_back({name(board ? 'B' : 'M', s,
                                        "dying at its command " + std::to_string(at + 1) + " of " + std::to_string(n)),
                                   [this, board, s, at] {
                                       if (board)
                                           unit().ifBoards().slot(s).pic->HangAfter(at);
                                       else
                                           unit().module(s).DieAfter(at);
                                   }});
            }
            return out;
        };
        break;
    }
    case FaultWalk::ModulesDrop:
    case FaultWalk::BoardsDrop: {
        const bool board = fw.kind == FaultWalk::BoardsDrop;
        plan.ownRecorded = false;
        plan.faults = [this, board, modules, boards, name, kDropUs](const HealthyKey& hv) {
            std::vector<KeyFault> out;
            for (int s : board ? boards : modules)
                if ((board ? hv.picCmds[s] : hv.modCmds[s]) > 0)
                    out.push_back({name(board ? 'B' : 'M', s, "dropping out at its first command, back 300 ms later"),
                                   [this, board, s, kDropUs] {
                                       if (board)
                                           unit().ifBoards().slot(s).pic->DropFor(kDropUs);
                                       else
                                           unit().module(s).DropFor(kDropUs);
                                   }});
            return out;
        };
        break;
    }
    case FaultWalk::ModulesRefuse:
        plan.ownRecorded = false;
        plan.faults = [this, modules, name](const HealthyKey& hv) {
            std::vector<KeyFault> out;
            for (int s : modules)
                if (hv.modCmds[s] > 0)
                    // Acknowledge 0x01: a command the module does not know.
                    out.push_back({name('M', s, "refusing every command"), [this, s] { unit().module(s).RefuseAll(0x01); }});
            return out;
        };
        break;
    case FaultWalk::PowerPicsDie:
        plan.ownRecorded = false;
        plan.faults = [this, modules, name](const HealthyKey& hv) {
            std::vector<KeyFault> out;
            for (int s : modules)
                if (const int n = hv.pwrCmds[s]; n > 0)
                    out.push_back({name('M', s,
                                        "with its power PIC deaf from its command " + std::to_string(n / 2 + 1) +
                                            " of " + std::to_string(n)),
                                   [this, s, n] {
                                       sim::PowerPic& pic = unit().powerPic(s);
                                       pic.deafFromCommand = pic.commands + n / 2 + 1;
                                   }});
            return out;
        };
        break;
    case FaultWalk::ModulesAndBoardsDie:
        plan.ownRecorded = false;
        plan.faults = [this, modules, name](const HealthyKey& hv) {
            std::vector<KeyFault> out;
            for (int s : modules)
                if (hv.modCmds[s] > 0 && hv.picCmds[s] > 0)
                    out.push_back({name('P', s, "dying in the middle of the key"),
                                   [this, s, m = hv.modCmds[s] / 2, b = hv.picCmds[s] / 2] {
                                       unit().module(s).DieAfter(m);
                                       unit().ifBoards().slot(s).pic->HangAfter(b);
                                   }});
            return out;
        };
        break;
    case FaultWalk::ModulesLate:
        plan.ownRecorded = false;
        // Each command takes its lateness more: an eye scan of every module (some 110,000
        // commands) takes half an hour of the unit's time.
        keyLimitUs = 4 * kKeyLimitUs;
        plan.faults = [this, modules, name](const HealthyKey& hv) {
            std::vector<KeyFault> out;
            for (int s : modules)
                if (hv.modCmds[s] > 0)
                    out.push_back({name('M', s, "answering every command 15 ms late"),
                                   [this, s] { unit().module(s).AnswerLate(int(kLateUs)); }});
            return out;
        };
        break;
    case FaultWalk::BoardsStray:
        plan.ownRecorded = false;
        plan.faults = [this, boards, name](const HealthyKey& hv) {
            std::vector<KeyFault> out;
            for (int s : boards)
                if (hv.picCmds[s] > 0)
                    out.push_back({name('B', s, "sending stray bytes after every reply"),
                                   [this, s] { unit().ifBoards().slot(s).pic->StrayAfterEveryReply(kStrayBytes); }});
            return out;
        };
        break;
    case FaultWalk::ModulesReboot:
        plan.ownRecorded = false;
        plan.faults = [this, modules, name](const HealthyKey& hv) {
            std::vector<KeyFault> out;
            for (int s : modules)
                if (const int n = hv.modCmds[s]; n > 0)
                    out.push_back({name('M', s,
                                        "rebooting at its command " + std::to_string(n / 2 + 1) + " of " +
                                            std::to_string(n)),
                                   [this, s, n] { unit().module(s).RebootAfter(n / 2); }});
            return out;
        };
        break;
    default:
        break;
    }
    if (plan.faults) {
        // Armed at each key, on the fully fitted unit.
    } else if (fw.kind == FaultWalk::ModuleSilent) {
        plan.variant = std::string("M") + char('0' + fw.slot) + " " + fw.name;
    } else {
        const int s = fw.slot;
        const bool loader = fw.kind == FaultWalk::Loader;
        UseUnit([&](nlohmann::json& sc) {
            auto& b = sc["ifboards"]["slots"][std::to_string(s)];
            if (loader)
                b["state"] = "boot";
            else
                b["silent"] = true;
        });
        if (loader) {
            // Its application's first word erased: the boot loader starts no application, so the
            // board stays there through the start-up's power-up of its module, as one whose
            // update was cut short does. (With its application whole, the power-up would start it.)
            sim::IfPic& pic = *unit().ifBoards().slot(s).pic;
            const int at = sim::IfPic::AppStart(pic.ByteAddressed() ? 64 : 0);
            pic.flash[size_t(at)] = 0xFF;
            pic.flash[size_t(at) + 1] = pic.ByteAddressed() ? 0xFF : 0x3F;
            ASSERT_FALSE(pic.AppPresent());
        }
        SetConsolePresenter(&log);
        plan.variant = std::string("B") + char('0' + s) + " " + fw.name;
        plan.sweeps = BoardReached(f, s);
        // Every slot has a boot-loader walk; two neighbouring slots share the screens that reach
        // their boards, each sweeping every other one (A the even screens, B the odd, and on).
        if (loader && StartKey().empty())
            plan.sweeps = [reached = plan.sweeps, s](int screen) { return screen % 2 == s % 2 && reached(screen); };
        // The screens of a start-up hot key that never send the board a byte run as on the
        // healthy unit: nothing to sweep. The main menu's screens reach every board.
        if (!StartKey().empty()) {
            bool any = false;
            for (const auto& sc : f.screens) any = any || plan.sweeps(sc.id);
            if (!any) {
                std::cout << fw.name << ": no key of these screens sends board " << char('A' + s)
                          << " a byte, so they run as on the healthy unit\n";
                return;
            }
        }
    }
    if (shardCount > 1) {
        auto all = plan.sweeps;
        plan.sweeps = [all, shardIndex, shardCount](int screen) {
            return screen % shardCount == shardIndex && all(screen);
        };
    }
    // For a quick turn on a few screens: K7Q_SWEEP_SCREENS, a pattern of their titles.
    if (const char* only = std::getenv("K7Q_SWEEP_SCREENS")) {
        const std::regex pattern(only);
        auto all = plan.sweeps;
        plan.sweeps = [all, pattern, &f](int screen) {
            return all(screen) && std::regex_search(f.screens[screen].title, pattern);
        };
    }
    if (fw.kind == FaultWalk::ModuleSilent) {
        UseUnit(healthyUnit);
        SetConsolePresenter(&log);
    }
    std::vector<SweptScreen> screens;
    std::vector<KeyVisit> visits;
    RunWalk(plan, (tmp.parent_path() / ("walk-" + std::to_string(getpid()) + "-" + fw.name)).string(),
            screens, visits);
    // A module whose power PIC is silent from power-up is, at every port, a slot without a
    // module (SilentPicTest, in the e2e tests): the unit the walk is held against
    // is the one it walked, and its keys are held to what holds for every key (no end, no key
    // past its limit, no spin, no crash, no error).
    const Healthy h = fw.kind == FaultWalk::ModuleSilent ? HealthyOf(f.screens, visits) : HealthyOf(healthyFile, visits);
    std::map<int, Console> starts;
    for (const auto& v : visits)
        if (v.key < 0) starts[v.screen] = v.end;
    // Judged first against the healthy visit alone; a key whose screen differs is then pressed
    // again on the healthy unit a while later, and what differs between the two healthy runs
    // (what the clock moves) is no fault.
    static const std::vector<KeyVisit> kNone;
    auto judge = [&](const KeyVisit& v, const std::map<std::pair<int, int>, std::vector<KeyVisit>>& later) {
        const auto& hv = h.now.at({v.screen, v.key});
        auto lv = later.find({v.screen, v.key});
        Device d{v.variant[0] == 'B', v.variant[1] - '0'};
        d.withBoard = v.variant[0] == 'P';
        d.pic = fw.kind == FaultWalk::PowerPicsDie;
        if (fw.kind == FaultWalk::ModulesLate) d.lateUs = kLateUs;
        auto vs = starts.find(v.screen);
        auto hs = h.start.find(v.screen);
        const int parent = h.screens[v.screen].parent;
        auto vp = parent >= 0 ? starts.find(parent) : starts.end();
        auto hp = parent >= 0 ? h.start.find(parent) : h.start.end();
        return Judge(fw.name, h.screens[v.screen].title, keys[v.key], v, hv,
                     lv == later.end() ? kNone : lv->second, d, vs == starts.end() ? nullptr : &vs->second,
                     hs == h.start.end() ? nullptr : &hs->second, parent >= 0 ? h.screens[parent].sig : "",
                     vp == starts.end() ? nullptr : &vp->second, hp == h.start.end() ? nullptr : &hp->second,
                     BoardFallBack(h, keys, v, hv));
    };
    std::set<std::pair<int, int>> suspects;
    std::set<int> sweptScreens;
    size_t lost = 0, unmatched = 0;
    std::ostringstream lostBad;
    // The start-up, judged as a key: on a unit healthy at power-up it says nothing; with a
    // device faulty from power-up that it talks to, it says one message, naming it.
    for (const auto& v : visits) {
        if (v.key >= 0 || v.screen != 0 || v.said.empty()) continue;
        const bool powerUp = fw.kind == FaultWalk::Loader || fw.kind == FaultWalk::Silent ||
                             fw.kind == FaultWalk::ModuleSilent;
        const StartUpFault fault = !powerUp                             ? StartUpFault::None
                                   : fw.kind == FaultWalk::ModuleSilent ? StartUpFault::PowerPicSilent
                                                                        : StartUpFault::Board;
        // What the fully fitted unit's start-up said too (its banner, its notices) is its own,
        // the slot of a module without power aside in a pattern of slots (the retry walk's
        // detection shows it not there).
        const Device masked{fault == StartUpFault::Board, fw.slot};
        std::map<std::string, int> fitted;
        for (const auto& a : f.start.said)
            for (const auto& m : a) ++fitted[MaskedSlots(m, masked)];
        std::vector<std::string> said;
        for (const auto& m : v.said.front())
            if (fitted[MaskedSlots(m, masked)] > 0)
                --fitted[MaskedSlots(m, masked)];
            else if (!StartUpSays(m, fault == StartUpFault::PowerPicSilent ? fw.slot : -1))
                said.push_back(m);
        lostBad << JudgeStartUp(said, fault, fw.slot, f.start);
        break;
    }
    for (const auto& v : visits) {
        if (v.key < 0) continue;
        if (!h.now.count({v.screen, v.key})) {
            ++unmatched;
            continue;
        }
        sweptScreens.insert(v.screen);
        // A key that does not open its screen on the unit the walk is held against either (a
        // unit without the module that has no power) lost nothing to the fault.
        if (v.lost && !h.now.at({v.screen, v.key}).lost) {
            ++lost;
            const auto& hv = h.now.at({v.screen, v.key});
            const std::string opens = hv.leadsTo >= 0 ? h.screens[hv.leadsTo].title : "";
            if (!LostForItsReason(fw.name, h.screens[v.screen].title, KeyName(keys[v.key]), opens))
                lostBad << "screen " << v.screen << " [" << Path(h, v.screen, keys) << "] \""
                        << h.screens[v.screen].title << "\", key '" << KeyName(keys[v.key])
                        << "' did not open \"" << opens << "\", and its subtree was not walked\n";
        }
        if (!judge(v, {}).empty()) suspects.insert({v.screen, v.key});
    }
    std::map<std::pair<int, int>, std::vector<KeyVisit>> later;
    if (!suspects.empty()) {
        UseUnit(healthyUnit);
        SetConsolePresenter(&log);
        WalkPlan again;
        again.prompts = plan.prompts;
        again.startKey = plan.startKey;
        again.startAt = plan.startAt;
        again.screens = &f.screens;
        again.healthy = &f.keys;
        again.ownRecorded = false;
        again.laterUs = {3 * kSec, 5 * kSec};
        std::set<int> at;
        for (const auto& p : suspects) at.insert(p.first);
        again.sweeps = [at](int screen) { return at.count(screen) > 0; };
        again.presses = [&suspects](int screen, int key) { return suspects.count({screen, key}) > 0; };
        std::vector<SweptScreen> none;
        std::vector<KeyVisit> laterVisits;
        RunWalk(again, (tmp.parent_path() / ("later-" + std::to_string(getpid()) + "-" + fw.name)).string(),
                none, laterVisits);
        for (auto& v : laterVisits)
            if (v.key >= 0) later[{v.screen, v.key}].push_back(std::move(v));
    }
    std::ostringstream bad;
    size_t problems = 0;
    for (const auto& v : visits) {
        if (!suspects.count({v.screen, v.key})) continue;
        const std::string judged = judge(v, later);
        if (judged.empty()) continue;
        ++problems;
        if (problems <= 60) {
            bad << "screen " << v.screen << " [" << Path(h, v.screen, keys) << "] "
                << h.screens[v.screen].title << ", key '" << KeyName(keys[v.key]) << "', "
                << v.variant.substr(3) << ":\n"
                << judged;
            if (std::getenv("K7Q_SWEEP_DEBUG")) {
                for (const auto& a : v.said)
                    for (const auto& m : a) bad << "  said: [" << m << "]\n";
                for (const auto& [action, reads] : v.waitedOut)
                    bad << "  waited out: action " << action << ", " << reads << " reads\n";
                bad << "  took " << v.tookUs << " us, healthy " << h.now.at({v.screen, v.key}).tookUs << " us\n";
                // Both screens whole, with the colours of each row's first cell that differs.
                for (int r = 1; r < kConRows; ++r) {
                    const auto& hv = h.now.at({v.screen, v.key}).end;
                    bad << (r < 10 ? " " : "") << r << " h " << hv.RowText(r) << "\n   f "
                        << v.end.RowText(r);
                    for (int c = 1; c <= kConCols; ++c)
                        if (!(hv.At(r, c) == v.end.At(r, c))) {
                            bad << "  @" << c << " fg/bg " << int(hv.At(r, c).fg) << "/" << int(hv.At(r, c).bg)
                                << " -> " << int(v.end.At(r, c).fg) << "/" << int(v.end.At(r, c).bg);
                            break;
                        }
                    bad << "\n";
                    auto lv = later.find({v.screen, v.key});
                    if (lv != later.end())
                        for (const auto& l : lv->second) bad << "   l " << l.end.RowText(r) << "\n";
                }
                // The screens each run showed at its waits, their rows that are not blank.
                const auto waits = [&bad](const char* run, const KeyVisit& k) {
                    for (size_t i = 0; i < k.shown.size(); ++i) {
                        bad << "  " << run << " wait " << i + 1 << " [" << k.shown[i].message << "]\n";
                        for (int r = 1; r < kConRows; ++r) {
                            const std::string row = k.shown[i].screen.RowText(r);
                            if (row.find_first_not_of(' ') != std::string::npos)
                                bad << (r < 10 ? " " : "") << r << " " << run << " " << row << "\n";
                        }
                    }
                };
                waits("h", h.now.at({v.screen, v.key}));
                waits("f", v);
            }
        }
    }
    if (fw.kind == FaultWalk::Loader) {
        // How far the walk got: the keys that reached the board's boot loader and said so.
        const std::string advice = std::string("Board ") + char('A' + fw.slot) + " stays in its boot loader";
        size_t advised = 0;
        for (const auto& v : visits) {
            bool said = false;
            for (const auto& a : v.said)
                for (const auto& m : a) said = said || m.rfind(advice, 0) == 0;
            advised += said;
        }
        std::cout << fw.name << ": " << advised << " keys said the loader advice\n";
        // The keys that reach the board in its boot loader say so: a walk where none does has
        // lost its reach (a quick turn on a few screens may not get there).
        if (!QuickTurn()) {
            EXPECT_GT(advised, 0u) << "no key reached board " << char('A' + fw.slot) << " in its boot loader";
        }
    }
    std::cout << fw.name << ": " << visits.size() << " keys run on " << sweptScreens.size() << " screens; "
              << lost << " keys did not open their screen; " << suspects.size() << " pressed again later; "
              << unmatched << " without a healthy run; " << Cost::Now().Since(from) << "\n";
    if (std::getenv("K7Q_SWEEP_COST")) {
        std::map<int, std::pair<uint64_t, int>> perScreen;
        for (const auto& v : visits) perScreen[v.screen].first += v.cpuUs, ++perScreen[v.screen].second;
        std::vector<std::pair<std::pair<uint64_t, int>, int>> byCost;
        for (const auto& [sc, c] : perScreen) byCost.push_back({c, sc});
        std::sort(byCost.rbegin(), byCost.rend());
        for (size_t i = 0; i < byCost.size() && i < 25; ++i)
            std::cout << byCost[i].first.first / 1000 << " ms cpu, " << byCost[i].first.second
                      << " runs: screen " << byCost[i].second << " " << h.screens[byCost[i].second].title
                      << "\n";
    }
    // A walk that swept nothing tested nothing (a healthy walk that found too little, a
    // pattern of titles that names no screen).
    EXPECT_GT(sweptScreens.size(), 0u) << "the walk swept no screen";
    // A key run under the fault that the unit it is held against never ran is judged by nothing.
    EXPECT_EQ(unmatched, 0u) << "keys run under the fault without a healthy run to hold them against";
    EXPECT_EQ(problems, 0u) << bad.str();
    EXPECT_EQ(lostBad.str(), "");
}

INSTANTIATE_TEST_SUITE_P(Walks, SweepFaultTest, ::testing::ValuesIn(kWalks),
                         [](const auto& info) { return std::string(info.param.name); });

// The judge itself, on screens made by hand: each fault it claims to catch makes it say so,
// and what it leaves out it leaves out only where its entry says.
struct JudgeCase {
    const char* name;
    std::function<void(KeyVisit& healthy, KeyVisit& faulty)> make;
    const char* says;      // a text of the verdict ("": the judge finds nothing)
    const char* key = "x"; // the key pressed, on the screen the healthy key ends on
};

void Put(Console& con, int row, int col, int fg, const std::string& text) {
    con.SetColor(fg, 0);
    con.Locate(row, col);
    con.Print(text);
}

// A screen with a row the walks leave out for module walks (the base board's index register).
void MemoryAccessScreen(KeyVisit& v, const std::string& index) {
    Put(v.end, 1, 1, 7, "Test memory access");
    Put(v.end, 5, 1, 7, "<Z> IO Add: " + index);
    Put(v.end, 7, 1, 7, "Module B  ");
    Put(v.end, 7, 11, 10, "1.20V");
}

// A detection that needs every module gives up on module A: its first boot wait's time-out
// (`first`, the slots as it found them), five power cycles each waited for, and its fatal end.
void DetectionGivesUp(KeyVisit& h, KeyVisit& f, const char* screen, const std::string& first) {
    Put(h.end, 1, 1, 7, screen);
    h.tookUs = 3 * kSec;
    f.ended = true;
    f.tookUs = 6 * 33 * kSec;
    f.said = {{"Wait QZ27T boot timeout (" + first + ")"}};
    for (int i = 1; i <= 5; ++i) {
        const std::string retry = "Retry " + std::to_string(i) + " - ";
        f.said[0].push_back(retry + " - Power Off and Retry (F9=Debug Q=End) " + (i == 1 ? first : "0-------"));
        f.said[0].push_back(retry + "Wait QZ27T boot (0-------)   Time=0");
        f.said[0].push_back(retry + "Wait QZ27T boot timeout (0-------)");
    }
    f.said[0].push_back("Fatal Error - Some QZ27T module not responding: 0-------");
}

const JudgeCase kJudgeCases[] = {
    {"the left-out row differs, the failure named",
     [](KeyVisit& h, KeyVisit& f) {
         MemoryAccessScreen(h, "0010");
         MemoryAccessScreen(f, "0033");
         f.said = {{"Mbx time-out - Module A"}};
     },
     ""},
    {"a healthy module's cell drawn red on a screen with a left-out row",
     [](KeyVisit& h, KeyVisit& f) {
         MemoryAccessScreen(h, "0010");
         MemoryAccessScreen(f, "0033");
         Put(f.end, 7, 11, 12, "1.20V");
         f.said = {{"Mbx time-out - Module A"}};
     },
     "row 7 col 11 (another device's) differs in colour"},
    {"the failure said twice in one action",
     [](KeyVisit& h, KeyVisit& f) {
         MemoryAccessScreen(h, "0010");
         MemoryAccessScreen(f, "0010");
         f.said = {{"Mbx time-out - Module A", "Mbx time-out - Module A"}};
     },
     "2 messages in one action"},
    {"firmware words green when partly read",
     [](KeyVisit& h, KeyVisit& f) {
         Put(h.end, 1, 1, 7, "GS firmware");
         Put(h.end, 6, 3, 10, "020E-0027  120E-0027");
         Put(f.end, 1, 1, 7, "GS firmware");
         Put(f.end, 6, 3, 10, "020E-----  ---------");
         f.said = {{"GS read failed - Module A"}};
     },
     "green over a value not read at row 6"},
    {"all passed, green, once the failing module was named",
     [](KeyVisit& h, KeyVisit& f) {
         Put(h.end, 3, 1, 10, "All OK");
         Put(f.end, 3, 1, 10, "All OK");
         f.said = {{"RdEepr failed - Module A"}};
     },
     "a verdict of all passed stays green"},
    {"a file cut after its header",
     [](KeyVisit& h, KeyVisit& f) {
         const std::string head = "PMA dump\r\n", body = "Ch0 12 34\r\nCh1 56 78\r\n";
         h.files = {{"DumpPMA.txt", (head + body).size(), 1, head + body}};
         f.files = {{"DumpPMA.txt", head.size(), 2, head}};
         f.said = {{"PMA read failed - Module A"}};
     },
     "wrote DumpPMA.txt"},
    {"a file with dashes where values were not read",
     [](KeyVisit& h, KeyVisit& f) {
         h.files = {{"DumpPMA.txt", 20, 1, "PMA dump\r\nCh0 12 34\r\n"}};
         f.files = {{"DumpPMA.txt", 20, 2, "PMA dump\r\nCh0 -- --\r\n"}};
         f.said = {{"PMA read failed - Module A"}};
     },
     ""},
    {"later commands to the failed module wait out their budget",
     [](KeyVisit& h, KeyVisit& f) {
         h.tookUs = 60 * kMs;
         f.tookUs = 60 * kMs + 3 * 150 * kMs;
         f.waitedOut = {{0, 150000}, {0, 150000}, {0, 150000}};
         f.said = {{"Mbx time-out - Module A"}};
     },
     "3 acknowledge waits spent whole in one action"},
    {"the full reset's detection ends the program after its retries, naming the module",
     [](KeyVisit& h, KeyVisit& f) { DetectionGivesUp(h, f, "Reset Menu", "01111111"); }, "", "F"},
    {"a detection that ends the program at a key that does not detect every module",
     [](KeyVisit& h, KeyVisit& f) { DetectionGivesUp(h, f, "Update Menu", "01111111"); }, "the program ended",
     "G"},
    {"a boot time-out that names booted modules as not booted",
     [](KeyVisit& h, KeyVisit& f) { DetectionGivesUp(h, f, "Reset Menu", "00011111"); },
     "names a healthy module not booted", "F"},
    {"the program ended at a fatal end that names another module",
     [](KeyVisit& h, KeyVisit& f) {
         Put(h.end, 1, 1, 7, "Reset Menu");
         h.tookUs = 3 * kSec;
         f.ended = true;
         f.tookUs = 33 * kSec;
         f.said = {{"Wait QZ27T boot timeout (10111111)", "Fatal Error - Some QZ27T module not responding: 10111111"}};
     },
     "the program ended", "F"},
    {"the program ended without the detection's end",
     [](KeyVisit& h, KeyVisit& f) {
         f.ended = true;
         f.said = {{"Mbx time-out - Module A"}};
     },
     "the program ended"},
    {"a key that takes far longer than one budget",
     [](KeyVisit& h, KeyVisit& f) {
         h.tookUs = 60 * kMs;
         f.tookUs = 60 * kSec;
         f.said = {{"Mbx time-out - Module A"}};
     },
     "more than one budget per action"},
};

// The walker tells a pause, a drop of the keys typed ahead and a prompt from a wait for the
// technician by the frame of SleepMs, KeyFlush or LineInput on the stack where the keyboard
// is asked. Each is called here from inside the program, where an optimised build would
// inline it into its caller: its frame must stand there all the same, and a wait that is
// none of them (the screen's look for a key after its pause) must not look like one.
class SweepStackTest : public K7qTest {
protected:
    using Stack = SweepWalker::Stack;
    struct Probe : ScriptedKeyboard {
        std::function<bool(const Stack&)> in;
        int asked = 0, seen = 0;
        bool lastSeen = false;
        void Look() {
            ++asked;
            lastSeen = in(Stack());
            seen += lastSeen;
        }
        std::string Inkey() override {
            Look();
            return ScriptedKeyboard::Inkey();
        }
        bool KeyWaiting() override {
            Look();
            return ScriptedKeyboard::KeyWaiting();
        }
    };
    // How often the keyboard was asked while f ran, how often from within what `in` sees, and
    // whether the last time was.
    struct Asks {
        int asked, seen;
        bool lastSeen;
    };
    Asks Asked(const std::function<bool(const Stack&)>& in, const std::vector<std::string>& typed,
               const std::function<void()>& f) {
        Probe probe;
        probe.in = in;
        for (const auto& k : typed) probe.Type(k);
        SetKeyboard(&probe);
        f();
        SetKeyboard(&keys);
        return {probe.asked, probe.seen, probe.lastSeen};
    }
};

TEST_F(SweepStackTest, SeesThePauseTheDropAndThePromptWhereverTheProgramCallsThem) {
    // A loop's keys dropped after a failure: the drop asks until no key is left.
    Asks a = Asked([](const Stack& s) { return s.InFlush(); }, {"a", "b"}, [] { DropLoopKeys(); });
    EXPECT_GE(a.asked, 3);
    EXPECT_EQ(a.seen, a.asked);
    // A screen's look for a key at its own pace: its pause of 200 ms asks every 10 ms whether a
    // key came; the look itself, after it, is the screen's wait and no pause.
    a = Asked([](const Stack& s) { return s.InPause(); }, {}, [] { PollKey(200); });
    EXPECT_EQ(a.seen, 20);
    EXPECT_FALSE(a.lastSeen);
    a = Asked([](const Stack& s) { return s.InLineInput(); }, {"7", "\r"}, [] { LineInput("Lch"); });
    EXPECT_GE(a.asked, 2);
    EXPECT_EQ(a.seen, a.asked);
}

TEST(SweepJudge, CatchesWhatItClaims) {
    for (const JudgeCase& c : kJudgeCases) {
        SCOPED_TRACE(c.name);
        KeyVisit h, f;
        c.make(h, f);
        const std::string verdict =
            Judge("ModulesDie", SweepWalker::Title(h.end), c.key, f, h, {}, Device{false, 0}, nullptr, nullptr, "");
        if (*c.says)
            EXPECT_NE(verdict.find(c.says), std::string::npos) << verdict;
        else
            EXPECT_EQ(verdict, "");
    }
}

// A key held against the screen it met as well, under the fault and healthy: what the screen
// showed not read already is an earlier key's; what the key itself shows otherwise is its own.
TEST(SweepJudge, HoldsAKeyAgainstTheScreenItMet) {
    // A register grid, a quarter read at each pass: "--" as wide as the values.
    auto grid = [](Console& con, const std::string& row) {
        Put(con, 1, 1, 7, "     00 01 02 03       Dump I2C");
        Put(con, 3, 1, 7, "00   " + row);
    };
    // A run that prints a line per module; a message clears its row as it goes.
    auto log = [](Console& con, const std::string& moduleE) {
        Put(con, 1, 1, 7, "Swap 12G5 Preset 1&2 in Eepr");
        Put(con, 3, 1, 7, "QZ27t_01004_GXC.log");
        Put(con, 4, 1, 7, moduleE);
    };
    // The links a check listed, and the update that follows it, which scrolls the list up.
    auto check = [](Console& con, const std::string& link1, const std::string& row5) {
        Put(con, 1, 1, 7, "Check for Update EEPR with current hardware settings");
        Put(con, 3, 1, 7, " Mod1 LCH17   " + link1);
        Put(con, 5, 1, 7, row5);
    };
    struct Case {
        const char* name;
        const char* walk;
        Device d;
        std::function<void(KeyVisit& h, KeyVisit& f, Console& hMet, Console& fMet)> make;
        const char* says; // "": passes
    };
    // The preset swap's end: its pass (row 0: none) over the log its key wait's answer prints.
    auto swap = [](Console& con, int passRow) {
        Put(con, 1, 1, 7, "Swap 12G5 Preset 1&2 in Eepr");
        Put(con, 3, 1, 7, "Swap Prs1&2 on Module1 LCh=17");
        if (passRow > 0) Put(con, passRow, 1, 10, "All OK");
    };
    // A module that fails in the log, at a wait where the pass stands (scrolled up by the log
    // from row 6 to 5), the screen the key met showing it at `metRow`.
    auto swapLog = [&](KeyVisit& h, KeyVisit& f, Console& hMet, Console& fMet, int metRow) {
        swap(hMet, 6);
        swap(fMet, metRow);
        swap(h.end, 0);
        swap(f.end, 0);
        Console wait;
        swap(wait, 5);
        Put(wait, 7, 1, 7, "QZ27t_01004_GXC.log");
        f.shown = {{wait, "nMod=0 Cmd 0x15: ACK time out!"}};
        f.said = {{"nMod=0 Cmd 0x15: ACK time out!"}};
    };
    const Device boardA{true, 0}, moduleE{false, 4}, moduleA{false, 0};
    const Case cases[] = {
        {"the swap's pass standing at the wait of a log that fails", "ModulesDie", moduleA,
         [&](KeyVisit& h, KeyVisit& f, Console& hMet, Console& fMet) { swapLog(h, f, hMet, fMet, 6); },
         ""},
        {"a pass the swap's key wait did not show, drawn at the log's wait", "ModulesDie", moduleA,
         [&](KeyVisit& h, KeyVisit& f, Console& hMet, Console& fMet) { swapLog(h, f, hMet, fMet, 0); },
         "a verdict of all passed stays green"},
        {"a log line the fault's message cleared, at a later wait, and the swap's pass withdrawn at the end",
         "ModulesDie", moduleA,
         [&](KeyVisit& h, KeyVisit& f, Console& hMet, Console& fMet) {
             for (Console* met : {&hMet, &fMet}) {
                 swap(*met, 6);
                 Put(*met, 7, 1, 7, "Swap Prs1&2 on Module2 LCh=19");
             }
             const std::string ack = "nMod=0 Cmd 0x15: ACK time out!";
             const std::string cal = "Calibration not done! - Module E";
             Console hWait, fFails, fWait;
             for (Console* con : {&hWait, &fFails, &fWait, &h.end}) swap(*con, con == &h.end ? 6 : 5);
             swap(f.end, 0);
             for (Console* con : {&hWait, &fFails, &h.end}) Put(*con, 7, 1, 7, "QZ27t_01004_GXC.log");
             h.shown = {{hWait, cal}};
             f.shown = {{fFails, ack}, {fWait, cal}};
             h.said = {{cal}};
             f.said = {{ack, cal}};
         },
         ""},
        {"the swap's pass left standing once the log that failed is done", "ModulesDie", moduleA,
         [&](KeyVisit& h, KeyVisit& f, Console& hMet, Console& fMet) {
             swapLog(h, f, hMet, fMet, 6);
             swap(f.end, 5);
         },
         "a verdict of all passed stays green"},
        {"a grid's cells not read when the key met them", "BoardALoader", boardA,
         [&](KeyVisit& h, KeyVisit& f, Console& hMet, Console& fMet) {
             grid(hMet, "00 18 40 00");
             grid(fMet, "00 18 -- --");
             grid(h.end, "00 18 40 00");
             grid(f.end, "00 18 40 --");
             h.picCmds[0] = 16; // the grid reads the board at each pass
         },
         ""},
        {"a grid's cells the key left not read, said by no message", "BoardALoader", boardA,
         [&](KeyVisit& h, KeyVisit& f, Console& hMet, Console& fMet) {
             grid(hMet, "00 18 40 00");
             grid(fMet, "00 18 40 00");
             grid(h.end, "00 18 40 00");
             grid(f.end, "00 18 -- --");
             h.picCmds[0] = 16;
         },
         "no message names board A"},
        {"a count the key moved its row with, said by no message", "BoardALoader", boardA,
         [&](KeyVisit& h, KeyVisit& f, Console& hMet, Console& fMet) {
             for (Console* con : {&hMet, &fMet, &h.end})
                 Put(*con, 3, 1, 7, "Number of error: 255 Press any key");
             Put(f.end, 3, 1, 7, "Number of error: ---- Press any key");
         },
         "no message names board A"},
        {"a count that moved its row when the key met it", "BoardALoader", boardA,
         [&](KeyVisit& h, KeyVisit& f, Console& hMet, Console& fMet) {
             for (Console* con : {&hMet, &h.end}) Put(*con, 3, 1, 7, "Number of error: 255 Press any key");
             for (Console* con : {&fMet, &f.end}) Put(*con, 3, 1, 7, "Number of error: ---- Press any key");
         },
         ""},
        {"a line a healthy message cleared, the failing module's shown not read", "ModulesDie", moduleE,
         [&](KeyVisit& h, KeyVisit& f, Console&, Console&) {
             log(h.end, "");
             log(f.end, "QZ27t_-----_GXC.log");
             h.said = {{"Calibration for Temperature not done! - Module E"}};
             f.said = {{"nMod=4 Cmd 0x15: ACK time out!"}};
         },
         ""},
        {"a line no healthy message cleared", "ModulesDie", moduleE,
         [&](KeyVisit& h, KeyVisit& f, Console&, Console&) {
             log(h.end, "");
             log(f.end, "QZ27t_-----_GXC.log");
             f.said = {{"nMod=4 Cmd 0x15: ACK time out!"}};
         },
         "row 4 col 1 differs"},
        {"a line a healthy message cleared, shown as read", "ModulesDie", moduleE,
         [&](KeyVisit& h, KeyVisit& f, Console&, Console&) {
             log(h.end, "");
             log(f.end, "Log all GxDB Preset from EEPR  P1_OK P2_OK");
             h.said = {{"Calibration for Temperature not done! - Module E"}};
             f.said = {{"nMod=4 Cmd 0x15: ACK time out!"}};
         },
         "row 4 col 1 differs"},
        {"a key that asks the board nothing, after a check that did not read it", "BoardASilent", boardA,
         [&](KeyVisit& h, KeyVisit& f, Console& hMet, Console& fMet) {
             check(hMet, "XX  XX   YES", " Mod2 LCH17   XX  XX   YES");
             check(fMet, "..  ..", " Mod2 LCH17   XX  XX   YES");
             check(h.end, "XX  XX   YES", "WrEEPR OK");
             check(f.end, "..  ..", "WrEEPR --");
         },
         ""},
        {"a key that asks the board, after a check that did not read it", "BoardASilent", boardA,
         [&](KeyVisit& h, KeyVisit& f, Console& hMet, Console& fMet) {
             check(hMet, "XX  XX   YES", " Mod2 LCH17   XX  XX   YES");
             check(fMet, "..  ..", " Mod2 LCH17   XX  XX   YES");
             check(h.end, "XX  XX   YES", "WrEEPR OK");
             check(f.end, "..  ..", "WrEEPR --");
             h.picCmds[0] = 4;
         },
         "no message names board A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyVisit h, f;
        Console hMet, fMet;
        c.make(h, f, hMet, fMet);
        const std::string verdict =
            Judge(c.walk, SweepWalker::Title(h.end), "x", f, h, {}, c.d, &fMet, &hMet, "");
        if (*c.says)
            EXPECT_NE(verdict.find(c.says), std::string::npos) << verdict;
        else
            EXPECT_EQ(verdict, "");
    }
}

// A reading that moves at every read (the walks' temperatures) is not held to the healthy key's
// value; but one the faulty key left as the key met it, drawn as read, was kept from before
// the failure.
TEST(SweepJudge, AReadingKeptFromBeforeTheFailureIsNoReading) {
    const std::string title = "Temp Monitoring    <M> Calibrated     < > Upd";
    // Module A's reading and module B's, read anew at each pass.
    auto monitor = [&](Console& con, const std::string& a, int colour, const std::string& b) {
        Put(con, 1, 1, 7, title);
        Put(con, 20, 1, 7, "       ModA xxxxx     ModB xxxxx");
        Put(con, 21, 9, colour, a);
        Put(con, 21, 24, 10, b);
    };
    struct Case {
        const char* a;
        int colour;
        bool judged;
    } const cases[] = {
        {"30.4", 10, true},  // the reading the screen showed before the key, green
        {"30.4", 7, false},  // the same, no longer a pass
        {"----", 12, false}, // not read, said so
        {"32.4", 10, false}, // read anew: moved
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " colour " + std::to_string(c.colour));
        KeyVisit h, f, later;
        Console hMet, fMet;
        monitor(hMet, "30.4", 10, "32.8");
        monitor(fMet, "30.4", 10, "32.8");
        monitor(h.end, "31.8", 10, "33.5");
        monitor(later.end, "31.1", 10, "32.4");
        monitor(f.end, c.a, c.colour, "33.5");
        f.said = {{"nMod=0 Cmd 0x15: ACK time out!"}};
        const std::string verdict =
            Judge("ModulesDie", title, "M", f, h, {later}, Device{false, 0}, &fMet, &hMet, "");
        EXPECT_EQ(verdict.find("row 21 col 10 differs") != std::string::npos, c.judged) << verdict;
    }
    // A clock's time is not read from a device: a key cut short by its failure may leave it in
    // the second the key met.
    KeyVisit h, f, later;
    Console hMet, fMet;
    const std::string sfp = "SFP Status T9b";
    auto timed = [&](Console& con, const std::string& time) {
        Put(con, 1, 1, 10, sfp + "   Test Time: 00 " + time);
        Put(con, 5, 1, 10, "32.8");
    };
    timed(hMet, "00:00:00");
    timed(fMet, "00:00:00");
    timed(h.end, "00:00:01");
    timed(later.end, "00:00:02");
    timed(f.end, "00:00:00");
    Put(h.end, 5, 1, 10, "33.5");
    Put(f.end, 5, 1, 10, "33.5");
    EXPECT_EQ(Judge("BoardsDie", sfp, "C", f, h, {later}, Device{true, 0}, &fMet, &hMet, ""), "");
}

// The modules' voltage monitor names each row by its module's number: a healthy module's
// temperature drawn not read is another device's, the failing module's may be.
TEST(SweepJudge, TheVoltageMonitorsRowsAreTheirModules) {
    const std::string title = "QZ27T Module Voltage monitoring:";
    auto monitor = [&](Console& con, const std::string& a, const std::string& b) {
        Put(con, 1, 1, 10, title);
        Put(con, 5, 1, 7, " 1  0.908    0.962");
        Put(con, 5, 68, a == "--" ? 12 : 10, a);
        Put(con, 6, 1, 7, " 2  0.908    0.962");
        Put(con, 6, 68, b == "--" ? 12 : 10, b);
    };
    struct Case {
        const char *a, *b;
        bool judged;
    } const cases[] = {
        {"--", "23", false}, // module A, failing, not read
        {"--", "--", true},  // module B, healthy, drawn not read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        KeyVisit h, f;
        monitor(h.end, "21", "23");
        monitor(f.end, c.a, c.b);
        f.said = {{"nMod=0 Cmd 0x15: ACK time out!"}};
        const std::string verdict = Judge("ModulesDie", title, "?", f, h, {}, Device{false, 0}, nullptr, nullptr, "");
        EXPECT_EQ(verdict.find("row 6 col 68 (another device's) differs") != std::string::npos, c.judged) << verdict;
    }
}

// The genlock counter check's wraps: the field each falls in moves with the moment the check
// starts; the lines they wrap at are held.
TEST(SweepJudge, CounterCheckHoldsTheWrapsLinesNotTheirFields) {
    struct Case {
        const char* key;
        const char* now;
        bool judged;
    } const cases[] = {
        {"c", " 511:1 0:0 511:0 0:1", false},
        {"c", " 510:1 0:0 511:0 0:1", true},
        {"x", " 511:1 0:0 511:0 0:1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + c.now);
        KeyVisit h, f;
        for (Console* con : {&h.end, &f.end}) Put(*con, 1, 1, 7, "Genlock Menu:");
        Put(h.end, 20, 1, 7, " 511:0 0:1 511:1 0:0");
        Put(f.end, 20, 1, 7, c.now);
        const std::string verdict =
            Judge("ModulesDie", "Genlock Menu:", c.key, f, h, {}, Device{false, 0}, nullptr, nullptr, "");
        EXPECT_EQ(verdict.empty(), !c.judged) << verdict;
    }
}

// The boot-loader menu's verify cut short by its module: the word not read, the count not
// known and the prompt, after the module's message; a word drawn as read is held.
TEST(SweepJudge, AVerifyCutShortShowsItsWordNotRead) {
    const std::string title = "Bootloader Menu      Sx_Gp:0   Mod:0 ModA-1";
    struct Case {
        const char* name;
        const char* word;
        bool judged;
    } const cases[] = {
        {"the word not read", "Add_Byte=0FFE ExpData=39F4 FlashData=----", false},
        {"a word drawn as read", "Add_Byte=0FFE ExpData=39F4 FlashData=0000", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyVisit h, f;
        for (Console* con : {&h.end, &f.end}) Put(*con, 1, 1, 7, title);
        Put(f.end, 4, 1, 7, c.word);
        Put(f.end, 7, 1, 7, "Number of error:  ----");
        Put(f.end, 9, 1, 7, "Press any key to continue");
        f.said = {{"nMod=0 Cmd 0x12: ACK time out!"}};
        const std::string verdict = Judge("ModulesDie", title, "V", f, h, {}, Device{false, 0}, nullptr, nullptr, "");
        EXPECT_EQ(verdict.empty(), !c.judged) << verdict;
    }
}

// The detection's panel: the failing module's boot signature turned to dashes is its quiet
// look's; a healthy module's, or a signature drawn otherwise, is held.
TEST(SweepJudge, PanelLeavesOutOnlyTheFailingModulesSignature) {
    const std::string sig = "01.02-20/09/12  ", dashes = "--------------  ";
    struct Case {
        const char* name;
        int slot;
        std::string row2; // modules E-H under the fault
        bool judged;
    } const cases[] = {
        {"module F's own, dashed", 5, sig + dashes + sig + sig, false},
        {"module F failing, module G's dashed", 5, sig + sig + dashes + sig, true},
        {"module F's own, drawn otherwise", 5, sig + "01.02-20/09/13  " + sig + sig, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyVisit h, f;
        for (Console* con : {&h.end, &f.end}) {
            Put(*con, 1, 1, 7, "T9B   ID  IDE RBF PCB");
            Put(*con, 10, 1, 7, "uCMod: " + sig + sig + sig + sig);
        }
        Put(h.end, 11, 1, 7, "       " + sig + sig + sig + sig);
        Put(f.end, 11, 1, 7, "       " + c.row2);
        const std::string verdict =
            Judge("ModulesDie", "T9B   ID  IDE RBF PCB", "", f, h, {}, Device{false, c.slot}, nullptr, nullptr, "");
        EXPECT_EQ(verdict.empty(), !c.judged) << verdict;
    }
}

// The low-resolution menu's audio grab ends at the module's first read that fails, named, and
// asks for a key at once: its prompt stands where the healthy grab printed its counts. Only
// its own keys, and only with nothing drawn as read.
TEST(SweepJudge, AGrabEndedAtTheFailurePromptsAtOnce) {
    const std::string title = "Codec UnCompress     UHD:# SQ  Fpga Rd:# Video:#";
    struct Case {
        const char* name;
        const char* key;
        const char* drawn; // a line the faulty grab drew above its prompt ("": none)
        bool judged;
    } const cases[] = {
        {"the grab's prompt at once", "G", "", false},
        {"another key's", "E", "", true},
        {"a count drawn as read", "G", " 0             0             1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyVisit h, f;
        for (Console* con : {&h.end, &f.end}) Put(*con, 1, 1, 7, "Grab Audio: 16-bit per Sample");
        for (int i = 0; i < 4; ++i)
            Put(h.end, 3 + i, 1, 7, " " + std::to_string(i) + "             " + std::to_string(1601 * i));
        Put(h.end, 8, 1, 7, "Press any key to continue");
        if (*c.drawn) Put(f.end, 3, 1, 7, c.drawn);
        Put(f.end, *c.drawn ? 5 : 3, 1, 7, "Press any key to continue");
        f.said = {{"nMod=0 Cmd 0x12: ACK time out!"}};
        const std::string verdict =
            Judge("ModulesDie", title, c.key, f, h, {}, Device{false, 0}, nullptr, nullptr, "");
        EXPECT_EQ(verdict.empty(), !c.judged) << verdict;
    }
}

// A board flashed whole out of its boot loader takes the flash's time: its bytes beyond the
// healthy key's and its firmware's start; a board left in its boot loader takes one budget.
TEST(SweepJudge, AFlashOutOfTheBootLoaderTakesItsTime) {
    const std::string title = "TQVA PIC Firmware Update";
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "flashed whole" : "still in its boot loader");
        KeyVisit h, f;
        for (KeyVisit* v : {&h, &f}) Put(v->end, 1, 1, 7, title);
        h.tookUs = 32'970 * kMs;
        f.tookUs = h.tookUs + 3'600 * kMs;
        h.picHeard[5] = 771;
        f.picHeard[5] = 5'109;
        h.picCmds[5] = 105;
        f.picCmds[5] = 249;
        f.said = {{"Board F stays in its boot loader: reset the unit or switch module F off/on"}};
        KeyVisit::Shown answered;
        answered.screen = f.end;
        answered.message = f.said[0][0];
        f.shown = {answered};
        f.boardsWhole = whole ? 0xFF : 0xDF;
        const std::string verdict =
            Judge("BoardFLoader", title, "<Y>", f, h, {}, Device{true, 5}, nullptr, nullptr, "");
        EXPECT_EQ(verdict.find("it took") == std::string::npos, whole) << verdict;
    }
}

// The memory editor's pattern check cut short by its module: its verdict with the count not
// known, then its prompt, where the healthy check listed the bytes that differ; a count drawn
// as if read is held.
TEST(SweepJudge, ACheckCutShortGivesNoCount) {
    const std::string title = "#  # # # # # # # # # # # # # # # #      Hexa input";
    struct Case {
        const char* name;
        const char* key;
        const char* verdict;
        bool judged;
    } const cases[] = {
        {"the count not known", "K", "Test Fail - Ner: ----", false},
        {"the loop's pass and verdict not counted", "*", "Test Fail - Ner: ----", false},
        {"a count of what was not read", "K", "Test Fail - Ner: 8064", true},
        {"another key's", "W", "Test Fail - Ner: ----", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyVisit h, f;
        for (Console* con : {&h.end, &f.end}) Put(*con, 1, 1, 7, "Check Dpr Rnd pattern");
        for (int i = 0; i < 6; ++i) Put(h.end, 3 + i, 1, 7, std::to_string(83 + i) + "            00            4E");
        Put(h.end, 10, 1, 7, "Test Fail - Ner: 8035");
        Put(h.end, 12, 1, 7, "Press any key to continue");
        if (std::string(c.key) == "*") {
            Put(h.end, 2, 1, 7, " 1             0");
            Put(f.end, 2, 1, 7, " 1             ----");
        }
        Put(f.end, 3, 1, 7, c.verdict);
        Put(f.end, 5, 1, 7, "Press any key to continue");
        f.said = {{"nMod=7 Cmd 0x12: ACK time out!"}};
        const std::string verdict =
            Judge("ModulesDie", title, c.key, f, h, {}, Device{false, 7}, nullptr, nullptr, "");
        EXPECT_EQ(verdict.empty(), !c.judged) << verdict;
    }
}

// The interface boards' screens: the update's link lines name their module from 1 and stand
// for its board's links; a board in its boot loader that the key flashed earns its pass; a
// blank's colour shows nothing.
TEST(SweepJudge, HoldsTheBoardScreensByWhatTheirLinesStandFor) {
    auto update = [](Console& con, const std::string& modA, const std::string& modB) {
        Put(con, 1, 1, 7, "Check for Update EEPR with current hardware settings");
        Put(con, 9, 1, 7, " nMod=1 Lch=17  Upd PresDateTempMod  Upd Tool  " + modA);
        Put(con, 10, 1, 7, " nMod=2 Lch=17  Upd PresDateTempMod  Upd Tool  " + modB);
    };
    auto compare = [](Console& con, int fg) {
        Put(con, 1, 1, 7, "TQVA PIC Firmware Update");
        Put(con, 5, 1, 7, " T9B-1 A...: ");
        Put(con, 5, 14, fg, "9W8Z_A1   Comp=20  BL=03  FW=01.06 - Compare OK");
    };
    struct Case {
        const char* name;
        const char* walk;
        std::function<void(KeyVisit& h, KeyVisit& f)> make;
        const char* says; // "": passes
    };
    const Case cases[] = {
        {"the failing board's module's link not written", "BoardASilent",
         [&](KeyVisit& h, KeyVisit& f) {
             update(h.end, "WrEEPR OK", "WrEEPR OK");
             update(f.end, "WrEEPR --", "WrEEPR OK");
             f.said = {{"Zqva_ComWait - Timout Error 0-64 - Board A"}};
         },
         ""},
        {"a healthy module's link not written", "BoardASilent",
         [&](KeyVisit& h, KeyVisit& f) {
             update(h.end, "WrEEPR OK", "WrEEPR OK");
             update(f.end, "WrEEPR --", "WrEEPR --");
             f.said = {{"Zqva_ComWait - Timout Error 0-64 - Board A"}};
         },
         "row 10 col 55 (another device's) differs"},
        {"a blank after a healthy line in another colour", "BoardASilent",
         [&](KeyVisit& h, KeyVisit& f) {
             update(h.end, "WrEEPR OK", "WrEEPR OK");
             Put(h.end, 10, 57, 10, "   ");
             update(f.end, "WrEEPR --", "WrEEPR OK");
             f.said = {{"Zqva_ComWait - Timout Error 0-64 - Board A"}};
         },
         ""},
        {"a blank after a healthy line on another ground", "BoardASilent",
         [&](KeyVisit& h, KeyVisit& f) {
             update(h.end, "WrEEPR OK", "WrEEPR OK");
             update(f.end, "WrEEPR --", "WrEEPR OK");
             f.end.SetColor(7, 2);
             f.end.Locate(10, 57);
             f.end.Print(" ");
             f.said = {{"Zqva_ComWait - Timout Error 0-64 - Board A"}};
         },
         "row 10 col 57 (another device's) differs in colour"},
        {"the failing board's verdict on the row under it", "BoardsDie",
         [&](KeyVisit& h, KeyVisit& f) {
             for (KeyVisit* v : {&h, &f}) {
                 Put(v->end, 1, 1, 7, "TQVA PIC Firmware Update");
                 Put(v->end, 4, 1, 7, " T9B-1 A...: ");
                 Put(v->end, 4, 14, 14, "9W8Z_A1   Comp=20  BL=03  FW=01.05 - Make Upgrade to 0106");
             }
             Put(h.end, 5, 1, 10, "              - Verify OK");
             Put(f.end, 5, 1, 12, "              - Flash failed! Nbr of Error=----");
             f.said = {{"Zqva_ComWait - Timout Error 0-64 - Board A"}};
         },
         ""},
        {"no trace of a command the board did not answer", "BoardASilent",
         [&](KeyVisit& h, KeyVisit& f) {
             for (KeyVisit* v : {&h, &f}) Put(v->end, 1, 1, 7, "Input register add for read? 0");
             Put(h.end, 2, 1, 7, "Nbr of Data in RCV FIFO After Cmd: 0");
             Put(h.end, 3, 1, 7, "DW/DR Match not OK");
             Put(h.end, 4, 1, 7, "DW: A0 00 00 00 00 00");
             Put(h.end, 5, 1, 7, "DR: 00 00 00 00 00 00");
             Put(h.end, 6, 1, 7, "Press any key to continue");
             Put(f.end, 2, 1, 7, "Press any key to continue");
             f.said = {{"Zqva_ComWait - Timout Error 0-64 - Board A"}};
         },
         ""},
        {"the board in its boot loader, flashed whole, compared", "BoardALoader",
         [&](KeyVisit& h, KeyVisit& f) {
             compare(h.end, 10);
             compare(f.end, 10);
             f.said = {{"Board A stays in its boot loader: reset the unit or switch module A off/on"}};
             f.boardsWhole = 1;
         },
         ""},
        {"the board in its boot loader, still without its firmware, compared", "BoardALoader",
         [&](KeyVisit& h, KeyVisit& f) {
             compare(h.end, 10);
             compare(f.end, 10);
             f.said = {{"Board A stays in its boot loader: reset the unit or switch module A off/on"}};
             f.boardsWhole = 0xFE;
         },
         "a pass on the failing device's row 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyVisit h, f;
        Console met;
        c.make(h, f);
        const std::string verdict =
            Judge(c.walk, SweepWalker::Title(h.end), "x", f, h, {}, Device{true, 0}, &met, &met, "");
        if (*c.says)
            EXPECT_NE(verdict.find(c.says), std::string::npos) << verdict;
        else
            EXPECT_EQ(verdict, "");
    }
    // A dash that joins a board to its verdict, or ends its line while a message stands, is no
    // value; a dash alone where a value stands is one not read.
    const auto none = [](int, int) { return false; };
    for (const auto& [label, row, says] : std::vector<std::tuple<std::string, std::string, bool>>{
             {" T9B-1 A...: ", "9W8Z_A1   Comp=20  BL=03  FW=01.05 - Make Upgrade to 0106", false},
             {"             ", " - Verify OK", false},
             {" T9B-2 B...: ", "6J9W_A1   Comp=00  BL=03  FW=01.02 - ", false},
             {" T9B-2 B...: ", "6J9W_A1   Comp=00  BL=03  FW= - Compare OK", true},
             {" T9B-2 B...: ", "Lock: - ", true}}) {
        SCOPED_TRACE(row);
        Console healthy, faulty;
        Put(faulty, 6, 1, 7, label);
        Put(faulty, 6, 14, 10, row);
        EXPECT_EQ(GreenOverNotRead(healthy, faulty, false, true, none).empty(), !says);
    }
}

// The traffic of a board screen's key whose board failed: the screen goes back to the module it
// was on, or is left, as the healthy unit does with those keys; said by the board's message.
TEST(SweepJudge, HoldsTheTrafficOfABoardScreenLeftByWhatLeavingSends) {
    KeyVisit h, f, esc;
    for (KeyVisit* v : {&h, &f, &esc}) Put(v->end, 1, 1, 7, "T9B_6J9W Mxxxxx    115K");
    for (KeyVisit* v : {&f, &esc}) {
        v->modCmds[1] = 65;
        v->modWrote[1] = {2, 3, true, {1, 2}};
        v->picCmds[1] = 1;
        v->picActed[1] = {1, 7, true, {7}};
    }
    f.said = {{"Board A stays in its boot loader: reset the unit or switch module A off/on"}};
    // Leaving re-detects every board: it takes a while.
    h.tookUs = 66 * kMs;
    esc.tookUs = 5 * kSec;
    f.tookUs = h.tookUs + esc.tookUs + 100 * kMs;
    const Device boardA{true, 0};
    EXPECT_EQ(Judge("BoardALoader", "T9B_6J9W Mxxxxx", "\xff;", f, h, {}, boardA, nullptr, nullptr, "", nullptr,
                    nullptr, {&esc}),
              "");
    // Without the leaving, the same is the key's own traffic and time.
    const std::string alone = Judge("BoardALoader", "T9B_6J9W Mxxxxx", "\xff;", f, h, {}, boardA, nullptr, nullptr, "");
    EXPECT_NE(alone.find("it sent module B 65 commands"), std::string::npos) << alone;
    EXPECT_NE(alone.find("more than one budget per action"), std::string::npos) << alone;
    // Not said: the same traffic is the key's own.
    f.said.clear();
    EXPECT_NE(Judge("BoardALoader", "T9B_6J9W Mxxxxx", "\xff;", f, h, {}, boardA, nullptr, nullptr, "", nullptr,
                    nullptr, {&esc})
                  .find("it sent module B 65 commands"),
              std::string::npos);
    // Said, and more than leaving sends: a write leaving does not make.
    f.said = {{"Board A stays in its boot loader: reset the unit or switch module A off/on"}};
    f.modWrote[1] = {3, 12, true, {1, 2, 9}};
    EXPECT_NE(Judge("BoardALoader", "T9B_6J9W Mxxxxx", "\xff;", f, h, {}, boardA, nullptr, nullptr, "", nullptr,
                    nullptr, {&esc})
                  .find("it wrote to module B what the healthy key does not"),
              std::string::npos);
}

// A key that goes back to the screen it was opened from (Esc from a register screen to its
// menu) is held against that screen as it was left: a line that differed there already (the
// board's identity not read when the menu opened, named then) is that earlier key's; a cell
// that did not differ then is the key's own.
TEST(SweepJudge, HoldsAKeyThatGoesBackAgainstTheScreenItWasOpenedFrom) {
    auto menu = [](Console& con, const std::string& board, int fg) {
        Put(con, 1, 1, 7, "TQVA DF410 Menu");
        Put(con, 3, 1, 7, "Board: " + board);
        Put(con, 5, 1, 7, "Module B ");
        Put(con, 5, 10, fg, "1.20V");
    };
    Console leftH, leftF, regsH, regsF;
    menu(leftH, "T9B-6J9W", 10);
    menu(leftF, "Unknown", 10);
    for (Console* regs : {&regsH, &regsF}) {
        Put(*regs, 1, 1, 7, "DF410 registers");
        Put(*regs, 3, 1, 7, "R00 12 34 56 78 9A BC DE F0");
        Put(*regs, 5, 1, 7, "R10 12 34 56 78 9A BC DE F0");
    }
    const std::string parentSig = SweepWalker::Signature(leftH);
    const Device board{true, 7};
    for (const bool redHealthyCell : {false, true}) {
        SCOPED_TRACE(redHealthyCell ? "a healthy cell drawn red" : "the menu as it was left");
        KeyVisit h, f;
        menu(h.end, "T9B-6J9W", 10);
        menu(f.end, "Unknown", redHealthyCell ? 12 : 10);
        const std::string verdict = Judge("BoardHSilent", "DF410 registers", "\x1b", f, h, {}, board, &regsF, &regsH,
                                          parentSig, &leftF, &leftH);
        if (redHealthyCell) {
            EXPECT_NE(verdict.find("row 5 col 10 (another device's) differs in colour"), std::string::npos) << verdict;
        } else {
            EXPECT_EQ(verdict, "");
            // Held against the register screen alone, the board line is a difference no message
            // named.
            EXPECT_NE(Judge("BoardHSilent", "DF410 registers", "\x1b", f, h, {}, board, &regsF, &regsH, parentSig)
                          .find("no message names board H"),
                      std::string::npos);
        }
    }
}

// The start-up is judged as a key: healthy at power-up it says nothing; a device faulty from
// power-up that it talks to is named once, and by nothing else; one it does not talk to may go
// unnamed.
TEST(SweepJudge, HoldsTheStartUpAsAKey) {
    KeyVisit fitted; // the start-up asks board A, not board E
    fitted.picCmds[0] = 3;
    struct Case {
        const char* name;
        std::vector<std::string> said;
        StartUpFault fault;
        int slot;
        const char* says; // "": passes
    };
    const Case cases[] = {
        {"a healthy unit says nothing", {}, StartUpFault::None, 0, ""},
        {"a unit healthy at power-up gives a message", {"Board A not answering"}, StartUpFault::None, 0,
         "the start-up said [Board A not answering]"},
        {"a board the start-up asks, named once", {"No Tqva Board Detected - Board A"}, StartUpFault::Board, 0, ""},
        {"a board the start-up asks, not named", {}, StartUpFault::Board, 0, "0 messages where one naming board A"},
        {"a board the start-up asks, named twice", {"Zqva_PIC bad ack - Board A", "No Tqva Board Detected - Board A"},
         StartUpFault::Board, 0, "2 messages"},
        {"another device named", {"No Tqva Board Detected - Board B"}, StartUpFault::Board, 0, "1 messages"},
        {"a board the start-up does not ask", {}, StartUpFault::Board, 4, ""},
        {"a module without power: an empty slot", {}, StartUpFault::PowerPicSilent, 0, ""},
        {"a module without power named", {"QZ27T module not detected - Module A"}, StartUpFault::PowerPicSilent, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string verdict = JudgeStartUp(c.said, c.fault, c.slot, fitted);
        if (*c.says)
            EXPECT_NE(verdict.find(c.says), std::string::npos) << verdict;
        else
            EXPECT_EQ(verdict, "");
    }
}

// A legend row (whose cells the judge does not hold as values) is one that names a key in
// brackets, one to twelve characters long without a blank.
TEST(SweepJudge, TellsALegendRowByTheKeysItNames) {
    const std::pair<const char*, bool> kRows[] = {
        {" <W>Wr32 <R>Res", true},        {"<F1-F8> Module: 3", true},   {"x <Up> y", true},
        {"<123456789012>", true},         {"<1234567890123>", false},    {"<>", false},
        {"< W>", false},                  {"a < b > c", false},          {"<<W>", true},
        {"Temp 41 C  Volt 3.30 V", false}, {"<W", false},                 {"W>", false},
    };
    for (const auto& [row, legend] : kRows) EXPECT_EQ(HasKeyLegend(row), legend) << '"' << row << '"';
}

// A board's power-up faults are walked on the screens a byte reached it on the way to, and on
// those with a key that sends it one; a start-up that sends it one reaches every screen.
TEST(SweepJudge, WalksABoardsPowerUpFaultWhereAByteReachesTheBoard) {
    // The main menu (0) opens 1 and 2 and 3; 1 opens 4, which opens 5; 2 opens 6.
    struct Walked {
        std::vector<SweptScreen> screens;
        std::map<std::pair<int, int>, HealthyKey> keys;
        KeyVisit start;
    } u;
    const int kParent[] = {-1, 0, 0, 0, 1, 4, 2};
    for (int id = 0; id < 7; ++id) {
        SweptScreen sc;
        sc.id = id;
        sc.parent = kParent[id];
        sc.key = id; // the key of its parent that opens it
        u.screens.push_back(sc);
        for (int k = 0; k < 8; ++k) u.keys[{id, k}] = HealthyKey{};
    }
    const int board = 2;
    auto swept = [&] {
        std::string out;
        const auto sweeps = BoardReached(u, board);
        for (int id = 0; id < 7; ++id) out += sweeps(id) ? '1' : '0';
        return out;
    };
    EXPECT_EQ(swept(), "0000000");
    // The key of screen 1 that opens 4 sends the board a byte: 4 and 5 below it are reached
    // the same way, 1 itself as that key's screen.
    u.keys[{1, 4}].picHeard[board] = 3;
    EXPECT_EQ(swept(), "0100110");
    // Another board's bytes reach nothing of this one's.
    u.keys[{2, 6}].picHeard[board + 1] = 1;
    EXPECT_EQ(swept(), "0100110");
    // A key of screen 6 that sends it a byte and opens nothing: 6 alone.
    u.keys[{6, 7}].picHeard[board] = 1;
    EXPECT_EQ(swept(), "0100111");
    u.start.picHeard[board] = 1;
    EXPECT_EQ(swept(), "1111111");
}

// No entry of what the walks leave out leaves out a whole screen: each names its rows.
// An entry names the message or the rows it leaves out; a block of rows leaves out at most an
// eighth of the screen, unless only the digits there, which move, are left out.
TEST(SweepJudge, EveryLeftOutEntryNamesItsRows) {
    for (const LeftOut& l : kLeftOut) {
        const int cols = (l.to ? std::min(l.to, kConCols) : kConCols) - std::max(1, l.from) + 1;
        const int cells = l.top > 0 ? (l.bottom - l.top + 1) * cols : 0;
        EXPECT_TRUE(l.message != nullptr || (l.row != nullptr && *l.row != '\0') ||
                    (l.top > 0 && (l.digitsOnly || cells <= kConRows * kConCols / 8)))
            << l.screen << " (" << l.walk << ", key '" << l.key << "'): " << l.why << ", " << cells << " cells";
    }
}

// The field timing log's counts and stamps move with the time the start-up took: their digits
// are left out, the sample's head before them, the separators and a value not read are judged.
TEST(SweepJudge, TheFieldTimingLogLeavesOutItsDigitsOnly) {
    const std::string title = "Codec UnCompress     UHD:# SQ  Fpga Rd:# Video:#";
    const std::string h = "03 F1 L012 FCNT:00000213  0:003.00001234.00056.00078  1:003.00001240.00056.00079";
    const std::string v = "03 F0 L012 FCNT:00000219  0:004.00001299.00056.00078  1:---.--------.-----.-----";
    const auto out = LeftOutCells("ModulesDie", title, "*", 5, h, v);
    for (int c = 1; c <= kConCols; ++c) {
        const bool digits = c >= 19 && Digit(h, c) && Digit(v, c);
        EXPECT_EQ(out[c], digits) << "column " << c << ": '" << h[c - 1] << "' / '" << v[c - 1] << "'";
    }
    EXPECT_FALSE(LeftOutCells("ModulesDie", title, "*", 1, h, v)[20]) << "the title row is judged";
    EXPECT_FALSE(LeftOutCells("ModulesDie", title, "V", 5, h, v)[20]) << "another key's screen is judged";
}

// The judge on the walker's own records of a small program of screens, as the walks take them:
// a menu whose key V reads a register of modules A and B and shows each as read or not before
// "Press any key to continue", as the program's result screens do. Module A dies at the key's
// first command. Each variant of the program puts back one fault the judge claims to catch;
// the sound one passes.
enum class Tiny {
    Sound,
    MessageTwice,   // the failure said again, the same text
    NoticeAfter,    // a notice of its own, white on blue, after the failure
    GreenTail,      // the value not read drawn "1----", its dashes green
    OtherNotRead,   // module B, healthy, drawn not read too
    PassOnFailing,  // module A's verdict "OK", green, its value not read
};
Tiny gTiny = Tiny::Sound;

int TinyProgram() {
    gModAct = 0xFF;
    gDprPage = gDprAccType = -1;
    for (;;) {
        Cls();
        Color(7, 0);
        PrintLn("Tiny Voltage Menu");
        Locate(20, 1);
        Print("<V> Voltages");
        std::string key;
        WaitKey(key);
        if (key != "V") continue;
        Cls();
        PrintLn("Voltages of the modules");
        bool aRead = true;
        for (int m : {0, 1}) {
            int s = m;
            VSelMod(s);
            uint32_t v = 0;
            bool read = VRd32(0x1000, v);
            if (m == 0) aRead = read;
            if (!read && gTiny == Tiny::MessageTwice)
                ErrMsg("nMod=0 Cmd 0x" + HexZ(static_cast<uint32_t>(gDprStatus.cmd), 2) + ": ACK time out!");
            if (!read && gTiny == Tiny::NoticeAfter) NoteAWhile("Module A left out");
            if (m == 1 && !aRead && gTiny == Tiny::OtherNotRead) read = false;
            Locate(4 + m, 1);
            Color(7, 0);
            Print(std::string("Module ") + char('A' + m) + "  ");
            if (read) {
                Color(10, 0);
                Print("1.20V  OK");
                continue;
            }
            if (gTiny == Tiny::GreenTail) {
                Print("1");
                Color(10, 0);
                Print("----");
            } else {
                Color(12, 0);
                Print("-----");
            }
            Color(gTiny == Tiny::PassOnFailing ? 10 : 12, 0);
            Print(gTiny == Tiny::PassOnFailing ? "  OK" : "  Error");
        }
        Color(7, 0);
        PressAnyKey();
    }
}

class SweepJudgeWalkTest : public SweepTest {
protected:
    void UseUnitRunning() {
        UseScenario("{}");
        SetConsolePresenter(&log);
    }
    // A walk's records go beside the program's working tree, which each key's copy puts back.
    std::string Records(const std::string& name) const {
        return (tmp.parent_path() / (name + "-" + std::to_string(getpid()))).string();
    }
    // The verdict of the judge on key V, walked healthy and with module A dying at its first
    // command, each in a walk of the walker's own.
    std::string VerdictOnV() {
        const auto keys = SweepKeys();
        const int v = static_cast<int>(std::find(keys.begin(), keys.end(), "V") - keys.begin());
        const auto atMenu = [](const Console& con) { return con.RowText(1).rfind("Tiny Voltage Menu", 0) == 0; };
        WalkPlan healthy;
        healthy.discover = true;
        healthy.maxDepth = 0;
        healthy.presses = [v](int, int key) { return key == v; };
        std::vector<SweptScreen> screens;
        std::vector<KeyVisit> hv;
        // A unit whose modules run from the start: the small program detects nothing.
        UseUnitRunning();
        RunWalk(healthy, Records("tiny-healthy"), screens, hv, false, TinyProgram, atMenu);
        std::map<std::pair<int, int>, HealthyKey> followed;
        const KeyVisit *h = nullptr, *hStart = nullptr;
        for (const auto& x : hv) {
            if (x.key == v) h = &x;
            if (x.key < 0) hStart = &x;
            if (x.key >= 0) followed[{x.screen, x.key}] = HealthyKey{x.inert, x.modCmds, x.picCmds, x.pwrCmds, x.picHeard};
        }
        if (!h || !hStart)
            return "the healthy walk did not press V (" + std::to_string(hv.size()) + " visits, " +
                   std::to_string(screens.size()) + " screens)";
        WalkPlan faulty;
        faulty.screens = &screens;
        faulty.healthy = &followed;
        faulty.variant = "ModulesDie";
        faulty.ownRecorded = false;
        faulty.presses = healthy.presses;
        faulty.faults = [this](const HealthyKey&) {
            return std::vector<KeyFault>{{"M0 module A dying at its command 1", [this] { unit().module(0).DieAfter(0); }}};
        };
        std::vector<SweptScreen> none;
        std::vector<KeyVisit> fv;
        UseUnitRunning();
        RunWalk(faulty, Records("tiny-faulty"), none, fv, false, TinyProgram, atMenu);
        const KeyVisit *f = nullptr, *fStart = nullptr;
        for (const auto& x : fv) {
            if (x.key == v) f = &x;
            if (x.key < 0) fStart = &x;
        }
        if (!f || !fStart) return "the faulty walk did not press V";
        return Judge("ModulesDie", screens[0].title, "V", *f, *h, {}, Device{false, 0}, &fStart->end, &hStart->end, "");
    }
};

TEST_F(SweepJudgeWalkTest, CatchesInTheWalkersOwnRecords) {
    const struct {
        Tiny tiny;
        const char* says; // "": passes
    } kCases[] = {
        {Tiny::Sound, ""},
        {Tiny::MessageTwice, "2 messages in one action"},
        {Tiny::NoticeAfter, "2 messages in one action"},
        {Tiny::GreenTail, "green over a value not read at row 4"},
        {Tiny::OtherNotRead, "row 5 col 11 (another device's) differs"},
        {Tiny::PassOnFailing, "a pass on the failing device's row 4"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.tiny));
        gTiny = c.tiny;
        const std::string verdict = VerdictOnV();
        if (*c.says)
            EXPECT_NE(verdict.find(c.says), std::string::npos) << verdict;
        else
            EXPECT_EQ(verdict, "");
    }
    gTiny = Tiny::Sound;
}

} // namespace
} // namespace k7q::test
