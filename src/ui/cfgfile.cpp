#include "ui/cfgfile.h"

#include "platform/files.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/textparse.h"

#include <vector>

namespace k7q {

namespace {
const std::string kCodeSubDirKey = "@CODECSUBDIR:";
} // namespace

InDir::InDir(const char* routine, const std::string& path) : routine_(routine), old_(CurDir()) {
    ok_ = ChDir(path);
    if (!ok_) ErrMsg(std::string(routine_) + " - Path does not exist: " + path);
}

InDir::~InDir() {
    if (ok_) ChDir(old_);
}

bool InDir::FileThere(const std::string& file) const {
    const FileRead r = LookAtFile(file);
    if (r) return true;
    if (r.status == FileRead::Status::NoFile)
        ErrMsg(std::string(routine_) + " - File does not exist: " + file);
    else
        ErrMsg(std::string(routine_) + " - " + FileRefusal(file, r));
    return false;
}

void InDir::CannotWrite(const std::string& file, const FileResult& result) const {
    ErrMsg(std::string(routine_) + " - Cannot write file: " + file + result.Why());
}

void InDir::CannotRead(const std::string& file, const FileRead& read) const {
    if (read.status == FileRead::Status::NoFile || read.status == FileRead::Status::Failed)
        ErrMsg(std::string(routine_) + " - Cannot read file: " + file);
    else
        ErrMsg(std::string(routine_) + " - " + FileRefusal(file, read));
}

void SaveCodeSubDir(const std::string& path, const std::string& file, int mode) {
    InDir dir("SaveCodeSubDir", path);
    if (!dir.Ok()) return;
    if (mode == 1 && !dir.FileThere(file)) return;
    if (const FileResult r = WriteLinesAtomic(file, {"@CODECSUBDIR:Sz:" + gCodeSubDir}); !r)
        dir.CannotWrite(file, r);
}

void GetCodeSubDir(const std::string& path, const std::string& file) {
    InDir dir("GetCodeSubDir", path);
    if (!dir.Ok() || !dir.FileThere(file)) return;
    std::vector<std::string> lines;
    if (const FileRead r = ReadLines(file, lines, kCodeSubDirFileMax); !r) {
        dir.CannotRead(file, r);
        return;
    }
    for (const auto& line : lines) {
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        if (UCase(LTrim(line.substr(0, colon + 1))) != kCodeSubDirKey) continue;
        // The value starts after the next ":" (the "Sz:" field).
        std::string rest = line.substr(colon + 1);
        size_t second = rest.find(':');
        gCodeSubDir = Trim(second == std::string::npos ? rest : rest.substr(second + 1));
    }
}

} // namespace k7q
