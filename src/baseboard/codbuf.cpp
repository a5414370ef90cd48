/*
 * Moves blocks of bytes between the host and the codec buffer of the selected module, and builds
 * an editor, picture files and a read-back test on top of that. Block traffic passes through
 * CodBuf_RdBurst and CodBuf_WrBurst, which refuse to run unless gDprAccType is 1 and take their
 * result from gDprStatus. They ignore their module argument, so the caller must have selected the
 * module beforehand. Picture save and restore share one address walk, ForEachPictBurst, and differ
 * in the step they hand to it. The test menu also writes single registers and loads descriptor
 * lists into the record and play engines.
 */
#include "baseboard/codbuf.h"

#include "baseboard/inig.h"
#include "baseboard/memedit.h"
#include "baseboard/tbentry.h"
#include "hwaccess/dpr.h"
#include "hwaccess/dprcmd.h"
#include "hwaccess/failrule.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/program.h"
#include "state/globals.h"
#include "ui/filesel.h"
#include "ui/msgline.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace k7q {

namespace {

// Bytes in one picture burst. Bank 1 starts 0x400000 bytes above bank 0, so the banks stay apart
// as long as n is at most 0x4000 bursts.
constexpr int kBurst = 256;
constexpr int kVerifyMax = 1016; // the most one block write carries
const std::string kNoXfer = "CodBuf - DPR access type not 1: no transfer";

struct Desc {
    int reg;
    uint32_t value;
};

// The descriptor lists of the engines: entries of each list, written for list 0 and 1
// (the list number goes into bits 8 and up of the select words).
struct DescSeq {
    // The engine's select register. LoadDescriptors compares it with each entry's register to find
    // the words that must carry the list number.
    int sel;
    std::vector<Desc> list;
};

const DescSeq kRecSeqI{kCodBufRecSel,
                       {{0x1220, 0x80000000},
                        {0x1224, 0x00000001},
                        {0x1228, 0x40000100},
                        {0x1220, 0x80000001},
                        {0x1224, 0x00000200},
                        {0x1228, 0x00000100},
                        {0x1220, 0x80000002},
                        {0x1228, 0x80000000}}};
const DescSeq kPlaySeqJ{kCodBufPlaySel,
                        {{0x1200, 0x80000000},
                         {0x1204, 0x00000000},
                         {0x1208, 0x00002000},
                         {0x1200, 0x80000001},
                         {0x1208, 0x80000000}}};
const DescSeq kRecSeqK{kCodBufRecSel,
                       {{0x1220, 0x80000000},
                        {0x1224, 0x00000025},
                        {0x1228, 0x40000100},
                        {0x1220, 0x80000001},
                        {0x1228, 0x80000000}}};

// Entries go out in table order, since a select word names the entry that the data writes after it
// fill. In list 1 the select word 0x80000001 becomes 0x80000101, while data words are the same in
// both lists.
void LoadDescriptors(const DescSeq& seq) {
    for (uint32_t list = 0; list < 2; ++list)
        for (const Desc& d : seq.list) VWr32(d.reg, d.reg == seq.sel ? d.value + (list << 8) : d.value);
    // Clears the select register, so the last select word, with bit 31 set, does not stay in it.
    VWr32(seq.sel, 0);
}

void ChkDdrCalIfHost() {
    if (gDprAccType == 1) T9b_ChkDdrCal(0);
}

// Steps to the next slot that takes the selection; with none active the selection stays.
void NextModule() {
    const int old = gCurMod;
    int m = gCurMod;
    bool taken = false;
    // Makes gMaxMod + 1 tries, so the walk wraps round and ends on the starting slot itself. With
    // gMaxMod 7 and slot 6 current, the order is 7, 0, 1 and so on up to 6.
    for (int tries = 0; tries <= gMaxMod && !taken; ++tries) {
        m = m + 1 > gMaxMod ? 0 : m + 1;
        int t = m;
        taken = VSelMod(t) == 0;
    }
    if (!taken) {
        // The failed tries went through VSelMod, so the old slot is selected again explicitly. The
        // DDR check is left out here because no new module was taken.
        int back = old;
        VSelMod(back);
        return;
    }
    ChkDdrCalIfHost();
}

// Esc ends with false; Enter or Ins with a name goes on; anything else asks again.
bool ChoosePict(const std::string& title, int mode, std::string& file) {
    // The file name lives outside the loop and is handed back to the next round, while message and
    // key start empty each time.
    for (;;) {
        std::string message, key;
        int cls = 1;
        FileSel(title, "", message, "cbu", file, mode, key, cls);
        if (key == KeyEsc) return false;
        if ((key == KeyEnter || key == KeyIns) && !file.empty()) return true;
    }
}

// Only an Esc is taken: other keys typed meanwhile stay for the menu.
bool EscPending() {
    if (PeekKey() != KeyEsc) return false;
    Inkey();
    return true;
}

// The n bursts of bank 0, then of bank 1, with the address shown every 256 bursts. Esc
// shortens the current bank only; step returning false ends the whole walk.
void ForEachPictBurst(int n, const std::function<bool(uint32_t)>& step) {
    // Both banks use the same n, and the address restarts at the bank's base. With n 256, bank 0
    // covers 0 to 0xFFFF and bank 1 covers 0x400000 to 0x40FFFF.
    for (const uint32_t bank : {0u, kCodBufBank1}) {
        uint32_t a = bank;
        for (int i = 0; i < n; ++i, a += kBurst) {
            if ((i & 0xFF) == 0) {
                Locate(1, 71);
                Print(HexZ(a, 8));
            }
            // A failed step returns from the function, so bank 1 is not started after a failure in
            // bank 0.
            if (!step(a)) return;
            // Esc is looked at after the step, so the burst in hand is finished and not cut in the
            // middle.
            if (EscPending()) break;
        }
    }
}

} // namespace

