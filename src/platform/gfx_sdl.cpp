#include "platform/gfx_sdl.h"
#include "platform/keyboard.h"

#include "platform/gfx.h"
#include "platform/program.h"
#include "platform/terminal.h"

#include <SDL.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <utility>

namespace k7q {

namespace {

// SDL is loaded when the first window is asked for, not at the program's start: a run without
// a display (and every test of the screens) never maps it and the forty-odd libraries it
// brings, which every process start and every copy of the process would pay for.
#define K7Q_SDL_FUNCTIONS(X)                                                                        \
    X(SDL_SetHint) X(SDL_InitSubSystem) X(SDL_GetError) X(SDL_GetCurrentVideoDriver)                \
    X(SDL_QuitSubSystem) X(SDL_Quit) X(SDL_FlushEvents) X(SDL_CreateWindow) X(SDL_StartTextInput)  \
    X(SDL_DestroyWindow) X(SDL_PumpEvents) X(SDL_SetWindowSize) X(SDL_SetWindowTitle)                \
    X(SDL_GetWindowSurface) X(SDL_CreateRGBSurfaceWithFormatFrom) X(SDL_UpperBlit) X(SDL_FillRect)  \
    X(SDL_UpperBlitScaled) X(SDL_FreeSurface) X(SDL_UpdateWindowSurface) X(SDL_GetKeyboardState)   \
    X(SDL_PollEvent)

struct SdlApi {
#define K7Q_SDL_POINTER(name) decltype(&::name) name = nullptr;
    K7Q_SDL_FUNCTIONS(K7Q_SDL_POINTER)
#undef K7Q_SDL_POINTER
};

SdlApi gSdl;
bool gSdlLoaded = false;

// Loads the library once; false, with the reason, when it or one of its functions is missing.
bool LoadSdl(std::string& error) {
    static std::string failed;
    if (gSdlLoaded) return true;
    if (!failed.empty()) {
        error = failed;
        return false;
    }
    void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = dlerror();
        failed = std::string("the SDL2 library could not be loaded: ") + (why ? why : "");
        error = failed;
        return false;
    }
    SdlApi api;
    bool all = true;
#define K7Q_SDL_LOAD(name)                                                                      \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(lib, #name));                          \
    if (!api.name) {                                                                            \
        failed = "the SDL2 library has no " #name;                                              \
        all = false;                                                                            \
    }
    K7Q_SDL_FUNCTIONS(K7Q_SDL_LOAD)
#undef K7Q_SDL_LOAD
    if (!all) {
        error = failed;
        return false;
    }
    gSdl = api;
    gSdlLoaded = true;
    return true;
}

std::string Ext(int scan) {
    return std::string{'\xFF', static_cast<char>(scan)};
}

// Sends stderr to /dev/null while it lives.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, STDERR_FILENO);
            ::close(null);
        }
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

// Drivers that put a window on a screen someone looks at.
bool WindowingDriver(const char* name) {
    if (!name) return false;
    for (const char* real : {"x11", "wayland"})
        if (strcasecmp(name, real) == 0) return true;
    return false;
}

// SDL's video is started once per run; a failure is kept so it is not tried (and
// reported) again on every screen.
int gVideoState = 0; // 0 not tried, 1 up, -1 failed
std::string gVideoError;

bool VideoUp(std::string& error) {
    if (gVideoState == 0 && !LoadSdl(gVideoError)) gVideoState = -1;
    if (gVideoState == 0) {
        // Ctrl+C and the terminal's signals stay with the program's own handling.
        gSdl.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // Only the displays the environment names are tried, so an unreachable one fails
        // here instead of ending in a driver without a screen.
        std::string drivers;
        for (const auto& [env, driver] :
             {std::pair{"WAYLAND_DISPLAY", "wayland"}, std::pair{"DISPLAY", "x11"}})
            if (const char* v = std::getenv(env); v && *v)
                drivers += (drivers.empty() ? "" : ",") + std::string(driver);
        if (!drivers.empty()) gSdl.SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
        int rc = 0;
        {
            // What the display libraries say on stderr would land in the middle of the screen.
            QuietStderr quiet;
            rc = gSdl.SDL_InitSubSystem(SDL_INIT_VIDEO);
        }
        if (rc != 0) {
            gVideoState = -1;
            gVideoError = gSdl.SDL_GetError();
        } else if (!WindowingDriver(gSdl.SDL_GetCurrentVideoDriver())) {
            // SDL falls back to a driver without a screen when the display cannot be
            // reached; its "window" would take the keys where nobody can type them.
            const char* driver = gSdl.SDL_GetCurrentVideoDriver();
            gVideoError = std::string("no display reachable, SDL offers only its \"") +
                          (driver ? driver : "") + "\" video driver";
            gSdl.SDL_QuitSubSystem(SDL_INIT_VIDEO);
            gVideoState = -1;
        } else {
            gVideoState = 1;
            static bool atExit = false;
            if (!atExit) std::atexit(gSdl.SDL_Quit);
            atExit = true;
        }
    }
    error = gVideoError;
    return gVideoState == 1;
}

