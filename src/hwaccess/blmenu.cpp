#include "hwaccess/blmenu.h"

#include "hwaccess/dpr.h"
#include "hwaccess/failrule.h"
#include "hwaccess/heximage.h"
#include "hwaccess/ifboot.h"
#include "hwaccess/ifdefs.h"
#include "hwaccess/ifdetect.h"
#include "hwaccess/ifpic.h"
#include "hwaccess/ifuart.h"
#include "hwaccess/modreg.h"
#include "hwaccess/picfwlist.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/program.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/filesel.h"
#include "ui/msgline.h"
#include "ui/numentry.h"
#include "ui/numtext.h"
#include "ui/screen.h"
#include "ui/textparse.h"
#include "ui/viewer.h"

#include <array>

namespace k7q {

namespace {

constexpr int kFlashByteEnd = 0x10000;

// One menu for both families: the ZQVA screen works on Sx, the TQVA one on the selected
// module, with word addresses for its page commands.
struct BlMenu {
    explicit BlMenu(bool zq) : zqva(zq) {}
    bool zqva;
    int Sx = 0;
    int saved = 0;
    bool redetect = true;
    int type = 255, rev = 255, comp = 255;
    std::string status, name, key;
    int flag = 0;
    int lock = 0;
    std::string path, file, chosen;
    int updMode = 0;
    int pageMode = 0; // 0 erase, 1 write

    IfLink Link() const { return zqva ? ZqLink(Sx) : TqLink(); }

    void DetectOnce() {
        if (zqva) {
            int ok = 0;
            QZ27x_ChkSelx(Sx, ok);
            Zqva_DetectBL(Sx, status, name, key, type, rev, comp);
        } else {
            // The boot loader may already be running; otherwise the application is told to
            // leave for it.
            Tqva_DetectBrd(status, name, key, type, rev, comp);
            if (type != 255 && status.find("BootLoader") == std::string::npos) {
                Tqva_RCmd_GoBoot(0);
                SleepMsFixed(100);
            }
        }
    }

    void Detect() {
        DetectOnce();
        if (type == 255) {
            // Not said when the board's module or link has said why within the action.
            if (zqva) {
                LinkConclusionMsg(Link(),
                                  LinkMsgText(Link(), name + "  Sx:" + HexZ(static_cast<uint32_t>(Sx), 4)));
                Sx = saved;
            } else {
                LinkConclusionMsg(Link(), LinkMsgText(Link(), name + "  Module:" +
                                                                  Hex(static_cast<uint32_t>(gCurMod + 1))));
                int m = saved;
                VSelMod(m);
            }
            DetectOnce();
        }
        flag = zqva && type == 64 ? 1 : 0;
        if (lock == 0) {
            path = ProgramDir() + "/PIC/";
            file = key + (zqva ? ".HEX" : ".hex");
        }
        redetect = false;
    }

