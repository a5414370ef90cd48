// Files and directories, with the program's DOS-style names.
#pragma once

#include <string>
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
bool FileExists(const std::string& path);

// Reads a text file's lines, LF or CR LF; false when it cannot be opened.
bool ReadLines(const std::string& path, std::vector<std::string>& lines);
// Writes lines with CR LF through a temporary file renamed into place, so a crash never
// leaves half a file. False when the file cannot be written.
bool WriteLinesAtomic(const std::string& path, const std::vector<std::string>& lines);

} // namespace k7q
