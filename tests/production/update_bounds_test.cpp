// Images and packages within what a module takes: a file past a module's work area is refused
// before it is read, one that inflates past its bound is refused when its check reaches it,
// and a long check says on the message line that it is working.
#include "hwaccess/dprdefs.h"
#include "hwaccess/mbx_fixture.h"
#include "platform/files.h"
#include "production/fpgaimage.h"
#include "production/update.h"

#include <cerrno>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace k7q::test {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kMiB = int64_t{1} << 20;

class UpdateBoundsTest : public MailboxTest {
protected:
    void SetUp() override {
        MailboxTest::SetUp();
        work = progDir / "Work";
        fs::create_directories(work);
        fs::current_path(work);
    }

    // A gzip member of n MiB of zeros, made without deflating them all: the compressed MiB,
    // ended on a byte by a full flush, stands for each of them.
    static std::string ZerosMember(int n) {
        static const std::string oneMiB = [] {
            const std::vector<unsigned char> zeros(kMiB, 0);
            std::vector<unsigned char> out(64 * 1024);
            z_stream zs{};
            EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
            zs.next_in = const_cast<unsigned char*>(zeros.data());
            zs.avail_in = static_cast<uInt>(zeros.size());
            zs.next_out = out.data();
            zs.avail_out = static_cast<uInt>(out.size());
            EXPECT_EQ(deflate(&zs, Z_FULL_FLUSH), Z_OK);
            deflateEnd(&zs);
            return std::string(reinterpret_cast<const char*>(out.data()), out.size() - zs.avail_out);
        }();
        static const uLong crcOfMiB = [] {
            const std::vector<unsigned char> zeros(kMiB, 0);
            return crc32(0, zeros.data(), static_cast<uInt>(zeros.size()));
        }();
        std::string m = {'\x1F', '\x8B', '\x08', '\0', '\0', '\0', '\0', '\0', '\0', '\x03'};
        uLong crc = crc32(0, nullptr, 0);
        for (int i = 0; i < n; ++i) {
            m += oneMiB;
            crc = crc32_combine(crc, crcOfMiB, kMiB);
        }
        m += std::string{'\x03', '\0'}; // the final, empty block
        for (const uint64_t v : {uint64_t{crc}, static_cast<uint64_t>(n) * kMiB})
            for (int i = 0; i < 4; ++i) m += static_cast<char>(v >> (8 * i) & 0xFF);
        return m;
    }
    static void Put(const fs::path& p, const std::string& bytes) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // A file of that length without its bytes on the disk.
    static void Sparse(const fs::path& p, int64_t length) {
        Put(p, "");
        ASSERT_EQ(::truncate(p.c_str(), length), 0);
    }
    // Mailbox commands of the update channel and of image transfers any module acted on.
    int Sends() {
        int n = 0;
        for (int slot = 0; slot < 8; ++slot)
            for (const auto& r : Mod(slot).log)
                n += r.cmd == kDprCmdUpdate || (r.cmd == kDprCmdFile && r.p1 == kDprFileTransfer);
        return n;
    }
    fs::path work;
};

// The update menu with an image set whose image inflates past its bound: the check at the
// menu's entry and the transfer key each refuse it with one message, after a note on the
// message line that counts what was inflated; no module gets a byte.
TEST_F(UpdateBoundsTest, AnImageInflatingPastItsBoundIsRefusedAndTheCheckShowsItIsWorking) {
    Put(progDir / "Bomb" / "T9B.rbf.gz", ZerosMember(257));
    gCodeSubDir = ".\\Bomb";
    VSetDprAccType(1);
    Select(-1);
    keys.Type(" "); // the entry's message
    keys.Type("f");
    keys.Type(KeyEnter); // the only image of the set's directory
    keys.Type(" ");
    RunUntilKeysRunOut(UpdateMenu);
    const std::string why = " Error - Image inflates past 256 MiB: T9B.rbf.gz";
    EXPECT_EQ(Errors(), (std::vector<std::string>{"T9b_Check_DualRbf" + why, "TfRbfToSlot" + why}));
    EXPECT_NE(rec.FindRow(24, " Checking T9B.rbf.gz: 16 MiB inflated"), nullptr);
    EXPECT_NE(rec.FindRow(24, " Checking T9B.rbf.gz: 256 MiB inflated"), nullptr);
    EXPECT_EQ(rec.FindRow(24, " Checking T9B.rbf.gz: 272 MiB inflated"), nullptr);
    EXPECT_EQ(Sends(), 0);
    for (int slot = 0; slot < 8; ++slot) EXPECT_TRUE(Mod(slot).proc.store[0].name.empty()) << slot;
    // An image that inflates to its bound exactly is whole; the note goes with its check.
    Put(progDir / "Bomb" / "T9B.rbf.gz", ZerosMember(256));
    ASSERT_TRUE(ChDir((progDir / "Bomb").string()));
    rec.frames.clear();
    std::string id;
    EXPECT_EQ(RbfImageId("t", "T9B.rbf.gz", id), 0);
    EXPECT_EQ(id.substr(id.size() - 15), "10000000.rbf.gz");
    EXPECT_NE(rec.FindRow(24, " Checking T9B.rbf.gz: 256 MiB inflated"), nullptr);
    EXPECT_EQ(Row(24), std::string(80, ' '));
}

