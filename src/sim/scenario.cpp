// The reading of a scenario file: the unit and its boards here (genlock board, base boards,
// module power PICs, the sister boards' UARTs, power-up faults, result board); the modules,
// interface boards and loop-back cabling in files of their own (sim/scenread.h).
#include "sim/scenario.h"

#include "platform/console.h"
#include "platform/files.h"
#include "sim/scenread.h"

#include <string>

namespace k7q::sim {

namespace scen {
namespace {

// Each key lands in the field its table row points to, with the row's two numbers as the lowest
// and highest value allowed. The index registers are an open set, so they are read by the loop
// below instead of a table.
void TakeGenlock(const json& g, GenlockScenario& genlock) {
    using G = GenlockScenario;
    static const Key<G> kKeys[] = {
        {"fitted", &G::fitted},
        {"identity", &G::identity, 0, 0xFF},
        {"reset_busy_ms", &G::resetBusyMs, 0, kMaxMs},
        {"input_std", &G::inputStd, -1, 7},
        {"locked", &G::locked},
        {"counter_stuck", &G::counterStuck},
        {"never_back", &G::neverBack},
        {"ptp_info", &G::ptpInfo, 0, 255},
    };
    TakeKeys(g, genlock, "genlock.", kKeys);
    if (const json* regs = Section(g, "registers", "genlock.registers")) {
        for (auto it = regs->begin(); it != regs->end(); ++it) {
            // The key is wrapped as a JSON text so that it goes through the same number reading as
            // a value: "16" and "0x10" both name index 16, and if both are given the one walked
            // last wins.
            int index = Number(json(it.key()), "genlock.registers index");
            if (index < 0 || index > 255)
                throw ScenarioError("scenario: genlock.registers index must be 0 to 255: " + it.key());
            int value = Number(it.value(), "genlock.registers." + it.key());
            if (value < 0 || value > 0xFF)
                throw ScenarioError("scenario: genlock.registers." + it.key() + " must be 0 to 255");
            // No table lists these keys, so each is marked by hand; otherwise the check for
            // unknown keys at the end of ParseScenario would refuse it.
            Mark(*regs, it.key());
            // Entries are laid over the default map: {"8": 25} replaces the 22 at index 8 and
            // leaves indexes 9, 16 and 17 as they were.
            genlock.registers[index] = value;
        }
    }
}

void TakeBoards(const json& root, std::array<BoardScenario, 2>& boardScenarios) {
    if (!root.contains("boards")) return;
    Mark(root, "boards");
    const json& boards = root.at("boards");
    // A shorter list is fine: boards without an entry keep their defaults, which means fitted. To
    // take out only the second board the first still needs its place: [{}, {"fitted": false}].
    if (!boards.is_array() || boards.size() > 2)
        throw ScenarioError("scenario: boards must be a list of at most two boards");
    for (size_t b = 0; b < boards.size(); ++b) {
        const std::string where = "boards[" + std::to_string(b) + "].";
        CheckObject(boards[b], where);
        using S = BoardScenario;
        static const Key<S> kKeys[] = {
            {"fitted", &S::fitted},    {"id", &S::id, 0, 0xFF},   {"ide", &S::ide, 0, 0xFF},
            {"rbf", &S::rbf, 0, 0xFF}, {"pcb", &S::pcb, 0, 0xFF},
        };
        TakeKeys(boards[b], boardScenarios[b], where, kKeys);
    }
}

// Serves both the eight slots, through TakeSlots, and the PIC behind a sister board's UART. The
// caller passes the path without a closing dot, which is added here for the key names in messages.
void TakePowerPic(const json& j, PowerPicScenario& p, const std::string& where) {
    CheckObject(j, where);
    const std::string w = where + ".";
    using P = PowerPicScenario;
    static const Key<P> kKeys[] = {
        {"start_on", &P::startOn},
        {"silent", &P::silent},
        {"tx_stuck", &P::txStuck},
        {"reply_gap_ms", &P::replyGapMs, 0, kMaxMs},
        {"boot_delay_ms", &P::bootDelayMs, 0, kMaxMs},
        {"boot_after_cycles", &P::bootAfterCycles, 0, 1000},
        {"never_boots", &P::neverBoots},
        {"boot_loader_version", &P::bootLoaderVersion},
        {"app_version", &P::appVersion},
        {"error_status", &P::errStatus},
        {"status_bytes", &P::statusBytes, 0, 19},
    };
    TakeKeys(j, p, w, kKeys);
    if (const json* rails = Section(j, "rail_mv", w + "rail_mv")) {
        static const char* const kRails[7] = {"Vcore", "0V95", "VGX", "VDDR", "1V8", "3V0", "5V0"};
        // The position in kRails is the index into railMv, so the two must keep the same order:
        // "VDDR" is r = 3 and fills railMv[3]. The -1 for nominal lies outside the range and is
        // had by leaving the key out; 0 is a real reading of 0 mV.
        for (int r = 0; r < 7; ++r) Take(*rails, kRails[r], p.railMv[r], w + "rail_mv.", 0, 5000);
    }
    // The table gives the versions and error_status no range, so they are checked here once read.
    // Version 2.7 is 2 << 8 | 7 = 0x0207, or 519 in decimal.
    if (p.bootLoaderVersion < 0 || p.bootLoaderVersion > 0xFFFF || p.appVersion < 0 || p.appVersion > 0xFFFF)
        throw ScenarioError("scenario: " + w + "versions are two bytes, major << 8 | minor");
    if (p.errStatus < 0 || p.errStatus > 0xFF)
        throw ScenarioError("scenario: " + w + "error_status is one byte");
}

// A sister board's UART and the power PIC behind it.
void TakeGenUart(const json& j, GenUartScenario& u, const std::string& where) {
    CheckObject(j, where);
    const std::string w = where + ".";
    Take(j, "enabled", u.enabled, w);
    Take(j, "divisor", u.divisor, w, 0, 0xFFFF);
    Take(j, "framing", u.framing, w);
    // The path goes on undotted because TakePowerPic adds its own dot, giving names such as
    // "j2f_uart.pic.rail_mv.Vcore".
    if (const json* pic = Section(j, "pic", w + "pic")) TakePowerPic(*pic, u.pic, w + "pic");
}

// {"from": 4, "missing_slot": 3, "io_board_slot": 2, "io_board_id": "...", "genlock_never_back": true}
void TakePowerUpFaults(const json& f, PowerUpFaultScenario& pf) {
    Take(f, "from", pf.fromPowerUp, "power_up_faults.");
    Take(f, "missing_slot", pf.missingSlot, "power_up_faults.");
    Take(f, "io_board_slot", pf.ioBoardSlot, "power_up_faults.");
    TakeBytes(f, "io_board_id", pf.ioBoardId, "power_up_faults.");
    Take(f, "genlock_never_back", pf.genlockNeverBack, "power_up_faults.");
    // These fields are read without a range, so the limits are applied here, to defaults and given
    // values alike. With "from" left out it stays 0, and the section describes no fault.
    if (pf.fromPowerUp < 0 || pf.fromPowerUp > 1000000)
        throw ScenarioError("scenario: power_up_faults.from must be 0 (none) to 1000000");
    if (pf.missingSlot < -1 || pf.missingSlot > 7 || pf.ioBoardSlot < -1 || pf.ioBoardSlot > 7)
        throw ScenarioError("scenario: power_up_faults slots must be -1 (none) or 0 to 7");
}
} // namespace
} // namespace scen

// Starts from the default unit and lets each section overwrite only what it names. The result is a
// local returned at the very end, so a refusal part-way through never hands out a half-read
// scenario.
Scenario ParseScenario(const std::string& jsonText) {
    using namespace scen;
    // Nesting is checked on the raw text, before the parser builds a tree from it.
    CheckDepth(jsonText);
    json root;
    try {
        // The nullptr means no parser callback, and the true after it makes bad input throw, which
        // the catch below relies on.
        root = json::parse(jsonText, nullptr, true, /*ignore_comments=*/true);
    } catch (const json::parse_error& e) {
        throw ScenarioError(std::string("scenario: not valid JSON: ") + e.what());
    }
    CheckObject(root, "the scenario");
    // Must exist before the first key is read, since the readers' marks are what RefuseUnknown
    // compares the document with.
    TakenKeys taken;

    Scenario sc;
    Take(root, "name", sc.name, "");
    Take(root, "board_flag", sc.boardFlag, "", 0, 0xFF);
    Take(root, "readings_move", sc.readingsMove, "");
    if (const json* g = Section(root, "genlock", "genlock")) TakeGenlock(*g, sc.genlock);
    TakeBoards(root, sc.boards);
    TakeSlots(root, "modules", sc.modules, "module", TakeModule);
    TakeSlots(root, "power_pics", sc.powerPics, "power PIC", TakePowerPic);
    if (const json* u = Section(root, "j2f_uart", "j2f_uart")) TakeGenUart(*u, sc.j2fUart, "j2f_uart");
    if (const json* u = Section(root, "n8l_uart", "n8l_uart")) TakeGenUart(*u, sc.n8lUart, "n8l_uart");
    TakeSlots(root, "ifboards", sc.ifBoards, "interface-board", TakeIfBoard);
    if (const json* f = Section(root, "power_up_faults", "power_up_faults"))
        TakePowerUpFaults(*f, sc.powerUpFault);
    // {"1": [{"plug": "cross"}, {"plug": "self"}]}: per slot, the plugs of UART 0 and 1.
    if (const json* pp = Section(root, "loop_plugs", "loop_plugs")) TakeLoopPlugs(*pp, sc.loopPlugs);
    if (const json* lb = Section(root, "loopback", "loopback")) TakeLoopback(*lb, sc.loopback);
    if (const json* rb = Section(root, "result_board", "result_board")) {
        Take(*rb, "fitted", sc.resultBoard.fitted, "result_board.");
        Take(*rb, "clear_every_ms", sc.resultBoard.clearEveryMs, "result_board.", 0, kMaxMs);
    }
    // Has to stay after every reader: a section read below this line would be refused as unknown.
    // A misspelt "genlok" is caught here instead of quietly leaving a healthy genlock board.
    taken.RefuseUnknown(root, "");
    return sc;
}

Scenario LoadScenario(const std::string& path) {
    // The shipped scenarios are a few KiB: a file of many times that is none.
    constexpr int64_t kScenarioMax = 1 << 20;
    std::string text;
    // The file's name, and a key read from it, can hold any byte: its control characters
    // are written out, as in every other message.
    const std::string shown = ShownName(path);
    // r stays in scope for the failure branch, which takes the reason from it. The limit of 1 <<
    // 20 is 1048576 bytes.
    if (const FileRead r = ReadFileBytes(path, text, kScenarioMax); !r) {
        throw ScenarioError("scenario " + shown + ": " + FileReadWhy(r));
    }
    try {
        return ParseScenario(text);
    } catch (const ScenarioError& e) {
        // Every refusal names the file as well as the key.
        std::string what = e.what();
        const std::string prefix = "scenario: ";
        if (what.rfind(prefix, 0) == 0) what = what.substr(prefix.size());
        throw ScenarioError("scenario " + shown + ": " + ShownName(what));
    }
}

} // namespace k7q::sim
