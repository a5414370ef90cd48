#include "ifboard/i2cpicfile.h"

#include "platform/files.h"

namespace k7q {

FileRead ReadEprFile(const std::string& file, std::string& bytes, int64_t limit) {
    bytes.clear();
    return FileExists(file) ? ReadFileBytes(file, bytes, limit) : FileRead{};
}

std::string EprFileLength(int64_t length) {
    return " " + std::to_string(length);
}

FileResult WriteEprFile(const std::string& file, const std::string& bytes) {
    return WriteFileBytes(file, bytes);
}

bool PlainFileName(const std::string& name) {
    return !name.empty() && name.find_first_of("/\\:*?\"<>|;&$`") == std::string::npos &&
           name.find("..") == std::string::npos && name != ".";
}

} // namespace k7q
