#include "baseboard/hpsmem.h"

#include "baseboard/tbentry.h"
#include "hwaccess/dpr.h"
#include "hwaccess/dprcmd.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "state/globals.h"
#include "ui/filesel.h"
#include "ui/msgline.h"
#include "ui/numentry.h"
#include "ui/numtext.h"
#include "ui/textparse.h"
#include "ui/viewer.h"

#include <array>
#include <cstdio>
#include <fstream>

namespace k7q {

namespace {

constexpr int kBurstMax = 256;      // the most one bus block read returns
constexpr int kBusMode32Hps = 6;    // 32-bit accesses, bit 2: the processor's space
constexpr int kViewBytes = 0x200;   // bytes the editor shows
constexpr int kFileBurst = 256;     // save and load move whole 256-byte blocks
constexpr int kPromptRow = 23;

bool CountFits(const char* who, int count, size_t room) {
    if (count >= 0 && static_cast<size_t>(count) <= room) return true;
    ErrMsg(std::string(who) + " - Invalid byte count: " + DecStr(count));
    return false;
}

// Chroma lines 0 .. hl-1 of the buffer at base go to plane lines 2i and 2i + 1.
template <class Plane> void ReadChroma(Plane& plane, int hp, int hl, uint32_t base, int interpolate,
                                       std::span<int> line) {
    uint32_t a = base;
    for (int i = 0; i < hl; ++i) {
        Hps_RdBurst(a, hp, line);
        for (int s = 0; s < hp; ++s) plane[2 * i][s] = plane[2 * i + 1][s] = static_cast<int16_t>(line[s] * 4);
    }
    if (interpolate != 1) return;
    for (int i = 0; i + 1 < hl; ++i) {
        for (int s = 0; s < hp; ++s) {
            const int a8 = plane[2 * i + 1][s] / 4;
            const int b8 = plane[2 * i + 2][s] / 4;
            plane[2 * i + 1][s] = static_cast<int16_t>((3 * a8 + b8 + 2) / 4 * 4);
            plane[2 * i + 2][s] = static_cast<int16_t>((a8 + 3 * b8 + 2) / 4 * 4);
        }
    }
}

std::string PromptRow23(const std::string& prompt) {
    Locate(kPromptRow, 1);
    Color(10, 0);
    std::string line = LineInput(prompt);
    Color(7, 0);
    return line;
}

// Esc ends with false; Enter or Ins with a name goes on; anything else asks again.
bool ChooseFile(const std::string& title, int mode, std::string& file, std::string& key) {
    for (;;) {
        std::string message;
        int cls = 1;
        FileSel(title, "", message, "Bin", file, mode, key, cls);
        if (key == KeyEsc) return false;
        if ((key == KeyEnter || key == KeyIns) && !file.empty()) return true;
    }
}

void SaveToFile(uint32_t address, uint32_t high, uint32_t& saveLen, std::string& file, std::string& key) {
    Locate(kPromptRow, 1);
    Color(10, 0);
    Print("Nbr of byte to save from current address in hexa [" + Hex(saveLen) + "]? ");
    const std::string entry = LineInput("");
    Color(7, 0);
    if (!entry.empty()) saveLen = HexVal(entry) & ~0xFFu;
    const int64_t first = address & ~0xFFu;
    int64_t last = (static_cast<int64_t>(address) + saveLen - 1) & ~int64_t{0xFF};
    // Never past the top of the range the editor was opened on.
    if (last > static_cast<int64_t>(high & ~0xFFu)) last = high & ~0xFFu;
    if (!ChooseFile("Save HPS data to file", 1, file, key)) return;
    Cls();
    Print("Save from 0x" + Hex(static_cast<uint32_t>(first)) + " To 0x" +
          Hex(static_cast<uint32_t>(last + 255)) + " in file " + file);
    const std::string path = NativePath(file);
    std::remove(path.c_str());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        ErrMsg("Cannot write file " + file);
        Cls();
        return;
    }
    std::array<int, kFileBurst> bytes{};
    for (int64_t b = first; b <= last; b += kFileBurst) {
        const auto ba = static_cast<uint32_t>(b);
        if ((ba & 0xFFFF) == 0) {
            Locate(1, 71);
            Print(HexZ(ba, 8));
        }
        Hps_RdBytes(kFileBurst, ba, bytes);
        std::array<char, kFileBurst> raw{};
        for (int i = 0; i < kFileBurst; ++i) raw[i] = static_cast<char>(bytes[i] & 0xFF);
        out.write(raw.data(), kFileBurst);
        // Only an Esc is taken: other keys typed meanwhile stay for the editor.
        if (PeekKey() == KeyEsc) {
            Inkey();
            break;
        }
    }
    out.close();
    Cls();
}

void LoadFromFile(uint32_t low, uint32_t high, std::string& file, std::string& key) {
    std::string e = PromptRow23("Load BIN File, Sta Add byte - Managed by 256 byte burst (hexa)");
    if (e.empty()) return;
    const uint32_t start = HexVal(e) & ~0xFFu;
    e = PromptRow23("Load BIN File, End Add byte - Managed by 256 byte burst (hexa)");
    if (e.empty()) return;
    const uint32_t end = HexVal(e) & ~0xFFu;
    // A typed address outside the editor's range could overwrite the processor's own memory.
    if (start < low || start > high || end < low || end > high) {
        ErrMsg("Load refused: 0x" + Hex(start) + " to 0x" + Hex(end) + " is outside 0x" + Hex(low) + " - 0x" +
               Hex(high));
        Cls();
        return;
    }
    if (!ChooseFile("Load HPS MEM with data from file", 0, file, key)) return;
    std::ifstream in(FindFileCI(NativePath(file)), std::ios::binary);
    if (!in) {
        ErrMsg("Cannot read file " + file);
        Cls();
        return;
    }
    std::array<int, kFileBurst> bytes{};
    for (int64_t b = start; b <= static_cast<int64_t>(end); b += kFileBurst) {
        std::array<char, kFileBurst> raw{};
        in.read(raw.data(), kFileBurst);
        const auto got = static_cast<int>(in.gcount());
        for (int i = 0; i < got; ++i) bytes[i] = static_cast<unsigned char>(raw[i]);
        const auto ba = static_cast<uint32_t>(b);
        if (got == kFileBurst) {
            Hps_WrBytes(kFileBurst, ba, bytes);
            continue;
        }
        // The file ends inside this block: its last bytes go in, memory beyond them stays.
        const int whole = got / 4 * 4;
        Hps_WrBytes(whole, ba, bytes);
        if (got > whole) {
            std::array<int, 4> word{};
            Hps_RdBytes(4, ba + static_cast<uint32_t>(whole), word);
            for (int i = whole; i < got; ++i) word[i - whole] = bytes[i];
            Hps_WrBytes(4, ba + static_cast<uint32_t>(whole), word);
        }
        ErrMsgNoBeep("End of file " + file + " at 0x" + Hex(ba + static_cast<uint32_t>(got)) + ": load stopped");
        break;
    }
    Cls();
}

void DrawEditor(uint32_t address, int live, std::array<int, kViewBytes>& bytes) {
    Locate(1, 1);
    Color(15, 0);
    Print("Add MB:" + DecZ(static_cast<int>(address >> 20), 4) + " KB:" + DecZ(static_cast<int>(address >> 10 & 0x3FF), 4));
    Locate(1, 37);
    Print("<M> Module (1-6): " + CurModText());
    Locate(1, 64);
    Print("<O> Lp:" + DecStrSp(live));
    Locate(3, 10);
    Color(14);
    for (int t = 0; t < 32; t += 4)
        Print(HexZ(static_cast<uint32_t>(t + 3), 2) + HexZ(static_cast<uint32_t>(t + 2), 2) +
              HexZ(static_cast<uint32_t>(t + 1), 2) + HexZ(static_cast<uint32_t>(t), 2) + " ");
    Hps_RdBytes(256, address, std::span<int>(bytes).subspan(0, 256));
    Hps_RdBytes(256, address + 256, std::span<int>(bytes).subspan(256, 256));
    for (int r = 0; r < 16; ++r) {
        Locate(4 + r, 1);
        Color(14);
        Print(HexZ(address + static_cast<uint32_t>(r * 32), 8));
        Color(7);
        for (int w = 0; w < 8; ++w) {
            const int k = r * 32 + w * 4;
            uint32_t v = 0;
            PackBytes(v, bytes[k], bytes[k + 1], bytes[k + 2], bytes[k + 3]);
            Print(" " + HexZ(v, 8));
        }
    }
    Locate(20, 1);
    Color(15);
    Print("<ESC> <Rg><Lf><Up><Dn><Pu><Pd><CPu><CPd><Ho><End>  <S><L>  <I>  <H>  <Z>Clear");
    Color(7, 0);
}

} // namespace

