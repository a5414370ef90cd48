// Automatic tests of the paths between the PC and every module: the OSD port pair (IO
// link) and the dual-port RAM seen from both faces.
#pragma once

namespace k7q {

void T9b_IoLinkTest(int& errors);
void T9b_DprCrossTest(int& errors);
// True when a mailbox command of the last cross test failed (its message has been shown).
bool DprCrossTestCmdFailed();

} // namespace k7q
