// The configuration file that names the code sub-directory, and the directory guard the
// program's file routines share.
#pragma once

#include "platform/files.h"

#include <string>
#include <vector>

namespace k7q {

// How a file routine speaks of a failure to read: Always; or Once, as the program's own reads
// do (at start-up and on every pass of the main menu): a failure of the path or the file
// already said since the file last read well is not said again.
enum class CfgSay { Always, Once };

// Makes the path current for one file routine and makes the previous directory current
// again when it is done. A routine name prefixes the messages.
class InDir {
public:
    InDir(const char* routine, const std::string& path, CfgSay say = CfgSay::Always);
    ~InDir();
    bool Ok() const { return ok_; }
    // The file's lines, read within limit. False (with the message) when the read brought
    // nothing: the file missing, not a plain file, refused or too long. Once it reads well, a
    // later failure of it is said again.
    bool ReadFileLines(const std::string& file, std::vector<std::string>& lines, int64_t limit) const;
    // For a save into a file that must be there: false (with the message) when it is missing
    // or not a plain file. One that cannot be read is there: the writer says why it keeps it.
    bool FileToReplace(const std::string& file) const;
    // The message names the file and the reason the write gave.
    void CannotWrite(const std::string& file, const FileResult& result) const;

private:
    // The message names the file and why the read (or the look) brought nothing.
    void CannotRead(const std::string& file, const FileRead& read) const;
    // Shows the text unless the failure it says (`why` of the file, "" for the path) was said.
    void Say(const std::string& file, const std::string& why, const std::string& text) const;
    const char* routine_;
    std::string path_;
    CfgSay say_;
    std::string old_;
    bool ok_ = false;
};

// A configuration directory that holds neither of the two files is named once, with the
// setting that names it, what to put there and the keys that make a parameter file; each
// file's own "File does not exist" then counts as said. Used at start-up.
void CheckConfigDir(const std::string& path, const std::string& cfgFile, const std::string& paramFile);

// The configuration holds one line.
constexpr int64_t kCodeSubDirFileMax = 16 << 10;

// Mode 1 writes only into a file that already exists; any other mode creates it.
void SaveCodeSubDir(const std::string& path, const std::string& file, int mode);
void GetCodeSubDir(const std::string& path, const std::string& file, CfgSay say = CfgSay::Always);

} // namespace k7q
