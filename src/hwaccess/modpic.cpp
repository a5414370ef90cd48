#include "hwaccess/modpic.h"

#include "hwaccess/dpr.h"
#include "hwaccess/failrule.h"
#include "hwaccess/genuart.h"
#include "hwaccess/picline.h"
#include "platform/console.h"
#include "platform/ports.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

#include <algorithm>

namespace k7q {

namespace {
const std::string kEsc = "\x1B";

int Reg(int r) {
    return kPicUartBase + 4 * gCurSubIdx + r;
}
void SelReg(int r) {
    Out(gCurPort + 1, Reg(r));
}

// Byte i (from 1) of a reply; a byte that did not arrive reads 0.
int ByteAt(const std::string& t, int i) {
    return i >= 1 && i <= static_cast<int>(t.size()) ? static_cast<uint8_t>(t[i - 1]) : 0;
}

// Two hex digits of byte i, or "--" when it did not arrive.
std::string HexAt(const std::string& t, int i) {
    return i >= 1 && i <= static_cast<int>(t.size()) ? HexZ(static_cast<uint32_t>(ByteAt(t, i)), 2) : "--";
}

// The slot whose power PIC the link reaches: the one whose board port and position the
// link addresses, whatever module is selected (detection walks the positions itself); -1
// when none does.
int PicUnit() {
    for (int m = 0; m < static_cast<int>(gModIob.size()); ++m)
        if (gModIob[m] == gCurPort && gModOfs[m] == gCurSubIdx) return m;
    return -1;
}

// Names the module as the mailbox messages do: several PICs can fail in one action (a
// detection, a flash of every module) and their texts must tell them apart.
std::string Named(const std::string& text, int unit) {
    return unit >= 0 ? text + " nMod=" + Hex(static_cast<uint32_t>(unit)) : text;
}

// A module's power PIC behind its base board's UART quad. Its messages name the module as
// the mailbox messages do.
class QuadLine : public PicLine {
public:
    QuadLine() : QuadLine(PicUnit()) {}

    void Send(const std::string& text) override { Transmit(text, kPicTxPolls, "Timout Wait PicTxStatus"); }
    void Rcv(int nExp, int timo_ms, std::string& text, int quiet, int& err) override {
        const int status = Collect(nExp, timo_ms, text, quiet, err);
        if (status < 0) return;
        if (status & kPicRxOverflow) {
            if (!quiet) Warn("PicRcv Overflow");
            PicRstRx();
            err = 1;
        }
        SelReg(2);
        if (Inp(gCurPort) != 0) {
            if (!quiet) Warn("PicRcv Framing error");
            Out(gCurPort, kPicClrErr); // the index still points at the error register
            err = 1;
        }
    }
    void RstRx() override { PicRstRx(); }

private:
    explicit QuadLine(int unit) : PicLine(FailDev::Pic, unit, "PIC", Named("", unit)) {}

