#include "ifboard/i2cpicfile.h"

#include "platform/files.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace k7q {

bool ReadEprFile(const std::string& file, std::string& bytes) {
    if (!FileExists(file)) return false;
    std::ifstream in(FindFileCI(file), std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool WriteEprFile(const std::string& file, const std::string& bytes) {
    std::string p = FindFileCI(file);
    if (p.empty()) p = NativePath(file);
    const std::string tmp = p + ".tmp~";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            out.close();
            std::remove(tmp.c_str());
            return false;
        }
    }
    if (std::rename(tmp.c_str(), p.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

bool PlainFileName(const std::string& name) {
    return !name.empty() && name.find_first_of("/\\:*?\"<>|;&$`") == std::string::npos &&
           name.find("..") == std::string::npos && name != ".";
}

} // namespace k7q
