#include "platform/console.h"
#include "platform/ports.h"
#include "platform/program.h"
#include "platform/terminal.h"
#include "platform/time.h"
#include "termfixture.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace k7q {
namespace {

TEST(TerminalHeldKeys, KeyEventsAndModifierSequencesMarkTheirKeysHeld) {
    using V = std::vector<int>;
    EXPECT_EQ(HeldScansOfKey("\xFF\x4D"), V{kScanRight});
    EXPECT_EQ(HeldScansOfKey("\xFF\x73"), (V{kScanLeft, kScanCtrl})); // Ctrl+Left
    EXPECT_EQ(HeldScansOfKey("\xFF\x8D"), (V{kScanUp, kScanCtrl}));
    EXPECT_EQ(HeldScansOfKey("\x1b"), V{kScanEsc});
    EXPECT_EQ(HeldScansOfKey("l"), V{kScanL});
    EXPECT_EQ(HeldScansOfKey("O"), V{kScanO});
    EXPECT_TRUE(HeldScansOfKey("x").empty());
    // "\033[1;6C" is Shift+Ctrl+Right, "\033[1;3B" Alt+Down.
    EXPECT_EQ(HeldScansOfArrow(kScanRight, 6), (V{kScanRight, kScanLShift, kScanCtrl}));
    EXPECT_EQ(HeldScansOfArrow(kScanDown, 3), (V{kScanDown, kScanAlt}));
    EXPECT_EQ(HeldScansOfArrow(kScanUp, 8), (V{kScanUp, kScanLShift, kScanAlt, kScanCtrl}));
}

TEST(Cp437, ShowsLineDrawingAndLettersAsTheirUnicodeCharacters) {
    struct Row {
        unsigned char cp;
        char32_t u;
    };
    const Row rows[] = {
        {0xB3, U'│'}, {0xC4, U'─'}, {0xDA, U'┌'}, {0xBF, U'┐'}, {0xC0, U'└'}, {0xD9, U'┘'}, {0xC3, U'├'},
        {0xB4, U'┤'}, {0xC2, U'┬'}, {0xC1, U'┴'}, {0xC5, U'┼'}, {0xCD, U'═'}, {0xBA, U'║'}, {0xC9, U'╔'},
        {0xBC, U'╝'}, {0xDB, U'█'}, {0xB0, U'░'}, {0x82, U'é'}, {0x81, U'ü'}, {0xE1, U'ß'}, {0xF8, U'°'},
        {0xE6, U'µ'}, {0x10, U'►'}, {0x1E, U'▲'}, {'A', U'A'},  {' ', U' '},  {0x00, U' '},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Cp437ToUnicode(r.cp), r.u) << "byte " << int(r.cp);
        if (r.cp >= 0x20) {
            EXPECT_EQ(UnicodeToCp437(r.u), r.cp) << "byte " << int(r.cp);
        }
    }
    // Every printable byte comes back from its character, so typed text matches shown text.
    for (int c = 0x20; c < 0xFF; ++c) {
        if (c != 0x7F) {
            EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(c)), c) << "byte " << c;
        }
    }
}

TEST(Cp437, TypedCharactersWithNoPlaceAreDroppedAndNeverBecome255) {
    EXPECT_EQ(UnicodeToCp437(U'€'), 0);
    EXPECT_EQ(UnicodeToCp437(U'\u00A0'), 0); // the no-break space is byte 255 in the table
    EXPECT_EQ(UnicodeToCp437(U'☺'), 0);      // control-code glyphs would type control codes
    EXPECT_EQ(UnicodeToCp437(U'\x7F'), 0);
    EXPECT_EQ(UnicodeToCp437(U'\n'), 0);
    for (char32_t u = 0; u < 0x30000; ++u)
        ASSERT_NE(UnicodeToCp437(u), 255) << "U+" << std::hex << uint32_t(u);
}

TEST(Terminal, SignalEndsTheProgramAtTheNextKeyRead) {
    InstallInterruptHandler();
    std::raise(SIGTERM);
    EXPECT_TRUE(InterruptPending());
    EXPECT_EQ(test::EndCodeAtNextKeyRead(), 0);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, SIG_DFL);
    ClearInterrupt();
}

// A signal that ends the program ends it in a sleep too, at once: a long wait of the start-up
// (a module's boot) or of a hardware action takes no key, but keeps no program told to end.
TEST(Terminal, SignalEndsTheProgramInASleep) {
    InstallInterruptHandler();
    SetClock(nullptr);
    SetEndProgramHandler([](int code) { throw ProgramEnded{code}; });
    std::thread sender([] {
        // From a thread that takes no signal, as the terminal's reader: the program's own
        // thread, sleeping, gets it.
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        kill(getpid(), SIGTERM);
    });
    EXPECT_THROW(SleepMsFixed(3000), ProgramEnded);
    sender.join();
    SetEndProgramHandler(nullptr);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, SIG_DFL);
    ClearInterrupt();
}

