// The EEPROM viewer and the EEPROM test screen for a serial EEPROM behind an
// interface-board PIC.
#include "hwaccess/ifboot.h"
#include "hwaccess/ifdebug.h"
#include "ifboard/i2cpic.h"
#include "ifboard/i2cpicfile.h"
#include "module/i2ceepr.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/program.h"
#include "platform/random.h"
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
#include <cmath>

namespace k7q {

namespace {
constexpr int kWin = 256;
constexpr int kBigStep = 4096;
constexpr int kPiece = 32; // file pieces and test blocks
constexpr int kCursorFg = 14, kCursorBg = 0;
constexpr int kAbsentViewMs = 2000, kAbsentTestMs = 3000, kLoadMsgMs = 1500;
const char* const kHeader = "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F";

// A device that does not answer its probe; left out when the board has had its message.
void AbsentMsg(const IfLink& l, const std::string& text, int ms) {
    if (!LinkConclusion(l)) return;
    std::string key;
    ErrBeep();
    MsgLineWait(24, 12, 15, text, key, ms);
}

struct View {
    int win = 0; // address of the first byte shown
    int col = 0, row = 0;
    int fg = 7, bg = 0; // the screen's own colours
    int Cursor() const { return win + 16 * row + col; }
};

// The window kept inside the device: never below 0, never past its last 256 bytes.
int ClampWindow(int win, int size) {
    if (win < 0) win = 0;
    if (win + kWin - 1 > size - 1) win = std::max(size - kWin, 0);
    return win;
}

std::string SizeText(const I2cPicBus& b, int size) {
    if (!b.Zqva()) return DecZ(size / 1024, 2) + "KB";
    return size <= 512 ? DecStr(size) + "B" : DecStr(size / 1024) + "KB";
}

void DrawView(const I2cPicBus& b, int addr8, int size, const View& v) {
    Color(v.fg, v.bg);
    Locate(1, 1);
    if (b.Zqva()) {
        Print((SizeText(b, size) + "       ").substr(0, 7));
        Locate(1, 8);
        Print(std::string(kHeader).append("    Dump I2C EEPR: ").append(HexByte(addr8)));
    } else {
        Print(SizeText(b, size) + "   " + kHeader + "       Dump I2C EEPR: " + HexByte(addr8));
    }
    std::array<int, 16> line{};
    for (int r = 0; r < 16; ++r) {
        const int a = v.win + 16 * r;
        // A line that did not read shows as not read, never as the bytes of another.
        const bool read = I2cPicRdEepr(b, addr8, size, a, 16, line);
        Locate(3 + r, 1);
        Print(HexZ(static_cast<uint32_t>(a), 4) + "   ");
        auto put = [&](int c, const std::string& text) {
            const bool cur = r == v.row && c == v.col;
            Color(cur ? kCursorFg : v.fg, cur ? kCursorBg : v.bg);
            Print(text);
            Color(v.fg, v.bg);
        };
        for (int c = 0; c < 16; ++c) {
            put(c, read ? HexByte(line[c]) : "--");
            Print(" ");
        }
        if (!b.Zqva()) continue;
        Print("   ");
        for (int c = 0; c < 16; ++c)
            put(c, !read ? " " : line[c] >= 33 && line[c] <= 127 ? std::string(1, static_cast<char>(line[c])) : ".");
    }
    Locate(20, 1);
    Print("<C-PU><C-PD> <PU><PD> <Up><Dn> <A><W> <Z> <S><L><T> <Home><End> <Q>");
}

// Reads [start, end] in pieces into a file; nothing is read or written when the range
// leaves the device, and no file is written when a piece did not read (said once).
void SaveRange(const I2cPicBus& b, int addr8, int size, int start, int end, const std::string& file) {
    if (end >= start && !I2cPicEprFits(size, start, int64_t{end} - start + 1)) return;
    std::string bytes;
    std::array<int, kPiece> piece{};
    for (int a = start; a <= end; a += kPiece) {
        const int n = std::min(kPiece, end - a + 1);
        if (!I2cPicRdEepr(b, addr8, size, a, n, piece)) return LinkI2cErrMsg(b.link, b.bus, addr8);
        for (int i = 0; i < n; ++i) bytes += static_cast<char>(piece[i]);
    }
    if (const FileResult r = WriteEprFile(file, bytes); !r)
        ErrMsg("I2CEprDump - Cannot write file: " + file + r.Why());
    else
        FileSavedMsg(file);
}

void SaveZqva(const I2cPicBus& b, int addr8, int size) {
    int start = 0, end = size - 1;
    std::string file, key, message;
    for (;;) {
        int clsFirst = 1;
        FileSel("Save EEPR data          <F1> Start Add 0x" + HexZ(static_cast<uint32_t>(start), 4) +
                    "      <F2> End Add 0x" + HexZ(static_cast<uint32_t>(end), 4),
                "<F3> ExePth", message, "bin", file, 1, key, clsFirst);
        if (key == KeyEsc) return ClsNormal();
        if (key == KeyF1 || key == KeyF2) {
            ClearRow(24);
            std::string text = LineInput(key == KeyF1 ? "  Start Address (hexa):" : "  End Address (hexa):");
            if (!text.empty()) DumpHexAddr(text, key == KeyF1 ? start : end, static_cast<uint32_t>(size - 1));
            continue;
        }
        if (key == KeyF3) {
            ChDir(ProgramDir());
            continue;
        }
        if ((key == KeyEnter || key == KeyIns) && !file.empty()) break;
    }
    if (file.find('.') == std::string::npos) file += ".bin";
    SaveRange(b, addr8, size, start, end, file);
    ClsNormal();
}

void SaveTqva(const I2cPicBus& b, int addr8, int size) {
    ClearRow(23);
    std::string file = LineInput("File name for save data (default ext .BIN):");
    if (file.empty()) return ClsNormal();
    if (!PlainFileName(file)) {
        ErrMsg("I2CEprDump - The file name must stay in the current directory: " + file);
        return ClsNormal();
    }
    if (file.find('.') == std::string::npos) file += ".BIN";
    ClearRow(23);
    // Each address within the device: one past its last byte is refused and the key ends.
    const auto last = static_cast<uint32_t>(size - 1);
    std::string text = LineInput("Start Address (hexa):");
    int start = 0, end = 0;
    if (!DumpHexAddr(text, start, last)) return ClsNormal();
    ClearRow(23);
    text = LineInput("End Address inclusive (hexa):");
    if (!DumpHexAddr(text, end, last)) return ClsNormal();
    SaveRange(b, addr8, size, start, end, file);
    ClsNormal();
}

void Load(const I2cPicBus& b, int addr8, int size) {
    ClearRow(23);
    std::string file, key, message;
    for (;;) {
        int clsFirst = 1;
        FileSel("Select File To Load in EEPR", "", message, "bin", file, 0, key, clsFirst);
        if (key == KeyEsc) return ClsNormal();
        if ((key == KeyEnter || (key == KeyIns && !b.Zqva())) && !file.empty()) break;
    }
    ClsNormal();
    // Its length is shown before the start is asked; the file is read once the start is known,
    // and then only when it fits from there.
    const FileRead look = LookAtFile(file);
    if (!look) {
        ErrMsg(look.status == FileRead::Status::NoFile ? "File " + file + " Not found!"
                                                       : "I2C EEPR - " + FileRefusal(file, look));
        return ClsNormal();
    }
    ClearRow(23);
    Print(" File length:" + EprFileLength(look.length));
    std::string text = LineInput(" -  Start Address for load (hexa):");
    std::string k;
    if (text.empty()) {
        ErrBeep();
        MsgLineWait(23, 12, 15, "Load EEprom Aborted", k, kLoadMsgMs);
    } else {
        if (int start = 0; !DumpHexAddr(text, start, static_cast<uint32_t>(size - 1))) {
        } else if (std::string bytes; ReadEprFile(file, bytes, {"EEPROM", size, start})) {
            MsgLineWait(23, 2, 15, "Load EEprom", k, kLoadMsgMs);
            I2cPicEprLoad(b, addr8, size, start, bytes);
        }
    }
    ClsNormal();
}

// One key of the viewer; false on Q or Esc.
bool ViewKey(const I2cPicBus& b, int& addr8, int& size, View& v, const std::string& key) {
    if (key == "Z") {
        size = size >= 65536 ? 256 : size == 256 ? 16384 : size * 2;
    } else if (key == KeyHome || key == KeyEnd) {
        v.win = key == KeyHome ? 0 : size - kWin;
        v.row = v.col = 0;
    } else if (key == KeyRight) {
        if (++v.col > 15) {
            v.col = 0;
            v.row = (v.row + 1) % 16;
        }
    } else if (key == KeyLeft) {
        if (--v.col < 0) {
            v.col = 15;
            v.row = (v.row + 15) % 16;
        }
    } else if (key == KeyDown) {
        v.row = (v.row + 1) % 16;
    } else if (key == KeyUp) {
        v.row = (v.row + 15) % 16;
    } else if (key == KeyPgDn || key == KeyPgUp) {
        v.win += key == KeyPgDn ? kWin : -kWin;
    } else if (key == KeyX56 || key == KeyCtlPgDn || key == KeyCtlPgUp) {
        v.win += key == KeyCtlPgUp ? -kBigStep : kBigStep;
    } else if (key == "W") {
        // A byte of the EEPROM.
        if (std::array<int, 1> value{}; PromptHexAt(22, 1, "New Data (hexa):", kHex8, value[0]))
            I2cPicWrEepr(b, addr8, size, v.Cursor(), 1, value);
        ClsNormal();
    } else if (key == "A") {
        // An address of the window's 16 bits (one past them would be cut); one past the device
        // takes the window at the device's end, as after every key, and the address taken is
        // said.
        std::string typed;
        if (int a = 0; PromptHexAt(22, 1, "New Address (hexa):", kHex16, a, &typed)) {
            v.col = a & 15;
            v.row = (a & 0xF0) / 16;
            v.win = ClampWindow(a & 0xFF00, size);
            if (v.Cursor() != a) NumberClamped(typed, HexZ(static_cast<uint32_t>(v.Cursor()), 4));
        }
        ClsNormal();
    } else if (key == "S") {
        b.Zqva() ? SaveZqva(b, addr8, size) : SaveTqva(b, addr8, size);
    } else if (key == "L") {
        Load(b, addr8, size);
    } else if (key == "T") {
        I2cEprTest(b, addr8, size);
        ClsNormal();
    } else if (key == "Q" || key == KeyEsc) {
        return false;
    }
    v.win = ClampWindow(v.win, size);
    return true;
}

// Draws the counter of the block being written or read.
void ShowBlock(int n) {
    Locate(1, 72);
    Print(DecZ(n, 4));
}

// Writes every block from fill(); false when a page failed (already shown).
template <class F> bool WriteBlocks(const I2cPicBus& b, int addr8, int size, F fill) {
    std::array<int, kPiece> blk{};
    for (int n = 0; n < size / kPiece; ++n) {
        fill(blk);
        if (!I2cPicWrEepr(b, addr8, size, n * kPiece, kPiece, blk)) return false;
        ShowBlock(n);
    }
    return true;
}

bool TestPresent(const I2cPicBus& b, int addr8) {
    int present = 0;
    I2cPicProbe(b, addr8, present);
    if (!present) AbsentMsg(b.link, "I2C Device (Add=" + HexByte(addr8) + ") not responding!", kAbsentTestMs);
    return present != 0;
}

void FillAndCheck(const I2cPicBus& b, int addr8, int size) {
    Locate(16, 1);
    Print(" Fill EEPROM with random pattern");
    if (!TestPresent(b, addr8)) return;
    const uint32_t seed = static_cast<uint32_t>(std::floor(Timer() * 10)) & 0x7FFF;
    Randomize(seed);
    auto random = [](std::array<int, kPiece>& blk) {
        for (int& x : blk) x = Rnd15() >> 7; // floor(draw x 256), draw in [0, 1)
    };
    if (!WriteBlocks(b, addr8, size, random)) return;
    Locate(18, 1);
    Print(" Check EEPROM content");
    Randomize(seed);
    int errors = 0;
    std::array<int, kPiece> blk{};
    // Bytes that were not read are neither right nor wrong: a block not read ends the check
    // failed with no count, never one made of bytes the device did not give.
    bool allRead = true;
    for (int n = 0; n < size / kPiece; ++n) {
        allRead = I2cPicRdEepr(b, addr8, size, n * kPiece, kPiece, blk);
        if (!allRead) {
            LinkI2cErrMsg(b.link, b.bus, addr8);
            break;
        }
        for (int x : blk) errors += x != Rnd15() >> 7;
        ShowBlock(n);
    }
    Locate(20, 1);
    if (allRead && errors == 0) {
        Print(" EEPROM OK");
    } else {
        Print(" Number of error:" + (allRead ? DecStrSp(errors) : " ----"));
        ErrBeep();
    }
    // Either result stays on the screen until the technician has seen it.
    Print(" Press any key to continue");
    std::string key;
    WaitKey(key);
}

void Clear(const I2cPicBus& b, int addr8, int size) {
    Locate(16, 1);
    Print(" Clear EEPROM with FF");
    if (!TestPresent(b, addr8)) return;
    WriteBlocks(b, addr8, size, [](std::array<int, kPiece>& blk) { blk.fill(0xFF); });
}
} // namespace

void I2cEprView(const I2cPicBus& b, int& addr8, int& size) {
    ClsNormal();
    int present = 0;
    I2cPicProbe(b, addr8, present);
    if (!present)
        return AbsentMsg(b.link, "I2CEprDump - I2C Device (Add=" + HexByte(addr8) + ") not responding!",
                         kAbsentViewMs);
    View v;
    v.fg = CurFg();
    v.bg = CurBg();
    for (;;) {
        // A size from elsewhere that the viewer cannot page through is taken as the
        // smallest device.
        if (size < kWin) size = kWin;
        DrawView(b, addr8, size, v);
        std::string key;
        WaitKey(key);
        if (!ViewKey(b, addr8, size, v, UCaseKey(key))) return;
    }
}

void I2cEprTest(const I2cPicBus& b, int& addr8, int& size) {
    if (size == 0) size = 32768;
    static const char* const kSizes[] = {"    <1>  Size 8KB", "    <2>  Size 16KB", "    <3>  Size 32KB",
                                         "    <4>  Size 64KB"};
    for (;;) {
        ClsNormal();
        Locate(1, 1);
        Print(" TEST EEPROM       I2C Add:" + HexByte(addr8) + "   -> Content of EEPROM will be lost!");
        Locate(2, 1);
        Print(" ------------");
        Locate(4, 1);
        Print("    <0>  Size 256B            Current Size: " + DecZ(size / 1024, 2) + "KB");
        for (int i = 0; i < 4; ++i) {
            Locate(5 + i, 1);
            Print(kSizes[i]);
        }
        Locate(10, 1);
        Print("    <T>  Check EEPROM");
        Locate(11, 1);
        Print("    <C>  Clear EEPROM");
        Locate(13, 1);
        Print(" <ELSE>  Abort");
        std::string key;
        WaitKey(key);
        key = UCaseKey(key);
        if (key.size() == 1 && key[0] >= '0' && key[0] <= '4') {
            size = key[0] == '0' ? 256 : 8192 << (key[0] - '1');
        } else if (key == "T") {
            FillAndCheck(b, addr8, size);
        } else if (key == "C") {
            Clear(b, addr8, size);
        } else if (key == "Q" || key == KeyEsc) {
            ClsNormal();
            return;
        }
    }
}

void Zqva_I2CEprDump(int& Sx, int& bus, int& addr8, int& size) {
    I2cEprView(ZqBus(Sx, bus), addr8, size);
}

void Tqva_I2CEprDump(int& addr8, int& size) {
    I2cEprView(TqBus(), addr8, size);
}

void Zqva_I2C_TstEepr(int& Sx, int& bus, int& addr8, int& size) {
    I2cEprTest(ZqBus(Sx, bus), addr8, size);
}

void Tqva_I2C_TstEepr(int& addr8, int& size) {
    I2cEprTest(TqBus(), addr8, size);
}

} // namespace k7q
