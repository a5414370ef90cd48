#include "platform/gfx.h"

#include "platform/gfx_sdl.h"
#include "platform/psf.h"
#include "support/fixture.h"
#include "support/xvfb.h"

#include <SDL.h>
#include <bit>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <png.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

namespace k7q::test {
namespace {

namespace fs = std::filesystem;

struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    uint32_t At(int x, int y) const {
        size_t i = (static_cast<size_t>(y) * w + x) * 3;
        return rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2];
    }
};

Picture ReadPng(const std::string& path) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    Picture p;
    if (!png_image_begin_read_from_file(&img, path.c_str())) {
        ADD_FAILURE() << "cannot read " << path;
        return p;
    }
    img.format = PNG_FORMAT_RGB;
    p.w = static_cast<int>(img.width);
    p.h = static_cast<int>(img.height);
    p.rgb.resize(PNG_IMAGE_SIZE(img));
    EXPECT_TRUE(png_image_finish_read(&img, nullptr, p.rgb.data(), 0, nullptr));
    return p;
}

class GfxTest : public K7qTest {
protected:
    void SetUp() override {
        K7qTest::SetUp();
        pngDir = tmp / "frames";
        SetGfxPngDir(pngDir.string());
    }
    void TearDown() override {
        GfxClose();
        K7qTest::TearDown();
    }
    static const ConsoleFont& SystemFont() {
        const ConsoleFont& f = GfxFont();
        EXPECT_FALSE(f.Empty()) << "no console font: install console-setup-linux (scripts/deps.sh does)";
        return f;
    }
    fs::path pngDir;
};

// --- canvas -------------------------------------------------------------------------

TEST_F(GfxTest, ModesHaveTheirSizesPagesAndPalettes) {
    struct Case {
        GfxMode mode;
        int w, h, reqW, reqH, pages, palette, textRows;
    };
    const Case cases[] = {
        {GfxMode::Pal640x400, 640, 400, 0, 0, 1, 256, 25},
        {GfxMode::Ega640x480, 640, 480, 0, 0, 2, 16, 30},
        {GfxMode::Rgb, 960, 540, 960, 540, 1, 0, 33},
        {GfxMode::Rgb, 1, 4096, -5, 100000, 1, 0, 256}, // absurd sizes are kept in bounds
    };
    Canvas c;
    for (const Case& k : cases) {
        c.SetMode(k.mode, k.reqW, k.reqH);
        EXPECT_EQ(c.Width(), k.w);
        EXPECT_EQ(c.Height(), k.h);
        EXPECT_EQ(c.Pages(), k.pages);
        EXPECT_EQ(c.PaletteSize(), k.palette);
        EXPECT_EQ(c.TextRows(), k.textRows);
    }
}

TEST_F(GfxTest, DefaultPaletteIsTheVgaPowerOnOne) {
    Canvas c;
    struct Case {
        int index;
        uint32_t rgb;
    };
    // text colours, the grey ramp's ends, the first hue ring's primaries, the black tail
    const Case cases[] = {{0, 0x000000},   {1, 0x0000AA},   {6, 0xAA5500},   {7, 0xAAAAAA},  {8, 0x555555},
                          {14, 0xFFFF55},  {15, 0xFFFFFF},  {16, 0x000000},  {31, 0xFFFFFF}, {32, 0x0000FF},
                          {40, 0xFF0000},  {44, 0xFFFF00},  {48, 0x00FF00},  {52, 0x00FFFF}, {104, 0x000071},
                          {176, 0x000041}, {247, 0x2D3141}, {248, 0x000000}, {255, 0x000000}};
    for (const Case& k : cases) EXPECT_EQ(c.Palette(k.index), k.rgb) << "entry " << k.index;
    c.SetPalette(300, 0x123456); // no such entry: nothing happens
    c.SetPalette(-1, 0x123456);
    EXPECT_EQ(c.Palette(300), 0u);
    c.SetPalette(7, 0xFFC8C8C8); // only the RGB part counts
    EXPECT_EQ(c.Palette(7), 0xC8C8C8u);
}

TEST_F(GfxTest, LinesAndBoxesIncludeTheirEndsAndStayInsideTheCanvas) {
    Canvas c;
    c.Line(20, 20, 10, 10, 12);
    EXPECT_EQ(c.Point(10, 10), 12);
    EXPECT_EQ(c.Point(20, 20), 12);
    EXPECT_EQ(c.Point(15, 15), 12);
    EXPECT_EQ(c.Point(15, 14), 0);
    c.Box(100, 50, 50, 80, 14, false); // corners in any order
    for (auto [x, y] : {std::pair{50, 50}, {100, 50}, {50, 80}, {100, 80}, {75, 50}, {50, 65}})
        EXPECT_EQ(c.Point(x, y), 14) << x << "," << y;
    EXPECT_EQ(c.Point(75, 65), 0); // the outline leaves the inside alone
    c.Box(600, 380, 5000, 5000, 10, true);
    EXPECT_EQ(c.Point(639, 399), 10);
    EXPECT_EQ(c.Point(599, 399), 0);
    c.Box(700, 10, 800, 20, 10, true);      // wholly off the canvas
    c.Line(-100000000, 5, 100000000, 5, 9); // wild ends: bounded, and the visible part drawn
    EXPECT_EQ(c.Point(0, 5), 9);
    EXPECT_EQ(c.Point(639, 5), 9);
    c.PSet(640, 0, 3);
    c.PSet(-1, 0, 3);
    EXPECT_EQ(c.Point(640, 0), -1);
    EXPECT_EQ(c.Point(0, -1), -1);
    c.PSet(1, 1, 0x10F); // indexes wrap to the palette size
    EXPECT_EQ(c.Point(1, 1), 0x0F);
}

