#include "platform/time.h"

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/ports.h"
#include "platform/program.h"
#include "platform/terminal.h"
#include "platform/termlife.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace k7q {

uint64_t RealClock::NowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace {
std::tm LocalNow(double* fraction) {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    if (fraction) {
        auto us = duration_cast<microseconds>(now.time_since_epoch()).count() % 1000000;
        *fraction = us / 1e6;
    }
    return tm;
}

std::string Hms(long seconds) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", (seconds / 3600) % 24, (seconds / 60) % 60,
                  seconds % 60);
    return buf;
}
} // namespace

double RealClock::SecondsOfDay() {
    double frac = 0;
    std::tm tm = LocalNow(&frac);
    return tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + frac;
}

void RealClock::SleepUs(uint64_t us) {
    // One sleep that a signal ends: a signal that ends the program ends it at once however
    // long the sleep (a wait for a module's boot lasts seconds), and the rest is not slept.
    // Any other signal (a resize, a continue) only wakes it: it sleeps on to its end.
    const uint64_t end = NowUs() + us;
    for (uint64_t now = NowUs(); now < end && !InterruptPending(); now = NowUs())
        SleepOrWake(end - now, {}, InterruptPending);
}

std::string RealClock::DateStr() {
    std::tm tm = LocalNow(nullptr);
    // Room for three whole ints, which is what the compiler has to assume the fields hold.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
    return buf;
}

std::string RealClock::TimeStr() {
    std::tm tm = LocalNow(nullptr);
    return Hms(tm.tm_hour * 3600L + tm.tm_min * 60L + tm.tm_sec);
}

double VirtualClock::SecondsOfDay() { return std::fmod(start_ + now_ / 1e6, 86400.0); }

std::string VirtualClock::TimeStr() { return Hms(static_cast<long>(SecondsOfDay())); }

namespace {
RealClock gRealClock;
Clock* gClock = &gRealClock;

// Every sleep is also time that passes on the unit. A signal that ends the program (or the
// terminal gone) ends it in a sleep as at a key read, whatever the sleep waits for: the waits
// that let the hardware settle take no key, but nothing keeps a program told to end.
void Sleep(uint64_t us) {
    if (InterruptPending()) EndProgram(0);
    gClock->SleepUs(us);
    CurrentPorts().Elapse(us);
    if (InterruptPending()) EndProgram(0);
}
} // namespace

Clock& CurrentClock() { return *gClock; }
void SetClock(Clock* clock) { gClock = clock ? clock : &gRealClock; }

double Timer() { return gClock->SecondsOfDay(); }
uint64_t NowUs() { return gClock->NowUs(); }
std::string DateStr() { return gClock->DateStr(); }
std::string TimeStr() { return gClock->TimeStr(); }

void SleepMs(int ms) {
    if (ms <= 0) return;
    PresentConsole();
    if (ms < 100) {
        Sleep(static_cast<uint64_t>(ms) * 1000);
        return;
    }
    // Ended by a key: the keyboard waits for one, a window event or a signal up to the end
    // (a keyboard that cannot wait on its keys looks again every 10 ms).
    const uint64_t end = NowUs() + static_cast<uint64_t>(ms) * 1000;
    for (uint64_t now = NowUs(); now < end; now = NowUs()) {
        if (CurrentKeyboard().KeyWaiting()) return;
        if (InterruptPending()) EndProgram(0);
        CurrentKeyboard().WaitForKey(static_cast<int>((end - now + 999) / 1000));
    }
}

namespace {
// The screen is shown as it stands, then the whole time passes whatever is typed.
void SleepFixed(uint64_t us) {
    PresentConsole();
    Sleep(us);
}
} // namespace

void SleepMsFixed(int ms) {
    if (ms > 0) SleepFixed(static_cast<uint64_t>(ms) * 1000);
}

void SleepUsFixed(int us) {
    if (us > 0) SleepFixed(static_cast<uint64_t>(us));
}

} // namespace k7q
