#include "ui/textparse.h"

#include "platform/gfx.h"
#include "platform/termkeys.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <set>

namespace k7q {
namespace {

TEST(TextParseTest, ParseBitList) {
    struct Case {
        std::string text;
        int base;
        uint32_t mask;
        int err;
    } cases[] = {
        {"1-4, 6", 1, 0x2F, 0},
        {"32", 0, 0, 1},
        {"32", 1, 0x80000000u, 0},
        {"", 0, 0, 0},
        {"    ", 1, 0, 0},
        {"-3", 0, 0x0F, 0},    // "-3" is the range from nothing (0) to 3
        {"1 - 4", 0, 0x13, 0}, // tokens 1, "-" (0 to 0) and 4
        {"0 2 5", 0, 0x25, 0},
        {"0,1\t31", 0, 0x80000003u, 0},
        {"4-2", 0, 0, 0},          // a reversed range sets nothing
        {"1.6", 0, 0x04, 0},       // rounded to 2
        {"x", 0, 0x01, 0},         // not a number: 0
        {"0", 1, 0, 1},            // below the base
        {"3 40 5", 0, 0, 1},       // an error drops the bits set before it
        {"0-1000000000", 0, 0, 1}, // stops at the first number past 31
    };
    for (auto c : cases) {
        uint32_t mask = 0xDEAD;
        int err = -1;
        std::string text = c.text;
        ParseBitList(text, c.base, mask, err);
        EXPECT_EQ(mask, c.mask) << '"' << c.text << "\" base " << c.base;
        EXPECT_EQ(err, c.err) << '"' << c.text << "\" base " << c.base;
    }
    std::string text = "  1, 2  ";
    uint32_t mask;
    int err;
    ParseBitList(text, 0, mask, err);
    EXPECT_EQ(text, "1, 2"); // trimmed in place
}

TEST(TextParseTest, Tokens) {
    int pos = 1, found = -1;
    std::string token;
    NextTokenSep("a,b", pos, ",", token, found);
    EXPECT_EQ(token, "a");
    EXPECT_EQ(found, 1);
    EXPECT_EQ(pos, 3);
    NextTokenSep("a,b", pos, ",", token, found);
    EXPECT_EQ(token, "b");
    EXPECT_EQ(found, 0);
    NextTokenSep("a,b", pos, ",", token, found);
    EXPECT_EQ(token, "");
    EXPECT_EQ(found, 0);

    std::vector<std::string> got;
    pos = 1;
    for (;;) {
        NextToken("  one,two\t three", pos, token, found);
        if (found != 1) break;
        got.push_back(token);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"one", "two", "three"}));

    int value = 0;
    pos = 1;
    NextNumber(" , -12ab", pos, value, found);
    EXPECT_EQ(value, -12);
    EXPECT_EQ(found, 1);
    NextNumber(" , -12ab", pos, value, found);
    EXPECT_EQ(found, 0);

    std::string inner;
    pos = 1;
    NextQuoted(" \"a b\",x", pos, inner, found);
    EXPECT_EQ(inner, "a b");
    EXPECT_EQ(found, 1);
    EXPECT_EQ(pos, 7);
    NextQuoted(" \"open", pos = 1, inner, found);
    EXPECT_EQ(found, 0);
}

TEST(TextParseTest, Splits) {
    // A text and its two parts: directory and name, or code and comment.
    struct Case {
        void (*split)(const std::string&, std::string&, std::string&);
        const char* text;
        const char* first;
        const char* second;
    } cases[] = {
        {SplitPath, "C:\\DIR\\FILE.HEX", "C:\\DIR", "FILE.HEX"},
        {SplitPath, "FILE.HEX", "", "FILE.HEX"},
        {SplitPath, "/home/k7q/pkg.tar.gz", "/home/k7q", "pkg.tar.gz"},
        {SplitComment, "PO1 = 3 ' first tap", "PO1 = 3 ", " first tap"},
        {SplitComment, "no comment", "no comment", ""},
    };
    for (const auto& c : cases) {
        std::string first = "left over", second = "left over"; // both parts are set
        c.split(c.text, first, second);
        EXPECT_EQ(first, c.first) << c.text;
        EXPECT_EQ(second, c.second) << c.text;
    }

    std::string line = "a=1  rest of it", word, key, value;
    SplitKeyValue(line, word, key, value);
    EXPECT_EQ(word, "a=1");
    EXPECT_EQ(key, "a");
    EXPECT_EQ(value, "1");
    EXPECT_EQ(line, "rest of it");
    SplitKeyValue(line, word, key, value);
    EXPECT_EQ(word, "rest");
    EXPECT_EQ(key, "");
    std::string t = "a,b\tc";
    SepToBlank(t);
    EXPECT_EQ(t, "a b c");
}

