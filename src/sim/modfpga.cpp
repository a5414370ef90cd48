/*
 * Answers the PC's commands for one module through a mailbox, over byte-addressed spaces in which
 * handlers can take over ranges. Doorbell() either completes a command at once or leaves it
 * pending for AckPolled() or SettleDue() to finish; Complete() then runs it through Execute(),
 * which puts the answer into the same packet bytes, and gives the acknowledge or holds it back. No
 * timer runs here: pending answers, reboots and dropouts are kept as times or counts and take
 * effect when a later call looks at them.
 */
#include "sim/modfpga.h"
#include "sim/writedigest.h"

#include "sim/ptpecho.h"
#include "sim/smpte2022.h"

#include "sim/dmaloop.h"
#include "sim/hpsdma.h"

#include "sim/i2ceeprom.h"
#include "sim/lnkcnt.h"
#include "sim/tempsensor.h"
#include "sim/udpcore.h"
#include "sim/unit.h"

#include <algorithm>

namespace k7q::sim {

// ---- Register space --------------------------------------------------------------

void RegSpace::AddHandler(uint32_t first, uint32_t last, ReadFn read, WriteFn write) {
    // A handler is keyed by its first address, so a second one with the same start replaces it.
    // Find() tries only the nearest start at or below an address: with 0x100-0x1FF and 0x140-0x143
    // added, 0x150 finds the inner range, which ends before it, and gets no handler.
    handlers_[first] = Handler{last, std::move(read), std::move(write)};
}

const RegSpace::Handler* RegSpace::Find(uint32_t addr) const {
    if (handlers_.empty()) return nullptr;
    auto it = handlers_.upper_bound(addr);
    if (it == handlers_.begin()) return nullptr;
    --it;
    return addr <= it->second.last ? &it->second : nullptr;
}

// The start address alone picks the handler, whatever the width. A range added without a read
// function reads its stored bytes.
uint32_t RegSpace::Read(uint32_t addr, int width) {
    const Handler* h = Find(addr);
    if (h && h->read) return h->read(addr, width);
    return Peek(addr, width);
}

void RegSpace::Watch(uint32_t first, uint32_t last, WriteFn seen) {
    watchers_.push_back({first, last, std::move(seen)});
}

// A write handler replaces the store, so it must Poke() the value itself if the register is to
// read back. Watchers run last in either case, so they see the space as the write left it.
void RegSpace::Write(uint32_t addr, uint32_t value, int width) {
    const Handler* h = Find(addr);
    if (h && h->write)
        h->write(addr, value, width);
    else
        Poke(addr, value, width);
    for (const auto& w : watchers_)
        if (addr >= w.first && addr <= w.last) w.seen(addr, value, width);
}

// A page stays where it was made (pages are never dropped), so the last one found is kept.
RegSpace::Page* RegSpace::PageOf(uint32_t pageNo) const {
    if (pageNo == lastPageNo_) return lastPage_;
    auto it = pages_.find(pageNo);
    if (it == pages_.end()) return nullptr;
    lastPageNo_ = pageNo;
    lastPage_ = it->second.get();
    return lastPage_;
}

// Looks up the page for each byte, so an access may straddle two pages. Bytes of a page not made
// yet read 0, and no page is made for them.
uint32_t RegSpace::Peek(uint32_t addr, int width) const {
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) {
        const uint32_t a = addr + static_cast<uint32_t>(i);
        const Page* page = PageOf(a >> kPageBits);
        v = v << 8 | (page == nullptr ? 0 : page->data[a & (kPageSize - 1)]);
    }
    return v;
}

void RegSpace::Poke(uint32_t addr, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
        const uint32_t a = addr + static_cast<uint32_t>(i);
        Page* page = PageOf(a >> kPageBits);
        if (page == nullptr) {
            auto& made = pages_[a >> kPageBits];
            made = std::make_unique<Page>();
            page = made.get();
        }
        const uint32_t o = a & (kPageSize - 1);
        page->data[o] = static_cast<uint8_t>(value >> (8 * i));
        if (!page->written[o]) {
            page->written[o] = true;
            ++stored_;
        }
    }
}

// ---- Module FPGA -----------------------------------------------------------------

