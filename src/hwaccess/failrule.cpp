/*
 * Keeps what has gone wrong in the current action as two records: failure masks, which decide
 * whether a device is to be left alone, and ledger entries, which decide whether its one message
 * is still free. Both carry the ActionKeys value they were written under, so they expire by
 * comparison when it changes. FailMsg sets the mask and then asks for the message, WarnMsg only
 * asks, and the conclusions first give way to a failed board or module.
 */
#include "hwaccess/failrule.h"

#include "platform/keyboard.h"
#include "state/globals.h"
#include "ui/msgline.h"

namespace k7q {

namespace {

using Entry = FailEntry;
constexpr int kUnits = static_cast<int>(std::tuple_size_v<decltype(gFailLedger)::value_type>);
// Uart is the last kind; one added behind it has to take its place here, or the check no longer
// covers the highest row index.
static_assert(std::tuple_size_v<decltype(gFailLedger)> > static_cast<size_t>(FailDev::Uart),
              "a ledger row per kind");

static_assert(std::tuple_size_v<decltype(gFailedUnits)> == std::tuple_size_v<decltype(gFailLedger)> && kUnits <= 16,
              "a mask bit per unit of each kind");

// Records dev/unit as failed in the current action.
void MarkFailed(FailDev dev, int unit) {
    if (unit < 0 || unit >= kUnits) return;
    // One stamp covers the masks of all kinds, so the first failure in a new action drops every
    // kind's old bits.
    if (gFailedAction != ActionKeys()) {
        gFailedUnits = {};
        gFailedAction = ActionKeys();
    }
    gFailedUnits[static_cast<int>(dev)] |= static_cast<uint16_t>(1u << unit);
}

// The units of a kind that failed in the current action.
int FailedUnits(FailDev dev) {
    return gFailedAction == ActionKeys() ? gFailedUnits[static_cast<int>(dev)] : 0;
}

// The unit's entry for the current action; an entry of an earlier action is cleared first.
Entry* Current(FailDev dev, int unit) {
    if (unit < 0 || unit >= kUnits) return nullptr;
    Entry& e = gFailLedger[static_cast<int>(dev)][unit];
    // Asking is enough to renew an expired entry, so even SaidInAction may write here.
    if (e.action != ActionKeys()) e = {ActionKeys(), false};
    return &e;
}

bool Show(FailDev dev, int unit, const std::string& text, bool fail) {
    // Marked before the message is decided: a device that has only been warned about still counts
    // as failed, though its text stays unshown.
    if (fail) MarkFailed(dev, unit);
    if (!TakeWarning(dev, unit)) return false;
    ErrMsg(text);
    return true;
}

} // namespace

bool FailedInAction(FailDev dev, int unit) {
    return unit >= 0 && unit < kUnits && (FailedUnits(dev) >> unit & 1);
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
    // A unit outside the ledger has nowhere to note its message, so it is granted one at each
    // call.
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

// The sign is tested first because -1 / 2 is 0, which would ask about slot 0. Unit 5 is UART 1 of
// slot 2.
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

// Stops at the first slot granted: with pattern 0x06 and slot 1 already messaged, slot 2's message
// is taken.
bool TakeSlotsConclusion(int pattern) {
    for (int m = 0; m < kUnits; ++m)
        if ((pattern >> m & 1) && TakeConclusion(FailDev::Slot, m)) return true;
    return false;
}

int SlotsNotFailed(int pattern) {
    return pattern & ~FailedUnits(FailDev::Slot);
}

int PicsFailed(int pattern) {
    return pattern & FailedUnits(FailDev::Pic);
}

void NoteFailed(FailDev dev, int unit) {
    if (Entry* e = Current(dev, unit)) {
        MarkFailed(dev, unit);
        e->messaged = true;
    }
}

uint64_t gFailureStarts = 0;

uint64_t FailureStarts() {
    return gFailureStarts;
}

void ForgetFailures() {
    ++gFailureStarts;
    gFailLedger = {};
    gFailedUnits = {};
    gFailedAction = UINT64_MAX;
}

bool FirstInAction(uint64_t& mark) {
    if (mark == ActionKeys()) return false;
    mark = ActionKeys();
    return true;
}

void RetryFailures() {
    // The ledger entries stay, which is what keeps a repeated failure silent.
    gFailedUnits = {};
}

} // namespace k7q
