// The binary image files and text dumps of the I2C screens.
#pragma once

#include "platform/files.h"

#include <string>
#include <vector>

namespace k7q {

// The whole file; false when there is no such plain file.
bool ReadEprFile(const std::string& file, std::string& bytes);
// Written anew, whole or not at all (WriteFileBytes); the result names the reason it failed.
FileResult WriteEprFile(const std::string& file, const std::string& bytes);
// A name typed at a prompt that stays in the current directory.
bool PlainFileName(const std::string& name);

} // namespace k7q
