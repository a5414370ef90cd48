// A unit ready for transceiver and generator work: the receive-rate table and register map
// loaded, reconfiguration on, a module selected.
#pragma once

#include "hwaccess/mbx_fixture.h"
#include "hwaccess/modreg.h"
#include "module/reconfig.h"
#include "state/globals.h"

#include <string>

namespace k7q::test {

class GxTest : public MailboxTest {
protected:
    void SetUp() override {
        MailboxTest::SetUp();
        Prepare();
    }
    void Prepare(int active = 0xFF) {
        QZ27x_LdRxRateTbl();
        int sx = 0;
        QZ27x_IniRegMap(sx);
        gEnGxRcfg = 1;
        Select(0, active);
    }
    void Use(const std::string& json, int active = 0xFF) {
        UseScenario(json);
        Prepare(active);
    }
};

} // namespace k7q::test
