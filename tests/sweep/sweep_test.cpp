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
#include "hwaccess/ifdefs.h"
#include "support/settingfields.h"
#include "sweep/walker.h"
#include "ui/textparse.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <optional>
#include <regex>

namespace k7q::test {
namespace {

// Whether the walks type at prompts (K7Q_SWEEP_PROMPTS=1): each prompt the program reads a
// line at is then a screen of its own, its keys the answers. It multiplies the screens, and the
// walks' time with them, so it is asked for, not the default.
bool Prompts() {
    const char* env = std::getenv("K7Q_SWEEP_PROMPTS");
    return env && std::strcmp(env, "1") == 0;
}
// The screens the whole sweep reached when these counts were last raised, which is done by
// hand when screens are added: a whole walk that reaches fewer has lost a screen (a key that no
// longer opens it, or a screen told apart no more). One count for the walk that leaves prompts
// alone, one for the walk that types at them. A quick turn (K7Q_SWEEP_SCREENS,
// K7Q_SWEEP_DEPTH) walks part of the program and is not held to either.
constexpr size_t kScreensFloor = 136;
constexpr size_t kScreensFloorWithPrompts = 498;
bool QuickTurn() {
    return std::getenv("K7Q_SWEEP_SCREENS") || std::getenv("K7Q_SWEEP_DEPTH");
}

// The keys come this far apart on the virtual clock: a screen that runs passes between keys
// shows the key's effect on its next pass.
const uint64_t kGapUs =
    (std::getenv("K7Q_SWEEP_GAP_MS") ? std::atoi(std::getenv("K7Q_SWEEP_GAP_MS")) : 60) * kMs;
// No key may keep the program longer than this (virtual time), answers to its messages
// included: the longest healthy key (a firmware update of every module) takes far less.
constexpr uint64_t kKeyLimitUs = 900 * kSec;

// Error messages a healthy unit gives, each with the reason it must (none today).
struct HealthySays {
    const char* text;
    const char* why;
};
const HealthySays kHealthySays[] = {
    // Files the program looks for that it does not come with (they are not in data/): the
    // OSD font of the PC screen's font key and the TQVA board's test firmware. The message
    // is what a technician without them must see.
    {"Osd_LdFont - Font file missing or short, not loaded: CG2412.BIN", "the OSD font is not shipped"},
    {"T9bTqva_Pic_Tst.dat File not found!", "the TQVA board's test firmware is not shipped"},
    // The PC screen's board key on the MACOM board of slot H: the key serves the other board
    // types, and says so of this one.
    {"Board Type not Managed: T06_A1", "the key does not serve the MACOM board type"},
    // A question in the message colours (Enter answers its default, N), not an error.
    {"Write dummy data [N]", "a question"},
    // The technician's own choice refused: output standards 8-F of the generator menu do
    // not exist, and key H of the ZQVA top menu selects the sister board (select word
    // 0x1001), which reaches no UART of this rack.
    {"T9b_GenGlkPh_Minus1L Warning: OutStd = 0x000", "a standard the generator has not"},
    // A board chosen by its F-key on a screen for a chip that board type does not carry: the
    // ZQVA menu's DF410 keys and the GS menu on the TQVA, LMH and MACOM boards, and the TQVA
    // GS menu on the LMH and MACOM boards.
    {"No DF410 on this Brd", "the board chosen carries no DF410"},
    {"No GS on this Brd", "the board chosen carries no GS chip"},
    {"Invalid module selected", "the menu does not serve the board type chosen"},
    // Modules E-H of the shipped unit never had their temperature record burnt (kept so that
    // the paths without one can be rehearsed): the IP test's tables and logs say once per key
    // that a calibration is missing, as on any such module.
    {"Calibration for Temperature not done!", "modules E-H carry no temperature record"},
    // Keys 1 and 2 of the DF410 menu and Shift+F2 of the boot-loader menu choose the sister
    // board on module A's second UART (select word 0x1001, taken as 0x1000), which this rack
    // does not have, as with key H of the top menu.
    {"Board A monitor link", "the sister board's UART, not in this rack"},
    // Key T of the DF410 menu watches the SFP cage of an RWN board; the rack's ZQVA boards
    // are of another type.
    {"No RWN detected", "the rack has no RWN board"},
    // Keys C and D of the module PIC menu send a boot-loader erase without entering the boot
    // loader first (R does): a PIC running its application ignores it, and the link's time-out
    // naming the module is the action's one message.
    {"PicRcv TimeOut nMod=0", "an erase sent to a PIC outside its boot loader"},
    // Keys 0 and 1 of the ZQVA boot-loader menu erase the boot loader's own pages (byte
    // addresses 0x000 and 0x200, below what a firmware update touches): it refuses them.
    {"Zqva_PIC_ErasePg bad ack!", "the boot loader keeps its own pages"},
    // Esc typed while the encoder is awaited: the technician is told where it stood.
    {"Encoder wait left with Esc", "the technician left the wait"},
    {"Zqva_DetectBrd - Invalid value for Sx: 0x1001", "the sister board's select word"},
    // The TQVA menu's G opens the DF410 screen on the board of the module chosen whatever its
    // type; on the MACOM board of slot H the chips its keys address are not there, and the
    // transfers say so. Its 10G key is a rate mode the program does not set up.
    {"I2C error 30 - Board H", "the MACOM board carries no DF410"},
    {"I2CEprDump - I2C Device (Add=A0) not responding!", "no SFP EEPROM behind the MACOM board's DF410 bus"},
    {"I2CDump - I2C Device (Add=6E) not responding!", "no DF410 on the MACOM board"},
    {"G mode to be done - Alternative Make reset", "the rate mode the program does not set up"},
    // The ZQVA DF410 menu on the ZQVA board of slot A, which carries no I2C device: key 3 (not
    // in its legend) initialises a channel at bus 2, address 0x30, and the I2C dump of key U
    // reads address 0x30 of bus 0; the transfers say the device is not there.
    {"I2C error  Add30 Bus0", "the ZQVA board of slot A carries no I2C device"},
};

// What a walk costs the processor: this process and every copy of the program it took (each
// copy waited for by the one it was taken from), user and system time apart. The system time
// is mostly the copies' own taking: page tables copied, pages faulted in again.
struct Cost {
    double user = 0, system = 0;
    static Cost Now() {
        rusage self{}, copies{};
        getrusage(RUSAGE_SELF, &self);
        getrusage(RUSAGE_CHILDREN, &copies);
        auto secs = [](const timeval& a, const timeval& b) {
            return double(a.tv_sec + b.tv_sec) + double(a.tv_usec + b.tv_usec) / 1e6;
        };
        return {secs(self.ru_utime, copies.ru_utime), secs(self.ru_stime, copies.ru_stime)};
    }
    // The cost since `from`, as the walk prints it.
    std::string Since(const Cost& from) const {
        char text[96];
        std::snprintf(text, sizeof text, "cost: %.1f s user, %.1f s system", user - from.user, system - from.system);
        return text;
    }
};

bool AtMainMenu(const Console& con) {
    return con.RowText(14).find("Tst ZJ TSD") != std::string::npos;
}

// The healthy walk of this program, found once per process (the ctest test of the discovery
// leaves it in a file the fault tests read instead).
struct Healthy {
    std::vector<SweptScreen> screens;
    std::map<std::pair<int, int>, KeyVisit> now, later;
    std::map<int, Console> start; // each screen as its keys met it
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
        Use([](auto&) {});
        SetConsolePresenter(&log);
    }
    // Messages only: the progress lines of a detection share the notices' colours.
    MessageLog log;

