// Transceiver initialisation for IP streaming on the interface-board links: the modules'
// channels 17 and 19 and the interface boards' link channels behind them. The base board's
// initialisation brings the links up with it, so it sits on the module floor.
#pragma once

#include "module/gxdb.h"

#include <array>
#include <string>

namespace k7q {

// Window index of a link's GX configuration code, and the codes the tools write there: the
// high nibble the speed, the low nibble where the settings came from (preset 1 or 2 added
// to the preset code).
constexpr int kWinGxCfg = 61;
constexpr int kGxCode10G = 0x50, kGxCodePreset = 0x70;

// Mask pair: element 0 the LCH 17 module mask, element 1 the LCH 19 one.
using LinkMasks = std::array<int, 2>;

// One GX database set: the four tables of every module and channel.
struct GxDbSet {
    GpDBTable gp{};
    FdfeDBTable fdfe{};
    TqvaDBTable tqva{};
    FpmaDBTable fpma{};
};

// The slots the link tools walk: slot m's Sx (keeping Sx's other bits), whether it is active
// and carries an interface board, the last slot, and its number as shown ("1" to "8").
int GxSlotSx(int Sx, int m);
bool GxSlotActive(int m);
bool GxSlotHasBoard(int m);
int GxLastSlot();
std::string GxSlotName(int m);

// The interface-board side of the links of every selected module with a board: at speed 7
// one parameter row per selected link (its speed item must be 0x77, else nothing more is
// done), then board channels 2-3 at the speed and 0-1 off, and the configuration code in
// window index 61. Sx comes back as it went in.
void Zqva_9W8Z_GXDB_IPini(int& Sx, const LinkMasks& mask, int speed, GpDBTable& gp, TqvaDBTable& tqva,
                          int code);
// The links of the masks brought up from a set that is ready, their UDP cores already
// stopped: PLLs and CDRs of the modules of modMask, PMA, the interface boards (configuration
// code `code` in their window) and DFE, then at 12.5G the user calibration.
void T9b1719_GxIP_IniChain(int& Sx, const LinkMasks& masks, int modMask, int speed, int code, GpDBTable& gp,
                           FdfeDBTable& fdfe, TqvaDBTable& tqva, FpmaDBTable& fpma, int verbose);

// Full initialisation of channels 17 (modules of maskA) and 19 (maskB): UDP cores off,
// PLLs and CDRs, PMA, the interface board and DFE. Speed 5 runs the links at 10G with
// fixed settings, 7 at 12.5G with the EEPROM preset given; verbose 1 shows each step.
void T9b1719_GxIP_FullIni(int Sx, int maskA, int maskB, int speed, int preset, int verbose);

} // namespace k7q
