#include "shell/resetmenu.h"

#include "baseboard/inig.h"
#include "baseboard/inigx.h"
#include "baseboard/runmode.h"
#include "baseboard/sysdetect.h"
#include "baseboard/vidmon.h"
#include "hwaccess/dpr.h"
#include "hwaccess/dprcmd.h"
#include "hwaccess/failrule.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/ports.h"
#include "platform/random.h"
#include "platform/time.h"
#include "shell/paramfile.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <functional>

namespace k7q {

namespace {

constexpr int kPowerPort = 0x3FC;
constexpr int kResetPort = 0x2A4;
// About three seconds of reads on the bus: far beyond any genlock boot time.
constexpr int kGlkBackReads = 3000000;

bool IsStopKey(const std::string& k) {
    return UCaseKey(k) == "Q" || k == KeyEsc;
}

void ForgetCaches() {
    gDprPage = -1;
    gDprAccType = -1;
}

// While a loop runs, keys are taken off the keyboard as they come and kept for the end of
// the turn, so that no sleep of the loop (or of the start-up checks it runs) is cut short.
// The waits that show a difference to the operator read the keyboard directly.
class LoopKeys : public Keyboard {
public:
    explicit LoopKeys(bool anyKeyStops) : inner_(CurrentKeyboard()), anyKey_(anyKeyStops) {
        SetKeyboard(this);
    }
    ~LoopKeys() override { SetKeyboard(&inner_); }
    LoopKeys(const LoopKeys&) = delete;
    LoopKeys& operator=(const LoopKeys&) = delete;

    std::string Inkey() override {
        if (direct_) return inner_.Inkey();
        if (InMessageWait()) {
            // A message shown during a turn takes its key as any message does; a stop key
            // that answers it still ends the loop at the end of the turn.
            std::string k = inner_.Inkey();
            if (IsStopKey(k) && held_.empty()) held_ = k;
            return k;
        }
        Take();
        return "";
    }
    bool KeyWaiting() override {
        if (direct_ || InMessageWait()) return inner_.KeyWaiting();
        Take();
        return false;
    }
    std::string PeekKey() override {
        if (direct_ || InMessageWait()) return inner_.PeekKey();
        Take();
        return "";
    }
    bool Exhausted() override { return inner_.Exhausted(); }
    bool Held(int scan) override { return inner_.Held(scan); }
    void WaitForKey(int maxMs) override {
        if (direct_ || InMessageWait())
            inner_.WaitForKey(maxMs);
        else
            Keyboard::WaitForKey(maxMs);
    }
    void WaitForKeyIdle(int stepMs) override {
        if (direct_ || InMessageWait())
            inner_.WaitForKeyIdle(stepMs);
        else
            Keyboard::WaitForKey(stepMs);
    }

