// The module bus through the mailbox's bus block command, and the processor's
// lightweight mailbox to the module's two dual-port RAMs.
#pragma once

namespace k7q {

void T9b_HpsLwMenu();
void HpsLw_WrDprPc(int address, int data);
void HpsLw_RdDprPc(int address, int& data);
void HpsLw_WrDpr8K(int address, int data);
void HpsLw_RdDpr8K(int address, int& data);
// The 16 write-pattern bytes of a pattern number.
void HpsLw_Pattern(int number, int bytes[16]);

} // namespace k7q
