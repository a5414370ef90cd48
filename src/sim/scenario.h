// What the simulated unit has fitted and which faults it shows.
//
// Read from a JSON file; every key is optional and falls back to the fully fitted,
// healthy unit. Numbers may be JSON integers or texts in decimal or 0x-hexadecimal
// ("0xD5"). The file is read strictly, so that a fault scenario never silently becomes a
// healthy unit: an unknown key, a number outside its field's range, a negative or absurd
// time and absurd nesting are refused with the file, the key and the reason.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace k7q::sim {

struct ScenarioError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct GenlockScenario {
    bool fitted = true;
    int identity = 0xD5;
    // After power-up and after every unit reset the identity reads 0xFF for this long.
    int resetBusyMs = 0;
    // Indexed registers at power-up (index -> value). Index 8/9 hold the output-standard
    // word with its valid flag: the default unit runs standard word 22, initialised.
    std::map<int, int> registers{{8, 22}, {9, 0x80}, {16, 0x00}, {17, 0x08}};
    // The reference input: its 3-bit standard code (0-7), or -1 for no signal.
    int inputStd = 6;
    bool locked = true;
    // A vertical counter that never moves.
    bool counterStuck = false;
    // The board never comes back from a reset or power-up: the identity stays 0xFF.
    bool neverBack = false;
    // What the PTP info register (index 6) reads; writes there set the PTP mode.
    int ptpInfo = 0x01;
};
// Faults that show from the k-th power-up of the main supply on (the scenario's start is
// power-up 0; each switch-on of port 0x3FC counts one more).
struct PowerUpFaultScenario {
    int fromPowerUp = 0; // 0: no fault
    int missingSlot = -1; // this slot's power PIC stays silent, so the module is not found
    int ioBoardSlot = -1; // this slot reports ioBoardId as its I/O-board identity
    std::array<int, 8> ioBoardId{0x5A, 0x51, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00};
    bool genlockNeverBack = false;
};
// A loop plug in place of the interface board on one module UART: "open" (nothing
// comes back), "self" (transmit wired to its own receive) or "cross" (the first UARTs of
// slots s and s XOR 1 wired to each other). Faults counted by the characters the plug
// carries from the UART's transmitter, from 1: every n-th character has bit flipBit
// inverted, the k-th is lost, the k-th arrives twice, the k-th arrives with a framing error
// (0: never).
struct LoopPlugScenario {
    std::string plug; // "" no plug (the interface board, if fitted, is there)
    int flipEvery = 0;
    int flipBit = 0;
    int loseAt = 0;
    int duplicateAt = 0;
    int framingAt = 0;
};

// A module's transceivers: a reconfiguration busy flag that, once up, never drops; an eye
// monitor whose count-done flag never sets.
struct XcvrScenario {
    bool busyStuck = false;
    bool countNeverDone = false;
    // The receive-rate field (bits 5-3 of receive register 0x4E8) of this channel sticks at
    // rxRateStuckField whatever is written (-1: no channel).
    int rxRateStuckLch = -1;
    int rxRateStuckField = 16;
    // DFE adaptation that never ends; the seed of the small spread of the adapted taps.
    bool adaptNeverDone = false;
    int dfeSeed = 1;
    // A PLL target (64, 65 or 66) that never regains its lock (-1: none); a PLL divider
    // register (byte address) of a PLL target left at 0 at power-up (-1: none).
    int pllNeverLocks = -1;
    int zeroDividerTarget = -1;
    int zeroDividerReg = 0x4B0;
};

// One SDI receiver of the base FPGA's CRC monitor (see vidin.h): inputs 4-19 carry a
// signal only where this says; the signal kind (status bits other than bit 5); errors per
// frame; an input that loses lock.
// The receiver locks only while its mode byte and its channel's receive rate (0x4E8 bit 3)
// fit the kind; it sits on transceiver channel `channel` (-1: input number + 1).
struct SdiScenario {
    bool signal = false;
    int kind = 0x0A;
    int channel = -1;
    int crcPerFrame = 0;
    bool pvidPerFrame = false;
    bool losesLock = false;
};

// A module's video generator, DDR and transceiver description (see modgen.h).
struct GenScenario {
    int gxbType = 0;     // indirect window index 0
    int gxbInfo1 = 0;    // index 1
    int sfpTestLoop = 0; // index 62: 0 off, 1-3 running
    int options = 0;     // register 0x101A
    // DDR faults: not calibrated until a calibration is requested; never calibrates; the
    // error counters count this many errors per second (0 on a healthy module).
    bool ddrUncalibrated = false;
    bool ddrNeverCalibrates = false;
    int ddrErrorsPerSec = 0;
    // The outputs' rates as a byte read of 0x1060 shows them: bit k set, output k at 50 Hz.
    int outRateMask = 0;
};

