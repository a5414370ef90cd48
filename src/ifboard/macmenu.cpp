// The MACOM board (T9B_6J9W, MACOM variant): its menu and the register screen.
#include "ifboard/chipframe.h"
#include "ifboard/chipmenus.h"
#include "ifboard/macom.h"

#include "hwaccess/ifdebug.h"
#include "hwaccess/ifpic.h"
#include "hwaccess/ifuart.h"
#include "platform/console.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/gfxscreen.h"
#include "ui/msgline.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

namespace k7q {

namespace {

// Row 10 lies below the legend, which ends at row 9, and above the register line at row 12; both
// the new-value and the eye-parameter prompts go here.
constexpr int kPromptRow = 10;
constexpr int kEyeX = 200, kEyeY = 215;
// The PIC stays at its application rate on this board.
constexpr int kMacBaud = 115200;

// Kept outside the screen routine, so eye parameters set with X survive leaving the register
// screen and coming back.
ChipEyeParams gMacEyeParams;
ChipEye gMacEye;

// Draws the fixed parts once on entry. Tqva_MAC_EditReg then prints values into the gaps at fixed
// rows and columns, so a legend moved here has to be moved there too.
void RegScreenDraw() {
    GfxScreenInit();
    Cls();
    Locate(1, 1);
    Print("Edit MACOM Register ");
    ChipUnitLine(3);
    Locate(4, 1);
    Print(" <1>-<F>  Select Adjust Step....:                                    PMA Adj ");
    Locate(5, 1);
    Print(std::string(77, ' '));
    static const char* const kLegend[] = {
        " <L> Load RegSet    <O> Eye Opening          < > Clr Cnt             <CUp>   ",
        " <S> Save RegSet    <*> Quick Eye            <X> EParam              <CDn>   ",
        " <V> View RegSet    <Y> Auto Quick Eye       <Z>                     <+>     ",
        "                                                                     <->     ",
    };
    for (int i = 0; i < 4; ++i) {
        Locate(6 + i, 1);
        Print(kLegend[i]);
    }
    ChipCounterLabel(ChipLayout::Register);
    ChipRegLegend(24);
}

} // namespace

void Tqva_MAC_Menu() {
    int type = 0, rev = 0, comp = 0, err = 0;
    std::string fwKey, identity;
    Tqva_RCmd_BrdInfo(0, type, rev, comp, fwKey, identity, err);
    Tqva_RCmd_Debug();
    for (;;) {
        Cls();
        TqvaMenuTitle("T9B_6J9W Mxxxxx    115K");
        Locate(2, 1);
        Print("----------------");
        Locate(4, 1);
        Print(" " + identity);
        static const char* const kRows[] = {" <I> Init Port", " < > Reinit serial Com", " <S> Port status",
                                            " <E> Edit Register"};
        for (int i = 0; i < 4; ++i) {
            Locate(6 + i, 1);
            Print(kRows[i]);
        }
        std::string key;
        WaitKey(key);
        key = UCaseKey(key);
        // Module keys are tried before the menu's own: one that is taken ends the menu if
        // TqvaBoardRuns reports false, and otherwise redraws it.
        if (TqvaMenuModuleKey(key)) {
            if (!TqvaBoardRuns()) return;
            continue;
        }
        if (key == " ") {
            Tqva_ComIni(kMacBaud);
        } else if (key == "I") {
            Cls();
            PrintLn("Init PIC Port & Set GS Unit Address");
            Tqva_DbgWrDirPA(0xC8);
            // Bit 5 high is the level that macom.cpp uses to release the chain, so the chain stays
            // unselected until an exchange pulls port A to 0.
            Tqva_DbgWrPA(0x20);
            Tqva_DbgWrDirPC(0);
            Tqva_DbgWrPC(0);
            SleepMsFixed(100);
        } else if (key == "S") {
            TqvaPortStatus();
        } else if (key == "E") {
            int unit = 1;
            Tqva_MAC_EditReg(unit);
        } else if (key == "Q" || key == KeyEsc) {
            return;
        }
    }
}

// unit becomes 1 on entry whatever the caller passed, and follows the unit keys afterwards. A turn
// prints the values, reads the register if a refresh is due, then gives one key to the first
// handler that takes it.
void Tqva_MAC_EditReg(int& unit) {
    TqvaOneModule();
    // The module number sits above the low byte: module 2 gives 0x200.
    int Sx = gCurMod << 8;
    ChipEyeParams& e = gMacEyeParams;
    ChipRegEdit r;
    r.unit = unit = 1;
    r.count = 128;
    r.limit = 256;
    ChipPma pma;
    int autoEye = 0;
    RegScreenDraw();
    for (;;) {
        ChipUnitValue(3, r.unit, "");
        ChipStepValue(4, r.step);
        Color(14, 0);
        Locate(7, 57);
        Print(DecZ(e.lch, 2) + "/" + Hex(static_cast<uint32_t>(e.bw)));
        Locate(8, 40);
        Print(Hex(static_cast<uint32_t>(autoEye)));
        Color(7, 0);
        if (r.refresh) {
            // A failed read leaves r.value as it was, so r.valid has to carry the outcome to the
            // line drawn next.
            r.valid = Tqva_MAC_SPI_Rd(r.unit, r.index, r.value);
            ChipByteRegLine(12, r);
        }
        if (pma.refresh) {
            ChipPmaColumn(Sx, e.lch, pma, 12, 70);
            pma.refresh = false;
        }
        ChipCounterPanel(ChipLayout::Register, 0);
        const std::string key = ChipTurnKey();
        // Captures r by reference, so the byte goes to the unit and register current at the time
        // of the call; 0x1FF would be cut to 0xFF.
        auto write = [&](int v) { Tqva_MAC_SPI_Wr(r.unit, r.index, v & 0xFF); };
        // The handlers do their work inside the condition, which is why some branches are empty.
        // The order decides who gets a key that two of them would accept.
        if (ChipPmaSelectKey(key, ChipLayout::Register, pma)) {
        } else if (ChipPmaValueKey(Sx, e.lch, key, ChipLayout::Register, pma)) {
            if (autoEye) ChipQuickEye(Sx, e, gMacEye, kEyeX, kEyeY);
        } else if (key == "O") {
            ChipModuleEye(Sx, e, gMacEye, kEyeX, kEyeY);
        } else if (key == "*") {
            ChipQuickEye(Sx, e, gMacEye, kEyeX, kEyeY);
        } else if (key == "Y") {
            autoEye ^= 1;
        } else if (key == "X") {
            ChipAskEyeParams(kPromptRow, e);
            // X can change the lane, and the PMA column shows the settings of e.lch.
            pma.refresh = true;
        } else if (key == " ") {
            ChipCounterPanel(ChipLayout::Register, 1);
        } else if (ChipStepKey(key, r)) {
        } else if (ChipUnitKey(key, r)) {
            unit = r.unit;
        } else if (ChipCursorKey(key, r)) {
        } else if (ChipValueKey(key, r, kPromptRow, " Input new value (hexa)", write)) {
        } else if (ChipIsLeaveKey(key)) {
            ChipLeave();
            return;
        }
        ChipClampCursor(r);
        SleepMs(10);
    }
}

} // namespace k7q
