#include "baseboard/lrcheck.h"

#include "baseboard/genlock.h"
#include "baseboard/hpsmem.h"
#include "baseboard/tbentry.h"
#include "hwaccess/dprcmd.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "ui/msgline.h"
#include "ui/numtext.h"
#include "ui/viewer.h"

#include <array>
#include <vector>

namespace k7q {

namespace {

constexpr int kFieldCnt = 0x114C;
constexpr int kAudCtrl = 0x23A0;
constexpr int kAudClock = 0x23A4;
constexpr int kAudCount = 0x23A8;
constexpr uint32_t kAudioBase = 0x1E000000;
constexpr int kReadBound = 10001; // reads a wait may take before it goes on
constexpr int kAlignFields = 17;
constexpr int kStampBufs = 8;
constexpr int kCheckWords = 7191;
constexpr int kMaxMismatch = 9;
constexpr int kGrabRounds = 17;
const char* const kSyncLog = "LRsync.txt";
constexpr int kScreenCols = 80;

struct Stamp {
    int t, c, h, l;
};

Stamp Fields(uint32_t a, uint32_t b) {
    return {static_cast<int>(a >> 24), static_cast<int>(a & 0xFFFFFF), static_cast<int>(b >> 16),
            static_cast<int>(b & 0xFFFF)};
}

std::string StampText(const Stamp& s) {
    return DecZ(s.t, 3) + "." + DecZ(s.c, 8) + "." + DecZ(s.h, 5) + "." + DecZ(s.l, 5) + "  ";
}

struct Sample {
    int field = 0, line = 0;
    uint32_t fcnt = 0;
    std::array<uint32_t, kStampBufs> a{}, b{};
};

std::string SampleHead(int i, const Sample& s) {
    return DecZ(i, 2) + " F" + Hex(static_cast<uint32_t>(s.field)) + " L" + DecZ(s.line * 4, 3) +
           " FCNT:" + DecZ(static_cast<int>(s.fcnt & 0xFFFF), 8);
}

// The samples as the log file holds them; false (said) when it could not be written, and the
// file there is an earlier run's.
bool WriteSyncLog(const std::vector<Sample>& samples) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < samples.size(); ++i) {
        std::string l = SampleHead(static_cast<int>(i), samples[i]) + "  ";
        for (int k = 0; k < kStampBufs; ++k)
            l += Hex(static_cast<uint32_t>(k)) + ":" + StampText(Fields(samples[i].a[k], samples[i].b[k]));
        lines.push_back(l);
    }
    lines.insert(lines.end(), 2, "");
    for (size_t i = 0; i < samples.size(); ++i) {
        std::string l = SampleHead(static_cast<int>(i), samples[i]) + "  ";
        for (int k = 1; k < kStampBufs; ++k) {
            const Stamp n = Fields(samples[i].a[k], samples[i].b[k]);
            const Stamp p = Fields(samples[i].a[k - 1], samples[i].b[k - 1]);
            l +=
                Hex(static_cast<uint32_t>(k)) + ":" + StampText({n.t - p.t, n.c - p.c, n.h - p.h, n.l - p.l});
        }
        lines.push_back(l);
    }
    lines.insert(lines.end(), 2, "");
    if (const FileResult r = WriteLinesAtomic(kSyncLog, lines); !r) {
        ErrMsg(std::string("Cannot write file ") + kSyncLog + r.Why());
        return false;
    }
    return true;
}

uint32_t StampAddr(int k) {
    return kLrPictBase + static_cast<uint32_t>(k) * kLrPictSize + kLrStampA;
}

bool KeyTaken() {
    return !Inkey().empty();
}

} // namespace

void Lr_FieldTiming(uint32_t& ctrl, uint32_t block, int audioMode) {
    const int n = ctrl & 4 ? 15 : 7;
    ctrl &= ~1u;
    uint32_t fcnt = 0;
    for (int t = 0; t < kAlignFields; ++t) {
        VidLine_WaitFld(1, 10);
        if (!VRd32(kFieldCnt, fcnt) || (fcnt & 15) == 15) break;
    }
    VWr32(kAudCtrl, static_cast<uint32_t>(audioMode + 1));
    VWr32(static_cast<int>(block), ctrl | 1);
    PrintLn("Start");
    VidLine_WaitAny(60);
    std::vector<Sample> samples(static_cast<size_t>(n + 3));
    for (int i = 0; i <= n + 2; ++i) {
        Sample& s = samples[static_cast<size_t>(i)];
        VidLine_WaitAny(50);
        bool got = VRd32(kFieldCnt, s.fcnt);
        // The DMA runs through the samples 0 to n.
        if (i == n) VWr32(static_cast<int>(block), ctrl);
        const int vc = GlkRdReg(1);
        s.field = vc >> 7 & 1;
        s.line = vc & 0x7F;
        for (int k = 0; k < kStampBufs; ++k) {
            got = VRd32Lw(StampAddr(k), s.a[k]) && got;
            got = VRd32Lw(StampAddr(k) + 4, s.b[k]) && got;
        }
        // A sample the module did not give is no timing: the test ends without a log.
        if (!got) {
            if (i < n) VWr32(static_cast<int>(block), ctrl);
            return;
        }
        if (i == 0 && !(s.field == 0 && (s.fcnt & 1) == 0)) {
            // Restart the counter so that it reads 0 on the next field 0.
            VidLine_WaitFld(1, 10);
            VWr32(kFieldCnt, 0xFFFFFFFF);
            PrintLn();
            PrintLn("Invalid phase for fcnt/fld !!");
            PrintLn();
            SleepMs(1000);
        }
        PrintLn("> " + SampleHead(i, s).substr(3));
    }
    // An earlier run's log is never shown as this one's.
    if (WriteSyncLog(samples)) ViewFile(kSyncLog);
}

