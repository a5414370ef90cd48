/*
 * Runs the eye monitor of a simulated transceiver and holds the results against the simulator's
 * own error model, EyeErrors. The tests climb from the centre search on a plain table, through the
 * register traffic of one measured point, to the full, fast and quick scans. A scan first searches
 * phase 0 for the clean run among 128 indexes, lays a window of 64 rows around it and then counts
 * outwards from phase 0. The scans switch the monitor off themselves, while tests that measure
 * single points do so with QZ27x_OdiDis.
 */
#include "module/eyescan.h"

#include "hwaccess/modreg.h"
#include "mod_fixture.h"
#include "module/reconfig.h"
#include "sim/xcvr.h"

namespace k7q::test {
namespace {

class EyeScanTest : public ModXcvrTest {
protected:
    // The monitor is off and the interface released.
    void ExpectMonitorOff(int slot, int lch) {
        auto& rx = X(slot).Rx(lch);
        EXPECT_EQ(rx.At(0x5A0), 0x22);
        EXPECT_EQ(rx.At(0x50C) & 3, 0);
        EXPECT_EQ(rx.At(0x000) & 3, 3);
    }
    // Turns a window row into a table index, which runs from 1 to 128 and wraps: start 98 and row
    // 40 give 138 - 128 = 10.
    int Index(int start, int row) { return start + row > 128 ? start + row - 128 : start + row; }
};

// The window is placed so that the clean run sits in its middle: indexes 50-54 with start 21 are
// rows 29-33. Runs shorter than five are ignored and give the default, start 96 with bottom and
// top 32. A run wider than 64 loses its ends: 20-84 starts at 21 and fills rows 0-63.
TEST_F(EyeScanTest, CentreSearchTable) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> clean; // runs of clean indexes, first and last (wrapping)
        int start, bottom, top;
    } cases[] = {
        {"no five in a row", {{10, 13}, {40, 43}}, 96, 32, 32},
        {"wraps past 128", {{120, 10}}, 98, 22, 40},
        {"narrow", {{50, 54}}, 21, 29, 33},
        {"all clean", {{1, 128}}, 34, 0, 63},
        {"width 61", {{20, 80}}, 19, 1, 61},
        {"width 62", {{20, 81}}, 19, 1, 62},
        {"width 63", {{20, 82}}, 20, 0, 62},
        {"width 64", {{20, 83}}, 20, 0, 63},
        {"width 65", {{20, 84}}, 21, 0, 63},
        {"width 65 across 128", {{100, 36}}, 101, 0, 63},
    };
    for (const auto& c : cases) {
        std::array<int, 129> count{};
        // Element 0 is no index and stays out of the search's data; 9 stands for a point with
        // errors.
        for (int i = 1; i <= 128; ++i) count[i] = 9;
        for (auto [first, last] : c.clean)
            for (int i = first;; i = i % 128 + 1) {
                // Cleared before the test for the last index, so a run of one and the full circle
                // 1-128 both end correctly.
                count[i] = 0;
                if (i == last) break;
            }
        int bottom = -5, top = -5, start = -5;
        EyeCentreOfCounts(count, bottom, top, start);
        EXPECT_EQ(start, c.start) << c.what;
        EXPECT_EQ(bottom, c.bottom) << c.what;
        EXPECT_EQ(top, c.top) << c.what;
    }
}

