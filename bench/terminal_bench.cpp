// What a technician waits for at the terminal: a paste of 4 KB at a prompt, each character
// echoed as it is taken, and the program's end after SIGTERM during its start-up (while a
// wait for the modules' boot runs). Both run on a pseudo-terminal: the paste through the
// terminal's own reader and decoder in a child process, the end in the real program, which
// must end within half a second, the terminal restored, whatever wait it is in.
#include "bench_unit.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/ports.h"
#include "platform/program.h"
#include "platform/terminal.h"
#include "platform/time.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace terminal_bench {

using namespace k7q;
using Clock = std::chrono::steady_clock;

// A pseudo-terminal of 80x25: the benchmark types on its master side and reads what the
// program draws; the program has the other side.
struct Pty {
    int master = -1;
    std::string slaveName;
    bool Open() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
        slaveName = ptsname(master);
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        ioctl(master, TIOCSWINSZ, &ws);
        fcntl(master, F_SETFL, O_NONBLOCK);
        return true;
    }
    ~Pty() {
        if (master >= 0) close(master);
    }
    // In the child: the pseudo-terminal as its controlling terminal and its standard input and
    // output.
    void TakeInChild() const {
        setsid();
        const int slave = open(slaveName.c_str(), O_RDWR);
        if (slave < 0) _exit(3);
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        if (slave > STDERR_FILENO) close(slave);
        close(master);
    }
    // Takes what the program drew, so that it never waits on a full terminal; appends it to
    // shown when given.
    void Drain(std::string* shown = nullptr) const {
        char buf[8192];
        for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;)
            if (shown) shown->append(buf, static_cast<size_t>(n));
    }
};

// The child of the paste: a prompt on the terminal, the line's length written back once Enter
// comes. Never returns into the benchmark.
[[noreturn]] void PromptInChild(const Pty& pty, int result) {
    pty.TakeInChild();
    setenv("TERM", "xterm-256color", 1);
    try {
        SetClock(nullptr);
        SetPorts(nullptr);
        static Terminal term;
        if (!term.Start()) _exit(4);
        SetConsolePresenter(&term);
        SetKeyboard(&term);
        Con().Reset();
        const char ready = 'R';
        if (write(result, &ready, 1) != 1) _exit(5);
        const std::string line = LineInput("Paste", true, 1 << 16);
        term.Stop();
        const size_t length = line.size();
        if (write(result, &length, sizeof length) != sizeof length) _exit(5);
        _exit(0);
    } catch (...) {
        _exit(6);
    }
}

// Waits until fd can be read, taking what the program draws meanwhile; false after limitMs.
bool WaitReadable(const Pty& pty, int fd, int limitMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(limitMs);
    while (Clock::now() < end) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {pty.master, POLLIN, 0}};
        poll(fds, 2, 50);
        if (fds[1].revents & POLLIN) pty.Drain();
        if (fds[0].revents & (POLLIN | POLLHUP)) return true;
    }
    return false;
}

// Far beyond the goals (0.5 s each), so that only a program that waits in the wrong place
// fails the run: a key taken only every 10 ms takes 41 s for the paste, a signal that acts only
// at the next key read 5-8 s.
constexpr int kPasteLimitS = 20, kEndLimitS = 5;

