/*
 * Turns a PSF font file into a table of 8x16 glyphs indexed by code-page-437 byte. Load reads and,
 * if needed, inflates the file, then hands the bytes to Parse, which checks the header, maps
 * Unicode to glyph numbers and copies one glyph per byte; AddBlockGlyphs fills gaps last. GfxFont
 * returns the font set through SetGfxFont, else the first system font that loads, kept in a static
 * for later calls.
 */
#include "platform/psf.h"

#include "platform/files.h"
#include "platform/program.h"
#include "platform/terminal.h"

#include <cstdio>
#include <map>
#include <zlib.h>

namespace k7q {

namespace {

// No console font comes near this; a bigger file is not a font.
constexpr size_t kMaxFontBytes = 4 << 20;

// The caller makes sure that at + 3 is inside b. The top byte is widened to unsigned before the
// shift, as it would otherwise reach the sign bit of an int.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// One UTF-8 character of a PSF2 Unicode table; advances at, 0xFFFFFFFF when malformed.
uint32_t NextUtf8(const std::vector<uint8_t>& b, size_t& at, size_t end) {
    // Read without a check: the caller guarantees at < end.
    uint8_t c = b[at++];
    int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (more < 0) return 0xFFFFFFFF;
    // Keeps the payload bits of the lead byte. For E2 96 88, more is 2 and the mask 0x0F, so u
    // goes 0x2, 0x96, 0x2588.
    uint32_t u = more == 0 ? c : c & (0x3F >> more);
    for (int i = 0; i < more; ++i) {
        // The offending byte is not consumed, so an 0xFE or 0xFF marker after a broken character
        // still reaches Parse.
        if (at >= end || (b[at] & 0xC0) != 0x80) return 0xFFFFFFFF;
        u = u << 6 | (b[at++] & 0x3F);
    }
    return u;
}

} // namespace

bool ConsoleFont::Load(const std::string& path, std::string& error) {
    // Cleared before anything can fail, so that no glyph of an earlier font survives a failed
    // load.
    glyphs_ = {};
    have_.reset();
    std::string file;
    if (const FileRead r = ReadFileBytes(path, file, kMaxFontBytes); !r) {
        error = FileRefusal(path, r);
        return false;
    }
    // Compressed (one gzip member or several) or plain; inflated no further than a font goes.
    std::vector<uint8_t> bytes;
    if (file.size() < 2 || static_cast<uint8_t>(file[0]) != 0x1F || static_cast<uint8_t>(file[1]) != 0x8B) {
        bytes.assign(file.begin(), file.end());
    } else {
        z_stream zs{};
        // Adding 16 to the window bits makes zlib expect a gzip wrapper instead of its own.
        if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) {
            error = path + ": not a readable font file";
            return false;
        }
        zs.next_in = reinterpret_cast<Bytef*>(file.data());
        zs.avail_in = static_cast<uInt>(file.size());
        uint8_t buf[16384];
        int z = Z_OK;
        // Input that stops early ends the loop with an error code other than Z_STREAM_END. The
        // size test lets the output pass the limit by one buffer at most.
        while (z == Z_OK && bytes.size() <= kMaxFontBytes) {
            zs.next_out = buf;
            zs.avail_out = sizeof buf;
            z = inflate(&zs, Z_NO_FLUSH);
            bytes.insert(bytes.end(), buf, buf + (sizeof buf - zs.avail_out));
            // Input left after a finished member is taken as the next one; the reset gives Z_OK,
            // which keeps the loop going.
            if (z == Z_STREAM_END && zs.avail_in > 0) z = inflateReset(&zs);
        }
        // Released before the checks below, as both can return.
        inflateEnd(&zs);
        if (bytes.size() > kMaxFontBytes) {
            error = path + ": too big for a console font";
            return false;
        }
        if (z != Z_STREAM_END) {
            error = path + ": not a readable font file";
            return false;
        }
    }
    if (!Parse(bytes, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool ConsoleFont::Parse(const std::vector<uint8_t>& b, std::string& error) {
    glyphs_ = {};
    have_.reset();
    size_t count = 0, charSize = 0, glyphsAt = 0, height = 0, width = 0;
    bool psf2 = false, hasTable = false;
    if (b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04) {
        count = (b[2] & 0x01) ? 512 : 256;
        hasTable = (b[2] & 0x06) != 0;
        // Rows are 8 pixels wide, one byte each, so the glyph size in bytes is also the height.
        charSize = height = b[3];
        width = 8;
        glyphsAt = 4;
    } else if (b.size() >= 32 && Le32(b, 0) == 0x864AB572) {
        psf2 = true;
        // Taken from the header, so a header longer than 32 bytes is skipped correctly.
        glyphsAt = Le32(b, 8);
        hasTable = (Le32(b, 12) & 1) != 0;
        count = Le32(b, 16);
        charSize = Le32(b, 20);
        height = Le32(b, 24);
        width = Le32(b, 28);
    } else {
        error = "not a PSF font";
        return false;
    }
    // This also guarantees that charSize is 16, not zero, for the division below.
    if (width != kGlyphW || height != kGlyphH || charSize != kGlyphH) {
        error = "glyphs are " + std::to_string(width) + "x" + std::to_string(height) + ", not 8x16";
        return false;
    }
    // The offset is tested first so that the subtraction cannot wrap. Example: 256 glyphs at
    // offset 4 need 4100 bytes; with 4099 the division gives 255 and the font is refused.
    if (count == 0 || count > 65536 || glyphsAt > b.size() || (b.size() - glyphsAt) / charSize < count) {
        error = "the file is cut short";
        return false;
    }
    size_t tableAt = glyphsAt + count * charSize;

    // Unicode -> the first glyph that shows it; sequences of combined characters are
    // of no use to single cells and are skipped.
    std::map<uint32_t, size_t> glyphOf;
    if (hasTable) {
        size_t at = tableAt;
        // The table has one entry per glyph, in glyph order; each pass of this loop consumes the
        // entry of glyph g.
        for (size_t g = 0; g < count && at < b.size(); ++g) {
            bool inSequence = false;
            while (at < b.size()) {
                uint32_t u;
                if (psf2) {
                    if (b[at] == 0xFF) {
                        ++at;
                        break;
                    }
                    if (b[at] == 0xFE) {
                        ++at;
                        // Stays set until the entry ends, because single characters come before
                        // the sequences.
                        inSequence = true;
                        continue;
                    }
                    u = NextUtf8(b, at, b.size());
                } else {
                    if (at + 1 >= b.size()) {
                        // A lone last byte cannot form a 16-bit value; moving to the end stops
                        // both loops.
                        at = b.size();
                        break;
                    }
                    u = b[at] | b[at + 1] << 8;
                    at += 2;
                    if (u == 0xFFFF) break;
                    if (u == 0xFFFE) {
                        inSequence = true;
                        continue;
                    }
                }
                // emplace leaves an existing key alone, which is what makes the first glyph win.
                if (!inSequence && u != 0xFFFFFFFF) glyphOf.emplace(u, g);
            }
        }
    }

    for (int ch = 0; ch < 256; ++ch) {
        size_t g;
        if (hasTable) {
            // Bytes 0 and 0x20 both map to U+0020 and so share a glyph.
            auto it = glyphOf.find(Cp437ToUnicode(static_cast<unsigned char>(ch)));
            if (it == glyphOf.end()) continue;
            g = it->second;
        } else {
            // A font without a table is taken to be in the PC's own order.
            if (static_cast<size_t>(ch) >= count) continue;
            g = ch;
        }
        for (int r = 0; r < kGlyphH; ++r) glyphs_[ch][r] = b[glyphsAt + g * charSize + r];
        have_.set(ch);
    }
    // Has to come before AddBlockGlyphs, which would otherwise make a useless font look usable.
    if (have_.none()) {
        error = "no glyph of the PC character set";
        return false;
    }
    AddBlockGlyphs();
    return true;
}

// The VGA fonts of Debian leave out some shades and half blocks; their shapes are plain
// enough to make here, and screens use them for bars.
void ConsoleFont::AddBlockGlyphs() {
    // A glyph the font brought itself is kept; rowBits gives the byte for each row.
    auto make = [&](uint8_t ch, auto rowBits) {
        if (have_[ch]) return;
        for (int r = 0; r < kGlyphH; ++r) glyphs_[ch][r] = rowBits(r);
        have_.set(ch);
    };
    // Two of eight pixels are set in each row, shifted by two on odd rows; the next two shades set
    // four and six.
    make(0xB0, [](int r) -> uint8_t { return r % 2 ? 0x44 : 0x11; });
    make(0xB1, [](int r) -> uint8_t { return r % 2 ? 0xAA : 0x55; });
    make(0xB2, [](int r) -> uint8_t { return r % 2 ? 0x77 : 0xDD; });
    make(0xDB, [](int) -> uint8_t { return 0xFF; });
    make(0xDC, [](int r) -> uint8_t { return r >= kGlyphH / 2 ? 0xFF : 0x00; });
    // Bit 7 is the leftmost pixel, so 0xF0 fills the left half and 0x0F the right.
    make(0xDD, [](int) -> uint8_t { return 0xF0; });
    make(0xDE, [](int) -> uint8_t { return 0x0F; });
    make(0xDF, [](int r) -> uint8_t { return r < kGlyphH / 2 ? 0xFF : 0x00; });
}

namespace {
// Not owned: the font has to outlive its use here.
const ConsoleFont* gChosenFont = nullptr;
} // namespace

const std::vector<std::string>& GfxFontPaths() {
    // Uni2 has the line-drawing set complete; the others are second choices.
    static const std::vector<std::string> kPaths = {
        "/usr/share/consolefonts/Uni2-VGA16.psf.gz",
        "/usr/share/consolefonts/Uni1-VGA16.psf.gz",
        "/usr/share/consolefonts/Lat15-VGA16.psf.gz",
    };
    return kPaths;
}

const ConsoleFont& GfxFont() {
    if (gChosenFont) return *gChosenFont;
    static ConsoleFont found;
    static bool searched = false;
    if (!searched) {
        // Set before the search, so a failed one is not repeated and its notice is posted once.
        searched = true;
        std::string error, firstError;
        for (const std::string& path : GfxFontPaths()) {
            if (found.Load(path, error)) break;
            // The notice reports why the preferred font failed, not the last one tried.
            if (firstError.empty()) firstError = error;
        }
        if (found.Empty())
            PostNotice("No console font for graphics text (install console-setup-linux): " + firstError);
    }
    return found;
}

void SetGfxFont(const ConsoleFont* font) {
    gChosenFont = font;
}

} // namespace k7q
