/*
 * Runs the power-PIC menu and the voltage monitor of two sister boards over UARTs on gAuxPort. A
 * Board record holds what differs between them, and one SisterMenu class works from it: it draws,
 * waits for a key, resets the UART and acts, until Q or Esc. The M key hands the screen to
 * VoltMon, which polls the PIC until the same keys and shares the menu's VCore choice by
 * reference. Verify and Flash first enter the firmware directory and load the hex image, and go to
 * the PIC only when both succeeded.
 */
#include "hwaccess/sistpic.h"

#include "hwaccess/genuart.h"
#include "hwaccess/heximage.h"
#include "hwaccess/modpic.h"
#include "hwaccess/picfwlist.h"
#include "hwaccess/picscreen.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

namespace k7q {

namespace {

constexpr int kYellow = 14;
const std::string kEsc = "\x1B";

struct Board {
    int base;
    std::string title;    // "Menu Pic J2f "
    std::string file;     // the firmware file
    std::string readText; // V's first line
    std::string verText;  // Z's heading
    // A pointer and not a copy, so a directory set after the record was built is still seen.
    const std::string* devDir;
    void (*voltMon)(int&);
};

// The record is a function static, so the reference a SisterMenu keeps stays valid for the whole
// run.
const Board& J2f() {
    static const Board b{kUartJ2fBase,          "Menu Pic J2f ",      "QZ27J.X.production.hex", "Read QZ27J HexCode",
                         "J2f PIC version: ", &gJ2fPicDevDir, J2fVoltMon};
    return b;
}
const Board& N8l() {
    static const Board b{kUartN8lBase,          "Menu Pic N8L ",      "QZ27N.X.production.hex", "Read QZ27N HexCode",
                         "N8l PIC version: ", &gN8lPicDevDir, N8lVoltMon};
    return b;
}

class SisterMenu {
public:
    explicit SisterMenu(const Board& b) : b_(b) {}

    void Run() {
        for (;;) {
            Draw();
            std::string key;
            WaitKey(key);
            key = UCaseKey(key);
            // Done before the test for leaving, so the UART is also reset on the way out.
            UartReset(gAuxPort, b_.base);
            if (key == "Q" || key == KeyEsc) return;
            Act(key);
        }
    }

private:
    void Draw() {
        Cls();
        PicAt(1, 1, 7, b_.title);
        PicAt(2, 1, 7, "-------------");
        PicModeLegend(vcore_);
        static const char* const kRows[] = {
            "<T> Toggle 0-3",
            "",
            "<V> Verify Flash",
            "<F> Flash New Code",
            "<G> Exit boot loader",
            "<Z> Uc Version",
            "",
            "<A> Debug Read code",
            "<B> Debug GetHexcode",
            "<C> Erase @add_word 0x200",
            "<D> Erase @add_word 0xFE0",
        };
        // The 11 has to follow the number of strings in kRows; they fill rows 7 to 17, the empty
        // ones as gaps.
        for (int i = 0; i < 11; ++i) PicAt(7 + i, 1, 7, kRows[i]);
        Locate(20, 1);
        Color(7, 0);
    }

    void Send(const std::string& text) const { UartSendStr(gAuxPort, b_.base, text); }

    void Act(const std::string& key) {
        if (key == "E") {
            // Only the menu's choice changes here; nothing is sent until a mode key or T uses it.
            vcore_ = vcore_ == kPicVCore0V90 ? kPicVCore0V95 : kPicVCore0V90;
        } else if (key.size() == 1 && std::string("01234XY").find(key[0]) != std::string::npos) {
            PicxSetRunMode(gAuxPort, b_.base, key, vcore_);
        } else if (key == "R") {
            Send(PicCmd(kPicCmdBoot));
        } else if (key == "G") {
            Send(kEsc + "G");
        } else if (key == "T") {
            PicToggle(vcore_, [this](const std::string& t) { Send(t); });
        } else if (key == "M") {
            b_.voltMon(vcore_);
        } else if (key == "A") {
            // A row that did not come is not shown as code (its message has been shown).
            if (Picx_RdPg(gAuxPort, b_.base, kPicEraseFirstRow, gHexPgBuf))
                DisCodePage("Read @" + Hex(static_cast<uint32_t>(kPicEraseFirstRow)), gHexPgBuf);
        } else if (key == "B") {
            if (!EnterDevDir()) return;
            GetHexCode(b_.file, 0);
            WrHexCodeTxt();
        } else if (key == "C") {
            Picx_ErasePg(gAuxPort, b_.base, kPicEraseFirstRow);
        } else if (key == "D") {
            Picx_ErasePg(gAuxPort, b_.base, kPicEraseLastRow);
        } else if (key == "V") {
            Verify();
        } else if (key == "F") {
            Flash();
        } else if (key == "Z") {
            Version();
        }
    }

