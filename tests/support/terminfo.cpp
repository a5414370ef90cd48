#include "support/terminfo.h"

#include <curses.h>
#include <term.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace k7q::test {

namespace {
// The directories curses reads descriptions from, as its manual gives them.
std::vector<std::filesystem::path> TerminfoDirs() {
    std::vector<std::filesystem::path> dirs;
    if (const char* t = std::getenv("TERMINFO")) dirs.emplace_back(t);
    if (const char* home = std::getenv("HOME")) dirs.emplace_back(std::filesystem::path(home) / ".terminfo");
    if (const char* list = std::getenv("TERMINFO_DIRS")) {
        std::string all = list;
        for (size_t start = 0; start <= all.size();) {
            const size_t end = std::min(all.find(':', start), all.size());
            if (end > start) dirs.emplace_back(all.substr(start, end - start));
            start = end + 1;
        }
    }
    for (const char* d : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/usr/lib/terminfo"})
        dirs.emplace_back(d);
    return dirs;
}

std::string StringCap(const char* name) {
    const char* s = tigetstr(const_cast<char*>(name));
    return s && s != reinterpret_cast<char*>(-1) ? s : "";
}
} // namespace

std::vector<std::string> InstalledTermDescriptions() {
    std::vector<std::string> names;
    for (const auto& dir : TerminfoDirs()) {
        std::error_code ec;
        // Each description is a file under a directory named by its first letter (or its
        // code in hexadecimal).
        for (const auto& letter : std::filesystem::directory_iterator(dir, ec)) {
            std::error_code inner;
            if (!letter.is_directory(inner)) continue;
            for (const auto& file : std::filesystem::directory_iterator(letter.path(), inner))
                names.push_back(file.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

bool WithTermDescription(const std::string& name, const std::function<void(const std::vector<KeyCap>&)>& fn) {
    TERMINAL* before = cur_term;
    // Not a terminal: the set-up reads no size and changes no modes.
    const int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    int err = 0;
    const bool loaded = setupterm(name.c_str(), fd, &err) == OK;
    if (loaded) {
        std::vector<KeyCap> keys;
        auto add = [&keys](const char* cap) {
            if (cap[0] == 'k')
                if (std::string seq = StringCap(cap); !seq.empty()) keys.push_back({cap, seq});
        };
        for (int i = 0; strnames[i]; ++i) add(strnames[i]);
        // The extended names (kUP5, kDC3, ...): those of the strings come after the
        // booleans' and the numbers'.
        const TERMTYPE& type = cur_term->type;
        for (int i = 0; i < type.ext_Strings; ++i)
            add(type.ext_Names[type.ext_Booleans + type.ext_Numbers + i]);
        fn(keys);
        TERMINAL* ours = cur_term;
        set_curterm(before);
        del_curterm(ours);
    }
    if (fd >= 0) close(fd);
    return loaded;
}

} // namespace k7q::test
