// The binary image files and text dumps of the I2C screens.
#pragma once

#include "platform/files.h"

#include <cstdint>
#include <string>
#include <vector>

namespace k7q {

// The whole file when it holds at most limit bytes (ReadFileBytes); NoFile when there is no
// such plain file.
FileRead ReadEprFile(const std::string& file, std::string& bytes, int64_t limit);
// A file's length as the screens show it: a blank sign column, then the digits.
std::string EprFileLength(int64_t length);
// Written anew, whole or not at all (WriteFileBytes); the result names the reason it failed.
FileResult WriteEprFile(const std::string& file, const std::string& bytes);
// A name typed at a prompt that stays in the current directory.
bool PlainFileName(const std::string& name);

} // namespace k7q
