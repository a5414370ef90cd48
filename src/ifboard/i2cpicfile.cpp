/*
 * Wraps the platform file calls for EEPROM images: reading shows its own failure message, while
 * writing only hands back the result.
 */
#include "ifboard/i2cpicfile.h"

#include "platform/files.h"
#include "ui/msgline.h"

namespace k7q {

FileRead ReadEprFile(const std::string& file, std::string& bytes, const DeviceRoom& room) {
    const FileRead r = ReadFileForDevice(file, bytes, room);
    if (r.status == FileRead::Status::NoFile)
        ErrMsg("File " + file + " Not found!");
    else if (!r)
        ErrMsg("I2C EEPR - " + FileRefusal(file, r));
    return r;
}

std::string EprFileLength(int64_t length) {
    return " " + std::to_string(length);
}

FileResult WriteEprFile(const std::string& file, const std::string& bytes) {
    return WriteFileBytes(file, bytes);
}

bool PlainFileName(const std::string& name) {
    // Separators are refused, and so is ".." anywhere: "a..b" fails too, while "a.b" or a name
    // with spaces passes.
    return !name.empty() && name.find_first_of("/\\:*?\"<>|;&$`") == std::string::npos &&
           name.find("..") == std::string::npos && name != ".";
}

} // namespace k7q
