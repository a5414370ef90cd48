// A pseudo-terminal for the tests that need a real terminal: the test types and reads the
// screen on its master side, the program reads its keys from and draws on its other side.
// Such tests run in a child process of their own (a death test), as they change the
// process's terminal, signals or standard input and output; the child says what went wrong
// on stderr and exits with 1, or with 0 when all went well.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace k7q::test {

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
