/*
 * Simulates a serial EEPROM's transfers and fills its memory with factory contents, intact or
 * spoiled. Transfer sets the address pointer, then stores into one page, then reads on from the
 * pointer; write cycles run on the unit's clock, and two transfer counters pick the one the
 * scenario makes fail. The loaders write straight into the byte array, bypassing pages, write
 * cycles and counters, so corruption has to come after the block it spoils has been loaded.
 */
#include "sim/i2ceeprom.h"

#include <algorithm>

#include "sim/unit.h"

namespace k7q::sim {

namespace {
constexpr int kInfoSize = 60 + 6 * I2cEeprom::kNMac; // 108
constexpr int kTempBlock = 256, kTempSize = 24;

// Writes the low n bytes of v, highest first, dropping anything above them: 0x024B37 with n = 3
// becomes 02 4B 37.
void PutBe(std::vector<uint8_t>& b, int at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * (n - 1 - i)));
}

// Leaves the block's first four bytes for the checksum, so FixChecksum has to run after the last
// field is in place.
void PutHeader(std::vector<uint8_t>& b, int at, int version, int size) {
    const uint8_t sig[4] = {0x1B, 'Q', 'X', 'R'};
    for (int i = 0; i < 4; ++i) b[at + 4 + i] = sig[i];
    PutBe(b, at + 8, static_cast<uint32_t>(version), 2);
    PutBe(b, at + 10, static_cast<uint32_t>(size), 2);
}
} // namespace

I2cEeprom::I2cEeprom(const Unit& unit, const EepromScenario& sc)
    : bytes(static_cast<size_t>(sc.size), 0xFF), unit_(unit), sc_(sc) {}

// Every result is a power of two, which the page masks in Transfer rely on.
int I2cEeprom::PageSize() const {
    const int n = size();
    return n <= 256 ? 8 : n < 8192 ? 8 : n == 8192 ? 32 : 64;
}

bool I2cEeprom::Busy() const {
    return unit_.NowUs() < busyUntil_;
}

// The fault is applied on the way out, so the stored byte stays intact. A negative stuckAddr hits
// every address. The address is not masked here and must lie below the size.
uint8_t I2cEeprom::ReadCell(uint32_t addr) const {
    uint8_t v = bytes[addr];
    if (sc_.stuckBit >= 0 && (sc_.stuckAddr < 0 || static_cast<uint32_t>(sc_.stuckAddr) == addr)) {
        const uint8_t bit = static_cast<uint8_t>(1u << sc_.stuckBit);
        v = sc_.stuckValue ? (v | bit) : (v & ~bit);
    }
    return v;
}

int I2cEeprom::Transfer(std::span<const uint8_t> wr, std::span<uint8_t> rd) {
    // Wraps correctly only when the size is a power of two.
    const uint32_t mask = static_cast<uint32_t>(size() - 1);
    const int nab = AddrBytes();
    int status = 0;
    if (Busy() || (sc_.neverReady && wr.empty() && rd.empty())) {
        status = 1;
        for (auto& b : rd) b = 0xFF;
    } else {
        if (static_cast<int>(wr.size()) >= nab) {
            uint32_t a = 0;
            for (int i = 0; i < nab; ++i) a = a << 8 | wr[i];
            pointer = a & mask;
        }
        const int ndata = static_cast<int>(wr.size()) - nab;
        // Counted before the refusal test, so failWriteAt is 1-based and refused writes count too;
        // transfers turned away while busy do not.
        if (ndata > 0) ++dataTransfers_;
        if (ndata > 0 && (sc_.writeProtected || dataTransfers_ == sc_.failWriteAt)) {
            status = 1;
        } else if (ndata > 0) {
            const uint32_t page = static_cast<uint32_t>(PageSize());
            // With 64-byte pages and the pointer at 0x13E, four bytes land at 0x13E, 0x13F, 0x100
            // and 0x101, and the pointer ends at 0x102.
            const uint32_t base = pointer & ~(page - 1);
            uint32_t off = pointer & (page - 1);
            for (int i = 0; i < ndata; ++i) {
                bytes[base + off] = wr[nab + i];
                off = (off + 1) & (page - 1);
            }
            pointer = base + off;
            ++writes;
            busyUntil_ = unit_.NowUs() + kWriteCycleUs;
        }
        // The count moves on only for a non-empty read that has not already failed. Address bytes
        // in the same transfer have moved the pointer by now, even if the read is refused.
        if (status == 0 && !rd.empty() && ++readTransfers_ == sc_.failReadAt) status = 1;
        if (status == 0) {
            for (auto& b : rd) {
                b = ReadCell(pointer);
                pointer = (pointer + 1) & mask;
            }
            // Only the delivered byte is inverted; the memory keeps its value.
            if (!rd.empty() && readTransfers_ == sc_.corruptReadAt) rd[0] = static_cast<uint8_t>(~rd[0]);
        } else
            for (auto& b : rd) b = 0xFF;
    }
    if (unit_.Tracing())
        log.push_back(
            {unit_.NowUs(), std::vector<uint8_t>(wr.begin(), wr.end()), static_cast<int>(rd.size()), status});
    return status;
}

