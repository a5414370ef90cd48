/*
 * Drives the text console, the keyboard, the sleeps and the file helpers through the K7qTest
 * fixture and checks what they leave behind. Screen tests place the cursor, print, then read rows
 * back; rows and columns count from 1, while substr counts from 0. Keys are queued beforehand,
 * some with the microsecond at which they arrive, so exact clock readings can be expected. File
 * tests compare the helpers' results with files under tmp.
 */
#include "platform/console.h"

#include "platform/files.h"
#include "support/fixture.h"

#include <fstream>

namespace k7q::test {
namespace {

using PlatformTest = K7qTest;

TEST_F(PlatformTest, PrintWrapsAtColumn80AndScrollsPastRow25) {
    Locate(25, 76);
    Print("abcdef"); // the last character wraps onto a new row 25
    EXPECT_EQ(Row(24).substr(75, 5), "abcde");
    EXPECT_EQ(Row(25).substr(0, 2), "f ");
    Locate(25, 1);
    Print(std::string(80, 'z')); // filling the last row does not scroll yet
    EXPECT_EQ(Row(25), std::string(80, 'z'));
    // A second scroll would have moved "abcde" up to row 23.
    EXPECT_EQ(Row(24).substr(75, 5), "abcde");
}

TEST_F(PlatformTest, PrintZonesAre14ColumnsWide) {
    Locate(3, 1);
    Print("VRd32");
    PrintZone();
    // Five characters leave the cursor in column 6; zones start at 1, 15 and 29.
    EXPECT_EQ(Pos(), 15);
    Print("x");
    PrintZone();
    EXPECT_EQ(Pos(), 29);
}

TEST_F(PlatformTest, SleepIsCutShortByAKeyOnlyFrom100Ms) {
    keys.Type("a", 250'000);
    SleepMs(1000);
    EXPECT_EQ(NowUs(), 250'000u);
    EXPECT_EQ(Inkey(), "a"); // the key stays waiting
    keys.Type("b", NowUs());
    SleepMs(99);
    // The waiting "b" does not shorten a sleep under 100 ms: 250 + 99 = 349 ms.
    EXPECT_EQ(NowUs(), 349'000u);
    // Long enough to be cut short, yet the fixed sleep runs its whole length with "b" still
    // waiting.
    SleepMsFixed(500);
    EXPECT_EQ(NowUs(), 849'000u);
}

TEST_F(PlatformTest, SleepsPassOnTheUnitClock) {
    uint64_t before = unit().NowUs();
    SleepMsFixed(20);
    EXPECT_EQ(unit().NowUs() - before, 20'000u);
}

TEST_F(PlatformTest, LineInputEchoesAndEditsTheTypedLine) {
    Locate(10, 1);
    keys.TypeText("12x\b3\r");
    EXPECT_EQ(LineInput("tp"), "123");
    // LineInput adds "? " to the prompt, and the 3 stands where the erased x was.
    EXPECT_EQ(Row(10).substr(0, 8), "tp? 123 ");
    EXPECT_EQ(CsrLin(), 11);
}

TEST_F(PlatformTest, FitRowKeepsTheNamesEndAndTheLabelsStartAndEnd) {
    const std::string path = "/home/tech/frames/" + std::string(30, 'd') + "/run-7";
    const std::string longLabel = "No graphics window (x11 not available): graphics shown off-screen, frames in ";
    struct Case {
        std::string label, name;
        size_t width;
        std::string shown;
    };
    // At width 40, the 19-character label and three dots leave 18 for the path's end. At 77, a
    // long path gets 25, dots included, and the label shrinks to fit the rest.
    const Case cases[] = {
        {"Dir: ", "/tmp/k7q", 79, "Dir: /tmp/k7q"},
        // a short label keeps its whole, the name loses its start
        {"HexCode not found: ", path, 40, "HexCode not found: ..." + path.substr(path.size() - 18)},
        {"", path, 20, "..." + path.substr(path.size() - 17)},
        // a label that would leave the name less than a third of the row loses its middle,
        // cut between words
        {longLabel, "/tmp/fr", 77, "No graphics window (x11 not...graphics shown off-screen, frames in /tmp/fr"},
        {longLabel, path, 77, "No graphics window (x11...off-screen, frames in ..." + path.substr(path.size() - 22)},
        {std::string(90, 'x'), "", 10, "xxx...xxxx"},
        // control characters of a name are written out, and counted as they show
        {"F: ", std::string("a\nb\tc\rd\x01" "e\x7F\x1B\xE9"), 79, "F: a\\nb\\tc\\rd\\x01e\\x7F\\x1B\xE9"},
        {"F: ", std::string(20, 'n') + "\n", 12, "F: ...nnnn\\n"},
    };
    for (const Case& c : cases) {
        const std::string shown = FitRow(c.label, c.name, c.width);
        EXPECT_EQ(shown, c.shown) << c.label << "|" << c.name << "|" << c.width;
        // A label cut between words can leave the row short: the "/tmp/fr" case fills 74 of 77.
        EXPECT_LE(shown.size(), c.width);
    }
}

TEST_F(PlatformTest, FilesAreFoundWithoutRegardToCase) {
    std::filesystem::create_directories(tmp / "Pic");
    std::ofstream(tmp / "Pic" / "QZ27TID.DAT") << "x";
    EXPECT_TRUE(FileExists("pic/Qz27tID.dat"));
    EXPECT_TRUE(FileExists("PIC\\qz27tid.DAT"));
    EXPECT_FALSE(FileExists("pic/other.dat"));
    EXPECT_FALSE(FileExists("Pic")); // a directory is not a file
    // This changes the working directory, so the lookups relative to tmp must come before it.
    EXPECT_TRUE(ChDir("PIC"));
    EXPECT_FALSE(ChDir("nope"));
}

TEST_F(PlatformTest, LinesAreWrittenWithCrLfAndReadBackEitherWay) {
    ASSERT_TRUE(WriteLinesAtomic("a.txt", {"one", "two"}));
    std::ifstream in(tmp / "a.txt", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(raw, "one\r\ntwo\r\n");
    std::ofstream(tmp / "b.txt", std::ios::binary) << "x\ny\r\n";
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadLines("B.TXT", lines, 1 << 20));
    // The final line end closes "y" and adds no empty third line.
    EXPECT_EQ(lines, (std::vector<std::string>{"x", "y"}));
    EXPECT_FALSE(ReadLines("none.txt", lines, 1 << 20));
    // A missing directory is not created; the write fails.
    EXPECT_FALSE(WriteLinesAtomic("nodir/a.txt", {"x"}));
}

} // namespace
} // namespace k7q::test
