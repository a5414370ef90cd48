#include "platform/ports.h"

#include "platform/program.h"
#include "platform/termlife.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define K7Q_HAVE_IOPERM 1
#endif

namespace k7q {

int64_t Ports::InpWhile(int port, int value, int64_t most) {
    int64_t n = 0;
    while (n < most && Inp(port) == value) {
        // A budget of reads on the real unit can last seconds: a program told to end does.
        if ((++n & 0xFFF) == 0 && InterruptPending()) EndProgram(0);
    }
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
} // namespace

namespace detail {
Ports* gPorts = &gNoPorts;

void EndAsTold() {
    EndProgram(0);
}
} // namespace detail

Ports& CurrentPorts() { return *detail::gPorts; }
void SetPorts(Ports* ports) { detail::gPorts = ports ? ports : &gNoPorts; }

} // namespace k7q
