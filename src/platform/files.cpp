#include "platform/files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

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

std::string Fold(std::string_view name) {
    std::string out(name);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool SameStamp(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// For tests: the reports a file system that does not report others' changes would not give.
bool (*gLostReport)(const std::string& name) = nullptr;

// The names of the directories a name was looked for in without regard to case, each listed
// once and then kept as the system reports every name made, removed or moved in it: beside a
// run's many thousand frames, a save of a new name looks its twins up instead of listing the
// directory. The directory's times are taken after every change the program sees in it, its
// own saves and the changes reported; times that differ from them at a look mean a change
// nobody reported (a network or user-space file system changed from elsewhere), and the
// directory is listed again. A directory the system cannot watch is listed at every look.
class NameIndex {
public:
    NameIndex() = default;
    NameIndex(const NameIndex&) = delete;
    NameIndex& operator=(const NameIndex&) = delete;
    ~NameIndex() {
        for (Dir& d : dirs_) ::close(d.fd);
        if (fd_ >= 0) ::close(fd_);
    }

    // The entry of dir whose name equals name without regard to case; "" when there is none
    // or the directory cannot be read.
    std::string Find(const std::string& dir, const std::string& name) {
        Drain();
        struct stat st {};
        if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
        Dir* d = Known(st);
        if (d != nullptr && !SameTimes(*d, st)) {
            Forget(*d);
            d = nullptr;
        }
        if (d == nullptr) d = List(dir, st);
        if (d == nullptr) return Scan(dir, name);
        d->used = ++clock_;
        const auto it = d->names.find(Fold(name));
        return it == d->names.end() || it->second.empty() ? "" : it->second.front();
    }

    // Takes in every change reported since the last look, and then the times of each
    // directory changed: a save of the program's own is taken in at once, before any change
    // from elsewhere can pass for part of it.
    void Drain() {
        // A child process shares the parent's queue of reports: it takes none of them (the
        // parent would miss them) and starts afresh with its own.
        if (pid_ != ::getpid()) {
            for (Dir& d : dirs_) ::close(d.fd);
            if (fd_ >= 0) ::close(fd_);
            fd_ = -1;
            dirs_.clear();
            pid_ = ::getpid();
        }
        if (fd_ < 0) return;
        std::vector<int> changed;
        alignas(inotify_event) char buf[16 * 1024];
        for (;;) {
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) {
                if (n < 0 && errno == EINTR) continue;
                break;
            }
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                if (e->mask & IN_Q_OVERFLOW) {
                    // Changes were lost: every listing is taken anew.
                    while (!dirs_.empty()) Forget(dirs_.back());
                    continue;
                }
                const auto d =
                    std::find_if(dirs_.begin(), dirs_.end(), [&](const Dir& x) { return x.wd == e->wd; });
                if (d == dirs_.end()) continue;
                if (e->mask & (IN_DELETE_SELF | IN_IGNORED | IN_UNMOUNT)) {
                    Forget(*d);
                    continue;
                }
                if (e->len == 0) continue;
                const std::string name(e->name);
                if (gLostReport != nullptr && gLostReport(name)) continue;
                if (e->mask & (IN_CREATE | IN_MOVED_TO)) Add(*d, name);
                if (e->mask & (IN_DELETE | IN_MOVED_FROM)) Remove(*d, name);
                changed.push_back(d->wd);
            }
        }
        for (Dir& d : dirs_) {
            if (std::find(changed.begin(), changed.end(), d.wd) == changed.end()) continue;
            struct stat st {};
            if (::fstat(d.fd, &st) == 0) {
                d.mtime = st.st_mtim;
                d.ctime = st.st_ctim;
            }
        }
    }

private:
    struct Dir {
        int wd = -1;
        int fd = -1; // the directory itself, for its times whatever its name is now
        dev_t dev = 0;
        ino_t ino = 0;
        // Taken after the last change the program saw in it.
        timespec mtime{}, ctime{};
        uint64_t used = 0;
        std::unordered_map<std::string, std::vector<std::string>> names; // by folded name
    };
    // Enough for the directories one screen works in; each holds a watch of the system's.
    static constexpr size_t kMaxDirs = 16;

    static bool SameTimes(const Dir& d, const struct stat& st) {
        return SameStamp(d.mtime, st.st_mtim) && SameStamp(d.ctime, st.st_ctim);
    }

    // The one entry, found by a listing, or "".
    static std::string Scan(const std::string& dir, const std::string& name) {
        std::string found;
        ForEachName(dir, [&](const char* entry) {
            if (found.empty() && EqualNoCase(entry, name)) found = entry;
        });
        return found;
    }

    template <class F> static bool ForEachName(const std::string& dir, F f) {
        DIR* d = ::opendir(dir.c_str());
        if (d == nullptr) return false;
        while (const dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) f(e->d_name);
        ::closedir(d);
        return true;
    }

    static bool EqualNoCase(std::string_view a, std::string_view b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) ==
                          std::tolower(static_cast<unsigned char>(y));
               });
    }

    Dir* Known(const struct stat& st) {
        for (Dir& d : dirs_)
            if (d.dev == st.st_dev && d.ino == st.st_ino) return &d;
        return nullptr;
    }

    // Lists a directory under a watch set first, so that no change made meanwhile is lost;
    // nullptr when the system cannot watch it.
    Dir* List(const std::string& dir, const struct stat& st) {
        if (fd_ < 0) fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0) return nullptr;
        if (dirs_.size() >= kMaxDirs)
            Forget(*std::min_element(dirs_.begin(), dirs_.end(),
                                     [](const Dir& a, const Dir& b) { return a.used < b.used; }));
        const int wd = ::inotify_add_watch(fd_, dir.c_str(),
                                           IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                               IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
        if (wd < 0) return nullptr;
        Dir d;
        d.wd = wd;
        d.dev = st.st_dev;
        d.ino = st.st_ino;
        d.fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        // The watch stands on what the name leads to now: the directory stated, or the
        // listing belongs to no entry. Its times are taken before the listing: a change made
        // while it is listed leaves them behind, and the next look lists it again.
        struct stat now {};
        if (d.fd < 0 || ::fstat(d.fd, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino ||
            !ForEachName(dir, [&](const char* entry) { Add(d, entry); })) {
            if (d.fd >= 0) ::close(d.fd);
            ::inotify_rm_watch(fd_, wd);
            return nullptr;
        }
        d.mtime = now.st_mtim;
        d.ctime = now.st_ctim;
        dirs_.push_back(std::move(d));
        return &dirs_.back();
    }

    static void Add(Dir& d, const std::string& name) {
        auto& same = d.names[Fold(name)];
        if (std::find(same.begin(), same.end(), name) == same.end()) same.push_back(name);
    }

    static void Remove(Dir& d, const std::string& name) {
        const auto it = d.names.find(Fold(name));
        if (it == d.names.end()) return;
        std::erase(it->second, name);
        if (it->second.empty()) d.names.erase(it);
    }

    void Forget(Dir& d) {
        if (d.wd >= 0) ::inotify_rm_watch(fd_, d.wd);
        const int wd = d.wd;
        ::close(d.fd);
        std::erase_if(dirs_, [&](const Dir& x) { return x.wd == wd; });
    }

    int fd_ = -1;
    pid_t pid_ = ::getpid();
    std::vector<Dir> dirs_;
    uint64_t clock_ = 0;
};

