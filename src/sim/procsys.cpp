/*
 * Simulates a module's update service and its store of FPGA images, answering packets in place.
 * Update collects a work file in chunks and then executes it, while File answers queries about the
 * store, selects an image and passes uploads on to Transfer. Both upload paths demand gapless
 * offsets and feed the data into a Digest, which keeps a hash and a size in place of the bytes. A
 * selection becomes the running image only in Rebooted.
 */
#include "sim/procsys.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace k7q::sim {

namespace {
constexpr uint8_t kAckOk = 0x00;
// Answers a sub-command number that Update or File does not know. Requests that are known but
// turned down get kAckRefused, and so does an unknown transfer step.
constexpr uint8_t kAckUnknown = 0x01;
constexpr uint8_t kAckRefused = 0x02;

constexpr int kUpdChunk = 0, kUpdExecute = 1, kUpdReboot = 10;
constexpr int kFileCurName = 0, kFilePresent = 1, kFileSelect = 3, kFileTransfer = 4, kFileSlotName = 5,
              kFileClearAll = 10;
constexpr int kTfBegin = 0x81, kTfData = 0x00, kTfEnd = 0x82;
constexpr int kUpdDataByte = 12;
constexpr int kTfDataByte = 16;
constexpr int kNameByte = 4;
constexpr int kPathField = 0x134, kScriptField = 0x234, kFieldLen = 256;
constexpr int kTypeFile = 5, kTypeScript = 12;
const std::string kDefault = "DEFAULT";
const std::string kRbfExt = ".rbf.gz";

// Reads n bytes, at most 4, lowest first: 0x10 0x27 gives 0x2710 = 10000. The caller makes sure
// they lie within b.
uint32_t Le(std::span<const uint8_t> b, size_t k, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | b[k + static_cast<size_t>(i)];
    return v;
}

// A NUL-terminated text from byte k on; false when no NUL comes within max bytes.
bool Text(std::span<const uint8_t> b, size_t k, size_t max, std::string& out) {
    // The characters read stay in out even when the result is false; the begin step of Transfer
    // relies on this for names that fill their field.
    out.clear();
    for (size_t i = k; i < b.size() && i < k + max; ++i) {
        if (b[i] == 0) return true;
        out += static_cast<char>(b[i]);
    }
    return false;
}

std::string LessExt(const std::string& name) {
    if (name.size() >= kRbfExt.size() &&
        name.compare(name.size() - kRbfExt.size(), kRbfExt.size(), kRbfExt) == 0)
        return name.substr(0, name.size() - kRbfExt.size());
    return name;
}

// Writes the whole field, so nothing of the request is left behind a short name. A name as long as
// the field gets no NUL, and a longer one is cut.
void PutName(std::span<uint8_t> pk, const std::string& name) {
    for (int i = 0; i < ProcSys::kNameField; ++i)
        pk[kNameByte + i] = i < static_cast<int>(name.size()) ? static_cast<uint8_t>(name[i]) : 0;
}
} // namespace

void Digest::Word(uint64_t w) {
    // Each step maps the running value one to one, for any word and for any value: a word
    // changed anywhere changes every value after it.
    const uint64_t x = (hash_ ^ w) * 0x9E3779B97F4A7C15ull;
    // A rotation left by 29. XOR, multiplying by an odd constant and rotating can each be undone
    // modulo 2^64, which is what makes the step one to one. The rotation also brings high bits
    // down, where the next multiplication can spread them.
    hash_ = x << 29 | x >> 35;
}

// The result depends on the bytes and not on how they were cut into pieces. After a piece of 5
// bytes, one of 10 gives 3 to complete the word, and its other 7 wait in tail_ until more arrive.
void Digest::Add(std::span<const uint8_t> bytes) {
    size_t i = 0;
    // The word begun by an earlier piece first, then whole words, then the rest.
    for (; i < bytes.size() && (size_ & 7) != 0; ++i, ++size_) {
        tail_ |= uint64_t{bytes[i]} << (8 * (size_ & 7));
        if ((size_ & 7) == 7) {
            Word(tail_);
            tail_ = 0;
        }
    }
    for (; i + 8 <= bytes.size(); i += 8, size_ += 8) {
        // Little-endian, as the bytes of the tail are put together.
        uint64_t w = 0;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&w, bytes.data() + i, 8);
        } else {
            for (int k = 7; k >= 0; --k) w = w << 8 | bytes[i + static_cast<size_t>(k)];
        }
        Word(w);
    }
    // Bytes remain here only if the first loop stopped on a word boundary, where tail_ is 0, so
    // ORing them in is enough.
    for (; i < bytes.size(); ++i, ++size_) tail_ |= uint64_t{bytes[i]} << (8 * (size_ & 7));
}

