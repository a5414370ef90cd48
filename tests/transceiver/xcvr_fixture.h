// The selected module's FPGA with the register map and code tables set up as at start-up.
#pragma once

#include "hwaccess/mbx_fixture.h"
#include "hwaccess/modreg.h"
#include "module/reconfig.h"
#include "sim/xcvr.h"

#include <vector>

namespace k7q::test {

class XcvrTest : public MailboxTest {
protected:
    void SetUp() override {
        MailboxTest::SetUp();
        QZ27x_LdOdiTbl();
        int sx = 0;
        QZ27x_IniRegMap(sx);
        Select(0);
    }
    void UseScenarioAndSelect(const std::string& json) {
        UseScenario(json);
        Select(0);
    }
    sim::Xcvr& X() { return unit().xcvr(0); }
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
