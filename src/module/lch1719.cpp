/*
 * Sets up the links of LCH 17 and LCH 19 on up to eight module slots, and shows, logs and stores
 * the settings that belong to them. The caller owns four tables indexed by module and channel, and
 * they are the state shared here: EEPROM reads fill them in place, DFE averaging updates them, and
 * the setup, screen, log and burn routines draw on them. Bit m of a mask stands for slot m, and a
 * slot that is not active is passed over whatever its bit says. At 12G5 the tables must be filled
 * before the PMA and DFE setup, which take their values from them.
 */
#include "module/lch1719.h"

#include "hwaccess/failrule.h"
#include "module/dfepll.h"
#include "module/eeprblk.h"
#include "module/gxdb.h"
#include "module/gxip.h"
#include "module/i2ceepr.h"
#include "module/reconfig.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/ports.h"
#include "platform/program.h"
#include "platform/time.h"
#include "ui/msgline.h"
#include "ui/numtext.h"
#include "ui/screen.h"
#include "ui/textparse.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

namespace k7q {

namespace {

// The order is tied to the channel index c used with the masks: index 0 goes with mask17 and index
// 1 with mask19. Swapping the entries would apply each mask to the other channel.
constexpr int kLchs[2] = {kIpLchA, kIpLchB};
constexpr int kGlkRateReg = 9;
constexpr int kGlkRateBit = 0x20;
constexpr int kMods = 8;

// The PMA set of the 10G links, in setting order PO1 .. BwO.
constexpr int kPma10G[kPmaCount] = {-8, 0, 0, 0, 28, 5, 11, 2, 2, 0, 1, 5, 3};

// The rate setting of the PLL and CDR routines, or -1 for a speed the links do not run.
int RateOf(int speed) {
    return speed == kGxSpeed10G ? 0 : speed == kGxSpeed12G5 ? 1 : -1;
}

// Callers return at once on false, before any hardware access, so an unknown speed changes
// nothing. The message carries the name of the calling routine, as the check itself is shared.
bool SpeedOk(const char* routine, int speed) {
    if (RateOf(speed) >= 0) return true;
    ErrMsg(std::string(routine) + " - Invalid Speed_Tqva: " + DecStr(speed));
    return false;
}

// Channel c (0: LCH 17, 1: LCH 19) of module m is selected by its mask.
bool ChSel(int m, int c, int mask17, int mask19) {
    // The shift binds tighter than the &, so this tests bit m of the chosen mask. With mask17 = 5
    // and mask19 = 4, module 0 has only LCH 17 selected, module 2 has both and module 1 has
    // neither.
    return GxSlotActive(m) && ((c == 0 ? mask17 : mask19) >> m & 1);
}

bool ModSel(int m, int mask17, int mask19) {
    return GxSlotActive(m) && ((mask17 | mask19) >> m & 1);
}

void SxLine(int sx) {
    PrintLn("Sx: " + HexZ(static_cast<uint32_t>(sx), 4));
}

// Every selected channel, module by module: head(sx) before a module's channels,
// each(sx, m, lch) for each of them, tail() after them.
template <class Head, class Each, class Tail>
void EachChannel(int Sx, int mask17, int mask19, Head head, Each each, Tail tail) {
    // A module with neither channel selected gets no head and no tail, so nothing is printed for
    // it. The callbacks take sx by value: a routine that changes it inside one callback does not
    // affect the value handed to the next channel.
    for (int m = 0; m < kMods; ++m) {
        if (!ModSel(m, mask17, mask19)) continue;
        int sx = GxSlotSx(Sx, m);
        head(sx);
        for (int c = 0; c < 2; ++c)
            if (ChSel(m, c, mask17, mask19)) each(sx, m, kLchs[c]);
        tail();
    }
}

// Every selected channel, each module's Sx line before its channels when verbose.
template <class Each> void EachChannelShown(int Sx, int mask17, int mask19, int verbose, Each each) {
    EachChannel(
        Sx, mask17, mask19,
        [&](int sx) {
            if (verbose) SxLine(sx);
        },
        each, [] {});
}

// The heading and line of table t (0 general, 1 DFE, 2 interface board, 3 PMA).
void TableLine(int& Sx, int t, int m, int lch, const GpDBTable& gp, const FdfeDBTable& fdfe,
               const TqvaDBTable& tqva, const FpmaDBTable& fpma, std::string& heading, std::string& line) {
    // Both strings are outputs, rewritten for one table row per call. Callers print the heading
    // once and the line per channel. Only table 0 is handed Sx, and it gets the caller's own
    // value, not the one of the module's slot.
    switch (t) {
    case 0:
        QZ27x_GXC_Gp_Str(Sx, m, lch, gp, heading, line);
        break;
    case 1:
        QZ27x_GXC_Fdfe_Str(m, lch, fdfe, heading, line);
        break;
    case 2:
        QZ27x_GXC_Tqva_Str(m, lch, tqva, heading, line);
        break;
    default:
        QZ27x_GXC_Fpma_Str(m, lch, fpma, heading, line);
        break;
    }
}

// Module numbers are shown from 1. The label is nine characters wide, for example "1 / 17" and
// three blanks, which matches the width of "Mod/LCh  " so that the data stands under its heading.
std::string RowLabel(int m, int lch) {
    return Hex(static_cast<uint32_t>(m + 1)) + " / " + DecZ(lch, 2) + "   ";
}

} // namespace

// The four blocks interleave in steps of 64: preset 1 lies at 304 (LCH 17) and 368 (LCH 19),
// preset 2 at 304 + 128 = 432 and 368 + 128 = 496. Presets count from 1; the value is not checked
// here, and 0 would give an address below the first block.
int GxPresetAddress(int lch, int preset) {
    return (lch == kIpLchA ? 304 : 368) + 128 * (preset - 1);
}

// The serial is padded to five digits, so 123 gives "QZ27t_00123_GXC.log". The log routine
// replaces the five characters from position 6 for a module whose serial was not read, so the
// prefix length and the padding must stay in step with it.
std::string GxDbLogName(int serial) {
    return "QZ27t_" + DecZ(serial, 5) + "_GXC.log";
}

// The clock rate bit is common to all modules and is written once, even when modMask selects none.
// Then each selected module gets its two PLLs set, and after them the CDR of both channels, all
// with the same rate value. The masks of single channels play no part: LCH 17 and 19 are set
// together.
void QZ27x_T9b1719_Gx_Ini(int& Sx, int modMask, int speed, int verbose) {
    if (!SpeedOk("QZ27x_T9b1719_Gx_Ini", speed)) return;
    const int rate = RateOf(speed);
    // The register number goes to the port above the data port first; the read and the write that
    // follow both act on the register chosen here.
    Out(gGlkPort + 1, kGlkRateReg);
    const int v = Inp(gGlkPort);
    // Only bit 5 changes, the other bits go back as read. A value of 0x41 becomes 0x61 for 12G5
    // and stays 0x41 for 10G.
    Out(gGlkPort, (v & ~kGlkRateBit) | (rate != 0 ? kGlkRateBit : 0));
    for (int m = 0; m < kMods; ++m) {
        if (!GxSlotActive(m) || !(modMask >> m & 1)) continue;
        int sx = GxSlotSx(Sx, m);
        std::string text;
        if (verbose > 0) SxLine(sx);
        // Read before and after the setting, so that the verbose output shows two Pll65 lines, the
        // old state and the new one. The reads take place in silent runs too.
        QZ27x_RdFpll(sx, text);
        if (verbose > 0) PrintLn("Pll65: " + text);
        QZ27x_SetFpll(sx, rate);
        QZ27x_RdFpll(sx, text);
        if (verbose > 0) PrintLn("Pll65: " + text);
        QZ27x_SetAtxPll(sx, rate);
        QZ27x_RdAtxPll(sx, text);
        if (verbose > 0) PrintLn("Pll66: " + text);
        for (int lch : kLchs) QZ27x_SetCdr(sx, lch, rate);
    }
    if (verbose > 0) PrintLn();
}

void QZ27x_T9b1719_IniFpma(int& Sx, int mask17, int mask19, int speed, const GpDBTable& gp,
                           const FpmaDBTable& fpma) {
    if (!SpeedOk("QZ27x_T9b1719_IniFpma", speed)) return;
    // The loops stand here in full because a bad speed code must end the whole routine; a return
    // inside an EachChannel callback would leave only the current channel.
    for (int m = 0; m < kMods; ++m)
        for (int c = 0; c < 2; ++c) {
            if (!ChSel(m, c, mask17, mask19)) continue;
            const int lch = kLchs[c];
            int sx = GxSlotSx(Sx, m);
            // At 10G every channel gets the same fixed set and the database is not looked at, so
            // it may be empty or taken at another speed.
            if (speed == kGxSpeed10G) {
                const int* p = kPma10G;
                QZ27x_SetPmaAll(sx, lch, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10],
                                p[11], p[12]);
                continue;
            }
            // Settings taken at another speed would spoil the link: stop at the first one.
            const int code = gp[m][lch][1];
            // Channels handled before this one keep the settings they have just been given, and
            // the later ones are left untouched. The caller gets no return value; the message is
            // the only sign.
            if (code != kGxSpeedCode12G5) {
                ErrMsg("QZ27x_T9b1719_IniFpma - MOD" + Hex(static_cast<uint32_t>(m + 1)) + " LCH" +
                       DecStr(lch) + " Speed Err Exp/Gp: 0x77/0x" + HexZ(static_cast<uint32_t>(code), 2));
                return;
            }
            for (int i = 0; i < kPmaCount; ++i) QZ27x_Wr_Emphasis(sx, lch, i, fpma[m][lch][i]);
        }
}