// 4 KB pasted at a prompt (4095 characters and Enter): from the first byte sent to the line
// taken whole, every character echoed on the way.
void BM_PasteAtPrompt(benchmark::State& state) {
    std::string paste;
    for (size_t i = 0; paste.size() < 4095; ++i) paste += "0123456789abcdefghijklmnopqrstuvwxyz "[i % 37];
    paste += '\r';
    for (auto _ : state) {
        Pty pty;
        int result[2];
        if (!pty.Open() || pipe(result) != 0) {
            state.SkipWithError("no pseudo-terminal");
            return;
        }
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            close(result[0]);
            PromptInChild(pty, result[1]);
        }
        close(result[1]);
        char ready = 0;
        const bool started = WaitReadable(pty, result[0], 30000) && read(result[0], &ready, 1) == 1;
        size_t length = 0;
        double seconds = 0;
        if (started) {
            const auto start = Clock::now();
            size_t sent = 0;
            for (;;) {
                pollfd fds[2] = {
                    {pty.master, static_cast<short>(POLLIN | (sent < paste.size() ? POLLOUT : 0)), 0},
                    {result[0], POLLIN, 0}};
                poll(fds, 2, 100);
                if (Clock::now() - start > std::chrono::seconds(kPasteLimitS)) break;
                if (fds[0].revents & POLLIN) pty.Drain();
                if ((fds[0].revents & POLLOUT) && sent < paste.size()) {
                    const ssize_t n = write(pty.master, paste.data() + sent, paste.size() - sent);
                    if (n > 0) sent += static_cast<size_t>(n);
                }
                if (fds[1].revents & (POLLIN | POLLHUP)) {
                    if (read(result[0], &length, sizeof length) != sizeof length) length = 0;
                    break;
                }
            }
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
        }
        close(result[0]);
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        if (!started) {
            state.SkipWithError(
                ("the prompt's terminal did not start (child status " + std::to_string(status) + ")")
                    .c_str());
            return;
        }
        if (seconds > kPasteLimitS) {
            state.SkipWithError("the paste was not taken within 20 s");
            return;
        }
        if (length != paste.size() - 1) {
            state.SkipWithError(("the prompt took " + std::to_string(length) +
                                 " of 4095 characters (child status " + std::to_string(status) + ")")
                                    .c_str());
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(paste.size()));
}
K7Q_BENCHMARK(BM_PasteAtPrompt)->UseManualTime()->Unit(benchmark::kMillisecond);

// The program (k7q beside this one, on the simulated unit) told to end by SIGTERM while its
// start-up waits for the modules to boot: from the signal to the process's end. It must end
// through its own end (code 0, the terminal restored), not die of the signal.
void BM_EndOnSigtermDuringStartUp(benchmark::State& state) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec).parent_path() / "k7q";
    if (ec || !fs::exists(program)) {
        state.SkipWithError(("no program at " + program.string()).c_str());
        return;
    }
    const fs::path home = fs::temp_directory_path() / ("k7q-bench-term-" + std::to_string(getpid()));
    for (auto _ : state) {
        // No configuration directory there: the program says so and uses its own directory's.
        fs::create_directories(home, ec);
        Pty pty;
        if (!pty.Open()) {
            state.SkipWithError("no pseudo-terminal");
            return;
        }
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            pty.TakeInChild();
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, STDERR_FILENO);
            setenv("TERM", "xterm-256color", 1);
            setenv("HOME", home.c_str(), 1);
            unsetenv("K7Q_CONFIG");
            unsetenv("K7Q_SIM");
            unsetenv("K7Q_UNIT");
            unsetenv("K7Q_HOME");
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // The start-up's wait for the modules' boot, shown on the screen.
        std::string shown;
        const auto limit = Clock::now() + std::chrono::seconds(60);
        while (shown.find("Wait QZ27T boot") == std::string::npos && Clock::now() < limit) {
            pollfd fd{pty.master, POLLIN, 0};
            poll(&fd, 1, 50);
            pty.Drain(&shown);
        }
        const bool inWait = shown.find("Wait QZ27T boot") != std::string::npos;
        const auto signalled = Clock::now();
        kill(child, inWait ? SIGTERM : SIGKILL);
        int status = 0;
        for (;;) {
            pty.Drain();
            const pid_t done = waitpid(child, &status, WNOHANG);
            if (done == child || (done < 0 && errno != EINTR)) break;
            if (Clock::now() - signalled > std::chrono::seconds(kEndLimitS)) kill(child, SIGKILL);
            pollfd fd{pty.master, POLLIN, 0};
            poll(&fd, 1, 1);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - signalled).count();
        fs::remove_all(home, ec);
        if (!inWait) {
            state.SkipWithError("the start-up never showed its wait for the modules' boot");
            return;
        }
        if (seconds > kEndLimitS) {
            state.SkipWithError("the program did not end within 5 s of SIGTERM");
            return;
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the program did not end through its own end with code 0");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
K7Q_BENCHMARK(BM_EndOnSigtermDuringStartUp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace terminal_bench
