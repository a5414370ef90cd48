#include "ifboard/zqvatop.h"

#include "hwaccess/blmenu.h"
#include "hwaccess/dpr.h"
#include "hwaccess/ifboot.h"
#include "hwaccess/ifdebug.h"
#include "hwaccess/ifdetect.h"
#include "hwaccess/ifpic.h"
#include "hwaccess/linktest.h"
#include "hwaccess/modreg.h"
#include "hwaccess/picfwlist.h"
#include "ifboard/chipmenus.h"
#include "ifboard/iptest.h"
#include "ifboard/zqvags.h"
#include "module/udpcore.h"
#include "platform/console.h"
#include "state/globals.h"
#include "transceiver/fpgareg.h"
#include "ui/msgline.h"
#include "ui/numentry.h"
#include "ui/numtext.h"
#include "ui/screen.h"
#include "ui/textparse.h"

#include <array>
#include <tuple>
#include <vector>

namespace k7q {

namespace {

// The firmware screens reach the eight module slots, the sister-board routes 8 and 9 and
// slot 11; the routines skip the ones whose board kind is absent.
constexpr int kFwFirstSlot = 0, kFwLastSlot = 11;
constexpr int kVerbose = 1;
constexpr int kAllModules = 255;
constexpr int kModeDefault = 3;
constexpr int kPatternAll = 0xFF;
// The modes the mode prompt names; the four channels of a board's patterns; the presence
// pattern as the screen shows it, three digits.
constexpr int kModeMax = 7;
constexpr uint32_t kChPatMax = 0xF;
constexpr uint32_t kPresPatMax = 0xFFF;
constexpr int kNoBoard = 255;
constexpr int kMsgMs = 1000;
constexpr int kSfpPassThrough = 3;
inline const std::string kPicLst = "T9bTqva_Pic.dat";
inline const std::string kPicLstTst = "T9bTqva_Pic_Tst.dat";
inline const std::string kModePrompt = " Rx/Tx mode 0=A 1=SD 2=1G5 3=3G 4=6G 5=10G 6=12G 7=12G5";

// The hidden Shift+F9 rows for board channels 2 and 3: the 12G5 speed code, then the
// board items.
const std::vector<std::array<int, 9>> kChParamRows = {{119, 97, 255, 0, 0, 101, 16, 0, 0},
                                                      {119, 115, 254, 0, 0, 20, 4, 0, 0}};

// A decimal line within lo..hi: an empty one (or one that is no number) is 0, and a refused
// one is false, the value left alone.
bool LineNumber(const std::string& prompt, int& value, int lo, int hi) {
    return DecVal(LineInput(prompt), value, lo, hi);
}

// A line whose empty answer means the default; false when the number was refused.
bool LineNumberOr(const std::string& prompt, int dflt, int& value, int lo, int hi) {
    const std::string s = LineInput(prompt);
    if (s.empty()) {
        value = dflt;
        return true;
    }
    return DecVal(s, value, lo, hi);
}

// A module pattern whose empty answer means the default; false when the number was refused,
// which is never taken as the default.
bool HexDecOr(const std::string& prompt, int dflt, int& value) {
    int empty = 0;
    value = dflt;
    return InputHexDec(prompt, value, empty, 0, kPatternAll);
}

// What the top menu and the EBx menu share: the target word, the firmware, presence and
// list keys, and the channel configuration keys.
struct ZqMenu {
    int& Sx;
    int updMode = 0;

    // The board of the target; false (and the board's own name for a second) when none answers,
    // and false when it answers in its boot loader (said once): its channels cannot be set.
    bool BoardAnswers() {
        std::string status, name, key;
        int type = kNoBoard, rev = 255, comp = 255;
        if (!LinkDetectFw(ZqLink(Sx), status, name, key, type, rev, comp)) return false;
        if (type != kNoBoard) return true;
        std::string k;
        if (LinkConclusion(ZqLink(Sx)))
            MsgLineWait(24, 12, 15, LinkMsgText(ZqLink(Sx), RTrim(name)), k, kMsgMs);
        return false;
    }

    // The white title of a firmware screen, its rule of dashes and an empty line.
    static void FwHeader(const std::string& title, int dashes) {
        Cls();
        Color(15, 0);
        PrintLn(title);
        PrintLn(std::string(dashes, '-'));
        PrintLn();
        Color(7, 0);
    }

    void FwVerify() {
        FwHeader("Verify T9B TQVA PIC Firmware", 29);
        Zqva_VerifyAll(Sx, kVerbose, kFwFirstSlot, kFwLastSlot);
        PressAnyKey();
    }

    void FwCheck() {
        FwHeader("Check for T9B TQVA PIC Firmware Update       Update Mode = " + Tqva_UpdModeName(updMode), 39);
        Zqva_ChkUpdAll(Sx, kVerbose, kFwFirstSlot, kFwLastSlot, updMode, 0);
        PressAnyKey();
    }