// Typed text arrives as UTF-8; each character that code page 437 has becomes one key.
void AddTypedText(const char* text, std::deque<std::string>& keys) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        unsigned char c = *p++;
        int more = c < 0x80             ? 0
                   : (c & 0xE0) == 0xC0 ? 1
                   : (c & 0xF0) == 0xE0 ? 2
                   : (c & 0xF8) == 0xF0 ? 3
                                        : -1;
        if (more < 0) continue;
        char32_t u = more == 0 ? c : c & (0x3F >> more);
        for (; more > 0 && (*p & 0xC0) == 0x80; --more) u = u << 6 | (*p++ & 0x3F);
        if (more > 0) continue;
        if (unsigned char ch = UnicodeToCp437(u)) keys.emplace_back(1, static_cast<char>(ch));
    }
}

// Whatever else is queued is dropped first: the end shows the screen once more, which
// takes events again.
[[noreturn]] void EndFromWindow() {
    gSdl.SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    EndProgram(0);
}

} // namespace

std::string DecodeSdlKey(int32_t sym, uint16_t mod) {
    bool shift = mod & KMOD_SHIFT, ctrl = mod & KMOD_CTRL, alt = mod & KMOD_ALT;
    if (sym >= SDLK_F1 && sym <= SDLK_F10) return Ext((ctrl ? 0x5E : shift ? 0x54 : 0x3B) + (sym - SDLK_F1));
    if (sym == SDLK_F11 || sym == SDLK_F12)
        return Ext((ctrl ? 0x89 : shift ? 0x87 : 0x85) + (sym - SDLK_F11));

    struct Nav {
        int32_t sym, keypad;
        int plain, withCtrl;
    };
    static constexpr Nav kNav[] = {
        {SDLK_UP, SDLK_KP_8, 0x48, 0x8D},     {SDLK_DOWN, SDLK_KP_2, 0x50, 0x91},
        {SDLK_LEFT, SDLK_KP_4, 0x4B, 0x73},   {SDLK_RIGHT, SDLK_KP_6, 0x4D, 0x74},
        {SDLK_PAGEUP, SDLK_KP_9, 0x49, 0x84}, {SDLK_PAGEDOWN, SDLK_KP_3, 0x51, 0x76},
        {SDLK_HOME, SDLK_KP_7, 0x47, 0x77},   {SDLK_END, SDLK_KP_1, 0x4F, 0x75},
        {SDLK_INSERT, SDLK_KP_0, 0x52, 0x92}, {SDLK_DELETE, SDLK_KP_PERIOD, 0x53, 0x93},
    };
    // The keypad moves the cursor only with Num Lock off; with it on its digits come as text.
    bool numLock = mod & KMOD_NUM;
    for (const Nav& n : kNav)
        if (sym == n.sym || (sym == n.keypad && !numLock)) return Ext(ctrl ? n.withCtrl : n.plain);

    switch (sym) {
    case SDLK_TAB:
        return shift ? Ext(0x0F) : "\t";
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return "\r";
    case SDLK_ESCAPE:
        return "\x1B";
    case SDLK_BACKSPACE:
        return "\b";
    default:
        break;
    }
    if (ctrl && !alt && sym >= SDLK_a && sym <= SDLK_z)
        return std::string(1, static_cast<char>(sym - SDLK_a + 1));
    return "";
}

