// The k7q executable: picks the unit (simulated or real ports) and the terminal, then
// hands over to the program.
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/ports.h"
#include "platform/program.h"
#include "platform/terminal.h"
#include "shell/mainmenu.h"
#include "sim/scenario.h"
#include "sim/unit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The scenario named by K7Q_SIM, else the default one shipped beside the program, else
// the built-in fully fitted unit (which differs from the shipped file: its modules are
// found running, so the technician is told).
k7q::sim::Scenario ChooseScenario() {
    std::string path = Env("K7Q_SIM");
    if (path.empty()) {
        std::string shipped = k7q::ProgramDir() + "/sim/default.json";
        // Only a scenario that is not there gives the built-in unit: one that is there and
        // cannot be read (a dangling link) is refused by its reading, with the reason.
        if (k7q::LookAtFile(shipped).status == k7q::FileRead::Status::NoFile) {
            k7q::PostNotice("No sim/default.json: built-in unit used, fully fitted, modules running");
            return k7q::sim::Scenario{};
        }
        path = shipped;
    }
    return k7q::sim::LoadScenario(path);
}

} // namespace

int main(int argc, char** argv) {
    // First of all: a signal or the launcher's end during the start (the scenario read, the
    // terminal waited on to be made large enough) is noted, and the program ends.
    k7q::InstallInterruptHandler();
    k7q::WatchLauncher();
    k7q::SetCommandLine(argc, argv);
    {
        std::error_code ec;
        k7q::SetStartDir(std::filesystem::current_path(ec).string());
    }

    std::unique_ptr<k7q::Ports> ports;
    std::string unit = Env("K7Q_UNIT");
    if (unit == "hw") {
        auto hw = std::make_unique<k7q::HwPorts>();
        // Without the ports every read gives -8; the genlock check's message alone would
        // not say why.
        if (!hw->Granted())
            std::fprintf(stderr, "k7q: the I/O ports could not be opened (root or CAP_SYS_RAWIO needed); "
                                 "every port reads -8\n");
        ports = std::move(hw);
    } else if (unit.empty() || unit == "sim") {
        try {
            ports = std::make_unique<k7q::sim::Unit>(ChooseScenario());
        } catch (const k7q::sim::ScenarioError& e) {
            std::fprintf(stderr, "k7q: %s\n", k7q::ShownName(e.what()).c_str());
            return 1;
        }
    } else {
        std::fprintf(stderr, "k7q: K7Q_UNIT must be \"sim\" or \"hw\", not \"%s\"\n", unit.c_str());
        return 1;
    }
    k7q::SetPorts(ports.get());

    static k7q::Terminal terminal;
    // Told to end before the terminal was taken (its launcher already gone): nothing to give
    // back, and nobody to show a screen to.
    if (k7q::InterruptPending()) return 0;
    if (!terminal.Start()) {
        std::fprintf(stderr, "k7q: %s\n", terminal.StartError().c_str());
        return 1;
    }
    k7q::SetConsolePresenter(&terminal);
    k7q::SetKeyboard(&terminal);
    k7q::SetEndProgramHandler([](int code) {
        terminal.Stop();
        // What the screens never got to show is not lost.
        for (const std::string& notice : k7q::TakeNotices())
            std::fprintf(stderr, "k7q: %s\n", k7q::ShownName(notice).c_str());
        std::exit(code);
    });

    k7q::ProgramMain(k7q::CommandLine());
}
