#include "ifboard/gsscreen.h"

#include "hwaccess/failrule.h"
#include "hwaccess/ifboot.h"
#include "hwaccess/ifdefs.h"
#include "hwaccess/ifdetect.h"
#include "hwaccess/picfwlist.h"
#include "ifboard/gsaccess.h"
#include "ifboard/gsregset.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/program.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <algorithm>

namespace k7q {

namespace {
constexpr int kRegSet = 0; // the set the screens edit
constexpr int kGrey = 7, kLightGreen = 10, kLightRed = 12, kYellow = 14;
constexpr int kUnits = 4;
constexpr int kFwWord0 = 0x7381, kFwWordLow0 = 0x81;
constexpr int kResetReg = 0x7F, kResetAll = 0xAD00;
const char* const kAllOk = " - All Ok";

struct SetupWrite {
    int unit, reg, data;
};
// Cable drivers' output, then the equalisers' two tuning registers.
constexpr SetupWrite kUnitSetup[] = {
    {2, 0x731E, 0x000B}, {4, 0x731E, 0x000B}, {1, 0x732A, 0x0207},
    {3, 0x732A, 0x0207}, {1, 0x732B, 0x1780}, {3, 0x732B, 0x1780},
};

std::string Word(int v) {
    return HexZ(static_cast<uint32_t>(v), 4);
}

void ShowRail(int col, bool read, float v, float lo, float hi) {
    Locate(3, col);
    // A rail whose reading never came is not a voltage, low or otherwise.
    if (!read) {
        Color(7, 0);
        Print("----");
        return;
    }
    Color(v >= lo && v <= hi ? kLightGreen : kLightRed, 0);
    Print(FixFmt(v, 1, 2, "0"));
}

std::string SlotLetter(int slot) {
    return std::string(1, static_cast<char>('A' + slot));
}
} // namespace

std::optional<int> GsRead(const IfLink& l, int unit, int reg) {
    int v = 0;
    LinkGsSpi(l, 1, 0, unit, reg, 0, v);
    if (!GsSpiGotData()) return std::nullopt;
    return v;
}

std::string GsWord(std::optional<int> v) {
    return v ? Word(*v) : "----";
}

void GsWrite(const IfLink& l, int unit, int reg, int data, int flag30) {
    int old = 0;
    LinkGsSpi(l, 0, flag30, unit, reg, data, old);
}

bool GsTakeBoard(const IfLink& l, std::span<const int> managed, int type, const std::string& name,
                 int selector, int comp) {
    if (std::find(managed.begin(), managed.end(), type) == managed.end()) {
        LinkConclusionMsg(l, "Board Type not Managed: " + name);
        return false;
    }
    if (selector == 0 || selector == 1) {
        ChDir(ProgramDir());
        if (!Tqva_GS_LdRegVal(selector == 0 ? "GS121xx.dat" : "GS122xx.dat", kRegSet)) return false;
    } else {
        ErrMsg("Board Comp value not managed: 0x" + HexZ(static_cast<uint32_t>(comp), 2));
    }
    return true;
}

void GsShowRegLine(const IfLink& l, ChipRegEdit& r) {
    r.refresh = false;
    if (r.count <= 0) return;
    const int reg = gRegAdd[kRegSet][r.index];
    const std::optional<int> v = GsRead(l, r.unit, reg);
    // A value not read is shown as such and gives the value keys nothing to step from.
    r.valid = v.has_value();
    if (v) r.value = *v;
    Locate(12, 1);
    Color(kLightGreen, 0);
    Print(ChipRegLineHead(" " + Word(reg) + " " + gRegName[kRegSet][r.index]) + GsWord(v));
}

std::string GsSlotFirmware(const IfLink& l, std::string& name, int& type) {
    std::string status, key, desc, chosen;
    int rev = 255, comp = 255, listState = 0, upd = 0;
    type = 255;
    if (l.zqva) {
        int Sx = l.Sx;
        Zqva_DetectBrd(Sx, status, name, key, type, rev, comp);
    } else {
        Tqva_DetectBrd(status, name, key, type, rev, comp);
    }
    Tqva_PIC_UpdSel(0, key, listState, desc, upd, chosen);
    return chosen.empty() ? "" : chosen + ".hex";
}

void GsShowFirmwareWords(const IfLink& l, int type, int selector, const std::string& desc) {
    std::string words;
    bool whole = true;
    if (type != 0 && (selector == 0 || selector == 1)) {
        const int reg = selector == 0 ? kFwWord0 : kFwWordLow0;
        for (int unit = 1; unit <= kUnits; ++unit) {
            const std::optional<int> hi = GsRead(l, unit, reg);
            const std::optional<int> lo = GsRead(l, unit, reg + 1);
            whole = whole && hi && lo;
            words += GsWord(hi) + "-" + GsWord(lo) + "  ";
        }
        words = RTrim(words);
    }
    Locate(1, 21);
    // Words not all read are no firmware to hold against the list: neither right nor wrong.
    Color(!whole ? kGrey : words == desc ? kLightGreen : kLightRed, 0);
    Print(words);
}

std::string GsFirmwareState(int listState, int updFlag, int& fg) {
    std::string state = kAllOk;
    if (listState == 0)
        state = " - Cfg Not Known!";
    else if (listState == 1)
        state = " - FW Not Known!";
    else if (updFlag == 1)
        state = " - Upd required!";
    fg = state == kAllOk ? kLightGreen : kLightRed;
    return state;
}

int GsRails(int type, int rev) {
    if (type == 2 && rev >= 3) return 2;
    if (type == 5 && rev >= 1) return 1;
    return 0;
}

void GsShowRails(int rails, bool read, float v1, float v2) {
    if (rails >= 1) ShowRail(70, read, v1, 1.71F, 1.89F);
    if (rails == 2) ShowRail(75, read, v2, 3.13F, 3.47F);
}

void GsUnitSetup(const IfLink& l) {
    LinkGsSetUnitAdd(l);
    for (const SetupWrite& w : kUnitSetup) GsWrite(l, w.unit, w.reg, w.data);
}

void GsResetUnits(const IfLink& l) {
    GsWrite(l, 0, kResetReg, kResetAll, 1);
    GsUnitSetup(l);
}

namespace {
// The list chose no firmware for the slot's board: the list itself is missing, or it has no
// entry for the board. Said once for the action, however many boards meet it; nothing when
// the board or its module has had its message within the action.
void NoFirmwareListed(const IfLink& l, const std::string& name) {
    if (BoardFailed(LinkBoard(l))) return;
    const std::string pfx = std::string(l.Pfx()) + "Flash - ";
    if (gPicLstN > 0)
        ErrMsgOnce(pfx + "No firmware in \\PIC\\" + gPicLstFin + " for " + RTrim(name));
    else
        ErrMsgOnce(pfx + "File not found: \\PIC\\" + gPicLstFin);
}
} // namespace

void GsFlashThisBoard(int program, const IfLink& l, const std::string& file, const std::string& name,
                      const std::function<FlashEnd(int program, int& nErr)>& flash) {
    Cls();
    // Without a file the board is not taken into its boot loader for nothing.
    if (file.empty()) return NoFirmwareListed(l, name);
    int nErr = 0;
    // Only differences the board itself reported are a count: the flash routine has said
    // why there is none.
    if (flash(program, nErr) == FlashEnd::Done && nErr != 0)
        ErrMsg(std::string(program ? "PIC Flash Prog & Verify Error:" : "PIC Flash Verify Error:") + DecStrSp(nErr));
}

void GsFlashAllBoards(int program, const GsSlotAccess& a) {
    Cls();
    if (program) {
        PrintLn("Reflash all TQVA boards");
        PrintLn();
    }
    for (int m = 0; m <= a.lastSlot; ++m) {
        if (!a.reaches(m)) continue;
        const std::string letter = SlotLetter(m);
        if (program) {
            PrintLn("Module-" + letter + " - PIC Flash Prog & Verify");
            PrintLn();
        }
        a.select(m);
        const IfLink l = a.link();
        std::string name;
        int type = 255;
        const std::string file = GsSlotFirmware(l, name, type);
        if (!program) {
            Color(kGrey, 0);
            Print("Module-" + letter + ": ");
            Color(kYellow, 0);
            PrintLn(name);
        }
        int nErr = 0;
        FlashEnd end = FlashEnd::NoFile;
        if (type == 255) {
            // No board answered: its slot is said to be empty, not the list to lack it.
            LinkConclusionMsg(l, "Module-" + letter + " - No Board Detected, nothing " +
                                     (program ? "flashed" : "verified"));
        } else if (file.empty()) {
            // Without a file the board is not taken into its boot loader for nothing.
            NoFirmwareListed(l, name);
        } else {
            end = a.flash(file, program, nErr);
        }
        if (end == FlashEnd::Done && nErr != 0) {
            if (program)
                ErrMsg("Module" + letter + " - PIC Flash Prog & Verify Error:" + DecStrSp(nErr));
            else
                ErrMsg("Module-" + letter + " - PIC Flash Verify Error:" + DecStrSp(nErr));
        }
        if (program) {
            PrintLn();
            PrintLn();
        }
    }
    if (!program) {
        PrintLn();
        Color(kGrey, 0);
        PressAnyKey();
    }
}

} // namespace k7q
