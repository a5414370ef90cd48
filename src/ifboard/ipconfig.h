// IP-link configuration of the interface boards from the GX settings database: GXC file
// selection and the update check of the IP test menu, the PLL and DFE status of the links
// and the 10G test streams of a module. The links' set-up itself is in module/gxip.h.
#pragma once

#include "module/gxdb.h"
#include "module/gxip.h"

#include <array>
#include <string>

namespace k7q {

// A GXC file into the links of the masked modules, and on request into the EEPROM preset
// (burn mode = tool). F1 in the selector steps the caller's preset between 1 and 2.
void Zqva_SelCfgFile(int& Sx, const LinkMasks& mask, int& preset, int tool);
// The burn of a tuned set into the EEPROM presets (QZ27x_T9b1719_GxDB_Burn of the links in
// burn17 and burn19), module by module. The links of the modules in `deaf`, which stopped
// answering while the set was tuned, keep their lines when verbose, nothing written, so that
// the modules after them stay on their rows; they are not counted as errors (their messages
// said why), and the caller claims no pass for a burn that left them out.
void GxDbBurnKeepingTheRows(int& Sx, const LinkMasks& mask, int burn17, int burn19, int deaf, int preset,
                            int mode, GpDBTable& gp, FdfeDBTable& fdfe, TqvaDBTable& tqva, FpmaDBTable& fpma,
                            int verbose, int& errors);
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
