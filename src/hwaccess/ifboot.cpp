#include "hwaccess/ifboot.h"

#include "hwaccess/failrule.h"
#include "hwaccess/heximage.h"
#include "hwaccess/ifdefs.h"
#include "hwaccess/ifdetect.h"
#include "hwaccess/ifpic.h"
#include "hwaccess/picfwlist.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

#include <vector>

namespace k7q {

namespace {
constexpr int kScreenCols = 80;

std::string H(int v, int digits) {
    return HexZ(static_cast<uint32_t>(v), digits);
}

std::string BlCmd(const std::string& name, int wire) {
    return std::string(1, kEsc) + name + static_cast<char>(wire >> 8 & 0xFF) + static_cast<char>(wire & 0xFF);
}

// Where a page goes on the wire: the ZQVA routines take byte addresses, the TQVA word ones.
int Wire(const IfLink& l, int flag, int addr) {
    return l.zqva && !flag ? addr >> 1 : addr;
}

// The TQVA name table of the boot loader knows fewer types than the application's.
std::string TqBlName(const std::array<int, kBrdIdLen>& id) {
    std::string n;
    switch (id[0]) {
    case 0: n = "6J"; break;
    case 2: n = "6J9W"; break;
    case 5: n = "9W8Z"; break;
    case 240: n = "J2fST"; break;
    default: n = "T" + H(id[0], 2);
    }
    n = (n + "_A" + Hex(static_cast<uint32_t>(id[1])) + "  ");
    n.resize(7, ' ');
    return n + "  Comp=" + H(id[2], 2) + "  BootLdr=" + H(id[3], 2) + "  FWRev=" + H(id[6], 2) + "." + H(id[7], 2);
}

// Reads a page; returns how many of its bytes arrived. Missing bytes read as 0.
int RdPg(const IfLink& l, int flag, int addr, std::array<int, 32>& words, int quiet = 0) {
    LinkPrint(l, 0, BlCmd("READ", Wire(l, flag, addr)));
    std::string r;
    int err = 0;
    LinkWait(l, quiet, kBlPageBytes, gComTimOut, r, err);
    const int got = static_cast<int>(std::min(r.size(), static_cast<size_t>(kBlPageBytes)));
    r.resize(kBlPageBytes, '\0');
    for (int k = 0; k < 32; ++k) {
        const int a = static_cast<unsigned char>(r[2 * k]), b = static_cast<unsigned char>(r[2 * k + 1]);
        words[k] = flag ? b << 8 | a : a << 8 | b;
    }
    return got;
}

bool AckOk(const IfLink& l, int quiet, int timOut, int& ack) {
    std::string r;
    int err = 0;
    LinkWait(l, quiet, 1, timOut, r, err);
    ack = r.empty() ? 0 : static_cast<unsigned char>(r[0]);
    return err == kErrOk && r.size() == 1 && ack == 0;
}

std::string AddrText(const IfLink& l, int addr) {
    return l.zqva ? "  Add_Byte=" + Hex(static_cast<uint32_t>(addr)) : "  Add=" + Hex(static_cast<uint32_t>(addr));
}

// quiet: no time-out message of the link, only the bad-ack message.
bool ErasePg(const IfLink& l, int flag, int addr, int quiet = 0) {
    LinkPrint(l, 0, BlCmd("ERASE", Wire(l, flag, addr)));
    int ack = 0;
    if (AckOk(l, quiet, kBlFlashTimOut, ack)) return true;
    LinkFailMsg(l, std::string(l.Pfx()) + "PIC_ErasePg bad ack!" + AddrText(l, addr));
    return false;
}

bool WrPg(const IfLink& l, int flag, int addr, const std::array<int, 32>& words, int quiet = 0) {
    std::string s = BlCmd("WRITE", Wire(l, flag, addr));
    for (int w : words) {
        const char hi = static_cast<char>(w >> 8 & 0xFF), lo = static_cast<char>(w & 0xFF);
        s += flag ? lo : hi;
        s += flag ? hi : lo;
    }
    LinkPrint(l, 0, s);
    int ack = 0;
    if (AckOk(l, quiet, kBlFlashTimOut, ack)) return true;
    LinkFailMsg(l, std::string(l.Pfx()) + "PIC_WrPg Write bad ack!" + AddrText(l, addr));
    return false;
}

bool Lock(const IfLink& l) {
    LinkPrint(l, 0, std::string(1, kEsc) + "LOCK");
    int ack = 0;
    if (AckOk(l, 0, gComTimOut, ack)) return true;
    LinkFailMsg(l, std::string(l.Pfx()) + "PIC_Lock bad ack!  Ack=" + Hex(static_cast<uint32_t>(ack)));
    return false;
}

int PageWord(int p, int k) {
    return gHexCode[p][2 * k + 1] << 8 | gHexCode[p][2 * k];
}

int LoadedPages() {
    return std::min(gHexCode_Nline, static_cast<int>(std::min(gHexCode.size(), gHexCode_Add.size())) - 1);
}

bool FlashCode(const IfLink& l, int flag, int verbose) {
    if (!gHexCode_Ok) {
        ErrMsg(std::string(l.Pfx()) + "PIC_FlashCode - No valid HexCode loaded, nothing flashed");
        return false;
    }
    const int lower = flag ? kFlashFirstByte : kFlashFirstWord;
    auto inRange = [&](int p) { return gHexCode_Add[p] >= lower && gHexCode_Add[p] < kFlashEnd; };
    bool any = false;
    for (int p = 1; p <= LoadedPages(); ++p) any = any || inRange(p);
    // Erasing is only worth its risk when something is written back; an image with
    // nothing for the flash would otherwise pass for a successful upgrade.
    if (!any) {
        ErrMsg(std::string(l.Pfx()) + "PIC_FlashCode - No HexCode page from " + H(lower, 4) + " to FFFF!");
        return false;
    }
    auto shown = [&](int add) { return l.zqva ? add : add >> 1; };
    // A row takes the addresses that fit in its 80 columns; the pages after them overwrite
    // its last field, so that a long image neither wraps nor scrolls the screen.
    auto showAddr = [&](int add) {
        if (verbose <= 0) return;
        const std::string field = H(shown(add), 4) + " ";
        const int width = static_cast<int>(field.size());
        if (Pos() + width - 1 > kScreenCols) Locate(CsrLin(), Pos() - width);
        Print(field);
    };
    // A board that stops acknowledging would cost a key press per remaining page:
    // the flash ends at the first page that failed, with that one message.
    if (verbose > 0) Print("ERASE:");
    for (int p = 1; p <= LoadedPages(); ++p) {
        if (!inRange(p)) continue;
        const int add = gHexCode_Add[p];
        showAddr(add);
        if (!ErasePg(l, flag, l.zqva ? add : add >> 1, 1)) return false;
    }
    if (verbose > 0) {
        PrintLn();
        PrintLn();
        Print("WRITE:");
    }
    for (int p = 1; p <= LoadedPages(); ++p) {
        if (!inRange(p)) continue;
        const int add = gHexCode_Add[p];
        showAddr(add);
        for (int k = 0; k < 32; ++k) gHexPgBuf[k] = PageWord(p, k);
        if (!WrPg(l, flag, l.zqva ? add : add >> 1, gHexPgBuf, 1)) return false;
    }
    if (verbose > 0) PrintLn();
    return true;
}

void VerifyCode(const IfLink& l, int flag, int verbose, int& nErr) {
    nErr = 0;
    // A board that stopped answering shows its time-out once, not once per page.
    int quiet = 0;
    bool gone = false;
    for (int p = 1; p <= LoadedPages(); ++p) {
        const int add = gHexCode_Add[p];
        if (add >= kFlashEnd) continue;
        if (gone) {
            nErr += 32;
            continue;
        }
        const int got = RdPg(l, flag, l.zqva ? add : add >> 1, gHexPgBuf, quiet);
        if (got < kBlPageBytes) quiet = 1;
        // Not a byte of the page came: the board is gone, and asking page by page would only
        // add a time-out each. Its words, and those of the pages left, are differences.
        gone = got == 0;
        for (int k = 0; k < 32; ++k) {
            const int want = PageWord(p, k);
            // A word whose bytes never arrived is a difference whatever the image holds, and
            // shows as not read.
            const bool read = 2 * k + 1 < got;
            if (gHexPgBuf[k] == want && read) continue;
            ++nErr;
            // Each difference on a row of its own, whatever was printed before it.
            if (verbose > 0 && Pos() > 1) PrintLn();
            if (verbose > 0)
                PrintLn((l.zqva ? "Add_Byte=" + H(add + 2 * k, 4) : "Add_Word=" + H((add >> 1) + k, 4)) +
                        " ExpData=" + H(want, 4) + " FlashData=" + (read ? H(gHexPgBuf[k], 4) : "----"));
        }
    }
}

// The \PIC\ file a flash names in its messages.
std::string PicFileText(const std::string& file) {
    return "\\PIC\\" + file;
}

// Reads the file from \PIC\ and checks it whole, before anything goes to the board: a
// board taken into its boot loader for a file that is not there, or not sound, would be
// left there for nothing. A file every board of the action would meet again is said once
// per action, by its name in \PIC\. The directory is left current either way.
bool ReadFlashFile(const IfLink& l, const std::string& file, int wr, HexFile& img) {
    const std::string pfx = std::string(l.Pfx()) + "Flash - ";
    ChDir(PicDir());
    if (!PicFileNameOk(file)) {
        ErrMsgOnce(pfx + "Invalid file name: " + file);
        return false;
    }
    std::string problem;
    switch (ReadHexFile(file, img, problem)) {
    case HexLoad::Ok: return true;
    case HexLoad::Missing: ErrMsgOnce(pfx + "File not found: " + PicFileText(file)); return false;
    case HexLoad::Refused:
        ErrMsgOnce(pfx + PicFileText(file) + ": " + problem);
        return false;
    case HexLoad::Bad:
        // Half an image would leave the flash partly old: nothing is written or compared.
        ErrMsgOnce(pfx + "HexCode not valid, nothing " + (wr == 1 ? "flashed: " : "verified: ") +
                   PicFileText(file));
        return false;
    }
    return false;
}

// Flashes and/or verifies the loaded image; the board is in its boot loader.
FlashEnd FlashImage(const IfLink& l, int flag, int wr, int vf, int verbose, int& nErr) {
    // A flash that failed has said why; comparing what it left would only count its pages.
    if (wr == 1 && !FlashCode(l, flag, verbose)) return FlashEnd::Failed;
    int n = 0;
    if (vf == 1) VerifyCode(l, flag, verbose, n);
    // Words of a board that stopped answering were never read: they make no count.
    if (BoardFailed(LinkBoard(l))) return FlashEnd::Failed;
    if (vf == 1) nErr = n;
    return FlashEnd::Done;
}

// The boot loader goes back to the firmware by itself once it has heard nothing for a
// while: the board is given that time, then asked whether its firmware answers, so that
// whatever the screen asks next finds it running. One that answers in its boot loader
// instead stays there (locked, or without firmware) and is said to in plain words; one
// that answers neither way has failed. False when the board failed, within the action or here.
bool AwaitFirmware(const IfLink& l) {
    // A board or module that failed within the action has had its message, and nothing
    // more is asked of it.
    if (BoardFailed(LinkBoard(l))) return false;
    SleepMsFixed(kLoaderLeaveMs);
    int type = 255, rev = 255, comp = 255, err = 0;
    std::string key, name;
    LinkBrdInfo(l, 1, type, rev, comp, key, name, err);
    if (err == kErrOk) {
        NoteInLoader(l, false);
        return true;
    }
    LinkBlBrdInfo(l, 1, type, rev, comp, key, name, err);
    if (err == kErrOk) {
        NoteInLoader(l, true);
        LinkInLoaderMsg(l, kStBootLoader);
        return true;
    }
    LinkFailMsg(l, std::string(l.Pfx()) + "Flash - Board not back from its boot loader");
    return false;
}

// The whole flash of either family: the file read and checked, the board taken into its
// boot loader (unless it is there already) without locking it, the image flashed and/or
// verified, and the board given back to its firmware.
FlashEnd LinkFlash(const IfLink& l, const std::string& file, int wr, int vf, int verbose, int& nErr) {
    HexFile img;
    if (!ReadFlashFile(l, file, wr, img)) return FlashEnd::NoFile;
    std::string status, name, key;
    int type = 255, rev = 255, comp = 255;
    int Sx = l.Sx;
    if (l.zqva)
        Zqva_DetectBrd(Sx, status, name, key, type, rev, comp);
    else
        Tqva_DetectBrd(status, name, key, type, rev, comp);
    if (type != 255 && !InLoader(status)) {
        if (l.zqva)
            Zqva_RCmd_GoBoot(Sx, 0);
        else
            Tqva_RCmd_GoBoot(0);
    }
    SleepMsFixed(kBootEnterMs);
    if (type == 255) {
        // No boot loader to take the pages: every one would fail in turn.
        LinkConclusionMsg(l, std::string(l.Pfx()) + "Flash - No Board Detected, nothing flashed: " + file);
        return FlashEnd::NoBoard;
    }
    const int flag = l.zqva && type == kByteAddrType ? 1 : 0;
    PutHexImage(img, flag, true);
    const FlashEnd end = FlashImage(l, flag, wr, vf, verbose, nErr);
    // A board that failed on its way back is not reported done, whatever its pages showed.
    if (!AwaitFirmware(l)) return FlashEnd::Failed;
    return end;
}

struct Board {
    std::string status, name, key;
    int type = 255, rev = 255, comp = 255;
};

// The slots a whole-unit operation handles; each is brought into its boot loader first.
template <class F> void ForEachBoard(int& Sx, int verbose, int first, int last, F each) {
    const int saved = Sx;
    for (int slot = std::max(first, 0); slot <= last; ++slot) {
        if (slot >= 8 || !(gModAct >> slot & 1) || gT9bPresent != 1) continue;
        Sx = (Sx & 0xF2) | slot << 8;
        if (verbose == 1) {
            Color(7, 0);
            Print(IfSlotLabel(slot));
        }
        // The board is found where it runs; each flash or verify below takes it into its
        // boot loader and gives it back to its firmware.
        Board b;
        Zqva_DetectBrd(Sx, b.status, b.name, b.key, b.type, b.rev, b.comp);
        if (verbose == 1) Color(14, 0);
        if (b.type == 255) {
            if (verbose == 1) PrintLn(b.name);
            continue;
        }
        each(b);
    }
    if (verbose == 1) {
        PrintLn();
        Color(7, 0);
    }
    Sx = saved;
}

// A count of differing words, or dashes where the flash or verify brought none.
std::string ErrCountText(FlashEnd end, int nErr) {
    return end == FlashEnd::Done ? DecStr(nErr) : "----";
}

void Say(int verbose, int colour, const std::string& text, bool end = false) {
    if (verbose != 1) return;
    Color(colour, 0);
    if (end)
        PrintLn(text);
    else
        Print(text);
}
} // namespace

void LinkBlBrdInfo(const IfLink& l, int quiet, int& type, int& rev, int& comp, std::string& key, std::string& name,
                   int& ErrNbr) {
    LinkPrint(l, 0, std::string(1, kEsc) + "V");
    std::string r;
    LinkWait(l, quiet, kBrdIdLen, gComTimOut, r, ErrNbr);
    // A link that reaches no UART hands back nothing without an error: no record, no board.
    if (ErrNbr == kErrOk && static_cast<int>(r.size()) < kBrdIdLen) ErrNbr = kErrTimeOut;
    if (ErrNbr != kErrOk) {
        type = rev = comp = 255;
        name = "Unknown";
        key = kUnknownKey;
        return;
    }
    std::array<int, kBrdIdLen> id{};
    for (int i = 0; i < kBrdIdLen; ++i) id[i] = static_cast<unsigned char>(r[i]);
    type = id[0];
    rev = id[1];
    comp = id[2];
    key = BrdFwKey(id);
    name = l.zqva ? BrdNameText(true, id) : TqBlName(id);
}

void Zqva_BL_BrdInfo(int& Sx, int quiet, int& type, int& rev, int& comp, std::string& key, std::string& name,
                     int& ErrNbr) {
    LinkBlBrdInfo(ZqLink(Sx), quiet, type, rev, comp, key, name, ErrNbr);
}
void Tqva_BL_BrdInfo(int quiet, int& type, int& rev, int& comp, std::string& key, std::string& name, int& ErrNbr) {
    LinkBlBrdInfo(TqLink(), quiet, type, rev, comp, key, name, ErrNbr);
}

bool Zqva_PIC_RdPg(int& Sx, int flag, int addr, std::array<int, 32>& words) {
    return RdPg(ZqLink(Sx), flag, addr, words) == kBlPageBytes;
}
bool Tqva_PIC_RdPg(int addr, std::array<int, 32>& words) {
    return RdPg(TqLink(), 0, addr, words) == kBlPageBytes;
}
bool Zqva_PIC_Lock(int& Sx) { return Lock(ZqLink(Sx)); }
bool Tqva_PIC_Lock() { return Lock(TqLink()); }
bool Zqva_PIC_ErasePg(int& Sx, int flag, int addr) { return ErasePg(ZqLink(Sx), flag, addr); }
bool Tqva_PIC_ErasePg(int addr) { return ErasePg(TqLink(), 0, addr); }
bool Zqva_PIC_WrPg(int& Sx, int flag, int addr, const std::array<int, 32>& words) {
    return WrPg(ZqLink(Sx), flag, addr, words);
}
bool Tqva_PIC_WrPg(int addr, const std::array<int, 32>& words) { return WrPg(TqLink(), 0, addr, words); }

int Zqva_PIC_BlStatus(int& Sx) {
    Zqva_ComPrint(Sx, 0, std::string(1, kEsc) + "S");
    std::string r;
    int err = 0;
    Zqva_ComWait(Sx, 0, 1, kBlStatusTimOut, r, err);
    return r.empty() ? -1 : static_cast<unsigned char>(r[0]);
}

void Zqva_PIC_VerifyCode(int& Sx, int flag, int verbose, int& nErr) { VerifyCode(ZqLink(Sx), flag, verbose, nErr); }
void Tqva_PIC_VerifyCode(int verbose, int& nErr) { VerifyCode(TqLink(), 0, verbose, nErr); }
bool Zqva_PIC_FlashCode(int& Sx, int flag, int verbose) { return FlashCode(ZqLink(Sx), flag, verbose); }
bool Tqva_PIC_FlashCode(int verbose) { return FlashCode(TqLink(), 0, verbose); }

FlashEnd Zqva_Flash(int& Sx, const std::string& file, int wr, int vf, int verbose, int& nErr) {
    return LinkFlash(ZqLink(Sx), file, wr, vf, verbose, nErr);
}

FlashEnd Tqva_Flash(const std::string& file, int wr, int vf, int verbose, int& nErr) {
    return LinkFlash(TqLink(), file, wr, vf, verbose, nErr);
}

void Zqva_VerifyAll(int& Sx, int verbose, int first, int last) {
    ForEachBoard(Sx, verbose, first, last, [&](const Board& b) {
        int status = 0, upd = 0;
        std::string desc, newKey;
        Tqva_PIC_UpdSel(0, b.key, status, desc, upd, newKey);
        if (status == 0) return Say(verbose, 12, b.name + " - Tqva Config Unknown!", true);
        if (status == 1) return Say(verbose, 12, b.name + " - Tqva Firmware Unknown!", true);
        int nErr = 0;
        const FlashEnd end = Zqva_Flash(Sx, b.key + ".hex", 0, 1, 0, nErr);
        if (end != FlashEnd::Done || nErr != 0) {
            Say(verbose, 10, b.name + " - ");
            Say(verbose, 12, "Nbr of Error=" + ErrCountText(end, nErr), true);
        } else {
            Say(verbose, 10, b.name + " - Compare OK", true);
        }
    });
}

void Zqva_ChkUpdAll(int& Sx, int verbose, int first, int last, int UpdMode, int doUpd) {
    ForEachBoard(Sx, verbose, first, last, [&](const Board& b) {
        int status = 0, upd = 0;
        std::string desc, newKey;
        Tqva_PIC_UpdSel(UpdMode, b.key, status, desc, upd, newKey);
        Say(verbose, status == 2 ? 10 : 12, b.name + " - ");
        if (status == 0) return Say(verbose, 12, "Tqva Config Unknown!", true);
        if (status == 1 && upd == -1) return Say(verbose, 12, "Unknown Newer FW!", true);
        if (upd == 0) {
            int nErr = 0;
            const FlashEnd end = Zqva_Flash(Sx, b.key + ".hex", 0, 1, 0, nErr);
            // A file that is not there, or a board that stopped answering, has had its
            // message; a reflash would only meet it again.
            if (end != FlashEnd::Done) return Say(verbose, 12, "", true);
            if (nErr == 0) return Say(verbose, 10, "Update Not Needed", true);
            upd = 1;
            newKey = b.key;
        }
        if (upd != 1) return Say(verbose, 12, "", true);
        // A key from the list names a file only when it is a key.
        if (!PicFwKeyOk(newKey)) {
            ErrMsgOnce("Zqva_ChkUpdAll - Invalid firmware key in list: " + newKey);
            return Say(verbose, 12, "", true);
        }
        const int cur = PicKeyVersion(b.key), want = PicKeyVersion(newKey);
        const int colour = want > cur ? 14 : 12;
        if (doUpd != 1) {
            const char* what = want == cur ? "Need Reflash to " : want > cur ? "Need upgrade to " : "Need Downgrade to ";
            return Say(verbose, colour, what + H(want, 4), true);
        }
        const char* what = want == cur ? "Make ReFlash to " : want > cur ? "Make Upgrade to " : "Make Downgrade to ";
        Say(verbose, colour, what + H(want, 4));
        // The board is verified after flashing, so that a failed flash is never taken for done.
        int nErr = 0;
        const FlashEnd end = Zqva_Flash(Sx, newKey + ".hex", 1, 1, 0, nErr);
        const bool ok = end == FlashEnd::Done && nErr == 0;
        const std::string result =
            ok ? " - Verify OK" : " - Flash failed! Nbr of Error=" + ErrCountText(end, nErr);
        // A row without room for the result leaves it to the next, under the board text.
        if (verbose == 1 && Pos() - 1 + static_cast<int>(result.size()) > kScreenCols) {
            PrintLn();
            Print(std::string(IfSlotLabel(0).size(), ' '));
        }
        Say(verbose, ok ? 10 : 12, result, true);
    });
}

} // namespace k7q
