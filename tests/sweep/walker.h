// The sweep's technician: from the main menu it presses every key a keyboard gives, each on
// a copy of the program and the unit taken at the screen (a fork of the process, so every
// key meets the same state), answers every message at once, and notes what the key did.
// A key that opens a screen not yet seen adds that screen, reached by the same keys, so a
// screen or key added later is swept without anyone naming it. The screens are walked one
// copy at a time; what each copy saw goes to a file of records that the test reads.
#pragma once

#include "hwaccess/dprdefs.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/ports.h"
#include "platform/program.h"
#include "platform/terminal.h"
#include "platform/termkeys.h"
#include "platform/time.h"
#include "sim/ifpic.h"
#include "sim/ifuart.h"
#include "sim/modfpga.h"
#include "sim/powerpic.h"
#include "sim/unit.h"
#include "state/globals.h"
#include "support/everykey.h"
#include "ui/msgline.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace k7q::test {

inline std::string KeyName(const std::string& key) {
    std::ostringstream name;
    for (unsigned char c : key) {
        if (c > 0x20 && c < 0x7F)
            name << c;
        else
            name << "\\x" << std::hex << static_cast<int>(c) << std::dec;
    }
    return name.str();
}

// What the walk types at a prompt (a line the program reads with Enter), after every key a
// keyboard gives: Enter alone, a value the prompt takes, one just past its field and junk; a
// question is answered N and Y. Each answer is a key of the prompt's screen.
enum PromptAnswer { kEnterAlone, kValueTaken, kPastField, kJunk, kAnswerNo, kAnswerYes, kPromptAnswers };
inline const char* const kAnswerNames[kPromptAnswers] = {"<Enter>", "<value>", "<past>", "<junk>", "<N>", "<Y>"};

// Every key a keyboard gives, then the answers to a prompt: what a key index of the sweep names.
inline std::vector<std::string> SweepKeys() {
    std::vector<std::string> keys = EveryKey();
    for (const char* a : kAnswerNames) keys.push_back(a);
    return keys;
}

// The prompt a line is read at: the row's text up to the cursor, from the last question
// before it on (a row that asks several things in turn, "Module(1-4)? 1   Add (hexa)? ").
inline std::string PromptOnly(const std::string& row) {
    std::string t = row;
    while (!t.empty() && (t.back() == ' ' || t.back() == '?')) t.pop_back();
    const size_t q = t.rfind('?');
    return q == std::string::npos ? t : t.substr(q + 1);
}

// A value a prompt takes and one just past its field, by the prompt's text: a value of the
// prompts whose field the walk knows (an address in the area its load takes, a count, a size,
// a preset, a temperature, a serial number of the shipped batch, an I2C device's address), a range the prompt names ("Module(1-4)", "(1 to 400000 hexa)"),
// the value the prompt shows as its own ("Serial Number:1001"), else a hexadecimal entry
// (32 bits) or a 32-bit number.
struct PromptValues {
    std::string value, past;
};
inline PromptValues ValuesForPrompt(const std::string& row) {
    const std::string prompt = PromptOnly(row);
    struct Row {
        const char* pattern;
        const char* value;
        const char* past;
    };
    static const Row kRows[] = {
        {"Standard \\(High nible", "0", "100"},
        {"PMA preset", "67", "256"},
        {"Temperature Value", "25", "1000"},
        {"Load BIN File", "1C000000", "20000000"},
        {"Nbr of DW", "1", "400001"},
        {"Dpr Size", "100", "4001"},
        {"Serial Number", "1001", "1101"},
        {"I2C Address", "30", "100"},
        {"Nbr of I2C data", "10", "101"},
        {"^ *tp\\b", "0", "4294967296"},
        {"^ *Lch\\b", "1", "24"},
    };
    static const std::vector<std::regex> kPatterns = [] {
        std::vector<std::regex> out;
        for (const Row& r : kRows) out.emplace_back(r.pattern);
        return out;
    }();
    for (size_t i = 0; i < std::size(kRows); ++i)
        if (std::regex_search(prompt, kPatterns[i])) return {kRows[i].value, kRows[i].past};
    static const std::regex kHex("[Hh]exa|Hex|&H");
    const bool hex = std::regex_search(prompt, kHex);
    static const std::regex kRange("\\((\\d+) *(-| to ) *([0-9A-Fa-f]+)");
    std::smatch m;
    if (std::regex_search(prompt, m, kRange)) {
        const long long hi = std::stoll(m[3].str(), nullptr, hex && m[2].str() == " to " ? 16 : 10);
        std::ostringstream past;
        if (hex && m[2].str() == " to ")
            past << std::hex << std::uppercase << hi + 1;
        else
            past << hi + 1;
        return {m[1].str(), past.str()};
    }
    // A choice among numbered items ("(0=50Hz,1=59.94Hz)", "04=A/SD/HD 5=10 6=12"): the first
    // item, and one past the last. The values after the signs are the items' names, not entries.
    static const std::regex kItem("(?:^|[ (,])(\\d+)=");
    if (std::regex_search(prompt, m, kItem)) {
        const std::string first = m[1].str();
        long long last = 0;
        for (auto it = std::sregex_iterator(prompt.begin(), prompt.end(), kItem); it != std::sregex_iterator(); ++it)
            last = std::max(last, std::stoll((*it)[1].str()));
        return {first, std::to_string(last + 1)};
    }
    // The value shown by the prompt's own label, not one an earlier field of the row shows
    // (" File length:73728 -  Start Address for load (hexa):").
    const size_t own = prompt.rfind(" - ");
    const std::string label = own == std::string::npos ? prompt : prompt.substr(own + 3);
    static const std::regex kShown("[:=] *([0-9A-Fa-f]*[0-9][0-9A-Fa-f]*)\\b");
    if (std::regex_search(label, m, kShown)) return {m[1].str(), hex ? "100000000" : "4294967296"};
    if (hex) return {"0", "100000000"};
    return {"1", "4294967296"};
}

// A prompt that asks a yes or no.
inline bool IsQuestion(const std::string& row) {
    const std::string prompt = PromptOnly(row);
    return prompt.find("[N]") != std::string::npos || prompt.find("Sure") != std::string::npos ||
           prompt.find("(Y/N)") != std::string::npos;
}

// An answer the prompt does not take (a line empty, past the field, or junk): the program
// refuses it, or takes its default, saying so once.
inline bool AnswerRefused(int answer) {
    return answer == kEnterAlone || answer == kPastField || answer == kJunk;
}

// The keys each answer types at a prompt, by answer (none: it does not apply to this prompt).
inline std::vector<std::vector<std::string>> AnswerKeys(const std::string& prompt) {
    std::vector<std::vector<std::string>> out(kPromptAnswers);
    auto type = [&out](int answer, const std::string& line) {
        for (char c : line) out[answer].push_back(std::string(1, c));
        out[answer].push_back("\r");
    };
    if (IsQuestion(prompt)) {
        type(kAnswerNo, "N");
        type(kAnswerYes, "Y");
    } else {
        const PromptValues v = ValuesForPrompt(prompt);
        type(kEnterAlone, "");
        type(kValueTaken, v.value);
        type(kPastField, v.past);
        type(kJunk, "x!");
    }
    return out;
}

// A screen the sweep reached: by which key of which screen (-1: the main menu, where the
// program starts), what tells it apart, and how deep it lies.
struct SweptScreen {
    int id = 0, parent = -1, key = -1, depth = 0;
    std::string sig, title;
    std::string frame;  // where its box-drawing characters stand
    std::string reader; // the places in the program that ask for its keys
    // The same screen: the same title, frame and legend keys, or the same frame with its keys read where
    // this screen's are (the title row left over from an action, or showing a setting).
    bool Same(const std::string& s, const std::string& f, const std::string& r) const {
        return s == sig || (!r.empty() && r == reader && f == frame);
    }
    // For a walk that follows the healthy one: the same screen, or the same title with its
    // keys read at the same place, whatever its frame (a unit without a module draws its
    // tables without that module's column).
    bool Followed(const std::string& s, const std::string& f, const std::string& r,
                  const std::string& t) const {
        return Same(s, f, r) || (!r.empty() && r == reader && !t.empty() && t == title);
    }
};

// A file a key left written: its name in the working tree, its size and a hash of its bytes.
struct WrittenFile {
    std::string name;
    uint64_t size = 0, hash = 0;
    std::string text; // its bytes (times and dates masked), when it is no larger than kKeptBytes
    static constexpr size_t kKeptBytes = 64 * 1024;
    bool operator==(const WrittenFile&) const = default;
};

// What one key did at one screen under one case of the walk.
struct KeyVisit {
    int screen = -1, key = -1;
    std::string variant;                        // "healthy", "later"... or the fault's name
    Console end;                                // the screen when its action ended
    std::vector<std::vector<std::string>> said; // the messages of each action it took
    std::vector<std::vector<int>> saidBg;       // the colour each of them stood on, alike
    // The screens the program showed where it waited for a key within the action (a message
    // waiting for its answer, "Press any key"), each once in a row: the message row (24) is
    // blank in them, its text the message's.
    struct Shown {
        Console screen;
        std::string message; // what stood on the message row
    };
    std::vector<Shown> shown;
    static constexpr size_t kMostShown = 64; // a key showing more keeps its first ones
    bool ended = false;                         // the program ended within it
    bool timedOut = false;                      // it had not returned within the limit
    std::string error;                          // the program stopped polling, or threw
    int leadsTo = -1;                           // the screen it opened, swept after it
    bool lost = false;                          // it did not open the screen it opens healthy
    bool inert = false; // nothing it did shows: the screen, the devices, the files as they were
    uint64_t tookUs = 0;
    uint64_t traffic = 0;                    // a hash of every port read and write, values included
    uint64_t cpuUs = 0;                      // the processor time its copy took, for the sweep's own cost
    std::array<int, 8> modCmds{}, picCmds{}; // what each module and board PIC acted on
    std::array<int, 8> pwrCmds{};            // what each module's power PIC acted on
    std::array<int, 8> picHeard{};           // the bytes that reached each board PIC
    // What the key wrote to each module and power PIC, and what each board PIC acted on: how
    // many, a sum of a hash of each (whatever their order), and the hashes themselves, each
    // once, sorted, where there are few enough to keep.
    struct Writes {
        int n = 0;
        uint64_t sum = 0;
        bool all = true; // every hash is kept
        std::vector<uint64_t> each;
        static constexpr size_t kMost = 4096;
    };
    std::array<Writes, 8> modWrote{}, picActed{}, pwrWrote{};
    std::vector<WrittenFile> files;
    // The background of the title's first cell a gap after the action ended (-1: not looked):
    // a screen that runs passes shows the verdict of the key's first pass on its next one.
    int nextTitleBg = -1;
    // The boards whose PIC holds its application after the key, a bit per slot: a board found
    // in its boot loader without one, flashed by the key, has its firmware whole again.
    int boardsWhole = 0;
    // The acknowledge waits that spent their whole budget: the action each fell in (0 the
    // key's own, below 0 before the program took the key) and the reads it took.
    std::vector<std::pair<int64_t, int64_t>> waitedOut;
    // A run of the healthy walk's key pressed a while later.
    bool Later() const { return LaterVariant(variant); }
    static bool LaterVariant(const std::string& variant) { return variant.rfind("later", 0) == 0; }
};

