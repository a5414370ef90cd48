#include "platform/keyboard.h"

#include "platform/console.h"
#include "platform/ports.h"
#include "platform/termlife.h"
#include "platform/time.h"

#include <algorithm>

namespace k7q {

namespace {
ScriptedKeyboard gNoKeys;
Keyboard* gKeyboard = &gNoKeys;
// A program that keeps polling a keyboard that can never deliver again is waiting for
// a key; after this many empty reads in a row a scripted run is ended.
constexpr uint64_t kMaxDryReads = 200'000;
constexpr uint64_t kMaxDryHeld = 1000;
uint64_t gKeysRead = 0;
uint64_t gActionKeys = 0;
int gMessageDepth = 0;
uint64_t gMessageWaits = 0;
int gWindowWakeFd = -1;
} // namespace

void SetWindowWakeFd(int fd) { gWindowWakeFd = fd; }
int WindowWakeFd() { return gWindowWakeFd; }

Keyboard& CurrentKeyboard() { return *gKeyboard; }
void SetKeyboard(Keyboard* kb) { gKeyboard = kb ? kb : &gNoKeys; }

std::string Inkey() {
    PresentConsole();
    std::string k = gKeyboard->Inkey();
    if (!k.empty()) {
        ++gKeysRead;
        if (gMessageDepth == 0) ++gActionKeys;
    }
    return k;
}

uint64_t KeysRead() { return gKeysRead; }
uint64_t ActionKeys() { return gActionKeys; }

MessageKeys::MessageKeys(bool waits) {
    ++gMessageDepth;
    if (waits) ++gMessageWaits;
}
MessageKeys::~MessageKeys() { --gMessageDepth; }
bool InMessageWait() { return gMessageDepth > 0; }
uint64_t MessageWaits() { return gMessageWaits; }

bool KeyWaiting() {
    PresentConsole();
    return gKeyboard->KeyWaiting();
}

std::string PeekKey() {
    PresentConsole();
    return gKeyboard->PeekKey();
}

void Keyboard::WaitForKey(int maxMs) { SleepMsFixed(std::min(maxMs, kKeyLookMs)); }

void AwaitKey(int maxMs) {
    // A Ctrl+Z noted meanwhile suspends the program here, between actions.
    AtKeyWait();
    PresentConsole();
    gKeyboard->WaitForKey(maxMs);
}

void AwaitKeyIdle(int stepMs) {
    AtKeyWait();
    PresentConsole();
    gKeyboard->WaitForKeyIdle(stepMs);
}

std::string WaitKeyRaw() {
    for (;;) {
        if (gKeyboard->Exhausted()) throw NoMoreKeys();
        AwaitKeyIdle(10);
        std::string k = Inkey();
        if (!k.empty()) return k;
    }
}

std::string PollKey(int ms, PollSuspend suspend) {
    if (suspend == PollSuspend::Here) AtKeyWait();
    // The screen's own pace, as it always was: a look 100 ms or more away comes sooner for a
    // key (see SleepMs).
    SleepMs(ms);
    return Inkey();
}

bool KeyHeld(int scan) {
    PresentConsole();
    return gKeyboard->Held(scan);
}

void ScriptedKeyboard::Hold(int scan, uint64_t fromUs, uint64_t toUs) { holds_.push_back({scan, fromUs, toUs}); }

bool ScriptedKeyboard::Held(int scan) {
    const uint64_t now = NowUs();
    bool held = false, anyLeft = false;
    for (const HoldSpan& h : holds_) {
        held = held || (h.scan == scan && h.fromUs <= now && now < h.toUs);
        anyLeft = anyLeft || h.toUs > now;
    }
    if (!anyLeft) holds_.clear();
    // Nothing scripted is left to press or hold: a program still asking waits for ever.
    if (holds_.empty() && queue_.empty() && ++dryHeld_ > kMaxDryHeld) {
        dryHeld_ = 0;
        throw NoMoreKeys();
    }
    return held;
}

void ScriptedKeyboard::Type(const std::string& key, uint64_t atUs) { queue_.push_back({key, atUs}); }

void ScriptedKeyboard::TypeText(const std::string& text, uint64_t atUs) {
    for (char c : text) Type(std::string(1, c), atUs);
}

void ScriptedKeyboard::Clear() {
    queue_.clear();
    // The empty reads counted so far belong to the script dropped: the next one gets as many
    // before it is taken for ended as the first did.
    dryReads_ = dryHeld_ = stillReads_ = 0;
}

// The later of the program's clock and the unit's: a screen that polls the unit without
// sleeping (a looping scan) moves only the unit's clock, and a technician's key arrives
// during such a loop all the same. Both start together (a test's fresh unit starts the
// virtual clock again), so the unit's, which also counts the port accesses, is the later;
// a program clock left ahead would hold back every key until the program slept.
uint64_t ScriptedKeyboard::Now() const { return std::max(NowUs(), CurrentPorts().ClockUs()); }

bool ScriptedKeyboard::KeyWaiting() {
    const uint64_t now = Now();
    if (!queue_.empty() && queue_.front().atUs <= now) return true;
    CheckTimeMoves(now);
    return false;
}

std::string ScriptedKeyboard::Inkey() {
    if (KeyWaiting()) {
        dryReads_ = 0;
        std::string k = queue_.front().key;
        queue_.pop_front();
        return k;
    }
    if (queue_.empty() && ++dryReads_ > kMaxDryReads) {
        dryReads_ = 0;
        throw NoMoreKeys();
    }
    return "";
}

// A key due later never comes to a program that polls while neither clock moves: it spins
// without waiting, and a test would hang instead of failing.
void ScriptedKeyboard::CheckTimeMoves(uint64_t now) {
    if (queue_.empty() || now != stillAtUs_) {
        stillAtUs_ = now;
        stillReads_ = 0;
    } else if (++stillReads_ > kMaxDryReads) {
        stillReads_ = 0;
        throw std::runtime_error("the program polls the keyboard while no clock moves");
    }
}

} // namespace k7q
