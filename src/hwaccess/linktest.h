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

// What one check of the links saw, per base board (index 0: slots 0-3, 1: slots 4-7), in the
// bits of the masks: bit 0-3 the first UARTs A-D, bit 4 the second UART of slot 1 or 5.
// A link whose module did not answer was not read: it has no result; a link of a module that
// is not in the test was not asked and has none either. A link whose other end is a module
// that failed within the action, or one not in the test, was not tested unless its bytes
// came all the same: nothing was sent to it, and a 0 would blame a healthy module.
struct LinkCheck {
    int asked[2] = {0, 0};  // links of the active modules
    int read[2] = {0, 0};   // their level (and bytes) came from the module
    int tested[2] = {0, 0}; // read, and either passed or their other end was asked and did not fail
    int passed[2] = {0, 0}; // all 100 bytes came and matched
    // Read, not passed, and not tested because their other end is in the test but failed:
    // a check that left them out is not a passed one.
    int lost[2] = {0, 0};
};
void Zqva_LinkChkRnd(int& Sx, int seed, LinkCheck& chk);
// Masks of the links that passed (the passed masks of the check above).
void Zqva_LinkChkRnd(int& Sx, int seed, int& mask1, int& mask2);
void Zqva_ChkRxTxLoop(int& Sx);
void Zqva_ChkLoopChars(int& Sx);

void Tqva_UartMenu();
void Tqva_ChkLink();
// One loop test of the UART at base 0x1380 or 0x13A0 of the selected module.
void Tqva_UartLoopTst(int base);

} // namespace k7q
