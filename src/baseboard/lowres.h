// The low-resolution video and audio menu.
#pragma once

#include <string>

namespace k7q {

void T9b_LowResMenu();
// Writes the picture planes as 8-bit planar Y, Cb, Cr (chroma from the even plane lines)
// into a new file; sizes beyond the planes are refused with a message.
void Yuv_SaveFile(int npix, int nlines, const std::string& file);

} // namespace k7q
