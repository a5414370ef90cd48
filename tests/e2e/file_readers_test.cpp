// Every reader of a file meets what may stand under the name it reads and is no file it can
// take: nothing at all, a file it may not open, a directory, a pipe, a link to a device,
// sparse files of 2^31 bytes and of 2^62 (or the largest size the disk takes), and one byte
// more than its bound (the device's room for a file that goes into a device). Each is
// refused within a second with one message naming the file (and its true length, that it is
// no plain file, or the system's reason), and the program goes on: "not found" is said only
// of the name that is not there, and nothing is burnt in place of what was not read.
#include "baseboard/memedit.h"
#include "baseboard/osd.h"
#include "hwaccess/heximage.h"
#include "hwaccess/mbx_fixture.h"
#include "hwaccess/picfwlist.h"
#include "ifboard/gsregset.h"
#include "ifboard/i2cpic.h"
#include "module/eeprdef.h"
#include "module/gxdb.h"
#include "module/i2ceepr.h"
#include "module/spitool.h"
#include "platform/files.h"
#include "platform/psf.h"
#include "production/temphist.h"
#include "shell/paramfile.h"
#include "sim/i2ceeprom.h"
#include "sim/scenario.h"
#include "ui/viewer.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace k7q::test {
namespace {

namespace fs = std::filesystem;

enum class Form {
    Missing,
    Unreadable,
    Directory,
    Pipe,
    DeviceLink,
    DanglingLink,
    LinkLoop,
    Sparse31,
    SparseLargest,
    BoundPlusOne
};

// Whether a message says that a file is not there.
bool SaysMissing(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* words : {"not found", "does not exist", "missing", "cannot open"})
        if (text.find(words) != std::string::npos) return true;
    return false;
}

class FileReadersTest : public MailboxTest {
protected:
    void SetUp() override {
        MailboxTest::SetUp();
        Select(0);
    }

    // The messages a run showed, and those it gave otherwise (`said`); `ended` when it ended
    // the program. A run that waits for a key past its messages' answers fails.
    std::vector<std::string> Shown(const std::function<void()>& f) {
        rec.frames.clear();
        said.clear();
        keys.Clear();
        for (int i = 0; i < 3; ++i) keys.Type(" ");
        ended = false;
        try {
            f();
        } catch (const ProgramEnded&) {
            ended = true;
        } catch (const NoMoreKeys&) {
            ADD_FAILURE() << "a key was waited for past the messages' answers";
        }
        rec.Finish();
        std::vector<std::string> all = Errors();
        all.insert(all.end(), said.begin(), said.end());
        return all;
    }
    // The start-up's refusals, said before there is a screen.
    std::vector<std::string> said;
    bool ended = false;

    // Every module's identity EEPROM, to see that nothing was burnt.
    std::vector<std::vector<uint8_t>> Eeproms() {
        std::vector<std::vector<uint8_t>> all;
        for (int slot = 0; slot < 8; ++slot)
            all.push_back(dynamic_cast<sim::I2cEeprom&>(*Mod(slot).I2cAt(1, 0xA0)).bytes);
        return all;
    }

    // The largest power of two up to 2^62 bytes that the disk takes as a file's length.
    int64_t LargestSparse() {
        const fs::path p = tmp / "probe";
        std::ofstream(p) << "";
        int64_t n = int64_t{1} << 62;
        while (n > (int64_t{1} << 32) && ::truncate(p.c_str(), n) != 0) n >>= 1;
        fs::remove(p);
        return n;
    }

    // The form put under the name; its length for a file, 0 for the rest.
    static int64_t Make(const fs::path& p, Form form, int64_t bound, int64_t largest) {
        fs::remove_all(p);
        switch (form) {
        case Form::Missing:
            return 0;
        case Form::Unreadable:
            std::ofstream(p) << "x\r\n";
            fs::permissions(p, fs::perms::none);
            return 0;
        case Form::Directory:
            fs::create_directory(p);
            return 0;
        case Form::Pipe:
            EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
            return 0;
        case Form::DeviceLink:
            fs::create_symlink("/dev/zero", p);
            return 0;
        case Form::DanglingLink:
            // A share that is not mounted.
            fs::create_symlink("/mnt/no-share/" + p.filename().string(), p);
            return 0;
        case Form::LinkLoop:
            fs::create_symlink(p.filename(), p);
            return 0;
        default:
            break;
        }
        const int64_t length = form == Form::Sparse31        ? int64_t{1} << 31
                               : form == Form::SparseLargest ? largest
                                                             : bound + 1;
        std::ofstream(p) << "";
        EXPECT_EQ(::truncate(p.c_str(), length), 0) << p << " " << length;
        return length;
    }
};