// What a walk that follows the healthy one needs of each healthy key while it runs: whether
// it showed nothing, and what it sent each device (where the faults of its key are armed).
struct HealthyKey {
    bool inert = false;
    std::array<int, 8> modCmds{}, picCmds{}, pwrCmds{}, picHeard{};
};

// The records file: one record per screen reached and per key visit, appended by the copy
// that has it; copies run one at a time, so records never mix.
class SweepRecords {
public:
    static void Put(std::string& out, const std::string& s) {
        const uint32_t n = static_cast<uint32_t>(s.size());
        out.append(reinterpret_cast<const char*>(&n), 4);
        out += s;
    }
    static void Put(std::string& out, int64_t v) { out.append(reinterpret_cast<const char*>(&v), 8); }
    static std::string EncodeScreen(const SweptScreen& s) {
        std::string o = "S";
        for (int64_t v : {s.id, s.parent, s.key, s.depth}) Put(o, v);
        Put(o, s.sig);
        Put(o, s.title);
        Put(o, s.frame);
        Put(o, s.reader);
        return o;
    }
    static std::string EncodeVisit(const KeyVisit& v) {
        std::string o = "V";
        for (int64_t x :
             {int64_t(v.screen), int64_t(v.key), int64_t(v.ended), int64_t(v.timedOut), int64_t(v.leadsTo),
              int64_t(v.lost), int64_t(v.inert), int64_t(v.tookUs), int64_t(v.cpuUs), int64_t(v.traffic)})
            Put(o, x);
        Put(o, v.variant);
        Put(o, v.error);
        std::string cells;
        for (int r = 1; r <= kConRows; ++r)
            for (int c = 1; c <= kConCols; ++c) {
                const Cell& cell = v.end.At(r, c);
                cells += static_cast<char>(cell.ch);
                cells += static_cast<char>(cell.fg);
                cells += static_cast<char>(cell.bg);
            }
        Put(o, cells);
        Put(o, int64_t(v.said.size()));
        for (const auto& a : v.said) {
            Put(o, int64_t(a.size()));
            for (const auto& m : a) Put(o, m);
        }
        for (int x : v.modCmds) Put(o, int64_t(x));
        for (int x : v.picCmds) Put(o, int64_t(x));
        Put(o, int64_t(v.files.size()));
        for (const auto& f : v.files) {
            Put(o, f.name);
            Put(o, int64_t(f.size));
            Put(o, int64_t(f.hash));
            Put(o, f.text);
        }
        Put(o, int64_t(v.nextTitleBg));
        Put(o, int64_t(v.waitedOut.size()));
        for (const auto& [action, reads] : v.waitedOut) {
            Put(o, action);
            Put(o, reads);
        }
        for (int x : v.pwrCmds) Put(o, int64_t(x));
        for (int x : v.picHeard) Put(o, int64_t(x));
        for (const auto& a : v.saidBg) {
            Put(o, int64_t(a.size()));
            for (int bg : a) Put(o, int64_t(bg));
        }
        Put(o, int64_t(v.shown.size()));
        for (const auto& w : v.shown) {
            Put(o, w.message);
            Put(o, CellsChanged(v.end, w.screen));
        }
        for (const auto* kind : {&v.modWrote, &v.picActed, &v.pwrWrote})
            for (const KeyVisit::Writes& w : *kind) {
                Put(o, int64_t(w.n));
                if (w.n == 0) continue;
                Put(o, int64_t(w.sum));
                Put(o, int64_t(w.all));
                Put(o, int64_t(w.each.size()));
                for (uint64_t h : w.each) Put(o, int64_t(h));
            }
        Put(o, int64_t(v.boardsWhole));
        return o;
    }
    // The cells of a screen that differ from another, as runs: where each starts (row-major,
    // from 0) and its length (two bytes each), then its cells. A screen shown before a key's
    // end is mostly that end.
    static std::string CellsChanged(const Console& base, const Console& now) {
        std::string o;
        constexpr int kCells = kConRows * kConCols;
        auto at = [](const Console& con, int i) -> const Cell& { return con.At(i / kConCols + 1, i % kConCols + 1); };
        for (int i = 0; i < kCells;) {
            if (at(base, i) == at(now, i)) {
                ++i;
                continue;
            }
            int e = i;
            while (e < kCells && !(at(base, e) == at(now, e))) ++e;
            for (int x : {i, e - i}) {
                o += char(x & 0xFF);
                o += char(x >> 8);
            }
            for (int k = i; k < e; ++k) {
                o += char(at(now, k).ch);
                o += char(at(now, k).fg);
                o += char(at(now, k).bg);
            }
            i = e;
        }
        return o;
    }
    static Console WithCellsChanged(const Console& base, const std::string& runs) {
        Console con = base;
        for (size_t p = 0; p + 4 <= runs.size();) {
            const int start = uint8_t(runs[p]) | uint8_t(runs[p + 1]) << 8;
            const int n = uint8_t(runs[p + 2]) | uint8_t(runs[p + 3]) << 8;
            p += 4;
            for (int k = start; k < start + n && p + 3 <= runs.size(); ++k, p += 3) {
                Cell& cell = const_cast<Cell&>(con.At(k / kConCols + 1, k % kConCols + 1));
                cell.ch = uint8_t(runs[p]);
                cell.fg = uint8_t(runs[p + 1]);
                cell.bg = uint8_t(runs[p + 2]);
            }
        }
        return con;
    }
    // Appends a record in one write (no stream: a copy that records its key allocates no
    // stream's buffer, nor writes the list of the process's streams).
    static void Append(const std::string& path, const std::string& rec) {
        std::string whole;
        Put(whole, rec);
        const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) throw std::runtime_error("cannot append to " + path);
        const bool allOut = write(fd, whole.data(), whole.size()) == static_cast<ssize_t>(whole.size());
        close(fd);
        if (!allOut) throw std::runtime_error("cannot append to " + path);
    }

    // Reads the records from an offset on; gives the offset after the last whole one.
    static size_t Read(const std::string& path, size_t from, std::vector<SweptScreen>& screens,
                       std::vector<KeyVisit>* visits) {
        return Scan(
            path, from, [&](SweptScreen&& s) { screens.push_back(std::move(s)); },
            visits ? std::function<void(KeyVisit&&)>([&](KeyVisit&& v) { visits->push_back(std::move(v)); })
                   : nullptr);
    }
    // Whether a visit is wanted, told by its screen, key and variant before the rest of it is
    // read: a walk reads back only the healthy visits of the keys it pressed.
    using Wanted = std::function<bool(int screen, int key, const std::string& variant)>;
    // The same, each record handed on as it is read (no visit is kept unless the caller does).
    static size_t Scan(const std::string& path, size_t from, const std::function<void(SweptScreen&&)>& screen,
                       const std::function<void(KeyVisit&&)>& visit, const Wanted& wanted = nullptr) {
        std::ifstream in(path, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(from));
        size_t at = 0;
        std::string rec;
        for (uint32_t n; in.read(reinterpret_cast<char*>(&n), 4);) {
            rec.resize(n);
            if (!in.read(rec.data(), n)) break;
            Parse(rec, screen, visit, wanted);
            at += 4 + n;
        }
        return from + at;
    }

    // One record as Append wrote it (without its length), handed on as Scan hands them.
    static void Decode(const std::string& rec, const std::function<void(SweptScreen&&)>& screen,
                       const std::function<void(KeyVisit&&)>& visit) {
        Parse(rec, screen, visit, nullptr);
    }

private:
    struct Cursor {
        const std::string& d;
        size_t at = 1;
        int64_t Int() {
            int64_t v;
            std::memcpy(&v, d.data() + at, 8);
            at += 8;
            return v;
        }
        std::string Str() {
            uint32_t n;
            std::memcpy(&n, d.data() + at, 4);
            at += 4;
            std::string s = d.substr(at, n);
            at += n;
            return s;
        }
    };
    static void Parse(const std::string& rec, const std::function<void(SweptScreen&&)>& screen,
                      const std::function<void(KeyVisit&&)>& visit, const Wanted& wanted) {
        Cursor c{rec};
        if (rec[0] == 'S') {
            SweptScreen s;
            s.id = int(c.Int());
            s.parent = int(c.Int());
            s.key = int(c.Int());
            s.depth = int(c.Int());
            s.sig = c.Str();
            s.title = c.Str();
            s.frame = c.Str();
            s.reader = c.Str();
            screen(std::move(s));
            return;
        }
        if (!visit) return;
        int64_t head[10];
        for (int64_t& x : head) x = c.Int();
        std::string variant = c.Str();
        if (wanted && !wanted(int(head[0]), int(head[1]), variant)) return;
        KeyVisit v;
        v.screen = int(head[0]);
        v.key = int(head[1]);
        v.ended = head[2];
        v.timedOut = head[3];
        v.leadsTo = int(head[4]);
        v.lost = head[5];
        v.inert = head[6];
        v.tookUs = uint64_t(head[7]);
        v.cpuUs = uint64_t(head[8]);
        v.traffic = uint64_t(head[9]);
        v.variant = std::move(variant);
        v.error = c.Str();
        const std::string cells = c.Str();
        Console& con = v.end;
        size_t i = 0;
        for (int r = 1; r <= kConRows; ++r)
            for (int col = 1; col <= kConCols; ++col, i += 3) {
                Cell& cell = const_cast<Cell&>(con.At(r, col));
                cell.ch = uint8_t(cells[i]);
                cell.fg = uint8_t(cells[i + 1]);
                cell.bg = uint8_t(cells[i + 2]);
            }
        const int64_t actions = c.Int();
        for (int64_t a = 0; a < actions; ++a) {
            std::vector<std::string> ms;
            const int64_t n = c.Int();
            for (int64_t m = 0; m < n; ++m) ms.push_back(c.Str());
            v.said.push_back(ms);
        }
        for (int& x : v.modCmds) x = int(c.Int());
        for (int& x : v.picCmds) x = int(c.Int());
        const int64_t files = c.Int();
        for (int64_t f = 0; f < files; ++f) {
            WrittenFile w;
            w.name = c.Str();
            w.size = uint64_t(c.Int());
            w.hash = uint64_t(c.Int());
            w.text = c.Str();
            v.files.push_back(w);
        }
        if (c.at < rec.size()) v.nextTitleBg = int(c.Int());
        if (c.at < rec.size())
            for (int64_t n = c.Int(); n > 0; --n) {
                const int64_t action = c.Int();
                v.waitedOut.push_back({action, c.Int()});
            }
        if (c.at < rec.size())
            for (int& x : v.pwrCmds) x = int(c.Int());
        if (c.at < rec.size())
            for (int& x : v.picHeard) x = int(c.Int());
        if (c.at < rec.size())
            for (const auto& a : v.said) {
                std::vector<int> bgs;
                for (int64_t n = c.Int(); n > 0; --n) bgs.push_back(int(c.Int()));
                bgs.resize(a.size(), 12);
                v.saidBg.push_back(std::move(bgs));
            }
        if (c.at < rec.size())
            for (int64_t n = c.Int(); n > 0; --n) {
                KeyVisit::Shown w;
                w.message = c.Str();
                w.screen = WithCellsChanged(v.end, c.Str());
                v.shown.push_back(std::move(w));
            }
        if (c.at < rec.size())
            for (auto* kind : {&v.modWrote, &v.picActed, &v.pwrWrote})
                for (KeyVisit::Writes& w : *kind) {
                    w.n = int(c.Int());
                    if (w.n == 0) continue;
                    w.sum = uint64_t(c.Int());
                    w.all = c.Int() != 0;
                    w.each.resize(size_t(c.Int()));
                    for (uint64_t& h : w.each) h = uint64_t(c.Int());
                }
        if (c.at < rec.size()) v.boardsWhole = int(c.Int());
        visit(std::move(v));
    }
};

