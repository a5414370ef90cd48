/*
 * Runs a key-driven loop that redraws its legend, waits for a key, then either reads and writes
 * board registers or hands over to another screen. Register calls carry no module number: the
 * loops over modules select each one before touching it, while the single-register actions use
 * whatever selection is in force. The delay listing, the test-point entry and the shared keys are
 * separate functions, so that callers outside this menu can use them too.
 */
#include "baseboard/videomenu.h"

#include "baseboard/ctrlregs.h"
#include "baseboard/glkmenu.h"
#include "baseboard/inig.h"
#include "baseboard/tbentry.h"
#include "baseboard/vidmon.h"
#include "hwaccess/dpr.h"
#include "hwaccess/dprcmd.h"
#include "platform/console.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"
#include "ui/textparse.h"
#include "ui/viewer.h"

#include <algorithm>
#include <vector>

namespace k7q {

namespace {

// One more than the number of lines shown: 10001 reads give 10000 visible lines.
constexpr int kCaptures = 10001;
constexpr int kDebugReg = 0x1148;
constexpr int kMonSel = 0x1006;

// The capture store lives for the whole run; every capture overwrites it.
std::vector<int32_t> gCapVal;
std::vector<std::string> gCapText;

const char* const kLegend[] = {
    "----------------",
    "",
    " <F1-F9> Select monitoring",
    "     <S> Set video standard",
    "     <?> Auto detect Status",
    "     <P> Ini G Play All",
    "     <R> Ini G Rec All",
    "     <*> Rd Pvid, Pgr, byta, delay, tc",
    "     <I> TQVA Reini All Module",
    "     <W> CPU Write 32bit",
    "     <G> CPU Read 32bit",
    "     <1> Debug 1",
    "     <D> Delay in",
    "     <T> Test point",
    "     <F> TP Ref Phase",
    "",
};

// The delay listing's column: 16 lines (four modules), 40 characters wide.
constexpr int kDelayRows = 16, kDelayColWidth = 40;

// Highest slot the module loops visit, inclusive. A negative gMaxMod still gives slot 0, and
// anything above 7 is held at 7, so a loop covers one to eight slots.
int MaxSlot() {
    return std::clamp(gMaxMod, 0, 7);
}

void MonitoringSelect(int value) {
    for (int m = 0; m <= MaxSlot(); ++m) {
        // The selection call gets a copy, so the loop counter cannot be altered by it.
        int s = m;
        if (VSelMod(s) == 0) VWr8(kMonSel, value);
    }
}

void DelayListing() {
    Cls();
    T9b_PrintDelays();
    PressAnyKey();
}

void DebugCapture() {
    Cls();
    // Storage is sized before the loop and text is made after it, so that only a check and a store
    // come between successive reads.
    gCapVal.assign(kCaptures, 0);
    gCapText.assign(kCaptures, "");
    int captured = 0;
    for (; captured < kCaptures; ++captured) {
        uint32_t v = 0;
        // A failed read has had its message: the rest would only repeat it.
        if (!VRd32(kDebugReg, v)) break;
        gCapVal[captured] = static_cast<int32_t>(v);
    }
    // Entries from the failed read onward get dashes, because their stored 0 would otherwise look
    // like a real reading.
    for (int i = 0; i < kCaptures; ++i)
        gCapText[i] = i < captured ? DebugCaptureLine(static_cast<uint32_t>(gCapVal[i])) : "-.---.-";
    // The viewer numbers its lines from 1, so the very first read is not shown.
    ViewTxtArray("", gCapText, kCaptures - 1);
}

} // namespace

int T9b_PrintDelays() {
    int read = 0;
    std::vector<std::string> lines;
    for (int m = 0; m <= MaxSlot(); ++m) {
        int s = m;
        if (VSelMod(s) != 0) continue;
        for (int c = 0; c < 4; ++c) {
            // This write must come before the read, as it latches the delay that is then read.
            // Channel blocks lie 0x800 apart, so c = 2 uses 0x3058 and 0x3040.
            VWr8(0x2058 + c * 0x800, 0);
            uint32_t v = 0;
            const bool got = VRd32(0x2040 + c * 0x800, v);
            read += got;
            // The low 16 bits are the delay and the next 8 the buffer level: 0x00120345 shows
            // delay 000837 and buffer 12.
            lines.push_back("nMod=" + Hex(static_cast<uint32_t>(m)) + " Ch=" + Hex(static_cast<uint32_t>(c)) +
                            "  Delay:" +
                            (got ? DecZ(static_cast<int>(v & 0xFFFF), 6) + "  Buf:" + HexZ(v >> 16 & 0xFF, 2)
                                 : std::string("------  Buf:--")));
        }
    }
    // Eight modules give 32 lines: beyond 16 they go on in a second column, so all of
    // them stay on the screen under the caller's heading.
    const int top = CsrLin();
    // With 20 lines this is 16: the line at index 16 returns to the top row at column 41, and the
    // cursor ends below the longer first column.
    const int perColumn = std::min(static_cast<int>(lines.size()), kDelayRows);
    for (size_t i = 0; i < lines.size(); ++i) {
        Locate(top + static_cast<int>(i) % kDelayRows,
               1 + kDelayColWidth * (static_cast<int>(i) / kDelayRows));
        Print(lines[i]);
    }
    Locate(top + perColumn, 1);
    return read;
}

// True means the key has been dealt with; the test menu uses the call itself as a branch condition
// and does nothing more.
bool T9b_VideoSharedKey(const std::string& k) {
    if (k == "I")
        T9b_TqvaReiniAll(1, 0);
    else if (k == "S")
        T9bGlk_StdMenu();
    else if (k == "?")
        T9b_VideoStatus();
    else
        return false;
    return true;
}

void T9b_VideoTestPoint() {
    Cls();
    // Each entry is written to a byte register (the last select also to a word): a number
    // past a byte is refused and the key ends there, with nothing written in its place.
    int tp = 0;
    if (!PromptDecOr0("SelTP", tp, 0, 0xFF)) return;
    VWr8(0x1004, tp);
    uint32_t v = 0;
    if (!PromptHex("SelTP G/VCNT/GLK/VIDBUF (hexa)", v, kHex8)) return;
    VWr8(0x1830, static_cast<int>(v));
    VWr8(0x117C, static_cast<int>(v));
    VWr8(0x1003, static_cast<int>(v));
    VWr32(0x223C, v);
    uint32_t vitf = 0;
    // Refusing this last entry skips only its own register; the earlier writes stand.
    if (PromptHexOr0("SelTP_VITF (hexa)", vitf, kHex8)) VWr8(0x187C, static_cast<int>(vitf));
}

std::string DebugCaptureLine(uint32_t v) {
    // Bits 30 to 11 are dropped. For example, 0x80000405 gives 1.257.1.
    return Hex(v >> 31) + "." + DecZ(static_cast<int>(v >> 2 & 0x1FF), 3) + "." + Hex(v & 3);
}

void T9b_VideoTestMenu() {
    // Kept outside the loop so that the value survives each redraw; a failed read blanks it.
    std::string lastRead;
    for (;;) {
        Cls();
        PrintLn("Test Menu Video          Rd32:" + lastRead);
        for (const char* t : kLegend) PrintLn(t);
        Locate(22, 1);
        std::string raw;
        WaitKey(raw);
        const std::string k = UCaseKey(raw);
        uint32_t addr = 0, data = 0;
        if (k == "W") {
            PrintLn();
            // A refused address ends the key before the data is asked for, and nothing is written.
            if (PromptHex("Write add (hexa)", addr, kHex32) &&
                PromptHex("Data for write (hexa)", data, kHex32))
                VWr32(static_cast<int>(addr), data);
        } else if (k == "G") {
            if (PromptHex("Read add (hexa)", addr, kHex32)) {
                uint32_t v = 0;
                lastRead = VRd32(static_cast<int>(addr), v) ? HexZ(v, 8) : "";
            }
        } else if (k == "1") {
            DebugCapture();
        } else if (k == "T") {
            T9b_VideoTestPoint();
        } else if (k == "D") {
            DelayListing();
        } else if (T9b_VideoSharedKey(k)) {
        } else if (k == "P" || k == "R") {
            Cls();
            T9b_IniGAll(k == "P" ? 1 : 0, gOutStd, -1, 0, 0);
        } else if (k == KeyF7) {
            MonitoringSelect(0x9A);
        } else if (k == KeyF6) {
            MonitoringSelect(0x99);
        } else if (k == KeyF5) {
            MonitoringSelect(0x00);
        } else if (k == KeyF1) {
            MonitoringSelect(0x91);
        } else if (k == KeyF2) {
            MonitoringSelect(0xA2);
        } else if (k == KeyF3) {
            MonitoringSelect(0xB3);
        } else if (k == KeyF4) {
            MonitoringSelect(0xC4);
        } else if (k == "*") {
            // These start afresh on each opening, so the monitor begins in mode 0, and its results
            // are discarded on return.
            int first = 0, mode = 0, count = 0;
            std::string key;
            T9b_VidMonitor("< >ResEr <Z>IniGX <X>SwPll <W>Wr32 <R>Res <A>LstRes <S>Tqva <M>Mode", first, mode,
                           count, key);
        } else if (k == "F") {
            Cls();
            T9bGlk_RefPhaseEdit(10, 0);
        } else if (k == "Q" || k == KeyEsc) {
            return;
        }
    }
}

} // namespace k7q
