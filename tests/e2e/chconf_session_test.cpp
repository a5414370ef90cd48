// The interface boards' channel configuration on the shipped unit with board A taking none:
// held in its boot loader, or its PIC silent. The key that configures names board A once,
// the other boards are configured as ever, and the channels that run through board A are
// shown not tested, never failed.
#include "e2e/boardfaults.h"
#include "e2e/replay_fixture.h"

namespace k7q::test {
namespace {

struct ConfigFault {
    const char* name;
    void (*set)(sim::IfPic&);
    std::string said; // the one message of the action
};
const ConfigFault kConfigFaults[] = {
    {"board A in its boot loader", HoldInLoader,
     "Board A stays in its boot loader: reset the unit or switch module A off/on"},
    {"board A's PIC silent", SilencePic, "Zqva_RCmd_ChConf - Error Nbr :1 - Board A"},
};

class ChConfSessionTest : public ReplayFixture {
protected:
    // Every message of the session, in order.
    static std::vector<std::string> AllSaid(const std::vector<Answerer::Action>& actions) {
        std::vector<std::string> all;
        for (const auto& a : actions) all.insert(all.end(), a.messages.begin(), a.messages.end());
        return all;
    }
    // Whether each board holds a configuration of channels 0-3.
    std::vector<bool> Configured() {
        std::vector<bool> set;
        for (int m = 0; m < 8; ++m) set.push_back(BoardPicOf(unit(), m).chSet[3]);
        return set;
    }
};

// Key 0, then C: modules 2, 4, 6 and 8 record, through the boards, what modules 1, 3, 5 and 7
// play. Board A fails as C is pressed: module 2's PGM3 and PGM4 come through it.
TEST_F(ChConfSessionTest, TestScreenShowsTheChannelsThroughABoardThatTookNoConfigurationNotTested) {
    for (const auto& f : kConfigFaults) {
        SCOPED_TRACE(f.name);
        Use([](auto&) {});
        msgs.frames.clear();
        keys.Clear();
        const auto actions = Session({{30, "0"}, {60, "C"}, {70, "Q"}}, [&](const std::string& key) {
            if (key == "C") f.set(BoardPicOf(unit(), 0));
        });
        EXPECT_EQ(AllSaid(actions), std::vector<std::string>{f.said});
        EXPECT_EQ(Configured(), (std::vector<bool>{false, true, true, true, true, true, true, true}));
        const Console* screen = nullptr;
        for (auto it = msgs.frames.rbegin(); it != msgs.frames.rend() && !screen; ++it)
            if (it->con.RowText(22).find("PMA_ADJ:") != std::string::npos) screen = &it->con;
        ASSERT_NE(screen, nullptr);
        // Rows 7 and 8 (PGM3, PGM4); module 2 from column 18, module 4 from column 36.
        for (int row : {7, 8}) {
            EXPECT_EQ(screen->RowText(row).substr(17, 6), "- -- -") << screen->RowText(row);
            EXPECT_EQ(screen->At(row, 18).fg, 7);
            EXPECT_EQ(screen->RowText(row).substr(35, 8), "1 00 000") << screen->RowText(row);
        }
        // No channel failed, but not every channel was tested: no pass.
        EXPECT_EQ(screen->At(1, 2).bg, 12) << screen->RowText(1);
    }
}

// The last picture of the test screen in a session's frames.
const Console* LastTestScreen(const std::vector<ScreenRecorder::Frame>& frames) {
    for (auto it = frames.rbegin(); it != frames.rend(); ++it)
        if (it->con.RowText(22).find("PMA_ADJ:") != std::string::npos) return &it->con;
    return nullptr;
}

// Board A's PIC silent from power-up: the launcher's quiet board list never hears it, so no
// configuration goes to it. Key C names it once, and module 2's PGM3 and PGM4, which module 1
// plays through it, are not tested rather than failed for no video; module 4's, through
// boards C and D, pass.
TEST_F(ChConfSessionTest, ABoardSilentFromPowerUpIsNamedAndItsChannelsAreNotTested) {
    Use([](auto& j) { j["ifboards"]["slots"]["0"]["silent"] = true; });
    msgs.frames.clear();
    const auto actions = Session({{30, "0"}, {60, "C"}, {70, "Q"}});
    EXPECT_EQ(AllSaid(actions), std::vector<std::string>{"No Tqva Board Detected - Board A"});
    EXPECT_EQ(actions.size() > 2 ? actions[2].messages.size() : 0u, 1u) << "said at key C";
    EXPECT_EQ(Configured(), (std::vector<bool>{false, true, true, true, true, true, true, true}));
    const Console* screen = LastTestScreen(msgs.frames);
    ASSERT_NE(screen, nullptr);
    for (int row : {7, 8}) {
        EXPECT_EQ(screen->RowText(row).substr(17, 8), "- -- ---") << screen->RowText(row);
        EXPECT_EQ(screen->At(row, 18).fg, 7);
        EXPECT_EQ(screen->RowText(row).substr(35, 8), "1 00 000") << screen->RowText(row);
    }
    EXPECT_EQ(screen->At(1, 2).bg, 12) << screen->RowText(1);
}

// Key E right after the launcher, before any configuration: it tests every module's PGM3 and
// PGM4 through the boards as they stand. Board A, which the launcher's quiet list found in
// its boot loader (its application erased, it stays there) or never heard, is named once, and
// the channels of modules 1 and 2 through it are not tested, never failed.
TEST_F(ChConfSessionTest, KeyEAfterTheLauncherNamesABoardItsListFoundNotRunning) {
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> change;
        std::string said;
    } const cases[] = {
        {"in its boot loader", [](auto& j) { j["ifboards"]["slots"]["0"]["state"] = "boot"; },
         "Board A stays in its boot loader: reset the unit or switch module A off/on"},
        {"silent from power-up", [](auto& j) { j["ifboards"]["slots"]["0"]["silent"] = true; },
         "No Tqva Board Detected - Board A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Use(c.change);
        // Its application's first word erased: it stays in its boot loader through the
        // launcher's reboot.
        auto& flash = BoardPicOf(unit(), 0).flash;
        flash[sim::IfPic::AppStart(5)] = 0xFF;
        flash[sim::IfPic::AppStart(5) + 1] = 0x3F;
        msgs.frames.clear();
        keys.Clear();
        const auto actions = Session({{30, "0"}, {60, "E"}, {70, "Q"}});
        EXPECT_EQ(AllSaid(actions), std::vector<std::string>{c.said});
        const Console* screen = LastTestScreen(msgs.frames);
        ASSERT_NE(screen, nullptr);
        for (int row : {7, 8})
            for (int col : {9, 18}) {
                EXPECT_EQ(screen->RowText(row).substr(col - 1, 8), "- -- ---") << row << " " << col;
                EXPECT_EQ(screen->At(row, col).fg, 7);
            }
        EXPECT_NE(screen->At(1, 2).bg, 10) << screen->RowText(1);
    }
}

// The top menu's a (S, a, Enter for mode 3, Enter for every module playing): the boards of
// every module but A take it.
TEST_F(ChConfSessionTest, TopMenuConfiguresEveryBoardThatAnswersAndNamesTheOther) {
    for (const auto& f : kConfigFaults) {
        SCOPED_TRACE(f.name);
        Use([](auto&) {});
        keys.Clear();
        const auto actions =
            Session({{30, "S"}, {31, "a"}, {32, "\r"}, {33, "\r"}, {40, "Q"}}, [&](const std::string& key) {
                if (key == "a") f.set(BoardPicOf(unit(), 0));
            });
        EXPECT_EQ(AllSaid(actions), std::vector<std::string>{f.said});
        EXPECT_EQ(Configured(), (std::vector<bool>{false, true, true, true, true, true, true, true}));
    }
}

} // namespace
} // namespace k7q::test