TEST(TextParseTest, NumbersAsTheFilesWriteThem) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {{" 7", 7},    {"-3", -3},     {"abc", 0}, {"2.5", 2},  {"3.5", 4},
                 {"-2.5", -2}, {"  +12x", 12}, {".5", 0},  {"1.51", 2}, {"99999999999", 2147483647},
                 {"-", 0}};
    for (const auto& c : cases) EXPECT_EQ(CIntRound(Val(c.text)), c.value) << c.text;
}

// An "&H" number keeps every digit, so that its reader can refuse one that does not fit
// its field: never its last 8 digits, never the nearest 32-bit value.
TEST(TextParseTest, HexNumbersPastThirtyTwoBits) {
    struct Case {
        const char* text;
        double whole;
    } cases[] = {
        {"&H123456789", 4886718345.0},
        {"&HFFFFFFFF", 4294967295.0},
        {" &h0000000001f", 31.0}, // leading zeros are no overflow
        {"&H1FFFFFFFF0000", 562949953355776.0},
        {"&H12g4", 18.0},
    };
    for (const auto& c : cases) EXPECT_EQ(ValAmp(c.text), c.whole) << c.text;
}

// Upper-casing a key changes a typed letter and nothing else, whichever routine a screen
// calls. Every key the terminal and the graphics window give keeps its code: upper-cased
// whole, Ctrl+F5 (0xFF 'b') was F8.
TEST(TextParseTest, UpperCasingChangesLettersOnlyNeverAKeyCode) {
    std::set<std::string> keys{""};
    for (int c = 0; c < 256; ++c) keys.insert(std::string(1, static_cast<char>(c)));
    // The terminal: function, cursor and editing keys with every modifier mix, and the
    // function keys a terminal's description names.
    for (int mods = 0; mods < 16; ++mods) {
        for (int n = 1; n <= 12; ++n) keys.insert(FunctionKeyText(n, mods));
        for (int scan : {0x47, 0x48, 0x49, 0x4B, 0x4D, 0x4F, 0x50, 0x51, 0x52, 0x53})
            keys.insert(EditKeyText(scan, mods));
    }
    for (int n = 1; n <= 63; ++n)
        for (bool linuxNumbers : {false, true})
            if (SeqKey k; FunctionCapKey(n, linuxNumbers, k)) keys.insert(k.key);
    // The window: every key SDL has, with every mix of Shift, Ctrl, Alt and Num Lock.
    std::vector<int32_t> syms;
    for (int32_t c = 0; c < 128; ++c) syms.push_back(c);
    for (int s = 0; s < SDL_NUM_SCANCODES; ++s) syms.push_back(SDL_SCANCODE_TO_KEYCODE(s));
    for (int32_t sym : syms)
        for (int m = 0; m < 16; ++m) {
            const int mod = (m & 1 ? KMOD_LSHIFT : 0) | (m & 2 ? KMOD_LCTRL : 0) | (m & 4 ? KMOD_LALT : 0) |
                            (m & 8 ? KMOD_NUM : 0);
            keys.insert(DecodeSdlKey(sym, static_cast<uint16_t>(mod)));
        }

    std::string letterCodes; // the extended keys whose scan code is a letter
    for (const std::string& k : keys)
        if (k.size() == 2 && k[1] >= 'a' && k[1] <= 'z') letterCodes += k[1];
    // Ctrl+F4 to Ctrl+F10, and Ctrl with Left, Right, End, PgDn and Home.
    EXPECT_EQ(letterCodes, "abcdefgstuvw");
    // And every scan code behind the extended-key byte, or behind NUL as a PC keyboard gives it.
    for (int c = 0; c < 256; ++c)
        for (char lead : {'\xFF', '\0'}) keys.insert(std::string{lead, static_cast<char>(c)});

    for (const std::string& k : keys) {
        std::string upper = k;
        if (k.size() == 1 && k[0] >= 'a' && k[0] <= 'z') upper[0] = static_cast<char>(k[0] - 'a' + 'A');
        EXPECT_EQ(UCaseKey(k), upper) << testing::PrintToString(k);
        EXPECT_EQ(UCase(k), upper) << testing::PrintToString(k);
    }

    // Texts are upper-cased whole, a code-page-437 text led by byte 0xFF (a no-break blank)
    // included: only a two-byte one is taken for a key.
    const std::pair<std::string, std::string> texts[] = {
        {"abc xyz", "ABC XYZ"}, {"Sure [n]", "SURE [N]"}, {"\377abc", "\377ABC"},
        {"a\377b", "A\377B"},   {"\204a", "\204A"},       {"\377", "\377"},
    };
    for (const auto& [text, upper] : texts) EXPECT_EQ(UCase(text), upper) << testing::PrintToString(text);
}

} // namespace
} // namespace k7q
