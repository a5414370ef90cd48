#include "ui/gfxscreen.h"

#include "platform/gfx.h"
#include "platform/gfx_sdl.h"
#include "platform/keyboard.h"
#include "state/globals.h"
#include "support/fixture.h"
#include "ui/screen.h"

#include <cstdlib>
#include <filesystem>

namespace k7q::test {
namespace {

// A screen a person watches, as the terminal is.
class WatchedScreen : public ScreenRecorder {
public:
    bool Live() const override { return true; }
};

class GfxScreenTest : public K7qTest {
protected:
    void TearDown() override {
        GfxScreenClose();
        K7qTest::TearDown();
    }
};

// A display number nothing serves, set for the life of the object.
class UnreachableDisplay {
public:
    UnreachableDisplay() {
        int n = 93;
        while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) ++n;
        const char* old = std::getenv("DISPLAY");
        had_ = old != nullptr;
        old_ = old ? old : "";
        ::setenv("DISPLAY", (":" + std::to_string(n)).c_str(), 1);
        SdlVideoDown();
        SetGfxBackend(GfxBackend::Auto);
    }
    ~UnreachableDisplay() {
        SdlVideoDown();
        if (had_)
            ::setenv("DISPLAY", old_.c_str(), 1);
        else
            ::unsetenv("DISPLAY");
    }

private:
    bool had_ = false;
    std::string old_;
};

TEST_F(GfxScreenTest, AnUnreachableDisplayRunsOffScreenWithTheSameKeysAndSaysSo) {
    // The fall-back driver must not pass for a window.
    UnreachableDisplay display;
    WatchedScreen rec;
    SetConsolePresenter(&rec);
    keys.Type("q", 5'000'000);
    GfxScreenInit();
    EXPECT_FALSE(GfxInWindow());
    EXPECT_EQ(Inkey(), "");
    EXPECT_EQ(&CurrentKeyboard(), &keys) << "once the notice is over";
    const auto* f = rec.FindRow(24, "No graphics window (");
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f->con.RowText(24).find("graphics shown off-screen"), std::string::npos);
    EXPECT_EQ(f->con.At(24, 3).bg, 4);
    // Shown for two seconds, then the row is free again.
    rec.Finish();
    EXPECT_EQ(rec.frames.back().con.RowText(24), std::string(80, ' '));
    EXPECT_GE(NowUs(), 2'000'000u);
    GfxScreenClose();
    SetConsolePresenter(nullptr);
}

