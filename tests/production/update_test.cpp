// Update packages, image transfers, image sets and the update menu against the simulated
// modules: what reaches each module's processor system, and what the technician sees.
#include "baseboard/runmode.h"
#include "hwaccess/dprdefs.h"
#include "hwaccess/failrule.h"
#include "hwaccess/fpgacmd.h"
#include "hwaccess/mbx_fixture.h"
#include "platform/files.h"
#include "platform/time.h"
#include "production/fpgaimage.h"
#include "production/update.h"
#include "sim/procsys.h"
#include "ui/filesel.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <zlib.h>

namespace k7q::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

Bytes Noise(size_t n, uint32_t seed) {
    Bytes b(n);
    for (auto& x : b) {
        seed = seed * 1103515245u + 12345u;
        x = static_cast<uint8_t>(seed >> 16);
    }
    return b;
}

void Write(const fs::path& p, const Bytes& b) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

Bytes Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The magic bytes, a body of noise and a trailer: a gzip file only by its first and last bytes.
Bytes GzNoise(size_t body, uint32_t crc, uint32_t isize, uint32_t seed = 7) {
    Bytes b = {0x1F, 0x8B, 0x08, 0x00, 0, 0, 0, 0, 0x02, 0x03};
    Bytes n = Noise(body, seed);
    b.insert(b.end(), n.begin(), n.end());
    for (uint32_t v : {crc, isize})
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return b;
}

// A real gzip package of exactly `total` bytes: noise deflated, the header's comment field
// making up the size.
Bytes GzipPackage(size_t total, uint32_t seed) {
    const Bytes data = Noise(total / 2, seed);
    Bytes deflated(compressBound(static_cast<uLong>(data.size())) + 64);
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = deflated.data();
    zs.avail_out = static_cast<uInt>(deflated.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    deflated.resize(zs.total_out);
    deflateEnd(&zs);
    const size_t comment = total - 10 - 1 - deflated.size() - 8;
    EXPECT_LT(comment, total); // the size leaves room for the comment's end
    Bytes b = {0x1F, 0x8B, 0x08, 0x10, 0, 0, 0, 0, 0x00, 0x03};
    b.insert(b.end(), comment, 'c');
    b.push_back(0);
    b.insert(b.end(), deflated.begin(), deflated.end());
    const auto crc = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
    for (uint32_t v : {crc, static_cast<uint32_t>(data.size())})
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    EXPECT_EQ(b.size(), total);
    return b;
}

// What the gzip tool makes of a file holding these bytes.
Bytes GzipOf(const Bytes& data) {
    Bytes out(compressBound(static_cast<uLong>(data.size())) + 64);
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

uint32_t TrailerWord(const Bytes& b, size_t from) {
    return b[from] | b[from + 1] << 8 | b[from + 2] << 16 | static_cast<uint32_t>(b[from + 3]) << 24;
}

std::string IdOf(const std::string& dir, const std::string& file, const Bytes& b) {
    return RbfID_name(dir, file, TrailerWord(b, b.size() - 8), TrailerWord(b, b.size() - 4));
}

class UpdateTest : public MailboxTest {
protected:
    // A working directory of a short name: it becomes part of image identities.
    void SetUp() override {
        MailboxTest::SetUp();
        work = tmp / "work";
        fs::create_directories(work);
        fs::current_path(work);
    }
    void TearDown() override {
        SetConsoleObserver(nullptr);
        MailboxTest::TearDown();
    }
    fs::path work;
    // The shipped single image of a test directory, copied into the program directory.
    std::string ShippedImage(const std::string& dir) {
        Bytes b = Read(fs::path(K7Q_DATA_DIR) / dir / "T9B.rbf.gz");
        Write(progDir / dir / "T9B.rbf.gz", b);
        return IdOf(dir, "T9B.rbf.gz", b);
    }
    // A dual set: returns the decoder and encoder identities.
    std::pair<std::string, std::string> DualSet(const std::string& dir) {
        Bytes d = GzipPackage(900, 1), e = GzipPackage(900, 2);
        Write(progDir / dir / "T9B_D.rbf.gz", d);
        Write(progDir / dir / "T9B_E.rbf.gz", e);
        return {IdOf(dir, "T9B_D.rbf.gz", d), IdOf(dir, "T9B_E.rbf.gz", e)};
    }
    // Commands of one code and sub-command (and flags, unless -1) a module acted on.
    int Count(int slot, int cmd, int sub, int flags = -1) {
        int n = 0;
        for (const auto& r : Mod(slot).log) n += r.cmd == cmd && r.p1 == sub && (flags < 0 || r.p2 == flags);
        return n;
    }
    int Doorbells() { return unit().board(1).doorbells + unit().board(2).doorbells; }
    // The row showing a text, or 0.
    int RowOf(const std::string& text) {
        for (int r = 1; r <= 25; ++r)
            if (Row(r).find(text) != std::string::npos) return r;
        return 0;
    }
    std::string R(int row) {
        std::string t = Row(row);
        t.erase(t.find_last_not_of(' ') + 1);
        return t;
    }
    // True when any screen the program showed had the text on some row.
    bool Shown(const std::string& text) { return rec.Anywhere(text); }
};

// ---- Packets ---------------------------------------------------------------------

TEST_F(UpdateTest, PacketsAtTheModuleMailbox) {
    Select(0);
    auto& mb = unit().board(1).MailboxOf(0);
    const std::string name = "Test_fpll_xG^T9B^0123456789ABCDEF.rbf.gz";
    struct Case {
        const char* what;
        std::function<void()> send;
        std::vector<std::pair<int, int>> bytes; // packet byte, value
        int ack;
    } cases[] = {
        {"execute: six bytes, 3 to 5 left by the last command",
         [&] {
             for (int k = 3; k < 12; ++k) mb[32 + k] = 0xEE;
             gSndBuf[3] = 0, gSndBuf[4] = 0x34, gSndBuf[5] = 0x01, gSndBuf[6] = 0x77;
             VUpdRunScript(1000);
         },
         {{0, 0xA2}, {2, 1}, {3, 0}, {4, 0x34}, {5, 1}, {6, 0xEE}},
         2}, // nothing uploaded: refused
        {"image chunk of 512 x 0xFF",
         [&] {
             const Bytes ff(512, 0xFF);
             EXPECT_EQ(VDprWrBytes(512, kMbxTfData, ff), 0x1FE00u);
             VTfCtrl(0, 512, 0x10, 0x1FE00);
             VSndCmd(kDprCmdFile, kTfChunkTimoMs);
         },
         {{2, 4},
          {3, 0},
          {4, 0},
          {5, 2},
          {6, 0},
          {8, 0x10},
          {12, 0x00},
          {13, 0xFE},
          {14, 0x01},
          {15, 0x00},
          {16, 0xFF},
          {527, 0xFF}},
         2}, // no transfer begun: refused
        {"begin: header bytes 1 to 3, the name field as written",
         [&] {
             Bytes field(64, 0);
             std::copy(name.begin(), name.end(), field.begin());
             VDprWrBytes(64, kMbxTfName, field);
             VTfCtrl(kTfBegin, 0, 0, 0);
             VSndCmd(kDprCmdFile, 0);
         },
         {{3, 0x81}, {4, 'T'}, {4 + 39, 'z'}, {4 + 40, 0}, {67, 0}},
         0},
        {"clear all: the guard, low byte first",
         [&] { VClearSlots(); },
         {{2, 10},
          {3, 0},
          {4, 0xE1},
          {5, 0x96},
          {6, 0x3C},
          {7, 0x5A},
          {8, 0x4B},
          {9, 0x2D},
          {10, 0x1E},
          {11, 0x0F}},
         0},
        {"reboot: three bytes",
         [&] {
             mb[32 + 3] = 0xEE;
             VUpdReboot();
         },
         {{0, 0xA2}, {2, 10}, {3, 0xEE}},
         0},
    };
    AnswerErrors(2);
    for (auto& c : cases) {
        ForgetFailures(); // each case is an action of its own: a refusal before it does not skip it
        c.send();
        for (auto [k, v] : c.bytes) EXPECT_EQ(mb[32 + k], v) << c.what << ", packet byte " << k;
        EXPECT_EQ(mb[33], c.ack) << c.what;
    }
    EXPECT_EQ(Mod(0).proc.reboots, 0); // back only after its shutdown and two seconds away
}

// After a reboot request the module shuts down for a second, answering as before and still
// running its configuration; then it answers nothing, not even the broadcast version
// command, for two seconds of unit time; then it runs the selected configuration.
TEST_F(UpdateTest, RebootShutsDownForASecondThenSilencesTheModuleForTwo) {
    UseScenario(R"({"modules": {"all": {"images": ["D^T9B^1.rbf.gz"], "selected": "D^T9B^1.rbf.gz"},
                                "slots": {"3": {"reboot_hangs": true}}}})");
    const std::string before = Mod(0).proc.running;
    ASSERT_NE(before, "D^T9B^1.rbf.gz");
    Select(-1);
    VUpdReboot();
    EXPECT_TRUE(gDprStatus.Ok());
    std::string status, slots, name;
    int notReady = 0;
    // Each look so many ms after the one before, and the modules silent then; a look at silent
    // modules waits their acknowledge budget (150 ms) for them.
    const std::pair<int, int> looks[] = {{900, 0}, {200, 0xFF}, {1500, 0xFF}, {100, 0x08}};
    for (auto [ms, silent] : looks) {
        SleepMsFixed(ms);
        Select(-1);
        T9b_RdUcStatus(status, slots, notReady);
        EXPECT_EQ(notReady, silent) << "at " << NowUs() / 1000 << " ms";
        if (silent == 0) {
            Select(0);
            VGetCurFpgaName(name);
            EXPECT_EQ(name, before) << "still running it while it shuts down";
        }
    }
    Select(0);
    VGetCurFpgaName(name);
    EXPECT_EQ(name, "D^T9B^1.rbf.gz");
    EXPECT_EQ(Mod(0).proc.reboots, 1);
    EXPECT_EQ(Mod(3).proc.reboots, 0);
}