    // A key that ends the loop came during the turn.
    bool Stop() {
        Take();
        if (held_.empty() && inner_.Exhausted()) throw NoMoreKeys(); // a test's script ran dry
        return !held_.empty();
    }
    // Runs a wait that the operator answers.
    template <class F> void Direct(F f) {
        direct_ = true;
        try {
            f();
        } catch (...) {
            direct_ = false;
            throw;
        }
        direct_ = false;
    }

private:
    void Take() {
        while (inner_.KeyWaiting()) {
            const std::string k = inner_.Inkey();
            if (k.empty()) break;
            if (anyKey_ ? held_.empty() : IsStopKey(k)) held_ = k;
        }
    }
    Keyboard& inner_;
    bool anyKey_;
    bool direct_ = false;
    std::string held_;
};

// What every loop keeps while it runs.
struct LoopState {
    int startSet = 0;
    // The I/O-board identity the modules are compared with, once one has been read.
    std::string refIoBrd;
    bool refRead = false;
    std::string lastKey;
    int nReini[4] = {0, 0, 0, 0};
};

// The module set and the identity every turn is checked against. Before any detection (the
// start-up's F8, or after R) no module is active and there is none to ask: slot 0 may not even
// be switched on yet. The first identity a turn reads is then the one the others are compared
// with; an identity that was not read is compared with nothing.
void TakeStart(LoopState& st) {
    st.startSet = gModAct;
    int slot = 0;
    // The selection stays on the slot asked for only when no slot is active at all.
    if (VSelMod(slot) != 0 && slot == 0) return;
    st.refRead = VGetIoBrd(st.refIoBrd);
}

// What the loops print as they switch the power off and on.
constexpr const char* kPoff = "Poff";
constexpr const char* kPon = "Pon";

// The detection of a loop's turn. A module late for its boot is power-cycled by the detection,
// whose notice clears the screen: the turn's head (`head`: the lines the turn printed before)
// and these lines are drawn again, so that the loop's screen goes on as it was.
void BootCheck(int n, const std::function<void()>& head, bool blankBeforeGetConf = false) {
    const auto lines = [&](bool detect) {
        PrintLn("ChkGlk - Nit:" + DecStrSp(n));
        if (detect) ChkGlk(1, 6);
        if (blankBeforeGetConf) PrintLn();
        PrintLn("GetConf - Nit:" + DecStrSp(n));
    };
    lines(true);
    const int row = CsrLin();
    GetConf(255, 0);
    if (CsrLin() >= row) return;
    Color(7, 0);
    head();
    lines(false);
}

// The modules whose power PIC or mailbox has had its message within the loop's action: the
// PIC could neither switch its module on nor say whether it is there, and a module that
// failed said why itself.
int NamedModules() {
    int named = 0;
    for (int m = 0; m < 8; ++m)
        if (SaidInAction(FailDev::Pic, m) || SaidInAction(FailDev::Slot, m)) named |= 1 << m;
    return named;
}

// Shows a changed module set and waits for the operator; true when it changed. A module named
// within the action (its message held the turn for a key) changes nothing here, in this turn
// or a later one: whether it is there is not known. Beside another module's change, its place
// shows as not read.
bool ModuleSetCheck(LoopState& st, LoopKeys& keys) {
    std::string status, slots;
    int notReady = 0;
    T9b_RdUcStatus(status, slots, notReady);
    const int unknown = NamedModules();
    if ((gModAct & ~unknown) == (st.startSet & ~unknown)) return false;
    std::string now = Bin8(gModAct);
    for (int m = 0; m < 8; ++m)
        if (unknown >> m & 1) now[7 - m] = '-';
    PrintLn("ModExist: " + now + "  " + Bin8(st.startSet));
    PrintLn();
    PrintLn("WaitKey");
    keys.Direct([&] { WaitKey(st.lastKey); });
    return true;
}

void PowerCycle() {
    PrintLn(kPoff);
    Out(kPowerPort, 0);
    SleepMs(4000);
    PrintLn(kPon);
    Out(kPowerPort, 3);
    SleepMs(3000);
    Out(kResetPort, 0);
    ForgetCaches();
}

// Reads the genlock identity until the board is back; false (with a message) when it is
// not back within the bound. The board gets its time whatever is typed, Esc included: a key
// cannot bring it back sooner, and one that ended the wait would report a healthy board
// as not back. Keys typed meanwhile stay for what follows.
bool WaitGlkBack() {
    for (int n = 1;; ++n) {
        gRevG = Inp(gGlkPort + 3);
        if (gRevG != 0xFF) return true;
        if (n >= kGlkBackReads) {
            ErrMsg("Glk board: " + HexZ(static_cast<uint32_t>(gRevG), 2) + " not back after reset!");
            return false;
        }
    }
}

void FullUnitReset() {
    PrintLn("Full unit reset including ISA reset");
    PrintLn();
    if (gGlkPresent == 1) T9bRunModeMod(0);
    SleepMs(30);
    Out(kResetPort, 0xFF);
    SleepMs(10);
    Out(kResetPort, 0);
    WaitGlkBack();
    SleepMs(10);
    ForgetCaches();
    SleepMsFixed(500);
    ChkGlk(0, 6);
    GetCodeSubDir(gParamPth, gCfgFin);
    GetParam(gParamPth, gParamFin);
    GetConf(255, 0);
}

void GlkBootTimeLoop() {
    for (;;) {
        Out(kResetPort, 0xFF);
        SleepMs(10);
        Out(kResetPort, 0);
        ForgetCaches();
        const double t0 = Timer();
        if (!WaitGlkBack()) break;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", Timer() - t0);
        PrintLn("GLK: " + HexZ(static_cast<uint32_t>(gRevG), 2) + "  Boot Time: " + buf);
        SleepMs(10);
        if (KeyWaiting()) {
            Inkey();
            break;
        }
    }
    PressAnyKey();
}

void ResetPulseLoop() {
    for (;;) {
        Print(".");
        Out(kResetPort, 0xFF);
        SleepMs(20);
        Out(kResetPort, 0);
        ForgetCaches();
        // The unit comes out of its reset in this time: a key ends the loop after it.
        SleepMsFixed(600);
        if (KeyWaiting()) {
            Inkey();
            return;
        }
    }
}

bool EndsLoop(const LoopState& st, LoopKeys& keys) {
    return IsStopKey(st.lastKey) | keys.Stop();
}

// A loop's title and the blank line under it.
void TitleLines(const char* title) {
    PrintLn(title);
    PrintLn();
}

// The opening of the power and boot loops: host access on, the title, and the module set
// and I/O-board identity every turn is checked against.
LoopState OpenLoop(const char* title) {
    VSetDprAccType(1);
    Cls();
    TitleLines(title);
    LoopState st;
    TakeStart(st);
    return st;
}

void NitLine(int n) {
    PrintLn();
    PrintLn("Nit:" + DecStrSp(n));
}

void LoopPowerOnX(bool dwl) {
    static constexpr const char* kTitle = "Loop Power ON";
    LoopKeys keys(false);
    LoopState st = OpenLoop(kTitle);
    for (int n = 1;; ++n) {
        NitLine(n);
        PowerCycle();
        BootCheck(n, [n] {
            TitleLines(kTitle);
            NitLine(n);
            PrintLn(kPoff);
            PrintLn(kPon);
        });
        ModuleSetCheck(st, keys);
        if (dwl) ReinitHct();
        VSetDprAccType(1);
        for (int pass = 0; pass < 5; ++pass) {
            for (int slot = 0; slot <= gMaxMod; ++slot) {
                if (((gModAct >> slot) & 1) == 0) continue;
                int s = slot;
                VSelMod(s);
                std::string id;
                const bool read = VGetIoBrd(id);
                PrintLn("Module " + Hex(static_cast<uint32_t>(slot + 10)) + " -> IOBrd: " + id);
                // A module that did not answer has had its message: its identity is not known
                // to differ.
                if (!read) continue;
                if (!st.refRead) {
                    st.refIoBrd = id;
                    st.refRead = true;
                }
                if (id != st.refIoBrd) {
                    PrintLn();
                    PrintLn("WaitKey");
                    keys.Direct([&] { WaitKey(st.lastKey); });
                }
            }
            const int delay = static_cast<int>(Rnd15() / 32768.0 * 3500);
            PrintLn("Delay: " + DecStrSp(delay));
            SleepMs(delay);
        }
        VSetDprAccType(0);
        if (EndsLoop(st, keys)) break;
    }
    VSetDprAccType(0);
}

void RunModeReboot(int mode) {
    T9bRunModeMod(mode);
    SleepMs(30);
    Out(kResetPort, 0xFF);
    SleepMs(2000);
    Out(kResetPort, 0);
    SleepMs(200);
    ForgetCaches();
}

// Steps 5 and 6 of the module loops: true when the loop ends.
bool CountReinit(LoopState& st, LoopKeys& keys, int count, const std::string& monKey) {
    if (count >= 4) {
        PrintLn();
        PrintLn();
        PrintLn("More than 3 reinit needed! " + DecStrSp(count));
        keys.Direct([] { PressAnyKey(); });
    } else if (count >= 1) {
        ++st.nReini[count];
    }
    if (IsStopKey(monKey)) return true;
    return keys.Stop();
}

void ReiniLines(const LoopState& st, int n) {
    PrintLn("Nit:" + DecStrSp(n));
    PrintLn("nReini1:" + DecStrSp(st.nReini[1]));
    PrintLn("nReini2:" + DecStrSp(st.nReini[2]));
    PrintLn("nReini3:" + DecStrSp(st.nReini[3]));
}

} // namespace

void LoopPowerOn() {
    LoopPowerOnX(false);
}
void LoopPowerOnDwl() {
    LoopPowerOnX(true);
}

void LoopPowerOnHid() {
    LoopKeys keys(false);
    LoopState st = OpenLoop("Loop Power ON");
    for (int n = 1;; ++n) {
        NitLine(n);
        PowerCycle();
        PrintLn("ChkGlk - Nit:" + DecStrSp(n));
        ChkGlk(1, 6);
        PrintLn("GetConf - Nit:" + DecStrSp(n));
        for (int i = 0; i <= 100; ++i) {
            PrintLn("lp GetConf " + DecStrSp(i));
            GetConf(255, 0);
        }
        if (EndsLoop(st, keys)) break;
    }
    VSetDprAccType(0);
}

void LoopPicPower() {
    static constexpr const char* kTitle = "Loop QZ27T PIC Power ON";
    LoopKeys keys(true);
    LoopState st = OpenLoop(kTitle);
    for (int n = 1;; ++n) {
        const auto head = [n] {
            NitLine(n);
            PrintLn(kPoff);
        };
        head();
        RunModeReboot(0);
        BootCheck(
            n,
            [&head] {
                TitleLines(kTitle);
                head();
            },
            true);
        if (ModuleSetCheck(st, keys) && UCaseKey(st.lastKey) == "Q") break;
        if (keys.Stop()) break;
        PrintLn("Delay: " + DecStrSp(200));
        SleepMs(200);
    }
    VSetDprAccType(0);
}

void LoopBootReset8() {
    LoopKeys keys(false);
    static constexpr const char* kTitle = "Loop Boot + reset each 8";
    LoopState st = OpenLoop(kTitle);
    for (int n = 1;; ++n) {
        const bool powerOff = (n & 7) == 7;
        const auto head = [n, powerOff] {
            NitLine(n);
            // Every eighth turn switches the modules off; the others hold them in reset.
            PrintLn(powerOff ? "Poff-Pon Reboot" : "Reboot");
        };
        head();
        RunModeReboot(powerOff ? 0 : 1);
        BootCheck(n, [&head] {
            TitleLines(kTitle);
            head();
        });
        ModuleSetCheck(st, keys);
        if (EndsLoop(st, keys)) break;
    }
    VSetDprAccType(0);
}

// The steps of each turn of the G5W boot loop, as it prints them.
constexpr const char* kG5wSteps[] = {"QZ27T Power Off", "Main Power Off", "Main Power On", "ISA reset"};

void LoopBootG5W() {
    LoopKeys keys(false);
    VSetDprAccType(1);
    LoopState st;
    for (int n = 1;; ++n) {
        NitLine(n);
        PrintLn(kG5wSteps[0]);
        T9bRunModeMod(0);
        SleepMs(1000);
        PrintLn(kG5wSteps[1]);
        Out(kPowerPort, 0);
        SleepMs(5000);
        PrintLn(kG5wSteps[2]);
        Out(kPowerPort, 3);
        SleepMs(2000);
        PrintLn(kG5wSteps[3]);
        Out(kResetPort, 0xFF);
        SleepMs(100);
        Out(kResetPort, 0);
        SleepMs(200);
        ForgetCaches();
        BootCheck(n, [n] {
            NitLine(n);
            for (const char* line : kG5wSteps) PrintLn(line);
        });
        PrintLn("ReinitHct - Nit:" + DecStrSp(n));
        ReinitHct();
        PrintLn("G5W - Nit:" + DecStrSp(n));
        if (EndsLoop(st, keys)) break;
    }
    VSetDprAccType(0);
}

void LoopBootMod(int mode) {
    LoopKeys keys(false);
    VSetDprAccType(1);
    LoopState st;
    st.startSet = gModAct;
    for (int n = 1;; ++n) {
        Cls();
        ReiniLines(st, n);
        PrintLn("Power Off");
        T9bRunModeMod(0);
        SleepMs(1000);
        Out(kResetPort, 0);
        ForgetCaches();
        PrintLn("Pon & GetConfig");
        GetConf(255, 0);
        PrintLn("T9bChkBootMod");
        ModuleSetCheck(st, keys);
        SleepMs(1000);
        PrintLn("ReiniHct");
        ReinitHct();
        SleepMs(1000);
        PrintLn("IniFpga");
        VSetDprAccType(1);
        T9b_IniGAll(0, gOutStd, -1, 0, 0);
        int first = 0, count = 0;
        std::string monKey;
        keys.Direct([&] {
            T9b_VidMonitor("< >ResEr <Z>IniGX <X>SwPll <W>Wr32 <R>Res  It:" + DecStrSp(n), first, mode, count,
                           monKey);
        });
        if (CountReinit(st, keys, count, monKey) || IsStopKey(st.lastKey)) break;
    }
    VSetDprAccType(0);
}

void LoopSwPll(int mode) {
    LoopKeys keys(false);
    VSetDprAccType(1);
    LoopState st;
    int std = gOutStd;
    for (int n = 1;; ++n) {
        Cls();
        ReiniLines(st, n);
        ForgetCaches();
        VSetDprAccType(1);
        IniGx(std, 255);
        int first = 0, count = 0;
        std::string monKey;
        keys.Direct([&] {
            T9b_VidMonitor("< >ResEr <Z>IniGX <X>SwPll <W>Wr32 <R>Res   It:" + DecStrSp(n), first, mode,
                           count, monKey);
        });
        // The turns alternate between the two frame rates of the standard.
        std ^= 1;
        if (CountReinit(st, keys, count, monKey)) break;
    }
    VSetDprAccType(0);
}

void ResetMenu() {
    gCurPort = 0x310;
    static const char* const kLines[] = {
        "Reset Menu ",
        "-----------",
        "",
        " <F> Full unit reset including ISA reset",
        " <R> Reset K7Q",
        " <0> Reset on",
        " <T> Time for GLK ok on ISA reset exit",
        " <1> Loop Power On / Boot base / Power Off",
        " <2> Loop Power On / Boot base / Power Off (with code Dwl)",
        " <3> Loop Boot QZ27T (auto exit err for stat)",
        " <4> Loop SwPll QZ27T (stop on error)",
        " <5> Loop boot QZ27T (stop on CRC error)",
        " <6> Debug1",
        " <7> Loop Pic Power On/Off",
        " <8> Loop Boot QZ27T",
        " <9> Loop Boot G5W",
        " <Q> Quit ",
        "",
    };
    for (;;) {
        Cls();
        for (const char* l : kLines) PrintLn(l);
        std::string key;
        WaitKey(key);
        Cls();
        key = UCaseKey(key);
        if (key == "F") {
            FullUnitReset();
            return;
        }
        if (key == "R") {
            PrintLn("K7Q Reset");
            gDualRbf = 0;
            gFpgaRbfConf = 0;
            ForgetCaches();
            SleepMsFixed(500);
            ChkGlk(0, 6);
            GetConf(0, 0);
            return;
        }
        if (key == "0") {
            PrintLn("reset on");
            Out(kResetPort, 0xFF);
            ForgetCaches();
            PressAnyKey();
            PrintLn("reset off");
            Out(kResetPort, 0);
        } else if (key == "T") {
            GlkBootTimeLoop();
        } else if (key == "1") {
            LoopPowerOn();
        } else if (key == "2") {
            LoopPowerOnDwl();
        } else if (key == "3") {
            LoopBootMod(2);
        } else if (key == "4") {
            LoopSwPll(1);
        } else if (key == "5") {
            LoopBootMod(3);
        } else if (key == "6") {
            SleepMs(30);
            Out(kResetPort, 0xFF);
            ForgetCaches();
            PressAnyKey();
            SleepMs(10);
            Out(kResetPort, 0);
        } else if (key == "7") {
            LoopPicPower();
        } else if (key == "8") {
            LoopBootReset8();
        } else if (key == "9") {
            LoopBootG5W();
        } else if (key == "?") {
            LoopPowerOnHid();
        } else if (key == "L") {
            ResetPulseLoop();
        } else if (key == "Q" || key == KeyEsc) {
            return;
        }
    }
}

} // namespace k7q
