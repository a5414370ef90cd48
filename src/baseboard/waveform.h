// The waveform monitors: one line of the picture planes as Y, Cb and Cr traces, reduced
// or zoomed through windowed-sinc interpolation, on the two-page 640x480 screen.
#pragma once

#include "baseboard/picview.h"

#include <array>
#include <string>
#include <vector>

namespace k7q {

constexpr int kWfmPoints = 512;
constexpr int kWfmMaxPhases = 32;
constexpr int kWfmMaxTaps = 65;
// Input room: the largest NL·PL and NC·PC positions plus the taps on either side.
constexpr int kWfmOutMax = 520;
using SincTable = std::array<std::array<float, kWfmMaxTaps>, kWfmMaxPhases>; // [phase][tap + 32]

// Width and lines of the capture format in gLrMode; 0 x 0 for an unknown word.
void Wfm_Format(int& W, int& H);
void Display_WfmYuv(const std::string& title, std::string& key);
void Display_ZoomWfm(PlaneRef Y, PlaneRef Cb, PlaneRef Cr, const std::string& title, std::string& key);
// The three traces of the line monitor for row line - 1, into the page being drawn.
void Wfm_PlotLine(int pix, int line, int reduction, int divisor, int hblk);
// The three output arrays of the zoomed monitor (Y, Cb - 512, Cr - 512).
void Wfm_Resample(PlaneRef Y, PlaneRef Cb, PlaneRef Cr, int row, int start, int points, int zoom, int taps);
void Wfm_MkSincTaps(int lo, int hi, int phases, int window, SincTable& table);
float Sinc(float x);
void Wfm_DrawZoom(const int offsets[3], const float amplitudes[3], const int colours[3]);
// What Wfm_Resample produced last, for the drawing and for checks.
const std::array<std::vector<float>, 3>& Wfm_Outputs();
// The phase counts the tables were last built for (luma, chroma).
void Wfm_TablePhases(int& luma, int& chroma);

} // namespace k7q