// ---- Packages --------------------------------------------------------------------

TEST_F(UpdateTest, PackagesArriveByteExactAndRun) {
    unit().SetTracing(false);
    for (size_t size : {size_t{513}, size_t{66048}, size_t{2 * 1024 * 1024 + 1}}) {
        SCOPED_TRACE(size);
        const Bytes pkg = GzipPackage(size, static_cast<uint32_t>(size));
        Write(work / "pkg_T9B.tar.gz", pkg);
        Select(0x21 - 512); // slots 0 and 5 by mask
        Con().Reset();
        EXPECT_EQ(LoadUpdScript("pkg_T9B.tar.gz", 0), 0);
        for (int slot : {0, 5}) {
            EXPECT_EQ(Mod(slot).proc.files["/tmp/pkg_T9B.tar.gz"], sim::Digest::Of(pkg));
            EXPECT_EQ(Mod(slot).proc.scriptsRun.back(), "pkg.sh");
        }
        EXPECT_TRUE(Mod(1).proc.files.empty());
        EXPECT_EQ(R(4), DecStrSp(static_cast<int>(size)) + " bytes");
        EXPECT_EQ(R(5), " Request script execution... Success");
        EXPECT_EQ(R(6), " Success");
    }
    // The header: version, length, type, target path and script name, zeros elsewhere.
    Bytes want(1024, 0);
    want[0] = 1, want[3] = 4, want[4] = 12;
    const std::string path = "/tmp/pkg_T9B.tar.gz", script = "pkg.sh";
    std::copy(path.begin(), path.end(), want.begin() + 0x134);
    std::copy(script.begin(), script.end(), want.begin() + 0x234);
    EXPECT_EQ(Mod(0).proc.lastHeader, want);
}

// A module unpacks and runs what it gets: anything but a whole, intact gzip file is refused
// before the first command, with the reason.
TEST_F(UpdateTest, PackagesThatAreNoIntactGzipFileReachNoModule) {
    const Bytes good = GzipPackage(3000, 5);
    Bytes badCrc = good;
    badCrc[badCrc.size() - 8] ^= 1;
    Bytes twoMembers = good;
    twoMembers.insert(twoMembers.end(), good.begin(), good.end());
    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason; // nullptr: the package goes
    } cases[] = {
        {"empty", {}, "Empty package"},
        {"a gzip of nothing", GzipOf({}), "Empty package"},
        {"one byte", {0x1F}, "Not a gzip package"},
        {"noise", Noise(3000, 4), "Not a gzip package"},
        {"gzip magic before noise", GzNoise(3000, 1, 2), "Package damaged"},
        {"cut short", Bytes(good.begin(), good.end() - 100), "Package cut short"},
        {"trailer lost", Bytes(good.begin(), good.end() - 8), "Package cut short"},
        {"wrong CRC", badCrc, "Package damaged"},
        {"noise after the member",
         [&] {
             Bytes b = good;
             b.push_back(0x42);
             return b;
         }(),
         "Package damaged"},
        {"two members", twoMembers, nullptr},
        {"zero padding",
         [&] {
             Bytes b = good;
             b.insert(b.end(), 512, 0);
             return b;
         }(),
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UseScenario("{}");
        Write(work / "pkg_T9B.tar.gz", c.bytes);
        Select(-1);
        Con().Reset();
        rec.frames.clear();
        if (c.reason) AnswerErrors(1);
        const int r = LoadUpdScript("pkg_T9B.tar.gz", 1);
        if (!c.reason) {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(Mod(3).proc.files["/tmp/pkg_T9B.tar.gz"], sim::Digest::Of(c.bytes));
            continue;
        }
        EXPECT_EQ(r, kTfRefused);
        EXPECT_EQ(Errors(), std::vector<std::string>{std::string("LoadUpdScript Error - ") + c.reason +
                                                     ": pkg_T9B.tar.gz"});
        EXPECT_EQ(R(4), " Failed");
        EXPECT_EQ(RowOf("Success"), 0);
        EXPECT_EQ(Doorbells(), 0);
        EXPECT_TRUE(unit().Trace().empty() || std::none_of(unit().Trace().begin(), unit().Trace().end(),
                                                           [](const auto& t) { return t.write; }));
        for (int slot = 0; slot < 8; ++slot) {
            EXPECT_TRUE(Mod(slot).proc.files.empty()) << slot;
            EXPECT_TRUE(Mod(slot).proc.scriptsRun.empty()) << slot;
            EXPECT_EQ(Mod(slot).proc.reboots, 0) << slot;
        }
    }
    // The main menu's default update refuses the same way.
    UseScenario("{}");
    Write(work / "UpdateFpga_T9B.tar.gz", Noise(500, 6));
    Select(0);
    AnswerErrors(1);
    UpdateDefault("UpdateFpga_T9B.tar.gz");
    EXPECT_EQ(Errors().back(), "LoadUpdScript Error - Not a gzip package: UpdateFpga_T9B.tar.gz");
    EXPECT_EQ(Doorbells(), 0);
    EXPECT_TRUE(Shown(" Failed"));
}

