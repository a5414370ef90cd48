// The PIC micro-controller of an interface board (either family, any board type).
//
// Model:
// - Line: the PIC talks at 115200 baud in its application and boot loader, and at 115200
//   or 320000 in debug mode. It hears a byte only when the host sent it at the same rate
//   (the UART model checks that) and answers through Send(), one byte at a time; the UART
//   model serialises the bytes at the PIC's rate.
// - A gap of more than 20 ms between two bytes abandons a half-received command or frame,
//   as the firmware's receive time-out does.
// - Application: frames of start byte 0x80, command, count, the data as nibble bytes, the
//   16-bit sum as four nibbles and the four nibbles inverted. Bytes outside a frame are
//   ignored. Checks in this order: a byte above 15 where a nibble belongs (refusal 0), the
//   sum or its inverted copy (1), an unknown command (2), a count the command cannot take
//   (3), data the command cannot take (4). Accepted: 0xAA, the reply data, a checksum byte
//   that makes the sum 0xFF. Commands: 0 starts the boot loader, 1 keeps the I/O byte,
//   2 answers the identity record, 3 ("DEBUG" only) enters debug mode at 115200,
//   10 answers 16 SFP figures (below), 13 two analog readings, 14 keeps two values, 16 configures
//   channels 0-3, 17 answers their status (bit 7 receiver on, bit 6 transmitter on, code 1
//   "3B" for a configured channel, 0 "--" otherwise), 27 keeps 9 parameter bytes for 1 or
//   2 channels. A reply leaves 200 us after the frame's last byte.
// - The retimer (bus 0, 0x30) of types 4 and 5 takes the board scenario's channels. On a
//   9W8Z board (type 5) its inputs are the module's links (LinkRetimerInput).
// - IP links of the 9W8Z board (type 5): board channel 2 runs through retimer (bus 0, 0x30)
//   channels 2 and 1, board channel 3 through 3 and 0. Command 27 writes each row into its
//   link's two retimer channels (LinkParamRow); command 16 with rate code 5 or 7 on channel
//   2 or 3 loads the retimer's 10G or 12G5 preset into them (LinkRatePreset). The reply
//   then also waits for those I2C transfers. The page register is left on the last
//   channel written.
// - Debug mode: ESC, an opcode and its parameters (the opcode table of the link). Ports
//   A-C have a direction (1 = input), a latch and input pins; port A's pins carry the board
//   type's pattern (3: 0xAB, 2: 0x48); a restart makes every pin an input. On the retimer
//   boards of types 4 and 5 port A reads bit 4 high, bit 3 SFP1's module-absent line (1:
//   cage empty) and bit 2 its receiver's loss of signal (1: no module or no light); port B
//   bits 4 and 3 the same of SFP2 (the rest as on other boards). So port A reads 0x1C,
//   what the link check of the 8Z board expects, only while SFP1's cage is empty.
//   The SPI port (ESC 0x00) answers the bytes sent (a loop-back), except on a MACOM board
//   (type 6), where it clocks the MACOM chain (sim/macom.h). On a GS board (types 2, 5, 7, 40, 240) the GS
//   chain (sim/gschain.h) answers the GSPI exchange (ESC 0x0E) and the eye monitor (ESC 0x10), and ESC 0x0B
//   resets its chips; elsewhere ESC 0x0E loops back and ESC 0x10 answers 0xFFFF. The I2C command (ESC 0x0A
//   bus flags count [addr] data.. nrd [addr|1]) runs a write phase when flag bit 0 is set (the address and
//   the bytes written) and, for a read count with flag bit 2, a repeated start and the read phase; it answers
//   a status byte, 0 only when the address and every byte written were acknowledged, else 1, then the bytes
//   read (0xFF where nothing answered). The reply leaves after the bus time of every byte on the wire at 400
//   kHz. The buses hold device models (EEPROMs, register devices, SFP identity EEPROMs) as the scenario lists
//   them; a retimer model may be attached the same way. On a type 3 board the LMH chain (sim/lmh.h) answers
//   the LMH escapes (ESC 0x20 write, 0x21 read, 0x23 eye burst); other boards ignore them. ESC 0x0C 0x18
//   moves the PIC to 320000 baud, ESC CR back to its application at 115200.
// - SFP status (command 10): eight figures per cage, cage 0 first. Transmit side: status
//   (bit 0 module plugged in, bit 1 transmitter sending, bit 2 transmitter fault), two
//   levels, the module's code; receive side: status (bit 0 plugged in, bit 1 light), two
//   levels, the code. A transmitter switched off reads levels 0, as does a dark receiver;
//   a cage without a module reads all 0. Boards without cages (all but types 4, 5, 64 and
//   128) answer two empty cages. Fault: the PIC ignores the command.
// - Boot loader: ESC "V" (identity record), "S" (status: bit 0 locked), "LOCK" (answers 0),
//   "READ" hi lo (64 bytes), "ERASE" hi lo and "WRITE" hi lo + 64 bytes (one acknowledge
//   byte, 2 ms after the command). Flash of 64 KB in image byte addresses; on a board of
//   type 64 the wire address is the byte address and words travel low byte first, on every
//   other board it is the word address and words travel high byte first. Pages are 64
//   bytes (the address rounds down). The boot area (below 0x400, or 0x800 on type 64)
//   refuses an erase or write with 1, an address beyond the flash with 2. A write can only
//   clear bits. Erased words read 0x3FFF (every byte 0xFF on type 64).
// - Factory flash: the boot area holds a fixed pattern, the application FactoryByte() from
//   0x400 (0x800) for 3 KB (4 KB); the shipped sample images are made with the same rule.
//   The identity's firmware version (bytes 6-7) is read from the flash at VersionAddr(),
//   so it follows whatever firmware was written there.
// - Restart() (unit reset, module power lost) starts the application at 115200, or stays
//   in the boot loader when the application's first word is erased.
// - A boot loader started from the application (command 0) and not locked goes back by
//   itself: once it has heard no byte for kLoaderIdleUs it restarts, and the PIC hears
//   nothing until the restart is over, kAppBootUs later. A locked boot loader, one found at
//   power-up (scenario state "boot") and a hung PIC stay.
// - With the scenario's readings_move, the rails of command 13 move by up to 20 mV (1.8 V)
//   and 40 mV (3.3 V) from one read to the next (wander.h).
// - Faults: silent (hears nothing), silent in debug mode (acts on nothing there but the
//   command that leaves it), a wrong reply checksum, every frame refused with one code,
//   every reply short of its last byte, stray bytes after every reply, a PIC that hangs for
//   good after acting on a number of commands or at a time of the unit's clock (it hears
//   nothing more; a reply already on its way still arrives), or a PIC that drops out for a
//   while from its next command and then answers again (DropFor); tests also
//   wear the flash out, make the board go deaf part-way through a boot-loader or
//   debug-mode session, or make its I2C devices stop answering part-way.
#pragma once

