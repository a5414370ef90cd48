/*
 * Measures the receive eye of a module transceiver point by point and fills an EyeMap with error
 * counts. A scan enables the monitor for one channel, counts the 128 vertical indexes at phase 0,
 * centres a 64-row window on the first error-free run, steps outwards in phase along the rows and
 * turns the monitor off. The searches and scans count through QZ27x_odi_PatChk, which picks the
 * method by the low byte of Sx. The direct method writes registers from an image taken at the
 * point called with first = 1, so the centre search must come after the enable and before points
 * called with first = 0.
 */
#include "module/eyescan.h"

#include "hwaccess/dpr.h"
#include "hwaccess/ifuart.h"
#include "hwaccess/modreg.h"
#include "module/reconfig.h"
#include "platform/console.h"
#include "platform/files.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace k7q {

namespace {

// The low bytes of the monitor registers at the first point of a scan, with the fields
// every point rewrites cleared.
struct OdiImage {
    uint32_t phase = 0, ctl = 0, vert = 0, testSel = 0, mode = 0, start = 0;
};

// Valid from a point with first = 1 until the monitor setup changes; later points write whole
// registers from it without reading them back.
OdiImage gImage;    // of the direct count
OdiImage gImageV1;  // of the older direct count
std::array<int, 129> gCount{};    // counts of the latest centre search, by index 1..128
std::array<int, 129> gCountDbg{}; // the debug copy's own

// The dump of the count list stays behind this switch; nothing turns it on.
constexpr bool kEyeDebug = false;

int Reg(int addr) {
    return gRegBase + addr;
}

// Folds any index onto the ring 1..128: 0 becomes 128 and 129 becomes 1. Adding 128 before the
// second remainder keeps indexes below 1 from giving a negative result.
int WrapIndex(int i) {
    return ((i - 1) % 128 + 128) % 128 + 1;
}

bool IndexOk(const char* routine, int index) {
    if (index >= 1 && index <= 128) return true;
    ErrMsg(std::string(routine) + " - Invalid index: " + DecStr(index));
    return false;
}

// Must run after QZ27x_OdiEna, since the bits that call sets outside the cleared fields are kept
// here and written back with every point.
void TakeImage(int& Sx, OdiImage& img) {
    auto rd = [&](int addr) {
        int v = 0;
        Qz27x_Rd(Sx, Reg(addr), v);
        return static_cast<uint32_t>(v) & 0xFF;
    };
    img.phase = rd(kOdiPhaseReg) & ~0xFCu;
    img.ctl = rd(kOdiCtlReg) & ~0x04u;
    img.vert = rd(kOdiVertReg) & ~0x7Fu;
    img.testSel = rd(kOdiTestSel) & ~0x3Fu;
    img.mode = rd(kOdiModeReg) & ~0x18u;
    img.start = rd(kOdiStartReg) & ~0x07u;
}

// Waits for the started count to be done (a "*" in the top right corner when it never
// is) and reads its 16 bits; select puts a field of the test bus on view.
template <class Select> int ReadCount(int& Sx, Select select) {
    select(kOdiSelStatus);
    bool done = false;
    // Polls bit 1 of the status at most kOdiDonePolls times, so a counter that never finishes
    // cannot hang the scan. A failed read ends the count at once.
    for (int n = 0; n < kOdiDonePolls && !done; ++n) {
        uint32_t st = 0;
        if (!Qz27x_Rd32(Sx, Reg(kOdiTestBus), st)) return kOdiCountFailed;
        done = st & 0x02;
    }
    if (!done) {
        Locate(1, 80);
        Print("*");
    }
    uint32_t hi = 0, lo = 0;
    select(kOdiSelCountHi);
    if (!Qz27x_Rd32(Sx, Reg(kOdiTestBus), hi)) return kOdiCountFailed;
    select(kOdiSelCountLo);
    if (!Qz27x_Rd32(Sx, Reg(kOdiTestBus), lo)) return kOdiCountFailed;
    // Each read gives one byte of the count: high 0x12 and low 0x34 make 0x1234, which is 4660.
    return static_cast<int>((hi & 0xFF) * 256 + (lo & 0xFF));
}

// One 16-bit count of the point set up: start the counter, wait for done, read it.
int CountOnce(int& Sx, const OdiImage& img) {
    // The three low bits are raised one after the other (4, 6, 7). Ending the previous count needs
    // no write of its own, as the 4 here drops the two lower bits again.
    Qz27x_Wr32(Sx, Reg(kOdiStartReg), img.start | 4);
    Qz27x_Wr32(Sx, Reg(kOdiStartReg), img.start | 6);
    Qz27x_Wr32(Sx, Reg(kOdiStartReg), img.start | 7);
    return ReadCount(Sx, [&](uint32_t sel) { Qz27x_Wr32(Sx, Reg(kOdiTestSel), img.testSel | sel); });
}

// Counts one point twice, with the mode field at 0 and at 0x08, and returns the sum, which can
// reach 131070. A bad index gives 1000, an ordinary count to the callers and not kOdiCountFailed.
int DirectCount(int& Sx, OdiImage& img, int first, int index, int phase) {
    if (!IndexOk("QZ27x_OdiPatChkDirect", index)) return 1000;
    if (first == 1) TakeImage(Sx, img);
    // The sign and the size of the phase go to different registers: phase -5 clears bit 2 here and
    // puts 5 << 2 = 20 in the phase register.
    Qz27x_Wr32(Sx, Reg(kOdiCtlReg), img.ctl | (phase >= 0 ? 0x04u : 0u));
    Qz27x_Wr32(Sx, Reg(kOdiPhaseReg), img.phase | (static_cast<uint32_t>(std::abs(phase)) & 0x3F) << 2);
    Qz27x_Wr32(Sx, Reg(kOdiModeReg), img.mode);
    Qz27x_Wr32(Sx, Reg(kOdiVertReg), img.vert | static_cast<uint32_t>(gOdiVCode[index]));
    const int low = CountOnce(Sx, img);
    if (low == kOdiCountFailed) return kOdiCountFailed;
    Qz27x_Wr32(Sx, Reg(kOdiModeReg), img.mode | 0x08);
    const int high = CountOnce(Sx, img);
    return high == kOdiCountFailed ? kOdiCountFailed : low + high;
}

// A window of which nothing was measured: no count of it is drawn or judged.
void NotMeasured(EyeMap& eye) {
    for (auto& row : eye.cell) row.fill(kEyeNotMeasured);
}

void DumpCounts(const std::array<int, 129>& count, int bottom, int top, int start) {
    std::vector<std::string> lines;
    for (int i = 1; i <= 128; ++i) lines.push_back(DecZ(i, 3) + " " + DecStr(count[i]));
    lines.push_back("Bottom=" + DecStr(bottom) + " Top=" + DecStr(top) + " Start=" + DecStr(start));
    if (const FileResult r = WriteLinesAtomic("EyeDebug.txt", lines); !r)
        ErrMsg("QZ27x_FindEyeCentre - Cannot write file: EyeDebug.txt" + r.Why());
}

bool CentreSearch(int& Sx, std::array<int, 129>& count, int& bottom, int& top, int& start, EyeMap& eye) {
    for (int i = 1; i <= 128; ++i) {
        // Only index 1 passes first = 1, so the register image is taken once per search and serves
        // the scan that follows.
        count[i] = QZ27x_odi_PatChk(Sx, i == 1 ? 1 : 0, i, 0);
        if (count[i] == kOdiCountFailed) {
            NotMeasured(eye);
            return false;
        }
    }
    EyeCentreOfCounts(count, bottom, top, start);
    for (int row = 0; row < kEyeRows; ++row) eye.At(row, 0) = count[WrapIndex(start + row)];
    if (kEyeDebug) DumpCounts(count, bottom, top, start);
    return true;
}

// One subtraction is enough: start is at most 160, for a run wider than the window, and row at
// most 63. Window start 96, row 40 gives 136, which is index 8.
int RowIndex(int start, int row) {
    int i = start + row;
    return i > 128 ? i - 128 : i;
}

} // namespace