TEST_F(UpdateTest, ScriptNamesAndExecuteTimeOuts) {
    const std::pair<const char*, const char*> names[] = {
        {"UpdateFpga_T9B.tar.gz", "UpdateFpga.sh"},
        {"a_b_c.tar.gz", "a_b.sh"},
        {"upd.tar.gz", "upd.sh"},
        {"_x.tar.gz", ".sh"},
        {"two.tar.gz.tar.gz", "two.sh"},
    };
    for (auto [file, script] : names) EXPECT_EQ(UpdScriptName(file), script) << file;
    const std::pair<int64_t, int> timos[] = {
        {0, 20000}, {1048575, 20999}, {1048576, 21000}, {100 << 20, 120000}};
    for (auto [len, ms] : timos) EXPECT_EQ(UpdExecTimoMs(len), ms) << len;
}

TEST_F(UpdateTest, PlainFileGoesToItsDestinationWithoutAScript) {
    const Bytes file = Noise(1500, 3);
    Write(work / "codec.bin", file);
    Select(2);
    EXPECT_EQ(UpdateFile("codec.bin", "data/app/qxr/codec.bin", kUpdTypeFile), 0);
    EXPECT_EQ(Mod(2).proc.files["data/app/qxr/codec.bin"], sim::Digest::Of(file));
    EXPECT_TRUE(Mod(2).proc.scriptsRun.empty());
    EXPECT_EQ(Count(2, kDprCmdUpdate, kDprUpdReboot), 0);
}

// The progress line is rewritten after every 64 KiB and more; both prints land on one row.
TEST_F(UpdateTest, ProgressTextOfA66048ByteFile) {
    struct Watch : ConsoleObserver {
        int row = 0, prints = 0;
        void CellWritten(int r, int c, const Cell& cell) override {
            prints += r == row && c == 8 && cell.ch == 'b';
        }
        void AllWritten() override {}
    } watch;
    Write(work / "big.rbf.gz", GzipPackage(66048, 2));
    Select(1);
    Locate(10, 1);
    watch.row = 11; // below the identity line
    SetConsoleObserver(&watch);
    EXPECT_EQ(TfRbfToSlot("big.rbf.gz"), 0);
    SetConsoleObserver(nullptr);
    EXPECT_EQ(watch.prints, 2);
    EXPECT_EQ(R(11), " 66048 bytes");
    EXPECT_EQ(R(12), " Tf Success");
    EXPECT_EQ(Mod(1).proc.store[0].data, sim::Digest::Of(Read(work / "big.rbf.gz")));
}

// ---- Image transfers -------------------------------------------------------------

TEST_F(UpdateTest, ImageGoesIntoTheStoreUnderItsIdentity) {
    const Bytes img = GzipPackage(700, 3), other = GzipPackage(100, 4);
    Write(progDir / "Test_fpll_xG" / "T9B.rbf.gz", img);
    Write(progDir / "Test_fpll_xG" / "img.gz", other);
    const std::string id = IdOf("Test_fpll_xG", "T9B.rbf.gz", img);
    ASSERT_TRUE(ChDir((progDir / "Test_fpll_xG").string()));
    Select(-1);
    EXPECT_EQ(TfRbfToSlot("T9B.rbf.gz"), 0);
    EXPECT_EQ(TfRbfToSlot("img.gz"), 0);
    for (int slot : {0, 7}) {
        EXPECT_EQ(Mod(slot).proc.store[0].name, id);
        EXPECT_EQ(Mod(slot).proc.store[0].data, sim::Digest::Of(img));
        EXPECT_EQ(Mod(slot).proc.store[1].name, IdOf("Test_fpll_xG", "img.gz", other));
    }
    EXPECT_EQ(R(1), " " + id);
    EXPECT_EQ(R(3), " Tf Success");
}

// A cut or damaged image would be stored and could be booted: it reaches no module, by the
// transfer key or by the image selection, and each refusal is one message.
TEST_F(UpdateTest, ImagesThatAreNotWholeReachNoModule) {
    const Bytes good = Read(fs::path(K7Q_DATA_DIR) / "Test_fpll_6G" / "T9B.rbf.gz");
    ASSERT_EQ(good.size(), 3038u);
    auto changed = [&](size_t at, uint8_t x) {
        Bytes b = good;
        b[at] ^= x;
        return b;
    };
    auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)); };
    Bytes padded = good, twice = good;
    padded.insert(padded.end(), 512, 0);
    twice.insert(twice.end(), good.begin(), good.end());
    struct Case {
        const char* what;
        Bytes bytes;
        const char* fault;
    } cases[] = {
        {"empty", {}, "Empty image"},
        {"a gzip of nothing", GzipOf({}), "Empty image"},
        {"cut to 17 bytes", cut(17), "Not a gzip image"},
        {"cut after the header", cut(10 + 20), "Image cut short"},
        {"cut in half", cut(good.size() / 2), "Image cut short"},
        {"cut in the trailer", cut(good.size() - 3), "Image cut short"},
        {"a body byte flipped", changed(1500, 0x10), "Image damaged"},
        {"the trailer's CRC changed", changed(good.size() - 8, 1), "Image damaged"},
        {"the trailer's length changed", changed(good.size() - 4, 1), "Image damaged"},
        {"noise with a gzip magic", GzNoise(3000, 0x61139F72, 0xBC7), "Image damaged"},
        {"zero padding", padded, "Image damaged"},
        {"two members", twice, "Image damaged"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = "Bad" + std::to_string(n++);
        Write(progDir / dir / "T9B.rbf.gz", c.bytes);
        UseScenario("{}");
        // The transfer key.
        ASSERT_TRUE(ChDir((progDir / dir).string()));
        Select(-1);
        Con().Reset();
        rec.frames.clear();
        AnswerErrors(1);
        EXPECT_EQ(TfRbfToSlot("T9B.rbf.gz"), kTfRefused);
        EXPECT_EQ(Errors(),
                  std::vector<std::string>{std::string("TfRbfToSlot Error - ") + c.fault + ": T9B.rbf.gz"});
        EXPECT_EQ(RowOf("Success"), 0);
        // The image selection, from the set's check.
        Con().Reset();
        rec.frames.clear();
        AnswerErrors(1);
        SelRbf_on_Modules_GH(1, ".\\" + dir, 0, 255, 1);
        EXPECT_EQ(Errors(), std::vector<std::string>{std::string("T9b_Check_DualRbf Error - ") + c.fault +
                                                     ": T9B.rbf.gz"});
        EXPECT_EQ(Doorbells(), 0);
        for (int slot = 0; slot < 8; ++slot) {
            EXPECT_TRUE(Mod(slot).proc.store[0].name.empty()) << slot;
            EXPECT_EQ(Mod(slot).proc.reboots, 0) << slot;
        }
    }
    // The shipped image still goes whole, under the identity its trailer has always given.
    UseScenario("{}");
    ShippedImage("Test_fpll_6G");
    Select(-1);
    rec.frames.clear();
    SelRbf_on_Modules_GH(1, ".\\Test_fpll_6G", 0, 255, 1);
    EXPECT_TRUE(Errors().empty());
    for (int slot = 0; slot < 8; ++slot) {
        EXPECT_EQ(Mod(slot).proc.store[0].name, "Test_fpll_6G^T9B^61139F7200000BC7.rbf.gz") << slot;
        EXPECT_EQ(Mod(slot).proc.store[0].data, sim::Digest::Of(good)) << slot;
    }
}

