// The module's low-resolution capture: pictures and audio written by DMA into the
// processor's memory.
//
// Model (module FPGA registers, 32-bit):
// - LR blocks at 0x1B80 + c x 0x800 (c 0-4) read back as written. +0 is the channel's
//   control word: bit 0 runs the DMA, bits 5-4 the source (0 video in, 0x10 playback,
//   0x20/0x30 the 4K input); +4 the format word. 0x101C (DMA register) and 0x1004 (test
//   point) are plain registers that read back as written; other tools write them too.
// - Every write of a control word with bit 0 set (re)starts the DMA on that channel at
//   buffer 0; the DMA follows the channel started last and stops when that channel's bit 0
//   is cleared. While it runs, one picture per frame (per field when format bit 24 is set)
//   goes into the next picture buffer, 0 to 31 in turn, at 0x1C000000 + n x 0x100000, at
//   the start of an even field (any field when interlaced). The size comes from the format
//   word (fifteen known words); any other word captures nothing and uses no buffer.
// - A picture is 8-bit 4:2:0: luma W x H at +0, Cb at +0x80000 and Cr at +0xA0000, (W/2) x
//   (H/2) each. Video in: 75 % colour bars (white, yellow, cyan, green, magenta, red,
//   blue, black) over the upper two thirds, a luma ramp 16-235 below with neutral
//   chroma; playback: a circular zone plate. A black 16 x 16 marker in the ramp area moves
//   8 samples per frame, so buffers differ.
// - Sync stamps written with each picture: word A at +0x7FF00 holds the genlock field
//   number (8 bits, bits 31-24) and the capture time on the unit clock in ticks of 90 kHz
//   (24 bits); word B at +0x7FF04 the pictures since the DMA start (bits 31-16) and the 48 kHz
//   audio clock (bits 15-0).
// - Audio, registers 0x23A0 (control), 0x23A4 (audio clock since the last restart, 48 kHz,
//   read only) and 0x23A8 (samples grabbed, read only). A write of 0x23A0 with bits 31 and
//   0 set arms a grab: at the next field both counters restart and from then on every
//   field adds its samples (48 kHz stereo: 96,000 a second, in per-field steps) as a ramp
//   from 0x1E000000: 16-bit samples (bit 1 clear) two to a word, word w = 0x00010000 + w x
//   0x00020002; 32-bit samples (bit 1 set) one to a word, w x 0x100. A write that clears
//   bit 31 or bit 0 stops the grab. The grab stops at the end of memory (0x1FFFFFFF).
// - The pictures and audio are produced lazily when read; memory the PC writes over keeps
//   what it wrote until the capture writes there again.
// - Faults (scenario): the field counter 0x114C starts odd on field 0 (out of phase with
//   the genlock field bit until it is written again); one word of every grab comes out
//   wrong (its bits 8 and 24 flipped).
#pragma once

#include "sim/modfpga.h"
#include "sim/unit.h"

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace k7q::sim {

class LrCapture {
public:
    static constexpr uint32_t kBlock0 = 0x1B80, kBlockStep = 0x800;
    static constexpr int kBlocks = 5;
    static constexpr uint32_t kAudCtrl = 0x23A0, kAudClock = 0x23A4, kAudCount = 0x23A8;
    static constexpr uint32_t kPictBase = 0x1C000000, kPictSize = 0x100000;
    static constexpr int kPictBufs = 32;
    static constexpr uint32_t kStampA = 0x7FF00, kStampB = 0x7FF04, kCbOfs = 0x80000, kCrOfs = 0xA0000;
    static constexpr uint32_t kAudioBase = 0x1E000000, kAreaLast = 0x1FFFFFFF;

    LrCapture(Unit& unit, ModFpga& module, const ModuleScenario& sc);

    // Width and lines of a format word; 0 x 0 for one the capture does not know.
    static void FormatSize(uint32_t word, int& w, int& h);
    // The byte the processor's memory holds now in the capture area (0x1C000000 on).
    uint8_t Byte(uint32_t addr);

    int pictures = 0; // pictures written since power-up
    int grabs = 0;    // audio grabs armed since power-up

private:
    struct Picture {
        bool valid = false;
        int w = 0, h = 0, source = 0;
        uint64_t frame = 0; // what the marker follows
        uint64_t timeUs = 0;
        uint32_t stampA = 0, stampB = 0;
    };
    struct Grab {
        bool wide = false;    // 32-bit samples
        uint64_t startUs = 0; // the field it restarted at
        uint64_t startField = 0;
        int64_t stopField = -1; // fields it ran before it was stopped (-1: running)
    };

    void Advance();
    void Capture(uint64_t field);
    void ControlWritten(int channel);
    void AudioWritten();
    uint64_t FieldStartUs(uint64_t field) const;
    // Samples a grab has written after n whole fields; its samples and words now.
    uint64_t SamplesAfter(uint64_t fields) const;
    uint64_t SamplesNow(const Grab& g) const;
    uint64_t WordsNow(const Grab& g) const;
    bool Generated(uint32_t addr, uint8_t& value, uint64_t& timeUs);
    int PictureSample(const Picture& p, int plane, int x, int y) const;
    uint32_t AudioWord(const Grab& g, uint64_t w) const;
    uint64_t AudioWordUs(const Grab& g, uint64_t w) const;
    void WriteByte(uint32_t addr, uint8_t value);
    uint8_t ByteNow(uint32_t addr);
    uint64_t NewestGenUs() const;

    Unit& unit_;
    ModFpga& mod_;
    int64_t badWord_;
    // The DMA: the channel it follows, the last field looked at, pictures since the start.
    int channel_ = -1;
    uint64_t lastField_ = 0;
    uint64_t sinceStart_ = 0;
    std::array<Picture, kPictBufs> bufs_{};
    uint64_t lastGenUs_ = 0; // the newest content the capture has produced
    std::vector<Grab> grabs_;
    uint64_t clockStartUs_ = 0, clockPrevStartUs_ = 0;
    // Pages the PC wrote, with when: newer than the capture's content there.
    std::unordered_map<uint32_t, uint64_t> pcPages_;
};

} // namespace k7q::sim
