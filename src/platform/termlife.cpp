// The terminal's life: taken at the start, given back on every end, for a suspension and
// taken again after it, resized (see termlife.h).
#include "platform/termlife.h"

#include "platform/console.h"
#include "platform/program.h"
#include "platform/terminal.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <atomic>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <fstream>
#include <iterator>
#include <langinfo.h>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace k7q {

// ---- signals ----------------------------------------------------------------------------

// Set by a signal handler and by the terminal's reader thread.
std::atomic<bool> gInterrupted{false};

namespace {

std::atomic<bool> gSuspend{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set in a signal handler");
extern "C" void OnInterrupt(int) {
    gInterrupted.store(true);
}
extern "C" void OnSuspend(int) {
    gSuspend.store(true);
}
// Continued after a stop: the program's own suspension takes the terminal again itself; a
// stop from outside (the job stopped by a signal it cannot catch, then fg) is noted, and the
// terminal taken again at the next key read.
std::atomic<bool> gContinued{false};
extern "C" void OnContinue(int) {
    gContinued.store(true);
}

// The terminal was resized, and when: the keys read meanwhile are taken on the screen as
// it was before that time. (curses would learn of it only in its own reading of the keys,
// which the program no longer does.)
volatile std::sig_atomic_t gResized = 0;
std::atomic<uint64_t> gResizedUs{0};
static_assert(std::atomic<uint64_t>::is_always_lock_free, "read in a signal handler");
struct sigaction gWinchBefore {};
extern "C" void OnResize(int) {
    gResizedUs.store(TermInput::NowUs(), std::memory_order_relaxed);
    gResized = 1;
}

Terminal* gTerminal = nullptr;

} // namespace

void InstallInterruptHandler() {
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
    sa.sa_handler = OnSuspend;
    sigaction(SIGTSTP, &sa, nullptr);
    sa.sa_handler = OnContinue;
    sigaction(SIGCONT, &sa, nullptr);
}

void NotedSignals(sigset_t& set) {
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH}) sigaddset(&set, sig);
}

void SleepOrWake(uint64_t maxUs, std::initializer_list<int> fds, const std::function<bool()>& wake) {
    sigset_t noted, before;
    NotedSignals(noted);
    pthread_sigmask(SIG_BLOCK, &noted, &before);
    if (!wake()) {
        pollfd ready[4];
        nfds_t n = 0;
        for (int fd : fds)
            if (fd >= 0 && n < std::size(ready)) ready[n++] = {fd, POLLIN, 0};
        const timespec most{static_cast<time_t>(maxUs / 1'000'000),
                            static_cast<long>(maxUs % 1'000'000) * 1000};
        // ppoll is never resumed after a signal's handler: the signal ends the sleep.
        ppoll(ready, n, maxUs == kSleepForever ? nullptr : &most, &before);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

bool TakeContinued() {
    return gContinued.exchange(false);
}

bool ContinuedPending() {
    return gContinued.load();
}

void RaiseInterrupt() {
    gInterrupted.store(true);
}

void ClearInterrupt() {
    gInterrupted.store(false);
    gSuspend.store(false);
}

bool ResizePending() {
    return gResized != 0;
}

uint64_t ResizedUs() {
    return gResizedUs.load(std::memory_order_relaxed);
}

void TakeResize() {
    gResized = 0;
}

// ---- the launcher and the foreground ----------------------------------------------------

void WatchLauncher() {
    const char* launcher = std::getenv("K7Q_LAUNCHER");
    if (!launcher) return;
    const pid_t pid = static_cast<pid_t>(std::atol(launcher));
    // Not for whatever the program starts in its turn.
    unsetenv("K7Q_LAUNCHER");
    if (pid <= 1) return;
    // Asked for before the parent is looked at: a launcher that dies in between has either
    // sent the signal or is seen gone. Only the launcher started the program with the
    // setting, as its child: a parent other than the one named is what took its place when
    // it died, and nobody is left to give the terminal back to.
    prctl(PR_SET_PDEATHSIG, SIGHUP);
    if (getppid() != pid) RaiseInterrupt();
}

namespace {
// The parent of another process, from /proc; -1 when it cannot be read.
pid_t ParentOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return -1;
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    char state = 0;
    int ppid = -1;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2) return -1;
    return ppid;
}
} // namespace