// The order of transfers is fixed here: six registers are read once, the point is set up, then two
// counts run with one write of 0x5A0 between them. A changed order or an extra transfer fails the
// comparison.
TEST_F(EyeScanTest, DirectCountRegisterProtocol) {
    int sx = 0x0000, lch = 6;
    QZ27x_OdiEna(sx, lch);
    // Drops the transfers of QZ27x_OdiEna, so that the log holds those of the one point alone.
    Mod(0).log.clear();
    const int count = QZ27x_OdiPatChkDirect(sx, 1, 40, -3);
    using C = std::pair<int, uint32_t>;
    std::vector<C> want = {{0x0B, 0x50C}, {0x0B, 0x510}, {0x0B, 0x514}, {0x0B, 0x530}, {0x0B, 0x5A0},
                           {0x0B, 0x5A4}, {0x13, 0x510}, {0x13, 0x50C}, {0x13, 0x5A0}, {0x13, 0x514}};
    const std::vector<C> oneCount = {{0x13, 0x5A4}, {0x13, 0x5A4}, {0x13, 0x5A4}, {0x13, 0x530}, {0x14, 0x5DC},
                                     {0x13, 0x530}, {0x14, 0x5DC}, {0x13, 0x530}, {0x14, 0x5DC}};
    want.insert(want.end(), oneCount.begin(), oneCount.end());
    want.push_back({0x13, 0x5A0});
    want.insert(want.end(), oneCount.begin(), oneCount.end());
    std::vector<C> got;
    for (const auto& r : Mod(0).log) got.push_back({r.cmd, r.addr});
    EXPECT_EQ(got, want);
    // The last values written: image fields plus the point's own.
    auto& rx = X().Rx(lch);
    EXPECT_EQ(rx.At(0x510), 0x0A);          // monitor on, phase negative
    // Sign and size of the phase go to different registers: -3 sets the sign in 0x510 and puts 3
    // << 2 here, 0x0E in all.
    EXPECT_EQ(rx.At(0x50C), 0x02 | 3 << 2); // |phase| 3
    EXPECT_EQ(rx.At(0x514), gOdiVCode[40]);
    EXPECT_EQ(rx.At(0x5A0), 0xC3 | 0x08); // second count
    EXPECT_EQ(rx.At(0x5A4), 7);
    EXPECT_EQ(rx.At(0x530), 0x2B);
    EXPECT_EQ(count, static_cast<int>(X().EyeErrors(lch, -3, 40)));
    EXPECT_EQ(X().countsStarted, 2);
    QZ27x_OdiDis(sx);
    ExpectMonitorOff(0, lch);
}

TEST_F(EyeScanTest, CountThatNeverFinishesIsMarkedAndReadAnyway) {
    UseScenario(R"({"modules": {"slots": {"2": {"xcvr": {"count_never_done": true}}}}})");
    Select(2);
    int sx = 0x0200, lch = 1;
    QZ27x_OdiEna(sx, lch);
    Mod(2).cmdCount.fill(0);
    const int count = QZ27x_OdiPatChkDirect(sx, 1, 128, 20);
    // Each of the two counts gives up after six polls and still reads the result with two more
    // transfers, 16 in all. A count that finishes at once needs three, as the protocol test shows.
    EXPECT_EQ(Mod(2).cmdCount[0x14], 2 * (6 + 2));
    EXPECT_EQ(Con().At(1, 80).ch, '*');
    EXPECT_EQ(count, static_cast<int>(X(2).EyeErrors(lch, 20, 128)));
    QZ27x_OdiDis(sx);
}

