// The binary image files and text dumps of the I2C screens.
#pragma once

#include "platform/files.h"

#include <cstdint>
#include <string>
#include <vector>

namespace k7q {

// The whole file for the EEPROM from its start (ReadFileForDevice): a file that would run past
// the device's end is measured, never read. Why it was not read is said: "File <name> Not
// found!", else the refusal with its length.
FileRead ReadEprFile(const std::string& file, std::string& bytes, const DeviceRoom& room);
// A file's length as the screens show it: a blank sign column, then the digits.
std::string EprFileLength(int64_t length);
// Written anew, whole or not at all (WriteFileBytes); the result names the reason it failed.
FileResult WriteEprFile(const std::string& file, const std::string& bytes);
// A name typed at a prompt that stays in the current directory.
bool PlainFileName(const std::string& name);

} // namespace k7q
