// Base-board control registers shared by several tools.
#pragma once

namespace k7q {

// The two register-11 values the detection results and the mode ask for.
void T9b_Reg11Values(int mode, int& board1, int& board2);
// Register 11 of both boards and the 16-bit word at indexes 9 (low) and 10 (high).
void T9b_SetReg11(int mode, int word, int flag);
// The fan controller on the fixed PC-interface pair 0x31E/0x31F.
void T9b_SetFan(int speed1, int speed2, int cfg);
// The interface-board configuration command to the board of every active module.
void T9b_TqvaReiniAll(int noMsg, int value);
// The test-point code on each base board of the last selection, once per board.
void T9b_SelTestPoint(int code);

} // namespace k7q