bool ForegroundLost() {
    // Only a process of the session outside the group can give it the terminal: the shell
    // whose job it is, the parent of the group's first process. The group's other members
    // (none but a launcher and the program) are its line of parents.
    const pid_t group = getpgrp(), session = getsid(0);
    pid_t parent = getppid();
    for (int depth = 0; depth < 64; ++depth) {
        if (parent <= 0) return false; // not known: never taken for lost
        const pid_t parentGroup = getpgid(parent), parentSession = getsid(parent);
        if (parentGroup < 0 || parentSession < 0) return false; // gone meanwhile: asked again later
        if (parentSession != session) return true;
        if (parentGroup != group) return false;
        parent = ParentOf(parent);
    }
    return false;
}

// ---- suspension -------------------------------------------------------------------------

void RequestSuspend() {
    gSuspend.store(true);
}

bool SuspendPending() {
    return gSuspend.load();
}

void SetSuspendedTerminal(Terminal* terminal) {
    gTerminal = terminal;
}

void AtKeyWait() {
    if (!gSuspend.exchange(false)) return;
    // With no shell to continue it, a stopped program would stay stopped for good.
    if (!gTerminal || !gTerminal->Started() || ForegroundLost()) return;
    gTerminal->Suspend();
}

// ---- the terminal taken and given back --------------------------------------------------

namespace {
constexpr const char* kTerminalNeed =
    "the tool needs a cursor-addressable colour terminal of at least 80x25; "
    "set TERM to the type of such a terminal, such as TERM=xterm-256color";
// The screens' colours: 8 of them, on 8 backgrounds.
constexpr int kMinColors = 8, kMinPairs = 64;

// Sends a capability at once: putp leaves it in the C library's buffer, which curses's own
// output passes by, until the program ends.
void SendCap(const char* name) {
    putp(TermCap(name).c_str());
    std::fflush(stdout);
}

// Whether the terminal curses was started on can place the cursor.
bool CanAddressCursor() {
    return !TermCap("cup").empty();
}

// Whether it can show the screens' colours. The verdicts of the tests are colours (a cell
// in red, a title bar in green): without them pass and fail look alike.
bool CanShowColors() {
    return has_colors() && tigetnum(const_cast<char*>("colors")) >= kMinColors &&
           tigetnum(const_cast<char*>("pairs")) >= kMinPairs;
}

std::string NoColorsError(const std::string& term) {
    return "this terminal (TERM=" + term +
           ") cannot show the colours the verdicts are given in; set TERM to the type of a colour "
           "terminal, such as TERM=xterm-256color";
}

// The program's own modes on the terminal curses has taken.
void TakeModes() {
    raw(); // Ctrl+C arrives as a key, so it ends the program through EndProgram
    noecho();
    nonl();
    // The keys are read by our own reader and decoder (see TermInput), never by curses,
    // which would hand on the bytes of a sequence it does not know one by one. The keypad
    // is still switched to sending its keys as the description gives them. Nor does
    // curses look for keys waiting, to put off drawing: the reader takes them at once.
    SendCap("smkx");
    typeahead(-1);
}

// The terminal as curses found it: its modes, the normal screen, the cursor shown, the
// keypad in its normal mode.
void GiveBackModes() {
    SendCap("rmkx");
    curs_set(1);
    endwin();
}
} // namespace

