// Reading files within bounds, and finding names without regard to case in directories that
// change under the program.
#include "platform/files.h"

#include "support/fixture.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace k7q::test {
namespace {

namespace fs = std::filesystem;

class BoundedFilesTest : public K7qTest {
protected:
    void TearDown() override {
        SetLostNameReports(nullptr);
        K7qTest::TearDown();
    }
    // A file of that length without its bytes on the disk.
    void Sparse(const std::string& name, int64_t length) {
        std::ofstream(tmp / name) << "";
        ASSERT_EQ(::truncate((tmp / name).c_str(), length), 0);
    }
    static void Touch(const fs::path& p, const std::string& text = "x") { std::ofstream(p) << text; }
};

// A file longer than its limit is measured and refused unread, so a 4 GiB file is never
// taken for the 10 bytes a 32-bit length would make of it; anything but a plain file is
// never opened for reading, and no read can block on a pipe. Only a name that is not there
// is no file: one the system will not open, or one in a directory it will not list, is
// refused with the system's reason.
TEST_F(BoundedFilesTest, OnlyPlainFilesWithinTheLimitAreRead) {
    Sparse("huge.bin", (int64_t{1} << 32) + 10);
    Touch(tmp / "Ten.BIN", "0123456789");
    fs::create_directory(tmp / "dir.bin");
    ASSERT_EQ(::mkfifo((tmp / "pipe.bin").c_str(), 0600), 0);
    fs::create_symlink(tmp / "Ten.BIN", tmp / "link.bin");
    fs::create_symlink("/dev/zero", tmp / "zero.bin");
    Touch(tmp / "locked.bin");
    fs::create_directory(tmp / "Shut");
    Touch(tmp / "Shut" / "In.bin");
    // Links whose target is not there (a share not mounted), or that lead round in a loop.
    fs::create_symlink("/no/share/Tamb.dat", tmp / "dangling.bin");
    fs::create_symlink("loop2.bin", tmp / "loop1.bin");
    fs::create_symlink("loop1.bin", tmp / "loop2.bin");
    fs::create_symlink("/no/share", tmp / "Gone");
    const RefusedNames refused({"locked.bin", "Shut"});
    using S = FileRead::Status;
    struct Case {
        const char* file;
        int64_t limit;
        S status;
        int64_t length;
        std::string bytes;
        int error = 0;
    } cases[] = {
        {"huge.bin", 65536, S::TooLong, (int64_t{1} << 32) + 10, ""},
        {"ten.bin", 10, S::Read, 10, "0123456789"},
        {"ten.bin", 9, S::TooLong, 10, ""},
        {"link.bin", 10, S::Read, 10, "0123456789"},
        {"none.bin", 10, S::NoFile, 0, "", ENOENT},
        {"locked.bin", 10, S::Unreadable, 0, "", EACCES},
        {"Shut/in.bin", 10, S::Unreadable, 0, "", EACCES}, // found only by a listing
        {"Shut/none.bin", 10, S::Unreadable, 0, "", EACCES},
        {"dir.bin", 10, S::NotPlain, 0, ""},
        {"pipe.bin", 10, S::NotPlain, 0, ""},
        {"zero.bin", 10, S::NotPlain, 0, ""},
        {"dangling.bin", 10, S::Unreadable, 0, "", ENOENT},
        {"DANGLING.BIN", 10, S::Unreadable, 0, "", ENOENT}, // found only by a listing
        {"loop1.bin", 10, S::Unreadable, 0, "", ELOOP},
        {"Loop1.bin", 10, S::Unreadable, 0, "", ELOOP},
        {"gone/in.bin", 10, S::Unreadable, 0, "", ENOENT},
        {"missing/in.bin", 10, S::NoFile, 0, "", ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " within " + std::to_string(c.limit));
        std::string bytes = "left over";
        const FileRead r = ReadFileBytes(c.file, bytes, c.limit);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.length, c.length);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(static_cast<bool>(r), c.status == S::Read);
        // A look meets what the read meets.
        EXPECT_EQ(LookAtFile(c.file).status, c.status == S::TooLong ? S::Read : c.status);
    }
    std::string text0;
    EXPECT_EQ(FileRefusal("none.bin", ReadFileBytes("none.bin", text0, 10)), "none.bin: not found");
    EXPECT_EQ(FileRefusal("locked.bin", ReadFileBytes("locked.bin", text0, 10)),
              "locked.bin: Permission denied");
    EXPECT_EQ(FileRefusal("Dangling.bin", ReadFileBytes("Dangling.bin", text0, 10)),
              "Dangling.bin: dangling link to /no/share/Tamb.dat");
    EXPECT_EQ(FileRefusal("gone/in.bin", ReadFileBytes("gone/in.bin", text0, 10)),
              "gone/in.bin: Gone is a dangling link to /no/share");
    EXPECT_EQ(FileRefusal("loop1.bin", ReadFileBytes("loop1.bin", text0, 10)),
              "loop1.bin: Too many levels of symbolic links");
    // A name written out whole, whatever it holds.
    EXPECT_EQ(FileRefusal("a\nb", ReadFileBytes("a\nb", text0, 10)), "a\\nb: not found");
    EXPECT_EQ(FileRefusal("a\n\tb", ReadFileBytes("a\n\tb", text0, 10)), "a\\n\\tb: not found");
    std::vector<std::string> lines{"left over"};
    EXPECT_EQ(ReadLines("locked.bin", lines, 1 << 20).status, S::Unreadable);
    EXPECT_EQ(ReadFirstLines("locked.bin", lines, 10, 100).status, S::Unreadable);
    EXPECT_FALSE(ReadLines("pipe.bin", lines, 1 << 20));
    EXPECT_FALSE(ReadLines("dir.bin", lines, 1 << 20));
    Touch(tmp / "lines.txt", "a\r\nb\rc\n\nd");
    ASSERT_TRUE(ReadLines("LINES.TXT", lines, 1 << 20));
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "", "d"}));

    // Read piece by piece, the first lines come as the whole file gives them, a CR LF split
    // between two pieces included; a line longer than its bound refuses the file.
    std::string text;
    for (int i = 0; text.size() < 200000; ++i)
        text += std::string(i % 97, 'x') + (i % 3 ? "\r\n" : i % 2 ? "\r" : "\n");
    for (const size_t cut : {size_t{65535}, size_t{65536}, size_t{131071}}) {
        text[cut - 1] = '\r';
        text[cut] = '\n';
    }
    Touch(tmp / "long.txt", text);
    std::vector<std::string> all, first;
    ASSERT_TRUE(ReadLines("long.txt", all, 1 << 20));
    ASSERT_TRUE(ReadFirstLines("long.txt", first, all.size() + 1, 200));
    EXPECT_EQ(first, all);
    ASSERT_TRUE(ReadFirstLines("long.txt", first, 10, 200));
    EXPECT_EQ(first, std::vector<std::string>(all.begin(), all.begin() + 10));
    const FileRead r = ReadFirstLines("long.txt", first, all.size(), 95);
    EXPECT_EQ(r.status, S::LongLine);
    EXPECT_EQ(r.line, 97);
    EXPECT_TRUE(first.empty());
}

