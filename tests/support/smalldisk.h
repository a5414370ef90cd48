// A small file system of its own (64 KiB), mounted for one test and always unmounted, to
// see what the program does on a full disk. Mounting needs the right to mount: a test skips
// when it has not.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/mount.h>

namespace k7q::test {

class SmallDisk {
public:
    explicit SmallDisk(const std::filesystem::path& at) : at_(at) {
        std::filesystem::create_directories(at_);
        mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return mounted_; }
    // Takes every free byte with a file named "filler".
    void Fill() const {
        std::ofstream f(at_ / "filler", std::ios::binary);
        const std::string block(512, 'f');
        while (f.write(block.data(), static_cast<std::streamsize>(block.size())) && f.flush()) {
        }
    }

private:
    std::filesystem::path at_;
    bool mounted_ = false;
};

} // namespace k7q::test
