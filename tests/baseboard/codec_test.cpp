/*
 * Runs the two codec menus on queued keys against a simulated unit, then checks what reached the
 * modules. Keys have to be queued before the menu runs, because it returns only after it has read
 * its closing Q. The results are then read from the module's write log, the recorded screen, the
 * error list, the simulated codec's counters and the files the menus save. The log grows across
 * runs within a test, so loops that compare whole write lists empty it first. The output standard
 * in gOutStd is set before a menu starts, since picture sizes and pointers follow from it.
 */
#include "baseboard/codec.h"
#include "baseboard/codecuncomp.h"

#include "hwaccess/dpr.h"
#include "sim/codec.h"
#include "sim/modfpga.h"
#include "tb_fixture.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace k7q::test {
namespace {

using P = std::pair<uint32_t, uint32_t>;
using PV = std::vector<P>;

class CodecTest : public TbTest {
protected:
    // The base fixture is set up first, so the standard set here is the one in force when a test
    // body starts. Tests that need another standard overwrite it before they run a menu.
    void SetUp() override {
        TbTest::SetUp();
        gOutStd = 6; // 1080p, on the generator's list
    }
    // (register, value) of the 32-bit writes to a slot within [lo, hi], in order.
    PV Writes32(int slot, uint32_t lo = 0x1A00, uint32_t hi = 0x3FFF) {
        // The default range starts at 0x1A00, so 32-bit writes to lower registers do not appear
        // unless a test asks for them.
        PV v;
        for (const auto& r : unit().module(slot).log)
            if (r.cmd == sim::ModFpga::kWr32 && r.addr >= lo && r.addr <= hi) v.push_back({r.addr, r.data});
        return v;
    }
    // Byte writes are logged under their own command, so they do not show up in Writes32. The data
    // is cut to its low byte, the part such a write carries.
    PV Writes8(int slot, uint32_t reg) {
        PV v;
        for (const auto& r : unit().module(slot).log)
            if (r.cmd == sim::ModFpga::kWr8 && r.addr == reg) v.push_back({r.addr, r.data & 0xFF});
        return v;
    }
    // The writes of one register, in order.
    std::vector<uint32_t> Of(const PV& w, uint32_t reg) {
        // An empty result means the register was not written at all, which some tests check for.
        std::vector<uint32_t> v;
        for (const auto& [a, d] : w)
            if (a == reg) v.push_back(d);
        return v;
    }
    // Binary mode keeps the \r\n line ends as they were written, so they can be compared exactly.
    // A file that cannot be opened reads as an empty string.
    std::string FileText(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void Menu() { RunScreen(T9b_CodecMenu); }
    // The codec menu on these keys, then Q: the 32-bit writes it made to slot 0.
    PV MenuWrites(const std::vector<std::string>& typed) {
        // Keys queued by the caller beforehand are read before these. The log is not cleared here,
        // so the result also holds writes from earlier runs.
        for (const auto& k : typed) keys.Type(k);
        keys.Type("Q");
        Menu();
        return Writes32(0);
    }
    void Uncomp() { RunScreen(T9b_CodecUncompMenu); }
};

// Channel registers lie 0x800 apart, so channel 2 adds 0x1000: 0x2280 becomes 0x3280 and 0x2200
// becomes 0x3200. Both pointers are written twice, first plain and then with bit 31 set:
// 0x1400000, then 0x81400000.
TEST_F(CodecTest, DecodeOfBufferCOnChannelTwo) {
    const PV w = MenuWrites({"2", "C"});
    EXPECT_EQ(Of(w, 0x3280), (std::vector<uint32_t>{0x1400000, 0x81400000}));
    EXPECT_EQ(Of(w, 0x3284), (std::vector<uint32_t>{0x1400000, 0x81400000}));
    EXPECT_EQ(Of(w, 0x3204), std::vector<uint32_t>{0x110});
    EXPECT_EQ(Of(w, 0x3200), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(Of(w, 0x3300), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(Writes8(0, 0x184C).back(), (P{0x184C, 4}));
    EXPECT_TRUE(unit().codec(0).running);
    EXPECT_TRUE(Shown(4, "     Channel:  2       <0>"));
}

// With all channels selected, the four pointer pairs get the same address, 0. The start goes
// through 0x1A00 and 0x1B00, and channel 0's own control register 0x2200 stays untouched.
TEST_F(CodecTest, UhdDecodeOnAllChannelsSharesOnePointer) {
    gOutStd = 0x36;
    const PV w = MenuWrites({"A", "D"});
    for (uint32_t c = 0; c < 4; ++c) {
        EXPECT_EQ(Of(w, 0x2280 + c * 0x800), (std::vector<uint32_t>{0, 0x80000000})) << c;
        EXPECT_EQ(Of(w, 0x2284 + c * 0x800), (std::vector<uint32_t>{0, 0x80000000})) << c;
    }
    EXPECT_EQ(Of(w, 0x1A00), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(Of(w, 0x1A04), std::vector<uint32_t>{0x110});
    EXPECT_EQ(Of(w, 0x1B00), (std::vector<uint32_t>{0, 1}));
    EXPECT_TRUE(Of(w, 0x2200).empty());
    EXPECT_TRUE(Shown(1, "Test Menu Codec     UHD:4K 2SI   Fpga Rd:"));
}

// Each channel gets its own buffer, 0x800000 after the previous one, and its second pointer lies
// 0x400000 further on. For c = 3 that is 0x41800000 and 0x41C00000, then the same with bit 31 set.
TEST_F(CodecTest, EncodeOnAllChannelsStridesThePointers) {
    keys.Type("X");
    Line("30");
    const PV w = MenuWrites({"A", "E"});
    for (uint32_t c = 0; c < 4; ++c) {
        EXPECT_EQ(Of(w, 0x2280 + c * 0x800),
                  (std::vector<uint32_t>{0x40000000 + c * 0x800000, 0xC0000000 + c * 0x800000}));
        EXPECT_EQ(Of(w, 0x2284 + c * 0x800),
                  (std::vector<uint32_t>{0x40400000 + c * 0x800000, 0xC0400000 + c * 0x800000}));
    }
    // The codec mode is typed in hex: "30" arrives as 0x30, and the second write adds the start in
    // bit 0.
    EXPECT_EQ(Of(w, 0x1B00), (std::vector<uint32_t>{0x30, 0x31}));
    EXPECT_EQ(Of(w, 0x1A08), std::vector<uint32_t>{0}); // UHD off: one position word
    EXPECT_TRUE(Shown(9, "     <L> Loop Encode              <X> Codec Mode: 30"));
}

// The first F asks for a value and turns fixed QP on, the second turns it off. Values are held to
// 10..60 and rounded: 75 gives 60, 9 gives 10, 33.6 gives 34, and an empty entry gives 10.
TEST_F(CodecTest, FixedQpIsClampedAndRoundedAndToggles) {
    struct Case {
        std::string typed;
        uint32_t qp;
    } cases[] = {{"75", 60}, {"9", 10}, {"", 10}, {"33.6", 34}, {"60", 60}};
    for (const auto& c : cases) {
        // The checks below compare complete write lists, so writes of the previous case must be
        // gone.
        unit().module(0).log.clear();
        keys.Type("F");
        Line(c.typed);
        const PV w = MenuWrites({"F"});
        // Turning it on writes the value ten times to the same register; the constructor here
        // means ten copies of c.qp.
        EXPECT_EQ(Of(w, 0x2324), std::vector<uint32_t>(10, c.qp)) << c.typed;
        EXPECT_EQ(Of(w, 0x2320), (std::vector<uint32_t>{1, 0})) << c.typed;
    }
    EXPECT_TRUE(Shown(8, "     <E> Test Encode              <F> Fixed QP: 1"));
}

// The expected text is built from the simulated codec's own values. Sizes are plain hex, main list
// before recovery list, while the complexity words are padded to eight digits.
TEST_F(CodecTest, SizeAndComplexityDumpsHoldTenSlicesEach) {
    keys.Type("S");
    keys.Type("G");
    keys.Type("Q");
    Menu();
    const auto& codec = unit().codec(0);
    std::string want = "Slize Size of Main Encoder : \r\n";
    for (int k = 0; k < 10; ++k) want += Hex(codec.MainSize(k)) + "\r\n";
    want += "Slize Size of Recovery Encoder : \r\n";
    for (int k = 0; k < 10; ++k) want += Hex(codec.RecovSize(k)) + "\r\n";
    EXPECT_EQ(FileText("size.txt"), want);
    std::string grad = "Complexity and QP applied for Slices: \r\n";
    for (int k = 0; k < 10; ++k) grad += HexZ(codec.Grad(k), 8) + "\r\n";
    EXPECT_EQ(FileText("grad.txt"), grad);
}

// A dump whose module stops answering half-way is not written: its file would hold values
// nobody read. One message for the key.
TEST_F(CodecTest, DumpsOfAModuleThatStopsAnsweringWriteNoFile) {
    for (const char* key : {"S", "G"}) {
        SCOPED_TRACE(key);
        Use("{}");
        // The module acknowledges a few commands first, so the dump fails after it has begun and
        // not at its first read.
        unit().module(0).StopAckAfter(5);
        keys.Type(key);
        keys.Type(" "); // the message
        keys.Type("Q");
        // Keys read beyond the action keys, taken before the run so that only this run's
        // difference counts. A difference of 1 is the space that answered the message; a message
        // per failed read would take more.
        const uint64_t answered = KeysRead() - ActionKeys();
        Menu();
        EXPECT_EQ(KeysRead() - ActionKeys() - answered, 1u);
        EXPECT_FALSE(std::filesystem::exists("size.txt"));
        EXPECT_FALSE(std::filesystem::exists("grad.txt"));
    }
}

TEST_F(CodecTest, EncodeLoopWaitsForEachFrame) {
    keys.Type("1");
    keys.Type("L");
    keys.Type("x"); // read after the first set of eight buffers
    keys.Type("Q");
    const uint64_t t0 = unit().NowUs();
    Menu();
    // Each of the eight frames waited for the encoder: two fields of at least 16.68 ms.
    EXPECT_GT(unit().NowUs() - t0, 16u * 16683u);
    // Channel 1 is selected, so its pointers are at 0x2280 + 0x800 = 0x2A80 and 0x2A84.
    const PV w = Writes32(0);
    const auto first = Of(w, 0x2A80), second = Of(w, 0x2A84);
    // Eight frames with two writes each make 16 entries. Frame k sits at 2k and 2k + 1, so frame 3
    // is at 6 and 7, with address 0x40000000 + 3 * 0x800000 = 0x41800000.
    ASSERT_GE(first.size(), 16u);
    // Frame k = 3.
    EXPECT_EQ(first[6], 0x41800000u);
    EXPECT_EQ(second[6], 0x41C00000u);
    EXPECT_EQ(first[7], 0xC1800000u);
    EXPECT_EQ(second[7], 0xC1C00000u);
    EXPECT_EQ(unit().codec(0).starts, static_cast<int>(first.size() / 2));
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(Shown(1, "Loop ENC"));
}

// The loop ends at the failure; a key typed while it ran was the loop's, and the menu does not
// take it: only the Q typed once the loop has ended leaves the menu.
TEST_F(CodecTest, StuckEncoderEndsTheLoopWithItsStatus) {
    Use(R"({"modules": {"slots": {"0": {"codec_stuck": true}}}})");
    // The later of the two clocks is the base, so the timed keys below lie in the future for both.
    const uint64_t t0 = std::max(NowUs(), unit().NowUs());
    keys.Type("L");
    keys.Type(" "); // the message
    // 100 ms falls inside the 250 ms wait for the encoder. The next Q comes at 2 s, well after the
    // loop has given up.
    keys.Type("Q", t0 + 100000); // for the loop, which is waiting for the encoder
    keys.Type("Q", t0 + 2000000);
    Menu();
    // Had the menu taken the first Q, it would have left and the second one would still be queued.
    EXPECT_TRUE(keys.Exhausted()) << "the menu took the loop's key";
    EXPECT_EQ(Errors(), std::vector<std::string>{"Encoder not done after 250 ms - last status: 0x00000000"});
    EXPECT_EQ(unit().codec(0).starts, 1);
}

TEST_F(CodecTest, RealTimeDoubleBufferFollowsTheEngines) {
    const uint64_t t0 = std::max(NowUs(), unit().NowUs());
    keys.Type("Z");
    // D arrives while the loop is running. The first Q ends the loop and the second, 1 us later,
    // leaves the menu.
    keys.Type("D", t0 + 100000);
    keys.Type("Q", t0 + 300000);
    keys.Type("Q", t0 + 300001);
    Menu();
    // Slot 0 encodes, slot 1 decodes; both got the test point of D.
    EXPECT_GT(unit().codec(0).starts, 2);
    EXPECT_GT(unit().codec(1).starts, 2);
    for (int s = 0; s < 2; ++s) EXPECT_EQ(Writes8(s, 0x233C).back(), (P{0x233C, 2})) << s;
    // The encoder's pointers move to the second buffer once the record engine reads 1.
    const auto enc = Of(Writes32(0), 0x2280);
    EXPECT_NE(std::find(enc.begin(), enc.end(), 0x40800000u), enc.end());
    EXPECT_NE(std::find(enc.begin(), enc.end(), 0x40000000u), enc.end());
    // Each turn of the decoder: one stop, the field to show, then the start.
    const PV dec = Writes32(1, 0x2200, 0x2304);
    // 0x110 is the value written at setup, so the first other value in 0x2204 marks a turn of the
    // running loop.
    const auto first = std::find_if(dec.begin(), dec.end(),
                                    [](const P& w) { return w.first == 0x2204 && w.second != 0x110; });
    ASSERT_NE(first, dec.end());
    ASSERT_NE(first, dec.begin());
    // The entry before this one and the seven after it are read below, so both ends are checked
    // first.
    ASSERT_GE(dec.end() - first, 9);
    EXPECT_EQ(*(first - 1), (P{0x2200, 0}));
    // The pointers are set while the decoder is stopped. It is then started, and the rewrite with
    // bit 31 follows the start.
    EXPECT_EQ(PV(first + 1, first + 8), (PV{{0x2280, 0},
                                            {0x2284, 0},
                                            {0x2300, 0},
                                            {0x2200, 1},
                                            {0x2300, 1},
                                            {0x2280, 0x80000000},
                                            {0x2284, 0x80000000}}));
}

// The uncompressed codec.

TEST_F(CodecTest, MacroblocksFollowTheStandardAndTheIntraFlag) {
    struct Case {
        int std;
        std::vector<std::string> keys;
        std::string nMB;
        std::string flag;
    } cases[] = {
        {2, {}, "0FF0", "1"},
        {2, {"I"}, "1FE0", "0"},
        {6, {"I"}, "1FE0", "0"},
        {4, {}, "0E10", "0"},
    };
    for (const auto& c : cases) {
        gOutStd = c.std;
        rec.frames.clear();
        for (const auto& k : c.keys) keys.Type(k);
        keys.Type("Q");
        Uncomp();
        // Counting from 0, the four digits after "nMB: " start at column 40 of the title row.
        EXPECT_EQ(Row(1).substr(40, 4), c.nMB) << c.std;
        EXPECT_EQ(Row(10).substr(51, 1), c.flag) << c.std;
    }
}

// The count goes in the upper 16 bits, the intra flag in bit 1 and the start in bit 0. For 0x0FF0
// with intra on, 0x0FF00002 is written first, then 0x0FF00003.
TEST_F(CodecTest, UncompEncodeWordsCarryTheMacroblocks) {
    struct Case {
        int std;
        std::vector<std::string> keys;
        uint32_t e0, e1;
    } cases[] = {
        {2, {"0"}, 0x0FF00002, 0x0FF00002}, // 1080i, intra on: channel 0 only
        {0x14, {}, 0x0D200000, 0x0E100000}, // 720p, UHD: channel 0 the shorter picture
    };
    for (const auto& c : cases) {
        gOutStd = c.std;
        unit().module(0).log.clear();
        for (const auto& k : c.keys) keys.Type(k);
        keys.Type("E");
        keys.Type("Q");
        Uncomp();
        const PV w = Writes32(0);
        EXPECT_EQ(Of(w, 0x2300), (std::vector<uint32_t>{c.e0, c.e0 | 1})) << c.std;
        // Without a channel key the menu stays on all channels, so channel 1's word at 0x2300 +
        // 0x800 is checked too.
        if (c.keys.empty()) {
            EXPECT_EQ(Of(w, 0x2B00), (std::vector<uint32_t>{c.e1, c.e1 | 1})) << c.std;
        }
    }
}

TEST_F(CodecTest, UncompEncodeRightAfterEntry) {
    gOutStd = 6;
    keys.Type("E");
    keys.Type("Q");
    Uncomp();
    // The whole sequence is compared, so an extra, missing or reordered write fails. Setup comes
    // first, then a round of pointers without bit 31 and a round with it, each closed by 0x1B00,
    // and last the start in 0x1A00.
    PV want = {{0x1A00, 0x20}, {0x1A04, 0}, {0x1A08, 0}};
    for (uint32_t top : {0x40000000u, 0xC0000000u}) {
        for (uint32_t c = 0; c < 4; ++c) {
            want.push_back({0x2280 + c * 0x800, top + c * 0x800000});
            want.push_back({0x2284 + c * 0x800, top + 0x400000 + c * 0x800000});
        }
        want.push_back({0x1B00, top == 0x40000000u ? 0x1FE00000u : 0x1FE00001u});
    }
    want.push_back({0x1A00, 0x21});
    PV got = Writes32(0, 0x1A00, 0x3FFF);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), (P{0x2238, 0})); // the entry's write
    got.erase(got.begin());
    EXPECT_EQ(got, want);
    EXPECT_EQ(gCurMod, 0); // selection restored on exit
}

TEST_F(CodecTest, UncompDecodeOfTheCommonDataOrPerChannel) {
    for (const char* key : {"F", "D"}) {
        unit().module(0).log.clear();
        keys.Type(key);
        keys.Type("Q");
        Uncomp();
        const PV w = Writes32(0);
        // F points all channels at the same data; D gives each its own. For c = 3, D writes
        // 0x1800000 and 0x1C00000, then both with bit 31 set.
        const uint32_t stride = std::string(key) == "F" ? 0 : 0x800000;
        for (uint32_t c = 0; c < 4; ++c) {
            EXPECT_EQ(Of(w, 0x2280 + c * 0x800), (std::vector<uint32_t>{c * stride, 0x80000000 + c * stride}))
                << key;
            EXPECT_EQ(Of(w, 0x2284 + c * 0x800),
                      (std::vector<uint32_t>{0x400000 + c * stride, 0x80400000 + c * stride}))
                << key;
        }
        EXPECT_EQ(Of(w, 0x1A04), std::vector<uint32_t>{0x110}) << key;
    }
}

TEST_F(CodecTest, GrabChangesTheOutputStandard) {
    gOutStd = 6;
    keys.Type("K");
    keys.Type("Q", std::max(NowUs(), unit().NowUs()) + 500000); // after the frame wait
    Uncomp();
    // The global and the module's register 0x1804 have to end on the same standard.
    EXPECT_EQ(gOutStd, 0x36);
    EXPECT_EQ(Writes8(0, 0x1804).back(), (P{0x1804, 0x36}));
    EXPECT_EQ(Writes8(0, 0x205C).back(), (P{0x205C, 1}));
}

TEST_F(CodecTest, PictureSaveOf1080pUnderBroadcast) {
    gOutStd = 6;
    unit().SetTracing(false); // 16,320 bursts: the port trace would hold millions of accesses
    // The second half of the picture starts at 0x400000 in memory and is 0x1FE000 bytes long, so
    // this marks its last byte.
    unit().module(0).mem.Poke(0x400000 + 0x1FDFFF, 0xA5, 1);
    keys.Type("S");
    keys.Type(KeyIns);
    Line("pic");
    keys.Type("Q");
    Uncomp();
    ASSERT_TRUE(std::filesystem::exists("pic.cbu"));
    EXPECT_EQ(std::filesystem::file_size("pic.cbu"), 4177920u);
    std::ifstream in("pic.cbu", std::ios::binary);
    // In the file the halves follow each other without the memory gap: 2 * 0x1FE000 = 4177920
    // bytes, and the marked byte is the last, at 4177919.
    in.seekg(2 * 0x1FE000 - 1);
    EXPECT_EQ(in.get(), 0xA5);
    EXPECT_TRUE(Errors().empty());
}

// Rows 2-7 of both codec menus, whole: the same rows, indented and spaced each its own way.
TEST_F(CodecTest, BothMenusDrawTheirChannelModuleAndRegisterRows) {
    struct Case {
        void (*menu)();
        const char* rows[6]; // 2-7
    };
    const Case cases[] = {
        {T9b_CodecMenu,
         {
             "-----------------",
             "",
             "     Channel:  0       <0><1><2><3><A>",
             "     Module:   1       <F1-F8><F9>",
             "",
             "     <W> Write32 FPGA             <R> Read32 FPGA",
         }},
        {T9b_CodecUncompMenu,
         {
             "-----------------",
             "",
             " Channel:-1        <0><1><2><3><A>",
             " Module:  *        <F1-F8><F9>",
             "",
             " <W> Write32 FPGA                <R> Read32 FPGA",
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows[2]);
        rec.frames.clear();
        keys.Type("Q");
        RunScreen(c.menu);
        ASSERT_FALSE(rec.frames.empty());
        const Console& con = rec.frames.back().con;
        // Trailing blanks are cut before comparing, so the expected rows end at their last visible
        // character.
        for (int r = 2; r <= 7; ++r) EXPECT_EQ(RTrim(con.RowText(r)), c.rows[r - 2]);
    }
}

// Standard 0 has no macroblock count, so each pass draws 0000 and raises a message that takes a
// key. The 1 causes a second pass, hence two errors.
TEST_F(CodecTest, UnmanagedStandardIsReportedOnEveryPass) {
    gOutStd = 0;
    keys.Type(" "); // the message of the first pass
    keys.Type("1");
    keys.Type(" ");
    keys.Type("Q");
    Uncomp();
    EXPECT_EQ(Errors(), (std::vector<std::string>{"nMB - Std not managed! 0", "nMB - Std not managed! 0"}));
    EXPECT_TRUE(Shown(1, "Codec UnCompress     UHD: 0OFF     nMB: 0000"));
}

} // namespace
} // namespace k7q::test