    // Runs a walk on the unit as it is now; the records it left.
    // The records file is removed once read, unless kept.
    void RunWalk(const WalkPlan& plan, const std::string& records, std::vector<SweptScreen>& screens,
                 std::vector<KeyVisit>& visits, bool keep = false) {
        std::filesystem::remove(records);
        std::ofstream(records, std::ios::binary).flush();
        SweepWalker walker(plan, records, unit(), log, clock, tmp, AtMainMenu, kGapUs, kKeyLimitUs);
        SetKeyboard(&walker);
        SetPorts(&walker.traffic_);
        const bool ok = walker.Walk([this] { return RunProgram(); });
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
    if (!QuickTurn())
        EXPECT_GE(h.screens.size(), Prompts() ? kScreensFloorWithPrompts : kScreensFloor)
            << "fewer screens than the sweep last reached";
    std::ostringstream bad;
    uint64_t longest = 0;
    for (const auto* runs : {&h.now, &h.later})
        for (const auto& [at, v] : *runs) {
            longest = std::max(longest, v.tookUs);
            const std::string where = "screen " + std::to_string(at.first) + " [" + Path(h, at.first, keys) +
                                      "] key '" + KeyName(keys[at.second]) + "' (" + v.variant + "): ";
            // At a prompt, an entry it does not take is refused once by the program (or by the
            // device it was for): the one message of its action.
            static const size_t kRealKeys = EveryKey().size();
            const size_t answer = static_cast<size_t>(at.second) - kRealKeys;
            const bool refused = answer < kPromptAnswers && AnswerRefused(static_cast<int>(answer));
            for (const auto& a : v.said)
                for (const auto& m : a)
                    if (!(refused && a.size() == 1) && std::none_of(
                            std::begin(kHealthySays), std::end(kHealthySays),
                            [&](const HealthySays& s) { return m.find(s.text) != std::string::npos; }))
                        bad << where << "a healthy unit said [" << m << "]\n";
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
    } kind;
    int slot; // the board or module of a power-up fault
};
const FaultWalk kWalks[] = {
    {"ModulesDie", FaultWalk::ModulesDie, -1},
    {"BoardsDie", FaultWalk::BoardsDie, -1},
    {"BoardALoader", FaultWalk::Loader, 0},
    {"BoardASilent", FaultWalk::Silent, 0},
    {"BoardELoader", FaultWalk::Loader, 4},
    {"BoardESilent", FaultWalk::Silent, 4},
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
};
// A module whose power PIC is silent from power-up stays off, and start-up, which cannot tell
// it from an empty slot, goes on without it: its walk is held against the same screens and keys
// walked first on the same unit without that module, not against the fully fitted unit, whose
// every list of modules and default choice of module differs.
void WithoutModule(nlohmann::json& sc, int slot) {
    sc["modules"]["slots"][std::to_string(slot)]["fitted"] = false;
}
// The modules and boards that fail in the walks of their kind: in the walk's shard `index`, the
// first, a middle and the last module slot, and a board of each type (the ZQVA boards A-D, the
// TQVA boards E-F, the LMH board G and the MACOM board H); each shard turns the slots on by its
// index, so that four shards of a walk together fail every module and every board slot. Run
// whole (one shard), the walk fails modules A, D and H and boards A, E, G and H.
std::vector<int> FailingModules(int index) {
    return {index % 8, (3 + index) % 8, (7 + index) % 8};
}
std::vector<int> FailingBoards(int index) {
    return {index % 4, 4 + index % 2, 6, 7};
}
// The power-up faults of these boards are swept everywhere; those of the others on the
// screens whose keys talk to them.
const int kBoardsEverywhere[] = {0, 4};

// What the fault walks leave out, each for its reason: on screens whose title holds `screen`,
// in walks whose name holds `walk` ("": any), for a key ("": any), either a message or a
// written file whose text holds `message`, or (message nullptr) the rows of the key's screen
// that start with `row`, leading blanks aside ("": every row).
struct LeftOut {
    const char* walk;
    const char* screen;
    const char* key;
    const char* row;
    const char* message;
    const char* why;
    // Whether the entry holds for this walk, screen and key.
    bool Holds(const std::string& walkName, const std::string& title, const std::string& keyName) const {
        return walkName.find(walk) != std::string::npos && title.find(screen) != std::string::npos &&
               (!*key || keyName == key);
    }
};
// (An entry for "Modules" holds for every walk that fails modules at a key: dying, dropping out,
// refusing, or dying with their board; "Boards" for those that fail boards at a key.)
const LeftOut kLeftOut[] = {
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
    {"Silent", "Select Path and File name for PIC", "", "No Tqva Board Detected", nullptr,
     "back at the boot loader menu, whose board line says the board was not found, as when it opened"},
    {"Board", "Menu TQVA", "X", "Module ", nullptr,
     "the count of bytes a module's UART got back through its board: a board that does not answer loops "
     "none back, and the verdict is Error either way (the test needs a loop plug)"},
    {"Board", "Menu TQVA", "x", "Module ", nullptr, "the same, for the lower-case key"},
    {"Board", "Menu TQVA", "*", "", nullptr,
     "the board's own menu does not open for a board that did not answer: its one message said so"},
    // Progress and live values that move with what the key got done.
    {"", "TEST EEPROM", "T", "TEST EEPROM", nullptr,
     "the block counter at the title's end shows how far the run got before the failure"},
    {"", "TEST EEPROM", "t", "TEST EEPROM", nullptr, "the same, for the lower-case key"},
    {"Board", "DsEye", "", "HEO/VEO", nullptr,
     "the eye screen's count of its updates at the legend row's end moves with the time the start-up "
     "took with a board faulty"},
    {"Modules", "Test memory access", "", "<Z> IO Add:", nullptr,
     "the base board's index register, read live: it holds the last index the key's accesses used"},
    {"Modules", "Y5 link status", "", "", nullptr,
     "a live screen whose rows roll: the Y5 side's link flag to a module that stopped is down, and the "
     "rows below the module are drawn at the next pass"},
    {"Modules", "Detect HW", "6", "", nullptr, "the Y5 link status screen, opened by this key"},
    {"Modules", "SFP Status", "Y", "", nullptr, "a live screen whose rows roll with its test time"},
    {"Modules", "PTP Registers", "", "", nullptr,
     "the PTP loop's samples are clock values; the module that stopped has its own line"},
    {"Modules", "Tst Cod Lnk", "5", "", nullptr,
     "the boot-file transfer's verdict turns to Failed and the dying module's bit shows in the list of "
     "modules without their file: the step's own verdict, not a reading"},
    {"Modules", "Voltage monitoring", "", "", nullptr,
     "the power screen reads temperatures only from a module whose FPGA runs, and shows dashes otherwise: "
     "it powers FPGAs down and up itself, so an FPGA not running is a state it shows"},
    {"", "Codec UnCompress", "*", "", nullptr,
     "the field timing prints its samples as the video's fields come: a board that carries no video, or a "
     "module that stopped, leaves it at another sample when the key's action ends"},
    {"Modules", "UHD 1-2", "Z", "PMA_ADJ:", nullptr,
     "the loop prints the output standard over the end of the version text at each pass; a pass the "
     "failure ended leaves the version standing"},
    // Loops and runs whose output moves with the time a failed command took.
    {"Modules", "Reset Menu", "", "", nullptr,
     "the reset menu's stress loops stand at another step when the action ends (a failed command's "
     "time-out takes its time)"},
    {"Modules", "ResEr <Z>IniGX", "", "", nullptr, "the same, for the reset loop's own screen"},
    {"Modules", "ZQVA Top Menu", "L", "", nullptr,
     "the TQVA link check counts its passes, fewer when a pass waited out a failed command"},
    {"Modules", "ZQVA Top Menu", "l", "", nullptr, "the same, for the lower-case key"},
    {"Modules", "Burn Temperature History", "Y", "", nullptr,
     "the burn asks before overwriting each module's record: with the first module left out, the "
     "question stands at the next one"},
    {"Modules", "T9B Test IP", "", "", nullptr,
     "the IP test prints and logs each module in turn: the failed module's lines are left out or end in "
     "Error, and the rest move up"},
    {"Modules", "T9B Test IP", "", nullptr, "GXC.log",
     "the log of the module that failed holds the presets it gave and \"RdEepr Error\" for the one it did "
     "not"},
};

bool LeftOutCase(const std::string& walk, const std::string& title, const std::string& key,
                 const std::string& message) {
    for (const LeftOut& l : kLeftOut)
        if (l.message != nullptr && l.Holds(walk, title, key) && message.find(l.message) != std::string::npos)
            return true;
    return false;
}

// Whether a row of a key's screen is left out of the comparison: it starts with the text of an
// entry of kLeftOut, on the healthy screen or on the faulty one.
bool LeftOutRow(const std::string& walk, const std::string& title, const std::string& key,
                const std::string& healthyRow, const std::string& faultyRow) {
    auto starts = [](const std::string& row, const char* text) {
        const size_t b = row.find_first_not_of(' ');
        return row.compare(b == std::string::npos ? row.size() : b, std::strlen(text), text) == 0;
    };
    for (const LeftOut& l : kLeftOut)
        if (l.message == nullptr && l.Holds(walk, title, key) &&
            (starts(healthyRow, l.row) || starts(faultyRow, l.row)))
            return true;
    return false;
}

// How the failing device may be named in a message.
bool NamesDevice(const Device& d, const std::string& msg) {
    if (d.withBoard && NamesDevice(Device{true, d.slot}, msg)) return true;
    const char L = char('A' + d.slot);
    const std::string n = std::to_string(d.slot + 1);
    std::vector<std::string> names;
    if (d.board) {
        names = {std::string("Board ") + L, std::string("board ") + L, std::string("Board-") + L};
    } else {
        names = {"nMod=" + std::to_string(d.slot),
                 std::string("Module ") + L,
                 std::string("Module-") + L,
                 std::string("Module_") + L,
                 std::string("module ") + L,
                 "Mod-" + n,
                 "Mod" + n,
                 "MOD" + n,
                 "Module " + n,
                 "module " + n,
                 // Its serial number, which the simulated unit gives the module of slot s as
                 // 1001 + s: "Mod 1 (SN01001)", the log "QZ27t_01001_GXC.log".
                 "SN0" + std::to_string(1001 + d.slot),
                 "_0" + std::to_string(1001 + d.slot) + "_"};
        // The detection names the modules by a pattern of the eight slots, A first: '0' (or
        // '-') for one that did not boot.
        static const std::regex kSlots(R"((^|[^-01])([-01]{8})($|[^-01]))");
        std::smatch m;
        if (std::regex_search(msg, m, kSlots) && (m[2].str()[d.slot] == '0' || m[2].str()[d.slot] == '-'))
            return true;
    }
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& x) { return msg.find(x) != std::string::npos; });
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

// A key named in a legend: "<W>", "<F1-F8>", "<Up>".
const std::regex& KeyLegend() {
    static const std::regex k("<[^<> ]{1,12}>");
    return k;
}

// A file the healthy key writes otherwise when pressed a while later (a temperature taken as
// it runs): its bytes are not the fault's.
bool FileMovesWithTheClock(const WrittenFile& healthy, const std::vector<KeyVisit>& laters) {
    for (const auto& later : laters)
        for (const auto& f : later.files)
            if (f.name == healthy.name && f.hash != healthy.hash) return true;
    return false;
}

// A file that differs from the healthy key's only where it says that something was not read:
// no line the healthy file has not, and in each line every character that differs a dash, a
// blank or a dot (a line that ends early wrote less).
bool OnlyNotRead(const WrittenFile& faulty, const WrittenFile& healthy) {
    if (faulty.size > WrittenFile::kKeptBytes || healthy.size > WrittenFile::kKeptBytes) return false;
    auto lines = [](const std::string& t) {
        std::vector<std::string> out;
        std::istringstream in(t);
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    };
    const auto f = lines(faulty.text), h = lines(healthy.text);
    if (f.size() > h.size()) return false;
    for (size_t i = 0; i < f.size(); ++i)
        for (size_t c = 0; c < f[i].size(); ++c) {
            if (c < h[i].size() && f[i][c] == h[i][c]) continue;
            if (!std::strchr("- .\r", f[i][c])) return false;
        }
    return true;
}

// A row whose values are the healthy row's but for some shown as dashes, which are wider or
// narrower than the value they stand for and move the rest of the row ("Number of error: ----
// Press any key" where the healthy row says "255"): word by word, each word the healthy one in
// its colour, or dashes.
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
    bool dashed = false;
    for (size_t i = 0; i < h.size(); ++i) {
        if (f[i].text.find_first_not_of('-') == std::string::npos) {
            dashed = dashed || f[i].text != h[i].text;
            continue;
        }
        if (f[i].text != h[i].text || !(f[i].first == h[i].first)) return false;
    }
    return dashed;
}

