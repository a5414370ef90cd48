/*
 * Turns the sensor's 10-bit codes into whole or 1/256 degrees and then into short screen texts.
 * The register readers mask the codes out of a 32-bit word and return whether the register
 * answered, with markers standing in for degrees that could not be had. Calibration travels as a
 * pair: QZ27x_RdTempCal takes it from the EEPROM block, and QZ27x_TsdCalOfs makes it the offset
 * that the 1/256 conversion adds. The power-up log sits behind an index that must be written
 * before the register is read, and its echo field shows whether the answer belongs to that index.
 */
#include "module/temperature.h"

#include "hwaccess/dpr.h"
#include "hwaccess/modreg.h"
#include "module/eeprblk.h"
#include "state/globals.h"
#include "ui/numtext.h"
#include "ui/screen.h"

namespace k7q {

namespace {
constexpr int kOfs256 = 67840; // 265 x 256

// Products of codes with 693 pass 32 bits for calibration codes in 1/256 steps.
int Shr(int64_t v, int n) {
    return static_cast<int>(v >> n);
}

int Code(uint32_t v) {
    return static_cast<int>(v & 0x3FF);
}
} // namespace

void QZ27x_TsdToDegC(int code, int& degC) {
    // 512 is half of the divisor 1024 and rounds to the nearest degree: code 430 gives 298502 >>
    // 10 = 291, so 26 degrees.
    degC = code == 0 ? kTempNone : Shr(static_cast<int64_t>(code) * 693 + 512, 10) - 265;
}

void QZ27x_TsdToDegC256(int code, int cal1, int cal2, int& out) {
    // The same line in 1/256 degree: 693 / 1024 x 256 is 693 / 4, hence the shift by 2. Code 430
    // gives 74498 - 67840 = 6658, about 26.0 degrees, before the offset. Code 0 is not singled out
    // here, so QZ27x_RdTempLogCal tests for it first.
    out = Shr(static_cast<int64_t>(code) * 693 + 2, 2) - kOfs256 + QZ27x_TsdCalOfs(cal1, cal2);
}

int QZ27x_TsdCalOfs(int cal1, int cal2) {
    if (cal1 == 0 || cal2 == 0) return 0;
    // cal1 is a temperature in 1/256 degree, cal2 the code belonging to it in 1/256 steps. With
    // cal1 6400 (25 degrees) and cal2 110080 (code 430) the offset is 6400 - 74498 + 67840 = -258,
    // which moves code 430 from 6658 to exactly 6400.
    return cal1 - Shr(static_cast<int64_t>(cal2) * 693 + 512, 10) + kOfs256;
}

std::string QZ27x_CalOfsStr(int cal1, int cal2) {
    // Tested here as well because QZ27x_TsdCalOfs returns 0 both without calibration and for a
    // sensor that needs no correction.
    if (cal1 == 0 || cal2 == 0) return "XXXXX";
    return FixFmt(static_cast<float>(QZ27x_TsdCalOfs(cal1, cal2)) / 256.0f, 2, 1, "+0");
}

bool QZ27x_RdTsd(int& Sx, int& degC) {
    uint32_t v = 0;
    if (!Qz27x_Rd32(Sx, gTempReg, v)) {
        degC = kTempNone;
        return false;
    }
    // A code of 0 gives kTempNone here too, yet the result stays true: it tells only that the
    // register answered.
    QZ27x_TsdToDegC(Code(v), degC);
    return true;
}

bool QZ27x_RdTsdCal(int& Sx, int cal1, int cal2, int& degC, std::string& text) {
    uint32_t v = 0;
    if (!Qz27x_Rd32(Sx, gTempReg, v)) {
        degC = kTempNone;
        text = QZ27x_Deg256Str(kTemp256NotRead);
        return false;
    }
    int value = 0;
    QZ27x_TsdToDegC256(Code(v), cal1, cal2, value);
    // Adding half a degree before the shift rounds to nearest: 6528 (25.5 degrees) becomes 26.
    degC = (value + 128) >> 8;
    text = QZ27x_Deg256Str(value);
    return true;
}

bool QZ27x_RdTsdIdx(int& Sx, int index, int& degC, int& code) {
    uint32_t v = 0;
    // The same register takes the index and then returns the entry, so the write must come first.
    Qz27x_Wr32(Sx, gRxRecalReg, static_cast<uint32_t>(index));
    if (!Qz27x_Rd32(Sx, gRxRecalReg, v)) {
        code = 0;
        degC = kTempNone;
        return false;
    }
    code = Code(v);
    QZ27x_TsdToDegC(code, degC);
    return true;
}

bool QZ27x_RdTempLogReg(int& Sx, int index, int& codeA, int& codeB, int& valid, int& echo) {
    uint32_t v = 0;
    Qz27x_Wr32(Sx, gTempLogReg, static_cast<uint32_t>(index));
    if (!Qz27x_Rd32(Sx, gTempLogReg, v)) return false;
    // Layout: code A in bits 9-0, echo in 15-12, code B in 25-16, valid in 31-28. The word
    // 0x11B011AE holds codes 430 and 432, echo 1 and valid 1.
    codeA = Code(v);
    codeB = Code(v >> 16);
    echo = static_cast<int>(v >> 12 & 0xF);
    valid = static_cast<int>(v >> 28 & 0xF);
    return true;
}

bool QZ27x_RdTempLog(int& Sx, int& t0, int& t1, int& t2, int& t3, std::string& text) {
    int a = 0, b = 0, valid = 0, echo = 0;
    // A log that was not read is neither empty nor in error: it shows as not read.
    const auto notRead = [&] {
        t0 = t1 = t2 = t3 = kTempNone;
        text = "--.--.--.--";
        return false;
    };
    if (!QZ27x_RdTempLogReg(Sx, 0, a, b, valid, echo)) return notRead();
    // Only the valid field read with index 0 decides whether there is a log; the one from index 1
    // is not looked at.
    if (valid != 1) {
        t0 = t1 = t2 = t3 = kTempNone;
        text = "No Temp Log";
        return true;
    }
    if (echo != 0) {
        t0 = t1 = kTempEchoErr;
    } else {
        QZ27x_TsdToDegC(a, t0);
        QZ27x_TsdToDegC(b, t1);
    }
    // A failure here also discards t0 and t1, so the four values are reported together or not at
    // all.
    if (!QZ27x_RdTempLogReg(Sx, 1, a, b, valid, echo)) return notRead();
    if (echo == 1) {
        QZ27x_TsdToDegC(a, t2);
        QZ27x_TsdToDegC(b, t3);
    } else {
        t2 = t3 = kTempEchoErr;
    }
    text =
        QZ27x_TempStr2(t0) + "." + QZ27x_TempStr2(t1) + "." + QZ27x_TempStr2(t2) + "." + QZ27x_TempStr2(t3);
    return true;
}

bool QZ27x_RdTempLogRaw(int& Sx, int& a0, int& b0, int& a1, int& b1, int& valid, int& mask) {
    int echo = 0;
    bool hit = false;
    // A log that was not read has no codes: none of its zeros is a reading.
    const auto notRead = [&] {
        a0 = b0 = a1 = b1 = mask = valid = 0;
        return false;
    };
    for (int tries = 0; tries < kTempLogTries && !hit; ++tries) {
        if (!QZ27x_RdTempLogReg(Sx, 0, a0, b0, valid, echo)) return notRead();
        if (valid == 0) {
            a0 = b0 = a1 = b1 = mask = 0;
            return true;
        }
        // An echo of another index means the codes are not those asked for, so the read is
        // repeated, up to kTempLogTries times.
        hit = echo == 0;
    }
    // Codes from the last mismatched answer belong to another index and must not pass as readings.
    if (!hit) a0 = b0 = 0;
    hit = false;
    for (int tries = 0; tries < kTempLogTries && !hit; ++tries) {
        if (!QZ27x_RdTempLogReg(Sx, 1, a1, b1, valid, echo)) return notRead();
        hit = echo == 1;
    }
    if (!hit) a1 = b1 = 0;
    // One bit for each code present: with only a0 and a1 nonzero the mask is 1 + 4 = 5.
    mask = (a0 != 0 ? 1 : 0) + (b0 != 0 ? 2 : 0) + (a1 != 0 ? 4 : 0) + (b1 != 0 ? 8 : 0);
    return true;
}

bool QZ27x_RdTempLogCal(int& Sx, int cal1, int cal2, int& t0, int& t1, int& t2, int& t3, std::string& text) {
    int a0 = 0, b0 = 0, a1 = 0, b1 = 0, valid = 0, mask = 0;
    if (!QZ27x_RdTempLogRaw(Sx, a0, b0, a1, b1, valid, mask)) {
        t0 = t1 = t2 = t3 = kTemp256NotRead;
        const std::string none = QZ27x_Deg256Str(kTemp256NotRead);
        text = none + " " + none + " " + none + " " + none;
        return false;
    }
    if (valid != 1) {
        t0 = t1 = t2 = t3 = kTemp256NoLog;
        text = "No Temp Log";
        return true;
    }
    auto cal = [&](int code, int& t) {
        if (code == 0)
            t = kTemp256NoCode;
        else
            QZ27x_TsdToDegC256(code, cal1, cal2, t);
    };
    cal(a0, t0);
    cal(b0, t1);
    cal(a1, t2);
    cal(b1, t3);
    text = QZ27x_Deg256Str(t0) + " " + QZ27x_Deg256Str(t1) + " " + QZ27x_Deg256Str(t2) + " " +
           QZ27x_Deg256Str(t3);
    return true;
}

std::string QZ27x_TempStr2(int d) {
    // Both markers lie below -9, so they must be tested before the range or they would show as
    // "LL".
    if (d == kTempNone) return "??";
    if (d == kTempEchoErr) return "ER";
    if (d < -9) return "LL";
    if (d >= 100) return "HH";
    return DecZ(d, 2);
}

std::string QZ27x_Deg256Str(int v) {
    // The three markers are negative and have to be caught before the test for v < 0.
    if (v == kTemp256NoLog) return "Err ";
    if (v == kTemp256NoCode) return "????";
    if (v == kTemp256NotRead) return "--.-";
    if (v < 0) return "LLLL";
    std::string t = FixFmt(static_cast<float>(v) / 256.0f, 3, 1, "0");
    if (t.size() != 5) return "EE.E";
    if (t[0] == '0') return t.substr(1);
    if (t[0] == '1') {
        // Only four characters are shown, so the leading 1 is dropped and the "!" replacing the
        // point stands for the lost hundred: "112.4" becomes "12!4".
        t[3] = '!';
        return t.substr(1);
    }
    return "EE.E";
}

void QZ27x_CalTemp(int ignored, int a, int b, int& out) {
    // Goes half the distance from b to a beyond a, in 1/256 code steps: a = 430 and b = 432 give
    // 110080 - 256 = 109824, which is code 429.
    out = 256 * a - (((b - a) * 256) >> 1);
}

bool QZ27x_RdTempCal(int& Sx, int version, int size, int address, int& cal1, int& cal2, int& ok) {
    int sz = 0, ver = 0, ambient = 0, c1 = 0, c2 = 0, c3 = 0, status = 0;
    uint32_t time = 0;
    const bool read = QZ27x_BurnEepr_TempInf1(Sx, 0, sz, ver, time, ambient, c1, c2, c3, address, status);
    // A block that was read but has another size or version, or a nonzero status, returns true
    // with ok 0. The zeroed pair then makes QZ27x_TsdCalOfs apply no offset.
    if (read && status == 0 && sz == size && ver == version) {
        cal1 = ambient;
        QZ27x_CalTemp(0, c1, c2, cal2);
        ok = 1;
    } else {
        cal1 = cal2 = ok = 0;
    }
    return read;
}

std::string QZ27x_TempHistStr(int64_t time, int ambient, int code1, int code2, int code3) {
    std::string when;
    UnixTimeStr(time, when);
    auto deg = [](int v256) { return FixFmt(static_cast<float>(v256) / 256.0f, 2, 1, "0"); };
    std::string text = " " + when + " Ta=" + deg(ambient) + " THist=";
    const int codes[3] = {code1, code2, code3};
    for (int i = 0; i < 3; ++i) {
        int v = 0;
        // Zero calibration values give an offset of 0, so the history shows uncalibrated degrees.
        QZ27x_TsdToDegC256(codes[i], 0, 0, v);
        text += (i ? " " : "") + deg(v);
    }
    return text;
}

} // namespace k7q
