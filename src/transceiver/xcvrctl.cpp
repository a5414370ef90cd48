/*
 * Carries out single operations on a transceiver channel by rewriting masked register fields
 * through the reconfiguration interface. An even target, 2 * channel, is the receive side and the
 * odd one after it the transmit side. Some routines bracket their own bus access, while
 * Gxb_OdiCount and Gxb_WaitAdapt work on whatever target was selected before, so their callers
 * must have chosen it. Gxb_Adapt shows the longest path: select the target, write the step table,
 * then poll until the adaptation ends.
 */
#include "transceiver/xcvrctl.h"

#include "hwaccess/dpr.h"
#include "module/dfepll.h"
#include "module/reconfig.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "state/globals.h"
#include "transceiver/fpgareg.h"
#include "ui/keycodes.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

#include <algorithm>

namespace k7q {

namespace {

constexpr int kCalReg = 0x400, kCalStatus = 0x404;
constexpr int kTestSel = 0x530, kTestBus = 0x5DC, kDfeSel = 0x5C4, kDfeBus = 0x5D8;
constexpr int kOdiDone = 45, kOdiHigh = 44, kOdiLow = 43;
constexpr int kOdiDoneReads = 6;
// The test bus selection of the first tap; Gxb_PrintDfe adds the tap index, which gives 30 to 40.
constexpr int kDfeTapSel = 30;

// One count of the selected counter: clear, start, wait for done, read the two bytes.
// False when a read of the monitor did not come: there is no count.
bool OdiOneCount(uint32_t& count) {
    // The order matters: bit 2 is set first, then bit 1 and bit 0 are added in turn.
    for (uint32_t c : {4u, 6u, 7u}) ReCfg_Modify32(0x5A4, 0x07, c);
    ReCfg_Modify32(kTestSel, 0x3F, kOdiDone);
    bool done = false;
    // Stops at the first read with bit 1 set, after six reads at most. Running out of reads only
    // puts a star on the screen; the count is still read and returned.
    for (int n = 0; n < kOdiDoneReads && !done; ++n) {
        uint32_t v = 0;
        if (!Fpga_RdDW(kTestBus, v)) return false;
        done = v & 0x02;
    }
    if (!done) {
        Locate(1, 80);
        Print("*");
    }
    uint32_t hi = 0, lo = 0;
    ReCfg_Modify32(kTestSel, 0x3F, kOdiHigh);
    if (!Fpga_RdDW(kTestBus, hi)) return false;
    ReCfg_Modify32(kTestSel, 0x3F, kOdiLow);
    if (!Fpga_RdDW(kTestBus, lo)) return false;
    // The monitor gives one byte per selection: a high byte of 1 and a low byte of 44 make 300.
    count = (hi & 0xFF) * 256 + (lo & 0xFF);
    return true;
}

// Sign bit of the adapted tap i (0-10) on the test bus.
uint32_t DfeBusSign(int i) {
    // The sign bit sits just above the magnitude, whose width differs by tap: seven bits for taps
    // 0 to 2, five for 5 and 6, six for the rest.
    if (i <= 2) return 0x80;
    if (i == 5 || i == 6) return 0x20;
    return 0x40;
}

} // namespace

void Gxb_SetRxRate(int channel, int flag) {
    if (!XcvrChannelOk("Gxb_SetRxRate", channel)) return;
    ReCfgBracket(2 * channel, [&] { ReCfg_Modify32(0x4E8, 0x08, flag == 1 ? 0x08 : 0); });
}

// Replaces the whole receive byte and also sets the transmit side's rate field, where
// Gxb_SetRxRate changes one receive bit only.
void Gxb_SetRxRateIn(int channel, int flag) {
    if (!XcvrChannelOk("Gxb_SetRxRateIn", channel)) return;
    ReCfgBracket(2 * channel, [&] { ReCfg_Modify32(0x4E8, 0xFF, RxModeRateByte(flag == 1)); });
    ReCfgBracket(2 * channel + 1, [&] { ReCfg_Modify32(0x464, 0x0E, TxModeRateField(flag == 1)); });
}

void Gxb_SetLoopback(int channel, int type) {
    if (!XcvrChannelOk("Gxb_SetLoopback", channel)) return;
    ReCfgBracket(2 * channel, [&] {
        // Each table entry has a value for either loop-back type; any other type writes zero to
        // all the fields, which takes both types off.
        for (const LoopField& f : kLoopFields) ReCfg_Modify32(f.reg, f.mask, type == 1 ? f.pre : type == 2 ? f.post : 0);
    });
}

void Gxb_SelTxPll(int channel, int select) {
    if (!XcvrChannelOk("Gxb_SelTxPll", channel)) return;
    // The select byte is built from the PLL word: without it nothing is written.
    ReCfgBracket(2 * channel + 1, [&] {
        // The read and the write share one bracket, so the byte is built from the word of the same
        // transmit target it is written for.
        if (uint32_t r45C = 0; Fpga_RdDW(0x45C, r45C))
            ReCfg_Modify32(0x444, 0xFF, TxPllSelByte(r45C, select != 0));
    });
}

namespace {
// The common start of the calibration routines: modes 0 and 1 are not served; mode 2 selects
// the receive side, 3 the transmit side, any other keeps the target selected last.
bool CalSide(const char* routine, int channel, int mode) {
    // Only selects the target: the caller requests and releases the bus itself, and must do
    // neither when this returns false.
    if (!XcvrChannelOk(routine, channel)) return false;
    if (mode == 0 || mode == 1) {
        PrintLn("Not yet implemented in hdl (no reconfig interface for PLL)");
        WaitKeyCode();
        return false;
    }
    if (mode == 2) ReCfgTarget(2 * channel);
    if (mode == 3) ReCfgTarget(2 * channel + 1);
    return true;
}
} // namespace

void Gxb_CalStatus(int channel, int mode) {
    if (!CalSide("Gxb_CalStatus", channel, mode)) return;
    // The request is held across both key waits and released only after the second.
    ReCfgReq();
    PrintLn("Offset 0x100 = " + Fpga_RdHex(kCalReg, 2));
    WaitKeyCode();
    PrintLn("Offset 0x101 = " + Fpga_RdHex(kCalStatus, 2));
    WaitKeyCode();
    ReCfgRel();
}

// Only sets the request bits and returns without waiting for the calibration. Modes of 4 and up
// request and release the bus but write nothing.
void Gxb_ReCalReq(int channel, int mode) {
    if (!CalSide("Gxb_ReCalReq", channel, mode)) return;
    ReCfgReq();
    if (mode == 2) ReCfg_Modify32(kCalReg, 0x06, 0x06);
    if (mode == 3) ReCfg_Modify32(kCalReg, 0x20, 0x20);
    ReCfgRel();
}

// The phase goes out as a direction bit and a six-bit magnitude: -5 clears bit 2 of 0x510 and
// writes 5 << 2, or 0x14, to 0x50C. The result is the sum of two counts taken with different
// settings of 0x5A0, and count is assigned only when both came.
bool Gxb_OdiCount(int vIndex, int phase, uint32_t& count) {
    ReCfg_Modify32(0x510, 0x04, phase >= 0 ? 0x04 : 0);
    const int p = phase < 0 ? -phase : phase;
    ReCfg_Modify32(0x50C, 0xFC, static_cast<uint32_t>(p & 0x3F) << 2);
    ReCfg_Modify32(0x5A0, 0x18, 0);
    // The index is held to 1 to 128, so a value outside takes the nearest end of the table.
    const int code = gOdiVCode[std::clamp(vIndex, 1, 128)];
    ReCfg_Modify32(0x514, 0x7F, static_cast<uint32_t>(code));
    uint32_t first = 0, second = 0;
    if (!OdiOneCount(first)) return false;
    ReCfg_Modify32(0x5A0, 0x18, 0x08);
    if (!OdiOneCount(second)) return false;
    count = first + second;
    return true;
}

bool Gxb_Adapt(int channel, int taps) {
    if (!XcvrChannelOk("Gxb_Adapt", channel)) return false;
    ReCfgTarget(2 * channel);
    Fpga_Modify32(0, 3, 2);
    // The number of taps picks one column of the step table; the steps are written in table order,
    // between the 2 and the 3 written to address 0.
    const int k = AdaptColumn(taps);
    for (const AdaptStep& a : kAdaptSteps) Fpga_Modify32(a.reg, a.mask, a.v[k]);
    Fpga_Modify32(0, 3, 3);
    return Gxb_WaitAdapt("Gxb_Adapt", false);
}

bool Gxb_WaitAdapt(const std::string& name, bool dots) {
    uint32_t v = 0;
    // The dots stay on the row they start on: a full row starts again from its start, so
    // a long adaptation never scrolls the screen away.
    const int dotRow = CsrLin(), dotCol = Pos();
    for (int n = 1; n <= kGxbAdaptReads; ++n) {
        // This form of the read has no success flag of its own, so gDprStatus is tested below
        // before bit 6 is believed. A failed read returns without the time-out message.
        v = Fpga_RdDW(kCalReg);
        if (dots && Pos() >= kConCols) {
            Locate(dotRow, dotCol);
            Print(std::string(kConCols - dotCol, ' '));
            Locate(dotRow, dotCol);
        }
        if (dots) Print(".");
        if (!gDprStatus.Ok()) return false;
        if (!(v & 0x40)) return true;
        // The key is only peeked at, so keys other than Esc stay in the queue for the caller; Esc
        // is then taken out and ends the wait through the same message as a time-out.
        if (n % kDfeKeyCheckReads == 0 && KeyWaiting() && PeekKey() == KeyEsc) {
            Inkey();
            break;
        }
    }
    ErrMsg("TimeOut " + name + " - Rd @0x400=0x" + Hex(v));
    return false;
}

// In the terms of the PMA screen this sets BW 1, slew rate 5 and termination 2 (0x40 >> 5). The
// caller must pass a valid channel, as it is not checked here.
void Gxb_EqPreset(int channel) {
    ReCfgBracket(2 * channel, [] {
        ReCfg_Modify32(0x47C, 0x30, 0x10);
        ReCfg_Modify32(0x430, 0x07, 5);
        ReCfg_Modify32(0x470, 0xE0, 0x40);
    });
}

void Gxb_PrintDfe(int channel) {
    if (!XcvrChannelOk("Gxb_PrintDfe", channel)) return;
    ReCfgTarget(2 * channel);
    Fpga_Modify32(0, 3, 2);
    for (int i = 0; i <= 10; ++i) {
        Fpga_Modify32(kDfeSel, 0x1E, 0x16);
        Fpga_Modify32(kTestSel, 0x3F, static_cast<uint32_t>(kDfeTapSel + i));
        uint32_t v = 0;
        if (!Fpga_RdDW(kDfeBus, v)) {
            // A tap that did not come still takes its place in the line, so the later ones keep
            // their order.
            Print(" --");
            continue;
        }
        // For i = 5 the sign is 0x20: a bus value of 0x23 has magnitude 3 and prints as -3.
        const uint32_t sign = DfeBusSign(i);
        const int mag = static_cast<int>(v & (sign - 1));
        Print(DecStrSp((v & sign) ? -mag : mag));
    }
    PrintLn();
    // Reached even when reads failed, since the loop skips a tap rather than returning.
    Fpga_Modify32(0, 3, 3);
}

} // namespace k7q
