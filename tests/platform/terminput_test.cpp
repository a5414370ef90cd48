// The terminal's input read as it arrives: keys typed while nobody asks for one are the keys
// typed, each when it was typed.
#include "platform/program.h"
#include "platform/terminal.h"
#include "platform/terminput.h"
#include "termfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace k7q {
namespace {

using namespace std::chrono_literals;

// A pipe standing for the terminal: the test writes what the terminal would send.
class TermInputTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(pipe(fds_), 0);
        std::string error;
        ASSERT_TRUE(input_.Start(fds_[0], error)) << error;
    }
    void TearDown() override {
        input_.Stop();
        for (int fd : fds_)
            if (fd >= 0) close(fd);
    }
    void Send(const std::string& bytes) {
        ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    std::vector<std::string> Keys() {
        std::vector<std::string> keys;
        for (TermKey k; input_.Take(k);) keys.push_back(k.key);
        return keys;
    }

    int fds_[2] = {-1, -1};
    TermInput input_;
};

// Nobody reads keys while they are typed (the program is detecting the unit): typed apart
// they are still apart, and a sequence written at once is still one key.
TEST_F(TermInputTest, KeysTypedApartWhileNobodyAsksStayApart) {
    Send("\x1b");
    std::this_thread::sleep_for(300ms);
    Send("7");
    std::this_thread::sleep_for(300ms);
    Send("\x1b");
    std::this_thread::sleep_for(300ms);
    Send("O");
    std::this_thread::sleep_for(300ms);
    Send("r");
    Send("\x1bOr"); // the keypad's 2
    std::this_thread::sleep_for(50ms);
    input_.Settle();
    EXPECT_EQ(Keys(), (std::vector<std::string>{"\x1b", "7", "\x1b", "O", "r", "2"}));

    // Stopped, nothing reads the terminal any more: a reader left running would have taken
    // the key by the time the test looks.
    input_.Stop();
    Send("q");
    std::this_thread::sleep_for(200ms);
    fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    char c = 0;
    EXPECT_EQ(read(fds_[0], &c, 1), 1);
    EXPECT_EQ(c, 'q');
}

// Esc held down sends its ESC again every 33 ms: each read of the keys still returns, at the
// latest when the Esc it began with was due, and the keys are Esc keys.
TEST_F(TermInputTest, HeldEscNeverHoldsTheRead) {
    std::thread held([this] {
        for (int i = 0; i < 30; ++i) {
            Send("\x1b");
            std::this_thread::sleep_for(33ms);
        }
    });
    std::vector<std::string> keys;
    const auto end = std::chrono::steady_clock::now() + 1s;
    while (std::chrono::steady_clock::now() < end) {
        const auto start = std::chrono::steady_clock::now();
        input_.Settle();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 250ms);
        for (const std::string& k : Keys()) keys.push_back(k);
        std::this_thread::sleep_for(5ms);
    }
    held.join();
    input_.Settle();
    for (const std::string& k : Keys()) keys.push_back(k);
    // Under load two repeats may be read at once, as Alt+Esc: most still come.
    EXPECT_GE(keys.size(), 10u);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "\x1b"), static_cast<long>(keys.size()));
}

