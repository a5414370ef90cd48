// Closing a window as the window manager does, for the tests of the graphics window.
#pragma once

#include <string>

struct SDL_Window;

namespace k7q::test {

// Sends the window the WM_DELETE_WINDOW message of its WM_PROTOCOLS through the X server,
// as a window manager does when its close button is pressed, and waits until the server
// has passed it on: SDL's next look at its events finds it. "" when sent, else why not.
std::string CloseFromWindowManager(SDL_Window* window);

// Whether a window of that title is on the display DISPLAY names (another process's too).
bool WindowShown(const std::string& title);
// Sends the window of that title a key press and release of an X key name ("Escape"), as the
// server passes on what is typed in it; "" when sent, else why not.
std::string TypeInWindow(const std::string& title, const char* key);

} // namespace k7q::test
