// Every reader of a file meets what may stand under the name it reads and is no file it can
// take: a directory, a pipe, a link to a device, sparse files of 2^31 bytes and of 2^62 (or
// the largest size the disk takes), and, for a file that goes into a device, one byte more
// than the device holds. Each is refused within a second with one message naming the file
// (and its true length, or that it is no plain file), and the program goes on.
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
#include "platform/psf.h"
#include "production/temphist.h"
#include "shell/paramfile.h"
#include "sim/scenario.h"
#include "ui/viewer.h"

#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace k7q::test {
namespace {

namespace fs = std::filesystem;

enum class Form { Directory, Pipe, DeviceLink, Sparse31, SparseLargest, DevicePlusOne };

class FileReadersTest : public MailboxTest {
protected:
    void SetUp() override {
        MailboxTest::SetUp();
        Select(0);
    }

    // The messages a run showed, and those it gave otherwise (`said`); a run that ends the
    // program or waits for a key past its messages' answers fails.
    std::vector<std::string> Shown(const std::function<void()>& f) {
        rec.frames.clear();
        said.clear();
        keys.Clear();
        for (int i = 0; i < 3; ++i) keys.Type(" ");
        try {
            f();
        } catch (const ProgramEnded&) {
            ADD_FAILURE() << "the program ended";
        }
        rec.Finish();
        std::vector<std::string> all = Errors();
        all.insert(all.end(), said.begin(), said.end());
        return all;
    }
    // The start-up's refusals, said before there is a screen.
    std::vector<std::string> said;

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
    static int64_t Make(const fs::path& p, Form form, int64_t device, int64_t largest) {
        fs::remove_all(p);
        switch (form) {
        case Form::Directory:
            fs::create_directory(p);
            return 0;
        case Form::Pipe:
            EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
            return 0;
        case Form::DeviceLink:
            fs::create_symlink("/dev/zero", p);
            return 0;
        default:
            break;
        }
        const int64_t length = form == Form::Sparse31        ? int64_t{1} << 31
                               : form == Form::SparseLargest ? largest
                                                             : device + 1;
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
        // The size of the device the file goes into, 0 for none.
        int64_t device = 0;
        // A load into memory takes the file as far as the addresses typed, and no further:
        // a longer file is no fault. Its file comes from the selector's list of plain files.
        bool range = false;
    };
    const Reader readers[] = {
        {"OSD font", progDir / "CG1612.BIN", [] { Osd_LdFont(kOsdBroadcast); }, 128 * 64 * 9},
        {"identity definitions", progDir / "Qz27tID.dat",
         [] {
             EeprImage image{};
             int batch = 1, first = 0, last = 0, ok = 0;
             std::string description;
             QZ27x_LdEeprDef("Qz27tID.dat", image, batch, description, first, last, ok);
             EXPECT_EQ(ok, 0);
         }},
        {"room temperature", progDir / "Tamb.dat", [] { BurnTempHist(); }},
        {"parameter file", cfgDir / "K7QParam.prm", [&] { GetParam(cfgDir.string(), "K7QParam.prm"); }},
        {"code sub-directory", cfgDir / "K7QCfg.cfg", [&] { GetCodeSubDir(cfgDir.string(), "K7QCfg.cfg"); }},
        {"GS register set", tmp / "GS121xx.dat", [] { EXPECT_FALSE(Tqva_GS_LdRegVal("GS121xx.dat", 0)); }},
        {"GS word file", tmp / "Word.dat", [] { Tqva_GS_LdWordFile("Word.dat"); }},
        {"PIC firmware list", pic / "T9bTqva_Pic.dat", [] { Tqva_PIC_Version(); }},
        {"transceiver settings", tmp / "set.gxc",
         [] {
             static GxcGpTable gp;
             static GxcTqvaTable tq;
             static GxcFpgaTable fp;
             int status = 0;
             QZ27x_GXC_File_NxVar("set.gxc", 0, gp, tq, fp, status);
             EXPECT_EQ(status, 3);
         }},
        {"HEX image", tmp / "pic.hex", [] { EXPECT_FALSE(GetHexCode("pic.hex", 0)); }},
        {"file viewer", tmp / "log.txt", [] { ViewFile("log.txt"); }},
        {"scenario", tmp / "unit.json",
         [&] {
             try {
                 sim::LoadScenario((tmp / "unit.json").string());
                 ADD_FAILURE() << "scenario read";
             } catch (const sim::ScenarioError& e) {
                 said.push_back(e.what());
             }
         }},
        {"console font", tmp / "font.psf.gz",
         [&] {
             ConsoleFont font;
             std::string error;
             EXPECT_FALSE(font.Load((tmp / "font.psf.gz").string(), error));
             said.push_back(error);
         }},
        {"module EEPROM load", tmp / "load.bin",
         [&] { EXPECT_FALSE(I2cEprLdFile(sx, 1, 0xA0, 8192, 0, "load.bin")); }, 8192},
        {"module EEPROM verify", tmp / "load.bin",
         [&] { EXPECT_FALSE(I2cEprVerifyFile(sx, 1, 0xA0, 8192, 0, "load.bin")); }, 8192},
        {"SPI flash load", tmp / "load.bin", [&] { EXPECT_FALSE(SpiLd(sx, "load.bin", 0, 0)); }, 1 << 24},
        {"SPI flash verify", tmp / "load.bin",
         [&] {
             int errors = 0;
             SpiVerify(sx, "load.bin", 0, 0, 0, errors);
             EXPECT_EQ(errors, -1);
         },
         1 << 24},
        {"interface-board EEPROM load", tmp / "load.bin",
         [&] { Zqva_I2C_LdEeprFile(sx, 3, 0xA8, 8192, 0, "load.bin"); }, 8192},
        {"interface-board EEPROM verify", tmp / "load.bin",
         [&] { Zqva_I2C_VfyEeprFile(sx, 3, 0xA8, 8192, 0, "load.bin"); }, 8192},
        {"memory editor load", tmp / "load.bin",
         [&] {
             keys.Type("L");
             keys.TypeText("0\r100\r");
             keys.Type(KeyEnter);
             keys.Type(KeyEsc);
             int module = -1;
             MemEdit(mem, module);
         },
         0, true},
    };
    const std::pair<Form, const char*> forms[] = {
        {Form::Directory, "a directory"},          {Form::Pipe, "a pipe"},
        {Form::DeviceLink, "a link to /dev/zero"}, {Form::Sparse31, "2^31 bytes"},
        {Form::SparseLargest, "the largest file"}, {Form::DevicePlusOne, "the device's size and one byte"},
    };
    for (const Reader& r : readers) {
        for (const auto& [form, formText] : forms) {
            const bool sparse = form == Form::Sparse31 || form == Form::SparseLargest;
            if (form == Form::DevicePlusOne && r.device == 0) continue;
            if (r.range && !sparse) continue;
            SCOPED_TRACE(std::string(r.what) + ", " + formText + " (" + std::to_string(largest) + ")");
            const int64_t length = Make(r.file, form, r.device, largest);
            fs::current_path(tmp);
            written = 0;
            const auto t0 = std::chrono::steady_clock::now();
            const std::vector<std::string> shown = Shown(r.run);
            EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
            fs::current_path(tmp);
            fs::remove_all(r.file);
            if (r.range) {
                EXPECT_EQ(shown, std::vector<std::string>{});
                EXPECT_EQ(written, 0x200);
                continue;
            }
            EXPECT_EQ(shown.size(), 1u) << (shown.empty() ? "" : shown[0]);
            if (shown.size() != 1) continue;
            EXPECT_NE(shown[0].find(r.file.filename().string()), std::string::npos) << shown[0];
            if (length == 0)
                EXPECT_NE(shown[0].find("not a plain file"), std::string::npos) << shown[0];
            else
                EXPECT_NE(shown[0].find(std::to_string(length) + " bytes"), std::string::npos) << shown[0];
        }
    }
}

} // namespace
} // namespace k7q::test
