// Key input.
//
// A key is a text: "" when none is waiting, one character, or the byte 255 followed by
// the scan code of an extended key (F1 = "\xFF\x3B", Up = "\xFF\x48", ...).
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>

namespace k7q {

class Keyboard {
public:
    virtual ~Keyboard() = default;
    // Takes the next key, or "" when none is waiting.
    virtual std::string Inkey() = 0;
    // True when a key is waiting; the key stays in the buffer.
    virtual bool KeyWaiting() = 0;
    // The next key without taking it, or "" when none is waiting.
    virtual std::string PeekKey() = 0;
    // True when no key can ever come (a test's script has run out).
    virtual bool Exhausted() { return false; }
    // True while the key of this scan code is held down (the key buffer is not touched).
    virtual bool Held(int /*scan*/) { return false; }
    // Waits until a key may be waiting, at most maxMs: at once when one is. A keyboard that
    // cannot wait on its keys (a test's script, whose keys come at their times on the clock)
    // sleeps kKeyLookMs at most, to look again.
    static constexpr int kKeyLookMs = 10;
    virtual void WaitForKey(int maxMs);
    // Waits with nothing else due until a key may be waiting: a keyboard that can wait on its
    // keys sleeps until one comes, a window event or a signal does, however long; one that
    // cannot (a test's script) waits stepMs, as WaitForKey.
    virtual void WaitForKeyIdle(int stepMs) { WaitForKey(stepMs); }
};

// Scan codes of the keys whose held state the program asks for.
constexpr int kScanEsc = 0x01, kScanO = 0x18, kScanCtrl = 0x1D, kScanL = 0x26, kScanLShift = 0x2A,
              kScanAlt = 0x38, kScanHome = 0x47, kScanUp = 0x48, kScanLeft = 0x4B, kScanRight = 0x4D,
              kScanDown = 0x50;
// The held state of a key on the current keyboard.
bool KeyHeld(int scan);

Keyboard& CurrentKeyboard();
void SetKeyboard(Keyboard* kb);

std::string Inkey();
bool KeyWaiting();
// Keys Inkey has handed out so far.
uint64_t KeysRead();
// Keys handed out at a menu or screen prompt: each starts a new action of the technician's.
// A key that answers a message (read while a MessageKeys lives) starts none.
uint64_t ActionKeys();
// Marks the keys read during its life as answers to a message. waits: the message stays
// until a key comes (a timed message takes a key only if one is there).
class MessageKeys {
public:
    explicit MessageKeys(bool waits = true);
    ~MessageKeys();
    MessageKeys(const MessageKeys&) = delete;
    MessageKeys& operator=(const MessageKeys&) = delete;
};
// True while a message waits for its key.
bool InMessageWait();
// Messages that have waited for a key so far.
uint64_t MessageWaits();
std::string PeekKey();
// Waits until a key may be waiting, at most maxMs (see Keyboard::WaitForKey): the screen
// is shown first. A wait for a key goes round it, taking each key as it comes.
void AwaitKey(int maxMs);
// Waits with nothing else due until a key may be waiting (see Keyboard::WaitForKeyIdle): the
// idle wait of a menu or a prompt, which wakes for nothing but a key, a window event or a
// signal.
void AwaitKeyIdle(int stepMs);
// The open graphics window's event connection (-1: none): a keyboard that waits on its keys
// wakes for the window's events too, so that one wait serves the terminal and the window.
void SetWindowWakeFd(int fd);
int WindowWakeFd();
// Waits until a key comes, and takes it.
std::string WaitKeyRaw();
// The one look for a key of a screen that works between its keys (a live status, a monitor,
// an editor that redraws): sleeps ms (SleepMs: 100 ms or more end early on a key) and takes
// a key, "" when none came; PollKey(0) looks at once, after a sleep of the screen's own. A
// screen whose pass drives nothing (no device read, no picture that moves) waits for its key
// instead (WaitKeyRaw), asleep until it comes. Between
// two device actions, so a suspension asked for (Ctrl+Z) is carried out here as at a key wait,
// unless the screen runs a test on the unit that a stop would falsify (a loop test counting
// errors): that one is suspended once it is left.
enum class PollSuspend { Here, WhenLeft };
std::string PollKey(int ms, PollSuspend suspend = PollSuspend::Here);
// Where the program waits for a key with nothing else under way (WaitKeyRaw, the screens'
// key waits): a suspension asked for (Ctrl+Z) is carried out here, never in the middle of
// a device action. Defined with the terminal's life (termlife.cpp).
void AtKeyWait();

// Thrown by a wait for a key when a test's scripted keys have run out, so no test hangs.
struct NoMoreKeys : std::runtime_error {
    NoMoreKeys() : std::runtime_error("the scripted keyboard ran out of keys") {}
};

// Keys a test types. Each key becomes available at its time on the current clock (or on
// the unit's clock, where that is ahead), so a key can be "pressed" in the middle of a
// sleep or of a loop that only talks to the unit.
class ScriptedKeyboard : public Keyboard {
public:
    void Type(const std::string& key, uint64_t atUs = 0);
    // Each character of text becomes one key.
    void TypeText(const std::string& text, uint64_t atUs = 0);
    std::string Inkey() override;
    bool KeyWaiting() override;
    std::string PeekKey() override { return KeyWaiting() ? queue_.front().key : ""; }
    bool Exhausted() override { return queue_.empty() && holds_.empty(); }
    size_t Pending() const { return queue_.size(); }
    // Drops the keys still to come and what was counted of the script's end, so the keys
    // typed next run as on a fresh keyboard. Held keys stay.
    void Clear();
    // The key of a scan code is held from fromUs until before toUs on the current clock.
    void Hold(int scan, uint64_t fromUs, uint64_t toUs);
    bool Held(int scan) override;

private:
    uint64_t Now() const;
    void CheckTimeMoves(uint64_t now);
    struct Entry {
        std::string key;
        uint64_t atUs;
    };
    struct HoldSpan {
        int scan;
        uint64_t fromUs, toUs;
    };
    std::deque<Entry> queue_;
    std::deque<HoldSpan> holds_;
    uint64_t dryReads_ = 0;
    uint64_t dryHeld_ = 0;
    uint64_t stillAtUs_ = 0;
    uint64_t stillReads_ = 0;
};

} // namespace k7q
