#include "platform/terminal.h"

#include "platform/ports.h"
#include "platform/program.h"
#include "platform/time.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <langinfo.h>
#include <pthread.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace k7q {

namespace {

// Code page 437 as the PC's text screen shows it. Control codes 1-31 and 127 show their
// graphic glyphs, as the program's arrows and markers are written with them; 0 is a blank.
// clang-format off
constexpr char16_t kCp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

// The curses colour of each PC colour 0-7; 8-15 are the same plus 8.
constexpr short kCgaToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

std::string Ext(int scan) {
    return std::string("\xFF") + static_cast<char>(scan);
}

// Where the locale cannot show box drawing (a C locale), the frames are drawn with the
// terminal's own line set. One shape per byte 0xB3-0xDA, read like a keypad: '7' is the
// top-left corner, '5' the cross, '|' and '-' the lines.
constexpr char kBoxShape[] = "|666996|933391284-54417284-5228811775537";

const cchar_t* AcsFallback(unsigned char c) {
    if (c >= 0xB3 && c <= 0xDA) {
        static constexpr char kShapes[] = "|-791346825";
        const cchar_t* lines[] = {WACS_VLINE,    WACS_HLINE,    WACS_ULCORNER, WACS_URCORNER,
                                  WACS_LLCORNER, WACS_LRCORNER, WACS_LTEE,     WACS_RTEE,
                                  WACS_TTEE,     WACS_BTEE,     WACS_PLUS};
        return lines[std::strchr(kShapes, kBoxShape[c - 0xB3]) - kShapes];
    }
    const struct {
        unsigned char cp;
        const cchar_t* acs;
    } others[] = {
        {0xB0, WACS_CKBOARD}, {0xB1, WACS_CKBOARD}, {0xB2, WACS_CKBOARD}, {0xDB, WACS_BLOCK},
        {0xDC, WACS_BLOCK},   {0xDD, WACS_BLOCK},   {0xDE, WACS_BLOCK},   {0xDF, WACS_BLOCK},
        {0x10, WACS_RARROW},  {0x11, WACS_LARROW},  {0x18, WACS_UARROW},  {0x1E, WACS_UARROW},
        {0x19, WACS_DARROW},  {0x1F, WACS_DARROW},  {0x07, WACS_BULLET},  {0xF9, WACS_BULLET},
        {0xFA, WACS_BULLET},  {0xFE, WACS_BULLET},  {0xF8, WACS_DEGREE},  {0xF1, WACS_PLMINUS},
        {0xF2, WACS_GEQUAL},  {0xF3, WACS_LEQUAL},  {0xE3, WACS_PI},      {0x9C, WACS_STERLING},
    };
    for (const auto& r : others)
        if (r.cp == c) return r.acs;
    return nullptr;
}

} // namespace

std::string TermCap(const char* name) {
    const char* s = tigetstr(const_cast<char*>(name));
    return s && s != reinterpret_cast<char*>(-1) ? s : "";
}

char32_t Cp437ToUnicode(unsigned char c) {
    return kCp437[c];
}

unsigned char UnicodeToCp437(char32_t u) {
    if (u >= 0x20 && u < 0x7F) return static_cast<unsigned char>(u);
    // 255 is left out: as a key it would read as the prefix of an extended key.
    for (int c = 0x80; c < 0xFF; ++c)
        if (kCp437[c] == u) return static_cast<unsigned char>(c);
    return 0;
}

bool Terminal::InitColors() {
    if (start_color() == ERR) return false;
    fgColors_ = COLORS >= 16 ? 16 : 8;
    bgColors_ = COLORS >= 16 && COLOR_PAIRS >= 256 ? 16 : 8;
    if (COLOR_PAIRS < fgColors_ * bgColors_) fgColors_ = 8;
    if (COLOR_PAIRS < fgColors_ * bgColors_) return false;
    // Pair 0 cannot be set and is light grey on black, the colour of most cells.
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    for (int bg = 0; bg < bgColors_; ++bg)
        for (int fg = 0; fg < fgColors_; ++fg) {
            int pair = (bg * fgColors_ + fg + fgColors_ * bgColors_ - 7) % (fgColors_ * bgColors_);
            if (pair != 0)
                init_pair(static_cast<short>(pair), static_cast<short>(kCgaToCurses[fg & 7] + (fg & 8)),
                          static_cast<short>(kCgaToCurses[bg & 7] + (bg & 8)));
        }
    return true;
}