namespace {
constexpr int kCmdIndex = 32;
constexpr int kAckIndex = 33;

// Packet byte k and reply byte offsets share one numbering: mailbox index 32 + k.
uint8_t& Pk(ModFpga::Mailbox& mb, int k) {
    return mb[kCmdIndex + k];
}

uint32_t GetLe(ModFpga::Mailbox& mb, int k, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | Pk(mb, k + i);
    return v;
}

void PutLe(ModFpga::Mailbox& mb, int k, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) Pk(mb, k + i) = static_cast<uint8_t>(v >> (8 * i));
}

// The highest packet byte a mailbox can hold.
constexpr int kLastPacketByte = ModFpga::kMailboxSize - 1 - kCmdIndex;

// The single-word accesses: the space they reach, their width in bytes, and the packet
// byte that holds the value (an 8-bit read answers in byte 6, every other at byte 8).
struct SingleAccess {
    int cmd;
    bool hpsSpace;
    int width;
    bool write;
    int at;
};
constexpr SingleAccess kSingleAccesses[] = {
    {ModFpga::kWr8, false, 1, true, 8},   {ModFpga::kRd8, false, 1, false, 6},
    {ModFpga::kWr16, false, 2, true, 8},  {ModFpga::kRd16, false, 2, false, 8},
    {ModFpga::kWr32, false, 4, true, 8},  {ModFpga::kRd32, false, 4, false, 8},
    {ModFpga::kWr32Lw, true, 4, true, 8}, {ModFpga::kRd32Lw, true, 4, false, 8},
};
} // namespace

ModFpga::ModFpga(Unit& unit, int slotNo, const ModuleScenario& sc)
    : slot(slotNo), fitted(sc.fitted), powered(sc.powered), booted(sc.booted), proc(sc), unit_(unit),
      sc_(sc) {
    startUs_ = unit.NowUs();
    temp = std::make_unique<TempSensor>(unit, *this, sc.temp);
    // The identity EEPROM left the factory with its blocks: serial 1001 + slot, and the
    // temperature codes its sensor logs 0, 3 and 8 s after a cold start.
    if (sc.eeprom.fitted) {
        auto e = std::make_unique<I2cEeprom>(unit, sc.eeprom);
        if (!sc.eeprom.erased) {
            const std::array<int, 3> codes{temp->Code(0), temp->Code(3), temp->Code(8)};
            e->LoadIdentity(1001 + slot, sc.temp.ambient * 256, codes, 1700000000u);
            e->LoadGxPresets(slot, temp->Code(600), 1700003600u);
            if (!sc.eeprom.tempRecord) e->EraseTempRecord();
            if (!sc.eeprom.corrupt.empty()) e->Corrupt(sc.eeprom.corrupt);
        }
        AttachI2c(sc.eeprom.bus, sc.eeprom.addr, std::move(e));
    }
    for (const auto& es : sc.eeproms)
        if (es.fitted) AttachI2c(es.bus, es.addr, std::make_unique<I2cEeprom>(unit, es));
    udp = std::make_unique<UdpCores>(unit, *this, sc.udp);
    udp->StartLoopState(static_cast<uint32_t>(sc.gen.sfpTestLoop));
    counters = std::make_unique<LinkCounters>(unit, *this, sc);
    ptp = std::make_unique<PtpEcho>(*this, sc.ptp);
    // After the cores: it takes over their second pair's handler.
    smpte = std::make_unique<Smpte2022>(unit, *this, *udp);
    dmaLoop = std::make_unique<DmaLoop>(unit, *this, sc.dma);
    hpsDma = std::make_unique<HpsDma>(unit, *this, sc.dma);
}

ModFpga::~ModFpga() = default;

uint64_t ModFpga::StartUs() const {
    // The configuration loads again when a reboot takes the module down.
    const uint64_t start = rebooting_ && unit_.NowUs() >= downUs_ ? downUs_ : startUs_;
    return startHook ? std::max(start, startHook()) : start;
}

// rebooting_ is already set while the module shuts down; only from downUs_ on does it count as
// rebooting, and without end when the reboot hangs.
bool ModFpga::Rebooting() const {
    return rebooting_ && unit_.NowUs() >= downUs_ && (proc.rebootHangs || unit_.NowUs() < rebootUntilUs_);
}

// startUs_ takes the time the module went down, which StartUs() already used during the reboot, so
// its answer does not jump when rebooting_ clears.
void ModFpga::EndReboot() {
    if (!rebooting_ || proc.rebootHangs || unit_.NowUs() < rebootUntilUs_) return;
    rebooting_ = false;
    startUs_ = downUs_;
    proc.Rebooted();
}