// The files of the working tree as they were at a screen: what a key wrote is what differs
// afterwards, and the tree is put back before the next key, so that no key meets what
// another one wrote.
class TreeSnapshot {
public:
    TreeSnapshot() = default;
    TreeSnapshot(const TreeSnapshot&) = delete;
    TreeSnapshot& operator=(const TreeSnapshot&) = delete;
    void Take(const std::filesystem::path& root) {
        // A copy that came to a new screen with the tree as its snapshot left it (nothing
        // changed since it was taken or put back) has it already: it only watches anew, so
        // that what it writes is noted for it alone.
        if (!files_.empty() && root == root_ && !MayDiffer()) {
            Watch();
            return;
        }
        root_ = root;
        files_.clear();
        times_.clear();
        dirs_.clear();
        for (auto it = std::filesystem::recursive_directory_iterator(root); it != decltype(it)(); ++it) {
            if (it->is_symlink() || !it->is_regular_file()) {
                if (it->is_directory() && !it->is_symlink()) dirs_.insert(Rel(it->path()));
                continue;
            }
            files_[Rel(it->path())] = Load(it->path());
            times_[Rel(it->path())] = it->last_write_time();
        }
        Watch();
    }
    ~TreeSnapshot() {
        if (watch_ >= 0) close(watch_);
    }
    // What differs from the snapshot now: files new or changed.
    std::vector<WrittenFile> Written() const {
        std::vector<WrittenFile> out;
        if (!MayDiffer()) return out;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(root_, ec); it != decltype(it)();
             it.increment(ec)) {
            if (ec) break;
            if (it->is_symlink() || !it->is_regular_file()) continue;
            const std::string rel = Rel(it->path());
            auto was = files_.find(rel);
            const auto size = it->file_size();
            std::string now;
            if (was != files_.end() && was->second.size() == size && times_.at(rel) == it->last_write_time())
                continue;
            if (was != files_.end() && was->second.size() == size) {
                now = Load(it->path());
                if (now == was->second) continue;
            } else {
                now = Load(it->path());
            }
            const std::string untimed = Untimed(now);
            out.push_back({Untemp(rel), now.size(), std::hash<std::string>{}(untimed),
                           untimed.size() <= WrittenFile::kKeptBytes ? untimed : std::string()});
        }
        return out;
    }
    // Puts the tree back as it was.
    void Restore() const {
        std::error_code ec;
        std::vector<std::filesystem::path> extra;
        for (auto it = std::filesystem::recursive_directory_iterator(root_, ec); it != decltype(it)();
             it.increment(ec)) {
            if (ec) break;
            const std::string rel = Rel(it->path());
            if (it->is_directory() && !it->is_symlink()) {
                if (!dirs_.count(rel)) extra.push_back(it->path());
                continue;
            }
            auto was = files_.find(rel);
            if (was == files_.end()) {
                extra.push_back(it->path());
                continue;
            }
        }
        for (const auto& p : extra) std::filesystem::remove_all(p, ec);
        for (const auto& [rel, bytes] : files_) {
            const auto p = root_ / rel;
            if (std::filesystem::exists(p) && std::filesystem::file_size(p, ec) == bytes.size() &&
                Load(p) == bytes)
                continue;
            std::filesystem::create_directories(p.parent_path(), ec);
            std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
        }
        // The tree is the snapshot again: what was noted of it until now is past.
        Drain();
    }
    // Whether anything in the tree may have changed since the snapshot was taken or last put
    // back: a change to any of its directories or files is noted by the system as it happens.
    // Where that could not be asked for, anything may have.
    bool MayDiffer() const {
        int pending = 0;
        return watch_ < 0 || ioctl(watch_, FIONREAD, &pending) != 0 || pending > 0;
    }

private:
    // A file's bytes with the times and dates it names masked ("10:00:11", "06-15-2026"): a
    // log that notes when it was written is the same log written a second later.
    static std::string Untimed(std::string s) {
        auto digits = [&](size_t at, const char* shape) {
            for (size_t i = 0; shape[i]; ++i) {
                const char c = s[at + i];
                if (shape[i] == '9' ? !std::isdigit(static_cast<unsigned char>(c)) : c != shape[i]) return false;
            }
            return true;
        };
        for (size_t at = 0; at < s.size(); ++at)
            for (const char* shape : {"99:99:99", "99-99-9999"}) {
                const size_t n = std::strlen(shape);
                if (at + n <= s.size() && digits(at, shape)) {
                    for (size_t i = 0; i < n; ++i)
                        if (shape[i] == '9') s[at + i] = '#';
                    at += n - 1;
                    break;
                }
            }
        return s;
    }
    // A file's name with the random part of a temporary's name left out ("x.cbu.k7qtmp~5CKEcC"):
    // the same temporary made by two runs of a key is one file.
    static std::string Untemp(const std::string& name) {
        const size_t at = name.find("k7qtmp~");
        return at == std::string::npos ? name : name.substr(0, at + 7);
    }
    // The iterator gives paths under the root as root/...: the rest is the name (no link is
    // resolved, and the tree is walked thousands of times a screen).
    std::string Rel(const std::filesystem::path& p) const {
        const std::string whole = p.string(), root = root_.string();
        return whole.compare(0, root.size(), root) == 0 ? whole.substr(root.size() + 1)
                                                         : p.lexically_relative(root_).string();
    }
    static std::string Load(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // The tree is walked only once something in it changed: walking it file by file at each
    // key cost more than most keys do. The notes are shared by the copies taken after it.
    void Watch() {
        if (watch_ >= 0) close(watch_);
        watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (watch_ < 0) return;
        constexpr uint32_t kChanges = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                                      IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
        bool all = inotify_add_watch(watch_, root_.c_str(), kChanges) >= 0;
        for (const auto& d : dirs_) all = all && inotify_add_watch(watch_, (root_ / d).c_str(), kChanges) >= 0;
        if (!all) {
            close(watch_);
            watch_ = -1;
        }
    }
    void Drain() const {
        if (watch_ < 0) return;
        alignas(inotify_event) char buf[4096];
        while (read(watch_, buf, sizeof buf) > 0) {
        }
    }
    int watch_ = -1;
    std::filesystem::path root_;
    std::map<std::string, std::string> files_;
    std::map<std::string, std::filesystem::file_time_type> times_;
    std::set<std::string> dirs_;
};

// The messages of the session, each with the technician's action it fell in (as
// ActionRecorder notes them) and its colour, without keeping the frames: every key's copy
// starts with them. Every text the message line puts up counts, on whatever row and in
// whatever colour (a notice, a question, an error): one put up again is another message,
// though the row reads the same as when it was last looked at (it was cleared and drawn
// again between two looks). A message drawn otherwise, white on red on the message row,
// counts when its row changes.
class MessageLog : public ConsolePresenter {
public:
    struct Said {
        uint64_t action;
        std::string text;
        int bg; // the colour it stands on: red for an error
    };
    void Present(const Console& con) override {
        bool put = false;
        for (int row = 1; row <= kConRows; ++row) {
            const uint64_t drawn = MsgLineShown(row);
            const uint64_t n = drawn - drawnAt_[row];
            drawnAt_[row] = drawn;
            if (n == 0) continue;
            const std::string text = Trimmed(con.RowText(row));
            if (text.empty()) continue;
            put = put || row == kRow;
            // Texts put up between two looks: the last one stands for each.
            for (uint64_t i = 0; i < n; ++i) Note(text, con.At(row, 2).bg);
        }
        std::string text;
        const Cell c = con.At(kRow, 3);
        if (c.fg == 15 && c.bg == 12) text = Trimmed(con.RowText(kRow));
        if (!put && !text.empty() && text != last_) Note(text, c.bg);
        last_ = text;
    }
    static bool Error(int bg) { return bg == 12 || bg == 4; }
    std::vector<Said> said; // each message, in order
    int64_t total = 0;

private:
    static std::string Trimmed(std::string text) {
        text.erase(0, text.find_first_not_of(' '));
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }
    void Note(const std::string& text, int bg) {
        said.push_back({ActionKeys(), text, bg});
        ++total;
    }
    static constexpr int kRow = 24;
    std::string last_;
    std::array<uint64_t, kConRows + 1> drawnAt_ = [] {
        std::array<uint64_t, kConRows + 1> at{};
        for (int row = 1; row <= kConRows; ++row) at[row] = MsgLineShown(row);
        return at;
    }();
};

// A clock that stops a key's copy when the key runs past its limit of virtual time: a loop
// that keeps sleeping is caught as surely as one that polls the keyboard.
class LimitClock : public Clock {
public:
    explicit LimitClock(Clock& inner) : inner_(inner) {}
    uint64_t NowUs() override { return inner_.NowUs(); }
    double SecondsOfDay() override { return inner_.SecondsOfDay(); }
    void SleepUs(uint64_t us) override {
        inner_.SleepUs(us);
        if (onSleep) onSleep();
    }
    std::string DateStr() override { return inner_.DateStr(); }
    std::string TimeStr() override { return inner_.TimeStr(); }
    std::function<void()> onSleep;

private:
    Clock& inner_;
};

// The unit's ports as the program sees them, with a hash of what goes through them: two keys
// whose traffic hashes alike asked the unit the same and were told the same.
class TrafficPorts : public Ports {
public:
    explicit TrafficPorts(Ports& inner) : inner_(inner) {}
    int Inp(int port) override {
        const int v = inner_.Inp(port);
        Mix((uint64_t(port) << 16) ^ uint64_t(v & 0xFFFF) ^ (1ull << 40));
        return v;
    }
    void Out(int port, int value) override {
        Mix((uint64_t(port) << 16) ^ uint64_t(value & 0xFFFF) ^ (2ull << 40));
        inner_.Out(port, value);
    }
    int64_t InpWhile(int port, int value, int64_t most) override {
        const uint64_t from = inner_.ClockUs();
        const int64_t n = inner_.InpWhile(port, value, most);
        // A wait that spent its whole budget: the device never answered.
        if (most > 1 && n >= most) {
            waitedOut.push_back({ActionKeys(), n});
            spentUs += inner_.ClockUs() - from;
        }
        Mix((uint64_t(port) << 16) ^ uint64_t(value & 0xFFFF) ^ (3ull << 40) ^ (uint64_t(n) << 48));
        Mix(uint64_t(n));
        return n;
    }
    void Elapse(uint64_t us) override { inner_.Elapse(us); }
    uint64_t ClockUs() const override { return inner_.ClockUs(); }
    SpiBus* Spi() override { return inner_.Spi(); }
    uint64_t hash = 0;
    std::vector<std::pair<uint64_t, int64_t>> waitedOut; // each spent wait's action and reads
    uint64_t spentUs = 0;                                 // the time the spent waits took

private:
    void Mix(uint64_t x) { hash = (hash ^ x) * 0x100000001B3ull + (hash >> 29); }
    Ports& inner_;
};