TEST_F(FileReadersTest, WhatIsNoFileOfItsKindIsRefusedAtOnce) {
    const int64_t largest = LargestSparse();
    const fs::path pic = progDir / "PIC";
    fs::create_directories(pic);
    int sx = 0;
    // The memory editor's memory: what a load writes into it, counted.
    int64_t written = 0;
    MemView mem;
    mem.read = [](int, uint32_t, std::span<int> b) {
        std::fill(b.begin(), b.end(), 0);
        return true;
    };
    mem.write = [&](int count, uint32_t, std::span<const int>) {
        written += count;
        return true;
    };
    mem.high = 0xFFFFF;
    mem.bigStep = mem.midStep = mem.smallStep = 0x200;
    mem.moduleText = [] { return std::string("A"); };
    mem.nextModule = [] {};
    mem.loadTitle = "Load";

    struct Reader {
        const char* what;
        fs::path file;
        std::function<void()> run;
        // The most the reader takes: the room of the device the file goes into, or its bound
        // (for the viewer, a line's). 0: the reader takes what its range asks for.
        int64_t bound;
        // What its one message says of a missing file; nullptr when it says nothing (a
        // missing file is an empty one to it). The GS register set ends the program instead.
        const char* missing;
        // A load into memory takes the file as far as the addresses typed, and no further:
        // a longer file is no fault. Its file comes from the selector's list of plain files.
        bool range = false;
    };
    const char* kEnds = "the program ends";
    const Reader readers[] = {
        {"OSD font", progDir / "CG1612.BIN", [] { Osd_LdFont(kOsdBroadcast); }, 128 * 64 * 9,
         "Font file missing"},
        {"identity definitions", progDir / "Qz27tID.dat",
         [] {
             EeprImage image{};
             int batch = 1, first = 0, last = 0, ok = 0;
             std::string description;
             QZ27x_LdEeprDef("Qz27tID.dat", image, batch, description, first, last, ok);
             EXPECT_EQ(ok, 0);
         },
         1 << 20, nullptr},
        // Y at the question that would burn the room temperature into every module, where
        // something stands under the name (without the file, 24.0 is burnt as it should be).
        {"room temperature", progDir / "Tamb.dat",
         [&] {
             // The modules' logs are ready to burn, as two seconds after start-up.
             LoadRegMap();
             Select(0);
             unit().Elapse(2'000'000);
             keys.Clear();
             keys.Type(" ");
             keys.Type(fs::exists(fs::symlink_status(progDir / "Tamb.dat")) ? "Y" : "n");
             for (int i = 0; i < 8; ++i) keys.Type("Y");
             BurnTempHist();
         },
         4096, "Tamb.dat file not found"},
        {"parameter file", cfgDir / "K7QParam.prm", [&] { GetParam(cfgDir.string(), "K7QParam.prm"); },
         64 << 10, "GetParam - File does not exist: K7QParam.prm"},
        {"code sub-directory", cfgDir / "K7QCfg.cfg", [&] { GetCodeSubDir(cfgDir.string(), "K7QCfg.cfg"); },
         16 << 10, "GetCodeSubDir - File does not exist: K7QCfg.cfg"},
        // Without the file its message takes only a key pressed while it shows.
        {"GS register set", tmp / "GS121xx.dat",
         [&] {
             keys.Type(" ", std::max(NowUs(), unit().ClockUs()) + kSec);
             EXPECT_FALSE(Tqva_GS_LdRegVal("GS121xx.dat", 0));
         },
         256 << 10, kEnds},
        {"GS word file", tmp / "Word.dat", [] { Tqva_GS_LdWordFile("Word.dat"); }, 256 << 10, nullptr},
        {"PIC firmware list", pic / "T9bTqva_Pic.dat", [] { Tqva_PIC_Version(); }, 256 << 10,
         "T9bTqva_Pic.dat File not found!"},
        {"transceiver settings", tmp / "set.gxc",
         [] {
             static GxcGpTable gp;
             static GxcTqvaTable tq;
             static GxcFpgaTable fp;
             int status = 0;
             QZ27x_GXC_File_NxVar("set.gxc", 0, gp, tq, fp, status);
             EXPECT_EQ(status, 3);
         },
         4 << 20, "set.gxc -> No File header on first line"},
        {"HEX image", tmp / "pic.hex", [] { EXPECT_FALSE(GetHexCode("pic.hex", 0)); }, 1 << 20,
         "HexCode not found: "},
        {"file viewer", tmp / "log.txt", [] { ViewFile("log.txt"); }, 4096, nullptr},
        {"scenario", tmp / "unit.json",
         [&] {
             try {
                 sim::LoadScenario((tmp / "unit.json").string());
                 ADD_FAILURE() << "scenario read";
             } catch (const sim::ScenarioError& e) {
                 said.push_back(e.what());
             }
         },
         1 << 20, "unit.json: not found"},
        {"console font", tmp / "font.psf.gz",
         [&] {
             ConsoleFont font;
             std::string error;
             EXPECT_FALSE(font.Load((tmp / "font.psf.gz").string(), error));
             said.push_back(error);
         },
         4 << 20, "font.psf.gz: not found"},
        {"module EEPROM load", tmp / "load.bin",
         [&] { EXPECT_FALSE(I2cEprLdFile(sx, 1, 0xA0, 8192, 0, "load.bin")); }, 8192,
         "File load.bin Not found!"},
        {"module EEPROM verify", tmp / "load.bin",
         [&] { EXPECT_FALSE(I2cEprVerifyFile(sx, 1, 0xA0, 8192, 0, "load.bin")); }, 8192,
         "File load.bin Not found!"},
        {"SPI flash load", tmp / "load.bin", [&] { EXPECT_FALSE(SpiLd(sx, "load.bin", 0, 0)); }, 1 << 24,
         "File not found: load.bin"},
        {"SPI flash verify", tmp / "load.bin",
         [&] {
             int errors = 0;
             SpiVerify(sx, "load.bin", 0, 0, 0, errors);
             EXPECT_EQ(errors, -1);
         },
         1 << 24, "File not found: load.bin"},
        {"interface-board EEPROM load", tmp / "load.bin",
         [&] { Zqva_I2C_LdEeprFile(sx, 3, 0xA8, 8192, 0, "load.bin"); }, 8192, "File load.bin Not found!"},
        {"interface-board EEPROM verify", tmp / "load.bin",
         [&] { Zqva_I2C_VfyEeprFile(sx, 3, 0xA8, 8192, 0, "load.bin"); }, 8192, "File load.bin Not found!"},
        {"memory editor load", tmp / "load.bin",
         [&] {
             keys.Clear();
             keys.Type("L");
             keys.TypeText("0\r100\r");
             keys.Type(KeyEnter);
             keys.Type(" "); // the answer to a message, or a key the editor passes over
             keys.Type(KeyEsc);
             int module = -1;
             MemEdit(mem, module);
         },
         0, nullptr, true},
    };
    const std::pair<Form, const char*> forms[] = {
        {Form::Missing, "no file"},
        {Form::Unreadable, "a file it may not open"},
        {Form::Directory, "a directory"},
        {Form::Pipe, "a pipe"},
        {Form::DeviceLink, "a link to /dev/zero"},
        {Form::DanglingLink, "a link to a share not mounted"},
        {Form::LinkLoop, "a link to itself"},
        {Form::Sparse31, "2^31 bytes"},
        {Form::SparseLargest, "the largest file"},
        {Form::BoundPlusOne, "its bound and one byte"},
    };
    RefusedNames refused;
    for (const Reader& r : readers) {
        for (const auto& [form, formText] : forms) {
            const bool sparse = form == Form::Sparse31 || form == Form::SparseLargest;
            // The memory editor's selector lists the plain files there are.
            if (r.range && !sparse && form != Form::Unreadable) continue;
            SCOPED_TRACE(std::string(r.what) + ", " + formText + " (" + std::to_string(largest) + ")");
            const int64_t length = Make(r.file, form, r.bound, largest);
            refused.Set(form == Form::Unreadable ? std::vector<std::string>{r.file.filename().string()}
                                                 : std::vector<std::string>{});
            fs::current_path(tmp);
            written = 0;
            const auto burnt = Eeproms();
            const auto t0 = std::chrono::steady_clock::now();
            const std::vector<std::string> shown = Shown(r.run);
            EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
            fs::current_path(tmp);
            fs::remove_all(r.file);
            const std::string all = ::testing::PrintToString(shown);
            if (form == Form::Missing) {
                EXPECT_EQ(ended, r.missing == kEnds);
                if (r.missing == kEnds) continue;
                EXPECT_EQ(shown.size(), r.missing == nullptr ? 0u : 1u) << all;
                if (r.missing != nullptr && !shown.empty()) {
                    EXPECT_NE(shown[0].find(r.missing), std::string::npos) << shown[0];
                }
                continue;
            }
            EXPECT_FALSE(ended);
            EXPECT_TRUE(Eeproms() == burnt) << "an identity EEPROM was burnt";
            if (r.range && sparse) {
                EXPECT_EQ(shown, std::vector<std::string>{});
                EXPECT_EQ(written, 0x200);
                continue;
            }
            EXPECT_EQ(written, 0);
            EXPECT_EQ(shown.size(), 1u) << all;
            if (shown.size() != 1) continue;
            EXPECT_NE(shown[0].find(r.file.filename().string()), std::string::npos) << shown[0];
            EXPECT_FALSE(SaysMissing(shown[0])) << shown[0];
            if (form == Form::Unreadable)
                EXPECT_NE(shown[0].find("Permission denied"), std::string::npos) << shown[0];
            else if (form == Form::DanglingLink)
                EXPECT_NE(shown[0].find("dangling link to /mnt/no-share/"), std::string::npos) << shown[0];
            else if (form == Form::LinkLoop)
                EXPECT_NE(shown[0].find("Too many levels of symbolic links"), std::string::npos) << shown[0];
            else if (length == 0)
                EXPECT_NE(shown[0].find("not a plain file"), std::string::npos) << shown[0];
            else
                EXPECT_NE(shown[0].find(std::to_string(length) + " bytes"), std::string::npos) << shown[0];
        }
    }
}

} // namespace
} // namespace k7q::test
