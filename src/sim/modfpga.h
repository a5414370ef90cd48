// A video module's FPGA as the PC sees it through its mailbox.
//
// Model:
// - The mailbox itself sits in the base board's dual-port RAM; the board calls Doorbell()
//   when the doorbell rings and this module's command byte was written since the last one,
//   and AckPolled() before each PC read of the acknowledge byte (mailbox index 33).
// - A module acts only while it is fitted, powered and booted. It then reads the packet
//   (byte k at index 32 + k), writes the reply, then the ACK, then the command byte | 0x80,
//   all at once, "ack_delay_us" after the doorbell on the unit clock (10 us by default,
//   a few ACK reads of the PC); the command is finished at the first PC access to the
//   mailbox once that time has come, whether or not the PC polls the ACK byte, and what
//   runs on from it (an acknowledge held back, a reboot) runs from the time it was due.
//   Scenario faults: never acknowledge (nothing is written); acknowledge only
//   after N reads of the ACK byte (the command completes on the read after the Nth); a
//   bad ACK value (the command is refused: no reply, no state change); falling silent for
//   good after acting on a number of commands, or at a time on the unit clock (a module
//   that hangs mid-session: it acts on nothing from then on). A new doorbell while a
//   command is still pending replaces it.
// - ACK codes of this firmware: 0 done, 0x01 unknown command or sub-command, 0x02 a count,
//   width or size the command cannot take (nothing is changed).
// - Register space: sparse and byte-wide, every byte 0 until written; accesses are
//   little-endian. Handlers can take over an address range for registers whose read
//   differs from what was written (later device models add them). The processor-side
//   space of commands 0x1C/0x1D is a second such space at absolute addresses.
// - Blocks (0x0C/0x0D) move bytes to and from the module memory (512 MB behind the
//   FPGA, codec buffers and DDR test area), a space of its own at byte addresses
//   0-0x1FFFFFFF; a block reaching past its end is refused with 0x02. Scenario fault: one
//   32-bit word with a bit stuck at 0 or 1 (every read sees it so). Bus blocks
//   (0x2E) make accesses of 1, 2, 4 or 8 bytes (width code 0-3), the address advancing by
//   the step after each (step 0 keeps one address, a FIFO); a count that is not a whole
//   number of accesses ends with a short access of the bytes left. With bit 2 of the mode
//   byte set they go to the processor-side space at absolute addresses instead.
// - A module that stops acknowledging (scenario) ignores every doorbell after its Nth
//   command. One that dies while the unit runs (DieAfter, tests) answers nothing at all
//   after its Nth command or SPI call, its SPI line floating, until its next power-up. One
//   that drops out (DropFor, tests) is so from the next time it is reached for a while, and
//   then answers again as it did. One that reboots by itself (RebootAfter, tests) goes down
//   after its Nth command or SPI call as a reboot of its processor system takes it: it
//   answers nothing for ProcSys::kRebootUs, then comes back with its configuration loaded
//   afresh, as after a reboot it was asked for (its reboot count moves: the inputs lose
//   their lock, the test image loads again, the die warms again).
// - I2C (0x15): a device answers a transfer with a status (0 = every byte acknowledged);
//   an address with no device on the bus answers status 1 and reads 0xFF. The reply
//   bytes between the status and the data read 0. Every module carries its identity
//   EEPROM (i2ceeprom.h) and the scenario's further EEPROMs; the temperature sensor
//   (tempsensor.h) holds registers 0x1058, 0x1060 and 0x1068.
// - Version (0x10) and I/O-board identity (0x21, eight bytes at reply offset 8) come from
//   the scenario. The update channel (0x22) and the image store (0x27) are the module's
//   processor system (procsys.h); a command it answers late holds the ACK until that much
//   unit time has passed, and once a reboot has shut the processor system down the whole
//   module answers nothing until it is back.
#pragma once

#include "sim/i2cdevice.h"
#include "sim/procsys.h"
#include "sim/scenario.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

namespace k7q::sim {

class Unit;
class TempSensor;
class UdpCores;
class LinkCounters;
class PtpEcho;
class Smpte2022;
class DmaLoop;
class HpsDma;

// A byte-addressed space with little-endian 8-, 16- and 32-bit accesses.
class RegSpace {
public:
    using ReadFn = std::function<uint32_t(uint32_t addr, int width)>;
    using WriteFn = std::function<void(uint32_t addr, uint32_t value, int width)>;

    // Accesses whose first byte lies in first..last go to the handler; a missing
    // function falls back to plain storage.
    void AddHandler(uint32_t first, uint32_t last, ReadFn read, WriteFn write);
    // A model that only needs to hear of writes (first byte in first..last) watches them,
    // after whatever handler owns the address has taken them.
    void Watch(uint32_t first, uint32_t last, WriteFn seen);

