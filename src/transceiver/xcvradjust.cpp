/*
 * Runs two keyboard-driven screens that edit a transceiver channel's analog settings and DFE taps
 * live. Each key press starts a new pass: the screen is redrawn, the settings are read from the
 * hardware again, and a live error table is refreshed until the next key. A step or toggle is
 * computed from the value just read and written at once, and the next pass shows what the hardware
 * then holds. Settings that could not be read carry kNotRead from the read functions to the
 * display and the key handling, which both test for it.
 */
#include "transceiver/xcvradjust.h"

#include "hwaccess/dprcmd.h"
#include "module/dfepll.h"
#include "module/reconfig.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "transceiver/fpgareg.h"
#include "transceiver/udpstream.h"
#include "transceiver/xcvrfield.h"
#include "state/globals.h"
#include "ui/keycodes.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <algorithm>
#include <array>
#include <string>

namespace k7q {

namespace {

constexpr int kRed = 12, kGreen = 10, kGrey = 7;
constexpr int kPassMs = 10;

struct Range {
    int lo, hi;
};

// The settings beside the fields, each one masked field of one register on the receive side.
struct Bit {
    int reg;
    uint32_t mask;
    int shift;
};
// With kTerm, a register value of 0x40 reads as 2, since 0x40 >> 5 is 2; WriteBit shifts back the
// same way and leaves the bits outside the mask alone.
constexpr Bit kTerm{0x470, 0xE0, 5}, kHdr{0x46C, 0x08, 3}, kBw{0x47C, 0x30, 4}, kSlew{0x430, 0x07, 0};

// A setting that did not come from the module reads kNotRead: it is shown as "--" and
// never the base of a write.
constexpr int kNotRead = -1000;

// The even target 2 * channel is the receive side. The value starts as kNotRead, so a failed read
// needs no further handling.
int ReadBit(int channel, const Bit& b) {
    int v = kNotRead;
    ReCfgBracket(2 * channel, [&] {
        if (uint32_t r = 0; Fpga_RdDW(b.reg, r)) v = static_cast<int>((r & b.mask) >> b.shift);
    });
    return v;
}

// The caller has already built the text, even for a value that was not read, so formatting
// kNotRead must stay harmless.
std::string Shown(int v, const std::string& text) {
    return v == kNotRead ? "--" : text;
}

void WriteBit(int channel, const Bit& b, int v) {
    ReCfgBracket(2 * channel, [&] { ReCfg_Modify32(b.reg, b.mask, static_cast<uint32_t>(v) << b.shift); });
}

// "+ 5", "- 19": a sign, then the magnitude with its sign column.
std::string Signed(int v) {
    return (v < 0 ? "-" : "+") + DecStrSp(v < 0 ? -v : v);
}

void Line(int row, bool selected, const std::string& text) {
    Locate(row, 1);
    Color(selected ? kRed : kGrey, 0);
    Print(text);
    Color(kGrey, 0);
}

// The + and - keys: one step within the range; the value is written even at its limit.
bool Step(const std::string& key, int& v, Range r) {
    if (key == "+") {
        if (v < r.hi) ++v;
        return true;
    }
    if (key == "-") {
        if (v > r.lo) --v;
        return true;
    }
    return false;
}

// The channel header of both screens.
void Header(int channel) {
    Cls();
    Color(kGrey, 0);
    Locate(1, 1);
    Print("<C> GXB (0=SGMII,1=IO1,2=IO2,...): ");
    Color(kRed, 0);
    Print(DecStrSp(channel));
    Color(kGrey, 0);
}

void Legend(int row, std::initializer_list<const char*> lines) {
    for (const char* l : lines) {
        Locate(row++, 1);
        Print(l);
    }
}

// The receive counters of both UDP/IP engines from row 19.
void EngineCounters() {
    Color(kGrey, 0);
    Udp_CounterRows(19, 5);
}

// The four SDI inputs' lock and accumulated PVID and CRC errors from row 19.
struct InputTotals {
    // The totals outlive a single pass because the counts in the hardware are cleared after each
    // reading. The clear flag is a request that InputTable carries out on its next call, so it
    // stays pending while the other table is on show.
    std::array<int, 4> pvid{}, crc{};
    bool clear = false;
};

void InputTable(InputTotals& t) {
    if (t.clear) {
        t.pvid.fill(0);
        t.crc.fill(0);
        t.clear = false;
    }
    Color(kGrey, 0);
    Locate(19, 1);
    Print("      PVID       PVidEr       CrcEr");
    for (int i = 0; i < 4; ++i) {
        // The inputs' registers lie 0x800 apart: IN1 at 0x2000, IN4 at 0x3800.
        const int at = 0x2000 + 0x800 * i;
        uint32_t v = 0;
        Locate(20 + i, 1);
        Color(kGrey, 0);
        Print("IN" + DecStrSp(i + 1) + ":  ");
        // An input whose status did not come is neither locked nor counted, and its counts
        // are not cleared.
        if (!VRd32(at, v)) {
            Color(kRed, 0);
            Print("-");
            Locate(20 + i, 20);
            Print("--");
            Locate(20 + i, 32);
            Print("---");
            continue;
        }
        // Clears the input's counts once they have been read, so the next pass adds only new
        // errors. Without it the same errors would be added again every pass.
        VWr8(at + 0x38, 1);
        // Bits 8-14 bring up to 127 CRC errors a pass, and bit 15 adds one PVID error. The caps of
        // 999 and 99 keep the totals within their three and two digits: 950 plus 127 stays at 999.
        t.crc[i] = std::min(t.crc[i] + static_cast<int>(v >> 8 & 0x7F), 999);
        t.pvid[i] = std::min(t.pvid[i] + static_cast<int>(v >> 15 & 1), 99);
        // Bit 0 is the lock. Errors are added whether or not it is set; without lock the totals
        // are only greyed, not reset.
        const bool p = v & 1;
        Color(p ? kGreen : kRed, 0);
        Print(p ? "1" : "0");
        Locate(20 + i, 20);
        Color(!p ? kGrey : t.pvid[i] ? kRed : kGreen, 0);
        Print(DecZ(t.pvid[i], 2));
        Locate(20 + i, 32);
        Color(!p ? kGrey : t.crc[i] ? kRed : kGreen, 0);
        Print(DecZ(t.crc[i], 3));
    }
    Color(kGrey, 0);
}

// Refreshes with `refresh` every 10 ms until a key, and returns it upper-cased.
template <class F> std::string WaitRefreshing(F refresh) {
    // The refresh runs before the first key poll, so the table appears even when a key is already
    // waiting.
    for (;;) {
        refresh();
        const std::string k = UCaseKey(PollKey(kPassMs));
        if (!k.empty()) return k;
    }
}

// Wraps at the end, and also brings a channel below the range back to first: with channels 2 to 5,
// 5 is followed by 2.
int NextChannel(int c, int first, int last) {
    return c >= last || c < first ? first : c + 1;
}

// Expects the upper-cased key that WaitRefreshing returns, so a small q leaves as well.
bool Leaves(const std::string& key) {
    if (key != "Q" && key != KeyEsc) return false;
    PrintLn();
    return true;
}

// ---- DFE taps --------------------------------------------------------------------------------

int ReadTap(int channel, int tap) {
    int reg = 0;
    uint32_t mask = 0, sign = 0;
    DfeTapReg(tap, reg, mask, sign);
    uint32_t r = 0;
    bool ok = false;
    ReCfgBracket(2 * channel, [&] { ok = Fpga_RdDW(reg, r); });
    if (!ok) return kNotRead;
    // Tap 1 is a plain 7-bit value without a sign.
    if (tap == 1) return static_cast<int>(r & 0x7F);
    // The sign is a single bit, so sign - 1 masks the magnitude below it: with sign 0x40, a
    // register value of 0x45 gives magnitude 5 and reads as -5.
    const int mag = static_cast<int>(r & (sign - 1));
    return (r & sign) ? -mag : mag;
}

Range TapRange(int tap) {
    Range r{};
    DfeTapRange(tap, r.lo, r.hi);
    return r;
}

} // namespace

// The field number indexes kNames, kRanges and the values read, and is also the field number given
// to Rd_Emphasis and Wr_Emphasis, so all of them must keep the same order.
void Adj_PmaParam(uint8_t first, uint8_t last) {
    static const char* const kNames[] = {"Pre-emphasis 1st post-tap : ", "Pre-emphasis 2nd post-tap : ",
                                         "Pre-emphasis 1st pre-tap : ",  "Pre-emphasis 2nd pre-tap : ",
                                         "VOD : ",                       "DC gain 4stages : ",
                                         "AC gain 4stages : ",           "VGA gain : "};
    static constexpr Range kRanges[] = {{-25, 25}, {-12, 12}, {-16, 16}, {-7, 7}, {0, 31}, {0, 28}, {0, 28}, {0, 7}};
    int c = first;
    int field = 0;
    int view = 0;
    InputTotals totals;
    for (;;) {
        Header(c);
        Legend(3, {"<0> Pre-emphasis 1st post-tap    <4> VOD                <G> MacEr(1)/CrcEr(0)",
                   "<1> Pre-emphasis 2nd post-tap    <5> DC gain 4 stages   <T> 100R(1)/85R(2)",
                   "<2> Pre-emphasis 1st pre-tap     <6> AC gain 4 stages   <H> HG(0)/HDR(1)",
                   "<3> Pre-emphasis 2nd pre-tap     <7> VGA gain           <B> BW Sel",
                   "<-> Decrement value                                     <S> SlewRate(0-7)",
                   "<+> Increment value"});
        std::array<int32_t, 8> v{};
        for (int f = 0; f < 8; ++f) {
            // Rd_Emphasis leaves its output untouched on failure, so the zero from the
            // initialisation is replaced here; otherwise it would pass for a real setting.
            if (!Rd_Emphasis(c, f, v[f])) v[f] = kNotRead;
            Line(10 + f, f == field, kNames[f] + Shown(v[f], Signed(v[f])));
        }
        // Read once per key rather than in the refresh, so the ten-millisecond passes only poll
        // the error counters.
        int term = ReadBit(c, kTerm), hdr = ReadBit(c, kHdr), bw = ReadBit(c, kBw), slew = ReadBit(c, kSlew);
        const std::string key = WaitRefreshing([&] {
            Color(kGrey, 0);
            const int col78[] = {view, term, hdr, bw, slew};
            for (int r = 0; r < 5; ++r) {
                Locate(3 + r, 78);
                Print(Shown(col78[r], DecStrSp(col78[r])));
            }
            if (view == 1)
                EngineCounters();
            else
                InputTable(totals);
        });
        if (Leaves(key)) return;
        Range range = kRanges[field];
        // In HDR mode the AC gain comes from register 0x598, whose field is written through a
        // four-bit mask, so 15 is the highest step there instead of 28.
        if (field == 6 && hdr == 1) range.hi = 15;
        // The steps and toggles go from the values read: from one that was not read, nowhere.
        const bool known = v[field] != kNotRead && (field != 6 || hdr != kNotRead);
        if (key == "C") {
            c = NextChannel(c, first, last);
        } else if (key.size() == 1 && key[0] >= '0' && key[0] <= '7') {
            field = key[0] - '0';
        } else if (key == "+" || key == "-") {
            // Wr_Emphasis takes a target, not a channel: fields 0 to 4 belong to the transmit
            // side, the odd target, and 5 to 7 to the receive side, the even one. Channel 3 thus
            // uses target 7 or 6.
            if (known && Step(key, v[field], range))
                Wr_Emphasis(field <= 4 ? 2 * c + 1 : 2 * c, field, static_cast<int16_t>(v[field]));
        } else if (key == "G") {
            view ^= 1;
        } else if (key == "T") {
            // 2 becomes 1 and any other value becomes 2, so one press always lands on a setting
            // the legend names.
            if (term != kNotRead) WriteBit(c, kTerm, term == 2 ? 1 : 2);
        } else if (key == "H") {
            if (hdr != kNotRead) WriteBit(c, kHdr, hdr == 0 ? 1 : 0);
        } else if (key == "B") {
            // The mask makes the value wrap: in HDR mode it runs through 0 to 3, otherwise through
            // 0 and 1. With bw 1 outside HDR, 2 & 1 gives 0.
            if (bw != kNotRead && hdr != kNotRead) WriteBit(c, kBw, (bw + 1) & (hdr == 1 ? 3 : 1));
        } else if (key == "S") {
            if (slew != kNotRead) WriteBit(c, kSlew, (slew + 1) & 7);
        } else if (key == " ") {
            // Clears the counts of both tables, whichever one is on show.
            Udp_ClearCounters();
            totals.clear = true;
        }
    }
}

// Works like the PMA screen but always shows the engine counters, so the effect of a tap on
// reception can be watched while it is stepped.
void Adj_DfeTap(uint8_t first, uint8_t last) {
    int c = first;
    int tap = 1;
    for (;;) {
        Header(c);
        Legend(3, {"<0> DFE1       <4> DFE5       <8> DFE9", "<1> DFE2       <5> DFE6       <9> DFE10",
                   "<2> DFE3       <6> DFE7       <A> DFE11", "<3> DFE4       <7> DFE8     <+/-> Adjust"});
        // Indexed by tap number from 1 to 11; entry 0 is not used.
        std::array<int, 12> v{};
        for (int t = 1; t <= 11; ++t) {
            v[t] = ReadTap(c, t);
            const std::string name = "DFE TAP" + std::to_string(t) + " : ";
            Line(7 + t, t == tap, name + Shown(v[t], t == 1 ? "+" + DecStrSp(v[t]) : Signed(v[t])));
        }
        const std::string key = WaitRefreshing(EngineCounters);
        if (Leaves(key)) return;
        if (key == "C") {
            c = NextChannel(c, first, last);
        } else if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') {
            // Keys count from 0 and taps from 1: key 0 selects tap 1 and key 9 tap 10, which
            // leaves A for tap 11.
            tap = key[0] - '0' + 1;
        } else if (key == "A") {
            tap = 11;
        } else if (key == "+" || key == "-") {
            // The taps follow the PMA fields in Wr_Emphasis's numbering: tap 1 is field 8 and tap
            // 11 field 18.
            if (v[tap] != kNotRead && Step(key, v[tap], TapRange(tap)))
                Wr_Emphasis(2 * c, 7 + tap, static_cast<int16_t>(v[tap]));
        } else if (key == " ") {
            Udp_ClearCounters();
        }
    }
}

} // namespace k7q
