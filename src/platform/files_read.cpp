// The bounded reading: every file the program reads, opened and read within its bound.
#include "platform/console.h"
#include "platform/files.h"
#include "platform/files_internal.h"
#include "platform/time.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace k7q {

using files_detail::ReadOpened;

namespace {

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISSOCK(mode)) return "a socket";
    return "a device";
}

// No file of that name (or none the program counts).
FileRead NoSuchFile() {
    FileRead r;
    r.error = ENOENT;
    return r;
}

// A file that is there, or a directory on the way to it, that the system refused to open.
FileRead RefusedFile(int error) {
    FileRead r;
    r.status = error == ENOENT ? FileRead::Status::NoFile : FileRead::Status::Unreadable;
    r.error = error;
    return r;
}

// Something other than a plain file, of that mode.
FileRead NotPlainFile(mode_t mode) {
    FileRead r;
    r.status = FileRead::Status::NotPlain;
    r.kind = KindOf(mode);
    return r;
}

// Why a path that stat finds nothing under cannot be read. The name is missing only when no
// entry has it: a symbolic link, the file's own or a directory's on the way, whose target is
// not there (a share not mounted) is there all the same, and refused as a dangling link.
FileRead NothingUnder(const std::string& path) {
    fs::path at(path);
    for (;;) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) break;
            FileRead r = RefusedFile(EIO);
            r.error = ENOENT;
            if (at != fs::path(path)) r.link = at.filename().string();
            std::error_code ec;
            r.linkTo = fs::read_symlink(at, ec).string();
            return r;
        }
        if (errno != ENOENT || !at.has_relative_path() || !at.has_parent_path()) break;
        at = at.parent_path();
    }
    return RefusedFile(ENOENT);
}

// Opens a plain file for reading, holding a shared lock on it: the fd, or -1 with r saying
// why. Only what was stated a plain file is opened, and without waiting, so a pipe or a device
// swapped in meanwhile cannot hold the program either.
int OpenPlain(const std::string& path, FileRead& r, struct stat& st) {
    if (::stat(path.c_str(), &st) != 0) {
        r = errno == ENOENT ? NothingUnder(path) : RefusedFile(errno);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        r = NotPlainFile(st.st_mode);
        return -1;
    }
    if (const int e = files_detail::RefusedOpen(path)) {
        r = RefusedFile(e);
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        r = RefusedFile(errno);
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        r = S_ISREG(st.st_mode) ? RefusedFile(errno) : NotPlainFile(st.st_mode);
        ::close(fd);
        return -1;
    }
    if (const int e = files_detail::LockFile(fd, LOCK_SH, path)) {
        ::close(fd);
        r = RefusedFile(e);
        return -1;
    }
    r = FileRead{};
    r.length = st.st_size;
    return fd;
}

// The same for a name the program reads: found without regard to case (`path`, "" when it
// was not), and no file when FileExists would not count it.
int OpenToRead(const std::string& file, FileRead& r, struct stat& st, std::string& path) {
    path.clear();
    if (!files_detail::CountedName(file)) {
        r = NoSuchFile();
        return -1;
    }
    int error = 0;
    path = files_detail::FindName(file, error);
    if (path.empty()) {
        r = RefusedFile(error);
        return -1;
    }
    return OpenPlain(path, r, st);
}

// The files the program tried to read and could not, though they were there (refused,
// unreadable), by their absolute path with links followed: the writers leave them as they
// are. A read that goes well takes its file off.
std::vector<std::string> gNotRead;

std::string ReadKey(const std::string& path) {
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    return ec ? fs::absolute(path, ec).lexically_normal().string() : p.string();
}

// A read that went through the whole file.
FileRead WholeRead() {
    FileRead r;
    r.status = FileRead::Status::Read;
    return r;
}

