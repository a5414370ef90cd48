// What the three parts of the file layer (names, reading, writing) share, and nothing else
// uses.
#pragma once

#include "platform/files.h"

#include <filesystem>
#include <string>

namespace k7q::files_detail {

// ---- files.cpp ----
// A name the program made, removed or moved: its report is taken in now.
void SawOwnChange();
// A name the program is about to make, remove or move in dir: a change made there unreported
// since the last look is not taken for part of it.
void BeforeOwnChange(const std::string& dir);
// FindFileCI, and when it finds nothing why: ENOENT when the name is not there (confirmed in
// the directory's own listing), else why a directory on the way could not be listed.
std::string FindName(const std::string& path, int& error);
// Whether a directory entry has the name: a link counts whatever it leads to (or does not).
bool HasEntry(const std::filesystem::path& p);
// The error a test makes the system give for opening the path, or 0.
int RefusedOpen(const std::string& path);
// Whether FileExists would count a file of that name at all: not hidden, no wildcards.
bool CountedName(const std::string& file);

// ---- files_read.cpp ----
// The rest of an opened file into bytes, within r.limit; closes fd.
void ReadOpened(int fd, FileRead& r, std::string& bytes);
// Takes a lock (LOCK_SH or LOCK_EX) on the open file at path, waiting at most kLockWaitMs
// for another holder, and saying on the message line what it waits for while the wait
// lasts: 0, or EWOULDBLOCK when it was held all that time. A file system without locks gives
// 0 and no lock.
int LockFile(int fd, int how, const std::string& path);
// Whether the program tried to read the file at that path and could not, though it was there.
bool NotRead(const std::string& path);

} // namespace k7q::files_detail
