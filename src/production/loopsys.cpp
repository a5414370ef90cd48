#include "production/loopsys.h"

#include "hwaccess/dpr.h"
#include "hwaccess/failrule.h"
#include "hwaccess/ifdebug.h"
#include "hwaccess/ifpic.h"
#include "hwaccess/modreg.h"
#include "ifboard/i2cpic.h"
#include "platform/console.h"
#include "platform/ports.h"
#include "platform/time.h"
#include "production/loopsetup.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace k7q {

namespace {
constexpr int kGreen = 10, kRed = 12, kGrey = 7, kDarkGrey = 8, kMagenta = 13, kYellow = 14, kWhite = 15;
constexpr const char* kVLine = "\xB3";
constexpr int kBoardIndex = 1; // the index port follows the data port
constexpr int kSelSelector = 0x30, kSelMode = 0x31, kSelData = 0x32, kBoardMode = 0x1F;
constexpr int kRegClear = 64, kRegTestA = 255, kRegTestB = 254;
constexpr int kNotTested = 255;
constexpr const char* kVersion = "1.04";

enum class Kind { Sys, CodLnk, SfpAdp };

// Adds the PGM cells of a loop to the mask: one module mask per PGM row.
struct PgmCells {
    int pgm1, pgm2, pgm3, pgm4;
};
struct LoopCfg {
    char key;
    int cfg; // -1: any module configuration
    const char* label;
    int std, pattern, rec;
    PgmCells cells;
    // For modules 1-8, the module whose board sends into its PGM3/PGM4 ('-': none, its own
    // board records what comes from a module's monitor output or nothing is tested there).
    const char* from;
};
// Module numbers 1-8 as slot bits.
constexpr int M(int a, int b = 0) {
    return (a ? 1 << (a - 1) : 0) | (b ? 1 << (b - 1) : 0);
}
const LoopCfg kLoops[] = {
    {'A', -1, " A: LP UHD 1-2", 0x86, kPatStd, 0x00, {M(1, 2), M(1, 2), 0, 0}, "--------"},
    {'B', -1, " B: LP UHD 3-4", 0x86, kPatStd, 0x00, {M(3, 4), M(3, 4), 0, 0}, "--------"},
    {'C', 2, " D: LP UHD 3-8", 0x86, kPatStd, 0x00, {M(3, 8), M(3, 8), 0, 0}, "--------"},
    {'C', -1, " C: LP UHD 5-6", 0x86, kPatStd, 0x00, {M(5, 6), M(5, 6), 0, 0}, "--------"},
    {'D', 0, " D: LP UHD 7-8", 0x86, kPatStd, 0x00, {M(7, 8), M(7, 8), 0, 0}, "--------"},
    {'D', 1, " D: LP UHD 5-8", 0x86, kPatStd, 0x00, {M(5, 8), M(5, 8), 0, 0}, "--------"},
    {'D', 2, " D: LP UHD 3-8", 0x86, kPatStd, 0x00, {M(3, 8), M(3, 8), 0, 0}, "--------"},
    {'E', -1, " E: LP BIDIR 1<-2/3<-4", 0x06, kPatStd, 0x55, {0, 0, M(1, 3), M(1, 3)}, "2-4-----"},
    {'F', -1, " F: LP BIDIR 1->2/3->4", 0x06, kPatStd, 0xAA, {0, 0, M(2, 4), M(2, 4)}, "-1-3----"},
    {'G', 0, " G: LP BIDIR 5<-6/7<-8", 0x06, kPatStd, 0x55, {0, 0, M(5, 7), M(5, 7)}, "----6-8-"},
    {'G', 1, " G: LP BIDIR 3<-6/5<-8", 0x06, kPatStd, 0x55, {0, 0, M(3, 5), M(3, 5)}, "--6-8---"},
    {'G', 2, " G: LP BIDIR 1<-2/3<-8", 0x06, kPatStd, 0x55, {0, 0, M(1, 3), M(1, 3)}, "2-8-----"},
    {'H', 0, " H: LP BIDIR 5->6/7->8", 0x06, kPatStd, 0xAA, {0, 0, M(6, 8), M(6, 8)}, "-----5-7"},
    {'H', 1, " H: LP BIDIR 3->6/5->8", 0x06, kPatStd, 0xAA, {0, 0, M(6, 8), M(6, 8)}, "-----3-5"},
    {'H', 2, " H: LP BIDIR 1->2/3->8", 0x06, kPatStd, 0xAA, {0, 0, M(2, 8), M(2, 8)}, "-1-----3"},
    {'I', -1, " I: LP MON-14->BIDIR-12", 0x06, kPatStd, 0xFF, {0, 0, M(1, 2), M(1, 2)}, "--------"},
    {'J', 0, " J: LP MON-58->BIDIR-34", 0x06, kPatStd, 0xFF, {0, 0, M(3, 4), M(3, 4)}, "--------"},
    {'J', 1, " J: LP MON-58->BIDIR-34", 0x06, kPatStd, 0xFF, {0, 0, M(3), M(3, 4)}, "--------"},
    {'J', 2, " J: LP MON-14->BIDIR-12", 0x06, kPatStd, 0xFF, {0, 0, M(1, 2), M(1, 2)}, "--------"},
    {'K', -1, " K: No Filtering", 0x06, kPatStd, 0x55, {0xFF, 0xFF, 0xFF, 0xFF}, "21436587"},
    {'N', -1, " N: Ext BNC Only", 0x86, kPatChkFld, 0x00, {0xFF, 0xFF, 0, 0}, "--------"},
};

// The loop a key selects for the module configuration, or nullptr.
const LoopCfg* FindLoop(const std::string& key, int cfg) {
    if (key.size() != 1) return nullptr;
    for (const LoopCfg& l : kLoops)
        if (l.key == key[0] && (l.cfg < 0 || l.cfg == cfg)) return &l;
    return nullptr;
}

// The slot each slot's PGM3/PGM4 comes from through a board (-1: none).
using Sources = std::array<int, 8>;
Sources SourcesOf(const LoopCfg* l) {
    Sources from;
    from.fill(-1);
    if (l == nullptr) return from;
    for (int n = 0; n < 8; ++n)
        if (l->from[n] >= '1' && l->from[n] <= '8') from[n] = l->from[n] - '1';
    return from;
}

// Rows a module configuration lacks beyond the base mask, as (module number, row).
struct Gap {
    int cfg, module, row;
};
const Gap kGaps[] = {
    {1, 1, kRowVlk1},     {1, 2, kRowVlk1},     {1, 3, kRowVlk1},     {1, 4, kRowVlk1},
    {1, 5, kRowVlk1 + 1}, {1, 5, kRowVlk1 + 6}, {1, 6, kRowVlk1 + 1}, {1, 8, kRowMix1},
    {1, 8, kRowMix1 + 1}, {1, 8, kRowMix1 + 2}, {1, 8, kRowMix1 + 3}, {2, 1, kRowVlk1},
    {2, 2, kRowVlk1},     {2, 3, kRowVlk1},     {2, 4, kRowVlk1},     {2, 8, kRowMix1},
    {2, 8, kRowMix1 + 1}, {2, 8, kRowMix1 + 2}, {2, 8, kRowMix1 + 3}, {2, 8, kRowVlk1 + 1},
    {2, 8, kRowVlk1 + 3}, {2, 8, kRowVlk1 + 5},
};

std::string StdHeaderName(int std) {
    static const std::pair<int, const char*> kNames[] = {
        {0, "SD60"}, {1, "SD50"}, {2, "HD60"},    {3, "HD50"},    {4, "7P60"},    {5, "7P50"},
        {6, "3G60"}, {7, "3G50"}, {0x46, "6G60"}, {0x47, "6G50"}, {0x86, "UH60"}, {0x87, "UH50"}};
    for (const auto& [code, name] : kNames)
        if (code == std) return name;
    return "0x" + HexZ(static_cast<uint32_t>(std), 2);
}

// The interface boards' rate for the standard set up.
int BoardMode(int outStd) {
    switch (outStd >> 1) {
    case 0:
        return 1;
    case 3:
        return 3;
    case 0x23:
        return 4;
    case 0x43:
        return 6;
    default:
        return 2;
    }
}

// The configuration of a module set, -1 when none is managed.
int CfgOf(int mods, Kind kind) {
    if (mods == 0xFF) return 0;
    if (mods == 0xBF) return 1;
    if (mods == 0x8F && kind == Kind::Sys) return 2;
    if ((mods == 0x0F || mods == 0x03) && kind == Kind::SfpAdp) return 0;
    return -1;
}

// The module configuration, and in `fitted` the modules the unit has for it (bit n: slot n).
int ModuleCfg(Kind kind, int& fitted) {
    // A slot left out because its PIC failed within the action (the module could not be
    // switched on) has had that message, and its module is fitted all the same: the set is
    // judged with it, so that the failure is not read as another configuration, and the
    // module is shown not tested.
    int cfg = CfgOf(gModAct, kind);
    fitted = gModAct;
    if (cfg < 0) {
        fitted = gModAct | PicsFailed(0xFF & ~gModAct);
        cfg = CfgOf(fitted, kind);
    }
    if (cfg < 0) {
        ErrMsg("Module Config not currently managed: " + Bin8(gModAct));
        return 0;
    }
    if (kind == Kind::Sys) {
        static const char* const kNames[] = {"ZJ OMB - 8 Modules", "ZJ OMB - 7 Modules", "ZJ UZ - 5 Modules"};
        MsgLine(0, 24, 2, 15, kNames[cfg]);
        SleepMs(1000);
        MsgLine(1, 24, 2, 15, "");
    }
    return cfg;
}

bool BoardPresent() {
    int a = 0, b = 0;
    Io350Wr(kRegTestA, 0xAA);
    Io350Wr(kRegTestB, 0x55);
    Io350Rd(kRegTestA, a);
    Io350Rd(kRegTestB, b);
    if (a != 0xAA || b != 0x55) return false;
    Io350Wr(kRegClear, 0);
    return true;
}

void DrawFixed(Kind kind, int pattern, int rec, int presetC) {
    Cls();
    Locate(1, 36);
    Color(kWhite, 0);
    Print("P Pvi Crc    <S>xxxx  <P>xxxx  <R>xx  <X>xx");
    Locate(3, 1);
    Print("Lch Fct");
    Locate(21, 1);
    Print("Mod=        PO1 PO2 PR1 PR2 VOD DCG ACG VGA  <+> <Up><F1-F8> < > <A-D><E-H>");
    Locate(22, 1);
    Print("PMA_ADJ:                                     <-> <Dn><Lf-Rg> <W> <I-J><K>");
    if (kind == Kind::Sys) {
        Print(" ");
        Color(kYellow, 0);
        Print(kVersion);
    } else if (kind == Kind::CodLnk) {
        Print(" 6");
        Print(kVersion);
    }
    Color(kYellow, 0);
    Locate(1, 52);
    Print(StdHeaderName(gOutStd));
    Locate(1, 61);
    Print(HexZ(static_cast<uint32_t>(pattern), 4));
    Locate(1, 70);
    Print(HexZ(static_cast<uint32_t>(rec), 2));
    Locate(1, 77);
    Print(DecZ(presetC, 2));
    Color(kGrey, 0);
}

// The vendor part number, revision and serial number of the SFP modules on both buses.
void SfpLine(int Sx) {
    int sx = Sx & 0xF2;
    Zqva_EnterDebug(sx);
    // Each field in the colour it earned: green what the cage gave, grey the dashes of a
    // read that failed (its buffer holds the address sent, not the cage's bytes).
    std::vector<std::pair<std::string, bool>> fields;
    for (int bus = 1; bus <= 2; ++bus) {
        for (const auto& [start, count, gap] :
             {std::array{40, 3, 1}, std::array{56, 2, 1}, std::array{68, 5, 4}}) {
            std::array<int, 8> data{};
            const bool read = Zqva_I2C_RdEepr(sx, bus, 0xA0, 256, start, count, data);
            std::string text;
            for (int k = 0; k < count; ++k) text += read ? static_cast<char>(data[k] & 0xFF) : '-';
            fields.emplace_back(text, read);
            fields.emplace_back(std::string(static_cast<size_t>(gap), ' '), true);
        }
    }
    Zqva_ExitDebug(sx);
    Locate(24, 13);
    for (const auto& [text, read] : fields) {
        Color(read ? kGreen : kGrey, 0);
        Print(text);
    }
    Color(kGrey, 0);
}

// The entry of a prompt at row 24; SfpAdp blanks the row first.
std::string Ask(Kind kind, const std::string& prompt) {
    if (kind == Kind::SfpAdp) LpBlank24(60);
    CursorOn(true);
    Locate(24, 1);
    std::string entry = LineInput(prompt);
    CursorOn(false);
    return entry;
}

void RunSys(Kind kind, int Sx, std::string& title, int& chkBase, int& std, int& presetA, int& presetB,
            int& presetC) {
    const int modMask = kind == Kind::CodLnk ? 0xC0 : 0xFF;
    LpScreen s;
    const bool board = BoardPresent();
    int pattern = kPatStd, rec = 0;
    int play1 = 0, play2 = 0;
    int fitted = 0;
    const int cfg = ModuleCfg(kind, fitted);
    LpMask mask{};
    // Where each module's PGM3/PGM4 comes from, and the slots whose board took no channel
    // configuration at the last one: their cells are not tested.
    Sources from = SourcesOf(nullptr);
    int unconfigured = 0;
    std::string pending = "A";
    bool stdReq = true, patReq = true, reconfReq = true, redrawReq = true;
    CursorOn(false);
    auto active = [&](int slot) {
        int m = slot;
        return VSelMod(m) == 0 && (modMask >> slot & 1);
    };
    // The board's presence and, on the codec link screen, the output standard: drawn at every
    // pass, and at once with the rest of the screen when it is drawn anew.
    auto drawCorner = [&] {
        Locate(21, kind == Kind::CodLnk ? 77 : 78);
        Print(board ? "1" : "0");
        if (kind == Kind::CodLnk) {
            Locate(22, 77);
            Print(HexZ(static_cast<uint32_t>(gOutStd), 2));
        }
    };
    for (;;) {
        drawCorner();

        const std::string key = pending;
        int sx = Sx;
        if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'N' && kind != Kind::SfpAdp &&
            (kind == Kind::Sys || key == "A")) {
            int newStd = std;
            LpTst_SelCfg(key, cfg, title, newStd, pattern, rec, mask);
            from = SourcesOf(FindLoop(key, cfg));
            if (kind == Kind::CodLnk) newStd = std;
            if (newStd != gOutStd) stdReq = true;
            std = newStd;
            patReq = reconfReq = true;
            s.passCnt = 0;
            // Nothing of the new loop has been tested yet: its title starts red.
            s.passOk = 0;
        } else if ((key == "A" || key == "B") && kind == Kind::SfpAdp) {
            const bool a = key == "A";
            title = a ? "SFP1 <- SFP2" : "SFP1 -> SFP2";
            mask = LpMask{};
            mask[0][a ? kRowPgm3 : kRowPgm4] = 1;
            from = SourcesOf(nullptr);
            std = 0x06;
            pattern = kPatStd;
            play1 = a ? 255 : 0;
            play2 = a ? 0 : 255;
            if (std != gOutStd) stdReq = true;
            patReq = reconfReq = true;
            s.passCnt = 0;
            s.passOk = 0;
        } else if (key.size() == 2 && key[0] == '\xFF' && key >= KeyF1 && key <= KeyF8) {
            const int slot = key[1] - KeyF1[1];
            if (gModAct >> slot & 1) {
                s.selMod = slot;
                s.pmaRedraw = true;
            }
        } else if (LpPmaKey(Sx, s, key)) {
        } else if (key == " ") {
            s.clear = true;
        } else if (key == "S") {
            const std::string e = Ask(kind, "New Std 0/1=SD 2/3=1080i 4/5=720p 6/7=1080p 8/9=6G 10/11=12G");
            if (int n = 0; !e.empty() && LpDecEntry(e, n, 0, kLpStdMax)) {
                static const int kCodes[] = {0x46, 0x47, 0x86, 0x87};
                std = n >= 8 && n <= 11 ? kCodes[n - 8] : n;
                stdReq = true;
            }
            redrawReq = true;
        } else if (key == "P") {
            const std::string e = Ask(kind, "Pat (hexa PLL=BBAA EQ=99E8 ChkFld=DDFC CB=6666) ");
            if (uint32_t v = 0; !e.empty() && LpHexEntry(e, v, kLpPatMax)) {
                pattern = static_cast<int>(v);
                patReq = true;
            }
            redrawReq = true;
        } else if (key == "R") {
            const std::string e = Ask(kind, "Module Rec Pattern (hexa AllIn=FF AllOut=00 Mod1In=01) ");
            if (uint32_t v = 0; !e.empty() && LpHexEntry(e, v, kLpModPatMax)) {
                rec = static_cast<int>(v);
                reconfReq = true;
            }
            redrawReq = true;
        } else if (key == "W") {
            if (kind == Kind::SfpAdp) LpBlank24(60);
            LpRegWrite(Sx, "Module(1-4)", "Add (hexa)", "Data hexa");
            redrawReq = true;
        } else if (key == "X") {
            const std::string e = Ask(kind, "Select PMA preset");
            if (int p = 0; !e.empty() && LpDecEntry(e, p, INT_MIN, INT_MAX)) {
                presetA = presetB = presetC = p;
                stdReq = true;
            }
            redrawReq = true;
        } else if (key == "Z") {
            redrawReq = true;
            GxRstPulse(Sx, modMask);
        } else if (key == "G" && kind == Kind::CodLnk) {
            for (int n = 0; n <= gMaxMod; ++n) {
                if (!(0x3F >> n & 1) || !(gModAct >> n & 1)) continue;
                int m = (Sx & 0xF2) | n << 8;
                Qz27x_Wr32(m, kGxResetA, 0xC00);
                Qz27x_Wr32(m, kGxResetB, 0xC00);
                SleepMsFixed(20);
                Qz27x_Wr32(m, kGxResetA, 0);
                Qz27x_Wr32(m, kGxResetB, 0);
            }
        } else if (key == "Q" || key == KeyEsc) {
            break;
        }
        if (s.passCnt == 20) s.clear = true;

        if (stdReq) {
            gOutStd = std;
            LpBlank24(79);
            Locate(24, 1);
            Color(kMagenta, 0);
            Print(" Reinit Video Standard - Please Wait");
            Color(kGrey, 0);
            LpTst_IniStd(Sx, std, presetA, presetB, presetC, modMask);
            if ((std & 0xC0) == 0xC0) std &= 0xF;
            LpTst_SetStd(Sx, std, modMask);
            stdReq = false;
            reconfReq = true;
        }
        if (patReq) {
            LpTst_SetPat(Sx, pattern, modMask);
            patReq = false;
            redrawReq = true;
        }
        if (reconfReq) {
            if (kind == Kind::SfpAdp)
                unconfigured = Zqva_ChConfModsPly(sx, 4, 0, 0, 255, BoardMode(gOutStd), play1, play2);
            else
                unconfigured = Zqva_ChConfMods(sx, 4, 0, 0, modMask, BoardMode(gOutStd), rec);
            // A board that could not be configured is named, whatever the reason and whether
            // or not a tested channel runs through it now: the technician would otherwise
            // never learn why the channels through it stay untested.
            Zqva_BoardsNotRunning(sx, unconfigured);
            reconfReq = false;
            redrawReq = true;
        }
        if (redrawReq) {
            DrawFixed(kind, pattern, rec, presetC);
            drawCorner();
            s.Redrawn();
            redrawReq = false;
        }
        LpPassTitle(s, title);
        if (board) {
            int v = 0;
            Io350Rd(kRegClear, v);
            if (v == 1) {
                s.clear = true;
                Io350Wr(kRegClear, 0);
            }
        }
        ++s.passCnt;
        if (s.clear) {
            for (int n = 0; n <= gMaxMod; ++n)
                if (active(n)) s.totals.Clear(n);
            s.clear = false;
        }
        s.passOk = 1;
        for (int slot = 0; slot <= gMaxMod; ++slot) {
            const int c = 9 + 9 * slot;
            Locate(3, c);
            Color(slot == s.selMod ? kYellow : kWhite, 0);
            Print("  Mod-" + std::to_string(slot + 1));
            const bool live = active(slot);
            // The row labels go with module 1's column, while it is in the loop.
            if (slot == 0 && live) LpDrawLabels(1, " ", s.selCh, true);
            const int msx = (Sx & 0xF2) | slot << 8;
            for (int i = 0; i < kLpRows; ++i) {
                const int lch = kLpChannels[i].lch;
                uint32_t reading = 0;
                bool read = false;
                if (live) {
                    read = LpReadChecker(msx, chkBase, lch, std, s.totals, slot, reading);
                }
                const bool pgm12 = i == kRowPgm1 || i == kRowPgm2;
                // A cell no module's board is to send into still hears its pair's board (1-2,
                // 3-4, ...), which may go on sending what its last configuration set up.
                const bool boards =
                    LpChannelCarried(slot, i, unconfigured, from[slot] >= 0 ? from[slot] : slot ^ 1);
                // A cell the loop tests on a module the unit has, left untested for a fault
                // (a board that took no configuration, a module that is not running or whose
                // sender stopped answering): not failed, but no pass either.
                const bool wanted = mask[slot][i] == 1 && (modMask >> slot & 1) && (fitted >> slot & 1);
                if (wanted && !(live && boards)) LpPassFails(s, title);
                if (live && mask[slot][i] == 1 && boards) {
                    const int pvid = s.totals.pvid[slot][lch], crc = s.totals.crc[slot][lch];
                    if (!LpDrawCell(5 + i, c, c + 2, c + 5, read, reading, pvid, crc)) {
                        LpPassFails(s, title);
                    }
                    if (pgm12 && board) {
                        const int base = 8 * slot + 4 * i;
                        // A checker not read has no video bit and no totals to give: the
                        // board gets its code for a cell without a reading, as the screen
                        // dashes it, never "no video, no errors".
                        Io350Wr(base, read ? static_cast<int>(reading >> 8 & 1) : kNotTested);
                        Io350Wr(base + 1, read ? pvid : kNotTested);
                        Io350Wr(base + 2, read ? crc & 0xFF : kNotTested);
                        Io350Wr(base + 3, read ? crc >> 8 : kNotTested);
                    }
                } else {
                    LpDrawUntested(5 + i, c, c + 2, c + 5, live && mask[slot][i] == 1 ? kGrey : kDarkGrey);
                    if (pgm12 && board)
                        for (int k = 0; k < 4; ++k) Io350Wr(8 * slot + 4 * i + k, kNotTested);
                }
                Locate(5 + i, c + 8);
                Color(kWhite, 0);
                Print(kVLine);
            }
        }
        Color(kGrey, 0);
        if (kind == Kind::SfpAdp) SfpLine(Sx);
        LpShowSelMod(s);
        if (s.pmaRedraw) LpDrawPma(Sx, s, 13);
        pending = LpPollKey();
    }
    CursorOn(true);
}
} // namespace

