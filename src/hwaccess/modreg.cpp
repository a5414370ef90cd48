/*
 * Carries register, window and memory accesses to the module that a board-select word names. A
 * local access first checks the word's low byte, then lets QZ27x_SelMod make the module current,
 * and then hands the transfer to the V... mailbox routines. The outcome travels in gDprStatus,
 * which the busy wait and the block loops test after a transfer before they go on. The window,
 * date and busy-flag accesses take their addresses from globals that QZ27x_IniRegMap sets.
 */
#include "hwaccess/modreg.h"

#include "hwaccess/dpr.h"
#include "hwaccess/dprcmd.h"
#include "hwaccess/dprdefs.h"
#include "hwaccess/failrule.h"
#include "hwaccess/ifuart.h"
#include "platform/console.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

#include <algorithm>
#include <array>

namespace k7q {

namespace {

// Tests the kind and route nibbles together; slot and group play no part, so 0x0300 is local and
// 0x0010 is not.
bool SxLocal(int Sx) {
    return (Sx & 0xFF) == 0;
}
// The nibble can hold 0 to 15; QZ27x_ChkSelx is what brings it to an active slot from 0 to 7.
int SxModule(int Sx) {
    return Sx >> 8 & 0xF;
}

// Callers come here before selecting anything, so the status names the module that was already
// current, not the one in Sx.
void MailboxSxRefused(const char* routine, int Sx) {
    // Nothing was sent: no caller may take the last command's outcome for this one's.
    gDprStatus = {DprResult::Refused, gCurMod, 0, 0};
    SxRefused(routine, Sx);
}

// Uses the low byte only and does not check the digits: 0x59 gives 59, but 0xFF gives 165.
int Bcd(uint32_t b) {
    return static_cast<int>((b >> 4 & 0xF) * 10 + (b & 0xF));
}

// Days since 1 Jan 1970 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // Years are counted from March, which puts the leap day at the end; January and February
    // therefore belong to the year before.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down: year -1
    // falls in era -1.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Day of the year from 1 March: for 1 April, (153 * 1 + 2) / 5 gives 31.
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 years; 719468 moves the zero from 1 March of year 0 to 1
    // January 1970.
    return era * 146097 + doe - 719468;
}

// A date as a serial day number, rolling months and days over as the calendar does.
double SerialDate(int year, int month, int day) {
    int64_t y = year;
    int64_t m0 = month - 1;
    // Rounds down for months below 1 too: month 0 of 2024 has m0 = -1, which gives year 2023 and,
    // after the next line, December.
    y += m0 >= 0 ? m0 / 12 : (m0 - 11) / 12;
    m0 = ((m0 % 12) + 12) % 12;
    // The day is added after the month is resolved, so day 0 is the last day of the previous
    // month. 1 January 1970 gives 25569.
    const int64_t days =
        DaysFromCivil(y, static_cast<int>(m0) + 1, 1) + (day - 1) - DaysFromCivil(1899, 12, 30);
    return static_cast<double>(days);
}

constexpr const char* kRdWr32TimeOut = "TimeOut QZ27x_RdWr32 - Rd @GxCfgReg=0x";

} // namespace

void QZ27x_ChkSelx(int& Sx, int& ok) {
    int kind = Sx & 0xF;
    int route = Sx >> 4 & 0xF;
    int module = Sx >> 8 & 0xF;
    const int group = Sx >> 12 & 0xF;
    // Bits above slot 7 name no slot: with none below, nothing is active.
    const int active = gModAct & 0xFF;
    ok = 1;
    if (route != 0 && route != 1) route = 0;
    if (route == 1) {
        route = 0;
        ok = 0;
    }
    if (kind != 0 || active == 0) {
        ok = 0;
        kind = 0;
        if (active == 0)
            ErrMsg("QZ27x_ChkSelx -> Sx=0x" + HexZ(static_cast<uint32_t>(Sx), 4) + " gModAct=0x" +
                   HexZ(static_cast<uint32_t>(gModAct), 2) + " Err1");
    }
    if (active == 0) {
        module = 0;
    } else {
        // Searches upward and wraps from 7 to 0. It ends because active has at least one bit set
        // among slots 0 to 7. With module 6 and active 0x05 it steps over 7 and stops at 0.
        while (module > 7 || !(active >> module & 1)) {
            ok = 0;
            module = module + 1 > 7 ? 0 : module + 1;
        }
    }
    Sx = group << 12 | module << 8 | route << 4 | kind;
}

