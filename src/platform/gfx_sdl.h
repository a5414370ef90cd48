// The SDL window that shows the graphics screen (used by gfx_screen.cpp only, and by the
// tests of the window).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;

namespace k7q {

class SdlWindow {
public:
    // nullptr (and error says why) when no display can be reached.
    static std::unique_ptr<SdlWindow> Open(int width, int height, std::string& error);
    ~SdlWindow();

    void Resize(int width, int height);
    void SetTitle(const std::string& title);
    // Shows a picture of the window's size (0xRRGGBB pixels), scaled to the window.
    void Show(const std::vector<uint32_t>& rgb);
    // Takes the window's events: keys are appended as key texts; Ctrl+C ends the program.
    // Closing the window from the window manager is noted (Closed()); the events after it
    // are left to the next window.
    void Pump(std::deque<std::string>& keys);
    bool Closed() const { return closed_; }
    SDL_Window* Raw() const { return win_; }
    // The display connection the window's events come on (-1 when it cannot be had): a wait
    // that watches it wakes for them.
    int EventFd() const { return eventFd_; }

private:
    SdlWindow() = default;
    void Blit();

    SDL_Window* win_ = nullptr;
    int w_ = 0, h_ = 0;
    std::vector<uint32_t> shown_;
    bool closed_ = false;
    int eventFd_ = -1;
};

// The display connection of a window; -1 when it cannot be had.
int SdlDisplayFd(SDL_Window* window);

// The held state of a key by its scan code (kScanLeft, ...), from SDL's keyboard state.
bool SdlKeyHeld(int scan);

// The window of the open graphics screen, or nullptr.
SdlWindow* GfxWindowForTests();
// Stops SDL's video (a test that brought up its own display before it goes away).
void SdlVideoDown();

} // namespace k7q
