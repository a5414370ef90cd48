// A signal that ends the program while it waits for a file another copy of the program holds
// under a lock: the real program in a pseudo-terminal, its configuration files locked by the
// test as another copy's rewrite in place locks them.
#include "support/ptyprogram.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

namespace k7q::test {
namespace {

using Seconds = std::chrono::duration<double>;

// Both files the start-up reads from the configuration directory are held, so that a wait
// for each lasts its 10 s: the TERM comes while the program waits for the first.
TEST(TerminalLife, TermDuringAFileLockWaitEndsTheProgramAtOnce) {
    PtyProgram p;
    std::vector<int> held;
    for (const char* name : {"K7QCfg.cfg", "K7QParam.prm"}) {
        const int fd = ::open((p.Dir() + "/cfg/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << name;
        ASSERT_EQ(::flock(fd, LOCK_EX), 0) << name;
        held.push_back(fd);
    }
    ASSERT_TRUE(p.StartProgram());
    // The note stays on the message line for as long as the wait lasts, and the test keeps
    // whatever the terminal was sent.
    const bool waiting = p.WaitFor("another copy of the program holds it", 60);
    const auto sent = PtyProgram::Clock::now();
    kill(p.Program(), SIGTERM);
    const int status = p.WaitChild(30);
    const double took = Seconds(PtyProgram::Clock::now() - sent).count();
    for (int fd : held) ::close(fd);
    ASSERT_TRUE(waiting) << p.Output();
    ASSERT_NE(status, -1) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Half a second is asked for (measured: 0.02 s); the bound leaves a loaded machine
    // room and stays far below the 10 s the wait would otherwise last.
    EXPECT_LT(took, 3.0) << "TERM ended the program after " << took << " s";
    RecordProperty("TermInLockWaitSeconds", std::to_string(took));
    EXPECT_TRUE(PtyProgram::SameModes(p.Modes(), p.ModesBefore()));
}

} // namespace
} // namespace k7q::test
