#include "module/gxip.h"

#include "hwaccess/ifdetect.h"
#include "hwaccess/ifpic.h"
#include "hwaccess/modreg.h"
#include "module/lch1719.h"
#include "module/udpcore.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

#include <algorithm>
#include <vector>

namespace k7q {

namespace {

constexpr int kLchs[2] = {kIpLchA, kIpLchB};
// The interface-board channel of each link.
constexpr int kBoardCh[2] = {2, 3};

// The full-init set and mask pair: what the last initialisation used, kept for the run.
GxDbSet gFullSet;
LinkMasks gFullMasks{};

} // namespace

int GxSlotSx(int Sx, int m) {
    return (Sx & 0xF2) | m << 8;
}

bool GxSlotActive(int m) {
    return (gModAct >> m & 1) != 0;
}

bool GxSlotHasBoard(int m) {
    return (gTqvaPresPat >> m & 1) != 0;
}

int GxLastSlot() {
    return std::min(gMaxMod, 7);
}

std::string GxSlotName(int m) {
    return Hex(static_cast<uint32_t>(m + 1));
}

void Zqva_9W8Z_GXDB_IPini(int& Sx, const LinkMasks& mask, int speed, GpDBTable& gp, TqvaDBTable& tqva,
                          int code) {
    const int saved = Sx;
    for (int m = 0; m <= GxLastSlot(); ++m) {
        if (!GxSlotActive(m) || !GxSlotHasBoard(m) || !((mask[0] | mask[1]) >> m & 1)) continue;
        Sx = GxSlotSx(Sx, m);
        // A board held in its boot loader takes no settings: said once, and left out.
        std::string status, name, key;
        int type = 255, rev = 255, comp = 255;
        if (!LinkDetectFw(ZqLink(Sx), status, name, key, type, rev, comp)) continue;
        if (speed == kGxSpeed12G5) {
            for (int c = 0; c < 2; ++c) {
                if (!(mask[c] >> m & 1)) continue;
                const int lch = kLchs[c];
                const int found = gp[m][lch][1];
                if (found != kGxSpeedCode12G5) {
                    // Settings taken at another speed would spoil the link: nothing more is set up.
                    ErrMsg("Zqva_9W8Z_GXDB_IPini - MOD" + GxSlotName(m) + " LCH" + DecStr(lch) +
                           " Speed Err Exp/Gp: 0x77/0x" + HexZ(static_cast<uint32_t>(found), 2));
                    Sx = saved;
                    return;
                }
                std::vector<std::array<int, 9>> row(1);
                row[0][0] = kGxSpeedCode12G5;
                for (int i = 0; i < 8; ++i) row[0][1 + i] = tqva[m][lch][i];
                Zqva_RCmd_ChConfParam(Sx, 1, kBoardCh[c], row, 0);
            }
        }
        Zqva_ChConfAll(Sx, 2, 2, 0, speed, 0, 0, 0);
        Zqva_ChConfAll(Sx, 2, 0, 0, 0, 0, 0, 0);
        QZ27x_WrWin(Sx, kWinGxCfg, static_cast<uint32_t>(code));
    }
    Sx = saved;
}


void T9b1719_GxIP_IniChain(int& Sx, const LinkMasks& masks, int modMask, int speed, int code, GpDBTable& gp,
                           FdfeDBTable& fdfe, TqvaDBTable& tqva, FpmaDBTable& fpma, int verbose) {
    QZ27x_T9b1719_Gx_Ini(Sx, modMask, speed, verbose);
    QZ27x_T9b1719_IniFpma(Sx, masks[0], masks[1], speed, gp, fpma);
    Zqva_9W8Z_GXDB_IPini(Sx, masks, speed, gp, tqva, code);
    QZ27x_T9b1719_IniFdfe(Sx, masks[0], masks[1], speed, fdfe, verbose);
    if (speed == kGxSpeed12G5) QZ27x_T9b1719_UsrCal(Sx, masks[0], masks[1], verbose);
}

void T9b1719_GxIP_FullIni(int Sx, int maskA, int maskB, int speed, int preset, int verbose) {
    gFullMasks = {maskA, maskB};
    const int mask = maskA | maskB;
    if (speed != kGxSpeed10G && speed != kGxSpeed12G5) {
        ErrMsg("T9b1719_GxIP_FullIni - Bad Speed_Tqva: " + DecStr(speed));
        return;
    }
    // The links change rate under the cores: they stay off until a tool starts them again.
    int sx = Sx;
    Udp_EnaCores(sx, mask, 0);
    auto& s = gFullSet;
    if (speed == kGxSpeed10G) {
        T9b1719_GxIP_IniChain(Sx, gFullMasks, mask, kGxSpeed10G, kGxCode10G, s.gp, s.fdfe, s.tqva, s.fpma, verbose);
        return;
    }
    // A preset that does not read is reported by the reader; the links are set up with
    // what the set holds.
    int errors = 0;
    QZ27x_T9b1719_GxDB_RdEepr(Sx, preset, s.gp, s.fdfe, s.tqva, s.fpma, 0, errors);
    T9b1719_GxIP_IniChain(Sx, gFullMasks, mask, kGxSpeed12G5, kGxCodePreset | preset, s.gp, s.fdfe, s.tqva, s.fpma,
                          verbose);
}

} // namespace k7q
