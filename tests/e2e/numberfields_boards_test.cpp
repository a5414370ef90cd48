// The number prompts of the interface-board menus and screens, the module EEPROM viewer and
// the transceiver test menus, a row each, typed as a technician would on the shipped unit: a
// number past the field is refused with one message and nothing is written or done in its
// place. Prompts that ask again after a refusal are answered with Enter on their way back.
#include "e2e/numberfields.h"

namespace k7q::test {
namespace {

// The way back from a prompt of the transceiver test menu (test screen key D) and from one
// of its 10GbE menus.
const std::vector<std::string> kXcvrBack = {"Q", "Q"};
const std::vector<std::string> kXcvrBackAgain = {"\r", "Q", "Q"};
const std::vector<std::string> kTenGbeBack = {"Q", "Q", "Q"};
const std::vector<std::string> kTenGbeBackAgain = {"\r", "Q", "Q", "Q"};

// The largest serial number the HPS MAC address takes: eight addresses each, within the last
// three bytes above the first.
constexpr int64_t kLastModuleSn = (0xFFFFFF - 0x01BD30) / 8;

// The transceiver test menu: its AskHex and AskDec prompts ask again after a refusal.
TEST_F(NumberFieldsTest, TransceiverTestMenuPrompts) {
    const Prompt prompts[] = {
        {"FPGA test R, address",
         {"4", "D", "R"},
         "Add (hexa):",
         HexField(0xFFFFFFFF),
         {"\r", " ", "Q", "Q"},
         NoLook,
         false,
         false,
         {" ", "Q", "Q"}},
        {"FPGA test 1, address",
         {"4", "D", "1"},
         "Add (hexa):",
         HexField(0xFFFFFFFF),
         {"\r", "\r", "Q", "Q"},
         NoLook,
         false,
         false,
         kXcvrBackAgain},
        {"FPGA test 1, data",
         {"4", "D", "1", "10\r"},
         "Data (hexa):",
         HexField(0xFFFFFFFF),
         kXcvrBackAgain,
         NoLook,
         false,
         false,
         kXcvrBack},
        {"FPGA test 2, address",
         {"4", "D", "2"},
         "Add (hexa):",
         HexField(0xFFFFFFFF),
         {"\r", " ", "Q", "Q"},
         NoLook,
         false,
         false,
         {" ", "Q", "Q"}},
        {"FPGA test 3, address",
         {"4", "D", "3"},
         "Add (hexa):",
         HexField(0xFFFFFFFF),
         {"\r", " ", "Q", "Q"},
         NoLook,
         false,
         false,
         {" ", "Q", "Q"}},
        {"FPGA test X, channel",
         {"4", "D", "X"},
         "IN selection (0=SGMII,1=SDI in1,2=SDI in2,3=SDI in3,...):",
         DecField(0, 23),
         {"\r", "\r", "Q", "Q"},
         NoLook,
         false,
         false,
         kXcvrBackAgain},
        {"FPGA test X, rate",
         {"4", "D", "X", "1\r"},
         "RX RATE selection (0=2970, 1=1485):",
         DecField(0, 1),
         kXcvrBackAgain,
         NoLook,
         false,
         false,
         kXcvrBack},
        {"FPGA test J, channel",
         {"4", "D", "J"},
         "IN selection (3=SDTX0,4=SDTX1,...):",
         DecField(0, 23),
         {"\r", "\r", "Q", "Q"},
         NoLook,
         false,
         false,
         kXcvrBackAgain},
        {"FPGA test J, rate",
         {"4", "D", "J", "3\r"},
         "RX RATE selection (0=2970, 1=5940):",
         DecField(0, 1),
         kXcvrBackAgain,
         NoLook,
         false,
         false,
         kXcvrBack},
        // Recalibration modes 0 and 1 only say they are not there yet, until a key.
        {"FPGA test V, channel",
         {"4", "D", "V"},
         "GXB selection (0=SGMII",
         HexField(23),
         {"\r", "\r", " ", "Q", "Q"},
         NoLook,
         false,
         false,
         {"\r", " ", "Q", "Q"}},
        {"FPGA test V, mode",
         {"4", "D", "V", "1\r"},
         "Recalibration Mode (0=ATX PLL",
         HexField(3),
         {"\r", " ", "Q", "Q"},
         NoLook,
         false,
         false,
         {" ", "Q", "Q"}},
        {"FPGA test Y, output",
         {"4", "D", "Y"},
         "OUT selection (A=AUTO",
         DecField(0, 23),
         kXcvrBack,
         NoLook,
         false,
         false,
         kXcvrBackAgain},
        {"FPGA test Y, PLL",
         {"4", "D", "Y", "1\r"},
         "TXPLL selection (0=50Hz,1=59.94Hz):",
         DecField(0, 1),
         kXcvrBackAgain,
         NoLook,
         false,
         false,
         kXcvrBack},
        {"FPGA test P, standard",
         {"4", "D", "P"},
         "Standard (0=525i59",
         HexField(0xF),
         {"\r", "\r", "Q", "Q"},
         [](sim::Unit& u) { return Reg8(u, 0x1002); },
         false,
         false,
         kXcvrBackAgain},
        {"FPGA test I, address",
         {"4", "D", "I"},
         "Start address (hexa)",
         HexField(0xFFFFFFFF),
         {"\r", "\r", "\r", "Q", "Q"},
         NoLook,
         false,
         false,
         {"\r", "\r", "Q", "Q"}},
        {"FPGA test I, burst",
         {"4", "D", "I", "0\r"},
         "Burst size in 32 bytes (hexa)",
         HexField(0x7F),
         {"\r", "\r", "Q", "Q"},
         NoLook,
         false,
         false,
         kXcvrBackAgain},
        {"FPGA test I, words",
         {"4", "D", "I", "0\r", "1\r"},
         "Nbr of DW (hexa)",
         HexField(0xFFFFFFFF),
         kXcvrBackAgain,
         NoLook,
         false,
         false,
         kXcvrBack},
        {"FPGA test *, base",
         {"4", "D", "*"},
         "HPS base address (0=hps sdram, 1=hps internal SRAM)",
         DecField(0, 1),
         {"\r", "\r", "Q", "Q"},
         NoLook,
         false,
         false,
         kXcvrBackAgain},
        {"FPGA test *, cache",
         {"4", "D", "*", "0\r"},
         "ARCACHE (hexa)",
         HexField(0xFFFF),
         kXcvrBackAgain,
         NoLook,
         false,
         false,
         kXcvrBack},
    };
    for (const Prompt& p : prompts) Check(p);
}

// The 10GbE menus of the transceiver test menu (its keys G and H).
TEST_F(NumberFieldsTest, TenGbeMenuPrompts) {
    const Prompt prompts[] = {
        {"10GbE G, speed",
         {"4", "D", "G", "E"},
         "Speed (0=10312.5Mbps, 1=12890.625Mbps):",
         DecField(0, 1),
         kTenGbeBackAgain,
         NoLook,
         false,
         false,
         kTenGbeBack},
        {"10GbE G, adapt channel",
         {"4", "D", "G", "F"},
         "IN selection (0=SGMII,1=SFP1,2=SFP2,...):",
         DecField(0, 23),
         {"\r", "\r", " ", "Q", "Q", "Q"},
         NoLook,
         false,
         false,
         {"\r", " ", "Q", "Q", "Q"}},
        {"10GbE G, taps",
         {"4", "D", "G", "F", "20\r"},
         "Number of TAP (0, 3, 7 or 11):",
         DecField(0, 11),
         {"\r", " ", "Q", "Q", "Q"},
         NoLook,
         false,
         false,
         {" ", "Q", "Q", "Q"}},
        {"10GbE G, node",
         {"4", "D", "G", "S"},
         "Node number:",
         DecField(0, 0xFFFF),
         kTenGbeBackAgain,
         NoLook,
         false,
         false,
         kTenGbeBack},
        {"10GbE G, destination",
         {"4", "D", "G", "D"},
         "Destination Node number",
         DecField(0, 0xFFFF),
         {"\r", "N\r", " ", "Q", "Q", "Q"},
         NoLook,
         false,
         false,
         {"N\r", " ", "Q", "Q", "Q"}},
        {"10GbE G, serial number",
         {"4", "D", "G", "H"},
         "Module SN (decimal)",
         DecField(0, kLastModuleSn),
         kTenGbeBack,
         NoLook,
         false,
         false,
         kTenGbeBackAgain},
        {"10GbE G, SFP position",
         {"4", "D", "G", "H", "1\r"},
         "gSFP_pos",
         DecField(INT32_MIN, INT32_MAX),
         kTenGbeBackAgain,
         NoLook,
         false,
         false,
         kTenGbeBack},
        {"10GbE G, bandwidth",
         {"4", "D", "G", "R"},
         "BW reduction percentage for SFP1 & SFP2",
         DecField(0, 100),
         kTenGbeBackAgain,
         NoLook,
         false,
         false,
         kTenGbeBack},
        {"10GbE H, test point",
         {"4", "D", "H", "*"},
         "Test point:",
         DecField(INT32_MIN, INT32_MAX),
         kTenGbeBackAgain,
         NoLook,
         false,
         false,
         kTenGbeBack},
    };
    for (const Prompt& p : prompts) Check(p);
}

// The ZQVA top menu (main menu key S) and its DF410 menu (key D).
TEST_F(NumberFieldsTest, ZqvaMenuPrompts) {
    const Prompt prompts[] = {
        {"ZQVA top C, disable Tx",
         {"S", "C", "3\r", "\r"},
         " TqvaCh Disable Tx Pattern 0=on 1=dis",
         HexField(0xF),
         {"\r", "\r", "Q"},
         IfLookAll,
         false,
         true,
         {"\r", "Q"},
         {},
         true},
        {"ZQVA top C, play",
         {"S", "C", "3\r", "\r", "\r"},
         " TqvaCh Play Pattern 0=in 1=out",
         HexField(0xF),
         {"\r", "Q"},
         IfLookAll,
         false,
         true,
         {"Q"},
         {},
         true},
        {"ZQVA top 2, mode",
         {"S", "2"},
         "7=12G5 [3]",
         DecField(0, 7),
         {"Q"},
         IfLookAll,
         false,
         true,
         {"\r", "Q"}},
        {"ZQVA top 2, play",
         {"S", "2", "\r"},
         " Module Play Pattern 0=Rec 1=Ply [FF]",
         HexField(0xFF),
         {"Q"},
         IfLookAll,
         false,
         true},
        {"DF410 menu X", {"S", "D", "X"}, " Sx value", HexField(0xFFFF), {"\r", "Q", "Q"}, NoLook},
        {"DF410 menu B", {"S", "D", "B"}, " I2CBus", HexField(0xFF), {"\r", "Q", "Q"}, NoLook},
        {"DF410 menu A", {"S", "D", "A"}, " I2CAdd", HexField(0xFF), {"\r", "Q", "Q"}, NoLook},
        {"DF410 menu L", {"S", "D", "L"}, " Lch0 (Dec)", DecField(0, 23), {"\r", "Q", "Q"}, NoLook},
        {"DF410 menu M", {"S", "D", "M"}, " Lch1 (Dec)", DecField(0, 23), {"\r", "Q", "Q"}, NoLook},
        {"DF410 menu I", {"S", "D", "I"}, " Displayed Info hexa", HexField(0xFFFF), {"Q", "Q"}, NoLook},
        {"DF410 menu D", {"S", "D", "D"}, " Debug level (hexa)", HexField(0xFF), {"Q", "Q"}, NoLook},
        {"DF410 menu 3, mode 0",
         {"S", "D", "3"},
         "Mode0",
         DecField(0, 0x1F),
         {"\r", "\r", "Q", "Q"},
         IfLookAll,
         false,
         true,
         {"\r", "Q", "Q"}},
        {"DF410 menu 3, mode 1",
         {"S", "D", "3", "1\r"},
         "Mode1",
         DecField(0, 0x1F),
         {"\r", "Q", "Q"},
         IfLookAll,
         false,
         true,
         {"Q", "Q"}},
    };
    for (const Prompt& p : prompts) Check(p);
}

// The retimer screen of the ZQVA DF410 menu (its F1).
TEST_F(NumberFieldsTest, RetimerScreenPrompts) {
    const std::vector<std::string> screen = {"S", "D", KeyF1};
    auto at = [&](std::initializer_list<std::string> keys) {
        std::vector<std::string> k = screen;
        k.insert(k.end(), keys);
        return k;
    };
    const std::vector<std::string> back = {"Q", "Q", "Q"};
    const Prompt prompts[] = {
        {"retimer screen W, data", at({"W", "10\r"}), " I2C DATA (hexa)", HexField(0xFF), back, IfLookAll,
         false, true},
        {"retimer screen P", at({"P"}), " DeEmph (0-15)", DecField(0, 15), back, IfLookAll, false, true},
        {"retimer screen I", at({"I"}), " Adp 0=No 1=CTLE 2=DFE1 3=DFE2", DecField(0, 3), back, IfLookAll,
         false, true},
        {"retimer screen Z", at({"Z"}), " Reset type 1 2 3 ", DecField(1, 3), back, IfLookAll, false, true},
        {"retimer screen C", at({"C"}), " Manual Ctle value (hexa)", HexField(0xFF), back, IfLookAll, false,
         true},
        {"retimer screen 8", at({"8"}), " Polarity (0 or 1)", DecField(0, 1), back, IfLookAll, false, true},
        // The PMA register is the module's: its transmit VOD register, which holds a value other
        // than 0.
        {"retimer screen Ctrl+F2", at({KeyCtlF1, "T109\r", KeyCtlF2}), ", Value hexa [", HexField(0xFF), back,
         [](sim::Unit& u) { return IfLookAll(u) + XcvrLook(u); }, false, true},
    };
    for (const Prompt& p : prompts) Check(p);
}

// The ZQVA GS menu (main menu S, then G) and its register screen.
TEST_F(NumberFieldsTest, ZqvaGsPrompts) {
    const Prompt prompts[] = {
        {"ZQVA GS menu X", {"S", "G", "X"}, " Sx value", HexField(0xFFFF), {"\r", "Q", "Q"}, NoLook},
        {"ZQVA GS menu L", {"S", "G", "L"}, " Lch0 (Dec)", DecField(0, 23), {"Q", "Q"}, NoLook},
        {"ZQVA GS menu M", {"S", "G", "M"}, " Lch1 (Dec)", DecField(0, 23), {"Q", "Q"}, NoLook},
        {"ZQVA GS menu I",
         {"S", "G", "I"},
         " Displayed Info (0=Off 1=VCRC_Cod 2=VCRC_21Ch 3=ECRC)",
         DecField(0, 3),
         {"Q", "Q"},
         NoLook},
        // On its second register, which holds a value other than 0: a write over it shows.
        {"ZQVA GS screen Enter",
         {"S", "G", KeyF1, KeyDown, "\r"},
         " Input new value (hexa)",
         HexField(0xFFFF),
         {"Q", "Q", "Q"},
         IfLookAll,
         false,
         true},
    };
    for (const Prompt& p : prompts) Check(p);
}

// The TQVA menu (test screen key I) and the menus of the boards it manages (F5: a GS board,
// F7: an LMH board, F8: a MACOM board; * opens the board's own menu).
TEST_F(NumberFieldsTest, TqvaBoardPrompts) {
    const std::vector<std::string> back = {"Q", "Q", "Q"};
    const std::vector<std::string> backFromScreen = {"Q", "Q", "Q", "Q"};
    const Prompt prompts[] = {
        {"TQVA menu C",
         {"4", "I", "C"},
         "Rx/Tx mode 0=A 1=SD 2=1G5",
         DecField(0, 6),
         {"Q", "Q"},
         IfLookAll,
         false,
         true,
         {"\r", "Q", "Q"}},
        {"TQVA IO board I",
         {"4", "I", "F", "I"},
         "Data for IO board config (hexa):",
         HexField(0xFF),
         {"\r", "Q", "Q", "Q"},
         IfLookAll,
         false,
         true,
         back},
        {"TQVA GS 1, register",
         {"4", "I", KeyF5, "*", "1"},
         "Input register add for read",
         HexField(0x7FFFFF),
         back,
         IfLookAll,
         false,
         true,
         {" ", "Q", "Q", "Q"}},
        {"TQVA GS 2, register",
         {"4", "I", KeyF5, "*", "2"},
         "Input register add for read",
         HexField(0x7FFFFF),
         back,
         IfLookAll,
         false,
         true,
         {" ", "Q", "Q", "Q"}},
        {"TQVA GS R, value",
         {"4", "I", KeyF5, "*", "R", "1\r"},
         "Value (hexa)",
         HexField(0xFFFF),
         back,
         IfLookAll,
         false,
         true},
        {"TQVA GS screen 1, count",
         {"4", "I", KeyF5, "*", "E", "1", "10\r"},
         "Nbr of data (hexa):",
         HexField(0x800000),
         backFromScreen,
         IfLookAll,
         false,
         true},
        {"TQVA GS screen 2, count",
         {"4", "I", KeyF5, "*", "E", "2", "10\r"},
         "Nbr of data (hexa):",
         HexField(0x800000),
         backFromScreen,
         IfLookAll,
         false,
         true,
         {"\r", "Q", "Q", "Q", "Q"}},
        {"TQVA GS screen 2, data",
         {"4", "I", KeyF5, "*", "E", "2", "10\r", "1\r"},
         "Data value  (hexa):",
         HexField(0xFFFF),
         backFromScreen,
         IfLookAll,
         false,
         true},
        {"TQVA GS screen X, lane",
         {"4", "I", KeyF5, "*", "E", "X"},
         " Input Eye_lch (0-20)",
         DecField(0, 20),
         {"\r", "Q", "Q", "Q", "Q"},
         NoLook,
         false,
         true},
        {"TQVA GS screen X, bandwidth",
         {"4", "I", KeyF5, "*", "E", "X", "\r"},
         " Input Eye_bw (0-3)",
         DecField(0, 3),
         backFromScreen,
         NoLook,
         false,
         true},
        {"TQVA GS screen Enter",
         {"4", "I", KeyF5, "*", "E", KeyDown, "\r"},
         " Input new value (hexa)",
         HexField(0xFFFF),
         backFromScreen,
         IfLookAll,
         false,
         true},
        // Bypass set first: a write over it shows.
        {"LMH eye 8",
         {"4", "I", KeyF7, "*", "E", "8", "C\r", "8"},
         " EQ bypass 0=dflt C=bypass (hexa)",
         HexField(0xFF),
         backFromScreen,
         ChipLook,
         false,
         true},
        {"LMH eye Enter",
         {"4", "I", KeyF7, "*", "E", "\r"},
         " PMA new value",
         DecField(-31, 31),
         backFromScreen,
         XcvrLook,
         false,
         true},
        {"LMH eye V",
         {"4", "I", KeyF7, "*", "E", "V"},
         " Vertical EOM range(0,1,2,3,4=Auto)",
         DecField(0, 4),
         backFromScreen,
         NoLook,
         false,
         true},
        {"LMH eye A",
         {"4", "I", KeyF7, "*", "E", "A"},
         " VOD (0-7)",
         DecField(0, 7),
         backFromScreen,
         ChipLook,
         false,
         true},
        {"LMH eye P",
         {"4", "I", KeyF7, "*", "E", "P"},
         " DeEmph (0-7)",
         DecField(0, 7),
         backFromScreen,
         ChipLook,
         false,
         true},
        // Taken, and no register carries them.
        {"LMH eye I",
         {"4", "I", KeyF7, "*", "E", "I"},
         " Adapt Manual Mode (0-3)",
         DecField(0, 3),
         backFromScreen,
         ChipLook,
         false,
         true},
        {"LMH eye C",
         {"4", "I", KeyF7, "*", "E", "C"},
         " Manual Ctle value (hexa)",
         HexField(0xFF),
         backFromScreen,
         ChipLook,
         false,
         true},
        {"LMH eye X, lane",
         {"4", "I", KeyF7, "*", "E", "X"},
         " Input Eye_lch (0-20)",
         DecField(0, 20),
         {"\r", "Q", "Q", "Q", "Q"},
         NoLook,
         false,
         true},
        // Register 11 of the CTLE page (F6), which holds 20.
        {"LMH register screen Enter",
         {"4", "I", KeyF7, "*", "D", KeyF6, "N", "11\r", "\r"},
         "Input new value (hexa)",
         HexField(0xFF),
         backFromScreen,
         ChipLook,
         false,
         true},
        // Register 00, which holds the device's identity; the menu's I first sets up the ports
        // of the chips' link.
        {"MACOM register screen Enter",
         {"4", "I", KeyF8, "*", "I", "E", "\r"},
         " Input new value (hexa)",
         HexField(0xFF),
         backFromScreen,
         ChipLook,
         false,
         true},
        {"MACOM register screen X, lane",
         {"4", "I", KeyF8, "*", "E", "X"},
         " Input Eye_lch (0-20)",
         DecField(0, 20),
         {"\r", "Q", "Q", "Q", "Q"},
         NoLook,
         false,
         true},
    };
    for (const Prompt& p : prompts) Check(p);
}

// The interface board's I2C register editor (the DF410 menu's U) and the module EEPROM viewer
// (test screen R, then U).
TEST_F(NumberFieldsTest, I2cViewerPrompts) {
    const Prompt prompts[] = {
        // The grid's count: 1 to 100 (hexadecimal).
        {"register editor N",
         {"S", "D", "U", "\r", "N"},
         "Input Nbr of I2C data (hexa)",
         Field{true, 1, 0x100},
         {"Q", "Q", "Q"},
         IfLookAll,
         true,
         true},
        // The addresses of the save dialogs are read strictly (HexToInt).
        {"EEPROM viewer S, F1 start",
         {"S", "D", "E", "S", KeyF1},
         "  Start Address (hexa):",
         HexField(0xFF),
         {KeyEsc, "Q", "Q", "Q"},
         NoLook,
         true,
         false,
         {},
         "Start Add 0x0000"},
        {"EEPROM viewer S, F2 end",
         {"S", "D", "E", "S", KeyF2},
         "  End Address (hexa):",
         HexField(0xFF),
         {KeyEsc, "Q", "Q", "Q"},
         NoLook,
         true,
         false,
         {},
         "End Add 0x00FF"},
        // A new file each (Ins): a name already there is only looked up in the list. The start's
        // sessions save nothing (an empty end goes back to the file list); the end's last
        // session, its only one taken, saves a byte.
        {"module EEPROM viewer S, start",
         {"4", "R", "U", "S", KeyIns, "start0\r"},
         " Start Address (hexa):",
         HexField(0x1FFF),
         {"Q", "Q", "Q"},
         EeprLook,
         true,
         true,
         {"\r", KeyEsc, "Q", "Q", "Q"}},
        {"module EEPROM viewer S, end",
         {"4", "R", "U", "S", KeyIns, "end0\r", "0\r"},
         " End Address inclusive (hexa):",
         HexField(0x1FFF),
         {"Q", "Q", "Q"},
         EeprLook,
         true,
         true},
        {"module EEPROM viewer X",
         {"4", "R", "U", "X"},
         " New Sx Value (hexa):",
         HexField(0xFFFF),
         {"Q", "Q", "Q"},
         EeprLook,
         false,
         true},
        {"module EEPROM viewer N",
         {"4", "R", "U", "N"},
         " New I2C Address (8-bit, hexa):",
         HexField(0xFF),
         {"Q", "Q", "Q"},
         EeprLook,
         false,
         true},
    };
    for (const Prompt& p : prompts) Check(p);
}

// The DF410 register screen of the TQVA boards (the TQVA menu's G, then E).
TEST_F(NumberFieldsTest, TqvaDf410ScreenPrompts) {
    const std::vector<std::string> back = {"Q", "Q", "Q", "Q"};
    auto at = [](std::initializer_list<std::string> keys) {
        std::vector<std::string> k = {"4", "I", "G", "E"};
        k.insert(k.end(), keys);
        return k;
    };
    const Prompt prompts[] = {
        {"TQVA DF410 V",
         at({"V"}),
         " Vertical EOM range(0,1,2,3,4=Auto)",
         DecField(0, 4),
         back,
         NoLook,
         false,
         true,
         {},
         "<V> VEOM  2"},
        {"TQVA DF410 A", at({"A"}), " VOD (0-7)", DecField(0, 7), back, ChipLook, false, true},
        {"TQVA DF410 P", at({"P"}), " DeEmph (0-7)", DecField(0, 7), back, ChipLook, false, true},
        {"TQVA DF410 I", at({"I"}), " Adapt Manual Mode (0-3)", DecField(0, 3), back, ChipLook, false, true},
        {"TQVA DF410 C", at({"C"}), " Manual Ctle value (hexa)", HexField(0xFF), back, ChipLook, false, true},
        {"TQVA DF410 7", at({"7"}), " Polarity (0 or 1)", DecField(0, 1), back, ChipLook, false, true},
        // An answer that is no number still asks for the data; a refused one ends the key.
        {"TQVA DF410 2, register",
         at({"2"}),
         " Reg Add (hexa)",
         HexField(0xFF),
         back,
         ChipLook,
         false,
         true,
         {"\r", "Q", "Q", "Q", "Q"}},
        {"TQVA DF410 2, data", at({"2", "10\r"}), " Data (hexa)", HexField(0xFF), back, ChipLook, false,
         true},
    };
    for (const Prompt& p : prompts) Check(p);
}

// Prompts whose answers do not follow a field's digits alone: a register address after its
// side letter, a start address whose empty answer ends the key before its count is asked, and
// a count of loops that takes every int (eight nines would loop for days: only one past the
// int is typed, and then one loop).
TEST_F(NumberFieldsTest, PromptsOfTheirOwnForm) {
    const std::vector<std::string> fromGs = {"Q", "Q", "Q", "Q"};
    const Prompt pmaAddress{"retimer screen Ctrl+F1",
                            {"S", "D", KeyF1, KeyCtlF1},
                            " PMA Add Reg in R/T+hexa [",
                            HexField(0xFFF),
                            {"Q", "Q", "Q"},
                            IfLookAll,
                            false,
                            true};
    Prompt dump{"TQVA GS screen 1, start",
                {"4", "I", KeyF5, "*", "E", "1"},
                "Start add (hexa):",
                HexField(0x7FFFFF),
                fromGs,
                IfLookAll,
                false,
                true};
    Prompt fill{"TQVA GS screen 2, start",
                {"4", "I", KeyF5, "*", "E", "2"},
                "Fill Start add (hexa):",
                HexField(0x7FFFFF),
                fromGs,
                IfLookAll,
                false,
                true};
    const Prompt loops{"FPGA test E, loops",
                       {"4", "D", "E"},
                       "Nbr of loop (default = 100)",
                       DecField(INT32_MIN, INT32_MAX),
                       {"1\r", " ", "Q", "Q"},
                       NoLook,
                       false,
                       false,
                       {" ", "Q", "Q"}};
    // The IP test tools' module list (main menu S, then Shift+F8): modules 1 to 8, 0 for none.
    const Prompt ipMask{
        "IP test M", {"S", KeyShF8, "M"}, "(Mod List)", DecField(0, 8), {"Q", "Q"}, NoLook, false, false,
        {},          "LCH17..: 11111111"};
    // The PMA screen's cell under the cursor, PO1 of PGM1 (-31 to 31); its answer ends on its
    // row, nine characters.
    const Prompt pmaValue{"PMA screen Val", {"-", "\r"}, "Val? ", DecField(-31, 31), {"Q"}, XcvrLook};
    // The TQVA menu's four-channel configuration: a play flag of one bit for each of the four
    // channels (a character that is no digit is 0).
    const Prompt bidir{"TQVA menu C, pattern",
                       {"4", "I", "C", "3\r"},
                       "Bidir mode pattern [1111]",
                       HexField(0xF),
                       {"Q", "Q"},
                       IfLookAll,
                       false,
                       true,
                       {" ", "Q", "Q"}};
    Prompt dumpTaken = dump, fillTaken = fill;
    dumpTaken.leaveTaken = {"\r", "Q", "Q", "Q", "Q"};
    fillTaken.leaveTaken = {"\r", "\r", "Q", "Q", "Q", "Q"};
    struct Case {
        const Prompt& prompt;
        std::string answer;
        bool refused;
    } cases[] = {
        {pmaAddress, "T1000", true},
        {pmaAddress, "R1FFFFFFFF", true},
        {pmaAddress, "TFFF", false},
        {pmaAddress, "RZZ", false},
        {pmaAddress, "", false},
        {dump, "800000", true},
        {dump, "FFFFFFFF", true},
        {dump, "1FFFFFFFF", true},
        {dumpTaken, "7FFFFF", false},
        {dumpTaken, "ZZ", false},
        {dump, "", false},
        {fill, "800000", true},
        {fill, "FFFFFFFF", true},
        {fillTaken, "7FFFFF", false},
        {fill, "", false},
        {loops, "99999999999", true},
        {loops, "1", false},
        {ipMask, "9", true},
        {ipMask, "1,9", true},
        {ipMask, "99999999999", true},
        {ipMask, "8", false},
        {ipMask, "", false},
        {pmaValue, "32", true},
        {pmaValue, "-32", true},
        {pmaValue, "1000", true},
        {pmaValue, "999999999", true},
        {pmaValue, "31", false},
        {pmaValue, "-31", false},
        {pmaValue, "x", false},
        {pmaValue, "", false},
        {bidir, "2222", true},
        {bidir, "1012", true},
        {bidir, "11111", true},
        {bidir, "1010", false},
        {bidir, "11x", false},
        {bidir, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.prompt.name) + " answered \"" + c.answer + "\"");
        const Outcome o = Type(c.prompt, c.answer, c.refused);
        EXPECT_TRUE(o.reached) << "never shown: " << c.prompt.shown;
        EXPECT_TRUE(o.ended) << "the session did not come back to the main menu";
        if (c.refused) {
            EXPECT_EQ(o.messages, std::vector<std::string>{"Number out of range, not taken: " + c.answer});
            EXPECT_EQ(o.after, o.before) << "a refused number changed the unit";
            EXPECT_TRUE(o.end == o.before) << "the unit changed after a refused number";
            if (!c.prompt.kept.empty()) {
                EXPECT_NE(o.screen.find(c.prompt.kept), std::string::npos) << o.screen;
            }
        } else {
            for (const auto& m : o.messages) EXPECT_NE(m.rfind("Number out of range", 0), 0u) << m;
        }
    }
}

// The LMH register screen's N moves the cursor to the register typed, clamped to its list of
// 256: one past it is taken as the last register and said.
TEST_F(NumberFieldsTest, LmhRegisterCursorClampsToItsListAndSaysIt) {
    const Prompt cursor{"LMH register screen N",
                        {"4", "I", KeyF7, "*", "D", "N"},
                        "Input new RegAdd value (hexa)",
                        HexField(0xFF),
                        {"Q", "Q", "Q", "Q"},
                        ChipLook,
                        false,
                        true};
    struct Case {
        std::string answer, note, line; // the note of the value taken (none: refused), the register line
    } cases[] = {
        {"1FF", "Number out of range, taken as FF: 1FF", "FF Register FF"},
        {"FFFFFFFF", "Number out of range, taken as FF: FFFFFFFF", "FF Register FF"},
        {"FE", "", "FE Register FE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const Outcome o = Type(cursor, c.answer, false);
        EXPECT_TRUE(o.reached);
        EXPECT_TRUE(o.ended);
        EXPECT_EQ(o.messages, std::vector<std::string>{});
        EXPECT_EQ(o.after, o.before) << "moving the cursor wrote to the chips";
        if (!c.note.empty()) {
            EXPECT_TRUE(msgs.Anywhere(c.note)) << c.note;
        } else {
            EXPECT_FALSE(msgs.Anywhere("Number out of range")) << c.answer;
        }
        EXPECT_NE(o.screen.find(c.line), std::string::npos) << o.screen;
    }
}

} // namespace
} // namespace k7q::test
