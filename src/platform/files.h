// Files and directories, with the program's DOS-style names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace k7q {

// "\PIC\x.hex" and "C:\dir" become native paths: backslashes turn into '/'.
std::string NativePath(const std::string& path);
// Makes a directory current; false when it does not exist or cannot be entered.
bool ChDir(const std::string& dir);
std::string CurDir();
bool DirExists(const std::string& dir);
// Finds a file without regard to the case of its name (the last path component, and
// each directory on the way). Returns the path as found, or "" when there is none. The name
// as written is taken first; a name that is not there as written is looked up in the
// directory's listing, taken once and then kept up to date from the system's reports of its
// changes, so a hit costs no listing. A directory whose times differ from those taken after
// the last change the program saw in it (its own, or one reported) was changed unreported, as
// a network file system changed from elsewhere is, and is listed again. A miss is taken from
// the listing kept where the system reports every change (a local file system, no report
// lost since the listing); elsewhere it is confirmed in the directory itself before it
// counts: a name made where nothing reported it is found all the same. Of case twins
// (TWIN.TXT and twin.txt, neither as written) the one first in byte order is taken, the same
// in every run whatever the listing's history.
std::string FindFileCI(const std::string& path);
// True when a plain file of that name exists. Directories, hidden files (a name starting
// with ".") and names with wildcards never count, as the program expects of the check it
// makes before every file read.
bool FileExists(const std::string& path);

// The program's file attributes. On Linux a directory has Directory, a name starting with
// "." is Hidden and a file its owner may not write is ReadOnly; nothing is System or Volume.
namespace fattr {
constexpr int ReadOnly = 0x01, Hidden = 0x02, System = 0x04, Volume = 0x08, Directory = 0x10, Archive = 0x20;
}

struct DirEntry {
    std::string name; // without path
    int attr = 0;
};

// True when the name matches a wildcard pattern ("*" and "?"), without regard to case.
// As the program's patterns expect, "x.*" also matches "x" and "*." matches only names
// without a ".".
bool WildcardMatch(const std::string& pattern, const std::string& name);
// Lists the directory of the pattern (the current one when it has none) with the names
// that match its last component. An entry with an attribute outside the mask is skipped
// (Archive always passes). "." and ".." are listed below the root. Only directories and
// plain files are listed: devices, pipes and sockets never reach a file list.
std::vector<DirEntry> ListDir(const std::string& pattern, int attrMask);
// Creates one directory; false when it exists already or cannot be made. As for the writers
// below, a directory marked read-only gets no new entry, whoever runs the program.
bool MakeDir(const std::string& dir);

// ---- Reading -----------------------------------------------------------------------
// Every file the program reads goes through these, with the same rules:
// - the name is found without regard to case, and counts as FileExists counts it: a hidden
//   name or one with wildcards is no file;
// - only a plain file is opened, and never waiting: a directory, a pipe, a device or a
//   socket of that name is refused as not a plain file, so no read can block or run
//   without end;
// - every read has a bound fitting what the file holds: a longer file is measured and
//   refused unread, its length told, so it costs neither the time nor the memory of
//   reading it; one that grows past the bound while it is read is refused as well;
// - "no file" means only that no directory entry has the name: a file that is there but
//   cannot be opened (no permission, a directory on the way that cannot be listed, a link
//   whose target is not there or that leads round in a loop) is refused with the reason;
// - a read holds a shared lock on the file while it reads, so a rewrite in place (see the
//   writers) is never seen half done; a lock held longer than kLockWaitMs refuses the read;
// - a file that is there and could not be read (refused, unreadable) is never written over
//   by the writers below, until a read of it goes well: what the program holds is not what
//   the file holds.

// How a bounded read of a file went.
struct FileRead {
    enum class Status {
        Read,       // the bytes are the whole file (for ReadFirstLines: its first lines)
        NoFile,     // no file of that name (`error` ENOENT)
        Unreadable, // there, but the system refused to open it: `error` says why
        NotPlain,   // a directory, a pipe, a device or a socket: `kind` says which
        TooLong,    // longer than `limit`: `length` says how long, and nothing was kept
        LongLine,   // line `line` is longer than `limit` (`length`: the file's length)
        NoMemory,   // no memory for its bytes
        Failed,     // a read failed: `error` says why
    };
    Status status = Status::NoFile;
    int error = 0;
    // The file's length in bytes once it was opened (for TooLong: past the limit).
    int64_t length = 0;
    // The bound it was read within: bytes in all, or for LongLine bytes in a line.
    int64_t limit = 0;
    int64_t line = 0;
    std::string kind; // "a directory", "a pipe", "a device", "a socket"
    // Unreadable with `error` ENOENT: the name is there, a symbolic link whose target is
    // not. `link` is the link's own name when it is a directory on the way ("" when it is the
    // file itself), `linkTo` what it points at.
    std::string link, linkTo;
    // A file read for a device (ReadFileForDevice): the device, its size and where the
    // file was to go.
    std::string device;
    int64_t deviceSize = 0, start = 0;
    explicit operator bool() const { return status == Status::Read; }
};

