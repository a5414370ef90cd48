// A virtual X display for the tests of the graphics window: Xvfb on a free display number,
// named in DISPLAY while it lives, stopped (and DISPLAY given back) when it goes.
#pragma once

#include "platform/gfx_sdl.h"

#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string>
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
        int fds[2];
        if (::pipe(fds) != 0) return "no pipe";
        pid_ = ::fork();
        if (pid_ < 0) return "no fork";
        if (pid_ == 0) {
            ::close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            ::execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                    "-nolisten", "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // Xvfb writes its display number when it is ready for clients.
        std::string number;
        pollfd pfd{fds[0], POLLIN, 0};
        char c;
        while (::poll(&pfd, 1, 20000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (number.empty()) return "Xvfb did not start";
        const char* old = std::getenv("DISPLAY");
        oldDisplay_ = old ? old : "";
        hadDisplay_ = old != nullptr;
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        return "";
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