// What a module stores is what was checked. An image rewritten in place with its size and
// time kept (cp -p, or a file system of whole seconds within one second) is checked anew at
// its next transfer; a mended one goes again; and one rewritten while it goes out cannot
// change what goes out under its identity.
TEST_F(UpdateTest, AnImageRewrittenInPlaceIsCheckedAnewAndOnlyTheCheckedBytesGo) {
    const Bytes good = GzipPackage(3000, 8);
    Bytes bad = good;
    bad[1500] ^= 0x10;
    const fs::path img = work / "T9B.rbf.gz";
    const std::string id = IdOf("work", "T9B.rbf.gz", good);
    auto times = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(img.c_str(), &st), 0);
        return std::array<timespec, 2>{st.st_atim, st.st_mtim};
    };
    auto setTimes = [&](const std::array<timespec, 2>& t) {
        ASSERT_EQ(::utimensat(AT_FDCWD, img.c_str(), t.data(), 0), 0);
    };
    struct Case {
        const char* what;
        bool wholeSeconds;
    } cases[] = {{"time kept to the nanosecond", false}, {"rewritten within one whole second", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UseScenario("{}");
        Select(0);
        Write(img, good);
        auto t = times();
        if (c.wholeSeconds) {
            t[0].tv_nsec = t[1].tv_nsec = 0;
            setTimes(t);
        }
        ino_t inode = 0;
        {
            struct stat st {};
            ASSERT_EQ(::stat(img.c_str(), &st), 0);
            inode = st.st_ino;
        }
        ASSERT_EQ(TfRbfToSlot("T9B.rbf.gz"), 0);
        ASSERT_EQ(Mod(0).proc.store[0].data, sim::Digest::Of(good));
        Write(img, bad);
        setTimes(t);
        {
            struct stat st {};
            ASSERT_EQ(::stat(img.c_str(), &st), 0);
            ASSERT_EQ(st.st_ino, inode);
            ASSERT_EQ(st.st_mtim.tv_sec, t[1].tv_sec);
            ASSERT_EQ(st.st_mtim.tv_nsec, t[1].tv_nsec);
        }
        const int bells = Doorbells();
        AnswerErrors(1);
        EXPECT_EQ(TfRbfToSlot("T9B.rbf.gz"), kTfRefused);
        EXPECT_EQ(Errors(), std::vector<std::string>{"TfRbfToSlot Error - Image damaged: T9B.rbf.gz"});
        EXPECT_EQ(Doorbells(), bells);
        EXPECT_EQ(Mod(0).proc.store[0].data, sim::Digest::Of(good));
        EXPECT_TRUE(Mod(0).proc.store[1].name.empty());
        // Mended the same way, it goes again.
        Write(img, good);
        setTimes(t);
        EXPECT_EQ(TfRbfToSlot("T9B.rbf.gz"), 0);
        EXPECT_GT(Doorbells(), bells);
        EXPECT_EQ(Mod(0).proc.store[0].data, sim::Digest::Of(good));
        EXPECT_EQ(Errors().size(), 1u);
    }

    // Rewritten the moment its check is over (its identity line is the first thing printed
    // after it): the bytes checked still go, whole, under their own identity.
    struct Rewriter : ConsoleObserver {
        fs::path file;
        Bytes with;
        bool done = false;
        void CellWritten(int, int, const Cell&) override {
            if (done) return;
            done = true;
            Write(file, with);
        }
        void AllWritten() override {}
    } rewriter;
    rewriter.file = img;
    rewriter.with = bad;
    UseScenario("{}");
    Select(0);
    Write(img, good);
    Con().Reset();
    SetConsoleObserver(&rewriter);
    EXPECT_EQ(TfRbfToSlot("T9B.rbf.gz"), 0);
    SetConsoleObserver(nullptr);
    ASSERT_TRUE(rewriter.done);
    ASSERT_EQ(Read(img), bad);
    EXPECT_EQ(Mod(0).proc.store[0].name, id);
    EXPECT_EQ(Mod(0).proc.store[0].data, sim::Digest::Of(good));
    EXPECT_EQ(R(3), " Tf Success");
}

