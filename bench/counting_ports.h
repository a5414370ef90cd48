// Ports that count the accesses on their way to the unit behind them.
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

} // namespace k7q