// The DMA engines of the test image (dmaloop.h, hpsdma.h): a network DMA block finishes a
// descriptor this long after its control word; faults: the network blocks never finish;
// the processor-side chains never finish.
struct DmaScenario {
    int netDoneUs = 2000;
    bool netNeverDone = false;
    bool hpsNeverDone = false;
};

// A serial EEPROM on one of a module's I2C buses. The identity EEPROM (bus 1, 0xA0, 8192
// bytes) comes with the module's factory blocks unless erased; any other is fitted erased.
struct EepromScenario {
    bool fitted = true;
    int bus = 1;
    int addr = 0xA0; // 8-bit write form
    int size = 8192; // 256, 512, 8192 or 16384
    bool erased = false;
    // Faults: the probe after a write is never acknowledged; data bytes are refused; bit
    // stuckBit (0-7, -1 none) of address stuckAddr (-1: every address) reads stuckValue;
    // a spoilt information block: "signature", "checksum", "product_id", "mac2", "size".
    bool neverReady = false;
    bool writeProtected = false;
    int stuckBit = -1;
    int stuckAddr = -1;
    int stuckValue = 0;
    std::string corrupt;
    // A spoilt transceiver preset of channel 19 (preset gxCorruptPreset, 1 or 2):
    // "signature" or "checksum".
    std::string gxCorrupt;
    int gxCorruptPreset = 2;
    // The speed item of every transceiver preset (0x77: 12G5 both ways).
    int gxSpeed = 0x77;
    // The failWriteAt-th transfer that carries data bytes (from 1; 0: none) has them
    // refused: status 1, nothing stored. The corruptReadAt-th transfer that reads bytes
    // (from 1; 0: none) delivers its first byte with every bit inverted; the failReadAt-th
    // is not acknowledged: status 1, nothing read.
    int failWriteAt = 0;
    int corruptReadAt = 0;
    int failReadAt = 0;
    // The factory contents carry a primary temperature record at 0x100.
    bool tempRecord = true;
};

// A module FPGA's temperature sensor: it warms from ambient to its working temperature
// after its FPGA starts (whole degrees C), and reads that many degrees off the die's own
// temperature (offset; none given: the slot's own, see tempsensor.h). Faults: the current
// code reads 0; the power-up log is empty; its index echo lags this many reads behind a new
// index; its echo is always wrong; every code reads all ones (a broken sensor).
struct TempScenario {
    int ambient = 25;
    int warm = 45;
    std::optional<int> offset;
    bool codeOnes = false;
    bool codeZero = false;
    bool logEmpty = false;
    int echoLag = 0;
    bool echoWrong = false;
    // This power-up log code (0-3) is never taken: it reads 0 (-1: none).
    int logCodeStuck = -1;
};

// The PTP link's echo registers of a module: the link is down; a register reads 0 after
// its first read; bit flipBit of register flipReg (-1: none) comes back flipped.
struct PtpScenario {
    bool linkDown = false;
    bool clearAfterRead = false;
    int flipReg = -1;
    int flipBit = 0;
};

// One UDP/IP core (0, 1: the pair at 0x1300; 2, 3: the pair at 0x1400). Its SFP link is
// down; its ARP requests are never answered, or answered only on request number N
// (counted from power-up; 0: answered normally); errors and pause frames per second of
// received traffic, transmit framing errors per second of sending.
struct UdpCoreScenario {
    bool linkDown = false;
    bool arpNeverAnswered = false;
    int arpAnswerOnRequest = 0;
    int crcPerS = 0, overflowPerS = 0, packetErrPerS = 0, pausePerS = 0;
    // Transmit framing errors per second of sending.
    int txFramingPerS = 0;
    // The line rate of the link partner, kbit/s: the link needs the 10 GbE PLLs at it.
    int partnerKbps = 10312500;
    // The core's end of the link drops this long after the core is marked loaded (-1: never).
    int linkDropMs = -1;
};

// One row of a link-counter block: CRC errors per second, the error flag always set,
// no video on the row.
struct LinkRowScenario {
    int crcPerS = 0;
    bool errorFlag = false;
    bool noVideo = false;
};

