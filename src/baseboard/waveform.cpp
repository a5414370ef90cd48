/*
 * Draws one picture line as three traces on a two-page graphics screen, in two key-driven
 * monitors. One plots gPicY, gPicCb and gPicCr directly, dividing and averaging samples; the other
 * interpolates the planes its caller passes into gOut, through filter tables, and draws from
 * there. Both repeat the same order: clear the hidden page, draw panel and traces, flip, take a
 * key, bring line and position back into range. The tables, the sizes they were built for and gOut
 * are shared state, so a zoomed drawing shows whatever was resampled last. A key that a monitor
 * does not handle ends it and goes back to its caller.
 */
#include "baseboard/waveform.h"

#include "baseboard/tbentry.h"
#include "platform/gfx.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/gfxscreen.h"
#include "ui/numentry.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace k7q {

namespace {

// The line keys both monitors share: Up/Down by one, PgUp/PgDn by 16, Ctrl+PgUp to the
// first line and Ctrl+PgDn or Shift+F3 to the last (H). False for any other key.
bool LineKey(const std::string& k, int H, int& line) {
    if (k == KeyUp)
        line -= 1;
    else if (k == KeyDown)
        line += 1;
    else if (k == KeyPgUp)
        line -= 16;
    else if (k == KeyPgDn)
        line += 16;
    else if (k == KeyCtlPgUp)
        line = 1;
    else if (k == KeyX56 || k == KeyCtlPgDn)
        line = H;
    else
        return false;
    // The line may now lie outside the picture, such as 5 - 16 = -11; both monitors clamp it to
    // 1..H before the next pass.
    return true;
}

// A key that moves a position by a fixed step.
struct KeyStep {
    // Held by reference, so a step must not outlive the string it names; the lists passed to
    // StepKey last only for the call.
    const std::string& key;
    int step;
};

// Moves v by the step of the key; false for a key the list does not hold.
bool StepKey(const std::string& k, std::initializer_list<KeyStep> steps, int& v) {
    for (const KeyStep& s : steps)
        if (k == s.key) {
            v += s.step;
            return true;
        }
    return false;
}

// Levels drawn for samples outside the picture: 64 for luma, and for Cb and Cr the midpoint 512
// that Wfm_Resample subtracts again, so blank chroma comes out as 0 in the zoomed monitor.
constexpr int kBlkY = 64;
constexpr int kBlkC = 512;
// Character column 67 begins at pixel (67 - 1) * 8 = 528, just inside the panel frame that
// Display_WfmYuv draws from x 524.
constexpr int kPanelCol = 67;
constexpr int kHalf = 16;

struct FormatRow {
    int word, w, h;
};
// Each word stands once, which matters because Wfm_Format runs through the whole list and would
// keep the last match. The widest format, 960, needs 480 chroma samples, the row length of gPicCb
// and gPicCr.
constexpr FormatRow kFormats[] = {
    {0x0002E0, 352, 288}, {0x410220, 352, 288},  {0x1410220, 352, 288}, {0xC10440, 352, 288},
    {0x1202E0, 480, 270}, {0x530221, 480, 270},  {0x1530221, 480, 270}, {0xD30440, 480, 270},
    {0x2402E0, 640, 360}, {0x650220, 640, 360},  {0x1650220, 640, 360}, {0xE50440, 640, 360},
    {0x770220, 960, 540}, {0x1770220, 960, 540}, {0xF70440, 960, 540},
};

SincTable gTapL{}, gTapC{};
// The half width and phase counts the tables were built with. No phase count is -1, so the first
// Wfm_Resample builds both tables.
int gBuiltHalf = -1, gBuiltPL = -1, gBuiltPC = -1;
// Whole input samples are written out, so a run can pass 512 points. Of the zooms the keys offer,
// 1 to 8 and 16, zoom 5 goes furthest: 10 chroma phases times 52 samples fill exactly 520.
std::array<std::vector<float>, 3> gOut = {std::vector<float>(kWfmOutMax), std::vector<float>(kWfmOutMax),
                                          std::vector<float>(kWfmOutMax)};

void Text(int row, int col, const std::string& t, int colour = 15) {
    Gfx().PutText(row, col, t, static_cast<uint32_t>(colour), 0);
}

// Both monitors draw on the two-page screen, starting from blank pages.
void OpenPages() {
    GfxOpen(GfxMode::Ega640x480);
    Gfx().SetPages(1, 1);
    Gfx().Clear(0);
}

// Shows the page just drawn and draws the next pass into the other one. True when the
// picture differs from the one shown before (shown: that picture, kept for the next pass).
bool FlipPages(int& pageFlag, std::vector<uint32_t>& shown) {
    // Drawing and shown page are now the same, so what GfxNumEntry draws afterwards lands on the
    // picture in view.
    Gfx().SetPages(pageFlag == 1 ? 0 : 1, pageFlag == 1 ? 0 : 1);
    GfxShow();
    pageFlag = pageFlag == 1 ? 0 : 1;
    std::vector<uint32_t> picture = Gfx().Rgb();
    // Before the first pass shown is empty, so the first picture counts as moved; with looping on,
    // the second pass draws the same picture and the monitor then waits for a key.
    const bool moved = picture != shown;
    shown = std::move(picture);
    return moved;
}

void BeginPass(int pageFlag) {
    // With pageFlag 1, page 0 is drawn while page 1 stays in view, so a half-drawn picture is not
    // seen. FlipPages must follow with the same flag, as it works out the same page from it.
    const int draw = pageFlag == 1 ? 0 : 1;
    Gfx().SetPages(draw, 1 - draw);
    Gfx().Clear(0);
}

// Takes one pass only while looping and the picture moves, 20 ms on; else waits for a key.
// The picture is a frame grabbed once: looped, a pass draws it again as it was, and a pass
// that drew what was shown already waits, asleep, for the technician's key.
std::string WfmKeyRaw(bool again) {
    return again ? PollKey(20) : WaitKeyRaw();
}

// A number typed on the graphics screen at (row, col): the prompt, "? ", the digits.
bool GfxNumEntry(int row, int col, const std::string& label, const std::string& prompt, int& value) {
    Text(row, col, label);
    std::string typed;
    for (;;) {
        // A character cell is 8 by 16 pixels: row 6, column 67 clears x 528 to 639 and y 80 to 95.
        // Clearing before each redraw also removes a digit that was taken back.
        Gfx().Box((col - 1) * 8, (row - 1) * 16, 639, row * 16 - 1, 0, true);
        Text(row, col, prompt + "? " + typed);
        GfxShow();
        const std::string k = WaitKeyRaw();
        if (k == KeyEnter) break;
        // Esc leaves value as it was, and so does Enter with nothing typed.
        if (k == KeyEsc) return false;
        if (k == "\b") {
            if (!typed.empty()) typed.pop_back();
        } else if (k.size() == 1 && (std::isdigit(static_cast<unsigned char>(k[0])) || k[0] == '-') &&
                   typed.size() < 6) {
            // A minus is accepted at any place here; the text is judged as a whole by DecVal after
            // Enter.
            typed += k;
        }
    }
    // Six characters at most: the line and the pixel are clamped to the picture after.
    return !typed.empty() && DecVal(typed, value, INT_MIN, INT_MAX);
}

int Clamp(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// A typed number is clamped to the picture after the key, as every key's is: one past it
// is told the value it is taken as.
void SayClamped(int typed, int lo, int hi) {
    if (typed < lo || typed > hi) NumberClamped(DecStr(typed), Clamp(typed, lo, hi));
}

} // namespace

void Wfm_Format(int& W, int& H) {
    // An unknown word leaves 0 x 0. The row tests against H then fail, and both monitors draw
    // blanking instead of reading a plane.
    W = H = 0;
    for (const auto& f : kFormats)
        if (f.word == gLrMode) {
            W = f.w;
            H = f.h;
        }
}

const std::array<std::vector<float>, 3>& Wfm_Outputs() {
    return gOut;
}

void Wfm_TablePhases(int& luma, int& chroma) {
    // Both counts are -1 until Wfm_Resample has run once.
    luma = gBuiltPL;
    chroma = gBuiltPC;
}

float Sinc(float x) {
    // The quotient would be 0 / 0 here; 1 is its limit.
    if (x == 0.0f) return 1.0f;
    return std::sin(gPi * x) / (gPi * x);
}

// Builds one filter per phase. Tap k of phase p weighs the input k samples from the base sample,
// for an output that lies p / phases past that base. With 8 phases, phase 2 lies 0.25 on, and its
// tap 1 is taken at t = 0.25 - 1 = -0.75.
void Wfm_MkSincTaps(int lo, int hi, int phases, int window, SincTable& table) {
    phases = Clamp(phases, 1, kWfmMaxPhases);
    // Taps stay within -32..32, so that k + 32 fits the 65 columns of the table.
    lo = Clamp(lo, -kWfmMaxTaps / 2, 0);
    hi = Clamp(hi, 0, kWfmMaxTaps / 2);
    // The window divides by N, so lo and hi must not both be 0.
    const auto N = static_cast<float>(hi - lo);
    for (auto& ph : table) ph.fill(0.0f);
    for (int p = 0; p < phases; ++p) {
        const float f = static_cast<float>(p) / static_cast<float>(phases);
        float sum = 0.0f;
        for (int k = lo; k <= hi; ++k) {
            const float t = f - static_cast<float>(k);
            // Blackman is the only window asked for; others fall back to it.
            (void)window;
            // The window is centred on t = 0, where it is 0.42 + 0.5 + 0.08 = 1, and reaches 0.42
            // - 0.5 + 0.08 = 0 at N / 2 on either side, which fades the sinc out instead of
            // cutting it off.
            const float w = 0.42f + 0.5f * std::cos(2 * gPi * t / N) + 0.08f * std::cos(4 * gPi * t / N);
            table[p][k + 32] = Sinc(t) * w;
            sum += table[p][k + 32];
        }
        // Scaled to a sum of 1, so that a flat input keeps its level in every phase; otherwise a
        // constant 512 would come out slightly different from phase to phase.
        for (int k = lo; k <= hi; ++k) table[p][k + 32] /= sum;
    }
}

// Computes 512 points per trace and joins neighbours with lines. A point covers as many luma
// pixels as the reduction says; a reduction other than 1 or 2 is handled as 4. Samples are summed
// before the division, so that averaging loses no more than one rounding.
void Wfm_PlotLine(int pix, int line, int reduction, int divisor, int hblk) {
    int W = 0, H = 0;
    Wfm_Format(W, H);
    const int row = line - 1;
    // With hblk set, the last 4 pixels and 2 chroma samples count as blanking: at W 640 the last
    // ones read are luma 635 and chroma 317, otherwise 639 and 319.
    const int lastY = hblk ? W - 5 : W - 1;
    const int lastC = hblk ? (W - 4) / 2 - 1 : W / 2 - 1;
    auto y = [&](int x) { return x >= 0 && x <= lastY && row >= 0 && row < H ? gPicY[row][x] : kBlkY; };
    auto c = [&](const std::vector<std::array<int16_t, 480>>& p, int x) {
        return x >= 0 && x <= lastC && row >= 0 && row < H ? p[row][x] : kBlkC;
    };
    const std::vector<std::array<int16_t, 480>>* planes[2] = {&gPicCb, &gPicCr};
    std::array<std::array<int, kWfmPoints>, 3> v{};
    for (int i = 0; i < kWfmPoints; ++i) {
        if (reduction == 1) {
            v[0][i] = y(pix + i) / divisor;
            const int x = pix + i;
            // Chroma has half the luma width, so an odd pixel takes the mean of its neighbours:
            // pixel 101 uses samples 50 and 51. At the end of the line the second one may be
            // blanking.
            for (int k = 0; k < 2; ++k)
                v[k + 1][i] = x % 2 == 0 ? c(*planes[k], x / 2) / divisor
                                         : (c(*planes[k], x / 2) + c(*planes[k], x / 2 + 1)) / (2 * divisor);
        } else if (reduction == 2) {
            const int x = pix + 2 * i;
            v[0][i] = (y(x) + y(x + 1)) / (2 * divisor);
            // An odd pix rounds down for chroma: at pix 101 the first point joins luma 101 and 102
            // with chroma 50.
            for (int k = 0; k < 2; ++k) v[k + 1][i] = c(*planes[k], pix / 2 + i) / divisor;
        } else {
            const int x = pix + 4 * i;
            v[0][i] = (y(x) + y(x + 1) + y(x + 2) + y(x + 3)) / (4 * divisor);
            const int cc = pix / 2 + 2 * i;
            for (int k = 0; k < 2; ++k)
                v[k + 1][i] = (c(*planes[k], cc) + c(*planes[k], cc + 1)) / (2 * divisor);
        }
    }
    // Heights of the base lines above y 480. With divisor 8 a sample of 1023 becomes 127, so the Y
    // trace runs from y 144 up to 17, inside its frame from 16 to 145.
    const int base[3] = {336, 176, 16};
    for (int t = 0; t < 3; ++t)
        for (int i = 1; i < kWfmPoints; ++i)
            Gfx().Line(5 + i, 480 - base[t] - v[t][i - 1], 6 + i, 480 - base[t] - v[t][i], 15);
}

// Runs until a key it has no use for, closes the screen and hands that key back in key, as
// UCaseKey returned it. The + and - of the panel leave this way.
void Display_WfmYuv(const std::string& title, std::string& key) {
    int W = 0, H = 0;
    Wfm_Format(W, H);
    int line = 100, pix = 0, reduction = 2, loop = 1, hblk = 1, pageFlag = 1;
    std::vector<uint32_t> shown;
    OpenPages();
    for (;;) {
        BeginPass(pageFlag);
        Canvas& g = Gfx();
        for (int top : {16, 176, 336}) g.Box(5, top, 518, top + 129, 1, false);
        g.Box(524, 16, 639, 465, 4, false);
        Text(1, 2, "Y");
        Text(11, 2, "U");
        Text(21, 2, "V");
        const std::pair<int, std::string> panel[] = {
            {3, "Picture: "},
            {4, title},
            {5, "<+><->"},
            {7, "Lin: " + DecZ(line, 3)},
            {8, "<Up><Pu><CPu>"},
            {9, "<Dw><Pd><CPd>"},
            {10, "<L>"},
            {12, "Pix: " + DecZ(pix, 4)},
            {13, "<Rg><Lf><P>"},
            {14, "<CRg><CLf><S>"},
            {15, "<Home><End>"},
            {17, "Hreduc: " + DecSp(reduction, 1)},
            {18, "<1><2><4>"},
            {20, loop ? "<O> Loop: on " : "<O> Loop: off"},
            {22, hblk ? "<B> HBlk: on " : "<B> HBlk: off"},
        };
        for (const auto& [r, t] : panel) Text(r, kPanelCol, t);
        Wfm_PlotLine(pix, line, reduction, 8, hblk);
        const bool moved = FlipPages(pageFlag, shown);
        const std::string k = UCaseKey(WfmKeyRaw(loop && moved));
        // An empty key means that the poll ran out; nothing changes and the next pass draws again.
        if (k.empty() || k == "*") {
        } else if (k == "O") {
            loop = 1 - loop;
        } else if (k == "B") {
            hblk = 1 - hblk;
        } else if (StepKey(k,
                           {{KeyLeft, -16},
                            {KeyRight, 16},
                            {KeyDel, -1},
                            {KeyCtlLeft, -1},
                            {KeyX54, 1},
                            {KeyCtlRight, 1}},
                           pix)) {
        } else if (k == KeyHome || k == "S") {
            pix = 0;
        } else if (k == KeyEnd) {
            // Beyond every width in kFormats; the limit below turns it into W - 1.
            pix = 4000;
        } else if (LineKey(k, H, line)) {
        } else if (k == "1" || k == "2" || k == "4") {
            reduction = k[0] - '0';
        } else if (k == "L") {
            if (GfxNumEntry(6, kPanelCol, "Lin:      ", "Lin", line)) SayClamped(line, 1, H);
        } else if (k == "P") {
            if (GfxNumEntry(11, kPanelCol, "Pix:      ", "Pix", pix)) SayClamped(pix, 0, W - 1);
        } else {
            key = k;
            GfxScreenClose();
            return;
        }
        line = Clamp(line, 1, H);
        if (pix < 0) pix = 0;
        if (pix >= W) pix = W - 1;
        // With a width of 0 the line above gives -1, which this puts back to 0.
        if (pix < 0) pix = 0;
    }
}

void Wfm_Resample(PlaneRef Y, PlaneRef Cb, PlaneRef Cr, int row, int start, int points, int zoom, int taps) {
    int W = 0, H = 0;
    Wfm_Format(W, H);
    // 33 taps give 16 to each side of the centre. At most 65 taps fit, as k + 32 must stay inside
    // a table row.
    const int half = static_cast<int>(std::lround((taps - 1) / 2.0));
    const int PL = Clamp(zoom, 1, kWfmMaxPhases / 2);
    // Chroma samples lie twice as far apart as luma pixels, so they need twice the points to line
    // up: zoom 8 gives 8 points per pixel and 16 per chroma sample. The limit of 16 on PL keeps PC
    // within the 32 phases of a table.
    const int PC = 2 * PL;
    // The tables depend only on tap count and zoom, so moving along or between lines uses them
    // again.
    if (half != gBuiltHalf || PL != gBuiltPL || PC != gBuiltPC) {
        Wfm_MkSincTaps(-half, half, PL, 0, gTapL);
        Wfm_MkSincTaps(-half, half, PC, 0, gTapC);
        gBuiltHalf = half;
        gBuiltPL = PL;
        gBuiltPC = PC;
    }
    points = Clamp(points, 0, kWfmPoints);
    // Rounded up, so that the last points are covered: 512 points at zoom 5 take 103 luma samples,
    // which fill 515 positions.
    const int NL = (PL + points - 1) / PL;
    const int NC = (PC + points - 1) / PC;
    // Inputs indexed from -half; a sample before the line or beyond it is blanking.
    std::vector<float> inY(NL + 2 * half + 1), inCb(NC + 2 * half + 1), inCr(NC + 2 * half + 1);
    const bool rowOk = row >= 0 && row < H;
    for (int i = -half; i <= half + NC - 1; ++i) {
        const int idx = start + i;
        // The plane is read 2 samples back, 4 for luma, so the line opens with blanking and
        // picture sample 0 stands at position 2. The last one read is W / 2 - 3, the same limit as
        // in Wfm_PlotLine with hblk set.
        const bool ok = rowOk && idx >= 0 && idx < W / 2 && idx - 2 >= 0;
        inCb[i + half] = static_cast<float>(ok ? Cb.At(row, idx - 2) : kBlkC);
        inCr[i + half] = static_cast<float>(ok ? Cr.At(row, idx - 2) : kBlkC);
    }
    for (int i = -half; i <= half + NL - 1; ++i) {
        // start counts chroma samples, so luma begins at twice that.
        const int idx = 2 * start + i;
        const bool ok = rowOk && idx >= 0 && idx < W && idx - 4 >= 0;
        inY[i + half] = static_cast<float>(ok ? Y.At(row, idx - 4) : kBlkY);
    }
    int n = 0;
    // Point n lies p / PL past input j: at zoom 8, point 19 is j = 2, p = 3, or 2.375 pixels from
    // the start.
    for (int j = 0; j < NL; ++j)
        for (int p = 0; p < PL; ++p, ++n) {
            float s = 0.0f;
            for (int k = -half; k <= half; ++k) s += gTapL[p][k + 32] * inY[j + k + half];
            gOut[0][n] = s;
        }
    n = 0;
    for (int j = 0; j < NC; ++j)
        for (int p = 0; p < PC; ++p, ++n) {
            float sb = 0.0f, sr = 0.0f;
            for (int k = -half; k <= half; ++k) {
                sb += gTapC[p][k + 32] * inCb[j + k + half];
                sr += gTapC[p][k + 32] * inCr[j + k + half];
            }
            // Centred on 0, so that a change of amplitude stretches the chroma traces about their
            // offset line without moving it.
            gOut[1][n] = sb - kBlkC;
            gOut[2][n] = sr - kBlkC;
        }
}

// Reads all 512 points of gOut whatever the last run produced, so Wfm_Resample must have run for
// this view first; after a shorter run the tail still holds older values.
void Wfm_DrawZoom(const int offsets[3], const float amplitudes[3], const int colours[3]) {
    for (int t = 0; t < 3; ++t) {
        // An offset of 1000 or more hides the trace.
        if (offsets[t] >= 1000) continue;
        for (int i = 0; i + 1 < kWfmPoints; ++i) {
            // Larger offsets move the trace up. A chroma value of 0 at offset 240 falls on y 240,
            // the horizontal grid line.
            const auto y0 =
                static_cast<int>(480.0f - static_cast<float>(offsets[t]) - amplitudes[t] * gOut[t][i]);
            const auto y1 =
                static_cast<int>(480.0f - static_cast<float>(offsets[t]) - amplitudes[t] * gOut[t][i + 1]);
            Gfx().Line(6 + i, y0, 7 + i, y1, static_cast<uint32_t>(colours[t]));
        }
    }
}

void Display_ZoomWfm(PlaneRef Y, PlaneRef Cb, PlaneRef Cr, const std::string& title, std::string& key) {
    int W = 0, H = 0;
    Wfm_Format(W, H);
    const int startOffs[3] = {77, 240, 240};
    int offs[3] = {77, 240, 240};
    float ampl[3] = {0.413f, 0.5f, 0.5f};
    int sel = 0;
    int zoom = 8, line = 100, loop = 1, pageFlag = 1;
    std::vector<uint32_t> shown;
    // Centres the view, counted in chroma samples: at W 640 and zoom 8 the 512 points span 64
    // pixels or 32 chroma samples, so start is 160 - 16 = 144, shown as pixel 288.
    int start = (W / 2) / 2 - (512 / zoom) / 4;
    const int colours[3] = {15, 12, 13};
    const char* names[3] = {"Y", "U", "V"};
    OpenPages();
    for (;;) {
        BeginPass(pageFlag);
        Canvas& g = Gfx();
        g.Line(5, 240, 518, 240, 1);
        // A luma pixel takes zoom points, so the ticks are one pixel apart.
        for (int v = 5; v <= 518; v += zoom) g.Line(v, 242, v, 238, 1);
        g.Line(262, 1, 262, 480, 1);
        for (int v = 5; v <= 480; v += 2 * zoom) g.Line(260, v, 264, v, 1);
        char amp[16];
        std::snprintf(amp, sizeof amp, "%.3f", static_cast<double>(ampl[sel]));
        const std::pair<int, std::string> panel[] = {
            {1, "Picture:"},
            {2, title},
            {3, "<-><+>"},
            {5, "Lin: " + DecZ(line, 3)},
            {6, "<Up><Pu><CPu>"},
            {7, "<Dw><Pd><CPd>"},
            {8, "<L>"},
            {10, "Pix: " + DecZ(start * 2, 4)},
            {11, "<Rg><Lf><+Ctl>"},
            {12, "<Ho><En><P><S>"},
            {14, "Zoom: " + DecZ(zoom, 2)},
            {15, "<1>..<9>"},
            {17, loop ? "Loop: on " : "Loop: off"},
            {18, "<O>"},
            {20, std::string("Ch: ") + names[sel]},
            {23, std::string("Ampl: ") + amp},
            {24, "<A><Z><D><X>"},
            {26, "Offs: " + DecZ(offs[sel], 4)},
            {27, "<K><M><J><N>"},
            {28, "<H><B><G>"},
        };
        for (const auto& [r, t] : panel) Text(r, kPanelCol, t);
        Text(21, 67, "<y>", 15);
        Text(21, 70, "<u>", 12);
        Text(21, 73, "<v>", 13);
        Wfm_Resample(Y, Cb, Cr, line - 1, start, kWfmPoints, zoom, 33);
        Wfm_DrawZoom(offs, ampl, colours);
        const bool moved = FlipPages(pageFlag, shown);
        const std::string raw = WfmKeyRaw(loop && moved);
        const std::string k = UCaseKey(raw);
        if (k.empty() || k == "*") {
        } else if (k == "H") {
            offs[sel] = -16;
        } else if (k == "B") {
            offs[sel] = 240;
        } else if (k == "G") {
            offs[sel] = -152;
        } else if (k == "J") {
            offs[sel] += 1;
        } else if (k == "N") {
            offs[sel] -= 1;
        } else if (k == "K") {
            offs[sel] += 10;
        } else if (k == "M") {
            offs[sel] -= 10;
        } else if (k == "D") {
            ampl[sel] = 0.5f;
        } else if (k == "X") {
            ampl[sel] = 1.0f;
        } else if (k == "A") {
            ampl[sel] *= 1.1f;
        } else if (k == "Z") {
            ampl[sel] /= 1.1f;
        } else if (k == "Y" || k == "U" || k == "V") {
            sel = k == "Y" ? 0 : k == "U" ? 1 : 2;
            // Typed as a capital it also hides or shows the trace.
            if (raw == k) offs[sel] = offs[sel] == 1000 ? startOffs[sel] : 1000;
        } else if (k == "O") {
            loop = 1 - loop;
        } else if (StepKey(k,
                           {{KeyDel, -1},
                            {KeyCtlLeft, -1},
                            {KeyX54, 1},
                            {KeyCtlRight, 1},
                            {KeyLeft, -8},
                            {KeyRight, 9}},
                           start)) {
        } else if (k == KeyHome) {
            start = 0;
        } else if (k == KeyEnd) {
            // Lets the view end with the line: at W 640 and zoom 8 start is 320 - 32 = 288, pixel
            // 576, and 64 pixels follow.
            start = static_cast<int>(std::lround(W / 2.0 - 256.0 / zoom));
        } else if (LineKey(k, H, line)) {
        } else if (k.size() == 1 && k[0] >= '1' && k[0] <= '8') {
            zoom = k[0] - '0';
        } else if (k == "9") {
            zoom = 16;
        } else if (k == "L") {
            if (GfxNumEntry(4, kPanelCol, "Lin:      ", "Lin", line)) SayClamped(line, 1, H);
        } else if (k == "P") {
            int v = 0;
            if (GfxNumEntry(9, kPanelCol, "Pix:      ", "Pix", v)) {
                // An odd pixel rounds down: 101 gives start 50, shown as 100.
                start = v / 2;
                // The start is kept within the line as below; the pixel shown is twice it.
                const int taken = start < 0 ? -8 : start >= W / 2 ? W / 2 - 1 : start;
                if (taken != start) NumberClamped(DecStr(v), taken * 2);
            }
        } else {
            key = k;
            GfxScreenClose();
            return;
        }
        line = Clamp(line, 1, H);
        // Every start before the line becomes -8, which puts 16 pixels of blanking ahead of
        // position 0.
        if (start < 0) start = -8;
        if (start >= W / 2) start = W / 2 - 1;
    }
}

} // namespace k7q
