#include "ifboard/tqvamenu.h"

#include "baseboard/inigx.h"
#include "hwaccess/blmenu.h"
#include "hwaccess/dpr.h"
#include "hwaccess/ifdefs.h"
#include "hwaccess/ifdetect.h"
#include "hwaccess/ifpic.h"
#include "hwaccess/linktest.h"
#include "ifboard/chipmenus.h"
#include "ifboard/tqvags.h"
#include "module/pmaadj.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numentry.h"
#include "ui/numtext.h"
#include "ui/screen.h"
#include "ui/textparse.h"

#include <algorithm>
#include <array>

namespace k7q {

namespace {

constexpr int kChannels = 4;
constexpr int kModeNone = 0;
constexpr int kMode10G = 5;

// A board screen opened directly: the board is found (and back in its application) first,
// and every board is brought back to regular mode afterwards. A board in its boot loader
// opens no screen.
void OpenBoardScreen(void (*screen)()) {
    TqvaOneModule();
    if (TqvaBoardRuns()) screen();
    Tqva_RedetectAll();
}

// The board's screen by its type; a type no screen serves shows what the detection found. A
// board in its boot loader opens none.
void ManageBoard() {
    std::string status, name, key;
    int type = 255, rev = 255, comp = 255;
    if (LinkDetectFw(TqLink(), status, name, key, type, rev, comp) && status == kStNoBoard) {
        // A board that does not answer has no menu to open, and no screen of what was not
        // read: it is named once.
        LinkFailMsg(TqLink(), RTrim(kNoBrdName));
    } else if (!InLoader(status)) {
        switch (type) {
        case 0:
        case 1:
            Tqva_IoCfgMenu();
            break;
        case 2:
        case 5:
            Tqva_GS_Menu();
            break;
        case 3:
            Tqva_LMH_Menu();
            break;
        case 4:
            Tqva_DF410_Menu();
            break;
        case 6:
            Tqva_MAC_Menu();
            break;
        default:
            Cls();
            PrintLn(" " + status);
            PrintLn(" " + name);
            PressAnyKey();
            break;
        }
    }
    Tqva_RedetectAll();
}

// One detection result after its label: the board, or in yellow why there is none. A board
// in its boot loader runs no firmware: said once, and its line in yellow, never as a running
// board's.
void StatusLine(const IfLink& l, const std::string& label, const std::string& status, const std::string& name,
                const std::string& key) {
    const bool loader = LinkInLoaderMsg(l, status);
    Color(7, 0);
    Print(label);
    if (status == kStNoBoard) {
        Color(14, 0);
        PrintLn(name);
    } else {
        Color(loader ? 14 : 10, 0);
        PrintLn(name + "  " + key);
    }
}

void BoardStatus() {
    IniGx(gOutStd, 255);
    Cls();
    Color(15, 0);
    PrintLn("Tqva Board Type (Return in Regular Mode)");
    PrintLn("-----------------------------------------");
    PrintLn();
    std::string status, name, key;
    int type = 255, rev = 255, comp = 255;
    if (gTqvaCh < 2) {
        // The first PIC UART of each slot, whatever gTqvaCh names.
        for (int m = 0; m <= gMaxMod; ++m) {
            int s = m;
            if (VSelMod(s) != 0) continue;
            int sx = m << 8;
            Zqva_DetectBrd(sx, status, name, key, type, rev, comp);
            StatusLine(ZqLink(sx), " T9B-" + Hex(static_cast<uint32_t>((m >> 2) + 1)) + " " +
                           Hex(static_cast<uint32_t>((m & 3) + 10)) + ": ",
                       status, name, key);
        }
        Color(7, 0);
        PrintLn();
    } else if (gTqvaCh == 2 || gTqvaCh == 3) {
        Tqva_DetectBrd(status, name, key, type, rev, comp);
        StatusLine(TqLink(), gTqvaCh == 2 ? " J2FS: " : " J2FP: ", status, name, key);
    }
    Color(7, 0);
    PrintLn();
    PressAnyKey();
}

void LoopTest() {
    Cls();
    Print("Loop Test serial link on Module A");
    for (int c = 0;; ++c) {
        Locate(1, 71);
        Color(7, 0);
        Print(DecStrSp(c));
        Locate(3, 1);
        Tqva_UartLoopTst(kIfUart0);
        if (KeyWaiting()) break;
    }
    Inkey();
}

// Sends one configuration to the four channels of the current module's board.
void SendChConf(int mode, int disable, const std::array<int, kChannels>& play) {
    std::array<int, kChannels> rx{}, dis{};
    rx.fill(mode);
    dis.fill(disable);
    Tqva_RCmd_ChConf(kChannels, 0, rx, rx, dis, dis, play);
}

void Config4Ch() {
    // A mode past the ones the prompt names configures nothing.
    int mode = 0;
    if (!DecVal(LineInput("Rx/Tx mode 0=A 1=SD 2=1G5 3=3G 4=6G 5=10G 6=12G"), mode, 0, 6)) return;
    const std::string pat = LineInput("Bidir mode pattern [1111]");
    std::array<int, kChannels> p{1, 1, 1, 1}; // p[0] is the pattern's first character
    if (!pat.empty())
        for (int i = 0; i < kChannels; ++i) {
            const char c = i < static_cast<int>(pat.size()) ? pat[i] : ' ';
            p[i] = c >= '0' && c <= '9' ? c - '0' : 0;
        }
    // Each channel's play flag is one bit, and the board has four channels: a digit above 1
    // (which the flag would cut to its low bit) or one for a fifth channel is refused, and
    // nothing is configured.
    const std::string rest = pat.size() > size_t{kChannels} ? pat.substr(size_t{kChannels}) : "";
    if (std::any_of(p.begin(), p.end(), [](int v) { return v > 1; }) ||
        rest.find_first_of("0123456789") != std::string::npos) {
        NumberRefused(pat);
        return;
    }
    for (int i = 0; i < kChannels - 1; ++i) {
        Print(DecStrSp(p[i]));
        PrintZone();
    }
    PrintLn(DecStrSp(p[3]));
    // Channel 0 takes the pattern's last character, channel 3 its first.
    const std::array<int, kChannels> play{p[3], p[2], p[1], p[0]};
    SendChConf(mode, kModeNone, play);
    PressAnyKey();
}

void Preset10G() {
    Print("<1>");
    SendChConf(kMode10G, 1, {1, 1, 1, 1});
    PressAnyKey();
}

void DrawMenu() {
    Cls();
    Color(7, 0);
    PrintLn("Menu TQVA    ");
    PrintLn("----------");
    PrintLn();
    PrintLn(" <*> Manage TQVA board      <O> Bootloader Menu");
    PrintLn(" < > Tqva Status            <N> gTqvaCh: 0x" + HexZ(static_cast<uint32_t>(gTqvaCh), 2));
    PrintLn();
    PrintLn(" <D> PMA Edit               <.> Menu Semtech 12G");
    PrintLn(" <F> Menu T9B_6J            <G> Menu DF410 10G");
    PrintLn();
    PrintLn(" <X> Autotest               <L> Loop test ModA");
    PrintLn(" <U> Tqva Uart Menu                           ");
    PrintLn();
    PrintLn(" <C> Config 4Ch             <2> Config 2");
    TqvaMenuModuleField();
    Locate(22, 1);
}

// The IO-board screen's text for bit b of the configuration byte.
std::string OutStd(int value, int bit) {
    return value >> bit & 1 ? "SD" : "HD";
}

} // namespace

void Tqva_Menu() {
    int sx = 0;
    for (;;) {
        DrawMenu();
        std::string raw;
        WaitKey(raw);
        const std::string k = UCaseKey(raw);
        int slot = TqvaMenuModuleSlot(k);
        if (k == "N") {
            Cls();
            DecVal(LineInput("gTqvaCh (0=T9bPgm 1=T9bMon 2=J2fSdti 3=J2fPcie)"), gTqvaCh, 0, 3);
        } else if (k == "F") {
            OpenBoardScreen(Tqva_IoCfgMenu);
        } else if (k == "G") {
            OpenBoardScreen(Tqva_DF410_Menu);
        } else if (k == ".") {
            OpenBoardScreen(Tqva_GS_Menu);
        } else if (k == "*") {
            TqvaOneModule();
            ManageBoard();
        } else if (k == " ") {
            sx = 0;
            BoardStatus();
        } else if (k == "O") {
            Zqva_BL_Menu(sx);
        } else if (slot >= 0) {
            VSelMod(slot);
        } else if (k == "M") {
            DrawGrid(5, 5, 5, 5, 10, 1, 1);
            PressAnyKey();
        } else if (k == "D") {
            TqvaOneModule();
            sx = gCurMod << 8;
            QZ27x_PmaAdj(sx, 0, 0, 0);
        } else if (k == "X") {
            Tqva_ChkLink();
        } else if (k == "L") {
            TqvaOneModule();
            LoopTest();
        } else if (k == "U") {
            Tqva_UartMenu();
        } else if (k == "C") {
            Config4Ch();
        } else if (k == "1") {
            Preset10G();
        } else if (k == "Q" || k == KeyEsc) {
            Tqva_RedetectAll();
            return;
        }
    }
}

void Tqva_IoCfgMenu() {
    int type = 255, rev = 255, comp = 255, err = 0;
    std::string key, name;
    Tqva_RCmd_BrdInfo(0, type, rev, comp, key, name, err);
    // The board's current byte cannot be read back: the screen starts from record, all HD.
    int d = 0, n = 0;
    for (;;) {
        Cls();
        Color(7, 0);
        PrintLn("T9B_6J/6N       d_tqva=" + HexZ(static_cast<uint32_t>(d), 2));
        PrintLn("----------");
        PrintLn();
        PrintLn(" " + name);
        PrintLn();
        for (int i = 0; i < 4; ++i)
            PrintLn(" <" + DecStr(i + 1) + "> OUT" + DecStr(i + 1) + " " + OutStd(d, 4 + i));
        PrintLn();
        PrintLn(" <H> OUTX HDTV             <R> REC");
        PrintLn(" <S> OUTX SDTV             <P> PLAY");
        PrintLn();
        PrintLn(" <I> Input TQVA data");
        TqvaMenuModuleField();
        Locate(12, 43);
        Print(DecStrSp(n));
        Locate(22, 1);
        std::string raw;
        WaitKey(raw);
        const std::string k = UCaseKey(raw);
        int slot = TqvaMenuModuleSlot(k);
        // Each output key makes that output HD and the other three SD.
        static const std::array<int, 4> kOneHd{0xE0, 0xD0, 0xB0, 0x70};
        bool send = true;
        if (slot >= 0) {
            VSelMod(slot);
            send = false;
        } else if (k == "R" || k == "P") {
            n = k == "R" ? 0 : 15;
            d = (d & 0xF0) | n;
        } else if (k == "I") {
            Cls();
            d = InputHex("Data for IO board config (hexa):", 0xFF);
        } else if (k.size() == 1 && k[0] >= '1' && k[0] <= '4') {
            d = n | kOneHd[k[0] - '1'];
        } else if (k == "S") {
            d = n | 0xF0;
        } else if (k == "H") {
            d = n;
        } else if (k == "Q" || k == KeyEsc) {
            return;
        } else {
            send = false;
        }
        if (send) Tqva_RCmd_IoCfg(0, d);
    }
}

void Tqva_RedetectAll() {
    std::string status, name, key;
    int type = 255, rev = 255, comp = 255;
    for (int m = 0; m <= gMaxMod; ++m) {
        int s = m;
        if (VSelMod(s) == 0) Tqva_DetectBrd(status, name, key, type, rev, comp);
    }
}

} // namespace k7q
