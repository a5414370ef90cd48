/*
 * Checks the video standard decoder against a table of the fourteen defined codes, comparing nine
 * decoded fields and a display name for each. Codes outside the table must give a question-mark
 * name, and decoding one must show a message and change no output.
 */
#include "baseboard/stdcodes.h"

#include "state/globals.h"
#include "support/fixture.h"

namespace k7q::test {
namespace {

using StdCodesTest = K7qTest;

TEST_F(StdCodesTest, DecodeTableAndNames) {
    // stdNum alone does not identify a code: 10 and 14 both give 12, and is1080pB, isHd and isProg
    // tell them apart.
    struct Row {
        int code;
        int flags[9]; // stdNum, is1080pB, isHd, isSd, is3gA, is3gB, isProg, is1125, is50Hz
        // Names are padded with blanks to 11 characters, and the comparison includes the padding.
        const char* name;
    } rows[] = {
        {0, {0, 0, 0, 1, 0, 0, 0, 0, 0}, "525i 59.94 "},  {1, {1, 0, 0, 1, 0, 0, 0, 0, 1}, "625i 50.00 "},
        {2, {8, 0, 1, 0, 0, 0, 0, 1, 0}, "1080i 59.94"},  {3, {9, 0, 1, 0, 0, 0, 0, 1, 1}, "1080i 50.00"},
        {4, {10, 0, 1, 0, 0, 0, 1, 0, 0}, "720p 59.94 "}, {5, {11, 0, 1, 0, 0, 0, 1, 0, 1}, "720p 50.00 "},
        {6, {6, 0, 0, 0, 1, 0, 1, 1, 0}, "1080p60-3GA"},  {7, {7, 0, 0, 0, 1, 0, 1, 1, 1}, "1080p50-3GA"},
        {10, {12, 0, 1, 0, 0, 1, 0, 1, 0}, "1080i60-3GB"}, {11, {13, 0, 1, 0, 0, 1, 0, 1, 1}, "1080i50-3GB"},
        {12, {14, 0, 1, 0, 0, 1, 1, 0, 0}, "720p60-3GB "}, {13, {15, 0, 1, 0, 0, 1, 1, 0, 1}, "720p50-3GB "},
        {14, {12, 1, 0, 0, 0, 1, 1, 1, 0}, "1080p60-3GB"}, {15, {13, 1, 0, 0, 0, 1, 1, 1, 1}, "1080p50-3GB"},
    };
    for (const auto& r : rows) {
        int f[9];
        // Only bits 3-0 count.
        Bit_NewStd(r.code | 0x10, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]);
        for (int i = 0; i < 9; ++i) EXPECT_EQ(f[i], r.flags[i]) << "code " << r.code << " field " << i;
        std::string name;
        T9b_StdName(r.code, name);
        EXPECT_EQ(name, r.name);
    }
    // 8 and 9 are gaps in the table. The name lookup does not mask its code: 16 stays unknown
    // instead of becoming 0, "525i 59.94 ".
    for (int code : {8, 9, 16, -1}) {
        std::string name;
        T9b_StdName(code, name);
        EXPECT_EQ(name, "???????????");
    }
}

TEST_F(StdCodesTest, UndefinedCodesShowAMessageAndLeaveTheOutputsAlone) {
    ScreenRecorder rec;
    SetConsolePresenter(&rec);
    keys.Type("x");
    // 7 is neither 0 nor 1, so a flag written either way would show.
    int f[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    Bit_NewStd(0x18, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]);
    // Detached before the assertion, which can return early, because rec is local to this test.
    SetConsolePresenter(nullptr);
    ASSERT_NE(rec.FindRow(24, " Bit_NewStd: Undefined std 18 "), nullptr);
    for (int v : f) EXPECT_EQ(v, 7);
}

} // namespace
} // namespace k7q::test