    void Draw() {
        Cls();
        Color(15, 0);
        if (zqva) {
            Print("Bootloader Menu");
            QZ27x_DisSx(Sx, 1, 22);
        } else {
            Print("Bootloader Menu             <F1-F8>  Module:");
            Color(10, 0);
            Print(gCurMod >= 0 ? Hex(static_cast<uint32_t>(gCurMod + 1)) : std::string("*"));
        }
        Locate(1, 74);
        Color(7, 0);
        Print("Pic:");
        Locate(1, 78);
        Color(2, 0);
        Print(DecStr(flag));
        Color(7, 0);
        Locate(2, 1);
        Print("----------------");
        Locate(4, 2);
        Print(name);
        Locate(4, 58);
        Print("<L> Lock Pth/File:");
        Locate(4, 76);
        Print(DecStr(lock));
        Locate(6, 1);
        Print(" <P> Pth ");
        Locate(6, 10);
        const std::string shownPath = ShownName(path);
        Print(shownPath.size() > 70 ? shownPath.substr(0, 70) : shownPath);
        Locate(7, 1);
        Print("     Fin ");
        Locate(7, 10);
        Print(ShownName(file));
        Locate(9, 1);
        if (zqva) {
            Print(" <V> Verify Flash       <B> Boot Status                  <S> Sx:");
            Locate(9, 65);
            Print(HexZ(static_cast<uint32_t>(Sx), 4));
        } else {
            Print(" <V> Verify Flash       <B> Boot Status");
        }
        Locate(10, 1);
        Print(" <F> Flash New Code     <Z> Uc Version");
        Locate(11, 1);
        Print(zqva ? " <K> Check for Upd      <U> Upd Mode:                    <F1-F8> Sel T9b_Mod"
                   : " <K> Check for Upd      <U> Upd Mode:");
        Locate(11, 38);
        Print(Tqva_UpdModeName(updMode));
        if (zqva) {
            Locate(12, 58);
            Print("<sF1>   Sel J2f_Sdti");
        }
        Locate(13, 1);
        Print(zqva ? " <A> Dump Code Page     <G> GetHexcode                   <sF2>   Sel J2f_6Z"
                   : " <A> Dump Code Page     <G> GetHexcode");
        Locate(15, 1);
        if (zqva) {
            Print(" <M> Mode:              <0> Erase/Wr @0x000              <1> Erase/Wr @0x200");
            Locate(16, 1);
            Print(" <2> Erase/Wr @0x400    <4> Erase/Wr @0x800              <6> Erase/Wr @0xC00");
        } else {
            Print(" <M> Mode:              <0> Erase/Wr @0x000              <1> Erase/Wr @0x100");
            Locate(16, 1);
            Print(" <2> Erase/Wr @0x200    <4> Erase/Wr @0x400              <6> Erase/Wr @0x600");
        }
        Locate(15, 11);
        Print(pageMode == 0 ? "Erase" : "Write");
        Locate(17, 1);
        Print(" <C> Flash Bad Code");
        // Each mask runs down its column from the row given: a letter per legend row.
        HotKeysVert(6, 3, "P  VFK A M2C", 14, 0);
        HotKeysVert(9, 26, "BZU G 04", 14, 0);
        HotKeysVert(4, 59, zqva ? "L    S Fss 16" : "L          16", 14, 0);
        if (zqva) {
            HotKeysVert(11, 60, "1FF", 14, 0);
            HotKeysVert(11, 61, "-12", 14, 0);
            HotKeysVert(11, 62, "F", 14, 0);
            HotKeysVert(11, 63, "8", 14, 0);
        }
        Locate(22, 1);
    }

    // True, with the message, when the last detection found no board: there is nothing to
    // flash or compare, and the file named after an unknown board is no file at all.
    // The device it names is the one that did not answer: the board's module when the module
    // failed and the board was never asked (the technician would replace the wrong part).
    bool NoBoard(const std::string& routine, const std::string& what) const {
        if (type != 255) return false;
        const std::string text =
            std::string(zqva ? "Zqva_" : "Tqva_") + routine + " - No Board Detected, " + what;
        const int unit = LinkBoard(Link());
        // A device that has had its message within the action is not said again.
        if (name == kUntestedModName && unit >= 0) {
            if (!FailedInAction(FailDev::Slot, unit / 2))
                ErrMsg(text + " - Module " + static_cast<char>('A' + unit / 2));
        } else if (unit < 0 || !FailedInAction(FailDev::Board, unit)) {
            ErrMsg(LinkMsgText(Link(), text));
        }
        return true;
    }

    // Loads the menu's file from its path. A file missing or not whole has had its one
    // message, naming it.
    HexLoad Load() {
        ChDir(path);
        return LoadHexCode(file, flag);
    }

    bool RdPg(int addr, std::array<int, 32>& words) {
        return zqva ? Zqva_PIC_RdPg(Sx, flag, addr, words) : Tqva_PIC_RdPg(addr, words);
    }

    void Verify() {
        Cls();
        if (NoBoard("PIC_VerifyCode", "nothing verified")) return;
        PrintLn("Read HexCode");
        PrintLn();
        // An image that did not load compares nothing: never a clean result.
        if (Load() != HexLoad::Ok) return;
        PrintLn("Start Verify");
        int nErr = 0;
        if (zqva)
            Zqva_PIC_VerifyCode(Sx, flag, 1, nErr);
        else
            Tqva_PIC_VerifyCode(1, nErr);
        PrintLn();
        PrintLn();
        // Words of a board that stopped answering were never read: they make no count.
        PrintLn("Number of error: " +
                (BoardFailed(LinkBoard(Link())) ? std::string(" ----") : DecStrSp(nErr)));
        PressAnyKey();
    }

