// The real program (or a shell that starts it) on a pseudo-terminal of its own, for the tests
// of the terminal's life that only a whole process shows: its end, its stops and continues,
// its sleep at a menu. The test types on the terminal's master side and keeps everything the
// program sends; it waits on what stays (a text sent, a process's state, the terminal's
// modes), each wait bounded generously so that a loaded machine meets it.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace k7q::test {

class PtyProgram {
public:
    using Clock = std::chrono::steady_clock;

    PtyProgram() {
        char tmpl[] = "/tmp/k7qptyXXXXXX";
        const char* made = mkdtemp(tmpl);
        if (!made) return;
        dir_ = made;
        std::filesystem::create_directory(dir_ + "/cfg");
        for (const auto& e : std::filesystem::directory_iterator(std::string(K7Q_DATA_DIR) + "/config"))
            std::filesystem::copy_file(e.path(), dir_ + "/cfg/" + e.path().filename().string());
    }
    ~PtyProgram() {
        // The program, and the whole process group the start made (a shell's own children).
        if (program_ > 0 && Alive(program_)) kill(program_, SIGKILL);
        if (child_ > 0) kill(-child_, SIGKILL);
        if (child_ > 0) waitpid(child_, nullptr, 0);
        if (reader_.joinable()) {
            const char stop = 0;
            if (write(stop_[1], &stop, 1) != 1) std::perror("stopping the reader");
            reader_.join();
        }
        for (int fd : {master_, slave_, stop_[0], stop_[1]})
            if (fd >= 0) close(fd);
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    static std::string Binary() { return std::string(K7Q_BIN_DIR) + "/k7q"; }
    static std::string Source() { return std::filesystem::path(K7Q_DATA_DIR).parent_path().string(); }
    const std::string& Dir() const { return dir_; }

    // The settings every start gets: the terminal type, the configuration here, no display.
    std::vector<std::string> Env(const std::vector<std::string>& more = {}) const {
        std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C.UTF-8", "HOME=" + dir_,
                                        "K7Q_CONFIG=" + dir_ + "/cfg", "PATH=/usr/bin:/bin"};
        env.insert(env.end(), more.begin(), more.end());
        return env;
    }

