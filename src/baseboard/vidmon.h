// The live video input monitor and the status panels.
#pragma once

#include <string>

namespace k7q {

// The live monitor of every active module's four inputs. mode 0: two columns, runs until a
// key; 1: extended rows of four modules, ends by itself at pass 60 when every channel is
// fine; 2: as 0 with the extended header, re-initialises the transceivers at pass 60 until
// every channel is fine; 3: as 2, ends at pass 60 when every channel is fine or one lacks
// video. count: re-initialisations (mode 2), or 1 when mode 3 ended on missing video.
// key: the upper-cased key that ended it, empty when it ended by itself.
void T9b_VidMonitor(const std::string& help, int& firstMod, int& mode, int& count, std::string& key);
// The four inputs of the selected module at (row, col): lock, PVID and CRC totals.
// reset 1 zeroes the totals first.
void T9b_SdiInStatus(int row, int col, int reset);
// The packet counters of the selected module's two receivers, one column each at col and
// col + 12; init 1 clears them first.
void T9b_Reg130xPanel(int row, int col, int init);
// The genlock status byte and the input CRC monitor of the selected module until a key
// other than Space.
void T9b_VideoStatus();

} // namespace k7q
