/*
 * Runs a keyboard menu that sets the mix and wipe effect registers of four channels per module. A
 * local state holds the values on screen; on entry it is loaded into the accepted modules together
 * with the lookup tables. After that a key changes the state, and Apply limits it and writes it to
 * the current channel, or to all channels of all accepted modules when the key asked for that. The
 * registers are not read back, so the screen shows what the menu holds and not what the hardware
 * contains.
 */
#include "baseboard/effect.h"

#include "baseboard/videomenu.h"

#include "baseboard/genlock.h"
#include "baseboard/inig.h"
#include "baseboard/tbentry.h"
#include "hwaccess/dpr.h"
#include "hwaccess/dprcmd.h"
#include "platform/console.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <algorithm>

namespace k7q {

namespace {

constexpr int kLutData = 0x00, kLutIndex = 0x04, kColRef = 0x08, kMode = 0x2C, kRegK = 0x30, kRegP = 0x34;
constexpr int kChStep = 0x800;
constexpr int kLutEntries = 64;
constexpr int kKMax = 256, kPMax = 2047, kYuvMax = 1023;
constexpr int kIntMix = 0x18D4;

// Each channel has its own block of registers, 0x800 apart: K of channel 2 is at gEffectBase +
// 0x1030.
int Reg(int channel, int offset) { return gEffectBase + channel * kChStep + offset; }

int MaxSlot() { return std::clamp(gMaxMod, 0, 7); }

// Calls f with each slot that VSelMod accepts selected in turn. The former selection is not put
// back, so a caller that depends on it must select it again.
template <class F> void EachModule(F f) {
    for (int m = 0; m <= MaxSlot(); ++m) {
        int s = m;
        if (VSelMod(s) == 0) f();
    }
}

// The first entry is printed on row 2. Draw places the K and P values on rows 12 and 14, beside
// their labels, so adding or removing a line here means moving them as well.
const char* const kLegend[] = {
    "-------",
    "",
    " <0>-<3>  Select Channel",
    " <F1-F8>  Select module",
    "",
    " <T>      Select test point                      <I> Wr Internal mix reg",
    " <W>      FPGA Write 32-bit",
    " <R>      REC  all Ch & Module",
    " <P>      PLAY all Ch & Module",
    " <Y>      Color ref YUV-10bit",
    " <A>      Tst MIX effect with sister Ch          <Up><Dn><CUp><CDn>  K:",
    " <B>      Tst MIX effect with color reg",
    " <H>      Tst H WIPE effect                      <Lf><Rg><CLf><CRg>  P:",
    " <V>      Tst V WIPE effect",
    " <Z>      All Ch & Module 100% main              <Home><End>",
    " <X>      All Ch & Module Sister Module",
    " <M>      All Ch & Module 50%Main 50% Sister",
    "",
};

struct State {
    int channel = 0, K = 128, P = 128;
    // EnW also decides whether Home and End act on K or on P.
    int EnW = 0, EnVW = 0, EnRef = 1;
    int Y = 100, U = 400, V = 900;
    // A request for one pass: the key handler sets it and Apply clears it.
    bool all = false;
};

void Draw(const State& s) {
    Locate(1, 1);
    PrintLn("Effect     Mod:0    nCH:0   EnW:0   EnVW:0   EnRef:0   Y:0000   U:0000   V:0000");
    for (const char* t : kLegend) PrintLn(t);
    const auto hex = [](int v) { return Hex(static_cast<uint32_t>(v)); };
    // The columns are those of the placeholder digits in the heading above; a change in its
    // spacing must be repeated here.
    const std::pair<int, std::string> fields[] = {
        {16, hex(gCurMod + 1)}, {25, hex(s.channel)}, {33, hex(s.EnW)},   {42, hex(s.EnVW)},
        {52, hex(s.EnRef)},     {58, DecZ(s.Y, 4)},   {67, DecZ(s.U, 4)}, {76, DecZ(s.V, 4)},
    };
    for (const auto& [col, text] : fields) {
        Locate(1, col);
        Print(text);
    }
    Locate(12, 72);
    Print(DecZ(s.K, 3));
    Locate(14, 72);
    Print(DecZ(s.P, 4));
    // Prompts of the menu start below the legend.
    Locate(20, 1);
}

// A 10-bit colour value (an empty entry is 0); out of range is refused and the old value
// kept, as it would spill into the neighbouring field of the reference word.
void PromptYuv(const std::string& prompt, int& value) {
    int v = 0;
    if (PromptDecOr0(prompt, v, 0, kYuvMax)) value = v;
}


// The effect writes after a key: the current channel, then every channel of every module
// when one of the all-channel keys asked for it.
void Apply(State& s) {
    // The key handlers step K and P without looking at the limits, which are enforced here before
    // anything is written: 250 plus 10 becomes 256.
    s.P = std::clamp(s.P, 0, kPMax);
    s.K = std::clamp(s.K, 0, kKMax);
    VidLine_WaitAny(0);
    // Written after each key that does not leave the menu, even if no value changed. Choosing
    // another channel or module therefore gives it the values on screen at once.
    Effect_WrColRef(s.channel, s.EnW, s.EnVW, s.EnRef, s.Y, s.U, s.V);
    Effect_WrK(s.channel, s.K);
    Effect_WrP(s.channel, s.P);
    if (!s.all) return;
    EachModule([&] {
        for (int c = 0; c < 4; ++c) {
            Effect_WrK(c, s.K);
            Effect_WrP(c, s.P);
            Effect_WrColRef(c, s.EnW, s.EnVW, s.EnRef, s.Y, s.U, s.V);
        }
    });
    s.all = false;
}

void SetMode(State& s, int w, int vw, int ref) {
    s.EnW = w;
    s.EnVW = vw;
    s.EnRef = ref;
}

} // namespace

// Fills entries 128 to 191: the first with 0, the last with 512 and those between with 256. The
// index has to be written before the data that belongs to it.
void Effect_LdLut(int channel) {
    for (int i = 0; i < kLutEntries; ++i) {
        VWr32(Reg(channel, kLutIndex), static_cast<uint32_t>(128 + i));
        const int v = i == 0 ? 0 : i == kLutEntries - 1 ? 512 : 256;
        VWr32(Reg(channel, kLutData), static_cast<uint32_t>(v));
    }
}

void Effect_WrK(int channel, int K) { VWr32(Reg(channel, kRegK), static_cast<uint32_t>(K)); }

void Effect_WrColRef(int channel, int EnW, int EnVW, int EnRef, int Y, int U, int V) {
    // Each colour value has ten bits: 100, 400 and 900 give 0x06464384. Arguments above 1023 would
    // run into the next field, and no limit is applied here.
    const auto ref = static_cast<uint32_t>(Y) << 20 | static_cast<uint32_t>(U) << 10 | static_cast<uint32_t>(V);
    VWr32(Reg(channel, kColRef), ref);
    // The flags are bits 2, 3 and 4, so the V wipe, with all three set, writes 28.
    VWr32(Reg(channel, kMode), static_cast<uint32_t>(EnW * 4 + EnVW * 8 + EnRef * 16));
}

void Effect_WrP(int channel, int P) { VWr32(Reg(channel, kRegP), static_cast<uint32_t>(P)); }

void T9b_EffectMenu() {
    State s;
    EachModule([&] {
        for (int c = 0; c < 4; ++c) {
            Effect_LdLut(c);
            Effect_WrK(c, s.K);
            Effect_WrColRef(c, s.EnW, s.EnVW, s.EnRef, s.Y, s.U, s.V);
        }
    });
    Cls();
    for (;;) {
        Draw(s);
        std::string raw;
        WaitKey(raw);
        const std::string k = UCaseKey(raw);
        uint32_t addr = 0, data = 0;
        if (k == "Z") {
            Cls();
            SetMode(s, 0, 0, 1);
            s.K = s.P = 0;
            s.all = true;
        } else if (k == "X" || k == "M") {
            SetMode(s, 0, 0, 0);
            // K runs from 0 to 256, so 128 is the even mix and 256 is the full sister module.
            s.K = k == "X" ? kKMax : 128;
            s.P = 0;
            s.all = true;
        } else if (k == "Q") {
            // Returns without Apply, leaving the registers as last written.
            return;
        } else if (const int slot = FKeySlot(k); slot >= 0) {
            int m = slot;
            VSelMod(m);
        } else if (k == "I") {
            PrintLn();
            if (PromptHex("Int Mix Reg 0x18D4 (0=Siter Mod, 1=Int Mix Sgl Ch, 5=Int Mix Dual Ch)", data,
                          kHex32))
                VWr32(kIntMix, data);
            Cls();
        } else if (k == "W") {
            PrintLn();
            // Nothing is written unless both the address and the data were accepted.
            if (PromptHex("Write add (hexa)", addr, kHex32) &&
                PromptHex("Data for write (hexa)", data, kHex32))
                VWr32(static_cast<int>(addr), data);
            Cls();
        } else if (k == "T") {
            T9b_VideoTestPoint();
            Cls();
        } else if (k == "P" || k == "R") {
            Cls();
            T9b_IniGAll(k == "P" ? 1 : 0, gOutStd, -1, 0, 0);
        } else if (k == "Y") {
            PromptYuv("Yref (10-bit):", s.Y);
            PromptYuv("Uref (10-bit):", s.U);
            PromptYuv("Vref (10-bit):", s.V);
            Cls();
        } else if (k == "A") {
            SetMode(s, 0, 0, 0);
        } else if (k == "B") {
            SetMode(s, 0, 0, 1);
        } else if (k == "H") {
            SetMode(s, 1, 0, 1);
        } else if (k == "V") {
            SetMode(s, 1, 1, 1);
        } else if (k == "0" || k == "1" || k == "2" || k == "3") {
            s.channel = k[0] - '0';
        } else if (k == KeyUp || k == KeyDown) {
            s.K += k == KeyUp ? 1 : -1;
        } else if (k == KeyCtlUp || k == KeyCtlDown) {
            s.K += k == KeyCtlUp ? 10 : -10;
        } else if (k == KeyLeft || k == KeyRight) {
            // Left raises P and right lowers it, by 1 here and by 20 with the keys below.
            s.P += k == KeyLeft ? 1 : -1;
        } else if (k == KeyDel || k == KeyCtlLeft || k == KeyX54 || k == KeyCtlRight) {
            s.P += k == KeyDel || k == KeyCtlLeft ? 20 : -20;
        } else if (k == KeyHome) {
            (s.EnW == 0 ? s.K : s.P) = 0;
        } else if (k == KeyEnd) {
            // As with Home, the key acts on K while the wipe is off and on P while it is on.
            if (s.EnW == 0)
                s.K = kKMax;
            else
                s.P = kPMax;
        }
        Apply(s);
    }
}

} // namespace k7q
