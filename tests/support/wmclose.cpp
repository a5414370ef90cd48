// A file of its own: the X headers' macros (None, Status, Success, ...) stay out of every
// other test.
#include "support/wmclose.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace k7q::test {

std::string CloseFromWindowManager(SDL_Window* window) {
    if (!window) return "no window";
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info))
        return std::string("no window manager information: ") + SDL_GetError();
    if (info.subsystem != SDL_SYSWM_X11) return "not an X11 window";
    Display* display = info.info.x11.display;
    const ::Window xw = info.info.x11.window;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = xw;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    if (XSendEvent(display, xw, False, NoEventMask, &e) == 0) return "the X server refused the message";
    XSync(display, False);
    return "";
}

} // namespace k7q::test
