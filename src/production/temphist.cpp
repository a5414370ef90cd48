#include "production/temphist.h"

#include "hwaccess/dpr.h"
#include "hwaccess/failrule.h"
#include "hwaccess/modreg.h"
#include "module/eeprblk.h"
#include "module/temperature.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/program.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numentry.h"
#include "ui/numtext.h"
#include "ui/screen.h"
#include "ui/textparse.h"
#include "ui/viewer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace k7q {

namespace {

constexpr int kPrimaryAddr = 0x100, kSecondaryAddr = 0x118;
constexpr int kPrimaryVer = 0xDA01, kSecondaryVer = 0xDA02;
constexpr int kRecordSize = 24;
constexpr int kDummyAmbient = 256, kDummyCode = 393;
constexpr int kHistSamples = 2048;

int SlotSx(int base, int n) {
    return (base & 0xF2) | n << 8;
}

bool Active(int n) {
    return (gModAct >> n & 1) != 0;
}

// Seconds from 1970 to the PC's local date and time, read as if it were UTC: the records
// keep the wall-clock time of the burn, as the program's clock tells it.
uint32_t LocalStamp() {
    const std::string date = DateStr(), time = TimeStr(); // "mm-dd-yyyy", "hh:mm:ss"
    std::tm local{};
    if (std::sscanf(date.c_str(), "%d-%d-%d", &local.tm_mon, &local.tm_mday, &local.tm_year) != 3 ||
        std::sscanf(time.c_str(), "%d:%d:%d", &local.tm_hour, &local.tm_min, &local.tm_sec) != 3)
        return 0;
    local.tm_mon -= 1;
    local.tm_year -= 1900;
    return static_cast<uint32_t>(timegm(&local));
}

std::string Deg1(int value256) {
    return FixFmt(static_cast<float>(value256) / 256.0f, 2, 1, "0");
}

std::string CodeDeg(int code) {
    int v = 0;
    QZ27x_TsdToDegC256(code, 0, 0, v);
    return Deg1(v);
}

// The status of a record the module did not give.
constexpr int kRecordNotRead = -1;

struct Record {
    int size = 0, version = 0, ambient = 0, c0 = 0, c1 = 0, c2 = 0, status = 0;
    uint32_t time = 0;
};

Record ReadRecord(int Sx, int address) {
    Record r;
    QZ27x_BurnEepr_TempInf1(Sx, 0, r.size, r.version, r.time, r.ambient, r.c0, r.c1, r.c2, address, r.status);
    if (!gDprStatus.GotData()) r = Record{.status = kRecordNotRead};
    return r;
}

// True when the record was written and read back the same.
bool WriteRecord(int Sx, int address, int version, uint32_t time, int ambient, int c0, int c1, int c2) {
    int size = kRecordSize, ver = version, status = 0;
    QZ27x_BurnEepr_TempInf1(Sx, 3, size, ver, time, ambient, c0, c1, c2, address, status);
    return status == 0 && gDprStatus.GotData();
}

// One record place of one slot as the screen and the log file describe it. serialRead: false
// when the module did not give its serial number.
std::string RecordLine(int Sx, int slot, const Record& r, bool screen, bool* serialRead = nullptr) {
    std::string line = (screen ? "Mod" : "Module ") + HexZ(static_cast<uint32_t>(slot + 1), 1) + ": ";
    const std::string serial = QZ27x_SerialText(Sx);
    if (serialRead) *serialRead = serial != "-----";
    line += "SN" + serial;
    // A record that was not read shows dashes where each of its fields stands: a log line
    // says what it lacks, and is no shorter than a line of a record read.
    if (r.status == kRecordNotRead)
        return line + " Er- Sz-- Ly---- --/--/-- --:-- Ta--.- ---/---/--- --/--/--" + (screen ? " -----" : "");
    std::string when;
    UnixTimeStr(r.time, when);
    line += " Er" + HexZ(static_cast<uint32_t>(r.status), 1);
    line += " Sz" + DecZ(r.size, 2);
    line += " Ly" + HexZ(static_cast<uint32_t>(r.version), 4);
    line += " " + when;
    line += " Ta" + Deg1(r.ambient);
    line += " " + HexZ(static_cast<uint32_t>(r.c0) & 0xFFF, 3) + "/" +
            HexZ(static_cast<uint32_t>(r.c1) & 0xFFF, 3) + "/" + HexZ(static_cast<uint32_t>(r.c2) & 0xFFF, 3);
    const int codes[3] = {r.c0, r.c1, r.c2};
    line += " ";
    for (int i = 0; i < 3; ++i) {
        int deg = 0;
        QZ27x_TsdToDegC(codes[i], deg);
        line += (i ? "/" : "") + DecZ(deg, 2);
    }
    if (screen) {
        int cal2 = 0;
        QZ27x_CalTemp(0, r.c0, r.c1, cal2);
        line += " " + QZ27x_CalOfsStr(r.ambient, cal2);
    }
    return line;
}

void PrintPatterns(int erPat, int notRdy) {
    PrintLn();
    PrintLn("ErPattern: " + Bin8(erPat));
    PrintLn("NotRdyPat: " + Bin8(notRdy));
    PrintLn();
}

// The record keeps the ambient in a 16-bit field of 1/256 degrees, at least one step.
bool AmbientFits(float v) {
    const double field = std::floor(256.0 * static_cast<double>(v));
    return field >= 1.0 && field <= 65535.0;
}

enum class AmbientFile { Missing, Refused, NotANumber, Read };

// One number and its line end; a file much longer is no room temperature.
constexpr int64_t kAmbientFileMax = 4096;

// Reads "Tamb.dat" from the program directory. `text` is its first line, which must be one
// decimal number and all the file holds: anything else would be burnt as 0 or as its leading
// digits ("24,5" as 24). A file that cannot be read leaves in `text` why.
AmbientFile ReadAmbient(float& ta, std::string& text) {
    const std::string here = CurDir();
    ChDir(ProgramDir());
    std::vector<std::string> lines;
    const FileRead r = ReadLines("Tamb.dat", lines, kAmbientFileMax);
    ChDir(here);
    if (r.status == FileRead::Status::NoFile) return AmbientFile::Missing;
    if (!r) {
        text = FileRefusal("Tamb.dat", r);
        return AmbientFile::Refused;
    }
    text = lines.empty() ? "" : Trim(lines[0]);
    const bool more = lines.size() > 1 && std::any_of(lines.begin() + 1, lines.end(),
                                                      [](const std::string& l) { return !Trim(l).empty(); });
    if (!IsNumberText(text) || more) return AmbientFile::NotANumber;
    ta = static_cast<float>(Val(text));
    return AmbientFile::Read;
}

// The shortest decimal text that reads back as the same single-precision number.
std::string ShortFloat(float v) {
    char buf[32];
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(v));
        if (std::strtof(buf, nullptr) == v) break;
    }
    return buf;
}

} // namespace