// The channel is selected and the bus requested before the monitor fields are set. The masks leave
// out the bits that each point sets itself, such as 0x04 of the control register and 0x18 of the
// mode register.
void QZ27x_OdiEna(int& Sx, int lch) {
    gCurLch = lch;
    Qz27x_Wr(Sx, GxCfgReg, lch * 2);
    QZ27x_RdWr32(Sx, Reg(kRcfgBusCtl), kRcfgBusMask, kRcfgBusRequest);
    QZ27x_RdWr32(Sx, Reg(kOdiPhaseReg), 0x03, 0x02);
    QZ27x_RdWr32(Sx, Reg(kOdiCtlReg), 0x03, 0x02);
    QZ27x_RdWr32(Sx, Reg(kOdiCtlReg), 0x78, 0x08);
    QZ27x_RdWr32(Sx, Reg(kOdiModeReg), 0xE7, 0xC3);
}

// Undoes the enable with the bus release last, after the monitor writes.
void QZ27x_OdiDis(int& Sx) {
    QZ27x_RdWr32(Sx, Reg(kOdiModeReg), 0xFF, 0x22);
    QZ27x_RdWr32(Sx, Reg(kOdiPhaseReg), 0x03, 0x00);
    QZ27x_RdWr32(Sx, Reg(kRcfgBusCtl), kRcfgBusMask, kRcfgBusRelease);
}

