#include "production/fpgaimage.h"

#include "hwaccess/dpr.h"
#include "hwaccess/dprdefs.h"
#include "state/globals.h"

namespace k7q {

void VGetCurFpgaName(std::string& name) {
    gSndBuf[0] = kDprCmdFile;
    gSndBuf[1] = kMbxAckBusy;
    gSndBuf[2] = kDprFileCurFpgaName;
    // The name comes back from packet byte 4 on, over where an address would sit.
    WqExeCmd(3, gSndBuf, kFpgaNameMax, 4, gRcvBuf, kGetFpgaNameTimoMs);
    name.clear();
    // Without the module's ACK the reply area holds no name, only what was there before.
    if (!gDprStatus.Ok()) return;
    for (int i = 0; i < kFpgaNameMax && (gRcvBuf[i] & 0xFF) != 0; ++i)
        name += static_cast<char>(gRcvBuf[i] & 0xFF);
}

} // namespace k7q
