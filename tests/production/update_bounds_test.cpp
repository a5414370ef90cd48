// Images and packages within their bounds: a file past 256 MiB is refused before it is read,
// one that inflates past 1 GiB is refused when its check reaches it, each refusal naming the
// file's length and the bound, and a long check says on the message line that it is working.
#include "hwaccess/dprdefs.h"
#include "hwaccess/mbx_fixture.h"
#include "platform/files.h"
#include "production/fpgaimage.h"
#include "production/update.h"
#include "support/gzipmembers.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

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
    const std::string bomb = GzipZerosMember(1025);
    Put(progDir / "Bomb" / "T9B.rbf.gz", bomb);
    gCodeSubDir = ".\\Bomb";
    VSetDprAccType(1);
    Select(-1);
    keys.Type(" "); // the entry's message
    keys.Type("f");
    keys.Type(KeyEnter); // the only image of the set's directory
    keys.Type(" ");
    RunUntilKeysRunOut(UpdateMenu);
    const std::string why =
        " Error - " + std::to_string(bomb.size()) + " bytes inflate past 1 GiB: T9B.rbf.gz";
    EXPECT_EQ(Errors(), (std::vector<std::string>{"T9b_Check_DualRbf" + why, "TfRbfToSlot" + why}));
    EXPECT_NE(rec.FindRow(24, " Checking T9B.rbf.gz: 16 MiB inflated"), nullptr);
    EXPECT_NE(rec.FindRow(24, " Checking T9B.rbf.gz: 1024 MiB inflated"), nullptr);
    EXPECT_EQ(rec.FindRow(24, " Checking T9B.rbf.gz: 1040 MiB inflated"), nullptr);
    EXPECT_EQ(Sends(), 0);
    for (int slot = 0; slot < 8; ++slot) EXPECT_TRUE(Mod(slot).proc.store[0].name.empty()) << slot;
    // An image that inflates to its bound exactly is whole; the note goes with its check.
    Put(progDir / "Bomb" / "T9B.rbf.gz", GzipZerosMember(1024));
    ASSERT_TRUE(ChDir((progDir / "Bomb").string()));
    rec.frames.clear();
    std::string id;
    EXPECT_EQ(RbfImageId("t", "T9B.rbf.gz", id), 0);
    EXPECT_EQ(id.substr(id.size() - 15), "40000000.rbf.gz");
    EXPECT_NE(rec.FindRow(24, " Checking T9B.rbf.gz: 1024 MiB inflated"), nullptr);
    EXPECT_EQ(Row(24), std::string(80, ' '));
}

// The bound holds for all a package inflates to, its members together; a package of 6 GiB
// inflated is refused as soon as its check passes the bound, in a few seconds.
TEST_F(UpdateBoundsTest, APackageInflatingPastItsBoundInAllIsRefusedWithinSeconds) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {{"two members of 513 and 512 MiB", GzipZerosMember(513) + GzipZerosMember(512)},
                 {"one member of 6 GiB", GzipZerosMember(6 << 10)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put(work / "bomb_T9B.tar.gz", c.bytes);
        Select(-1);
        rec.frames.clear();
        AnswerErrors(1);
        // The processor time it took, whatever else the machine runs.
        const std::clock_t t0 = std::clock();
        EXPECT_EQ(LoadUpdScript("bomb_T9B.tar.gz", 1), kTfRefused);
        EXPECT_LT(static_cast<double>(std::clock() - t0) / CLOCKS_PER_SEC, 10.0);
        EXPECT_EQ(Errors(),
                  std::vector<std::string>{"LoadUpdScript Error - " + std::to_string(c.bytes.size()) +
                                           " bytes inflate past 1 GiB: bomb_T9B.tar.gz"});
        EXPECT_EQ(Sends(), 0);
    }
}

// A file past the bound is refused with one message naming its length before it is read (a
// file of 4 GiB and some bytes included); one at the bound is read and checked. Only a plain
// file is read, and a pipe or a directory of the name is refused as not a plain file; a file
// the system will not open is refused with its reason, never taken for a missing one.
TEST_F(UpdateBoundsTest, FilesPastTheBoundOrNotPlainAreRefusedUnread) {
    const int64_t bound = 256 * kMiB;
    RefusedNames refused;
    struct Case {
        const char* what;
        int64_t length; // -1: a directory, -2: a pipe, -3: a file it may not open
        std::function<int()> run;
        int result;
        const char* message; // "": none
        const char* line;    // a line the screen shows
    } cases[] = {
        {"image past the bound", bound + 1, [] { return TfRbfToSlot("T9B.rbf.gz"); }, kTfRefused,
         "TfRbfToSlot Error - 268435457 bytes, over 256 MiB: T9B.rbf.gz", ""},
        {"image of 4 GiB and ten bytes", (int64_t{1} << 32) + 10, [] { return TfRbfToSlot("T9B.rbf.gz"); },
         kTfRefused, "TfRbfToSlot Error - 4294967306 bytes, over 256 MiB: T9B.rbf.gz", ""},
        {"image at the bound, read and checked", bound, [] { return TfRbfToSlot("T9B.rbf.gz"); }, kTfRefused,
         "TfRbfToSlot Error - Not a gzip image: T9B.rbf.gz", ""},
        {"set's image past the bound", bound + 1,
         [] {
             int dual = 0, err = 0;
             T9b_Check_DualRbf("Work", dual, err);
             return err == 1 && dual == -1 ? kTfRefused : 0;
         },
         kTfRefused, "T9b_Check_DualRbf Error - 268435457 bytes, over 256 MiB: T9B.rbf.gz", ""},
        {"package past the bound", bound + 1, [] { return LoadUpdScript("big_T9B.tar.gz", 1); }, kTfRefused,
         "LoadUpdScript Error - 268435457 bytes, over 256 MiB: big_T9B.tar.gz", ""},
        {"plain file past the bound", bound + 1,
         [] { return UpdateFile("big_T9B.tar.gz", "data/app/qxr/big_T9B.tar.gz", kUpdTypeFile); }, kTfRefused,
         "UpdateFile Error - 268435457 bytes, over 256 MiB: big_T9B.tar.gz", ""},
        {"a directory", -1, [] { return LoadUpdScript("big_T9B.tar.gz", 1); }, kTfRefused,
         "LoadUpdScript Error - big_T9B.tar.gz: not a plain file (a directory)", ""},
        {"a pipe", -2, [] { return LoadUpdScript("big_T9B.tar.gz", 1); }, kTfRefused,
         "LoadUpdScript Error - big_T9B.tar.gz: not a plain file (a pipe)", ""},
        {"an image pipe", -2, [] { return TfRbfToSlot("T9B.rbf.gz"); }, kTfRefused,
         "TfRbfToSlot Error - T9B.rbf.gz: not a plain file (a pipe)", ""},
        {"an image it may not open", -3, [] { return TfRbfToSlot("T9B.rbf.gz"); }, kTfRefused,
         "TfRbfToSlot Error - T9B.rbf.gz: Permission denied", ""},
        {"a package it may not open", -3, [] { return LoadUpdScript("big_T9B.tar.gz", 1); }, kTfRefused,
         "LoadUpdScript Error - big_T9B.tar.gz: Permission denied", ""},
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
                Sparse(p, std::max<int64_t>(c.length, 1));
        }
        refused.Set(c.length == -3 ? std::vector<std::string>{"T9B.rbf.gz", "big_T9B.tar.gz"}
                                   : std::vector<std::string>{});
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
