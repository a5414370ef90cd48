/*
 * Simulates the pattern generators and checkers of a test image and the cables between slots.
 * Writes only store patterns and standards; a checker word is worked out when read, by following
 * the cables back to a sender and looking at both ends' resets, board settings and the receiver's
 * eye, then applying the scenario's faults. Each access first checks that a test image runs and
 * goes through Fresh, so state from before a reboot is not seen.
 */
#include "sim/loopback.h"

#include "sim/ifuart.h"
#include "sim/lnkcnt.h"
#include "sim/modfpga.h"
#include "sim/unit.h"
#include "sim/xcvr.h"

#include <algorithm>

namespace k7q::sim {

namespace {
constexpr int kPgm1 = 20, kPgm2 = 18, kPgm3 = 17, kPgm4 = 19;
constexpr uint32_t kVideo = 0x100, kPvid = 0x80, kCrcMax = 0x7F;
// Last byte address of the generator and checker tables.
constexpr uint32_t kGenLast = LoopBack::kGenBase + 8 * LoopBack::kChannels + 3;
// Both tables include an entry for channel 0, which has no logic behind it: Read answers 0 for it.
constexpr uint32_t kChkLast = LoopBack::kChkBase + 4 * LoopBack::kChannels + 3;
// Board channel configuration bytes as the PIC keeps them.
constexpr int kPlay = 0x80, kDisabled = 0x10;
} // namespace

LoopBack::LoopBack(Unit& unit, const LoopbackScenario& sc) : unit_(unit), sc_(sc) {
    cables = Cabling(sc);
    for (int s = 0; s < 8; ++s) {
        RegSpace& hps = unit.module(s).hps;
        auto rd = [this, s](uint32_t a, int w) -> uint32_t {
            // Only aligned 32-bit accesses reach the logic; other reads give 0 and other writes
            // are just stored.
            return w == 4 && (a & 3) == 0 ? Read(s, a - kLwBase) : 0;
        };
        // The words also keep what was written, as plain storage.
        auto wr = [this, s, space = &hps](uint32_t a, uint32_t v, int w) {
            space->Poke(a, v, w);
            if (w == 4 && (a & 3) == 0) Write(s, a - kLwBase, v);
        };
        hps.AddHandler(kLwBase + kStdReg, kLwBase + kStdReg + 3, rd, wr);
        hps.AddHandler(kLwBase + kStdRecord, kLwBase + kStdRecord + 3, rd, wr);
        hps.AddHandler(kLwBase + kGenBase, kLwBase + kGenLast, rd, wr);
        hps.AddHandler(kLwBase + kChkBase, kLwBase + kChkLast, rd, wr);
        // The PGM checkers are also the link counters' processor-side rows: those take
        // them over on any other image.
        ModFpga& m = unit.module(s);
        // The link counters must exist by now, since a module without them gets no handlers for
        // its PGM rows.
        if (!m.counters) continue;
        for (int i = 0; i < 4; ++i) {
            const uint32_t row = LinkCounters::kHpsRows[i];
            hps.AddHandler(
                row, row + 3,
                [this, s, rd, i](uint32_t a, int w) -> uint32_t {
                    return TestImage(s) ? rd(a, w) : unit_.module(s).counters->hps[i].latched;
                },
                [this, s, wr, i](uint32_t a, uint32_t v, int w) {
                    if (TestImage(s)) return wr(a, v, w);
                    LinkCounters& lc = *unit_.module(s).counters;
                    const LinkRowScenario& sc = unit_.scenario().modules[s].hpsRows[i];
                    LinkCounters::Row& r = lc.hps[i];
                    // Same layout as LinkCounters::Word, with kPvid standing at the error flag's
                    // bit, so a change to one must be made in both. The word is formed before
                    // sinceUs moves, or its count would be 0.
                    r.latched = static_cast<uint32_t>(lc.Crc(r, sc)) | (sc.errorFlag ? kPvid : 0) |
                                (sc.noVideo ? 0 : kVideo);
                    r.sinceUs = unit_.NowUs();
                    ++r.clears;
                });
        }
    }
}

std::vector<LoopCableScenario> LoopBack::DefaultCabling() {
    // Vlk channels without a loop, by slot pair: the ones the test screens leave out.
    static const std::vector<int> kNoLoop[4] = {{12, 13}, {12, 14}, {8, 10, 12, 13}, {}};
    std::vector<LoopCableScenario> c;
    for (int s = 0; s < 8; ++s) {
        std::vector<int> self = {1, 2, 3, 4, kPgm1, kPgm2};
        // Slots 0 and 1 share list 0 and so get loops on 8 to 11 and 14 only.
        for (int l = 8; l <= 14; ++l)
            if (std::find(kNoLoop[s / 2].begin(), kNoLoop[s / 2].end(), l) == kNoLoop[s / 2].end()) self.push_back(l);
        for (int l : self) c.push_back({s, l, s, l, false});
    }
    for (int s = 0; s < 8; s += 2)
        for (int l : {kPgm3, kPgm4}) {
            // These two channels cross between the slots of a pair through the boards, one cable
            // for each direction.
            c.push_back({s, l, s + 1, l, true});
            c.push_back({s + 1, l, s, l, true});
        }
    return c;
}

std::vector<LoopCableScenario> LoopBack::Cabling(const LoopbackScenario& sc) {
    std::vector<LoopCableScenario> c;
    if (sc.defaultCabling) c = DefaultCabling();
    if (sc.allSelf)
        for (int s = 0; s < 8; ++s)
            for (int l = 1; l <= kChannels; ++l)
                if (l < 5 || (l > 7 && l < 15) || l > 16) c.push_back({s, l, s, l, false});
    // Removal comes before the additions, so an entry can take out a default cable and another put
    // a different one in its place. One entry removes every cable it matches, and one that matches
    // none is an error.
    for (const auto& r : sc.remove)
        if (std::erase_if(c, [&](const LoopCableScenario& k) { return r.Matches(k); }) == 0)
            throw ScenarioError("scenario: " + r.entry + " matches no cable");
    for (const auto& a : sc.add) c.push_back(a);
    return c;
}

bool LoopBack::TestImage(int slot) const {
    ModFpga& m = unit_.module(slot);
    if (!m.Responds()) return false;
    const std::string& name = m.proc.running;
    return name.rfind("Test_", 0) == 0 && name.find('^') != std::string::npos;
}

// Clears a slot's logic lazily, at the first access after its reboot count has changed. Go through
// this rather than logic[slot], also for the far end of a cable, or patterns from before the
// reboot would still count as being sent.
LoopBack::Logic& LoopBack::Fresh(int slot) {
    Logic& l = logic[slot];
    const int reboots = unit_.module(slot).proc.reboots;
    if (l.loadedAt != reboots) {
        l = Logic{};
        l.loadedAt = reboots;
    }
    return l;
}

uint32_t LoopBack::Read(int slot, uint32_t addr) {
    if (!TestImage(slot)) return 0;
    Logic& l = Fresh(slot);
    if (addr == kStdReg) return l.std;
    if (addr == kStdRecord) return l.record;
    if (addr >= kGenBase && addr <= kGenLast) {
        const uint32_t off = addr - kGenBase;
        // Entries are 8 bytes apart, so offset 160 is channel 20; the word between two entries
        // reads 0.
        return off % 8 == 0 && off / 8 >= 1 ? l.pattern[off / 8] : 0;
    }
    const int lch = static_cast<int>((addr - kChkBase) / 4);
    if (lch < 1) return 0;
    // Evaluated before the read is counted, so a fault with firstReads 2 affects exactly the first
    // two reads.
    const uint32_t v = Checker(slot, lch);
    ++l.reads[lch];
    return v;
}

void LoopBack::Write(int slot, uint32_t addr, uint32_t value) {
    if (!TestImage(slot)) return;
    Logic& l = Fresh(slot);
    if (addr == kStdReg) {
        l.std = value;
        ++l.stdWrites;
    } else if (addr == kStdRecord) {
        l.record = value;
    } else if (addr >= kGenBase && addr <= kGenLast) {
        const uint32_t off = addr - kGenBase;
        if (off % 8 == 0 && off / 8 >= 1) l.pattern[off / 8] = value;
        ++l.patternWrites;
    } else {
        const int lch = static_cast<int>((addr - kChkBase) / 4);
        // A write here sets the standard the checker expects; it does not touch the result or the
        // read count.
        if (lch >= 1) l.checkStd[lch] = value;
    }
}

bool LoopBack::OutOfReset(int slot, int lch) const {
    const ModFpga& m = unit_.module(slot);
    // Either register alone can hold a channel in reset, and bit lch belongs to channel lch.
    const uint32_t held = m.regs.Peek(kResetA) | m.regs.Peek(kResetB);
    return !(held >> lch & 1);
}

int LoopBack::BoardChannel(int lch) {
    switch (lch) {
    case kPgm1: return 0;
    case kPgm2: return 1;
    case kPgm3: return 2;
    case kPgm4: return 3;
    default: return -1;
    }
}

namespace {
// The board's channel configuration byte, or -1 when no working board is on the slot.
int BoardChannelCfg(Unit& unit, int slot, int ch) {
    IfUarts& u = unit.ifBoards().slot(slot);
    // A plug on the first UART stands in the board's place, so it counts as no board even if pic
    // is set.
    if (!u.pic || u.pic->Silent() || !u.uart[0].plug.plug.empty()) return -1;
    if (!u.pic->chSet[ch]) return -1;
    return u.pic->chRx[ch];
}
} // namespace

bool LoopBack::Sends(int slot, int lch, bool board) {
    // Pattern 0 means the generator is off.
    if (!TestImage(slot) || !OutOfReset(slot, lch) || Fresh(slot).pattern[lch] == 0) return false;
    const int ch = BoardChannel(lch);
    if (!board || ch < 0) return true;
    const int cfg = BoardChannelCfg(unit_, slot, ch);
    IfUarts& u = unit_.ifBoards().slot(slot);
    // The test for cfg >= 0 must come first: -1 has all bits set and would pass as kPlay.
    return cfg >= 0 && (cfg & kPlay) && !(u.pic->chTx[ch] & kDisabled);
}

bool LoopBack::Receives(int slot, int lch, bool board) const {
    const int ch = BoardChannel(lch);
    if (!board || ch < 0) return true;
    const int cfg = BoardChannelCfg(unit_, slot, ch);
    // kPlay sets the direction, so a board channel either sends or receives. A board cable carries
    // video only with kPlay set at the sending end and clear at the receiving end.
    return cfg >= 0 && !(cfg & kPlay) && !(cfg & kDisabled);
}

int LoopBack::EyeErrors(int slot, int lch) {
    Xcvr& x = unit_.xcvr(slot);
    const double open = std::min(x.EyeA(lch), x.EyeB(lch));
    if (open >= kEyeOpen) return 0;
    // The smaller eye counts, with 16 errors for each step it falls short, part steps rounded up:
    // 0.5 short gives 16, 2 short gives 32, and 8 short would give 128 and is held at 127.
    return std::min(static_cast<int>(kCrcMax), 16 * static_cast<int>(kEyeOpen - open + 0.999));
}

uint32_t LoopBack::Checker(int slot, int lch) {
    if (lch < 1 || lch > kChannels || !TestImage(slot)) return 0;
    Logic& l = Fresh(slot);
    bool video = false, pvid = false;
    int crc = 0;
    if (OutOfReset(slot, lch)) {
        for (const auto& c : cables) {
            if (c.rxSlot != slot || c.rxLch != lch) continue;
            // A cable with an idle end is passed over, so several may lead to one receiver; the
            // first in list order that works decides the result.
            if (!Receives(slot, lch, c.board) || !Sends(c.txSlot, c.txLch, c.board)) continue;
            video = true;
            // Only the low four bits are compared: 0x13 expected and 0x23 sent still match.
            pvid = (l.checkStd[lch] & 0xF) != (Fresh(c.txSlot).std & 0xF);
            crc = EyeErrors(slot, lch);
            break;
        }
    }
    // Faults apply in list order on top of the cable's result. noVideo wipes what was gathered so
    // far, yet its own or a later crcPerRead still adds errors. firstReads 0 makes a fault
    // permanent.
    for (const auto& f : sc_.faults) {
        if (f.slot != slot || f.lch != lch || (f.firstReads > 0 && l.reads[lch] >= f.firstReads)) continue;
        if (f.noVideo) video = pvid = false, crc = 0;
        crc += f.crcPerRead;
        pvid = pvid || f.pvid;
    }
    // The sum is capped only here, so added faults cannot run into bit 7. Video with 32 errors
    // reads 0x120.
    return (video ? kVideo : 0) | (pvid ? kPvid : 0) | static_cast<uint32_t>(std::min(crc, static_cast<int>(kCrcMax)));
}

} // namespace k7q::sim