// phase is taken by value, which matters for the Rmw method: it changes the phase it is given, and
// here that is only this copy.
int QZ27x_odi_PatChk(int& Sx, int first, int index, int phase) {
    const int low = Sx & 0xFF;
    if (low <= 2) return QZ27x_OdiPatChkDirect(Sx, first, index, phase);
    if (low == 5) return QZ27x_OdiPatChkRmw(Sx, first, index, phase);
    if (low == 3 || (low >= 16 && low <= 20)) return QZ27x_OdiPatChkNone(Sx, first, index, phase);
    if (low == 21) return QZ27x_OdiPatChkNone21(Sx, first, index, phase);
    SxRefused("QZ27x_odi_PatChk", Sx);
    return 1000;
}

int QZ27x_OdiPatChkDirect(int& Sx, int first, int index, int phase) {
    return DirectCount(Sx, gImage, first, index, phase);
}

int QZ27x_OdiPatChkV1(int& Sx, int first, int index, int phase) {
    return DirectCount(Sx, gImageV1, first, index, phase);
}

// Same two counts as the direct method, but each field is changed under its mask, so no register
// image is needed and first has no effect. A negative phase comes back to the caller as its
// magnitude.
int QZ27x_OdiPatChkRmw(int& Sx, int first, int index, int& phase) {
    if (!IndexOk("QZ27x_OdiPatChkRmw", index)) return 1000;
    const bool positive = phase >= 0;
    if (!positive) phase = -phase;
    QZ27x_RdWr32(Sx, Reg(kOdiCtlReg), 0x04, positive ? 0x04 : 0);
    QZ27x_RdWr32(Sx, Reg(kOdiPhaseReg), 0xFC, static_cast<uint32_t>(phase & 0x3F) << 2);
    QZ27x_RdWr32(Sx, Reg(kOdiModeReg), 0x18, 0);
    QZ27x_RdWr32(Sx, Reg(kOdiVertReg), 0x7F, static_cast<uint32_t>(gOdiVCode[index]));
    auto count = [&] {
        for (uint32_t s : {4u, 6u, 7u}) QZ27x_RdWr32(Sx, Reg(kOdiStartReg), 0x07, s);
        return ReadCount(Sx, [&](uint32_t sel) { QZ27x_RdWr32(Sx, Reg(kOdiTestSel), 0x3F, sel); });
    };
    const int low = count();
    if (low == kOdiCountFailed) return kOdiCountFailed;
    QZ27x_RdWr32(Sx, Reg(kOdiModeReg), 0x18, 0x08);
    const int high = count();
    return high == kOdiCountFailed ? kOdiCountFailed : low + high;
}

// Touches no register and returns 0 for each point, which the searches read as a point without
// errors.
int QZ27x_OdiPatChkNone(int& Sx, int first, int index, int phase) {
    return 0;
}

int QZ27x_OdiPatChkNone21(int& Sx, int first, int index, int phase) {
    return 0;
}