// One video input channel of a module: it never locks; it locks only once the output
// standard has been written this many times since the module booted (1: at the first
// write); each status read adds this many CRC errors (0-127) and the PVID error.
struct VidInScenario {
    bool neverLocks = false;
    int lockAfterWrites = 1;
    int crcPerRead = 0;
    bool pvidPerRead = false;
};

// The module's SPI configuration flash (see spidev.h): size a power of two from 64 KB to
// 16 MB, three identification bytes. Faults: the erase of this sector never finishes
// (-1: none); the bits of this sector stick at 1 (-1: none); the protection bits ignore
// status writes; not fitted.
struct SpiFlashScenario {
    bool fitted = true;
    int size = 0x1000000;
    std::array<int, 3> id{0x5A, 0x20, 0x18};
    int eraseHangs = -1;
    int stuckSector = -1;
    bool statusIgnored = false;
    // The device answers this many chip-select cycles, then no more (-1: always).
    int stopsAfter = -1;
};
// The module's SPI EEPROM: size a power of two from 1 KB to 64 KB.
struct SpiEepromScenario {
    bool fitted = true;
    int size = 0x10000;
    bool statusIgnored = false;
    int stopsAfter = -1;
};

// A four-channel retimer (see retimer.h), per channel: whether a signal arrives; the
// CTLE setting at which the channel's eye opens widest (its loss: 0x00-0xFF); the line rate
// of its input in kbit/s (100000-30000000; on a 9W8Z board the module's links and the
// SFP cages set it instead); the noise on it, in percent of the opening it takes (0-90);
// how long its CDR takes to lock after a reset, in ms (0-600000; 5 on a sound chip).
// JSON: "channels": {"2": {"signal": false, "best_ctle": "0x60", "rate_kbps": 11880000,
// "noise": 40, "lock_ms": 250}}.
struct RetimerChannelScenario {
    bool signal = true;
    int bestCtle = 0x40;
    int rateKbps = 10312500;
    int noise = 0;
    int lockMs = 5;
};
using RetimerChannels = std::array<RetimerChannelScenario, 4>;
// The retimer on a module I2C bus; "fitted", "bus", "addr" place it.
struct RetimerScenario {
    bool fitted = true;
    int bus = 0;
    int addr = 0x30; // 8-bit write form
    RetimerChannels channels{{{true, 0x40}, {true, 0x48}, {true, 0x38}, {true, 0x50}}};
};