TEST_F(GfxScreenTest, TheUnreachableDisplaysNoticeKeepsTheFramesDirectoryOrWhyThereAreNone) {
    // The display's reason leaves the row little room: the reason stays whole, and the
    // notice still ends with the directory's end, or with the reason no frame can be written.
    UnreachableDisplay display;
    const std::string deep = (tmp / std::string(40, 'd') / "frames").string();
    struct Case {
        std::string dir;
        std::string ends; // the notice's end
        std::string has;  // where the display's reason ends, whole
    };
    const Case cases[] = {
        {deep, deep.substr(deep.size() - 11), "): off-screen, frames in ..."},
        {"/proc/k7q-no-such-dir/frames", ", no frames: No such file or directory", "), no frames: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        GfxReset();
        SetGfxPngDir(c.dir);
        WatchedScreen rec;
        SetConsolePresenter(&rec);
        GfxScreenInit();
        Inkey();
        const auto* f = rec.FindRow(24, "No graphics window (");
        ASSERT_NE(f, nullptr);
        std::string row = f->con.RowText(24);
        row.erase(row.find_last_not_of(' ') + 1);
        EXPECT_LE(row.size(), 79u);
        ASSERT_GE(row.size(), c.ends.size()) << row;
        EXPECT_EQ(row.substr(row.size() - c.ends.size()), c.ends) << row;
        EXPECT_NE(row.find(c.has), std::string::npos) << row;
        GfxScreenClose();
        SetConsolePresenter(nullptr);
    }
}

TEST_F(GfxScreenTest, OpensThe640x400ScreenWithTheProgramsPaletteCleared) {
    gBgColor = 1;
    CursorOn(false);
    Color(12, 4);
    Print("left over from the menu");
    GfxScreenInit();

    ASSERT_TRUE(GfxIsOpen());
    const Canvas& g = Gfx();
    EXPECT_EQ(g.Mode(), GfxMode::Pal640x400);
    EXPECT_EQ(g.Width(), 640);
    EXPECT_EQ(g.Height(), 400);
    EXPECT_EQ(g.Pages(), 1);
    struct Entry {
        int index;
        uint32_t rgb;
    };
    const Entry palette[] = {
        {1, 0x0000E6},  {4, 0x7D1400},  {7, 0xC8C8C8},  {8, 0x646464}, {10, 0x00FF00},
        {12, 0xE60000}, {14, 0xE6E600}, {15, 0xFFFFFF}, {0, 0x000000}, {2, 0x00AA00},
        {9, 0x5555FF},  {13, 0xFF55FF}, {32, 0x0000FF}, // the platform's own
    };
    for (const Entry& e : palette) EXPECT_EQ(g.Palette(e.index), e.rgb) << "entry " << e.index;

    EXPECT_TRUE(Con().CursorVisible());
    EXPECT_EQ(CurFg(), 7);
    EXPECT_EQ(CurBg(), 1);
    EXPECT_EQ(Row(1), std::string(80, ' '));
    EXPECT_EQ(CsrLin(), 1);
    EXPECT_EQ(Pos(), 1);
    // Cleared to the background colour through the program's palette.
    for (auto [x, y] : {std::pair{0, 0}, {639, 399}, {8, 0}, {320, 200}}) EXPECT_EQ(g.RgbAt(x, y), 0x0000E6u);
}

TEST_F(GfxScreenTest, AMenuFrameAndAnEyeFrameShowInTheFrameWritten) {
    SetGfxPngDir((tmp / "frames").string());
    GfxScreenInit();
    DrawBox(1, 1, 15, 50, 1, 1);
    Locate(2, 3);
    Color(15, 0);
    Print("LCH");
    Gfx().Box(10, 255, 10 + 129, 255 + 127, 15, false); // an eye's frame and its centre line
    Gfx().Line(10, 255 + 63, 10 + 129, 255 + 63, 10);
    Color(7);
    keys.Type("q");
    EXPECT_EQ(WaitKeyRaw(), "q");

    ASSERT_NE(GfxLastPng(), "");
    const Canvas& g = Gfx();
    // The box's top-left corner character: its horizontal arm reaches the cell's right edge
    // and its vertical arm the cell's bottom, in light grey.
    bool arm = false, leg = false;
    for (int y = 0; y < 16; ++y) arm |= g.RgbAt(7, y) == 0xC8C8C8;
    for (int x = 0; x < 8; ++x) leg |= g.RgbAt(x, 15) == 0xC8C8C8;
    EXPECT_TRUE(arm);
    EXPECT_TRUE(leg);
    EXPECT_EQ(g.RgbAt(0, 0), 0x000000u);
    EXPECT_EQ(g.RgbAt(10, 255), 0xFFFFFFu);
    EXPECT_EQ(g.RgbAt(139, 382), 0xFFFFFFu);
    EXPECT_EQ(g.RgbAt(70, 318), 0x00FF00u);
    EXPECT_EQ(g.RgbAt(70, 300), 0x000000u);
}

TEST_F(GfxScreenTest, OpeningAgainKeepsOneScreenAndClosingReturnsToTheText) {
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    GfxScreenInit();
    Gfx().SetPalette(7, 0x123456);
    // A help text viewed in between, then the screen opened again, as the adjust screen does.
    GfxScreenInit();
    EXPECT_EQ(Gfx().Palette(7), 0xC8C8C8u);
    GfxScreenClose();
    EXPECT_FALSE(GfxIsOpen());
    EXPECT_EQ(CurrentConsolePresenter(), &rec);
    EXPECT_EQ(&CurrentKeyboard(), &keys);
}

} // namespace
} // namespace k7q::test
