// The terminal's life as the technician meets it, on the real program in a pseudo-terminal:
// Ctrl+C in the middle of a long device action, Ctrl+Z at screens that keep working between
// their keys, a stop from outside, a launcher gone early, and the program asleep at a menu.
// Each waits on what stays (a text sent, a process state, the terminal's modes) with bounds a
// loaded machine meets; the times asked for are measured and shown beside them.
#include "support/ptyprogram.h"
#include "support/wmclose.h"
#include "support/xvfb.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/ptrace.h>

namespace k7q::test {
namespace {

using Seconds = std::chrono::duration<double>;

// The main menu's line, whole: the screen the program waits at.
constexpr const char* kMainMenu = "PMA Menu";
// The start-up detects the whole simulated unit: seconds, and more on a busy machine.
constexpr double kStartSecs = 90;

// The pid a script started by the test writes into a file of the test's folder, once it is there.
bool PidWritten(const PtyProgram& p, const std::string& file, pid_t& pid) {
    return PtyProgram::Until(
        [&] {
            std::ifstream in(p.Dir() + "/" + file);
            return static_cast<bool>(in >> pid) && pid > 0;
        },
        30);
}

// The terminal's screen as the program found it (xterm-256color's sequences, the type every
// start here is given): the last switch of each kind the program sent puts it back. (What a
// program sent just before it ended may still be on its way to the test's reader.)
void ExpectScreenGivenBack(const PtyProgram& p) {
    struct Switch {
        const char* what;
        const char* on;
        const char* off;
    };
    for (const Switch& s : {Switch{"alternate screen", "\x1b[?1049h", "\x1b[?1049l"},
                            Switch{"cursor hidden", "\x1b[?25l", "\x1b[?25h"},
                            Switch{"keypad in application mode", "\x1b[?1h\x1b=", "\x1b[?1l\x1b>"}}) {
        const bool back = PtyProgram::Until(
            [&] {
                const std::string out = p.Output();
                const size_t on = out.rfind(s.on), off = out.rfind(s.off);
                return on == std::string::npos || (off != std::string::npos && off > on);
            },
            10);
        EXPECT_TRUE(back) << s.what << " left on";
    }
}

// A screen sent whole since the mark: cleared, then every row given (texts of its top, middle
// and bottom rows).
bool SentWhole(const PtyProgram& p, size_t mark, const std::vector<std::string>& rows) {
    const std::string out = p.OutputSince(mark);
    const size_t clear = out.find("\x1b[H\x1b[2J");
    if (clear == std::string::npos) return false;
    for (const std::string& r : rows)
        if (out.find(r, clear) == std::string::npos) return false;
    return true;
}
const std::vector<std::string> kMainMenuRows = {"Temp 2048x", "Tst ZJ TSD", "Tst Cod Lnk", "Param Menu"};

// Types keys and waits for a text they bring.
bool Press(const PtyProgram& p, const std::string& keys, const std::string& shows) {
    const size_t mark = p.Mark();
    p.Type(keys);
    return p.WaitFor(shows, 60, mark);
}

// Ctrl+Z typed: the program stops and the shell draws its prompt.
bool CtrlZStops(const PtyProgram& p, pid_t program) {
    const size_t mark = p.Mark();
    p.Type("\x1a");
    return PtyProgram::Until([&] { return PtyProgram::State(program) == 'T'; }, 20) && p.WaitFor("SH> ", 20, mark);
}

// fg typed at the shell's prompt; the output from there on is what the program draws again.
size_t Fg(const PtyProgram& p) {
    const size_t mark = p.Mark();
    p.Type("fg\r");
    return mark;
}

// Where nothing is driven the program comes to sleep: at most 3 wake-ups in 3 s.
void ExpectAsleep(pid_t program, const char* where) {
    long wakeUps = 0;
    EXPECT_TRUE(PtyProgram::SettlesAsleep(program, 3, 3, wakeUps))
        << where << ": " << wakeUps << " wake-ups in 3 s";
    ::testing::Test::RecordProperty(std::string(where) + "WakeUps", std::to_string(wakeUps));
}

// Ctrl+C in raw mode is a byte, not a signal: read only when a key is asked for, it used to end
// the program only when the action under way ended (the firmware verify: 13 s). The reader takes
// it as the interrupt it stands for.
TEST(TerminalLife, CtrlCTypedDuringALongDeviceActionEndsTheProgramAtOnce) {
    PtyProgram p;
    ASSERT_TRUE(p.StartProgram());
    ASSERT_TRUE(p.WaitFor(kMainMenu, kStartSecs)) << p.Output();
    p.Type("S");
    ASSERT_TRUE(p.WaitFor("Verify All Current TQVA FW", 60));
    const size_t mark = p.Mark();
    p.Type("V");
    // (its title is drawn first; its checks of every board follow for about 13 s)
    ASSERT_TRUE(p.WaitFor("Verify T9B TQVA PIC Firmware", 30, mark));
    const auto typed = PtyProgram::Clock::now();
    p.Type("\x03");
    const int status = p.WaitChild(30);
    const double took = Seconds(PtyProgram::Clock::now() - typed).count();
    ASSERT_NE(status, -1) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Measured at 0.06 s (0.5 s is asked for); the bound leaves a loaded machine room and is
    // still far below the action's own 13 s.
    EXPECT_LT(took, 2.0) << "Ctrl+C ended the program after " << took << " s";
    RecordProperty("CtrlCSeconds", std::to_string(took));
    EXPECT_TRUE(PtyProgram::SameModes(p.Modes(), p.ModesBefore()));
    ExpectScreenGivenBack(p);
}

// A launcher that is gone before the program looked at it: the program's parent is whoever took
// the launcher's place, the parent-death signal will never come, and nobody can give the
// terminal back after the program. It ends at once, the terminal untouched.
TEST(TerminalLife, AProgramWhoseLauncherIsAlreadyGoneEndsAtOnce) {
    PtyProgram p;
    // The session's shell stays; the launcher it starts starts the program and is gone before
    // the program runs.
    const std::string script =
        "( launcher=$BASHPID; ( while kill -0 $launcher 2>/dev/null; do sleep 0.01; done; "
        "echo $BASHPID > pid; exec env K7Q_LAUNCHER=$launcher " +
        PtyProgram::Binary() + " ) <&0 & exit 0 ); exec sleep 120";
    ASSERT_TRUE(p.Start({"/bin/bash", "-c", script}, p.Env()));
    pid_t program = 0;
    ASSERT_TRUE(PidWritten(p, "pid", program));
    const auto seen = PtyProgram::Clock::now();
    const bool ended = PtyProgram::Until([&] { return !PtyProgram::Alive(program); }, 5);
    const double took = Seconds(PtyProgram::Clock::now() - seen).count();
    if (!ended) kill(program, SIGKILL);
    ASSERT_TRUE(ended) << "the program ran on without its launcher";
    EXPECT_LT(took, 2.0) << "ended after " << took << " s";
    EXPECT_TRUE(PtyProgram::SameModes(p.Modes(), p.ModesBefore()));
    ExpectScreenGivenBack(p);
}

// The run script's launcher killed in the program's first milliseconds: the program goes
// within a second and gives the terminal back, whether the kill came before its first look at
// the launcher or after it had asked for the parent-death signal. Each moment is made
// certain: the program held at its start by a script that stands in for it (it then becomes
// the program, as the launcher's child it is) until the launcher is gone, and the launcher
// killed once the program has taken the terminal.
TEST(TerminalLife, TheLauncherKilledInTheProgramsFirstMillisecondsEndsIt) {
    for (const bool beforeItLooked : {true, false}) {
        SCOPED_TRACE(beforeItLooked ? "killed before the program's first look" : "killed after it asked");
        PtyProgram p;
        const std::string held = p.Dir() + "/held.sh";
        {
            std::ofstream script(held);
            script << "#!/bin/bash\necho $$ > held\nwhile [ ! -e go ]; do sleep 0.01; done\nexec "
                   << PtyProgram::Binary() << " \"$@\"\n";
        }
        std::filesystem::permissions(held, std::filesystem::perms::owner_all);
        const std::string script = "bash " + PtyProgram::Source() + "/scripts/launch.sh " + held +
                                   " <&0 & echo $! > lpid; wait; exec sleep 120";
        ASSERT_TRUE(p.Start({"/bin/bash", "-c", script}, p.Env()));
        pid_t launcher = 0, program = 0;
        ASSERT_TRUE(PidWritten(p, "lpid", launcher));
        ASSERT_TRUE(PidWritten(p, "held", program));
        if (beforeItLooked) {
            kill(launcher, SIGKILL);
            ASSERT_TRUE(PtyProgram::Until([&] { return !PtyProgram::Alive(launcher); }, 10));
            std::ofstream(p.Dir() + "/go");
        } else {
            std::ofstream(p.Dir() + "/go");
            // The terminal taken: the program has long since asked for the signal.
            ASSERT_TRUE(p.WaitFor("\x1b[?1049h", 60)) << p.Output();
            kill(launcher, SIGKILL);
        }
        const auto killed = PtyProgram::Clock::now();
        const bool ended = PtyProgram::Until([&] { return !PtyProgram::Alive(program); }, 10);
        const double took = Seconds(PtyProgram::Clock::now() - killed).count();
        if (!ended) kill(program, SIGKILL);
        ASSERT_TRUE(ended) << "the program ran on after its launcher was killed";
        // 1 s is asked for; the bound leaves a loaded machine room (the program held still
        // starts first).
        EXPECT_LT(took, 3.0) << "ended after " << took << " s";
        EXPECT_TRUE(PtyProgram::SameModes(p.Modes(), p.ModesBefore()));
        ExpectScreenGivenBack(p);
    }
}

// The job stopped from outside (STOP, which the program cannot catch) and continued: the shell
// had the terminal meanwhile, in its own modes, and wrote its lines over the screen. The
// program takes its modes again and draws its screen whole, and its keys go on.
TEST(TerminalLife, AStopFromOutsideThenAContinueTakesTheTerminalAgain) {
    PtyProgram p;
    ASSERT_TRUE(p.StartProgram());
    ASSERT_TRUE(p.WaitFor(kMainMenu, kStartSecs)) << p.Output();
    const pid_t program = p.Program();
    ASSERT_TRUE(PtyProgram::Until([&] { return PtyProgram::ProgramModes(p.Modes()); }, 10));
    kill(-program, SIGSTOP);
    ASSERT_TRUE(PtyProgram::Until([&] { return PtyProgram::State(program) == 'T'; }, 10));
    // What the shell does with a stopped job: its own modes back, its lines written.
    p.SetModes(p.ModesBefore());
    p.WriteOnTerminal("\r\n[1]+  Stopped                 k7q\r\nSH> fg\r\n");
    const size_t mark = p.Mark();
    kill(-program, SIGCONT);
    EXPECT_TRUE(PtyProgram::Until([&] { return PtyProgram::ProgramModes(p.Modes()); }, 10))
        << "the terminal was left in the shell's modes";
    EXPECT_TRUE(PtyProgram::Until([&] { return SentWhole(p, mark, kMainMenuRows); }, 10))
        << "the screen was not drawn whole: " << p.OutputSince(mark);
    // The keys go on: Q at the main menu ends the program, the terminal given back.
    p.Type("q");
    const int status = p.WaitChild(30);
    ASSERT_NE(status, -1) << "Q did not end the program";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(PtyProgram::SameModes(p.Modes(), p.ModesBefore()));
    ExpectScreenGivenBack(p);
}

// Ctrl+Z at screens that keep working between their keys (the PMA screen, the temperature
// monitor): the job stops there, as at a key wait, so the "fg" typed next goes to the shell
// whole; fg draws the screen whole and its keys go on.
TEST(TerminalLife, CtrlZAtScreensThatPollForKeysSuspendsAndFgDrawsThemWhole) {
    PtyProgram p;
    ASSERT_TRUE(p.StartShell()) << "[" << p.Output() << "]" << p.Dir();
    ASSERT_TRUE(p.RunFromShell()) << p.Output();
    const pid_t program = p.Program();
    ASSERT_TRUE(p.WaitFor(kMainMenu, kStartSecs)) << p.Output();

    struct Screen {
        const char* key;
        std::vector<std::string> rows; // texts of its top, middle and bottom rows
    };
    for (const Screen& screen : {Screen{"-", {"LCH  PO1 PO2", "Loop Mode..:", "MIX4  04", "Vlk1  08"}},
                                 Screen{"T", {"Temp Monitoring", "T9B-2", "T9B-1"}}}) {
        SCOPED_TRACE(screen.key);
        size_t mark = p.Mark();
        p.Type(screen.key);
        ASSERT_TRUE(p.WaitFor(screen.rows.back(), 60, mark)) << p.OutputSince(mark);
        ASSERT_TRUE(CtrlZStops(p, program)) << "Ctrl+Z did not suspend the program";
        mark = Fg(p);
        EXPECT_TRUE(PtyProgram::Until(
            [&] { return PtyProgram::Alive(program) && PtyProgram::State(program) != 'T'; }, 20));
        EXPECT_TRUE(PtyProgram::Until([&] { return PtyProgram::ProgramModes(p.Modes()); }, 20));
        EXPECT_TRUE(PtyProgram::Until([&] { return SentWhole(p, mark, screen.rows); }, 20))
            << "the screen was not drawn whole after fg: " << p.OutputSince(mark);
        // No letter of "fg" reached the screen: Esc leaves it for the main menu.
        mark = p.Mark();
        p.Type("\x1b");
        ASSERT_TRUE(p.WaitFor("Param Menu", 30, mark)) << "the keys did not go on after fg";
    }
    p.Type("\x03");
    EXPECT_TRUE(PtyProgram::Until([&] { return !PtyProgram::Alive(program); }, 30));
}

// Idle at the main menu and at a prompt, the program sleeps until a key or a signal comes: it
// used to wake every 10 ms (about 2.5% of a core on a busy machine). Asked for: below 0.1% of a
// core. Measured over 3 s each (10 s by hand: 0 wake-ups, 0 ticks): the main thread's own
// sleeps (each a wake-up) and its processor ticks (one tick is 10 ms, 0.3% of 3 s: the tick
// bound is the coarse one, the wake-ups the exact one).
TEST(TerminalLife, IdleAtAMenuAndAtAPromptTheProgramSleeps) {
    PtyProgram p;
    ASSERT_TRUE(p.StartProgram());
    ASSERT_TRUE(p.WaitFor(kMainMenu, kStartSecs)) << p.Output();
    const pid_t program = p.Program();
    auto measure = [&](const char* where) {
        // Settled first: the screen drawn, the last key's work done.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const long sleeps = PtyProgram::Sleeps(program), ticks = PtyProgram::Ticks(program);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const long wakeUps = PtyProgram::Sleeps(program) - sleeps, used = PtyProgram::Ticks(program) - ticks;
        EXPECT_LE(wakeUps, 3) << where << ": " << wakeUps << " wake-ups in 3 s";
        EXPECT_LE(used, 1) << where << ": " << used << " ticks in 3 s";
        RecordProperty(std::string(where) + "WakeUps", std::to_string(wakeUps));
    };
    measure("Menu");
    const size_t mark = p.Mark();
    p.Type("7");
    ASSERT_TRUE(p.WaitFor("tp", 30, mark));
    measure("Prompt");
}

// Between its device passes a screen sleeps until the next pass or a key: where nothing is
// driven (the PMA screen's idle pass, the waveform screen of a grabbed frame and its number
// entry) it sleeps until the key; the temperature monitor wakes for its reads. It used to look
// every 10 or 20 ms everywhere: 95 wake-ups a second at the PMA screen, 94 between the
// monitor's reads, 48 at the waveform screen.
TEST(TerminalLife, ScreensSleepBetweenTheirDevicePasses) {
    PtyProgram p;
    ASSERT_TRUE(p.StartProgram({"DISPLAY=", "WAYLAND_DISPLAY="}));
    ASSERT_TRUE(p.WaitFor(kMainMenu, kStartSecs)) << p.Output();
    const pid_t program = p.Program();
    // Off-screen, the run's first graphics screen says so for 2 s (a wait on the keyboard).
    ASSERT_TRUE(Press(p, "-", "graphics shown off-screen")) << "the PMA screen";
    ExpectAsleep(program, "PmaScreen");
    ASSERT_TRUE(Press(p, "\x1b", kMainMenu));
    // Each pass reads the modules' sensors, each after a 10 ms settle, and the pass ends in a
    // wait of 500 ms: about 18 wake-ups a second on the shipped unit.
    ASSERT_TRUE(Press(p, "T", "T9B-1")) << "the temperature monitor";
    const long reads = PtyProgram::WakeupsOver(program, 3);
    EXPECT_LE(reads, 3 * 30) << reads << " wake-ups in 3 s of the temperature monitor";
    RecordProperty("TempMonitorWakeUps", std::to_string(reads));
    ASSERT_TRUE(Press(p, "\x1b", kMainMenu));
    ASSERT_TRUE(Press(p, "4", "<L>  Test LowRes"));
    ASSERT_TRUE(Press(p, "L", "<Z> Zomm Waveform"));
    ASSERT_TRUE(Press(p, "Z", "Zoom: 08"));
    ExpectAsleep(program, "WaveformScreen");
    ASSERT_TRUE(Press(p, "L", "Lin?")) << "the waveform screen's number entry";
    ExpectAsleep(program, "WaveformNumberEntry");
    // Enter alone takes nothing; Esc leaves the screen.
    ASSERT_TRUE(Press(p, "\r\x1b", "Zomm Waveform"));
    p.Type("\x03");
    EXPECT_NE(p.WaitChild(30), -1);
}

// Ctrl+Z at the waveform screen's number entry suspends there as at any key wait: the entry
// waited for its keys in a loop of its own, outside the one poll, and "fg" had to be typed
// twice. Back, the keys go to the entry: Esc leaves it, and the screen is still there.
TEST(TerminalLife, CtrlZAtTheWaveformNumberEntrySuspends) {
    PtyProgram p;
    ASSERT_TRUE(p.StartShell({"DISPLAY=", "WAYLAND_DISPLAY="}));
    ASSERT_TRUE(p.RunFromShell()) << p.Output();
    const pid_t program = p.Program();
    ASSERT_TRUE(p.WaitFor(kMainMenu, kStartSecs)) << p.Output();
    ASSERT_TRUE(Press(p, "4", "<L>  Test LowRes"));
    ASSERT_TRUE(Press(p, "L", "<Z> Zomm Waveform"));
    ASSERT_TRUE(Press(p, "Z", "graphics shown off-screen"));
    p.Type("*");
    ASSERT_TRUE(Press(p, "P", "Pix?")) << p.Output();
    ASSERT_TRUE(CtrlZStops(p, program)) << "Ctrl+Z at the number entry did not suspend the program";
    size_t mark = Fg(p);
    EXPECT_TRUE(PtyProgram::Until([&] { return PtyProgram::ProgramModes(p.Modes()); }, 20));
    EXPECT_TRUE(p.WaitFor("Pix?", 20, mark)) << "the entry was not drawn again: " << p.OutputSince(mark);
    // The keys go on: Enter alone ends the entry, Esc leaves the screen.
    mark = p.Mark();
    p.Type("\r\x1b");
    EXPECT_TRUE(p.WaitFor("Zomm Waveform", 30, mark)) << "the keys after fg did not reach the screen";
    p.Type("\x03");
    EXPECT_TRUE(PtyProgram::Until([&] { return !PtyProgram::Alive(program); }, 30));
}

// The start-up's wait for a terminal too small to be made larger: Ctrl+Z suspends it as
// everywhere (it used to end the program with code 1), and back it waits on; Ctrl+C ends the
// program with code 0, as it does everywhere else (it used to be 1).
TEST(TerminalLife, AtTheWaitForALargerTerminalCtrlZSuspendsAndCtrlCEndsWithZero) {
    PtyProgram p;
    ASSERT_TRUE(p.StartShell({}, 24));
    ASSERT_TRUE(p.RunFromShell()) << p.Output();
    const pid_t program = p.Program();
    ASSERT_TRUE(p.WaitFor("Terminal is 80x24: needs 80x25", kStartSecs)) << p.Output();
    long wakeUps = 0;
    EXPECT_TRUE(PtyProgram::SettlesAsleep(program, 3, 3, wakeUps))
        << wakeUps << " wake-ups in 3 s at the wait for a larger terminal";
    ASSERT_TRUE(CtrlZStops(p, program)) << "Ctrl+Z did not suspend the program: " << p.Output();
    size_t mark = Fg(p);
    ASSERT_TRUE(p.WaitFor("Terminal is 80x24: needs 80x25", 20, mark)) << "not said again after fg";
    EXPECT_TRUE(PtyProgram::Until([&] { return PtyProgram::ProgramModes(p.Modes()); }, 20));
    mark = p.Mark();
    p.Type("\x03");
    ASSERT_TRUE(PtyProgram::Until([&] { return !PtyProgram::Alive(program); }, 30));
    ASSERT_TRUE(p.WaitFor("SH> ", 20, mark));
    mark = p.Mark();
    p.Type("echo EXIT:$?\r");
    EXPECT_TRUE(p.WaitFor("EXIT:0", 20, mark)) << p.OutputSince(mark);
}

// Holds a process still while it lives, under a trace: nothing it is sent (the launcher's
// end, a continue) moves it on until it is let go.
class Held {
public:
    explicit Held(pid_t pid) : pid_(pid) {
        held_ = ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) == 0 &&
                ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr) == 0;
        int status = 0;
        held_ = held_ && waitpid(pid, &status, __WALL) == pid;
    }
    ~Held() { Release(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    bool held() const { return held_; }
    void Release() {
        if (held_) ptrace(PTRACE_DETACH, pid_, nullptr, nullptr);
        held_ = false;
    }

private:
    pid_t pid_;
    bool held_ = false;
};

// The launcher killed: the shell takes the terminal back at once and draws its lines and
// prompt; the program's leave from its screen may come after them, on a loaded machine
// often. The alternate screen it leaves took the shell's prompt with it, and the technician
// was left with none. Here the program is held until the shell has drawn its prompt, so its
// leave comes last: the shell draws its prompt again, and the terminal has its size back.
TEST(TerminalLife, TheLaunchersEndLeavesTheShellsPromptShownWhateverCameFirst) {
    PtyProgram p;
    ASSERT_TRUE(p.StartShell({"DISPLAY=", "WAYLAND_DISPLAY="}));
    ASSERT_TRUE(p.RunLauncherFromShell()) << p.Output();
    const pid_t program = p.Program();
    ASSERT_TRUE(p.WaitFor(kMainMenu, kStartSecs)) << p.Output();
    Held held(program);
    ASSERT_TRUE(held.held()) << "the program could not be held: " << std::strerror(errno);
    const size_t mark = p.Mark();
    kill(p.Launcher(), SIGKILL);
    ASSERT_TRUE(p.WaitFor("SH> ", 30, mark)) << "the shell drew no prompt";
    held.Release();
    const bool ended = PtyProgram::Until([&] { return !PtyProgram::Alive(program); }, 60);
    if (!ended) kill(program, SIGKILL);
    ASSERT_TRUE(ended) << "the program ran on after its launcher was killed";
    // (its last output, the nudge's wait included, may still be on its way)
    const bool prompt = PtyProgram::Until(
        [&] {
            const std::string out = p.OutputSince(mark);
            const size_t leave = out.rfind("\x1b[?1049l");
            return leave != std::string::npos && out.find("SH> ", leave) != std::string::npos;
        },
        10);
    EXPECT_TRUE(prompt) << "no prompt after the program's leave: " << p.OutputSince(mark);
    EXPECT_EQ(p.Rows(), 25);
    ExpectScreenGivenBack(p);
}

// The launcher killed while the program is suspended: the program, left behind the shell, is
// continued by the system with the hang-up that ends it. The terminal is the shell's: the
// program ends without taking it again or drawing its screen over the shell's lines.
TEST(TerminalLife, ALauncherKilledWhileTheProgramIsSuspendedLeavesTheShellsScreenAlone) {
    PtyProgram p;
    ASSERT_TRUE(p.StartShell({"DISPLAY=", "WAYLAND_DISPLAY="}));
    ASSERT_TRUE(p.RunLauncherFromShell()) << p.Output();
    const pid_t program = p.Program();
    ASSERT_TRUE(p.WaitFor(kMainMenu, kStartSecs)) << p.Output();
    ASSERT_TRUE(CtrlZStops(p, program));
    size_t mark = p.Mark();
    kill(p.Launcher(), SIGKILL);
    const bool ended = PtyProgram::Until([&] { return !PtyProgram::Alive(program); }, 60);
    if (!ended) kill(program, SIGKILL);
    ASSERT_TRUE(ended) << "the program ran on after its launcher was killed";
    const std::string out = p.OutputSince(mark);
    EXPECT_EQ(out.find("\x1b[?1049h"), std::string::npos) << "the program took the screen again: " << out;
    EXPECT_EQ(out.find("Param Menu"), std::string::npos)
        << "the program drew its screen over the shell's: " << out;
}

// The graphics window on a virtual display (skipped where Xvfb is not installed).
class TerminalWindow : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = display_.Start();
        if (why.rfind("Xvfb is not installed", 0) == 0) GTEST_SKIP() << why;
        ASSERT_EQ(why, "");
    }
    std::vector<std::string> Display() const { return {std::string("DISPLAY=") + std::getenv("DISPLAY")}; }
    static bool WindowOpens() { return Looking(true); }
    static bool WindowCloses() { return Looking(false); }
    // Each look is a connection to the display: a few a second, or the server's clients
    // pile up faster than it lets them go, and the program's own connection is refused.
    static bool Looking(bool shown) {
        for (int i = 0; i < 300; ++i) {
            if (WindowShown("K7Q") == shown) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }
    // What the program said last, where it opened no window (its notice says why).
    static std::string Said(const PtyProgram& p) {
        const std::string out = p.Output();
        return out.substr(out.size() > 600 ? out.size() - 600 : 0);
    }

    VirtualDisplay display_;
};

// With its window open a screen sleeps as in the terminal alone: one wait serves the terminal's
// keys and the window's events, and a picture already shown is not drawn again. They used to
// wake 92 (the PMA screen), 93 (the picture viewer) and 812 times a second (the waveform screen
// looping on its picture, drawn anew every 20 ms). A key typed in the window still wakes it.
TEST_F(TerminalWindow, WindowScreensSleepUntilAKeyOrAWindowEvent) {
    PtyProgram p;
    ASSERT_TRUE(p.StartProgram(Display()));
    ASSERT_TRUE(p.WaitFor(kMainMenu, kStartSecs)) << p.Output();
    const pid_t program = p.Program();
    p.Type("-");
    ASSERT_TRUE(WindowOpens()) << "the PMA screen opened no window: " << Said(p);
    ExpectAsleep(program, "PmaWindow");
    ASSERT_EQ(TypeInWindow("K7Q", "Escape"), "");
    ASSERT_TRUE(WindowCloses()) << "Esc typed in the window did not reach the screen";
    ASSERT_TRUE(Press(p, "4", "<L>  Test LowRes"));
    ASSERT_TRUE(Press(p, "L", "<Z> Zomm Waveform"));
    p.Type("D");
    ASSERT_TRUE(WindowOpens()) << "the picture viewer opened no window: " << Said(p);
    ExpectAsleep(program, "PictureViewerWindow");
    ASSERT_EQ(TypeInWindow("K7Q", "Escape"), "");
    ASSERT_TRUE(WindowCloses());
    // (Loop on: its picture is a frame grabbed once)
    p.Type("Z");
    ASSERT_TRUE(WindowOpens()) << "the waveform screen opened no window: " << Said(p);
    ExpectAsleep(program, "WaveformWindow");
    ASSERT_EQ(TypeInWindow("K7Q", "Escape"), "");
    ASSERT_TRUE(WindowCloses());
    p.Type("\x03");
    EXPECT_NE(p.WaitChild(30), -1);
}

// Suspended with the window open (Ctrl+Z, fg) or stopped from outside (then fg), the
// terminal behind the window had the shell's lines over it: it shows again, whole, what it
// showed (the main menu). It used to keep the shell's lines until the window closed.
TEST_F(TerminalWindow, TheTerminalBehindTheWindowIsDrawnAgainAfterASuspension) {
    PtyProgram p;
    ASSERT_TRUE(p.StartShell(Display()));
    ASSERT_TRUE(p.RunFromShell()) << p.Output();
    const pid_t program = p.Program();
    ASSERT_TRUE(p.WaitFor(kMainMenu, kStartSecs)) << p.Output();
    p.Type("-");
    ASSERT_TRUE(WindowOpens()) << "the PMA screen opened no window: " << Said(p);
    ASSERT_TRUE(CtrlZStops(p, program)) << "Ctrl+Z did not suspend the program";
    size_t mark = Fg(p);
    EXPECT_TRUE(PtyProgram::Until([&] { return SentWhole(p, mark, kMainMenuRows); }, 20))
        << "the terminal was not drawn again after fg: " << p.OutputSince(mark);

    ASSERT_TRUE(PtyProgram::Until([&] { return PtyProgram::ProgramModes(p.Modes()); }, 20));
    // Stopped from outside, the shell takes the terminal and says so; fg gives it back.
    mark = p.Mark();
    kill(program, SIGSTOP);
    ASSERT_TRUE(PtyProgram::Until([&] { return PtyProgram::State(program) == 'T'; }, 10));
    ASSERT_TRUE(p.WaitFor("SH> ", 20, mark));
    mark = Fg(p);
    EXPECT_TRUE(PtyProgram::Until([&] { return SentWhole(p, mark, kMainMenuRows); }, 20))
        << "the terminal was not drawn again after a stop and fg: " << p.OutputSince(mark);
    EXPECT_TRUE(PtyProgram::Until([&] { return PtyProgram::ProgramModes(p.Modes()); }, 10));
    ASSERT_EQ(TypeInWindow("K7Q", "Escape"), "");
    ASSERT_TRUE(WindowCloses());
    p.Type("\x03");
    EXPECT_TRUE(PtyProgram::Until([&] { return !PtyProgram::Alive(program); }, 30));
}

} // namespace
} // namespace k7q::test
