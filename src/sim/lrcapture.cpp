/*
 * Stores no picture or audio data of its own: register writes and field numbers move small
 * records, and a byte of the capture area is computed from them when it is read. Advance() brings
 * the picture records up to the current genlock field, so it runs before a control word, a format
 * word or the memory is touched; audio needs no such step, as its length follows from the field
 * number. What the PC writes lands in the hps space with a time per page, and ByteNow() picks the
 * newer of the two.
 */
#include "sim/lrcapture.h"

#include "sim/genlock.h"
#include "sim/vidregs.h"

#include <algorithm>
#include <cmath>

namespace k7q::sim {

namespace {
constexpr uint32_t kDmaRun = 0x01;
constexpr uint32_t kSourceMask = 0x30;
constexpr uint32_t kPlayback = 0x10;
constexpr uint32_t kInterlaced = 0x1000000;
constexpr uint32_t kGrabOn = 0x80000000;
constexpr uint32_t kAudioOn = 0x01;
constexpr uint32_t kAudio32 = 0x02;
constexpr uint32_t kPageBits = 12;
constexpr uint64_t kMaxWords = (LrCapture::kAreaLast + 1 - LrCapture::kAudioBase) / 4;
constexpr int kMaxGrabsKept = 16;
constexpr int kMarker = 16;

struct Format {
    uint32_t word;
    int w, h;
};
constexpr Format kFormats[] = {
    {0x0002E0, 352, 288}, {0x410220, 352, 288},  {0x1410220, 352, 288}, {0xC10440, 352, 288},
    {0x1202E0, 480, 270}, {0x530221, 480, 270},  {0x1530221, 480, 270}, {0xD30440, 480, 270},
    {0x2402E0, 640, 360}, {0x650220, 640, 360},  {0x1650220, 640, 360}, {0xE50440, 640, 360},
    {0x770220, 960, 540}, {0x1770220, 960, 540}, {0xF70440, 960, 540},
};

// 75 % bars: white, then yellow, cyan, green, magenta, red, blue and black.
constexpr int kBars[8][3] = {{180, 128, 128}, {168, 44, 136}, {145, 147, 44}, {133, 63, 52},
                             {63, 193, 204},  {51, 109, 212}, {28, 212, 120}, {16, 128, 128}};

// Picks the bytes a narrow access asks for: one byte at first + 2 gives bits 23-16. Full width
// skips the mask, since shifting a 32-bit 1 by 32 is undefined.
uint32_t Part(uint32_t word, uint32_t first, uint32_t a, int w) {
    const uint32_t v = word >> (8 * (a - first));
    return w >= 4 ? v : v & ((1u << (8 * w)) - 1);
}
} // namespace

void LrCapture::FormatSize(uint32_t word, int& w, int& h) {
    w = h = 0;
    for (const auto& f : kFormats)
        if (f.word == word) {
            w = f.w;
            h = f.h;
        }
}

LrCapture::LrCapture(Unit& unit, ModFpga& module, const ModuleScenario& sc)
    : unit_(unit), mod_(module), badWord_(sc.lrAudioBadWord) {
    RegSpace& r = mod_.regs;
    for (int c = 0; c < kBlocks; ++c) {
        const uint32_t blk = kBlock0 + kBlockStep * static_cast<uint32_t>(c);
        r.AddHandler(blk, blk + 3, nullptr, [this, c](uint32_t a, uint32_t v, int w) {
            // Fields up to now are captured under the old control word before the new one is
            // stored. Poke() stores without calling handlers, where Write() would come straight
            // back here.
            Advance();
            mod_.regs.Poke(a, v, w);
            ControlWritten(c);
        });
        // A new format applies from the next picture on.
        r.AddHandler(blk + 4, blk + 7, nullptr, [this](uint32_t a, uint32_t v, int w) {
            Advance();
            mod_.regs.Poke(a, v, w);
        });
    }
    r.AddHandler(kAudCtrl, kAudCtrl + 3, nullptr, [this](uint32_t a, uint32_t v, int w) {
        mod_.regs.Poke(a, v, w);
        AudioWritten();
    });
    r.AddHandler(
        kAudClock, kAudClock + 3,
        [this](uint32_t a, int w) {
            // A grab starts its clock at the next field, so until then the count goes on from the
            // start before it. 20 000 us after a start reads 960.
            const uint64_t now = unit_.NowUs();
            const uint64_t from = now >= clockStartUs_ ? clockStartUs_ : clockPrevStartUs_;
            return Part(static_cast<uint32_t>((now - from) * 48 / 1000), kAudClock, a, w);
        },
        [](uint32_t, uint32_t, int) {});
    r.AddHandler(
        kAudCount, kAudCount + 3,
        [this](uint32_t a, int w) {
            uint64_t samples = 0;
            if (!grabs_.empty()) {
                samples = SamplesNow(grabs_.back());
            }
            return Part(static_cast<uint32_t>(samples), kAudCount, a, w);
        },
        [](uint32_t, uint32_t, int) {});
    mod_.hps.AddHandler(
        kPictBase, kAreaLast,
        [this](uint32_t a, int w) {
            Advance();
            uint32_t v = 0;
            for (int i = w - 1; i >= 0; --i) v = v << 8 | ByteNow(a + static_cast<uint32_t>(i));
            return v;
        },
        [this](uint32_t a, uint32_t v, int w) {
            Advance();
            for (int i = 0; i < w; ++i)
                WriteByte(a + static_cast<uint32_t>(i), static_cast<uint8_t>(v >> (8 * i)));
        });
    // The counter 0x114C counts genlock fields from the value last written: one more than
    // the field number puts it out of phase with the field bit.
    if (sc.lrFieldOdd) r.Write(VidRegs::kFieldCnt, static_cast<uint32_t>(unit_.genlock().FieldNo() + 1), 4);
}

// There are 135 ticks to the microsecond, so 2 700 000 is 20 ms and 2 252 250 is 16 683.3 us.
// Multiplying first keeps the fraction from piling up: field 3 of the shorter kind starts at 50
// 050 us.
uint64_t LrCapture::FieldStartUs(uint64_t field) const {
    const uint64_t ticks = unit_.genlock().regs[8] & 1 ? 2'700'000 : 2'252'250;
    return field * ticks / 135;
}

// Rounds the total, not each field: 2 252 250 ticks hold 1601.6 samples, so one field gives 1601
// and five give 8008. At 2 700 000 ticks it is 1920 exactly.
uint64_t LrCapture::SamplesAfter(uint64_t fields) const {
    const uint64_t ticks = unit_.genlock().regs[8] & 1 ? 2'700'000 : 2'252'250;
    return fields * ticks * 96 / 135'000;
}

// stopField is a count of fields run, not a field number. A field adds its samples only when the
// next one begins, so a grab in its start field still has 0.
uint64_t LrCapture::SamplesNow(const Grab& g) const {
    uint64_t done = 0;
    if (g.stopField >= 0) {
        done = static_cast<uint64_t>(g.stopField);
    } else {
        const uint64_t f = unit_.genlock().FieldNo();
        done = f > g.startField ? f - g.startField : 0;
    }
    return std::min(SamplesAfter(done), g.wide ? kMaxWords : 2 * kMaxWords);
}

uint64_t LrCapture::WordsNow(const Grab& g) const {
    return g.wide ? SamplesNow(g) : SamplesNow(g) / 2;
}

// A set run bit restarts at buffer 0 even if the DMA already runs. Clearing it on a channel the
// DMA does not follow changes nothing.
void LrCapture::ControlWritten(int channel) {
    const uint32_t word = mod_.regs.Peek(kBlock0 + kBlockStep * static_cast<uint32_t>(channel), 4);
    if (word & kDmaRun) {
        channel_ = channel;
        sinceStart_ = 0;
        lastField_ = unit_.genlock().FieldNo();
    } else if (channel == channel_) {
        channel_ = -1;
    }
}

void LrCapture::Advance() {
    if (channel_ < 0) return;
    const uint64_t now = unit_.genlock().FieldNo();
    if (now <= lastField_) return;
    const uint32_t blk = kBlock0 + kBlockStep * static_cast<uint32_t>(channel_);
    const uint32_t fmt = mod_.regs.Peek(blk + 4, 4);
    int w = 0, h = 0;
    FormatSize(fmt, w, h);
    uint64_t f = lastField_ + 1;
    lastField_ = now;
    if (w == 0) return;
    const uint64_t step = fmt & kInterlaced ? 1 : 2;
    // From lastField_ 10 to now 15, f goes from 11 to 12, and fields 12 and 14 are captured.
    // Rounding up can pass now, and the unsigned count below would then wrap, hence the return.
    if (step == 2 && (f & 1)) ++f;
    if (f > now) return;
    // Only the last 32 pictures can still be seen.
    const uint64_t n = (now - f) / step + 1;
    if (n > kPictBufs) {
        // Skipped pictures still count, so the buffer number and stamp B come out as if each had
        // been written: of 100 due, 68 are skipped and 32 fill every buffer once.
        const uint64_t skip = n - kPictBufs;
        sinceStart_ += skip;
        pictures += static_cast<int>(skip);
        f += skip * step;
    }
    for (; f <= now; f += step) Capture(f);
}

void LrCapture::Capture(uint64_t field) {
    const uint32_t blk = kBlock0 + kBlockStep * static_cast<uint32_t>(channel_);
    const uint32_t ctrl = mod_.regs.Peek(blk, 4);
    const uint32_t fmt = mod_.regs.Peek(blk + 4, 4);
    Picture& p = bufs_[sinceStart_ % kPictBufs];
    p.valid = true;
    FormatSize(fmt, p.w, p.h);
    p.source = static_cast<int>(ctrl & kSourceMask);
    p.frame = fmt & kInterlaced ? field : field / 2;
    p.timeUs = FieldStartUs(field);
    const uint64_t ticks = unit_.genlock().regs[8] & 1 ? 2'700'000 : 2'252'250;
    const uint64_t ticks90k = field * ticks / 1500; // 135 MHz to 90 kHz
    p.stampA = static_cast<uint32_t>((field & 0xFF) << 24 | (ticks90k & 0xFFFFFF));
    p.stampB = static_cast<uint32_t>((sinceStart_ & 0xFFFF) << 16 | ((p.timeUs * 48 / 1000) & 0xFFFF));
    lastGenUs_ = std::max(lastGenUs_, p.timeUs);
    ++sinceStart_;
    ++pictures;
}

void LrCapture::AudioWritten() {
    const uint32_t v = mod_.regs.Peek(kAudCtrl, 4);
    const uint64_t f = unit_.genlock().FieldNo();
    // Any write of the control word ends the running grab first, even one that arms a new grab. A
    // grab stopped before its start field gets 0 fields and so no words.
    if (!grabs_.empty() && grabs_.back().stopField < 0) {
        Grab& g = grabs_.back();
        g.stopField = static_cast<int64_t>(f > g.startField ? f - g.startField : 0);
    }
    if ((v & kGrabOn) == 0 || (v & kAudioOn) == 0) return;
    Grab g;
    g.wide = v & kAudio32;
    g.startField = f + 1;
    g.startUs = FieldStartUs(f + 1);
    grabs_.push_back(g);
    if (grabs_.size() > kMaxGrabsKept) grabs_.erase(grabs_.begin());
    clockPrevStartUs_ = clockStartUs_;
    clockStartUs_ = g.startUs;
    ++grabs;
}

int LrCapture::PictureSample(const Picture& p, int plane, int x, int y) const {
    const int w = p.w, h = p.h;
    const int ly = plane == 0 ? y : 2 * y; // the luma line this sample sits on
    if (plane == 0) {
        // The marker wraps before it would leave the picture: at width 352 it steps from 0 to 328,
        // and frame 42 is back at 0. It is tested ahead of the source, so playback shows it too.
        const int x0 = static_cast<int>(p.frame * 8 % static_cast<uint64_t>(w - kMarker));
        const int y0 = h - kMarker - 8;
        if (x >= x0 && x < x0 + kMarker && y >= y0 && y < y0 + kMarker) return 16;
    }
    if (p.source == static_cast<int>(kPlayback)) {
        if (plane != 0) return 128;
        const double dx = x - w / 2, dy = y - h / 2;
        return static_cast<int>(std::lround(126 + 109 * std::cos(M_PI * (dx * dx + dy * dy) / w)));
    }
    if (3 * ly < 2 * h) {
        const int bar = plane == 0 ? x * 8 / w : 2 * x * 8 / w;
        return kBars[bar][plane];
    }
    return plane == 0 ? 16 + 219 * x / (w - 1) : 128;
}

// The narrow ramp packs samples 2w and 2w + 1, low half first: word 0 is 0x00010000, word 1 is
// 0x00030002. After word 0x7FFF the low half carries into the high one, so word 0x8000 is
// 0x00020000.
uint32_t LrCapture::AudioWord(const Grab& g, uint64_t w) const {
    uint32_t v =
        g.wide ? static_cast<uint32_t>(w * 0x100) : static_cast<uint32_t>(0x00010000 + w * 0x00020002);
    if (badWord_ >= 0 && w == static_cast<uint64_t>(badWord_)) v ^= 0x01000100;
    return v;
}

uint64_t LrCapture::AudioWordUs(const Grab& g, uint64_t w) const {
    // A field's samples go out at its end: the word's time is the start of the next field.
    auto words = [&](uint64_t n) { return g.wide ? SamplesAfter(n) : SamplesAfter(n) / 2; };
    const uint64_t perField = std::max<uint64_t>(words(1), 1);
    // A first guess, which the two loops correct to the lowest n whose total passes w. With narrow
    // samples at 1601.6 a field, word 800 guesses 1, but words(1) is 800, so n becomes 2.
    uint64_t n = (w + 1) / perField;
    while (words(n) <= w) ++n;
    while (n > 0 && words(n - 1) > w) --n;
    return FieldStartUs(g.startField + n);
}

bool LrCapture::Generated(uint32_t addr, uint8_t& value, uint64_t& timeUs) {
    if (addr < kPictBase) return false;
    if (addr < kAudioBase) {
        const Picture& p = bufs_[(addr - kPictBase) / kPictSize];
        if (!p.valid) return false;
        const uint32_t o = (addr - kPictBase) % kPictSize;
        const auto w = static_cast<uint32_t>(p.w), h = static_cast<uint32_t>(p.h);
        int v = -1;
        // The largest luma plane, 960 x 540, ends at 0x7E900, short of the stamps, and its Cb
        // plane ends before Cr, so the ranges do not overlap.
        if (o < w * h) {
            v = PictureSample(p, 0, static_cast<int>(o % w), static_cast<int>(o / w));
        } else if (o >= kStampA && o < kStampB + 4) {
            const uint32_t word = o < kStampB ? p.stampA : p.stampB;
            v = static_cast<int>(word >> (8 * (o & 3)) & 0xFF);
        } else {
            const uint32_t cw = w / 2, csize = cw * (h / 2);
            if (o >= kCbOfs && o < kCbOfs + csize)
                v = PictureSample(p, 1, static_cast<int>((o - kCbOfs) % cw),
                                  static_cast<int>((o - kCbOfs) / cw));
            else if (o >= kCrOfs && o < kCrOfs + csize)
                v = PictureSample(p, 2, static_cast<int>((o - kCrOfs) % cw),
                                  static_cast<int>((o - kCrOfs) / cw));
        }
        if (v < 0) return false;
        value = static_cast<uint8_t>(v);
        timeUs = p.timeUs;
        return true;
    }
    const uint64_t w = (addr - kAudioBase) / 4;
    // Newest first: a short new grab hides only the start of a longer old one, whose remaining
    // words stay in memory.
    for (auto g = grabs_.rbegin(); g != grabs_.rend(); ++g) {
        if (w >= WordsNow(*g)) continue;
        value = static_cast<uint8_t>(AudioWord(*g, w) >> (8 * (addr & 3)));
        timeUs = AudioWordUs(*g, w);
        return true;
    }
    return false;
}

uint8_t LrCapture::Byte(uint32_t addr) {
    Advance();
    return ByteNow(addr);
}

// Callers run Advance() first. Computed content wins only when it is newer than the PC's write to
// that page; at equal times the stored byte stands.
uint8_t LrCapture::ByteNow(uint32_t addr) {
    uint8_t g = 0;
    uint64_t t = 0;
    if (Generated(addr, g, t)) {
        auto it = pcPages_.find(addr >> kPageBits);
        if (it == pcPages_.end() || it->second < t) return g;
    }
    return static_cast<uint8_t>(mod_.hps.Peek(addr, 1));
}

uint64_t LrCapture::NewestGenUs() const {
    uint64_t t = lastGenUs_;
    const uint64_t f = unit_.genlock().FieldNo();
    for (const auto& g : grabs_) {
        const uint64_t end = g.stopField >= 0 ? g.startField + static_cast<uint64_t>(g.stopField) : f;
        if (end >= g.startField) t = std::max(t, FieldStartUs(end));
    }
    return t;
}

void LrCapture::WriteByte(uint32_t addr, uint8_t value) {
    const uint32_t page = addr >> kPageBits;
    auto it = pcPages_.find(page);
    if (it == pcPages_.end() || it->second < NewestGenUs()) {
        // The page takes what the capture put there before the PC's byte goes in.
        const uint32_t first = page << kPageBits;
        // The new time makes stored memory win for the whole 4096-byte page, so without this copy
        // the bytes beside the written one would fall back to old contents. It is set after the
        // loop, which still compares with the old time.
        for (uint32_t i = 0; i < (1u << kPageBits); ++i) {
            uint8_t g = 0;
            uint64_t t = 0;
            if (Generated(first + i, g, t) && (it == pcPages_.end() || it->second < t))
                mod_.hps.Poke(first + i, g, 1);
        }
        pcPages_[page] = unit_.NowUs();
    }
    mod_.hps.Poke(addr, value, 1);
}

} // namespace k7q::sim