TEST_F(GfxTest, SixteenColourModeDrawsOnOnePageWhileShowingTheOther) {
    ASSERT_FALSE(GfxOpen(GfxMode::Ega640x480));
    Canvas& g = Gfx();
    ASSERT_TRUE(g.SetPages(1, 1));
    g.Clear(1);
    Inkey(); // a key read shows the frame
    ASSERT_TRUE(g.SetPages(0, 1));
    g.Clear(0);
    g.Box(5, 16, 518, 145, 15, false);
    EXPECT_EQ(g.RgbAt(5, 16), 0x0000AAu) << "page 1 is still shown";
    EXPECT_EQ(g.Point(5, 16), 15) << "page 0 is drawn";
    EXPECT_FALSE(g.SetPages(2, 0));
    EXPECT_EQ(g.ActivePage(), 0);
    ASSERT_TRUE(g.SetPages(1, 0)); // flip
    Inkey();
    Picture p = ReadPng(GfxLastPng());
    ASSERT_EQ(p.w, 640);
    ASSERT_EQ(p.h, 480);
    EXPECT_EQ(p.At(5, 16), 0xFFFFFFu);
    EXPECT_EQ(p.At(518, 145), 0xFFFFFFu);
    EXPECT_EQ(p.At(6, 17), 0x000000u);
    EXPECT_EQ(p.At(600, 300), 0x000000u);
    EXPECT_EQ(std::distance(fs::directory_iterator(pngDir), fs::directory_iterator()), 2);
}

TEST_F(GfxTest, RgbModeTakesColoursAsTheyAre) {
    GfxOpen(GfxMode::Rgb, 352, 288);
    Gfx().PSet(351, 287, 0xFF123456); // the alpha byte of a 32-bit colour is ignored
    Gfx().PutText(1, 1, "T", 0xFFFFFF, 0x000080);
    GfxShow();
    Picture p = ReadPng(GfxLastPng());
    ASSERT_EQ(p.w, 352);
    EXPECT_EQ(p.At(351, 287), 0x123456u);
    EXPECT_EQ(p.At(0, 0), 0x000080u);
}

// --- font ---------------------------------------------------------------------------

// A small font: glyph g has every row = g. Glyph 1 shows U+2500 (CP437 0xC4), glyph 2
// U+0041 and U+0391, glyph 3 only a sequence (of no use to a cell).
std::vector<uint8_t> TinyFont(bool psf2) {
    std::vector<uint8_t> b;
    auto le32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    const int count = 4;
    if (psf2) {
        le32(0x864AB572), le32(0), le32(32), le32(1), le32(count), le32(16), le32(16), le32(8);
    } else {
        b = {0x36, 0x04, 0x02, 16};
    }
    for (int g = 0; g < (psf2 ? count : 256); ++g) b.insert(b.end(), 16, static_cast<uint8_t>(g));
    std::vector<std::vector<uint32_t>> table = {{}, {0x2500}, {0x41, 0x391}, {}};
    for (int g = 0; g < (psf2 ? count : 256); ++g) {
        auto put = [&](uint32_t u) {
            if (!psf2) {
                b.push_back(u & 0xFF), b.push_back(u >> 8);
            } else if (u < 0x80) {
                b.push_back(static_cast<uint8_t>(u));
            } else if (u < 0x800) {
                b.push_back(0xC0 | u >> 6), b.push_back(0x80 | (u & 0x3F));
            } else {
                b.push_back(0xE0 | u >> 12), b.push_back(0x80 | (u >> 6 & 0x3F)),
                    b.push_back(0x80 | (u & 0x3F));
            }
        };
        if (g < count)
            for (uint32_t u : table[g]) put(u);
        if (g == 3) {
            psf2 ? b.push_back(0xFE) : (put(0xFFFE), void());
            put(0x42), put(0x301);
        }
        psf2 ? b.push_back(0xFF) : (put(0xFFFF), void());
    }
    return b;
}

TEST_F(GfxTest, FontGlyphsAreFoundThroughTheUnicodeTable) {
    for (bool psf2 : {false, true}) {
        SCOPED_TRACE(psf2 ? "PSF2" : "PSF1");
        ConsoleFont f;
        std::string error;
        ASSERT_TRUE(f.Parse(TinyFont(psf2), error)) << error;
        ASSERT_NE(f.Glyph(0xC4), nullptr);
        EXPECT_EQ(f.Glyph(0xC4)[5], 1);
        ASSERT_NE(f.Glyph('A'), nullptr);
        EXPECT_EQ(f.Glyph('A')[0], 2);
        EXPECT_EQ(f.Glyph('B'), nullptr) << "a sequence is not a glyph of its first character";
        ASSERT_NE(f.Glyph(0xDF), nullptr) << "the upper half block is made when the font lacks it";
        EXPECT_EQ(f.Glyph(0xDF)[0], 0xFF);
        EXPECT_EQ(f.Glyph(0xDF)[15], 0x00);
    }
}

TEST_F(GfxTest, BadFontFilesAreRefusedWithAReason) {
    std::vector<uint8_t> small = TinyFont(false);
    small[3] = 8; // 8x8 glyphs do not fit the cells
    std::vector<uint8_t> cut = TinyFont(false);
    cut.resize(1000);
    std::vector<uint8_t> huge = TinyFont(true);
    huge[16] = huge[17] = huge[18] = 0x7F; // glyph count far beyond the file
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"empty", {}, "not a PSF font"}, {"text", {'h', 'e', 'l', 'l', 'o'}, "not a PSF font"},
        {"8x8", small, "not 8x16"},      {"cut", cut, "cut short"},
        {"count", huge, "cut short"},
    };
    for (const Case& k : cases) {
        ConsoleFont f;
        std::string error;
        EXPECT_FALSE(f.Parse(k.bytes, error)) << k.name;
        EXPECT_NE(error.find(k.reason), std::string::npos) << k.name << ": " << error;
        EXPECT_TRUE(f.Empty()) << k.name;
    }
    ConsoleFont f;
    std::string error;
    EXPECT_FALSE(f.Load((tmp / "none.psf.gz").string(), error));
    EXPECT_NE(error.find("none.psf.gz: not found"), std::string::npos);
}

