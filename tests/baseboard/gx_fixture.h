// A unit ready for transceiver and generator work: the receive-rate table and register map
// loaded, reconfiguration on, a module selected.
#pragma once

#include "hwaccess/mbx_fixture.h"
#include "hwaccess/modreg.h"
#include "module/reconfig.h"
#include "state/globals.h"

#include <string>

namespace k7q::test {

// The receive-rate table and register map loaded, reconfiguration on.
inline void LoadGxTables() {
    QZ27x_LdRxRateTbl();
    int sx = 0;
    QZ27x_IniRegMap(sx);
    gEnGxRcfg = 1;
}

class GxTest : public MailboxTest {
protected:
    void SetUp() override {
        MailboxTest::SetUp();
        Prepare();
    }
    void Prepare(int active = 0xFF) {
        LoadGxTables();
        Select(0, active);
    }
    void Use(const std::string& json, int active = 0xFF) {
        UseScenario(json);
        Prepare(active);
    }
};

} // namespace k7q::test
