// Reading files within bounds, and finding names without regard to case in directories that
// change under the program.
#include "platform/files.h"

#include "support/fixture.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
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

} // namespace
} // namespace k7q::test
