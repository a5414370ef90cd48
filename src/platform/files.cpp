#include "platform/files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace k7q {

std::string NativePath(const std::string& path) {
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    // A drive letter means nothing here; "C:/x" is taken as "/x".
    if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') p = p.substr(2);
    return p;
}

bool ChDir(const std::string& dir) {
    if (dir.empty()) return false;
    std::string p = FindFileCI(dir);
    if (p.empty()) p = NativePath(dir);
    return ::chdir(p.c_str()) == 0;
}

std::string CurDir() {
    std::error_code ec;
    return fs::current_path(ec).string();
}

bool DirExists(const std::string& dir) {
    std::error_code ec;
    std::string p = FindFileCI(dir);
    return !p.empty() && fs::is_directory(p, ec);
}

namespace {
bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}
} // namespace

std::string FindFileCI(const std::string& path) {
    std::error_code ec;
    std::string p = NativePath(path);
    if (p.empty()) return "";
    if (fs::exists(p, ec)) return p;
    fs::path in(p);
    fs::path out = in.is_absolute() ? fs::path("/") : fs::path();
    for (const auto& part : in.relative_path()) {
        std::string name = part.string();
        fs::path exact = out / name;
        if (name == "." || name == ".." || fs::exists(exact, ec)) {
            out = exact;
            continue;
        }
        fs::path dir = out.empty() ? fs::path(".") : out;
        bool found = false;
        for (const auto& e : fs::directory_iterator(dir, ec)) {
            if (EqualNoCase(e.path().filename().string(), name)) {
                out = out / e.path().filename();
                found = true;
                break;
            }
        }
        if (!found) return "";
    }
    return out.string();
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    std::string p = FindFileCI(path);
    return !p.empty() && fs::is_regular_file(p, ec);
}

bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
    std::string p = FindFileCI(path);
    if (p.empty()) return false;
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    lines.clear();
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return true;
}

bool WriteLinesAtomic(const std::string& path, const std::vector<std::string>& lines) {
    std::string p = FindFileCI(path);
    if (p.empty()) p = NativePath(path);
    std::string tmp = p + ".tmp~";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        for (const auto& l : lines) out << l << "\r\n";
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

} // namespace k7q
