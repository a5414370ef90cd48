// The module's processor system: what it stores, and what it refuses without changing.
#include "sim/procsys.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace k7q::sim {
namespace {

// One packet from the command byte on.
struct Packet {
    // Starts all zero, so a field that a builder leaves unset reads as 0, and unwritten data bytes
    // add nothing to a sum.
    std::vector<uint8_t> b = std::vector<uint8_t>(8160, 0);
    // Writes the low n bytes of v at k, lowest first, and drops the rest: Le(4, 513, 2) puts 0x01
    // at b[4] and 0x02 at b[5]. n may be at most 4, as v has 32 bits. Returning the packet lets
    // calls be chained.
    Packet& Le(int k, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[k + i] = static_cast<uint8_t>(v >> (8 * i));
        return *this;
    }
    // A writable view, because the processor system puts its answers into the same buffer; a test
    // that reads an answer must keep the packet in a variable.
    std::span<uint8_t> s() { return b; }
    Packet& Text(int k, const std::string& t) {
        std::copy(t.begin(), t.end(), b.begin() + k);
        b[k + t.size()] = 0;
        return *this;
    }
};

// p3 has a different role per command: the flags of an update chunk, the begin (0x81), data (0) or
// end (0x82) of an image transfer, or a slot number.
Packet Cmd(int cmd, int sub, int p3 = 0) {
    Packet p;
    p.b[0] = static_cast<uint8_t>(cmd);
    p.b[1] = 0xFF;
    p.b[2] = static_cast<uint8_t>(sub);
    p.b[3] = static_cast<uint8_t>(p3);
    return p;
}

Packet UpdChunk(int flags, uint32_t len, uint32_t offset) {
    return Cmd(0x22, 0, flags).Le(4, len, 2).Le(8, offset, 4);
}

// Unlike an update chunk, the data starts at byte 16, after the sum. The sum is that of the data
// bytes: 1 and 2 go with 3.
Packet TfData(uint32_t len, uint32_t offset, uint32_t sum) {
    return Cmd(0x27, 4, 0).Le(4, len, 2).Le(8, offset, 4).Le(12, sum, 4);
}

// A valid package header for a plain file, in the update data area of a first chunk.
Packet HeaderChunk(int half, int type, const std::string& path) {
    // The header is 1024 bytes and a chunk carries at most 512, so it takes two calls, half 0 and
    // then half 1. Only half 0 has the first-chunk flag; half 1 is all zeros and ignores type and
    // path.
    Packet p = UpdChunk(half == 0 ? 1 : 0, 512, half * 512);
    // The path field (header offset 0x134) lies in the first half.
    if (half == 0) {
        p.b[12] = 1;
        p.Le(12 + 2, 1024, 2).Le(12 + 4, static_cast<uint32_t>(type), 4);
        p.Text(12 + 0x134, path);
    }
    return p;
}

ModuleScenario WithImages() {
    ModuleScenario sc;
    sc.images = {"D^T9B^00000001.rbf.gz", "D^X^00000002.rbf.gz"};
    return sc;
}

// Each case breaks one rule and keeps the others, so that the refusal can be pinned on it. The
// chunk leaving a gap, for instance, carries one zero byte with the correct sum 0, and the header
// with type 7 has a path.
TEST(SimProcSys, RefusalsChangeNothing) {
    const std::vector<uint8_t> guard(ProcSys::kClearGuard.begin(), ProcSys::kClearGuard.end());
    struct Case {
        const char* what;
        std::function<void(ProcSys&)> before; // brings the system into the state the command needs
        Packet packet;
        bool file; // command 0x27, else 0x22
    } cases[] = {
        {"chunk of length 0", nullptr, UpdChunk(1, 0, 0), false},
        {"chunk above 512 bytes", nullptr, UpdChunk(1, 513, 0), false},
        {"first chunk not at offset 0", nullptr, UpdChunk(1, 10, 5), false},
        {"chunk without a transfer", nullptr, UpdChunk(0, 10, 0), false},
        {"chunk out of order", [](ProcSys& p) { p.Update(UpdChunk(1, 100, 0).s()); }, UpdChunk(0, 10, 200),
         false},
        {"execute without a package", nullptr, Cmd(0x22, 1), false},
        {"execute of a header with type 7",
         [](ProcSys& p) {
             p.Update(HeaderChunk(0, 7, "/tmp/x").s());
             p.Update(HeaderChunk(1, 7, "").s());
         },
         Cmd(0x22, 1), false},
        {"execute of a plain file without a path",
         [](ProcSys& p) {
             p.Update(HeaderChunk(0, 5, "").s());
             p.Update(HeaderChunk(1, 5, "").s());
         },
         Cmd(0x22, 1), false},
        {"image chunk without a begin", nullptr, TfData(1, 0, 0), true},
        {"image chunk with a wrong sum",
         [](ProcSys& p) { p.File(Cmd(0x27, 4, 0x81).Text(4, "N.rbf.gz").s()); }, TfData(3, 0, 1), true},
        {"image chunk leaving a gap", [](ProcSys& p) { p.File(Cmd(0x27, 4, 0x81).Text(4, "N.rbf.gz").s()); },
         TfData(1, 512, 0), true},
        {"image end without a begin", nullptr, Cmd(0x27, 4, 0x82), true},
        {"begin with an empty name", nullptr, Cmd(0x27, 4, 0x81), true},
        {"end with no free slot",
         [](ProcSys& p) {
             // A slot with a name counts as taken. The name begun below matches none of these, and
             // the refusal is expected at the end command.
             for (int i = 0; i < ProcSys::kSlots; ++i) p.store[i].name = "S" + std::to_string(i);
             p.File(Cmd(0x27, 4, 0x81).Text(4, "N.rbf.gz").s());
         },
         Cmd(0x27, 4, 0x82), true},
        {"select of an unknown name", nullptr, Cmd(0x27, 3).Text(4, "D^T9B^00000003"), true},
        {"slot 32", nullptr, Cmd(0x27, 5, 32), true},
        {"clear all with a wrong guard", nullptr, Cmd(0x27, 10).Le(4, 0x5A3C96E1, 4).Le(8, 0, 4), true},
    };
    for (auto& c : cases) {
        // A new system for each case, so that no transfer left open by one can affect the next.
        ProcSys p(WithImages());
        if (c.before) c.before(p);
        // Taken after the setup, so that only what the refused command itself does can show as a
        // difference.
        const auto store = p.store;
        const auto files = p.files;
        const std::string selected = p.selected;
        const ProcSys::Outcome o = c.file ? p.File(c.packet.s()) : p.Update(c.packet.s());
        EXPECT_EQ(o.ack, 0x02) << c.what;
        EXPECT_FALSE(o.reboot) << c.what;
        for (int i = 0; i < ProcSys::kSlots; ++i) EXPECT_EQ(p.store[i].name, store[i].name) << c.what;
        EXPECT_EQ(p.files, files) << c.what;
        EXPECT_EQ(p.selected, selected) << c.what;
    }
}

TEST(SimProcSys, PresenceSelectClearAndReboot) {
    ModuleScenario sc = WithImages();
    sc.fpgaName = "D^X^00000002.rbf.gz";
    ProcSys p(sc);
    struct Query {
        const char* text;
        int bits;
    } queries[] = {{"D^T9B^00000001", 1}, {"D^X^00000002", 3}, {"D^T9B^00000001.rbf.gz", 0}, {"D^T9B", 0}};
    for (auto q : queries) {
        // Built anew for each query, since the answer overwrites the first byte of the name. That
        // byte was 'D', so a 0 read back was really written.
        Packet pk = Cmd(0x27, 1).Text(4, q.text);
        EXPECT_EQ(p.File(pk.s()).ack, 0);
        // Bit 0 says the image is stored, and the one the scenario names as its configuration has
        // bit 1 as well. A name that is absent, cut short or given with its ending yields 0, still
        // with ack 0.
        EXPECT_EQ(pk.b[4], q.bits) << q.text;
    }
    // A stored name with or without its ending; the running configuration changes only at
    // the next reboot.
    EXPECT_EQ(p.File(Cmd(0x27, 3).Text(4, "D^T9B^00000001").s()).ack, 0);
    EXPECT_EQ(p.selected, "D^T9B^00000001.rbf.gz");
    EXPECT_EQ(p.running, "D^X^00000002.rbf.gz");
    // The outcome only carries the request; the test then calls Rebooted() itself, and the
    // selected image becomes the running one.
    EXPECT_TRUE(p.Update(Cmd(0x22, 10).s()).reboot);
    p.Rebooted();
    EXPECT_EQ(p.running, "D^T9B^00000001.rbf.gz");
    // Slots count from 0 in the order of the scenario's images, so 1 is the second of them.
    Packet slot1 = Cmd(0x27, 5, 1);
    EXPECT_EQ(p.File(slot1.s()).ack, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&slot1.b[4])), "D^X^00000002.rbf.gz");

    Packet clear = Cmd(0x27, 10);
    std::copy(ProcSys::kClearGuard.begin(), ProcSys::kClearGuard.end(), clear.b.begin() + 4);
    EXPECT_EQ(p.File(clear.s()).ack, 0);
    for (const auto& img : p.store) EXPECT_TRUE(img.name.empty());
    EXPECT_EQ(p.selected, "DEFAULT");
    Packet free0 = Cmd(0x27, 5, 0);
    // A mark that the answer for an empty slot must overwrite; in a zeroed packet the check below
    // would pass without any answer.
    free0.b[4] = 0x55;
    p.File(free0.s());
    EXPECT_EQ(free0.b[4], 0);
    p.Rebooted();
    EXPECT_EQ(p.running, "D^X^00000002.rbf.gz"); // DEFAULT: the scenario's configuration
}