std::string CodBuf_Blocked() {
    return gDprAccType == 1 ? "" : kNoXfer;
}

bool CodBuf_RdBurst(int /*module*/, int count, uint32_t address, std::span<int> buffer) {
    if (gDprAccType != 1) return false;
    // The buffer holds one byte per int, so it needs at least count elements. Addresses up to
    // kCodBufLast fit in an int without turning negative.
    VRdBlk(static_cast<int>(address), count, buffer);
    // The status describes the latest access, so it has to be read before anything else talks to
    // the module.
    return gDprStatus.Ok();
}

bool CodBuf_WrBurst(int /*module*/, int count, uint32_t address, std::span<const int> buffer) {
    if (gDprAccType != 1) return false;
    VWrBlk(static_cast<int>(address), count, buffer);
    return gDprStatus.Ok();
}

void T9b_CodBufMenu() {
    std::string readText;
    for (;;) {
        Cls();
        PrintLn("Test Menu CodBuf       Fpga Rd:" + readText);
        PrintLn("-----------------");
        PrintLn();
        PrintLn(" <F1-F8> SelModule:");
        PrintLn();
        PrintLn(" <W> Write32 FPGA                <R> Read32 FPGA");
        PrintLn(" <T> Test AdGen                  <I> Init T9B TF SG REC");
        PrintLn(" <U> Dump CodBuf                 <J> Init T9B TF PLAY");
        PrintLn(" <G> Adgen");
        Locate(4, 22);
        Print(Hex(static_cast<uint32_t>(gCurMod + 1)));
        Locate(22, 1);
        std::string raw;
        WaitKey(raw);
        // Cleared after the key, so a value read stays on screen for one round of the menu. A
        // failed read leaves the field blank.
        readText.clear();
        const std::string k = UCaseKey(raw);
        uint32_t addr = 0, data = 0;
        // Slots from 0 up are taken here. A result of -1, which the codec menu accepts as a
        // selection, goes on to the letter keys.
        if (const int s = FKeySlot(k); s >= 0) {
            int m = s;
            VSelMod(m);
        } else if (k == "U") {
            CodBuf_Edit(-1);
        } else if (k == "W") {
            // A refused address skips the data prompt, and the write needs both numbers accepted.
            if (PromptHex("Write add (hexa)", addr, kHex32) &&
                PromptHex("Data for write (hexa)", data, kHex32))
                VWr32(static_cast<int>(addr), data);
        } else if (k == "R") {
            if (PromptHex("Read add (hexa)", addr, kHex32)) {
                VRd32(static_cast<int>(addr), data);
                if (gDprStatus.Ok()) readText = HexZ(data, 8);
            }
        } else if (k == "I") {
            LoadDescriptors(kRecSeqI);
        } else if (k == "J") {
            LoadDescriptors(kPlaySeqJ);
        } else if (k == "K") {
            LoadDescriptors(kRecSeqK);
        } else if (k == "Q" || k == KeyEsc) {
            return;
        }
    }
}