void Hps_RdBytes(int count, uint32_t address, std::span<int> bytes) {
    if (!CountFits("Hps_RdBytes", count, bytes.size())) return;
    for (int j = 0; j < count / 4; ++j) {
        uint32_t v = 0;
        VRd32Lw(address + static_cast<uint32_t>(4 * j), v);
        UnpackBytes(v, bytes[4 * j], bytes[4 * j + 1], bytes[4 * j + 2], bytes[4 * j + 3]);
    }
}

void Hps_WrBytes(int count, uint32_t address, std::span<const int> bytes) {
    if (!CountFits("Hps_WrBytes", count, bytes.size())) return;
    for (int j = 0; j < count / 4; ++j) {
        uint32_t v = 0;
        PackBytes(v, bytes[4 * j], bytes[4 * j + 1], bytes[4 * j + 2], bytes[4 * j + 3]);
        VWr32Lw(address + static_cast<uint32_t>(4 * j), v);
    }
}

void Hps_RdBurst(uint32_t& address, int count, std::span<int> buffer) {
    if (!CountFits("Hps_RdBurst", count, buffer.size())) return;
    int pos = 0;
    while (count > 0) {
        const int chunk = count < kBurstMax ? count : kBurstMax;
        VRdBus(static_cast<int>(address), kBusMode32Hps, chunk, 4, buffer, pos);
        pos += chunk;
        address += static_cast<uint32_t>(chunk);
        count -= chunk;
    }
}

