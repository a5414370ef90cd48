/*
 * Tests the picture viewer from colour arithmetic up to the drawn window. Pictures come either
 * from simulated module memory, read into the shared gPicY, gPicCb and gPicCr planes, or from
 * planes filled directly. Scripted keys are queued before the viewer is called, because it takes
 * them while it runs; the tests then inspect pixels, window size and whether the window is still
 * open.
 */
#include "baseboard/hpsmem.h"
#include "baseboard/picview.h"

#include "platform/gfx.h"
#include "sim/modfpga.h"
#include "tb_fixture.h"

namespace k7q::test {
namespace {

class PicViewTest : public TbTest {
protected:
    // 75 % bars as the capture writes them: eight bars of 60 samples, 8-bit Y, Cb, Cr.
    void PokeBars(uint32_t base, int npix, int nlines) {
        // One row per bar in Y, Cb, Cr order. The width should be a multiple of 8: otherwise s /
        // bw can reach 8, past the last row.
        static const int bars[8][3] = {{180, 128, 128}, {168, 44, 136}, {145, 147, 44}, {133, 63, 52},
                                       {63, 193, 204},  {51, 109, 212}, {28, 212, 120}, {16, 128, 128}};
        sim::RegSpace& hps = unit().module(0).hps;
        const int bw = npix / 8;
        for (int i = 0; i < nlines; ++i)
            for (int s = 0; s < npix; ++s) hps.Poke(base + i * npix + s, bars[s / bw][0], 1);
        // Chroma has half the samples and half the lines, so 2 * s turns a chroma position back
        // into a luma one: with 60-sample bars, s = 30 gives 60 / 60 = bar 1.
        for (int i = 0; i < nlines / 2; ++i)
            for (int s = 0; s < npix / 2; ++s) {
                hps.Poke(base + 0x80000 + i * (npix / 2) + s, bars[2 * s / bw][1], 1);
                hps.Poke(base + 0xA0000 + i * (npix / 2) + s, bars[2 * s / bw][2], 1);
            }
    }
    std::string View(int nlines, int npix, std::string key = "") {
        try {
            // The viewer changes key in place, and View hands the result back. Running out of
            // scripted keys becomes a test failure instead of an escaping exception.
            Display_MatYuv(gPicY, gPicCb, gPicCr, nlines, npix, "01-1C100000", key);
        } catch (const NoMoreKeys&) {
            ADD_FAILURE() << "the viewer was still waiting for keys";
        }
        return key;
    }
};

TEST_F(PicViewTest, ColourConversion) {
    struct Case {
        int y, cb, cr, r, g, b;
    } cases[] = {
        {64, 512, 512, 0, 0, 0},      {940, 512, 512, 253, 253, 253}, {1023, 512, 512, 255, 255, 255},
        {64, 512, 960, 199, 0, 0},    {0, 512, 512, 0, 0, 0},         {672, 176, 544, 190, 189, 0},
        {64, 960, 512, 0, 0, 235},
    };
    // Inputs are on a 10-bit scale and outputs on 8 bits, limited to 0..255. The entry 672, 176,
    // 544 is the second captured bar (168, 44, 136) times four, and its result 190, 189, 0 is the
    // 0xBEBD00 expected on screen.
    for (const auto& c : cases) {
        int r = -1, g = -1, b = -1;
        YuvToRgb(c.y, c.cb, c.cr, r, g, b, 1);
        EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{c.r, c.g, c.b})) << c.y << " " << c.cb << " " << c.cr;
    }
}

TEST_F(PicViewTest, CapturedBarsShowInTheirColours) {
    PokeBars(0x1C100000, 480, 270);
    Hps_RdPict(480, 270, 0x1C100000, 1);
    keys.Type("+");
    EXPECT_EQ(View(270, 480), "+");
    EXPECT_TRUE(GfxIsOpen());
    EXPECT_TRUE(ViewerWindowOpen());
    EXPECT_EQ(Gfx().Mode(), GfxMode::Rgb);
    EXPECT_EQ(Gfx().Width(), 480);
    EXPECT_EQ(Gfx().Height(), 270);
    // The zeros for bars 3, 5 and 6 are only fillers that the loop skips; the zero for bar 7 is
    // real black. Sampling at 60 * k + 30 stays in the middle of a bar, away from its edges.
    const uint32_t want[8] = {0xBEBEBE, 0xBEBD00, 0x00BEBD, 0, 0xBE00BF, 0, 0, 0};
    for (int k : {0, 1, 2, 4, 7}) EXPECT_EQ(Gfx().RgbAt(60 * k + 30, 135), want[k]) << "bar " << k;
    // The title is drawn over the top left of the picture.
    EXPECT_NE(Gfx().RgbAt(0, 0), Gfx().RgbAt(0, 100));

    // Esc gives the window up and returns to the text console.
    keys.Type(KeyEsc);
    EXPECT_EQ(View(270, 480), KeyEsc);
    EXPECT_FALSE(GfxIsOpen());
    EXPECT_FALSE(ViewerWindowOpen());
}

