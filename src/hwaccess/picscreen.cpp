/*
 * Draws the pieces of the PIC menus and voltage screens at fixed places on the text console.
 * PicVoltFrame clears the screen and writes the headings; the PicShow functions then write values
 * beneath them and can be called again to refresh. PicToggle differs in that it sends commands,
 * through the caller's callback, and keeps control until a key comes.
 */
#include "hwaccess/picscreen.h"

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "ui/numtext.h"

namespace k7q {

namespace {
constexpr int kWhite = 15, kYellow = 14, kLightGreen = 10, kLightRed = 12, kLightCyan = 11;
} // namespace

// The colour stays set afterwards, so a caller that wants plain text sets it back.
void PicAt(int row, int col, int fg, const std::string& text) {
    Locate(row, col);
    Color(fg, 0);
    Print(text);
}

std::string PicErrCount(int nErr) {
    return nErr == kPicNotVerified ? " --" : DecStrSp(nErr);
}

void PicShowRails(int row, int col, const std::array<int, kPicRails>& rails, int status, bool tolerance,
                  bool read) {
    Locate(row, col);
    for (int r = 0; r < kPicRails; ++r) {
        if (!read) {
            Color(kLightRed, 0);
            // Nine columns wide, the step of the headings, so the dashes stay under their rail.
            Print("--       ");
            continue;
        }
        const float v = PicRailVolt(rails[r]);
        int ok = 0;
        ChkVoltTol(v, r, status & 1, ok);
        Color(!tolerance ? kYellow : ok ? kLightGreen : kLightRed, 0);
        Print(FixFmt(v, 1, 3, "0") + "    ");
    }
}

void PicShowFlags(int row, int col, int status, bool read) {
    Locate(row, col);
    Color(read ? kYellow : kLightRed, 0);
    // Bit 7 is printed first: status 0x81 shows 1 under EnVIO and En0V95 and 0 under the other
    // six.
    for (int b = 7; b >= 0; --b) Print(std::string(!read ? "-" : (status >> b) & 1 ? "1" : "0") + "        ");
}

void PicModeLegend(int vcore) {
    PicAt(4, 1, 7, "<0> All OFF    <1> PSU ON    <2> PSU/DRR ON    <3> PSU/DDR/HPS ON    <4> All ON");
    PicAt(5, 1, 7, "<X> Cy Reset   <Y> Cy Run    <M> Brd Status    <E> VCore:            <R> Reboot");
    // Lands in the gap the legend leaves after "VCore:", so it has to be printed after that row.
    PicAt(5, 59, kYellow, vcore == kPicVCore0V90 ? "0V90" : "0V95");
}

void PicToggle(int vcore, const std::function<void(const std::string&)>& send) {
    Cls();
    PrintLn("Toggle ON/OFF");
    PrintLn("--------------");
    PrintLn();
    // The rails get their half second off and on whatever the keyboard does; a key ends
    // the toggling after a whole turn.
    while (!KeyWaiting()) {
        send(PicCmd(static_cast<char>(vcore + kPicModeOffset[0])));
        SleepMsFixed(500);
        // Modes 1 to 4 go out in order as one string, without a pause between them.
        std::string cmd;
        for (int mode = 1; mode <= 4; ++mode) cmd += PicCmd(static_cast<char>(vcore + kPicModeOffset[mode]));
        send(cmd);
        SleepMsFixed(500);
        Print(".");
    }
    // Takes the key that ended the loop, so the menu does not act on it. Unless a key was waiting
    // from the start, the last commands sent were the "on" ones.
    Inkey();
}

void PicShowErrStatus(int es, bool read) {
    if (!read) {
        // Not "0-Ok": nothing came to say so.
        PicAt(24, 2, kLightRed, "-");
        PicAt(24, 20, kLightRed, "-");
        PicAt(24, 38, kLightRed, "--            ");
        PicAt(24, 56, kLightRed, "--        ");
        return;
    }
    PicAt(24, 2, kYellow, PicErrPon(es));
    // Each field is coloured by its own bits: 0x43 shows TimoWD and the rail in red and the error
    // type in green.
    PicAt(24, 20, (es & 0x40) ? kLightRed : kLightGreen, PicErrTimoWD(es));
    PicAt(24, 38, (es & 0x30) ? kLightRed : kLightGreen, PicErrTypeText(es));
    PicAt(24, 56, (es & 0x0F) ? kLightRed : kLightGreen, PicErrRailText(es));
}

void PicVoltFrame(const std::string& legend, const std::string& railHeader, const std::string& verHeader) {
    Cls();
    PicAt(1, 1, kLightGreen, "Voltage monitoring:");
    PicAt(2, 1, kLightGreen, "--------------------");
    PicAt(1, 29, kLightCyan, legend);
    PicAt(4, 1, kWhite, railHeader);
    PicAt(10, 1, kWhite, " EnVIO    EnVCore  RunCY    RunFPGA  RunHPS   RunDDR   RunPSU   En0V95");
    PicAt(16, 1, kWhite, verHeader);
    PicAt(22, 1, kWhite, " Pon               TimoWD            ErrType           PSU_id");
}

} // namespace k7q
