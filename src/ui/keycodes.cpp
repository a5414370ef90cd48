/*
 * Turns key texts into integers so that screens can switch on them, and carries the byte helpers
 * and hex views built around that. Key reading goes from the text to KeyCodeOf, either once
 * through GetKeyCode or in a loop that waits. HexDump256 and MemEdit256 share DrawDump for the
 * picture; the first then blocks for a key, while the second takes at most one and returns, so its
 * caller loops, keeps the MemEditState between turns and supplies the window's bytes each time.
 */
#include "ui/keycodes.h"

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace k7q {

int KeyCodeOf(const std::string& key) {
    if (key.empty()) return -1;
    // The length test keeps a lone 0xFF byte an ordinary character, code 0xFF; with a second byte
    // 0x48 the result is 0x148.
    if (key.size() >= 2 && static_cast<unsigned char>(key[0]) == 0xFF)
        return 0x100 | static_cast<unsigned char>(key[1]);
    return static_cast<unsigned char>(key[0]);
}

int GetKeyCode() {
    return KeyCodeOf(Inkey());
}

int WaitKeyCode() {
    for (;;) {
        int code = GetKeyCode();
        if (code != -1) return code;
        // Tested only after a read found nothing, so queued keys are delivered first; without it
        // the loop would spin forever once the input has ended.
        if (CurrentKeyboard().Exhausted()) throw NoMoreKeys();
        AwaitKeyIdle(1);
    }
}

int WaitKeyCodeUp() {
    for (;;) {
        std::string key = Inkey();
        if (!key.empty()) return KeyCodeOf(UCaseKey(key));
        if (CurrentKeyboard().Exhausted()) throw NoMoreKeys();
        AwaitKeyIdle(1);
    }
}

int AnyKeyCode() {
    Print("Any key to continue");
    return WaitKeyCode();
}

void CopyMem(void* dst, const void* src, int count) {
    if (count <= 0) return;
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    // Going through w with memcpy lets either pointer be unaligned. A count of 10 takes the byte
    // loop instead.
    if (count % 4 == 0) {
        for (int i = 0; i < count; i += 4) {
            uint32_t w;
            std::memcpy(&w, s + i, 4);
            std::memcpy(d + i, &w, 4);
        }
    } else {
        for (int i = 0; i < count; ++i) d[i] = s[i];
    }
}

uint32_t ByteSwap32(uint32_t value) {
    // 0x11223344 gives 0x44000000, 0x330000, 0x2200 and 0x11, joined as 0x44332211.
    return ((value & 0xFF) << 24) | ((value & 0xFF00) << 8) | ((value >> 8) & 0xFF00) | (value >> 24);
}

void ByteSwap32Var(uint32_t& value) {
    value = ByteSwap32(value);
}

uint64_t ByteSwap64(uint32_t low, uint32_t high) {
    // The halves change places as well as their bytes: low 0x55667788 with high 0x11223344 gives
    // 0x8877665544332211.
    return (static_cast<uint64_t>(ByteSwap32(low)) << 32) | ByteSwap32(high);
}

void ByteSwap64Var(uint64_t& value) {
    value = ByteSwap64(static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32));
}

uint16_t ByteSwap16(uint16_t value) {
    // The shift is done in int, so the cast must drop what rises above bit 15: 0x1234 becomes
    // 0x123412, then 0x3412.
    return static_cast<uint16_t>((value << 8) | (value >> 8));
}

void ByteSwap16Var(uint16_t& value) {
    value = ByteSwap16(value);
}

int BitRev8(int value) {
    int r = 0;
    for (int b = 0; b < 8; ++b)
        if (value & (1 << b)) r |= 0x80 >> b;
    return r;
}

int IsPrintChar(int value) {
    // A blank (32) counts as not printable, so the dump shows it as '.'; 127 and above count as
    // printable.
    return (value & 0xFF) > 32 ? 1 : 0;
}

void FillMem(void* buf, int value, int len) {
    if (len > 0) std::memset(buf, value & 0xFF, static_cast<size_t>(len));
}

int64_t InputHex64Dec(const std::string& prompt) {
    Print(prompt);
    std::string s = Trim(UCase(LineInput(" (xxx=Hex, &dxx=Dec):")));
    if (s.rfind("&D", 0) == 0) {
        std::string rest = LTrim(s.substr(2));
        bool neg = !rest.empty() && rest[0] == '-';
        uint64_t v = 0;
        for (size_t i = neg ? 1 : 0; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i)
            v = v * 10 + static_cast<uint64_t>(rest[i] - '0');
        // Negated in unsigned arithmetic, where it cannot overflow: "&d-5" gives -5. No digits
        // give 0.
        return static_cast<int64_t>(neg ? ~v + 1 : v);
    }
    // Hexadecimal up to the first character that is not a digit.
    uint64_t v = 0;
    for (char c : s) {
        int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (d < 0) break;
        // Beyond 16 digits the earliest are shifted out. Sixteen F's return -1, and "12G4" stops
        // at 0x12.
        v = (v << 4) | static_cast<uint64_t>(d);
    }
    return static_cast<int64_t>(v);
}

