// The process: command line, directories, beep and every end of the program.
#pragma once

#include <functional>
#include <string>

namespace k7q {

// What a test's end-of-program handler throws.
struct ProgramEnded {
    int code;
};

// Every end of the program comes here: the terminal is restored and the process exits.
[[noreturn]] void EndProgram(int code);
// Tests install a handler that throws ProgramEnded; a handler that returns falls
// through to exit.
void SetEndProgramHandler(std::function<void(int)> handler);

// The whole command line, arguments joined by blanks, without the program name.
void SetCommandLine(int argc, char** argv);
void SetCommandLine(const std::string& line);
std::string CommandLine();

// The program's own directory: K7Q_HOME when set, else the executable's directory.
std::string ProgramDir();
void SetProgramDir(const std::string& dir);
// The configuration directory: K7Q_CONFIG when set, else $HOME/K7QConfig.
std::string DefaultConfigDir();

// 1000 Hz for 250 ms where the presenter can; nothing in tests.
void Beep();

} // namespace k7q