NameIndex& Names() {
    static NameIndex index;
    return index;
}

// A name the program made, removed or moved: its report is taken in now, with the times it
// leaves, before a change from elsewhere can pass for part of it.
void SawOwnChange() {
    Names().Drain();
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
        const std::string found = Names().Find(out.empty() ? "." : out.string(), name);
        if (found.empty()) return "";
        out /= found;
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

void SetLostNameReports(bool (*lost)(const std::string& name)) {
    gLostReport = lost;
}

// ---- Reading -----------------------------------------------------------------------

namespace {

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISSOCK(mode)) return "a socket";
    return "a device";
}

// Opens a plain file for reading: the fd, or -1 with r saying why. Only what was stated a
// plain file is opened, and without waiting, so a pipe or a device swapped in meanwhile
// cannot hold the program either.
int OpenPlain(const std::string& path, FileRead& r, struct stat& st) {
    r = FileRead{};
    r.error = ENOENT;
    if (path.empty()) return -1;
    if (::stat(path.c_str(), &st) != 0) {
        r.error = errno;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        r.status = FileRead::Status::NotPlain;
        r.error = 0;
        r.kind = KindOf(st.st_mode);
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        r.error = errno;
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (S_ISREG(st.st_mode)) {
            r.error = errno;
        } else {
            r.status = FileRead::Status::NotPlain;
            r.error = 0;
            r.kind = KindOf(st.st_mode);
        }
        ::close(fd);
        return -1;
    }
    r.error = 0;
    r.length = st.st_size;
    return fd;
}

