// Files and directories, with the program's DOS-style names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace k7q {

// "\PIC\x.hex" and "C:\dir" become native paths: backslashes turn into '/'.
std::string NativePath(const std::string& path);
// Makes a directory current; false when it does not exist or cannot be entered.
bool ChDir(const std::string& dir);
std::string CurDir();
bool DirExists(const std::string& dir);
// Finds a file without regard to the case of its name (the last path component, and
// each directory on the way). Returns the path as found, or "" when there is none.
std::string FindFileCI(const std::string& path);
// True when a plain file of that name exists. Directories, hidden files (a name starting
// with ".") and names with wildcards never count, as the program expects of the check it
// makes before every file read.
bool FileExists(const std::string& path);

// The program's file attributes. On Linux a directory has Directory, a name starting with
// "." is Hidden and a file its owner may not write is ReadOnly; nothing is System or Volume.
namespace fattr {
constexpr int ReadOnly = 0x01, Hidden = 0x02, System = 0x04, Volume = 0x08, Directory = 0x10, Archive = 0x20;
}

struct DirEntry {
    std::string name; // without path
    int attr = 0;
};

// True when the name matches a wildcard pattern ("*" and "?"), without regard to case.
// As the program's patterns expect, "x.*" also matches "x" and "*." matches only names
// without a ".".
bool WildcardMatch(const std::string& pattern, const std::string& name);
// Lists the directory of the pattern (the current one when it has none) with the names
// that match its last component. An entry with an attribute outside the mask is skipped
// (Archive always passes). "." and ".." are listed below the root. Only directories and
// plain files are listed: devices, pipes and sockets never reach a file list.
std::vector<DirEntry> ListDir(const std::string& pattern, int attrMask);
// Creates one directory; false when it exists already or cannot be made.
bool MakeDir(const std::string& dir);

// Reads a text file's lines, ended by LF, CR LF or CR; false when it cannot be opened.
bool ReadLines(const std::string& path, std::vector<std::string>& lines);
// Writes lines with CR LF through a temporary file renamed into place, so a crash never
// leaves half a file. False when the file cannot be written or is read-only (its owner
// may not write it); a replaced file keeps its permissions. A symbolic link is written
// through to its target and stays a link. In a directory that cannot take the temporary
// file, a writable file is rewritten in place and its old content put back on failure.
bool WriteLinesAtomic(const std::string& path, const std::vector<std::string>& lines);
// A whole file's bytes, its name found without regard to case; false when it cannot be read.
bool ReadFileBytes(const std::string& file, std::string& bytes);
// Writes bytes through a temporary file renamed into place (an existing file of the name,
// found without regard to case, is replaced), so a failed save never leaves half a file.
bool WriteFileBytes(const std::string& file, std::string_view bytes);

} // namespace k7q
