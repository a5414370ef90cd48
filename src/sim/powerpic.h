// The module power micro-controllers and the base-board UARTs in front of them.
//
// Every module slot has one power PIC, reached through a UART quad of its base board:
// base-board indexes 0x20 + 4k .. 0x23 + 4k for the slot at position k (slot AND 3) of
// board (slot >> 2) + 1.
//
// Model of the UART (one per slot):
// - The line runs at 115200 baud, 10 bits per character: one character takes 87 us on the
//   unit clock. Characters the PC writes queue in a transmit FIFO of 128 bytes (a byte
//   written to a full FIFO is lost) and reach the PIC one after the other, each when its
//   stop bit has gone out. The transmit status (0x20 + 4k) reads 2 (busy) while a
//   character is still being shifted out, else 0.
// - Characters from the PIC land in a receive FIFO of 127 bytes when their stop bit
//   arrives. The receive status (0x21 + 4k) reads the count in bits 0-6 and bit 7 once a
//   character arrived with the FIFO full (that character is lost). Each read of the data
//   register (0x23 + 4k) takes the oldest byte (0 when the FIFO is empty).
// - Writes: 0x81 to the receive status register empties the FIFO and clears the overflow
//   (characters still on the line land afterwards); to the error register (0x22 + 4k)
//   bit 0 clears the framing error and bit 1 resets the transmitter (the FIFO and the
//   character on the line are dropped). Nothing on this link produces a framing error by
//   itself; tests raise one through the model's state.
// - A stuck transmitter ("tx_stuck") reads busy for ever and sends nothing: the
//   characters written stay in its FIFO until the transmitter is reset.
//
// Model of the PIC:
// - Application: a command is one character received three times in a row; anything
//   else is ignored. "@" answers the 19-byte status frame, "C" the error-status byte,
//   "P" restarts into the boot loader, "B" holds the module's FPGA (Cy) in reset and "A"
//   releases it again in "All ON" (restarting the boot timer), 0x20-0x3F set the power
//   mode: bits 0-4 of the character become the flags En0V95, RunPSU, RunDDR, RunHPS and
//   RunFPGA. EnVIO and EnVCore follow RunPSU. The mode with PSU, DDR, HPS and FPGA all on
//   ("All ON") also releases the Cy reset (RunCY) and starts the boot timer; any other
//   mode holds the Cy reset. Sending "All ON" while the module already runs changes
//   nothing but the Vcore choice.
// - The module counts as booted once the boot timer of the scenario's delay has run out
//   while it stays in "All ON" with RunCY; the unit lets a module answer its mailbox only
//   then. A module that "boots only after k power cycles" boots from a power-on that
//   follows at least k switch-offs of its supply (RunPSU going from 1 to 0); one that
//   "never boots" stays down.
// - Rails read 0.015 V while off and their nominal voltage while on: Vcore 0.90 V, or
//   0.95 V with En0V95, 0V95, 1V8, 3V0 and 5V0 with RunPSU, VDDR 1.35 V with RunDDR and
//   VGX 1.03 V with RunFPGA. A code is V x 1024 / 5 rounded, at most 1023, left-aligned in
//   two bytes. The scenario can make any rail read another voltage while it is on, and
//   cut the status frame short (only its first bytes go out). With the scenario's
//   readings_move, the rails that are on move by up to two codes from one status frame to
//   the next (wander.h).
// - Boot loader: "P" three times restarts the PIC into it, which switches the module off
//   (every flag 0). ESC "G" starts the application again, with the module off. ESC "V"
//   answers the boot-loader and application versions, ESC "R" hi lo the 32 words of the
//   row (high byte first), ESC "ERASE" hi lo and ESC "WRITE" hi lo + 32 words answer one
//   acknowledge byte. Word addresses are rounded down to their row of 32 words. Program
//   memory holds 4096 14-bit words (8 KB of image); an erased word reads 0x3FFF and a
//   write can only clear bits (write after erase). Rows below word 0x200 hold the boot
//   loader and refuse an erase or write with acknowledge 1; a row beyond the memory is
//   refused with 2 and reads as erased. An erase or write answers after 2 ms.
// - At power-up the module is off, or already running ("All ON", booted) when the scenario
//   says it was found so ("start_on"); a PIC with a boot fault (silent, never boots, boots
//   only after power cycles) always starts with its module off.
// - At power-up the memory holds the factory firmware: word a of the boot-loader rows
//   reads 0x1000 + a, of the application rows 0x200-0x7FF 0x2000 + a; the rest is erased.
// - A silent PIC (scenario) takes nothing off the line and never answers; its module
//   stays off. A slow one ("reply_gap_ms") pauses after every 8 bytes of a reply. One that
//   stops answering (deafFromCommand, set by tests) takes nothing more off the line from
//   that command on, application and boot loader alike, while its module keeps running.
#pragma once