// Sums bytes 4 to n - 1 and stores the result big-endian in bytes 0 to 3, which stay out of the
// sum.
void I2cEeprom::FixChecksum(int first, int n) {
    uint32_t sum = 0;
    for (int i = 4; i < n; ++i) sum += bytes[first + i];
    PutBe(bytes, first, sum, 4);
}

void I2cEeprom::LoadIdentity(int serial, int ambient256, const std::array<int, 3>& codes,
                             uint32_t timeStamp) {
    // A device under 280 bytes cannot hold both blocks and is left untouched.
    if (size() < kTempBlock + kTempSize) return;
    // Information block, product 1.
    PutHeader(bytes, 0, 1, kInfoSize);
    const std::string desc = "QZ27T Video Module";
    for (int i = 0; i < 32; ++i) bytes[12 + i] = i < static_cast<int>(desc.size()) ? desc[i] : 0;
    bytes[44] = 1;
    PutBe(bytes, 45, static_cast<uint32_t>(serial), 3);
    bytes[48] = 0x02; // PCB code
    bytes[49] = 1;    // production batch
    bytes[50] = bytes[51] = 0;
    PutBe(bytes, 52, 0x00010003, 4); // feature word
    PutBe(bytes, 56, 0x00020001, 4); // component word
    // Each serial number owns eight consecutive values: serial 92 starts at 0x01C000 + 2 * 8 =
    // 0x01C010.
    uint32_t nic = kNicBase + static_cast<uint32_t>(serial - kSnMin) * kNMac;
    for (int i = 0; i < kNMac; ++i, ++nic) {
        PutBe(bytes, 60 + 6 * i, kOui, 3);
        PutBe(bytes, 63 + 6 * i, nic, 3);
    }
    FixChecksum(0, kInfoSize);
    // Primary temperature block.
    PutHeader(bytes, kTempBlock, 0xDA01, kTempSize);
    PutBe(bytes, kTempBlock + 12, timeStamp, 4);
    // Negative temperatures are kept as 16-bit two's complement: -1.5 degrees is -384, stored as
    // 0xFE80.
    PutBe(bytes, kTempBlock + 16, static_cast<uint32_t>(ambient256) & 0xFFFF, 2);
    for (int i = 0; i < 3; ++i) PutBe(bytes, kTempBlock + 18 + 2 * i, static_cast<uint32_t>(codes[i]), 2);
    FixChecksum(kTempBlock, kTempSize);
}

