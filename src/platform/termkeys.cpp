#include "platform/termkeys.h"

#include "platform/keyboard.h"
#include "platform/terminal.h"

#include <utility>

namespace k7q {

namespace {

constexpr char kEsc = '\x1B';

std::string Ext(int scan) {
    return std::string("\xFF") + static_cast<char>(scan);
}

// The cursor and editing keys: the scan code plain and with Ctrl.
struct EditKey {
    int plain, ctrl;
};
constexpr EditKey kEditKeys[] = {
    {0x48, 0x8D}, {0x50, 0x91}, {0x4B, 0x73}, {0x4D, 0x74}, {0x49, 0x84},
    {0x51, 0x76}, {0x47, 0x77}, {0x4F, 0x75}, {0x52, 0x92}, {0x53, 0x93},
};
constexpr int kUp = 0x48, kDown = 0x50, kLeft = 0x4B, kRight = 0x4D, kPgUp = 0x49, kPgDn = 0x51, kHome = 0x47,
              kEnd = 0x4F, kIns = 0x52, kDel = 0x53;

// A character typed as itself.
std::string CharKey(char32_t c) {
    switch (c) {
    case '\r':
    case '\n':
        return "\r";
    case 0x7F:
    case 0x08:
        return "\b";
    case 0:
        return "";
    default:
        break;
    }
    if (c < 0x80) return std::string(1, static_cast<char>(c));
    if (unsigned char b = UnicodeToCp437(c)) return std::string(1, static_cast<char>(b));
    return "";
}

} // namespace

std::string FunctionKeyText(int n, int mods) {
    const bool ctrl = mods & kModCtrl, shift = mods & kModShift;
    if (n >= 1 && n <= 10) return Ext((ctrl ? 0x5E : shift ? 0x54 : 0x3B) + n - 1);
    if (n == 11 || n == 12) return Ext((ctrl ? 0x89 : shift ? 0x87 : 0x85) + n - 11);
    return "";
}

std::string EditKeyText(int scan, int mods) {
    for (const EditKey& e : kEditKeys)
        if (e.plain == scan) return Ext(mods & kModCtrl ? e.ctrl : e.plain);
    return "";
}

bool FunctionCapKey(int n, bool linuxNumbers, SeqKey& key) {
    static constexpr int kGroupMods[] = {0,       kModShift,          kModCtrl, kModCtrl | kModShift,
                                         kModAlt, kModAlt | kModShift};
    int fn = 0, mods = 0;
    if (n >= 1 && n <= 12) {
        fn = n;
    } else if (linuxNumbers) {
        if (n < 13 || n > 22) return false;
        fn = n - 10;
        mods = kModShift;
    } else {
        if (n < 13 || n > 63) return false;
        fn = (n - 1) % 12 + 1;
        mods = kGroupMods[(n - 1) / 12];
    }
    key = SeqKey{FunctionKeyText(fn, mods), 0, mods};
    return true;
}

namespace {
void AddModScans(std::vector<int>& scans, int mods) {
    if (mods & kModShift) scans.push_back(kScanLShift);
    if (mods & (kModAlt | kModMeta)) scans.push_back(kScanAlt);
    if (mods & kModCtrl) scans.push_back(kScanCtrl);
}
} // namespace

std::vector<int> HeldScansOfArrow(int scan, int xtermMod) {
    std::vector<int> scans{scan};
    AddModScans(scans, xtermMod - 1);
    return scans;
}

std::vector<int> HeldScansOfKey(const std::string& key) {
    if (key.size() == 2 && static_cast<unsigned char>(key[0]) == 0xFF) {
        switch (static_cast<unsigned char>(key[1])) {
        case 0x73:
            return {kScanLeft, kScanCtrl};
        case 0x74:
            return {kScanRight, kScanCtrl};
        case 0x8D:
            return {kScanUp, kScanCtrl};
        case 0x91:
            return {kScanDown, kScanCtrl};
        case 0x77:
            return {kScanHome, kScanCtrl};
        case 0x47:
            return {kScanHome};
        case 0x48:
            return {kScanUp};
        case 0x50:
            return {kScanDown};
        case 0x4B:
            return {kScanLeft};
        case 0x4D:
            return {kScanRight};
        default:
            return {};
        }
    }
    if (key == "\x1b") return {kScanEsc};
    if (key == "l" || key == "L") return {kScanL};
    if (key == "o" || key == "O") return {kScanO};
    return {};
}

TermKeyDecoder::TermKeyDecoder() {
    const std::string csi = "\x1b[", ss3 = "\x1bO";
    auto fkey = [](int n, int mods) { return SeqKey{FunctionKeyText(n, mods), 0, mods}; };
    auto edit = [](int scan, int mods) { return SeqKey{EditKeyText(scan, mods), scan, mods}; };
    auto add = [&](const std::string& seq, const SeqKey& key) { known_.emplace(seq, key); };
    // A key and each of its modifier numbers 2-16 (1 + Shift 1, Alt 2, Ctrl 4, Meta 8).
    auto withMods = [&](auto&& each) {
        for (int m = 2; m <= 16; ++m) each(std::to_string(m), m - 1);
    };

    // Keys ending in a letter: plain as ESC O letter (F1-F4, and the cursor keys in
    // application mode) or ESC [ letter, with modifiers ESC [ 1 ; m letter, and in some
    // older terminals ESC O m letter.
    const struct {
        char letter;
        bool function;
        int n; // F-key number or scan code
    } kLettered[] = {{'P', true, 1},      {'Q', true, 2},      {'R', true, 3},       {'S', true, 4},
                     {'A', false, kUp},   {'B', false, kDown}, {'C', false, kRight}, {'D', false, kLeft},
                     {'H', false, kHome}, {'F', false, kEnd}};
    for (const auto& k : kLettered) {
        auto key = [&](int mods) { return k.function ? fkey(k.n, mods) : edit(k.n, mods); };
        add(ss3 + k.letter, key(0));
        if (!k.function) add(csi + k.letter, key(0));
        withMods([&](const std::string& m, int mods) {
            add(csi + "1;" + m + k.letter, key(mods));
            add(ss3 + m + k.letter, key(mods));
        });
    }
    // Keys numbered ESC [ n ~, with modifiers ESC [ n ; m ~: the editing keys (Home and End
    // both as the VT220 and as rxvt numbers them), F1-F4 of the VT220 family, F5-F12.
    const struct {
        int number;
        bool function;
        int n;
    } kNumbered[] = {{1, false, kHome}, {2, false, kIns},  {3, false, kDel},  {4, false, kEnd},
                     {5, false, kPgUp}, {6, false, kPgDn}, {7, false, kHome}, {8, false, kEnd},
                     {11, true, 1},     {12, true, 2},     {13, true, 3},     {14, true, 4},
                     {15, true, 5},     {17, true, 6},     {18, true, 7},     {19, true, 8},
                     {20, true, 9},     {21, true, 10},    {23, true, 11},    {24, true, 12}};
    for (const auto& k : kNumbered) {
        auto key = [&](int mods) { return k.function ? fkey(k.n, mods) : edit(k.n, mods); };
        const std::string n = csi + std::to_string(k.number);
        add(n + "~", key(0));
        withMods([&](const std::string& m, int mods) { add(n + ";" + m + "~", key(mods)); });
    }
    // The Linux console: F1-F5 as ESC [ [ A-E, Shift+F3-F10 as the VT220's F13-F20 (its
    // Shift+F1 and Shift+F2 are F11 and F12).
    for (int n = 1; n <= 5; ++n) add(csi + "[" + static_cast<char>('A' + n - 1), fkey(n, 0));
    const int kShiftF3[] = {25, 26, 28, 29, 31, 32, 33, 34};
    for (int i = 0; i < 8; ++i) add(csi + std::to_string(kShiftF3[i]) + "~", fkey(3 + i, kModShift));
    add(csi + "Z", SeqKey{Ext(0x0F), 0, kModShift}); // Shift+Tab
    // The keypad in application mode sends its keys as ESC O letter: they are the
    // characters on them.
    for (char d = '0'; d <= '9'; ++d) add(ss3 + static_cast<char>('p' + d - '0'), SeqKey{std::string(1, d)});
    for (const auto& [letter, text] : {std::pair<char, const char*>{'j', "*"},
                                       {'k', "+"},
                                       {'l', ","},
                                       {'m', "-"},
                                       {'n', "."},
                                       {'o', "/"},
                                       {'X', "="},
                                       {'M', "\r"}})
        add(ss3 + letter, SeqKey{text});
}

void TermKeyDecoder::Learn(const std::string& seq, const SeqKey& key) {
    if (seq.size() < 2 || seq[0] != kEsc || seq.size() >= kMaxSeq || key.key.empty()) return;
    known_.emplace(seq, key);
}

const SeqKey* TermKeyDecoder::Lookup(const std::string& seq) const {
    auto it = known_.find(seq);
    return it == known_.end() ? nullptr : &it->second;
}

void TermKeyDecoder::Plain(char32_t c) {
    std::string key = CharKey(c);
    if (!key.empty()) keys_.push_back({key, HeldScansOfKey(key)});
}

void TermKeyDecoder::Feed(char32_t c, uint64_t nowUs) {
    // The 8-bit introducers are the two characters they stand for, written at once.
    if (c == 0x9B || c == 0x8F) {
        Feed(static_cast<char32_t>(kEsc), nowUs);
        Feed(c == 0x9B ? '[' : 'O', nowUs);
        return;
    }
    Tick(nowUs);
    const bool afterEsc = std::exchange(escTimedOut_, false) && nowUs < escUs_ + kTailUs;
    if (tail_ != 0) {
        // More came right behind the '[' or 'O': the rest of the sequence the Esc began.
        seq_ = {kEsc, std::exchange(tail_, 0)};
        broken_ = true;
        lastUs_ = tailUs_;
        InSequence(c, nowUs);
    } else if (!seq_.empty()) {
        InSequence(c, nowUs);
    } else if (c == static_cast<char32_t>(kEsc)) {
        seq_.assign(1, kEsc);
        lastUs_ = nowUs;
    } else if (afterEsc && (c == '[' || c == 'O')) {
        tail_ = static_cast<char>(c);
        tailUs_ = nowUs;
    } else {
        Plain(c);
    }
}

void TermKeyDecoder::InSequence(char32_t c, uint64_t nowUs) {
    const uint64_t prevUs = std::exchange(lastUs_, nowUs);
    if (c == 0x03) {
        // Ctrl+C always ends the program, even as Alt+Ctrl+C or typed into a sequence.
        Drop();
        Plain(c);
        return;
    }
    if (seq_.size() == 1) {
        together_ = nowUs < prevUs + kWriteUs;
        if (c == '[' || c == 'O') {
            seq_ += static_cast<char>(c);
        } else if (c == static_cast<char32_t>(kEsc)) {
            // ESC ESC: Alt with the key whose sequence the second ESC begins (rxvt and PuTTY
            // send Alt so), or Esc held down, repeating. Only what follows tells them apart:
            // a repeating Esc sends nothing but ESC, while Alt's ESC has the rest of its key
            // right behind it. So the ESC before is the Esc key only once the second turns
            // out to be one too (nothing after it for the gap, or another ESC) and it came a
            // write apart: in one write, ESC ESC alone is Alt+Esc.
            if (alt_) {
                const bool repeating = escApart_;
                if (repeating) keys_.push_back({"\x1b", HeldScansOfKey("\x1b")});
                Drop();
                seq_.assign(1, kEsc);
                // After Alt+Esc, a new ESC; after an Esc repeating, the same question again.
                if (!repeating) return;
            }
            alt_ = true;
            escApart_ = nowUs >= prevUs + kWriteUs;
        } else if (c < 0x80) {
            // A key of its own where the description names ESC and this character (the
            // Linux console's Shift+Tab), or the beginning of a longer one it names (the
            // VT52's keypad); Alt with the character otherwise, no key.
            seq_ += static_cast<char>(c);
            if (!BeginsLonger()) Finish();
        } else {
            Drop();
        }
        return;
    }
    // A pause right after ESC [ or ESC O written at once: they were Alt+[ or Alt+Shift+O, or
    // a sequence cut just there. A key typed after Alt+[ must never become another key, so
    // neither makes one: what follows within the gap is read on as the rest of a sequence
    // that is no key.
    if (seq_.size() == 2 && together_ && nowUs >= prevUs + kWriteUs) broken_ = true;
    // An ESC is a new key's beginning: the sequence before it was cut off.
    if (c == static_cast<char32_t>(kEsc)) {
        Drop();
        seq_.assign(1, kEsc);
        return;
    }
    // No sequence holds a control character or one beyond ASCII: the sequence came
    // garbled, and is no key. It is read on to its end, so that no byte of it acts.
    if (c < 0x20 || c >= 0x7F) {
        broken_ = true;
        return;
    }
    // Past the longest key, only the end is looked for: the rest is no key either.
    if (seq_.size() < kMaxSeq) {
        seq_ += static_cast<char>(c);
    } else {
        seq_.back() = static_cast<char>(c);
        overlong_ = true;
    }
    if (Whole()) Finish();
}

// Whether seq_ (ESC and two characters or more) is a whole sequence. A sequence the description
// knows ends where it ends, even where the grammar would read on, unless a longer known one
// begins with it.
bool TermKeyDecoder::Whole() const {
    if (!overlong_ && KnownAndNotPrefix()) return true;
    const char last = seq_.back();
    if (seq_[1] != '[' && seq_[1] != 'O') return !BeginsLonger(); // ESC ? letter
    if (seq_[1] == 'O') return last < 0x30 || last > 0x3F;
    if (seq_[2] == '[') return seq_.size() == 4; // the Linux console's ESC [ [ letter
    // rxvt's Shift keys end in '$' (ESC [ 23 $), which the grammar reads as an intermediate
    // byte: they end there only as the description names them. Unknown, a '$' waits for its
    // final byte (ESC [ 6 $ } is one sequence), and the gap ends it.
    return seq_.size() > 2 && last >= 0x40 && last <= 0x7E;
}

bool TermKeyDecoder::KnownAndNotPrefix() const {
    return known_.count(seq_) != 0 && !BeginsLonger();
}

bool TermKeyDecoder::BeginsLonger() const {
    // Every sequence that begins with seq_ sorts right after it.
    auto it = known_.upper_bound(seq_);
    return it != known_.end() && it->first.compare(0, seq_.size(), seq_) == 0;
}

void TermKeyDecoder::Finish() {
    const SeqKey* k = overlong_ || broken_ ? nullptr : Lookup(seq_);
    // Alt adds nothing to a function, cursor or editing key; Alt with a character (the
    // keypad's digits in application mode) is no key, as ESC and the character is.
    if (k && alt_ && static_cast<unsigned char>(k->key[0]) != 0xFF) k = nullptr;
    if (k) {
        std::vector<int> held = k->scan != 0 ? std::vector<int>{k->scan} : HeldScansOfKey(k->key);
        AddModScans(held, k->mods | (alt_ ? kModAlt : 0));
        keys_.push_back({k->key, std::move(held)});
    }
    Drop();
}

void TermKeyDecoder::Drop() {
    seq_.clear();
    alt_ = escApart_ = overlong_ = broken_ = false;
}

uint64_t TermKeyDecoder::DueUs() const {
    // A '[' or 'O' after an Esc is the rest of a sequence only with more right behind it.
    if (tail_ != 0) return tailUs_ + kWriteUs;
    return lastUs_ + kGapUs;
}

void TermKeyDecoder::Tick(uint64_t nowUs) {
    if (!Pending() || nowUs < DueUs()) return;
    if (tail_ != 0) {
        Plain(static_cast<unsigned char>(std::exchange(tail_, 0))); // typed on its own
        return;
    }
    if (seq_.size() == 1) {
        // An ESC alone is the Esc key, and so is one a write before it (Esc repeating);
        // ESC ESC in one write is Alt+Esc, no key. After either, a '[' or 'O' with more right
        // behind it is what is left of a sequence.
        const int escKeys = !alt_ ? 1 : escApart_ ? 2 : 0;
        for (int i = 0; i < escKeys; ++i) keys_.push_back({"\x1b", HeldScansOfKey("\x1b")});
        escTimedOut_ = true;
        escUs_ = lastUs_;
    }
    Drop();
}

void TermKeyDecoder::Cut() {
    Drop();
    tail_ = 0;
    escTimedOut_ = false;
}

bool TermKeyDecoder::Take(TermKey& key) {
    if (keys_.empty()) return false;
    key = std::move(keys_.front());
    keys_.pop_front();
    return true;
}

} // namespace k7q