void Hps_RdPict(int npix, int nlines, uint32_t address, int interpolate) {
    const int maxLines = static_cast<int>(gPicY.size());
    const int maxPix = static_cast<int>(gPicY.empty() ? 0 : gPicY[0].size());
    if (npix < 0 || npix > maxPix || nlines < 0 || nlines > maxLines) {
        ErrMsg("Hps_RdPict - Invalid picture size: " + DecStr(npix) + " x " + DecStr(nlines));
        return;
    }
    static std::array<int, 960> line{};
    uint32_t a = address;
    for (int i = 0; i < nlines; ++i) {
        Hps_RdBurst(a, npix, line);
        for (int s = 0; s < npix; ++s) gPicY[i][s] = static_cast<int16_t>(line[s] * 4);
    }
    ReadChroma(gPicCb, npix / 2, nlines / 2, address + kLrCbOffset, interpolate, line);
    ReadChroma(gPicCr, npix / 2, nlines / 2, address + kLrCrOffset, interpolate, line);
}

void Hps_MemEdit(uint32_t start, uint32_t low, uint32_t high, int& module) {
    if (module >= 0) VSelMod(module);
    module = gCurMod;
    uint32_t address = start;
    int live = 0;
    uint32_t saveLen = 0;
    std::string file, fileKey;
    std::array<int, kViewBytes> bytes{};
    std::array<int, kViewBytes> fill{};
    const uint32_t topView = high + 1 - kViewBytes;
    Cls();
    for (;;) {
        DrawEditor(address, live, bytes);
        std::string raw;
        if (live == 1) {
            raw = Inkey();
        } else {
            WaitKey(raw);
        }
        const std::string k = UpKey(raw);
        if (k == KeyEsc) break;
        if (k == KeyPgDn || k == "+") {
            address += 0x200;
        } else if (k == KeyPgUp || k == "-") {
            address -= 0x200;
        } else if (k == KeyRight) {
            address += 0x100000;
        } else if (k == KeyLeft) {
            address -= 0x100000;
        } else if (k == KeyX54) {
            address += 0x10000;
        } else if (k == KeyDel) {
            address -= 0x10000;
        } else if (k == KeyX56) {
            address += 0x1000;
        } else if (k == KeyCtlPgUp) {
            address -= 0x1000;
        } else if (k == KeyHome) {
            address = low;
        } else if (k == KeyEnd) {
            address = high;
        } else if (k == KeyX57) {
            address = start;
        } else if (k == KeyDown) {
            address += 0x20;
        } else if (k == KeyUp) {
            address -= 0x20;
        } else if (k == "S") {
            SaveToFile(address, high, saveLen, file, fileKey);
            Cls();
        } else if (k == "L") {
            LoadFromFile(low, high, file, fileKey);
            Cls();
        } else if (k == "I") {
            const std::string e = PromptRow23("New add in hexa");
            if (!LTrim(e).empty()) address = HexVal(e) & ~0x1Fu;
            Locate(kPromptRow, 1);
            Print(std::string(40, ' '));
        } else if (k == "M") {
            int m = gCurMod + 1;
            if (m > gMaxMod) m = 0;
            VSelMod(m);
            module = gCurMod;
        } else if (k == "O") {
            live = live == 0 ? 1 : 0;
        } else if (k == "Z") {
            for (int i = 0; i < kViewBytes; ++i) fill[i] = raw == "z" ? 0x11 : i & 0xFF;
            Hps_WrBytes(256, address, fill);
            Hps_WrBytes(256, address + 256, std::span<const int>(fill).subspan(256));
        } else if (k == "H") {
            ViewFile("HPS.hlp");
            Cls();
        }
        // The whole view stays inside the bounds.
        if (address < low) address = low;
        if (address > topView) address = topView;
    }
    module = gCurMod;
}

} // namespace k7q