// There is no check of the speed here: any speed but 12G5 is treated like 10G, with DFE mode 0 and
// all taps zero. Element 0 of a channel's entry is the mode, elements 1 to 11 are the taps.
void QZ27x_T9b1719_IniFdfe(int& Sx, int mask17, int mask19, int speed, const FdfeDBTable& fdfe, int verbose) {
    EachChannelShown(Sx, mask17, mask19, verbose, [&](int sx, int m, int lch) {
        const int n = fdfe[m][lch][0];
        DfeTaps taps{};
        if (n == 0 || speed != kGxSpeed12G5) {
            QZ27x_DfeManMode(sx, lch, 0, taps);
        } else {
            // Element 0 of taps stays 0, as the mode travels as its own argument.
            for (int i = 1; i <= 11; ++i) taps[i] = fdfe[m][lch][i];
            QZ27x_DfeManMode(sx, lch, n, taps);
            if (verbose) {
                std::string text;
                QZ27x_DfeTapsStr(taps, 2, text);
                PrintLn("DFE lch" + DecStr(lch) + ": " + text);
            }
        }
        // Recalibration comes after the DFE mode and taps are in place, on both paths, so it runs
        // with the settings the channel will keep.
        QZ27x_ReCalTxRx(sx, lch);
    });
    if (verbose) PressAnyKey();
}

