// The ZQVA retimer menu: the target, the position table, the board's I2C tools.
#include "hwaccess/ifboot.h"
#include "hwaccess/ifdebug.h"
#include "hwaccess/ifdetect.h"
#include "hwaccess/ifpic.h"
#include "hwaccess/modreg.h"
#include "ifboard/chipframe.h"
#include "ifboard/chipmenus.h"
#include "ifboard/df410.h"
#include "ifboard/dsretimer.h"
#include "ifboard/i2cpic.h"
#include "ifboard/ipconfig.h"
#include "ifboard/sfpstatus.h"
#include "module/i2ceepr.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/gfx.h"
#include "platform/keyboard.h"
#include "platform/program.h"
#include "platform/time.h"
#include "state/globals.h"
#include "transceiver/fpgareg.h"
#include "ui/msgline.h"
#include "ui/numentry.h"
#include "ui/numtext.h"
#include "ui/screen.h"
#include "ui/textparse.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <string>

namespace k7q {

namespace {

// The RWN selector: one board with four retimers on bus 2, one per pair of SFP cages.
constexpr int kSxRwn = 0x14;
constexpr int kTypeRwn = 64, kTypeJ2f6z = 128;
constexpr int kPositions = 8;
constexpr int kPromptRow = 24;

const char* const kRwnLabels[4] = {" 1:S1Rx 2:S2Rx 3:S2Tx 4:S1Tx", " 1:S3Rx 2:S4Rx 3:S4Tx 4:S3Tx",
                                   " 1:S5Rx 2:S6Rx 3:S6Tx 4:S5Tx", " 1:S7Rx 2:S8Rx 3:S8Tx 4:S7Tx"};

bool IsDfType(int type) {
    return DfBoardType(type);
}

// The board check of the screen and tool keys: the type the board reports now, in `type`.
// False for a board in its boot loader, which has been said to be there: none of its chips
// can be reached.
bool BoardType(int& Sx, std::string& name, int& type) {
    std::string status, key;
    int rev = 255, comp = 255;
    type = 255;
    return LinkDetectFw(ZqLink(Sx), status, name, key, type, rev, comp);
}

// The board check of the tool keys: true for a retimer board running its firmware. A board
// that no detection heard, or that stopped answering, is named (once per action, unless it
// has had its message): the key does nothing on it.
bool DfBoard(int& Sx, int& type) {
    std::string name;
    if (!BoardType(Sx, name, type)) return false;
    if (type == 255 && Sx != kSxRwn) Zqva_BoardsNotRunning(Sx, 1 << (Sx >> 8 & 7));
    return IsDfType(type);
}

// The retimer's rate modes are five-bit fields.
constexpr int kDfModeMax = 0x1F;

// A decimal entry: the nearest integer of the number typed, 0 for anything else; one past
// lo..hi is refused and asked for again.
int AskInt(const std::string& prompt, int lo = INT_MIN, int hi = INT_MAX) {
    for (;;) {
        const std::string line = LineInput(prompt);
        const double v = Val(line);
        if (TypedFits(line, v, lo, hi)) return CIntRound(v);
    }
}

// A hexadecimal entry within 0..max that leaves the value alone when nothing is typed or it is
// refused.
void AskHexKeep(const std::string& prompt, int& value, uint32_t max) {
    const std::string line = Trim(LineInput(prompt));
    if (!line.empty()) DumpHexVal(line, value, max);
}

// ---- Menu screen ---------------------------------------------------------------------------

const char* const kRows[] = {
    " <X> Sx value: 0x...                    <L> Lch0:  ",
    " <B> I2C Bus:  0x..                     <M> Lch1:  ",
    " <A> I2C Add:  0x..                     <I> Info:  ",
    "                                        <D> Debg:  ",
    "",
    " <1> J2F_6Z SFP1/SFP2                   <F1-F4> T9B1-A to T9B1-D",
    " <2> J2F_6Z SFP3/SFP4                   <F5-F8> T9b2-A to T9B2-D",
    "                                        <F9>    T9b All Module",
    "",
    " <G> Generic DF410                      <N> Scan I2C Devices",
    "                                        <U> I2C Dump",
    " <S> Start Streaming NOCOMP_10G         <E> I2C EEprom Dump",
};
constexpr int kFirstRow = 4;

struct Menu {
    int& Sx;
    int& bus;
    int& address;
    int lch0 = 0, lch1 = 0;
    int info = 3;
    int debug = 0;
    std::string label = "";
    int position = 0;
    bool chosen = false;
};

void Draw(const Menu& m) {
    Cls();
    Color(15, 0);
    PrintLn("ZQVA DF410 Menu");
    PrintLn("----------------");
    Color(7, 0);
    PrintLn();
    for (int i = 0; i < static_cast<int>(std::size(kRows)); ++i) {
        Locate(kFirstRow + i, 1);
        Print(kRows[i]);
    }
    const bool rwn = m.Sx == kSxRwn;
    Locate(9, 49);
    Print(rwn ? "SFP 1-2 3-4 5-6 7-8       " : "T9B1-A to T9B1-D          ");
    Locate(10, 49);
    Print(rwn ? "SFP 9-10 11-12 13-14 15-16" : "T9B2-A to T9B2-D          ");
    HotKeysBracketed(kFirstRow, 2, "XBA  12  G S", 14, 0);
    HotKeysVert(kFirstRow, 41, "<<<< <<< <<<", 14, 0);
    HotKeysVert(kFirstRow, 42, "LMID FFF NUE", 14, 0);
    HotKeysVert(kFirstRow, 43, ">>>> 159 >>>", 14, 0);
    HotKeysVert(9, 44, "-->", 14, 0);
    HotKeysVert(9, 45, "FF ", 14, 0);
    HotKeysVert(9, 46, "48 ", 14, 0);
    HotKeysVert(9, 47, ">> ", 14, 0);
    Color(7, 0);
    Locate(4, 18);
    Print(HexZ(static_cast<uint32_t>(m.Sx), 4));
    Locate(5, 18);
    Print(HexByte(m.bus));
    Locate(6, 18);
    Print(HexByte(m.address));
    Locate(4, 51);
    Print(DecZ(m.lch0, 2));
    Locate(5, 51);
    Print(DecZ(m.lch1, 2));
    Locate(6, 51);
    Print(HexZ(static_cast<uint32_t>(m.info), 4));
    Locate(7, 51);
    Print(HexByte(m.debug));
}

// ---- Board tools ---------------------------------------------------------------------------

void ScanBuses(int& Sx, int type) {
    Zqva_EnterDebug(Sx);
    Cls();
    Color(15, 0);
    PrintLn("Scan I2C device on TQVA board");
    PrintLn("------------------------------");
    PrintLn();
    const int last = type == kTypeRwn ? 20 : type == kTypeJ2f6z ? 5 : 3;
    for (int i = 0; i <= last; ++i) {
        // The RWN board's SFP buses sit behind a switch, numbered from 16.
        const int bus = type == kTypeRwn && i > 2 ? i + 13 : i;
        Color(15, 0);
        Print(" Scan I2C Bus:0x" + HexByte(bus) + " -> ");
        Color(10, 0);
        for (int a = 0; a <= 0xFE; a += 2) {
            int present = 0;
            Zqva_I2C_Probe(Sx, bus, a, present);
            if (present == 1) PrintListItem(HexByte(a) + " ");
        }
        PrintLn();
    }
    Zqva_ExitDebug(Sx);
    Color(7, 0);
    std::string key;
    WaitKey(key);
}

// Watches the first SFP cage of an RWN board until a key, which goes no further.
void ProbeRwnSfp(int& Sx, int type) {
    Zqva_EnterDebug(Sx);
    Cls();
    Color(15, 0);
    PrintLn("Scan I2C on RWN SFP#1 Bottom");
    PrintLn("------------------------------");
    PrintLn();
    if (type != kTypeRwn) {
        ErrMsg("No RWN detected");
    } else {
        while (!KeyWaiting()) {
            SleepMsFixed(10);
            int present = 0;
            Zqva_I2C_Probe(Sx, 0x18, 0xA0, present);
            if (present == 1) Print("A0 ");
        }
        Inkey();
    }
    Zqva_ExitDebug(Sx);
    Color(7, 0);
}

void DumpChannel(Menu& m) {
    const std::string line = Trim(LineInput(" Select DF410 Channel (1-4) [1]:"));
    // One of the retimer's four channels, counted round from 1: 5 is channel 1 again, 0 is
    // channel 4, and the channel taken is said. A number past an int has no channel.
    int number = 1;
    if (!line.empty() && !DecVal(line, number, INT_MIN, INT_MAX)) return;
    const int channel = static_cast<int>((int64_t{number} - 1) & 3);
    if (channel != int64_t{number} - 1) NumberClamped(line, channel + 1);
    Zqva_EnterDebug(m.Sx);
    DfPage(ZqBus(m.Sx, m.bus), m.address, channel);
    int count = 256;
    Zqva_I2CDump(m.Sx, m.bus, m.address, count);
    Zqva_ExitDebug(m.Sx);
}

void InitChannel(Menu& m) {
    // The retimer the initialisation is made for; the menu keeps the target afterwards.
    m.bus = 2;
    m.address = 0x30;
    // Each mode is a five-bit field of its register: a larger one would be cut to its bits.
    const int mode0 = AskInt("Mode0", 0, kDfModeMax);
    const int mode1 = AskInt("Mode1", 0, kDfModeMax);
    Zqva_EnterDebug(m.Sx);
    Zqva_DF410_ChIni(m.Sx, 2, 0x30, 0, mode0, mode1);
    Zqva_ExitDebug(m.Sx);
}

// ---- Screen loop ---------------------------------------------------------------------------

void Label(Menu& m, int& position, int& found) {
    Zqva_DF410_ChLabel(m.Sx, position, m.bus, m.address, m.lch0, m.lch1, m.label, m.info, found);
}

// Opens the chosen retimer's screen (or the status log), and the next one as long as the
// screen asks for another board position.
void ScreenLoop(Menu& m, std::string& key) {
    int request = 0;
    for (;;) {
        // The retimer screen drops the keys typed ahead of it: those waiting as it is asked
        // for. Those typed while the board is looked for and read (an identity read that a
        // board dropping out for a moment makes long) are kept for it, and no blank screen
        // reads the keyboard meanwhile.
        if (m.debug == 0) KeyFlush();
        int ok = 0;
        QZ27x_ChkSelx(m.Sx, ok);
        std::string name;
        int type = 255;
        if (!BoardType(m.Sx, name, type)) break;
        if (!IsDfType(type)) {
            Zqva_SayNoChip(m.Sx, name, "DF410", key);
            break;
        }
        if (m.debug == 0)
            Zqva_DF410_Screen(m.Sx, m.bus, m.address, m.lch0, m.lch1, m.label, m.info, request);
        else
            Zqva_DF410_Debug(m.Sx, m.bus, m.address, m.debug);
        if (request == 0) break;
        int found = 0;
        if (request < 0) {
            m.position = -request - 1;
            for (int i = 0; i < kPositions; ++i) {
                Label(m, m.position, found);
                if (found == 1) break;
                ++m.position;
            }
        } else {
            for (int i = 0; i < kPositions; ++i) {
                ++m.position;
                Label(m, m.position, found);
                if (found == 1) break;
            }
        }
    }
    // A screen left by moving to a board that then failed the check leaves its window.
    if (GfxIsOpen()) ChipLeave();
}

} // namespace

void Zqva_DF410_ChLabel(int& Sx, int& position, int& bus, int& address, int& lch0, int& lch1,
                        std::string& label, int& info, int& found) {
    if ((Sx & 0xF) == 1) {
        position &= 1;
        found = 1;
        Sx = (Sx & 0xF0) | 0x1001;
        bus = 0;
        address = position == 0 ? 0x30 : 0x32;
        lch0 = position == 0 ? 16 : 18;
        lch1 = position == 0 ? 17 : 19;
        label = position == 0 ? " DF J2F_6Z 1:S1Rx 2:S2Rx 3:S2Tx 4:S1Tx"
                              : " DF J2F_6Z 1:S4Tx 2:S3Tx 3:S3Rx 4:S4Rx";
    } else if (Sx == kSxRwn) {
        position &= 3;
        found = 1;
        bus = 2;
        address = 0x30 + 2 * position;
        lch0 = 2 * position + 1;
        lch1 = 2 * position + 2;
        label = std::string(" DF RWN  ") + kRwnLabels[position];
        info = (position + 1) * 256 | (info & 0xFF);
    } else if ((Sx & 0xF) == 0 || (Sx & 0xF) == 2) {
        position &= 7;
        Sx = (Sx & 0xF2) | position * 256;
        QZ27x_ChkSelx(Sx, found);
        if (found != 1) return;
        bus = 0;
        address = 0x30;
        lch0 = 17;
        lch1 = 19;
        label = std::string(" DF T9B-") + static_cast<char>('A' + position) + " 1:S2Tx 2:S1Tx 3:S1Rx 4:S2Rx";
    }
}

void Zqva_DF410_Menu(int& Sx, int& bus, int& address) {
    Menu m{Sx, bus, address};
    ChDir(ProgramDir());
    for (;;) {
        Draw(m);
        Locate(19, 1);
        std::string key;
        WaitKey(key);
        key = UCaseKey(key);
        const int fPos = TqvaMenuModuleSlot(key); // F1-F8: board position 0-7
        if (key == "X") {
            m.Sx = InputHex(" Sx value", kSxMax);
            int ok = 0;
            QZ27x_ChkSelx(m.Sx, ok);
        } else if (key == "B") {
            // The bus and the address each travel as a byte of the board's I2C command.
            m.bus = InputHex(" I2CBus", kHex8);
        } else if (key == "A") {
            m.address = InputHex(" I2CAdd", kHex8);
        } else if (key == "L") {
            // A transceiver channel of the module: one past its last would select none.
            m.lch0 = AskInt(" Lch0 (Dec)", 0, kXcvrLastCh);
        } else if (key == "M") {
            m.lch1 = AskInt(" Lch1 (Dec)", 0, kXcvrLastCh);
        } else if (key == "I") {
            // Shown in four digits.
            AskHexKeep(" Displayed Info hexa (0=Off 1=VCRC_Cod 2=VCRC_MvLk 3=ECRC 4=VCRC_RWN)", m.info,
                       kHex16);
        } else if (key == "D") {
            AskHexKeep(" Debug level (hexa)", m.debug, kHex8);
        } else if (key == "1" || key == "2") {
            if (m.Sx != kSxRwn) m.Sx = (m.Sx & 0xF0) | 0x1001;
            int position = key == "1" ? 0 : 1;
            int found = 0;
            Label(m, position, found);
            m.chosen = found == 1;
        } else if (key == "3") {
            InitChannel(m);
        } else if (fPos >= 0) {
            m.position = fPos;
            if (m.Sx != kSxRwn) m.Sx &= 0xF2;
            int found = 0;
            Label(m, m.position, found);
            m.chosen = found == 1;
        } else if (key == KeyF9) {
            T9b_SfpStatus(m.Sx, m.info, 255);
        } else if (key == "G") {
            m.lch0 = 17;
            m.lch1 = 19;
            m.label = " DF410 xxx 1:---- 2:---- 3:---- 4:----";
            m.info = 0;
            m.chosen = true;
        } else if (key == "S") {
            Locate(16, 2);
            Print("Start Streaming NOCOMP_10G ...");
            Zqva_StartStream10G(m.Sx);
        } else if (key == "N") {
            if (int type = 255; DfBoard(m.Sx, type)) ScanBuses(m.Sx, type);
        } else if (key == "T") {
            if (int type = 255; DfBoard(m.Sx, type)) ProbeRwnSfp(m.Sx, type);
        } else if (key == "E") {
            if (int type = 255; DfBoard(m.Sx, type)) {
                Zqva_EnterDebug(m.Sx);
                int size = 256;
                Zqva_I2CEprDump(m.Sx, m.bus, m.address, size);
                Zqva_ExitDebug(m.Sx);
            }
        } else if (key == "U") {
            int ok = 0;
            QZ27x_ChkSelx(m.Sx, ok);
            if (int type = 255; DfBoard(m.Sx, type)) DumpChannel(m);
        } else if (key == "Q" || key == KeyEsc) {
            return;
        }
        if (m.chosen) {
            ScreenLoop(m, key);
            m.chosen = false;
        }
    }
}

} // namespace k7q