TEST_F(UpdateTest, UnsafeNamesAndBadImagesAreRefusedBeforeAnyCommand) {
    Write(work / "a b_T9B.tar.gz", Noise(10, 1));
    Write(work / "x;reboot.tar.gz", Noise(10, 1));
    const std::string longName = std::string(250, 'p') + ".tar.gz";
    Write(work / longName, Noise(10, 1));
    Write(work / "ok.bin", Noise(10, 1));
    Write(work / "bad name.rbf.gz", GzipPackage(100, 1));
    Write(work / "short.rbf.gz", Bytes(17, 0x1F));
    Write(work / "plain.rbf.gz", Noise(100, 9));
    const std::string longBase = std::string(40, 'L');
    Write(work / (longBase + ".rbf.gz"), GzipPackage(100, 1));
    Write(work / "my dir" / "T9B.rbf.gz", GzipPackage(100, 1));
    const std::string here = CurDir();
    struct Case {
        std::function<int()> run;
        std::string msg;
    } cases[] = {
        {[] { return LoadUpdScript("a b_T9B.tar.gz", 1); },
         "LoadUpdScript Error - File name not allowed: a b_T9B.tar.gz"},
        {[] { return LoadUpdScript("x;reboot.tar.gz", 1); },
         "LoadUpdScript Error - File name not allowed: x;reboot.tar.gz"},
        {[&] { return LoadUpdScript(longName, 1); },
         "LoadUpdScript Error - File name not allowed: " + longName},
        {[] { return UpdateFile("ok.bin", "data/app/qxr/../ok.bin", 5); },
         "UpdateFile Error - File name not allowed: ok.bin"},
        {[] { return TfRbfToSlot("bad name.rbf.gz"); },
         "TfRbfToSlot Error - File name not allowed: bad name.rbf.gz"},
        {[] { return TfRbfToSlot("short.rbf.gz"); }, "TfRbfToSlot Error - Not a gzip image: short.rbf.gz"},
        {[] { return TfRbfToSlot("plain.rbf.gz"); }, "TfRbfToSlot Error - Not a gzip image: plain.rbf.gz"},
        {[&] { return TfRbfToSlot(longBase + ".rbf.gz"); },
         "TfRbfToSlot Error - File name not allowed: " + longBase + ".rbf.gz"},
        {[&] {
             ChDir(here + "/my dir");
             const int r = TfRbfToSlot("T9B.rbf.gz");
             ChDir(here);
             return r;
         },
         "TfRbfToSlot Error - File name not allowed: my dir"},
    };
    Select(-1);
    for (auto& c : cases) {
        AnswerErrors(1);
        EXPECT_NE(c.run(), 0) << c.msg;
        ASSERT_FALSE(Errors().empty());
        const std::string shown = Errors().back();
        EXPECT_GT(shown.size(), 40u);
        if (c.msg.size() <= kMsgLineWidth) {
            EXPECT_EQ(shown, c.msg);
            continue;
        }
        // Longer than the message line: the routine at its start, the name's end at its end.
        EXPECT_LE(shown.size(), kMsgLineWidth);
        EXPECT_EQ(shown.substr(0, 11), c.msg.substr(0, 11)) << shown;
        EXPECT_EQ(shown.substr(shown.size() - 12), c.msg.substr(c.msg.size() - 12)) << shown;
    }
    EXPECT_EQ(Doorbells(), 0);
}

// A module that refuses a chunk is named once and left out of the rest of the transfer;
// the others take the whole of it, and the transfer ends failed.
TEST_F(UpdateTest, AChunkRefusedHalfWayLeavesOutItsModule) {
    UseScenario(R"({"modules": {"slots": {"2": {"refuse_chunk": 3}}}})");
    // An image: begin, two chunks taken, the third refused by slot 2; it gets no more
    // chunks and no end, the others store the image.
    Write(progDir / "Test_fpll_xG" / "T9B.rbf.gz", GzipPackage(2000, 5));
    gCodeSubDir = ".\\Test_fpll_xG";
    Select(-1);
    AnswerErrors(1);
    SelRbf_on_Modules_GH(1, gCodeSubDir, 0, 255, 1);
    // The refusal is said once; the module it named has no second message for its image.
    EXPECT_EQ(Errors(), std::vector<std::string>{"nMod=2 Cmd 0x27 Bad ACK: 0x02"});
    EXPECT_TRUE(Shown(" Tf Failed"));
    EXPECT_FALSE(Shown(" Tf Success"));
    for (int slot = 0; slot < 8; ++slot) {
        const bool left = slot == 2;
        EXPECT_EQ(Count(slot, kDprCmdFile, kDprFileTransfer, 0), left ? 3 : 4) << slot;
        EXPECT_EQ(Count(slot, kDprCmdFile, kDprFileTransfer, kTfEnd), left ? 0 : 1) << slot;
        EXPECT_EQ(Mod(slot).proc.store[0].name.empty(), left) << slot;
        // The module that failed is left out of the reboot; the others run their image.
        EXPECT_EQ(Count(slot, kDprCmdUpdate, kDprUpdReboot), left ? 0 : 1) << slot;
    }
    // A package: header chunks 1 and 2 taken, the first data chunk refused by slot 2: the
    // others run it and are asked to reboot, slot 2 is asked nothing more, and the upload
    // ends failed.
    for (int slot = 0; slot < 8; ++slot) Mod(slot).log.clear();
    Write(work / "pkg_T9B.tar.gz", GzipPackage(3000, 4));
    ChDir(work.string());
    Select(-1);
    AnswerErrors(1);
    EXPECT_EQ(LoadUpdScript("pkg_T9B.tar.gz", 1), kTfLeftOut);
    EXPECT_EQ(Errors().back(), "nMod=2 Cmd 0x22 Bad ACK: 0x02");
    EXPECT_EQ(R(5), " Request script execution... Failed");
    EXPECT_EQ(R(6), " Request Reboot");
    EXPECT_EQ(R(7), " Failed");
    EXPECT_EQ(RowOf("Success"), 0);
    for (int slot = 0; slot < 8; ++slot) {
        const bool left = slot == 2;
        EXPECT_EQ(Count(slot, kDprCmdUpdate, kDprUpdExecute), left ? 0 : 1) << slot;
        EXPECT_EQ(Count(slot, kDprCmdUpdate, kDprUpdReboot), left ? 0 : 1) << slot;
        EXPECT_EQ(Mod(slot).proc.files.empty(), left) << slot;
    }
}

TEST_F(UpdateTest, AFailedExecuteIsNeverASuccess) {
    UseScenario(R"({"modules": {"slots": {"6": {"refuse_execute": true}}}})");
    Write(work / "pkg_T9B.tar.gz", GzipPackage(700, 4));
    Select(-1);
    AnswerErrors(1);
    EXPECT_EQ(LoadUpdScript("pkg_T9B.tar.gz", 1), kTfLeftOut);
    EXPECT_EQ(R(5), " Request script execution... Failed");
    EXPECT_EQ(R(7), " Failed");
    EXPECT_EQ(RowOf("Success"), 0);
    // The modules that ran the package reboot into it; the one that refused is left alone.
    EXPECT_EQ(Count(0, kDprCmdUpdate, kDprUpdReboot), 1);
    EXPECT_EQ(Count(6, kDprCmdUpdate, kDprUpdReboot), 0);
    // A single module that refuses: nothing follows.
    int m = 6;
    VSelMod(m);
    ForgetFailures();
    AnswerErrors(1);
    EXPECT_EQ(LoadUpdScript("pkg_T9B.tar.gz", 1), kTfFailed);
    EXPECT_EQ(R(5), " Request script execution... Failed");
    EXPECT_EQ(R(6), " Failed");
    EXPECT_EQ(Count(6, kDprCmdUpdate, kDprUpdReboot), 0);
}

// ---- Image sets ------------------------------------------------------------------

