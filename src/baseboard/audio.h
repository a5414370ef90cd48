// The audio menus: embedder and de-embedder registers of the modules, the REC delay of
// the base boards, the S3 GPO monitor routing and the audio PLL phase.
#pragma once

#include <string>

namespace k7q {

void T9b_AudioMenu();
// "Menu Config T9bBase S3 GPO": the monitor-routing word on the PC interface.
void T9b_S3GpoMenu();
// Steps the phase of the audio PLL of the selected module's board.
void T9b_AudPllAdj();
// The 16-bit monitor-routing word: source s, direction d (1 REC), module letter L,
// bit b and channel c.
int S3GpoWord(int s, int d, int L, int b, int c);
// "MonReg:  REC  ModD  Cnt =0158    Hex:D89E" for a routing word.
std::string S3GpoText(int word);

} // namespace k7q