    bool TxBusy() override {
        int status = 0;
        PicTxStatus(status);
        return (status & kPicTxBusy) != 0;
    }
    void Write(const std::string& text) override {
        SelReg(0);
        for (char c : text) Out(gCurPort, static_cast<uint8_t>(c));
    }
    int RxStatus() override {
        int status = 0;
        PicRxStatus(status);
        return status;
    }
    void Read(int n, std::string& text) override {
        SelReg(3);
        for (int i = 0; i < n; ++i) text += static_cast<char>(Inp(gCurPort));
    }
    std::string TimeOutText(int, int) const override { return "PicRcv TimeOut"; }
};

std::string AddrBytes(int addr) {
    return {static_cast<char>((addr >> 8) & 0xFF), static_cast<char>(addr & 0xFF)};
}

// Sends a boot-loader command that answers one byte; true when it was a single 0.
bool SendAck(PicLine& l, const std::string& cmd) {
    l.Send(cmd);
    std::string reply;
    int err = 0;
    l.Rcv(1, 1000, reply, 0, err);
    return err == 0 && reply == std::string(1, '\0');
}

int LastSlot() {
    return std::clamp(gMaxMod, 0, 7);
}

bool ImageReady(const std::string& who) {
    if (!gHexCode_Ok || gHexCode_Nline <= 0) {
        ErrMsg(who + " - No valid HexCode loaded!");
        return false;
    }
    return true;
}
} // namespace

// ---- Link ---------------------------------------------------------------------------

void PicRstRx() {
    SelReg(1);
    Out(gCurPort, kPicRstRx);
    SelReg(2);
    Out(gCurPort, kPicClrErr);
}

void PicRstTx() {
    SelReg(2);
    Out(gCurPort, kPicRstTxCode);
}

void PicRxStatus(int& value) {
    SelReg(1);
    value = Inp(gCurPort);
}

void PicTxStatus(int& value) {
    SelReg(0);
    value = Inp(gCurPort);
}

void PicSend(const std::string& text) {
    QuadLine().Send(text);
}

void PicRcv(int nExp, int timo_ms, std::string& text, int quiet, int& err) {
    QuadLine().Rcv(nExp, timo_ms, text, quiet, err);
}

// ---- Command set --------------------------------------------------------------------

std::string PicCmd(char c) {
    return std::string(3, c);
}

void PicEnterBoot(int all) {
    if (all) {
        for (int m = 0; m <= LastSlot(); ++m) {
            int s = m;
            if (VSelMod(s) == 0) PicSend(PicCmd(kPicCmdBoot));
        }
        SleepMsFixed(200);
        for (int m = 0; m <= LastSlot(); ++m) {
            int s = m;
            if (VSelMod(s) == 0) PicRstRx();
        }
        int first = 0;
        VSelMod(first);
    } else {
        PicSend(PicCmd(kPicCmdBoot));
        SleepMsFixed(200);
        PicRstRx();
    }
    // The PICs restart into their boot loaders: time no key may take from them.
    SleepMsFixed(100);
}

namespace {
void ExitBoot(PicLine& l) {
    l.RstRx();
    l.Send(kEsc + "G");
}

void ReqStatus(PicLine& l) {
    l.RstRx();
    l.Send(PicCmd(kPicCmdStatus));
}

// t: the frame when ok is 1. timo_ms 0: a quiet look at what has arrived.
void RdStatusVer(PicLine& l, std::string& ver, int& status, int& ok, std::string& t, int timo_ms = 0) {
    int err = 0;
    l.Rcv(kPicStatusLen, timo_ms, t, timo_ms == 0 ? 1 : 0, err);
    if (err) {
        ver = "---------";
        status = 0;
        ok = 0;
        return;
    }
    ok = 1;
    status = ByteAt(t, 15);
    ver = HexZ(ByteAt(t, 16), 2) + HexZ(ByteAt(t, 17), 2) + "/" + HexZ(ByteAt(t, 18), 2) +
          HexZ(ByteAt(t, 19), 2);
}

// Bytes that did not arrive show as "--", never as versions 00.
bool GetVersion(PicLine& l, std::string& text) {
    l.Send(kEsc + "V");
    std::string t;
    int err = 0;
    l.Rcv(4, 1000, t, 0, err);
    if (err) t.clear();
    text = "BootLoader: " + HexAt(t, 1) + "." + HexAt(t, 2) + " Code: " + HexAt(t, 3) + "." + HexAt(t, 4);
    return err == 0;
}

void SetRunMode(PicLine& l, const std::string& key, int& vcore) {
    if (key.size() == 1 && key[0] >= '0' && key[0] <= '5') {
        l.Send(PicCmd(static_cast<char>(vcore + kPicModeOffset[key[0] - '0'])));
    } else if (key == "X") {
        l.Send(PicCmd(kPicCmdCyReset));
    } else if (key == "Y") {
        l.Send(PicCmd(kPicCmdCyRun));
    } else if (key == "E") {
        vcore = vcore == kPicVCore0V90 ? kPicVCore0V95 : kPicVCore0V90;
    }
}
} // namespace

void PicExitBoot() {
    QuadLine l;
    ExitBoot(l);
}

void PicReqStatus() {
    QuadLine l;
    ReqStatus(l);
}

namespace {
bool GetStatus(PicLine& l, int& status, std::array<int, kPicRails>& rails, std::string& blVer,
               std::string& appVer) {
    l.Send(PicCmd(kPicCmdStatus));
    std::string t;
    int err = 0;
    l.Rcv(kPicStatusLen, 1000, t, 0, err);
    // A frame that did not come whole is no reading: zeros for the screens that still take
    // them, "--" for the versions, and the caller hears of it.
    if (err) {
        status = 0;
        rails.fill(0);
        t.clear();
    } else {
        status = ByteAt(t, 15);
        for (int r = 0; r < kPicRails; ++r)
            rails[r] = PicRailCode(ByteAt(t, 2 * r + 1), ByteAt(t, 2 * r + 2));
    }
    blVer = HexAt(t, 16) + "." + HexAt(t, 17);
    appVer = HexAt(t, 18) + "." + HexAt(t, 19);
    return err == 0;
}
} // namespace

bool PicGetStatus(int& status, std::array<int, kPicRails>& rails, std::string& blVer, std::string& appVer) {
    QuadLine l;
    return GetStatus(l, status, rails, blVer, appVer);
}

bool PicxGetStatus(int port, int base, int& status, std::array<int, kPicRails>& rails, std::string& blVer,
                   std::string& appVer) {
    UartLine l(port, base);
    return GetStatus(l, status, rails, blVer, appVer);
}

void PicRdStatusVer(std::string& ver, int& status, int& ok, int timo_ms) {
    QuadLine l;
    std::string t;
    RdStatusVer(l, ver, status, ok, t, timo_ms);
}

bool PicGetVersion(std::string& text) {
    QuadLine l;
    return GetVersion(l, text);
}

void PicSetRunMode(const std::string& key, int& vcore) {
    QuadLine l;
    SetRunMode(l, key, vcore);
}

void PicSendAllMod(const std::string& text) {
    for (int m = 0; m <= LastSlot(); ++m) {
        int s = m;
        if (VSelMod(s) == 0) PicSend(text);
    }
}

// ---- Status frame -------------------------------------------------------------------

int PicRailCode(int hi, int lo) {
    return (hi & 0xFF) * 4 + ((lo & 0xFF) >> 6);
}

float PicRailVolt(int code) {
    return static_cast<float>(code) * 5.0f / 1024.0f;
}

const std::string& PicRailName(int rail) {
    static const std::string kNames[kPicRails] = {"Vcore", "0V95", "VGX", "VDDR", "1V8", "3V0", "5V0"};
    static const std::string kNone;
    return rail >= 0 && rail < kPicRails ? kNames[rail] : kNone;
}

float PicRailNominal(int rail, int en0v95) {
    static constexpr float kNominal[kPicRails] = {0.90f, 0.95f, 1.03f, 1.35f, 1.8f, 3.0f, 5.0f};
    if (rail < 0 || rail >= kPicRails) return 0.0f;
    if (rail == 0 && en0v95) return 0.95f;
    return kNominal[rail];
}

void ChkVoltTol(float volt, int rail, int en0v95, int& ok) {
    const float nom = PicRailNominal(rail, en0v95);
    const float tol = 1.025f;
    ok = (nom > 0.0f && nom / tol < volt && volt < nom * tol) ? 1 : 0;
}

std::string PicErrPon(int errStatus) {
    return (errStatus & 0x80) ? "1" : "0";
}

std::string PicErrTimoWD(int errStatus) {
    return (errStatus & 0x40) ? "1" : "0";
}

std::string PicErrTypeText(int errStatus) {
    static const std::string kTypes[4] = {"0-Ok          ", "1-Rising Under", "2-Rising Over ",
                                          "3-Operate Over"};
    return kTypes[(errStatus >> 4) & 3];
}

std::string PicErrRailText(int errStatus) {
    static const std::string kRails[7] = {"0-No error", "1-Vcore   ", "2-0V95    ", "3-VGX     ",
                                          "4-VDDR    ", "5-1V8     ", "6-3V0     "};
    const int r = errStatus & 0x0F;
    return r < 7 ? kRails[r] : "";
}

// ---- Boot loader --------------------------------------------------------------------

namespace {
// A row that did not come whole leaves words as they were.
bool RdPg(PicLine& l, int addr, std::array<int, 32>& words) {
    l.Send(kEsc + "R" + AddrBytes(addr));
    std::string t;
    int err = 0;
    l.Rcv(64, 1000, t, 0, err);
    if (err) return false;
    for (int j = 0; j < 32; ++j) words[j] = ByteAt(t, 2 * j + 1) * 256 + ByteAt(t, 2 * j + 2);
    return true;
}

bool ErasePg(PicLine& l, int addr) {
    if (SendAck(l, kEsc + "ERASE" + AddrBytes(addr))) return true;
    l.Warn(l.Name() + "_WrPg Erase bad ack!");
    return false;
}

bool WrPg(PicLine& l, int addr, const std::array<int, 32>& words) {
    if (!SendAck(l, kEsc + "ERASE" + AddrBytes(addr))) {
        l.Warn(l.Name() + "_WrPg Erase bad ack! " + Hex(static_cast<uint32_t>(addr)));
        return false;
    }
    std::string cmd = kEsc + "WRITE" + AddrBytes(addr);
    for (int w : words) {
        cmd += static_cast<char>((w >> 8) & 0xFF);
        cmd += static_cast<char>(w & 0xFF);
    }
    if (SendAck(l, cmd)) return true;
    l.Warn(l.Name() + "_WrPg Write bad ack!");
    return false;
}

bool InWriteRange(int byteAddr) {
    return byteAddr >= kPicFlashFirst && byteAddr < kPicFlashEnd;
}

void PageWords(int page, std::array<int, 32>& words) {
    for (int j = 0; j < 32; ++j) words[j] = gHexCode[page][2 * j + 1] * 256 + gHexCode[page][2 * j];
}

int LoadedPages() {
    return std::min(gHexCode_Nline, static_cast<int>(gHexCode.size()) - 1);
}
bool FlashCode(PicLine& l) {
    // The first erase already leaves the PIC without its application, so nothing is
    // touched unless there is a complete image with something to write.
    if (!ImageReady(l.Name() + "_FlashCode")) return false;
    bool any = false;
    for (int i = 1; i <= LoadedPages(); ++i) any = any || InWriteRange(gHexCode_Add[i]);
    if (!any) {
        ErrMsg(l.Name() + "_FlashCode - No HexCode page from 0400 to 1FFF!");
        return false;
    }
    bool ok = ErasePg(l, kPicEraseFirstRow);
    ok = ErasePg(l, kPicEraseLastRow) && ok;
    for (int i = 1; i <= LoadedPages(); ++i) {
        Print(DecStrSp(i));
        if (!InWriteRange(gHexCode_Add[i])) continue;
        PageWords(i, gHexPgBuf);
        ok = WrPg(l, gHexCode_Add[i] / 2, gHexPgBuf) && ok;
    }
    return ok;
}

void VerifyCode(PicLine& l, int& nErr) {
    nErr = 0;
    // Comparing nothing must not read as "no error", nor as a count of differences.
    if (!ImageReady(l.Name() + "_VerifyCode")) {
        nErr = kPicNotVerified;
        return;
    }
    for (int i = 1; i <= LoadedPages(); ++i) {
        const int add = gHexCode_Add[i];
        if (add >= kPicFlashEnd) continue;
        // A row that was not read is not compared: the image is not verified at all.
        if (!RdPg(l, add / 2, gHexPgBuf)) {
            nErr = kPicNotVerified;
            return;
        }
        std::array<int, 32> want{};
        PageWords(i, want);
        for (int j = 0; j < 32; ++j) {
            if (want[j] == gHexPgBuf[j]) continue;
            PrintLn("Add_Word=" + HexZ(static_cast<uint32_t>(add / 2 + j), 4) +
                    " ExpData=" + HexZ(static_cast<uint32_t>(want[j]), 4) +
                    " FlashData=" + HexZ(static_cast<uint32_t>(gHexPgBuf[j]), 4));
            ++nErr;
        }
    }
}

} // namespace

bool PIC_RdPg(int addr, std::array<int, 32>& words) {
    QuadLine l;
    return RdPg(l, addr, words);
}
bool PIC_ErasePg(int addr) {
    QuadLine l;
    return ErasePg(l, addr);
}
bool PIC_WrPg(int addr, const std::array<int, 32>& words) {
    QuadLine l;
    return WrPg(l, addr, words);
}
bool PIC_FlashCode() {
    QuadLine l;
    return FlashCode(l);
}
void PIC_VerifyCode(int& nErr) {
    QuadLine l;
    VerifyCode(l, nErr);
}

// ---- The same over a sister board's generic UART ------------------------------------

void PicxSetRunMode(int port, int base, const std::string& key, int& vcore) {
    UartLine l(port, base);
    SetRunMode(l, key, vcore);
}
void PicxExitBoot(int port, int base) {
    UartLine l(port, base);
    ExitBoot(l);
}
void PicxReqStatus(int port, int base) {
    UartLine l(port, base);
    ReqStatus(l);
}
void PicxRdStatusVer(int port, int base, std::string& ver, int& status, int& ok) {
    UartLine l(port, base);
    std::string t;
    RdStatusVer(l, ver, status, ok, t);
    if (!ok)
        gPicStaFmt = 0;
    else
        gPicStaFmt = ByteAt(t, 18) * 256 + ByteAt(t, 19) >= 0x200 ? 2 : 1;
}
bool PicxGetVersion(int port, int base, std::string& text) {
    UartInit(kUartClockHz, kUartPicBaud, port, base);
    UartLine l(port, base);
    return GetVersion(l, text);
}
bool Picx_RdPg(int port, int base, int addr, std::array<int, 32>& words) {
    UartLine l(port, base);
    return RdPg(l, addr, words);
}
bool Picx_ErasePg(int port, int base, int addr) {
    UartLine l(port, base);
    return ErasePg(l, addr);
}
bool Picx_WrPg(int port, int base, int addr, const std::array<int, 32>& words) {
    UartLine l(port, base);
    return WrPg(l, addr, words);
}
bool Picx_FlashCode(int port, int base) {
    UartLine l(port, base);
    return FlashCode(l);
}
void Picx_VerifyCode(int port, int base, int& nErr) {
    UartLine l(port, base);
    VerifyCode(l, nErr);
}

} // namespace k7q
