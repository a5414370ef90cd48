/*
 * Sets up the text overlay chips by port writes alone. Osd_Init drives the sequence: it fills the
 * shared palettes, switches the display off, sends tables, font and settings to the broadcast
 * pair, then writes the labels and switches the display on. The routines below it select a
 * register at base + 1 and stream data to base, so their writes must stay in order.
 */
#include "baseboard/osd.h"

#include "platform/files.h"
#include "platform/ports.h"
#include "platform/program.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

#include <array>
#include <vector>

namespace k7q {

namespace {

constexpr int kRegTextLo = 0x0C, kRegTextHi = 0x0D, kRegTextAttr = 0x10;
constexpr int kRegLuma = 0x18, kRegChroma = 0x1A, kRegAttrTab = 0x1C, kRegEnable = 0x1E;
constexpr int kRegFont = 0x60, kRegFontAdr = 0x61, kRegCtrl = 0x62;
constexpr int kFontBytes = 128 * 64 * 9;
constexpr int kLabelAddr = 264;
constexpr int kLabelAttr = 24;
constexpr int kClearChars = 640;

constexpr std::array<int, 8> kBases{0x308, 0x30A, 0x320, 0x322, 0x328, 0x32A, 0x330, 0x332};

using Palette = std::array<std::array<uint8_t, 3>, 9>;
// White, yellow, cyan, green, magenta, red, blue, black, grey.
constexpr Palette kBt601{{{235, 128, 128}, {162, 44, 141}, {132, 156, 44}, {113, 73, 58}, {84, 183, 198},
                          {66, 100, 212}, {35, 212, 115}, {16, 128, 128}, {125, 128, 128}}};
constexpr Palette kBt709{{{235, 128, 128}, {168, 44, 136}, {145, 147, 44}, {133, 63, 52}, {63, 193, 204},
                          {51, 109, 212}, {28, 212, 120}, {16, 128, 128}, {125, 128, 128}}};

constexpr std::array<uint8_t, 18> kSetA{16, 0, 194, 0, 11, 23, 43, 22, 0, 31, 0, 23, 0, 0, 31, 1, 128, 2};
constexpr std::array<uint8_t, 18> kSetB{20, 0, 130, 0, 11, 23, 55, 14, 0, 55, 0, 15, 0, 0, 31, 1, 128, 1};

// Zero until Osd_RdPalettes runs, which must be before Osd_LdLuts; index 0 is BT.601, 1 is BT.709.
std::array<Palette, 2> gPalettes{};
const std::array<uint8_t, 18>* gSetUp = &kSetA;

// Offset added to the register numbers: luma of channel 2 is 0x40 + 0x18 = 0x58. Channel 0 and any
// unlisted number give group 0.
int Group(int channel) {
    switch (channel) {
    case 1:
        return 0x20;
    case 2:
        return 0x40;
    case 3:
        return 0x80;
    case 4:
        return 0xA0;
    default:
        return 0x00;
    }
}

// Index before data: the register selected here is also the one that later bare writes to base
// start from.
void WrReg(int base, int reg, int v) {
    Out(base + 1, reg);
    Out(base, v);
}

// (colour, mix) of the four entries of an attribute; q is the first entry's mix.
std::array<std::array<int, 2>, 4> AttrEntries(int a, int q) {
    // The low three bits are the colour and the range sets the layout: a = 3 gives (7,q) (7,0)
    // (7,2) (3,2). Colour 7 is black, so 7 and 31 have rows of their own; the rule of their range
    // would make all four entries black.
    const int v = a & 7;
    if (a <= 6) return {{{7, q}, {7, 0}, {7, 2}, {v, 2}}};
    if (a == 7) return {{{7, q}, {0, 0}, {0, 2}, {7, 2}}};
    if (a <= 14) return {{{7, q}, {8, 2}, {7, 2}, {v, 2}}};
    if (a == 15) return {{{7, q}, {8, 2}, {8, 2}, {7, 2}}};
    if (a <= 23) return {{{7, q}, {v, 2}, {7, 2}, {0, 2}}};
    if (a <= 30) return {{{7, q}, {7, 1}, {7, 2}, {v, 2}}};
    return {{{7, q}, {0, 0}, {8, 2}, {0, 1}}};
}

// (i - centre) x 0.65 rounded half away from zero, in integers.
uint8_t Scaled(int i, int centre) {
    // 0.65 is 13/20, and the added 10 rounds. Division truncates towards zero, so a negative is
    // rounded as a positive and negated: luma 0 gives -208, then -10, so 6. Over 0..255 luma spans
    // 6 to 171 and chroma 45 to 211, which fits the byte.
    const int p = (i - centre) * 13;
    const int r = p >= 0 ? (p + 10) / 20 : -((-p + 10) / 20);
    return static_cast<uint8_t>(centre + r);
}

} // namespace

uint8_t Osd_LumaEntry(int i) { return Scaled(i, 16); }
uint8_t Osd_ChromaEntry(int i) { return Scaled(i, 128); }

void Osd_BaseOfCod(int cod, int& base) {
    base = cod >= 0 && cod < static_cast<int>(kBases.size()) ? kBases[cod] : kOsdBroadcast;
}

void Osd_RdPalettes() { gPalettes = {kBt601, kBt709}; }

// Doubling keeps bit 0 clear, the bit Osd_LdFont sets during its transfer.
void Osd_WrReg62(int base, int v) { WrReg(base, kRegCtrl, v * 2); }

void Osd_EnCh(int base, int channel, int v) { WrReg(base, Group(channel) + kRegEnable, v); }

// Selects no register, so the caller must have set the index. The colour is not checked and must
// be 0..8.
void Osd_WrColour(int base, int palette, int colour, int mix) {
    const auto& c = gPalettes[palette & 1][colour];
    for (uint8_t b : c) Out(base, b);
    Out(base, mix);
}

void Osd_LdLuts(int base, int channel, int& mix, int palette) {
    const int g = Group(channel);
    if (mix != 0) mix = 2;
    WrReg(base, g + kRegLuma + 1, 0);
    Out(base + 1, g + kRegLuma);
    for (int i = 0; i < 256; ++i) Out(base, Osd_LumaEntry(i));
    WrReg(base, g + kRegChroma + 1, 0);
    Out(base + 1, g + kRegChroma);
    for (int i = 0; i < 256; ++i) Out(base, Osd_ChromaEntry(i));
    WrReg(base, g + kRegAttrTab + 1, 0);
    Out(base + 1, g + kRegAttrTab);
    for (int a = 0; a < 32; ++a)
        for (const auto& [colour, m] : AttrEntries(a, mix)) Osd_WrColour(base, palette, colour, m);
}

void Osd_LdFont(int base) {
    ChDir(ProgramDir());
    const std::string name = gStd == 8 || gStd == 9 ? "CG2412.BIN" : "CG1612.BIN";
    // A missing or short font is named and nothing is sent: a chip loaded with zeros
    // would show no text at all and nobody would know why. A longer file is no font of
    // this chip's.
    std::string font;
    const FileRead r = ReadFileForDevice(name, font, {"font memory", kFontBytes, 0});
    if (r.status == FileRead::Status::NoFile || (r && font.size() < static_cast<size_t>(kFontBytes))) {
        ErrMsg("Osd_LdFont - Font file missing or short, not loaded: " + name);
        return;
    }
    if (!r) {
        ErrMsg("Osd_LdFont - " + FileRefusal(name, r));
        return;
    }
    // Written only after the file checks, so a refused font never leaves this register at 1.
    WrReg(base, kRegCtrl, 1);
    WrReg(base, kRegFontAdr, 0);
    Out(base + 1, kRegFont);
    for (int i = 0; i < kFontBytes; ++i) Out(base, static_cast<uint8_t>(font[i]));
    WrReg(base, kRegCtrl, 0);
}

void Osd_WrTiming(int base, int first) {
    for (int n = 0; n < static_cast<int>(gSetUp->size()); ++n) WrReg(base, first + n, (*gSetUp)[n]);
}

void Osd_WrText(int base, int channel, int address, int attribute, const std::string& text) {
    const int g = Group(channel);
    WrReg(base, g + kRegTextLo, address & 0xFF);
    WrReg(base, g + kRegTextHi, (address >> 8) & 0xFF);
    WrReg(base, g + kRegTextAttr, attribute + 128);
    for (char ch : text) {
        int c = static_cast<uint8_t>(ch);
        // A blank goes out as code 0, so '_' is the way to send code 32; an underscore itself
        // cannot be shown.
        if (c == ' ')
            c = 0;
        else if (c == '_')
            c = ' ';
        Out(base, c);
    }
}

void Osd_Init(const std::string& mode) {
    int base = kOsdBroadcast;
    Osd_RdPalettes();
    Osd_WrReg62(base, 0);
    Osd_EnCh(base, 0, 0);
    int mix = 0;
    Osd_LdLuts(base, 0, mix, 1);
    Osd_LdFont(base);
    // Must precede Osd_WrTiming, which sends the set this points to.
    gSetUp = gOutStd == 4 || gOutStd == 5 ? &kSetB : &kSetA;
    Osd_WrTiming(base, 0);
    Osd_WrText(base, 0, 0, kLabelAttr, std::string(kClearChars, '\0'));
    for (int ch = 1; ch <= 4; ++ch) {
        if (mode == "/Z") {
            // Blank labels carry no module letter, so one broadcast write per channel does for
            // every module.
            Osd_WrText(kOsdBroadcast, ch, kLabelAddr, kLabelAttr, std::string(24, ' '));
            continue;
        }
        // Both texts keep the module letter at index 4 and the channel digit at index 22: module
        // 2, channel 3 reads CodC and CH3. Changed wording must keep these positions.
        std::string label = mode == "/Y" ? " CodA               CH1 " : "_CodA_   _T9B_     _CH1_";
        for (int cod = gMod0; cod <= gMod1; ++cod) {
            label[4] = static_cast<char>('A' + cod);
            label[22] = static_cast<char>('0' + ch);
            Osd_BaseOfCod(cod, base);
            Osd_WrText(base, ch, kLabelAddr, kLabelAttr, label);
        }
    }
    // The label loop may leave base on one module's pair; the enable has to reach every chip.
    base = kOsdBroadcast;
    Osd_EnCh(base, 0, 1);
}

} // namespace k7q