// The line of a module is built in pieces: the Sx value from head, one entry per channel, and the
// line end from tail. A module with both channels selected thus takes a single line.
void QZ27x_T9b1719_UsrCal(int& Sx, int mask17, int mask19, int verbose) {
    EachChannel(
        Sx, mask17, mask19,
        [&](int sx) {
            if (verbose) Print("Sx: " + HexZ(static_cast<uint32_t>(sx), 4));
        },
        [&](int sx, int, int lch) {
            if (verbose) Print("  UsrCal Lch" + DecZ(lch, 2));
            QZ27x_ReCalTxRx(sx, lch);
        },
        [&] {
            if (verbose) PrintLn();
        });
    if (verbose) PressAnyKey();
}

// Runs the adaptation count times per channel and averages the taps. The result is false when at
// least one channel gave no complete set; noTaps, which may be null, then has bit m set for each
// such module. The remaining channels are still worked through. With store other than 1 the tables
// are not changed and the averages are only shown.
bool QZ27x_T9b1719_DfeAvg(int& Sx, int mask17, int mask19, GpDBTable& gp, FdfeDBTable& fdfe, int preset,
                          int toolsVersion, int count, int store, int verbose, int* noTaps) {
    if (noTaps) *noTaps = 0;
    // No run to average over: nothing is adapted and the database stays as it is.
    if (count < 1) return true;
    bool all = true;
    // One bit serves both channels of a module, so noTaps tells which module failed but not which
    // channel.
    auto none = [&](int m) {
        all = false;
        if (noTaps) *noTaps |= 1 << m;
    };
    EachChannelShown(Sx, mask17, mask19, verbose, [&](int sx, int m, int lch) {
        // A mode of 0 means no DFE for this channel: it is switched to mode 0 and left out of the
        // average. That is not a failure, so the result stays true.
        const int n = fdfe[m][lch][0];
        if (n == 0) {
            QZ27x_DfeTrgMode(sx, lch, 0);
            return;
        }
        // Limits the number of printed taps to the elements avg has, since the mode comes from the
        // table and is not checked before.
        const int shown = std::clamp(n, 0, 11);
        std::array<int64_t, 12> sum{};
        for (int k = 0; k < count; ++k) {
            // An adaptation that did not end has said so once; its taps are no result and
            // further runs would only say it again: the channel keeps its settings.
            if (!QZ27x_DfeTrgMode(sx, lch, n)) {
                if (verbose) PrintLn("DFE lch" + DecStr(lch) + ": " + DfeTapsNotRead(1));
                none(m);
                return;
            }
            DfeTaps taps{};
            std::string text;
            const bool read = QZ27x_RdDfeTapsAdpStr(sx, lch, n, taps, text);
            if (verbose) PrintLn("DFE lch" + DecStr(lch) + ": " + text);
            // An average with runs that were not read is no average: the channel keeps its
            // settings.
            if (!read) {
                none(m);
                return;
            }
            for (int i = 1; i <= 11; ++i) sum[i] += taps[i];
        }
        // Adding 0.5 and taking the floor rounds to the nearest integer for negative sums too,
        // with halves going up: a sum of -7 over 4 runs is -1.75, which gives -2, where integer
        // division would give -1. A sum of -7 over 2 runs gives -3.
        DfeTaps avg{};
        avg[0] = n;
        for (int i = 1; i <= 11; ++i)
            avg[i] = static_cast<int>(std::floor(static_cast<double>(sum[i]) / count + 0.5));
        if (verbose && count > 1) {
            Print("DFE lch" + DecStr(lch) + ": ");
            for (int i = 1; i <= shown; ++i) Print(DecSign(avg[i], i <= 3 ? 3 : 2) + " ");
            PrintLn();
        }
        // The averages were printed above, before QZ27x_DfeTapsSgn works on them, so the stored
        // values may look different from the shown ones. Element 0 of the table entry, the mode,
        // is left as it is, and the gp entry is updated together with the taps.
        if (store == 1) {
            QZ27x_DfeTapsSgn(avg);
            for (int i = 1; i <= 11; ++i) fdfe[m][lch][i] = avg[i];
            QZ27x_GpDB_Upd(sx, m, lch, gp, preset, toolsVersion);
        }
    });
    return all;
}