// A fault the walk arms in a key's copy just before the key: a device that dies at a
// command of the key's.
struct KeyFault {
    std::string name;
    std::function<void()> arm;
};

// What a walk does at each screen.
struct WalkPlan {
    // The healthy walk finds the screens; the others follow the screens it found.
    bool discover = false;
    // The screens (by title, and the key as KeyName writes it) that draw a row per device,
    // pass after pass: under a fault a key there ends that much later than the healthy key as
    // its failed waits took, so that the rows after the failing device's are drawn as the
    // healthy key drew them.
    std::function<bool(const std::string& title, const std::string& key)> passesRows;
    // Each key is also pressed a while later, once for each of these delays (the runs named
    // "later", "later2" and on), to tell what the clock moves from what the key reads.
    std::vector<uint64_t> laterUs;
    std::string variant = "healthy"; // the name of the walk's own run of each key
    // The screens and visits of the healthy walk, for walks that follow it.
    const std::vector<SweptScreen>* screens = nullptr;
    const std::map<std::pair<int, int>, HealthyKey>* healthy = nullptr;
    // Whether the walk's own run of each key is recorded (false: it only leads on to the
    // screens below, the faults being what the walk is for).
    bool ownRecorded = true;
    // Whether a screen's keys are swept in this walk (false: they only lead on).
    std::function<bool(int screen)> sweeps = [](int) { return true; };
    std::function<bool(const SweptScreen&)> sweepsScreen; // the same, told by the screen found
    // Whether a key of a screen swept is pressed (the later run of the keys whose screens
    // differ under a fault, to tell what the clock moves).
    std::function<bool(int screen, int key)> presses = [](int, int) { return true; };
    // The faults to arm, each in a copy of its own, for a key whose healthy visit is given.
    std::function<std::vector<KeyFault>(const HealthyKey&)> faults;
    // Whether a run that showed something and opened no screen to sweep is looked at once more
    // a gap after its action ended, for the title's verdict of the screen's next pass.
    bool looksAgain = false;
    // Whether a prompt the program reads a line at is a screen of its own, whose keys are the
    // answers typed there (false: the walk leaves a prompt alone, as any field it does not type
    // into). The walks that follow a discovery must be told as it was.
    bool prompts = false;
    // A hot key of the start-up typed where the start-up first waits for the technician: the
    // screen it opens (before the main menu) is then the walk's first, and the walk ends at the
    // main menu. Empty: the walk starts at the main menu.
    std::string startKey;
    // Where it is typed instead: in a notice of the start-up whose text holds this (one that
    // takes a key if one is there when its time is up).
    std::string startAt;
    // Screens deeper than this are not opened (the main menu is 0).
    int maxDepth = 12;
    size_t maxScreens = 400;
    // Each screen of the main menu's keys is walked, with all below it, as if alone: knowing
    // only the main menu and its screens, its records in a file of its own, this path with
    // ".<screen>" added. So what is found below one of them does not hang on what was walked
    // before it, and processes can share the walk.
    std::string subtrees;
    // For a discovery shared among processes: whether this one walks the screen of the main
    // menu given (the first process to claim it does). None: this process walks them all.
    std::function<bool(const SweptScreen&)> claims;
};

