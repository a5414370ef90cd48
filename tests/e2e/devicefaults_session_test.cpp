// Key sessions on the shipped unit with devices that fail in ways the start-up cannot see: a
// board that drops out for a moment and comes back, a module that refuses every command or
// dies under a live view or a loop.
#include "e2e/replay_fixture.h"
#include "sim/ifpic.h"
#include "sim/modfpga.h"

namespace k7q::test {
namespace {

const std::string kF1Key = "\xFF\x3B", kEscKey = "\x1B";

class DeviceFaultsTest : public ReplayFixture {};

// The HPS memory editor's live view (4 L U, O) on module A as it dies at the key, or as it
// starts to refuse every command: the failure is said once, and the view stops asking the
// module, which would fail at once for the rest of the action, instead of redrawing its
// dashes without pause; it waits for the technician's next key like the editor. A healthy
// module keeps the live view running until the key that ends it.
TEST_F(DeviceFaultsTest, LiveMemoryViewOfAFailingModuleStopsAfterItsMessage) {
    struct Case {
        const char* name;
        std::function<void(sim::ModFpga&)> fault;
        const char* said; // the module's one message, "" for none
    } const cases[] = {
        {"healthy", nullptr, ""},
        {"dying", [](sim::ModFpga& m) { m.DieAfter(0); }, "nMod=0 Cmd 0x1D: ACK time out!"},
        {"refusing", [](sim::ModFpga& m) { m.RefuseAll(5); }, "nMod=0 Cmd 0x1D Bad ACK: 0x05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Use([](auto&) {});
        keys.Clear();
        msgs.frames.clear();
        int commandsAtO = 0;
        Console atEsc;
        std::vector<Answerer::Action> actions;
        EXPECT_NO_THROW(actions = Session({{30, "4"}, {31, "L"}, {32, "U"}, {40, "O"}, {50, kEscKey}, {51, "Q"},
                                           {52, "Q"}},
                                          [&](const std::string& k) {
                                              if (k == "O") {
                                                  commandsAtO = unit().module(0).commands;
                                                  if (c.fault) c.fault(unit().module(0));
                                              }
                                              if (k == kEscKey) atEsc = Con();
                                          }));
        ASSERT_GE(actions.size(), 5u);
        EXPECT_EQ(actions[4].key, "O");
        EXPECT_EQ(atEsc.RowText(1).substr(63, 9), *c.said ? "<O> Lp: 0" : "<O> Lp: 1") << atEsc.RowText(1);
        if (!*c.said) {
            // Ten seconds of the live view read the module again and again.
            EXPECT_GT(unit().module(0).commands, commandsAtO + 100);
            EXPECT_EQ(actions[4].messages, std::vector<std::string>{});
            continue;
        }
        EXPECT_EQ(actions[4].messages, std::vector<std::string>{c.said});
        EXPECT_EQ(atEsc.RowText(4).substr(9, 8), "--------") << atEsc.RowText(4);
    }
}

} // namespace
} // namespace k7q::test
