// Module software and FPGA-image updates: update packages and plain files through the
// update channel, compressed images into the modules' image stores, and the update menu.
//
// Each routine reads its file once, whole, and checks and sends that one copy.
//
// Results: 0 success, a positive open or read error, -1 no memory for the file, -2 a command no
// module acknowledged (the transfer stopped there), -3 a name, image or package refused before
// anything was sent, -4 done by the modules that answered while a module of the selection failed
// on the way and was left out (it has had its message).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace k7q {

constexpr int kUpdTypeFile = 5;
constexpr int kUpdTypeScript = 12;
constexpr int kUpdHdrLen = 1024;
constexpr int kTfNoBuffer = -1;
constexpr int kTfFailed = -2;
constexpr int kTfRefused = -3;
constexpr int kTfLeftOut = -4;

void UpdateMenu();
void UpdateDefault(const std::string& fileName);
// A package that is no whole, intact gzip file is refused (" Failed") before anything is sent.
int LoadUpdScript(const std::string& file, int reboot);
int UpdateFile(const std::string& source, const std::string& dest, int type);
// pkg: the package as read and checked.
int RunUpdScript(std::span<const uint8_t> pkg, int reboot);
// mode 0: the update channel at stream offsets from start; 1: the image store.
int TfFileChunks(std::span<const uint8_t> bytes, int start, int mode);
int TfRbfToSlot(const std::string& file);

// The script a package runs: "a_b_c.tar.gz" gives "a_b.sh".
std::string UpdScriptName(const std::string& file);
// 20000 ms plus 1000 ms per MiB of the package.
int UpdExecTimoMs(int64_t length);
// A name that may become part of a path or command on the module: letters, digits, ".",
// "_" and "-", never "." or "..".
bool ModNameAllowed(const std::string& name);
// dir^base^CRCSIZE.rbf.gz
std::string RbfID_name(const std::string& dirName, const std::string& file, uint32_t crc, uint32_t isize);
// The identity of an image of the current directory, checked: a whole gzip image (one
// member ending the file, inflated with its CRC-32 and length checked, not empty) whose
// directory and base names are allowed and whose identity fits the 64-byte name field.
// Returns 0, or kTfRefused after "<routine> Error - ...". The verdict holds for these bytes
// only: whoever sends the image sends this copy.
int RbfImageId(const std::string& routine, const std::string& file, std::span<const uint8_t> image,
               std::string& id);
// The same for an image file of the current directory, read whole; one past the bound of
// every file sent (256 MiB) is refused unread.
int RbfImageId(const std::string& routine, const std::string& file, std::string& id);

} // namespace k7q
