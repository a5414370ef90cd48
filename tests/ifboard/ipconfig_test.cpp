// The IP-link set-up of the 9W8Z boards against the simulated unit: the full
// initialisation at both speeds, the board rows and retimer registers it leaves, the GXC
// file selection and the update check of the EEPROM presets.
#include "module/gxip.h"
#include "ifboard/ipconfig.h"

#include "hwaccess/if_fixture.h"
#include "hwaccess/ifdetect.h"
#include "hwaccess/modreg.h"
#include "module/dfepll.h"
#include "module/lch1719.h"
#include "module/udpcore.h"
#include "sim/i2ceeprom.h"
#include "sim/modgen.h"
#include "sim/retimer.h"
#include "sim/udpcore.h"
#include "sim/xcvr.h"
#include "ui/keycodes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

namespace k7q::test {
namespace {

// Every slot a 9W8Z board.
constexpr const char* kAllZqva = R"({"ifboards": {"all": {"family": "ZQVA", "type": 5, "variant": "0x20"}}})";

class IpCfgTest : public IfTest {
protected:
    void SetUp() override {
        IfTest::SetUp();
        UseIp("");
    }
    // The first row of the screen that starts with `head`, or 0.
    int RowStarting(const std::string& head) {
        for (int r = 1; r <= 25; ++r)
            if (Row(r).rfind(head, 0) == 0) return r;
        return 0;
    }
    // A GXC file brought up into the masked links while module 2 stops answering at its
    // first command; the update's question answered with `answer`.
    void SelCfgFileWithModule2Dying(const LinkMasks& mask, const char* answer) {
        CopyGxc("GX12G5_HiG_STD.gxc");
        int sx = 0, preset = 1;
        Mod(1).DieAfter(0);
        keys.Type(KeyEnter);
        AnswerErrors(1);
        keys.TypeText(answer);
        Zqva_SelCfgFile(sx, mask, preset, 3);
    }
    // kAllZqva with the modules' section given ("" for none).
    void UseIp(const std::string& modules) {
        std::string json = kAllZqva;
        if (!modules.empty()) json = json.substr(0, json.size() - 1) + R"(, "modules": )" + modules + "}";
        Use(json);
        int sx = 0;
        QZ27x_IniRegMap(sx);
        unit().SetTracing(true);
        unit().ClearTrace();
    }
    sim::Retimer& Rt(int slot) { return *Pic(slot).I2cAs<sim::Retimer>(0, 0x30); }
    uint32_t Win(int slot, int index) { return unit().gen(slot).window[index]; }
    sim::I2cEeprom& Eepr(int slot) { return dynamic_cast<sim::I2cEeprom&>(*Mod(slot).I2cAt(1, 0xA0)); }
    // The four preset blocks of presets 1 and 2.
    std::vector<uint8_t> Presets(int slot) {
        const auto& b = Eepr(slot).bytes;
        return {b.begin() + 304, b.begin() + 560};
    }
    int Cores(int slot) { return static_cast<int>(Mod(slot).regs.Read(static_cast<uint32_t>(gUdpEnReg), 1)); }
    bool OnScreen(const std::string& text) {
        rec.Finish();
        return rec.Anywhere(text);
    }
    // The row of the update check for a link, as it stands on the screen, without its
    // trailing blanks.
    std::string LinkRow(int mod, int lch) {
        const std::string head = " Mod" + std::to_string(mod) + " LCH" + std::to_string(lch) + "   ";
        for (int r = 1; r <= 25; ++r)
            if (Row(r).rfind(head, 0) == 0) {
                std::string t = Row(r);
                return t.erase(t.find_last_not_of(' ') + 1);
            }
        return "";
    }
    void CopyGxc(const std::string& name, const std::string& as = "") {
        std::filesystem::copy_file(std::filesystem::path(K7Q_DATA_DIR) / name,
                                   progDir / (as.empty() ? name : as),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    void Update(int preset, const LinkMasks& mask = {0xFF, 0xFF}) {
        int sx = 0, errors = -1;
        Zqva_T9bIP_HUpd_GXDB(sx, mask, preset, 9, set->gp, set->fdfe, set->tqva, set->fpma, errors);
        updErrors = errors;
    }
    std::unique_ptr<GxDbSet> set = std::make_unique<GxDbSet>();
    int updErrors = -1;
};

constexpr std::array<int, 9> kNoRow{};

TEST_F(IpCfgTest, TenGigSetUpUsesTheFixedSettingsAndNoPreset) {
    for (int s = 0; s < 8; ++s) Eepr(s).log.clear();
    int sx = 0;
    Udp_EnaCores(sx, 0xFF, 1);
    T9b1719_GxIP_FullIni(0, 0xFF, 0xFF, 5, 1, 0);
    EXPECT_TRUE(Errors().empty());
    for (int s = 0; s < 8; ++s) {
        EXPECT_EQ(Win(s, 61), 0x50u) << s;
        EXPECT_EQ(Win(s, 62), 0u) << s;
        EXPECT_EQ(Cores(s), 0) << s;
        EXPECT_TRUE(Eepr(s).log.empty()) << s;
        EXPECT_EQ(Pic(s).chParam[2], kNoRow) << s;
        EXPECT_EQ(Pic(s).chParam[3], kNoRow) << s;
        EXPECT_EQ(Pic(s).chRx, (std::array<int, 4>{0, 0, 5, 5})) << s;
        EXPECT_EQ(Pic(s).chTx, (std::array<int, 4>{0, 0, 5, 5})) << s;
        EXPECT_EQ(unit().xcvr(s).Pma(17, 4), 28) << s; // VOD of the 10G set
        EXPECT_EQ(unit().xcvr(s).Pma(19, 0), -8) << s;
    }
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(Rt(0).Reg(ch, 0x60), 0x90) << ch;

    // Another speed: the message, and nothing reaches the unit.
    unit().ClearTrace();
    AnswerErrors(1);
    T9b1719_GxIP_FullIni(0, 0xFF, 0xFF, 6, 1, 0);
    EXPECT_EQ(Errors().back(), "T9b1719_GxIP_FullIni - Bad Speed_Tqva: 6");
    EXPECT_TRUE(
        std::none_of(unit().Trace().begin(), unit().Trace().end(), [](const auto& t) { return t.write; }));
}

TEST_F(IpCfgTest, PresetSetUpReachesPicAndRetimerAndTheUpdateCheckFindsNothing) {
    const std::vector<uint8_t> before = Presets(0);
    T9b1719_GxIP_FullIni(0, 0xFF, 0xFF, 7, 2, 0);
    EXPECT_TRUE(Errors().empty());
    // The factory preset: link driver 0x0B with an unmanaged equaliser, partner 0x24 and 5.
    const std::array<int, 9> row = {0x77, 0x0B, 0xFF, 0, 0, 0x24, 0x05, 0, 0};
    for (int s = 0; s < 8; ++s) {
        EXPECT_EQ(Win(s, 61), 0x72u) << s;
        EXPECT_EQ(Pic(s).chParam[2], row) << s;
        EXPECT_EQ(Pic(s).chParam[3], row) << s;
        EXPECT_EQ(Pic(s).chRx[2], 7) << s;
        EXPECT_EQ(unit().xcvr(s).Pma(17, 4), 30) << s; // VOD of preset 2
    }
    sim::Retimer& rt = Rt(0);
    for (int ch : {2, 3}) { // link channels: limiting, VOD 3, no emphasis; equaliser kept
        EXPECT_EQ(rt.Reg(ch, 0x13) & 0x04, 0x04) << ch;
        EXPECT_EQ(rt.Reg(ch, 0x2D) & 0x07, 3) << ch;
        EXPECT_EQ(rt.Reg(ch, 0x15) & 0x47, 0) << ch;
    }
    EXPECT_EQ(rt.Reg(2, 0x03), 0x38);
    EXPECT_EQ(rt.Reg(3, 0x03), 0x50);
    for (int ch : {1, 0}) { // partners: emphasis 2 (0x15 bits 2-0 = 1, bit 6 = 0), VOD 4, equaliser 5
        EXPECT_EQ(rt.Reg(ch, 0x15) & 0x47, 0x01) << ch;
        EXPECT_EQ(rt.Reg(ch, 0x13) & 0x04, 0) << ch;
        EXPECT_EQ(rt.Reg(ch, 0x2D) & 0x07, 4) << ch;
        EXPECT_EQ(rt.Reg(ch, 0x03), 5) << ch;
    }
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(rt.Reg(ch, 0x60), 0x74) << ch; // the 12G5 preset

    Sent(0);
    keys.Type(" ");
    Update(2);
    EXPECT_EQ(Row(1).substr(0, 63), "Check for Update EEPR with current hardware settings - Preset:2");
    for (int m = 1; m <= 8; ++m)
        for (int lch : {17, 19})
            EXPECT_EQ(LinkRow(m, lch), " Mod" + std::to_string(m) + " LCH" + std::to_string(lch) +
                                           "   ------------   -?  --     -------------");
    EXPECT_FALSE(OnScreen("YES"));
    EXPECT_FALSE(OnScreen("Confirm"));
    EXPECT_EQ(updErrors, 0);
    EXPECT_EQ(Presets(0), before);
    EXPECT_EQ(Pic(0).mode, sim::IfPic::Mode::App); // debug mode left after the reads
}

TEST_F(IpCfgTest, LinkNineteenAloneGetsOneRowAndBothChannelPairs) {
    T9b1719_GxIP_FullIni(0, 0x00, 0x04, 7, 1, 0);
    EXPECT_EQ(Pic(2).chParam[2], kNoRow);
    EXPECT_EQ(Pic(2).chParam[3][0], 0x77);
    EXPECT_EQ(Pic(2).chRx, (std::array<int, 4>{0, 0, 7, 7}));
    EXPECT_EQ(Win(2, 61), 0x71u);
    sim::Retimer& rt = Rt(2);
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(rt.Reg(ch, 0x60), 0x74) << ch;
    EXPECT_EQ(rt.Reg(3, 0x2D) & 7, 3);
    EXPECT_EQ(rt.Reg(2, 0x13) & 4, 0); // channel 2's row was not sent
    EXPECT_EQ(rt.Reg(1, 0x03), 0x48);
    for (int s : {0, 1, 3}) {
        EXPECT_EQ(Win(s, 61), 0u) << s;
        EXPECT_FALSE(Pic(s).chSet[2]) << s;
    }
}

TEST_F(IpCfgTest, ASpeedItemOtherThan12G5StopsTheBoardSetUpThere) {
    UseIp(R"({"slots": {"2": {"eeprom": {"gx_speed": 0}}}})");
    AnswerErrors(2);
    T9b1719_GxIP_FullIni(0, 0xFF, 0xFF, 7, 1, 0);
    EXPECT_EQ(Errors(),
              (std::vector<std::string>{"QZ27x_T9b1719_IniFpma - MOD3 LCH17 Speed Err Exp/Gp: 0x77/0x00",
                                        "Zqva_9W8Z_GXDB_IPini - MOD3 LCH17 Speed Err Exp/Gp: 0x77/0x00"}));
    for (int s = 0; s < 8; ++s) {
        EXPECT_EQ(Win(s, 61), s < 2 ? 0x71u : 0u) << s;
        EXPECT_EQ(Pic(s).chSet[2], s < 2) << s;
        EXPECT_EQ(Pic(s).chParam[2][0], s < 2 ? 0x77 : 0) << s;
    }
    EXPECT_EQ(Rt(3).Reg(0, 0x60), 0x90); // still the reset preset
}

TEST_F(IpCfgTest, AChangedRetimerIsMarkedAndItsPresetRewrittenOnYes) {
    T9b1719_GxIP_FullIni(0, 0x01, 0x01, 7, 1, 0);
    // Somebody turned channel 2's VOD up on the retimer screen.
    Rt(0).Reg(2, 0x2D) = (Rt(0).Reg(2, 0x2D) & 0xF8) | 5;
    const std::vector<uint8_t> before = Presets(0);
    keys.TypeText("y\r");
    keys.Type(" ");
    Update(1, {0x01, 0x01});
    EXPECT_EQ(LinkRow(1, 17), " Mod1 LCH17   ------------   X?  --     -------------      YES");
    EXPECT_EQ(LinkRow(1, 19), " Mod1 LCH19   ------------   -?  --     -------------");
    EXPECT_TRUE(OnScreen(" nMod=1 Lch=17  Upd PresDateTempMod  Upd Tool  WrEEPR OK"));
    EXPECT_FALSE(OnScreen(" nMod=1 Lch=19"));
    EXPECT_EQ(updErrors, 0);
    const std::vector<uint8_t> after = Presets(0);
    EXPECT_EQ(after[12 + 12], 2);                                                  // tool code
    EXPECT_EQ(after[12 + 13], 9);                                                  // tool version
    EXPECT_EQ(after[40], 0x0D);                                                    // driver code with VOD 5
    EXPECT_EQ(after[41], 0xFF);                                                    // unmanaged equaliser kept
    EXPECT_TRUE(std::equal(after.begin() + 64, after.end(), before.begin() + 64)); // LCH 19, preset 2
    int sx = 0, errors = -1;
    auto check = std::make_unique<GxDbSet>();
    QZ27x_T9b1719_GxDB_RdEepr(sx, 1, check->gp, check->fdfe, check->tqva, check->fpma, 1, errors);
    EXPECT_EQ(errors, 0); // a whole, valid block
}

TEST_F(IpCfgTest, AGxcFileSetsUpTheLinkAndReachesTheEepromOnlyOnYes) {
    CopyGxc("GX12G5_HiG_STD.gxc");
    const std::vector<uint8_t> before = Presets(0);
    int sx = 0, preset = 2;
    keys.Type(KeyF1);    // preset 2 -> 1
    keys.Type(KeyEnter); // the only file
    keys.TypeText("n\r");
    Zqva_SelCfgFile(sx, {0x01, 0x00}, preset, 3);
    EXPECT_EQ(preset, 1);
    EXPECT_TRUE(OnScreen("<F1> PresetNbr:2   EnPat:00000001 00000000"));
    EXPECT_TRUE(OnScreen("<F1> PresetNbr:1   EnPat:00000001 00000000"));
    EXPECT_TRUE(OnScreen("Confirm EEPR update [N]? n"));
    EXPECT_TRUE(Errors().empty());
    // LCH 17 of slot 0 only: the file's gains, its board row, the file's code.
    EXPECT_EQ(unit().xcvr(0).Pma(17, 5), 20);
    EXPECT_EQ(unit().xcvr(0).Pma(19, 5), 10);
    EXPECT_EQ(unit().xcvr(1).Pma(17, 5), 10);
    EXPECT_EQ(Pic(0).chParam[2], (std::array<int, 9>{0x77, 0x0B, 0xFF, 0, 0, 0x34, 0x08, 0, 0}));
    EXPECT_EQ(Pic(0).chParam[3], kNoRow);
    EXPECT_EQ(Win(0, 61), 0x74u);
    EXPECT_EQ(Presets(0), before);

    keys.Type(KeyEnter);
    keys.TypeText("Y\r");
    Zqva_SelCfgFile(sx, {0x01, 0x00}, preset, 3);
    EXPECT_TRUE(OnScreen("WrEEPR All OK"));
    const std::vector<uint8_t> after = Presets(0);
    EXPECT_EQ(after[12 + 3], 1);  // preset
    EXPECT_EQ(after[12 + 13], 3); // the tool's value
    EXPECT_EQ(after[40 + 4], 0x34);
    EXPECT_EQ(after[48 + 5], 20);
    EXPECT_TRUE(std::equal(after.begin() + 64, after.end(), before.begin() + 64));
}

// A module that stops answering as a file's settings are brought up: it is named once, not
// as a module whose adaptation found no taps, and the question is put for the others.
TEST_F(IpCfgTest, AGxcFileWithAModuleThatStopsAnsweringSaysItOnce) {
    SelCfgFileWithModule2Dying({0x03, 0x00}, "n\r");
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0].rfind("nMod=1 Cmd ", 0), 0u) << Errors()[0];
    EXPECT_FALSE(OnScreen("kept as it was in EEPR"));
    EXPECT_TRUE(OnScreen("Confirm EEPR update [N]? n"));
}

// The same module, and Yes: its links keep their lines among those written, nothing
// written, so module 3's stand below them as ever; the others are written, and no "All OK"
// is claimed for a burn that left a module out.
TEST_F(IpCfgTest, AGxcFileBurnKeepsTheLinesOfAModuleThatStoppedAnswering) {
    const std::vector<uint8_t> before1 = Presets(1);
    SelCfgFileWithModule2Dying({0x07, 0x00}, "y\r");
    ASSERT_EQ(Errors().size(), 1u);
    const int row = RowStarting("QZ27x_BurnEepr_GxData  nMod=1 Lch=17  ");
    ASSERT_GT(row, 0);
    EXPECT_EQ(Row(row).substr(38, 2), "OK");
    EXPECT_EQ(Row(row + 1).substr(0, 40), "QZ27x_BurnEepr_GxData  nMod=2 Lch=17  --");
    EXPECT_NE(CellAt(row + 1, 39).fg, 10);
    EXPECT_EQ(Row(row + 2).substr(0, 40), "QZ27x_BurnEepr_GxData  nMod=3 Lch=17  OK");
    EXPECT_FALSE(OnScreen("WrEEPR All OK"));
    EXPECT_FALSE(OnScreen("Fatal Error"));
    EXPECT_EQ(Presets(0)[12 + 13], 3); // written, with the tool's value
    EXPECT_EQ(Presets(1), before1);
}

TEST_F(IpCfgTest, AFileThatDoesNotLoadOrAnEepromThatRefusesChangesNothing) {
    { std::ofstream(progDir / "old.gxc") << "#GXData_V1\r\nFPGA_RX_DCG = 3\r\n"; }
    const std::vector<uint8_t> before = Presets(0);
    int sx = 0, preset = 1;
    keys.Type(KeyEsc); // leaves at once
    Zqva_SelCfgFile(sx, {0x01, 0x01}, preset, 3);
    EXPECT_TRUE(Errors().empty());
    keys.Type(KeyEnter);
    AnswerErrors(1);
    Zqva_SelCfgFile(sx, {0x01, 0x01}, preset, 3);
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "QZ27x_GXC_File_NxVar - File:old.gxc -> No File header on first line"}));
    EXPECT_FALSE(OnScreen("Confirm"));
    EXPECT_FALSE(OnScreen("Init FPGA PMA"));
    EXPECT_EQ(Win(0, 61), 0u);
    EXPECT_EQ(Presets(0), before);

    // A write-protected EEPROM: the burn fails and says so.
    UseIp(R"({"slots": {"0": {"eeprom": {"write_protected": true}}}})");
    std::filesystem::remove(progDir / "old.gxc");
    CopyGxc("GX12G5_HiR_STD.gxc");
    keys.Type(KeyEnter);
    keys.TypeText("y\r");
    for (int i = 0; i < 6; ++i) keys.Type(" ");
    const std::vector<uint8_t> kept = Presets(0);
    Zqva_SelCfgFile(sx, {0x01, 0x00}, preset, 3);
    EXPECT_TRUE(OnScreen("Wr EEPR Fatal Error"));
    EXPECT_FALSE(OnScreen("WrEEPR All OK"));
    EXPECT_EQ(Presets(0), kept);
}