    // Starts argv on a fresh 80x25 terminal whose controlling process it is (a session of its
    // own), in the terminal's ordinary modes as a shell leaves them.
    // Its standard error goes to the file err here, or, for a shell (whose prompt goes there),
    // to the terminal.
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               bool errOnTerminal = false, int rows = 25) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return false;
        const std::string name = ptsname(master_);
        slave_ = open(name.c_str(), O_RDWR | O_NOCTTY);
        if (slave_ < 0) return false;
        termios modes{};
        tcgetattr(slave_, &modes);
        modes.c_iflag = ICRNL | IXON | IUTF8;
        modes.c_oflag = OPOST | ONLCR;
        modes.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN | ECHOCTL | ECHOKE;
        tcsetattr(slave_, TCSANOW, &modes);
        tcgetattr(slave_, &before_);
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = 80;
        ioctl(master_, TIOCSWINSZ, &ws);
        if (pipe(stop_) != 0) return false;
        reader_ = std::thread([this] { Read(); });

        // Everything the child needs, made before the fork: after it only exec's kind of calls.
        std::vector<std::string> args = argv, envs = env;
        std::vector<char*> a, e;
        for (auto& s : args) a.push_back(s.data());
        a.push_back(nullptr);
        for (auto& s : envs) e.push_back(s.data());
        e.push_back(nullptr);
        const std::string err = dir_ + "/err";
        child_ = fork();
        if (child_ < 0) return false;
        if (child_ == 0) {
            setsid();
            const int tty = open(name.c_str(), O_RDWR);
            if (tty < 0) _exit(126);
            ioctl(tty, TIOCSCTTY, 0);
            dup2(tty, 0);
            dup2(tty, 1);
            const int errFd = errOnTerminal ? -1 : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(errFd >= 0 ? errFd : tty, 2);
            if (chdir(dir_.c_str()) != 0) _exit(126);
            execve(a[0], a.data(), e.data());
            _exit(127);
        }
        started_ = Clock::now();
        return true;
    }

    // The program started straight, as the terminal's controlling process.
    bool StartProgram(const std::vector<std::string>& moreEnv = {}) {
        if (!Start({Binary()}, Env(moreEnv))) return false;
        program_ = child_;
        return true;
    }

    // An interactive shell with job control, as a technician has one; the program is typed to
    // it as a job (see RunFromShell).
    bool StartShell(const std::vector<std::string>& moreEnv = {}, int rows = 25) {
        std::vector<std::string> more = {"PS1=SH> "};
        more.insert(more.end(), moreEnv.begin(), moreEnv.end());
        if (!Start({"/bin/bash", "--norc", "--noprofile", "-i"}, Env(more), true, rows)) return false;
        return WaitFor("SH> ", 20);
    }
    // Types the command that starts the program as the shell's job; false when it has not
    // said who it is within the bound.
    bool RunFromShell() {
        Type("sh -c 'echo $$ > pid; exec " + Binary() + "' 2> err\r");
        const auto until = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < until) {
            std::ifstream in(dir_ + "/pid");
            if (pid_t pid = 0; in >> pid && pid > 0) {
                program_ = pid;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Types the command that starts the program through the run script's launcher, as the
    // shell's job; false when the launcher or its program did not come within the bound.
    bool RunLauncherFromShell() {
        Type("bash " + Source() + "/scripts/launch.sh " + Binary() + " 2> err\r");
        return Until(
            [&] {
                launcher_ = ChildNamed(child_, "bash");
                program_ = launcher_ > 0 ? ChildNamed(launcher_, "k7q") : -1;
                return program_ > 0;
            },
            20);
    }
    pid_t Launcher() const { return launcher_; }

    // A child of a process by its command's name, -1 when none.
    static pid_t ChildNamed(pid_t parent, const std::string& name) {
        std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
        for (pid_t child = 0; in >> child;) {
            std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
            if (std::string got; std::getline(comm, got) && got == name) return child;
        }
        return -1;
    }

    // The terminal's rows now.
    int Rows() const {
        winsize ws{};
        return ioctl(master_, TIOCGWINSZ, &ws) == 0 ? ws.ws_row : -1;
    }

    pid_t Program() const { return program_; }
    pid_t Child() const { return child_; }

    void Type(const std::string& keys) const {
        if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
            ADD_FAILURE() << "typing failed";
    }
    // Writes on the terminal as another process of its session would (a shell's lines).
    void WriteOnTerminal(const std::string& text) const {
        if (write(slave_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            ADD_FAILURE() << "writing on the terminal failed";
    }

    // Everything the terminal was sent so far, and from a mark on.
    std::string Output() const {
        std::lock_guard lock(mu_);
        return out_;
    }
    size_t Mark() const {
        std::lock_guard lock(mu_);
        return out_.size();
    }
    std::string OutputSince(size_t mark) const {
        std::lock_guard lock(mu_);
        return mark < out_.size() ? out_.substr(mark) : "";
    }

    // Waits up to secs for what stays: true as soon as check holds.
    static bool Until(const std::function<bool()>& check, double secs) {
        const auto until =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(secs));
        for (;;) {
            if (check()) return true;
            if (Clock::now() >= until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    bool WaitFor(const std::string& text, double secs, size_t mark = 0) const {
        return Until([&] { return OutputSince(mark).find(text) != std::string::npos; }, secs);
    }

    // The terminal's modes now, and as they were before the start.
    termios Modes() const {
        termios t{};
        tcgetattr(slave_, &t);
        return t;
    }
    const termios& ModesBefore() const { return before_; }
    void SetModes(const termios& t) const { tcsetattr(slave_, TCSANOW, &t); }
    static bool SameModes(const termios& a, const termios& b) {
        return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
               a.c_cflag == b.c_cflag;
    }
    // The program's own: keys one by one, not echoed, Ctrl+C and Ctrl+Z bytes like any other.
    static bool ProgramModes(const termios& t) { return (t.c_lflag & (ICANON | ECHO | ISIG)) == 0; }

    // A process's state letter from /proc ('T' stopped, 'Z' ended, not reaped), 0 when gone.
    static char State(pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string stat;
        if (!std::getline(in, stat)) return 0;
        const size_t close = stat.rfind(')');
        return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
    }
    static bool Alive(pid_t pid) {
        const char s = State(pid);
        return s != 0 && s != 'Z' && s != 'X';
    }
    // Processor time taken so far, in clock ticks (user and system).
    static long Ticks(pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string stat;
        if (!std::getline(in, stat)) return -1;
        std::istringstream rest(stat.substr(stat.rfind(')') + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) utime = std::atol(field.c_str());
            if (i == 15) stime = std::atol(field.c_str());
        }
        return utime + stime;
    }
    // The times the main thread went to sleep of its own accord: its wake-ups.
    static long Sleeps(pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atol(line.c_str() + 24);
        return -1;
    }

    // The wake-ups of a process's main thread over secs, once it has settled for half a second
    // (the last key's work done).
    static long WakeupsOver(pid_t pid, double secs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const long before = Sleeps(pid);
        std::this_thread::sleep_for(std::chrono::duration<double>(secs));
        return Sleeps(pid) - before;
    }

    // Whether a process comes to sleep, at most `most` wake-ups in secs, within a minute: what
    // the last key began (a window set up, a notice's time) ends first. wakeUps: the last count.
    static bool SettlesAsleep(pid_t pid, double secs, long most, long& wakeUps) {
        const auto until = Clock::now() + std::chrono::seconds(60);
        do {
            wakeUps = WakeupsOver(pid, secs);
            if (wakeUps >= 0 && wakeUps <= most) return true;
        } while (Clock::now() < until);
        return false;
    }

    // Waits for the child started to end; its status, or -1 past the bound.
    int WaitChild(double secs) {
        int status = -1;
        const bool ended = Until([&] { return waitpid(child_, &status, WNOHANG) == child_; }, secs);
        if (ended) child_ = -1;
        return ended ? status : -1;
    }
    double SecondsSinceStart() const {
        return std::chrono::duration<double>(Clock::now() - started_).count();
    }

private:
    void Read() {
        char buf[4096];
        for (;;) {
            pollfd fds[2] = {{master_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents != 0) return;
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            std::lock_guard lock(mu_);
            out_.append(buf, static_cast<size_t>(n));
        }
    }

    std::string dir_;
    int master_ = -1, slave_ = -1;
    int stop_[2] = {-1, -1};
    pid_t child_ = -1, program_ = -1, launcher_ = -1;
    termios before_{};
    std::thread reader_;
    mutable std::mutex mu_;
    std::string out_;
    Clock::time_point started_;
};

} // namespace k7q::test
