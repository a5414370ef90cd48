// Set-up of the loop-back test logic in the module FPGAs: standard, pattern, transceiver
// presets and channel resets, for every slot in both the module mask and gModAct.
#pragma once

namespace k7q {

// Transceiver control registers the set-up writes.
constexpr int kGxInfoIndex = 0x10C8, kGxInfoWord = 0x10C4;
constexpr int kGxMode = 0x1003;
constexpr int kGxResetA = 0x1040, kGxResetB = 0x1044;
constexpr int kGxHold = 0x1248;
constexpr int kGxResetMask = 0x1FFF1E; // LCH 1-4 and 8-20
constexpr int kGxHoldValue = 0x10026;
constexpr int kGxbTypeV2 = 0x100;      // GXB_Type of the rate method 1

// Test pattern codes of the channel generators.
constexpr int kPatStd = 0x2222, kPatColourBars = 0x6666, kPatPll = 0xBBAA, kPatEq = 0x99E8, kPatChkFld = 0xDDFC;

void LpTst_SetStd(int Sx, const int& std, const int& modMask);
void LpTst_SetPat(int Sx, const int& pattern, const int& modMask);
void LpTst_IniStd(int Sx, const int& std, const int& presetA, const int& presetB, const int& presetC,
                  const int& modMask);
void IniGxPreset(int Sx, const int& rxRate, const int& txSel, const int& presetA, const int& presetB,
                 const int& presetC, const int& modMask);
void GxRstPulse(int Sx, const int& modMask);

} // namespace k7q
