/*
 * Turns a 4-bit video standard code into flags and a name through one 16-row table. A row's
 * position is its code, so rows cannot be moved or inserted without changing what every later code
 * means. The decoder masks its code to four bits while the name lookup tests the range instead, so
 * 0x12 decodes as code 2 but is named with question marks.
 */
#include "baseboard/stdcodes.h"

#include "hwaccess/failrule.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

namespace k7q {

namespace {
struct StdRow {
    bool defined;
    const char* name;
    // stdNum alone does not identify a standard: codes 10 and 14 both give 12, and is1080pB tells
    // them apart.
    int stdNum, is1080pB, isHd, isSd, is3gA, is3gB, isProg, is1125, is50Hz;
};

const StdRow kStd[16] = {
    {true, "525i 59.94 ", 0, 0, 0, 1, 0, 0, 0, 0, 0},  {true, "625i 50.00 ", 1, 0, 0, 1, 0, 0, 0, 0, 1},
    {true, "1080i 59.94", 8, 0, 1, 0, 0, 0, 0, 1, 0},  {true, "1080i 50.00", 9, 0, 1, 0, 0, 0, 0, 1, 1},
    {true, "720p 59.94 ", 10, 0, 1, 0, 0, 0, 1, 0, 0}, {true, "720p 50.00 ", 11, 0, 1, 0, 0, 0, 1, 0, 1},
    {true, "1080p60-3GA", 6, 0, 0, 0, 1, 0, 1, 1, 0},  {true, "1080p50-3GA", 7, 0, 0, 0, 1, 0, 1, 1, 1},
    {false, "???????????", 0, 0, 0, 0, 0, 0, 0, 0, 0}, {false, "???????????", 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {true, "1080i60-3GB", 12, 0, 1, 0, 0, 1, 0, 1, 0}, {true, "1080i50-3GB", 13, 0, 1, 0, 0, 1, 0, 1, 1},
    {true, "720p60-3GB ", 14, 0, 1, 0, 0, 1, 1, 0, 0}, {true, "720p50-3GB ", 15, 0, 1, 0, 0, 1, 1, 0, 1},
    {true, "1080p60-3GB", 12, 1, 0, 0, 0, 1, 1, 1, 0}, {true, "1080p50-3GB", 13, 1, 0, 0, 0, 1, 1, 1, 1},
};
} // namespace

void StdMsg(const std::string& text) {
    if (FirstInAction(gStdMsgAction)) ErrMsg(text);
}

void Bit_NewStd(int code, int& stdNum, int& is1080pB, int& isHd, int& isSd, int& is3gA, int& is3gB, int& isProg,
                int& is1125, int& is50Hz) {
    const StdRow& r = kStd[code & 0xF];
    if (!r.defined) {
        // The code is shown as passed, not as masked: 0x18 lands on row 8 and is reported as 18.
        StdMsg("Bit_NewStd: Undefined std " + Hex(static_cast<uint32_t>(code)));
        return;
    }
    stdNum = r.stdNum;
    is1080pB = r.is1080pB;
    isHd = r.isHd;
    isSd = r.isSd;
    is3gA = r.is3gA;
    is3gB = r.is3gB;
    isProg = r.isProg;
    is1125 = r.is1125;
    is50Hz = r.is50Hz;
}

void T9b_StdName(int code, std::string& name) {
    name = (code >= 0 && code <= 15) ? kStd[code].name : "???????????";
}

std::string UhdModeText(int mode) {
    static const char* const kText[4] = {"OFF   ", "4K SQ ", "??????", "4K 2SI"};
    // The mask keeps the index inside the table for any int, so mode 5 reads as 1.
    return kText[mode & 3];
}

} // namespace k7q