bool ModFpga::Hung() const {
    if (dieAt_ >= 0 && Acted() >= dieAt_) return true;
    // Arming sets no time: the dropout runs from the first call that gets here, which is why a
    // const query changes state.
    if (dropArmed_) {
        dropArmed_ = false;
        dropUntil_ = unit_.NowUs() + dropUs_;
    }
    if (unit_.NowUs() < dropUntil_) return true;
    return sc_.ackStopsAfterMs >= 0 && unit_.NowUs() >= static_cast<uint64_t>(sc_.ackStopsAfterMs) * 1000;
}

void ModFpga::AttachI2c(int bus, int addr, std::unique_ptr<I2cDevice> dev) {
    // Bit 0 of an I2C address byte is the read/write bit, so 0xA0 and 0xA1 name the same device. A
    // device already at that address is replaced.
    i2c_[{bus, addr & 0xFE}] = std::move(dev);
}

I2cDevice* ModFpga::I2cAt(int bus, int addr) {
    auto it = i2c_.find({bus, addr & 0xFE});
    return it == i2c_.end() ? nullptr : it->second.get();
}

bool ModFpga::HasI2c(int bus, int addr) const {
    return i2c_.count({bus, addr & 0xFE}) != 0;
}

// Acts once, when Acted() reaches rebootAt_, and is dropped if a reboot is already on. The module
// is down at once here, without the shutdown time Complete() allows.
void ModFpga::RebootIfDue() {
    if (rebootAt_ < 0 || Acted() < rebootAt_) return;
    rebootAt_ = -1;
    if (rebooting_) return;
    rebooting_ = true;
    downUs_ = unit_.NowUs();
    rebootUntilUs_ = downUs_ + ProcSys::kRebootUs;
}

void ModFpga::Doorbell(Mailbox& mb) {
    // A reboot that has run out is closed first; otherwise rebooting_ would still be set and
    // RebootIfDue() would drop a new one. Clearing pending_ and held_ below abandons a command
    // whose answer is still outstanding.
    EndReboot();
    RebootIfDue();
    pending_ = false;
    held_ = false;
    if (!Responds() || sc_.neverAck) return;
    if (sc_.stopAckAfter >= 0 && commands >= sc_.stopAckAfter) return;
    if (sc_.ackAfterPolls > 0) {
        pending_ = true;
        pollsLeft_ = sc_.ackAfterPolls;
        return;
    }
    if (sc_.ackDelayUs == 0) return Complete(mb, unit_.NowUs());
    pending_ = true;
    pollsLeft_ = 0;
    dueUs_ = unit_.NowUs() + static_cast<uint64_t>(sc_.ackDelayUs);
}

void ModFpga::AckPolled(Mailbox& mb) {
    if (held_ && unit_.NowUs() >= heldUntilUs_) {
        held_ = false;
        mb[kAckIndex] = heldAck_;
        mb[kCmdIndex] = static_cast<uint8_t>(mb[kCmdIndex] | 0x80);
    }
    if (!pending_) return;
    if (sc_.ackAfterPolls == 0) return Settle(mb);
    // With ackAfterPolls 3 the first three polls count down and the fourth completes the command.
    if (pollsLeft_ > 0) {
        --pollsLeft_;
        return;
    }
    // The module may have gone down since the doorbell; the command is then dropped without an
    // answer.
    if (Responds())
        Complete(mb, unit_.NowUs());
    else
        pending_ = false;
}

void ModFpga::SettleDue(Mailbox& mb) {
    if (!pending_ || sc_.ackAfterPolls > 0 || unit_.NowUs() < dueUs_) return;
    // Done when it was due, though the PC looks only now: a command that runs long (a
    // package, a reboot) runs from then, alongside those of the other modules.
    if (Responds())
        Complete(mb, dueUs_);
    else
        pending_ = false;
}

