#include "ifboard/gxip.h"

#include "ifboard/ipconfig.h"
#include "module/lch1719.h"
#include "module/udpcore.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

namespace k7q {

namespace {
constexpr int kGxCode10G = 0x50, kGxCodePreset = 0x70;

// The full-init set and mask pair: what the last initialisation used, kept for the run.
GxDbSet gFullSet;
LinkMasks gFullMasks{};
} // namespace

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
        QZ27x_T9b1719_Gx_Ini(Sx, mask, kGxSpeed10G, verbose);
        QZ27x_T9b1719_IniFpma(Sx, maskA, maskB, kGxSpeed10G, s.gp, s.fpma);
        Zqva_9W8Z_GXDB_IPini(Sx, gFullMasks, kGxSpeed10G, s.gp, s.tqva, kGxCode10G);
        QZ27x_T9b1719_IniFdfe(Sx, maskA, maskB, kGxSpeed10G, s.fdfe, verbose);
        return;
    }
    // A preset that does not read is reported by the reader; the links are set up with
    // what the set holds.
    int errors = 0;
    QZ27x_T9b1719_GxDB_RdEepr(Sx, preset, s.gp, s.fdfe, s.tqva, s.fpma, 0, errors);
    QZ27x_T9b1719_Gx_Ini(Sx, mask, kGxSpeed12G5, verbose);
    QZ27x_T9b1719_IniFpma(Sx, maskA, maskB, kGxSpeed12G5, s.gp, s.fpma);
    Zqva_9W8Z_GXDB_IPini(Sx, gFullMasks, kGxSpeed12G5, s.gp, s.tqva, kGxCodePreset | preset);
    QZ27x_T9b1719_IniFdfe(Sx, maskA, maskB, kGxSpeed12G5, s.fdfe, verbose);
    QZ27x_T9b1719_UsrCal(Sx, maskA, maskB, verbose);
}

} // namespace k7q
