/*
 * Queues scripted keys, calls the key-code waits, the byte helpers, the hex dump and the memory
 * window editor, and checks what they return and leave on the text screen. Keys must be queued
 * before the call that reads them, since a wait with none left throws NoMoreKeys. The editor keeps
 * its place in a MemEditState, so its test is one sequence: each step starts from the address the
 * step before left.
 */
#include "ui/keycodes.h"

#include "platform/console.h"
#include "state/globals.h"
#include "support/fixture.h"

namespace k7q::test {
namespace {

using KeyCodesTest = K7qTest;

TEST_F(KeyCodesTest, KeysAsIntegers) {
    struct Case {
        // A two-byte key starts with FF and becomes 0x100 plus its second byte, so FF 76 gives
        // 0x176. A single byte such as E9 keeps its own value.
        std::string key;
        int code;
    } cases[] = {{KeyF1, 0x13B}, {KeyEsc, 27},     {"a", 97},           {KeyCtlPgUp, 0x184},
                 {KeyUp, 0x148}, {KeyPgDn, 0x151}, {"\xFF\x76", 0x176}, {"\xE9", 0xE9}};
    for (const auto& c : cases) {
        keys.Type(c.key, NowUs() + 5000);
        uint64_t before = NowUs();
        EXPECT_EQ(WaitKeyCode(), c.code);
        EXPECT_EQ(NowUs() - before, 5000u); // polled every millisecond
    }
    EXPECT_EQ(GetKeyCode(), -1);
    keys.Type("a");
    EXPECT_EQ(WaitKeyCodeUp(), 'A');
    keys.Type(KeyF1);
    Locate(3, 5);
    EXPECT_EQ(AnyKeyCode(), 0x13B);
    EXPECT_EQ(Row(3).substr(4, 20), "Any key to continue ");
    EXPECT_THROW(WaitKeyCode(), NoMoreKeys);
}

TEST_F(KeyCodesTest, ByteUtilities) {
    uint8_t src[8] = {1, 2, 3, 4, 5, 6, 7, 8}, dst[8] = {};
    CopyMem(dst, src, 6);
    EXPECT_EQ(std::vector<int>(dst, dst + 8), (std::vector<int>{1, 2, 3, 4, 5, 6, 0, 0}));
    CopyMem(dst, src, 8);
    EXPECT_EQ(dst[7], 8);
    CopyMem(dst, src + 4, 0);
    EXPECT_EQ(dst[0], 1);

    uint16_t h = 0x1234;
    ByteSwap16Var(h);
    EXPECT_EQ(h, 0x3412);
    EXPECT_EQ(ByteSwap32(0x12345678), 0x78563412u);
    // The halves are reversed separately and keep their places, while ByteSwap64Var below reverses
    // all eight bytes end to end.
    EXPECT_EQ(ByteSwap64(0x11223344, 0x55667788), 0x4433221188776655ull);
    uint64_t w = 0x0102030405060708ull;
    ByteSwap64Var(w);
    EXPECT_EQ(w, 0x0807060504030201ull);
    EXPECT_EQ(BitRev8(0x01), 0x80);
    EXPECT_EQ(BitRev8(0x1C3), 0xC3);
    EXPECT_EQ(IsPrintChar(' '), 0);
    EXPECT_EQ(IsPrintChar(0x121), 1);
    FillMem(dst, 0x1AB, 3);
    EXPECT_EQ(dst[2], 0xAB);
    EXPECT_EQ(dst[3], 4);
}

TEST_F(KeyCodesTest, HexDumpLayout) {
    uint8_t buf[256];
    for (int i = 0; i < 256; ++i) buf[i] = static_cast<uint8_t>(i);
    keys.Type(KeyEsc);
    EXPECT_EQ(HexDump256(buf, 0, 2), 27);
    EXPECT_EQ(Row(2).substr(4, 10), "    00 01 ");
    EXPECT_EQ(Row(3).substr(4, 12), "00  00 01 02");
    // Row of 0x40..0x4F: letters shown as themselves, a blank as ".".
    EXPECT_EQ(Row(7).substr(4, 4), "40  ");
    // The text column starts at index 63: a margin of 4, an address field of 4, 16 bytes of 3
    // characters, then a gap of 7.
    EXPECT_EQ(Row(7).substr(4 + 4 + 48 + 7, 16), "@ABCDEFGHIJKLMNO");
    EXPECT_EQ(Row(5).substr(4 + 4 + 48 + 7, 2), ".!");
}

TEST_F(KeyCodesTest, MemoryWindowEditorStaysInItsLimits) {
    uint8_t buf[256] = {};
    buf[0x10] = 0xAB;
    buf[0x11] = 0xCD;
    MemEditState st;
    st.addr = 0x1000;
    st.lo = 0x1000;
    st.hi = 0x3FFF;
    keys.Type("+");
    EXPECT_EQ(MemEdit256(1, buf, st, ""), -1);
    EXPECT_EQ(st.addr, 0x1100u);
    keys.Type(KeyPgDn);
    MemEdit256(1, buf, st, "");
    EXPECT_EQ(st.addr, 0x2100u);
    keys.Type(KeyPgDn);
    MemEdit256(1, buf, st, "");
    // From 0x3100 a further 0x1000 would pass the limit, so the address stops at 0x3F00, where 256
    // bytes end exactly on 0x3FFF.
    keys.Type(KeyPgDn);
    MemEdit256(1, buf, st, "");
    EXPECT_EQ(st.addr, 0x3F00u); // the last window
    keys.Type("\xFF\x84");
    MemEdit256(1, buf, st, "");
    EXPECT_EQ(st.addr, 0x1000u);
    keys.Type(KeyDown);
    MemEdit256(1, buf, st, "");
    // With two-byte elements, the bytes AB CD at offset 16 read as CDAB, low byte first.
    keys.Type(" ");
    MemEdit256(1, buf, st, "");
    EXPECT_EQ(st.cursor, 16);
    EXPECT_EQ(st.elemSize, 2);
    EXPECT_EQ(Row(19).substr(0, 10), "Val : CDAB");
    EXPECT_EQ(Row(18).substr(0, 25), "Current Addr : 0000001000");
    keys.Type("q");
    EXPECT_EQ(MemEdit256(1, buf, st, ""), 'q');
    // A asks for the address with the prompt as it stands, rounded down to its window.
    keys.Type("A");
    keys.TypeText("2345\r");
    MemEdit256(1, buf, st, "");
    EXPECT_EQ(Row(20).substr(0, 17), "Add (Hexa): 2345 ");
    EXPECT_EQ(st.addr, 0x2300u);
}

} // namespace
} // namespace k7q::test