TEST_F(IpCfgTest, UpdateCheckStopsWhenThePresetDoesNotRead) {
    UseIp(R"({"slots": {"1": {"eeprom": {"gx_corrupt": "checksum", "gx_corrupt_preset": 1}}}})");
    AnswerErrors(2);
    Update(1);
    const auto e = Errors();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[1], "Zqva_T9bIP_HUpd_GXDB: QZ27x_T9b1719_GxDB_RdEepr Error");
    EXPECT_FALSE(OnScreen("Check for Update"));
}

// The update check goes by the boards the detection found: it asks the retimer of a board
// that carries one and no other board, and detects none of them again.
TEST_F(IpCfgTest, UpdateCheckAsksOnlyTheRetimersOfTheBoardsDetectionFound) {
    Use(R"({"ifboards": {"all": {"family": "ZQVA", "type": 5, "variant": "0x20"},
                         "slots": {"1": {"type": 2}, "2": {"state": "boot"}, "3": {"fitted": false}}}})");
    int sx = 0;
    QZ27x_IniRegMap(sx);
    Zqva_BrdList(sx, 1, 0, 0); // the quiet detection
    // What reaches each board from here on: its identity asked (a framed command 2) only by
    // a detection; debug commands only to ask its retimer.
    std::array<int, 3> debug{}, loader{};
    for (int s = 0; s < 3; ++s) {
        Sent(s);
        debug[s] = Pic(s).debugCmds;
        loader[s] = Pic(s).loaderCmds;
    }
    const int presence = gTqvaPresPat;
    AnswerErrors(1);
    keys.TypeText("\r"); // no update
    Update(1, {0x0F, 0x0F});
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(Sent(s).find("\x80\x02"), std::string::npos) << "detected again";
        EXPECT_EQ(Pic(s).loaderCmds, loader[s]) << "detected again";
        if (s == 0) {
            EXPECT_GT(Pic(s).debugCmds, debug[s]) << "its retimer asked";
        } else {
            EXPECT_EQ(Pic(s).debugCmds, debug[s]) << "no retimer to ask";
        }
    }
    EXPECT_EQ(gTqvaPresPat, presence);
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "Board C stays in its boot loader: reset the unit or switch module C off/on"}));
    // The board without a retimer keeps its preset's items; the one in its boot loader has
    // none read.
    EXPECT_EQ(LinkRow(1, 17).substr(29, 12), "X?  XX     X");
    EXPECT_EQ(LinkRow(2, 17).substr(29, 12), "           X");
    EXPECT_EQ(LinkRow(3, 17).substr(29, 12), "..  ..     X");
}

