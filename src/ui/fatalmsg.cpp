/*
 * Keeps the text before showing it, since Home ends the program inside ErrMsg.
 */
#include "ui/fatalmsg.h"

#include "platform/program.h"
#include "ui/msgline.h"

namespace k7q {

void FatalErrMsg(const std::string& text) {
    PostNotice(text);
    KeyFlush();
    ErrMsg(text);
}

} // namespace k7q
