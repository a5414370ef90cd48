// The 8x16 glyphs of the graphics screen's text cells, read from a PC console font.
//
// The Debian console fonts (console-setup-linux) are PSF files, mostly gzip-compressed,
// whose glyphs are in no fixed order: a Unicode table says which characters each glyph
// shows. We look every code-page-437 byte up in that table.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

namespace k7q {

constexpr int kGlyphW = 8;
constexpr int kGlyphH = 16;

class ConsoleFont {
public:
    // Reads a PSF1 or PSF2 font, gzip-compressed or plain. Only 8x16 fonts fit the cells.
    // On failure the font is left empty and error says why.
    bool Load(const std::string& path, std::string& error);
    bool Parse(const std::vector<uint8_t>& bytes, std::string& error);

    // The 16 rows of the glyph of a code-page-437 byte, bit 7 the leftmost pixel; nullptr
    // when the font has no glyph for it.
    const uint8_t* Glyph(uint8_t ch) const { return have_[ch] ? glyphs_[ch].data() : nullptr; }
    bool Empty() const { return have_.none(); }

private:
    void AddBlockGlyphs();

    std::array<std::array<uint8_t, kGlyphH>, 256> glyphs_{};
    std::bitset<256> have_;
};

// The font of the graphics screen, looked for in the system's console fonts on first use.
// Without one the cells show no glyphs (their background only); this is said once on
// standard error.
const ConsoleFont& GfxFont();
// Tests choose the font (nullptr: look for it again on next use).
void SetGfxFont(const ConsoleFont* font);
// Where the system's font is looked for, in order.
const std::vector<std::string>& GfxFontPaths();

} // namespace k7q
