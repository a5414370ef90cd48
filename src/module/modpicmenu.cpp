/*
 * Runs the keyboard menu that programs, verifies and controls the microcontrollers of up to eight
 * module slots, and a live voltage monitor that can also be entered on its own. The menu redraws,
 * waits for a key and passes it to one dispatcher, which acts on the selected slot or, in
 * all-module mode, on each active slot in turn. The selection is shared global state that helpers
 * change as they go, so the order of selecting and sending matters. Verify and flash load the
 * image before they put a module into its boot loader.
 */
#include "module/modpicmenu.h"

#include "hwaccess/dpr.h"
#include "hwaccess/dprcmd.h"
#include "hwaccess/heximage.h"
#include "hwaccess/modpic.h"
#include "hwaccess/picscreen.h"
#include "module/temperature.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/ports.h"
#include "platform/program.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/filesel.h"
#include "ui/msgline.h"
#include "ui/numtext.h"
#include "ui/textparse.h"

#include <algorithm>
#include <functional>

namespace k7q {

namespace {

constexpr int kYellow = 14, kLightGreen = 10, kLightRed = 12;
// The path and file values from column 11 to the screen's last column.
constexpr size_t kValueWidth = 70;

const std::string kFirmwareFile = "QZ27T.X.production.hex";
const std::string kEsc = "\x1B";

// The clamp keeps slot loops within 0 to 7 whatever gMaxMod holds: 12 gives 7, and -1 gives 0.
int LastSlot() {
    return std::clamp(gMaxMod, 0, 7);
}

// The test has a side effect: it makes the same VSelMod call as SelSlot, so after a true result
// slot m is the selected one. FanOut and Verify rely on this and do not select again.
bool SlotActive(int m) {
    int s = m;
    return VSelMod(s) == 0;
}

void SelSlot(int m) {
    int s = m;
    VSelMod(s);
}

void At(int row, int col, int fg, const std::string& text) {
    PicAt(row, col, fg, text);
}

// The slot of an F-key F1..F8, or -1.
int FKeySlot(const std::string& key) {
    // Function keys are compared as whole strings and the index is the slot, so F3 gives 2, which
    // the screen shows as module 3.
    const std::string* fk[8] = {&KeyF1, &KeyF2, &KeyF3, &KeyF4, &KeyF5, &KeyF6, &KeyF7, &KeyF8};
    for (int i = 0; i < 8; ++i)
        if (key == *fk[i]) return i;
    return -1;
}


// The developer firmware directory, else the program's own.
void EnterDevDir() {
    if (gModPicDevDir.empty() || !ChDir(gModPicDevDir)) ChDir(ProgramDir());
}

class PicMenu {
public:
    void Run() {
        SelSlot(0);
        EnterDevDir();
        // The directory is read back rather than assumed, since EnterDevDir may have fallen back
        // to the program's own.
        dir_ = CurDir();
        for (;;) {
            Draw();
            std::string key;
            WaitKey(key);
            key = UCaseKey(key);
            PicRstRx();
            if (key == "Q" || key == KeyEsc) return;
            Act(key);
        }
    }

private:
    void Draw() {
        Cls();
        At(1, 1, 7, "Test Menu                    Module:");
        At(1, 38, kYellow, all_ ? "*" : Hex(static_cast<uint32_t>(gCurMod + 1)));
        At(2, 1, 7, "----------");
        PicModeLegend(vcore_);
        // A long directory or name loses its start: the end tells which one it is, and
        // the rows below stay whole.
        At(7, 1, 7, "<P> Path:");
        At(7, 11, kYellow, FitRow("", dir_, kValueWidth));
        At(8, 1, 7, "    File:");
        At(8, 11, kYellow, FitRow("", file_, kValueWidth));
        static const char* const kRows[] = {
            "<T> Toggle 0-3               <F1> Brd1 Mod A                         <I> PresM",
            "                             <F2> Brd1 Mod B",
            "<V> Verify Flash             <F3> Brd1 Mod C",
            "<F> Flash New Code           <F4> Brd1 Mod D",
            "<G> Exit boot loader         <F5> Brd2 Mod A",
            "<Z> Uc Version               <F6> Brd2 Mod B",
            "                             <F7> Brd2 Mod C",
            "<A> Debug Read code          <F8> Brd2 Mod D",
            "<B> Debug GetHexcode         <F9> All  Mod",
            "<C> Erase @add_word 0x200",
            "<D> Erase @add_word 0xFE0",
        };
        for (int i = 0; i < 11; ++i) At(10 + i, 1, 7, kRows[i]);
        Locate(22, 1);
        Color(7, 0);
    }

    // Once on the current module, or on every active slot and then slot 0.
    void FanOut(const std::function<void(int)>& f) {
        // A single module is not reselected here; the callback works on the selection already in
        // force.
        if (!all_) return f(gCurMod);
        for (int m = 0; m <= LastSlot(); ++m)
            if (SlotActive(m)) f(m);
        // The loop leaves the last slot tried selected, active or not, so the selection is put
        // back to slot 0, the same state F9 sets up.
        SelSlot(0);
    }