ProcSys::ProcSys(const ModuleScenario& sc)
    : rebootHangs(sc.rebootHangs), defaultName_(sc.fpgaName), refuseChunk_(sc.refuseChunk),
      refuseExecute_(sc.refuseExecute), storeFull_(sc.storeFull) {
    // Images beyond the number of slots are ignored.
    for (size_t i = 0; i < sc.images.size() && i < store.size(); ++i) store[i].name = sc.images[i];
    selected = sc.selected;
    running = sc.fpgaName;
}

void ProcSys::Rebooted() {
    ++reboots;
    // DEFAULT is not an image name but stands for the image the module started with.
    running = selected == kDefault ? defaultName_ : selected;
}

ProcSys::Outcome ProcSys::Update(std::span<uint8_t> pk) {
    switch (pk[2]) {
    case kUpdChunk:
        return Chunk(pk);
    case kUpdExecute:
        return Execute();
    case kUpdReboot:
        // Only reports that a reboot is wanted; the running image does not change until Rebooted
        // is called.
        return {kAckOk, 0, true};
    default:
        return {kAckUnknown};
    }
}

ProcSys::Outcome ProcSys::Chunk(std::span<uint8_t> pk) {
    const bool first = pk[3] & 1;
    const uint32_t len = Le(pk, 4, 2);
    const uint32_t offset = Le(pk, 8, 4);
    // A first chunk restarts at 0 and discards any upload still open. Otherwise the offset must
    // equal what has been taken so far: after 100 bytes the next chunk has to say 100.
    const size_t have = first ? 0 : workHeader_.size() + workBody_.Size();
    if (!first && !workOpen_) return {kAckRefused};
    if (len == 0 || len > kChunkMax || offset != have || have + len > kWorkMax) return {kAckRefused};
    if (kUpdDataByte + len > pk.size()) return {kAckRefused};
    const int number = first ? 1 : workChunks_ + 1;
    // Comes before any state changes, like the other checks, so a refused chunk leaves the upload
    // as it was. The count does not advance either, so sending the chunk again is refused again.
    if (refuseChunk_ > 0 && number == refuseChunk_) return {kAckRefused};
    if (first) {
        workHeader_.clear();
        workBody_ = Digest{};
    }
    workOpen_ = true;
    workChunks_ = number;
    const auto data = pk.subspan(kUpdDataByte, len);
    // The first kHeaderLen bytes are kept as they are for Execute to parse, and the rest goes into
    // the digest. One chunk may hold the end of the header and the start of the body.
    const size_t toHeader = std::min(data.size(), static_cast<size_t>(kHeaderLen) - workHeader_.size());
    workHeader_.insert(workHeader_.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(toHeader));
    workBody_.Add(data.subspan(toHeader));
    return {kAckOk};
}

ProcSys::Outcome ProcSys::Execute() {
    // A refusal here or below leaves the work file open. Success closes it, so a second execute
    // needs a new upload.
    if (refuseExecute_ || !workOpen_ || workHeader_.size() < static_cast<size_t>(kHeaderLen))
        return {kAckRefused};
    std::span<const uint8_t> w(workHeader_);
    const uint32_t type = Le(w, 4, 4);
    std::string path, script;
    if (w[0] != 1 || Le(w, 2, 2) != kHeaderLen || (type != kTypeFile && type != kTypeScript))
        return {kAckRefused};
    // Both fields must end in a NUL within their length, the script field even for a plain file,
    // where it may be empty.
    if (!Text(w, kPathField, kFieldLen, path) || !Text(w, kScriptField, kFieldLen, script) || path.empty())
        return {kAckRefused};
    if (type == kTypeScript && script.empty()) return {kAckRefused};
    const uint64_t size = workBody_.Size();
    files[path] = workBody_;
    if (type == kTypeScript) scriptsRun.push_back(script);
    lastHeader = workHeader_;
    workOpen_ = false;
    workHeader_.clear();
    workBody_ = Digest{};
    // Multiplying before dividing keeps the part below one MiB: a body of 512 KiB adds half of
    // kRunPerMiBUs.
    return {kAckOk, kRunBaseUs + kRunPerMiBUs * size / (uint64_t{1} << 20)};
}

