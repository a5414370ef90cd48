/*
 * Shows a picture held as separate Y, Cb and Cr planes, with chroma at half the horizontal rate,
 * in a graphics window. Display_MatYuv picks a full, halved or cropped view, converts each pixel
 * through PlaneRef::At and YuvToRgb, then either returns or handles pan and line keys and redraws.
 * The key argument brings a control code in and takes the last key out, while gWinOpen carries the
 * window from one call to the next.
 */
#include "baseboard/picview.h"

#include "baseboard/tbentry.h"
#include "platform/gfx.h"
#include "state/globals.h"
#include "ui/gfxscreen.h"
#include "ui/msgline.h"
#include "ui/textparse.h"

#include <algorithm>

namespace k7q {

namespace {

constexpr int kMaxW = 1000;
constexpr int kMaxH = 600;
constexpr int kDiv = 226164;

struct Coeffs {
    int rv, gv, gu, bu;
};
constexpr Coeffs kBt709{100902, 29994, 12002, 118894};

// Means that the next call may reuse the window; it can be false while the last picture is still
// up.
bool gWinOpen = false;

int Clamp8(int v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

uint32_t Pixel(int y, int cb, int cr) {
    int r = 0, g = 0, b = 0;
    YuvToRgb(y, cb, cr, r, g, b, 1);
    return 0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

} // namespace

int PlaneRef::At(int line, int sample) const {
    if (base == nullptr || lines == 0) return 0;
    const int l = std::clamp(line, 0, static_cast<int>(lines) - 1);
    const int s = std::clamp(sample, 0, static_cast<int>(stride) - 1);
    return base[static_cast<size_t>(l) * stride + static_cast<size_t>(s)];
}

void YuvToRgb(int Y, int Cb, int Cr, int& R, int& G, int& B, int matrix) {
    (void)matrix; // every caller asks for BT.709
    // Luma and chroma terms share the 65536 scale, so one division serves both. Y = 940 with Cb =
    // Cr = 512 gives 876 * 65536 / 226164, truncated to 253 in all three colours.
    const Coeffs& k = kBt709;
    const int y = (Y - 64) * 65536;
    const int cb = Cb - 512;
    const int cr = Cr - 512;
    R = Clamp8((y + k.rv * cr) / kDiv);
    G = Clamp8((y - k.gv * cr - k.gu * cb) / kDiv);
    B = Clamp8((y + k.bu * cb) / kDiv);
}

bool ViewerWindowOpen() {
    return gWinOpen;
}

void Display_MatYuv(PlaneRef Y, PlaneRef Cb, PlaneRef Cr, int nlines, int npix, const std::string& title,
                    std::string& key) {
    // Only a one-character code counts: an extended key handed back in is no command.
    const std::string ctl = key.size() == 1 && static_cast<uint8_t>(key[0]) >= 0xFC ? key : "";
    if (ctl == kViewClose) {
        if (gWinOpen) GfxScreenClose();
        gWinOpen = false;
        return;
    }
    // Forces GfxOpen below even when the present window has the right size.
    if (ctl == kViewNewWin) gWinOpen = false;
    nlines = std::max(nlines, 0);
    npix = std::max(npix, 0);
    int W = 0, H = 0, scale = 0, lineMode = 2;
    // 720 x 576 fits and is shown whole; 1920 x 1080 is halved to 960 x 540 from its even lines;
    // 2048 x 1080 is still too wide when halved, so a 1000 x 600 part is shown.
    if (nlines <= kMaxH && npix <= kMaxW) {
        W = npix;
        H = nlines;
    } else if (nlines / 2 <= kMaxH && npix / 2 <= kMaxW) {
        W = npix / 2;
        H = nlines / 2;
        scale = 1;
        lineMode = 0;
    } else {
        W = std::min(npix, kMaxW);
        H = std::min(nlines, kMaxH);
        scale = 2;
    }
    if (!gWinOpen || !GfxIsOpen() || Gfx().Mode() != GfxMode::Rgb || Gfx().Width() != W ||
        Gfx().Height() != H) {
        GfxOpen(GfxMode::Rgb, std::max(W, 1), std::max(H, 1));
        gWinOpen = true;
    }
    int panX = 0, panY = 0;
    const bool noWait = ctl == kViewNewWin || ctl == kViewDrawEnd || ctl == kViewDraw;
    for (;;) {
        // Choosing all lines in a halved view turns it into a full-resolution crop in the same
        // window.
        const bool cut = scale == 2 || (scale == 1 && lineMode == 2);
        if (cut) {
            // The pan keys move without checking; the limits are applied here, before drawing. For
            // 1920 x 1080 in a 960 x 540 window they are 960 and 540.
            panY = std::max(std::min(panY, nlines - H), 0);
            panX = std::max(std::min(panX, npix - W), 0);
        }
        Canvas& c = Gfx();
        for (int y = 0; y < H; ++y) {
            int line = y;
            if (scale == 0 && lineMode != 2) line = (y & 0x7FE) + lineMode;
            if (scale == 1 && lineMode != 2) line = 2 * y + lineMode;
            if (cut) line = lineMode == 2 ? panY + y : ((panY + y) & 0x7FE) + lineMode;
            for (int x = 0; x < W; ++x) {
                int yy = 0, cb = 0, cr = 0;
                if (scale == 0) {
                    yy = Y.At(line, x);
                    // An odd pixel lies between two chroma samples and takes their rounded mean: x
                    // = 5 uses samples 2 and 3. The last pixel has no right neighbour and uses
                    // one.
                    if ((x & 1) == 1 && x != W - 1) {
                        cb = (Cb.At(line, x / 2) + Cb.At(line, x / 2 + 1) + 1) / 2;
                        cr = (Cr.At(line, x / 2) + Cr.At(line, x / 2 + 1) + 1) / 2;
                    } else {
                        cb = Cb.At(line, x / 2);
                        cr = Cr.At(line, x / 2);
                    }
                } else if (!cut) {
                    // Two luma samples merge into one pixel, while chroma already has one sample
                    // per pixel: x = 10 takes Y 20 and 21 but Cb 10.
                    yy = (Y.At(line, 2 * x) + Y.At(line, 2 * x + 1) + 1) / 2;
                    cb = Cb.At(line, x);
                    cr = Cr.At(line, x);
                } else {
                    yy = Y.At(line, panX + x);
                    cb = Cb.At(line, (panX + x) / 2);
                    cr = Cr.At(line, (panX + x) / 2);
                }
                c.PSet(x, y, Pixel(yy, cb, cr));
            }
        }
        if (!title.empty()) c.PutText(1, 1, title, 0xFFFFFF, 0);
        GfxShow();
        if (noWait) {
            // The picture stays up, but the next drawing call opens a window afresh.
            if (ctl == kViewDrawEnd) gWinOpen = false;
            return;
        }
        std::string raw;
        WaitKey(raw);
        key = UCaseKey(raw);
        if (key == KeyLeft) {
            panX -= 32;
        } else if (key == KeyRight) {
            panX += 32;
        } else if (key == KeyUp) {
            panY -= 32;
        } else if (key == KeyDown) {
            panY += 32;
        } else if (key == KeyPgUp) {
            panY = 0;
        } else if (key == KeyPgDn) {
            panY = nlines - H;
        } else if (key == KeyHome) {
            panX = 0;
        } else if (key == KeyEnd) {
            panX = npix - W;
        } else if (key == "C") {
            // Also returns to all lines, so a halved 1920 x 1080 view becomes a crop starting at
            // 480, 270.
            panX = npix / 2 - W / 2;
            panY = nlines / 2 - H / 2;
            lineMode = 2;
        } else if (key == "A") {
            lineMode = 2;
        } else if (key == "T") {
            lineMode = 0;
        } else if (key == "B") {
            lineMode = 1;
        } else if (key == " ") {
        } else if (key == KeyEsc) {
            gWinOpen = false;
            GfxScreenClose();
            return;
        } else {
            // Any other key goes back to the caller in key, with the window left open for reuse.
            return;
        }
    }
}

} // namespace k7q
