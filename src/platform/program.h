// The process: command line, directories, beep and every end of the program.
#pragma once

#include <functional>
#include <string>
#include <vector>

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

// The program's own directory: K7Q_HOME when set (a relative one from the start directory),
// else the executable's directory.
std::string ProgramDir();
void SetProgramDir(const std::string& dir);
// The directory the program was started from (main notes it before anything changes the
// current directory); the current directory while none is noted.
void SetStartDir(const std::string& dir);
std::string StartDir();
// A directory as the technician named it: a relative one taken from the start directory.
std::string FromStartDir(const std::string& dir);
// The directory an environment setting names, a relative one taken from the start
// directory; "" when it is not set.
std::string EnvDir(const char* name);
// The configuration directory: K7Q_CONFIG when set, else $HOME/K7QConfig. A relative
// K7Q_CONFIG is taken from the start directory, as the one who typed it meant.
std::string DefaultConfigDir();

// 1000 Hz for 250 ms where the presenter can; nothing in tests.
void Beep();

// Notices for the technician from below the screens (no graphics window, no font, frames
// not written, a terminal too small). Written to stderr while the screen is up they would
// land in the middle of it, so they wait for the message line; main writes whatever was
// never shown to stderr once the terminal is restored. Each text is kept once.
void PostNotice(const std::string& text);
std::vector<std::string> TakeNotices();

} // namespace k7q
