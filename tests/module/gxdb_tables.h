// The four tables of the transceiver settings database, as a caller keeps them.
#pragma once

#include "module/gxdb.h"

namespace k7q::test {

struct GxDb {
    GpDBTable gp{};
    FdfeDBTable fdfe{};
    TqvaDBTable tqva{};
    FpmaDBTable fpma{};
};

} // namespace k7q::test