    void FwUpdate() {
        FwHeader("TQVA PIC Firmware Update                 Update Mode = " + Tqva_UpdModeName(updMode), 25);
        if (LineInput(" Are you Sure [N]") != "Y") return;
        PrintLn();
        Zqva_ChkUpdAll(Sx, kVerbose, kFwFirstSlot, kFwLastSlot, updMode, 1);
        Zqva_VerifyAll(Sx, kVerbose, kFwFirstSlot, kFwLastSlot);
        PressAnyKey();
        Zqva_BrdList(Sx, 1, 1, 3);
    }

    // The keys both menus have; false when the key is not one of them.
    bool CommonKey(const std::string& k, const std::string& raw) {
        if (k == "X") {
            Sx = InputHex(" Sx value", kSxMax);
        } else if (k == "M") {
            updMode = updMode + 1 > 2 ? 0 : updMode + 1;
        } else if (k == "S") {
            Zqva_BrdList(Sx, 1, 1, raw == "S" ? 2 : 1);
        } else if (k == "4") {
            Zqva_BrdList(Sx, 0, 1, 2);
        } else if (k == "P") {
            gTqvaPresPat = InputHex(" Tqva Presence Bit Pattern", kPresPatMax);
        } else if (k == "E") {
            gEnRescanTqva ^= 1;
        } else if (k == "O") {
            Zqva_BL_Menu(Sx);
        } else if (k == "V") {
            FwVerify();
        } else if (k == "K") {
            FwCheck();
        } else if (k == "F") {
            FwUpdate();
        } else {
            return false;
        }
        return true;
    }

    // C: channels 0-3 of the target board.
    void ConfigBoard(bool askDisable) {
        if (!BoardAnswers()) return;
        Print(kModePrompt);
        int mode = 0;
        if (!LineNumber("", mode, 0, kModeMax)) return;
        int disRx = 0, disTx = 0;
        if (askDisable) {
            disRx = InputHex(" TqvaCh Disable Rx Pattern 0=on 1=dis", kChPatMax);
            disTx = InputHex(" TqvaCh Disable Tx Pattern 0=on 1=dis", kChPatMax);
        }
        const int play = InputHex(" TqvaCh Play Pattern 0=in 1=out", kChPatMax);
        Zqva_ChConfAll(Sx, 4, 0, 0, mode, disRx, disTx, play);
    }

    // H: channels 0-3 of the sister board of group 1; the target is kept.
    void ConfigSister(bool askDisable) {
        const int saved = Sx;
        Sx = (Sx & 0xF0) | 0x1001;
        if (int mode = 0; BoardAnswers() && LineNumber(kModePrompt, mode, 0, kModeMax)) {
            int disRx = 0, disTx = 0;
            if (askDisable) {
                disRx = InputHex(" DisRxPat 0=on 1=dis", kChPatMax);
                disTx = InputHex(" DisTxPat 0=on 1=dis", kChPatMax);
            }
            const int play = InputHex(" PlayPat  0=in 1=out", kChPatMax);
            Zqva_ChConf4(Sx, 0, mode, disRx, disTx, play);
        }
        Sx = saved;
    }

    // A and 2: the first channels of every module's board; a module's play bit sets all its
    // channels to out.
    void ConfigModules(int nCh, bool ask) {
        // A refused number ends the key: no module is configured with a default in its place.
        int force = 0, enable = kPatternAll;
        if (ask) {
            if (!LineNumberOr(" Force Update 0=No 1=Yes [0] ", 0, force, 0, 1)) return;
            if (!HexDecOr(" Module Enable Pattern 0=Skip 1=En [FF]", kPatternAll, enable)) return;
        }
        int mode = kModeDefault, play = kPatternAll;
        if (!LineNumberOr(kModePrompt + " [3] ", kModeDefault, mode, 0, kModeMax)) return;
        if (!HexDecOr(" Module Play Pattern 0=Rec 1=Ply [FF]", kPatternAll, play)) return;
        Zqva_ChConfMods(Sx, nCh, 0, force, enable, mode, play ^ 0xFF);
    }

