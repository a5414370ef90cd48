#include "ui/numentry.h"

#include "platform/console.h"
#include "state/globals.h"
#include "support/fixture.h"

#include <climits>
#include <cstdint>

namespace k7q::test {
namespace {

using NumEntryTest = K7qTest;

TEST_F(NumEntryTest, InputHexDecAnswers) {
    struct Case {
        std::string typed;
        int value;
        int empty;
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
        // Past 32 bits the nearest value, never the last 8 digits.
        {"123456789", -1, 0},
        {"00000000012", 0x12, 0}, // leading zeros are no overflow
        {"&D3000000000", static_cast<int>(3000000000u), 0},
        {"&D99999999999", -1, 0},
        {"&D-2147483648", INT_MIN, 0},
        {"&D-99999999999", INT_MIN, 0},
        {"zzz", 0, 0},
        {"   ", 0, 0}, // blanks are an answer, not an empty one
        {"", 77, 1},   // Enter alone leaves the value
    };
    for (const auto& c : cases) {
        Cls();
        Locate(5, 1);
        keys.TypeText(c.typed + "\r");
        int value = 77, empty = -1;
        InputHexDec("Addr", value, empty);
        EXPECT_EQ(value, c.value) << '"' << c.typed << '"';
        EXPECT_EQ(empty, c.empty) << '"' << c.typed << '"';
        const std::string shown = "Addr (xx=H.e x, &Dxx=Dec) ? " + c.typed;
        EXPECT_EQ(Row(5).substr(0, shown.size()), shown);
        EXPECT_EQ(CsrLin(), 6);
    }
    keys.TypeText("\r");
    EXPECT_EQ(InputHex("x"), 0);
    keys.TypeText("&D12\r");
    EXPECT_EQ(InputHex("x"), 12);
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
    for (auto c : cases) {
        EXPECT_EQ(HexToInt(c.text), c.value) << c.after;
        EXPECT_EQ(c.text, c.after);
    }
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

TEST_F(NumEntryTest, DecHexBinEntry) {
    struct Case {
        const char* typed;
        int value;
    } cases[] = {{"123", 123},
                 {"h1f", 0x1F},
                 {"B1010", 10},
                 {"b1 0 1", 5},
                 {"", 0},
                 {"-5", -5},
                 // Past 32 bits the nearest value.
                 {"h123456789", -1},
                 {"b111111111111111111111111111111111", -1},
                 {"99999999999", -1},
                 {"-99999999999", INT_MIN}};
    for (const auto& c : cases) {
        keys.TypeText(std::string(c.typed) + "\r");
        EXPECT_EQ(InputDecHexBin("v"), c.value) << c.typed;
    }
    struct Case64 {
        const char* typed;
        int64_t value;
    } cases64[] = {{"123456789abcdef0", 0x123456789ABCDEF0},
                   {"123456789abcdef01", -1}, // past 64 bits: all ones, never the last 16 digits
                   {"&D-99999999999999999999", INT64_MIN}};
    for (const auto& c : cases64) {
        keys.TypeText(std::string(c.typed) + "\r");
        EXPECT_EQ(InputHex64("v"), c.value) << c.typed;
    }
}

} // namespace
} // namespace k7q::test
