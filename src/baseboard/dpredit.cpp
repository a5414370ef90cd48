/*
 * Edits a module's dual-port RAM through a 256-byte hexadecimal view, and fills, checks and dumps
 * that memory. One editor loop serves both faces: a key moves the view or cursor or queues a byte,
 * and the next pass writes that byte, reads the view again if needed and draws it. The PC face is
 * reached by setting a page and an address, then streaming through gCurPort; the FPGA face uses
 * commands whose outcome is in gDprStatus. A random fill stores its seed in the first byte of its
 * range and a check replays the sequence from it, so both must draw bytes in the same order.
 */
#include "baseboard/dpredit.h"

#include "baseboard/tbentry.h"
#include "hwaccess/dpr.h"
#include "hwaccess/dprcmd.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/ports.h"
#include "platform/random.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numentry.h"
#include "ui/numtext.h"
#include "ui/screen.h"
#include "ui/textparse.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace k7q {

namespace {

constexpr int kPcSize = 8192;
constexpr int kFpgaSize = 16384;
constexpr int kView = 256;
constexpr int kPageBytes = 32;
// Page 4 starts at offset 4 * 32 = 128, the same offset where the large random FPGA range begins.
constexpr int kFirstRndPage = 4;
// 8064 is the length of the range 128-8191 and 512 that of 7168-7679, as set in FpgaRange.
constexpr int kRndLarge = 8064;
constexpr int kRndSmall = 512;
constexpr int kShownErrors = 10; // rows are printed while the count is below this

// A check's count of errors as shown: dashes where the memory could not be compared.
std::string ErrorCount(int errors) {
    return errors == kNotCompared ? " ----" : DecStrSp(errors);
}

// Seed of a random fill: stored in the first byte of the range, so never 0.
int StoredSeed() {
    int s = static_cast<int>(std::floor(Timer() * 10)) & 0xFF;
    return s == 0 ? 127 : s;
}

// Odd offsets hold their own low byte and even offsets their high byte: 0x1234 gives 0x12 and
// 0x1235 gives 0x35. Neighbouring bytes together therefore spell the address.
int AddrPattern(int o) {
    return (o & 1) ? (o & 0xFF) : (o >> 8 & 0xFF);
}

// Leaves the port at byte 0 of the page, so that the next 32 accesses to gCurPort walk through it.
// Slot m must be the selected one, because gCurPort is shared.
void LatchPage(int m, int page) {
    VSetDprPage(page);
    VSetAdrInc(DprWindow(m));
}

// The range of a random FPGA fill or check.
void FpgaRange(int mode, int& first, int& last) {
    if (mode == 3) {
        first = 7168;
        last = 7679;
    } else if (mode == 2) {
        first = 128;
        last = 8191;
    } else {
        // Modes 0 and 1 land here too: Dpr_FillFpga takes the range of its zero and address fills
        // from this function.
        first = 0;
        last = 8191;
    }
}

// Gives -1 for lower case as well, so the key must already be in upper case; key names longer than
// one character drop out at the size test.
int Hex2Digit(const std::string& k) {
    if (k.size() != 1) return -1;
    const char c = k[0];
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A byte of the view the module did not give.
constexpr int kNotRead = -1;

// The order is that of mode_: it must match the letters "HSRTP" and the switch cases in Act.
const char* const kModeNames[] = {"Hexa input", "Set bit", "Reset bit", "Toggle bit", "Inc/Dec Step"};

// One editor for both faces: they differ in addressing, size, legend and a few keys.
class DprEditor {
public:
    // The view offset and module are references to the caller's variables, so the place reached in
    // the memory outlives the editor.
    DprEditor(bool pc, const std::string& title, int& viewOfs, int& module)
        : pc_(pc), title_(title), view_(viewOfs), module_(module), size_(pc ? kPcSize : kFpgaSize) {}

    void Run() {
        // Reading and writing the PC face moves the page register, so the page is remembered for
        // the way out.
        const int pageAtEntry = gDprPage;
        for (;;) {
            module_ = gCurMod;
            // The byte queued by the last key is written before the next key is awaited, so
            // leaving the editor loses no write. The copy is patched in place, which spares a full
            // read of the view; a refused byte shows as dashes.
            if (writeFlag_) {
                const bool written = WriteByte(cursor_, writeValue_);
                if (cursor_ >= view_ && cursor_ < view_ + kView)
                    copy_[cursor_ - view_] = written ? writeValue_ & 0xFF : kNotRead;
                writeFlag_ = false;
            }
            if (redraw_) {
                Static();
                redraw_ = false;
            }
            Color(7, 0);
            if (pc_) {
                Locate(1, 1);
                Print(DecZ(cursor_, 4));
            } else {
                Locate(1, 70);
                Print("Crs:" + DecZ(cursor_, 4));
            }
            // Holds after a move of the view and after Reread, which sets lastRead_ to -1.
            if (view_ != lastRead_) ReadView();
            ShowView();
            Locate(22, 1);
            std::string raw;
            WaitKey(raw);
            const std::string k = UCaseKey(raw);
            if (k == "Q" || k == KeyEsc) break;
            const bool digit = Act(k, raw);
            // Act may push the view past either end; it is brought back here. The cursor limits
            // depend on the view, so this must come before the cursor is clamped.
            view_ = std::max(0, std::min(view_, size_ - kView));
            // A half-typed byte is dropped as soon as a key other than a hexadecimal digit
            // arrives.
            if (!digit) firstDigit_.clear();
            // Pulls the cursor into the view after a page move: with the cursor at 5 and the view
            // moved from 0 to 256, the cursor becomes 256.
            cursor_ = std::clamp(cursor_, view_, std::min(view_ + kView, size_) - 1);
        }
        if (pc_) {
            // Put the page register back where the mailbox layer believes it is.
            if (pageAtEntry >= 0) {
                gDprPage = -1;
                VSetDprPage(pageAtEntry);
            } else {
                gDprPage = -1;
            }
        }
    }

private:
    // False when the module did not take the byte.
    bool WriteByte(int o, int v) {
        if (pc_) {
            const int m = DprFaceSlot();
            if (m < 0) return true;
            // Offset 291 is page 9, byte 3. The page selects which 32 bytes appear in the slot's
            // window, so both parts are needed for each byte.
            VSetDprPage(o / kPageBytes);
            VSetAdrInc(DprWindow(m) + o % kPageBytes);
            Out(gCurPort, v & 0xFF);
            return true;
        }
        VWr8(gDprFpgaBase + o, v & 0xFF);
        return gDprStatus.GotData();
    }

    void ReadView() {
        if (pc_) {
            const int m = DprFaceSlot();
            for (int p = 0; p < kView / kPageBytes; ++p) {
                if (m < 0) break;
                // Reading starts at a page boundary, so the view offset must be a multiple of 32
                // here. The paging keys keep this, moving by 256 or 1024 between the limits 0 and
                // 7936.
                LatchPage(m, view_ / kPageBytes + p);
                for (int j = 0; j < kPageBytes; ++j) copy_[p * kPageBytes + j] = Inp(gCurPort);
            }
        } else {
            for (int i = 0; i < kView / 4; ++i) {
                uint32_t w = 0;
                // A failed word marks just its own four bytes as not read; the rest of the view is
                // still fetched.
                const bool got = VRd32(gDprFpgaBase + view_ + 4 * i, w);
                // The lowest offset is in the lowest bits: 0x44332211 is shown as 11 22 33 44.
                for (int b = 0; b < 4; ++b)
                    copy_[4 * i + b] = got ? static_cast<int>(w >> (8 * b) & 0xFF) : kNotRead;
            }
        }
        // Set even when words failed, so the loop does not repeat a failing read at each key; the
        // space bar asks for a new one.
        lastRead_ = view_;
    }

    // Draws the parts that stay put between keys. It clears the screen, so it has to run before
    // the cursor address and the bytes are printed.
    void Static() {
        ClsNormal();
        Locate(1, 1);
        Print(pc_ ? "      00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F      "
                  : "     00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F      ");
        Locate(20, 1);
        Print("Cursor: <Lf><Rg><Up><Dn> <Home><End>   Buf Offset: <CPu><CPd><CHome>");
        Locate(21, 1);
        Print(pc_ ? "Edit:   <0..7,8..F>  <+><-> <I>                    <Pu><Pd>"
                  : "Edit:   <0..7,8..F>  <+><-> <I>                    <Pu><Pd> <F9>");
        Color(12, 0);
        Locate(1, 60);
        Print(pc_ ? title_.substr(0, 19) : "QZ27T");
        Color(7, 0);
        Locate(3, 60);
        Print(kModeNames[mode_]);
        Locate(4, 60);
        Print("Inc Step: " + DecStrSp(step_));
        const char* modes[] = {"<H> Mode Hexa Input", "<S> Mode Set Bit", "<R> Mode Reset Bit",
                               "<T> Mode Toggle Bit", "<P> Mode Inc Step"};
        for (int i = 0; i < 5; ++i) {
            Locate(6 + i, 60);
            Print(modes[i]);
        }
        const char* fills[] = {"<Z> Fill 0", "<N> Fill N", "<X> Fill RND", "<K> Chk RND"};
        for (int i = 0; i < 4; ++i) {
            Locate(12 + i, 60);
            Print(fills[i]);
        }
        Locate(16, 60);
        Print(pc_ ? "<I> Gen INT"
                  : std::string("<M> RND TstSz ") + (rndSize_ == kRndLarge ? "8064" : "512 "));
        Locate(18, 60);
        // Slots count from 0 but are shown from 1, in step with the keys F1 to F8.
        Print("<F1-F8> Module " + Hex(static_cast<uint32_t>(module_ + 1)));
    }

    // Byte i of the view goes to row 3 + i / 16 and column 7 + 3 * (i % 16): byte 37 is at row 5,
    // column 22.
    void ShowView() {
        for (int r = 0; r < 16; ++r) {
            Color(7, 0);
            Locate(3 + r, 1);
            Print(HexZ(static_cast<uint32_t>(view_ + 16 * r), 4));
            for (int c = 0; c < 16; ++c) {
                const int i = 16 * r + c;
                Locate(3 + r, 7 + 3 * c);
                const std::string text =
                    copy_[i] == kNotRead ? "--" : HexZ(static_cast<uint32_t>(copy_[i]), 2);
                if (view_ + i == cursor_) {
                    Color(14, 0);
                    // While a byte is half typed, its first digit and a dot stand in for the
                    // stored value.
                    Print(firstDigit_.empty() ? text : firstDigit_ + ".");
                } else {
                    Color(copy_[i] == kNotRead ? 12 : 7, 0);
                    Print(text);
                }
            }
        }
        Color(7, 0);
    }

    // Can return kNotRead, which callers must test before computing with it; a cursor outside the
    // view gives 0.
    int ByteAtCursor() const {
        return cursor_ >= view_ && cursor_ < view_ + kView ? copy_[cursor_ - view_] : 0;
    }

    // Queues the byte only. Run sends it to the offset under the cursor at the start of its next
    // pass, so a key handler must not also move the cursor.
    void Write(int v) {
        writeFlag_ = true;
        writeValue_ = v;
    }

    // Run keeps the view offset at 0 or above, so -1 cannot match it and the next pass reads the
    // memory.
    void Reread() { lastRead_ = -1; }

    void Check(bool fpga) {
        Cls();
        PrintLn("Check Dpr Rnd pattern");
        int errors = 0;
        if (fpga)
            Dpr_ChkFpga(rndSize_ == kRndLarge ? 2 : 3, module_, errors);
        else
            Dpr_ChkRndPc(module_, errors);
        PrintLn();
        // kNotCompared is nonzero and so counts as a failure too, shown as dashes instead of a
        // number.
        if (errors != 0) {
            PrintLn("Test Fail - Ner:" + ErrorCount(errors));
            PressAnyKey();
        } else {
            PrintLn("Test OK");
            SleepMs(500);
        }
        Reread();
        redraw_ = true;
    }

    // Returns true when the key was a hexadecimal digit.
    bool Act(const std::string& k, const std::string& raw) {
        const int last = std::min(size_, view_ + kView) - 1;
        // Digits are taken first, so the letters A to F cannot serve as commands further down.
        if (const int d = Hex2Digit(k); d >= 0) {
            // Digits 0 to 7 name a bit; 8 to F all fall back to bit 7. Digit 3 gives 0x08 and
            // digit A gives 0x80.
            const int bit = 1 << std::min(d, 7);
            const int b = ByteAtCursor();
            switch (mode_) {
            case 0:
                if (firstDigit_.empty()) {
                    firstDigit_ = k;
                } else {
                    // Two hexadecimal digits: always a byte.
                    Write(std::stoi(firstDigit_ + k, nullptr, 16));
                    firstDigit_.clear();
                }
                break;
            // A bit is changed only in a byte that was read: the others would be written
            // from nothing.
            case 1:
                if (b != kNotRead) Write(b | bit);
                break;
            case 2:
                if (b != kNotRead) Write(b & ~bit);
                break;
            case 3:
                if (b != kNotRead) Write(b ^ bit);
                break;
            default:
                // In this mode a digit sets the step of the + and - keys to a power of two: 4
                // makes it 16.
                step_ = bit;
                redraw_ = true;
                break;
            }
            return true;
        }
        if (k == KeyRight) {
            // Left and right wrap round inside the view, while up and down stop at its edge.
            cursor_ = cursor_ + 1 > last ? view_ : cursor_ + 1;
        } else if (k == KeyLeft) {
            cursor_ = cursor_ - 1 < view_ ? last : cursor_ - 1;
        } else if (k == KeyDown) {
            if (cursor_ + 16 <= last) cursor_ += 16;
        } else if (k == KeyUp) {
            if (cursor_ - 16 >= view_) cursor_ -= 16;
        } else if (k == KeyHome) {
            // Home and End work on the 16-byte row: from 0x1237 they go to 0x1230 and 0x123F.
            cursor_ &= 0xFFF0;
        } else if (k == KeyEnd) {
            cursor_ = std::min(cursor_ | 0x0F, last);
        } else if (k == KeyPgUp) {
            view_ -= kView;
        } else if (k == KeyPgDn) {
            view_ += kView;
        } else if (k == KeyCtlPgUp) {
            view_ -= 1024;
        } else if (k == KeyX56 || k == KeyCtlPgDn) {
            view_ += 1024;
        } else if (k == KeyX57 || k == KeyCtlHome) {
            view_ = 0;
        } else if (k == KeyX55 || k == KeyCtlEnd) {
            // Lies beyond either size on purpose; the clamp in Run turns it into the last full
            // view, 7936 on the PC face.
            view_ = 100000;
        } else if (k == " ") {
            Reread();
        } else if (const int s = FKeySlot(k); s >= 0) {
            int m = s;
            VSelMod(m);
            // Taken from gCurMod and not from the key, so that it follows the selection actually
            // in force.
            module_ = gCurMod;
            Reread();
            redraw_ = true;
        } else if (k == "H" || k == "S" || k == "R" || k == "T" || k == "P") {
            // The position of the letter is the mode number: T is found at 3, toggle bit.
            mode_ = std::string("HSRTP").find(k[0]);
            redraw_ = true;
        } else if (k == "+") {
            // The sum stops at 255 and the difference below at 0, without wrapping: 250 with step
            // 16 becomes 255.
            if (ByteAtCursor() != kNotRead) Write(std::min(ByteAtCursor() + step_, 255));
        } else if (k == "-") {
            if (ByteAtCursor() != kNotRead) Write(std::max(ByteAtCursor() - step_, 0));
        } else if (pc_) {
            ActPc(k);
        } else {
            ActFpga(k, raw);
        }
        return false;
    }

    void ActPc(const std::string& k) {
        if (k == "Z" || k == "N" || k == "X") {
            Dpr_FillPc(k == "Z" ? 0 : k == "N" ? 1 : 2, module_);
            Reread();
            redraw_ = true;
        } else if (k == "K") {
            Check(false);
        } else if (k == "I") {
            // Gen INT: a 0 then a 1 at the doorbell address raises the module's interrupt.
            if (DprFaceSlot() < 0) return;
            // Both bytes must reach the same address, hence the fixed setting and not the
            // incrementing one used for pages.
            VSetAdrFix(0x2C);
            Out(gCurPort, 0);
            Out(gCurPort, 1);
        }
    }

    void ActFpga(const std::string& k, const std::string& raw) {
        if (k == "Z" || k == "N") {
            Dpr_FillFpga(k == "Z" ? 0 : 1, module_);
            Reread();
            redraw_ = true;
        } else if (k == "X") {
            // The size chosen with M selects the range here and in Check alike. After a change of
            // size, fill again before checking, because the seeds are stored at different offsets,
            // 128 and 7168.
            Dpr_FillFpga(rndSize_ == kRndLarge ? 2 : 3, module_);
            Reread();
            redraw_ = true;
        } else if (k == "K") {
            Check(true);
        } else if (k == "M") {
            rndSize_ = rndSize_ == kRndLarge ? kRndSmall : kRndLarge;
            Reread();
            redraw_ = true;
        } else if (k == "*") {
            FillCheckLoop();
        } else if (k == KeyCtlF1 || k == KeyCtlF2 || k == KeyCtlF3) {
            Dpr_TstAreaFpga(k == KeyCtlF1 ? 1 : k == KeyCtlF2 ? 2 : 3);
        } else if (k == KeyF9) {
            Locate(24, 1);
            Print("Dpr Size=" + DecStr(size_));
            // The lower limit of one full view keeps size_ - kView from going negative in Run.
            int v = size_, empty = 0;
            // The view and cursor tables cover at most the 16 KB the module decodes.
            if (InputHexDec(" - New Value", v, empty, kView, kFpgaSize) && !empty) size_ = v;
            redraw_ = true;
        } else if (k == "I") {
            Locate(23, 1);
            const std::string t = LineInput("New Data (xx=dec &Hxx=hex &Bxx=bin):");
            if (int v = 0; !t.empty() && ParseNumber(t, v)) Write(v);
        }
    }

    // The byte typed at the cursor; a number that is not a byte is refused (false), never
    // cut to its low bits.
    static bool ParseNumber(const std::string& t, int& value) {
        const std::string u = UCase(Trim(t));
        double v = 0;
        if (u.rfind("&H", 0) == 0) {
            v = ValAmp("&H" + LTrim(u.substr(2)));
        } else if (u.rfind("&B", 0) == 0) {
            // Each digit doubles the value so far and adds itself: 101 goes 1, 2, 5. Reading stops
            // at the first character that is not 0 or 1.
            for (size_t i = 2; i < u.size() && (u[i] == '0' || u[i] == '1'); ++i) v = v * 2 + (u[i] - '0');
        } else {
            v = Val(u);
        }
        if (!TypedFits(t, v, 0, 255)) return false;
        value = CIntRound(v);
        return true;
    }

    // Repeats the fill and check of the 512-byte range, whatever size M has chosen, until a key is
    // pressed or a command fails. Wrong bytes pause the loop for a key but do not end it.
    void FillCheckLoop() {
        Cls();
        int n = 0;
        for (;;) {
            ++n;
            int errors = 0;
            Dpr_FillFpga(3, module_);
            // Saved now, because the commands of the check overwrite gDprStatus.
            const bool fillOk = gDprStatus.Ok();
            Dpr_ChkFpga(3, module_, errors);
            Print(DecStrSp(n));
            PrintZone();
            PrintLn(ErrorCount(errors));
            if (errors != 0) {
                PrintLn("Test Fail - Ner:" + ErrorCount(errors));
                PressAnyKey();
            }
            // A failed command has had its message (which took the key): stop here.
            if (!fillOk || !gDprStatus.Ok()) break;
            if (!Inkey().empty()) break;
        }
        Reread();
        redraw_ = true;
    }

    bool pc_;
    std::string title_;
    int& view_;
    int& module_;
    int size_;
    // An offset into the whole memory, not into the view.
    int cursor_ = 0;
    // Indexed by offset minus view_; each entry is a byte value 0-255 or kNotRead.
    std::array<int, kView> copy_{};
    // The view offset whose bytes copy_ holds, or -1 to force a read.
    int lastRead_ = -1;
    int mode_ = 0;
    int step_ = 1;
    std::string firstDigit_;
    bool writeFlag_ = false;
    int writeValue_ = 0;
    bool redraw_ = true;
    int rndSize_ = kRndLarge;
};

} // namespace

// Windows are 32 bytes wide, one page each, with a gap after slot 5: slot 5 is at 0xE0, slot 6 at
// 0x240 and slot 7 at 0x260.
int DprWindow(int m) {
    return m <= 5 ? 0x40 + 32 * m : 0x180 + 32 * m;
}

int DprFaceSlot() {
    if (gCurMod >= 0 && gCurMod <= 7) return gCurMod;
    // Masks off slots above gMaxMod: a maximum of 3 gives (2 << 3) - 1 = 0x0F, slots 0 to 3. The
    // clamp keeps the shift in range.
    const int active = gModAct & ((2 << std::clamp(gMaxMod, 0, 7)) - 1);
    for (int m = 0; m <= 7; ++m) {
        if (!(active >> m & 1)) continue;
        int s = m;
        VSelMod(s);
        return s;
    }
    return -1;
}

int RndByte() {
    // Keeps the upper eight of fifteen bits, so 32767 becomes 255.
    return Rnd15() >> 7;
}

void Dpr_EditPc(const std::string& title, int& viewOfs, int& module) {
    DprEditor(true, title, viewOfs, module).Run();
}

void Dpr_EditFpga(int& viewOfs, int& module) {
    DprEditor(false, "", viewOfs, module).Run();
}

void Dpr_FillPc(int mode, int module) {
    // The module asked for is used only if it is the selected one, as the bytes go out through
    // gCurPort. Otherwise DprFaceSlot decides, and may change the selection.
    const int m = module >= 0 && module <= 7 && module == gCurMod ? module : DprFaceSlot();
    const int seed = StoredSeed();
    Randomize(static_cast<uint32_t>(seed));
    if (m < 0) return;
    // A random fill leaves the first 128 bytes alone; the other modes overwrite all 256 pages.
    for (int p = mode == 2 ? kFirstRndPage : 0; p < 256; ++p) {
        LatchPage(m, p);
        // In a random fill the seed takes the place of the first byte without drawing from the
        // generator. Dpr_ChkRndPc has to skip that draw in the same way, or all later bytes would
        // be off by one.
        for (int j = 0; j < kPageBytes; ++j) {
            int v = 0;
            if (mode == 1)
                v = AddrPattern(p * kPageBytes + j);
            else if (mode == 2)
                v = p == kFirstRndPage && j == 0 ? seed : RndByte();
            Out(gCurPort, v);
        }
    }
}

void Dpr_ChkRndPc(int module, int& errors) {
    errors = 0;
    const int m = module >= 0 && module <= 7 && module == gCurMod ? module : DprFaceSlot();
    if (m < 0) {
        errors = kNotCompared;
        return;
    }
    LatchPage(m, kFirstRndPage);
    const int seed = Inp(gCurPort);
    Randomize(static_cast<uint32_t>(seed));
    for (int p = kFirstRndPage; p < 256; ++p) {
        // Reading the seed moved the address on, so page 4 is set again and its first byte is read
        // a second time.
        LatchPage(m, p);
        for (int j = 0; j < kPageBytes; ++j) {
            const int expected = p == kFirstRndPage && j == 0 ? seed : RndByte();
            const int got = Inp(gCurPort);
            if (got == expected) continue;
            // The count goes up before the test, so the first nine errors print a row and later
            // ones are only counted. A row gives page, byte, value read and value expected.
            if (++errors < kShownErrors) {
                Print(HexZ(static_cast<uint32_t>(p), 2));
                PrintZone();
                Print(Hex(static_cast<uint32_t>(j)));
                PrintZone();
                Print(HexZ(static_cast<uint32_t>(got), 2));
                PrintZone();
                PrintLn(HexZ(static_cast<uint32_t>(expected), 2));
            }
        }
    }
}

void Dpr_FillFpga(int mode, int module) {
    int first = 0, last = 0;
    FpgaRange(mode, first, last);
    const int seed = StoredSeed();
    Randomize(static_cast<uint32_t>(seed));
    for (int o = first; o <= last; o += 4) {
        int b[4];
        // Bytes are drawn in ascending offset order, four to a word, as Dpr_ChkFpga draws them
        // when it compares.
        for (int i = 0; i < 4; ++i) {
            const int oi = o + i;
            if (mode == 1)
                b[i] = AddrPattern(oi);
            else if (mode >= 2)
                b[i] = oi == first ? seed : RndByte();
            else
                b[i] = 0;
        }
        uint32_t w = 0;
        PackBytes(w, b[0], b[1], b[2], b[3]);
        VWr32(gDprFpgaBase + o, w);
        if (!gDprStatus.Ok()) return; // the module stopped answering: its message is shown
    }
}

void Dpr_ChkFpga(int range, int module, int& errors) {
    int first = 0, last = 0;
    // Any range other than 3 is checked as 128-8191.
    FpgaRange(range == 3 ? 3 : 2, first, last);
    errors = 0;
    int seed = 0;
    // The fill left its seed at the first offset of the range; without it the sequence cannot be
    // rebuilt.
    VRd8(gDprFpgaBase + first, seed);
    if (!gDprStatus.Ok()) {
        errors = kNotCompared;
        return;
    }
    Randomize(static_cast<uint32_t>(seed));
    for (int o = first; o <= last; o += 4) {
        uint32_t w = 0;
        VRd32(gDprFpgaBase + o, w);
        if (!gDprStatus.Ok()) {
            // What could not be read fails the check, but is no count of errors.
            errors = kNotCompared;
            return;
        }
        for (int i = 0; i < 4; ++i) {
            const int oi = o + i;
            const int expected = oi == first ? seed : RndByte();
            const int got = static_cast<int>(w >> (8 * i) & 0xFF);
            if (got == expected) continue;
            if (++errors < kShownErrors) {
                Print(Hex(static_cast<uint32_t>(oi)));
                PrintZone();
                Print(HexZ(static_cast<uint32_t>(got), 2));
                PrintZone();
                PrintLn(HexZ(static_cast<uint32_t>(expected), 2));
            }
        }
    }
}

// Mode 2 writes the pattern, mode 3 the zeros and mode 1 both.
void Dpr_TstAreaFpga(int mode) {
    if (mode == 1 || mode == 2) {
        for (int r = 0; r < 16; ++r) {
            int b[4];
            // Gives 00, 11, 22 up to FF and starts over every 16 bytes, so row 1 is 44 55 66 77.
            // The 16 words cover 0x7FC0-0x7FFF.
            for (int c = 0; c < 4; ++c) b[c] = ((4 * r + c) & 0x0F) * 0x11;
            uint32_t w = 0;
            PackBytes(w, b[0], b[1], b[2], b[3]);
            VWr32(0x7FC0 + 4 * r, w);
        }
    }
    if (mode == 1 || mode == 3)
        for (int k = 0; k < 16; ++k) VWr8(0x7F80 + 4 * k, 0);
}

void Dpr_PageDump() {
    int page = 0;
    for (;;) {
        // The slot is looked up and the page read anew after each key, so any key without a
        // function here refreshes the dump. With no active module the page shows as zeros.
        const int m = DprFaceSlot();
        Cls();
        std::string head = "    ";
        for (int c = 0; c < 16; ++c) head += HexZ(static_cast<uint32_t>(c), 2) + " ";
        PrintLn(head + "    32-Byte_Pg:" + DecZ(page, 3));
        PrintLn();
        std::array<int, kPageBytes> bytes{};
        if (m >= 0) {
            LatchPage(m, page);
            for (int& b : bytes) b = Inp(gCurPort);
        }
        for (int r = 0; r < 2; ++r) {
            std::string line = HexZ(static_cast<uint32_t>(r), 2) + "  ";
            for (int c = 0; c < 16; ++c) line += HexZ(static_cast<uint32_t>(bytes[16 * r + c]), 2) + " ";
            PrintLn(line);
        }
        PrintLn();
        PrintLn();
        std::string raw;
        WaitKey(raw);
        const std::string k = UCaseKey(raw);
        if (k == "Q") return;
        if (k == KeyHome)
            page = 0;
        else if (k == KeyEnd)
            page = 255;
        else if (k == KeyCtlPgUp)
            page -= 16;
        else if (k == KeyX56 || k == KeyCtlPgDn)
            page += 16;
        else if (k == KeyPgUp)
            page -= 1;
        else if (k == KeyPgDn)
            page += 1;
        // Jumps may overshoot: 16 pages back from page 5 gives -11, which becomes 0.
        page = std::clamp(page, 0, 255);
    }
}

} // namespace k7q
