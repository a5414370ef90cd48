/*
 * Runs a keyboard menu for single reads and writes in the selected module's memory and the PC's
 * I/O ports, with an I2C scan and a fan setting beside them. Address, data and last result are
 * locals of the menu and are lost when it returns, while the two dual-port window bases are
 * globals and stay changed. Each pass redraws the screen, waits for a key and acts on it, so a
 * result appears on the next redraw.
 */
#include "baseboard/memaccess.h"

#include "baseboard/ctrlregs.h"
#include "baseboard/tbentry.h"
#include "hwaccess/dpr.h"
#include "hwaccess/dprcmd.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/ports.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"
#include "ui/screen.h"
#include "ui/textparse.h"

#include <array>

namespace k7q {

namespace {

constexpr int kFanCfg = 31;
// A window base is a dual-port RAM address: ten bits.
constexpr uint32_t kDprWinMax = 0x3FF;

std::string H(uint32_t v, int digits) {
    return HexZ(v, digits);
}

// Probes the even addresses 0 to 254 on buses 0 to 2 and lists those that end with status 0. A
// mailbox failure ends the whole scan, the remaining buses included, while a NotAwaited result
// counts as no failure and the scan goes on.
void I2cScan() {
    Cls();
    std::array<int, 4> none{};
    for (int bus = 0; bus < 3; ++bus) {
        PrintLn("Scan I2C Bus" + Hex(static_cast<uint32_t>(bus)) + ":");
        PrintLn();
        bool failed = false;
        for (int a = 0; a <= 254; a += 2) {
            int status = 0;
            VI2cXfer(bus, a, 0, 0, status, none);
            if (status == 0) PrintListItem(H(static_cast<uint32_t>(a), 2) + "  ");
            // The mailbox message has been shown (and took its key): one per bus is enough.
            if (!gDprStatus.Ok() && gDprStatus.result != DprResult::NotAwaited) {
                failed = true;
                break;
            }
        }
        PrintLn();
        PrintLn();
        if (failed) break;
    }
    PressAnyKey();
}

} // namespace

void T9b_MemAccessMenu() {
    uint32_t addr = 0x1004;
    uint32_t data = 4;
    uint32_t result = 0x12;
    bool resultRead = true; // the last read came from the module
    // Bytes of the last read: it sets the digits shown, 2 * width, and the step of + and -. After
    // Read32, + moves 0x1004 to 0x1008.
    int width = 1;
    uint32_t ioAddr = 0x310;
    std::string ioRead = "----";
    for (;;) {
        Cls();
        PrintLn("Test memory access           <F1>..<F9> Select Module");
        PrintLn("-------------------");
        PrintLn();
        PrintLn(" <B>  Dpr Base add wr ..0x" + H(static_cast<uint32_t>(gDprWrWin), 3));
        PrintLn(" <K>  Dpr Base add rd ..0x" + H(static_cast<uint32_t>(gDprRdWin), 3));
        PrintLn(" <A>  Address...........0x" + H(addr, 4));
        PrintLn(" <D>  Data for write....0x" + H(data, 8));
        PrintLn();
        PrintLn(" Result previous read...0x" + (resultRead ? H(result, 2 * width) : std::string(2 * width, '-')));
        PrintLn();
        PrintLn(" <R> Read32           <S> Read16           <T> Read8         ");
        PrintLn(" <W> Write32          <6> Write16          <8> Write8        ");
        PrintLn(" <I> Scan I2          <F> Fan");
        PrintLn();
        PrintLn(" <Z> IO Add: 0xXXX    <P> PC IO Idx: 0xXX");
        PrintLn(" <X> PC IO Wr         <Y> PC IO Rd:  0xXX");
        Color(14, 0);
        Locate(15, 14);
        Print("0x" + H(ioAddr, 3));
        Locate(15, 38);
        // Each redraw reads the index port for real, one above the base: 0x311 for 0x310.
        Print("0x" + H(static_cast<uint32_t>(Inp(static_cast<int>(ioAddr) + 1)), 2));
        Locate(16, 38);
        Print(ioRead);
        Locate(1, 55);
        Print(CurModText());
        Color(7, 0);
        Locate(24, 1);
        std::string raw;
        WaitKey(raw);
        const std::string k = UCaseKey(raw);
        const int a = static_cast<int>(addr);
        uint32_t v = 0;
        if (k == "R") {
            resultRead = VRd32(a, result);
            width = 4;
        } else if (k == "S") {
            // VRd16 and VRd8 fill an int and VRd32 a uint32_t, so the result goes through a local
            // here.
            int r = static_cast<int>(result);
            resultRead = VRd16(a, r);
            result = static_cast<uint32_t>(r);
            width = 2;
        } else if (k == "T") {
            int r = static_cast<int>(result);
            resultRead = VRd8(a, r);
            result = static_cast<uint32_t>(r);
            width = 1;
        } else if (k == "W") {
            VWr32(a, data);
        } else if (k == "6") {
            // The narrow writes send the low end of the data: 0x12345678 goes out as 0x5678 here
            // and as 0x78 from Write8.
            VWr16(a, static_cast<int>(data & 0xFFFF));
        } else if (k == "8") {
            VWr8(a, static_cast<int>(data & 0xFF));
        } else if (k == "+") {
            addr += static_cast<uint32_t>(width);
        } else if (k == "-") {
            // Unsigned arithmetic: stepping below 0 wraps to the top of the 32-bit range.
            addr -= static_cast<uint32_t>(width);
        } else if (k == "A") {
            PromptHex("Address for Access (hexa)", addr, kHex32);
        } else if (k == "D") {
            PromptHex("Data for Write Access (hexa)", data, kHex32);
        } else if (k == "B") {
            // B moves both windows and K the read one alone, so for two different bases B has to
            // come first.
            if (PromptHex("Cnl base add for WR/RD (41,61, 81,A1, B1,C1)", v, kDprWinMax))
                gDprWrWin = gDprRdWin = static_cast<int>(v);
        } else if (k == "K") {
            if (PromptHex("Cnl base add for RD (41,61, 81,A1, B1,C1)", v, kDprWinMax))
                gDprRdWin = static_cast<int>(v);
        } else if (k == "Z") {
            // The PC's I/O space is 16 bits, its index port one above the address; the index
            // and the data are a byte each. A refused number leaves the address as it was and
            // writes nothing.
            if (PromptHexOr0("PC IO add (hexa):", v, kHex16 - 1)) ioAddr = v;
        } else if (k == "P") {
            if (PromptHexOr0("PC IO index (hexa):", v, kHex8))
                Out(static_cast<int>(ioAddr) + 1, static_cast<int>(v));
        } else if (k == "X") {
            if (PromptHex("PC IO write - Input data (hexa):", v, kHex8))
                Out(static_cast<int>(ioAddr), static_cast<int>(v));
        } else if (k == "Y") {
            // Kept as text, so the screen shows the value from this key press and does not read
            // the data port again on redraws.
            ioRead = "0x" + H(static_cast<uint32_t>(Inp(static_cast<int>(ioAddr))), 2);
        } else if (k == "I") {
            I2cScan();
        } else if (k == "F") {
            // The fan's speed register is a byte.
            if (PromptHexOr0("Fan speed reg (hexa)", v, kHex8)) {
                const int speed = static_cast<int>(v);
                T9b_SetFan(speed, speed, kFanCfg);
            }
        } else if (const int s = FKeySlot(k); s >= -1) {
            // Values from -1 up select a module; a key below that falls through to the test for Q,
            // the only way out.
            int m = s;
            VSelMod(m);
        } else if (k == "Q") {
            return;
        }
    }
}

} // namespace k7q
