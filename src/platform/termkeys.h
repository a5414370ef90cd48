// The keys in what a terminal sends.
//
// A terminal sends most keys as escape sequences, byte after byte. Read apart, the bytes
// of a sequence are menu keys the technician never pressed (the "1" of Shift+F8 starts a
// production test), so every sequence is read whole: its end is found by its grammar,
// whatever key it is, and only then is it looked up. A sequence that is known is its key;
// one that is not (a key of the terminal the program has no use for, Alt with a letter)
// is one key that does nothing.
//
// The grammar: ESC [ then parameter bytes (0x30-0x3F), intermediate bytes (0x20-0x2F) and a
// final byte (0x40-0x7E), with the Linux console's ESC [ [ letter; ESC O, parameter bytes and
// a final byte; ESC and any other one key (Alt with that key, or a key of its own such as the
// Linux console's Shift+Tab, ESC TAB), or more where the description names a longer
// sequence that begins so (the VT52's keypad, ESC ? letter). A sequence the description
// names ends where it ends (rxvt's Shift keys end in '$', ESC [ 23 $). The 8-bit CSI and SS3
// (U+009B, U+008F) stand for ESC [ and ESC O.
//
// Every character comes with the time it arrived, and time tells keys apart where the
// bytes alone cannot. A key is made only of bytes that came together: a byte that comes
// within kGapUs of the one before it continues the sequence begun, a later one never
// completes it but begins a key of its own, and a sequence left unfinished is no key, none
// of its bytes acting. An ESC with nothing after it for kGapUs is the Esc key. ESC and a
// whole sequence behind it within the gap is Alt with that sequence's key, as rxvt and PuTTY
// send Alt, even cut after its first ESC: Alt adds nothing to a function, cursor or editing
// key, so it is that key, never an Esc and the key. Esc held down repeats a lone ESC every
// 30-50 ms with nothing behind it: an ESC a write before another is the Esc key once that
// one is too (nothing but the next ESC, or the gap, follows it), while ESC ESC in one write
// with nothing behind it is Alt+Esc, no key. ESC [ or ESC O written at once with a pause after it is
// Alt+[ or Alt+Shift+O, or a sequence cut just there: the two look alike, so what follows
// within the gap is read on as the rest of a sequence that is no key (a key typed that soon
// after Alt+[ is lost, never turned into another key). A sequence can also arrive broken
// (a congested link holds its rest back longer than the gap, a byte is garbled): whatever it
// holds, none of its bytes acts. After an Esc given by its time, a '[' or 'O' with more bytes right
// behind it is the rest of a sequence, not a key; a control character inside a sequence
// makes it no key. Such a broken sequence is read on by its grammar for as long as its
// bytes come within the gap, and dropped; a key typed after it is itself.
//
// The sequences known whatever the terminal's description says are those of xterm (and of
// tmux and GNU screen, which send its keys), of the VT220 family and of the Linux console:
// F1-F12 plain and with Shift, Ctrl and Alt, the cursor and editing keys likewise, Shift+Tab
// and the keypad in application mode. A key and its modifiers give the key text the
// graphics window gives for the same key: Ctrl before Shift, and Alt adds nothing to a
// function, cursor or editing key.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace k7q {

// xterm's modifier bits, as its sequences carry them (their number is 1 + the bits).
constexpr int kModShift = 1, kModAlt = 2, kModCtrl = 4, kModMeta = 8;

// One key read from the terminal.
struct TermKey {
    std::string key;       // the key text, as Inkey returns it
    std::vector<int> held; // the keys this press shows held (scan codes)
};

// What a known sequence stands for.
struct SeqKey {
    std::string key;
    int scan = 0; // the scan code of the key itself, for its held state; 0: from the key text
    int mods = 0; // the modifiers it was pressed with (kMod bits)
};

// The key texts of a function key (1-12) and of a cursor or editing key with modifiers,
// as the graphics window gives them.
std::string FunctionKeyText(int n, int mods);
// scan: the key's plain scan code (Up 0x48, PgUp 0x49, Home 0x47, Ins 0x52, ...).
std::string EditKeyText(int scan, int mods);