// A word that is not local returns silently and leaves the selection alone, so the access routines
// refuse it themselves beforehand. The access type is set on each local call, VSelMod runs only on
// a change of module, and it gets a copy of the slot, so Sx stays as it is.
void QZ27x_SelMod(int& Sx) {
    if (!SxLocal(Sx)) return;
    VSetDprAccType(1);
    int m = SxModule(Sx);
    if (m != gCurMod) VSelMod(m);
}

void QZ27x_DisSx(int& Sx, int row, int col) {
    static const char* const kKinds[] = {"T9B-PC", "J2F   ", "T9B   ", "N8L   ", "RWN   ", "EBxx  "};
    const int kind = Sx & 0xF;
    const int module = Sx >> 8 & 0xF;
    Locate(row, col);
    Color(7);
    Print("Sx_Gp:");
    Color(10);
    Print(Hex(static_cast<uint32_t>(Sx >> 12 & 0xF)));
    Color(7);
    Print("   Mod:");
    Color(10);
    // The low two slot bits choose the letter and bit 2 the digit: slot 5 prints "6 ModB-2".
    Print(DecStr(module + 1) + " Mod" + std::string(1, static_cast<char>('A' + (module & 3))) + "-" +
          DecStr((module >> 2 & 1) + 1));
    Color(7);
    Print("   Sx_Udp:");
    Color(10);
    Print(Hex(static_cast<uint32_t>(Sx >> 4 & 0xF)));
    Color(7);
    Print("   Sx_Brd:");
    Color(10);
    // Kinds 6 to 15 have no entry in the table and print no name.
    if (kind < 6) Print(kKinds[kind]);
    Color(7);
}

void QZ27x_IniRegMap(int& Sx) {
    gRegBase = 0;
    GxCfgReg = gRegBase + kGxCfgReg;
    gFpgaTimeReg = gRegBase + kFpgaTimeReg;
    gFpgaDateReg = gRegBase + kFpgaDateReg;
    gUdpEnReg = gRegBase + kUdpEnReg;
    gTxRecalReg = gRegBase + kTxRecalReg;
    gRxRecalReg = gRegBase + kRxRecalReg;
    gTempLogReg = gRegBase + kTempLogReg;
    gTempReg = gRegBase + kTempReg;
    gWinReg = gRegBase + kWinReg;
    gUdpReg = gRegBase + kUdpReg;
    gReg1400 = gRegBase + kReg1400;
}

// Returns nothing, so a caller that needs the outcome has to read gDprStatus before the next
// access replaces it.
void Qz27x_Wr(int& Sx, int addr, int value) {
    if (!SxLocal(Sx)) return MailboxSxRefused("Qz27x_Wr", Sx);
    QZ27x_SelMod(Sx);
    VWr8(addr, value);
}

bool Qz27x_Rd(int& Sx, int addr, int& value) {
    if (!SxLocal(Sx)) {
        MailboxSxRefused("Qz27x_Rd", Sx);
        return false;
    }
    QZ27x_SelMod(Sx);
    return VRd8(addr, value);
}

void Qz27x_Wr32(int& Sx, int addr, uint32_t value) {
    if (!SxLocal(Sx)) return MailboxSxRefused("Qz27x_Wr32", Sx);
    QZ27x_SelMod(Sx);
    VWr32(addr, value);
}

bool Qz27x_Rd32(int& Sx, int addr, uint32_t& value) {
    if (!SxLocal(Sx)) {
        MailboxSxRefused("Qz27x_Rd32", Sx);
        return false;
    }
    QZ27x_SelMod(Sx);
    return VRd32(addr, value);
}

bool RcfgBusyWait(int* Sx, const char* busyText) {
    // Selection comes first because the failure record is kept per slot, and the slot is read from
    // gCurMod.
    if (Sx) QZ27x_SelMod(*Sx);
    const int slot = gCurMod;
    // A flag that stayed set once within this action is not waited for again.
    if (FailedInAction(FailDev::Busy, slot)) {
        gDprStatus = {DprResult::NotReady, slot, 0, kGxCfgBusy};
        return false;
    }
    int b = 0;
    for (int n = 0; n < kGxCfgBusyReads; ++n) {
        if (Sx) Qz27x_Rd(*Sx, GxCfgReg, b);
        else VRd8(GxCfgReg, b);
        // A poll the mailbox could not carry has been reported already; waiting on is no use.
        if (!gDprStatus.Ok()) return false;
        // The status test must stay ahead of this one: b starts at 0, so a read that brought
        // nothing would otherwise pass for a ready module.
        if (!(b & kGxCfgBusy)) return true;
    }
    // Once within the technician's action; its callers see it in gDprStatus.
    FailMsg(FailDev::Busy, slot, std::string(busyText) + Hex(static_cast<uint32_t>(b)));
    // The last poll itself went through, so the status has to be replaced here for callers to see
    // that the module stayed busy.
    gDprStatus = {DprResult::NotReady, slot, 0, b};
    return false;
}

