#include "module/gxip.h"

#include "ifboard/ipconfig.h"
#include "module/lch1719.h"
#include "module/udpcore.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

namespace k7q {

namespace {
// The full-init set and mask pair: what the last initialisation used, kept for the run.
GxDbSet gFullSet;
LinkMasks gFullMasks{};
} // namespace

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
