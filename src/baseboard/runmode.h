// Module run modes and the micro-controller boot wait.
#pragma once

#include <string>

namespace k7q {

// The boot wait: its time-out, its poll of the boot records and its time-out's notice; each
// look at the boot records lets the modules settle this long first.
constexpr int kBootTimeoutMs = 30000;
constexpr int kBootPollMs = 250;
constexpr int kTimeoutNoticeMs = 500;
constexpr int kBootRecordSettleMs = 10;

// 0 power off, 1 power on and hold in reset, 4 power on and run.
void T9bRunModeMod(int mode);
void T9bRunModeMod_Prg(int mode, int ext);
// Each active module's boot record: the status text (16 characters per slot), the slot
// text ("1" booted, "0" still booting: no answer within its acknowledge budget, "!" an answer
// that is not a boot record, "-" not active) and the mask of active slots not booted.
void T9b_RdUcStatus(std::string& status, std::string& slots, int& notReady);
// Waits (at most 30 s) until every active module has booted. The modules get their time
// whatever the keyboard does: keys typed meanwhile stay for what follows. Returns the
// modules its time-out notice named, 0 when every one booted.
int T9b_WaitQz27tBoot(const std::string& prefix);

} // namespace k7q