void T9b_GetTempHistStatus(int Sx, int layers, int& erPat, int& notRdy) {
    erPat = notRdy = 0;
    for (int n = 0; n <= gMaxMod; ++n) {
        if (!Active(n)) continue;
        int sx = SlotSx(Sx, n);
        int a0 = 0, b0 = 0, a1 = 0, b1 = 0, valid = 0, mask = 0;
        QZ27x_RdTempLogRaw(sx, a0, b0, a1, b1, valid, mask);
        gTempLog0[n] = a0;
        gTempLog1[n] = b0;
        gTempLog2[n] = a1;
        gTempLog3[n] = b1;
        if (valid < 1) {
            erPat |= 1 << n;
            continue;
        }
        bool ready = true;
        if (layers > 4)
            ready = false;
        else if (layers >= 1) {
            const int need = (1 << layers) - 1;
            ready = (mask & need) == need;
        }
        if (!ready) notRdy |= 1 << n;
    }
}

void T9b_WaitTempHistDat(int& Sx, int layers, int& erPat, int& notRdy) {
    if (gTempAcqDone != 0) {
        PrintLn("Temp Acq already done");
        SleepMs(500);
        return;
    }
    int ok = 0;
    QZ27x_ChkSelx(Sx, ok);
    const int budget = layers == 2 ? 2 : layers == 3 ? 7 : 15;
    int steps = 0;
    for (;;) {
        T9b_GetTempHistStatus(Sx, layers, erPat, notRdy);
        if (notRdy == 0) break;
        // The budget counts seconds of the modules' acquisition: a key typed ahead
        // must not spend it.
        SleepMsFixed(1000);
        if (++steps > budget) break;
    }
    // A module whose mailbox failed has had its message: the summary names the others.
    const int erSaid = SlotsNotFailed(erPat), notRdySaid = SlotsNotFailed(notRdy);
    if (erSaid != 0 || notRdySaid != 0)
        ErrMsg("T9b_WaitTempHistDat - ErPat=" + Bin8(erSaid) + " NotRdyPat=" + Bin8(notRdySaid));
    gTempAcqDone = 1;
}

