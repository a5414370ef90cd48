// Eye maps drawn as blocks of colour by error class on the 640x400 graphics screen, the
// opening figures of an eye, the quick-eye marks and the eye text files.
#pragma once

#include "module/eyescan.h"

#include <array>
#include <cstdint>
#include <string>

namespace k7q {

// Hit counts of an interface-board chip's eye monitor: [first index, drawn along x]
// [second index, drawn along y from the top].
using EomMatrix = std::array<std::array<int32_t, 64>, 64>;

// Class colours 0-4: black, yellow, red, blue, grey.
constexpr int kEyeClassColour[5] = {0, 14, 12, 1, 8};
// Class of a count under each drawing's thresholds.
int EyeClassLarge(int32_t count);
int EyeClassSmall(int32_t count);
int EomClass(int32_t count);

// Drawing modes: 0 draws the map's classes; 1 stores them in the slot's memory and draws
// them; 2 keeps the worse of stored and new class and draws what is stored. Slots 0-3.
void QZ27x_DrawEye(int x, int y, const EyeMap& eye, int mode, int slot);
void QZ27x_DrawEyeSmall(int x, int y, const EyeMap& eye, int mode, int slot);
// The place of a small eye wiped, an empty grey frame left: an eye that was not scanned.
void ClearEyeSmall(int x, int y);
void QZ27x_EyeOpening(const EyeMap& eye, int& cleanRight, int& cleanLeft, int& marginRight, int& marginLeft,
                      int& vertical, int& horizontal);
void QZ27x_DrawEyeMark(int x, int y, int bottom, int top, int middle, int left, int right);
// Place s of a row of places 150 pixels apart; row offset 0-63.
void DrawEomEye(int s, int offset, const EomMatrix& m, int mode, int slot);
// A retimer's eye at the same place and size, in four classes of its own: 0 black,
// 1-7 yellow, 8-63 red, 64 and more grey; no modes, no class memory.
void DF410_DrawEom(int s, int offset, const EomMatrix& m);
// "EOM.txt" in the current directory.
void WrEomTxt(const EomMatrix& m);
// The same lines into another file of the current directory.
void WrEomTxtFile(const char* routine, const std::string& name, const EomMatrix& m);
// "QZ27T_EOM.txt" in the current directory.
void QZ27x_WrEyeTxt(const EyeMap& eye);

} // namespace k7q
