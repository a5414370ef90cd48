#include "ui/gfxscreen.h"

#include "platform/console.h"
#include "platform/gfx.h"
#include "state/globals.h"
#include "ui/msgline.h"

namespace k7q {

void GfxScreenInit() {
    CursorOn(true);
    // gScrMode is 17 wherever the program sets it: the 640x400 screen with text cells.
    GfxOpen(GfxMode::Pal640x400);
    struct Entry {
        int index;
        uint32_t rgb;
    };
    static constexpr Entry kPalette[] = {
        {1, 0x0000E6},  {4, 0x7D1400},  {7, 0xC8C8C8},  {8, 0x646464},
        {10, 0x00FF00}, {12, 0xE60000}, {14, 0xE6E600}, {15, 0xFFFFFF},
    };
    for (const Entry& e : kPalette) Gfx().SetPalette(e.index, e.rgb);
    Color(7, gBgColor);
    Cls();
    // Running off-screen, or without a font, is said here, where the technician looks.
    ShowNotices();
}

void GfxScreenClose() {
    GfxClose();
}

} // namespace k7q
