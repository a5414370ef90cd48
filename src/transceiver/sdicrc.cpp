/*
 * Draws one pass of the SDI error table: for each input it optionally prints labels and resets
 * totals, then adds the newly read errors and shows the status. The totals persist between calls,
 * so repeated calls accumulate, while the caller's row is left unchanged.
 */
#include "transceiver/sdicrc.h"

#include "platform/console.h"
#include "transceiver/fpgareg.h"
#include "ui/numtext.h"

#include <algorithm>
#include <array>
#include <string>

namespace k7q {

namespace {

constexpr int kInputs = 20;
constexpr int kLatch = 0x1040, kStatus = 0x1020;
constexpr int kTotalMax = 255;
constexpr int kWhite = 15, kBlack = 0, kRed = 12, kGreen = 10;

std::array<int, kInputs> gCrcTotal{}, gPvidTotal{};

void Field(int row, int col, int fg, const std::string& text) {
    Locate(row, col);
    Color(fg, kBlack);
    Print(text);
}

} // namespace

void ChkSdiCrc(int& row, int& inputs, int& header, int& clear) {
    // Skipped inputs take no screen line, so input 12 is drawn at row + 10, though labelled IN 13.
    int r = row;
    const int n = std::min(inputs, kInputs);
    for (int i = 0; i < n; ++i) {
        // These two inputs have no receiver behind them.
        if (i == 10 || i == 11) continue;
        if (header == 1) {
            Color(kWhite, kBlack);
            Locate(r, 1);
            PrintLn(" IN " + DecZ(i + 1, 2) + "   CRC Err:      Pvid Err:      Std:  ");
        }
        if (clear == 1) {
            gCrcTotal[i] = 0;
            gPvidTotal[i] = 0;
            Fpga_WrByte(kLatch + i, 1);
        }
        Fpga_WrByte(kLatch + i, 1);
        int v = 0, s = 0;
        // Counts that did not come are not added, and no input is judged from them.
        if (Fpga_RdByte(kLatch + i, v)) {
            // Bits 0 to 6 are a CRC count and bit 7 a single PVID error: 0x83 adds 3 and 1. Totals
            // stop at 255.
            gCrcTotal[i] = std::min(gCrcTotal[i] + (v & 0x7F), kTotalMax);
            gPvidTotal[i] = std::min(gPvidTotal[i] + (v >> 7 & 1), kTotalMax);
            Field(r, 18, gCrcTotal[i] ? kRed : kGreen, DecZ(gCrcTotal[i], 3));
            Field(r, 33, gPvidTotal[i] ? kRed : kGreen, DecZ(gPvidTotal[i], 3));
        } else {
            Field(r, 18, kRed, "---");
            Field(r, 33, kRed, "---");
        }
        if (Fpga_RdByte(kStatus + i, s))
            Field(r, 43, (s & 0x20) ? kGreen : kRed, HexZ(static_cast<uint32_t>(s), 2));
        else
            Field(r, 43, kRed, "--");
        ++r;
    }
    Color(7, kBlack);
    // Clearing the requests makes labels and resets happen once per request, not on every refresh.
    header = 0;
    clear = 0;
}

} // namespace k7q
