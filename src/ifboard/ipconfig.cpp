#include "ifboard/ipconfig.h"

#include "hwaccess/failrule.h"
#include "hwaccess/ifdebug.h"
#include "hwaccess/ifdefs.h"
#include "hwaccess/ifdetect.h"
#include "hwaccess/ifpic.h"
#include "hwaccess/modreg.h"
#include "ifboard/dsretimer.h"
#include "ifboard/i2cpic.h"
#include "module/dfepll.h"
#include "module/lch1719.h"
#include "module/reconfig.h"
#include "module/udpcore.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/program.h"
#include "platform/time.h"
#include "ui/filesel.h"
#include "ui/keycodes.h"
#include "ui/msgline.h"
#include "ui/numtext.h"
#include "ui/screen.h"
#include "ui/textparse.h"

#include <algorithm>
#include <string>

namespace k7q {

namespace {

constexpr int kLchs[2] = {kIpLchA, kIpLchB};
// The two retimer channels of each link.
constexpr int kDfCh[2] = {2, 3};
constexpr int kDfPartner[2] = {1, 0};
constexpr int kDfBus = 0, kDfAddr = 0x30;
// Items of the interface-board table from this value on are not managed by the tools.
constexpr int kItemUnmanaged = 254;
constexpr int kGxCodeFile = 0x74;
constexpr int kToolUpdate = 2;
constexpr int kGxPmaItems = 13;

// The file-selection set: what the last GXC file gave, kept for the whole run.
GxDbSet gFileSet;

// The driver code of the retimer channel now paged in: de-emphasis 0x15 bits 2-0 and 6,
// limiting 0x13 bit 2, VOD 0x2D bits 2-0, as the GX database keeps it.
int DriverCode(int r15, int r13, int r2d) {
    return DfDeEmphasis(r15) << 4 | (r13 >> 2 & 1) << 3 | (r2d & 7);
}

struct DfChannel {
    int drv = 0, ctle = 0;
};

// Channel ch's registers; false at the first transfer that failed (its message shown once
// for the board), with nothing of the channel read.
bool ReadDfChannel(int& sx, int ch, DfChannel& out) {
    const I2cPicBus b = ZqBus(sx, kDfBus);
    if (!DfPage(b, kDfAddr, ch)) return false;
    int r[4] = {};
    const int regs[4] = {kDfCtle, kDfEmph, kDfVod, kDfLim};
    for (int i = 0; i < 4; ++i) {
        int d[1] = {0};
        if (!LinkI2cRd(b.link, b.bus, kDfAddr, regs[i], 1, d)) return false;
        r[i] = d[0];
    }
    out = {DriverCode(r[1], r[3], r[2]), r[0]};
    return true;
}

// "-" when the item matches the hardware; else "X", the item takes the hardware's value
// and the link is marked.
std::string Mark(int& item, int hw, bool& upd) {
    if (item == hw) return "-";
    item = hw;
    upd = true;
    return "X";
}

// The markers of a group whose reads failed: as wide as its markers would be, never a
// match or a mismatch.
std::string NotRead(size_t width) {
    return std::string(width, '.');
}

} // namespace

void GxDbBurnKeepingTheRows(int& Sx, const LinkMasks& mask, int burn17, int burn19, int deaf, int preset,
                            int mode, GpDBTable& gp, FdfeDBTable& fdfe, TqvaDBTable& tqva, FpmaDBTable& fpma,
                            int verbose, int& errors) {
    errors = 0;
    for (int m = 0; m < 8; ++m) {
        const int bit = 1 << m;
        if (deaf & bit) {
            for (int c = 0; c < 2 && verbose == 1; ++c) {
                if (!GxSlotActive(m) || !(mask[c] & bit)) continue;
                Print("QZ27x_BurnEepr_GxData  nMod=" + Hex(static_cast<uint32_t>(m + 1)) +
                      " Lch=" + DecZ(kLchs[c], 2) + "  ");
                PrintLn("--");
            }
            continue;
        }
        if (!((burn17 | burn19) & bit)) continue;
        int e = 0;
        QZ27x_T9b1719_GxDB_Burn(Sx, burn17 & bit, burn19 & bit, preset, mode, gp, fdfe, tqva, fpma, verbose,
                                e);
        errors += e;
    }
}

void Zqva_SelCfgFile(int& Sx, const LinkMasks& mask, int& preset, int tool) {
    ChDir(ProgramDir());
    std::string file, key, message;
    for (;;) {
        int clsFirst = 1;
        FileSel("Select Cfg File   " + std::string("   <F1> PresetNbr:") +
                    Hex(static_cast<uint32_t>(preset)) + "   EnPat:" + Bin8(mask[0]) + " " + Bin8(mask[1]),
                "", message, "gxc", file, 0, key, clsFirst);
        if (key == KeyEsc) return;
        if (key == KeyF1) {
            preset = preset == 1 ? 2 : 1;
            continue;
        }
        if (key == KeyEnter && !file.empty()) break;
    }
    auto& s = gFileSet;
    int status = 0;
    QZ27x_GxDB_Build(Sx, file, preset, mask[0] | mask[1], s.gp, s.fdfe, s.tqva, s.fpma, status);
    // A file that did not load leaves the hardware and the EEPROMs as they are: its set
    // holds nothing worth keeping.
    if (status != 0) return;
    PrintLn("Init FPGA PMA with new parameters");
    QZ27x_T9b1719_IniFpma(Sx, mask[0], mask[1], kGxSpeed12G5, s.gp, s.fpma);
    PrintLn("Init TQVA with new parameters");
    Zqva_9W8Z_GXDB_IPini(Sx, mask, kGxSpeed12G5, s.gp, s.tqva, kGxCodeFile);
    PrintLn("Trig FPGA DFE");
    int noTaps = 0;
    QZ27x_T9b1719_DfeAvg(Sx, mask[0], mask[1], s.gp, s.fdfe, preset, tool, 1, 1, 1, &noTaps);
    PrintLn();
    // A module with a link whose adaptation gave no taps keeps its preset as it was: the set
    // holds the file's untuned taps for it.
    const int burn17 = mask[0] & ~noTaps, burn19 = mask[1] & ~noTaps;
    // A module that stopped answering has had its message: it is no module whose
    // adaptation found no taps.
    const int deaf = noTaps & ~SlotsNotFailed(noTaps);
    if (const int kept = SlotsNotFailed(noTaps); kept != 0) {
        std::string mods;
        for (int m = 0; m < 8; ++m)
            if (kept >> m & 1) mods += " Mod" + Hex(static_cast<uint32_t>(m + 1));
        Color(12);
        PrintLn("Preset #" + DecStr(preset) + " kept as it was in EEPR (no DFE taps):" + mods);
        Color(7);
    }
    if ((burn17 | burn19) == 0) return;
    Color(14);
    const std::string answer = UCase(LineInput("Confirm EEPR update [N]"));
    Color(7);
    if (answer != "Y") return;
    PrintLn("Save GxDB in EEPR");
    int errors = 0;
    GxDbBurnKeepingTheRows(Sx, mask, burn17, burn19, deaf, preset, tool, s.gp, s.fdfe, s.tqva, s.fpma, 1,
                           errors);
    if (errors == 0 && deaf != 0) {
        // Not every module was written: no pass is claimed, and the module's message said why.
        PrintLn();
        SleepMs(1000);
    } else if (errors == 0) {
        Color(10);
        PrintLn("WrEEPR All OK");
        Color(7);
        SleepMs(1000);
    } else {
        Color(12);
        PrintLn("Wr EEPR Fatal Error");
        Color(7);
        std::string k;
        WaitKey(k);
    }
}

void Zqva_T9bIP_HUpd_GXDB(int& Sx, const LinkMasks& mask, int preset, int toolVersion, GpDBTable& gp,
                          FdfeDBTable& fdfe, TqvaDBTable& tqva, FpmaDBTable& fpma, int& errors) {
    const int failed = QZ27x_T9b1719_GxDB_RdEepr(Sx, preset, gp, fdfe, tqva, fpma, 0, errors);
    if (errors != 0) {
        // A module that stopped answering, or whose EEPROM did, has said so; the check's own
        // word is for a preset that did not read from a module that answers.
        if (TakeSlotsConclusion(failed)) ErrMsg("Zqva_T9bIP_HUpd_GXDB: QZ27x_T9b1719_GxDB_RdEepr Error");
        return;
    }
    ClsNormal();
    PrintLn("Check for Update EEPR with current hardware settings - Preset:" +
            Hex(static_cast<uint32_t>(preset)));
    PrintLn();
    PrintLn("              ----FDFE----   --TQVA--   ------FPMA------   Update ");
    PrintLn("              0123456789AB   01234567   0123456789ABCDEF   Request");
    PrintLn();
    bool upd[8][2] = {};
    // Links shown with a group not read: nothing is known of whether they need the update.
    bool unread[8][2] = {};
    bool any = false;
    for (int m = 0; m <= GxLastSlot(); ++m) {
        if (!GxSlotActive(m) || !GxSlotHasBoard(m) || !((mask[0] | mask[1]) >> m & 1)) continue;
        int sx = GxSlotSx(Sx, m);
        // Only a board that carries the retimer is asked for it, by the type its detection
        // gave: the board is not detected again (which costs traffic and can change what is
        // known of its presence) unless no detection has heard it yet. One in its boot loader
        // is said to be there; one that did not answer is named here, once.
        const IfLink link = ZqLink(sx);
        std::string status, name, fwKey;
        int type = gTqvaBrdType[static_cast<size_t>(m)], rev = 255, comp = 255;
        bool running = true;
        if (gTqvaLoaderPat >> m & 1)
            running = !LinkInLoaderMsg(link, kStBootLoader);
        else if (type == 255 && !(gTqvaMutePat >> m & 1))
            running = LinkDetectFw(link, status, name, fwKey, type, rev, comp);
        if (running && type == 255) LinkConclusionMsg(link, LinkMsgText(link, RTrim(kNoBrdName)));
        const bool hasRetimer = running && DfBoardType(type);
        const bool noRetimer = running && type != 255 && !hasRetimer;
        for (int c = 0; c < 2; ++c) {
            if (!(mask[c] >> m & 1)) continue;
            const int lch = kLchs[c];
            bool& u = upd[m][c];
            // A group whose reads failed is shown as not read and keeps the preset's items;
            // its link is not offered for the burn.
            std::string dfe, brd, pma;

            int taps = 0, manual = 0;
            DfeTaps t{};
            QZ27x_Read_DFE_Mode(sx, lch, taps, manual);
            if (manual != 0)
                QZ27x_RdDfeTapsMan(sx, lch, taps, t);
            else
                QZ27x_RdDfeTapsAdp(sx, lch, taps, t);
            const bool dfeRead = SlotAnswered(m);
            if (dfeRead)
                for (int i = 0; i < 12; ++i) dfe += Mark(fdfe[m][lch][i], t[i], u);
            else
                dfe = NotRead(12);

            DfChannel both[2];
            bool brdRead = noRetimer;
            if (hasRetimer) {
                Zqva_EnterDebug(sx);
                brdRead = ReadDfChannel(sx, kDfCh[c], both[0]) && ReadDfChannel(sx, kDfPartner[c], both[1]);
                Zqva_ExitDebug(sx);
            }
            auto& q = tqva[m][lch];
            for (int k = 0; k < 2; ++k) {
                if (noRetimer) {
                    // Nothing to compare: the preset's items stay as they are.
                    brd += "  ";
                } else if (!brdRead) {
                    brd += NotRead(2);
                } else {
                    brd += Mark(q[4 * k], both[k].drv, u);
                    brd += q[4 * k + 1] >= kItemUnmanaged ? "?" : Mark(q[4 * k + 1], both[k].ctle, u);
                }
                brd += "  ";
            }

            int pmaValue[kGxPmaItems] = {};
            for (int i = 0; i < kGxPmaItems; ++i) QZ27x_Rd_Emphasis(sx, lch, i, pmaValue[i]);
            const bool pmaRead = SlotAnswered(m);
            if (pmaRead)
                for (int i = 0; i < kGxPmaItems; ++i) pma += Mark(fpma[m][lch][i], pmaValue[i], u);
            else
                pma = NotRead(kGxPmaItems);
            pma += "   ";
            if (!dfeRead || !brdRead || !pmaRead) u = false, unread[m][c] = true;

            Color(7);
            Print(" Mod" + GxSlotName(m) + " " + "LCH" + DecStr(lch) + "   ");
            // Markers in yellow; a group not read in light red.
            for (const auto& [text, ok] : {std::pair{dfe, dfeRead}, {brd, brdRead}, {pma, pmaRead}}) {
                Color(ok ? 14 : 12);
                Print(text + "   ");
            }
            if (u) {
                Color(12);
                PrintLn("YES");
            } else {
                PrintLn();
            }
            Color(7);
            any = any || u;
        }
    }
    std::string key;
    if (!any) {
        WaitKey(key);
        return;
    }
    PrintLn();
    if (UCase(LineInput(" Confirm EEPR update [N]")) != "Y") return;
    errors = 0;
    for (int m = 0; m <= GxLastSlot(); ++m)
        for (int c = 0; c < 2; ++c) {
            const int lch = kLchs[c];
            if (unread[m][c]) {
                // A link whose check did not read keeps its line, nothing written: its
                // device's message said why, and the links after it stay on their rows.
                Color(15);
                Print(" nMod=" + GxSlotName(m) + " Lch=" + DecZ(lch, 2) + "  ");
                Color(7);
                PrintLn("Upd PresDateTempMod  Upd Tool  WrEEPR --");
                continue;
            }
            if (!upd[m][c]) continue;
            int sx = GxSlotSx(Sx, m);
            // The link's line is printed once its work is done: a module's message shown on
            // the way would otherwise take the start of the line with it.
            QZ27x_GpDB_Upd(sx, m, lch, gp, preset, toolVersion);
            // A module that stopped answering gave no temperature: its items are not green.
            const bool updated = SlotAnswered(m);
            gp[m][lch][12] = kToolUpdate;
            int status = 1;
            const int p = gp[m][lch][3];
            if (p == preset) {
                int size = kGxBlockSize, version = kGxDbVersion;
                QZ27x_BurnEepr_GxData(sx, 3, size, version, m, lch, gp, fdfe, tqva, fpma,
                                      GxPresetAddress(lch, p), status);
            }
            Color(15);
            Print(" nMod=" + GxSlotName(m) + " Lch=" + DecZ(lch, 2) + "  ");
            Color(updated ? 10 : 7);
            Print("Upd PresDateTempMod  ");
            Print("Upd Tool  ");
            if (p != preset) {
                Color(12);
                PrintLn("PresNbr missmatch");
            } else if (!SlotAnswered(m)) {
                // Its message said why: the write is not judged, only shown not done.
                Color(7);
                PrintLn("WrEEPR --");
            } else {
                Color(status == 0 ? 10 : 12);
                PrintLn(status == 0 ? "WrEEPR OK" : "WrEEPR Error");
            }
            Color(7);
            errors += status;
        }
    WaitKey(key);
}

void Zqva_PllDfeStatus(int Sx, int modMask, const std::string& title, int pllMode, int chMode, int taps,
                       int startStream, int print) {
    if (modMask == 0) modMask = 1 << (Sx >> 8 & 7);
    if (print == 1) {
        ClsNormal();
        PrintLn(title);
    }
    for (int m = 0; m <= GxLastSlot(); ++m) {
        if (!GxSlotActive(m) || !GxSlotHasBoard(m) || !(modMask >> m & 1)) continue;
        int sx = GxSlotSx(Sx, m);
        std::string text;
        if (print == 1) PrintLn("Sx: " + HexZ(static_cast<uint32_t>(sx), 4));
        QZ27x_SetFpll(sx, pllMode);
        QZ27x_RdFpll(sx, text);
        if (print == 1) PrintLn("Pll65: " + text);
        QZ27x_SetAtxPll(sx, pllMode);
        QZ27x_RdAtxPll(sx, text);
        if (print == 1) PrintLn("Pll66: " + text);
        for (int lch : kLchs) QZ27x_SetCdr(sx, lch, pllMode);
        Zqva_ChConfAll(sx, 2, 2, 0, chMode, 0, 0, 0);
        Zqva_ChConfAll(sx, 2, 0, 0, 0, 0, 0, 0);
        if (startStream == 1) Zqva_StartStream10G(sx);
        bool adapted[2] = {};
        for (int c = 0; c < 2; ++c) adapted[c] = QZ27x_DfeTrgMode(sx, kLchs[c], taps);
        if (taps == 0) continue;
        for (int c = 0; c < 2; ++c) {
            // The taps of an adaptation that did not end are no result: shown as not read.
            DfeTaps t{};
            if (adapted[c])
                QZ27x_RdDfeTapsAdpStr(sx, kLchs[c], taps, t, text);
            else
                text = DfeTapsNotRead(1);
            if (print == 1) PrintLn("DFE lch" + DecStr(kLchs[c]) + ": " + text);
        }
    }
    if (print == 1) {
        std::string key;
        WaitKey(key);
    }
}

void Zqva_StartStream10G(int& Sx) {
    const int first = gUdpReg, second = gUdpReg + 0x40;
    Qz27x_Wr32(Sx, first + kUdpHpsMacHigh, EngineMacHigh());
    Qz27x_Wr32(Sx, first + kUdpHpsMacLow, EngineMacLow(kHpsMacTail));
    Qz27x_Wr32(Sx, GxCfgReg + 0x0C, 0x20);
    Qz27x_Wr32(Sx, first + 0x38, 14);
    Qz27x_Wr32(Sx, second + 0x38, 14);
    SleepMsFixed(100);
    Udp_IniCore(Sx, first, 1);
    Udp_IniCore(Sx, second, 2);
    Udp_StaStream(Sx, first, 4, 2, 0, 0);
    Udp_StaStream(Sx, second, 3, 1, 0, 0);
    SleepMsFixed(100);
    Qz27x_Wr32(Sx, second + 0x3C, 7);
    Qz27x_Wr32(Sx, first + 0x3C, 9);
}

} // namespace k7q
