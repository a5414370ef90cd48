// The parameter file and the configuration file in the configuration directory.
#pragma once

#include "ui/cfgfile.h" // SaveCodeSubDir, GetCodeSubDir

#include <string>

namespace k7q {

// Mode 1 writes only into a file that already exists; any other mode creates it.
void SaveParam(const std::string& path, const std::string& file, int mode);
void GetParam(const std::string& path, const std::string& file, CfgSay say = CfgSay::Always);
// Saves the parameters into the existing parameter file and ends the program.
[[noreturn]] void QuitProgram();

// The 21 codec values of the parameter file: saved to a private copy when save is 1,
// then preset 1, 2 or 3 loaded (any other number loads none), then the private copy
// restored when restore is 1.
void SetCodecPreset(int save, int preset, int restore);
// Loads codec preset 1.
void IniCodecPreset();

} // namespace k7q
