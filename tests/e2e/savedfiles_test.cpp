// Every kind of file the program writes, saved by its own routine into a link, a dangling
// link, a file marked read-only, a directory marked read-only and a full disk: the target is
// written or created through the link, or the routine's message names the file and says why,
// and the earlier file is never lost without a word.
#include "baseboard/lowres.h"
#include "hwaccess/failrule.h"
#include "hwaccess/heximage.h"
#include "hwaccess/mbx_fixture.h"
#include "hwaccess/modreg.h"
#include "module/eyeplot.h"
#include "module/i2ceepr.h"
#include "module/reconfig.h"
#include "module/udpcore.h"
#include "platform/keyboard.h"
#include "platform/program.h"
#include "production/temphist.h"
#include "shell/paramfile.h"
#include "support/smalldisk.h"
#include "ui/cfgfile.h"
#include "ui/msgline.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace k7q::test {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Kind {
    const char* what;
    const char* file;
    std::function<void(const fs::path& dir)> save; // saves into dir (current and program directory)
    // The routine's message up to the file's name; the reason follows it in brackets.
    std::function<std::string(const fs::path& dir)> message;
    bool appends = false;
    bool saysSaved = false; // a save the technician asks for: it names the file written
};

class SavedFilesTest : public MailboxTest {
protected:
    void SetUp() override {
        MailboxTest::SetUp();
        UseScenario("{}");
        SetConsolePresenter(&rec);
        int sx = 0;
        QZ27x_IniRegMap(sx);
        Select(0, 0x01);
        unit().Elapse(2'000'000);
    }
    void TearDown() override {
        fs::current_path(tmp);
        MailboxTest::TearDown();
    }

    static std::vector<Kind> Kinds() {
        auto named = [](std::string text) { return [text](const fs::path&) { return text; }; };
        return {
            {"parameter file", "K7QParam.prm",
             [](const fs::path& d) { SaveParam(d.string(), "K7QParam.prm", 0); },
             named("SaveParam - Cannot write file: K7QParam.prm")},
            {"configuration file", "K7QCfg.cfg",
             [](const fs::path& d) { SaveCodeSubDir(d.string(), "K7QCfg.cfg", 0); },
             named("SaveCodeSubDir - Cannot write file: K7QCfg.cfg")},
            {"EEPROM dump", "epr.bin",
             [](const fs::path&) {
                 int sx = 0;
                 I2cEprSvFile(sx, 1, 0xA0, 8192, 0, 0xFF, "epr.bin");
             },
             named("I2cEprSvFile - Cannot write file: epr.bin"), false, true},
            {"PMA register dump", "DumpPMA.txt",
             [](const fs::path&) {
                 int sx = 0;
                 QZ27x_DumpPmaRegs(sx, 0, "DumpPMA.txt");
             },
             named("QZ27x_DumpPmaRegs - Cannot write file: DumpPMA.txt"), false, true},
            {"hash text", "hash.txt", [](const fs::path&) { Udp_WrHashTxt(UdpHashTable{}); },
             named("Udp_WrHashTxt - Cannot write file: hash.txt")},
            {"eye text", "EOM.txt", [](const fs::path&) { WrEomTxt(EomMatrix{}); },
             named("WrEomTxt - Cannot write file: EOM.txt")},
            {"HEX image text", "Hexcode.txt", [](const fs::path&) { WrHexCodeTxt(); },
             [](const fs::path& d) {
                 return "WrHexCodeTxt - Cannot write file: " + (d / "Hexcode.txt").string();
             }},
            {"YUV picture", "pic.yuv", [](const fs::path&) { Yuv_SaveFile(8, 4, "pic.yuv"); },
             named("Cannot write file pic.yuv"), false, true},
            {"temperature history", "TempHist.txt", [](const fs::path&) { SaveTempHist(); },
             [](const fs::path& d) { return "Cannot write " + (d / "TempHist.txt").string(); }},
            {"temperature log", "TempLogInfo.dat", [](const fs::path&) { SaveTempLogInfo(1); },
             [](const fs::path& d) { return "Cannot write " + (d / "TempLogInfo.dat").string(); }, true, true},
        };
    }

    // Runs one save in dir with a key for a message or the viewer; the messages it showed.
    std::vector<std::string> Save(const Kind& k, const fs::path& dir) {
        fs::current_path(dir);
        SetProgramDir(dir.string());
        keys.Clear();
        keys.Type(KeyEsc);
        rec.frames.clear();
        ForgetFailures();
        try {
            k.save(dir);
        } catch (const NoMoreKeys&) {
        }
        fs::current_path(tmp);
        return Errors();
    }

    // The one message shown, as the message line shows it: whole when it fits, else with the
    // middle of its path shortened, the routine's words, the file's name and the reason whole.
    void ExpectMessage(const std::vector<std::string>& errors, const std::string& want) {
        ASSERT_EQ(errors.size(), 1u) << want;
        const std::string& shown = errors[0];
        if (want.size() <= kMsgLineWidth) {
            EXPECT_EQ(shown, want);
            return;
        }
        EXPECT_LE(shown.size(), kMsgLineWidth) << shown;
        const size_t path = want.find('/'), name = want.rfind('/');
        ASSERT_NE(path, std::string::npos) << want;
        EXPECT_EQ(shown.rfind(want.substr(0, path), 0), 0u) << shown;
        EXPECT_TRUE(shown.ends_with(want.substr(name))) << shown;
        EXPECT_NE(shown.find("..."), std::string::npos) << shown;
    }
};

