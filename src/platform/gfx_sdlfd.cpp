// The connection to the display a window is on, for the one wait that wakes on the window's
// events as on the terminal's keys. A file of its own, kept out of the unity units: the
// display headers' macros (None, Status, Bool, ...) stay out of every other file.
#include "platform/gfx_sdl.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

namespace k7q {

namespace {
// A function of a display library SDL has loaded: looked up there, never loaded here.
template <class F> F LoadedFunction(const char* library, const char* name) {
    void* lib = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    if (!lib) return nullptr;
    auto f = reinterpret_cast<F>(dlsym(lib, name));
    // SDL holds the library for as long as its video runs.
    dlclose(lib);
    return f;
}
} // namespace

int SdlDisplayFd(SDL_Window* window) {
    // (The library is the one gfx_sdl.cpp loaded, or the one a test linked.)
    auto wmInfo =
        LoadedFunction<SDL_bool (*)(SDL_Window*, SDL_SysWMinfo*)>("libSDL2-2.0.so.0", "SDL_GetWindowWMInfo");
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!wmInfo || !window || !wmInfo(window, &info)) return -1;
    if (info.subsystem == SDL_SYSWM_X11) {
        auto number = LoadedFunction<int (*)(Display*)>("libX11.so.6", "XConnectionNumber");
        return number ? number(info.info.x11.display) : -1;
    }
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
    if (info.subsystem == SDL_SYSWM_WAYLAND) {
        auto fd = LoadedFunction<int (*)(wl_display*)>("libwayland-client.so.0", "wl_display_get_fd");
        return fd ? fd(info.info.wl.display) : -1;
    }
#endif
    return -1;
}

} // namespace k7q