void RcfgModify32(int* Sx, int addr, uint32_t mask, uint32_t value, const char* busyText) {
    uint32_t v = 0;
    if (Sx) Qz27x_Rd32(*Sx, addr, v);
    else VRd32(addr, v);
    // Merging into bytes that never arrived would write stale reply bytes into the register.
    if (!gDprStatus.Ok()) return;
    // Bits of value outside the mask are dropped: 0x12345678 with mask 0xFF00 and value 0xAB00
    // becomes 0x1234AB78.
    v = (v & ~mask) | (value & mask);
    if (Sx) Qz27x_Wr32(*Sx, addr, v);
    else VWr32(addr, v);
    if (busyText) RcfgBusyWait(Sx, busyText);
}

void QZ27x_RdWr32(int& Sx, int addr, uint32_t mask, uint32_t value) {
    // Refused once here rather than by each of the 3000 polls, with the message of the
    // first access it would make.
    if (!SxLocal(Sx)) return MailboxSxRefused("Qz27x_Rd32", Sx);
    RcfgModify32(&Sx, addr, mask, value, kRdWr32TimeOut);
}

void QZ27x_WaitGxCfg(int& Sx) {
    if (!SxLocal(Sx)) return MailboxSxRefused("Qz27x_Rd", Sx); // its first poll's message
    RcfgBusyWait(&Sx, kRdWr32TimeOut);
}

// The write index goes out before the value, because it chooses the entry the value lands in; the
// read index is parked afterwards.
void QZ27x_WrWin(int& Sx, int index, uint32_t value) {
    if (!SxLocal(Sx)) return MailboxSxRefused("Qz27x_Wr32", Sx); // its first access's message
    Qz27x_Wr32(Sx, gWinReg + kWinIdxWr, static_cast<uint32_t>(index));
    Qz27x_Wr32(Sx, gWinReg + kWinValue, value);
    Qz27x_Wr32(Sx, gWinReg + kWinIdxRd, kWinPark);
}

// The read index must be set before the value is fetched, and is parked again afterwards. value
// keeps the caller's content if the read brings nothing.
void QZ27x_RdWin(int& Sx, int index, uint32_t& value) {
    if (!SxLocal(Sx)) return MailboxSxRefused("Qz27x_Wr32", Sx); // its first access's message
    Qz27x_Wr32(Sx, gWinReg + kWinIdxRd, static_cast<uint32_t>(index));
    Qz27x_Rd32(Sx, gWinReg + kWinValue, value);
    Qz27x_Wr32(Sx, gWinReg + kWinIdxRd, kWinPark);
}

void Qz27x_Wr16(int& Sx, int addr, int value) {
    MailboxSxRefused("Qz27x_Wr16", Sx);
}

void Qz27x_Rd16(int& Sx, int addr, int& value) {
    MailboxSxRefused("Qz27x_Rd16", Sx);
}

void QZ27x_PostRwMultiple(int& Sx) {
    MailboxSxRefused("QZ27x_PostRwMultiple", Sx);
}

namespace {
constexpr int kDdrWrWords = kBlkMaxWr / 4;
constexpr int kDdrRdWords = kBlkMaxRd / 4;

// The sign tests come first because a negative start would turn into a huge size_t. The limit of
// 2^29 words keeps the byte address 4 * (addr + done) at or below 2^31 - 4, which still fits an
// int. A count of 0 passes, and the transfer loops then send nothing.
bool DdrArgsOk(const char* routine, int addr, int count, size_t room, int start) {
    if (addr >= 0 && count >= 0 && start >= 0 && static_cast<size_t>(start) + count <= room &&
        static_cast<int64_t>(addr) + count <= int64_t{1} << 29)
        return true;
    ErrMsg(std::string(routine) + " - Invalid address/count: 0x" + Hex(static_cast<uint32_t>(addr)) + "/" +
           DecStr(count));
    return false;
}
} // namespace