TEST_F(SavedFilesTest, LinksAreWrittenThroughAndReadOnlyPlacesRefused) {
    const auto kept = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    const std::string old = "earlier";
    int n = 0;
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(k.what);
        auto fresh = [&] {
            const fs::path d = tmp / ("d" + std::to_string(n++));
            fs::create_directories(d / "store");
            return d;
        };
        {
            SCOPED_TRACE("through a link");
            const fs::path d = fresh();
            std::ofstream(d / "store" / k.file, std::ios::binary) << old;
            fs::permissions(d / "store" / k.file, kept);
            fs::create_symlink(fs::path("store") / k.file, d / k.file);
            EXPECT_TRUE(Save(k, d).empty());
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(d / k.file)));
            const std::string now = Slurp(d / "store" / k.file);
            EXPECT_NE(now, old);
            EXPECT_EQ(now.rfind(old, 0) == 0, k.appends);
            EXPECT_EQ(fs::status(d / "store" / k.file).permissions(), kept);
        }
        {
            SCOPED_TRACE("dangling link");
            const fs::path d = fresh();
            fs::create_symlink(fs::path("store") / k.file, d / k.file);
            EXPECT_TRUE(Save(k, d).empty());
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(d / k.file)));
            EXPECT_TRUE(fs::is_regular_file(d / "store" / k.file));
            EXPECT_FALSE(Slurp(d / "store" / k.file).empty());
        }
        {
            SCOPED_TRACE("file marked read-only");
            const fs::path d = fresh();
            std::ofstream(d / k.file, std::ios::binary) << old;
            fs::permissions(d / k.file,
                            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            ExpectMessage(Save(k, d), k.message(d) + " (Read-only file)");
            EXPECT_EQ(Slurp(d / k.file), old);
        }
        {
            SCOPED_TRACE("directory marked read-only");
            const fs::path d = fresh();
            std::ofstream(d / k.file, std::ios::binary) << old;
            fs::permissions(d / k.file, kept);
            fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec);
            // A file that is there is written in place; a new one cannot be made.
            const auto errors = Save(k, d);
            fs::permissions(d, fs::perms::owner_all);
            EXPECT_TRUE(errors.empty());
            EXPECT_NE(Slurp(d / k.file), old);
            EXPECT_EQ(fs::status(d / k.file).permissions(), kept);
            fs::remove(d / k.file);
            fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec);
            const auto refused = Save(k, d);
            fs::permissions(d, fs::perms::owner_all);
            ExpectMessage(refused, k.message(d) + " (Read-only directory)");
            EXPECT_FALSE(fs::exists(d / k.file));
        }
    }
}

TEST_F(SavedFilesTest, ASaveTheTechnicianAsksForNamesTheFileWritten) {
    int n = 0;
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(k.what);
        // The second time the file is there under a name in other letters, which the save
        // goes to and names.
        for (const bool twin : {false, true}) {
            if (twin && !k.saysSaved) continue;
            const fs::path d = tmp / ("s" + std::to_string(n++));
            fs::create_directories(d);
            std::string file = k.file;
            if (twin) {
                std::transform(file.begin(), file.end(), file.begin(), [](unsigned char c) { return std::toupper(c); });
                std::ofstream(d / file) << "earlier\r\n";
            }
            EXPECT_TRUE(Save(k, d).empty());
            const auto* said = rec.FindRow(24, "File saved: ");
            if (!k.saysSaved) {
                EXPECT_EQ(said, nullptr) << said->con.RowText(24);
                continue;
            }
            ASSERT_NE(said, nullptr);
            const std::string text = FitRow("File saved: ", (d / file).string(), 77);
            EXPECT_EQ(said->con.RowText(24).substr(2, text.size()), text);
            EXPECT_EQ(said->con.At(24, 3).bg, 2);
            EXPECT_EQ(said->con.At(24, 3).fg, 15);
            EXPECT_EQ(fs::exists(d / k.file), !twin);
        }
    }
}

TEST_F(SavedFilesTest, AFullDiskKeepsTheEarlierFileAndSaysSo) {
    const fs::path d = tmp / "disk";
    SmallDisk disk(d);
    if (!disk.Mounted()) GTEST_SKIP() << "no small file system can be mounted here";
    // Earlier files that end just short of a page, so that any more needs a page the disk
    // does not have.
    const std::string earlier(4090, 'e');
    for (const Kind& k : Kinds()) std::ofstream(d / k.file, std::ios::binary) << earlier;
    disk.Fill();
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(k.what);
        ExpectMessage(Save(k, d), k.message(d) + " (No space left on device)");
        EXPECT_EQ(Slurp(d / k.file), earlier);
    }
    // Nothing was left behind on the disk.
    EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(d), fs::directory_iterator())),
              Kinds().size() + 1);
}

} // namespace
} // namespace k7q::test
