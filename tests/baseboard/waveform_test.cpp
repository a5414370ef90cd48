/*
 * Runs the waveform monitor and its zoomed form on scripted keys and checks the pixels left on the
 * graphics page, then checks the resampling behind the zoom as numbers. The picture arrays and the
 * whole key script, with the key that leaves, must be set before a screen is called, since the
 * call returns only when a key ends it. The arrays count lines from 0 and the screen from 1, so
 * gPicY[99] is the line shown as 100.
 */
#include "baseboard/waveform.h"

#include "platform/gfx.h"
#include "tb_fixture.h"
#include "ui/numtext.h"

#include <cmath>

namespace k7q::test {
namespace {

class WaveformTest : public TbTest {
protected:
    void SetUp() override {
        TbTest::SetUp();
        gLrMode = 0x1202E0; // 480 x 270
        // 512 is the chroma zero level: the zoom subtracts it, so a neutral picture resamples to
        // 0.
        for (auto& l : gPicCb) l.fill(512);
        for (auto& l : gPicCr) l.fill(512);
    }
    std::string Line(std::function<void(std::string&)> f) {
        std::string key;
        try {
            // A script without a leaving key runs dry inside the screen; catching that here fails
            // the one test and still lets its later checks run.
            f(key);
        } catch (const NoMoreKeys&) {
            ADD_FAILURE() << "the monitor was still waiting for keys";
        }
        return key;
    }
    std::string Wfm() {
        return Line([](std::string& k) { Display_WfmYuv("00-1C000000", k); });
    }
    std::string Zoom() {
        return Line([](std::string& k) { Display_ZoomWfm(gPicY, gPicCb, gPicCr, "00-1C000000", k); });
    }
    // True when the text cell at (row, col) of the shown page carries the text in colour 15.
    bool TextShown(int row, int col, const std::string& text) {
        // Compares with the same text drawn on a canvas of its own, pixel by pixel, so background
        // pixels must match too. Cells are 8 x 16 pixels and count from 1: row 7, column 67 starts
        // at x 528, y 96.
        Canvas ref;
        ref.SetMode(GfxMode::Ega640x480);
        ref.PutText(row, col, text, 15, 0);
        for (int y = (row - 1) * 16; y < row * 16; ++y)
            for (int x = (col - 1) * 8; x < (col - 1 + static_cast<int>(text.size())) * 8; ++x)
                if (ref.RgbAt(x, y) != Gfx().RgbAt(x, y)) return false;
        return true;
    }
    bool Lit(int x, int y) { return Gfx().RgbAt(x, y) != 0; }
};

TEST_F(WaveformTest, LineMonitorDrawsLevelsAndBlanking) {
    for (int s = 0; s < 480; ++s) gPicY[99][s] = 940;
    keys.Type("O");
    keys.Type("1");
    keys.Type("+");
    EXPECT_EQ(Wfm(), "+");
    // The page stays readable after the graphics screen has closed, which the pixel checks below
    // depend on.
    EXPECT_FALSE(GfxIsOpen());
    // Reduction 1: 940 \ 8 = 117 at y 27; samples 476-479 are blanking with HBlk on.
    EXPECT_TRUE(Lit(6 + 100, 27));
    EXPECT_TRUE(Lit(6 + 470, 27));
    EXPECT_TRUE(Lit(6 + 478, 136));
    EXPECT_FALSE(Lit(6 + 478, 27));
    EXPECT_TRUE(Lit(6 + 100, 480 - 176 - 64)); // Cb at 512 \ 8
    EXPECT_TRUE(TextShown(7, 67, "Lin: 100"));
    EXPECT_TRUE(TextShown(17, 67, "Hreduc: 1"));
}

TEST_F(WaveformTest, LineMonitorKeysAndPages) {
    for (int s = 0; s < 480; ++s) gPicY[99][s] = 940;
    keys.Type("O");
    keys.Type("B"); // HBlk off: the whole line shows at reduction 2
    keys.Type(KeyEnd);
    keys.Type("x");
    EXPECT_EQ(Wfm(), "X");
    EXPECT_TRUE(TextShown(12, 67, "Pix: 0479"));
    EXPECT_TRUE(TextShown(22, 67, "<B> HBlk: off"));
    // Four passes: drawn into 0, 1, 0, 1 and each shown when done.
    EXPECT_EQ(Gfx().VisualPage(), 1);
    // The last sample averaged with blanking, then blanking.
    EXPECT_TRUE(Lit(6 + 0, 480 - 336 - (940 + 64) / 16));
    EXPECT_TRUE(Lit(6 + 5, 136));
}

TEST_F(WaveformTest, LineIsTypedOnTheGraphicsScreen) {
    for (int s = 0; s < 480; ++s) gPicY[49][s] = 940;
    keys.Type("O");
    keys.Type("L");
    keys.TypeText("50\r");
    keys.Type("1");
    keys.Type("q");
    Wfm();
    EXPECT_TRUE(TextShown(7, 67, "Lin: 050"));
    EXPECT_TRUE(Lit(6 + 100, 27));
}

// A typed line or pixel past the picture is clamped to it, as the keys' are, and the value
// taken is said.
TEST_F(WaveformTest, ATypedLineOrPixelPastThePictureIsClampedAndSaid) {
    keys.Type("O");
    keys.Type("L");
    keys.TypeText("999\r");
    keys.Type("P");
    keys.TypeText("-5\r");
    keys.Type("q");
    Wfm();
    EXPECT_TRUE(TextShown(7, 67, "Lin: 270"));
    EXPECT_TRUE(TextShown(12, 67, "Pix: 0000"));
    EXPECT_TRUE(rec.Anywhere("Number out of range, taken as 270: 999"));
    EXPECT_TRUE(rec.Anywhere("Number out of range, taken as 0: -5"));
    EXPECT_TRUE(rec.Errors().empty());
    // Drops the first screen's frames, so the searches below see only what the zoom said.
    rec.frames.clear();
    keys.Type("O");
    keys.Type("P");
    keys.TypeText("999999\r");
    keys.Type("L");
    keys.TypeText("0\r");
    keys.Type("q");
    Zoom();
    // The zoom's highest typed start is 478, not 479.
    EXPECT_TRUE(TextShown(10, 67, "Pix: 0478"));
    EXPECT_TRUE(TextShown(5, 67, "Lin: 001"));
    EXPECT_TRUE(rec.Anywhere("Number out of range, taken as 478: 999999"));
    EXPECT_TRUE(rec.Anywhere("Number out of range, taken as 1: 0"));
}

TEST_F(WaveformTest, UnknownFormatIsFlatBlanking) {
    gLrMode = 0x123;
    // White in the array proves the picture is not read: a drawn 940 would light y 27.
    for (auto& l : gPicY) l.fill(940);
    keys.Type("O");
    keys.Type("q");
    Wfm();
    for (int i : {0, 200, 511}) {
        EXPECT_TRUE(Lit(6 + i, 136)) << i;
        EXPECT_TRUE(Lit(6 + i, 480 - 176 - 64)) << i;
        EXPECT_FALSE(Lit(6 + i, 27)) << i;
    }
    keys.Type("O");
    keys.Type("q");
    Zoom();
    const auto& out = Wfm_Outputs();
    for (int n : {0, 255, 511}) {
        EXPECT_FLOAT_EQ(out[0][n], 64.0f);
        EXPECT_NEAR(out[1][n], 0.0f, 1e-3);
    }
}

TEST_F(WaveformTest, ZoomStartsCentredAndClampsTheStart) {
    keys.Type("O");
    keys.Type("*");
    keys.Type(KeyEnd);
    keys.Type("*");
    keys.Type(KeyHome);
    keys.Type(KeyLeft);
    keys.Type(KeyLeft);
    keys.Type("s");
    EXPECT_EQ(Zoom(), "S");
    EXPECT_TRUE(TextShown(10, 67, "Pix: " + DecZ(-16, 4)));
    EXPECT_TRUE(TextShown(14, 67, "Zoom: 08"));
    // Replay the first two steps alone: the centred start, then End.
    keys.Type("O");
    keys.Type("q");
    Zoom();
    // At zoom 8 the 512 outputs span 64 luma samples, so the centred start is (480 - 64) / 2 = 208
    // and End gives 480 - 64 = 416.
    EXPECT_TRUE(TextShown(10, 67, "Pix: 0208"));
    EXPECT_TRUE(TextShown(23, 67, "Ampl: 0.413"));
    keys.Type("O");
    keys.Type(KeyEnd);
    keys.Type("q");
    Zoom();
    EXPECT_TRUE(TextShown(10, 67, "Pix: 0416"));
}

TEST_F(WaveformTest, SincTablesHaveUnitGainAndAFlatLineStaysFlat) {
    SincTable t{};
    for (int phases : {8, 16, 32}) {
        Wfm_MkSincTaps(-16, 16, phases, 0, t);
        for (int p = 0; p < phases; ++p) {
            float s = 0;
            // Tap k is stored at k + 32. Each phase must sum to 1, or a flat line would ripple
            // from one output to the next.
            for (int k = -16; k <= 16; ++k) s += t[p][k + 32];
            EXPECT_NEAR(s, 1.0f, 1e-5) << phases << " " << p;
        }
        EXPECT_NEAR(t[0][32], 1.0f, 1e-5); // phase 0 is the sample itself
    }
    EXPECT_FLOAT_EQ(Sinc(0), 1.0f);
    EXPECT_NEAR(Sinc(0.5f), 2 / 3.1415927f, 1e-6);

    for (auto& l : gPicY) l.fill(500);
    for (auto& l : gPicCb) l.fill(700);
    // The start is given in chroma samples: 104 is luma position 208.
    Wfm_Resample(gPicY, gPicCb, gPicCr, 99, 104, 512, 8, 33);
    int pl = 0, pc = 0;
    Wfm_TablePhases(pl, pc);
    EXPECT_EQ(pl, 8);
    // Chroma has half as many samples as luma, so it needs twice the phases for the same outputs.
    EXPECT_EQ(pc, 16);
    const auto& out = Wfm_Outputs();
    // A step of 37 shares no factor with 8, so the outputs checked fall on all eight luma phases.
    for (int n = 0; n < 512; n += 37) {
        EXPECT_NEAR(out[0][n], 500.0f, 0.01f) << n;
        EXPECT_NEAR(out[1][n], 188.0f, 0.01f) << n;
        EXPECT_NEAR(out[2][n], 0.0f, 0.01f) << n;
    }
    Wfm_Resample(gPicY, gPicCb, gPicCr, 99, 104, 512, 16, 33);
    Wfm_TablePhases(pl, pc);
    EXPECT_EQ(pl, 16);
    EXPECT_EQ(pc, 32);
}

TEST_F(WaveformTest, ZoomOutputFollowsAnEdge) {
    // A step from 200 to 800 at luma sample 240: zoomed, the trace rises through the middle.
    for (int s = 0; s < 480; ++s) gPicY[99][s] = s < 240 ? 200 : 800;
    Wfm_Resample(gPicY, gPicCb, gPicCr, 99, 104, 512, 8, 33);
    const auto& out = Wfm_Outputs();
    // Output n lies at luma position 208 + n / 8, reading sample idx - 4.
    EXPECT_NEAR(out[0][0], 200.0f, 5.0f);
    EXPECT_NEAR(out[0][511], 800.0f, 5.0f);
    // The edge appears at position 244, output 288. Outputs 280 and 296 read samples 239 and 241,
    // one on each side of it.
    EXPECT_LT(out[0][(244 - 208) * 8 - 8], 500.0f);
    EXPECT_GT(out[0][(244 - 208) * 8 + 8], 500.0f);
}

} // namespace
} // namespace k7q::test