// The bytes as one gzip member.
std::string GzipMember(const std::vector<uint8_t>& bytes) {
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&zs, static_cast<uLong>(bytes.size())), '\0');
    zs.next_in = const_cast<Bytef*>(bytes.data());
    zs.avail_in = static_cast<uInt>(bytes.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

TEST_F(GfxTest, AGzipFontIsReadWholeAcrossItsMembers) {
    // A compressed font may come as several gzip members one after the other (as the
    // members of a concatenation or a parallel compressor): the font is all of them.
    const std::vector<uint8_t> font = TinyFont(false);
    auto part = [&](size_t from, size_t to) {
        return GzipMember(std::vector<uint8_t>(font.begin() + static_cast<std::ptrdiff_t>(from),
                                               font.begin() + static_cast<std::ptrdiff_t>(to)));
    };
    const size_t n = font.size();
    const std::string whole = part(0, n), three = part(0, 3) + part(3, n / 2) + part(n / 2, n);
    struct Case {
        const char* name;
        std::string file;
        const char* reason; // nullptr: read
    };
    const Case cases[] = {
        {"one member", whole, nullptr},
        {"three members", three, nullptr},
        {"a member and an empty one", whole + part(0, 0), nullptr},
        {"the last member cut short", three.substr(0, three.size() - 6), "not a readable font file"},
        {"a member and then rubbish", whole + "rubbish!", "not a readable font file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = tmp / "font.psf.gz";
        std::ofstream(path, std::ios::binary) << c.file;
        ConsoleFont f;
        std::string error;
        const bool read = f.Load(path.string(), error);
        if (!c.reason) {
            EXPECT_TRUE(read) << error;
            EXPECT_TRUE(f.Glyph('A') && f.Glyph('A')[0] == 2);
            EXPECT_TRUE(f.Glyph(0xC4) && f.Glyph(0xC4)[15] == 1);
        } else {
            EXPECT_FALSE(read);
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
            EXPECT_TRUE(f.Empty());
        }
    }
}

TEST_F(GfxTest, WithoutAFontTextCellsShowTheirBackgroundOnly) {
    ConsoleFont none;
    SetGfxFont(&none);
    GfxOpen(GfxMode::Pal640x400);
    Color(15, 1);
    Cls();
    Print("AB\xC4");
    Inkey();
    for (int x = 0; x < 24; ++x)
        for (int y = 0; y < 16; ++y) ASSERT_EQ(Gfx().RgbAt(x, y), 0x0000AAu);
    SetGfxFont(nullptr);
}

TEST_F(GfxTest, SystemFontHasTheLineDrawingSet) {
    const ConsoleFont& f = SystemFont();
    for (int ch : {int{'A'}, int{'z'}, int{'0'}, 0xB3, 0xC4, 0xDA, 0xBF, 0xC0, 0xD9, 0xC5, 0xDB, 0xB0, 0xF8})
        EXPECT_NE(f.Glyph(static_cast<uint8_t>(ch)), nullptr) << std::hex << ch;
}

// --- the screen: console text in the cells, frames as PNG ------------------------------

TEST_F(GfxTest, TextCellsLinesAndBoxesLandInThePngFrame) {
    const ConsoleFont& font = SystemFont();
    GfxOpen(GfxMode::Pal640x400);
    Canvas& g = Gfx();
    g.SetPalette(14, 0xE6E600);
    g.SetPalette(1, 0x0000E6);
    Color(7, 0);
    Cls();
    Locate(3, 10);
    Color(14, 1);
    Print("A\xC4\xB3");
    g.Line(0, 399, 639, 0, 10);
    g.Box(320, 200, 400, 260, 12, false);
    SleepMs(10); // a sleep shows the frame as a key read does
    std::string path = GfxLastPng();
    ASSERT_EQ(path, (pngDir / "frame-0001.png").string());
    Picture p = ReadPng(path);
    ASSERT_EQ(p.w, 640);
    ASSERT_EQ(p.h, 400);

    // The 'A' at row 3, column 10: exactly its glyph's bits in yellow, the rest blue.
    const int x0 = 9 * 8, y0 = 2 * 16;
    int lit = 0, bits = 0;
    for (int r = 0; r < 16; ++r) {
        bits += std::popcount(font.Glyph('A')[r]);
        for (int c = 0; c < 8; ++c) {
            uint32_t px = p.At(x0 + c, y0 + r);
            bool on = font.Glyph('A')[r] & (0x80 >> c);
            EXPECT_EQ(px, on ? 0xE6E600u : 0x0000E6u) << r << "," << c;
            lit += on;
        }
    }
    EXPECT_GT(lit, 10);
    // The horizontal line character fills a whole glyph row of its cell.
    int lineRow = -1;
    for (int r = 0; r < 16; ++r)
        if (font.Glyph(0xC4)[r] == 0xFF) lineRow = r;
    ASSERT_GE(lineRow, 0);
    for (int c = 0; c < 8; ++c) EXPECT_EQ(p.At(x0 + 8 + c, y0 + lineRow), 0xE6E600u);
    // The vertical one runs through every row of its cell in one column.
    int col = -1;
    for (int c = 0; c < 8; ++c)
        if (p.At(x0 + 16 + c, y0) == 0xE6E600u) col = c;
    ASSERT_GE(col, 0);
    for (int r = 0; r < 16; ++r) EXPECT_EQ(p.At(x0 + 16 + col, y0 + r), 0xE6E600u);

    EXPECT_EQ(p.At(0, 399), 0x55FF55u); // the line's ends, in the default light green
    EXPECT_EQ(p.At(639, 0), 0x55FF55u);
    EXPECT_EQ(p.At(320, 200), 0xFF5555u); // box corners
    EXPECT_EQ(p.At(400, 260), 0xFF5555u);
    EXPECT_EQ(p.At(360, 210), 0x000000u);
}

TEST_F(GfxTest, TextAndPixelsLandInTheOrderTheyWereDrawn) {
    GfxOpen(GfxMode::Pal640x400);
    Canvas& g = Gfx();
    Color(7, 1);
    Cls();
    g.Box(0, 200, 639, 300, 14, true); // after the clear: it stays
    Locate(1, 1);
    g.PSet(3, 3, 14);
    Print(" "); // printed over a pixel: the cell's background wins
    Inkey();
    EXPECT_EQ(g.RgbAt(320, 250), 0xFFFF55u);
    EXPECT_EQ(g.RgbAt(3, 3), 0x0000AAu);
    Cls(); // a clear clears the pixels too, although no cell changes
    Inkey();
    EXPECT_EQ(g.RgbAt(320, 250), 0x0000AAu);
}

TEST_F(GfxTest, FramesAreWrittenOnlyWhenThePictureChanged) {
    GfxOpen(GfxMode::Pal640x400);
    Inkey();
    Inkey();
    SleepMs(10);
    EXPECT_EQ(GfxLastPng(), (pngDir / "frame-0001.png").string());
    Gfx().PSet(1, 1, 15);
    Gfx().PSet(1, 1, 0); // drawn, but the same picture again
    Inkey();
    EXPECT_EQ(GfxLastPng(), (pngDir / "frame-0001.png").string());
    Gfx().PSet(1, 1, 15);
    Inkey();
    EXPECT_EQ(GfxLastPng(), (pngDir / "frame-0002.png").string());
}

TEST_F(GfxTest, ARunGoesOnAfterTheFramesAlreadyThereAndWritesOverNone) {
    fs::create_directories(pngDir);
    // An earlier run's frames, and names that are no frame of a run.
    for (const char* name : {"frame-0002.png", "frame-0007.png", "frame-12a.png", "frame-.png",
                             "frame-123456789012.png", "frame-0040.png.txt", "Frame-0050.png"})
        std::ofstream(pngDir / name) << name;
    auto untouched = [&] {
        for (const char* name : {"frame-0002.png", "frame-0007.png", "frame-0009.png", "Frame-0050.png"}) {
            std::ifstream in(pngDir / name);
            std::string text;
            std::getline(in, text);
            EXPECT_EQ(text, name) << "written over";
        }
    };
    GfxOpen(GfxMode::Pal640x400);
    Inkey();
    EXPECT_EQ(GfxLastPng(), (pngDir / "frame-0008.png").string());
    // Another copy of the program writes the next number meanwhile.
    std::ofstream(pngDir / "frame-0009.png") << "frame-0009.png";
    Gfx().PSet(1, 1, 15);
    Inkey();
    EXPECT_EQ(GfxLastPng(), (pngDir / "frame-0010.png").string());
    untouched();
    GfxClose();

    // The next run.
    GfxReset();
    SetGfxPngDir(pngDir.string());
    GfxOpen(GfxMode::Pal640x400);
    Inkey();
    EXPECT_EQ(GfxLastPng(), (pngDir / "frame-0011.png").string());
    untouched();
}

// Two copies of the program writing frames into one directory at once: each number goes to
// one of them, and every frame of both is kept.
TEST_F(GfxTest, TwoCopiesWritingFramesIntoOneDirectoryKeepEveryFrame) {
    constexpr int kFrames = 80;
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    // Each copy draws its own frames: a column for the copy, a row for the frame.
    auto draw = [&](int copy) {
        char c = 0;
        if (::read(go[0], &c, 1) != 1) return false;
        GfxOpen(GfxMode::Pal640x400);
        for (int i = 0; i < kFrames; ++i) {
            Gfx().PSet(copy, i, 15);
            Inkey();
        }
        GfxClose();
        return true;
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(draw(1) ? 0 : 1);
    ASSERT_EQ(::write(go[1], "xx", 2), 2);
    EXPECT_TRUE(draw(0));
    int status = -1;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(go[0]);
    ::close(go[1]);
    // Every frame is there once: the last row each copy had drawn when it was written.
    std::vector<std::vector<int>> seen(2);
    int files = 0;
    for (const auto& e : fs::directory_iterator(pngDir)) {
        ++files;
        const std::string name = e.path().filename().string();
        ASSERT_TRUE(name.starts_with("frame-") && name.ends_with(".png")) << name;
        const Picture p = ReadPng(e.path().string());
        for (int copy = 0; copy < 2; ++copy) {
            if (p.At(copy, 0) == 0) continue;
            int last = 0;
            while (last + 1 < kFrames && p.At(copy, last + 1) != 0) ++last;
            seen[static_cast<size_t>(copy)].push_back(last);
        }
    }
    EXPECT_EQ(files, 2 * kFrames);
    for (auto& rows : seen) {
        std::sort(rows.begin(), rows.end());
        std::vector<int> all(kFrames);
        for (int i = 0; i < kFrames; ++i) all[static_cast<size_t>(i)] = i;
        EXPECT_EQ(rows, all);
    }
}

TEST_F(GfxTest, AnUnwritableFrameDirectoryStopsTheFramesButNotTheScreen) {
    // A file in the way, a dangling link (a share not mounted), a folder on the way one.
    std::ofstream(tmp / "afile") << "x";
    fs::create_symlink(tmp / "nomount", tmp / "share");
    const std::string cases[] = {"afile", "share", "share/frames"};
    for (const std::string& dir : cases) {
        SCOPED_TRACE(dir);
        GfxReset();
        SetGfxPngDir((tmp / dir).string());
        GfxOpen(GfxMode::Pal640x400);
        Cls();
        Print("still here");
        Inkey();
        EXPECT_EQ(GfxLastPng(), "");
        EXPECT_EQ(Row(1).substr(0, 10), "still here");
        // Said once, for the message line rather than into the middle of the terminal.
        Gfx().PSet(1, 1, 15);
        Inkey();
        const auto notices = TakeNotices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].rfind("Graphics frames not written: cannot write " + (tmp / dir).string() +
                                       "/frame-0001.png (",
                                   0),
                  0u)
            << notices[0];
        GfxClose();
    }
    EXPECT_FALSE(fs::exists(tmp / "nomount"));
}

// Past the last number a frame name holds, no further frame is placed: said once, never a
// name the next run would not count.
TEST_F(GfxTest, NoFrameIsWrittenPastTheLastFrameNumber) {
    fs::create_directories(pngDir);
    std::ofstream(pngDir / "frame-99999999.png") << "x";
    GfxOpen(GfxMode::Pal640x400);
    Print("still here");
    Inkey();
    Gfx().PSet(1, 1, 15);
    Inkey();
    EXPECT_EQ(GfxLastPng(), "");
    EXPECT_EQ(Row(1).substr(0, 10), "still here");
    EXPECT_EQ(std::distance(fs::directory_iterator(pngDir), fs::directory_iterator{}), 1);
    const auto notices = TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "Graphics frames not written: no frame number left in " + pngDir.string());
}