    // False when nothing went to the board: no board, or no file.
    bool Flash(bool bad) {
        Cls();
        if (NoBoard("PIC_FlashCode", "nothing flashed")) return false;
        PrintLn(bad ? "Flash Bad Code" : "Flash New Code");
        PrintLn();
        // Nothing goes to the board from an image that did not load whole.
        if (Load() != HexLoad::Ok) return false;
        if (bad) SetBadHexCode();
        if (zqva)
            Zqva_PIC_FlashCode(Sx, flag, 1);
        else
            Tqva_PIC_FlashCode(1);
        return true;
    }

    void CheckUpdate() {
        Cls();
        Tqva_PIC_Version();
        int st = 0, upd = 0;
        std::string desc, newKey;
        Tqva_PIC_UpdSel(updMode, key, st, desc, upd, newKey);
        if (st == 0) {
            Color(4, 0);
            Print(" Current type of board not known");
        } else if (st == 1) {
            Color(4, 0);
            Print(" Current type of board known, but current PIC version not known");
        } else {
            Color(2, 0);
            Print(" Current Version Valid");
        }
        PrintLn();
        if (upd == -1) {
            Color(4, 0);
            Print(" Not needed because current version unknown but newer");
        } else if (upd == 0) {
            Color(2, 0);
            Print(" All ok, Update not needed");
        } else {
            Color(4, 0);
            Print(" Update needed");
        }
        PrintLn();
        Color(14, 0);
        Print(" New File:" + newKey);
        PrintLn();
        Color(7, 0);
        if (upd == 0 || upd == 1) {
            file = newKey + ".hex";
            path = CurDir();
        }
        PressAnyKey();
    }

    std::string DevDir() const { return gPicDevDir.empty() ? PicDir() : gPicDevDir; }

    void ChoosePath() {
        Cls();
        ChDir(path);
        for (;;) {
            std::string message, k;
            int clsFirst = 1;
            FileSel("Tqva - Select Path and File name for PIC code - " + file,
                    "<F1> ExePth\\PIC     <F2> " + DevDir(), message, "hex", chosen, 0, k, clsFirst);
            if (k == KeyF1) {
                ChDir(ProgramDir() + "/PIC");
            } else if (k == KeyF2) {
                ChDir(DevDir());
            } else if (k == KeyEnter) {
                if (!chosen.empty()) {
                    path = CurDir();
                    file = chosen;
                }
                break;
            } else if (k == KeyEsc) {
                break;
            }
        }
        lock = 1;
    }

    void SinglePage(int index) {
        // ZQVA pages by byte address, TQVA by word address: the same flash either way.
        int addr = index == 9 ? 0x3000 : index * 0x200;
        if (!zqva) addr >>= 1;
        const std::string at = "@0x" + HexZ(static_cast<uint32_t>(addr), 4);
        if (pageMode == 0) {
            PrintLn("Erase " + at);
            if (zqva)
                Zqva_PIC_ErasePg(Sx, flag, addr);
            else
                Tqva_PIC_ErasePg(addr);
        } else {
            PrintLn("Write " + at);
            const std::array<int, 32> zero{};
            if (zqva)
                Zqva_PIC_WrPg(Sx, flag, addr, zero);
            else
                Tqva_PIC_WrPg(addr, zero);
        }
        SleepMsFixed(1000);
    }

    void DumpPage() {
        int addr = 0, empty = 0;
        // The boot loader's code space is 16 bits.
        if (!InputHexDec(zqva ? "Select Add_Byte for Code Dump" : "Select Add_Word for Code Dump", addr,
                         empty, 0, 0xFFFF) ||
            empty)
            return;
        // A page that did not come whole is not shown as code (the link has said so).
        if (RdPg(addr, gHexPgBuf)) DisCodePage("Read @" + Hex(static_cast<uint32_t>(addr)), gHexPgBuf);
    }

    void BootStatus() {
        int b = 0;
        if (zqva) {
            b = Zqva_PIC_BlStatus(Sx);
        } else {
            Tqva_Comprint(0, std::string(1, '\x1B') + "S");
            std::string r;
            int err = 0;
            Tqva_ComWait(0, 1, kBlStatusTimOut, r, err);
            b = r.empty() ? -1 : static_cast<unsigned char>(r[0]);
        }
        // A status that did not come is not shown as one.
        PrintLn("Boot Status: " + (b < 0 ? std::string("--") : HexZ(static_cast<uint32_t>(b), 2)));
        PressAnyKey();
    }