// One module slot: what is fitted and how the module's mailbox firmware behaves.
struct ModuleScenario {
    bool fitted = true;
    bool powered = true;
    bool booted = true;
    // Mailbox timing and faults: a healthy module finishes a command this long after the
    // doorbell on the unit clock (long enough that the PC always goes through its ACK
    // wait); the module never acknowledges; it acknowledges only after this many reads of
    // its acknowledge byte (0: no such fault); it answers every command with this error
    // code (-1: none).
    int ackDelayUs = 10;
    bool neverAck = false;
    int ackAfterPolls = 0;
    int badAck = -1;
    // The module stops acknowledging after acting on this many commands (-1: never).
    int stopAckAfter = -1;
    // The module stops acknowledging for good this long after the unit started (on the
    // unit's clock; -1: never), as a module that hangs in the middle of a session.
    int ackStopsAfterMs = -1;
    // The running FPGA configuration (at most 64 characters).
    std::string fpgaName = "QZ27T_Sys.rbf";
    // Firmware version and date, "01.02-20/09/12" as bytes.
    std::array<int, 5> version{0x01, 0x02, 0x20, 0x09, 0x12};
    std::array<int, 8> ioBoardId{0x5A, 0x51, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00};
    XcvrScenario xcvr;
    // The processor system's store of FPGA images: names (at most 32, each at most 64
    // characters) in slots 0 on, and the configuration selected to boot next: "DEFAULT"
    // (the fpga_name above) or one of the stored names.
    std::vector<std::string> images;
    std::string selected = "DEFAULT";
    // Its faults: refuse the k-th chunk of every transfer (0: none); refuse every execute;
    // a store with no free slot; a reboot it never comes back from.
    int refuseChunk = 0;
    bool refuseExecute = false;
    bool storeFull = false;
    bool rebootHangs = false;
    // The identity EEPROM, further EEPROMs on any bus and address, the temperature sensor.
    EepromScenario eeprom;
    std::vector<EepromScenario> eeproms;
    TempScenario temp;
    GenScenario gen;
    std::array<UdpCoreScenario, 4> udp;
    // Counter rows of the video channels, of the processor-side block and of the two
    // FPGA blocks (rows 0-1 block 0, rows 2-3 block 1).
    std::array<LinkRowScenario, 4> videoRows, hpsRows, blockRows;
    // The four video inputs (the video counter rows above are their status words too).
    std::array<VidInScenario, 4> vidIn;
    std::array<SdiScenario, 20> sdi;
    // Further devices that answer on the module's I2C buses: (bus 0-2, 8-bit address). The
    // identity EEPROM has a model of its own (eeprom above).
    std::vector<std::pair<int, int>> i2cDevices;
    // Faults of the test paths. The first FPGA-face read of this DPR offset (0-8191) comes
    // back with bit 0 flipped (-1: none); these bits of the OSD port pair's data reads are
    // stuck at 1; the link to the controller board shows this many single errors per
    // 100 ms at both ends with no generator running; the video field counter misses one
    // field after this many (-1: never).
    int dprBadRead = -1;
    int ioLinkStuckBits = 0;
    int y5Noise = 0;
    int fieldSkipAfter = -1;
    // The genlock DAC setting at which the split-12G FIFO level holds still.
    int fifoEquilibrium = 2048;
    // Codec fault: the encoder status never reports a finished frame.
    bool codecStuck = false;
    // Module memory fault: bit memStuckBit (0-31) of the 32-bit word at byte address
    // memStuckAddr (-1: none) reads memStuckLevel whatever was written.
    int memStuckAddr = -1;
    int memStuckBit = 0;
    int memStuckLevel = 1;
    // Error flags the video buffer shows from power-up on (until cleared).
    int vidBufErrFlags = 0;
    // Low-resolution capture faults: the field counter starts odd on field 0 (out of phase
    // with the genlock field bit); this word of every audio grab comes out wrong (-1: none).
    bool lrFieldOdd = false;
    int lrAudioBadWord = -1;
    SpiFlashScenario spiFlash;
    SpiEepromScenario spiEeprom;
    RetimerScenario retimer;
    PtpScenario ptp;
    DmaScenario dma;
};

// One module's power micro-controller: its versions and how the module comes up.
struct PowerPicScenario {
    // The module is found running ("All ON", booted) at power-up; else it is off until a
    // run mode switches it on.
    bool startOn = true;
    // Takes nothing off its line and never answers; the module stays off.
    bool silent = false;
    // The base-board transmitter in front of it never stops showing busy.
    bool txStuck = false;
    // Replies go out in bursts of 8 bytes with this pause between them (0: no pause).
    int replyGapMs = 0;
    // From run mode "All ON" until the module has booted.
    int bootDelayMs = 2000;
    // The module boots only from a power-on after this many switch-offs of its supply.
    int bootAfterCycles = 0;
    bool neverBoots = false;
    // Major << 8 | minor.
    int bootLoaderVersion = 0x0103;
    int appVersion = 0x0207;
    // The answer to the error-status request (bit 7: power-on flag).
    int errStatus = 0x80;
    // A rail that reads this voltage (millivolts) instead of its nominal one while it is
    // on; -1: nominal. Rails in status-frame order: Vcore, 0V95, VGX, VDDR, 1V8, 3V0, 5V0.
    std::array<int, 7> railMv{-1, -1, -1, -1, -1, -1, -1};
    // Bytes of the status frame that go out (the rest is lost on the line).
    int statusBytes = 19;
};

// A sister board's generic UART and the power PIC behind it.
struct GenUartScenario {
    // Power-up state: enabled at 125 MHz / 13021 (9600 baud).
    bool enabled = true;
    int divisor = 13021;
    // Every character from the PIC raises the framing error.
    bool framing = false;
    PowerPicScenario pic;
};

// A base board's identity registers (indexes 0-3), as detection reads them.
struct BoardScenario {
    bool fitted = true;
    int id = 0xD0;   // identity: high nibble 0xD for a supported board
    int ide = 0xC0;  // presence bits: bit 6 positions 0-1, bit 7 positions 2-3
    int rbf = 14;    // FPGA image version
    int pcb = 2;     // board version
};