TEST_F(GfxTest, OffScreenTheKeysAndTheEarlierPresenterStayAndCloseRestoresIt) {
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    keys.Type("x");
    EXPECT_FALSE(GfxOpen(GfxMode::Pal640x400));
    EXPECT_TRUE(GfxIsOpen());
    EXPECT_EQ(&CurrentKeyboard(), &keys);
    EXPECT_NE(CurrentConsolePresenter(), &rec);
    Print("shown");
    EXPECT_EQ(Inkey(), "x");
    ASSERT_FALSE(rec.frames.empty()) << "the text still reaches the earlier presenter";
    EXPECT_EQ(rec.frames.back().con.RowText(1).substr(0, 5), "shown");
    GfxClose();
    EXPECT_FALSE(GfxIsOpen());
    EXPECT_EQ(CurrentConsolePresenter(), &rec);
    EXPECT_EQ(&CurrentKeyboard(), &keys);
    GfxClose(); // twice is harmless
}

TEST_F(GfxTest, ResetWithTheScreenOpenLeavesNothingPointingAtIt) {
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    GfxOpen(GfxMode::Pal640x400);
    ConsolePresenter* screen = CurrentConsolePresenter();
    GfxReset();
    EXPECT_NE(CurrentConsolePresenter(), screen);
    EXPECT_EQ(&CurrentKeyboard(), &keys);
    // Opened again at once, it must not take itself for the presenter before it: showing
    // would call itself for ever.
    GfxOpen(GfxMode::Pal640x400);
    Print("no loop");
    EXPECT_EQ(Inkey(), "");
    GfxClose();
    EXPECT_NE(CurrentConsolePresenter(), screen);
}

