// IP-link configuration of the interface boards from the GX settings database: the
// per-module channel rows, GXC file selection and the update check of the IP test menu.
#pragma once

#include "module/gxdb.h"

#include <array>

namespace k7q {

// Mask pair: element 0 the LCH 17 module mask, element 1 the LCH 19 one.
using LinkMasks = std::array<int, 2>;

void Zqva_9W8Z_GXDB_IPini(int& Sx, const LinkMasks& mask, int speed, GpDBTable& gp, TqvaDBTable& tqva,
                          int code);
void Zqva_SelCfgFile(int& Sx, const LinkMasks& mask, int& preset, int tool);
void Zqva_T9bIP_HUpd_GXDB(int& Sx, const LinkMasks& mask, int preset, int toolVersion, GpDBTable& gp,
                          FdfeDBTable& fdfe, TqvaDBTable& tqva, FpmaDBTable& fpma, int& errors);

} // namespace k7q
