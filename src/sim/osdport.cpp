/*
 * Models one display chip as an index and data port pair. A data write first goes into the
 * register the index selects, and DataWrite then acts on it, loading the font, moving a load
 * address or streaming a byte into a channel group's tables or text. Because the register is
 * stored first, DataWrite can combine a new byte with one written earlier.
 */
#include "sim/osdport.h"

namespace k7q::sim {

namespace {
constexpr int kLinkIndex = 0xFF;
constexpr int kTextLo = 0x0C, kTextHi = 0x0D, kTextData = 0x10;
constexpr int kLuma = 0x18, kChroma = 0x1A, kAttrTable = 0x1C;
constexpr int kFontData = 0x60, kFontAdr = 0x61, kCtrl = 0x62;
constexpr int kGroupSpan = 0x20;
} // namespace

OsdPort::OsdPort(ModFpga& module, int dataPort, int stuckBits)
    : mod_(module), data_(dataPort), stuck_(stuckBits) {}

std::string OsdPort::Text(int g, int address, int count) const {
    std::string s;
    for (int i = 0; i < count; ++i) s += static_cast<char>(groups.at(g).text[(address + i) % kTextCells].ch);
    return s;
}

// The index port reads back without the stuck bits; they are ORed into data reads alone.
int OsdPort::Read(int port) {
    if (!mod_.Responds()) return 0xFF;
    if (port != data_) return index;
    if (index != kLinkIndex) return regs[index] | stuck_;
    const int v = reads_++ == 0 ? before_ : latched;
    return v | stuck_;
}

void OsdPort::Write(int port, int value) {
    if (!mod_.Responds()) return;
    value &= 0xFF;
    if (port != data_) {
        if (value == kLinkIndex) {
            // Saved before index is overwritten. Selecting 0xFF twice in a row therefore makes the
            // first read-back 0xFF itself.
            before_ = index;
            reads_ = 0;
        }
        index = value;
    } else if (index == kLinkIndex) {
        latched = value;
    } else {
        regs[index] = static_cast<uint8_t>(value);
        DataWrite(value);
    }
}

void OsdPort::DataWrite(int value) {
    if (index == kFontData) {
        if ((regs[kCtrl] & 1) != 0 && fontAt < kFontBytes) {
            font[fontAt++] = static_cast<uint8_t>(value);
            ++fontBytes;
        }
        return;
    }
    if (index == kFontAdr) {
        fontAt = value;
        return;
    }
    // Indexes 0x60-0x7F and from 0xC0 up belong to no group and have no effect beyond their
    // register. Index 0x98 falls in group 3 (base 0x80) at offset 0x18, its luma data.
    int g = -1;
    for (int i = 0; i < static_cast<int>(kGroups.size()); ++i)
        if (index >= kGroups[i] && index < kGroups[i] + kGroupSpan) g = i;
    if (g < 0) return;
    Group& gr = groups[g];
    const int base = kGroups[g];
    switch (index - base) {
    case kTextLo:
    case kTextHi:
        // Either half reloads the whole address from both registers, so their order is free: high
        // 0x09 and low 0x05 give 0x905 = 2309, which wraps to cell 261.
        gr.textAt = (regs[base + kTextHi] << 8 | regs[base + kTextLo]) % kTextCells;
        break;
    case kTextData:
        if (value & 0x80) {
            gr.attr = value & 0x7F;
        } else {
            gr.text[gr.textAt] = {static_cast<uint8_t>(value), static_cast<uint8_t>(gr.attr)};
            gr.textAt = (gr.textAt + 1) % kTextCells;
        }
        break;
    case kLuma:
        gr.luma[gr.lumaAt] = static_cast<uint8_t>(value);
        gr.lumaAt = (gr.lumaAt + 1) % 256;
        break;
    case kLuma + 1:
        gr.lumaAt = value;
        break;
    case kChroma:
        gr.chroma[gr.chromaAt] = static_cast<uint8_t>(value);
        gr.chromaAt = (gr.chromaAt + 1) % 256;
        break;
    case kChroma + 1:
        gr.chromaAt = value;
        break;
    case kAttrTable:
        gr.attrTable[gr.attrAt] = static_cast<uint8_t>(value);
        gr.attrAt = (gr.attrAt + 1) % 512;
        break;
    case kAttrTable + 1:
        gr.attrAt = value;
        break;
    default:
        break;
    }
}

} // namespace k7q::sim