// A board that a later detection found silent is no longer the type it was: the update check
// sends it nothing (its retimer is not asked) and names it once.
TEST_F(IpCfgTest, UpdateCheckAsksNothingOfABoardFoundSilentSinceItsTypeWasKnown) {
    Use(R"({"ifboards": {"all": {"family": "ZQVA", "type": 5, "variant": "0x20"}}})");
    int sx = 0;
    QZ27x_IniRegMap(sx);
    Zqva_BrdList(sx, 1, 0, 0); // board A heard: a board with a retimer
    Pic(0).HangAfter(0);
    Zqva_BrdList(sx, 1, 0, 0); // and now silent
    Sent(0);
    const int acted = Pic(0).Acted();
    AnswerErrors(1);
    keys.TypeText("\r"); // no update
    Update(1, {0x01, 0x01});
    EXPECT_EQ(Sent(0), "") << "the silent board was asked";
    EXPECT_EQ(Pic(0).Acted(), acted);
    EXPECT_EQ(Errors(), std::vector<std::string>{"No Tqva Board Detected - Board A"});
}

// An EEPROM that does not answer has its module's one message: the check adds none of its own.
// The module stops answering at the first command after the technician's Yes: its line is
// printed whole once its work is done (its message does not take the start of it), its
// write is shown not done, never judged, and nothing of it is green.
TEST_F(IpCfgTest, AModuleThatStopsAnsweringAtTheUpdateIsShownNotDone) {
    T9b1719_GxIP_FullIni(0, 0x01, 0x01, 7, 1, 0);
    Rt(0).Reg(2, 0x2D) = (Rt(0).Reg(2, 0x2D) & 0xF8) | 5;
    const std::vector<uint8_t> before = Presets(0);
    keys.TypeText("n\r");
    const int at = Mod(0).Acted();
    Update(1, {0x01, 0x01});
    const int check = Mod(0).Acted() - at;
    ASSERT_EQ(Presets(0), before);

    Mod(0).DieAfter(check);
    keys.TypeText("y\r");
    keys.Type(" "); // the module's message
    keys.Type(" ");
    Update(1, {0x01, 0x01});
    EXPECT_EQ(Errors(), (std::vector<std::string>{"nMod=0 Cmd 0x14: ACK time out!"}));
    const int row = RowStarting(" nMod=1 Lch=17  ");
    ASSERT_GT(row, 0);
    EXPECT_EQ(Row(row).substr(0, 56), " nMod=1 Lch=17  Upd PresDateTempMod  Upd Tool  WrEEPR --");
    for (int c = 17; c <= 56; ++c) EXPECT_NE(CellAt(row, c).fg, 10) << c;
    EXPECT_EQ(Presets(0), before);
}

