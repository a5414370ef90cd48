/*
 * Captures a retimer channel's eye as 64 by 64 hit counts and loads rate, CTLE and mode settings
 * through masked I2C writes. Channel work selects the page first, then sends a list of writes in
 * order and gives up at the first failure. The selected page is state held in the chip, so a bare
 * write list lands on whichever channel was chosen last. Both board families share one capture
 * routine and differ only in bus, address and read size.
 */
#include "ifboard/dsretimer.h"

#include "hwaccess/ifdebug.h"
#include "ifboard/i2cpic.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

#include <array>

namespace k7q {

namespace {
constexpr int kRows = 64, kCounts = 64;
constexpr int kTqvaAddr = 0x30;

// n counts are fetched per read and must divide 64, which the callers ensure. Once the capture has
// been set up, the closing writes go out even after a failed read: ok is tested last, so it cannot
// short-circuit them.
bool DfEom(const I2cPicBus& b, int addr8, int channel, int range, int eomSet, int n, EomMatrix& m) {
    // Cleared before the first transfer, so a capture that fails at any point leaves zeros, not
    // counts from an earlier eye.
    for (auto& row : m) row.fill(0);
    // Range 4 leaves the fixed range at 0 and lets the chip choose; a range above 4 is
    // passed on as it is and lands in bits 7-5 like any other.
    if (!DfChannelWrites(b, addr8, channel,
                         {{kDfEomSet, 0xFF, eomSet},
                          {0x3E, 0x80, 0x00},
                          {0x2C, 0x40, range == 4 ? 0x40 : 0x00},
                          {0x11, 0xE0, range * 64},
                          {0x22, 0x80, 0x00},
                          {kDfCapCtl, 0x81, 0x81}}))
        return false;
    // Holds the largest read, a whole row of 2 * 64 = 128 bytes, with one element over.
    std::array<int, 2 * kCounts + 1> d{};
    // The stream starts with two counts that are not part of the eye.
    bool ok = LinkI2cRd(b.link, b.bus, addr8, kDfCapData, 4, d);
    for (int row = 0; ok && row < kRows; ++row)
        for (int col = 0; ok && col < kCounts;) {
            // Each count arrives high byte first: bytes 1 and 44 give 1 * 256 + 44 = 300.
            ok = LinkI2cRd(b.link, b.bus, addr8, kDfCapData, 2 * n, d);
            for (int k = 0; ok && k < n; ++k) m[row][col++] = d[2 * k] * 256 + d[2 * k + 1];
        }
    // Fixed values, not the ones the capture found.
    return DfWrAll(b, addr8,
                   {{kDfCapCtl, 0x81, 0x00}, {0x2C, 0x40, 0x40}, {0x11, 0x20, 0x20}, {0x3E, 0x80, 0x80}}) &&
           ok;
}
} // namespace

bool DfPage(const I2cPicBus& b, int addr8, int ch) {
    return LinkI2cWrMsk(b.link, b.bus, addr8, kDfPage, 0xFF, ch + 4);
}

bool DfWrAll(const I2cPicBus& b, int addr8, DfWrites writes) {
    for (const DfWrite& w : writes)
        if (!LinkI2cWrMsk(b.link, b.bus, addr8, w.reg, w.mask, w.value)) return false;
    return true;
}

// A failed page select stops here, since the writes would otherwise change the channel selected
// before.
bool DfChannelWrites(const I2cPicBus& b, int addr8, int ch, DfWrites writes) {
    return DfPage(b, addr8, ch) && DfWrAll(b, addr8, writes);
}

// After a failure, earlier channels keep the new preset and later ones their old values. A full
// run leaves channel 3's page selected.
void DfRatePreset(const I2cPicBus& b, int addr8, const std::array<int, 7>& values) {
    for (int ch = 0; ch < 4; ++ch)
        if (!DfChannelWrites(b, addr8, ch,
                             {{kDfRateWord, 0xFF, values[0]},
                              {kDfRateWord + 1, 0xFF, values[1]},
                              {kDfRateWord + 2, 0xFF, values[2]},
                              {kDfRateWord + 3, 0xFF, values[3]},
                              {kDfRateWord + 4, 0xFF, values[4]},
                              {kDfRateSel, 0xFF, values[5]},
                              {kDfDivider, 0xFF, values[6]},
                              // CDR reset: bits 3-2 high, then low again.
                              {kDfCdr, 0x0C, 0x0C},
                              {kDfCdr, 0x0C, 0x00}}))
            return;
}

// Only builds the list; the caller sends it.
std::array<DfWrite, 4> DfManualCtle(int value) {
    return {{{kDfAdaptMode, 0x60, 0x00}, {kDfCtle, 0xFF, value}, {0x3A, 0xFF, value}, {0x40, 0xFF, value}}};
}

bool Zqva_DF410_Eom(int& Sx, int bus, int addr8, int channel, int range, int eomSet, int wordsPerRead,
                    EomMatrix& m) {
    // Any other count would never end a row or run past its last column.
    if (wordsPerRead < 1 || wordsPerRead > kCounts || kCounts % wordsPerRead != 0) {
        ErrMsg("Zqva_DF410_Eom - Invalid words per read: " + DecStr(wordsPerRead) + " (1-64, dividing 64)");
        return false;
    }
    // With 16 words per read, a row takes four reads of 32 bytes.
    return DfEom(ZqBus(Sx, bus), addr8, channel, range, eomSet, wordsPerRead, m);
}

bool Tqva_DF410_Eom(int channel, int range, int eomSet, EomMatrix& m) {
    return DfEom(TqBus(), kTqvaAddr, channel, range, eomSet, kCounts, m);
}

// Register 0x09 is built up bit by bit; the masks keep the bits set by earlier steps.
void Zqva_DF410_ChIni(int& Sx, int bus, int addr8, int channel, int mode0, int mode1) {
    DfChannelWrites(ZqBus(Sx, bus), addr8, channel,
                    {{0x14, 0xC0, 0x80},
                     {0x09, 0x08, 0x08},
                     {0x1B, 0x03, 0x00},
                     {0x09, 0x04, 0x04},
                     {0x18, 0x70, 0x00},
                     {0x09, 0x80, 0x80},
                     {0x08, 0x1F, mode0},
                     {0x09, 0x40, 0x40},
                     {0x1F, 0x1F, mode1},
                     {0x1E, 0x10, 0x10},
                     // Bit 3 of 0x30 low, then high again.
                     {0x30, 0x08, 0x00},
                     {0x30, 0x08, 0x08},
                     {0x30, 0x03, 0x03},
                     {0x0D, 0x20, 0x20},
                     {0x09, 0x20, 0x20},
                     {0x1E, 0xE0, 0x80}});
}

} // namespace k7q
