// The selected module's FPGA with the register map and code tables set up as at start-up.
#pragma once

#include "module/mod_fixture.h"

#include <vector>

namespace k7q::test {

class XcvrTest : public ModXcvrTest {
protected:
    void UseScenarioAndSelect(const std::string& json) {
        UseScenario(json);
        Select(0);
    }
    int Polls() {
        int n = 0;
        for (const auto& r : Mod(0).log) n += r.cmd == 0x0B && r.addr == 0x1000;
        return n;
    }
    std::vector<uint32_t> Writes32(uint32_t addr) {
        std::vector<uint32_t> v;
        for (const auto& r : Mod(0).log)
            if (r.cmd == 0x13 && r.addr == addr) v.push_back(r.data);
        return v;
    }
};

} // namespace k7q::test
