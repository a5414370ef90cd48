/*
 * Sends the eye-monitor command, gathers the length-prefixed blocks into gEomBuf and unpacks them
 * column by column into a ChipEye. Both families share gEomBuf and gEomStored, so Capture copies
 * the cells out right after its command. The Zqva path then rotates the rows to centre the
 * opening; the Tqva path leaves them as they came.
 */
#include "ifboard/gseye.h"

#include "hwaccess/ifdefs.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

#include <string>

namespace k7q {

namespace {
constexpr int kEomOp = 0x10;
constexpr int kEomTimOut = 1000;
constexpr int kEyeRows = 64, kEyeHalf = 31;
constexpr int kEyeBytes = kEyeRows * (2 * kEyeHalf + 1);
constexpr int kErrBlock = 0xFFFF;
// The sweep the capture asks for: 64 rows (0-126 step 2) by 63 columns (0-248 step 4).
constexpr int kP1 = 2, kP2 = 4, kP3 = 0, kP4 = 126, kP5 = 0, kP6 = 248;
constexpr int kCentreHalf = 3;
// This is 42 for a window of 7 rows by 3 columns, so a row is marked when its 21 cells average
// above 2.
constexpr int kCentreThreshold = (kCentreHalf + kCentreHalf) * 6 + 6;

int gEomStored = 0;

bool Capture(const IfLink& l, int unit, ChipEye& m) {
    LinkGsEomCmd(l, unit, kP1, kP2, kP3, kP4, kP5, kP6);
    int k = 0;
    // The stream runs through all rows of column 31 first, so byte 64 is row 0 of column 30.
    for (int c = kEyeHalf; c >= -kEyeHalf; --c)
        for (int r = 0; r < kEyeRows; ++r, ++k) m.At(r, c) = k < gEomStored ? gEomBuf[k] : kGsEyeNotMeasured;
    return gEomStored >= kEyeBytes;
}
} // namespace

int GsEomBytes() {
    return gEomStored;
}

void LinkGsEomCmd(const IfLink& l, int unit, int p1, int p2, int p3, int p4, int p5, int p6) {
    const std::string name = std::string(l.Pfx()).append("GS_EOM_Cmd - ");
    std::string s(1, kEsc);
    // Units count from 0 on the wire. p1 and p2 share a byte, 2 and 4 giving 0x24, so each must
    // stay below 16.
    for (int b : {kEomOp, unit - 1, p1 << 4 | p2, p3, p4, p5, p6}) s += static_cast<char>(b & 0xFF);
    LinkPrint(l, 0, s);
    gEomStored = 0;
    const int cap = static_cast<int>(gEomBuf.size());
    for (;;) {
        std::string r;
        int err = 0;
        LinkWait(l, 0, 2, kEomTimOut, r, err);
        // A link failure has shown its own message: the command's words come only where
        // the link said nothing of it (one message per board and action).
        if (err != 0 || r.size() < 2) {
            LinkFailMsg(l, name + "ErrorN Nbr: 0x" + Hex(static_cast<uint32_t>(err)));
            return;
        }
        // High byte first: 0x01 0x40 is 320. The casts keep bytes above 127 from turning negative.
        const int n = static_cast<unsigned char>(r[0]) * 256 + static_cast<unsigned char>(r[1]);
        if (n == kErrBlock) {
            ErrMsg(name + "Error from GS (unlocked?)");
            return;
        }
        if (n == 0) return;
        r.clear();
        LinkWait(l, 0, n, kEomTimOut, r, err);
        // What arrived is kept even when the block came short; the buffer never overflows,
        // but the stream is still read to its end so the link stays in step.
        for (size_t i = 0; i < r.size() && gEomStored < cap; ++i) gEomBuf[gEomStored++] = static_cast<unsigned char>(r[i]);
        if (err != 0 || static_cast<int>(r.size()) < n) {
            LinkFailMsg(l, name + "ErrorD Nbr: 0x" + Hex(static_cast<uint32_t>(err)));
            return;
        }
    }
}

void Zqva_GS_EOM_Cmd(int& Sx, int unit, int p1, int p2, int p3, int p4, int p5, int p6) {
    LinkGsEomCmd(ZqLink(Sx), unit, p1, p2, p3, p4, p5, p6);
}

void Tqva_GS_EOM_Cmd(int unit, int p1, int p2, int p3, int p4, int p5, int p6) {
    LinkGsEomCmd(TqLink(), unit, p1, p2, p3, p4, p5, p6);
}

bool Zqva_GS_Eye(int& Sx, int unit, ChipEye& m) {
    const bool whole = Capture(ZqLink(Sx), unit, m);
    // A short capture is centred too; its unmeasured cells read 0xFFFF and so mark their rows.
    Zqva_GS_EyeCentre(m);
    return whole;
}

bool Tqva_GS_Eye(int unit, ChipEye& m) {
    return Capture(TqLink(), unit, m);
}

void Zqva_GS_EyeCentre(ChipEye& m) {
    std::array<long long, kEyeRows> rowSum{};
    for (int r = 0; r < kEyeRows; ++r) rowSum[r] = static_cast<long long>(m.At(r, -1)) + m.At(r, 0) + m.At(r, 1);
    std::array<bool, kEyeRows> marked{};
    int n = 0;
    for (int r = 0; r < kEyeRows; ++r) {
        long long w = 0;
        // Rows wrap around: for row 0 the window starts at row 61.
        for (int d = -kCentreHalf; d <= kCentreHalf; ++d) w += rowSum[(r + d + kEyeRows) % kEyeRows];
        marked[r] = w > kCentreThreshold;
        n += marked[r] ? 1 : 0;
    }
    int p = 0;
    if (marked[0]) {
        int a = 0;
        while (a < kEyeRows && marked[a]) ++a;
        // With rows 0-9 and 50-63 marked, n is 24 and p is 10 - 12 = -2, so open rows 10-49 move
        // to 12-51.
        p = a - n / 2;
    } else {
        int b = 0;
        while (b < kEyeRows && !marked[b]) ++b;
        // With no row marked, b and p are 64, which rotates nothing.
        p = b + n / 2;
    }
    for (int c = kEyeHalf; c >= -kEyeHalf; --c) {
        std::array<int32_t, kEyeRows> col{};
        // p can be negative, hence the second modulo. The column is copied first because writing
        // in place would overwrite rows still to be read.
        for (int j = 0; j < kEyeRows; ++j) col[j] = m.At((((p + j) % kEyeRows) + kEyeRows) % kEyeRows, c);
        for (int j = 0; j < kEyeRows; ++j) m.At(j, c) = col[j];
    }
}

} // namespace k7q