void I2cEeprom::LoadGxPresets(int slot, int tempCode, uint32_t timeStamp) {
    constexpr int kGxSize = 64, kGxVersion = 0xDB01;
    if (size() < 496 + kGxSize) return;
    for (int p = 1; p <= 2; ++p)
        for (int lch : {17, 19}) {
            // The four blocks lie back to back from 304 to 559, with the channels alternating: 17,
            // 19, 17, 19.
            const int at = (lch == 17 ? 304 : 368) + 128 * (p - 1);
            PutHeader(bytes, at, kGxVersion, kGxSize);
            const int weak = lch == 19 ? 3 : 0; // the longer trace of channel 19
            // General: LCH, speed, board configuration, preset, time, sensor code, image
            // 1.2, tools 3 version 1, slot, spare.
            const uint8_t gp[16] = {static_cast<uint8_t>(lch), static_cast<uint8_t>(sc_.gxSpeed), 0x21, static_cast<uint8_t>(p), 0, 0, 0, 0,
                                    0, 0, 1, 2, 3, 1, static_cast<uint8_t>(slot), 0};
            for (int i = 0; i < 16; ++i) bytes[at + 12 + i] = gp[i];
            // Fills the zeros left in gp for the time and the sensor code.
            PutBe(bytes, at + 16, timeStamp, 4);
            PutBe(bytes, at + 20, static_cast<uint32_t>(tempCode) & 0xFFFF, 2);
            // DFE: 7 taps in the sign coding of the tap registers (tap 2 -6, 4 -2, 6 -1).
            const uint8_t dfe[12] = {7, static_cast<uint8_t>(33 + p + weak), 0x86, 4, 0x42, 1, 0x21, 0, 0, 0, 0, 0};
            for (int i = 0; i < 12; ++i) bytes[at + 28 + i] = dfe[i];
            // Interface board: receive limiting with VOD 3 and the fast adaptive CTLE;
            // transmit emphasis 2, VOD 4, CTLE 5.
            const uint8_t tqva[8] = {0x0B, 0xFF, 0, 0, 0x24, 0x05, 0, 0};
            for (int i = 0; i < 8; ++i) bytes[at + 40 + i] = tqva[i];
            // PMA: PO1 -8, PO2 -2, PR1, PR2 0, VOD, DCG, ACG, VGA, TRM, HiR, BwE, SLR, BwO.
            const uint8_t pma[16] = {0xF8, 0xFE, 0, 0, static_cast<uint8_t>(28 + p), 14, 16, 3, 2, 0, 1, 5, 3,
                                     0,    0,    0};
            for (int i = 0; i < 16; ++i) bytes[at + 48 + i] = pma[i];
            FixChecksum(at, kGxSize);
            // Runs after the checksum is set. The signature case recomputes it, so that only the
            // signature is wrong; the checksum case leaves the sum off by one.
            if (lch == 19 && p == sc_.gxCorruptPreset) {
                if (sc_.gxCorrupt == "signature") {
                    bytes[at + 6] = 'Z';
                    FixChecksum(at, kGxSize);
                } else if (sc_.gxCorrupt == "checksum") {
                    bytes[at + 3] ^= 0x01;
                }
            }
        }
}

void I2cEeprom::EraseTempRecord() {
    if (size() < kTempBlock + kTempSize) return;
    // Erased bytes cannot pass for a block: the 20 bytes after the checksum add up to 0x13EC,
    // while the checksum field reads 0xFFFFFFFF.
    std::fill(bytes.begin() + kTempBlock, bytes.begin() + kTempBlock + kTempSize, uint8_t{0xFF});
}

// Expects LoadIdentity to have run; an unknown name changes nothing.
void I2cEeprom::Corrupt(const std::string& what) {
    if (size() < kInfoSize) return;
    if (what == "signature") {
        bytes[5] = 'Z';
        FixChecksum(0, kInfoSize);
    } else if (what == "checksum") {
        bytes[3] ^= 0x01;
    } else if (what == "product_id") {
        bytes[44] = 3;
        FixChecksum(0, kInfoSize);
    } else if (what == "mac2") {
        // The table starts at a multiple of 8, so flipping the low bit of entry 1 makes it equal
        // to entry 0: for serial 90, 0x01C001 becomes 0x01C000.
        bytes[60 + 6 + 5] ^= 0x01; // NIC part of entry 1
        FixChecksum(0, kInfoSize);
    } else if (what == "size") {
        // A length of 300 makes the block claim to reach past 256, where the temperature block
        // starts.
        PutBe(bytes, 10, 300, 2);
    }
}

} // namespace k7q::sim