// The faulty screen is the healthy one with lines naming the failing device put in or left
// out (when the screen or a message has named it): its other rows are the healthy rows in
// their order, scrolled up by any number.
bool OnlyLinesNaming(const Console& faulty, const Console& healthy, const Device& d, bool saidName) {
    // The same row, or the healthy row with its verdict "OK" turned to "Error" (the step that
    // met the failure), the rest as it was, or a row not printed yet (a loop that ran fewer
    // passes meanwhile).
    auto alike = [&](int fr, int hr) {
        const std::string ft = faulty.RowText(fr), ht = healthy.RowText(hr);
        if (ft.find_first_not_of(' ') == std::string::npos) return true;
        size_t at = 0;
        while (at < ft.size() && faulty.At(fr, static_cast<int>(at) + 1) == healthy.At(hr, static_cast<int>(at) + 1))
            ++at;
        if (at == ft.size()) return true;
        return ht.compare(at, 2, "OK") == 0 && ft.compare(at, 5, "Error") == 0 &&
               RTrim(ht.substr(at + 2)) == RTrim(ft.substr(at + 5));
    };
    // Each row looked at once: the fit below asks of a row many times. A healthy row that
    // names the device or is blank may be left out.
    std::array<bool, kConRows + 1> faultyNames{}, faultyBlank{}, healthyOmissible{};
    bool shown = false, leftOut = false;
    for (int r = 1; r <= kConRows; ++r) {
        const std::string ft = faulty.RowText(r), ht = healthy.RowText(r);
        faultyNames[r] = NamesDevice(d, ft);
        faultyBlank[r] = ft.find_first_not_of(' ') == std::string::npos;
        const bool healthyNames = NamesDevice(d, ht);
        healthyOmissible[r] = healthyNames || ht.find_first_not_of(' ') == std::string::npos;
        if (r < kConRows) shown = shown || faultyNames[r], leftOut = leftOut || healthyNames;
    }
    if (!shown && !(leftOut && saidName)) return false;
    // fits[f][h]: the faulty rows from f on are the healthy rows from h on, so told; a faulty
    // row that names the device is put in.
    constexpr int kRows = kConRows - 1;
    std::vector<std::vector<char>> fits(kRows + 2, std::vector<char>(kRows + 2, 0));
    for (int f = kRows + 1; f >= 1; --f)
        for (int h = kRows + 1; h >= 1; --h) {
            bool ok;
            if (f > kRows)
                ok = h > kRows || (healthyOmissible[h] && fits[f][h + 1]);
            else if (faultyNames[f])
                ok = fits[f + 1][h];
            else if (h > kRows)
                ok = faultyBlank[f] && fits[f + 1][h];
            else
                ok = (alike(f, h) && fits[f + 1][h + 1]) || (healthyOmissible[h] && fits[f][h + 1]);
            fits[f][h] = ok;
        }
    // Scrolled up: the healthy rows above the first one shown went off the top.
    for (int h = 1; h <= kRows + 1; ++h)
        if (fits[1][h]) return true;
    return false;
}