// Names are found without regard to case however the directory changed since the last look,
// whoever changed it: a twin made, renamed or removed by another program, or the whole
// directory replaced. A save of a new name never makes a second file differing only in case.
TEST_F(BoundedFilesTest, TwinsAreFoundWhoeverChangedTheDirectory) {
    const fs::path dir = tmp / "Frames";
    fs::create_directory(dir);
    for (int i = 0; i < 50; ++i) Touch(dir / ("F" + std::to_string(i) + ".PNG"));
    Touch(dir / "QZ27TID.DAT");
    EXPECT_EQ(FindFileCI("frames/Qz27tID.dat"), "Frames/QZ27TID.DAT");
    EXPECT_EQ(FindFileCI("frames/new.bin"), "");
    ASSERT_TRUE(WriteFileBytes("frames/saved.png", "1"));

    Touch(dir / "NEW.BIN", "theirs");
    EXPECT_EQ(FindFileCI("frames/new.bin"), "Frames/NEW.BIN");
    ASSERT_TRUE(WriteFileBytes("frames/New.Bin", "ours"));
    EXPECT_FALSE(fs::exists(dir / "New.Bin"));
    std::ifstream in(dir / "NEW.BIN");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "ours");

    fs::rename(dir / "NEW.BIN", dir / "nEw.bIn");
    EXPECT_EQ(FindFileCI("frames/NEW.BIN"), "Frames/nEw.bIn");
    fs::remove(dir / "nEw.bIn");
    EXPECT_EQ(FindFileCI("frames/NEW.BIN"), "");
    // The program's own saves are found at once.
    EXPECT_EQ(FindFileCI("frames/SAVED.PNG"), "Frames/saved.png");

    // Another directory put in its place, with a twin of its own.
    fs::rename(dir, tmp / "Old");
    fs::create_directory(dir);
    Touch(dir / "Other.Dat");
    EXPECT_EQ(FindFileCI("frames/qz27tid.dat"), "");
    EXPECT_EQ(FindFileCI("frames/OTHER.DAT"), "Frames/Other.Dat");
    EXPECT_EQ(FindFileCI("old/qz27tid.dat"), "Old/QZ27TID.DAT");
}

