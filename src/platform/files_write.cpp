// The writing: every file the program writes, whole or not at all.
#include "platform/files.h"
#include "platform/files_internal.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace k7q {

using files_detail::BeforeOwnChange;
using files_detail::ReadOpened;
using files_detail::SawOwnChange;

namespace {

std::string Errno(int e) {
    return std::strerror(e);
}

// The file a name stands for: found without regard to case (a new name in a directory found
// so), then followed through links, so a dangling link gives the target it names.
// A directory whose listing the system refuses leaves the name's twins unknown: nothing is
// made there beside a file of the name in another case, the save is refused with the reason.
// `found` is the name as found, before any link is followed.
bool ResolveTarget(const std::string& file, std::string& target, std::string& reason, std::string& found) {
    int error = 0;
    std::string p = files_detail::FindName(file, error);
    if (p.empty() && error != ENOENT) {
        reason = Errno(error);
        return false;
    }
    if (p.empty()) {
        p = NativePath(file);
        const fs::path native(p);
        if (native.has_parent_path()) {
            const std::string dir = files_detail::FindName(native.parent_path().string(), error);
            if (dir.empty() && error != ENOENT) {
                reason = Errno(error);
                return false;
            }
            if (!dir.empty()) p = (fs::path(dir) / native.filename()).string();
        }
    }
    if (p.empty() || fs::path(p).filename().empty()) {
        reason = "No file name";
        return false;
    }
    found = p;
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

// Why a file is not written over: the program tried to read it and could not.
constexpr const char* kNotReadReason = "Not read, kept as it is";
// Why a file is not rewritten in place: another program holds it longer than a save takes.
constexpr const char* kHeldReason = "Held by another program";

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
    BeforeOwnChange(DirOf(path));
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
        if (IsOwnTemp(it->path().filename().string()) && RemoveIfDead(it->path().string())) SawOwnChange();
}

// A new temporary for a save, locked before anything is written to it. 0 and its name, or
// the errno.
int NewTemp(const std::string& dir, const std::string& stem, int& fd, std::string& name) {
    // A sweep of another copy may take a temporary between its creation and its lock; the
    // next one is made then. A few turns are more than any race gives.
    for (int turn = 0; turn < 8; ++turn) {
        name = dir + "/" + stem + "XXXXXX";
        BeforeOwnChange(dir);
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return errno;
        SawOwnChange();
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
// written in full: for a file in a directory that takes no new file. No temporary can stand
// beside it, so the file is held under an exclusive lock from before its old content is read
// until the new one is on the disk: no copy of the program reads it, or rewrites it, half
// done. A save killed meanwhile can leave it cut short all the same.
FileResult RewriteInPlace(const std::string& path, std::string_view data) {
    // The old content is kept whole to be put back: a file too long for that is not touched.
    constexpr int64_t kKeepMax = int64_t{1} << 30;
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {false, Errno(errno)};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {false, "Not a plain file"};
    }
    if (files_detail::LockFile(fd, LOCK_EX, path) != 0) {
        ::close(fd);
        return {false, kHeldReason};
    }
    // Read through a second descriptor of the same opening, which the read closes: the lock
    // stays with the first.
    std::string before;
    FileRead r;
    r.length = st.st_size;
    r.limit = kKeepMax;
    const int copy = ::dup(fd);
    if (copy < 0) {
        const int e = errno;
        ::close(fd);
        return {false, Errno(e)};
    }
    ReadOpened(copy, r, before);
    if (!r) {
        ::close(fd);
        return {false, FileReadWhy(r)};
    }
    int e = ::ftruncate(fd, 0) != 0 ? errno : ::lseek(fd, 0, SEEK_SET) != 0 ? errno : WriteAll(fd, data);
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
    if (p.empty() || !DirRefusal(DirOf(p)).empty()) return false;
    BeforeOwnChange(DirOf(p));
    if (::mkdir(p.c_str(), 0777) != 0) return false;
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
    std::string found;
    if (!ResolveTarget(file, target_, reason, found)) return Fail(reason);
    bool exists = false;
    struct stat st {};
    reason = TargetRefusal(target_, mode != Mode::Replace, exists, st);
    if (!reason.empty()) return Fail(reason);
    // What the program holds is not what the file holds: replaced, the file would be lost.
    // An append leaves its bytes as they are.
    if (exists && mode != Mode::Append && files_detail::NotRead(target_)) return Fail(kNotReadReason);
    // Nor is a target made behind a dangling link the program tried to read: the file it
    // stands for may be on a share not mounted, over whose empty mount point it would go.
    if (!exists && mode != Mode::Append && found != target_ && files_detail::NotRead(found))
        return Fail(kNotReadReason);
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
    if (!exists) BeforeOwnChange(dir);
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
        BeforeOwnChange(DirOf(target_));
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
    if (!tmp_.empty()) BeforeOwnChange(DirOf(tmp_));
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

FileResult WriteNewFileBytes(const std::string& file, std::string_view bytes, bool& taken) {
    taken = false;
    int error = 0;
    // Taken already by an entry of the name in any case. A name found only as written,
    // behind a folder's dangling link, is no entry: the directory it would go into is not
    // there, and no other number would find one either.
    const std::string found = files_detail::FindName(file, error);
    if (!found.empty() && files_detail::HasEntry(found)) {
        taken = true;
        return {false, Errno(EEXIST)};
    }
    if (found.empty() && error != ENOENT) return {false, Errno(error)};
    std::string target = NativePath(file);
    const fs::path native(target);
    if (native.filename().empty()) return {false, "No file name"};
    if (native.has_parent_path()) {
        const std::string dir = files_detail::FindName(native.parent_path().string(), error);
        if (dir.empty()) return {false, Errno(error)};
        target = (fs::path(dir) / native.filename()).string();
    }
    const std::string dir = DirOf(target);
    if (const std::string refusal = DirRefusal(dir); !refusal.empty()) return {false, refusal};
    SweepStaleTemps(dir);
    int fd = -1;
    std::string tmp;
    if (const int e = NewTemp(dir, TempStem(dir, native.filename().string()), fd, tmp))
        return {false, Errno(e)};
    auto drop = [&](int e) {
        BeforeOwnChange(dir);
        if (::unlink(tmp.c_str()) == 0) SawOwnChange();
        ::close(fd);
        return FileResult{false, Errno(e)};
    };
    int e = ::fchmod(fd, 0666 & ~CurrentUmask()) != 0 ? errno : WriteAll(fd, bytes);
    if (e == 0 && ::fsync(fd) != 0) e = errno;
    if (e != 0) return drop(e);
    // The name is taken only where no entry has it, as the system itself decides: another
    // copy of the program taking it meanwhile is never written over. A file system that moves
    // no name that way still links one.
    BeforeOwnChange(dir);
    if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        SawOwnChange();
        ::close(fd);
        SyncDir(dir);
        return {};
    }
    e = errno;
    if (e == EINVAL || e == ENOSYS || e == ENOTSUP) e = ::link(tmp.c_str(), target.c_str()) == 0 ? 0 : errno;
    if (e == EEXIST) taken = true;
    if (e != 0) return drop(e);
    SawOwnChange();
    drop(0);
    SyncDir(dir);
    return {};
}

FileResult AppendFileBytes(const std::string& file, std::string_view bytes) {
    FileWriter w;
    if (FileResult r = w.Open(file, FileWriter::Mode::Append); !r) return r;
    if (FileResult r = w.Write(bytes); !r) return r;
    return w.Commit();
}

} // namespace k7q
