// The program's entry and its outermost loop.
#pragma once

#include <string>

namespace k7q {

// Everything main does once the platform is set up: defaults, tables, console, then the
// main menu with the upper-cased command line. Never returns.
[[noreturn]] void ProgramMain(const std::string& commandLine);
// Start-up sequence, then the key loop. Never returns.
[[noreturn]] void MainMenu(const std::string& commandLine);
// The first main-menu key a command-line switch asks for ("" when none).
std::string FirstKeyFromCommandLine(const std::string& upperCommandLine);

} // namespace k7q
