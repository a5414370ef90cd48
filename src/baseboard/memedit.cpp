#include "baseboard/memedit.h"

#include "baseboard/tbentry.h"
#include "hwaccess/dpr.h"
#include "hwaccess/failrule.h"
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
#include <cerrno>
#include <cstring>

namespace k7q {

namespace {

constexpr int kViewBytes = 0x200; // bytes the editor shows
constexpr int kBlock = 256;       // save and load move whole 256-byte blocks
constexpr int kPromptRow = 23;
constexpr int kNoteRow = 21;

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

// Refuses with the memory's reason when no transfer can run.
bool Blocked(const MemView& v) {
    const std::string why = v.blocked ? v.blocked() : "";
    if (why.empty()) return false;
    ErrMsg(why);
    return true;
}

void SaveToFile(const MemView& v, uint32_t address, uint32_t& saveLen, std::string& file, std::string& key) {
    Locate(kPromptRow, 1);
    Color(10, 0);
    Print("Nbr of byte to save from current address in hexa [" + Hex(saveLen) + "]? ");
    const std::string entry = LineInput("");
    Color(7, 0);
    uint32_t typed = 0;
    if (!entry.empty() && HexVal(entry, typed)) saveLen = typed & ~0xFFu;
    const int64_t first = address & ~0xFFu;
    int64_t last = (static_cast<int64_t>(address) + saveLen - 1) & ~int64_t{0xFF};
    // Never past the top of the memory: the range cannot wrap around 32 bits.
    if (last > static_cast<int64_t>(v.high & ~0xFFu)) last = v.high & ~0xFFu;
    if (Blocked(v)) return;
    if (!ChooseFile(v.saveTitle, 1, file, key)) return;
    Cls();
    Print("Save from 0x" + Hex(static_cast<uint32_t>(first)) + " To 0x" +
          Hex(static_cast<uint32_t>(last + 255)) + " in file " + file);
    // The dump takes the old file's place only once it is whole.
    FileWriter out;
    if (const FileResult r = out.Open(file, FileWriter::Mode::Replace); !r) {
        ErrMsg("Cannot write file " + file + r.Why());
        Cls();
        return;
    }
    std::array<int, kBlock> bytes{};
    for (int64_t b = first; b <= last; b += kBlock) {
        const auto ba = static_cast<uint32_t>(b);
        if ((ba & 0xFFFF) == 0) {
            Locate(1, 71);
            Print(HexZ(ba, 8));
        }
        if (!v.read(kBlock, ba, bytes)) {
            // A file with a block missing would pass for a good dump. After the module's own
            // message within the action, this one would only repeat it.
            out.Abandon();
            ConclusionMsg(FailDev::Slot, gCurMod,
                          "Save stopped at 0x" + Hex(ba) + ": block not read, file " + file + " not saved");
            break;
        }
        std::array<char, kBlock> raw{};
        for (int i = 0; i < kBlock; ++i) raw[i] = static_cast<char>(bytes[i] & 0xFF);
        if (const FileResult r = out.Write(std::string_view(raw.data(), kBlock)); !r) {
            ErrMsg("Cannot write file " + file + r.Why());
            break;
        }
        // Only an Esc is taken: other keys typed meanwhile stay for the editor.
        if (PeekKey() == KeyEsc) {
            Inkey();
            break;
        }
    }
    if (out.IsOpen()) {
        if (const FileResult r = out.Commit(); !r)
            ErrMsg("Cannot write file " + file + r.Why());
        else
            FileSavedMsg(file);
    }
    Cls();
}

void LoadFromFile(const MemView& v, std::string& file, std::string& key) {
    std::string e = PromptRow23("Load BIN File, Sta Add byte - Managed by 256 byte burst (hexa)");
    if (e.empty()) return;
    uint32_t start = 0, end = 0;
    if (!HexVal(e, start)) return;
    start &= ~0xFFu;
    e = PromptRow23("Load BIN File, End Add byte - Managed by 256 byte burst (hexa)");
    if (e.empty() || !HexVal(e, end)) return;
    end &= ~0xFFu;
    // A typed address outside the editor's range could overwrite memory nobody meant.
    if (start < v.low || start > v.high || end < v.low || end > v.high) {
        ErrMsg("Load refused: 0x" + Hex(start) + " to 0x" + Hex(end) + " is outside 0x" + Hex(v.low) +
               " - 0x" + Hex(v.high));
        Cls();
        return;
    }
    if (Blocked(v)) return;
    if (!ChooseFile(v.loadTitle, 0, file, key)) return;
    // The load stops at its end address: the rest of a longer file is not read.
    FileReader in;
    if (const FileRead r = in.Open(file, int64_t{end} - start + kBlock); !r) {
        ErrMsg(r.status == FileRead::Status::NoFile ? "Cannot read file " + file : FileRefusal(file, r));
        Cls();
        return;
    }
    std::array<int, kBlock> bytes{};
    for (int64_t b = start; b <= static_cast<int64_t>(end); b += kBlock) {
        std::array<char, kBlock> raw{};
        const int64_t n = in.Read(raw.data(), kBlock);
        if (n < 0) {
            const std::string why = std::strerror(errno);
            ErrMsg("Cannot read file " + ShownName(file) + " at 0x" + Hex(static_cast<uint32_t>(b)) +
                   ": load stopped (" + why + ")");
            break;
        }
        const auto got = static_cast<int>(n);
        for (int i = 0; i < got; ++i) bytes[i] = static_cast<unsigned char>(raw[i]);
        const auto ba = static_cast<uint32_t>(b);
        if (got > 0 && !v.write(got, ba, std::span<const int>(bytes).first(static_cast<size_t>(got)))) {
            ConclusionMsg(FailDev::Slot, gCurMod, "Load stopped at 0x" + Hex(ba) + ": block not written");
            break;
        }
        if (got == kBlock) continue;
        // The file ends inside this block: its last bytes went in, memory beyond them stays.
        ErrMsgNoBeep("End of file " + file + " at 0x" + Hex(ba + static_cast<uint32_t>(got)) +
                     ": load stopped");
        break;
    }
    Cls();
}

std::string RowGroup(const MemView& v, const std::array<int, kViewBytes>& bytes, int k) {
    if (v.wordView) {
        uint32_t w = 0;
        PackBytes(w, bytes[k], bytes[k + 1], bytes[k + 2], bytes[k + 3]);
        return HexZ(w, 8);
    }
    std::string s;
    for (int i = 0; i < 4; ++i) s += HexZ(static_cast<uint32_t>(bytes[k + i]), 2);
    return s;
}

// Draws the view; false when some of its rows were not read.
bool DrawEditor(const MemView& v, uint32_t address, int live, std::array<int, kViewBytes>& bytes,
                bool& noteShown) {
    Locate(1, 1);
    Color(15, 0);
    Print("Add MB:" + DecZ(static_cast<int>(address >> 20), v.mbDigits) +
          " KB:" + DecZ(static_cast<int>(address >> 10 & 0x3FF), 4));
    Locate(1, v.moduleCol);
    Print(v.moduleLabel + v.moduleText());
    Locate(1, 64);
    Print("<O> Lp:" + DecStrSp(live));
    Locate(3, 10);
    Color(14);
    // Over the byte columns, which end at column 80: no blank after the last.
    for (uint32_t t = 0; t < 32; t += 4) {
        const std::string group = v.wordView ? HexZ(t + 3, 2) + HexZ(t + 2, 2) + HexZ(t + 1, 2) + HexZ(t, 2)
                                             : HexZ(t, 2) + HexZ(t + 1, 2) + HexZ(t + 2, 2) + HexZ(t + 3, 2);
        Print((t == 0 ? "" : " ") + group);
    }
    std::array<bool, 2> ok{};
    for (int h = 0; h < 2; ++h)
        ok[h] = v.read(kBlock, address + static_cast<uint32_t>(h * kBlock),
                       std::span<int>(bytes).subspan(static_cast<size_t>(h * kBlock), kBlock));
    for (int r = 0; r < 16; ++r) {
        Locate(4 + r, 1);
        Color(14);
        Print(HexZ(address + static_cast<uint32_t>(r * 32), 8));
        Color(7);
        // Rows that were not read show no bytes: old ones would pass for the memory's.
        for (int w = 0; w < 8; ++w)
            Print(" " + (ok[r / 8] ? RowGroup(v, bytes, r * 32 + w * 4) : "--------"));
    }
    Locate(20, 1);
    Color(15);
    Print("<ESC> <Rg><Lf><Up><Dn><Pu><Pd><CPu><CPd><Ho><End>  <S><L>  <I>  <H>  <Z>Clear");
    const std::string why = ok[0] && ok[1] ? "" : v.blocked ? v.blocked() : "";
    if (!why.empty()) {
        Locate(kNoteRow, 1);
        Color(12, 0);
        Print(why);
        noteShown = true;
    } else if (noteShown) {
        ClearRow(kNoteRow);
        noteShown = false;
    }
    Color(7, 0);
    return ok[0] && ok[1];
}

} // namespace

void MemEdit(const MemView& v, int& module) {
    if (module >= 0) VSelMod(module);
    module = gCurMod;
    int64_t address = v.start;
    int live = 0;
    uint32_t saveLen = 0;
    std::string file, fileKey;
    bool noteShown = false;
    std::array<int, kViewBytes> bytes{};
    std::array<int, kViewBytes> fill{};
    const int64_t topView = static_cast<int64_t>(v.high) + 1 - kViewBytes;
    Cls();
    for (;;) {
        const bool read = DrawEditor(v, static_cast<uint32_t>(address), live, bytes, noteShown);
        // A live view whose rows no longer come (the module failed, and said so) stops: its
        // passes would only draw dashes again, as fast as the processor goes.
        if (live == 1 && !read) {
            live = 0;
            continue;
        }
        std::string raw;
        if (live == 1) {
            raw = Inkey();
        } else {
            WaitKey(raw);
        }
        const std::string k = UCaseKey(raw);
        if (k == KeyEsc) break;
        const auto at = static_cast<uint32_t>(address);
        if (const int s = FKeySlot(k); v.slotKeys && s >= 0) {
            int m = s > gMaxMod ? 0 : s;
            VSelMod(m);
        } else if (k == KeyPgDn || k == "+") {
            address += 0x200;
        } else if (k == KeyPgUp || k == "-") {
            address -= 0x200;
        } else if (k == KeyRight) {
            address += v.bigStep;
        } else if (k == KeyLeft) {
            address -= v.bigStep;
        } else if (k == KeyX54 || k == KeyCtlRight) {
            address += v.midStep;
        } else if (k == KeyDel || k == KeyCtlLeft) {
            address -= v.midStep;
        } else if (k == KeyX56 || k == KeyCtlPgDn) {
            address += v.smallStep;
        } else if (k == KeyCtlPgUp) {
            address -= v.smallStep;
        } else if (k == KeyHome) {
            address = v.low;
        } else if (k == KeyEnd) {
            address = v.high;
        } else if (v.startKey && (k == KeyX57 || k == KeyCtlHome)) {
            address = v.start;
        } else if (k == KeyDown) {
            address += 0x20;
        } else if (k == KeyUp) {
            address -= 0x20;
        } else if (k == "S") {
            SaveToFile(v, at, saveLen, file, fileKey);
            Cls();
        } else if (k == "L") {
            LoadFromFile(v, file, fileKey);
            Cls();
        } else if (k == "I") {
            const std::string e = PromptRow23("New add in hexa");
            if (uint32_t typed = 0; !LTrim(e).empty() && HexVal(e, typed)) {
                typed &= ~0x1Fu;
                address = v.signedAddress ? static_cast<int64_t>(static_cast<int32_t>(typed)) : typed;
            }
            Locate(kPromptRow, 1);
            Print(std::string(40, ' '));
        } else if (k == "M") {
            v.nextModule();
        } else if (k == "O") {
            live = live == 0 ? 1 : 0;
        } else if (k == "Z") {
            if (!Blocked(v)) {
                for (int i = 0; i < kViewBytes; ++i) fill[i] = v.elevenFill && raw == "z" ? 0x11 : i & 0xFF;
                if (v.write(kBlock, at, std::span<const int>(fill).first(kBlock)))
                    v.write(kBlock, at + kBlock, std::span<const int>(fill).subspan(kBlock));
            }
        } else if (k == "H") {
            ViewFile(v.help);
            Cls();
        }
        // The whole view stays inside the bounds.
        if (address < v.low) address = v.low;
        if (address > topView) address = topView;
    }
    module = gCurMod;
}

} // namespace k7q
