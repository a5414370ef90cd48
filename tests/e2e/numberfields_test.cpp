// The number prompts of the program, a row each, typed as a technician would on the shipped unit: a
// number past the field (its bits, the range the prompt names, the unit's own count of
// modules, buses, units or channels) is refused with one message, and nothing is written or
// done in its place; a number within it, junk and an empty answer are taken as the screen
// takes them. Where a field clamps what is typed, the value taken is written and said.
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
namespace {

// A number field as its prompt takes it: hexadecimal from 0 to hi, or decimal from lo to hi.
struct Field {
    bool hex;
    int64_t lo, hi;
};
constexpr Field HexField(int64_t hi) {
    return {true, 0, hi};
}
constexpr Field DecField(int64_t lo, int64_t hi) {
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
};

std::string Reg8(sim::Unit& u, uint32_t addr) {
    std::string s;
    for (int m = 0; m < 8; ++m) s += std::to_string(u.module(m).regs.Peek(addr, 1)) + ",";
    return s;
}
std::string Reg32(sim::Unit& u, uint32_t addr) {
    std::string s;
    for (int m = 0; m < 8; ++m) s += std::to_string(u.module(m).regs.Peek(addr, 4)) + ",";
    return s;
}
std::string BoardRegs(sim::Unit& u, std::initializer_list<int> indexes) {
    std::string s;
    for (int b : {1, 2})
        for (int i : indexes) s += std::to_string(u.board(b).regs[i]) + ",";
    return s;
}
std::string GlkRegs(sim::Unit& u) {
    return std::string(u.genlock().regs.begin(), u.genlock().regs.end());
}
// The interface board of a slot: its channel settings, the GS chips' registers and the
// retimers' registers.
std::string IfLook(sim::Unit& u, int slot) {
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
std::string IfLookAll(sim::Unit& u) {
    std::string s;
    for (int m = 0; m < 8; ++m) s += IfLook(u, m) + "|";
    return s;
}
// The identity EEPROMs of the modules.
std::string EeprLook(sim::Unit& u) {
    std::string s;
    for (int m = 0; m < 8; ++m)
        if (auto* e = dynamic_cast<sim::I2cEeprom*>(u.module(m).I2cAt(1, 0xA0)))
            s += std::string(e->bytes.begin(), e->bytes.end());
    return s;
}
std::string NoLook(sim::Unit&) {
    return "";
}

// The writes a module acts on, counted by command.
int ModuleWrites(sim::Unit& u) {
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
UnitWrites UnitWritesOf(sim::Unit& u) {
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

const std::vector<std::string> kEnterQuitQuit = {"\r", "Q", "Q"};

// The prompts of the base-board test screen (main menu key 4) and its menus.
TEST_F(NumberFieldsTest, TestScreenPrompts) {
    const Prompt prompts[] = {
        {"video T, test point",
         {"4", "V", "T"},
         "SelTP? ",
         DecField(0, 0xFF),
         kEnterQuitQuit,
         [](sim::Unit& u) { return Reg8(u, 0x1004); }},
        {"video T, select",
         {"4", "V", "T", "\r"},
         "SelTP G/VCNT/GLK/VIDBUF (hexa)",
         HexField(0xFF),
         kEnterQuitQuit,
         [](sim::Unit& u) { return Reg8(u, 0x1830) + Reg8(u, 0x117C) + Reg8(u, 0x1003); }},
        {"video T, VITF",
         {"4", "V", "T", "\r", "1\r"},
         "SelTP_VITF (hexa)",
         HexField(0xFF),
         {"Q", "Q"},
         [](sim::Unit& u) { return Reg8(u, 0x187C); }},
        {"HPS light T",
         {"4", "7", "T"},
         "Select test point regl (dec)",
         DecField(0, 0xFF),
         {"Q", "Q"},
         [](sim::Unit& u) { return Reg8(u, 0x1004); }},
        {"HPS light P",
         {"4", "7", "P"},
         "Select test point regh (hexa)",
         HexField(0xFF),
         {"Q", "Q"},
         [](sim::Unit& u) { return Reg8(u, 0x1005); }},
        {"HPS light A",
         {"4", "7", "A"},
         "Select Address (hexa 10D0, 4000, 2040)",
         HexField(0xFFFFFFFF),
         {"Q", "Q"},
         NoLook,
         false,
         false,
         {},
         " <A><Lf><Rg> BasAdd: 020000"},
        {"memory F, fan",
         {"4", "X", "F"},
         "Fan speed reg (hexa)",
         HexField(0xFF),
         {"Q", "Q"},
         [](sim::Unit& u) {
             return BoardRegs(u, {0x40, 0x41, 0x42, 0x43});
         }},
        {"memory Z, I/O address",
         {"4", "X", "Z"},
         "PC IO add (hexa)",
         HexField(0xFFFE),
         {"Y", "Q", "Q"},
         NoLook,
         false,
         false,
         {},
         "IO Add: 0x310"},
        {"memory P, I/O index",
         {"4", "X", "P"},
         "PC IO index (hexa)",
         HexField(0xFF),
         {"Q", "Q"},
         [](sim::Unit& u) {
             return BoardRegs(u, {0x40, 0x41});
         }},
        {"memory X, I/O data",
         {"4", "X", "X"},
         "PC IO write - Input data (hexa)",
         HexField(0xFF),
         {"Q", "Q"},
         NoLook},
        {"memory B, window", {"4", "X", "B"}, "Cnl base add for WR/RD", HexField(0x3FF), {"Q", "Q"}, NoLook},
        {"test screen T",
         {"4", "T"},
         "Sel test point T9B Bas",
         DecField(0, 0xFF),
         {"\r", "Q"},
         [](sim::Unit& u) { return BoardRegs(u, {255}); }},
        {"Split 12G U",
         {"4", "2", "U"},
         "Debug Register hexa",
         HexField(0xFF),
         {"Q", "Q"},
         [](sim::Unit& u) { return Reg8(u, 0x1001); }},
        {"Split 12G P", {"4", "2", "P"}, "Phase select (1-4)", DecField(1, 4), {"Q", "Q"}, NoLook},
        {"Y5 link R",
         {"4", "6", "R"},
         "Y5 Side - Generator Error Rate (0-28)",
         DecField(0, 28),
         {"Q", "Q"},
         NoLook},
        {"Y5 link P",
         {"4", "6", "P"},
         "Y5 Side - Generator Error Pattern (Hexa)",
         HexField(0xFFFF),
         {"Q", "Q"},
         NoLook},
        {"genlock S", {"4", "g", "S"}, "Glk Std (hexa)", HexField(0xFF), {"Q", "Q"}, GlkRegs},
        {"genlock L", {"4", "g", "L"}, "Line interrupt", DecField(0, 511), {"Q", "Q"}, GlkRegs},
        {"audio E",
         {"4", "A", "E"},
         "Emb reg (hexa)",
         HexField(0xFFFF),
         {"Q", "Q"},
         [](sim::Unit& u) { return Reg32(u, 0x1810); }},
        {"audio Y", {"4", "A", "Y"}, "Rec Delay", DecField(0, 0x7FFF), {"Q", "Q"}, NoLook},
        {"low-res B", {"4", "L", "B"}, "Pict Buf Number (0-31)", DecField(0, 31), {"Q", "Q"}, NoLook},
        {"video buffer F, channel",
         {"4", "F", "F"},
         "FIFO Ch (0123 or 4=all)",
         DecField(0, 4),
         {"\r", "\r", "\r", "Q", "Q"},
         NoLook},
        {"HPS light N",
         {"4", "7", "N"},
         "Select Nbr of byte for access",
         DecField(INT32_MIN, INT32_MAX),
         {"Q", "Q"},
         NoLook},
        {"HPS light U",
         {"4", "7", "U"},
         "Select Address for Dump",
         HexField(0xFFFFFFFF),
         {"Q", "Q"},
         NoLook,
         false,
         false,
         {},
         "<U> Dump Add...: 020000"},
        {"memory A",
         {"4", "X", "A"},
         "Address for Access (hexa)",
         HexField(0xFFFFFFFF),
         {"Q", "Q"},
         NoLook,
         false,
         false,
         {},
         "Address...........0x1004"},
        {"memory D",
         {"4", "X", "D"},
         "Data for Write Access (hexa)",
         HexField(0xFFFFFFFF),
         {"Q", "Q"},
         NoLook,
         false,
         false,
         {},
         "Data for write....0x00000004"},
        {"effect Y, Yref",
         {"4", "E", "Y"},
         "Yref (10-bit)",
         DecField(0, 1023),
         {"\r", "\r", "Q", "Q"},
         NoLook},
        {"low-res H", {"4", "L", "H"}, "LR Npix", DecField(1, 960), {"Q", "Q"}, NoLook},
        {"low-res V", {"4", "L", "V"}, "LR Nline", DecField(1, 544), {"Q", "Q"}, NoLook},
        {"low-res F", {"4", "L", "F"}, "Filter parameter (hexa)", HexField(0xFFFFFFFF), {"Q", "Q"}, NoLook},
        {"video buffer F, block row",
         {"4", "F", "F", "\r", "\r"},
         "mby",
         DecField(0, 0xFF),
         {"\r", "Q", "Q"},
         NoLook,
         false,
         false,
         {"\r", "\r", "Q", "Q"}},
        {"video buffer T",
         {"4", "F", "T"},
         "SelTP_VidBuf (hexa)",
         HexField(0xFFFFFFFF),
         {"Q", "Q"},
         [](sim::Unit& u) { return Reg32(u, 0x223C); }},
        {"Y5 link S",
         {"4", "6", "S"},
         "QZ27T Side - Generator Error Rate (0-28)",
         DecField(0, 28),
         {"Q", "Q"},
         NoLook},
        {"Y5 link A",
         {"4", "6", "A"},
         "QZ27T Side - Generator Error Pattern (Hexa)",
         HexField(0xFFFF),
         {"Q", "Q"},
         NoLook},
        {"genlock M", {"4", "g", "M"}, "Glk Mode (hexa)", HexField(0xFF), {"Q", "Q"}, GlkRegs},
        {"genlock I", {"4", "g", "I"}, "Reset Int flag (hexa)", HexField(0xFF), {"Q", "Q"}, GlkRegs},
        {"genlock p",
         {"4", "g", "p"},
         "Phase Value (Dec)",
         DecField(-4504500, 0x7FFFFF + 4504500),
         {"Q", "Q"},
         GlkRegs},
        {"genlock T, value",
         {"4", "g", "T", "1\r"},
         " Dac Value 0:",
         DecField(0, 4095),
         {"Q", "Q"},
         GlkRegs,
         false,
         false,
         {"\r", "x", "Q", "Q"}},
        {"audio D",
         {"4", "A", "D"},
         "Dis reg (hexa)",
         HexField(0xFFFF),
         {"Q", "Q"},
         [](sim::Unit& u) { return Reg32(u, 0x1814); }},
        {"codec uncompressed N",
         {"4", "Z", "N"},
         "Interpol mode (hexa)",
         HexField(0xFF),
         {"Q", "Q"},
         [](sim::Unit& u) { return Reg8(u, 0x184C); }},
    };
    for (const Prompt& p : prompts) Check(p);
}

// Ctrl+F opens the DFE line of the retimer screen.
const std::string kDfeLineKey = "\x06";

// The prompts of the interface-board menus, the FPGA menu and the module EEPROM viewer.
TEST_F(NumberFieldsTest, BoardAndModulePrompts) {
    const Prompt prompts[] = {
        {"ZQVA top X", {"S", "X"}, " Sx value", HexField(0xFFFF), {"\r", "Q"}, NoLook},
        {"ZQVA top P", {"S", "P"}, " Tqva Presence Bit Pattern", HexField(0xFFF), {"\r", "Q"}, NoLook},
        {"ZQVA top A, force",
         {"S", "A"},
         " Force Update 0=No 1=Yes [0]",
         DecField(0, 1),
         {"\r", "\r", "\r", "Q"},
         IfLookAll,
         false,
         true},
        {"ZQVA top A, modules",
         {"S", "A", "\r"},
         " Module Enable Pattern 0=Skip 1=En [FF]",
         HexField(0xFF),
         {"\r", "\r", "Q"},
         IfLookAll,
         false,
         true},
        {"ZQVA top A, mode",
         {"S", "A", "\r", "\r"},
         "7=12G5 [3]",
         DecField(0, 7),
         {"\r", "Q"},
         IfLookAll,
         false,
         true},
        {"ZQVA top A, play",
         {"S", "A", "\r", "\r", "\r"},
         " Module Play Pattern 0=Rec 1=Ply [FF]",
         HexField(0xFF),
         {"Q"},
         IfLookAll,
         false,
         true},
        {"retimer menu U, channel",
         {"S", "D", "U"},
         " Select DF410 Channel (1-4) [1]",
         DecField(1, 4),
         {"Q", "Q"},
         IfLookAll,
         false,
         true,
         {"Q", "Q", "Q"}},
        {"register editor W",
         {"S", "D", "U", "\r", "W"},
         "New Data (hexa)",
         HexField(0xFF),
         {"Q", "Q", "Q"},
         IfLookAll,
         true,
         true},
        {"register editor Z",
         {"S", "D", "U", "\r", "Z"},
         "Input I2C Address (hexa)",
         HexField(0xFF),
         {"Q", "Q", "Q"},
         IfLookAll,
         true,
         true},
        {"register editor I",
         {"S", "D", "U", "\r", "I"},
         "Input Sub Address (hexa)",
         HexField(0xFF),
         {"Q", "Q", "Q"},
         IfLookAll,
         true,
         true},
        {"EEPROM viewer W",
         {"S", "D", "E", "W"},
         "New Data (hexa)",
         HexField(0xFF),
         {"Q", "Q", "Q"},
         IfLookAll,
         true,
         true},
        {"retimer screen R, rate",
         {"S", "D", KeyF1, "R"},
         " 04=A/SD/HD/3G/6G 5=10 6=12 7=12.5",
         DecField(0, 7),
         {"\r", "Q", "Q", "Q"},
         IfLookAll,
         false,
         true},
        {"retimer screen R, channel",
         {"S", "D", KeyF1, "R", "5\r"},
         " Tqva Ch to reinit (0-15)",
         DecField(0, 15),
         {"Q", "Q", "Q"},
         IfLookAll,
         false,
         true},
        {"GS menu R, unit",
         {"4", "I", KeyF5, "*", "R"},
         "Unit (1-4)",
         DecField(1, 4),
         {"\r", "Q", "Q", "Q"},
         IfLookAll,
         false,
         true},
        {"FPGA menu T",
         {"M", "T"},
         "SelTP (hexa)",
         HexField(0xFF),
         {"Q"},
         [](sim::Unit& u) { return Reg8(u, 0x1004); }},
        {"ZQVA top C, mode",
         {"S", "C"},
         "7=12G5",
         DecField(0, 7),
         {"Q"},
         IfLookAll,
         false,
         true,
         {"\r", "\r", "\r", "Q"}},
        {"ZQVA top C, disable Rx",
         {"S", "C", "3\r"},
         " TqvaCh Disable Rx Pattern 0=on 1=dis",
         HexField(0xF),
         {"\r", "\r", "\r", "Q"},
         IfLookAll,
         false,
         true,
         {"\r", "\r", "Q"}},
        {"PTP menu M", {KeyF2, "P", "M"}, "PTP Mode register (dec)", DecField(0, 0xFF), {"Q", "Q"}, GlkRegs},
        {"codec *, burst",
         {"4", "O", "*"},
         "n=",
         DecField(1, 1016),
         {"Q", "Q"},
         NoLook,
         false,
         false,
         {"\r", "Q", "Q"}},
        {"link menu I", {"K", "I"}, "Pat (hexa PLL=BBAA", HexField(0xFFFF), {"Q"}, NoLook},
        {"ZQVA GS screen X",
         {"S", "G", KeyF1, "X"},
         " Input Eye_lch (0-20)",
         DecField(0, 20),
         {"Q", "Q", "Q"},
         NoLook,
         false,
         true},
        {"ZQVA GS screen S",
         {"S", "G", KeyF1, "S"},
         " Select Step for Adjust (0-15)",
         DecField(0, 15),
         {"Q", "Q", "Q"},
         NoLook,
         false,
         true},
        {"retimer screen V",
         {"S", "D", KeyF1, "V"},
         " Vert EOM range(0,1,2,3,4=Auto)",
         DecField(0, 4),
         {"Q", "Q", "Q"},
         NoLook,
         false,
         true},
        {"retimer screen A",
         {"S", "D", KeyF1, "A"},
         " VOD (0-7)",
         DecField(0, 7),
         {"Q", "Q", "Q"},
         IfLookAll,
         false,
         true},
        {"retimer screen W",
         {"S", "D", KeyF1, "W"},
         " I2C SUB ADD (hexa)",
         HexField(0xFF),
         {"Q", "Q", "Q"},
         IfLookAll,
         false,
         true,
         {"\r", "Q", "Q", "Q"}},
        {"TQVA menu N", {"4", "I", "N"}, "gTqvaCh (0=T9bPgm", DecField(0, 3), {"Q", "Q"}, NoLook},
        {"module EEPROM viewer U, bus",
         {"4", "R", "U", "U"},
         " New I2C Bus:",
         DecField(0, 0xFF),
         {"Q", "Q", "Q"},
         EeprLook,
         false,
         true},
        {"module EEPROM viewer W",
         {"4", "R", "U", "W"},
         " New Data (hexa):",
         HexField(0xFF),
         {"Q", "Q", "Q"},
         EeprLook,
         false,
         true},
        {"module EEPROM viewer A",
         {"4", "R", "U", "A"},
         " New Address (hexa):",
         HexField(0x1FFF),
         {"Q", "Q", "Q"},
         EeprLook,
         false,
         true},
    };
    for (const Prompt& p : prompts) Check(p);
}

// The prompts of the test screen's FPGA test menu (its key D), which ask again after a
// refusal, and of the update menu.
TEST_F(NumberFieldsTest, TestMenuAndUpdatePrompts) {
    const Prompt prompts[] = {
        {"FPGA test Z, channel",
         {"4", "D", "Z"},
         "IN selection (0=SGMII,1=SDI in1,2=SDI in2,3=SDI in3 ... 20=SDI in20)",
         DecField(0, 23),
         {"\r", "\r", "Q", "Q"},
         NoLook,
         false,
         false,
         {"\r", "Q", "Q"}},
        {"FPGA test Z, mode",
         {"4", "D", "Z", "1\r"},
         "Mode (0=OFF, 1=pre-CDR, 2=post=CDR)",
         DecField(0, 2),
         {"\r", "Q", "Q"},
         NoLook,
         false,
         false,
         {"Q", "Q"}},
        {"FPGA test W, address",
         {"4", "D", "W"},
         "Add (hexa):",
         HexField(0xFFFFFFFF),
         {"\r", "\r", "Q", "Q"},
         NoLook,
         false,
         false,
         {"\r", "Q", "Q"}},
        {"FPGA test W, data",
         {"4", "D", "W", "10\r"},
         "Data (hexa):",
         HexField(0xFF),
         {"\r", "Q", "Q"},
         NoLook,
         false,
         false,
         {"Q", "Q"}},
        {"FPGA test P, pattern",
         {"4", "D", "P", "0\r"},
         "Pattern (0=CB100%",
         DecField(0, 15),
         {"\r", "Q", "Q"},
         NoLook,
         false,
         false,
         {"Q", "Q"}},
        {"update A, slot",
         {"4", "U", "A"},
         "Enter slot number",
         DecField(0, 31),
         {"Q", "Q"},
         NoLook,
         false,
         false,
         {"\r", "Q", "Q"}},
    };
    for (const Prompt& p : prompts) Check(p);
}

// Where the screen clamps what is typed into its range, the value taken is written and said;
// a number past an int is no value at all, and refused.
TEST_F(NumberFieldsTest, ClampedFieldsTakeTheirEndAndSayIt) {
    auto dac = [](sim::Unit& u) { return std::to_string(u.genlock().regs[17] * 256 + u.genlock().regs[16]); };
    struct Case {
        Prompt prompt;
        std::string answer, taken; // the note of the value taken, empty when refused
        std::string look;          // the unit's part after the entry
    } cases[] = {
        {{"genlock D", {"4", "g", "D"}, "Dac Value (Dec)", DecField(0, 4095), {"Q", "Q"}, dac},
         "5000",
         "Number out of range, taken as 4095: 5000",
         "4095"},
        {{"genlock D", {"4", "g", "D"}, "Dac Value (Dec)", DecField(0, 4095), {"Q", "Q"}, dac},
         "-5",
         "Number out of range, taken as 0: -5",
         "0"},
        {{"genlock D", {"4", "g", "D"}, "Dac Value (Dec)", DecField(0, 4095), {"Q", "Q"}, dac},
         "99999999999",
         "",
         ""},
        {{"Split 12G d", {"4", "2", "d"}, "Dac Value (Dec)", DecField(0, 4095), {"Q", "Q"}, dac},
         "99999999",
         "Number out of range, taken as 4095: 99999999",
         "4095"},
        {{"codec F, QP zone", {"4", "O", "F"}, "QP zone :", DecField(10, 60), {"Q", "Q"}, NoLook},
         "99",
         "Number out of range, taken as 60: 99",
         ""},
        // The DFE line of the retimer screen in manual mode, its first tap typed.
        {{"DFE line tap 1",
          {"S", "D", KeyF1, kDfeLineKey, "1", "M", "\r"},
          "DFE Man:",
          DecField(0, 127),
          {"Q", "Q", "Q", "Q"},
          NoLook},
         "500",
         "Number out of range, taken as 127: 500",
         ""},
        {{"DFE line tap 1",
          {"S", "D", KeyF1, kDfeLineKey, "1", "M", "\r"},
          "DFE Man:",
          DecField(0, 127),
          {"Q", "Q", "Q", "Q"},
          NoLook},
         "99999999999",
         "",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.prompt.name) + " answered \"" + c.answer + "\"");
        const Outcome o = Type(c.prompt, c.answer, c.taken.empty());
        EXPECT_TRUE(o.reached);
        EXPECT_TRUE(o.ended);
        if (c.taken.empty()) {
            EXPECT_EQ(o.messages, std::vector<std::string>{"Number out of range, not taken: " + c.answer});
            EXPECT_EQ(o.after, o.before);
        } else {
            EXPECT_EQ(o.messages, std::vector<std::string>{});
            EXPECT_TRUE(msgs.Anywhere(c.taken)) << c.taken;
            EXPECT_EQ(o.after, c.look);
        }
    }
}

} // namespace
} // namespace k7q::test