namespace {
// Reads a full 256 bytes and fills rows row to row + 16, the first being the column heads.
void DrawDump(const uint8_t* buf, int row) {
    Locate(row, 5);
    std::string head = "    ";
    for (int i = 0; i < 16; ++i) head += HexZ(static_cast<uint32_t>(i), 2) + " ";
    Print(head);
    for (int line = 0; line < 16; ++line) {
        std::string hex, chars;
        for (int i = 0; i < 16; ++i) {
            uint8_t b = buf[line * 16 + i];
            hex += HexZ(b, 2) + " ";
            chars += IsPrintChar(b) ? static_cast<char>(b) : '.';
        }
        Locate(row + 1 + line, 5);
        Print(HexZ(static_cast<uint32_t>(line * 16), 2) + "  " + hex + std::string(7, ' ') + chars);
    }
}

// The column of byte i of the window in the dump's layout.
int ByteCol(int i) {
    // Must match DrawDump: start column 5, four characters of offset, three per byte. Byte 37 is
    // the sixth on its line, at column 24.
    return 5 + 4 + (i % 16) * 3;
}
} // namespace

int HexDump256(const uint8_t* buf, int ignored, int row) {
    DrawDump(buf, row);
    return WaitKeyCode();
}

int MemEdit256(int row, const uint8_t* buf, MemEditState& st, const std::string& extra) {
    if (st.elemSize != 1 && st.elemSize != 2 && st.elemSize != 4 && st.elemSize != 8) st.elemSize = 1;
    const uint64_t firstWin = st.lo & ~uint64_t{0xFF};
    // Taking the larger of hi and lo keeps lastWin from falling below firstWin, which the clamp of
    // a typed address requires.
    const uint64_t lastWin = std::max(st.hi, st.lo) & ~uint64_t{0xFF};
    auto moveWin = [&](int64_t delta) {
        // Signed, so that a step below zero turns negative and stops at firstWin rather than
        // wrapping to a huge address.
        int64_t a = static_cast<int64_t>(st.addr) + delta;
        if (a < static_cast<int64_t>(firstWin)) a = static_cast<int64_t>(firstWin);
        if (a > static_cast<int64_t>(lastWin)) a = static_cast<int64_t>(lastWin);
        st.addr = static_cast<uint64_t>(a);
    };

    int code = GetKeyCode();
    int result = -1;
    switch (code) {
    case -1:
        break;
    case 'U':
    case 'u':
    case '-':
        moveWin(-256);
        break;
    case 'D':
    case 'd':
    case '+':
        moveWin(256);
        break;
    case 0x149:
        moveWin(-4096);
        break; // PgUp
    case 0x151:
        moveWin(4096);
        break; // PgDn
    case 0x184:
        moveWin(-65536);
        break; // Ctrl+PgUp
    case 0x176:
        moveWin(65536);
        break; // Ctrl+PgDn
    case 0x147:
        st.addr = firstWin;
        break; // Home
    case 0x14F:
        st.addr = lastWin;
        break; // End
    case 0x14B:
        st.cursor -= 1;
        break; // Left
    case 0x14D:
        st.cursor += 1;
        break; // Right
    case 0x148:
        st.cursor -= 16;
        break; // Up
    case 0x150:
        st.cursor += 16;
        break; // Down
    case ' ':
        st.elemSize = st.elemSize == 8 ? 1 : st.elemSize * 2;
        break;
    case 'A':
    case 'a': {
        Locate(row + 19, 1);
        std::string s = Trim(UCase(LineInput("Add (Hexa): ", false)));
        uint64_t a = 0;
        for (char c : s) {
            int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
            if (d < 0) break;
            a = (a << 4) | static_cast<uint64_t>(d);
        }
        // The low byte is dropped to keep addr on a window boundary: 12345 goes to 0x12300 if that
        // is in range. An empty entry counts as 0 and ends at firstWin.
        st.addr = std::clamp(a & ~uint64_t{0xFF}, firstWin, lastWin);
        break;
    }
    default:
        result = code;
    }
    st.cursor = std::clamp(st.cursor, 0, 255);
    // Aligns after clamping, so the whole element stays inside buf: cursor 255 with size 8 becomes
    // 248, covering bytes 248 to 255. It also realigns the cursor when the size has just changed.
    st.cursor -= st.cursor % st.elemSize;

    DrawDump(buf, row);
    uint64_t elem = 0;
    // Highest byte first, so the element reads as little-endian: 78 56 34 12 shows as 12345678.
    for (int i = st.elemSize - 1; i >= 0; --i) elem = (elem << 8) | buf[st.cursor + i];
    // The element is printed again over the finished dump in a brighter colour, so this has to
    // follow DrawDump.
    Color(14, 0);
    for (int i = 0; i < st.elemSize; ++i) {
        int b = st.cursor + i;
        Locate(row + 1 + b / 16, ByteCol(b));
        Print(HexZ(buf[b], 2));
    }
    Color(7, 0);
    char addr[24];
    // Only the low 40 bits are shown, as ten digits.
    std::snprintf(addr, sizeof addr, "%010llX", static_cast<unsigned long long>(st.addr & 0xFFFFFFFFFFULL));
    Locate(row + 17, 1);
    Print("Current Addr : " + std::string(addr) + " <A><a>,<PgU>,<PgD>,<+>,<->,Up,Dwn,Lft,Rght" + extra);
    char val[24];
    std::snprintf(val, sizeof val, "%0*llX", st.elemSize * 2, static_cast<unsigned long long>(elem));
    Locate(row + 18, 1);
    // The trailing blanks wipe the digits of a wider value shown before, up to 14 when the size
    // goes from 8 bytes to 1.
    Print("Val : " + std::string(val) + "                ");
    return result;
}

} // namespace k7q
