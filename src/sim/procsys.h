// A video module's processor system as the PC reaches it through the mailbox: the update
// channel (command 0x22) and the store of FPGA images (command 0x27).
//
// Model:
// - Packet byte k is pk[k] (mailbox index 32 + k). Sub-command in packet byte 2. A refusal
//   answers ACK 0x02 and changes nothing; an unknown sub-command answers 0x01.
// - Update channel, a work area filled by chunks in order: sub-command 0 takes [3] flags
//   (bit 0 starts a new transfer at offset 0), [4..5] length 1 to 512, [8..11] offset,
//   which must be the count of bytes received so far; the data sits at packet byte 12.
//   A chunk without bit 0 and no transfer started is refused, and so is a transfer that
//   would grow beyond kWorkMax, the room a module's card gives one transfer: 512 MiB,
//   above the largest file the program sends (256 MiB).
// - Execute (sub-command 1) checks the 1024-byte header at the start of the work area:
//   byte 0 = 1, 16-bit length 1024 at 2, type 5 (plain file) or 12 (script package) at 4,
//   the target path at 0x134 and the script name at 0x234 each NUL-terminated in its 256
//   bytes, the path not empty, and for a package the script name not empty. A plain file
//   is stored under its path; a package is stored under its path and its script is
//   recorded as run. The work area is then closed. The acknowledge comes after a run time
//   that grows with the size (kRunBaseUs + kRunPerMiBUs per MiB): well inside the budget
//   the program gives it.
// - Reboot (sub-command 10) is acknowledged at once. The processor system then shuts down,
//   as an operating system does: for kShutdownUs of unit time the module goes on answering
//   every command as before, still running its configuration. Then it answers nothing for
//   kRebootUs and comes back running the selected configuration ("DEFAULT": the scenario's
//   fpga_name) under its stored name. So the PC must let the shutdown pass before it looks
//   for the modules again, or it finds them still up, about to go. A reboot asked for while
//   one is under way changes nothing. The store and the selection survive reboots, unit
//   resets and power cycles.
// - Image store of 32 slots. Transfer (sub-command 4): flags 0x81 begin takes the 64-byte
//   name field at packet bytes 4-67 (the name up to its first NUL, 64 characters without
//   one; an empty name is refused); flags 0 a data chunk, [4..5] length 1 to 512, [8..11]
//   offset (contiguous from 0), [12..15] the byte sum of the data at packet byte 16, which
//   must match; flags 0x82 end stores the image under its name: in the slot of the same
//   name, else the first free one; with no free slot the end is refused and the transfer
//   stays open. Chunks or an end without a begin are refused.
// - Presence (1): the query (NUL-terminated from packet byte 4) against every stored name
//   (bit 0) and the running name (bit 1), each less a trailing ".rbf.gz"; one byte at
//   packet byte 4. Select (3): a stored name with or without ".rbf.gz", or "DEFAULT";
//   unknown names are refused. Current name (0) and slot name (5, slot in [3], above 31
//   refused): 64 bytes from packet byte 4, zero-padded; a free slot reads 64 zero bytes.
//   Clear all (10): only with the guard constant at [4..11]; it empties the store and
//   selects DEFAULT.
// - Scenario faults: refuse the k-th chunk of every transfer (counted from 1: the update
//   chunk with bit 0, or the first data chunk after a begin); refuse every execute; a
//   store with no free slot; a reboot the module never comes back from.
// - What a module keeps of a stored file or image is its Digest, not its bytes: eight
//   modules take every file of up to hundreds of MiB, and nothing the PC sends reads the
//   bytes back. The header of a package is kept whole, as the execute reads it.
#pragma once

#include "sim/scenario.h"

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace k7q::sim {

// The length of a byte stream and a 64-bit digest of it, fed in pieces as they arrive: the
// same bytes in the same order give the same Digest however they were cut, and bytes that
// differ in a single 8-byte word always give another. Enough to tell what arrived from what
// was sent, at a fraction of the cost of keeping it.
class Digest {
public:
    void Add(std::span<const uint8_t> bytes);
    static Digest Of(std::span<const uint8_t> bytes) {
        Digest d;
        d.Add(bytes);
        return d;
    }
    uint64_t Size() const { return size_; }
    bool operator==(const Digest&) const = default;

private:
    void Word(uint64_t w);
    uint64_t size_ = 0;
    uint64_t hash_ = 0x243F6A8885A308D3ull;
    uint64_t tail_ = 0; // the bytes past the last whole word, little-endian
};

class ProcSys {
public:
    static constexpr int kSlots = 32;
    static constexpr int kChunkMax = 512;
    static constexpr int kNameField = 64;
    static constexpr int kHeaderLen = 1024;
    static constexpr size_t kWorkMax = size_t{512} << 20;
    static constexpr uint64_t kShutdownUs = 1'000'000;
    static constexpr uint64_t kRebootUs = 2'000'000;
    static constexpr uint64_t kRunBaseUs = 250'000;
    static constexpr uint64_t kRunPerMiBUs = 250'000;
    // The module's copy of the guard of the clear-all command, as sent: low byte first.
    static constexpr std::array<uint8_t, 8> kClearGuard = {0xE1, 0x96, 0x3C, 0x5A, 0x4B, 0x2D, 0x1E, 0x0F};

    // What a command asks of the module around it: the ACK, a delay before the ACK is
    // written, and whether the module now reboots.
    struct Outcome {
        uint8_t ack;
        uint64_t delayUs = 0;
        bool reboot = false;
    };

    struct Image {
        std::string name; // empty: a free slot
        Digest data;
    };

    explicit ProcSys(const ModuleScenario& sc);

    // pk spans the mailbox from the command byte on.
    Outcome Update(std::span<uint8_t> pk);
    Outcome File(std::span<uint8_t> pk);
    // Whether a file command of this sub-command only asks (the running image's name, whether
    // a name is stored, a slot's name) and changes nothing on the module.
    static bool FileQuery(int sub);
    // The module came back from a reboot.
    void Rebooted();

    // State tests look at and preset.
    std::array<Image, kSlots> store;
    std::string selected = "DEFAULT";
    std::string running;
    std::map<std::string, Digest> files; // by path on the module
    std::vector<std::string> scriptsRun;
    std::vector<uint8_t> lastHeader; // of the last package run
    int reboots = 0;
    bool rebootHangs;

private:
    Outcome Chunk(std::span<uint8_t> pk);
    Outcome Execute();
    Outcome Transfer(std::span<uint8_t> pk);
    int SlotOf(const std::string& query) const;

    std::string defaultName_;
    int refuseChunk_;
    bool refuseExecute_, storeFull_;
    bool workOpen_ = false;
    // The work area: the stream's header as it came, the rest as its digest.
    std::vector<uint8_t> workHeader_;
    Digest workBody_;
    int workChunks_ = 0;
    bool tfOpen_ = false;
    std::string tfName_;
    Digest tfData_;
    int tfChunks_ = 0;
};

} // namespace k7q::sim
