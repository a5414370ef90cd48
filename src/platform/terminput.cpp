#include "platform/terminput.h"

#include "platform/termlife.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace k7q {

namespace {
constexpr unsigned char kCtrlC = 0x03;
} // namespace

uint64_t TermInput::NowUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1'000'000 + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

bool TermInput::Start(int fd, std::string& error) {
    Stop();
    if (pipe2(wake_, O_CLOEXEC) != 0) {
        error = std::string("no pipe to stop the terminal's reader: ") + std::strerror(errno);
        wake_[0] = wake_[1] = -1;
        return false;
    }
    if (pipe2(ready_, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("no pipe to wait on the terminal's reader: ") + std::strerror(errno);
        ready_[0] = ready_[1] = -1;
        Stop();
        return false;
    }
    fd_ = fd;
    mb_ = {};
    // Signals are for the program's own thread, where their handlers are looked at; the
    // reader inherits them blocked.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
        thread_ = std::thread(&TermInput::Run, this);
    } catch (const std::system_error& e) {
        error = std::string("the terminal's reader could not start: ") + e.what();
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (thread_.joinable()) return true;
    Stop();
    return false;
}

void TermInput::Stop() {
    if (thread_.joinable()) {
        const char stop = 0;
        while (write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    for (int& fd : wake_) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    for (int& fd : ready_) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    std::lock_guard lock(mu_);
    bytes_.clear();
    cut_ = false;
}

void TermInput::Run() {
    unsigned char buf[256];
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents != 0) return;
        if ((fds[0].revents & (POLLIN | POLLHUP)) == 0) {
            if ((fds[0].revents & (POLLERR | POLLNVAL)) != 0) break;
            continue;
        }
        // What is left to read is read before an end is taken for one.
        const ssize_t n = read(fd_, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0 && errno == EIO) {
            // Read from the background, the terminal refuses (its stop signal is blocked
            // here): the keys are read once the program is in the foreground again.
            const pid_t fg = tcgetpgrp(fd_);
            if (fg > 0 && fg != getpgrp()) {
                if (!WaitForForeground()) return;
                // Left behind the shell for good (its launcher killed): the end, as on a
                // hang-up, rather than a program driving the unit that nobody sees.
                if (ForegroundLost()) break;
                continue;
            }
        }
        if (n <= 0) break;
        // Ctrl+C is the interrupt it stands for, as the terminal's own line discipline would
        // make it: the program ends wherever it is (a long fixed sleep, a wait on the unit),
        // not when it next reads a key.
        if (std::memchr(buf, kCtrlC, static_cast<size_t>(n)) != nullptr) RaiseInterrupt();
        // Stamped under the lock: a byte stamped before a Decode's time is already there to
        // be taken, so no Esc is given by its time while the byte after it waits here.
        std::lock_guard lock(mu_);
        const uint64_t now = NowUs();
        for (ssize_t i = 0; i < n; ++i) {
            if (bytes_.size() < kMaxWaiting)
                bytes_.push_back({buf[i], now, std::exchange(cut_, false)});
            else
                cut_ = true;
        }
        Notify();
    }
    // The terminal is gone (its end, a hang-up, an error): the program ends as on its hang-up
    // signal, which a program not in the terminal's session never gets.
    RaiseInterrupt();
    std::lock_guard lock(mu_);
    Notify();
}

void TermInput::Notify() {
    arrived_.notify_all();
    // Full, the pipe already says so.
    const char one = 1;
    while (write(ready_[1], &one, 1) < 0 && errno == EINTR) {
    }
}

bool TermInput::WaitForForeground() {
    for (;;) {
        const pid_t fg = tcgetpgrp(fd_);
        if (fg <= 0 || fg == getpgrp()) return true; // in front, or the read says what else
        if (ForegroundLost()) return true;           // never again
        pollfd wake{wake_[0], POLLIN, 0};
        if (poll(&wake, 1, kBackgroundPollMs) > 0) return false;
    }
}

void TermInput::Feed(const Byte& b) {
    if (b.cut) {
        mb_ = {};
        decoder_.Cut();
    }
    wchar_t wc = 0;
    const char c = static_cast<char>(b.b);
    const size_t n = std::mbrtowc(&wc, &c, 1, &mb_);
    if (n == static_cast<size_t>(-2)) return; // more of the character to come
    if (n == static_cast<size_t>(-1)) {
        // No character of the locale's set: the byte is itself (an 8-bit terminal's CSI,
        // a Latin-1 letter in the C locale). What was begun before it is lost.
        mb_ = {};
        wc = static_cast<wchar_t>(b.b);
    }
    decoder_.Feed(static_cast<char32_t>(wc), b.us);
}

void TermInput::Decode(uint64_t untilUs) {
    std::deque<Byte> got;
    uint64_t now = 0;
    {
        std::lock_guard lock(mu_);
        now = NowUs();
        while (!bytes_.empty() && bytes_.front().us < untilUs) {
            got.push_back(bytes_.front());
            bytes_.pop_front();
        }
    }
    for (const Byte& b : got) Feed(b);
    decoder_.Tick(std::min(now, untilUs));
}

void TermInput::Settle() {
    Decode();
    if (!decoder_.Pending()) return;
    const uint64_t until = decoder_.DueUs();
    for (uint64_t now = NowUs(); decoder_.Pending() && now < until; now = NowUs()) {
        {
            std::unique_lock lock(mu_);
            arrived_.wait_for(lock, std::chrono::microseconds(until - now),
                              [this] { return !bytes_.empty(); });
        }
        Decode();
    }
}

void TermInput::Wait(uint64_t maxUs, int otherFd, const std::function<bool()>& wake) {
    if (decoder_.Pending()) {
        const uint64_t due = decoder_.DueUs(), now = NowUs();
        maxUs = std::min(maxUs, due > now ? due - now : 0);
    }
    if (maxUs == 0) return;
    // What the pipe says is taken before the bytes are looked at: bytes that come after the
    // look write to it again.
    char drain[64];
    while (read(ready_[0], drain, sizeof drain) > 0) {
    }
    SleepOrWake(maxUs == kForever ? kSleepForever : maxUs, {ready_[0], otherFd}, [&] {
        {
            std::lock_guard lock(mu_);
            if (!bytes_.empty()) return true;
        }
        return wake();
    });
}

bool TermInput::Discard() {
    std::lock_guard lock(mu_);
    const bool any = !bytes_.empty();
    bytes_.clear();
    mb_ = {};
    decoder_.Cut();
    return any;
}

} // namespace k7q