void CodBuf_Edit(int module) {
    if (module >= 0) VSelMod(module);
    ChkDdrCalIfHost();
    MemView v;
    // The callbacks look up gCurMod when they run, so the editor follows a module change made
    // while it is open.
    v.read = [](int count, uint32_t address, std::span<int> bytes) {
        return CodBuf_RdBurst(gCurMod, count, address, bytes);
    };
    v.write = [](int count, uint32_t address, std::span<const int> bytes) {
        return CodBuf_WrBurst(gCurMod, count, address, bytes);
    };
    v.blocked = CodBuf_Blocked;
    v.low = 0;
    v.high = kCodBufLast;
    v.signedAddress = true;
    // One big step equals the distance between the picture banks, so it lands on the same offset
    // in the other bank. A middle step is an eighth of that, and a small step is a 32nd of a
    // middle one. The whole buffer spans 128 big steps.
    v.bigStep = 0x400000;
    v.midStep = 0x80000;
    v.smallStep = 0x4000;
    v.mbDigits = 3;
    v.moduleCol = 30;
    v.moduleLabel = "<F1-F8><M> Module (1-8): ";
    // Slots count from 0 and the screen from 1, so slot 0 shows as 1.
    v.moduleText = [] { return Hex(static_cast<uint32_t>(gCurMod + 1)); };
    v.slotKeys = true;
    v.nextModule = NextModule;
    v.saveTitle = "Save CodBuf data to file";
    v.loadTitle = "Load CodBuf data from file";
    v.help = "CodBuf.hlp";
    int m = -1;
    MemEdit(v, m);
}

void CodBuf_SavePict(int module, int n) {
    Cls();
    if (!CodBuf_Blocked().empty()) {
        ErrMsg(kNoXfer);
        return;
    }
    std::string file;
    if (!ChoosePict("Save Pict (CodBuf data) to file", 1, file)) return;
    Cls();
    Print("Save " + ShownName(file));
    // The picture takes the old file's place only once it is whole.
    FileWriter out;
    if (const FileResult r = out.Open(file, FileWriter::Mode::Replace); !r) {
        ErrMsg("Cannot write file " + file + r.Why());
        Cls();
        return;
    }
    std::array<int, kBurst> bytes{};
    ForEachPictBurst(n, [&](uint32_t a) {
        if (!CodBuf_RdBurst(module, kBurst, a, bytes)) {
            // Half a picture would pass for a whole one. The module that failed has had its
            // message, which this would only repeat: it is the one the read reached first,
            // not necessarily the module chosen.
            out.Abandon();
            ConclusionMsg(FailDev::Slot, gDprStatus.nMod >= 0 ? gDprStatus.nMod : gCurMod,
                          "Save stopped at 0x" + Hex(a) + ": block not read, file " + file + " not saved");
            return false;
        }
        std::array<char, kBurst> raw{};
        // Each int of the block buffer becomes one file byte, so a burst adds exactly 256 bytes to
        // the file. The file has no header or addresses; the position in it alone tells where a
        // byte belongs.
        for (int j = 0; j < kBurst; ++j) raw[j] = static_cast<char>(bytes[j] & 0xFF);
        if (const FileResult r = out.Write(std::string_view(raw.data(), kBurst)); !r) {
            ErrMsg("Cannot write file " + file + r.Why());
            return false;
        }
        return true;
    });
    if (out.IsOpen()) {
        if (const FileResult r = out.Commit(); !r)
            ErrMsg("Cannot write file " + file + r.Why());
        else
            FileSavedMsg(file);
    }
    Cls();
}