bool Terminal::Start() {
    if (started_) return true;
    startError_.clear();
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        startError_ = "needs a terminal";
        return false;
    }
    const char* term = std::getenv("TERM");
    const std::string name = term ? term : "";
    // Only the character set: numbers must keep their decimal point whatever the locale.
    std::setlocale(LC_CTYPE, "");
    // Ours before curses starts, so that curses leaves it in place.
    struct sigaction sa {};
    sa.sa_handler = OnResize;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, &gWinchBefore);
    gResized = 0;
    SCREEN* screen = name.empty() ? nullptr : newterm(nullptr, stdout, stdin);
    if (!screen) {
        sigaction(SIGWINCH, &gWinchBefore, nullptr);
        startError_ = "the terminal type \"" + name + "\" is unknown; " + kTerminalNeed;
        return false;
    }
    // Its screens would never be drawn while keys act unseen; without colours their
    // verdicts would not be seen.
    const bool addressable = CanAddressCursor();
    if (!addressable || !CanShowColors()) {
        endwin();
        delscreen(screen);
        sigaction(SIGWINCH, &gWinchBefore, nullptr);
        startError_ = addressable
                          ? NoColorsError(name)
                          : "this terminal (TERM=" + name + ") cannot place the cursor; " + kTerminalNeed;
        return false;
    }
    set_term(screen);
    screen_ = screen;
    started_ = true;
    givenBack_ = false;
    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    TakeModes();
    if (!InitColors()) {
        Stop();
        startError_ = NoColorsError(name);
        return false;
    }
    InitKeys();
    keys_.clear();
    if (std::string error; !input_.Start(STDIN_FILENO, error)) {
        Stop();
        startError_ = error;
        return false;
    }
    SetSuspendedTerminal(this);
    shownValid_ = false;
    small_ = smallShown_ = false;
    if (!WaitForSize()) {
        Stop();
        return false;
    }
    return true;
}

void Terminal::Stop() {
    if (!started_) return;
    started_ = false;
    SetSuspendedTerminal(nullptr);
    // Before the terminal's modes are restored: nothing may read it behind the shell.
    input_.Stop();
    // (Given back already by a suspension the program never came back from.)
    const bool taken = !givenBack_;
    if (taken) GiveBackModes();
    delscreen(static_cast<SCREEN*>(screen_));
    screen_ = nullptr;
    sigaction(SIGWINCH, &gWinchBefore, nullptr);
    if (taken) PromptAgain();
}

namespace {
// The wake-ups of a process so far (its sleeps of its own accord); -1 when it cannot be read.
long Wakeups(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atol(line.c_str() + 24);
    return -1;
}
} // namespace

// The shell in front again before the program left its screen (its launcher killed, the shell
// took the terminal back at once and drew its prompt) had its lines on the alternate screen,
// which the leave put away, and nothing would show its prompt. A line-editing shell draws its
// line again when the terminal's size changes: the size is changed by a row and back once the
// shell has woken for the change (read its size), at most a second later.
void Terminal::PromptAgain() {
    const pid_t front = tcgetpgrp(STDOUT_FILENO);
    if (front <= 0 || front == getpgrp()) return;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0) return;
    winsize nudged = size;
    nudged.ws_row = size.ws_row > 1 ? size.ws_row - 1 : size.ws_row + 1;
    const long before = Wakeups(front);
    if (ioctl(STDOUT_FILENO, TIOCSWINSZ, &nudged) != 0) return;
    constexpr int kLookMs = 5, kMostMs = 1000;
    for (int ms = 0; ms < kMostMs && !(before >= 0 && Wakeups(front) > before); ms += kLookMs) {
        const timespec look{0, kLookMs * 1'000'000L};
        nanosleep(&look, nullptr);
    }
    ioctl(STDOUT_FILENO, TIOCSWINSZ, &size);
}

