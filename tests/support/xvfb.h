// A virtual X display for the tests of the graphics window: Xvfb on a free display number,
// named in DISPLAY while it lives, stopped (and DISPLAY given back) when it goes.
#pragma once

#include "platform/gfx_sdl.h"

#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace k7q::test {

class VirtualDisplay {
public:
    // "" when it runs; else why not (a test skips on a missing Xvfb, fails on the rest).
    std::string Start() {
        std::string xvfb;
        for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
            if (::access((std::string(dir) + "/Xvfb").c_str(), X_OK) == 0) xvfb = std::string(dir) + "/Xvfb";
        if (xvfb.empty()) return "Xvfb is not installed (scripts/deps.sh installs it)";
        // A display number of this process's own, not the lowest free one: test programs run
        // side by side (and other runs on the same machine) would start their servers on the
        // same low numbers at once, and a client could meet another's server. A number taken
        // meanwhile fails the server at once: the next is tried.
        std::string number;
        for (int attempt = 0; attempt < 8 && number.empty(); ++attempt)
            number = Launch(xvfb, std::to_string(100 + (::getpid() * 7 + attempt * 131) % 800));
        if (number.empty()) return "Xvfb did not start";
        const char* old = std::getenv("DISPLAY");
        oldDisplay_ = old ? old : "";
        hadDisplay_ = old != nullptr;
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        return "";
    }
    // Starts Xvfb on the display; its number once it is ready for clients, "" when it ended.
    std::string Launch(const std::string& xvfb, const std::string& display) {
        int fds[2];
        if (::pipe(fds) != 0) return "";
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ < 0) return "";
        if (pid_ == 0) {
            // The server goes with the test process however that ends: left behind, it would
            // hold the test's output open and the test would be taken as hanging.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(127);
            ::close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            ::execl(xvfb.c_str(), "Xvfb", (":" + display).c_str(), "-displayfd", fd.c_str(), "-screen", "0",
                    "1024x768x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // Xvfb writes its display number when it is ready for clients.
        std::string number;
        pollfd pfd{fds[0], POLLIN, 0};
        char c;
        while (::poll(&pfd, 1, 20000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (number.empty()) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        return number;
    }

    // Call with no window open.
    void Stop() {
        if (pid_ <= 0) return;
        SdlVideoDown();
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        if (hadDisplay_)
            ::setenv("DISPLAY", oldDisplay_.c_str(), 1);
        else
            ::unsetenv("DISPLAY");
    }
    ~VirtualDisplay() { Stop(); }

private:
    pid_t pid_ = -1;
    std::string oldDisplay_;
    bool hadDisplay_ = false;
};

} // namespace k7q::test