    uint32_t Read(uint32_t addr, int width);
    void Write(uint32_t addr, uint32_t value, int width);
    // Plain storage, no handlers: what tests and handlers look at and preset.
    uint32_t Peek(uint32_t addr, int width = 4) const;
    void Poke(uint32_t addr, uint32_t value, int width = 4);
    // Addresses ever written (plain storage).
    size_t BytesStored() const { return stored_; }

private:
    struct Handler {
        uint32_t last;
        ReadFn read;
        WriteFn write;
    };
    const Handler* Find(uint32_t addr) const;
    // Storage in pages allocated on first write: the processor's space holds pictures of
    // many megabytes, far too many for a map of single bytes.
    static constexpr uint32_t kPageBits = 12;
    static constexpr uint32_t kPageSize = 1u << kPageBits;
    struct Page {
        std::array<uint8_t, kPageSize> data{};
        std::vector<bool> written = std::vector<bool>(kPageSize);
    };
    std::unordered_map<uint32_t, std::unique_ptr<Page>> pages_;
    // The page looked at last: block reads and writes go byte by byte through one page.
    mutable uint32_t lastPageNo_ = UINT32_MAX;
    mutable Page* lastPage_ = nullptr;
    Page* PageOf(uint32_t pageNo) const;
    size_t stored_ = 0;
    std::map<uint32_t, Handler> handlers_; // by first address
    struct Watcher {
        uint32_t first, last;
        WriteFn seen;
    };
    std::vector<Watcher> watchers_;
};

class ModFpga {
public:
    static constexpr int kMailboxSize = 256 * 32;
    using Mailbox = std::array<uint8_t, kMailboxSize>;

    // Mailbox command codes.
    enum Cmd : int {
        kWr16 = 0x08,
        kRd16 = 0x09,
        kWr8 = 0x0A,
        kRd8 = 0x0B,
        kWrBlk = 0x0C,
        kRdBlk = 0x0D,
        kVersion = 0x10,
        kWr32 = 0x13,
        kRd32 = 0x14,
        kI2c = 0x15,
        kWr32Lw = 0x1C,
        kRd32Lw = 0x1D,
        kIoBrd = 0x21,
        kUpdate = 0x22,
        kFile = 0x27,
        kBus = 0x2E,
    };
    static constexpr uint8_t kAckOk = 0x00;
    static constexpr uint8_t kAckUnknown = 0x01;
    static constexpr uint8_t kAckBadSize = 0x02;

    // One executed command, kept while the unit traces.
    struct Record {
        int cmd;
        int p1, p2;
        uint32_t addr;
        int ack;
        uint32_t data = 0; // the packet's first data word (what a write wrote)
    };

    ModFpga(Unit& unit, int slot, const ModuleScenario& sc);
    ~ModFpga();

    void Doorbell(Mailbox& mb);
    void AckPolled(Mailbox& mb);
    // The unit time before which the PC's reads of the mailbox (of its ACK byte, or of any
    // other) change nothing: its command is neither due nor counting polls, nor its ACK held.
    uint64_t QuietUntilUs(bool ackByte) const {
        uint64_t until = ackByte && held_ ? heldUntilUs_ : UINT64_MAX;
        if (pending_ && sc_.ackAfterPolls > 0) return ackByte ? 0 : until;
        return pending_ ? std::min(until, dueUs_) : until;
    }
    // Any PC access to the mailbox: a command whose time has come is finished first. Every
    // byte of a transfer reaches each module of its board here: the common case, nothing
    // pending, costs no call.
    void Settle(Mailbox& mb) {
        if (pending_) SettleDue(mb);
    }
    // The unit time its FPGA last started: its creation (the unit's power-up), its last
    // reboot, or what the start hook says (the power PIC's last release of the FPGA).
    uint64_t StartUs() const;
    std::function<uint64_t()> startHook;
    // The power-PIC model replaces the powered and booted flags with its own state.
    bool Responds() const {
        return fitted && !Hung() && (runningHook ? runningHook() : powered && booted) && !Rebooting();
    }
    // Past the scenario's time to stop acknowledging.
    bool Hung() const;
    // The stop_ack_after fault armed from now on: n more commands are acted on, then none.
    void StopAckAfter(int n) { sc_.stopAckAfter = commands + n; }
    // The bad_ack fault armed from now on: every later command is refused with this ACK code
    // (1-254), as a module whose firmware went wrong while the unit runs.
    void RefuseAll(int ack) { sc_.badAck = ack; }
    // What the module acted on since power-up: its mailbox commands and the calls its SPI
    // devices answered.
    int Acted() const { return commands + spiCalls; }
    // The module dies while the unit runs: it acts on n more (commands or SPI calls) and
    // then answers nothing at all (no acknowledge, and its SPI devices' line floats).
    void DieAfter(int n) { dieAt_ = Acted() + n; }
    // The module drops out and comes back: from the next time it is reached it answers nothing
    // (no acknowledge, its SPI devices' line floating) for `us` of the unit clock, then answers
    // again, its state as it was.
    void DropFor(uint64_t us) {
        dropArmed_ = true;
        dropUs_ = us;
    }
    // The module answers late from now on: every command is done `us` of the unit clock after
    // its doorbell (as the scenario's ack_delay_us).
    void AnswerLate(int us) { sc_.ackDelayUs = us; }
    // The module reboots by itself while the unit runs: it acts on n more (commands or SPI
    // calls), then goes down as a reboot of its processor system takes it (nothing answered
    // for ProcSys::kRebootUs) and comes back with its configuration loaded afresh.
    void RebootAfter(int n) { rebootAt_ = Acted() + n; }

