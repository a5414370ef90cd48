#include "shell/paramfile.h"

#include "platform/program.h"
#include "shell/globals.h"

namespace k7q {

// Not built yet: the file formats arrive with the parameter-file work.
void SaveParam(const std::string& path, const std::string& file, int mode) {}
void GetParam(const std::string& path, const std::string& file) {}
void SaveCodeSubDir(const std::string& path, const std::string& file, int mode) {}
void GetCodeSubDir(const std::string& path, const std::string& file) {}

void QuitProgram() {
    SaveParam(gParamPth, gParamFin, 1);
    EndProgram(0);
}

} // namespace k7q
