// Byte-wide x86 I/O ports: the only way the program reaches the unit.
#pragma once

#include <atomic>
#include <cstdint>

namespace k7q {

class SpiBus;

class Ports {
public:
    virtual ~Ports() = default;
    virtual int Inp(int port) = 0;
    virtual void Out(int port, int value) = 0;
    // Reads the port until a read gives something other than `value`, at most `most` times;
    // returns how many reads gave `value` (`most` when every one did). Real ports are read
    // one at a time; a simulated unit may pass over reads it knows would give `value` and
    // change nothing, moving its clock as if it had made them.
    virtual int64_t InpWhile(int port, int value, int64_t most);
    // Time the program spent sleeping; a simulated unit runs its clock on it.
    virtual void Elapse(uint64_t us) {}
    // The unit's own clock in microseconds where it keeps one (a simulated unit, which
    // also moves it on every port access); 0 for real ports.
    virtual uint64_t ClockUs() const { return 0; }
    // The unit's path to the SPI devices of its modules, where it has one (spi.h).
    virtual SpiBus* Spi() { return nullptr; }
};

// Real ports through ioperm(2). Access is asked for at the first port access; when it
// cannot be had, every read yields -8 and writes do nothing.
class HwPorts : public Ports {
public:
    int Inp(int port) override;
    void Out(int port, int value) override;
    bool Granted();

private:
    int state_ = 0; // 0 not asked yet, 1 granted, -1 refused
};

// A unit that is not there: reads float high.
class NoPorts : public Ports {
public:
    int Inp(int) override { return 0xFF; }
    void Out(int, int) override {}
};

Ports& CurrentPorts();
void SetPorts(Ports* ports);

// The program's port accesses. A program told to end (a signal, Ctrl+C, its terminal gone)
// ends in a wait on the unit as in a sleep: a busy bit polled for its whole budget on the
// real unit reads no key meanwhile. A flag's look, cheap beside the access itself; both are
// inline, as a command to a module is some thirty accesses.
extern std::atomic<bool> gInterrupted;
namespace detail {
extern Ports* gPorts;
[[noreturn]] void EndAsTold();
} // namespace detail

inline int Inp(int port) {
    if (gInterrupted.load()) detail::EndAsTold();
    return detail::gPorts->Inp(port);
}
inline void Out(int port, int value) {
    if (gInterrupted.load()) detail::EndAsTold();
    detail::gPorts->Out(port, value);
}
inline int64_t InpWhile(int port, int value, int64_t most) {
    if (gInterrupted.load()) detail::EndAsTold();
    return detail::gPorts->InpWhile(port, value, most);
}

} // namespace k7q