void Terminal::Suspend() {
    if (!started_) return;
    // The keys that came before Ctrl+Z stay for the screen that follows; the reader stops,
    // so that nothing reads the terminal behind the shell.
    Poll();
    gSuspend.store(false); // Ctrl+Z pressed twice is one suspension
    input_.Stop();
    GiveBackModes();
    // The whole process group, as the shell's job: started by the launcher, the shell waits
    // on the launcher, not on the program. The program stops here until it is continued.
    struct sigaction stop {};
    struct sigaction ours {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &ours);
    kill(0, SIGTSTP);
    sigaction(SIGTSTP, &ours, nullptr);
    // The continue that ended this stop is this suspension's own: taken again just below.
    TakeContinued();
    // Continued by the system with the hang-up that ends it (its launcher killed while it was
    // stopped): the terminal is the shell's now, and stays as it was given back.
    if (InterruptPending()) {
        givenBack_ = true;
        return;
    }
    // Continued (fg): the modes the shell left are those given back at the next end; the
    // terminal may have been resized meanwhile, and what it shows is not known.
    def_shell_mode();
    reset_prog_mode();
    TakeModes();
    ReadSize();
    if (std::string error; !input_.Start(STDIN_FILENO, error)) {
        // No key could ever be read: the end, as when the terminal goes.
        RaiseInterrupt();
    }
    Resized();
}

void Terminal::Retake() {
    // The shell had the terminal meanwhile: its modes (keys echoed, read by the line) and its
    // lines over the screen. The shell's modes kept for the end stay those found at the start.
    reset_prog_mode();
    TakeModes();
    ReadSize();
    Resized();
}

std::string Terminal::SizeText() const {
    return "Terminal is " + std::to_string(COLS) + "x" + std::to_string(LINES) + ": needs 80x25";
}

void Terminal::ShowLines(const std::vector<std::string>& lines) {
    attrset(A_NORMAL);
    erase();
    for (size_t i = 0; i < lines.size() && static_cast<int>(i) < LINES; ++i)
        mvaddnstr(static_cast<int>(i), 0, lines[i].c_str(), COLS);
    refresh();
}

bool Terminal::WaitForSize() {
    if (LINES >= kConRows && COLS >= kConCols) return true;
    // Said where it is kept as well: a terminal too small may be too small to read it.
    const std::string size = SizeText();
    if (!isatty(STDERR_FILENO)) std::fprintf(stderr, "k7q: %s\n", size.c_str());
    bool drawn = false;
    for (;;) {
        // Ctrl+C or a signal ends the program here as it does everywhere else.
        if (InterruptPending()) {
            Stop();
            EndProgram(0);
        }
        if (TakeContinued()) {
            // Stopped from outside and continued: the shell's modes and lines are on it.
            Retake();
            drawn = false;
        }
        // Ctrl+Z suspends it here as at any key wait; back, it looks at the size again.
        if (SuspendPending()) {
            AtKeyWait();
            drawn = false;
        }
        if (gResized) {
            ReadSize();
            drawn = false;
        }
        if (LINES >= kConRows && COLS >= kConCols) {
            erase();
            return true;
        }
        if (!drawn) {
            ShowLines({SizeText() + ".", "Make it larger to go on,", "or press a key to end."});
            drawn = true;
        }
        // Any other key ends the program.
        input_.Settle();
        bool ended = false;
        for (TermKey k; input_.Take(k);) {
            if (k.key == "\x1a")
                RequestSuspend();
            else if (k.key != "\x03")
                ended = true;
        }
        if (ended) break;
        if (SuspendPending() || InterruptPending()) continue;
        input_.Wait(TermInput::kForever, -1, [] {
            return InterruptPending() || SuspendPending() || ResizePending() || ContinuedPending();
        });
    }
    startError_ = size + "; the terminal was not enlarged";
    return false;
}

void Terminal::ReadSize() {
    gResized = 0;
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
        (ws.ws_row != LINES || ws.ws_col != COLS))
        resize_term(ws.ws_row, ws.ws_col);
    // What the terminal shows after a resize is not known: all of it is sent anew.
    clearok(curscr, TRUE);
}

// Smaller than 80x25 the screen would be cut with no word: it says so instead, each time,
// and is shown whole once it fits again.
void Terminal::Resized() {
    small_ = LINES < kConRows || COLS < kConCols;
    smallShown_ = false;
    shownValid_ = false;
    PresentConsole();
}

} // namespace k7q