// Board A stays in its boot loader: module 1's link is checked without its retimer, so
// nothing says whether it needs the update. On Yes its line keeps its place in the list of
// the links written, shown not written, and module 2's line stands below it as ever.
TEST_F(IpCfgTest, ALinkWhoseCheckDidNotReadKeepsItsLineInTheUpdate) {
    Use(R"({"ifboards": {"all": {"family": "ZQVA", "type": 5, "variant": "0x20"},
                         "slots": {"0": {"state": "boot"}}}})");
    int sx = 0;
    QZ27x_IniRegMap(sx);
    Zqva_BrdList(sx, 1, 0, 0);
    T9b1719_GxIP_FullIni(0, 0x02, 0x00, 7, 1, 0);
    Rt(1).Reg(2, 0x2D) = (Rt(1).Reg(2, 0x2D) & 0xF8) | 5;
    const std::vector<uint8_t> before = Presets(0);
    AnswerErrors(1); // board A in its boot loader
    keys.TypeText("y\r");
    keys.Type(" ");
    Update(1, {0x03, 0x00});
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "Board A stays in its boot loader: reset the unit or switch module A off/on"}));
    EXPECT_EQ(LinkRow(1, 17).substr(29, 5), "..  .");
    EXPECT_EQ(LinkRow(2, 17).substr(LinkRow(2, 17).size() - 3), "YES");
    const int row = RowStarting(" nMod=1 Lch=17  ");
    ASSERT_GT(row, 0);
    EXPECT_EQ(Row(row).substr(0, 56), " nMod=1 Lch=17  Upd PresDateTempMod  Upd Tool  WrEEPR --");
    for (int c = 17; c <= 56; ++c) EXPECT_NE(CellAt(row, c).fg, 10) << c;
    EXPECT_EQ(Row(row + 1).substr(0, 56), " nMod=2 Lch=17  Upd PresDateTempMod  Upd Tool  WrEEPR OK");
    EXPECT_EQ(Presets(0), before);
}

