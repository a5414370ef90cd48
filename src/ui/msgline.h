// The message line on row 24 and the key waits every menu uses.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

// Waits for a key, polling every 10 ms; never returns "".
void WaitKey(std::string& key);
// Drops every key typed ahead. Never inlined, for the same reason as SleepMs: the fault sweep
// knows the drop by this function's frame.
[[gnu::noinline]] void KeyFlush();
// For a loop that ended at a device failure rather than at its own key: the keys typed for
// it (the key that would have left it, one of its own keys) are dropped, so the screen below
// does not take them as its own and act on the device that just failed. The screen below
// calls it once it is drawn again, where the technician sees what the keys were dropped for.
void DropLoopKeys();
// "Press any key to continue", then a key that is dropped.
void PressAnyKey();

// The most characters of a text the message line shows.
constexpr size_t kMsgLineWidth = 77;

// mode 0: save the row's colour and cursor, show the text; 1: restore and blank the row;
// 2: restore without blanking; any other mode: show the text without saving.
void MsgLine(int mode, int row, int bg, int fg, const std::string& text);
// Texts MsgLine has put up on a row so far (mode 0): the same text shown twice counts twice,
// though the row looks the same between the two; a text shown again in place of the one that
// stands (mode 3) is that one.
uint64_t MsgLineShown(int row);
// ms 0: waits for a key (Home ends the program); otherwise a sleep that no key cuts short
// and one key read after it. Either way the message is removed.
void MsgLineWait(int row, int bg, int fg, const std::string& text, std::string& key, int ms);
// Shows the notices posted from below the screens, each for two seconds or until a key
// (which stays waiting), on the message line.
void ShowNotices();
// Says where a save the technician asked for went: "File saved: " and the file's whole path
// on the message line (white on green), for two seconds or until a key, which stays for the
// screen.
void FileSavedMsg(const std::string& file);
// A note that is no error (white on blue) on the message line, for two seconds or until a
// key, which stays for the screen.
void NoteAWhile(const std::string& text);
void ErrMsgNoBeep(const std::string& text);
void ErrMsg(const std::string& text);
// ErrMsg for a text whose cause every board, slot or turn of one action would meet again
// (a file that is not there, a board left in its boot loader): shown the first time within
// the technician's action, left out after. True when it was shown.
bool ErrMsgOnce(const std::string& text);
void ErrBeep();
void ClearRow(int row);

void WaitKeyDiscard();
void PauseOnKey();
void ContAbortPrompt(int row, int bg, int fg, const std::string& text, std::string& key);
void MsgLinePlain(int row, int bg, int fg, const std::string& text);

} // namespace k7q
