/*
 * Prints the status header as two text rows and eight dump rows, then draws two boxes round them.
 * The text is built from shared variables and from genlock registers read at each call. The screen
 * is not cleared and the cursor not placed before printing, so the caller must have the cursor at
 * the top left for the rows to fall inside the fixed boxes.
 */
#include "baseboard/mainstatus.h"

#include "baseboard/genlock.h"
#include "platform/console.h"
#include "state/globals.h"
#include "ui/numtext.h"
#include "ui/screen.h"

namespace k7q {

namespace {
std::string StandardField() {
    std::string s;
    if ((gStdExt & 3) == 1)
        s = "1080p";
    else if (gHdMd == 0)
        s = g50Hz == 1 ? " 625i" : " 525i";
    else
        s = gn1125 == 0 ? "1080i" : " 720p";
    s += g50Hz == 1 ? "-50" : "-60";
    s += " Glk:";
    int n = GlkRdReg(18) & 0xF;
    s += n < 8 ? "Sx" : "S" + DecStr(n & 7);
    int present = GlkRdReg(2) >> 5;
    int lock = GlkRdReg(3);
    // A blank needs register 2 >> 5 to be exactly 1 and register 3 above 5; 0x60 gives 3 and so
    // "!".
    s += (present == 1 && lock > 5) ? " " : "!";
    return s;
}

std::string ModuleField() {
    std::string range = gNCodV == 0 ? "--" : Hex(gMod0 + 1) + Hex(gMod1 + 1);
    return "V:" + range + " " + gBrdIdStr + std::string(7, ' ');
}
} // namespace

std::string MainStatusRow2() {
    std::string a = "A:" + HexByte(gStaA0) + "." + HexByte(gStaA1) + "." + HexByte(gStaA2);
    std::string f = "F:" + Hex(gPort2A5Ok & 0xF) + (gBeepMode == 1 ? "  " : " !");
    std::string h = "H:" + HexByte(gStaH1) + "." + Hex(gStaH0);
    std::string r = "R:" + HexZ(gPicStaFmt, 1) + "   ";
    return "  " + ModuleField() + "   " + a + " " + h + " " + r + "   " + StandardField() + " " + f;
}

void DisDumpLine(int address) {
    std::string s = "   " + HexZ(static_cast<uint32_t>(address), 4) + "   ";
    for (int i = 0; i < 16; ++i) s += "-- ";
    s += "   " + std::string(16, '.');
    PrintLn(s);
}

void DisDumpLines(int address, int n) {
    for (int i = 0; i < n; ++i) DisDumpLine(address + 16 * i);
}

void DisMainStatus(int& startAddress, int& spare) {
    Color(10);
    PrintLn();
    PrintLn(MainStatusRow2());
    std::string dir = gCodeSubDir.size() > 2 ? gCodeSubDir.substr(2) : "";
    dir = (dir + std::string(17, ' ')).substr(0, 17);
    PrintLn("  CurRbf:" + FitText(gCurRbf, 45, 0) + "   Dir:" + dir);
    Color(7);
    PrintLn();
    DisDumpLines(startAddress, 8);
    // The boxes come last because the printed rows start in column 1 and would overwrite the
    // frame.
    DrawBox(1, 1, 4, 80, 1, 0);
    DrawBox(4, 1, 13, 80, 0, 1);
}

} // namespace k7q
