#include "module/spitool.h"

#include "hwaccess/failrule.h"
#include "hwaccess/ifuart.h"
#include "module/i2ceepr.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/random.h"
#include "platform/spi.h"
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
#include <vector>

namespace k7q {

namespace {
constexpr int kCmdWrStatus = 0x01, kCmdProgram = 0x02, kCmdRead = 0x03, kCmdWrDis = 0x04, kCmdRdStatus = 0x05,
              kCmdWrEna = 0x06, kCmdRdId = 0x9F, kCmdErase = 0xD8;
constexpr int kFlashSpace = 0x1000000; // 24-bit addresses
constexpr int kEeprSpace = 0x10000;    // 16-bit addresses
constexpr int kTestBlock = 128;
constexpr int kAutoBlocks = 10;

// A transfer can be tried at all: the local route and a unit with an SPI path. A
// routine of many transfers asks once, so that a refusal is reported once.
bool SpiUp(int& Sx) {
    if ((Sx & 0xFF) == 0 && CurrentSpi()) return true;
    std::array<int, 1> none{};
    return SPI(Sx, 0, 0, none);
}

// Whether a device answers at all: with none the data line floats high and the status
// register reads 0xFF, which no device shows (its reserved bits read 0).
bool SpiAnswers(int& Sx) {
    int status = 0;
    return SpiRdStatus(Sx, status) && status != 0xFF;
}

// The module a message about its SPI device names: " - Module A".
std::string ModuleText(int Sx) {
    return std::string(" - Module ") + static_cast<char>('A' + (Sx >> 8 & 7));
}

// A device that does not answer, or no longer does: said once per action for its module.
void NotRespondingMsg(int Sx, const std::string& text) {
    ModuleMsg(Sx, text + ModuleText(Sx));
}

// The device is asked again after each piece of a stream of reads: a device that stopped in
// the middle gives 0xFF from then on, and the piece just read may hold some of it. False,
// with the message, when it no longer answers.
bool StillAnswers(int& Sx, const std::string& text) {
    if (SpiAnswers(Sx)) return true;
    NotRespondingMsg(Sx, text);
    return false;
}

// A device that stopped answering while busy would read busy for good (0xFF): it is no
// longer there, which is not a time-out.
bool BusyPoll(int& Sx, const char* routine) {
    int status = 0;
    for (int n = 0; n < kSpiPollReads; ++n) {
        if (!SpiRdStatus(Sx, status)) return false;
        if (status == 0xFF) {
            NotRespondingMsg(Sx, std::string(routine) + " - SPI device not responding");
            return false;
        }
        if (!(status & 1)) return true;
    }
    ModuleMsg(Sx, std::string(routine) + " time out!");
    return false;
}

bool Read(int& Sx, int nAddr, int address, int count, std::span<int> data) {
    if (count < 0 || static_cast<size_t>(std::max(count, 1 + nAddr)) > data.size()) {
        ErrMsg(std::string(nAddr == 3 ? "SpiRd_Add24" : "SpiRd_Add16") +
               " - Invalid count: " + DecStr(count));
        return false;
    }
    data[0] = kCmdRead;
    for (int i = 0; i < nAddr; ++i) data[1 + i] = address >> (8 * (nAddr - 1 - i)) & 0xFF;
    return SPI(Sx, 1 + nAddr, count, data);
}

bool Program(int& Sx, const char* routine, int nAddr, int page, int address, int count, std::span<int> data) {
    const int head = 1 + nAddr;
    if (count < 1 || count > page || (address & (page - 1)) + count > page ||
        static_cast<size_t>(count + head) > data.size()) {
        ErrMsg(std::string(routine) + " - Invalid address/count: 0x" + Hex(static_cast<uint32_t>(address)) +
               "/" + DecStr(count));
        return false;
    }
    if (!SpiWrEna(Sx)) return false;
    std::copy_backward(data.begin(), data.begin() + count, data.begin() + count + head);
    data[0] = kCmdProgram;
    for (int i = 0; i < nAddr; ++i) data[1 + i] = address >> (8 * (nAddr - 1 - i)) & 0xFF;
    if (!SPI(Sx, count + head, 0, data)) return false;
    return BusyPoll(Sx, routine);
}

// The whole file for the device's addresses from start, or false with the routine's message:
// a file that would run past the device's end is refused unread, its length measured against
// the room left.
bool FileFromStart(const char* routine, const std::string& file, const DeviceRoom& room, std::string& bytes) {
    const FileRead r = ReadFileForDevice(file, bytes, room);
    if (r.status == FileRead::Status::NoFile)
        ErrMsg(std::string(routine) + " Error - File not found: " + file);
    else if (!r)
        ErrMsg(std::string(routine) + " Error - " + FileRefusal(file, r));
    return static_cast<bool>(r);
}

// The same for a file to load, which must hold something.
bool LoadableFile(const char* routine, const std::string& file, const DeviceRoom& room, std::string& bytes) {
    if (!FileFromStart(routine, file, room, bytes)) return false;
    if (bytes.empty()) {
        ErrMsg(std::string(routine) + " Error - File empty: " + file);
        return false;
    }
    return true;
}

// Protection off, then each sector erased as the load first enters it and the bytes
// programmed in pieces that never cross a page; protection back on whatever happened.
bool FlashLoad(int& Sx, const std::string& bytes, int start) {
    bool ok = SpiWrStatus(Sx, 0);
    int a = start, lastSector = -1;
    std::array<int, kSpiLoadChunk + 4> buf{};
    for (size_t i = 0; ok && i < bytes.size();) {
        const int sector = a / kSpiSector;
        if (sector != lastSector) {
            Locate(23, 1);
            Print(" Erase sector: " + HexZ(static_cast<uint32_t>(sector * kSpiSector), 6));
            ok = SpiErase(Sx, sector * kSpiSector);
            lastSector = sector;
            if (!ok) break;
        }
        const int n = std::min(
            {kSpiLoadChunk, kSpiFlashPage - (a & (kSpiFlashPage - 1)), static_cast<int>(bytes.size() - i)});
        for (int k = 0; k < n; ++k) buf[k] = static_cast<unsigned char>(bytes[i + k]);
        ok = SpiWrPg_Add24(Sx, a, n, buf);
        a += n;
        i += n;
    }
    const bool restored = SpiWrStatus(Sx, kSpiProtectAll);
    return ok && restored;
}

bool EeprLoad(int& Sx, const std::string& bytes, int start) {
    bool ok = SpiWrStatus(Sx, 0);
    int a = start;
    std::array<int, kSpiEeprPage + 3> buf{};
    for (size_t i = 0; ok && i < bytes.size();) {
        const int n = std::min(kSpiEeprPage - (a & (kSpiEeprPage - 1)), static_cast<int>(bytes.size() - i));
        for (int k = 0; k < n; ++k) buf[k] = static_cast<unsigned char>(bytes[i + k]);
        ok = SpiWrPg_Add16(Sx, a, n, buf);
        a += n;
        i += n;
    }
    const bool restored = SpiWrStatus(Sx, kSpiProtectAll);
    return ok && restored;
}

// Bytes first to last (inclusive) into a new file; a read that fails leaves no file.
void SaveRange(int& Sx, bool flash, int first, int last, const std::string& file) {
    const int space = flash ? kFlashSpace : kEeprSpace;
    const char* routine = flash ? "SpiFlashDump" : "SpiEeprDump";
    if (first < 0 || last >= space || (last >= first && first >= space)) {
        ErrMsg(std::string(routine) + " - Invalid range: 0x" + Hex(static_cast<uint32_t>(first)) + "-0x" +
               Hex(static_cast<uint32_t>(last)));
        return;
    }
    // The 0xFF of a device that does not answer is no contents, from the start or from the
    // piece at which it stopped: nothing of it is saved.
    const std::string stopped =
        std::string(routine) + " - SPI device not responding, file not saved: " + file;
    if (!StillAnswers(Sx, stopped)) return;
    std::vector<char> bytes;
    std::array<int, kSpiLoadChunk + 4> buf{};
    for (int a = first; a <= last;) {
        const int n = std::min(kSpiLoadChunk, last - a + 1);
        const bool ok = flash ? SpiRd_Add24(Sx, a, n, buf) : SpiRd_Add16(Sx, a, n, buf);
        if (!ok || !StillAnswers(Sx, stopped)) return;
        for (int k = 0; k < n; ++k) bytes.push_back(static_cast<char>(buf[k]));
        a += n;
    }
    if (const FileResult r = DumpWriteFile(file, bytes); !r)
        ErrMsg(std::string(routine) + " - Cannot write file: " + file + r.Why());
    else
        FileSavedMsg(file);
}

// The sequence of the flash test: the same seed gives the same bytes.
void TestBytes(std::array<int, kTestBlock + 4>& buf) {
    for (int k = 0; k < kTestBlock; ++k) buf[k] = Rnd15() >> 7; // floor(draw x 256)
}

std::vector<int> BlockOffsets(int blocks) {
    std::vector<int> off;
    if (blocks == 0) {
        off.push_back(0);
        for (int step = kTestBlock; static_cast<int>(off.size()) < kAutoBlocks; step *= 2)
            off.push_back(step);
    } else {
        for (int b = 0; b < blocks; ++b) off.push_back(b * kTestBlock);
    }
    return off;
}

// ---- Dump screens ---------------------------------------------------------------------

struct DumpKind {
    bool flash;
    const char* title;
    int space;
};

void DumpDraw(int& Sx, const DumpKind& k, int base, int row, int col) {
    ClsNormal();
    Color(13);
    Locate(1, 1);
    Print(k.title);
    Color(15);
    // A device that does not answer reads 0xFF everywhere: nothing of it is shown, and it is
    // said once.
    int status = 0;
    const bool answers = SpiRdStatus(Sx, status) && status != 0xFF;
    const std::string stopped = std::string(k.title) + " - SPI device not responding";
    if (!answers) NotRespondingMsg(Sx, stopped);
    auto h2 = [&](int v) { return HexZOr(answers, static_cast<uint32_t>(v), 2); };
    if (k.flash) {
        int man = 0, type = 0, cap = 0;
        if (answers) SpiRdId(Sx, man, type, cap);
        Print("   Man:" + h2(man) + " Type:" + h2(type) + " Size:" + h2(cap));
    }
    Print("    Status Reg:" + h2(status));
    Locate(2, 9);
    Print("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F");
    std::array<int, 20> buf{};
    bool ok = answers;
    for (int r = 0; r < 16; ++r) {
        const int a = base + 16 * r;
        // A device that stops part-way leaves the rows from there not read.
        if (ok)
            ok = (k.flash ? SpiRd_Add24(Sx, a, 16, buf) : SpiRd_Add16(Sx, a, 16, buf)) &&
                 StillAnswers(Sx, stopped);

        Color(15);
        Locate(r + 3, 1);
        Print(HexZ(static_cast<uint32_t>(a), k.flash ? 6 : 4));
        Locate(r + 3, 9);
        for (int c = 0; c < 16; ++c) {
            Color(r == row && c == col ? 10 : 7);
            Print(HexZOr(ok, static_cast<uint32_t>(buf[c]), 2) + " ");
        }
    }
    Color(14);
    Locate(20, 1);
    Print("<PU><PD> 100  <C-PU><S-F3> 1000  <S-F2><S-F4> 10000  <Home><End> <A> Address");
    Locate(21, 1);
    Print("<S> Save Data  <L> Load Data  <Q> Quit");
    Color(7);
}

// The EEPROM screen's names are typed; they stay in the current directory.
bool TypedName(const std::string& prompt, std::string& name) {
    name = Trim(DumpRow23Prompt(prompt));
    if (name.empty()) return false;
    if (name.find('.') == std::string::npos) name += ".BIN";
    if (DumpPlainName(name)) return true;
    ErrMsg("SpiEeprDump - Invalid file name: " + name);
    return false;
}

void DumpSaveKey(int& Sx, const DumpKind& k, std::string& file) {
    if (k.flash) {
        DumpSaveDialog(
            "Select File to Save Flash", k.space, file,
            [&](int first, int last, const std::string& name) { SaveRange(Sx, true, first, last, name); });
        return;
    }
    std::string name;
    if (!TypedName("File name for save data (default ext .BIN):", name)) return;
    const auto last = static_cast<uint32_t>(k.space - 1);
    std::string a = DumpRow23Prompt(" Start Address (hexa):");
    int first = 0, end = 0;
    if (Trim(a).empty() || !DumpHexAddr(a, first, last)) return;
    std::string b = DumpRow23Prompt(" End Address inclusive (hexa):");
    if (Trim(b).empty() || !DumpHexAddr(b, end, last)) return;
    SaveRange(Sx, false, first, end, name);
}

void DumpLoadKey(int& Sx, const DumpKind& k, std::string& file) {
    std::string name;
    if (k.flash) {
        std::string message, key;
        int clsFirst = 1;
        FileSel("Select File To Load in Flash", "", message, "bin", file, 0, key, clsFirst);
        if (key != KeyEnter || file.empty()) return;
        name = file;
    } else if (!TypedName("File name for load data (default ext .BIN):", name)) {
        return;
    }
    std::string a = DumpRow23Prompt("Start Address for load (hexa):");
    int start = 0;
    if (Trim(a).empty() || !DumpHexAddr(a, start, static_cast<uint32_t>(k.space - 1))) return;
    if (k.flash) {
        SpiLd(Sx, name, start, 0);
        return;
    }
    std::string bytes;
    if (LoadableFile("SpiEeprDump", name, {"EEPROM", kEeprSpace, start}, bytes)) EeprLoad(Sx, bytes, start);
}

void DumpScreen(int& Sx, const DumpKind& k) {
    if (!SpiUp(Sx)) return;
    int base = 0, row = 0, col = 0;
    std::string file;
    for (;;) {
        DumpDraw(Sx, k, base, row, col);
        Locate(23, 1);
        std::string key;
        WaitKey(key);
        const std::string u = UCaseKey(key);
        if (u == "Q" || key == KeyEsc) return;
        if (DumpMoveKey(key, k.space, base, row, col)) {
            // the cursor or the page moved
        } else if (key == KeyX57) {
            base += 0x10000;
        } else if (key == KeyX55) {
            base -= 0x10000;
        } else if (u == "A") {
            const std::string t = DumpRow23Prompt("New Address (hexa):");
            if (int v = 0; !Trim(t).empty() && DumpHexVal(t, v, static_cast<uint32_t>(k.space - 1))) {
                base = v & ~0xFF;
                row = (v & 0xF0) >> 4;
                col = v & 0xF;
            }
        } else if (u == "S") {
            DumpSaveKey(Sx, k, file);
        } else if (u == "L") {
            DumpLoadKey(Sx, k, file);
        }
        base = std::clamp(base, 0, k.space - 256);
    }
}

} // namespace

// ---- Transfers --------------------------------------------------------------------------

bool SPI(int& Sx, int nwr, int nrd, std::span<int> data) {
    SpiBus* bus = CurrentSpi();
    if ((Sx & 0xFF) != 0 || !bus) {
        SxRefused("SPI", Sx);
        return false;
    }
    if (nwr < 0 || nrd < 0 || static_cast<size_t>(std::max(nwr, nrd)) > data.size()) {
        ErrMsg("SPI - Invalid count: " + DecStr(nwr) + "/" + DecStr(nrd));
        return false;
    }
    std::vector<uint8_t> out(nwr), in(nrd);
    for (int i = 0; i < nwr; ++i) out[i] = static_cast<uint8_t>(data[i]);
    bus->SpiXfer(Sx >> 8 & 0xF, Sx >> 12 & 0xF, out, in);
    for (int i = 0; i < nrd; ++i) data[i] = in[i];
    return true;
}

bool SpiRdId(int& Sx, int& manufacturer, int& type, int& capacity) {
    std::array<int, 3> d{kCmdRdId};
    if (!SPI(Sx, 1, 3, d)) return false;
    manufacturer = d[0];
    type = d[1];
    capacity = d[2];
    return true;
}

bool SpiRdStatus(int& Sx, int& status) {
    std::array<int, 1> d{kCmdRdStatus};
    if (!SPI(Sx, 1, 1, d)) return false;
    status = d[0];
    return true;
}

bool SpiWrEna(int& Sx) {
    std::array<int, 1> d{kCmdWrEna};
    return SPI(Sx, 1, 0, d);
}

bool SpiWrDis(int& Sx) {
    std::array<int, 1> d{kCmdWrDis};
    return SPI(Sx, 1, 0, d);
}

bool SpiWrStatus(int& Sx, int value) {
    if (!SpiWrEna(Sx)) return false;
    std::array<int, 2> d{kCmdWrStatus, value & 0xFF};
    if (!SPI(Sx, 2, 0, d)) return false;
    return BusyPoll(Sx, "SpiWrStatus");
}

bool SpiRd_Add24(int& Sx, int address, int count, std::span<int> data) {
    return Read(Sx, 3, address, count, data);
}

bool SpiRd_Add16(int& Sx, int address, int count, std::span<int> data) {
    return Read(Sx, 2, address, count, data);
}

bool SpiWrPg_Add24(int& Sx, int address, int count, std::span<int> data) {
    return Program(Sx, "SpiWrPg_Add24", 3, kSpiFlashPage, address, count, data);
}

bool SpiWrPg_Add16(int& Sx, int address, int count, std::span<int> data) {
    if (!Program(Sx, "SpiWrPg_Add16", 2, kSpiEeprPage, address, count, data)) return false;
    return SpiWrDis(Sx);
}

bool SpiErase(int& Sx, int address) {
    if (!SpiWrEna(Sx)) return false;
    std::array<int, 4> d{kCmdErase, address >> 16 & 0xFF, address >> 8 & 0xFF, address & 0xFF};
    if (!SPI(Sx, 4, 0, d)) return false;
    return BusyPoll(Sx, "SpiErase");
}

// ---- Screens, loads and tests -------------------------------------------------------------

void SpiFlashDump(int& Sx) {
    DumpScreen(Sx, {true, "Dump SPI FLASH", kFlashSpace});
}

void SpiEeprDump(int& Sx) {
    DumpScreen(Sx, {false, "Dump SPI 16-bit EEPR", kEeprSpace});
}

bool SpiLd(int& Sx, const std::string& file, int start, int swap) {
    if (swap == 1) {
        ErrMsg("SpiLd with swap not available!");
        return false;
    }
    std::string bytes;
    if (!LoadableFile("SpiLd", file, {"flash", kFlashSpace, start}, bytes)) return false;
    Locate(24, 1);
    Print(" File length:" + DecStr(static_cast<int>(bytes.size())));
    if (!SpiUp(Sx)) return false;
    return FlashLoad(Sx, bytes, start);
}

void SpiVerify(int& Sx, const std::string& file, int start, int swap, int quiet, int& errors) {
    errors = -1;
    if (swap == 1) {
        ErrMsg("SpiVerify with swap not available!");
        return;
    }
    std::string bytes;
    if (!FileFromStart("SpiVerify", file, {"flash", kFlashSpace, start}, bytes)) return;
    if (!SpiUp(Sx)) return;
    // Bytes of a device that does not answer would compare as 0xFF: no verify at all, and
    // when it stops part-way no count of what it gave.
    const std::string stopped = "SpiVerify Error - SPI device not responding";
    if (!StillAnswers(Sx, stopped)) return;
    int n = 0;
    std::array<int, kSpiLoadChunk + 4> buf{};
    for (size_t i = 0; i < bytes.size(); i += kSpiLoadChunk) {
        const int count = static_cast<int>(std::min<size_t>(kSpiLoadChunk, bytes.size() - i));
        const int a = (start + static_cast<int>(i)) & (kFlashSpace - 1);
        if (!SpiRd_Add24(Sx, a, count, buf) || !StillAnswers(Sx, stopped)) return;
        for (int k = 0; k < count; ++k) {
            const int want = static_cast<unsigned char>(bytes[i + k]);
            if (buf[k] == want) continue;
            if (n++ == 0 && !quiet)
                ErrMsg("SpiVerify Data not match: Add=0x" + HexZ(static_cast<uint32_t>(a + k), 6) + " Dr=0x" +
                       HexZ(static_cast<uint32_t>(buf[k]), 2) + " Dw=0x" +
                       HexZ(static_cast<uint32_t>(want), 2) + " ");
        }
    }
    errors = n;
    if (n != 0 && !quiet) ErrMsg("SpiVerify Compare failure - Nbr of error:" + DecStr(n));
}

int SpiFlashTst(int& Sx, int nSec64K, int blocks, int quiet, int& badSectors) {
    badSectors = 0;
    if (nSec64K < 1 || nSec64K > kFlashSpace / kSpiSector || blocks < 0 || blocks > kSpiSector / kTestBlock) {
        ErrMsg("SpiFlashTst - Invalid sectors/blocks: " + DecStr(nSec64K) + "/" + DecStr(blocks));
        return std::max(nSec64K, 1);
    }
    const uint32_t seed = static_cast<uint32_t>(std::floor(Timer() * 100)) & 0x7FFF;
    const double t0 = Timer();
    const std::vector<int> offsets = BlockOffsets(blocks);
    if (!quiet) {
        PrintLn("Test SPI FLASH:      nSec64K=" + DecStr(nSec64K) +
                "   n128_per_Sec64k=" + (blocks ? DecStr(blocks) : std::string("Auto 10x128")));
        Print(" Write sector:");
    }
    if (!SpiUp(Sx)) return nSec64K;
    const std::string stopped = "SpiFlashTst - SPI device not responding";
    std::array<int, kTestBlock + 4> buf{};
    Randomize(seed);
    // A write that fails ends the writing: the chip no longer takes commands. The sector it
    // failed in is bad when the chip still answers (a program or erase that never ended); the
    // sectors after it were never written, and none is tested once the chip stopped answering.
    int written = 0, tested = nSec64K;
    bool ok = SpiWrStatus(Sx, 0) || (tested = 0, false);
    for (int s = 0; ok && s < nSec64K; ++s) {
        if (!quiet) Print(" " + DecStr(s));
        ok = SpiErase(Sx, s * kSpiSector);
        for (size_t b = 0; ok && b < offsets.size(); ++b) {
            TestBytes(buf);
            ok = SpiWrPg_Add24(Sx, s * kSpiSector + offsets[b], kTestBlock, buf);
        }
        if (ok)
            written = s + 1;
        else
            tested = SpiAnswers(Sx) ? s + 1 : s;
    }
    SpiWrStatus(Sx, kSpiProtectAll);
    if (!quiet) {
        PrintLn();
        Print(" Verify sector:");
    }
    Randomize(seed);
    for (int s = 0; s < nSec64K; ++s) {
        bool bad = s >= written && s < tested;
        for (size_t b = 0; b < offsets.size(); ++b) {
            // Every block draws its bytes, so a bad sector leaves the next ones in step.
            TestBytes(buf);
            std::array<int, kTestBlock + 4> got{};
            if (bad || s >= tested) continue;
            // A chip that stopped answering leaves this sector and the rest not tested.
            if (!SpiRd_Add24(Sx, s * kSpiSector + offsets[b], kTestBlock, got) ||
                !StillAnswers(Sx, stopped)) {
                tested = s;
                continue;
            }
            for (int k = 0; k < kTestBlock; ++k) bad = bad || got[k] != buf[k];
        }
        badSectors += bad && s < tested;
        if (!quiet) {
            if (s < tested) {
                Color(bad ? 12 : 10);
                Print(" " + DecStr(s));
            } else {
                Color(8);
                Print(" " + std::string(DecStr(s).size(), '-'));
            }
        }
    }
    const int untested = nSec64K - tested;
    if (quiet) return untested;
    Color(7);
    PrintLn();
    double secs = Timer() - t0;
    if (secs < 0) secs += 86400;
    PrintLn(" Test Time: " + DecStr(static_cast<int>(secs)));
    if (badSectors) {
        Color(12);
        PrintLn(" Number of Bad 64K Sector:" + DecStr(badSectors));
    }
    if (untested) {
        Color(14);
        PrintLn(" Number of 64K Sector not tested:" + DecStr(untested));
    } else if (!badSectors) {
        Color(10);
        PrintLn(" Check Flash All Ok");
    }
    Color(7);
    return untested;
}

void SpiEraseSec(int& Sx, int nSec64K, int quiet) {
    if (!SpiUp(Sx)) return;
    bool ok = SpiWrStatus(Sx, 0);
    for (int s = 0; ok && s < nSec64K; ++s) {
        if (!quiet) Print(" " + DecStr(s));
        ok = SpiErase(Sx, s * kSpiSector);
    }
    SpiWrStatus(Sx, kSpiProtectAll);
    if (!quiet) PrintLn();
}

void SpiFlashChk(int& Sx, int nSec64K, int blocks, int erase, int lineMode) {
    int bad = 0;
    std::string key;
    if (lineMode != 1) {
        const int untested = SpiFlashTst(Sx, nSec64K, blocks, 0, bad);
        if (bad == 0 && untested == 0 && erase == 1) {
            Print(" Erase Flash:");
            SpiEraseSec(Sx, nSec64K, 0);
        }
        PressAnyKey();
        return;
    }
    MsgLine(0, 24, 1, 15,
            "Check SPI FLash R/W  Sx=" + HexZ(static_cast<uint32_t>(Sx), 3) +
                "  Size=" + DecStr(nSec64K * 64) + "KB");
    const int untested = SpiFlashTst(Sx, nSec64K, blocks, 1, bad);
    MsgLine(1, 24, 1, 15, "");
    // A chip that stopped answering has had its message: what it did not give is no verdict.
    if (untested != 0) return;
    if (bad != 0) {
        ErrBeep();
        MsgLineWait(24, 12, 15, "Check SPI Failure - Nbr of Bad 64K: " + DecStr(bad), key, 0);
    } else if (erase == 1) {
        MsgLine(0, 24, 2, 15, "SPI Flash OK  - Erase in progress");
        SpiEraseSec(Sx, nSec64K, 1);
        MsgLine(1, 24, 2, 15, "");
    } else {
        MsgLineWait(24, 2, 15, "SPI Flash OK", key, 1000);
    }
}

void QZ27x_SpiTstMenu(int& Sx) {
    std::string verifyFile;
    int nSec = 4, erase = 0;
    for (;;) {
        ClsNormal();
        Color(13);
        Locate(1, 1);
        Print("SPI Test Menu");
        Color(15);
        const std::pair<int, std::string> lines[] = {
            {3, "<X> Sx value.........: " + HexZ(static_cast<uint32_t>(Sx), 4)},
            {5, "<U> Dump SPI Flash (24-bit address)"},
            {6, "<1> Dump SPI EEPROM (16-bit address)"},
            {7, "<V> Verify Flash with a file"},
            {9, "<N> Nbr of 64K Sector: " + DecStr(nSec) + " (" + DecStr(nSec * 64) + "KB)"},
            {10, "<E> Erase after test.: " + std::string(erase ? "YES" : "NO ")},
            {12, "<F> Fast test (Auto 10x128 per sector)"},
            {13, "<A> Full test (every byte)"},
            {15, "<Q> Quit"},
        };
        for (const auto& [row, text] : lines) {
            Locate(row, 2);
            Print(text);
        }
        HotKeysBracketed(3, 2, "X U1V NE FA Q", 14, gBgColor);
        Color(7);
        Locate(23, 1);
        std::string key;
        WaitKey(key);
        const std::string u = UCaseKey(key);
        if (u == "Q" || key == KeyEsc) return;
        if (u == "X") {
            const std::string t = DumpRow23Prompt(" Sx value");
            if (!Trim(t).empty()) DumpHexVal(t, Sx, kSxMax);
        } else if (u == "U") {
            SpiFlashDump(Sx);
        } else if (u == "1") {
            SpiEeprDump(Sx);
        } else if (u == "V") {
            std::string message, k;
            int clsFirst = 1;
            FileSel("Select File for Verify", "", message, "bin", verifyFile, 0, k, clsFirst);
            if (k == KeyEnter && !verifyFile.empty()) {
                int errors = 0;
                SpiVerify(Sx, verifyFile, 0, 0, 1, errors);
                if (errors > 0)
                    ErrMsg("Verify Failure - Tner =" + DecStr(errors));
                else if (errors == 0)
                    MsgLineWait(24, 2, 15, " Verify OK", k, 1000);
            }
        } else if (u == "N") {
            const std::string t = Trim(DumpRow23Prompt("Select number of 64K Sector:"));
            if (!t.empty()) {
                const int v = CIntRound(Val(t));
                if (v >= 1 && v <= kFlashSpace / kSpiSector)
                    nSec = v;
                else
                    ErrMsg("Number of 64K Sector out of range (1 to 256): " + t);
            }
        } else if (u == "E") {
            erase = !erase;
        } else if (u == "F" || u == "A") {
            ClsNormal();
            SpiFlashChk(Sx, nSec, u == "F" ? 0 : kSpiSector / kTestBlock, erase, 0);
        }
    }
}

} // namespace k7q