    void AttachI2c(int bus, int addr, std::unique_ptr<I2cDevice> dev);
    // The device at a bus and address, or nullptr.
    I2cDevice* I2cAt(int bus, int addr);
    bool HasI2c(int bus, int addr) const;
    // The module's supply went off: the boards it feeds (the interface board) restart.
    void SupplyLost() {
        for (auto& f : onSupplyLost) f();
    }
    std::vector<std::function<void()>> onSupplyLost;

    // State tests (and the models of later devices) reach directly.
    int slot;
    bool fitted, powered, booted;
    std::function<bool()> runningHook;
    RegSpace regs; // FPGA register space
    RegSpace hps;  // processor-side space, absolute addresses
    RegSpace mem;  // module memory of blocks 0x0C/0x0D
    static constexpr uint32_t kMemLast = 0x1FFFFFFF;
    // A byte of the module memory as a block read sees it (the stuck-bit fault applied).
    uint8_t MemByte(uint32_t addr) const;
    ProcSys proc;                    // update channel and image store
    int commands = 0;                // commands acted on (acknowledged or refused)
    int spiCalls = 0;                // SPI calls its devices answered
    // The PC's writes it took since power-up (registers, memory, I2C writes, update commands
    // and the file commands that change the image store, not its queries): counted, and a sum
    // of a hash of where each went, whatever their order, so that
    // a test can hold where one run wrote against another's.
    int writes = 0;
    uint64_t writeSum = 0;
    std::vector<uint64_t>* writeSink = nullptr; // each write's hash goes here too, while set
    std::array<int, 256> cmdCount{}; // by command code
    std::vector<Record> log;
    std::unique_ptr<TempSensor> temp;
    // The UDP/IP cores, and the other link counters with the indirect window.
    std::unique_ptr<UdpCores> udp;
    std::unique_ptr<LinkCounters> counters;
    std::unique_ptr<PtpEcho> ptp;
    // The SMPTE 2022 channels, over the second UDP core pair.
    std::unique_ptr<Smpte2022> smpte;
    // The test image's network DMA blocks and its processor-side DMA.
    std::unique_ptr<DmaLoop> dmaLoop;
    std::unique_ptr<HpsDma> hpsDma;

private:
    int dieAt_ = -1; // DieAfter: dead once Acted() reaches it (-1: never)
    int rebootAt_ = -1; // RebootAfter: down once Acted() reaches it (-1: never)
    // Starts a reboot of its own once Acted() has reached rebootAt_.
    void RebootIfDue();
    // DropFor: armed until the module is next reached, then silent until dropUntil_.
    mutable bool dropArmed_ = false;
    mutable uint64_t dropUntil_ = 0;
    uint64_t dropUs_ = 0;
    void SettleDue(Mailbox& mb);
    // The command acted on at atUs of the unit clock.
    void Complete(Mailbox& mb, uint64_t atUs);
    // True from the end of a reboot's shutdown until the reboot is over; the module comes
    // back then.
    bool Rebooting() const;
    void EndReboot();
    uint8_t Execute(Mailbox& mb);
    // A hash of where the write the command in the mailbox asks for goes (0: it writes nothing).
    uint64_t WriteHash(const Mailbox& mb) const;
    uint8_t BusBlock(Mailbox& mb, uint32_t addr);
    uint8_t I2cTransfer(Mailbox& mb);

    Unit& unit_;
    ModuleScenario sc_;
    bool pending_ = false;
    int pollsLeft_ = 0;  // the ack_after_polls fault: reads still to come
    uint64_t dueUs_ = 0; // otherwise: when the pending command is done
    // A command the processor system acknowledges late: its ACK and when it is due.
    bool held_ = false;
    uint8_t heldAck_ = 0;
    uint64_t heldUntilUs_ = 0;
    uint64_t delayUs_ = 0;
    bool rebootNow_ = false;
    bool rebooting_ = false; // a reboot asked for and not yet over
    uint64_t downUs_ = 0;    // when its shutdown ends and the module goes down
    uint64_t rebootUntilUs_ = 0;
    uint64_t startUs_ = 0;
    std::map<std::pair<int, int>, std::unique_ptr<I2cDevice>> i2c_; // (bus, address & 0xFE)
};

} // namespace k7q::sim
