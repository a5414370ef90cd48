/*
 * Keeps pages of pixels, each with a matching grid of text cells, and turns them into 24-bit
 * colours for display. SetMode sizes the pages and picks the palette, so it comes before drawing.
 * Drawing, and Point, work on the active page, while Rgb, RgbAt and TextAt read the visual one, so
 * a picture can be built on a hidden page and then shown with SetPages. A pixel holds a palette
 * index, or the colour itself in Rgb mode: Mask brings a colour into that form on the way in, and
 * ToRgb resolves it on the way out. Changes to the picture raise version_.
 */
#include "platform/gfx.h"

#include "platform/psf.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

namespace k7q {

namespace {

// Ends held to this range differ by at most 65535, so the doubled error in Line stays well inside
// an int.
constexpr int kCoordMin = -32768, kCoordMax = 32767;
constexpr int kRgbMaxSide = 4096;

// Scales each 6-bit level to 8 bits, rounded to the nearest: 42 gives (42 * 255 + 31) / 63 = 170,
// and 63 gives 255.
uint32_t Rgb6(int r, int g, int b) {
    auto up = [](int v) { return static_cast<uint32_t>((v * 255 + 31) / 63); };
    return up(r) << 16 | up(g) << 8 | up(b);
}

// The 16 colours of the PC text screen (6-bit DAC values).
constexpr int kEga[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                             {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                             {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                             {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};

// The VGA's power-on 256 colours: the 16 text colours, a grey ramp, then nine rings of
// 24 hues (three brightnesses times three saturations), then black.
std::vector<uint32_t> VgaPalette() {
    std::vector<uint32_t> p;
    for (const auto& c : kEga) p.push_back(Rgb6(c[0], c[1], c[2]));
    for (int v : {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63}) p.push_back(Rgb6(v, v, v));
    // Levels of one ring, from its least to its most of a primary.
    static constexpr int kRings[9][5] = {
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
    };
    for (const auto& a : kRings) {
        // Round the hue circle from blue through magenta, red, yellow, green and cyan.
        for (int i = 0; i < 24; ++i) {
            int seg = i / 4, k = i % 4;
            // One primary moves while the other two stay at lo and hi. Each segment stops a step
            // short of its end, which the next one starts with: in the first ring i = 3 gives (47,
            // 0, 63), i = 4 gives (63, 0, 63) and i = 5 gives (63, 0, 47).
            int up = a[k], down = a[4 - k], lo = a[0], hi = a[4];
            switch (seg) {
            case 0:
                p.push_back(Rgb6(up, lo, hi));
                break;
            case 1:
                p.push_back(Rgb6(hi, lo, down));
                break;
            case 2:
                p.push_back(Rgb6(hi, up, lo));
                break;
            case 3:
                p.push_back(Rgb6(down, hi, lo));
                break;
            case 4:
                p.push_back(Rgb6(lo, hi, up));
                break;
            default:
                p.push_back(Rgb6(lo, down, hi));
                break;
            }
        }
    }
    // 16 + 16 + 9 * 24 makes 248 entries; the last eight are filled with black.
    p.resize(256, 0);
    return p;
}

} // namespace

void Canvas::SetMode(GfxMode mode, int width, int height) {
    mode_ = mode;
    int pages = 1;
    switch (mode) {
    case GfxMode::Pal640x400:
        w_ = 640, h_ = 400;
        palette_ = VgaPalette();
        break;
    case GfxMode::Ega640x480:
        w_ = 640, h_ = 480, pages = 2;
        palette_ = VgaPalette();
        // Only the 16 text colours stay, so Mask wraps colour 17 to 1 here.
        palette_.resize(16);
        break;
    case GfxMode::Rgb:
        w_ = std::clamp(width, 1, kRgbMaxSide);
        h_ = std::clamp(height, 1, kRgbMaxSide);
        palette_.clear();
        break;
    }
    pages_.assign(pages, std::vector<uint32_t>(static_cast<size_t>(w_) * h_, 0));
    text_.assign(pages, std::vector<TextCell>(static_cast<size_t>(TextRows()) * TextCols()));
    // Both go back to page 0, since a page chosen in a mode with two may not exist in the new one.
    active_ = visual_ = 0;
    ++version_;
}

bool Canvas::SetPages(int active, int visual) {
    // One bad number refuses the pair, and neither page changes.
    if (active < 0 || active >= Pages() || visual < 0 || visual >= Pages()) return false;
    active_ = active;
    visual_ = visual;
    ++version_;
    return true;
}

void Canvas::SetPalette(int index, uint32_t rgb) {
    if (index < 0 || index >= PaletteSize()) return;
    palette_[index] = rgb & 0xFFFFFF;
    ++version_;
}

uint32_t Canvas::Palette(int index) const {
    return index >= 0 && index < PaletteSize() ? palette_[index] : 0;
}

uint32_t Canvas::Mask(uint32_t colour) const {
    // The remainder keeps every stored index inside the palette, which ToRgb relies on: it looks
    // the value up without a check.
    return mode_ == GfxMode::Rgb ? colour & 0xFFFFFF : colour % static_cast<uint32_t>(PaletteSize());
}

uint32_t Canvas::ToRgb(uint32_t v) const {
    return mode_ == GfxMode::Rgb ? v : palette_[v];
}

void Canvas::Clear(uint32_t colour) {
    std::fill(pages_[active_].begin(), pages_[active_].end(), Mask(colour));
    std::fill(text_[active_].begin(), text_[active_].end(), TextCell{});
    ++version_;
}

void Canvas::PSet(int x, int y, uint32_t colour) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    pages_[active_][static_cast<size_t>(y) * w_ + x] = Mask(colour);
    ++version_;
}

// Gives the value as stored, an index in the palette modes. The wider signed type keeps -1, for a
// point off the canvas, apart from every colour.
int64_t Canvas::Point(int x, int y) const {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return -1;
    return pages_[active_][static_cast<size_t>(y) * w_ + x];
}

void Canvas::Line(int x0, int y0, int x1, int y1, uint32_t colour) {
    // The clamp keeps a wild coordinate from walking billions of points off the canvas.
    x0 = std::clamp(x0, kCoordMin, kCoordMax), y0 = std::clamp(y0, kCoordMin, kCoordMax);
    x1 = std::clamp(x1, kCoordMin, kCoordMax), y1 = std::clamp(y1, kCoordMin, kCoordMax);
    // Bresenham's line with dy kept negative, so one error term serves all slopes. From (0,0) to
    // (3,1) err starts at 2 and the points are (0,0), (1,0), (2,1), (3,1). Both ends are drawn,
    // and equal ends give one point.
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        PSet(x0, y0, colour);
        if (x0 == x1 && y0 == y1) break;
        int e2 = 2 * err;
        if (e2 >= dy) err += dy, x0 += sx;
        if (e2 <= dx) err += dx, y0 += sy;
    }
    ++version_;
}

// Corners may come in any order and belong to the box. An outline leaves the text cells alone.
void Canvas::Box(int x0, int y0, int x1, int y1, uint32_t colour, bool fill) {
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    if (!fill) {
        Line(x0, y0, x1, y0, colour);
        Line(x0, y1, x1, y1, colour);
        Line(x0, y0, x0, y1, colour);
        Line(x1, y0, x1, y1, colour);
        return;
    }
    // The fill writes straight into the page without PSet's bounds check, so the box is clipped
    // first.
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, w_ - 1), y1 = std::min(y1, h_ - 1);
    if (x0 > x1 || y0 > y1) return;
    uint32_t v = Mask(colour);
    for (int y = y0; y <= y1; ++y)
        std::fill_n(pages_[active_].begin() + static_cast<std::ptrdiff_t>(y) * w_ + x0, x1 - x0 + 1, v);
    // The text of the cells filled over whole is gone; a cell only partly covered still reads.
    for (int r = (y0 + kGlyphH - 1) / kGlyphH; r < std::min((y1 + 1) / kGlyphH, TextRows()); ++r)
        for (int c = (x0 + kGlyphW - 1) / kGlyphW; c < std::min((x1 + 1) / kGlyphW, TextCols()); ++c)
            text_[active_][static_cast<size_t>(r) * TextCols() + c] = TextCell{};
    ++version_;
}

// Rows and columns count from 1. A character whose cell would not fit whole on the canvas is
// dropped.
void Canvas::PutChar(int row, int col, uint8_t ch, uint32_t fg, uint32_t bg) {
    int x0 = (col - 1) * kGlyphW, y0 = (row - 1) * kGlyphH;
    if (row < 1 || col < 1 || x0 + kGlyphW > w_ || y0 + kGlyphH > h_) return;
    const uint8_t* glyph = GfxFont().Glyph(ch);
    uint32_t f = Mask(fg), b = Mask(bg);
    for (int r = 0; r < kGlyphH; ++r) {
        uint32_t* px = &pages_[active_][static_cast<size_t>(y0 + r) * w_ + x0];
        uint8_t bits = glyph ? glyph[r] : 0;
        // The top bit is the leftmost pixel. With no glyph the cell is painted in the background
        // colour, yet its character is still recorded below.
        for (int c = 0; c < kGlyphW; ++c) px[c] = (bits & (0x80 >> c)) ? f : b;
    }
    text_[active_][static_cast<size_t>(row - 1) * TextCols() + (col - 1)] = TextCell{ch, f, b};
    ++version_;
}

TextCell Canvas::TextAt(int row, int col) const {
    if (row < 1 || col < 1 || row > TextRows() || col > TextCols()) return {};
    return text_[visual_][static_cast<size_t>(row - 1) * TextCols() + (col - 1)];
}

// Picks the nearest text colour by squared distance over red, green and blue, measured against the
// fixed table and not the current palette. In Rgb mode 0x808080 gives 7, as 170 is 42 away and 85
// is 43. On a tie the lower number wins.
int Canvas::TextColour(uint32_t colour) const {
    const uint32_t rgb = ToRgb(Mask(colour));
    int best = 0;
    long bestDist = -1;
    for (int i = 0; i < 16; ++i) {
        const uint32_t e = Rgb6(kEga[i][0], kEga[i][1], kEga[i][2]);
        long dist = 0;
        for (int shift : {16, 8, 0}) {
            const long d = static_cast<long>(rgb >> shift & 0xFF) - static_cast<long>(e >> shift & 0xFF);
            dist += d * d;
        }
        if (bestDist < 0 || dist < bestDist) best = i, bestDist = dist;
    }
    return best;
}

// The text stays on its row: what runs past the right edge is dropped by PutChar, not wrapped.
void Canvas::PutText(int row, int col, std::string_view text, uint32_t fg, uint32_t bg) {
    for (char c : text) PutChar(row, col++, static_cast<uint8_t>(c), fg, bg);
}

std::vector<uint32_t> Canvas::Rgb() const {
    const auto& page = pages_[visual_];
    std::vector<uint32_t> out(page.size());
    std::transform(page.begin(), page.end(), out.begin(), [&](uint32_t v) { return ToRgb(v); });
    return out;
}

uint32_t Canvas::RgbAt(int x, int y) const {
    // Off the canvas the answer is 0, the same as a black pixel.
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return 0;
    return ToRgb(pages_[visual_][static_cast<size_t>(y) * w_ + x]);
}

} // namespace k7q
