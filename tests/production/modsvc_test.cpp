// Module service screens against the simulated unit: the start-up temperature history,
// the temperature records in the identity EEPROMs, the live temperature screen, the
// identity-EEPROM menu and the PTP link checks.
#include "hwaccess/dprdefs.h"
#include "hwaccess/failrule.h"
#include "hwaccess/mbx_fixture.h"
#include "hwaccess/modreg.h"
#include "module/eeprblk.h"
#include "module/i2ceepr.h"
#include "module/temperature.h"
#include "platform/files.h"
#include "production/eeprmenu.h"
#include "production/fpgaimage.h"
#include "production/fpgamenu.h"
#include "production/gentest.h"
#include "production/ptpmenu.h"
#include "production/temphist.h"
#include "production/tempmon.h"
#include "sim/genlock.h"
#include "sim/i2ceeprom.h"
#include "sim/ptpecho.h"
#include "sim/tempsensor.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <cmath>
#include <cstdio>

#include <fstream>

namespace k7q::test {
namespace {

namespace fs = std::filesystem;

class ModSvcTest : public MailboxTest {
protected:
    void SetUp() override {
        MailboxTest::SetUp();
        Start("{}");
    }
    // A fresh unit of the scenario, detected with these slots active, two seconds after
    // power-up (as start-up leaves it).
    void Start(const std::string& scenario, int active = 0xFF) {
        UseScenario(scenario);
        SetConsolePresenter(&rec);
        int sx = 0;
        QZ27x_IniRegMap(sx);
        Select(0, active);
        unit().Elapse(2'000'000);
    }
    // The answer to an error message shown within the next 20 s (a key typed earlier would
    // cut the one-second waits short).
    void AnswerLateError() { keys.Type(" ", NowUs() + 20'000'000); }
    sim::I2cEeprom& E(int slot) { return dynamic_cast<sim::I2cEeprom&>(*Mod(slot).I2cAt(1, 0xA0)); }
    int Be16(int slot, int at) { return E(slot).bytes[at] << 8 | E(slot).bytes[at + 1]; }
    // The code a default slot's sensor reads s seconds after its FPGA started.
    static int CodeAt(double s, int slot = 0) {
        const sim::TempScenario t;
        return sim::TempSensor::CodeAt(t, s, sim::TempSensor::OffsetOf(t, slot));
    }
    std::vector<std::string> FileLines(const fs::path& p) {
        std::vector<std::string> lines;
        ReadLines(p.string(), lines, 1 << 20);
        return lines;
    }
    void Acquire() {
        int Sx = 2, er = 0, nr = 0;
        T9b_WaitTempHistDat(Sx, 3, er, nr);
    }
    // An acquisition that finds every log complete and says nothing; the time it took.
    uint64_t AcquireQuietly() {
        const uint64_t t0 = NowUs();
        int Sx = 2, er = -1, nr = -1;
        T9b_WaitTempHistDat(Sx, 3, er, nr);
        EXPECT_EQ(er, 0);
        EXPECT_EQ(nr, 0);
        EXPECT_TRUE(Errors().empty());
        return NowUs() - t0;
    }
    // Key T of the PTP menu until the key typed at stopUs, then the key wait and Q.
    void RunPtpLoop(uint64_t stopUs) {
        keys.Type("T");
        keys.Type(" ", stopUs);
        keys.Type(" ");
        keys.Type("Q");
        QZ27t_PtpRegMenu();
    }
    // How many recorded frames show the text somewhere.
    int FramesShowing(const std::string& text) {
        int n = 0;
        for (const auto& f : rec.frames)
            for (int r = 1; r <= 25; ++r)
                if (f.con.RowText(r).find(text) != std::string::npos) {
                    ++n;
                    break;
                }
        return n;
    }
    std::string Trimmed(int row) { return RTrim(Row(row)); }
    // The highest pass number and error count the loop's summary rows showed.
    std::pair<int, int> PassErrors() {
        int pass = -1, errors = -1;
        for (const auto& f : rec.frames)
            for (int r = 1; r <= 24; ++r) {
                int p = 0, e = 0;
                unsigned last = 0;
                char tail = 0;
                const std::string t = f.con.RowText(r);
                if (std::sscanf(t.c_str(), "%d %d %x %c", &p, &e, &last, &tail) == 3) {
                    pass = std::max(pass, p);
                    errors = std::max(errors, e);
                }
            }
        return {pass, errors};
    }
};

TEST_F(ModSvcTest, StartUpAcquisitionWaitsForTheLogQuietlyOnceARun) {
    // The third code is taken 8 s after power-up: six one-second waits.
    const uint64_t took = AcquireQuietly();
    EXPECT_GE(took, 6'000'000u);
    EXPECT_LT(took, 7'000'000u);
    EXPECT_EQ(gTempLog0[5], CodeAt(0, 5));
    EXPECT_EQ(gTempLog1[5], CodeAt(3, 5));
    EXPECT_EQ(gTempLog2[5], CodeAt(8, 5));
    EXPECT_EQ(gTempAcqDone, 1);
    // A second call polls nothing and leaves the caller's patterns alone.
    const int before = Mod(0).commands;
    int Sx = 2, er = 0x55, nr = 0x33;
    T9b_WaitTempHistDat(Sx, 3, er, nr);
    EXPECT_EQ(er, 0x55);
    EXPECT_EQ(nr, 0x33);
    EXPECT_EQ(Mod(0).commands, before);
    EXPECT_NE(rec.FindRow(CsrLin() - 1, "Temp Acq already done"), nullptr);
}

TEST_F(ModSvcTest, KeyTypedAheadDoesNotSpendTheAcquisitionWait) {
    keys.Type("k");
    EXPECT_GE(AcquireQuietly(), 6'000'000u);
    EXPECT_EQ(Inkey(), "k");
}

TEST_F(ModSvcTest, ACodeStuckAtZeroCostsTheWholeBudgetAndNamesTheSlot) {
    Start(R"({"modules": {"slots": {"1": {"temp": {"log_code_stuck": 2}},
                                    "6": {"temp": {"log_empty": true}}}}})");
    const uint64_t t0 = NowUs();
    AnswerLateError();
    int Sx = 2, er = 0, nr = 0;
    T9b_WaitTempHistDat(Sx, 3, er, nr);
    EXPECT_EQ(er, 0x40);
    EXPECT_EQ(nr, 0x02);
    // Seven waits after the first poll, and the eighth before giving up.
    const ScreenRecorder::Frame* shown = rec.FindRow(24, " T9b_WaitTempHistDat - ErPat");
    ASSERT_NE(shown, nullptr);
    EXPECT_GE(shown->us - t0, 8'000'000u);
    EXPECT_LT(shown->us - t0, 9'000'000u);
    EXPECT_EQ(Errors(), std::vector<std::string>{"T9b_WaitTempHistDat - ErPat=01000000 NotRdyPat=00000010"});
    EXPECT_EQ(gTempLog2[1], 0);
    EXPECT_EQ(gTempLog0[6], 0);
}

