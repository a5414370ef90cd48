#include "platform/files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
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
    std::string native = NativePath(path);
    std::string name = fs::path(native).filename().string();
    if (name.empty() || name[0] == '.' || name.find_first_of("*?") != std::string::npos) return false;
    std::error_code ec;
    std::string p = FindFileCI(path);
    return !p.empty() && fs::is_regular_file(p, ec);
}

namespace {
bool GlobNoCase(const std::string& pat, const std::string& name) {
    auto low = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    size_t p = 0, n = 0, starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pat.size() && (pat[p] == '?' || (pat[p] != '*' && low(pat[p]) == low(name[n])))) {
            ++p;
            ++n;
        } else if (p < pat.size() && pat[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pat.size() && pat[p] == '*') ++p;
    return p == pat.size();
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
} // namespace

bool WildcardMatch(const std::string& pattern, const std::string& name) {
    if (GlobNoCase(pattern, name)) return true;
    if (EndsWith(pattern, ".*")) return GlobNoCase(pattern.substr(0, pattern.size() - 2), name);
    if (EndsWith(pattern, ".") && pattern.size() > 1 && name.find('.') == std::string::npos)
        return GlobNoCase(pattern.substr(0, pattern.size() - 1), name);
    return false;
}

std::vector<DirEntry> ListDir(const std::string& pattern, int attrMask) {
    std::vector<DirEntry> out;
    std::string native = NativePath(pattern);
    size_t slash = native.rfind('/');
    std::string dirPart = slash == std::string::npos ? "" : native.substr(0, slash + 1);
    std::string namePat = slash == std::string::npos ? native : native.substr(slash + 1);
    if (namePat.empty()) return out;
    std::string dir = ".";
    if (!dirPart.empty()) {
        dir = dirPart == "/" ? "/" : FindFileCI(dirPart.substr(0, dirPart.size() - 1));
        if (dir.empty()) return out;
    }
    const int skipIf = ~attrMask & ~fattr::Archive;
    auto add = [&](const std::string& name, int attr) {
        if ((attr & skipIf) == 0 && WildcardMatch(namePat, name)) out.push_back({name, attr});
    };
    std::error_code ec;
    fs::path canon = fs::weakly_canonical(fs::absolute(dir, ec), ec);
    if (canon != canon.root_path()) {
        add(".", fattr::Directory);
        add("..", fattr::Directory);
    }
    fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::error_code sec;
        fs::file_status st = it->status(sec); // follows links; a broken link is skipped
        int attr = 0;
        if (fs::is_directory(st))
            attr = fattr::Directory;
        else if (!fs::is_regular_file(st))
            continue;
        if (name[0] == '.') attr |= fattr::Hidden;
        if ((st.permissions() & fs::perms::owner_write) == fs::perms::none) attr |= fattr::ReadOnly;
        add(name, attr);
    }
    return out;
}

bool MakeDir(const std::string& dir) {
    std::string p = NativePath(dir);
    return !p.empty() && ::mkdir(p.c_str(), 0777) == 0;
}

bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
    std::string p = FindFileCI(path);
    if (p.empty()) return false;
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    lines.clear();
    // A line ends at CR LF, LF or a lone CR (files saved by old editors).
    std::string line;
    bool open = false;
    for (int c; (c = in.get()) != std::char_traits<char>::eof();) {
        if (c == '\r' || c == '\n') {
            if (c == '\r' && in.peek() == '\n') in.get();
            lines.push_back(std::move(line));
            line.clear();
            open = false;
        } else {
            line += static_cast<char>(c);
            open = true;
        }
    }
    if (open) lines.push_back(std::move(line));
    return true;
}

namespace {
bool WriteAll(const std::string& path, const std::string& data, bool trunc) {
    std::ofstream out(path, std::ios::binary | (trunc ? std::ios::trunc : std::ios::out));
    if (!out) return false;
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.flush();
    return static_cast<bool>(out);
}

bool DirWritable(const std::string& file) {
    fs::path dir = fs::path(file).parent_path();
    if (dir.empty()) dir = ".";
    // The owner's mark counts as for files: a directory marked read-only is kept, whoever runs
    // the program.
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) != 0 && ::access(dir.c_str(), W_OK) == 0;
}
} // namespace

bool WriteLinesAtomic(const std::string& path, const std::vector<std::string>& lines) {
    std::string p = FindFileCI(path);
    if (p.empty()) p = NativePath(path);
    // A link is written through to its target, so it stays a link pointing at new content.
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(p, ec))) {
        fs::path target = fs::weakly_canonical(fs::path(p), ec);
        if (ec) return false;
        p = target.string();
    }
    // The rename would replace a read-only file behind its mark; refuse it as writing into it
    // would be refused, and give the replacement the permissions of the file it replaces.
    struct stat old {};
    const bool existed = ::stat(p.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    if (existed && (old.st_mode & S_IWUSR) == 0) return false;
    std::string data;
    for (const auto& l : lines) data += l + "\r\n";
    if (existed && !DirWritable(p)) {
        // No temporary file can be made beside it: rewrite the file in place and put the old
        // content back if the new one cannot be written in full.
        std::ifstream in(p, std::ios::binary);
        if (!in) return false;
        std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        if (WriteAll(p, data, true)) return true;
        WriteAll(p, before, true);
        return false;
    }
    std::string tmp = p + ".tmp~";
    if (!WriteAll(tmp, data, true)) {
        std::remove(tmp.c_str());
        return false;
    }
    if (existed) ::chmod(tmp.c_str(), old.st_mode & 07777);
    if (std::rename(tmp.c_str(), p.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

bool ReadFileBytes(const std::string& file, std::string& bytes) {
    std::ifstream in(FindFileCI(file), std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool WriteFileBytes(const std::string& file, std::string_view bytes) {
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

} // namespace k7q
