// The terminal's life, from the program's start to its every end: all that takes the terminal
// and gives it back lives here (termlife.cpp), the drawing and the keys in terminal.cpp.
//
// - Taken (Terminal::Start): curses in raw mode, the keypad switched to the description's
//   keys, our own reader on the input (see TermInput).
// - Ends: Ctrl+C, TERM, INT and HUP end the program through EndProgram, which gives the
//   terminal back, at its next key read or port access, and at once in a sleep, the one
//   sleep every signal ends (Ctrl+C is taken by the reader as it comes, as the signal it
//   stands for). So does
//   the terminal going (its input's end, a hang-up), the launcher going (the parent-death
//   signal it asks for, see WatchLauncher) and a process group left behind the shell with no
//   one who could ever bring it to the front again
//   (see ForegroundLost): no unit is driven by a program nobody sees.
// - Suspended: Ctrl+Z (a byte in raw mode) or a TSTP signal is noted, never a key, and acted
//   on when the program next waits for a key or a screen next looks for one between its
//   device actions (AtKeyWait, PollKey), so never in the middle of a device action: the
//   terminal is given back as it was found, the process group stopped as the shell's job; on
//   its return (fg) the terminal is taken again and the screen drawn whole.
// - Stopped from outside (a STOP sent to the job) and continued: the shell had the terminal
//   meanwhile; the CONT signal is noted, and at the next key read the terminal's modes are
//   taken again and the screen drawn whole.
// - Resized: the WINCH signal is noted; the screen is drawn anew at the next key read.
// - What the program cannot do for itself, a restore after a signal it cannot catch (KILL,
//   a crash), is the launcher's (scripts/launch.sh).
#pragma once

#include "platform/keyboard.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <functional>
#include <initializer_list>

namespace k7q {

class Terminal;

// Installs the handling of INT, TERM, HUP (the program ends at its next key read, so the
// terminal is always restored) and TSTP (the program is suspended at its next key wait).
void InstallInterruptHandler();
// Ends the program at its next key read as those signals do; the terminal's reader calls it
// when the terminal is gone. Safe from any thread and in a signal handler.
void RaiseInterrupt();
// Every port access looks at it: a load, with no call.
extern std::atomic<bool> gInterrupted;
inline bool InterruptPending() {
    return gInterrupted.load();
}
// Forgets a signal taken (a test that raised one, so the tests after it run on).
void ClearInterrupt();

// Started by the launcher (which names itself in K7Q_LAUNCHER), the program asks for a hang-up
// when its launcher goes: killed, it could restore nothing, and the program would run on
// behind the shell. A launcher gone before the program asked (its parent is no longer the one
// named) ends it at once: main asks first of all, and ends before it takes the terminal.
void WatchLauncher();

// Whether the program's process group is left with no one who could ever bring it to the
// terminal's foreground again: none of the group's line of parents is in the terminal's
// session outside the group (the shell that started it, as job, has gone). A program read
// from the background waits for the foreground only while it is not.
bool ForegroundLost();

// Continued (CONT) after a stop that was not the program's own suspension: the job stopped
// from outside, then brought back. The terminal's modes are taken again and the screen drawn
// whole at the next key read. TakeContinued forgets it.
bool ContinuedPending();
bool TakeContinued();
// The signals whose handlers only note them, for the program to act on at its next look (INT,
// TERM, HUP, TSTP, CONT, WINCH): a wait that must not sleep through one holds them from its
// last look until it sleeps (see Terminal::WaitForKeyIdle).
void NotedSignals(sigset_t& set);

// The program's one sleep: until maxUs has passed (kSleepForever: no bound), one of fds (-1
// left out) can be read, or a noted signal comes; not at all when wake() already holds. The
// noted signals are held from before wake() is asked until the sleep lets them in, so one that
// comes between the look and the sleep still ends it.
constexpr uint64_t kSleepForever = UINT64_MAX;
void SleepOrWake(uint64_t maxUs, std::initializer_list<int> fds, const std::function<bool()>& wake);

// Ctrl+Z or a TSTP signal: the program is suspended when it next waits for a key.
void RequestSuspend();
bool SuspendPending();
// AtKeyWait (declared in keyboard.h), called where the program waits for a key with nothing
// else under way, carries out a suspension asked for: the terminal given back and the
// process stopped until it is continued. Nothing where there is nothing to suspend (no
// terminal taken, a process group that no shell could continue).
// The terminal a suspension gives back and takes again (set by Terminal::Start and Stop).
void SetSuspendedTerminal(Terminal* terminal);

// The terminal was resized (the WINCH signal): when, on the readers' clock. TakeResize
// forgets it, once the new size is taken.
bool ResizePending();
uint64_t ResizedUs();
void TakeResize();

} // namespace k7q