// Whether a read that brought no file says nothing of the file itself: no file at all,
// another copy's lock held past the wait (the save meets the lock and says so), or a file
// that does not fit the room of the device it was read for.
bool SaysNothingOfTheFile(const FileRead& r) {
    using S = FileRead::Status;
    return r.status == S::NoFile || (r.status == S::Unreadable && r.error == EWOULDBLOCK) ||
           (r.status == S::TooLong && !r.device.empty());
}

// How a read of the file found as `path` went, for the writers.
void NoteRead(const std::string& path, const FileRead& r) {
    if (path.empty() || SaysNothingOfTheFile(r)) return;
    const std::string key = ReadKey(path);
    const auto at = std::find(gNotRead.begin(), gNotRead.end(), key);
    if (r && at != gNotRead.end()) gNotRead.erase(at);
    if (!r && at == gNotRead.end()) gNotRead.push_back(key);
}

// Reads on from fd into buf: the count, 0 at the end, or -errno.
ssize_t ReadSome(int fd, char* buf, size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, buf, size);
        if (n >= 0) return n;
        if (errno != EINTR) return -errno;
    }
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

// A note on the message line (row 24) while the program waits on something that is not the
// technician's to end, the row put back as it was when the wait is over.
class WaitNote {
public:
    WaitNote() = default;
    WaitNote(const WaitNote&) = delete;
    WaitNote& operator=(const WaitNote&) = delete;
    ~WaitNote() {
        if (!shown_) return;
        Console& con = Con();
        for (int col = 1; col <= kConCols; ++col) {
            const Cell& c = saved_[static_cast<size_t>(col - 1)];
            con.Locate(kRow, col);
            con.SetColor(c.fg, c.bg);
            con.Print(std::string(1, static_cast<char>(c.ch)));
        }
        con.SetColor(fg_, bg_);
        con.Locate(row_, col_);
        PresentConsole();
    }
    bool Shown() const { return shown_; }
    void Show(const std::string& text) {
        Console& con = Con();
        if (!shown_) {
            for (int col = 1; col <= kConCols; ++col)
                saved_[static_cast<size_t>(col - 1)] = con.At(kRow, col);
            row_ = con.Row();
            col_ = con.Col();
            fg_ = con.Fg();
            bg_ = con.Bg();
            shown_ = true;
        }
        std::string line = " " + text;
        line.resize(kConCols - 1, ' ');
        con.Locate(kRow, 1);
        con.SetColor(15, 5);
        con.Print(line);
        con.SetColor(fg_, bg_);
        con.Locate(row_, col_);
        PresentConsole();
    }

private:
    static constexpr int kRow = 24;
    bool shown_ = false;
    std::array<Cell, kConCols> saved_{};
    int row_ = 1, col_ = 1, fg_ = 7, bg_ = 0;
};

} // namespace

namespace files_detail {

int LockFile(int fd, int how, const std::string& path) {
    constexpr int kPollMs = 10;
    // A wait the technician would notice is said on the message line while it lasts.
    constexpr uint64_t kSayAfterUs = 200'000;
    const uint64_t start = NowUs();
    WaitNote note;
    for (;;) {
        if (::flock(fd, how | LOCK_NB) == 0) return 0;
        // A file system without locks has none to wait for.
        if (errno != EWOULDBLOCK && errno != EINTR) return 0;
        const uint64_t waited = NowUs() - start;
        if (waited >= uint64_t{kLockWaitMs} * 1000) return EWOULDBLOCK;
        if (waited >= kSayAfterUs && !note.Shown())
            note.Show("Waiting for " + ShownName(fs::path(path).filename().string()) +
                      ": another copy of the program holds it (at most " +
                      std::to_string(kLockWaitMs / 1000) + " s)");
        // The program's one sleep, which a signal that ends the program cuts short: a
        // technician's TERM or Ctrl+C is not kept waiting for another copy's lock. (A test's
        // end of the program throws: the file is let go on the way.)
        try {
            SleepMsFixed(kPollMs);
        } catch (...) {
            ::close(fd);
            throw;
        }
    }
}

bool NotRead(const std::string& path) {
    return !gNotRead.empty() && std::find(gNotRead.begin(), gNotRead.end(), ReadKey(path)) != gNotRead.end();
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

} // namespace files_detail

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
        return "not found";
    case S::Unreadable:
        if (r.error == ENOENT)
            return (r.link.empty() ? "" : ShownName(r.link) + " is a ") + "dangling link to " +
                   ShownName(r.linkTo);
        return r.error == EWOULDBLOCK ? "held by another program" : std::strerror(r.error);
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
    return r ? "" : ShownName(file) + ": " + FileReadWhy(r);
}

