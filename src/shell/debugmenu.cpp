/*
 * Drives power, reset and indexed base-board registers by direct port writes, one keypress at a
 * time. The indexed accesses go through the port pair at gCurPort, a global shared with other
 * code, so the right port must be selected before an index is used. Power and reset changes happen
 * behind the mailbox layer, so its remembered page and access type are set to -1 after them.
 */
#include "shell/debugmenu.h"

#include "baseboard/detect.h"
#include "baseboard/runmode.h"
#include "baseboard/sysdetect.h"
#include "hwaccess/dpr.h"
#include "platform/console.h"
#include "platform/ports.h"
#include "platform/time.h"
#include "shell/testmenu.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numentry.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <cctype>

namespace k7q {

namespace {

// The index goes to the upper port of the pair first, then the data to the lower one; swapped, the
// data would land in whichever register was selected before. With gCurPort at 0x310, WrIdx(5, 1)
// writes 5 to 0x311, then 1 to 0x310.
void WrIdx(int index, int value) {
    Out(gCurPort + 1, index);
    Out(gCurPort, value);
}
int RdIdx(int index) {
    Out(gCurPort + 1, index);
    return Inp(gCurPort);
}

// Base-board indexes of the PIC UART error registers of positions A to D: 2 resets the
// transmitter.
constexpr int kPicTxReset[4] = {0x22, 0x26, 0x2A, 0x2E};

void UcStatusLine() {
    std::string status, slots;
    int notReady = 0;
    T9b_RdUcStatus(status, slots, notReady);
    PrintLn(status);
}

// A port typed in hexadecimal; false when there is none or it is refused outside the 16-bit
// port space.
bool AskPort(int& port) {
    int empty = 0;
    port = 0;
    return InputHexDec("Port", port, empty, 0, 0xFFFF) && !empty;
}

} // namespace

void DebugMenu() {
    gCurPort = 0x310;
    for (;;) {
        Cls();
        PrintLn("Debug Menu");
        PrintLn("----------");
        PrintLn();
        PrintLn(" <0> Main power off");
        PrintLn(" <N> Main power on");
        PrintLn(" <D> Detect");
        PrintLn(" <1> Reset PIC TX FIFO Module 1 (A)");
        PrintLn(" <2> Reset PIC TX FIFO Module 2 (B)");
        PrintLn(" <3> Reset PIC TX FIFO Module 3 (C)");
        PrintLn(" <4> Reset PIC TX FIFO Module 4 (D)");
        PrintLn(" <R> Reset pulse");
        PrintLn(" <C> Offset cancel");
        PrintLn(" <G> GX reset");
        PrintLn(" <I> Port read");
        PrintLn(" <O> Port write");
        PrintLn(" <Q> Quit");
        std::string key;
        WaitKey(key);
        key = UCaseKey(key);
        if (key == "Q" || key == KeyEsc) return;
        if (key == "0") {
            Out(0x3FC, 0);
            gDprPage = gDprAccType = -1;
        } else if (key == "N") {
            Out(0x3FC, 3);
            gDprPage = gDprAccType = -1;
        } else if (key == "D") {
            // Writing 0 releases the reset before the board is probed. ChkGlk reads the identity
            // up to 12 times, 100 ms apart, and ends the program if it stays unsupported. Mode 1
            // lets it initialise an invalid video standard with 6 instead of opening the standard
            // menu.
            Out(0x2A4, 0);
            gDprPage = gDprAccType = -1;
            ChkGlk(1, 6);
            GetConf(255, 1);
        } else if (key.size() == 1 && key[0] >= '1' && key[0] <= '4') {
            // Selected again so that the write does not depend on what detection left in gCurPort.
            // Key 3 gives array element 2, index 0x2A.
            gCurPort = 0x310;
            WrIdx(kPicTxReset[key[0] - '1'], 2);
        } else if (key == "R") {
            Out(0x2A4, 0xFF);
            SleepMs(10);
            Out(0x2A4, 0);
            gDprPage = gDprAccType = -1;
        } else if (key == "C" || key == "G") {
            // No sequence is known for these: nothing is written.
            std::string k;
            MsgLineWait(24, 5, 15, "No sequence defined", k, 1000);
        } else if (key == "I") {
            Cls();
            int port = 0;
            if (AskPort(port)) {
                // Inp returns a signed int: the -8 read from unopened ports is cut to its low byte
                // and shows as F8.
                PrintLn("Port " + HexZ(static_cast<uint32_t>(port), 4) + ": " +
                        HexZ(static_cast<uint32_t>(Inp(port) & 0xFF), 2));
                PressAnyKey();
            }
        } else if (key == "O") {
            Cls();
            int port = 0;
            if (AskPort(port)) {
                int value = 0, empty = 0;
                // A port takes a byte: a wider number is refused, not cut.
                if (InputHexDec("Value", value, empty, 0, 0xFF) && !empty) Out(port, value);
            }
        }
    }
}

void DetectTestMenu() {
    ChkGlk(0, 6);
    PressAnyKey();
    GetConf(255, 0);
    T9b_DetectHw();
    T9bRunModeMod(4);
    std::string status, slots;
    int notReady = 0;
    T9b_RdUcStatus(status, slots, notReady);
    PrintLn(status);
    PressAnyKey();
    // The first detection may have come too early for modules that were not ready, so it is
    // repeated after the boot wait.
    if (notReady != 0) {
        T9b_WaitQz27tBoot("");
        T9b_DetectHw();
    }
    T9b_TestMenu();
    VSetDprAccType(0);
}

void ModResRunTest() {
    Cls();
    WrIdx(5, 0);
    PrintLn("res");
    SleepMs(40);
    UcStatusLine();
    PrintLn("Idx5: " + HexZ(static_cast<uint32_t>(RdIdx(5)), 2));
    WrIdx(5, 1);
    PrintLn("run");
    SleepMs(40);
    UcStatusLine();
    PrintLn("Idx5: " + HexZ(static_cast<uint32_t>(RdIdx(5)), 2));
    // Index 5 holds 1 by now, so Q leaves the modules released; Esc does not leave this loop.
    for (;;) {
        std::string key;
        WaitKey(key);
        key = UCaseKey(key);
        if (key == "Q") return;
        if (key.size() == 1 && key[0] >= '1' && key[0] <= '4') WrIdx(kPicTxReset[key[0] - '1'], 2);
    }
}

} // namespace k7q