// Finds the first run of at least five zero counts on the ring, widens it both ways and places it
// in the middle of the 64 rows. For a run 126..3, w = 3 - 126 + 129 = 6, d = 29 and start = 97, so
// bottom is row 29 (index 126) and top row 34 (index 3).
void EyeCentreOfCounts(const std::array<int, 129>& count, int& bottom, int& top, int& start) {
    int b = 0;
    for (int i = 1; i <= 128 && b == 0; ++i) {
        bool clean = true;
        for (int k = 0; k < 5; ++k) clean = clean && count[WrapIndex(i + k)] == 0;
        if (clean) b = i;
    }
    // With no run found, bottom equals top. A found run always has bottom below top, which is how
    // QZ27x_QEye tells the two apart.
    if (b == 0) {
        start = 96;
        bottom = 32;
        top = 32;
        return;
    }
    // The limit of 127 steps ends the walk when all counts are zero: b then goes from 1 round to
    // 2, t from 2 round to 1, and w is 128.
    for (int n = 0; n < 127; ++n) {
        const int c = WrapIndex(b - 1);
        if (count[c] != 0) break;
        b = c;
    }
    int t = b;
    for (int n = 0; n < 127; ++n) {
        const int c = WrapIndex(t + 1);
        if (count[c] != 0) break;
        t = c;
    }
    const int w = t >= b ? t - b + 1 : t - b + 129;
    const int d = (64 - w) >> 1; // halved towards minus infinity
    // Only a start below 1 is folded here. A run wider than 64 rows can push start past 128, so
    // users of start must wrap start + row.
    start = b - d;
    if (start < 1) start += 128;
    // The run's rows in the window are d .. d + w - 1. Taken as they are (0 stays 0) and
    // clamped to the window, so a run of 63 or more indexes is the wide eye it is, not
    // "no eye".
    bottom = d < 0 ? 0 : d;
    top = d + w - 1 > kEyeRows - 1 ? kEyeRows - 1 : d + w - 1;
}

bool QZ27x_FindEyeCentre(int& Sx, int ignored, int& bottom, int& top, int& start, EyeMap& eye) {
    return CentreSearch(Sx, gCount, bottom, top, start, eye);
}

bool QZ27x_EyeCentre(int& Sx, int ignored, int& bottom, int& top, int& start, EyeMap& eye) {
    return QZ27x_FindEyeCentre(Sx, ignored, bottom, top, start, eye);
}

bool QZ27x_FindEyeCentreDbg(int& Sx, int ignored, int& bottom, int& top, int& start, EyeMap& eye) {
    return CentreSearch(Sx, gCountDbg, bottom, top, start, eye);
}

// Differs from the ring search: three zero counts are enough and a run does not continue from 128
// to 1. It shares gCount with QZ27x_FindEyeCentre, so each overwrites the other's counts.
bool QZ27x_FindEyeCentre3(int& Sx, int ignored, int& bottom, int& top, int& start, EyeMap& eye) {
    for (int i = 1; i <= 128; ++i) {
        gCount[i] = QZ27x_odi_PatChk(Sx, i == 1 ? 1 : 0, i, 0);
        if (gCount[i] == kOdiCountFailed) {
            NotMeasured(eye);
            return false;
        }
    }
    int b = 0;
    for (int i = 1; i <= 126 && b == 0; ++i)
        if (gCount[i] == 0 && gCount[i + 1] == 0 && gCount[i + 2] == 0) b = i;
    if (b == 0) {
        start = 96;
        bottom = top = 32;
    } else {
        while (b > 1 && gCount[b - 1] == 0) --b;
        int t = b;
        while (t < 128 && gCount[t + 1] == 0) ++t;
        const int w = t - b + 1;
        start = b - ((64 - w) >> 1);
        // Start is held to 1..65 so that all 64 rows lie on 1..128 without wrapping. A run 1..10
        // would start at -26; it starts at 1 instead, with bottom 0 and top 9.
        if (start < 1) start = 1;
        if (start > 65) start = 65;
        bottom = b - start;
        top = t - start;
        if (top > kEyeRows - 1) top = kEyeRows - 1;
    }
    for (int row = 0; row < kEyeRows; ++row) eye.At(row, 0) = gCount[WrapIndex(start + row)];
    return true;
}

