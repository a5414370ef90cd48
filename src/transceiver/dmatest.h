// The burst and DMA tests of the base-FPGA test main menu: the burst write into the
// processor-side memory, the DMA between that memory and the FPGA's, and the network DMA
// blocks looped through their UDP/IP cores.
#pragma once

#include <climits>
#include <cstdint>
#include <string>

namespace k7q {

namespace testmain {
// Entries as the test main menu reads them: "hexa" through the runtime's "&H" conversion
// (empty or not hexadecimal gives 0), the others as the nearest integer (0 for no number).
// A number past its field (0..max, lo..hi) is refused with NumberRefused and asked for again:
// never cut to the bits the register takes, never its nearest value.
uint32_t AskHex(const std::string& prompt, uint32_t max);
int AskDec(const std::string& prompt, int lo, int hi);
// A typed decimal text as the nearest integer; false (NumberRefused) outside lo..hi.
bool DecOf(const std::string& text, int& value, int lo, int hi);
// The select word of the module the tests work on: the selected slot, or with all of them
// selected the first active one.
int SelectedSx();
} // namespace testmain

// Key I: words counting down from 0xFFFFFFFF into the processor-side memory.
void BurstWriteKey();
// Key *: two descriptor chains, processor-side buffers to FPGA memory and back.
void HpsDmaKey();
// Keys E (one transfer) and D (two): loops through the DMA block at 0x19C0.
void NetDmaKey(bool two);
// Key 9: one transfer of the block at 0x17C0 to the proxy.
void ProxyDmaKey();

// The bound of key 9's wait for an interrupt status, in 1 ms steps (Esc leaves sooner).
constexpr int kProxyIrqWaitMs = 2000;
// The largest word count key I takes: n x 4 - 1 must stay clear of the burst size field.
constexpr uint32_t kBurstMaxWords = 0x400000;

} // namespace k7q