void ModFpga::Complete(Mailbox& mb, uint64_t atUs) {
    pending_ = false;
    const int cmd = mb[kCmdIndex];
    // Taken before Execute(), as is the write hash, because answers overwrite the packet: an 8-bit
    // read replies in byte 6, inside the address.
    const Record rec{cmd, Pk(mb, 2), Pk(mb, 3), GetLe(mb, 4, 4), 0, GetLe(mb, 8, 4)};
    // A module that answers with an error code has done nothing.
    delayUs_ = 0;
    // Only kUpdate and kFile set the delay and the reboot flag, so unless both are cleared here an
    // earlier command's values would act again.
    rebootNow_ = false;
    const uint64_t write = WriteHash(mb);
    const uint8_t ack = sc_.badAck >= 0 ? static_cast<uint8_t>(sc_.badAck) : Execute(mb);
    if (ack == kAckOk && write != 0) {
        ++writes;
        writeSum += write;
        if (writeSink) writeSink->push_back(write);
    }
    // The command has had its effect already; only the acknowledge waits. AckPolled() releases it
    // once the clock reaches heldUntilUs_, counted from atUs.
    if (delayUs_ > 0) {
        held_ = true;
        heldAck_ = ack;
        heldUntilUs_ = atUs + delayUs_;
    } else {
        mb[kAckIndex] = ack;
        mb[kCmdIndex] = static_cast<uint8_t>(cmd | 0x80);
    }
    if (rebootNow_ && !rebooting_) {
        rebooting_ = true;
        downUs_ = atUs + ProcSys::kShutdownUs;
        rebootUntilUs_ = downUs_ + ProcSys::kRebootUs;
    }
    ++commands;
    ++cmdCount[cmd & 0xFF];
    if (unit_.Tracing()) {
        log.push_back(rec);
        log.back().ack = ack;
    }
}

// Gives 0 for a command that counts as no write, which Complete() then leaves out of writes and
// writeSum. An I2C transfer that reads anything is one of these, whatever it sends first.
uint64_t ModFpga::WriteHash(const Mailbox& mb) const {
    const int cmd = mb[kCmdIndex];
    auto pk = [&mb](int k) { return mb[static_cast<size_t>(kCmdIndex + k)]; };
    // Where the write goes, told by the packet's bytes from..to (exclusive) after the command
    // code: its address, its device, its size; not the value, which a write of a pattern, a
    // count or a mask takes from whatever the key met.
    auto where = [&](int from, int to, int also = -1) {
        WriteDigest d(static_cast<uint64_t>(cmd));
        for (int k = from; k < to; ++k) d.Add(pk(k));
        if (also >= 0) d.Add(pk(also));
        return d.Done();
    };
    for (const SingleAccess& a : kSingleAccesses)
        if (a.cmd == cmd) return a.write ? where(4, 8) : 0;
    switch (cmd) {
    case kWrBlk: return where(2, 8);                                  // count, address
    case kBus: return pk(2) & 0x08 ? where(2, 8) : 0;                 // mode, count, address
    case kI2c: return pk(6) == 0 && pk(4) > 0 ? where(2, 5, 16) : 0;  // device, bus, count, register
    case kUpdate: return where(2, 3);                                 // the operation
    case kFile: return ProcSys::FileOpWrites(pk(2)) ? where(2, 3) : 0; // the operation
    default: return 0;
    }
}

uint8_t ModFpga::Execute(Mailbox& mb) {
    const int cmd = mb[kCmdIndex];
    const int p1 = Pk(mb, 2), p2 = Pk(mb, 3);
    const uint32_t addr = GetLe(mb, 4, 4);
    for (const SingleAccess& a : kSingleAccesses) {
        if (a.cmd != cmd) continue;
        RegSpace& space = a.hpsSpace ? hps : regs;
        if (a.write)
            space.Write(addr, GetLe(mb, a.at, a.width), a.width);
        else
            PutLe(mb, a.at, space.Read(addr, a.width), a.width);
        return kAckOk;
    }
    switch (cmd) {
    case kWrBlk:
    case kRdBlk: {
        const int count = p1 | p2 << 8;
        // Data starts at packet byte 8, so the last one is at 8 + count - 1. The address check
        // below adds in 64 bits, as 0xFFFFFFFF + 2 - 1 would wrap to 0 in 32 bits and pass. A
        // count of 0 is accepted and moves nothing.
        if (8 + count - 1 > kLastPacketByte) return kAckBadSize;
        if (count > 0 && uint64_t{addr} + static_cast<uint64_t>(count) - 1 > kMemLast) return kAckBadSize;
        for (int i = 0; i < count; ++i) {
            const uint32_t a = addr + static_cast<uint32_t>(i);
            if (cmd == kWrBlk)
                mem.Poke(a, Pk(mb, 8 + i), 1);
            else
                Pk(mb, 8 + i) = MemByte(a);
        }
        return kAckOk;
    }
    case kVersion:
        for (int i = 0; i < 5; ++i) Pk(mb, 2 + i) = static_cast<uint8_t>(sc_.version[i]);
        return kAckOk;
    case kIoBrd:
        for (int i = 0; i < 8; ++i) Pk(mb, 8 + i) = static_cast<uint8_t>(sc_.ioBoardId[i]);
        return kAckOk;
    case kI2c:
        return I2cTransfer(mb);
    case kBus:
        return BusBlock(mb, addr);
    case kUpdate:
    case kFile: {
        const std::span<uint8_t> pk(mb.begin() + kCmdIndex, mb.end());
        const ProcSys::Outcome o = cmd == kUpdate ? proc.Update(pk) : proc.File(pk);
        delayUs_ = o.delayUs;
        rebootNow_ = o.reboot;
        return o.ack;
    }
    default:
        return kAckUnknown;
    }
}