TEST_F(ModSvcTest, HistoryScreenListsEverySlot) {
    Start("{}", 0x0B);
    Acquire();
    T9b_GetHistTempData(2, 4);
    rec.Finish();
    const std::string codes = HexZ(CodeAt(0), 3) + " " + HexZ(CodeAt(3), 3) + " " + HexZ(CodeAt(8), 3) + " ";
    EXPECT_EQ(Trimmed(8), "Module 1: All Rdy " + codes + HexZ(static_cast<uint32_t>(gTempLog3[0]), 3));
    EXPECT_EQ(Trimmed(10), "Module 3: Not Present");
    EXPECT_EQ(Trimmed(5), "ErPattern: 00000000");
}

TEST_F(ModSvcTest, BurnTakesTheAmbientFromTheFileOrTheTechnician) {
    Start(R"({"modules": {"slots": {"1": {"eeprom": {"temp_record": false}}}}})", 0x03);
    Acquire();
    // No Tamb.dat: the message, then 24.0; "I" 23.5 is saved and burnt; slot 0 holds a
    // valid record and asks first, slot 1 has none and is written without a question.
    AnswerErrors(1);
    keys.Type("I");
    keys.TypeText("23.5\r");
    keys.Type("y");
    BurnTempHist();
    EXPECT_EQ(Errors(), std::vector<std::string>{"Tamb.dat file not found"});
    EXPECT_EQ(FileLines(progDir / "Tamb.dat"), std::vector<std::string>{"23.5"});
    for (int slot : {0, 1}) {
        EXPECT_EQ(Be16(slot, 0x110), 6016) << slot;
        EXPECT_EQ(Be16(slot, 0x112), gTempLog0[slot]);
        EXPECT_EQ(Be16(slot, 0x116), gTempLog2[slot]);
    }
    rec.Finish();
    int questions = 0;
    for (int r = 1; r <= 25; ++r) questions += Row(r).find("OverWrite existing data") != std::string::npos;
    EXPECT_EQ(questions, 1);

    // 40 is burnt as 10240 but not kept; a refused overwrite leaves the record.
    keys.Type("i");
    keys.TypeText("40\r");
    keys.Type("n");
    keys.Type("Y");
    BurnTempHist();
    EXPECT_EQ(Be16(0, 0x110), 6016);
    EXPECT_EQ(Be16(1, 0x110), 10240);
    EXPECT_EQ(FileLines(progDir / "Tamb.dat"), std::vector<std::string>{"23.5"});

    // 10 and 35 lie outside the kept range; anything but Y and I writes nothing.
    for (const char* v : {"10\r", "35\r"}) {
        keys.Type("I");
        keys.TypeText(v);
        keys.Type("n");
        keys.Type("n");
        BurnTempHist();
        EXPECT_EQ(FileLines(progDir / "Tamb.dat"), std::vector<std::string>{"23.5"}) << v;
    }
    const std::vector<uint8_t> before = E(1).bytes;
    keys.Type("x");
    BurnTempHist();
    EXPECT_EQ(E(1).bytes, before);
}

// A record that could not be read (the module stopped answering at any command of the burn)
// is never written over without the question: its line says it was not read, and no write
// follows it. The module is named by its link's message.
TEST_F(ModSvcTest, ARecordThatCouldNotBeReadIsNeverWrittenOver) {
    int notRead = 0;
    for (int n = 0; n < 16; ++n) {
        SCOPED_TRACE("module 1 stops after " + std::to_string(n) + " commands");
        Start("{}", 0x01);
        Acquire();
        std::ofstream(progDir / "Tamb.dat") << "22\r\n";
        rec.frames.clear();
        keys.Clear();
        keys.Type("Y");
        keys.Type("Y");
        AnswerLateError();
        Mod(0).DieAfter(n);
        BurnTempHist();
        rec.Finish();
        const bool asked = FramesShowing("OverWrite existing data") > 0;
        const bool wrote = FramesShowing("Eepr Wri:") > 0;
        if (FramesShowing("Eepr Old: --") > 0) ++notRead;
        EXPECT_TRUE(!wrote || asked);
    }
    EXPECT_GT(notRead, 0);
}