    // An empty developer setting falls back to the program's PIC directory.
    std::string DevDir() const { return b_.devDir->empty() ? PicDir() : *b_.devDir; }

    // The firmware is read from the developer directory only; without it nothing is read.
    bool EnterDevDir() {
        // The board's firmware file is named without a path, so this has to come before the image
        // is loaded. The working directory is not put back.
        if (ChDir(DevDir())) return true;
        ErrMsg("Firmware directory not found: " + DevDir());
        return false;
    }

    // An image that did not load whole is never flashed or compared. A file missing or not
    // whole has had its one message, naming it.
    bool Load() { return LoadHexCode(b_.file, 0) == HexLoad::Ok; }

    void Verify() {
        Cls();
        if (!EnterDevDir()) return;
        PrintLn(b_.readText);
        if (!Load()) return;
        PrintLn("Start Verify");
        int nErr = 0;
        Picx_VerifyCode(gAuxPort, b_.base, nErr);
        PrintLn();
        PrintLn();
        // PicErrCount prints dashes when the flash could not be read, so that case does not pass
        // for zero errors.
        Print("Number of error: " + PicErrCount(nErr));
        PressAnyKey();
    }

    // Each failed step returns before Picx_FlashCode, so the PIC's flash is left alone. There is
    // no key wait at the end: Run clears the screen and draws the menu at once.
    void Flash() {
        Cls();
        if (!EnterDevDir()) return;
        PrintLn("Flash New Code");
        if (!Load()) return;
        PrintLn("Start Write Flash");
        Picx_FlashCode(gAuxPort, b_.base);
    }

    void Version() {
        Cls();
        PrintLn(b_.verText);
        PrintLn();
        std::string text;
        PicxGetVersion(gAuxPort, b_.base, text);
        PrintLn(text);
        PrintLn();
        // Without this wait Run's next redraw would wipe the version text before it could be read.
        PressAnyKey();
    }

    const Board& b_;
    // Each entry into the menu builds a new SisterMenu, so the choice starts at 0V95 again.
    int vcore_ = kPicVCore0V95;
};

// Each turn makes two separate requests, the status frame and then the error-status byte, and
// either can fail without the other. The headings are drawn once, so only the values are
// rewritten.
void VoltMon(int base, const std::string& railHeader, int& vcore) {
    PicVoltFrame("<0> <1> <2> <3> <4> <5> <E> <X> <Y> <Q>", railHeader, " BL_Version        uC_Version     ");
    for (;;) {
        int status = 0;
        std::array<int, kPicRails> rails{};
        std::string blVer, appVer;
        const bool read = PicxGetStatus(gAuxPort, base, status, rails, blVer, appVer);
        PicShowFlags(12, 2, status, read);
        PicShowRails(6, 2, rails, status, false, read);
        PicAt(18, 2, kYellow, blVer);
        PicAt(18, 20, kYellow, appVer);
        Color(7, 0);

        UartSendStr(gAuxPort, base, PicCmd(kPicCmdErrStatus));
        std::string reply;
        int err = 0;
        UartRcvStr(gAuxPort, base, 1, 1000, reply, 0, err);
        // The cast keeps a reply byte such as 0xC0 at 192 where char is signed; it would be -64
        // otherwise. With an error or no byte, the fields show dashes and the 0 is not used.
        PicShowErrStatus(reply.empty() ? 0 : static_cast<uint8_t>(reply[0]), err == 0 && !reply.empty());

        Color(7, 0);
        const std::string key = UCaseKey(PollKey(200));
        if (key == KeyEsc || key == "Q") return;
        // Keys other than Q and Esc are passed on unfiltered, and vcore goes by reference, which
        // is how E reaches the caller's choice.
        PicxSetRunMode(gAuxPort, base, key, vcore);
    }
}

} // namespace

// The clock and baud rate are set before the menu starts, because the menu itself only resets the
// UART.
void PicJ2fMenu() {
    UartInit(kUartClockHz, kUartPicBaud, gAuxPort, kUartJ2fBase);
    SisterMenu(J2f()).Run();
}

// The N8L board's UART is left as it is found.
void PicN8lMenu() {
    SisterMenu(N8l()).Run();
}

// Sets the UART up again, since the monitor can also be called without the menu.
void J2fVoltMon(int& vcore) {
    UartInit(kUartClockHz, kUartPicBaud, gAuxPort, kUartJ2fBase);
    VoltMon(kUartJ2fBase, " Vcore    3V3      VGX      VDDR     1V8      3V0      5V0", vcore);
}

// Gives no clock or baud rate, so it relies on the UART's existing setup. The second rail is
// headed 0V9 here and 3V3 on the J2F; the other headings are the same.
void N8lVoltMon(int& vcore) {
    UartReset(gAuxPort, kUartN8lBase);
    VoltMon(kUartN8lBase, " Vcore    0V9      VGX      VDDR     1V8      3V0      5V0", vcore);
}

} // namespace k7q