bool QZ27x_RdDDR(int& Sx, int addr, int count, std::span<uint32_t> words, int start) {
    if (!SxLocal(Sx)) {
        MailboxSxRefused("QZ27x_RdDDR", Sx);
        return false;
    }
    if (!DdrArgsOk("QZ27x_RdDDR", addr, count, words.size(), start)) return false;
    QZ27x_SelMod(Sx);
    std::array<int, kBlkMaxRd> buf{};
    for (int done = 0; done < count;) {
        const int n = std::min(kDdrRdWords, count - done);
        VRdBlk(4 * (addr + done), 4 * n, buf);
        // Blocks that arrived earlier are already stored in words, so false can leave the range
        // partly filled.
        if (!gDprStatus.Ok()) return false;
        for (int i = 0; i < n; ++i) {
            uint32_t w = 0;
            // Runs from the highest byte down: received bytes 78 56 34 12 build 0x12345678.
            for (int b = 3; b >= 0; --b) w = w << 8 | static_cast<uint32_t>(buf[4 * i + b] & 0xFF);
            words[start + done + i] = w;
        }
        done += n;
    }
    return true;
}

bool QZ27x_WrDDR(int& Sx, int addr, int count, std::span<const uint32_t> words, int start) {
    if (!SxLocal(Sx)) {
        MailboxSxRefused("QZ27x_WrDDR", Sx);
        return false;
    }
    if (!DdrArgsOk("QZ27x_WrDDR", addr, count, words.size(), start)) return false;
    QZ27x_SelMod(Sx);
    std::array<int, kBlkMaxWr> buf{};
    for (int done = 0; done < count;) {
        const int n = std::min(kDdrWrWords, count - done);
        // Splits each word low byte first, the mirror of the read: 0x12345678 is sent as 78 56 34
        // 12.
        for (int i = 0; i < n; ++i)
            for (int b = 0; b < 4; ++b) buf[4 * i + b] = static_cast<int>(words[start + done + i] >> (8 * b) & 0xFF);
        VWrBlk(4 * (addr + done), 4 * n, buf);
        // Blocks already sent stay written; a failure does not undo them.
        if (!gDprStatus.Ok()) return false;
        done += n;
    }
    return true;
}

// Only reports: low bytes 3 and 0x10 to 0x13 pass silently, any other shows the message, and Sx is
// not changed.
void QZ27x_SelIP_Brd(int& Sx) {
    const int low = Sx & 0xFF;
    if (low == 3 || (low >= 16 && low <= 19)) return;
    ErrMsg("QZ27x_SelIP_Brd -> Suspect value for Sx: 0x" + HexZ(static_cast<uint32_t>(Sx), 3));
}

void QZ27x_GetFpgaDate(int& Sx, std::string& date, std::string& time, double& dayNumber) {
    if (!SxLocal(Sx)) return MailboxSxRefused("Qz27x_Rd32", Sx); // its first access's message
    uint32_t d = 0, t = 0;
    Qz27x_Rd32(Sx, gFpgaDateReg, d);
    Qz27x_Rd32(Sx, gFpgaTimeReg, t);
    auto byte = [](uint32_t w, int i) { return w >> (8 * i) & 0xFF; };
    auto hex2 = [&](uint32_t w, int i) { return HexZ(byte(w, i), 2); };
    // Byte 3 is the day, byte 2 the month and bytes 1 and 0 the year: 0x25122024 gives
    // "25-12-2024".
    date = hex2(d, 3) + "-" + hex2(d, 2) + "-" + hex2(d, 1) + hex2(d, 0);
    time = hex2(t, 2) + ":" + hex2(t, 1) + ":" + hex2(t, 0);
    // A time field reading 99 counts as 0 in the day number, while the time text still shows 99.
    auto field = [&](uint32_t w, int i) {
        const int v = Bcd(byte(w, i));
        return v == 99 ? 0 : v;
    };
    const int year = Bcd(byte(d, 1)) * 100 + Bcd(byte(d, 0));
    // The time becomes a fraction of 86400 seconds, so 12:00:00 adds 0.5.
    dayNumber = SerialDate(year, Bcd(byte(d, 2)), Bcd(byte(d, 3))) +
                (field(t, 2) * 3600.0 + field(t, 1) * 60.0 + field(t, 0)) / 86400.0;
}

} // namespace k7q
