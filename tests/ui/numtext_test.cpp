/*
 * Compares formatted numbers and fitted text with exact strings, so padding, sign position and
 * overflow marks are all fixed. Two tables drive the integer and float formatters, and direct
 * calls cover text fitting.
 */
#include "ui/numtext.h"

#include <gtest/gtest.h>

namespace k7q {
namespace {

// DecZ counts the minus sign in its width, so -5 in 3 gives -05; DecSign puts its sign outside.
// DecZ fills an overflow with E's, while DecSp and HexZ keep the last digits.
TEST(NumText, IntegerFields) {
    struct Case {
        std::string got, want;
    } cases[] = {
        {DecZ(0, 1), "0"},        {DecZ(9, 1), "9"},       {DecZ(10, 1), "E"},         {DecZ(-7, 1), "-"},
        {DecZ(7, 3), "007"},      {DecZ(1000, 3), "EEE"},  {DecZ(-5, 3), "-05"},       {DecZ(999, 3), "999"},
        {DecSp(-12, 5), "  -12"}, {DecSp(123456, 3), "456"}, {DecSign(0, 3), "+000"}, {DecSign(-12, 3), "-012"},
        {DecSign(7, 2), "+07"},   {DecStr(-42), "-42"},    {DecStrSp(5), " 5"},        {DecStrSp(-5), "-5"},
        {DecStrSp(0), " 0"},      {DecStr(INT32_MIN), "-2147483648"},
        {Hex(0), "0"},            {Hex(0xABCDEF01u), "ABCDEF01"}, {HexZ(0x1F, 4), "001F"}, {HexZ(0x12345, 4), "2345"},
        {Bin8(0x5C), "01011100"}, {Bin8Dot(0x5C), "0101.1100"}, {DecDotFill(42, 5, 0), "...42"},
        {DecDotFill(123456, 5, 0), "EEEEE"}, {Ip32ToStr(0x0A000001u), "10.0.0.1"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// A + or - option adds a sign column; without one a negative value gives L's. Width is judged
// after rounding: 999.96 at one decimal becomes 1000.0, too wide for three digits. Halves round
// upward, so 7.25 gives 7.3 but -7.25 gives -7.2.
TEST(NumText, FixFmtFields) {
    struct Case {
        float x;
        int i, f;
        const char* opt;
        std::string want;
    } cases[] = {
        {3.14159f, 3, 2, "", "  3.14"},   {3.14159f, 3, 2, "-", "   3.14"}, {3.14159f, 3, 2, "+0", "+003.14"},
        {-3.14159f, 3, 2, "-", "  -3.14"}, {0.05f, 1, 2, "", "0.05"},      {12.0f, 0, 0, "", "E.E"},
        {-0.5f, 2, 1, "", "LL.L"},        {1234.5f, 3, 1, "", "EEE.E"},    {999.96f, 3, 1, "+", "+EEE.E"},
        {0.0f, 2, 1, "+", " +0.0"},       {-0.04f, 2, 1, "-", "  0.0"},   {7.25f, 2, 1, "", " 7.3"},
        {-7.25f, 2, 1, "-", " -7.2"},     {2.675f, 1, 2, "", "2.67"},      {5.0f, 2, 1, "0", "05.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(FixFmt(c.x, c.i, c.f, c.opt), c.want) << c.x << " " << c.opt;
}

TEST(NumText, FitText) {
    EXPECT_EQ(FitText("ABCDEFGH", 6, 0), "ABCD..");
    EXPECT_EQ(FitText("AB", 4, 0), "AB  ");
    EXPECT_EQ(FitText("AB", 4, 1), "");
}

} // namespace
} // namespace k7q
