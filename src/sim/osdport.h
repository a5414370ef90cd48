// The OSD chip of one module slot behind its port pair: data at the pair's first port,
// index at + 1; and the broadcast pair 0x306/0x307 whose writes reach every chip.
//
// Model:
// - The logic behind the pair keeps the index last written (per pair) and a byte register
//   per index: a data write stores into the selected register, whatever else it does,
//   and a data read gives it back. Index 0xFF is the link check: a data write while it is
//   selected is latched; writing index 0xFF again restarts the read-back, in which the
//   first data read gives the index byte written before that 0xFF and every later read
//   the latched byte. The index port reads back the index. With no running module in the
//   slot every read gives 0xFF and writes are lost. Fault (scenario): some bits of the
//   data reads are stuck at 1.
// - Register groups G = 0x00, 0x20, 0x40, 0x80, 0xA0 (channels 0-4) each hold a luma
//   table (256 bytes, data at G + 0x18), a chroma table (256, G + 0x1A), an attribute
//   table (512, G + 0x1C) and a text memory of 2048 cells. A write to the register after
//   a table's data register (G + 0x19, 0x1B, 0x1D) sets that table's load address; each
//   data byte streamed into the data register stores at the address and advances it
//   (wrapping within the table).
// - Text: G + 0x0C and G + 0x0D set the low and high byte of the text address (wrapping
//   at 2048 cells). A byte streamed into G + 0x10 with bit 7 set chooses the attribute
//   (its low 7 bits); any other byte is a character, stored with the current attribute
//   at the address, which then advances.
// - Font: 73,728 bytes. 0x61 sets the load address; bytes streamed into 0x60 store and
//   advance only while bit 0 of control register 0x62 is set (bytes past the end are
//   lost).
// - The broadcast pair holds no state of its own and reads 0xFF; each chip applies a
//   write to it as to its own pair (its own index latch follows).
#pragma once

#include "sim/modfpga.h"
#include "sim/unit.h"

#include <array>
#include <cstdint>
#include <vector>

namespace k7q::sim {

class OsdPort : public Device {
public:
    // The pair's data port for slots 0-7.
    static constexpr std::array<int, 8> kPorts{0x308, 0x30A, 0x320, 0x322, 0x328, 0x32A, 0x330, 0x332};
    static constexpr std::array<int, 5> kGroups{0x00, 0x20, 0x40, 0x80, 0xA0};
    static constexpr int kTextCells = 2048;
    static constexpr int kFontBytes = 128 * 64 * 9;

    struct Cell {
        uint8_t ch = 0;
        uint8_t attr = 0;
    };
    struct Group {
        std::array<uint8_t, 256> luma{}, chroma{};
        std::array<uint8_t, 512> attrTable{};
        std::vector<Cell> text = std::vector<Cell>(kTextCells);
        int lumaAt = 0, chromaAt = 0, attrAt = 0;
        int textAt = 0;
        int attr = 0;
    };

    OsdPort(ModFpga& module, int dataPort, int stuckBits);
    int Read(int port) override;
    void Write(int port, int value) override;

    int DataPort() const { return data_; }
    // The group of a channel's registers (0-4), as the chip lays them out.
    Group& group(int g) { return groups.at(g); }
    // The characters of a group's text memory from an address, as a string.
    std::string Text(int g, int address, int count) const;

    int index = 0;
    int latched = 0;
    std::array<uint8_t, 256> regs{};
    std::array<Group, 5> groups{};
    std::vector<uint8_t> font = std::vector<uint8_t>(kFontBytes);
    int fontAt = 0;
    int fontBytes = 0; // bytes stored into the font since power-up

private:
    void DataWrite(int value);

    ModFpga& mod_;
    int data_;
    int stuck_;
    int before_ = 0; // the index written before the last 0xFF
    int reads_ = 0;  // data reads since that 0xFF
};

class OsdBroadcast : public Device {
public:
    static constexpr int kDataPort = 0x306;

    explicit OsdBroadcast(std::vector<OsdPort*> chips) : chips_(std::move(chips)) {}
    int Read(int) override { return 0xFF; }
    void Write(int port, int value) override {
        for (OsdPort* c : chips_) c->Write(c->DataPort() + (port - kDataPort), value);
    }

private:
    std::vector<OsdPort*> chips_;
};

} // namespace k7q::sim
