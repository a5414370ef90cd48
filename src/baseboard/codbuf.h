// The codec buffer of the selected module (512 MB behind its codec, addressed by byte):
// block transfers, the test menu, the editor, picture save and restore, and the loop verify.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace k7q {

constexpr uint32_t kCodBufLast = 0x1FFFFFFF;
constexpr uint32_t kCodBufBank1 = 0x400000;
// The descriptor select registers of the record and play engines.
constexpr int kCodBufRecSel = 0x1220;
constexpr int kCodBufPlaySel = 0x1200;

// One block command to or from the selected module (the module argument is carried
// only). True when the bytes moved: host access must be on (access type 1) and the
// module must acknowledge. Nothing is sent otherwise.
bool CodBuf_RdBurst(int module, int count, uint32_t address, std::span<int> buffer);
bool CodBuf_WrBurst(int module, int count, uint32_t address, std::span<const int> buffer);
// The reason no burst can run now, "" when they can.
std::string CodBuf_Blocked();

void T9b_CodBufMenu();
// module 0-7 is selected first, -1 keeps the selection.
void CodBuf_Edit(int module);
// The two picture banks (at 0 and 0x400000), n bursts of 256 bytes each, to and from a
// ".cbu" file: bank 0 then bank 1.
void CodBuf_SavePict(int module, int n);
void CodBuf_GetPict(int module, int n);
// Writes two test patterns at address and reads them back until a key; false when the module
// failed and ended it.
bool CodBuf_LoopVerify(uint32_t address);

} // namespace k7q