// The whole screen is drawn again after every key, known or not, so the tables are formatted
// afresh each time. mod and view belong to the caller and keep the last choice after the return. A
// view outside 0 to 4 shows only the title and the key line.
void QZ27x_T9b1719_GxDB_Dis(int& Sx, int& mod, int& view, GpDBTable& gp, FdfeDBTable& fdfe, TqvaDBTable& tqva,
                            FpmaDBTable& fpma) {
    for (;;) {
        ClsNormal();
        Color(15);
        Locate(1, 1);
        Print("GxDB Dump for T9B LCH17 & LCH19");
        std::string heading, line;
        // Draws the row held in line, so TableLine must have filled it just before.
        auto put = [&](int row, int m, int lch) {
            Locate(row, 1);
            Color(15);
            Print(RowLabel(m, lch));
            // A value that was not read ("--.-", a temperature) is no data: it is not drawn
            // in the data's green.
            for (size_t at = 0; at < line.size();) {
                // Each piece is a word with the blanks in front of it, which keeps the columns.
                // When no blank follows, find gives npos and the minimum cuts it to the line's
                // end, so the loop also ends on trailing blanks.
                const size_t end = std::min(line.find(' ', line.find_first_not_of(' ', at)), line.size());
                const std::string word = line.substr(at, end - at);
                // A word counts as not read when it has a dash but no letter or digit: "--.-" is
                // drawn grey, while "-3" stays green.
                const bool notRead = word.find('-') != std::string::npos &&
                                     std::none_of(word.begin(), word.end(), [](char c) {
                                         return std::isalnum(static_cast<unsigned char>(c)) != 0;
                                     });
                Color(notRead ? 7 : 10);
                Print(word);
                at = end;
            }
        };
        int row = 3;
        // With eight active modules the lines fill rows 5 to 12 and 14 to 21, which still leaves
        // the key line on row 24 free.
        if (view >= 0 && view <= 3) {
            bool first = true;
            for (int lch : kLchs) {
                for (int m = 0; m < kMods; ++m) {
                    if (!GxSlotActive(m)) continue;
                    TableLine(Sx, view, m, lch, gp, fdfe, tqva, fpma, heading, line);
                    if (first) {
                        Locate(row, 1);
                        Color(15);
                        Print("Mod/LCh  " + heading);
                        row += 2;
                        first = false;
                    }
                    put(row++, m, lch);
                }
                ++row;
            }
        } else if (view == 4) {
            // The mask keeps the index within the eight slots whatever the caller passed in mod.
            const int m = mod & 7;
            std::string serial = "?????";
            if (GxSlotActive(m)) {
                int sx = GxSlotSx(Sx, m), sn = 0, ok = 0;
                std::string desc, info, mac, status;
                const bool read = QZ27x_RdEeprInfo(sx, sn, desc, info, mac, status, ok);
                // Three cases are kept apart: dashes when the EEPROM could not be read, "EEEEE"
                // when it was read but its contents were not accepted, and the number itself. The
                // question marks remain for a slot that is not active.
                serial = !read ? "-----" : ok == 1 ? DecZ(sn, 5) : "EEEEE";
            }
            Locate(1, 63);
            Color(15);
            Print("SN:");
            Locate(1, 67);
            Color(serial == "-----" ? 7 : 10);
            Print(serial);
            for (int t = 0; t < 4; ++t) {
                for (int lch : kLchs) {
                    TableLine(Sx, t, m, lch, gp, fdfe, tqva, fpma, heading, line);
                    if (lch == kIpLchA) {
                        Locate(row++, 1);
                        Color(15);
                        Print("Mod/LCh  " + heading);
                    }
                    put(row++, m, lch);
                }
                ++row;
            }
        }
        Locate(24, 2);
        Color(14);
        Print("<G>      <D>        <S>        <P>        <F1>...<F8>    ");
        HotKeysHorz(24, 2, "   GpDB     FdfeDB     TqvaDB     FpmaDB             nMod", 15, CurBg());
        Color(7);
        std::string key;
        WaitKey(key);
        key = UCaseKey(key);
        if (key == "Q" || key == KeyEsc) return;
        if (key == "G") view = 0;
        if (key == "D") view = 1;
        if (key == "S") view = 2;
        if (key == "P") view = 3;
        const std::string fkeys[8] = {KeyF1, KeyF2, KeyF3, KeyF4, KeyF5, KeyF6, KeyF7, KeyF8};
        for (int m = 0; m < kMods; ++m)
            if (key == fkeys[m] && GxSlotActive(m)) {
                mod = m;
                view = 4;
            }
    }
}

