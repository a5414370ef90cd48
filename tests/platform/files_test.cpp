#include "platform/files.h"
#include "platform/program.h"

#include "support/fixture.h"
#include "support/smalldisk.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Dates a file an hour back: as if left by an earlier run.
void AgeBack(const fs::path& p) {
    const timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
}

// The names in a directory, so a test sees any file a write left behind.
std::vector<std::string> DirNames(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(FilesTest, RewriteFindsTheNameWithoutCaseAndWritesCrLf) {
    std::ofstream(tmp / "Keep.prm") << "old\r\n";
    ASSERT_TRUE(WriteLinesAtomic("keep.prm", {"a", "b"}));
    EXPECT_EQ(Slurp(tmp / "Keep.prm"), "a\r\nb\r\n");
    EXPECT_EQ(DirNames(tmp), (std::vector<std::string>{"K7QConfig", "Keep.prm", "prog"}));
    // A new name in a directory found without regard to case.
    fs::create_directory(tmp / "Sub");
    ASSERT_TRUE(WriteFileBytes("SUB/new.bin", std::string("\0\1", 2)));
    EXPECT_EQ(Slurp(tmp / "Sub" / "new.bin"), std::string("\0\1", 2));
}

// Each form of the writer against what may stand at the name: the target is written or
// created through links, permissions are kept, and a read-only file or directory is
// refused with its reason, the file left as it was.
TEST_F(FilesTest, EveryWriterFollowsLinksAndRefusesReadOnlyPlaces) {
    enum class Form { Replace, Log, Append };
    enum class Place { Plain, Link, DanglingLink, ReadOnlyFile, ReadOnlyDirOld, ReadOnlyDirNew };
    const auto kept = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    struct Form1 {
        Form form;
        const char* name;
        std::function<FileResult(const std::string&)> write; // writes "new" (in two pieces for a log)
        std::string afterOld;                                // the content after a write into "old"
    } forms[] = {
        {Form::Replace, "replace", [](const std::string& f) { return WriteFileBytes(f, "new"); }, "new"},
        {Form::Log, "log",
         [](const std::string& f) {
             FileWriter w;
             FileResult r = w.Open(f, FileWriter::Mode::Log);
             if (r) r = w.Write("ne");
             if (r) r = w.Write("w");
             return r ? w.Commit() : r;
         },
         "new"},
        {Form::Append, "append", [](const std::string& f) { return AppendFileBytes(f, "new"); }, "oldnew"},
    };
    struct Place1 {
        Place place;
        const char* name;
        bool ok;
        const char* reason;
    } places[] = {
        {Place::Plain, "plain file", true, ""},
        {Place::Link, "link", true, ""},
        {Place::DanglingLink, "dangling link", true, ""},
        {Place::ReadOnlyFile, "0444 file", false, "Read-only file"},
        {Place::ReadOnlyDirOld, "read-only directory, file there", true, ""},
        {Place::ReadOnlyDirNew, "read-only directory, new file", false, "Read-only directory"},
    };
    int n = 0;
    for (const auto& f : forms)
        for (const auto& pl : places) {
            SCOPED_TRACE(std::string(f.name) + ", " + pl.name);
            const fs::path dir = tmp / ("case" + std::to_string(n++));
            const fs::path store = dir / "store"; // where links point
            fs::create_directories(store);
            fs::path name = dir / "file.txt", real = name;
            const bool linked = pl.place == Place::Link || pl.place == Place::DanglingLink;
            if (linked) {
                real = store / "real.txt";
                fs::create_symlink("store/real.txt", name);
            }
            const bool existed = pl.place != Place::DanglingLink && pl.place != Place::ReadOnlyDirNew;
            if (existed) {
                std::ofstream(real) << "old";
                fs::permissions(real,
                                pl.place == Place::ReadOnlyFile
                                    ? fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read
                                    : kept);
            }
            const auto permsBefore = existed ? fs::status(real).permissions() : fs::perms::none;
            struct stat before {};
            ::stat(real.c_str(), &before);
            const bool roDir = pl.place == Place::ReadOnlyDirOld || pl.place == Place::ReadOnlyDirNew;
            if (roDir) fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);

            const FileResult r = f.write(name.string());
            fs::permissions(dir, fs::perms::owner_all);

            EXPECT_EQ(r.ok, pl.ok);
            EXPECT_EQ(r.reason, pl.reason);
            EXPECT_EQ(r.Why(), pl.ok ? "" : std::string(" (") + pl.reason + ")");
            if (pl.place == Place::ReadOnlyDirNew) {
                EXPECT_FALSE(fs::exists(real));
            } else if (pl.ok) {
                EXPECT_EQ(Slurp(real), existed ? f.afterOld : "new");
            } else {
                EXPECT_EQ(Slurp(real), "old");
            }
            EXPECT_EQ(fs::is_symlink(fs::symlink_status(name)), linked);
            if (existed) {
                EXPECT_EQ(fs::status(real).permissions(), permsBefore);
            }
            // A file rewritten in place is the same file.
            if (pl.place == Place::ReadOnlyDirOld) {
                struct stat after {};
                ::stat(real.c_str(), &after);
                EXPECT_EQ(after.st_ino, before.st_ino);
            }
            // Nothing else was left in either directory.
            const std::vector<std::string> expected =
                linked ? std::vector<std::string>{"file.txt", "store"}
                       : (existed ? std::vector<std::string>{"file.txt", "store"}
                                  : std::vector<std::string>{"store"});
            EXPECT_EQ(DirNames(dir), expected);
            EXPECT_EQ(DirNames(store),
                      linked ? std::vector<std::string>{"real.txt"} : std::vector<std::string>{});
        }
}

