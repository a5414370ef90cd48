#include "platform/keyboard.h"

#include "platform/console.h"
#include "platform/time.h"

namespace k7q {

namespace {
ScriptedKeyboard gNoKeys;
Keyboard* gKeyboard = &gNoKeys;
// A program that keeps polling a keyboard that can never deliver again is waiting for
// a key; after this many empty reads in a row a scripted run is ended.
constexpr uint64_t kMaxDryReads = 2'000'000;
} // namespace

Keyboard& CurrentKeyboard() { return *gKeyboard; }
void SetKeyboard(Keyboard* kb) { gKeyboard = kb ? kb : &gNoKeys; }

std::string Inkey() {
    PresentConsole();
    return gKeyboard->Inkey();
}

bool KeyWaiting() {
    PresentConsole();
    return gKeyboard->KeyWaiting();
}

std::string PeekKey() {
    PresentConsole();
    return gKeyboard->PeekKey();
}

std::string WaitKeyRaw() {
    for (;;) {
        if (gKeyboard->Exhausted()) throw NoMoreKeys();
        SleepMsFixed(10);
        std::string k = Inkey();
        if (!k.empty()) return k;
    }
}

void ScriptedKeyboard::Type(const std::string& key, uint64_t atUs) { queue_.push_back({key, atUs}); }

void ScriptedKeyboard::TypeText(const std::string& text, uint64_t atUs) {
    for (char c : text) Type(std::string(1, c), atUs);
}

bool ScriptedKeyboard::KeyWaiting() { return !queue_.empty() && queue_.front().atUs <= NowUs(); }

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

} // namespace k7q