void T9b_GetHistTempData(int sel, int layers) {
    Cls();
    PrintLn("Get T9B History Temperature data:");
    PrintLn();
    int erPat = 0, notRdy = 0;
    T9b_WaitTempHistDat(sel, layers, erPat, notRdy);
    PrintPatterns(erPat, notRdy);
    const std::array<int, 8>* logs[4] = {&gTempLog0, &gTempLog1, &gTempLog2, &gTempLog3};
    for (int n = 0; n < 8; ++n) {
        std::string line = "Module " + HexZ(static_cast<uint32_t>(n + 1), 1) + ": ";
        if (!Active(n))
            line += "Not Present";
        else if (erPat >> n & 1)
            line += "No Temp Log Info";
        else {
            line += (notRdy >> n & 1) ? "Not Rdy " : "All Rdy ";
            for (int k = 0; k < layers && k < 4; ++k)
                line += HexZ(static_cast<uint32_t>((*logs[k])[n]) & 0xFFF, 3) + " ";
        }
        PrintLn(line);
    }
}

namespace {

// The ambient temperature to burn: Tamb.dat's (24 without the file), shown, and kept, typed
// anew (and then saved when it is a room's) or refused by the technician. False when nothing
// is to be burnt.
bool AmbientToBurn(float& ta) {
    ta = 24.0f;
    std::string fileText;
    switch (ReadAmbient(ta, fileText)) {
    case AmbientFile::Missing:
        ErrMsg("Tamb.dat file not found");
        ta = 24.0f;
        break;
    case AmbientFile::Refused:
        // The room's temperature was meant to come from it: 24 would be a guess.
        ErrMsg(fileText);
        return false;
    case AmbientFile::NotANumber:
        ErrMsg("Tamb.dat - Not one number: " + fileText);
        return false;
    case AmbientFile::Read:
        // The range a typed value must have: the field would keep only the low bits of more.
        if (!AmbientFits(ta)) {
            ErrMsg("Tamb.dat - Temperature out of range: " + fileText);
            return false;
        }
        break;
    }
    Cls();
    PrintLn("Burn Temperature History data in EEPR");
    PrintLn();
    PrintLn("Tamb:" + FixFmt(ta, 2, 1, "0"));
    PrintLn();
    Color(12, 0);
    PrintLn("<Y> to Continue   <I> to Input new Value   <Else> Abort");
    PrintLn();
    std::string key;
    WaitKey(key);
    Color(7, 0);
    key = UCaseKey(key);
    if (key == "Y") return true;
    if (key != "I") return false;
    const std::string entry = Trim(LineInput("New Temperature Value"));
    if (entry.empty()) return false;
    // Refused as in the file: a value read up to its first odd character ("24,5" as 24)
    // would be burnt, and saved, as the room's.
    if (!IsNumberText(entry)) {
        ErrMsg("Not one number: " + entry);
        return false;
    }
    const float v = static_cast<float>(Val(entry));
    // A typed temperature past the field is refused as every typed number is.
    if (!AmbientFits(v)) {
        NumberRefused(entry);
        return false;
    }
    ta = v;
    if (ta > 10.0f && ta < 35.0f) {
        const std::string path = ProgramDir() + "/Tamb.dat";
        if (const FileResult r = WriteLinesAtomic(path, {ShortFloat(ta)}); !r)
            ErrMsg("Cannot write " + path + r.Why());
    }
    return true;
}

// Burns module n's primary record from the codes the wait read (logRead: its log was valid),
// asking before it overwrites a record that is there.
void BurnModuleRecord(int n, bool logRead, uint32_t stamp, int ambient, const std::string& nowText) {
    const std::string num = HexZ(static_cast<uint32_t>(n + 1), 1);
    if (!Active(n)) {
        PrintLn("Mod " + num + " (SNxxxxx) - Not Present");
        return;
    }
    int Sx = SlotSx(0, n);
    const std::string prefix = "Mod " + num + " (SN" + QZ27x_SerialText(Sx) + ") - ";
    const int c0 = gTempLog0[n], c1 = gTempLog1[n], c2 = gTempLog2[n];
    // A log that was not valid (or not complete) at start-up leaves zero codes: burning
    // them would spoil a good record.
    if (!logRead || c0 == 0 || c1 == 0 || c2 == 0) {
        PrintLn(prefix + "No Temp Log Info");
        return;
    }
    const Record old = ReadRecord(Sx, kPrimaryAddr);
    // Nothing is known of a record that was not read: it is never written over unasked.
    if (old.status == kRecordNotRead) {
        PrintLn(prefix + "Eepr Old: --");
        return;
    }
    const std::string newPart = " " + nowText + " Ta=" + Deg1(ambient) + " TempHist=" + CodeDeg(c0) + " " +
                                CodeDeg(c1) + " " + CodeDeg(c2);
    if (old.status == 0 && old.size == kRecordSize && old.version == kPrimaryVer) {
        std::string oldTime;
        UnixTimeStr(old.time, oldTime);
        PrintLn(prefix + "Eepr Old: " + " " + oldTime + " Ta=" + Deg1(old.ambient) +
                " TempHist=" + CodeDeg(old.c0) + " " + CodeDeg(old.c1) + " " + CodeDeg(old.c2));
        PrintLn(prefix + "Eepr New: " + newPart);
        Color(12, 0);
        PrintLn("OverWrite existing data - Are you sure [N]");
        std::string answer;
        WaitKey(answer);
        Color(7, 0);
        if (UCaseKey(answer) != "Y") return;
    }
    if (WriteRecord(Sx, kPrimaryAddr, kPrimaryVer, stamp, ambient, c0, c1, c2)) {
        PrintLn(prefix + "Eepr Wri: " + newPart);
    } else {
        Color(12, 0);
        PrintLn(prefix + "Eepr Wri: Failed");
        Color(7, 0);
    }
}

} // namespace

