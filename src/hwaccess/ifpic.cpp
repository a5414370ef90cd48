/*
 * Sends framed commands to an interface board's PIC over its serial link, checks the replies and
 * turns them into board names, voltages, channel cells and error numbers. The Zqva_ and Tqva_
 * wrappers pick a link and pack the data, and LinkRCmd makes the exchange for both families. A
 * failure that is shown also marks the board failed for the current action, after which LinkRCmd
 * sends it nothing, so a probe or retry has to come before the mark. The multi-slot routines share
 * the presence, mute, seen and loader patterns, one bit per slot: ForBoards clears mute and loader
 * bits when a board accepts its configuration, and Zqva_BoardsNotRunning reads the patterns
 * without sending a command of its own.
 */
#include "hwaccess/ifpic.h"

#include "hwaccess/failrule.h"
#include "hwaccess/ifboot.h"
#include "hwaccess/ifdefs.h"
#include "hwaccess/ifdetect.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <algorithm>

namespace k7q {

namespace {
// Masks to the low byte first, so a negative value or a running sum still gives two digits: a sum
// of 0x1A3 shows as A3.
std::string H2(int b) {
    return HexZ(static_cast<uint32_t>(b & 0xFF), 2);
}

// A type the table lacks, or one the TQVA family does not know, falls back to its hex number in
// BrdTypeName: type 4 is "8Z" on ZQVA and "T04" on TQVA.
struct TypeName {
    int type;
    const char* name;
    bool tqva; // the TQVA family knows it too
};
constexpr TypeName kTypeNames[] = {
    {0, "6J", true},      {2, "6J9W", true},   {4, "8Z", false},       {5, "9W8Z", true},   {7, "9W8Y", false},
    {40, "VRNE1", false}, {64, "RWN", false},  {128, "J2f6Z", true},   {240, "J2fST", true},
};

// Replies that turn a command down. The byte is also the offset added to kErrRefusal, so the
// caller can tell the refusals apart.
struct Refusal {
    int byte;
    const char* text;
};
constexpr Refusal kRefusals[] = {
    {0, "Format Error ACK"}, {1, "Checksum Error ACK"}, {2, "Command Error ACK"},
    {3, "Nbr of Data Error ACK"}, {4, "Data Error ACK"},
};

struct ChCode {
    int code;
    const char* text;
};
constexpr ChCode kChCodes[] = {{0, "--"}, {1, "3B"}, {2, "GU"}, {3, "TU"}, {32, "SF"}, {33, "21"}, {34, "22"}, {35, "23"}};

std::string PadCut(std::string s, size_t n) {
    s.resize(n, ' ');
    return s;
}
} // namespace

// Each data byte travels as two bytes, high nibble first, but it enters the sum as a whole byte
// and the count gives data bytes, not nibbles. A frame is therefore 11 + 2n bytes long for n data
// bytes. The count is cut to one byte here; LinkRCmd refuses more than 255 before it calls.
std::string RCmdFrame(int cmd, std::span<const int> data) {
    std::string f;
    f += static_cast<char>(kFrameStart);
    f += static_cast<char>(cmd & 0xFF);
    f += static_cast<char>(data.size() & 0xFF);
    int sum = kFrameStart + (cmd & 0xFF) + static_cast<int>(data.size() & 0xFF);
    for (int d : data) {
        f += static_cast<char>(d >> 4 & 0xF);
        f += static_cast<char>(d & 0xF);
        sum += d & 0xFF;
    }
    sum &= 0xFFFF;
    // The 16-bit sum goes out high nibble first and then again with each nibble inverted: 0x0123
    // is sent as 00 01 02 03 0F 0E 0D 0C.
    for (int k = 0; k < 4; ++k) f += static_cast<char>(sum >> (12 - 4 * k) & 0xF);
    for (int k = 0; k < 4; ++k) f += static_cast<char>((sum >> (12 - 4 * k) & 0xF) ^ 0xF);
    return f;
}

std::string BrdTypeName(bool zqva, int type) {
    for (const auto& t : kTypeNames)
        if (t.type == type && (zqva || t.tqva)) return t.name;
    return "T" + H2(type);
}

// Needs at least eight identity bytes; bytes 4 and 5 are not used. The type and revision are
// padded or cut to eight characters, so the fields after them start in the same column for every
// board: type 5, revision 2 gives "9W8Z_A2 ".
std::string BrdNameText(bool zqva, std::span<const int> id) {
    std::string s = PadCut(BrdTypeName(zqva, id[0]) + "_A" + Hex(static_cast<uint32_t>(id[1] & 0xFF)), 8);
    s += "  Comp=" + H2(id[2]);
    s += (zqva ? "  BL=" : "  BootLdr=") + H2(id[3]);
    s += (zqva ? "  FW=" : "  FWRev=") + H2(id[6]) + "." + H2(id[7]);
    return s;
}

std::string BrdFwKey(std::span<const int> id) {
    return "T" + H2(id[0]) + "R" + H2(id[1]) + "C" + H2(id[2]) + "L" + H2(id[3]) + "_" + H2(id[6]) + H2(id[7]);
}

// One exchange: send the frame, wait for a single reply byte, then read the body only if that byte
// is kReplyAck. The body is NbrRx plain data bytes, not nibbles, and one checksum byte. ErrNbr
// tells how it ended, and RxData is meaningful only when it is kErrOk.
void LinkRCmd(const IfLink& l, int quiet, int Cmd, int NbrTx, int NbrRx, std::span<const int> TxData,
              std::span<int> RxData, int& ErrNbr) {
    const std::string pfx = std::string(l.Pfx()) + "RCmd - ";
    // Counts that do not fit the caller's arrays or the frame's count byte never go out.
    if (NbrTx < 0 || NbrTx > 255 || NbrTx > static_cast<int>(TxData.size()) || NbrRx < 0 ||
        NbrRx > static_cast<int>(RxData.size())) {
        // Shown even when quiet is set, since a bad count comes from the calling code and not from
        // the board.
        ErrMsg(pfx + "Invalid data count: " + DecStr(NbrTx) + "-" + DecStr(NbrRx));
        ErrNbr = kErrBadAck;
        return;
    }
    // A board that failed within this action gets nothing sent.
    if (LinkFailed(l)) {
        ErrNbr = kErrTimeOut;
        return;
    }
    LinkPrint(l, quiet, RCmdFrame(Cmd, TxData.first(NbrTx)));
    std::string r;
    // LinkWaitWhy hands back the reason without showing it. LinkWait would fail the board at once,
    // and LinkCmdFailMsg must first be able to ask a silent board whether it is in its boot
    // loader.
    const std::string why = LinkWaitWhy(l, 1, gComTimOut, r, ErrNbr);
    if (ErrNbr != kErrOk) {
        // Clears what arrived late or broken, which the next command could otherwise take for its
        // own reply byte. An empty reason means the failure has already been noted elsewhere, so
        // nothing more is said.
        LinkReset(l);
        if (!quiet && !why.empty()) LinkCmdFailMsg(l, ErrNbr, why);
        return;
    }
    // A link that reaches no UART gives no byte: it reads as 0.
    const int ack = r.empty() ? 0 : static_cast<unsigned char>(r[0]);
    if (ack == kReplyAck) {
        // The board has just acknowledged, so its firmware runs and no boot-loader check is
        // needed: LinkWait may show the failure itself. The extra byte is the checksum.
        LinkWait(l, quiet, NbrRx + 1, gComTimOut, r, ErrNbr);
        if (ErrNbr != kErrOk) {
            // Moves receive errors 1-3 to 17-19, so the caller can tell a reply that broke off
            // from one that never began.
            ErrNbr += kErrInBody;
            return LinkReset(l);
        }
        int sum = kReplyAck;
        for (int i = 0; i <= NbrRx; ++i) {
            const int b = static_cast<unsigned char>(r[i]);
            // Data is stored before the checksum is known, so after kErrChecksum the caller's
            // array holds unverified bytes. After the earlier failures it is left untouched.
            if (i < NbrRx) RxData[i] = b;
            sum += b;
        }
        // The checksum byte brings the low byte of the whole reply, acknowledge included, to FF.
        // If acknowledge and data add up to 0x1A3, the checksum must be 5C, since A3 + 5C = FF.
        if ((sum & 0xFF) != 0xFF) {
            ErrNbr = kErrChecksum;
            if (!quiet) LinkFailMsg(l, pfx + "Rcv CheckSum Error " + H2(sum));
        }
        return;
    }
    // Stands for a byte that is neither an acknowledge nor a listed refusal. The loop replaces
    // both number and text for a known one: byte 2 gives error 10, "Command Error ACK".
    ErrNbr = kErrBadAck;
    std::string msg = pfx + "Bad Ack: " + H2(ack);
    for (const auto& ref : kRefusals)
        if (ref.byte == ack) {
            ErrNbr = kErrRefusal + ack;
            msg = pfx + ref.text;
        }
    if (!quiet) LinkFailMsg(l, msg);
    // The pause comes before the reset so that anything the board still sends during it is cleared
    // as well.
    SleepMsFixed(kRefusalPauseMs);
    LinkReset(l);
}

// The first reset removes remains of the firmware exchange that could spoil the loader's answer,
// the second whatever the probe leaves behind. The identity itself is thrown away; only the
// success counts. The link's print and wait routines do nothing for a failed board, so probe
// before the board is marked.
bool LinkAnswersLoader(const IfLink& l) {
    int type = 255, rev = 255, comp = 255, err = 0;
    std::string key, name;
    LinkReset(l);
    LinkBlBrdInfo(l, 1, type, rev, comp, key, name, err);
    LinkReset(l);
    return err == kErrOk;
}

void LinkCmdFailMsg(const IfLink& l, int ErrNbr, const std::string& text) {
    // A module that failed under the board, or a board that failed before, has been said.
    if (BoardFailed(LinkBoard(l))) return;
    // Not a byte came back: the firmware may not be running at all.
    if (ErrNbr == kErrTimeOut && LinkAnswersLoader(l)) {
        // Board numbers are 2 * slot + UART, so an even number is UART 0 and half of it is the
        // slot: Sx 0x0300 is board 6 and sets bit 3. The monitor link (odd) leaves the pattern
        // alone, and so does -1 for a slot above 7, because -1 % 2 is -1 and the shift is never
        // reached.
        if (l.zqva && LinkBoard(l) % 2 == 0) gTqvaLoaderPat |= 1 << LinkBoard(l) / 2;
        // Marks the board failed without a text of its own, so that later commands in this action
        // stay silent and the boot-loader message is the one that is seen.
        NoteFailed(FailDev::Board, LinkBoard(l));
        LinkInLoaderMsg(l, kStBootLoader);
        return;
    }
    LinkFailMsg(l, text);
}

void Zqva_RCmd(int& Sx, int NoMsg, int Cmd, int NbrTx, int NbrRx, std::span<const int> TxData,
               std::span<int> RxData, int& ErrNbr) {
    LinkRCmd(ZqLink(Sx), NoMsg, Cmd, NbrTx, NbrRx, TxData, RxData, ErrNbr);
}

void Tqva_RCmd(int quiet, int Cmd, int NbrTx, int NbrRx, std::span<const int> TxData, std::span<int> RxData,
               int& ErrNbr) {
    LinkRCmd(TqLink(), quiet, Cmd, NbrTx, NbrRx, TxData, RxData, ErrNbr);
}

// ---- Wrappers ------------------------------------------------------------------------------

namespace {
// For commands whose reply carries no data: just the acknowledge and the checksum are read, and rx
// stays unused. The count is taken from tx itself, so the two cannot disagree.
void Simple(const IfLink& l, int quiet, int cmd, std::vector<int> tx, int& err) {
    std::array<int, 1> rx{};
    LinkRCmd(l, quiet, cmd, static_cast<int>(tx.size()), 0, tx, rx, err);
}

const std::vector<int> kDebugWord{'D', 'E', 'B', 'U', 'G'};

// Both readings are set to 0 on failure, which could also be a real reading, so callers must look
// at err.
void RdVolt(const IfLink& l, int quiet, float& V1, float& V2, int& err) {
    std::array<int, 4> b{};
    LinkRCmd(l, quiet, kRCmdRdVolt, 0, 4, {}, b, err);
    if (err != kErrOk) {
        V1 = V2 = 0.0f;
        return;
    }
    // Each reading has 10 bits: the first byte holds the upper eight, the top two bits of the
    // second byte the rest. Bytes 80 40 give 512 + 1 = 513, which is 1.026 V on the 2.048 V scale
    // and 2.052 V on the 4.096 V scale.
    const int raw1 = b[0] * 4 + (b[1] >> 6);
    const int raw2 = b[2] * 4 + (b[3] >> 6);
    V1 = static_cast<float>(raw1) / 1024.0f * 2.048f;
    V2 = static_cast<float>(raw2) / 1024.0f * 4.096f;
}

// Command 16's data: count, first channel, then a receive and a transmit byte per channel.
std::vector<int> ChConfData(int NbrCh, int Ch0, bool force, std::span<const int> RxMode, std::span<const int> TxMode,
                            std::span<const int> DisRx, std::span<const int> DisTx, std::span<const int> Play) {
    std::vector<int> d{NbrCh & 0xFF, Ch0 & 0xFF};
    for (int k = 0; k < NbrCh; ++k) {
        // Bits 0-3 hold the mode, bit 4 the disable flag, bit 6 the forced update and bit 7 play;
        // bit 5 stays 0. Mode 3 with force and play gives C3. The transmit byte has just mode and
        // disable, so mode 3 disabled is 13.
        d.push_back((RxMode[k] & 0xF) | (DisRx[k] & 1) << 4 | (force ? 1 : 0) << 6 | (Play[k] & 1) << 7);
        d.push_back((TxMode[k] & 0xF) | (DisTx[k] & 1) << 4);
    }
    return d;
}

// The limit of 126 comes from the frame's count byte: 2 + 2 * 126 = 254 data bytes still fit,
// while 127 channels would need 256. ChConfData indexes the arrays unchecked and relies on this
// test having passed.
bool ChArraysFit(int NbrCh, std::initializer_list<std::span<const int>> arrays) {
    if (NbrCh < 0 || NbrCh > 126) return false;
    for (const auto& a : arrays)
        if (static_cast<int>(a.size()) < NbrCh) return false;
    return true;
}
} // namespace

void LinkBrdInfo(const IfLink& l, int quiet, int& type, int& rev, int& comp, std::string& key, std::string& name,
                 int& ErrNbr) {
    std::array<int, kBrdIdLen> id{};
    LinkRCmd(l, quiet, kRCmdBrdInfo, 0, kBrdIdLen, {}, id, ErrNbr);
    if (ErrNbr != kErrOk) {
        // 255 marks an identity that was not read, so no values from an earlier board stay in the
        // caller's variables.
        type = rev = comp = 255;
        name = "Unknown";
        key = kUnknownKey;
        return;
    }
    type = id[0];
    rev = id[1];
    comp = id[2];
    key = BrdFwKey(id);
    name = BrdNameText(l.zqva, id);
}

void Zqva_RCmd_GoBoot(int& Sx, int NoMsg) {
    // The error number ends here. With NoMsg 0 a failure is shown by LinkRCmd; with NoMsg set the
    // caller gets no sign of it.
    int err = 0;
    Simple(ZqLink(Sx), NoMsg, kRCmdGoBoot, {}, err);
}
void Tqva_RCmd_GoBoot(int quiet) {
    int err = 0;
    Simple(TqLink(), quiet, kRCmdGoBoot, {}, err);
}
void Zqva_RCmd_IoCfg(int& Sx, int NoMsg, int value) {
    int err = 0;
    Simple(ZqLink(Sx), NoMsg, kRCmdIoCfg, {value & 0xFF}, err);
}
void Tqva_RCmd_IoCfg(int quiet, int value) {
    int err = 0;
    Simple(TqLink(), quiet, kRCmdIoCfg, {value & 0xFF}, err);
}
void Zqva_RCmd_BrdInfo(int& Sx, int NoMsg, int& type, int& rev, int& comp, std::string& key, std::string& name,
                       int& ErrNbr) {
    LinkBrdInfo(ZqLink(Sx), NoMsg, type, rev, comp, key, name, ErrNbr);
}
void Tqva_RCmd_BrdInfo(int quiet, int& type, int& rev, int& comp, std::string& key, std::string& name, int& ErrNbr) {
    LinkBrdInfo(TqLink(), quiet, type, rev, comp, key, name, ErrNbr);
}
void Zqva_RCmd_Debug(int& Sx) {
    int err = 0;
    Simple(ZqLink(Sx), 0, kRCmdDebug, kDebugWord, err);
}
void Tqva_RCmd_Debug() {
    int err = 0;
    Simple(TqLink(), 0, kRCmdDebug, kDebugWord, err);
}

void Zqva_RCmd_QuaInfo(int& Sx, std::array<int, 16>& info, int& ErrNbr) {
    Zqva_RCmd(Sx, 0, kRCmdQuaInfo, 0, 16, {}, info, ErrNbr);
    // LinkRCmd runs with messages on and has normally named the failure and marked the board by
    // now. LinkCmdFailMsg says nothing for a marked board, so this does not add a second message.
    if (ErrNbr != kErrOk)
        LinkCmdFailMsg(ZqLink(Sx), ErrNbr,
                       "Zqva_RCmd_QuaInfo - Error Nbr :" + Hex(static_cast<uint32_t>(ErrNbr)));
}

void Zqva_RCmd_QuaInfo(int& Sx, std::array<int, 16>& info) {
    int err = 0;
    Zqva_RCmd_QuaInfo(Sx, info, err);
}

void Zqva_RCmd_RdVolt(int& Sx, int NoMsg, float& V1, float& V2, int& ErrNbr) {
    RdVolt(ZqLink(Sx), NoMsg, V1, V2, ErrNbr);
}
void Tqva_RCmd_RdVolt(int quiet, float& V1, float& V2, int& ErrNbr) {
    RdVolt(TqLink(), quiet, V1, V2, ErrNbr);
}

void Zqva_RCmd_Wr2Val(int& Sx, int Value1, int Value2) {
    int err = 0;
    // Two 16-bit values, high byte first: 0x1234 goes out as 12 34. Higher bits are dropped. The
    // key press below is waited for whether or not the command worked.
    Simple(ZqLink(Sx), 0, kRCmdWr2Val, {Value1 >> 8 & 0xFF, Value1 & 0xFF, Value2 >> 8 & 0xFF, Value2 & 0xFF}, err);
    PressAnyKey();
}
void Tqva_RCmd_Wr2Val(int Value1, int Value2) {
    int err = 0;
    Simple(TqLink(), 0, kRCmdWr2Val, {Value1 >> 8 & 0xFF, Value1 & 0xFF, Value2 >> 8 & 0xFF, Value2 & 0xFF}, err);
    PressAnyKey();
}

bool Zqva_RCmd_ChConf(int& Sx, int NbrCh, int Ch0, int ForceUpd, std::span<const int> RxMode,
                      std::span<const int> TxMode, std::span<const int> DisRx, std::span<const int> DisTx,
                      std::span<const int> Play, int NoMsg) {
    if (!ChArraysFit(NbrCh, {RxMode, TxMode, DisRx, DisTx, Play})) {
        ErrMsg("Zqva_RCmd_ChConf - Invalid value for NbrCh:" + DecStr(NbrCh));
        return false;
    }
    int err = 0;
    // Sent quietly so that a failure is reported once, under this routine's name, and a silent
    // board is still unmarked when LinkCmdFailMsg probes its boot loader. With NoMsg set, the
    // return value is the caller's sign of a failure.
    Simple(ZqLink(Sx), 1, kRCmdChConf, ChConfData(NbrCh, Ch0, ForceUpd & 1, RxMode, TxMode, DisRx, DisTx, Play), err);
    if (err != kErrOk && NoMsg == 0)
        LinkCmdFailMsg(ZqLink(Sx), err, "Zqva_RCmd_ChConf - Error Nbr :" + Hex(static_cast<uint32_t>(err)));
    return err == kErrOk;
}

void Tqva_RCmd_ChConf(int NbrCh, int Ch0, std::span<const int> RxMode, std::span<const int> TxMode,
                      std::span<const int> DisRx, std::span<const int> DisTx, std::span<const int> Play) {
    if (!ChArraysFit(NbrCh, {RxMode, TxMode, DisRx, DisTx, Play}))
        return ErrMsg("Tqva_RCmd_ChConf - Invalid value for NbrCh:" + DecStr(NbrCh));
    int err = 0;
    // The TQVA form has no forced update: that bit is always 0. It also sends with messages on, so
    // LinkRCmd does the boot-loader check itself.
    Simple(TqLink(), 0, kRCmdChConf, ChConfData(NbrCh, Ch0, false, RxMode, TxMode, DisRx, DisTx, Play), err);
    if (err != kErrOk) LinkFailMsg(TqLink(), "Tqva_RCmd_ChConf - Error Nbr :" + Hex(static_cast<uint32_t>(err)));
}

// The board returns one byte per channel, stored from status[0] on whatever Ch0 is. On false the
// contents must not be used.
bool Zqva_RCmd_ChStatus(int& Sx, int NbrCh, int Ch0, std::span<int> status) {
    if (NbrCh < 0 || NbrCh > static_cast<int>(status.size())) {
        ErrMsg("Zqva_RCmd_ChStatus - Invalid value for NbrCh:" + DecStr(NbrCh));
        return false;
    }
    int err = 0;
    const std::array<int, 2> tx{NbrCh & 0xFF, Ch0 & 0xFF};
    Zqva_RCmd(Sx, 0, kRCmdChStatus, 2, NbrCh, tx, status, err);
    if (err != kErrOk) LinkFailMsg(ZqLink(Sx), "Zqva_RCmd_ChStatus - Error Nbr :" + Hex(static_cast<uint32_t>(err)));
    return err == kErrOk;
}

void Zqva_RCmd_ChConfParam(int& Sx, int NbrCh, int Ch0, const std::vector<std::array<int, 9>>& table, int NoMsg) {
    if (NbrCh >= 3) return ErrMsg("Zqva_RCmd_ChConfParam - Too high value for NbrCh:" + DecStr(NbrCh));
    if (NbrCh < 0 || NbrCh > static_cast<int>(table.size()))
        return ErrMsg("Zqva_RCmd_ChConfParam - Invalid value for NbrCh:" + DecStr(NbrCh));
    // Count and first channel lead, then kChParamBytes bytes from each row, one channel after the
    // other.
    std::vector<int> d{NbrCh, Ch0 & 0xFF};
    for (int k = 0; k < NbrCh; ++k)
        for (int j = 0; j < kChParamBytes; ++j) d.push_back(table[k][j] & 0xFF);
    int err = 0;
    Simple(ZqLink(Sx), 1, kRCmdChConfParam, d, err);
    if (err != kErrOk && NoMsg == 0)
        LinkCmdFailMsg(ZqLink(Sx), err,
                       "Zqva_RCmd_ChConfParam - Error Nbr :" + Hex(static_cast<uint32_t>(err)));
}

// ---- Channel configuration ---------------------------------------------------------------------

bool Zqva_ChConfAll(int& Sx, int NbrCh, int Ch0, int ForceUpd, int mode, int DisRxMask, int DisTxMask,
                    int PlayMask) {
    // Each mask is an int with one bit per channel, so 32 is the most that it can describe.
    if (NbrCh < 0 || NbrCh > 32) {
        ErrMsg("Zqva_ChConfAll - Invalid value for NbrCh:" + DecStr(NbrCh));
        return false;
    }
    std::vector<int> rx(NbrCh, mode), tx(NbrCh, mode), dr(NbrCh), dt(NbrCh), pl(NbrCh);
    for (int k = 0; k < NbrCh; ++k) {
        // Bits count from the first channel of this call, not from channel 0 of the board: with
        // Ch0 = 4, bit 0 belongs to channel 4.
        dr[k] = DisRxMask >> k & 1;
        dt[k] = DisTxMask >> k & 1;
        pl[k] = PlayMask >> k & 1;
    }
    // A board left without its configuration would fail every channel through it with no
    // word said, and a healthy module at the other end would be blamed: the board is named
    // once per action, in its boot loader with the words every screen uses.
    return Zqva_RCmd_ChConf(Sx, NbrCh, Ch0, ForceUpd, rx, tx, dr, dt, pl, 0);
}

bool Zqva_ChConf4(int& Sx, int ForceUpd, int mode, int DisRxMask, int DisTxMask, int PlayMask) {
    return Zqva_ChConfAll(Sx, 4, 0, ForceUpd, mode, DisRxMask, DisTxMask, PlayMask);
}

namespace {
// A board that no detection found (or whose slot the presence pattern leaves out): nothing
// is sent to it, and the channels through it cannot be tested. Named once per action,
// unless its module has had its message.
void SayNoBoard(int Sx) {
    // LinkFailMsg marks the board as it speaks, which is what keeps a second call in the same
    // action silent.
    const IfLink l = ZqLink(Sx);
    if (!BoardFailed(LinkBoard(l))) LinkFailMsg(l, RTrim(kNoBrdName));
}

// The active slots whose board is not there or never answered, on a unit fitted with boards.
// A unit none of whose boards answered at all is a unit without them (the loop-plug rack,
// whose video channels loop on the modules themselves): nothing runs through a board there.
int BoardsMissing() {
    const int active = gModAct & 0xFF;
    // A slot counts when its presence bit is clear, or when it is mute and was never seen. With
    // active 0F, present 07, mute 02 and seen 00 the result is 0A, slots 1 and 3; once slot 1 has
    // been seen it is 08. With present 00 every active slot is missing and the result becomes 0.
    const int none = active & (~gTqvaPresPat | (gTqvaMutePat & ~gTqvaSeenPat));
    return none == active ? 0 : none;
}

// Every active slot that the mask names; each(m) says whether its board took its
// configuration. A slot without a board takes none, and nothing is sent to it. The slots
// whose board did not take it.
template <class F> int ForBoards(int& Sx, int ModMask, F each) {
    const int saved = Sx;
    int refused = 0;
    // Taken once before the loop, because a board that accepts its configuration clears its mute
    // bit. That could change the answer halfway and judge later slots by another state than
    // earlier ones.
    const int missing = BoardsMissing();
    for (int m = 0; m <= std::min(gMaxMod, 7); ++m) {
        if (!(gModAct >> m & 1) || !(ModMask >> m & 1)) continue;
        // Puts the slot in bits 8-11 and clears the bits above, which selects UART 0: 0x1500
        // becomes 0x0200 for slot 2. Low bits kept by 0xF2 must be 0 for the link to be reached.
        Sx = (Sx & 0xF2) | m << 8;
        if (!(gTqvaPresPat >> m & 1)) {
            // Reported only when the unit has boards at all; on a unit without them missing is 0
            // and the slot is skipped without being counted as refused.
            refused |= missing & 1 << m;
        } else if (each(m)) {
            // It runs its firmware, whatever state a detection found it in before.
            gTqvaLoaderPat &= ~(1 << m);
            gTqvaMutePat &= ~(1 << m);
        } else {
            refused |= 1 << m;
        }
    }
    // The callbacks work on the caller's own select word, so it is put back to the slot the caller
    // had chosen.
    Sx = saved;
    return refused;
}
} // namespace

int Zqva_BoardsNotRunning(int& Sx, int ModMask) {
    const int saved = Sx;
    int out = 0;
    for (int m = 0; m <= std::min(gMaxMod, 7); ++m) {
        if (!(gModAct >> m & 1) || !(ModMask >> m & 1)) continue;
        Sx = (Sx & 0xF2) | m << 8;
        const IfLink l = ZqLink(Sx);
        // BoardsMissing leaves out a board that answered before and is silent now, so the second
        // test adds it. Both cases come before the loader test, so a slot that is also in the
        // loader pattern gets the no-board text.
        if ((BoardsMissing() >> m & 1) || (gTqvaMutePat & gTqvaSeenPat & gTqvaPresPat) >> m & 1) {
            SayNoBoard(Sx);
        } else if (gTqvaLoaderPat >> m & 1) {
            if (!BoardFailed(LinkBoard(l))) {
                NoteFailed(FailDev::Board, LinkBoard(l));
                LinkInLoaderMsg(l, kStBootLoader);
            }
        } else {
            continue;
        }
        // Set even when the message was held back because the board had already failed: the result
        // describes the board's state, not what was shown.
        out |= 1 << m;
    }
    Sx = saved;
    return out;
}

int Zqva_ChConfMods(int& Sx, int NbrCh, int Ch0, int ForceUpd, int ModMask, int mode, int NoPlayMask) {
    return ForBoards(Sx, ModMask, [&](int m) {
        // Sx is captured by reference and already points at slot m when this runs; a copy would
        // send every configuration to the caller's slot. 15 sets play on the first four channels
        // of the call, and a set bit m in NoPlayMask turns it off for that slot.
        return Zqva_ChConfAll(Sx, NbrCh, Ch0, ForceUpd, mode, 0, 0, NoPlayMask >> m & 1 ? 0 : 15);
    });
}

int Zqva_ChConfModsPly(int& Sx, int NbrCh, int Ch0, int ForceUpd, int ModMask, int mode, int NoPlay2Mask,
                       int NoPlay3Mask) {
    return ForBoards(Sx, ModMask, [&](int m) {
        // Play can be set for the third and fourth channels of the call only: 12 by default, 8
        // with the slot's NoPlay2Mask bit set, 4 with its NoPlay3Mask bit, 0 with both.
        const int p = (NoPlay2Mask >> m & 1 ? 0 : 4) + (NoPlay3Mask >> m & 1 ? 0 : 8);
        return Zqva_ChConfAll(Sx, NbrCh, Ch0, ForceUpd, mode, 0, 0, p);
    });
}

void Zqva_ChConfOne(int& Sx, int Ch0, int RxMode, int TxMode, int DisRx, int DisTx, int Play) {
    const std::array<int, 1> rx{RxMode}, tx{TxMode}, dr{DisRx}, dt{DisTx}, pl{Play};
    // The result is dropped, but NoMsg is 0, so a board that does not take the configuration is
    // still named.
    Zqva_RCmd_ChConf(Sx, 1, Ch0, 0, rx, tx, dr, dt, pl, 0);
}

bool Zqva_ChConfMsk(int& Sx, int NbrCh, int Ch0, int ForceUpd, int mode, int DisRxMask, int DisTxMask,
                    int PlayMask) {
    return Zqva_ChConfAll(Sx, NbrCh, Ch0, ForceUpd, mode, DisRxMask, DisTxMask, PlayMask);
}

// ---- Channel status cells -----------------------------------------------------------------------

void Zqva_ChCodeStr(int status, std::string& text, int& unknown) {
    // The top two bits are flags that Zqva_ChStatusStr shows itself. Status E1 leaves code 33 and
    // the text "21"; a code outside the table, such as 10 hex, is shown as its hex digits with
    // unknown set.
    const int code = status & 0x3F;
    for (const auto& c : kChCodes)
        if (c.code == code) {
            text = c.text;
            unknown = 0;
            return;
        }
    text = H2(code);
    unknown = 1;
}

void Zqva_ChStatusStr(int& Sx, int type, int NbrCh, int Ch0, int ignored, std::vector<int>& colours,
                      std::vector<std::string>& cells) {
    NbrCh = std::clamp(NbrCh, 0, 126);
    colours.assign(NbrCh, 10);
    cells.assign(NbrCh, ".....");
    // Other board types are not asked for a status and keep the dotted cells set above.
    if (type != 5 && type != 64 && type != 128) return;
    std::vector<int> st(NbrCh);
    if (!Zqva_RCmd_ChStatus(Sx, NbrCh, Ch0, st)) {
        // Zeros of a status not read would show as a healthy board whose channels are not
        // set up ("--.--"): nothing was read, and the cells say so.
        colours.assign(NbrCh, kChNotReadColour);
        cells.assign(NbrCh, kChNotRead);
        return;
    }
    for (int k = 0; k < NbrCh; ++k) {
        int colour = 10;
        // Bit 7 gives the R and bit 6 the T, and a dash for either turns the cell to colour 14. E1
        // shows "RT.21" in colour 10, 81 shows "R-.3B" in 14 and 00 shows "--.--" in 14.
        std::string cell = st[k] & 0x80 ? "R" : "-";
        if (!(st[k] & 0x80)) colour = 14;
        cell += st[k] & 0x40 ? "T." : "-.";
        if (!(st[k] & 0x40)) colour = 14;
        std::string code;
        int unknown = 0;
        Zqva_ChCodeStr(st[k], code, unknown);
        cell += code;
        // Tested after the flags, so an unknown code overrides their colour: D0 shows "RT.10" and
        // 10 shows "--.10", both in colour 12.
        if (unknown) colour = 12;
        if (code == "--") colour = 14;
        cells[k] = cell;
        colours[k] = colour;
    }
}

} // namespace k7q
