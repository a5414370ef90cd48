#include "module/lnkcnt.h"

#include "hwaccess/dpr.h"
#include "hwaccess/modreg.h"
#include "module/udpcore.h"
#include "platform/console.h"
#include "state/globals.h"
#include "ui/numtext.h"

#include <algorithm>

namespace k7q {

namespace {

constexpr int kCrcMax = 999, kErrMax = 99;
constexpr int kVideoWord = 0x2000, kVideoStep = 0x800, kVideoClear = 0x2038;
constexpr int kHpsRows[4] = {0x10650, 0x10648, 0x10644, 0x1064C};
constexpr int kBlockByte = 0x1005, kBlockLatch = 0x1288, kBlockRows = 0x1278;
constexpr int kUdpPairFirst = 0x1380, kUdpPairStep = 0x80;

void PrintAt(int row, int col, int fg, const std::string& text) {
    Locate(row, col);
    Color(fg);
    Print(text);
}

// One word, and whether it came from the module.
bool Rd32(int& Sx, int addr, uint32_t& v) {
    v = 0;
    return Qz27x_Rd32(Sx, addr, v);
}

// One counter row: CRC count, error flag and video bit of the row's word.
struct RowWord {
    int crc, err, video;
};

// A row whose word did not come: its cells show as not read and its totals stay.
void DrawRowNotRead(int row, int col, int i) {
    const int r = row + 2 + i;
    PrintAt(r, col, 12, "-");
    PrintAt(r, col + 3, 12, "--");
    PrintAt(r, col + 8, 12, "---");
}

void DrawRow(int row, int col, int i, const RowWord& w) {
    gLnkCrcTot[i] = std::min(gLnkCrcTot[i] + w.crc, kCrcMax);
    gLnkErrTot[i] = std::min(gLnkErrTot[i] + w.err, kErrMax);
    const int r = row + 2 + i;
    PrintAt(r, col, w.video ? 10 : 12, DecStr(w.video));
    auto colour = [&](int total) { return !w.video ? 7 : total ? 12 : 10; };
    PrintAt(r, col + 3, colour(gLnkErrTot[i]), DecZ(gLnkErrTot[i], 2));
    PrintAt(r, col + 8, colour(gLnkCrcTot[i]), DecZ(gLnkCrcTot[i], 3));
}

RowWord Decode(uint32_t w) {
    return {static_cast<int>(w & 0x7F), static_cast<int>(w >> 7 & 1), static_cast<int>(w >> 8 & 1)};
}

void ShowValue(int Sx, uint32_t v) {
    PrintAt(1, 66, 7, HexZ(v, 8) + ":" + Hex(static_cast<uint32_t>(Sx)));
}

void DrawUdp(int& Sx, int row, int col, int block, int clear) {
    const int pair = block == 0 ? gUdpReg : kUdpPairFirst + kUdpPairStep * block;
    if (clear == 1) {
        Qz27x_Wr32(Sx, pair + kUdpCtl, kUdpCtlClear);
        Qz27x_Wr32(Sx, pair + kUdpCoreSpan + kUdpCtl, kUdpCtlClear);
    }
    bool read[2][5] = {};
    for (int k = 0; k < 2; ++k)
        for (int c = 0; c < 5; ++c) {
            uint32_t v = 0;
            read[k][c] = Rd32(Sx, pair + kUdpCoreSpan * k + kUdpPorts + 4 * c, v);
            if (read[k][c]) gLnkUdpCnt[k][c] = v;
        }
    static const char* const kLabels[5] = {"CRC Er", "OVF Er", "PKT Er", "PKT Ok", "PFR Nb"};
    for (int c = 0; c < 5; ++c) PrintAt(row + c, col, 15, kLabels[c]);
    for (int k = 0; k < 2; ++k)
        for (int c = 0; c < 5; ++c) {
            // A counter that was not read is no count: neither green nor the old value.
            if (!read[k][c]) {
                PrintAt(row + c, col + 9 + 12 * k, 12, "--------");
                continue;
            }
            const uint32_t v = gLnkUdpCnt[k][c];
            int fg = v == 0 ? 10 : 12;         // errors
            if (c == 3) fg = v == 0 ? 12 : 10; // packets without error
            if (c == 4) fg = v == 0 ? 10 : 14; // pause frames
            PrintAt(row + c, col + 9 + 12 * k, fg, HexZ(v, 8));
        }
    Color(7);
}

} // namespace

void QZ27x_DisLnkCnt(int& Sx, int row, int col, int mode, int clear) {
    const int source = mode & 0xFF;
    const int block = mode >> 8 & 0xFF;
    if (source == kLnkSrcUdp) return DrawUdp(Sx, row, col, block, clear);
    if (source < kLnkSrcVideo || source > kLnkSrcRcfg) return;
    if (clear == 1) {
        gLnkCrcTot.fill(0);
        gLnkErrTot.fill(0);
        return;
    }
    PrintAt(row, col, 15, "Pv PvEr CrcEr");
    switch (source) {
    case kLnkSrcVideo:
        for (int i = 0; i < 4; ++i) {
            uint32_t w = 0;
            // A word that did not come is not cleared either: its counts are still to be read.
            if (!Rd32(Sx, kVideoWord + kVideoStep * i, w)) {
                DrawRowNotRead(row, col, i);
                continue;
            }
            Qz27x_Wr(Sx, kVideoClear + kVideoStep * i, 1);
            DrawRow(
                row, col, i,
                {static_cast<int>(w >> 8 & 0x7F), static_cast<int>(w >> 15 & 1), static_cast<int>(w & 1)});
        }
        break;
    case kLnkSrcHps:
        for (int i = 0; i < 4; ++i) {
            uint32_t v = 0, w = 0;
            // The latch value is written back only when it was read.
            if (!Rd32(Sx, gLpReg11FFC, v)) {
                DrawRowNotRead(row, col, i);
                continue;
            }
            Qz27x_Wr32(Sx, kHpsRows[i], v);
            if (Rd32(Sx, kHpsRows[i], w))
                DrawRow(row, col, i, Decode(w));
            else
                DrawRowNotRead(row, col, i);
            ShowValue(Sx, v);
        }
        break;
    case kLnkSrcBlock: {
        int b = 0;
        if (!Qz27x_Rd(Sx, kBlockByte, b)) {
            for (int i = 0; i < 2; ++i) DrawRowNotRead(row, col, i);
            break;
        }
        const uint32_t v = static_cast<uint32_t>(b);
        Qz27x_Wr32(Sx, kBlockLatch, v);
        for (int i = 0; i < 2; ++i) {
            uint32_t w = 0;
            if (Rd32(Sx, kBlockRows + 8 * block + 4 * i, w))
                DrawRow(row, col, i, Decode(w));
            else
                DrawRowNotRead(row, col, i);
            ShowValue(Sx, v);
        }
        break;
    }
    case kLnkSrcRcfg: {
        const int group = Sx >> 12 & 0xF;
        Print(Hex(static_cast<uint32_t>(group)));
        PrintLn();
        const int base = group == 1 ? 16 : 0;
        // Register 0 and b + 4 i lie in the reconfiguration space: they are only read,
        // since a write there would reach the bus control of whatever target is selected.
        uint32_t v = 0;
        const bool vRead = Rd32(Sx, 0, v);
        for (int i = 0; i < 4; ++i) {
            uint32_t w = 0;
            if (Rd32(Sx, base + 4 * i, w))
                DrawRow(row, col, i, Decode(w));
            else
                DrawRowNotRead(row, col, i);
            if (vRead) ShowValue(Sx, v);
        }
        break;
    }
    default:
        break;
    }
    Color(7);
}

} // namespace k7q