void Terminal::InitKeys() {
    // The decoder knows the xterm and Linux console spellings; the description adds its
    // own where it names others.
    TermKeyDecoder& decoder = input_.Decoder();
    decoder = TermKeyDecoder();
    LearnTerminalKeys(decoder);
}

void LearnTerminalKeys(TermKeyDecoder& decoder) {
    auto learn = [&decoder](const std::string& cap, const SeqKey& key) {
        if (!cap.empty()) decoder.Learn(cap, key);
    };
    // The cursor and editing keys: plain, with Shift (their standard names), and with
    // any modifiers (the extended names: kUP5 is Ctrl+Up, "5" being xterm's 1 + Ctrl 4).
    static constexpr struct {
        const char* plain;
        const char* shifted;
        const char* ext;
        int scan;
    } kEdit[] = {
        {"kcuu1", "kri", "kUP", 0x48},
        {"kcud1", "kind", "kDN", 0x50},
        {"kcub1", "kLFT", "kLFT", 0x4B},
        {"kcuf1", "kRIT", "kRIT", 0x4D},
        {"kpp", "kPRV", "kPRV", 0x49},
        {"knp", "kNXT", "kNXT", 0x51},
        {"khome", "kHOM", "kHOM", 0x47},
        {"kend", "kEND", "kEND", 0x4F},
        {"kich1", "kIC", "kIC", 0x52},
        {"kdch1", "kDC", "kDC", 0x53},
        // the keypad's corners, and the editing keys some terminals name after the old
        // terminals' Find and Select
        {"ka1", nullptr, nullptr, 0x47},
        {"ka3", nullptr, nullptr, 0x49},
        {"kc1", nullptr, nullptr, 0x4F},
        {"kc3", nullptr, nullptr, 0x51},
        {"kfnd", nullptr, nullptr, 0x47},
        {"kslt", nullptr, nullptr, 0x4F},
    };
    for (const auto& k : kEdit) {
        learn(TermCap(k.plain), {EditKeyText(k.scan, 0), k.scan, 0});
        if (k.shifted) learn(TermCap(k.shifted), {EditKeyText(k.scan, kModShift), k.scan, kModShift});
        if (k.ext)
            for (int m = 2; m <= 8; ++m)
                learn(TermCap((k.ext + std::to_string(m)).c_str()), {EditKeyText(k.scan, m - 1), k.scan, m - 1});
    }
    learn(TermCap("kcbt"), {Ext(0x0F), 0, kModShift});
    learn(TermCap("kent"), {"\r"});
    const bool linuxNumbers = TermCap("kf13") == "\x1b[25~";
    for (int n = 1; n <= 63; ++n)
        if (SeqKey key; FunctionCapKey(n, linuxNumbers, key))
            learn(TermCap(("kf" + std::to_string(n)).c_str()), key);
}

void Terminal::Draw(int row, int col, const Cell& cell) {
    attr_t attrs = A_NORMAL;
    const int fg = fgColors_ == 16 ? cell.fg : cell.fg & 7;
    const int bg = bgColors_ == 16 ? cell.bg : cell.bg & 7;
    if (fgColors_ == 8 && (cell.fg & 8)) attrs |= A_BOLD;
    const int pair = (bg * fgColors_ + fg + fgColors_ * bgColors_ - 7) % (fgColors_ * bgColors_);

    wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.ch)), 0};
    if (!utf8_ && text[0] >= 0x80) {
        char buf[MB_LEN_MAX];
        std::mbstate_t st{};
        if (const cchar_t* acs = AcsFallback(cell.ch)) {
            wchar_t wch[CCHARW_MAX + 1] = {};
            attr_t acsAttrs = 0;
            short acsPair = 0;
            getcchar(acs, wch, &acsAttrs, &acsPair, nullptr);
            cchar_t cc;
            setcchar(&cc, wch, (acsAttrs & A_ALTCHARSET) | attrs, static_cast<short>(pair), nullptr);
            mvadd_wch(row, col, &cc);
            return;
        }
        if (std::wcrtomb(buf, text[0], &st) == static_cast<size_t>(-1)) text[0] = L'?';
    }
    cchar_t cc;
    setcchar(&cc, text, attrs, static_cast<short>(pair), nullptr);
    mvadd_wch(row, col, &cc);
}

bool Terminal::Pending() {
    return started_ && (small_ ? !smallShown_ : !shownValid_);
}