// On a file system that does not report the changes made from elsewhere (a network or
// user-space file system), a name made there after a save of the program's own is found all
// the same, so the save of its case twin replaces it rather than making a second file.
TEST_F(BoundedFilesTest, ANameMadeUnreportedAfterOurOwnSaveIsFound) {
    const fs::path dir = tmp / "Logs";
    fs::create_directory(dir);
    EXPECT_EQ(FindFileCI("logs/log2.txt"), "");
    ASSERT_TRUE(WriteFileBytes("logs/log1.txt", "ours"));
    struct Unreported {
        Unreported() {
            SetLostNameReports([](const std::string& name) { return name == "LOG2.TXT"; });
        }
        ~Unreported() { SetLostNameReports(nullptr); }
    } unreported;
    // Made a clock tick later, as the other host's change is.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Touch(dir / "LOG2.TXT", "theirs");
    EXPECT_EQ(FindFileCI("logs/log2.txt"), "Logs/LOG2.TXT");
    ASSERT_TRUE(WriteFileBytes("logs/log2.txt", "ours"));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"LOG2.TXT", "log1.txt"}));
}

// A name made where nothing reports it is found however the directory changed afterwards,
// before the next look: a save of our own over a name there as written, another program's
// new file, a directory of our own. So is one made while a save of our own is open. Each is
// then saved under its case twin's name without a second file.
TEST_F(BoundedFilesTest, ANameMadeUnreportedIsFoundWhateverChangeFollows) {
    SetLostNameReports([](const std::string& name) { return name == "LOST.TXT"; });
    struct Change {
        const char* what;
        // The change makes the name itself, while it goes on.
        bool during;
        std::function<void(const fs::path& dir)> make;
    } changes[] = {
        {"our save over a name as written", false,
         [](const fs::path& dir) { ASSERT_TRUE(WriteFileBytes((dir / "kept.txt").string(), "ours")); }},
        {"another program's new file", false, [](const fs::path& dir) { Touch(dir / "other.txt"); }},
        {"our own new directory", false,
         [](const fs::path& dir) { ASSERT_TRUE(MakeDir((dir / "sub").string())); }},
        {"our save, open while the name is made", true,
         [](const fs::path& dir) {
             FileWriter w;
             ASSERT_TRUE(w.Open((dir / "kept.txt").string(), FileWriter::Mode::Replace));
             ASSERT_TRUE(w.Write("ours"));
             Touch(dir / "LOST.TXT", "theirs");
             ASSERT_TRUE(w.Commit());
         }},
    };
    int n = 0;
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        const fs::path dir = tmp / ("Dir" + std::to_string(n++));
        fs::create_directory(dir);
        Touch(dir / "kept.txt");
        const std::string lost = dir.filename().string() + "/lost.txt";
        EXPECT_EQ(FindFileCI(lost), ""); // the directory is listed, and kept from now on
        // Made a clock tick later, as another host's change is.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!c.during) Touch(dir / "LOST.TXT", "theirs");
        c.make(dir);
        EXPECT_EQ(FindFileCI(lost), dir.filename().string() + "/LOST.TXT");
        ASSERT_TRUE(WriteFileBytes(lost, "ours"));
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        EXPECT_EQ(std::count(names.begin(), names.end(), "lost.txt"), 0);
        std::ifstream in(dir / "LOST.TXT");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "ours");
    }
}

// Of case twins, neither as written, a name finds the same one whatever order they were made
// and reported in: the first in byte order. The name as written is taken first.
TEST_F(BoundedFilesTest, CaseTwinsGiveTheSameFileEveryTime) {
    for (const bool upperFirst : {true, false}) {
        SCOPED_TRACE(upperFirst);
        const fs::path dir = tmp / (upperFirst ? "Upper" : "Lower");
        fs::create_directory(dir);
        Touch(dir / (upperFirst ? "TWIN.TXT" : "twin.txt"), upperFirst ? "upper" : "lower");
        EXPECT_NE(FindFileCI(dir.filename().string() + "/Twin.Txt"), ""); // listed with one of them
        Touch(dir / (upperFirst ? "twin.txt" : "TWIN.TXT"), upperFirst ? "lower" : "upper");
        std::string bytes;
        ASSERT_TRUE(ReadFileBytes(dir.filename().string() + "/Twin.Txt", bytes, 100));
        EXPECT_EQ(bytes, "upper");
        ASSERT_TRUE(ReadFileBytes(dir.filename().string() + "/twin.txt", bytes, 100));
        EXPECT_EQ(bytes, "lower");
    }
}

