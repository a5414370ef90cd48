// Paths and the name listing: native paths, the current directory, names found without
// regard to case, wildcard listings.
#include "platform/files.h"
#include "platform/files_internal.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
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
// For tests: the opens the system would refuse a user other than root.
int (*gRefusedOpen)(const std::string& path) = nullptr;

// Of case twins, the one taken: the first in byte order, whatever order the listing or the
// reports gave them in.
const std::string& Pick(const std::vector<std::string>& twins) {
    return *std::min_element(twins.begin(), twins.end());
}

// The names of the directories a name was looked for in without regard to case, each listed
// once and then kept as the system reports every name made, removed or moved in it: beside a
// run's many thousand frames, a save of a new name looks its twins up instead of listing the
// directory. The directory's times are taken after every change the program sees in it, its
// own saves and the changes reported; times that differ from them at a look mean a change
// nobody reported (a network or user-space file system changed from elsewhere), and the
// directory is listed again. A directory the system cannot watch is listed at every look.
// On a local file system the system reports every change made in a watched directory, whoever
// makes it: there a miss is taken from the index, as long as no report was lost since the
// listing (a lost one forgets every listing). Elsewhere the times cannot tell everything: a
// name made unreported just before a change the program sees is taken in with it. There a miss
// is confirmed in the directory's own listing, which costs a listing on a miss only.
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
    // (`error` ENOENT) or the directory cannot be read (`error` says why).
    std::string Find(const std::string& dir, const std::string& name, int& error) {
        error = ENOENT;
        Drain();
        struct stat st {};
        if (::stat(dir.c_str(), &st) != 0) {
            error = errno;
            return "";
        }
        if (!S_ISDIR(st.st_mode)) return "";
        Dir* d = Known(st);
        if (d != nullptr && !SameTimes(*d, st)) {
            Forget(*d);
            d = nullptr;
        }
        if (d == nullptr) d = List(dir, st);
        if (d != nullptr) {
            d->used = ++clock_;
            const auto it = d->names.find(Fold(name));
            if (it != d->names.end() && !it->second.empty()) return Pick(it->second);
            if (d->local && gLostReport == nullptr) return "";
        }
        const std::string found = Scan(dir, name, error);
        // The index missed a name made unreported: it is listed anew at the next look.
        if (!found.empty() && d != nullptr) Forget(*d);
        return found;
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

    // Before a change of the program's own in dir: a directory changed since its times were
    // taken was changed unreported, and that change must not pass for part of ours. It is
    // listed again at the next look.
    void BeforeChange(const std::string& dir) {
        Drain();
        struct stat st {};
        if (::stat(dir.c_str(), &st) != 0) return;
        if (Dir* d = Known(st); d != nullptr && !SameTimes(*d, st)) Forget(*d);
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
        // On a file system whose every change the system reports (see LocalFileSystem).
        bool local = false;
        std::unordered_map<std::string, std::vector<std::string>> names; // by folded name
    };
    // Enough for the directories one screen works in; each holds a watch of the system's.
    static constexpr size_t kMaxDirs = 16;

    // A file system that lives on this machine alone, so that every change to a watched
    // directory passes through this system and is reported, whoever makes it. Network and
    // user-space file systems, and any this list does not know, are not: changes made from
    // another host, or by the file system's own process, can go unreported.
    static bool LocalFileSystem(int fd) {
        struct statfs fs {};
        if (::fstatfs(fd, &fs) != 0) return false;
        constexpr unsigned long kLocal[] = {
            0xEF53,     // ext2, ext3, ext4
            0x58465342, // xfs
            0x9123683E, // btrfs
            0xF2F52010, // f2fs
            0x3153464A, // jfs
            0x52654973, // reiserfs
            0x3434,     // nilfs
            0x01021994, // tmpfs
            0x858458F6, // ramfs
            0x794C7630, // overlayfs (changes made through it)
            0x4D44,     // vfat
            0x2011BAB0, // exfat
        };
        const auto type = static_cast<unsigned long>(fs.f_type);
        return std::find(std::begin(kLocal), std::end(kLocal), type) != std::end(kLocal);
    }

    static bool SameTimes(const Dir& d, const struct stat& st) {
        return SameStamp(d.mtime, st.st_mtim) && SameStamp(d.ctime, st.st_ctim);
    }

    // The entry found by a listing, or "" with `error` ENOENT when the listing holds none,
    // else why the directory could not be listed.
    static std::string Scan(const std::string& dir, const std::string& name, int& error) {
        std::vector<std::string> twins;
        if (!ForEachName(dir, [&](const char* entry) {
                if (EqualNoCase(entry, name)) twins.emplace_back(entry);
            })) {
            error = errno;
            return "";
        }
        error = twins.empty() ? ENOENT : 0;
        return twins.empty() ? "" : Pick(twins);
    }

    // Calls f with each name of the directory; false (errno saying why) when it cannot be
    // listed.
    template <class F> static bool ForEachName(const std::string& dir, F f) {
        if (gRefusedOpen != nullptr) {
            if (const int e = gRefusedOpen(dir)) {
                errno = e;
                return false;
            }
        }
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
        d.local = LocalFileSystem(d.fd);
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

} // namespace

namespace files_detail {

// A name the program made, removed or moved: its report is taken in now, with the times it
// leaves, before a change from elsewhere can pass for part of it.
void SawOwnChange() {
    Names().Drain();
}

void BeforeOwnChange(const std::string& dir) {
    Names().BeforeChange(dir);
}

int RefusedOpen(const std::string& path) {
    return gRefusedOpen != nullptr ? gRefusedOpen(path) : 0;
}

// Whether a directory entry has the name: a link counts whatever it leads to (or does not).
bool HasEntry(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

// A symbolic link whose target is not there.
bool Dangling(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::stat(p.c_str(), &st) != 0 &&
           errno == ENOENT;
}

std::string FindName(const std::string& path, int& error) {
    error = ENOENT;
    std::string p = NativePath(path);
    if (p.empty()) return "";
    if (HasEntry(p)) {
        error = 0;
        return p;
    }
    fs::path in(p);
    fs::path out = in.is_absolute() ? fs::path("/") : fs::path();
    const fs::path rel = in.relative_path();
    for (auto part = rel.begin(); part != rel.end(); ++part) {
        std::string name = part->string();
        fs::path exact = out / name;
        if (name == "." || name == ".." || HasEntry(exact)) {
            out = exact;
            continue;
        }
        const std::string found = Names().Find(out.empty() ? "." : out.string(), name, error);
        if (found.empty()) {
            // Behind a directory's dangling link nothing can be looked for: the name is given
            // as written, and its reader says what the link lacks.
            if (error != ENOENT || out.empty() || !Dangling(out)) return "";
            for (; part != rel.end(); ++part) out /= *part;
            break;
        }
        out /= found;
    }
    error = 0;
    return out.string();
}

bool CountedName(const std::string& file) {
    const std::string name = fs::path(NativePath(file)).filename().string();
    return !name.empty() && name[0] != '.' && name.find_first_of("*?") == std::string::npos;
}

} // namespace files_detail

std::string FindFileCI(const std::string& path) {
    int error = 0;
    return files_detail::FindName(path, error);
}

bool FileExists(const std::string& path) {
    if (!files_detail::CountedName(path)) return false;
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

void SetRefusedOpens(int (*refuse)(const std::string& path)) {
    gRefusedOpen = refuse;
}

} // namespace k7q