#include "sim/scenario.h"

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace k7q::sim {

class Unit;

class PowerPic {
public:
    static constexpr int kCharUs = 87;
    static constexpr int kTxFifo = 128;
    static constexpr int kRxFifo = 127;
    static constexpr int kWords = 4096;
    static constexpr int kRowWords = 32;
    static constexpr int kBootRowsEnd = 0x200; // first word the boot loader lets be changed
    static constexpr int kFlashOpUs = 2000;
    static constexpr int kBurst = 8; // reply bytes between the pauses of a "reply_gap_ms" PIC
    static constexpr uint16_t kErased = 0x3FFF;

    // Status-flag bits (byte 15 of the status frame).
    enum Flag : int {
        kEn0V95 = 0x01,
        kRunPSU = 0x02,
        kRunDDR = 0x04,
        kRunHPS = 0x08,
        kRunFPGA = 0x10,
        kRunCY = 0x20,
        kEnVCore = 0x40,
        kEnVIO = 0x80,
    };
    static constexpr int kAllOn = kRunPSU | kRunDDR | kRunHPS | kRunFPGA;

    // charUs: the time of one character on its line (the base-board link's by default).
    PowerPic(const Unit& unit, const PowerPicScenario& sc, int charUs = kCharUs);

    // The UART quad: reg 0-3 stands for base-board index 0x20 + 4k + reg.
    int ReadReg(int reg);
    void WriteReg(int reg, int value);

    // The module as the rest of the unit sees it, now.
    bool Powered();
    bool Booted();
    // When the PIC last released the module's FPGA to run (unit time): the FPGA's start.
    uint64_t ReleasedAtUs() {
        CatchUp();
        return releasedAt_;
    }
    int Flags();
    bool InBootLoader();
    // The seven rail codes (10 bits) the status frame would report now.
    std::array<int, 7> RailCodes();

    // State tests reach directly; what the line has delivered counts from the last call above.
    std::array<uint16_t, kWords> flash{};
    int framingError = 0; // the UART's error register
    int powerOns = 0;     // RunPSU switched on
    int powerOffs = 0;    // RunPSU switched off
    int commands = 0;     // application and boot-loader commands acted on
    // Those that change its state (power, run, boot loader, flash): counted, and a sum of a
    // hash of each, whatever their order, so that a test can hold what one run wrote against
    // another's.
    int writes = 0;
    uint64_t writeSum = 0;
    std::vector<uint64_t>* writeSink = nullptr; // each write's hash goes here too, while set
    // A PIC that stops answering: from this command on (counting from 1, as `commands`
    // would) it hears nothing more (-1: never).
    int deafFromCommand = -1;

private:
    void Wrote(const std::string& command);
    struct Timed {
        uint64_t at;
        uint8_t byte;
    };
    void CatchUp();
    void Deliver(uint8_t b, uint64_t at);
    void Reply(const std::string& bytes, uint64_t at, int delayUs = 0);
    void AppByte(uint8_t b, uint64_t at);
    void AppCommand(uint8_t c, uint64_t at);
    void SetPower(int bits, uint64_t at);
    void ReleaseCy(uint64_t at);
    void LoaderByte(uint8_t b, uint64_t at);
    void LoaderCommand(const std::string& name, const std::string& payload, uint64_t at);
    uint16_t Word(int addr) const;

    const Unit& unit_;
    PowerPicScenario sc_;
    int charUs_;
    int statusFrames_ = 0; // status frames sent, by which the rails move (readings_move)
    // UART
    std::deque<Timed> toPic_;
    std::deque<Timed> toHost_;
    std::deque<uint8_t> rxFifo_;
    bool overflow_ = false;
    uint64_t txFreeAt_ = 0;
    int stuckTx_ = 0; // characters held by a stuck transmitter
    uint64_t picTxFreeAt_ = 0;
    // PIC
    int flags_ = 0;
    bool loader_ = false;
    int lastChar_ = -1;
    int run_ = 0;
    std::string loaderBuf_;
    bool bootOk_ = false;
    bool deaf_ = false;
    // True, and the PIC deaf from now on, when the command about to be taken is the first
    // it no longer hears.
    bool Deafened();
    uint64_t bootAt_ = 0;
    uint64_t releasedAt_ = 0;
};

} // namespace k7q::sim