namespace {
// Preset p of LCH 17 and 19 of module m into the database: the module's own error sum.
int RdEeprModule(int& Sx, int m, int preset, GpDBTable& gp, FdfeDBTable& fdfe, TqvaDBTable& tqva,
                 FpmaDBTable& fpma, int quiet) {
    // The sum adds up status values, not failed blocks, so only zero or not zero has a plain
    // meaning. Both channels are tried even when the first one fails.
    int errors = 0;
    int sx = GxSlotSx(Sx, m);
    for (int lch : kLchs) {
        // Set anew for each channel, since these variables are handed to the routine together with
        // the table references. The mode argument 0 makes it read the block into the tables.
        int size = kGxBlockSize, version = kGxDbVersion, status = 0;
        const int addr = GxPresetAddress(lch, preset);
        QZ27x_BurnEepr_GxData(sx, 0, size, version, m, lch, gp, fdfe, tqva, fpma, addr, status);
        if (status == 0) continue;
        errors += status;
        if (quiet) continue;
        const std::string text = "QZ27x_T9b1719_GxDB_RdEepr - nMod:" + Hex(static_cast<uint32_t>(m)) +
                                 " Lch:" + DecZ(lch, 2) + " Pres:" + Hex(static_cast<uint32_t>(preset)) +
                                 " Add:" + HexZ(static_cast<uint32_t>(addr), 4) +
                                 "  ErrLev=" + DecStr(status);
        // A block that could not be read at all is the module's or the EEPROM's failure:
        // one message for the module, none after its mailbox failed.
        if (status == kGxStatusNoAccess)
            ModuleMsg(sx, text);
        else
            ErrMsg(text);
    }
    return errors;
}
} // namespace