// Whether FileExists would count a file of that name at all: not hidden, no wildcards.
bool CountedName(const std::string& file) {
    const std::string name = fs::path(NativePath(file)).filename().string();
    return !name.empty() && name[0] != '.' && name.find_first_of("*?") == std::string::npos;
}

// The same for a name the program reads: found without regard to case, and no file when
// FileExists would not count it.
int OpenToRead(const std::string& file, FileRead& r, struct stat& st) {
    if (!CountedName(file)) {
        r = FileRead{};
        r.error = ENOENT;
        return -1;
    }
    return OpenPlain(FindFileCI(file), r, st);
}

// Reads on from fd into buf: the count, 0 at the end, or -errno.
ssize_t ReadSome(int fd, char* buf, size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, buf, size);
        if (n >= 0) return n;
        if (errno != EINTR) return -errno;
    }
}

// The rest of an opened file into bytes, within r.limit; closes fd.
void ReadOpened(int fd, FileRead& r, std::string& bytes) {
    if (r.length > r.limit) {
        ::close(fd);
        r.status = FileRead::Status::TooLong;
        return;
    }
    try {
        bytes.reserve(static_cast<size_t>(r.length));
        std::array<char, 64 * 1024> buf{};
        for (;;) {
            const ssize_t n = ReadSome(fd, buf.data(), buf.size());
            if (n <= 0) {
                r.error = static_cast<int>(-n);
                break;
            }
            // Grown while it is read: judged by what it holds now.
            if (n > r.limit - static_cast<int64_t>(bytes.size())) {
                r.length = static_cast<int64_t>(bytes.size()) + n;
                r.status = FileRead::Status::TooLong;
                break;
            }
            bytes.append(buf.data(), static_cast<size_t>(n));
        }
        if (r.status != FileRead::Status::TooLong) {
            r.status = r.error == 0 ? FileRead::Status::Read : FileRead::Status::Failed;
            r.length = static_cast<int64_t>(bytes.size());
        }
    } catch (const std::bad_alloc&) {
        r.status = FileRead::Status::NoMemory;
    } catch (const std::length_error&) {
        r.status = FileRead::Status::NoMemory;
    }
    ::close(fd);
    if (!r) bytes = std::string();
}

// Splits text into lines ended by CR LF, LF or a lone CR (files saved by old editors), as
// far as maxLines; false when a line is longer than lineLimit, at line `line`.
bool SplitLines(std::string_view text, std::vector<std::string>& lines, size_t maxLines, int64_t lineLimit,
                int64_t& line) {
    size_t at = 0;
    while (at < text.size() && lines.size() < maxLines) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        if (static_cast<int64_t>(end - at) > lineLimit) {
            line = static_cast<int64_t>(lines.size()) + 1;
            return false;
        }
        lines.emplace_back(text.substr(at, end - at));
        at = end;
        if (at < text.size()) at += text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    }
    return true;
}

std::string HexText(int64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(v));
    return buf;
}

} // namespace