// The bound holds for all a package inflates to, its members together.
TEST_F(UpdateBoundsTest, APackageInflatingPastItsBoundInAllIsRefused) {
    Put(work / "bomb_T9B.tar.gz", ZerosMember(129) + ZerosMember(128));
    Select(-1);
    AnswerErrors(1);
    EXPECT_EQ(LoadUpdScript("bomb_T9B.tar.gz", 1), kTfRefused);
    EXPECT_EQ(Errors(), std::vector<std::string>{
                            "LoadUpdScript Error - Package inflates past 256 MiB: bomb_T9B.tar.gz"});
    EXPECT_EQ(Sends(), 0);
}

// A file longer than a module's work area could never arrive whole: it is refused with one
// message before it is read (a file of 4 GiB and some bytes included); only a plain file is
// read, and a pipe or a directory of the name is refused as not a plain file.
TEST_F(UpdateBoundsTest, FilesPastTheWorkAreaOrNotPlainAreRefusedUnread) {
    const int64_t area = 64 * kMiB;
    struct Case {
        const char* what;
        int64_t length; // -1: a directory, -2: a pipe
        std::function<int()> run;
        int result;
        const char* message; // "": none
        const char* line;    // a line the screen shows
    } cases[] = {
        {"image past the area", area + 1, [] { return TfRbfToSlot("T9B.rbf.gz"); }, kTfRefused,
         "TfRbfToSlot Error - Image larger than 64 MiB: T9B.rbf.gz", ""},
        {"image of 4 GiB and ten bytes", (int64_t{1} << 32) + 10, [] { return TfRbfToSlot("T9B.rbf.gz"); },
         kTfRefused, "TfRbfToSlot Error - Image larger than 64 MiB: T9B.rbf.gz", ""},
        {"image filling the area, read and checked", area, [] { return TfRbfToSlot("T9B.rbf.gz"); },
         kTfRefused, "TfRbfToSlot Error - Not a gzip image: T9B.rbf.gz", ""},
        {"set's image past the area", area + 1,
         [] {
             int dual = 0, err = 0;
             T9b_Check_DualRbf("Work", dual, err);
             return err == 1 && dual == -1 ? kTfRefused : 0;
         },
         kTfRefused, "T9b_Check_DualRbf Error - Image larger than 64 MiB: T9B.rbf.gz", ""},
        {"package and its header past the area", area - kUpdHdrLen + 1,
         [] { return LoadUpdScript("big_T9B.tar.gz", 1); }, kTfRefused,
         "LoadUpdScript Error - Package larger than 65535 KiB: big_T9B.tar.gz", ""},
        {"plain file and its header past the area", area - kUpdHdrLen + 1,
         [] { return UpdateFile("big_T9B.tar.gz", "data/app/qxr/big_T9B.tar.gz", kUpdTypeFile); }, kTfRefused,
         "UpdateFile Error - File larger than 65535 KiB: big_T9B.tar.gz", ""},
        {"a directory", -1, [] { return LoadUpdScript("big_T9B.tar.gz", 1); }, kTfRefused,
         "LoadUpdScript Error - big_T9B.tar.gz: not a plain file (a directory)", ""},
        {"a pipe", -2, [] { return LoadUpdScript("big_T9B.tar.gz", 1); }, kTfRefused,
         "LoadUpdScript Error - big_T9B.tar.gz: not a plain file (a pipe)", ""},
        {"an image pipe", -2, [] { return TfRbfToSlot("T9B.rbf.gz"); }, kTfRefused,
         "TfRbfToSlot Error - T9B.rbf.gz: not a plain file (a pipe)", ""},
    };
    // Every routine finds its file as its name says.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"T9B.rbf.gz", "big_T9B.tar.gz"}) {
            const fs::path p = work / name;
            fs::remove_all(p);
            if (c.length == -1)
                fs::create_directory(p);
            else if (c.length == -2)
                ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
            else
                Sparse(p, c.length);
        }
        ASSERT_TRUE(ChDir(work.string()));
        Select(-1);
        Con().Reset();
        rec.frames.clear();
        AnswerErrors(*c.message ? 1 : 0);
        EXPECT_EQ(c.run(), c.result);
        EXPECT_EQ(Errors(), *c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        rec.Finish();
        EXPECT_TRUE(!*c.line || rec.Anywhere(c.line));
        EXPECT_EQ(keys.Pending(), 0u);
        EXPECT_EQ(Sends(), 0);
    }
}

} // namespace
} // namespace k7q::test