TEST_F(IpCfgTest, UpdateCheckNamesAnEepromThatDoesNotAnswerOnce) {
    UseIp(R"({"slots": {"1": {"eeprom": {"fitted": false}}}})");
    AnswerErrors(1);
    Update(1);
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "QZ27x_T9b1719_GxDB_RdEepr - nMod:1 Lch:17 Pres:1 Add:0130  ErrLev=4"}));
    EXPECT_FALSE(OnScreen("Check for Update"));
}

// An adaptation that never ends: each lane is named once and its line shows no taps, never
// the ones it left behind as if adapted.
TEST_F(IpCfgTest, PllAndDfeStatusShowsNoTapsOfAnAdaptationThatNeverEnds) {
    UseIp(R"({"slots": {"1": {"xcvr": {"adapt_never_done": true}}}})");
    AnswerErrors(2);
    keys.Type(" ");
    Zqva_PllDfeStatus(0x100, 0x02, "Link status", 0, 5, 7, 1, 1);
    EXPECT_EQ(Errors(),
              (std::vector<std::string>{"TimeOut QZ27x_DfeTrgMode - nMod:1 Lch:17 Rd @0x400=0x40",
                                        "TimeOut QZ27x_DfeTrgMode - nMod:1 Lch:19 Rd @0x400=0x40"}));
    for (const char* lane : {"DFE lch17: ", "DFE lch19: "})
        EXPECT_TRUE(OnScreen(lane + DfeTapsNotRead(1))) << lane;
}