// Each half-row is followed outwards from phase 0 until a count exceeds the limit. That count is
// still stored, and the cells beyond it hold 65535. Measured counts are capped at 65534, so the
// two cannot be confused.
TEST_F(EyeScanTest, FullScanOfTheSimulatedEye) {
    int sx = 0x0000, lch = 6;
    EyeMap eye;
    QZ27x_EyeScan(sx, lch, 0, 32768, eye);
    ExpectMonitorOff(0, lch);
    // The centre search's window puts the model's eye in the middle rows.
    int start = -1;
    // The scan does not return its window, so the start is recovered by finding the one whose 64
    // model counts equal the phase 0 column.
    for (int s = 1; s <= 160 && start < 0; ++s) {
        bool match = true;
        for (int row = 0; row < 64 && match; ++row)
            match = eye.At(row, 0) == static_cast<int>(X().EyeErrors(lch, 0, Index(s, row)));
        if (match) start = s;
    }
    ASSERT_GT(start, 0);
    int clean = 0, notMeasured = 0;
    for (int row = 0; row < 64; ++row)
        for (int dir : {-1, 1}) {
            bool live = eye.At(row, 0) <= 32768;
            for (int k = 1; k <= 31; ++k) {
                const int p = dir * k;
                if (!live) {
                    EXPECT_EQ(eye.At(row, p), 65535) << row << "," << p;
                    ++notMeasured;
                    continue;
                }
                const uint32_t e = X().EyeErrors(lch, p, Index(start, row));
                EXPECT_EQ(eye.At(row, p), static_cast<int>(std::min<uint32_t>(e, 65534))) << row << "," << p;
                clean += e == 0;
                // Updated after the comparison: with 40000 at phase 4 the cell itself must hold
                // 40000 and phases 5 to 31 must hold 65535.
                live = e <= 32768;
            }
        }
    // Of the 3968 cells beside phase 0 a fair share must be of either kind, or the loop above
    // would have tested only one branch.
    EXPECT_GT(clean, 500);
    EXPECT_GT(notMeasured, 500);
    EXPECT_EQ(eye.At(32, 0), 0);
    // Columns 77-80 of the first row are blank again, and with them column 80, where an unfinished
    // count leaves its star.
    EXPECT_EQ(Con().RowText(1).substr(76, 4), "    ");
}

TEST_F(EyeScanTest, CappedCountEqualToTheLimitKeepsTheHalfRowLive) {
    int sx = 0x0000, lch = 6;
    EyeMap eye;
    // Outside the model's eye a point counts far more than 65534; capped, it equals the
    // limit, so every half-row that starts is measured out to phase 31.
    QZ27x_EyeScan(sx, lch, 0, kEyeCountCap, eye);
    int live = 0;
    for (int row = 0; row < 64; ++row) {
        // Such a row was over the limit at phase 0 already, so neither of its halves was started.
        if (eye.At(row, 0) > kEyeCountCap) continue;
        ++live;
        for (int p : {-31, 31}) EXPECT_EQ(eye.At(row, p), kEyeCountCap) << row << "," << p;
    }
    // Guards against a map in which each row was skipped.
    EXPECT_GT(live, 0);
}

TEST_F(EyeScanTest, FastScanFillsEveryCellFromTwentyOneRows) {
    int sx = 0x0000, lch = 2;
    EyeMap eye;
    // No count is negative, so a -7 left over means a cell that was never filled.
    for (auto& row : eye.cell) row.fill(-7);
    const int before = X().countsStarted;
    QZ27x_QEyeScan(sx, lch, 0, 32768, eye);
    for (int row = 0; row < 64; ++row)
        for (int p = -31; p <= 31; ++p) EXPECT_NE(eye.At(row, p), -7) << row << "," << p;
    for (int p = -31; p <= 31; ++p) {
        if (p != 0) {
            // Groups of three rows end at row 62, so row 63 takes the values of the last measured
            // row, 61. Phase 0 is left out because the copy does not apply to it.
            EXPECT_EQ(eye.At(63, p), eye.At(61, p)) << p;
        }
    }
    // Row 1 stands for rows 0-2, phases 1 and 2 share the measurement of 1.
    for (int r : {0, 2}) EXPECT_EQ(eye.At(r, 1), eye.At(1, 1));
    EXPECT_EQ(eye.At(1, 2), eye.At(1, 1));
    EXPECT_EQ(eye.At(1, -2), eye.At(1, -1));
    // 128 centre points, then at most 21 rows x 32 points, two counts each.
    EXPECT_LE(X().countsStarted - before, 2 * (128 + 21 * 32));
    ExpectMonitorOff(0, lch);
}