std::string Lr_StampLine(uint32_t prevA, uint32_t prevB, uint32_t a, uint32_t b) {
    const Stamp p = Fields(prevA, prevB);
    Stamp s = Fields(a, b);
    if (p.t > 0x80 && s.t < 0x80) s.t += 256;
    if (p.c > 0x800000 && s.c < 0x800000) s.c += 0x1000000;
    if (p.h > 0x8000 && s.h < 0x8000) s.h += 0x10000;
    return DecZ(s.t, 3) + " " + DecZ(s.c, 8) + " " + DecZ(s.h, 5) + " " + DecZ(s.l, 5) + "    " +
           DecZ(s.t - p.t, 3) + " " + DecZ(s.c - p.c, 6) + " " + DecZ(s.h - p.h, 5) + " " +
           DecZ(s.l - p.l, 5);
}

void Lr_SyncWatch(int audioMode) {
    Cls();
    PrintLn("Check video sync data in HPS Memory");
    PrintLn();
    VWr32(kAudCtrl, static_cast<uint32_t>(audioMode) + 0x80000001u);
    const uint32_t addrA = StampAddr(0);
    uint32_t prevA = 0, prevB = 0, a = 0, b = 0;
    bool got = VRd32Lw(addrA, prevA);
    // The stamp may move between two reads: confirm against the read before, boundedly.
    for (int r = 0; got && r < kReadBound; ++r) {
        got = VRd32Lw(addrA, a);
        if (a == prevA) break;
        prevA = a;
    }
    got = got && VRd32Lw(addrA + 4, prevB);
    // Stamps the module no longer gives end the watch: there is nothing more to show.
    while (got && !KeyTaken()) {
        if (!VRd32Lw(addrA, a)) break;
        if (a == prevA) continue;
        if (!VRd32Lw(addrA + 4, b)) break;
        PrintLn(Lr_StampLine(prevA, prevB, a, b));
        prevA = a;
        prevB = b;
    }
    PressAnyKey();
}

void Lr_AudioModeEntry() {
    Cls();
    PrintLn("Test Audio");
    PrintLn();
    uint32_t v = 0;
    if (PromptHex("Audio Mode (hexa):", v, kHex32)) VWr32(kAudCtrl, v);
}

void Lr_AudioGrab(const std::string& typed, int& audioMode, uint32_t& pictAddr) {
    const bool wide = typed == "g";
    const int mode = wide ? 2 : 0;
    const int size = wide ? 0x2000 : 0x4000;
    audioMode = mode;
    Cls();
    PrintLn(wide ? "Grab Audio: 32-bit per Sample" : "Grab Audio: 16-bit per Sample");
    PrintLn();
    VWr32(kAudCtrl, static_cast<uint32_t>(mode) + 0x80000001u);
    // The counter restarts at the next field.
    uint32_t first = 0, v = 0;
    // Reads the module does not give end the grab's waits and its check: nothing is shown
    // or judged from them.
    bool got = VRd32(kAudClock, first);
    for (int r = 0; got && r < kReadBound; ++r) {
        got = VRd32(kAudClock, v);
        if (v < first) break;
    }
    int64_t prev = -1;
    for (int k = 0; got && k < kGrabRounds; ++k) {
        for (int r = 0; r < kReadBound; ++r) {
            got = VRd32(kAudCount, v);
            if (!got) break;
            if (v == prev) continue;
            Print(DecStrSp(k));
            PrintZone();
            Print(DecStrSp(static_cast<int>(v)));
            PrintZone();
            PrintLn(DecStrSp(static_cast<int>(v - prev)));
            prev = v;
            break;
        }
        if (static_cast<int64_t>(v) > size - 1000) break;
    }
    PrintLn();
    VWr32(kAudCtrl, static_cast<uint32_t>(mode));
    const uint32_t step = wide ? 0x100 : 0x00020002;
    uint32_t before = 0;
    got = got && VRd32Lw(kAudioBase, before);
    int mismatches = 0;
    for (int w = 1; got && w < kCheckWords && mismatches < kMaxMismatch; ++w) {
        const uint32_t addr = kAudioBase + 4 * static_cast<uint32_t>(w);
        uint32_t word = 0;
        if (!VRd32Lw(addr, word)) break;
        if (word != before + step) {
            PrintLn(HexZ(addr, 8) + ":" + HexZ(word, 8) + "-" + HexZ(before, 8));
            ++mismatches;
        }
        before = word;
    }
    pictAddr = kAudioBase;
    PressAnyKey();
}

void Lr_LoopGrab() {
    Cls();
    PrintLn("Loop Res Audio");
    do {
        VWr32(kAudCtrl, 0x80000003);
        SleepMs(50);
    } while (!KeyTaken());
    PressAnyKey();
}

void Lr_LoopRead() {
    Cls();
    const std::string label = "Loop Read Audio ";
    Print(label);
    int64_t prev = -1;
    while (!KeyTaken()) {
        uint32_t v = 0;
        // A count the module no longer gives ends the watch.
        if (!VRd32(kAudCount, v)) break;
        if (v == prev) continue;
        const std::string text = DecStrSp(static_cast<int>(v - prev)) + " ";
        // The differences follow one another on the first row; a full row starts again
        // after the label rather than running on into the rows below.
        if (Pos() + static_cast<int>(text.size()) > kScreenCols) {
            Locate(1, static_cast<int>(label.size()) + 1);
            Print(std::string(kScreenCols - 1 - label.size(), ' '));
            Locate(1, static_cast<int>(label.size()) + 1);
        }
        Print(text);
        prev = v;
    }
    PressAnyKey();
}

} // namespace k7q
