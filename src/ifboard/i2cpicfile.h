// The binary image files and text dumps of the I2C screens.
#pragma once

#include <string>
#include <vector>

namespace k7q {

// The whole file; false when there is no such plain file.
bool ReadEprFile(const std::string& file, std::string& bytes);
// Written through a temporary file renamed into place, so a failed save never leaves half
// a file; false when it could not be written.
bool WriteEprFile(const std::string& file, const std::string& bytes);
// A name typed at a prompt that stays in the current directory.
bool PlainFileName(const std::string& name);

} // namespace k7q