// Mode bits 7-4 are the address step, bit 3 means write, bit 2 picks the hps space and bits 1-0
// give the access width as a power of two; the count byte holds one less than the bytes to move.
// Mode 0x4A with count byte 9 writes 10 bytes to regs: four at addr, four at addr + 4, then single
// bytes at addr + 8 and addr + 9. Step 0 repeats the same address.
uint8_t ModFpga::BusBlock(Mailbox& mb, uint32_t addr) {
    const int mode = Pk(mb, 2);
    const int count = Pk(mb, 3) + 1;
    const bool write = mode & 0x08;
    const uint32_t step = static_cast<uint32_t>(mode >> 4);
    const int width = 1 << (mode & 3);
    RegSpace& space = mode & 0x04 ? hps : regs;
    for (int i = 0, done = 0; done < count; ++i, done += width) {
        const uint32_t a = addr + static_cast<uint32_t>(i) * step;
        const int n = std::min(width, count - done);
        // An 8-byte access is two 4-byte halves; a short last access moves byte by byte.
        const int part = n == width && width <= 4 ? width : n == 8 ? 4 : 1;
        for (int o = 0; o < n; o += part) {
            const uint32_t ao = a + static_cast<uint32_t>(o);
            if (write)
                space.Write(ao, GetLe(mb, 8 + done + o, part), part);
            else
                PutLe(mb, 8 + done + o, space.Read(ao, part), part);
        }
    }
    return kAckOk;
}

uint8_t ModFpga::I2cTransfer(Mailbox& mb) {
    const int addr = Pk(mb, 2);
    const int bus = Pk(mb, 3);
    const int nwr = Pk(mb, 4);
    const int nrd = Pk(mb, 6);
    // The bytes to send are copied out first, because the reply goes into the same packet bytes
    // from 16 on. With no device at the address the status stays 1 and the read bytes 0xFF, yet
    // the command itself is acknowledged as done.
    std::vector<uint8_t> wr(nwr), rd(nrd, 0xFF);
    for (int i = 0; i < nwr; ++i) wr[i] = Pk(mb, 16 + i);
    int status = 1;
    auto it = i2c_.find({bus, addr & 0xFE});
    if (it != i2c_.end()) status = it->second->Transfer(wr, rd);
    Pk(mb, 8) = static_cast<uint8_t>(status);
    for (int k = 9; k < 16; ++k) Pk(mb, k) = 0;
    for (int i = 0; i < nrd; ++i) Pk(mb, 16 + i) = rd[i];
    return kAckOk;
}

// The stuck bit changes only what is returned; the stored byte stays as written. Bit 13 of the
// word at memStuckAddr, for example, is byte 1 with mask 0x20. A negative memStuckAddr turns the
// fault off.
uint8_t ModFpga::MemByte(uint32_t addr) const {
    auto byte = static_cast<uint8_t>(mem.Peek(addr, 1));
    const int bit = sc_.memStuckBit;
    if (sc_.memStuckAddr >= 0 && (addr & ~3u) == static_cast<uint32_t>(sc_.memStuckAddr & ~3) &&
        static_cast<int>(addr & 3) == bit / 8) {
        const auto m = static_cast<uint8_t>(1u << (bit % 8));
        byte = sc_.memStuckLevel ? byte | m : byte & ~m;
    }
    return byte;
}

} // namespace k7q::sim