TEST_F(ModSvcTest, ZeroCodesAndOutOfRangeAmbientsAreNeverBurnt) {
    Start(R"({"modules": {"slots": {"0": {"temp": {"log_empty": true}}}}})", 0x03);
    AnswerLateError();
    Acquire(); // slot 0's log is invalid: its codes stay 0
    const std::vector<uint8_t> before = E(0).bytes;
    std::ofstream(progDir / "Tamb.dat") << "22\r\n";
    keys.Type("Y");
    keys.Type("Y");
    BurnTempHist();
    EXPECT_EQ(E(0).bytes, before);
    EXPECT_GT(FramesShowing("Mod 1 (SN01001) - No Temp Log Info"), 0);
    // A value whose 1/256 steps do not fit the 16-bit field is refused before anything.
    const std::vector<uint8_t> slot1 = E(1).bytes;
    keys.Type("I");
    keys.TypeText("300\r");
    AnswerErrors(1);
    BurnTempHist();
    EXPECT_EQ(E(1).bytes, slot1);
    EXPECT_EQ(Errors().back(), "Number out of range, not taken: 300");
    // So is a file that holds anything but one number in the typed range: the field would
    // keep the low bits of too much, and what is no number would read as 0 or as its first
    // digits. One message, naming the file, before the question.
    const struct {
        const char* file;
        const char* message;
    } bad[] = {
        {"256\r\n", "Tamb.dat - Temperature out of range: 256"},
        {"-0.5\r\n", "Tamb.dat - Temperature out of range: -0.5"},
        {"99999999999\r\n", "Tamb.dat - Temperature out of range: 99999999999"},
        {"0\r\n", "Tamb.dat - Temperature out of range: 0"},
        {"0.003\r\n", "Tamb.dat - Temperature out of range: 0.003"},
        {"", "Tamb.dat - Not one number:"},
        {"  \r\n", "Tamb.dat - Not one number:"},
        {"abc\r\n", "Tamb.dat - Not one number: abc"},
        {"24,5\r\n", "Tamb.dat - Not one number: 24,5"},
        {"2x4\r\n", "Tamb.dat - Not one number: 2x4"},
        {"24 25\r\n", "Tamb.dat - Not one number: 24 25"},
        {"24\r\n25\r\n", "Tamb.dat - Not one number: 24"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.file);
        std::ofstream(progDir / "Tamb.dat", std::ios::binary) << c.file;
        AnswerErrors(1);
        BurnTempHist();
        EXPECT_EQ(E(1).bytes, slot1);
        EXPECT_EQ(Errors().back(), c.message);
        EXPECT_EQ(keys.Pending(), 0u); // refused before the question
    }
    // Blanks around the number and an empty line after it are no other content.
    std::ofstream(progDir / "Tamb.dat", std::ios::binary) << " 23.5 \r\n\r\n";
    keys.Type("Y");
    keys.Type("Y");
    BurnTempHist();
    EXPECT_EQ(Be16(1, 0x110), 6016);
    // Just inside the field: burnt.
    std::ofstream(progDir / "Tamb.dat") << "255.99\r\n";
    keys.Type("Y");
    keys.Type("Y");
    BurnTempHist();
    EXPECT_EQ(Be16(1, 0x110), 65533);
}

// A typed ambient is refused as the file's is when it is not one number: read up to its
// first odd character it would be burnt as 24 and saved as the room's.
TEST_F(ModSvcTest, ATypedAmbientThatIsNotOneNumberIsRefused) {
    Start("{}", 0x03);
    Acquire();
    std::ofstream(progDir / "Tamb.dat") << "22\r\n";
    const std::vector<uint8_t> slot0 = E(0).bytes, slot1 = E(1).bytes;
    for (const char* typed : {"24,5", "2x4", "24 25", "abc"}) {
        SCOPED_TRACE(typed);
        keys.Type("I");
        keys.TypeText(std::string(typed) + "\r");
        AnswerErrors(1);
        BurnTempHist();
        EXPECT_EQ(Errors().back(), std::string("Not one number: ") + typed);
        EXPECT_EQ(keys.Pending(), 0u); // no overwrite question
        EXPECT_EQ(E(0).bytes, slot0);
        EXPECT_EQ(E(1).bytes, slot1);
        EXPECT_EQ(FileLines(progDir / "Tamb.dat"), std::vector<std::string>{"22"});
    }
    // Blanks around one number are no other content.
    keys.Type("I");
    keys.TypeText(" 24.5 \r");
    keys.Type("Y"); // over each slot's record
    keys.Type("Y");
    BurnTempHist();
    EXPECT_EQ(Be16(0, 0x110), 6272);
    EXPECT_EQ(FileLines(progDir / "Tamb.dat"), std::vector<std::string>{"24.5"});
}

