// The file selector, the sub-directory selector and the name lists they share.
//
// Name lists are vectors used from index 1 (index 0 unused); their capacity is
// names.size() - 1 and the count of names in use is passed alongside.
#pragma once

#include "platform/files.h" // FileExists: a plain, visible file of exactly that name

#include <string>
#include <vector>

namespace k7q {

// Stands as the last name of a list whose directory holds more names than the list.
inline const std::string kTooMuchFiles = "ZZZZZZ_TOO_MUCH_FILES";
constexpr int kDirListSize = 300;
constexpr int kFileListSize = 2500;

// Mode 1: the sub-directories of the current directory (order 3). Other modes: the files
// "*." + ext (order 0 when ext is "*", else order 1). count includes the overflow marker.
void FillFileList(const std::string& ext, int mode, std::vector<std::string>& names, int& count);

// mode 1: choose a file to write (red title; Enter on a file asks before overwriting; Ins
// names a new file or makes a directory); 0: an existing file (blue); -1: as 0, magenta.
// Returns the file relative to the current directory, which the selector may change,
// and the key that ended it; an empty file with Esc. A key of "+" or "-" on entry with a
// mode of 0 or below steps to the next or previous file without a screen.
void FileSel(const std::string& title, const std::string& help, std::string& message, const std::string& ext,
             std::string& file, int mode, std::string& key, int& clsFirst);
// The same screen choosing a directory: Enter in the path pane returns the current one.
void DirSel(const std::string& title, const std::string& help, std::string& message, const std::string& ext,
            std::string& dir, int mode, std::string& key);
// Forgets the positions and pattern the selectors remember, as at the start of a run.
void ResetFileSelMemory();
// A sub-directory name of the current directory, or "" on Esc; never changes directory.
void SelSubDir(const std::string& title, const std::string& help, std::string& message, std::string& dir);

void ListDraw(const std::vector<std::string>& names, int row, int col, int width, int height, int count,
              int& top, int& cur, int focus);
void ListDrawCut(const std::vector<std::string>& names, int row, int col, int width, int height, int count,
                 int& top, int& cur, int focus, int cutLeft);
// Up, Down, PgUp, PgDn, Home, End move cur (and top with it) and leave key empty; any
// other key is left in key.
void ListNav(std::string& key, int height, int count, int& top, int& cur);
// Moves cur to the first name that does not sort before the prefix (case ignored).
void ListFind(const std::string& prefix, const std::vector<std::string>& names, int height, int count,
              int& top, int& cur);
// Sorts names[1..n]: order 0 by name, 1 by extension, base and trailing number, 2 by
// first word, its number and the rest, 3 directories ("." and ".." first).
void ShellSort(std::vector<std::string>& names, int n, int order);
void SortKeyExt(const std::string& name, std::string& base, std::string& num, std::string& ext);
void SortKeyNum(const std::string& line, std::string& word, std::string& num, std::string& rest);

void ListFiles(const std::string& ext, int width, int cutExt);
// A full-screen editor of lines[1..count].
void ListEdit(const std::string& title, std::vector<std::string>& lines, int& count, int& cur, int editable);

} // namespace k7q
