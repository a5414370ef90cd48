#include "hwaccess/ifdetect.h"

#include "hwaccess/failrule.h"
#include "hwaccess/ifboot.h"
#include "hwaccess/ifdefs.h"
#include "hwaccess/ifpic.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

#include <vector>

namespace k7q {

namespace {
const std::string kStRCmd = "Board detected RCmd";
const std::string kStDbg115 = "Exit debug 115K2 + Board detected";
const std::string kStDbg320 = "Exit debug 320K + Board detected";
const std::string kEscCr = std::string(1, kEsc) + "\r";

int SlotBit(int Sx) {
    return 1 << (Sx >> 8 & 7);
}

// The presence step of a ZQVA detection; true when the slot is skipped. A skipped board
// gives no identity: its key is the unknown one, as for any board not found.
bool Skipped(const IfLink& l, std::string& status, std::string& name, std::string& key, int& type) {
    if (!l.zqva) return false;
    if (gEnRescanTqva == 0 && !(gTqvaPresPat & SlotBit(l.Sx))) {
        type = 255;
        name = kSkipBrdName;
        key = kUnknownKey;
        status = kStNoBoard;
        return true;
    }
    if (gEnRescanTqva == 1) gTqvaPresPat |= SlotBit(l.Sx);
    return false;
}

// True for the first UART of a ZQVA slot: the link that carries its board's channels.
bool BoardOfSlot(const IfLink& l) {
    return l.zqva && LinkBoard(l) % 2 == 0;
}

void NotFound(const IfLink& l, std::string& status, std::string& name) {
    status = kStNoBoard;
    // A board left unasked because it or its module failed within the action is not known
    // to be absent: it keeps its presence bit, and its row says it was not tested.
    const int unit = LinkBoard(l);
    if (BoardFailed(unit)) {
        name = FailedInAction(FailDev::Slot, unit / 2) ? kUntestedModName : kUntestedBrdName;
        return;
    }
    // Nor is a board that answered before and says nothing now: it has fallen silent, and
    // what configures the boards asks it still and names it, rather than drop it unsaid.
    if (l.zqva && gEnRescanTqva == 1 && !(gTqvaSeenPat & SlotBit(l.Sx))) gTqvaPresPat &= ~SlotBit(l.Sx);
    if (BoardOfSlot(l)) {
        gTqvaMutePat |= SlotBit(l.Sx);
        gTqvaLoaderPat &= ~SlotBit(l.Sx);
        gTqvaBrdType[static_cast<size_t>(l.Sx >> 8 & 7)] = 255;
    }
    name = kNoBrdName;
}

// The boards (units) seen in their boot loader within the action `gLoaderAction` of the fresh
// start `gLoaderStart`.
uint64_t gLoaderAction = 0, gLoaderStart = 0;
uint32_t gLoaderUnits = 0;

// Whether the note is of this action in this fresh start.
bool LoaderNoteStands() {
    return gLoaderAction == ActionKeys() && gLoaderStart == FailureStarts();
}

bool SeenInLoader(const IfLink& l) {
    const int unit = LinkBoard(l);
    return unit >= 0 && unit < 32 && LoaderNoteStands() && (gLoaderUnits >> unit & 1);
}

// A board that answered, in whatever state, with the type it gave.
void Found(const IfLink& l, const std::string& status, int type) {
    NoteInLoader(l, status == kStBootLoader);
    if (!BoardOfSlot(l)) return;
    gTqvaBrdType[static_cast<size_t>(l.Sx >> 8 & 7)] = type;
    gTqvaSeenPat |= SlotBit(l.Sx);
    gTqvaMutePat &= ~SlotBit(l.Sx);
    if (status == kStBootLoader)
        gTqvaLoaderPat |= SlotBit(l.Sx);
    else
        gTqvaLoaderPat &= ~SlotBit(l.Sx);
}
} // namespace

void LinkDetectBrd(const IfLink& l, std::string& status, std::string& name, std::string& key, int& type, int& rev,
                   int& comp) {
    if (Skipped(l, status, name, key, type)) return;
    // A select word that reaches no UART is said once; every step below would refuse it
    // again, each with its own message and key wait.
    if (!LinkReaches(l)) {
        if (l.zqva) SxRefused("Zqva_DetectBrd", l.Sx);
        type = rev = comp = 255;
        key = kUnknownKey;
        return NotFound(l, status, name);
    }
    int err = 0;
    LinkIni(l, kBaudApp);
    if (SeenInLoader(l)) {
        LinkBlBrdInfo(l, 1, type, rev, comp, key, name, err);
        if (err == kErrOk) {
            status = kStBootLoader;
            return Found(l, status, type);
        }
        LinkReset(l);
    }
    LinkBrdInfo(l, 1, type, rev, comp, key, name, err);
    if (err == kErrOk) {
        status = kStRCmd;
        return Found(l, status, type);
    }
    LinkReset(l);
    LinkPrint(l, 1, kEscCr);
    SleepMsFixed(50);
    LinkBrdInfo(l, 1, type, rev, comp, key, name, err);
    if (err == kErrOk) {
        status = kStDbg115;
        return Found(l, status, type);
    }
    LinkIni(l, kBaudDebug);
    LinkPrint(l, 1, kEscCr);
    SleepMsFixed(100);
    LinkIni(l, kBaudApp);
    LinkBrdInfo(l, 1, type, rev, comp, key, name, err);
    if (err == kErrOk) {
        status = kStDbg320;
        return Found(l, status, type);
    }
    LinkReset(l);
    LinkBlBrdInfo(l, 1, type, rev, comp, key, name, err);
    if (err == kErrOk) {
        status = kStBootLoader;
        return Found(l, status, type);
    }
    NotFound(l, status, name);
}

void Zqva_DetectBrd(int& Sx, std::string& status, std::string& name, std::string& key, int& type, int& rev,
                    int& comp) {
    LinkDetectBrd(ZqLink(Sx), status, name, key, type, rev, comp);
}

void Tqva_DetectBrd(std::string& status, std::string& name, std::string& key, int& type, int& rev, int& comp) {
    gComTimOut = kComTimOutDefault;
    LinkDetectBrd(TqLink(), status, name, key, type, rev, comp);
    gComTimOut = kComTimOutDefault;
}

void Zqva_DetectBL(int& Sx, std::string& status, std::string& name, std::string& key, int& type, int& rev,
                   int& comp) {
    const IfLink l = ZqLink(Sx);
    if (Skipped(l, status, name, key, type)) return;
    int err = 0;
    LinkIni(l, kBaudApp);
    LinkBlBrdInfo(l, 1, type, rev, comp, key, name, err);
    if (err == kErrOk) {
        Zqva_PIC_Lock(Sx);
        status = kStBootLoader;
        return Found(l, status, type);
    }
    Zqva_DetectBrd(Sx, status, name, key, type, rev, comp);
    if (type != 255) {
        Zqva_RCmd_GoBoot(Sx, 0);
        SleepMsFixed(kBootEnterMs);
        Zqva_PIC_Lock(Sx);
        // Sent there: it runs its boot loader now, whatever state it was found in.
        return Found(l, kStBootLoader, type);
    }
    NotFound(l, status, name);
}

void NoteInLoader(const IfLink& l, bool in) {
    const int unit = LinkBoard(l);
    if (unit < 0 || unit >= 32) return;
    if (!LoaderNoteStands()) {
        gLoaderAction = ActionKeys();
        gLoaderStart = FailureStarts();
        gLoaderUnits = 0;
    }
    if (in)
        gLoaderUnits |= 1u << unit;
    else
        gLoaderUnits &= ~(1u << unit);
}

bool InLoader(const std::string& status) {
    return status == kStBootLoader;
}

bool LinkInLoaderMsg(const IfLink& l, const std::string& status) {
    if (!InLoader(status)) return false;
    const int unit = LinkBoard(l);
    const std::string slot(1, static_cast<char>('A' + std::max(unit, 0) / 2));
    ErrMsgOnce("Board " + slot + " stays in its boot loader: reset the unit or switch module " + slot +
               " off/on");
    return true;
}

bool LinkDetectFw(const IfLink& l, std::string& status, std::string& name, std::string& key, int& type,
                  int& rev, int& comp) {
    if (l.zqva) {
        int Sx = l.Sx;
        Zqva_DetectBrd(Sx, status, name, key, type, rev, comp);
    } else {
        Tqva_DetectBrd(status, name, key, type, rev, comp);
    }
    return !LinkInLoaderMsg(l, status);
}

std::string IfSlotLabel(int slot) {
    return " T9B-" + DecStr(slot / 4 + 1) + " " + Hex(static_cast<uint32_t>(slot % 4 + 10)) + "...: ";
}

void Zqva_BrdList(int& Sx, int ScanModules, int ScanOther, int level) {
    const int saved = Sx;
    int missing = 0;
    if (level > 0) {
        Cls();
        Color(15, 0);
        PrintLn("Zqva Board List (Return in Regular Mode)");
        PrintLn(std::string(41, '-'));
        PrintLn();
    }
    if (gT9bPresent == 1 && ScanModules == 1) {
        for (int m = 0; m <= std::min(gMaxMod, 7); ++m) {
            if (!(gModAct >> m & 1)) continue;
            Sx = (Sx & 0xF2) | m << 8;
            std::string status, name, key;
            int type = 255, rev = 255, comp = 255;
            Zqva_DetectBrd(Sx, status, name, key, type, rev, comp);
            if (status == kStNoBoard) ++missing;
            if (level == 0) continue;
            Color(7, 0);
            Print(IfSlotLabel(m));
            if (status == kStNoBoard) {
                Color(14, 0);
                Print(name);
            } else {
                // The cells are read before the line is printed, so a failed status
                // command shows its message before the board's line.
                std::vector<int> colours;
                std::vector<std::string> cells;
                const bool loader = InLoader(status);
                if (loader) {
                    // Its firmware does not run: it is named, its line must not pass for a
                    // healthy board's, and there is no channel status to ask for.
                    LinkInLoaderMsg(ZqLink(Sx), status);
                    colours.assign(2, kChNotReadColour);
                    cells.assign(2, kChNotRead);
                } else if (level == 2) {
                    Zqva_ChStatusStr(Sx, type, 2, 2, 0, colours, cells);
                }
                Color(loader ? 14 : 10, 0);
                Print(name + "  " + key);
                if (level == 2) {
                    for (size_t k = 0; k < cells.size(); ++k) {
                        Color(colours[k], 0);
                        Print("  " + cells[k]);
                    }
                }
            }
            PrintLn();
        }
        if (level > 0) PrintLn();
    }
    Sx = saved;
    if (level > 0) {
        Color(7, 0);
        if (!(level == 3 && missing == 0)) PressAnyKey();
    }
}

} // namespace k7q
