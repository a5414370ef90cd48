// The number prompts' fixture: a prompt reached by keys from the main menu on the shipped
// unit, typed every answer of its field, and the unit looked at across the Enter.
#pragma once

#include "e2e/answerer.h"
#include "e2e/replay_fixture.h"
#include "hwaccess/dpr.h"
#include "module/i2ceepr.h"
#include "platform/console.h"
#include "platform/program.h"
#include "sim/baseboard.h"
#include "sim/genlock.h"
#include "sim/gschain.h"
#include "sim/i2ceeprom.h"
#include "sim/ifpic.h"
#include "sim/ifuart.h"
#include "sim/modfpga.h"
#include "sim/retimer.h"
#include "state/globals.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace k7q::test {

// A number field as its prompt takes it: hexadecimal from 0 to hi, or decimal from lo to hi.
struct Field {
    bool hex;
    int64_t lo, hi;
};
inline constexpr Field HexField(int64_t hi) {
    return {true, 0, hi};
}
inline constexpr Field DecField(int64_t lo, int64_t hi) {
    return {false, lo, hi};
}

// The part of the unit a prompt would change, as text; it must read the same after a refusal.
using UnitLook = std::function<std::string(sim::Unit&)>;

// A prompt of the program: the keys from the main menu that bring it up (a key, or a line of
// text typed key by key), the text it shows, its field, and the keys that go back to the main
// menu afterwards, whichever way the entry went.
struct Prompt {
    const char* name;
    std::vector<std::string> reach;
    const char* shown;
    Field field;
    std::vector<std::string> leave;
    UnitLook probe;
    // The answer is read strictly (an empty or over-long one ends the program, as intended):
    // only the answers of up to eight digits are typed.
    bool strict = false;
    // The screen reaches its device over a link whose reads are writes too: nothing written is
    // held by the probe alone.
    bool viaLink = false;
    // The way back after an answer taken, where it is not the way back after a refusal.
    std::vector<std::string> leaveTaken = {};
    // A value the screen keeps and shows, as it shows it before the entry: after a refusal the
    // screen still shows it.
    std::string kept = {};
    // The prompt asks again after a refusal, and the way back answers it (an empty answer being
    // 0 there): what that answer then does is its own. Elsewhere nothing done on the way back
    // changes the unit.
    bool asksAgain = false;
};

inline std::string Reg8(sim::Unit& u, uint32_t addr) {
    std::string s;
    for (int m = 0; m < 8; ++m) s += std::to_string(u.module(m).regs.Peek(addr, 1)) + ",";
    return s;
}
inline std::string Reg32(sim::Unit& u, uint32_t addr) {
    std::string s;
    for (int m = 0; m < 8; ++m) s += std::to_string(u.module(m).regs.Peek(addr, 4)) + ",";
    return s;
}
inline std::string BoardRegs(sim::Unit& u, std::initializer_list<int> indexes) {
    std::string s;
    for (int b : {1, 2})
        for (int i : indexes) s += std::to_string(u.board(b).regs[i]) + ",";
    return s;
}
inline std::string GlkRegs(sim::Unit& u) {
    return std::string(u.genlock().regs.begin(), u.genlock().regs.end());
}
// The interface board of a slot: its channel settings, the GS chips' registers and the
// retimers' registers.
inline std::string IfLook(sim::Unit& u, int slot) {
    sim::IfPic* pic = u.ifBoards().slot(slot).pic.get();
    if (pic == nullptr) return "no board";
    std::string s = std::to_string(pic->ioCfg) + ";";
    for (int c = 0; c < 4; ++c)
        s += std::to_string(pic->chRx[c]) + "/" + std::to_string(pic->chTx[c]) + "/" +
             (pic->chSet[c] ? "1" : "0") + ",";
    if (pic->gs)
        for (const auto& chip : pic->gs->chips)
            for (const auto& [addr, value] : chip.regs)
                s += std::to_string(addr) + "=" + std::to_string(value) + ",";
    for (int bus = 0; bus < 4; ++bus)
        if (auto* r = pic->I2cAs<sim::Retimer>(bus, 0x30))
            for (int ch = 0; ch < 4; ++ch)
                for (int reg = 0; reg < 256; ++reg) s += static_cast<char>(r->Reg(ch, reg));
    return s;
}
inline std::string IfLookAll(sim::Unit& u) {
    std::string s;
    for (int m = 0; m < 8; ++m) s += IfLook(u, m) + "|";
    return s;
}
// The identity EEPROMs of the modules.
inline std::string EeprLook(sim::Unit& u) {
    std::string s;
    for (int m = 0; m < 8; ++m)
        if (auto* e = dynamic_cast<sim::I2cEeprom*>(u.module(m).I2cAt(1, 0xA0)))
            s += std::string(e->bytes.begin(), e->bytes.end());
    return s;
}
inline std::string NoLook(sim::Unit&) {
    return "";
}

