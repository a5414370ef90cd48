// The retimer status log: every channel's eye opening and status, as fast as the PIC link
// gives them, with channel resets on single keys.
#include "hwaccess/ifdebug.h"
#include "hwaccess/ifpic.h"
#include "ifboard/df410.h"
#include "ifboard/dsretimer.h"
#include "ifboard/i2cpic.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/program.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <algorithm>
#include <array>
#include <climits>
#include <string>

namespace k7q {

namespace {

constexpr char kLogFile[] = "Df410_log.txt";

struct Log {
    FileWriter out;
    uint64_t startUs = 0;

    // Milliseconds since the log began. The monotonic clock, so that a run across midnight
    // goes on counting up.
    std::string TimeField() const {
        const uint64_t ms = (NowUs() - startUs) / 1000;
        return DecZ(static_cast<int>(std::min<uint64_t>(ms, INT_MAX)), 6) + "  ";
    }
    // Each line reaches the file at once: a log cut short keeps everything up to its end,
    // and a failing file shows on its first line.
    bool Write(const std::string& line) { return static_cast<bool>(out.Write(line + "\r\n")); }
};

// One channel's part of a sample line: HEO, VEO, registers 0x02 and 0x03.
std::string ChannelFields(int heo, int veo, int status, int ctle) {
    return DecZ(heo, 3) + " " + DecZ(veo, 3) + " " + HexZ(static_cast<uint32_t>(status), 2) + " " +
           HexZ(static_cast<uint32_t>(ctle), 2) + "    ";
}

// False when a transfer failed (the transfer layer has shown it).
bool Sample(const I2cPicBus& b, int addr8, std::string& line) {
    for (int ch = 0; ch < 4; ++ch) {
        std::array<int, 3> eye{}, st{};
        if (!DfPage(b, addr8, ch) || !LinkI2cRd(b.link, b.bus, addr8, kDfOpening, 2, eye) ||
            !LinkI2cRd(b.link, b.bus, addr8, kDfStatus, 2, st))
            return false;
        line += ChannelFields(eye[0], eye[1], st[0], st[1]);
    }
    return true;
}

bool ResetChannels(const I2cPicBus& b, int addr8, int first, int last) {
    for (int ch = first; ch <= last; ++ch)
        if (!DfChannelWrites(b, addr8, ch, {{kDfReset, 0xFF, 0x0F}})) return false;
    return true;
}

// The channels a key asks to reset; false for any other key.
bool ResetKey(const std::string& key, int& first, int& last) {
    if (key == "Z") {
        first = 0;
        last = 3;
    } else if (key == "D") {
        first = 0;
        last = 1;
    } else if (key.size() == 1 && key[0] >= '1' && key[0] <= '4') {
        first = last = key[0] - '1';
    } else {
        return false;
    }
    return true;
}

void CannotWrite(const FileResult& r) {
    ErrMsg(std::string("Zqva_DF410_Debug - Cannot write file: ").append(kLogFile).append(r.Why()));
}

// Runs until Esc, a failed transfer or a failed write (the writer keeps the failure for the
// caller to show).
void Run(Log& log, const I2cPicBus& b, int addr8) {
    for (;;) {
        std::string line = log.TimeField();
        if (!Sample(b, addr8, line)) return;
        if (!log.Write(line)) return;
        std::string key = Inkey();
        if (key == KeyEsc) return;
        key = UCaseKey(key);
        int first = 0, last = 0;
        if (!ResetKey(key, first, last)) continue;
        const std::string mark = log.TimeField() + "Reset Request " + Hex(static_cast<uint32_t>(first)) + "." +
                                 Hex(static_cast<uint32_t>(last));
        if (!log.Write(mark)) return;
        PrintLn(mark);
        if (!ResetChannels(b, addr8, first, last)) return;
    }
}

} // namespace

void Zqva_DF410_Debug(int& Sx, int& bus, int& address, int& level) {
    int type = 0, rev = 0, comp = 0, err = 0;
    std::string key, name;
    Zqva_RCmd_BrdInfo(Sx, 1, type, rev, comp, key, name, err);
    Zqva_EnterDebug(Sx);
    PrintLn(" Zqva_DF410_Debug - Debug Level" + Hex(static_cast<uint32_t>(level)));
    PrintLn(" 1=ResCh1 2=ResCh2 3=ResCh3 4=ResCh4 D=ResCh12  Z=ResCh1234");
    ChDir(ProgramDir());
    Log log;
    if (const FileResult r = log.out.Open(ProgramDir() + "/" + kLogFile, FileWriter::Mode::Log); !r) {
        CannotWrite(r);
    } else {
        log.startUs = NowUs();
        Run(log, ZqBus(Sx, bus), address);
        // A write that failed on the way stays failed through the close.
        if (const FileResult r = log.out.Commit(); !r) CannotWrite(r);
    }
    Zqva_ExitDebug(Sx);
}

} // namespace k7q