// Whether the value a cell belongs to (its run of characters between blanks on the healthy
// screen) showed alike each time the healthy key was pressed a while later: a counter whose
// last digit came round to the same figure still moved with the clock, and a byte drawn at
// random may come out the same once, hardly twice.
bool Steady(const Console& healthy, const std::vector<KeyVisit>& laters, int r, int c) {
    const std::string row = healthy.RowText(r);
    int b = c, e = c;
    if (row[c - 1] != ' ') {
        while (b > 1 && row[b - 2] != ' ') --b;
        while (e < kConCols && row[e] != ' ') ++e;
    }
    for (const auto& later : laters)
        for (int i = b; i <= e; ++i)
            if (!(healthy.At(r, i) == later.end.At(r, i))) return false;
    return true;
}

// The screen the key met, as it was but for cells that now say they were not read (the
// failing device's row of a list redrawn).
bool BackWithNothingRead(const Console& end, const Console& start) {
    for (int r = 1; r < kConRows; ++r) {
        const std::string row = end.RowText(r);
        for (int c = 1; c <= kConCols; ++c)
            if (!(end.At(r, c) == start.At(r, c)) && !NotRead(row, c)) return false;
    }
    return true;
}

bool Green(int bg) {
    return bg == 2 || bg == 10;
}

