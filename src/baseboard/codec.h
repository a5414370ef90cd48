// The codec test menu, and the codec register blocks it shares with the uncompressed
// codec menu.
#pragma once

#include <cstdint>
#include <string>

namespace k7q {

void T9b_CodecMenu();

// Buffer pointers of one channel, or of channels 0-3 when channel is -1.
void Codec_SetBufAdd(int channel, int uhd, uint32_t address, int stride);
void Codec_SetBufAdd2(int channel, int uhd, uint32_t address, int stride);

// The codec, encoder and buffer-pointer blocks of channel c; c = -1 gives the common
// blocks below channel 0.
int CodecC(int c);
int CodecE(int c);
int CodecB(int c);
// The UHD mode (bits 4-5 of the output standard).
int CodecUhdMode();
// Position words: per channel in UHD on all four channels, else 0 on the one channel.
void Codec_PosWords(int channel, int uhd, uint32_t base);
// Reads the encoder status until the frame is done (3); bounded, and Esc leaves. False
// with a message giving the last status.
bool Codec_WaitEncDone();
// The keys both codec menus share: U the codec-buffer editor, W and R register access (R
// leaves the value read as text). False for any other key.
bool Codec_CommonKey(const std::string& k, std::string& readText);
// Rows 2-7 of both codec menus: the rule under the title, the channel and module keys, and
// the register keys W and R; key rows indented by `indent` blanks, R at column rightCol.
void Codec_MenuHead(int indent, int rightCol);
// IniG of the selected module's generator with the output standard.
void Codec_IniG(int slot, int play, int r, int s = 0);
// A video line wait; an Esc that ended it is taken here, so the menu does not see it.
bool Codec_LineWaitAny(int line);
// The test-point key: 0x1004 to the codec test points, then the typed point.
void Codec_TestPoint();

} // namespace k7q