#include "sim/gschain.h"
#include "sim/i2cdevice.h"
#include "sim/lmh.h"
#include "sim/macom.h"
#include "sim/scenario.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace k7q::sim {

class Unit;

class IfPic {
public:
    enum class Mode { App, Debug, Boot };
    static constexpr int kFlashBytes = 0x10000;
    static constexpr int kPageBytes = 64;
    static constexpr int kReplyUs = 200;
    static constexpr int kFlashOpUs = 2000;
    static constexpr uint64_t kGapUs = 20000;
    static constexpr int kStrayByte = 0x55;
    static constexpr uint64_t kLoaderIdleUs = 1000000, kAppBootUs = 250000;

    static constexpr int kI2cByteUs = 23; // 9 bits at 400 kHz

    // The unit's clock times the EEPROMs' write cycles.
    IfPic(const IfBoardScenario& sc, const Unit& unit);

    // The device at (bus, 8-bit address) as its model, or nullptr.
    I2cDevice* I2cAt(int bus, int addr);
    template <class T> T* I2cAs(int bus, int addr) { return dynamic_cast<T*>(I2cAt(bus, addr)); }
    // Puts a device on a bus, replacing the one at that address.
    void AttachI2c(int bus, int addr, std::unique_ptr<I2cDevice> dev);
    // The 256-byte identity EEPROM contents of an SFP module.
    static std::vector<uint8_t> SfpIdentity(const std::string& part, const std::string& rev,
                                            const std::string& serial);