void BurnTempHist() {
    float ta = 24.0f;
    if (!AmbientToBurn(ta)) return;
    PrintLn();
    PrintLn("Wait Temp Hist Data");
    PrintLn();
    int erPat = 0, notRdy = 0, sel = 2;
    T9b_WaitTempHistDat(sel, 3, erPat, notRdy);
    PrintPatterns(erPat, notRdy);

    const uint32_t stamp = LocalStamp();
    const int ambient = static_cast<int>(std::floor(256.0 * static_cast<double>(ta)));
    std::string nowText;
    UnixTimeStr(stamp, nowText);
    for (int n = 0; n < 8; ++n) BurnModuleRecord(n, !(erPat >> n & 1), stamp, ambient, nowText);
}

void BurnDummyTempHist() {
    Cls();
    Color(15, 0);
    PrintLn("Burn Dummy History data in EEPR if data missing");
    PrintLn(std::string(48, '-'));
    PrintLn();
    Color(7, 0);
    struct Place {
        const char* label;
        int address, version;
    };
    const Place places[2] = {{"#1 ", kPrimaryAddr, kPrimaryVer}, {"#2 ", kSecondaryAddr, kSecondaryVer}};
    for (int n = 0; n < 8; ++n) {
        if (!Active(n)) continue;
        int Sx = SlotSx(0, n);
        for (const Place& p : places) {
            Color(15, 0);
            Print("Mod" + HexZ(static_cast<uint32_t>(n), 1) + " - ");
            const Record r = ReadRecord(Sx, p.address);
            if (r.status == kRecordNotRead) {
                // Nothing is known of a record that was not read: no dummy is offered.
                Color(12, 0);
                PrintLn(std::string(p.label) + "Temperature Data --");
                continue;
            }
            const bool missing = r.status != 0 || (r.size != kRecordSize && r.version != p.version);
            if (!missing) {
                Color(10, 0);
                PrintLn(std::string(p.label) + "Temperature Data OK");
                continue;
            }
            Color(12, 0);
            Print(std::string(p.label) + "Temperature Data Missing  ");
            Color(7, 0);
            std::string key;
            MsgLineWait(24, 12, 15, "Write dummy data [N]", key, 0);
            if (key == "Y") {
                PrintLn("-  Write Dummy data");
                if (!WriteRecord(Sx, p.address, p.version, LocalStamp(), kDummyAmbient, kDummyCode,
                                 kDummyCode, kDummyCode)) {
                    Color(12, 0);
                    PrintLn("   Failed");
                    Color(7, 0);
                }
            } else {
                PrintLn("-  No Change ");
            }
        }
    }
    Color(7, 0);
}