    void Act(const std::string& key) {
        // An F-key also ends all-module mode; F9 selects slot 0 as it starts that mode, so
        // commands that do not go through FanOut have a defined slot.
        if (const int slot = FKeySlot(key); slot >= 0) {
            SelSlot(slot);
            all_ = 0;
        } else if (key == KeyF9) {
            SelSlot(0);
            all_ = 1;
        } else if (key == "I") {
            gModAct = 0xFF;
        } else if (key == "E") {
            // Only the stored value flips and nothing is sent; the run-mode, toggle and monitor
            // calls receive it later.
            vcore_ = vcore_ == kPicVCore0V90 ? kPicVCore0V95 : kPicVCore0V90;
        } else if (key.size() == 1 && std::string("01234XY").find(key[0]) != std::string::npos) {
            // The size check comes first so that key[0] exists and longer key strings cannot match
            // on their first character. The lambda ignores its slot number because that slot is
            // already selected.
            FanOut([&](int) { PicSetRunMode(key, vcore_); });
        } else if (key == "R") {
            PicEnterBoot(all_);
        } else if (key == "G") {
            FanOut([](int) { PicSend(kEsc + "G"); });
        } else if (key == "T") {
            Toggle();
        } else if (key == "M") {
            // The value is passed by reference, so a change made in the monitor stays in force
            // back in the menu.
            Qz27tVoltMon(vcore_);
        } else if (key == "P") {
            ChoosePath();
        } else if (key == "A") {
            PicEnterBoot(all_);
            // A row that did not come is not shown as code (its message has been shown).
            if (PIC_RdPg(kPicEraseFirstRow, gHexPgBuf))
                DisCodePage("Read @" + Hex(static_cast<uint32_t>(kPicEraseFirstRow)), gHexPgBuf);
        } else if (key == "B") {
            GetHexCode(Path(), 0);
            WrHexCodeTxt();
        } else if (key == "C") {
            PIC_ErasePg(kPicEraseFirstRow);
        } else if (key == "D") {
            PIC_ErasePg(kPicEraseLastRow);
        } else if (key == "V") {
            Verify();
        } else if (key == "F") {
            Flash();
        } else if (key == "Z") {
            Versions();
        }
    }

    void Toggle() { PicToggle(vcore_, [](const std::string& t) { PicSend(t); }); }

    void ChoosePath() {
        Cls();
        // Browsing starts from the directory on display, even if the program has changed directory
        // since.
        ChDir(dir_);
        for (;;) {
            std::string message, k;
            int clsFirst = 1;
            FileSel("QZ27T - Select Path and File name", "<F1> ExePth     <F2> " + gModPicDevDir.substr(0, 50),
                    message, "hex", chosen_, 0, k, clsFirst);
            if (k == KeyEsc) {
                // Nothing chosen: the path shown stays the one in use.
                ChDir(dir_);
                return;
            }
            if (k == KeyF1) {
                // F1 and F2 only jump to another directory; the loop then opens the selector again
                // there.
                ChDir(ProgramDir());
            } else if (k == KeyF2) {
                ChDir(gModPicDevDir);
            } else if (k == KeyEnter) {
                // File and directory are taken together, so Path() never joins a new name to an
                // old directory. Enter with nothing chosen keeps both.
                if (!chosen_.empty()) {
                    file_ = chosen_;
                    dir_ = CurDir();
                }
                return;
            }
        }
    }

    // The file the screen shows, in the directory it shows, wherever the program has
    // gone since.
    std::string Path() const { return dir_.empty() ? file_ : dir_ + "/" + file_; }

    // Loads the firmware file; an image that did not load whole is never flashed or
    // compared. A file missing or not whole has had its one message, naming it.
    bool Load() { return LoadHexCode(Path(), 0) == HexLoad::Ok; }

    void Verify() {
        Cls();
        PrintLn("Read HexCode");
        // A failed load returns before PicEnterBoot, so no module leaves its running state for
        // nothing.
        if (!Load()) return;
        PicEnterBoot(all_);
        int nErr = 0;
        if (all_) {
            int total = 0;
            // One module that could not be verified makes the whole total unverified: with results
            // of 0, 3 and not verified, the last line must not read 3. The marker itself is never
            // added to the sum.
            bool whole = true;
            for (int m = 0; m <= LastSlot(); ++m) {
                if (!SlotActive(m)) continue;
                PrintLn("Start Verify - Module " + DecStr(m + 1));
                PIC_VerifyCode(nErr);
                PrintLn("               Nbr of error: " + PicErrCount(nErr));
                if (nErr == kPicNotVerified)
                    whole = false;
                else
                    total += nErr;
            }
            SelSlot(0);
            PrintLn();
            Print("Total Nbr of error:" + PicErrCount(whole ? total : kPicNotVerified));
        } else {
            PrintLn("Start Verify - Module " + DecStr(gCurMod + 1));
            PIC_VerifyCode(nErr);
            PrintLn();
            Print("Number of error: " + PicErrCount(nErr));
        }
        PressAnyKey();
    }

