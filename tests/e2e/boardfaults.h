// Faults an interface board takes while the unit runs, set on its PIC's model at the moment
// a session wants them.
#pragma once

#include "sim/ifpic.h"
#include "sim/ifuart.h"
#include "sim/unit.h"

namespace k7q::test {

inline sim::IfPic& BoardPicOf(sim::Unit& u, int slot) {
    return *u.ifBoards().slot(slot).pic;
}

// Held in its boot loader, as the boot-loader menu leaves a board: locked there, it answers
// only its boot loader's commands until the unit is reset or its module switched off and on.
inline void HoldInLoader(sim::IfPic& pic) {
    pic.mode = sim::IfPic::Mode::Boot;
    pic.fast = false; // the boot loader talks at the application's rate
    pic.locked = true;
}

// Its PIC silent: hung in its debug mode at the fast rate, it hears nothing the application's
// rate carries (commands, boot-loader commands) and goes deaf at the first debug command, the
// one that would bring it back. A reset of the unit or of its module starts it again.
inline void SilencePic(sim::IfPic& pic) {
    pic.mode = sim::IfPic::Mode::Debug;
    pic.fast = true;
    pic.deafFromDebugCmd = pic.debugCmds + 1;
}

} // namespace k7q::test
