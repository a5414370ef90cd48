// What failed within the technician's current action.
//
// A module or board that stops answering would cost one message per command, and screens
// send thousands. So the first failure of a device within one action shows its message;
// from then on until the action ends, transfers to that device fail at once, without a
// message and without touching the bus, and their callers still see the failure.
//
// An action starts with every key taken at a menu or screen prompt (ActionKeys). The key
// that answers a message starts none, so dismissing one message never re-arms the device
// for a second one.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

// The devices the rule keeps apart.
enum class FailDev {
    Slot,  // a module slot 0-7: its mailbox, its register access and its busy waits
    Board, // an interface board: the PIC link of one module slot and UART (unit = 2 * slot + uart)
    Busy,  // a module slot's reconfiguration busy flag: its waits, while its commands go on
    Pic,   // a module slot's power PIC: its UART link on the base board, apart from the mailbox
    Uart,  // a sister board's generic UART and the PIC on its line (unit = register base / 8)
};

// True when dev/unit failed within the current action: transfers to it are to fail at once.
bool FailedInAction(FailDev dev, int unit);
// True when dev/unit has had its one message within the current action (a failure's or a
// warning's), without taking it.
bool SaidInAction(FailDev dev, int unit);
// Records a failure of dev/unit and shows text if no message was shown for it yet within
// the action. Returns whether the message was shown.
bool FailMsg(FailDev dev, int unit, const std::string& text);
// Shows text once per action for dev/unit without failing it: a warning after which its
// transfers go on (stray bytes on a link, say).
bool WarnMsg(FailDev dev, int unit, const std::string& text);
// For a warning shown in another form than a message (a printed trace and its key): true,
// and the unit's one message of the action taken, when none was shown yet; false when the
// warning is to be left out.
bool TakeWarning(FailDev dev, int unit);
// A message about a device on the module that Sx names (an I2C or SPI device, its DDR): at
// most one per module within the action, and none once the module's mailbox failed within
// it, as that failure has had its own.
void ModuleMsg(int Sx, const std::string& text);
// True when nothing of module slot m failed within the action, neither its mailbox nor its
// busy flag: the values its reads left are the module's.
bool SlotAnswered(int m);
// True when interface board `unit` (2 * slot + uart) or the module under it failed within
// the action: what follows from that failure has been said.
bool BoardFailed(int unit);
// For a caller's own conclusion about a device (no board found, nothing flashed, a chip not
// responding), which only repeats what went before when the device had its message: true,
// and the device's one message of the action taken, when neither the device nor, for a
// board, the module under it has had its message within the action.
bool TakeConclusion(FailDev dev, int unit);
// Such a conclusion ("stopped at", "not saved", "not found") as an error message, unless
// TakeConclusion leaves it out. Returns whether it was shown.
bool ConclusionMsg(FailDev dev, int unit, const std::string& text);
// TakeConclusion for a conclusion about several modules (bit n: slot n), such as a summary of
// what a walk over them read: true, as the message of the first of them that has had none
// within the action; false when each has had its message, which it would only repeat.
bool TakeSlotsConclusion(int pattern);
// The slots of a module pattern (bit n: slot n) whose mailbox did not fail within the
// action: a summary over modules names these, the others having had their own message.
int SlotsNotFailed(int pattern);
// The slots of a module pattern whose power PIC failed within the action: such a module could
// not be switched on or power-cycled, and the PIC's failure says nothing of the module.
int PicsFailed(int pattern);
// Records a failure of dev/unit without a message (its message was shown elsewhere).
void NoteFailed(FailDev dev, int unit);
// Every device gets its transfers sent again and may show its message again (a fresh
// start: a new unit, a new session).
void ForgetFailures();
// Counts the fresh starts (ForgetFailures): a note kept for the action by another part of the
// program holds only within the same start.
uint64_t FailureStarts();
// Every device gets its transfers sent again, but one that has had its message within the
// action fails silently if it fails again (hardware detection asks every device anew).
void RetryFailures();

// The module slots whose reads failed within one visit of a screen that redraws what it read
// from every module at each key. The ledger forgets a failure at the next key; the redraws of
// the visit do not ask such a module again (and say its failure again), while a key that works
// on the module itself asks it anew (Retry).
class VisitFailures {
public:
    bool Failed(int m) const { return m >= 0 && m < 8 && (mask_ >> m & 1); }
    void Note(int m) {
        if (m >= 0 && m < 8) mask_ |= 1 << m;
    }
    void Retry(int m) {
        if (m >= 0 && m < 8) mask_ &= ~(1 << m);
    }
    void RetryAll() { mask_ = 0; }
    // The same for the slots of a pattern (bit n: slot n): a screen that works on the modules
    // selected, one or all.
    bool FailedAny(int pattern) const { return (mask_ & pattern) != 0; }
    void NoteSlots(int pattern) { mask_ |= pattern & 0xFF; }
    void RetrySlots(int pattern) { mask_ &= ~pattern; }

private:
    int mask_ = 0;
};

// True the first time it is asked with `mark` within the current action, and marks it: for
// a message about the technician's own choice (a standard, a preset) that every module and
// every turn of a loop would otherwise repeat.
bool FirstInAction(uint64_t& mark);

} // namespace k7q
