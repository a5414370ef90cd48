// The genlock block: output timing locked to the reference input, behind the index/data
// pair at gGlkPort (data) and gGlkPort + 1 (index). Times are 135 MHz ticks.
#pragma once

#include <string>

namespace k7q {

// One indexed register of the genlock block.
int GlkRdReg(int index);
void GlkWrReg(int index, int value);

void T9bGlk_WrPhase(int v);
void T9bGlk_WrLineInt(int line);
void T9bGlk_WrStd(int v);
void T9bGlk_WrMode(int v);
void T9bGlk_WrDac(int v);
void T9bGlk_EnLineInt(int v);
void T9bGlk_ResIntFlag(int mask);
void T9bGlk_WrRefPhase(int offset, int period);
void T9bGlk_RdDac(int& v);
// The VCXO DAC's range: the screens clamp what they write into it.
constexpr int kGlkDacMax = 4095;
// A DAC value typed at a screen's prompt, as its decimal number reads (a number past an int
// held at the int's end, which the DAC's clamp takes as it takes any number past 4095). Where
// it lies past the DAC's range, the value the write will take is said.
int TypedDac(const std::string& text);
void T9bGlk_RdVcnt(int& field, int& line);
void T9bGlk_RdStatus(int& present, int& locked, int& status, int& intFlags);
// Masks the caller's variables in place (flags to bit 0, V to 13 bits), then writes them.
void T9bGlk_WrOutStd(int& A, int& B, int& C, int& V);
// A: the word is valid (0 = block not initialised); B: one-line delay; C: SFP 12G5.
void T9bGlk_RdOutStd(int& A, int& B, int& C, int& V);
void T9bGlk_GlkMode(int mode);

// Line period (ticks) of the standards 0-7.
int GlkLinePeriod(int std);
void T9b_GenGlkPh_Minus1L(int delayFlag, int std, int& phase);
void T9bGlk_Init(int& A, int& B, int& C, int& V);
void T9bGlk_CalcRefPhase(int flags, int std, int offset, int line, int& period);
void T9bGlk_UpdStdGlobals();
void T9bGlk_InStdText(std::string& inText, std::string& lockBits, std::string& lockedText, std::string& intText);
void T9bGlk_ChkVcnt();

// Busy waits on the vertical counter (units of four lines). Each is bounded: a counter
// that stops, or a line it never reaches, ends the wait with a message, and Esc leaves it
// (the Esc stays for the caller; other keys are not looked at). They return false then.
bool VidLine_Wait(int line, int& field);
bool VidLine_WaitFld(int field, int line);
bool VidLine_WaitAny(int line);
// 0 after n frames; -1 when a key (consumed) or a failed wait ended it.
int VidFrm_WaitN(int n);

} // namespace k7q