// The writes a module acts on, counted by command.
inline int ModuleWrites(sim::Unit& u) {
    int n = 0;
    for (int m = 0; m < 8; ++m)
        for (int c : {sim::ModFpga::kWr16, sim::ModFpga::kWr8, sim::ModFpga::kWrBlk, sim::ModFpga::kWr32,
                      sim::ModFpga::kWr32Lw, sim::ModFpga::kI2c, sim::ModFpga::kIoBrd})
            n += u.module(m).cmdCount[c];
    return n;
}

// What the unit was told to keep: module writes, genlock and PC-interface writes.
struct UnitWrites {
    int module, genlock;
    size_t pcIf, audio1, audio2;
    bool operator==(const UnitWrites&) const = default;
};
inline UnitWrites UnitWritesOf(sim::Unit& u) {
    return {ModuleWrites(u), u.genlock().writes, u.pcIf().writes.size(), u.board(1).audioWrites.size(),
            u.board(2).audioWrites.size()};
}

class NumberFieldsTest : public ReplayFixture {
protected:
    struct Outcome {
        bool reached = false;              // the prompt was on the screen
        std::vector<std::string> messages; // the messages the entry's Enter cost
        bool wroteNothing = true;          // between the Enter and the next key
        std::string before, after;         // the probe at the Enter and at the next key
        std::string end;                   // the probe once the session has ended
        std::string screen;                // the screen when the next key came
        bool ended = false;                // the session ended at its q
    };

