// The start-up read of the modules' temperature history with module A dying at command k of
// it, for a spread of k: its mailbox message is the read's only one (the summary names only
// modules that had none), its row shows no log rather than codes it did not send, and the
// other modules' logs are read all the same.
#include "hwaccess/mbx_fixture.h"
#include "hwaccess/modreg.h"
#include "production/temphist.h"
#include "sim/modfpga.h"
#include "ui/textparse.h"

namespace k7q::test {
namespace {

class HistDeathTest : public MailboxTest {
protected:
    // The read on a fresh unit two seconds after power-up; kill >= 0: module A answers no
    // command from its kill-th of the read on. Module A's commands in the read come back.
    int Read(int kill) {
        UseScenario("{}");
        rec.frames.clear();
        SetConsolePresenter(&rec);
        int sx = 0;
        QZ27x_IniRegMap(sx);
        Select(0);
        unit().Elapse(2'000'000);
        gTempAcqDone = 0;
        sim::ModFpga& m = Mod(0);
        const int from = m.commands;
        if (kill >= 0) {
            auto running = m.runningHook;
            m.runningHook = [&m, running, at = from + kill] {
                return m.commands < at - 1 && (running ? running() : m.powered && m.booted);
            };
        }
        // Answers for the messages, late enough not to cut the acquisition's waits short.
        for (int i = 0; i < 3; ++i) keys.Type(" ", NowUs() + 60'000'000);
        T9b_GetHistTempData(2, 3);
        rec.Finish();
        keys.Clear();
        return m.commands - from;
    }
    // The history screen's row of a module.
    std::string ModuleRow(int slot) {
        for (int r = 1; r <= 25; ++r)
            if (Row(r).rfind("Module " + std::to_string(slot + 1) + ": ", 0) == 0) return RTrim(Row(r));
        return "";
    }
};

TEST_F(HistDeathTest, AModuleDyingInTheReadHasOneMessageAndNoLog) {
    const int n = Read(-1);
    ASSERT_GT(n, 0);
    EXPECT_TRUE(Errors().empty());
    const std::string healthy1 = ModuleRow(1);
    ASSERT_NE(healthy1.find("All Rdy"), std::string::npos) << healthy1;
    for (int k : {1, 2, n / 3, n / 2, n - 1, n}) {
        SCOPED_TRACE("dies at command " + std::to_string(k) + " of " + std::to_string(n));
        // The death lands where k says: the module acted on the read's commands before its
        // k-th, and on none after.
        EXPECT_EQ(Read(k), k - 1);
        const std::vector<std::string> errors = Errors();
        ASSERT_EQ(errors.size(), 1u) << (errors.size() > 1 ? errors[1] : "");
        EXPECT_EQ(errors[0].rfind("nMod=0 Cmd 0x", 0), 0u) << errors[0];
        EXPECT_EQ(ModuleRow(0), "Module 1: No Temp Log Info");
        EXPECT_EQ(gTempLog0[0], 0);
        EXPECT_EQ(ModuleRow(1), healthy1);
    }
}

} // namespace
} // namespace k7q::test
