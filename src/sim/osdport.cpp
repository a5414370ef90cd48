#include "sim/osdport.h"

namespace k7q::sim {

namespace {
constexpr int kLinkIndex = 0xFF;
}

OsdPort::OsdPort(ModFpga& module, int dataPort, int stuckBits)
    : mod_(module), data_(dataPort), stuck_(stuckBits) {}

int OsdPort::Read(int port) {
    if (!mod_.Responds()) return 0xFF;
    if (port != data_) return index;
    if (index != kLinkIndex) return regs[index] | stuck_;
    const int v = reads_++ == 0 ? before_ : latched;
    return v | stuck_;
}

void OsdPort::Write(int port, int value) {
    if (!mod_.Responds()) return;
    value &= 0xFF;
    if (port != data_) {
        if (value == kLinkIndex) {
            before_ = index;
            reads_ = 0;
        }
        index = value;
    } else if (index == kLinkIndex) {
        latched = value;
    } else {
        regs[index] = static_cast<uint8_t>(value);
    }
}

} // namespace k7q::sim