// The key of a terminal description's function key kf<n>: curses numbers Shift+Fn as
// F(12+n), Ctrl+Fn as F(24+n), Ctrl+Shift as F(36+n), Alt as F(48+n) and Alt+Shift as
// F(60+n). The Linux console and rxvt (linuxNumbers: their kf13 is ESC [ 25 ~) number
// Shift+F3..F10 as F13..F20 and Shift+F11, Shift+F12 as F21, F22; their Shift+F1 and
// Shift+F2 are F11 and F12. False for a number with no key.
bool FunctionCapKey(int n, bool linuxNumbers, SeqKey& key);

// The keys a key event shows held: a key text, or a key's scan code with the xterm
// modifier number of its sequence (1 + the kMod bits).
std::vector<int> HeldScansOfKey(const std::string& key);
std::vector<int> HeldScansOfArrow(int scan, int xtermMod);

class TermKeyDecoder {
public:
    // The longest pause inside one key: a terminal writes a sequence at once, a slow or
    // congested link cuts it into pieces up to about 60 ms apart, and a technician's presses
    // come 150 ms apart and more. A byte within the gap continues the sequence begun; an ESC
    // with nothing after it for this long is the Esc key.
    static constexpr uint64_t kGapUs = 100'000;
    // Bytes closer than this are of one write: a terminal writes a sequence at once, and
    // even a slow serial line (9600 baud: 1 ms a byte) keeps them closer, while a key's
    // auto-repeat comes every 20-40 ms at its fastest.
    static constexpr uint64_t kWriteUs = 10'000;
    // How long after an Esc given by its time a '[' or 'O' with more right behind it is still
    // the rest of the Esc's sequence, held back by a congested link.
    static constexpr uint64_t kTailUs = 500'000;
    // The longest key's sequence; a longer one is read to its end, and is no key.
    static constexpr size_t kMaxSeq = 32;

    TermKeyDecoder();
    // A sequence the terminal's description names. One known already keeps its meaning.
    // Only sequences that begin with ESC are taken: a description's single characters
    // (Backspace as ^H, Down as ^J on old terminals) stay the characters they are.
    void Learn(const std::string& seq, const SeqKey& key);
    // The known key of a whole sequence, or nullptr.
    const SeqKey* Lookup(const std::string& seq) const;

    // One character the terminal sent (Unicode), at the time it arrived on a clock in
    // microseconds. What was due before it is ended first (see Tick).
    void Feed(char32_t c, uint64_t nowUs);
    // Ends what waits too long: an ESC with nothing after it becomes the Esc key, a sequence
    // left unfinished is dropped, a '[' or 'O' after an Esc with nothing right behind it is
    // that key.
    void Tick(uint64_t nowUs);
    // Characters were lost before the next one (the reader's queue was full): what was begun
    // is no key, and the next character begins a key of its own.
    void Cut();
    // True while a character waits for the next one, until DueUs().
    bool Pending() const { return !seq_.empty() || tail_ != 0; }
    uint64_t DueUs() const;

    // The next key read, false when none.
    bool Take(TermKey& key);

private:
    void Plain(char32_t c);
    void InSequence(char32_t c, uint64_t nowUs);
    void Finish(); // the sequence in seq_ is whole
    void Drop();   // the sequence in seq_ is no key
    bool Whole() const;
    bool KnownAndNotPrefix() const;
    bool BeginsLonger() const; // a known sequence longer than seq_ begins with it

    std::map<std::string, SeqKey> known_;
    std::string seq_;          // the sequence being read, from its ESC
    bool alt_ = false;         // an ESC came before seq_: the key is Alt with it
    bool escApart_ = false;    // that ESC came a write apart: an Esc repeating, if seq_ stays an ESC
    bool overlong_ = false;    // seq_ ran past kMaxSeq: it keeps its beginning and last character
    bool broken_ = false;      // seq_ is what is left of a broken sequence: no key, whatever follows
    bool together_ = false;    // seq_'s second character came in one write with its ESC
    uint64_t lastUs_ = 0;      // when seq_'s last character came
    char tail_ = 0;            // a '[' or 'O' after an Esc given by its time, waiting to be told apart
    uint64_t tailUs_ = 0;      // when it came
    bool escTimedOut_ = false; // the last character was an ESC given as the Esc key by its time,
    uint64_t escUs_ = 0;       // which came then
    std::deque<TermKey> keys_;
};

} // namespace k7q
