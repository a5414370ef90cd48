// The genlock block behind the index/data pair at gGlkPort.
#pragma once

namespace k7q {

// Reads the output standard: valid (bit 7 of index 9; 0 = block not initialised),
// one-line delay (bit 6), SFP 12G5 (bit 5) and the 13-bit value of indexes 8 and 9.
void T9bGlk_RdOutStd(int& valid, int& oneLineDelay, int& sfp12g5, int& value);
void T9bGlk_Init(int flags, int a, int b, int outStdWord);
void T9bGlk_UpdStdGlobals();

// One indexed register of the genlock block.
int GlkRdReg(int index);
void GlkWrReg(int index, int value);

} // namespace k7q