std::unique_ptr<SdlWindow> SdlWindow::Open(int width, int height, std::string& error) {
    if (!VideoUp(error)) return nullptr;
    QuietStderr quiet;
    SDL_Window* win = gSdl.SDL_CreateWindow("K7Q", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                       SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (!win) {
        error = gSdl.SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<SdlWindow> w(new SdlWindow);
    w->win_ = win;
    w->w_ = width;
    w->h_ = height;
    w->shown_.assign(static_cast<size_t>(width) * height, 0);
    w->eventFd_ = SdlDisplayFd(win);
    gSdl.SDL_StartTextInput();
    return w;
}

void SdlVideoDown() {
    if (gVideoState == 1) gSdl.SDL_QuitSubSystem(SDL_INIT_VIDEO);
    gVideoState = 0;
    gVideoError.clear();
}

SdlWindow::~SdlWindow() {
    if (win_) gSdl.SDL_DestroyWindow(win_);
    // Events of the closed window must not reach a later one.
    gSdl.SDL_PumpEvents();
    gSdl.SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

void SdlWindow::Resize(int width, int height) {
    if (width == w_ && height == h_) return;
    w_ = width;
    h_ = height;
    shown_.assign(static_cast<size_t>(width) * height, 0);
    gSdl.SDL_SetWindowSize(win_, width, height);
}

void SdlWindow::SetTitle(const std::string& title) {
    gSdl.SDL_SetWindowTitle(win_, title.c_str());
}

void SdlWindow::Show(const std::vector<uint32_t>& rgb) {
    // The picture the window already shows is not drawn again (a screen that redraws the
    // same picture on every pass).
    if (rgb.size() != shown_.size() || rgb == shown_) return;
    shown_ = rgb;
    Blit();
}

void SdlWindow::Blit() {
    SDL_Surface* dst = gSdl.SDL_GetWindowSurface(win_);
    if (!dst) return;
    SDL_Surface* src =
        gSdl.SDL_CreateRGBSurfaceWithFormatFrom(shown_.data(), w_, h_, 32, w_ * 4, SDL_PIXELFORMAT_RGB888);
    if (!src) return;
    if (dst->w == w_ && dst->h == h_) {
        gSdl.SDL_UpperBlit(src, nullptr, dst, nullptr);
    } else {
        // A resized window shows the whole picture scaled, in its own proportions.
        double s = std::min(dst->w / static_cast<double>(w_), dst->h / static_cast<double>(h_));
        SDL_Rect r{0, 0, std::max(1, static_cast<int>(w_ * s)), std::max(1, static_cast<int>(h_ * s))};
        r.x = (dst->w - r.w) / 2;
        r.y = (dst->h - r.h) / 2;
        gSdl.SDL_FillRect(dst, nullptr, 0);
        gSdl.SDL_UpperBlitScaled(src, nullptr, dst, &r);
    }
    gSdl.SDL_FreeSurface(src);
    gSdl.SDL_UpdateWindowSurface(win_);
}

bool SdlKeyHeld(int scan) {
    if (!gSdlLoaded) return false;
    int n = 0;
    const Uint8* st = gSdl.SDL_GetKeyboardState(&n);
    auto down = [st, n](SDL_Scancode c) { return st && c < n && st[c] != 0; };
    switch (scan) {
    case kScanEsc: return down(SDL_SCANCODE_ESCAPE);
    case kScanO: return down(SDL_SCANCODE_O);
    case kScanCtrl: return down(SDL_SCANCODE_LCTRL) || down(SDL_SCANCODE_RCTRL);
    case kScanL: return down(SDL_SCANCODE_L);
    case kScanLShift: return down(SDL_SCANCODE_LSHIFT);
    case kScanAlt: return down(SDL_SCANCODE_LALT) || down(SDL_SCANCODE_RALT);
    case kScanHome: return down(SDL_SCANCODE_HOME);
    case kScanUp: return down(SDL_SCANCODE_UP);
    case kScanLeft: return down(SDL_SCANCODE_LEFT);
    case kScanRight: return down(SDL_SCANCODE_RIGHT);
    case kScanDown: return down(SDL_SCANCODE_DOWN);
    default: return false;
    }
}

void SdlWindow::Pump(std::deque<std::string>& keys) {
    bool redraw = false;
    SDL_Event e;
    while (!closed_ && gSdl.SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            // The window is closed, not the program: the screen it showed is left as with
            // its own key, and the run goes on in the terminal.
            closed_ = true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                closed_ = true;
                break;
            }
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                redraw = true;
            break;
        case SDL_KEYDOWN: {
            std::string key = DecodeSdlKey(e.key.keysym.sym, e.key.keysym.mod);
            if (key == "\x03") EndFromWindow();
            if (!key.empty()) keys.push_back(key);
            break;
        }
        case SDL_TEXTINPUT:
            AddTypedText(e.text.text, keys);
            break;
        default:
            break;
        }
    }
    if (redraw && !closed_) Blit();
}

} // namespace k7q
