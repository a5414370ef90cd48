// IP-link configuration of the interface boards from the GX settings database: the
// per-module channel rows, GXC file selection and the update check of the IP test menu,
// the PLL and DFE status of the links and the 10G test streams of a module.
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

// The interface-board side of the links of every selected module with a board: at speed 7
// one parameter row per selected link (its speed item must be 0x77, else nothing more is
// done), then board channels 2-3 at the speed and 0-1 off, and the configuration code in
// window index 61. Sx comes back as it went in.
void Zqva_9W8Z_GXDB_IPini(int& Sx, const LinkMasks& mask, int speed, GpDBTable& gp, TqvaDBTable& tqva,
                          int code);
// A GXC file into the links of the masked modules, and on request into the EEPROM preset
// (burn mode = tool). F1 in the selector steps the caller's preset between 1 and 2.
void Zqva_SelCfgFile(int& Sx, const LinkMasks& mask, int& preset, int tool);
// Compares preset p of the masked links with the hardware, takes what differs into the
// caller's set and, on request, rewrites those presets.
void Zqva_T9bIP_HUpd_GXDB(int& Sx, const LinkMasks& mask, int preset, int toolVersion, GpDBTable& gp,
                          FdfeDBTable& fdfe, TqvaDBTable& tqva, FpmaDBTable& fpma, int& errors);
// PLLs, CDRs, board channels and DFE of both links of every selected module (mask 0: the
// module of Sx), with the results on screen when print is 1.
void Zqva_PllDfeStatus(int Sx, int modMask, const std::string& title, int pllMode, int chMode, int taps,
                       int startStream, int print);
// The 10G test streams between the module's two UDP/IP engines: stream 4 from the first to
// node 2, stream 3 from the second to node 1.
void Zqva_StartStream10G(int& Sx);

} // namespace k7q