TEST_F(ModSvcTest, RecordsShownAndLoggedPerSlot) {
    Start(R"({"modules": {"slots": {"2": {"eeprom": {"temp_record": false}}}}})", 0x07);
    DispEeprTempHist(1);
    rec.Finish();
    EXPECT_EQ(Row(3).substr(0, 30), "Mod1: SN01001 Er0 Sz24 LyDA01 ");
    EXPECT_EQ(CellAt(3, 1).fg, 10);
    EXPECT_EQ(Row(5).substr(0, 17), "Mod3: SN01003 Er3");
    EXPECT_EQ(CellAt(5, 1).fg, 12);
    EXPECT_EQ(Trimmed(6), "Mod4: Not Present");

    SaveTempLogInfo(1);
    SaveTempLogInfo(2);
    const auto lines = FileLines(progDir / "TempLogInfo.dat");
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].substr(0, 33), "Module 1: SN01001 Er0 Sz24 LyDA01");
    const std::string codes = HexZ(CodeAt(0), 3) + "/" + HexZ(CodeAt(3), 3) + "/" + HexZ(CodeAt(8), 3);
    EXPECT_NE(lines[0].find(" Ta25.0 " + codes + " "), std::string::npos) << lines[0];
    EXPECT_EQ(lines[3].substr(0, 21), "Module 1: SN01001 Er3");
}

// A module that stops answering after its record was read: the serial number it did not give
// stands not read, and the line is no pass.
TEST_F(ModSvcTest, RecordLineWithoutItsSerialIsNoPass) {
    Start("{}", 0x03);
    AnswerErrors(1);
    unit().module(1).DieAfter(1);
    DispEeprTempHist(1);
    rec.Finish();
    EXPECT_EQ(Row(4).substr(0, 17), "Mod2: SN----- Er0");
    EXPECT_EQ(CellAt(4, 1).fg, 12);
    EXPECT_EQ(CellAt(3, 1).fg, 10);
}

TEST_F(ModSvcTest, DummyRecordsOnlyWhereMissingAndOnlyOnCapitalY) {
    Start(R"({"modules": {"slots": {"1": {"eeprom": {"temp_record": false}}}}})", 0x03);
    // Slot 0 misses only its secondary record, slot 1 both: three questions.
    keys.Type("Y");
    keys.Type("y");
    keys.Type("Y");
    BurnDummyTempHist();
    EXPECT_EQ(Be16(0, 0x118 + 16), 256);
    EXPECT_EQ(Be16(0, 0x118 + 18), 393);
    EXPECT_EQ(Be16(0, 0x110), 25 * 256); // the factory record stays
    EXPECT_EQ(E(1).bytes[0x110], 0xFF);  // "y" wrote nothing
    EXPECT_EQ(Be16(1, 0x118 + 22), 393);
    int status = 0, size = 0, ver = 0, amb = 0, c1 = 0, c2 = 0, c3 = 0;
    uint32_t time = 0;
    int sx = 0x100;
    QZ27x_BurnEepr_TempInf1(sx, 0, size, ver, time, amb, c1, c2, c3, 0x118, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ver, 0xDA02);
}

TEST_F(ModSvcTest, HistoryFileAveragesOverTwentyOneSamples) {
    Start(R"({"modules": {"slots": {"1": {"temp": {"code_zero": true}}}}})", 0x05);
    unit().Elapse(300'000'000); // the samples of the first 300 s are taken
    keys.Type(KeyEsc);          // leaves the viewer
    SaveTempHist();
    const auto lines = FileLines(tmp / "TempHist.txt");
    ASSERT_EQ(lines.size(), 2048u);
    auto code = [](int i, int slot) { return CodeAt(i * sim::TempSensor::kHistStepS, slot); };
    auto deg = [](int c) {
        int d = 0;
        QZ27x_TsdToDegC(c, d);
        return d;
    };
    // Index 0 counts sample 0 eleven times; slot 2 (its own sensor) is the second active slot.
    std::string degs, codes, avgs;
    for (int slot : {0, 2}) {
        int sum = 10 + 11 * code(0, slot);
        for (int j = 1; j <= 10; ++j) sum += code(j, slot);
        degs += " " + DecZ(deg(code(0, slot)), 2);
        codes += " " + DecZ(code(0, slot), 3);
        avgs += " " + DecZ(sum / 21, 3);
    }
    EXPECT_EQ(lines[0], "0000 " + degs + "  " + codes + "  " + avgs);
    EXPECT_EQ(lines[2047].substr(0, 5), "2047 ");
}

TEST_F(ModSvcTest, HistoryFileShowsAMissingCodeAsItsErrorTexts) {
    // Slot 0's broken sensor reads all ones: its temperature, code and average are too
    // wide for their fields. 300 s after the start samples 0-30 are taken; a later one is
    // missing and reads 0, shown as -9 (the -999 of code 0 in two digits).
    Start(R"({"modules": {"slots": {"0": {"temp": {"code_all_ones": true}}}}})", 0x03);
    unit().Elapse(300'000'000);
    keys.Type(KeyEsc);
    SaveTempHist();
    const auto lines = FileLines(tmp / "TempHist.txt");
    ASSERT_EQ(lines.size(), 2048u);
    auto code = [](int i) { return CodeAt(i * sim::TempSensor::kHistStepS, 1); };
    int sum = 10, deg = 0;
    for (int j = 0; j <= 20; ++j) sum += code(j);
    QZ27x_TsdToDegC(code(10), deg);
    EXPECT_EQ(lines[10],
              "0010  EE " + DecZ(deg, 2) + "   EEE " + DecZ(code(10), 3) + "   EEE " + DecZ(sum / 21, 3));
    EXPECT_EQ(lines[100], "0100  -9 -9   000 000   000 000");
}

