/*
 * Sends random bytes through the interface-board UARTs, compares what comes back, and offers a
 * menu for poking the same UARTs by hand. In the ZQVA path the seed is what ties the two halves
 * together: Zqva_LinkSendRnd gives each active link a pattern derived from it, and after a pause
 * Zqva_LinkChkRnd, given the same seed, rebuilds what the other end sent and sorts the outcome
 * into a LinkCheck. The TQVA path works on UART registers of the selected module, so VSelMod has
 * to come before Tqva_UartLoopTst. The patterns use one shared random generator, which LinkPattern
 * reseeds on each call.
 */
#include "hwaccess/linktest.h"

#include "hwaccess/dpr.h"
#include "hwaccess/dprcmd.h"
#include "hwaccess/failrule.h"
#include "hwaccess/ifdefs.h"
#include "hwaccess/ifuart.h"
#include "hwaccess/modreg.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/random.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numentry.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

namespace k7q {

namespace {

// Must stay equal to the array size in LinkPattern's signature: the parameter is a reference to
// exactly 100 bytes, so another length would not compile in PatternText.
constexpr int kPatternLen = 100;
constexpr int kLoopTimOut = 100;
constexpr int kNoLevel = 1000; // the error count of a link whose level is not the pattern's

std::string PatternText(int seed) {
    unsigned char b[kPatternLen];
    LinkPattern(seed, b);
    // The length is passed explicitly because a pattern may contain zero bytes, and a plain C
    // string would end at the first one.
    return std::string(reinterpret_cast<const char*>(b), kPatternLen);
}

// Reads the pattern back; missing bytes compare as 0.
int CountDiffs(int& Sx, const std::string& want) {
    std::string got;
    int err = 0;
    Zqva_ComWait(Sx, 1, kPatternLen, kLoopTimOut, got, err);
    // Brings a short or long reply to exactly 100 bytes, so the loop below can index it without a
    // length check. A missing byte goes unnoticed where the pattern itself holds 0, which is why
    // callers compare only after the level was found to be 100.
    got.resize(kPatternLen, '\0');
    int n = 0;
    for (int i = 0; i < kPatternLen; ++i)
        if (got[i] != want[i]) ++n;
    return n;
}

// Builds the select word of one UART: slot in bits 8 and up, u in bit 12. With Sx 0, slot 5 and u
// 1 give 0x1500. Of the caller's word only bits 1 and 4-7 survive, so its own slot number cannot
// mix with the new one.
int SlotSx(int Sx, int slot, int u) {
    return (Sx & 0xF2) | slot << 8 | u << 12;
}

bool HasSecond(int slot) {
    return slot == 1 || slot == 5;
}

// The five links of a board as the whole-unit check shows them, bit 4 first: 1 passed, 0
// failed, "-" for a link that has no result (not read, or its other end failed).
std::string LinkDigits(const LinkCheck& chk, int board) {
    std::string t;
    for (int i = 4; i >= 0; --i) {
        const int bit = 1 << i;
        // A link of a module not in the test was not asked: it has no result either.
        const bool noResult = !(chk.tested[board] & bit);
        // Tested is looked at before passed, so a link without a result never shows as 0. With
        // tested 0x13 and passed 0x03 the text is "0--11".
        t += noResult ? '-' : (chk.passed[board] & bit) ? '1' : '0';
    }
    return t;
}

} // namespace

// Reseeding makes the bytes depend on the seed alone, so sender and checker get the same pattern
// without sharing a buffer. A raw value of 16384 gives 128, and 32767 gives 255. The generator is
// left in the state this seed leads to.
void LinkPattern(int seed, unsigned char (&bytes)[100]) {
    Randomize(static_cast<uint32_t>(seed));
    for (auto& b : bytes) b = static_cast<unsigned char>(static_cast<int>(Rnd15() / 32768.0 * 256));
}

// The mask keeps the seed in 0 to 65535, so it wraps about every 65.5 seconds: a timer at 70.000 s
// gives 70000 - 65536 = 4464.
int LinkPassSeed() {
    return static_cast<int>(std::lround(Timer() * 1000)) & 0xFFFF;
}

// Must be followed by Zqva_LinkChkRnd with the same seed. Setting up in a separate loop matters
// because links are crossed: slot 0 sends to slot 1, which would otherwise not yet be set up for
// this pass.
void Zqva_LinkSendRnd(int& Sx, int seed) {
    // Every module is initialised before the first byte goes out.
    for (int slot = 0; slot <= gMaxMod; ++slot) {
        if (!(gModAct >> slot & 1)) continue;
        int s = SlotSx(Sx, slot, 0);
        Zqva_ComIni(s, kBaudDebug);
        if (HasSecond(slot)) {
            int s2 = SlotSx(Sx, slot, 1);
            Zqva_ComReset(s2);
        }
    }
    for (int slot = 0; slot <= gMaxMod; ++slot) {
        if (!(gModAct >> slot & 1)) continue;
        for (int u = 0; u <= (HasSecond(slot) ? 1 : 0); ++u) {
            int s = SlotSx(Sx, slot, u);
            // Each link gets a seed of its own, so bytes arriving from the wrong link do not pass
            // for the right ones. First UARTs use seed + 0 to 7, and the second UARTs of slots 1
            // and 5 use seed + 9 and seed + 13.
            Zqva_ComPrint(s, 1, PatternText(slot + seed + 8 * u));
        }
    }
}

void Zqva_LinkChkRnd(int& Sx, int seed, LinkCheck& chk) {
    // Clears earlier results, since the masks below are only ever added to.
    chk = {};
    struct Judged {
        int board, bit, partner, u;
    };
    std::vector<Judged> failedLinks;
    for (int slot = 0; slot <= gMaxMod; ++slot) {
        if (!(gModAct >> slot & 1)) continue;
        for (int u = 0; u <= (HasSecond(slot) ? 1 : 0); ++u) {
            // First UARTs are looped in pairs (0 with 1, 2 with 3, and so on), while a second UART
            // hears itself. With seed 100, slot 2 expects the pattern of seed 103, which is what
            // slot 3 sent.
            const int partner = u == 0 ? slot ^ 1 : slot;
            const std::string want = PatternText(partner + seed + 8 * u);
            const int board = slot < 4 ? 0 : 1;
            // Slot 5 is board 1: its first UART takes bit 1 (5 & 3) and its second takes bit 4.
            const int bit = 1 << (u == 1 ? 4 : slot & 3);
            chk.asked[board] |= bit;
            int s = SlotSx(Sx, slot, u);
            bool read = false;
            const int level = Zqva_ComLoc(s, read);
            // The order of the conditions matters: the bytes are fetched only when the level was
            // read and is exactly 100, so a short reply does not cost a time-out.
            const bool matched = read && level == kPatternLen && CountDiffs(s, want) == 0;
            // A module that stopped answering on the way gave no level or bytes.
            if (!read || !SlotAnswered(slot)) continue;
            chk.read[board] |= bit;
            if (matched)
                chk.passed[board] |= bit;
            else
                failedLinks.push_back({board, bit, partner, u});
        }
    }
    // Judged once every module was asked: a partner checked later in the loop may be the
    // one that failed.
    // A partner that is not in the test sent nothing either.
    for (const Judged& j : failedLinks) {
        // Such a link ends up neither tested nor lost, and so shows as "-".
        if (!(gModAct >> j.partner & 1)) continue;
        if (BoardFailed(2 * j.partner + j.u))
            chk.lost[j.board] |= j.bit;
        else
            chk.tested[j.board] |= j.bit;
    }
    // Matching bytes prove the link whatever is known of its other end, so a pass always counts as
    // tested.
    for (int b = 0; b < 2; ++b) chk.tested[b] |= chk.passed[b];
}

// A 0 bit here may mean failed, not asked or without a result; callers that must tell these apart
// need the LinkCheck form.
void Zqva_LinkChkRnd(int& Sx, int seed, int& mask1, int& mask2) {
    LinkCheck chk;
    Zqva_LinkChkRnd(Sx, seed, chk);
    mask1 = chk.passed[0];
    mask2 = chk.passed[1];
}

void Zqva_ChkLink(int& Sx) {
    Cls();
    PrintLn("Check TQVA link (T9B-1 only -> loop AB, CD, MM)");
    PrintLn(std::string(48, '-'));
    for (int pass = 0;; ++pass) {
        CursorOn(false);
        Locate(1, 60);
        Print(DecStrSp(pass));
        if (KeyWaiting()) {
            Inkey();
            break;
        }
        const int seed = LinkPassSeed();
        Locate(4, 1);
        // The trailing blanks wipe the digits left over from a longer seed of the pass before.
        Print(" Seed Nbr: " + DecStr(seed) + "      ");
        Zqva_LinkSendRnd(Sx, seed);
        // The level is read once per link, so bytes still on the line after this pause would make
        // a good link fail.
        SleepMsFixed(10);
        LinkCheck chk;
        Zqva_LinkChkRnd(Sx, seed, chk);
        Locate(8, 1);
        Print(" T9b-1: " + LinkDigits(chk, 0));
        Locate(10, 1);
        Print(" T9b-2: " + LinkDigits(chk, 1));
    }
    Cls();
    Locate(1, 1);
    CursorOn(true);
}

// Here the UART on Sx must hear itself: the expected pattern is the one just sent, with no partner
// offset.
void Zqva_ChkRxTxLoop(int& Sx) {
    int ok = 0;
    QZ27x_ChkSelx(Sx, ok);
    Cls();
    Color(15, 0);
    PrintLn("Check RX-TX Loop on TQVA link          Sx = 0x" + HexZ(static_cast<uint32_t>(Sx), 4));
    PrintLn(std::string(30, '-'));
    Color(7, 0);
    int failed = 0;
    for (int pass = 0;; ++pass) {
        CursorOn(false);
        Locate(4, 1);
        Print(" Nit: " + DecStr(pass));
        if (KeyWaiting()) {
            Inkey();
            break;
        }
        const int seed = LinkPassSeed();
        Locate(6, 1);
        Print(" Seed Nbr: " + DecStr(seed) + "       ");
        const std::string want = PatternText(seed);
        Zqva_ComIni(Sx, kBaudDebug);
        Zqva_ComPrint(Sx, 1, want);
        SleepMsFixed(10);
        bool read = false;
        const int level = Zqva_ComLoc(Sx, read);
        // Stays at 1000 when the level is not 100, so the pass counts as failed without any bytes
        // being compared.
        int errors = kNoLevel;
        if (read && level == kPatternLen) errors = CountDiffs(Sx, want);
        // A module that did not answer gave no level or bytes: the pass failed, and neither
        // figure is shown as if it had been read.
        read = read && SlotAnswered(Sx >> 8 & 7);
        Locate(8, 1);
        Print(" ComLoc: ");
        Color(read && level == kPatternLen ? 10 : 12, 0);
        Print(read ? DecZ(level, 4) : "----");
        Locate(10, 1);
        Color(7, 0);
        Print(" Nbr of Error: ");
        Color(read && errors == 0 ? 10 : 12, 0);
        Print(read ? DecZ(errors, 4) : "----");
        // Counts failed passes, not wrong bytes: a pass with 40 differences adds 1. The total
        // therefore stays red after the first failure.
        if (!read || errors != 0) ++failed;
        Locate(12, 1);
        Color(7, 0);
        Print(" Total Nbr of Error: ");
        Color(failed == 0 ? 10 : 12, 0);
        Print(DecZ(failed, 6));
        Color(7, 0);
    }
    Cls();
    Locate(1, 1);
    CursorOn(true);
}

void Zqva_ChkLoopChars(int& Sx) {
    std::string sent;
    // Codes 33 to 159 make 127 different characters, with no control code below 33 and some values
    // above 127.
    for (int c = 33; c <= 159; ++c) sent += static_cast<char>(c);
    Zqva_ComIni(Sx, kBaudApp);
    Zqva_ComPrint(Sx, 1, sent);
    SleepMsFixed(100);
    bool read = false;
    const int level = Zqva_ComLoc(Sx, read);
    PrintLn("ComLoc: " + (read ? DecStrSp(level) : std::string(" ---")));
    std::string got;
    int err = 0;
    Zqva_ComWait(Sx, 1, static_cast<int>(sent.size()), 20, got, err);
    // The level above is only shown. The verdict rests on the text, where a short reply differs in
    // length and so reads "Not OK".
    PrintLn(got == sent ? "All OK" : "Not OK");
}

// Works on whatever module is selected, and needs the UART's output looped to its own input.
// Errors and old bytes are cleared first because the status is later compared as a whole.
void Tqva_UartLoopTst(int base) {
    VWr8(base + kIfUartCtl, kIfUartCtlReset);
    VWr8(base + kIfUartCtl, kIfUartCtlRun);
    VWr8(base + kIfUartRx, kIfUartRxClear);
    VWr8(base + kIfUartStatus, kIfUartErrClear);
    // The generator is not seeded here: each test continues the sequence.
    int sent[kPatternLen];
    for (int& b : sent) {
        b = static_cast<int>(Rnd15() / 32768.0 * 256);
        VWr8(base + kIfUartTx, b);
    }
    SleepMsFixed(300);
    uint32_t status = 0;
    // A status the module did not send is shown as such, and the loop fails.
    const bool read = VRd32(base + kIfUartStatus, status);
    if (status & (kIfRxOverflow | kIfRxFraming)) ErrBeep();
    Print(HexZOr(read, status, 3) + "  ");
    // Equality with 100 (0x64) asks for the full level and no other bit set at once, so an
    // overflow or framing flag fails the loop even if the bytes are all there.
    bool pass = read && status == kPatternLen;
    if (pass) {
        // Does not stop at a mismatch, so the remaining bytes are still read out.
        for (int b : sent) {
            int v = 0;
            if (!VRd8(base + kIfUartRx, v) || (v & 0xFF) != b) pass = false;
        }
    }
    if (pass) {
        Color(10, 0);
        Print("All_Ok");
    } else {
        Color(12, 0);
        Print("Error ");
    }
    Color(7, 0);
}

void Tqva_ChkLink() {
    Cls();
    PrintLn("Check TQVA link");
    PrintLn(std::string(16, '-'));
    for (int pass = 0;; ++pass) {
        Locate(1, 70);
        Print(DecStrSp(pass));
        if (KeyWaiting()) {
            Inkey();
            return;
        }
        Locate(4, 1);
        // The monitor link is tried on the second UART of slot 1 only. A copy goes to VSelMod here
        // and below, which keeps the loop counter out of its reach.
        int m = 1;
        if (VSelMod(m) == 0) {
            Print("Monitor   ");
            Tqva_UartLoopTst(kIfUart1);
        }
        for (int slot = 0; slot <= gMaxMod; ++slot) {
            int s = slot;
            // A slot that cannot be selected is skipped and its row stays as it was.
            if (VSelMod(s) != 0) continue;
            Locate(slot + 5, 1);
            Print("Module " + std::string(1, static_cast<char>('A' + slot)) + "  ");
            Tqva_UartLoopTst(kIfUart0);
        }
    }
}

// Redraws after each command, so the module shown follows gCurMod. F1 to F8 select slots 0 to 7,
// shown as 1 to 8, with "*" when none is selected.
void Tqva_UartMenu() {
    for (;;) {
        Cls();
        PrintLn("Menu TQVA UART");
        PrintLn(std::string(15, '-'));
        PrintLn();
        PrintLn(" <E> Select rate");
        PrintLn(" <T> Tx PGM Data Reg        <A> Tx MON data Reg");
        PrintLn(" <C> Tx PGM Ctl Reg         <B> Tx MON Ctl Reg");
        PrintLn(" <V> Rx PGM Status Reg      <U> Rx MON Status Reg");
        PrintLn(" <R> Rx PGM data            <S> Rx MON data");
        PrintLn(" <Y> PGM UART Reini         <Z> MON UART Reini");
        Locate(1, 60);
        Print("<F1-F8> Module:" +
              (gCurMod >= 0 ? Hex(static_cast<uint32_t>(gCurMod + 1)) : std::string("*")));
        Locate(22, 1);
        std::string k;
        WaitKey(k);
        k = UCaseKey(k);
        const std::string* fk[8] = {&KeyF1, &KeyF2, &KeyF3, &KeyF4, &KeyF5, &KeyF6, &KeyF7, &KeyF8};
        int fkey = -1;
        for (int i = 0; i < 8; ++i)
            if (k == *fk[i]) fkey = i;
        struct TxReg {
            const char* key;
            const char* prompt;
            int addr;
        };
        static const TxReg kTx[] = {{"T", "Tx PGM Data Reg (hexa)", kIfUart0 + kIfUartTx},
                                    {"C", "Tx PGM Ctl Reg (hexa)", kIfUart0 + kIfUartCtl},
                                    {"A", "Tx MON Data Reg (hexa)", kIfUart1 + kIfUartTx},
                                    {"B", "Tx MON Ctl Reg (hexa)", kIfUart1 + kIfUartCtl}};
        const TxReg* tx = nullptr;
        // r has to be a reference: tx keeps its address after the loop, and a copy would leave it
        // dangling.
        for (const auto& r : kTx)
            if (k == r.key) tx = &r;
        if (fkey >= 0) {
            VSelMod(fkey);
        } else if (k == "E") {
            // The rate goes through Tqva_ComIni to the UART named by gTqvaCh, while the PGM and
            // MON commands address a fixed UART whatever gTqvaCh says.
            Cls();
            const std::string line = LineInput("Baud Rate (decimal)");
            int baud = 0;
            // A rate past an int is refused as any number past its field: nothing is set up.
            if (!DecVal(line, baud, INT_MIN, INT_MAX)) continue;
            // A rate of 0 or below has no divisor.
            if (baud > 0)
                Tqva_ComIni(baud);
            else
                ErrMsg("Tqva_UartMenu - Invalid baud rate: " + line);
        } else if (tx) {
            Cls();
            VWr8(tx->addr, InputHex(tx->prompt, 0xFF));
        } else if (k == "V" || k == "U") {
            Cls();
            uint32_t st = 0;
            const bool read = VRd32((k == "V" ? kIfUart0 : kIfUart1) + kIfUartStatus, st);
            PrintLn(std::string(k == "V" ? "Rx PGM Status Reg: " : "Rx MON Status Reg ") +
                    HexZOr(read, st, 4));
            PressAnyKey();
        } else if (k == "R" || k == "S") {
            Cls();
            const int base = k == "R" ? kIfUart0 : kIfUart1;
            Print(k == "R" ? "Rx PGM Data Reg: " : "Rx MON Data Reg ");
            // The bound ends the listing after 256 bytes even if the level never falls to 0, as
            // when data keeps arriving.
            for (int guard = 0; guard < 256; ++guard) {
                uint32_t st = 0;
                if (!VRd32(base + kIfUartStatus, st) || (st & kIfRxLevel) == 0) break;
                int v = 0;
                if (!VRd8(base + kIfUartRx, v)) break;
                Print(HexZ(static_cast<uint32_t>(v), 2) + " ");
            }
            PrintLn();
            PressAnyKey();
        } else if (k == "Y" || k == "Z") {
            Cls();
            PrintLn(std::string("Reset UART ") + (k == "Y" ? "Pgm" : "Mon") +
                    ": Tx FIFO, Rx FIFO, Ovf, Framing Error");
            const int base = k == "Y" ? kIfUart0 : kIfUart1;
            VWr8(base + kIfUartCtl, kIfUartCtlReset);
            VWr8(base + kIfUartCtl, kIfUartCtlRun);
            VWr8(base + kIfUartRx, kIfUartRxClear);
            VWr8(base + kIfUartStatus, kIfUartErrClear);
            // Without a pause the redraw at the top of the loop would wipe the text above at once.
            SleepMsFixed(300);
        } else if (k == "Q" || k == KeyEsc) {
            return;
        }
    }
}

} // namespace k7q