// What a module keeps of a file: the same bytes cut into any pieces give one digest, and a
// byte changed anywhere, or one more or less, gives another.
TEST(SimProcSys, DigestTellsTheBytesApartWhateverTheirPieces) {
    std::vector<uint8_t> bytes(1000);
    // i * 7 alone would repeat every 256 bytes; i / 256 shifts each block, so byte 0 is 0 and byte
    // 256 is 1.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
    const Digest whole = Digest::Of(bytes);
    EXPECT_EQ(whole.Size(), 1000u);
    for (const size_t piece : {size_t{1}, size_t{3}, size_t{8}, size_t{13}, size_t{512}}) {
        Digest d;
        // The last piece may be shorter: pieces of 13 leave 12 bytes after 76 full ones.
        for (size_t at = 0; at < bytes.size(); at += piece)
            d.Add(std::span<const uint8_t>(bytes).subspan(at, std::min(piece, bytes.size() - at)));
        EXPECT_EQ(d, whole) << piece;
    }
    // Both ends of the first eight bytes, the middle, and two places in the last eight.
    for (const size_t at : {size_t{0}, size_t{7}, size_t{500}, size_t{995}, size_t{999}}) {
        std::vector<uint8_t> changed = bytes;
        changed[at] ^= 0x10;
        EXPECT_NE(Digest::Of(changed), whole) << at;
    }
    // Two words swapped, a byte short, a zero byte more.
    std::vector<uint8_t> swapped = bytes;
    // The same bytes in another order, which a plain sum of words would not notice.
    std::swap_ranges(swapped.begin(), swapped.begin() + 8, swapped.begin() + 8);
    EXPECT_NE(Digest::Of(swapped), whole);
    EXPECT_NE(Digest::Of(std::span<const uint8_t>(bytes).first(999)), whole);
    std::vector<uint8_t> longer = bytes;
    // Fails if the digest pads with zeros without also taking the length into account.
    longer.push_back(0);
    EXPECT_NE(Digest::Of(longer), whole);
}

TEST(SimProcSys, AFullStoreRefusesTheEndAndKeepsTheTransferOpen) {
    ModuleScenario sc;
    // Refuses the end although no slot has been filled here, unlike the table's case, which names
    // every slot.
    sc.storeFull = true;
    ProcSys p(sc);
    Packet begin = Cmd(0x27, 4, 0x81).Text(4, "N.rbf.gz");
    Packet data = TfData(2, 0, 3);
    data.b[16] = 1, data.b[17] = 2;
    EXPECT_EQ(p.File(begin.s()).ack, 0);
    EXPECT_EQ(p.File(data.s()).ack, 0);
    EXPECT_EQ(p.File(Cmd(0x27, 4, 0x82).s()).ack, 2);
    EXPECT_TRUE(p.store[0].name.empty());
    // The next chunk still follows on from the bytes received.
    Packet next = TfData(1, 2, 9);
    // Offset 2 fits only if the two bytes sent before the refused end still count; had the
    // transfer been dropped, this chunk would be refused as one without a begin.
    next.b[16] = 9;
    EXPECT_EQ(p.File(next.s()).ack, 0);
}

} // namespace
} // namespace k7q::sim
