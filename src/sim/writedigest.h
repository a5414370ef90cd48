// The digest of one write or command a simulated device took, for the tests that hold what one
// run sent a device against another's: FNV-1a over the bytes that say where it went, spread so
// that a sum of many stays a fair digest, and never 0 (which stands for no write).
#pragma once

#include <cstdint>

namespace k7q::sim {

class WriteDigest {
public:
    explicit WriteDigest(uint64_t seed = 0) : h_(0xCBF29CE484222325ull ^ seed) {}
    void Add(uint8_t b) { h_ = (h_ ^ b) * 0x100000001B3ull; }
    uint64_t Done() const {
        uint64_t h = h_ ^ h_ >> 31;
        h *= 0x9E3779B97F4A7C15ull;
        return (h ^ h >> 29) | 1;
    }

private:
    uint64_t h_;
};

} // namespace k7q::sim
