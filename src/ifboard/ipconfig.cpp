#include "ifboard/ipconfig.h"

namespace k7q {

void Zqva_9W8Z_GXDB_IPini(int&, const LinkMasks&, int, GpDBTable&, TqvaDBTable&, int) {}
void Zqva_SelCfgFile(int&, const LinkMasks&, int&, int) {}
void Zqva_T9bIP_HUpd_GXDB(int&, const LinkMasks&, int, int, GpDBTable&, FdfeDBTable&, TqvaDBTable&,
                          FpmaDBTable&, int&) {}

} // namespace k7q
