// The error message before the program ends on its own.
#pragma once

#include <string>

namespace k7q {

// Shows an error after which the program ends. Keys typed before it are dropped, so the
// message waits for a key pressed while it is on the screen; the text is also kept for
// the end of the run, when it is written below the restored terminal. Returns after the
// key (Home ends the program at once); the caller ends the program.
void FatalErrMsg(const std::string& text);

} // namespace k7q