// A device on one of an interface board's I2C buses, behind its PIC. Kinds: "eeprom"
// (size 256, 512, 8192, 16384, 32768 or 65536 bytes, erased unless content is given, with
// the EEPROM faults of EepromScenario), "reg" (size 1 to 256 registers; a register not in
// content reads its own number plus the address; readOnly registers ignore writes) and
// "sfp" (an SFP module's 256-byte identity EEPROM built from part, rev and serial).
struct I2cDevScenario {
    int bus = 0;
    int addr = 0; // 8-bit write form
    std::string kind = "eeprom";
    bool fitted = true; // false: nothing answers at this address
    int size = 256;
    std::vector<int> content; // from address 0
    std::vector<int> readOnly;
    std::string part, rev, serial;
    EepromScenario faults;
};
// The devices the boards of this type carry: the retimer boards (types 4, 5, 64 and 128)
// have SFP cage 1 on bus 1 and cage 2 on bus 2 (identity EEPROM at 0xA0, diagnostics at
// 0xA2), a register device at 0x6E on bus 1, at 0x30 on bus 0 the four-channel retimer
// (types 4 and 5, kind "retimer") or a 256-register device (64, 128), and a 32 KB board
// EEPROM at 0xAE on bus 0. Other boards have empty buses.
std::vector<I2cDevScenario> DefaultIfI2c(int type);

// The interface board on one module slot, with its PIC.
// The GS chips of a GS board's chain (positions 0-3 in chain order). The eye opening's
// half width in phase columns with the set-up registers at their tuned values (reset
// defaults close it by 4 columns each); a position that never answers (-1: none); the
// positions whose input is not locked (bit mask); a flipped echo byte or data byte in every
// frame reply; the eye stream ends after this many data bytes (-1: whole; more than 4032
// repeats the data); the PIC's two rails in mV; firmware words other than the listed ones.
struct GsChainScenario {
    int eyeWidth = 20;
    int deadChip = -1;
    int unlockedMask = 0;
    bool flipEcho = false;
    bool flipData = false;
    int eyeBytes = -1;
    int rail1v8 = 1800;
    int rail3v3 = 3300;
    bool oddFirmware = false;
};

// One LMH device's input ("SD", "HD", "3G", "6G", "12G", "10G" or "none") and, on an
// equaliser, its cable length in metres. A capture that never finishes on device 1-4
// (0: none).
struct LmhDevScenario {
    std::string signal = "12G";
    int cableM = 5;
};
struct LmhChainScenario {
    std::array<LmhDevScenario, 4> dev;
    int captureStuck = 0;
};
// A MACOM chain device 1-4 stuck at 0xFF (0: none).
struct MacomChainScenario {
    int stuckDevice = 0;
};

// An SFP module in a cage of a retimer board (cage 0 on I2C bus 1, cage 1 on bus 2; whether
// one is plugged in is its identity EEPROM's "fitted"), as the PIC's status command reports
// it: transmitter enabled, transmitter fault, light received, two levels each way (the
// first on a scale of 63, the second of 160) and the module's status code.
struct SfpCageScenario {
    bool txOn = true;
    bool txFault = false;
    bool light = true;
    int txLevel1 = 48, txLevel2 = 110;
    int rxLevel1 = 48, rxLevel2 = 110;
    int code = 0;
};

struct IfBoardScenario {
    bool fitted = true;
    std::string family = "ZQVA"; // "ZQVA" or "TQVA"
    int type = 5;
    int revision = 1;
    int variant = 0x20;
    int bootLoaderVersion = 0x03;
    int firmwareVersion = 0x0105; // major << 8 | minor
    // Where the PIC is found at power-up: "app", "debug115", "debug320" or "boot".
    std::string state = "app";
    // Faults: takes nothing off its line and never answers; every framed reply carries a
    // wrong checksum; every framed command is refused with this code (-1: none); every
    // reply loses its last byte; this many stray bytes follow every reply.
    bool silent = false;
    bool badChecksum = false;
    int refuse = -1;
    bool truncate = false;
    int strayBytes = 0;
    // In debug mode the PIC acts on nothing and answers nothing but the command that leaves
    // debug mode.
    bool debugSilent = false;
    // A PIC that hangs part-way through a screen: it acts on this many commands (framed,
    // debug-mode and boot-loader commands alike, counted from power-up, refusals included)
    // and then hears nothing more (-1: never); or it hears nothing from this long after the
    // unit started, on the unit's clock (-1: never). Neither a restart nor a unit reset
    // brings it back.
    int silentAfter = -1;
    int silentAfterMs = -1;
    // The SFP cages of a retimer board; the PIC ignores its status command (10).
    std::array<SfpCageScenario, 2> sfp{};
    bool statusSilent = false;
    // The I2C devices behind the PIC (the defaults of the board type).
    std::vector<I2cDevScenario> i2c = DefaultIfI2c(5);
    // The channels of the retimer at bus 0, 0x30 of types 4 and 5 (whether it is fitted is
    // its I2C entry's "fitted"): {"retimer": {"channels": {"1": {"noise": 30}}}}.
    RetimerScenario retimer;
    GsChainScenario gs;
    LmhChainScenario lmh;     // type 3 boards
    MacomChainScenario macom; // type 6 boards
};