// What a healthy key did, as one hash: the port traffic, values included, the screen after it,
// the messages, files and time (0: it did nothing that shows).
uint64_t TwinSignature(const KeyVisit& v) {
    if (v.inert) return 0;
    std::ostringstream sig;
    sig << v.traffic << ' ' << v.tookUs << ' ' << v.leadsTo << ' ' << v.ended << v.timedOut << v.lost << ' '
        << v.error << '|';
    for (int r = 1; r <= kConRows; ++r)
        for (int c = 1; c <= kConCols; ++c) {
            const Cell& cell = v.end.At(r, c);
            sig << char(cell.ch) << char(cell.fg) << char(cell.bg);
        }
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
    };
    // Without K7Q_SWEEP_HEALTHY, the healthy walk goes to a file of this process's own.
    void NameHealthyFile() {
        if (HealthyFile().empty())
            setenv("K7Q_SWEEP_HEALTHY",
                   (tmp.parent_path() / ("healthy-" + std::to_string(getpid()) + ".rec")).c_str(), 1);
    }
    Followed Follow() {
        NameHealthyFile();
        if (!HealthyFileFresh()) HealthyWalk(false);
        DropHealthy();
        Followed f;
        std::map<std::pair<int, int>, uint64_t> signatures;
        SweepRecords::Scan(
            HealthyFile(), 0, [&](SweptScreen&& s) { f.screens.push_back(std::move(s)); },
            [&](KeyVisit&& v) {
                if (v.key < 0 || v.Later()) return;
                f.keys[{v.screen, v.key}] = HealthyKey{v.inert, v.modCmds, v.picCmds, v.pwrCmds};
                signatures[{v.screen, v.key}] = TwinSignature(v);
            });
        f.twins = Twins(signatures);
        return f;
    }
    // The healthy walk's screens, and its visits of the screens and keys a walk visited.
    static Healthy HealthyOf(const std::string& file, const std::vector<KeyVisit>& visits) {
        std::set<std::pair<int, int>> wanted;
        for (const auto& v : visits) wanted.insert({v.screen, v.key});
        Healthy h;
        SweepRecords::Scan(
            file, 0, [&](SweptScreen&& s) { h.screens.push_back(std::move(s)); },
            [&](KeyVisit&& v) {
                if (!wanted.count({v.screen, v.key < 0 ? -1 : v.key}) || v.Later()) return;
                if (v.key < 0)
                    h.start[v.screen] = v.end;
                else
                    h.now.insert_or_assign(std::pair{v.screen, v.key}, std::move(v));
            });
        return h;
    }

    // What the faulty visit did that the healthy one did not.
    // vStart and hStart: the screen as the key met it, under the fault and healthy. A cell that
    // differed already then and that neither run changed is what an earlier key (or the
    // start-up) did, judged there.
    std::string Judge(const std::string& walk, const std::string& title, const std::string& key,
                      const KeyVisit& v, const KeyVisit& h, const std::vector<KeyVisit>& laters,
                      const Device& d, const Console* vStart, const Console* hStart,
                      const std::string& parentSig) {
        std::ostringstream out;
        if (v.ended && !h.ended) out << "the program ended\n";
        if (v.timedOut) out << "it did not return within " << kKeyLimitUs / kSec << " s\n";
        if (!v.error.empty()) out << v.error << "\n";
        std::set<std::string> known;
        for (const auto& a : h.said) known.insert(a.begin(), a.end());
        for (const auto& k : laters)
            for (const auto& a : k.said) known.insert(a.begin(), a.end());
        bool named = false, namedAtAll = false;
        for (const auto& action : v.said) {
            std::vector<std::string> added;
            for (const auto& m : action)
                if (!known.count(m) && !LeftOutCase(walk, title, key, m)) added.push_back(m);
            if (added.size() > 1) {
                out << added.size() << " messages in one action:";
                for (const auto& m : added) out << " [" << m << "]";
                out << "\n";
            }
            for (const auto& m : added) {
                if (NamesDevice(d, m))
                    named = true;
                else
                    out << "a message that names no failing device: [" << m << "]\n";
            }
            // The device named by a message the healthy key gives too ("Invalid module selected
            // 8 - Board H") has been named as well: the link says one message per action and device.
            for (const auto& m : action) namedAtAll = namedAtAll || NamesDevice(d, m);
        }
        // Files: only what the healthy key writes alike.
        for (const auto& f : v.files) {
            auto same = std::find_if(h.files.begin(), h.files.end(),
                                     [&](const WrittenFile& w) { return w.name == f.name; });
            if (same == h.files.end())
                out << "wrote " << f.name << ", which the healthy key does not write\n";
            else if (same->hash != f.hash && !LeftOutCase(walk, title, key, f.name) &&
                     !FileMovesWithTheClock(*same, laters) && !OnlyNotRead(f, *same))
                out << "wrote " << f.name << " (" << f.size << " bytes) other than the healthy key ("
                    << same->size << " bytes)\n";
        }
        // A loop or a run of steps that stopped at the failure, named it and went back to its
        // screen as the key had found it (a monitoring loop ending on its first failed read):
        // nothing of the device is shown, or its cells say they were not read.
        if (named && vStart && BackWithNothingRead(v.end, *vStart)) return out.str();
        // The same for a loop that is a screen of its own: it ended at the failure and the
        // menu it was opened from came back (showing its own settings, the module the loop
        // left selected).
        if (named && !parentSig.empty() && SweepWalker::Signature(v.end) == parentSig) return out.str();
        // And for a loop the key opens as a screen of its own: the screen the key met came back.
        if (named && vStart && SweepWalker::Signature(v.end) == SweepWalker::Signature(*vStart) &&
            SweepWalker::Signature(h.end) != SweepWalker::Signature(*vStart))
            return out.str();
        // A run that prints as it goes and says in its own lines that the device was left out
        // ("nMod=0 Not Tested / Module not answering"), or leaves out the lines of a device a
        // message named: those lines aside, what it printed is the healthy run's, scrolled or not.
        if (OnlyLinesNaming(v.end, h.end, d, namedAtAll)) return out.str();
        // The screen: what differs is what was not read, and a difference is said.
        bool differs = false, dashed = false;
        int firstRow = 0;
        for (int r = 1; r <= kConRows - 1; ++r) {
            const std::string row = v.end.RowText(r);
            if (LeftOutRow(walk, title, key, h.end.RowText(r), row)) continue;
            if (DashedValuesMoveTheRow(h.end, v.end, r)) {
                if (!(vStart && DashedValuesMoveTheRow(*vStart, v.end, r))) {
                    differs = true;
                    if (!firstRow) firstRow = r;
                }
                dashed = dashed || !std::regex_search(row, KeyLegend());
                continue;
            }
            // A row that now shows some of its values as not read: its verdict colour is
            // withdrawn from the rest ("020E-----" grey where "020E-0027" was green).
            bool partlyRead = false;
            for (int c = 1; c <= kConCols && !partlyRead; ++c)
                partlyRead = h.end.At(r, c).ch != v.end.At(r, c).ch && NotRead(row, c);
            bool told = false;
            for (int c = 1; c <= kConCols; ++c) {
                const Cell &was = h.end.At(r, c), &is = v.end.At(r, c);
                if (was == is) continue;
                // A cell not tested, whether or not the screen showed it so already: no verdict
                // over it may be green. The verdict is the table's: a row of the legend (one
                // naming keys, as the loop screens' PMA settings) holds no cell of the test.
                const bool notRead = NotRead(row, c);
                dashed = dashed || (notRead && was.ch != is.ch && !std::regex_search(row, KeyLegend()));
                if (partlyRead && was.ch == is.ch && (is.fg == 7 || is.fg == 8) && was.fg != is.fg) continue;
                if (!laters.empty() && !Steady(h.end, laters, r, c)) continue;
                if (vStart && hStart && vStart->At(r, c) == is && hStart->At(r, c) == was) continue;
                if (InSettingField(v.end, r, c)) continue;
                // A verdict withdrawn: the unit's title is no longer green.
                if (r == 1 && was.ch == is.ch && Green(was.bg) && !Green(is.bg)) continue;
                // A cell the screen showed not read already when the key met it (a board
                // named as the screen opened, whose columns a refresh leaves blank) needs no
                // message of the key's own.
                if (!(notRead && vStart && NotRead(vStart->RowText(r), c))) {
                    differs = true;
                    if (!firstRow) firstRow = r;
                }
                if (notRead) continue;
                if (!told) {
                    out << "row " << r << " col " << c << " differs" << (was.ch == is.ch ? " in colour" : "")
                        << ":\n  healthy: " << h.end.RowText(r) << "\n  now:     " << row << "\n";
                    told = true;
                }
            }
        }
        if (dashed && Green(v.end.At(1, 1).bg) && Green(h.end.At(1, 1).bg))
            out << "the title stays green over cells not tested: " << v.end.RowText(1) << "\n";
        else if (dashed && v.nextTitleBg >= 0 && Green(v.nextTitleBg))
            out << "the title turns green at the next pass over cells not tested: " << v.end.RowText(1)
                << "\n";
        if (differs && !namedAtAll)
            out << "the screen differs and no message names " << d.Name() << ", first at row " << firstRow
                << ":\n  healthy: " << h.end.RowText(firstRow) << "\n  now:     " << v.end.RowText(firstRow)
                << "\n";
        return out.str();
    }
};