// A file the program tried to read and could not (refused, or unreadable) holds what the
// program does not: no writer replaces it, begins it anew or rewrites it in place, through a
// link or not, until a read of it goes well. A name that is not there loses nothing, and an
// append leaves its bytes as they are.
TEST_F(FilesTest, AFileThatCouldNotBeReadIsNeverWrittenOver) {
    const std::string big(65537, 'p');
    std::ofstream(tmp / "Params.prm") << big;
    std::ofstream(tmp / "Kept.cfg") << "@CODECSUBDIR:Sz:x\r\n";
    fs::create_symlink("Kept.cfg", tmp / "link.cfg");
    fs::create_directory(tmp / "ro");
    std::ofstream(tmp / "ro" / "Params.prm") << big;
    fs::permissions(tmp / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    RefusedNames refused({"Kept.cfg"});
    std::string bytes;
    std::vector<std::string> lines;
    ASSERT_EQ(ReadLines("params.prm", lines, 64 << 10).status, FileRead::Status::TooLong);
    ASSERT_EQ(ReadLines("ro/params.prm", lines, 64 << 10).status, FileRead::Status::TooLong);
    ASSERT_EQ(ReadFileBytes("KEPT.CFG", bytes, 100).status, FileRead::Status::Unreadable);
    ASSERT_EQ(ReadFileBytes("none.cfg", bytes, 100).status, FileRead::Status::NoFile);
    const std::function<FileResult(const std::string&)> writers[] = {
        [](const std::string& f) { return WriteLinesAtomic(f, {"gDualRbf= 0"}); },
        [](const std::string& f) {
            FileWriter w;
            const FileResult r = w.Open(f, FileWriter::Mode::Log);
            return r ? w.Commit() : r;
        },
    };
    for (const char* name : {"Params.prm", "PARAMS.PRM", "ro/Params.prm", "Kept.cfg", "link.cfg"}) {
        for (const auto& write : writers) {
            SCOPED_TRACE(name);
            EXPECT_EQ(write(name).reason, "Not read, kept as it is");
        }
    }
    fs::permissions(tmp / "ro", fs::perms::owner_all);
    EXPECT_EQ(Slurp(tmp / "Params.prm"), big);
    EXPECT_EQ(Slurp(tmp / "ro" / "Params.prm"), big);
    EXPECT_EQ(Slurp(tmp / "Kept.cfg"), "@CODECSUBDIR:Sz:x\r\n");
    EXPECT_TRUE(WriteFileBytes("none.cfg", "new"));
    EXPECT_TRUE(AppendFileBytes("Params.prm", "\r\n"));
    // Read well once, each may be saved again.
    refused.Set({});
    ASSERT_TRUE(ReadFileBytes("kept.cfg", bytes, 100));
    EXPECT_TRUE(WriteFileBytes("link.cfg", "@CODECSUBDIR:Sz:y\r\n"));
    ASSERT_TRUE(ReadLines("params.prm", lines, 1 << 20));
    EXPECT_TRUE(WriteLinesAtomic("params.prm", {"gDualRbf= 0"}));
    EXPECT_EQ(Slurp(tmp / "Params.prm"), "gDualRbf= 0\r\n");
}

// Two copies of the program rewriting a file in place (its directory takes no new file) while
// a third reads it: every read sees one whole content, never one half written, and every
// rewrite goes through.
TEST_F(FilesTest, ARewriteInPlaceIsNeverReadHalfDone) {
    // The copies hold their locks in real time: so do the waits for them here.
    SetClock(nullptr);
    constexpr size_t kSize = size_t{1} << 20;
    const fs::path dir = tmp / "ro", stop = tmp / "stop";
    fs::create_directory(dir);
    std::ofstream(dir / "image.bin", std::ios::binary) << std::string(kSize, 'A');
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    // Each copy rewrites the file with its own bytes until the reader has read enough.
    std::vector<pid_t> writers;
    for (const char c : {'B', 'C'}) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            bool ok = true;
            int saves = 0;
            for (; ok && !fs::exists(stop) && saves < 100'000; ++saves)
                ok = static_cast<bool>(WriteFileBytes((dir / "image.bin").string(), std::string(kSize, c)));
            ::_exit(ok && saves > 0 ? 0 : 1);
        }
        writers.push_back(pid);
    }
    int torn = 0;
    std::string bytes;
    for (int reads = 0; reads < 40; ++reads) {
        ASSERT_TRUE(ReadFileBytes((dir / "image.bin").string(), bytes, kSize));
        torn += bytes.size() != kSize || bytes.find_first_not_of(bytes[0]) != std::string::npos;
        ::usleep(1000);
    }
    std::ofstream(stop) << "";
    for (const pid_t pid : writers) {
        int status = -1;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ(torn, 0);
}

TEST_F(FilesTest, ReplacementIsWholeOrNotAtAll) {
    std::ofstream(tmp / "dump.bin") << "earlier";
    {
        FileWriter w;
        ASSERT_TRUE(w.Open("dump.bin", FileWriter::Mode::Replace));
        ASSERT_TRUE(w.Write("half"));
        EXPECT_EQ(Slurp(tmp / "dump.bin"), "earlier");
        w.Abandon();
        EXPECT_FALSE(w.IsOpen());
        // After its end the writer takes nothing more.
        EXPECT_FALSE(w.Write("more"));
    }
    {
        FileWriter w; // never committed: dropped with the writer
        ASSERT_TRUE(w.Open("dump.bin", FileWriter::Mode::Replace));
        ASSERT_TRUE(w.Write("half"));
    }
    EXPECT_EQ(Slurp(tmp / "dump.bin"), "earlier");
    FileWriter w;
    ASSERT_TRUE(w.Open("dump.bin", FileWriter::Mode::Replace));
    ASSERT_TRUE(w.Write("whole "));
    ASSERT_TRUE(w.Write("dump"));
    ASSERT_TRUE(w.Commit());
    EXPECT_EQ(Slurp(tmp / "dump.bin"), "whole dump");
    EXPECT_EQ(DirNames(tmp), (std::vector<std::string>{"K7QConfig", "dump.bin", "prog"}));
    // Things that are no file at all.
    fs::create_directory(tmp / "dir.bin");
    ASSERT_EQ(::mkfifo((tmp / "pipe.bin").c_str(), 0600), 0);
    EXPECT_EQ(WriteFileBytes("dir.bin", "x").reason, "Is a directory");
    EXPECT_EQ(WriteFileBytes("pipe.bin", "x").reason, "Not a plain file");
    EXPECT_EQ(AppendFileBytes("pipe.bin", "x").reason, "Not a plain file");
    EXPECT_EQ(WriteFileBytes("no/such/dir.bin", "x").reason, "No such file or directory");
}

TEST_F(FilesTest, OnAFullDiskTheEarlierFileStaysOrTheFailureIsSaid) {
    const fs::path disk = tmp / "disk";
    SmallDisk small(disk);
    if (!small.Mounted()) GTEST_SKIP() << "no small file system can be mounted here";
    fs::current_path(disk);
    // Earlier files that end near a page's end, so that any more needs a page the disk
    // does not have.
    const std::string earlier(4000, 'e');
    for (const char* f : {"replaced.bin", "streamed.bin", "appended.log", "log.txt"})
        std::ofstream(disk / f, std::ios::binary) << earlier;
    small.Fill();
    const std::string more(1000, 'm');
    const std::string full = "No space left on device";

    FileResult r = WriteFileBytes("replaced.bin", more);
    EXPECT_EQ(r.reason, full);
    EXPECT_EQ(Slurp(disk / "replaced.bin"), earlier);

    FileWriter w;
    ASSERT_TRUE(w.Open("streamed.bin", FileWriter::Mode::Replace));
    r = w.Write(more);
    EXPECT_EQ(r.reason, full);
    EXPECT_EQ(w.Commit().reason, full); // the failure stays said
    EXPECT_EQ(Slurp(disk / "streamed.bin"), earlier);

    // Part of the append would fit in the last page: it is taken back all the same.
    r = AppendFileBytes("appended.log", more);
    EXPECT_EQ(r.reason, full);
    EXPECT_EQ(Slurp(disk / "appended.log"), earlier);

    // A log begun anew keeps its whole lines only.
    ASSERT_TRUE(w.Open("log.txt", FileWriter::Mode::Log));
    const std::string line(100, 'l');
    int lines = 0;
    while (w.Write(line)) ++lines;
    EXPECT_EQ(w.Write(line).reason, full);
    EXPECT_EQ(Slurp(disk / "log.txt"), std::string(100 * static_cast<size_t>(lines), 'l'));
    EXPECT_GT(lines, 0);

    EXPECT_EQ(DirNames(disk), (std::vector<std::string>{"appended.log", "filler", "log.txt", "replaced.bin",
                                                        "streamed.bin"}));
    fs::current_path(tmp);
}

TEST_F(FilesTest, MakeDirCreatesOnce) {
    EXPECT_TRUE(MakeDir("newdir"));
    EXPECT_TRUE(fs::is_directory(tmp / "newdir"));
    EXPECT_FALSE(MakeDir("newdir"));
    EXPECT_FALSE(MakeDir("no/such/parent"));
    // A directory marked read-only gets no new entry, even when root runs the program.
    fs::permissions(tmp / "newdir", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(MakeDir("newdir/sub"));
    EXPECT_FALSE(MakeDir("newdir/sub/"));
    fs::permissions(tmp / "newdir", fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(tmp / "newdir" / "sub"));
    EXPECT_TRUE(MakeDir("newdir/sub/"));
}

// A save of `file` killed after its first bytes: a child process opens the writer and ends
// without its destructors, as SIGKILL would. It saves in a directory of its own, so that its
// own first save there sweeps nothing of the test's; its temporary is then moved into `dir`
// and dated back before the start of this run. Returns the temporary's name.
std::string KilledSave(const fs::path& dir, const std::string& file) {
    const fs::path where = dir.parent_path() / ("killing-" + dir.filename().string());
    fs::create_directories(where);
    const pid_t pid = ::fork();
    if (pid == 0) {
        FileWriter w;
        const bool ok = w.Open((where / file).string(), FileWriter::Mode::Replace) && w.Write("half a dump");
        ::_exit(ok ? 0 : 1);
    }
    int status = -1;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(status, 0);
    const std::vector<std::string> left = DirNames(where);
    EXPECT_EQ(left.size(), 1u);
    if (left.size() != 1) return "";
    fs::rename(where / left[0], dir / left[0]);
    AgeBack(dir / left[0]);
    return left[0];
}

// A save going on in another copy of the program: a child process opens the writer on
// `file` and writes, then waits for the word to commit. Its temporary is dated back, as a
// save paused since before this run began.
class OtherCopySave {
public:
    OtherCopySave(const fs::path& dir, const std::string& file) {
        const std::vector<std::string> before = DirNames(dir);
        int up[2], down[2];
        EXPECT_EQ(::pipe(up), 0);
        EXPECT_EQ(::pipe(down), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(up[0]);
            ::close(down[1]);
            FileWriter w;
            bool ok = w.Open((dir / file).string(), FileWriter::Mode::Replace) && w.Write("the other copy's");
            char c = ok ? 'w' : 'x';
            ok = ::write(up[1], &c, 1) == 1 && ok;
            ok = ::read(down[0], &c, 1) == 1 && ok && w.Write(" dump") && w.Commit();
            ::_exit(ok ? 0 : 1);
        }
        ::close(up[1]);
        ::close(down[0]);
        go_ = down[1];
        char c = 0;
        EXPECT_EQ(::read(up[0], &c, 1), 1);
        EXPECT_EQ(c, 'w');
        ::close(up[0]);
        for (const std::string& n : DirNames(dir))
            if (std::find(before.begin(), before.end(), n) == before.end()) temp = n;
        EXPECT_FALSE(temp.empty());
        AgeBack(dir / temp);
    }
    OtherCopySave(const OtherCopySave&) = delete;
    OtherCopySave& operator=(const OtherCopySave&) = delete;
    // A test that stopped early lets the child end (without its commit).
    ~OtherCopySave() {
        if (go_ >= 0) ::close(go_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    // Lets it commit; true when its save went through.
    bool Finish() {
        const char c = 'c';
        EXPECT_EQ(::write(go_, &c, 1), 1);
        ::close(go_);
        go_ = -1;
        int status = -1;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status == 0;
    }
    std::string temp;

private:
    pid_t pid_ = -1;
    int go_ = -1;
};

// The program removes only what it made and nobody still writes: a technician's hidden
// files of a like name stay, however old, and so does the temporary of a save going on in
// another copy of the program; the temporaries of killed saves go. The directory is swept at
// its first save of the run only.
TEST_F(FilesTest, ASaveClearsOnlyTheProgramsOwnTemporariesThatNoWriterHolds) {
    const fs::path dir = tmp / "saves"; // not yet swept in this run
    fs::create_directory(dir);
    std::ofstream(dir / "dump.bin") << "earlier";
    // Begun first: its own first save in the directory sweeps it in its copy of the program.
    OtherCopySave other(dir, "dump.bin");
    const std::string killed = KilledSave(dir, "dump.bin"), killedOther = KilledSave(dir, "TempHist.txt");
    EXPECT_EQ(killed.rfind(".dump.bin.", 0), 0u);
    // The technician's own, and names like the writer's without its mark, all as old.
    for (const char* n : {".dump.bin.backup", ".dump.bin.before", ".dump.bin.golden", ".TempHist.txt.orig01",
                          ".dump.backup", ".dump.bin.ABC123", ".dump.bin.k7qtmp~AB-123",
                          "dump.bin.k7qtmp~ABC123", ".dump.bin.k7qtmp~ABC1234"}) {
        std::ofstream(dir / n) << "keep";
        AgeBack(dir / n);
    }
    // Marked, but no plain file.
    fs::create_directory(dir / ".dump.bin.k7qtmp~DIR123");
    fs::create_symlink("dump.bin", dir / ".dump.bin.k7qtmp~LNK123");
    std::vector<std::string> kept = DirNames(dir);
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [&](const std::string& n) { return n == killed || n == killedOther; }),
               kept.end());

    ASSERT_TRUE(WriteFileBytes((dir / "dump.bin").string(), "the new dump"));
    EXPECT_EQ(Slurp(dir / "dump.bin"), "the new dump");
    EXPECT_EQ(DirNames(dir), kept);
    EXPECT_TRUE(fs::exists(dir / other.temp));

    // A save killed now stays until the next run: the directory is not listed again.
    const std::string later = KilledSave(dir, "dump.bin");
    ASSERT_TRUE(WriteFileBytes((dir / "dump.bin").string(), "a third dump"));
    EXPECT_TRUE(fs::exists(dir / later));

    // The other copy's save was never disturbed.
    EXPECT_TRUE(other.Finish());
    EXPECT_EQ(Slurp(dir / "dump.bin"), "the other copy's dump");
    EXPECT_FALSE(fs::exists(dir / other.temp));
}

// The temporary of a name of 255 characters cannot be that name with its mark and suffix:
// it is shortened, and a killed save of a long name is still cleared.
TEST_F(FilesTest, NamesOfTheSystemsLongestAreSavedAndReplaced) {
    const std::string a = std::string(254, 'a') + "A", b = std::string(254, 'a') + "B";
    for (const std::string& name :
         {a, b, std::string(239, 'k'), std::string(240, 'm'), std::string(241, 'n')}) {
        SCOPED_TRACE(name.size());
        ASSERT_TRUE(WriteFileBytes(name, "first")) << WriteFileBytes(name, "first").reason;
        ASSERT_TRUE(WriteFileBytes(name, "second"));
        EXPECT_EQ(Slurp(tmp / name), "second");
    }
    const fs::path dir = tmp / "long"; // not yet swept in this run
    fs::create_directory(dir);
    const std::string leftA = KilledSave(dir, a), leftB = KilledSave(dir, b);
    EXPECT_LE(leftA.size(), 255u);
    EXPECT_NE(leftA.substr(0, leftA.size() - 6), leftB.substr(0, leftB.size() - 6));
    ASSERT_TRUE(WriteFileBytes((dir / a).string(), "third"));
    EXPECT_EQ(Slurp(dir / a), "third");
    EXPECT_EQ(DirNames(dir), std::vector<std::string>{a});
}

// The program changes its current directory as it works: a relative directory setting
// means what it meant where the technician typed it, an absolute one stays as it is.
TEST_F(FilesTest, RelativeDirectorySettingsAreTakenFromTheStartDirectory) {
    const std::string start = (tmp / "started-here").string();
    SetStartDir(start);
    SetProgramDir("");
    ::setenv("K7Q_HOME", "bin/../home", 1);
    ::setenv("K7Q_CONFIG", "cfg", 1);
    fs::current_path(progDir);
    EXPECT_EQ(ProgramDir(), start + "/home");
    EXPECT_EQ(DefaultConfigDir(), start + "/cfg");
    ::setenv("K7Q_HOME", "/opt/k7q", 1);
    EXPECT_EQ(ProgramDir(), "/opt/k7q");
    ::unsetenv("K7Q_HOME");
    ::unsetenv("K7Q_CONFIG");
    SetStartDir("");
    SetProgramDir(progDir.string());
}

} // namespace
} // namespace k7q::test
