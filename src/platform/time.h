// Time: the seconds timer, a monotonic clock and the two kinds of sleep.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

class Clock {
public:
    virtual ~Clock() = default;
    virtual uint64_t NowUs() = 0;          // monotonic
    virtual double SecondsOfDay() = 0;     // local time of day, with fractions
    virtual void SleepUs(uint64_t us) = 0; // never cut short
    virtual std::string DateStr() = 0;     // "mm-dd-yyyy"
    virtual std::string TimeStr() = 0;     // "hh:mm:ss"
};

class RealClock : public Clock {
public:
    uint64_t NowUs() override;
    double SecondsOfDay() override;
    void SleepUs(uint64_t us) override;
    std::string DateStr() override;
    std::string TimeStr() override;
};

// Tests' clock: sleeps return at once and move the time on.
class VirtualClock : public Clock {
public:
    // Starts at 10:00:00 on 06-15-2026 unless told otherwise.
    explicit VirtualClock(double startSecondsOfDay = 36000.0) : start_(startSecondsOfDay) {}
    uint64_t NowUs() override { return now_; }
    double SecondsOfDay() override;
    void SleepUs(uint64_t us) override { now_ += us; }
    std::string DateStr() override { return "06-15-2026"; }
    std::string TimeStr() override;
    void Advance(uint64_t us) { now_ += us; }
    // Back to 0 at the same time of day, for a test's next session on a fresh unit.
    void Restart() { now_ = 0; }

private:
    double start_;
    uint64_t now_ = 0;
};

Clock& CurrentClock();
void SetClock(Clock* clock);

// Seconds since midnight with fractions.
double Timer();
uint64_t NowUs();
std::string DateStr();
std::string TimeStr();
// A sleep of 100 ms or more ends early when a key is pressed; the key stays waiting.
// Never inlined: the fault sweep tells a pause from a wait for the technician by this
// function's frame on the stack where the keyboard is asked, and a copy inlined into a caller
// (an optimised build inlines across the files of one unity unit) would leave none.
[[gnu::noinline]] void SleepMs(int ms);
// A sleep that nothing cuts short.
void SleepMsFixed(int ms);
// The same, for a wait shorter than a millisecond (a few characters on a serial line).
void SleepUsFixed(int us);

} // namespace k7q
