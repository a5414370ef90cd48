#include "baseboard/genlock.h"

#include "platform/ports.h"
#include "shell/globals.h"

namespace k7q {

int GlkRdReg(int index) {
    Out(gGlkPort + 1, index);
    return Inp(gGlkPort);
}

void GlkWrReg(int index, int value) {
    Out(gGlkPort + 1, index);
    Out(gGlkPort, value);
}

void T9bGlk_RdOutStd(int& valid, int& oneLineDelay, int& sfp12g5, int& value) {
    int lo = GlkRdReg(8);
    int hi = GlkRdReg(9);
    valid = (hi >> 7) & 1;
    oneLineDelay = (hi >> 6) & 1;
    sfp12g5 = (hi >> 5) & 1;
    value = (lo & 0xFF) | ((hi & 0x1F) << 8);
}

// Not built yet: programming the block for a standard and the video-mode variables that
// follow from it arrive with the genlock driver.
void T9bGlk_Init(int flags, int a, int b, int outStdWord) {}
void T9bGlk_UpdStdGlobals() {}

} // namespace k7q
