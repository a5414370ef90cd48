#include "ui/cfgfile.h"

#include "platform/console.h"
#include "platform/files.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/textparse.h"

#include <algorithm>
#include <vector>

namespace k7q {

namespace {
const std::string kCodeSubDirKey = "@CODECSUBDIR:";

// What gCfgSaid holds of a failure: the path, the file ("" for the path itself), and why.
std::string SaidKey(const std::string& path, const std::string& file, const std::string& why) {
    return path + '\n' + file + '\n' + why;
}

void Unsay(const std::string& path, const std::string& file) {
    const std::string prefix = SaidKey(path, file, "");
    std::erase_if(gCfgSaid, [&](const std::string& k) { return k.starts_with(prefix); });
}

// The reason the file-missing message stands for.
const std::string kMissing = "missing";
} // namespace

InDir::InDir(const char* routine, const std::string& path, CfgSay say)
    : routine_(routine), path_(path), say_(say), old_(CurDir()) {
    ok_ = ChDir(path);
    if (!ok_)
        Say("", "path", std::string(routine_) + " - Path does not exist: " + path);
    else
        Unsay(path_, "");
}

InDir::~InDir() {
    if (ok_) ChDir(old_);
}

void InDir::Say(const std::string& file, const std::string& why, const std::string& text) const {
    const std::string key = SaidKey(path_, file, why);
    const bool said = std::find(gCfgSaid.begin(), gCfgSaid.end(), key) != gCfgSaid.end();
    if (said && say_ == CfgSay::Once) return;
    // A file fails one way at a time: the way it fails now is the one to remember.
    Unsay(path_, file);
    gCfgSaid.push_back(key);
    ErrMsg(text);
}

bool InDir::ReadFileLines(const std::string& file, std::vector<std::string>& lines, int64_t limit) const {
    if (const FileRead r = ReadLines(file, lines, limit); !r) {
        CannotRead(file, r);
        return false;
    }
    Unsay(path_, file);
    return true;
}

bool InDir::FileToReplace(const std::string& file) const {
    const FileRead r = LookAtFile(file);
    if (r || r.status == FileRead::Status::Unreadable) return true;
    CannotRead(file, r);
    return false;
}

void InDir::CannotWrite(const std::string& file, const FileResult& result) const {
    ErrMsg(std::string(routine_) + " - Cannot write file: " + file + result.Why());
}

void InDir::CannotRead(const std::string& file, const FileRead& read) const {
    if (read.status == FileRead::Status::NoFile)
        Say(file, kMissing, std::string(routine_) + " - File does not exist: " + file);
    else
        Say(file, FileReadWhy(read), std::string(routine_) + " - " + FileRefusal(file, read));
}

void CheckConfigDir(const std::string& path, const std::string& cfgFile, const std::string& paramFile) {
    auto missing = [&](const std::string& file) {
        return LookAtFile(path + "/" + file).status == FileRead::Status::NoFile;
    };
    if (!DirExists(path) || !missing(cfgFile) || !missing(paramFile)) return;
    // Both files and the setting that names the directory said whole: a long path loses its
    // beginning instead.
    const std::string label = "No " + cfgFile + ", " + paramFile + " in K7Q_CONFIG ";
    const size_t room = kMsgLineWidth > label.size() ? kMsgLineWidth - label.size() : 0;
    ErrMsg(room > 3 ? label + FitRow("", path, room) : FitRow(label, path, kMsgLineWidth));
    // Then how to fill it: the shipped files, or a parameter file the parameter menu's save
    // makes (the configuration file the program never makes).
    const size_t dot = paramFile.rfind('.');
    const std::string base = dot == std::string::npos ? paramFile : paramFile.substr(0, dot);
    ErrMsgNoBeep(("Copy data/config's there, or make " + paramFile + ": F9, S, Ins, " + base + ", Enter")
                     .substr(0, kMsgLineWidth));
    for (const std::string& file : {cfgFile, paramFile}) gCfgSaid.push_back(SaidKey(path, file, kMissing));
}

void SaveCodeSubDir(const std::string& path, const std::string& file, int mode) {
    InDir dir("SaveCodeSubDir", path);
    if (!dir.Ok()) return;
    if (mode == 1 && !dir.FileToReplace(file)) return;
    if (const FileResult r = WriteLinesAtomic(file, {"@CODECSUBDIR:Sz:" + gCodeSubDir}); !r)
        dir.CannotWrite(file, r);
}

void GetCodeSubDir(const std::string& path, const std::string& file, CfgSay say) {
    InDir dir("GetCodeSubDir", path, say);
    std::vector<std::string> lines;
    if (!dir.Ok() || !dir.ReadFileLines(file, lines, kCodeSubDirFileMax)) return;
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