void Terminal::ShowAgain() {
    if (!started_ || givenBack_ || !Pending()) return;
    if (small_) {
        Present(Console());
        return;
    }
    // What it showed last, from its own record of it.
    const int rows = std::min(LINES, kConRows), cols = std::min(COLS, kConCols);
    erase();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) Draw(r, c, shown_[r][c]);
    curs_set(shownCursor_ ? 1 : 0);
    if (shownRow_ >= 0 && shownCol_ >= 0) move(std::min(shownRow_, rows - 1), std::min(shownCol_, cols - 1));
    shownValid_ = true;
    refresh();
}

void Terminal::Present(const Console& con) {
    if (!started_ || givenBack_) return;
    if (small_) {
        // Keys are not taken meanwhile (Inkey): the technician is told why.
        if (!smallShown_)
            ShowLines({SizeText() + ".", "Make it larger to go on;", "no key is taken until then."});
        smallShown_ = true;
        return;
    }
    const int rows = std::min(LINES, kConRows), cols = std::min(COLS, kConCols);
    if (!shownValid_) erase();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const Cell& cell = con.At(r + 1, c + 1);
            if (shownValid_ && shown_[r][c] == cell) continue;
            Draw(r, c, cell);
            shown_[r][c] = cell;
        }
    bool cursor = con.CursorVisible();
    if (!shownValid_ || cursor != shownCursor_) {
        curs_set(cursor ? 1 : 0);
        shownCursor_ = cursor;
    }
    shownRow_ = std::min(con.Row(), rows) - 1;
    shownCol_ = std::min(con.Col(), cols) - 1;
    if (shownRow_ >= 0 && shownCol_ >= 0) move(shownRow_, shownCol_);
    shownValid_ = true;
    refresh();
}

void Terminal::Beep() {
    if (started_) beep();
}

void Terminal::Poll() {
    if (!started_) return;
    if (TakeContinued()) Retake();
    if (ResizePending()) {
        // The keys that came before the resize were typed on the screen as it was then.
        input_.Decode(ResizedUs());
        TakeKeys();
        ReadSize();
        Resized();
    }
    input_.Settle();
    TakeKeys();
}

void Terminal::TakeKeys() {
    for (TermKey k; input_.Take(k);) {
        if (k.key == "\x03") EndProgram(0);
        // Never a key: the program is suspended when it next waits for one.
        if (k.key == "\x1a") {
            RequestSuspend();
            continue;
        }
        // Typed while the screen cannot be seen: not acted on, now or later.
        if (small_) continue;
        const uint64_t now = NowUs();
        for (int scan : k.held) lastSeenUs_[scan] = now;
        keys_.push_back(std::move(k.key));
    }
}

bool Terminal::Held(int scan) {
    if (InterruptPending()) EndProgram(0);
    Poll();
    if (small_) return false;
    auto it = lastSeenUs_.find(scan);
    return it != lastSeenUs_.end() && NowUs() - it->second < kHeldUs;
}

std::string Terminal::Inkey() {
    if (InterruptPending()) EndProgram(0);
    Poll();
    if (small_ || keys_.empty()) return "";
    std::string k = keys_.front();
    keys_.pop_front();
    return k;
}

void Terminal::WaitForKey(int maxMs) {
    if (!started_) {
        Keyboard::WaitForKey(maxMs);
        return;
    }
    if (KeyWaiting() || maxMs <= 0) return;
    // A resize or a continue is taken at the next look (KeyWaiting); a suspension asked for
    // waits for the next key wait, and does not end this one.
    Wait(static_cast<uint64_t>(maxMs) * 1000,
         [] { return InterruptPending() || ResizePending() || ContinuedPending(); });
}

void Terminal::WaitForKeyIdle(int stepMs) {
    if (!started_) {
        Keyboard::WaitForKeyIdle(stepMs);
        return;
    }
    if (KeyWaiting()) return;
    // Nothing wakes the program but a key, a window event or a signal: idle at a menu it
    // takes no processor time.
    Wait(TermInput::kForever,
         [] { return InterruptPending() || SuspendPending() || ResizePending() || ContinuedPending(); });
}

void Terminal::Wait(uint64_t maxUs, const std::function<bool()>& wake) {
    const uint64_t start = NowUs();
    input_.Wait(maxUs, WindowWakeFd(), wake);
    CurrentPorts().Elapse(NowUs() - start);
}

std::string Terminal::PeekKey() {
    return KeyWaiting() ? keys_.front() : "";
}

bool Terminal::KeyWaiting() {
    if (InterruptPending()) EndProgram(0);
    Poll();
    return !small_ && !keys_.empty();
}

} // namespace k7q
