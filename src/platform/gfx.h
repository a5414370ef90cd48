// The graphics screen: eye plots, pictures and waveforms.
//
// Drawing goes into an in-memory canvas in one of the three modes the program uses. The
// canvas is shown in an SDL window when a display is there, else it stays off-screen;
// either way each frame the program shows can be written as a PNG file.
//
// While the graphics screen is open in the 640x400 mode, the console's 80x25 cells are
// its text cells: every character printed is drawn into the canvas at once (8x16 glyph,
// colours through the palette), in order with the pixel drawing, and a clear screen
// clears the whole canvas. In the other modes text is drawn with Canvas::PutText by row
// and column. In a window, keys come from the window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace k7q {

// The text a cell of a page holds: the character last drawn there with its colours, or
// ch 0 when none was drawn since the page was cleared or the cell filled over. Off-screen,
// this is what the terminal shows of the graphics screen.
struct TextCell {
    uint8_t ch = 0;
    uint32_t fg = 0, bg = 0;
};

enum class GfxMode {
    Pal640x400, // 256-entry palette, 80x25 text cells, one page
    Ega640x480, // 16 colours, two pages, 80x30 text cells
    Rgb,        // any size, 24 bits per pixel, one page
};

class Canvas {
public:
    Canvas() { SetMode(GfxMode::Pal640x400); }

    // Clears every page, restores the mode's default palette and shows and draws page 0.
    // An Rgb size is kept within 1..4096 by 1..4096.
    void SetMode(GfxMode mode, int width = 0, int height = 0);
    GfxMode Mode() const { return mode_; }
    int Width() const { return w_; }
    int Height() const { return h_; }
    int Pages() const { return static_cast<int>(pages_.size()); }
    int TextRows() const { return h_ / 16; }
    int TextCols() const { return w_ / 8; }

    // Drawing goes to the active page, the visual page is shown; a page that does not
    // exist is refused (false) and nothing changes.
    bool SetPages(int active, int visual);
    int ActivePage() const { return active_; }
    int VisualPage() const { return visual_; }

    // Palette of the indexed modes as 0xRRGGBB: 256 entries at 640x400 (the VGA's
    // power-on colours by default), 16 at 640x480. Other indexes are ignored (Palette
    // gives 0).
    void SetPalette(int index, uint32_t rgb);
    uint32_t Palette(int index) const;
    int PaletteSize() const { return static_cast<int>(palette_.size()); }

    // Colours are palette indexes in the indexed modes and 0xRRGGBB at 24 bits (the top
    // byte is ignored). Points outside the canvas are left out; coordinates are taken
    // within -32768..32767, as the program's own screens ever use them.
    void Clear(uint32_t colour = 0);
    void PSet(int x, int y, uint32_t colour);
    // The colour at a point of the active page; -1 outside the canvas.
    int64_t Point(int x, int y) const;
    void Line(int x0, int y0, int x1, int y1, uint32_t colour);
    // A rectangle between two corners (in any order), its outline or filled.
    void Box(int x0, int y0, int x1, int y1, uint32_t colour, bool fill);
    // Text cell (row, col) from 1, 8x16 pixels: the glyph in fg on bg. Cells outside the
    // canvas are left out.
    void PutChar(int row, int col, uint8_t ch, uint32_t fg, uint32_t bg);
    void PutText(int row, int col, std::string_view text, uint32_t fg, uint32_t bg);
    // The text of a cell of the visual page ({} outside the canvas).
    TextCell TextAt(int row, int col) const;
    // The PC text colour (0-15) nearest to how a colour of this mode shows.
    int TextColour(uint32_t colour) const;

    // What is shown: the visual page as 0xRRGGBB, row by row.
    std::vector<uint32_t> Rgb() const;
    uint32_t RgbAt(int x, int y) const;
    // Moves on with every change, so a presenter can skip frames that are the same.
    uint64_t Version() const { return version_; }

private:
    uint32_t Mask(uint32_t colour) const;
    uint32_t ToRgb(uint32_t v) const;

    GfxMode mode_ = GfxMode::Pal640x400;
    int w_ = 0, h_ = 0;
    std::vector<std::vector<uint32_t>> pages_;
    std::vector<std::vector<TextCell>> text_; // per page, TextRows() x TextCols()
    std::vector<uint32_t> palette_;
    int active_ = 0, visual_ = 0;
    uint64_t version_ = 0;
};

// Where the graphics screen is shown. Auto: a window when DISPLAY or WAYLAND_DISPLAY is
// set and SDL can open its video, else off-screen.
enum class GfxBackend { Auto, Offscreen, Window };
void SetGfxBackend(GfxBackend backend);

// Frames written as dir/frame-0001.png, ... each time a changed picture is shown. The
// default is the directory in K7Q_GFX_PNG, or none; "" turns it off. A relative directory
// is taken from the directory the program was started in.
void SetGfxPngDir(const std::string& dir);
// The last frame file written ("" when none yet).
std::string GfxLastPng();

// Opens the graphics screen in a mode (or changes the mode of the open one) and makes it
// the console's presenter and, in a window, the keyboard; the previous ones come back on
// GfxClose. Returns true when it shows in a window. Off-screen, the previous presenter goes
// on showing the screen's text (the console's cells at 640x400, the text cells drawn on
// the canvas in the other modes, with any message printed meanwhile), and the first
// screen of a run shown on a watched presenter says on the message line that the graphics
// are off-screen and where the frames go (or why none can be written), over what the
// screen drew, as it first looks for a key: for 2 s, or until a key that the notice takes.
bool GfxOpen(GfxMode mode, int width = 0, int height = 0);
// Back to the text console: the terminal (or a test's presenter and keys) again.
void GfxClose();
bool GfxIsOpen();
bool GfxInWindow();
// The canvas of the graphics screen (also while closed; nothing shows it then).
Canvas& Gfx();
// Shows the canvas now, as a key read or a sleep would.
void GfxShow();
// Off-screen only: shows the canvas and says on the message line, until the next key and
// without waiting for one, that what (an eye, a plot) was drawn, and the frame's file.
void GfxTellDrawn(const std::string& what);
// Forgets an open screen without restoring anything (a test's fresh start).
void GfxReset();

// An RGB picture (0xRRGGBB pixels, row by row) as the bytes of a PNG file.
bool EncodePng(int width, int height, const std::vector<uint32_t>& rgb, std::string& bytes,
               std::string& error);
// Writes an RGB picture as a PNG file.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint32_t>& rgb,
              std::string& error);

// An SDL key (keycode and modifier state) as the program's key text: the byte 255 and a
// scan code for extended keys, a control character for Tab, Enter, Esc, Backspace and
// Ctrl+letter; "" for keys whose text comes as typed text or that the program has no use for.
std::string DecodeSdlKey(int32_t sym, uint16_t mod);

} // namespace k7q
