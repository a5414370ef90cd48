// The terminal's life as the technician meets it, on the real program in a pseudo-terminal:
// Ctrl+C in the middle of a long device action, Ctrl+Z at screens that keep working between
// their keys, a stop from outside, a launcher gone early, and the program asleep at a menu.
// Each waits on what stays (a text sent, a process state, the terminal's modes) with bounds a
// loaded machine meets; the times asked for are measured and shown beside them.
#include "support/ptyprogram.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
        p.Type("\x1a");
        ASSERT_TRUE(PtyProgram::Until([&] { return PtyProgram::State(program) == 'T'; }, 20))
            << "Ctrl+Z did not suspend the program";
        ASSERT_TRUE(p.WaitFor("SH> ", 20, mark));
        mark = p.Mark();
        p.Type("fg\r");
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

} // namespace
} // namespace k7q::test
