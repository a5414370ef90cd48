/*
 * Types answers at the number prompts and checks the value stored, the text left on the screen and
 * any refusal message, then checks the conversions that need no prompt. The entry routines share
 * one rule: a number too wide for its field is refused with a message that waits for a key, and is
 * never cut down to fit. Each test therefore queues the answer, then a key for the message, then a
 * second answer where the routine asks again. The recorder must be the console presenter while
 * messages are expected, and is detached before it goes out of scope.
 */
#include "ui/numentry.h"

#include "platform/console.h"
#include "state/globals.h"
#include "support/fixture.h"
#include "ui/textparse.h"

#include <climits>
#include <cstdint>

namespace k7q::test {
namespace {

using NumEntryTest = K7qTest;

TEST_F(NumEntryTest, InputHexDecAnswers) {
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    struct Case {
        std::string typed;
        int value;
        int empty;
        bool refused = false;
    } cases[] = {
        {"1f", 0x1F, 0},
        {"0x10", 0x10, 0}, // the X is dropped
        {"&D100", 100, 0},
        {"&d100", 100, 0}, // upper-cased first
        {"&D-2", -2, 0},
        {"&D 42x7", 42, 0}, // digits up to the first other character
        {"&D", 0, 0},
        {"FFFFFFFF", -1, 0},
        {" 12 h34 ", 0x1234, 0},
        {"00000000012", 0x12, 0}, // leading zeros are no overflow
        {"&D3000000000", static_cast<int>(3000000000u), 0},
        {"&D4294967295", -1, 0},
        {"&D-2147483648", INT_MIN, 0},
        // Past 32 bits: refused with its message, the value kept as it was, as if Enter
        // alone had been typed; never the last 8 digits, never the nearest 32-bit value.
        {"123456789", 77, 1, true},
        {"1 0000 0000", 77, 1, true},
        {"&D4294967296", 77, 1, true},
        {"&D99999999999", 77, 1, true},
        {"&D-2147483649", 77, 1, true},
        {"&D-3000000000", 77, 1, true},
        {"&D-99999999999999999999999", 77, 1, true},
        {"zzz", 0, 0},
        {"   ", 0, 0}, // blanks are an answer, not an empty one
        {"", 77, 1},   // Enter alone leaves the value
    };
    for (const auto& c : cases) {
        Cls();
        Locate(5, 1);
        keys.TypeText(c.typed + "\r");
        // The extra blank is queued only for a refusal. In an accepted case nothing would read it,
        // and the check for pending keys at the end of the loop would fail.
        if (c.refused) keys.Type(" "); // answers the message
        // The recorder keeps the errors of earlier cases, so the count before the call shows
        // whether this case added one.
        const size_t errors = rec.Errors().size();
        // 77 shows whether the value was left alone, and -1 whether the empty flag was written at
        // all.
        int value = 77, empty = -1;
        // The field takes signed and unsigned 32-bit numbers alike, from -2147483648 to
        // 4294967295, and the upper half wraps: 4294967295 is stored as -1. A refusal sets the
        // empty flag just as Enter alone does, so only the false result tells the two apart.
        EXPECT_EQ(InputHexDec("Addr", value, empty, kField32Lo, kField32Hi), !c.refused);
        EXPECT_EQ(value, c.value) << '"' << c.typed << '"';
        EXPECT_EQ(empty, c.empty) << '"' << c.typed << '"';
        const std::string shown = "Addr (xx=H.e x, &Dxx=Dec) ? " + c.typed;
        EXPECT_EQ(Row(5).substr(0, shown.size()), shown);
        EXPECT_EQ(CsrLin(), 6);
        const auto said = rec.Errors();
        ASSERT_EQ(said.size(), errors + (c.refused ? 1 : 0)) << '"' << c.typed << '"';
        if (c.refused) {
            EXPECT_EQ(said.back(), "Number out of range, not taken: " + Trim(c.typed));
        }
        EXPECT_EQ(keys.Pending(), 0u);
    }
    keys.TypeText("\r");
    EXPECT_EQ(InputHex("x", UINT32_MAX), 0);
    keys.TypeText("&D12\r");
    EXPECT_EQ(InputHex("x", UINT32_MAX), 12);
    // InputHex gives 0 for Enter alone: a refused number is asked for again.
    keys.TypeText("123456789\r");
    // This blank answers the message. Without it the message would take the 1 of the next answer.
    keys.Type(" ");
    keys.TypeText("12\r");
    EXPECT_EQ(InputHex("x", UINT32_MAX), 0x12);
    EXPECT_EQ(rec.Errors().back(), "Number out of range, not taken: 123456789");
    SetConsolePresenter(nullptr);
}

TEST_F(NumEntryTest, HexToIntAndItsProgramEnd) {
    struct Case {
        std::string text;
        int value;
        std::string after;
    } cases[] = {
        {"00ff", 255, "00ff"},        {"1F ", 0x1F0, "1F "}, {"  1f", 0x1F, "1f"},
        {"FFFFFFFF", -1, "FFFFFFFF"}, {"g1", 1, "g1"}, // other characters count as 0
    };
    // Each case is copied because HexToInt changes its argument: leading blanks are removed from
    // the caller's string. A trailing blank stays and counts as a digit 0, so "1F " gives 0x1F0.
    for (auto c : cases) {
        EXPECT_EQ(HexToInt(c.text), c.value) << c.after;
        EXPECT_EQ(c.text, c.after);
    }
    // An empty or all-blank string ends the program with the same message as nine digits, so a
    // caller must rule out both before converting.
    for (std::string bad : {std::string("123456789"), std::string(""), std::string("   ")}) {
        Cls();
        EXPECT_EQ(ExpectEnd([&] { HexToInt(bad); }), 0);
        EXPECT_EQ(Row(1).substr(0, 21), "Too long hexa string!");
        // Written below the terminal once it is restored.
        EXPECT_EQ(TakeNotices(), std::vector<std::string>{"Too long hexa string!"});
    }
}

TEST_F(NumEntryTest, BytePacking) {
    uint32_t v = 0;
    // The lowest byte comes first and each argument is cut to 8 bits, so 0x1FF gives FF and
    // carries nothing into the next byte.
    PackBytes(v, 0x1FF, 0, 0, 0);
    EXPECT_EQ(v, 0xFFu);
    PackBytes(v, 0x78, 0x56, 0x34, 0x312);
    EXPECT_EQ(v, 0x12345678u);
    int b0, b1, b2, b3;
    UnpackBytes(0x12345678, b0, b1, b2, b3);
    EXPECT_EQ(b0, 0x78);
    EXPECT_EQ(b1, 0x56);
    EXPECT_EQ(b2, 0x34);
    EXPECT_EQ(b3, 0x12);
    UnpackBytes(0xFF000080, b0, b1, b2, b3);
    EXPECT_EQ(b3, 255);
    EXPECT_EQ(b0, 128);
    uint32_t s = 0x12345678;
    SwapHalves(s);
    EXPECT_EQ(s, 0x56781234u);
    // Works on the result of SwapHalves and reverses all four bytes: 56 78 12 34 becomes 34 12 78
    // 56.
    Swap32(s);
    EXPECT_EQ(s, 0x34127856u);
}

TEST_F(NumEntryTest, DottedAddresses) {
    uint32_t v = 1;
    IPdat_to_32("10.0.0.1", v, 1);
    EXPECT_EQ(v, 0x0A000001u);
    IPdat_to_32("192.168.255.254", v, 1);
    EXPECT_EQ(v, 0xC0A8FFFEu);
    for (const char* bad : {"10.0.0", "256.1.1.1", "a.b.c.d", "1.2.3.4.5", "1..2.3", "", "1.2.3.4 "}) {
        // Starting from 1 proves that a bad address writes 0 and doesn't just leave the variable
        // as it was.
        v = 1;
        IPdat_to_32(bad, v, 1);
        EXPECT_EQ(v, 0u) << bad;
    }
    // Not quiet: the error message waits for a key.
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    keys.Type(KeyEsc);
    IPdat_to_32("1.2.3", v, 0);
    SetConsolePresenter(nullptr);
    EXPECT_NE(rec.FindRow(24, "IPdat_to_32 Error - Bad format:1.2.3"), nullptr);
}

// Plain digits are decimal here, unlike in InputHexDec, where they are hexadecimal. A leading h or
// b in either case selects hexadecimal or binary, and blanks between digits are dropped, so "b1 0
// 1" is 101 in binary, or 5.
TEST_F(NumEntryTest, DecHexBinEntry) {
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    struct Case {
        const char* typed;
        int value;
    } cases[] = {{"123", 123}, {"h1f", 0x1F}, {"B1010", 10},    {"b1 0 1", 5},
                 {"", 0},      {"-5", -5},    {"hFFFFFFFF", -1}};
    for (const auto& c : cases) {
        keys.TypeText(std::string(c.typed) + "\r");
        EXPECT_EQ(InputDecHexBin("v"), c.value) << c.typed;
    }
    // Past 32 bits: refused with its message and asked for again.
    for (const char* typed :
         {"h123456789", "b111111111111111111111111111111111", "99999999999", "-99999999999"}) {
        keys.TypeText(std::string(typed) + "\r");
        keys.Type(" ");
        keys.TypeText("7\r");
        EXPECT_EQ(InputDecHexBin("v"), 7) << typed;
        EXPECT_EQ(rec.Errors().back(), std::string("Number out of range, not taken: ") + typed);
    }
    struct Case64 {
        const char* typed;
        int64_t value;
    } cases64[] = {{"123456789abcdef0", 0x123456789ABCDEF0},
                   {"FFFFFFFFFFFFFFFF", -1},
                   {"&D-9223372036854775808", INT64_MIN}};
    for (const auto& c : cases64) {
        keys.TypeText(std::string(c.typed) + "\r");
        EXPECT_EQ(InputHex64("v"), c.value) << c.typed;
    }
    // Past 64 bits: refused, never all ones nor the last 16 digits.
    for (const char* typed : {"123456789abcdef01", "&D-9223372036854775809"}) {
        keys.TypeText(std::string(typed) + "\r");
        keys.Type(" ");
        // The 0 expected below comes from Enter alone at the second asking, not from the refused
        // number.
        keys.TypeText("\r");
        EXPECT_EQ(InputHex64("v"), 0) << typed;
        EXPECT_EQ(rec.Errors().back(), std::string("Number out of range, not taken: ") + typed);
    }
    SetConsolePresenter(nullptr);
}

} // namespace
} // namespace k7q::test