    // One session: the keys to the prompt, the answer and Enter, then the way back and q.
    Outcome Type(const Prompt& p, const std::string& answer, bool refused) {
        // Each session as the program's first: the shared variables and the configuration
        // files as installed, whatever the session before saved.
        IniGlobalVar();
        Con().Reset();
        TakeNotices();
        keys.Clear();
        for (const auto& f :
             std::filesystem::directory_iterator(std::filesystem::path(K7Q_DATA_DIR) / "config"))
            std::filesystem::copy_file(f.path(), cfgDir / f.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
        Use([](nlohmann::json&) {});
        msgs.frames.clear();
        // Keys that open a screen come half a second apart, so that each screen is up before
        // its key comes; the characters of a line a tenth of a second apart.
        std::vector<std::pair<double, std::string>> timed;
        double t = 40;
        auto add = [&](const std::string& k, double gap) {
            if (!k.empty() && k[0] == '\xFF')
                timed.push_back({t += gap, k});
            else
                for (size_t i = 0; i < k.size(); ++i)
                    timed.push_back({t += i == 0 ? gap : 0.1, k.substr(i, 1)});
        };
        for (const auto& k : p.reach) add(k, 0.5);
        for (char c : answer) timed.push_back({t += 0.1, std::string(1, c)});
        timed.push_back({t += 0.1, "\r"});
        const size_t enter = timed.size(); // the Enter is the script's key number `enter`
        for (const auto& k : refused || p.leaveTaken.empty() ? p.leave : p.leaveTaken) add(k, 0.5);

        // The unit is looked at when the Enter is taken and again when the next key is: what
        // the entry did lies between.
        Outcome o;
        size_t taken = 0;
        UnitWrites at{};
        auto close = [&] {
            o.wroteNothing = p.viaLink || UnitWritesOf(unit()) == at;
            o.after = p.probe(unit());
            o.screen.clear();
            for (int r = 1; r <= 25; ++r) o.screen += Con().RowText(r) + "\n";
        };
        const auto actions = AnsweredSession(timed, [&](const std::string&) {
            ++taken;
            if (taken == enter) {
                at = UnitWritesOf(unit());
                o.before = p.probe(unit());
            }
            if (taken == enter + 1) close();
        });
        if (taken == enter) close();
        o.end = p.probe(unit());
        o.ended = sessionExit == 0;
        o.reached = msgs.Anywhere(p.shown);
        if (actions.size() > enter) o.messages = actions[enter].messages;
        return o;
    }

    static bool Fits(const Field& f, int64_t v) { return v >= f.lo && v <= f.hi; }
    static std::string HexText(int64_t v) {
        static const char* d = "0123456789ABCDEF";
        std::string s;
        do s.insert(s.begin(), d[v & 15]);
        while ((v >>= 4) != 0);
        return s;
    }
    // The answers of a field: eight and nine digits, one past each end, junk and nothing. Each
    // with whether it is refused.
    static std::vector<std::pair<std::string, bool>> Answers(const Prompt& p) {
        const Field& f = p.field;
        std::vector<std::pair<std::string, bool>> a;
        if (f.hex) {
            a.push_back({"FFFFFFFF", !Fits(f, 0xFFFFFFFF)});
            if (!p.strict) a.push_back({"1FFFFFFFF", true});
            if (f.hi < 0xFFFFFFFF) a.push_back({HexText(f.hi + 1), true});
            // No number is 0.
            a.push_back({"ZZ", !Fits(f, 0)});
        } else {
            a.push_back({"99999999", !Fits(f, 99999999)});
            a.push_back({"999999999", !Fits(f, 999999999)});
            a.push_back({"99999999999", true});
            if (f.hi < INT32_MAX) a.push_back({std::to_string(f.hi + 1), true});
            if (f.lo > INT32_MIN) a.push_back({std::to_string(f.lo - 1), true});
            a.push_back({"x", !Fits(f, 0)});
        }
        // An empty answer is no number: the prompt's own default or nothing.
        if (!p.strict) a.push_back({"", false});
        return a;
    }

    void Check(const Prompt& p) {
        for (const auto& [answer, refused] : Answers(p)) {
            SCOPED_TRACE(std::string(p.name) + " answered \"" + answer + "\"");
            const Outcome o = Type(p, answer, refused);
            EXPECT_TRUE(o.reached) << "never shown: " << p.shown;
            EXPECT_TRUE(o.ended) << "the session did not come back to the main menu";
            if (refused) {
                EXPECT_EQ(o.messages, std::vector<std::string>{"Number out of range, not taken: " + answer});
                EXPECT_TRUE(o.wroteNothing) << "a refused number wrote to the unit";
                EXPECT_EQ(o.after, o.before) << "a refused number changed the unit";
                // Nor did the keys that go back: a refusal asks nothing further that a default
                // would answer, and a refused value is never written late.
                if (!p.asksAgain) {
                    EXPECT_TRUE(o.end == o.before) << "the unit changed after a refused number";
                }
                if (!p.kept.empty()) {
                    EXPECT_NE(o.screen.find(p.kept), std::string::npos) << o.screen;
                }
            } else {
                // What the device then says of a value taken is its own.
                for (const auto& m : o.messages) EXPECT_NE(m.rfind("Number out of range", 0), 0u) << m;
            }
        }
    }
};

inline const std::vector<std::string> kEnterQuitQuit = {"\r", "Q", "Q"};

}  // namespace k7q::test

#include "sim/xcvr.h"

namespace k7q::test {

// The transceivers of the modules as their reconfiguration banks hold them (the analog
// settings, the DFE taps and the calibration requests).
inline std::string XcvrLook(sim::Unit& u) {
    std::string s;
    for (int m = 0; m < 8; ++m)
        for (int t = 0; t < 48; ++t)
            if (auto* b = u.xcvr(m).BankOf(t)) s.append(b->reg.begin(), b->reg.end());
    return s;
}
// The chips behind the TQVA boards' debug links (the LMH and MACOM chains), with the rest of
// each interface board.
inline std::string ChipLook(sim::Unit& u) {
    std::string s = IfLookAll(u);
    for (int m = 0; m < 8; ++m) {
        sim::IfPic* pic = u.ifBoards().slot(m).pic.get();
        if (pic == nullptr) continue;
        if (pic->lmh)
            for (int d = 0; d < sim::LmhChain::kDevices; ++d)
                for (int p = 0; p < 8; ++p)
                    for (int r = 0; r < 256; ++r) s += static_cast<char>(pic->lmh->Reg(d, p, r));
        if (pic->macom)
            for (int d = 1; d <= sim::MacomChain::kDevices; ++d)
                for (int r = 0; r < sim::MacomChain::kRegs; ++r)
                    s += static_cast<char>(pic->macom->Reg(d, r));
    }
    return s;
}

} // namespace k7q::test
