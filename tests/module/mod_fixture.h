// Shared set-up of the module tests: slot 0 selected as detection leaves it and, for the
// transceiver tools, the code tables and register map that start-up loads.
#pragma once

#include "hwaccess/mbx_fixture.h"
#include "hwaccess/modreg.h"
#include "module/reconfig.h"
#include "platform/gfx.h"
#include "sim/xcvr.h"

#include <string>

namespace k7q::test {

// Slot 0 selected. Use swaps in a unit of another scenario and selects its slot 0 again.
class ModSlotTest : public MailboxTest {
protected:
    void SetUp() override {
        MailboxTest::SetUp();
        Select(0);
    }
    void Use(const std::string& json) {
        UseScenario(json);
        SetConsolePresenter(&rec);
        Select(0);
    }
    int Sx = 0;
};

// The transceiver tools: the code tables and the register map loaded, slot 0 selected. A
// graphics screen a test opened is closed with it.
class ModXcvrTest : public MailboxTest {
protected:
    void SetUp() override {
        MailboxTest::SetUp();
        QZ27x_LdOdiTbl();
        LoadRegMap();
        Select(0);
    }
    void TearDown() override {
        GfxReset();
        MailboxTest::TearDown();
    }
    sim::Xcvr& X(int slot = 0) { return unit().xcvr(slot); }
    int64_t At(int x, int y) { return Gfx().Point(x, y); }
};

} // namespace k7q::test
