// The picture viewer: the picture planes in a 24-bit graphics window, and the integer
// colour conversion it uses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace k7q {

// One plane of 10-bit samples, addressed (line, sample); reads outside it give the
// nearest sample inside, so no size can reach past the plane.
struct PlaneRef {
    template <size_t N>
    PlaneRef(const std::vector<std::array<int16_t, N>>& plane) // NOLINT(google-explicit-constructor)
        : base(plane.empty() ? nullptr : plane[0].data()), stride(N), lines(plane.size()) {}
    int At(int line, int sample) const;
    const int16_t* base;
    size_t stride;
    size_t lines;
};

// Control codes the caller may pass in as the key.
inline const std::string kViewClose = "\xFC";   // close the window, draw nothing
inline const std::string kViewNewWin = "\xFD";  // a new window, draw, return at once
inline const std::string kViewDrawEnd = "\xFE"; // draw, give the window up, return
inline const std::string kViewDraw = "\xFF";    // draw, return at once

// 10-bit Y, Cb, Cr to 8-bit R, G, B; matrix 1 is BT.709 (the only one in use).
void YuvToRgb(int Y, int Cb, int Cr, int& R, int& G, int& B, int matrix);
// Shows the picture until a key it does not handle itself; key returns that key,
// upper-cased, with the window left open unless it was Esc.
void Display_MatYuv(PlaneRef Y, PlaneRef Cb, PlaneRef Cr, int nlines, int npix, const std::string& title,
                    std::string& key);
// True while the viewer's window is open between calls.
bool ViewerWindowOpen();

} // namespace k7q
