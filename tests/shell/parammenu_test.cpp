#include "shell/parammenu.h"

#include "platform/files.h"
#include "state/globals.h"
#include "support/fixture.h"
#include "support/legend.h"

#include <fstream>

namespace k7q::test {
namespace {

namespace fs = std::filesystem;

class ParamMenuTest : public K7qTest {
protected:
    void SetUp() override {
        K7qTest::SetUp();
        gParamPth = cfgDir.string();
    }
    static std::string Slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    static std::vector<std::string> Listing(const fs::path& dir) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ParamMenuTest, SaveToANewFileNamesTheFileTheValuesCameFrom) {
    gPrmLastImport = "before.prm";
    keys.Type("s");
    keys.Type(KeyIns);
    keys.TypeText("fresh\r");
    ParamMenu();
    const std::string saved = Slurp(cfgDir / "fresh.prm");
    EXPECT_EQ(saved.substr(0, saved.find('\r')), "gPrmLastImport$=before.prm");
    EXPECT_EQ(gPrmLastImport, "fresh.prm");
    EXPECT_EQ(fs::current_path(), tmp); // the directory of the caller is current again
}

TEST_F(ParamMenuTest, RestoreReadsTheChosenFileAndReturns) {
    std::string text = Slurp(cfgDir / "K7QParam.prm");
    text.replace(text.find("gEnGxRcfg= 1"), 12, "gEnGxRcfg= 5");
    std::ofstream(cfgDir / "AAA.prm", std::ios::binary) << text;
    keys.Type("R");
    keys.Type(KeyEnter);
    ParamMenu();
    EXPECT_EQ(gPrmLastImport, "AAA.prm");
    EXPECT_EQ(gEnGxRcfg, 5);
    EXPECT_EQ(fs::current_path(), tmp);

    // The value read is none the menu knows: G wraps it to Off.
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    keys.Type("G");
    keys.Type("q");
    ParamMenu();
    SetConsolePresenter(nullptr);
    ASSERT_GE(rec.frames.size(), 2u);
    EXPECT_EQ(rec.frames[0].con.RowText(9).substr(0, 29), " <G> Enable GX Reconfig: ????");
    EXPECT_EQ(rec.frames[1].con.RowText(9).substr(0, 28), " <G> Enable GX Reconfig: Off");
    EXPECT_EQ(gEnGxRcfg, 0);
}

TEST_F(ParamMenuTest, EscInTheSelectorGoesBackToTheMenuAndExitWritesNothing) {
    const auto before = Listing(cfgDir);
    const std::string param = Slurp(cfgDir / "K7QParam.prm");
    gEnGxRcfg = 0;
    keys.Type("S");
    keys.Type(KeyEsc);
    keys.Type("g");
    keys.Type("e");
    EXPECT_EQ(ExpectEnd([] { ParamMenu(); }), 0);
    EXPECT_EQ(gEnGxRcfg, 1);
    EXPECT_EQ(Listing(cfgDir), before);
    EXPECT_EQ(Slurp(cfgDir / "K7QParam.prm"), param);
}

TEST_F(ParamMenuTest, LegendShowsItsKeysInYellow) {
    keys.Type("g"); // redraws the menu with the new setting, then nothing more
    RunUntilKeysRunOut([] { ParamMenu(); });
    EXPECT_EQ(Row(9).substr(0, 29), " <G> Enable GX Reconfig: Auto");
    EXPECT_EQ(LegendMismatch(Con(), YellowCells(Con(), 2, 24), KeyNameCells(Con(), 2, 24, true)), "");
}

// The variable viewer: each name padded to its column, its value in hexadecimal after it.
TEST_F(ParamMenuTest, VariableViewerListsNamesInTheirColumnAndValuesInHex) {
    gHdGl = 0x1F;
    gEnGxRcfg = 1;
    RunUntilKeysRunOut([] { DisGlobalVar(""); });
    std::string screen;
    for (int r = 1; r <= 25; ++r) screen += Row(r) + "\n";
    EXPECT_NE(screen.find("gHdGl            0x1F"), std::string::npos) << screen;
    EXPECT_NE(screen.find("gEnGxRcfg        0x1"), std::string::npos) << screen;
}

// Both selectors show the menu's help line as it is; the save's new file is named where the
// focus starts, on the file pane's own key line, which the restore's (that makes no file)
// does not end with Ins.
TEST_F(ParamMenuTest, TheSaveNamesItsNewFileKeyOnTheFilePaneLine) {
    for (const char* menuKey : {"S", "R"}) {
        SCOPED_TRACE(menuKey);
        keys.Clear();
        keys.Type(menuKey);
        RunUntilKeysRunOut([] { ParamMenu(); });
        EXPECT_EQ(Row(24).substr(2),
                  "<F1> LocalPath      <F2> ExePath      <F3> RBFPath" + std::string(28, ' '));
        const std::string keyLine = Row(22).substr(2, 72);
        EXPECT_EQ(keyLine.substr(0, keyLine.find_last_not_of(' ') + 1),
                  std::string("File Sel Keys: Lf Rg Tab Up Dw Pup Pdw Home End A-Z 0-9 Enter Esc ") +
                      (std::string(menuKey) == "S" ? "Ins" : "Ctrl-A"));
    }
}

} // namespace
} // namespace k7q::test