TEST_F(UpdateTest, CheckOfASubDirectory) {
    const Bytes img = GzipPackage(100, 2);
    struct Case {
        const char* dir;
        std::vector<const char*> files;
        int dual, err;
        const char* msg;
    } cases[] = {
        {"One", {"T9B.rbf.gz"}, 0, 0, nullptr},
        {"All", {"T9B.rbf.gz", "T9B_D.rbf.gz", "T9B_E.rbf.gz"}, 0, 0, nullptr},
        {"Pair", {"T9B_D.rbf.gz", "T9B_E.rbf.gz"}, 1, 0, nullptr},
        {"Half", {"T9B_D.rbf.gz"}, -1, 1, "T9b_Check_DualRbf - No valid RBF file name in selected path"},
        {"Missing", {}, -1, 1, "T9b_Check_DualRbf - RBF Path does not exist: Missing"},
        {"..", {}, -1, 1, "T9b_Check_DualRbf - RBF Path does not exist: .."},
        {"One/..", {}, -1, 1, "T9b_Check_DualRbf - RBF Path does not exist: One/.."},
        {"", {}, -1, 1, "T9b_Check_DualRbf - No RBF Path in K7QCfg.cfg: set one with * (Update Menu)"},
    };
    for (const auto& c : cases) {
        for (const char* f : c.files) Write(progDir / c.dir / f, img);
        if (c.msg) AnswerErrors(1);
        int dual = 9, err = 9;
        T9b_Check_DualRbf(c.dir, dual, err);
        EXPECT_EQ(dual, c.dual) << c.dir;
        EXPECT_EQ(err, c.err) << c.dir;
        if (c.msg) {
            EXPECT_EQ(Errors().back(), c.msg);
        }
        if (c.err == 0) {
            EXPECT_EQ(CurDir(), (progDir / c.dir).string());
        }
    }
}

TEST_F(UpdateTest, AllSlotsCurrentSendNothing) {
    const std::string id = ShippedImage("Test_fpll_xG");
    UseScenario(R"({"modules": {"all": {"images": [")" + id + R"("], "fpga_name": ")" + id + R"("}}})");
    Select(-1);
    SelRbf_on_Modules_GH(1, ".\\Test_fpll_xG", 0, 255, 1);
    for (int slot = 0; slot < 8; ++slot) {
        EXPECT_EQ(Count(slot, kDprCmdFile, kDprFileTransfer), 0);
        EXPECT_EQ(Count(slot, kDprCmdFile, kDprFileSelect), 0);
        EXPECT_EQ(Mod(slot).proc.reboots, 0);
    }
    for (const char* label : {"Rbf not Present..........: ", "Dwl not Done.............: "}) {
        const int row = RowOf(label);
        ASSERT_GT(row, 0) << label;
        EXPECT_EQ(Cols(row, 28, 35), "00000000");
        EXPECT_EQ(CellAt(row, 28).fg, 10);
    }
    EXPECT_GT(RowOf("nMod7: Rbf  Downloaded=1  Present=1  EnUpd=1"), 0);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(UpdateTest, MissingImagesAreSentSelectedAndBootedAfterARedetection) {
    const std::string id = ShippedImage("Test_fpll_xG");
    UseScenario(R"({"modules": {"all": {"images": [")" + id + R"("], "fpga_name": ")" + id +
                R"("}, "slots": {"0": {"images": [], "fpga_name": "QZ27T_Sys.rbf"},
                                  "5": {"images": [], "fpga_name": "QZ27T_Sys.rbf"}}}})");
    gCurRbf = "QZ27T_Sys.rbf";
    Select(-1);
    SelRbf_on_Modules_GH(1, ".\\Test_fpll_xG", 0, 255, 1);
    EXPECT_TRUE(Errors().empty());
    const Bytes img = Read(progDir / "Test_fpll_xG" / "T9B.rbf.gz");
    for (int slot = 0; slot < 8; ++slot) {
        SCOPED_TRACE(slot);
        // One transfer by mask reached every slot; a slot that had the image keeps one copy.
        EXPECT_EQ(Count(slot, kDprCmdFile, kDprFileTransfer, kTfBegin), 1);
        EXPECT_EQ(Mod(slot).proc.store[0].name, id);
        EXPECT_EQ(Mod(slot).proc.store[0].data, sim::Digest::Of(img));
        EXPECT_TRUE(Mod(slot).proc.store[1].name.empty());
        EXPECT_EQ(Count(slot, kDprCmdFile, kDprFileSelect), slot == 0 || slot == 5 ? 1 : 0);
        EXPECT_EQ(Mod(slot).proc.reboots, 1);
        EXPECT_EQ(Mod(slot).proc.running, id);
    }
    EXPECT_EQ(gCurRbf, id);
    EXPECT_EQ(gModAct, 0xFF);
    EXPECT_GT(RowOf("Reboot"), 0);
}

TEST_F(UpdateTest, PresentButNotRunningIsSelectedAndRebootedOnlyWhenAllowed) {
    const std::string id = ShippedImage("Test_fpll_6G");
    for (int reboot : {1, 0}) {
        SCOPED_TRACE(reboot);
        UseScenario(R"({"modules": {"all": {"images": [")" + id + R"("]}}})");
        Select(-1);
        SelRbf_on_Modules_GH(reboot, ".\\Test_fpll_6G", 0, 255, 1);
        for (int slot = 0; slot < 8; ++slot) {
            EXPECT_EQ(Count(slot, kDprCmdFile, kDprFileTransfer), 0);
            EXPECT_EQ(Mod(slot).proc.selected, id);
            EXPECT_EQ(Mod(slot).proc.reboots, reboot);
            EXPECT_EQ(Mod(slot).proc.running, reboot == 1 ? id : "QZ27T_Sys.rbf");
        }
        EXPECT_EQ(Cols(RowOf("Dwl not Done"), 28, 35), "11111111");
    }
}

TEST_F(UpdateTest, DualSetFollowsTheEncoderPattern) {
    auto [dec, enc] = DualSet("Dual");
    UseScenario(R"({"modules": {"all": {"images": [")" + dec + R"(", ")" + enc + R"("]}}})");
    Select(-1);
    SelRbf_on_Modules_GH(1, ".\\Dual", 0x0F, 255, 1);
    EXPECT_TRUE(Errors().empty());
    for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(Mod(slot).proc.running, slot < 4 ? enc : dec) << slot;
    EXPECT_GT(RowOf("nMod3: Rbf_Enc  Downloaded=0  Present=1  EnUpd=1"), 0);
    EXPECT_GT(RowOf("nMod4: Rbf_Dec  Downloaded=0  Present=1  EnUpd=1"), 0);
    EXPECT_GT(RowOf("FpgaRbfConf requested: 00001111"), 0);
}

TEST_F(UpdateTest, DiscoverShowsWhatEachSlotRuns) {
    auto [dec, enc] = DualSet("Dual");
    UseScenario(R"({"modules": {"all": {"images": [")" + dec + R"(", ")" + enc + R"("], "fpga_name": ")" +
                enc + R"("}, "slots": {"3": {"fpga_name": "Other.rbf"}, "6": {"fpga_name": ")" + dec +
                R"("}, "7": {"images": [")" + enc + R"("]}}}})");
    Select(-1);
    int dual = -1, err = 0, missing = 0, changed = 0, encCur = 0;
    T9b_Check_DualRbf("Dual", dual, err);
    T9bDualRbf(dual, -1, 255, 1, 0, missing, changed, encCur);
    EXPECT_EQ(missing, 0x80);
    EXPECT_EQ(changed, 0x08);
    EXPECT_EQ(encCur, 0xB7);
    EXPECT_GT(RowOf("nMod3: Rbf_Enc_Present=1  Rbf_Dec_Present=1  Downloaded=None"), 0);
    EXPECT_GT(RowOf("nMod6: Rbf_Enc_Present=1  Rbf_Dec_Present=1  Downloaded=Rbf_Dec"), 0);
    EXPECT_GT(RowOf("nMod7: Rbf_Enc_Present=1  Rbf_Dec_Present=0  Downloaded=Rbf_Enc"), 0);
    const int row = RowOf("Dual Rbf Current Config..: 10110111");
    ASSERT_GT(row, 0);
    EXPECT_EQ(CellAt(row, 28).fg, 14);
    for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(Count(slot, kDprCmdFile, kDprFileSelect), 0);
}