void CodBuf_GetPict(int module, int n) {
    Cls();
    if (!CodBuf_Blocked().empty()) {
        ErrMsg(kNoXfer);
        return;
    }
    ChDir(ProgramDir());
    std::string file;
    if (!ChoosePict("Get Pict (CodBuf data) from file", 0, file)) return;
    Cls();
    Print("Get " + ShownName(file));
    // The picture's bursts of both banks, and no more of a longer file.
    FileReader in;
    // The 64-bit factor comes first so that the product is not worked out in int. With n 100 the
    // limit is 2 * 100 * 256 = 51200 bytes.
    if (const FileRead r = in.Open(file, int64_t{2} * n * kBurst); !r) {
        ErrMsg(r.status == FileRead::Status::NoFile ? "Cannot read file " + file : FileRefusal(file, r));
        Cls();
        return;
    }
    std::array<int, kBurst> bytes{};
    ForEachPictBurst(n, [&](uint32_t a) {
        std::array<char, kBurst> raw{};
        const int64_t read = in.Read(raw.data(), kBurst);
        if (read < 0) {
            // The error text is taken at once, before the screen and message calls can change
            // errno.
            const std::string why = std::strerror(errno);
            ErrMsg("Cannot read file " + ShownName(file) + " at 0x" + Hex(a) + ": restore stopped (" + why +
                   ")");
            return false;
        }
        const auto got = static_cast<int>(read);
        // Going through unsigned char keeps a byte such as 0xFF at 255; a signed char would turn
        // it into -1.
        for (int j = 0; j < got; ++j) bytes[j] = static_cast<unsigned char>(raw[j]);
        // A short last read is still written, with its own length. What the buffer holds past got
        // is left from the burst before and is not sent.
        if (got > 0 && !CodBuf_WrBurst(module, got, a, bytes)) {
            ConclusionMsg(FailDev::Slot, gCurMod, "Restore stopped at 0x" + Hex(a) + ": block not written");
            return false;
        }
        if (got == kBurst) return true;
        // The address shown is the first one not filled: 100 bytes read for 0x1200 give 0x1264.
        ErrMsgNoBeep("End of file " + file + " at 0x" + Hex(a + static_cast<uint32_t>(got)) +
                     ": restore stopped");
        return false;
    });
    Cls();
}

bool CodBuf_LoopVerify(uint32_t address) {
    Cls();
    // A refused count or blocked access returns true because no module failed. False is kept for a
    // failed transfer, which makes the codec menu drop the waiting keys.
    int n = 0;
    // A burst longer than one block write carries is refused as any number past its field.
    if (!PromptDec("n=", n, 1, kVerifyMax)) return true;
    if (!CodBuf_Blocked().empty()) {
        ErrMsg(kNoXfer);
        return true;
    }
    std::array<std::array<int, 1024>, 2> pattern{};
    // The two patterns differ in bit 7 at every position, so a read that returns the other block's
    // data shows up in each byte. The low seven bits count and repeat after 128 bytes: byte 130 is
    // 0x02 in one and 0x82 in the other.
    for (int i = 0; i < n; ++i) {
        pattern[0][i] = i & 0x7F;
        pattern[1][i] = (i & 0x7F) | 0x80;
    }
    // The blocks lie directly behind each other. With n 16 at 0x1000000, the second starts at
    // 0x1000010.
    const std::array<uint32_t, 2> at{address, address + static_cast<uint32_t>(n)};
    // The patterns are written this one time. The passes below only read, so they show whether the
    // data holds and reads back, and an error in the buffer is not repaired between passes.
    if (!CodBuf_WrBurst(gCurMod, n, at[0], pattern[0]) || !CodBuf_WrBurst(gCurMod, n, at[1], pattern[1]))
        return false;
    PrintLn("Loop Verify - Press any key to exit");
    int passes = 0, errors = 0;
    std::array<int, 1024> got{};
    for (;;) {
        ++passes;
        int passErrors = 0;
        for (int p = 0; p < 2; ++p) {
            if (!CodBuf_RdBurst(gCurMod, n, at[p], got)) {
                PrintLn();
                // Said here only when the mailbox has not said it for the module.
                FailMsg(FailDev::Slot, gCurMod, "CodBuf_LoopVerify - Read failed at 0x" + Hex(at[p]) + ": verify stopped");
                return false;
            }
            Print(p == 0 ? "A" : "B");
            for (int i = 0; i < n; ++i) {
                if (got[i] == pattern[p][i]) continue;
                // Prints offset, value read and value expected: byte 5 of block A read as 0x85
                // appears as 005:85-05.
                Print(HexZ(static_cast<uint32_t>(i), 3) + ":" + HexZ(static_cast<uint32_t>(got[i]), 2) + "-" +
                      HexZ(static_cast<uint32_t>(pattern[p][i]), 2) + " ");
                ++passErrors;
                ++errors;
            }
        }
        PrintLn(DecStrSp(passes) + " " + DecStrSp(errors));
        // The pause depends on this pass alone, while the printed total keeps growing over all
        // passes.
        if (passErrors > 0) PressAnyKey();
        if (!Inkey().empty()) return true;
    }
}

} // namespace k7q