TEST_F(GfxTest, TextCellsRememberWhatWasDrawnUntilClearedOrFilledOver) {
    Canvas c;
    c.SetMode(GfxMode::Ega640x480);
    c.PutText(2, 3, "Lin", 15, 0);
    EXPECT_EQ(c.TextAt(2, 3).ch, 'L');
    EXPECT_EQ(c.TextAt(2, 5).fg, 15u);
    EXPECT_EQ(c.TextAt(2, 6).ch, 0) << "never drawn";
    EXPECT_EQ(c.TextAt(31, 1).ch, 0) << "outside";
    c.PSet(17, 20, 12); // a trace through a cell leaves its text readable
    EXPECT_EQ(c.TextAt(2, 3).ch, 'L');
    // A fill covering cell (2,4) whole and (2,3) only in part.
    c.Box(20, 16, 31, 31, 0, true);
    EXPECT_EQ(c.TextAt(2, 3).ch, 'L');
    EXPECT_EQ(c.TextAt(2, 4).ch, 0);
    EXPECT_EQ(c.TextAt(2, 5).ch, 'n');
    // Each page keeps its own: drawing and clearing page 1 leaves page 0 as it was.
    c.SetPages(1, 0);
    c.PutText(2, 1, "X", 15, 0);
    c.Clear(0);
    EXPECT_EQ(c.TextAt(2, 3).ch, 'L');
    c.SetPages(0, 0);
    c.Clear(0);
    EXPECT_EQ(c.TextAt(2, 3).ch, 0);
    // At 24 bits a colour reads as the nearest text colour.
    c.SetMode(GfxMode::Rgb, 100, 40);
    c.PutText(1, 1, "ab", 0xFFC8C8C8, 0x0000E6);
    EXPECT_EQ(c.TextColour(c.TextAt(1, 1).fg), 7);
    EXPECT_EQ(c.TextColour(c.TextAt(1, 1).bg), 1);
    EXPECT_EQ(c.TextColour(0xFFFFFF), 15);
}

// --- without a display --------------------------------------------------------------

// A screen a person watches, as the terminal is.
class WatchedRecorder : public ScreenRecorder {
public:
    bool Live() const override { return true; }
    // How many frames show the text on the row.
    int Count(int row, const std::string& text) const {
        int n = 0;
        for (const auto& f : frames) n += f.con.RowText(row).find(text) != std::string::npos;
        return n;
    }
    std::string LastRow(int row) const { return frames.empty() ? "" : frames.back().con.RowText(row); }
};

class NoDisplayTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
            const char* v = std::getenv(name);
            saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
            ::unsetenv(name);
        }
        SetGfxBackend(GfxBackend::Auto);
        SetConsolePresenter(&rec);
    }
    void TearDown() override {
        GfxClose();
        SetConsolePresenter(nullptr);
        SetStartDir("");
        for (const auto& [name, v] : saved_)
            if (v) ::setenv(name.c_str(), v->c_str(), 1);
        GfxTest::TearDown();
    }
    // Opens a 640x400 screen with frames going to dir, lets it draw and wait for a key, and
    // gives the message row that holds the off-screen notice, trailing blanks cut ("" when
    // no such row was shown).
    std::string NoticeRowWithFramesIn(const std::string& dir);
    WatchedRecorder rec;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

constexpr char kOffScreen[] = "No display: graphics shown off-screen";

