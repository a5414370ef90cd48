// Gzip members of any size made without deflating their bytes: a long run of zeros that
// inflates a thousand times larger, and bytes that do not compress kept in stored blocks.
// Big packages and images, and bombs, for the checks of what is sent to the modules.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>
#include <zlib.h>

namespace k7q::test {

// A gzip member of n MiB of zeros: the compressed MiB, ended on a byte by a full flush, stands
// for each of them.
inline std::string GzipZerosMember(int n) {
    constexpr size_t kOneMiB = size_t{1} << 20;
    static const std::string oneMiB = [] {
        const std::vector<unsigned char> zeros(kOneMiB, 0);
        std::vector<unsigned char> out(64 * 1024);
        z_stream zs{};
        EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
        zs.next_in = const_cast<unsigned char*>(zeros.data());
        zs.avail_in = static_cast<uInt>(zeros.size());
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        EXPECT_EQ(deflate(&zs, Z_FULL_FLUSH), Z_OK);
        deflateEnd(&zs);
        return std::string(reinterpret_cast<const char*>(out.data()), out.size() - zs.avail_out);
    }();
    static const uLong crcOfMiB = [] {
        const std::vector<unsigned char> zeros(kOneMiB, 0);
        return crc32(0, zeros.data(), static_cast<uInt>(zeros.size()));
    }();
    std::string m = {'\x1F', '\x8B', '\x08', '\0', '\0', '\0', '\0', '\0', '\0', '\x03'};
    uLong crc = crc32(0, nullptr, 0);
    for (int i = 0; i < n; ++i) {
        m += oneMiB;
        crc = crc32_combine(crc, crcOfMiB, kOneMiB);
    }
    m += std::string{'\x03', '\0'}; // the final, empty block
    for (const uint64_t v : {uint64_t{crc}, static_cast<uint64_t>(n) * kOneMiB})
        for (int i = 0; i < 4; ++i) m += static_cast<char>(v >> (8 * i) & 0xFF);
    return m;
}

// A gzip member of exactly `total` bytes holding as much of `data` as fits in stored blocks
// (the whole of it when `total` leaves room), its header's comment making up the rest.
inline std::string GzipStoredMember(std::span<const uint8_t> data, size_t total) {
    constexpr size_t kBlock = 65535, kFrame = 10 + 1 + 8; // header, the comment's NUL, trailer
    size_t n = std::min(data.size(), total - kFrame);
    while (n > 0 && kFrame + n + (n + kBlock - 1) / kBlock * 5 > total) --n;
    EXPECT_GT(n, 0u) << "room for some bytes";
    const size_t blocks = (n + kBlock - 1) / kBlock;
    std::string m = {'\x1F', '\x8B', '\x08', '\x10', '\0', '\0', '\0', '\0', '\0', '\x03'};
    m.reserve(total);
    m.append(total - kFrame - n - blocks * 5, 'c');
    m += '\0';
    for (size_t at = 0; at < n; at += kBlock) {
        const size_t len = std::min(kBlock, n - at);
        m += static_cast<char>(at + len == n ? 1 : 0);
        for (const size_t v : {len, len ^ 0xFFFF}) {
            m += static_cast<char>(v & 0xFF);
            m += static_cast<char>(v >> 8 & 0xFF);
        }
        m.append(reinterpret_cast<const char*>(data.data() + at), len);
    }
    const uLong crc = crc32_z(0, data.data(), n);
    for (const uint64_t v : {uint64_t{crc}, uint64_t{n}})
        for (int i = 0; i < 4; ++i) m += static_cast<char>(v >> (8 * i) & 0xFF);
    EXPECT_EQ(m.size(), total);
    return m;
}

} // namespace k7q::test