// The end of the terminal's input ends the program at its next key read, as a hang-up
// does: the reader never ends without a word, leaving a program that takes no key. What
// came before the end is still read.
TEST_F(TermInputTest, TheEndOfTheInputEndsTheProgramAtItsNextKeyRead) {
    Send("q");
    close(fds_[1]);
    fds_[1] = -1;
    for (int i = 0; i < 200 && !InterruptPending(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(InterruptPending());
    input_.Settle();
    EXPECT_EQ(Keys(), std::vector<std::string>{"q"});
    EXPECT_EQ(test::EndCodeAtNextKeyRead(), 0);
    ClearInterrupt();
}

// A paste longer than the queue while the program is busy: the bytes that find no room are
// lost, and the sequence they cut off makes no key with the key typed once the program takes
// its keys again ("ESC [ 1" and a "~" would be Home).
TEST_F(TermInputTest, ACutPasteMakesNoKeyWithTheKeyTypedAfterIt) {
    const std::string kept(TermInput::kMaxWaiting - 3, 'x');
    Send(kept + "\x1b[15~");
    std::this_thread::sleep_for(50ms);
    input_.Decode(); // the program takes the keys, and the queue has room again
    Send("~");
    std::this_thread::sleep_for(30ms);
    input_.Settle();
    const std::vector<std::string> keys = Keys();
    ASSERT_GE(keys.size(), kept.size());
    EXPECT_EQ(std::count(keys.begin(), keys.begin() + kept.size(), "x"), static_cast<long>(kept.size()));
    EXPECT_EQ(std::vector<std::string>(keys.begin() + kept.size(), keys.end()),
              std::vector<std::string>{"~"});
}

// Run on behind the shell (stopped, then put in the background), the program may not read
// the terminal: the reader waits until it is in front again, then reads the keys typed
// meanwhile. The terminal hung up, the program ends at its next key read.
void ReadInTheBackground(const test::Pty& pty) {
    using test::ChildFails;
    signal(SIGTTOU, SIG_IGN); // so that the program can take the terminal back
    TermInput input;
    std::string error;
    if (!input.Start(pty.slave, error)) ChildFails(error.c_str());
    pty.Type("a");
    std::this_thread::sleep_for(300ms);
    input.Settle();
    TermKey k;
    if (input.Take(k)) ChildFails("a key was read from the background");
    if (InterruptPending()) ChildFails("the program ended in the background");
    tcsetpgrp(pty.slave, getpgrp());
    for (int i = 0; i < 100 && !input.Take(k); ++i) {
        std::this_thread::sleep_for(10ms);
        input.Settle();
    }
    if (k.key != "a") ChildFails("the key typed in the background was not read in the foreground");
    close(pty.master);
    for (int i = 0; i < 100 && !InterruptPending(); ++i) std::this_thread::sleep_for(10ms);
    if (!InterruptPending()) ChildFails("the terminal hung up, and the program would run on");
    input.Stop();
    _exit(0);
}

// A session on a terminal of its own, whose first process stands for the shell, in front;
// the program runs as its child in a process group of its own, behind it.
struct ShellSession {
    test::Pty pty;
    ShellSession() {
        using test::ChildFails;
        signal(SIGHUP, SIG_IGN); // the hang-up's signal: here only the reader may tell of it
        if (setsid() < 0) ChildFails("no session of its own");
        pty.Open(25, 80);
        if (ioctl(pty.slave, TIOCSCTTY, 0) != 0)
            ChildFails("the pseudo-terminal is not the controlling terminal");
    }
    // Starts the program's part in a child of its own, behind the shell.
    pid_t StartProgram(void (*program)(const test::Pty&)) {
        const pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            program(pty);
        }
        setpgid(pid, pid);
        return pid;
    }
};

TEST(TermInputInBackground, WaitsForTheForegroundAndAHangUpEndsTheProgram) {
    EXPECT_EXIT(
        {
            ShellSession shell;
            const pid_t program = shell.StartProgram(ReadInTheBackground);
            close(shell.pty.master); // the program's hang-up is its own
            int status = 0;
            waitpid(program, &status, 0);
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Its launcher killed, the program is left behind the shell with no one who could bring it
// to the front again: read from the background, it ends as on a hang-up instead of driving
// the unit unseen. While the launcher is there it waits.
int gVerdict[2] = {-1, -1};
int gReady[2] = {-1, -1};
void OrphanedInTheBackground(const test::Pty& pty) {
    TermInput input;
    std::string error;
    char verdict = 'e';
    if (input.Start(pty.slave, error)) {
        pty.Type("a");
        std::this_thread::sleep_for(300ms);
        verdict = 'w';
        if (!InterruptPending()) {
            if (write(gReady[1], "r", 1) != 1) _exit(1); // the launcher may go now
            for (int i = 0; i < 200 && !InterruptPending(); ++i) std::this_thread::sleep_for(10ms);
            verdict = InterruptPending() ? 'k' : 'n';
        }
        input.Stop();
    }
    if (write(gVerdict[1], &verdict, 1) != 1) _exit(1);
    _exit(0);
}

TEST(TermInputInBackground, AProgramNoShellCanBringToTheFrontEnds) {
    EXPECT_EXIT(
        {
            using test::ChildFails;
            ShellSession shell;
            if (pipe(gVerdict) != 0 || pipe(gReady) != 0) ChildFails("no pipes");
            const pid_t launcher = fork();
            if (launcher == 0) {
                shell.StartProgram(OrphanedInTheBackground);
                close(gReady[1]);
                char r = 0;
                if (read(gReady[0], &r, 1) < 0) _exit(1);
                _exit(0); // killed, say
            }
            close(gVerdict[1]);
            close(gReady[1]);
            char verdict = 0;
            if (read(gVerdict[0], &verdict, 1) != 1) ChildFails("the program gave no verdict");
            waitpid(launcher, nullptr, 0);
            if (verdict == 'w') ChildFails("the program ended while its launcher was there");
            if (verdict == 'n') ChildFails("left behind the shell for good, the program ran on");
            if (verdict != 'k') ChildFails("the reader did not start");
            _exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace k7q