// The survey's path line keeps to its row however deep the image directory lies: its
// end, which names the directory, is kept.
TEST_F(UpdateTest, CurrentPathIsCutToItsRow) {
    const std::string dir(36, 'D');
    Write(progDir / dir / "T9B.rbf.gz", GzipPackage(100, 2));
    int dual = -1, err = 0;
    T9b_Check_DualRbf(dir, dual, err);
    ASSERT_EQ(err, 0);
    ASSERT_GT(CurDir().size() + 14, 80u);
    Cls();
    int missing = 0, changed = 0, encCur = 0;
    T9bDualRbf(dual, 0, 0x01, 1, 0, missing, changed, encCur);
    const int row = RowOf("Current Path: ");
    ASSERT_GT(row, 0);
    EXPECT_EQ(R(row), "Current Path: ..." + CurDir().substr(CurDir().size() - 62));
    EXPECT_EQ(R(row + 1), "");
    EXPECT_EQ(R(row - 1), "T9bDualRbf: 0");
}

// A query the module never answered must not read as "present and running": it counts
// as missing, its line shows what was not read, and its time-out is the only message.
TEST_F(UpdateTest, AnUnansweredPresenceQueryCountsAsMissing) {
    Write(progDir / "Sdir" / "T9B.rbf.gz", GzipPackage(100, 2));
    ASSERT_TRUE(ChDir((progDir / "Sdir").string()));
    std::string id;
    ASSERT_EQ(RbfImageId("t", "T9B.rbf.gz", id), 0);
    UseScenario(R"({"modules": {"all": {"images": [")" + id + R"("], "fpga_name": ")" + id +
                R"("}, "slots": {"4": {"never_ack": true}}}})");
    Select(-1);
    AnswerErrors(1);
    SelRbf_on_Modules_GH(1, ".\\Sdir", 0, 255, 1);
    EXPECT_EQ(Errors(), std::vector<std::string>{"nMod=4 Cmd 0x27: ACK time out!"});
    EXPECT_EQ(keys.Pending(), 0u);
    EXPECT_GT(RowOf("nMod4: Rbf  Downloaded=-  Present=-  EnUpd=1"), 0);
    EXPECT_GT(RowOf("nMod3: Rbf  Downloaded=1  Present=1  EnUpd=1"), 0);
    EXPECT_EQ(Cols(RowOf("Rbf not Present"), 28, 35), "00010000");
    EXPECT_EQ(CellAt(RowOf("Rbf not Present"), 28).fg, 12);
    for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(Mod(slot).proc.reboots, 0);
}

// ---- The menu --------------------------------------------------------------------

class UpdateMenuTest : public UpdateTest {
protected:
    void SetUp() override {
        UpdateTest::SetUp();
        id = ShippedImage("Test_fpll_xG");
        gCodeSubDir = ".\\Test_fpll_xG";
        gModAct = 0xFF;
        gDprPage = gDprAccType = -1;
        VSetDprAccType(1);
    }
    void Menu() { RunUntilKeysRunOut(UpdateMenu); }
    std::string id;
};

TEST_F(UpdateMenuTest, ScreenAndPatterns) {
    gFpgaRbfConf = 5;
    keys.Type("m");
    keys.TypeText("1010\r");
    keys.Type("e");
    keys.TypeText("\r");
    keys.Type(KeyF3);
    Menu();
    EXPECT_EQ(R(1).substr(0, 43), "Update Menu     gCodeSubDir$= Test_fpll_xG");
    EXPECT_EQ(CellAt(1, 31).fg, 10);
    EXPECT_EQ(R(19), " <R> Reboot");
    EXPECT_EQ(R(20), "");
    EXPECT_EQ(CellAt(14, 3).ch, '*');
    EXPECT_EQ(CellAt(14, 3).fg, 14);
    EXPECT_EQ(Cols(15, 40, 47), "00001010");
    EXPECT_EQ(Cols(16, 40, 47), "00000000");
    EXPECT_EQ(gFpgaRbfConf, 0);
    // All modules at entry, slot 3 after F3.
    EXPECT_NE(rec.FindRow(4, "Select Module 1-8: *"), nullptr);
    EXPECT_EQ(Cols(4, 48, 75), "<F1-F9> Select Module 1-8: 3");
    EXPECT_EQ(CellAt(4, 48).fg, 14);
}

TEST_F(UpdateMenuTest, ConfirmationsOfApplyAndClearAll) {
    struct Case {
        const char* key;
        const char* answer;
        bool acted;
        const char* slot = "0";
    } cases[] = {{"A", "y", true},       {"A", "Y", true}, {"A", "n", false},
                 {"A", "Y", false, "5"}, // a free slot
                 {"T", "y", false},      {"T", "Y", true}, {"T", "", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.answer);
        UseScenario(R"({"modules": {"all": {"images": [")" + id + R"("]}}})");
        gDprPage = gDprAccType = -1;
        VSetDprAccType(1);
        keys.Type(c.key);
        if (std::string(c.key) == "A") keys.TypeText(std::string(c.slot) + "\r");
        keys.TypeText(std::string(c.answer) + "\r");
        if (std::string(c.key) == "T" && c.acted) keys.Type(" ");
        rec.frames.clear();
        Menu();
        if (std::string(c.key) == "A") {
            EXPECT_EQ(Mod(2).proc.selected, c.acted ? id : "DEFAULT");
            EXPECT_EQ(Count(2, kDprCmdFile, kDprFileSelect), c.acted ? 1 : 0);
        } else {
            EXPECT_EQ(Mod(2).proc.store[0].name.empty(), c.acted);
            EXPECT_EQ(Shown("Clear Done"), c.acted);
        }
    }
}

