// What the three parts of the file layer (names, reading, writing) share, and nothing else
// uses.
#pragma once

#include "platform/files.h"

#include <string>
#include <sys/stat.h>

namespace k7q::files_detail {

// A name the program made, removed or moved: its report is taken in now (files.cpp).
void SawOwnChange();
// Opens a plain file for reading: the fd, or -1 with r saying why (files_read.cpp).
int OpenPlain(const std::string& path, FileRead& r, struct stat& st);
// The rest of an opened file into bytes, within r.limit; closes fd (files_read.cpp).
void ReadOpened(int fd, FileRead& r, std::string& bytes);

} // namespace k7q::files_detail
