// The parameter file and the configuration file in the configuration directory.
#pragma once

#include <string>

namespace k7q {

// Mode 1 writes only into a file that already exists; any other mode creates it.
void SaveParam(const std::string& path, const std::string& file, int mode);
void GetParam(const std::string& path, const std::string& file);
void SaveCodeSubDir(const std::string& path, const std::string& file, int mode);
void GetCodeSubDir(const std::string& path, const std::string& file);
// Saves the parameters into the existing parameter file and ends the program.
[[noreturn]] void QuitProgram();

} // namespace k7q
