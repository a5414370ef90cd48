// Ports that count the accesses: on their way to the unit behind them, or answered at once.
#pragma once

#include "platform/ports.h"

#include <cstdint>

namespace k7q {

class CountingPorts : public Ports {
public:
    explicit CountingPorts(Ports& inner) : inner_(inner) {}
    int Inp(int port) override {
        ++count;
        return inner_.Inp(port);
    }
    void Out(int port, int value) override {
        ++count;
        inner_.Out(port, value);
    }
    void Elapse(uint64_t us) override { inner_.Elapse(us); }
    uint64_t ClockUs() const override { return inner_.ClockUs(); }
    uint64_t count = 0;

private:
    Ports& inner_;
};

// Ports with no unit behind them: every read is 0 at once (a command's ACK, "done"), so a
// benchmark on them times only the program's own work. They count the accesses.
class AnsweringPorts : public Ports {
public:
    int Inp(int) override {
        ++count;
        return 0;
    }
    void Out(int, int) override { ++count; }
    uint64_t count = 0;
};

} // namespace k7q