FileRead LookAtFile(const std::string& file) {
    FileRead r;
    struct stat st {};
    std::string path;
    const int fd = OpenToRead(file, r, st, path);
    if (fd < 0) {
        // A look that meets a refusal is the read's own failure: the technician acts on it.
        NoteRead(path, r);
        return r;
    }
    ::close(fd);
    r.status = FileRead::Status::Read;
    return r;
}

namespace {
// ReadFileBytes, with the file as found (for what the caller concludes), for a device when
// `room` is given.
FileRead ReadBytesFound(const std::string& file, std::string& bytes, int64_t limit, std::string& path,
                        const DeviceRoom* room = nullptr) {
    bytes.clear();
    FileRead r;
    struct stat st {};
    const int fd = OpenToRead(file, r, st, path);
    r.limit = limit;
    if (fd >= 0) ReadOpened(fd, r, bytes);
    if (room != nullptr) {
        r.device = room->device;
        r.deviceSize = room->size;
        r.start = room->start;
    }
    NoteRead(path, r);
    return r;
}
} // namespace

FileRead ReadFileBytes(const std::string& file, std::string& bytes, int64_t limit) {
    std::string path;
    return ReadBytesFound(file, bytes, limit, path);
}

FileRead ReadLines(const std::string& file, std::vector<std::string>& lines, int64_t limit) {
    std::string text, path;
    FileRead r = ReadBytesFound(file, text, limit, path);
    lines.clear();
    if (!r) return r;
    int64_t line = 0;
    try {
        SplitLines(text, lines, SIZE_MAX, INT64_MAX, line);
    } catch (const std::bad_alloc&) {
        lines = {};
        r.status = FileRead::Status::NoMemory;
        NoteRead(path, r);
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
    NoteRead(in.Path(), r);
    return r;
}

FileRead ReadFileForDevice(const std::string& file, std::string& bytes, const DeviceRoom& room) {
    const bool inside = room.start >= 0 && room.start <= room.size;
    // Nothing fits from a start outside the device, not even an empty file.
    std::string path;
    return ReadBytesFound(file, bytes, inside ? room.size - room.start : -1, path, &room);
}

FileReader::~FileReader() {
    if (fd_ >= 0) ::close(fd_);
}

FileRead FileReader::Open(const std::string& file, int64_t limit) {
    if (fd_ >= 0) ::close(fd_);
    FileRead r;
    struct stat st {};
    fd_ = OpenToRead(file, r, st, path_);
    r.limit = limit;
    // Opened, the file is not yet read: it counts as read once its reader has gone through
    // it to its end or its limit.
    if (fd_ >= 0)
        r.status = FileRead::Status::Read;
    else
        NoteRead(path_, r);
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
            FileRead r;
            r.status = FileRead::Status::Failed;
            r.error = static_cast<int>(-n);
            NoteRead(path_, r);
            errno = r.error;
            return -1;
        }
        if (n == 0) {
            NoteRead(path_, WholeRead());
            break;
        }
        got += static_cast<size_t>(n);
    }
    left_ -= static_cast<int64_t>(got);
    if (left_ == 0) NoteRead(path_, WholeRead());
    return static_cast<int64_t>(got);
}

} // namespace k7q