    // The byte value the factory firmware holds at an application byte address.
    static int FactoryByte(int type, int fwVersion, int addr);
    static int AppStart(int type) { return type == 64 ? 0x800 : 0x400; }
    static int AppLength(int type) { return type == 64 ? 0x1000 : 0xC00; }
    // Where the application keeps its version: two words (major, minor) in their low
    // bytes on a word-addressed flash, two bytes on type 64.
    static int VersionAddr(int type) { return AppStart(type) + 2; }
    // The version of the firmware in the flash (0xFFFF when erased).
    int FlashVersion() const;
    // False when the application's first word is erased: the boot loader then stays.
    bool AppPresent() const;

    void Restart();
    // Commands acted on since power-up (framed, debug-mode and boot-loader ones, refusals
    // included), as the hang fault counts them.
    int Acted() const { return frames + loaderCmds + debugCmds; }
    // The hang fault armed from now on: the PIC acts on n more commands, then hears nothing
    // more, as a board that dies while the unit runs (neither a restart nor a reset helps).
    void HangAfter(int n) { sc_.silentAfter = Acted() + n; }
    // A board that drops out and comes back: from the first byte sent to it after this call it
    // hears nothing for `us` of the unit's clock, then hears and answers again in the state it
    // was in (no restart), as a board whose supply or cable dropped for a moment.
    void DropFor(uint64_t us) {
        dropUs_ = us;
        dropFrom_ = kNoDrop;
    }
    // Stray bytes from now on: this many follow every reply (as the scenario's stray_bytes).
    void StrayAfterEveryReply(int n) { sc_.strayBytes = n; }
    void Receive(uint8_t b, uint64_t at);
    int Baud() const { return fast ? 320000 : 115200; }
    bool ByteAddressed() const { return sc_.type == 64; }
    bool Silent() const { return sc_.silent; }
    std::array<uint8_t, 8> Identity() const;

    // The retimer boards carry two SFP cages; a cage holds a module while the module's
    // identity EEPROM is on the cage's bus.
    static bool HasCages(int type) { return type == 4 || type == 5 || type == 64 || type == 128; }
    bool HasCages() const { return HasCages(sc_.type); }
    bool CagePlugged(int cage) const;
    // A module that sends and receives light: what the cage's link needs.
    bool CageCarries(int cage) const;
    // The 16 figures of the status command.
    std::vector<uint8_t> SfpFigures() const;
    // The boards whose ports A and B show the cages' SFP pins (8Z and 9W8Z).
    static constexpr int k9w8zType = 5;
    static bool SfpPinBoard(int type);
    // What a port's input pins read.
    int PortPins(int port) const;
    // The line rate of the module's links (kbit/s, 0 when its link PLLs do not run), wired
    // by the unit: a 9W8Z board's retimer carries them.
    std::function<double()> moduleLinkKbps;
    double LinkRetimerInput(int ch) const;

    // Set by the UART model: sends one byte that is ready at the given time.
    std::function<void(uint8_t, uint64_t)> send;