// The lowest slot that matches wins, with or without the extension. With "a.rbf.gz" in slot 0 and
// "a" in slot 1, the query "a" finds slot 0.
int ProcSys::SlotOf(const std::string& query) const {
    for (int i = 0; i < kSlots; ++i)
        if (!store[i].name.empty() && (store[i].name == query || LessExt(store[i].name) == query)) return i;
    return -1;
}

// True for the sub-commands that only write an answer into the packet and leave the store and the
// selection alone.
bool ProcSys::FileQuery(int sub) { return sub == kFileCurName || sub == kFilePresent || sub == kFileSlotName; }

ProcSys::Outcome ProcSys::File(std::span<uint8_t> pk) {
    std::string text;
    switch (pk[2]) {
    case kFileCurName:
        PutName(pk, running);
        return {kAckOk};
    case kFilePresent: {
        if (!Text(pk, kNameByte, pk.size(), text)) return {kAckRefused};
        // Bit 0 means stored and bit 1 running. The query must come without the extension: for a
        // stored and running "a.rbf.gz", "a" gives 3 and the full name 0.
        int bits = 0;
        for (const auto& img : store)
            if (!img.name.empty() && LessExt(img.name) == text) bits |= 1;
        if (LessExt(running) == text) bits |= 2;
        pk[kNameByte] = static_cast<uint8_t>(bits);
        return {kAckOk};
    }
    case kFileSelect: {
        if (!Text(pk, kNameByte, pk.size(), text)) return {kAckRefused};
        if (text == kDefault) {
            selected = kDefault;
            return {kAckOk};
        }
        const int slot = SlotOf(text);
        if (slot < 0) return {kAckRefused};
        // Keeps the stored name with its extension, whichever form the request used.
        selected = store[slot].name;
        return {kAckOk};
    }
    case kFileTransfer:
        return Transfer(pk);
    case kFileSlotName:
        if (pk[3] >= kSlots) return {kAckRefused};
        PutName(pk, store[pk[3]].name);
        return {kAckOk};
    case kFileClearAll:
        // The guard bytes must match before anything is erased.
        if (!std::equal(kClearGuard.begin(), kClearGuard.end(), pk.begin() + kNameByte)) return {kAckRefused};
        for (auto& img : store) img = Image{};
        // The selected image may just have been erased, so the selection goes back to DEFAULT. The
        // running name stays.
        selected = kDefault;
        return {kAckOk};
    default:
        return {kAckUnknown};
    }
}

ProcSys::Outcome ProcSys::Transfer(std::span<uint8_t> pk) {
    switch (pk[3]) {
    case kTfBegin: {
        std::string name;
        Text(pk, kNameByte, kNameField, name); // 64 characters without a NUL are a whole name
        if (name.empty()) return {kAckRefused};
        // A begin during an open transfer drops what had been received.
        tfOpen_ = true;
        tfName_ = name;
        tfData_ = Digest{};
        tfChunks_ = 0;
        return {kAckOk};
    }
    case kTfData: {
        const uint32_t len = Le(pk, 4, 2);
        const uint32_t offset = Le(pk, 8, 4);
        const uint32_t sum = Le(pk, 12, 4);
        if (!tfOpen_ || len == 0 || len > kChunkMax || offset != tfData_.Size() ||
            tfData_.Size() + len > kWorkMax)
            return {kAckRefused};
        const auto data = pk.subspan(kTfDataByte, len);
        uint32_t have = 0;
        // A plain sum of the bytes: 0x01, 0xFF and 0x10 must come with 272. On a mismatch nothing
        // is taken, so the chunk can be sent again at the same offset.
        for (uint8_t b : data) have += b;
        if (have != sum) return {kAckRefused};
        if (refuseChunk_ > 0 && tfChunks_ + 1 == refuseChunk_) return {kAckRefused};
        ++tfChunks_;
        tfData_.Add(data);
        return {kAckOk};
    }
    case kTfEnd: {
        if (!tfOpen_) return {kAckRefused};
        // An image of the same name is replaced; otherwise the first empty slot is used. With
        // neither, the transfer stays open and the end step can be repeated once a slot is free.
        int slot = -1;
        for (int i = 0; i < kSlots && slot < 0; ++i)
            if (store[i].name == tfName_) slot = i;
        for (int i = 0; i < kSlots && slot < 0; ++i)
            if (store[i].name.empty()) slot = i;
        // A store the scenario calls full refuses even to replace an image.
        if (slot < 0 || storeFull_) return {kAckRefused};
        store[slot] = Image{tfName_, tfData_};
        tfOpen_ = false;
        tfData_ = Digest{};
        return {kAckOk};
    }
    default:
        return {kAckRefused};
    }
}

} // namespace k7q::sim
