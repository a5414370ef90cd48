// A file of its own: the X headers' macros (None, Status, Success, ...) stay out of every
// other test.
#include "support/wmclose.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <string>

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

namespace {
// A window can go between the listing of its parent and the look at it (the program closes
// one window and opens the next): Xlib's own handler ends the test process on the error, which
// here only means no such window.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

// A connection whose errors end nothing.
Display* OpenDisplay() {
    XSetErrorHandler(IgnoreError);
    return XOpenDisplay(nullptr);
}

::Window FindWindow(Display* display, ::Window w, const std::string& title) {
    // (Its bytes, whatever the encoding: SDL gives the title as UTF-8, which XFetchName refuses.)
    XTextProperty name{};
    if (XGetWMName(display, w, &name) && name.value) {
        const bool match = title == std::string(reinterpret_cast<const char*>(name.value), name.nitems);
        XFree(name.value);
        if (match) return w;
    }
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, w, &root, &parent, &children, &count)) return 0;
    ::Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) found = FindWindow(display, children[i], title);
    if (children) XFree(children);
    return found;
}
} // namespace

bool WindowShown(const std::string& title) {
    Display* display = OpenDisplay();
    if (!display) return false;
    const bool shown = FindWindow(display, DefaultRootWindow(display), title) != 0;
    XCloseDisplay(display);
    return shown;
}

std::string TypeInWindow(const std::string& title, const char* key) {
    Display* display = OpenDisplay();
    if (!display) return "no display";
    const ::Window w = FindWindow(display, DefaultRootWindow(display), title);
    std::string why;
    if (!w) {
        why = "no window " + title;
    } else {
        XEvent e;
        std::memset(&e, 0, sizeof e);
        e.xkey.type = KeyPress;
        e.xkey.display = display;
        e.xkey.window = w;
        e.xkey.root = DefaultRootWindow(display);
        e.xkey.keycode = XKeysymToKeycode(display, XStringToKeysym(key));
        e.xkey.same_screen = True;
        XSetInputFocus(display, w, RevertToParent, CurrentTime);
        if (XSendEvent(display, w, True, KeyPressMask, &e) == 0) why = "the X server refused the key";
        e.xkey.type = KeyRelease;
        XSendEvent(display, w, True, KeyReleaseMask, &e);
        XSync(display, False);
    }
    XCloseDisplay(display);
    return why;
}

} // namespace k7q::test