// A module that does not answer: its records show as not read (no fields, no dummy
// offered), the history file is not written from samples it did not give, and a burn it
// did not take is not reported as written.
TEST_F(ModSvcTest, TemperatureRecordsOfAModuleThatDoesNotAnswer) {
    Start(R"({"modules": {"slots": {"1": {"never_ack": true}}}})", 0x03);
    AnswerErrors(1);
    DispEeprTempHist(1);
    rec.Finish();
    EXPECT_EQ(Trimmed(4), "Mod2: SN----- Er- Sz-- Ly---- --/--/-- --:-- Ta--.- ---/---/--- --/--/-- -----");
    EXPECT_EQ(CellAt(4, 1).fg, 12);
    EXPECT_EQ(Row(3).substr(0, 17), "Mod1: SN01001 Er0");

    keys.Type("x"); // new action: the module's one message
    ASSERT_EQ(Inkey(), "x");
    keys.Type("n"); // slot 0 misses its secondary record
    AnswerErrors(1);
    BurnDummyTempHist();
    rec.Finish();
    EXPECT_GT(FramesShowing("Mod1 - #1 Temperature Data --"), 0);
    EXPECT_EQ(FramesShowing("Mod1 - #1 Temperature Data Missing"), 0);

    std::ofstream(tmp / "TempHist.txt") << "earlier\r\n";
    keys.Type("x");
    ASSERT_EQ(Inkey(), "x");
    AnswerErrors(1);
    SaveTempHist();
    EXPECT_EQ(FileLines(tmp / "TempHist.txt"), std::vector<std::string>{"earlier"});
}

// A record that does not read back as written is not reported as burnt.
TEST_F(ModSvcTest, ABurnThatDoesNotVerifyIsNotReportedAsWritten) {
    Start(R"({"modules": {"slots": {"1": {"eeprom": {"temp_record": false, "write_protected": true}}}}})",
          0x03);
    Acquire();
    std::ofstream(progDir / "Tamb.dat") << "22\r\n";
    keys.Type("Y");
    keys.Type("Y");  // slot 0's overwrite question
    AnswerErrors(2); // the refused write's and the verify's messages
    BurnTempHist();
    rec.Finish();
    EXPECT_GT(FramesShowing("Mod 2 (SN01002) - Eepr Wri: Failed"), 0);
    EXPECT_EQ(FramesShowing("Mod 2 (SN01002) - Eepr Wri:  "), 0);
    EXPECT_GT(FramesShowing("Mod 1 (SN01001) - Eepr Wri:  "), 0);
    // The record keeps the time of the burn as the program's clock tells it.
    EXPECT_GT(FramesShowing("Mod 1 (SN01001) - Eepr Wri:  15/06/26 10:00"), 0);
}

// A module that stops answering on the temperature screen: its temperature shows as not
// read, in red, and its lowest and highest stay what was read before.
TEST_F(ModSvcTest, TemperatureScreenOfAModuleThatStopsAnswering) {
    // Warm after ten minutes; the module hangs 1.5 s into the screen.
    Start(R"({"modules": {"all": {"ack_stops_after_ms": 603500}}})", 0x01);
    unit().Elapse(600'000'000);
    const uint64_t now = unit().NowUs();
    keys.Type(" ", now + 2'500'000); // the message
    keys.Type("q", now + 4'000'000);
    TempMonitoring();
    rec.Finish();
    EXPECT_EQ(Cols(21, 8, 11), "----");
    EXPECT_EQ(CellAt(21, 8).fg, 12);
    EXPECT_EQ(Cols(21, 12, 18), " 45-45 ");
}

TEST_F(ModSvcTest, TemperatureScreenPlacesSlotsAndCyclesModes) {
    Start(
        R"({"modules": {"slots": {"7": {"eeprom": {"temp_record": false}, "temp": {"warm": 80, "offset": 0}}}}})");
    unit().Elapse(600'000'000); // warm
    keys.Type("M", NowUs() + 1'000'000);
    keys.Type("M", NowUs() + 2'000'000);
    keys.Type("m", NowUs() + 3'000'000);
    keys.Type("q", NowUs() + 4'000'000);
    std::vector<std::string> modes;
    TempMonitoring();
    for (const auto& f : rec.frames) {
        const std::string m = f.con.RowText(1).substr(23, 10);
        if (modes.empty() || modes.back() != m) modes.push_back(m);
    }
    EXPECT_EQ(modes, (std::vector<std::string>{"Calibrated", "Cal+Data  ", "Regular   ", "Calibrated"}));
    rec.Finish();
    // Slot 0 (board 1, A) at row 21 column 8: 45 degrees, green; slot 7 (board 2, D) at
    // row 11 column 23, red at 80.
    EXPECT_EQ(Cols(21, 8, 10), "45.");
    EXPECT_EQ(CellAt(21, 8).fg, 10);
    EXPECT_EQ(Cols(11, 23, 25), "80.");
    EXPECT_EQ(CellAt(11, 23).fg, 12);
    // Log values: red in mode 1 for the slot without a record only.
    EXPECT_EQ(CellAt(11, 60).fg, 12);
    EXPECT_EQ(CellAt(11, 39).fg, 14);
    EXPECT_EQ(Cols(20, 13, 17), "01001");
}

