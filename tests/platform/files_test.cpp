#include "platform/files.h"

#include "support/fixture.h"

#include <algorithm>
#include <fstream>
#include <sys/stat.h>

namespace k7q::test {
namespace {

namespace fs = std::filesystem;
using FilesTest = K7qTest;

std::vector<std::string> Names(const std::vector<DirEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    std::sort(out.begin(), out.end());
    return out;
}

int AttrOf(const std::vector<DirEntry>& entries, const std::string& name) {
    for (const auto& e : entries)
        if (e.name == name) return e.attr;
    return -1;
}

TEST_F(FilesTest, WildcardsFollowTheProgramsPatterns) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.hex", "A.HEX", true},
        {"*.HEX", "a.b.hex", true},
        {"*.hex", "a.hexx", false},
        {"*.*", "noext", true},
        {"*.*", "a.b", true},
        {"rec?.bin", "REC1.BIN", true},
        {"rec?.bin", "REC10.BIN", false},
        {"abc.*", "ABC", true},
        {"*.", "noext", true},
        {"*.", "a.b", false},
        {"*", ".hidden", true},
        {"x*y*z", "xAAyBBz", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(FilesTest, ListingSkipsEntriesWithAttributesOutsideTheMask) {
    fs::create_directories(tmp / "Sub");
    fs::create_directories(tmp / ".hiddendir");
    std::ofstream(tmp / "plain.BIN") << "x";
    std::ofstream(tmp / ".secret.bin") << "x";
    std::ofstream(tmp / "locked.bin") << "x";
    fs::permissions(tmp / "locked.bin",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    ASSERT_EQ(::mkfifo((tmp / "pipe.bin").c_str(), 0600), 0);

    // Archive alone: plain files only.
    EXPECT_EQ(Names(ListDir("*.bin", fattr::Archive)), (std::vector<std::string>{"plain.BIN"}));
    // Read-only and hidden let those in; a pipe never shows.
    auto all = ListDir("*.bin", fattr::ReadOnly | fattr::Hidden | fattr::System | fattr::Archive);
    EXPECT_EQ(Names(all), (std::vector<std::string>{".secret.bin", "locked.bin", "plain.BIN"}));
    EXPECT_EQ(AttrOf(all, "locked.bin"), fattr::ReadOnly);
    EXPECT_EQ(AttrOf(all, ".secret.bin"), fattr::Hidden);
    // Directories, with "." and ".." below the root.
    auto dirs = ListDir("*.*", 0x3F);
    EXPECT_EQ(AttrOf(dirs, "."), fattr::Directory);
    EXPECT_EQ(AttrOf(dirs, ".."), fattr::Directory);
    EXPECT_EQ(AttrOf(dirs, "Sub"), fattr::Directory);
    EXPECT_EQ(AttrOf(dirs, ".hiddendir"), fattr::Directory | fattr::Hidden);
    EXPECT_EQ(AttrOf(ListDir("/*", fattr::Directory), ".."), -1); // the root has no parent entry
    // A directory part of the pattern is found without regard to case.
    std::ofstream(tmp / "Sub" / "in.dat") << "x";
    EXPECT_EQ(Names(ListDir("SUB/*.DAT", fattr::Archive)), (std::vector<std::string>{"in.dat"}));
    EXPECT_TRUE(ListDir("nodir/*.*", 0x3F).empty());
}

TEST_F(FilesTest, FileExistsCountsOnlyVisiblePlainFiles) {
    std::ofstream(tmp / "Data.BIN") << "x";
    std::ofstream(tmp / ".hidden.bin") << "x";
    fs::create_directories(tmp / "dir.bin");
    EXPECT_TRUE(FileExists("data.bin"));
    EXPECT_FALSE(FileExists("*.bin")); // a pattern never exists
    EXPECT_FALSE(FileExists("Data.BI?"));
    EXPECT_FALSE(FileExists(".hidden.bin"));
    EXPECT_FALSE(FileExists("dir.bin"));
    EXPECT_FALSE(FileExists(""));
}

TEST_F(FilesTest, AtomicWriteKeepsPermissionsAndRefusesReadOnlyFiles) {
    std::ofstream(tmp / "Keep.prm") << "old\r\n";
    fs::permissions(tmp / "Keep.prm", fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(WriteLinesAtomic("keep.prm", {"a", "b"}));
    EXPECT_EQ(fs::status(tmp / "Keep.prm").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    std::ifstream in(tmp / "Keep.prm", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "a\r\nb\r\n");
    EXPECT_FALSE(fs::exists(tmp / "keep.prm"));

    // Marked read-only: left as it is, whoever runs the program.
    fs::permissions(tmp / "Keep.prm", fs::perms::owner_read | fs::perms::group_read);
    EXPECT_FALSE(WriteLinesAtomic("Keep.prm", {"new"}));
    std::ifstream again(tmp / "Keep.prm", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), "a\r\nb\r\n");
    EXPECT_FALSE(fs::exists(tmp / "Keep.prm.tmp~"));
}

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST_F(FilesTest, RewriteKeepsLinksAndWorksInReadOnlyDirectories) {
    const auto rw = fs::perms::owner_read | fs::perms::owner_write;
    const auto rx = fs::perms::owner_read | fs::perms::owner_exec;
    struct Case {
        const char* what;
        bool link, roDir, roFile, ok;
    } cases[] = {
        {"plain", false, false, false, true},
        {"link", true, false, false, true},
        {"read-only directory", false, true, false, true},
        {"read-only file", false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path dir = tmp / (std::string("d") + (c.link ? "l" : "") + (c.roDir ? "r" : "") + (c.roFile ? "f" : ""));
        fs::create_directory(dir);
        fs::path real = dir / "real.prm";
        std::ofstream(real) << "old\r\n";
        fs::permissions(real, c.roFile ? fs::perms::owner_read : rw);
        fs::path name = real;
        if (c.link) {
            name = dir / "link.prm";
            fs::create_symlink("real.prm", name);
        }
        struct stat before {};
        ::stat(real.c_str(), &before);
        if (c.roDir) fs::permissions(dir, rx);
        EXPECT_EQ(WriteLinesAtomic(name.string(), {"new"}), c.ok);
        struct stat after {};
        ::stat(real.c_str(), &after);
        // Only a rewrite in place keeps the file itself; a rename brings a new one.
        if (c.roDir) {
            EXPECT_EQ(after.st_ino, before.st_ino);
        }
        fs::permissions(dir, fs::perms::owner_all);
        EXPECT_EQ(Slurp(real), c.ok ? "new\r\n" : "old\r\n");
        EXPECT_EQ(fs::is_symlink(fs::symlink_status(name)), c.link);
        EXPECT_EQ(fs::status(real).permissions(), c.roFile ? fs::perms::owner_read : rw);
        EXPECT_FALSE(fs::exists(dir / "real.prm.tmp~"));
    }
}

TEST_F(FilesTest, MakeDirCreatesOnce) {
    EXPECT_TRUE(MakeDir("newdir"));
    EXPECT_TRUE(fs::is_directory(tmp / "newdir"));
    EXPECT_FALSE(MakeDir("newdir"));
    EXPECT_FALSE(MakeDir("no/such/parent"));
}

} // namespace
} // namespace k7q::test