    // State tests reach directly.
    Mode mode = Mode::App;
    bool fast = false;
    bool locked = false;
    std::vector<uint8_t> flash;
    int ioCfg = 0;
    std::array<int, 2> values{};
    std::array<int, 4> chRx{}, chTx{};
    std::array<bool, 4> chSet{};
    std::array<std::array<int, 9>, 4> chParam{};
    std::array<SfpCageScenario, 2> cages{}; // what the modules in the SFP cages report
    std::array<int, 3> portDir{0xFF, 0xFF, 0xFF}, portLatch{}, portPins{};
    int heard = 0;      // bytes that reached it from the line, whatever it did with them
    // What it acted on since power-up (frames, debug and boot-loader commands): a sum of a hash
    // of each command and what it addresses, whatever their order, so that a test can hold what
    // one run sent against another's.
    uint64_t actedSum = 0;
    std::vector<uint64_t>* actedSink = nullptr; // each command's hash goes here too, while set
    int frames = 0;     // framed commands acted on or refused
    int loaderCmds = 0; // boot-loader commands acted on
    int debugCmds = 0;  // debug commands acted on
    int i2cCmds = 0;    // I2C transactions among them
    int erases = 0, writes = 0, refusedFlashOps = 0;
    // A worn flash: from this write on (counting from 1) every write fails with 3 (-1: never).
    int failWritesFrom = -1;
    // A board that stops answering: from this boot-loader command on (counting from 1) it
    // hears nothing more until a restart (-1: never).
    int deafFromLoaderCmd = -1;
    // The same from this debug-mode command on (the PIC hangs in the middle of a chip screen).
    int deafFromDebugCmd = -1;
    // A chip bus that stops answering: from this I2C transaction on (counting from 1) no
    // device acknowledges (-1: never).
    int i2cDeadFrom = -1;

private:
    void Reply(const std::vector<uint8_t>& bytes, uint64_t at, bool framed);
    void AppByte(uint8_t b, uint64_t at);
    void AppFrame(uint64_t at);
    void DebugByte(uint8_t b, uint64_t at);
    int DebugNeed() const;
    void DebugCommand(uint64_t at);
    void LoaderByte(uint8_t b, uint64_t at);
    void LoaderCommand(const std::string& name, uint64_t at);
    int PageOf(int wireAddr) const;
    int BootEnd() const { return AppStart(sc_.type); }
    std::vector<uint8_t> I2cTransaction(int& busBytes);
    // The IP links of a 9W8Z board: what commands 27 and 16 do to its retimer; the bus
    // time spent.
    uint64_t LinkParamRow(int boardCh);
    uint64_t LinkRatePreset(int boardCh);

    IfBoardScenario sc_;
    // The scenario's readings_move: the rails move by 10 mV (20 mV) steps, read by read.
    bool readingsMove_;
    int railReads_ = 0;
    // A restart when the loader has been idle long enough; false while the PIC is restarting.
    bool LoaderIdleRestart(uint64_t at);
    // The scenario's hang has come: the PIC hears nothing at this time.
    bool Hung(uint64_t at) const;

    bool deaf_ = false;
    // DropFor: the drop's length and the time of the first byte it swallowed.
    static constexpr uint64_t kNoDrop = ~uint64_t{0};
    uint64_t dropUs_ = 0, dropFrom_ = kNoDrop;
    bool Dropped(uint64_t at);
    uint64_t lastByteAt_ = 0;
    bool leftApp_ = false;     // the boot loader was started from the application
    uint64_t upAt_ = 0;        // the end of a restart of its own: nothing is heard before
    std::vector<uint8_t> buf_; // the command or frame being received
    void NoteActed(size_t head); // adds the command in buf_ (its first `head` bytes) to actedSum
    std::map<std::pair<int, int>, std::unique_ptr<I2cDevice>> i2c_; // (bus, address & 0xFE)

public:
    // The GS chain of a GS board, else null.
    std::unique_ptr<GsChain> gs;
    // The LMH chain of a type 3 board (its PIC answers the LMH escapes), the MACOM chain
    // behind the SPI port of a type 6 board; else null.
    static constexpr int kLmhType = 3, kMacomType = 6;
    std::unique_ptr<LmhChain> lmh;
    std::unique_ptr<MacomChain> macom;
    static bool GsBoard(int type) { return type == 2 || type == 5 || type == 7 || type == 40 || type == 240; }
    static constexpr int kEyeMeasureUs = 20000;
};

} // namespace k7q::sim
