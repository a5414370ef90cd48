/*
 * Writes base-board control registers through index/data port pairs and sends configuration to the
 * active modules. The register 11 values are chosen from the detection globals, so detection must
 * have run first.
 */
#include "baseboard/ctrlregs.h"

#include "hwaccess/ifpic.h"
#include "platform/ports.h"
#include "state/globals.h"

namespace k7q {

namespace {
constexpr int kBoard1 = 0x310;
constexpr int kBoard2 = 0x312;
// The fan controller sits on the PC interface's own pair, whatever gPortBase says.
constexpr int kPcIfData = 0x31E;

// The index port lies one above the data port and must be written first, as it picks the register
// the data goes to.
void WrReg(int dataPort, int index, int value) {
    Out(dataPort + 1, index);
    Out(dataPort, value & 0xFF);
}
} // namespace

void T9b_Reg11Values(int mode, int& board1, int& board2) {
    // The first match wins: with 8 modules, mode 1 gives 0x04/0x06 and mode 0 falls through to
    // 0x04/0x00.
    if (gNCodV > 6 && mode == 1) {
        board1 = 0x04;
        board2 = 0x06;
    } else if (gNCodV > 4 || (gNCodV == 4 && (gModAct & 0x80))) {
        board1 = 0x04;
        board2 = 0x00;
    } else if (gBrdRbf[1] > 13 && mode == 1) {
        board1 = 0xC2;
        board2 = 0x00;
    } else {
        board1 = 0xC0;
        board2 = 0x00;
    }
}

void T9b_SetReg11(int mode, int word, int flag) {
    int v1 = 0, v2 = 0;
    T9b_Reg11Values(mode, v1, v2);
    // Both boards are written whether or not they are fitted.
    WrReg(kBoard1, 11, v1);
    WrReg(kBoard1, 9, word & 0xFF);
    // A word of 0x1234 puts 0x34 at index 9 and 0x12 here.
    WrReg(kBoard1, 10, word >> 8);
    WrReg(kBoard2, 11, v2);
    WrReg(kBoard2, 9, word & 0xFF);
    WrReg(kBoard2, 10, word >> 8);
}

void T9b_SetFan(int speed1, int speed2, int cfg) {
    WrReg(kPcIfData, 0x41, cfg);
    WrReg(kPcIfData, 0x40, speed1);
    WrReg(kPcIfData, 0x43, cfg);
    WrReg(kPcIfData, 0x42, speed2);
}

void T9b_TqvaReiniAll(int noMsg, int value) {
    for (int i = 0; i <= gMaxMod; ++i) {
        if (!(gModAct & (1 << i))) continue;
        int sx = i << 8;
        Zqva_RCmd_IoCfg(sx, noMsg, value);
    }
}

void T9b_SelTestPoint(int code) {
    int previous = -1;
    for (int i = 0; i <= gMaxMod; ++i) {
        if (!(gModEnbl & (1 << i))) continue;
        int port = gModIob[i];
        // Compares with the last port written only, so slots sharing a board must be neighbours:
        // 0x310, 0x310, 0x312 gives two writes.
        if (port == previous) continue;
        WrReg(port, 255, code);
        previous = port;
    }
}

} // namespace k7q