    void Flash() {
        Cls();
        // The image is loaded once and then used for every slot the fan-out visits.
        if (!Load()) return;
        PicEnterBoot(all_);
        FanOut([&](int m) {
            PrintLn("Flash New Code - Module " + DecStr(m + 1));
            PIC_FlashCode();
            if (all_) PrintLn();
        });
    }

    void Versions() {
        Cls();
        PicEnterBoot(all_);
        PrintLn("Check PIC Version:");
        PrintLn();
        FanOut([](int m) {
            std::string text;
            PicGetVersion(text);
            PrintLn("Module " + DecStr(m + 1) + " " + text);
        });
        PrintLn();
        PressAnyKey();
    }

    int vcore_ = kPicVCore0V95;
    int all_ = 0;
    std::string file_ = kFirmwareFile;
    std::string dir_;
    // Kept apart from file_ so that a cancelled selection leaves the file in use untouched.
    std::string chosen_;
};

// Whether the current module's FPGA runs: it answers the version command sent to every
// module with its acknowledged command byte and a 0.
bool ModuleRunning() {
    // The slot is saved because the broadcast below changes the selection; it is restored before
    // the answer is read, so the reply comes from this module alone.
    const int cur = gCurMod;
    SelSlot(-2);
    gDprPage = -1;
    std::string ignored;
    VGetVersion(ignored);
    SleepMsFixed(10);
    SelSlot(cur);
    VSetAdrInc(gDprRdWin);
    // Two separate statements fix the order of the port reads: command byte first, then the 0
    // after it.
    const int a = Inp(gCurPort);
    const int b = Inp(gCurPort);
    return a == 0x90 && b == 0x00;
}

} // namespace

// Each visit builds a new menu, so path, file, core voltage and all-module mode start from their
// defaults.
void Qz27tPicMenu() {
    PicMenu().Run();
}

// Each round reads status and rails, then the error status, then temperatures, and ends with a key
// poll. vcore is the caller's own variable and may be changed through the run-mode call.
void Qz27tVoltMon(int& vcore) {
    PicRstRx();
    PicVoltFrame("<0> <1> <2> <3> <4> <5> <E> <X> <Y> <F1-F8> <Q>",
                 " Vcore    0V95     VGX      VDDR     1V8      3V0      5V0",
                 " BL_Version        uC_Version        Module            Temp 0/3S/8S/16S/RT");
    for (;;) {
        int status = 0;
        std::array<int, kPicRails> rails{};
        std::string blVer, appVer;
        const bool read = PicGetStatus(status, rails, blVer, appVer);
        PicShowFlags(12, 2, status, read);
        PicShowRails(6, 2, rails, status, true, read);
        At(18, 2, kYellow, blVer);
        At(18, 20, kYellow, appVer);
        At(18, 38, kYellow, Hex(static_cast<uint32_t>(gCurMod + 1)));
        PrintLn();
        PrintLn();
        Color(7, 0);

        PicSend(PicCmd(kPicCmdErrStatus));
        std::string reply;
        int err = 0;
        PicRcv(1, 1000, reply, 0, err);
        // The cast through uint8_t keeps bytes from 0x80 up positive where char is signed. An
        // empty reply gives 0, and the flag passed next marks it as not read.
        const int es = reply.empty() ? 0 : static_cast<uint8_t>(reply[0]);
        PicShowErrStatus(es, err == 0 && !reply.empty());

        // Temperatures are read only from a module that has just answered; otherwise dashes
        // overwrite the values of an earlier round or slot.
        if (ModuleRunning()) {
            // The slot number goes into bits 11-8 of the select word: slot 3 gives 0x300.
            int Sx = (gCurMod & 0x0F) << 8;
            int t0 = 0, t1 = 0, t2 = 0, t3 = 0, deg = 0;
            std::string log;
            QZ27x_RdTempLog(Sx, t0, t1, t2, t3, log);
            At(18, 56, kYellow, log);
            // 10 to 60 inclusive shows green; 9 appears as a red 09, and a failed read as red
            // dashes.
            if (QZ27x_RdTsd(Sx, deg))
                At(18, 70, deg >= 10 && deg <= 60 ? kLightGreen : kLightRed, DecZ(deg, 2));
            else
                At(18, 70, kLightRed, "--");
        } else {
            At(18, 56, kYellow, "-- -- -- --");
            At(18, 70, kYellow, "--");
        }

        Color(7, 0);
        const std::string key = UCaseKey(PollKey(200));
        if (key == KeyEsc || key == "Q") return;
        // The new slot is selected before the run-mode call, so that call and the next round both
        // address it.
        if (const int slot = FKeySlot(key); slot >= 0) SelSlot(slot);
        PicSetRunMode(key, vcore);
    }
}

} // namespace k7q