void Io350Rd(int sel, int& value) {
    Out(gAuxPort + kBoardIndex, kSelSelector);
    Out(gAuxPort, sel & 0xFF);
    Out(gAuxPort + kBoardIndex, kSelMode);
    Out(gAuxPort, kBoardMode);
    Out(gAuxPort + kBoardIndex, kSelData);
    value = Inp(gAuxPort);
}

void Io350Wr(int sel, int value) {
    Out(gAuxPort + kBoardIndex, kSelSelector);
    Out(gAuxPort, sel & 0xFF);
    Out(gAuxPort + kBoardIndex, kSelMode);
    Out(gAuxPort, kBoardMode);
    Out(gAuxPort + kBoardIndex, kSelData);
    Out(gAuxPort, value & 0xFF);
}

void LpTst_SelCfg(const std::string& key, int cfg, std::string& label, int& std, int& pattern, int& recPat,
                  LpMask& mask) {
    mask = LpBaseMask();
    for (const Gap& g : kGaps)
        if (g.cfg == cfg) mask[g.module - 1][g.row] = 0;
    if (const LoopCfg* found = FindLoop(key, cfg)) {
        const LoopCfg& l = *found;
        label = l.label;
        std = l.std;
        pattern = l.pattern;
        recPat = l.rec;
        if (l.key == 'K') {
            for (auto& m : mask) m.fill(1);
        } else if (l.key == 'N') {
            mask = LpMask{};
        }
        for (int n = 0; n < 8; ++n) {
            const int rows[4] = {kRowPgm1, kRowPgm2, kRowPgm3, kRowPgm4};
            const int cells[4] = {l.cells.pgm1, l.cells.pgm2, l.cells.pgm3, l.cells.pgm4};
            for (int r = 0; r < 4; ++r)
                if (cells[r] >> n & 1) mask[n][rows[r]] = 1;
        }
    }
}

void LpTst_Sys(int Sx, std::string& title, int& chkBase, int& std, int& presetA, int& presetB, int& presetC) {
    RunSys(Kind::Sys, Sx, title, chkBase, std, presetA, presetB, presetC);
}

void LpTst_CodLnk(int Sx, std::string& title, int& chkBase, int& std, int& presetA, int& presetB,
                  int& presetC) {
    RunSys(Kind::CodLnk, Sx, title, chkBase, std, presetA, presetB, presetC);
}

void LpTst_SfpAdp(int Sx, std::string& title, int& chkBase, int& std, int& presetA, int& presetB,
                  int& presetC) {
    RunSys(Kind::SfpAdp, Sx, title, chkBase, std, presetA, presetB, presetC);
}

} // namespace k7q
