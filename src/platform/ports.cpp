#include "platform/ports.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define K7Q_HAVE_IOPERM 1
#endif

namespace k7q {

int64_t Ports::InpWhile(int port, int value, int64_t most) {
    int64_t n = 0;
    while (n < most && Inp(port) == value) ++n;
    return n;
}

bool HwPorts::Granted() {
    if (state_ == 0) {
#ifdef K7Q_HAVE_IOPERM
        // The unit's ports all lie below 0x400.
        state_ = ioperm(0, 0x400, 1) == 0 ? 1 : -1;
#else
        state_ = -1;
#endif
    }
    return state_ == 1;
}

int HwPorts::Inp(int port) {
    if (!Granted() || port < 0 || port >= 0x400) return -8;
#ifdef K7Q_HAVE_IOPERM
    return inb(static_cast<unsigned short>(port));
#else
    return -8;
#endif
}

void HwPorts::Out(int port, int value) {
    if (!Granted() || port < 0 || port >= 0x400) return;
#ifdef K7Q_HAVE_IOPERM
    outb(static_cast<unsigned char>(value & 0xFF), static_cast<unsigned short>(port));
#endif
}

namespace {
NoPorts gNoPorts;
Ports* gPorts = &gNoPorts;
} // namespace

Ports& CurrentPorts() { return *gPorts; }
void SetPorts(Ports* ports) { gPorts = ports ? ports : &gNoPorts; }

int Inp(int port) { return gPorts->Inp(port); }
void Out(int port, int value) { gPorts->Out(port, value); }
int64_t InpWhile(int port, int value, int64_t most) {
    return gPorts->InpWhile(port, value, most);
}

} // namespace k7q
