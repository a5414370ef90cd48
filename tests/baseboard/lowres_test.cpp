#include "baseboard/lowres.h"
#include "baseboard/lrcheck.h"
#include "baseboard/waveform.h"
#include "e2e/shipped_unit.h"
#include "hwaccess/failrule.h"
#include "shell/mainmenu.h"
#include "shell/testmenu.h"

#include "hwaccess/dprcmd.h"
#include "platform/gfx.h"
#include "sim/genlock.h"
#include "sim/lrcapture.h"
#include "sim/modfpga.h"
#include "tb_fixture.h"
#include "ui/numtext.h"

#include <iostream>

#include <filesystem>
#include <fstream>

namespace k7q::test {
namespace {

constexpr uint32_t kBuf0 = 0x1C000000;

class LowResTest : public TbTest {
protected:
    void SetUp() override {
        TbTest::SetUp();
        gOutStd = 2; // 1080i/59.94
    }
    sim::ModFpga& Mod() { return unit().module(0); }
    sim::LrCapture& Capture() { return unit().lrCapture(0); }
    // Runs the menu; true when it returned by itself (Q or Esc).
    bool Menu() {
        try {
            T9b_LowResMenu();
            return true;
        } catch (const NoMoreKeys&) {
            return false;
        }
    }
    // Writes of a 32-bit register through the mailbox, in order.
    int Commands(int cmd, uint32_t addr) {
        int n = 0;
        for (const auto& r : Mod().log) n += r.cmd == cmd && r.addr == addr;
        return n;
    }
    std::vector<std::string> FileLines(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::vector<std::string> lines;
        std::string l;
        while (std::getline(in, l)) {
            if (!l.empty() && l.back() == '\r') l.pop_back();
            lines.push_back(l);
        }
        return lines;
    }
};

TEST_F(LowResTest, EntryScreenAndFormatTable) {
    struct Case {
        int outStd;
        std::vector<std::string> keys;
        uint32_t word;
        std::string npix, nlines, message;
    } cases[] = {
        {2, {}, 0x530221, "480", "270", ""},
        {0x16, {"5"}, 0xC10440, "352", "288", ""},
        {4, {"7"}, 0x2402E0, "640", "360", ""},
        {4, {"8"}, 0x2402E0, "640", "360", "This output format is not available with 720p input"},
        {3, {"8"}, 0x770220, "960", "540", ""},
        {2, {"P"}, 0x1530221, "480", "270", ""},
        {2, {"5", "P"}, 0x410220, "352", "288", "Interlaced Mode not available with this input video format"},
        {6, {"P"}, 0xD30440, "480", "270", "Interlaced Mode not available with this input video format"},
        {0, {"8"}, 0, "960", "540", ""},
    };
    for (const auto& c : cases) {
        gOutStd = c.outStd;
        rec.frames.clear();
        for (const auto& k : c.keys) keys.Type(k);
        keys.Type("q");
        EXPECT_TRUE(Menu());
        EXPECT_EQ(Mod().regs.Peek(0x1B84), c.word) << c.outStd;
        EXPECT_EQ(static_cast<uint32_t>(gLrMode), c.word) << c.outStd;
        EXPECT_EQ(Cols(11, 61, 68), HexZ(c.word, 8)) << c.outStd;
        EXPECT_EQ(Cols(13, 61, 63), c.npix) << c.outStd;
        EXPECT_EQ(Cols(14, 61, 63), c.nlines) << c.outStd;
        if (!c.message.empty()) {
            EXPECT_TRUE(Anywhere(c.message)) << c.outStd;
        }
    }
    ExpectTexts({{1, 1, "Codec UnCompress     UHD:"},
                 {1, 27, "OFF   "},
                 {1, 66, "N/A "},
                 {11, 20, "1C000000"},
                 {4, 1, " Channel: *"},
                 {5, 1, " Module:  1"}});
    EXPECT_EQ(Mod().regs.Peek(0x1B80), 3u);
}

TEST_F(LowResTest, StandardAndUhdTexts) {
    gOutStd = 0x36;
    keys.Type("q");
    Menu();
    EXPECT_EQ(Cols(1, 27, 32), "4K 2SI");
    EXPECT_EQ(Cols(1, 66, 76), "1080p/59.94");
    gOutStd = 0x13;
    keys.Type("q");
    Menu();
    EXPECT_EQ(Cols(1, 27, 32), "4K SQ ");
    EXPECT_EQ(Cols(1, 66, 74), "1080i/503");
}

TEST_F(LowResTest, EntriesAndTheirBounds) {
    // B 31, H and V out of range (refused), an empty B, R shown once, channel 2.
    keys.Type("B");
    Line("31");
    keys.Type("H");
    Line("2000");
    keys.Type(" "); // answers the refusal
    keys.Type("V");
    Line("0");
    keys.Type(" ");
    keys.Type("B");
    Line("");
    keys.Type("B");
    Line("32");
    keys.Type(" ");
    keys.Type("2");
    keys.Type("R");
    Line("1B80");
    keys.Type(" ");
    keys.Type("q");
    EXPECT_TRUE(Menu());
    ExpectTexts({{11, 20, "1DF00000"}, {13, 61, "480"}, {14, 61, "270"}, {4, 11, "2"}});
    EXPECT_TRUE(Anywhere("Number out of range, not taken: 2000"));
    EXPECT_TRUE(Anywhere("Number out of range, not taken: 0"));
    EXPECT_TRUE(Anywhere("Number out of range, not taken: 32"));
    // The register read shows on the pass after R only.
    EXPECT_TRUE(Shown(1, "Fpga Rd: 00000003"));
    EXPECT_EQ(Cols(1, 43, 50), "        ");
}

TEST_F(LowResTest, RegisterToolsReachTheModule) {
    keys.Type("W");
    Line("1F00");
    Line("12345678");
    keys.Type("M");
    Line("12");
    keys.Type("K");
    keys.Type(" ");
    keys.Type("1");
    keys.Type("T");
    Line("5");
    keys.Type("Y");
    keys.Type("q");
    EXPECT_TRUE(Menu());
    EXPECT_EQ(Mod().regs.Peek(0x1F00), 0x12345678u);
    EXPECT_EQ(Mod().regs.Peek(0x1B80), 0x12u);
    for (auto [a, v] : {std::pair{0x2380u, 0xF234567Fu}, {0x3380u, 0xFEFC123Fu}, {0x3B80u, 0xF122334Fu}})
        EXPECT_EQ(Mod().regs.Peek(a), v);
    for (const char* t : {"F234567F", "F5AABBCF", "FEFC123F", "F122334F"}) EXPECT_TRUE(Anywhere(t)) << t;
    EXPECT_EQ(Mod().regs.Peek(0x1004, 1), 0x0Du);
    EXPECT_EQ(Mod().regs.Peek(0x2B80 + 0x3C), 5u);
    // Y keeps the low bits of the control word and starts playback on channel 1's block.
    EXPECT_EQ(Mod().regs.Peek(0x101C), 0x1F1Fu);
    EXPECT_EQ(Mod().regs.Peek(0x2B80), 0x12u);
    EXPECT_EQ(Cols(12, 61, 62), "12");
}

// The captured colour bars, end to end from the test screen's key L.
TEST_F(LowResTest, DisplayShowsTheCapturedBarsAndStepsThroughBuffers) {
    keys.Type("L");
    keys.Type("D", 200 * kMs);
    keys.Type("+");
    keys.Type("T");
    keys.Type(KeyEsc);
    keys.Type("q");
    keys.Type("q");
    unit().SetTracing(false);
    try {
        T9b_TestMenu();
    } catch (const NoMoreKeys&) {
        ADD_FAILURE() << "still waiting for keys";
    }
    EXPECT_FALSE(GfxIsOpen());
    EXPECT_GT(Capture().pictures, 3);
    // The last drawing: buffer 1, field 0 only, in the 480 x 270 window the first opened.
    const auto& rgb = Gfx().Rgb();
    EXPECT_EQ(Gfx().Width(), 480);
    EXPECT_EQ(Gfx().Height(), 270);
    const uint32_t want[8] = {0xBEBEBE, 0xBEBD00, 0x00BEBD, 0, 0xBE00BF, 0, 0, 0};
    for (int k : {0, 1, 2, 4, 7}) EXPECT_EQ(Gfx().RgbAt(60 * k + 30, 100) & 0xFFFFFF, want[k]) << "bar " << k;
    for (int x = 0; x < 480; ++x) EXPECT_EQ(Gfx().RgbAt(x, 200), Gfx().RgbAt(x, 201)) << x;
    (void)rgb;
    // The planes hold buffer 1 as the unit has it.
    for (int x : {0, 100, 479})
        for (int y : {0, 190, 250})
            EXPECT_EQ(gPicY[y][x], Capture().Byte(kBuf0 + 0x100000 + y * 480 + x) * 4);
    EXPECT_TRUE(Shown(11, " <B> HPS Pict Add: 1C100000"));
}

TEST_F(LowResTest, WaveformsShowLineHundredOfTheBars) {
    unit().SetTracing(false);
    keys.Type("E", 200 * kMs);
    keys.Type("+");
    keys.Type(KeyEsc);
    keys.Type("q");
    EXPECT_TRUE(Menu());
    // Buffer 1, line 100 at reduction 2: white bar luma 720 \ 8 at y 480 - 336 - 90, the
    // yellow bar's Cb 176 \ 8 at y 480 - 176 - 22.
    EXPECT_TRUE(Shown(11, " <B> HPS Pict Add: 1C100000"));
    EXPECT_NE(Gfx().RgbAt(6 + 10, 54), 0u);
    EXPECT_NE(Gfx().RgbAt(6 + 45, 282), 0u);
    EXPECT_EQ(Gfx().RgbAt(6 + 10, 100), 0u);

    rec.frames.clear();
    keys.Type("Z");
    keys.Type(KeyEsc);
    keys.Type("q");
    EXPECT_TRUE(Menu());
    // The zoomed monitor starts centred, a point near luma sample 220: the green bar, 133 x 4.
    EXPECT_NEAR(Wfm_Outputs()[0][100], 532.0f, 1.0f);
}

TEST_F(LowResTest, MinusAtBufferZeroWrapsToThirtyOne) {
    unit().SetTracing(false);
    keys.Type("D");
    keys.Type("-");
    keys.Type(KeyEsc);
    keys.Type("q");
    EXPECT_TRUE(Menu());
    EXPECT_EQ(Cols(11, 20, 27), "1DF00000");
}

// A picture the module stops giving half-way is neither drawn nor saved: the viewer ends
// after the one message, and no file is written.
TEST_F(LowResTest, APictureNotReadWholeIsNotDrawnOrSaved) {
    for (const char* key : {"D", "S"}) {
        SCOPED_TRACE(key);
        UseScenario("{}");
        ForgetFailures();
        Ready();
        unit().SetTracing(false);
        const uint64_t drawn = Gfx().Version();
        Mod().StopAckAfter(60); // into the picture's luma lines
        keys.Clear();
        rec.frames.clear();
        keys.Type(key);
        if (std::string(key) == "S") {
            keys.Type(KeyIns);
            keys.TypeText("half\r");
        }
        keys.Type(" "); // the message
        keys.Type("q");
        EXPECT_TRUE(Menu());
        EXPECT_FALSE(GfxIsOpen());
        EXPECT_EQ(Gfx().Version(), drawn);
        EXPECT_FALSE(std::filesystem::exists("half.YUV"));
        EXPECT_EQ(Errors().size(), 1u);
    }
}

TEST_F(LowResTest, SavedYuvFileIsTheBuffersPlanes) {
    unit().SetTracing(false);
    // The DMA stopped (M 2) after some pictures, so the buffer holds still.
    keys.Type("M", 300 * kMs);
    Line("2");
    keys.Type("B");
    Line("3");
    keys.Type("S");
    keys.Type(KeyIns);
    keys.TypeText("bars\r");
    keys.Type("q");
    EXPECT_TRUE(Menu());
    const auto path = std::filesystem::path("bars.YUV");
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 194400u);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> f{std::istreambuf_iterator<char>(in), {}};
    const uint32_t b = kBuf0 + 3 * 0x100000;
    int bad = 0;
    for (uint32_t i = 0; i < 129600; ++i) bad += f[i] != Capture().Byte(b + i);
    for (uint32_t i = 0; i < 32400; ++i) {
        bad += f[129600 + i] != Capture().Byte(b + 0x80000 + i);
        bad += f[162000 + i] != Capture().Byte(b + 0xA0000 + i);
    }
    EXPECT_EQ(bad, 0);
    // Bars and ramp really are in it: white top left, the ramp's black start bottom left.
    EXPECT_EQ(f[0], 180);
    EXPECT_EQ(f[479 + 269 * 480], 235);
    EXPECT_EQ(f[129600 + 30], 44); // yellow's Cb
}

// Memory the PC writes over keeps what it wrote until the capture writes there again.
TEST_F(LowResTest, CaptureAndPcWritesShareTheMemory) {
    unit().SetTracing(false);
    VWr32(0x1B84, 0x530221);
    VWr32(0x1B80, 3);
    unit().Elapse(100 * kMs);
    const uint8_t before = Capture().Byte(kBuf0 + 5);
    EXPECT_EQ(before, 180); // white bar
    VWr32(0x1B80, 2);       // DMA off: the buffers hold still
    VWr32Lw(kBuf0, 0x11223344);
    uint32_t v = 0;
    VRd32Lw(kBuf0, v);
    EXPECT_EQ(v, 0x11223344u);
    VRd32Lw(kBuf0 + 4, v);
    EXPECT_EQ(v, 0xB4B4B4B4u) << "the rest of the page keeps the picture";
    VRd32Lw(kBuf0 + 0x80000, v);
    EXPECT_EQ(v & 0xFF, 128u);
    // The DMA again: the next picture into buffer 0 covers the written word.
    VWr32(0x1B80, 3);
    unit().Elapse(100 * kMs);
    VRd32Lw(kBuf0, v);
    EXPECT_EQ(v, 0xB4B4B4B4u);
}

TEST_F(LowResTest, PictureContentFollowsSourceFormatAndFrame) {
    unit().SetTracing(false);
    // Playback at 960 x 540: a zone plate, brightest in the centre, neutral chroma.
    VWr32(0x1B84, 0x770220);
    VWr32(0x1B80, 0x11);
    unit().Elapse(100 * kMs);
    EXPECT_EQ(Capture().Byte(kBuf0 + 270 * 960 + 480), 235);
    EXPECT_NE(Capture().Byte(kBuf0 + 270 * 960 + 490), 235);
    EXPECT_EQ(Capture().Byte(kBuf0 + 0xA0000 + 100), 128);
    // Video in, interlaced: a picture per field, the marker 8 samples on in each, in the
    // ramp below the bars (black 16 over the ramp).
    VWr32(0x1B84, 0x1530221);
    VWr32(0x1B80, 0x01);
    unit().Elapse(60 * kMs);
    const int markerRow = 270 - 24;
    auto markerAt = [&](int buf) {
        // The ramp itself is 16 for its first three samples.
        for (int x = 3; x < 480; ++x)
            if (Capture().Byte(kBuf0 + buf * 0x100000 + markerRow * 480 + x) == 16) return x;
        return -1;
    };
    EXPECT_EQ(markerAt(1) - markerAt(0), 8);
    EXPECT_EQ(markerAt(2) - markerAt(1), 8);
    // An unknown format word captures nothing: the buffers keep what they hold.
    const int pictures = Capture().pictures;
    VWr32(0x1B84, 0x123456);
    unit().Elapse(100 * kMs);
    EXPECT_EQ(Capture().Byte(kBuf0), 180);
    EXPECT_EQ(Capture().pictures, pictures);
}

TEST_F(LowResTest, YuvFileRefusesSizesBeyondThePlanes) {
    keys.Type(" ");
    Yuv_SaveFile(961, 10, "big.YUV");
    EXPECT_FALSE(std::filesystem::exists("big.YUV"));
    EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(LowResTest, MemoryEditorOpensOnThePictureAddress) {
    keys.Type("B");
    Line("2");
    keys.Type("U");
    keys.Type(KeyEnd);
    keys.Type(KeyEsc);
    keys.Type("q");
    EXPECT_TRUE(Menu());
    EXPECT_TRUE(Shown(1, "Add MB:0450 KB:0000"));
    EXPECT_TRUE(Shown(4, "1FFFFE00"));
}

// ---- Field timing ------------------------------------------------------------------

TEST_F(LowResTest, FieldTimingSamplesAndStopsTheDma) {
    struct Case {
        uint32_t ctrl;
        int samples, dmaSamples;
    } cases[] = {{3, 10, 8}, {7, 18, 16}};
    for (const auto& c : cases) {
        Mod().log.clear();
        uint32_t ctrl = c.ctrl;
        VWr32(0x1B80, ctrl);
        Mod().log.clear();
        keys.Type(KeyEsc, unit().NowUs() + 3000 * kMs);
        RunScreen([&] { Lr_FieldTiming(ctrl, 0x1B80, 0); });
        EXPECT_EQ(ctrl, c.ctrl & ~1u);
        EXPECT_EQ(Mod().regs.Peek(0x1B80), c.ctrl & ~1u);
        EXPECT_EQ(Mod().regs.Peek(0x23A0), 1u);
        // Field counter reads between DMA on and DMA off: the samples 0 to N.
        int reads = 0, onAt = -1;
        for (size_t i = 0; i < Mod().log.size(); ++i) {
            const auto& r = Mod().log[i];
            if (r.cmd == sim::ModFpga::kWr32 && r.addr == 0x1B80) {
                if (onAt < 0)
                    onAt = static_cast<int>(i);
                else
                    break;
            }
            if (onAt >= 0 && r.cmd == sim::ModFpga::kRd32 && r.addr == 0x114C) ++reads;
        }
        EXPECT_EQ(reads, c.dmaSamples) << c.ctrl;
        const auto lines = FileLines("LRsync.txt");
        ASSERT_EQ(lines.size(), static_cast<size_t>(2 * c.samples + 4)) << c.ctrl;
        EXPECT_TRUE(lines[c.samples].empty() && lines[c.samples + 1].empty());
        EXPECT_FALSE(Anywhere("Invalid phase"));
    }
}

// The shipped unit's timing: the log's text is fixed.
TEST_F(LowResTest, FieldTimingLogText) {
    unit().SetTracing(false);
    uint32_t ctrl = 3;
    VWr32(0x1B84, 0x530221);
    VWr32(0x1B80, ctrl);
    keys.Type(KeyEsc, 3000 * kMs);
    RunScreen([&] { Lr_FieldTiming(ctrl, 0x1B80, 0); });
    const auto lines = FileLines("LRsync.txt");
    ASSERT_EQ(lines.size(), 24u);
    // DMA on at field 15, a picture per frame from field 16 into buffers 0 on, off at
    // sample 7 (field 23): buffers 4 to 6 keep the pictures of the capture before.
    EXPECT_EQ(lines[0],
              "00 F0 L204 FCNT:00000016  0:016.00024024.00000.12812  1:004.00006006.00001.03203  "
              "2:006.00009009.00002.04804  3:008.00012012.00003.06406  4:010.00015015.00004.08007  "
              "5:012.00018018.00005.09609  6:014.00021021.00006.11211  7:000.00000000.00000.00000  ");
    EXPECT_EQ(lines[9],
              "09 F1 L204 FCNT:00000025  0:016.00024024.00000.12812  1:018.00027027.00001.14414  "
              "2:020.00030030.00002.16015  3:022.00033033.00003.17617  4:010.00015015.00004.08007  "
              "5:012.00018018.00005.09609  6:014.00021021.00006.11211  7:000.00000000.00000.00000  ");
    EXPECT_EQ(lines[12],
              "00 F0 L204 FCNT:00000016  1:-12.-0018018.00001.-9609  2:002.00003003.00001.01601  "
              "3:002.00003003.00001.01602  4:002.00003003.00001.01601  5:002.00003003.00001.01602  "
              "6:002.00003003.00001.01602  7:-14.-0021021.-0006.-1211  ");
    EXPECT_EQ(lines[21],
              "09 F1 L204 FCNT:00000025  1:002.00003003.00001.01602  2:002.00003003.00001.01601  "
              "3:002.00003003.00001.01602  4:-12.-0018018.00001.-9610  5:002.00003003.00001.01602  "
              "6:002.00003003.00001.01602  7:-14.-0021021.-0006.-1211  ");
    EXPECT_TRUE(Anywhere("> F0 L204 FCNT:00000016"));
}

// A log that cannot be written is said, and no earlier run's log is shown in its place.
TEST_F(LowResTest, AFieldTimingLogNotWrittenShowsNoEarlierOne) {
    std::ofstream("LRsync.txt") << "an earlier run\r\n";
    std::filesystem::permissions("LRsync.txt", std::filesystem::perms::owner_read);
    uint32_t ctrl = 3;
    VWr32(0x1B84, 0x530221);
    VWr32(0x1B80, ctrl);
    keys.Type(" ", 3000 * kMs); // the message's answer
    keys.Type(KeyEsc);
    RunScreen([&] { Lr_FieldTiming(ctrl, 0x1B80, 0); });
    EXPECT_TRUE(Anywhere("Cannot write file LRsync.txt (Read-only file)"));
    EXPECT_FALSE(Anywhere("an earlier run"));
    EXPECT_FALSE(Anywhere("File: LRsync.txt"));
}

TEST_F(LowResTest, FieldCounterOutOfPhase) {
    Use(R"({"modules": {"slots": {"0": {"lr_field_odd": true}}}})");
    uint32_t ctrl = 3;
    VWr32(0x1B80, ctrl);
    keys.Type(KeyEsc, 3000 * kMs);
    RunScreen([&] { Lr_FieldTiming(ctrl, 0x1B80, 0); });
    EXPECT_TRUE(Anywhere("Invalid phase for fcnt/fld !!"));
    EXPECT_EQ(FileLines("LRsync.txt").size(), 24u);
    // Rewritten on field 1, the counter is in phase again: even on field 0.
    int field = 0, line = 0;
    unit().genlock().Counter(line, field);
    EXPECT_EQ(static_cast<int>(Mod().regs.Read(0x114C, 4) & 1), field);
}

// ---- Sync stamps -------------------------------------------------------------------

TEST_F(LowResTest, StampLineUnwrapsTheCounts) {
    struct Case {
        uint32_t pa, pb, a, b;
        std::string text;
    } cases[] = {
        {250u << 24 | 100, 0x00050006, 4u << 24 | 200, 0x00060009,
         "260 00000200 00006 00009    010 000100 00001 00003"},
        {0x10FFFFF0, 0x90000010, 0x11000010, 0x00020008,
         "017 16777232 65538 00008    001 000032 28674 -0008"},
    };
    for (const auto& c : cases) EXPECT_EQ(Lr_StampLine(c.pa, c.pb, c.a, c.b), c.text);
}

TEST_F(LowResTest, SyncWatchPrintsEachNewStamp) {
    unit().SetTracing(false);
    VWr32(0x1B84, 0x530221);
    VWr32(0x1B80, 3);
    keys.Type("x", 3500 * kMs);
    keys.Type(" ");
    RunScreen([] { Lr_SyncWatch(0); });
    EXPECT_EQ(Mod().regs.Peek(0x23A0), 0x80000001u);
    // Buffer 0 is written every 32 frames: 64 fields, 32 pictures, 3003 x 32 ticks of 90 kHz.
    // The first line is the first picture into the empty buffer.
    int lines = 0;
    for (int r = 4; r <= 25; ++r) {
        const std::string t = Row(r);
        if (t[0] < '0' || t[0] > '9') continue;
        ++lines;
        EXPECT_EQ(t.substr(28, 10), "064 096096") << t;
        EXPECT_EQ(t.substr(39, 5), "00032") << t;
    }
    EXPECT_GE(lines, 2);
}

// ---- Audio -------------------------------------------------------------------------

TEST_F(LowResTest, AudioGrabMeetsTheRamp) {
    unit().SetTracing(false);
    for (const char* k : {"G", "g"}) {
        rec.frames.clear();
        int mode = -1;
        uint32_t addr = 0;
        keys.Type(" ");
        RunScreen([&] { Lr_AudioGrab(k, mode, addr); });
        EXPECT_EQ(mode, std::string(k) == "G" ? 0 : 2);
        EXPECT_EQ(addr, 0x1E000000u);
        EXPECT_EQ(Mod().regs.Peek(0x23A0), static_cast<uint32_t>(mode)) << k;
        EXPECT_EQ(Row(1).substr(0, 29),
                  std::string("Grab Audio: ") + (mode ? "32" : "16") + "-bit per Sample");
        // Rounds until past the size less 1000, then no mismatch line.
        int rounds = 0;
        for (int r = 3; r <= 25 && Row(r) != std::string(80, ' '); ++r) ++rounds;
        EXPECT_EQ(rounds, mode ? 6 : 11) << k;
        EXPECT_EQ(Row(3).substr(0, 20), " 0             0    ") << k;
        EXPECT_EQ(Row(4).substr(0, 34), " 1             1601          1601 ") << k;
        EXPECT_FALSE(Anywhere("1E00")) << k;
    }
}

TEST_F(LowResTest, AudioGrabShowsAPlantedBadWord) {
    Use(R"({"modules": {"slots": {"0": {"lr_audio_bad_word": 1000}}}})");
    unit().SetTracing(false);
    int mode = 0;
    uint32_t addr = 0;
    keys.Type(" ");
    RunScreen([&] { Lr_AudioGrab("G", mode, addr); });
    const uint32_t good = 0x00010000 + 1000 * 0x00020002;
    const uint32_t bad = good ^ 0x01000100;
    EXPECT_TRUE(Anywhere("1E000FA0:" + HexZ(bad, 8) + "-" + HexZ(good - 0x00020002, 8)));
    EXPECT_TRUE(Anywhere("1E000FA4:" + HexZ(good + 0x00020002, 8) + "-" + HexZ(bad, 8)));
}

TEST_F(LowResTest, AudioModeLoopGrabAndLoopRead) {
    unit().SetTracing(false);
    keys.Type("X");
    Line("3");
    keys.Type(".");
    keys.Type("k", 200 * kMs);
    keys.Type(" ");
    keys.Type("L");
    keys.Type("k", 400 * kMs);
    keys.Type(" ");
    keys.Type("q");
    EXPECT_TRUE(Menu());
    EXPECT_TRUE(Anywhere("Test Audio"));
    EXPECT_TRUE(Anywhere("Loop Res Audio"));
    EXPECT_EQ(Mod().regs.Peek(0x23A0), 0x80000003u);
    EXPECT_GE(Capture().grabs, 3);
    EXPECT_TRUE(Anywhere("Loop Read Audio "));
    EXPECT_TRUE(Anywhere(" 1601  1602"));
}

// The differences run along the first row and start again after its label: the screen
// never scrolls.
TEST_F(LowResTest, LoopReadKeepsToItsRow) {
    unit().SetTracing(false);
    VWr32(0x23A0, 0x80000001); // the grab runs: the count moves every field
    keys.Type("k", NowUs() + 3000 * kMs);
    keys.Type(" ");
    RunScreen(Lr_LoopRead);
    int restarts = 0;
    std::string before;
    for (const auto& f : rec.frames) {
        const std::string row1 = f.con.RowText(1);
        if (row1.rfind("Loop Read Audio ", 0) != 0 || f.con.RowText(2).rfind("Press", 0) == 0) continue;
        EXPECT_EQ(f.con.RowText(2), std::string(80, ' '));
        EXPECT_EQ(row1[79], ' ');
        restarts += row1.size() > 16 && before.size() > 16 && row1.find_last_not_of(' ') < before.find_last_not_of(' ');
        before = row1;
    }
    EXPECT_GT(restarts, 0);
}

// A module that stops answering in the middle of an audio or timing tool: the tool ends
// on its own (it does not spin on reads that are no longer made), shows nothing it did not
// read, writes no log, and costs one message.
TEST_F(LowResTest, ToolsEndWhenTheModuleStopsAnswering) {
    struct Case {
        const char* tool;
        int after;
        std::function<void()> run;
        uint64_t keysTaken; // the message, and the closing key wait where there is one
    } cases[] = {
        {"field timing", 30, [] { uint32_t ctrl = 3; Lr_FieldTiming(ctrl, 0x1B80, 0); }, 1},
        {"sync watch", 40, [] { Lr_SyncWatch(0); }, 2},
        {"audio grab, counter", 1, [] { int m = 0; uint32_t a = 0; Lr_AudioGrab("G", m, a); }, 2},
        {"audio grab, check", 3000, [] { int m = 0; uint32_t a = 0; Lr_AudioGrab("G", m, a); }, 2},
        {"loop read", 20, Lr_LoopRead, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        UseScenario("{}");
        ForgetFailures(); // a new unit: no module failed yet
        Ready();
        unit().SetTracing(false);
        VWr32(0x1B84, 0x530221);
        std::filesystem::remove("LRsync.txt");
        Mod().StopAckAfter(c.after);
        rec.frames.clear();
        keys.Clear();
        keys.Type("\r", NowUs() + 20'000 * kMs);
        if (c.keysTaken == 2) keys.Type(" ", NowUs() + 21'000 * kMs);
        const uint64_t answered = KeysRead() - ActionKeys();
        RunScreen(c.run);
        EXPECT_EQ(keys.Pending(), 0u);
        EXPECT_EQ(KeysRead() - ActionKeys() - answered, c.keysTaken);
        ASSERT_EQ(Errors().size(), 1u);
        EXPECT_EQ(Errors()[0].rfind("nMod=0 Cmd 0x", 0), 0u) << Errors()[0];
        EXPECT_FALSE(std::filesystem::exists("LRsync.txt"));
        EXPECT_FALSE(Anywhere("1E00")); // no mismatch drawn from words not read
    }
}

// ---- The shipped unit ---------------------------------------------------------------

class LowResSessionTest : public ShippedUnitTest {};

TEST_F(LowResSessionTest, MainMenuFourThenLShowsTheBars) {
    TypeAt({{30, "4"}, {31, "L"}, {32, "D"}, {33, KeyEsc}, {34, "q"}, {35, "q"}, {36, "q"}});
    unit().SetTracing(false);
    RunProgram();
    EXPECT_EQ(keys.Pending(), 0u);
    // The menu on slot 0 with 480 x 270 and the first buffer.
    const auto* menu = rec.FindRow(13, " <D> Display Pict                       <H> LR Npix.......: 480");
    ASSERT_NE(menu, nullptr);
    ExpectTexts(menu->con, {{11, 20, "1C000000"}, {11, 61, "00D30440"}, {5, 11, "1"}});
    EXPECT_EQ(unit().module(0).regs.Peek(0x1B84), 0xD30440u);
    // The bars as the viewer drew them.
    EXPECT_EQ(Gfx().Width(), 480);
    const uint32_t want[5][2] = {{0, 0xBEBEBE}, {1, 0xBEBD00}, {2, 0x00BEBD}, {4, 0xBE00BF}, {7, 0}};
    for (const auto& w : want) EXPECT_EQ(Gfx().RgbAt(60 * w[0] + 30, 100) & 0xFFFFFF, w[1]) << w[0];
    EXPECT_FALSE(GfxIsOpen());
}

} // namespace
} // namespace k7q::test
