// The configuration file that names the code sub-directory, and the directory guard the
// program's file routines share.
#pragma once

#include "platform/files.h"

#include <string>

namespace k7q {

// Makes the path current for one file routine and makes the previous directory current
// again when it is done. A routine name prefixes the messages.
class InDir {
public:
    InDir(const char* routine, const std::string& path);
    ~InDir();
    bool Ok() const { return ok_; }
    // False (with the message) when the file is missing or not a plain file.
    bool FileThere(const std::string& file) const;
    // The message names the file and the reason the write gave.
    void CannotWrite(const std::string& file, const FileResult& result) const;
    // The message names the file and why the read brought nothing.
    void CannotRead(const std::string& file, const FileRead& read) const;

private:
    const char* routine_;
    std::string old_;
    bool ok_ = false;
};

// The configuration holds one line.
constexpr int64_t kCodeSubDirFileMax = 16 << 10;

// Mode 1 writes only into a file that already exists; any other mode creates it.
void SaveCodeSubDir(const std::string& path, const std::string& file, int mode);
void GetCodeSubDir(const std::string& path, const std::string& file);

} // namespace k7q