void DispEeprTempHist(int block) {
    int base = 2, ok = 0;
    QZ27x_ChkSelx(base, ok);
    Cls();
    PrintLn("Get T9B History Temperature Data #" + Hex(static_cast<uint32_t>(block)) + " from EEPR:");
    PrintLn();
    for (int n = 0; n < 8; ++n) {
        if (!Active(n)) {
            Color(14, 0);
            PrintLn("Mod" + HexZ(static_cast<uint32_t>(n + 1), 1) + ": Not Present");
            Color(7, 0);
            continue;
        }
        const int Sx = SlotSx(base, n);
        const Record r = ReadRecord(Sx, block == 2 ? kSecondaryAddr : kPrimaryAddr);
        bool serialRead = false;
        const std::string line = RecordLine(Sx, n, r, true, &serialRead);
        // A line with a field the module did not give (it stopped answering after its record)
        // is no pass.
        Color(r.status == 0 && serialRead ? 10 : 12, 0);
        PrintLn(line);
        Color(7, 0);
    }
}

void SaveTempLogInfo(int block) {
    ChDir(ProgramDir());
    // The call's lines go to the file in one append: all of them, or none and a message.
    std::string lines;
    for (int n = 0; n < 8; ++n) {
        if (!Active(n)) continue;
        const int Sx = SlotSx(0, n);
        lines +=
            RecordLine(Sx, n, ReadRecord(Sx, block == 1 ? kPrimaryAddr : kSecondaryAddr), false) + "\r\n";
    }
    if (const FileResult r = AppendFileBytes("TempLogInfo.dat", lines); !r)
        ErrMsg("Cannot write " + ProgramDir() + "/TempLogInfo.dat" + r.Why());
    else if (!lines.empty())
        FileSavedMsg("TempLogInfo.dat");
}

void SaveTempHist() {
    int base = 0, ok = 0;
    QZ27x_ChkSelx(base, ok);
    std::vector<int> slots;
    for (int n = 0; n <= gMaxMod; ++n)
        if (Active(n)) slots.push_back(n);
    std::vector<std::array<int, kHistSamples>> hist(8);
    // A history with samples the module did not give is not written: the file keeps the
    // last whole one.
    for (int i = 0; i < kHistSamples; ++i)
        for (int n : slots) {
            int Sx = SlotSx(base, n), deg = 0, code = 0;
            if (!QZ27x_RdTsdIdx(Sx, i, deg, code)) return;
            hist[n][i] = code;
        }
    std::vector<std::string> lines;
    for (int i = 0; i < kHistSamples; ++i) {
        Locate(1, 70);
        Print(DecStr(i));
        std::string degs, codes, avgs;
        for (int n : slots) {
            int Sx = SlotSx(base, n), deg = 0, code = 0;
            if (!QZ27x_RdTsdIdx(Sx, i, deg, code)) return;
            int sum = 10;
            for (int j = i - 10; j <= i + 10; ++j) sum += hist[n][std::clamp(j, 0, kHistSamples - 1)];
            degs += " " + DecZ(deg, 2);
            codes += " " + DecZ(code, 3);
            avgs += " " + DecZ(sum / 21, 3);
        }
        lines.push_back(DecZ(i, 4) + " " + degs + "  " + codes + "  " + avgs);
    }
    // The old history is replaced only by a whole new one.
    if (const FileResult r = WriteLinesAtomic("TempHist.txt", lines); !r) {
        ErrMsg("Cannot write " + CurDir() + "/TempHist.txt" + r.Why());
        return;
    }
    ViewFile("TempHist.txt");
}

} // namespace k7q
