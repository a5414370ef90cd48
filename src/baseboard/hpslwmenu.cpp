/*
 * Runs an interactive test screen for the module bus, with block reads and writes of 8 to 64 bits,
 * plus a byte path to two dual-port RAMs. Every pass of the menu rebuilds the pattern, the dump
 * and the screen from local settings, then takes one key, so a changed setting shows on the next
 * pass and is lost on leaving. The RAM functions reach their byte through command words sent to
 * one register. Outcomes arrive in the shared gDprStatus, which has to be looked at before the
 * next access.
 */
#include "baseboard/hpslwmenu.h"

#include "baseboard/dpredit.h"
#include "baseboard/tbentry.h"
#include "hwaccess/dpr.h"
#include "hwaccess/dprcmd.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/random.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <array>
#include <cmath>

namespace k7q {

namespace {

// Address, data and command go out together through kCmdReg, while the byte read back has its own
// register for each RAM.
constexpr int kCmdReg = 0x2E004;
constexpr int kRdPc = 0x2E008;
constexpr int kRd8K = 0x2E00C;
// The command byte picks the RAM to be written; a command of 0 picks neither and only sets the
// address and data.
constexpr int kCmdPc = 1;
constexpr int kCmd8K = 2;
// Width codes are the base-2 logarithm of the access size in bytes, so 2 stands for 4 bytes.
constexpr int kWidth32 = 2;
constexpr int kMaxBytes = 16;

// Packs address into bits 0-15, data into bits 16-23 and cmd into bits 24-31, then sends the word
// low byte first. Address 0x12, data 0xED and cmd 2 give 0x02ED0012, sent as 12 00 ED 02. Higher
// address and data bits are cut off.
void CmdWord(int address, int data, int cmd) {
    const uint32_t w = static_cast<uint32_t>(address & 0xFF) |
                       static_cast<uint32_t>(address >> 8 & 0xFF) << 8 |
                       static_cast<uint32_t>(data & 0xFF) << 16 | static_cast<uint32_t>(cmd & 0xFF) << 24;
    const std::array<int, 4> b = {static_cast<int>(w & 0xFF), static_cast<int>(w >> 8 & 0xFF),
                                  static_cast<int>(w >> 16 & 0xFF), static_cast<int>(w >> 24)};
    VWrBusBuf(kCmdReg, kWidth32, 4, 4, b);
}

// The command is a pulse: address and data are the same in all three words, so they are in place
// before the command bits rise and still hold when they fall.
void WrByte(int address, int data, int cmd) {
    CmdWord(address, data, 0);
    CmdWord(address, data, cmd);
    CmdWord(address, data, 0);
}

// The address is set with command 0, so nothing is written, and the byte is then fetched from the
// RAM's own read register. The result of VRdBus is not handed on: a caller has to look at
// gDprStatus before it uses data.
void RdByte(int address, int reg, int& data) {
    CmdWord(address, 0, 0);
    std::array<int, 1> b{};
    VRdBus(reg, 0, 1, 1, b, 0);
    data = b[0];
}

// The bytes as hexadecimal pairs, or "--" for each when they were not read.
std::string HexList(const int* bytes, int n, bool read = true) {
    std::string t;
    // The blank after each pair lets lists be appended to one another, as the RAM dump does; n of
    // 0 gives an empty text.
    for (int i = 0; i < n; ++i) t += HexZOr(read, static_cast<uint32_t>(bytes[i] & 0xFF), 2) + " ";
    return t;
}

// Block writes or reads, once or until a key; false when a command failed.
bool BlockAccess(bool write, int w, uint32_t base, int loopMode, int count, const int* pattern,
                 std::array<int, 256>& readBytes, const std::string& key) {
    // Codes 0, 1, 2 and 3 give steps of 1, 2, 4 and 8 bytes.
    const int step = 1 << w;
    Locate(22, 1);
    PrintLn("Current Access in Progress: " + key);
    int offset = 0;
    for (;;) {
        const int a = static_cast<int>(base) + offset;
        // A count of 0 is nothing to move: the block command cannot carry it.
        if (count > 0) {
            if (write)
                VWrBus(a, w, count, step, std::span<const int>(pattern, kMaxBytes));
            else
                VRdBus(a, w, count, step, readBytes, 0);
        }
        // With a count of 0 no command was sent, so the status would belong to some earlier access
        // and is not consulted.
        if (count > 0 && !gDprStatus.Ok()) return false;
        if (loopMode == 0) break;
        // Mode 2 moves the start up one byte per pass and returns to base after 256 passes; mode 1
        // repeats the same address.
        if (loopMode == 2) offset = (offset + 1) & 0xFF;
        // The key is looked at after the access, so a looped run makes at least one pass.
        if (!Inkey().empty()) break;
    }
    return true;
}

} // namespace

void HpsLw_WrDprPc(int address, int data) {
    WrByte(address, data, kCmdPc);
}

void HpsLw_WrDpr8K(int address, int data) {
    WrByte(address, data, kCmd8K);
}

// The byte counts only when gDprStatus.GotData() holds right after the call.
void HpsLw_RdDprPc(int address, int& data) {
    RdByte(address, kRdPc, data);
}

void HpsLw_RdDpr8K(int address, int& data) {
    RdByte(address, kRd8K, data);
}

// Numbers 0 to 3 fill all bytes with the number itself, 4 gives 00 11 22 up to FF, 5 gives 00 10
// 20 up to F0, and 6 gives all FF. At i = 3, number 4 yields 51 (0x33) and number 5 yields 48
// (0x30). Any other number becomes a random seed.
void HpsLw_Pattern(int number, int bytes[16]) {
    if (number >= 0 && number <= 6) {
        for (int i = 0; i < 16; ++i)
            bytes[i] = number <= 3 ? number : number == 4 ? i * 17 : number == 5 ? (i * 16) & 0xFF : 0xFF;
        return;
    }
    // -1 takes a new seed from the clock each time, as a seed of -1 does.
    Randomize(number == -1 ? static_cast<uint32_t>(std::floor(Timer() * 1000))
                           : static_cast<uint32_t>(number));
    for (int i = 0; i < 16; ++i) bytes[i] = RndByte();
}

// The pattern is made anew on every pass, so with pattern number -1 each key brings fresh bytes.
// Each pass also reaches the selected module, for the dump and for the two test points.
void T9b_HpsLwMenu() {
    uint32_t base = 0x20000;
    int loopMode = 0;
    uint32_t dumpAddr = 0x20000;
    int count = 16;
    int patNo = 4;
    int pattern[16] = {};
    std::array<int, 256> readBytes{};
    std::string readText;
    bool loopFailed = false; // a looped access ended at a device failure: its keys are not the menu's
    for (;;) {
        HpsLw_Pattern(patNo, pattern);
        const std::string wrPat = HexList(pattern, count);
        std::string dumpText;
        // A dump address of 0 switches the live dump off, and its row stays empty.
        if (dumpAddr != 0) {
            std::array<int, 16> d{};
            // Sixteen bytes in steps of 4, that is four 32-bit words.
            const bool got = VRdBus(static_cast<int>(dumpAddr), kWidth32, 16, 4, d, 0);
            dumpText = HexList(d.data(), 16, got);
        }
        Cls();
        PrintLn("Test HPS lightweight access      <F1>..<F8> Select Module:");
        PrintLn("----------------------------");
        PrintLn();
        PrintLn(" <A><Lf><Rg> BasAdd:                      <D> Fill DprPC");
        PrintLn(" <T> Select TP_regl:                      <8> Fill Dpr8K");
        PrintLn(" <P> Select TP_regh:                      <*> Dump Dpr");
        PrintLn();
        PrintLn(" <0> Write  8-bit     <4> Read  8-bit     <N> Nbr Byte...:");
        PrintLn(" <1> Write 16-bit     <5> Read 16-bit     <L> Loop Mode..:");
        PrintLn(" <2> Write 32-bit     <6> Read 32-bit     <W> Write Pat..:");
        PrintLn(" <3> Write 64-bit     <7> Read 64-bit     <U> Dump Add...:");
        PrintLn();
        PrintLn(" <Up><Dn> WrPat..: " + wrPat);
        PrintLn(" Data From Read..: " + readText);
        PrintLn(" Dump ...........: " + dumpText);
        int tpl = 0, tph = 0;
        // Both test points are read back on each pass, so after T or P the screen shows what the
        // module holds and not what was typed.
        const bool gotL = VRd8(0x1004, tpl);
        const bool gotH = VRd8(0x1005, tph);
        const std::pair<std::pair<int, int>, std::string> fields[] = {
            {{1, 60}, CurModText()},
            {{4, 22}, HexZ(base, 6)},
            {{5, 22}, gotL ? DecZ(tpl, 2) : "--"},
            {{6, 22}, gotH ? "0x" + HexZ(static_cast<uint32_t>(tph), 2) : "----"},
            {{8, 60}, DecZ(count, 2)},
            {{9, 60}, Hex(static_cast<uint32_t>(loopMode))},
            {{10, 60}, HexZ(static_cast<uint32_t>(patNo), 2)},
            {{11, 60}, HexZ(dumpAddr, 6)},
        };
        for (const auto& [rc, text] : fields) {
            Locate(rc.first, rc.second);
            Print(text);
        }
        Locate(22, 1);
        // The text has just been drawn, so a read result stays on the screen for one pass only.
        readText.clear();
        if (loopFailed) DropLoopKeys();
        loopFailed = false;
        std::string raw;
        WaitKey(raw);
        // Commands are matched in upper case, but raw keeps the case as typed because the L key
        // needs it.
        const std::string k = UCaseKey(raw);
        uint32_t v = 0;
        int n = 0;
        if (const int s = FKeySlot(k); s >= 0) {
            int m = s;
            VSelMod(m);
        } else if (k == "A") {
            if (PromptHexOr0("Select Address (hexa 10D0, 4000, 2040):", v, kHex32)) base = v;
        } else if (k == KeyLeft) {
            // The address is unsigned: one below 0 becomes FFFFFFFF.
            --base;
        } else if (k == KeyRight) {
            ++base;
        } else if (k == "T") {
            // Both test points are byte registers.
            if (PromptDecOr0("Select test point regl (dec):", n, 0, 0xFF)) VWr8(0x1004, n);
        } else if (k == "P") {
            if (PromptHexOr0("Select test point regh (hexa):", v, kHex8)) VWr8(0x1005, static_cast<int>(v));
        } else if (k == "N") {
            // A count above the pattern's 16 bytes becomes 0, as the screen has always done
            // and shows; one past an int is refused and the count kept.
            if (PromptDecOr0("Select Nbr of byte for access:", n, INT_MIN, INT_MAX))
                count = n > kMaxBytes || n < 0 ? 0 : n;
        } else if (k == "L") {
            // Any running mode is switched off first; from off, a small l chooses mode 2 and a
            // capital L mode 1.
            loopMode = loopMode != 0 ? 0 : raw == "l" ? 2 : 1;
        } else if (k == "W") {
            if (PromptDecOr0("Select Write Pattern:", n, INT_MIN, INT_MAX)) patNo = n;
        } else if (k == KeyUp) {
            ++patNo;
        } else if (k == KeyDown) {
            --patNo;
        } else if (k == "U") {
            if (PromptHexOr0("Select Address for Dump:", v, kHex32)) dumpAddr = v;
        } else if (k == KeyPgUp) {
            // The step equals the size of the dump, so the next pass shows the 16 bytes that
            // follow.
            dumpAddr += 16;
        } else if (k == KeyPgDn) {
            dumpAddr -= 16;
        } else if (k == "D") {
            // Each address gets its own low byte here and the inverse in the other RAM: address
            // 0x12 holds 12 in one and ED in the other, which tells the two apart in the dump.
            for (int a = 0; a < 256; ++a) {
                HpsLw_WrDprPc(a, a);
                // The fill stops at the first write that fails and does not try the remaining
                // addresses.
                if (!gDprStatus.Ok()) break;
            }
        } else if (k == "8") {
            for (int a = 0; a < 256; ++a) {
                HpsLw_WrDpr8K(a, a ^ 0xFF);
                if (!gDprStatus.Ok()) break;
            }
        } else if (k == "*") {
            std::string pc = "DprPC: ", k8 = "Dpr8K: ";
            for (int a = 0; a < 16; ++a) {
                int b = 0;
                HpsLw_RdDprPc(a, b);
                // The status is taken straight after its own read, so a byte that failed shows as
                // "--" and the others still show their values.
                pc += HexList(&b, 1, gDprStatus.GotData());
            }
            for (int a = 0; a < 16; ++a) {
                int b = 0;
                HpsLw_RdDpr8K(a, b);
                k8 += HexList(&b, 1, gDprStatus.GotData());
            }
            PrintLn(pc);
            PrintLn(k8);
            PressAnyKey();
        } else if (k.size() == 1 && k[0] >= '0' && k[0] <= '3') {
            // The digit is the width code, so "2" writes in 4-byte steps. A failure counts as
            // loopFailed only in a loop mode, since only then may keys have been pressed to stop
            // the access.
            loopFailed =
                !BlockAccess(true, k[0] - '0', base, loopMode, count, pattern, readBytes, k) && loopMode != 0;
        } else if (k.size() == 1 && k[0] >= '4' && k[0] <= '7') {
            const bool got = BlockAccess(false, k[0] - '4', base, loopMode, count, pattern, readBytes, k);
            // After a looped read these are the bytes of the last pass; a failed read gives "--"
            // for each of the count bytes.
            readText = HexList(readBytes.data(), count, got);
            loopFailed = !got && loopMode != 0;
        } else if (k == "Q") {
            return;
        }
    }
}

} // namespace k7q