namespace {
// The scan behind both eye screens: every row and every phase, or (quick) every third row
// and every second phase, each measurement then filling the cells it stands for.
bool ScanEye(int& Sx, int lch, int ignored, int limit, EyeMap& eye, bool quick) {
    int bottom = 0, top = 0, start = 0;
    QZ27x_OdiEna(Sx, lch);
    bool ok = QZ27x_EyeCentre(Sx, ignored, bottom, top, start, eye);
    // Wipes a "*" left by a count that never finished during the centre search; one printed by a
    // later point stays on screen.
    Locate(1, 80);
    Print(" ");
    // Quick rows are 1, 4, .. 61, each the middle of three, and quick phases are 1, 3, .. 31, each
    // the first of two.
    const int firstRow = quick ? 1 : 0, lastRow = quick ? 61 : kEyeRows - 1;
    const int rowStep = quick ? 3 : 1, phaseStep = quick ? 2 : 1;
    for (int row = firstRow; row <= lastRow && ok; row += rowStep) {
        Locate(1, 77);
        Print(DecZ(row + 1, 2));
        const int index = RowIndex(start, row);
        for (int dir : {-1, 1}) {
            // Each half-row starts afresh from column 0, so one side going past the limit does not
            // stop the other.
            bool live = eye.At(row, 0) <= limit;
            for (int k = 1; k <= kEyeMaxPhase; k += phaseStep) {
                int32_t c = kEyeNotMeasured;
                if (live) {
                    const int raw = QZ27x_odi_PatChk(Sx, 0, index, dir * k);
                    ok = raw != kOdiCountFailed;
                    if (!ok) break;
                    // The sum of two counts can exceed 65535, so it is capped one below
                    // kEyeNotMeasured to keep a very bad point distinct from a skipped one.
                    c = raw > kEyeCountCap ? kEyeCountCap : raw;
                    // The point that crosses the limit keeps its own count; only those further out
                    // read kEyeNotMeasured.
                    if (c > limit) live = false;
                }
                if (!quick) {
                    eye.At(row, dir * k) = c;
                    continue;
                }
                for (int p : {k, k + 1}) {
                    // The last phase, 31, has no partner within the map.
                    if (p > kEyeMaxPhase) continue;
                    for (int r : {row - 1, row, row + 1}) eye.At(r, dir * p) = c;
                    // Row 61 fills rows 60 to 62, so the last row of the map is copied from it as
                    // well.
                    if (row == 61) eye.At(63, dir * p) = c;
                }
            }
            if (!ok) break;
        }
    }
    // Half an eye is no eye: a scan that lost its module shows nothing of it.
    if (!ok) NotMeasured(eye);
    Locate(1, 77);
    Print("  ");
    QZ27x_OdiDis(Sx);
    return ok;
}
} // namespace

bool QZ27x_EyeScan(int& Sx, int lch, int ignored, int limit, EyeMap& eye) {
    return ScanEye(Sx, lch, ignored, limit, eye, false);
}

bool QZ27x_QEyeScan(int& Sx, int lch, int ignored, int limit, EyeMap& eye) {
    return ScanEye(Sx, lch, ignored, limit, eye, true);
}

// Takes the vertical opening from the centre search and the horizontal one from a walk along the
// middle row only. The map receives just column 0.
bool QZ27x_QEye(int& Sx, int lch, int ignored, int& bottom, int& top, int& middle, int& left, int& right,
                EyeMap& eye) {
    Locate(1, 80);
    Print(" ");
    QZ27x_OdiEna(Sx, lch);
    int b = 0, t = 0, start = 0;
    bool ok = QZ27x_EyeCentre(Sx, ignored, b, t, start, eye);
    if (ok && b < t) {
        middle = (b + t) / 2;
        int l = 0, r = 0;
        ok = QZ27x_QEyeEdges(Sx, RowIndex(start, middle), l, r);
        if (ok) {
            left = l;
            right = r;
            bottom = b;
            top = t;
        }
    }
    if (!ok || b >= t) bottom = -1;
    // Every path leaves the monitor off and the interface released.
    QZ27x_OdiDis(Sx);
    return ok;
}

// Walks from phase 0 to each side up to the first point with any error; the edge is the last clean
// phase before it. A first error at 8 gives right = 7, one at -8 gives left = -7, and a side
// without errors keeps 31 or -31. It passes first = 0, so a centre search must have gone before.
bool QZ27x_QEyeEdges(int& Sx, int index, int& left, int& right) {
    right = kEyeMaxPhase;
    for (int p = 0; p <= kEyeMaxPhase; ++p) {
        const int c = QZ27x_odi_PatChk(Sx, 0, index, p);
        if (c == kOdiCountFailed) return false;
        if (c != 0) {
            right = p - 1;
            break;
        }
    }
    left = -kEyeMaxPhase;
    for (int p = 0; p <= kEyeMaxPhase; ++p) {
        const int c = QZ27x_odi_PatChk(Sx, 0, index, -p);
        if (c == kOdiCountFailed) return false;
        if (c != 0) {
            left = 1 - p;
            break;
        }
    }
    return true;
}

} // namespace k7q
