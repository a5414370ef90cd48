/*
 * Draws eye matrices as coloured cells, measures how far an eye is open and writes the matrices as
 * text. Each count becomes a class from 0 to 4, which the drawing mode may pass through a class
 * memory before it picks the colour. These memories are global, one set for each kind of plot and
 * slot, so a mode 1 drawing sets the start for later mode 2 drawings in the same slot.
 */
#include "module/eyeplot.h"

#include "platform/console.h"
#include "platform/files.h"
#include "platform/gfx.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

#include <functional>
#include <string>
#include <vector>

namespace k7q {

namespace {

// The small eye's frame: 64 phases and 64 rows inside it.
constexpr int kSmallW = 65, kSmallH = 64;

// The limits must ascend, and a value equal to one belongs to the class above. With 16, 128, 1024:
// 15 is class 1, 16 is 2, 128 is 3 and 1024 is 4.
int ClassOf(int32_t v, int32_t t1, int32_t t2, int32_t t3) {
    if (v <= 0) return 0;
    if (v < t1) return 1;
    if (v < t2) return 2;
    if (v < t3) return 3;
    return 4;
}

// The class that gets drawn, after the mode has passed it through the memory cell.
int Through(int mode, int cls, uint8_t& mem) {
    // Mode 1 stores the new class and draws it. Mode 2 holds the highest: with 3 stored, a new 1
    // is drawn as 3. Other modes leave the memory alone.
    if (mode == 1) {
        mem = static_cast<uint8_t>(cls);
    } else if (mode == 2) {
        if (cls > mem) mem = static_cast<uint8_t>(cls);
        return mem;
    }
    return cls;
}

// The slot indexes the class memories, so it is checked before anything is drawn, whatever the
// mode.
bool SlotOk(const char* routine, int slot) {
    if (slot >= 0 && slot <= 3) return true;
    ErrMsg(std::string(routine) + " - Invalid slot: " + DecStr(slot));
    return false;
}

void Block(int x, int y, int cls) {
    Gfx().Box(x, y, x + 1, y + 1, static_cast<uint32_t>(kEyeClassColour[cls]), true);
}

void WriteOrSay(const char* routine, const std::string& name, const std::vector<std::string>& lines) {
    if (const FileResult r = WriteLinesAtomic(name, lines); !r)
        ErrMsg(std::string(routine) + " - Cannot write file: " + name + r.Why());
}

} // namespace

// The three plots grade differently: a count of 200 is class 3 here and in EomClass, but class 2
// in EyeClassSmall.
int EyeClassLarge(int32_t v) {
    return ClassOf(v, 16, 128, 1024);
}
int EyeClassSmall(int32_t v) {
    return ClassOf(v, 16, 256, 4096);
}
int EomClass(int32_t v) {
    return ClassOf(v, 8, 32, 256);
}

void QZ27x_DrawEye(int x, int y, const EyeMap& eye, int mode, int slot) {
    if (!SlotOk("QZ27x_DrawEye", slot)) return;
    Canvas& g = Gfx();
    g.Box(x, y, x + 129, y + 127, 15, false);
    for (int i = 0; i < kEyeRows; ++i)
        for (int p = -kEyeMaxPhase; p <= kEyeMaxPhase; ++p) {
            const int cls = Through(mode, EyeClassLarge(eye.At(i, p)), gEyeClsMem[slot][i][p + kEyeMaxPhase]);
            // Rows run to the right and positive phases upwards, two pixels a cell: row 0, phase 0
            // starts at x + 1, y + 63.
            Block(x + 2 * i + 1, y - 2 * p + 63, cls);
        }
    // The centre lines come after the cells, which would otherwise paint over them.
    g.Line(x, y + 63, x + 129, y + 63, 10);
    g.Line(x + 64, y, x + 64, y + 127, 10);
    Color(7);
}

void QZ27x_DrawEyeSmall(int x, int y, const EyeMap& eye, int mode, int slot) {
    if (!SlotOk("QZ27x_DrawEyeSmall", slot)) return;
    Canvas& g = Gfx();
    g.Box(x, y, x + kSmallW, y + kSmallH, 15, false);
    for (int i = 0; i < kEyeRows; ++i)
        for (int p = -kEyeMaxPhase; p <= kEyeMaxPhase; ++p) {
            // The small eye has its own memory because its class limits differ; sharing one with
            // the large eye would mix two scales.
            const int cls =
                Through(mode, EyeClassSmall(eye.At(i, p)), gEyeSmallClsMem[slot][i][p + kEyeMaxPhase]);
            g.PSet(x + i + 1, y - p + 32, static_cast<uint32_t>(kEyeClassColour[cls]));
        }
    g.Line(x, y + 32, x + 65, y + 32, 10);
    g.Line(x + 32, y, x + 32, y + 64, 10);
    Color(7);
}

void ClearEyeSmall(int x, int y) {
    Canvas& g = Gfx();
    // The fill covers the border too, so the frame must follow it.
    g.Box(x, y, x + kSmallW, y + kSmallH, 0, true);
    g.Box(x, y, x + kSmallW, y + kSmallH, 7, false);
}

void QZ27x_EyeOpening(const EyeMap& eye, int& cleanRight, int& cleanLeft, int& marginRight, int& marginLeft,
                      int& vertical, int& horizontal) {
    auto cls = [&](int row, int p) { return EyeClassSmall(eye.At(row, p)); };
    cleanRight = cleanLeft = marginRight = marginLeft = 0;
    for (int row = 0; row < kEyeRows; ++row)
        for (int p = -kEyeMaxPhase; p <= kEyeMaxPhase; ++p) {
            // Phase 0 is split between the sides, rows below 32 to the right and the others to the
            // left, so every cell counts once. Classes 3 and 4 count in neither total.
            const bool left = p < 0 || (p == 0 && row >= 32);
            const int c = cls(row, p);
            int& clean = left ? cleanLeft : cleanRight;
            int& margin = left ? marginLeft : marginRight;
            if (c == 0) ++clean;
            if (c == 1 || c == 2) ++margin;
        }
    int sum = 0;
    // For the three middle phases, walk from row 32 both ways while the cells are class 0. Open
    // rows 20 to 44 give 44 - 20 = 24, the distance and not the number of cells. If row 32 is not
    // open, low is 33 and high 31, and the negative result counts as 0.
    for (int p = -1; p <= 1; ++p) {
        int r = 32;
        while (r >= 0 && cls(r, p) == 0) --r;
        const int low = r + 1;
        r = 32;
        while (r < kEyeRows && cls(r, p) == 0) ++r;
        const int high = r - 1;
        sum += high - low > 0 ? high - low : 0;
    }
    // Adding 1 rounds the mean to the nearest: 24, 25 and 25 sum to 74, and 75 / 3 is 25.
    vertical = (sum + 1) / 3;
    sum = 0;
    // The same walk along the phases, from phase 0 in the four middle rows. The range test stands
    // before the cell test so that no cell outside the map is read.
    for (int row = 30; row <= 33; ++row) {
        int p = 0;
        while (p >= -kEyeMaxPhase && cls(row, p) == 0) --p;
        const int left = p + 1;
        p = 0;
        while (p <= kEyeMaxPhase && cls(row, p) == 0) ++p;
        const int right = p - 1;
        sum += right - left > 0 ? right - left : 0;
    }
    horizontal = (sum + 2) / 4;
}

void QZ27x_DrawEyeMark(int x, int y, int bottom, int top, int middle, int left, int right) {
    Canvas& g = Gfx();
    g.Box(x, y, x + 129, y + 127, 15, false);
    g.Box(x + 1, y + 1, x + 128, y + 126, 0, true);
    // A negative bottom means there is no opening to mark: only the empty frame and centre lines
    // are drawn.
    if (bottom >= 0) {
        // The corners take the outer edges of the two-pixel cells, hence + 1 and + 2: bottom 20
        // and top 44 give x + 41 and x + 90. Joining both points with both of the middle column
        // makes the four sides of a diamond.
        const int fx[2][2] = {{x + 2 * bottom + 1, y + 63}, {x + 2 * top + 2, y + 63}};
        const int tx[2][2] = {{x + 2 * middle + 2, y + 2 * left + 63}, {x + 2 * middle + 2, y + 2 * right + 64}};
        for (const auto& f : fx)
            for (const auto& t : tx) g.Line(f[0], f[1], t[0], t[1], 14);
    }
    g.Line(x, y + 63, x + 129, y + 63, 10);
    g.Line(x + 64, y, x + 64, y + 127, 10);
    Color(7);
}

namespace {
// The frame, cells and centre lines of a matrix at place s; colour gives a cell's colour
// from its matrix row and column.
void DrawEomCells(int s, int offset, const std::function<uint32_t(int r, int b)>& colour) {
    Canvas& g = Gfx();
    // Places are 150 pixels apart: place 0 spans 10 to 139, place 1 spans 160 to 289.
    const int x0 = 150 * s + 10, x1 = 150 * s + 139;
    g.Box(x0, 122, x1, 251, 15, false);
    for (int a = 0; a < 64; ++a) {
        // The matrix is drawn rotated, starting at row offset: offset 40 and column 30 give 70, so
        // row 6. One subtraction is enough because OffsetOk limits the offset to 63.
        int r = offset + a;
        if (r > 63) r -= 64;
        for (int b = 0; b < 64; ++b) g.Box(x0 + 2 * a + 1, 2 * b + 123, x0 + 2 * a + 2, 2 * b + 124, colour(r, b), true);
    }
    g.Line(x0, 186, x1, 186, 10);
    g.Line(150 * s + 74, 122, 150 * s + 74, 251, 10);
    Color(7);
}

bool OffsetOk(const char* routine, int offset) {
    if (offset >= 0 && offset <= 63) return true;
    ErrMsg(std::string(routine) + " - Invalid row offset: " + DecStr(offset));
    return false;
}
} // namespace

void DrawEomEye(int s, int offset, const EomMatrix& m, int mode, int slot) {
    if (!SlotOk("DrawEomEye", slot) || !OffsetOk("DrawEomEye", offset)) return;
    DrawEomCells(s, offset, [&](int r, int b) {
        // The memory is indexed by matrix row, not screen column, so held classes stay with their
        // cells when the offset changes.
        return static_cast<uint32_t>(kEyeClassColour[Through(mode, EomClass(m[r][b]), gEomClsMem[slot][r][b])]);
    });
}

void DF410_DrawEom(int s, int offset, const EomMatrix& m) {
    if (!OffsetOk("DF410_DrawEom", offset)) return;
    DrawEomCells(s, offset, [&](int r, int b) {
        const int32_t v = m[r][b];
        // This plot has its own limits and no memory: 7 gives colour 14, 8 gives 12 and 64 gives
        // 8.
        return uint32_t{v <= 0 ? 0u : v < 8 ? 14u : v < 64 ? 12u : 8u};
    });
}

void WrEomTxtFile(const char* routine, const std::string& name, const EomMatrix& m) {
    std::vector<std::string> lines;
    for (const auto& row : m) {
        std::string line;
        for (int32_t v : row) line += HexZ(static_cast<uint32_t>(v), 4) + " ";
        lines.push_back(line);
    }
    // A second pass adds one summary line for each row: the sums of columns 0-31 and 32-63, then
    // the row's maximum. The maximum starts from the first cell, so it is right for a row of
    // negative values too.
    for (const auto& row : m) {
        int64_t lo = 0, hi = 0;
        int32_t mx = row[0];
        for (int c = 0; c < 64; ++c) {
            (c < 32 ? lo : hi) += row[c];
            if (row[c] > mx) mx = row[c];
        }
        lines.push_back(DecZ(static_cast<int>(lo), 8) + " " + DecZ(static_cast<int>(hi), 8) + " " +
                        HexZ(static_cast<uint32_t>(mx), 4));
    }
    WriteOrSay(routine, name, lines);
}

void WrEomTxt(const EomMatrix& m) {
    WrEomTxtFile("WrEomTxt", "EOM.txt", m);
}

void QZ27x_WrEyeTxt(const EyeMap& eye) {
    std::vector<std::string> lines;
    for (int row = 0; row < kEyeRows; ++row) {
        std::string line;
        // Phases are written in ascending order, so the first number of a line belongs to the most
        // negative phase.
        for (int p = -kEyeMaxPhase; p <= kEyeMaxPhase; ++p) line += HexZ(static_cast<uint32_t>(eye.At(row, p)), 4) + " ";
        lines.push_back(line);
    }
    WriteOrSay("QZ27x_WrEyeTxt", "QZ27T_EOM.txt", lines);
}

} // namespace k7q
