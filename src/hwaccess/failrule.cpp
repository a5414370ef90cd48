#include "hwaccess/failrule.h"

#include "platform/keyboard.h"
#include "state/globals.h"
#include "ui/msgline.h"

namespace k7q {

namespace {

using Entry = FailEntry;
constexpr int kUnits = static_cast<int>(std::tuple_size_v<decltype(gFailLedger)::value_type>);
static_assert(std::tuple_size_v<decltype(gFailLedger)> > static_cast<size_t>(FailDev::Uart),
              "a ledger row per kind");

// The action in which a device was last recorded as failed: while it is not the current one,
// no device has failed in this action, and the look costs nothing (commands ask before each
// one is sent).
uint64_t gLastFailedAction = UINT64_MAX;

void MarkFailed(Entry& e) {
    e.failed = true;
    gLastFailedAction = e.action;
}

// The unit's entry for the current action; an entry of an earlier action is cleared first.
Entry* Current(FailDev dev, int unit) {
    if (unit < 0 || unit >= kUnits) return nullptr;
    Entry& e = gFailLedger[static_cast<int>(dev)][unit];
    if (e.action != ActionKeys()) e = {ActionKeys(), false, false};
    return &e;
}

bool Show(FailDev dev, int unit, const std::string& text, bool fail) {
    if (Entry* e = Current(dev, unit); e != nullptr && fail) MarkFailed(*e);
    if (!TakeWarning(dev, unit)) return false;
    ErrMsg(text);
    return true;
}

} // namespace

bool FailedInAction(FailDev dev, int unit) {
    if (gLastFailedAction != ActionKeys()) return false;
    const Entry* e = Current(dev, unit);
    return e != nullptr && e->failed;
}

bool SaidInAction(FailDev dev, int unit) {
    const Entry* e = Current(dev, unit);
    return e != nullptr && e->messaged;
}

bool FailMsg(FailDev dev, int unit, const std::string& text) {
    return Show(dev, unit, text, true);
}

bool WarnMsg(FailDev dev, int unit, const std::string& text) {
    return Show(dev, unit, text, false);
}

bool TakeWarning(FailDev dev, int unit) {
    Entry* e = Current(dev, unit);
    if (e == nullptr) return true;
    if (e->messaged) return false;
    e->messaged = true;
    return true;
}

void ModuleMsg(int Sx, const std::string& text) {
    ConclusionMsg(FailDev::Slot, Sx >> 8 & 7, text);
}

bool SlotAnswered(int m) {
    return !FailedInAction(FailDev::Slot, m) && !FailedInAction(FailDev::Busy, m);
}

bool BoardFailed(int unit) {
    // A board's link runs through the module under it (unit = 2 * slot + uart).
    return unit >= 0 && (FailedInAction(FailDev::Slot, unit / 2) || FailedInAction(FailDev::Board, unit));
}

bool TakeConclusion(FailDev dev, int unit) {
    if (dev == FailDev::Board && BoardFailed(unit)) return false;
    return TakeWarning(dev, unit);
}

bool ConclusionMsg(FailDev dev, int unit, const std::string& text) {
    if (!TakeConclusion(dev, unit)) return false;
    ErrMsg(text);
    return true;
}

bool TakeSlotsConclusion(int pattern) {
    for (int m = 0; m < kUnits; ++m)
        if ((pattern >> m & 1) && TakeConclusion(FailDev::Slot, m)) return true;
    return false;
}

int SlotsNotFailed(int pattern) {
    if (gLastFailedAction != ActionKeys()) return pattern;
    for (int m = 0; m < kUnits; ++m)
        if (FailedInAction(FailDev::Slot, m)) pattern &= ~(1 << m);
    return pattern;
}

int PicsFailed(int pattern) {
    int failed = 0;
    for (int m = 0; m < kUnits; ++m)
        if ((pattern >> m & 1) && FailedInAction(FailDev::Pic, m)) failed |= 1 << m;
    return failed;
}

void NoteFailed(FailDev dev, int unit) {
    if (Entry* e = Current(dev, unit)) {
        MarkFailed(*e);
        e->messaged = true;
    }
}

void ForgetFailures() {
    gFailLedger = {};
}

bool FirstInAction(uint64_t& mark) {
    if (mark == ActionKeys()) return false;
    mark = ActionKeys();
    return true;
}

void RetryFailures() {
    for (auto& units : gFailLedger)
        for (Entry& e : units) e.failed = false;
}

} // namespace k7q