    // C, H and A; the capital letter asks for the masks or patterns the small one defaults.
    void ConfigKey(const std::string& k, const std::string& raw) {
        const bool ask = raw == k;
        if (k == "C") ConfigBoard(ask);
        if (k == "H") ConfigSister(ask);
        if (k == "A") ConfigModules(4, ask);
    }
};

void DrawTop(int& Sx, int updMode) {
    Cls();
    Color(15, 0);
    PrintLn("ZQVA Top Menu");
    PrintLn("--------------");
    Color(7, 0);
    PrintLn();
    static const char* const kLegend[] = {
        " <X> Sx value:                         <F1-F8> T9bMod      <sF4> T9b SfpPT: ",
        "                                       <sF1>   J2fSdti     <sF5> T9B 10G Lp    ",
        " <M> Upd Mode:                         <sF2>   J2f6Z       <sF6> T9B 13G Lp Pr1",
        "                                       <sF3>   N8lRclk     <sF7> T9B 13G Lp Pr2",
        " <S> Scan All TQVA board                                   <sF8> T9B TstIP Menu",
        " <P> Presence of TQVA board: xxx                                  ",
        " <E> Enable Rescan TQVA brd: x         <D> DF410 Ctl/Status/Eye   ",
        " <O> Boot Loader Menu                  <G> GSxxx Ctl/Status/Eye   ",
        " <V> Verify All Current TQVA FW        <C> Sel Cfg SglModule AllCh",
        " <K> Check for All TQVA FW Update                                  ",
        " <F> Make All TQVA FW Update           <H> Sel Cfg J2F_6Z      ",
        " <4> Scan J2F TQVA board               <A> Sel Cfg T9B AllModule Ch1234",
        " <?> Check TQVA PIC List               <2> Sel Cfg T9B AllModule Ch12",
        " <T> PicLst:                           <L> Check Serial Mgt Loop  "};
    for (const char* line : kLegend) PrintLn(line);
    static const struct {
        int col;
        const char* mask;
    } kHot[] = {{2, "< < <<<<<<<<<<"}, {3, "X M SPEOVKF4?T"}, {4, "> > >>>>>>>>>>"}, {40, "<<<<  <<< <<<<"},
                {41, "Fsss  DGC HA2L"}, {42, "1FFF  >>> >>>>"}, {43, "-123"},           {44, "F>>>"},
                {45, "8   "},           {46, ">   "},           {60, "<<<<<"},          {61, "sssss"},
                {62, "FFFFF"},          {63, "45678"},          {64, ">>>>>"}};
    for (const auto& h : kHot) HotKeysVert(4, h.col, h.mask, 14, 0);
    QZ27x_DisSx(Sx, 1, 20);
    Color(10, 0);
    Locate(4, 16);
    Print("0x" + HexZ(static_cast<uint32_t>(Sx), 4));
    Locate(4, 77);
    Print(HexZ(static_cast<uint32_t>(gSfpTstLoop), 3));
    Locate(6, 16);
    Print(Tqva_UpdModeName(updMode));
    Locate(9, 30);
    Print(HexZ(static_cast<uint32_t>(gTqvaPresPat), 3));
    Locate(10, 30);
    Print(Hex(static_cast<uint32_t>(gEnRescanTqva)));
    Locate(17, 14);
    Print(gPicLstFin);
    Color(7, 0);
    Locate(20, 1);
}

// Shift+F5 to Shift+F8: the IP test tools with a start mode (-1: the menu only).
void RunTstIP(int& Sx, int startMode) {
    int enable = kAllModules;
    Zqva_T9b_TstIP(Sx, enable, startMode);
}

} // namespace

void Zqva_TopMenu(int& Sx) {
    ZqMenu menu{Sx};
    Tqva_PIC_Version();
    for (;;) {
        int ok = 0;
        QZ27x_ChkSelx(Sx, ok);
        DrawTop(Sx, menu.updMode);
        std::string raw;
        WaitKey(raw);
        const std::string k = UCaseKey(raw);
        const int slot = TqvaMenuModuleSlot(k);
        if (k == "X" || k == "M" || k == "S" || k == "4" || k == "P" || k == "E" || k == "O" || k == "V" ||
            k == "K" || k == "F") {
            menu.CommonKey(k, raw);
        } else if (slot >= 0) {
            Sx = (Sx & 0xF2) | slot << 8;
        } else if (k == KeyShF1) {
            Sx = (Sx & 0xF0) | 1;
        } else if (k == KeyShF2) {
            Sx = (Sx & 0xF0) | 0x1001;
        } else if (k == KeyShF3) {
            Sx = (Sx & 0xF0) | 3;
        } else if (k == KeyShF4) {
            gSfpTstLoop = gSfpTstLoop == 0 ? kSfpPassThrough : 0;
            Udp_EnaCores(Sx, kAllModules, gSfpTstLoop);
        } else if (k == KeyShF5) {
            RunTstIP(Sx, 1);
        } else if (k == KeyShF6) {
            RunTstIP(Sx, 2);
        } else if (k == KeyShF7) {
            RunTstIP(Sx, 3);
        } else if (k == KeyShF8) {
            RunTstIP(Sx, -1);
        } else if (k == KeyShF9) {
            Zqva_RCmd_ChConfParam(Sx, 2, 2, kChParamRows, 0);
        } else if (k == "C" || k == "H" || k == "A") {
            menu.ConfigKey(k, raw);
        } else if (k == "2") {
            menu.ConfigModules(2, false);
        } else if (k == "D") {
            int bus = 0, addr = 0x30;
            Zqva_DF410_Menu(Sx, bus, addr);
            VSetDprAccType(0);
        } else if (k == "G") {
            Zqva_GS_Menu(Sx, 1, "");
            VSetDprAccType(0);
        } else if (k == "R") {
            gEnRescanTqva ^= 1;
        } else if (k == "L") {
            if (raw == "L")
                Zqva_ChkLink(Sx);
            else
                Zqva_ChkRxTxLoop(Sx);
        } else if (k == "?") {
            Tqva_PIC_ChkList();
        } else if (k == "T") {
            gPicLstFin = gPicLstFin == kPicLst ? kPicLstTst : kPicLst;
            Tqva_PIC_Version();
        } else if (k == "Q" || k == KeyEsc) {
            return;
        }
    }
}

// The menu of the EBx board and its two QSFP cages. That board kind is never present here,
// so no menu opens this one; it keeps its keys for the day it is.
void Zqva_EBxMenu(int& Sx) {
    ZqMenu menu{Sx};
    Tqva_PIC_Version();
    int lch0 = 0, lch1 = 0, info = 0;
    for (;;) {
        int ok = 0;
        QZ27x_ChkSelx(Sx, ok);
        Cls();
        Color(15, 0);
        PrintLn("ZQVA EBx Menu");
        PrintLn("--------------");
        Color(7, 0);
        PrintLn();
        PrintLn(" <X> Sx value:                         <0> QSFP0     <2> Lch0:");
        PrintLn(" <M> Upd Mode:                         <1> QSFP1     <3> Lch1:");
        PrintLn("                                       <I> Displayed Info:");
        PrintLn(" <S> Scan All TQVA board");
        PrintLn(" <P> Presence of TQVA board: xxx       <G> GSxxx Ctl/Status/Eye");
        PrintLn(" <E> Enable Rescan TQVA brd: x");
        PrintLn(" <O> Boot Loader Menu                  <C> Sel Cfg AllCh CurQSFP");
        PrintLn(" <V> Verify All Current TQVA FW        <D> Sel Cfg All Ch/QSFP");
        PrintLn(" <K> Check for All TQVA FW Update      <H> Sel Cfg J2F_6Z");
        PrintLn(" <F> Make All TQVA FW Update           <A> Sel Cfg T9B AllModule Ch1234");
        PrintLn(" <4> Scan J2F TQVA board");
        HotKeysVert(4, 3, "XM SPEOVKF4", 14, 0);
        HotKeysVert(4, 41, "01I G CDHA", 14, 0);
        HotKeysVert(4, 55, "23", 14, 0);
        QZ27x_DisSx(Sx, 1, 20);
        Color(10, 0);
        const std::tuple<int, int, std::string> values[] = {
            {4, 16, "0x" + HexZ(static_cast<uint32_t>(Sx), 4)},
            {5, 16, Tqva_UpdModeName(menu.updMode)},
            {4, 63, DecZ(lch0, 2)},
            {5, 63, DecZ(lch1, 2)},
            {6, 59, DecZ(info, 2)},
            {8, 30, HexZ(static_cast<uint32_t>(gTqvaPresPat), 3)},
            {9, 30, Hex(static_cast<uint32_t>(gEnRescanTqva))},
        };
        for (const auto& [row, col, text] : values) {
            Locate(row, col);
            Print(text);
        }
        Color(7, 0);
        Locate(20, 1);
        std::string raw;
        WaitKey(raw);
        const std::string k = UCaseKey(raw);
        if (menu.CommonKey(k, raw)) continue;
        if (k == "0" || k == "1") {
            const int q = k[0] - '0';
            Sx = (Sx & 0x0FFF) | q << 12;
            lch0 = 4 * q;
            lch1 = 4 * q + 2;
            info = 5;
        } else if (k == "2") {
            LineNumber(" Lch0 (Dec)", lch0, 0, kXcvrLastCh);
        } else if (k == "3") {
            LineNumber(" Lch1 (Dec)", lch1, 0, kXcvrLastCh);
        } else if (k == "I") {
            LineNumber(" Displayed Info (0=Off 1=VCRC_Cod 2=VCRC_21Ch 3=ECRC)", info, 0, 3);
        } else if (k == "G") {
            static constexpr int kEbxGsTypes[] = {2, 5, 7, 0xF0, 0x28};
            std::string key;
            Zqva_GS_Open(Sx, kEbxGsTypes, lch0, lch1, " GS EBx", info, key);
        } else if (k == "C" || k == "H" || k == "A") {
            menu.ConfigKey(k, raw);
        } else if (k == "Q" || k == KeyEsc) {
            return;
        }
    }
}

} // namespace k7q