// The loop-back test logic's cabling and faults. A cable leads from a module's
// transmitter to a receiver (LCH 1-20 of slots 0-7); with "board" set its PGM ends
// (LCH 17-20) pass through the slot's interface-board channel (LCH 20 PGM1 = board
// channel 0, 18 PGM2 = 1, 17 PGM3 = 2, 19 PGM4 = 3).
struct LoopCableScenario {
    int txSlot = 0, txLch = 0, rxSlot = 0, rxLch = 0;
    bool board = false;
    bool operator==(const LoopCableScenario&) const = default;
};
// A fault on one checker: no video, this many CRC errors per read, a payload-ID error on
// every read; each for the first firstReads reads only (0: for good).
struct LoopFaultScenario {
    int slot = 0, lch = 0;
    bool noVideo = false;
    int crcPerRead = 0;
    bool pvid = false;
    int firstReads = 0;
};
// A cable taken away: the one from the transmitter to the receiver, however it runs unless
// the entry says whether it passes the boards. Each must take a cable of the cabling as it
// stands before the additions, or the scenario is refused.
struct LoopRemovalScenario {
    int txSlot = 0, txLch = 0, rxSlot = 0, rxLch = 0;
    std::optional<bool> board;
    std::string entry; // the entry as written, for the refusal
    bool Matches(const LoopCableScenario& c) const {
        return c.txSlot == txSlot && c.txLch == txLch && c.rxSlot == rxSlot && c.rxLch == rxLch &&
               (!board || c.board == *board);
    }
};
struct LoopbackScenario {
    bool defaultCabling = true;
    // Every channel of every module looped to itself on the module (a unit fitted with
    // loop plugs in place of its interface boards).
    bool allSelf = false;
    std::vector<LoopCableScenario> add;
    std::vector<LoopRemovalScenario> remove;
    std::vector<LoopFaultScenario> faults;
};
// The result board behind the auxiliary pair: fitted, and a clear request every this
// many ms of the unit clock (0: only when a test asks).
struct ResultBoardScenario {
    bool fitted = true;
    int clearEveryMs = 0;
};

struct Scenario {
    std::string name = "default";
    // Boards 1 and 2. A board that is not fitted reads 0xFF and carries no modules.
    std::array<BoardScenario, 2> boards;
    // Port 0x2A5: the low four bits read 0xA on a healthy unit.
    int boardFlag = 0x0A;
    GenlockScenario genlock;
    // Slots 0-7; the default unit has eight healthy modules, powered and booted.
    std::array<ModuleScenario, 8> modules;
    // Slots 0-7.
    std::array<PowerPicScenario, 8> powerPics;
    // The sister boards' UARTs at auxiliary bases 0x20 and 0x28.
    GenUartScenario j2fUart;
    GenUartScenario n8lUart;
    // Slots 0-7; the default unit carries ZQVA boards on base board 1, TQVA boards on 2.
    std::array<IfBoardScenario, 8> ifBoards = DefaultIfBoards();
    PowerUpFaultScenario powerUpFault;
    // Loop plugs per slot 0-7 and UART 0-1; a plug replaces the interface board's link.
    std::array<std::array<LoopPlugScenario, 2>, 8> loopPlugs{};
    LoopbackScenario loopback;
    ResultBoardScenario resultBoard;
    // The live readings (the modules' die temperatures, the power PICs' and the interface
    // boards' rails) move a little from one read to the next (wander.h).
    bool readingsMove = false;

    static std::array<IfBoardScenario, 8> DefaultIfBoards() {
        std::array<IfBoardScenario, 8> b{};
        for (int s = 4; s < 8; ++s) {
            b[s].family = "TQVA";
            b[s].type = 2;
            b[s].variant = 0x00;
            b[s].firmwareVersion = 0x0102;
            b[s].i2c = DefaultIfI2c(b[s].type);
        }
        return b;
    }
};

Scenario ParseScenario(const std::string& jsonText);
Scenario LoadScenario(const std::string& path);

} // namespace k7q::sim