TEST_F(ModSvcTest, TemperatureScreenShowsEachModulesOwnSensorFromItsOwnStart) {
    // The shipped sensors read their dies with their own offsets (slot 0: as it is, slot 1:
    // 2 degrees above). All three modules warm up; then slot 2's processor system reboots
    // and its FPGA starts again.
    Start("{}", 0x07);
    unit().Elapse(600'000'000);
    int m = 2;
    VSelMod(m);
    VUpdReboot();
    unit().Elapse(5'000'000);
    keys.Type("M", NowUs() + 1'000'000);
    keys.Type("M", NowUs() + 2'000'000);
    keys.Type("q", NowUs() + 3'000'000);
    TempMonitoring();
    // The current temperature of a slot in a mode, from the last pass shown in it.
    auto temp = [&](const std::string& mode, int row, int col) {
        double t = -1;
        for (const auto& f : rec.frames) {
            const std::string r = f.con.RowText(row);
            if (f.con.RowText(1).substr(23, 10) == mode && isdigit(r[col - 1]))
                t = std::stod(r.substr(col - 1, 4));
        }
        return t;
    };
    const double cal0 = temp("Calibrated", 21, 8), cal1 = temp("Calibrated", 21, 23);
    const double reg0 = temp("Regular   ", 21, 8), reg1 = temp("Regular   ", 21, 23);
    // Each code step is about 0.68 degrees.
    EXPECT_NEAR(reg0, 45, 0.7);
    EXPECT_NEAR(reg1 - reg0, 2, 0.7);
    // Each module's calibration takes out its own sensor's offset, so the two modes differ
    // by another amount on each.
    EXPECT_GE(std::abs((reg1 - cal1) - (reg0 - cal0)), 0.5)
        << cal0 << " " << cal1 << " " << reg0 << " " << reg1;
    // Slot 2 warms again from the ambient 25 degrees of its new start.
    const double cal2 = temp("Calibrated", 18, 8);
    EXPECT_GT(cal2, 24);
    EXPECT_LT(cal2, 35);
}

TEST_F(ModSvcTest, EepromMenuBurnsSerialsWithinTheBatchOnly) {
    fs::copy_file(fs::path(K7Q_DATA_DIR) / "Qz27tID.dat", progDir / "Qz27tID.dat");
    Start("{}", 0x0D);
    // N from 1099: slots 0 and 2 get 1099 and 1100, slot 3 is refused.
    keys.Type("N");
    keys.TypeText("1099\r");
    AnswerErrors(1);
    keys.Type("Q");
    QZ27t_EeprMenu();
    EXPECT_EQ(Errors(), std::vector<std::string>{"1101 is a invalid serial number for production batch  1"});
    auto serial = [&](int slot) {
        return E(slot).bytes[45] << 16 | E(slot).bytes[46] << 8 | E(slot).bytes[47];
    };
    EXPECT_EQ(serial(0), 1099);
    EXPECT_EQ(serial(2), 1100);
    EXPECT_EQ(serial(3), 1004);
}

