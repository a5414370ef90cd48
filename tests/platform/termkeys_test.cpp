// The terminal's keys: every escape sequence read whole, a known one as its key (the key
// the graphics window gives), an unknown one as no key at all.
#include "platform/gfx.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"
#include "platform/termkeys.h"
#include "support/terminfo.h"

#include <SDL.h>
#include <algorithm>
#include <bit>
#include <gtest/gtest.h>

namespace k7q {
namespace {

constexpr uint64_t kTermMs = 1000;

// The keys of input that arrives in one read at time 0, after the decoder has waited as
// long as it may for more.
std::vector<std::string> KeysOfInput(TermKeyDecoder& d, const std::u32string& input) {
    for (char32_t c : input) d.Feed(c, 0);
    d.Tick(TermKeyDecoder::kGapUs);
    std::vector<std::string> keys;
    for (TermKey k; d.Take(k);) keys.push_back(k.key);
    return keys;
}
std::vector<std::string> KeysOfInput(const std::string& input) {
    TermKeyDecoder d;
    return KeysOfInput(d, std::u32string(input.begin(), input.end()));
}

std::string ExtKey(int scan) {
    return std::string("\xFF") + static_cast<char>(scan);
}

using Keys = std::vector<std::string>;

// Every function, cursor and editing key with every mix of Shift, Alt and Ctrl, as xterm
// (and tmux, GNU screen) sends it, gives the key the graphics window gives.
TEST(TermKeyDecoder, XtermKeysWithEveryModifierGiveTheWindowsKeys) {
    struct Key {
        int32_t sym;
        std::string plain, modified; // the sequence, with "%" for the modifier number
    };
    const Key keys[] = {
        {SDLK_F1, "\x1bOP", "\x1b[1;%P"},      {SDLK_F2, "\x1bOQ", "\x1b[1;%Q"},
        {SDLK_F3, "\x1bOR", "\x1b[1;%R"},      {SDLK_F4, "\x1bOS", "\x1b[1;%S"},
        {SDLK_F5, "\x1b[15~", "\x1b[15;%~"},   {SDLK_F6, "\x1b[17~", "\x1b[17;%~"},
        {SDLK_F7, "\x1b[18~", "\x1b[18;%~"},   {SDLK_F8, "\x1b[19~", "\x1b[19;%~"},
        {SDLK_F9, "\x1b[20~", "\x1b[20;%~"},   {SDLK_F10, "\x1b[21~", "\x1b[21;%~"},
        {SDLK_F11, "\x1b[23~", "\x1b[23;%~"},  {SDLK_F12, "\x1b[24~", "\x1b[24;%~"},
        {SDLK_UP, "\x1b[A", "\x1b[1;%A"},      {SDLK_DOWN, "\x1b[B", "\x1b[1;%B"},
        {SDLK_RIGHT, "\x1b[C", "\x1b[1;%C"},   {SDLK_LEFT, "\x1b[D", "\x1b[1;%D"},
        {SDLK_HOME, "\x1b[H", "\x1b[1;%H"},    {SDLK_END, "\x1b[F", "\x1b[1;%F"},
        {SDLK_INSERT, "\x1b[2~", "\x1b[2;%~"}, {SDLK_DELETE, "\x1b[3~", "\x1b[3;%~"},
        {SDLK_PAGEUP, "\x1b[5~", "\x1b[5;%~"}, {SDLK_PAGEDOWN, "\x1b[6~", "\x1b[6;%~"},
    };
    for (const Key& k : keys)
        for (int mods = 0; mods < 8; ++mods) {
            std::string seq = k.plain;
            if (mods != 0) {
                seq = k.modified;
                seq.replace(seq.find('%'), 1, std::to_string(mods + 1));
            }
            const uint16_t sdlMods = (mods & kModShift ? KMOD_LSHIFT : 0) | (mods & kModAlt ? KMOD_LALT : 0) |
                                     (mods & kModCtrl ? KMOD_LCTRL : 0);
            const std::string window = DecodeSdlKey(k.sym, sdlMods);
            ASSERT_FALSE(window.empty());
            // The key, and nothing of its bytes: the next key comes as itself.
            EXPECT_EQ(KeysOfInput(seq + "1"), (Keys{window, "1"}))
                << SDL_GetKeyName(k.sym) << " modifiers " << mods;
        }
}

// The spellings of the other terminals, the application keypad and the typed characters.
TEST(TermKeyDecoder, OtherTerminalsKeysAndTypedCharacters) {
    struct Case {
        std::string input;
        Keys keys;
    };
    const Case cases[] = {
        // the Linux console: F1-F5, and Shift+F3-F10 numbered as F13-F20
        {"\x1b[[A", {ExtKey(0x3B)}},
        {"\x1b[[E", {ExtKey(0x3F)}},
        {"\x1b[25~", {ExtKey(0x56)}},
        {"\x1b[28~", {ExtKey(0x58)}},
        {"\x1b[34~", {ExtKey(0x5D)}},
        // the VT220 family's F1-F4, Home, End; rxvt's Home and End
        {"\x1b[11~", {ExtKey(0x3B)}},
        {"\x1b[14;5~", {ExtKey(0x61)}},
        {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {ExtKey(0x47), ExtKey(0x4F), ExtKey(0x47), ExtKey(0x4F)}},
        // application mode cursor keys and F-keys with the modifier in SS3
        {"\x1bOA\x1bOH\x1bO2P\x1bO5D", {ExtKey(0x48), ExtKey(0x47), ExtKey(0x54), ExtKey(0x73)}},
        {"\x1b[Z", {ExtKey(0x0F)}},
        // the keypad in application mode: its characters
        {"\x1bOq\x1bOy\x1bOM\x1bOk", {"1", "9", "\r", "+"}},
        // typed characters
        {"q\t\r\n\x7f\x08\x03", {"q", "\t", "\r", "\r", "\b", "\b", "\x03"}},
        {std::string(1, '\0'), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(KeysOfInput(c.input), c.keys) << testing::PrintToString(c.input);

    TermKeyDecoder d;
    EXPECT_EQ(KeysOfInput(d, U"é°€\u00A0A"), (Keys{"\x82", "\xF8", "A"})); // none without a place, never 255
}

// A sequence the program does not know is one key that does nothing, however long, and
// what follows it is read as it comes.
TEST(TermKeyDecoder, UnknownSequencesAndAltWithAKeyAreNoKey) {
    struct Case {
        std::string input;
        Keys keys;
    };
    const Case cases[] = {
        {"\x1b[99~1", {"1"}},         // an unknown number
        {"\x1b[1;2X5", {"5"}},        // an unknown final byte
        {"\x1b[?1;2c~", {"~"}},       // a private parameter
        {"\x1b[200;1;2;3 }q", {"q"}}, // an intermediate byte
        {"\x1bOZ\x1bOE2", {"2"}},     // SS3 unknown, the keypad's middle key
        {"\x1b[[Z7", {"7"}},          // the Linux console's form, unknown letter
        {"\x1bq\x1bQ\x1bp\x1b"
         "1",
         {}},                  // Alt with letters and digits
        {"\x1b\x1b", {}},      // Alt+Esc
        {"\x1b\x1b\x1bq", {}}, // Alt+Esc, then Alt+q
        // Alt with the keypad's keys in application mode sent as ESC and the key: Alt with
        // a character
        {"\x1b\x1bOq\x1b\x1bOM", {}},
        // cut off by a key of its own: the sequence is dropped, the key counts
        {"\x1b[15\x1bOP", {ExtKey(0x3B)}},
        // Ctrl+C always comes through, even as Alt+Ctrl+C
        {"\x1b\x03", {"\x03"}},
        // longer than any key: read to its end all the same
        {"\x1b[" + std::string(40, '1') + "~3", {"3"}},
    };
    for (const Case& c : cases) EXPECT_EQ(KeysOfInput(c.input), c.keys) << testing::PrintToString(c.input);
}

// Input as it arrives: chunks, each written at once, at their times in ms.
struct Chunk {
    uint64_t ms;
    std::u32string text;
};
std::vector<std::string> KeysOfTimedInput(TermKeyDecoder& d, const std::vector<Chunk>& chunks) {
    for (const Chunk& c : chunks)
        for (char32_t ch : c.text) d.Feed(ch, c.ms * kTermMs);
    d.Tick(chunks.back().ms * kTermMs + TermKeyDecoder::kGapUs);
    std::vector<std::string> keys;
    for (TermKey k; d.Take(k);) keys.push_back(k.key);
    return keys;
}

// A sequence that arrives broken is no key, and none of its bytes acts: not the rest of a
// write held back behind its ESC for longer than the gap, not what follows a control
// character inside it. What the technician types on its own, even '[' or 'O' just after an
// Esc, is the key typed.
TEST(TermKeyDecoder, BrokenSequencesAreNoKeyAndNoneOfTheirBytesActs) {
    const std::u32string nul(1, U'\0');
    struct Case {
        std::vector<Chunk> input;
        Keys keys;
    };
    const Case cases[] = {
        // F5 and F2 with their ESC written apart: the Esc, and the rest dropped
        {{{0, U"\x1b"}, {100, U"[15~"}, {400, U"5"}}, {"\x1b", "5"}},
        {{{0, U"\x1b"}, {100, U"OQ"}}, {"\x1b"}},
        {{{0, U"\x1b"}, {120, U"[1;5"}, {125, U"P"}}, {"\x1b"}},
        // typed: Esc, then '[' or 'O' on its own
        {{{0, U"\x1b"}, {100, U"["}, {400, U"1"}}, {"\x1b", "[", "1"}},
        {{{0, U"\x1b"}, {250, U"O"}, {500, U"r"}}, {"\x1b", "O", "r"}},
        {{{0, U"\x1b"}, {600, U"[1"}}, {"\x1b", "[", "1"}},
        // the 8-bit CSI and SS3 begin a sequence like ESC [ and ESC O
        {{{0, U"\u009B15~\u009B99~1\u008FQ"}}, {ExtKey(0x3F), "1", ExtKey(0x3C)}},
        {{{0, U"\x1b\u009BA"}}, {ExtKey(0x48)}}, // Alt with Up, as ESC ESC [ A
        // a control character inside: no key, read on to its end; what is typed later counts
        {{{0, U"\x1b[1" + nul + U"5~"}}, {}},
        {{{0, U"\x1b[1" + nul}, {300, U"5"}}, {"5"}},
        {{{0, U"\x1b[1;5\r"}}, {}},
        {{{0, U"\x1bO\x7fq"}}, {}},
        {{{0, U"\x1b[\u00e91~"}}, {}},
        // Ctrl+C always comes through
        {{{0, U"\x1b[1\x03"}}, {"\x03"}},
    };
    for (const Case& c : cases) {
        TermKeyDecoder d;
        std::string shown;
        for (const Chunk& ch : c.input)
            shown += std::to_string(ch.ms) +
                     "ms:" + testing::PrintToString(std::string(ch.text.begin(), ch.text.end())) + " ";
        EXPECT_EQ(KeysOfTimedInput(d, c.input), c.keys) << shown;
    }
}

// Esc held down sends its ESC, then again after the keyboard's delay (250-500 ms) and every
// 30-50 ms from then on: each is the Esc key, while ESC ESC written at once is Alt with Esc,
// no key.
TEST(TermKeyDecoder, HeldEscGivesEscKeys) {
    for (uint64_t delayMs : {250, 500})
        for (uint64_t everyMs = 30; everyMs <= 50; everyMs += 10)
            for (size_t n : {1, 2, 3, 10}) {
                TermKeyDecoder d;
                std::vector<Chunk> held{{0, U"\x1b"}};
                for (size_t i = 1; i < n; ++i) held.push_back({delayMs + (i - 1) * everyMs, U"\x1b"});
                EXPECT_EQ(KeysOfTimedInput(d, held), Keys(n, "\x1b"))
                    << n << " ESC, " << delayMs << " ms, then every " << everyMs << " ms";
                // Let go, and Alt+Up (ESC ESC [ A) pressed 150 ms later: the Esc keys, then Up.
                held.push_back({held.back().ms + 150, U"\x1b\x1b[A"});
                Keys esc(n, "\x1b");
                esc.push_back(ExtKey(0x48));
                TermKeyDecoder fresh;
                EXPECT_EQ(KeysOfTimedInput(fresh, held), esc) << n << " ESC, then Alt+Up";
            }
    TermKeyDecoder d;
    EXPECT_EQ(KeysOfTimedInput(d, {{1000, U"\x1b"}, {1001, U"\x1b"}}), Keys{});
}

// rxvt and PuTTY send Alt as an ESC before the key's own sequence: Alt+Up as ESC ESC [ A,
// Alt+F5 as ESC ESC [ 15 ~. Alt adds nothing to a function, cursor or editing key, so it is
// that key, whole or cut after its first ESC anywhere within the gap; never the Esc key and
// then the key. The key pressed 150 ms after it is itself.
TEST(TermKeyDecoder, AltSentAsAnEscBeforeTheKeyIsThatKey) {
    struct Case {
        const char* cap;
        std::string key;
    };
    const Case cases[] = {{"kcuu1", ExtKey(0x48)}, {"kf5", ExtKey(0x3F)}, {"knp", ExtKey(0x51)}};
    const bool loaded = test::WithTermDescription("rxvt-unicode-256color", [&](const std::vector<
                                                                               test::KeyCap>& caps) {
        TermKeyDecoder d;
        LearnTerminalKeys(d);
        for (const Case& c : cases) {
            auto cap = std::find_if(caps.begin(), caps.end(),
                                    [&](const test::KeyCap& k) { return k.name == c.cap; });
            ASSERT_NE(cap, caps.end()) << c.cap;
            const std::u32string seq(cap->seq.begin(), cap->seq.end());
            EXPECT_EQ(KeysOfTimedInput(d, {{0, U"\x1b" + seq}, {150, U"z"}}), (Keys{c.key, "z"})) << c.cap;
            for (uint64_t cutMs = 1; cutMs <= 99; ++cutMs)
                EXPECT_EQ(KeysOfTimedInput(d, {{0, U"\x1b"}, {cutMs, seq}, {cutMs + 150, U"z"}}),
                          (Keys{c.key, "z"}))
                    << c.cap << " cut " << cutMs << " ms after its first ESC";
        }
    });
    EXPECT_TRUE(loaded) << "rxvt-unicode-256color is not installed";
}

// An ESC alone is the Esc key once nothing has followed it for the gap. A sequence begun
// goes on while each byte comes within the gap of the one before it, however long it takes
// in all; a byte that comes later begins a key of its own, and the sequence it leaves
// unfinished is no key.
TEST(TermKeyDecoder, EscAloneIsEscAfterTheGapAndAnUnfinishedSequenceIsNoKey) {
    TermKeyDecoder d;
    TermKey k;
    d.Feed(0x1B, 1000 * kTermMs);
    EXPECT_TRUE(d.Pending());
    EXPECT_EQ(d.DueUs(), 1000 * kTermMs + TermKeyDecoder::kGapUs);
    d.Tick(d.DueUs() - 1);
    EXPECT_FALSE(d.Take(k));
    d.Tick(d.DueUs());
    ASSERT_TRUE(d.Take(k));
    EXPECT_EQ(k.key, "\x1b");
    EXPECT_EQ(k.held, std::vector<int>{kScanEsc});
    EXPECT_FALSE(d.Pending());

    const uint64_t gapMs = TermKeyDecoder::kGapUs / kTermMs;
    struct Case {
        std::vector<Chunk> input;
        Keys keys;
    };
    const Case cases[] = {
        // Ctrl+F1 a byte at a time, each just within the gap: the key
        {{{0, U"\x1b[1"}, {gapMs - 1, U";"}, {2 * gapMs - 2, U"5"}, {3 * gapMs - 3, U"P"}}, {ExtKey(0x5E)}},
        // one byte a gap late: the sequence is no key, the byte and what follows are keys
        {{{0, U"\x1b[1;5"}, {gapMs, U"P"}}, {"P"}},
        {{{0, U"\x1b[2"}, {gapMs, U"4~"}}, {"4", "~"}},
        {{{0, U"\x1bO"}, {gapMs, U"q"}}, {"q"}},
    };
    for (const Case& c : cases) {
        TermKeyDecoder fresh;
        EXPECT_EQ(KeysOfTimedInput(fresh, c.input), c.keys) << testing::PrintToString(c.keys);
    }
}

// A key is made only of bytes that came together. Presses 150 ms apart and more are each
// their own key, whatever they are; a sequence cut by a slow link into pieces within the gap
// is its key. After Alt+[ or Alt+Shift+O (ESC [ or ESC O in one write), a key typed within
// the gap looks just like the rest of a sequence cut there: it is lost, never turned into
// another key. A paste cut off in a sequence makes no key with the key typed after it.
TEST(TermKeyDecoder, AKeyIsMadeOnlyOfBytesThatCameTogether) {
    struct Case {
        const char* what;
        std::vector<Chunk> input;
        Keys keys;
    };
    const Case cases[] = {
        {"Esc, 7", {{0, U"\x1b"}, {150, U"7"}}, {"\x1b", "7"}},
        {"Esc, [, A", {{0, U"\x1b"}, {150, U"["}, {300, U"A"}}, {"\x1b", "[", "A"}},
        {"Esc, O, r", {{0, U"\x1b"}, {150, U"O"}, {300, U"r"}}, {"\x1b", "O", "r"}},
        {"Alt+Shift+O, q (not the keypad's 1)", {{0, U"\x1bO"}, {150, U"q"}}, {"q"}},
        {"Alt+Shift+O, q at 0.4 s", {{0, U"\x1bO"}, {400, U"q"}}, {"q"}},
        {"Alt+[, A (not Up)", {{0, U"\x1b["}, {150, U"A"}}, {"A"}},
        {"Alt+[, 1, 5, ~ (not F5)", {{0, U"\x1b["}, {150, U"1"}, {300, U"5"}, {450, U"~"}}, {"1", "5", "~"}},
        {"Alt+[ then 1, 5, ~ within the gap", {{0, U"\x1b["}, {50, U"1"}, {100, U"5"}, {150, U"~"}}, {}},
        {"Alt+[ then A within the gap", {{0, U"\x1b["}, {20, U"A"}, {200, U"7"}}, {"7"}},
        {"Alt+Shift+O then q within the gap", {{0, U"\x1bO"}, {60, U"q"}}, {}},
        {"a paste cut off after ESC [, a key 0.2 s later",
         {{0, U"abc\x1b["}, {200, U"A"}},
         {"a", "b", "c", "A"}},
        // a slow link
        {"Shift+F8 in three pieces", {{0, U"\x1b"}, {60, U"["}, {80, U"19;2~"}}, {ExtKey(0x5B)}},
        {"Shift+F8 cut after its ESC", {{0, U"\x1b"}, {60, U"[19;2~1"}}, {ExtKey(0x5B), "1"}},
        {"F5 a byte every 60 ms",
         {{0, U"\x1b"}, {60, U"["}, {120, U"1"}, {180, U"5"}, {240, U"~"}},
         {ExtKey(0x3F)}},
        {"F2 a byte every 60 ms", {{0, U"\x1b"}, {60, U"O"}, {120, U"Q"}}, {ExtKey(0x3C)}},
        {"F1 cut after ESC O", {{0, U"\x1bO"}, {5, U"P"}}, {ExtKey(0x3B)}},
        {"Ctrl+Up in pieces", {{0, U"\x1b[1"}, {40, U";5"}, {100, U"A"}}, {ExtKey(0x8D)}},
    };
    for (const Case& c : cases) {
        TermKeyDecoder d;
        EXPECT_EQ(KeysOfTimedInput(d, c.input), c.keys) << c.what;
    }
}

// Every key sequence of every installed terminal description, cut at any of its bytes into
// 2 to 6 pieces up to 60 ms apart, gives its key, or none where a cut falls right after its
// ESC [ or ESC O (Alt+[ and Alt+Shift+O look just so); never a key of its bytes, and the key
// pressed 150 ms after it is itself. With an ESC before it (Alt, as rxvt and PuTTY send it),
// whole or cut so, the first cut up to 95 ms, it is that key or none: never the Esc key. The
// decoder knows what the description names, as the terminal's own does.
TEST(TermKeyDecoder, EverySequenceOfEveryDescriptionCutIntoPiecesIsItsKeyOrNone) {
    const std::vector<std::string> names = test::InstalledTermDescriptions();
    ASSERT_FALSE(names.empty()) << "no terminal description installed";
    uint64_t random = 12345; // the gaps, drawn the same every run
    auto draw = [&random](uint64_t below) {
        random = random * 6364136223846793005ULL + 1442695040888963407ULL;
        return (random >> 33) % below;
    };
    size_t loaded = 0;
    for (const std::string& name : names) {
        loaded += test::WithTermDescription(name, [&](const std::vector<test::KeyCap>& caps) {
            TermKeyDecoder d;
            LearnTerminalKeys(d);
            uint64_t t = 0; // one decoder, on one clock: each try starts after the last has ended
            auto keysOf = [&](const std::string& seq, const std::vector<uint64_t>& gapsUs, uint32_t cuts) {
                t += 1'000'000;
                for (size_t i = 0; i < seq.size(); ++i) {
                    if (i > 0 && (cuts >> (i - 1) & 1)) t += gapsUs[i - 1];
                    d.Feed(static_cast<unsigned char>(seq[i]), t);
                }
                t += 150'000;
                d.Feed('z', t);
                d.Tick(t + TermKeyDecoder::kGapUs);
                Keys keys;
                for (TermKey k; d.Take(k);) keys.push_back(k.key);
                return keys;
            };
            for (const test::KeyCap& cap : caps) {
                const std::string& seq = cap.seq;
                if (seq[0] != '\x1b' || seq.size() < 2) continue;
                const std::string what = name + " " + cap.name + " " + testing::PrintToString(seq);
                // Whole, it is the key the decoder knows for it, or none.
                const Keys whole = keysOf(seq, {}, 0);
                Keys known{"z"};
                if (const SeqKey* k = d.Lookup(seq)) known.insert(known.begin(), k->key);
                if (whole != Keys{"z"}) {
                    EXPECT_EQ(whole, known) << what;
                }
                const uint32_t places = static_cast<uint32_t>(seq.size() - 1);
                for (uint32_t cuts = 1; cuts < (1u << places); ++cuts) {
                    if (std::popcount(cuts) > 5) continue;
                    std::vector<uint64_t> random60(places), even60(places, 60'000), even10(places, 10'000);
                    for (uint64_t& g : random60) g = draw(60'001);
                    for (const auto* gaps : {&random60, &even60, &even10}) {
                        const Keys got = keysOf(seq, *gaps, cuts);
                        if (got == whole || (got == Keys{"z"} && (cuts & 2) != 0)) continue;
                        ADD_FAILURE() << what << " cut at " << cuts << ": " << testing::PrintToString(got);
                    }
                }
                // With Alt: the key of a function, cursor or editing key whole, and that key
                // or none cut; Alt with a character (the keypad's) is none.
                const std::string alt = "\x1b" + seq;
                const Keys altKey =
                    !whole.empty() && whole[0].size() == 2 && whole[0][0] == '\xFF' ? whole : Keys{"z"};
                const Keys altWhole = keysOf(alt, {}, 0);
                EXPECT_EQ(altWhole, altKey) << "Alt with " << what;
                for (uint32_t cuts = 1; cuts < (2u << places); ++cuts) {
                    if (std::popcount(cuts) > 5) continue;
                    std::vector<uint64_t> random95(places + 1), even60(places + 1, 60'000),
                        even10(places + 1, 10'000), first95(places + 1, 10'000);
                    for (uint64_t& g : random95) g = draw(60'001);
                    random95[0] = draw(95'001);
                    first95[0] = 95'000;
                    for (const auto* gaps : {&random95, &even60, &even10, &first95}) {
                        const Keys got = keysOf(alt, *gaps, cuts);
                        if (got == altKey || got == Keys{"z"}) continue;
                        ADD_FAILURE() << "Alt with " << what << " cut at " << cuts << ": "
                                      << testing::PrintToString(got);
                    }
                }
            }
        });
    }
    EXPECT_GT(loaded, 0u);
}

// The sequences a terminal's description names, besides those known anyway; a known one
// keeps its meaning, and a single character stays that character.
TEST(TermKeyDecoder, DescriptionsOwnSequencesAreLearned) {
    TermKeyDecoder d;
    // rxvt ends its Shift keys with '$', its Ctrl keys with '^' and both with '@': unknown,
    // each is one key that does nothing, and the key typed after it is itself. A '$' is an
    // intermediate byte to any other sequence: ESC [ 6 $ } is one unknown sequence.
    EXPECT_EQ(KeysOfTimedInput(d, {{0, U"\x1b[23$"}, {150, U"x\x1b[7$"}, {300, U"1\x1b[11^y\x1b[11@z"}}),
              (Keys{"x", "1", "y", "z"}));
    EXPECT_EQ(KeysOfInput(d, U"\x1b[6$}\x1b[6$~q"), Keys{"q"});
    // The Linux console's Shift+Tab, ESC TAB, is Alt+Tab (no key) to a terminal that does not
    // name it.
    EXPECT_EQ(KeysOfInput(d, U"\x1b\tx"), Keys{"x"});
    d.Learn("\x1b[23$", {ExtKey(0x87), 0, kModShift});
    d.Learn("\x1b\t", {ExtKey(0x0F), 0, kModShift});
    d.Learn("\x1b[15~", {ExtKey(0x3B)});   // F5 stays F5
    d.Learn("\x08", {ExtKey(0x4B), 0x4B}); // a terminal whose Left is ^H: Backspace stays
    EXPECT_EQ(KeysOfInput(d, U"\x1b[23$x\x1b\t\x1b[15~\x08"),
              (Keys{ExtKey(0x87), "x", ExtKey(0x0F), ExtKey(0x3F), "\b"}));
}

TEST(TermKeyDecoder, DescriptionFunctionKeyNumbers) {
    struct Case {
        int n;
        bool linuxNumbers;
        std::string key; // "" for no key
    };
    const Case cases[] = {
        {1, false, ExtKey(0x3B)},
        {10, false, ExtKey(0x44)},
        {11, false, ExtKey(0x85)},
        {12, false, ExtKey(0x86)},
        {13, false, ExtKey(0x54)},
        {21, false, ExtKey(0x5C)},
        {23, false, ExtKey(0x87)},
        {25, false, ExtKey(0x5E)},
        {28, false, ExtKey(0x61)},
        {36, false, ExtKey(0x8A)},
        {37, false, ExtKey(0x5E)}, // Ctrl+Shift: Ctrl
        {49, false, ExtKey(0x3B)}, // Alt adds nothing
        {61, false, ExtKey(0x54)},
        {63, false, ExtKey(0x56)},
        {64, false, ""},
        {0, false, ""},
        {11, true, ExtKey(0x85)},
        {13, true, ExtKey(0x56)},
        {20, true, ExtKey(0x5D)},
        {21, true, ExtKey(0x87)},
        {23, true, ""},
    };
    for (const Case& c : cases) {
        SeqKey key;
        const bool has = FunctionCapKey(c.n, c.linuxNumbers, key);
        EXPECT_EQ(has ? key.key : "", c.key) << "kf" << c.n << (c.linuxNumbers ? " (Linux)" : "");
    }
}

// The held state a terminal can show: the key and the modifiers its sequence carries.
TEST(TermKeyDecoder, SequencesShowTheirKeyAndModifiersHeld) {
    struct Case {
        std::string input;
        std::vector<int> held;
    };
    const Case cases[] = {
        {"\x1b[1;6C", {kScanRight, kScanLShift, kScanCtrl}},
        {"\x1b[1;3B", {kScanDown, kScanAlt}},
        {"\x1b[1;5D", {kScanLeft, kScanCtrl}},
        {"\x1b[1;9A", {kScanUp, kScanAlt}},  // Meta counts as Alt
        {"\x1b\x1b[A", {kScanUp, kScanAlt}}, // Alt as an ESC before the key
        {"\x1bOH", {kScanHome}},
        {"L", {kScanL}},
    };
    for (const Case& c : cases) {
        TermKeyDecoder d;
        for (char ch : c.input) d.Feed(static_cast<unsigned char>(ch), 0);
        TermKey k;
        ASSERT_TRUE(d.Take(k)) << testing::PrintToString(c.input);
        EXPECT_EQ(k.held, c.held) << testing::PrintToString(c.input);
    }
}

} // namespace
} // namespace k7q