// The program's code and read-only data on huge pages: every copy of the program the walk
// takes reads a few hundred pages of code, and each page a copy reads for the first time
// costs it a fault of the machine's own (hidden from the copy's fault count, a large part of
// its time here). Each read-only part of the program's file is copied into anonymous memory on
// 2 MB pages and put in its place (the same bytes at the same addresses), so that a copy maps
// its code a 2 MB page at a time. The program is linked with its parts 2 MB apart
// (tests/CMakeLists.txt); where the parts are not so placed, they are left as they are.
inline void CodeOnHugePages() {
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    char exe[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return;
    struct Mapping {
        uintptr_t from, to;
        std::string perms, path;
    };
    std::vector<Mapping> all;
    {
        std::ifstream maps("/proc/self/maps");
        for (std::string line; std::getline(maps, line);) {
            Mapping m;
            char perms[5] = {};
            int pathAt = 0;
            if (std::sscanf(line.c_str(), "%lx-%lx %4s %*x %*s %*u %n", &m.from, &m.to, perms, &pathAt) < 3) continue;
            m.perms = perms;
            if (pathAt > 0 && size_t(pathAt) < line.size()) m.path = line.substr(size_t(pathAt));
            all.push_back(m);
        }
    }
    for (const Mapping& m : all) {
        if (m.path != exe || m.perms[1] == 'w' || m.perms[3] != 'p') continue;
        const uintptr_t from = m.from & ~(kHuge - 1), to = (m.to + kHuge - 1) & ~(kHuge - 1);
        // The 2 MB pages around it hold nothing else.
        bool alone = true;
        for (const Mapping& o : all)
            alone = alone && (&o == &m || o.to <= from || o.from >= to);
        if (!alone) continue;
        const size_t size = to - from;
        void* raw = mmap(nullptr, size + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) continue;
        const uintptr_t start = (reinterpret_cast<uintptr_t>(raw) + kHuge - 1) & ~(kHuge - 1);
        char* copy = reinterpret_cast<char*>(start);
        madvise(copy, size, MADV_HUGEPAGE);
        std::memcpy(copy + (m.from - from), reinterpret_cast<const void*>(m.from), m.to - m.from);
        const int prot = PROT_READ | (m.perms[2] == 'x' ? PROT_EXEC : 0);
        if (mprotect(copy, size, prot) != 0 ||
            mremap(copy, size, size, MREMAP_MAYMOVE | MREMAP_FIXED, reinterpret_cast<void*>(from)) == MAP_FAILED) {
            munmap(raw, size + kHuge);
            continue;
        }
        // What is left of the room the copy was aligned in.
        if (start > reinterpret_cast<uintptr_t>(raw)) munmap(raw, start - reinterpret_cast<uintptr_t>(raw));
        const uintptr_t end = reinterpret_cast<uintptr_t>(raw) + size + kHuge;
        if (end > start + size) munmap(reinterpret_cast<void*>(start + size), end - start - size);
    }
}

class SweepWalker : public Keyboard {
public:
    SweepWalker(WalkPlan plan, std::string records, sim::Unit& unit, MessageLog& msgs, VirtualClock& clock,
                std::filesystem::path tree, std::function<bool(const Console&)> atMain, uint64_t gapUs,
                uint64_t limitUs)
        : plan_(std::move(plan)), records_(std::move(records)), unit_(unit), msgs_(msgs), clock_(clock),
          tree_(std::move(tree)), atMain_(std::move(atMain)), gapUs_(gapUs), limitUs_(limitUs),
          keys_(SweepKeys()), realKeys_(EveryKey().size()), limit_(clock), traffic_(unit) {
        limit_.onSleep = [this] { CheckLimit(); };
        if (plan_.screens) known_ = *plan_.screens;
    }
    const std::vector<std::string>& Keys() const { return keys_; }
    // The copies of the program the walk took.
    uint64_t Copies() const { return *copies_; }

    // Runs the walk: the program starts in this process's copy, and each key runs in a copy
    // of its own. Returns when every copy has ended; false when the main menu never showed.
    bool Walk(const std::function<int()>& runProgram) {
        static const bool onHugePages = (CodeOnHugePages(), true);
        (void)onHugePages;
        const pid_t pid = Copy();
        if (pid == 0) {
            SetClock(&limit_);
            WireSinks();
            void* frames[kMaxFrames];
            baseFrames_ = backtrace(frames, kMaxFrames);
            std::string why;
            try {
                runProgram();
            } catch (const std::exception& e) {
                why = e.what();
            }
            // Only a key's copy comes back here, when its program ended or threw.
            if (held_) LookAgain();
            if (open_) {
                visit_.ended = why.empty();
                visit_.error = why;
                FinishVisit(false);
                Leave();
            }
            _exit(kNoMenu);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) != kNoMenu;
    }

    // The keys pressed wait in a queue, as a terminal's do, and show held for a while as a
    // terminal's do: a screen that reads only what is held (an editor of held arrows) asks
    // for keys as surely as one that reads them.
    std::string Inkey() override {
        if (InMessageWait()) return Answer();
        if (pending_.empty()) Take();
        if (pending_.empty()) return "";
        std::string k = pending_.front();
        pending_.pop_front();
        return k;
    }
    bool KeyWaiting() override {
        if (InMessageWait()) return waiting_;
        if (pending_.empty()) Take();
        return !pending_.empty();
    }
    std::string PeekKey() override {
        if (InMessageWait()) return waiting_ ? "\r" : "";
        if (pending_.empty()) {
            // A look that leaves every key where it is (a wait on the hardware that gives up
            // on Esc) is no wait for the technician: the action goes on past it.
            peeking_ = true;
            Take();
            peeking_ = false;
        }
        return pending_.empty() ? "" : pending_.front();
    }
    bool Held(int scan) override {
        if (InMessageWait()) return false;
        Take();
        return Now() < heldUntil_ &&
               std::find(heldScans_.begin(), heldScans_.end(), scan) != heldScans_.end();
    }
    bool Exhausted() override {
        if (InMessageWait()) {
            waiting_ = true;
            NoteShown();
            CheckLimit();
            return false;
        }
        return false;
    }

private:
    static uint64_t CpuUs() {
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        return uint64_t(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000000 + ru.ru_utime.tv_usec +
               ru.ru_stime.tv_usec;
    }
    // A copy of this process (fork), counted for the walk's cost.
    pid_t Copy() {
        fflush(nullptr);
        const pid_t pid = fork();
        if (pid > 0) __atomic_add_fetch(copies_, 1, __ATOMIC_RELAXED);
        return pid;
    }
    // A copy ends, telling the one it was taken from whether it wrote files (the tree is
    // put back) or found screens (the records are read again).
    static constexpr int kWrote = 1, kFound = 2, kNoMenu = 8;
    [[noreturn]] void Leave() { _exit((wrote_ ? kWrote : 0) | (found_ ? kFound : 0)); }
    uint64_t Now() const { return std::max(NowUs(), unit_.ClockUs()); }
    // The program waits for a key within the key's action (a message waiting for its answer,
    // "Press any key"): what it shows now is judged as the key's end is. Noted once in a row,
    // the message row aside.
    void NoteShown() {
        if (!open_ || quiet_ || visit_.shown.size() >= KeyVisit::kMostShown) return;
        KeyVisit::Shown w;
        w.screen = Con();
        std::string message = w.screen.RowText(24);
        const size_t from = message.find_first_not_of(' '), to = message.find_last_not_of(' ');
        w.message = from == std::string::npos ? "" : message.substr(from, to - from + 1);
        for (int c = 1; c <= kConCols; ++c) const_cast<Cell&>(w.screen.At(24, c)) = Cell{};
        if (!visit_.shown.empty()) {
            const KeyVisit::Shown& last = visit_.shown.back();
            bool same = last.message == w.message;
            for (int r = 1; r <= kConRows && same; ++r)
                for (int c = 1; c <= kConCols && same; ++c) same = last.screen.At(r, c) == w.screen.At(r, c);
            if (same) return;
        }
        visit_.shown.push_back(std::move(w));
    }
    std::string Answer() {
        CheckLimit();
        if (!open_ && !startTyped_ && !plan_.startAt.empty() &&
            Con().RowText(24).find(plan_.startAt) != std::string::npos) {
            startTyped_ = true;
            return plan_.startKey;
        }
        if (!waiting_) return "";
        waiting_ = false;
        return Con().RowText(24).find("<F9>") != std::string::npos ? KeyF9 : "\r";
    }
    void CheckLimit() {
        if (watching_) {
            // A program that no longer asks for keys meanwhile (a wait of its own).
            if (Now() < pressedAt_ + kWatchUs) return;
            EndWatch();
            if (!held_) Leave();
        }
        if (held_) {
            if (Now() >= againAt_ + limitUs_) LookAgain();
            return;
        }
        if (!open_ || Now() < pressedAt_ + limitUs_) return;
        visit_.timedOut = true;
        FinishVisit(false);
        Leave();
    }
    void Take() {
        std::string k = Poll();
        if (!k.empty()) pending_.push_back(std::move(k));
        // An answer's keys come together, one after the other.
        while (!typed_.empty()) {
            pending_.push_back(std::move(typed_.front()));
            typed_.pop_front();
        }
    }
    // The program asks for a key outside a message.
    std::string Poll() {
        const uint64_t now = Now();
        if (now == stillAt_) {
            if (++stillPolls_ > 200000) {
                if (held_ || watching_) {
                    // The key's action has been noted: the spin is its own.
                    visit_.error = kSpins;
                    if (held_) LookAgain();
                    if (!quiet_) SweepRecords::Append(records_, SweepRecords::EncodeVisit(visit_));
                    Leave();
                }
                if (!open_) _exit(kNoMenu);
                visit_.error = kSpins;
                FinishVisit(false);
                Leave();
            }
        } else {
            stillAt_ = now;
            stillPolls_ = 0;
        }
        if (idling_) return IdlePoll(now);
        if (watching_) {
            if (now < pressedAt_ + kWatchUs) return "";
            EndWatch();
            if (!held_) Leave();
        }
        if (held_) {
            if (now >= againAt_) LookAgain();
            return "";
        }
        if (delayed_ >= 0) {
            if (now < laterAt_) return "";
            return Open(static_cast<size_t>(std::exchange(delayed_, -1)));
        }
        if (!open_) {
            if (!plan_.startKey.empty()) {
                // A hot key of the start-up: typed at its first wait for the technician (not
                // in a pause, a look that keeps every key, nor a drop of keys typed ahead),
                // and the screen it opens is the walk's first, where the program next waits.
                const Stack stack;
                if (peeking_ || stack.InPause() || stack.InFlush() || atMain_(Con())) return "";
                if (!startTyped_ && !plan_.startAt.empty()) return "";
                if (!startTyped_) {
                    startTyped_ = true;
                    return plan_.startKey;
                }
            } else if (!atMain_(Con())) {
                // The start: the main menu is the first screen.
                return "";
            }
            if (!plan_.discover && known_.empty()) _exit(kNoMenu);
            if (plan_.discover && known_.empty()) Register(-1, -1, 0);
            pollStack_ = Stack().Hash();
            startUp_ = true;
            atLine_ = false;
            return AtScreen(0);
        }
        CheckLimit();
        if (now < dueUs_ + LateBy()) return "";
        // Where the program asks for a key in the middle of its action, the action goes on:
        // in a pause of its own, in a look that keeps every key (PeekKey), and in the drop of
        // the keys typed ahead before a question is put (KeyFlush), which the question follows.
        // The action ends where the program waits for the technician: it takes a key, or asks
        // whether one is waiting.
        if (peeking_) return "";
        const Stack stack;
        if (stack.InPause() || stack.InFlush()) return "";
        pollStack_ = stack.Hash();
        atLine_ = plan_.prompts && stack.InLineInput();
        const int next = FinishVisit(true);
        if (next >= 0) return AtScreen(next);
        if (held_ || watching_) return "";
        const int more = NextInCopy();
        if (more < 0) Leave();
        return Press(static_cast<size_t>(more), plan_.variant, nullptr, true);
    }

    // A row's text without its values (what follows a label, "Dir:Test_xG", "SubDir$= Test_xG",
    // and numbers standing alone), and with the session's own working directory unnamed.
    // Asked of several rows at every screen a key meets, so by hand rather than by patterns.
    static std::string Labelled(const std::string& row) {
        auto hexDigit = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == '.'; };
        auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
        // The working directory's name ("k7q-1234-walk.x") is "k7q".
        std::string a;
        for (size_t i = 0; i < row.size();) {
            size_t j = i + 4;
            if (j <= row.size() && std::tolower(static_cast<unsigned char>(row[i])) == 'k' && row[i + 1] == '7' &&
                std::tolower(static_cast<unsigned char>(row[i + 2])) == 'q' && row[i + 3] == '-') {
                const size_t digits = j;
                while (j < row.size() && digit(row[j])) ++j;
                if (j > digits && j < row.size() && row[j] == '-') {
                    const size_t name = ++j;
                    while (j < row.size() && (std::isalnum(static_cast<unsigned char>(row[j])) || row[j] == '_' ||
                                              row[j] == '.' || row[j] == '-'))
                        ++j;
                    if (j > name) {
                        a += "k7q";
                        i = j;
                        continue;
                    }
                }
            }
            a += row[i++];
        }
        // What follows a label's sign, blanks after it aside, up to a blank or a sign.
        std::string b;
        for (size_t i = 0; i < a.size();) {
            if (a[i] == ':' || a[i] == '=') {
                size_t j = i + 1;
                while (j < a.size() && a[j] == ' ') ++j;
                const size_t value = j;
                while (j < a.size() && a[j] != ' ' && a[j] != ':' && a[j] != '=') ++j;
                if (j > value) {
                    b += a[i];
                    b += '#';
                    i = j;
                    continue;
                }
            }
            b += a[i++];
        }
        // A word of hexadecimal digits and dots, a digit among them, standing alone: where
        // one starting at w ends (npos: none does).
        auto number = [&](size_t w) {
            size_t r = w;
            bool hasDigit = false;
            while (r < b.size() && hexDigit(b[r])) hasDigit = digit(b[r++]) || hasDigit;
            return hasDigit && (r == b.size() || b[r] == ' ') ? r : std::string::npos;
        };
        std::string o;
        for (size_t i = 0; i < b.size();) {
            size_t r = std::string::npos;
            if (i == 0 && (r = number(0)) != std::string::npos) {
                o += '#';
            } else if (b[i] == ' ' && (r = number(i + 1)) != std::string::npos) {
                o += " #";
            } else {
                o += b[i++];
                continue;
            }
            i = r;
        }
        const size_t from = o.find_first_not_of(' '), to = o.find_last_not_of(' ');
        return from == std::string::npos ? "" : o.substr(from, to - from + 1);
    }
    // Whether a row says what its screen is: a word is left once every value is masked (a
    // row of values only, as the main menu's status line, says nothing): three letters in a
    // row in a word with no digit and no label's value.
    static bool Says(const std::string& row) {
        const std::string s = Labelled(row);
        auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
        for (size_t i = 0; i < s.size();) {
            if (s[i] == ' ') {
                ++i;
                continue;
            }
            size_t e = i;
            while (e < s.size() && s[e] != ' ') ++e;
            // The word is a value when, looked at from its end, a digit comes before a sign
            // followed by "#" (blanks between them aside, which may reach the next word).
            size_t end = std::string::npos;
            for (size_t j = e; j-- > i && end == std::string::npos;) {
                if (digit(s[j])) {
                    end = e;
                } else if (s[j] == ':' || s[j] == '=') {
                    size_t k = j + 1;
                    while (k < s.size() && s[k] == ' ') ++k;
                    if (k < s.size() && s[k] == '#') {
                        end = k;
                        while (end < s.size() && s[end] != ' ') ++end;
                    }
                }
            }
            if (end != std::string::npos) {
                i = end;
                continue;
            }
            int run = 0;
            for (size_t j = i; j < e; ++j)
                if (std::isalpha(static_cast<unsigned char>(s[j]))) {
                    if (++run >= 3) return true;
                } else {
                    run = 0;
                }
            i = e;
        }
        return false;
    }

public:
    // A screen's title: its first row that says what it is, among the first three.
    static std::string Title(const Console& con) {
        for (int r = 1; r <= 3; ++r)
            if (Says(con.RowText(r))) return Labelled(con.RowText(r));
        return "";
    }
    // Where a screen's box-drawing characters stand.
    static std::string Frame(const Console& con) {
        std::string frame;
        for (int r = 1; r <= kConRows; ++r)
            for (int c = 1; c <= kConCols; ++c) {
                const uint8_t ch = con.At(r, c).ch;
                if (ch >= 0xB3 && ch <= 0xDA) frame += char('A' + (r - 1)), frame += char(' ' + c);
            }
        return frame;
    }
    // The keys a screen's legend names ("<W>", "<F1-F8>"), each once, in order: two menus with
    // one title and one frame (a title that names no subsystem) are told apart by the keys
    // they offer. Row 24 is the message line.
    static std::string LegendKeys(const Console& con) {
        // "<", one to twelve characters that are no blank and no bracket, ">": read by hand,
        // as it is for every key that changed the screen.
        std::set<std::string> keys;
        for (int r = 1; r <= kConRows; ++r) {
            if (r == 24) continue;
            const std::string row = con.RowText(r);
            for (size_t at = row.find('<'); at != std::string::npos; at = row.find('<', at + 1)) {
                size_t e = at + 1;
                while (e < row.size() && e - at <= 12 && row[e] != '<' && row[e] != '>' && row[e] != ' ') ++e;
                if (e < row.size() && row[e] == '>' && e > at + 1) keys.insert(row.substr(at, e - at + 1));
            }
        }
        std::string out;
        for (const auto& k : keys) out += k;
        return out;
    }
    // What tells a screen apart, whatever values it shows: its title, its frame and the keys
    // its legend names.
    static std::string Signature(const Console& con) {
        std::string sig = Title(con) + "|" + Frame(con);
        // A screen without a title is told by its legend (its last row that says something,
        // from row 19 on).
        if (sig[0] == '|')
            for (int r = kConRows; r >= 19; --r)
                if (Says(con.RowText(r))) {
                    sig += "|" + Labelled(con.RowText(r));
                    break;
                }
        return sig + "|" + LegendKeys(con);
    }
    // A prompt a key left: the cursor shows after the prompt's text, where a line is typed.
    static bool AtPrompt(const Console& con) {
        if (!con.CursorVisible()) return false;
        const std::string before = con.RowText(con.Row()).substr(0, con.Col() - 1);
        return before.find_first_not_of(' ') != std::string::npos;
    }

private:
    // Where the program asks for a key: the places it called from, from the walk's start to
    // the call that asks, each as an offset into the program (the same in every process of
    // one build). Places, not functions: a function inlined into its caller leaves its calls
    // at places of their own, so the screens told apart are the same whatever the compiler
    // inlined. Empty where the stack could not be read whole.
    std::string Reader() const {
        void* frames[kMaxFrames];
        const int n = backtrace(frames, kMaxFrames);
        if (n >= kMaxFrames || n <= baseFrames_) return "";
        // The walker's own frames are the innermost: they are named, the program's are not
        // (naming every frame costs more than the key did). A name is looked up once for each
        // place: the lookup reads the whole symbol table.
        static std::unordered_map<const void*, bool> walkers;
        auto walker = [](const void* at) {
            auto it = walkers.find(at);
            if (it != walkers.end()) return it->second;
            Dl_info info{};
            const bool is = dladdr(at, &info) && info.dli_sname && std::strstr(info.dli_sname, "SweepWalker");
            return walkers.emplace(at, is).first->second;
        };
        int inner = 0;
        while (inner < n - baseFrames_ && walker(frames[inner])) ++inner;
        static const std::pair<uintptr_t, uintptr_t> kProgram = [] {
            std::pair<uintptr_t, uintptr_t> range{0, 0};
            dl_iterate_phdr(
                [](dl_phdr_info* info, size_t, void* data) {
                    auto& r = *static_cast<std::pair<uintptr_t, uintptr_t>*>(data);
                    if (r.second) return 0;
                    // The first object is the program itself.
                    r.first = info->dlpi_addr;
                    for (int i = 0; i < info->dlpi_phnum; ++i)
                        if (info->dlpi_phdr[i].p_type == PT_LOAD)
                            r.second = std::max<uintptr_t>(r.second, info->dlpi_addr + info->dlpi_phdr[i].p_vaddr +
                                                                         info->dlpi_phdr[i].p_memsz);
                    return 1;
                },
                &range);
            return range;
        }();
        std::string reader;
        // frames[n - baseFrames_] is the walk's own call of the program.
        for (int i = n - baseFrames_ - 1; i >= inner; --i) {
            const auto at = reinterpret_cast<uintptr_t>(frames[i]);
            if (at < kProgram.first || at >= kProgram.second) {
                Dl_info info{};
                if (!dladdr(frames[i], &info) || !info.dli_fbase) return "";
                reader += "l" + std::to_string(at - reinterpret_cast<uintptr_t>(info.dli_fbase)) + " ";
                continue;
            }
            reader += std::to_string(at - kProgram.first) + " ";
        }
        return reader;
    }
    static constexpr int kMaxFrames = 256;
public:
    // The stack where the program asks for a key, taken once at the walker's poll.
    struct Stack {
        Stack() : n(backtrace(frames, kMaxFrames)) {}
        void* frames[kMaxFrames];
        int n;
        // Where the program asks: a hash of the return addresses (the same in every copy of
        // one process).
        uint64_t Hash() const {
            uint64_t h = 0;
            for (int i = 0; i < n; ++i) h = (h ^ reinterpret_cast<uintptr_t>(frames[i])) * 0x100000001B3ull;
            return h;
        }
        // The three functions looked for below are never inlined in the program, so that
        // their frames stand on the stack in every build type.
        // Whether it asks from within a pause of its own (a message shown for a while, which a
        // key cuts short): the key would go to the screen after it.
        bool InPause() const {
            static const std::pair<uintptr_t, uintptr_t> kPause = CodeOf(reinterpret_cast<void*>(&SleepMs));
            return Within(kPause);
        }
        // Whether it drops the keys typed ahead (before a question it puts).
        bool InFlush() const {
            static const std::pair<uintptr_t, uintptr_t> kFlush = CodeOf(reinterpret_cast<void*>(&KeyFlush));
            return Within(kFlush);
        }
        // Whether it asks for a line typed and ended with Enter (a prompt).
        bool InLineInput() const {
            static const std::pair<uintptr_t, uintptr_t> kLine = CodeOf(reinterpret_cast<void*>(&LineInput));
            return Within(kLine);
        }
        // A function's code, from its symbol's size: the frames are held against it by
        // address (looking each one up by name costs more than the program's own work
        // between keys).
        static std::pair<uintptr_t, uintptr_t> CodeOf(void* fn) {
            const auto at = reinterpret_cast<uintptr_t>(fn);
            Dl_info info{};
            ElfW(Sym)* sym = nullptr;
            if (dladdr1(fn, &info, reinterpret_cast<void**>(&sym), RTLD_DL_SYMENT) && sym && sym->st_size)
                return std::pair{at, at + sym->st_size};
            return std::pair{at, at + 1};
        }
        bool Within(const std::pair<uintptr_t, uintptr_t>& code) const {
            for (int i = 0; i < n; ++i) {
                const auto a = reinterpret_cast<uintptr_t>(frames[i]);
                if (a > code.first && a <= code.second) return true;
            }
            return false;
        }
    };
private:
    // The text of the prompt the program reads a line at: the cursor's row up to the cursor.
    static std::string PromptText(const Console& con) {
        return con.RowText(con.Row()).substr(0, con.Col() - 1);
    }
    // What tells a screen apart: at a prompt, the prompt's text over the screen it stands on.
    std::string ScreenSig(const Console& con) const {
        return atLine_ ? "?" + Labelled(PromptText(con)) + "|" + Signature(con) : Signature(con);
    }
    // A prompt's title is the screen's it stands on, then its question: what is said of the
    // screen's rows holds for the prompt's too.
    std::string ScreenTitle(const Console& con) const {
        return atLine_ ? Title(con) + " ? " + Labelled(PromptText(con)) : Title(con);
    }
    int Register(int parent, int key, int depth) {
        SweptScreen s;
        s.id = static_cast<int>(known_.size());
        s.parent = parent;
        s.key = key;
        s.depth = depth;
        s.sig = ScreenSig(Con());
        s.title = ScreenTitle(Con());
        s.frame = Frame(Con());
        s.reader = Reader();
        // A screen without a title is named by its legend row, or the keys it names.
        if (s.title.empty()) {
            const std::string bare = s.sig.substr(0, s.sig.rfind('|'));
            s.title = bare.substr(bare.rfind('|') + 1);
            if (s.title.empty() || s.title == s.frame) s.title = LegendKeys(Con());
        }
        known_.push_back(s);
        found_ = true;
        SweepRecords::Append(records_, SweepRecords::EncodeScreen(s));
        return s.id;
    }
    void Refresh() {
        if (!plan_.discover) return;
        std::vector<SweptScreen> more;
        readAt_ = SweepRecords::Read(records_, readAt_, more, nullptr);
        for (auto& s : more)
            if (s.id >= static_cast<int>(known_.size())) {
                known_.push_back(s);
                found_ = true;
            }
    }

    // What a screen does with one key: whether the walk's own run of it is pressed (and
    // recorded), the screen it leads to on the healthy unit, and the other runs (later, and
    // each fault) it is pressed in, a copy each.
    struct KeyPlan {
        bool ownRun = false, own = false;
        int leads = -1;
        // A run in a copy of its own: under a fault (armed just before the key), or pressed
        // this long after the screen was reached.
        struct Run {
            std::string variant;
            std::function<void()> arm;
            uint64_t laterUs = 0;
        };
        std::vector<Run> more;
    };

    // At a screen: every key on a copy of the program and the unit as the screen has them.
    // A key that did nothing that shows (the screen as it was, no command to a device, no
    // file, no message) leaves its copy as it found it, so the copy goes on with the next
    // key: most keys of a screen are not its keys, and a copy costs many times what such a
    // key does. Every other key, and every run under a fault of its own, gets a fresh copy.
    // The copy of a key comes back from here with the key to press; this copy ends when all
    // of them have.
    std::string AtScreen(int id) {
        screen_ = id;
        screenStack_ = pollStack_;
        open_ = false;
        atScreen_ = Con();
        depth_ = std::min(known_[id].depth, kMaxDepth - 1);
        {
            // The screen as its keys meet it, recorded as a visit of no key.
            KeyVisit start;
            start.screen = id;
            start.variant = plan_.variant;
            start.end = atScreen_;
            // The program's start-up, judged as a key is: what it said before the main menu
            // asked for its first key.
            if (std::exchange(startUp_, false)) {
                std::vector<std::string> said;
                std::vector<int> bgs;
                for (const auto& m : msgs_.said) said.push_back(m.text), bgs.push_back(m.bg);
                start.said.push_back(said);
                start.saidBg.push_back(bgs);
                // And what it sent each device.
                for (int d = 0; d < 8; ++d) {
                    start.modCmds[d] = unit_.module(d).Acted();
                    start.picCmds[d] = unit_.ifBoards().slot(d).pic->Acted();
                    start.pwrCmds[d] = unit_.powerPic(d).commands;
                    start.picHeard[d] = unit_.ifBoards().slot(d).pic->heard;
                }
            }
            SweepRecords::Append(records_, SweepRecords::EncodeVisit(start));
        }
        snapshot_.Take(tree_);
        const bool sweeps = plan_.sweeps(id) && (!plan_.sweepsScreen || plan_.sweepsScreen(known_[id]));
        plans_.assign(keys_.size(), KeyPlan{});
        // At a prompt only the answers are typed; elsewhere only the keys.
        const bool prompt = known_[id].sig.rfind("?", 0) == 0;
        answers_.assign(kPromptAnswers, {});
        if (prompt) answers_ = AnswerKeys(PromptText(atScreen_));
        for (size_t k = 0; k < keys_.size(); ++k) {
            KeyPlan& kp = plans_[k];
            const HealthyKey* healthy = Healthy(static_cast<int>(k));
            if (!plan_.discover)
                for (const auto& s : known_)
                    if (s.parent == id && s.key == static_cast<int>(k) && LeadsToSwept(s.id)) kp.leads = s.id;
            const bool typed = k < realKeys_ ? !prompt : prompt && !answers_[k - realKeys_].empty();
            const bool pressed = typed && sweeps && plan_.presses(id, static_cast<int>(k));
            if (!pressed && kp.leads < 0) continue;
            kp.own = plan_.ownRecorded && pressed;
            kp.ownRun = kp.own || kp.leads >= 0;
            for (size_t i = 0; pressed && i < plan_.laterUs.size(); ++i)
                kp.more.push_back({i ? "later" + std::to_string(i + 1) : "later", nullptr, plan_.laterUs[i]});
            if (plan_.faults && healthy && pressed)
                for (auto& f : plan_.faults(*healthy)) kp.more.push_back({f.name, f.arm});
        }
        // The screen left alone, a gap at a time, for the copies to hold their keys against:
        // only where a key's own run is recorded, and may then leave the copy for the next
        // key. A walk that records no run of its own here (its runs are the faults', each in a
        // copy of its own) and a prompt (an answer is typed and shows) need no such copy.
        const bool chains = !prompt && std::any_of(plans_.begin(), plans_.end(), [](const KeyPlan& kp) { return kp.own; });
        idle_ = chains ? static_cast<IdleFrame*>(mmap(nullptr, sizeof(IdleFrame) * kKeysPerCopy, PROT_READ | PROT_WRITE,
                                                      MAP_SHARED | MAP_ANONYMOUS, -1, 0))
                       : nullptr;
        if (idle_ == MAP_FAILED) idle_ = nullptr;
        if (idle_) {
            const pid_t pid = Copy();
            if (pid == 0) return Idle();
            progress_[depth_] = -1;
            Reap(pid, "");
        }
        // The walk's own run of the keys, as many to a copy as leave it as it was.
        for (size_t k = 0; k < keys_.size();) {
            if (!plans_[k].ownRun) {
                ++k;
                continue;
            }
            progress_[depth_] = static_cast<int>(k) - 1;
            const pid_t pid = Copy();
            if (pid == 0) return keysInCopy_ = 0, Press(k, plan_.variant, nullptr, true);
            const int key = Reap(pid, plan_.variant);
            k = std::max(k + 1, static_cast<size_t>(key + 1));
        }
        // The other runs, a copy each.
        for (size_t k = 0; k < keys_.size(); ++k)
            for (const auto& run : plans_[k].more) {
                progress_[depth_] = static_cast<int>(k) - 1;
                const pid_t pid = Copy();
                if (pid == 0) return keysInCopy_ = 0, Press(k, run.variant, run.arm, false, -1, run.laterUs);
                Reap(pid, run.variant);
            }
        // The screens found here, each entered by its key again.
        if (plan_.discover) {
            Refresh();
            std::vector<SweptScreen> below;
            for (const auto& s : known_)
                if (s.parent == id) below.push_back(s);
            for (const auto& s : below) {
                if (id == 0 && plan_.claims && !plan_.claims(s)) continue;
                progress_[depth_] = s.key - 1;
                const pid_t pid = Copy();
                if (pid == 0) {
                    if (id == 0 && !plan_.subtrees.empty()) Alone(s.id);
                    return keysInCopy_ = 0,
                           Press(static_cast<size_t>(s.key), plan_.variant, nullptr, true, s.id);
                }
                Reap(pid, plan_.variant);
            }
        }
        Leave();
    }
    // This copy walks a screen of the main menu's keys as if alone: its records go to a file
    // of their own, which starts with the screens known now (the main menu and its screens).
    void Alone(int id) {
        records_ = plan_.subtrees + "." + std::to_string(id);
        std::string known;
        for (const auto& s : known_) SweepRecords::Put(known, SweepRecords::EncodeScreen(s));
        std::ofstream(records_, std::ios::binary | std::ios::trunc) << known;
        readAt_ = known.size();
    }
    // The screen, the devices and the files a gap after another with no key pressed.
    struct IdleFrame {
        bool valid;
        uint64_t now, files;
        int64_t said;
        int row, col;
        bool cursor;
        std::array<int, 16> acted;
        std::array<Cell, kConRows * kConCols> cells;
    };
    IdleFrame IdleNow() {
        IdleFrame f{};
        f.valid = true;
        f.now = Now();
        for (const auto& w : snapshot_.Written()) f.files = f.files * 31 + w.hash + w.size;
        f.said = msgs_.total;
        const Console& con = Con();
        f.row = con.Row();
        f.col = con.Col();
        f.cursor = con.CursorVisible();
        for (int s = 0; s < 8; ++s) {
            f.acted[s] = unit_.module(s).Acted();
            f.acted[8 + s] = unit_.ifBoards().slot(s).pic->Acted();
        }
        for (int r = 1; r <= kConRows; ++r)
            for (int c = 1; c <= kConCols; ++c) f.cells[(r - 1) * kConCols + c - 1] = con.At(r, c);
        return f;
    }
    static bool SameFrame(const IdleFrame& a, const IdleFrame& b) {
        // A key the screen reads and drops costs the program a few microseconds.
        const uint64_t drift = a.now > b.now ? a.now - b.now : b.now - a.now;
        return a.valid && b.valid && drift < 1000 && a.files == b.files && a.said == b.said &&
               a.row == b.row && a.col == b.col && a.cursor == b.cursor && a.acted == b.acted &&
               a.cells == b.cells;
    }
    // The idle copy: polls as a key's copy does, a frame at each gap.
    std::string Idle() {
        idling_ = true;
        idleAt_ = 0;
        idleFrom_ = Now();
        dueUs_ = idleFrom_ + gapUs_;
        return "";
    }
    std::string IdlePoll(uint64_t now) {
        if (now >= idleFrom_ + limitUs_) Leave();
        if (now < dueUs_) return "";
        idle_[idleAt_] = IdleNow();
        wrote_ = idle_[idleAt_].files != 0;
        if (++idleAt_ >= kKeysPerCopy) Leave();
        dueUs_ = now + gapUs_;
        return "";
    }
    // Whether a screen followed, or one below it, has keys to sweep: a walk that follows the
    // healthy one opens no screen that leads to none.
    bool LeadsToSwept(int id) {
        if (leadsToSwept_.size() != known_.size()) leadsToSwept_.assign(known_.size(), -1);
        int8_t& memo = leadsToSwept_[static_cast<size_t>(id)];
        if (memo < 0) {
            memo = plan_.sweeps(id) && (!plan_.sweepsScreen || plan_.sweepsScreen(known_[id]));
            for (const auto& s : known_)
                if (!memo && s.parent == id && s.id != id) memo = LeadsToSwept(s.id);
        }
        return memo > 0;
    }
    const HealthyKey* Healthy(int k) const {
        if (!plan_.healthy) return nullptr;
        auto it = plan_.healthy->find({screen_, k});
        return it == plan_.healthy->end() ? nullptr : &it->second;
    }
    // Waits for a copy taken at this screen, puts the files back if it wrote any, and reads
    // the screens it found. A copy that was killed (the program crashed in a key) has the
    // key it was at recorded as such. Gives the last key the copy finished.
    int Reap(pid_t pid, const std::string& variant) {
        int status = 0;
        rusage ru{};
        wait4(pid, &status, 0, &ru);
        static const bool costs = std::getenv("K7Q_SWEEP_COST") != nullptr;
        if (costs) {
            const double s = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                             double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
            if (s > 0.5)
                std::fprintf(stderr, "copy cost %.1f s at screen %d (depth %d) after key %d, %s\n", s, screen_,
                             depth_, progress_[depth_], variant.c_str());
        }
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : kWrote | kFound;
        int last = progress_[depth_];
        if (WIFSIGNALED(status) && last + 1 < static_cast<int>(keys_.size())) {
            KeyVisit crash;
            crash.screen = screen_;
            crash.key = last + 1;
            crash.variant = variant;
            crash.end = atScreen_;
            crash.error = std::string("the program crashed: ") + strsignal(WTERMSIG(status));
            SweepRecords::Append(records_, SweepRecords::EncodeVisit(crash));
            ++last;
        }
        // A copy that changed the tree only in ways that are no writing of its own (a file
        // written again with the same bytes, one removed) gets it put back too.
        if ((code & kWrote) || snapshot_.MayDiffer()) snapshot_.Restore();
        if (code & kFound) Refresh();
        return last;
    }

    std::string Press(size_t k, const std::string& variant, const std::function<void()>& arm, bool ownRun,
                      int descendTo = -1, uint64_t laterUs = 0) {
        visit_ = KeyVisit{};
        visit_.screen = screen_;
        visit_.key = static_cast<int>(k);
        visit_.variant = variant;
        ownRun_ = ownRun;
        descend_ = descendTo >= 0;
        quiet_ = descend_ || (ownRun && !plans_[k].own);
        healthyLeads_ = descend_ ? descendTo : ownRun ? plans_[k].leads : -1;
        cpuAt_ = CpuUs();
        if (laterUs > 0) {
            // Pressed later: the program goes on at its screen meanwhile.
            laterAt_ = Now() + laterUs;
            delayed_ = static_cast<int>(k);
            return "";
        }
        armed_ = static_cast<bool>(arm);
        if (arm) arm();
        return Open(k);
    }
    // The key after the one just finished that this copy presses too: the walk's own run of
    // the next key, when the one just finished left everything as it was (and did on the
    // healthy unit too), up to a number of keys a copy, so that the clock moves little.
    int NextInCopy() {
        if (!ownRun_ || !visit_.inert || keysInCopy_ + 1 >= kKeysPerCopy) return -1;
        if (plan_.healthy) {
            const HealthyKey* h = Healthy(visit_.key);
            if (!h || !h->inert) return -1;
        }
        for (size_t k = static_cast<size_t>(visit_.key) + 1; k < keys_.size(); ++k)
            if (plans_[k].ownRun) {
                ++keysInCopy_;
                return static_cast<int>(k);
            }
        return -1;
    }
    // How much later than the healthy key a key under a fault ends: on a screen that draws a
    // row per device pass after pass, the time its failed waits took.
    uint64_t LateBy() const { return rowsPass_ ? traffic_.spentUs - spentAt_ : 0; }
    // The devices' writes go to the walk's sinks. Wired once, before the copies are made: a
    // store into the devices' pages at every key, where nothing changes, would copy each page
    // a key's copy shares with the walk.
    void WireSinks() {
        for (int s = 0; s < 8; ++s) {
            if (unit_.module(s).writeSink != &sinks_[0][s]) unit_.module(s).writeSink = &sinks_[0][s];
            if (unit_.ifBoards().slot(s).pic->actedSink != &sinks_[1][s])
                unit_.ifBoards().slot(s).pic->actedSink = &sinks_[1][s];
            if (unit_.powerPic(s).writeSink != &sinks_[2][s]) unit_.powerPic(s).writeSink = &sinks_[2][s];
        }
    }
    std::string Open(size_t k) {
        for (int s = 0; s < 8; ++s) {
            modBefore_[s] = unit_.module(s).Acted();
            pwrBefore_[s] = unit_.powerPic(s).commands;
            picBefore_[s] = unit_.ifBoards().slot(s).pic->Acted();
            heardBefore_[s] = unit_.ifBoards().slot(s).pic->heard;
            for (auto& sink : sinks_)
                if (!sink[s].empty()) sink[s].clear();
        }
        WireSinks();
        firstAction_ = ActionKeys() + 1;
        spentAt_ = traffic_.spentUs;
        rowsPass_ = armed_ && plan_.passesRows && k < realKeys_ && screen_ >= 0 &&
                    screen_ < static_cast<int>(known_.size()) &&
                    plan_.passesRows(known_[static_cast<size_t>(screen_)].title, KeyName(keys_[k]));
        saidAt_ = msgs_.said.size();
        waitedAt_ = traffic_.waitedOut.size();
        pressedAt_ = Now();
        if (k >= realKeys_) {
            // An answer: its keys typed one after the other, none held.
            const auto& answer = answers_[k - realKeys_];
            typed_.assign(answer.begin() + 1, answer.end());
            heldScans_.clear();
            traffic_.hash = 0;
            heldUntil_ = pressedAt_;
            dueUs_ = pressedAt_ + gapUs_;
            open_ = true;
            return answer.front();
        }
        heldScans_ = HeldScansOfKey(keys_[k]);
        traffic_.hash = 0;
        heldUntil_ = pressedAt_ + Terminal::kHeldUs;
        dueUs_ = pressedAt_ + gapUs_;
        open_ = true;
        return keys_[k];
    }

    // The key's action is over (or the program ended in it): the visit is recorded, and the
    // screen it opened, if one to sweep, is given back.
    int FinishVisit(bool alive) {
        const Console& con = Con();
        visit_.end = con;
        visit_.tookUs = Now() - pressedAt_;
        visit_.traffic = traffic_.hash;
        // The messages said since the key was pressed, by action. What the program said before
        // it took the key (a loop that looks at the keyboard mid-pass and reads the key at the
        // pass's end) is the key's too, as an action of its own.
        std::vector<std::string> beforeTaken;
        std::vector<int> beforeTakenBg;
        std::map<uint64_t, std::pair<std::vector<std::string>, std::vector<int>>> byAction;
        for (size_t i = saidAt_; i < msgs_.said.size(); ++i) {
            const MessageLog::Said& m = msgs_.said[i];
            if (m.action < firstAction_) {
                beforeTaken.push_back(m.text);
                beforeTakenBg.push_back(m.bg);
            } else {
                byAction[m.action].first.push_back(m.text);
                byAction[m.action].second.push_back(m.bg);
            }
        }
        if (!beforeTaken.empty()) {
            visit_.said.push_back(beforeTaken);
            visit_.saidBg.push_back(beforeTakenBg);
        }
        for (uint64_t a = firstAction_; a <= std::max<uint64_t>(ActionKeys(), firstAction_); ++a) {
            visit_.said.push_back(byAction[a].first);
            visit_.saidBg.push_back(byAction[a].second);
        }
        for (size_t i = waitedAt_; i < traffic_.waitedOut.size(); ++i)
            visit_.waitedOut.push_back({int64_t(traffic_.waitedOut[i].first) - int64_t(firstAction_),
                                        traffic_.waitedOut[i].second});
        for (int s = 0; s < 8; ++s) {
            visit_.modCmds[s] = std::max(0, unit_.module(s).Acted() - modBefore_[s]);
            visit_.pwrCmds[s] = std::max(0, unit_.powerPic(s).commands - pwrBefore_[s]);
            visit_.picCmds[s] = std::max(0, unit_.ifBoards().slot(s).pic->Acted() - picBefore_[s]);
            visit_.picHeard[s] = std::max(0, unit_.ifBoards().slot(s).pic->heard - heardBefore_[s]);
            if (unit_.ifBoards().slot(s).pic->AppPresent()) visit_.boardsWhole |= 1 << s;
            std::array<KeyVisit::Writes, 8>* kinds[] = {&visit_.modWrote, &visit_.picActed, &visit_.pwrWrote};
            for (int k = 0; k < 3; ++k) {
                std::vector<uint64_t> each = sinks_[k][s];
                KeyVisit::Writes& w = (*kinds[k])[s];
                w.n = static_cast<int>(each.size());
                w.sum = 0;
                for (uint64_t h : each) w.sum += h;
                std::sort(each.begin(), each.end());
                each.erase(std::unique(each.begin(), each.end()), each.end());
                w.all = each.size() <= KeyVisit::Writes::kMost;
                if (w.all) w.each = std::move(each);
            }
        }
        visit_.files = snapshot_.Written();
        wrote_ = wrote_ || !visit_.files.empty();
        visit_.cpuUs = CpuUs() - cpuAt_;
        int next = -1;
        int found = -1;
        if (alive && ownRun_) {
            if (plan_.discover && !descend_) {
                // A screen found is noted; it is entered once every key of this screen has
                // been pressed, so that a screen is found by the fewest keys.
                const int depth = known_[screen_].depth + 1;
                // A prompt the program reads a line at is a screen whose keys are the answers,
                // where the walk types at prompts; another cursor shown after a text is a field
                // the walk does not type into.
                // A walk from a start-up hot key ends at the main menu, which the start-up
                // goes on to once the key's screen is left: the main menu's walk is its own.
                const bool mainOfAnother = !plan_.startKey.empty() && atMain_(con);
                if ((atLine_ || !AtPrompt(con)) && !mainOfAnother && depth <= plan_.maxDepth &&
                    known_.size() < plan_.maxScreens) {
                    Refresh();
                    const std::string sig = ScreenSig(con), frame = Frame(con);
                    bool seen = false;
                    for (const auto& s : known_) seen = seen || s.sig == sig;
                    // Where the keys are read is looked up only when the title and frame are
                    // new: naming the functions on the stack costs more than the key did.
                    if (!seen) {
                        const std::string reader = Reader();
                        for (const auto& s : known_) seen = seen || s.Same(sig, frame, reader);
                    }
                    if (!seen) found = Register(screen_, visit_.key, depth);
                }
            } else if (healthyLeads_ >= 0) {
                if (known_[healthyLeads_].Followed(ScreenSig(con), Frame(con), Reader(), ScreenTitle(con)))
                    next = found = healthyLeads_;
                else
                    visit_.lost = true;
            }
        }
        visit_.leadsTo = found;
        // Nothing it did shows: all is as on the screen left alone for as long.
        // A key the screen's reader took and handed on to a wait of its own ("press a key")
        // shows nothing either, but the copy is no longer as it was: the program asks for keys
        // elsewhere.
        visit_.inert = alive && found < 0 && !visit_.lost && visit_.error.empty() && idle_ &&
                       pollStack_ == screenStack_ &&
                       SameFrame(IdleNow(), idle_[keysInCopy_]);
        open_ = false;
        if (ownRun_) progress_[depth_] = visit_.key;
        // A key whose action showed something is watched until two acknowledge budgets have
        // passed since it was pressed, whatever the gap between keys: a screen that starts to
        // spin once a failed command's time-out is over is seen spinning.
        if (alive && next < 0 && !visit_.inert && !quiet_ && visit_.error.empty() &&
            Now() < pressedAt_ + kWatchUs) {
            watching_ = true;
            return next;
        }
        Settle(alive, next);
        return next;
    }
    // The visit is recorded, or held for a look at the screen's next pass.
    void Settle(bool alive, int next) {
        if (plan_.looksAgain && alive && next < 0 && !visit_.inert && !quiet_) {
            // Recorded once looked at again.
            held_ = true;
            againAt_ = Now() + gapUs_;
            return;
        }
        if (!quiet_) SweepRecords::Append(records_, SweepRecords::EncodeVisit(visit_));
    }
    void EndWatch() {
        watching_ = false;
        Settle(true, -1);
    }
    static constexpr const char* kSpins = "the program polls the keyboard while no clock moves";
    // Two of the mailbox's default acknowledge budgets (a read takes 1 us of the unit's clock).
    static constexpr uint64_t kWatchUs = 2 * static_cast<uint64_t>(kAckReadsDefault);
    // The held visit gets the title's verdict as it shows now, and the copy ends.
    [[noreturn]] void LookAgain() {
        held_ = false;
        visit_.nextTitleBg = Con().At(1, 1).bg;
        wrote_ = wrote_ || !snapshot_.Written().empty();
        SweepRecords::Append(records_, SweepRecords::EncodeVisit(visit_));
        Leave();
    }

    // Keys a copy presses at most: a copy's keys come a gap apart on its clock.
    static constexpr int kKeysPerCopy = 24;
    static constexpr int kMaxDepth = 16;
    int baseFrames_ = 0;
    WalkPlan plan_;
    std::string records_;
    sim::Unit& unit_;
    MessageLog& msgs_;
    VirtualClock& clock_;
    std::filesystem::path tree_;
    std::function<bool(const Console&)> atMain_;
    uint64_t gapUs_, limitUs_;
    std::vector<std::string> keys_;
    size_t realKeys_; // the keys a keyboard gives come first; the answers to a prompt follow
    LimitClock limit_;

public:
    // The ports the program is to be given for the walk.
    TrafficPorts traffic_;

private:
    std::vector<SweptScreen> known_;
    std::vector<int8_t> leadsToSwept_;
    size_t readAt_ = 0;
    int screen_ = 0;
    KeyVisit visit_;
    TreeSnapshot snapshot_;
    bool open_ = false, waiting_ = false, wrote_ = false, found_ = false, ownRun_ = false, quiet_ = false,
         descend_ = false;
    bool peeking_ = false; // the program looks at the next key and leaves it (PeekKey)
    bool startTyped_ = false; // the start-up hot key of the walk was typed
    bool held_ = false;   // the visit is held for a look at the next pass
    bool watching_ = false; // the visit is noted, the program watched for a spin before it is recorded
    bool startUp_ = false;  // the main menu's first screen is the program's start
    size_t waitedAt_ = 0;   // the spent acknowledge waits before the key was pressed
    uint64_t againAt_ = 0; // when it is looked at again
    Console atScreen_;          // the screen as its keys meet it
    IdleFrame* idle_ = nullptr; // the screen left alone, shared with the copies
    bool idling_ = false;
    int idleAt_ = 0;
    uint64_t idleFrom_ = 0;
    std::vector<KeyPlan> plans_; // what the screen does with each key
    int depth_ = 0, keysInCopy_ = 0;
    // The last key each copy finished, by the depth of its screen: shared by every copy, read
    // by the copy it was taken from when it ends.
    int* progress_ = static_cast<int*>(
        mmap(nullptr, sizeof(int) * kMaxDepth, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    uint64_t* copies_ = static_cast<uint64_t*>(
        mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    int healthyLeads_ = -1;
    uint64_t pollStack_ = 0, screenStack_ = 0; // where the program asked for a key: now, and at the screen
    int delayed_ = -1;
    bool atLine_ = false; // the program asks for a line (at a prompt)
    // The answers of the prompt the copy stands at, by answer (none: not typed there), and the
    // keys of the answer being typed that are still to come.
    std::vector<std::vector<std::string>> answers_;
    std::deque<std::string> typed_;
    uint64_t cpuAt_ = 0, laterAt_ = 0, pressedAt_ = 0, dueUs_ = 0, firstAction_ = 0, stillAt_ = 0;
    uint64_t spentAt_ = 0;
    bool armed_ = false, rowsPass_ = false;
    size_t saidAt_ = 0; // the messages said before the key was pressed
    int stillPolls_ = 0;
    std::array<int, 8> modBefore_{}, picBefore_{}, pwrBefore_{}, heardBefore_{};
    // What the key's devices were written, each write's hash: modules, board PICs, power PICs.
    std::array<std::array<std::vector<uint64_t>, 8>, 3> sinks_;
    std::deque<std::string> pending_;
    std::vector<int> heldScans_;
    uint64_t heldUntil_ = 0;
};

} // namespace k7q::test
