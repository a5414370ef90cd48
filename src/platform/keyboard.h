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
};

Keyboard& CurrentKeyboard();
void SetKeyboard(Keyboard* kb);

std::string Inkey();
bool KeyWaiting();
std::string PeekKey();
// Polls every 10 ms until a key comes.
std::string WaitKeyRaw();

// Thrown by a wait for a key when a test's scripted keys have run out, so no test hangs.
struct NoMoreKeys : std::runtime_error {
    NoMoreKeys() : std::runtime_error("the scripted keyboard ran out of keys") {}
};

// Keys a test types. Each key becomes available at its time on the current clock, so a
// key can be "pressed" in the middle of a sleep.
class ScriptedKeyboard : public Keyboard {
public:
    void Type(const std::string& key, uint64_t atUs = 0);
    // Each character of text becomes one key.
    void TypeText(const std::string& text, uint64_t atUs = 0);
    std::string Inkey() override;
    bool KeyWaiting() override;
    std::string PeekKey() override { return KeyWaiting() ? queue_.front().key : ""; }
    bool Exhausted() override { return queue_.empty(); }
    size_t Pending() const { return queue_.size(); }
    void Clear() { queue_.clear(); }

private:
    struct Entry {
        std::string key;
        uint64_t atUs;
    };
    std::deque<Entry> queue_;
    uint64_t dryReads_ = 0;
};

} // namespace k7q