// Why a read brought no file, naming it, for the caller's message (after its routine's name):
//   "Tamb.dat: not found"
//   "Tamb.dat: Permission denied"
//   "Tamb.dat: dangling link to /mnt/share/Tamb.dat"
//   "Tamb.dat: Too many levels of symbolic links"
//   "load.bin: not a plain file (a directory)"
//   "Qz27tID.dat: 2147483648 bytes, over the 1 MiB limit"
//   "load.bin: 300 bytes from 0x1FF0 run past the 8 KiB EEPROM"
//   "LRsync.txt: line 1 over 4 KiB (2147483648 bytes in the file)"
// "" after a read that went well.
std::string FileRefusal(const std::string& file, const FileRead& r);
// The same without the name: "not a plain file (a directory)".
std::string FileReadWhy(const FileRead& r);
// A size as the refusals give it, short enough for the message line: "1 GiB", "256 MiB",
// "8 KiB" where the size is whole in that unit, else "300 bytes".
std::string SizeText(int64_t bytes);

// What a read of the name would meet, without reading: Read (with the file's length) when
// a plain file is there and opens, else NoFile, Unreadable or NotPlain. For a look before a
// read, to tell them apart where FileExists cannot.
FileRead LookAtFile(const std::string& file);
// A whole file's bytes when it holds no more than `limit` bytes.
FileRead ReadFileBytes(const std::string& file, std::string& bytes, int64_t limit);
// A text file's lines, ended by LF, CR LF or CR, when it holds no more than `limit` bytes.
FileRead ReadLines(const std::string& path, std::vector<std::string>& lines, int64_t limit);
// The first `maxLines` lines of a text file (the rest is not read), each of at most
// `lineLimit` bytes: a longer line refuses the file (LongLine).
FileRead ReadFirstLines(const std::string& path, std::vector<std::string>& lines, size_t maxLines,
                        int64_t lineLimit);

// Where a byte file goes: a device (or a part of one) of `size` bytes, named for the
// messages ("EEPROM", "flash"), from `start`.
struct DeviceRoom {
    std::string device;
    int64_t size = 0;
    int64_t start = 0;
};
// A whole byte file for a device from its start: read when it fits in the room left there,
// else measured and refused unread (TooLong, with the device told); a start outside the
// device leaves no room at all.
FileRead ReadFileForDevice(const std::string& file, std::string& bytes, const DeviceRoom& room);

// A file read piece by piece, as far as its reader goes: the same open, and no piece is read
// past `limit` bytes from its start (the rest of a longer file is not read).
class FileReader {
public:
    FileReader() = default;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    ~FileReader();
    // Read when it was opened (`length`: its length), else why not.
    FileRead Open(const std::string& file, int64_t limit);
    // The next `size` bytes, fewer only at its end or at the limit: the count, -1 when a
    // read failed (and errno says why).
    int64_t Read(char* buf, size_t size);
    // The file as found ("" before an Open that found it), for what its reader concludes.
    const std::string& Path() const { return path_; }

private:
    int fd_ = -1;
    int64_t left_ = 0;
    std::string path_;
};

// How long a read or a rewrite in place waits for the lock another copy of the program
// holds while it rewrites the file, or reads it.
constexpr int kLockWaitMs = 10'000;

// For tests: the reports of the system of a change to a directory's names are lost when
// `lost` says so of the name, as on a file system that does not report changes made from
// elsewhere (network and user-space file systems), and every directory is taken for one on
// such a file system. nullptr: every report is taken.
void SetLostNameReports(bool (*lost)(const std::string& name));
// For tests, which run as root whom no permission stops: the system refuses to open, for
// reading or listing, a file or directory for which `refuse` gives an error number (EACCES,
// EIO, ...), as it would a file without read permission for another user. nullptr: none.
void SetRefusedOpens(int (*refuse)(const std::string& path));

