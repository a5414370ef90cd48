// The terminal's input, read as it arrives.
//
// The program asks for a key only when a screen wants one; in between it may be detecting
// the unit, waiting for a boot or running a long action for seconds. Read only then, every
// byte typed meanwhile would carry the time of that read, and separate presses would be
// decoded as one sequence (Esc, O, r typed apart as the keypad's 2). So a thread of its own
// reads the terminal whatever the program is doing and stamps each byte with the time it
// came; the decoder sees the keys as they were typed, and they wait, in order, for the
// screen that follows.
//
// The reader never ends on its own without a word. Read from the background (the program
// stopped and then run on behind the shell), the terminal refuses it: it waits until the
// program is the terminal's foreground again, unless no one can ever bring it there (see
// ForegroundLost): then it ends the program as below. The terminal gone (the end of its input, a
// hang-up, an error) ends the program the way a hang-up signal does, at its next key read
// (see RaiseInterrupt), so that it never runs on unseen and the terminal is restored.
#pragma once

#include "platform/termkeys.h"

#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cwchar>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace k7q {

class TermInput {
public:
    TermInput() = default;
    TermInput(const TermInput&) = delete;
    TermInput& operator=(const TermInput&) = delete;
    ~TermInput() { Stop(); }

    // Starts reading fd (a terminal in raw mode) on a thread of its own. False, with the
    // reason in error, when the thread cannot be started.
    bool Start(int fd, std::string& error);
    // Stops the thread and waits for it: once Stop returns, nothing reads fd. Bytes not yet
    // decoded are dropped. Safe to call twice.
    void Stop();

    // The decoder the bytes go to, for the sequences the terminal's description names.
    TermKeyDecoder& Decoder() { return decoder_; }

    // Decodes the bytes that arrived before untilUs, each at its own time, and ends what was
    // due by then.
    void Decode(uint64_t untilUs = UINT64_MAX);
    // Decodes what has arrived. While a sequence begun waits for the rest of its bytes, waits
    // for them as long as it was due when called, so that an Esc alone is the Esc key within
    // the same call; bytes that keep coming (a key held down) never keep it longer.
    void Settle();
    // The next key decoded, false when none.
    bool Take(TermKey& key) { return decoder_.Take(key); }
    // Drops what has arrived, undecoded; true when anything had. What follows begins a key of
    // its own.
    bool Discard();
    // Waits, on the program's thread, until bytes arrive (at once when some wait undecoded),
    // what the decoder holds is due, the reader ends, otherFd can be read (-1: none), a noted
    // signal comes, or maxUs has passed (kForever: no bound); not at all when wake() holds
    // (see SleepOrWake: one that comes after that look still ends the wait).
    static constexpr uint64_t kForever = UINT64_MAX;
    void Wait(uint64_t maxUs, int otherFd, const std::function<bool()>& wake);

    // The clock the bytes are stamped on: monotonic, in microseconds. Safe in a signal
    // handler.
    static uint64_t NowUs();
    // The most bytes kept waiting: what the terminal's own input buffer holds. A program
    // busy for long enough to fill it is being sent a paste, not keys; the bytes that find
    // no room are lost, and what was begun before them is no key.
    static constexpr size_t kMaxWaiting = 4096;
    // How often a reader refused in the background looks whether the program is in the
    // foreground again.
    static constexpr int kBackgroundPollMs = 50;

private:
    struct Byte {
        unsigned char b;
        uint64_t us;
        bool cut; // bytes were lost right before this one
    };
    void Run();
    // Waits while the terminal has another foreground than the program and may give it
    // back (see ForegroundLost); false when Stop asks the thread to end meanwhile.
    bool WaitForForeground();
    void Feed(const Byte& b);
    // Tells the program's thread that bytes arrived or the reader ended (see Wait).
    void Notify();

    std::mutex mu_;
    std::condition_variable arrived_;
    std::deque<Byte> bytes_; // read, not yet decoded (guarded by mu_)
    bool cut_ = false;       // bytes were lost since the last one kept (guarded by mu_)
    std::thread thread_;
    int fd_ = -1;
    int wake_[2] = {-1, -1}; // written to by Stop: the thread leaves its wait
    std::mbstate_t mb_{};    // a character of the locale's set begun in the bytes decoded
    TermKeyDecoder decoder_;
    // Written to by the thread: bytes arrived, or it ended (see Wait).
    int ready_[2] = {-1, -1};
};

} // namespace k7q