// U reboots every module that ran the file: one that refused the execute is named once and
// left out, and the others come back running; with no module reached nothing is rebooted.
TEST_F(UpdateMenuTest, UpdateFileRebootsEveryModuleThatRanIt) {
    struct Case {
        const char* what;
        const char* json;
        int select; // -1: all modules; else the slot chosen with its F key
        int rebooted;
        size_t errors;
    } cases[] = {
        {"all answer", "{}", -1, 0xFF, 0},
        {"slot 1 refuses", R"({"modules": {"slots": {"1": {"refuse_execute": true}}}})", -1, 0xFD, 1},
        {"the one selected refuses", R"({"modules": {"slots": {"1": {"refuse_execute": true}}}})", 1, 0, 1},
    };
    const std::array<const std::string*, 8> fKeys = {&KeyF1, &KeyF2, &KeyF3, &KeyF4,
                                                     &KeyF5, &KeyF6, &KeyF7, &KeyF8};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UseScenario(c.json);
        gDprPage = gDprAccType = -1;
        VSetDprAccType(1);
        const Bytes pkg = Noise(1200, 8);
        Write(progDir / "Test_fpll_xG" / "codec_T9B.tar.gz", pkg);
        rec.frames.clear();
        if (c.select >= 0) keys.Type(*fKeys[c.select]);
        keys.Type("u");
        keys.Type(KeyEnter); // the only package in the image directory
        AnswerErrors(static_cast<int>(c.errors));
        Menu();
        const auto errors = Errors();
        ASSERT_EQ(errors.size(), c.errors);
        for (const auto& e : errors) EXPECT_TRUE(EndsWith(e, "nMod=1 Cmd 0x22 Bad ACK: 0x02")) << e;
        EXPECT_TRUE(Shown(" Time Elapsed: 0"));
        // Past the reboot: every module answers again, those rebooted running the file's
        // successor, the one left out never asked to reboot.
        SleepMsFixed(2500);
        ForgetFailures();
        for (int slot = 0; slot < 8; ++slot) {
            const bool rebooted = c.rebooted >> slot & 1;
            EXPECT_EQ(Count(slot, kDprCmdUpdate, kDprUpdReboot), rebooted ? 1 : 0) << slot;
            int m = slot;
            VSelMod(m);
            std::string name;
            VGetCurFpgaName(name);
            EXPECT_TRUE(gDprStatus.Ok()) << slot;
            EXPECT_EQ(Mod(slot).proc.reboots, rebooted ? 1 : 0) << slot;
            if (c.select < 0 && slot != 1) {
                EXPECT_EQ(Mod(slot).proc.files["data/app/qxr/codec_T9B.tar.gz"], sim::Digest::Of(pkg))
                    << slot;
            }
        }
    }
}

// One key of the menu, one message per failure: a package every module refuses names them
// all in one message; a module that hangs in the middle of an image costs one time-out.
// Neither is ever reported as a success, and no module is rebooted.
TEST_F(UpdateMenuTest, FailuresOfOneKeyCostOneMessageAndNoSuccess) {
    struct Case {
        const char* json;
        const char* key;
        int hangSlot, hangAfter;
        std::vector<std::string> errors;
    } cases[] = {
        {R"({"modules": {"all": {"refuse_chunk": 3}}})",
         "u",
         -1,
         0,
         {"nMod=0,1,2,3,4,5,6,7 Cmd 0x22 Bad ACK: 0x02"}},
        // The survey's query, the transfer's begin and two chunks, then nothing.
        // The others still take the image and are rebooted into it; the one that hung has
        // no second message and is left out.
        {"{}", "g", 3, 4, {"nMod=3 Cmd 0x27: ACK time out!"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        UseScenario(c.json);
        gDprPage = gDprAccType = -1;
        VSetDprAccType(1);
        if (c.hangSlot >= 0) Mod(c.hangSlot).StopAckAfter(c.hangAfter);
        Write(progDir / "Test_fpll_xG" / "codec_T9B.tar.gz", GzipPackage(3000, 4));
        rec.frames.clear();
        keys.Type(c.key);
        if (std::string(c.key) == "u") keys.Type(KeyEnter); // the package
        AnswerErrors(static_cast<int>(c.errors.size()));
        const uint64_t answered = KeysRead() - ActionKeys();
        Menu();
        EXPECT_EQ(KeysRead() - ActionKeys() - answered, c.errors.size());
        // (A message is shown over the report: a character of it may stand before.)
        const auto errors = Errors();
        ASSERT_EQ(errors.size(), c.errors.size());
        for (size_t i = 0; i < errors.size(); ++i) EXPECT_TRUE(EndsWith(errors[i], c.errors[i])) << errors[i];
        EXPECT_FALSE(Shown(" Success")); // (" Success", " Tf Success")
        for (int slot = 0; slot < 8; ++slot) {
            const int reboots = c.hangSlot >= 0 && slot != c.hangSlot ? 1 : 0;
            EXPECT_EQ(Count(slot, kDprCmdUpdate, kDprUpdReboot), reboots) << slot;
            EXPECT_EQ(Mod(slot).proc.reboots, reboots) << slot;
        }
    }
    // The module that hung keeps no half image; the others took the whole of it.
    for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(Mod(slot).proc.store[0].name.empty(), slot == 3) << slot;
}

// A package whose name holds a line feed and a tab, chosen with L and with U: every line
// and message that names it shows it written out, and no row gets the rest of the name.
TEST_F(UpdateMenuTest, ANameWithControlCharactersIsWrittenOutOnEveryLine) {
    const std::string name = "a\n\tb_T9B.tar.gz", shown = "a\\n\\tb_T9B.tar.gz";
    Write(progDir / "Test_fpll_xG" / name, GzipPackage(1200, 5));
    for (const char* key : {"l", "u"}) {
        SCOPED_TRACE(key);
        rec.frames.clear();
        keys.Type(key);
        keys.Type(KeyEnter); // the only package in the image directory
        AnswerErrors(1);
        Menu();
        for (const auto& f : rec.frames) {
            for (int row = 1; row <= 25; ++row) {
                const std::string text = f.con.RowText(row);
                EXPECT_EQ(text.find_first_of("\n\t"), std::string::npos) << row << ": " << text;
                EXPECT_NE(text.rfind("tb_T9B", 0), 0u) << row << ": " << text;
            }
        }
        if (std::string(key) == "l") {
            EXPECT_TRUE(Shown("Script name: a\\n\\tb.sh"));
            EXPECT_TRUE(Shown("Using  file: " + shown));
            EXPECT_EQ(Errors(),
                      std::vector<std::string>{"LoadUpdScript Error - File name not allowed: " + shown});
        } else {
            EXPECT_TRUE(Shown("Updating file " + shown + " to "));
            EXPECT_EQ(Errors(),
                      std::vector<std::string>{"UpdateFile Error - File name not allowed: " + shown});
        }
    }
}

TEST_F(UpdateMenuTest, SubDirectoryChoiceIsSavedAndChecked) {
    fs::create_directories(progDir / "Codes");
    ResetFileSelMemory();
    keys.Type("*");
    keys.Type(KeyEsc); // nothing chosen: the same directory, checked again
    keys.Type("*");
    keys.Type("C");
    keys.Type(KeyEnter);
    AnswerErrors(1);
    Menu();
    EXPECT_EQ(gCodeSubDir, ".\\Codes");
    std::ifstream cfg(cfgDir / "K7QCfg.cfg", std::ios::binary);
    std::string line;
    std::getline(cfg, line);
    EXPECT_EQ(line, "@CODECSUBDIR:Sz:.\\Codes\r");
    const auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(EndsWith(errors[0], "T9b_Check_DualRbf - No valid RBF file name in selected path"));
    EXPECT_EQ(Cols(1, 31, 35), "Codes");
}

} // namespace
} // namespace k7q::test