std::string NoDisplayTest::NoticeRowWithFramesIn(const std::string& dir) {
    SetGfxPngDir(dir);
    GfxOpen(GfxMode::Pal640x400);
    Print("x");
    Inkey();
    const auto* f = rec.FindRow(24, kOffScreen);
    if (!f) return "";
    std::string row = f->con.RowText(24);
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

TEST_F(NoDisplayTest, EveryModeKeepsItsTextInTheTerminalAndTheNoticeComesOnce) {
    // The 640x400 screen: the console's own text.
    EXPECT_FALSE(GfxOpen(GfxMode::Pal640x400));
    EXPECT_EQ(rec.Count(24, kOffScreen), 0) << "not before the screen has drawn";
    Cls();
    Locate(3, 5);
    Print("LCH  PO1");
    Inkey();
    const auto* told = rec.FindRow(24, kOffScreen);
    ASSERT_NE(told, nullptr) << "said as the screen first looks for a key";
    EXPECT_EQ(told->con.RowText(3).substr(4, 8), "LCH  PO1") << "over the screen's own text";
    EXPECT_EQ(told->con.At(24, 2).bg, 4);
    EXPECT_EQ(told->con.At(24, 3).fg, 15);
    EXPECT_GE(NowUs(), 2'000'000u) << "for two seconds";
    const int saidIn = rec.Count(24, kOffScreen);
    EXPECT_EQ(rec.LastRow(3).substr(4, 8), "LCH  PO1");
    EXPECT_EQ(rec.LastRow(24), std::string(80, ' ')) << "the notice is gone";

    // The 640x480 screen of 30 text rows: the text drawn on the canvas, every row of it,
    // in its order; a row without text gives way to the terminal's 25.
    GfxOpen(GfxMode::Ega640x480);
    Canvas& g = Gfx();
    for (int r = 1; r <= 28; ++r)
        if (r % 3 != 1) g.PutText(r, 67, "row " + std::to_string(r), 15, 0);
    g.PutText(21, 74, "<u>", 12, 0);
    g.Line(5, 240, 518, 240, 1);
    Inkey();
    std::vector<std::string> shown;
    for (int r = 1; r <= kConRows; ++r) {
        std::string t = rec.LastRow(r).substr(66);
        t.erase(t.find_last_not_of(' ') + 1);
        if (!t.empty()) shown.push_back(t);
    }
    std::vector<std::string> drawn;
    for (int r = 1; r <= 28; ++r)
        if (r % 3 != 1) drawn.push_back(r == 21 ? "row 21 <u>" : "row " + std::to_string(r));
    EXPECT_EQ(shown, drawn);
    EXPECT_EQ(rec.LastRow(2).substr(66, 5), "row 2") << "rows above the first blank one keep their place";
    for (int r = 1; r <= kConRows; ++r)
        if (rec.LastRow(r).find("<u>") != std::string::npos) {
            EXPECT_EQ(rec.frames.back().con.At(r, 75).fg, 12);
        }

    // A page drawn and then shown: the terminal follows the page shown.
    g.SetPages(1, 0);
    g.Clear(0);
    g.PutText(1, 67, "Lin: 101", 15, 0);
    Inkey();
    EXPECT_EQ(rec.LastRow(1).substr(66, 8), std::string(8, ' '));
    g.SetPages(1, 1);
    GfxShow();
    Inkey();
    EXPECT_EQ(rec.LastRow(1).substr(66, 8), "Lin: 101");

    // A picture: its title.
    GfxOpen(GfxMode::Rgb, 480, 270);
    Gfx().PutText(1, 1, "00-1C000000", 0xFFFFFF, 0);
    Inkey();
    EXPECT_EQ(rec.LastRow(1).substr(0, 12), "00-1C000000 ");
    EXPECT_EQ(rec.frames.back().con.At(1, 1).fg, 15);

    GfxClose();
    GfxOpen(GfxMode::Pal640x400);
    Inkey();
    EXPECT_EQ(rec.Count(24, kOffScreen), saidIn) << "once a run";
}

TEST_F(NoDisplayTest, TheNoticeTakesTheKeyThatEndsItAndLeavesOneTypedAheadToTheScreen) {
    // A key while the notice shows ends it, and does nothing else.
    keys.Type("x", 500'000);
    GfxOpen(GfxMode::Pal640x400);
    Print("PMA");
    EXPECT_EQ(Inkey(), "");
    EXPECT_NE(rec.FindRow(24, kOffScreen), nullptr);
    EXPECT_LT(NowUs(), 600'000u) << "ended by the key";
    EXPECT_TRUE(keys.Exhausted());
    GfxClose();

    // A key typed before the screen opened is the screen's: the notice has its two seconds.
    GfxReset();
    SetConsolePresenter(&rec);
    rec.frames.clear();
    const uint64_t t0 = NowUs();
    keys.Type("y");
    GfxOpen(GfxMode::Pal640x400);
    EXPECT_EQ(Inkey(), "y");
    EXPECT_NE(rec.FindRow(24, kOffScreen), nullptr);
    EXPECT_GE(NowUs() - t0, 2'000'000u);
}

TEST_F(NoDisplayTest, AnUnwritableFrameDirectoryIsSaidInTheNoticeWithItsReason) {
    // A share not mounted: the frame directory a dangling link, or a folder on its way one.
    // Every frame number meets the same missing directory, so the first says it all.
    fs::create_symlink(tmp / "nomount", tmp / "share");
    std::ofstream(tmp / "afile") << "x";
    struct Case {
        std::string dir;
        std::string reason;
    };
    const Case cases[] = {
        {"/proc/k7q-no-such-dir/frames", "No such file or directory"},
        {(tmp / "share").string(), "No such file or directory"},
        {(tmp / "share" / "frames").string(), "No such file or directory"},
        {(tmp / "afile").string(), "Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        GfxReset();
        rec.frames.clear();
        SetConsolePresenter(&rec);
        const std::string row = NoticeRowWithFramesIn(c.dir);
        ASSERT_NE(row, "") << "no notice";
        EXPECT_NE(row.find(kOffScreen + std::string(", no frames: ") + c.reason), std::string::npos)
            << "the reason: " << row;
        EXPECT_EQ(row.find("frames in"), std::string::npos) << row;
        EXPECT_EQ(rec.Count(24, kOffScreen), rec.Count(24, kOffScreen + std::string(", no frames: ")));
        // The screen goes on: drawn again, still without frames and without a second word.
        Gfx().PSet(1, 1, 15);
        Print("y");
        Inkey();
        EXPECT_EQ(rec.LastRow(1).substr(0, 2), "xy");
        EXPECT_EQ(GfxLastPng(), "");
        for (const std::string& n : TakeNotices())
            EXPECT_EQ(n.find("frames not written"), std::string::npos) << "said once, in the notice: " << n;
        GfxClose();
    }
    EXPECT_FALSE(fs::exists(tmp / "nomount"));
    EXPECT_TRUE(fs::is_symlink(tmp / "share"));
}

TEST_F(NoDisplayTest, AnEyeDrawnOffScreenIsNamedWithItsFrameUntilTheNextKey) {
    SetGfxPngDir((tmp / "frames").string());
    keys.Type("a", 100'000);
    GfxOpen(GfxMode::Pal640x400);
    Inkey(); // the notice, ended by its key
    Gfx().Box(10, 10, 40, 40, 14, true);
    const uint64_t t0 = NowUs();
    GfxTellDrawn("Eye of lch 3");
    EXPECT_EQ(NowUs(), t0) << "no wait";
    KeyWaiting();
    std::string row = rec.LastRow(24);
    row.erase(row.find_last_not_of(' ') + 1);
    EXPECT_EQ(row.substr(1, 30), " Eye of lch 3 drawn off-screen");
    EXPECT_EQ(row.substr(row.size() - 14), "frame-0002.png") << row;
    EXPECT_TRUE(fs::exists(tmp / "frames" / "frame-0002.png"));
    EXPECT_LE(row.size(), 79u);
    keys.Type("b");
    EXPECT_EQ(Inkey(), "b") << "the screen's key";
    EXPECT_EQ(Inkey(), "");
    EXPECT_EQ(rec.LastRow(24), std::string(80, ' ')) << "put away by it";
    GfxClose();

    // In a plain run without frames it names what was drawn only; with no one watching,
    // nothing.
    GfxOpen(GfxMode::Pal640x400);
    SetGfxPngDir("");
    GfxTellDrawn("Quick eye of slot 2");
    KeyWaiting();
    EXPECT_EQ(rec.LastRow(24).substr(1, 40), " Quick eye of slot 2 drawn off-screen   ");
    GfxClose();
}

TEST_F(NoDisplayTest, AMessageOverATextCellScreenShowsAndGoes) {
    GfxOpen(GfxMode::Ega640x480);
    Gfx().PutText(24, 67, "<A><Z><D><X>", 15, 0);
    Color(15, 12);
    Locate(24, 2);
    Print(" Module 1 does not answer ");
    Inkey();
    EXPECT_EQ(rec.LastRow(24).substr(1, 26), " Module 1 does not answer ");
    EXPECT_EQ(rec.frames.back().con.At(24, 3).bg, 12);
    EXPECT_EQ(rec.LastRow(24).substr(66, 12), "<A><Z><D><X>");
    // Put away with blanks on the console's background: the screen's text is back.
    Color(7, 0);
    Locate(24, 1);
    Print(std::string(79, ' '));
    Inkey();
    EXPECT_EQ(rec.LastRow(24).substr(0, 30), std::string(30, ' '));
    EXPECT_EQ(rec.LastRow(24).substr(66, 12), "<A><Z><D><X>");
}

TEST_F(NoDisplayTest, TheNoticeNamesWhereTheFramesGoAndALongPathLosesItsStart) {
    struct Case {
        std::string dir;   // as set, relative to the start directory or not
        std::string shown; // the notice's end
    };
    const std::string deep = (tmp / std::string(60, 'd') / "frames").string();
    const std::string fromStart = (tmp / "frames").string();
    const Case cases[] = {
        {"frames", fromStart.substr(fromStart.size() - 20)},
        {deep, ", frames in ..." + deep.substr(deep.size() - 25)},
    };
    SetStartDir(tmp.string());
    fs::create_directories(tmp / "elsewhere");
    fs::current_path(tmp / "elsewhere"); // where the program has gone meanwhile
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        GfxReset();
        rec.frames.clear();
        SetConsolePresenter(&rec);
        const std::string row = NoticeRowWithFramesIn(c.dir);
        ASSERT_NE(row, "") << "no notice";
        EXPECT_LE(row.size(), 79u);
        ASSERT_GE(row.size(), c.shown.size());
        EXPECT_EQ(row.substr(row.size() - c.shown.size()), c.shown) << row;
        GfxClose();
    }
    EXPECT_TRUE(fs::exists(tmp / "frames" / "frame-0001.png"));
    fs::current_path(tmp);
}

// --- the window's keys --------------------------------------------------------------

TEST_F(GfxTest, WindowKeysDecodeToTheProgramsKeyTexts) {
    struct Case {
        int32_t sym;
        uint16_t mod;
        std::string key;
    };
    const std::string x = "\xFF";
    const Case cases[] = {
        {SDLK_F1, 0, x + "\x3B"},
        {SDLK_F10, 0, x + "\x44"},
        {SDLK_F11, 0, x + "\x85"},
        {SDLK_F1, KMOD_LSHIFT, x + "\x54"},
        {SDLK_F9, KMOD_RSHIFT, x + "\x5C"},
        {SDLK_F1, KMOD_LCTRL, x + "\x5E"},
        {SDLK_F4, KMOD_RCTRL, x + "\x61"},
        {SDLK_UP, 0, x + "\x48"},
        {SDLK_DOWN, 0, x + "\x50"},
        {SDLK_LEFT, 0, x + "\x4B"},
        {SDLK_RIGHT, 0, x + "\x4D"},
        {SDLK_PAGEUP, 0, x + "\x49"},
        {SDLK_PAGEDOWN, 0, x + "\x51"},
        {SDLK_HOME, 0, x + "\x47"},
        {SDLK_END, 0, x + "\x4F"},
        {SDLK_INSERT, 0, x + "\x52"},
        {SDLK_DELETE, 0, x + "\x53"},
        {SDLK_UP, KMOD_LCTRL, x + "\x8D"},
        {SDLK_DOWN, KMOD_LCTRL, x + "\x91"},
        {SDLK_PAGEUP, KMOD_LCTRL, x + "\x84"},
        {SDLK_PAGEDOWN, KMOD_LCTRL, x + "\x76"},
        {SDLK_LEFT, KMOD_LCTRL, x + "\x73"},
        {SDLK_TAB, KMOD_LSHIFT, x + "\x0F"},
        {SDLK_TAB, 0, "\t"},
        {SDLK_RETURN, 0, "\r"},
        {SDLK_KP_ENTER, 0, "\r"},
        {SDLK_ESCAPE, 0, "\x1B"},
        {SDLK_BACKSPACE, 0, "\b"},
        {SDLK_c, KMOD_LCTRL, "\x03"},
        {SDLK_KP_8, 0, x + "\x48"}, // keypad without Num Lock moves
        {SDLK_KP_8, KMOD_NUM, ""},  // with it the digit comes as typed text
        {SDLK_a, 0, ""},            // so do letters
        {SDLK_LSHIFT, KMOD_LSHIFT, ""},
    };
    for (const Case& k : cases)
        EXPECT_EQ(DecodeSdlKey(k.sym, k.mod), k.key) << SDL_GetKeyName(k.sym) << " " << k.mod;
}

// --- the window under a virtual display ----------------------------------------------

// Starts Xvfb on a free display for one test and stops it afterwards.
class XvfbTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        const std::string why = display_.Start();
        if (why.rfind("Xvfb is not installed", 0) == 0) GTEST_SKIP() << why;
        ASSERT_EQ(why, "");
    }
    void TearDown() override {
        GfxClose();
        display_.Stop();
        GfxTest::TearDown();
    }
    static void PushKey(SDL_Keycode sym, uint16_t mod = 0) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    static void PushText(const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
        SDL_PushEvent(&e);
    }

    VirtualDisplay display_;
};

TEST_F(XvfbTest, WindowShowsTheScreenAndServesTheKeys) {
    SetGfxBackend(GfxBackend::Auto);
    ASSERT_TRUE(GfxOpen(GfxMode::Pal640x400)) << "no window on the virtual display";
    EXPECT_TRUE(GfxInWindow());
    EXPECT_NE(&CurrentKeyboard(), &keys) << "keys come from the window";
    Color(15, 1);
    Cls();
    Gfx().Box(100, 100, 200, 150, 14, true);
    GfxShow();

    SDL_Window* win = GfxWindowForTests()->Raw();
    int w = 0, h = 0;
    SDL_GetWindowSize(win, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 400);
    SDL_Surface* s = SDL_GetWindowSurface(win);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->w, 640);
    ASSERT_EQ(s->h, 400);
    ASSERT_EQ(s->format->BytesPerPixel, 4);
    auto pixel = [&](int x, int y) {
        uint32_t v = static_cast<uint32_t*>(s->pixels)[y * s->pitch / 4 + x];
        uint8_t r, g, b;
        SDL_GetRGB(v, s->format, &r, &g, &b);
        return static_cast<uint32_t>(r << 16 | g << 8 | b);
    };
    EXPECT_EQ(pixel(150, 120), 0xFFFF55u);
    EXPECT_EQ(pixel(50, 300), 0x0000AAu);

    PushKey(SDLK_F1);
    PushText("a\xC3\xA9"); // "aé": two keys, the second as its code-page-437 byte
    PushKey(SDLK_PAGEDOWN, KMOD_LCTRL);
    EXPECT_EQ(Inkey(), "\xFF\x3B");
    EXPECT_EQ(Inkey(), "a");
    EXPECT_EQ(Inkey(), "\x82");
    EXPECT_EQ(Inkey(), "\xFF\x76");
    EXPECT_EQ(Inkey(), "");
    // The keys of the terminal behind the window still count.
    keys.Type("t");
    EXPECT_TRUE(KeyWaiting());
    EXPECT_EQ(Inkey(), "t");

    // The 24-bit picture window takes its size from the picture.
    GfxOpen(GfxMode::Rgb, 352, 288);
    SDL_GetWindowSize(win, &w, &h);
    EXPECT_EQ(w, 352);
    EXPECT_EQ(h, 288);

    PushKey(SDLK_c, KMOD_LCTRL);
    EXPECT_EQ(ExpectEnd([] { Inkey(); }), 0) << "Ctrl+C ends the program";

    GfxClose();
    EXPECT_FALSE(GfxInWindow());
    EXPECT_EQ(&CurrentKeyboard(), &keys);
}

TEST_F(XvfbTest, ClosingTheWindowIsTheScreensEscAndTheScreenGoesOnInTheTerminal) {
    SetGfxBackend(GfxBackend::Auto);
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    for (const Uint32 how : {Uint32{SDL_WINDOWEVENT}, Uint32{SDL_QUIT}}) {
        SCOPED_TRACE(how == SDL_QUIT ? "quit" : "window close");
        ASSERT_TRUE(GfxOpen(GfxMode::Pal640x400));
        Cls();
        Print("LCH  PO1");
        PushKey(SDLK_F2); // typed before the close: still the screen's
        SDL_Event close{};
        close.type = how;
        close.window.event = SDL_WINDOWEVENT_CLOSE;
        SDL_PushEvent(&close);
        keys.Type("t");
        EXPECT_EQ(Inkey(), "\xFF\x3C");
        EXPECT_EQ(Inkey(), "\x1B") << "the leave key of every graphics screen";
        EXPECT_FALSE(GfxInWindow());
        EXPECT_TRUE(GfxIsOpen()) << "the screen itself decides to leave";
        EXPECT_EQ(Inkey(), "t") << "the terminal's keys go on";
        Print(" x");
        EXPECT_EQ(Inkey(), "");
        ASSERT_FALSE(rec.frames.empty());
        EXPECT_EQ(rec.frames.back().con.RowText(1).substr(0, 10), "LCH  PO1 x") << "shown in the terminal";
        // The same screen in another mode does not bring the window back.
        EXPECT_FALSE(GfxOpen(GfxMode::Ega640x480));
        GfxClose();
        EXPECT_EQ(&CurrentKeyboard(), &keys);
        EXPECT_EQ(CurrentConsolePresenter(), &rec);
    }
    // The next screen has its window again.
    EXPECT_TRUE(GfxOpen(GfxMode::Pal640x400));
    GfxClose();
}

} // namespace
} // namespace k7q::test
