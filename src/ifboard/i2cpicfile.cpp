#include "ifboard/i2cpicfile.h"

#include "platform/files.h"

namespace k7q {

bool ReadEprFile(const std::string& file, std::string& bytes) {
    return FileExists(file) && ReadFileBytes(file, bytes);
}

FileResult WriteEprFile(const std::string& file, const std::string& bytes) {
    return WriteFileBytes(file, bytes);
}

bool PlainFileName(const std::string& name) {
    return !name.empty() && name.find_first_of("/\\:*?\"<>|;&$`") == std::string::npos &&
           name.find("..") == std::string::npos && name != ".";
}

} // namespace k7q