TEST_F(ModSvcTest, EepromMenuWithABadDefinitionFileBurnsNothing) {
    std::string shipped;
    {
        std::ifstream in(fs::path(K7Q_DATA_DIR) / "Qz27tID.dat", std::ios::binary);
        shipped.assign(std::istreambuf_iterator<char>(in), {});
    }
    const size_t at = shipped.find("30:&H02");
    ASSERT_NE(at, std::string::npos);
    const std::string invalid = "Invalid Qz27tID.dat file";
    struct Case {
        const char* what;
        std::string text;
        const char* shown; // on the load screen, or nullptr
        // The one message at entry: a file refused unread says why, and nothing more.
        std::string entry;
    } cases[] = {
        {"cut short", "#S 1\r\n#B1 broken\r\n2C:1\r\n", nullptr, invalid},
        {"a byte that is no number", std::string(shipped).replace(at, 7, "30:&HZZ"), "Not a number! 30:&HZZ",
         invalid},
        {"over its bound", std::string((1 << 20) + 1, '\''), nullptr,
         "QZ27x_LdEeprDef - Qz27tID.dat: 1048577 bytes, over the 1 MiB limit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(progDir / "Qz27tID.dat", std::ios::binary | std::ios::trunc) << c.text;
        Start("{}", 0x01);
        rec.frames.clear();
        const std::vector<uint8_t> before = E(0).bytes;
        // The message at entry, then a redraw so that each message is seen apart.
        keys.Clear();
        keys.Type(" ");
        keys.Type(" ");
        keys.Type("A");
        keys.Type(" ");
        keys.Type("N");
        keys.Type(" ");
        RunUntilKeysRunOut(QZ27t_EeprMenu);
        EXPECT_EQ(E(0).bytes, before);
        EXPECT_EQ(E(0).writes, 0);
        EXPECT_EQ(Errors(), (std::vector<std::string>{c.entry, invalid, invalid}));
        if (c.shown) {
            EXPECT_GT(FramesShowing(c.shown), 0);
        }
    }
}

TEST_F(ModSvcTest, EepromTestKeepsTheIdentityAndAskedQuitNeedsCapitalY) {
    Start(R"({"modules": {"slots": {"1": {"eeprom": {"corrupt": "checksum"}}}}})", 0x03);
    const std::vector<uint8_t> head(E(0).bytes.begin(), E(0).bytes.begin() + 512);
    keys.Type("T");
    keys.TypeText("Y\r");
    keys.Type("Q");
    keys.TypeText("y\r");
    keys.Type("Q");
    keys.TypeText("Y\r");
    QZ27t_EeprMenu();
    EXPECT_EQ(std::vector<uint8_t>(E(0).bytes.begin(), E(0).bytes.begin() + 512), head);
    EXPECT_EQ(E(0).bytes[600], 0xFF); // cleared after the test
    EXPECT_TRUE(keys.Exhausted());
}

// The EEPROM test of a module that stops answering among the last reads of its check: not
// one block it did not read passes, and the module is not asked to clear.
TEST_F(ModSvcTest, EepromTestOfAModuleThatStopsAmongItsLastReadsFails) {
    fs::copy_file(fs::path(K7Q_DATA_DIR) / "Qz27tID.dat", progDir / "Qz27tID.dat");
    // The commands the menu's screen and one check of a healthy module take: a screen drawn
    // once more costs its commands once more.
    auto menuCommands = [&](const std::vector<std::string>& typed) {
        Start("{}", 0x01);
        keys.Clear();
        for (const auto& k : typed) keys.TypeText(k);
        QZ27t_EeprMenu();
        return Mod(0).commands;
    };
    const int screen = menuCommands({"T", "n\r", "Q"}) - menuCommands({"Q"});
    Start("{}", 0x01);
    int sx = 0, errors = -1;
    const int before = Mod(0).commands;
    I2cEprChk(sx, 1, 0xA0, 8, 8192, errors);
    ASSERT_EQ(errors, 0);
    const int check = Mod(0).commands - before;
    // The check ends with one read per block: the last of them, and one ten blocks before.
    for (const int last : {screen + check - 1, screen + check - 10}) {
        SCOPED_TRACE(last);
        Start("{}", 0x01);
        ForgetFailures();
        Mod(0).StopAckAfter(last);
        keys.Type("T");
        keys.TypeText("Y\r");
        AnswerErrors(1); // the mailbox's message
        keys.Type(" ");  // the closing key wait of a failure
        // Q leaves at once: a module that did not answer within the visit is neither asked
        // again nor taken for an EEPROM not initialised.
        keys.Type("Q");
        rec.frames.clear();
        QZ27t_EeprMenu();
        EXPECT_EQ(FramesShowing("Chk EEProm OK"), 0);
        EXPECT_GT(FramesShowing("Chk EEProm Failure - Nerror: --"), 0);
        EXPECT_TRUE(keys.Exhausted());
    }
}

TEST_F(ModSvcTest, PtpTestLoopCountsNothingOnAFaithfulEcho) {
    Start("{}", 0x05);
    RunPtpLoop(unit().NowUs() + 300'000);
    EXPECT_EQ(PassErrors().second, 0);
    EXPECT_GT(PassErrors().first, 0);
    // What the loop wrote is what slot 2 echoes from its test words.
    EXPECT_EQ(Mod(2).ptp->latched[0], 0x1A0u);
    EXPECT_EQ(Mod(2).ptp->latched[5] & 0xFF, Mod(2).regs.Peek(0x7FC4) >> 8 & 0xFF);
}

TEST_F(ModSvcTest, PtpClearAfterReadFailsTheMiddleCheckOnly) {
    Start(R"({"modules": {"slots": {"0": {"ptp": {"clear_after_read": true}}}}})", 0x01);
    RunPtpLoop(NowUs() + 1);
    // Pass 0: 16 mismatches, all of the second check (read without a new latch); the
    // third check latches again and passes.
    const ScreenRecorder::Frame* f = rec.FindRow(17, "0 16 " + HexZ(Mod(0).ptp->EchoOf(15), 3));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->con.RowText(1).substr(0, 18), "0 1 0 0 0x80 0x000");
    EXPECT_EQ(f->con.RowText(16).substr(0, 18),
              "0 16 0 15 0x" + HexZ(Mod(0).ptp->EchoOf(15) & 0xFF, 2) + " 0x0");
    EXPECT_EQ(PassErrors(), std::make_pair(0, 16));
}

// A module that stops answering in the loop has one message, is said once to be not tested
// and is left out: no echo it did not give is counted or shown, and the modules after it are
// checked against their own words. When it is the only one, the loop ends by itself.
TEST_F(ModSvcTest, PtpTestLoopLeavesOutAModuleThatStopsAnswering) {
    struct Case {
        const char* what;
        int active;
        int minPasses; // the summaries shown
    } cases[] = {{"the only module", 0x01, 0}, {"slot 0 of three", 0x07, 3}};
    // Pass 0 whole (84 commands), then in pass 1 the writes, the latches and five reads.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Start("{}", c.active);
        rec.frames.clear();
        Mod(0).StopAckAfter(84 + 4 + 16 + 5);
        keys.Type("T");
        const uint64_t now = unit().NowUs();
        keys.Type(" ", now + 1'000'000);                       // the message
        if (c.active != 0x01) keys.Type(" ", now + 1'050'000); // ends the loop
        keys.Type(" ", now + 1'100'000);                       // the key wait
        keys.Type("Q", now + 1'200'000);
        const uint64_t answered = KeysRead() - ActionKeys();
        QZ27t_PtpRegMenu();
        EXPECT_EQ(KeysRead() - ActionKeys() - answered, 2u); // the message and the key wait
        const auto errors = Errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("nMod=0 Cmd", 0), 0u) << errors[0];
        // Every pass counted nothing: the echoes read were faithful, those not read not counted.
        EXPECT_EQ(PassErrors().second, 0);
        EXPECT_GE(PassErrors().first, c.minPasses);
        const auto* last = &rec.frames.back();
        for (const auto& f : rec.frames)
            if (f.con.RowText(1).rfind("QZ27T PTP Registers", 0) != 0) last = &f; // the loop's screen
        int notTested = 0;
        for (int r = 1; r <= 24; ++r) {
            const std::string t = last->con.RowText(r);
            notTested += t.find("nMod=0 Not Tested / Module not answering") == 0;
            EXPECT_EQ(t.find("0x---"), std::string::npos) << t;
        }
        EXPECT_EQ(notTested, 1);
        // The others were checked to the end: slot 2 echoes the words of the last pass.
        if (c.active != 0x01) {
            EXPECT_EQ(Mod(2).ptp->latched[5] & 0xFF, Mod(2).regs.Peek(0x7FC4) >> 8 & 0xFF);
        }
    }
}

