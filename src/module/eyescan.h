// Eye-monitor scans of a module transceiver's receive side.
//
// A map row stands for a vertical-offset index (window start + row, wrapping past 128),
// a column for a sampling phase -31..31. Column 0 holds the centre search's raw counts,
// the other cells the error count capped at 65534, or 65535 where the point was not
// measured because the half-row had already gone past the error limit.
#pragma once

#include <array>
#include <cstdint>

namespace k7q {

constexpr int kEyeRows = 64;
constexpr int kEyeMaxPhase = 31;
constexpr int32_t kEyeCountCap = 65534;
constexpr int32_t kEyeNotMeasured = 65535;

struct EyeMap {
    std::array<std::array<int32_t, 2 * kEyeMaxPhase + 1>, kEyeRows> cell{};
    int32_t& At(int row, int phase) { return cell[row][phase + kEyeMaxPhase]; }
    int32_t At(int row, int phase) const { return cell[row][phase + kEyeMaxPhase]; }
};

// Monitor registers of the receive side (byte addresses in the reconfiguration space).
constexpr int kOdiPhaseReg = 0x50C;
constexpr int kOdiCtlReg = 0x510;
constexpr int kOdiVertReg = 0x514;
constexpr int kOdiTestSel = 0x530;
constexpr int kOdiModeReg = 0x5A0;
constexpr int kOdiStartReg = 0x5A4;
constexpr int kOdiTestBus = 0x5DC;
constexpr int kOdiSelStatus = 0x2D, kOdiSelCountHi = 0x2C, kOdiSelCountLo = 0x2B;
constexpr int kOdiDonePolls = 6;
// The count of a point whose monitor reads did not come back: no count at all.
constexpr int kOdiCountFailed = -1;

void QZ27x_OdiEna(int& Sx, int lch);
void QZ27x_OdiDis(int& Sx);
// Error count of one point (index 1..128, phase -31..31); first = 1 on the first point
// after the enable. kOdiCountFailed when a read of the monitor failed.
int QZ27x_odi_PatChk(int& Sx, int first, int index, int phase);
int QZ27x_OdiPatChkDirect(int& Sx, int first, int index, int phase);
int QZ27x_OdiPatChkRmw(int& Sx, int first, int index, int& phase);
int QZ27x_OdiPatChkNone(int& Sx, int first, int index, int phase);
int QZ27x_OdiPatChkNone21(int& Sx, int first, int index, int phase);
int QZ27x_OdiPatChkV1(int& Sx, int first, int index, int phase);

// bottom and top are rows of the window that starts at index start. The searches and scans
// return whether every count came back; when one did not, the whole map reads
// kEyeNotMeasured and no figure of it is to be drawn or judged.
bool QZ27x_FindEyeCentre(int& Sx, int ignored, int& bottom, int& top, int& start, EyeMap& eye);
bool QZ27x_EyeCentre(int& Sx, int ignored, int& bottom, int& top, int& start, EyeMap& eye);
bool QZ27x_FindEyeCentreDbg(int& Sx, int ignored, int& bottom, int& top, int& start, EyeMap& eye);
bool QZ27x_FindEyeCentre3(int& Sx, int ignored, int& bottom, int& top, int& start, EyeMap& eye);
// The search itself on a list of counts by index 1..128 (entry 0 unused).
void EyeCentreOfCounts(const std::array<int, 129>& count, int& bottom, int& top, int& start);

bool QZ27x_EyeScan(int& Sx, int lch, int ignored, int limit, EyeMap& eye);
bool QZ27x_QEyeScan(int& Sx, int lch, int ignored, int limit, EyeMap& eye);
// bottom = -1: no eye found, or (returning false) not measured; the other outputs are then
// left as they were.
bool QZ27x_QEye(int& Sx, int lch, int ignored, int& bottom, int& top, int& middle, int& left, int& right,
                EyeMap& eye);
bool QZ27x_QEyeEdges(int& Sx, int index, int& left, int& right);

} // namespace k7q