// The 10G stream needs its clocks at the partner's 10 GbE rate: PLL mode 0.
TEST_F(IpCfgTest, PllAndDfeStatusSetsUpBothLinksAndStartsTheStreams) {
    keys.Type(" ");
    Zqva_PllDfeStatus(0x100, 0, "Link status", 0, 5, 7, 1, 1);
    EXPECT_EQ(Row(1).substr(0, 11), "Link status");
    EXPECT_TRUE(OnScreen("Sx: 0100"));
    EXPECT_TRUE(OnScreen("Pll65: M=64 N=3 C0=22 C1=20 C2=11"));
    EXPECT_TRUE(OnScreen("DFE lch17: "));
    EXPECT_TRUE(OnScreen("DFE lch19: "));
    EXPECT_FALSE(OnScreen("Sx: 0000"));
    EXPECT_EQ(Pic(1).chRx, (std::array<int, 4>{0, 0, 5, 5}));
    EXPECT_FALSE(Pic(0).chSet[2]);
    auto& udp = *Mod(1).udp;
    EXPECT_EQ(udp.Written(0x1300 + 0x3C), 9u);
    EXPECT_EQ(udp.Written(0x1340 + 0x3C), 7u);
    EXPECT_EQ(udp.Written(0x1300 + 0x38), 14u);
    EXPECT_TRUE(udp.core(0).resolved);
    EXPECT_TRUE(udp.core(1).resolved);
    EXPECT_TRUE(udp.LinkUp(0));
    // Both streams run: each core takes the other's packets.
    SleepMsFixed(100);
    EXPECT_GT(udp.Count(0, sim::UdpCores::kPacketOk), 0u);
    EXPECT_GT(udp.Count(1, sim::UdpCores::kPacketOk), 0u);
    EXPECT_TRUE(Errors().empty());
}

} // namespace
} // namespace k7q::test