    void AskSx() {
        const std::string line =
            LineInput(" Sx value hexa (M00=T9B-PC M02=T9b-J2F M12=T9b-UDP 1=J2F 11=J2F-UDP:");
        size_t a = line.find_first_not_of(' ');
        if (a == std::string::npos) return;
        const std::string t = line.substr(a, line.find_last_not_of(' ') - a + 1);
        // Anything but hexadecimal digits keeps the selection; a number past the select
        // word's 16 bits is refused and keeps it too.
        if (t.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return;
        uint32_t v = 0;
        if (!HexVal(t, v, kSxMax)) return;
        Sx = static_cast<int>(v);
        redetect = true;
    }

    // False when the menu ends.
    bool Turn() {
        if (redetect) Detect();
        Draw();
        std::string k;
        WaitKey(k);
        k = UCaseKey(k);
        saved = zqva ? Sx : gCurMod;
        int fkey = -1;
        const std::string* fk[8] = {&KeyF1, &KeyF2, &KeyF3, &KeyF4, &KeyF5, &KeyF6, &KeyF7, &KeyF8};
        for (int i = 0; i < 8; ++i)
            if (k == *fk[i]) fkey = i;
        if (k == "U") {
            updMode = updMode + 1 > 2 ? 0 : updMode + 1;
        } else if (k == "L") {
            lock ^= 1;
        } else if (k == "K") {
            CheckUpdate();
        } else if (fkey >= 0) {
            if (zqva) {
                Sx = (Sx & 0xF2) | fkey << 8;
            } else {
                int m = fkey;
                VSelMod(m);
            }
            redetect = true;
        } else if (zqva && k == KeyShF1) {
            Sx = (Sx & 0xF0) | 1;
            redetect = true;
        } else if (zqva && k == KeyShF2) {
            Sx = (Sx & 0xF0) | 0x1001;
            redetect = true;
        } else if (k == " ") {
            redetect = true;
        } else if (zqva && k == "S") {
            AskSx();
        } else if (k == "A") {
            DumpPage();
        } else if (k == "G") {
            // Without a board and a chosen file, the file is named after no board.
            if (lock == 0 && NoBoard("BL_Menu", "no HexCode file")) return true;
            // A file that is not there, or not read at all, has nothing to show but a blank
            // image.
            if (const HexLoad l = Load(); l == HexLoad::Missing || l == HexLoad::Refused) return true;
            // An earlier image's text is never shown as this one's.
            if (WrHexCodeTxt()) ViewFile("Hexcode.txt");
        } else if (k == "B") {
            BootStatus();
        } else if (k == "M") {
            pageMode ^= 1;
        } else if (k == "0" || k == "1" || k == "2" || k == "4" || k == "6" || (zqva && k == "9")) {
            SinglePage(k[0] - '0');
        } else if (k == "V") {
            Verify();
        } else if (k == "F") {
            // The board runs its new code: it is detected anew. A board that was not there
            // has had its message in this action, and is not asked again within it.
            if (Flash(false)) redetect = true;
        } else if (k == "P") {
            ChoosePath();
        } else if (k == "C") {
            Flash(true);
        } else if (k == "Z") {
            Cls();
            int err = 0;
            if (zqva)
                Zqva_BL_BrdInfo(Sx, 0, type, rev, comp, key, name, err);
            else
                Tqva_BL_BrdInfo(0, type, rev, comp, key, name, err);
        } else if (k == "Q" || k == KeyEsc) {
            return false;
        }
        return true;
    }
};

} // namespace

void Zqva_BL_Menu(int& Sx) {
    const std::string entryDir = CurDir();
    BlMenu m(true);
    m.Sx = Sx;
    m.saved = Sx;
    while (m.Turn()) {
    }
    Sx = m.Sx;
    ChDir(entryDir);
}

void Tqva_BL_Menu() {
    const std::string entryDir = CurDir();
    BlMenu m(false);
    m.saved = gCurMod;
    while (m.Turn()) {
    }
    ChDir(entryDir);
}

} // namespace k7q