std::string SizeText(int64_t bytes) {
    constexpr int64_t kKiB = 1 << 10, kMiB = 1 << 20, kGiB = 1 << 30;
    if (bytes > 0 && bytes % kGiB == 0) return std::to_string(bytes / kGiB) + " GiB";
    if (bytes > 0 && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    if (bytes > 0 && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
    return std::to_string(bytes) + " bytes";
}

std::string FileReadWhy(const FileRead& r) {
    using S = FileRead::Status;
    const std::string bytes = std::to_string(r.length) + " bytes";
    // A bound or a device's room before its noun: "the 8 KiB EEPROM", "the 300-byte EEPROM".
    auto size = [](int64_t z) {
        const std::string t = SizeText(z);
        return t.ends_with(" bytes") ? t.substr(0, t.size() - 6) + "-byte " : t + " ";
    };
    switch (r.status) {
    case S::Read:
        return "";
    case S::NoFile:
        return r.error == 0 || r.error == ENOENT ? "not found" : std::strerror(r.error);
    case S::NotPlain:
        return "not a plain file (" + r.kind + ")";
    case S::TooLong:
        // No start is told when it is the device's first byte.
        if (!r.device.empty()) {
            return bytes + (r.start == 0 ? "" : " from 0x" + HexText(r.start)) + " run past the " +
                   size(r.deviceSize) + r.device;
        }
        return bytes + ", over the " + size(r.limit) + "limit";
    case S::LongLine:
        return "line " + std::to_string(r.line) + " over " + size(r.limit) + "(" + bytes + " in the file)";
    case S::NoMemory:
        return bytes + ", no memory to read them";
    case S::Failed:
        return std::string("cannot be read (") + std::strerror(r.error != 0 ? r.error : EIO) + ")";
    }
    return "cannot be read";
}

std::string FileRefusal(const std::string& file, const FileRead& r) {
    return r ? "" : file + ": " + FileReadWhy(r);
}

FileRead LookAtFile(const std::string& file) {
    FileRead r;
    r.error = ENOENT;
    if (!CountedName(file)) return r;
    const std::string path = FindFileCI(file);
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return r;
    r.error = 0;
    if (S_ISREG(st.st_mode)) {
        r.status = FileRead::Status::Read;
        r.length = st.st_size;
    } else {
        r.status = FileRead::Status::NotPlain;
        r.kind = KindOf(st.st_mode);
    }
    return r;
}

FileRead ReadFileBytes(const std::string& file, std::string& bytes, int64_t limit) {
    bytes.clear();
    FileRead r;
    struct stat st {};
    const int fd = OpenToRead(file, r, st);
    r.limit = limit;
    if (fd < 0) return r;
    ReadOpened(fd, r, bytes);
    return r;
}

FileRead ReadLines(const std::string& path, std::vector<std::string>& lines, int64_t limit) {
    std::string text;
    FileRead r = ReadFileBytes(path, text, limit);
    lines.clear();
    if (!r) return r;
    int64_t line = 0;
    try {
        SplitLines(text, lines, SIZE_MAX, INT64_MAX, line);
    } catch (const std::bad_alloc&) {
        lines = {};
        r.status = FileRead::Status::NoMemory;
    }
    return r;
}

FileRead ReadFirstLines(const std::string& path, std::vector<std::string>& lines, size_t maxLines,
                        int64_t lineLimit) {
    lines.clear();
    FileReader in;
    FileRead r = in.Open(path, INT64_MAX);
    if (!r) return r;
    // Only as much is read as the lines asked for need: the rest of the file is not.
    std::string text;
    std::array<char, 64 * 1024> buf{};
    bool more = true;
    while (more && lines.size() < maxLines) {
        const int64_t n = in.Read(buf.data(), buf.size());
        if (n < 0) {
            r.status = FileRead::Status::Failed;
            r.error = errno;
            break;
        }
        more = n > 0;
        text.append(buf.data(), static_cast<size_t>(n));
        // The lines ended so far; a CR at the end may be the first half of a CR LF, and the
        // line it ends waits with the open one for what follows.
        size_t upTo = text.size();
        if (more) {
            size_t last = text.find_last_of("\r\n");
            if (last != std::string::npos && last + 1 == text.size() && text[last] == '\r')
                last = last == 0 ? std::string::npos : text.find_last_of("\r\n", last - 1);
            upTo = last == std::string::npos ? 0 : last + 1;
        }
        int64_t line = 0;
        const bool split =
            SplitLines(std::string_view(text).substr(0, upTo), lines, maxLines, lineLimit, line);
        // The open line, with the CR that may end it.
        if (!split || (lines.size() < maxLines && static_cast<int64_t>(text.size() - upTo) > lineLimit + 1)) {
            r.status = FileRead::Status::LongLine;
            r.limit = lineLimit;
            r.line = split ? static_cast<int64_t>(lines.size()) + 1 : line;
            break;
        }
        text.erase(0, upTo);
    }
    if (!r) lines.clear();
    return r;
}

FileRead ReadFileForDevice(const std::string& file, std::string& bytes, const DeviceRoom& room) {
    const bool inside = room.start >= 0 && room.start <= room.size;
    // Nothing fits from a start outside the device, not even an empty file.
    FileRead r = ReadFileBytes(file, bytes, inside ? room.size - room.start : -1);
    r.device = room.device;
    r.deviceSize = room.size;
    r.start = room.start;
    return r;
}

FileReader::~FileReader() {
    if (fd_ >= 0) ::close(fd_);
}

FileRead FileReader::Open(const std::string& file, int64_t limit) {
    if (fd_ >= 0) ::close(fd_);
    FileRead r;
    struct stat st {};
    fd_ = OpenToRead(file, r, st);
    r.limit = limit;
    if (fd_ >= 0) r.status = FileRead::Status::Read;
    left_ = limit;
    return r;
}

int64_t FileReader::Read(char* buf, size_t size) {
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    const auto want = static_cast<size_t>(std::min<int64_t>(left_, static_cast<int64_t>(size)));
    size_t got = 0;
    while (got < want) {
        const ssize_t n = ReadSome(fd_, buf + got, want - got);
        if (n < 0) {
            errno = static_cast<int>(-n);
            return -1;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    left_ -= static_cast<int64_t>(got);
    return static_cast<int64_t>(got);
}

// ---- Writing -----------------------------------------------------------------------

namespace {

std::string Errno(int e) {
    return std::strerror(e);
}

// The file a name stands for: found without regard to case (a new name in a directory found
// so), then followed through links, so a dangling link gives the target it names.
bool ResolveTarget(const std::string& file, std::string& target, std::string& reason) {
    std::string p = FindFileCI(file);
    if (p.empty()) {
        p = NativePath(file);
        const fs::path native(p);
        if (native.has_parent_path()) {
            const std::string dir = FindFileCI(native.parent_path().string());
            if (!dir.empty()) p = (fs::path(dir) / native.filename()).string();
        }
    }
    if (p.empty() || fs::path(p).filename().empty()) {
        reason = "No file name";
        return false;
    }
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = p;
            return true;
        }
        std::error_code ec;
        fs::path to = fs::read_symlink(p, ec);
        if (ec) {
            reason = ec.message();
            return false;
        }
        if (to.is_relative()) to = fs::path(p).parent_path() / to;
        p = to.string();
    }
    reason = Errno(ELOOP);
    return false;
}

std::string DirOf(const std::string& path) {
    const fs::path dir = fs::path(path).parent_path();
    return dir.empty() ? "." : dir.string();
}

// Why a file may not be written, or "" when it may; `exists` and `st` tell what is there.
// The owner's mark counts whoever runs the program: a file marked read-only is kept.
std::string TargetRefusal(const std::string& path, bool devicesToo, bool& exists, struct stat& st) {
    exists = false;
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? "" : Errno(errno);
    exists = true;
    if (S_ISDIR(st.st_mode)) return Errno(EISDIR);
    if (!S_ISREG(st.st_mode) && !(devicesToo && S_ISCHR(st.st_mode))) return "Not a plain file";
    if ((st.st_mode & S_IWUSR) == 0) return "Read-only file";
    if (::access(path.c_str(), W_OK) != 0) return Errno(errno);
    return "";
}

// Why no new file may be made in a directory, or "" when one may. As for files, a directory
// marked read-only is kept whoever runs the program.
std::string DirRefusal(const std::string& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return Errno(errno);
    if ((st.st_mode & S_IWUSR) == 0) return "Read-only directory";
    if (::access(dir.c_str(), W_OK) != 0) return Errno(errno);
    return "";
}

constexpr size_t kTempSuffix = 6; // the characters mkostemp puts in place of "XXXXXX"
// Every temporary of the writer carries this before its suffix, and nothing else is ever
// cleared away: a technician's ".dump.bin.backup" is none of ours.
constexpr std::string_view kTempMark = ".k7qtmp~";

// What a new file's temporary is named before the suffix: "." + name + the mark, hidden so
// that a file left by a crash never shows in a file list. A name too long for that keeps its
// beginning and a hash of the whole name, so every name still has temporaries of its own.
std::string TempStem(const std::string& dir, const std::string& name) {
    long max = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    if (max <= 0) max = NAME_MAX;
    const size_t room = static_cast<size_t>(max) - 1 - kTempMark.size() - kTempSuffix;
    if (name.size() <= room) return "." + name + std::string(kTempMark);
    uint32_t mark = 2166136261u;
    for (const unsigned char c : name) mark = (mark ^ c) * 16777619u;
    char hex[10];
    std::snprintf(hex, sizeof hex, "~%08X", mark);
    return "." + name.substr(0, room - std::strlen(hex)) + hex + std::string(kTempMark);
}

bool IsOwnTemp(std::string_view name) {
    if (name.size() < 2 + kTempMark.size() + kTempSuffix || name[0] != '.') return false;
    const std::string_view suffix = name.substr(name.size() - kTempSuffix);
    return name.substr(name.size() - kTempSuffix - kTempMark.size(), kTempMark.size()) == kTempMark &&
           std::all_of(suffix.begin(), suffix.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A writer holds an exclusive lock on its temporary from its creation until it is renamed
// into place or dropped, whichever copy of the program it runs in; a killed writer's lock went
// with it. Only a temporary whose lock can be had is left over from a dead save. A file system
// without locks answers neither way, and then nothing is cleared.
bool RemoveIfDead(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool removed = false;
    struct stat held {};
    struct stat named {};
    // Still named so once the lock is ours: a writer that lost the race to us makes a new one.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(path.c_str(), &named) == 0 && SameFile(held, named))
        removed = ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

// Clears away the temporaries that killed saves left in a directory, once per directory and
// run: a directory of many thousand frames is listed once, not at every save. Temporaries
// left later in the run are cleared by the next run.
void SweepStaleTemps(const std::string& dir) {
    struct Swept {
        std::string path;
        dev_t dev;
        ino_t ino;
    };
    static std::vector<Swept> swept;
    struct stat st {};
    std::error_code ec;
    const std::string path = fs::absolute(dir, ec).lexically_normal().string();
    if (ec || ::stat(dir.c_str(), &st) != 0) return;
    for (const Swept& s : swept)
        if (s.path == path && s.dev == st.st_dev && s.ino == st.st_ino) return;
    swept.push_back({path, st.st_dev, st.st_ino});
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (IsOwnTemp(it->path().filename().string())) RemoveIfDead(it->path().string());
}

// A new temporary for a save, locked before anything is written to it. 0 and its name, or
// the errno.
int NewTemp(const std::string& dir, const std::string& stem, int& fd, std::string& name) {
    // A sweep of another copy may take a temporary between its creation and its lock; the
    // next one is made then. A few turns are more than any race gives.
    for (int turn = 0; turn < 8; ++turn) {
        name = dir + "/" + stem + "XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return errno;
        struct stat held {};
        struct stat named {};
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if ((locked || errno != EWOULDBLOCK) && ::fstat(fd, &held) == 0 &&
            ::lstat(name.c_str(), &named) == 0 && SameFile(held, named))
            return 0;
        ::close(fd);
        fd = -1;
    }
    return EAGAIN;
}

// 0, or the errno of the write that failed.
int WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

mode_t CurrentUmask() {
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
}

// A rename is kept through a crash only once its directory is on the disk too.
void SyncDir(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Rewrites a file in place, putting its old content back when the new one cannot be
// written in full: for a file in a directory that takes no new file.
FileResult RewriteInPlace(const std::string& path, std::string_view data) {
    // The old content is kept whole to be put back: a file too long for that is not touched.
    constexpr int64_t kKeepMax = int64_t{1} << 30;
    std::string before;
    FileRead r;
    struct stat st {};
    const int in = OpenPlain(path, r, st);
    if (in < 0) return {false, r.status == FileRead::Status::NotPlain ? "Not a plain file" : Errno(r.error)};
    r.limit = kKeepMax;
    ReadOpened(in, r, before);
    if (!r) return {false, FileReadWhy(r)};
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return {false, Errno(errno)};
    int e = ::ftruncate(fd, 0) != 0 ? errno : WriteAll(fd, data);
    if (e == 0 && ::fsync(fd) != 0) e = errno;
    if (e != 0 && ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, before) == 0)
        ::fsync(fd);
    if (::close(fd) != 0 && e == 0) e = errno;
    return e == 0 ? FileResult{} : FileResult{false, Errno(e)};
}

} // namespace

bool MakeDir(const std::string& dir) {
    std::string p = NativePath(dir);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    // As for files: a directory marked read-only gets no new entry, whoever runs the program.
    if (p.empty() || !DirRefusal(DirOf(p)).empty() || ::mkdir(p.c_str(), 0777) != 0) return false;
    SawOwnChange();
    return true;
}

FileWriter::~FileWriter() {
    Abandon();
}

FileResult FileWriter::Fail(const std::string& reason) {
    // A piece added to a log or an append is taken back, so the file ends as it was
    // before the piece.
    if (fd_ >= 0 && mode_ != Mode::Replace && regularEnd_ >= 0) {
        if (::ftruncate(fd_, regularEnd_) != 0) {
            // Nothing more can be done: the reason already says why the write failed.
        }
    }
    Abandon();
    failed_ = {false, reason};
    return failed_;
}

FileResult FileWriter::Open(const std::string& file, Mode mode) {
    Abandon();
    failed_ = {};
    mode_ = mode;
    std::string reason;
    if (!ResolveTarget(file, target_, reason)) return Fail(reason);
    bool exists = false;
    struct stat st {};
    reason = TargetRefusal(target_, mode != Mode::Replace, exists, st);
    if (!reason.empty()) return Fail(reason);
    const std::string dir = DirOf(target_);
    const std::string dirRefusal = DirRefusal(dir);
    if (!exists && !dirRefusal.empty()) return Fail(dirRefusal);
    if (mode == Mode::Replace) {
        if (!dirRefusal.empty()) {
            // No new file can be made beside it: it is rewritten in place at Commit.
            inPlace_ = true;
            return {};
        }
        SweepStaleTemps(dir);
        std::string name;
        if (const int e = NewTemp(dir, TempStem(dir, fs::path(target_).filename().string()), fd_, name))
            return Fail(Errno(e));
        tmp_ = name;
        const mode_t perms = exists ? st.st_mode & 07777 : 0666 & ~CurrentUmask();
        if (exists && ::fchown(fd_, st.st_uid, st.st_gid) != 0) {
            // Only the owner may be kept by whoever may change it; the permissions still are.
        }
        if (::fchmod(fd_, perms) != 0) return Fail(Errno(errno));
        return {};
    }
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == Mode::Log ? O_TRUNC : O_APPEND);
    fd_ = ::open(target_.c_str(), flags, 0666);
    if (fd_ < 0) return Fail(Errno(errno));
    if (!exists) SawOwnChange();
    struct stat now {};
    regularEnd_ = ::fstat(fd_, &now) == 0 && S_ISREG(now.st_mode) ? now.st_size : -1;
    return {};
}

FileResult FileWriter::Write(std::string_view bytes) {
    if (!failed_.ok) return failed_;
    if (!IsOpen()) return Fail(Errno(EBADF));
    if (inPlace_) {
        pending_.append(bytes);
        return {};
    }
    if (const int e = WriteAll(fd_, bytes)) return Fail(Errno(e));
    if (regularEnd_ >= 0) regularEnd_ += static_cast<int64_t>(bytes.size());
    return {};
}

FileResult FileWriter::Commit() {
    if (!failed_.ok) return failed_;
    if (inPlace_) {
        const FileResult r = RewriteInPlace(target_, pending_);
        Abandon();
        if (!r) failed_ = r;
        return r;
    }
    if (fd_ < 0) return Fail(Errno(EBADF));
    // Appended bytes are on the disk before the append counts, and a new file before it
    // takes the old one's place.
    if (regularEnd_ >= 0 || mode_ == Mode::Replace) {
        if (::fsync(fd_) != 0) return Fail(Errno(errno));
    }
    if (mode_ == Mode::Replace) {
        // Renamed while its lock is held, so that no sweep can take it on the way; its bytes
        // are on the disk already, so the close can add no failure of its own.
        if (std::rename(tmp_.c_str(), target_.c_str()) != 0) return Fail(Errno(errno));
        tmp_.clear();
        ::close(fd_);
        fd_ = -1;
        SawOwnChange();
        SyncDir(DirOf(target_));
        return {};
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return Fail(Errno(errno));
    return {};
}

void FileWriter::Abandon() {
    // The temporary goes while its lock is still held.
    if (!tmp_.empty() && ::unlink(tmp_.c_str()) == 0) SawOwnChange();
    tmp_.clear();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    inPlace_ = false;
    pending_.clear();
    regularEnd_ = -1;
}

FileResult WriteFileBytes(const std::string& file, std::string_view bytes) {
    FileWriter w;
    if (FileResult r = w.Open(file, FileWriter::Mode::Replace); !r) return r;
    if (FileResult r = w.Write(bytes); !r) return r;
    return w.Commit();
}

FileResult WriteLinesAtomic(const std::string& path, const std::vector<std::string>& lines) {
    std::string data;
    for (const auto& l : lines) data += l + "\r\n";
    return WriteFileBytes(path, data);
}

FileResult AppendFileBytes(const std::string& file, std::string_view bytes) {
    FileWriter w;
    if (FileResult r = w.Open(file, FileWriter::Mode::Append); !r) return r;
    if (FileResult r = w.Write(bytes); !r) return r;
    return w.Commit();
}

} // namespace k7q