TEST_F(PicViewTest, FieldKeysRepeatLinesOfOneField) {
    for (int s = 0; s < 480; ++s) {
        gPicY[0][s] = 200;
        gPicY[1][s] = 800;
        gPicY[2][s] = 400;
        gPicY[3][s] = 600;
    }
    for (auto& l : gPicCb) l.fill(512);
    for (auto& l : gPicCr) l.fill(512);
    keys.Type("T");
    // T redraws and keeps waiting, so a second key is needed to end the call.
    keys.Type("x");
    View(270, 480);
    EXPECT_EQ(Gfx().RgbAt(300, 0), Gfx().RgbAt(300, 1));
    EXPECT_EQ(Gfx().RgbAt(300, 2), Gfx().RgbAt(300, 3));
    EXPECT_NE(Gfx().RgbAt(300, 1), Gfx().RgbAt(300, 2));
    keys.Type("B");
    keys.Type("x");
    View(270, 480);
    EXPECT_EQ(Gfx().RgbAt(300, 0), Gfx().RgbAt(300, 1));
    int r = 0, g = 0, b = 0;
    YuvToRgb(800, 512, 512, r, g, b, 1);
    EXPECT_EQ(Gfx().RgbAt(300, 0), static_cast<uint32_t>(r << 16 | g << 8 | b));
}

TEST_F(PicViewTest, ViewFollowsThePictureSize) {
    // Planes of a full-size picture: odd lines brighter, luma rising along the line.
    std::vector<std::array<int16_t, 1920>> y(1300);
    std::vector<std::array<int16_t, 960>> c(1300);
    for (int l = 0; l < 1300; ++l) {
        // Sample 21 of an even line is 64 + 21 = 85. Samples 20 and 21 average 84.5, and the
        // half-size check below expects 85, so the mean rounds up. An odd line would be 400
        // higher, which exposes a wrong field.
        for (int s = 0; s < 1920; ++s) y[l][s] = static_cast<int16_t>(64 + (l & 1) * 400 + s % 200);
        c[l].fill(512);
    }
    auto grey = [](int v) {
        int r = 0, g = 0, b = 0;
        YuvToRgb(v, 512, 512, r, g, b, 1);
        return static_cast<uint32_t>(r << 16 | g << 8 | b);
    };
    // The small picture keeps its size and 1920x1080 is halved. Half of 2200x1300 would be
    // 1100x650, but the window stops at 1000x600.
    struct Case {
        int npix, nlines, w, h;
    } cases[] = {{2200, 1300, 1000, 600}, {352, 288, 352, 288}, {1920, 1080, 960, 540}};
    for (const auto& cs : cases) {
        std::string key = "x";
        keys.Type("x");
        Display_MatYuv(y, c, c, cs.nlines, cs.npix, "", key);
        EXPECT_EQ(Gfx().Width(), cs.w) << cs.npix;
        EXPECT_EQ(Gfx().Height(), cs.h) << cs.npix;
    }
    // Half size shows field 0 with pairs of luma samples averaged.
    EXPECT_EQ(Gfx().RgbAt(10, 1), grey(64 + 21));
    // C: a 1:1 cut-out at the centre, pan x 480 and pan y 270, all lines.
    std::string key;
    keys.Type("C");
    keys.Type("x");
    Display_MatYuv(y, c, c, 1080, 1920, "", key);
    EXPECT_EQ(Gfx().RgbAt(0, 0), grey(64 + 480 % 200));
    EXPECT_EQ(Gfx().RgbAt(0, 1), grey(64 + 400 + 480 % 200));
}

TEST_F(PicViewTest, ControlCodesDrawWithoutWaiting) {
    for (auto& l : gPicY) l.fill(940);
    for (auto& l : gPicCb) l.fill(512);
    for (auto& l : gPicCr) l.fill(512);
    // No key is queued here, so a viewer that waited would fail inside View.
    EXPECT_EQ(View(270, 480, kViewDraw), kViewDraw);
    EXPECT_EQ(Gfx().RgbAt(100, 100), 0xFDFDFDu);
    EXPECT_TRUE(ViewerWindowOpen());
    View(270, 480, kViewDrawEnd);
    EXPECT_FALSE(ViewerWindowOpen());
    View(270, 480, kViewNewWin);
    EXPECT_TRUE(ViewerWindowOpen());
    View(270, 480, kViewClose);
    EXPECT_FALSE(ViewerWindowOpen());
    EXPECT_FALSE(GfxIsOpen());
    // An extended key handed back in is a key like any other, not a command.
    keys.Type(KeyEsc);
    View(270, 480, KeyDel);
    EXPECT_FALSE(GfxIsOpen());
}

} // namespace
} // namespace k7q::test
