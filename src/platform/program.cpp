/*
 * Holds the process-wide settings and the common way out of the program. Directories named by the
 * environment pass through FromStartDir, which rests on the directory given to SetStartDir, so
 * that has to be noted before the current directory changes. Notices collect in a list until
 * TakeNotices empties it.
 */
#include "platform/program.h"

#include "platform/console.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <utility>

namespace k7q {

namespace {
std::function<void(int)> gEndHandler;
std::string gCommandLine;
std::string gProgramDir;
std::string gStartDir;
} // namespace

// The console is presented before the handler runs, since a handler that throws skips the rest.
// std::exit does not unwind the stack, so callers' locals are not destroyed.
void EndProgram(int code) {
    PresentConsole();
    if (gEndHandler) gEndHandler(code);
    std::exit(code);
}

void SetEndProgramHandler(std::function<void(int)> handler) { gEndHandler = std::move(handler); }

void SetCommandLine(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    gCommandLine = line;
}

void SetCommandLine(const std::string& line) { gCommandLine = line; }
std::string CommandLine() { return gCommandLine; }

std::string ProgramDir() {
    if (!gProgramDir.empty()) return gProgramDir;
    if (std::string home = EnvDir("K7Q_HOME"); !home.empty()) return home;
    std::error_code ec;
    // The error_code overloads keep a failed lookup from throwing; without the link the current
    // directory stands in.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return exe.parent_path().string();
    return std::filesystem::current_path(ec).string();
}

void SetProgramDir(const std::string& dir) { gProgramDir = dir; }

void SetStartDir(const std::string& dir) { gStartDir = dir; }

std::string StartDir() {
    if (!gStartDir.empty()) return gStartDir;
    std::error_code ec;
    return std::filesystem::current_path(ec).string();
}

std::string FromStartDir(const std::string& dir) {
    // The program changes its current directory as it works; a relative directory means
    // what it meant where the technician typed it.
    if (dir.empty()) return "";
    std::filesystem::path p(dir);
    // With start directory /home/u, "../cfg" becomes /home/u/../cfg and then /home/cfg. The
    // normalising is textual: nothing has to exist and symlinks stay unresolved.
    if (p.is_relative()) p = std::filesystem::path(StartDir()) / p;
    return p.lexically_normal().string();
}

std::string EnvDir(const char* name) {
    const char* dir = std::getenv(name);
    return FromStartDir(dir ? dir : "");
}

std::string DefaultConfigDir() {
    if (std::string dir = EnvDir("K7Q_CONFIG"); !dir.empty()) return dir;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "") + "/K7QConfig";
}

namespace {
std::vector<std::string> gNotices;
} // namespace

void PostNotice(const std::string& text) {
    // Once taken, a text can be posted again.
    if (std::find(gNotices.begin(), gNotices.end(), text) == gNotices.end()) gNotices.push_back(text);
}

std::vector<std::string> TakeNotices() {
    return std::exchange(gNotices, {});
}

void Beep() {
    if (auto* p = CurrentConsolePresenter()) p->Beep();
}

} // namespace k7q
