// The module FPGA's temperature sensor: 10-bit codes to degrees C, the one-point
// calibration kept in the identity EEPROM's temperature block, the power-up log and the
// history entries behind the index registers.
//
// Whole degrees use the markers -999 (no reading) and -99 (a log entry that did not echo
// its index); values in 1/256 degree C use -16384 (log empty), -8192 (code 0) and -12288
// (the register was not read: "--.-").
//
// The readers return whether their registers answered. One that did not gives the
// no-reading markers (-999, -12288) and the texts "--.--.--.--" or "--.-": a failed read
// is never a temperature, an empty log or an echo error.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

constexpr int kTempNone = -999, kTempEchoErr = -99;
constexpr int kTemp256NoLog = -16384, kTemp256NoCode = -8192, kTemp256NotRead = -12288;
constexpr int kTempLogTries = 5;

void QZ27x_TsdToDegC(int code, int& degC);
void QZ27x_TsdToDegC256(int code, int cal1, int cal2, int& out);
int QZ27x_TsdCalOfs(int cal1, int cal2);
std::string QZ27x_CalOfsStr(int cal1, int cal2);
bool QZ27x_RdTsd(int& Sx, int& degC);
bool QZ27x_RdTsdCal(int& Sx, int cal1, int cal2, int& degC, std::string& text);
// A code that was not read is 0.
bool QZ27x_RdTsdIdx(int& Sx, int index, int& degC, int& code);
// A register that was not read leaves the outputs as they were.
bool QZ27x_RdTempLogReg(int& Sx, int index, int& codeA, int& codeB, int& valid, int& echo);
bool QZ27x_RdTempLog(int& Sx, int& t0, int& t1, int& t2, int& t3, std::string& text);
// A log that was not read gives zeros and valid 0, as an empty one: callers that must tell
// them apart look at the result.
bool QZ27x_RdTempLogRaw(int& Sx, int& a0, int& b0, int& a1, int& b1, int& valid, int& mask);
bool QZ27x_RdTempLogCal(int& Sx, int cal1, int cal2, int& t0, int& t1, int& t2, int& t3, std::string& text);
std::string QZ27x_TempStr2(int degC);
std::string QZ27x_Deg256Str(int value);
// False when the block was not read (ok 0, as for a module without calibration).
bool QZ27x_RdTempCal(int& Sx, int version, int size, int address, int& cal1, int& cal2, int& ok);
void QZ27x_CalTemp(int ignored, int a, int b, int& out);
std::string QZ27x_TempHistStr(int64_t time, int ambient, int code1, int code2, int code3);

} // namespace k7q
