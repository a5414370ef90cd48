#include "baseboard/dprtest.h"

#include "baseboard/dpredit.h"
#include "hwaccess/dpr.h"
#include "hwaccess/dprcmd.h"
#include "platform/console.h"
#include "platform/ports.h"
#include "platform/random.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/numtext.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace k7q {

namespace {

constexpr int kIoCycles = 128;
constexpr int kFirstPage = 4;
constexpr int kPageBytes = 32;
constexpr int kBlock = 64;
constexpr int kFirstBlock = 2;
constexpr int kBlocks = 128;
constexpr int kShown = 5; // rows are printed while the count is below this

bool gCmdFailed = false;

// A seed that lives for one test only.
uint32_t TestSeed() {
    return (static_cast<uint32_t>(std::floor(Timer() * 10)) & 0x7FFF) + 1;
}

int MaxSlot() {
    return std::clamp(gMaxMod, 0, 7);
}

// The slots VSelMod accepts, in ascending order.
std::array<bool, 8> AcceptedSlots() {
    std::array<bool, 8> ok{};
    for (int m = 0; m <= MaxSlot(); ++m) {
        int s = m;
        ok[m] = VSelMod(s) == 0;
    }
    return ok;
}

// The PC face of every accepted slot, page by page from the first test page, with the page
// and the slot's window set before each.
template <class F> void EachPcPage(const std::array<bool, 8>& ok, F page) {
    for (int m = 0; m <= MaxSlot(); ++m) {
        if (!ok[m]) continue;
        int s = m;
        VSelMod(s);
        for (int p = kFirstPage; p < 256; ++p) {
            VSetDprPage(p);
            VSetAdrInc(DprWindow(m));
            page(m, p);
        }
    }
}

void Restore(int saved) {
    VSelMod(saved);
}

void ErrorRow(const char* tag, int m, int addr, int ofs, int want, int got) {
    Print(std::string(tag) + ": nMod=" + Hex(static_cast<uint32_t>(m)));
    PrintZone();
    PrintLn(" Add=0x" + HexZ(static_cast<uint32_t>(addr), 4) + " Ofs=0x" +
            HexZ(static_cast<uint32_t>(ofs), 2) + " Dw=0x" + HexZ(static_cast<uint32_t>(want), 2) + " Dr=0x" +
            HexZ(static_cast<uint32_t>(got), 2));
}

} // namespace

void T9b_IoLinkTest(int& errors) {
    const int saved = gCurMod;
    Randomize(TestSeed());
    errors = 0;
    const std::array<bool, 8> ok = AcceptedSlots();
    std::array<int, 8> a{}, b{};
    for (int cycle = 0; cycle < kIoCycles; ++cycle) {
        for (int m = 0; m <= MaxSlot(); ++m) {
            if (!ok[m]) continue;
            const int p = gModOsd[m];
            a[m] = RndByte();
            b[m] = RndByte();
            Out(p + 1, 0xFF);
            Out(p, a[m]);
            Out(p + 1, b[m]);
        }
        for (int m = 0; m <= MaxSlot(); ++m) {
            if (!ok[m]) continue;
            const int p = gModOsd[m];
            Inp(p + 1);
            Out(p + 1, 0xFF);
            const int r1 = Inp(p);
            const int r2 = Inp(p);
            errors += (r1 != b[m]) + (r2 != a[m]);
        }
    }
    Restore(saved);
}

void T9b_DprCrossTest(int& errors) {
    const int saved = gCurMod;
    gCmdFailed = false;
    // Bytes of a slot that stopped answering count apart from the compared ones: they are
    // errors, but they neither print rows nor use up the rows of the slots that answer.
    int e2 = 0, e3 = 0, unhandled = 0;
    std::array<int, kBlock> block{};
    // A slot is left alone after its first failed command (its message has been shown).
    std::array<bool, 8> failed{};
    for (int pass = 0; pass < 2; ++pass) {
        const int mode = pass == 0 ? 0 : 2;
        const int step = pass == 0 ? 1 : 4;
        const uint32_t seed = TestSeed();
        std::array<bool, 8> ok = AcceptedSlots();
        // Per slot, the first block of the pass that its module did not write back.
        std::array<int, 8> handled{};
        handled.fill(kBlocks);
        // PC-face fill.
        Randomize(seed);
        EachPcPage(ok, [](int, int) {
            for (int j = 0; j < kPageBytes; ++j) Out(gCurPort, RndByte());
        });
        // FPGA-face verify, then the block written back inverted.
        Randomize(seed);
        for (int m = 0; m <= MaxSlot(); ++m) {
            if (!ok[m]) continue;
            int s = m;
            VSelMod(s);
            for (int k = kFirstBlock; k < kBlocks; ++k) {
                const int addr = kBlock * k;
                if (failed[m]) {
                    // A slot that stopped answering: what it could not show counts as errors.
                    handled[m] = std::min(handled[m], k);
                    for (int i = 0; i < kBlock; ++i) RndByte();
                    unhandled += kBlock;
                    continue;
                }
                VRdBus(gDprFpgaBase + addr, mode, kBlock, step, block, 0);
                if (!gDprStatus.Ok()) {
                    failed[m] = true;
                    gCmdFailed = true;
                    --k;
                    continue;
                }
                for (int i = 0; i < kBlock; ++i) {
                    const int want = RndByte();
                    const int got = block[i] & 0xFF;
                    if (got != want && ++e2 < kShown) ErrorRow("E2", m, addr, i, want, got);
                    block[i] = got ^ 0xFF;
                }
                VWrBusBuf(gDprFpgaBase + addr, mode, kBlock, step, block);
                if (!gDprStatus.Ok()) {
                    failed[m] = true;
                    gCmdFailed = true;
                    handled[m] = k;
                }
            }
        }
        // PC-face verify of the inverted data.
        Randomize(seed);
        EachPcPage(ok, [&](int m, int p) {
            if (p * kPageBytes / kBlock >= handled[m]) {
                // Bytes the module never handled: its failure has had its message.
                for (int j = 0; j < kPageBytes; ++j) RndByte();
                unhandled += kPageBytes;
                return;
            }
            for (int j = 0; j < kPageBytes; ++j) {
                const int want = RndByte() ^ 0xFF;
                const int got = Inp(gCurPort);
                if (got != want && ++e3 < kShown) ErrorRow("E3", m, p * kPageBytes, j, want, got);
            }
        });
    }
    errors = e2 + e3 + unhandled;
    Restore(saved);
}

bool DprCrossTestCmdFailed() {
    return gCmdFailed;
}

} // namespace k7q
