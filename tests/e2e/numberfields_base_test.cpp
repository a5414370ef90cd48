// More number prompts, a row each, typed on the shipped unit as numberfields_test types its own:
// those of the base-board screens, the port and link tools, the main menu and the production
// screens. A number past the field is refused with one message and nothing is written or done
// in its place; where the screen clamps, the value taken is written and said.
#include "e2e/numberfields.h"

#include <deque>

namespace k7q::test {
namespace {

const std::vector<std::string> kQuit2 = {"Q", "Q"};
const std::vector<std::string> kQuit3 = {"Q", "Q", "Q"};

// A register write asked as an address and then its data: the address row and the data row of
// a screen reached by `reach` and left by `quit`. The data row writes module register 0x1004.
// `dataTaken` is the way back after a data word taken, where it differs.
void AddWritePair(std::vector<Prompt>& rows, const std::string& name, std::vector<std::string> reach,
                  const std::vector<std::string>& quit, const char* addrPrompt = "Write add (hexa)",
                  const char* dataPrompt = "Data for write (hexa)", std::vector<std::string> dataTaken = {}) {
    // The rows' names live as long as the test.
    static std::deque<std::string> names;
    std::vector<std::string> taken = quit;
    taken.insert(taken.begin(), "\r");
    names.push_back(name + ", address");
    rows.push_back(
        {names.back().c_str(), reach, addrPrompt, HexField(0xFFFFFFFF), quit, NoLook, false, false, taken});
    reach.push_back("1004\r");
    names.push_back(name + ", data");
    rows.push_back({names.back().c_str(), reach, dataPrompt, HexField(0xFFFFFFFF), quit,
                    [](sim::Unit& u) { return Reg32(u, 0x1004); }, false, false, std::move(dataTaken)});
}

// The word last sent to the S3 output register pair through the PC interface.
std::string S3Word(sim::Unit& u) {
    int lo = -1, hi = -1;
    for (const auto& [index, value] : u.pcIf().writes) {
        if (index == 0xF0) lo = value;
        if (index == 0xF1) hi = value;
    }
    return std::to_string(lo) + "," + std::to_string(hi);
}

// The base-board test screen's menus (main menu key 4).
TEST_F(NumberFieldsTest, BaseBoardMenuPrompts) {
    std::vector<Prompt> prompts = {
        {"video G, read", {"4", "V", "G"}, "Read add (hexa)", HexField(0xFFFFFFFF), kQuit2, NoLook},
        {"HPS light W, pattern",
         {"4", "7", "W"},
         "Select Write Pattern:",
         DecField(INT32_MIN, INT32_MAX),
         kQuit2,
         NoLook},
        {"memory K, read window", {"4", "X", "K"}, "Cnl base add for RD", HexField(0x3FF), kQuit2, NoLook},
        // The effect screen writes its effect after every key but Q, a refused one too: its
        // rows look at what the entry would change, the register or the value shown.
        {"effect I, mix",
         {"4", "E", "I"},
         "Int Mix Reg 0x18D4",
         HexField(0xFFFFFFFF),
         kQuit2,
         [](sim::Unit& u) { return Reg32(u, 0x18D4); },
         false,
         true},
        {"effect Y, Uref",
         {"4", "E", "Y", "\r"},
         "Uref (10-bit)",
         DecField(0, 1023),
         {"\r", "Q", "Q"},
         NoLook,
         false,
         true,
         {},
         "U:0400"},
        {"effect Y, Vref",
         {"4", "E", "Y", "\r", "\r"},
         "Vref (10-bit)",
         DecField(0, 1023),
         kQuit2,
         NoLook,
         false,
         true,
         {},
         "V:0900"},
        {"low-res T", {"4", "L", "T"}, "SelTP_LR (hexa)", HexField(0xFFFFFFFF), kQuit2, NoLook},
        {"low-res M", {"4", "L", "M"}, "LR Video mode (hexa)", HexField(0xFFFFFFFF), kQuit2, NoLook},
        {"low-res R", {"4", "L", "R"}, "Read add (hexa)", HexField(0xFFFFFFFF), kQuit2, NoLook},
        {"low-res X", {"4", "L", "X"}, "Audio Mode (hexa):", HexField(0xFFFFFFFF), kQuit2, NoLook},
        {"video buffer H, mode",
         {"4", "F", "H"},
         "Mode",
         DecField(INT32_MIN, INT32_MAX),
         {"\r", "\r", "Q", "Q"},
         NoLook,
         false,
         false,
         {"\r", "Q", "Q"}},
        {"video buffer H, rows",
         {"4", "F", "H", "\r"},
         "nmby",
         DecField(0, 96),
         {"\r", "Q", "Q"},
         NoLook,
         false,
         false,
         kQuit2},
        {"video buffer F, block column",
         {"4", "F", "F", "\r"},
         "mbx",
         DecField(0, 0xFF),
         kQuit2,
         NoLook,
         false,
         false,
         {"\r", "\r", "Q", "Q"}},
        {"video buffer F, mode",
         {"4", "F", "F", "\r", "\r", "\r"},
         "mode",
         DecField(INT32_MIN, INT32_MAX),
         kQuit2,
         NoLook},
        {"video buffer A, row",
         {"4", "F", "A"},
         "mby",
         DecField(0, 0xFF),
         {"\r", "\r", "\x1B", "Q", "Q"},
         NoLook,
         false,
         false,
         {"\r", "\x1B", "Q", "Q"}},
        {"video buffer A, buffer",
         {"4", "F", "A", "\r"},
         "buf",
         DecField(INT32_MIN, INT32_MAX - 0x100),
         {"\r", "\x1B", "Q", "Q"},
         NoLook,
         false,
         false,
         {"\x1B", "Q", "Q"}},
        {"codec T, test point", {"4", "O", "T"}, "SelTP_Codec", DecField(0, 255), kQuit2, NoLook},
        {"codec X, mode",
         {"4", "O", "X"},
         "Codec Mode Hexa (b7=SL_Skip",
         HexField(0xFFFFFFFF),
         kQuit2,
         NoLook},
        {"codec R", {"4", "O", "R"}, "Read add (hexa)", HexField(0xFFFFFFFF), kQuit2, NoLook},
        {"codec buffer R", {"4", "C", "R"}, "Read add (hexa)", HexField(0xFFFFFFFF), kQuit2, NoLook},
        {"codec uncompressed Z", {"4", "Z", "Z"}, "Codec Mode (hexa):", HexField(0xFFFFFFFF), kQuit2, NoLook},
        {"codec uncompressed T", {"4", "Z", "T"}, "SelTP_Codec", DecField(0, 255), kQuit2, NoLook},
        {"memory view I, address",
         {"4", "L", "U", "I"},
         "New add in hexa",
         HexField(0xFFFFFFFF),
         {"\x1B", "Q", "Q"},
         NoLook},
        {"memory view L, start",
         {"4", "L", "U", "L"},
         "Load BIN File, Sta Add byte",
         HexField(0xFFFFFFFF),
         {"\x1B", "Q", "Q"},
         NoLook,
         false,
         false,
         {"\r", "\x1B", "Q", "Q"}},
        {"memory view L, end",
         {"4", "L", "U", "L", "0\r"},
         "Load BIN File, End Add byte",
         HexField(0xFFFFFFFF),
         {"\x1B", "Q", "Q"},
         NoLook},
        {"memory view S, length",
         {"4", "L", "U", "S"},
         "Nbr of byte to save from current address",
         HexField(0xFFFFFFFF),
         {"\x1B", "Q", "Q"},
         NoLook,
         false,
         false,
         {"\x1B", "\x1B", "Q", "Q"}},
        {"FPGA DPR editor F9, size",
         {"4", "M", KeyF9},
         " - New Value",
         Field{true, 0x100, 0x4000},
         kQuit2,
         NoLook},
        {"FPGA DPR editor I, data",
         {"4", "M", "I"},
         "New Data (xx=dec &Hxx=hex &Bxx=bin):",
         DecField(0, 255),
         kQuit2,
         NoLook},
        {"genlock P, phase in ns",
         {"4", "g", "P"},
         "Phase Value (in nS):",
         DecField(INT32_MIN, INT32_MAX),
         kQuit2,
         GlkRegs},
        {"genlock Z, mode", {"4", "g", "Z"}, "Mode", DecField(INT32_MIN, INT32_MAX), kQuit2, GlkRegs},
        {"genlock T, period",
         {"4", "g", "T"},
         " DAC Toggle between 2 Value",
         DecField(0, INT32_MAX),
         kQuit2,
         GlkRegs,
         false,
         false,
         {"\r", "\r", "x", "Q", "Q"}},
        {"genlock T, second value",
         {"4", "g", "T", "1\r", "\r"},
         " Dac Value 1:",
         DecField(0, 4095),
         kQuit2,
         GlkRegs,
         false,
         false,
         {"x", "Q", "Q"}},
        {"genlock R, step duration",
         {"4", "g", "R"},
         " DAC Ramp Up/Dn - Step duration",
         DecField(1, INT32_MAX),
         kQuit2,
         GlkRegs,
         false,
         false,
         {"\r", "\r", "\r", "x", "Q", "Q"}},
        {"genlock R, step",
         {"4", "g", "R", "1000\r"},
         " Dac Step:",
         DecField(-4095, 4095),
         kQuit2,
         GlkRegs,
         false,
         false,
         {"\r", "\r", "x", "Q", "Q"}},
        {"genlock R, first value",
         {"4", "g", "R", "1000\r", "\r"},
         " Dac Value 0:",
         DecField(0, 4095),
         kQuit2,
         GlkRegs,
         false,
         false,
         {"\r", "x", "Q", "Q"}},
        {"genlock R, second value",
         {"4", "g", "R", "1000\r", "\r", "\r"},
         " Dac Value 1:",
         DecField(0, 4095),
         kQuit2,
         GlkRegs,
         false,
         false,
         {"x", "Q", "Q"}},
        // The video monitor (video menu key *) writes its latches at every pass: its rows
        // look at the register a write would reach. It goes back to the menu at any key not
        // its own, and Y is no key of the video menu, so that the way back is the same
        // whether the monitor is still up or not.
        {"video monitor W, module",
         {"4", "V", "*", "W"},
         " Module(1-8)",
         DecField(0, 8),
         kQuit3,
         NoLook,
         false,
         true,
         {"\r", "Y", "Q", "Q"}},
        {"video monitor W, address",
         {"4", "V", "*", "W", "1\r"},
         " Add (hexa)",
         HexField(0xFFFFFFFF),
         kQuit3,
         NoLook,
         false,
         true,
         {"\r", "Y", "Q", "Q"}},
        {"video monitor W, data",
         {"4", "V", "*", "W", "1\r", "1004\r"},
         " Data hexa",
         HexField(0xFFFFFFFF),
         kQuit3,
         [](sim::Unit& u) { return Reg32(u, 0x1004); },
         false,
         true},
        {"video monitor R, module",
         {"4", "V", "*", "R"},
         " Module(1-8)",
         DecField(1, 8),
         kQuit3,
         NoLook,
         false,
         true},
        {"video monitor R, channel",
         {"4", "V", "*", "R", "1\r"},
         " Ch(1-4)",
         DecField(1, 4),
         kQuit3,
         NoLook,
         false,
         true,
         {"\r", "Y", "Q", "Q"}},
        // The S3 output menu (audio menu key M) clamps the bit and the channel after every
        // key: only a number past an int is refused, and asked for again.
        {"S3 output I, bit",
         {"4", "A", "M", "I"},
         "Select bit (0-23)",
         DecField(INT32_MIN, INT32_MAX),
         {"\r", "Q", "Q", "Q"},
         S3Word,
         false,
         false,
         kQuit3,
         {},
         true},
        {"S3 output H, channel",
         {"4", "A", "M", "H"},
         "Select Channel (0-31)",
         DecField(INT32_MIN, INT32_MAX),
         {"\r", "Q", "Q", "Q"},
         S3Word,
         false,
         false,
         kQuit3,
         {},
         true},
    };
    AddWritePair(prompts, "video W", {"4", "V", "W"}, kQuit2);
    AddWritePair(prompts, "effect W", {"4", "E", "W"}, kQuit2);
    prompts[prompts.size() - 2].viaLink = prompts.back().viaLink = true;
    AddWritePair(prompts, "Split 12G W", {"4", "2", "W"}, kQuit2);
    AddWritePair(prompts, "low-res W", {"4", "L", "W"}, kQuit2);
    AddWritePair(prompts, "video buffer W", {"4", "F", "W"}, kQuit2);
    AddWritePair(prompts, "codec W", {"4", "O", "W"}, kQuit2);
    AddWritePair(prompts, "codec buffer W", {"4", "C", "W"}, kQuit2);
    for (const Prompt& p : prompts) Check(p);
}

// The port and link tools: the TQVA menu's UART and boot-loader menus (test screen key I) and
// the main menu's test point and channel entry (its key 7).
TEST_F(NumberFieldsTest, PortAndLinkToolPrompts) {
    std::vector<Prompt> prompts = {
        {"UART E, baud rate",
         {"4", "I", "U", "E"},
         "Baud Rate (decimal)",
         DecField(INT32_MIN, INT32_MAX),
         kQuit3,
         NoLook,
         false,
         true},
        {"boot loader S, select word",
         {"4", "I", "O", "S"},
         " Sx value hexa",
         HexField(0xFFFF),
         kQuit3,
         NoLook,
         false,
         true},
        {"boot loader A, dump address",
         {"4", "I", "O", "A"},
         "Select Add_Byte for Code Dump",
         HexField(0xFFFF),
         kQuit3,
         NoLook,
         false,
         true},
        {"main 7, test point",
         {"7"},
         "tp",
         DecField(INT32_MIN, INT32_MAX),
         {"\r", "\r"},
         [](sim::Unit& u) { return Reg32(u, 0x1004); },
         false,
         false,
         {"\r"}},
        {"main 7, channel",
         {"7", "\r"},
         "Lch",
         DecField(INT32_MIN, INT32_MAX),
         {"\r"},
         NoLook,
         false,
         false,
         {}},
    };
    // The transmit registers: a refused byte is asked for again, and an empty answer writes 0.
    for (const auto& [key, shown] :
         std::vector<std::pair<const char*, const char*>>{{"T", "Tx PGM Data Reg (hexa)"},
                                                          {"C", "Tx PGM Ctl Reg (hexa)"},
                                                          {"A", "Tx MON Data Reg (hexa)"},
                                                          {"B", "Tx MON Ctl Reg (hexa)"}})
        prompts.push_back({shown,
                           {"4", "I", "U", key},
                           shown,
                           HexField(0xFF),
                           {"\r", "Q", "Q", "Q"},
                           NoLook,
                           false,
                           true,
                           kQuit3});
    for (const Prompt& p : prompts) Check(p);
}

// The production screens: the FPGA and link menus, the update menu, the PTP menu, the module
// EEPROM batch menu and the loop-back test screens.
TEST_F(NumberFieldsTest, ProductionScreenPrompts) {
    std::vector<Prompt> prompts = {
        {"FPGA menu R", {"M", "R"}, "Read add (hexa)", HexField(0xFFFFFFFF), {"Q"}, NoLook},
        {"FPGA menu X", {"M", "X"}, "Video Chk Mode (hexa)", HexField(0xFFFFFFFF), {"Q"}, NoLook},
        {"FPGA menu G, standard",
         {"M", "G"},
         "Video Std (hexa)",
         HexField(0x1FFF),
         {"Q"},
         [](sim::Unit& u) { return Reg32(u, 0x10080); }},
        // The video status screen goes back to the menu at any key but its own: Y is no key of
        // the menu, so that the way back is the same whether the status screen is still up.
        {"FPGA menu K, W module",
         {"M", "K", "W"},
         " Module(1-4)",
         DecField(1, 8),
         {"Q", "Q"},
         NoLook,
         false,
         true},
        {"FPGA menu K, W address",
         {"M", "K", "W", "1\r"},
         " Add (hexa)",
         HexField(0xFFFFFFFF),
         {"Q", "Q"},
         NoLook,
         false,
         true,
         {"\r", "Y", "Q"}},
        {"FPGA menu K, W data",
         {"M", "K", "W", "1\r", "1004\r"},
         " Data hexa",
         HexField(0xFFFFFFFF),
         {"Q", "Q"},
         NoLook,
         false,
         true},
        {"link menu G, standard",
         {"K", "G"},
         "Video Std (hexa)",
         HexField(0x1FFF),
         {"Q"},
         NoLook,
         false,
         false,
         {"\r", "Q"}},
        {"link menu G, preset",
         {"K", "G", "6\r"},
         "Pma config",
         DecField(INT32_MIN, INT32_MAX),
         {"Q"},
         NoLook},
        {"update E, configuration",
         {"4", "U", "E"},
         "Select Enc(1) Dec(0) config for DuaRbf (hexa):",
         HexField(0xFF),
         kQuit2,
         NoLook},
        {"PTP menu S",
         {KeyF2, "P", "S"},
         "Std b50Hz (1=50Hz, 0=59.94Hz)",
         DecField(0, 0xFF),
         kQuit2,
         GlkRegs},
        {"PTP menu D", {KeyF2, "P", "D"}, "DAC register", DecField(INT32_MIN, INT32_MAX), kQuit2, NoLook},
        {"PTP menu P", {KeyF2, "P", "P"}, "Phase register", DecField(INT32_MIN, INT32_MAX), kQuit2, NoLook},
        // The EEPROM menu reads the modules' identity blocks over I2C at every redraw: its rows
        // look at the EEPROMs themselves. A batch taken is looked up in the definition file,
        // which has none of the numbers typed: its key wait takes an Enter.
        {"EEPROM menu P, batch",
         {"4", "R", "P"},
         "Select Batch Number",
         DecField(INT32_MIN, INT32_MAX),
         kQuit2,
         EeprLook,
         false,
         true,
         {"\r", "Q", "Q"}},
        {"EEPROM menu A, serial",
         {"4", "R", "A"},
         "Select Serial Number",
         DecField(INT32_MIN, INT32_MAX),
         kQuit2,
         EeprLook,
         false,
         true},
        {"EEPROM menu N, first serial",
         {"4", "R", "N"},
         "Select Starting Serial Number",
         DecField(INT32_MIN, INT32_MAX),
         kQuit2,
         EeprLook,
         false,
         true},
        {"loop xG, standard",
         {"5"},
         "Standard (High nible",
         HexField(0x1FFF),
         {"\r", "Q"},
         NoLook,
         false,
         true,
         {"Q"}},
    };
    for (const auto& [key, shown] :
         std::vector<std::pair<const char*, const char*>>{{"L", "LED register (hexa)"},
                                                          {"F", "Flag register (hexa)"},
                                                          {"I", "Info register (hexa)"},
                                                          {"G", "Rd Idx register (hexa)"}})
        prompts.push_back({shown, {KeyF2, "P", key}, shown, HexField(0xFFFFFFFF), kQuit2, NoLook});
    AddWritePair(prompts, "FPGA menu W", {"M", "W"}, {"Q"});
    // A data word taken writes until a key: Y ends the loop, and is no key of the menu.
    AddWritePair(prompts, "FPGA menu L", {"M", "L"}, {"Q"}, "Write loop add (hexa)",
                 "Data for write loop (hexa)", {"Y", "Q"});
    for (const Prompt& p : prompts) Check(p);
}

// The S3 output menu clamps its bit and channel into their ranges after every key: a number
// past one is written as its end and the value taken is said.
TEST_F(NumberFieldsTest, S3OutputClampsItsBitAndChannelAndSaysIt) {
    const Prompt bit{
        "S3 output I, bit", {"4", "A", "M", "I"}, "Select bit (0-23)", DecField(0, 23), kQuit3, S3Word};
    const Prompt channel{"S3 output H, channel",
                         {"4", "A", "M", "H"},
                         "Select Channel (0-31)",
                         DecField(0, 31),
                         kQuit3,
                         S3Word};
    struct Case {
        const Prompt& prompt;
        std::string answer, taken, end; // the end typed as it is: it writes what the clamp must
    } cases[] = {
        {bit, "99", "Number out of range, taken as 23: 99", "23"},
        {bit, "-5", "Number out of range, taken as 0: -5", "0"},
        {channel, "40", "Number out of range, taken as 31: 40", "31"},
        {channel, "-1", "Number out of range, taken as 0: -1", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.prompt.name) + " answered \"" + c.answer + "\"");
        const std::string endWord = Type(c.prompt, c.end, false).after;
        EXPECT_FALSE(msgs.Anywhere("Number out of range"));
        const Outcome o = Type(c.prompt, c.answer, false);
        EXPECT_TRUE(o.reached);
        EXPECT_TRUE(o.ended);
        EXPECT_EQ(o.messages, std::vector<std::string>{});
        EXPECT_TRUE(msgs.Anywhere(c.taken)) << c.taken;
        EXPECT_EQ(o.after, endWord);
        EXPECT_NE(o.after, o.before);
    }
}

// The update menu's module pattern is typed in binary, a bit a module: a ninth bit is refused
// and the pattern shown (every module enabled) stays.
TEST_F(NumberFieldsTest, UpdateModulePatternRefusesANinthBit) {
    const Prompt pattern{"update M, module pattern", {"4", "U", "M"}, "Select Module Enable Pattern (Binary)",
                         DecField(0, 0xFF),          kQuit2,          NoLook};
    for (const auto& [answer, refused] : std::vector<std::pair<std::string, bool>>{
             {"111111111", true}, {"100000000", true}, {"11111111", false}, {"101", false}, {"", false}}) {
        SCOPED_TRACE("answered \"" + answer + "\"");
        const Outcome o = Type(pattern, answer, refused);
        EXPECT_TRUE(o.reached);
        EXPECT_TRUE(o.ended);
        EXPECT_TRUE(o.wroteNothing);
        if (refused) {
            EXPECT_EQ(o.messages, std::vector<std::string>{"Number out of range, not taken: " + answer});
            EXPECT_NE(o.screen.find("11111111"), std::string::npos) << o.screen;
        } else {
            EXPECT_EQ(o.messages, std::vector<std::string>{});
        }
    }
}

// The room temperature typed for the burn of the temperature history (main menu key E, then
// I): its steps of 1/256 degree fill 16 bits. A number past them is refused before anything
// is burnt; one within is burnt.
TEST_F(NumberFieldsTest, TemperatureTypedForTheBurnRefusesOnePastItsField) {
    // A burn taken asks before it writes over each module's history (Enter says no), waits
    // for a key at its end, and Enter does nothing at the main menu.
    const Prompt temperature{"temperature burn I",
                             {"E", "I"},
                             "New Temperature Value",
                             DecField(1, 255),
                             {"\r"},
                             NoLook,
                             false,
                             false,
                             std::vector<std::string>(10, "\r")};
    for (const auto& [answer, refused] : std::vector<std::pair<std::string, bool>>{{"99999999", true},
                                                                                   {"99999999999", true},
                                                                                   {"256", true},
                                                                                   {"0", true},
                                                                                   {"-1", true},
                                                                                   {"30", false}}) {
        SCOPED_TRACE("answered \"" + answer + "\"");
        const Outcome o = Type(temperature, answer, refused);
        EXPECT_TRUE(o.reached);
        EXPECT_TRUE(o.ended);
        if (refused) {
            EXPECT_EQ(o.messages, std::vector<std::string>{"Number out of range, not taken: " + answer});
            EXPECT_TRUE(o.wroteNothing);
            EXPECT_EQ(o.screen.find("Eepr New"), std::string::npos) << o.screen;
        } else {
            EXPECT_EQ(o.messages, std::vector<std::string>{});
            EXPECT_NE(o.screen.find("Ta=30.0"), std::string::npos) << o.screen;
        }
    }
}

// The loop-back test screens, whose tests run on between the keys: their rows look at what
// the entry would change, the typed value never taken. The system loop (main menu key 6)
// and the link menu's standard screen (its key C).
TEST_F(NumberFieldsTest, LoopScreenPrompts) {
    std::vector<Prompt> prompts = {
        {"system loop S, standard",
         {"6", "S"},
         "New Std 0/1=SD",
         DecField(0, 0x1FFF),
         {"Q"},
         NoLook,
         false,
         true},
        {"system loop P, pattern",
         {"6", "P"},
         "Pat (hexa PLL=BBAA",
         HexField(0xFFFF),
         {"Q"},
         [](sim::Unit& u) { return Reg32(u, 0x10500 + 8 * 4); },
         false,
         true},
        {"system loop R, record pattern",
         {"6", "R"},
         "Module Rec Pattern (hexa",
         HexField(0xFF),
         {"Q"},
         IfLookAll,
         false,
         true},
        {"system loop W, module", {"6", "W"}, "Module(1-4)", DecField(1, 8), {"Q"}, NoLook, false, true},
        {"system loop W, address",
         {"6", "W", "1\r"},
         "Add (hexa)",
         HexField(0xFFFFFFFF),
         {"Q"},
         NoLook,
         false,
         true,
         {"\r", "Q"}},
        {"system loop W, data",
         {"6", "W", "1\r", "1004\r"},
         "Data hexa",
         HexField(0xFFFFFFFF),
         {"Q"},
         [](sim::Unit& u) { return Reg32(u, 0x1004); },
         false,
         true},
        {"system loop X, preset",
         {"6", "X"},
         "Select PMA preset",
         DecField(INT32_MIN, INT32_MAX),
         {"Q"},
         NoLook,
         false,
         true},
        {"standard screen W, module",
         {"K", "C", "W"},
         " Module(1-4)",
         DecField(1, 8),
         kQuit2,
         NoLook,
         false,
         true},
        {"standard screen S, mode",
         {"K", "C", "S"},
         " Rx/Tx mode 0=A",
         DecField(0, 6),
         kQuit2,
         IfLookAll,
         false,
         true,
         {"\r", "Q", "Q"}},
        {"standard screen S, record pattern",
         {"K", "C", "S", "3\r"},
         " ModRecPat 0=Ply 1=Rec",
         HexField(0xFF),
         {"\r", "Q", "Q"},
         IfLookAll,
         false,
         true,
         kQuit2,
         {},
         true},
        {"standard screen X, preset",
         {"K", "C", "X"},
         "Select PMA preset",
         DecField(INT32_MIN, INT32_MAX),
         kQuit2,
         NoLook,
         false,
         true},
    };
    for (const Prompt& p : prompts) Check(p);
}

} // namespace
} // namespace k7q::test
