// The live register grid of one I2C device behind an interface-board PIC.
#include "hwaccess/ifboot.h"
#include "hwaccess/ifdebug.h"
#include "ifboard/i2cpic.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/program.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/filesel.h"
#include "ui/msgline.h"
#include "ui/numentry.h"
#include "ui/numtext.h"
#include "ui/screen.h"
#include "ui/textparse.h"

#include <algorithm>
#include <array>
#include <vector>

namespace k7q {

namespace {
constexpr int kRegs = 256;
constexpr int kCellFg = 7, kCursorFg = 14, kCellBg = 0;

enum Mode : int { kWrite = 0, kSetBit, kResetBit, kToggleBit, kStep };
const char* const kModeNames[] = {"Write", "Set bit", "Reset bit", "Toggle bit", "Inc/Dec Step"};

// The last values read, one table per family; -1 where a register was not read in this
// visit, or its last read got no answer.
constexpr int kNotRead = -1;
std::array<std::array<int, kRegs>, 2> gRegTable{};

struct DumpState {
    int cursor = 0;
    int mode = kWrite;
    int step = 1;
    int pass = 0;
    bool redraw = true;
};

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void DrawFixed(const I2cPicBus& b, int addr8, int count, const DumpState& st) {
    ClsNormal();
    Locate(1, 1);
    Print("     00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F");
    Locate(1, 60);
    Print("Dump I2C   ");
    for (int r = 0; r < 16; ++r) {
        Locate(3 + r, 1);
        Print(HexZ(static_cast<uint32_t>(16 * r), 2));
    }
    Locate(20, 1);
    Print("<Home><End> <PgUp><PgDw> <0..7,8..F>  <+> <->  <Q>");
    struct Line {
        int row;
        std::string text;
    };
    const std::vector<Line> lines = {
        {3, kModeNames[st.mode]},
        {4, "Inc Step: " + DecStrSp(st.step)},
        {6, "<S> Mode Set Bit"},
        {7, "<R> Mode Reset Bit"},
        {8, "<T> Mode Toggle Bit"},
        {9, "<P> Mode Inc Step"},
        {11, "<Z> I2CAdd: " + HexZ(static_cast<uint32_t>(addr8), 2)},
        {13, "<N> Nbr_Data: " + HexZ(static_cast<uint32_t>(count), b.Zqva() ? 3 : 2)},
        {15, "<W> Write New Data"},
        {b.Zqva() ? 16 : 17, "<I> Input SubAdd"},
    };
    for (const Line& l : lines) {
        Locate(l.row, 60);
        Print(l.text);
    }
    if (b.Zqva()) {
        Locate(17, 60);
        Print("<U> Dump in File");
    }
}

void DrawCells(const std::array<int, kRegs>& table, int count, int cursor) {
    for (int r = 0; r < kRegs; ++r) {
        Locate(3 + r / 16, 6 + 3 * (r % 16));
        Color(r == cursor ? kCursorFg : kCellFg, kCellBg);
        Print(r < count && table[r] != kNotRead ? HexZ(static_cast<uint32_t>(table[r] & 0xFF), 2) : "--");
    }
    Color(kCellFg, kCellBg);
}

// The cell in the same column of the row that holds the last register, or of the row
// above it when the count ends before that column.
int LastRowCell(int cursor, int count) {
    const int target = (count - 1) / 16 * 16 + cursor % 16;
    return target > count - 1 ? target - 16 : target;
}

void MoveCursor(const std::string& key, int count, int& cursor) {
    const int col = cursor % 16;
    if (key == KeyHome) {
        cursor -= col;
    } else if (key == KeyEnd) {
        cursor = std::min(cursor - col + 15, count - 1);
    } else if (key == KeyRight) {
        cursor = cursor + 1 > count - 1 ? 0 : cursor + 1;
    } else if (key == KeyLeft) {
        cursor = cursor - 1 < 0 ? count - 1 : cursor - 1;
    } else if (key == KeyDown) {
        cursor = cursor + 16 > count - 1 ? col : cursor + 16;
    } else if (key == KeyUp) {
        cursor = cursor - 16 < 0 ? LastRowCell(cursor, count) : cursor - 16;
    } else if (key == KeyPgUp) {
        cursor = col;
    } else if (key == KeyPgDn) {
        cursor = LastRowCell(cursor, count);
    }
}

void WriteReg(const I2cPicBus& b, int addr8, int reg, int value) {
    std::array<int, 2> d{reg, value & 0xFF};
    I2cPicXfer(b, addr8, 2, 0, d);
}

// Reads one register into the table; a failed read leaves the register not read (never an
// older value that would pass for the device's) and is shown by the transfer's own message.
void ReadReg(const I2cPicBus& b, int addr8, int reg, std::array<int, kRegs>& table) {
    std::array<int, 2> d{reg, 0};
    table[reg] = LinkI2cXfer(b.link, b.bus, addr8, 1, 1, d) ? d[0] : kNotRead;
}

void DumpToFile(const I2cPicBus& b, int addr8, int count) {
    std::string file, key, message;
    for (;;) {
        int clsFirst = 1;
        FileSel("File name for I2C Dump                                     <F1> ExePth", "", message, "txt", file, 1,
                key, clsFirst);
        if (key == KeyEsc) return;
        if (key == KeyF1) {
            ChDir(ProgramDir());
            continue;
        }
        if ((key == KeyEnter || key == KeyIns) && !file.empty()) break;
    }
    if (file.find('.') == std::string::npos) file += ".txt";
    std::vector<std::string> lines{"Dump I2C - I2CAdd=" + HexZ(static_cast<uint32_t>(addr8), 2) + " - " + DateStr() +
                                       " " + TimeStr(),
                                   ""};
    std::array<int, kRegs> regs{};
    std::string line;
    for (int r = 0; r < count; ++r) {
        ReadReg(b, addr8, r, regs);
        line += (regs[r] == kNotRead ? std::string("--") : HexZ(static_cast<uint32_t>(regs[r]), 2)) + " ";
        if (r % 16 == 15) {
            lines.push_back(line);
            line.clear();
        }
    }
    if (!line.empty()) lines.push_back(line);
    if (const FileResult r = WriteLinesAtomic(file, lines); !r)
        ErrMsg("I2CDump - Cannot write file: " + file + r.Why());
    else
        FileSavedMsg(file);
}
} // namespace

void I2cDumpScreen(const I2cPicBus& b, int& addr8, int& count) {
    int present = 0;
    I2cPicProbe(b, addr8, present);
    if (!present)
        return LinkConclusionMsg(b.link, "I2CDump - I2C Device (Add=" +
                                             HexZ(static_cast<uint32_t>(addr8), 2) + ") not responding!");
    std::array<int, kRegs>& table = gRegTable[b.Zqva() ? 0 : 1];
    // A pass reads a quarter of the registers: until the others are read they are shown as
    // not read, never as what an earlier visit (perhaps of another device) left.
    table.fill(kNotRead);
    // The grid holds 256 registers; a count from elsewhere is kept inside it.
    count = std::clamp(count, 1, kRegs);
    DumpState st;
    for (;;) {
        if (st.redraw) {
            DrawFixed(b, addr8, count, st);
            st.redraw = false;
        }
        const int phase = st.pass & 3;
        for (int r = phase; r < count; r += 4) ReadReg(b, addr8, r, table);
        // A board that is not asked again within the action gives nothing new until the
        // technician's next key: the pass sleeps until it comes, or the loop would spin.
        if (LinkFailed(b.link)) AwaitKeyIdle(10);
        st.pass = (st.pass + 1) & 0xFF;
        Locate(1, 75);
        Print(HexZ(static_cast<uint32_t>(st.pass), 2));
        DrawCells(table, count, st.cursor);

        const std::string key = UCaseKey(PollKey(0));
        const int digit = key.size() == 1 ? HexDigitValue(key[0]) : -1;
        if (key == "Q" || key == KeyEsc) return;
        MoveCursor(key, count, st.cursor);
        if (key == "W") {
            // Registers, sub-addresses and device addresses are a byte each.
            if (int v = 0; PromptHexAt(22, 1, "New Data (hexa):", kHex8, v)) WriteReg(b, addr8, st.cursor, v);
            st.redraw = true;
        } else if (key == "I") {
            // The cursor goes to the register typed, kept within the count as after every
            // key: one past it is taken as the last register, and said so.
            std::string typed;
            int v = 0;
            PromptHexAt(22, 1, "Input Sub Address (hexa):", kHex32, v, &typed);
            st.cursor = static_cast<uint32_t>(v) > static_cast<uint32_t>(count - 1) ? count - 1 : v;
            if (st.cursor != v) NumberClamped(typed, HexZ(static_cast<uint32_t>(st.cursor), 2));
            st.redraw = true;
        } else if (key == "N") {
            // The grid's count, 1 to 256 registers: any other is refused, the count kept.
            int n = 0;
            std::string typed;
            if (!PromptHexAt(22, 1, "Input Nbr of I2C data (hexa):", kHex32, n, &typed)) {
            } else if (n < 1 || n > kRegs)
                NumberRefused(typed);
            else
                count = n;
            st.redraw = true;
        } else if (key == "Z") {
            // Another device: nothing of the one before stands for it.
            if (PromptHexAt(22, 1, "Input I2C Address (hexa):", kHex8, addr8)) table.fill(kNotRead);
            st.redraw = true;
        } else if (key == "U" && b.Zqva()) {
            DumpToFile(b, addr8, count);
            st.redraw = true;
        } else if (key == "Y" || key == "S" || key == "R" || key == "T" || key == "P") {
            st.mode = key == "Y" ? kWrite : key == "S" ? kSetBit : key == "R" ? kResetBit : key == "T" ? kToggleBit : kStep;
            st.redraw = true;
        } else if (digit >= 0) {
            const int mask = 1 << std::min(digit, 7);
            const int shown = table[st.cursor];
            // A bit is set or cleared in the value read: without one there is nothing to change.
            const bool read = shown != kNotRead;
            switch (st.mode) {
            case kWrite:
                // The digit is only echoed: a value is written with W.
                Locate(22, 1);
                Print(DecStrSp(digit));
                SleepMs(10000);
                break;
            case kSetBit:
                if (read) WriteReg(b, addr8, st.cursor, shown | mask);
                break;
            case kResetBit:
                if (read) WriteReg(b, addr8, st.cursor, shown & ~mask);
                break;
            case kToggleBit:
                if (read) WriteReg(b, addr8, st.cursor, shown ^ mask);
                break;
            default:
                st.step = mask;
                st.redraw = true;
            }
        } else if ((key == "+" || key == "-") && table[st.cursor] != kNotRead) {
            const int shown = table[st.cursor];
            const int v = key == "+" ? shown + st.step : shown - st.step;
            WriteReg(b, addr8, st.cursor, v > 255 || v < 0 ? shown : v);
        }
        st.cursor = std::clamp(st.cursor, 0, count - 1);
    }
}

void Zqva_I2CDump(int& Sx, int& bus, int& addr8, int& count) {
    I2cDumpScreen(ZqBus(Sx, bus), addr8, count);
}

void Tqva_I2CDump(int& addr8, int& count) {
    I2cDumpScreen(TqBus(), addr8, count);
}

} // namespace k7q