// Returns a mask with bit m set for each module that had an error, while errors gets the sum over
// all of them. A failed module does not stop the others.
int QZ27x_T9b1719_GxDB_RdEepr(int& Sx, int preset, GpDBTable& gp, FdfeDBTable& fdfe, TqvaDBTable& tqva,
                              FpmaDBTable& fpma, int quiet, int& errors) {
    errors = 0;
    int failed = 0;
    for (int m = 0; m < kMods; ++m) {
        if (!GxSlotActive(m)) continue;
        const int e = RdEeprModule(Sx, m, preset, gp, fdfe, tqva, fpma, quiet);
        errors += e;
        if (e != 0) failed |= 1 << m;
    }
    return failed;
}

// Reading presets overwrites the caller's tables, so afterwards they hold what the last preset
// read left there. Only a run with preset other than 0, 1 or 2 logs the tables as they came in,
// and it sets the caller's preset to -1. Here errors counts one for each preset that failed on a
// logged module, not status values.
void QZ27x_T9b1719_GxDB_Log(int& Sx, int modMask, int& preset, GpDBTable& gp, FdfeDBTable& fdfe,
                            TqvaDBTable& tqva, FpmaDBTable& fpma, int verbose, int& errors) {
    std::string title;
    // With last below first the preset loops do not run at all, and the negative last is also the
    // sign to log the current tables.
    int first = 0, last = -1; // no preset read: the current database
    if (preset == 0) {
        title = "Log all GxDB Preset from EEPR ";
        first = 1;
        last = 2;
    } else if (preset == 1 || preset == 2) {
        title = "Log GxDB Preset #" + Hex(static_cast<uint32_t>(preset)) + " from EEPR ";
        first = last = preset;
    } else {
        title = "Log Current GxDB ";
        preset = -1;
    }
    errors = 0;
    for (int m = 0; m < kMods; ++m) {
        if (!GxSlotActive(m) || !(modMask >> m & 1)) continue;
        int sx = GxSlotSx(Sx, m), serial = 0, ok = 0;
        std::string desc, info, mac, status;
        const bool read = QZ27x_RdEeprInfo(sx, serial, desc, info, mac, status, ok);
        if (ok != 1) {
            const std::string text = "QZ27x_T9b1719_GxDB_Log - nMod:" + Hex(static_cast<uint32_t>(m + 1)) +
                                     " - QZ27t serial number not available";
            // Not read: the module's failure has had (or gets) its one message.
            if (read) {
                ErrMsg(text);
                continue;
            }
            ModuleMsg(sx, text);
            // A module that did not answer keeps its lines on the screen, shown not read, so
            // that the other modules' lines stand where they would; nothing goes to a file.
            if (verbose != 0) PrintLn(GxDbLogName(0).replace(6, 5, "-----"));
            if (verbose == 1) {
                Print(title + "  " + DateStr() + "  " + TimeStr() + "  ");
                for (int p = first; p <= last; ++p) Print("P" + Hex(static_cast<uint32_t>(p)) + "_-- ");
                PrintLn();
            }
            continue;
        }
        const std::string name = GxDbLogName(serial);
        if (verbose != 0) PrintLn(name);
        std::vector<std::string> out;
        const std::string titleLine = title + "  " + DateStr() + "  " + TimeStr();
        out.push_back(titleLine);
        out.emplace_back();
        if (verbose == 1) Print(titleLine + "  ");
        // Appends all four tables for module m to out, using whatever the tables hold at the time
        // of the call. It must therefore run after the preset has been read and before the next
        // one is.
        auto tables = [&] {
            for (int t = 0; t < 4; ++t) {
                std::string heading, line;
                for (int lch : kLchs) {
                    TableLine(Sx, t, m, lch, gp, fdfe, tqva, fpma, heading, line);
                    if (lch == kIpLchA) out.push_back("Mod/LCh  " + heading);
                    out.push_back(RowLabel(m, lch) + line);
                }
                out.emplace_back();
            }
            out.emplace_back();
        };
        if (last < 0) tables();
        bool stopped = false;
        for (int p = first; p <= last; ++p) {
            // The preset is read for every active module, as the database is filled in
            // place, but the module logged is judged by its own blocks only: another
            // module's spoilt preset says nothing of this one.
            int own = 0;
            for (int k = 0; k < kMods; ++k) {
                if (!GxSlotActive(k)) continue;
                const int e = RdEeprModule(Sx, k, p, gp, fdfe, tqva, fpma, 1);
                if (k == m) own = e;
            }
            if (own != 0 && !SlotAnswered(m)) {
                // The module stopped answering: its one message said so, and what it gave
                // before is no log of its presets.
                ++errors;
                stopped = true;
                if (verbose == 1) {
                    Color(7);
                    Print("P" + Hex(static_cast<uint32_t>(p)) + "_-- ");
                }
            } else if (own != 0) {
                ++errors;
                out.push_back("Preset #" + Hex(static_cast<uint32_t>(p)) +
                              " - RdEepr Error: " + DecStr(errors));
                out.emplace_back();
                out.emplace_back();
                if (verbose == 1) {
                    Color(12);
                    Print("P" + Hex(static_cast<uint32_t>(p)) + "_ER ");
                }
            } else {
                if (verbose == 1) {
                    Color(10);
                    Print("P" + Hex(static_cast<uint32_t>(p)) + "_OK ");
                }
                tables();
            }
            Color(7);
        }
        // The whole run of a module goes out in one append, with the line ends of every
        // file the program writes.
        std::string text;
        for (const auto& l : out) text += l + "\r\n";
        // A stopped module writes nothing, not even presets read well before it fell silent.
        // Otherwise the text is added behind earlier runs in the file of that serial number.
        if (!stopped)
            if (const FileResult r = AppendFileBytes(ProgramDir() + "/" + name, text); !r)
                ErrMsg("QZ27x_T9b1719_GxDB_Log - Cannot write log file " + name + r.Why());
        if (verbose == 1) PrintLn();
    }
}