// A twin made where nothing reports it, then a save of the program's own in that directory:
// the rule holds all the same, and gives what a new run gives.
TEST_F(BoundedFilesTest, ATwinMadeUnreportedBeforeOurOwnSaveKeepsTheRule) {
    const fs::path dir = tmp / "Shared";
    fs::create_directory(dir);
    Touch(dir / "twin.txt", "lower");
    Touch(dir / "kept.txt");
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes("Shared/Twin.Txt", bytes, 100)); // listed with one of them
    EXPECT_EQ(bytes, "lower");
    SetLostNameReports([](const std::string& name) { return name == "TWIN.TXT"; });
    // Made a clock tick later, as another host's change is.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Touch(dir / "TWIN.TXT", "upper");
    // A save of a name there as written: no look-up of it lists the directory.
    ASSERT_TRUE(WriteFileBytes("Shared/kept.txt", "ours"));
    ASSERT_TRUE(ReadFileBytes("Shared/Twin.Txt", bytes, 100));
    EXPECT_EQ(bytes, "upper");
    EXPECT_EQ(FindFileCI("shared/TWIN.txt"), "Shared/TWIN.TXT");
}

// A directory that can be entered but not listed: a name not there as written may have a
// twin there that nobody can see, so a save of it is refused with the reason, as its read is,
// and nothing is made beside the file. A name there as written is saved.
TEST_F(BoundedFilesTest, ASaveIntoADirectoryThatCannotBeListedIsRefused) {
    const fs::path dir = tmp / "Unlisted";
    fs::create_directory(dir);
    Touch(dir / "Tamb.dat", "25.0");
    const RefusedNames refused({"Unlisted"});
    std::string bytes;
    EXPECT_EQ(FileRefusal("TAMB.DAT", ReadFileBytes("Unlisted/TAMB.DAT", bytes, 100)),
              "TAMB.DAT: Permission denied");
    EXPECT_EQ(WriteFileBytes("Unlisted/TAMB.DAT", "24.0").reason, "Permission denied");
    EXPECT_EQ(WriteFileBytes("Unlisted/new.txt", "x").reason, "Permission denied");
    EXPECT_EQ(AppendFileBytes("Unlisted/TAMB.DAT", "x").reason, "Permission denied");
    bool taken = false;
    EXPECT_EQ(WriteNewFileBytes("Unlisted/TAMB.DAT", "24.0", taken).reason, "Permission denied");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Tamb.dat"});
    EXPECT_TRUE(WriteFileBytes("Unlisted/Tamb.dat", "24.5"));
    ASSERT_TRUE(ReadFileBytes("Unlisted/Tamb.dat", bytes, 100));
    EXPECT_EQ(bytes, "24.5");
}

// The mark that keeps a file the program could not read from being written over is for a
// file not read, and only after the read: a file that only does not fit its device from the
// start typed is no such file, a reader opened but not yet gone through leaves the mark as it
// was until it has gone through the file.
TEST_F(BoundedFilesTest, OnlyAFileNotReadIsKeptAsItIs) {
    Touch(tmp / "load.bin", std::string(300, 'L'));
    std::string bytes;
    std::vector<std::string> lines;
    const FileRead r = ReadFileForDevice("LOAD.BIN", bytes, {"EEPROM", 8192, 0x1FF0});
    EXPECT_EQ(FileRefusal("LOAD.BIN", r), "LOAD.BIN: 300 bytes from 0x1FF0 run past the 8 KiB EEPROM");
    EXPECT_TRUE(WriteFileBytes("load.bin", std::string(8192, 'D')));

    // Marked once as not read, a file stays so while a reader has only opened it.
    Touch(tmp / "dir.bin");
    {
        const RefusedNames refused({"dir.bin"});
        ASSERT_FALSE(ReadFileBytes("dir.bin", bytes, 100));
    }
    {
        FileReader in;
        ASSERT_TRUE(in.Open("dir.bin", 100));
        EXPECT_EQ(WriteFileBytes("dir.bin", "x").reason, "Not read, kept as it is");
        char buf[8];
        EXPECT_EQ(in.Read(buf, sizeof buf), 1);
        EXPECT_EQ(in.Read(buf, sizeof buf), 0);
    }
    EXPECT_TRUE(WriteFileBytes("dir.bin", "x"));

    // A dangling link read and refused (its share not mounted, the mount point empty) gets no
    // file made behind it: the technician's file is on the share.
    fs::create_directory(tmp / "share");
    fs::create_symlink("share/K7QParam.prm", tmp / "K7QParam.prm");
    EXPECT_EQ(ReadLines("k7qparam.prm", lines, 1 << 16).status, FileRead::Status::Unreadable);
    EXPECT_EQ(WriteLinesAtomic("K7QParam.prm", {"gDualRbf= 0"}).reason, "Not read, kept as it is");
    EXPECT_TRUE(fs::is_empty(tmp / "share"));
}