// ---- Writing -----------------------------------------------------------------------
// Every file the program writes goes through these, with the same rules:
// - the name is found without regard to case; a symbolic link is written through to its
//   target (a dangling link gets its target created, unless the program tried to read it
//   and refused it) and stays a link; a directory that cannot be listed gets no name
//   that is not there as written, since its twin there cannot be told;
// - a file marked read-only (its owner may not write it) is never written or replaced,
//   whoever runs the program, and a directory marked read-only gets no new file;
// - a replaced file keeps its permissions (and its owner where the system allows);
// - a file the program tried to read and could not (see the readers) is not replaced or
//   begun anew, until a read of it goes well: its bytes are not what the program holds;
// - a file written anew appears whole or not at all; an append that fails is taken back,
//   so the file ends as it was before it;
// - a file in a directory that takes no new file is rewritten in place under an exclusive
//   lock, so no copy of the program reads it half written; a save killed meanwhile can leave
//   it cut short;
// - a file written anew goes through a hidden temporary beside it that carries the
//   program's mark and is locked while it is written; the first such save in a directory in
//   a run clears away the marked temporaries there that no writer holds (left by a save that
//   was killed), and nothing else; names up to the system's longest can be written;
// - every failure comes back with its reason, for the caller's message naming the file.

// How a write went: on failure, why, in words ("Read-only file", "No space left on device").
struct FileResult {
    bool ok = true;
    std::string reason;
    explicit operator bool() const { return ok; }
    // " (reason)" to end a message that names the file; "" after a success.
    std::string Why() const { return ok ? "" : " (" + reason + ")"; }
};

// A file written piece by piece while a screen runs.
class FileWriter {
public:
    enum class Mode {
        // The pieces go to a new file beside the old one, which takes the file's place only
        // at Commit: until then, and after a failure, the old file is left as it was.
        Replace,
        // A log begun anew: the file is emptied at Open and each piece reaches it at once.
        Log,
        // Each piece is added at the end of the file (created when missing) at once.
        Append,
    };
    FileWriter() = default;
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;
    // A Replace writer that was never committed leaves the old file as it was.
    ~FileWriter();

    // Refuses what the rules above refuse, and anything but a plain file; a log or an
    // append may also go to a character device (a terminal, /dev/null).
    FileResult Open(const std::string& file, Mode mode);
    // In Log and Append modes a piece that cannot be written in full is taken back. After
    // a failure nothing more is written and every call returns that failure again, so the
    // caller can say it once.
    FileResult Write(std::string_view bytes);
    // Replace: the new file takes the old one's place; Log and Append: the file is closed.
    // Either way its bytes are on the disk when this says so.
    FileResult Commit();
    // Replace: the new file is dropped and the old one stays; Log and Append: closed.
    void Abandon();
    bool IsOpen() const { return fd_ >= 0 || inPlace_; }

private:
    FileResult Fail(const std::string& reason);
    Mode mode_ = Mode::Replace;
    int fd_ = -1;
    std::string target_, tmp_;
    // A file whose directory is marked read-only is rewritten in place at Commit, with its
    // old content put back if the new one cannot be written in full.
    bool inPlace_ = false;
    std::string pending_;
    // Log and Append on a plain file: where the file ends, so a piece that fails is taken back.
    int64_t regularEnd_ = -1;
    FileResult failed_;
};

// Writes bytes as a file anew (FileWriter Replace).
FileResult WriteFileBytes(const std::string& file, std::string_view bytes);
// Writes lines with CR LF as a file anew (FileWriter Replace).
FileResult WriteLinesAtomic(const std::string& path, const std::vector<std::string>& lines);
// Writes bytes as a file under a name that no entry has yet, in any case, for a run of
// numbered files: the name is taken only by the system's own test at the moment the whole
// file takes it, so a file of the name made meanwhile (another copy of the program writing
// into the same directory) is never written over. When the name is taken, `taken` says so
// and nothing is left behind.
FileResult WriteNewFileBytes(const std::string& file, std::string_view bytes, bool& taken);
// Adds bytes at the end of a file (created when missing) in one piece: all of them, or
// none and the file as it was.
FileResult AppendFileBytes(const std::string& file, std::string_view bytes);

} // namespace k7q
