// The graphics screen that plots, pictures and waveforms draw on, and the way back to text.
#pragma once

namespace k7q {

// Switches the console into the graphics screen of the screen mode gScrMode (17: 640x400,
// 80x25 text cells) with the program's palette, cursor on, light grey on gBgColor,
// cleared.
void GfxScreenInit();
// Back to the text console.
void GfxScreenClose();

} // namespace k7q