TEST_F(ModSvcTest, PtpWritesReachTheSlotShownAndThePcSide) {
    Start(R"({"genlock": {"ptp_info": "0x5C"}})");
    keys.Type(KeyF3);
    keys.Type("L");
    keys.TypeText("c0ffee\r");
    keys.Type("F");
    keys.TypeText("123456789\r"); // past 32 bits: refused, the register kept
    keys.Type(" ");
    keys.Type("M");
    keys.TypeText("300\r"); // past the byte-wide register: refused, never 0x2C
    keys.Type(" ");
    keys.Type("D");
    keys.TypeText("1234\r");
    keys.Type("S");
    keys.TypeText("1\r");
    keys.Type("R");
    keys.Type("O");
    keys.Type(" ");
    keys.Type("Q");
    Mod(2).regs.Poke(0x7FD4, 0x5A5A);
    QZ27t_PtpRegMenu();
    EXPECT_EQ(Mod(2).regs.Peek(0x7FD0), 0xC0FFEEu);
    EXPECT_EQ(Mod(2).regs.Peek(0x7FD4), 0x5A5Au);
    EXPECT_EQ(Mod(2).regs.Peek(0x7FDC), 1234u);
    EXPECT_EQ(Mod(0).regs.Peek(0x7FD0), 0u);
    const auto& g = unit().genlock();
    EXPECT_EQ(g.regs[3], 1);
    EXPECT_EQ(g.regs[18], 0xE3);
    EXPECT_EQ(g.regs[12], 0xCC);
    EXPECT_NE(rec.FindRow(18, " PTP Info register: 0x5C"), nullptr);
    EXPECT_EQ(g.regs[6], 0);
    EXPECT_EQ(rec.Errors(), (std::vector<std::string>{"Number out of range, not taken: 123456789",
                                                      "Number out of range, not taken: 300"}));
}

TEST_F(ModSvcTest, GenericMenuAsksBeforePoweringDown) {
    keys.Type("0");
    keys.TypeText("n\r");
    keys.Type("q");
    T9b_GenTestMenu();
    EXPECT_TRUE(Mod(0).Responds());
    keys.Type("0");
    keys.TypeText("Y\r");
    keys.Type(KeyEsc);
    T9b_GenTestMenu();
    EXPECT_FALSE(Mod(0).Responds());
}

TEST_F(ModSvcTest, FpgaMenuRegisterToolsAndGenerators) {
    Start("{}", 0x0F);
    keys.Type(KeyF3);
    keys.Type("W");
    keys.TypeText("10E0\r");
    keys.TypeText("CAFE\r");
    keys.Type("R");
    keys.TypeText("10e0\r");
    keys.Type("I");
    keys.Type("T");
    keys.TypeText("5a\r");
    keys.Type("2");
    int Sx = 0;
    RunUntilKeysRunOut([&] { QZ27t_FpgaMenu(Sx); });
    EXPECT_EQ(Mod(2).regs.Peek(0x10E0), 0xCAFEu);
    EXPECT_EQ(Mod(2).regs.Peek(0x1004, 1), 0x5Au);
    const std::array<uint32_t, 4> gen{6, 2, 1, 5};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(Mod(2).hps.Peek(kHpsLwBase + 0x10500 + 8 * c), gen[c]) << c;
    EXPECT_EQ(Mod(0).hps.Peek(kHpsLwBase + 0x10500), 0u);
    rec.Finish();
    EXPECT_EQ(Cols(4, 10, 13), " 2  ");
    EXPECT_EQ(Cols(5, 11, 11), "3");
    // The value read shows once, then the next key clears it.
    const ScreenRecorder::Frame* f = rec.FindRow(1, "QZ27T MT9b");
    ASSERT_NE(f, nullptr);
    bool shown = false;
    for (const auto& fr : rec.frames)
        shown |= fr.con.RowText(1).find("Fpga Rd:       0000CAFE") != std::string::npos;
    EXPECT_TRUE(shown);
    EXPECT_EQ(Row(1).find("CAFE"), std::string::npos);
}

TEST_F(ModSvcTest, FpgaMenuStandardWithAnEmptyAnswerStillSetsTheCheckersUp) {
    Start("{}", 0x01);
    keys.Type("G");
    keys.TypeText("\r");
    int Sx = 0;
    unit().SetTracing(true);
    RunUntilKeysRunOut([&] { QZ27t_FpgaMenu(Sx); });
    // Four checker writes of standard 0, twice, and no write of the standard register.
    int checkerWrites = 0, stdWrites = 0;
    for (const auto& r : Mod(0).log) {
        checkerWrites += r.cmd == 0x1C && r.addr >= kHpsLwBase + 0x10600 && r.addr < kHpsLwBase + 0x10610;
        stdWrites += r.cmd == 0x1C && r.addr == kHpsLwBase + 0x10080;
    }
    EXPECT_EQ(checkerWrites, 8);
    EXPECT_EQ(stdWrites, 0);
}

} // namespace
} // namespace k7q::test
