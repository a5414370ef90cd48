// The decision-feedback equaliser of a module transceiver channel (adaptive or manual, 0,
// 3, 7 or 11 taps), its one-line interactive control, and the fPLL, ATX PLL and CDR set-up
// for two rates. Every operation is one reconfiguration bracket on its target.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace k7q {

// Element 0 the tap count, 1-11 the taps.
using DfeTaps = std::array<int, 12>;

// The adaptation wait after a start: reads of 0x400, and how often a key is looked at.
constexpr int kDfeAdaptReads = 30000;
constexpr int kDfeKeyCheckReads = 1000;

// The adaptive DFE set-up in write order; column by CountIndex: 0 or any other count, 3, 7,
// 11 taps. It ends with the adaptation enable and the start bit.
struct AdaptStep {
    int reg;
    uint32_t mask;
    uint32_t v[4];
};
extern const AdaptStep kAdaptSteps[13];
int AdaptColumn(int taps);

// The PLL and CDR values of the two link rates: column 0 the lower (10.3125G), 1 the higher.
struct RateStep {
    int reg;
    uint32_t mask;
    uint32_t v[2];
};
constexpr int kFpllM[2] = {64, 40};
constexpr int kFpllN = 3;
constexpr int kFpllC[2][3] = {{22, 20, 11}, {11, 11, 7}};
extern const RateStep kAtxSteps[2];
extern const RateStep kCdrSteps[6];

// Range of a tap on the DFE line.
void DfeTapRange(int tap, int& lo, int& hi);

// True when the adaptation ran to its end. False when it did not: it timed out or was given
// up with Esc (its message shown), or the module did not answer (its failure has had its
// message). The taps it leaves are then no adaptation's result: they are not averaged,
// stored or frozen as settings.
bool QZ27x_DfeTrgMode(int& Sx, int lch, int taps);
void QZ27x_DfeManMode(int& Sx, int lch, int taps, DfeTaps& tap);
void QZ27x_DfeManModeSgn(int& Sx, int lch, int taps, DfeTaps& tap);
// The readers return whether every register came from the module. One that did not leaves
// its outputs as they were (the texts then show "--" in every field): such taps are never
// shown, written back or stored as settings.
bool QZ27x_Read_DFE_Mode(int& Sx, int lch, int& taps, int& manual);
bool QZ27x_RdDfeTapsAdp(int& Sx, int lch, int taps, DfeTaps& tap);
bool QZ27x_RdDfeTapsMan(int& Sx, int lch, int taps, DfeTaps& tap);
bool QZ27x_RdDfeTapsAdpStr(int& Sx, int lch, int taps, DfeTaps& tap, std::string& text);
bool QZ27x_RdDfeTapsManStr(int& Sx, int lch, int taps, DfeTaps& tap, std::string& text);
// The tap line of taps that were not read: "--" in every field, gap blanks between them.
std::string DfeTapsNotRead(int gap);
// Signed to encoded form, in place.
void QZ27x_DfeTapsSgn(DfeTaps& tap);
// Encoded to signed form, in place, and the taps as text with gap blanks between them.
void QZ27x_DfeTapsStr(DfeTaps& tap, int gap, std::string& text);
void QZ27x_DfeLine(int& Sx, int lch, int row, int col, int ignored, int cntRow, int cntCol, int cntMode);

// mode 0 or any other value.
void QZ27x_SetFpll(int& Sx, int mode);
bool QZ27x_RdFpll(int& Sx, std::string& text);
void QZ27x_SetAtxPll(int& Sx, int mode);
bool QZ27x_RdAtxPll(int& Sx, std::string& text);
void QZ27x_SetCdr(int& Sx, int lch, int mode);

} // namespace k7q
