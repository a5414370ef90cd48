// Loop tests of the serial links to the interface-board PICs, run with loop plugs in place
// of the boards: seeded random patterns sent and compared.
#pragma once

namespace k7q {

// The 100-byte pattern of a seed: floor(r x 256) of the next fractions of the generator.
void LinkPattern(int seed, unsigned char (&bytes)[100]);
// The pass seed: the seconds timer x 1000, rounded, AND 0xFFFF.
int LinkPassSeed();

void Zqva_ChkLink(int& Sx);
void Zqva_LinkSendRnd(int& Sx, int seed);
// Masks of the links that passed: bit 0-3 the first UARTs A-D, bit 4 the second UART of
// slot 1 (mask 1) or 5 (mask 2).
void Zqva_LinkChkRnd(int& Sx, int seed, int& mask1, int& mask2);
void Zqva_ChkRxTxLoop(int& Sx);
void Zqva_ChkLoopChars(int& Sx);

void Tqva_UartMenu();
void Tqva_ChkLink();
// One loop test of the UART at base 0x1380 or 0x13A0 of the selected module.
void Tqva_UartLoopTst(int base);

} // namespace k7q
