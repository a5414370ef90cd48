// The video screen of the base-board tests.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

void T9b_VideoTestMenu();
// One debug-register capture value as its text line: bit 31, bits 10-2, bits 1-0.
std::string DebugCaptureLine(uint32_t v);

// The test-point key of the video menus: 0x1004, then the generator, counter, genlock and
// video-buffer points and the interface point as typed.
void T9b_VideoTestPoint();
// The keys both video menus share: I re-initialises every TQVA board, S opens the video
// standard menu, ? shows the video status. False for any other key.
bool T9b_VideoSharedKey(const std::string& k);
// One line per channel of every module: the latched input delay and buffer level, dashes
// for a channel not read. Returns the channels read.
int T9b_PrintDelays();

} // namespace k7q
