// The OSD chips of the modules: one index/data pair per module slot (data at the base,
// index at base + 1) and a broadcast pair reaching every chip. The chips are written
// blind: there is no read-back.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

constexpr int kOsdBroadcast = 0x306;
// The 256 look-up-table entries of luma and chroma.
uint8_t Osd_LumaEntry(int i);
uint8_t Osd_ChromaEntry(int i);

// The chip pair of a codec (module slot); any other index gives the broadcast pair.
void Osd_BaseOfCod(int cod, int& base);
// Fills both palettes (BT.601, BT.709) from the built-in tables.
void Osd_RdPalettes();
void Osd_WrReg62(int base, int v);
// Display enable of a channel's register group.
void Osd_EnCh(int base, int channel, int v);
// Both look-up tables and the attribute table of a channel's group; a non-zero mix is
// set to 2.
void Osd_LdLuts(int base, int channel, int& mix, int palette);
// Y, Cb, Cr of a palette colour, then the mix byte, to the data port.
void Osd_WrColour(int base, int palette, int colour, int mix);
// The font of the current standard from the program directory (which stays current).
void Osd_LdFont(int base);
// The current display set-up set (chosen by Osd_Init) to 18 registers from the first.
void Osd_WrTiming(int base, int first);
void Osd_WrText(int base, int channel, int address, int attribute, const std::string& text);
// Every chip: tables, font, set-up, a cleared text memory and the channel labels.
// mode "/Z" blank labels, "/Y" the short labels, anything else the long ones.
void Osd_Init(const std::string& mode);

} // namespace k7q
