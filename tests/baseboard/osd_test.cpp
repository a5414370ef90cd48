#include "baseboard/osd.h"

#include "shell/testmenu.h"
#include "sim/osdport.h"
#include "state/globals.h"
#include "tb_fixture.h"

#include <fstream>

namespace k7q::test {
namespace {

using sim::OsdPort;

class OsdTest : public TbTest {
protected:
    // A font file in the program directory: byte i is i * 7 (mod 256), size bytes long.
    void Font(const std::string& name, int size) {
        std::ofstream out(progDir / name, std::ios::binary);
        for (int i = 0; i < size; ++i) out.put(static_cast<char>(i * 7));
    }
    OsdPort& chip(int slot) { return unit().osdPort(slot); }
};

TEST_F(OsdTest, BaseOfCodec) {
    const std::pair<int, int> cases[] = {{-1, 0x306}, {0, 0x308}, {3, 0x322}, {5, 0x32A}, {7, 0x332}, {8, 0x306}};
    for (const auto& [cod, want] : cases) {
        int base = 0;
        Osd_BaseOfCod(cod, base);
        EXPECT_EQ(base, want) << cod;
    }
}

TEST_F(OsdTest, LookUpTablesRoundTheProduct) {
    const std::array<int, 3> luma[] = {{0, 6, 0}, {6, 9, 0}, {26, 23, 0}, {16, 16, 0}, {255, 171, 0}};
    for (const auto& c : luma) EXPECT_EQ(Osd_LumaEntry(c[0]), c[1]) << c[0];
    // Chroma: halves away from zero on both sides of 128.
    const std::pair<int, int> chroma[] = {{0, 45}, {118, 121}, {138, 135}, {18, 56}, {128, 128}, {255, 211}};
    for (const auto& [i, want] : chroma) EXPECT_EQ(Osd_ChromaEntry(i), want) << i;
}

TEST_F(OsdTest, InitLoadsEveryChipAndLabelsPresentCodecs) {
    Font("CG1612.BIN", OsdPort::kFontBytes);
    gStd = 10;
    gOutStd = 0x15;
    gMod0 = 2;
    gMod1 = 5;
    Osd_Init("");
    EXPECT_TRUE(Errors().empty());
    for (int slot = 0; slot < 8; ++slot) {
        const OsdPort& c = chip(slot);
        const auto& g0 = c.groups[0];
        EXPECT_EQ(g0.luma[6], 9) << slot;
        EXPECT_EQ(g0.luma[26], 23);
        EXPECT_EQ(g0.chroma[118], 121);
        // Attribute 24: black with mix 0, black mix 1, black mix 2, white mix 2 (BT.709).
        const std::array<uint8_t, 16> a24{16, 128, 128, 0, 16, 128, 128, 1, 16, 128, 128, 2, 235, 128, 128, 2};
        EXPECT_TRUE(std::equal(a24.begin(), a24.end(), g0.attrTable.begin() + 24 * 16)) << slot;
        // Attribute 1: yellow of BT.709 in its last entry.
        EXPECT_EQ(g0.attrTable[16 + 12], 168);
        EXPECT_EQ(c.fontBytes, OsdPort::kFontBytes);
        EXPECT_EQ(c.font[1000], static_cast<uint8_t>(1000 * 7));
        EXPECT_EQ(c.regs[0x62], 0); // font load mode left
        // Set A (a UHD mode): register 2 is 194, register 0x11 is 2.
        EXPECT_EQ(c.regs[0x02], 194);
        EXPECT_EQ(c.regs[0x11], 2);
        EXPECT_EQ(c.regs[0x1E], 1); // display on
        const bool labelled = slot >= 2 && slot <= 5;
        for (int ch = 1; ch <= 4; ++ch) {
            std::string want(24, '\0');
            if (labelled) {
                // "_" went out as a blank (32), a blank as code 0.
                want = std::string("\x20" "CodA\x20\0\0\0\x20" "T9B\x20\0\0\0\0\0\x20" "CH1\x20", 24);
                want[4] = static_cast<char>('A' + slot);
                want[22] = static_cast<char>('0' + ch);
            }
            const int g = ch;
            EXPECT_EQ(c.Text(g, 264, 24), want) << slot << " ch " << ch;
        }
    }
    // Codec 2, channel 3: C and 3, blanks as code 0 and "_" as code 32.
    const std::string label = chip(2).Text(3, 264, 24);
    EXPECT_EQ(label.substr(0, 8), std::string("\x20" "CodC\x20\0\0", 8));
    EXPECT_EQ(label[22], '3');
    EXPECT_EQ(chip(2).groups[3].text[264].attr, 24);
}

TEST_F(OsdTest, SetUpSetAndFontFollowTheStandard) {
    struct Case {
        int std, outStd;
        const char* font;
        int reg2;
    } cases[] = {{9, 5, "CG2412.BIN", 130}, {10, 4, "CG1612.BIN", 130}, {8, 0x15, "CG2412.BIN", 194}};
    for (const auto& c : cases) {
        Use("{}");
        std::filesystem::remove_all(progDir);
        std::filesystem::create_directories(progDir);
        // The other font is short: loading it would be reported.
        Font("CG2412.BIN", std::string(c.font) == "CG2412.BIN" ? OsdPort::kFontBytes : 10);
        Font("CG1612.BIN", std::string(c.font) == "CG1612.BIN" ? OsdPort::kFontBytes : 10);
        gStd = c.std;
        gOutStd = c.outStd;
        gMod0 = 1;
        gMod1 = 0;
        const size_t errors = Errors().size();
        Osd_Init("/Z");
        EXPECT_EQ(Errors().size(), errors) << c.font;
        EXPECT_EQ(chip(7).fontBytes, OsdPort::kFontBytes) << c.font;
        EXPECT_EQ(chip(7).regs[2], c.reg2) << c.std;
        EXPECT_EQ(chip(7).Text(1, 264, 24), std::string(24, '\0'));
    }
}

TEST_F(OsdTest, MissingOrShortFontIsNamedAndNotStreamed) {
    for (int size : {0, OsdPort::kFontBytes - 1}) {
        Use("{}");
        std::filesystem::remove(progDir / "CG1612.BIN");
        if (size > 0) Font("CG1612.BIN", size);
        gStd = 6;
        gMod0 = 0;
        gMod1 = 0;
        keys.Type(" ");
        rec.frames.clear();
        Osd_Init("/Y");
        ASSERT_EQ(Errors().size(), 1u) << size;
        EXPECT_NE(Errors()[0].find("CG1612.BIN"), std::string::npos);
        EXPECT_EQ(chip(0).fontBytes, 0);
        // The rest of the initialisation went on.
        EXPECT_EQ(chip(0).regs[0x1E], 1);
        EXPECT_EQ(chip(0).Text(4, 264, 24).substr(0, 6), std::string("\0CodA\0", 6));
    }
}

TEST_F(OsdTest, WriteTextRegistersAndTranslation) {
    unit().SetTracing(true);
    Osd_WrText(0x320, 2, 264, 24, "_CodB_ A");
    const std::vector<int> idx = WritesTo(0x321), data = WritesTo(0x320);
    EXPECT_EQ(idx, (std::vector<int>{0x4C, 0x4D, 0x50}));
    EXPECT_EQ(data, (std::vector<int>{8, 1, 152, 32, 67, 111, 100, 66, 32, 0, 65}));
    EXPECT_EQ(chip(2).Text(2, 264, 8), std::string("\x20" "CodB\x20\0A", 8));
    EXPECT_EQ(chip(3).Text(2, 264, 8), std::string(8, '\0'));
}

TEST_F(OsdTest, LutMixArgumentBecomesTwo) {
    Osd_RdPalettes();
    int mix = 1;
    Osd_LdLuts(0x30A, 4, mix, 0);
    EXPECT_EQ(mix, 2);
    const auto& g = chip(1).groups[4];
    for (int a = 0; a < 32; ++a) EXPECT_EQ(g.attrTable[a * 16 + 3], 2) << a;
    // BT.601 yellow in attribute 1's last entry; group 0 untouched.
    EXPECT_EQ(g.attrTable[16 + 12], 162);
    EXPECT_EQ(chip(1).groups[0].luma[6], 0);
}

// The test screen's OSD keys on the selected module and on all.
TEST_F(OsdTest, TestScreenKeys) {
    Font("CG1612.BIN", OsdPort::kFontBytes);
    gStd = 6;
    gMod0 = 0;
    gMod1 = 7;
    keys.Type("#");
    keys.Type(KeyF3);
    keys.Type("Y");
    keys.Type("*");
    keys.Type("Q");
    RunScreen(T9b_TestMenu);
    // # initialised and labelled everything and left all modules selected.
    EXPECT_EQ(chip(6).Text(1, 264, 6), std::string("\x20" "CodG\x20", 6));
    EXPECT_EQ(unit().module(0).regs.Peek(0x1038) & 0xFFFF, 0x58u);
    // Y and * then went to slot 2's chip only.
    const OsdPort& c = chip(2);
    EXPECT_EQ(c.groups[0].text[65].ch, 65);
    EXPECT_EQ(c.groups[0].text[32].ch, 0); // a blank is sent as code 0
    EXPECT_EQ(c.groups[0].text[0x5F].ch, 32);
    for (int ch = 1; ch <= 4; ++ch) EXPECT_EQ(c.Text(ch, 1000, 3), std::string(3, static_cast<char>('0' + ch)));
    EXPECT_EQ(chip(3).groups[0].text[65].ch, 0);
}

} // namespace
} // namespace k7q::test