// While a read waits for the lock another copy of the program holds, the message line says
// what it waits for; when the lock comes, the row is as it was and the read goes through.
// (The other copy lets go in real time: so does the program's clock here.)
TEST_F(BoundedFilesTest, AWaitForAnotherCopysLockIsSaid) {
    SetClock(nullptr);
    Touch(tmp / "Held.prm", "gDualRbf= 1");
    Locate(24, 1);
    Print("row 24 as it was");
    Locate(5, 7);
    const int holder = ::open((tmp / "Held.prm").c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    std::thread release([holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        ::close(holder);
    });
    ScreenRecorder rec;
    std::string bytes;
    FileRead r;
    rec.Record([&] { r = ReadFileBytes("held.prm", bytes, 100); });
    release.join();
    EXPECT_TRUE(r);
    EXPECT_EQ(bytes, "gDualRbf= 1");
    const auto* shown =
        rec.FindRow(24, " Waiting for Held.prm: another copy of the program holds it (at most 10 s)");
    EXPECT_NE(shown, nullptr);
    EXPECT_EQ(Row(24).substr(0, 16), "row 24 as it was");
    EXPECT_EQ(CsrLin(), 5);
    EXPECT_EQ(Pos(), 7);
}

// A lock held for good: the read waits its bound on the program's clock, as its other waits
// do, and is refused with the reason.
TEST_F(BoundedFilesTest, ALockHeldForGoodRefusesTheReadAfterItsBound) {
    Touch(tmp / "Held.prm", "gDualRbf= 1");
    const int holder = ::open((tmp / "Held.prm").c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const uint64_t start = NowUs();
    std::string bytes;
    const FileRead r = ReadFileBytes("held.prm", bytes, 100);
    EXPECT_EQ(FileRefusal("held.prm", r), "held.prm: held by another program");
    EXPECT_GE(NowUs() - start, uint64_t{kLockWaitMs} * 1000);
    EXPECT_LT(NowUs() - start, uint64_t{kLockWaitMs} * 1000 + 100'000);
    ::close(holder);
}

// The listings of one directory, by its name, the system was asked for.
std::string gCountedDir;
int gListings = 0;
int CountListings(const std::string& path) {
    if (fs::path(path).filename() == gCountedDir) ++gListings;
    return 0;
}

// Beside many files, saves of new names cost no listing of their directory where the system
// reports every change made in it (a local file system, watched): the first look lists it,
// and every miss after is taken from what was listed and reported since, another program's
// new file included. Where changes can go unreported, each miss is confirmed in the
// directory itself.
TEST_F(BoundedFilesTest, SavesOfNewNamesListTheirDirectoryOnlyWhereChangesCanGoUnreported) {
    const fs::path dir = tmp / "Frames";
    fs::create_directory(dir);
    for (int i = 0; i < 500; ++i) Touch(dir / ("F" + std::to_string(i) + ".PNG"));
    gCountedDir = "Frames";
    gListings = 0;
    SetRefusedOpens(CountListings);
    struct Restore {
        ~Restore() { SetRefusedOpens(nullptr); }
    } restore;
    ASSERT_TRUE(WriteFileBytes("frames/new-0.png", "x"));
    const int first = gListings;
    EXPECT_GE(first, 1);
    for (int i = 1; i < 50; ++i) ASSERT_TRUE(WriteFileBytes("frames/new-" + std::to_string(i) + ".png", "x"));
    Touch(dir / "THEIRS.PNG", "theirs");
    EXPECT_EQ(FindFileCI("frames/theirs.png"), "Frames/THEIRS.PNG");
    EXPECT_EQ(FindFileCI("frames/F7.png"), "Frames/F7.PNG");
    EXPECT_EQ(FindFileCI("frames/none.png"), "");
    EXPECT_EQ(gListings, first);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 500 + 50 + 1);

    SetLostNameReports([](const std::string&) { return false; });
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(WriteFileBytes("frames/shared-" + std::to_string(i) + ".png", "x"));
    EXPECT_GE(gListings, first + 10);
}

} // namespace
} // namespace k7q::test
