#include "shell/paramfile.h"

#include "hwaccess/modreg.h"
#include "platform/files.h"
#include "shell/mainmenu.h"
#include "state/globals.h"
#include "support/fixture.h"

#include <algorithm>
#include <fstream>
#include <unistd.h>

namespace k7q::test {
namespace {

namespace fs = std::filesystem;

class ParamFileTest : public K7qTest {
protected:
    static std::string Slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    static void Write(const fs::path& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // Runs f with a recorder; true when row 24 showed the text at some point.
    bool Shows(const std::string& text, const std::function<void()>& f) {
        ScreenRecorder rec;
        SetConsolePresenter(&rec);
        f();
        SetConsolePresenter(nullptr);
        return rec.FindRow(24, text) != nullptr;
    }
    std::string Shipped() { return Slurp(fs::path(K7Q_DATA_DIR) / "config" / "K7QParam.prm"); }
};

TEST_F(ParamFileTest, ShippedFileReadsAndWritesBackByteForByte) {
    GetParam(cfgDir.string(), "k7qparam.PRM");
    EXPECT_EQ(gPrmLastImport, "??");
    EXPECT_EQ(gCodTzKb, 30000);
    EXPECT_EQ(gCoda_Ini_Swo, "4");
    EXPECT_EQ(gCoda_TfMode, "A");
    EXPECT_EQ(gEnGxRcfg, 1);
    SaveParam(tmp.string(), "copy.prm", 0);
    EXPECT_EQ(Slurp(tmp / "copy.prm"), Shipped());
    EXPECT_EQ(fs::current_path(), tmp); // the current directory is left as it was
}

TEST_F(ParamFileTest, ValuesRoundTripThroughTheFile) {
    gPrmLastImport = "Setup 7.prm";
    gDualRbf = -3;
    gCodTzKb = 123456;
    gCoda_Ini_Swo = "x=y";
    gOpMode = 2147483647;
    gStdExt = 0x95;
    SaveParam(cfgDir.string(), "K7QParam.prm", 1);
    std::string bytes = Slurp(cfgDir / "K7QParam.prm");
    EXPECT_EQ(bytes.substr(0, 45), "gPrmLastImport$=Setup 7.prm\r\ngDualRbf=-3\r\ngFp");
    EXPECT_NE(bytes.find("\r\ngCodTzKb= 123456\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("\r\ngStdExt= 149\r\n"), std::string::npos);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 30);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\r'), 30);
    IniGlobalVar();
    GetParam(cfgDir.string(), "K7QParam.prm");
    EXPECT_EQ(gPrmLastImport, "Setup 7.prm");
    EXPECT_EQ(gDualRbf, -3);
    EXPECT_EQ(gCodTzKb, 123456);
    EXPECT_EQ(gCoda_Ini_Swo, "x=y");
    EXPECT_EQ(gOpMode, 2147483647);
    EXPECT_EQ(gStdExt, 0x95);
    SaveParam(cfgDir.string(), "K7QParam.prm", 1);
    EXPECT_EQ(Slurp(cfgDir / "K7QParam.prm"), bytes);
    EXPECT_FALSE(fs::exists(cfgDir / "K7QParam.prm.tmp~"));
}

TEST_F(ParamFileTest, FilesWithCrOnlyLineEndsAreReadInFull) {
    // The shipped files as an editor with CR line ends saves them; a last line without one.
    std::string params = Shipped();
    params.erase(std::remove(params.begin(), params.end(), '\n'), params.end());
    params.replace(params.find("gCodTzKb= 30000"), 15, "gCodTzKb= 777");
    params.replace(params.find("gEnGxRcfg= 1\r"), 13, "gEnGxRcfg= 0");
    params.replace(params.find("gOpMode= 0"), 10, "gOpMode= 3");
    Write(cfgDir / "K7QParam.prm", params);
    gEnGxRcfg = 1;
    GetParam(cfgDir.string(), "K7QParam.prm");
    EXPECT_EQ(gPrmLastImport, "??");
    EXPECT_EQ(gCodTzKb, 777);
    EXPECT_EQ(gOpMode, 3);
    EXPECT_EQ(gEnGxRcfg, 0);
    // Written back with the program's own line ends, no bare CR left.
    SaveParam(cfgDir.string(), "K7QParam.prm", 1);
    const std::string saved = Slurp(cfgDir / "K7QParam.prm");
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\r'), 30);
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 30);
    EXPECT_NE(saved.find("gCodTzKb= 777\r\n"), std::string::npos);

    Write(cfgDir / "K7QCfg.cfg", "first line\r@CODECSUBDIR:Sz:Cr Dir\r\rlast");
    gCodeSubDir = "keep";
    GetCodeSubDir(cfgDir.string(), "K7QCfg.cfg");
    EXPECT_EQ(gCodeSubDir, "Cr Dir");
}

TEST_F(ParamFileTest, LinesOfOlderFiles) {
    constexpr int kUntouched = -99;
    struct Case {
        std::string line;
        int* var;
        int want;
    } cases[] = {
        {"gDualRbf= 7", &gDualRbf, 7},
        {"  GDUALRBF=5", &gDualRbf, 5},         // leading blanks and case do not matter
        {"gDualRbf =9", &gDualRbf, kUntouched}, // a blank before "=" matches no key
        {"gSlowDecMode=-3", &gSlowDecMode, -3},
        {"gSlowDecMode=abc", &gSlowDecMode, 0},
        {"gSlowDecMode=2.5", &gSlowDecMode, 2}, // halves to the even neighbour
        {"gSlowDecMode=3.5", &gSlowDecMode, 4},
        {"gSlowDecMode= 12 junk", &gSlowDecMode, 12},
        {"gSlowDecMode=99999999999", &gSlowDecMode, 2147483647},
        {"gLinkedMode=3", &gP6dFwOpMode, 3}, // the older name of the key
        {"glinkedmode= 4", &gP6dFwOpMode, 4},
        {"gUnknown=8", &gDualRbf, kUntouched},
        {"gDualRbf 8", &gDualRbf, kUntouched},
    };
    for (const auto& c : cases) {
        Write(cfgDir / "old.prm", c.line + "\r\n");
        *c.var = kUntouched;
        GetParam(cfgDir.string(), "old.prm");
        EXPECT_EQ(*c.var, c.want) << c.line;
    }
    // Text values are trimmed, keep any "=" and the last of repeated keys wins; LF ends work.
    Write(cfgDir / "old.prm", "gCoda_TfMode=  B=C  \ngCoda_Ini_Swo=1\ngCoda_Ini_Swo=2\n");
    GetParam(cfgDir.string(), "old.prm");
    EXPECT_EQ(gCoda_TfMode, "B=C");
    EXPECT_EQ(gCoda_Ini_Swo, "2");
    // The alias is written under its own name.
    Write(cfgDir / "old.prm", "gLinkedMode=3\r\n");
    GetParam(cfgDir.string(), "old.prm");
    SaveParam(cfgDir.string(), "old.prm", 1);
    std::string bytes = Slurp(cfgDir / "old.prm");
    EXPECT_NE(bytes.find("\r\ngP6dFwOpMode= 3\r\n"), std::string::npos);
    EXPECT_EQ(bytes.find("gLinkedMode"), std::string::npos);
}

TEST_F(ParamFileTest, DefaultsApplyOnlyWhenTheFileIsThere) {
    Write(cfgDir / "short.prm", "gDualRbf= 2\r\n");
    gHdMd = 1;
    gEnGxRcfg = 0;
    gCodTzKb = 5;
    gDualRbf = 9;
    gXDCamEnable = 6;
    GetParam(cfgDir.string(), "short.prm");
    EXPECT_EQ(gEnGxRcfg, 1);
    EXPECT_EQ(gCodTzKb, 80000);
    EXPECT_EQ(gCodSfMin, 15);
    EXPECT_EQ(gCodn64p, 23);
    EXPECT_EQ(gCodLenSeq, 5);
    EXPECT_EQ(gCoda_SwiMode, 2);
    EXPECT_EQ(gDualRbf, 2);
    EXPECT_EQ(gXDCamEnable, 6); // no default: keeps its value
    gHdMd = 0;
    GetParam(cfgDir.string(), "short.prm");
    EXPECT_EQ(gCodTzKb, 30000);

    // A missing file: a message, and nothing changes, defaults included.
    IniGlobalVar();
    keys.Type(KeyEsc);
    EXPECT_TRUE(
        Shows("GetParam - File does not exist: none.prm", [&] { GetParam(cfgDir.string(), "none.prm"); }));
    EXPECT_EQ(gEnGxRcfg, 0);
    EXPECT_EQ(gCodTzKb, 0);
    EXPECT_EQ(gCoda_TfMode, "");
    keys.Type(KeyEsc);
    EXPECT_TRUE(Shows("GetParam - Path does not exist: /no/such/dir",
                      [&] { GetParam("/no/such/dir", "K7QParam.prm"); }));
    EXPECT_EQ(fs::current_path(), tmp);
    // A directory of that name is no file, and is said to be there.
    fs::create_directories(cfgDir / "dir.prm");
    keys.Type(KeyEsc);
    EXPECT_TRUE(Shows("GetParam - dir.prm: not a plain file (a directory)",
                      [&] { GetParam(cfgDir.string(), "dir.prm"); }));
}

TEST_F(ParamFileTest, SaveModes) {
    keys.Type(KeyEsc);
    EXPECT_TRUE(
        Shows("SaveParam - File does not exist: new.prm", [&] { SaveParam(cfgDir.string(), "new.prm", 1); }));
    EXPECT_FALSE(fs::exists(cfgDir / "new.prm"));
    SaveParam(cfgDir.string(), "new.prm", 0);
    EXPECT_TRUE(fs::exists(cfgDir / "new.prm"));
    keys.Type(KeyEsc);
    EXPECT_TRUE(Shows("SaveParam - Path does not exist: /no/such/dir",
                      [&] { SaveParam("/no/such/dir", "new.prm", 0); }));
    EXPECT_FALSE(fs::exists("new.prm"));
    // A directory that cannot be written is reported; the file stays as it was.
    const std::string before = Slurp(cfgDir / "K7QParam.prm");
    fs::permissions(cfgDir, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    if (::access(cfgDir.c_str(), W_OK) != 0) { // root may write anyway
        keys.Type(KeyEsc);
        gDualRbf = 4;
        EXPECT_TRUE(Shows("SaveParam - Cannot write file: K7QParam.prm",
                          [&] { SaveParam(cfgDir.string(), "K7QParam.prm", 1); }));
        EXPECT_EQ(Slurp(cfgDir / "K7QParam.prm"), before);
    }
    fs::permissions(cfgDir, fs::perms::owner_write, fs::perm_options::add);
    // A parameter file marked read-only is not replaced on Q.
    fs::permissions(cfgDir / "K7QParam.prm", fs::perms::owner_write, fs::perm_options::remove);
    keys.Type(KeyEsc);
    gDualRbf = 4;
    EXPECT_TRUE(Shows("SaveParam - Cannot write file: K7QParam.prm",
                      [&] { SaveParam(cfgDir.string(), "K7QParam.prm", 1); }));
    EXPECT_EQ(Slurp(cfgDir / "K7QParam.prm"), before);
}

TEST_F(ParamFileTest, CodeSubDirectory) {
    struct Case {
        std::string file;
        std::string want;
    } cases[] = {
        {"@CODECSUBDIR:Sz:.\\Test_fpll_xG\r\n", ".\\Test_fpll_xG"},
        {"other line\r\n  @codecsubdir:Sz:  My Dir  \r\n", "My Dir"},
        {"@CODECSUBDIR:C:\\Codes\r\n", "\\Codes"}, // the value starts after the second ":"
        {"@CODECSUBDIR:NoSecondColon\r\n", "NoSecondColon"},
        {"@CODECSUBDIR:Sz:first\r\n@CODECSUBDIR:Sz:second\n", "second"},
        {"@CODEC SUBDIR:Sz:x\r\nno colon\r\n", "keep"},
        {"", "keep"},
    };
    for (const auto& c : cases) {
        Write(cfgDir / "K7QCfg.cfg", c.file);
        gCodeSubDir = "keep";
        GetCodeSubDir(cfgDir.string(), "K7QCfg.cfg");
        EXPECT_EQ(gCodeSubDir, c.want) << c.file;
    }
    gCodeSubDir = ".\\Test_fpll_xG";
    SaveCodeSubDir(cfgDir.string(), "k7qcfg.cfg", 1);
    EXPECT_EQ(Slurp(cfgDir / "K7QCfg.cfg"), "@CODECSUBDIR:Sz:.\\Test_fpll_xG\r\n");
    EXPECT_FALSE(fs::exists(cfgDir / "k7qcfg.cfg")); // written into the file of that name, whatever its case

    fs::remove(cfgDir / "K7QCfg.cfg");
    keys.Type(KeyEsc);
    EXPECT_TRUE(Shows("SaveCodeSubDir - File does not exist: K7QCfg.cfg",
                      [&] { SaveCodeSubDir(cfgDir.string(), "K7QCfg.cfg", 1); }));
    EXPECT_FALSE(fs::exists(cfgDir / "K7QCfg.cfg"));
    keys.Type(KeyEsc);
    EXPECT_TRUE(Shows("GetCodeSubDir - File does not exist: K7QCfg.cfg",
                      [&] { GetCodeSubDir(cfgDir.string(), "K7QCfg.cfg"); }));
    EXPECT_EQ(gCodeSubDir, ".\\Test_fpll_xG");
    keys.Type(KeyEsc);
    EXPECT_TRUE(
        Shows("GetCodeSubDir - Path does not exist: /no/dir", [&] { GetCodeSubDir("/no/dir", "x"); }));
    SaveCodeSubDir(cfgDir.string(), "K7QCfg.cfg", 0);
    EXPECT_EQ(Slurp(cfgDir / "K7QCfg.cfg"), "@CODECSUBDIR:Sz:.\\Test_fpll_xG\r\n");
}

TEST_F(ParamFileTest, QuitProgramSavesIntoAnExistingFileOnly) {
    gDualRbf = 6;
    EXPECT_EQ(ExpectEnd([] { QuitProgram(); }), 0);
    EXPECT_NE(Slurp(cfgDir / "K7QParam.prm").find("\r\ngDualRbf= 6\r\n"), std::string::npos);

    fs::remove(cfgDir / "K7QParam.prm");
    keys.Type(KeyEsc);
    bool shown = Shows("SaveParam - File does not exist: K7QParam.prm",
                       [&] { EXPECT_EQ(ExpectEnd([] { QuitProgram(); }), 0); });
    EXPECT_TRUE(shown);
    EXPECT_FALSE(fs::exists(cfgDir / "K7QParam.prm"));
}

class MainMenuQuitTest : public ParamFileTest {
protected:
    static constexpr uint64_t kAfterStartUs = 10'000'000;
    int Run() {
        // As the program does before its main menu: the module register map.
        int sx = 0;
        QZ27x_IniRegMap(sx);
        try {
            MainMenu("");
        } catch (const NoMoreKeys&) {
            return -1;
        } catch (const ProgramEnded& e) {
            return e.code;
        }
        return -2;
    }
};

TEST_F(MainMenuQuitTest, QSavesTheFileReadAtStartUp) {
    // A file of the older tool: its alias key is read and saved under the current name.
    Write(cfgDir / "K7QParam.prm", "gLinkedMode=3\r\ngCodTzKb= 4000\r\n");
    Write(cfgDir / "K7QCfg.cfg", "@CODECSUBDIR:Sz:.\\Codes\r\n");
    keys.Type("Q", kAfterStartUs);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(gCodeSubDir, ".\\Codes");
    std::string bytes = Slurp(cfgDir / "K7QParam.prm");
    EXPECT_EQ(bytes.substr(0, 21), "gPrmLastImport$=??\r\ng");
    EXPECT_NE(bytes.find("\r\ngP6dFwOpMode= 3\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("\r\ngCodTzKb= 4000\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("\r\ngEnGxRcfg= 1\r\n"), std::string::npos);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 30);
}

TEST_F(MainMenuQuitTest, QNeverCreatesTheFile) {
    fs::remove(cfgDir / "K7QParam.prm");
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    keys.Type(KeyEsc, kAfterStartUs); // "GetParam - File does not exist" at start-up
    keys.Type("q", kAfterStartUs);
    keys.Type(KeyEsc, kAfterStartUs); // the same of SaveParam on the way out
    EXPECT_EQ(Run(), 0);
    SetConsolePresenter(nullptr);
    EXPECT_NE(rec.FindRow(24, "GetParam - File does not exist: K7QParam.prm"), nullptr);
    EXPECT_NE(rec.FindRow(24, "SaveParam - File does not exist: K7QParam.prm"), nullptr);
    EXPECT_FALSE(fs::exists(cfgDir / "K7QParam.prm"));
    EXPECT_EQ(gEnGxRcfg, 1); // forced on at start-up all the same
}

// A parameter file that could not be read at start-up (one byte over its bound, or one the
// system will not open) holds values the program does not: it is kept byte for byte, on Q
// and on the F9 path's save alike, and each save says once why it saved nothing. The F9
// path's second read says nothing more.
TEST_F(MainMenuQuitTest, AParameterFileNotReadIsKeptByteForByte) {
    RefusedNames refused;
    std::string padded = Shipped();
    padded.replace(padded.find("gCodTzKb= 30000"), 15, "gCodTzKb= 4000");
    padded.resize(65537, ' ');
    const std::string kept = "SaveParam - Cannot write file: K7QParam.prm (Not read, kept as it is)";
    for (const bool unreadable : {false, true}) {
        for (const bool f9 : {false, true}) {
            SCOPED_TRACE(std::string(unreadable ? "unreadable" : "over its bound") + (f9 ? ", F9" : ", Q"));
            UseScenario("{}");
            IniGlobalVar();
            const std::string before = unreadable ? Shipped() : padded;
            Write(cfgDir / "K7QParam.prm", before);
            refused.Set(unreadable ? std::vector<std::string>{"K7QParam.prm"} : std::vector<std::string>{});
            keys.Clear();
            if (f9) keys.Type(KeyF9);
            keys.Type(" ", 2'000'000); // the start-up's refusal
            if (f9) {
                keys.Type("Q", 2'000'000); // the parameter menu
                keys.Type(" ", 2'000'000); // its save's message
            }
            keys.Type("Q", kAfterStartUs);
            keys.Type(" ", kAfterStartUs); // Q's save's message
            ScreenRecorder rec;
            SetConsolePresenter(&rec);
            EXPECT_EQ(Run(), 0);
            SetConsolePresenter(nullptr);
            EXPECT_EQ(Slurp(cfgDir / "K7QParam.prm"), before);
            std::vector<std::string> said{
                unreadable ? "GetParam - K7QParam.prm: Permission denied"
                           : "GetParam - K7QParam.prm: 65537 bytes, over the 64 KiB limit"};
            if (f9) said.push_back(kept);
            said.push_back(kept);
            EXPECT_EQ(rec.Errors(), said);
        }
    }
}

// The configuration file is read at start-up and on every pass of the main menu: a file
// that is missing or refused is said once, not at every return to the menu. A
// configuration directory that holds neither file is named once, with what to put there.
TEST_F(MainMenuQuitTest, TheConfigurationFilesFailuresAreSaidOnce) {
    RefusedNames refused;
    // Both files named whole, the directory's path cut at its beginning where it is long.
    const std::string label = "No K7QCfg.cfg, K7QParam.prm in K7Q_CONFIG ", dir = cfgDir.string();
    const size_t room = 77 - label.size();
    const std::string empty =
        label + (dir.size() <= room ? dir : "..." + dir.substr(dir.size() - (room - 3)));
    struct Case {
        const char* what;
        bool removeCfg, removeParam, refuseCfg;
        std::vector<std::string> said; // up to Q, whose save of a missing file speaks for itself
    } cases[] = {
        {"missing", true, false, false, {"GetCodeSubDir - File does not exist: K7QCfg.cfg"}},
        {"refused", false, false, true, {"GetCodeSubDir - K7QCfg.cfg: Permission denied"}},
        {"an empty directory",
         true,
         true,
         false,
         {empty, "Copy data/config's there, or make K7QParam.prm: F9, S, Ins, K7QParam, Enter",
          "SaveParam - File does not exist: K7QParam.prm"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseScenario("{}");
        IniGlobalVar();
        for (const auto& f : fs::directory_iterator(fs::path(K7Q_DATA_DIR) / "config"))
            fs::copy_file(f.path(), cfgDir / f.path().filename(), fs::copy_options::overwrite_existing);
        if (c.removeCfg) fs::remove(cfgDir / "K7QCfg.cfg");
        if (c.removeParam) fs::remove(cfgDir / "K7QParam.prm");
        refused.Set(c.refuseCfg ? std::vector<std::string>{"K7QCfg.cfg"} : std::vector<std::string>{});
        keys.Clear();
        // The start-up's messages: the empty directory's two, else the file's one.
        for (size_t i = c.removeCfg && c.removeParam ? 2 : 1; i > 0; --i) keys.Type(" ", 2'000'000);
        // Keys of the main menu that come back to it: each pass reads the file again.
        for (const char* k : {"/", " ", "?", " "}) keys.Type(k, kAfterStartUs);
        keys.Type("Q", kAfterStartUs);
        keys.Type(" ", kAfterStartUs);
        ScreenRecorder rec;
        SetConsolePresenter(&rec);
        EXPECT_EQ(Run(), 0);
        SetConsolePresenter(nullptr);
        EXPECT_EQ(rec.Errors(), c.said);
    }
}

TEST_F(ParamFileTest, CodecPresets) {
    gCodTzKb = 1;
    gCodecFtFlags = 7;
    gDualRbf = 5; // not a codec value
    SetCodecPreset(1, 2, 0);
    EXPECT_EQ(gCodTzKb, 80000);
    EXPECT_EQ(gStdExt, 0x95);
    EXPECT_EQ(gCodecFtFlags, 0);
    EXPECT_EQ(gDualRbf, 5);
    SetCodecPreset(0, 0, 1); // back to the saved values
    EXPECT_EQ(gCodTzKb, 1);
    EXPECT_EQ(gCodecFtFlags, 7);
    IniCodecPreset();
    EXPECT_EQ(gCodTzKb, 30000);
    EXPECT_EQ(gCodSfMin, 15);
    EXPECT_EQ(gCodLenSeq, 5);
}

} // namespace
} // namespace k7q::test