TEST_F(EyeScanTest, QuickEyeFindsTheOpeningAndItsEdges) {
    int sx = 0x0000, lch = 8;
    EyeMap eye;
    int bottom = -9, top = -9, middle = -9, left = -99, right = -99;
    QZ27x_QEye(sx, lch, 0, bottom, top, middle, left, right, eye);
    ASSERT_GE(bottom, 0);
    EXPECT_LT(bottom, top);
    EXPECT_EQ(middle, (bottom + top) / 2);
    // Edges as the model has them at the middle row's index.
    std::array<int, 129> count{};
    for (int i = 1; i <= 128; ++i) count[i] = static_cast<int>(X().EyeErrors(lch, 0, i));
    int b = 0, t = 0, start = 0;
    // Repeats the search on the model's counts to learn the window start, which the quick eye does
    // not return.
    EyeCentreOfCounts(count, b, t, start);
    EXPECT_EQ(b, bottom);
    EXPECT_EQ(t, top);
    const int index = Index(start, middle);
    int wantRight = 31, wantLeft = -31;
    // An edge is the last clean phase before the first error: errors from phase 8 on give 7 on the
    // right, and -7 on the left if they start at -8. Without an error the edge stays at 31 or -31.
    for (int p = 0; p <= 31; ++p)
        if (X().EyeErrors(lch, p, index)) {
            wantRight = p - 1;
            break;
        }
    for (int p = 0; p <= 31; ++p)
        if (X().EyeErrors(lch, -p, index)) {
            wantLeft = 1 - p;
            break;
        }
    EXPECT_EQ(right, wantRight);
    EXPECT_EQ(left, wantLeft);
    EXPECT_GT(right, 5);
    ExpectMonitorOff(0, lch);
}

TEST_F(EyeScanTest, QuickEyeOfAWideEyeIsAnEyeAndAClosedOneIsNone) {
    int sx = 0x0000, lch = 12;
    // The best settings open the eye wider than the 64-row window.
    QZ27x_Wr_Emphasis(sx, lch, kPmaVOD, 31);
    QZ27x_Wr_Emphasis(sx, lch, kPmaPO1, -8);
    QZ27x_Wr_Emphasis(sx, lch, kPmaDCG, 14);
    QZ27x_Wr_Emphasis(sx, lch, kPmaACG, 16);
    QZ27x_Wr_Emphasis(sx, lch, kPmaVGA, 3);
    // Makes sure the settings really open the model's eye beyond the window; otherwise the results
    // below would prove nothing about a wide eye.
    ASSERT_GT(2 * X().EyeB(lch), 64);
    EyeMap eye;
    int bottom = -9, top = -9, middle = -9, left = 0, right = 0;
    QZ27x_QEye(sx, lch, 0, bottom, top, middle, left, right, eye);
    EXPECT_EQ(bottom, 0);
    EXPECT_EQ(top, 63);
    EXPECT_EQ(middle, 31);
    EXPECT_GE(right, 25);
    EXPECT_LE(left, -25);
    ExpectMonitorOff(0, lch);

    // No transmit swing: nothing is clean, no eye, and the monitor is still switched off.
    QZ27x_Wr_Emphasis(sx, lch, kPmaVOD, 0);
    // Recognisable values: without an eye bottom becomes -1, while top and middle keep what the
    // caller had in them.
    bottom = 5, top = 6, middle = 7;
    QZ27x_QEye(sx, lch, 0, bottom, top, middle, left, right, eye);
    EXPECT_EQ(bottom, -1);
    EXPECT_EQ(top, 6);
    EXPECT_EQ(middle, 7);
    ExpectMonitorOff(0, lch);
}

TEST_F(EyeScanTest, SelectWordDispatch) {
    int sx = 0x0004;
    AnswerErrors(1);
    EXPECT_EQ(QZ27x_odi_PatChk(sx, 1, 5, 0), 1000);
    EXPECT_EQ(Errors(), std::vector<std::string>{"QZ27x_odi_PatChk - Invalid value for Sx: 0x4"});
    // These select words are accepted but lead to no transfer: the count is 0, no message appears
    // and the module sees no command.
    for (int low : {3, 16, 20, 21}) {
        sx = low;
        EXPECT_EQ(QZ27x_odi_PatChk(sx, 1, 5, 0), 0) << low;
    }
    EXPECT_EQ(Mod(0).commands, 0);
}

} // namespace
} // namespace k7q::test
