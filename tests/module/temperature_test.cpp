/*
 * These tests check temperature conversion, formatting, sensor reads, the temperature log,
 * calibration and history against a simulated unit. The fixture builds a scenario and lets
 * simulated time pass, then the reads go through the mailbox to module 0. Expected codes come from
 * the simulator's own warm-up curve, so a test states a sample time instead of a fixed code. The
 * curve depends on the time since power-up, which means a test must restart or power-cycle the
 * unit to see early values again.
 */
#include "module/temperature.h"

#include "hwaccess/mbx_fixture.h"
#include "hwaccess/modreg.h"
#include "module/eeprblk.h"
#include "sim/tempsensor.h"

namespace k7q::test {
namespace {

class TempTest : public MailboxTest {
protected:
    void SetUp() override {
        MailboxTest::SetUp();
        Start("{}");
    }
    // A unit this many seconds after power-up.
    void Start(const std::string& temp, double seconds = 20) {
        UseScenario(R"({"modules": {"all": {"temp": )" + temp + "}}}");
        SetConsolePresenter(&rec);
        int sx = 0;
        QZ27x_IniRegMap(sx);
        Select(0);
        // Elapse counts microseconds. The default of 20 s lies past the last log sample at 16 s,
        // so a plain Start leaves all four log codes taken.
        unit().Elapse(static_cast<uint64_t>(seconds * 1e6));
    }
    // Uses a default TempScenario, so it predicts a reading only while the running scenario leaves
    // the curve itself unchanged.
    static int CodeAt(double s) { return sim::TempSensor::CodeAt(sim::TempScenario{}, s); }
    static int Deg(int code) {
        int d = 0;
        QZ27x_TsdToDegC(code, d);
        return d;
    }
    int Sx = 0;
};

TEST_F(TempTest, ConversionsAndCalibration) {
    EXPECT_EQ(Deg(0), -999);
    EXPECT_EQ(Deg(512), 82);
    // Whole degrees are rounded, not cut: code 383 is -1485/256 = -5.8, which gives -6.
    EXPECT_EQ(Deg(383), -6);
    int v = 0;
    QZ27x_TsdToDegC256(383, 0, 0, v);
    EXPECT_EQ(v, -1485);
    const int cal1 = 25 * 256, cal2 = 256 * 383;
    // The offset is the reference temperature minus the uncalibrated value of the reference code:
    // 6400 - (-1485) = 7885, in 1/256 degree. Adding it to code 383 gives back exactly 6400, or 25
    // degrees.
    EXPECT_EQ(QZ27x_TsdCalOfs(cal1, cal2), 7885);
    QZ27x_TsdToDegC256(383, cal1, cal2, v);
    EXPECT_EQ(v, 6400);
    EXPECT_EQ(QZ27x_CalOfsStr(cal1, cal2), "+30.8");
    // Either calibration value being zero means no calibration: the text becomes a filler and the
    // offset 0.
    EXPECT_EQ(QZ27x_CalOfsStr(0, cal2), "XXXXX");
    EXPECT_EQ(QZ27x_TsdCalOfs(cal1, 0), 0);
}

TEST_F(TempTest, Texts) {
    // Two characters hold -9 to 99; the entries on either side of that range pin where the markers
    // take over.
    const std::pair<int, std::string> two[] = {{-999, "??"}, {-99, "ER"}, {-10, "LL"}, {-9, "-9"},
                                               {7, "07"},    {99, "99"},  {100, "HH"}};
    for (const auto& [d, t] : two) EXPECT_EQ(QZ27x_TempStr2(d), t) << d;
    // Values are in 1/256 degree. From 100 degrees the hundreds digit is dropped and "!" replaces
    // the point: 31590/256 = 123.4 shows as "23!4".
    const std::pair<int, std::string> four[] = {{-16384, "Err "}, {-8192, "????"}, {-1, "LLLL"},
                                                {6016, "23.5"},   {25600, "00!0"}, {31590, "23!4"},
                                                {51200, "EE.E"},  {0, "00.0"}};
    for (const auto& [v, t] : four) EXPECT_EQ(QZ27x_Deg256Str(v), t) << v;
}

TEST_F(TempTest, SensorWarmsAfterPowerUp) {
    // SetUp has already let 20 s pass, so the unit is started again at time zero to catch the cold
    // reading.
    Start("{}", 0);
    int d0 = 0, d1 = 0;
    QZ27x_RdTsd(Sx, d0);
    EXPECT_EQ(d0, 25);
    unit().Elapse(600000000);
    QZ27x_RdTsd(Sx, d1);
    EXPECT_EQ(d1, 45);
    // A power cycle of the unit starts every FPGA, and every curve, again.
    unit().PowerOff();
    unit().Elapse(1000000);
    unit().PowerOn();
    Select(0);
    QZ27x_RdTsd(Sx, d0);
    EXPECT_EQ(d0, 25);
    Start(R"({"code_zero": true})");
    QZ27x_RdTsd(Sx, d0);
    EXPECT_EQ(d0, -999);
}

TEST_F(TempTest, LogPaths) {
    struct Case {
        std::string temp;
        std::string text;
        int mask;
    };
    // The log holds codes taken 0, 3, 8 and 16 s after power-up, and the text lists them in that
    // order.
    const std::string a0 = QZ27x_TempStr2(Deg(CodeAt(0))), b0 = QZ27x_TempStr2(Deg(CodeAt(3)));
    const std::string a1 = QZ27x_TempStr2(Deg(CodeAt(8))), b1 = QZ27x_TempStr2(Deg(CodeAt(16)));
    // Bit n of the mask marks the nth code as valid. The text read and the raw read differ in
    // patience: with a lag of 2 the text already shows ER for the last two codes while the raw
    // read still gets all four, and with a lag of 5 the raw read keeps only the first two, mask 3.
    const Case cases[] = {
        {"{}", a0 + "." + b0 + "." + a1 + "." + b1, 15},
        {R"({"log_empty": true})", "No Temp Log", 0},
        {R"({"echo_lag": 2})", a0 + "." + b0 + ".ER.ER", 15},
        {R"({"echo_lag": 5})", a0 + "." + b0 + ".ER.ER", 3},
        {R"({"echo_wrong": true})", "ER.ER.ER.ER", 0},
    };
    for (const auto& c : cases) {
        Start(c.temp);
        int t0 = 0, t1 = 0, t2 = 0, t3 = 0;
        std::string text;
        QZ27x_RdTempLog(Sx, t0, t1, t2, t3, text);
        EXPECT_EQ(text, c.text) << c.temp;
        // A fresh unit, so the raw read starts from the same state as the text read did.
        Start(c.temp);
        int ra0 = -1, rb0 = -1, ra1 = -1, rb1 = -1, valid = -1, mask = -1;
        QZ27x_RdTempLogRaw(Sx, ra0, rb0, ra1, rb1, valid, mask);
        EXPECT_EQ(mask, c.mask) << c.temp;
        if (mask & 1) {
            EXPECT_EQ(ra0, CodeAt(0)) << c.temp;
        }
        if (mask & 8) {
            EXPECT_EQ(rb1, CodeAt(16)) << c.temp;
        }
    }
    // Empty log: one read, then a stop.
    Start(R"({"log_empty": true})");
    int a = 0, b = 0, c = 0, d = 0, valid = 0, mask = 0;
    QZ27x_RdTempLogRaw(Sx, a, b, c, d, valid, mask);
    EXPECT_EQ(Mod(0).cmdCount[0x14], 1);
    std::string text;
    QZ27x_RdTempLogCal(Sx, 6400, 98048, a, b, c, d, text);
    EXPECT_EQ(text, "No Temp Log");
    // The number carries the error marker, -16384, even though the text is the plain "No Temp
    // Log".
    EXPECT_EQ(a, -16384);
    // Codes not yet taken read 0: -8192 once calibrated.
    Start("{}", 5);
    QZ27x_RdTempLogCal(Sx, 0, 0, a, b, c, d, text);
    EXPECT_EQ(c, -8192);
    // Each field is four characters and a space, so offset 10 is where the third begins; at 5 s
    // the samples of 8 and 16 s are still missing.
    EXPECT_EQ(text.substr(10), "???? ????");
}

TEST_F(TempTest, CalibrationFromTheTemperatureBlock) {
    int cal1 = -1, cal2 = -1, ok = -1;
    QZ27x_RdTempCal(Sx, kEeprTempVer1, kEeprTempSize, kEeprTempInf1, cal1, cal2, ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(cal1, 25 * 256);
    int want = 0;
    // The expected reference code is derived from the first two log samples, those of 0 and 3 s.
    QZ27x_CalTemp(0, CodeAt(0), CodeAt(3), want);
    EXPECT_EQ(cal2, want);
    // At power-up the sensor reads the block's first code: 25.7 degrees once calibrated
    // (the reference sits half a step below it).
    int d = 0;
    std::string text;
    Start("{}", 0);
    QZ27x_RdTsdCal(Sx, cal1, cal2, d, text);
    EXPECT_EQ(d, 26);
    EXPECT_EQ(text, "25.7");
    // Another version: not calibrated, the value is the uncalibrated one.
    QZ27x_RdTempCal(Sx, kEeprTempVer2, kEeprTempSize, kEeprTempInf1, cal1, cal2, ok);
    EXPECT_EQ(ok + cal1 + cal2, 0);
    int v = 0, u = 0;
    QZ27x_TsdToDegC256(CodeAt(0), cal1, cal2, v);
    QZ27x_TsdToDegC256(CodeAt(0), 0, 0, u);
    EXPECT_EQ(v, u);
}

// A sensor, a log and a block that were not read: the no-reading markers and "--" texts,
// never a temperature, an empty log or "LLLL"; one message for the module.
TEST_F(TempTest, ReadingsOfADeadModuleAreNoTemperatures) {
    UseScenario(R"({"modules": {"slots": {"0": {"never_ack": true}}}})");
    SetConsolePresenter(&rec);
    Select(0);
    AnswerErrors(3);
    // Nonzero starting values show that a failed read overwrites its outputs instead of leaving
    // them alone.
    int d = 5, code = 7, t0 = 0, t1 = 0, t2 = 0, t3 = 0;
    std::string text;
    EXPECT_FALSE(QZ27x_RdTsd(Sx, d));
    EXPECT_EQ(QZ27x_TempStr2(d), "??");
    EXPECT_FALSE(QZ27x_RdTsdCal(Sx, 25 * 256, 98048, d, text));
    EXPECT_EQ(text, "--.-");
    EXPECT_EQ(d, kTempNone);
    EXPECT_FALSE(QZ27x_RdTsdIdx(Sx, 3, d, code));
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(QZ27x_RdTempLog(Sx, t0, t1, t2, t3, text));
    EXPECT_EQ(text, "--.--.--.--");
    EXPECT_FALSE(QZ27x_RdTempLogCal(Sx, 0, 0, t0, t1, t2, t3, text));
    EXPECT_EQ(text, "--.- --.- --.- --.-");
    int cal1 = 1, cal2 = 1, ok = 1;
    EXPECT_FALSE(QZ27x_RdTempCal(Sx, kEeprTempVer1, kEeprTempSize, kEeprTempInf1, cal1, cal2, ok));
    EXPECT_EQ(ok + cal1 + cal2, 0);
    // Three answers were queued and two remain, so all the failed reads together raised one
    // message.
    EXPECT_EQ(keys.Pending(), 2u);
}

TEST_F(TempTest, HistoryEntriesShareTheRecalibrationRegister) {
    Start("{}", 60);
    int d = 0, code = 0;
    // The low bits select the sample: 0x805 picks number 5, taken at 5 * 10 = 50 s, while the
    // register keeps the whole value.
    QZ27x_RdTsdIdx(Sx, 0x805, d, code);
    EXPECT_EQ(code, CodeAt(50));
    EXPECT_EQ(d, Deg(code));
    EXPECT_EQ(Mod(0).regs.Peek(0x1058), 0x805u); // the transceivers still see the mask written
    // One sample every 10 s since the start: the one of 70 s is not taken yet.
    QZ27x_RdTsdIdx(Sx, 7, d, code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(d, -999);
    // Time 0 prints as the start of 1970, and 6400/256 gives Ta=25.0. The three codes are
    // converted without calibration: 512 gives 81.5, the value that rounds to 82 in whole degrees.
    EXPECT_EQ(QZ27x_TempHistStr(0, 6400, 429, 512, 429), " 01/01/70 00:00 Ta=25.0 THist=25.3 81.5 25.3");
}

} // namespace
} // namespace k7q::test