// A wait on the unit is no place to outlast an end either: a busy bit polled for its whole
// budget on the real unit takes seconds and reads no key. Every port access looks at the note,
// and a long run of reads does too.
class BusyPorts : public Ports {
public:
    int Inp(int) override {
        if (++reads == raiseAt) RaiseInterrupt();
        return 0x80;
    }
    void Out(int, int) override {}
    int64_t reads = 0, raiseAt = -1;
};

TEST(Terminal, SignalEndsTheProgramInAWaitOnTheUnit) {
    SetEndProgramHandler([](int code) { throw ProgramEnded{code}; });
    BusyPorts ports;
    SetPorts(&ports);
    RaiseInterrupt();
    EXPECT_THROW(Inp(0x300), ProgramEnded);
    EXPECT_THROW(Out(0x300, 1), ProgramEnded);
    EXPECT_EQ(ports.reads, 0);
    ClearInterrupt();
    // Told in the middle of a long run of reads (seconds on the real unit).
    ports.raiseAt = 10'000;
    EXPECT_THROW(InpWhile(0x300, 0x80, 50'000'000), ProgramEnded);
    EXPECT_LT(ports.reads, 20'000);
    ClearInterrupt();
    SetPorts(nullptr);
    SetEndProgramHandler(nullptr);
}

// Keys that are waiting are taken at once, one after another, by a prompt: no key costs a
// sleep (on the clock, which here stands still unless something sleeps).
void PasteAtAPrompt() {
    using test::ChildFails;
    test::Pty pty;
    pty.Open(kConRows, kConCols);
    if (dup2(pty.slave, STDIN_FILENO) < 0 || dup2(pty.slave, STDOUT_FILENO) < 0) ChildFails("no terminal");
    setenv("TERM", "xterm-256color", 1);
    std::thread([master = pty.master] {
        char buf[4096];
        while (read(master, buf, sizeof buf) > 0) {
        }
    }).detach();
    static VirtualClock clock;
    SetClock(&clock);
    static Terminal term;
    if (!term.Start()) ChildFails(term.StartError().c_str());
    SetConsolePresenter(&term);
    SetKeyboard(&term);
    std::string paste;
    for (int i = 0; i < 300; ++i) paste += static_cast<char>('a' + i % 26);
    pty.Type((paste + "\r").c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string line = LineInput("Paste", true);
    const uint64_t slept = NowUs();
    term.Stop();
    if (line != paste) ChildFails("the prompt did not take the paste");
    if (slept != 0)
        ChildFails(("the prompt slept " + std::to_string(slept) + " us for keys already there").c_str());
    _exit(0);
}

TEST(Terminal, KeysWaitingAreTakenByAPromptWithoutASleepEach) {
    EXPECT_EXIT(PasteAtAPrompt(), testing::ExitedWithCode(0), "");
}

// The keys typed before the terminal was resized were typed on the screen as it was then,
// whenever the program reads them: typed on a screen that could be seen they count, typed
// while it was too small (blind) they are dropped, even when read after it was made large
// again.
void TypeAcrossResizes() {
    using test::ChildFails;
    using namespace std::chrono_literals;
    test::Pty pty;
    pty.Open(kConRows, kConCols);
    if (dup2(pty.slave, STDIN_FILENO) < 0 || dup2(pty.slave, STDOUT_FILENO) < 0) ChildFails("no terminal");
    setenv("TERM", "xterm-256color", 1);
    // Whatever the terminal is sent, so that drawing never waits on a full terminal.
    std::thread([master = pty.master] {
        char buf[4096];
        while (read(master, buf, sizeof buf) > 0) {
        }
    }).detach();
    static Terminal term;
    if (!term.Start()) ChildFails(term.StartError().c_str());
    SetConsolePresenter(&term);
    auto resize = [&pty](int rows, int cols) {
        std::this_thread::sleep_for(50ms); // the keys before it are stamped before it
        pty.Resize(rows, cols);
        raise(SIGWINCH); // what the terminal sends its foreground
        std::this_thread::sleep_for(50ms);
    };
    pty.Type("1");
    resize(20, 70);
    if (!term.Inkey().empty()) ChildFails("a key was taken while the terminal was too small");
    pty.Type("2");
    resize(kConRows, kConCols);
    pty.Type("3");
    std::this_thread::sleep_for(50ms);
    std::string keys;
    for (std::string k = term.Inkey(); !k.empty(); k = term.Inkey()) keys += k;
    term.Stop();
    if (keys != "13") ChildFails(("the keys taken were \"" + keys + "\", not \"13\"").c_str());
    _exit(0);
}

TEST(Terminal, KeysTypedBeforeAResizeAreTakenOnTheScreenAsItWasThen) {
    EXPECT_EXIT(TypeAcrossResizes(), testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace k7q