TEST_P(SweepFaultTest, EveryKeyOfEveryScreen) {
    const FaultWalk& fw = GetParam();
    const Cost from = Cost::Now();
    // The unit the walk's runs are held against, and pressed again on later.
    const auto healthyUnit = [&fw](nlohmann::json& sc) {
        if (fw.kind == FaultWalk::ModuleSilent) WithoutModule(sc, fw.slot);
    };
    const Followed f = Follow();
    // The healthy visits the walk is held against.
    std::string healthyFile = HealthyFile();
    const auto keys = SweepKeys();
    WalkPlan plan;
    plan.screens = &f.screens;
    plan.healthy = &f.keys;
    plan.variant = fw.name;
    plan.prompts = Prompts();
    plan.presses = [&f](int screen, int key) { return !f.twins.count({screen, key}); };
    plan.looksAgain = true;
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
        Use([&](nlohmann::json& sc) {
            auto& b = sc["ifboards"]["slots"][std::to_string(s)];
            if (loader)
                b["state"] = "boot";
            else
                b["silent"] = true;
        });
        SetConsolePresenter(&log);
        plan.variant = std::string("B") + char('0' + s) + " " + fw.name;
        if (std::find(std::begin(kBoardsEverywhere), std::end(kBoardsEverywhere), s) ==
            std::end(kBoardsEverywhere)) {
            std::set<int> talk;
            for (const auto& [at, k] : f.keys)
                if (k.picCmds[s] > 0) talk.insert(at.first);
            plan.sweeps = [talk](int screen) { return talk.count(screen) > 0; };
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
        // The unit without the module first, its own run of every key the walk presses.
        WalkPlan without = plan;
        without.variant = "healthy";
        without.looksAgain = false;
        Use(healthyUnit);
        SetConsolePresenter(&log);
        std::vector<SweptScreen> none;
        std::vector<KeyVisit> withoutVisits;
        const std::string name = std::to_string(getpid()) + "-" + fw.name;
        RunWalk(without, (tmp.parent_path() / ("without-" + name)).string(), none, withoutVisits);
        healthyFile = (tmp.parent_path() / ("without-" + name + ".rec")).string();
        WriteRecords(healthyFile, f.screens, withoutVisits);
        const int s = fw.slot;
        Use([s](nlohmann::json& sc) { sc["power_pics"]["slots"][std::to_string(s)]["silent"] = true; });
        SetConsolePresenter(&log);
    }
    std::vector<SweptScreen> screens;
    std::vector<KeyVisit> visits;
    RunWalk(plan, (tmp.parent_path() / ("walk-" + std::to_string(getpid()) + "-" + fw.name)).string(),
            screens, visits);
    const Healthy h = HealthyOf(healthyFile, visits);
    if (healthyFile != HealthyFile()) std::filesystem::remove(healthyFile);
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
        auto vs = starts.find(v.screen);
        auto hs = h.start.find(v.screen);
        const int parent = h.screens[v.screen].parent;
        return Judge(fw.name, h.screens[v.screen].title, keys[v.key], v, hv,
                     lv == later.end() ? kNone : lv->second, d, vs == starts.end() ? nullptr : &vs->second,
                     hs == h.start.end() ? nullptr : &hs->second, parent >= 0 ? h.screens[parent].sig : "");
    };
    std::set<std::pair<int, int>> suspects;
    std::set<int> sweptScreens;
    size_t lost = 0, unmatched = 0;
    for (const auto& v : visits) {
        if (v.key < 0) continue;
        if (!h.now.count({v.screen, v.key})) {
            ++unmatched;
            continue;
        }
        sweptScreens.insert(v.screen);
        if (v.lost) ++lost;
        if (!judge(v, {}).empty()) suspects.insert({v.screen, v.key});
    }
    std::map<std::pair<int, int>, std::vector<KeyVisit>> later;
    if (!suspects.empty()) {
        Use(healthyUnit);
        SetConsolePresenter(&log);
        WalkPlan again;
        again.prompts = plan.prompts;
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
            }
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
}

INSTANTIATE_TEST_SUITE_P(Walks, SweepFaultTest, ::testing::ValuesIn(kWalks),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace k7q::test