// Each selected channel is burnt only if its table entry names the same preset, so data belonging
// to preset 1 cannot land in the block of preset 2. The mode is passed on unchanged.
void QZ27x_T9b1719_GxDB_Burn(int& Sx, int mask17, int mask19, int preset, int mode, GpDBTable& gp,
                             FdfeDBTable& fdfe, TqvaDBTable& tqva, FpmaDBTable& fpma, int verbose,
                             int& errors) {
    errors = 0;
    EachChannel(
        Sx, mask17, mask19, [](int) {},
        [&](int sx, int m, int lch) {
            // Starts at 1 so that a channel refused for its preset number adds one error without
            // any EEPROM access. For the others the burn routine's status takes its place.
            int status = 1;
            if (verbose == 1)
                Print("QZ27x_BurnEepr_GxData  nMod=" + Hex(static_cast<uint32_t>(m + 1)) +
                      " Lch=" + DecZ(lch, 2) + "  ");
            const int p = gp[m][lch][3];
            if (p == preset) {
                int size = kGxBlockSize, version = kGxDbVersion;
                QZ27x_BurnEepr_GxData(sx, mode, size, version, m, lch, gp, fdfe, tqva, fpma,
                                      GxPresetAddress(lch, p), status);
                if (verbose == 1) {
                    Color(status == 0 ? 10 : 12);
                    PrintLn(status == 0 ? "OK" : "Error");
                }
            } else if (verbose == 1) {
                Color(12);
                PrintLn("PresNbr missmatch");
            }
            Color(7);
            errors += status;
        },
        [] {});
}

} // namespace k7q
