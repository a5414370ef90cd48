// What the tests of the terminal share: a pseudo-terminal for the tests that need a real
// one, and the program's end at its next key read.
#pragma once

#include "platform/program.h"
#include "platform/terminal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace k7q::test {

// The code the program ends with at its next key read (a terminal never started: only what
// ends the program is at work), or -1 when it goes on.
inline int EndCodeAtNextKeyRead() {
    SetEndProgramHandler([](int code) { throw ProgramEnded{code}; });
    Terminal term;
    int code = -1;
    try {
        term.KeyWaiting();
    } catch (const ProgramEnded& e) {
        code = e.code;
    }
    SetEndProgramHandler(nullptr);
    return code;
}

// Tests that need a real terminal run in a child process of their own (a death test), as they
// change the process's terminal, signals or standard input and output: the test types and
// reads the screen on the master side of a pseudo-terminal, the program reads its keys from
// and draws on its other side. The child says what went wrong on stderr and exits with 1, or
// with 0 when all went well.
[[noreturn]] inline void ChildFails(const char* why) {
    std::fprintf(stderr, "%s\n", why);
    _exit(1);
}

struct Pty {
    int master = -1, slave = -1;

    // Opens both sides, the program's in raw mode as the terminal leaves it, at rows x cols.
    void Open(int rows, int cols) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) ChildFails("no pseudo-terminal");
        slave = open(ptsname(master), O_RDWR);
        if (slave < 0) ChildFails("the pseudo-terminal's other side does not open");
        termios modes{};
        tcgetattr(slave, &modes);
        cfmakeraw(&modes);
        tcsetattr(slave, TCSANOW, &modes);
        Resize(rows, cols);
    }
    void Resize(int rows, int cols) const {
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        ioctl(master, TIOCSWINSZ, &ws);
    }
    void Type(const char* keys) const {
        if (write(master, keys, std::strlen(keys)) < 0) ChildFails("typing failed");
    }
};

} // namespace k7q::test
